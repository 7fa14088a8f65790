// The game database records that the engine reads in place and the game loads from its table
// files: one layout each, shared by the program, the engine and the tools. Links between records
// are 16-bit table indices (negative = none), never addresses.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ByteIO.h"

// Platform categories (Object record offset 24).
enum PlatformCategory : int32_t {
    kCategoryUnknown = 0,
    kCategorySub = 1,
    kCategorySurf = 2,
    kCategoryAir = 3,
    kCategoryHelo = 4,
    kCategoryMobileLand = 5,
    kCategoryLand = 6,
    kCategoryMine = 7,
    kCategoryWeapon = 8,
    kCategoryMissile = 9,
    kCategoryProjectile = 10,
    kCategoryProjectile2 = 11,
    kCategoryDownedPilot = 12,
};

// Platform types (Object record offset 28).
enum PlatformType : int32_t {
    kTypeSub = 0,
    kTypeShip = 1,
    kTypeTorpedo = 2,
    kTypeCountermeasure = 3,
    kTypeFloat = 4,
    kTypeRock = 5,
    kTypeMine = 6,
    kTypeDepthCharge = 7,
    kTypePlane = 8,
    kTypeHelo = 9,
    kTypeMissile = 10,
    kTypeBio = 11,
    kTypeShell = 12,
};

inline constexpr size_t kTagNameWidth = 20;
inline constexpr int kObjectSignatureCount = 12;
inline constexpr int kObjectLauncherSlots = 30;
inline constexpr int kObjectAirstripSlots = 10;
inline constexpr int kObjectSensorSlots = 15;
inline constexpr int kObjectRoleCount = 7;
inline constexpr int kProfileValueCount = 5;

// The platform class.
struct ObjectRecord {
    static constexpr size_t kSize = 344;
    int16_t recordId;
    char name[kTagNameWidth];
    uint8_t pad22[2];
    int32_t category;
    int32_t type;
    uint8_t designer32[40]; // the data designer's bytes (3D world, editor)
    float heightAboveWater;
    float length;
    float beam;
    float draught;
    float hullShape;
    int32_t weight;      // 0 counts as 1, negative as its magnitude / 100
    int32_t maxRange;    // yards for fuel, metres for weapons
    int32_t minRange;
    uint32_t fuelCapacity;
    int32_t buoysOrSensorMask; // platform: sensor buoys; weapon: sensor kinds that must hold the target
    int16_t strength;          // platform full strength, weapon warhead
    char doctrineName[20];
    uint8_t roles[kObjectRoleCount]; // ASW, SUW, AAW, Strike, Recon, Comms, MineSweep
    uint8_t designer141;
    uint8_t reliability; // percent
    uint8_t hitDivisor;
    int32_t significance;
    int16_t maxSpeed;  // knots
    int16_t slowSpeed; // knots
    int16_t maxPitch;  // degrees
    uint8_t pad154[2];
    int32_t maxHeight; // yards
    int32_t minHeight; // yards
    float turningRadius; // metres
    float signatures[kObjectSignatureCount];
    uint8_t designer216[4];
    int16_t launchers[kObjectLauncherSlots];
    int16_t airstrips[kObjectAirstripSlots];
    int16_t sensors[kObjectSensorSlots];
    int16_t profile;
    int16_t model3d; // index of the 3D model record with this tag name
    uint16_t targetFlags;
    uint16_t objectFlags;
    uint8_t storeByte;
    uint8_t userFlags1;
    uint8_t userFlags2;
    uint8_t designer341[3];
};

// A named platform.
struct EntityRecord {
    static constexpr size_t kSize = 58;
    static constexpr int16_t kDownedPilotRecord = 1299;
    int16_t recordNumber;
    int16_t classLink;
    char name[30];
    int16_t hullNumber;
    char tagName[kTagNameWidth];
    int16_t objectIndex;
};

