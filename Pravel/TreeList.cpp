// Tree lists.
#include "Pravel/TreeList.h"

#include <algorithm>
#include <cstring>

#include "Pravel/Bevel.h"
#include "Pravel/Font.h"
#include "Pravel/Scroller.h"
#include "Pravel/SolidFill.h"

// Stores the parent but does not enter the node in the parent's children; TreeList::AddNode does
// that and sets the depth. The icons are kept as plain pointers and are not freed with the node. A
// label longer than kTextSize - 1 is cut, and the last byte of text is not written here.
TreeNode::TreeNode(GxImage3* nodeIcon, GxImage3* selIcon, TreeNode* parentNode, const char* label, intptr_t value, int32_t canDrag,
                   int32_t canTake)
    : parent(parentNode), icon(nodeIcon), selectedIcon(selIcon), data(value), draggable(canDrag), dropTarget(canTake)
{
    if (label)
        std::strncpy(text, label, kTextSize - 1);
}

TreeNode::~TreeNode() { DeleteChildren(); }

// Frees the whole subtree with a list of its own instead of recursion, so a very deep tree cannot
// exhaust the stack.
void TreeNode::DeleteChildren()
{
    std::vector<TreeNode*> pending;
    pending.swap(children);
    while (!pending.empty()) {
        TreeNode* n = pending.back();
        pending.pop_back();
        pending.insert(pending.end(), n->children.begin(), n->children.end());
        // The grandchildren are already in pending. Without this the destructor of n would delete
        // them a first time and the loop a second time.
        n->children.clear();
        delete n;
    }
}

// Walks up from the node's parent, so a node is not its own ancestor, and null gives false.
// Callers that must also exclude the node itself compare separately.
bool TreeNode::IsAncestorOf(const TreeNode* node) const
{
    for (const TreeNode* p = node ? node->parent : nullptr; p; p = p->parent)
        if (p == this)
            return true;
    return false;
}

// Places the row, stores its two hit rectangles and, given a layer and a target, paints it; the
// returned height tells the caller where the next row starts. With x 0, icons 16 wide, depth 2 and
// a text of 50, l is 32, the box spans 32 to 42 and the row 42 to 112. HitNode reads these
// rectangles later, so clicks match what was last drawn.
int32_t TreeNode::DrawRow(GxLayer3Base* layer, GxImage3* target, Font* font, int32_t x, int32_t y, int32_t* widest)
{
    const int32_t iw = IconWidth(), ih = RowHeight();
    int32_t textW = 0;
    if (font) {
        GxPoint size{0, 0};
        font->MeasureText(text, -1, &size);
        textW = size.x;
    }
    const int32_t l = x + iw * depth;
    box = GxRect{l, y, l + 10, y + 10};
    row = GxRect{l + 10, y, l + iw + textW + 14, y + ih};
    if (layer && target) {
        // A node without children gets no box.
        if (!children.empty()) {
            const int32_t g = y + ((selectedIcon ? selectedIcon->height : ih) - 10) / 2;
            layer->SetPenWidth(1);
            layer->SetColor(0);
            layer->DrawRectangle(target, l, g, l + 10, g + 10);
            layer->DrawLine(target, l + 2, g + 5, l + 8, g + 5);
            // The upright stroke turns the minus into a plus while the node is collapsed.
            if (collapsed)
                layer->DrawLine(target, l + 5, g + 2, l + 5, g + 8);
            layer->DrawLine(target, l + 10, g + 5, l + 13, g + 5);
        }
        // A selected node without a selected icon falls back to the ordinary one, and with neither
        // no picture is drawn.
        if (GxImage3* shown = selected && selectedIcon ? selectedIcon : icon)
            layer->DrawImage(shown, 0, 0, shown->width, shown->height, target, l + 13, y, true, 1.0f);
        if (font) {
            font->SetColor(selected ? 0xFF0000 : 0);
            font->DrawText(target, l + iw + 14, y, text, -1);
        }
    }
    if (widest)
        *widest = std::max(*widest, row.right);
    return ih;
}

