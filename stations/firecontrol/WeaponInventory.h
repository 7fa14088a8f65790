// The own submarine's weapon inventory as the fire-control stations see it: launch stations and
// what each can hold and holds, stowage rooms and stock, read from and written to the loadout
// stream (format 1047) field by field. A stream that cannot be trusted gives the built-in load.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "simshared/EngineServices.h"
#include "stations/firecontrol/FireControlServices.h"

class GameDatabaseInterface;
struct LauncherRecord;
struct EntityRecord;

constexpr int32_t kInventoryFormat = 1047;
constexpr int32_t kInventoryMaxRecords = 64; // stations, type lists, rooms and stock records each
constexpr int32_t kWeaponTypesPerStation = 10;
constexpr size_t kWeaponTypeEntryBytes = 80;
constexpr size_t kStationRecordBytes = 824;
constexpr size_t kTypeListRecordBytes = 84;
constexpr size_t kRoomRecordBytes = 124;
constexpr size_t kStockRecordBytes = 6;

// One weapon type a station can hold: the category and its presets, 80 bytes whose fields depend
// on the category. Read and written as little-endian fields at their offsets.
struct WeaponTypeEntry {
    std::array<uint8_t, kWeaponTypeEntryBytes> bytes{};

    int32_t Category() const { return I32(0); }
    void SetCategory(int32_t c) { SetI32(0, c); }
    int16_t I16(size_t at) const;
    int32_t I32(size_t at) const;
    double F64(size_t at) const;
    void SetI16(size_t at, int16_t v);
    void SetI32(size_t at, int32_t v);
    void SetF64(size_t at, double v);
    bool operator==(const WeaponTypeEntry&) const = default;
};

// Field offsets of the torpedo presets (categories 2 and 11 share the first five).
namespace TorpedoPreset {
constexpr size_t kDepth = 8, kSnapshotBearing = 10, kCeiling = 12, kFloor = 14;
constexpr size_t kAcousticsMode = 16, kRunToEnable = 20, kSpeed = 24;            // category 2
constexpr size_t kRunToEnable11 = 16, kSpeed11 = 20;                              // category 11
constexpr size_t kRunToEnable10 = 12;                                             // category 10
} // namespace TorpedoPreset

struct StationRecord {
    int32_t typeList = -1;    // -1: holds nothing and offers nothing
    int32_t loadedEntry = -1; // 0..9, -1 empty
    int32_t room = -1;        // stowage room index, -1 none
    float x = 0, y = 0, z = 0; // place in the hull, metres
    std::array<WeaponTypeEntry, kWeaponTypesPerStation> types{};
    bool operator==(const StationRecord&) const = default;
};

struct TypeListEntry {
    int16_t weapon = 0; // database entity number, 0 none
    int16_t flag = 1;
    int32_t category = 0;
    bool operator==(const TypeListEntry&) const = default;
};

struct TypeListRecord {
    int16_t launcher = 0;
    std::array<TypeListEntry, kWeaponTypesPerStation> entries{};
    bool operator==(const TypeListRecord&) const = default;
};

struct RoomEntry {
    int16_t weapon = 0; // 0 ends the list
    int32_t flag = 1;
    int32_t count = 0;
    bool operator==(const RoomEntry&) const = default;
};

struct RoomRecord {
    int32_t id = 0;
    std::array<RoomEntry, kWeaponTypesPerStation> entries{};
    bool operator==(const RoomRecord&) const = default;
};

struct StockRecord {
    int16_t weapon = 0, count = 0, reserve = 0;
    bool operator==(const StockRecord&) const = default;
};

// Limits of a weapon from its database object record; fields by category as the presets use them.
struct WeaponLimits {
    int32_t category = 0;
    int32_t minDepth = 0, maxDepth = 0, maxSearchDepth = 0; // metres
    int32_t minRange = 0, maxRange = 0;                     // category 3, 4, 5 ranges
    int32_t minEnable = 0, maxEnable = 0;                   // enable ranges
    int32_t value150 = 0, defaultSpeed = 0;
};

