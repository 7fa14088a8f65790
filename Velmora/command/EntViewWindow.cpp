// The 3D view windows over the world view's scene.
#include "Velmora/command/EntViewWindow.h"

#include <cstring>

#include "Pravel/Font.h"
#include "Pravel/Toolkit.h"
#include "Velmora/command/GameContainer.h"
#include "Velmora/command/MapObjectList.h"
#include "Velmora/command/MissionWorldView.h"
#include "Velmora/command/NavEntView.h"
#include "Velmora/command/NavWindow.h"
#include "Velmora/graphics/GxLayer3Base.h"
#include "Velmora/graphics/GxRenderer.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/HotkeyTable.h"
#include "Velmora/shell/ScreenTable.h"
#include "Velmora/shell/TextLookup.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/TacticalObject.h"
#include "Velmora/world3d/WorldScene.h"
#include "Velmora/world3d/WorldView.h"
#include "platform/window/AppWindow.h"
#include "simshared/EngineServices.h"

namespace {

constexpr int32_t kVirtualShift = 0x10, kVirtualControl = 0x11;
// The bit in the low word of a wheel message that says Shift is held.
constexpr uintptr_t kWheelShift = 0x0004;
// One flag for all panes. It shows the caption and also records which camera mode
// ToggleWorldCameraMode chose, so the two change together there.
bool g_captionOn = false;
// Views noted while the current frame is drawn, and the finished list of the frame before, which
// is the one handed out.
std::vector<DrawnView> g_thisFrame, g_lastFrame;

// Null while there is no world view; callers check for it and leave the camera alone.
WorldScene* ViewScene()
{
    WorldView* view = GetWorldView();
    return view ? view->Scene() : nullptr;
}

// A bound key's command, or 0.
int32_t BoundCommand(intptr_t keyData, bool down)
{
    const HotkeyTable* hotkeys = ContainerHotkeys();
    if (!hotkeys)
        return 0;
    // The lookup is not a const method, while the container hands out a const table. Presses and
    // releases both go through here, so the table is told of both.
    return const_cast<HotkeyTable*>(hotkeys)->BoundCommand(keyData, down);
}

} // namespace

EntViewControl::EntViewControl(BaseWindow* parent, const char* name, int32_t px, int32_t py, int32_t pw, int32_t ph, int32_t windowId)
    : BaseWindow(parent, name, px, py, pw, ph, windowId, nullptr)
{
}

EntViewControl::~EntViewControl() = default;

void EntViewControl::Draw(int32_t force)
{
    BaseWindow::Draw(force);
    if (!visible)
        return;
    GxLayer3Base* gx = GetGraphicsContext();
    if (!gx)
        return;
    // The scene is rendered between unlocking and relocking the screen, so code after this call
    // finds the screen locked as it was before.
    gx->UnlockScreen();
    RenderScene();
    gx->LockScreen();
    // Asks for the next draw at once, so the picture keeps moving without any input.
    InvalidateWin(this);
}

void EntViewControl::loadMemObjects()
{
    BaseWindow::loadMemObjects();
    GxRect r{};
    GetWindowRect(this, &r);
    // The viewport takes a position and a size, the window gives edges: left 10 and right 410
    // become a width of 400.
    if (WorldView* view = GetWorldView())
        view->SetViewport(r.left, r.top, r.right - r.left, r.bottom - r.top);
    m_dragging = false;
}

// The high bit of the key state means that the key is down now; the low bit only tells its toggle
// state.
bool EntViewControl::ShiftDown() const { return (platform::GetKeyState(kVirtualShift) & 0x8000) != 0; }
bool EntViewControl::CtrlDown() const { return (platform::GetKeyState(kVirtualControl) & 0x8000) != 0; }

void EntViewControl::SetCursor(const char* cursorName)
{
    if (GxLayer3Base* gx = GetGraphicsContext())
        gx->SetCursor(cursorName, false);
}