struct SensorRecord {
    static constexpr size_t kSize = 180;
    int16_t recordNumber;
    char displayName[40];
    int16_t mastLink;
    int32_t kind;
    int32_t interceptKind; // 0 none
    int16_t sweepInterval; // seconds
    uint8_t pad54[2];
    int32_t curveRanges[6]; // metres
    int16_t curveValues[6];
    int16_t maxOwnSpeed; // knots
    uint8_t pad94[2];
    int32_t bandTop;    // metres
    int32_t bandBottom; // metres
    int32_t lowFrequency;
    int32_t highFrequency;
    int32_t thresholdOffset;
    uint32_t flags;
    uint8_t idLetter;     // contact-number letter ('S', 'T', ...), 0 none
    uint8_t trackerCount; // trackers the stations steer on the mount
    uint8_t trackerGroup; // first tracker channel of the mount
    uint8_t designer123;
    int32_t mountBearing; // degrees relative to the heading
    int32_t arcHalfWidth; // degrees, 0 all round
    float mountX, mountY, mountZ;
    int16_t accuracyClass;
    uint8_t pad146[2];
    float beamWidth;
    float secondBeam;
    uint8_t designer156[4];
    char name[kTagNameWidth];
};

struct LauncherRecord {
    static constexpr size_t kSize = 120;
    int16_t recordNumber;
    int16_t storeCount;
    int16_t restTrain;
    int16_t arcHalfWidth;
    int16_t restElevation;
    int16_t copiedValue;
    uint16_t flags; // 0x1 fixed stores, 0x2 arc also on the opposite side, 0x4 needs a fire-control radar
    int16_t reloadTime; // seconds
    uint8_t designer16[2];
    int16_t maxGuidedInFlight;
    int16_t rateOfFire; // per minute
    int16_t reserveReloads;
    float mountX, mountY, mountZ;
    float firstStoreX, firstStoreY, firstStoreZ;
    float lastStoreX, lastStoreY, lastStoreZ;
    int16_t rows;
    int16_t columns;
    int16_t stockCounts[4];
    int16_t weaponEntities[4]; // Entity indices, -1 none
    char name[40];
};

struct AirstripRecord {
    static constexpr size_t kSize = 96;
    int16_t recordNumber;
    uint8_t capabilities; // 0x1 recovers planes, 0x2 launches planes, 0x4 helicopters, 0x8 catapult
    uint8_t secondValue;
    float points[6][3]; // host frame: parking, three taxi points, runway start, runway end
    char name[kTagNameWidth];
};

// One entry of the database's profile link table.
struct ProfileLink {
    uint8_t kind; // 1 Class, 2 Entity, 0 removed
    uint8_t pad;
    int16_t index;
};

struct ProfileRecord {
    static constexpr size_t kSize = 44;
    int16_t recordNumber;
    char name[kTagNameWidth];
    int16_t thresholds[kProfileValueCount];
    // The propulsion lines of the demodulated noise: the first lies at bladeFigure x knots / 15 Hz,
    // with harmonics lines in all (0 and 0: no propulsion lines).
    uint8_t bladeFigure;
    uint8_t harmonics;
    uint8_t reserved34[2];
    int32_t linkCount;
    int32_t firstLink; // index of the first entry in the profile link table
};

static_assert(sizeof(ObjectRecord) == ObjectRecord::kSize && sizeof(EntityRecord) == EntityRecord::kSize &&
              sizeof(SensorRecord) == SensorRecord::kSize && sizeof(LauncherRecord) == LauncherRecord::kSize &&
              sizeof(AirstripRecord) == AirstripRecord::kSize && sizeof(ProfileRecord) == ProfileRecord::kSize &&
              sizeof(ProfileLink) == 4);
