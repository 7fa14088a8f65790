// Read-outs: digit editing, the delayed commit, painting from a strip or a font, and rolling.
#include "Pravel/ReadOut.h"

#include <algorithm>
#include <cstdio>

#include "Pravel/ControlBitmap.h"
#include "Pravel/Font.h"
#include "Pravel/Scheduler.h"
#include "Pravel/Toolkit.h"

namespace {

// Keeps a number as separate decimal digits, most significant first, and turns a click on a cell
// into a step of that digit. A click restarts the commit timer; when it fires, the whole value
// goes out as a window command, or all digits are blanked if one of them was blank. A strip
// read-out with in-between frames first runs a roll timer that moves the displayed frames toward
// the digits, and a user's change starts the commit only when they have arrived. Both timers end
// in WMTimer, which tells them apart by the user data declared here.
enum : uintptr_t { kCommitTimer = 0, kRollTimer = 1 };

int64_t Pow10(int32_t n)
{
    int64_t v = 1;
    for (int32_t i = 0; i < n; ++i)
        v *= 10;
    return v;
}

// Takes the pointer by reference to clear it: a null pointer means "not running", which SetDigit,
// UserStep and Rolling test.
void Kill(TimerEvent*& timer)
{
    if (timer)
        KillTimerEvent(timer);
    timer = nullptr;
}

} // namespace

ReadOut::ReadOut(BaseWindow* parentWindow, int32_t readOutId, int32_t px, int32_t py, int32_t pw, int32_t ph, int32_t count, int32_t editable,
                 int32_t perDigitMaxima)
    : BButton(parentWindow, readOutId, px, py, pw, ph, 0)
{
    // The position follows a scaled parent; the size does not.
    if (parentWindow && parentWindow->scaled)
        ScaleToScreen(&x, &y, parentWindow);
    // At least one cell exists, so SetValue can always put its blank into cell 0.
    digitCount = std::clamp(count, 1, kMaxDigits);
    digits.assign(static_cast<size_t>(digitCount), 0);
    if (perDigitMaxima)
        digitMax.assign(static_cast<size_t>(digitCount), 9);
    // The derived classes pass a height of 0 and set their own cell size afterwards.
    cellWidth = cellHeight = h;
    // One more than the cells can show, 1000 for three digits, so the initial range refuses no
    // step.
    maxValue = Pow10(digitCount);
    minValue = -maxValue;
    enabled = editable;
    SetWidgetName("ReadOut");
}

void ReadOut::SetStrip(const char* stripName)
{
    bitmap = stripName ? stripName : "";
    ownsImage = bitmap.empty() ? 0 : 1;
    MakeFrames(bitmap.empty() ? 0 : kFrames);
}

int64_t ReadOut::GetValue() const
{
    int64_t v = 0;
    for (int32_t d : digits) {
        // A negative number has its first cell blank, so it also reads as -1 and not as itself.
        if (d == kBlank)
            return -1;
        v = v * 10 + d;
    }
    return v;
}

int32_t ReadOut::GetDigit(int32_t index) const { return index >= 0 && index < digitCount ? digits[static_cast<size_t>(index)] : -1; }

void ReadOut::Clear()
{
    std::fill(digits.begin(), digits.end(), kBlank);
    InvalidateThisWin();
}

void ReadOut::SetDigitMax(int32_t index, int32_t maximum)
{
    if (!digitMax.empty() && index >= 0 && index < digitCount)
        digitMax[static_cast<size_t>(index)] = std::clamp(maximum, 0, 9);
}

int32_t ReadOut::SetDigit(int32_t index, int32_t digit, int32_t)
{
    // Neither the per-digit maximum nor the value range is checked here; only clicks obey them.
    // The result 1 means accepted, even if the digit was already there.
    if (index < 0 || index >= digitCount || digit < 0 || digit > kBlank)
        return 0;
    int32_t& d = digits[static_cast<size_t>(index)];
    if (d != digit) {
        d = digit;
        InvalidateThisWin();
    }
    return 1;
}

void ReadOut::SetValue(int64_t value, int32_t animate)
{
    // The magnitude in unsigned arithmetic, so the most negative value has one too.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    // Fills from the right and drops what does not fit: 12345 in four cells shows 2345.
    for (int32_t i = digitCount - 1; i >= 0; --i) {
        SetDigit(i, static_cast<int32_t>(magnitude % 10), animate);
        magnitude /= 10;
    }
    // The blank replaces the top digit after the magnitude is written: -42 in four cells becomes
    // blank, 0, 4, 2, and -1234 would lose its 1.
    if (value < 0)
        SetDigit(0, kBlank, animate);
}

