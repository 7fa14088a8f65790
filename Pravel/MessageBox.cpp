// Message boxes: measuring, line breaking, labels, buttons and the title band.
#include "Pravel/MessageBox.h"

#include <algorithm>

#include "Pravel/Font.h"
#include "Pravel/MessageBoxLayout.h"
#include "Pravel/ScreenSize.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/SolidFill.h"
#include "Pravel/StaticText.h"

namespace {
// Builds a message box in one pass and paints its title band. The constructor measures the font,
// has LayOutMessageBox break the text and choose a size, centres the box on the screen, and then
// creates labels, buttons and frame. That order matters: the labels are centred on w / 2, so the
// size must be known before they are made.
constexpr uint32_t kLabelColour = 0xFFFFFF;
constexpr uint32_t kTitleBandColour = 150;
} // namespace

MessageBox::MessageBox(BaseWindow* owner, int32_t grabInput, int32_t boxId, int32_t buttons, int32_t, const char* captionText,
                       const char* messageText, uint32_t colour, void* keptPointer)
    : FramedDialog(owner, grabInput, boxId, 0, 0, 0, 0), buttonSet(buttons), caption(captionText ? captionText : ""),
      text(messageText ? messageText : ""), captionColour(colour), kept(keptPointer)
{
    SetWidgetName("MessageBox");
    if (font) {
        GxPoint xy{0, 0};
        font->MeasureText("Xy", 2, &xy);
        lineHeight = xy.y;
        averageCharWidth = xy.x / 2;
    }
    const TextWidthFunction width = [this](const char* s, int32_t length) {
        GxPoint size{0, 0};
        if (font)
            font->MeasureText(s, length, &size);
        return size.x;
    };
    const MessageBoxLayout layout = LayOutMessageBox(caption, text, lineHeight, width);
    lines = layout.lines;
    // Without a caption or a text the layout gives no size, and the box keeps the zero size it was
    // constructed with. Otherwise a width of 450 on an 800 screen gives x = 400 - 225 = 175.
    if (layout.width > 0) {
        int32_t sw = 0, sh = 0;
        GetScreenSize(&sw, &sh);
        w = layout.width;
        h = layout.height;
        x = std::max(0, sw / 2 - w / 2);
        y = std::max(0, sh / 2 - h / 2);
    }
    if (!caption.empty()) {
        captionLabel = new StaticText(this, id + 1, w / 2, 11, caption.c_str(), font, nullptr, 0, 0, StaticText::kAlignCentre);
        captionLabel->textColour = captionColour;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        const int32_t row = static_cast<int32_t>(i);
        auto* label = new StaticText(this, id + row + 2, w / 2, row * lineHeight + 45, lines[i].c_str(), font, nullptr, 0, 0,
                                     StaticText::kAlignCentre);
        label->textColour = kLabelColour;
        lineLabels.push_back(label);
    }
    // The OK and Cancel bit is tested first, so it wins when both bits are set.
    if (buttonSet & kOkCancel)
        CreateOkCancelButtons(this, nullptr, nullptr, nullptr, nullptr, "OK", "Cancel");
    else if (buttonSet & kYesNo)
        CreateYesNoButtons(this);
    else
        CreateOkButton(this, nullptr, nullptr, "OK");
    UseDefaultFrame();
}

void MessageBox::DrawBody(GxImage3* target)
{
    FramedDialog::DrawBody(target);
    if (!layer)
        return;
    // The band grows with a tall caption but is at least 20 high: a caption of 25 fills from 10 to
    // 35.
    const int32_t band = captionLabel ? std::max(captionLabel->GetHeight(), 20) : 20;
    FillArea(target, 10, 10, w - 10, band + 10, kTitleBandColour);
}

void MessageBox::SetClickSound(const char* name)
{
    // The cast skips the labels among the children, and the qualified call picks BaseWidget's
    // version.
    for (size_t i = 0; i < children.Count(); ++i)
        if (auto* button = dynamic_cast<SimpleButton*>(children.At(i)))
            button->BaseWidget::SetClickSound(name, 1);
}
