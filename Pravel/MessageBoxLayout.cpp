// Message box sizing and line breaking.
#include "Pravel/MessageBoxLayout.h"

#include <algorithm>

namespace {

// Turns a text into lines that fit a message box and derives the box size from them. Line feeds
// split the text first, then each piece is broken by measured width. The size comes from the
// text's unbroken lines or from the caption, whichever string has more characters, with the text
// losing a tie. Widths come from the caller's function, so no font is needed here.
constexpr int32_t kBreakWidth = 420;

int32_t Width(const TextWidthFunction& width, const std::string& s) { return width(s.c_str(), static_cast<int32_t>(s.size())); }

void BreakPiece(std::string piece, const TextWidthFunction& width, std::vector<std::string>& out)
{
    bool broken = false;
    while (Width(width, piece) > kBreakWidth) {
        // The longest head narrower than the break width; at least one character, so a glyph
        // wider than the box still makes progress.
        size_t fits = 0;
        // Assuming 10 pixels a character, 41 characters fit, since 42 reach 420 and the test is
        // strict.
        while (fits < piece.size() && width(piece.c_str(), static_cast<int32_t>(fits + 1)) < kBreakWidth)
            ++fits;
        // The search includes the character just after the head, so a word that ends exactly there
        // stays whole. The space itself is dropped; one at index 0 is not used, as it would give
        // an empty line.
        const size_t space = fits > 0 ? piece.rfind(' ', fits) : std::string::npos;
        if (space != std::string::npos && space > 0) {
            out.push_back(piece.substr(0, space));
            piece.erase(0, space + 1);
        } else {
            const size_t cut = std::max<size_t>(fits, 1);
            out.push_back(piece.substr(0, cut));
            piece.erase(0, cut);
        }
        broken = true;
    }
    // An empty rest after a break is dropped, but a piece that was empty from the start is kept as
    // a blank line.
    if (!broken || !piece.empty())
        out.push_back(piece);
}

} // namespace

std::vector<std::string> SplitMessageText(const std::string& text, const TextWidthFunction& width)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t feed = text.find('\n', start);
        BreakPiece(text.substr(start, feed == std::string::npos ? std::string::npos : feed - start), width, lines);
        if (feed == std::string::npos)
            break;
        start = feed + 1;
    }
    return lines;
}

MessageBoxLayout LayOutMessageBox(const std::string& caption, const std::string& text, int32_t lineHeight, const TextWidthFunction& width)
{
    MessageBoxLayout layout;
    layout.lines = SplitMessageText(text, width);
    // The lines are already filled in, but no size is set; the caller tests the width for this.
    if (caption.empty() || text.empty())
        return layout;
    if (caption.size() < text.size()) {
        // The widest line as written, before breaking: a line that had to be broken makes
        // the box as wide as it gets.
        int32_t widest = 0;
        for (size_t start = 0;;) {
            const size_t feed = text.find('\n', start);
            widest = std::max(widest, Width(width, text.substr(start, feed == std::string::npos ? std::string::npos : feed - start)));
            if (feed == std::string::npos)
                break;
            start = feed + 1;
        }
        // A widest line of 300 gives 330, and two rows of 20 give a height of 169.
        layout.width = widest > kBreakWidth ? 450 : widest > 270 ? widest + 30 : 300;
        layout.height = lineHeight * static_cast<int32_t>(layout.lines.size()) + 129;
    } else {
        const int32_t captionWidth = Width(width, caption);
        // A caption 300 wide gives 316; the width stays within 300 to 450.
        layout.width = captionWidth >= 435 ? 450 : captionWidth > 284 ? captionWidth + 16 : 300;
        layout.height = 149;
    }
    return layout;
}
