// Scrolling text lists.
#include "Pravel/ScrollingTextList.h"

#include <cmath>
#include <new>

#include "Pravel/Font.h"
#include "Pravel/Scheduler.h"
#include "platform/Clock.h"
#include "platform/DebugSink.h"

// Keeps lines of text and moves them up by rewriting their y values, either from the clock or by a
// fixed step per timer tick. AddLine uses the current font to fix a line's x and the shared line
// height, so the font must be set before measured lines are added. PlaceLines then stacks all
// lines above one position, which the resting place or the timed roll supplies. WMTimer advances
// both kinds of roll, asks the parent to repaint, and at the end stops the timer and passes the
// tick to the parent. DrawBody reads the resulting positions.
ScrollingTextList::ScrollingTextList(BaseWindow* parentWindow, int32_t listId, int32_t px, int32_t py, int32_t pw, int32_t ph, int32_t rest)
    : BaseWidget(parentWindow, listId, px, py, pw, ph, 1), startY(rest)
{
}

ScrollingTextList::~ScrollingTextList() { StopScrolling(); }

// Null text gives an empty line. Only the first column is measured: 80 pixels wide at x 400 puts
// it at 400 - 80 - 10 = 310 and the second at 410, leaving 20 pixels between them.
void ScrollingTextList::AddLine(const char* text, int32_t px, uint32_t colour, int32_t measure)
{
    Line line;
    const std::string whole = text ? text : "";
    const size_t tab = whole.find('\t');
    if (measure && tab != std::string::npos) {
        line.text = whole.substr(0, tab);
        line.second = whole.substr(tab + 1);
        line.hasSecond = true;
    } else {
        line.text = whole;
    }
    line.y = startY;
    line.colour = colour;
    line.x = px;
    if (measure && font) {
        GxPoint size{0, 0};
        font->MeasureText(line.text.c_str(), static_cast<int32_t>(line.text.size()), &size);
        if (line.hasSecond) {
            line.x = px - size.x - 10;
            line.secondX = px + 10;
        } else {
            line.x = px - size.x / 2;
        }
        // The height is shared by all lines and does not shrink here: text 14 high gives 20, a
        // later 22 gives 28, and another 14 changes nothing.
        if (size.y > lineHeight)
            lineHeight = size.y + 6;
    }
    try {
        lines.push_back(std::move(line));
    } catch (const std::bad_alloc&) {
        // A list that cannot grow drops the line; the roll goes on without it.
        platform::DebugPrintf("ScrollingTextList: no room for another line, dropped\n");
    }
}

// p is the bottom of the last line. With three lines of height 20 and p = 459 the tops are 399,
// 419 and 439.
void ScrollingTextList::PlaceLines(int32_t p)
{
    const auto n = static_cast<int32_t>(lines.size());
    for (int32_t i = 0; i < n; ++i)
        lines[static_cast<size_t>(i)].y = p - (n - i) * lineHeight;
}

// Adding the height of all lines makes the factor place the first line's top: h 600 and factor 2/3
// give 399, plus 60 for three lines.
int32_t ScrollingTextList::RollStartPosition() const
{
    const int32_t height = h - 1;
    return static_cast<int32_t>(std::trunc(height * startFactor)) + lineHeight * static_cast<int32_t>(lines.size());
}

// Here the factor places the last line: at 0 and line height 20 the result is -20, a full line
// above the top edge.
int32_t ScrollingTextList::RollEndPosition() const
{
    const int32_t height = h - 1;
    return static_cast<int32_t>(std::trunc(height * endFactor)) - lineHeight;
}

void ScrollingTextList::StartTimedRoll(int32_t durationMs, double fromFactor, double toFactor, int32_t periodMs)
{
    if (rolling)
        return;
    // A plain timer may still be held in the same field; it is stopped before its handle is
    // overwritten.
    StopScrolling();
    timer = StartTimer(kRollTimer, static_cast<uint32_t>(periodMs > 0 ? periodMs : 1));
    rollStart = platform::Milliseconds();
    rollEnd = rollStart + durationMs;
    startFactor = fromFactor;
    endFactor = toFactor;
    // Must follow the factors, which RollStartPosition reads.
    PlaceLines(RollStartPosition());
    rolling = 1;
}

void ScrollingTextList::StopScrolling()
{
    rolling = 0;
    if (timer)
        StopTimer(timer);
    // Clearing the handle makes a repeated call harmless, as when unloading is followed by
    // destruction.
    timer = nullptr;
}

void ScrollingTextList::AskRepaint()
{
    redrawCount = 1;
    if (parent)
        parent->InvalidateTree();
}

void ScrollingTextList::WMTimer(TimerEvent* event, uintptr_t userData)
{
    if (rolling) {
        const int64_t now = platform::Milliseconds();
        // Worked out anew at each tick, so a line added during the roll is counted.
        const int32_t s = RollStartPosition(), e = RollEndPosition();
        // A roll of no length is over at its first tick.
        const double span = rollEnd > rollStart ? double(rollEnd - rollStart) : 1.0;
        // The position depends on elapsed time, not on the number of ticks, so a late tick catches
        // up. Halfway from 459 to -20 it is 459 - 239 = 220.
        PlaceLines(s + static_cast<int32_t>(std::trunc(double(now - rollStart) / span * (e - s) + 0.5)));
        if (now <= rollEnd) {
            AskRepaint();
            return;
        }
        // Stopped before the parent is told, because StartTimedRoll ignores calls while rolling is
        // set and the parent may want to start another roll.
        StopScrolling();
        if (parent)
            parent->WMTimer(event, userData);
        return;
    }
    bool showing = false;
    for (Line& line : lines) {
        // Every line moves, even after one is found showing. An empty list has none showing and
        // ends at its first tick.
        line.y -= 2;
        showing = showing || line.y >= -lineHeight;
    }
    if (showing) {
        AskRepaint();
        return;
    }
    StopScrolling();
    if (parent)
        parent->WMTimer(event, userData);
}

void ScrollingTextList::loadMemObjects()
{
    BaseWidget::loadMemObjects();
    // A reload during a timed roll must not throw the lines back to their resting place.
    if (!rolling)
        PlaceLines(startY);
}

void ScrollingTextList::unloadMemObjects()
{
    // A roll cut short here is not announced to the parent.
    StopScrolling();
    BaseWidget::unloadMemObjects();
}

void ScrollingTextList::WMLButtonDown(int32_t px, int32_t py)
{
    if (parent)
        parent->WMLButtonDown(px, py);
}

void ScrollingTextList::DrawBody(GxImage3* target)
{
    if (!font)
        return;
    for (const Line& line : lines) {
        if (line.y < -lineHeight || line.y > h)
            continue;
        const auto n1 = static_cast<int32_t>(line.text.size()), n2 = static_cast<int32_t>(line.second.size());
        // The shadow is drawn first so that the text covers it where they overlap.
        font->SetColor(0);
        font->DrawText(target, line.x + 1, line.y + 1, line.text.c_str(), n1);
        if (line.hasSecond)
            font->DrawText(target, line.secondX + 1, line.y + 1, line.second.c_str(), n2);
        font->SetColor(line.colour ? line.colour : 0xFFFFFF);
        font->DrawText(target, line.x, line.y, line.text.c_str(), n1);
        if (line.hasSecond)
            font->DrawText(target, line.secondX, line.y, line.second.c_str(), n2);
    }
}
