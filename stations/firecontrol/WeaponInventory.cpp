// The weapon inventory's stream reader and writer, its built-in load and its queries.
#include "stations/firecontrol/WeaponInventory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "simshared/GameDatabaseRecords.h"
#include "stations/GameObjects.h"
#include "stations/firecontrol/RecordFields.h"
#include "stations/firecontrol/ShownUnits.h"

// Holds a weapon load as stations, type lists, rooms and stock, read from a stream or built from
// fixed tables when the stream is absent or refused. The constructor runs Read, falls back to
// SetDefaultLoad if needed, then Finish, which collects the weapon names. ResolveLinks later uses
// those names and the game database to build weapon nodes with their limits. Stations refer to
// type lists and rooms by index, -1 meaning none, and the lookups turn a bad index into null, 0 or
// -1. WeaponInventoryHolder owns an inventory, and its Attach links it and builds the load
// choices.
void FireControlLog(const FireControlServices& services, const char* format, ...)
{
    if (!services.log)
        return;
    char line[256];
    va_list args;
    va_start(args, format);
    // Text beyond 255 characters is cut, and the line stays terminated.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    services.log(line);
}

namespace {

// Leaves the value untouched when the stream cannot supply all four bytes.
bool ReadInt(SaveStreamInterface& s, int32_t* v)
{
    uint8_t b[4];
    if (!s.Read(b, 4))
        return false;
    *v = FieldReader(b, 4).I32();
    return true;
}

// The reader comes by value, so each call parses one record from its start and the caller's
// position does not move.
void ParseStation(FieldReader in, StationRecord& r)
{
    r.typeList = in.I32();
    r.loadedEntry = in.I32();
    r.room = in.I32();
    r.x = in.F32();
    r.y = in.F32();
    r.z = in.F32();
    for (WeaponTypeEntry& e : r.types)
        in.Bytes(e.bytes.data(), kWeaponTypeEntryBytes);
}

// Must write the fields in the order ParseStation reads them. The writer's copy still refers to
// the caller's vector, so the bytes land there.
void FormatStation(const StationRecord& r, FieldWriter out)
{
    out.I32(r.typeList);
    out.I32(r.loadedEntry);
    out.I32(r.room);
    out.F32(r.x);
    out.F32(r.y);
    out.F32(r.z);
    for (const WeaponTypeEntry& e : r.types)
        out.Bytes(e.bytes.data(), kWeaponTypeEntryBytes);
}

void ParseTypeList(FieldReader in, TypeListRecord& r)
{
    r.launcher = in.I16();
    // These two bytes carry no field. FormatTypeList writes zeros in their place, so their content
    // does not survive a load and save.
    in.Skip(2);
    for (TypeListEntry& e : r.entries) {
        e.weapon = in.I16();
        e.flag = in.I16();
        e.category = in.I32();
    }
}

void FormatTypeList(const TypeListRecord& r, FieldWriter out)
{
    out.I16(r.launcher);
    out.Zero(2);
    for (const TypeListEntry& e : r.entries) {
        out.I16(e.weapon);
        out.I16(e.flag);
        out.I32(e.category);
    }
}

void ParseRoom(FieldReader in, RoomRecord& r)
{
    r.id = in.I32();
    for (RoomEntry& e : r.entries) {
        e.weapon = in.I16();
        // The two skipped bytes bring each room entry to 12: weapon 2, gap 2, flag 4 and count 4.
        in.Skip(2);
        e.flag = in.I32();
        e.count = in.I32();
    }
}

void FormatRoom(const RoomRecord& r, FieldWriter out)
{
    out.I32(r.id);
    for (const RoomEntry& e : r.entries) {
        out.I16(e.weapon);
        out.Zero(2);
        out.I32(e.flag);
        out.I32(e.count);
    }
}

// Compares the low 16 bits, so an id carrying something above them still matches: 66932 (0x10574)
// equals 1396 (0x574). Zero means no weapon and matches nothing, not even another zero, which
// keeps unused entries out of every search.
bool SameWeapon(int32_t a, int32_t b) { return (a & 0xFFFF) != 0 && (a & 0xFFFF) == (b & 0xFFFF); }

} // namespace

// The offset test comes first because it keeps both the element access and the subtraction in
// range. A field that starts inside the entry but runs past its end also yields 0, through the
// reader's short-read rule.
int16_t WeaponTypeEntry::I16(size_t at) const { return at < bytes.size() ? FieldReader(&bytes[at], bytes.size() - at).I16() : 0; }
int32_t WeaponTypeEntry::I32(size_t at) const { return at < bytes.size() ? FieldReader(&bytes[at], bytes.size() - at).I32() : 0; }
double WeaponTypeEntry::F64(size_t at) const { return at < bytes.size() ? FieldReader(&bytes[at], bytes.size() - at).F64() : 0; }

namespace {
// Writes a field's little-endian bytes in place when it fits the entry.
void PutField(std::array<uint8_t, kWeaponTypeEntryBytes>& bytes, size_t at, const std::vector<uint8_t>& field)
{
    // A field that would run past the end is dropped whole, never written in part.
    if (at + field.size() <= bytes.size())
        std::memcpy(&bytes[at], field.data(), field.size());
}
} // namespace

