// The replay's chart: the mission's terrain with the replay world's objects drawn as the tactical
// map draws them (NTDS symbols, leaders, bearing lines, names and labels), either as the player
// saw them (contacts) or as they were (entities).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Pravel/ChartWindow.h"

class Font;
class ReplayObject;
class ReplayWorld;

// The text beside an object: its name (with names on), and with labels on, for a contact or an
// object labelled with a player's name, its label (in parentheses after a name).
std::string ReplayMapText(const ReplayObject& object, bool names, bool labels);

class ReplayMapView : public ChartWindow {
public:
    static constexpr int32_t kToggleLabels = 1032, kToggleNames = 1033;

    ReplayMapView(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, const MapGrid* grid,
                  ChartTerrain* terrain, ReplayWorld* world, Font* mapFont);
    ~ReplayMapView() override;

    void DrawObjectsWrapped(GxImage3* target) override;
    // 1032 flips the labels, 1033 the names; others go to the chart. Nothing while the map is
    // hidden (answers 1).
    int32_t DoCommand(int32_t command) override;
    // Enter passes on to the screen; every other character stays here.
    int32_t WMChar(int32_t code, int32_t kind) override;

    // Centres the view on the box of every place the replay records, with room round it.
    void FitToReplay();
    void PlaceObjects();
    void DrawReplayObjects(GxImage3* surface);
    // Pixel of a world position (metres), relative to the view; false without a grid.
    bool WorldToPixel(double x, double y, int32_t* px, int32_t* py);
    void GetViewRect(GxRect* rect) const { *rect = GxRect{0, 0, viewW, viewH}; }

    // What the last frame drew: id, kind, view pixel and name.
    struct Drawn {
        int32_t id, kind, x, y;
        std::string name;
    };
    const std::vector<Drawn>& LastDrawn() const { return m_drawn; }

    bool showLabels = true, showNames = true, showTruth = false;
    // Called after each frame's objects are drawn.
    std::function<void()> afterDraw;

private:
    void DrawObject(GxImage3* surface, ReplayObject& o, const GxRect& r);

    ReplayWorld* m_world = nullptr;
    Font* m_font = nullptr;
    GxImage3* m_symbols = nullptr;
    GxImage3* m_greySymbols = nullptr;
    std::vector<Drawn> m_drawn;
};
