// The save forms of the mission records.
#include "Velmora/missions/ScenarioSave.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/ByteIO.h"
#include "simshared/EngineServices.h"

namespace {

using platform::ByteReader;
using platform::ByteWriter;

// Longest text a restore accepts: a mission file is at most 16 MiB.
constexpr int32_t kMaxSavedText = 16 << 20;
// Lists longer than this cannot come from a mission file either.
constexpr int32_t kMaxSavedItems = 1 << 20;

// Empties the writer after handing its bytes over, so one writer can serve several stretches of a
// record. Call it before any helper that writes to the stream itself; otherwise the bytes still
// held here would land after the helper's. An empty writer makes no Write call.
void Flush(SaveStreamInterface& stream, ByteWriter& out)
{
    if (out.Size())
        stream.Write(out.Bytes().data(), static_cast<uint32_t>(out.Size()));
    out.Bytes().clear();
}

// Reads exactly n bytes into a reader's buffer.
bool Take(SaveStreamInterface& stream, std::vector<uint8_t>& buffer, size_t n)
{
    // The buffer is resized and zeroed first, so a caller can reuse one vector for blocks of
    // different sizes. Build the ByteReader only after this call, since the old contents are gone.
    buffer.assign(n, 0);
    // A length of zero succeeds without touching the stream. Otherwise a Read result other than 1
    // counts as failure.
    return n == 0 || stream.Read(buffer.data(), static_cast<uint32_t>(n)) == 1;
}

// On failure the caller's value is left as it was, so callers must test the result before using
// it.
bool ReadI32(SaveStreamInterface& stream, int32_t& value)
{
    std::vector<uint8_t> b;
    if (!Take(stream, b, 4))
        return false;
    ByteReader in(b);
    value = in.I32();
    return true;
}

bool ReadI16(SaveStreamInterface& stream, int16_t& value)
{
    std::vector<uint8_t> b;
    if (!Take(stream, b, 2))
        return false;
    ByteReader in(b);
    value = in.I16();
    return true;
}

// Steps over the two bytes of a marker. Success means the bytes could be read; their value is not
// compared with kScenarioSaveMarker.
bool ReadMarker(SaveStreamInterface& stream)
{
    int16_t marker = 0;
    return ReadI16(stream, marker);
}

// Accepts 0 to 1048576, so a damaged count cannot drive a restore loop for billions of rounds. The
// count may already hold the refused number when this returns false.
bool ReadCount(SaveStreamInterface& stream, int32_t& count)
{
    return ReadI32(stream, count) && count >= 0 && count <= kMaxSavedItems;
}

// Writes the whole fixed field, including whatever follows the terminator, so that later fields
// keep their offsets whatever the text's length.
void WriteText(ByteWriter& out, const char* field, size_t width)
{
    out.Raw(field, width);
}

void ReadText(ByteReader& in, char* field, size_t width)
{
    in.Bytes(field, width);
    // The last byte is forced to zero because the saved bytes may fill the field; later string
    // calls can then rely on a terminator. A 20-character field keeps at most 19 characters.
    field[width - 1] = '\0';
}

// A 32-bit length counting the terminator, then the text; absent texts have length 0.
void WriteLengthText(ByteWriter& out, const TextBuffer& text)
{
    if (text.Empty()) {
        out.I32(0);
        return;
    }
    // For "abc" this writes the length 4, then the three letters and a zero byte: eight bytes in
    // all.
    out.I32(text.Length() + 1);
    out.Raw(text.Text(), static_cast<size_t>(text.Length()));
    out.U8(0);
}

// Reads what WriteLengthText writes. A negative length or one above kMaxSavedText fails before
// anything is allocated for the text.
bool ReadLengthText(SaveStreamInterface& stream, TextBuffer& text)
{
    int32_t length = 0;
    if (!ReadI32(stream, length) || length < 0 || length > kMaxSavedText)
        return false;
    // Cleared before the zero-length return, so an absent text replaces whatever the buffer held.
    text.Clear();
    if (length == 0)
        return true;
    std::vector<uint8_t> b;
    if (!Take(stream, b, static_cast<size_t>(length)))
        return false;
    // The text ends at the first zero byte, or at the end of the block if there is none, so the
    // search never runs past the buffer.
    text.Set(std::string(reinterpret_cast<const char*>(b.data()), strnlen(reinterpret_cast<const char*>(b.data()), b.size())));
    return true;
}

// Appends to the caller's writer and leaves the stream alone, so entries can be gathered with
// other fields and sent in one go.
void WriteAircraft(ByteWriter& out, const AircraftEntry& a)
{
    out.I32(a.entityRecord);
    out.I32(a.count);
    out.I32(a.reserved);
    out.I32(0); // where the alert table was; restoring makes a fresh one
    // The flag tells the reader whether a table follows. The table's length is not written:
    // ReadAircraft takes it from count, so a table that isn't empty must hold exactly count
    // entries, or all that follows is read from the wrong place.
    out.I16(a.alerts.empty() ? -1 : 1);
    for (const AlertEntry& e : a.alerts) {
        out.I32(e.unit);
        out.I32(e.level);
        out.I32(e.reserved);
    }
}

bool ReadAircraft(SaveStreamInterface& stream, AircraftEntry& a)
{
    std::vector<uint8_t> b;
    // Four 32-bit values and the 16-bit flag make 18 bytes. The table is read separately because
    // its size is known only after these.
    if (!Take(stream, b, 18))
        return false;
    ByteReader in(b);
    a.entityRecord = in.I32();
    a.count = in.I32();
    a.reserved = in.I32();
    // Steps over the unused slot so that the next read lands on the flag.
    in.I32();
    const int16_t flag = in.I16();
    a.alerts.clear();
    if (flag != 1)
        return true;
    // Each entry is three 32-bit values, 12 bytes, so a count of 3 reads 36 bytes. The range is
    // checked first because count comes from the stream and sizes the allocation; a flag of 1 with
    // a count of zero is refused.
    if (a.count <= 0 || a.count > AircraftEntry::kMaxCount || !Take(stream, b, static_cast<size_t>(a.count) * 12))
        return false;
    ByteReader table(b);
    a.alerts.resize(static_cast<size_t>(a.count));
    for (AlertEntry& e : a.alerts) {
        e.unit = table.I32();
        e.level = table.I32();
        e.reserved = table.I32();
    }
    return true;
}

// Writes the waypoint, then its nested waypoints depth first by calling itself. The parameter is
// not const because walking the list moves its cursor.
void SaveWaypointAt(SaveStreamInterface& stream, ScenarioWaypoint& wp)
{
    ByteWriter out;
    out.F64(wp.x);
    out.F64(wp.y);
    out.I32(wp.depth);
    out.I32(wp.speed);
    out.I32(wp.tactic);
    out.I32(wp.tacticTarget[0]);
    out.I32(wp.tacticTarget[1]);
    // Fills the gap after 36 bytes of fields, so the box starts at offset 40 and the fixed part
    // comes to the 80 bytes that RestoreWaypointAt takes.
    out.Zeros(4);
    for (double v : wp.box)
        out.F64(v);
    out.F64(wp.duration);
    out.U16(kScenarioSaveMarker);
    out.I32(wp.subWaypoints.Count());
    // The parent's fields and count must reach the stream before the loop, since each nested call
    // writes through its own writer.
    Flush(stream, out);
    wp.subWaypoints.Rewind();
    while (ScenarioWaypoint* sub = wp.subWaypoints.Next())
        SaveWaypointAt(stream, *sub);
    out.U16(kScenarioSaveMarker);
    Flush(stream, out);
}

// The depth of an outermost waypoint is 1. On failure the waypoint may be partly filled, so the
// caller should discard it.
bool RestoreWaypointAt(SaveStreamInterface& stream, ScenarioWaypoint& wp, int depth)
{
    std::vector<uint8_t> b;
    if (!Take(stream, b, 80))
        return false;
    ByteReader in(b);
    wp.x = in.F64();
    wp.y = in.F64();
    wp.depth = in.I32();
    wp.speed = in.I32();
    wp.tactic = in.I32();
    wp.tacticTarget[0] = in.I32();
    wp.tacticTarget[1] = in.I32();
    in.Skip(4);
    for (double& v : wp.box)
        v = in.F64();
    wp.duration = in.F64();
    int32_t count = 0;
    if (!ReadMarker(stream) || !ReadCount(stream, count))
        return false;
    wp.subWaypoints.Clear();
    // Bounds the recursion on damaged data. With kMaxNesting at 16, a waypoint at depth 16 is
    // accepted only if it has no nested ones.
    if (count > 0 && depth >= ScenarioWaypoint::kMaxNesting)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        auto sub = std::make_unique<ScenarioWaypoint>();
        if (!RestoreWaypointAt(stream, *sub, depth + 1))
            return false;
        // Ownership passes to the list only once the nested waypoint is complete; after an early
        // return the unique_ptr frees it.
        wp.subWaypoints.Append(sub.release());
    }
    return ReadMarker(stream);
}

