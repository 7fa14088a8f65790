// Spatial hash for proximity questions: items filed in the cells of a 3D grid by position; a sweep
// re-files moved items and lists the pairs whose spheres overlap. The world's registry also finds
// the items, shore points and ice points near one item.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "simshared/motion/MotionModel.h"

class FeaturePointSourceInterface;
class SolutionManagerInterface;

// Anything that can be registered (platforms derive from it as a second base).
class SpatialItem {
public:
    virtual ~SpatialItem() = default;
    virtual void GetPosition(double& x, double& y, double& z) = 0;
    // The key of the cell holding the item now; the cell numbers go to the outputs that are not null.
    virtual uint32_t CellKey(int32_t* xCell, int32_t* yCell, int32_t* zCell);
    // Position, speed, heading, pitch and roll.
    virtual void GetState(MotionState& state) = 0;
    // Asks memory ahead for what GetState reads, one link of its chain per step (0, then 1):
    // an item that holds its own state has nothing to ask for.
    virtual void PrefetchState(int) const {}

    double radius = 0;
    uint32_t cellKey = 0; // the key it is filed under; 0 before its first filing
    uint8_t cellShift = 0; // cell size as a power of two in metres
};

// An obstacle of the world (a shore or ice point) that holds its own position.
class ObstacleItem : public SpatialItem {
public:
    ObstacleItem() { cellShift = 10; }
    void GetPosition(double& px, double& py, double& pz) override
    {
        px = x;
        py = y;
        pz = z;
    }
    void GetState(MotionState& state) override;

    double x = 0, y = 0, z = 0;
};

// An item that stands for an object of the caller's (the game's own collision handling files its
// objects this way). Once registered, the registry owns it: RemoveObject and the registry's
// destruction delete it.
class SpatialWrapper : public SpatialItem {
public:
    explicit SpatialWrapper(const void* wrapped) : object(wrapped) {}
    const void* object;
};

struct SpatialPair {
    SpatialItem* a = nullptr;
    SpatialItem* b = nullptr;
};

class SpatialRegistry {
public:
    static constexpr int kMaxPairs = 100;

    struct Cell {
        int32_t x = 0, y = 0, z = 0;
        uint32_t key = 0;
        std::vector<SpatialItem*> items;
    };

    SpatialRegistry() = default;
    // Deletes the wrappers still registered; other items belong to their owners.
    virtual ~SpatialRegistry();
    SpatialRegistry(const SpatialRegistry&) = delete;
    SpatialRegistry& operator=(const SpatialRegistry&) = delete;

    virtual void AddItem(SpatialItem* item);
    virtual bool RemoveItem(SpatialItem* item);
    virtual void ProcessGroup(SpatialItem* const* items, size_t n);
    virtual void ProcessCellPair(const Cell& a, const Cell& b);
    virtual void ProcessCell(const Cell& cell);
    virtual void VisitNeighbour(int dx, int dy, int dz, const Cell& cell);
    // Adds to the item list and files it; false when it is already registered.
    virtual bool RegisterItem(SpatialItem* item);
    virtual bool UnregisterItem(SpatialItem* item);
    // Empties the registry as its destruction does: the wrappers it owns are deleted, the other
    // items only forgotten (they may be about to go). One step for a world emptied whole, where
    // each item's own unregistering searched the item list and closed the gap it left.
    void UnregisterAll();
    // Unregisters and deletes the wrapper of object; false when no registered wrapper holds it.
    virtual bool RemoveObject(const void* object);
    virtual void UpdateItem(SpatialItem* item);
    // The sweep: re-files moved items and answers the overlapping pairs (at most 100).
    virtual int UpdateAll(const SpatialPair** pairs);

    size_t ItemCount() const { return m_items.size(); }
    size_t CellCount() const { return m_cells.size(); }
    const Cell* FindCell(uint32_t key) const;

protected:
    // The cell at (x + dx, y + dy, z + dz), wrapping the cell numbers as the keys do.
    const Cell* NeighbourCell(const Cell& cell, int dx, int dy, int dz) const;

    std::map<uint32_t, Cell> m_cells; // in key order
    std::vector<SpatialItem*> m_items;
    std::vector<SpatialWrapper*> m_wrappers; // the registered items that the registry owns
    std::array<SpatialPair, kMaxPairs> m_pairs{};
    int m_pairCount = 0;
    std::vector<SpatialItem*> m_gather;
};

// The world's registry: also answers which items, shore points and ice points lie near an item.
class WorldSpatialRegistry : public SpatialRegistry {
public:
    static constexpr int kShorePoints = 10;
    static constexpr int kIcePoints = 20;

    WorldSpatialRegistry() = default;
    ~WorldSpatialRegistry() override;

    void SetSources(FeaturePointSourceInterface* shore, FeaturePointSourceInterface* ice,
                    SolutionManagerInterface* terrain)
    {
        m_shore = shore;
        m_ice = ice;
        m_terrain = terrain;
    }
    // The items and obstacles near item; the list stays valid until the next query.
    const std::vector<SpatialItem*>& FindNearby(SpatialItem* item);

private:
    void AddFeaturePoints(SpatialItem* item, FeaturePointSourceInterface* source, ObstacleItem* obstacles, int n,
                          bool ice, double x, double y, double z);

    FeaturePointSourceInterface* m_shore = nullptr;
    FeaturePointSourceInterface* m_ice = nullptr;
    SolutionManagerInterface* m_terrain = nullptr;
    std::array<ObstacleItem, kShorePoints> m_shoreItems;
    std::array<ObstacleItem, kIcePoints> m_iceItems;
    std::vector<SpatialItem*> m_nearby;
};

// The one process-wide registry of the game's own collision handling (window thread only).
SpatialRegistry* CreateSpatialRegistry();
void DestroySpatialRegistry();
SpatialRegistry* GetSpatialRegistry();
