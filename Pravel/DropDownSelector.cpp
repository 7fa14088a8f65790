// Drop-down selectors and their lists.
#include "Pravel/DropDownSelector.h"

#include <algorithm>
#include <cstring>

#include "Pravel/Bevel.h"
#include "Pravel/ControlBitmap.h"
#include "Pravel/Font.h"
#include "Pravel/Scroller.h"
#include "Pravel/Toolkit.h"

// Keeps a row of texts with one chosen among them, shown in a centred label and, when the selector
// has one, in a list that drops down as a root pop-up window. The texts live in the selector's
// entries and again as rows of the list, and a row's number serves as the index into the entries,
// so both must keep the same order. A press opens or closes the list; without a list, the release
// steps to the next entry. The label lies over the selector and passes mouse events up, converted
// to the parent's coordinates: 3 in a label at x 105 becomes 8 in a selector at x 100. Changes of
// the choice reach the label through ShowChoice, and those made with the mouse on a list row or by
// stepping also send kChosen.
void PassThroughLabel::WMLButtonDown(int32_t px, int32_t py)
{
    if (parent)
        parent->WMLButtonDown(px + x - parent->x, py + y - parent->y);
}
void PassThroughLabel::WMLButtonUp(int32_t px, int32_t py)
{
    if (parent)
        parent->WMLButtonUp(px + x - parent->x, py + y - parent->y);
}
void PassThroughLabel::WMRButtonDown(int32_t px, int32_t py)
{
    if (parent)
        parent->WMRButtonDown(px + x - parent->x, py + y - parent->y);
}
void PassThroughLabel::WMRButtonUp(int32_t px, int32_t py)
{
    if (parent)
        parent->WMRButtonUp(px + x - parent->x, py + y - parent->y);
}
void PassThroughLabel::WMMouseMove(int32_t px, int32_t py)
{
    if (parent)
        parent->WMMouseMove(px + x - parent->x, py + y - parent->y);
}
void PassThroughLabel::WMMouseEnter(BaseWindow* previous, int32_t px, int32_t py)
{
    if (parent)
        parent->WMMouseEnter(previous, px + x - parent->x, py + y - parent->y);
}

namespace {

ListBoxScrollBars SelectorBars()
{
    ListBoxScrollBars bars;
    bars.vUp = "simpleu.bmp";
    bars.vDown = "simpled.bmp";
    bars.hLeft = "hsimpleu.bmp";
    bars.hRight = "hsimpled.bmp";
    bars.vWidth = bars.vArrow = bars.hArrow = bars.hHeight = 16;
    return bars;
}

} // namespace

DropDownList::DropDownList(DropDownSelector* owner, int32_t listId)
    : listbox(owner, listId, 0, owner->h - 1, owner->w, 50, nullptr, nullptr, 0, 1, 0, 1, SelectorBars()), selector(owner)
{
    SetWidgetName("DropDownList");
    // From here on the list is a root window and not one of the selector's children, so the
    // selector has to load, unload, enable, conceal and delete it explicitly.
    owner->RemoveChild(this);
    RegisterRootWindow(this);
    SetBorderColor(0);
    BaseWindow::Conceal();
}

// Clearing the selector's pointer turns its later tests of the list into the case without a list,
// and keeps its destructor from deleting the list twice.
DropDownList::~DropDownList()
{
    if (selector) {
        selector->list = nullptr;
        selector->dropped = 0;
    }
}

void DropDownList::WMMouseMove(int32_t, int32_t py)
{
    if (lineHeight > 0 && py >= 0) {
        const int32_t index = py / lineHeight + GetTopIndex();
        if (index < GetItemCount())
            SelectItem(index);
    }
}

void DropDownList::WMLButtonDown(int32_t, int32_t py)
{
    const int32_t index = lineHeight > 0 && py >= 0 ? py / lineHeight + GetTopIndex() : -1;
    if (index >= 0 && index < GetItemCount())
        SelectItem(index);
    // A click below the last row selects nothing new, so the row that was already selected is
    // handed over.
    selector->ChooseFromList(GetSelectedIndex());
}

