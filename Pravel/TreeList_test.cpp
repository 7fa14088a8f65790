// Tree lists: hidden and shown rows, selection by data, box clicks, drops that are refused and
// the one that moves, scroll bars only when needed, and deep trees without recursion.
#include "Pravel/TreeList.h"

#include <string>

#include "Pravel/ControlsTesting.h"
#include "Pravel/Scroller.h"

namespace {

// Nodes are kept in a to d so that tests can compare pointers. The tree owns the nodes themselves,
// so the fixture frees only the images it made.
class TreeLists : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        TestFont();
        icon = layer.Filled(16, 16, 16, 0x1111);
        chosen = layer.Filled(16, 16, 16, 0x2222);
        // These four names are the arrow images in the list's default skins, vertical and then
        // horizontal.
        for (const char* arrow : {"simpleu.bmp", "simpled.bmp", "hsimpleu.bmp", "hsimpled.bmp"})
            ServeStrip(arrow, 20, 20, 3);
    }
    void TearDown() override
    {
        // The nodes hold plain pointers to icon and chosen, so the panel the tree was made in goes
        // before the images.
        panel.reset();
        layer.FreeImage(canvas);
        layer.FreeImage(icon);
        layer.FreeImage(chosen);
        ControlsTest::TearDown();
    }
    TreeNode* Node(TreeNode* parent, const char* text, intptr_t data, int32_t drag, int32_t drop)
    {
        // AddNode finds the place from the parent given here. The 0 for atFront puts the node
        // behind its siblings.
        auto* n = new TreeNode(icon, chosen, parent, text, data, drag, drop);
        tree->AddNode(n, 0);
        return n;
    }
    // A (1, target) with B (2, draggable) holding D (4), and C (3, target); all collapsed.
    void Build(int32_t w = 200, int32_t h = 200)
    {
        tree = new TreeList(panel.get(), 100, 100, w, h, 70);
        tree->Show();
        // Parents come first, because each node is made with a pointer to its parent. The depths
        // become 1, 2, 3 and again 1 for Charlie.
        a = Node(nullptr, "Alpha", 1, 0, 1);
        b = Node(a, "Bravo", 2, 1, 0);
        d = Node(b, "Delta", 4, 0, 0);
        c = Node(nullptr, "Charlie", 3, 1, 1);
    }
    // Rows take their rectangles from the drawing.
    void Draw()
    {
        // Click points are read from the row and box that the last drawing recorded, so a test
        // draws again after a change that shows or shifts rows.
        layer.FreeImage(canvas);
        canvas = layer.Filled(tree->w, tree->h, 16, 0);
        tree->DrawBody(canvas);
    }
    std::vector<intptr_t> Data(const std::vector<TreeNode*>& nodes)
    {
        std::vector<intptr_t> v;
        for (TreeNode* n : nodes)
            v.push_back(n->data);
        return v;
    }
    // The middle of a node's row or box, in the list's pixels.
    static std::pair<int32_t, int32_t> Mid(const GxRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

    GxImage3* icon = nullptr;
    GxImage3* chosen = nullptr;
    GxImage3* canvas = nullptr;
    TreeList* tree = nullptr;
    TreeNode *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
};

} // namespace

TEST_F(TreeLists, ANodeUnderACollapsedParentIsHiddenUntilSelectedByData)
{
    Build();
    // Nodes start collapsed, so only the two roots are in the walk.
    EXPECT_EQ(Data(tree->VisibleNodes()), (std::vector<intptr_t>{1, 3}));
    EXPECT_EQ((std::vector<int32_t>{a->depth, b->depth, d->depth}), (std::vector<int32_t>{1, 2, 3}));
    // Selecting Delta must open both Bravo and Alpha. The walk then goes down a branch before the
    // next root, which puts 4 ahead of 3.
    tree->SelectNodeByData(4);
    EXPECT_EQ(Data(tree->VisibleNodes()), (std::vector<intptr_t>{1, 2, 4, 3}));
    EXPECT_EQ(tree->selectedNode, d);
    tree->SelectNodeByData(3);
    EXPECT_EQ(d->selected, 0);
    tree->SelectNodeByData(99); // absent: nothing changes
    EXPECT_EQ(tree->selectedNode, c);
    EXPECT_EQ(tree->FindNodeByData(2), b);
    EXPECT_EQ(tree->FindNodeByData(5), nullptr);
    EXPECT_TRUE(panel->commands.empty()) << "selecting by data sends nothing";
}

