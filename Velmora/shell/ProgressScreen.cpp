// The progress screen and the four functions that loading code calls.
#include "Velmora/shell/ProgressScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "Pravel/ChartWindow.h"
#include "Pravel/ProgressBar.h"
#include "Pravel/ProgressDialog.h"
#include "Pravel/Scheduler.h"
#include "Pravel/Toolkit.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/ScreenTable.h"
#include "platform/Clock.h"
#include "platform/window/AppWindow.h"
#include "platform/window/InputScript.h"

namespace {
ProgressScreen* g_progress = nullptr;

// The toolkit's SetProgressStep reaches the screen through this.
void SetScreenProgressStep(double percent)
{
    if (g_progress)
        g_progress->step = std::isnan(percent) ? 0 : std::clamp(percent, 0.0, 100.0);
}

// One turn of the main loop inside a load: window messages and timers, but not the frame routine,
// whose frames "--frames" counts and whose clock "--events" reads; scripted input waits for the
// screen after the load. A quit the turn takes goes back for the main loop.
void RunLoadTurn()
{
    SuspendIdleTasks();
    platform::HoldScriptedEvents(true);
    const bool goOn = RunOneTurn();
    platform::HoldScriptedEvents(false);
    ResumeIdleTasks();
    if (!goOn)
        platform::PostQuitMessage(0);
}

// "--progress-log P": a line per whole percent the bar reaches, and with "--dump-dir" the frame
// that first shows P percent or more as "progressP.bmp".
void LogProgress(ProgressScreen& p)
{
    const CommandLineOptions& options = Shell().options;
    const int32_t whole = static_cast<int32_t>(p.displayed);
    if (options.progressLog < 0 || whole <= p.loggedPercent)
        return;
    const bool picture = p.loggedPercent < options.progressLog && whole >= options.progressLog;
    p.loggedPercent = whole;
    std::printf("progress %d\n", whole);
    std::fflush(stdout);
    if (picture && !options.dumpDir.empty())
        DumpLastFrame("progress" + std::to_string(options.progressLog) + ".bmp");
}
} // namespace

ProgressScreen::ProgressScreen(BaseWindow* parent, int32_t width, int32_t height)
    : BaseWindow(parent, "ProgressScreen", 0, 0, width, height, kScreenProgress)
{
    // The bar fills the frame the background draws for it at every display size.
    int32_t left = 30, top = 290, right = 770, bottom = 310;
    ScaleToScreen(&left, &top, nullptr);
    ScaleToScreen(&right, &bottom, nullptr);
    bar = new ProgressBar(this, 1010, left, top, right - left, bottom - top, 0, 128, 0x505050);
    bar->SetFillColor(150, 1);
    bar->SetEmptyColor(30, 1);
    bar->SetBorder(1, 1);
    bar->SetEmptyBevel(2, 1);
    bar->SetFillBevel(1, 1);
    bar->SetSteps(100, 1);
    g_progress = this;
    SetProgressStepHook(SetScreenProgressStep);
}

ProgressScreen::~ProgressScreen()
{
    SetProgressDialogMode(1);
    if (g_progress == this) {
        g_progress = nullptr;
        SetProgressStepHook(nullptr);
    }
}

void ProgressScreen::loadMemObjects()
{
    SetProgressDialogMode(0);
    if (!layer)
        return;
    layer->ShowCursor(false);
    GxArchiveReader& archive = *layer->Services().archive;
    archive.SetArchiveDirectory(layer->Services().graphicsFolder.c_str());
    archive.PushArchive();
    archive.SelectArchive("shared");
    if (!background)
        background = LoadScaledBitmap("Progress_BKG.bmp", -1);
    BaseWindow::loadMemObjects();
    archive.PopArchive();
    InvalidateTree();
}

void ProgressScreen::unloadMemObjects()
{
    if (!layer)
        return;
    layer->ShowCursor(true);
    BaseWindow::unloadMemObjects();
}

ProgressScreen* CurrentProgressScreen() { return g_progress; }

void SetProgress(double percent)
{
    ProgressScreen* p = g_progress;
    if (!p)
        return;
    if (p->step >= 1.0)
        RunLoadTurn();
    p = g_progress; // the turn may have closed the screen
    if (!p)
        return;
    const double value = std::isnan(percent) ? 0 : std::clamp(percent, 0.0, 100.0);
    if (value <= p->current)
        return;
    p->current = value;
    p->bar->SetValue(value / 100.0, 0);
    p->displayed = value;
    LogProgress(*p);
}

void ProgressStep()
{
    if (g_progress)
        SetProgress(std::clamp(g_progress->displayed + g_progress->step, 0.0, 100.0));
}

void FinishProgress()
{
    if (!g_progress)
        return;
    SetProgressDialogMode(1);
    SetProgress(100);
    // The player sees the full bar a moment. A headless run skips the wait: on its stepped clock
    // the wait would move the times of "--events" against its frames.
    if (!Shell().fixedClock)
        platform::SleepMilliseconds(1200);
}

void StepLoadProgress()
{
    if (GetProgressDialogMode())
        PumpProgressDialog();
    else
        ProgressStep();
}