TreeList::TreeList(BaseWindow* parentWindow, int32_t px, int32_t py, int32_t pw, int32_t ph, int32_t listId)
    : BaseWidget(parentWindow, listId, px, py, pw, ph, 1)
{
    SetWidgetName("TreeList");
}

TreeList::~TreeList()
{
    // Otherwise mouse messages would go on being sent to a destroyed window.
    if (GetCaptureWindow() == this)
        ReleaseCaptureWindow();
    for (TreeNode* r : roots) {
        r->DeleteChildren();
        delete r;
    }
    roots.clear();
}

// The list that holds the node, by reference so callers can change it. The answer follows
// node->parent, so a node must be detached before its parent is changed.
std::vector<TreeNode*>& TreeList::SiblingsOf(TreeNode* node) { return node->parent ? node->parent->children : roots; }

// Takes the node out of its list without freeing it or clearing its parent. A node that is not in
// the list changes nothing.
void TreeList::Detach(TreeNode* node)
{
    std::vector<TreeNode*>& list = SiblingsOf(node);
    list.erase(std::remove(list.begin(), list.end(), node), list.end());
}

// Renews the depths of a moved subtree. A node's children are queued after its own depth is set,
// so each one reads a parent depth that is already right. Roots have depth 1.
void TreeList::SetDepths(TreeNode* node)
{
    std::vector<TreeNode*> pending{node};
    while (!pending.empty()) {
        TreeNode* n = pending.back();
        pending.pop_back();
        n->depth = n->parent ? n->parent->depth + 1 : 1;
        pending.insert(pending.end(), n->children.begin(), n->children.end());
    }
}

// The parent is the one given to the node's constructor, null for a root. Parents must be added
// before their children, because the depth is taken from the parent's. From here on the list owns
// the node and deletes it.
void TreeList::AddNode(TreeNode* node, int32_t atFront)
{
    if (!node)
        return;
    node->depth = node->parent ? node->parent->depth + 1 : 1;
    std::vector<TreeNode*>& list = SiblingsOf(node);
    list.insert(atFront ? list.begin() : list.end(), node);
    Layout();
}

// A null parent makes the node a root. Giving the present parent again moves the node to the front
// or the end among its siblings.
void TreeList::MoveNode(TreeNode* node, TreeNode* newParent, int32_t atFront)
{
    // A node cannot go under itself or its own descendants: the tree would lose them.
    if (!node || node == newParent || node->IsAncestorOf(newParent))
        return;
    Detach(node);
    // Between Detach, which needs the old parent, and SetDepths and SiblingsOf, which need the new
    // one.
    node->parent = newParent;
    SetDepths(node);
    std::vector<TreeNode*>& list = SiblingsOf(node);
    list.insert(atFront ? list.begin() : list.end(), node);
    Layout();
}

void TreeList::MoveNodeAfter(TreeNode* node, TreeNode* sibling)
{
    if (!node || !sibling || node == sibling || node->IsAncestorOf(sibling))
        return;
    Detach(node);
    node->parent = sibling->parent;
    std::vector<TreeNode*>& list = SiblingsOf(sibling);
    // The sibling is looked up after Detach, since removing the node may have shifted it. Moving A
    // after C in A, B, C leaves B, C and then gives B, C, A. The sibling must already be in the
    // tree, as the position found is advanced without a check.
    list.insert(std::find(list.begin(), list.end(), sibling) + 1, node);
    SetDepths(node);
    Layout();
}

void TreeList::DeleteNode(TreeNode* node)
{
    if (!node)
        return;
    // A selection anywhere in the deleted subtree would be left pointing at freed nodes.
    if (selectedNode && (selectedNode == node || node->IsAncestorOf(selectedNode)))
        selectedNode = nullptr;
    // Needs node->parent, so it comes before the delete.
    Detach(node);
    node->DeleteChildren();
    delete node;
    Layout();
}

