// The text entry: a single-line field or, with the multi-line style, a word-wrapped text area
// with a vertical scroll bar. Caret, a one-row mouse selection, copy and paste through a buffer
// shared by every edit box (not the system clipboard), character filters, and a command to the
// parent on every change.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Pravel/BaseWidget.h"

class Scroller;

class EditBox : public BaseWidget {
public:
    static constexpr int32_t kMultiLine = 0x10;
    static constexpr int32_t kMaxText = 65534;
    static constexpr int32_t kChangeCode = 0x300;

    EditBox(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, const char* background, Font* font, int32_t bevel,
            int32_t style);
    ~EditBox() override;

    int32_t GetTypeCode() override { return kWidgetEditBox; }
    void loadMemObjects() override;
    void unloadMemObjects() override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    void WMLButtonUp(int32_t x, int32_t y) override;
    void WMMouseMove(int32_t x, int32_t y) override;
    int32_t WMChar(int32_t code, int32_t kind) override;
    int32_t WMKeyDown(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMKeyUp(int32_t virtualKey, intptr_t keyData) override;
    void WMSetFocus() override;
    void WMKillFocus() override;
    int32_t handleScroll(int32_t position, intptr_t source) override;
    void Reveal() override;
    void DrawBody(GxImage3* surface) override;
    // Sends ((id << 16) | 0x300, 0) to the parent.
    virtual void OnTextChanged();
    virtual bool AcceptChar(int32_t character);

    // Longer texts are cut to the buffer; line feeds become line breaks.
    void SetText(const char* text);
    void SetInt(int32_t value);
    void SetDouble(double value);
    // At most size - 1 bytes and a terminator, line breaks as line feeds; the bytes copied.
    int32_t GetText(char* buffer, int32_t size) const;
    std::string GetText() const;
    int32_t GetTextLength() const { return static_cast<int32_t>(text.size()); }
    // An empty text gives 0 and success.
    int32_t GetInt(int32_t* out) const;
    int32_t GetDouble(double* out) const;
    void SetTextColor(uint32_t colour);
    void SetBorderColor(uint32_t colour);
    void SetMaxLength(int32_t n) { maxLength = n; }
    void SetNumericOnly(int32_t flag) { numericOnly = flag; }
    void SetNumericMinimum(int32_t) { numericOnly = 1; }
    void SetNumericMaximum(int32_t) { numericOnly = 1; }
    void SetScrollBarEnabled(int32_t flag) { scrollBarWanted = flag; }
    void SetEditable(int32_t flag) { editable = flag; }
    // Selects characters first..last of one row (as a drag from first to last would).
    void Select(int32_t first, int32_t last);
    bool HasSelection() const;
    int32_t GetCaret() const { return caret; }
    int32_t RowCount();
    Scroller* GetScrollBar() const { return scrollBar; }
    static const std::string& CopyBuffer();

    int32_t style = 0;
    int32_t editable = 1;
    int32_t maxLength = -1;
    int32_t numericOnly = 0;
    int32_t lineHeight = 0;
    int32_t topMargin = 2;
    int32_t wrapWidth = 0;
    int32_t topLine = 0;
    uint32_t textColour = 0xFFFFFF;
    uint32_t selectionColour = 0;
    bool selectionColourSet = false;
    int32_t backgroundMode = 1;
    uint32_t backColour = 0;
    int32_t bevel = 0;
    uint32_t bevelColour = 0xB0B0B0;
    int32_t border = 0;
    uint32_t borderColour = 0;
    int32_t scrollBarWanted = 0;
    int32_t barWidth = 20;

private:
    struct Hit {
        int32_t index = -1; // -1: nothing
        int32_t side = 0;   // 1 left of the row's text, 2 right of it
        int32_t x = 0;
    };
    bool MultiLine() const { return (style & kMultiLine) != 0; }
    void LayOut();
    int32_t RowOf(int32_t index);
    Hit HitTest(int32_t x, int32_t y);
    Hit HitRow(int32_t row, int32_t x);
    // The selected characters, first and last inclusive; false when none.
    bool Selection(int32_t& first, int32_t& last) const;
    void ClearSelection();
    void DeleteSelection();
    bool TypeChar(int32_t character);
    void KeepCaretInView();
    int32_t Width(int32_t from, int32_t count) const;
    int32_t RowEnd(size_t row) const;

    std::string text; // line breaks are NUL bytes
    int32_t caret = -1;
    std::vector<int32_t> rowStarts;
    int32_t caretX = 0, caretRow = 0;
    int32_t anchor = -1, end = -1, anchorSide = 0, endSide = 0;
    bool dragging = false, moved = false;
    Scroller* scrollBar = nullptr;
    std::string backgroundName;
};
