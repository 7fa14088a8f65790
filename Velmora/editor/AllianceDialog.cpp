// The alliance dialog and its name prompt.
#include "Velmora/editor/AllianceDialog.h"

#include "Pravel/ComboBox.h"
#include "Pravel/ControlBitmap.h"
#include "Pravel/EditBox.h"
#include "Pravel/ListBox.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/StaticText.h"
#include "Pravel/Toolkit.h"
#include "Velmora/editor/EditorDialogFrame.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorPanel.h"
#include "Velmora/editor/OwnSideDialog.h"
#include "Velmora/missions/ScenarioRecords.h"

namespace {

// A one-line prompt for the new alliance's name.
class AllianceNamePrompt : public FramedDialog {
public:
    // The prompt lives as a local in NewAlliance, which reads box after the modal run has
    // returned. The box carries AllianceDialog::kNameBox so that a replacement dialog runner can
    // find it by id too.
    explicit AllianceNamePrompt(BaseWindow* owner) : FramedDialog(owner, 1, 10101, 300, 170)
    {
        WhiteLabel(this, w / 2, 10, 1311, StaticText::kAlignCentre);
        WhiteLabel(this, 30, 45, 1312);
        box = DialogEditBox(this, AllianceDialog::kNameBox, 30, 70, 240, 20);
        box->SetMaxLength(255);
        ApplyEditorDialogFrame(this);
        AddEditorDialogButtons(this, w, h);
        SetFocusWindow(box);
    }
    EditBox* box = nullptr;
};

// Both side lists share their row, size and colours and differ only in id and x. The members at x
// 50 end at 150 and the free sides start at 220, so the arrows are centred on 185, halfway
// between.
listbox* SideList(BaseWindow* dialog, int32_t id, int32_t x)
{
    auto* list = new listbox(dialog, id, x, 180, 100, 110, nullptr, GetDefaultFont(), 0, 1, 0, 0);
    list->textColour = 0xFFFFFF;
    list->backgroundMode = 2;
    list->backColour = 0x808080;
    list->border = 1;
    list->SetBorderColor(0xFFFFFF);
    return list;
}

// Sides are numbered 0 to 7. FillSides uses a side as an index into arrays of eight, so any other
// value in a member slot has to be passed over first.
bool IsSide(int32_t s) { return s >= 0 && s < 8; }

} // namespace

// The dialog keeps a reference to the caller's list and edits its records directly, so the list
// must outlive the dialog. m_current starts null: no alliance is chosen at first, and only the
// free list can have entries.
AllianceDialog::AllianceDialog(BaseWindow* owner, CursorList<ScenarioAlliance>& alliances) : FramedDialog(owner, 1, 10100, 370, 370), m_lock(owner), m_alliances(alliances)
{
    WhiteLabel(this, w / 2, 10, 1460, StaticText::kAlignCentre);
    WhiteLabel(this, 50, 40, 1465);
    m_choice = EditorChoiceBox(this, kAlliances, 50, 65, 140, 60);
    {
        ArchiveScope editor("missioneditor");
        int32_t bw = 0, bh = 0;
        GetControlBitmapSize("DI_BTNSsm.bmp", &bw, &bh);
        new SimpleButton(this, kNew, 80, 130, "DI_BTNSsm.bmp", 2, SimpleButton::kPush);
        WhiteLabel(this, 80 + bw / 2, 110, 1461, StaticText::kAlignCentre);
        // The New button is placed by its left edge and its label by the button's middle. Here the
        // middle is fixed at 270, so half the bitmap width is taken off instead.
        new SimpleButton(this, kDelete, 270 - bw / 2, 130, "DI_BTNSsm.bmp", 2, SimpleButton::kPush);
        WhiteLabel(this, 270, 110, 1462, StaticText::kAlignCentre);
        int32_t aw = 0, ah = 0;
        GetControlBitmapSize("leftarrow.bmp", &aw, &ah);
        new SimpleButton(this, kLeft, 185 - aw / 2, 200, "leftarrow.bmp", 2, SimpleButton::kPush);
        new SimpleButton(this, kRight, 185 - aw / 2, 230, "rightarrow.bmp", 2, SimpleButton::kPush);
    }
    WhiteLabel(this, 50, 160, 1464);
    m_members = SideList(this, kMembers, 50);
    WhiteLabel(this, 220, 160, 1463);
    m_free = SideList(this, kFree, 220);
    ApplyEditorDialogFrame(this);
    AddEditorDialogButtons(this, w, h);
    // This has to run before FillSides, which finds the taken sides through m_listed.
    FillAlliances();
    FillSides();
}

