// The briefings before a mission: screen 18, the written tasking with OK (start), Cancel (back to
// the selection) and the weapon loadout; screen 19, the campaign's slide show of pictures and
// texts, which passes on to screen 18.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Pravel/BaseWindow.h"

class SimpleButton;
class TextBox;
struct GxImage3;

class TextBriefScreen : public BaseWindow {
public:
    enum : int32_t { kOk = 110, kCancel = 111, kText = 112, kLoadout = 113 };
    TextBriefScreen(BaseWindow* parent, int32_t width, int32_t height);
    void loadMemObjects() override;
    void unloadMemObjects() override;
    int32_t WMChar(int32_t code, int32_t kind) override;
    int32_t handleCommand(int32_t id, intptr_t value) override;

    TextBox* text = nullptr;
    SimpleButton* ok = nullptr;
};

// How the slides are heard: the sound manager's narration streams, or a test's stand-in. A sound
// is a number, 0 for none.
class SlideAudio {
public:
    virtual ~SlideAudio() = default;
    // Starts the member once ("FOLDER/PACKAGE.agg+FILE"); 0 when it cannot play.
    virtual int32_t Play(const std::string& member) = 0;
    virtual bool Ended(int32_t sound) = 0;
    virtual void Release(int32_t sound) = 0;
};
// The narration of the program's sound manager (silent without one).
SlideAudio& NarrationAudio();

// One slide: a picture of the brief package, an optional text placed in design-screen units.
struct SlideItem {
    std::string picture;
    std::string audio;
    std::string text;
    int32_t x = 0, y = 0, width = 0, height = 0;
    GxImage3* image = nullptr;
    int32_t sound = 0; // its audio while it plays
};

// Plays slides one after another: a click, Space, or the end of a slide's audio (200 ms after it)
// shows the next; a slide without audio stands for a few seconds. After the last it sends
// command 1200 to its parent.
class SlideShow : public BaseWindow {
public:
    SlideShow(BaseWindow* parent, int32_t width, int32_t height);
    ~SlideShow() override;
    int32_t DrawWindow(GxImage3* surface) override;
    void WMTimer(TimerEvent* event, uintptr_t userData) override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    void unloadMemObjects() override;

    void Clear();
    void Stop();
    bool Start();
    void Next();
    void StopTimer();

    std::vector<SlideItem> slides;
    int32_t current = -1;
    bool playing = false;
    std::string packageFolder; // the folder of the package's archive
    std::string packageName;
    std::string audioPrefix; // "FOLDER/PACKAGE.agg+": the audio file names are its members
    SlideAudio* audio = &NarrationAudio();
    TextBox* text = nullptr;
    TimerEvent* timer = nullptr;
    enum : uintptr_t { kSlideTime = 1, kAudioWatch = 2 };
    static constexpr uint32_t kSlideMs = 6000, kAudioWatchMs = 200;

private:
    void ShowSlide(SlideItem& slide);
    void Release(SlideItem& slide);
};

class SlideBriefScreen : public BaseWindow {
public:
    SlideBriefScreen(BaseWindow* parent, int32_t width, int32_t height);
    void loadMemObjects() override;
    void unloadMemObjects() override;
    int32_t WMChar(int32_t code, int32_t kind) override;
    int32_t handleCommand(int32_t id, intptr_t value) override;
    void WMTimer(TimerEvent* event, uintptr_t userData) override;

    SlideShow* show = nullptr;
    TimerEvent* passTimer = nullptr;
};
