// Screens by number: one window each, owned by the window tree as an overlay of its parent.
#include "Velmora/shell/ScreenTable.h"

#include <array>

#include "Pravel/BaseWindow.h"
#include "Pravel/Toolkit.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/GameShell.h"

namespace {

std::array<BaseWindow*, kScreenCount> g_screens{};
ScreenFactory g_factory = nullptr;
BaseWindow* g_root = nullptr;
int32_t g_current = -1;
int32_t g_logoNext = kScreenMainMenu;

bool InRange(int32_t number) { return number >= 0 && number < kScreenCount; }

// The logo, the intro movie, the main menu, the chart and the entity viewer lay themselves out by
// the display's size; every other screen is drawn in design coordinates and scaled.
bool LaidOutBySize(int32_t number)
{
    return number == kScreenLogo || number == kScreenIntroMovie || number == kScreenMainMenu || number == kScreenNavigation ||
           number == kScreenEntView;
}

void SetLayerCursor(const char* name, bool notify)
{
    if (GxLayer3Base* layer = GetGraphicsContext())
        layer->SetCursor(name, notify);
}

} // namespace

void SetScreenFactory(ScreenFactory factory) { g_factory = factory; }
void SetScreenRoot(BaseWindow* root) { g_root = root; }

void ClearScreenTable()
{
    g_screens.fill(nullptr);
    g_current = -1;
}

bool CreateScreen(int32_t number, BaseWindow* parent)
{
    if (!InRange(number) || g_screens[number] || !g_factory)
        return false;
    const DisplayModeSize mode = DisplayModeOf(Shell().modeId);
    SetDesignScale(mode.width, 800, mode.height, 600);
    BaseWindow* owner = parent ? parent : g_root;
    BaseWindow* screen = g_factory(number, owner, mode.width, mode.height);
    if (!screen)
        return false;
    // Set before the screen first loads: the widgets it makes then place themselves and load their
    // pictures scaled.
    screen->scaled = ScaledScreen(number) ? 1 : 0;
    if (owner)
        owner->AddOverlay(screen);
    g_screens[number] = screen;
    return true;
}

bool DestroyScreen(int32_t number)
{
    if (!InRange(number) || !g_screens[number])
        return false;
    BaseWindow* screen = g_screens[number];
    g_screens[number] = nullptr;
    if (BaseWindow* parent = screen->GetParent()) {
        parent->RemoveOverlay(screen);
        if (parent->popup == screen)
            parent->popup = nullptr;
    }
    delete screen;
    return true;
}

void ShowScreen(int32_t number, bool notifyCursor)
{
    if (!InRange(number))
        return;
    if (!g_screens[number] && !CreateScreen(number, nullptr)) {
        DebugPrint("ShowScreen: screen %d is not in this build; screen %d stays\n", number, g_current);
        return;
    }
    g_current = number;
    if (GxLayer3Base* layer = GetGraphicsContext())
        layer->Services().archive->SetArchiveDirectory(layer->Services().graphicsFolder.c_str());
    SetLayerCursor("hourglass.bmp", notifyCursor);
    BaseWindow* screen = g_screens[number];
    BaseWindow* parent = screen->GetParent();
    if ((number == kScreenMainMenu || number == kScreenLogBook || number == 7) && g_root) {
        g_root->AttachPopup(screen);
        SetFocusWindow(screen);
    } else if (parent) {
        parent->AttachPopup(screen);
        if (parent == g_root)
            SetFocusWindow(screen);
    }
    SetLayerCursor("arrow.bmp", notifyCursor);
}

bool ScaledScreen(int32_t number)
{
    int32_t xn = 1, xd = 1, yn = 1, yd = 1;
    GetDesignScale(&xn, &xd, &yn, &yd);
    return InRange(number) && !LaidOutBySize(number) && (xn != xd || yn != yd);
}

BaseWindow* GetScreen(int32_t number) { return InRange(number) ? g_screens[number] : nullptr; }
int32_t CurrentScreen() { return g_current; }
int32_t LogoNextScreen() { return g_logoNext; }
void SetLogoNextScreen(int32_t number) { g_logoNext = number; }

void DestroyMissionScreens()
{
    // A session's game room stays through the mission: it keeps the session alive.
    const bool session = Shell().services && Shell().services->MultiplayerSession();
    for (int32_t number : {7, 8, 18, 19, 20, 4, int32_t(kScreenMultiplayer), 6, 22, 10})
        if (number != kScreenMultiplayer || !session)
            DestroyScreen(number);
}
