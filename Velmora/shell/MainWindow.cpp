// The main window procedure and what it runs: global keys, activation, the close of the window,
// the minimized state, and the message box that follows the state of the start-up.
#include "Velmora/shell/MainWindow.h"

#include <cstdio>

#include "Pravel/MessageBox.h"
#include "Pravel/Scheduler.h"
#include "Pravel/Toolkit.h"
#include "Velmora/graphics/GxLayer3D3D.h"
#include "Velmora/movie/MovieWindow.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/HotkeyTable.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/shell/IntroMovieScreen.h"
#include "Velmora/shell/ScreenTable.h"
#include "Velmora/shell/ShellSound.h"
#include "Velmora/shell/SpeechRecognition.h"
#include "Velmora/shell/TextLookup.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "platform/window/AppWindow.h"

using namespace platform;

namespace {

constexpr int32_t kMinimizeCommand = 1001;
constexpr int32_t kPushToTalkCommand = 1020;
constexpr int32_t kScreenshotCommand = 1085;

bool IsKeyMessage(uint32_t m) { return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP; }

} // namespace

bool IsMinimized() { return Shell().minimized; }

void IconifyGame(bool minimize)
{
    ShellState& s = Shell();
    if (minimize == s.minimized)
        return;
    if (minimize) {
        DebugPrint("ICONIFY THE GAME\n");
        StopIntroMovieForMinimize();
        if (s.services)
            s.services->PauseGameClock(true);
        s.minimized = true;
        SuspendTimers();
        PauseShellSound(true);
        SpeechMinimized(true);
        if (s.options.clipCursor)
            ClipCursorToWindow(false);
        MinimizeAppWindow(true);
        if (s.layer)
            s.layer->ReleaseSurfaces();
    } else {
        DebugPrint("DE-ICONIFY THE GAME\n");
        ResumeTimers();
        if (s.options.clipCursor && s.options.fullScreen)
            ClipCursorToWindow(true);
        if (s.layer)
            s.layer->RestoreSurfaces();
        s.minimized = false;
        MinimizeAppWindow(false);
        if (s.top)
            s.top->InvalidateTree();
        if (s.services)
            s.services->PauseGameClock(false);
        PauseShellSound(false);
        SpeechMinimized(false);
        // The movie stopped when the game went down: the main menu takes its place.
        if (CurrentScreen() == kScreenIntroMovie)
            ShowScreen(kScreenMainMenu, true);
    }
}

intptr_t OnGlobalKeyDown(AppWindow*, int32_t command)
{
    if (command == kMinimizeCommand) {
        IconifyGame(true);
        return 0;
    }
    if (command != kPushToTalkCommand)
        return 1;
    SetSpeechListening(true);
    return 0;
}

intptr_t OnGlobalKeyUp(int32_t command)
{
    if (command != kPushToTalkCommand)
        return 1;
    SetSpeechListening(false);
    return 0;
}

intptr_t MainWindowProc(AppWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    ShellState& s = Shell();
    if (IsKeyMessage(message) && s.hotkeys) {
        const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
        s.hotkeys->TrackAltKey(lParam, down);
        const int32_t row = s.hotkeys->FindKey(s.hotkeys->MakeKeyCode(lParam, nullptr, nullptr, nullptr), 0);
        // The controls tab waiting for a key to bind sees every key first.
        if (row >= 0 && !(CurrentScreen() == kScreenOptions && s.services && !s.services->GlobalKeysAllowed())) {
            const int32_t command = s.hotkeys->GetCommandId(row);
            return down ? OnGlobalKeyDown(window, command) : OnGlobalKeyUp(command);
        }
    }
    if (s.top && s.top->DispatchWindowMessage(message, wParam, lParam))
        return 0;
    switch (message) {
    case WM_DESTROY:
        // The window tree goes once the main loop has ended: a modal box may still be running
        // inside it (the box cancels when it sees the quit message).
        ClearScreenTable();
        PostQuitMessage(0);
        return 0;
    case WM_ACTIVATEAPP:
        // Losing the focus minimizes only a full-screen game; regaining it restores a minimized
        // game in either mode (a windowed game minimized by its key comes back this way).
        if (!s.ignoreActivation && (wParam != 0 || s.options.fullScreen))
            IconifyGame(wParam == 0);
        s.ignoreActivation = false;
        return 0;
    case WM_SIZE:
        // The window shown again from the task bar.
        if (wParam == 0 && s.minimized)
            IconifyGame(false);
        return 0;
    case WM_PAINT:
        if (s.top)
            s.top->InvalidateTree();
        InvalidateRootWindows();
        return 0;
    case kSpeechMessage:
        OnSpeechMessage();
        return 0;
    case kStreamEndedMessage:
        OnShellStreamEnded(lParam);
        return 0;
    case kDestroyScreenMessage:
        DestroyScreen(static_cast<int32_t>(wParam));
        return 0;
    case kMovieEndedMessage:
        DeliverMovieNotice(wParam);
        return 0;
    default:
        return DefaultWindowProcedure(window, message, wParam, lParam);
    }
}

