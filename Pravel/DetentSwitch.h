// A rotary or lever switch with detent positions: a click picks the position from where it
// lands (by angle round the pivot, or by click zones), and the knob turns frame by frame to it.
#pragma once
#include <cstdint>
#include <vector>

#include "Pravel/BButton.h"

class DetentSwitch : public BButton {
public:
    struct Zone {
        int32_t left, top, right, bottom, frame;
    };

    DetentSwitch(BaseWindow* parent, int32_t id, const char* bitmap, int32_t x, int32_t y, int32_t stripWidth, int32_t stripHeight,
                 int32_t frameCount, int32_t startAngle, int32_t sweep, int32_t positions, int32_t scale);
    // Frame size from the strip in the current archive.
    DetentSwitch(BaseWindow* parent, int32_t id, const char* bitmap, int32_t frameCount, int32_t x, int32_t y, int32_t startAngle,
                 int32_t sweep, int32_t positions, int32_t scale);

    int32_t GetTypeCode() override { return kWidgetDetentSwitch; }
    void WMTimer(TimerEvent* event, uintptr_t userData) override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    // The position the shown frame stands for.
    int32_t GetState() override;
    void LinkFrames() override;
    virtual void OnPositionChosen(int32_t position);
    virtual void SendValue(int32_t value);

    void SetCentre(int32_t cx, int32_t cy);
    void SetLeverTravel(int32_t travel) { leverTravel = travel; }
    // Shows the position at once; positions outside 0..P-1 are ignored.
    void SetPosition(int32_t position);
    // False unless left < right, top < bottom and 0 <= frame < N.
    bool AddZone(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t frame);
    // The positions a click may choose (the station's switch limits); clamped to 0..P-1.
    void SetLimits(int32_t lowest, int32_t highest);

    // The position a click at (x, y) in widget pixels chooses without zones; -1 for the dead centre.
    int32_t PositionAt(int32_t px, int32_t py) const;
    int32_t FrameOfPosition(int32_t position) const;
    int32_t PositionOfFrame(int32_t frame) const;

    int32_t positions = 2;
    int32_t startAngle = 0;
    int32_t sweep = 360;
    int32_t targetFrame = 0;
    int32_t leverTravel = 0;
    int32_t centreX = 24, centreY = 15;
    int32_t lowest = 0, highest = 1;
    std::vector<Zone> zones;

private:
    void Init(int32_t start, int32_t sweepDegrees, int32_t positionCount, int32_t scale);
    uint32_t FrameDelay(int32_t frame) const;

    int32_t scaleZones = 0;
};