void TreeList::DeleteAllNodes()
{
    selectedNode = nullptr;
    std::vector<TreeNode*> all;
    // Empties roots first, so the list does not hold freed nodes while they are being deleted.
    all.swap(roots);
    for (TreeNode* r : all) {
        r->DeleteChildren();
        delete r;
    }
    Layout();
}

// The default lets every drop through. WMLButtonUp asks it last, after its own checks.
int32_t TreeList::CanDrop(TreeNode*, TreeNode*) { return 1; }

// Searches from top to bottom, collapsed branches included, and returns the first match when
// several nodes hold the same value. Nodes are pushed in reverse so that the first one comes off
// the stack first.
TreeNode* TreeList::FindNodeByData(intptr_t value) const
{
    std::vector<TreeNode*> pending(roots.rbegin(), roots.rend());
    while (!pending.empty()) {
        TreeNode* n = pending.back();
        pending.pop_back();
        if (n->data == value)
            return n;
        pending.insert(pending.end(), n->children.rbegin(), n->children.rend());
    }
    return nullptr;
}

// Opens all ancestors so that the node has a row. Unlike a click it sends the parent window no
// command, and an unknown value leaves the old selection in place.
void TreeList::SelectNodeByData(intptr_t value)
{
    TreeNode* node = FindNodeByData(value);
    if (!node)
        return;
    if (selectedNode && selectedNode != node)
        selectedNode->selected = 0;
    selectedNode = node;
    node->selected = 1;
    for (TreeNode* p = node->parent; p; p = p->parent)
        p->collapsed = 0;
    Layout();
}

void TreeList::ClearSelection()
{
    if (selectedNode)
        selectedNode->selected = 0;
    selectedNode = nullptr;
    InvalidateThisWin();
}

// All four arrow names are required, otherwise the whole call is ignored; a missing track or thumb
// is stored as an empty string, which Layout passes on as null. Bars take their skin when Layout
// creates them, so call this before the first bar is needed.
void TreeList::SetScrollSkins(const char* vTrack, const char* up, const char* down, const char* vThumb, int32_t vArrowW, int32_t vArrowH,
                              const char* hTrack, const char* left, const char* right, const char* hThumb, int32_t hArrowW, int32_t hArrowH)
{
    if (!up || !down || !left || !right)
        return;
    vSkin = Skin{vTrack ? vTrack : "", up, down, vThumb ? vThumb : "", vArrowW, vArrowH};
    hSkin = Skin{hTrack ? hTrack : "", left, right, hThumb ? hThumb : "", hArrowW, hArrowH};
}

// The nodes with a row, from top to bottom. Layout, drawing and hit testing all use this list and
// so agree on the order.
std::vector<TreeNode*> TreeList::VisibleNodes() const
{
    std::vector<TreeNode*> out, pending(roots.rbegin(), roots.rend());
    while (!pending.empty()) {
        TreeNode* n = pending.back();
        pending.pop_back();
        out.push_back(n);
        if (!n->collapsed)
            pending.insert(pending.end(), n->children.rbegin(), n->children.rend());
    }
    return out;
}

bool TreeList::VerticalBarShown() const { return vScroller && !vScroller->IsConcealed(); }
bool TreeList::HorizontalBarShown() const { return hScroller && !hScroller->IsConcealed(); }

// The skins' arrow sizes of 1 stand for the toolkit's defaults, 20 pixels across.
int32_t TreeList::BarWidth() const { return vSkin.arrowW > 1 ? vSkin.arrowW : 20; }
int32_t TreeList::BarHeight() const { return hSkin.arrowH > 1 ? hSkin.arrowH : 20; }

