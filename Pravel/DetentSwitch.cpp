// Detent switches.
#include "Pravel/DetentSwitch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Pravel/Toolkit.h"

namespace {

// Turns a click into a switch position and moves the knob to it one frame at a time. WMLButtonDown
// takes the target from the click zones if there are any, otherwise from PositionAt held within
// the limits, and calls OnPositionChosen before the knob moves. WMTimer then steps frameIndex
// towards targetFrame and on arrival calls SendValue and plays the click. Positions and frames are
// separate scales, joined by FrameOfPosition and PositionOfFrame.
constexpr double kDegreesPerRadian = 57.29577951308232;

} // namespace

DetentSwitch::DetentSwitch(BaseWindow* parentWindow, int32_t switchId, const char* bitmapName, int32_t px, int32_t py, int32_t stripWidth,
                           int32_t stripHeight, int32_t count, int32_t start, int32_t sweepDegrees, int32_t positionCount, int32_t scale)
    : BButton(parentWindow, switchId, bitmapName, count, px, py, stripWidth, stripHeight, scale)
{
    Init(start, sweepDegrees, positionCount, scale);
}

DetentSwitch::DetentSwitch(BaseWindow* parentWindow, int32_t switchId, const char* bitmapName, int32_t count, int32_t px, int32_t py,
                           int32_t start, int32_t sweepDegrees, int32_t positionCount, int32_t scale)
    : BButton(parentWindow, switchId, bitmapName, count, px, py, scale)
{
    Init(start, sweepDegrees, positionCount, scale);
}

void DetentSwitch::Init(int32_t start, int32_t sweepDegrees, int32_t positionCount, int32_t scale)
{
    // Fewer than two positions would leave nothing to choose and divide by P - 1.
    positions = std::max(2, positionCount);
    startAngle = start;
    // PositionAt divides by sweep, so 0 is taken as a full turn.
    sweep = sweepDegrees != 0 ? sweepDegrees : 360;
    lowest = 0;
    highest = positions - 1;
    scaleZones = parent && parent->scaled && scale;
    SetClickSound("switch.wav", 1);
    SetWidgetName("Detent");
}

uint32_t DetentSwitch::FrameDelay(int32_t frame) const
{
    if (frame < 0 || frame >= frameCount)
        return kFrameStep;
    const int32_t d = frames[static_cast<size_t>(frame)].duration;
    return static_cast<uint32_t>(d > 0 ? d : kFrameStep);
}

void DetentSwitch::LinkFrames()
{
    const int32_t keep = frameIndex;
    for (int32_t i = 0; i < frameCount; ++i) {
        Frame& f = frames[static_cast<size_t>(i)];
        f.previous = (i + frameCount - 1) % frameCount;
        f.next = (i + 1) % frameCount;
        f.duration = kFrameStep;
    }
    // Keeps the knob where it was across a reload, moved only as far as the strip's length
    // demands.
    frameIndex = frameCount > 0 ? std::clamp(keep, 0, frameCount - 1) : 0;
}

void DetentSwitch::SetCentre(int32_t cx, int32_t cy)
{
    centreX = cx;
    centreY = cy;
}

void DetentSwitch::SetLimits(int32_t low, int32_t high)
{
    lowest = std::clamp(std::min(low, high), 0, positions - 1);
    highest = std::clamp(std::max(low, high), 0, positions - 1);
}

int32_t DetentSwitch::FrameOfPosition(int32_t position) const
{
    // A one-frame strip has only frame 0 to show.
    if (frameCount <= 1)
        return 0;
    // Nine frames and five positions put position 2 at 2 * 8 / 4 = frame 4. Both conversions
    // truncate, so every position survives the round trip when N - 1 is a multiple of P - 1.
    return static_cast<int32_t>(int64_t(position) * (frameCount - 1) / (positions - 1));
}

int32_t DetentSwitch::PositionOfFrame(int32_t frame) const
{
    if (frameCount <= 1)
        return 0;
    return static_cast<int32_t>(int64_t(frame) * (positions - 1) / (frameCount - 1));
}

void DetentSwitch::SetPosition(int32_t position)
{
    if (position < 0 || position >= positions)
        return;
    // Moves frame and target together, so no turn starts and no value is sent from here. The
    // limits set for clicks do not apply.
    frameIndex = targetFrame = FrameOfPosition(position);
    InvalidateThisWin();
}

