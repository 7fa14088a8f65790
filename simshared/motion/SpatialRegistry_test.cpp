// Spatial registry: cell keys, filing, the pair sweep and the world's nearby query.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "simshared/EngineServices.h"
#include "simshared/motion/SpatialRegistry.h"

namespace {

// An item that sits wherever the test puts it.
class Buoy : public SpatialItem {
public:
    // The default shift of 10 makes cells of 1024 m, so a coordinate tells the cell at a glance: x
    // 1020 lies in cell 0 and x 1030 in cell 1.
    Buoy(double px, double py, double pz, double r, uint8_t shift = 10) : x(px), y(py), z(pz)
    {
        radius = r;
        cellShift = shift;
    }
    void GetPosition(double& px, double& py, double& pz) override
    {
        px = x;
        py = y;
        pz = z;
    }
    void GetState(MotionState& s) override
    {
        s = MotionState{};
        s.x = x;
        s.y = y;
        s.z = z;
    }
    // Tests move an item by writing to these directly; the registry learns of the move only when
    // the next sweep asks for the position.
    double x, y, z;
};

// Which item of a pair comes first is left open, so both orders count as a match.
bool HasPair(const SpatialPair* pairs, int n, const SpatialItem* a, const SpatialItem* b)
{
    for (int i = 0; i < n; ++i)
        if ((pairs[i].a == a && pairs[i].b == b) || (pairs[i].a == b && pairs[i].b == a))
            return true;
    return false;
}

// Each cell number takes 10 bits, x on top and z at the bottom. The 1 added at the end keeps a key
// from being 0, the value of an item not filed yet. The first case gives (0 | 0 | 32) + 1 = 33.
TEST(SpatialRegistry, CellKeysPackTheCellNumbers)
{
    struct Case {
        double x, y, z;
        int32_t cx, cy, cz;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 32},                // 33280 >> 10 = 32.5 -> 32
        {1023.9, 2048, -100, 0, 2, 32},
        {-1, -1025, 0, 1023, 1022, 32},     // below zero wraps into the top of the range
        {5000, 100, -33280, 4, 0, 1},       // z cell 0 is filed as 1
        {1048576.0 + 3000, 0, 0, 2, 0, 32}, // 1024 cells on, the numbers wrap
    };
    for (const Case& c : cases) {
        Buoy b(c.x, c.y, c.z, 1);
        // No cell has the number -1, so an output that CellKey fails to write shows up in the
        // checks below.
        int32_t cx = -1, cy = -1, cz = -1;
        const uint32_t key = b.CellKey(&cx, &cy, &cz);
        EXPECT_EQ(cx, c.cx) << c.x;
        EXPECT_EQ(cy, c.cy) << c.y;
        EXPECT_EQ(cz, c.cz) << c.z;
        EXPECT_EQ(key, ((uint32_t(c.cx) << 20) | (uint32_t(c.cy) << 10) | uint32_t(c.cz)) + 1);
    }
    // Positions beyond any integer neither crash nor escape the 10-bit cells.
    Buoy far(1e300, -1e300, std::nan(""), 1, 45);
    int32_t cx, cy, cz;
    far.CellKey(&cx, &cy, &cz);
    // Only the range is checked, since no particular cell is right for such positions. The range
    // of z starts at 1 because z cell 0 is filed as 1.
    EXPECT_TRUE(cx >= 0 && cx < 1024 && cy >= 0 && cy < 1024 && cz >= 1 && cz < 1024);
}

TEST(SpatialRegistry, OverlapNeedsTheSumOfTheRadii)
{
    // The radii add up to 20, so centres 15 apart overlap and centres 25 apart do not. Both items
    // share one cell either way, which leaves the distance test alone to decide.
    for (double gap : {15.0, 25.0}) {
        SpatialRegistry reg;
        Buoy a(100, 100, -10, 10), b(100 + gap, 100, -10, 10);
        reg.RegisterItem(&a);
        reg.RegisterItem(&b);
        EXPECT_EQ(reg.CellCount(), 1u);
        const SpatialPair* pairs = nullptr;
        const int n = reg.UpdateAll(&pairs);
        EXPECT_EQ(n, gap < 20 ? 1 : 0) << gap;
        if (gap < 20) {
            EXPECT_TRUE(HasPair(pairs, n, &a, &b));
        }
    }
}

