// The periscope station's windows and the raise and lower order.
#include "stations/Periscope/PeriscopeWindows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "stations/frame/StationFrame.h"

namespace {

// Draws the station's windows and carries out mast orders. The windows and PeriscopeState work on
// one shared state: the handlers put the mast, own ship and ESM replies into it, and drawing and
// timer calls read them from there. Mouse drags turn the view's sight, wheel clicks go through a
// step function that may refuse them, and a 250 ms timer blinks the mast lamps until they settle.
// The ESM bar is worked out at each draw of the top window, but sent to the host only when its
// lamp count changes.
constexpr int32_t kRaiseSwitchElement = 13812, kBearingReadout = 13824, kRaisedLamp = 13822, kLoweredLamp = 13823;
constexpr int32_t kFirstEsmLamp = 13826;

void SetWidget(int32_t id, int32_t kind, intptr_t value, intptr_t pointer = 0, int32_t count = 0)
{
    if (auto set = ThePeriscope().host.setWidget)
        set(id, kind, value, pointer, count);
}

// Handed to the host with the raise or lower sound. Once it has run, RaiseLower and the window's
// destructor no longer release that handle.
void ForgetRaiseSound(intptr_t) { ThePeriscope().raiseSound = 0; }

} // namespace

// One object for the whole station, made at first use. Start and exit reset it by assignment, so
// references to it stay valid.
PeriscopeState& ThePeriscope()
{
    static PeriscopeState state;
    return state;
}

void PeriscopeState::RaiseLower(int32_t position, bool updateSwitch, PeriscopeWindow* top)
{
    const int32_t order = ScopeOrderFor(MastState(), position);
    // A damaged mast gets only the spoken refusal: no order, no sound and no change of the switch.
    if (order == 3) {
        if (host.crewVoice)
            host.crewVoice(4, 28, -1, -1);
        return;
    }
    if (order == 1 || order == 2) {
        mast->Order(Now(), order, 1);
        // Starts the lamps blinking again, as the timer ignores them once they are settled.
        if (top)
            top->lamps.settled = false;
        // Reversing the mast in mid-travel drops the earlier sound, so only one handle is held at
        // a time.
        if (raiseSound && host.soundRelease)
            host.soundRelease(raiseSound);
        raiseSound = 0;
        if (host.soundPlay)
            raiseSound = host.soundPlay(order == 1 ? "PRSCPDWN.WAV" : "PRSCPP.WAV", 1, 0, 0, &ForgetRaiseSound, 0, 1);
        // A user action for the mission goals.
        if (host.sendActions) {
            _Action a{};
            a.code = order == 1 ? 13813 : 13812;
            a.target = kPeriscopeStationId;
            host.sendActions(kPeriscopeStationId, &a, 1);
        }
    }
    // Also reached when there was nothing to order, so the switch still shows the position asked
    // for.
    if (updateSwitch)
        SetWidget(kRaiseSwitchElement, 2, position);
}

void PeriscopeState::ShowBearing()
{
    if (!view)
        return;
    FormatScopeBearing(view->sight.TrueBearing(), bearingText);
    // The host gets the address of the state's own buffer, which outlives this call, and a length
    // of 3 digits.
    SetWidget(kBearingReadout, 1, 0, reinterpret_cast<intptr_t>(bearingText), 3);
}

// ---- The view -------------------------------------------------------------------------------

PeriscopeView::PeriscopeView(DLLBaseWindow* parent, int32_t x, int32_t y, int32_t width, int32_t height, GxLayer3Base* layer,
                             ViewRenderer* r)
    : DLLBaseWindow(parent, "periscope3D", x, y, width, height, layer, 0), renderer(r)
{
}