// The setters encode through FieldWriter so that the bytes match what the getters decode and what
// a saved station record holds.
void WeaponTypeEntry::SetI16(size_t at, int16_t v)
{
    std::vector<uint8_t> field;
    FieldWriter(field).I16(v);
    PutField(bytes, at, field);
}
void WeaponTypeEntry::SetI32(size_t at, int32_t v)
{
    std::vector<uint8_t> field;
    FieldWriter(field).I32(v);
    PutField(bytes, at, field);
}
void WeaponTypeEntry::SetF64(size_t at, double v)
{
    std::vector<uint8_t> field;
    FieldWriter(field).F64(v);
    PutField(bytes, at, field);
}

// Reads all the bytes or none: a request beyond what is left returns 0 and leaves the position
// where it was. A zero-length request fails as well.
int32_t MemoryStream::Read(void* buffer, uint32_t bytes)
{
    if (!buffer || bytes == 0 || bytes > m_bytes.size() - m_pos)
        return 0;
    std::memcpy(buffer, m_bytes.data() + m_pos, bytes);
    m_pos += bytes;
    return 1;
}

int32_t MemoryStream::Write(const void* buffer, uint32_t bytes)
{
    if (!buffer || bytes == 0)
        return 0;
    // Writing starts at the current position and replaces what is there; the buffer grows only
    // when the data runs past its end.
    if (m_bytes.size() < m_pos + bytes)
        m_bytes.resize(m_pos + bytes);
    std::memcpy(m_bytes.data() + m_pos, buffer, bytes);
    m_pos += bytes;
    return 1;
}

// Each split adds up to its station count: 6+8+0+2+1+1 is 18 and 12+4+0+2+1+1 is 20. Other counts
// are refused and leave the output untouched.
bool WeaponInventory::GroupCountsFor(int32_t stations, GroupCounts* out)
{
    // The fire-control build has 18 stations; the loadout station's build writes 20.
    if (stations == 18)
        *out = {6, 8, 0, 2, 1, 1};
    else if (stations == 20)
        *out = {12, 4, 0, 2, 1, 1};
    else
        return false;
    return true;
}

WeaponInventory::WeaponInventory(SaveStreamInterface* stream, int32_t loadFlag, bool skipStock, const FireControlServices& services)
    : m_services(services), m_loadFlag(loadFlag), m_skipStock(skipStock)
{
    if (!stream)
        m_fallback = "stream";
    if (!stream || !Read(*stream)) {
        FireControlLog(m_services, "WeaponInventory: built-in load (%s)\n", m_fallback.c_str());
        // Read may have stopped halfway with some of the vectors filled, so all four are emptied
        // before the built-in load goes in.
        m_stations.clear();
        m_typeLists.clear();
        m_rooms.clear();
        m_stock.clear();
        SetDefaultCounts();
        SetDefaultLoad();
        // The holder's Reload looks at this mark to decide whether the load has to be written back
        // to the stream.
        m_layout = InventoryLayout::BuiltIn;
    }
    // Runs after either path, since it sizes the choice lists by the final number of stations.
    Finish();
}

std::unique_ptr<WeaponInventory> WeaponInventory::FromBytes(const uint8_t* data, size_t size, const FireControlServices& services)
{
    // The stream lives only for this call. That is enough, because the constructor reads what it
    // needs and keeps no pointer to it.
    MemoryStream stream(data, size);
    return std::make_unique<WeaponInventory>(&stream, 1, true, services);
}