// The centres here are 7 to about 14.1 m apart, within the 20 m the radii add up to, but in
// different cells. In the vertical case 33280 - 505 = 32775 falls in z cell 32 and 33280 - 515 =
// 32765 in z cell 31. The exact count of 1 also catches a sweep that visits two neighbouring cells
// from both sides.
TEST(SpatialRegistry, PairsAcrossNeighbouringCellsAreFoundOnce)
{
    struct Case {
        double ax, ay, az, bx, by, bz;
    };
    const Case cases[] = {
        {1020, 500, -10, 1030, 500, -10},    // across x
        {500, 2045, -10, 500, 2052, -10},    // across y
        {1020, 2045, -10, 1030, 2052, -10},  // across the corner
        {2050, 1020, -10, 2040, 1030, -10},  // across the other corner
        {500, 500, -505, 500, 500, -515},    // one cell above the other
        {5, 5, -10, -5, -5, -10},            // across zero, where the cell numbers wrap
    };
    for (const Case& c : cases) {
        SpatialRegistry reg;
        Buoy a(c.ax, c.ay, c.az, 10), b(c.bx, c.by, c.bz, 10);
        reg.RegisterItem(&a);
        reg.RegisterItem(&b);
        ASSERT_EQ(reg.CellCount(), 2u) << c.ax << " " << c.ay << " " << c.az;
        const SpatialPair* pairs = nullptr;
        EXPECT_EQ(reg.UpdateAll(&pairs), 1) << c.ax << " " << c.ay << " " << c.az;
    }
    // A crowded cell next to another: every close pair appears exactly once.
    SpatialRegistry reg;
    // a and b share x cell 0 and c is in cell 1, so the three pairs are one from within a cell and
    // two from across the border.
    Buoy a(1020, 500, -10, 10), b(1021, 500, -10, 10), c(1030, 500, -10, 10);
    for (Buoy* item : {&a, &b, &c})
        reg.RegisterItem(item);
    const SpatialPair* pairs = nullptr;
    const int n = reg.UpdateAll(&pairs);
    EXPECT_EQ(n, 3);
    EXPECT_TRUE(HasPair(pairs, n, &a, &b) && HasPair(pairs, n, &a, &c) && HasPair(pairs, n, &b, &c));
}

TEST(SpatialRegistry, SweepRefilesMovedItemsAndFreesEmptyCells)
{
    SpatialRegistry reg;
    Buoy a(2000, 100, -10, 10), b(100, 100, -10, 10);
    reg.RegisterItem(&a);
    reg.RegisterItem(&b);
    EXPECT_EQ(reg.CellCount(), 2u);
    const uint32_t oldKey = a.cellKey;
    a.x = 150; // into b's cell
    const SpatialPair* pairs = nullptr;
    // The items now share a cell but are 50 m apart with radii adding up to 20, so being filed
    // together is not enough to make a pair.
    EXPECT_EQ(reg.UpdateAll(&pairs), 0);
    EXPECT_NE(a.cellKey, oldKey);
    EXPECT_EQ(a.cellKey, b.cellKey);
    EXPECT_EQ(reg.CellCount(), 1u);
    EXPECT_EQ(reg.FindCell(oldKey), nullptr);
    ASSERT_NE(reg.FindCell(b.cellKey), nullptr);
    EXPECT_EQ(reg.FindCell(b.cellKey)->items.size(), 2u);
    // This move stays inside the cell; the pair must appear from the new distance of 10 m alone,
    // without any change of key.
    a.x = 110;
    EXPECT_EQ(reg.UpdateAll(&pairs), 1);
}

TEST(SpatialRegistry, PairListKeepsTheFirstHundred)
{
    SpatialRegistry reg;
    std::vector<std::unique_ptr<Buoy>> crowd;
    // 15 * 14 / 2 = 105 pairs, five more than the list holds. The outermost centres are 1.4 m
    // apart against radii adding up to 10, so they all overlap.
    for (int i = 0; i < 15; ++i) { // 105 overlapping pairs
        crowd.push_back(std::make_unique<Buoy>(300 + i * 0.1, 300, -5, 5));
        reg.RegisterItem(crowd.back().get());
    }
    const SpatialPair* pairs = nullptr;
    EXPECT_EQ(reg.UpdateAll(&pairs), 100);
    EXPECT_TRUE(HasPair(pairs, 100, crowd[0].get(), crowd[1].get()));
}