static_assert(offsetof(ObjectRecord, name) == 2 && offsetof(ObjectRecord, category) == 24 && offsetof(ObjectRecord, type) == 28 &&
              offsetof(ObjectRecord, heightAboveWater) == 72 && offsetof(ObjectRecord, hullShape) == 88 &&
              offsetof(ObjectRecord, weight) == 92 && offsetof(ObjectRecord, maxRange) == 96 &&
              offsetof(ObjectRecord, minRange) == 100 && offsetof(ObjectRecord, fuelCapacity) == 104 &&
              offsetof(ObjectRecord, buoysOrSensorMask) == 108 && offsetof(ObjectRecord, strength) == 112 &&
              offsetof(ObjectRecord, doctrineName) == 114 && offsetof(ObjectRecord, roles) == 134 &&
              offsetof(ObjectRecord, reliability) == 142 && offsetof(ObjectRecord, hitDivisor) == 143 &&
              offsetof(ObjectRecord, significance) == 144 && offsetof(ObjectRecord, maxSpeed) == 148 &&
              offsetof(ObjectRecord, slowSpeed) == 150 && offsetof(ObjectRecord, maxPitch) == 152 &&
              offsetof(ObjectRecord, maxHeight) == 156 && offsetof(ObjectRecord, minHeight) == 160 &&
              offsetof(ObjectRecord, turningRadius) == 164 && offsetof(ObjectRecord, signatures) == 168 &&
              offsetof(ObjectRecord, launchers) == 220 && offsetof(ObjectRecord, airstrips) == 280 &&
              offsetof(ObjectRecord, sensors) == 300 && offsetof(ObjectRecord, profile) == 330 &&
              offsetof(ObjectRecord, model3d) == 332 && offsetof(ObjectRecord, targetFlags) == 334 &&
              offsetof(ObjectRecord, objectFlags) == 336 && offsetof(ObjectRecord, storeByte) == 338 &&
              offsetof(ObjectRecord, userFlags1) == 339 && offsetof(ObjectRecord, userFlags2) == 340);
static_assert(offsetof(EntityRecord, classLink) == 2 && offsetof(EntityRecord, name) == 4 &&
              offsetof(EntityRecord, hullNumber) == 34 && offsetof(EntityRecord, tagName) == 36 &&
              offsetof(EntityRecord, objectIndex) == 56);
static_assert(offsetof(SensorRecord, displayName) == 2 && offsetof(SensorRecord, mastLink) == 42 &&
              offsetof(SensorRecord, kind) == 44 && offsetof(SensorRecord, interceptKind) == 48 &&
              offsetof(SensorRecord, sweepInterval) == 52 && offsetof(SensorRecord, curveRanges) == 56 &&
              offsetof(SensorRecord, curveValues) == 80 && offsetof(SensorRecord, maxOwnSpeed) == 92 &&
              offsetof(SensorRecord, bandTop) == 96 && offsetof(SensorRecord, bandBottom) == 100 &&
              offsetof(SensorRecord, lowFrequency) == 104 && offsetof(SensorRecord, highFrequency) == 108 &&
              offsetof(SensorRecord, thresholdOffset) == 112 && offsetof(SensorRecord, flags) == 116 &&
              offsetof(SensorRecord, idLetter) == 120 && offsetof(SensorRecord, trackerGroup) == 122 &&
              offsetof(SensorRecord, mountBearing) == 124 && offsetof(SensorRecord, arcHalfWidth) == 128 &&
              offsetof(SensorRecord, mountX) == 132 && offsetof(SensorRecord, mountZ) == 140 &&
              offsetof(SensorRecord, accuracyClass) == 144 && offsetof(SensorRecord, beamWidth) == 148 &&
              offsetof(SensorRecord, secondBeam) == 152 && offsetof(SensorRecord, name) == 160);
static_assert(offsetof(LauncherRecord, storeCount) == 2 && offsetof(LauncherRecord, restTrain) == 4 &&
              offsetof(LauncherRecord, arcHalfWidth) == 6 && offsetof(LauncherRecord, restElevation) == 8 &&
              offsetof(LauncherRecord, copiedValue) == 10 && offsetof(LauncherRecord, flags) == 12 &&
              offsetof(LauncherRecord, reloadTime) == 14 && offsetof(LauncherRecord, maxGuidedInFlight) == 18 &&
              offsetof(LauncherRecord, rateOfFire) == 20 && offsetof(LauncherRecord, reserveReloads) == 22 &&
              offsetof(LauncherRecord, mountX) == 24 && offsetof(LauncherRecord, firstStoreX) == 36 &&
              offsetof(LauncherRecord, lastStoreX) == 48 && offsetof(LauncherRecord, rows) == 60 &&
              offsetof(LauncherRecord, columns) == 62 && offsetof(LauncherRecord, stockCounts) == 64 &&
              offsetof(LauncherRecord, weaponEntities) == 72 && offsetof(LauncherRecord, name) == 80);