bool WeaponInventory::Read(SaveStreamInterface& s)
{
    // Each count and index is checked before it is used; the first refusal names its field.
    auto refuse = [this](const char* field, int32_t value) {
        char text[96];
        std::snprintf(text, sizeof text, "%s %d", field, value);
        m_fallback = text;
        return false;
    };
    int32_t format = 0;
    if (!ReadInt(s, &format))
        return refuse("format word missing", 0);
    if (format != kInventoryFormat)
        return refuse("format word", format);
    // The range is checked before any resize, so a damaged count cannot ask for a huge allocation.
    auto readCount = [&](int32_t* n) { return ReadInt(s, n) && *n >= 0 && *n <= kInventoryMaxRecords; };
    int32_t n = 0;
    if (!readCount(&n))
        return refuse("station count", n);
    if (!GroupCountsFor(n, &m_groups))
        return refuse("station count", n);
    // The later record kinds reuse this buffer, so none of them may be larger than a station
    // record.
    std::vector<uint8_t> buffer(kStationRecordBytes);
    m_stations.resize(n);
    for (int32_t i = 0; i < n; ++i) {
        if (!s.Read(buffer.data(), kStationRecordBytes))
            return refuse("station record cut at", i);
        ParseStation(FieldReader(buffer.data(), kStationRecordBytes), m_stations[i]);
    }
    if (!readCount(&n))
        return refuse("type-list count", n);
    m_typeLists.resize(n);
    for (int32_t i = 0; i < n; ++i) {
        if (!s.Read(buffer.data(), kTypeListRecordBytes))
            return refuse("type-list record cut at", i);
        ParseTypeList(FieldReader(buffer.data(), kTypeListRecordBytes), m_typeLists[i]);
    }
    if (!readCount(&n))
        return refuse("room count", n);
    m_rooms.resize(n);
    for (int32_t i = 0; i < n; ++i) {
        if (!s.Read(buffer.data(), kRoomRecordBytes))
            return refuse("room record cut at", i);
        ParseRoom(FieldReader(buffer.data(), kRoomRecordBytes), m_rooms[i]);
        // A negative count would clash with the -1 that TakeFromRoom and ReturnToRoom return for a
        // weapon not found, and would lower the room totals.
        for (const RoomEntry& e : m_rooms[i].entries)
            if (e.count < 0)
                return refuse("room weapon count", e.count);
    }
    if (!readCount(&n))
        return refuse("stock count", n);
    m_stock.resize(n);
    for (int32_t i = 0; i < n; ++i) {
        if (!s.Read(buffer.data(), kStockRecordBytes))
            return refuse("stock record cut at", i);
        FieldReader in(buffer.data(), kStockRecordBytes);
        m_stock[i].weapon = in.I16();
        m_stock[i].count = in.I16();
        m_stock[i].reserve = in.I16();
        if (m_stock[i].count < 0)
            return refuse("stock weapon count", m_stock[i].count);
    }
    // Stations come first in the stream, so their indexes can only be checked once the type lists
    // and rooms have been read.
    for (const StationRecord& r : m_stations) {
        if (r.typeList < -1 || r.typeList >= GetTypeListCount())
            return refuse("station type-list index", r.typeList);
        if (r.loadedEntry < -1 || r.loadedEntry >= kWeaponTypesPerStation)
            return refuse("station loaded entry", r.loadedEntry);
        // The loaded entry is a position in the type list and means nothing without one.
        // SetLoadedEntry keeps the same rule.
        if (r.loadedEntry >= 0 && r.typeList < 0)
            return refuse("station loaded entry without a type list", r.loadedEntry);
        if (r.room < -1 || r.room >= GetRoomCount())
            return refuse("station room index", r.room);
    }
    return true;
}

// The same split GroupCountsFor gives for 18 stations, which is the number SetDefaultLoad creates.
void WeaponInventory::SetDefaultCounts() { m_groups = {6, 8, 0, 2, 1, 1}; }

void WeaponInventory::SetDefaultLoad()
{
    // The built-in load has not been saved anywhere yet, so it counts as modified until SaveBytes
    // runs.
    m_modified = true;
    struct ListSource {
        int16_t launcher;
        std::vector<std::pair<int16_t, int32_t>> weapons;
    };
    // Each pair is a weapon id and its category. The category later selects the preset layout of
    // the matching station entry.
    const std::vector<std::pair<int16_t, int32_t>> list0 = {{1396, 2}, {1498, 3}, {1505, 11}, {1535, 10}, {1536, 4}, {1537, 5}, {1586, 6}};
    const ListSource lists[7] = {
        {921, list0},
        {922, list0},
        {919, {{1396, 2}, {1498, 3}, {1505, 11}, {1535, 10}, {1536, 4}, {1537, 5}, {1585, 7}, {1586, 6}}},
        {920, {{1396, 2}, {1397, 2}, {1498, 3}, {1499, 5}, {1505, 11}, {1535, 10}, {1536, 4}, {1537, 5}, {1585, 7}, {1586, 6}}},
        {944, {{1412, 1}, {1414, 1}}},
        {0, {{1534, 8}}},
        {0, {{1540, 9}}},
    };
    m_typeLists.assign(7, {});
    for (int i = 0; i < 7; ++i) {
        m_typeLists[i].launcher = lists[i].launcher;
        for (size_t k = 0; k < lists[i].weapons.size(); ++k)
            m_typeLists[i].entries[k] = {lists[i].weapons[k].first, 1, lists[i].weapons[k].second};
        // Unused entries get weapon 0, which searches never match and BuildLoadChoices skips.
        for (size_t k = lists[i].weapons.size(); k < kWeaponTypesPerStation; ++k)
            m_typeLists[i].entries[k] = {0, 0, 0};
    }
    struct StationSource {
        int32_t list, loaded, room;
        float x, y, z;
    };
    // The loaded value is a position in the station's type list, not a weapon id: the seventh
    // station has list 3 and entry 1, which is weapon 1397. The last station has -1 and starts
    // empty.
    const StationSource stations[18] = {
        {0, 0, -1, 1.33f, 53.02f, -2.0f},   {1, 1, -1, -1.33f, 53.02f, -2.0f},  {0, 2, -1, 2.14f, 52.63f, -2.15f},
        {1, 0, -1, -2.14f, 52.63f, -2.15f}, {0, 4, -1, 2.87f, 52.06f, -2.46f},  {1, 4, -1, -2.87f, 52.06f, -2.46f},
        {3, 1, 0, 1.69f, 54.16f, -3.68f},   {3, 1, 0, -1.69f, 54.16f, -3.68f},  {3, 2, 0, 2.76f, 53.54f, -3.62f},
        {3, 3, 0, -2.76f, 53.54f, -3.62f},  {2, 5, 0, 2.76f, 53.66f, -5.19f},   {2, 0, 0, -2.76f, 53.66f, -5.19f},
        {2, 2, 0, 1.71f, 54.27f, -5.32f},   {2, 3, 0, -1.71f, 54.27f, -5.32f},  {4, 0, 1, -4.49f, 46.06f, -4.10f},
        {4, 1, 1, 5.67f, 43.65f, -4.38f},   {5, 0, -1, -4.49f, 46.06f, -4.10f}, {6, -1, -1, 5.67f, 43.65f, -4.38f},
    };
    m_stations.assign(18, {});
    for (int i = 0; i < 18; ++i) {
        StationRecord& r = m_stations[i];
        r.typeList = stations[i].list;
        r.loadedEntry = stations[i].loaded;
        r.room = stations[i].room;
        r.x = stations[i].x;
        r.y = stations[i].y;
        r.z = stations[i].z;
        for (int k = 0; k < kWeaponTypesPerStation; ++k) {
            // The category has to be set first, because SetDefaultPresets reads it to choose which
            // fields to fill.
            r.types[k].SetCategory(m_typeLists[r.typeList].entries[k].category);
            SetDefaultPresets(r.types[k]);
        }
    }
    m_rooms.assign(2, {});
    const std::pair<int16_t, int32_t> room0[10] = {{1396, 5}, {1397, 5}, {1498, 5}, {1499, 3}, {1505, 2},
                                                   {1535, 5}, {1536, 2}, {1537, 2}, {1585, 0}, {1586, 0}};
    m_rooms[0].id = 40;
    for (int k = 0; k < 10; ++k)
        m_rooms[0].entries[k] = {room0[k].first, 1, room0[k].second};
    m_rooms[1].id = 25;
    m_rooms[1].entries[0] = {1412, 1, 12};
    m_rooms[1].entries[1] = {1414, 1, 13};
    // Used entries must stay packed at the front, because the room queries stop at the first
    // weapon 0.
    for (int k = 2; k < 10; ++k)
        m_rooms[1].entries[k] = {0, 0, 0};
    m_stock = {{1396, 35, 45}, {1397, 20, 25}, {1498, 20, 25}, {1499, 20, 25}, {1505, 20, 25},
               {1535, 20, 25}, {1536, 20, 25}, {1537, 20, 25}, {1585, 2, 3},   {1586, 20, 25}};
}

