// Scroll bars: layout, arrows, thumb dragging, track pages; and scroll groups.
#include "Pravel/Scroller.h"

#include <algorithm>
#include <cstring>

#include "Pravel/Bevel.h"
#include "Pravel/ControlBitmap.h"
#include "Pravel/Scheduler.h"
#include "Pravel/Toolkit.h"

namespace {

// Builds a scroll bar from a track, two arrows and an optional thumb, and keeps its position and
// the thumb's place in step. LayoutThumb turns the position into a thumb place; DragTo does the
// reverse while the thumb is held. Range changes, resizes and finished drags end in SetPosition,
// which clamps the value, lays out the thumb and tells the parent. During a drag the bar holds the
// mouse capture, and the parts pass moves and releases on to it. A scroll group hands a new
// position to its other members.
constexpr int32_t kMinThumb = 5;
constexpr uint32_t kTrackColour = 0xD6D6D6;
constexpr uint32_t kThumbColour = 0xBFBFBF;

int32_t Round(double v) { return static_cast<int32_t>(v + 0.5); }

// A named default stands for the current default of the direction.
std::string ArrowName(const char* given, const char* placeholder, const std::string& fallback)
{
    if (!given || !given[0] || !std::strcmp(given, placeholder))
        return fallback;
    return given;
}

// The push and pop keep the fill mode and colour from leaking into later drawing. Callers pass w -
// 1 and h - 1, the last column and row.
void Fill(GxLayer3Base* layer, GxImage3* surface, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour)
{
    layer->PushDrawState();
    layer->SetFillMode(2);
    layer->SetBackColor(colour);
    layer->FillRectangle(surface, left, top, right, bottom);
    layer->PopDrawState();
}

} // namespace

ScrollArrow::ScrollArrow(Scroller* ownerBar, int32_t arrowId, int32_t px, int32_t py, int32_t pw, int32_t ph, const char* bitmapName,
                         int32_t dir)
    : SimpleButton(ownerBar, arrowId, px, py, pw, ph, bitmapName, 3, kPush), owner(ownerBar), direction(dir)
{
    SetWidgetName("ScrollArrow");
    SetAutoRepeat(250, 50);
}

void ScrollArrow::WMTimer(TimerEvent*, uintptr_t)
{
    StopOwnTimer();
    // Each tick replaces the timer with one at the repeat interval, so whatever delay came before
    // the first tick applies once. The interval is kept at 1 ms or more.
    timer = StartTimer(0, static_cast<uint32_t>(repeatInterval > 0 ? repeatInterval : 1));
    if (direction == 0)
        owner->LineUp();
    else
        owner->LineDown();
}

void ScrollArrow::WMLButtonUp(int32_t px, int32_t py)
{
    // A release over an arrow during a thumb drag ends the drag and must not step the bar.
    if (owner->Dragging()) {
        owner->Thumb()->WMLButtonUp(px, py);
        return;
    }
    StopOwnTimer();
    // A release without a press on this arrow, or on a disabled one, clears the press and steps
    // nothing.
    if (!enabled || !pressed) {
        pressed = 0;
        return;
    }
    pressed = 0;
    // Capture, frame and state are all back to released before the owner steps. This step comes on
    // top of those the timer made while the button was held.
    ReleaseCaptureWindow();
    frameIndex = 0;
    state = kReleased;
    InvalidateThisWin();
    if (direction == 0)
        owner->LineUp();
    else
        owner->LineDown();
}

void ScrollArrow::WMMouseLeave(BaseWindow* next) { owner->WMMouseLeave(next); }

void ScrollArrow::WMMouseMove(int32_t px, int32_t py)
{
    if (owner->Dragging())
        owner->DragTo(px + x, py + y);
    else
        SimpleButton::WMMouseMove(px, py);
}

ScrollThumb::ScrollThumb(Scroller* ownerBar, int32_t thumbId, int32_t px, int32_t py, int32_t pw, int32_t ph, const char* bitmapName)
    : BaseWidget(ownerBar, thumbId, px, py, pw, ph, 0), owner(ownerBar), bitmap(bitmapName ? bitmapName : "")
{
    SetWidgetName("ScrollThumb");
    // Without a bitmap name DrawBody paints a filled, bevelled box instead.
    drawBitmap = bitmap.empty() ? 0 : 1;
}

