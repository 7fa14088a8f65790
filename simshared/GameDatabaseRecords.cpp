// Field-by-field forms of the shared database records and the game's fix-ups for the engine.
#include "simshared/GameDatabaseRecords.h"

#include <cstring>

using platform::ByteReader;
using platform::ByteWriter;

namespace {

// Moves database records between their structs and a byte stream one field at a time, so the
// stream follows the listed calls and not the memory of the host. The ReadRecord and WriteRecord
// of a type name the same fields in the same order and widths; a change to one must be made in the
// other and in the struct's kSize and offset checks. Padding and designer bytes travel too, so
// they survive a load and a save. The remaining functions find a profile's links, convert
// fixed-width texts and adjust Object records before the engine uses them.
void ReadText(ByteReader& in, char* field, size_t width)
{
    in.Bytes(field, width);
}
// Writes the full width, including the bytes after a terminator, so the field that follows keeps
// its offset.
void WriteText(ByteWriter& out, const char* field, size_t width)
{
    out.Raw(field, width);
}
// The array's declared length sets how many values are taken: the 30 launcher slots consume 60
// bytes. Changing a slot count in the header therefore changes the stream format as well.
template <typename T, size_t N>
void ReadI16s(ByteReader& in, T (&v)[N])
{
    for (auto& x : v)
        x = in.I16();
}
template <typename T, size_t N>
void WriteI16s(ByteWriter& out, const T (&v)[N])
{
    for (auto x : v)
        out.I16(x);
}

} // namespace

// Single reads are not checked; the reader's state is asked once at the end. A caller has to test
// the result before using the record, which may be only partly filled.
bool ReadRecord(ByteReader& in, ObjectRecord& r)
{
    // Clears what the caller's record held, so nothing of an earlier record is left behind when
    // the read runs short.
    r = {};
    r.recordId = in.I16();
    ReadText(in, r.name, sizeof r.name);
    // The name ends at offset 22 and category starts at 24; these two bytes must be consumed or
    // all later fields would shift.
    in.Bytes(r.pad22, sizeof r.pad22);
    r.category = in.I32();
    r.type = in.I32();
    in.Bytes(r.designer32, sizeof r.designer32);
    r.heightAboveWater = in.F32();
    r.length = in.F32();
    r.beam = in.F32();
    r.draught = in.F32();
    r.hullShape = in.F32();
    r.weight = in.I32();
    r.maxRange = in.I32();
    r.minRange = in.I32();
    r.fuelCapacity = in.U32();
    r.buoysOrSensorMask = in.I32();
    r.strength = in.I16();
    ReadText(in, r.doctrineName, sizeof r.doctrineName);
    in.Bytes(r.roles, sizeof r.roles);
    r.designer141 = in.U8();
    r.reliability = in.U8();
    r.hitDivisor = in.U8();
    r.significance = in.I32();
    r.maxSpeed = in.I16();
    r.slowSpeed = in.I16();
    r.maxPitch = in.I16();
    in.Bytes(r.pad154, sizeof r.pad154);
    r.maxHeight = in.I32();
    r.minHeight = in.I32();
    r.turningRadius = in.F32();
    // Twelve floats, 48 bytes, covering offsets 168 to 216.
    for (auto& s : r.signatures)
        s = in.F32();
    in.Bytes(r.designer216, sizeof r.designer216);
    // The three link lists hold 30, 10 and 15 slots, 110 bytes in all, which leads from offset 220
    // to profile at 330. Unused slots are stored too.
    ReadI16s(in, r.launchers);
    ReadI16s(in, r.airstrips);
    ReadI16s(in, r.sensors);
    r.profile = in.I16();
    r.model3d = in.I16();
    r.targetFlags = in.U16();
    r.objectFlags = in.U16();
    // From here on single bytes: three named ones at 338 to 340, then three designer bytes that
    // fill the record to 344.
    r.storeByte = in.U8();
    r.userFlags1 = in.U8();
    r.userFlags2 = in.U8();
    in.Bytes(r.designer341, sizeof r.designer341);
    return in.Ok();
}