struct WeaponNode {
    int16_t weapon = 0;
    std::string name;                      // one of the named weapons, else empty
    const EntityRecord* entity = nullptr;
    int32_t category = 0;
    WeaponLimits limits;
};

struct LoadChoice {
    int32_t entry = -1; // -1: the empty choice
    std::string name;
    bool operator==(const LoadChoice&) const = default;
};

// Where the inventory came from: a stream it trusted, or the built-in load.
enum class InventoryLayout { Stream, BuiltIn };

class WeaponInventory {
public:
    // Group counts per station count of a trusted stream (18 or 20 stations).
    struct GroupCounts {
        int32_t external = 0, internal = 0, cmFirst = 0, cmSecond = 0, seals = 0, dsrv = 0;
        int32_t Total() const { return external + internal + cmFirst + cmSecond + seals + dsrv; }
    };

    // Reads the stream (null: the built-in load). loadFlag is kept; skipStock leaves the stock
    // records out of the load choices.
    WeaponInventory(SaveStreamInterface* stream, int32_t loadFlag, bool skipStock, const FireControlServices& services = {});
    // From bytes: the same reader over a buffer.
    static std::unique_ptr<WeaponInventory> FromBytes(const uint8_t* data, size_t size, const FireControlServices& services = {});

    int32_t GetLoadFlag() const { return m_loadFlag; }
    bool IsModified() const { return m_modified; }
    InventoryLayout Layout() const { return m_layout; }
    // Why a stream was refused ("" when it was taken).
    const std::string& FallbackReason() const { return m_fallback; }

    bool Save(SaveStreamInterface& stream);
    std::vector<uint8_t> SaveBytes();
    // Builds the weapon nodes and resolves the launchers against the database.
    void ResolveLinks(const GameDatabaseInterface* database);

    const WeaponNode* FindWeaponNode(int32_t id) const;
    const WeaponLimits* FindWeaponLimits(int32_t id) const;
    int32_t FindWeaponIdByName(const std::string& text) const;
    void AddWeaponNode(int32_t id, const GameDatabaseInterface* database, int32_t category);

    int32_t GetLoadedEntry(int32_t station) const;
    int32_t GetLoadedWeaponId(int32_t station) const;
    int32_t GetWeaponIdAt(int32_t station, int32_t entry) const;
    std::string GetLoadedWeaponName(int32_t station) const;
    std::string GetWeaponName(int32_t id) const;
    bool SetLoadedEntry(int32_t station, int32_t entry);

    int32_t GetStationCount() const { return static_cast<int32_t>(m_stations.size()); }
    int32_t GetTypeListCount() const { return static_cast<int32_t>(m_typeLists.size()); }
    int32_t GetRoomCount() const { return static_cast<int32_t>(m_rooms.size()); }
    int32_t GetRoomId(int32_t room) const;
    int32_t GetStockCount() const { return static_cast<int32_t>(m_stock.size()); }
    const std::vector<WeaponNode>& GetWeaponNodes() const { return m_nodes; }
    int32_t TakeStock(int32_t index);
    int32_t ReturnStock(int32_t index);
    int32_t GetStockCountAt(int32_t index) const;
    int32_t GetStockOf(int32_t id) const;
    int32_t CountInRoom(int32_t room, int32_t id) const;
    int32_t CountInAllRooms(int32_t id) const;
    int32_t CountLoaded(int32_t id) const;
    int32_t CountLoadedAt(int32_t room, int32_t id) const;
    int32_t TakeFromRoom(int32_t room, int32_t id);
    int32_t ReturnToRoom(int32_t room, int32_t id);
    int32_t RoomTotal(int32_t room) const;
    const TypeListRecord* GetTypeList(int32_t station) const;
    StationRecord* GetStationRecord(int32_t station);
    const StationRecord* GetStationRecord(int32_t station) const;
    const RoomRecord* GetRoomRecord(int32_t station) const;
    int32_t GetRoomIndex(int32_t station) const;
    const TypeListRecord* TypeListAt(int32_t index) const;
    // The database launcher of the station's type list (null until ResolveLinks finds it).
    const LauncherRecord* GetLauncher(int32_t station) const;
    const RoomRecord* RoomAt(int32_t index) const;
    const StockRecord* StockAt(int32_t index) const;
    bool CanLoad(int32_t station, int32_t id) const;
    WeaponTypeEntry* GetLoadedTypeEntry(int32_t station);
    WeaponTypeEntry* GetTypeEntryFor(int32_t station, int32_t id);
    WeaponTypeEntry* GetTypeEntry(int32_t station, int32_t entry);
    const GroupCounts& Groups() const { return m_groups; }
    int32_t UnitsFlag() const { return 0; }
    bool BuildLoadChoices(int32_t station);
    const std::vector<LoadChoice>* GetLoadChoices(int32_t station) const;
    double ConvertUnits(int32_t quantity, int32_t unit, double value) const;
    static void SetDefaultPresets(WeaponTypeEntry& entry);
    void SetLimitsFromDatabase(WeaponNode& node, const GameDatabaseInterface* database) const;

