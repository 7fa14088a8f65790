// The numeric entry field: an edit box with two spin buttons beside it that step its number
// between a minimum and a maximum, repeating while held.
#pragma once
#include <cstdint>

#include "Pravel/SimpleButton.h"

class EditBox;

class SpinButton : public SimpleButton {
public:
    SpinButton(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, const char* bitmap, EditBox* linked, int32_t direction,
               int32_t frameCount, int32_t toggleMode);
    void WMLButtonDown(int32_t x, int32_t y) override;
    void WMTimer(TimerEvent* event, uintptr_t userData) override;
    // One step of the linked box's number; a step past the limits keeps the old number.
    void Step();

    EditBox* linked;
    int32_t direction; // 1 up, 0 down
    int32_t minimum = -10, maximum = 1000, step = 1;
};

class EditControl : public BaseWidget {
public:
    // 55 x 20: the box 45 x 20, the buttons "upcrt.bmp" and "dncrt.bmp" 10 x 10 beside it.
    EditControl(BaseWindow* parent, int32_t id, int32_t x, int32_t y, const char* background, Font* font, int32_t bevel);
    EditControl(BaseWindow* parent, int32_t id, int32_t x, int32_t y, const char* background, Font* font, const char* upBitmap,
                const char* downBitmap, int32_t w, int32_t h, int32_t bw, int32_t bh, int32_t gap, int32_t bevel);

    int32_t GetTypeCode() override { return kWidgetEditControl; }
    void InvalidateThisWin() override;
    void SetFont(Font* newFont) override;
    void Enable(int32_t flag) override;
    // The control takes no keys itself: the focus (from a tab group) passes on to its edit box.
    void WMSetFocus() override;

    void SetRange(int32_t minimum, int32_t maximum);
    void SetStep(int32_t step);
    void Place(int32_t x, int32_t y);

    EditBox* edit = nullptr;
    SpinButton* up = nullptr;
    SpinButton* down = nullptr;
};
