// The formation and group list dialogs.
#include "Velmora/editor/ListChoiceDialog.h"

#include <algorithm>

#include "Pravel/ListBox.h"
#include "Pravel/StaticText.h"
#include "Pravel/Toolkit.h"
#include "Velmora/editor/CheckListBox.h"
#include "Velmora/editor/EditorDialogFrame.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorGroup.h"
#include "Velmora/editor/EditorPlatform.h"
#include "Velmora/editor/OwnSideDialog.h"

// Lists the document's groups as an indented check list, writes the checks back as visibility, and
// joins or disbands named formations. GroupCheckTree keeps its groups and depths in step with the
// list rows, so Fill must run before Follow or Apply, and one row number serves all three.
// ListChoiceDialog builds either that check list or a plain list of formation names, by mode. A
// press on a check only reaches Follow; the document changes when Validate runs Apply, or turns
// the selected row into a formation number counted from 1.
void GroupCheckTree::Fill(EditorDocument& document, CheckListBox* list)
{
    m_list = list;
    m_groups.clear();
    m_depths.clear();
    list->RemoveAllItems();
    const std::vector<EditorGroup*> all = ListItems(document.groups);
    // Depth first with an explicit stack; a group already listed is never listed again, so a
    // loop of subgroup links from a file ends after as many steps as there are groups.
    std::vector<std::pair<EditorGroup*, int32_t>> stack;
    // Pushed in reverse because the stack gives back the last one first: roots A and C go on as C,
    // A and come off as A, C.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if ((*it)->parentId == -1)
            stack.emplace_back(*it, 0);
    while (!stack.empty() && m_groups.size() < all.size()) {
        auto [g, depth] = stack.back();
        stack.pop_back();
        // Tested when popped, not when pushed, since a group may wait on the stack more than once.
        if (std::find(m_groups.begin(), m_groups.end(), g) != m_groups.end())
            continue;
        m_groups.push_back(g);
        m_depths.push_back(depth);
        // Only the text is capped: depth 12 gets 30 blanks like depth 10, while m_depths keeps the
        // 12 that Follow compares.
        const std::string text = std::string(3 * static_cast<size_t>(std::min(depth, kMaxIndent)), ' ') + g->name;
        list->AddCheckItem(text.c_str(), IsGroupShown(g));
        const std::vector<EditorGroup*> children = ListItems(g->subgroups);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.emplace_back(*it, depth + 1);
    }
}

void GroupCheckTree::Follow(int32_t index)
{
    if (!m_list || index < 0 || index >= static_cast<int32_t>(m_groups.size()))
        return;
    const bool checked = m_list->IsChecked(index);
    // Depth-first order puts a subtree directly below its top row, so it ends at the first row
    // that is no deeper. With depths 0, 1, 2, 0, a change at row 0 reaches rows 1 and 2 and stops
    // at row 3; rows above are left alone.
    for (size_t i = static_cast<size_t>(index) + 1; i < m_groups.size() && m_depths[i] > m_depths[static_cast<size_t>(index)]; ++i)
        m_list->SetCheck(static_cast<int32_t>(i), checked);
}

void GroupCheckTree::Apply(EditorDocument& document)
{
    // Runs from the top down on purpose: ShowGroup passes a group's state to its whole subtree,
    // and the later rows then put their own checks over it. Backwards, an unchecked parent would
    // hide a checked child again.
    for (size_t i = 0; i < m_groups.size(); ++i)
        ShowGroup(document, m_groups[i], m_list->IsChecked(static_cast<int32_t>(i)));
}

bool IsGroupShown(EditorGroup* group) { return group->visible; }

void ShowGroup(EditorDocument& document, EditorGroup* group, bool shown)
{
    // Kept on the group itself, so the choice survives even without members, and the next Fill
    // reads it back.
    group->visible = shown;
    // The walk moves the list's own cursor; saving it lets a caller that is halfway through the
    // same list carry on.
    group->members.PushCursor();
    group->members.Rewind();
    while (EditorMapObject* o = group->members.Next()) {
        // Shown only as far as the side and kind filters let it: a group never brings back a
        // platform of a hidden side or kind, nor goals while goals are hidden.
        bool show = shown;
        if (o->GetKind() == kEditorPlatform) {
            show = show && document.FiltersShow(*static_cast<EditorPlatform*>(o));
        } else
 if (o->GetKind() == kEditorGoalMarker) {
            show = show && document.typeChecked[5];
        } else {
            continue;
        }
        o->SetVisibleAll(show ? 1 : 0, document.tacticDisplay);
    }
    group->members.PopCursor();
    for (EditorGroup* sub : ListItems(group->subgroups))
        ShowGroup(document, sub, shown);
}

