// The group view dialog.
#include "Velmora/editor/GroupViewDialog.h"

#include <algorithm>

#include "Pravel/ComboBox.h"
#include "Pravel/ControlBitmap.h"
#include "Pravel/EditBox.h"
#include "Pravel/EditControl.h"
#include "Pravel/ErrorBox.h"
#include "Pravel/ListBox.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/StaticText.h"
#include "Pravel/Toolkit.h"
#include "Pravel/TreeList.h"
#include "Velmora/editor/EditorDialogFrame.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorGoalMarker.h"
#include "Velmora/editor/EditorGroup.h"
#include "Velmora/editor/EditorPlatform.h"
#include "Velmora/editor/ListChoiceDialog.h"
#include "Velmora/editor/NewGroupDialog.h"
#include "Velmora/editor/OwnSideDialog.h"

namespace {

// Edits the mission's groups through a tree, a set of value fields and two lists, members and
// candidates, between which entries are moved. m_current is the group whose values are in the
// fields: ShowGroup sets it, and CommitGroup must store the fields before another group is shown
// or the dialog closes. Each list has a vector of entries beside it, filled by AddEntry, and a
// row's index is used to find its object there, so the two must change together. Moves and
// deletions act on the document at once; only the values and the owner wait for a commit.
listbox* EntryList(BaseWindow* dialog, int32_t id, int32_t y)
{
    ListBoxScrollBars bars;
    bars.vUp = "simpleu.bmp";
    bars.vDown = "simpled.bmp";
    bars.hLeft = "hsimpleu.bmp";
    bars.hRight = "hsimpled.bmp";
    auto* list = new listbox(dialog, id, 240, y, 250, 70, nullptr, GetDefaultFont(), 0, 1, 0, 1, bars);
    list->textColour = 0xFFFFFF;
    list->backgroundMode = 2;
    list->backColour = 0x808080;
    return list;
}

} // namespace

// Takes the group out of all its links before the group itself: its members are let go, its
// subgroups are released and stay in the document, and groups that list it as a subgroup drop it.
// The pointer must not be used afterwards.
void DeleteEditorGroup(EditorDocument& document, EditorGroup* group)
{
    // ListItems gives a separate list to walk, so removing members does not disturb the loop.
    for (EditorMapObject* o : ListItems(group->members))
        group->RemoveMember(o);
    for (EditorGroup* s : ListItems(group->subgroups))
        group->RemoveSubgroup(s);
    for (EditorGroup* g : ListItems(document.groups))
        if (g != group && g->subgroups.Contains(group))
            g->subgroups.Remove(group);
    document.groups.Remove(group, true);
    document.modified = 1;
}

