// Key bindings: a list of command and key per row over the key table's edit copies.
#include "Velmora/frontend/EditCommandPanel.h"

#include "Pravel/BButton.h"
#include "Pravel/ControlBitmap.h"
#include "Pravel/Font.h"
#include "Pravel/ListBox.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/Toolkit.h"
#include "Velmora/shell/HotkeyTable.h"
#include "Velmora/shell/TextLookup.h"
#include "platform/window/WindowMessages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Rows of each category in the joint numbering of the four tables.
int32_t CategoryFirst(int32_t category)
{
    // The first two of the key table's four tables share category 0, so category 1 begins at table
    // 2 and category 2 at table 3.
    return category == 0 ? 0 : category == 1 ? FirstHotkeyRow(2) : FirstHotkeyRow(3);
}
int32_t CategoryCount(int32_t category)
{
    // Category 0 starts at binding 0, so the first row of table 2 is also its number of rows.
    return category == 0 ? FirstHotkeyRow(2) : category == 1 ? HotkeyTable::GetMapKeyCount() : HotkeyTable::Get3DKeyCount();
}

ListBoxScrollBars RedBars()
{
    ListBoxScrollBars b;
    b.vTrack = "red_track_vert.bmp";
    b.vUp = "red_up_vert.bmp";
    b.vDown = "red_down_vert.bmp";
    b.vThumb = "red_thumb_vert.bmp";
    b.hTrack = "red_track_horz.bmp";
    b.hLeft = "red_left_horz.bmp";
    b.hRight = "red_right_horz.bmp";
    b.hThumb = "red_thumb_horz.bmp";
    return b;
}

// The list's scroll bar comes from the archive "shared".
class SharedSkinList : public listbox {
public:
    using listbox::listbox;
    void loadMemObjects() override
    {
        // The archive has to stay open for the whole of the base class's load, which fetches the
        // scroll bar bitmaps by name.
        ArchiveScope shared("shared");
        listbox::loadMemObjects();
    }
};

} // namespace

EditCommandPanel::EditCommandPanel(BaseWindow* parentWindow, OptionsHost& optionsHost)
    : OptionsPanel(parentWindow, "EditCommand", 9409, optionsHost)
{
    categories = new RadioGroup(3, 1);
    const int32_t xs[3] = {10, 172, 340}, captionXs[3] = {35, 197, 365};
    for (int32_t i = 0; i < 3; ++i) {
        int32_t px = xs[i], py = 5;
        Design(&px, &py);
        // The ids run from 507 to 509 in category order; handleCommand subtracts kGeneral to get
        // the category back.
        auto* b = new SimpleButton(this, kGeneral + i, px, py, "check.bmp", 3, SimpleButton::kLatch);
        b->SetCursorBitmap("hand.bmp");
        categories->Add(b);
        MakeOptionLabel(this, 510 + i, captionXs[i], 5, OptionText(1178 + i));
    }
    int32_t px = 0, py = 40;
    Design(&px, &py);
    // Design has already converted py in place, so h - py is the space left from the list's top to
    // the panel's bottom.
    list = new SharedSkinList(this, kList, px, py, w, h - py, nullptr, GetDefaultFont(), 0, 1, 0, 1, RedBars());
    list->backgroundMode = 2;
    list->textColour = list->selectedTextColour = kOptionsWhite;
    list->highlightColour = 0x135023;
}

EditCommandPanel::~EditCommandPanel()
{
    // The buttons are still children of the panel here. Each is taken out of the group before the
    // group is deleted, or it would keep a pointer to freed memory.
    for (int32_t id = kGeneral; id <= k3D; ++id)
        if (auto* b = dynamic_cast<BButton*>(FindChildById(id)))
            b->SetGroupOf(nullptr);
    delete categories;
    // The key table belongs to the host, so an edit still open is ended here rather than left
    // behind on the table.
    if (editing)
        if (HotkeyTable* keys = host.Hotkeys())
            keys->EndEdit();
}

// If category 1 began at binding 40, its row 3 would be binding 43. A row outside the category
// gives -1.
int32_t EditCommandPanel::RowToBindingIndex(int32_t row) const
{
    return row >= 0 && row < CategoryCount(category) ? CategoryFirst(category) + row : -1;
}

// The reverse of RowToBindingIndex: with category 1 beginning at 40, binding 43 is row 3, while
// binding 12 gives -28 and so -1.
int32_t EditCommandPanel::BindingIndexToRow(int32_t binding) const
{
    const int32_t row = binding - CategoryFirst(category);
    return row >= 0 && row < CategoryCount(category) ? row : -1;
}

