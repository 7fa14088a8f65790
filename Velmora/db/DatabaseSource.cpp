// The text form of our database tables.
#include "Velmora/db/DatabaseSource.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/ByteIO.h"
#include "platform/Paths.h"
#include "platform/Rand15.h"

namespace {

// Reads blocks of source text into byte images of database records and writes those images out as
// encoded table files. Descriptor tables map each field name in the text to an offset, a number
// type and a width inside the record, so the parser needs no code of its own for any one kind.
// ParseDatabaseSource builds one zeroed record at a time and appends it to its kind's table at
// END; WriteDatabaseTables then encodes a copy of each table and saves it. MakeDatabaseKey gives
// both the key for that encoding and the configured text from which GameDatabase::SetKey recovers
// it.
enum class FieldType { I8, U8, I16, I32, U32, F32, Text, Letter };

// For lists the width only caps the number of elements: a shorter list leaves the remaining
// elements as they were, which is zero in a new record.
struct Field {
    const char* name;
    size_t offset;
    FieldType type;
    size_t width; // texts: the field width; lists: the most elements
};

// The member's own name becomes the field name in the text, so renaming a record member changes
// the source format. The struct offset is used directly as the offset in the file image, so a
// listed member must sit at the same place in both.
#define F(R, member, type) {#member, offsetof(R, member), FieldType::type, 1}
// The width is the whole array, terminator included: a member declared with 16 characters takes a
// text of up to 15.
#define T(R, member) {#member, offsetof(R, member), FieldType::Text, sizeof(R::member)}
#define L(R, member, type, n) {#member, offsetof(R, member), FieldType::type, n}

const Field kCountryFields[] = {T(CountryRecord, name), T(CountryRecord, abbreviation)};
const Field kClassFields[] = {F(ClassRecord, countryLink, I16), F(ClassRecord, platformType, I32), T(ClassRecord, name),
                              T(ClassRecord, designation)};
const Field kAirstripFields[] = {F(AirstripRecord, capabilities, U8), F(AirstripRecord, secondValue, U8),
                                 L(AirstripRecord, points, F32, 18), T(AirstripRecord, name)};
// Two entries are written out by hand because their names in the text, letter and trackers, differ
// from the members idLetter and trackerCount, which the macros would have used.
const Field kSensorFields[] = {T(SensorRecord, displayName), F(SensorRecord, mastLink, I16), F(SensorRecord, kind, I32),
                               F(SensorRecord, interceptKind, I32), F(SensorRecord, sweepInterval, I16),
                               L(SensorRecord, curveRanges, I32, 6), L(SensorRecord, curveValues, I16, 6),
                               F(SensorRecord, maxOwnSpeed, I16), F(SensorRecord, bandTop, I32), F(SensorRecord, bandBottom, I32),
                               F(SensorRecord, lowFrequency, I32), F(SensorRecord, highFrequency, I32),
                               F(SensorRecord, thresholdOffset, I32), F(SensorRecord, flags, U32), {"letter", offsetof(SensorRecord, idLetter), FieldType::Letter, 1},
                               {"trackers", offsetof(SensorRecord, trackerCount), FieldType::U8, 1},
                               F(SensorRecord, trackerGroup, U8), F(SensorRecord, mountBearing, I32),
                               F(SensorRecord, arcHalfWidth, I32), F(SensorRecord, mountX, F32), F(SensorRecord, mountY, F32),
                               F(SensorRecord, mountZ, F32), F(SensorRecord, accuracyClass, I16), F(SensorRecord, beamWidth, F32),
                               F(SensorRecord, secondBeam, F32), T(SensorRecord, name)};
// The five words are the profile's tonal lines in Hz for the sonar stations; "thresholds" is
// still read into the same words. The blade figure and harmonics give the DEMON display's lines.
const Field kProfileFields[] = {T(ProfileRecord, name), L(ProfileRecord, thresholds, I16, 5),
                                {"tonals", offsetof(ProfileRecord, thresholds), FieldType::I16, 5},
                                F(ProfileRecord, bladeFigure, U8), F(ProfileRecord, harmonics, U8)};
const Field kMastFields[] = {T(MastRecord, name), F(MastRecord, raiseTime, I16), F(MastRecord, maxSpeed, I16),
                             F(MastRecord, floatSpeed, I16), F(MastRecord, sinkSpeed, I16), F(MastRecord, kind, I32),
                             F(MastRecord, baseX, F32), F(MastRecord, baseY, F32), F(MastRecord, baseZ, F32),
                             F(MastRecord, lengthFeet, I16), F(MastRecord, segmentLength, I16)};
const Field kLauncherFields[] = {F(LauncherRecord, storeCount, I16), F(LauncherRecord, restTrain, I16),
                                 F(LauncherRecord, arcHalfWidth, I16), F(LauncherRecord, restElevation, I16),
                                 F(LauncherRecord, copiedValue, I16), F(LauncherRecord, flags, I16), F(LauncherRecord, reloadTime, I16),
                                 F(LauncherRecord, maxGuidedInFlight, I16), F(LauncherRecord, rateOfFire, I16),
                                 F(LauncherRecord, reserveReloads, I16), F(LauncherRecord, mountX, F32), F(LauncherRecord, mountY, F32),
                                 F(LauncherRecord, mountZ, F32), F(LauncherRecord, rows, I16), F(LauncherRecord, columns, I16),
                                 L(LauncherRecord, stockCounts, I16, 4), L(LauncherRecord, weaponEntities, I16, 4),
                                 T(LauncherRecord, name)};
const Field kModelFields[] = {T(Model3DRecord, tagName), T(Model3DRecord, model), T(Model3DRecord, secondModel),
                              T(Model3DRecord, thirdModel), T(Model3DRecord, text100), F(Model3DRecord, value140, F32),
                              F(Model3DRecord, value152, I32)};
// launchers, airstrips, sensors and profile take record numbers. There is no entry for model3d,
// because the loader finds the 3D model by comparing the Object's name with the model tag names.
const Field kObjectFields[] = {T(ObjectRecord, name), F(ObjectRecord, category, I32), F(ObjectRecord, type, I32),
                               F(ObjectRecord, heightAboveWater, F32), F(ObjectRecord, length, F32), F(ObjectRecord, beam, F32),
                               F(ObjectRecord, draught, F32), F(ObjectRecord, hullShape, F32), F(ObjectRecord, weight, I32),
                               F(ObjectRecord, maxRange, I32), F(ObjectRecord, minRange, I32), F(ObjectRecord, fuelCapacity, U32),
                               F(ObjectRecord, buoysOrSensorMask, I32), F(ObjectRecord, strength, I16), T(ObjectRecord, doctrineName),
                               L(ObjectRecord, roles, U8, 7), F(ObjectRecord, reliability, U8), F(ObjectRecord, hitDivisor, U8),
                               F(ObjectRecord, significance, I32), F(ObjectRecord, maxSpeed, I16), F(ObjectRecord, slowSpeed, I16),
                               F(ObjectRecord, maxPitch, I16), F(ObjectRecord, maxHeight, I32), F(ObjectRecord, minHeight, I32),
                               F(ObjectRecord, turningRadius, F32), L(ObjectRecord, signatures, F32, 12),
                               L(ObjectRecord, launchers, I16, 30), L(ObjectRecord, airstrips, I16, 10), L(ObjectRecord, sensors, I16, 15),
                               F(ObjectRecord, profile, I16), F(ObjectRecord, targetFlags, I16), F(ObjectRecord, objectFlags, I16),
                               F(ObjectRecord, storeByte, U8), F(ObjectRecord, userFlags1, U8), F(ObjectRecord, userFlags2, U8),
                               // An airport's height allowance and extents along y and x, tenths of metres.
                               {"sizes", offsetof(ObjectRecord, designer32), FieldType::F32, 3}};
// The Entity's Object is given by tagName, not by number: the loader looks that name up among the
// Object names and stores the result in objectIndex, which therefore has no entry here.
const Field kEntityFields[] = {F(EntityRecord, classLink, I16), T(EntityRecord, name), F(EntityRecord, hullNumber, I16),
                               T(EntityRecord, tagName)};
// The slots are written as one flat list of up to 14 numbers. The loader stops at the first slot
// whose count is 0, so the used slots must come first without gaps.
const Field kShipbasedFields[] = {F(ShipbasedAircraftRecord, classRecord, I16), F(ShipbasedAircraftRecord, isDefault, U8),
                                  L(ShipbasedAircraftRecord, slots, I16, 14)};

#undef F
#undef T
#undef L

// A kind with a record number has it as a 16-bit value at offset 0 of the image. A null nameField
// makes a quoted name in the block's first line an error.
struct KindSource {
    const char* word;
    DbTable kind;
    const Field* fields;
    size_t fieldCount;
    const char* nameField; // where the block's quoted name goes
    bool hasRecordNumber;
};

template <size_t N>
constexpr size_t Count(const Field (&)[N])
{
    return N;
}

const KindSource kSources[] = {
    {"Country", DbTable::Country, kCountryFields, Count(kCountryFields), "name", true},
    {"Class", DbTable::Class, kClassFields, Count(kClassFields), "name", true},
    {"Airstrip", DbTable::Airstrip, kAirstripFields, Count(kAirstripFields), "name", true},
    {"Sensor", DbTable::Sensor, kSensorFields, Count(kSensorFields), "name", true},
    {"Profile", DbTable::Profile, kProfileFields, Count(kProfileFields), "name", true},
    {"Mast", DbTable::Mast, kMastFields, Count(kMastFields), "name", true},
    {"Launcher", DbTable::Launcher, kLauncherFields, Count(kLauncherFields), "name", true},
    {"Model3D", DbTable::Model3D, kModelFields, Count(kModelFields), "tagName", false},
    {"Object", DbTable::Object, kObjectFields, Count(kObjectFields), "name", true},
    {"Entity", DbTable::Entity, kEntityFields, Count(kEntityFields), "name", true},
    {"Shipbased", DbTable::ShipbasedAircraft, kShipbasedFields, Count(kShipbasedFields), nullptr, true},
};

size_t TypeSize(FieldType type)
{
    switch (type) {
    case FieldType::I8: case FieldType::U8: return 1;
    case FieldType::I16: return 2;
    case FieldType::I32: case FieldType::U32: case FieldType::F32: return 4;
    case FieldType::Text: case FieldType::Letter: return 1;
    }
    return 1;
}

// Text and Letter are left out, so an @OFFSET line can store numbers only. On an unknown word type
// is not set, and the caller must not read it.
bool ParseType(const std::string& word, FieldType& type)
{
    static const struct {
        const char* name;
        FieldType type;
    } kTypes[] = {{"i8", FieldType::I8}, {"u8", FieldType::U8}, {"i16", FieldType::I16}, {"i32", FieldType::I32},
                  {"u32", FieldType::U32}, {"f32", FieldType::F32}};
    for (const auto& t : kTypes) {
        if (word == t.name) {
            type = t.type;
            return true;
        }
    }
    return false;
}

// Splits a line into words; a double-quoted part (which may hold blanks) stays in its word.
std::vector<std::string> SplitWords(const std::string& line, bool& unterminated)
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, inWord = false;
    unterminated = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            word.push_back(c);
            inWord = true;
        } else if ((c == ' ' || c == '\t' || c == '\r') && !quoted) {
            // Runs of blanks give no empty words, so each returned word has at least one character
            // and the parser can look at words[0][0] without a length test. The carriage return
            // counts as a blank, so lines ending in CR LF parse like the others.
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word.push_back(c);
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    unterminated = quoted;
    return words;
}

