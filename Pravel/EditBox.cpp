// Edit boxes: rows, caret and selection, typing rules, keys, copy and paste, painting.
#include "Pravel/EditBox.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Pravel/Bevel.h"
#include "Pravel/ControlBitmap.h"
#include "Pravel/Font.h"
#include "Pravel/Scroller.h"
#include "Pravel/TabGroup.h"
#include "Pravel/Toolkit.h"

namespace {

// Shared by every edit box; the system clipboard is never touched.
std::string g_copyBuffer;

} // namespace

// Holds the text as one string with a NUL byte for each line break, and a caret that names the
// character it stands after, -1 being the front. Edits change these; LayOut derives the row starts
// and the caret's row and x from them, and must have run before code that reads rows. Typed and
// pasted characters pass through TypeChar, which applies the filters and maxLength, while SetText
// bypasses both. A mouse drag records an anchor and an end, which Selection turns into an
// inclusive range for copying, deleting and painting.
const std::string& EditBox::CopyBuffer() { return g_copyBuffer; }

EditBox::EditBox(BaseWindow* parentWindow, int32_t boxId, int32_t px, int32_t py, int32_t pw, int32_t ph, const char* background, Font* boxFont,
                 int32_t withBevel, int32_t boxStyle)
    : BaseWidget(parentWindow, boxId, px, py, pw, ph, 1), style(boxStyle), bevel(withBevel)
{
    SetWidgetName("EditBox");
    if (boxFont)
        font = boxFont;
    lineHeight = font ? std::max(1, font->GetDefaultHeight()) : 12;
    // With no height given the box fits one row plus 2 pixels above and below, so a 12 high font
    // gives 16.
    if (h <= 0) {
        h = lineHeight + 4;
        topMargin = 2;
    } else {
        // A single line is centred: 20 high with 12 high rows leaves 4 above.
        topMargin = MultiLine() ? 2 : (h - lineHeight) / 2;
    }
    // The width without a scroll bar; LayOut narrows it when the bar shows.
    wrapWidth = w - 4;
    scrollBarWanted = MultiLine() ? 1 : 0;
    const int32_t defaultBar = DefaultVerticalScrollSkin().valueA;
    barWidth = defaultBar > 1 ? defaultBar : 20;
    if (background && background[0]) {
        backgroundName = background;
        backgroundMode = 0;
    }
}

EditBox::~EditBox()
{
    if (tile && layer)
        layer->FreeImage(tile);
    tile = nullptr;
}

void EditBox::loadMemObjects()
{
    BaseWidget::loadMemObjects();
    // The tile check keeps a second call from loading the image again and losing the first.
    if (!tile && !backgroundName.empty() && layer)
        tile = layer->LoadImage(backgroundName.c_str(), 1, nullptr);
}

void EditBox::unloadMemObjects()
{
    if (tile && layer)
        layer->FreeImage(tile);
    // Cleared so that the destructor does not free the image again and a later load can fetch it
    // anew.
    tile = nullptr;
    BaseWidget::unloadMemObjects();
}

// Pixel width of count characters, cut to the end of the text. Without a font it is 0, so LayOut
// then breaks rows only at NULs.
int32_t EditBox::Width(int32_t from, int32_t count) const
{
    if (!font || count <= 0 || from < 0 || from >= static_cast<int32_t>(text.size()))
        return 0;
    count = std::min(count, static_cast<int32_t>(text.size()) - from);
    GxPoint size{0, 0};
    font->MeasureText(text.data() + from, count, &size);
    return size.x;
}

// The end (exclusive) of a row's own text: before its line break, or where the next row starts.
int32_t EditBox::RowEnd(size_t row) const
{
    const int32_t start = rowStarts[row];
    int32_t limit = row + 1 < rowStarts.size() ? rowStarts[row + 1] : static_cast<int32_t>(text.size());
    // For "ab", a break and "c" the rows start at 0 and 3; row 0 ends at 2, before the break, and
    // row 1 at 4. A row wrapped at a space ends at the next row's start and keeps that space.
    const size_t brk = text.find('\0', static_cast<size_t>(start));
    if (brk != std::string::npos && static_cast<int32_t>(brk) < limit)
        limit = static_cast<int32_t>(brk);
    return limit;
}

