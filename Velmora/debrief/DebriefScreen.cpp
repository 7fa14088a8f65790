// The debrief screen and its status pane.
#include "Velmora/debrief/DebriefScreen.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Pravel/BButton.h"
#include "Pravel/TextBox.h"
#include "Pravel/Toolkit.h"
#include "Velmora/command/WidgetFactory.h"
#include "Velmora/debrief/ReplayScreen.h"
#include "Velmora/goals/ScoreManager.h"
#include "Velmora/multiplayer/MPSession.h"
#include "Velmora/graphics/GxLayer3Base.h"
#include "dibutils/GxServices.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/shell/MainWindow.h"
#include "Velmora/shell/ScreenTable.h"
#include "platform/Paths.h"
#include "platform/window/AppWindow.h"
#include "platform/window/WindowMessages.h"

namespace {

// Runs the screen shown after a mission, with a status pane for the goals and a replay pane that
// two radio buttons switch between. Loading the status pane fetches the score manager and builds
// its text once; a click on a goal's link shows that goal's message. OK passes the score manager
// to the installed recorder, or deletes it, then moves to the next screen and posts a request to
// destroy this one. The recorder and the last game mode are kept outside the screen and outlast
// it.
MissionResultRecorder g_recorder;
// Stays -1 until a finished mission has been recorded.
int32_t g_lastGameMode = -1;

std::string DebriefInterfaceFolder()
{
    const InstallFolders& f = GetInstallFolders();
    return f.interface.empty() ? platform::JoinPath(f.root, "interface") : f.interface;
}

// The debrief's art lies in the archive "debrief" of the interface folder; it stays selected
// while the screen's own widgets load their bitmaps.
void SelectDebriefArchive(GxLayer3Base* layer)
{
    if (!layer || !layer->Services().archive)
        return;
    GxArchiveReader& archive = *layer->Services().archive;
    archive.SetArchiveDirectory(DebriefInterfaceFolder().c_str());
    archive.SelectArchive("debrief");
}

constexpr int32_t kDebriefEnterKey = 13;

} // namespace

// Bit 30 of a key message's data is set when the key was already down: 0x40000001 is a repeat,
// 0x00000001 a first press.
bool IsKeyRepeat(intptr_t keyData) { return (static_cast<uint64_t>(keyData) >> 30 & 1) != 0; }

// Accepts a text only if all of it is a decimal number that fits 32 bits, with an optional sign:
// \"-12\" gives -12, while \"\", \"+\", \" 12\" and \"12a\" are refused. The id is written on
// success alone and may be null when just the check is wanted.
bool ParseGoalLinkId(const char* text, int32_t* id)
{
    if (!text || !*text)
        return false;
    const char* p = text;
    if (*p == '-' || *p == '+')
        ++p;
    if (!*p)
        return false;
    for (const char* q = p; *q; ++q)
        if (*q < '0' || *q > '9')
            return false;
    // strtoll reports overflow through errno but never resets it, so an old error would make a
    // good number fail.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    // The range check catches numbers that fit a long long but not the result, such as 2147483648.
    if (errno != 0 || *end != 0 || value < INT32_MIN || value > INT32_MAX)
        return false;
    if (id)
        *id = static_cast<int32_t>(value);
    return true;
}

std::string GoalLinkMessage(const ScoreManager& score, int32_t goalId, std::string* caption)
{
    const GoalResult* row = score.FindGoalRow(goalId);
    // An unknown goal gives an empty text and leaves the caption untouched; handleCommand then
    // shows no message box.
    if (!row)
        return "";
    if (caption)
        *caption = row->name;
    return row->achieved ? row->successText : row->failureText;
}

void SetMissionResultRecorder(MissionResultRecorder recorder) { g_recorder = std::move(recorder); }
int32_t LastDebriefGameMode() { return g_lastGameMode; }

DebriefStatusPane::DebriefStatusPane(BaseWindow* parent, int32_t x, int32_t y, int32_t w, int32_t h)
    : BaseWindow(parent, "StatusScreen", x, y, w, h, DebriefScreen::kStatusPane)
{
}

DebriefStatusPane::~DebriefStatusPane() { unloadMemObjects(); }

