// The in-mission chat entry dialog.
#include "Velmora/command/ChatEntryDialog.h"

#include <algorithm>

#include "Pravel/ControlBitmap.h"
#include "Pravel/EditBox.h"
#include "Pravel/Font.h"
#include "Pravel/StaticText.h"
#include "Pravel/Toolkit.h"
#include "Velmora/command/GameContainer.h"
#include "Velmora/shell/TextLookup.h"

namespace {

// The most recently built dialog that still exists, or null; it does not own the dialog.
ChatEntryDialog* g_shown = nullptr;

// Enter and Escape go on to the dialog, which confirms or cancels; every other key edits.
class ChatEditBox final : public EditBox {
public:
    using EditBox::EditBox;
    int32_t WMKeyDown(int32_t virtualKey, intptr_t keyData) override
    {
        return virtualKey == 13 || virtualKey == 27 ? 0 : EditBox::WMKeyDown(virtualKey, keyData);
    }
    // The release follows the press, so the dialog gets both halves of Enter and Escape.
    int32_t WMKeyUp(int32_t virtualKey, intptr_t keyData) override
    {
        return virtualKey == 13 || virtualKey == 27 ? 0 : EditBox::WMKeyUp(virtualKey, keyData);
    }
    // A typed Enter is the dialog's key, not a character.
    int32_t WMChar(int32_t code, int32_t kind) override { return kind == 0 && (code == 13 || code == 27) ? 1 : EditBox::WMChar(code, kind); }
};

StaticText* WhiteText(BaseWindow* parent, int32_t x, int32_t y, const std::string& text, int32_t alignment)
{
    auto* label = new StaticText(parent, 0, x, y, text.empty() ? " " : text.c_str(), GetDefaultFont(), nullptr, 0, 0, alignment);
    label->textColour = 0xFFFFFF;
    return label;
}

} // namespace

// Room for the name and 80 typical characters, small and capital in turn, but at most the display
// less 100: 924 on a display of 1,024. Without a font, or on a display under 100 wide, the result
// is 0 and not negative.
int32_t ChatEntryDialog::WidthFor(Font* font, const char* playerName, int32_t displayWidth)
{
    std::string sample = playerName ? playerName : "";
    for (int i = 0; i < 40; ++i)
        sample += "xX";
    GxPoint size{};
    if (font)
        font->MeasureText(sample.c_str(), static_cast<int32_t>(sample.size()), &size);
    return std::max(0, std::min(size.x, displayWidth - 100));
}

// The width is worked out twice because the base class needs both it and the centred left edge
// before any member exists. A width of 924 on 1,024 starts at 50.
ChatEntryDialog::ChatEntryDialog(BaseWindow* owner, int32_t openedBy, const char* playerName, int32_t displayWidth, int32_t displayHeight,
                                 int32_t taskBarHeight)
    : FramedDialog(owner, 1, kDialogId, (displayWidth - WidthFor(GetDefaultFont(), playerName, displayWidth)) / 2,
                   displayHeight - taskBarHeight - 70, WidthFor(GetDefaultFont(), playerName, displayWidth), kHeight),
      command(openedBy)
{
    g_shown = this;
    // Lasts until the constructor returns, so the bitmaps loaded here come from this archive.
    ArchiveScope shared("shared");
    SetBackground("gen_dlg_MIDMID.bmp");
    SetFrameBitmaps("gen_dlg_UPLFT.bmp", "gen_dlg_UPRT.bmp", "gen_dlg_BTMLFT.bmp", "gen_dlg_BTMRT.bmp", "gen_dlg_UPMID.bmp",
                    "gen_dlg_BTMMID.bmp", "gen_dlg_MIDLFT.bmp", "gen_dlg_MIDRT.bmp");
    const char* title = GetText(openedBy == kToSide ? 1388 : 1389);
    WhiteText(this, w / 2, 12, title ? title : "", StaticText::kAlignCentre);
    StaticText* label = WhiteText(this, 15, 30, std::string(playerName ? playerName : "") + ":", 0);
    const int32_t labelWidth = label->GetWidth();
    // The box starts 20 past the label's width and ends 15 short of the dialog's right edge: with
    // w 600 and a label of 100 it runs from 120 to 585. A very long name still leaves a box 20
    // wide.
    edit = new ChatEditBox(this, kEditId, labelWidth + 20, 29, std::max(20, w - labelWidth - 35), 20, "gen_dlg_MIDMID.bmp", GetDefaultFont(), 0, 0);
    edit->SetTextColor(0xFFFFFF);
    edit->SetMaxLength(kMaxChars);
    // The edit box loads its tile when shown: from "shared" too.
    sharedButtons = 1;
    SetFocusWindow(edit);
}

void ChatEntryDialog::Show()
{
    FramedDialog::Show();
    // The grab gave the dialog the keys; typing belongs in the box.
    if (edit)
        SetFocusWindow(edit);
}

ChatEntryDialog::~ChatEntryDialog()
{
    // A newer dialog may have taken the pointer over; closing this one must not clear it.
    if (g_shown == this)
        g_shown = nullptr;
}

// Returns 1 with or without text, so an empty entry is accepted but sends nothing.
int32_t ChatEntryDialog::Validate()
{
    std::string text = edit ? edit->GetText() : std::string();
    if (!text.empty()) {
        // Kept in the dialog even when there is no session to send it to.
        sent = std::move(text);
        if (ContainerSession* session = GetContainerSession())
            session->SendChat(ChatKind(command), sent.c_str());
    }
    return 1;
}

ChatEntryDialog* ShownChatEntryDialog() { return g_shown; }

// Does nothing without a session. Otherwise it runs the dialog to its end and deletes it here.
void RunChatEntryDialog(GameContainer& container, int32_t command)
{
    ContainerSession* session = GetContainerSession();
    if (!session)
        return;
    const char* name = session->PlayerName(session->LocalPlayerId());
    auto* dialog = new ChatEntryDialog(&container, command, name ? name : "", container.w, container.h, TaskBarHeight());
    container.SetOpenDialog(GameContainer::OpenDialog::Chat, dialog);
    const int32_t result = dialog->DoModal();
    // Before the delete, so the container is not left pointing at a dialog that is gone.
    container.SetOpenDialog(GameContainer::OpenDialog::Chat, nullptr);
    delete dialog;
    if (result == kDialogOK)
        container.RefreshMessagesPanel(2);
}
