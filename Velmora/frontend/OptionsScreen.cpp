// The options screen's frame: background, tab buttons, OK and Cancel, the two defaults buttons
// and the six panels, one of them shown at a time.
#include "Velmora/frontend/OptionsScreen.h"

#include <cstdio>
#include <cstring>

#include "Pravel/BButton.h"
#include "Pravel/ControlBitmap.h"
#include "Pravel/Font.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/StaticText.h"
#include "Pravel/Toolkit.h"
#include "Velmora/frontend/EditCommandPanel.h"
#include "Velmora/frontend/GraphicOptionsPanel.h"
#include "Velmora/frontend/MultiplayerOptionsPanel.h"
#include "Velmora/frontend/OptionsTabs.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/ScreenTable.h"
#include "Velmora/shell/TextLookup.h"
#include "platform/Text.h"

namespace {

// The screen the session's notices reach; null while none is open to them.
OptionsScreen* g_notified = nullptr;

// Runs the options as one screen with six panels, of which the current tab's is attached as the
// popup. Loading fills every panel from the configuration and refreshes it; edits then stay in the
// panels until OK applies them all and writes the files, or Cancel reverts them. Both then go to
// the return screen, except when Cancel has to switch the display back. Tab ids run from 9415 to
// 9420 and panel ids from 9405 to 9410 in the same order, so both lead to the same slot of the
// panel array. A session client's screen also registers itself in g_notified while open, to take
// over rule changes.
struct FrameButton {
    int32_t id, x, y;
    const char* bitmap;
};
// The order matters: a button's position here is its index in the radio group, which
// SelectTabIndex gets as tab id minus kFirstTab.
constexpr FrameButton kTabButtons[6] = {
    {9415, 25, 110, "Options_GAME_x25_y110.bmp"},      {9416, 25, 165, "Options_3D_x25_y165.bmp"},
    {9417, 25, 220, "Options_CREW_x25_y220.bmp"},      {9418, 25, 275, "Options_SOUND_x25_y275.bmp"},
    {9419, 25, 330, "Options_CONTROLS_x25y330.bmp"},   {9420, 25, 385, "Options_MULTIPLAYER_x25y385.bmp"},
};

// Apply and revert orders of the panels, by tab.
constexpr int32_t kApplyOrder[6] = {9420, 9419, 9418, 9417, 9416, 9415};
constexpr int32_t kLoadOrder[6] = {9420, 9419, 9418, 9417, 9416, 9415};
// Graphics comes last here, because its revert can end the Cancel command at once; any panel
// placed after it would then keep its changes.
constexpr int32_t kRevertOrder[6] = {9420, 9419, 9418, 9417, 9415, 9416};

// The tabs whose two defaults buttons mean every aid on and every aid off; the others have a
// single set of start-up defaults.
bool AidTab(int32_t tab) { return tab == OptionsScreen::kTabGame || tab == OptionsScreen::kTabCrew || tab == OptionsScreen::kTabMultiplayer; }

} // namespace

void OpenOptionsScreen(int32_t returnScreen)
{
    // The screen is looked up only after it is shown. The return screen has to be given at each
    // opening, since unloadMemObjects puts it back to the main menu.
    ShowScreen(kScreenOptions, true);
    if (auto* options = dynamic_cast<OptionsScreen*>(GetScreen(kScreenOptions)))
        options->SetReturnScreen(returnScreen);
}

