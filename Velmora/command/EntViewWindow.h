// The game's 3D view windows: EntViewControl renders the world view's scene into its rectangle
// and turns mouse drags, the wheel and bound keys into camera moves; EntViewPane, the entity
// viewer, adds the truth-or-player layer, the camera-mode caption and following the map's
// selection; EntViewWindow, screen 17, holds one pane.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Pravel/BaseWindow.h"

class TacticalObject;
struct SceneObject;

class EntViewControl : public BaseWindow {
public:
    EntViewControl(BaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t w, int32_t h, int32_t id);
    ~EntViewControl() override;

    void Draw(int32_t force) override;
    void loadMemObjects() override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    void WMLButtonUp(int32_t x, int32_t y) override;
    void WMMouseEnter(BaseWindow* previous, int32_t x, int32_t y) override;
    void WMMouseLeave(BaseWindow* next) override;
    void WMMouseMove(int32_t x, int32_t y) override;
    int32_t WMKeyDown(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMKeyUp(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMSysKeyDown(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMSysKeyUp(int32_t virtualKey, intptr_t keyData) override;
    void WMMouseWheel(uintptr_t wParam, intptr_t lParam) override;

    virtual void RenderScene() {}
    // The camera commands of the key bindings; false when the command is not a view's.
    virtual bool HandleViewCommand(int32_t command);

    bool Dragging() const { return m_dragging; }
    // The cursor the drag chose ("" before the first move).
    const std::string& DragCursor() const { return m_dragCursor; }

protected:
    // The modifier keys at the time of an event.
    virtual bool ShiftDown() const;
    virtual bool CtrlDown() const;
    void SetCursor(const char* name);

    bool m_dragging = false;
    int32_t m_lastX = 0, m_lastY = 0;
    bool m_cursorPending = false;
    std::string m_dragCursor;
};

class EntViewPane : public EntViewControl {
public:
    EntViewPane(BaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t w, int32_t h, int32_t id);

    void Draw(int32_t force) override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    void WMLButtonUp(int32_t x, int32_t y) override;
    void WMMouseLeave(BaseWindow* next) override;
    void WMMouseMove(int32_t x, int32_t y) override;
    void WMRButtonDown(int32_t x, int32_t y) override;
    void WMRButtonUp(int32_t x, int32_t y) override;
    void WMMouseWheel(uintptr_t wParam, intptr_t lParam) override;
    void RenderScene() override;
    bool HandleViewCommand(int32_t command) override;
    const std::string& Caption() const { return m_caption; }

private:
    // Whether the pointer last stood on the navigation read-out drawn over the picture.
    bool OverPanel() const;
    std::string m_caption;
    int32_t m_pointerX = -1, m_pointerY = -1;
    bool m_overPanel = false;
};

class EntViewWindow : public BaseWindow {
public:
    EntViewWindow(BaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t w, int32_t h, int32_t id);
    EntViewPane* Pane() { return m_pane; }
    // Opened with nothing to follow, the viewer follows the player's boat.
    void loadMemObjects() override;

private:
    EntViewPane* m_pane;
};

// Null: the camera follows nothing.
void FollowTacticalObjectIn3D(TacticalObject* object);
// The caption flag flips: on, camera mode 1; off, mode 0 with a target and 2 without.
void ToggleWorldCameraMode();
bool WorldCameraCaptionOn();
// Sets the caption flag back without moving the camera (a re-created pane keeps its mode).
void RestoreWorldCameraCaption(bool on);
SceneObject* GetWorldCameraTarget();

// A camera command for the shown entity viewer, as its bound key would give it; false when no
// entity viewer is shown or the command is not a view's.
bool SendViewCommand(int32_t command);

// The 3D views drawn in the last frame, for the position report.
struct DrawnView {
    std::string name;
    int32_t x = 0, y = 0, w = 0, h = 0;
};
void NoteViewDrawn(const BaseWindow& window);
// At the start of a frame the views of the frame before become the last frame's.
void BeginViewFrame();
const std::vector<DrawnView>& LastFrameViews();
