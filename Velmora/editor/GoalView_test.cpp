// The goal view's tree over goal ids read from a file: repeated ids and looping parents place each
// goal at most once, and the drop check walks no further than there are goals.
#include "Velmora/editor/GoalView.h"

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "Velmora/editor/EditorGoalMarker.h"
#include "Velmora/editor/EditorTesting.h"

namespace {

class GoalViews : public EditorTest {
protected:
    EditorGoalMarker* Goal(int32_t id, int32_t parent, const char* name)
    {
        auto* g = new EditorGoalMarker(view.get(), 30, 30);
        g->goal.id = id;
        g->goal.parentGoalId = parent;
        std::snprintf(g->goal.name, sizeof g->goal.name, "%s", name);
        document->AddObject(g);
        return g;
    }
    // Each node as its depth and text, depth first.
    static std::vector<std::string> Rows(const TreeList& tree)
    {
        std::vector<std::string> rows;
        std::vector<std::pair<const TreeNode*, int>> pending;
        for (auto it = tree.roots.rbegin(); it != tree.roots.rend(); ++it)
            pending.emplace_back(*it, 0);
        while (!pending.empty()) {
            auto [n, depth] = pending.back();
            pending.pop_back();
            rows.push_back(std::to_string(depth) + " " + n->text);
            for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
                pending.emplace_back(*it, depth + 1);
        }
        return rows;
    }
};

TEST_F(GoalViews, RepeatedIdsAndLoopingParentsShowEachGoalOnceAtMost)
{
    const struct {
        std::vector<std::tuple<int32_t, int32_t, const char*>> goals;
        std::vector<std::string> rows;
    } cases[] = {
        // A goal that shares its parent's id would be its own grandchild.
        {{{1, -1, "A"}, {1, 1, "B"}, {2, 1, "C"}}, {"0 ", "1 A", "2 B", "2 C"}},
        // Two goals named as each other's parent are never shown; their neighbour is.
        {{{1, 2, "A"}, {2, 1, "B"}, {3, -1, "C"}}, {"0 ", "1 C"}},
        // A parent id no goal has.
        {{{1, 9, "A"}, {2, -1, "B"}}, {"0 ", "1 B"}},
    };
    for (const auto& c : cases) {
        document->DeleteAllObjects();
        for (const auto& [id, parent, name] : c.goals)
            Goal(id, parent, name);
        GoalView v(panel.get(), *document);
        EXPECT_EQ(Rows(*v.Tree()), c.rows) << c.rows.size();
    }
}

TEST_F(GoalViews, ADropUnderOwnSubGoalIsRefusedEvenWhenIdsLoop)
{
    EditorGoalMarker* a = Goal(1, -1, "A");
    EditorGoalMarker* b = Goal(2, 1, "B");
    EditorGoalMarker* looping = Goal(3, 4, "C");
    Goal(4, 3, "D");
    GoalView v(panel.get(), *document);
    TreeNode* root = v.Tree()->roots.front();
    TreeNode* nodeA = root->children.front();
    TreeNode* nodeB = nodeA->children.front();
    EXPECT_FALSE(v.MayDrop(nodeA, nodeB));
    EXPECT_EQ(boxes, std::vector<int32_t>{671});
    EXPECT_TRUE(v.MayDrop(nodeB, root));
    // The looping pair is in no tree; asking about it still ends.
    EXPECT_FALSE(document->IsGoalAncestor(a, looping));
    EXPECT_TRUE(document->IsGoalAncestor(a, b));
}

} // namespace
