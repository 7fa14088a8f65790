// Spatial registry: the cell grid, the pair sweep and the world's nearby query.
#include "simshared/motion/SpatialRegistry.h"

#include <algorithm>
#include <cmath>

#include "platform/NumericCast.h"
#include "simshared/EngineServices.h"

namespace {

// Each axis has 10 bits, so the grid repeats every 1024 cells and items far apart can share a
// cell. The sweep's overlap test uses real positions and sorts them out.
constexpr uint32_t kCellMask = 0x3FF;
// Lifts depths above -33280 to positive numbers before the shift. With cellShift 10, z = -2
// becomes 33278 and falls in layer 32, which spans about -512 to 512.
constexpr double kKeyDepthOffset = 33280.0;
// Items deeper than this meet no shore or ice.
constexpr double kFeatureDepth = -45.72;
constexpr double kObstacleRadius = 90.0;

// Packs x, y and z as 10 bits each; the added 1 means that no cell has key 0. Cell (1, 2, 32)
// gives 1048576 + 2048 + 32 + 1 = 1050657.
uint32_t ComposeKey(uint32_t x, uint32_t y, uint32_t z) { return ((x << 20) | (y << 10) | z) + 1; }

struct Position {
    double x, y, z;
};

bool Overlap(const SpatialItem* a, const Position& pa, const SpatialItem* b, const Position& pb)
{
    const double dx = pa.x - pb.x, dy = pa.y - pb.y, dz = pa.z - pb.z;
    return a->radius + b->radius > std::sqrt(dx * dx + dy * dy + dz * dz);
}

SpatialRegistry* g_registry = nullptr;

} // namespace

uint32_t SpatialItem::CellKey(int32_t* xCell, int32_t* yCell, int32_t* zCell)
{
    double x = 0, y = 0, z = 0;
    GetPosition(x, y, z);
    const int s = cellShift % 32;
    // Arithmetic shifts: cells below 0 wrap into the top of the 10-bit range.
    const uint32_t cx = static_cast<uint32_t>(platform::ToInt32(x) >> s) & kCellMask;
    const uint32_t cy = static_cast<uint32_t>(platform::ToInt32(y) >> s) & kCellMask;
    uint32_t cz = static_cast<uint32_t>(platform::ToInt32(z + kKeyDepthOffset) >> s) & kCellMask;
    // Layer 0 is folded into layer 1, so no item is stored in layer 0 and a look below layer 1
    // finds no cell.
    if (cz == 0)
        cz = 1;
    if (xCell)
        *xCell = static_cast<int32_t>(cx);
    if (yCell)
        *yCell = static_cast<int32_t>(cy);
    if (zCell)
        *zCell = static_cast<int32_t>(cz);
    return ComposeKey(cx, cy, cz);
}

void ObstacleItem::GetState(MotionState& state)
{
    state = MotionState{};
    state.x = x;
    state.y = y;
    state.z = z;
}

const SpatialRegistry::Cell* SpatialRegistry::FindCell(uint32_t key) const
{
    auto it = m_cells.find(key);
    return it == m_cells.end() ? nullptr : &it->second;
}

const SpatialRegistry::Cell* SpatialRegistry::NeighbourCell(const Cell& cell, int dx, int dy, int dz) const
{
    const uint32_t x = static_cast<uint32_t>(cell.x + dx) & kCellMask;
    const uint32_t y = static_cast<uint32_t>(cell.y + dy) & kCellMask;
    const uint32_t z = static_cast<uint32_t>(cell.z + dz) & kCellMask;
    return FindCell(ComposeKey(x, y, z));
}

void SpatialRegistry::AddItem(SpatialItem* item)
{
    int32_t x = 0, y = 0, z = 0;
    const uint32_t key = item->CellKey(&x, &y, &z);
    item->cellKey = key;
    Cell& cell = m_cells[key];
    if (cell.items.empty()) {
        cell.x = x;
        cell.y = y;
        cell.z = z;
        cell.key = key;
    }
    cell.items.push_back(item);
}

// Looks in the cell named by the stored cellKey, not by the current position, because the item may
// have moved since it was filed.
bool SpatialRegistry::RemoveItem(SpatialItem* item)
{
    auto it = m_cells.find(item->cellKey);
    if (it == m_cells.end())
        return false;
    std::vector<SpatialItem*>& items = it->second.items;
    auto pos = std::find(items.begin(), items.end(), item);
    if (pos == items.end())
        return false;
    items.erase(pos);
    // Emptied cells are erased, so the sweep meets occupied ones only and AddItem sets up their
    // coordinates afresh.
    if (items.empty())
        m_cells.erase(it);
    return true;
}