bool JoinNamedFormation(EditorDocument& document, int32_t n, EditorPlatform* platform)
{
    // Codes 11 and 12 go without a question. An answer other than 1 returns before the platform is
    // touched.
    if (platform->tacticCode != 11 && platform->tacticCode != 12) {
        if (document.ShowMessage(392, 919, kEditorIconQuestion) != 1)
            return false;
        platform->ClearTactic();
    }
    // Done for every n: one outside the list takes the platform out of its old formation, gives it
    // no new leader and still returns true.
    platform->LeaveFormation();
    if (n >= 1 && n <= static_cast<int32_t>(document.formations.size()))
        platform->SetFormationLeader(document.formations[static_cast<size_t>(n - 1)].leader);
    return true;
}

void DeleteNamedFormation(EditorDocument& document, int32_t n)
{
    if (n < 1 || n > static_cast<int32_t>(document.formations.size()))
        return;
    // Must precede the erase, as the leader is read from the entry that goes.
    if (EditorPlatform* leader = document.formations[static_cast<size_t>(n - 1)].leader)
        leader->DisbandFormation();
    document.formations.erase(document.formations.begin() + (n - 1));
    // A formation's number is its position plus one, so after the first of two goes, the second
    // changes from 2 to 1.
    for (size_t i = 0; i < document.formations.size(); ++i)
        if (EditorPlatform* leader = document.formations[i].leader)
            leader->formationNumber = static_cast<int32_t>(i + 1);
}

ListChoiceDialog::ListChoiceDialog(BaseWindow* owner, EditorDocument& document, int32_t mode)
    : FramedDialog(owner, 1, mode, 300, 250), m_lock(owner), m_document(document), m_mode(mode)
{
    WhiteLabel(this, w / 2, 10, mode == kJoin ? 622 : mode == kDisband ? 281 : 635, StaticText::kAlignCentre);
    // Exactly one of m_checks and m_list is created; the other stays null, which handleCommand
    // tests for.
    if (mode == kGroups) {
        m_checks = new CheckListBox(this, kList, 25, 40, 250, 100);
        m_tree.Fill(document, m_checks);
    } else {
        ListBoxScrollBars bars;
        bars.vUp = "simpleu.bmp";
        bars.vDown = "simpled.bmp";
        m_list = new listbox(this, kList, 25, 40, 250, 100, nullptr, GetDefaultFont(), 0, 1, 0, 1, bars);
        m_list->textColour = 0xFFFFFF;
        m_list->backgroundMode = 2;
        m_list->backColour = 0x808080;
        m_list->border = 1;
        m_list->SetBorderColor(0xFFFFFF);
        // Rows keep the order of document.formations; Validate relies on this when it passes
        // chosen + 1.
        for (const EditorFormation& f : document.formations)
            m_list->AddItem(f.name.c_str());
    }
    ApplyEditorDialogFrame(this);
    AddEditorDialogButtons(this, w, h);
}

int32_t ListChoiceDialog::handleCommand(int32_t command, intptr_t value)
{
    if (m_checks && command == listbox::kSelectionChanged && value == kList) {
        m_tree.Follow(m_checks->pressedIndex);
        return 1;
    }
    return FramedDialog::handleCommand(command, value);
}

int32_t ListChoiceDialog::Validate()
{
    if (m_mode == kGroups) {
        m_tree.Apply(m_document);
        return 1;
    }
    const int32_t chosen = m_list->GetSelectedIndex();
    // Without a selected row, message 623 comes up and 0 is returned with nothing changed.
    if (chosen < 0) {
        EditorDialogBox(623);
        return 0;
    }
    // With no platform selected, or when the question is refused, nothing joins and Validate still
    // returns 1.
    if (m_mode == kJoin) {
        EditorMapObject* o = m_document.selection;
        if (o && o->GetKind() == kEditorPlatform)
            JoinNamedFormation(m_document, chosen + 1, static_cast<EditorPlatform*>(o));
    } else {
        DeleteNamedFormation(m_document, chosen + 1);
    }
    return 1;
}