std::string EditCommandPanel::RowText(int32_t binding, int32_t keyCode) const
{
    HotkeyTable* keys = host.Hotkeys();
    const char* command = keys ? keys->GetCommandText(binding) : nullptr;
    char name[256] = {};
    if (keys)
        keys->GetKeyName(keyCode, name, sizeof name, false);
    // The bytes 1 and 2 go with the tab stops 1 and 2 that FillList sets on the list's font, which
    // put the command on the left and the key in the last third.
    return std::string("\x01") + (command ? command : "") + "\x02" + name;
}

// Only appends rows, so the caller empties the list first, as Refresh does.
void EditCommandPanel::FillList()
{
    HotkeyTable* keys = host.Hotkeys();
    if (!keys || !list)
        return;
    if (Font* font = list->GetFont()) {
        font->SetTabStop(1, 1);
        font->SetTabStop(2, w - w / 3);
    }
    // Rows go in without gaps in binding order; the conversions between row and binding depend on
    // this.
    for (int32_t row = 0; row < CategoryCount(category); ++row) {
        const int32_t binding = CategoryFirst(category) + row;
        list->AddItem(RowText(binding, keys->GetKey(binding)).c_str());
    }
}

void EditCommandPanel::Refresh()
{
    if (categories)
        categories->SelectIndex(category);
    if (list) {
        list->RemoveAllItems();
        // The same row number means another command in another category, so neither the selection
        // nor a wait for a key may survive the refill.
        selectedRow = -1;
        SetWaiting(false);
        FillList();
        filled = true;
    }
}

// The flag is changed only here, so the colour of the selected row always agrees with what
// CaptureKey tests.
void EditCommandPanel::SetWaiting(bool on)
{
    waiting = on;
    if (list) {
        list->selectedTextColour = on ? 0x0000FF : kOptionsWhite;
        list->InvalidateThisWin();
    }
}

void EditCommandPanel::LoadFromSettings()
{
    if (HotkeyTable* keys = host.Hotkeys()) {
        // Loading again ends the open edit first, so BeginEdit starts from fresh copies and
        // changes not applied are dropped.
        if (editing)
            keys->EndEdit();
        keys->BeginEdit();
        editing = true;
    }
}

void EditCommandPanel::ApplyToSettings()
{
    HotkeyTable* keys = host.Hotkeys();
    if (!keys || !editing)
        return;
    std::string strings[HotkeyTable::kTableCount];
    keys->ApplyEdit(strings);
    // Listed in the key table's own order of tables; strings[t] belongs to targets[t], so both
    // orders must change together.
    char* targets[HotkeyTable::kTableCount] = {g_config.SpecialKeys, g_config.GeneralKeys, g_config.MapKeys, g_config.Keys3D};
    for (int32_t t = 0; t < HotkeyTable::kTableCount; ++t) {
        // Longer text is cut to leave one byte for the terminating zero, which memcpy does not
        // add.
        const size_t n = std::min(strings[t].size(), sizeof g_config.SpecialKeys - 1);
        std::memcpy(targets[t], strings[t].data(), n);
        targets[t][n] = '\0';
    }
}

void EditCommandPanel::FinishApply(bool written)
{
    HotkeyTable* keys = host.Hotkeys();
    if (!keys || !editing)
        return;
    // The file is written while the edit is still open. The edit ends whether or not the
    // configuration was written, and a second call then does nothing.
    if (written)
        host.WriteHotkeys(*keys);
    keys->EndEdit();
    editing = false;
}

void EditCommandPanel::Revert()
{
    // Ending the edit without ApplyEdit drops the changes. ApplyToSettings then does nothing until
    // LoadFromSettings opens a new edit.
    if (HotkeyTable* keys = host.Hotkeys(); keys && editing)
        keys->EndEdit();
    editing = false;
}

void EditCommandPanel::ResetDefaults(int32_t)
{
    // Changes the edit copies only; the rows show the default keys after the next Refresh.
    if (HotkeyTable* keys = host.Hotkeys(); keys && editing)
        keys->ResetEditToDefaults();
}

void EditCommandPanel::loadMemObjects()
{
    KeyRepeatEnabled = 0;
    // A bound key that produces no character, such as F5, leaves the flag set, so each load starts
    // by clearing it.
    swallowChar = false;
    OptionsPanel::loadMemObjects();
}

void EditCommandPanel::unloadMemObjects()
{
    filled = false;
    SetWaiting(false);
    if (list)
        list->RemoveAllItems();
    selectedRow = -1;
    OptionsPanel::unloadMemObjects();
    // Undoes the switch made in loadMemObjects, so the two must run in pairs.
    KeyRepeatEnabled = 1;
}

