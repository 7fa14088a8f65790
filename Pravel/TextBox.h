// The text box: text in a rectangle with an optional vertical scroll bar, held either as plain
// lines (appended, word-wrapped, one colour each, scrolled by lines: logs and chat) or as mark-up
// (tags that switch font and colour and mark links, laid out in lines of runs and scrolled by
// pixels: briefings, log books, reference pages). A box shows its mark-up once it has some.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Pravel/BaseWidget.h"

class Scroller;

// What a link click sends as the command value (its address); the box owns it.
struct MarkupLink {
    static constexpr size_t kArgumentSize = 256;
    static constexpr size_t kMaxArgument = 51;
    char arguments[3][kArgumentSize] = {};
    char text[kArgumentSize] = {};
    int32_t flag = 1;
};
static_assert(sizeof(MarkupLink) == 1028);

struct MarkupRun {
    const char* begin = nullptr; // in the mark-up buffer, end exclusive
    const char* end = nullptr;
    Font* font = nullptr;
    std::string tag; // the opening tag, at most 255 characters
    uint32_t colour = 0;
    MarkupLink* link = nullptr;
    int32_t width = 0, height = 0;
};

struct MarkupLine {
    std::vector<MarkupRun> runs;
    int32_t height = 0;
};

// The scroll bar a box makes when it needs one.
struct TextBoxScrollBar {
    int32_t width = 20;
    std::string track, up, down, thumb;
    int32_t arrowW = 1, arrowH = 1;
};

class TextBox : public BaseWidget {
public:
    static constexpr uint32_t kDefaultColour = 0xFF000000u;
    static constexpr size_t kMaxTag = 255;
    static constexpr size_t kMaxFontPath = 259;


    TextBox(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, const char* background, Font* font, int32_t scrollBar,
            const TextBoxScrollBar& bar = TextBoxScrollBar());
    ~TextBox() override;

    int32_t GetTypeCode() override { return kWidgetTextBox; }
    void loadMemObjects() override;
    void unloadMemObjects() override;
    void DrawBody(GxImage3* surface) override;
    void Enable(int32_t flag) override;
    void InvalidateThisWin() override;
    void Reveal() override;
    void MoveWindow(int32_t x, int32_t y, int32_t w, int32_t h) override;
    int32_t WMKeyDown(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMChar(int32_t code, int32_t kind) override;
    int32_t handleScroll(int32_t position, intptr_t source) override;
    void WMMouseMove(int32_t x, int32_t y) override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    void WMMouseEnter(BaseWindow* previous, int32_t x, int32_t y) override;
    void WMMouseLeave(BaseWindow* next) override;

    virtual void CreateScrollBar();
    void SetHasScrollBar(int32_t flag) { hasScrollBar = flag; }
    void SetMargins(int32_t left, int32_t top);
    void SetCentred(int32_t flag) { centred = flag; }
    void SetTextColor(uint32_t colour) { textColour = colour; }
    // Follows the end, keeping n lines from it (0: the last full page); below 0 stops following.
    void SetLineLimit(int32_t n);
    void ShowScrollBar(int32_t flag);

    // Plain lines.
    void AppendText(const char* text, uint32_t colour, int32_t keepRaw);
    void AppendBuffer(const char* buffer, int32_t length, uint32_t colour, int32_t keepRaw);
    void Clear();
    int32_t GetLineCount() const { return static_cast<int32_t>(lines.size()); }
    const char* GetLine(int32_t i) const;
    uint32_t GetLineColor(int32_t i) const;
    int32_t GetRawLineCount() const { return static_cast<int32_t>(rawLines.size()); }
    const char* GetRawLine(int32_t i) const;
    uint32_t GetRawLineColor(int32_t i) const;
    void ScrollToLine(int32_t n);
    int32_t GetFirstLine() const { return firstLine; }
    int32_t GetLastVisibleLine() const;
    bool IsScrolledToEnd() const;
    void SetScrollSteps(int32_t line, int32_t page);
    void SetScrollPos(int32_t position);
    int32_t GetScrollPos() const;
    void ScrollToEnd();

    // Mark-up. A borrowed text stays the caller's and is written into; its lines follow the
    // existing ones. An owned text is added to the earlier text and all is laid out again.
    void SetMarkupText(char* text, int32_t length, int32_t borrowed);
    int32_t GetLinkCount() const;
    MarkupLink* GetLink(int32_t n) const;
    void SelectNextLink();
    void SelectPrevLink();
    // A bare font file name: the box's own font, a cached one, or one loaded from the font folder.
    Font* GetMarkupFont(const char* name);
    void AddFont(Font* font);
    void SetFontFolder(const char* folder);
    const std::vector<MarkupLine>& MarkupLines() const { return markupLines; }
    bool InMarkupMode() const { return markupMode != 0; }
    // The run under a point, or null; linkLine becomes its line.
    const MarkupRun* HitTestLink(int32_t x, int32_t y);
    Scroller* GetScrollBar() const { return scrollBar; }

    int32_t topMargin = 0, leftMargin = 5;
    int32_t lineHeight = 0, charWidth = 0;
    int32_t centred = 0;
    uint32_t textColour = 0xFFFFFF;
    uint32_t backColour = 0;
    int32_t border = 1;
    int32_t frame = 0;
    uint32_t frameColour = 0;
    uint32_t borderColour = 0xB0B0B0;
    int32_t backgroundMode = 1;
    int32_t hasScrollBar = 0;
    int32_t scrollBarShown = 0;
    int32_t lineLimit = 0, lineLimitOn = 0;
    int32_t linksEnabled = 1;
    int32_t linkHighlighted = 0;
    GxRect linkRect{0, 0, 0, 0};
    int32_t scrollPixels = 0;
    int32_t linkLine = -1;

private:
    struct CachedFont {
        std::string name;
        Font* font;
        bool owned;
    };
    void WrapAndAppend(std::string& buffer, uint32_t colour);
    void AfterLinesChanged();
    int32_t Available() const;
    int32_t VisibleLines() const;
    int32_t ScrollBarWidth() const;
    bool ParseRuns(char* text, size_t length, std::vector<MarkupRun>& runs);
    void ParseTag(MarkupRun& run);
    void LayOut(std::vector<MarkupRun>& runs);
    void FinishMarkupLayout();
    void SendLink(const MarkupLink* link);
    void ClearMarkup();

    std::vector<std::string> lines;
    std::vector<uint32_t> lineColours;
    std::vector<std::string> rawLines;
    std::vector<uint32_t> rawColours;
    int32_t firstLine = 0;
    Scroller* scrollBar = nullptr;
    TextBoxScrollBar barSettings;
    std::string backgroundName;
    std::vector<CachedFont> fontCache;
    std::unique_ptr<char[]> ownedText; // every owned text so far, which the runs point into
    size_t ownedLength = 0;
    int32_t markupMode = 0;
    std::string fontFolder;
    std::vector<MarkupLine> markupLines;
    std::vector<std::unique_ptr<MarkupLink>> links;
};