void WeaponInventory::Finish()
{
    if (m_stations.empty())
        return;
    // The text source is optional; without it the weapon list stays empty and GetWeaponName falls
    // back to the default name.
    if (m_services.subText) {
        const std::string dflt = m_services.subText(402);
        if (!dflt.empty())
            m_defaultName = dflt.substr(0, 63);
        // A usable text is a decimal id, a colon and the name: "1396:ABC" gives weapon 1396 and
        // the name ABC. Other texts are passed over.
        for (int32_t id = 403; id <= 422; ++id) {
            const std::string text = m_services.subText(id);
            const size_t colon = text.find(':');
            // At most five digits may precede the colon, so the number built below cannot overflow
            // before its range is checked.
            if (colon == std::string::npos || colon == 0 || colon > 5)
                continue;
            int32_t weapon = 0;
            bool digits = true;
            for (size_t i = 0; i < colon; ++i) {
                if (text[i] < '0' || text[i] > '9')
                    digits = false;
                else
                    weapon = weapon * 10 + (text[i] - '0');
            }
            // Ids are positive 16-bit values; names are kept to 63 characters.
            if (!digits || weapon < 1 || weapon > 32767)
                continue;
            m_weaponNames.emplace_back(weapon, text.substr(colon + 1, 63));
        }
    }
    // Each station starts with no choices at all. BuildLoadChoices always makes at least one, so
    // its first run for a station reports a change.
    m_choices.assign(m_stations.size(), {});
}

bool WeaponInventory::Save(SaveStreamInterface& s)
{
    std::vector<uint8_t> bytes = SaveBytes();
    return s.Write(bytes.data(), static_cast<uint32_t>(bytes.size())) != 0;
}

std::vector<uint8_t> WeaponInventory::SaveBytes()
{
    m_modified = false;
    return FormatInventoryStream(m_stations, m_typeLists, m_rooms, m_stock);
}

// Writes the format word and then four arrays, each behind its count, in the order Read expects. A
// change of layout has to be made in both places.
std::vector<uint8_t> FormatInventoryStream(const std::vector<StationRecord>& stations, const std::vector<TypeListRecord>& typeLists,
                                           const std::vector<RoomRecord>& rooms, const std::vector<StockRecord>& stock)
{
    std::vector<uint8_t> out;
    FieldWriter w(out);
    w.I32(kInventoryFormat);
    w.I32(static_cast<int32_t>(stations.size()));
    for (const StationRecord& r : stations)
        FormatStation(r, w);
    w.I32(static_cast<int32_t>(typeLists.size()));
    for (const TypeListRecord& r : typeLists)
        FormatTypeList(r, w);
    w.I32(static_cast<int32_t>(rooms.size()));
    for (const RoomRecord& r : rooms)
        FormatRoom(r, w);
    w.I32(static_cast<int32_t>(stock.size()));
    for (const StockRecord& r : stock) {
        w.I16(r.weapon);
        w.I16(r.count);
        w.I16(r.reserve);
    }
    return out;
}