void EditBox::LayOut()
{
    rowStarts.clear();
    const int32_t length = static_cast<int32_t>(text.size());
    if (!MultiLine()) {
        rowStarts.push_back(0);
    } else {
        int32_t pos = 0;
        while (pos < length) {
            rowStarts.push_back(pos);
            const size_t found = text.find('\0', static_cast<size_t>(pos));
            const int32_t brk = found == std::string::npos ? length : static_cast<int32_t>(found);
            if (Width(pos, brk - pos) <= wrapWidth) {
                // Past the break; for a last line without one this is length + 1, which ends the
                // loop.
                pos = brk + 1;
                continue;
            }
            int32_t cut = -1;
            // Looks back for the last space with fitting text before it. The space stays on this
            // row, uncounted in the width, and the next row starts after it.
            for (int32_t s = brk - 1; s > pos; --s)
                if (text[static_cast<size_t>(s)] == ' ' && Width(pos, s - pos) <= wrapWidth) {
                    cut = s;
                    break;
                }
            if (cut > pos) {
                pos = cut + 1;
            } else {
                int32_t n = 1; // always one character, however narrow the box
                // A word wider than the row is split: with 9 pixel characters and wrapWidth 36,
                // "abcdef" becomes "abcd" and "ef".
                while (pos + n < brk && Width(pos, n + 1) <= wrapWidth)
                    ++n;
                pos += n;
            }
        }
        // A line break at the very end leaves the caret on an empty row below.
        if (rowStarts.empty() || (length > 0 && text[static_cast<size_t>(length - 1)] == '\0'))
            rowStarts.push_back(length);
    }
    // Where the caret is drawn.
    caretRow = 0;
    caretX = 0;
    if (caret >= 0 && caret < length) {
        const int32_t row = RowOf(caret);
        // A caret on a line break stands after it, at the left of the next row: in "ab", break,
        // "c" a caret of 2 gives row 1, x 0.
        if (text[static_cast<size_t>(caret)] == '\0' || caret >= RowEnd(static_cast<size_t>(row))) {
            caretRow = row + 1;
            caretX = 0;
            if (text[static_cast<size_t>(caret)] != '\0') {
                caretRow = row;
                caretX = Width(rowStarts[static_cast<size_t>(row)], caret - rowStarts[static_cast<size_t>(row)] + 1);
            }
        } else {
            caretRow = row;
            caretX = Width(rowStarts[static_cast<size_t>(row)], caret - rowStarts[static_cast<size_t>(row)] + 1);
        }
    }
    if (!MultiLine() || !scrollBarWanted)
        return;
    const int32_t rows = static_cast<int32_t>(rowStarts.size());
    const int32_t visibleRows = lineHeight > 0 ? (h - topMargin) / lineHeight : 0;
    // One row too many still brings no bar: a box 60 high with topMargin 2 and rows of 12 shows 4,
    // so the bar comes with the sixth row.
    if (visibleRows >= rows - 1) {
        if (scrollBar && !scrollBar->IsConcealed()) {
            scrollBar->Conceal();
            wrapWidth = w - 4;
        }
        return;
    }
    // Only the call that creates the bar lays out again. scrollBar is set by then, so the inner
    // call finds made false and the recursion ends there.
    const bool made = !scrollBar;
    if (made) {
        ArchiveScope shared("shared");
        scrollBar = new Scroller(this, w - barWidth, 0, barWidth, h, 0, 1, 1, nullptr, nullptr, nullptr, nullptr, 1, 1);
        scrollBar->SetNotifyWhileDragging(1);
        if (visible)
            scrollBar->Show();
    }
    scrollBar->Reveal();
    wrapWidth = w - barWidth - 4;
    if (made)
        LayOut(); // once more for the narrower rows
    // The last position puts the final row at the bottom: 10 rows with 4 visible scroll from 0 to
    // 6.
    scrollBar->SetRange(1, std::max(1, visibleRows), 0, std::max(0, static_cast<int32_t>(rowStarts.size()) - visibleRows));
}

