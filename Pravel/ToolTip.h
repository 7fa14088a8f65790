// Tool tips and hint areas: a framed text that pops up next to the pointer after it has rested,
// stays for a time that grows with the text, and goes when the pointer moves on; the invisible
// area that owns one (every widget's tool tip is a hint area over the widget) and may swap the
// cursor, show a picture and play a sound while hovered. One switch turns all tips on or off.
#pragma once
#include <cstdint>
#include <string>

#include "Pravel/BaseWidget.h"

class ToolTip : public BaseWidget {
public:
    static constexpr int32_t kMinDisplay = 1500, kMaxDisplay = 6000, kPerCharacter = 100;
    static constexpr int32_t kArmDelay = 750;

    // A root pop-up window, hidden until shown; clicks on it go to the owner.
    ToolTip(BaseWindow* owner, int32_t id, int32_t side, Font* font, const char* text);
    ~ToolTip() override;

    void loadMemObjects() override {}
    void unloadMemObjects() override {}
    void WMTimer(TimerEvent* event, uintptr_t userData) override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    void WMLButtonUp(int32_t x, int32_t y) override;
    void WMRButtonDown(int32_t x, int32_t y) override;
    void WMRButtonUp(int32_t x, int32_t y) override;
    void WMMouseMove(int32_t x, int32_t y) override;
    void DrawBody(GxImage3* surface) override;

    void SetText(const char* text);
    const std::string& GetText() const { return text; }
    void SetTextColor(uint32_t colour) { textColour = colour; }
    void SetBackColor(uint32_t colour) { backColour = colour; }
    void SetDelays(int32_t display, int32_t arm);
    // Starts the arm timer; when it fires with the pointer still inside the rectangle the tip shows.
    void Arm(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void ShowAt(int32_t px, int32_t py, bool timed);
    void HideTip(bool rearm);
    bool IsShown() const { return visible != 0; }
    int32_t DisplayTime() const { return displayTime; }

    BaseWindow* owner = nullptr;
    std::string text;
    uint32_t textColour = 0;
    uint32_t backColour = 0xE1FFFF; // pale yellow, so the default black text reads
    int32_t side = 1;
    int32_t displayTime = kMinDisplay;
    int32_t armDelay = 500;
    GxRect sensitive{0, 0, 0, 0};

private:
    void Restart(uintptr_t userData, int32_t interval);
};

class HintArea : public ToolTipArea {
public:
    // The rectangle is relative to the parent and, under a scaled window, on the design screen, as
    // for every widget.
    HintArea(BaseWindow* parent, int32_t id, const char* tip, const char* cursor, int32_t left, int32_t top, int32_t right, int32_t bottom,
             Font* font, const char* picture);
    ~HintArea() override;

    int32_t GetTypeCode() override { return kWidgetHintArea; }
    void loadMemObjects() override;
    void unloadMemObjects() override;
    void WMTimer(TimerEvent* event, uintptr_t userData) override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    void WMLButtonUp(int32_t x, int32_t y) override;
    void WMRButtonDown(int32_t x, int32_t y) override;
    void WMRButtonUp(int32_t x, int32_t y) override;
    void WMMouseEnter(BaseWindow* previous, int32_t x, int32_t y) override;
    void WMMouseLeave(BaseWindow* next) override;
    void WMMouseMove(int32_t x, int32_t y) override;
    void ShowToolTip(int32_t show) override;
    void DrawBody(GxImage3* surface) override;
    void SetCursorBitmap(const char* bitmap) override;

    // ToolTipArea.
    void SetText(const char* text) override;
    void SetTextColor(uint32_t colour) override;
    void SetBackColor(uint32_t colour) override;
    void SetArea(const GxRect& area) override;
    void PassButtonsTo(BaseWidget* widget) override;

    void SetPicture(const char* name);
    void SetHoverSound(const char* name);
    void SetTipDelays(int32_t display, int32_t arm);
    // Outside the rectangle: disarmed and hidden; inside: armed once. Whether the point is inside.
    bool Check(int32_t sx, int32_t sy);
    void Disarm();
    void Arm();
    void MarkArmed();
    void HideTip();
    void ShowTipAtCentre(bool timed);
    void WarpAndShow();
    bool IsTipVisible() const;
    ToolTip* Tip() const { return tip; }
    static void DisarmCurrent(HintArea* except);
    static HintArea* Current();

    GxRect rect{0, 0, 0, 0};
    std::string areaCursor;
    std::string pictureName;
    GxImage3* picture = nullptr;
    int32_t armed = 0;
    int32_t hovered = 0;
    PlayHandle* hoverSound = nullptr;
    uint8_t passClicks = 0;

private:
    ToolTip* tip = nullptr;
};

void SetToolTipsEnabled(int32_t flag);
int32_t ToolTipsEnabled();
// The factory that makes every widget's tool tip a hint area (the widget base installs it).
ToolTipArea* MakeHintAreaToolTip(BaseWidget* owner, int32_t id, const char* text, const char* cursorName, int32_t w, int32_t h);
