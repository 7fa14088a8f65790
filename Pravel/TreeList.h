// An outline view: a forest of nodes drawn as rows (expand box, icon, text) indented by depth,
// with expanding and collapsing, one selection, dragging a node onto another, and scroll bars
// that appear when the rows do not fit. Walks over the tree are iterative, so a deep tree does
// not exhaust the stack.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Pravel/BaseWidget.h"

class Font;
class Scroller;

class TreeNode {
public:
    static constexpr size_t kTextSize = 256;
    static constexpr int32_t kPlainRowHeight = 25;

    // The text is cut at 255 characters.
    TreeNode(GxImage3* icon, GxImage3* selectedIcon, TreeNode* parent, const char* text, intptr_t data, int32_t draggable, int32_t dropTarget);
    virtual ~TreeNode();
    TreeNode(const TreeNode&) = delete;
    TreeNode& operator=(const TreeNode&) = delete;

    // Draws this row only (the list walks the tree) and records its rectangles; the row's height.
    virtual int32_t DrawRow(GxLayer3Base* layer, GxImage3* target, Font* font, int32_t x, int32_t y, int32_t* widest);
    // Deletes every descendant, deepest last, without recursion.
    void DeleteChildren();
    int32_t RowHeight() const { return icon ? icon->height : kPlainRowHeight; }
    int32_t IconWidth() const { return icon ? icon->width : 0; }
    bool IsAncestorOf(const TreeNode* node) const;

    TreeNode* parent = nullptr;
    GxImage3* icon = nullptr;
    GxImage3* selectedIcon = nullptr;
    int32_t collapsed = 1;
    intptr_t data = 0;
    int32_t depth = 1;
    std::vector<TreeNode*> children; // owned
    GxRect row{0, 0, 0, 0};
    GxRect box{0, 0, 0, 0};
    char text[kTextSize] = {};
    int32_t selected = 0;
    int32_t draggable = 0;
    int32_t dropTarget = 0;
};

class TreeList : public BaseWidget {
public:
    static constexpr intptr_t kDropped = 12000;

    TreeList(BaseWindow* parent, int32_t x, int32_t y, int32_t w, int32_t h, int32_t id);
    ~TreeList() override;

    void WMLButtonDown(int32_t x, int32_t y) override;
    void WMLButtonUp(int32_t x, int32_t y) override;
    void WMMouseMove(int32_t x, int32_t y) override;
    int32_t handleScroll(int32_t position, intptr_t source) override;
    void DrawBody(GxImage3* surface) override;
    virtual void DeleteAllNodes();
    // Users may refuse a drop; the list itself accepts every one.
    virtual int32_t CanDrop(TreeNode* dragged, TreeNode* target);

    // The node's parent is the one it was made with; the list takes ownership.
    void AddNode(TreeNode* node, int32_t atFront);
    void MoveNode(TreeNode* node, TreeNode* newParent, int32_t atFront);
    void MoveNodeAfter(TreeNode* node, TreeNode* sibling);
    void DeleteNode(TreeNode* node);
    TreeNode* FindNodeByData(intptr_t data) const;
    void SelectNodeByData(intptr_t data);
    void ClearSelection();
    void SetScrollSkins(const char* vTrack, const char* up, const char* down, const char* vThumb, int32_t vArrowW, int32_t vArrowH,
                        const char* hTrack, const char* left, const char* right, const char* hThumb, int32_t hArrowW, int32_t hArrowH);
    // Content size and scroll bars.
    void Layout();
    // The visible nodes in drawing order.
    std::vector<TreeNode*> VisibleNodes() const;
    bool VerticalBarShown() const;
    bool HorizontalBarShown() const;

    std::vector<TreeNode*> roots; // owned
    TreeNode* selectedNode = nullptr;
    uint32_t background = 0xFFFFFF;
    int32_t dragging = 0, dragShown = 0;
    TreeNode* droppedNode = nullptr;
    TreeNode* dropTarget = nullptr;
    TreeNode* oldParent = nullptr;
    int32_t hOffset = 0, vOffset = 0;
    int32_t contentWidth = 0, contentHeight = 0;
    Scroller* vScroller = nullptr;
    Scroller* hScroller = nullptr;
    struct Skin {
        std::string track, a, b, thumb;
        int32_t arrowW = 1, arrowH = 1;
    } vSkin{"", "simpleu.bmp", "simpled.bmp", "", 1, 1}, hSkin{"", "hsimpleu.bmp", "hsimpled.bmp", "", 1, 1};

private:
    std::vector<TreeNode*>& SiblingsOf(TreeNode* node);
    void Detach(TreeNode* node);
    static void SetDepths(TreeNode* node);
    TreeNode* HitNode(int32_t px, int32_t py, bool* onBox);
    int32_t BarWidth() const;
    int32_t BarHeight() const;
    int32_t pointerX = 0, pointerY = 0;
};