int32_t EditBox::RowCount()
{
    LayOut();
    return static_cast<int32_t>(rowStarts.size());
}

// The last row starting at or before index, by the latest LayOut; a caret of -1 gives row 0.
int32_t EditBox::RowOf(int32_t index)
{
    int32_t row = 0;
    for (size_t r = 0; r < rowStarts.size(); ++r)
        if (rowStarts[r] <= index)
            row = static_cast<int32_t>(r);
    return row;
}

EditBox::Hit EditBox::HitRow(int32_t row, int32_t px)
{
    Hit hit;
    // A row outside the layout gives index -1, which callers must check.
    if (row < 0 || row >= static_cast<int32_t>(rowStarts.size()))
        return hit;
    const int32_t start = rowStarts[static_cast<size_t>(row)], stop = RowEnd(static_cast<size_t>(row));
    // Text starts at pixel 3. On an empty last row start is the text length and not a character;
    // WMLButtonDown checks for that.
    if (px <= 3) {
        hit.index = start;
        hit.side = 1;
        hit.x = 2;
        return hit;
    }
    // Finds the first character whose right edge lies beyond px: with 9 pixel characters, 14
    // passes the first, ending at 12, and stops at the second, ending at 21.
    for (int32_t k = start; k < stop; ++k)
        if (Width(start, k - start + 1) + 3 > px) {
            hit.index = k;
            hit.x = Width(start, k - start) + 3;
            return hit;
        }
    // Right of the text. For an empty row this is the line break before it, so a caret put there
    // shows on that row; on an empty first row it is -1.
    hit.index = stop - 1;
    hit.side = 2;
    hit.x = Width(start, stop - start) + 3;
    return hit;
}

EditBox::Hit EditBox::HitTest(int32_t px, int32_t py)
{
    LayOut();
    // Division rounds towards zero, so a point less than one row height above the text still
    // counts as the top row.
    return HitRow((lineHeight > 0 ? (py - topMargin) / lineHeight : 0) + topLine, px);
}

bool EditBox::Selection(int32_t& first, int32_t& last) const
{
    if (anchor < 0 && end < 0 && anchorSide == 0 && endSide == 0)
        return false;
    // Dragging right leaves out both the anchor and the end character, unless the pointer was
    // beyond the row's text on that side: anchor 1 and end 4 give 2..3. Anchor 1 and end 2 give
    // 2..1, which the last test turns down.
    if (end > anchor) {
        first = anchorSide == 1 ? anchor : anchor + 1;
        last = endSide == 2 ? end : end - 1;
    } else if (end < anchor) {
        // Dragging left takes the anchor character in: anchor 4 and end 1 give 2..4.
        first = endSide == 1 ? end : end + 1;
        last = anchor;
    } else if (endSide == 1 && anchorSide != 2) {
        first = last = anchor;
    } else if (anchorSide == 2 && endSide != 2 && moved) {
        // A drag that starts right of the text and comes back onto the last character selects it;
        // a click on a character, with both sides 0, selects nothing.
        first = last = anchor;
    } else {
        return false;
    }
    first = std::max(first, 0);
    last = std::min(last, static_cast<int32_t>(text.size()) - 1);
    return first <= last;
}

bool EditBox::HasSelection() const
{
    int32_t a = 0, b = 0;
    return Selection(a, b);
}

void EditBox::ClearSelection()
{
    anchor = end = -1;
    anchorSide = endSide = 0;
    moved = false;
}