TEST_F(TreeLists, ABoxClickTogglesWithoutACommandAndARowClickSelects)
{
    Build();
    Draw();
    auto [bx, by] = Mid(a->box);
    tree->WMLButtonDown(bx, by);
    EXPECT_EQ(a->collapsed, 0);
    EXPECT_TRUE(panel->commands.empty());
    EXPECT_EQ(tree->selectedNode, nullptr);
    // Opening Alpha shows Bravo for the first time, and this drawing gives its row a rectangle to
    // click.
    Draw();
    auto [rx, ry] = Mid(b->row);
    tree->WMLButtonDown(rx, ry);
    tree->WMLButtonUp(rx, ry);
    EXPECT_EQ(tree->selectedNode, b);
    EXPECT_EQ(panel->CommandValues(), std::vector<intptr_t>{2});
    // The point from the first drawing still holds: Alpha is the top row, and opening it added
    // rows only below.
    tree->WMLButtonDown(bx, by);
    EXPECT_EQ(a->collapsed, 1);
    EXPECT_EQ(tree->selectedNode, b) << "a box click leaves the selection";
    EXPECT_EQ(panel->CommandValues(), std::vector<intptr_t>{2});
}

TEST_F(TreeLists, OnlyADropOnAnotherTargetsRowMovesTheNode)
{
    Build();
    // Selecting Delta opens its ancestors, and clearing the selection leaves them open, so all
    // four rows get drawn.
    tree->SelectNodeByData(4);
    tree->ClearSelection();
    Draw();
    // Bravo is dropped on itself, on its own child, on Alpha's box instead of its row, and on
    // empty space: four rows of 16 pixels end near 64, far above 190. The points stay valid
    // through the loop because a refused drop moves no row.
    const std::pair<int32_t, int32_t> refused[] = {Mid(b->row), Mid(d->row), Mid(a->box), {190, 190}};
    for (auto [x, y] : refused) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        panel->commands.clear();
        auto [sx, sy] = Mid(b->row);
        tree->WMLButtonDown(sx, sy);
        ASSERT_EQ(tree->dragging, 1);
        tree->WMMouseMove(x, y);
        tree->WMLButtonUp(x, y);
        EXPECT_EQ(tree->dragging, 0);
        EXPECT_EQ(b->parent, a);
        EXPECT_EQ(panel->CommandValues(), std::vector<intptr_t>{2});
        Draw();
    }
    panel->commands.clear();
    auto [sx, sy] = Mid(b->row);
    tree->WMLButtonDown(sx, sy);
    auto [tx, ty] = Mid(c->row);
    // No move comes between press and release, so the release point alone must find the target.
    tree->WMLButtonUp(tx, ty);
    EXPECT_EQ(b->parent, c);
    EXPECT_EQ((std::vector<int32_t>{b->depth, d->depth}), (std::vector<int32_t>{2, 3}));
    EXPECT_TRUE(a->children.empty());
    // The press on Bravo's row accounts for the 2, and the drop adds its own value after it.
    EXPECT_EQ(panel->CommandValues(), (std::vector<intptr_t>{2, TreeList::kDropped}));
    EXPECT_EQ(tree->droppedNode, nullptr) << "the records last only while the command is handled";
    EXPECT_EQ(GetCaptureWindow(), nullptr);
}