GroupViewDialog::GroupViewDialog(BaseWindow* owner, EditorDocument& document) : FramedDialog(owner, 1, 8000, 600, 460), m_document(document)
{
    WhiteLabel(this, 5, 35, 1229);
    m_ownerFilter = EditorChoiceBox(this, kOwnerFilter, 105, 35, 120, 150);
    FillOwnerChoice(document, m_ownerFilter);
    m_tree = new TreeList(this, 5, 60, 190, 335, kTree);
    if (layer) {
        ArchiveScope editor("missioneditor");
        m_folder = layer->LoadImage("folder.bmp", 1, nullptr);
        m_openFolder = layer->LoadImage("openfolder.bmp", 1, nullptr);
        // The tree goes on without an icon that is missing; the user is told which.
        if (!m_folder)
            ReportInternalError(1, "folder.bmp", 551, "missiondialog", 0, 0);
        if (!m_openFolder)
            ReportInternalError(1, "openfolder.bmp", 553, "missiondialog", 0, 0);
    }
    WhiteLabel(this, 300, 15, 448, StaticText::kAlignCentre);
    {
        ArchiveScope editor("missioneditor");
        int32_t bw = 0, bh = 0;
        GetControlBitmapSize("DI_BTNSsm.bmp", &bw, &bh);
        new SimpleButton(this, kDelete, 400, 55, "DI_BTNSsm.bmp", 2, SimpleButton::kPush);
        // Half the button's width puts the caption over the middle of the button at x 400.
        WhiteLabel(this, 400 + bw / 2, 35, 618, StaticText::kAlignCentre);
        new SimpleButton(this, kNew, 265, 55, "DI_BTNSsm.bmp", 2, SimpleButton::kPush);
        WhiteLabel(this, 265 + bw / 2, 35, 617, StaticText::kAlignCentre);
    }
    // Everything added to m_detail is shown and hidden as one by ShowDetail. A control for the
    // chosen group must be added here too, or it stays visible when no group is shown.
    m_detail.push_back(WhiteLabel(this, 240, 85, 441));
    m_groupChoice = EditorChoiceBox(this, kGroupChoice, 240, 105, 250, 150);
    m_detail.push_back(m_groupChoice);
    m_detail.push_back(WhiteLabel(this, 240, 130, 1229));
    m_owner = EditorChoiceBox(this, kOwner, 340, 130, 120, 150);
    m_detail.push_back(m_owner);
    const int32_t labels[3] = {442, 443, 445}, ids[3] = {kFirst, kSecond, kThird}, ys[3] = {155, 180, 210};
    // The three fields stand in the order first, second, third value, which ShowGroup and
    // CommitGroup rely on by index.
    for (int32_t i = 0; i < 3; ++i) {
        m_detail.push_back(WhiteLabel(this, 240, ys[i], labels[i]));
        m_values[i] = GroupValueControl(this, ids[i], 340, ys[i], 0);
        m_detail.push_back(m_values[i]);
    }
    m_detail.push_back(WhiteLabel(this, 240, 235, 449));
    m_members = EntryList(this, kMembers, 255);
    m_detail.push_back(m_members);
    {
        ArchiveScope editor("missioneditor");
        m_detail.push_back(new SimpleButton(this, kAdd, 240, 335, "uparrow.bmp", 2, SimpleButton::kPush));
        m_detail.push_back(new SimpleButton(this, kRemove, 370, 335, "downarrow.bmp", 2, SimpleButton::kPush));
    }
    m_detail.push_back(WhiteLabel(this, 240, 355, 450));
    m_candidates = EntryList(this, kCandidates, 375);
    m_detail.push_back(m_candidates);
    ApplyEditorDialogFrame(this);
    AddEditorDialogButtons(this, w, h);
    // Comes after the last addition to m_detail, so that the whole set starts hidden until a group
    // is chosen.
    ShowDetail(false);
    FillTree(m_filter);
    FillGroupChoice();
}

GroupViewDialog::~GroupViewDialog()
{
    if (layer) {
        // Either icon may have failed to load and still be null.
        if (m_folder)
            layer->FreeImage(m_folder);
        if (m_openFolder)
            layer->FreeImage(m_openFolder);
    }
}

// The first control speaks for all, as ShowDetail switches them together.
bool GroupViewDialog::DetailShown() const { return !m_detail.front()->IsConcealed(); }

void GroupViewDialog::ShowDetail(bool shown)
{
    for (BaseWindow* c : m_detail) {
        if (shown)
            c->Reveal();
        else
            c->Conceal();
    }
}

void GroupViewDialog::FillTree(int32_t filter)
{
    m_tree->DeleteAllNodes();
    const std::vector<EditorGroup*> all = ListItems(m_document.groups);
    // Each group once, so a loop of subgroup links read from a file cannot go round.
    std::vector<EditorGroup*> placed;
    std::vector<std::pair<EditorGroup*, TreeNode*>> pending;
    // Only top-level groups are filtered by owner; subgroups follow their parent whatever their
    // own owner.
    for (EditorGroup* g : all)
        if (g->parentId == -1 && (filter == -1 || g->ownerHullId == filter))
            pending.emplace_back(g, nullptr);
    // Works through the list from the front while the body adds to its end, so parents are placed
    // before their subgroups. If A lists B and B lists A, A is placed, B goes under it, and the
    // second A is never reached, because both groups are then placed.
    for (size_t i = 0; i < pending.size() && placed.size() < all.size(); ++i) {
        // The pair is copied, not referenced: the push below may move the vector's storage.
        auto [g, parent] = pending[i];
        // A group listed under two parents appears only under the one reached first.
        if (std::find(placed.begin(), placed.end(), g) != placed.end())
            continue;
        placed.push_back(g);
        // The node carries the group's id, not its pointer, so users of the tree have to go
        // through FindGroup.
        auto* node = new TreeNode(m_folder, m_openFolder, parent, g->name.c_str(), g->id, 0, 0);
        m_tree->AddNode(node, 0);
        for (EditorGroup* s : ListItems(g->subgroups))
            pending.emplace_back(s, node);
    }
    m_tree->Layout();
}