void EditBox::Select(int32_t first, int32_t last)
{
    ClearSelection();
    if (first < 0 || last < first || last >= static_cast<int32_t>(text.size()))
        return;
    // As a drag from the character before the first to the one after the last, or from the
    // left or right of the row's text where there is none.
    const int32_t length = static_cast<int32_t>(text.size());
    // In "hello" 1..2 becomes anchor 0 and end 3, both side 0, and 0..4 becomes anchor 0 side 1
    // and end 4 side 2.
    anchor = first > 0 ? first - 1 : 0;
    anchorSide = first > 0 ? 0 : 1;
    end = last < length - 1 ? last + 1 : last;
    // With a single character both ends share index 0, and Selection then needs the end on side 1
    // to report it.
    endSide = last < length - 1 ? 0 : (length == 1 ? 1 : 2);
    moved = true;
    InvalidateThisWin();
}

void EditBox::DeleteSelection()
{
    int32_t first = 0, last = 0;
    if (!Selection(first, last)) {
        ClearSelection();
        return;
    }
    text.erase(static_cast<size_t>(first), static_cast<size_t>(last - first + 1));
    // The caret goes just before the gap: removing 2..3 from "abcdef" leaves "abef" with caret 1.
    // The parent is not told here; TypeChar and backspace do that.
    caret = text.empty() ? -1 : first - 1;
    ClearSelection();
}

// The id sits in the upper half, so the parent can tell a change from the plain id that Tab and
// Enter send.
void EditBox::OnTextChanged() { SendWindowCommand(parent, (id << 16) | kChangeCode, 0); }

// Works on the low byte, so a negative char is judged as 128..255. Refusing codes below 32 also
// keeps typed or pasted NULs from becoming line breaks.
bool EditBox::AcceptChar(int32_t character)
{
    const uint32_t c = static_cast<uint32_t>(character) & 0xFF;
    return (c >= 32 && c <= 126) || c >= 130;
}

void EditBox::KeepCaretInView()
{
    if (!MultiLine())
        return;
    LayOut();
    const int32_t visibleRows = lineHeight > 0 ? std::max(1, (h - topMargin) / lineHeight) : 1;
    // Scrolls by the least that shows the caret: with 4 visible rows from topLine 0, caretRow 4
    // gives top 1.
    int32_t top = topLine;
    if (caretRow < top)
        top = caretRow;
    else if (caretRow >= top + visibleRows)
        top = caretRow - visibleRows + 1;
    if (top == topLine)
        return;
    if (scrollBar)
        scrollBar->SetPosition(top); // reports back through handleScroll
    else
        topLine = top;
}

bool EditBox::TypeChar(int32_t character)
{
    const bool selected = HasSelection();
    const int32_t length = static_cast<int32_t>(text.size());
    // Measured without the last character: at 9 pixels each and w 40, five characters test 36 + 3
    // and let a sixth in, while six test 45 + 3 and refuse the next.
    if (!MultiLine() && !selected && length > 0 && Width(0, length - 1) + 3 >= w)
        return false; // the field is full
    // A negative maxLength sets no limit. A selection passes, since at least one character goes
    // when the new one comes.
    if (maxLength >= 0 && length >= maxLength && !selected)
        return false;
    // Tested before the selection is deleted, so a refused character leaves it alone. The minus
    // sign is taken at any position.
    if (!AcceptChar(character) || (numericOnly && !((character >= '0' && character <= '9') || character == '-')))
        return false;
    if (length >= kMaxText && !selected)
        return false;
    if (selected)
        DeleteSelection();
    // Inserts after the caret character, so caret must lie in -1..size - 1; DeleteSelection has
    // already moved it to the gap.
    text.insert(text.begin() + (caret + 1), static_cast<char>(character));
    ++caret;
    KeepCaretInView();
    OnTextChanged();
    InvalidateThisWin();
    return true;
}

