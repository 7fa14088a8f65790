// dbdump: loads the database of an install folder as the game does and prints every table in
// load order, each record with its links as resolved, and the check bytes.
#include <cstdio>
#include <cstring>
#include <string>

#include "Velmora/db/GameDatabase.h"

namespace {

// Prints a loaded database as text on stdout. GameDatabase does the reading, and main then walks
// its tables one at a time, printing a count with Header and one row per record with Line, while
// Text and List turn record fields into strings. Errors the database reports arrive through
// PrintError in the same stream and set g_failed, so a dump can run to its end and still return 1.
// Wrong arguments return 2, and a refused key or a failed load returns 1 before any table is
// printed.
bool g_failed = false;

// Handed to the database as its error callback. It only records and prints, so the database
// decides whether loading goes on; stdout keeps each message in its place among the dumped rows.
void PrintError(int32_t code, int32_t value, const char* text, int32_t number, const char* source, int32_t line)
{
    g_failed = true;
    PrintDatabaseError(stdout, code, value, text, number, source, line);
}

// N is deduced from the array itself, so the width given to RecordText always matches the declared
// field. It needs the member array; a char pointer would not compile.
template <size_t N>
std::string Text(const char (&field)[N])
{
    return RecordText(field, N);
}

// Negative entries are left out, so the output doesn't show which slot a value came from: {4, -1,
// 7} gives "4,7". An array with no entry of 0 or more gives "-".
template <size_t N>
std::string List(const int16_t (&values)[N])
{
    std::string s;
    for (int16_t v : values) {
        if (v < 0)
            continue;
        if (!s.empty())
            s += ',';
        s += std::to_string(v);
    }
    return s.empty() ? "-" : s;
}

void Header(DbTable kind, int32_t count)
{
    std::printf("TABLE %s %d\n", DatabaseKindLetters(kind), count);
}

// The format puts no blank between the closing quote and links, so a caller that passes links must
// start them with a space.
void Line(DbTable kind, int32_t index, int32_t recordNumber, const std::string& name, const std::string& links)
{
    std::printf("%s %d %d \"%s\"%s\n", DatabaseKindLetters(kind), index, recordNumber, name.c_str(), links.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    // Only argc 2 and 4 get through. A lone "--key" without its value makes argc 3 and ends here
    // too.
    if (argc < 2 || argc > 4 || (argc == 4 && std::strcmp(argv[2], "--key") != 0) || argc == 3) {
        std::fprintf(stderr, "usage: dbdump DIR [--key DBKEY]\n");
        return 2;
    }
    GameDatabase db;
    // Installed before SetKey and Load, so that what they report can already reach PrintError and
    // set g_failed.
    db.SetErrorCallback(&PrintError);
    if (argc == 4 && !db.SetKey(argv[3])) {
        std::fprintf(stderr, "dbdump: the key was refused\n");
        return 1;
    }
    if (!db.Load(argv[1]))
        return 1;
    Header(DbTable::Country, db.GetCountryCount());
    for (int32_t i = 0; i < db.GetCountryCount(); ++i) {
        const CountryRecord& r = db.GetCountryTable()[i];
        Line(DbTable::Country, i, r.recordNumber, Text(r.name), std::string(" abbreviation=") + Text(r.abbreviation));
    }
    Header(DbTable::Class, db.GetClassCount());
    for (int32_t i = 0; i < db.GetClassCount(); ++i) {
        const ClassRecord& r = db.GetClassTable()[i];
        Line(DbTable::Class, i, r.recordNumber, Text(r.name),
             std::string(" country=") + std::to_string(r.countryLink) + std::string(" type=") + std::to_string(r.platformType));
    }
    Header(DbTable::Airstrip, db.GetAirstripCount());
    for (int32_t i = 0; i < db.GetAirstripCount(); ++i) {
        const AirstripRecord& r = db.GetAirstripTable()[i];
        Line(DbTable::Airstrip, i, r.recordNumber, Text(r.name), "");
    }
    Header(DbTable::Sensor, db.GetSensorCount());
    for (int32_t i = 0; i < db.GetSensorCount(); ++i) {
        const SensorRecord& r = db.GetSensorTable()[i];
        Line(DbTable::Sensor, i, r.recordNumber, Text(r.name), std::string(" kind=") + std::to_string(r.kind) + std::string(" mast=") + std::to_string(r.mastLink));
    }
    Header(DbTable::Profile, db.GetProfileCount());
    for (int32_t i = 0; i < db.GetProfileCount(); ++i) {
        const ProfileRecord& r = db.GetProfileTable()[i];
        std::string links;
        // The links are a run inside storage reached through the database: first points at the run
        // and count bounds it. Kind 1 prints as a class and every other kind as an entity, so kind
        // 1 index 4 followed by kind 2 index 9 gives "class:4,entity:9".
        const ProfileLinkRange range = db.GetProfileLinks(r);
        for (int32_t k = 0; k < range.count; ++k)
            links += std::string(k ? "," : "") + std::string(range.first[k].kind == 1 ? "class:" : "entity:") + std::to_string(range.first[k].index);
        std::string tonals;
        // Thresholds are printed in full, zeros included, so a value's position in the list is its
        // index in the record.
        for (int k = 0; k < kProfileValueCount; ++k)
            tonals += std::string(k ? "," : "") + std::to_string(r.thresholds[k]);
        Line(DbTable::Profile, i, r.recordNumber, Text(r.name),
             std::string(" links=") + (links.empty() ? std::string("-") : links) + " tonals=" + tonals);
    }
    Header(DbTable::Mast, db.GetMastCount());
    for (int32_t i = 0; i < db.GetMastCount(); ++i) {
        const MastRecord& r = db.GetMastTable()[i];
        Line(DbTable::Mast, i, r.recordNumber, Text(r.name), std::string(" kind=") + std::to_string(r.kind));
    }
    Header(DbTable::Launcher, db.GetLauncherCount());
    for (int32_t i = 0; i < db.GetLauncherCount(); ++i) {
        const LauncherRecord& r = db.GetLauncherTable()[i];
        Line(DbTable::Launcher, i, r.recordNumber, Text(r.name), std::string(" weapons=") + List(r.weaponEntities));
    }
    Header(DbTable::Model3D, db.Get3DCount());
    for (int32_t i = 0; i < db.Get3DCount(); ++i) {
        const Model3DRecord& r = db.Get3DTable()[i];
        // The row has a fixed 0 in the record number column and is named by its tag.
        Line(DbTable::Model3D, i, 0, Text(r.tagName), std::string(" model=") + Text(r.model));
    }
    Header(DbTable::Object, db.GetObjectCount());
    for (int32_t i = 0; i < db.GetObjectCount(); ++i) {
        const ObjectRecord& r = db.GetObjectTable()[i];
        // The cast of turningRadius drops any fraction, so 12.7 would print as 12. Profile and
        // model3d are printed raw, negative values included, unlike the lists that go through
        // List.
        Line(DbTable::Object, i, r.recordId, Text(r.name),
             std::string(" launchers=") + List(r.launchers) + std::string(" airstrips=") + List(r.airstrips) + std::string(" sensors=") + List(r.sensors) +
                 std::string(" profile=") + std::to_string(r.profile) + std::string(" model3d=") + std::to_string(r.model3d) +
                 " turn=" + std::to_string(static_cast<int64_t>(r.turningRadius)) + " doctrine=" + Text(r.doctrineName));
    }
    Header(DbTable::Entity, db.GetEntityCount());
    for (int32_t i = 0; i < db.GetEntityCount(); ++i) {
        const EntityRecord& r = db.GetEntityTable()[i];
        Line(DbTable::Entity, i, r.recordNumber, Text(r.name),
             std::string(" class=") + std::to_string(r.classLink) + std::string(" object=") + std::to_string(r.objectIndex));
    }
    // This table is opened on demand and read only between the open and close calls. When it can't
    // be opened, its TABLE line is missing altogether and the dump goes on with the check bytes.
    if (db.OpenShipbasedAircraft()) {
        Header(DbTable::ShipbasedAircraft, db.GetShipbasedAircraftCount());
        for (int32_t i = 0; i < db.GetShipbasedAircraftCount(); ++i) {
            const ShipbasedAircraftRecord& r = db.GetShipbasedAircraftTable()[i];
            std::string slots;
            for (const ShipbasedAircraftSlot& s : r.slots) {
                // The first slot with a count of 0 ends the list, whatever follows it. Counts 6,
                // 2, 0, 4 with links 12, 15, 0, 9 print "12x6,15x2".
                if (s.count == 0)
                    break;
                slots += std::string(slots.empty() ? "" : ",") + std::to_string(s.entityLink) + std::string("x") + std::to_string(s.count);
            }
            Line(DbTable::ShipbasedAircraft, i, r.recordNumber, "",
                 std::string(" class=") + std::to_string(r.classRecord) + std::string(" default=") + std::to_string(r.isDefault) + " aircraft=" +
                     (slots.empty() ? std::string("-") : slots));
        }
        db.CloseShipbasedAircraft();
    }
    uint8_t check[10];
    db.GetCheckBytes(check);
    std::printf("CHECK");
    for (uint8_t b : check)
        std::printf(" %02x", b);
    std::printf("\n");
    // A load that succeeded can still have reported errors, so the exit status comes from the flag
    // and not from Load alone.
    return g_failed ? 1 : 0;
}