TEST(SpatialRegistry, DenseHarbourDoesNotOverrunAnything)
{
    // More items in one cell and in its neighbours than any fixed gathering buffer would hold.
    SpatialRegistry reg;
    std::vector<std::unique_ptr<Buoy>> harbour;
    for (int i = 0; i < 1500; ++i) {
        // A grid of 50 by 30 items, 1 m apart, that straddles the border at x = 1024: 24 columns
        // (720 items) fall in one cell and 26 columns (780 items) in the next. With radii of 0.2
        // the nearest two need 0.4 m to touch, so the first sweep finds none.
        harbour.push_back(std::make_unique<Buoy>(1000 + (i % 50) * 1.0, 500 + (i / 50) * 1.0, -5, 0.2));
        reg.RegisterItem(harbour.back().get());
    }
    const SpatialPair* pairs = nullptr;
    EXPECT_EQ(reg.UpdateAll(&pairs), 0);
    // Radii of 3 reach 6 m, which gives far more than 100 pairs, so the count must stop at the
    // limit.
    for (auto& b : harbour)
        b->radius = 3;
    EXPECT_EQ(reg.UpdateAll(&pairs), 100);
    for (auto& b : harbour)
        EXPECT_TRUE(reg.UnregisterItem(b.get()));
    EXPECT_EQ(reg.CellCount(), 0u);
    EXPECT_EQ(reg.ItemCount(), 0u);
}

TEST(SpatialRegistry, RegistrationIsCountedOnce)
{
    SpatialRegistry reg;
    Buoy a(10, 10, 0, 1);
    EXPECT_TRUE(reg.RegisterItem(&a));
    EXPECT_FALSE(reg.RegisterItem(&a));
    EXPECT_EQ(reg.ItemCount(), 1u);
    // RemoveObject looks for the object a wrapper holds, not for the item itself, so the address
    // of a registered plain item finds nothing.
    EXPECT_FALSE(reg.RemoveObject(&a)) << "a plain item is no wrapper";
    EXPECT_TRUE(reg.UnregisterItem(&a));
    EXPECT_FALSE(reg.UnregisterItem(&a));
    EXPECT_EQ(reg.CellCount(), 0u);
}

// A wrapper that counts its deletions.
class CountedWrapper : public SpatialWrapper {
public:
    // The counter is held by reference and written in the destructor, so it must outlive the
    // wrapper; the tests declare it before the registry for that reason.
    CountedWrapper(const void* object, double px, int& deleted) : SpatialWrapper(object), x(px), m_deleted(deleted)
    {
        radius = 1;
        cellShift = 10;
    }
    ~CountedWrapper() override { ++m_deleted; }
    void GetPosition(double& px, double& py, double& pz) override
    {
        px = x;
        py = 0;
        pz = 0;
    }
    void GetState(MotionState& s) override { s = MotionState{}; }
    double x;

private:
    int& m_deleted;
};

TEST(SpatialRegistry, RemoveObjectDeletesTheWrapperOfThatObject)
{
    int deleted = 0;
    // Only the addresses of these matter: they stand for the wrapped objects, and their equal
    // values play no part.
    const int ship = 0, pier = 0, crane = 0;
    auto owned = std::make_unique<CountedWrapper>(&crane, 9000, deleted);
    {
        SpatialRegistry reg;
        // Declared after the registry, this item is destroyed before it. The registry's destructor
        // therefore runs with a pointer to an item already gone and must not follow it.
        Buoy plain(5, 5, 0, 1);
        ASSERT_TRUE(reg.RegisterItem(new CountedWrapper(&ship, 10, deleted)));
        ASSERT_TRUE(reg.RegisterItem(new CountedWrapper(&pier, 5000, deleted)));
        // Two owners hold this wrapper while it is registered. It has to be unregistered before
        // the block ends, or the registry and the unique_ptr would both delete it.
        ASSERT_TRUE(reg.RegisterItem(owned.get()));
        ASSERT_TRUE(reg.RegisterItem(&plain));
        // The ship's wrapper and the plain item share x cell 0, the pier is in cell 4 and the
        // crane in cell 8.
        EXPECT_EQ(reg.CellCount(), 3u);

        EXPECT_TRUE(reg.RemoveObject(&pier));
        EXPECT_EQ(deleted, 1);
        EXPECT_EQ(reg.ItemCount(), 3u);
        EXPECT_EQ(reg.CellCount(), 2u) << "its cell went with it";
        EXPECT_FALSE(reg.RemoveObject(&pier));
        EXPECT_FALSE(reg.RemoveObject(nullptr));
        EXPECT_EQ(deleted, 1);

        // Unregistered, a wrapper belongs to its caller again.
        EXPECT_TRUE(reg.UnregisterItem(owned.get()));
        EXPECT_FALSE(reg.RemoveObject(&crane));
    }
    EXPECT_EQ(deleted, 2) << "the registry freed the wrapper it still held, and only that one";
    owned.reset();
    EXPECT_EQ(deleted, 3);
}

