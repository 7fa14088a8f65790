// The editor map objects' common behaviour: pixels, picking, selection, icons, unique names.
#include "Velmora/editor/EditorMapObject.h"

#include <cmath>
#include <vector>

#include "Pravel/GridView.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/graphics/GxLayer3Base.h"
#include "Velmora/media/dem/DemGrid.h"
#include "Velmora/missions/MissionText.h"
#include "Velmora/simclient/SolutionManager.h"

namespace {

// Gives the objects on the editor map their conversions between grid, pixel, metre and
// latitude/longitude positions, their square pick area, their selection and their icon drawing.
// Picking goes from the grid position through the map's view transform to a rounded pixel; pointer
// input goes the other way through ViewPixelToGrid. The family counters, the table of used names
// and the icon set are function-local statics shared by the objects. An object takes its serial
// from the current document when it is built and unlinks itself from the document when it is
// destroyed.
struct UniqueName {
    std::string base;
    int32_t count;
};
std::vector<UniqueName>& Names()
{
    static std::vector<UniqueName> names;
    return names;
}

// The comparison is exact, so case matters, and callers pass a base already cut by BoundName. The
// pointer holds only until the next push_back, which may move the entries.
UniqueName* FindName(const std::string& base)
{
    for (UniqueName& n : Names()) {
        if (n.base == base)
            return &n;
    }
    return nullptr;
}

int32_t IconSize() { return GetEditorFamily().smallIcons ? 15 : 24; }
// Half the icon size in whole pixels: 24 gives 12 and 15 gives 7, so the small pick square is 14
// pixels wide.
int32_t PickHalf() { return GetEditorFamily().smallIcons ? 7 : 12; }

// Half away from zero, as the map rounds its pixels.
int32_t RoundPixel(double v) { return static_cast<int32_t>(v < 0 ? v - 0.5 : v + 0.5); }

GxImage3* Load(GxLayer3Base* layer, const char* name) { return layer ? layer->LoadImage(name, 1, nullptr) : nullptr; }
void Free(GxLayer3Base* layer, GxImage3*& image)
{
    if (layer && image)
        layer->FreeImage(image);
    image = nullptr;
}

} // namespace

EditorFamily& GetEditorFamily()
{
    static EditorFamily family;
    return family;
}

std::string BoundName(const std::string& text) { return text.size() > kEditorNameLength ? text.substr(0, kEditorNameLength) : text; }

bool MakeUniqueName(const std::string& base, std::string& out)
{
    // Cut before the lookup, so long bases that share their first 255 characters count as one.
    const std::string key = BoundName(base);
    if (UniqueName* n = FindName(key)) {
        ++n->count;
        // The number stays whole: a long base gives way to it, so names stay apart.
        std::string suffix = " ";
        suffix += std::to_string(n->count);
        // On the second use of a 255-character base the suffix " 2" takes two characters, so 253
        // of the base stay and the name is again 255 long.
        out = key.substr(0, kEditorNameLength - suffix.size()) + suffix;
        return true;
    }
    Names().push_back(UniqueName{key, 1});
    out = key;
    return false;
}

// Lets numbering go on from uses that MakeUniqueName did not count: after a count of 5 the next
// name ends in 6. A lower count never takes the numbering back.
void RegisterUniqueName(const std::string& base, int32_t count)
{
    const std::string key = BoundName(base);
    if (UniqueName* n = FindName(key)) {
        if (count > n->count)
            n->count = count;
        return;
    }
    Names().push_back(UniqueName{key, count});
}

void ClearUniqueNames()
{
    Names().clear();
    Names().shrink_to_fit();
}

double Midpoint(double a, double b) { return (a + b) / 2; }

EditorMapObject::EditorMapObject(GridView* view, double x, double y) : MapPoint(view, x, y), map(view)
{
    ++GetEditorFamily().liveObjects;
    // Without a current document the serial stays 0, which the destructor reads as never numbered.
    if (EditorDocument* d = GetEditorDocument())
        serial = d->nextSerial++;
}

EditorMapObject::~EditorMapObject()
{
    --GetEditorFamily().liveObjects;
    if (EditorDocument* d = GetEditorDocument()) {
        // Whatever still points at it from the document's lists must not outlive it.
        d->UnlinkObject(this);
        if (d->selection == this)
            d->selection = nullptr;
        if (serial)
            d->destroyed.push_back(serial);
    }
}