void WeaponInventory::ResolveLinks(const GameDatabaseInterface* database)
{
    // Starting from nothing lets the links be resolved again, but pointers handed out by
    // FindWeaponNode and FindWeaponLimits go stale.
    m_nodes.clear();
    // Type lists go first because the first node added for an id is kept, and only they supply a
    // category. A weapon found only in a room or in stock gets category 0, and so no
    // category-specific limits.
    for (int32_t l = GetTypeListCount() - 1; l >= 0; --l)
        for (int32_t k = kWeaponTypesPerStation - 1; k >= 0; --k)
            AddWeaponNode(m_typeLists[l].entries[k].weapon, database, m_typeLists[l].entries[k].category);
    for (int32_t r = GetRoomCount() - 1; r >= 0; --r)
        for (const RoomEntry& e : m_rooms[r].entries)
            AddWeaponNode(e.weapon, database, 0);
    for (int32_t g = GetStockCount() - 1; g >= 0; --g)
        AddWeaponNode(m_stock[g].weapon, database, 0);
    // Runs parallel to the type lists. A slot stays null when there is no database, the launcher
    // id is 0 or the lookup fails.
    m_launchers.assign(m_typeLists.size(), nullptr);
    for (size_t l = 0; database && l < m_typeLists.size(); ++l)
        if (const int32_t index = m_typeLists[l].launcher ? database->FindLauncher(m_typeLists[l].launcher) : -1; index >= 0)
            m_launchers[l] = database->Launcher(index);
}

// Gives null until ResolveLinks has run, since the launcher table is still empty then.
const LauncherRecord* WeaponInventory::GetLauncher(int32_t station) const
{
    const StationRecord* r = GetStationRecord(station);
    return r && r->typeList >= 0 && r->typeList < static_cast<int32_t>(m_launchers.size()) ? m_launchers[r->typeList] : nullptr;
}

void WeaponInventory::AddWeaponNode(int32_t id, const GameDatabaseInterface* database, int32_t category)
{
    // The same weapon usually appears in several lists; the search keeps it to one node.
    if ((id & 0xFFFF) == 0 || FindWeaponNode(id))
        return;
    WeaponNode node;
    node.weapon = static_cast<int16_t>(id);
    node.category = category;
    // With no database the entity stays null, so no nodes are made and names come from the text
    // list alone.
    if (database) {
        const int32_t index = database->FindEntity(static_cast<int16_t>(id));
        node.entity = index >= 0 ? database->Entity(index) : nullptr;
    }
    // A weapon the database does not know gets no node.
    if (!node.entity)
        return;
    SetLimitsFromDatabase(node, database);
    for (const auto& [weapon, name] : m_weaponNames)
        if (SameWeapon(weapon, id))
            node.name = name;
    m_nodes.push_back(std::move(node));
}

void WeaponInventory::SetLimitsFromDatabase(WeaponNode& node, const GameDatabaseInterface* database) const
{
    WeaponLimits& l = node.limits;
    // Clearing first means that a weapon without an object record ends up with its category and
    // otherwise default limits.
    l = {};
    l.category = node.category;
    const ObjectRecord* object = database && node.entity ? database->Object(node.entity->objectIndex) : nullptr;
    if (!object)
        return;
    // Depth is height with its sign turned, scaled by 0.9144 and cut to a whole number: a
    // minHeight of -1000 gives a maxDepth of 914.
    const int32_t minDepth = static_cast<int32_t>(ConvertUnits(1, 4, 3.1 - object->maxHeight));
    const int32_t maxDepth = static_cast<int32_t>(ConvertUnits(1, 4, -static_cast<double>(object->minHeight)));
    const int32_t range = object->maxRange;
    switch (node.category) {
    case 1:
    case 7: l.minDepth = minDepth; l.maxDepth = maxDepth; break;
    case 2:
    case 11:
        l.minDepth = minDepth;
        l.maxDepth = maxDepth;
        l.maxSearchDepth = maxDepth;
        // Quantity 4 turns the range into metres, while quantity 5, used for categories 3 and 4,
        // turns it into miles of 2000 yards: a range of 10000 gives 9144 here and 5 there.
        l.maxEnable = static_cast<int32_t>(ConvertUnits(4, 4, range));
        l.value150 = object->slowSpeed;
        l.defaultSpeed = object->maxSpeed;
        break;
    case 3: l.minRange = 1; l.maxRange = static_cast<int32_t>(ConvertUnits(5, 4, range)); break;
    case 4:
        l.minRange = 1;
        l.maxRange = static_cast<int32_t>(ConvertUnits(5, 4, range));
        l.minEnable = 0;
        l.maxEnable = l.maxRange;
        break;
    // Quantity 3 has no conversion for unit 3, so the range passes through unscaled.
    case 5: l.minRange = 0; l.maxRange = static_cast<int32_t>(ConvertUnits(3, 3, range)); break;
    case 10:
        l.minDepth = minDepth;
        l.maxDepth = maxDepth;
        // 2000 yards is 1828.8 metres, cut to 1828.
        l.minEnable = static_cast<int32_t>(ConvertUnits(4, 4, 2000));
        l.maxEnable = static_cast<int32_t>(ConvertUnits(4, 4, range));
        break;
    default: break;
    }
}

