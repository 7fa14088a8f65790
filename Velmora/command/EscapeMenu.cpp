// The escape menu and the mission status dialog.
#include "Velmora/command/EscapeMenu.h"

#include "Pravel/ControlBitmap.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/StaticText.h"
#include "Pravel/TextBox.h"
#include "Pravel/Toolkit.h"
#include "Velmora/command/GameContainer.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/HotkeyTable.h"
#include "Velmora/shell/ScreenTable.h"
#include "Velmora/shell/TextLookup.h"

namespace {

// These three stay null until the setters below are called; each use checks for null first.
MissionStatusText g_statusText = nullptr;
MissionCanSave g_canSave = nullptr;
MissionSave g_save = nullptr;

// The table's order is the order of the buttons from top to bottom.
constexpr struct {
    int32_t id;
    const char* bitmap;
} kEscapeButtons[] = {
    {EscapeMenu::kResume, "esc_resume.bmp"}, {EscapeMenu::kOptions, "esc_options.bmp"}, {EscapeMenu::kReference, "esc_ref.bmp"},
    {EscapeMenu::kStatus, "esc_missionstatus.bmp"}, {EscapeMenu::kSave, "esc_save.bmp"}, {EscapeMenu::kSaveExit, "esc_saveexit.bmp"},
    {EscapeMenu::kEnd, "esc_end.bmp"},
};

void UseEscapeFrame(FramedDialog& dialog)
{
    ArchiveScope shared("shared");
    dialog.SetBackground("gen_dlg_midmid.bmp");
    dialog.SetFrameBitmaps("gen_dlg_UPLFT.bmp", "gen_dlg_UPRT.bmp", "gen_dlg_BTMLFT.bmp", "gen_dlg_BTMRT.bmp", "gen_dlg_UPMID.bmp",
                           "gen_dlg_BTMMID.bmp", "gen_dlg_MIDLFT.bmp", "gen_dlg_MIDRT.bmp");
}

} // namespace

// Seven buttons 20 high take 140 of the height, and the rest is split into eight equal gaps. At
// 300 by 220 the gap is (220 - 140) / 8 = 10, so the buttons start at 10, 40 and so on to 190,
// each 40 from the left edge. A height below 140 would give a negative gap and overlapping
// buttons.
EscapeMenu::EscapeMenu(BaseWindow* owner, int32_t grabInput, int32_t menuId, int32_t x, int32_t y, int32_t width, int32_t height,
                       const HotkeyTable* keys, bool canSave)
    : FramedDialog(owner, grabInput, menuId, x, y, width, height), m_keys(keys)
{
    UseEscapeFrame(*this);
    // The scope opened inside UseEscapeFrame ended with that call, so the button bitmaps need one
    // of their own.
    ArchiveScope shared("shared");
    const int32_t gap = (height - 140) / 8;
    int32_t by = gap;
    for (const auto& b : kEscapeButtons) {
        auto* button = new SimpleButton(this, b.id, width / 2 - 110, by, 220, 20, b.bitmap, 3, SimpleButton::kPush);
        button->SetCursorBitmap("hand.bmp");
        button->loadMemObjects();
        if ((b.id == kSave || b.id == kSaveExit) && !canSave)
            button->Enable(0);
        by += gap + 20;
    }
}

EscapeMenu::~EscapeMenu() { Hide(); }

// Only the low word of the command names the button. An id outside the menu's range leaves choice
// and result alone, yet still returns 1. Cancel also comes through here, as kResume.
int32_t EscapeMenu::handleCommand(int32_t command, intptr_t)
{
    const int32_t id = command & 0xFFFF;
    if (id >= kResume && id <= kEnd) {
        choice = id;
        result = kDialogOK;
    }
    return 1;
}

int32_t EscapeMenu::WMKeyDown(int32_t, intptr_t keyData)
{
    if (!m_keys)
        return 0;
    // The table is held as const, but tracking Alt and looking up a key need a mutable one.
    auto* keys = const_cast<HotkeyTable*>(m_keys);
    keys->TrackAltKey(keyData, true);
    // A negative row means the key has no binding; such a key is swallowed and the menu stays
    // open.
    const int32_t row = keys->FindKey(keys->MakeKeyCode(keyData, nullptr, nullptr, nullptr), HotkeyTable::kAllTables);
    // The key that opened the menu closes it without a choice.
    if (row >= 0 && keys->GetCommandId(row) == 1019) {
        choice = 0;
        result = kDialogOK;
    }
    return 1;
}

int32_t EscapeMenu::WMKeyUp(int32_t, intptr_t keyData)
{
    if (m_keys)
        const_cast<HotkeyTable*>(m_keys)->TrackAltKey(keyData, false);
    return 1;
}

// Windows sends keys pressed with Alt as system keys, so these take the same path as plain ones.
int32_t EscapeMenu::WMSysKeyDown(int32_t key, intptr_t keyData) { return WMKeyDown(key, keyData); }

int32_t EscapeMenu::WMSysKeyUp(int32_t, intptr_t keyData)
{
    if (m_keys)
        const_cast<HotkeyTable*>(m_keys)->TrackAltKey(keyData, false);
    return 0;
}

void SetMissionStatusText(MissionStatusText builder) { g_statusText = builder; }

void SetMissionSaver(MissionCanSave canSave, MissionSave save)
{
    g_canSave = canSave;
    g_save = save;
}