ScrollThumb::~ScrollThumb()
{
    if (image && layer)
        layer->FreeImage(image);
}

void ScrollThumb::loadMemObjects()
{
    BaseWidget::loadMemObjects();
    // The check for an image already held keeps a repeated load from losing the first one.
    if (!image && !bitmap.empty() && layer)
        image = layer->LoadImage(bitmap.c_str(), 1, nullptr);
}

void ScrollThumb::unloadMemObjects()
{
    if (image && layer)
        layer->FreeImage(image);
    // Cleared so that the destructor does not free the image again and a later load fetches it
    // anew.
    image = nullptr;
    BaseWidget::unloadMemObjects();
}

void ScrollThumb::WMLButtonDown(int32_t px, int32_t py)
{
    if (!enabled || !owner->enabled)
        return;
    dragging = 1;
    // The point inside the thumb where it was taken hold of. DragTo subtracts it, so the thumb
    // does not jump to put its edge under the pointer.
    grabX = px;
    grabY = py;
    // The bar takes the capture, not the thumb, so moves and the release reach the bar's handlers
    // wherever the pointer goes.
    SetCaptureWindow(owner);
}

void ScrollThumb::WMLButtonUp(int32_t, int32_t)
{
    if (dragging)
        owner->EndDrag();
}

void ScrollThumb::WMMouseLeave(BaseWindow* next) { owner->WMMouseLeave(next); }

void ScrollThumb::WMMouseMove(int32_t px, int32_t py)
{
    if (dragging)
        owner->DragTo(px + x, py + y);
}

// While dragged, the thumb drops out of the hit test, so the pointer does not find it.
BaseWindow* ScrollThumb::FindWin(int32_t px, int32_t py) { return dragging ? nullptr : BaseWidget::FindWin(px, py); }

void ScrollThumb::DrawBody(GxImage3* surface)
{
    if (!layer)
        return;
    if (drawBitmap && image) {
        // Draws only the part that the image and the window share, so neither is overrun when
        // their sizes differ.
        layer->DrawImage(image, 0, 0, std::min(w, image->width), std::min(h, image->height), surface, 0, 0, true, 1.0f);
        return;
    }
    Fill(layer, surface, 0, 0, w - 1, h - 1, kThumbColour);
    DrawShadedBevel(surface, kThumbColour, 0, 0, 0, w - 1, h - 1, bevelWidth, kBevelRaised, 0);
}