bool Unquote(const std::string& value, std::string& text)
{
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return false;
    text = value.substr(1, value.size() - 2);
    return true;
}

bool StoreNumber(uint8_t* at, FieldType type, const std::string& value)
{
    if (value.empty())
        return false;
    char* end = nullptr;
    // strtod and strtoll set errno on a range error but do not clear it on success, so an old
    // value would reject a good number.
    errno = 0;
    if (type == FieldType::F32) {
        const double d = std::strtod(value.c_str(), &end);
        if (*end || errno || !std::isfinite(d))
            return false;
        const float f = static_cast<float>(d);
        uint32_t u;
        std::memcpy(&u, &f, 4);
        for (int i = 0; i < 4; ++i)
            at[i] = static_cast<uint8_t>(u >> (8 * i));
        return true;
    }
    // Base 0 accepts 0x for hexadecimal and reads a leading 0 as octal, so 010 stores 8.
    const long long v = std::strtoll(value.c_str(), &end, 0);
    if (*end || errno)
        return false;
    const size_t n = TypeSize(type);
    // The limits follow from the size: I16 gives -32768 to 32767, U8 gives 0 to 255. Shifting in
    // long long keeps the U32 limit of 4294967295 from overflowing.
    const long long low = type == FieldType::U8 || type == FieldType::U32 ? 0 : -(1LL << (8 * n - 1));
    const long long high = type == FieldType::I8 || type == FieldType::I16 || type == FieldType::I32 ? (1LL << (8 * n - 1)) - 1
                                                                                                    : (1LL << (8 * n)) - 1;
    // 16-bit flag words are written as unsigned numbers too.
    if (v < low || (v > high && !(type == FieldType::I16 && v <= 0xFFFF)))
        return false;
    // The unsigned copy holds a negative value in two's complement, lowest byte first, so -2 as
    // I16 becomes FE FF, and 65534, let through above, gives the same two bytes.
    for (size_t i = 0; i < n; ++i)
        at[i] = static_cast<uint8_t>(static_cast<unsigned long long>(v) >> (8 * i));
    return true;
}

