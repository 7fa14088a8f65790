// Small in-memory game databases for tests and enginerun.
#include "engine/core/GameDatabaseBuilder.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Builds database records in memory and links them by index. The basic Add methods number a
// record, fill its defaults and append it to its vector; the ready-made classes call them for the
// parts first, then for the object, and last for the entity that points to it. A part has to exist
// before its index can be stored, so the order of those calls matters. Addresses normalizes the
// objects in place and then describes the vectors' own storage to the engine.
template <typename Record>
int16_t Append(std::vector<Record>& table, const Record& r)
{
    table.push_back(r);
    return static_cast<int16_t>(table.size() - 1);
}

// An empty table gives a null pointer with count 0. Otherwise the pointer leads into the vector
// itself, so a later append that reallocates leaves it dangling.
template <typename Record>
DatabaseTableRef RefOf(const std::vector<Record>& table)
{
    return DatabaseTableRef{table.empty() ? nullptr : table.data(), static_cast<int32_t>(table.size()), 0};
}

} // namespace

int16_t GameDatabaseBuilder::AddSensor(const char* name, int32_t kind, int32_t rangeMetres, int16_t sweepSeconds)
{
    SensorRecord s{};
    // Numbers start at 1 while indices start at 0: the first sensor is number 1 at index 0. The
    // size is read before the append, hence the + 1.
    s.recordNumber = static_cast<int16_t>(sensors.size() + 1);
    s.mastLink = -1;
    SetRecordText(s.displayName, name);
    SetRecordText(s.name, name);
    s.kind = kind;
    s.sweepInterval = sweepSeconds;
    // A performance curve falling from full value at the hull to nothing at the range.
    const int32_t fractions[6] = {0, 10, 25, 50, 75, 100};
    const int16_t values[6] = {100, 90, 70, 45, 20, 0};
    for (int i = 0; i < 6; ++i) {
        // Divides before multiplying, so the range counts in whole hundreds of metres: 2000 gives
        // 0, 200, 500, 1000, 1500, 2000, while 2050 gives the same points and anything under 100
        // gives all zeros.
        s.curveRanges[i] = rangeMetres / 100 * fractions[i];
        s.curveValues[i] = values[i];
    }
    s.maxOwnSpeed = 30;
    s.bandTop = 30000;
    s.bandBottom = -1000;
    s.lowFrequency = 50;
    s.highFrequency = 10000;
    s.flags = 0x1;
    s.beamWidth = 3.0f;
    s.secondBeam = 3.0f;
    return Append(sensors, s);
}

int16_t GameDatabaseBuilder::AddLauncher(const char* name, int16_t weaponEntity, int16_t stores)
{
    LauncherRecord l{};
    l.recordNumber = static_cast<int16_t>(launchers.size() + 1);
    SetRecordText(l.name, name);
    l.storeCount = stores;
    l.arcHalfWidth = 180;
    l.flags = 0x1;
    l.reloadTime = 60;
    l.maxGuidedInFlight = 2;
    l.rateOfFire = 4;
    l.reserveReloads = 0;
    l.rows = 1;
    // One row with a column for each store, so rows times columns agrees with storeCount and with
    // the stock of the first weapon slot.
    l.columns = stores;
    l.stockCounts[0] = stores;
    // Zero is a valid entity index, so the unused slots must be -1 or they would all name the
    // first entity.
    for (auto& e : l.weaponEntities)
        e = -1;
    l.weaponEntities[0] = weaponEntity;
    return Append(launchers, l);
}

// Takes the record by value, so numbering it leaves the caller's copy alone. Its weapon links are
// stored as given, without a check.
int16_t GameDatabaseBuilder::AddLauncher(LauncherRecord record)
{
    record.recordNumber = static_cast<int16_t>(launchers.size() + 1);
    return Append(launchers, record);
}

int16_t GameDatabaseBuilder::AddAirstrip(uint8_t capabilities)
{
    AirstripRecord a{};
    a.recordNumber = static_cast<int16_t>(airstrips.size() + 1);
    a.capabilities = capabilities;
    // Parking aft, a short taxi line, a deck run forward.
    const float ys[6] = {-40, -30, -20, -10, -5, 40};
    // Only elements 1 and 2 of each point are set; element 0 stays at the zero from the
    // initialisation.
    for (int i = 0; i < 6; ++i) {
        a.points[i][1] = ys[i];
        a.points[i][2] = 8.0f;
    }
    SetRecordText(a.name, "Deck");
    return Append(airstrips, a);
}

