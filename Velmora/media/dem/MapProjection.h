// The two map projections of the elevation grids: a stereographic projection in kilometres
// around a centre, and plain arc-minute offsets from a centre.
#pragma once
#include <cstdint>
#include <memory>

constexpr double kEarthRadiusKm = 6366.0;

struct MapProjection {
    int32_t kind = 1; // 0 stereographic (km), any other value arc-minute offsets
    double centreLatitude = 0;
    double centreLongitude = 0;
    double forward[3][3] = {};  // kind 0 only
    double inverse[3][3] = {};  // the transpose of forward
    double centreVector[3] = {}; // unit vector of the centre, the last row of inverse
};

// Null for a latitude outside -90..90 or a centre that is not a finite number.
std::unique_ptr<MapProjection> CreateMapProjection(double centreLatitude, double centreLongitude, int32_t kind);
std::unique_ptr<MapProjection> CloneMapProjection(const MapProjection* projection);
int32_t GetProjectionKind(const MapProjection* projection);
void GetProjectionOrigin(const MapProjection* projection, double* latitude, double* longitude);
// x east and y north; nothing happens for a null projection. Outputs may be null.
void LatLonToProjection(const MapProjection* projection, double latitude, double longitude, double* x, double* y);
void ProjectionToLatLon(const MapProjection* projection, double x, double y, double* latitude, double* longitude);