OptionsScreen::OptionsScreen(BaseWindow* parentWindow, int32_t width, int32_t height, OptionsHost* optionsHost)
    : BaseWindow(parentWindow, "Options", 0, 0, width, height, kScreenOptions), host(optionsHost ? *optionsHost : DefaultOptionsHost())
{
    // Chosen once, when the screen is made; later openings start on the tab that was left current.
    currentTab = host.SessionRole() != OptionsHost::kNoSession ? kTabMultiplayer : kTabGame;
    GxArchiveReader* archive = layer ? layer->Services().archive : nullptr;
    if (archive) {
        // Paired with the pop further down, so the caller's archive directory is in force again
        // once the controls are built.
        archive->PushArchiveDirectory();
        archive->SetArchiveDirectory(layer->Services().graphicsFolder.c_str());
    }
    {
        ArchiveScope options("options");
        // Built in this order; each is kept by tab.
        panels[kTabControls - kFirstTab] = new EditCommandPanel(this, host);
        panels[kTab3D - kFirstTab] = new GraphicOptionsPanel(this, host);
        panels[kTabCrew - kFirstTab] = new CrewOptionsPanel(this, host);
        panels[kTabSound - kFirstTab] = new SoundOptionsPanel(this, host);
        panels[kTabGame - kFirstTab] = new GameOptionsPanel(this, host);
        panels[kTabMultiplayer - kFirstTab] = new MultiplayerOptionsPanel(this, host);
        for (OptionsPanel* panel : panels)
            AddOverlay(panel);
        // The controls built here get screen pixels, because scaled is not set until the end of
        // the constructor.
        auto place = [](int32_t px, int32_t py) {
            ScaleToScreen(&px, &py, nullptr);
            return GxPoint{px, py};
        };
        GxPoint at = place(640, 550);
        new SimpleButton(this, kOk, at.x, at.y, "Options_ok_x640_y550.bmp", 2, SimpleButton::kPush);
        at = place(495, 550);
        new SimpleButton(this, kCancel, at.x, at.y, "Options_Cancel_x495_y550.bmp", 2, SimpleButton::kPush);
        tabs = new RadioGroup(6, 1);
        for (const FrameButton& t : kTabButtons) {
            at = place(t.x, t.y);
            auto* b = new SimpleButton(this, t.id, at.x, at.y, t.bitmap, 2, SimpleButton::kLatch);
            b->SetCursorBitmap("hand.bmp");
            tabs->Add(b);
        }
        // Both buttons were made just above as children of this screen, so the lookup finds them
        // and the cast needs no check.
        for (int32_t id : {kOk, kCancel})
            static_cast<BaseWidget*>(FindChildById(id))->SetCursorBitmap("hand.bmp");
    }
    if (archive)
        archive->PopArchiveDirectory();
    SetBitmapName("Options_BKG.bmp");
    scaled = 1;
}

OptionsScreen::~OptionsScreen()
{
    // A notice that comes after this must not reach a deleted screen.
    if (g_notified == this)
        g_notified = nullptr;
    // The tab buttons are detached from the radio group before it is deleted, as they may outlive
    // it.
    for (const FrameButton& t : kTabButtons)
        if (auto* b = dynamic_cast<BButton*>(FindChildById(t.id)))
            b->SetGroupOf(nullptr);
    delete tabs;
    // Only a pointer to one of the panels deleted below, so it is dropped and not deleted.
    popup = nullptr;
    for (OptionsPanel* panel : panels) {
        // Taken off the overlay list before the delete, so the list does not hold a dead panel.
        RemoveOverlay(panel);
        delete panel;
    }
}

OptionsPanel* OptionsScreen::GetPanel(int32_t panelId) const
{
    // An id outside the range gives null, which callers have to check: 9406 gives slot 1, 9411
    // gives null.
    return panelId >= 9405 && panelId <= 9410 ? panels[static_cast<size_t>(panelId - 9405)] : nullptr;
}

void OptionsScreen::SetReturnScreen(int32_t screen)
{
    returnScreen = screen;
    // The graphics panel is told as well, because its display lists depend on where the options
    // return to.
    if (auto* graphics = dynamic_cast<GraphicOptionsPanel*>(GetPanel(9406)))
        graphics->EnableDisplayLists(screen);
}

bool OptionsScreen::AllowsHotkeys() const
{
    const auto* controls = dynamic_cast<const EditCommandPanel*>(GetPanel(9409));
    // Hotkeys are held back only while the controls tab is current and its panel is waiting; on
    // every other tab they stay allowed.
    return !(currentTab == kTabControls && controls && controls->Waiting());
}

void OptionsScreen::SelectTabIndex(int32_t index)
{
    // Moves the latched button only; currentTab and the attached panel are ShowTab's work.
    if (tabs && index >= 0 && index < 6)
        tabs->SelectIndex(index);
}

bool OptionsScreen::OnMultiplayerOptionsNotify(int32_t reason)
{
    // Only reason 9 is taken, and only while a client's screen is open; otherwise the caller gets
    // false and nothing changes.
    if (reason != 9 || !g_notified)
        return false;
    DebugPrint("Options Update Notify Msg!\n");
    if (OptionsPanel* panel = g_notified->GetPanel(9410)) {
        // Reloads the multiplayer panel alone, so unsaved edits on the other tabs survive a change
        // of the host's rules.
        panel->LoadFromSettings();
        panel->Refresh();
    }
    g_notified->InvalidateTree();
    return true;
}