const WeaponNode* WeaponInventory::FindWeaponNode(int32_t id) const
{
    for (const WeaponNode& n : m_nodes)
        if (SameWeapon(n.weapon, id))
            return &n;
    return nullptr;
}

const WeaponLimits* WeaponInventory::FindWeaponLimits(int32_t id) const
{
    const WeaponNode* n = FindWeaponNode(id);
    return n ? &n->limits : nullptr;
}

// The match is exact, including case. The result 0 means no such name, as 0 is never stored as a
// weapon id.
int32_t WeaponInventory::FindWeaponIdByName(const std::string& text) const
{
    for (const auto& [weapon, name] : m_weaponNames)
        if (name == text)
            return weapon;
    return 0;
}

int32_t WeaponInventory::GetLoadedEntry(int32_t station) const
{
    const StationRecord* r = GetStationRecord(station);
    return r ? r->loadedEntry : -1;
}

// An entry of -1, which marks an empty station, gives 0, the same answer as for a bad station or
// an unused entry.
int32_t WeaponInventory::GetWeaponIdAt(int32_t station, int32_t entry) const
{
    const TypeListRecord* list = GetTypeList(station);
    if (!list || entry < 0 || entry >= kWeaponTypesPerStation)
        return 0;
    return list->entries[entry].weapon;
}

int32_t WeaponInventory::GetLoadedWeaponId(int32_t station) const { return GetWeaponIdAt(station, GetLoadedEntry(station)); }

std::string WeaponInventory::GetLoadedWeaponName(int32_t station) const
{
    const int32_t id = GetLoadedWeaponId(station);
    // An empty station has id 0 and shows the default name.
    return id ? GetWeaponName(id) : m_defaultName;
}

std::string WeaponInventory::GetWeaponName(int32_t id) const
{
    const WeaponNode* n = FindWeaponNode(id);
    if (n && !n->name.empty())
        return n->name;
    // Weapons without a node, because the database lacks them or ResolveLinks has not run, can
    // still be named from the text list.
    for (const auto& [weapon, name] : m_weaponNames)
        if (SameWeapon(weapon, id))
            return name;
    return m_defaultName;
}

bool WeaponInventory::SetLoadedEntry(int32_t station, int32_t entry)
{
    StationRecord* r = GetStationRecord(station);
    // -1 empties the station. Only the entry changes here; room and stock counts are left to the
    // take and return calls, so the caller must keep them in balance.
    if (!r || entry < -1 || entry >= kWeaponTypesPerStation || (entry >= 0 && r->typeList < 0))
        return false;
    r->loadedEntry = entry;
    return true;
}

int32_t WeaponInventory::GetRoomId(int32_t room) const { return room >= 0 && room < GetRoomCount() ? m_rooms[room].id : -1; }

// Returns the count left, or -1 for a bad index. A result of 0 can mean that the last one was
// taken or that there was none, so a caller who needs to know must look at the count first.
int32_t WeaponInventory::TakeStock(int32_t index)
{
    if (index < 0 || index >= GetStockCount())
        return -1;
    if (m_stock[index].count > 0)
        --m_stock[index].count;
    m_modified = true;
    return m_stock[index].count;
}

int32_t WeaponInventory::ReturnStock(int32_t index)
{
    if (index < 0 || index >= GetStockCount())
        return -1;
    // The count is held and saved as 16 bits, so it stops at 32767 instead of wrapping to a
    // negative value that Read would refuse.
    if (m_stock[index].count < INT16_MAX)
        ++m_stock[index].count;
    m_modified = true;
    return m_stock[index].count;
}

int32_t WeaponInventory::GetStockCountAt(int32_t index) const { return index >= 0 && index < GetStockCount() ? m_stock[index].count : 0; }

// -1 says that the stock does not list the weapon, while 0 says that it is listed but used up.
int32_t WeaponInventory::GetStockOf(int32_t id) const
{
    for (const StockRecord& r : m_stock)
        if (SameWeapon(r.weapon, id))
            return r.count;
    return -1;
}

int32_t WeaponInventory::CountInRoom(int32_t room, int32_t id) const
{
    // A station without a room passes -1 here and gets 0.
    if (room < 0 || room >= GetRoomCount())
        return 0;
    for (const RoomEntry& e : m_rooms[room].entries) {
        if (e.weapon == 0)
            break;
        if (SameWeapon(e.weapon, id))
            return e.count;
    }
    return 0;
}

