// A map item that outlines a rectangle of given size in kilometres (or minutes of arc) around a
// latitude and longitude, drawn through a map projection centred there, so it keeps its true
// shape on any grid: the area box of the mission editor's world overview.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "Pravel/MapGrid.h"
#include "Pravel/MapObject.h"

enum : int32_t { kMapObjectGeoRect = 9 };

// A projection centred somewhere: its coordinates (kilometres for kind 0, minutes of arc
// otherwise) to degrees.
class MapGeoProjection {
public:
    virtual ~MapGeoProjection() = default;
    virtual bool ToLatLon(double x, double y, double* latitude, double* longitude) const = 0;
};

// The projections and the grid lookup come from the game (the toolkit does not see its grids).
struct MapGeoServices {
    std::unique_ptr<MapGeoProjection> (*makeProjection)(double latitude, double longitude, int32_t kind) = nullptr;
    // Degrees to the position on the grid the view shows; false outside it.
    bool (*toGrid)(const MapGrid* grid, double latitude, double longitude, double* gx, double* gy) = nullptr;
};

class MapGeoRect : public MapObject {
public:
    static constexpr int32_t kSteps = 20; // straight pieces per side

    MapGeoRect(GridView* view, double latitude, double longitude, const MapGeoServices& services);
    MapGeoRect(MapObject* parent, double latitude, double longitude, const MapGeoServices& services);

    void Draw(GxImage3* target, GridView* view) override;
    // A new centre or kind makes a new projection (and redraws).
    void SetCentre(double latitude, double longitude);
    void GetCentre(double* latitude, double* longitude) const;
    void SetSize(double width, double height);
    void GetSize(double* width, double* height) const;
    void SetProjectionKind(int32_t kind);
    int32_t GetProjectionKind() const { return projectionKind; }
    const MapGeoProjection* GetProjection() const { return projection.get(); }

    // The outline's 4 x kSteps + 1 points as grid positions of grid (x, y pairs), the first
    // corner (-w/2, -h/2) first and last; a point that does not project gives NaN.
    std::vector<double> OutlineGridPoints(const MapGrid* grid) const;

private:
    void Init();
    void Rebuild();

    MapGeoServices services;
    std::unique_ptr<MapGeoProjection> projection;
    int32_t projectionKind = 0;
    double width = 0, height = 0;
    double centreLatitude = 0, centreLongitude = 0;
};