Scroller::Scroller(BaseWindow* parentWindow, int32_t px, int32_t py, int32_t pw, int32_t ph, int32_t isHorizontal, int32_t barId,
                   int32_t withThumb, const char* track, const char* upName, const char* downName, const char* thumbName, int32_t aw,
                   int32_t ah)
    : BaseWidget(parentWindow, barId, px, py, pw, ph, 1), horizontal(isHorizontal), scrollId(barId), hasThumb(withThumb)
{
    SetWidgetName("Scroller");
    // Must stay open for the whole constructor, because the bitmap sizes are looked up below.
    ArchiveScope shared("shared");
    const ScrollSkin& skin = horizontal ? DefaultHorizontalScrollSkin() : DefaultVerticalScrollSkin();
    const std::string a = ArrowName(upName, horizontal ? "hsimpleu.bmp" : "simpleu.bmp", skin.arrowA);
    const std::string b = ArrowName(downName, horizontal ? "hsimpled.bmp" : "simpled.bmp", skin.arrowB);
    trackName = track && track[0] ? track : skin.track;
    // A size of 1 asks for the skin's value. If that is 1 or less too, the size is measured from
    // the arrow's bitmap.
    arrowW = aw == 1 ? skin.valueA : aw;
    arrowH = ah == 1 ? skin.valueB : ah;
    // Sizes still unknown come from the arrow's strip of three frames.
    int32_t stripW = 0, stripH = 0;
    if ((arrowW <= 1 || arrowH <= 1) && GetControlBitmapSize(a.c_str(), &stripW, &stripH)) {
        if (arrowW <= 1)
            arrowW = stripW;
        // Takes 2 pixels off the strip's height and divides by its three frames: a strip 50 high
        // gives arrows 16 high.
        if (arrowH <= 1)
            arrowH = std::max(1, (stripH - 2) / 3);
    }
    arrowW = std::max(arrowW, 0);
    arrowH = std::max(arrowH, 0);
    if (horizontal) {
        // The parts take the ids after the bar's own: 1 and 2 for the arrows, 3 for the thumb.
        // Direction 0 steps back and 1 steps forward.
        arrowA = new ScrollArrow(this, barId + 1, 0, 0, arrowW, arrowH, a.c_str(), 0);
        arrowB = new ScrollArrow(this, barId + 2, w - arrowW, 0, arrowW, arrowH, b.c_str(), 1);
    } else {
        arrowA = new ScrollArrow(this, barId + 1, 0, 0, arrowW, arrowH, a.c_str(), 0);
        arrowB = new ScrollArrow(this, barId + 2, 0, h - arrowH, arrowW, arrowH, b.c_str(), 1);
    }
    if (hasThumb) {
        const std::string thumbBitmap = thumbName && thumbName[0] ? thumbName : skin.thumb;
        int32_t tw = 0, th = 0;
        if (!thumbBitmap.empty() && GetControlBitmapSize(thumbBitmap.c_str(), &tw, &th)) {
            thumb = new ScrollThumb(this, barId + 3, 0, 0, tw, th, thumbBitmap.c_str());
        } else {
            // With no usable bitmap there is no fixed thumb size. The thumb spans the bar's
            // thickness, and its length, 0 for now, comes from LayoutThumb.
            proportional = 1;
            thumb = new ScrollThumb(this, barId + 3, 0, 0, horizontal ? 0 : w, horizontal ? h : 0, nullptr);
        }
        thumbW = thumb->w;
        thumbH = thumb->h;
    }
    // Lays out without SetPosition, so the parent gets no scroll message while the bar is being
    // built.
    LayoutThumb();
}

Scroller::~Scroller()
{
    if (trackImage && layer)
        layer->FreeImage(trackImage);
}

void Scroller::loadMemObjects()
{
    ArchiveScope shared("shared");
    BaseWidget::loadMemObjects();
    if (!trackImage && !trackName.empty() && layer)
        trackImage = layer->LoadImage(trackName.c_str(), 1, nullptr);
}

void Scroller::unloadMemObjects()
{
    if (trackImage && layer)
        layer->FreeImage(trackImage);
    trackImage = nullptr;
    BaseWidget::unloadMemObjects();
}

// At least 1 even when the arrows fill the bar, so the thumb's upper length limit never falls to
// 0.
int32_t Scroller::TrackLength() const { return std::max(1, Size() - 2 * ArrowSize()); }

void Scroller::LayoutThumb()
{
    if (!thumb)
        return;
    const int32_t track = TrackLength();
    const int32_t range = maximum - minimum;
    int32_t length = ThumbLength();
    if (proportional) {
        // The thumb's share of the track is the visible share of the whole: 10 visible, a range of
        // 90 and a track of 200 give 10 * 200 / 100 = 20 pixels.
        length = Round(double(visibleAmount) * track / (double(visibleAmount) + range));
        // The track limit is applied last, so on a track of 3 pixels the thumb is 3 long, not the
        // minimum of 5.
        length = std::min(std::max(length, kMinThumb), track);
    }
    const int32_t start = ArrowSize();
    const int32_t travel = Size() - length - ArrowSize() - start;
    // With a bar of 232, arrows of 16 and a thumb of 20, the travel is 180; position 45 in 0 to 90
    // gives offset 90 and places the thumb at 106. An empty range divides by 1 instead of 0.
    const int32_t offset = Round(double(travel) * (position - minimum) / (range == 0 ? 1 : range));
    if (horizontal) {
        thumbW = length;
        thumbX = start + offset;
        thumbY = (h - thumbH) / 2;
    } else {
        thumbH = length;
        thumbY = start + offset;
        thumbX = (w - thumbW) / 2;
    }
    thumb->MoveWindow(thumbX, thumbY, thumbW, thumbH);
}