void DebriefStatusPane::loadMemObjects()
{
    BaseWindow::loadMemObjects();
    score = GetScoreManager();
    // Built once: the text and "debrief.txt" describe the mission as it ended.
    if (score && markup.empty()) {
        ScoreManager::FileFailure failure;
        markup = score->BuildGoalsText(true, true, &failure);
        // A failure to write the file is only noted here. RecordMissionResult reports it when the
        // player leaves the screen.
        unwrittenFile = failure.file;
        unwrittenReason = failure.reason;
    }
    // The box is made on the first load and kept, so loading the pane again does not add a second
    // one.
    if (!box) {
        TextBoxScrollBar bar;
        bar.track = "red_track_vert.bmp";
        bar.up = "red_up_vert.bmp";
        bar.down = "red_down_vert.bmp";
        bar.thumb = "red_thumb_vert.bmp";
        bar.arrowW = bar.arrowH = 20;
        box = new TextBox(this, kTextBoxId, 0, 0, w, h, nullptr, GetDefaultFont(), 1, bar);
        box->backColour = 0x00201008; // a dark console blue (0x00BBGGRR)
        box->SetMargins(12, 10);
        box->SetFontFolder(GetInstallFolders().graphics.c_str());
        // The box is handed a copy, so markup stays as built and remains the sign that the text
        // need not be built again.
        std::vector<char> text(markup.begin(), markup.end());
        box->SetMarkupText(text.data(), static_cast<int32_t>(text.size()), 0);
        box->Show();
    }
}

void DebriefStatusPane::unloadMemObjects() { BaseWindow::unloadMemObjects(); }

int32_t DebriefStatusPane::handleCommand(int32_t id, intptr_t value)
{
    lastCommand = id;
    // For the text box, value carries a pointer to the clicked MarkupLink, so it must not be read
    // as one for another id. Without a score manager, as after RecordMissionResult, clicks do
    // nothing.
    if (id != kTextBoxId || !score || !value)
        return 1;
    const auto* link = reinterpret_cast<const MarkupLink*>(value);
    int32_t goal = 0;
    if (!ParseGoalLinkId(link->arguments[0], &goal))
        return 1;
    std::string caption;
    const std::string text = GoalLinkMessage(*score, goal, &caption);
    if (!text.empty())
        ShowMessageBox(text, caption, platform::MB_OK);
    return 1;
}

// Takes ownership: the recorder receives the score manager and must see to its release, and
// without a recorder it is deleted here. The caller must not use the pointer afterwards.
void RecordFinishedMission(ScoreManager* taken)
{
    g_lastGameMode = 8;
    if (g_recorder)
        g_recorder(taken, 8);
    else
        delete taken;
}

void DebriefStatusPane::RecordMissionResult()
{
    // The score manager may be gone once this returns, so the pane's own pointer is cleared next.
    RecordFinishedMission(ForgetScoreManager());
    score = nullptr;
    // The text on the screen stands; the player hears that its file was not kept.
    if (!unwrittenFile.empty())
        ShowWriteFailure(1711, unwrittenFile, unwrittenReason);
    // Cleared so that another OK before the screen is destroyed does not report the same failure
    // again.
    unwrittenFile.clear();
}

DebriefScreen::DebriefScreen(BaseWindow* parent, int32_t width, int32_t height, bool modeFlag)
    : BaseWindow(parent, "DebriefScreen", 0, 0, width, height, 7), mode(modeFlag)
{
}

DebriefScreen::~DebriefScreen()
{
    unloadMemObjects();
    // The radio group is created without a parent window, so the screen has to delete it itself.
    delete buttons;
}

