/*
 * Searches from the goal cell back to the start cell, so the parent links of the cell reached lead
 * to the goal without being reversed. Plan settles the direct and the hopeless cases itself;
 * otherwise it puts the goal cell on the open list and runs one slice of Search, which the caller
 * repeats while the state is kSearching. Search takes the front node, Expand tries its neighbours
 * and Visit adds or improves them. When the chain is ready, it is read with CurrentX and CurrentY
 * and stepped with Advance.
 */
#include "engine/platforms/PathGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "simshared/EngineServices.h"
#include "simshared/NavMath.h"

namespace {

constexpr double kDirectStep = 200.0;
constexpr double kFullClearance = 33.0;

int Sign(int64_t v)
{
    return (v > 0) - (v < 0);
}

} // namespace

PathGrid::PathGrid(SolutionManagerInterface* terrain) : m_terrain(terrain) {}

// x is widened as unsigned, so a negative x cannot spill its sign into y: (-1, 0) gives
// 0x00000000FFFFFFFF.
int64_t PathGrid::Key(int32_t x, int32_t y)
{
    return (static_cast<int64_t>(y) << 32) | static_cast<uint32_t>(x);
}

// Rounds down, not toward zero: at 200 m, -50 falls in cell -1. The clamp keeps the cast within
// int32_t.
int32_t PathGrid::CellOf(double metres) const
{
    const double c = std::floor(metres / m_cellSize);
    return static_cast<int32_t>(std::clamp(c, -2.0e9, 2.0e9));
}

// 0 means no entry. Otherwise the cost is 1 with 33 m or more under the keel and nears 12 as the
// water thins: at depth -10 over ground at -16, 6 m are clear and the cost is 1 + 27 / 3 = 10.
float PathGrid::CellCost(int32_t x, int32_t y) const
{
    if (!m_terrain)
        return 0;
    const double px = static_cast<double>(x) * m_cellSize, py = static_cast<double>(y) * m_cellSize;
    const double ground = m_terrain->GetGroundHeight(px, py);
    double elevation = 0;
    // A cell the terrain cannot answer for is never entered.
    if (!m_terrain->GetTerrainAt(px, py, 1, &elevation, nullptr, nullptr, nullptr) || !(ground < m_depth))
        return 0;
    const double clearance = std::min(m_depth - ground, kFullClearance);
    return static_cast<float>(1.0 + (kFullClearance - clearance) / 3.0);
}

bool PathGrid::SegmentClear(const Node& a, int32_t bx, int32_t by) const
{
    const double s = m_cellSize;
    return !TerrainBlocksPath(m_terrain, a.x * s, a.y * s, m_depth, bx * s, by * s, m_depth, s / 2);
}

PathGrid::Node* PathGrid::NewNode(int32_t x, int32_t y)
{
    // A deque does not move its elements as it grows, so the pointers in the map, the open list
    // and the parent links hold until Clear.
    Node& n = m_nodes.emplace_back();
    n.x = x;
    n.y = y;
    m_byKey[Key(x, y)] = &n;
    ++m_count;
    return &n;
}

// Ahead of the first node whose f is not below trunc(f): a new node goes before its equals.
void PathGrid::InsertOpen(Node* n)
{
    // An f of 12.7 looks for the first node of 12 or more, and so goes ahead of a 12.3.
    const float limit = std::trunc(n->f);
    Node** link = &m_open;
    while (*link && (*link)->f < limit)
        link = &(*link)->next;
    n->next = *link;
    *link = n;
}

void PathGrid::Clear()
{
    m_open = nullptr;
    m_current = nullptr;
    m_nodes.clear();
    m_byKey.clear();
    m_stack.clear();
    m_state = kIdle;
    m_count = 0;
}

void PathGrid::Plan(double x0, double y0, double x1, double y1, double depth, int32_t cellSize)
{
    Clear();
    // The 16-bit count wraps after 65535, and 0 is skipped.
    if (++m_searchId == 0)
        m_searchId = 1;
    m_cellSize = cellSize == -1 ? kDefaultCellSize : cellSize;
    if (m_cellSize <= 0 || !std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1) ||
        !std::isfinite(depth)) {
        m_state = kFailed;
        return;
    }
    // This comes before the cell size limit, so open water is answered on a grid of any positive
    // size. The lone goal cell has no parent, which makes IsDone true at once.
    if (!TerrainBlocksPath(m_terrain, x0, y0, depth, x1, y1, depth, kDirectStep)) {
        m_current = NewNode(CellOf(x1), CellOf(y1));
        m_state = kFound;
        return;
    }
    if (m_cellSize > kMaxCellSize) {
        m_state = kFailed;
        return;
    }
    m_depth = static_cast<int32_t>(std::clamp(depth, -1.0e9, 1.0e9));
    m_goalX = CellOf(x1);
    m_goalY = CellOf(y1);
    m_startX = CellOf(x0);
    m_startY = CellOf(y0);
    if (CellCost(m_goalX, m_goalY) == 0 || CellCost(m_startX, m_startY) == 0 ||
        Key(m_goalX, m_goalY) == Key(m_startX, m_startY)) {
        m_state = kFailed;
        return;
    }
    Node* first = NewNode(m_goalX, m_goalY);
    // The larger of the two offsets is the number of eight-way steps. The goal is alone on the
    // open list, so its f decides nothing.
    const int64_t h = std::max(std::llabs(int64_t{m_goalX} - m_startX), std::llabs(int64_t{m_goalY} - m_startY));
    first->h = static_cast<int32_t>(std::min<int64_t>(h, INT32_MAX));
    first->f = static_cast<float>(first->h);
    m_open = first;
    m_state = kSearching;
    Search();
}