void PeriscopeView::DrawWindow(GxImage3* image)
{
    // The station picture goes over the rendered world, its view area cut out in the renderer's
    // colour key (magenta) so the world shows through it; the console itself keeps its black view.
    if (backdropGiven || !renderer || !image || !layer)
        return;
    // Set before the copy is attempted, so the backdrop is tried once per view even if no image
    // can be created.
    backdropGiven = true;
    DLLBaseWindow* top = Parent() ? Parent() : this;
    GxImage3* copy = layer->CreateImage(top->width, top->height, 16, 1, nullptr);
    if (!copy)
        return;
    layer->DrawImage(image, top->x, top->y, top->width, top->height, copy, 0, 0, false, 1.0f);
    const uint32_t previous = layer->SetBackgroundColor(0xFF00FF);
    // The far corner is inclusive, hence the - 1: a view 304 wide at offset 249 fills columns 249
    // to 552.
    layer->FillRectangle(copy, x - top->x, y - top->y, x - top->x + width - 1, y - top->y + height - 1);
    layer->SetBackgroundColor(previous);
    renderer->DrawBackdrop(copy, top->x, top->y, top->width, top->height);
    layer->FreeImage(copy);
}

void PeriscopeView::Draw(int32_t force, GxImage3* image)
{
    DLLBaseWindow::Draw(force, image);
    if (IsConcealed())
        return;
    // The parent's holdView stops the world from being rendered while the window's own drawing
    // still runs.
    const DLLBaseWindow* top = Parent();
    if (top && top->holdView != 0)
        return;
    RenderStep();
}

void PeriscopeView::RenderStep()
{
    if (!renderer || !mast)
        return;
    PeriscopeState& s = ThePeriscope();
    // Refreshed at each render, so the true bearing follows the own ship's turns while the
    // relative bearing stays put.
    if (s.own)
        sight.heading = s.own->Course;
    const double t = s.Now();
    const double ext = mast->GetExtension(t);
    double eyeX = 0, eyeY = 0, eyeZ = 0;
    mast->GetMounting(&eyeX, &eyeY, &eyeZ);
    eyeZ += ext;
    // The renderer is told the eye is above water only when the mast is undamaged and extended by
    // more than 0.5.
    const bool aboveWater = mast->GetState(t, nullptr) != 2 && ext > 0.5;
    renderer->RenderView(x, y, width, height, sight.bearing, sight.elevation, sight.fieldOfView, eyeX, eyeY, eyeZ, aboveWater, viewMode != 0,
                         false, true, 5, 5, 0x00FF00);
}

void PeriscopeView::loadMemObjects()
{
    // A drag left over from the last showing must not go on. The heading is set here so the
    // bearing read-out is right before the first render.
    dragging = false;
    if (ThePeriscope().own)
        sight.heading = ThePeriscope().own->Course;
}

int32_t PeriscopeView::WMLButtonDown(GxPoint p, _Action**, int32_t*)
{
    dragging = true;
    lastX = p.x;
    lastY = p.y;
    return 0;
}

int32_t PeriscopeView::WMLButtonUp(GxPoint, _Action**, int32_t*)
{
    dragging = false;
    return 0;
}

int32_t PeriscopeView::WMMouseMove(GxPoint p, _Action**, int32_t*)
{
    if (!dragging)
        return 0;
    // Both old coordinates are kept because the first branch overwrites them before the second
    // compares y.
    const int32_t oldX = lastX, oldY = lastY;
    if (p.x != oldX) {
        lastX = p.x;
        lastY = p.y;
        // Each pixel is a quarter step: 40 pixels make 10 steps, which turn 10 degrees at a field
        // of 45 and 2 degrees at a field of 9.
        PanBy((p.x - oldX) * 0.25);
    }
    if (p.y != oldY) {
        lastX = p.x;
        lastY = p.y;
        TiltBy((p.y - oldY) * 0.25);
    }
    return 0;
}

int32_t PeriscopeView::WMMouseEnter(DLLBaseWindow*, GxPoint, _Action**, int32_t*)
{
    if (layer)
        layer->SetCursor("hand.bmp", false);
    return 0;
}