TEST(SpatialRegistry, UnregisterAllEmptiesTheRegistryWhichWorksOnAfter)
{
    int deleted = 0;
    const int hulk = 0;
    // a and b are 30 m apart with radii adding up to 60, so they overlap in one cell; far and the
    // wrapper each take a cell of their own.
    Buoy a(10, 10, 0, 30), b(40, 10, 0, 30), far(9000, 9000, 0, 1);
    SpatialRegistry reg;
    for (SpatialItem* item : {static_cast<SpatialItem*>(&a), static_cast<SpatialItem*>(&b),
                              static_cast<SpatialItem*>(&far)})
        ASSERT_TRUE(reg.RegisterItem(item));
    ASSERT_TRUE(reg.RegisterItem(new CountedWrapper(&hulk, 5000, deleted)));
    ASSERT_EQ(reg.CellCount(), 3u);
    reg.UnregisterAll();
    EXPECT_EQ(reg.ItemCount(), 0u);
    EXPECT_EQ(reg.CellCount(), 0u);
    EXPECT_EQ(deleted, 1) << "the wrapper it owned goes";
    EXPECT_FALSE(reg.RemoveObject(&hulk));
    EXPECT_FALSE(reg.UnregisterItem(&a));
    const SpatialPair* pairs = nullptr;
    EXPECT_EQ(reg.UpdateAll(&pairs), 0) << "nothing is filed any more";
    // The forgotten items register again, once each, and meet again.
    EXPECT_TRUE(reg.RegisterItem(&a));
    EXPECT_TRUE(reg.RegisterItem(&b));
    EXPECT_FALSE(reg.RegisterItem(&a));
    ASSERT_EQ(reg.UpdateAll(&pairs), 1);
    EXPECT_TRUE(HasPair(pairs, 1, &a, &b));
}

TEST(WorldSpatialRegistry, DestructionFreesWrappersButNotPlatformItems)
{
    int deleted = 0;
    const int hulk = 0;
    auto platformItem = std::make_unique<Buoy>(0, 0, 0, 1);
    {
        WorldSpatialRegistry reg;
        reg.RegisterItem(new CountedWrapper(&hulk, 0, deleted));
        // The item's memory is freed while the registry still lists it, so destruction must tell
        // wrappers from other items without reading the items themselves.
        reg.RegisterItem(platformItem.get());
        platformItem.reset(); // a platform may go before the world's registry
    }
    EXPECT_EQ(deleted, 1);
}

// A second create must answer the same instance, and destroying it must bring back null. The first
// check relies on no earlier test in the process having left an instance behind.
TEST(SpatialRegistry, ProcessWideInstance)
{
    EXPECT_EQ(GetSpatialRegistry(), nullptr);
    SpatialRegistry* reg = CreateSpatialRegistry();
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(CreateSpatialRegistry(), reg);
    EXPECT_EQ(GetSpatialRegistry(), reg);
    DestroySpatialRegistry();
    EXPECT_EQ(GetSpatialRegistry(), nullptr);
}

// Feature points at fixed offsets from the asking position; null past the last one.
class FakePoints : public FeaturePointSourceInterface {
public:
    explicit FakePoints(std::vector<std::pair<float, float>> offsets) : m_offsets(std::move(offsets)) {}
    const FeaturePoint* PointNear(float x, float y, float, int index) override
    {
        // Requests past the last point are counted too, so the tests can see how many indexes were
        // asked for.
        ++calls;
        if (index < 0 || index >= static_cast<int>(m_offsets.size()))
            return nullptr;
        // One point is reused for each answer, so a caller has to read it before asking for the
        // next.
        m_point.x = x + m_offsets[index].first;
        m_point.y = y + m_offsets[index].second;
        return &m_point;
    }
    int calls = 0;

private:
    std::vector<std::pair<float, float>> m_offsets;
    FeaturePoint m_point;
};

