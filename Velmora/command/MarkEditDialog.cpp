// The marks' edit dialogs.
#include "Velmora/command/MarkEditDialog.h"

#include "Pravel/ControlBitmap.h"
#include "Pravel/EditBox.h"
#include "Pravel/Font.h"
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

int32_t TextMarkDialogWidth()
{
    std::string sample = MarkDialogText(1043);
    for (int i = 0; i < 25; ++i)
        sample += "xX";
    return MarkDialogTextWidth(sample) + 40;
}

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

bool EditMarkModally(MapMark& mark, BaseWindow* owner)
{
    auto* text = dynamic_cast<TextMark*>(&mark);
    if (!text)
        return false;
    const bool paused = GetGameContainer() != nullptr;
    if (paused)
        PauseSinglePlayer(true);
    {
        TextMarkDialog dialog(owner, *text);
        // The mark may go while the dialog runs (a station takes it back): it cancels the dialog
        // first, and is not touched after.
        bool markGone = false;
        mark.closeEdit = [&dialog, &markGone] {
            markGone = true;
            dialog.Cancel();
        };
        dialog.DoModal();
        if (!markGone)
            mark.closeEdit = nullptr;
    }
    if (paused)
        PauseSinglePlayer(false);
    return true;
}
