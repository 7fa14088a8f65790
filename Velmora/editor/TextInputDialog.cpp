// The editor's text dialog.
#include "Velmora/editor/TextInputDialog.h"

#include "Pravel/ComboBox.h"
#include "Pravel/EditBox.h"
#include "Pravel/StaticText.h"
#include "Pravel/Toolkit.h"
#include "Velmora/editor/EditorDialogFrame.h"
#include "Velmora/missions/Scenario.h"
#include "Velmora/shell/TextLookup.h"

namespace {

// These two modes take a one-line box in a smaller frame; the mission's text blocks get several
// lines.
bool Short(int32_t mode) { return mode == TextInputDialog::kTitle || mode == TextInputDialog::kLine; }

// Null for the line mode and whenever there is no document. The constructor and Validate both rely
// on that to skip loading and storing.
TextBuffer* Block(Scenario* document, int32_t mode)
{
    if (!document)
        return nullptr;
    switch (mode) {
    case TextInputDialog::kIntelligence: return &document->intelMessage;
    case TextInputDialog::kDescription: return &document->description;
    case TextInputDialog::kTasking: return &document->taskingMessage;
    case TextInputDialog::kTitle: return &document->missionTitle;
    default: return nullptr;
    }
}

} // namespace

// m_lock is a member, so the owner's menu bar stays held until the dialog is destroyed.
TextInputDialog::TextInputDialog(BaseWindow* owner, Scenario* document, const char* title, int32_t mode, const char* startLine)
    : FramedDialog(owner, 1, 0, Short(mode) ? 250 : 400, Short(mode) ? 210 : 290), m_lock(owner), m_document(document), m_mode(mode)
{
    auto* heading = new StaticText(this, 0, w / 2, 10, title ? title : "", GetDefaultFont(), nullptr, 0, 0, StaticText::kAlignCentre);
    heading->textColour = 0xFFFFFF;
    if (Short(mode))
        m_text = DialogEditBox(this, kTextBox, w / 2 - 77, 40, 155, 20);
    else
        m_text = DialogEditBox(this, kTextBox, w / 2 - 175, 50, 350, 150, EditBox::kMultiLine);
    if (mode == kTitle) {
        m_text->SetMaxLength(kTitleLength);
        DialogLabel(this, w / 2, 75, 672, StaticText::kAlignCentre);
        m_difficulty = DialogComboBox(this, kDifficultyBox, 0x50200103, w / 2 - 80, 105, 160, 160);
        // Declares that text 673 takes one integer. A text that asks for something else then
        // formats as an empty item.
        DeclareTextFormat(673, "d");
        for (int32_t level = 1; level <= 4; ++level) {
            char text[256];
            FormatText(text, sizeof text, 673, "d", level);
            m_difficulty->AddItem(text, nullptr, 0, 0, 0, level);
        }
        // Items count from 0 and difficulties from 1, so difficulty 2 selects item 1. A stored
        // value outside 1 to 4 selects nothing here.
        if (document && document->difficulty >= 1 && document->difficulty <= 4)
            m_difficulty->SelectItem(document->difficulty - 1);
    }
    if (const TextBuffer* block = Block(document, mode))
        SetEditText(m_text, *block);
    else if (mode == kLine)
        m_text->SetText(startLine ? startLine : "");
    ApplyEditorDialogFrame(this);
    AddEditorDialogButtons(this, w, h);
    SetFocusWindow(m_text);
}

// Returns 1 when the input is accepted and 0 when it is refused, which only happens to an empty
// line.
int32_t TextInputDialog::Validate()
{
    if (m_mode == kLine) {
        // line is overwritten before the check, so it is empty after a refusal.
        line = m_text->GetText();
        if (line.empty()) {
            EditorDialogBox(1310);
            return 0;
        }
        // Cut without a message: 300 characters become the first 256.
        if (line.size() > kLineLength)
            line.resize(kLineLength);
        return 1;
    }
    if (TextBuffer* block = Block(m_document, m_mode))
        CopyEditText(m_text, *block);
    // With no item selected the document keeps the difficulty it had.
    if (m_difficulty && m_document && m_difficulty->GetSelectedIndex() >= 0)
        m_document->difficulty = m_difficulty->GetSelectedIndex() + 1;
    return 1;
}
