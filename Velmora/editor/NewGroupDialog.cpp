// The new-group dialog.
#include "Velmora/editor/NewGroupDialog.h"

#include <algorithm>

#include "Pravel/ComboBox.h"
#include "Pravel/ControlBitmap.h"
#include "Pravel/EditBox.h"
#include "Pravel/EditControl.h"
#include "Pravel/StaticText.h"
#include "Pravel/Toolkit.h"
#include "Velmora/editor/EditorDialogFrame.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorGoalMarker.h"
#include "Velmora/editor/EditorGroup.h"
#include "Velmora/editor/EditorPanel.h"
#include "Velmora/editor/EditorPlatform.h"
#include "Velmora/editor/OwnSideDialog.h"

// Builds the new-group dialog and makes the group when OK passes. The helpers fill the owner list,
// make and read the 0 to 100 spin controls and tell an object's group. The constructor lays out
// the controls, and Validate checks the name before anything is created, then adds the group to
// the document, lets the selection join and stores values and owner. The caller finds the result
// in made, which stays null as long as Validate refuses.
void FillOwnerChoice(EditorDocument& document, ComboBox* box)
{
    box->RemoveAllItems();
    // The list has a cursor of its own that Next moves. Pushing and popping it keeps the place of
    // a caller who is walking the same list.
    document.objects.PushCursor();
    document.objects.Rewind();
    while (EditorMapObject* o = document.objects.Next())
        if (o->GetKind() == kEditorPlatform && static_cast<EditorPlatform*>(o)->driveable)
            box->AddItem(o->GetName(), nullptr, 0, 0, 0, static_cast<EditorPlatform*>(o)->hullId);
    document.objects.PopCursor();
    // The entry for no owner comes last and carries -1 as data, so Validate can store the data of
    // whatever is chosen without a special case.
    box->AddItem(EditorText(1309), nullptr, 0, 0, 0, -1);
}

// A platform or marker outside all groups gives -1. The 0 for null and other kinds differs from
// -1, which is what keeps them from joining in Validate.
int32_t GroupIdOf(EditorMapObject* object)
{
    if (object && object->GetKind() == kEditorPlatform)
        return static_cast<EditorPlatform*>(object)->groupId;
    if (object && object->GetKind() == kEditorGoalMarker)
        return static_cast<EditorGoalMarker*>(object)->groupId;
    return 0;
}

EditControl* GroupValueControl(BaseWindow* dialog, int32_t id, int32_t x, int32_t y, int32_t value)
{
    // The spin bitmaps are named without a path, so the scope must be open while the control is
    // made.
    ArchiveScope editor("missioneditor");
    auto* c = new EditControl(dialog, id, x, y, nullptr, GetDefaultFont(), "spinup.bmp", "spindown.bmp", 55, 20, 10, 10, 0, 0);
    c->SetRange(0, 100);
    c->edit->SetTextColor(0xFFFFFF);
    c->edit->border = 1;
    c->edit->borderColour = 0x808080;
    c->edit->SetText(std::to_string(value).c_str());
    return c;
}

int32_t GroupValueOf(EditControl* c)
{
    // Text that is no whole number (what a paste may leave) reads as the bottom of the range.
    int32_t value = 0;
    if (!ReadWholeNumber(c->edit, &value))
        value = 0;
    // Typed numbers need not respect the spin's range: 250 is stored as 100 and -5 as 0.
    return std::clamp(value, 0, 100);
}

NewGroupDialog::NewGroupDialog(BaseWindow* owner, EditorDocument& document, bool addSelection)
    : FramedDialog(owner, 1, 65000, 300, 260), m_document(document), m_addSelection(addSelection)
{
    WhiteLabel(this, 150, 15, 440, StaticText::kAlignCentre);
    WhiteLabel(this, 30, 45, 1338);
    m_owner = EditorChoiceBox(this, kOwner, 145, 45, 120, 150);
    FillOwnerChoice(document, m_owner);
    WhiteLabel(this, 30, 70, 441);
    m_name = new EditBox(this, kName, 145, 70, 100, 20, nullptr, GetDefaultFont(), 0, 0);
    m_name->SetMaxLength(kMaxName);
    m_name->SetTextColor(0xFFFFFF);
    m_name->border = 1;
    m_name->borderColour = 0x808080;
    // The four arrays run in step: entry i gives the label text, control id, row and first value
    // of m_values[i]. The first value starts at 100, the others at 0.
    const int32_t labels[3] = {442, 443, 445}, ids[3] = {kFirst, kSecond, kThird}, ys[3] = {100, 125, 150}, starts[3] = {100, 0, 0};
    for (int32_t i = 0; i < 3; ++i) {
        WhiteLabel(this, 30, ys[i], labels[i]);
        m_values[i] = GroupValueControl(this, ids[i], 145, ys[i], starts[i]);
    }
    ApplyEditorDialogFrame(this);
    AddEditorDialogButtons(this, w, h);
    SetFocusWindow(m_name);
}

int32_t NewGroupDialog::Validate()
{
    // Cut to the maximum length before all checks, so the text compared with the other groups is
    // exactly the text that is stored.
    const std::string name = m_name->GetText().substr(0, kMaxName);
    if (name.empty()) {
        EditorDialogBox(446);
        return 0;
    }
    if (name.find_first_of("\"\r\n") != std::string::npos) {
        EditorDialogBox(1750);
        return 0;
    }
    bool taken = false;
    m_document.groups.PushCursor();
    m_document.groups.Rewind();
    // Names are compared byte by byte, so "escorts" is free while "Escorts" is taken.
    while (EditorGroup* g = m_document.groups.Next())
        taken |= g->name == name;
    m_document.groups.PopCursor();
    if (taken) {
        EditorDialogBox(447);
        return 0;
    }
    auto* group = new EditorGroup;
    group->name = name;
    // The group enters the document before members are added, because a member takes on the
    // group's id.
    m_document.AddGroup(group);
    if (m_addSelection) {
        // The joining objects are gathered first and added after the walk, so that the selection
        // list is not being walked while objects change. A single selection takes precedence, and
        // the multiple selection is read only without one.
        std::vector<EditorMapObject*> joining;
        if (m_document.selection) {
            joining.push_back(m_document.selection);
        } else {
            m_document.multiSelection.PushCursor();
            m_document.multiSelection.Rewind();
            while (EditorMapObject* o = m_document.multiSelection.Next())
                joining.push_back(o);
            m_document.multiSelection.PopCursor();
        }
        for (EditorMapObject* o : joining)
            if (GroupIdOf(o) == -1)
                group->AddMember(o);
    }
    group->firstValue = GroupValueOf(m_values[0]);
    group->secondValue = GroupValueOf(m_values[1]);
    group->thirdValue = GroupValueOf(m_values[2]);
    // With nothing chosen the index is negative and the group keeps the owner it was made with.
    const int32_t owner = m_owner->GetSelectedIndex();
    if (owner >= 0)
        group->ownerHullId = m_owner->GetItemData(owner);
    made = group;
    return 1;
}
