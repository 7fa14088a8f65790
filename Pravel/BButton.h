// Bitmap buttons: a strip of N equal frames stacked with one-pixel separator rows, toggled by a
// click that animates through the frames (BButton); a button or indicator that steps through its
// frames (CycleButton); and the radio group that keeps at most one member pressed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Pravel/BaseWidget.h"

class RadioGroup;

class BButton : public BaseWidget {
public:
    enum : int32_t { kPressed = 1, kReleased = 2 };
    static constexpr int32_t kFrameStep = 60; // ms between animation frames
    static constexpr size_t kMaxBitmapName = 255;

    struct Frame {
        uintptr_t spare = 0;
        int32_t duration = 0;
        std::string toolTip; // empty: none
        int32_t next = -1, previous = -1;
    };

    // Size from the bitmap in the current archive: w = strip width, h = (strip height - N + 1) / N.
    // A bitmap that is not there leaves the button 0 x 0 without frames.
    BButton(BaseWindow* parent, int32_t id, const char* bitmap, int32_t frameCount, int32_t x, int32_t y, int32_t scale);
    BButton(BaseWindow* parent, int32_t id, const char* bitmap, int32_t frameCount, int32_t x, int32_t y, int32_t w, int32_t h, int32_t scale);
    // Without frames.
    BButton(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t scale);
    ~BButton() override;

    int32_t GetTypeCode() override { return kWidgetBitmapButton; }
    void loadMemObjects() override;
    void unloadMemObjects() override;
    void WMTimer(TimerEvent* event, uintptr_t userData) override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    void MoveWindow(int32_t x, int32_t y, int32_t w, int32_t h) override;
    void SetState(int32_t value) override;
    void DrawBody(GxImage3* surface) override;
    virtual void SetFrameToolTip(int32_t index, const char* text);
    virtual void ApplyFrameToolTip();
    virtual void LinkFrames();
    virtual void ClearFrameWords();

    void SetFrame(int32_t index);
    void SetClickRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void SetSoundOnPress(int32_t flag) { soundOnPress = flag; }
    // The top-left w x h part of a frame onto any surface.
    void DrawFrameTo(GxImage3* target, int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t frame);
    int32_t GetFrameIndex() const { return frameIndex; }
    int32_t GetFrameCount() const { return frameCount; }
    const char* GetBitmap() const { return bitmap.c_str(); }
    void SetGroupOf(RadioGroup* newGroup) { group = newGroup; }

    std::string bitmap;
    int32_t frameCount = 0;
    std::vector<Frame> frames;
    int32_t frameIndex = 0;
    int32_t animating = 0;
    int32_t soundOnPress = 0;
    int32_t ownsImage = 0;
    GxRect clickRect{0, 0, 0, 0};
    RadioGroup* group = nullptr;

protected:
    void MakeFrames(int32_t count);
    void ShowFrame(int32_t index);
    bool InClickRect(int32_t px, int32_t py) const;
    // The animation's end: toggles the state and reports it.
    void FinishToggle();
    void StopOwnTimer();

private:
    void Init(const char* bitmapName, int32_t count);
};

// A button or indicator that steps through its frames; it starts disabled (an indicator).
class CycleButton : public BButton {
public:
    CycleButton(BaseWindow* parent, int32_t id, const char* bitmap, int32_t frameCount, int32_t x, int32_t y, int32_t w, int32_t h,
                int32_t cycle, int32_t scale);
    CycleButton(BaseWindow* parent, int32_t id, const char* bitmap, int32_t frameCount, int32_t x, int32_t y, int32_t cycle, int32_t scale);

    void WMLButtonDown(int32_t x, int32_t y) override;
    void WMTimer(TimerEvent* event, uintptr_t userData) override;
    void LinkFrames() override;
    void SetFrame(int32_t index);

    int32_t cycle = 0;
};

// Keeps at most one member pressed. With a nonzero value a pressed push-button member ignores
// clicks, so one member always stays pressed.
class RadioGroup {
public:
    RadioGroup(int32_t capacity, int32_t value);
    // The members stay and forget the group: a window may delete its group before its buttons.
    ~RadioGroup();
    RadioGroup(const RadioGroup&) = delete;
    RadioGroup& operator=(const RadioGroup&) = delete;
    // 0 when the group is full.
    int32_t Add(BButton* button);
    // A member that goes away leaves the group (its destructor calls this).
    void Remove(BButton* button);
    void OnButtonPressed(BButton* button);
    void Select(BButton* button);
    void SelectIndex(int32_t index);
    void ClearSelection();
    // -1 when none is selected or the selected member is not pressed.
    int32_t GetSelectedIndex() const;
    void LoadAll();
    void UnloadAll();
    int32_t KeepsPressed() const { return keepPressed; }
    int32_t Count() const { return static_cast<int32_t>(buttons.size()); }

private:
    int32_t IndexOf(const BButton* button) const;

    size_t capacity;
    std::vector<BButton*> buttons;
    int32_t selected = -1;
    int32_t keepPressed;
};
