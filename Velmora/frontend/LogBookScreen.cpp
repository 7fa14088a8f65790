// The log book: the record text of a tab, a mission's results behind its link, and the way back.
#include "Velmora/frontend/LogBookScreen.h"

#include <cstdlib>
#include <cstring>

#include "Pravel/SimpleButton.h"
#include "Pravel/TextBox.h"
#include "Pravel/Toolkit.h"
#include "Velmora/frontend/PlayerLog.h"
#include "Velmora/frontend/SharedSkin.h"
#include "Velmora/graphics/GxLayer3Base.h"
#include "Velmora/shell/ScreenTable.h"

namespace {

// Runs a screen with two views in one text box: the record of the chosen tab, and the results of
// one mission opened from a link in it. Loading reads the record and builds the art, commands and
// links arrive through handleCommand, and both views are put up by SetText. shownMission tells
// which view is up, -1 for the record, and so decides what a link's number means; code that
// changes the view must keep it in step. gameMode remembers the tab while a mission is shown and
// across unloading.
struct LogBookButton {
    int32_t id, x, y;
    const char* bitmap;
};
// The order matters: loadMemObjects makes entry 0 a push button outside the tab group, makes the
// others latching tabs, and selects entry 1 at the start.
constexpr LogBookButton kLogBookButtons[4] = {
    {LogBookScreen::kOk, 640, 550, "OK_x640y550.bmp"},
    {LogBookScreen::kCampaignTab, 30, 115, "CMPN_x030y115.bmp"},
    {LogBookScreen::kSingleTab, 30, 170, "SNGL_x030y170.bmp"},
    {LogBookScreen::kTrainingTab, 30, 225, "TRNG_x030y225.bmp"},
};

// An id that is neither the campaign nor the single-mission tab gives 0, the mode of the training
// tab.
int32_t TabMode(int32_t tab) { return tab == LogBookScreen::kCampaignTab ? 2 : tab == LogBookScreen::kSingleTab ? 1 : 0; }

} // namespace

LogBookScreen::LogBookScreen(BaseWindow* parentWindow, int32_t width, int32_t height)
    : BaseWindow(parentWindow, "LogBook", 0, 0, width, height, kScreenLogBook)
{
    int32_t tx = 156, ty = 86, tw = 593, th = 433;
    ScaleToScreen(&tx, &ty, nullptr);
    ScaleToScreen(&tw, &th, nullptr);
    TextBoxScrollBar bar;
    bar.track = "red_track_vert.bmp";
    bar.up = "red_up_vert.bmp";
    bar.down = "red_down_vert.bmp";
    bar.thumb = "red_thumb_vert.bmp";
    text = new SharedSkinTextBox(this, kText, tx, ty, tw, th, nullptr, GetDefaultFont(), 1, bar);
    text->SetTextColor(0xE4E4E4);
    text->border = 0;
}

// The header only declares RadioGroup, so the destructor has to be defined where the type is
// complete for the unique_ptr to delete it.
LogBookScreen::~LogBookScreen() { tabs.reset(); }

PlayerLog* LogBookScreen::Log() const { return log ? log : GetPlayerLog(); }

void LogBookScreen::loadMemObjects()
{
    if (layer) {
        GxArchiveReader& archive = *layer->Services().archive;
        archive.SetArchiveDirectory(layer->Services().graphicsFolder.c_str());
        // One archive whichever case the name is written in: the path layer finds "logbook".
        archive.SelectArchive("LogBook");
        if (!background)
            background = LoadScaledBitmap("LOG3.bmp", -1);
        // Built on the first load only. Unloading keeps the buttons, so on the next load the
        // latched tab still agrees with gameMode.
        if (!buttons[0]) {
            tabs = std::make_unique<RadioGroup>(3, 1);
            for (size_t i = 0; i < 4; ++i) {
                const auto& b = kLogBookButtons[i];
                buttons[i] = new SimpleButton(this, b.id, b.x, b.y, b.bitmap, 2, i == 0 ? SimpleButton::kPush : SimpleButton::kLatch);
                if (i > 0) {
                    tabs->Add(buttons[i]);
                    buttons[i]->SetGroup(tabs.get());
                }
            }
            // Matches gameMode's starting value of 2.
            tabs->Select(buttons[1]);
        }
    }
    BaseWindow::loadMemObjects();
    // A reopened screen starts at the tab's record, not at the mission left open. Read has to come
    // before ShowRecord, which builds its text from that record.
    shownMission = -1;
    if (PlayerLog* record = Log())
        record->Read();
    ShowRecord(gameMode);
    InvalidateTree();
}

void LogBookScreen::unloadMemObjects()
{
    if (PlayerLog* record = Log())
        record->ClearMissionResults();
    if (text)
        text->Clear();
    recordText.clear();
    if (layer && background) {
        layer->FreeImage(background);
        background = nullptr;
    }
    BaseWindow::unloadMemObjects();
}

void LogBookScreen::SetText(std::string markup)
{
    if (!text)
        return;
    // The box is emptied before the string behind its text is replaced, so the order holds even if
    // its runs point into that string. Empty markup leaves the box blank.
    text->Clear();
    recordText = std::move(markup);
    if (!recordText.empty())
        text->SetMarkupText(recordText.data(), static_cast<int32_t>(recordText.size()), 0);
    text->InvalidateThisWin();
}

void LogBookScreen::ShowRecord(int32_t mode)
{
    PlayerLog* record = Log();
    SetText(record ? record->BuildRecordText(mode) : std::string());
}

int32_t LogBookScreen::handleCommand(int32_t command, intptr_t value)
{
    switch (command) {
    case kOk:
        ShowScreen(kScreenMainMenu, true);
        DestroyScreen(7);
        return 1;
    case kCampaignTab:
    case kSingleTab:
    case kTrainingTab:
        gameMode = TabMode(command);
        shownMission = -1;
        ShowRecord(gameMode);
        return 0;
    case kText: {
        const auto* link = reinterpret_cast<const MarkupLink*>(value);
        if (!link)
            return 0;
        // The same number means different things by view. From the record, 3 opens mission 3 and
        // sets shownMission to 3; a 1 clicked there is then goal 1 of mission 3, and -1 leads back
        // to the record.
        const int32_t n = static_cast<int32_t>(std::strtol(link->arguments[0], nullptr, 10));
        if (n == -1) {
            shownMission = -1;
            ShowRecord(gameMode);
        } else if (shownMission >= 0) {
            // A goal of the shown mission: its message, and the text stays.
            if (PlayerLog* record = Log())
                record->ShowMissionGoalMessage(shownMission, n);
        } else if (PlayerLog* record = Log()) {
            const std::string mission = record->BuildMissionResultText(n);
            // Without a result text the record stays up and shownMission stays -1, so the next
            // link is again read as a mission.
            if (!mission.empty()) {
                shownMission = n;
                SetText(mission);
            }
        }
        return 0;
    }
    default: return 0;
    }
}

// Escape and Enter both leave by the OK button's command, so there is one way out to maintain.
int32_t LogBookScreen::WMChar(int32_t code, int32_t)
{
    if (code == 27 || code == 13) {
        SendWindowCommand(this, kOk, 0);
        return 1;
    }
    return 0;
}
