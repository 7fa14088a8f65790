// The editor's check-box list.
#include "Velmora/editor/CheckListBox.h"

#include <cstring>

#include "Pravel/ControlBitmap.h"
#include "Pravel/Toolkit.h"
#include "platform/Clock.h"

namespace {

ListBoxScrollBars SimpleBars()
{
    ListBoxScrollBars bars;
    bars.vUp = "simpleu.bmp";
    bars.vDown = "simpled.bmp";
    bars.hLeft = "hsimpleu.bmp";
    bars.hRight = "hsimpled.bmp";
    return bars;
}

} // namespace

CheckListBox::CheckListBox(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h)
    : listbox(parent, id, x, y, w, h, nullptr, GetDefaultFont(), 1, 1, 0, 1, SimpleBars())
{
    textColour = 0xFFFFFF;
    backgroundMode = 2;
    backColour = 0x808080;
    border = 1;
    borderColour = 0xFFFFFF;
}

void CheckListBox::loadMemObjects()
{
    // The pictures come from the editor's own archive.
    ArchiveScope editor("missioneditor");
    listbox::loadMemObjects();
}

int32_t CheckListBox::AddCheckItem(const char* text, bool checked, int32_t indent)
{
    // Open around AddItem because the item's picture is given by its file name in the editor's
    // archive.
    ArchiveScope editor("missioneditor");
    return AddItem(text, checked ? kChecked : kUnchecked, 0, indent, 0, checked ? 1 : 0, 0, 1, layer != nullptr);
}

// Picture and data change together, since IsChecked goes by the picture while an owner may read
// the data.
void CheckListBox::SetCheck(int32_t index, bool checked)
{
    ArchiveScope editor("missioneditor");
    SetItem(index, checked ? kChecked : kUnchecked, 0, -1, -1, checked ? 1 : 0, 0, 1, 1, kName | kData | kReload);
}

// Compares the picture name's characters, not its address. An index without an item counts as
// unchecked.
bool CheckListBox::IsChecked(int32_t index) const
{
    const Item* item = GetItem(index);
    return item && std::strcmp(item->name, kChecked) == 0;
}

void CheckListBox::WMLButtonDown(int32_t, int32_t py)
{
    if (!enabled || lineHeight <= 0 || py < 0)
        return;
    // With rows 12 high and top index 3, a press at 15 gives 1 + 3 = item 4. Negative positions
    // are refused above because -5 / 12 would round to 0 and hit the top row.
    const int32_t index = py / lineHeight + GetTopIndex();
    const Item* item = GetItem(index);
    if (!item || !item->selectable)
        return;
    // Set before the first command, so the owner can look up the item during both.
    pressedIndex = index;
    SendWindowCommand(parent, kSelectionChanging, id);
    SetCheck(index, !IsChecked(index));
    SendWindowCommand(parent, kSelectionChanged, id);
    const int64_t now = platform::Milliseconds();
    // A gap of 350 ms counts, 351 does not. Each accepted press restarts the time, so three
    // presses 100 ms apart report two double presses.
    if (m_pressed && now != m_lastPress && now - m_lastPress <= kDoublePressMs)
        SendWindowCommand(parent, id + kDoublePress, 0);
    m_pressed = true;
    m_lastPress = now;
    InvalidateThisWin();
}
