// The base of every control: state, click sound, tool tip, own pointer bitmap, font, enabled
// flag, type name and placement scaled to the display, with DrawBody for subclasses to paint.
#pragma once
#include <cstdint>
#include <string>

#include "Pravel/BaseWindow.h"

class Font;
struct WaveHandle;
struct PlayHandle;

// Type codes (GetTypeCode), the same numbers as the element types of the station interface.
enum : int32_t {
    kWidgetStaticText = 1,
    kWidgetEditBox = 2,
    kWidgetComboBox = 3,
    kWidgetEditControl = 4,
    kWidgetButton = 5,
    kWidgetListBox = 6,
    kWidgetBitmapButton = 8,
    kWidgetDetentSwitch = 9,
    kWidgetReadOut = 11,
    kWidgetRocker = 12,
    kWidgetCoveredButton = 13,
    kWidgetRotaryGauge = 15,
    kWidgetDialGauge = 16,
    kWidgetPlainWindow = 17,
    kWidgetProgressBar = 18,
    kWidgetTextBox = 21,
    kWidgetStripReadOut = 23,
    kWidgetDropDownSelector = 25,
    kWidgetRotaryKnob = 27,
    kWidgetHintArea = 29,
};

// What widgets need of the sound library for their click sounds.
class ClickSoundServices {
public:
    virtual ~ClickSoundServices() = default;
    virtual WaveHandle* GetWaveHandle(const char* fileName) = 0;
    // A persistent, not yet started play handle of the file.
    virtual PlayHandle* PlayWaveFile(const char* fileName) = 0;
    virtual void ReleasePlayHandle(PlayHandle* play) = 0;
    virtual int32_t GetSoundVolume(PlayHandle* play) = 0;
    virtual void SetSoundVolume(PlayHandle* play, int32_t volume) = 0;
    virtual void RestartSound(PlayHandle* play) = 0;
    // Plays the wave once through a new, not persistent play handle.
    virtual void PlayWaveOnce(WaveHandle* wave) = 0;
};
void SetClickSoundServices(ClickSoundServices* services);
ClickSoundServices* GetClickSoundServices();

class BaseWidget;
class TabGroup;
// The tool tip area a widget owns (the hint area control provides it).
class ToolTipArea;
using ToolTipFactory = ToolTipArea* (*)(BaseWidget* owner, int32_t id, const char* text, const char* cursorName, int32_t w, int32_t h);
// Null restores the default, a hint area over the widget.
void SetToolTipFactory(ToolTipFactory factory);

class BaseWidget : public BaseWindow {
public:
    static constexpr int32_t kTypeNameSize = 52;

    BaseWidget();
    BaseWidget(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h);
    // Adds itself to the parent's children.
    BaseWidget(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t scale);
    ~BaseWidget() override;

    void Draw(int32_t force) override;
    void WMMouseEnter(BaseWindow* previous, int32_t x, int32_t y) override;
    void WMMouseLeave(BaseWindow* next) override;
    void WMMouseMove(int32_t x, int32_t y) override;
    void ShowToolTip(int32_t show) override;

    virtual int32_t GetState();
    virtual void SetState(int32_t value);
    virtual void PlayClickSound();
    virtual int32_t GetHeight();
    virtual void SetFont(Font* newFont);
    virtual Font* GetFont();
    virtual void SetDefaultCursor();
    virtual void Enable(int32_t flag);
    virtual void SetCursorBitmap(const char* bitmap);
    virtual void DrawBody(GxImage3* surface);
    virtual void ConcealWidget();
    virtual void RevealWidget();

    void SetPosition(int32_t x, int32_t y, int32_t w, int32_t h);
    void SetWidgetName(const char* widgetName);
    // The wave or play handle made for the sound; null when none could be made.
    void* SetClickSound(const char* fileName, int32_t streamed);
    void SetToolTip(const char* text, int32_t unused1 = 0, int32_t unused2 = 0, int32_t unused3 = 0);
    void SetToolTipText(const char* text);
    void SetToolTipTextColor(uint32_t colour);
    void SetToolTipBackColor(uint32_t colour);
    ToolTipArea* GetToolTip() const { return toolTip; }
    const char* GetCursorBitmap() const { return cursorName; }

    char typeName[kTypeNameSize] = "BaseWidget";
    int32_t state = 0;
    int32_t clickStreamed = 0;
    WaveHandle* clickWave = nullptr;
    PlayHandle* clickPlay = nullptr;
    int32_t clickEnabled = 1;
    ToolTipArea* toolTip = nullptr;
    GxImage3* tile = nullptr;
    TimerEvent* timer = nullptr;
    Font* font = nullptr;
    int32_t pressed = 0;
    char cursorName[20] = {};
    std::string savedCursor; // empty: none saved
    bool hasSavedCursor = false;
    int32_t enabled = 1;
    // The ring of input controls the Tab key moves through, when the widget is in one.
    TabGroup* tabGroup = nullptr;
};

class ToolTipArea : public BaseWidget {
public:
    using BaseWidget::BaseWidget;
    virtual void SetText(const char* text) = 0;
    virtual void SetTextColor(uint32_t colour) = 0;
    virtual void SetBackColor(uint32_t colour) = 0;
    // The screen rectangle the tip watches, and the widget that gets its button events.
    virtual void SetArea(const GxRect& area) = 0;
    virtual void PassButtonsTo(BaseWidget* widget) = 0;
};
