// The game database: loading, unscrambling, sorting, link resolution, check bytes and lookups.
#include "Velmora/db/GameDatabase.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <strings.h>
#include <type_traits>
#include <unordered_map>

#include "platform/Paths.h"
#include "platform/Rand15.h"
#include "platform/Text.h"

namespace {

// Holds the game's tables in memory: Load reads the files of ten kinds, unscrambles, joins and
// sorts each table, takes its check byte and then replaces the record numbers that link records by
// table indexes. Lookups by record number are binary searches, so they depend on the sort order
// made at loading. SetKey and SetLanguage have to come before Load, which uses their results to
// decode and find the files. The shipbased aircraft table is opened separately afterwards, because
// its links need the classes and entities. One shared instance is created and destroyed by the
// free functions at the end.
struct KindInfo {
    const char* letters;
    size_t size;
    int32_t missingCode;
};

// The order has to be that of DbTable, because Info indexes this array with the enum value. The
// two letters follow the language letter in a file's extension, so bd in language e is *.ebd.
const KindInfo kKinds[kDbTableCount] = {
    {"cd", CountryRecord::kSize, kDbErrorCountry},   {"bd", ClassRecord::kSize, kDbErrorClass},
    {"ad", AirstripRecord::kSize, kDbErrorAirstrip}, {"sd", SensorRecord::kSize, kDbErrorSensor},
    {"qd", ProfileRecord::kSize, kDbErrorProfile},   {"md", MastRecord::kSize, kDbErrorMast},
    {"ld", LauncherRecord::kSize, kDbErrorLauncher}, {"3d", Model3DRecord::kSize, kDbError3D},
    {"od", ObjectRecord::kSize, kDbErrorObject},     {"pd", EntityRecord::kSize, kDbErrorEntity},
    {"hd", ShipbasedAircraftRecord::kSize, kDbErrorShipbasedAircraft},
};

const KindInfo& Info(DbTable kind)
{
    return kKinds[static_cast<int>(kind)];
}

constexpr const char* kSource = "db";

std::unique_ptr<GameDatabase> g_database;

template <typename R>
int16_t RecordNumberOf(const R& r)
{
    return r.recordNumber;
}
int16_t RecordNumberOf(const ObjectRecord& r)
{
    return r.recordId;
}

// Binary search over a table sorted by record number.
template <typename R>
int32_t FindByRecordNumber(const std::vector<R>& table, int32_t recordNumber)
{
    // Finds the first match. In the numbers 3, 7, 7, 9 a search for 7 returns index 1, and one for
    // 8 stops at 9 and returns -1. Equal numbers keep their reading order through the stable sort,
    // so the record read first wins.
    auto it = std::lower_bound(table.begin(), table.end(), recordNumber,
                               [](const R& r, int32_t n) { return r.recordNumber < n; });
    if (it == table.end() || it->recordNumber != recordNumber)
        return -1;
    return static_cast<int32_t>(it - table.begin());
}

std::string FieldText(const char* field, size_t width)
{
    return RecordText(field, width);
}

std::string LowerField(const char* field, size_t width)
{
    return platform::LowerAscii(FieldText(field, width));
}

} // namespace

const char* const GameDatabase::kDefaultBuiltInKey = "Vm7kQ2bRw9Xe4T";

const char* DatabaseKindLetters(DbTable kind)
{
    return Info(kind).letters;
}

size_t DatabaseRecordSize(DbTable kind)
{
    return Info(kind).size;
}