void DropDownList::WMMouseLeave(BaseWindow* next)
{
    // Moving to the selector, its label or a window inside the list, such as a scroll bar, keeps
    // the list open. IsDropped must be tested because ToggleList flips the state and would open a
    // closed list.
    if (next != selector && next != selector->label && !selector->InList(next) && selector->IsDropped())
        selector->ToggleList(false);
}

DropDownSelector::DropDownSelector(BaseWindow* parentWindow, int32_t selectorId, int32_t px, int32_t py, Font* selectorFont, uint32_t colour,
                                   int32_t style, int32_t withList, int32_t keep)
    : BaseWidget(parentWindow, selectorId, px, py, 10, 10, 1), textColour(colour), backColour(colour), frameStyle(style), keepState(keep)
{
    SetWidgetName("DropDownSelector");
    if (selectorFont)
        font = selectorFont;
    GxPoint size{0, 0};
    if (font)
        font->MeasureText("W", 1, &size);
    // Without a font the measured size stays 0 and the height is 7.
    h = size.y + 7;
    label = new PassThroughLabel(this, 0, w / 2, 2, "", font, nullptr, 0, 0, StaticText::kAlignCentre);
    label->textColour = colour;
    if (withList) {
        ArchiveScope shared("shared");
        list = new DropDownList(this, selectorId);
    }
}

DropDownSelector::~DropDownSelector()
{
    // This must run while the selector's members still exist, since the list's destructor writes
    // to them.
    delete list; // forgets itself here
    if (tile && layer)
        layer->FreeImage(tile);
    tile = nullptr;
}

void DropDownSelector::loadMemObjects()
{
    BaseWidget::loadMemObjects();
    if (list) {
        ArchiveScope shared("shared");
        list->loadMemObjects();
        list->unloaded = 0;
    }
    // Loading only when there is no tile lets this be called again without losing an image that is
    // still held.
    if (!tile && !bitmap.empty() && layer)
        tile = layer->LoadImage(bitmap.c_str(), 1, nullptr);
}

void DropDownSelector::unloadMemObjects()
{
    // The list is closed first, while its own objects are still loaded.
    if (dropped)
        ToggleList(false);
    if (list) {
        list->unloadMemObjects();
        list->unloaded = 1;
    }
    if (tile && layer)
        layer->FreeImage(tile);
    tile = nullptr;
    BaseWidget::unloadMemObjects();
}

bool DropDownSelector::InList(const BaseWindow* window) const
{
    // Climbs the parent links, so a control nested at any depth in the list counts as inside. A
    // null window, or a selector without a list, gives false.
    for (const BaseWindow* w = window; w && list; w = w->GetParent())
        if (w == list)
            return true;
    return false;
}

int32_t DropDownSelector::Need(const std::string& text, int32_t* height) const
{
    GxPoint wide{0, 0}, size{0, 0};
    if (font) {
        font->MeasureText("W", 1, &wide);
        font->MeasureText(text.c_str(), static_cast<int32_t>(text.size()), &size);
    }
    if (height)
        *height = size.y + 7;
    // Half a "W" and 6 pixels are added to the text: a 10 wide "W" and a 40 wide text need 5 + 40
    // + 6 = 51. Without a font the answer is 6.
    return wide.x / 2 + size.x + 6;
}

// With atBlank whole words go first: "Alpha Bravo Charlie" becomes "Alpha Bravo", then "Alpha". If
// that is still too wide, single characters go, but one is left even when it does not fit. A
// maxWidth of 0 or less means no limit.
std::string DropDownSelector::Fit(const std::string& text, bool atBlank) const
{
    if (maxWidth <= 0)
        return text;
    std::string out = text;
    if (atBlank) {
        while (!out.empty() && Need(out, nullptr) > maxWidth) {
            const size_t blank = out.find_last_of(' ');
            // Cutting at a blank in first place would leave an empty text.
            if (blank == std::string::npos || blank == 0)
                break;
            out.resize(blank);
        }
    }
    // From the end, character by character (also a text without a blank).
    while (out.size() > 1 && Need(out, nullptr) > maxWidth)
        out.pop_back();
    return out;
}