// Rebuilds the choice box and m_listed in step, so a row in the box is also the index of its
// record in m_listed. handleCommand relies on that match, so every Append or Remove on the list
// must be followed by this call.
void AllianceDialog::FillAlliances()
{
    m_choice->RemoveAllItems();
    m_listed.clear();
    // The walk moves the list's own cursor, so the position is saved here and restored afterwards
    // for other code that is walking the list.
    m_alliances.PushCursor();
    m_alliances.Rewind();
    while (ScenarioAlliance* a = m_alliances.Next()) {
        m_choice->AddItem(a->name, nullptr, 0, 0, 0, static_cast<int32_t>(m_listed.size()));
        m_listed.push_back(a);
    }
    m_alliances.PopCursor();
    // Emptying the box lost its selection. The record's pointer finds the row again even when rows
    // have shifted, and a null m_current matches nothing.
    for (size_t i = 0; i < m_listed.size(); ++i)
        if (m_listed[i] == m_current)
            m_choice->SelectItem(static_cast<int32_t>(i));
}

// With North {0, 1} chosen and South {5} also listed, the members show 0 and 1 and the free list
// shows 2, 3, 4, 6 and 7. Side 5 appears in neither.
void AllianceDialog::FillSides()
{
    m_members->RemoveAllItems();
    m_free->RemoveAllItems();
    // A side a file lists twice, in one alliance or in two, shows once and is never free.
    bool member[8] = {}, taken[8] = {};
    for (ScenarioAlliance* a : m_listed)
        for (int32_t s : a->members)
            if (IsSide(s))
                taken[s] = true;
    if (m_current)
        for (int32_t s : m_current->members)
            if (IsSide(s) && !member[s]) {
                member[s] = true;
                // The side number travels as item data, because the row alone does not tell it.
                m_members->AddItem(SideChoiceText(s).c_str(), nullptr, 0, 0, 0, s);
            }
    for (int32_t s = 0; s < 8; ++s)
        if (!taken[s])
            m_free->AddItem(SideChoiceText(s).c_str(), nullptr, 0, 0, 0, s);
}

int32_t AllianceDialog::handleCommand(int32_t command, intptr_t value)
{
    const int32_t id = command & 0xFFFF;
    if (id == kAlliances && value == ComboBox::kItemChosen) {
        const int32_t chosen = m_choice->GetSelectedIndex();
        // With no valid row the current alliance becomes null, and FillSides then leaves the
        // member list empty.
        m_current = chosen >= 0 && chosen < static_cast<int32_t>(m_listed.size()) ? m_listed[static_cast<size_t>(chosen)] : nullptr;
        FillSides();
        return 1;
    }
    switch (id) {
    case kRight:
    case kLeft:
        if (m_current) {
            // The side is taken from the list it leaves: the right arrow empties out of the
            // members, the left arrow out of the free sides.
            listbox* from = id == kRight ? m_members : m_free;
            const int32_t chosen = from->GetSelectedIndex();
            if (chosen >= 0) {
                // When the free list shows sides 3 and 7, row 1 yields side 7.
                const int32_t side = from->GetItemData(chosen);
                if (id == kRight) {
                    // Every slot that holds the side, should the file have listed it twice.
                    while (m_current->HasMember(side))
                        m_current->RemoveMember(side);
                } else {
                    m_current->AddMember(side); // no change when all eight slots are taken
                }
                changed = true;
                // Both lists are refilled from the records instead of moving a row, so they show
                // what the alliance really holds.
                FillSides();
            }
        }
        return 1;
    case kNew: NewAlliance(); return 1;
    case kDelete: DeleteAlliance(); return 1;
    default: break;
    }
    return FramedDialog::handleCommand(command, value);
}

void AllianceDialog::NewAlliance()
{
    AllianceNamePrompt prompt(this);
    const int32_t result = runDialog ? runDialog(prompt, "textinput") : prompt.DoModal();
    if (result != kDialogOK)
        return;
    const std::string name = prompt.box->GetText();
    if (name.empty())
        return;
    if (name.find_first_of("\"\r\n") != std::string::npos) {
        EditorDialogBox(1750);
        return;
    }
    // The comparison is exact, so "north" can be added beside "North".
    for (ScenarioAlliance* a : m_listed)
        if (name == a->name) {
            EditorDialogBox(1313);
            return;
        }
    auto* alliance = new ScenarioAlliance;
    CopyToField(alliance->name, name);
    m_alliances.Append(alliance);
    changed = true;
    // m_current is untouched, so the alliance chosen before stays chosen and the new one must be
    // picked by hand.
    FillAlliances();
}

void AllianceDialog::DeleteAlliance()
{
    if (!m_current)
        return;
    EditorDocument* document = GetEditorDocument();
    // Without a document there is nobody to ask, and the deletion goes ahead as if answered with
    // yes.
    const int32_t yes = document ? document->ShowMessage(1314, 919, kEditorIconQuestion, "s", m_current->name) : 1;
    if (yes != 1)
        return;
    m_alliances.Remove(m_current, true);
    // Cleared before the refills, since FillSides would otherwise read the members of the removed
    // record.
    m_current = nullptr;
    changed = true;
    FillAlliances();
    FillSides();
}