// Stores value (a number, a comma list, or a quoted text) at offset; false with a reason.
bool StoreValue(std::vector<uint8_t>& record, size_t offset, FieldType type, size_t width, const std::string& value,
                std::string& reason)
{
    if (type == FieldType::Text) {
        std::string text;
        if (!Unquote(value, text)) {
            reason = "a text needs double quotes";
            return false;
        }
        if (text.size() >= width) {
            reason = "text longer than its field of " + std::to_string(width);
            return false;
        }
        // The whole field is cleared first, because a later name= may replace a longer name from
        // the block's first line, and its tail must not remain.
        std::memset(record.data() + offset, 0, width);
        std::memcpy(record.data() + offset, text.data(), text.size());
        return true;
    }
    // A contact-number letter: one letter or digit, stored as its byte.
    if (type == FieldType::Letter) {
        if (value.size() != 1 || !std::isalnum(static_cast<unsigned char>(value[0]))) {
            reason = "a letter is one letter or digit";
            return false;
        }
        record[offset] = static_cast<uint8_t>(value[0]);
        return true;
    }
    size_t element = 0;
    size_t start = 0;
    // The test allows start to equal the size, so an empty value or a trailing comma yields one
    // empty part, which StoreNumber refuses: the list 1,2, fails after storing 1 and 2.
    while (start <= value.size()) {
        const size_t comma = value.find(',', start);
        const std::string part = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (element >= width) {
            reason = "more than " + std::to_string(width) + " values";
            return false;
        }
        // Checked without forming the sum, which a huge offset would wrap past the record.
        const size_t size = TypeSize(type);
        // Example: with a 10-byte record, offset 4 and I16, 6 bytes remain, so element may be at
        // most (6 - 2) / 2 = 2, the one that ends exactly at the record's end.
        const bool fits = offset <= record.size() && size <= record.size() - offset &&
                          element <= (record.size() - offset - size) / size;
        if (!fits || !StoreNumber(record.data() + offset + element * size, type, part)) {
            reason = "bad number '" + part + "'";
            return false;
        }
        ++element;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return true;
}

// The field=value words of a line, from the word at first on.
bool StoreFields(const KindSource& kind, std::vector<uint8_t>& record, const std::vector<std::string>& words, size_t first,
                 std::string& reason)
{
    // Words are applied from left to right into the caller's record, so a field given twice keeps
    // the later value, and a failure leaves the fields before it already stored.
    for (size_t w = first; w < words.size(); ++w) {
        const std::string& word = words[w];
        const size_t eq = word.find('=');
        if (eq == std::string::npos || eq == 0) {
            reason = "expected field=value, got '" + word + "'";
            return false;
        }
        const std::string key = word.substr(0, eq);
        const Field* field = nullptr;
        for (size_t i = 0; i < kind.fieldCount; ++i) {
            if (key == kind.fields[i].name)
                field = &kind.fields[i];
        }
        if (!field) {
            reason = "unknown field '" + key + "'";
            return false;
        }
        if (!StoreValue(record, field->offset, field->type, field->width, word.substr(eq + 1), reason)) {
            reason = key + ": " + reason;
            return false;
        }
    }
    return true;
}

} // namespace

