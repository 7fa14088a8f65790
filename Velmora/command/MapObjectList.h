// The registry of everything the tactical maps show: own ship, platforms, contacts and user marks
// stand here under their serial numbers while they live. The maps draw from it, hit-test in it and
// keep the selection in it; kind filters decide which objects an operation considers.
#pragma once
#include <cstdint>
#include <functional>

#include "Utils/FlexLL.h"
#include "Velmora/command/MapMarks.h"
#include "Velmora/simclient/TacticalObject.h"

class SaveStreamInterface;

struct MapPixel {
    int32_t x = 0, y = 0;
};

class MapObjectList final : public TacticalObjectRegistry {
public:
    // Filters of note (the kinds themselves are filters 0..8).
    enum : int32_t { kUserMarks = 9, kLivePlatforms = 10, kPlatforms = 11, kEverything = 17 };

    // Resets the serial counter and becomes the tactical objects' registry.
    MapObjectList();
    // User marks still listed are destroyed; the others belong to their owners.
    ~MapObjectList() override;
    MapObjectList(const MapObjectList&) = delete;
    MapObjectList& operator=(const MapObjectList&) = delete;

    bool Add(TacticalObject& object, int32_t serial) override;
    bool Remove(TacticalObject& object, int32_t serial) override;
    bool Remove(int32_t serial);
    TacticalObject* Find(int32_t serial) const override;
    int32_t HighestSerial() const override;
    int32_t Count() const { return m_list.Count(); }
    // Objects in serial order (creation order).
    void ForEach(const std::function<void(TacticalObject&)>& visit) const;

    static bool KindMatches(int32_t kind, int32_t filter);
    // The object on the map within its pick radius of the point (both axes), nearest by |dx| + |dy|;
    // on a tie the earlier.
    TacticalObject* FindAt(MapPixel point, int32_t filter) const;
    TacticalObject* NearestUnvisited(MapPixel point, int32_t filter) const;
    bool SelectAt(MapPixel point, int32_t filter);
    void SetSelected(bool value, bool clearVisited, int32_t filter);
    void ClearVisited(int32_t filter);
    TacticalObject* FindSelected(int32_t filter) const;
    // Tab: from the selected object to the nearest not yet visited, all before any twice.
    bool SelectNext(int32_t filter);
    bool SelectInRect(MapPixel topLeft, MapPixel bottomRight, int32_t filter);
    bool RemoveAll(int32_t filter);

    // The user marks' section of a saved game, their positions in the navigation chart's grid
    // cells: without the chart's conversions (markGrid) a section with marks neither saves nor
    // loads, and a mark of an unknown kind fails the load. A load that fails leaves none of its
    // marks behind (a mark the list cannot take under its serial fails it too), nor the counter.
    bool Save(SaveStreamInterface& stream) const;
    bool Load(SaveStreamInterface& stream);
    // Set by the navigation chart while it exists.
    MarkGrid markGrid;
    // The own ship's tactical object (Tab starts there), null when none.
    std::function<TacticalObject*()> ownShip;

private:
    FlexLL m_list;
};

MapObjectList* GetMapObjectList();
void CreateMapObjectList();
void DestroyMapObjectList();