// Only ever widens and heightens the selector, so the widest entry so far sets the size;
// RemoveAllItems is what brings the width back down.
void DropDownSelector::Grow(const std::string& text)
{
    int32_t height = 0;
    int32_t need = Need(text, &height);
    if (maxWidth > 0)
        need = std::min(need, maxWidth);
    w = std::max(w, need);
    h = std::max(h, height);
    label->SetAnchor(x + w / 2, y + 2);
    // The list gets 16 pixels more than the selector, as much as its vertical scroll bar is wide,
    // but stays within maxWidth unless the selector is wider. At w 60 that makes 76 without a
    // limit and 70 with a limit of 70.
    if (list && list->w < w)
        list->MoveAndLayout(-1, -1, maxWidth > 0 ? std::max(w, std::min(maxWidth, w + 16)) : w + 16, -1);
    InvalidateThisWin();
}

// Brings the label in line with the choice, the enabled flag and the text colour, so it has to
// follow a change to any of them.
void DropDownSelector::ShowChoice()
{
    if (selected >= 0 && selected < EntryCount())
        label->SetText(entries[static_cast<size_t>(selected)].c_str());
    else
        label->ClearText();
    label->textColour = enabled ? textColour : kDisabledColour;
    InvalidateWin(parent ? parent : this);
}

void DropDownSelector::AddItem(const char* text, int32_t data)
{
    const std::string entry = Fit(text ? text : "", false);
    entries.push_back(entry);
    // The row gets the shortened text, the same as the entry. The data is kept by the list alone.
    if (list)
        list->AddItem(entry.c_str(), nullptr, 0, 0, 0, data);
    Grow(entry);
}

void DropDownSelector::SetItemText(int32_t index, const char* text)
{
    if (index < 0 || index >= EntryCount())
        return;
    const std::string entry = Fit(text ? text : "", true);
    entries[static_cast<size_t>(index)] = entry;
    if (list)
        list->SetItemText(index, entry.c_str());
    Grow(entry);
    if (selected >= 0)
        ShowChoice();
}

void DropDownSelector::RemoveAllItems()
{
    if (tile && layer)
        layer->FreeImage(tile);
    tile = nullptr;
    entries.clear();
    if (list)
        list->RemoveAllItems();
    selected = -1;
    // A limit of 1 to 9 is itself the starting width; otherwise it is 10, as in the constructor.
    w = maxWidth >= 1 && maxWidth <= 9 ? maxWidth : 10;
    ShowChoice();
}

void DropDownSelector::RemoveLastItem(const char* text)
{
    if (entries.empty())
        return;
    entries.pop_back();
    // The chosen entry may have gone: the first one stands in, or none when none is left.
    if (selected >= EntryCount())
        selected = entries.empty() ? -1 : 0;
    if (list && text)
        list->RemoveItemByText(text);
    ShowChoice();
}

void DropDownSelector::RemoveItemByText(const char* text)
{
    const std::string wanted = text ? text : "";
    // Only the first match goes, and later duplicates stay. The comparison is with the stored
    // text, which Fit may have shortened.
    for (int32_t i = 0; i < EntryCount(); ++i)
        if (entries[static_cast<size_t>(i)] == wanted) {
            entries.erase(entries.begin() + i);
            // The choice follows its entry: one down when an earlier one went, none when it went.
            if (selected == i)
                selected = -1;
            else if (selected > i)
                --selected;
            if (list)
                list->RemoveItemByText(text);
            ShowChoice();
            return;
        }
}

// An index out of range leaves the choice as it was. No kChosen is sent, unlike for a choice made
// with the mouse.
void DropDownSelector::SelectByIndex(int32_t index)
{
    if (index < 0 || index >= EntryCount())
        return;
    selected = index;
    if (list)
        list->SelectItem(index);
    ShowChoice();
}

void DropDownSelector::SelectByText(const char* text)
{
    const std::string wanted = text ? text : "";
    for (int32_t i = 0; i < EntryCount(); ++i)
        if (entries[static_cast<size_t>(i)] == wanted) {
            SelectByIndex(i);
            return;
        }
}