TEST_F(TreeLists, ANodeNeverMovesUnderItsOwnDescendant)
{
    Build();
    auto* e = new TreeNode(icon, chosen, d, "Echo", 5, 0, 1);
    tree->AddNode(e, 0);
    // The branch is now Alpha, Bravo, Delta, Echo. Each of these three moves would close a loop:
    // Bravo under its grandchild, Bravo under itself, and Alpha among the children of Bravo.
    tree->MoveNode(b, e, 0);
    tree->MoveNode(b, b, 0);
    tree->MoveNodeAfter(a, d);
    EXPECT_EQ(b->parent, a);
    EXPECT_EQ(a->parent, nullptr);
    EXPECT_EQ(e->parent, d);
    // This move is allowed, since Alpha is not below Delta. Delta becomes a root and takes Echo
    // along, so their depths drop from 3 and 4 to 1 and 2.
    tree->MoveNodeAfter(d, a);
    EXPECT_EQ(Data(tree->roots), (std::vector<intptr_t>{1, 4, 3}));
    EXPECT_EQ((std::vector<int32_t>{d->depth, e->depth}), (std::vector<int32_t>{1, 2}));
}

TEST_F(TreeLists, ScrollBarsAppearOnlyWhenTheRowsDoNotFit)
{
    Build(200, 200);
    tree->Layout();
    EXPECT_FALSE(tree->VerticalBarShown());
    EXPECT_FALSE(tree->HorizontalBarShown());
    EXPECT_EQ((std::vector<int32_t>{tree->hOffset, tree->vOffset}), (std::vector<int32_t>{0, 0}));
    // With Alpha and Charlie collapsed this makes 14 rows of 16 pixels, 224 in all, which is more
    // than the height of 200.
    for (int i = 0; i < 12; ++i)
        Node(nullptr, "Another root", 100 + i, 0, 0);
    EXPECT_TRUE(tree->VerticalBarShown());
    EXPECT_FALSE(tree->HorizontalBarShown());
    Node(nullptr, "A root with a text far too wide for the list to show", 200, 0, 0);
    EXPECT_TRUE(tree->HorizontalBarShown());
    // The source tells the bars apart: the list's id plus 1 is the vertical bar and plus 2 the
    // horizontal one.
    tree->handleScroll(30, tree->id + 1);
    tree->handleScroll(12, tree->id + 2);
    EXPECT_EQ((std::vector<int32_t>{tree->hOffset, tree->vOffset}), (std::vector<int32_t>{12, 30}));
    tree->DeleteAllNodes();
    EXPECT_FALSE(tree->VerticalBarShown());
    EXPECT_FALSE(tree->HorizontalBarShown());
    // The offsets must return to 0 with the rows, or the next nodes added would be drawn scrolled
    // away.
    EXPECT_EQ((std::vector<int32_t>{tree->hOffset, tree->vOffset}), (std::vector<int32_t>{0, 0}));
}

TEST_F(TreeLists, DeepTreesAndLongTextsAreSafe)
{
    Build();
    TreeNode* deepest = d;
    for (int i = 0; i < 100000; ++i) {
        auto* n = new TreeNode(icon, chosen, deepest, "", 1000 + i, 0, 0);
        // The chain is linked by hand and not through AddNode, so the depth has to be set here
        // too; the first link gets 3 + 1 = 4.
        deepest->children.push_back(n);
        n->depth = deepest->depth + 1;
        deepest = n;
    }
    tree->SelectNodeByData(1000 + 99999);
    // Every ancestor was opened, so the whole chain shows along with the four nodes from Build.
    EXPECT_EQ(tree->VisibleNodes().size(), 100000u + 4u);
    tree->Layout();
    tree->MoveNode(b, c, 0);
    // Bravo lands at depth 2 and Delta at 3, and the chain adds 100000 below that.
    EXPECT_EQ(deepest->depth, 100000 + 3);
    tree->DeleteNode(c);
    EXPECT_EQ(tree->selectedNode, nullptr) << "the selection went with its subtree";
    EXPECT_EQ(Data(tree->roots), std::vector<intptr_t>{1});

    const std::string longText(400, 'x');
    TreeNode* n = Node(nullptr, longText.c_str(), 7, 0, 0);
    // The 256 bytes of text hold 255 characters and the closing zero.
    EXPECT_EQ(std::string(n->text), std::string(255, 'x'));
}