void ReadOut::SetMaxValue(int64_t v)
{
    if (v <= minValue)
        return;
    // A limit too large for the digits leaves the old one in force, and the shown value is still
    // held to it below.
    if (v <= Pow10(digitCount))
        maxValue = v;
    if (GetValue() > maxValue)
        SetValue(maxValue, 0);
}

void ReadOut::SetMinValue(int64_t v)
{
    if (v >= maxValue)
        return;
    if (v >= -Pow10(digitCount))
        minValue = v;
    const int64_t shown = GetValue();
    // The -1 of a blank read-out is not a number below the minimum, so blanks are left alone.
    if (shown != -1 && shown < minValue)
        SetValue(minValue, 0);
}

void ReadOut::ShowValue(int64_t v)
{
    if (v == GetValue())
        return;
    SetValue(v, 0);
    InvalidateThisWin();
}

int32_t ReadOut::CellAt(int32_t px) const
{
    // Zero width would divide by zero, and a px of -1 would round toward zero into cell 0.
    if (cellWidth <= 0 || px < 0)
        return -1;
    const int32_t cell = px / cellWidth;
    return cell < digitCount ? cell : -1;
}

bool ReadOut::StepDigit(int32_t cell, int32_t step)
{
    // Writes the digit directly and not through the virtual SetDigit, so a strip's displayed frame
    // and its programmatic mark stay untouched.
    int32_t& d = digits[static_cast<size_t>(cell)];
    const int32_t old = d;
    const int32_t top = digitMax.empty() ? 9 : digitMax[static_cast<size_t>(cell)];
    // A blank becomes 0 when raised and the cell's top when lowered. With a maximum of 5, raising
    // 5 gives 0 and lowering 0 gives 5.
    if (old == kBlank)
        d = step > 0 ? 0 : top;
    else if (step > 0)
        d = old >= 9 || old >= top ? 0 : old + 1;
    else
        d = old <= 0 ? top : old - 1;
    // The range applies to the whole number after the step: with 099 shown and a maximum of 150,
    // raising the first digit would give 199, so its 0 comes back. While another cell is blank
    // there is no number to test and the step stands.
    const int64_t v = GetValue();
    if (v != -1 && !InRange(v))
        d = old;
    return d != old;
}

void ReadOut::StartCommit()
{
    // Dropping the running timer makes the delay count from the latest click, so quick clicks end
    // in one command.
    Kill(commitTimer);
    commitTimer = StartTimer(kCommitTimer, static_cast<uint32_t>(std::max(1, commitDelay)));
}

void ReadOut::StopCommit() { Kill(commitTimer); }

void ReadOut::WMLButtonDown(int32_t px, int32_t)
{
    const int32_t cell = CellAt(px);
    if (!enabled || cell < 0)
        return;
    StopCommit();
    StepDigit(cell, 1);
    InvalidateThisWin();
    // Also runs when StepDigit refused the step, so such a click sends the unchanged value after
    // the delay.
    StartCommit();
}

void ReadOut::WMRButtonDown(int32_t px, int32_t)
{
    const int32_t cell = CellAt(px);
    if (!enabled || cell < 0)
        return;
    StopCommit();
    StepDigit(cell, -1);
    InvalidateThisWin();
    StartCommit();
}

void ReadOut::WMTimer(TimerEvent*, uintptr_t userData)
{
    if (userData != kCommitTimer)
        return;
    // Makes the timer fire once. The pointer is cleared before the command goes out, so a value
    // set in response finds no commit pending.
    StopCommit();
    const int64_t v = GetValue();
    if (v == -1) {
        Clear();
        return;
    }
    SendWindowCommand(this, id & 0xFFFF, static_cast<intptr_t>(v));
}

void ReadOut::DrawBody(GxImage3* surface)
{
    if (!tile)
        return;
    // The digit is the frame index, so a blank draws frame 10.
    for (int32_t i = 0; i < digitCount; ++i)
        DrawFrameTo(surface, i * cellWidth, 0, cellWidth, cellHeight, digits[static_cast<size_t>(i)]);
}

