// Session rules: lock switches and value switches mirrored in frame records and pushed together.
#include "Velmora/frontend/MultiplayerOptionsPanel.h"

#include <cstring>

#include "Pravel/BButton.h"
#include "Pravel/Font.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/StaticText.h"
#include "Pravel/Toolkit.h"
#include "Velmora/shell/TextLookup.h"

namespace {

// Edits the session rules in a private copy, block, and shows them through pairs of switches. Each
// of the first nine rules has a lock, which is a bit in MP_OverrideFlags, and a value that can be
// changed only while locked; the tenth, the master lockout, has a value alone. Changes go first
// into frame records, which note what differs, and ApplyButtonStates then passes the differences
// to the buttons. A host's edits go to the session at once, while g_config changes only in
// ApplyToSettings.
struct RuleRow {
    bool ConfigRecord::*setting;
    uint32_t bit;
    int32_t textId;
};
// The row index ties everything together: it picks the entry here, the frame records, and the
// command ids 700 + row and 710 + row. A new order moves the switches, but each bit must stay with
// its setting.
constexpr RuleRow kRules[MultiplayerOptionsPanel::kRows] = {
    {&ConfigRecord::MP_FCQuickLaunch, 0x001, 1405},   {&ConfigRecord::MP_ShowTruth, 0x002, 1233},
    {&ConfigRecord::MP_FCAutoCrew, 0x004, 1237},      {&ConfigRecord::MP_SonarAutoCrew, 0x008, 1236},
    {&ConfigRecord::MP_VantrelAutoCrew, 0x010, 1194}, {&ConfigRecord::MP_RadarAutoCrew, 0x020, 1193},
    {&ConfigRecord::MP_Disable3D, 0x040, 1251},       {&ConfigRecord::MP_ShowDeadGuys, 0x080, 1190},
    {&ConfigRecord::MP_ShowLinkData, 0x100, 1265},    {&ConfigRecord::MP_MasterLockout, 0x200, 1692},
};
// The nine lock bits 0x001 to 0x100 together. The master lockout's 0x200 is left out, as that row
// has no lock switch.
constexpr uint32_t kAllLocks = 0x1FF;

} // namespace

MultiplayerOptionsPanel::MultiplayerOptionsPanel(BaseWindow* parentWindow, OptionsHost& optionsHost)
    : OptionsPanel(parentWindow, "MultiplayerOptions", 9410, optionsHost)
{
    // The value column starts to the right of the translated lock heading, so a longer heading
    // pushes it along instead of overlapping it.
    const int32_t headingWidth = DesignTextWidth(OptionText(1427));
    const int32_t g = headingWidth + 50, e = headingWidth + 25;
    MakeOptionLabel(this, 0, 10, 9, OptionText(1425));
    MakeOptionLabel(this, 0, 10, 33, OptionText(1427));
    MakeOptionLabel(this, 0, g, 33, OptionText(1428));
    for (int32_t row = 0; row < kRows; ++row) {
        // Rows are 24 apart, so row 3 sits at 128 and the master lockout at 272.
        const int32_t y = row < 9 ? 56 + 24 * row : 272;
        values[static_cast<size_t>(row)].row = locks[static_cast<size_t>(row)].row = row;
        int32_t px = e, py = y;
        // Design converts both coordinates in place, which is why px and py are set afresh before
        // the lock switch is placed.
        Design(&px, &py);
        valueSwitches[static_cast<size_t>(row)] = new CycleButton(this, 700 + row, "checklight.bmp", 5, px, py, 0, 0);
        MakeOptionLabel(this, 0, g, y + 1, OptionText(kRules[row].textId));
        if (row < 9) {
            px = 10;
            py = y;
            Design(&px, &py);
            lockSwitches[static_cast<size_t>(row)] = new CycleButton(this, 710 + row, "checklight.bmp", 5, px, py, 0, 0);
            MakeOptionLabel(this, 0, 35, y + 1, OptionText(1426));
        }
    }
    directQuery = MakeOptionSwitch(this, 720, 10, 320, 1667, 35, 321);
}