// Lists subgroups as well as top-level groups and ignores the owner filter.
void GroupViewDialog::FillGroupChoice()
{
    m_groupChoice->RemoveAllItems();
    for (EditorGroup* g : ListItems(m_document.groups))
        m_groupChoice->AddItem(g->name.c_str(), nullptr, 0, 0, 0, g->id);
}

// The kind decides how the object is cast, so it must match what was stored: 0 is a group, 1 a
// platform, 2 a goal marker. Groups are listed with their id and map objects with their serial.
void GroupViewDialog::AddEntry(listbox* list, std::vector<Entry>& entries, const Entry& e)
{
    std::string text;
    int32_t data = 0;
    if (e.kind == 0) {
        auto* g = static_cast<EditorGroup*>(e.object);
        text = g->name + " " + EditorText(655);
        data = g->id;
    } else {
        auto* o = static_cast<EditorMapObject*>(e.object);
        // Text 654 marks a goal, 653 a platform that is an entity and 676 any other platform.
        const int32_t tag = e.kind == 2 ? 654 : static_cast<EditorPlatform*>(o)->isEntity ? 653 : 676;
        text = std::string(o->GetName() ? o->GetName() : "") + " " + EditorText(tag);
        data = o->serial;
    }
    list->AddItem(text.c_str(), nullptr, 0, 0, 0, data);
    entries.push_back(e);
}

// Group ids and object serials are separate numberings that may coincide, so a group is written
// with a "g": group 12 gives "g12" and the object with serial 12 gives "12". A control other than
// the three, or a row outside a list's entries, gives false.
bool GroupViewDialog::ItemDataText(int32_t controlId, int32_t index, std::string& text)
{
    if (controlId == kGroupChoice) {
        text = "g" + std::to_string(m_groupChoice->GetItemData(index));
        return true;
    }
    const std::vector<Entry>* entries = controlId == kMembers ? &m_memberEntries : controlId == kCandidates ? &m_candidateEntries : nullptr;
    if (!entries || index < 0 || index >= static_cast<int32_t>(entries->size()))
        return false;
    const Entry& e = (*entries)[static_cast<size_t>(index)];
    text = e.kind == 0 ? "g" + std::to_string(static_cast<EditorGroup*>(e.object)->id)
                       : std::to_string(static_cast<EditorMapObject*>(e.object)->serial);
    return true;
}

// Refills both lists and the fields from the group, which overwrites whatever was typed; callers
// that want to keep it commit first. A null group leaves the lists empty and m_current as it was.
void GroupViewDialog::ShowGroup(EditorGroup* group)
{
    ShowDetail(true);
    m_members->RemoveAllItems();
    m_candidates->RemoveAllItems();
    m_memberEntries.clear();
    m_candidateEntries.clear();
    if (!group)
        return;
    // Here 0 means an object that is not listed at all, unlike the 0 in an Entry, which means a
    // group.
    auto kindOf = [](EditorMapObject* o) { return o->GetKind() == kEditorPlatform ? 1 : o->GetKind() == kEditorGoalMarker ? 2 : 0; };
    for (EditorMapObject* o : ListItems(group->members))
        if (kindOf(o))
            AddEntry(m_members, m_memberEntries, Entry{kindOf(o), o});
    for (EditorGroup* s : ListItems(group->subgroups))
        AddEntry(m_members, m_memberEntries, Entry{0, s});
    // Only objects that belong to no group are offered.
    for (EditorMapObject* o : ListItems(m_document.objects))
        if (kindOf(o) && GroupIdOf(o) == -1)
            AddEntry(m_candidates, m_candidateEntries, Entry{kindOf(o), o});
    // A group can be taken in if it is top-level, is not this group or its parent, and neither
    // holds the other, which would close a loop. An owned group is offered only groups of the same
    // owner, so one owned by hull 3 sees only those of hull 3; with owner -1 it is offered those
    // of any owner.
    for (EditorGroup* c : ListItems(m_document.groups))
        if (c->parentId == -1 && c != group && !group->ContainsGroup(c) && c->id != group->parentId && !c->ContainsGroup(group) &&
            (group->ownerHullId == -1 || c->ownerHullId == group->ownerHullId))
            AddEntry(m_candidates, m_candidateEntries, Entry{0, c});
    m_current = group;
    const int32_t values[3] = {group->firstValue, group->secondValue, group->thirdValue};
    for (int32_t i = 0; i < 3; ++i)
        m_values[i]->edit->SetText(std::to_string(values[i]).c_str());
    FillOwnerChoice(m_document, m_owner);
    // An owner that is not in the list leaves the selection alone.
    const int32_t owner = m_owner->FindItemByData(group->ownerHullId, 0);
    if (owner >= 0)
        m_owner->SelectItem(owner);
}