// value and number change meaning with the code: a missing table passes the language letter in
// value, while a broken link by number passes the number not found in value and the record holding
// it in number. A code without a case prints one line and skips the closing file and line text.
void PrintDatabaseError(std::FILE* stream, int32_t code, int32_t value, const char* text, int32_t number,
                        const char* source, int32_t line)
{
    if (!stream)
        return;
    // Tag names come from the database files: their control bytes are escaped for the terminal.
    const std::string printable = platform::PrintableName(text ? text : "");
    const char* t = printable.c_str();
    switch (code) {
    case 13001: case 13002: case 13003: case 13004: case 13005: case 13006: case 13007: case 13008: case 13009:
    case 13022: case 13023:
        std::fprintf(stream, "\nERROR CODE: %d.  Unable to open databases of type *.%c%s.\n", code, static_cast<char>(value), t);
        break;
    case 13010:
        std::fprintf(stream, "\nERROR CODE: %d. Duplicate Record Number found!\n", code);
        std::fprintf(stream, "Record Number: %d was found twice!\n", value);
        break;
    case 13011:
        std::fprintf(stream, "\nERROR CODE: %d. In Shipbasedaircraft DB, two records for the same platform have the default flag set!\n", code);
        std::fprintf(stream, "Record Number: %d and record number: %d\n", value, number);
        break;
    case 13012: case 13013: case 13025: case 13026: {
        const char* table = code == 13012 ? "3D" : code == 13013 ? "Object" : code == 13025 ? "Profile" : "Mast";
        std::fprintf(stream, "\nERROR CODE: %d. Duplicate %s found in the %s DB\n", code, code == 13026 ? "Name" : "Tagname", table);
        std::fprintf(stream, "Tagname: %s was found twice.\n", t);
        break;
    }
    case 13014:
        std::fprintf(stream, "\nERROR CODE: %d. Launcher weap PoC does not match Entity\n", code);
        std::fprintf(stream, "weapPoC: %d  for launcher record: %d\n", value, number);
        break;
    case 13015:
        std::fprintf(stream, "\nERROR CODE: %d. Sensor PoC does not match a Sensor\n", code);
        std::fprintf(stream, "sensor PoC: %d  for object record: %d\n", value, number);
        break;
    case 13016:
        std::fprintf(stream, "\nERROR CODE: %d. Airstrip PoC does not match an Airstrip\n", code);
        std::fprintf(stream, "airstrip PoC: %d  for object record: %d\n", value, number);
        break;
    case 13017:
        std::fprintf(stream, "\nERROR CODE: %d. Launcher PoC does not match a Launcher\n", code);
        std::fprintf(stream, "launcher PoC: %d  for object record: %d\n", value, number);
        break;
    case 13018:
        std::fprintf(stream, "\nERROR CODE: %d. Tagname not found in Object DB\n", code);
        std::fprintf(stream, "tagname: %s  in entityDB record number: %d\n", t, number);
        break;
    case 13019:
        std::fprintf(stream, "\nERROR CODE: %d. Class PoC does not match a Class\n", code);
        std::fprintf(stream, "class PoC: %d  in entityDB record number: %d\n", value, number);
        break;
    case 13020:
        std::fprintf(stream, "\nERROR CODE: %d. Country PoC does not match a Country\n", code);
        std::fprintf(stream, "country PoC: %d  in classDB record number: %d\n", value, number);
        break;
    case 13021:
        std::fprintf(stream, "\nERROR CODE: %d. No record number %d was found in the Profile DB\n", code, value);
        std::fprintf(stream, "Object record number %d has no profile.\n", number);
        break;
    case 13024:
        std::fprintf(stream, "\nERROR CODE: %d. Profile DB already points to Class or Entity: %s.\n", code, t);
        std::fprintf(stream, "Profile DB record number: %d.\n", number);
        break;
    case kDbErrorTableTooLarge:
        std::fprintf(stream, "\nERROR CODE: %d. Databases of type *.%c%s hold more than %d records; the rest are ignored.\n", code,
                     static_cast<char>(value), t, GameDatabase::kMaxRecords);
        break;
    default:
        std::fprintf(stream, "Unhandled Error %d occurred with the game database.\n", code);
        return;
    }
    std::fprintf(stream, "in file %s on line: %d.\n", source ? source : "", line);
}

GameDatabase::GameDatabase() : m_builtInKey(kDefaultBuiltInKey)
{
    // 0xFF marks a check byte as not yet taken, so the scheme needs real check bytes, which are
    // remainders by kCheckModulus, to stay below 255.
    std::memset(m_checkBytes, 0xFF, sizeof m_checkBytes);
}

void GameDatabase::SetLanguage(int32_t index)
{
    m_language = index >= 1 && index <= 5 ? index : 1;
}

char GameDatabase::GetLanguageLetter() const
{
    return "-efgcj"[m_language >= 1 && m_language <= 5 ? m_language : 1];
}

void GameDatabase::ReportError(int32_t code, int32_t value, const char* text, int32_t number, const char* source, int32_t line) const
{
    if (m_callback)
        m_callback(code, value, text, number, source, line);
    else
        PrintDatabaseError(stdout, code, value, text, number, source, line);
}