// The form is a count, the waypoints and a closing marker. The count goes out first because each
// waypoint writes to the stream directly.
void SaveWaypointList(SaveStreamInterface& stream, CursorList<ScenarioWaypoint>& list)
{
    ByteWriter out;
    out.I32(list.Count());
    Flush(stream, out);
    list.Rewind();
    while (ScenarioWaypoint* wp = list.Next())
        SaveWaypointAt(stream, *wp);
    out.U16(kScenarioSaveMarker);
    Flush(stream, out);
}

bool RestoreWaypointList(SaveStreamInterface& stream, CursorList<ScenarioWaypoint>& list)
{
    int32_t count = 0;
    if (!ReadCount(stream, count))
        return false;
    list.Clear();
    for (int32_t i = 0; i < count; ++i) {
        auto wp = std::make_unique<ScenarioWaypoint>();
        if (!RestoreWaypointAt(stream, *wp, 1))
            return false;
        list.Append(wp.release());
    }
    return ReadMarker(stream);
}

// Unlike the waypoint list, this one is gathered whole in a single writer and sent once, as
// WriteAircraft does not write to the stream.
void SaveAircraftList(SaveStreamInterface& stream, CursorList<AircraftEntry>& list)
{
    ByteWriter out;
    out.I32(list.Count());
    list.Rewind();
    while (AircraftEntry* a = list.Next())
        WriteAircraft(out, *a);
    out.U16(kScenarioSaveMarker);
    Flush(stream, out);
}