// Must mirror the reader above call for call. A swap of two fields of equal width would still give
// 344 bytes and pass the size checks, yet load wrong values.
void WriteRecord(ByteWriter& out, const ObjectRecord& r)
{
    out.I16(r.recordId);
    WriteText(out, r.name, sizeof r.name);
    out.Raw(r.pad22, sizeof r.pad22);
    out.I32(r.category);
    out.I32(r.type);
    out.Raw(r.designer32, sizeof r.designer32);
    out.F32(r.heightAboveWater);
    out.F32(r.length);
    out.F32(r.beam);
    out.F32(r.draught);
    out.F32(r.hullShape);
    out.I32(r.weight);
    out.I32(r.maxRange);
    out.I32(r.minRange);
    out.U32(r.fuelCapacity);
    out.I32(r.buoysOrSensorMask);
    out.I16(r.strength);
    WriteText(out, r.doctrineName, sizeof r.doctrineName);
    out.Raw(r.roles, sizeof r.roles);
    out.U8(r.designer141);
    out.U8(r.reliability);
    out.U8(r.hitDivisor);
    out.I32(r.significance);
    out.I16(r.maxSpeed);
    out.I16(r.slowSpeed);
    out.I16(r.maxPitch);
    out.Raw(r.pad154, sizeof r.pad154);
    out.I32(r.maxHeight);
    out.I32(r.minHeight);
    out.F32(r.turningRadius);
    for (float s : r.signatures)
        out.F32(s);
    out.Raw(r.designer216, sizeof r.designer216);
    WriteI16s(out, r.launchers);
    WriteI16s(out, r.airstrips);
    WriteI16s(out, r.sensors);
    out.I16(r.profile);
    out.I16(r.model3d);
    out.U16(r.targetFlags);
    out.U16(r.objectFlags);
    out.U8(r.storeByte);
    out.U8(r.userFlags1);
    out.U8(r.userFlags2);
    out.Raw(r.designer341, sizeof r.designer341);
}

// This layout needs no padding, as nothing in it is wider than 16 bits: 2 + 2 + 30 + 2 + 20 + 2 =
// 58 bytes.
bool ReadRecord(ByteReader& in, EntityRecord& r)
{
    r = {};
    r.recordNumber = in.I16();
    r.classLink = in.I16();
    ReadText(in, r.name, sizeof r.name);
    r.hullNumber = in.I16();
    ReadText(in, r.tagName, sizeof r.tagName);
    r.objectIndex = in.I16();
    return in.Ok();
}

void WriteRecord(ByteWriter& out, const EntityRecord& r)
{
    out.I16(r.recordNumber);
    out.I16(r.classLink);
    WriteText(out, r.name, sizeof r.name);
    out.I16(r.hullNumber);
    WriteText(out, r.tagName, sizeof r.tagName);
    out.I16(r.objectIndex);
}

bool ReadRecord(ByteReader& in, SensorRecord& r)
{
    r = {};
    r.recordNumber = in.I16();
    ReadText(in, r.displayName, sizeof r.displayName);
    r.mastLink = in.I16();
    r.kind = in.I32();
    r.interceptKind = in.I32();
    r.sweepInterval = in.I16();
    // Fills offsets 54 and 55, so that the 32-bit ranges start at 56, a multiple of four.
    in.Bytes(r.pad54, sizeof r.pad54);
    // All six ranges (24 bytes) come before all six values (12 bytes); one loop reading them in
    // pairs would break the format.
    for (auto& v : r.curveRanges)
        v = in.I32();
    ReadI16s(in, r.curveValues);
    r.maxOwnSpeed = in.I16();
    in.Bytes(r.pad94, sizeof r.pad94);
    r.bandTop = in.I32();
    r.bandBottom = in.I32();
    r.lowFrequency = in.I32();
    r.highFrequency = in.I32();
    r.thresholdOffset = in.I32();
    r.flags = in.U32();
    r.idLetter = in.U8();
    r.trackerCount = in.U8();
    r.trackerGroup = in.U8();
    r.designer123 = in.U8();
    r.mountBearing = in.I32();
    r.arcHalfWidth = in.I32();
    r.mountX = in.F32();
    r.mountY = in.F32();
    r.mountZ = in.F32();
    r.accuracyClass = in.I16();
    // accuracyClass ends at 146 and beamWidth starts at 148.
    in.Bytes(r.pad146, sizeof r.pad146);
    r.beamWidth = in.F32();
    r.secondBeam = in.F32();
    in.Bytes(r.designer156, sizeof r.designer156);
    ReadText(in, r.name, sizeof r.name);
    return in.Ok();
}