int32_t PeriscopeView::WMMouseLeave(DLLBaseWindow*, _Action**, int32_t*)
{
    // The button may be released outside the view, so leaving it ends the drag.
    dragging = false;
    if (layer)
        layer->SetCursor("arrow.bmp", false);
    return 0;
}

void PeriscopeView::PanBy(double step)
{
    sight.PanBy(step);
    ThePeriscope().ShowBearing();
    InvalidateThisWin();
}

void PeriscopeView::TiltBy(double step)
{
    sight.TiltBy(step);
    InvalidateThisWin();
}

void PeriscopeView::TakePhoto()
{
    // Only a mast that reports itself up (1) can take a photograph.
    if (!renderer || !mast || mast->GetState(ThePeriscope().Now(), nullptr) != 1)
        return;
    // The true bearing and the field of view are stored with the renderer before the capture, so
    // they belong to the captured picture.
    renderer->bearing = sight.TrueBearing();
    renderer->fieldOfView = sight.fieldOfView;
    renderer->CaptureBackground(x, y, width, height);
}

// ---- The wheels -----------------------------------------------------------------------------

ThumbWheel::ThumbWheel(DLLBaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t width, int32_t height, GxLayer3Base* layer,
                       int32_t frames, const char* bitmapName, StepFunction stepFunction)
    : DLLBaseWindow(parent, name, x, y, width, height, layer, 0), frameCount(std::max(1, frames)), step(stepFunction)
{
    if (bitmapName)
        std::snprintf(bitmap, sizeof bitmap, "%s", bitmapName);
}

ThumbWheel::~ThumbWheel()
{
    if (strip && layer)
        layer->FreeImage(strip);
}

void ThumbWheel::loadMemObjects()
{
    DLLBaseWindow::loadMemObjects();
    // The strip is loaded once and kept until the destructor frees it, so showing the station
    // again does not load it twice.
    if (strip || !bitmap[0])
        return;
    if (auto load = reinterpret_cast<DLLServiceLoadScaledBitmap>(HostServiceSlot(DLLSERVICE_LOADSCALEDBITMAP)))
        strip = load(bitmap, frameCount);
}

void ThumbWheel::DrawWindow(GxImage3* image)
{
    if (!strip || !image || !layer)
        return;
    // Frames are stacked with one separating row between them, and the last has none, hence the +
    // 1. A strip of 1499 rows with 15 frames gives a pitch of 100, of which 99 rows are drawn.
    const int32_t f = (strip->height + 1) / frameCount;
    if (f < 2)
        return;
    // A wheel shorter than its window turns in the window's middle.
    const int32_t top = std::max(0, (height - (f - 1)) / 2);
    layer->DrawImage(strip, 0, f * frame, strip->width, f - 1, image, x, y + top, true, 1.0f);
}

int32_t ThumbWheel::WMLButtonDown(GxPoint p, _Action**, int32_t*)
{
    // The upper half of the wheel steps by +1 and the lower half by -1.
    const int32_t s = p.y < height / 2 ? 1 : -1;
    // The frame turns only if the step was accepted. Adding frameCount keeps the result from going
    // negative: from frame 0, a step of -1 gives 14 of 15.
    if (!step || step(user, s))
        frame = (frame + s + frameCount) % frameCount;
    InvalidateThisWin();
    return 0;
}

// ---- The top window -------------------------------------------------------------------------

PeriscopeWindow::PeriscopeWindow(int32_t x, int32_t y, int32_t width, int32_t height, GxLayer3Base* layer)
    : DLLBaseWindow(nullptr, "periscope", x, y, width, height, layer, 0)
{
}

PeriscopeWindow::~PeriscopeWindow()
{
    // Removed first so that no tick can reach a window being destroyed.
    RemoveTimer(lampTimer);
    lampTimer = nullptr;
    PeriscopeState& s = ThePeriscope();
    if (s.raiseSound && s.host.soundRelease)
        s.host.soundRelease(s.raiseSound);
    s.raiseSound = 0;
}