// Gives a reference into block, so callers both read and write the rule through it.
bool& MultiplayerOptionsPanel::Setting(int32_t row) { return block.*(kRules[row].setting); }

bool MultiplayerOptionsPanel::Locked(int32_t row) const { return (block.MP_OverrideFlags & kRules[row].bit) != 0; }

// Clients may never edit. A host may until the master lockout is on and the game container exists;
// with either one missing, editing stays open.
bool MultiplayerOptionsPanel::MayEdit() const
{
    switch (host.SessionRole()) {
    case OptionsHost::kNoSession: return true;
    case OptionsHost::kHost: return !(block.MP_MasterLockout && host.GameContainerExists());
    default: return false;
    }
}

CycleButton* MultiplayerOptionsPanel::Switch(int32_t switchId) const
{
    if (switchId >= 700 && switchId <= 709)
        return valueSwitches[static_cast<size_t>(switchId - 700)];
    if (switchId >= 710 && switchId <= 718)
        return lockSwitches[static_cast<size_t>(switchId - 710)];
    // Ids outside both ranges give null, 719 among them, since row 9 has no lock.
    return nullptr;
}

const MultiplayerOptionsPanel::ButtonFrameState* MultiplayerOptionsPanel::Mirror(int32_t switchId) const
{
    if (switchId >= 700 && switchId <= 709)
        return &values[static_cast<size_t>(switchId - 700)];
    if (switchId >= 710 && switchId <= 718)
        return &locks[static_cast<size_t>(switchId - 710)];
    return nullptr;
}

bool MultiplayerOptionsPanel::DirectQueryShown() const { return directQuery.button && directQuery.button->GetState() == BButton::kPressed; }

void MultiplayerOptionsPanel::SetFrame(ButtonFrameState& s, int32_t frame)
{
    // An unchanged frame sets no flag, so repeated refreshes do not touch the button.
    if (s.frame != frame) {
        s.frame = frame;
        s.frameChanged = true;
    }
}

void MultiplayerOptionsPanel::SetEnabled(ButtonFrameState& s, bool on)
{
    if (s.enabled != on) {
        s.enabled = on;
        s.enablingChanged = true;
    }
}

void MultiplayerOptionsPanel::SetLockFrame(int32_t row)
{
    if (row >= 9)
        return;
    ButtonFrameState& s = locks[static_cast<size_t>(row)];
    // The frame depends on both the lock bit and the enabled state, so SetEnabled has to run
    // before this.
    SetFrame(s, Locked(row) ? (s.enabled ? kOn : kOnDisabled) : (s.enabled ? kOff : kOffDisabled));
}

void MultiplayerOptionsPanel::SetValueFrame(int32_t row)
{
    ButtonFrameState& s = values[static_cast<size_t>(row)];
    // An unlocked rule shows the neutral frame whatever its stored value. Row 9 has no lock and
    // shows its value at all times.
    if (Locked(row) || row == 9)
        SetFrame(s, Setting(row) ? (s.enabled ? kOn : kOnDisabled) : (s.enabled ? kOff : kOffDisabled));
    else
        SetFrame(s, kUnlocked);
}

void MultiplayerOptionsPanel::UpdateRow(int32_t row)
{
    // Enabling comes first, because both frame calls below read the enabled state it sets.
    SetEnabled(values[static_cast<size_t>(row)], (Locked(row) || row == 9) && MayEdit());
    SetLockFrame(row);
    SetValueFrame(row);
}

void MultiplayerOptionsPanel::ToggleLock(int32_t row)
{
    // Exclusive-or flips one bit: flags 0x005 with row 2 (0x004) become 0x001, and the other locks
    // stay.
    block.MP_OverrideFlags ^= kRules[row].bit;
    SetFrame(locks[static_cast<size_t>(row)], Locked(row) ? kOn : kOff);
    // The value switch follows its lock: it becomes usable or neutral in the same step.
    UpdateRow(row);
}