int32_t EditBox::WMChar(int32_t code, int32_t kind)
{
    if (!editable)
        return 0;
    if (code == 8 && (kind == 0 || kind == 1 || kind == 7)) {
        if (HasSelection()) {
            DeleteSelection();
        } else if (caret >= 0) {
            text.erase(static_cast<size_t>(caret), 1);
            --caret;
            if (text.empty())
                caret = -1;
        }
        ClearSelection();
        // Sent even when the text was already empty.
        OnTextChanged();
        InvalidateThisWin();
        return 1;
    }
    if (code == 9 && kind != 5) {
        if (MultiLine()) {
            // Each space is typed on its own under the limits, with its own change command.
            for (int i = 0; i < 4; ++i)
                TypeChar(' ');
        } else if (tabGroup) {
            tabGroup->FocusNext();
        } else {
            // Without a group the parent gets the plain id, with 0 for Tab and 1 for Enter.
            SendWindowCommand(parent, id, 0);
        }
        return 1;
    }
    if (code == 13 && kind != 5) {
        if (MultiLine()) {
            if (static_cast<int32_t>(text.size()) + 1 < kMaxText) {
                // Inserted directly because AcceptChar refuses NUL.
                text.insert(text.begin() + (caret + 1), '\0');
                ++caret;
                OnTextChanged();
                KeepCaretInView();
                InvalidateThisWin();
            }
        } else if (tabGroup) {
            tabGroup->FocusNext();
        } else {
            SendWindowCommand(parent, id, 1);
        }
        return 1;
    }
    if (kind == 5) {
        if (code == 3 || code == 'C') {
            int32_t first = 0, last = 0;
            // Copying with nothing selected empties the shared buffer.
            g_copyBuffer = Selection(first, last) ? text.substr(static_cast<size_t>(first), static_cast<size_t>(last - first + 1)) : std::string();
            if (g_copyBuffer.size() > static_cast<size_t>(kMaxText))
                g_copyBuffer.resize(static_cast<size_t>(kMaxText));
        } else if (code == 22 || code == 'V') {
            const std::string paste = g_copyBuffer; // a paste into itself must not see its own change
            // A line break in the buffer arrives as 0 and AcceptChar drops it, so pasted rows run
            // together.
            for (char c : paste)
                TypeChar(static_cast<unsigned char>(c));
        }
        return 1;
    }
    if ((kind == 0 || kind == 7) && static_cast<int32_t>(text.size()) < kMaxText)
        TypeChar(code);
    return 1;
}

int32_t EditBox::WMKeyDown(int32_t virtualKey, intptr_t)
{
    if (virtualKey == 27)
        return 0; // Escape belongs to the parents
    const int32_t length = static_cast<int32_t>(text.size());
    // Up and Down start from caretRow and caretX, which can be stale after an edit until this
    // runs.
    LayOut();
    switch (virtualKey) {
    // End and Home go to the ends of the whole text, not of the row.
    case 35: caret = length - 1; break;
    case 36: caret = -1; break;
    case 37:
        if (caret >= 0)
            --caret;
        break;
    case 39:
        if (caret < length - 1)
            ++caret;
        break;
    case 38:
    case 40: {
        const int32_t row = caretRow + (virtualKey == 38 ? -1 : 1);
        if (row >= 0 && row < static_cast<int32_t>(rowStarts.size())) {
            // caretX counts from the start of the text and HitRow from the box edge, hence the 3.
            // Side 1 means the caret belongs before that character.
            const Hit hit = HitRow(row, caretX + 3);
            caret = hit.side == 1 ? hit.index - 1 : hit.index;
        }
        break;
    }
    // Without a selection Delete takes the character after the caret, so the caret stays put. No
    // change command is sent.
    case 46:
        if (!editable)
            break;
        if (HasSelection())
            DeleteSelection();
        else if (caret < length - 1)
            text.erase(static_cast<size_t>(caret + 1), 1);
        break;
    default: break;
    }
    if (virtualKey >= 35 && virtualKey <= 40)
        KeepCaretInView();
    InvalidateThisWin();
    return 1;
}

int32_t EditBox::WMKeyUp(int32_t virtualKey, intptr_t) { return virtualKey == 27 ? 0 : 1; }