// The array reference makes the compiler refuse a list that does not have exactly
// kProfileValueCount elements.
int16_t GameDatabaseBuilder::AddProfile(const char* name, const int16_t (&thresholds)[kProfileValueCount])
{
    ProfileRecord p{};
    p.recordNumber = static_cast<int16_t>(profiles.size() + 1);
    SetRecordText(p.name, name);
    for (int i = 0; i < kProfileValueCount; ++i)
        p.thresholds[i] = thresholds[i];
    p.firstLink = -1;
    return Append(profiles, p);
}

int16_t GameDatabaseBuilder::AddObject(const char* tagName, int32_t category, int32_t type)
{
    ObjectRecord o{};
    o.recordId = static_cast<int16_t>(objects.size() + 1);
    SetRecordText(o.name, tagName);
    o.category = category;
    o.type = type;
    o.weight = 1000;
    o.strength = 100;
    o.reliability = 100;
    o.hitDivisor = 1;
    o.significance = 10;
    o.maxSpeed = 30;
    o.slowSpeed = 5;
    o.maxPitch = 20;
    o.maxRange = 0;
    for (auto& s : o.signatures)
        s = 100.0f;
    // The three link arrays were zeroed above, and 0 would link to the first record of each table;
    // -1 marks a slot as empty until a caller fills it.
    for (auto& l : o.launchers)
        l = -1;
    for (auto& a : o.airstrips)
        a = -1;
    for (auto& s : o.sensors)
        s = -1;
    o.profile = -1;
    o.model3d = -1;
    return Append(objects, o);
}

int16_t GameDatabaseBuilder::AddEntity(const char* name, int16_t objectIndex)
{
    EntityRecord e{};
    e.recordNumber = static_cast<int16_t>(entities.size() + 1);
    e.classLink = -1;
    SetRecordText(e.name, name);
    // The tag name is copied from the object at this moment, so renaming the object later does not
    // reach the entity. With an index outside the table the tag stays zeroed, but the index is
    // still stored as given.
    if (objectIndex >= 0 && objectIndex < static_cast<int>(objects.size()))
        std::memcpy(e.tagName, objects[objectIndex].name, sizeof e.tagName);
    e.objectIndex = objectIndex;
    return Append(entities, e);
}

// Checks both steps, entity index and then object index, and answers null if either is outside its
// table. The pointer leads into the objects vector, so use it before another object is added.
ObjectRecord* GameDatabaseBuilder::ObjectOf(int16_t entityIndex)
{
    if (entityIndex < 0 || entityIndex >= static_cast<int>(entities.size()))
        return nullptr;
    const int16_t o = entities[entityIndex].objectIndex;
    return o >= 0 && o < static_cast<int>(objects.size()) ? &objects[o] : nullptr;
}

int16_t GameDatabaseBuilder::AddTorpedo(const char* name)
{
    const int16_t seeker = AddSensor("Torpedo Seeker", 1, 2000, 2);
    // A homing head measures bearing and range, and its curve is a loss that grows with range:
    // it hears its target best in the last few hundred metres, where the homing needs it most.
    SensorRecord& head = sensors[static_cast<size_t>(seeker)];
    const int16_t loss[6] = {0, 10, 25, 45, 70, 100};
    // Replaces the falling values AddSensor wrote but keeps its ranges: with a range of 2000 the
    // loss is 0 at the hull, 45 at 1000 m and 100 at 2000 m.
    std::copy(std::begin(loss), std::end(loss), std::begin(head.curveValues));
    // Or-ing keeps the 0x1 set by AddSensor, which makes the flags 0x6001.
    head.flags |= 0x3 << 13;
    const int16_t o = AddObject(name, kCategoryWeapon, kTypeTorpedo);
    ObjectRecord& r = objects[o];
    r.length = 6.0f;
    r.beam = 0.5f;
    r.draught = 0.5f;
    r.strength = 300; // warhead
    r.maxSpeed = 45;
    r.slowSpeed = 25;
    r.maxPitch = 30;         // climbs and dives onto its target
    r.turningRadius = 150.0f;
    r.maxRange = 15000;
    r.minRange = 300;
    r.maxHeight = 0;
    r.minHeight = -600;
    r.roles[0] = 1; // against subsurface and surface targets
    r.roles[1] = 1;
    r.targetFlags = 0x01 | 0x02;
    r.objectFlags = 0x40; // guided
    r.sensors[0] = seeker;
    return AddEntity(name, o);
}