void EditorMapObject::SetSelected(int32_t flag)
{
    if (flag)
        BringToFront(1);
    else
        SendToBack(1);
    selected = flag;
    Redraw();
}

bool EditorMapObject::GetViewPosition(double* outX, double* outY)
{
    *outX = *outY = 0;
    if (!map)
        return false;
    double cppX = 1, cppY = 1, offX = 0, offY = 0;
    map->GetViewTransform(&cppX, &cppY, &offX, &offY);
    // With 0.25 grid units per pixel and an offset of 10, grid position 50 lands at (50 - 10) /
    // 0.25 = 160.
    const double x = (px - offX) / cppX, y = (py - offY) / cppY;
    // Written as a negated inside test so that a NaN, which fails every comparison, is turned away
    // too.
    if (!(x > -32000 && x < 32000 && y > -32000 && y < 32000))
        return false;
    *outX = x;
    *outY = y;
    return true;
}

// The outputs are written on failure as well, as 0, so callers must go by the result and not by
// the pixel.
bool EditorMapObject::GetPixel(int32_t* outX, int32_t* outY)
{
    double x = 0, y = 0;
    const bool inside = GetViewPosition(&x, &y);
    *outX = RoundPixel(x);
    *outY = RoundPixel(y);
    return inside;
}

bool EditorMapObject::HitTest(GridView*, int32_t x, int32_t y)
{
    if (!IsVisible())
        return false;
    int32_t cx = 0, cy = 0;
    // Far off the view a pixel would not fit the rounding: nothing there hits.
    if (!GetPixel(&cx, &cy))
        return false;
    const int32_t h = PickHalf();
    // The square is half open: a centre of 100 with a half of 12 takes 88 to 111, and 112 misses.
    if (cx - h <= x && x < cx + h && cy - h <= y && y < cy + h) {
        // A hit sets the flag directly, without the reordering and redraw of SetSelected; a miss
        // leaves the flag as it was.
        selected = 1;
        return true;
    }
    return false;
}

void EditorMapObject::SetVisibleAll(int32_t visible, int32_t) { SetVisible(visible); }

void EditorMapObject::DrawIcon(GxImage3* target, GxImage3* icon, int32_t x, int32_t y)
{
    if (!layer)
        return;
    const int32_t s = IconSize();
    if (icon)
        layer->DrawImage(icon, 0, 0, s, s, target, x - s / 2, y - s / 2, true, 1.0f);
    // The selection frame lies five pixels outside the pick square, so it is 17 pixels from the
    // centre with large icons and 12 with small ones.
    if (selected) {
        const int32_t c = PickHalf();
        layer->PushDrawState();
        layer->SetColor(0x0000ff);
        layer->DrawRectangle(target, x - c - 5, y - c - 5, x + c + 5, y + c + 5);
        layer->PopDrawState();
    }
}

bool WrapGridValue(double& value, int32_t cells)
{
    if (!std::isfinite(value))
        return false;
    // The last cell stands for the same place as the first, so the period is one less than the
    // count: with 361 cells, 360 becomes 0 and -10 becomes 350.
    const double period = cells - 1;
    // One cell or none has no period, and fmod by zero would give a NaN, so the value stays as it
    // is.
    if (period <= 0)
        return true;
    // One step instead of adding or subtracting the period until inside, which a huge value
    // would never finish.
    value = std::fmod(value, period);
    // fmod keeps the sign of its first argument, so a negative remainder is moved up by one
    // period.
    if (value < 0)
        value += period;
    return true;
}

bool EditorMapObject::ViewPixelToGrid(int32_t pixelX, int32_t pixelY, double* gx, double* gy)
{
    if (!map)
        return false;
    map->PixelToGrid(pixelX, pixelY, gx, gy);
    if (const MapGrid* g = map->Grid()) {
        if ((g->wrapX && !WrapGridValue(*gx, g->cols)) || (g->wrapY && !WrapGridValue(*gy, g->rows)))
            return false;
    }
    // WrapGridValue has looked only at wrapping axes; this covers the others and a map without a
    // grid.
    return std::isfinite(*gx) && std::isfinite(*gy);
}

void EditorMapObject::GetMetres(double* x, double* y)
{
    *x = *y = 0;
    if (EditorDocument* d = GetEditorDocument())
        d->CellToMetres(px, py, x, y);
}