int32_t DropDownSelector::GetSelectedText(char* buffer, int32_t length) const
{
    if (!buffer || length <= 0)
        return 0;
    const std::string chosen = selected >= 0 && selected < EntryCount() ? entries[static_cast<size_t>(selected)] : std::string();
    // One byte is held back for the terminator, which the result does not count: "Bravo" with
    // length 4 gives "Bra" and 3.
    const size_t n = std::min(chosen.size(), static_cast<size_t>(length - 1));
    std::memcpy(buffer, chosen.data(), n);
    buffer[n] = 0;
    return static_cast<int32_t>(n);
}

void DropDownSelector::SetTextColor(uint32_t colour)
{
    textColour = colour;
    ShowChoice();
}

void DropDownSelector::SetBackgroundBitmap(const char* name)
{
    // Only the name is noted here; the image comes with the next loadMemObjects that finds no
    // tile.
    bitmap = name ? name : "";
    backgroundMode = bitmap.empty() ? 0 : 1;
}

void DropDownSelector::SetMaxWidth(int32_t designWidth)
{
    int32_t scaledWidth = designWidth, unused = 0;
    if (designWidth > 0)
        ScaleToScreen(&scaledWidth, &unused, nullptr);
    // The limit applies to texts set from now on; entries already stored are not cut again.
    maxWidth = designWidth > 0 ? scaledWidth : -1;
}

// This and the item functions below ask the list, so without one they answer -1 or 0 even when
// there are entries; EntryCount counts those.
int32_t DropDownSelector::FindItemByText(const char* text) { return list ? list->FindItem(text, 1) : -1; }
void DropDownSelector::SetItemData(int32_t index, int32_t data)
{
    if (list)
        list->SetItemData(index, data);
}
int32_t DropDownSelector::FindItemByData(int32_t start, int32_t data) { return list ? list->FindItemByData(data, start) : -1; }
int32_t DropDownSelector::GetItemData(int32_t index) const { return list ? list->GetItemData(index) : 0; }
int32_t DropDownSelector::GetItemText(int32_t index, char* buffer, int32_t size) const { return list ? list->GetItemText(index, buffer, size) : 0; }
int32_t DropDownSelector::GetItemCount() const { return list ? list->GetItemCount() : 0; }
void DropDownSelector::RemoveListItem(int32_t index)
{
    if (list)
        list->RemoveItem(index);
}

void DropDownSelector::ToggleList(bool takeChoice)
{
    if (!list)
        return;
    // This flips the state, so a caller that means to close must check dropped first.
    dropped = !dropped;
    if (dropped) {
        // The list overlaps the selector's bottom line by one pixel: at y 100 and height 20 it
        // starts at 119. The position is passed relative to the list's parent if it has one.
        list->MoveWindow(x - (list->parent ? list->parent->x : 0), y + h - 1 - (list->parent ? list->parent->y : 0), -1, -1);
        list->Reveal();
    } else {
        if (takeChoice && list->GetSelectedIndex() >= 0)
            selected = list->GetSelectedIndex();
        list->Conceal();
        // The list reaches beyond the selector, so the whole tree is redrawn to repair what it
        // covered.
        if (BaseWindow* top = GetRootWindow() ? GetRootWindow() : parent)
            top->InvalidateTree();
        ShowChoice();
    }
}

// An index out of range keeps the old choice, yet the list still closes and kChosen is still sent.
// The command goes last, so its receiver finds the new choice in place and the list closed.
void DropDownSelector::ChooseFromList(int32_t index)
{
    if (index >= 0 && index < EntryCount())
        selected = index;
    state = 2;
    if (dropped)
        ToggleList(false);
    ShowChoice();
    SendWindowCommand(this, id, kChosen);
}

void DropDownSelector::WMLButtonDown(int32_t, int32_t)
{
    if (!enabled)
        return;
    state = state == 1 ? 2 : 1;
    pressed = true;
    // A second press closes the list and takes its selected row as the choice, without sending a
    // command.
    if (list)
        ToggleList(true);
    InvalidateThisWin();
}

