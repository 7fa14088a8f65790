// The group choice dialog.
#include "Velmora/editor/GroupChoiceDialog.h"

#include "Pravel/ComboBox.h"
#include "Pravel/StaticText.h"
#include "Velmora/editor/EditorDialogFrame.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/OwnSideDialog.h"

// Offers the document's groups that have no parent in a combo box, each entry carrying its group's
// id. Validate copies the chosen entry's id to groupId, and refuses OK while nothing is chosen.
// The caller gets an id rather than a pointer and has to look the group up in the document.
GroupChoiceDialog::GroupChoiceDialog(BaseWindow* owner, EditorDocument& document) : FramedDialog(owner, 1, 4372, 300, 200), m_lock(owner)
{
    WhiteLabel(this, w / 2, 10, 1595, StaticText::kAlignCentre);
    WhiteLabel(this, 30, 60, 1596);
    m_groups = EditorChoiceBox(this, kGroups, 30, 90, 160, 160);
    document.groups.PushCursor();
    document.groups.Rewind();
    while (EditorGroup* g = document.groups.Next())
        if (g->parentId == -1)
            m_groups->AddItem(g->name.c_str(), nullptr, 0, 0, 0, g->id);
    document.groups.PopCursor();
    ApplyEditorDialogFrame(this);
    AddEditorDialogButtons(this, w, h);
}

int32_t GroupChoiceDialog::Validate()
{
    const int32_t chosen = m_groups->GetSelectedIndex();
    if (chosen < 0)
        return 0;
    groupId = m_groups->GetItemData(chosen);
    return 1;
}