SpatialRegistry::~SpatialRegistry()
{
    // Only wrappers are touched here: any other item may already be gone.
    for (SpatialWrapper* w : m_wrappers)
        delete w;
}

// Refuses null and items already registered; a second entry would pair an item with itself.
// Ownership depends on the type: a SpatialWrapper is deleted by the registry, anything else stays
// the caller's.
bool SpatialRegistry::RegisterItem(SpatialItem* item)
{
    if (!item || std::find(m_items.begin(), m_items.end(), item) != m_items.end())
        return false;
    m_items.push_back(item);
    if (auto* w = dynamic_cast<SpatialWrapper*>(item))
        m_wrappers.push_back(w);
    AddItem(item);
    return true;
}

// A wrapper taken out here is not deleted and is no longer in m_wrappers, so deleting it falls to
// the caller, as RemoveObject does.
bool SpatialRegistry::UnregisterItem(SpatialItem* item)
{
    auto pos = std::find(m_items.begin(), m_items.end(), item);
    if (pos == m_items.end())
        return false;
    m_items.erase(pos);
    auto w = std::find(m_wrappers.begin(), m_wrappers.end(), item);
    if (w != m_wrappers.end())
        m_wrappers.erase(w);
    RemoveItem(item);
    return true;
}

void SpatialRegistry::UnregisterAll()
{
    for (SpatialWrapper* w : m_wrappers)
        delete w;
    m_wrappers.clear();
    m_items.clear();
    m_cells.clear();
}

bool SpatialRegistry::RemoveObject(const void* object)
{
    auto pos = std::find_if(m_wrappers.begin(), m_wrappers.end(), [object](const SpatialWrapper* w) { return w->object == object; });
    if (!object || pos == m_wrappers.end())
        return false;
    SpatialWrapper* wrapper = *pos;
    UnregisterItem(wrapper);
    delete wrapper;
    return true;
}

// RemoveItem has to run while cellKey still names the old cell; AddItem then overwrites it. Items
// that stay in their cell cost one key calculation.
void SpatialRegistry::UpdateItem(SpatialItem* item)
{
    if (item->CellKey(nullptr, nullptr, nullptr) != item->cellKey) {
        RemoveItem(item);
        AddItem(item);
    }
}

// Reads each position once, then tests each pair once with j > i: 4 items make 6 tests. When
// kMaxPairs is reached, further pairs are dropped without notice.
void SpatialRegistry::ProcessGroup(SpatialItem* const* items, size_t n)
{
    std::vector<Position> pos(n);
    for (size_t i = 0; i < n; ++i)
        items[i]->GetPosition(pos[i].x, pos[i].y, pos[i].z);
    for (size_t i = 0; i < n && m_pairCount < kMaxPairs; ++i)
        for (size_t j = i + 1; j < n && m_pairCount < kMaxPairs; ++j)
            if (Overlap(items[i], pos[i], items[j], pos[j]))
                m_pairs[m_pairCount++] = {items[i], items[j]};
}

void SpatialRegistry::ProcessCell(const Cell& cell)
{
    m_gather.assign(cell.items.begin(), cell.items.end());
    ProcessGroup(m_gather.data(), m_gather.size());
}

void SpatialRegistry::ProcessCellPair(const Cell& a, const Cell& b)
{
    // Only pairs across the two cells: pairs inside either cell have had their test.
    if (m_pairCount >= kMaxPairs)
        return;
    std::vector<Position> pb(b.items.size());
    for (size_t j = 0; j < b.items.size(); ++j)
        b.items[j]->GetPosition(pb[j].x, pb[j].y, pb[j].z);
    for (SpatialItem* ia : a.items) {
        Position pa;
        ia->GetPosition(pa.x, pa.y, pa.z);
        for (size_t j = 0; j < b.items.size(); ++j)
            if (m_pairCount < kMaxPairs && Overlap(ia, pa, b.items[j], pb[j]))
                m_pairs[m_pairCount++] = {ia, b.items[j]};
    }
}

void SpatialRegistry::VisitNeighbour(int dx, int dy, int dz, const Cell& cell)
{
    const Cell* other = NeighbourCell(cell, dx, dy, dz);
    if (other && other != &cell && !other->items.empty())
        ProcessCellPair(cell, *other);
}