bool RestoreAircraftList(SaveStreamInterface& stream, CursorList<AircraftEntry>& list)
{
    int32_t count = 0;
    if (!ReadCount(stream, count))
        return false;
    list.Clear();
    for (int32_t i = 0; i < count; ++i) {
        auto a = std::make_unique<AircraftEntry>();
        if (!ReadAircraft(stream, *a))
            return false;
        list.Append(a.release());
    }
    return ReadMarker(stream);
}

} // namespace

void SaveScenarioWaypoint(SaveStreamInterface& stream, ScenarioWaypoint& waypoint)
{
    SaveWaypointAt(stream, waypoint);
}

bool RestoreScenarioWaypoint(SaveStreamInterface& stream, ScenarioWaypoint& waypoint)
{
    return RestoreWaypointAt(stream, waypoint, 1);
}

// The fields up to the first marker go out one by one in the order and at the offsets of
// ScenarioEntityData, 992 bytes in all. Any change to that struct must be made here and in
// RestoreScenarioEntity together. The owner and the error code and text are not saved.
void SaveScenarioEntity(SaveStreamInterface& stream, ScenarioEntity& e)
{
    ByteWriter out;
    out.I32(e.hullId);
    out.I32(e.kind);
    out.F64(e.x);
    out.F64(e.y);
    out.I32(e.z);
    out.I32(e.entityRecord);
    out.I32(e.points);
    out.I32(e.group);
    out.I32(e.alliance);
    out.I32(e.prob);
    out.I32(e.course);
    out.I32(e.speed);
    WriteText(out, e.doctrine, sizeof e.doctrine);
    out.I32(e.tactic);
    out.I32(e.tacticTarget[0]);
    out.I32(e.tacticTarget[1]);
    for (double v : e.box)
        out.F64(v);
    for (double v : e.randomStartBox)
        out.F64(v);
    WriteText(out, e.uniqueName, sizeof e.uniqueName);
    WriteText(out, e.formationLeader, sizeof e.formationLeader);
    WriteText(out, e.sourceObject, sizeof e.sourceObject);
    out.I32(e.sourceObjHullId);
    out.I32(e.launchMode);
    out.I32(e.maxAvailable);
    out.I32(e.launchTime);
    out.I32(e.commsInterval);
    out.U8(e.autoDetect);
    // Stands for pad941, keeping loadoutType at offset 944.
    out.Zeros(3);
    out.I32(e.loadoutType);
    out.U8(e.isEntity);
    WriteText(out, e.headerName, sizeof e.headerName);
    out.I32(e.formationLeaderHullId);
    out.I32(e.keyPlayer);
    out.I32(e.emcon);
    out.U8(e.hasStationInterface);
    out.U8(e.driveable);
    // Stands for pad986 and rounds the block up to 992 bytes.
    out.Zeros(6);
    out.U16(kScenarioSaveMarker);
    // The fixed block has to leave the writer before the list helpers write their own bytes.
    Flush(stream, out);
    SaveWaypointList(stream, e.waypoints);
    SaveWaypointList(stream, e.transitWaypoints);
    SaveAircraftList(stream, e.aircraft);
    out.I32(e.corridors.Count());
    Flush(stream, out);
    e.corridors.Rewind();
    while (ScenarioAirCorridor* c = e.corridors.Next())
        SaveScenarioAirCorridor(stream, *c);
    out.U16(kScenarioSaveMarker);
    // 1 announces the player's briefing block, -1 says that none follows.
    out.I16(e.player ? 1 : -1);
    if (e.player) {
        // Each text has its own flag, and an empty one is just the -1 with no length after it.
        out.I16(e.player->intel.Empty() ? -1 : 1);
        if (!e.player->intel.Empty())
            WriteLengthText(out, e.player->intel);
        out.I16(e.player->tasking.Empty() ? -1 : 1);
        if (!e.player->tasking.Empty())
            WriteLengthText(out, e.player->tasking);
        out.I32(e.player->choice);
        out.U8(e.player->streamTA ? 1 : 0);
        out.U8(e.player->loadoutDSRV ? 1 : 0);
    }
    out.U16(kScenarioSaveMarker);
    Flush(stream, out);
}

