// Text boxes: plain lines with wrapping and a line limit, mark-up runs with fonts, colours and
// links, scrolling and painting.
#include "Pravel/TextBox.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Pravel/Bevel.h"
#include "Pravel/ControlBitmap.h"
#include "Pravel/Font.h"
#include "Pravel/Scroller.h"
#include "Pravel/Toolkit.h"
#include "platform/DebugSink.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace {

int32_t Width(Font* font, const char* text, size_t length)
{
    if (!font || length == 0)
        return 0;
    GxPoint size{0, 0};
    font->MeasureText(text, static_cast<int32_t>(std::min<size_t>(length, INT32_MAX)), &size);
    return size.x;
}

// An empty text has the font's default height, so a blank line still takes up a row, and a
// measured text is never lower than that.
int32_t Height(Font* font, const char* text, size_t length)
{
    if (!font)
        return 0;
    if (length == 0)
        return font->GetDefaultHeight();
    GxPoint size{0, 0};
    font->MeasureText(text, static_cast<int32_t>(std::min<size_t>(length, INT32_MAX)), &size);
    return std::max(size.y, font->GetDefaultHeight());
}

// Searches by length, because the mark-up buffer holds a NUL at each line break, where strchr
// would stop. Null when c does not occur.
const char* Find(const char* from, const char* end, char c)
{
    return static_cast<const char*>(std::memchr(from, c, static_cast<size_t>(end - from)));
}

// A double-quoted string at p (after blanks); false without one. p moves past it.
bool QuotedString(const char*& p, const char* end, std::string& out)
{
    while (p < end && *p == ' ')
        ++p;
    if (p >= end || *p != '"')
        return false;
    // The first quote after the opening one closes the string; there is no escape. Without one the
    // function fails and p stays at the opening quote.
    const char* close = Find(p + 1, end, '"');
    if (!close)
        return false;
    out.assign(p + 1, close);
    p = close + 1;
    return true;
}

// Up to three decimal numbers as "%d %d %d" reads them; how many were read.
int32_t ReadNumbers(const char* p, const char* end, long values[3])
{
    int32_t n = 0;
    while (n < 3) {
        while (p < end && (*p == ' ' || *p == '\t'))
            ++p;
        const char* start = p;
        if (p < end && (*p == '-' || *p == '+'))
            ++p;
        if (p >= end || *p < '0' || *p > '9')
            break;
        long v = 0;
        while (p < end && *p >= '0' && *p <= '9') {
            // The remainder keeps a long run of digits from overflowing: 1234567 is read as
            // 234567.
            v = (v * 10 + (*p - '0')) % 1000000;
            ++p;
        }
        values[n++] = *start == '-' ? -v : v;
    }
    return n;
}

void CopyCut(char* out, size_t size, const char* text, size_t length)
{
    const size_t n = std::min(length, size - 1);
    std::memcpy(out, text, n);
    out[n] = 0;
}

} // namespace

TextBox::TextBox(BaseWindow* parentWindow, int32_t boxId, int32_t px, int32_t py, int32_t pw, int32_t ph, const char* background, Font* boxFont,
                 int32_t scrollBarFlag, const TextBoxScrollBar& bar)
    : BaseWidget(parentWindow, boxId, px, py, pw, ph, 1), hasScrollBar(scrollBarFlag), barSettings(bar)
{
    SetWidgetName("TextBox");
    if (boxFont)
        font = boxFont;
    if (background && background[0]) {
        backgroundName = background;
        backgroundMode = 0;
    }
    if (hasScrollBar)
        CreateScrollBar();
}

TextBox::~TextBox()
{
    // Only faces that GetMarkupFont loaded itself are deleted. Entries from AddFont and those
    // where the box's font stands in are borrowed.
    for (CachedFont& f : fontCache)
        if (f.owned)
            delete f.font;
    if (tile && layer)
        layer->FreeImage(tile);
    tile = nullptr;
}

void TextBox::loadMemObjects()
{
    BaseWidget::loadMemObjects();
    if (!tile && !backgroundName.empty() && layer)
        tile = parent && parent->scaled ? LoadScaledBitmap(backgroundName.c_str(), -1) : layer->LoadImage(backgroundName.c_str(), 1, nullptr);
}

void TextBox::unloadMemObjects()
{
    if (tile && layer)
        layer->FreeImage(tile);
    tile = nullptr;
    BaseWidget::unloadMemObjects();
}