void OptionsScreen::loadMemObjects()
{
    // Cleared until the load is nearly done, so no notice can reach panels that are only half set
    // up.
    g_notified = nullptr;
    GxArchiveReader* archive = layer ? layer->Services().archive : nullptr;
    if (archive) {
        archive->PushArchiveDirectory();
        archive->PushArchive();
        archive->SetArchiveDirectory(layer->Services().graphicsFolder.c_str());
        archive->SelectArchive("options");
    }
    // Opened while a mission runs, the options go back to it.
    if (host.GameContainerExists())
        returnScreen = kScreenGameContainer;
    // Called before the base class loads the children, so buttons made at the first opening are
    // loaded along with the rest.
    UpdateDefaultsButtons();
    for (int32_t tab : kLoadOrder)
        panels[static_cast<size_t>(tab - kFirstTab)]->LoadFromSettings();
    // A second pass, so that every panel has its settings before any control is refreshed.
    for (OptionsPanel* panel : panels)
        panel->Refresh();
    BaseWindow::loadMemObjects();
    // Set to its own value again to pass it on to the graphics panel, which may not have seen the
    // change made above.
    SetReturnScreen(returnScreen);
    SelectTabIndex(currentTab - kFirstTab);
    popup = nullptr;
    AttachPopup(CurrentPanel());
    // A player who joined a session follows the host's rules as they change.
    if (host.SessionRole() == OptionsHost::kClient)
        g_notified = this;
    if (archive) {
        // Popped in the reverse order of the pushes.
        archive->PopArchive();
        archive->PopArchiveDirectory();
    }
    InvalidateTree();
}

void OptionsScreen::unloadMemObjects()
{
    if (g_notified == this)
        g_notified = nullptr;
    // Tested before the return screen is reset below, which would lose the fact that a mission is
    // being resumed.
    if (returnScreen == kScreenGameContainer)
        KeyRepeatEnabled = 0;
    // The next opening says where it came from; the main menu does not.
    returnScreen = kScreenMainMenu;
    if (popup) {
        popup->Hide();
        popup = nullptr;
    }
    BaseWindow::unloadMemObjects();
}

// Keys matter only to the controls tab, where they can be bound. On the other tabs this and the
// three handlers after it return 0, for not handled.
int32_t OptionsScreen::WMKeyDown(int32_t virtualKey, intptr_t keyData)
{
    BaseWindow* controls = currentTab == kTabControls ? CurrentPanel() : nullptr;
    return controls ? controls->WMKeyDown(virtualKey, keyData) : 0;
}

int32_t OptionsScreen::WMSysKeyDown(int32_t virtualKey, intptr_t keyData)
{
    BaseWindow* controls = currentTab == kTabControls ? CurrentPanel() : nullptr;
    return controls ? controls->WMSysKeyDown(virtualKey, keyData) : 0;
}

int32_t OptionsScreen::WMKeyUp(int32_t virtualKey, intptr_t keyData)
{
    BaseWindow* controls = currentTab == kTabControls ? CurrentPanel() : nullptr;
    return controls ? controls->WMKeyUp(virtualKey, keyData) : 0;
}

int32_t OptionsScreen::WMSysKeyUp(int32_t virtualKey, intptr_t keyData)
{
    BaseWindow* controls = currentTab == kTabControls ? CurrentPanel() : nullptr;
    return controls ? controls->WMSysKeyUp(virtualKey, keyData) : 0;
}

int32_t OptionsScreen::WMChar(int32_t code, int32_t kind)
{
    // The character of a key just bound is the binding's, not Enter's or Escape's.
    if (currentTab == kTabControls && CurrentPanel() && CurrentPanel()->WMChar(code, kind))
        return 1;
    if (code == 13)
        return SendWindowCommand(this, kOk, 0);
    if (code == 27)
        return SendWindowCommand(this, kCancel, 0);
    return 0;
}

void OptionsScreen::ShowTab(int32_t tab)
{
    if (GxLayer3Base* l = layer)
        l->SetCursor("hourglass.bmp", false);
    // Set before the calls below, since UpdateDefaultsButtons reads it to choose captions and
    // visibility.
    currentTab = tab;
    SelectTabIndex(tab - kFirstTab);
    AttachPopup(CurrentPanel());
    UpdateDefaultsButtons();
    InvalidateTree();
    if (GxLayer3Base* l = layer)
        l->SetCursor("arrow.bmp", false);
}