void MultiplayerOptionsPanel::ApplyButtonStates()
{
    for (int32_t row = 0; row < kRows; ++row) {
        for (bool lock : {false, true}) {
            ButtonFrameState& s = lock ? locks[static_cast<size_t>(row)] : values[static_cast<size_t>(row)];
            CycleButton* button = lock ? lockSwitches[static_cast<size_t>(row)] : valueSwitches[static_cast<size_t>(row)];
            if (!button)
                continue;
            if (s.enablingChanged)
                button->Enable(s.enabled ? 1 : 0);
            // The frame is also set after a change of enabling, so the recorded frame has the last
            // word over whatever Enable shows.
            if (s.frameChanged || s.enablingChanged)
                button->SetFrame(s.frame);
            s.frameChanged = s.enablingChanged = false;
        }
    }
    directQuery.Set(block.TCPDirectQuery);
    InvalidateTree();
}

void MultiplayerOptionsPanel::Refresh()
{
    const bool editable = MayEdit();
    // The locks are enabled or disabled before the rows are updated, since SetLockFrame picks its
    // frame from that state. Only the nine rows with a lock take part.
    for (int32_t row = 0; row < 9; ++row)
        SetEnabled(locks[static_cast<size_t>(row)], editable);
    for (int32_t row = 0; row < kRows; ++row)
        UpdateRow(row);
    ApplyButtonStates();
}

void MultiplayerOptionsPanel::SendRules()
{
    // Only the host's rules go to the session.
    if (host.SessionRole() == OptionsHost::kHost)
        host.SendGameRules(block);
}

void MultiplayerOptionsPanel::LoadFromSettings() { CopyConfigSection("MultiPlayer", g_config, block); }

void MultiplayerOptionsPanel::ApplyToSettings()
{
    CopyConfigSection("MultiPlayer", block, g_config);
    SendRules();
}

void MultiplayerOptionsPanel::Revert()
{
    // The edits may already have gone to the session one by one, so the restored rules are sent
    // too.
    CopyConfigSection("MultiPlayer", g_config, block);
    SendRules();
}

void MultiplayerOptionsPanel::ResetDefaults(int32_t mode)
{
    // Clients and a locked-out host keep their rules; without a session the reset is allowed.
    if (host.SessionRole() != OptionsHost::kNoSession && !MayEdit())
        return;
    ResetConfigSection("MultiPlayer", block);
    // Mode 2 starts from the section's defaults, then locks all nine rules, turns 3D off and the
    // master lockout on, and sets the other eight values to false.
    if (mode == 2) {
        block.MP_OverrideFlags = kAllLocks;
        block.MP_ShowTruth = block.MP_FCQuickLaunch = block.MP_FCAutoCrew = block.MP_SonarAutoCrew = false;
        block.MP_VantrelAutoCrew = block.MP_RadarAutoCrew = false;
        block.MP_Disable3D = block.MP_MasterLockout = true;
        block.MP_ShowDeadGuys = block.MP_ShowLinkData = false;
    }
    SendRules();
}

int32_t MultiplayerOptionsPanel::handleCommand(int32_t command, intptr_t)
{
    if (command >= 700 && command <= 718) {
        const bool lock = command >= 710;
        // Command 714 is a lock with row 4, and 704 is the value of the same row.
        const int32_t row = command - (lock ? 710 : 700);
        // A disabled switch sends nothing; a command for one is not the player's.
        const ButtonFrameState& s = lock ? locks[static_cast<size_t>(row)] : values[static_cast<size_t>(row)];
        // The command still counts as handled, so it goes no further.
        if (!s.enabled)
            return 1;
        if (lock) {
            ToggleLock(row);
        } else {
            Setting(row) = !Setting(row);
            // Changing a value leaves its lock and enabling as they are, so only the value's frame
            // is worked out again.
            SetValueFrame(row);
        }
        ApplyButtonStates();
        SendRules();
        return 1;
    }
    // The direct query switch is no rule row: it has no lock or frame record, so only the flag in
    // block flips here.
    if (command == 720)
        block.TCPDirectQuery = !block.TCPDirectQuery;
    return 0;
}
