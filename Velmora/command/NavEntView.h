// The navigation screen's 3D pane: a border-framed holder in the chart's upper right corner (or
// full screen after a swap) for an inner entity view, made when the pane shows and deleted when it
// hides. It hands edge scrolls and right clicks to the frame and lets the inner view ask about the
// frame's buttons, which lie over the 3D picture.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Velmora/command/NavChartFrame.h"

class EntViewPane;
class Font;
class GxRenderer;
class ReadoutPanel;
class TextRowsPanel;
struct GxRect;

// The navigation read-out as the 3D view draws it over its picture while the chart sits in the
// corner: a dimmed quad, the rows' texts and the scroll arrows as filled triangles, in screen
// pixels.
struct NavOverlayDrawing {
    struct Text {
        int32_t x, y;
        uint32_t colour; // toolkit colour word
        std::string text;
    };
    struct Arrow {
        int32_t arrow; // 1 up, 2 down, 3 left, 4 right
        float points[3][2];
        uint32_t argb;
    };
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    uint32_t shade = 0x3C000000; // black at alpha 60
    std::vector<Text> texts;
    std::vector<Arrow> arrows;
};
// What a panel of rows lying at (left, top) of the screen draws, with arrow `held` held down (0 none).
NavOverlayDrawing BuildNavOverlay(const TextRowsPanel& panel, int32_t left, int32_t top, int32_t held);
// Draws it through the 3D renderer, the texts in the font.
void DrawNavOverlay(GxRenderer& renderer, Font* font, const NavOverlayDrawing& drawing);
// The read-out the navigation 3D view shows over its picture now: the chart in the corner with
// its read-out on and rows in it; null otherwise.
ReadoutPanel* NavOverlayPanel();

class NavEntView : public NavPane {
public:
    static constexpr int32_t kId = 27, kInnerId = 1135;
    static constexpr int32_t kEdge = 3;

    NavEntView(NavChartFrame* frame, const char* name, int32_t x, int32_t y, int32_t w, int32_t h, int32_t id);
    ~NavEntView() override;

    int32_t DrawWindow(GxImage3* target) override;
    void WMMouseMove(int32_t x, int32_t y) override;
    void WMRButtonDown(int32_t x, int32_t y) override;
    void MoveWindow(int32_t x, int32_t y, int32_t w, int32_t h) override;

    void SetFullView(bool on) override { fullView = on ? 1 : 0; }
    void ToggleInnerView(bool sound) override;
    int32_t HandleKeyCommand(int32_t command) override;
    uint8_t GetViewMode() override;
    void SetViewMode(uint8_t mode) override;

    bool OnButtonPress();
    bool OnButtonRelease();
    bool IsOverFrameButtons();

    // The read-out over the inner view, at the panel's place in the chart measured from the
    // view's top left (x, y relative to the view). A press on one of its arrows is the
    // read-out's, as is the release that ends it; leaving the view lets the arrow go.
    bool OverlayPress(int32_t x, int32_t y);
    // Whether a point of the view lies on the read-out drawn over it.
    bool IsPointerOverPanel(int32_t x, int32_t y) const;
    bool OverlayRelease();
    void OverlayLeave();
    int32_t OverlayArrowHeld() const { return overlayArrow; }
    void DrawOverlay(GxRenderer& renderer, Font* font, const GxRect& view);

    EntViewPane* InnerView() const { return innerView; }
    uint8_t InnerOn() const { return innerOn; }
    uint8_t FullView() const { return fullView; }

protected:
    // A pointer at the pane's edge scrolls the chart: the frame's EdgeScroll, in its coordinates.
    virtual void ScrollAtEdge(int32_t x, int32_t y);

private:
    void MakeInnerView(bool keepMode);
    void DeleteInnerView();
    int32_t InnerHeight() const;

    NavChartFrame* frame;
    EntViewPane* innerView = nullptr;
    uint8_t innerOn = 1, fullView = 0;
    int32_t marginX = 0, marginY = 0, closeWidth = 0, closeHeight = 0;
    int32_t overlayArrow = 0;
};

// The current inner view of the navigation pane; null while there is none.
EntViewPane* GetNavInnerView();
// The pane as the frame's factory makes it (name "3D", id 27).
NavPane* MakeNavEntView(NavChartFrame* frame, int32_t x, int32_t y, int32_t w, int32_t h);
// The entity ambience that closing and reopening the pane stops and starts (on: start); the game's
// sound manager unless replaced.
void SetNavPaneSoundSwitch(std::function<void(bool on)> sound);
