// A push button under a hinged cover: the first press opens the cover, a press on the exposed
// button runs the press animation (and optionally blinks), a press on the open cover closes it.
#pragma once
#include <cstdint>

#include "Pravel/BButton.h"

class CoveredButton : public BButton {
public:
    enum : int32_t { kClosed = 10, kClosing = 11, kOpen = 12, kBlinking = 13 };

    CoveredButton(BaseWindow* parent, int32_t id, const char* bitmap, int32_t frameCount, int32_t x, int32_t y, int32_t stripWidth,
                  int32_t stripHeight);
    // Frame size from the strip in the current archive.
    CoveredButton(BaseWindow* parent, int32_t id, const char* bitmap, int32_t frameCount, int32_t x, int32_t y);

    int32_t GetTypeCode() override { return kWidgetCoveredButton; }
    void WMTimer(TimerEvent* event, uintptr_t userData) override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    void Enable(int32_t flag) override;
    void LinkFrames() override;

    void SetCoverRect(int32_t left, int32_t top, int32_t right, int32_t bottom) { cover = GxRect{left, top, right, bottom}; }
    void SetBlink(int32_t count, int32_t intervalMs);

    GxRect cover{0, 0, 0, 20};
    int32_t openFrame = 3; // counting from 1
    int32_t blinkCount = 0;
    int32_t blinks = 0;
    int32_t blinkInterval = 500;

private:
    void Init();
    void Advance();
    void Finish(int32_t command);
    uint32_t DelayOf(int32_t frame) const;

    int32_t pressSounded = 0;
};
