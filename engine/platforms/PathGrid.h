// Route planning around land and shallows: a search on a square grid of terrain cells at a
// platform's keel depth, from the route point back to the platform, reduced to the cells where
// the direction changes. The search runs in slices of a fixed number of node expansions, so a
// route does not depend on the speed of the machine.
#pragma once
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

class SolutionManagerInterface;

class PathGrid {
public:
    enum State : int32_t { kIdle = 0, kSearching = 1, kFound = 2, kNodeLimit = 3, kFailed = 4 };
    static constexpr int32_t kDefaultCellSize = 200;
    static constexpr int32_t kMaxCellSize = 25600;
    static constexpr int32_t kNodeBytes = 56;
    static constexpr int32_t kNodeBudget = 256000; // bytes of nodes a search may use
    static constexpr int32_t kDefaultSliceNodes = 500;

    explicit PathGrid(SolutionManagerInterface* terrain);
    PathGrid(const PathGrid&) = delete;
    PathGrid& operator=(const PathGrid&) = delete;

    // Plans from (x0, y0) to (x1, y1) in metres at depth (negative below the surface); a cell
    // size of -1 means 200. Runs the first slice of the search when one is needed.
    void Plan(double x0, double y0, double x1, double y1, double depth, int32_t cellSize);
    // Resumes a running search for one slice.
    void Search();
    // True when idle or failed, or when the current cell ends the chain.
    bool IsDone() const;
    // The current cell's corner in metres.
    double CurrentX() const;
    double CurrentY() const;
    // Moves to the next cell of the chain, toward the route point.
    void Advance();
    void Clear();

    State GetState() const { return m_state; }
    int32_t NodeCount() const { return m_count; }
    int32_t CellSize() const { return m_cellSize; }
    // Counts the searches, never 0, so that the points of one planned path can be told apart.
    uint16_t SearchId() const { return m_searchId; }
    // Node expansions per slice; tests use small slices to check that slicing never changes a route.
    void SetSliceNodes(int32_t n) { m_sliceNodes = n > 0 ? n : 1; }

private:
    struct Node {
        float f = 0;
        int32_t g = 0, h = 0;
        int32_t x = 0, y = 0;
        Node* parent = nullptr;
        Node* children[8] = {};
        Node* next = nullptr; // open list link
        bool closed = false;
    };

    static int64_t Key(int32_t x, int32_t y);
    int32_t CellOf(double metres) const;
    float CellCost(int32_t x, int32_t y) const;
    bool SegmentClear(const Node& a, int32_t bx, int32_t by) const;
    Node* NewNode(int32_t x, int32_t y);
    void InsertOpen(Node* n);
    void Expand(Node* p);
    void Visit(Node* p, int32_t x, int32_t y, float cost);
    void Propagate(Node* r);
    void Simplify();

    SolutionManagerInterface* m_terrain;
    Node* m_open = nullptr;
    Node* m_current = nullptr;
    std::deque<Node> m_nodes;
    std::unordered_map<int64_t, Node*> m_byKey;
    std::vector<Node*> m_stack;
    int32_t m_depth = 0;
    int32_t m_startX = 0, m_startY = 0, m_goalX = 0, m_goalY = 0;
    int32_t m_cellSize = kDefaultCellSize;
    int32_t m_count = 0;
    State m_state = kIdle;
    int32_t m_sliceNodes = kDefaultSliceNodes;
    uint16_t m_searchId = 0;
};