bool DetentSwitch::AddZone(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t frame)
{
    if (left >= right || top >= bottom || frame < 0 || frame >= frameCount)
        return false;
    // The corners are checked as given and stored scaled, since clicks are compared with the
    // stored values.
    if (scaleZones) {
        ScaleToScreen(&left, &top, nullptr);
        ScaleToScreen(&right, &bottom, nullptr);
    }
    zones.push_back(Zone{left, top, right, bottom, frame});
    return true;
}

int32_t DetentSwitch::PositionAt(int32_t px, int32_t py) const
{
    const int32_t dx = px - centreX, dy = centreY - py;
    // Both distances must be small: in a 48 x 48 frame, 11 pixels right of the pivot is dead, 12
    // is not.
    if (std::abs(dx) < w / 4 && std::abs(dy) < h / 4)
        return -1;
    int32_t d;
    if (leverTravel != 0) {
        // Only the height counts for a lever: full travel up reads 0 degrees, level 90, full
        // travel down 180. The clamp keeps acos within its domain when the click lands beyond the
        // travel.
        const double c = std::clamp(double(dy) / leverTravel, -1.0, 1.0);
        d = static_cast<int32_t>(std::acos(c) * kDegreesPerRadian);
    } else {
        // With dx first, atan2 gives 0 straight up and 90 to the right.
        d = static_cast<int32_t>(std::atan2(double(dx), double(dy)) * kDegreesPerRadian);
        // Left of the pivot the reading is |d| + 90, as the station layouts were built for.
        if (d < 0)
            d = -d + 90;
    }
    const int32_t half = sweep / 2;
    // Adds half of sweep / P before the division truncates. For start 0, sweep 180 and five
    // positions that is 18, so 30 degrees gives 4 * 48 / 180 = 1 and 20 degrees gives 4 * 38 / 180
    // = 0.
    int32_t rel = ((sweep / positions) / 2 - startAngle + d) % 360;
    // Brings the angle within half a turn of the middle of the sweep, so the clamp below sends a
    // click outside the sweep to one of its ends.
    while (rel <= half - 180)
        rel += 360;
    while (rel > half + 180)
        rel -= 360;
    const int32_t p = static_cast<int32_t>(int64_t(positions - 1) * rel / sweep);
    return std::clamp(p, 0, positions - 1);
}

void DetentSwitch::WMLButtonDown(int32_t px, int32_t py)
{
    if (!enabled || animating || frameCount <= 0)
        return;
    int32_t position;
    if (!zones.empty()) {
        auto inside = [px, py](const Zone& z) { return z.left < px && px < z.right && z.top < py && py < z.bottom; };
        auto zone = std::find_if(zones.begin(), zones.end(), inside);
        if (zone == zones.end())
            return;
        // A zone names its frame directly, so lowest and highest are not consulted; where zones
        // overlap, the one added first wins.
        targetFrame = zone->frame;
        position = PositionOfFrame(targetFrame);
    } else {
        position = PositionAt(px, py);
        if (position < 0)
            return;
        position = std::clamp(position, lowest, highest);
        targetFrame = FrameOfPosition(position);
    }
    animating = 1;
    OnPositionChosen(position);
    // A click on the current position also starts a timer, and its tick reports the value again
    // without moving the knob.
    if (!timer)
        timer = StartTimer(0, FrameDelay(frameIndex));
}

void DetentSwitch::WMTimer(TimerEvent*, uintptr_t)
{
    StopOwnTimer();
    InvalidateThisWin();
    if (frameCount <= 0) {
        animating = 0;
        return;
    }
    if (frameIndex != targetFrame) {
        const int32_t left = frameIndex;
        // Steps by number and never takes a shorter way round through the strip's ends: 0 to 4
        // runs through 1, 2 and 3.
        frameIndex = ((frameIndex + (frameIndex < targetFrame ? 1 : -1)) % frameCount + frameCount) % frameCount;
        if (frameIndex != targetFrame) {
            timer = StartTimer(0, FrameDelay(left));
            return;
        }
    }
    // Cleared before SendValue, so a handler running inside that call sees the turn as finished.
    animating = 0;
    SendValue(PositionOfFrame(targetFrame));
    PlayClickSound();
}

// During a turn this gives the position being passed, not the target: frame 3 of nine with five
// positions reads 1.
int32_t DetentSwitch::GetState() { return PositionOfFrame(frameIndex); }

void DetentSwitch::OnPositionChosen(int32_t) {}

void DetentSwitch::SendValue(int32_t value) { SendWindowCommand(parent, id, value); }