// Reads in exactly the order of SaveScenarioEntity. A false result can leave the entity partly
// restored, with some lists already replaced.
bool RestoreScenarioEntity(SaveStreamInterface& stream, ScenarioEntity& e)
{
    std::vector<uint8_t> b;
    if (!Take(stream, b, sizeof(ScenarioEntityData)))
        return false;
    ByteReader in(b);
    e.hullId = in.I32();
    e.kind = in.I32();
    e.x = in.F64();
    e.y = in.F64();
    e.z = in.I32();
    e.entityRecord = in.I32();
    e.points = in.I32();
    e.group = in.I32();
    e.alliance = in.I32();
    e.prob = in.I32();
    e.course = in.I32();
    e.speed = in.I32();
    ReadText(in, e.doctrine, sizeof e.doctrine);
    e.tactic = in.I32();
    e.tacticTarget[0] = in.I32();
    e.tacticTarget[1] = in.I32();
    for (double& v : e.box)
        v = in.F64();
    for (double& v : e.randomStartBox)
        v = in.F64();
    ReadText(in, e.uniqueName, sizeof e.uniqueName);
    ReadText(in, e.formationLeader, sizeof e.formationLeader);
    ReadText(in, e.sourceObject, sizeof e.sourceObject);
    e.sourceObjHullId = in.I32();
    e.launchMode = in.I32();
    e.maxAvailable = in.I32();
    e.launchTime = in.I32();
    e.commsInterval = in.I32();
    e.autoDetect = in.U8();
    in.Skip(3);
    e.loadoutType = in.I32();
    e.isEntity = in.U8();
    ReadText(in, e.headerName, sizeof e.headerName);
    e.formationLeaderHullId = in.I32();
    e.keyPlayer = in.I32();
    e.emcon = in.I32();
    e.hasStationInterface = in.U8();
    e.driveable = in.U8();
    // The calls run from left to right and stop at the first failure, so their order here is the
    // order of the stream.
    if (!ReadMarker(stream) || !RestoreWaypointList(stream, e.waypoints) || !RestoreWaypointList(stream, e.transitWaypoints) ||
        !RestoreAircraftList(stream, e.aircraft))
        return false;
    int32_t count = 0;
    if (!ReadCount(stream, count))
        return false;
    e.corridors.Clear();
    for (int32_t i = 0; i < count; ++i) {
        auto c = std::make_unique<ScenarioAirCorridor>();
        // The owner is not in the stream, so corridors take the entity's; the caller must set
        // e.owner before restoring.
        c->owner = e.owner;
        if (!RestoreScenarioAirCorridor(stream, *c))
            return false;
        e.corridors.Append(c.release());
    }
    int16_t flag = 0;
    if (!ReadMarker(stream) || !ReadI16(stream, flag))
        return false;
    // Drops any earlier briefing, so an entity saved without one ends up without one.
    e.player.reset();
    if (flag == 1) {
        e.player = std::make_unique<PlayerBriefData>();
        for (TextBuffer* text : {&e.player->intel, &e.player->tasking}) {
            int16_t present = 0;
            // A text is read only when its flag is 1; otherwise it stays as the new
            // PlayerBriefData made it.
            if (!ReadI16(stream, present) || (present == 1 && !ReadLengthText(stream, *text)))
                return false;
        }
        // The choice takes four bytes and the two switches one each.
        if (!Take(stream, b, 6))
            return false;
        ByteReader tail(b);
        e.player->choice = tail.I32();
        e.player->streamTA = tail.U8() != 0;
        e.player->loadoutDSRV = tail.U8() != 0;
    }
    return ReadMarker(stream);
}