void WriteRecord(ByteWriter& out, const SensorRecord& r)
{
    out.I16(r.recordNumber);
    WriteText(out, r.displayName, sizeof r.displayName);
    out.I16(r.mastLink);
    out.I32(r.kind);
    out.I32(r.interceptKind);
    out.I16(r.sweepInterval);
    out.Raw(r.pad54, sizeof r.pad54);
    for (int32_t v : r.curveRanges)
        out.I32(v);
    WriteI16s(out, r.curveValues);
    out.I16(r.maxOwnSpeed);
    out.Raw(r.pad94, sizeof r.pad94);
    out.I32(r.bandTop);
    out.I32(r.bandBottom);
    out.I32(r.lowFrequency);
    out.I32(r.highFrequency);
    out.I32(r.thresholdOffset);
    out.U32(r.flags);
    out.U8(r.idLetter);
    out.U8(r.trackerCount);
    out.U8(r.trackerGroup);
    out.U8(r.designer123);
    out.I32(r.mountBearing);
    out.I32(r.arcHalfWidth);
    out.F32(r.mountX);
    out.F32(r.mountY);
    out.F32(r.mountZ);
    out.I16(r.accuracyClass);
    out.Raw(r.pad146, sizeof r.pad146);
    out.F32(r.beamWidth);
    out.F32(r.secondBeam);
    out.Raw(r.designer156, sizeof r.designer156);
    WriteText(out, r.name, sizeof r.name);
}

bool ReadRecord(ByteReader& in, LauncherRecord& r)
{
    r = {};
    r.recordNumber = in.I16();
    r.storeCount = in.I16();
    r.restTrain = in.I16();
    r.arcHalfWidth = in.I16();
    r.restElevation = in.I16();
    r.copiedValue = in.I16();
    r.flags = in.U16();
    r.reloadTime = in.I16();
    in.Bytes(r.designer16, sizeof r.designer16);
    r.maxGuidedInFlight = in.I16();
    r.rateOfFire = in.I16();
    r.reserveReloads = in.I16();
    // The order inside the braces is the stream order. Pointers are listed because a list of
    // floats would hold copies and the record would stay unfilled. Nine floats take 36 bytes, from
    // offset 24 to rows at 60.
    for (float* f : {&r.mountX, &r.mountY, &r.mountZ, &r.firstStoreX, &r.firstStoreY, &r.firstStoreZ,
                     &r.lastStoreX, &r.lastStoreY, &r.lastStoreZ})
        *f = in.F32();
    r.rows = in.I16();
    r.columns = in.I16();
    ReadI16s(in, r.stockCounts);
    ReadI16s(in, r.weaponEntities);
    ReadText(in, r.name, sizeof r.name);
    return in.Ok();
}

void WriteRecord(ByteWriter& out, const LauncherRecord& r)
{
    out.I16(r.recordNumber);
    out.I16(r.storeCount);
    out.I16(r.restTrain);
    out.I16(r.arcHalfWidth);
    out.I16(r.restElevation);
    out.I16(r.copiedValue);
    out.U16(r.flags);
    out.I16(r.reloadTime);
    out.Raw(r.designer16, sizeof r.designer16);
    out.I16(r.maxGuidedInFlight);
    out.I16(r.rateOfFire);
    out.I16(r.reserveReloads);
    // Copies are enough for writing, but their order must stay that of the reader's pointer list.
    for (float f : {r.mountX, r.mountY, r.mountZ, r.firstStoreX, r.firstStoreY, r.firstStoreZ, r.lastStoreX,
                    r.lastStoreY, r.lastStoreZ})
        out.F32(f);
    out.I16(r.rows);
    out.I16(r.columns);
    WriteI16s(out, r.stockCounts);
    WriteI16s(out, r.weaponEntities);
    WriteText(out, r.name, sizeof r.name);
}

bool ReadRecord(ByteReader& in, AirstripRecord& r)
{
    r = {};
    r.recordNumber = in.I16();
    r.capabilities = in.U8();
    r.secondValue = in.U8();
    // Point by point, three coordinates each: 6 x 3 floats are 72 bytes, from offset 4 to the name
    // at 76.
    for (auto& p : r.points)
        for (float& v : p)
            v = in.F32();
    ReadText(in, r.name, sizeof r.name);
    return in.Ok();
}

void WriteRecord(ByteWriter& out, const AirstripRecord& r)
{
    out.I16(r.recordNumber);
    out.U8(r.capabilities);
    out.U8(r.secondValue);
    for (const auto& p : r.points)
        for (float v : p)
            out.F32(v);
    WriteText(out, r.name, sizeof r.name);
}