void EditBox::WMLButtonDown(int32_t px, int32_t py)
{
    SetFocusWindow(this);
    SetCaptureWindow(this);
    ClearSelection();
    const Hit hit = HitTest(px, py);
    // Nothing was hit, but the capture is held: dragging must be set or WMLButtonUp would return
    // without releasing it.
    if (hit.index < 0 || hit.index >= static_cast<int32_t>(text.size()) || text.empty()) {
        dragging = true;
        return;
    }
    anchor = end = hit.index;
    anchorSide = endSide = hit.side;
    dragging = true;
    // A click on a character puts the caret after it, a click left of the row's text before it.
    caret = hit.side == 1 ? hit.index - 1 : hit.index;
    InvalidateThisWin();
}

void EditBox::WMMouseMove(int32_t px, int32_t py)
{
    BaseWidget::WMMouseMove(px, py);
    // anchor is -1 when the press hit no character, and such a drag selects nothing.
    if (!dragging || text.empty() || anchor < 0)
        return;
    moved = true;
    LayOut();
    const Hit hit = HitRow(RowOf(anchor), px); // the selection never leaves the anchor's row
    if (hit.index < 0)
        return;
    end = hit.index;
    endSide = hit.side;
    InvalidateThisWin();
}

void EditBox::WMLButtonUp(int32_t, int32_t)
{
    if (!dragging)
        return;
    dragging = false;
    ReleaseCaptureWindow();
}

void EditBox::WMSetFocus()
{
    InvalidateThisWin();
    if (tabGroup)
        tabGroup->IndexOf(this);
}

void EditBox::WMKillFocus() { InvalidateThisWin(); }

int32_t EditBox::handleScroll(int32_t position, intptr_t)
{
    if (rowStarts.empty())
        return 1;
    const int32_t visibleRows = lineHeight > 0 ? (h - topMargin) / lineHeight : 0;
    // 10 rows with 4 visible give 6. The fallback keeps limit from being negative, since
    // std::clamp needs a lower bound not above the upper.
    int32_t limit = static_cast<int32_t>(rowStarts.size()) - visibleRows;
    if (limit < 0)
        limit = static_cast<int32_t>(rowStarts.size());
    topLine = std::clamp(position, 0, limit);
    InvalidateThisWin();
    return 1;
}

void EditBox::Reveal()
{
    BaseWidget::Reveal();
    if (scrollBar)
        scrollBar->Reveal();
}

void EditBox::SetText(const char* newText)
{
    text.clear();
    ClearSelection();
    topLine = 0;
    caret = -1;
    if (newText && newText[0]) {
        // Only kMaxText cuts the text here, and a carriage return is kept as a character.
        text.assign(newText, std::min(std::strlen(newText), static_cast<size_t>(kMaxText)));
        for (char& c : text)
            if (c == '\n')
                c = '\0';
        caret = static_cast<int32_t>(text.size()) - 1;
    }
    // One command for the whole text, sent even if it is the same as before.
    OnTextChanged();
    InvalidateThisWin();
}

void EditBox::SetInt(int32_t value)
{
    // The longest value, -2147483648, takes 11 characters and a terminator.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", value);
    SetText(buffer);
}

void EditBox::SetDouble(double value)
{
    char buffer[64];
    // snprintf cuts what does not fit, so a huge value keeps only its first 63 characters.
    std::snprintf(buffer, sizeof buffer, "%.2lf", value);
    SetText(buffer);
}

int32_t EditBox::GetText(char* buffer, int32_t size) const
{
    if (!buffer || size <= 0)
        return 0;
    const int32_t n = std::min(static_cast<int32_t>(text.size()), size - 1);
    // Breaks must be translated, or a reader of the C string would stop at the first one.
    for (int32_t i = 0; i < n; ++i)
        buffer[i] = text[static_cast<size_t>(i)] == '\0' ? '\n' : text[static_cast<size_t>(i)];
    buffer[n] = 0;
    return n;
}