int32_t OptionsScreen::handleCommand(int32_t command, intptr_t)
{
    switch (command) {
    case kOk: {
        for (int32_t tab : kApplyOrder)
            panels[static_cast<size_t>(tab - kFirstTab)]->ApplyToSettings();
        // Options opened over a mission change its views at once, not at the next mission.
        host.ApplyGraphics();
        // The key list goes with the settings: when they cannot be kept neither file changes,
        // the player is told, and the settings hold for this run only.
        std::string why;
        // Written after every panel has applied its block, so the file holds the settings of all
        // six tabs.
        const bool written = host.WriteConfig(&why);
        if (auto* controls = dynamic_cast<EditCommandPanel*>(GetPanel(9409)))
            controls->FinishApply(written);
        if (!written) {
            const std::string file = platform::PrintableName(ConfigFilePath()), reason = platform::PrintableName(why);
            char text[1024];
            // If the message cannot be formatted, the player still gets the file name and the
            // reason, cut to the buffer if they are long.
            if (!FormatText(text, sizeof text, 1713, "ss", file.c_str(), reason.c_str()))
                std::snprintf(text, sizeof text, "%s: %s", file.c_str(), reason.c_str());
            host.ShowError(1713, text);
        }
        host.ShowScreen(returnScreen);
        return 1;
    }
    case kCancel: {
        // Taken before the reverts, so nothing they do can change where Cancel leads.
        const int32_t back = returnScreen;
        for (int32_t tab : kRevertOrder) {
            auto* graphics = dynamic_cast<GraphicOptionsPanel*>(panels[static_cast<size_t>(tab - kFirstTab)]);
            // Switching the display back rebuilds the screens after this command; nothing here
            // is touched once it is posted.
            if (graphics && graphics->RevertSwitchesDisplay()) {
                // Returns without ShowScreen, unlike the normal way out below. The panels before
                // this one in the order have already been reverted.
                graphics->Revert();
                return 1;
            }
            panels[static_cast<size_t>(tab - kFirstTab)]->Revert();
        }
        host.ShowScreen(back);
        return 1;
    }
    case kDefaults1:
    case kDefaults2:
        if (OptionsPanel* panel = CurrentPanel()) {
            // The second button gives mode 2. The first gives 1 on an aid tab and 0 elsewhere: on
            // Crew the pair means 1 and 2, on Sound the first means 0.
            panel->ResetDefaults(command == kDefaults2 ? 2 : AidTab(currentTab) ? 1 : 0);
            panel->Refresh();
        }
        InvalidateTree();
        return 1;
    // A tab id switches the tab; any other command is reported as handled with nothing done.
    default:
        if (command >= kFirstTab && command <= kLastTab) {
            ShowTab(command);
            return 1;
        }
        return 1;
    }
}

void OptionsScreen::UpdateDefaultsButtons()
{
    const bool aids = AidTab(currentTab);
    // Made at the first call and kept; later calls change only captions and visibility.
    if (!defaults[0]) {
        ArchiveScope options("options");
        const int32_t width = DesignTextWidth(OptionText(1412));
        // The second button follows the first caption's width: at 100 units the caption runs from
        // 250 to 350, the button stands at 370 and its caption at 410.
        const int32_t xs[2] = {210, width + 270};
        const int32_t captionXs[2] = {250, width + 310};
        // Made on the scaled screen: the widgets scale their design positions themselves.
        for (int32_t i = 0; i < 2; ++i) {
            defaults[static_cast<size_t>(i)] = new SimpleButton(this, kDefaults1 + i, xs[i], 500, "default.bmp", 2, SimpleButton::kPush);
            defaults[static_cast<size_t>(i)]->SetCursorBitmap("hand.bmp");
            captions[static_cast<size_t>(i)] =
                new StaticText(this, 0, captionXs[i], 501, OptionText(1412 + i), GetDefaultFont(), nullptr, 0, 0, 0);
            captions[static_cast<size_t>(i)]->textColour = kOptionsWhite;
            // On a screen that is already loaded, the new controls have missed its load pass and
            // are loaded here by hand.
            if (!unloaded)
                for (BaseWindow* w : {static_cast<BaseWindow*>(defaults[static_cast<size_t>(i)]), static_cast<BaseWindow*>(captions[static_cast<size_t>(i)])}) {
                    w->loadMemObjects();
                    w->unloaded = 0;
                }
        }
    }
    captions[0]->SetText(OptionText(aids ? 1412 : 1414));
    captions[1]->SetText(OptionText(1413));
    // Hidden on the tabs with one kind of defaults; shown again with the screen's visibility.
    for (BaseWindow* w : {static_cast<BaseWindow*>(defaults[1]), static_cast<BaseWindow*>(captions[1])}) {
        w->concealed = aids ? 0 : 1;
        // Follows the screen's own visibility, so an update made while the screen is hidden does
        // not bring the button up.
        w->visible = aids ? visible : 0;
        w->InvalidateTree();
    }
    InvalidateTree();
}
