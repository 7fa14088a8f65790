// The text panel: copying the source box's lines in and handing the scrolling back.
#include "Pravel/PopUpTextPanel.h"

#include "Pravel/TextBox.h"

namespace {

// The panel's text box: a text box with a two-tone frame of its own instead of its bevel.
class PanelTextBox : public TextBox {
public:
    PanelTextBox(BaseWindow* parentWindow, int32_t px, int32_t py, int32_t pw, int32_t ph, Font* boxFont, const TextBoxScrollBar& bar)
        : TextBox(parentWindow, 1, px, py, pw, ph, nullptr, boxFont, 1, bar)
    {
        border = 0;
    }
    void DrawBody(GxImage3* surface) override
    {
        TextBox::DrawBody(surface);
        if (!layer || !surface)
            return;
        const uint32_t old = layer->GetForegroundColor();
        const GxPoint light[4][2] = {{{1, 1}, {w - 1, 1}}, {{w - 1, 1}, {w - 1, h - 1}}, {{w - 1, h - 1}, {0, h - 1}}, {{1, h - 1}, {1, 1}}};
        const GxPoint dark[4][2] = {{{0, 0}, {w - 1, 0}}, {{w - 2, 0}, {w - 2, h - 2}}, {{w - 2, h - 2}, {0, h - 2}}, {{0, h - 2}, {0, 0}}};
        layer->SetColor(0xC9C9C9);
        for (const auto& line : light)
            layer->DrawLine(surface, line[0].x, line[0].y, line[1].x, line[1].y);
        layer->SetColor(0x5C5C5C);
        for (const auto& line : dark)
            layer->DrawLine(surface, line[0].x, line[0].y, line[1].x, line[1].y);
        layer->SetColor(old);
    }
};

TextBoxScrollBar PanelSkin()
{
    TextBoxScrollBar bar;
    bar.width = 15;
    bar.track = "putext_track.bmp";
    bar.up = "putext_up.bmp";
    bar.down = "putext_down.bmp";
    bar.thumb = "putext_thumb.bmp";
    bar.arrowW = 15;
    bar.arrowH = 15;
    return bar;
}

// Scrolls to the end; a box whose lines all fit shows them from the first (scrolling to the
// line count would show none).
void ShowEnd(TextBox* box)
{
    box->ScrollToLine(box->GetLineCount());
    if (box->GetFirstLine() >= box->GetLineCount())
        box->ScrollToLine(0);
}

} // namespace

PopUpTextPanel::PopUpTextPanel(BaseWindow* owner, const char* panelName, int32_t px, int32_t py, int32_t pw, int32_t ph, Font* boxFont,
                               int32_t panelId)
    : PopUpPanel(owner, panelName, px, py, pw, ph, panelId)
{
    box = new PanelTextBox(this, 0, 0, pw, ph, boxFont, PanelSkin());
}

void PopUpTextPanel::SetTextBox(TextBox* sourceBox) { source = sourceBox; }

void PopUpTextPanel::CopySource()
{
    if (!source)
        return;
    for (int32_t i = 0; i < source->GetLineCount(); ++i)
        box->AppendText(source->GetLine(i), source->GetLineColor(i), 0);
}

void PopUpTextPanel::Reveal()
{
    box->Clear();
    if (source) {
        const bool atEnd = source->IsScrolledToEnd();
        // The follow mode is set before the lines arrive, so the copy lands at the end.
        box->SetLineLimit(atEnd ? 0 : -1);
        CopySource();
        if (atEnd)
            ShowEnd(box);
        else
            box->ScrollToLine(source->GetFirstLine());
        box->SetScrollPos(box->GetFirstLine());
    }
    PopUpPanel::Reveal();
}

void PopUpTextPanel::Conceal()
{
    if (source) {
        if (box->IsScrolledToEnd()) {
            source->SetLineLimit(2);
            ShowEnd(source);
        } else {
            source->SetLineLimit(-1);
            source->ScrollToLine(box->GetFirstLine());
        }
        source->SetScrollPos(source->GetFirstLine());
    }
    PopUpPanel::Conceal();
    box->Clear();
}

void PopUpTextPanel::Refresh()
{
    box->Clear();
    CopySource();
    InvalidateWin(this);
}
