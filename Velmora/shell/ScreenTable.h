// The table of front-end screens by number (0 to 23): creating, showing and destroying them.
// A number without a screen has no entry: showing it keeps the current screen.
#pragma once
#include <cstdint>

class BaseWindow;

enum : int32_t {
    kScreenLogo = 0,
    kScreenIntroMovie = 2,
    kScreenMainMenu = 3,
    kScreenLogBook = 4,
    kScreenOptions = 6,
    kScreenMissionSelect = 8,
    kScreenMissionEditor = 10,
    kScreenMultiplayer = 11,
    kScreenGameContainer = 15,
    kScreenNavigation = 16,
    kScreenEntView = 17,
    kScreenTextBrief = 18,
    kScreenSlideBrief = 19,
    kScreenProgress = 21,
    kScreenReference = 22,
    kScreenCredits = 23,
    kScreenCount = 24,
};
// The private window message a screen posts to have itself destroyed (first parameter: number).
constexpr uint32_t kDestroyScreenMessage = 2121;

// Makes the screen of a number; null when the number has none. The program installs the real
// one; tests install their own.
using ScreenFactory = BaseWindow* (*)(int32_t number, BaseWindow* parent, int32_t width, int32_t height);
void SetScreenFactory(ScreenFactory factory);

// The root window "top", parent of screens made without one.
void SetScreenRoot(BaseWindow* root);
void ClearScreenTable();

// False for a number outside 0..23, one without a screen, or one that has its window already.
bool CreateScreen(int32_t number, BaseWindow* parent);
bool DestroyScreen(int32_t number);
// Creates the screen when missing and attaches it: 3, 4 and 7 as the root's pop-up with the
// focus, the others to their parent. A number without a screen keeps the current one.
void ShowScreen(int32_t number, bool notifyCursor);
// Whether the screen of a number is a scaled window under the design scale set now: every screen
// but 0, 2, 3, 16 and 17, in every display mode but 800 x 600.
bool ScaledScreen(int32_t number);
BaseWindow* GetScreen(int32_t number);
int32_t CurrentScreen();
// The screen that follows the logo: the main menu (3) unless the start sets the intro movie or,
// for a launched game, the multiplayer screen.
int32_t LogoNextScreen();
void SetLogoNextScreen(int32_t number);
// Destroys the screens a mission start leaves behind.
void DestroyMissionScreens();