static_assert(offsetof(AirstripRecord, capabilities) == 2 && offsetof(AirstripRecord, secondValue) == 3 &&
              offsetof(AirstripRecord, points) == 4 && offsetof(AirstripRecord, name) == 76);
static_assert(offsetof(ProfileRecord, name) == 2 && offsetof(ProfileRecord, thresholds) == 22 &&
              offsetof(ProfileRecord, bladeFigure) == 32 && offsetof(ProfileRecord, harmonics) == 33 &&
              offsetof(ProfileRecord, linkCount) == 36 && offsetof(ProfileRecord, firstLink) == 40);

// One table handed over in place. At answers null for an index outside the table.
template <typename Record>
struct DatabaseTable {
    const Record* records = nullptr;
    int32_t count = 0;

    DatabaseTable() = default;
    DatabaseTable(const Record* r, int32_t n) : records(r), count(r && n > 0 ? n : 0) {}
    explicit DatabaseTable(const std::vector<Record>& v) : DatabaseTable(v.data(), static_cast<int32_t>(v.size())) {}
    const Record* At(int index) const { return index >= 0 && index < count ? &records[index] : nullptr; }
};

// Field-by-field little-endian forms. A read fails (and leaves the record zeroed past the
// failure) when the reader runs short; a write appends exactly kSize bytes.
bool ReadRecord(platform::ByteReader& in, ObjectRecord& out);
bool ReadRecord(platform::ByteReader& in, EntityRecord& out);
bool ReadRecord(platform::ByteReader& in, SensorRecord& out);
bool ReadRecord(platform::ByteReader& in, LauncherRecord& out);
bool ReadRecord(platform::ByteReader& in, AirstripRecord& out);
bool ReadRecord(platform::ByteReader& in, ProfileRecord& out);
bool ReadRecord(platform::ByteReader& in, ProfileLink& out);
void WriteRecord(platform::ByteWriter& out, const ObjectRecord& r);
void WriteRecord(platform::ByteWriter& out, const EntityRecord& r);
void WriteRecord(platform::ByteWriter& out, const SensorRecord& r);
void WriteRecord(platform::ByteWriter& out, const LauncherRecord& r);
void WriteRecord(platform::ByteWriter& out, const AirstripRecord& r);
void WriteRecord(platform::ByteWriter& out, const ProfileRecord& r);
void WriteRecord(platform::ByteWriter& out, const ProfileLink& r);

// The links of a profile inside the database's link table; empty when they do not lie inside it.
struct ProfileLinkRange {
    const ProfileLink* first = nullptr;
    int32_t count = 0;
};
ProfileLinkRange ProfileLinks(const ProfileRecord& profile, const std::vector<ProfileLink>& table);

// A text field as a bounded string (never reads past the field).
std::string RecordText(const char* field, size_t width);
template <size_t N>
std::string RecordText(const char (&field)[N]) { return RecordText(field, N); }
// Writes a text into a field: cut to width - 1 bytes, the rest zero.
void SetRecordText(char* field, size_t width, const char* text);
template <size_t N>
void SetRecordText(char (&field)[N], const char* text) { SetRecordText(field, N, text); }

// What the game makes consistent in the Object table before the engine sees it: strength at
// least 1, a turning radius of 0 becomes 1000 m (not for torpedoes, planes, helicopters and
// missiles), a range of 0 becomes 25000 for torpedoes and missiles.
void NormalizeForEngine(ObjectRecord& object);
void NormalizeForEngine(std::vector<ObjectRecord>& objects);

// The records the engine does not read: the game and the stations read them through the
// database. Record numbers and links as above.
struct CountryRecord {
    static constexpr size_t kSize = 56;
    int16_t recordNumber;
    char name[50];
    char abbreviation[4];
};

