// List boxes: items, selection with its commands, double clicks, keys, scroll bars, painting.
#include "Pravel/ListBox.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "Pravel/ControlBitmap.h"
#include "Pravel/Font.h"
#include "Pravel/Scroller.h"
#include "Pravel/Toolkit.h"
#include "platform/Clock.h"

namespace {

// One pair for every list box, as a double click needs only the last click anywhere.
int64_t g_lastClickTime = 0;
// A row on screen, counted from the top of the box, not an item index.
int32_t g_lastClickRow = -1;
bool g_clickSeen = false;

// Returns 0 and leaves the buffer untouched when it is null or has no room even for the
// terminator. Otherwise returns 1, also for an empty text, which gives "". Longer text is cut:
// "Periscope depth" into 5 bytes becomes "Peri".
int32_t CopyOut(const std::string& text, char* buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return 0;
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return 1;
}

// The pointer leads into the string passed in, so it must not outlive that string or a change to
// it.
const char* OrNull(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

} // namespace

void listbox::ResetClicks()
{
    g_lastClickTime = 0;
    g_lastClickRow = -1;
    g_clickSeen = false;
}

// Both scroll bars are made together or not at all. Their ids, boxId + 1 and boxId + 2, are how
// handleScroll tells them apart, so a neighbouring widget should not share these numbers.
listbox::listbox(BaseWindow* parentWindow, int32_t boxId, int32_t px, int32_t py, int32_t pw, int32_t ph, const char* background, Font* boxFont,
                 int32_t picturesFollow, int32_t enabledFlag, int32_t owner, int32_t scrollBars, const ListBoxScrollBars& bars)
    : BaseWidget(parentWindow, boxId, px, py, pw, ph, 1), picturesFollowLoad(picturesFollow), ownerWord(owner), barSettings(bars)
{
    SetWidgetName("listbox");
    enabled = enabledFlag;
    if (boxFont)
        font = boxFont;
    lineHeight = font ? font->GetMaxHeight() : 0;
    // Only the name is kept here; the bitmap is loaded by loadMemObjects. Mode 0 replaces the
    // default 1 of the plain box.
    if (background && background[0]) {
        backgroundName = background;
        backgroundMode = 0;
    }
    if (scrollBars) {
        ArchiveScope shared("shared");
        vBar = new Scroller(this, w - bars.vWidth, 0, bars.vWidth, h, 0, boxId + 1, 1, OrNull(bars.vTrack), OrNull(bars.vUp), OrNull(bars.vDown),
                            OrNull(bars.vThumb), bars.vWidth, bars.vArrow);
        hBar = new Scroller(this, 0, h - bars.hHeight, w - bars.vWidth, bars.hHeight, 1, boxId + 2, 1, OrNull(bars.hTrack), OrNull(bars.hLeft),
                            OrNull(bars.hRight), OrNull(bars.hThumb), bars.hArrow, bars.hHeight);
        // The bars start concealed; UpdateScrollBars reveals them once the items outgrow the box.
        for (Scroller* bar : {vBar, hBar}) {
            bar->SetNotifyWhileDragging(1);
            bar->Conceal();
        }
    }
}

// Items hold their pictures as raw pointers, so these have to go back to the layer before the
// vector destroys the items.
listbox::~listbox()
{
    for (auto& item : items)
        FreePicture(*item);
    if (tile && layer)
        layer->FreeImage(tile);
    tile = nullptr;
}

// Does nothing for an item that already has its picture, so it can be called repeatedly; a failed
// load leaves null and the next call tries again. Every row has the same height, so one tall
// picture raises them all: 12-pixel rows become 20 with a picture 20 high.
void listbox::LoadPicture(Item& item)
{
    if (item.picture || !item.name[0] || !layer)
        return;
    item.picture = layer->LoadImage(item.name, 1, nullptr);
    if (item.picture)
        lineHeight = std::max(lineHeight, item.picture->height);
}

// Clearing the pointer makes a second call harmless and lets LoadPicture load the picture again.
void listbox::FreePicture(Item& item)
{
    if (item.picture && layer)
        layer->FreeImage(item.picture);
    item.picture = nullptr;
}

void listbox::loadMemObjects()
{
    if (picturesFollowLoad)
        for (auto& item : items)
            LoadPicture(*item);
    BaseWidget::loadMemObjects();
    if (!tile && !backgroundName.empty() && layer)
        tile = parent && parent->scaled ? LoadScaledBitmap(backgroundName.c_str(), -1) : layer->LoadImage(backgroundName.c_str(), 1, nullptr);
}

// The background tile is not released here. It stays until the destructor, which is why
// loadMemObjects loads it only when there is none.
void listbox::unloadMemObjects()
{
    if (picturesFollowLoad)
        for (auto& item : items)
            FreePicture(*item);
    BaseWidget::unloadMemObjects();
}

int32_t listbox::AddItem(const char* text, const char* name, int32_t mark, int32_t indent, int32_t alignment, int32_t data, uint32_t colour,
                         int32_t selectable, int32_t loadPicture, int32_t position)
{
    auto item = std::make_unique<Item>();
    // The name starts out zeroed and at most 51 bytes are copied, so the last byte stays as
    // terminator.
    if (name)
        std::strncpy(item->name, name, kNameSize - 1);
    item->text = text ? text : "";
    item->mark = mark;
    item->indent = indent;
    item->alignment = alignment;
    item->data = data;
    item->colour = colour;
    item->selectable = selectable;
    if (loadPicture)
        LoadPicture(*item);
    const int32_t count = GetItemCount();
    // With any position but -1 the item goes after the cursor left by the last lookup: cursor 3 of
    // 10 items gives place 4. Without a usable cursor it is appended. The cursor does not move, so
    // several inserts after one lookup end up in reverse order.
    const int32_t at = position == -1 || cursor < 0 || cursor >= count ? count : cursor + 1;
    // An insert at or above the selected row pushes that row down by one. The selected pointer
    // needs no change, as the vector moves only the owning pointers, not the items.
    if (selected && at <= selectedIndex)
        ++selectedIndex;
    items.insert(items.begin() + at, std::move(item));
    UpdateScrollBars();
    InvalidateThisWin();
    // This is the last index of the list, which is the new item's own index only when it was
    // appended.
    return GetItemCount() - 1;
}

// Only the fields whose bits are set in flags are looked at; the other arguments are ignored. For
// indent and alignment, -1 also means leave as it is.
int32_t listbox::SetItem(int32_t index, const char* name, int32_t mark, int32_t indent, int32_t alignment, int32_t data, uint32_t colour,
                         int32_t selectable, int32_t reload, int32_t flags)
{
    if (index < 0 || index >= GetItemCount())
        return 0;
    Item& item = *items[static_cast<size_t>(index)];
    if ((flags & kName) && name) {
        // Clearing the whole array first removes the tail of a longer old name and keeps the last
        // byte zero.
        std::memset(item.name, 0, sizeof item.name);
        std::strncpy(item.name, name, kNameSize - 1);
    }
    if (flags & kMark)
        item.mark = mark;
    if ((flags & kIndent) && indent != -1)
        item.indent = indent;
    if ((flags & kAlign) && alignment != -1)
        item.alignment = alignment;
    if (flags & kData)
        item.data = data;
    if (flags & kColour)
        item.colour = colour;
    if (flags & kSelectable)
        item.selectable = selectable;
    // Runs after the name was changed, so the new name is the one loaded. The old picture must be
    // freed first, because LoadPicture skips an item that still has one.
    if ((flags & kReload) && reload && item.name[0]) {
        FreePicture(item);
        LoadPicture(item);
    }
    InvalidateThisWin();
    return 1;
}

void listbox::SetItemText(int32_t index, const char* text)
{
    if (index < 0 || index >= GetItemCount())
        return;
    items[static_cast<size_t>(index)]->text = text ? text : "";
    UpdateScrollBars();
    InvalidateThisWin();
}

int32_t listbox::RemoveItem(int32_t index)
{
    if (index < 0 || index >= GetItemCount())
        return 0;
    Item* item = items[static_cast<size_t>(index)].get();
    // The selection is dropped before the item is destroyed, so that no dangling pointer remains.
    // No selection command is sent for this.
    if (item == selected) {
        selected = nullptr;
        selectedIndex = -1;
    } else if (selected && index < selectedIndex) {
        --selectedIndex;
    }
    FreePicture(*item);
    items.erase(items.begin() + index);
    // Indices after the removed item have shifted, so the last lookup's result no longer holds.
    cursor = -1;
    // Keeps the top row on an existing item: with 10 items and top 9, one removal gives 8. An
    // emptied list gives -1, which is raised to 0.
    topIndex = std::max(0, std::min(topIndex, GetItemCount() - 1));
    UpdateScrollBars();
    InvalidateThisWin();
    return 1;
}

// Removes the first exact match only, with case counting. A null text matches an item without
// text.
int32_t listbox::RemoveItemByText(const char* text)
{
    const std::string wanted = text ? text : "";
    for (int32_t i = 0; i < GetItemCount(); ++i)
        if (items[static_cast<size_t>(i)]->text == wanted)
            return RemoveItem(i);
    return 0;
}

void listbox::RemoveAllItems()
{
    for (auto& item : items)
        FreePicture(*item);
    items.clear();
    selected = nullptr;
    selectedIndex = -1;
    topIndex = 0;
    horizontalOffset = 0;
    cursor = -1;
    if (vBar) {
        vBar->Conceal();
        vShown = 0;
    }
    InvalidateWin(this);
}

void listbox::SelectItem(int32_t index)
{
    if (index < 0 || index >= GetItemCount() || !items[static_cast<size_t>(index)]->selectable)
        return;
    Item* item = items[static_cast<size_t>(index)].get();
    if (item != selected) {
        // The first command goes out while the old selection is still in place, the second after
        // the new one is set. Selecting the same item again sends neither and only repaints.
        SendWindowCommand(parent, kSelectionChanging, id);
        selected = item;
        selectedIndex = index;
        SendWindowCommand(parent, kSelectionChanged, id);
    }
    InvalidateThisWin();
}

// SetItem can make the selected item unselectable afterwards. Then this returns -1, while
// GetSelectedText still gives its text.
int32_t listbox::GetSelectedIndex() const { return selected && selected->selectable ? selectedIndex : -1; }

int32_t listbox::GetSelectedText(char* buffer, int32_t size) const { return selected ? CopyOut(selected->text, buffer, size) : 0; }

int32_t listbox::GetItemText(int32_t index, char* buffer, int32_t size) const
{
    return index >= 0 && index < GetItemCount() ? CopyOut(items[static_cast<size_t>(index)]->text, buffer, size) : 0;
}

// The pointer belongs to the item and is good only until its text changes or the item is removed.
const char* listbox::ItemText(int32_t index) const
{
    return index >= 0 && index < GetItemCount() ? items[static_cast<size_t>(index)]->text.c_str() : nullptr;
}

const listbox::Item* listbox::GetItem(int32_t index) const
{
    return index >= 0 && index < GetItemCount() ? items[static_cast<size_t>(index)].get() : nullptr;
}

int32_t listbox::GetItemData(int32_t index) const { return index >= 0 && index < GetItemCount() ? items[static_cast<size_t>(index)]->data : 0; }

void listbox::SetItemData(int32_t index, int32_t value)
{
    if (index >= 0 && index < GetItemCount())
        items[static_cast<size_t>(index)]->data = value;
}

// A match also becomes the cursor, after which AddItem may insert. A miss returns -1 but leaves
// the earlier cursor in place.
int32_t listbox::FindItem(const char* text, int32_t caseSensitive)
{
    const char* wanted = text ? text : "";
    for (int32_t i = 0; i < GetItemCount(); ++i) {
        const char* t = items[static_cast<size_t>(i)]->text.c_str();
        if (caseSensitive ? !std::strcmp(t, wanted) : !strcasecmp(t, wanted))
            return cursor = i;
    }
    return -1;
}

int32_t listbox::FindItemByName(const char* name)
{
    const char* wanted = name ? name : "";
    for (int32_t i = 0; i < GetItemCount(); ++i)
        if (!std::strcmp(items[static_cast<size_t>(i)]->name, wanted))
            return cursor = i;
    return -1;
}

// The search includes start itself, so pass the last result plus one to find the next match. A
// negative start counts as 0.
int32_t listbox::FindItemByData(int32_t value, int32_t start)
{
    for (int32_t i = std::max(0, start); i < GetItemCount(); ++i)
        if (items[static_cast<size_t>(i)]->data == value)
            return cursor = i;
    return -1;
}

void listbox::SortItems()
{
    // Texts that differ only in case compare equal and keep their earlier order.
    std::stable_sort(items.begin(), items.end(),
                     [](const std::unique_ptr<Item>& a, const std::unique_ptr<Item>& b) { return strcasecmp(a->text.c_str(), b->text.c_str()) < 0; });
    // The selected item itself is unaffected by the sort, but its place may be new, so its index
    // is looked up by pointer.
    selectedIndex = -1;
    for (int32_t i = 0; i < GetItemCount(); ++i)
        if (items[static_cast<size_t>(i)].get() == selected)
            selectedIndex = i;
    cursor = -1;
    InvalidateThisWin();
}

void listbox::SetTopIndex(int32_t index)
{
    topIndex = std::max(0, index);
    if (vBar)
        vBar->SetPosition(topIndex);
    InvalidateThisWin();
}

void listbox::SetBorderColor(uint32_t colour)
{
    border = 1;
    borderColour = colour;
}

// Counts whole rows only. A box 120 high with 12-pixel rows shows 10; a horizontal bar of 20
// leaves 100 pixels and 8 rows.
int32_t listbox::GetVisibleRowCount() const
{
    if (lineHeight <= 0)
        return 0;
    return (h - (hBar && hShown ? barSettings.hHeight : 0)) / lineHeight;
}

// The bar's width comes off even while the bar is concealed, so the result does not jump when it
// appears.
int32_t listbox::GetTextAreaWidth() const { return w - 2 - (vBar ? barSettings.vWidth : 0); }

// With 12-pixel rows and 20-pixel arrows this is the larger of 36 and 64.
int32_t listbox::GetMinimumHeight() const { return std::max(3 * lineHeight, 3 * barSettings.vArrow + 4); }

// Five 12-pixel rows need 63 pixels without bars. With the vertical bar shown, the result is never
// less than its two arrows and thumb take up.
int32_t listbox::GetContentHeight() const
{
    int32_t height = GetItemCount() * lineHeight + 3 + (hBar && hShown ? barSettings.hHeight : 0);
    if (vBar && vShown)
        height = std::max(height, 2 * barSettings.vArrow + (vBar->Thumb() ? vBar->Thumb()->h : 0));
    return height;
}

void listbox::PlaceBars()
{
    if (vBar)
        vBar->Resize(w - barSettings.vWidth, 0, barSettings.vWidth, h);
    if (hBar)
        hBar->Resize(0, h - barSettings.hHeight, w - (vShown ? barSettings.vWidth : 0), barSettings.hHeight);
}

// Each bar takes space from the other, so the order matters: first the vertical bar, whose width
// narrows the rows, then the horizontal one, and if that is shown the vertical one again. Ten
// 12-pixel rows just fit into 120 pixels, but one overlong text brings the horizontal bar, leaves
// 8 rows and so brings the vertical bar too.
void listbox::UpdateScrollBars()
{
    if (!vBar || !hBar)
        return;
    auto vertical = [&] {
        const int32_t rows = GetVisibleRowCount();
        vShown = rows < GetItemCount() ? 1 : 0;
        if (vShown) {
            if (visible)
                vBar->Show();
            vBar->Reveal();
        } else {
            vBar->Conceal();
        }
        // The highest position is the top index that puts the last item on the last row: 11 items
        // in 10 rows give 1. The page is at least 1 even when no row fits.
        vBar->SetRange(1, std::max(1, rows), 0, std::max(0, GetItemCount() - rows));
    };
    vertical();
    int32_t widest = 0;
    for (const auto& item : items) {
        GxPoint size{0, 0};
        if (font && !item->text.empty())
            font->MeasureText(item->text.c_str(), -1, &size);
        // Must agree with DrawBody, which starts the text 6 pixels in, plus the indent and the
        // picture with its gap of 2.
        widest = std::max(widest, size.x + 7 + item->indent + (item->picture ? item->picture->width + 2 : 0));
    }
    const int32_t barWidth = vShown ? barSettings.vWidth : 0;
    const int32_t available = w - barWidth;
    hBar->Resize(0, h - barSettings.hHeight, available, barSettings.hHeight);
    if (available < widest) {
        // For a box 200 wide and a row of 250 the range ends at 52; with the vertical bar of 20
        // shown it ends at 92.
        hBar->SetRange(1, std::max(1, available), 0, barWidth + widest - available + 2);
        hShown = 1;
        if (visible)
            hBar->Show();
        hBar->Reveal();
        vertical(); // the horizontal bar takes rows away
    } else {
        hShown = 0;
        hBar->Conceal();
    }
}

int32_t listbox::handleScroll(int32_t position, intptr_t source)
{
    if (items.empty())
        return 1;
    // The source is the id of the bar that moved; the constructor gave the vertical one id + 1.
    if (source == id + 1) {
        int32_t limit = GetItemCount() - GetVisibleRowCount();
        if (limit < 0)
            limit = GetItemCount();
        topIndex = std::clamp(position, 0, limit);
        InvalidateThisWin();
        // The group is given the position as it arrived, not the clamped top index.
        if (scrollGroup)
            scrollGroup->Broadcast(this, position);
    } else {
        horizontalOffset = position;
        InvalidateThisWin();
    }
    return 1;
}

void listbox::WMLButtonDown(int32_t, int32_t py)
{
    if (!enabled || lineHeight <= 0 || py < 0)
        return;
    // With 12-pixel rows a click at y 17 is row 1, which is item 6 when the top index is 5.
    const int32_t row = py / lineHeight;
    const int32_t index = row + topIndex;
    if (index >= GetItemCount())
        return;
    SelectItem(index);
    const int64_t now = platform::Milliseconds();
    // A gap of 349 ms counts and 350 does not. Two clicks with the same time stamp are not a
    // double click either.
    const bool quick = g_clickSeen && now - g_lastClickTime < kDoubleClickMs && now != g_lastClickTime;
    const bool doubleClick = quick && row == g_lastClickRow && selected;
    // Remembered after a double click as well, so a third quick click on the row reports another
    // one.
    g_lastClickTime = now;
    g_lastClickRow = row;
    g_clickSeen = true;
    // Here the box's id travels in the first argument, joined with the double-click bit; the
    // selection commands carry it in the second.
    if (doubleClick)
        SendWindowCommand(parent, id | kDoubleClick, 0);
}

void listbox::WMMouseEnter(BaseWindow*, int32_t, int32_t)
{
    if (!focusOnHover)
        return;
    SetFocusWindow(this);
    if (layer)
        layer->SetCursor("arrow.bmp", true);
}

// Returns 0 on every path, even for keys it acted on.
int32_t listbox::WMChar(int32_t code, int32_t kind)
{
    // Without a vertical bar the keys do nothing: they act through it.
    if (kind != 1 || !vBar)
        return 0;
    const int32_t oldTop = topIndex, oldSelected = selectedIndex;
    switch (code) {
    case 33:
    case 34:
        if (code == 33)
            vBar->PageUp();
        else
            vBar->PageDown();
        // Keeps the selection on the same screen row: top 0 and selection 1 become top 10 and
        // selection 11 after a page of 10. This relies on the bar having updated topIndex through
        // handleScroll by now. If the new place is past the end or unselectable, the selection
        // stays.
        if (oldSelected >= 0)
            SelectItem(topIndex + (oldSelected - oldTop));
        break;
    case 38:
        if (selectedIndex > 0) {
            // Unselectable rows are stepped over. If there is no selectable one above, the
            // selection stays but the bar still moves a line.
            for (int32_t i = selectedIndex - 1; i >= 0; --i)
                if (items[static_cast<size_t>(i)]->selectable) {
                    SelectItem(i);
                    break;
                }
            vBar->LineUp();
        }
        break;
    case 40:
        if (selectedIndex < GetItemCount() - 1) {
            // Without a selection the index is -1, so the search begins at the first item.
            for (int32_t i = selectedIndex + 1; i < GetItemCount(); ++i)
                if (items[static_cast<size_t>(i)]->selectable) {
                    SelectItem(i);
                    break;
                }
            vBar->LineDown();
        }
        break;
    default: break;
    }
    return 0;
}

void listbox::MoveWindow(int32_t px, int32_t py, int32_t pw, int32_t ph)
{
    BaseWidget::MoveWindow(px, py, pw, ph);
    PlaceBars();
}

// Unlike MoveWindow, this also works out anew which bars the new size needs. It calls the base
// version so that the bars are not placed twice.
void listbox::MoveAndLayout(int32_t px, int32_t py, int32_t pw, int32_t ph)
{
    BaseWidget::MoveWindow(px, py, pw, ph);
    PlaceBars();
    UpdateScrollBars();
}

void listbox::Reveal()
{
    concealed = 0;
    visible = 1;
    InvalidateTree();
    // Only the bars that the last UpdateScrollBars found necessary come back with the box.
    if (vBar && vShown)
        vBar->Reveal();
    if (hBar && hShown)
        hBar->Reveal();
}

void listbox::InvalidateThisWin()
{
    BaseWidget::InvalidateThisWin();
    for (Scroller* bar : {vBar, hBar})
        if (bar)
            bar->InvalidateThisWin();
}

void listbox::SetFont(Font* newFont)
{
    font = newFont;
    // A null font keeps the old row height; DrawBody then draws no text.
    if (font)
        lineHeight = font->GetDefaultHeight();
}

void listbox::DrawBody(GxImage3* surface)
{
    if (!layer || !surface)
        return;
    DrawControlGround(this, surface, backgroundMode, backColour, tile);
    if (border) {
        // The layer's colour is shared state, so the old one is put back after the border.
        const uint32_t old = layer->GetForegroundColor();
        layer->SetColor(borderColour);
        layer->DrawRectangle(surface, 0, 0, w - 1, h - 1);
        layer->SetColor(old);
    }
    const int32_t rows = GetVisibleRowCount();
    for (int32_t r = 0; r < rows && topIndex + r < GetItemCount(); ++r) {
        const Item& item = *items[static_cast<size_t>(topIndex + r)];
        // Rows start one pixel down, below the border line.
        const int32_t top = 1 + r * lineHeight;
        const bool isSelected = &item == selected;
        if (isSelected) {
            layer->PushDrawState();
            layer->SetFillMode(2);
            layer->SetBackColor(highlightColour);
            layer->FillRectangle(surface, 1, top, w - 2, top + lineHeight - 1);
            layer->PopDrawState();
        }
        int32_t px = 5 - horizontalOffset;
        if (item.picture) {
            // In a 20-pixel row a picture 12 high sits at 4 for alignment 0 (centred), at 0 for 1
            // (top) and at 8 for any other value (bottom).
            const int32_t py = item.alignment == 0 ? lineHeight / 2 - item.picture->height / 2 : item.alignment == 1 ? 0 : lineHeight - item.picture->height;
            layer->DrawImage(item.picture, 0, 0, item.picture->width, item.picture->height, surface, px, top + py, true, 1.0f);
            px += item.picture->width + 2;
        }
        if (font && !item.text.empty()) {
            GxPoint size{0, 0};
            font->MeasureText(item.text.c_str(), -1, &size);
            // An item colour of 0 means none was set, and the box's text colour is used. The
            // selected row ignores the item's own colour.
            font->SetColor(isSelected ? selectedTextColour : item.colour ? item.colour : textColour);
            font->DrawText(surface, px + 1 + item.indent, top + (lineHeight - size.y) / 2, item.text.c_str(), -1);
        }
    }
}