void PathGrid::Search()
{
    if (m_state != kSearching)
        return;
    const int64_t startKey = Key(m_startX, m_startY);
    for (int32_t expanded = 0;;) {
        Node* p = m_open;
        if (!p) {
            // Clear sets kIdle, so the failure is written after it.
            Clear();
            m_state = kFailed;
            return;
        }
        m_open = p->next;
        p->next = nullptr;
        p->closed = true;
        // 4571 nodes take 255976 bytes and pass; 4572 take 256032 and stop the search. The chain
        // then begins at the cell just taken instead of the start.
        if (int64_t{m_count} * kNodeBytes > kNodeBudget - 1) {
            m_current = p;
            Simplify();
            m_state = kNodeLimit;
            return;
        }
        if (Key(p->x, p->y) == startKey) {
            m_current = p;
            Simplify();
            m_state = kFound;
            return;
        }
        Expand(p);
        if (++expanded >= m_sliceNodes) {
            m_current = p;
            return;
        }
    }
}

void PathGrid::Expand(Node* p)
{
    // The order settles ties, because InsertOpen puts a later node ahead of its equals.
    static const int32_t kSteps[8][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    for (const auto& s : kSteps) {
        const int32_t x = p->x + s[0], y = p->y + s[1];
        if (!SegmentClear(*p, x, y))
            continue;
        // Land, and cells the terrain cannot answer for, are never entered.
        const float cost = CellCost(x, y);
        if (cost > 0)
            Visit(p, x, y, cost);
    }
}

void PathGrid::Visit(Node* p, int32_t x, int32_t y, float cost)
{
    const float t = static_cast<float>(p->g) + cost;
    const double cross = static_cast<double>(int64_t{x} - m_goalX) * (int64_t{m_goalY} - m_startY) -
                         static_cast<double>(int64_t{y} - m_goalY) * (int64_t{m_goalX} - m_startX);
    // A small penalty for straying from the straight line: with the ends 50 cells apart, a cell 4
    // off the line adds 0.2.
    const float u = static_cast<float>(std::fabs(cross) * 0.001);
    auto addChild = [p](Node* n) {
        for (Node*& c : p->children)
            if (!c) {
                c = n;
                return;
            }
    };
    const auto found = m_byKey.find(Key(x, y));
    if (found != m_byKey.end()) {
        Node* n = found->second;
        // A known cell is linked as a child too, so that Propagate can reach it from here. Eight
        // slots are enough, as a node is expanded once.
        addChild(n);
        if (t < static_cast<float>(n->g)) {
            n->parent = p;
            n->g = static_cast<int32_t>(t);
            n->f = t + static_cast<float>(n->h) + u;
            // Only a closed node has children whose costs were built on its old one.
            if (n->closed)
                Propagate(n);
        }
        return;
    }
    Node* n = NewNode(x, y);
    n->parent = p;
    n->g = static_cast<int32_t>(t);
    const int64_t h = std::max(std::llabs(int64_t{x} - m_startX), std::llabs(int64_t{y} - m_startY));
    // Ten times the steps left outweighs the cost of deep water, so the search presses toward the
    // start before it widens.
    n->h = static_cast<int32_t>(std::min<int64_t>(10 * h, INT32_MAX));
    n->f = u + t + static_cast<float>(n->h);
    InsertOpen(n);
    addChild(n);
}

// Shorter costs reached through a closed node flow down to the cells expanded from it.
void PathGrid::Propagate(Node* r)
{
    m_stack.clear();
    for (;;) {
        for (Node* c : r->children) {
            if (!c)
                break;
            // A step counts 1 here, so a parent at 4 lowers a child at 7 to 5. Each push lowers
            // some g, which ends the loop.
            if (r->g + 1 < c->g) {
                c->g = r->g + 1;
                c->f = static_cast<float>(c->g + c->h);
                c->parent = r;
                m_stack.push_back(c);
            }
        }
        if (m_stack.empty())
            return;
        r = m_stack.back();
        m_stack.pop_back();
    }
}

// Keeps only the cells where the direction of the chain changes.
void PathGrid::Simplify()
{
    Node* anchor = m_current;
    while (anchor && anchor->parent && anchor->parent->parent) {
        Node* m = anchor->parent;
        Node* r = m->parent;
        // Signs are compared because the anchor may already be several cells from its parent:
        // (0,0), (1,1), (2,2), (3,2) becomes (0,0), (2,2), (3,2).
        if (Sign(int64_t{m->x} - anchor->x) == Sign(int64_t{r->x} - m->x) &&
            Sign(int64_t{m->y} - anchor->y) == Sign(int64_t{r->y} - m->y))
            anchor->parent = r;
        else
            anchor = m;
    }
}

bool PathGrid::IsDone() const
{
    return m_state == kIdle || m_state == kFailed || !m_current || !m_current->parent;
}

double PathGrid::CurrentX() const
{
    return m_current ? static_cast<double>(m_current->x) * m_cellSize : 0.0;
}

double PathGrid::CurrentY() const
{
    return m_current ? static_cast<double>(m_current->y) * m_cellSize : 0.0;
}

// A step past the last cell leaves no current cell, and the coordinates then read 0; ask IsDone
// first.
void PathGrid::Advance()
{
    if (m_current)
        m_current = m_current->parent;
}