void DropDownSelector::WMLButtonUp(int32_t, int32_t)
{
    // Only the release of a press on the selector steps it, not one whose press went to a window
    // that this screen has replaced since.
    const bool own = pressed;
    pressed = false;
    if (!own || !enabled || list || entries.empty())
        return;
    // With keepState the state set by the press stays, so each click switches between 1 and 2.
    if (!keepState)
        state = 2;
    // With three entries 2 is followed by 0, and from -1, nothing chosen, the first entry comes
    // next. The test for empty entries above also prevents a division by zero.
    selected = (selected + 1) % EntryCount();
    ShowChoice();
    SendWindowCommand(this, id, kChosen);
}

void DropDownSelector::WMMouseLeave(BaseWindow* next)
{
    // The label lies within the selector and the list belongs to it, so moving onto either does
    // not close the list.
    if (dropped && next != label && !InList(next))
        ToggleList(false);
    BaseWidget::WMMouseLeave(next);
}

void DropDownSelector::MoveWindow(int32_t px, int32_t py, int32_t pw, int32_t ph)
{
    BaseWidget::MoveWindow(px, py, pw, ph);
    // The anchor is the label's centre, so it is worked out after the base class has set the new
    // position and width.
    label->SetAnchor(x + w / 2, y + 2);
}

void DropDownSelector::Conceal()
{
    if (dropped)
        ToggleList(false);
    BaseWidget::Conceal();
}

void DropDownSelector::Reveal()
{
    BaseWidget::Reveal();
}

void DropDownSelector::SetState(int32_t value)
{
    state = value;
    InvalidateThisWin();
}

void DropDownSelector::SetFont(Font* newFont)
{
    font = newFont;
    label->SetFont(newFont);
    if (list)
        list->SetFont(newFont);
    // Entries are measured again in the new font but not cut again, and a smaller font does not
    // shrink the selector.
    for (const std::string& e : entries)
        Grow(e);
}

void DropDownSelector::Enable(int32_t flag)
{
    BaseWidget::Enable(flag);
    if (list)
        list->Enable(flag);
    ShowChoice();
}

void DropDownSelector::SetCursorBitmap(const char* bitmapName)
{
    BaseWidget::SetCursorBitmap(bitmapName);
    // The label covers part of the selector and needs the same cursor.
    label->SetCursorBitmap(bitmapName);
}

void DropDownSelector::DrawBody(GxImage3* surface)
{
    if (!layer || !surface)
        return;
    const uint32_t ink = enabled ? textColour : kDisabledColour;
    // Mode 0 copies the piece of the parent's background that lies under the selector, mode 1
    // tiles the selector's own bitmap, and other modes fill with backColour, leaving a one pixel
    // border for the frame.
    if (backgroundMode == 0) {
        if (parent && parent->background)
            layer->DrawImage(parent->background, x - parent->x, y - parent->y, w, h, surface, 0, 0, false, 1.0f);
    } else if (backgroundMode == 1) {
        if (tile)
            TileBitmap(surface, tile, 0, 0, w, h, 0, 10);
    } else {
        layer->PushDrawState();
        layer->SetFillMode(2);
        layer->SetBackColor(backColour);
        layer->FillRectangle(surface, 1, 1, w - 2, h - 2);
        layer->PopDrawState();
    }
    const uint32_t old = layer->GetForegroundColor();
    // Style 0 is a bevel, raised in state 2 and sunken otherwise; 2 draws a plain rectangle in
    // backColour and 3 one in the text's ink, grey when disabled. Other styles have no frame.
    if (frameStyle == 0) {
        DrawBevel(surface, 0xB0B0B0, 0, 0, 0, w - 1, h - 1, 3, state == 2 ? kBevelRaised : kBevelSunken);
    } else if (frameStyle == 2 || frameStyle == 3) {
        layer->SetColor(frameStyle == 2 ? backColour : ink);
        layer->DrawRectangle(surface, 0, 0, w - 1, h - 1);
    }
    layer->SetColor(old);
}