int32_t TextBox::ScrollBarWidth() const { return scrollBar ? barSettings.width : 0; }

void TextBox::CreateScrollBar()
{
    if (!scrollBar) {
        ArchiveScope shared("shared");
        auto name = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
        scrollBar = new Scroller(this, w - barSettings.width, topMargin, barSettings.width, h - 2 * topMargin, 0, id + 1, 1,
                                 name(barSettings.track), name(barSettings.up), name(barSettings.down), name(barSettings.thumb), barSettings.arrowW,
                                 barSettings.arrowH);
    }
    // The bar starts concealed; AfterLinesChanged, FinishMarkupLayout or ShowScrollBar reveals it
    // once the text needs it.
    scrollBar->Conceal();
    scrollBar->Enable(enabled);
}

void TextBox::SetMargins(int32_t left, int32_t top)
{
    leftMargin = left;
    topMargin = top;
    InvalidateWin(this);
}

void TextBox::SetLineLimit(int32_t n)
{
    // Below 0 the box stops following its end (a text panel hands the scrolling back).
    lineLimit = n;
    lineLimitOn = n >= 0 ? 1 : 0;
}

// Whole lines only: a height of 100 with a top margin of 2 and lines of 12 gives 96 / 12 = 8. The
// result is 0 while no line height is known.
int32_t TextBox::VisibleLines() const { return lineHeight > 0 ? (h - 2 * topMargin) / lineHeight : 0; }

void TextBox::ShowScrollBar(int32_t flag)
{
    if (!hasScrollBar || !scrollBar)
        return;
    if (!flag) {
        scrollBar->Conceal();
        scrollBarShown = 0;
    } else if (GetLineCount() > VisibleLines()) {
        scrollBar->Show();
        scrollBar->Reveal();
        scrollBarShown = 1;
    }
    scrollBar->InvalidateThisWin();
}

void TextBox::Enable(int32_t flag)
{
    BaseWidget::Enable(flag);
    if (scrollBar)
        scrollBar->Enable(flag);
}

void TextBox::InvalidateThisWin()
{
    BaseWidget::InvalidateThisWin();
    if (scrollBar)
        scrollBar->InvalidateThisWin();
}

void TextBox::Reveal()
{
    concealed = 0;
    visible = 1;
    InvalidateTree();
    const int32_t count = markupMode ? static_cast<int32_t>(markupLines.size()) : GetLineCount();
    if (scrollBar && scrollBarShown && count > VisibleLines())
        scrollBar->Reveal();
}

void TextBox::MoveWindow(int32_t px, int32_t py, int32_t pw, int32_t ph)
{
    // The move must not change whether the box is shown, so visible is saved here and put back at
    // the end. Lines keep their breaks; only the bar and its range follow the new size.
    const int32_t wasVisible = visible;
    BaseWidget::MoveWindow(px, py, pw, ph);
    if (scrollBar)
        scrollBar->Resize(w - barSettings.width, 0, barSettings.width, h);
    AfterLinesChanged();
    visible = wasVisible;
}

// Plain lines.

int32_t TextBox::Available() const { return w - 2 * leftMargin - (scrollBar ? barSettings.width : 1); }

void TextBox::AppendText(const char* text, uint32_t colour, int32_t keepRaw)
{
    if (!text || !text[0])
        return;
    // The raw copy is taken before wrapping, so it keeps the newlines, tabs and "_#" marks that
    // WrapAndAppend replaces or cuts off.
    if (keepRaw) {
        rawLines.emplace_back(text);
        rawColours.push_back(colour);
    }
    std::string copy(text);
    WrapAndAppend(copy, colour);
    // A limit of 0 follows the end with the last full page, so lines that all fit stay shown.
    if (lineLimitOn && GetLineCount() > lineLimit)
        ScrollToLine(lineLimit == 0 ? std::max(0, GetLineCount() - VisibleLines()) : GetLineCount() - lineLimit);
}

// length counts the final byte too: 6 for "hello" and its terminator appends 5 characters. A NUL
// earlier in the buffer ends the text there.
void TextBox::AppendBuffer(const char* buffer, int32_t length, uint32_t colour, int32_t keepRaw)
{
    if (!buffer || length <= 0)
        return;
    // The last byte gives way to the terminator.
    std::string copy(buffer, static_cast<size_t>(length) - 1);
    const size_t nul = copy.find('\0');
    if (nul != std::string::npos)
        copy.resize(nul);
    AppendText(copy.c_str(), colour, keepRaw);
}