// Works in place and restarts the generator on each call, so a file must be passed whole: its
// second half, decoded by a call of its own, would get the wrong draws. Mode 0 subtracts modulo
// 256 and undoes EncodeTableBytes; any other mode folds the bytes into the key run. An empty key
// changes nothing.
int32_t GameDatabase::Scramble(uint8_t* buffer, int32_t length, const char* key, int32_t mode)
{
    if (!buffer || length <= 0 || !key || !*key)
        return length;
    const size_t keyLength = std::strlen(key);
    // The generator is seeded with the key's first two bytes (the second may be its terminator).
    platform::Rand15 random(static_cast<uint8_t>(key[0]) | (static_cast<uint32_t>(static_cast<uint8_t>(key[1])) << 8));
    for (int32_t i = 0; i < length; ++i) {
        const int r = random.Next();
        const int k = static_cast<int8_t>(key[static_cast<size_t>(i) % keyLength]);
        if (mode == 0) {
            buffer[i] = static_cast<uint8_t>(buffer[i] - k - r);
        } else {
            const int sum = static_cast<int>(buffer[i]) - k - r + kTextAddend;
            buffer[i] = static_cast<uint8_t>(kKeyRunFirst + sum % kKeyRunLength);
        }
    }
    return length;
}

// The configured text is turned into key characters with the built-in key, and the first of them
// tells how many to keep. The old key is dropped at once, so after a failure m_key is empty and
// LoadTable takes files as they are.
bool GameDatabase::SetKey(const char* configured)
{
    m_key.clear();
    if (!configured || !*configured)
        return false;
    uint8_t buffer[32] = {};
    for (size_t i = 0; i < sizeof buffer && configured[i]; ++i)
        buffer[i] = static_cast<uint8_t>(configured[i]);
    Scramble(buffer, kKeyMax, m_builtInKey.c_str(), 1);
    const int lengthChar = buffer[0];
    if (lengthChar < kKeyRunFirst || lengthChar >= kKeyRunFirst + kKeyRunLength)
        return false;
    // A length character 5 places above the start of the run gives n = 6: itself and five more. It
    // stays in the key, as MakeDatabaseKey also counts it.
    const int n = lengthChar - kKeyRunFirst + 1;
    if (n > kKeyMax)
        return false;
    m_key.assign(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
    return true;
}

// The remainder is taken at every step, so the sum cannot overflow however long the table is. The
// result depends on the total of the bytes, not on their order, and is 0 for an empty table.
uint8_t GameDatabase::ComputeCheckByte(const uint8_t* buffer, int64_t length)
{
    if (!buffer || length <= 0)
        return 0;
    uint32_t sum = 0;
    for (int64_t i = 0; i < length; ++i)
        sum = (sum + buffer[i]) % kCheckModulus;
    return static_cast<uint8_t>(sum);
}

// Keeps the value taken on the first request, so the table must have been read by then.
uint8_t GameDatabase::CachedCheckByte(int slot, DbTable kind)
{
    if (m_checkBytes[slot] == 0xFF)
        m_checkBytes[slot] = m_readCheckBytes[static_cast<int>(kind)];
    return m_checkBytes[slot];
}

uint8_t GameDatabase::GetDatabaseCheckByte()
{
    if (m_checkBytes[9] == 0xFF) {
        // Adds the nine single check bytes, so their getters run as well. The 3D model and
        // shipbased aircraft tables are not part of the total.
        const uint32_t sum = GetObjectCheckByte() + GetSensorCheckByte() + GetLauncherCheckByte() + GetAirstripCheckByte() +
                             GetClassCheckByte() + GetEntityCheckByte() + GetCountryCheckByte() + GetProfileCheckByte() +
                             GetMastCheckByte();
        m_checkBytes[9] = static_cast<uint8_t>(sum % kCheckModulus);
    }
    return m_checkBytes[9];
}

// Copies without computing: an entry nobody has asked for yet is still 0xFF.
void GameDatabase::GetCheckBytes(uint8_t out[10]) const
{
    std::memcpy(out, m_checkBytes, sizeof m_checkBytes);
}

// Joins the readable files that match, so several files can supply one table. Records are cut from
// the joined bytes, so each file before the last needs a whole number of records; otherwise those
// after it shift. It fails only when no file could be read; a file that was read but has no full
// record still gives an empty table.
bool GameDatabase::LoadTable(DbTable kind, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    const KindInfo& info = Info(kind);
    const std::string folder = platform::JoinPath(m_folderSet ? m_folder : std::string("."), "Database");
    std::string pattern = "*.";
    pattern += GetLanguageLetter();
    pattern += info.letters;
    const std::vector<std::string> names = platform::FindFiles(platform::JoinPath(folder, pattern));
    bool anyRead = false;
    for (const std::string& name : names) {
        std::vector<uint8_t> file;
        const size_t room = kMaxTableBytes - bytes.size();
        if (!platform::ReadWholeFile(platform::JoinPath(folder, name), file, room))
            continue;
        // This must happen file by file, before joining, because each file was encoded with a
        // freshly seeded generator.
        if (!m_key.empty() && !file.empty())
            Scramble(file.data(), static_cast<int32_t>(file.size()), m_key.c_str(), 0);
        bytes.insert(bytes.end(), file.begin(), file.end());
        anyRead = true;
    }
    if (!anyRead)
        return false;
    // With 20-byte records, 65 bytes give 3 records, and the last 5 bytes are cut off below.
    size_t count = bytes.size() / info.size;
    if (count > static_cast<size_t>(kMaxRecords)) {
        ReportError(kDbErrorTableTooLarge, GetLanguageLetter(), info.letters, static_cast<int32_t>(count), kSource, __LINE__);
        count = kMaxRecords;
    }
    // A trailing partial record is ignored, and so are the records past the index range.
    bytes.resize(count * info.size);
    // Taken from the plain bytes as read, before sorting and linking, so neither can change it.
    m_readCheckBytes[static_cast<int>(kind)] = ComputeCheckByte(bytes.data(), static_cast<int64_t>(bytes.size()));
    return true;
}

// R has to be the record type of kind, since LoadTable cuts by the size in kKinds and this method
// counts by R::kSize. The former contents go even when loading fails.
template <typename R>
bool GameDatabase::LoadRecords(DbTable kind, std::vector<R>& table)
{
    table.clear();
    std::vector<uint8_t> bytes;
    if (!LoadTable(kind, bytes))
        return false;
    const size_t count = bytes.size() / R::kSize;
    table.resize(count);
    platform::ByteReader in(bytes);
    for (R& r : table)
        ReadRecord(in, r);
    if constexpr (std::is_same_v<R, Model3DRecord>) {
        std::stable_sort(table.begin(), table.end(), [](const R& a, const R& b) {
            // This has to order exactly as the search in Find3DIndex does, without regard to case
            // and over the full field, or the binary search misses models.
            return strncasecmp(a.tagName, b.tagName, sizeof a.tagName) < 0;
        });
    } else if constexpr (std::is_same_v<R, ShipbasedAircraftRecord>) {
        // Within one class the default complement comes first.
        std::stable_sort(table.begin(), table.end(), [](const R& a, const R& b) {
            if (a.classRecord != b.classRecord)
                return a.classRecord < b.classRecord;
            return a.isDefault && !b.isDefault;
        });
    } else {
        std::stable_sort(table.begin(), table.end(), [](const R& a, const R& b) { return RecordNumberOf(a) < RecordNumberOf(b); });
    }
    return true;
}

// Returns true for the call that loads the tables; a call after a success returns false. A failed
// load may be tried again, but the first folder given stays in use.
bool GameDatabase::Load(const char* folder)
{
    if (m_loaded)
        return false;
    if (!m_folderSet && folder) {
        m_folder = folder;
        m_folderSet = true;
    }
    m_loaded = true;
    auto load = [&](DbTable kind, auto& table) {
        // A missing table does not stop the others from loading, so one call reports all that are
        // missing.
        if (!LoadRecords(kind, table)) {
            m_loaded = false;
            ReportError(Info(kind).missingCode, GetLanguageLetter(), Info(kind).letters, 0, kSource, __LINE__);
        }
    };
    load(DbTable::Country, m_countries);
    load(DbTable::Class, m_classes);
    load(DbTable::Airstrip, m_airstrips);
    load(DbTable::Sensor, m_sensors);
    load(DbTable::Profile, m_profiles);
    load(DbTable::Mast, m_masts);
    load(DbTable::Launcher, m_launchers);
    load(DbTable::Model3D, m_models);
    load(DbTable::Object, m_objects);
    load(DbTable::Entity, m_entities);
    if (m_loaded) {
        GetDatabaseCheckByte();
        // Runs only when all ten tables are there, and once per load: it reads record numbers from
        // the link fields and leaves indexes in them, so a second pass would look up indexes as
        // numbers.
        ResolveLinks();
        // What the engine would otherwise write into the shared Object table is made here, once,
        // after the check bytes: the engine then only reads the tables.
        NormalizeForEngine(m_objects);
    }
    return m_loaded;
}

void GameDatabase::ResolveLinks()
{
    // Stores the index even when it is -1, so no record number is left in a link field. A report
    // needs a nonzero number and a nonzero code; code 0, used for masts, marks a link that may be
    // missing in silence.
    auto link = [&](int16_t& field, int32_t index, int32_t code, int32_t holder) {
        const int32_t recordNumber = field;
        field = static_cast<int16_t>(index);
        if (index < 0 && recordNumber != 0 && code != 0)
            ReportError(code, recordNumber, nullptr, holder, kSource, __LINE__);
    };
    auto linkOrEmpty = [&](int16_t& field, auto find, int32_t code, int32_t holder) {
        // Example: sensor number 12 standing at index 3 turns 12 into 3. A 0 becomes -1 without a
        // search, since index 0 is a valid record. An unknown 99 also becomes -1, but is reported.
        link(field, field == 0 ? -1 : find(field), code, holder);
    };

    for (size_t i = m_launchers.size(); i-- > 0;) {
        LauncherRecord& l = m_launchers[i];
        for (int w = 3; w >= 0; --w)
            linkOrEmpty(l.weaponEntities[w], [&](int32_t n) { return FindEntityIndex(n); }, kDbErrorLauncherWeapon, l.recordNumber);
    }

    for (size_t i = m_objects.size(); i-- > 0;) {
        ObjectRecord& o = m_objects[i];
        for (int slot = kObjectLauncherSlots - 1; slot >= 0; --slot) {
            // One loop serves three arrays of different lengths; these tests keep slot inside the
            // sensor and airstrip arrays.
            if (slot < kObjectSensorSlots)
                linkOrEmpty(o.sensors[slot], [&](int32_t n) { return FindSensorIndex(n); }, kDbErrorObjectSensor, o.recordId);
            if (slot < kObjectAirstripSlots)
                linkOrEmpty(o.airstrips[slot], [&](int32_t n) { return FindAirstripIndex(n); }, kDbErrorObjectAirstrip, o.recordId);
            linkOrEmpty(o.launchers[slot], [&](int32_t n) { return FindLauncherIndex(n); }, kDbErrorObjectLauncher, o.recordId);
        }
        const std::string tag = FieldText(o.name, sizeof o.name);
        o.model3d = static_cast<int16_t>(Find3DIndex(tag.c_str()));
        linkOrEmpty(o.profile, [&](int32_t n) { return FindProfileIndex(n); }, kDbErrorObjectProfile, o.recordId);
    }

    for (size_t i = m_sensors.size(); i-- > 0;) {
        SensorRecord& s = m_sensors[i];
        linkOrEmpty(s.mastLink, [&](int32_t n) { return FindMastIndex(n); }, 0, s.recordNumber);
    }

    // Tag names are matched through an index, so a large table links in linear time. The
    // later of two Object records with one tag name wins, as a search from the end finds it.
    std::unordered_map<std::string, int32_t> objectByTag;
    objectByTag.reserve(m_objects.size());
    for (size_t i = 0; i < m_objects.size(); ++i)
        objectByTag[LowerField(m_objects[i].name, sizeof m_objects[i].name)] = static_cast<int32_t>(i);
    for (size_t i = m_entities.size(); i-- > 0;) {
        EntityRecord& e = m_entities[i];
        const std::string tag = FieldText(e.tagName, sizeof e.tagName);
        // An empty tag name never matches, even if some Object has an empty name. Others are
        // compared in lower case, like the keys of the map.
        auto found = tag.empty() ? objectByTag.end() : objectByTag.find(platform::LowerAscii(tag));
        e.objectIndex = static_cast<int16_t>(found == objectByTag.end() ? -1 : found->second);
        if (e.objectIndex < 0)
            ReportError(kDbErrorEntityTagName, 0, tag.c_str(), e.recordNumber, kSource, __LINE__);
        linkOrEmpty(e.classLink, [&](int32_t n) { return FindClassIndex(n); }, kDbErrorEntityClass, e.recordNumber);
        ClassRecord* cls = e.classLink >= 0 ? &m_classes[static_cast<size_t>(e.classLink)] : nullptr;
        const ObjectRecord* object = GetObjectRecordAt(e.objectIndex);
        // Only a class that still has 0 is filled. Category 3 with type 3 becomes 14, category 3
        // with type 2 stays 3. Entities are visited from the end, so the last one whose Object has
        // a nonzero category decides for its class.
        if (cls && object && cls->platformType == 0)
            cls->platformType = object->category == 3 && object->type == 3 ? 14 : object->category;
    }

    for (size_t i = m_classes.size(); i-- > 0;) {
        ClassRecord& c = m_classes[i];
        linkOrEmpty(c.countryLink, [&](int32_t n) { return FindCountryIndex(n); }, kDbErrorClassCountry, c.recordNumber);
    }

    // This match is by exact case, unlike the Object names above. It must follow the entity loop,
    // because the class links copied below have to be indexes already.
    std::unordered_map<std::string, std::vector<int32_t>> entitiesByTag;
    for (size_t i = 0; i < m_entities.size(); ++i)
        entitiesByTag[FieldText(m_entities[i].tagName, sizeof m_entities[i].tagName)].push_back(static_cast<int32_t>(i));
    m_profileLinks.clear();
    for (ProfileRecord& p : m_profiles) {
        p.linkCount = 0;
        p.firstLink = 0;
        auto found = entitiesByTag.find(FieldText(p.name, sizeof p.name));
        if (found == entitiesByTag.end())
            continue;
        const std::vector<int32_t>& matches = found->second;
        // The profile's links are the linkCount entries of m_profileLinks from firstLink on; a
        // profile without a match has 0 and 0.
        p.firstLink = static_cast<int32_t>(m_profileLinks.size());
        // One matching entity gives a single link with first value 2 and the entity's index;
        // several give links with first value 1 and a class index, each class once. Entities 4, 9
        // and 11 with classes 2, 2 and 5 give two links, to 2 and 5.
        if (matches.size() == 1) {
            m_profileLinks.push_back({2, 0, static_cast<int16_t>(matches[0])});
        } else {
            std::vector<int16_t> classes;
            for (int32_t e : matches) {
                const int16_t cls = m_entities[static_cast<size_t>(e)].classLink;
                if (std::find(classes.begin(), classes.end(), cls) == classes.end())
                    classes.push_back(cls);
            }
            for (int16_t cls : classes)
                m_profileLinks.push_back({1, 0, cls});
        }
        p.linkCount = static_cast<int32_t>(m_profileLinks.size()) - p.firstLink;
    }
}

// True means that the table was closed before the call, not that records were found: the result of
// the load is not passed on.
bool GameDatabase::OpenShipbasedAircraft()
{
    if (m_shipbasedOpen)
        return false;
    LoadShipbasedAircraftTable();
    m_shipbasedOpen = true;
    return true;
}

// m_shipbasedLinked stays set, so the classes keep their default aircraft, as indexes into a table
// that is empty until the next opening.
void GameDatabase::CloseShipbasedAircraft()
{
    m_shipbased.clear();
    m_shipbasedOpen = false;
}

// Needs the classes, so Load has to come first. When no file can be read the table is empty, and
// linking still runs.
bool GameDatabase::LoadShipbasedAircraftTable()
{
    if (m_classes.empty())
        return false;
    if (!LoadRecords(DbTable::ShipbasedAircraft, m_shipbased))
        ReportError(kDbErrorShipbasedAircraft, GetLanguageLetter(), Info(DbTable::ShipbasedAircraft).letters, 0, kSource, __LINE__);
    LinkShipbasedAircraft();
    return true;
}

// The slots are linked after every load, because the fresh rows hold record numbers again; the
// class defaults are set the first time only.
void GameDatabase::LinkShipbasedAircraft()
{
    // A class no default row names has none (the tables' files hold 0 there, a valid row).
    if (!m_shipbasedLinked) {
        for (ClassRecord& c : m_classes)
            c.defaultAircraft = -1;
    }
    // Going from the end lets the first default row win when a class has two.
    for (size_t i = m_shipbased.size(); i-- > 0;) {
        ShipbasedAircraftRecord& r = m_shipbased[i];
        if (!m_shipbasedLinked && r.isDefault) {
            const int32_t cls = FindClassIndex(r.classRecord);
            if (cls >= 0)
                m_classes[static_cast<size_t>(cls)].defaultAircraft = static_cast<int16_t>(i);
        }
        for (ShipbasedAircraftSlot& slot : r.slots) {
            // The first slot with count 0 ends the list; the slots after it keep their file
            // values.
            if (slot.count == 0)
                break;
            slot.entityLink = static_cast<int16_t>(FindEntityIndex(slot.entityLink));
        }
    }
    m_shipbasedLinked = true;
}

int16_t GameDatabase::GetObjectRecordNumber(int32_t index, const ObjectRecord** out) const
{
    const ObjectRecord* r = At(m_objects, index);
    if (r && out)
        *out = r;
    return r ? r->recordId : 0;
}

namespace {

// The Class, Country and Entity forms clear out before they look.
template <typename R>
int16_t RecordNumberAt(const std::vector<R>& table, int32_t index, const R** out, bool clears)
{
    if (clears && out)
        *out = nullptr;
    // An index outside the table returns 0, and with clears false out keeps what the caller had in
    // it.
    if (index < 0 || index >= static_cast<int32_t>(table.size()))
        return 0;
    if (out)
        *out = &table[static_cast<size_t>(index)];
    return table[static_cast<size_t>(index)].recordNumber;
}

} // namespace

int16_t GameDatabase::GetLauncherRecordNumber(int32_t i, const LauncherRecord** out) const { return RecordNumberAt(m_launchers, i, out, false); }
int16_t GameDatabase::GetSensorRecordNumber(int32_t i, const SensorRecord** out) const { return RecordNumberAt(m_sensors, i, out, false); }
int16_t GameDatabase::GetAirstripRecordNumber(int32_t i, const AirstripRecord** out) const { return RecordNumberAt(m_airstrips, i, out, false); }
int16_t GameDatabase::GetClassRecordNumber(int32_t i, const ClassRecord** out) const { return RecordNumberAt(m_classes, i, out, true); }
int16_t GameDatabase::GetCountryRecordNumber(int32_t i, const CountryRecord** out) const { return RecordNumberAt(m_countries, i, out, true); }
int16_t GameDatabase::GetEntityRecordNumber(int32_t i, const EntityRecord** out) const { return RecordNumberAt(m_entities, i, out, true); }

// These seven return -1 when the number is missing. They search for 0 or a negative number like
// any other, while FindObjectIndex and FindEntityIndex refuse those at once.
int32_t GameDatabase::FindCountryIndex(int32_t n) const { return FindByRecordNumber(m_countries, n); }
int32_t GameDatabase::FindClassIndex(int32_t n) const { return FindByRecordNumber(m_classes, n); }
int32_t GameDatabase::FindProfileIndex(int32_t n) const { return FindByRecordNumber(m_profiles, n); }
int32_t GameDatabase::FindMastIndex(int32_t n) const { return FindByRecordNumber(m_masts, n); }
int32_t GameDatabase::FindLauncherIndex(int32_t n) const { return FindByRecordNumber(m_launchers, n); }
int32_t GameDatabase::FindSensorIndex(int32_t n) const { return FindByRecordNumber(m_sensors, n); }
int32_t GameDatabase::FindAirstripIndex(int32_t n) const { return FindByRecordNumber(m_airstrips, n); }

// Has its own search because Object numbers are in recordId. *out points into m_objects and
// becomes invalid when the table is loaded again or the database is destroyed.
int32_t GameDatabase::FindObjectIndex(int32_t recordNumber, const ObjectRecord** out) const
{
    if (out)
        *out = nullptr;
    if (recordNumber <= 0)
        return -1;
    auto it = std::lower_bound(m_objects.begin(), m_objects.end(), recordNumber,
                               [](const ObjectRecord& r, int32_t n) { return r.recordId < n; });
    if (it == m_objects.end() || it->recordId != recordNumber)
        return -1;
    if (out)
        *out = &*it;
    return static_cast<int32_t>(it - m_objects.begin());
}

const EntityRecord* GameDatabase::FindEntityRecord(int32_t recordNumber) const
{
    if (recordNumber == 0)
        return nullptr;
    return At(m_entities, FindByRecordNumber(m_entities, recordNumber));
}

int32_t GameDatabase::FindEntityIndex(int32_t recordNumber, const EntityRecord** out) const
{
    if (out)
        *out = nullptr;
    if (recordNumber <= 0)
        return -1;
    const int32_t index = FindByRecordNumber(m_entities, recordNumber);
    if (index >= 0 && out)
        *out = &m_entities[static_cast<size_t>(index)];
    return index;
}

const EntityRecord* GameDatabase::FindEntityOfClass(int32_t classIndex) const
{
    if (classIndex < 0 || classIndex >= GetEntityCount())
        return nullptr;
    // classLink is compared as an index, so this works only after ResolveLinks. If several
    // entities share the class, the one with the lowest record number is returned.
    for (const EntityRecord& e : m_entities) {
        if (e.classLink == classIndex)
            return &e;
    }
    return nullptr;
}

const ObjectRecord* GameDatabase::GetObjectRecordOfEntity(int32_t entityIndex) const
{
    const EntityRecord* e = At(m_entities, entityIndex);
    return e ? At(m_objects, e->objectIndex) : nullptr;
}

int32_t GameDatabase::Find3DIndex(const char* tagName, const Model3DRecord** out) const
{
    if (out)
        *out = nullptr;
    if (!tagName || !*tagName)
        return -1;
    auto less = [](const Model3DRecord& r, const char* name) { return strncasecmp(r.tagName, name, sizeof r.tagName) < 0; };
    auto it = std::lower_bound(m_models.begin(), m_models.end(), tagName, less);
    // A tag that fills its field has no terminator, hence the bounded compare. It stops at the
    // field's end, so the length test is needed too: with an 8-byte field, ABCDEFGHI would
    // otherwise match ABCDEFGH.
    if (it == m_models.end() || strncasecmp(it->tagName, tagName, sizeof it->tagName) != 0 ||
        std::strlen(tagName) > sizeof it->tagName)
        return -1;
    if (out)
        *out = &*it;
    return static_cast<int32_t>(it - m_models.begin());
}

// Searches from the end, so of two Objects with one name the later wins, as in ResolveLinks.
// Failure is -1 for an index but 0 for a record number, because 0 is a valid index.
int32_t GameDatabase::FindObjectByName(const char* tagName, const ObjectRecord** out, bool wantIndex) const
{
    if (out)
        *out = nullptr;
    const int32_t none = wantIndex ? -1 : 0;
    if (!tagName || !*tagName)
        return none;
    for (size_t i = m_objects.size(); i-- > 0;) {
        const ObjectRecord& o = m_objects[i];
        if (platform::EqualsNoCase(FieldText(o.name, sizeof o.name), tagName)) {
            if (out)
                *out = &o;
            return wantIndex ? static_cast<int32_t>(i) : o.recordId;
        }
    }
    return none;
}

int32_t GameDatabase::FindObjectRecordNumberByName(const char* tagName, const ObjectRecord** out) const
{
    return FindObjectByName(tagName, out, false);
}

int32_t GameDatabase::FindObjectIndexByName(const char* tagName, const ObjectRecord** out) const
{
    return FindObjectByName(tagName, out, true);
}

int32_t GameDatabase::FindMastIndexByName(const char* name) const
{
    if (!name)
        return -1;
    // Goes forward, so of two masts with one name the one with the lower record number wins, the
    // opposite of the Object search.
    for (size_t i = 0; i < m_masts.size(); ++i) {
        if (platform::EqualsNoCase(FieldText(m_masts[i].name, sizeof m_masts[i].name), name))
            return static_cast<int32_t>(i);
    }
    return -1;
}

// A second call returns the same instance. g_database keeps ownership, so callers must not delete
// the pointer.
GameDatabase* CreateGameDatabase()
{
    if (!g_database)
        g_database = std::make_unique<GameDatabase>();
    return g_database.get();
}

// Pointers to the instance or its records become invalid here; the next CreateGameDatabase makes a
// new instance that has to be loaded again.
void DestroyGameDatabase()
{
    g_database.reset();
}

GameDatabase* TheGameDatabase()
{
    return g_database.get();
}