int32_t EditCommandPanel::DrawWindow(GxImage3* target)
{
    if (!layer || !target)
        return 0;
    int32_t lineY = 35, unused = 0;
    Design(&unused, &lineY);
    layer->SetColor(kOptionsGrey);
    layer->DrawHLine(target, 5, w - 5, lineY);
    return 1;
}

int32_t EditCommandPanel::handleCommand(int32_t command, intptr_t value)
{
    // A double click on a row: the list's id with 2 in the high half.
    if ((command == (kList | listbox::kDoubleClick)) || (command == kList && (value & listbox::kDoubleClick))) {
        if (list) {
            // When the flag comes in value, the low 16 bits are the row: 0x20005 selects row 5. In
            // the other form the list's present selection is taken.
            if (command == kList)
                list->SelectItem(static_cast<int32_t>(value & 0xFFFF));
            selectedRow = list->GetSelectedIndex();
        }
        SetWaiting(selectedRow >= 0);
        return 1;
    }
    if (command == listbox::kSelectionChanged && value == kList) {
        // Moving to another row cancels a wait; a repeated report of the same row leaves it
        // running.
        if (list && list->GetSelectedIndex() != selectedRow) {
            selectedRow = list->GetSelectedIndex();
            SetWaiting(false);
        }
        return 1;
    }
    if (command >= kGeneral && command <= k3D) {
        // A click on the current category is ignored, which keeps the selection and any wait.
        if (command - kGeneral != category) {
            category = command - kGeneral;
            Refresh();
        }
        return 1;
    }
    return 0;
}

bool EditCommandPanel::CaptureKey(int32_t virtualKey, intptr_t keyData, const uint8_t* shift, const uint8_t* ctrl, const uint8_t* alt)
{
    HotkeyTable* keys = host.Hotkeys();
    if (selectedRow < 0 || !keys || !waiting)
        return false;
    // A modifier alone is never bound; the panel goes on waiting.
    if (virtualKey == 16 || virtualKey == 17 || virtualKey == 18 || virtualKey == 91 || virtualKey == 92)
        return false;
    const int32_t code = keys->MakeKeyCode(keyData, shift, ctrl, alt);
    const int32_t c = RowToBindingIndex(selectedRow);
    // All tables are searched, since the key may belong to a command in a category not on show.
    // Pressing the command's own key again finds d == c and asks nothing.
    const int32_t d = keys->FindKey(code, HotkeyTable::kAllTables);
    if (d >= 0 && d != c) {
        char message[512] = {};
        const char* other = keys->GetCommandText(d);
        if (!FormatText(message, sizeof message, 976, "s", other ? other : ""))
            std::snprintf(message, sizeof message, "%s", other ? other : "");
        // After a refusal both bindings stay as they were and the panel goes on waiting for
        // another key.
        if (host.AskYesNo(976, message, OptionText(977)) != platform::IDYES)
            return true;
        // The keys are swapped: if this command has F5 and the other F6, pressing F6 gives the
        // other F5 and this one F6. The old key must be read before SetKey(c) replaces it.
        const int32_t old = keys->GetKey(c);
        if (const int32_t otherRow = BindingIndexToRow(d); otherRow >= 0 && list)
            list->SetItemText(otherRow, RowText(d, old).c_str());
        keys->SetKey(d, old);
    }
    if (list)
        list->SetItemText(selectedRow, RowText(c, code).c_str());
    keys->SetKey(c, code);
    SetWaiting(false);
    // The character message that follows this key press is still to come; WMChar uses the flag to
    // eat it.
    swallowChar = true;
    return true;
}

int32_t EditCommandPanel::WMKeyDown(int32_t virtualKey, intptr_t keyData)
{
    if (HotkeyTable* keys = host.Hotkeys())
        keys->TrackAltKey(keyData, true);
    return CaptureKey(virtualKey, keyData, nullptr, nullptr, nullptr) ? 1 : 0;
}

// Windows sends the system messages for keys pressed with Alt, so they take the same path and Alt
// combinations can be bound.
int32_t EditCommandPanel::WMSysKeyDown(int32_t virtualKey, intptr_t keyData) { return WMKeyDown(virtualKey, keyData); }

int32_t EditCommandPanel::WMKeyUp(int32_t, intptr_t keyData)
{
    if (HotkeyTable* keys = host.Hotkeys())
        keys->TrackAltKey(keyData, false);
    return 0;
}

int32_t EditCommandPanel::WMSysKeyUp(int32_t virtualKey, intptr_t keyData) { return WMKeyUp(virtualKey, keyData); }

int32_t EditCommandPanel::WMChar(int32_t, int32_t)
{
    // The flag is cleared as it is read, so one captured key swallows at most one character.
    const bool swallow = swallowChar;
    swallowChar = false;
    return swallow ? 1 : 0;
}