// Writes to m_current, whatever the combo box shows by now. That is why the handlers call it
// before ShowGroup: a new choice is already in the box while the fields still hold the old group's
// values.
void GroupViewDialog::CommitGroup()
{
    if (!m_current)
        return;
    m_current->firstValue = GroupValueOf(m_values[0]);
    m_current->secondValue = GroupValueOf(m_values[1]);
    m_current->thirdValue = GroupValueOf(m_values[2]);
    m_document.modified = 1;
    const int32_t owner = m_owner->GetSelectedIndex();
    // With no owner selected the group keeps the one it has.
    if (owner >= 0)
        m_current->ownerHullId = m_owner->GetItemData(owner);
}

EditorGroup* GroupViewDialog::ComboGroup() const
{
    const int32_t chosen = m_groupChoice->GetSelectedIndex();
    return chosen >= 0 ? m_document.FindGroup(m_groupChoice->GetItemData(chosen)) : nullptr;
}

// Moves the chosen row between the lists and makes the same change in the group named by the combo
// box. Nothing happens without a chosen row or a group.
void GroupViewDialog::MoveEntry(bool toMembers)
{
    listbox* from = toMembers ? m_candidates : m_members;
    listbox* to = toMembers ? m_members : m_candidates;
    std::vector<Entry>& fromEntries = toMembers ? m_candidateEntries : m_memberEntries;
    std::vector<Entry>& toEntries = toMembers ? m_memberEntries : m_candidateEntries;
    const int32_t chosen = from->GetSelectedIndex();
    EditorGroup* group = ComboGroup();
    if (chosen < 0 || chosen >= static_cast<int32_t>(fromEntries.size()) || !group)
        return;
    m_document.modified = 1;
    // A copy, because the entry is erased from its vector before its last use.
    const Entry e = fromEntries[static_cast<size_t>(chosen)];
    AddEntry(to, toEntries, e);
    // The row and its entry leave at the same index, which keeps the later rows matched to their
    // entries.
    from->RemoveItem(chosen);
    fromEntries.erase(fromEntries.begin() + chosen);
    if (e.kind == 0) {
        auto* sub = static_cast<EditorGroup*>(e.object);
        if (toMembers)
            group->AddSubgroup(sub);
        else
            group->RemoveSubgroup(sub);
        // The owner filter may have left the subgroup out of the tree, and then there is no node
        // to move. A removed subgroup gets a null parent, which is how top-level nodes are added.
        TreeNode* node = m_tree->FindNodeByData(sub->id);
        TreeNode* under = toMembers ? m_tree->FindNodeByData(group->id) : nullptr;
        // A node is not moved under itself or under one of its own descendants, as that would cut
        // the branch off from the tree.
        if (node && node != under && !(under && node->IsAncestorOf(under)))
            m_tree->MoveNode(node, under, 0);
    } else if (toMembers) {
        group->AddMember(static_cast<EditorMapObject*>(e.object));
    } else {
        group->RemoveMember(static_cast<EditorMapObject*>(e.object));
    }
    // Taking in an entry can change what else may be offered, so the lists are built anew. The
    // commit goes first because ShowGroup reloads the fields and would lose values just typed.
    if (toMembers) {
        CommitGroup();
        ShowGroup(group);
    }
    m_tree->Layout();
}

