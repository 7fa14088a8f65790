// The progress dialog and the functions that drive the one open dialog.
#include "Pravel/ProgressDialog.h"

#include <algorithm>

#include "Pravel/ControlBitmap.h"
#include "Pravel/ProgressBar.h"
#include "Pravel/ScreenSize.h"
#include "Pravel/StaticText.h"
#include "Pravel/Toolkit.h"
#include "platform/Clock.h"

namespace {

ProgressDialog* g_open = nullptr;
ProgressStepHook g_stepHook = nullptr;
ProgressTitleLookup g_titleLookup = nullptr;

constexpr int32_t kDefaultTitleId = 982;
constexpr int64_t kFullBarPauseMs = 1200;

double Held(double v, double low, double high) { return std::max(low, std::min(v, high)); }

} // namespace

void SetProgressTitleLookup(ProgressTitleLookup lookup) { g_titleLookup = lookup; }

ProgressDialog::ProgressDialog(BaseWindow* owner, int32_t dialogId, int32_t px, int32_t py, int32_t width, int32_t height, int32_t barH,
                               const char* titleText, double stepSize, double low, double high)
    : FramedDialog(owner, 0, dialogId, px, py, width < 0 ? 250 : width, height < 0 ? 70 : height), barHeight(barH < 0 ? 15 : barH),
      minimum(low), maximum(high), step(stepSize), target(low), value(low)
{
    const char* text = titleText ? titleText : g_titleLookup ? g_titleLookup(kDefaultTitleId) : "";
    title = std::string(text ? text : "").substr(0, 255);
    titleLine = new StaticText(this, dialogId + 1, w / 2, 15, title.c_str(), nullptr, nullptr, 0, 0, StaticText::kAlignCentre);
    titleLine->textColour = 0xFFFFFF;
    bar = new ProgressBar(this, dialogId + 2, 15, h - barHeight - 15, w - 30, barHeight, 0.0, 150, 30);
    bar->SetFillColor(150, 1);
    bar->SetEmptyColor(30, 1);
    bar->SetBorder(1, 1);
    bar->SetEmptyBevel(2, 1);
    bar->SetFillBevel(1, 1);
    bar->SetSteps(100, 1);
    ArchiveScope shared("shared");
    SetBackground("gen_dlg_MIDMID.bmp");
    SetFrameBitmaps("gen_dlg_UPLFT.bmp", "gen_dlg_UPRT.bmp", "gen_dlg_BTMLFT.bmp", "gen_dlg_BTMRT.bmp", "gen_dlg_UPMID.bmp",
                    "gen_dlg_BTMMID.bmp", "gen_dlg_MIDLFT.bmp", "gen_dlg_MIDRT.bmp");
}

ProgressDialog::~ProgressDialog()
{
    // Deleted elsewhere (the toolkit's shut-down): the functions must not reach it any more.
    if (g_open == this)
        g_open = nullptr;
}

void ProgressDialog::SetTitle(const char* text)
{
    if (!text)
        return;
    title = std::string(text).substr(0, 255);
    if (!title.empty())
        titleLine->SetText(title.c_str());
    InvalidateWin(this);
}

void ProgressDialog::SetValue(double v)
{
    if (!(v > value))
        return;
    value = Held(v, minimum, maximum);
    // The bar runs a frame itself when it visibly changes.
    bar->SetValue(value * 0.01, 0);
    target = value;
}

void ProgressDialog::SetStep(double s) { step = Held(s, 0, maximum); }

void ProgressDialog::Step()
{
    target = Held(target + step, minimum, maximum);
    SetValue(target);
}

void ProgressDialog::Restart()
{
    SetValue(minimum);
    target = minimum;
}

void OpenProgressDialog() { OpenProgressDialogSized(250, 70, 15); }

void OpenProgressDialogSized(int32_t width, int32_t height, int32_t barHeight)
{
    CloseProgressDialog();
    int32_t sw = 0, sh = 0;
    GetScreenSize(&sw, &sh);
    BaseWindow* top = GetRootWindow();
    g_open = new ProgressDialog(top, 0, sw / 2 - width / 2, sh / 2 - height / 2, width, height, barHeight, nullptr, 1, 0, 100);
    if (GxLayer3Base* layer = GetGraphicsContext())
        layer->ShowCursor(false);
    SetFocusWindow(nullptr);
    g_open->ShowDialog();
    BaseWindow::InvalidateWin(g_open);
    if (top)
        top->InvalidateTree();
    RunFrameHook();
}

void PumpProgressDialog()
{
    if (g_open)
        g_open->Step();
}

void SetProgressTitle(const char* text)
{
    if (!g_open)
        return;
    g_open->SetTitle(text);
    RunFrameHook();
}

void RestartProgress()
{
    if (g_open)
        g_open->Restart();
}

void SetProgressStep(double s)
{
    if (g_open)
        g_open->SetStep(s);
    if (g_stepHook)
        g_stepHook(s);
}

void SetProgressStepHook(ProgressStepHook hook) { g_stepHook = hook; }

void SetProgressValue(double v)
{
    if (g_open)
        g_open->SetValue(v);
}

void CloseProgressDialog()
{
    if (!g_open)
        return;
    ProgressDialog* dialog = g_open;
    dialog->SetValue(dialog->maximum);
    platform::SleepMilliseconds(kFullBarPauseMs);
    dialog->Hide();
    g_open = nullptr;
    delete dialog;
    if (GxLayer3Base* layer = GetGraphicsContext())
        layer->ShowCursor(true);
}

ProgressDialog* GetProgressDialog() { return g_open; }