bool ParseDatabaseSource(const std::string& text, const std::string& name, DatabaseSourceTables& tables, std::string& error)
{
    // current doubles as the parser state: null between blocks, otherwise the kind of the open
    // block, whose bytes collect in record.
    const KindSource* current = nullptr;
    std::vector<uint8_t> record;
    int lineNumber = 0;
    size_t pos = 0;
    auto fail = [&](const std::string& reason) {
        error = name + ":" + std::to_string(lineNumber) + ": " + reason;
        return false;
    };
    while (pos < text.size()) {
        const size_t end = text.find('\n', pos);
        std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? text.size() : end + 1;
        ++lineNumber;
        const size_t hash = line.find('#');
        // With no quote on the line find gives npos, which is greater than any position, so the
        // comment is cut. Once a quote comes before the first #, the line is left whole, which
        // keeps a # inside a name.
        if (hash != std::string::npos && line.find('"') > hash)
            line.resize(hash);
        bool unterminated = false;
        const std::vector<std::string> words = SplitWords(line, unterminated);
        if (unterminated)
            return fail("unterminated quote");
        if (words.empty())
            continue;
        if (!current) {
            for (const KindSource& k : kSources) {
                if (words[0] == k.word)
                    current = &k;
            }
            if (!current)
                return fail("unknown kind '" + words[0] + "'");
            // A kind without a record number still needs a second word here; it is skipped, and
            // the name is looked for in the third.
            if (words.size() < 2)
                return fail("expected KIND RECNO \"NAME\"");
            // Starting from zeros means that fields the block does not mention are 0 or empty; in
            // a link, 0 stands for none.
            record.assign(DatabaseRecordSize(current->kind), 0);
            std::string reason;
            if (current->hasRecordNumber && !StoreValue(record, 0, FieldType::I16, 1, words[1], reason))
                return fail(reason);
            size_t next = 2;
            if (words.size() > 2 && words[2][0] == '"') {
                const Field* nameField = nullptr;
                for (size_t i = 0; i < current->fieldCount && current->nameField; ++i) {
                    if (std::strcmp(current->fields[i].name, current->nameField) == 0)
                        nameField = &current->fields[i];
                }
                if (!nameField)
                    return fail("this kind has no name");
                if (!StoreValue(record, nameField->offset, FieldType::Text, nameField->width, words[2], reason))
                    return fail(reason);
                next = 3;
            }
            if (!StoreFields(*current, record, words, next, reason))
                return fail(reason);
            continue;
        }
        if (words.size() == 1 && words[0] == "END") {
            // Records enter the table only at END and in source order; sorting happens on loading.
            // When a later line fails, the blocks already closed stay in tables.
            std::vector<uint8_t>& table = tables.bytes[static_cast<int>(current->kind)];
            table.insert(table.end(), record.begin(), record.end());
            current = nullptr;
            continue;
        }
        if (words[0][0] == '@') {
            // @OFFSET:TYPE VALUE
            const size_t colon = words[0].find(':');
            FieldType type;
            if (words.size() != 2 || colon == std::string::npos || !ParseType(words[0].substr(colon + 1), type))
                return fail("expected @OFFSET:TYPE VALUE");
            char* endp = nullptr;
            const unsigned long offset = std::strtoul(words[0].c_str() + 1, &endp, 0);
            // strtoul must stop right at the colon, so @4x:i16 is refused.
            if (endp != words[0].c_str() + colon || offset + TypeSize(type) > record.size())
                return fail("offset outside the record");
            std::string reason;
            // A list works here too: @8:i16 1,2,3 fills bytes 8 to 13. The 64 caps the number of
            // elements, and StoreValue tests each one against the end of the record.
            if (!StoreValue(record, offset, type, 64, words[1], reason))
                return fail(reason);
            continue;
        }
        std::string reason;
        if (!StoreFields(*current, record, words, 0, reason))
            return fail(reason);
    }
    if (current)
        return fail("block without END");
    return true;
}

