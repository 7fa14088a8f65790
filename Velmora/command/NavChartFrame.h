// The navigation screen (screen 16): the chart room. The navigation window's map fills it, a 3D
// pane sits in the upper right corner inside a drawn border with a swap and a close button, and
// navigation hotkeys become commands. It also keeps the screen's layout in a saved game.
#pragma once
#include <cstdint>
#include <optional>

#include "Pravel/BaseWindow.h"
#include "Velmora/command/MapViewState.h"

class MemorySaveStream;
class NavChartFrame;
class NavWindow;
class SaveStreamInterface;

// The 3D pane's operations the frame uses (the pane is NavEntView, made through the factory).
class NavPane : public BaseWindow {
public:
    using BaseWindow::BaseWindow;
    virtual void SetFullView(bool on) = 0;
    // Destroys the inner 3D view when it exists, else makes it at the pane's size.
    virtual void ToggleInnerView(bool sound) = 0;
    virtual int32_t HandleKeyCommand(int32_t command) = 0;
    virtual uint8_t GetViewMode() = 0;
    virtual void SetViewMode(uint8_t mode) = 0;
};
// Makes the pane (parent the frame, name "3D", id 27); without a factory the frame has none.
using NavPaneFactory = NavPane* (*)(NavChartFrame* frame, int32_t x, int32_t y, int32_t w, int32_t h);
void SetNavPaneFactory(NavPaneFactory factory);

// The layout section of a saved game as read or written.
struct NavLayout {
    int32_t cornerMode = 0; // 0 normal, 1 swapped, 2 closed
    uint8_t closed = 0;
    uint8_t viewMode = 0;
    uint8_t readoutShown = 1;
    uint8_t filters[7] = {}; // alliance 0-3, symbol 0-1, route layer
};
// withMarkers: the saver's section markers follow items 3 and 6.
bool WriteNavLayout(SaveStreamInterface& stream, const NavLayout& layout, bool withMarkers);
// False for a section cut short, a wrong marker, a corner mode outside 0-2 or a closed byte
// outside 0-1.
bool ReadNavLayout(SaveStreamInterface& stream, NavLayout& layout, bool withMarkers);

// The chart's whole section of a saved game: the layout, then, when the chart had its map, the
// map's view state (a save written before the map's part ends after the layout's marker).
struct NavChartSection {
    NavLayout layout;
    std::optional<MapViewState> map;
};
// False when the layout or the map's part does not read.
bool ReadNavChartSection(MemorySaveStream& stream, NavChartSection& section);
// A loaded game's chart section waits for the chart when there is none yet: the next chart made
// takes it. The mission's end forgets it.
void HoldNavChartSection(NavChartSection section);
void ForgetHeldNavChartSection();
// The section a saved game writes without a chart: the held one as it was read (a save before
// the chart is made keeps it), else the layout of a chart never opened.
bool WriteNavChartSectionWithoutChart(SaveStreamInterface& stream);

// The map objects' serial counter.
void ResetMapObjectSerial();
int32_t GetMapObjectSerial();
void SetMapObjectSerial(int32_t value);

// The pane's rectangle for a frame width and the display mode's width.
struct NavPaneGeometry {
    int32_t x = 0, width = 0, height = 0;
};
NavPaneGeometry ComputePaneGeometry(int32_t frameWidth, int32_t displayWidth);

class NavChartFrame : public BaseWindow {
public:
    enum : int32_t { kNormal = 0, kSwapped = 1, kClosed = 2 };
    static constexpr int32_t kBorderImages = 16;

    NavChartFrame(BaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t w, int32_t h, int32_t id);
    ~NavChartFrame() override;

    void Draw(int32_t force) override;
    int32_t DrawWindow(GxImage3* target) override;
    void loadMemObjects() override;
    void unloadMemObjects() override;
    int32_t WMKeyDown(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMKeyUp(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMSysKeyDown(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMSysKeyUp(int32_t virtualKey, intptr_t keyData) override;
    void WMRButtonDown(int32_t x, int32_t y) override;

    // Hotkeys and task-bar commands: the answer says whether the id was taken.
    int32_t DoCommand(int32_t command);
    int32_t ForwardCommand(int32_t command, intptr_t value);
    bool IsGamePaused() const;
    bool TogglePause(bool pauseOnly);
    void EdgeScroll(int32_t x, int32_t y);
    void CloseMenu();
    void CancelMapTool() { DoCommand(1054); }
    void CloseForMissionEnd();
    // At most once a game second: tracks sample every 15 s or more and hit marks last seconds.
    void UpdateMapObjects();
    void ApplySettings();
    bool OnButtonPress();
    bool OnButtonRelease();
    bool IsOverButtons();
    void DrawBorder(GxImage3* target, bool buttonsOnly);

    void SwapWindows();
    void ToggleCornerWindow();
    void RebuildPane(bool reveal);

    // The layout; with the markers of a saved game, then the map's view state.
    bool Save(SaveStreamInterface& stream, bool withMarkers) const;
    // The layout alone.
    bool Load(SaveStreamInterface& stream, bool withMarkers);
    // The layout, then the map's view (the chart then opens where the saved one stood).
    void Apply(const NavChartSection& section);

    NavWindow* Window() const { return navWindow; }
    NavPane* Pane() const { return pane; }
    int32_t CornerState() const { return cornerState; }
    int32_t SavedState() const { return savedState; }
    const NavPaneGeometry& PaneGeometry() const { return geometry; }
    // The border's sizes the pane keeps as its margins.
    int32_t LeftEdgeWidth() const { return leftEdgeWidth; }
    int32_t BottomEdgeHeight() const { return bottomEdgeHeight; }
    int32_t CloseWidth() const { return closeWidth; }
    int32_t CloseHeight() const { return closeHeight; }
    // The pointer position the button tests read (screen pixels); tests set it.
    int32_t pointerX = -1, pointerY = -1;

private:
    void MakePane();
    bool PointerInRect(int32_t left, int32_t top, int32_t right, int32_t bottom) const;
    void TileAcross(GxImage3* target, GxImage3* image, int32_t x0, int32_t x1, int32_t y);
    void TileDown(GxImage3* target, GxImage3* image, int32_t x, int32_t y0, int32_t y1);
    void DrawOuterBorder(GxImage3* target, int32_t rightLimit, int32_t bottom);
    int32_t ImageWidth(int32_t i) const;
    int32_t ImageHeight(int32_t i) const;

    NavPane* pane = nullptr;
    NavWindow* navWindow = nullptr;
    uint8_t swapPressed = 0, closePressed = 0;
    NavPaneGeometry geometry;
    int32_t cornerState = kNormal, savedState = 0;
    GxImage3* border[kBorderImages] = {};
    int32_t rightEdgeX = 0, bottomEdgeY = 0, closeX = 0, leftEdgeWidth = 0, bottomEdgeHeight = 0, closeWidth = 0,
            closeHeight = 0;
    int32_t displayWidth = 800;
    int64_t objectsUpdatedSecond = -1; // the game second the map objects were last brought up to date
};

NavChartFrame* GetNavChartFrame();
// The navigation screen's lines of "--nav-report": its objects on the map and its read-out rows.
void PrintNavReport(double gameTime);