// Measures the visible rows, then decides on the vertical bar, then on the horizontal one, as each
// takes room from the other. Bars are created when first needed and afterwards just concealed or
// revealed. Call it after any change to the nodes, their texts or what is collapsed.
void TreeList::Layout()
{
    // Measured as drawn from x = 4, without touching the rows' rectangles of the last drawing.
    contentHeight = 9;
    contentWidth = 0;
    for (TreeNode* n : VisibleNodes()) {
        GxPoint size{0, 0};
        if (font)
            font->MeasureText(n->text, -1, &size);
        contentHeight += n->RowHeight();
        // The same sum as row.right in DrawRow with x = 4: icons 16 wide at depth 2 with a text of
        // 50 give 4 + 32 + 16 + 50 + 14 = 116.
        contentWidth = std::max(contentWidth, 4 + n->IconWidth() * n->depth + n->IconWidth() + size.x + 14);
    }

    // The horizontal bar counts here as the previous layout left it, since it is decided further
    // down.
    const int32_t visibleH = h - (HorizontalBarShown() ? BarHeight() : 0);
    const auto nullable = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
    if (visibleH >= contentHeight) {
        if (vScroller)
            vScroller->Conceal();
        // Rows scrolled up earlier would otherwise stay out of view with no bar to bring them
        // back.
        vOffset = 0;
    } else if (vScroller) {
        // The last value is the greatest offset in pixels: content of 309 in a height of 200 can
        // scroll by 109.
        vScroller->SetRange(1, visibleH, 0, contentHeight - visibleH);
        vScroller->Reveal();
    } else {
        // The ids are part of the contract with handleScroll: id + 1 is the vertical bar, id + 2
        // the horizontal one.
        vScroller = new Scroller(this, w - BarWidth(), 0, BarWidth(), h, 0, id + 1, 1, nullable(vSkin.track), vSkin.a.c_str(),
                                 vSkin.b.c_str(), nullable(vSkin.thumb), vSkin.arrowW, vSkin.arrowH);
        vScroller->SetNotifyWhileDragging(1);
        vScroller->SetRange(1, visibleH, 0, contentHeight - visibleH);
        if (!unloaded)
            vScroller->Show();
    }
    const int32_t visibleW = w - (VerticalBarShown() ? BarWidth() : 0);
    if (visibleW < contentWidth) {
        if (hScroller) {
            // The width left may have changed, because the vertical bar was just shown or
            // concealed.
            hScroller->MoveWindow(0, h - BarHeight(), visibleW, BarHeight());
        } else {
            hScroller = new Scroller(this, 0, h - BarHeight(), visibleW, BarHeight(), 1, id + 2, 1, nullable(hSkin.track), hSkin.a.c_str(),
                                     hSkin.b.c_str(), nullable(hSkin.thumb), hSkin.arrowW, hSkin.arrowH);
            if (!unloaded)
                hScroller->Show();
        }
        hScroller->SetRange(1, visibleW, 0, contentWidth - visibleW);
        hScroller->Reveal();
        // With both bars showing, the vertical one is shortened to leave the corner free, and its
        // range grows by the rows now covered: with a height of 200 and a bar of 20, content of
        // 309 scrolls by 129 instead of 109.
        if (VerticalBarShown() && h - BarHeight() < contentHeight) {
            vScroller->MoveWindow(w - BarWidth(), 0, BarWidth(), h - BarHeight());
            vScroller->SetRange(1, h - BarHeight(), 0, contentHeight - (h - BarHeight()));
        }
    } else {
        if (hScroller)
            hScroller->Conceal();
        hOffset = 0;
    }
    InvalidateThisWin();
}

// Positions are pixel offsets, as the ranges set in Layout are. Any source other than id + 1 is
// taken for the horizontal bar.
int32_t TreeList::handleScroll(int32_t position, intptr_t source)
{
    if (source == id + 1)
        vOffset = position;
    else
        hOffset = position;
    InvalidateThisWin();
    return 1;
}

// Fills the ground, draws the rows, then the dragged icon at the pointer, and the bevel last so
// that rows scrolled past the edge do not cover it. Drawing also renews the rectangles HitNode
// tests.
void TreeList::DrawBody(GxImage3* target)
{
    FillArea(target, 0, 0, w - 1, h - 1, background);
    int32_t y = 5 - vOffset, widest = 0;
    for (TreeNode* n : VisibleNodes())
        y += n->DrawRow(layer, target, font, -hOffset, y, &widest);
    if (dragging && dragShown && selectedNode && layer) {
        if (GxImage3* shown = selectedNode->selectedIcon ? selectedNode->selectedIcon : selectedNode->icon)
            layer->DrawImage(shown, 0, 0, shown->width, shown->height, target, pointerX, pointerY, true, 0.5f);
    }
    DrawBevel(target, 0xB0B0B0, 0x101010, 0, 0, w - 1, h - 1, 2, kBevelSunken);
}

