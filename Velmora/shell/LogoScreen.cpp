// The logo screen: splash, version read-out, time-out and the clicks that skip it.
#include "Velmora/shell/LogoScreen.h"

#include <algorithm>

#include "Pravel/ReadOut.h"
#include "Pravel/Scheduler.h"
#include "Pravel/Toolkit.h"
#include "Velmora/shell/ScreenTable.h"
#include "platform/Clock.h"

// Shows the splash picture with the version number and decides when to move on. Loading starts one
// timer, which a click replaces with a short one. The timer, Space and Enter lead to Advance,
// which does nothing until loadingFinished is set, while a quick second click goes straight to the
// main menu. Unloading and destruction both stop the timer.
int32_t LogoVersionValue(uint32_t mostSignificant, uint32_t leastSignificant)
{
    // The caps keep the result within 0 to 999: 1 and 27 give 127, 12 and 150 give 999.
    return static_cast<int32_t>(std::min<uint32_t>(leastSignificant, 99) + 100 * std::min<uint32_t>(mostSignificant, 9));
}

LogoScreen::LogoScreen(BaseWindow* parent, int32_t width, int32_t height, int32_t versionNumber)
    : BaseWindow(parent, "Logo", 0, 0, width, height, kScreenLogo), versionValue(versionNumber)
{
}

LogoScreen::~LogoScreen() { StopTimeout(); }

void LogoScreen::loadMemObjects()
{
    if (!layer)
        return;
    // The archive stays selected: the widgets load their bitmaps from it when they are shown.
    GxArchiveReader& archive = *layer->Services().archive;
    archive.SetArchiveDirectory(layer->Services().graphicsFolder.c_str());
    archive.SelectArchive("logo");
    if (!background)
        background = LoadScaledBitmap("splash7.bmp", -1);
    if (!version) {
        int32_t vx = 410, vy = 586;
        ScaleToScreen(&vx, &vy, nullptr);
        version = new StripReadOut(this, 12, vx, vy, 3, 11, 0, "verdigits.bmp", 0, 0);
        version->SetValue(versionValue, 0);
    }
    BaseWindow::loadMemObjects();
    // A repeated load keeps a timer that already runs, so the wait does not start over.
    if (!timer)
        StartTimeout(kTimeout);
    InvalidateTree();
}

void LogoScreen::unloadMemObjects()
{
    StopTimeout();
    BaseWindow::unloadMemObjects();
}

void LogoScreen::StopTimeout()
{
    if (timer)
        StopTimer(timer);
    timer = nullptr;
}

void LogoScreen::StartTimeout(uint32_t interval)
{
    StopTimeout();
    timer = StartTimer(0, interval);
}

void LogoScreen::Advance()
{
    if (!loadingFinished)
        return;
    StopTimeout();
    ShowScreen(LogoNextScreen(), true);
}

void LogoScreen::WMTimer(TimerEvent*, uintptr_t)
{
    // The timer is one-shot in effect: advancing stops it, and before loading ends it runs again.
    Advance();
}

void LogoScreen::WMLButtonDown(int32_t, int32_t)
{
    const int64_t now = platform::Milliseconds();
    if (clickStamp == -1)
        clickStamp = now;
    StopTimeout();
    // The first click has just set the stamp to now, so it counts as single. A second one 200 ms
    // later takes the other branch; after 350 ms it is single again.
    if (now == clickStamp || now - clickStamp >= kDoubleClick) {
        // One millisecond beyond the double-click span, which leaves time for the second click.
        timer = StartTimer(0, kClickDelay);
    } else {
        clickStamp = now;
        ShowScreen(kScreenMainMenu, true);
        return;
    }
    clickStamp = now;
}

int32_t LogoScreen::WMChar(int32_t code, int32_t)
{
    if (code != ' ' && code != '\r')
        return 0;
    Advance();
    return 1;
}