// Adds what GameDatabase::Scramble subtracts in mode 0, so the seed, the signed reading of key
// bytes and the one draw per byte must match it exactly. Example: byte 10 with key byte 80 and
// draw 1000 gives 1090, stored as 66; reading gives 66 - 1080 = -1014, which is 10 modulo 256. An
// empty key leaves the bytes as they are.
void EncodeTableBytes(std::vector<uint8_t>& bytes, const std::string& key)
{
    if (key.empty())
        return;
    platform::Rand15 random(static_cast<uint8_t>(key[0]) | (static_cast<uint32_t>(static_cast<uint8_t>(key.c_str()[1])) << 8));
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int r = random.Next();
        const int k = static_cast<int8_t>(key[i % key.size()]);
        bytes[i] = static_cast<uint8_t>(bytes[i] + k + r);
    }
}

// builtInKey must be the one the reading GameDatabase holds, since SetKey decodes configured with
// it; null or empty selects the default.
bool MakeDatabaseKey(const std::string& chosen, const char* builtInKey, std::string& key, std::string& configured)
{
    const int run = GameDatabase::kKeyRunLength;
    const char first = GameDatabase::kKeyRunFirst;
    if (chosen.empty() || chosen.size() + 1 > static_cast<size_t>(GameDatabase::kKeyMax))
        return false;
    for (char c : chosen) {
        if (c < first || c >= first + run)
            return false;
    }
    // The front character stands for the length: a chosen text of 5 gives first + 5, from which
    // SetKey computes 5 + 1 = 6 characters, the length character included.
    key = std::string(1, static_cast<char>(first + chosen.size())) + chosen;
    const std::string builtIn = builtInKey && *builtInKey ? builtInKey : GameDatabase::kDefaultBuiltInKey;
    // Each configured character is the one that the text scrambler turns into the key's
    // character; past the key, the zero bytes SetKey would see are filled the same way.
    platform::Rand15 random(static_cast<uint8_t>(builtIn[0]) | (static_cast<uint32_t>(static_cast<uint8_t>(builtIn.c_str()[1])) << 8));
    configured.assign(static_cast<size_t>(GameDatabase::kKeyMax), first);
    for (size_t i = 0; i < configured.size(); ++i) {
        const int r = random.Next();
        const int k = static_cast<int8_t>(builtIn[i % builtIn.size()]);
        // SetKey scrambles all kKeyMax places but keeps only the counted ones, so the places past
        // the key do not affect the result.
        const int wanted = i < key.size() ? key[i] - first : 0;
        // (t - k - r + addend) mod run == wanted, with t in the run.
        int t = (wanted + k + r - GameDatabase::kTextAddend) % run;
        // The remainder of a negative number is negative or zero, so adding run before a second
        // remainder brings t into 0 to run - 1.
        t = (t + run) % run;
        // t is congruent to the character's value; pick the member of the run with that residue.
        int c = first + ((t - first) % run + run) % run;
        // If the run were 10 characters from 65 and t were 3, (3 - 65) % 10 is -2, made 8, so c is
        // 73, and 73 % 10 is 3 again.
        configured[i] = static_cast<char>(c);
    }
    return true;
}

bool WriteDatabaseTables(const DatabaseSourceTables& tables, const std::string& folder, const std::string& stem, char language,
                         const std::string& key, std::string& error)
{
    const std::string database = platform::JoinPath(folder, "Database");
    if (!platform::MakeFolders(database)) {
        error = "cannot make " + database;
        return false;
    }
    for (int k = 0; k < kDbTableCount; ++k) {
        std::vector<uint8_t> bytes = tables.bytes[static_cast<size_t>(k)];
        // A kind without records writes nothing, and a file already there under its name stays as
        // it is.
        if (bytes.empty())
            continue;
        // Each table starts from a fresh seed, because LoadTable decodes file by file.
        EncodeTableBytes(bytes, key);
        const std::string path =
            platform::JoinPath(database, stem + "." + std::string(1, language) + DatabaseKindLetters(static_cast<DbTable>(k)));
        // When this fails, the tables written before it stay on disk.
        if (!platform::WriteWholeFileAtomic(platform::ResolvePathForWrite(path), bytes.data(), bytes.size())) {
            error = "cannot write " + path;
            return false;
        }
    }
    return true;
}