// Works in place on the caller's copy: each newline becomes a NUL, so strlen finds one paragraph
// at a time and pos walks over their terminators. For "ab\ncd" pos goes 0, 3, 6, and 6 ends the
// loop.
void TextBox::WrapAndAppend(std::string& buffer, uint32_t colour)
{
    for (char& c : buffer)
        if (c == '\r' || c == '\t')
            c = ' ';
        else if (c == '\n')
            c = '\0';
    const int32_t available = Available();
    const size_t length = buffer.size() + 1; // with the terminator
    const char* base = buffer.c_str();
    size_t pos = 0;
    auto append = [&](const char* text, size_t n) {
        lines.emplace_back(text, n);
        lineColours.push_back(colour);
    };
    while (pos + 1 < length) {
        const char* s = base + pos;
        const size_t sLength = std::strlen(s);
        size_t next = pos + sLength + 1;
        // The mark ends the line there: what follows it up to the next newline is dropped, and the
        // part before it is not wrapped.
        if (const char* mark = std::strstr(s, "_#")) {
            append(s, static_cast<size_t>(mark - s));
        } else if (Width(font, s, sLength) > available) {
            // Back from space to space for the first prefix that fits.
            size_t cut = 0;
            bool found = false;
            // With characters 8 pixels wide and 50 available, "one two three" is tried up to its
            // second space (56, too wide) and then its first (24), so "one" becomes a line and the
            // next pass starts at "two". The space itself is dropped.
            for (size_t space = sLength; space-- > 0;)
                if (s[space] == ' ' && Width(font, s, space) < available) {
                    cut = space;
                    found = true;
                    break;
                }
            if (found) {
                append(s, cut);
                next = pos + cut + 1;
            } else {
                // Up to and including the first character that passes the width, and always one.
                size_t n = 1;
                while (n < sLength && Width(font, s, n) <= available)
                    ++n;
                append(s, n);
                next = pos + n;
            }
        } else {
            append(s, sLength);
        }
        // Two newlines in a row therefore give no blank line and three give one: "a\n\n\nb"
        // becomes "a", an empty line and "b".
        pos = next;
        // One empty line right after an appended one is skipped.
        if (pos + 1 < length && base[pos] == '\0')
            ++pos;
    }
    // Has to precede AfterLinesChanged, which counts the visible lines from lineHeight.
    if (font) {
        lineHeight = font->GetDefaultHeight();
        charWidth = font->GetDefaultWidth();
    }
    AfterLinesChanged();
}

void TextBox::AfterLinesChanged()
{
    const int32_t count = markupMode ? static_cast<int32_t>(markupLines.size()) : GetLineCount();
    const int32_t visibleLines = VisibleLines();
    if (markupMode)
        return FinishMarkupLayout();
    if (visibleLines >= count) {
        scrollBarShown = 0;
    } else if (hasScrollBar) {
        if (!scrollBar) {
            CreateScrollBar();
            scrollBar->SetPosition(0);
        }
        scrollBar->Show();
        scrollBar->Reveal();
        scrollBarShown = 1;
    }
    if (scrollBar) {
        // A position is the index of the first line shown: 30 lines with 8 visible give a maximum
        // of 22, and a page step of 8.
        scrollBar->SetRange(1, std::max(1, visibleLines), 0, std::max(0, count - visibleLines));
        scrollBar->InvalidateThisWin();
    }
    InvalidateThisWin();
}

void TextBox::Clear()
{
    lines.clear();
    lineColours.clear();
    rawLines.clear();
    rawColours.clear();
    // Runs point into ownedText, so they go before it does. markupMode and the font cache survive
    // a Clear.
    ClearMarkup();
    ownedText.reset();
    ownedLength = 0;
    firstLine = 0;
    scrollBarShown = 0;
    if (scrollBar) {
        scrollBar->SetPosition(0);
        scrollBar->Conceal();
    }
    InvalidateWin(this);
}

const char* TextBox::GetLine(int32_t i) const { return i >= 0 && i < GetLineCount() ? lines[static_cast<size_t>(i)].c_str() : nullptr; }
uint32_t TextBox::GetLineColor(int32_t i) const { return i >= 0 && i < GetLineCount() ? lineColours[static_cast<size_t>(i)] : 0; }
const char* TextBox::GetRawLine(int32_t i) const
{
    return i >= 0 && i < GetRawLineCount() ? rawLines[static_cast<size_t>(i)].c_str() : nullptr;
}
uint32_t TextBox::GetRawLineColor(int32_t i) const { return i >= 0 && i < GetRawLineCount() ? rawColours[static_cast<size_t>(i)] : 0; }

