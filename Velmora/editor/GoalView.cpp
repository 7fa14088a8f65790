// The goal view.
#include "Velmora/editor/GoalView.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>

#include "Pravel/ComboBox.h"
#include "Pravel/ControlBitmap.h"
#include "Pravel/StaticText.h"
#include "Pravel/TextBox.h"
#include "Pravel/Toolkit.h"
#include "Velmora/db/GameDatabase.h"
#include "Velmora/editor/EditorDialogFrame.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorGoalMarker.h"
#include "Velmora/editor/EditorPanel.h"
#include "Velmora/editor/EditorPlatform.h"
#include "Velmora/editor/NewGroupDialog.h"
#include "Velmora/editor/OwnSideDialog.h"
#include "Velmora/missions/EntityLookups.h"
#include "Velmora/shell/TextLookup.h"

namespace {

// Builds the tree from the document's goals and writes a drop back to them as a new parent id. A
// node carries its EditorGoalMarker pointer as data, 0 for the root, and GoalOf turns it back.
// Fill remakes the nodes from the document; a drag is first put to MayDrop through the tree's
// CanDrop, and handleCommand then records it. The nodes only borrow the goals, so after goals are
// deleted from the document the tree must be refilled before its nodes are used.
std::vector<EditorGoalMarker*> DocumentGoals(EditorDocument& document)
{
    std::vector<EditorGoalMarker*> goals;
    // The list walks with a cursor of its own; saving and restoring it lets a caller that is in
    // the middle of a walk go on from its place.
    document.objects.PushCursor();
    document.objects.Rewind();
    while (EditorMapObject* o = document.objects.Next())
        if (o->GetKind() == kEditorGoalMarker)
            goals.push_back(static_cast<EditorGoalMarker*>(o));
    document.objects.PopCursor();
    return goals;
}

std::string Labelled(int32_t textId, const std::string& value) { return std::string(EditorText(textId)) + " " + value; }

} // namespace

GoalViewTree::GoalViewTree(GoalView& view, int32_t x, int32_t y, int32_t w, int32_t h) : TreeList(&view, x, y, w, h, GoalView::kTree), m_view(view)
{
    SetWidgetName("GoalView");
}

// Asked while a node is dragged; 1 allows the drop and 0 refuses it.
int32_t GoalViewTree::CanDrop(TreeNode* dragged, TreeNode* target) { return m_view.MayDrop(dragged, target) ? 1 : 0; }

GoalView::GoalView(BaseWindow* owner, EditorDocument& document) : FramedDialog(owner, 1, 10500, 640, 480), m_lock(owner), m_document(document)
{
    WhiteLabel(this, 320, 15, 536, StaticText::kAlignCentre);
    m_filterBox = EditorChoiceBox(this, kFilter, 10, 40, 250, 150);
    FillOwnerChoice(document, m_filterBox);
    m_filterBox->SelectItem(m_filterBox->GetItemCount() - 1);
    m_tree = new GoalViewTree(*this, 10, 65, 300, 250);
    // Without a layer the three images stay null and the tree is filled with nodes that have none.
    if (layer) {
        ArchiveScope editor("missioneditor");
        m_folder = layer->LoadImage("folder.bmp", 1, nullptr);
        m_openFolder = layer->LoadImage("openfolder.bmp", 1, nullptr);
        m_goalIcon = layer->LoadImage("smdestgoal.bmp", 1, nullptr);
    }
    // ShowGoal addresses these labels by position, so their order is fixed: 0 is the name, 2 the
    // points, and 4 to 6 the country, class and entity lines, set 10 further in. Rows are 20
    // apart, from y 60 for the first to 180 for the last.
    const int32_t texts[7] = {525, 488, 499, 566, 461, 462, 492}, xs[7] = {320, 320, 320, 320, 330, 330, 330};
    for (int32_t i = 0; i < 7; ++i)
        m_labels.push_back(WhiteLabel(this, xs[i], 60 + 20 * i, texts[i]));
    m_labels[5]->Conceal();
    m_subgoals = new TextBox(this, 0, 10, 335, 400, 60, nullptr, GetDefaultFont(), 0);
    m_subgoals->SetTextColor(0xFFFFFF);
    m_subgoals->backColour = kDialogGround;
    m_subgoals->AppendText(EditorText(564), 0xFFFFFF, 0);
    ApplyEditorDialogFrame(this);
    AddEditorDialogButtons(this, w, h);
    // m_filter is still -1 here, so the first fill takes goals of every hull.
    Fill(m_filter);
}