    static bool GroupCountsFor(int32_t stations, GroupCounts* out);

private:
    bool Read(SaveStreamInterface& stream);
    void SetDefaultCounts();
    void SetDefaultLoad();
    void Finish();

    FireControlServices m_services;
    std::vector<StationRecord> m_stations;
    std::vector<TypeListRecord> m_typeLists;
    std::vector<RoomRecord> m_rooms;
    std::vector<StockRecord> m_stock;
    GroupCounts m_groups;
    bool m_modified = false;
    int32_t m_loadFlag = 0;
    bool m_skipStock = true;
    InventoryLayout m_layout = InventoryLayout::Stream;
    std::string m_fallback;
    std::vector<std::pair<int32_t, std::string>> m_weaponNames; // from texts 403..422
    std::vector<WeaponNode> m_nodes;
    std::vector<const LauncherRecord*> m_launchers; // per type list
    std::string m_defaultName = "-----";
    std::vector<std::vector<LoadChoice>> m_choices;
};

// The stream form of an inventory's records (format word first).
std::vector<uint8_t> FormatInventoryStream(const std::vector<StationRecord>& stations, const std::vector<TypeListRecord>& typeLists,
                                           const std::vector<RoomRecord>& rooms, const std::vector<StockRecord>& stock);

// Owns one inventory and makes it anew from a stream.
class WeaponInventoryHolder {
public:
    explicit WeaponInventoryHolder(bool skipStock = true, const FireControlServices& services = {})
        : m_skipStock(skipStock), m_services(services) {}
    bool Save(SaveStreamInterface& stream);
    // Makes a new inventory from the stream. With flag 0, a stream that fell back to the
    // built-in load is written over with it (after the rewind callback, when given).
    void Reload(SaveStreamInterface* stream, int32_t flag, void (*rewind)(SaveStreamInterface*) = nullptr);
    void Attach(const GameDatabaseInterface* database);
    WeaponInventory* Inventory() { return m_inventory.get(); }
    const WeaponInventory* Inventory() const { return m_inventory.get(); }

private:
    bool m_skipStock;
    FireControlServices m_services;
    std::unique_ptr<WeaponInventory> m_inventory;
};

// A save stream over bytes in memory: reads never go past the end (a short read reads nothing).
class MemoryStream final : public SaveStreamInterface {
public:
    MemoryStream() = default;
    MemoryStream(const uint8_t* data, size_t size) : m_bytes(data, data + size) {}
    int32_t Read(void* buffer, uint32_t bytes) override;
    int32_t Write(const void* buffer, uint32_t bytes) override;
    void Rewind() { m_pos = 0; }
    size_t Position() const { return m_pos; }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_pos = 0;
};