void DebriefScreen::loadMemObjects()
{
    if (!layer)
        return;
    SelectDebriefArchive(layer);
    if (!background)
        background = LoadScaledBitmap("MISSIONdebrief_BKG.bmp", -1);
    if (!buttons) {
        // Static, so the definitions outlive this call. Each row is reset before it is filled, so
        // nothing from an earlier screen remains in it.
        static WidgetDefinition definitions[3] = {};
        const struct {
            int32_t id, x, y, style;
            const char* bitmap;
        } kButtons[] = {{kStatusButton, 25, 110, 1, "MSDEBRIEFstatus_x25y110.bmp"},
                        {kReplayButton, 25, 165, 1, "MSDEBRIEFreplay_x25y165.bmp"},
                        {kOkButton, 640, 550, 0, "MSDEBRIEFokay_x640y550.bmp"}};
        for (int i = 0; i < 3; ++i) {
            definitions[i] = WidgetDefinition{};
            definitions[i].id = kButtons[i].id;
            definitions[i].x = kButtons[i].x;
            definitions[i].y = kButtons[i].y;
            definitions[i].height = 2;
            definitions[i].style = kButtons[i].style;
            definitions[i].text = kButtons[i].bitmap;
            definitions[i].type = 5;
        }
        CreateWidgetsFromDefinitions(this, definitions, 3, GetDefaultFont());
        buttons = new RadioGroup(2, 1);
        // The order matters: status becomes index 0, which is selected below. OK stays outside the
        // group, as it leaves the screen and has no pane to mark.
        for (int32_t id : {kStatusButton, kReplayButton})
            if (auto* b = dynamic_cast<BButton*>(FindChildById(id)))
                buttons->Add(b);
        int32_t px = 205, py = 85, pw = 520, ph = 445;
        ScaleToScreen(&px, &py, nullptr);
        ScaleToScreen(&pw, &ph, nullptr);
        // Both panes are overlays; the one attached as the pop-up shows.
        status = new DebriefStatusPane(this, px, py, pw, ph);
        replay = new ReplayScreen(this, "ReplayScreen", px, py, pw, ph, 0);
        replay->id = kReplayPane;
        AddOverlay(status);
        AddOverlay(replay);
        replay->Hide();
    }
    BaseWindow::loadMemObjects();
    // The pane's scroll bar and fonts come from the graphics folder's shared archive.
    layer->Services().archive->SetArchiveDirectory(layer->Services().graphicsFolder.c_str());
    // Each load starts on the status pane. The selected button, current and the attached pop-up
    // must agree, since handleCommand ignores the button of the pane that current names.
    buttons->SelectIndex(0);
    current = kStatusPane;
    AttachPopup(status);
    status->loadMemObjects();
    status->Show();
    InvalidateTree();
    // Within this block current is the session and hides the pane field of the same name.
    if (MPSession* current = GetSession()) {
        if (!session)
            session = std::make_unique<DebriefSessionLink>(this);
        if (!session->Open())
            session->Open(*current);
    }
}

void DebriefScreen::WMTimer(TimerEvent* event, uintptr_t userData)
{
    // The session link sees each timer first; those it does not claim go on to the base window.
    if (!session || !session->OnTimer(userData))
        BaseWindow::WMTimer(event, userData);
}

void DebriefScreen::unloadMemObjects() { BaseWindow::unloadMemObjects(); }

int32_t DebriefScreen::WMChar(int32_t code, int32_t)
{
    // Enter is taken as its key goes down (WMKeyDown), where a held key's repeats show.
    return code == kDebriefEnterKey ? 1 : 0;
}

int32_t DebriefScreen::WMKeyDown(int32_t virtualKey, intptr_t keyData)
{
    if (virtualKey != platform::VK_RETURN)
        return 0;
    // Repeats are swallowed without acting, so an Enter still held from an earlier screen does not
    // close this one at once.
    if (!IsKeyRepeat(keyData))
        handleCommand(kOkButton, 0);
    return 1;
}

int32_t DebriefScreen::handleCommand(int32_t id, intptr_t value)
{
    switch (id) {
    case kStatusButton:
    case kReplayButton: {
        const int32_t pane = id == kStatusButton ? kStatusPane : kReplayPane;
        if (pane == current)
            return 1;
        current = pane;
        BaseWindow* shown = pane == kStatusPane ? static_cast<BaseWindow*>(status) : replay;
        AttachPopup(shown);
        shown->Show();
        InvalidateTree();
        return 1;
    }
    case kOkButton:
        // Comes before the change of screen, so the result is recorded and a write failure shown
        // while this screen still exists.
        if (status)
            status->RecordMissionResult();
        // With an open session the players go back to their room on the multiplayer screen;
        // otherwise the main menu follows.
        if (session && session->Open()) {
            session->BackToRoom();
            ShowScreen(kScreenMultiplayer, true);
        } else {
            ShowScreen(kScreenMainMenu, true);
        }
        DestroyScreen(kScreenGameContainer);
        // Destroyed once this handler has returned.
        if (platform::AppWindow* window = Shell().mainWindow)
            platform::PostWindowMessage(window, kDestroyScreenMessage, 7, 0);
        return 1;
    default: return BaseWindow::handleCommand(id, value);
    }
}
