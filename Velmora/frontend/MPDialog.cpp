// The one-line text dialog of the multiplayer windows.
#include "Velmora/frontend/MPDialog.h"

#include <algorithm>
#include <cstring>

#include "Pravel/ControlBitmap.h"
#include "Pravel/EditBox.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/StaticText.h"
#include "Pravel/Toolkit.h"

namespace {

// Printable characters only; the length limit is the box's.
class MPDialogEdit final : public EditBox {
public:
    using EditBox::EditBox;
    // Accepts codes 32 to 126, which keeps out control characters and everything beyond ASCII.
    bool AcceptChar(int32_t character) override { return character >= 32 && character < 127; }
    // Enter and Escape belong to the dialog.
    int32_t WMChar(int32_t code, int32_t kind) override
    {
        // MPDialog::WMChar answers these two keys before it forwards any typing, so the call
        // cannot bounce back here. Without a parent the key is dropped.
        if (kind == 0 && (code == 13 || code == 27))
            return parent ? parent->WMChar(code, kind) : 0;
        return EditBox::WMChar(code, kind);
    }
};

} // namespace

MPDialog::MPDialog(BaseWindow* owner, int32_t dialogId, int32_t width, int32_t height, const char* firstPrompt, const char* secondPrompt)
    : FramedDialog(owner, 1, dialogId, width, height)
{
    {
        // The braces end the archive scope as soon as the frame's bitmaps are named; the buttons
        // below open their own.
        ArchiveScope shared("shared");
        SetBackground("gen_dlg_MIDMID.bmp");
        SetFrameBitmaps("gen_dlg_UPLFT.bmp", "gen_dlg_UPRT.bmp", "gen_dlg_BTMLFT.bmp", "gen_dlg_BTMRT.bmp", "gen_dlg_UPMID.bmp",
                        "gen_dlg_BTMMID.bmp", "gen_dlg_MIDLFT.bmp", "gen_dlg_MIDRT.bmp");
    }
    Font* font = GetDefaultFont();
    // A missing or empty first prompt becomes one blank, so the prompt control is there in both
    // layouts.
    const char* first = firstPrompt && *firstPrompt ? firstPrompt : " ";
    if (!secondPrompt) {
        prompts[0] = new StaticText(this, kPrompt1, 15, 17, first, font, nullptr, 0, 0, 0);
        prompts[0]->textColour = 0xFFFFFF;
        const int32_t promptWidth = prompts[0]->GetWidth();
        // The box takes what the prompt leaves. With w = 300 and a prompt 80 wide it starts at 100
        // and is 185 wide, ending 15 short of the right edge; a long prompt still leaves it 20.
        edit = new MPDialogEdit(this, kEdit, promptWidth + 20, 16, std::max(20, w - promptWidth - 35), 20, nullptr, font, 1, 0);
    } else {
        prompts[0] = new StaticText(this, kPrompt1, w / 2, 17, first, font, nullptr, 0, 0, StaticText::kAlignCentre);
        prompts[1] = new StaticText(this, kPrompt2, w / 2, 33, *secondPrompt ? secondPrompt : " ", font, nullptr, 0, 0, StaticText::kAlignCentre);
        prompts[0]->textColour = prompts[1]->textColour = 0xFFFFFF;
        edit = new MPDialogEdit(this, kEdit, w / 2 - 100, 60, 200, 20, nullptr, font, 1, 0);
    }
    edit->SetTextColor(0xFFFFFF);
    // The box holds up to 30 characters, one more than the longest answer; OnOK does the cutting.
    edit->SetMaxLength(kBufferSize);
    {
        ArchiveScope shared("shared");
        new SimpleButton(this, kDialogOK, w - 54, h - 40, 23, 23, "gen_dlg_ok_sm.bmp", 2, SimpleButton::kPush);
        new SimpleButton(this, kDialogCancel, w - 123, h - 40, 23, 23, "gen_dlg_cancel_sm.bmp", 2, SimpleButton::kPush);
    }
    sharedButtons = 1;
    SetFocusWindow(edit);
}

MPDialog::~MPDialog() { std::memset(m_result, 0, sizeof m_result); }

void MPDialog::SetText(const char* text, int32_t limit)
{
    // Only the kept answer is limited. The box's own maximum does not change, so the player may
    // see more characters than OK keeps: with a limit of 4, "secret" is kept as "secr".
    m_limit = limit <= 0 || limit >= kBufferSize ? kBufferSize - 1 : limit;
    if (edit)
        edit->SetText(text ? text : "");
}

void MPDialog::OnOK()
{
    // Clearing first removes the tail of a longer earlier answer and supplies the closing zero: at
    // most 29 characters go into 31 bytes. It also makes GetText answer null if there is no edit
    // box.
    std::memset(m_result, 0, sizeof m_result);
    if (!edit)
        return;
    std::string typed = edit->GetText();
    const size_t n = std::min(typed.size(), static_cast<size_t>(m_limit));
    std::memcpy(m_result, typed.data(), n);
    // The typed text may be a password: no copy outlives the answer.
    std::fill(typed.begin(), typed.end(), '\0');
}

// Enter and Escape act as the OK and Cancel buttons. Other characters are passed on only while the
// focus is elsewhere, and the answer is 1 even for one the box refuses.
int32_t MPDialog::WMChar(int32_t code, int32_t kind)
{
    if (kind == 0 && code == 13)
        return handleCommand(kDialogOK, 0);
    if (kind == 0 && code == 27)
        return handleCommand(kDialogCancel, 0);
    // Typing goes to the edit box wherever the focus is inside the dialog.
    if (edit && GetFocusWindow() != edit)
        edit->WMChar(code, kind);
    return 1;
}