void TextBox::ScrollToLine(int32_t n)
{
    if (lines.empty())
        return;
    const int32_t count = GetLineCount();
    int32_t maxFirst = count - VisibleLines();
    // When the lines do not fill the page the bound becomes the line count, not 0, so a caller
    // that wants them to stay in view has to pass 0, as AppendText does for a limit of 0.
    if (maxFirst < 0)
        maxFirst = count;
    firstLine = std::clamp(n, 0, maxFirst);
    InvalidateThisWin();
}

int32_t TextBox::GetLastVisibleLine() const { return lineHeight > 0 ? VisibleLines() + firstLine : 0; }

bool TextBox::IsScrolledToEnd() const
{
    if (scrollBar)
        return !scrollBarShown || scrollBar->GetPosition() >= scrollBar->maximum;
    return GetLastVisibleLine() >= GetLineCount();
}

void TextBox::SetScrollSteps(int32_t line, int32_t page)
{
    if (scrollBar)
        scrollBar->SetRange(line, page, 0, 100);
}

void TextBox::SetScrollPos(int32_t position)
{
    if (scrollBar)
        scrollBar->SetPosition(position);
}

int32_t TextBox::GetScrollPos() const { return scrollBar ? scrollBar->GetPosition() : -1; }

void TextBox::ScrollToEnd()
{
    if (scrollBar)
        scrollBar->SetPosition(scrollBar->maximum);
}

// Mark-up.

void TextBox::SetFontFolder(const char* folder) { fontFolder.assign(folder ? folder : "", 0, folder ? std::min(std::strlen(folder), kMaxFontPath) : 0); }

Font* TextBox::GetMarkupFont(const char* name)
{
    if (!name)
        return font;
    if (font && !std::strcmp(font->GetFileName(), name))
        return font;
    for (const CachedFont& f : fontCache)
        if (f.name == name)
            return f.font;
    // A name from a mission or reference file never leaves the font folder, and a face that
    // does not load falls back to the box's font instead of ending the program.
    Font* loaded = nullptr;
    const std::string path = platform::JoinPath(fontFolder, name);
    if (platform::IsBareName(name) && path.size() <= kMaxFontPath) {
        ArchiveScope shared("shared");
        auto candidate = std::make_unique<Font>(path.c_str(), 1, Font::OnFailure::Report);
        if (candidate->Loaded())
            loaded = candidate.release();
        else
            platform::DebugPrintf("TextBox: the font \"%s\" did not load (%s); the box's font stands in\n", platform::PrintableName(name).c_str(),
                                  platform::PrintableName(candidate->LastError()).c_str());
    } else {
        platform::DebugPrintf("TextBox: the font name \"%s\" is not a bare file name; the box's font stands in\n",
                              platform::PrintableName(name).c_str());
    }
    // A failed name is cached too, with the box's font and marked as not owned, so it is tried and
    // reported once and the destructor leaves that font alone.
    fontCache.push_back(CachedFont{name, loaded ? loaded : font, loaded != nullptr});
    return loaded ? loaded : font;
}

// The box does not take ownership, so the font has to outlive it. It is filed under its file name,
// which is what the name in a FONT= key is compared with.
void TextBox::AddFont(Font* added)
{
    if (!added || added == font)
        return;
    for (const CachedFont& f : fontCache)
        if (f.font == added)
            return;
    fontCache.push_back(CachedFont{added->GetFileName(), added, false});
}

void TextBox::ClearMarkup()
{
    markupLines.clear();
    links.clear();
    linkHighlighted = 0;
    linkLine = -1;
    scrollPixels = 0;
}

