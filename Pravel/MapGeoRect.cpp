// The geographic rectangle map item.
#include "Pravel/MapGeoRect.h"

#include <cmath>
#include <limits>

#include "Pravel/GridView.h"

// Builds the outline of a rectangle given in projection units and draws it as line pieces on a
// grid view. The constructors and setters keep a projection that matches the stored centre and
// kind. Each Draw asks OutlineGridPoints for grid positions, which go through that projection and
// then services.toGrid, and turns them into pixels. A point that fails on the way is carried as
// NaN, and the pieces touching it are skipped. Size is read only while the outline is computed, so
// changing it needs no new projection.
MapGeoRect::MapGeoRect(GridView* view, double latitude, double longitude, const MapGeoServices& s)
    : MapObject(view), services(s), centreLatitude(latitude), centreLongitude(longitude)
{
    Init();
}

MapGeoRect::MapGeoRect(MapObject* p, double latitude, double longitude, const MapGeoServices& s)
    : MapObject(p), services(s), centreLatitude(latitude), centreLongitude(longitude)
{
    Init();
}

void MapGeoRect::Init()
{
    kind = kMapObjectGeoRect;
    repeat = 1;
    pickRadius = 8;
    Rebuild();
}

void MapGeoRect::Rebuild()
{
    // Without a factory the projection is null, and OutlineGridPoints then returns nothing but
    // NaN.
    projection = services.makeProjection ? services.makeProjection(centreLatitude, centreLongitude, projectionKind) : nullptr;
}

void MapGeoRect::SetCentre(double latitude, double longitude)
{
    // The test for a null projection lets a call with the same centre try again after an earlier
    // build gave none.
    if (latitude != centreLatitude || longitude != centreLongitude || !projection) {
        centreLatitude = latitude;
        centreLongitude = longitude;
        Rebuild();
    }
    Redraw();
}

void MapGeoRect::GetCentre(double* latitude, double* longitude) const
{
    *latitude = centreLatitude;
    *longitude = centreLongitude;
}

void MapGeoRect::SetSize(double w, double h)
{
    width = w;
    height = h;
    Redraw();
}

void MapGeoRect::GetSize(double* w, double* h) const
{
    *w = width;
    *h = height;
}

void MapGeoRect::SetProjectionKind(int32_t k)
{
    if (k != projectionKind || !projection) {
        projectionKind = k;
        Rebuild();
    }
    Redraw();
}

std::vector<double> MapGeoRect::OutlineGridPoints(const MapGrid* grid) const
{
    constexpr int32_t n = 4 * kSteps + 1;
    // Prefilled with NaN, so an early return or a failed point needs no marking of its own.
    std::vector<double> out(static_cast<size_t>(n) * 2, std::numeric_limits<double>::quiet_NaN());
    if (!projection || !services.toGrid || !grid)
        return out;
    // Round the edge: along the bottom, up the right side, back along the top, down the left.
    const double stepX = width / kSteps, stepY = height / kSteps;
    for (int32_t i = 0; i < n; ++i) {
        // With 20 steps a side, i = 45 gives side 2 and k = 5: on the top edge, five steps back
        // from the right corner. For width 40 that is x = 20 - 5 * 2 = 10.
        const int32_t side = i / kSteps, k = i % kSteps;
        double x = -width / 2, y = -height / 2;
        // The last point takes the default case and stays at the starting corner, which closes the
        // outline exactly.
        switch (i == n - 1 ? 4 : side) {
        case 0: x += k * stepX; break;
        case 1: x = width / 2; y += k * stepY; break;
        case 2: x = width / 2 - k * stepX; y = height / 2; break;
        case 3: y = height / 2 - k * stepY; break;
        default: break;
        }
        double latitude = 0, longitude = 0, gx = 0, gy = 0;
        if (projection->ToLatLon(x, y, &latitude, &longitude) && services.toGrid(grid, latitude, longitude, &gx, &gy)) {
            out[static_cast<size_t>(i) * 2] = gx;
            out[static_cast<size_t>(i) * 2 + 1] = gy;
        }
    }
    return out;
}

void MapGeoRect::Draw(GxImage3* target, GridView* view)
{
    const std::vector<double> points = OutlineGridPoints(view->Grid());
    const size_t n = points.size() / 2;
    std::vector<double> pixels(points.size());
    // Pixels of NaN points stay 0; the loop below must test points, not pixels, before using them.
    for (size_t i = 0; i < n; ++i)
        if (!std::isnan(points[i * 2]))
            view->GridToView(points[i * 2], points[i * 2 + 1], &pixels[i * 2], &pixels[i * 2 + 1], 1);
    TwoPasses([&](int32_t ox, int32_t oy) {
        for (size_t i = 0; i + 1 < n; ++i) {
            // A piece needs both its ends, so one lost point in the middle of a side drops two
            // pieces.
            if (std::isnan(points[i * 2]) || std::isnan(points[i * 2 + 2]))
                continue;
            GxPoint a{}, b{};
            const double* p = &pixels[i * 2];
            if (view->ClipLineToView(p[0], p[1], p[2], p[3], &a, &b))
                layer->DrawLine(target, a.x + ox, a.y + oy, b.x + ox, b.y + oy);
        }
    });
}