void EntViewControl::WMLButtonDown(int32_t px, int32_t py)
{
    m_lastX = px, m_lastY = py;
    m_dragging = true;
    // The cursor waits for the first move, so a click without a drag does not change it.
    m_cursorPending = true;
}

void EntViewControl::WMLButtonUp(int32_t, int32_t)
{
    SetCursor("arrow.bmp");
    m_cursorPending = false;
    m_dragging = false;
}

void EntViewControl::WMMouseEnter(BaseWindow* previous, int32_t px, int32_t py)
{
    BaseWindow::WMMouseEnter(previous, px, py);
    // The button may have been let go outside the window, where no WMLButtonUp arrives here.
    // Clearing the flag keeps the camera from following a pointer with no button held.
    m_dragging = false;
}

void EntViewControl::WMMouseLeave(BaseWindow* next)
{
    BaseWindow::WMMouseLeave(next);
    m_dragging = false;
}

void EntViewControl::WMMouseMove(int32_t px, int32_t py)
{
    if (!m_dragging)
        return;
    const bool shift = ShiftDown(), ctrl = CtrlDown();
    // The cursor is chosen once per drag, but the keys are read at each move. Pressing Shift
    // halfway changes the motion and leaves the cursor. Shift wins if both keys are held.
    if (m_cursorPending) {
        m_dragCursor = shift ? "translate.bmp" : ctrl ? "zoom.bmp" : "rotate.bmp";
        SetCursor(m_dragCursor.c_str());
        m_cursorPending = false;
    }
    const int32_t dx = px - m_lastX, dy = py - m_lastY;
    // The last point is stored before the scene is checked, so movement made without a scene does
    // not add up to a jump later.
    m_lastX = px, m_lastY = py;
    WorldScene* scene = ViewScene();
    if (!scene)
        return;
    if (shift) {
        scene->MoveCamera(dx, dy, 0, true);
    } else if (ctrl) {
        // Three pixels down zoom by 30.
        scene->ZoomCamera(dy * 10.0);
    } else {
        scene->TurnCamera(dx);
        scene->PitchCamera(dy);
    }
}

int32_t EntViewControl::WMKeyDown(int32_t, intptr_t keyData)
{
    const int32_t command = BoundCommand(keyData, true);
    // Returns 1 only for a key that is bound to a command this view knows; other keys are reported
    // as unhandled.
    return command != 0 && HandleViewCommand(command) ? 1 : 0;
}

int32_t EntViewControl::WMKeyUp(int32_t, intptr_t keyData)
{
    BoundCommand(keyData, false);
    return 0;
}

int32_t EntViewControl::WMSysKeyDown(int32_t virtualKey, intptr_t keyData) { return WMKeyDown(virtualKey, keyData); }
int32_t EntViewControl::WMSysKeyUp(int32_t virtualKey, intptr_t keyData) { return WMKeyUp(virtualKey, keyData); }

void EntViewControl::WMMouseWheel(uintptr_t wParam, intptr_t)
{
    // The high word is a signed number: 0xFF88 is -120. Only its sign is used below, so one
    // message moves the camera by 30, or by 300 with Shift, however large the delta is.
    const auto delta = static_cast<int16_t>((wParam >> 16) & 0xFFFF);
    WorldScene* scene = ViewScene();
    if (!scene || delta == 0)
        return;
    const double step = (wParam & kWheelShift) ? 300.0 : 30.0;
    scene->ZoomCamera(delta < 0 ? -step : step);
}

bool EntViewControl::HandleViewCommand(int32_t command)
{
    struct Move {
        int32_t command;
        void (WorldScene::*move)(double);
        double amount;
    };
    // Command, camera method and amount. A new plain camera command needs only a row here: 1025,
    // for example, calls ZoomCamera(-100).
    static const Move kMoves[] = {
        {1010, &WorldScene::ZoomCamera, -10},  {1011, &WorldScene::ZoomCamera, 10},   {1012, &WorldScene::PitchCamera, -5},
        {1013, &WorldScene::PitchCamera, 5},   {1014, &WorldScene::TurnCamera, -5},   {1015, &WorldScene::TurnCamera, 5},
        {1025, &WorldScene::ZoomCamera, -100}, {1026, &WorldScene::ZoomCamera, 100},  {1027, &WorldScene::RollCamera, -5},
        {1028, &WorldScene::RollCamera, 5},
    };
    for (const Move& m : kMoves) {
        if (m.command != command)
            continue;
        if (WorldScene* scene = ViewScene())
            (scene->*m.move)(m.amount);
        // A known command counts as handled even when there is no scene to move.
        return true;
    }
    return false;
}