GoalView::~GoalView()
{
    // The nodes hold the images freed below, so they go first.
    m_tree->DeleteAllNodes();
    if (layer)
        for (GxImage3* image : {m_folder, m_openFolder, m_goalIcon})
            if (image)
                layer->FreeImage(image);
}

// Gives null for the root, whose data is 0, as well as for a null node. Callers use that to tell
// the root from a goal.
EditorGoalMarker* GoalView::GoalOf(const TreeNode* node) { return node ? reinterpret_cast<EditorGoalMarker*>(node->data) : nullptr; }

void GoalView::Fill(int32_t filter)
{
    m_filter = filter;
    m_tree->DeleteAllNodes();
    auto* root = new TreeNode(m_folder, m_openFolder, nullptr, EditorText(545), 0, 0, 1);
    m_tree->AddNode(root, 0);
    const std::vector<EditorGoalMarker*> goals = DocumentGoals(m_document);
    // Ids read from a file may repeat and close loops: a goal is claimed by the first node that
    // lists it, so each is placed once and the walk ends after as many nodes as there are goals.
    std::unordered_set<EditorGoalMarker*> claimed;
    std::vector<std::pair<EditorGoalMarker*, TreeNode*>> pending;
    // The filter is put to top-level goals only; their sub-goals are shown whatever hull they
    // name. The claim must stay last in the condition, since insert marks the goal as taken even
    // if a later test were to turn it away.
    for (EditorGoalMarker* g : goals)
        if (g->goal.parentGoalId == -1 && (filter == -1 || g->goal.driveableHullId == filter) && claimed.insert(g).second)
            pending.emplace_back(g, root);
    // Depth first in document order: the pending list is worked from its end.
    std::reverse(pending.begin(), pending.end());
    // For goals A (id 1, no parent), B (id 1, parent 1) and C (id 2, parent 1), A claims both B
    // and C. When B's turn comes it also matches parent 1, but nothing is left to claim, so B gets
    // no children and the walk ends.
    while (!pending.empty()) {
        auto [goal, parent] = pending.back();
        pending.pop_back();
        auto* node = new TreeNode(m_goalIcon, m_goalIcon, parent, goal->goal.name, reinterpret_cast<intptr_t>(goal), 1, 1);
        m_tree->AddNode(node, 0);
        std::vector<std::pair<EditorGoalMarker*, TreeNode*>> children;
        for (EditorGoalMarker* g : goals)
            if (g->goal.parentGoalId == goal->goal.id && claimed.insert(g).second)
                children.emplace_back(g, node);
        // Added in reverse, so the first child is taken next and its whole branch is placed before
        // its sibling.
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    m_tree->Layout();
}

// If either node is the root there is no goal to compare and the drop is allowed; onto the root,
// that makes the goal a top-level one.
bool GoalView::MayDrop(TreeNode* dragged, TreeNode* target)
{
    EditorGoalMarker* goal = GoalOf(dragged);
    EditorGoalMarker* onto = GoalOf(target);
    if (goal && onto && m_document.IsGoalAncestor(goal, onto)) {
        EditorDialogBox(671);
        return false;
    }
    return true;
}

void GoalView::ShowGoal(TreeNode* node)
{
    EditorGoalMarker* goal = GoalOf(node);
    // Choosing the root leaves the details of the last goal on show.
    if (!goal)
        return;
    // The branches below only reveal labels, so lines of the previous goal must be hidden first.
    for (StaticText* label : m_labels)
        label->Conceal();
    const Goal& g = goal->goal;
    const std::string name = g.name;
    m_labels[0]->SetText(Labelled(525, name).c_str());
    m_labels[0]->Reveal();
    EditorPlatform* attached = goal->GetPlatform();
    const std::string points = Labelled(499, std::to_string(g.points));
    // This block and the next are not exclusive. Type 0 with a platform and type 3 use only this
    // one, type 0 without a platform only the next, and types 1 and 2 with a platform run through
    // both.
    if (attached || g.goalType == 3) {
        const std::string attachedName = attached && attached->GetName() ? attached->GetName() : "";
        if (g.goalType == 0) {
            m_labels[1]->SetText(Labelled(488, attachedName).c_str());
        } else if (g.goalType == 1 || g.goalType == 2) {
            const int32_t text = g.goalType == 1 ? 567 : 568;
            char line[256];
            DeclareTextFormat(text, "s");
            FormatText(line, sizeof line, text, "s", attachedName.c_str());
            m_labels[1]->SetText(line);
            m_labels[3]->Reveal();
        } else {
            m_labels[1]->SetText(m_labels[0]->GetText());
        }
        m_labels[1]->Reveal();
        m_labels[2]->SetText(points.c_str());
        m_labels[2]->Reveal();
    }
    if ((g.goalType == 0 && !attached) || g.goalType == 1 || g.goalType == 2) {
        m_labels[g.goalType == 0 ? 3 : 1]->Reveal();
        if (const GameDatabase* db = m_document.Services().database) {
            std::string country, cls, entity;
            // A named ship decides all three lines. Without one, country and class are looked up
            // separately and the entity line stays empty.
            if (g.ship != -1) {
                const char* c = GetEntityCountryName(*db, g.ship);
                const char* k = GetEntityClassText(*db, g.ship);
                const char* e = GetEntityDisplayName(*db, g.ship);
                country = c ? c : "";
                cls = k ? k : "";
                entity = e ? e : "";
            } else {
                // The range is tested before the cast to 16 bits, which could otherwise turn a
                // large number into a valid index. An unset -1 fails the test and leaves the line
                // empty.
                if (const CountryRecord* c = g.country >= 0 && g.country < db->GetCountryCount() ? db->GetCountryRecord(static_cast<int16_t>(g.country)) : nullptr)
                    country.assign(c->name, strnlen(c->name, sizeof c->name));
                if (const ClassRecord* k = g.classRecord >= 0 && g.classRecord < db->GetClassCount() ? db->GetClassRecord(static_cast<int16_t>(g.classRecord)) : nullptr)
                    cls = FormatClassTitle(*k);
            }
            const std::pair<int32_t, const std::string*> lines[3] = {{461, &country}, {462, &cls}, {492, &entity}};
            // An empty text leaves its label hidden. The entity line, i = 2, goes to label 6.
            for (int32_t i = 0; i < 3; ++i)
                if (!lines[i].second->empty()) {
                    m_labels[static_cast<size_t>(4 + i)]->SetText(Labelled(lines[i].first, *lines[i].second).c_str());
                    m_labels[static_cast<size_t>(4 + i)]->Reveal();
                }
        }
        m_labels[2]->SetText(points.c_str());
        m_labels[2]->Reveal();
    }
    m_subgoals->Clear();
    if (!node->children.empty()) {
        std::string names;
        // Two sub-goals B and C give "B, C ", the last one followed by a space in place of a
        // comma.
        for (size_t i = 0; i < node->children.size(); ++i)
            names += std::string(node->children[i]->text) + (i + 1 < node->children.size() ? ", " : " ");
        char line[512];
        DeclareTextFormat(565, "ss");
        FormatText(line, sizeof line, 565, "ss", name.c_str(), names.c_str());
        m_subgoals->AppendText(line, 0xFFFFFF, 0);
    } else {
        m_subgoals->AppendText(EditorText(564), 0xFFFFFF, 0);
    }
}

int32_t GoalView::handleCommand(int32_t command, intptr_t value)
{
    const int32_t id = command & 0xFFFF;
    if (id == kFilter && value == ComboBox::kItemChosen) {
        const int32_t chosen = m_filterBox->GetSelectedIndex();
        // With nothing chosen the filter falls back to -1.
        Fill(chosen >= 0 ? m_filterBox->GetItemData(chosen) : -1);
        return 1;
    }
    if (id == kTree) {
        if (value == TreeList::kDropped) {
            // The list has already moved the node, so only the goal's parent id is left to store;
            // the tree is not refilled. A target without a goal is the root and stores -1.
            if (EditorGoalMarker* goal = GoalOf(m_tree->droppedNode)) {
                EditorGoalMarker* onto = GoalOf(m_tree->dropTarget);
                goal->goal.parentGoalId = onto ? onto->goal.id : -1;
                m_document.modified = 1;
            }
        } else if (m_tree->selectedNode) {
            ShowGoal(m_tree->selectedNode);
        }
        return 1;
    }
    return FramedDialog::handleCommand(command, value);
}
