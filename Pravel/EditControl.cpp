// Spin buttons and the numeric edit control.
#include "Pravel/EditControl.h"

#include "Pravel/EditBox.h"
#include "Pravel/Scheduler.h"

// Builds a number field from an edit box and two spin buttons beside it. A press or a repeat timer
// makes a button read the box's number, add or subtract its step and write the result back, so a
// spin sends the same change command as typing. The control makes the parts, links both buttons to
// the box and passes settings, focus and repaints on to them.
SpinButton::SpinButton(BaseWindow* parentWindow, int32_t buttonId, int32_t px, int32_t py, int32_t pw, int32_t ph, const char* bitmapName,
                       EditBox* box, int32_t dir, int32_t count, int32_t mode)
    : SimpleButton(parentWindow, buttonId, px, py, pw, ph, bitmapName, count, mode), linked(box), direction(dir)
{
    SetWidgetName("SpinButton");
    SetAutoRepeat(250, 50);
}

void SpinButton::Step()
{
    if (!linked)
        return;
    int32_t value = 0;
    if (!linked->GetInt(&value))
        value = 0;
    // 64 bits, so a step past the int32_t limits cannot overflow before the test.
    const int64_t next = direction ? int64_t(value) + step : int64_t(value) - step;
    // Only the bound being approached is tested, so a value above maximum can still be stepped
    // down. An overshoot is dropped, not cut to the bound: 95 plus 10 with maximum 100 stays 95.
    const bool outside = direction ? next > maximum : next < minimum;
    linked->SetInt(outside ? value : static_cast<int32_t>(next));
}

void SpinButton::WMLButtonDown(int32_t px, int32_t py)
{
    const int32_t wasPressed = pressed;
    SimpleButton::WMLButtonDown(px, py);
    // Steps only when this press took the button from up to down.
    if (pressed && !wasPressed)
        Step();
}

void SpinButton::WMTimer(TimerEvent*, uintptr_t)
{
    StopOwnTimer();
    timer = StartTimer(0, static_cast<uint32_t>(repeatInterval > 0 ? repeatInterval : 1));
    Step();
}

EditControl::EditControl(BaseWindow* parentWindow, int32_t controlId, int32_t px, int32_t py, const char* background, Font* boxFont,
                         int32_t bevel)
    : BaseWidget(parentWindow, controlId, px, py, 55, 20, 1)
{
    SetWidgetName("EditControl");
    edit = new EditBox(this, controlId, 0, 0, 45, 20, background, boxFont, bevel, 0);
    edit->SetNumericOnly(1);
    up = new SpinButton(this, controlId + 2, 45, 0, 10, 10, "upcrt.bmp", edit, 1, 3, SimpleButton::kPush);
    down = new SpinButton(this, controlId + 3, 45, 10, 10, 10, "dncrt.bmp", edit, 0, 3, SimpleButton::kPush);
}

EditControl::EditControl(BaseWindow* parentWindow, int32_t controlId, int32_t px, int32_t py, const char* background, Font* boxFont,
                         const char* upBitmap, const char* downBitmap, int32_t pw, int32_t ph, int32_t bw, int32_t bh, int32_t gap, int32_t bevel)
    : BaseWidget(parentWindow, controlId, px, py, pw + gap + bw, ph, 1)
{
    // Unlike the other constructor this one leaves the numeric filter off; SetRange turns it on.
    edit = new EditBox(this, controlId, 0, 0, pw, ph, background, boxFont, bevel, 0);
    up = new SpinButton(this, controlId + 2, pw + gap, 0, bw, bh, upBitmap, edit, 1, 3, SimpleButton::kPush);
    down = new SpinButton(this, controlId + 3, pw + gap, bh, bh, bh, downBitmap, edit, 0, 3, SimpleButton::kPush);
}

void EditControl::InvalidateThisWin()
{
    BaseWidget::InvalidateThisWin();
    for (BaseWidget* part : {static_cast<BaseWidget*>(edit), static_cast<BaseWidget*>(up), static_cast<BaseWidget*>(down)})
        if (part)
            part->InvalidateThisWin();
}

void EditControl::SetFont(Font* newFont)
{
    font = newFont;
    edit->SetFont(newFont);
}

void EditControl::Enable(int32_t flag)
{
    BaseWidget::Enable(flag);
    edit->Enable(flag);
    up->Enable(flag);
    down->Enable(flag);
}

void EditControl::WMSetFocus()
{
    if (edit)
        SetFocusWindow(edit);
}

void EditControl::SetRange(int32_t minimum, int32_t maximum)
{
    for (SpinButton* b : {up, down}) {
        b->minimum = minimum;
        b->maximum = maximum;
    }
    // The box ignores both values and only turns on its numeric filter, so a typed number may lie
    // outside the range.
    edit->SetNumericMinimum(minimum);
    edit->SetNumericMaximum(maximum);
}

void EditControl::SetStep(int32_t step)
{
    up->step = step;
    down->step = step;
}

void EditControl::Place(int32_t px, int32_t py)
{
    edit->MoveWindow(px, py, -1, -1);
    // 45 and 10 match the part sizes of the first constructor.
    up->MoveWindow(px + 45, py, 10, 10);
    down->MoveWindow(px + 45, py + 10, 10, 10);
}