// Reads FONT=, COLOR= and LINK= in that order, wherever they stand in the tag. The box's font and
// colour are set first, because an unreadable font or colour value returns early, skipping the
// later keys, and the run is still laid out and drawn with what it has.
void TextBox::ParseTag(MarkupRun& run)
{
    run.font = font;
    run.colour = textColour;
    const char* tag = run.tag.c_str();
    const char* end = tag + run.tag.size();
    if (const char* key = std::strstr(tag, "FONT=")) {
        const char* p = key + 5;
        std::string name;
        if (!QuotedString(p, end, name))
            return; // the rest of the tag is ignored
        run.font = GetMarkupFont(name.c_str());
    }
    if (const char* key = std::strstr(tag, "COLOR=")) {
        long rgb[3] = {0, 0, 0};
        if (ReadNumbers(key + 6, end, rgb) == 0)
            return;
        // Red lies in the low byte: COLOR=255 128 0 gives 0x0080FF. Numbers left out are 0 and
        // each keeps its low 8 bits, so 256 counts as 0.
        run.colour = static_cast<uint32_t>(rgb[0] & 0xFF) | static_cast<uint32_t>(rgb[1] & 0xFF) << 8 | static_cast<uint32_t>(rgb[2] & 0xFF) << 16;
    }
    const char* linkKey = std::strstr(tag, "LINK=");
    if (!linkKey)
        return;
    std::string arguments[3];
    const char* p = linkKey + 5;
    int32_t read = 0;
    // Takes one to three quoted strings parted by commas, with blanks allowed around the comma.
    // The first missing or empty one ends the list and those before it stay valid.
    while (read < 3) {
        if (read > 0) {
            while (p < end && *p == ' ')
                ++p;
            if (p >= end || *p != ',')
                break;
            ++p;
        }
        if (!QuotedString(p, end, arguments[read]) || arguments[read].empty())
            break;
        ++read;
    }
    if (read == 0)
        return;
    auto link = std::make_unique<MarkupLink>();
    for (int32_t i = 0; i < read; ++i)
        CopyCut(link->arguments[i], MarkupLink::kMaxArgument + 1, arguments[i].data(), arguments[i].size());
    CopyCut(link->text, sizeof link->text, run.begin, static_cast<size_t>(run.end - run.begin));
    if (const char* flag = std::strstr(linkKey, "FLAG=")) {
        long value[3] = {1, 0, 0};
        if (ReadNumbers(flag + 5, end, value) > 0)
            link->flag = static_cast<int32_t>(value[0]);
    }
    // links owns the object on the heap, so this pointer, copied into each piece by LayOut, stays
    // valid while the vector grows.
    run.link = link.get();
    links.push_back(std::move(link));
}

// Fills runs with ranges that point into text, which must stay in place as long as the lines are
// shown. Once there is a tag, text before the first one is not shown. The closing tag is taken to
// be the next bracketed one, whatever its name. On false, runs may be partly filled and must be
// discarded.
bool TextBox::ParseRuns(char* text, size_t length, std::vector<MarkupRun>& runs)
{
    const char* end = text + length;
    const char* open = Find(text, end, '<');
    if (!open) {
        // No tags: the whole text in the box's font and colour.
        MarkupRun run;
        run.begin = text;
        run.end = end;
        run.font = font;
        run.colour = textColour;
        runs.push_back(run);
        return true;
    }
    while (open) {
        const char* tagEnd = Find(open, end, '>');
        if (!tagEnd)
            return false;
        const char* close = Find(tagEnd + 1, end, '<');
        if (!close)
            return false;
        const char* closeEnd = Find(close, end, '>');
        if (!closeEnd)
            return false;
        MarkupRun run;
        run.tag.assign(open, std::min<size_t>(static_cast<size_t>(tagEnd + 1 - open), kMaxTag));
        run.begin = tagEnd + 1;
        run.end = close;
        runs.push_back(std::move(run));
        // Whatever stands between a closing tag and the next opening one is not shown.
        open = Find(closeEnd + 1, end, '<');
    }
    return true;
}