EntViewPane::EntViewPane(BaseWindow* parent, const char* name, int32_t px, int32_t py, int32_t pw, int32_t ph, int32_t windowId)
    : EntViewControl(parent, name, px, py, pw, ph, windowId)
{
    const char* text = GetText(1590);
    m_caption = text ? text : "";
    // Making a new pane switches the caption off for all panes. Code that wants to keep it has to
    // call RestoreWorldCameraCaption afterwards.
    g_captionOn = false;
}

void EntViewPane::Draw(int32_t force)
{
    EntViewControl::Draw(force);
    if (visible)
        NoteViewDrawn(*this);
}

// The navigation screen's swap and close buttons lie over its pane's picture: a click on them is theirs.
void EntViewPane::WMLButtonDown(int32_t px, int32_t py)
{
    // Stored before anything else, because OverPanel tests this stored point and not the arguments
    // of a call.
    m_pointerX = px, m_pointerY = py;
    auto* nav = dynamic_cast<NavEntView*>(parent);
    if (nav && nav->IsOverFrameButtons() && nav->OnButtonPress())
        return;
    // The read-out drawn over the picture scrolls by its arrows.
    if (nav && nav->OverlayPress(px, py))
        return;
    EntViewControl::WMLButtonDown(px, py);
}

void EntViewPane::WMLButtonUp(int32_t px, int32_t py)
{
    auto* nav = dynamic_cast<NavEntView*>(parent);
    if (nav) {
        // Both flags are cleared before the frame is asked, as no member may be written once it
        // has answered true.
        m_dragging = false;
        m_cursorPending = false;
        // A close or a swap deletes this view: nothing of it is touched after the frame's answer.
        if (nav->OnButtonRelease())
            return;
        nav->OverlayRelease();
    }
    EntViewControl::WMLButtonUp(px, py);
}

bool EntViewPane::OverPanel() const
{
    const auto* nav = dynamic_cast<const NavEntView*>(parent);
    // Without a navigation frame as parent there is no read-out, so the answer is false and the
    // mouse works on the whole picture.
    return nav && nav->IsPointerOverPanel(m_pointerX, m_pointerY);
}

void EntViewPane::WMMouseMove(int32_t px, int32_t py)
{
    m_pointerX = px, m_pointerY = py;
    // The new state is compared with the one stored by the previous move, so OverlayLeave is
    // called here once, on the step off the read-out.
    const bool over = OverPanel();
    // Off the read-out an arrow held on it is let go, as the panel lets it go when left.
    if (m_overPanel && !over)
        if (auto* nav = dynamic_cast<NavEntView*>(parent))
            nav->OverlayLeave();
    m_overPanel = over;
    // The read-out over the picture is for reading and its arrows, not for the camera.
    if (over) {
        SetCursor("hand.bmp");
        // A drag that comes back off the read-out chooses its cursor again and goes on from
        // where it went onto it.
        if (m_dragging)
            m_cursorPending = true;
        return;
    }
    if (m_dragging) {
        EntViewControl::WMMouseMove(px, py);
        return;
    }
    // With no drag the move goes on to a parent that is not the navigation frame, converted to its
    // coordinates: px 10 in a pane at x 100 with the parent at 40 becomes 70.
    SetCursor("arrow.bmp");
    if (parent && !dynamic_cast<NavEntView*>(parent))
        parent->WMMouseMove(px + x - parent->x, py + y - parent->y);
}