// The text box starts 33 down and is 88 shorter than the dialog, which leaves 55 below it for the
// OK button: at a height of 390 it spans 33 to 335.
MissionStatusDialog::MissionStatusDialog(BaseWindow* owner, int32_t grabInput, int32_t dialogId, int32_t x, int32_t y, int32_t width,
                                         int32_t height)
    : FramedDialog(owner, grabInput, dialogId, x, y, width, height)
{
    UseEscapeFrame(*this);
    ArchiveScope shared("shared");
    const char* title = GetText(1225);
    new StaticText(this, 0, width / 2, 12, title ? title : "", GetDefaultFont(), nullptr, 0, 0, StaticText::kAlignCentre);
    TextBoxScrollBar bar;
    bar.track = "red_track_vert.bmp";
    bar.up = "red_up_vert.bmp";
    bar.down = "red_down_vert.bmp";
    bar.thumb = "red_thumb_vert.bmp";
    text = new TextBox(this, 7791, 12, 33, width - 24, height - 88, nullptr, GetDefaultFont(), 1, bar);
    text->SetTextColor(0xE4E4E4);
    // The builder is asked once, during construction, so the text shows the goals as they stood
    // when the dialog was made. No builder and an empty text both lead to text 1037.
    const std::string status = g_statusText ? g_statusText() : std::string();
    if (!status.empty()) {
        // SetMarkupText is handed a writable buffer, which the const string cannot give.
        std::string copy = status;
        text->SetMarkupText(copy.data(), static_cast<int32_t>(copy.size()), 0);
    } else {
        const char* none = GetText(1037);
        text->AppendText(none ? none : "", 0xE4E4E4, 0);
    }
    CreateOkButton(this, nullptr, nullptr, nullptr);
}

// The base class sees the key, but its answer is dropped: 1 is returned whatever it says.
int32_t MissionStatusDialog::WMKeyDown(int32_t key, intptr_t keyData)
{
    FramedDialog::WMKeyDown(key, keyData);
    return 1;
}

int32_t MissionStatusDialog::WMKeyUp(int32_t key, intptr_t keyData)
{
    FramedDialog::WMKeyUp(key, keyData);
    return 1;
}

// The pause must come before the dialog is made, because its constructor already asks for the goal
// text. The inner block destroys the dialog before the pause is given back, and the container's
// pointer to it is cleared while it still exists.
void RunMissionStatus(GameContainer& container)
{
    // Centred over the part of the screen the task bar leaves.
    PauseSinglePlayer(true);
    DebugPrint("Mission status shown\n");
    {
        MissionStatusDialog status(&container, 1, 7790, container.w / 2 - 240, (container.h - TaskBarHeight()) / 2 - 195, 480, 390);
        container.SetOpenDialog(GameContainer::OpenDialog::Status, &status);
        status.DoModal();
        container.SetOpenDialog(GameContainer::OpenDialog::Status, nullptr);
    }
    PauseSinglePlayer(false);
}

bool SaveRunningMission(bool leaving)
{
    // Checked before pausing, so a refused save never touches the pause. The order matters too:
    // g_canSave is called only once both pointers are known to be set.
    if (!g_save || !g_canSave || !g_canSave())
        return false;
    PauseSinglePlayer(true);
    const bool saved = g_save(leaving);
    PauseSinglePlayer(false);
    return saved;
}

// Runs in two stages. The menu is shown under a pause, its choice copied out, and the menu
// destroyed with its block; only then is the choice acted on. The pause is given back in between
// because the status dialog and the save each take and release their own.
void RunEscapeMenu(GameContainer& container)
{
    const int32_t width = container.w, height = container.h;
    int32_t choice = 0;
    {
        PauseSinglePlayer(true);
        // This only decides whether the save buttons are enabled; SaveRunningMission asks again
        // when one is chosen.
        const bool canSave = g_canSave && g_save && g_canSave();
        EscapeMenu menu(&container, 1, 7770, width / 2 - 150, height / 2 - 110, 300, 220, ContainerHotkeys(), canSave);
        container.SetOpenDialog(GameContainer::OpenDialog::Escape, &menu);
        // Any other result, such as a quit, leaves choice at 0, which like kResume falls to the
        // default case and does nothing.
        if (menu.DoModal() == kDialogOK)
            choice = menu.choice;
        container.SetOpenDialog(GameContainer::OpenDialog::Escape, nullptr);
        PauseSinglePlayer(false);
    }
    switch (choice) {
    case EscapeMenu::kOptions: container.handleCommand(1300, 0); break;
    case EscapeMenu::kReference: container.HandleTaskBarCommand(1096); break;
    case EscapeMenu::kStatus: RunMissionStatus(container); break;
    case EscapeMenu::kSave: SaveRunningMission(false); break;
    case EscapeMenu::kSaveExit:
        // Leaves only once the mission is safely written.
        if (!SaveRunningMission(true))
            break;
        [[fallthrough]];
    case EscapeMenu::kEnd:
        container.handleCommand(1200, 0);
        // Command 1200 may return with the mission still running, and then no screen is changed.
        if (container.MissionEnded()) {
            ShowScreen(7, true);
            // Screen 7 may not come up, for instance when the screen factory returns null for it;
            // the current screen shows whether it did, and the main menu takes its place if not.
            if (CurrentScreen() != 7)
                ShowScreen(kScreenMainMenu, true);
        }
        break;
    default: break;
    }
}