// Cuts each run into pieces that fit the lines; a piece copies the run's font, colour and link, so
// one link can spread over several lines. Each pass takes text, skips a break or ends a non-empty
// line, which is what makes the inner loop end.
void TextBox::LayOut(std::vector<MarkupRun>& runs)
{
    const int32_t available = w - 2 * leftMargin - ScrollBarWidth();
    MarkupLine line;
    int32_t lineWidth = 0;
    auto endLine = [&] {
        markupLines.push_back(std::move(line));
        line = MarkupLine();
        lineWidth = 0;
    };
    auto piece = [&](const MarkupRun& r, const char* b, const char* e) {
        MarkupRun p = r;
        p.begin = b;
        p.end = e;
        p.width = Width(r.font, b, static_cast<size_t>(e - b));
        p.height = Height(r.font, b, static_cast<size_t>(e - b));
        line.runs.push_back(p);
        lineWidth += p.width;
    };
    // Widths add up character by character, so text is measured only as far as a line reaches and
    // each break is found once: the layout is linear in the text's length, however long a word.
    for (MarkupRun& r : runs) {
        const char* b = r.begin;
        const char* brk = Find(b, r.end, '\0');
        while (b < r.end) {
            if (*b == '\0') { // a break at the start ends the line
                // An empty piece gives a blank line the height of the run's font.
                if (line.runs.empty())
                    piece(r, b, b);
                endLine();
                ++b;
                continue;
            }
            if (brk && brk < b)
                brk = Find(b, r.end, '\0');
            const char* segEnd = brk ? brk : r.end;
            // The segment fits when the whole of it stays short of the room left.
            int32_t segWidth = 0;
            const char* s = b;
            for (; s < segEnd && lineWidth + segWidth < available; ++s)
                segWidth += Width(r.font, s, 1);
            // The sum must stay below the room: with 100 available and 30 used, a segment of 69
            // fits and one of 70 does not.
            if (s == segEnd && lineWidth + segWidth < available) {
                piece(r, b, segEnd);
                b = segEnd;
                if (brk) {
                    endLine();
                    ++b;
                }
                continue;
            }
            if (!line.runs.empty()) {
                endLine(); // the run starts again on a line of its own
                continue;
            }
            // Too wide for an empty line: the longest prefix before a space that fits, or up to
            // and including the first character that passes the width; always one character.
            const char* cut = nullptr;
            const char* over = nullptr;
            int32_t width = 0;
            // With 8-pixel characters and 50 available, "abc defgh" notes the space at 24 as cut
            // and stops at the seventh character, 56; "abc" becomes the line and "defgh" starts
            // the next.
            for (s = b; s < segEnd && !over; ++s) {
                if (*s == ' ' && width < available)
                    cut = s;
                width += Width(r.font, s, 1);
                if (width > available)
                    over = s;
            }
            if (cut) {
                piece(r, b, cut);
                b = cut + 1;
            } else {
                // over stays null when the segment is exactly as wide as the room; it then goes on
                // the line whole.
                const char* n = over ? over + 1 : segEnd;
                piece(r, b, n);
                b = n;
            }
            endLine();
            // A space right before a newline already ended the line, so the newline is skipped
            // instead of adding a blank one.
            if (b < r.end && *b == '\0' && b > r.begin && *(b - 1) == ' ')
                ++b;
        }
    }
    if (!line.runs.empty())
        endLine();
    for (MarkupLine& l : markupLines) {
        l.height = 0;
        for (const MarkupRun& p : l.runs)
            l.height = std::max(l.height, p.height);
    }
}

void TextBox::FinishMarkupLayout()
{
    int32_t total = 0, tallest = 0;
    for (const MarkupLine& l : markupLines) {
        total += l.height;
        tallest = std::max(tallest, l.height);
    }
    const int32_t room = h - 2 * topMargin;
    if (room < total && hasScrollBar) {
        if (!scrollBar)
            CreateScrollBar();
        // Here positions are pixels: lines totalling 300 in a room of 100, the tallest 16, give a
        // maximum of 216. A line step is the tallest line and a page step the whole room.
        scrollBar->SetRange(std::max(1, tallest), std::max(1, room), 0, tallest + total - room);
        scrollBar->SetPosition(0);
        scrollBar->Show();
        scrollBar->Reveal();
        scrollBarShown = 1;
    } else {
        scrollBarShown = 0;
        if (scrollBar)
            scrollBar->Conceal();
    }
    InvalidateThisWin();
}