// Land east of x = 1000; ice 2 m thick north of y = 1000; no terrain west of x = 0.
class FakeTerrain : public SolutionManagerInterface {
public:
    bool GetTerrainAt(double x, double y, int, double* elevation, double* ice, int32_t* type, double* iceHeight) override
    {
        // Answers false with the outputs untouched, so a caller may not read them after a failure.
        if (x < 0)
            return false;
        if (elevation)
            *elevation = x > 1000 ? 5 : -50;
        if (ice)
            *ice = y > 1000 ? 2 : 0;
        if (type)
            *type = 0;
        if (iceHeight)
            *iceHeight = 0;
        return true;
    }
    bool GetTerrainAtDefault(double x, double y, double* elevation, int detail) override
    {
        return GetTerrainAt(x, y, detail, elevation, nullptr, nullptr, nullptr);
    }
    double GetGroundHeight(double, double) override { return -50; }
    void GetGridBounds(double* maxX, double* maxY) override
    {
        if (maxX)
            *maxX = 10000;
        if (maxY)
            *maxY = 10000;
    }
};

TEST(WorldSpatialRegistry, NearbyListsNeighboursShoreAndIce)
{
    WorldSpatialRegistry reg;
    FakePoints shore({{10, 0}, {-60, 0}, {30, 5}});
    FakePoints ice({{0, 20}, {0, -40}});
    FakeTerrain terrain;
    reg.SetSources(&shore, &ice, &terrain);

    // At (990, 990): shore points at x 1000 (sea), 930 (sea), 1020 (land); ice points at y 1010
    // (ice) and 950 (open water).
    Buoy ship(990, 990, -2, 20), sameCell(900, 900, -2, 5), nextCell(1030, 990, -2, 5), farAway(5000, 5000, -2, 5);
    // sameCell is about 127 m from the ship, well beyond touching, yet is expected: the query goes
    // by cells, not by overlap. farAway sits four cells off on both x and y.
    for (Buoy* b : {&ship, &sameCell, &nextCell, &farAway})
        reg.RegisterItem(b);
    const std::vector<SpatialItem*>& near = reg.FindNearby(&ship);
    auto has = [&](SpatialItem* p) { return std::find(near.begin(), near.end(), p) != near.end(); };
    EXPECT_TRUE(has(&sameCell));
    EXPECT_TRUE(has(&nextCell));
    EXPECT_FALSE(has(&farAway));
    EXPECT_FALSE(has(&ship));
    std::vector<SpatialItem*> obstacles;
    // The obstacles belong to the registry and the test has no pointers to them, so they are found
    // by leaving out the known buoys. Shore points come before ice points in the list.
    for (SpatialItem* p : near)
        if (p != &sameCell && p != &nextCell)
            obstacles.push_back(p);
    ASSERT_EQ(obstacles.size(), 2u);
    double x, y, z;
    obstacles[0]->GetPosition(x, y, z);
    EXPECT_FLOAT_EQ(x, 1020);
    EXPECT_FLOAT_EQ(y, 995);
    EXPECT_EQ(z, 0);
    EXPECT_EQ(obstacles[0]->radius, 90);
    obstacles[1]->GetPosition(x, y, z);
    EXPECT_FLOAT_EQ(y, 1010);
    EXPECT_DOUBLE_EQ(z, -1.6);
    MotionState s;
    obstacles[1]->GetState(s);
    EXPECT_EQ(s.speed, 0);
    EXPECT_DOUBLE_EQ(s.z, -1.6);
    // Each index up to kShorePoints and kIcePoints is asked for, although the sources run out
    // after three and two points: a null answer does not end the search.
    EXPECT_EQ(shore.calls, 10);
    EXPECT_EQ(ice.calls, 20);
}

// The position and the offsets match points that the test above accepts (land at x 1020, ice at y
// 1010), so the depth of 50 m alone rules them out. The zero call counts show that the sources are
// not even asked.
TEST(WorldSpatialRegistry, DeepItemsMeetNoShoreOrIce)
{
    WorldSpatialRegistry reg;
    FakePoints shore({{30, 5}});
    FakePoints ice({{0, 20}});
    FakeTerrain terrain;
    reg.SetSources(&shore, &ice, &terrain);
    Buoy sub(990, 990, -50, 20, 10);
    reg.RegisterItem(&sub);
    EXPECT_TRUE(reg.FindNearby(&sub).empty());
    EXPECT_EQ(shore.calls, 0);
    EXPECT_EQ(ice.calls, 0);
    // Without sources the query still answers the items.
    WorldSpatialRegistry bare;
    Buoy a(10, 10, 0, 1), b(20, 10, 0, 1);
    bare.RegisterItem(&a);
    bare.RegisterItem(&b);
    // The one entry is b, as the asking item is never in its own list.
    EXPECT_EQ(bare.FindNearby(&a).size(), 1u);
}

} // namespace
