// The navigation screen's 3D pane: a border-framed holder in the chart's upper right corner (or
// full screen after a swap) for an inner entity view, made when the pane shows and deleted when it
// hides. It hands edge scrolls and right clicks to the frame and lets the inner view ask about the
// frame's buttons, which lie over the 3D picture.
#pragma once
#include <cstdint>
#include <functional>

#include "Velmora/command/NavChartFrame.h"

class EntViewPane;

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
};

// The current inner view of the navigation pane; null while there is none.
EntViewPane* GetNavInnerView();
// The pane as the frame's factory makes it (name "3D", id 27).
NavPane* MakeNavEntView(NavChartFrame* frame, int32_t x, int32_t y, int32_t w, int32_t h);
// The entity ambience that closing and reopening the pane stops and starts (on: start); the game's
// sound manager unless replaced.
void SetNavPaneSoundSwitch(std::function<void(bool on)> sound);