void Scroller::PlaceParts()
{
    if (horizontal) {
        arrowA->MoveWindow(0, 0, arrowW, arrowH);
        arrowB->MoveWindow(w - arrowW, 0, arrowW, arrowH);
        // A proportional thumb follows the bar's new thickness; one with a bitmap keeps its size
        // and is centred by LayoutThumb.
        if (thumb && proportional)
            thumbH = h;
    } else {
        arrowA->MoveWindow(0, 0, arrowW, arrowH);
        arrowB->MoveWindow(0, h - arrowH, arrowW, arrowH);
        if (thumb && proportional)
            thumbW = w;
    }
    LayoutThumb();
}

void Scroller::SetRange(int32_t line, int32_t page, int32_t low, int32_t high, int32_t visible)
{
    // An unchanged range returns here, so the parent gets no needless scroll message.
    if (line == lineStep && page == pageStep && low == minimum && high == maximum && visible == visibleAmount)
        return;
    lineStep = std::max(1, line);
    pageStep = std::max(1, page);
    minimum = low;
    // A high end below the low one gives an empty range. SetPosition relies on minimum <= maximum
    // for its clamp.
    maximum = std::max(low, high);
    visibleAmount = std::max(1, visible);
    // Fits the old position to the new range: 80 becomes 50 when the maximum drops to 50, and the
    // parent is told.
    SetPosition(position);
}

// Returns whether the wanted value was in range before clamping: 120 in 0 to 100 sets 100 and
// returns false. The parent is told even when the position does not change.
bool Scroller::SetPosition(int32_t wanted)
{
    const bool inside = wanted >= minimum && wanted <= maximum;
    position = std::clamp(wanted, minimum, maximum);
    LayoutThumb();
    SendScroll(parent, position, scrollId);
    InvalidateThisWin();
    return inside;
}

void Scroller::Resize(int32_t px, int32_t py, int32_t pw, int32_t ph)
{
    // Calls the base version directly, as Scroller::MoveWindow would lay out the thumb before the
    // arrows are in place.
    BaseWidget::MoveWindow(px, py, pw, ph);
    PlaceParts();
    SetPosition(position);
}

void Scroller::SetProportionalThumb(int32_t flag)
{
    proportional = flag;
    if (flag && thumb) {
        // The thumb's length now varies, so it is drawn as a box instead of from its fixed bitmap.
        thumb->drawBitmap = 0;
        if (horizontal)
            thumbH = h;
        else
            thumbW = w;
    }
    SetPosition(position);
}

void Scroller::DragTo(int32_t sx, int32_t sy)
{
    if (!Dragging())
        return;
    const int32_t start = ArrowSize();
    const int32_t end = Size() - ThumbLength() - ArrowSize();
    const int32_t grab = horizontal ? thumb->grabX : thumb->grabY;
    // Keeps the thumb between the arrows. With start 16 and end 196, a pointer at 110 that holds
    // the thumb 4 pixels in gives place 106, and below (106 - 16) * 90 / 180 = position 45.
    const int32_t place = std::max(start, std::min(Along(sx - x, sy - y) - grab, end));
    const int32_t current = horizontal ? thumbX : thumbY;
    if (place == current || end < start)
        return;
    if (horizontal)
        thumbX = place;
    else
        thumbY = place;
    // Moves the thumb directly, not through LayoutThumb, which would snap it to the nearest whole
    // position and make it jerk on a short range.
    thumb->MoveWindow(thumbX, thumbY, thumbW, thumbH);
    InvalidateThisWin();
    const int32_t travel = end - start;
    // A thumb that fills the track has no travel: the position stays at the minimum.
    const int32_t next = travel <= 0 ? minimum : Round(double(place - start) * (maximum - minimum) / travel) + minimum;
    if (next != position) {
        position = next;
        // Without this flag the parent first hears of the new position when EndDrag calls
        // SetPosition.
        if (notifyWhileDragging)
            SendScroll(parent, position, scrollId);
    }
}

void Scroller::EndDrag()
{
    if (!thumb)
        return;
    thumb->dragging = 0;
    ReleaseCaptureWindow();
    // Snaps the thumb to the place of its rounded position and sends the final value. A track
    // press still pending skips this.
    if (trackPress == kNoTrackPress)
        SetPosition(position);
}