// An owned text is appended to the earlier owned one and everything is laid out anew. A borrowed
// text is not copied: its newlines are overwritten in place, its lines are added after the present
// ones, and the caller has to keep it alive while they are shown.
void TextBox::SetMarkupText(char* text, int32_t length, int32_t borrowed)
{
    markupMode = 1;
    if (!text || length <= 0)
        return;
    const size_t n = static_cast<size_t>(length);
    char* buffer = text;
    size_t bufferLength = n;
    if (!borrowed) {
        // The earlier owned text and this one, laid out together from scratch.
        std::unique_ptr<char[]> joined(new char[ownedLength + n + 1]);
        if (ownedLength)
            std::memcpy(joined.get(), ownedText.get(), ownedLength);
        std::memcpy(joined.get() + ownedLength, text, n);
        joined[ownedLength + n] = 0;
        // The old runs point into the old ownedText, so they are cleared before the assignment
        // frees it.
        ClearMarkup();
        ownedText = std::move(joined);
        ownedLength += n;
        buffer = ownedText.get();
        bufferLength = ownedLength;
    }
    for (size_t i = 0; i < bufferLength; ++i)
        if (buffer[i] == '\r')
            buffer[i] = ' ';
        else if (buffer[i] == '\n')
            buffer[i] = '\0';
    std::vector<MarkupRun> runs;
    if (!ParseRuns(buffer, bufferLength, runs)) {
        InvalidateThisWin();
        return; // a malformed text lays out nothing
    }
    for (MarkupRun& r : runs)
        if (!r.tag.empty())
            ParseTag(r);
    LayOut(runs);
    FinishMarkupLayout();
}

// Counts a link once for each line it reaches, since neighbouring pieces are compared within a
// line only; a link wrapped over two lines counts as 2. GetLink numbers them by the same test, so
// its n runs from 0 to this count less 1.
int32_t TextBox::GetLinkCount() const
{
    int32_t n = 0;
    for (const MarkupLine& l : markupLines)
        for (const MarkupRun& r : l.runs)
            n += r.link != nullptr && (&r == &l.runs.front() || (&r - 1)->link != r.link);
    return n;
}

MarkupLink* TextBox::GetLink(int32_t n) const
{
    int32_t seen = 0;
    for (const MarkupLine& l : markupLines)
        for (const MarkupRun& r : l.runs)
            if (r.link && (&r == &l.runs.front() || (&r - 1)->link != r.link) && seen++ == n)
                return r.link;
    return nullptr;
}

// The parent gets the link's address as the value. The box owns the link, and it is gone after the
// next ClearMarkup.
void TextBox::SendLink(const MarkupLink* link)
{
    if (link)
        SendWindowCommand(parent, id, reinterpret_cast<intptr_t>(link));
}

void TextBox::SelectNextLink()
{
    const int32_t count = static_cast<int32_t>(markupLines.size());
    // Looks at each line at most once and wraps, so a text without links ends the loop. Only a
    // line whose first piece is a link of two characters or more counts.
    for (int32_t tries = 0; tries < count; ++tries) {
        linkLine = (linkLine + 1) % count;
        const MarkupLine& l = markupLines[static_cast<size_t>(linkLine)];
        if (!l.runs.empty() && l.runs.front().link && l.runs.front().end - l.runs.front().begin >= 2) {
            // Nothing of the text is touched after this, as the parent's handler may replace it
            // and leave l dangling.
            SendLink(l.runs.front().link);
            return;
        }
    }
}

void TextBox::SelectPrevLink()
{
    const int32_t count = static_cast<int32_t>(markupLines.size());
    for (int32_t tries = 0; tries < count; ++tries) {
        linkLine = linkLine <= 0 ? count - 1 : linkLine - 1;
        const MarkupLine& l = markupLines[static_cast<size_t>(linkLine)];
        if (!l.runs.empty() && l.runs.front().link && l.runs.front().end - l.runs.front().begin >= 2) {
            SendLink(l.runs.front().link);
            return;
        }
    }
}

// Walks the lines as DrawBody last drew them, from firstLine at the top, and returns any run under
// the point, so callers still have to check its link. A hit also sets linkLine, from where
// SelectNextLink goes on, and linkRect, which DrawBody outlines.
const MarkupRun* TextBox::HitTestLink(int32_t px, int32_t py)
{
    int32_t top = 0;
    for (size_t i = static_cast<size_t>(std::max(0, firstLine)); i < markupLines.size(); ++i) {
        const MarkupLine& l = markupLines[i];
        if (top > h)
            break;
        int32_t left = leftMargin;
        for (const MarkupRun& r : l.runs) {
            if (px >= left && px < left + r.width && py >= top && py < top + r.height) {
                linkLine = static_cast<int32_t>(i);
                linkRect = GxRect{left, top, left + r.width, top + r.height};
                return &r;
            }
            left += r.width;
        }
        top += l.height;
    }
    return nullptr;
}

// Input.