// Tests the rectangles of the last drawing, right and bottom edges excluded, so box and row do not
// overlap. onBox is written on a hit and left alone otherwise.
TreeNode* TreeList::HitNode(int32_t px, int32_t py, bool* onBox)
{
    auto in = [px, py](const GxRect& r) { return px >= r.left && px < r.right && py >= r.top && py < r.bottom; };
    for (TreeNode* n : VisibleNodes()) {
        if (in(n->row)) {
            *onBox = false;
            return n;
        }
        if (in(n->box)) {
            *onBox = true;
            return n;
        }
    }
    return nullptr;
}

// A click on the box opens or closes the node; one on the row selects it, tells the parent window
// and may start a drag.
void TreeList::WMLButtonDown(int32_t px, int32_t py)
{
    bool onBox = false;
    TreeNode* hit = HitNode(px, py, &onBox);
    if (hit && onBox) {
        hit->collapsed = !hit->collapsed;
    } else if (hit) {
        if (selectedNode && selectedNode != hit)
            selectedNode->selected = 0;
        selectedNode = hit;
        hit->selected = 1;
        // Sent once the selection is complete, so the handler finds the new one. A finished drop
        // is reported through the same argument as kDropped, so node data should differ from that
        // value.
        SendWindowCommand(parent, id, hit->data);
    }
    Layout();
    // The handler may have deleted the node. DeleteNode then clears selectedNode, so that pointer
    // is followed here, while hit is just compared with null.
    if (hit && !onBox && selectedNode && selectedNode->draggable) {
        dragging = 1;
        dragShown = 0;
        // Keeps the moves and the release coming while the pointer is outside the list.
        SetCaptureWindow(this);
    }
}

// During a drag the icon follows the pointer, and each move outside an edge scrolls one pixel that
// way if the bar for that direction is showing.
void TreeList::WMMouseMove(int32_t px, int32_t py)
{
    BaseWidget::WMMouseMove(px, py);
    if (!dragging)
        return;
    // Set at the first move, so a plain click shows no dragged icon.
    dragShown = 1;
    pointerX = px;
    pointerY = py;
    if (px < 0 && hOffset > 0 && HorizontalBarShown())
        --hOffset;
    else if (px >= w && HorizontalBarShown())
        ++hOffset;
    if (py < 0 && vOffset > 0 && VerticalBarShown())
        --vOffset;
    else if (py >= h && VerticalBarShown())
        ++vOffset;
    InvalidateThisWin();
}

// Ends the drag and moves the node under the row it was released on, as its last child. A release
// on a box, on empty ground, on the node itself or on one of its descendants moves nothing, which
// also covers a plain click.
void TreeList::WMLButtonUp(int32_t px, int32_t py)
{
    if (!dragging)
        return;
    bool onBox = false;
    TreeNode* target = HitNode(px, py, &onBox);
    TreeNode* moved = selectedNode;
    if (target && !onBox && moved && target->dropTarget && target != moved && !moved->IsAncestorOf(target) && CanDrop(moved, target)) {
        // Must be read before MoveNode overwrites it.
        oldParent = moved->parent;
        MoveNode(moved, target, 0);
        droppedNode = moved;
        // The list's own dropTarget names the new parent; the node's member of that name, tested
        // above, is a flag.
        dropTarget = target;
        SendWindowCommand(parent, id, kDropped);
        // These three are valid during the command alone, so the handler must read them before it
        // returns.
        droppedNode = dropTarget = oldParent = nullptr;
    }
    dragging = 0;
    dragShown = 0;
    InvalidateThisWin();
    if (GetCaptureWindow() == this)
        ReleaseCaptureWindow();
}