struct ClassRecord {
    static constexpr size_t kSize = 68;
    int16_t recordNumber;
    int16_t countryLink;
    int32_t platformType;   // category codes as the Object record's; 0 in the file: taken from the first entity
    int16_t defaultAircraft; // index of the default ship-based aircraft record, set at run time
    char name[40];
    char designation[18];
};

struct MastRecord {
    static constexpr size_t kSize = 96;
    int16_t recordNumber;
    char name[kTagNameWidth];
    int16_t raiseTime;  // seconds for a full raise or lower
    int16_t maxSpeed;   // knots with the mast out under water, 0 no limit
    int16_t floatSpeed; // knots
    int16_t sinkSpeed;  // knots
    uint8_t designer30[46];
    int32_t kind; // 0 hull mast, 1 towed cable, 2 floating cable
    float baseX, baseY, baseZ;
    int16_t lengthFeet;
    int16_t segmentLength; // metres
};

struct Model3DRecord {
    static constexpr size_t kSize = 956;
    char tagName[kTagNameWidth];
    char model[kTagNameWidth];
    char secondModel[kTagNameWidth];
    char thirdModel[40];
    char text100[40];
    float value140;
    uint8_t designer144[8];
    int32_t value152;
    uint8_t designer156[800]; // read by the 3D world
};

struct ShipbasedAircraftSlot {
    int16_t entityLink; // Entity record number in the file, index once linked
    int16_t count;      // 0 ends the list
};

struct ShipbasedAircraftRecord {
    static constexpr size_t kSize = 34;
    static constexpr int kSlots = 7;
    int16_t recordNumber;
    int16_t classRecord; // stays a record number
    uint8_t isDefault;
    uint8_t pad5;
    ShipbasedAircraftSlot slots[kSlots];
};

static_assert(sizeof(CountryRecord) == CountryRecord::kSize && sizeof(ClassRecord) == ClassRecord::kSize &&
              sizeof(MastRecord) == MastRecord::kSize && sizeof(Model3DRecord) == Model3DRecord::kSize &&
              sizeof(ShipbasedAircraftRecord) == ShipbasedAircraftRecord::kSize);
static_assert(offsetof(CountryRecord, abbreviation) == 52 && offsetof(ClassRecord, platformType) == 4 &&
              offsetof(ClassRecord, defaultAircraft) == 8 && offsetof(ClassRecord, name) == 10 &&
              offsetof(ClassRecord, designation) == 50);
static_assert(offsetof(MastRecord, raiseTime) == 22 && offsetof(MastRecord, sinkSpeed) == 28 && offsetof(MastRecord, kind) == 76 &&
              offsetof(MastRecord, baseX) == 80 && offsetof(MastRecord, lengthFeet) == 92 && offsetof(MastRecord, segmentLength) == 94);
static_assert(offsetof(Model3DRecord, secondModel) == 40 && offsetof(Model3DRecord, thirdModel) == 60 &&
              offsetof(Model3DRecord, text100) == 100 && offsetof(Model3DRecord, value140) == 140 &&
              offsetof(Model3DRecord, value152) == 152);
static_assert(offsetof(ShipbasedAircraftRecord, isDefault) == 4 && offsetof(ShipbasedAircraftRecord, slots) == 6);

bool ReadRecord(platform::ByteReader& in, CountryRecord& out);
bool ReadRecord(platform::ByteReader& in, ClassRecord& out);
bool ReadRecord(platform::ByteReader& in, MastRecord& out);
bool ReadRecord(platform::ByteReader& in, Model3DRecord& out);
bool ReadRecord(platform::ByteReader& in, ShipbasedAircraftRecord& out);
void WriteRecord(platform::ByteWriter& out, const CountryRecord& r);
void WriteRecord(platform::ByteWriter& out, const ClassRecord& r);
void WriteRecord(platform::ByteWriter& out, const MastRecord& r);
void WriteRecord(platform::ByteWriter& out, const Model3DRecord& r);
void WriteRecord(platform::ByteWriter& out, const ShipbasedAircraftRecord& r);
