// The navigation chart's view-state section of a saved game: its display switches, the mission's
// chart lines and texts, following, the view's centre, zoom and overlay, and the navigation
// plot's part. Read into plain values first, so a broken section changes no chart.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class SaveIn;
class SaveOut;

struct MapViewState {
    struct Line {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0; // grid cells
    };
    struct Text {
        std::string text;
        double x = 0, y = 0;
        int32_t colour = 0, width = 0, height = 0;
    };
    uint8_t showLabels = 1, showNames = 0, showMissionLines = 1, showMissionTexts = 1;
    std::vector<Line> lines;
    std::vector<Text> texts;
    uint8_t followOwnShip = 0;
    uint8_t infoConcealed = 0;
    double centreX = 0, centreY = 0, zoom = 1; // grid cells
    int32_t overlayMode = 0;
    // The navigation plot's part as it was saved (empty when there was no plot).
    std::vector<uint8_t> plotPart;
};

// The plot's part of the section is this long.
inline constexpr size_t kPlotViewPartBytes = 28;

void WriteMapViewState(SaveOut& out, const MapViewState& state);
// False on a count, flag, number or marker that does not hold; the state is then unspecified.
bool ReadMapViewState(SaveIn& in, MapViewState& state);