void EntViewPane::WMRButtonDown(int32_t px, int32_t py)
{
    m_pointerX = px, m_pointerY = py;
    // Right clicks belong to the parent, except over the read-out, where they are dropped.
    if (parent && !OverPanel())
        parent->WMRButtonDown(px + x - parent->x, py + y - parent->y);
}

void EntViewPane::WMRButtonUp(int32_t px, int32_t py)
{
    m_pointerX = px, m_pointerY = py;
    if (parent && !OverPanel())
        parent->WMRButtonUp(px + x - parent->x, py + y - parent->y);
}

void EntViewPane::WMMouseWheel(uintptr_t wParam, intptr_t lParam)
{
    if (!OverPanel())
        EntViewControl::WMMouseWheel(wParam, lParam);
}

void EntViewPane::WMMouseLeave(BaseWindow* next)
{
    // Moves the stored point off the pane, so that later checks do not use the place where the
    // pointer left.
    m_pointerX = m_pointerY = -1;
    m_overPanel = false;
    if (auto* nav = dynamic_cast<NavEntView*>(parent))
        nav->OverlayLeave();
    EntViewControl::WMMouseLeave(next);
}

void EntViewPane::RenderScene()
{
    WorldView* view = GetWorldView();
    WorldScene* scene = view ? view->Scene() : nullptr;
    if (!scene)
        return;
    const ClockChannel* clock = GameClockChannel();
    // Without a game clock the scene keeps its own last time and a step of 0, so it is drawn but
    // stands still.
    const double timeOfDay = clock ? clock->timeOfDay : scene->updateTime, step = clock ? clock->step : 0.0;
    scene->Update(timeOfDay, step);
    const WorldGraphicsOptions& o = view->Options();
    // The base value 28 is 4 + 8 + 16. Clouds and underwater come from the graphics options, and
    // showing the truth adds 2, which makes 30 without the other two.
    int32_t flags = 28 | (o.want3DClouds ? WorldScene::kClouds : 0) | (o.waterParticles ? WorldScene::kUnderwater : 0);
    const bool truth = g_gameConfig.GetShowTruth();
    if (truth)
        flags |= 2;
    scene->SetLayer(truth ? 0 : 1);
    scene->passFlags = flags;
    GxRect r{};
    GetWindowRect(this, &r);
    // The world view is shared, so the viewport is set before each render; another view may have
    // changed it since.
    view->SetViewport(r.left, r.top, r.right - r.left, r.bottom - r.top);
    const float* fog = scene->FogColour();
    // Packs alpha, red, green and blue into one number: fog of 0.5, 0 and 1 gives 0xFF7F00FF. The
    // parts must lie between 0 and 1, or they would run into the neighbouring byte.
    const uint32_t clear = 0xFF000000u | (static_cast<uint32_t>(fog[0] * 255) << 16) | (static_cast<uint32_t>(fog[1] * 255) << 8) |
                           static_cast<uint32_t>(fog[2] * 255);
    scene->Render(timeOfDay, step, false, clear, 3);
    if (g_captionOn && !m_caption.empty()) {
        if (Font* font = GetFont3D() ? GetFont3D() : GetDefaultFont()) {
            GxRenderer* renderer = view->Renderer();
            renderer->BeginScene();
            // The text starts 50 pixels left of the middle, whatever its length: in a pane from 0
            // to 400 at x 150. It gets its own scene pair because Render has already finished.
            font->DrawText3D(r.left + (r.right - r.left) / 2 - 50, r.top + 5, m_caption.c_str(), 255, static_cast<int32_t>(m_caption.size()));
            renderer->EndScene();
        }
    }
    // The navigation read-out over the picture while the chart sits in the corner.
    if (auto* nav = dynamic_cast<NavEntView*>(parent); nav && NavOverlayPanel()) {
        GxRenderer* renderer = view->Renderer();
        renderer->BeginScene();
        nav->DrawOverlay(*renderer, GetSmallFont3D() ? GetSmallFont3D() : GetFont3D(), r);
        renderer->EndScene();
    }
}

