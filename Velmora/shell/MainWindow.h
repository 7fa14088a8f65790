// The main window's procedure, minimizing and restoring, the game's message box, and the root
// window "top" with its global key commands.
#pragma once
#include <cstdint>
#include <string>

#include "Pravel/BaseWindow.h"

namespace platform {
struct AppWindow;
}

intptr_t MainWindowProc(platform::AppWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Minimizes or restores the game; nothing when it is in that state already.
void IconifyGame(bool minimize);
bool IsMinimized();
// The system screen saver, switched off at start when it was on and on again at shutdown.
void ScreenSaverOff();
void ScreenSaverOn();
// 1001 minimizes, 1020 is push-to-talk; both answer 0, anything else 1.
intptr_t OnGlobalKeyDown(platform::AppWindow* window, int32_t command);
intptr_t OnGlobalKeyUp(int32_t command);

// A system box before the window tree is up (and while minimized), else a toolkit dialog whose
// Yes/No answer comes back as 6 or 7; other answers as the box gives them.
int32_t ShowMessageBox(const std::string& text, const std::string& caption, uint32_t type);
// Tells the player that a file could not be written: text textId (the file and the reason, both
// "%s") in the game's message box, with both names made printable, and the same as a debug line.
void ShowWriteFailure(int32_t textId, const std::string& file, const std::string& reason);

// The root window: draws nothing itself and runs the global key commands (1085 the screenshot).
class TopWindow : public BaseWindow {
public:
    TopWindow(int32_t width, int32_t height);
    int32_t DrawWindow(GxImage3*) override { return 0; }
    int32_t WMKeyDown(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMSysKeyDown(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMKeyUp(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMSysKeyUp(int32_t virtualKey, intptr_t keyData) override;
    // 1085 asks for "dump%08d.bmp" (the clock now) in the current folder, written from the next
    // frame drawn, and answers 1; others answer 0.
    int32_t RunGlobalCommand(int32_t command);

private:
    int32_t KeyCommand(intptr_t keyData);
};