int32_t TextBox::WMKeyDown(int32_t virtualKey, intptr_t)
{
    if (!scrollBar)
        return 0;
    switch (virtualKey) {
    case 33: scrollBar->PageUp(); return 1;
    case 34: scrollBar->PageDown(); return 1;
    case 38: scrollBar->LineUp(); return 1;
    case 40: scrollBar->LineDown(); return 1;
    default: return 0;
    }
}

int32_t TextBox::WMChar(int32_t code, int32_t kind)
{
    if (kind == 1)
        WMKeyDown(code, 0);
    return 0;
}

int32_t TextBox::handleScroll(int32_t position, intptr_t)
{
    // A position is a pixel offset in mark-up and a line index otherwise, as FinishMarkupLayout
    // and AfterLinesChanged set the range.
    if (markupMode) {
        linkHighlighted = 0;
        scrollPixels = position;
        InvalidateThisWin();
    } else {
        ScrollToLine(position);
    }
    return 1;
}

void TextBox::WMMouseMove(int32_t px, int32_t py)
{
    BaseWidget::WMMouseMove(px, py);
    if (!linksEnabled)
        return;
    if (linkHighlighted) {
        linkHighlighted = 0;
        InvalidateThisWin();
    }
    const MarkupRun* r = markupMode ? HitTestLink(px, py) : nullptr;
    if (r && r->link)
        linkHighlighted = 1;
}

void TextBox::WMLButtonDown(int32_t px, int32_t py)
{
    if (!linksEnabled || !markupMode)
        return;
    const MarkupRun* r = HitTestLink(px, py);
    if (r && r->link)
        SendLink(r->link);
}

void TextBox::WMMouseEnter(BaseWindow*, int32_t, int32_t) { SetDefaultCursor(); }

void TextBox::WMMouseLeave(BaseWindow* next)
{
    linkHighlighted = 0;
    InvalidateThisWin();
    BaseWidget::WMMouseLeave(next);
    BaseWindow::WMMouseLeave(next);
}

// Painting.

void TextBox::DrawBody(GxImage3* surface)
{
    if (!layer || !surface)
        return;
    DrawControlGround(this, surface, backgroundMode, backColour, tile);
    if (markupMode) {
        int32_t sum = 0;
        size_t first = 0;
        while (first < markupLines.size() && sum < scrollPixels)
            sum += markupLines[first++].height;
        firstLine = static_cast<int32_t>(first);
        int32_t top = 0;
        for (size_t i = first; i < markupLines.size() && top < h; ++i) {
            int32_t left = leftMargin;
            for (const MarkupRun& r : markupLines[i].runs) {
                if (r.font && r.end > r.begin) {
                    r.font->SetColor(r.colour);
                    r.font->DrawText(surface, left, top, r.begin, static_cast<int32_t>(r.end - r.begin));
                }
                left += r.width;
            }
            top += markupLines[i].height;
        }
        if (linkHighlighted) {
            const uint32_t old = layer->GetForegroundColor();
            layer->SetColor(textColour);
            layer->DrawRectangle(surface, linkRect.left, linkRect.top, linkRect.right, linkRect.bottom);
            layer->SetColor(old);
        }
    } else if (font && lineHeight > 0) {
        const int32_t visibleLines = VisibleLines();
        for (int32_t i = firstLine; i < firstLine + visibleLines && i < GetLineCount(); ++i) {
            const std::string& text = lines[static_cast<size_t>(i)];
            if (text.empty())
                continue;
            int32_t left = leftMargin;
            // Centres in the width left by the margins and the bar: 200 wide, margin 4, bar 12 and
            // text 100 give 80 / 2 = 40, so the text starts at 44.
            if (centred)
                left += (w - 2 * leftMargin - Width(font, text.data(), text.size()) - ScrollBarWidth()) / 2;
            const uint32_t colour = lineColours[static_cast<size_t>(i)];
            // The default colour is resolved while painting, so a change of textColour also
            // reaches lines appended earlier.
            font->SetColor(colour == kDefaultColour ? textColour : colour);
            font->DrawText(surface, left, topMargin + (i - firstLine) * lineHeight, text.c_str(), static_cast<int32_t>(text.size()));
        }
    }
    if (border)
        DrawBevel(surface, borderColour, ShadeColour(borderColour, 1, 3), 0, 0, w - 1, h, 2, kBevelSunken);
    if (frame) {
        const uint32_t old = layer->GetForegroundColor();
        layer->SetColor(frameColour);
        layer->DrawRectangle(surface, 0, 0, w - 1, h - 1);
        layer->SetColor(old);
    }
}