bool EntViewPane::HandleViewCommand(int32_t command)
{
    if (command == 1018) {
        // The filter for the selected object depends on whether the truth is shown. If nothing
        // matches, null is passed on, which ends the following.
        const int32_t filter = g_gameConfig.GetShowTruth() ? 15 : 16;
        MapObjectList* map = GetMapObjectList();
        FollowTacticalObjectIn3D(map ? map->FindSelected(filter) : nullptr);
        // The chart's read-out shows what the view now follows.
        if (NavWindow* nav = GetNavWindow())
            nav->ShowInReadout(nullptr, false);
        return true;
    }
    if (command == 1090) {
        ToggleWorldCameraMode();
        return true;
    }
    // Commands the pane does not know fall through to the camera table of the base class.
    return EntViewControl::HandleViewCommand(command);
}

EntViewWindow::EntViewWindow(BaseWindow* parent, const char* name, int32_t px, int32_t py, int32_t pw, int32_t ph, int32_t windowId)
    : BaseWindow(parent, name, px, py, pw, ph, windowId, nullptr)
{
    // The pane covers the whole window, so the window itself only has to pass on its size.
    m_pane = new EntViewPane(this, "EntViewWindow", 0, 0, pw, ph, 1134);
    AddChild(m_pane);
}

void EntViewWindow::loadMemObjects()
{
    BaseWindow::loadMemObjects();
    FollowOwnShipIn3DWhenIdle();
}

void FollowTacticalObjectIn3D(TacticalObject* object)
{
    WorldScene* scene = ViewScene();
    if (!scene)
        return;
    WorldSceneBridge* bridge = MissionWorldBridge();
    // Null for the object, or no bridge to the scene, clears the camera's target instead of
    // leaving the old one.
    scene->SetCameraTarget(object && bridge ? bridge->Find(object->sceneObject) : nullptr);
}

void ToggleWorldCameraMode()
{
    // The flag flips even without a scene; only the camera's mode then stays as it was.
    g_captionOn = !g_captionOn;
    WorldScene* scene = ViewScene();
    if (!scene)
        return;
    Camera& camera = *scene->GetCamera();
    // Mode 1 goes with the caption. Switching back gives 0 if the camera has something to follow
    // and 2 if not.
    camera.SetMode(g_captionOn ? 1 : camera.followed ? 0 : 2);
}

bool WorldCameraCaptionOn() { return g_captionOn; }
// Sets the flag alone and leaves the camera's mode untouched, unlike the toggle.
void RestoreWorldCameraCaption(bool on) { g_captionOn = on; }

SceneObject* GetWorldCameraTarget()
{
    WorldScene* scene = ViewScene();
    return scene ? scene->GetCameraTarget() : nullptr;
}

void NoteViewDrawn(const BaseWindow& window)
{
    GxRect r{};
    BaseWindow::GetWindowRect(&window, &r);
    // Stored as position and size: edges 100 and 500 give a width of 400.
    g_thisFrame.push_back({window.name, r.left, r.top, r.right - r.left, r.bottom - r.top});
}

void BeginViewFrame()
{
    // Call this once per frame before the first view draws. A second call with no draw in between
    // would leave the list of the last frame empty.
    g_lastFrame.swap(g_thisFrame);
    g_thisFrame.clear();
}

// The reference stays valid, but its contents change with the next BeginViewFrame.
const std::vector<DrawnView>& LastFrameViews() { return g_lastFrame; }

bool SendViewCommand(int32_t command)
{
    // The cast gives null if the screen does not exist or is of another kind. The command is
    // passed on only while this screen is the current one and visible; false tells the caller that
    // nobody took it.
    auto* window = dynamic_cast<EntViewWindow*>(GetScreen(kScreenEntView));
    if (!window || !window->Pane() || !window->visible || CurrentScreen() != kScreenEntView)
        return false;
    return window->Pane()->HandleViewCommand(command);
}
