// Steps on the tree lists of the editor's dialogs (the goal view's goals): the nodes printed, a
// node chosen by a click, and one dragged onto another with the mouse.
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "Pravel/FramedDialog.h"
#include "Pravel/TreeList.h"
#include "Velmora/editor/EditorGoalMarker.h"
#include "Velmora/editor/GoalView.h"
#include "tools/missionedit/ControlSteps.h"
#include "tools/missionedit/Session.h"

namespace missionedit {

namespace {

// The node's parents expanded and the list scrolled so that its row shows; the rows' rectangles
// then stand where a drawing would put them.
void OpenToView(TreeList& tree, TreeNode* node)
{
    // Starts at the parent, so the node's own fold state stays as it was.
    for (TreeNode* p = node->parent; p; p = p->parent)
        p->collapsed = 0;
    tree.Layout();
    // Sums the rows above the node from a margin of 5: with rows 16 high, the third one has its
    // top at 5 + 32 = 37.
    int32_t top = 5;
    for (TreeNode* n : tree.VisibleNodes()) {
        if (n == node)
            break;
        top += n->RowHeight();
    }
    const int32_t visible = tree.h - (tree.HorizontalBarShown() ? 20 : 0);
    // Scrolls only when the row is cut at an edge. With 100 visible, content 300, top 165 and row
    // height 16, 181 exceeds 100, so the offset becomes 160 and the row stands at 5; the clamp
    // would stop it at 200.
    if (top - tree.vOffset < 0 || top + node->RowHeight() - tree.vOffset > visible)
        tree.vOffset = std::clamp(top - 5, 0, std::max(0, tree.contentHeight - visible));
    int32_t y = 5 - tree.vOffset, widest = 0;
    for (TreeNode* n : tree.VisibleNodes())
        y += n->DrawRow(nullptr, nullptr, tree.font, -tree.hOffset, y, &widest);
}

// Both centres read the row rectangle, so they hold only after OpenToView has placed the rows.
int32_t CentreX(const TreeNode* n) { return (n->row.left + n->row.right) / 2; }
int32_t CentreY(const TreeNode* n) { return (n->row.top + n->row.bottom) / 2; }

} // namespace

bool Session::TreeDialogStep(FramedDialog& dialog, const Step& w)
{
    const std::string what = w.size() > 1 ? w[1] : "";
    if (what != "tree" && what != "choose" && what != "drag")
        return false;
    if (w.size() < 3)
        throw StepError{"dialog tree ID | choose ID N | drag ID N M"};
    auto* tree = dynamic_cast<TreeList*>(DialogControl(dialog, w[2]));
    if (!tree)
        throw StepError{w[2] + " is not a tree list"};
    // Numbers count folded nodes too, so unfolding one does not shift the others.
    const std::vector<std::pair<TreeNode*, int32_t>> nodes = AllNodes(*tree);
    auto node = [&](const std::string& word) {
        const long n = Integer(word);
        if (n < 0 || static_cast<size_t>(n) >= nodes.size())
            throw StepError{"no node " + word};
        return nodes[static_cast<size_t>(n)].first;
    };
    const bool goals = dynamic_cast<GoalView*>(&dialog) != nullptr;
    if (what == "tree") {
        for (size_t i = 0; i < nodes.size(); ++i) {
            const TreeNode* n = nodes[i].first;
            std::string data = n->data ? std::to_string(n->data) : "-";
            if (goals)
                data = GoalView::GoalOf(n) ? std::to_string(GoalView::GoalOf(n)->serial) : "-";
            std::printf("node %zu %d %s %s\n", i, nodes[i].second, data.c_str(), Quoted(n->text).c_str());
        }
    } else if (what == "choose" && w.size() == 4) {
        TreeNode* n = node(w[3]);
        OpenToView(*tree, n);
        tree->WMLButtonDown(CentreX(n), CentreY(n));
        tree->WMLButtonUp(CentreX(n), CentreY(n));
        Flush();
    } else if (what == "drag" && w.size() == 5) {
        TreeNode* dragged = node(w[3]);
        TreeNode* target = node(w[4]);
        bool dropped = false;
        // A pair that cannot drop gets no mouse input at all and is printed as refused.
        if (dragged != target && tree->CanDrop(dragged, target)) {
            OpenToView(*tree, dragged);
            tree->WMLButtonDown(CentreX(dragged), CentreY(dragged));
            // Scrolling to the target can move the dragged row as well, so the path below is
            // worked out from both rectangles as they stand now.
            OpenToView(*tree, target);
            // From y 20 to y 100 the moves fall at 40, 60, 80 and 100, the last one on the target
            // itself.
            for (int32_t step = 1; step <= 4; ++step)
                tree->WMMouseMove(CentreX(dragged) + (CentreX(target) - CentreX(dragged)) * step / 4,
                                  CentreY(dragged) + (CentreY(target) - CentreY(dragged)) * step / 4);
            // Places the rows again, so the release meets the target even if the moves scrolled
            // the list.
            OpenToView(*tree, target);
            tree->WMLButtonUp(CentreX(target), CentreY(target));
            // Judged by the tree after the release, not by the mouse input having been sent.
            dropped = dragged->parent == target;
        }
        Flush();
        std::printf("%s %s %s\n", dropped ? "dropped" : "refused", w[3].c_str(), w[4].c_str());
    } else {
        throw StepError{"dialog tree ID | choose ID N | drag ID N M"};
    }
    return true;
}

} // namespace missionedit
