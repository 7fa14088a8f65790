// The periscope station's windows: the top window with the mast lamps and the ESM bar, the view
// through the periscope and the two thumb wheels. What they need of the host comes in one
// record, so the tests run them with fakes.
#pragma once
#include <cstdint>

#include "stations/GameObjects.h"
#include "stations/Periscope/PeriscopeLogic.h"
#include "stations/Wexbase/DLLBaseWindow.h"

struct PeriscopeHost {
    // Widget settings straight to an element: action 140 with kind, value, pointer and count.
    void (*setWidget)(int32_t id, int32_t kind, intptr_t value, intptr_t pointer, int32_t count) = nullptr;
    DLLServiceSoundPlay soundPlay = nullptr;
    DLLServiceSoundHandle soundStop = nullptr, soundStart = nullptr, soundRelease = nullptr;
    DLLServiceSoundVolume soundVolume = nullptr;
    DLLServiceCrewVoice crewVoice = nullptr;
    DLLServiceSendActions sendActions = nullptr;
};

class PeriscopeView;

// The station's state that outlives a window: what the host answered and the sounds.
struct PeriscopeState {
    PeriscopeHost host;
    OwnShipInterface* own = nullptr;
    OwnShipMastInterface* mast = nullptr;
    PassiveDisplayReply* esm = nullptr;
    PeriscopeView* view = nullptr;
    intptr_t raiseSound = 0;
    char bearingText[8] = {};

    double Now() const { return own && own->GameTimeRef ? *own->GameTimeRef : 0.0; }
    int32_t MastState() { return mast ? mast->GetState(Now(), nullptr) : 2; }
    // Raise (0) or lower (1) as the switch or an order asks; updateSwitch moves switch 13812 too.
    void RaiseLower(int32_t position, bool updateSwitch, class PeriscopeWindow* top);
    // The read-out 13824 from the view's true bearing.
    void ShowBearing();
};
PeriscopeState& ThePeriscope();

class PeriscopeView : public DLLBaseWindow {
public:
    PeriscopeView(DLLBaseWindow* parent, int32_t x, int32_t y, int32_t width, int32_t height, GxLayer3Base* layer, ViewRenderer* renderer);

    void DrawWindow(GxImage3* image) override;
    void Draw(int32_t force, GxImage3* image) override;
    void loadMemObjects() override;
    int32_t WMLButtonDown(GxPoint point, _Action** actions, int32_t* count) override;
    int32_t WMLButtonUp(GxPoint point, _Action** actions, int32_t* count) override;
    int32_t WMMouseMove(GxPoint point, _Action** actions, int32_t* count) override;
    int32_t WMMouseEnter(DLLBaseWindow* left, GxPoint screenPoint, _Action** actions, int32_t* count) override;
    int32_t WMMouseLeave(DLLBaseWindow* entered, _Action** actions, int32_t* count) override;

    void PanBy(double step);
    void TiltBy(double step);
    // Only with the mast up (raised or raising): stores the line of sight in the renderer and captures this window.
    void TakePhoto();
    // Renders the world from the mast head (skipped while the top window holds the view).
    void RenderStep();

    ScopeSight sight;
    uint8_t viewMode = 0;
    bool backdropGiven = false;
    bool dragging = false;
    int32_t lastX = 0, lastY = 0;
    ViewRenderer* renderer = nullptr;
    OwnShipMastInterface* mast = nullptr;
};

// A wheel of frames stepped by clicks in its upper (+1) or lower (-1) half; a step function may refuse.
class ThumbWheel : public DLLBaseWindow {
public:
    using StepFunction = bool (*)(intptr_t user, int32_t step);
    ThumbWheel(DLLBaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t width, int32_t height, GxLayer3Base* layer,
               int32_t frames, const char* bitmap, StepFunction step);
    ~ThumbWheel() override;
    void DrawWindow(GxImage3* image) override;
    void loadMemObjects() override;
    int32_t WMLButtonDown(GxPoint point, _Action** actions, int32_t* count) override;

    int32_t frameCount, frame = 0;
    char bitmap[64] = {};
    GxImage3* strip = nullptr;
    StepFunction step;
    intptr_t user = 0;
};

class PeriscopeWindow : public DLLBaseWindow {
public:
    PeriscopeWindow(int32_t x, int32_t y, int32_t width, int32_t height, GxLayer3Base* layer);
    ~PeriscopeWindow() override;
    void loadMemObjects() override;
    void unloadMemObjects() override;
    void Draw(int32_t force, GxImage3* image) override;
    int32_t WMTimer(TimerInfo* timer, _Action** actions, int32_t* count) override;

    // The ESM bar from the ESM sensor's detections (also called by Draw).
    void UpdateEsmBar();

    TimerInfo* lampTimer = nullptr;
    ScopeLamps lamps;
    intptr_t alertSound = 0;
    bool alertPlaying = false;
    int32_t lastEsmCount = -1;
    ThumbWheel* elevationWheel = nullptr;
    ThumbWheel* zoomWheel = nullptr;
};

constexpr int32_t kPeriscopeStationId = 9080;
constexpr int32_t kScopeLampTimer = 13821;