void ScreenSaverOff()
{
    ShellState& s = Shell();
    if (!ScreenSaverEnabled())
        return;
    EnableScreenSaver(false);
    s.screenSaverOff = true;
}

void ScreenSaverOn()
{
    ShellState& s = Shell();
    if (s.screenSaverOff)
        EnableScreenSaver(true);
    s.screenSaverOff = false;
}

int32_t ShowMessageBox(const std::string& text, const std::string& caption, uint32_t type)
{
    ShellState& s = Shell();
    // The system's box reads UTF-8; the built-in messages are stored in the language's code page.
    if (!s.uiUp || s.minimized || !s.layer || !s.top)
        return ShowSystemMessageBox(s.mainWindow, CodePageToUtf8(text, TextCodePage()), CodePageToUtf8(caption, TextCodePage()), type);
    GxArchiveReader& archive = *s.layer->Services().archive;
    archive.PushArchiveDirectory();
    archive.SetArchiveDirectory(s.layer->Services().graphicsFolder.c_str());
    s.layer->SetCursor("arrow.bmp", false);
    archive.PushArchive();
    archive.SelectArchive("shared");
    const bool hidden = !s.layer->CursorShown();
    const int32_t buttons = (type & 0x0F) == MB_OKCANCEL ? ::MessageBox::kOkCancel : (type & 0x0F) == MB_YESNO ? ::MessageBox::kYesNo : 0;
    auto* box = new ::MessageBox(s.top, 1, 0, buttons, 0, caption.c_str(), text.c_str(), 0xFFFFFF, nullptr);
    box->SetClickSound("buttonclick.wav");
    for (int32_t id : {41, 42, 43, 44}) {
        const char* label = GetText(id);
        const char* text = label ? label : "";
        id == 41 ? box->SetOkText(text) : id == 42 ? box->SetCancelText(text) : id == 43 ? box->SetYesText(text) : box->SetNoText(text);
    }
    if (hidden)
        s.layer->ShowCursor(true);
    const int32_t answer = box->DoModal();
    delete box;
    if (hidden)
        s.layer->ShowCursor(false);
    archive.PopArchive();
    archive.PopArchiveDirectory();
    if ((type & 0x0F) == MB_YESNO)
        return answer == 3 ? IDYES : IDNO;
    return answer;
}

void ShowWriteFailure(int32_t textId, const std::string& file, const std::string& reason)
{
    const std::string name = PrintableName(file), why = PrintableName(reason);
    char text[1024];
    if (!FormatText(text, sizeof text, textId, "ss", name.c_str(), why.c_str()))
        std::snprintf(text, sizeof text, "%s: %s", name.c_str(), why.c_str());
    DebugPrint("%s\n", text);
    ShowMessageBox(text, GetText(1258) ? GetText(1258) : "", MB_OK);
}

TopWindow::TopWindow(int32_t width, int32_t height) : BaseWindow(nullptr, "top", 0, 0, width, height, 0) {}

int32_t TopWindow::KeyCommand(intptr_t keyData)
{
    HotkeyTable* hotkeys = Shell().hotkeys;
    if (!hotkeys)
        return 0;
    hotkeys->TrackAltKey(keyData, true);
    const int32_t row = hotkeys->FindKey(hotkeys->MakeKeyCode(keyData, nullptr, nullptr, nullptr), HotkeyTable::kAllTables);
    return row < 0 ? 0 : RunGlobalCommand(hotkeys->GetCommandId(row));
}

int32_t TopWindow::WMKeyDown(int32_t, intptr_t keyData) { return KeyCommand(keyData); }
int32_t TopWindow::WMSysKeyDown(int32_t, intptr_t keyData) { return KeyCommand(keyData); }

int32_t TopWindow::WMKeyUp(int32_t, intptr_t keyData)
{
    if (Shell().hotkeys)
        Shell().hotkeys->TrackAltKey(keyData, false);
    return 0;
}

int32_t TopWindow::WMSysKeyUp(int32_t virtualKey, intptr_t keyData) { return WMKeyUp(virtualKey, keyData); }

int32_t TopWindow::RunGlobalCommand(int32_t command)
{
    if (command != kScreenshotCommand)
        return 0;
    // Between frames the back buffer holds the frame before the one on screen, so the picture is
    // taken from the next frame drawn, before its flip.
    Shell().screenshotAsked = platform::Milliseconds();
    return 1;
}