void PeriscopeWindow::loadMemObjects()
{
    PeriscopeState& s = ThePeriscope();
    // No lamp count equals -1, so the next draw that is not held sends all ten lamps again.
    lastEsmCount = -1;
    if (!alertSound && s.host.soundPlay) {
        // Started only to obtain a handle and stopped straight away; UpdateEsmBar starts it when a
        // signal appears.
        alertSound = s.host.soundPlay("PERI_ESM.WAV", 1, 1, 1, nullptr, 0, 0);
        if (alertSound && s.host.soundStop)
            s.host.soundStop(alertSound);
    }
    alertPlaying = false;
    // Makes the timer set both lamps afresh, since the mast may have moved while the station was
    // hidden.
    lamps.settled = false;
    if (!lampTimer)
        lampTimer = AddTimer(this, kScopeLampTimer, 250);
    DLLBaseWindow::loadMemObjects();
}

void PeriscopeWindow::unloadMemObjects()
{
    PeriscopeState& s = ThePeriscope();
    RemoveTimer(lampTimer);
    lampTimer = nullptr;
    if (alertSound && s.host.soundRelease)
        s.host.soundRelease(alertSound);
    // Zeroed so that the next load asks for a new sound and does not use the released handle.
    alertSound = 0;
    alertPlaying = false;
    DLLBaseWindow::unloadMemObjects();
}

int32_t PeriscopeWindow::WMTimer(TimerInfo*, _Action**, int32_t*)
{
    PeriscopeState& s = ThePeriscope();
    // After the tick that settles the lamps, no more settings go out until a new order or load
    // clears the flag.
    if (lamps.settled || !s.mast)
        return 0;
    double remaining = 0;
    const int32_t state = s.mast->GetState(s.Now(), &remaining);
    lamps.Tick(state, remaining);
    SetWidget(kRaisedLamp, 2, lamps.raised);
    SetWidget(kLoweredLamp, 2, lamps.lowered);
    return 0;
}

void PeriscopeWindow::Draw(int32_t force, GxImage3* image)
{
    DLLBaseWindow::Draw(force, image);
    UpdateEsmBar();
}

void PeriscopeWindow::UpdateEsmBar()
{
    PeriscopeState& s = ThePeriscope();
    std::vector<EsmDetection> seen;
    if (s.esm && s.esm->contacts) {
        SensorContactList& list = *s.esm->contacts;
        // Ages are measured on the ESM display's own clock when it supplies one, otherwise on the
        // station's.
        const double now = s.esm->gameTime ? *s.esm->gameTime : s.Now();
        for (int32_t i = 0, n = list.ContactCount(); i < n; ++i)
            if (const SensorContact* c = list.ContactAt(i))
                seen.push_back({c->Level, now - c->LastSeen});
    }
    const EsmReading r = ReadEsmBar(seen.data(), static_cast<int32_t>(seen.size()));
    // While the lamps are held, the last count is left as it was, so a change made meanwhile is
    // still sent afterwards.
    if (r.lamps == lastEsmCount || holdLamps != 0)
        return;
    lastEsmCount = r.lamps;
    for (int32_t i = 0; i < 10; ++i)
        SetWidget(kFirstEsmLamp + i, 2, i < r.lamps ? 1 : 0);
    if (r.lamps < 1) {
        if (alertSound && s.host.soundStop)
            s.host.soundStop(alertSound);
        alertPlaying = false;
    } else {
        // The alert starts only when the bar goes from dark to lit; later changes of the count
        // adjust its volume alone.
        if (!alertPlaying && alertSound && s.host.soundStart)
            s.host.soundStart(alertSound);
        alertPlaying = alertSound != 0;
        if (alertSound && s.host.soundVolume)
            s.host.soundVolume(alertSound, static_cast<int32_t>(r.strongest));
    }
    InvalidateThisWin();
}
