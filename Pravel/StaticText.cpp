// The label: layout by anchor and alignment, and painting over its background.
#include "Pravel/StaticText.h"

#include <algorithm>

#include "Pravel/ControlBitmap.h"
#include "Pravel/ErrorBox.h"
#include "Pravel/Font.h"
#include "Pravel/Toolkit.h"

// Places and paints a one-line label. Layout measures the text and derives size, left edge and
// text offset from the anchor, which stays fixed while x moves with the alignment. Changes of
// text, font or position run Layout again where the size may change, then ask for a repaint.
// DrawBody paints the background by mode, then the shadow, then the text.
StaticText::StaticText(BaseWindow* parentWindow, int32_t widgetId, int32_t px, int32_t py, const char* labelText, Font* labelFont,
                       const char* bitmap, uint32_t colour, int32_t withShadow, int32_t align)
    : BaseWidget(parentWindow, widgetId, px, py, 0, 0, 1), shadow(withShadow), backColour(colour), alignment(align),
      text(labelText ? labelText : "")
{
    SetWidgetName("StaticText");
    focusOnHover = 0;
    if (labelFont)
        font = labelFont;
    // Taken before Layout runs, because Layout may move x away from the anchor.
    anchorX = x;
    anchorY = y;
    if (bitmap && bitmap[0]) {
        backgroundMode = kTiledBitmap;
        SetBitmapName(bitmap);
    }
    Layout();
}

void StaticText::Layout()
{
    GxPoint size{0, 0};
    if (font)
        font->MeasureText(text.c_str(), -1, &size);
    if (backgroundMode == kTiledBitmap) {
        if (w == 0 && h == 0 && !GetControlBitmapSize(bitmapName, &w, &h))
            ReportInternalError(2, bitmapName, 132, "stext", 1, 1);
        // A text of 36 by 12 on a plate of 100 by 30 gets offsets 32 and 8; the plate itself does
        // not move.
        if (alignment == kAlignCentre) {
            offsetX = (w - size.x) / 2;
            offsetY = (h - size.y) / 2 - 1;
        }
        return;
    }
    // The extra row and column make room for text drawn one pixel down and a shadow one pixel to
    // the right.
    h = size.y + 1;
    // A label never becomes narrower: a shrinking text would leave its old pixels outside.
    w = std::max(w, size.x + 1);
    // At anchor 400 a text 27 wide gives w 28, x 386 and offsetX 1.
    if (alignment == kAlignCentre) {
        x = anchorX - w / 2;
        offsetX = w / 2 - size.x / 2;
    } else if (alignment == kAlignRight) {
        x = anchorX - w;
    } else {
        x = anchorX;
    }
}

void StaticText::SetText(const char* newText)
{
    if (!newText || !newText[0])
        return;
    text = newText;
    if (backgroundMode != kTiledBitmap)
        Layout();
    // Seen through, the old text is only gone once the parent has painted under it again.
    if (backgroundMode == kSeeThrough && parent)
        InvalidateWin(parent);
    else
        InvalidateThisWin();
}

void StaticText::ClearText()
{
    text.clear();
    // The size stays as it was; the parent repaints the area where the text stood.
    InvalidateWin(parent ? parent : this);
}

void StaticText::SetFont(Font* newFont)
{
    if (newFont == font)
        return;
    font = newFont;
    Layout();
    InvalidateThisWin();
}

int32_t StaticText::GetWidth()
{
    if (w == 0)
        Layout();
    return w;
}

void StaticText::SetAnchor(int32_t ax, int32_t ay)
{
    x = anchorX = ax;
    y = anchorY = ay;
}

void StaticText::MoveTo(int32_t px, int32_t py)
{
    // The anchor is not touched, so the next Layout of a label without a plate takes x from the
    // anchor again.
    x = px + (parent ? parent->x : 0);
    y = py + (parent ? parent->y : 0);
    InvalidateWin(parent ? parent : this);
}

void StaticText::MoveWindow(int32_t px, int32_t py, int32_t pw, int32_t ph)
{
    BaseWidget::MoveWindow(px, py, pw, ph);
    anchorX = x;
    anchorY = y;
    // The new position is now the anchor, so a right-aligned label moved to 200 ends at 200.
    Layout();
    InvalidateThisWin();
}

void StaticText::DrawBody(GxImage3* surface)
{
    if (w == 0)
        Layout();
    GxLayer3Base* gx = layer;
    if (!gx || !surface)
        return;
    if (backgroundMode == kSolidColour) {
        gx->PushDrawState();
        gx->SetFillMode(2);
        gx->SetBackColor(backColour);
        gx->FillRectangle(surface, 0, 0, w, h);
        gx->PopDrawState();
    } else if (backgroundMode == kTiledBitmap) {
        if (background)
            TileBitmap(surface, background, 0, 0, w, h, 0, 10);
    } else if (parent && parent->background) {
        // Copies the piece of the parent's background that lies under the label, hence the
        // parent-relative source position.
        gx->DrawImage(parent->background, x - parent->x, y - parent->y, w, h, surface, 0, 0, false, 1.0f);
    }
    if (!font)
        return;
    // The shadow is the same text in colour 0, drawn first so that the text covers all but its
    // right edge.
    if (shadow) {
        const uint32_t old = font->SetColor(0);
        font->DrawText(surface, offsetX + 1, offsetY + 1, text.c_str(), -1);
        font->SetColor(old);
    }
    font->SetColor(textColour);
    font->DrawText(surface, offsetX, offsetY + 1, text.c_str(), -1);
}
