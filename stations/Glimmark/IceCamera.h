// The under-ice camera's windows: the ice-thickness picture (a 400 m square round the boat in
// 40 x 40 cells from the terrain database) with its lamp level, and the high-frequency sonar
// picture the host's view renderer draws.
#pragma once
#include <cstdint>
#include <vector>

#include "stations/GameObjects.h"
#include "stations/Wexbase/DLLBaseWindow.h"

class SolutionManagerInterface;

// The picture's cells as the camera paints them, row by row from the top; colour 0x00RRGGBB.
struct IcePicture {
    bool painted = false;
    int32_t cellWidth = 0, cellHeight = 0;
    std::vector<uint32_t> colours;
    int32_t level = 0; // lamps lit, 0..10
};

// The cell colour of an ice thickness: green trunc(t x 20), blue trunc(t x 127.5), low 8 bits each
// (ice thicker than 2 m wraps round in blue, as the camera always showed it).
uint32_t IceColour(double thickness);
// Nothing while both centre coordinates are exactly 0 (the own ship not yet known) or the window
// is no wider or taller than its margins.
IcePicture PaintIcePicture(SolutionManagerInterface* terrain, double centreX, double centreY, int32_t width, int32_t height);

class IceCameraWindow : public DLLBaseWindow {
public:
    IceCameraWindow(DLLBaseWindow* parent, int32_t x, int32_t y, int32_t width, int32_t height, GxLayer3Base* layer);
    ~IceCameraWindow() override;
    void DrawWindow(GxImage3* image) override;
    void loadMemObjects() override;
    void unloadMemObjects() override;
    void Repaint();

    double centreX = 0, centreY = 0;
    SolutionManagerInterface* terrain = nullptr;
    int32_t level = 0;
    GxImage3* picture = nullptr;
};

class HFSonarWindow : public DLLBaseWindow {
public:
    HFSonarWindow(DLLBaseWindow* parent, int32_t x, int32_t y, int32_t width, int32_t height, GxLayer3Base* layer, ViewRenderer* renderer);
    void DrawWindow(GxImage3* image) override;
    int32_t WMLButtonDown(GxPoint point, _Action** actions, int32_t* count) override;

    float range;
    ViewRenderer* renderer = nullptr;
};