void SaveScenarioAirCorridor(SaveStreamInterface& stream, ScenarioAirCorridor& c)
{
    ByteWriter out;
    for (double v : {c.x1, c.y1, c.x2, c.y2})
        out.F64(v);
    for (int32_t v : c.values)
        out.I32(v);
    WriteText(out, c.name, sizeof c.name);
    out.U16(kScenarioSaveMarker);
    Flush(stream, out);
    // The aircraft list follows the corridor's own marker and ends with a marker of its own.
    SaveAircraftList(stream, c.aircraft);
}

bool RestoreScenarioAirCorridor(SaveStreamInterface& stream, ScenarioAirCorridor& c)
{
    std::vector<uint8_t> b;
    // Four doubles and four 32-bit values make 48 bytes; with the 256-byte name the block is 304.
    if (!Take(stream, b, 48 + sizeof c.name))
        return false;
    ByteReader in(b);
    c.x1 = in.F64();
    c.y1 = in.F64();
    c.x2 = in.F64();
    c.y2 = in.F64();
    for (int32_t& v : c.values)
        v = in.I32();
    ReadText(in, c.name, sizeof c.name);
    return ReadMarker(stream) && RestoreAircraftList(stream, c.aircraft);
}

// Everything fits in one writer, since neither aircraft entry writes to the stream itself.
void SaveScenarioAirStation(SaveStreamInterface& stream, const ScenarioAirStation& s)
{
    ByteWriter out;
    out.F64(s.x);
    out.F64(s.y);
    out.I32(s.z);
    WriteAircraft(out, s.first);
    WriteAircraft(out, s.second);
    out.I32(s.loadout1);
    out.I32(s.loadout2);
    WriteText(out, s.name, sizeof s.name);
    WriteText(out, s.sourceObject, sizeof s.sourceObject);
    out.I32(s.sourceObjHullId);
    out.U16(kScenarioSaveMarker);
    Flush(stream, out);
}