int32_t WeaponInventory::CountInAllRooms(int32_t id) const
{
    // The sum is kept in 64 bits because each count may be near the 32-bit limit; the result is
    // capped, not wrapped.
    int64_t total = 0;
    for (int32_t r = 0; r < GetRoomCount(); ++r)
        total += CountInRoom(r, id);
    return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

int32_t WeaponInventory::CountLoaded(int32_t id) const
{
    int32_t n = 0;
    // The comparison adds 1 or 0. Empty stations have id 0, which never matches, so they are not
    // counted even when 0 is asked for.
    for (int32_t s = 0; s < GetStationCount(); ++s)
        n += SameWeapon(GetLoadedWeaponId(s), id);
    return n;
}

int32_t WeaponInventory::CountLoadedAt(int32_t room, int32_t id) const
{
    int32_t n = 0;
    // A room of -1 counts the matching stations that belong to no room.
    for (int32_t s = 0; s < GetStationCount(); ++s)
        n += m_stations[s].room == room && SameWeapon(GetLoadedWeaponId(s), id);
    return n;
}

// Returns what is left, or -1 for a bad room or a weapon the room does not list. As with
// TakeStock, 0 does not tell whether one was taken.
int32_t WeaponInventory::TakeFromRoom(int32_t room, int32_t id)
{
    if (room < 0 || room >= GetRoomCount())
        return -1;
    for (RoomEntry& e : m_rooms[room].entries) {
        if (e.weapon == 0)
            break;
        if (SameWeapon(e.weapon, id)) {
            if (e.count > 0)
                --e.count;
            m_modified = true;
            return e.count;
        }
    }
    return -1;
}

int32_t WeaponInventory::ReturnToRoom(int32_t room, int32_t id)
{
    if (room < 0 || room >= GetRoomCount())
        return -1;
    for (RoomEntry& e : m_rooms[room].entries) {
        if (e.weapon == 0)
            break;
        if (SameWeapon(e.weapon, id)) {
            // At the 32-bit limit the count stays put, since going further would overflow.
            if (e.count < INT32_MAX)
                ++e.count;
            m_modified = true;
            return e.count;
        }
    }
    return -1;
}

int32_t WeaponInventory::RoomTotal(int32_t room) const
{
    if (room < 0 || room >= GetRoomCount())
        return 0;
    int64_t total = 0;
    for (const RoomEntry& e : m_rooms[room].entries) {
        if (e.weapon == 0)
            break;
        total += e.count;
    }
    return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

const TypeListRecord* WeaponInventory::GetTypeList(int32_t station) const
{
    const StationRecord* r = GetStationRecord(station);
    return r ? TypeListAt(r->typeList) : nullptr;
}

StationRecord* WeaponInventory::GetStationRecord(int32_t station)
{
    return station >= 0 && station < GetStationCount() ? &m_stations[station] : nullptr;
}

const StationRecord* WeaponInventory::GetStationRecord(int32_t station) const
{
    return station >= 0 && station < GetStationCount() ? &m_stations[station] : nullptr;
}

const RoomRecord* WeaponInventory::GetRoomRecord(int32_t station) const
{
    const StationRecord* r = GetStationRecord(station);
    return r ? RoomAt(r->room) : nullptr;
}

int32_t WeaponInventory::GetRoomIndex(int32_t station) const
{
    const StationRecord* r = GetStationRecord(station);
    return r ? r->room : -1;
}

const TypeListRecord* WeaponInventory::TypeListAt(int32_t index) const
{
    return index >= 0 && index < GetTypeListCount() ? &m_typeLists[index] : nullptr;
}
const RoomRecord* WeaponInventory::RoomAt(int32_t index) const { return index >= 0 && index < GetRoomCount() ? &m_rooms[index] : nullptr; }
const StockRecord* WeaponInventory::StockAt(int32_t index) const { return index >= 0 && index < GetStockCount() ? &m_stock[index] : nullptr; }

// Asks only whether the type list names the weapon; whether one is available is settled in
// BuildLoadChoices.
bool WeaponInventory::CanLoad(int32_t station, int32_t id) const
{
    const TypeListRecord* list = GetTypeList(station);
    if (!list)
        return false;
    for (const TypeListEntry& e : list->entries)
        if (SameWeapon(e.weapon, id))
            return true;
    return false;
}

WeaponTypeEntry* WeaponInventory::GetTypeEntry(int32_t station, int32_t entry)
{
    StationRecord* r = GetStationRecord(station);
    return r && entry >= 0 && entry < kWeaponTypesPerStation ? &r->types[entry] : nullptr;
}

WeaponTypeEntry* WeaponInventory::GetLoadedTypeEntry(int32_t station) { return GetTypeEntry(station, GetLoadedEntry(station)); }

// A station's preset entries run parallel to its type list, so the position found in the list is
// also the position of the presets. The pointer leads into the station's own record, and changes
// made through it are saved with the station.
WeaponTypeEntry* WeaponInventory::GetTypeEntryFor(int32_t station, int32_t id)
{
    const TypeListRecord* list = GetTypeList(station);
    if (!list)
        return nullptr;
    for (int32_t k = 0; k < kWeaponTypesPerStation; ++k)
        if (SameWeapon(list->entries[k].weapon, id))
            return GetTypeEntry(station, k);
    return nullptr;
}

// Returns true only when the list differs from the one stored, so a caller can refresh its display
// just then. A bad station also gives false.
bool WeaponInventory::BuildLoadChoices(int32_t station)
{
    if (station < 0 || station >= static_cast<int32_t>(m_choices.size()))
        return false;
    // The first choice is always the empty one; -1 is what SetLoadedEntry takes to empty a
    // station.
    std::vector<LoadChoice> choices{{-1, m_defaultName}};
    if (const TypeListRecord* list = GetTypeList(station)) {
        const int32_t loaded = GetLoadedWeaponId(station);
        const int32_t room = GetRoomIndex(station);
        for (int32_t k = 0; k < kWeaponTypesPerStation; ++k) {
            const int32_t id = list->entries[k].weapon;
            if (id == 0)
                continue;
            // The weapon already loaded stays on offer even when the room has none left, or the
            // current load would be missing from its own list. Stock counts only when the
            // inventory was made without skipStock.
            if (SameWeapon(id, loaded) || CountInRoom(room, id) > 0 || (!m_skipStock && GetStockOf(id) > 0))
                choices.push_back({k, GetWeaponName(id)});
        }
    }
    if (choices == m_choices[station])
        return false;
    m_choices[station] = std::move(choices);
    return true;
}

const std::vector<LoadChoice>* WeaponInventory::GetLoadChoices(int32_t station) const
{
    return station >= 0 && station < static_cast<int32_t>(m_choices.size()) ? &m_choices[station] : nullptr;
}

// The quantity picks the target unit and the unit says what the value is in now. For quantity 1,
// 30 in unit 1 gives 30 / 3 * 0.9144 = 9.144 and 1 in unit 3 gives 1828.8. For quantity 3, 1829 in
// unit 2 gives about 1.0. Pairs that are not listed return the value unchanged.
double WeaponInventory::ConvertUnits(int32_t quantity, int32_t unit, double value) const
{
    if (value == 0)
        return value;
    switch (quantity) {
    case 1:
    case 4:
    case 6:
    case 7:
        // Depths and short ranges, in metres.
        if (unit == 1)
            return value / 3 * kMetresPerYard;
        if (unit == 3)
            return value * 2000 * kMetresPerYard;
        if (unit == 4)
            return value * kMetresPerYard;
        return value;
    case 3:
    case 5:
    case 8:
        // Long ranges, in nautical miles of 2000 yards.
        if (unit == 2)
            return value * kYardsPerMetre * 0.0005;
        if (unit == 4)
            return value * 0.0005;
        return value;
    default: return value;
    }
}

void WeaponInventory::SetDefaultPresets(WeaponTypeEntry& e)
{
    const int32_t category = e.Category();
    // An entry with an unknown category keeps its bytes as they are.
    if (category < 0 || category > 11)
        return;
    // The fill wipes the category along with the rest, which is why it was read beforehand and is
    // put back right after.
    e.bytes.fill(0);
    e.SetCategory(category);
    using namespace TorpedoPreset;
    switch (category) {
    case 0: break;
    case 1: break;
    case 2:
        e.SetI16(kDepth, 60);
        e.SetI16(kCeiling, 2);
        e.SetI16(kFloor, 250);
        e.bytes[kAcousticsMode] = 1;
        // 9144 metres is 10000 yards.
        e.SetI32(kRunToEnable, 9144);
        e.SetI16(kSpeed, 40);
        break;
    case 3: e.SetI32(8, 70); break;
    case 4: e.SetI32(12, 50); e.SetI32(20, 1); break;
    case 5: e.SetI32(12, 5); break;
    // -1 marks the target point as cleared, so the preset panel draws no route to it until one is
    // set.
    case 6: e.SetF64(8, -1.0); e.SetF64(16, -1.0); break;
    case 7: e.bytes[8] = 1; break;
    case 8:
    case 9: e.SetI32(8, -1); break;
    // The run is 2500 yards in metres, kept at this category's own offset.
    case 10: e.SetI16(kDepth, 60); e.SetI32(kRunToEnable10, 2286); break;
    // Depth, ceiling and floor use the same offsets as category 2, but run and speed have their
    // own, so the two layouts cannot be swapped.
    case 11:
        e.SetI16(kDepth, 60);
        e.SetI16(kCeiling, 2);
        e.SetI16(kFloor, 180);
        e.SetI32(kRunToEnable11, 9144);
        e.SetI16(kSpeed11, 45);
        break;
    }
}

bool WeaponInventoryHolder::Save(SaveStreamInterface& stream) { return m_inventory && m_inventory->Save(stream); }

// Replaces the inventory, so pointers into the old one become invalid and Attach has to run again
// for links and choices.
void WeaponInventoryHolder::Reload(SaveStreamInterface* stream, int32_t flag, void (*rewind)(SaveStreamInterface*))
{
    m_inventory = std::make_unique<WeaponInventory>(stream, flag, m_skipStock, m_services);
    // The stream gave no usable load and the flag is 0, so the built-in one is written into it.
    // Read has already moved the stream's position, hence the rewind when one is supplied.
    if (stream && flag == 0 && m_inventory->Layout() == InventoryLayout::BuiltIn) {
        if (rewind)
            rewind(stream);
        m_inventory->Save(*stream);
    }
}

void WeaponInventoryHolder::Attach(const GameDatabaseInterface* database)
{
    if (!m_inventory)
        return;
    // Links come before the choices, so that the choices can take their names from the nodes.
    m_inventory->ResolveLinks(database);
    for (int32_t s = 0; s < m_inventory->GetStationCount(); ++s)
        m_inventory->BuildLoadChoices(s);
}
