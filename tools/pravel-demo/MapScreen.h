// The demo's chart screen: the terrain of a mission area of the install's world in a chart filling
// the screen, with a few map items, and the view, scale, probe, measure and command reports.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class BaseWindow;
class Font;

struct MapScreenOptions {
    std::string root;
    double latitude = 57, longitude = 5;
    double zoomKm = 400;
    int32_t palette = 0, units = 0;
    bool items = true;
    std::vector<std::pair<int32_t, int32_t>> probes;
};

// False (with a message on standard error) when the install's world has no terrain there.
bool BuildMapScreen(BaseWindow* root, Font* plain, const MapScreenOptions& options);
// Once a frame: the view, scale bar and measurement reports as they change, and the probes once
// the chart shows.
void MapFrame();
// "pixel PX PY R G B" of each probe in the dumped frame.
void PrintProbePixels(const std::vector<uint32_t>& pixels, int width, int height);
void EndMapScreen();