bool ReadRecord(ByteReader& in, ProfileRecord& r)
{
    r = {};
    r.recordNumber = in.I16();
    ReadText(in, r.name, sizeof r.name);
    ReadI16s(in, r.thresholds);
    r.bladeFigure = in.U8();
    r.harmonics = in.U8();
    in.Bytes(r.reserved34, sizeof r.reserved34);
    // The count is stored ahead of the first index. Both are taken as they stand; ProfileLinks
    // tests them against the link table.
    r.linkCount = in.I32();
    r.firstLink = in.I32();
    return in.Ok();
}

void WriteRecord(ByteWriter& out, const ProfileRecord& r)
{
    out.I16(r.recordNumber);
    WriteText(out, r.name, sizeof r.name);
    WriteI16s(out, r.thresholds);
    out.U8(r.bladeFigure);
    out.U8(r.harmonics);
    out.Raw(r.reserved34, sizeof r.reserved34);
    out.I32(r.linkCount);
    out.I32(r.firstLink);
}

// A link entry is four bytes; its struct has no kSize, so the header checks the size against 4
// directly.
bool ReadRecord(ByteReader& in, ProfileLink& r)
{
    r = {};
    r.kind = in.U8();
    r.pad = in.U8();
    r.index = in.I16();
    return in.Ok();
}

void WriteRecord(ByteWriter& out, const ProfileLink& r)
{
    out.U8(r.kind);
    out.U8(r.pad);
    out.I16(r.index);
}

// A range that only partly fits is refused whole, not shortened. With a table of 10 entries, first
// 8 and count 2 is accepted, while first 8 and count 3 gives 11 and an empty range.
ProfileLinkRange ProfileLinks(const ProfileRecord& profile, const std::vector<ProfileLink>& table)
{
    // Widened to 64 bits so that the sum below cannot overflow, as 2147483647 + 1 would in 32
    // bits.
    const int64_t first = profile.firstLink;
    const int64_t count = profile.linkCount;
    if (first < 0 || count <= 0 || first + count > static_cast<int64_t>(table.size()))
        return {};
    // Points into the caller's table and owns nothing, so it holds only while that vector lives
    // and is not reallocated.
    return {table.data() + first, static_cast<int32_t>(count)};
}

// A field filled to its last byte needs no terminator: a 4-byte abbreviation with four letters
// gives all four. A null field gives an empty string.
std::string RecordText(const char* field, size_t width)
{
    if (!field)
        return {};
    size_t n = 0;
    // The width is tested first, so the byte after the field is not touched.
    while (n < width && field[n] != 0)
        ++n;
    return std::string(field, n);
}

void SetRecordText(char* field, size_t width, const char* text)
{
    if (!field || width == 0)
        return;
    // Comes before the null test, so a null text empties the field. It also provides the
    // terminator and the zero tail. The text must not lie inside the field itself, as it would be
    // wiped here before being copied.
    std::memset(field, 0, width);
    if (!text)
        return;
    size_t n = 0;
    // Keeps the last byte free for the terminator: a 20-byte field takes at most 19 bytes of text,
    // a 1-byte field none.
    while (n + 1 < width && text[n] != 0)
        ++n;
    std::memcpy(field, text, n);
}

// Works in place, and a second pass changes nothing, since no replacement value meets its own
// condition again.
void NormalizeForEngine(ObjectRecord& object)
{
    // Catches negative strengths as well as zero: -5 becomes 1.
    if (object.strength < 1)
        object.strength = 1;
    const int32_t type = object.type;
    const bool steersWithoutRadius = type == kTypeTorpedo || type == kTypePlane || type == kTypeHelo || type == kTypeMissile;
    // Only an exact zero counts as unset; any other radius is kept. The four excluded types keep
    // their zero.
    if (object.turningRadius == 0.0f && !steersWithoutRadius)
        object.turningRadius = 1000.0f;
    // A zero range on any other type, such as a ship, stays zero.
    if (object.maxRange == 0 && (type == kTypeTorpedo || type == kTypeMissile))
        object.maxRange = 25000;
}

void NormalizeForEngine(std::vector<ObjectRecord>& objects)
{
    // By reference, as a copy would lose the changes.
    for (auto& o : objects)
        NormalizeForEngine(o);
}

bool ReadRecord(ByteReader& in, CountryRecord& r)
{
    r = {};
    r.recordNumber = in.I16();
    ReadText(in, r.name, sizeof r.name);
    ReadText(in, r.abbreviation, sizeof r.abbreviation);
    return in.Ok();
}

void WriteRecord(ByteWriter& out, const CountryRecord& r)
{
    out.I16(r.recordNumber);
    WriteText(out, r.name, sizeof r.name);
    WriteText(out, r.abbreviation, sizeof r.abbreviation);
}