void GroupViewDialog::NewGroup()
{
    NewGroupDialog dialog(this, m_document, false);
    // When runDialog is set it stands in for the modal run and supplies the result.
    const int32_t result = runDialog ? runDialog(dialog, "newgroup") : dialog.DoModal();
    if (result != kDialogOK)
        return;
    m_document.modified = 1;
    // Stores the fields of the group shown until now, before ShowGroup makes the new one current.
    CommitGroup();
    FillGroupChoice();
    // All groups, whatever the owner filter shows.
    FillTree(-1);
    // The new group is taken to be the last in the document's list. The tree has just been filled
    // without a filter, so its node can be found below; m_filter itself is unchanged and applies
    // again at the next filtered fill.
    auto* last = static_cast<EditorGroup*>(m_document.groups.Last());
    if (!last)
        return;
    ShowGroup(last);
    m_groupChoice->SelectItem(m_groupChoice->FindItemByData(last->id, 0));
    m_tree->SelectNodeByData(last->id);
}

void GroupViewDialog::DeleteChosen()
{
    if (!m_tree->selectedNode)
        return;
    EditorGroup* group = m_document.FindGroup(static_cast<int32_t>(m_tree->selectedNode->data));
    // Only the answer 1 goes on to delete.
    if (!group || m_document.ShowMessage(451, 919, kEditorIconQuestion) != 1)
        return;
    // Cleared before the group goes, or the next CommitGroup would write through a pointer to a
    // deleted group.
    if (group == m_current)
        m_current = nullptr;
    DeleteEditorGroup(m_document, group);
    FillGroupChoice();
    m_members->RemoveAllItems();
    m_candidates->RemoveAllItems();
    m_memberEntries.clear();
    m_candidateEntries.clear();
    FillTree(m_filter);
    // When another group was on show it is displayed again, since the deletion may have freed
    // objects that it can now take in.
    if (m_current)
        ShowGroup(m_current);
}

int32_t GroupViewDialog::handleCommand(int32_t command, intptr_t value)
{
    const int32_t id = command & 0xFFFF;
    if (value == ComboBox::kItemChosen && (id == kGroupChoice || id == kOwnerFilter)) {
        if (id == kGroupChoice) {
            // The fields still belong to the previous group, so they are stored before the newly
            // chosen one replaces them.
            CommitGroup();
            if (EditorGroup* g = ComboGroup()) {
                ShowGroup(g);
                m_tree->SelectNodeByData(g->id);
            }
        } else {
            const int32_t chosen = m_ownerFilter->GetSelectedIndex();
            m_filter = chosen >= 0 ? m_ownerFilter->GetItemData(chosen) : -1;
            FillTree(m_filter);
            // Must precede the clearing of m_current, without which CommitGroup does nothing and
            // the last edits would be lost.
            CommitGroup();
            m_current = nullptr;
            ShowDetail(false);
        }
        return 1;
    }
    switch (id) {
    case kDelete: DeleteChosen(); return 1;
    case kRemove: MoveEntry(false); return 1;
    case kAdd: MoveEntry(true); return 1;
    case kNew: NewGroup(); return 1;
    case kTree:
        if (value != TreeList::kDropped) {
            CommitGroup();
            // Outside a drop the value is the chosen node's data, which FillTree set to the
            // group's id.
            if (EditorGroup* g = m_document.FindGroup(static_cast<int32_t>(value))) {
                ShowGroup(g);
                m_groupChoice->SelectByText(g->name.c_str());
            }
        }
        return 1;
    default: break;
    }
    return FramedDialog::handleCommand(command, value);
}

// Groups shown earlier were stored when they were left, so only the one still on show remains to
// be written. OK is never refused.
int32_t GroupViewDialog::Validate()
{
    CommitGroup();
    return 1;
}