// Each call brings its own torpedo class. On an empty builder the torpedo takes object 0, entity 0
// and sensor 0, the radar and sonar take sensors 1 and 2, and the frigate becomes object 1 and
// entity 1, which is the index returned.
int16_t GameDatabaseBuilder::AddFrigate(const char* name)
{
    const int16_t torpedo = AddTorpedo("Light Torpedo");
    const int16_t radar = AddSensor("Surface Radar", 8, 40000, 4);
    const int16_t sonar = AddSensor("Hull Sonar", 7, 12000, 6);
    const int16_t tubes = AddLauncher("Torpedo Tubes", torpedo, 3);
    const int16_t deck = AddAirstrip(0x4);
    const int16_t o = AddObject(name, kCategorySurf, kTypeShip);
    // Taken only after AddTorpedo and AddObject have grown the vector; a reference from before
    // either call could dangle.
    ObjectRecord& r = objects[o];
    r.heightAboveWater = 12.0f;
    r.length = 120.0f;
    r.beam = 14.0f;
    r.draught = 5.0f;
    r.hullShape = 0.5f;
    r.weight = 3500;
    r.maxRange = 4000000;
    r.fuelCapacity = 500000;
    r.strength = 400;
    r.maxSpeed = 30;
    r.slowSpeed = 8;
    r.maxHeight = 0;
    r.minHeight = 0;
    r.roles[0] = 1;
    r.roles[1] = 2;
    r.roles[2] = 3;
    r.significance = 50;
    r.sensors[0] = radar;
    r.sensors[1] = sonar;
    r.launchers[0] = tubes;
    r.airstrips[0] = deck;
    return AddEntity(name, o);
}

int16_t GameDatabaseBuilder::AddSubmarine(const char* name)
{
    const int16_t torpedo = AddTorpedo("Heavy Torpedo");
    // Cannot be null, since AddTorpedo has just added both the entity and its object. The changes
    // must be made before the AddObject below, which may move the records.
    ObjectRecord& weapon = *ObjectOf(torpedo);
    weapon.maxRange = 30000;
    weapon.strength = 600;
    const int16_t sonar = AddSensor("Bow Sonar", 7, 20000, 5);
    const int16_t tubes = AddLauncher("Bow Tubes", torpedo, 4);
    const int16_t thresholds[kProfileValueCount] = {-20, -50, -100, -200, -300};
    const int16_t profile = AddProfile(name, thresholds);
    const int16_t o = AddObject(name, kCategorySub, kTypeSub);
    ObjectRecord& r = objects[o];
    r.length = 90.0f;
    r.beam = 10.0f;
    r.draught = 9.0f;
    r.hullShape = 0.4f;
    r.weight = 6000;
    r.maxRange = 10000000;
    r.strength = 300;
    r.maxSpeed = 28;
    r.slowSpeed = 5;
    r.maxHeight = 0;
    r.minHeight = -500;
    r.roles[0] = 1;
    r.roles[1] = 1;
    r.significance = 80;
    r.sensors[0] = sonar;
    r.launchers[0] = tubes;
    r.profile = profile;
    return AddEntity(name, o);
}

int16_t GameDatabaseBuilder::AddAircraft(const char* name)
{
    const int16_t radar = AddSensor("Air Radar", 8, 60000, 4);
    const int16_t o = AddObject(name, kCategoryAir, kTypePlane);
    ObjectRecord& r = objects[o];
    r.length = 15.0f;
    r.beam = 12.0f;
    r.weight = 20;
    r.maxRange = 1500000;
    r.fuelCapacity = 8000;
    r.strength = 20;
    r.maxSpeed = 450;
    r.slowSpeed = 150;
    r.maxHeight = 12000;
    r.minHeight = 100;
    // Roles not named here stay 0, and the launcher, airstrip and profile links stay at the -1
    // from AddObject.
    r.roles[2] = 1;
    r.roles[4] = 1;
    r.sensors[0] = radar;
    return AddEntity(name, o);
}

MsgDBAddresses GameDatabaseBuilder::Addresses()
{
    // Runs first because it changes the object records themselves; the references taken below then
    // describe the corrected data.
    NormalizeForEngine(objects);
    MsgDBAddresses m{};
    m.objects = RefOf(objects);
    m.launchers = RefOf(launchers);
    m.sensors = RefOf(sensors);
    m.airstrips = RefOf(airstrips);
    m.entities = RefOf(entities);
    m.profiles = RefOf(profiles);
    return m;
}