bool ReadRecord(ByteReader& in, ClassRecord& r)
{
    r = {};
    r.recordNumber = in.I16();
    r.countryLink = in.I16();
    r.platformType = in.I32();
    // Set at run time according to the header, but still part of the stored layout, so its two
    // bytes have to be read here.
    r.defaultAircraft = in.I16();
    ReadText(in, r.name, sizeof r.name);
    ReadText(in, r.designation, sizeof r.designation);
    return in.Ok();
}

void WriteRecord(ByteWriter& out, const ClassRecord& r)
{
    out.I16(r.recordNumber);
    out.I16(r.countryLink);
    out.I32(r.platformType);
    out.I16(r.defaultAircraft);
    WriteText(out, r.name, sizeof r.name);
    WriteText(out, r.designation, sizeof r.designation);
}

bool ReadRecord(ByteReader& in, MastRecord& r)
{
    r = {};
    r.recordNumber = in.I16();
    ReadText(in, r.name, sizeof r.name);
    r.raiseTime = in.I16();
    r.maxSpeed = in.I16();
    r.floatSpeed = in.I16();
    r.sinkSpeed = in.I16();
    // These 46 bytes span offsets 30 to 76, where kind begins.
    in.Bytes(r.designer30, sizeof r.designer30);
    r.kind = in.I32();
    r.baseX = in.F32();
    r.baseY = in.F32();
    r.baseZ = in.F32();
    r.lengthFeet = in.I16();
    r.segmentLength = in.I16();
    return in.Ok();
}

void WriteRecord(ByteWriter& out, const MastRecord& r)
{
    out.I16(r.recordNumber);
    WriteText(out, r.name, sizeof r.name);
    out.I16(r.raiseTime);
    out.I16(r.maxSpeed);
    out.I16(r.floatSpeed);
    out.I16(r.sinkSpeed);
    out.Raw(r.designer30, sizeof r.designer30);
    out.I32(r.kind);
    out.F32(r.baseX);
    out.F32(r.baseY);
    out.F32(r.baseZ);
    out.I16(r.lengthFeet);
    out.I16(r.segmentLength);
}

bool ReadRecord(ByteReader& in, Model3DRecord& r)
{
    r = {};
    // Unlike the other named records this one has no record number and starts with its tag name.
    // The five texts take 20 + 20 + 20 + 40 + 40 bytes, which puts value140 at offset 140.
    ReadText(in, r.tagName, sizeof r.tagName);
    ReadText(in, r.model, sizeof r.model);
    ReadText(in, r.secondModel, sizeof r.secondModel);
    ReadText(in, r.thirdModel, sizeof r.thirdModel);
    ReadText(in, r.text100, sizeof r.text100);
    r.value140 = in.F32();
    in.Bytes(r.designer144, sizeof r.designer144);
    r.value152 = in.I32();
    // By far the largest part of the record: 800 bytes, from 156 to the end at 956.
    in.Bytes(r.designer156, sizeof r.designer156);
    return in.Ok();
}

void WriteRecord(ByteWriter& out, const Model3DRecord& r)
{
    WriteText(out, r.tagName, sizeof r.tagName);
    WriteText(out, r.model, sizeof r.model);
    WriteText(out, r.secondModel, sizeof r.secondModel);
    WriteText(out, r.thirdModel, sizeof r.thirdModel);
    WriteText(out, r.text100, sizeof r.text100);
    out.F32(r.value140);
    out.Raw(r.designer144, sizeof r.designer144);
    out.I32(r.value152);
    out.Raw(r.designer156, sizeof r.designer156);
}

bool ReadRecord(ByteReader& in, ShipbasedAircraftRecord& r)
{
    r = {};
    r.recordNumber = in.I16();
    r.classRecord = in.I16();
    r.isDefault = in.U8();
    r.pad5 = in.U8();
    // Takes all seven slots, even those after a count of 0 that ends the list, because the record
    // has a fixed size: 6 + 7 x 4 = 34 bytes.
    for (auto& slot : r.slots) {
        slot.entityLink = in.I16();
        slot.count = in.I16();
    }
    return in.Ok();
}

void WriteRecord(ByteWriter& out, const ShipbasedAircraftRecord& r)
{
    out.I16(r.recordNumber);
    out.I16(r.classRecord);
    out.U8(r.isDefault);
    out.U8(r.pad5);
    // Writes the unused slots as well, so the next record starts where a reader expects it.
    for (const auto& slot : r.slots) {
        out.I16(slot.entityLink);
        out.I16(slot.count);
    }
}
