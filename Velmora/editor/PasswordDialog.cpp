// The mission password dialog.
#include "Velmora/editor/PasswordDialog.h"

#include "Pravel/EditBox.h"
#include "Pravel/StaticText.h"
#include "Pravel/Toolkit.h"
#include "Velmora/editor/EditorDialogFrame.h"
#include "Velmora/editor/EditorPanel.h"

namespace {

// Asks for one password or for a new one typed twice, depending on the mode given to the
// constructor. The mode sets the dialog's size and whether the second box exists, and Validate
// branches on the same mode. The password member is written only when Validate accepts, so after a
// refusal it still holds what it held before.
EditBox* PasswordBox(BaseWindow* dialog, int32_t id, int32_t x, int32_t y)
{
    EditBox* box = DialogEditBox(dialog, id, x, y, 100, 20);
    box->SetMaxLength(PasswordDialog::kMaxTyped);
    return box;
}

StaticText* Label(BaseWindow* dialog, int32_t x, int32_t y, int32_t textId, int32_t alignment = 0)
{
    auto* label = new StaticText(dialog, 0, x, y, EditorText(textId), GetDefaultFont(), nullptr, 0, 0, alignment);
    label->textColour = 0xFFFFFF;
    return label;
}

} // namespace

PasswordDialog::PasswordDialog(BaseWindow* owner, int32_t mode)
    : FramedDialog(owner, 1, 19704, mode == kSet ? 300 : 250, mode == kSet ? 250 : 170), m_lock(owner), m_mode(mode)
{
    Label(this, w / 2, 6, 1591, StaticText::kAlignCentre);
    Label(this, w / 3, 48, 1592);
    m_first = PasswordBox(this, kFirstBox, w / 3, 76);
    // In ask mode m_second stays null, so it may be touched only under the same test of the mode.
    if (mode == kSet) {
        Label(this, w / 3, 116, 1593);
        m_second = PasswordBox(this, kSecondBox, w / 3, 142);
    }
    ApplyEditorDialogFrame(this);
    AddEditorDialogButtons(this, w, h);
    SetFocusWindow(m_first);
}

int32_t PasswordDialog::Validate()
{
    const std::string first = m_first->GetText();
    if (m_mode == kSet) {
        const std::string second = m_second->GetText();
        // The comparison is exact, case included. Two empty boxes are equal and pass, which gives
        // the empty password that ask mode refuses.
        if (first != second) {
            EditorDialogBox(1589);
            return 0;
        }
        password = first;
        return 1;
    }
    if (first.empty()) {
        EditorDialogBox(1588);
        return 0;
    }
    password = first;
    return 1;
}