TextReadOut::TextReadOut(BaseWindow* parentWindow, int32_t readOutId, int32_t px, int32_t py, int32_t count, int32_t editable,
                         int32_t perDigitMaxima, Font* digitFont, int32_t withParentBackground)
    : ReadOut(parentWindow, readOutId, px, py, 0, 0, count, editable, perDigitMaxima), parentBackground(withParentBackground)
{
    if (digitFont)
        font = digitFont;
    GxPoint zero{0, 0};
    if (font)
        font->MeasureText("0", 1, &zero);
    // Every cell takes the width of "0" plus a margin, so the digits keep their places as the
    // value changes.
    cellWidth = zero.x + 4;
    cellHeight = (font ? font->GetMaxHeight() : 0) + 2;
    w = digitCount * cellWidth;
    h = cellHeight;
    // The base was built with a size of 0, so the click area has to be set again once the cells
    // are measured.
    clickRect = GxRect{0, 0, w, h};
    SetWidgetName("TextReadOut");
}

// Calls BaseWidget directly, past BButton, because DrawBody here draws no frames of a strip.
void TextReadOut::loadMemObjects() { BaseWidget::loadMemObjects(); }

void TextReadOut::DrawBody(GxImage3* surface)
{
    if (!layer || !surface)
        return;
    if (parentBackground && parent && parent->background) {
        // The source offset is the read-out's place within its parent, so the copied piece lines
        // up with the background around it.
        layer->DrawImage(parent->background, x - parent->x, y - parent->y, w, h, surface, 0, 0, false, 1.0f);
    } else {
        layer->PushDrawState();
        layer->SetFillMode(2);
        layer->SetBackColor(0);
        layer->FillRectangle(surface, 0, 0, w, h);
        layer->PopDrawState();
    }
    if (!font)
        return;
    font->SetColor(textColour);
    for (int32_t i = 0; i < digitCount; ++i) {
        char cell[4];
        const int32_t d = digits[static_cast<size_t>(i)];
        if (d == kBlank)
            std::snprintf(cell, sizeof cell, "-");
        else
            std::snprintf(cell, sizeof cell, "%d", d);
        GxPoint size{0, 0};
        font->MeasureText(cell, -1, &size);
        // Centres the text in its cell: a cell of 14 with text 8 wide starts it 7 - 4 = 3 pixels
        // in.
        font->DrawText(surface, i * cellWidth + cellWidth / 2 - size.x / 2, 1, cell, -1);
    }
}

StripReadOut::StripReadOut(BaseWindow* parentWindow, int32_t readOutId, int32_t px, int32_t py, int32_t count, int32_t frames,
                           int32_t editable, const char* strip, int32_t perDigitMaxima, int32_t rollSteps)
    : ReadOut(parentWindow, readOutId, px, py, 0, 0, count, editable, perDigitMaxima), stripFrames(std::max(0, frames)),
      steps(std::max(0, rollSteps))
{
    SetWidgetName("StripReadOut");
    int32_t stripW = 0, stripH = 0;
    // Leaving here keeps displayed empty, which the other methods take as the sign that there is
    // nothing to roll.
    if (stripFrames <= 0 || !GetControlBitmapSize(strip, &stripW, &stripH))
        return; // no strip: the read-out stays without size
    bitmap = strip;
    ownsImage = 1;
    MakeFrames(stripFrames);
    cellWidth = stripW;
    // Allows for one row between neighbouring frames: 40 frames of 15 rows with 39 rows between
    // make 639, and (639 - 40 + 1) / 40 gives 15.
    cellHeight = std::max(0, (stripH - stripFrames + 1) / stripFrames);
    w = digitCount * cellWidth;
    h = cellHeight;
    clickRect = GxRect{0, 0, w, h};
    displayed.assign(static_cast<size_t>(digitCount), 0);
}

StripReadOut::~StripReadOut() { Kill(rollTimer); }

int32_t StripReadOut::Target(int32_t index) const
{
    // With three in-between frames digit 9 stands at frame 36; a blank would be at 40 and is held
    // at 39, the last of 40 frames.
    return std::min((steps + 1) * digits[static_cast<size_t>(index)], std::max(0, stripFrames - 1));
}

int32_t StripReadOut::DisplayedFrame(int32_t index) const
{
    return index >= 0 && index < static_cast<int32_t>(displayed.size()) ? displayed[static_cast<size_t>(index)] : -1;
}

