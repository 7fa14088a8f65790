// The marks' edit dialogs.
#include "Velmora/command/MarkEditDialog.h"

#include <memory>

#include "Pravel/ControlBitmap.h"
#include "Pravel/EditBox.h"
#include "Pravel/Font.h"
#include "Pravel/ReadOut.h"
#include "Pravel/StaticText.h"
#include "Pravel/Toolkit.h"
#include "Velmora/command/GameContainer.h"
#include "Velmora/command/MapMarks.h"
#include "Velmora/shell/TextLookup.h"

namespace {

constexpr int32_t kMarkDialogId = 9000;

const char* MarkDialogText(int32_t id)
{
    const char* text = GetText(id);
    return text ? text : "";
}

int32_t MarkDialogTextWidth(const std::string& text)
{
    GxPoint size{0, 0};
    if (Font* font = GetDefaultFont())
        font->MeasureText(text.c_str(), static_cast<int32_t>(text.size()), &size);
    return size.x;
}

// Wide enough for the label of text 1043 and that many characters of a name.
int32_t MarkDialogWidth(int32_t characters)
{
    std::string sample = MarkDialogText(1043);
    for (int i = 0; i < characters / 2; ++i)
        sample += "xX";
    return MarkDialogTextWidth(sample) + 40;
}

int32_t TextMarkDialogWidth() { return MarkDialogWidth(50); }

} // namespace

TextMarkDialog::TextMarkDialog(BaseWindow* owner, TextMark& mark)
    : FramedDialog(owner, 1, kMarkDialogId, TextMarkDialogWidth(), 110), m_mark(mark), m_placeholder(MarkDialogText(1044))
{
    UseDefaultFrame();
    ArchiveScope shared("shared");
    const int32_t labelWidth = MarkDialogTextWidth(MarkDialogText(1043));
    new StaticText(this, 9002, 15, 17, MarkDialogText(1043), GetDefaultFont(), nullptr, 0, 0, 0);
    m_box = new EditBox(this, 9001, labelWidth + 20, 16, w - labelWidth - 35, 20, nullptr, GetDefaultFont(), 1, 0);
    m_box->SetTextColor(0xFFFFFF);
    m_box->SetMaxLength(static_cast<int32_t>(TextMark::kMaxText));
    m_box->SetText(mark.Text().empty() ? m_placeholder.c_str() : mark.Text().c_str());
    CreateOkCancelButtons(this, nullptr, nullptr, nullptr, nullptr, "OK", "Cancel");
    SetFocusWindow(m_box);
}

int32_t TextMarkDialog::Validate()
{
    const std::string text = m_box->GetText();
    m_mark.SetText(m_mark.Text().empty() && text == m_placeholder ? "" : text.c_str());
    return 1;
}

RangeRingDialog::RangeRingDialog(BaseWindow* owner, RangeRingMark& mark)
    : FramedDialog(owner, 1, kMarkDialogId, MarkDialogWidth(40), 140), m_mark(mark), m_radius(mark.RingRadius()),
      m_placeholder(MarkDialogText(1044))
{
    UseDefaultFrame();
    ArchiveScope shared("shared");
    Font* font = GetDefaultFont();
    int32_t whole = 0, tenths = 0;
    SplitRingRadius(m_radius, &whole, &tenths);
    const int32_t radiusLabel = MarkDialogTextWidth(MarkDialogText(1048));
    new StaticText(this, 9004, 15, 17, MarkDialogText(1048), font, nullptr, 0, 0, 0);
    m_whole = new TextReadOut(this, 9001, radiusLabel + 20, 16, 3, 1, 0, font, 0);
    m_whole->SetMinValue(0);
    m_whole->SetMaxValue(300);
    m_whole->SetValue(whole, 0);
    const int32_t dotX = m_whole->x + m_whole->w + 2;
    new StaticText(this, 9003, dotX, 17, ".", font, nullptr, 0, 0, 0);
    m_tenths = new TextReadOut(this, 9002, dotX + MarkDialogTextWidth(".") + 2, 16, 1, 1, 0, font, 0);
    m_tenths->SetMinValue(0);
    m_tenths->SetMaxValue(9);
    m_tenths->SetValue(tenths, 0);
    const int32_t nameLabel = MarkDialogTextWidth(MarkDialogText(1043));
    new StaticText(this, 9006, 15, 45, MarkDialogText(1043), font, nullptr, 0, 0, 0);
    m_box = new EditBox(this, 9005, nameLabel + 20, 44, w - nameLabel - 35, 20, nullptr, font, 1, 0);
    m_box->SetTextColor(0xFFFFFF);
    m_box->SetMaxLength(40);
    m_box->SetText(mark.Name().empty() ? m_placeholder.c_str() : mark.Name().c_str());
    CreateOkCancelButtons(this, nullptr, nullptr, nullptr, nullptr, "OK", "Cancel");
    SetFocusWindow(m_box);
}

int32_t RangeRingDialog::handleCommand(int32_t commandId, intptr_t value)
{
    if (commandId == 9001) {
        m_radius = RingRadiusWithWhole(m_radius, static_cast<int32_t>(value));
        return 1;
    }
    if (commandId == 9002) {
        m_radius = RingRadiusWithTenths(m_radius, static_cast<int32_t>(value));
        return 1;
    }
    return FramedDialog::handleCommand(commandId, value);
}

int32_t RangeRingDialog::Validate()
{
    m_mark.SetRingRadius(m_radius);
    const std::string name = m_box->GetText();
    m_mark.SetName(m_mark.Name().empty() && name == m_placeholder ? "" : name.c_str());
    return 1;
}

bool EditMarkModally(MapMark& mark, BaseWindow* owner)
{
    auto* text = dynamic_cast<TextMark*>(&mark);
    auto* ring = dynamic_cast<RangeRingMark*>(&mark);
    if (!text && !ring)
        return false;
    const bool paused = GetGameContainer() != nullptr;
    if (paused)
        PauseSinglePlayer(true);
    {
        std::unique_ptr<FramedDialog> dialog;
        if (text)
            dialog = std::make_unique<TextMarkDialog>(owner, *text);
        else
            dialog = std::make_unique<RangeRingDialog>(owner, *ring);
        // The mark may go while the dialog runs (a station takes it back): it cancels the dialog
        // first, and is not touched after.
        bool markGone = false;
        FramedDialog* open = dialog.get();
        mark.closeEdit = [open, &markGone] {
            markGone = true;
            open->Cancel();
        };
        dialog->DoModal();
        if (!markGone)
            mark.closeEdit = nullptr;
    }
    if (paused)
        PauseSinglePlayer(false);
    return true;
}