std::string EditBox::GetText() const
{
    std::string out = text;
    std::replace(out.begin(), out.end(), '\0', '\n');
    return out;
}

int32_t EditBox::GetInt(int32_t* out) const
{
    int32_t v = 0;
    if (text.empty()) {
        if (out) *out = 0;
        return 1;
    }
    const std::string copy = GetText();
    // Reads a leading number and ignores the rest: "1-2-" gives 1, while "-" fails and gives 0.
    const int32_t ok = std::sscanf(copy.c_str(), "%d", &v) == 1 ? 1 : 0;
    if (out) *out = ok ? v : 0;
    return ok;
}

int32_t EditBox::GetDouble(double* out) const
{
    double v = 0;
    if (text.empty()) {
        if (out) *out = 0;
        return 1;
    }
    const std::string copy = GetText();
    const int32_t ok = std::sscanf(copy.c_str(), "%lf", &v) == 1 ? 1 : 0;
    if (out) *out = ok ? v : 0;
    return ok;
}

void EditBox::SetTextColor(uint32_t colour)
{
    textColour = colour;
    InvalidateThisWin();
}

void EditBox::SetBorderColor(uint32_t colour)
{
    borderColour = colour;
    // Choosing a colour also turns the border on.
    border = 1;
}

void EditBox::DrawBody(GxImage3* surface)
{
    if (!layer || !surface)
        return;
    DrawControlGround(this, surface, backgroundMode, backColour, tile);
    LayOut();
    int32_t first = 0, last = -1;
    const bool selected = Selection(first, last);
    // Flips all 24 colour bits, so white text turns black on its white selection bar.
    const uint32_t inverted = textColour ^ 0xFFFFFF;
    if (font) {
        for (size_t r = static_cast<size_t>(std::max(0, topLine)); r < rowStarts.size(); ++r) {
            const int32_t top = topMargin + (static_cast<int32_t>(r) - topLine) * lineHeight;
            // A row only partly inside the box is still drawn.
            if (top >= h)
                break;
            const int32_t start = rowStarts[r], stop = RowEnd(r);
            font->SetColor(textColour);
            if (stop > start)
                font->DrawText(surface, 3, top, text.data() + start, stop - start);
            if (selected && last >= start && first < stop) {
                // Cuts the selection to this row, b being exclusive. In "abcdef" 2..3 gives a 2
                // and b 4, so with 9 pixel characters the bar runs from 21 to 38.
                const int32_t a = std::max(first, start), b = std::min(last + 1, stop);
                const int32_t left = 3 + Width(start, a - start), right = 3 + Width(start, b - start);
                layer->PushDrawState();
                layer->SetFillMode(2);
                layer->SetBackColor(textColour);
                layer->FillRectangle(surface, left, top, right - 1, top + lineHeight - 1);
                layer->PopDrawState();
                font->SetColor(selectionColourSet ? selectionColour : inverted);
                // Drawn a second time, as the bar has covered the characters painted above.
                font->DrawText(surface, left, top, text.data() + a, b - a);
                font->SetColor(textColour);
            }
        }
    }
    if (!selected && GetFocusWindow() == this && editable && (caretRow - topLine + 1) * lineHeight < h) {
        const int32_t cx = caretX + 3, row = caretRow - topLine;
        const uint32_t old = layer->GetForegroundColor();
        layer->SetColor(textColour);
        layer->DrawLine(surface, cx, topMargin + row * lineHeight, cx, (row + 1) * lineHeight);
        layer->SetColor(old);
    }
    // Bevel and border come last and so lie over text that runs to the edge.
    if (bevel)
        DrawBevel(surface, bevelColour, 1, 0, 0, w - 1, h - 1, 2, kBevelSunken);
    if (border) {
        const uint32_t old = layer->GetForegroundColor();
        layer->SetColor(borderColour);
        layer->DrawRectangle(surface, 0, 0, w - 1, h - 1);
        layer->SetColor(old);
    }
}