// Works in two passes: items are refiled first, because that adds and erases cells, which must not
// happen while the second loop walks m_cells. The pair array belongs to the registry and is
// overwritten by the next call.
int SpatialRegistry::UpdateAll(const SpatialPair** pairs)
{
    m_pairCount = 0;
    for (SpatialItem* item : m_items)
        UpdateItem(item);
    // Within a layer these are half of the eight neighbours; the opposite four are met when the
    // other cell takes its turn, so no pair is tested twice. Between layers only the cell directly
    // below is visited.
    static const int kOffsets[5][3] = {{-1, -1, 0}, {-1, 0, 0}, {-1, 1, 0}, {0, 1, 0}, {0, 0, -1}};
    for (const auto& [key, cell] : m_cells) {
        if (cell.items.size() > 1)
            ProcessCell(cell);
        if (cell.items.empty())
            continue;
        for (const auto& o : kOffsets)
            VisitNeighbour(o[0], o[1], o[2], cell);
    }
    if (pairs)
        *pairs = m_pairs.data();
    return m_pairCount;
}

WorldSpatialRegistry::~WorldSpatialRegistry()
{
    // Forgets every registration without touching the items, which may already be gone; the
    // base still deletes the wrappers, which only the registry owns.
    m_items.clear();
    m_cells.clear();
}

// Asks the source for points near x, y, z by index and keeps those that pass the terrain check and
// fall in the item's own cell. obstacles must hold at least n entries; m_nearby gets pointers into
// it, which a later query can overwrite.
void WorldSpatialRegistry::AddFeaturePoints(SpatialItem* item, FeaturePointSourceInterface* source,
                                            ObstacleItem* obstacles, int n, bool ice, double x, double y, double z)
{
    for (int index = 0; index < n; ++index) {
        const FeaturePoint* p = source->PointNear(static_cast<float>(x), static_cast<float>(y),
                                                  static_cast<float>(z), index);
        if (!p)
            continue;
        double elevation = 0, thickness = 0, iceHeight = 0;
        int32_t type = 0;
        if (!m_terrain->GetTerrainAt(p->x, p->y, 1, &elevation, &thickness, &type, &iceHeight))
            continue;
        if (!((ice ? thickness : elevation) > 0))
            continue;
        ObstacleItem& o = obstacles[index];
        o.x = p->x;
        o.y = p->y;
        o.z = ice ? -0.8 * thickness : 0.0;
        if (o.CellKey(nullptr, nullptr, nullptr) == item->cellKey) {
            o.radius = kObstacleRadius;
            m_nearby.push_back(&o);
        }
    }
}

// Returns candidates by cell, with no distance test: the item's own cell and the eight around it
// in the same layer, then shore and ice points. The result is m_nearby itself, so the next call
// replaces it, and a null item gives an empty list.
const std::vector<SpatialItem*>& WorldSpatialRegistry::FindNearby(SpatialItem* item)
{
    m_nearby.clear();
    if (!item)
        return m_nearby;
    if (const Cell* cell = FindCell(item->cellKey)) {
        if (cell->items.size() > 1)
            for (SpatialItem* other : cell->items)
                if (other != item)
                    m_nearby.push_back(other);
        static const int kRing[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}};
        for (const auto& o : kRing)
            if (const Cell* n = NeighbourCell(*cell, o[0], o[1], 0); n && n != cell)
                m_nearby.insert(m_nearby.end(), n->items.begin(), n->items.end());
    }
    double x = 0, y = 0, z = 0;
    item->GetPosition(x, y, z);
    if (z > kFeatureDepth && m_terrain) {
        if (m_shore)
            AddFeaturePoints(item, m_shore, m_shoreItems.data(), kShorePoints, false, x, y, z);
        if (m_ice)
            AddFeaturePoints(item, m_ice, m_iceItems.data(), kIcePoints, true, x, y, z);
    }
    return m_nearby;
}

// Makes the single registry on the first call and returns the same one afterwards, until
// DestroySpatialRegistry deletes it and resets the pointer.
SpatialRegistry* CreateSpatialRegistry()
{
    if (!g_registry)
        g_registry = new SpatialRegistry();
    return g_registry;
}

void DestroySpatialRegistry()
{
    delete g_registry;
    g_registry = nullptr;
}

// Null before the first create and after a destroy.
SpatialRegistry* GetSpatialRegistry() { return g_registry; }