int32_t StripReadOut::SetDigit(int32_t index, int32_t digit, int32_t animate)
{
    if (index < 0 || index >= digitCount || digit < 0 || digit > kBlank)
        return 0;
    // Marks a change made by code, whose roll ends without a command. If a click's commit is
    // pending the mark is left alone, so the end of the roll starts that commit afresh.
    if (!commitTimer)
        programmatic = 1;
    ReadOut::SetDigit(index, digit, animate);
    if (displayed.empty())
        return 1;
    // An animated change leaves the displayed frame for RollTick to move, and one timer serves all
    // cells; otherwise the frame jumps to its target.
    if (animate) {
        if (!rollTimer)
            rollTimer = StartTimer(kRollTimer, kRollStep);
    } else {
        displayed[static_cast<size_t>(index)] = Target(index);
    }
    return 1;
}

void StripReadOut::SetValue(int64_t value, int32_t animate)
{
    const int64_t shown = GetValue();
    if (value == shown)
        return;
    // Has to be decided before the digits change, since GetValue returns the new number
    // afterwards.
    direction = value < shown ? kRollDown : kRollUp;
    ReadOut::SetValue(value, animate);
}

void StripReadOut::UserStep(int32_t px, int32_t step)
{
    const int32_t cell = CellAt(px);
    if (!enabled || cell < 0 || displayed.empty())
        return;
    programmatic = 0;
    direction = kRollNearer;
    // A commit must not fire in mid-roll; RollTick starts it again once the frames stand still.
    StopCommit();
    // Started before the step is tried, so a refused click still reaches the commit through the
    // end of the roll.
    if (!rollTimer)
        rollTimer = StartTimer(kRollTimer, kRollStep);
    if (!StepDigit(cell, step))
        return;
    InvalidateThisWin();
    int32_t& f = displayed[static_cast<size_t>(cell)];
    // The first frame moves at the click itself, without waiting for the timer, and wraps at both
    // ends of the strip.
    f = step > 0 ? (f + 1) % stripFrames : (f > 0 ? f - 1 : stripFrames - 1);
}

void StripReadOut::WMLButtonDown(int32_t px, int32_t py)
{
    // Without in-between frames the base class handles the click. It changes digits but not
    // displayed, and DrawBody then draws from digits as well.
    if (steps > 0)
        UserStep(px, 1);
    else
        ReadOut::WMLButtonDown(px, py);
}

void StripReadOut::WMRButtonDown(int32_t px, int32_t py)
{
    if (steps > 0)
        UserStep(px, -1);
    else
        ReadOut::WMRButtonDown(px, py);
}

void StripReadOut::RollTick()
{
    bool moved = false;
    for (int32_t i = 0; i < static_cast<int32_t>(displayed.size()); ++i) {
        int32_t& f = displayed[static_cast<size_t>(i)];
        const int32_t target = Target(i);
        if (f == target)
            continue;
        // Each tick moves a cell by one frame. With 40 frames and three in-between, a user
        // lowering 0 to 9 sees 39 at the click, then 38, 37 and 36.
        const int32_t up = (f + 1) % stripFrames, down = f > 0 ? f - 1 : stripFrames - 1;
        if (direction == kRollUp)
            f = up;
        else if (direction == kRollDown)
            f = down;
        else if (digits[static_cast<size_t>(i)] == 0 && f >= (steps + 1) * 9)
            f = up; // from 9 to 0 the short way, through the end of the strip
        else
            f = f < target ? f + 1 : f - 1;
        moved = true;
    }
    if (moved) {
        InvalidateThisWin();
        return;
    }
    // Reached on the tick that finds every frame in place, one interval after the last movement,
    // so a user's commit delay counts from here.
    Kill(rollTimer);
    if (!programmatic)
        StartCommit();
    programmatic = 0;
}

void StripReadOut::WMTimer(TimerEvent* event, uintptr_t userData)
{
    if (userData == kRollTimer)
        RollTick();
    else
        ReadOut::WMTimer(event, userData);
}

void StripReadOut::DrawBody(GxImage3* surface)
{
    if (steps <= 0) {
        ReadOut::DrawBody(surface);
        return;
    }
    if (!tile)
        return;
    for (int32_t i = 0; i < static_cast<int32_t>(displayed.size()); ++i)
        DrawFrameTo(surface, i * cellWidth, 0, cellWidth, cellHeight, displayed[static_cast<size_t>(i)]);
}
