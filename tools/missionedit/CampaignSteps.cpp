// Steps on the brief slide editor's tree: the nodes as printed lines (a brief tree item as KIND:ID),
// a node chosen by a click, a node dragged onto another.
#include <cstdio>

#include "Pravel/TreeList.h"
#include "Velmora/editor/GoalTree.h"
#include "tools/missionedit/ControlSteps.h"
#include "tools/missionedit/Session.h"

namespace missionedit {

namespace {

std::string NodeData(const TreeNode* node)
{
    const BriefTreeItem* item = GoalTree::Item(node);
    return item ? std::to_string(item->kind) + ":" + std::to_string(item->id) : "-";
}

} // namespace

bool Session::SlideTreeStep(FramedDialog& dialog, const Step& w)
{
    const std::string what = w.size() > 1 ? w[1] : "";
    const size_t words = what == "tree" ? 3 : what == "choose" ? 4 : what == "drag" ? 5 : 0;
    if (!words || w.size() < words)
        return false;
    // Other dialogs' trees are the general tree steps'.
    auto* tree = dynamic_cast<GoalTree*>(DialogControl(dialog, w[2]));
    if (!tree)
        return false;
    const std::vector<std::pair<TreeNode*, int32_t>> nodes = AllNodes(*tree);
    if (what == "tree") {
        for (size_t i = 0; i < nodes.size(); ++i)
            std::printf("node %zu %d %s %s\n", i, nodes[i].second, NodeData(nodes[i].first).c_str(), Quoted(nodes[i].first->text).c_str());
        return true;
    }
    auto node = [&](const std::string& word) {
        const long n = Integer(word);
        if (n < 0 || static_cast<size_t>(n) >= nodes.size())
            throw StepError{"no node " + word};
        TreeNode* found = nodes[static_cast<size_t>(n)].first;
        // Opened to view: its parents expanded.
        for (TreeNode* p = found->parent; p; p = p->parent)
            p->collapsed = 0;
        tree->Layout();
        return found;
    };
    // A press on the row, as the list takes it.
    auto choose = [&](TreeNode* chosen) {
        if (tree->selectedNode && tree->selectedNode != chosen)
            tree->selectedNode->selected = 0;
        tree->selectedNode = chosen;
        chosen->selected = 1;
        SendWindowCommand(tree->GetParent(), tree->id, chosen->data);
    };
    TreeNode* first = node(w[3]);
    if (what == "choose") {
        choose(first);
        return true;
    }
    TreeNode* target = node(w[4]);
    choose(first);
    // The release over the target: the list's own drop check, then the move and its command.
    const bool dropped = first->draggable && target->dropTarget && target != first && !first->IsAncestorOf(target) && tree->CanDrop(first, target);
    if (dropped) {
        tree->oldParent = first->parent;
        tree->MoveNode(first, target, 0);
        tree->droppedNode = first;
        tree->dropTarget = target;
        SendWindowCommand(tree->GetParent(), tree->id, TreeList::kDropped);
        tree->droppedNode = tree->dropTarget = tree->oldParent = nullptr;
    }
    std::printf("%s %s %s\n", dropped ? "dropped" : "refused", w[3].c_str(), w[4].c_str());
    return true;
}

} // namespace missionedit