bool RestoreScenarioAirStation(SaveStreamInterface& stream, ScenarioAirStation& s)
{
    std::vector<uint8_t> b;
    if (!Take(stream, b, 20))
        return false;
    ByteReader in(b);
    s.x = in.F64();
    s.y = in.F64();
    s.z = in.I32();
    // The entries vary in length with their alert tables, so the station is read in pieces: 20
    // bytes, the two entries, then a tail of two loadouts, two 256-byte names and the hull id.
    if (!ReadAircraft(stream, s.first) || !ReadAircraft(stream, s.second) || !Take(stream, b, 8 + 512 + 4))
        return false;
    ByteReader tail(b);
    s.loadout1 = tail.I32();
    s.loadout2 = tail.I32();
    ReadText(tail, s.name, sizeof s.name);
    ReadText(tail, s.sourceObject, sizeof s.sourceObject);
    s.sourceObjHullId = tail.I32();
    return ReadMarker(stream);
}

// The text comes first with its own length, then 28 fixed bytes. There is no marker, so the reader
// must take exactly that many.
void SaveScenarioTextLabel(SaveStreamInterface& stream, const ScenarioTextLabel& l)
{
    ByteWriter out;
    WriteLengthText(out, l.text);
    out.F64(l.x);
    out.F64(l.y);
    out.U32(l.colour);
    out.I32(l.reserved[0]);
    out.I32(l.reserved[1]);
    Flush(stream, out);
}

bool RestoreScenarioTextLabel(SaveStreamInterface& stream, ScenarioTextLabel& l)
{
    std::vector<uint8_t> b;
    if (!ReadLengthText(stream, l.text) || !Take(stream, b, 28))
        return false;
    ByteReader in(b);
    l.x = in.F64();
    l.y = in.F64();
    l.colour = in.U32();
    l.reserved[0] = in.I32();
    l.reserved[1] = in.I32();
    return true;
}

// Writes just the two fields that ScenarioGoal adds for the mission, between two markers; the
// fields of the Goal base are not written here.
void SaveScenarioGoalTail(SaveStreamInterface& stream, const ScenarioGoal& g)
{
    ByteWriter out;
    out.U16(kScenarioSaveMarker);
    WriteText(out, g.uniqueName, sizeof g.uniqueName);
    out.I32(g.group);
    out.U16(kScenarioSaveMarker);
    Flush(stream, out);
}

bool RestoreScenarioGoalTail(SaveStreamInterface& stream, ScenarioGoal& g)
{
    std::vector<uint8_t> b;
    // The name's 256 bytes and the 32-bit group are taken as one block of 260.
    if (!ReadMarker(stream) || !Take(stream, b, sizeof g.uniqueName + 4))
        return false;
    ByteReader in(b);
    ReadText(in, g.uniqueName, sizeof g.uniqueName);
    g.group = in.I32();
    return ReadMarker(stream);
}