// Both texts keep what the caller put in them when there is no map, document or solution, or when
// the conversion fails.
void EditorMapObject::GetLatLongText(std::string& latitude, std::string& longitude)
{
    EditorDocument* d = GetEditorDocument();
    if (!map || !d || !d->Services().solution)
        return;
    double lat = 0, lon = 0;
    if (DemGridToLatLon(d->Services().solution->GetElevationGrid(), px, py, &lat, &lon))
        FormatLatLong(lat, lon, latitude, longitude);
}

// The text goes to a grid point and then to metres for the bounds check. The object moves only
// after every step has succeeded, so a false result leaves its position alone.
bool EditorMapObject::SetLatLongText(const char* latitude, const char* longitude)
{
    EditorDocument* d = GetEditorDocument();
    if (!map || !d || !d->Services().solution)
        return false;
    double gx = 0, gy = 0, mx = 0, my = 0, maxX = 0, maxY = 0;
    const double lat = ParseLatLongText(latitude), lon = ParseLatLongText(longitude);
    if (!std::isfinite(lat) || !std::isfinite(lon) || !LatLonToDemGrid(d->Services().solution->GetElevationGrid(), lat, lon, &gx, &gy))
        return false;
    if (!d->CellToMetres(gx, gy, &mx, &my))
        return false;
    d->GetGridBounds(&maxX, &maxY);
    if (!(mx >= 0 && mx <= maxX && my >= 0 && my <= maxY))
        return false;
    SetPosition(gx, gy);
    return true;
}

EditorIcons& GetEditorIcons()
{
    static EditorIcons icons;
    return icons;
}

// The slots are overwritten without being freed, so FreeWaypointIcons has to run before a second
// load.
void LoadWaypointIcons(GxLayer3Base* layer)
{
    EditorIcons& i = GetEditorIcons();
    // A normal and a highlighted copy of each size.
    i.way[0] = Load(layer, "way.bmp");
    i.way[1] = Load(layer, "way.bmp");
    i.smallWay[0] = Load(layer, "smway.bmp");
    i.smallWay[1] = Load(layer, "smway.bmp");
}

void FreeWaypointIcons(GxLayer3Base* layer)
{
    EditorIcons& i = GetEditorIcons();
    // The list holds the addresses of the slots, so Free can null the shared fields themselves and
    // not copies of them.
    for (GxImage3** image : {&i.way[0], &i.way[1], &i.smallWay[0], &i.smallWay[1]})
        Free(layer, *image);
}

void LoadGoalIcons(GxLayer3Base* layer)
{
    GetEditorIcons().goal = Load(layer, "destgoal.bmp");
    GetEditorIcons().smallGoal = Load(layer, "smdestgoal.bmp");
}

void FreeGoalIcons(GxLayer3Base* layer)
{
    Free(layer, GetEditorIcons().goal);
    Free(layer, GetEditorIcons().smallGoal);
}

void LoadAirStationIcons(GxLayer3Base* layer)
{
    GetEditorIcons().station = Load(layer, "capstation.bmp");
    GetEditorIcons().smallStation = Load(layer, "smcapstation.bmp");
}

void FreeAirStationIcons(GxLayer3Base* layer)
{
    Free(layer, GetEditorIcons().station);
    Free(layer, GetEditorIcons().smallStation);
}

void LoadPlatformIcons(GxLayer3Base* layer)
{
    // Both tables keep the same order, so one index gives the large and the small icon of the same
    // kind.
    static const char* const kLarge[6] = {"surfhost.bmp", "subhost.bmp", "airhost.bmp", "house.bmp", "mine.bmp", "subplayer.bmp"};
    static const char* const kSmall[6] = {"smsurfhost.bmp", "smsubhost.bmp", "smairhost.bmp", "smhouse.bmp", "smmine.bmp", "smsubplayer.bmp"};
    EditorIcons& i = GetEditorIcons();
    for (int n = 0; n < 6; ++n)
        i.platform[n] = Load(layer, kLarge[n]);
    for (int n = 0; n < 6; ++n)
        i.smallPlatform[n] = Load(layer, kSmall[n]);
}

void FreePlatformIcons(GxLayer3Base* layer)
{
    EditorIcons& i = GetEditorIcons();
    for (int n = 0; n < 6; ++n) {
        Free(layer, i.platform[n]);
        Free(layer, i.smallPlatform[n]);
    }
}