void Scroller::WMLButtonDown(int32_t px, int32_t py)
{
    if (!hasThumb || !thumb || !enabled)
        return;
    const int32_t along = Along(px, py);
    const int32_t thumbStart = horizontal ? thumbX : thumbY;
    // Only the side of the thumb is noted here; the page step waits for the release. A press on
    // the thumb's own stretch does nothing.
    if (along < thumbStart)
        trackPress = kPageBack;
    else if (along >= thumbStart + ThumbLength())
        trackPress = kPageForward;
    else
        return;
    SetCaptureWindow(this);
}

void Scroller::WMLButtonUp(int32_t, int32_t)
{
    // The bar holds the capture during a drag, so the release that ends it arrives here.
    if (Dragging()) {
        EndDrag();
        return;
    }
    if (trackPress == kNoTrackPress)
        return;
    const int32_t press = trackPress;
    // Cleared before paging, so the press is already over when the position changes.
    trackPress = kNoTrackPress;
    ReleaseCaptureWindow();
    if (press == kPageBack)
        PageUp();
    else
        PageDown();
}

void Scroller::WMMouseEnter(BaseWindow*, int32_t, int32_t) { SetDefaultCursor(); }

void Scroller::WMMouseLeave(BaseWindow* next)
{
    if (parent)
        parent->WMMouseLeave(next);
}

void Scroller::WMMouseMove(int32_t px, int32_t py)
{
    if (Dragging())
        DragTo(px + x, py + y);
}

void Scroller::InvalidateThisWin()
{
    BaseWidget::InvalidateThisWin();
    // The arrows and the thumb are windows of their own and need their own repaint; the thumb is
    // null on a bar without one.
    for (BaseWidget* part : {static_cast<BaseWidget*>(arrowA), static_cast<BaseWidget*>(arrowB), static_cast<BaseWidget*>(thumb)})
        if (part)
            part->InvalidateThisWin();
}

void Scroller::MoveWindow(int32_t px, int32_t py, int32_t pw, int32_t ph)
{
    BaseWidget::MoveWindow(px, py, pw, ph);
    // Does nothing until the constructor has made the arrows. Only the thumb is laid out here;
    // Resize also moves the arrows and reports the position.
    if (arrowA)
        LayoutThumb();
}

// Gives the arrow's height, not the height of the bar.
int32_t Scroller::GetHeight() { return arrowH; }

void Scroller::Enable(int32_t flag)
{
    BaseWidget::Enable(flag);
    for (BaseWidget* part : {static_cast<BaseWidget*>(arrowA), static_cast<BaseWidget*>(arrowB), static_cast<BaseWidget*>(thumb)})
        if (part)
            part->Enable(flag);
}

void Scroller::DrawBody(GxImage3* surface)
{
    if (!layer || !surface)
        return;
    const int32_t a = ArrowSize();
    if (!trackImage) {
        Fill(layer, surface, 0, 0, w - 1, h - 1, kTrackColour);
        return;
    }
    // An image that covers the bar is copied in one piece, from the same offset as its target,
    // leaving out the stretches under the arrows. A smaller one is tiled between them.
    if (trackImage->width >= w && trackImage->height >= h) {
        if (horizontal)
            layer->DrawImage(trackImage, a, 0, w - 2 * a, h, surface, a, 0, false, 1.0f);
        else
            layer->DrawImage(trackImage, 0, a, w, h - 2 * a, surface, 0, a, false, 1.0f);
    } else if (horizontal) {
        // Takes the far edge, w - a, where DrawImage above takes a width, w - 2 * a.
        TileBitmap(surface, trackImage, a, 0, w - a, h, 0, 10);
    } else {
        TileBitmap(surface, trackImage, 0, a, w, h - a, 0, 10);
    }
}

void ScrollGroup::Add(BaseWindow* window)
{
    // Null and repeated windows are ignored, so a member gets one message per broadcast.
    if (window && std::find(members.begin(), members.end(), window) == members.end())
        members.push_back(window);
}

// The group keeps plain pointers, so a window must be taken out before it is destroyed. Removing
// one that is not a member changes nothing.
void ScrollGroup::Remove(BaseWindow* window) { std::erase(members, window); }

void ScrollGroup::Broadcast(BaseWindow* sender, int32_t newPosition)
{
    // The sender is skipped because it already has the position. Members must not be added or
    // removed while this loop runs, as that would invalidate it.
    for (BaseWindow* member : members)
        if (member != sender)
            SendScroll(member, newPosition, 0);
}
