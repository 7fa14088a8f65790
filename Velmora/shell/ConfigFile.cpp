// Reading and writing "halvorine.ini": the key table, the token reader, run-only values and
// the protected session password.
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/media/Registry.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/InstallPaths.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>

// Moves settings between one global record and a text file of ".Name  value" lines, with the row
// table deciding the name, type, address and order of each entry. Loading first puts the table's
// defaults through the same value parser the file uses, then lays the file's lines over them.
// Writing walks the table and renders the record back to text, swapping in the remembered file
// line for a key that still holds its run-only value. LoadConfigFile clears the run-only map and
// the write block, so overrides have to be set after it. The session password is masked on writing
// and unmasked on reading, using a secret held in the registry.
ConfigRecord g_config;

// The type must match the field behind the address, because reading and writing cast the untyped
// pointer by it: bool, 32-bit integer or char array. kConfigShort rows still point at 32-bit
// fields. A default is parsed like file text, hence the inner quotes around "default"; a null
// default leaves the field zero or empty. The final row with a null name is what stops the loops
// over the table.
const ConfigKey g_configKeys[] = {
    {"General", kConfigSection, nullptr, 0, nullptr},
    {"PlayerName", kConfigText, &g_config.PlayerName, 30, nullptr},
    {"Seed", kConfigInt, &g_config.Seed, 0, "-1"},
    {"SkipMovies", kConfigBool, &g_config.SkipMovies, 0, "No"},
    {"Graphics", kConfigSection, nullptr, 0, nullptr},
    {"MapStretch", kConfigBool, &g_config.MapStretch, 0, "No"},
    {"ScreenStretchQuality", kConfigInt, &g_config.ScreenStretchQuality, 0, "3"},
    {"TerrainAnimWater", kConfigInt, &g_config.TerrainAnimWater, 0, "2"},
    {"ParticleMax", kConfigInt, &g_config.ParticleMax, 0, "500"},
    {"ParticleRate", kConfigInt, &g_config.ParticleRate, 0, "5"},
    {"LocalLights", kConfigBool, &g_config.LocalLights, 0, "Yes"},
    {"TransparentWater", kConfigBool, &g_config.TransparentWater, 0, "No"},
    {"WantRain", kConfigBool, &g_config.WantRain, 0, "Yes"},
    {"WantShadows", kConfigBool, &g_config.WantShadows, 0, "Yes"},
    {"Disable3D", kConfigBool, &g_config.Disable3D, 0, "No"},
    {"Want3DClouds", kConfigBool, &g_config.Want3DClouds, 0, "No"},
    {"AdapterID", kConfigInt, &g_config.AdapterID, 0, "0"},
    {"DeviceID", kConfigInt, &g_config.DeviceID, 0, "0"},
    {"ModeID", kConfigInt, &g_config.ModeID, 0, "1"},
    {"DetailTextures", kConfigBool, &g_config.DetailTextures, 0, "No"},
    {"Caustics", kConfigBool, &g_config.Caustics, 0, "Yes"},
    {"EMBM", kConfigBool, &g_config.EMBM, 0, "No"},
    {"WaterParticles", kConfigBool, &g_config.WaterParticles, 0, "Yes"},
    {"Sound", kConfigSection, nullptr, 0, nullptr},
    {"DisableSoundSupport", kConfigBool, &g_config.DisableSoundSupport, 0, "No"},
    {"DisableSounds", kConfigBool, &g_config.DisableSounds, 0, "No"},
    {"SoundVolume", kConfigInt, &g_config.SoundVolume, 0, "65"},
    {"DisableMusic", kConfigBool, &g_config.DisableMusic, 0, "No"},
    {"MusicVolume", kConfigInt, &g_config.MusicVolume, 0, "65"},
    {"DisableVoice", kConfigBool, &g_config.DisableVoice, 0, "No"},
    {"VoiceVolume", kConfigInt, &g_config.VoiceVolume, 0, "65"},
    {"DisableAmbient", kConfigBool, &g_config.DisableAmbient, 0, "No"},
    {"AmbientVolume", kConfigInt, &g_config.AmbientVolume, 0, "65"},
    {"DisableRoomBG", kConfigBool, &g_config.DisableRoomBG, 0, "No"},
    {"Disable3DSound", kConfigBool, &g_config.Disable3DSound, 0, "Yes"},
    {"AllowVoiceRec", kConfigBool, &g_config.AllowVoiceRec, 0, "No"},
    {"AlwaysOnVoiceRec", kConfigBool, &g_config.AlwaysOnVoiceRec, 0, "No"},
    {"MaxPingVolume", kConfigInt, &g_config.MaxPingVolume, 0, "70"},
    {"AutomatedCrew", kConfigSection, nullptr, 0, nullptr},
    {"RadarCrewOn", kConfigBool, &g_config.RadarCrewOn, 0, "Yes"},
    {"VantrelCrewOn", kConfigBool, &g_config.VantrelCrewOn, 0, "Yes"},
    {"SonarCrewOn", kConfigBool, &g_config.SonarCrewOn, 0, "Yes"},
    {"FireControlCrewOn", kConfigBool, &g_config.FireControlCrewOn, 0, "Yes"},
    {"Cheats", kConfigSection, nullptr, 0, nullptr},
    {"QuickLaunch", kConfigBool, &g_config.QuickLaunch, 0, "Yes"},
    {"QuickAircraftLaunch", kConfigBool, &g_config.QuickAircraftLaunch, 0, "No"},
    {"SubComms", kConfigBool, &g_config.SubComms, 0, "No"},
    {"ReplenishStations", kConfigBool, &g_config.ReplenishStations, 0, "No"},
    {"SetEMCON", kConfigBool, &g_config.SetEMCON, 0, "Yes"},
    {"SurfAutoEngageAir", kConfigBool, &g_config.SurfAutoEngageAir, 0, "No"},
    {"AirAutoEngageAir", kConfigBool, &g_config.AirAutoEngageAir, 0, "No"},
    {"SurfAutoIDAir", kConfigBool, &g_config.SurfAutoIDAir, 0, "No"},
    {"AirFuelHeavy", kConfigBool, &g_config.AirFuelHeavy, 0, "No"},
    {"EngageDoctrine", kConfigBool, &g_config.EngageDoctrine, 0, "No"},
    {"AllowAAMTargeting", kConfigBool, &g_config.AllowAAMTargeting, 0, "No"},
    {"SalvoWarheadMethod", kConfigBool, &g_config.SalvoWarheadMethod, 0, "No"},
    {"GuidedWeaponSensorDB", kConfigBool, &g_config.GuidedWeaponSensorDB, 0, "No"},
    {"DBKey", kConfigText, &g_config.DBKey, 32, nullptr},
    {"SpeedOrdersPersist", kConfigBool, &g_config.SpeedOrdersPersist, 0, "No"},
    {"ShowTheDead", kConfigBool, &g_config.ShowTheDead, 0, "Yes"},
    {"SalvoLimit", kConfigInt, &g_config.SalvoLimit, 0, "8"},
    {"FiringAltExcess", kConfigInt, &g_config.FiringAltExcess, 0, "250"},
    {"MinAirAttackRng", kConfigInt, &g_config.MinAirAttackRng, 0, "1250"},
    {"MinHeloAttackRng", kConfigInt, &g_config.MinHeloAttackRng, 0, "1000"},
    {"RefuelFlowRate", kConfigInt, &g_config.RefuelFlowRate, 0, "250"},
    {"SalvoMissilesPerPointIncrement", kConfigInt, &g_config.SalvoMissilesPerPointIncrement, 0, "2"},
    {"SalvoPointIncrement", kConfigInt, &g_config.SalvoPointIncrement, 0, "250"},
    {"MapScrollSpeed", kConfigShort, &g_config.MapScrollSpeed, 0, "0"},
    {"MapZoomLevel", kConfigShort, &g_config.MapZoomLevel, 0, "1"},
    {"ShowTruth", kConfigBool, &g_config.ShowTruth, 0, "No"},
    {"ShowAllied", kConfigBool, &g_config.ShowAllied, 0, "Yes"},
    {"EnableTips", kConfigBool, &g_config.EnableTips, 0, "Yes"},
    {"SaveReplay", kConfigBool, &g_config.SaveReplay, 0, "No"},
    {"MultiPlayer", kConfigSection, nullptr, 0, nullptr},
    {"GameTitle", kConfigText, &g_config.GameTitle, 80, nullptr},
    {"TeamName", kConfigText, &g_config.TeamName, 30, nullptr},
    {"MP_OverrideFlags", kConfigFlags, &g_config.MP_OverrideFlags, 0, "0"},
    {"MP_ShowTruth", kConfigBool, &g_config.MP_ShowTruth, 0, "No"},
    {"MP_FCQuickLaunch", kConfigBool, &g_config.MP_FCQuickLaunch, 0, "Yes"},
    {"MP_FCAutoCrew", kConfigBool, &g_config.MP_FCAutoCrew, 0, "Yes"},
    {"MP_SonarAutoCrew", kConfigBool, &g_config.MP_SonarAutoCrew, 0, "Yes"},
    {"MP_VantrelAutoCrew", kConfigBool, &g_config.MP_VantrelAutoCrew, 0, "Yes"},
    {"MP_RadarAutoCrew", kConfigBool, &g_config.MP_RadarAutoCrew, 0, "Yes"},
    {"MP_Disable3D", kConfigBool, &g_config.MP_Disable3D, 0, "No"},
    {"MP_ShowDeadGuys", kConfigBool, &g_config.MP_ShowDeadGuys, 0, "No"},
    {"MP_ShowLinkData", kConfigBool, &g_config.MP_ShowLinkData, 0, "No"},
    {"MP_MasterLockout", kConfigBool, &g_config.MP_MasterLockout, 0, "No"},
    {"GamePasswordRequired", kConfigBool, &g_config.GamePasswordRequired, 0, "No"},
    {"GamePassword", kConfigText, &g_config.GamePassword, 30, nullptr},
    {"AllowAllSPs", kConfigBool, &g_config.AllowAllSPs, 0, "No"},
    {"TCPDirectQuery", kConfigBool, &g_config.TCPDirectQuery, 0, "Yes"},
    {"TCPDirectQueryAddress", kConfigText, &g_config.TCPDirectQueryAddress, 16, nullptr},
    {"TCPPort", kConfigText, &g_config.TCPPort, 20, "\"default\""},
    {"AdapterName", kConfigText, &g_config.AdapterName, 240, "\"default\""},
    {"WebMatchmaking", kConfigText, &g_config.WebMatchmaking, 256, nullptr},
    {"WebMaker", kConfigText, &g_config.WebMaker, 256, nullptr},
    {"WebReference", kConfigText, &g_config.WebReference, 256, nullptr},
    {"WebProduct", kConfigText, &g_config.WebProduct, 256, nullptr},
    {"Commands", kConfigSection, nullptr, 0, nullptr},
    {"SpecialKeys", kConfigText, &g_config.SpecialKeys, 256, nullptr},
    {"GeneralKeys", kConfigText, &g_config.GeneralKeys, 256, nullptr},
    {"MapKeys", kConfigText, &g_config.MapKeys, 256, nullptr},
    {"3DKeys", kConfigText, &g_config.Keys3D, 256, nullptr},
    {nullptr, 0, nullptr, 0, nullptr},
};

namespace {

constexpr size_t kMaxConfigBytes = 1u << 20;
// Marks a value as masked. Passwords already stored under this prefix would be taken as plain text
// if it were changed.
constexpr const char* kProtectedPrefix = "dp1:";

// Set when an existing file could not be read: it is never replaced during this run.
bool s_writeBlocked = false;

// Both rows are kept as rendered text, so one string comparison tells whether the key was changed
// after the override, whatever its type.
struct RunOnlyValue {
    std::string fileLine; // the row as the file held it before the run's value was set
    std::string runLine;  // the row with the run's value
};
// Keyed by the row's address, which works because the rows looked up here come from the static
// g_configKeys table and never move.
std::map<const ConfigKey*, RunOnlyValue> s_runOnly;

std::string LowerCopy(const char* s) { return platform::LowerAscii(s ? s : ""); }

// The per-user secret the session password is masked with, kept in the current user's settings.
// This stands in for the platform's data protection: the file alone does not reveal the password.
bool PasswordSecret(std::vector<uint8_t>& secret, bool create)
{
    // With create false a missing or malformed secret is a failure and nothing is written; with
    // create true it is replaced by a fresh one. A replaced secret can no longer unmask text that
    // was masked with the earlier one.
    RegistryKey key = nullptr;
    if (!(create ? CreateProductKey(&key, kHiveCurrentUser, true) : OpenProductKey(&key, kHiveCurrentUser, false)))
        return false;
    uint32_t type = 0;
    // Exactly 16 bytes are required because Mask indexes the secret modulo 16; a shorter value
    // would be read past its end.
    bool ok = ReadRegistryValue(key, "ConfigSecret", &type, &secret) && type == kRegBinary && secret.size() == 16;
    if (!ok && create) {
        std::random_device random;
        secret.resize(16);
        for (uint8_t& b : secret)
            b = static_cast<uint8_t>(random());
        // A secret that could not be stored counts as a failure, since text masked with it could
        // not be unmasked on a later run.
        ok = WriteRegistryValue(key, "ConfigSecret", kRegBinary, secret.data(), 16);
    }
    CloseRegistryKey(key);
    return ok;
}

// Mixing in the position keeps the mask from simply repeating every 16 characters: positions 0 and
// 16 share a secret byte, but it is combined with 7 for the first and 119 for the second. Masking
// is an exclusive or, so applying the same mask twice gives the original byte back.
uint8_t Mask(const std::vector<uint8_t>& secret, size_t i) { return static_cast<uint8_t>(secret[i % 16] ^ (i * 151 + 7)); }

// Returns the text unchanged when it is empty or no secret can be had; without the prefix,
// UnprotectPassword hands such a value back as it stands.
std::string ProtectPassword(const char* plain)
{
    std::vector<uint8_t> secret;
    if (!*plain || !PasswordSecret(secret, true))
        return plain;
    std::string out = kProtectedPrefix;
    char hex[3];
    for (size_t i = 0; plain[i]; ++i) {
        // Two digits per byte, leading zero included, keep the pairs aligned for reading. With a
        // first secret byte of 0x10 the mask is 0x10 ^ 7 = 0x17, so 'A' (0x41) becomes "56".
        std::snprintf(hex, sizeof hex, "%02x", static_cast<uint8_t>(plain[i]) ^ Mask(secret, i));
        out += hex;
    }
    return out;
}

// A value not in the protected form is the plain password of an older file.
std::string UnprotectPassword(const std::string& text)
{
    if (text.rfind(kProtectedPrefix, 0) != 0)
        return text;
    std::string hex = text.substr(std::strlen(kProtectedPrefix));
    // An odd length or a non-hex character means the text is not the masked form, so it is
    // returned whole. The check also ensures that std::stoul below gets two hex digits and cannot
    // throw.
    if (hex.size() % 2 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return text;
    std::vector<uint8_t> secret;
    // Masked text without its secret gives an empty password rather than the hex digits.
    if (!PasswordSecret(secret, false))
        return {};
    std::string plain;
    for (size_t i = 0; i < hex.size() / 2; ++i) {
        uint8_t b = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16) ^ Mask(secret, i));
        // ProtectPassword stops at the terminator and so never encodes a zero byte. Finding one
        // means the secret does not fit this text, and the whole result is dropped instead of
        // being cut short there.
        if (b == 0)
            return {};
        plain.push_back(static_cast<char>(b));
    }
    return plain;
}

// Reads an optional sign and then digits up to the first other character, so "12abc" gives 12 and
// a token without digits gives 0.
int64_t ParseDecimal(const std::string& token)
{
    size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-'))
        negative = token[i++] == '-';
    // Once the value passes INT64_MAX / 16, further digits are ignored, so the multiplication
    // cannot overflow. The value left is still far beyond 32 bits, so ClampToInt32 turns an
    // overlong number into the proper limit.
    int64_t value = 0;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i)
        if (value <= INT64_MAX / 16)
            value = value * 10 + (token[i] - '0');
    return negative ? -value : value;
}

int32_t ClampToInt32(int64_t v) { return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v); }

void SetText(const ConfigKey& row, const std::string& text)
{
    char* dest = static_cast<char*>(row.address);
    // One byte is held back for the terminator: a maxLength of 30 stores at most 29 bytes and
    // silently drops the rest. maxLength must be at least 1, or the subtraction would wrap to a
    // huge size.
    size_t n = std::min(text.size(), static_cast<size_t>(row.maxLength - 1));
    std::memcpy(dest, text.data(), n);
    dest[n] = '\0';
}

void ResetToDefaults()
{
    // Clearing the whole record first gives rows with a null default their zero or empty value,
    // and stops values of an earlier load from surviving.
    g_config = ConfigRecord{};
    g_config.Seed = -1;
    for (const ConfigKey* row = g_configKeys; row->name; ++row)
        if (row->defaultValue)
            ReadConfigValue(row->defaultValue, *row);
    // These four fields have no row in the table, so the loop above cannot set them.
    g_config.RadarCrewParam = 80;
    g_config.SonarCrewParam = 0;
    g_config.VantrelCrewParam = 80;
    g_config.FireControlCrewParam = 80;
}

} // namespace

// On Token the cursor moves past the token and one delimiter or the closing quote, ready for the
// next call. On the other results it has only skipped blanks. A "//" counts as a comment only
// where a token would start, so it is kept inside quotes or in the middle of a word.
ConfigToken NextConfigToken(const char*& cursor, std::string& token)
{
    token.clear();
    while (*cursor == ' ' || *cursor == '\t')
        ++cursor;
    if (*cursor == '\0')
        return ConfigToken::EndOfText;
    if (cursor[0] == '/' && cursor[1] == '/')
        return ConfigToken::None;
    if (*cursor == '"') {
        const char* close = std::strchr(cursor + 1, '"');
        const char* lineEnd = std::strpbrk(cursor + 1, "\r\n");
        // The closing quote must come before any line end; otherwise an unclosed quote would
        // swallow text from the following lines.
        if (!close || (lineEnd && lineEnd < close))
            return ConfigToken::None;
        // An empty pair of quotes is still a Token with empty text, which lets a file set a text
        // key to empty, unlike a key with no value at all.
        token.assign(cursor + 1, close);
        cursor = close + 1;
        return ConfigToken::Token;
    }
    // A carriage return ends a token too, so files with DOS line ends read the same.
    const char* end = cursor;
    while (*end && *end != ' ' && *end != '\t' && *end != '\n' && *end != '\r')
        ++end;
    if (end == cursor)
        return ConfigToken::None;
    token.assign(cursor, end);
    cursor = *end ? end + 1 : end;
    return ConfigToken::Token;
}

// Section rows are skipped because they have no address to read into. The scan is linear and the
// first matching row wins.
const ConfigKey* FindConfigKey(const char* name, const ConfigKey* table)
{
    if (!name || !table)
        return nullptr;
    std::string lowered = LowerCopy(name);
    for (const ConfigKey* row = table; row->name; ++row)
        if (row->type != kConfigSection && LowerCopy(row->name) == lowered)
            return row;
    return nullptr;
}

bool ReadConfigValue(const char* rest, const ConfigKey& row)
{
    if (!rest || !row.address)
        return false;
    std::string token;
    // A key without a value keeps its value, also on the last line of a file without a line end.
    if (NextConfigToken(rest, token) != ConfigToken::Token)
        return false;
    switch (row.type) {
    case kConfigBool: {
        // Any word other than these two reads as false, so "1" or "on" turns a switch off.
        std::string lower = platform::LowerAscii(token);
        *static_cast<bool*>(row.address) = lower == "yes" || lower == "true";
        return true;
    }
    case kConfigInt:
        *static_cast<int32_t*>(row.address) = ClampToInt32(ParseDecimal(token));
        return true;
    // Flags go through the signed 32-bit range, matching the signed decimal that WriteConfigKey
    // prints. A mask with the top bit set is therefore stored as a negative number and reads back
    // to the same bits.
    case kConfigFlags:
        *static_cast<uint32_t*>(row.address) = static_cast<uint32_t>(ClampToInt32(ParseDecimal(token)));
        return true;
    // Keeps the low 16 bits instead of clamping: 70000 is stored as 4464 and -1 as 65535.
    case kConfigShort:
        *static_cast<uint32_t*>(row.address) = static_cast<uint32_t>(ParseDecimal(token)) & 0xFFFFu;
        return true;
    case kConfigText:
        // The password row is recognised by its address. It is unmasked before SetText cuts to the
        // field size, because the masked form is longer than the field: 29 characters become 4 +
        // 58 = 62.
        SetText(row, row.address == g_config.GamePassword ? UnprotectPassword(token) : token);
        return true;
    default:
        return false;
    }
}

bool WriteConfigKey(std::string& out, const ConfigKey& row)
{
    // Serves only the short rows; text rows are appended straight to out, so their length is not
    // bound by this buffer.
    char line[400];
    switch (row.type) {
    case kConfigSection:
        std::snprintf(line, sizeof line, "\n[%s]\n", row.name);
        break;
    case kConfigBool:
        std::snprintf(line, sizeof line, ".%s  %s\n", row.name, *static_cast<const bool*>(row.address) ? "Yes" : "No");
        break;
    case kConfigInt:
    case kConfigFlags:
        std::snprintf(line, sizeof line, ".%s  %d\n", row.name, *static_cast<const int32_t*>(row.address));
        break;
    case kConfigShort:
        std::snprintf(line, sizeof line, ".%s  %d\n", row.name, static_cast<int>(*static_cast<const uint32_t*>(row.address) & 0xFFFFu));
        break;
    case kConfigText: {
        const char* text = static_cast<const char*>(row.address);
        std::string value = row.address == g_config.GamePassword ? ProtectPassword(text) : std::string(text, strnlen(text, row.maxLength));
        // A quote would end the value early and a line break would start a new key on reading.
        for (char& c : value)
            c = c == '"' ? '\'' : (c == '\n' || c == '\r') ? ' ' : c;
        out += ".";
        out += row.name;
        out += "  \"" + value + "\"\n";
        return true;
    }
    default:
        return false;
    }
    out += line;
    return true;
}

std::string ConfigFilePath()
{
    std::string path = platform::JoinPath(GetInstallFolders().root, "halvorine.ini");
    std::optional<std::string> existing = platform::ResolvePath(path);
    return existing ? *existing : platform::ResolvePathForWrite(path);
}

// Lines whose first token does not start with a dot, such as section headings, are skipped, as are
// unknown names. Values are laid over the current ones, so keys not mentioned keep theirs and the
// last of several duplicate lines wins.
void ReadConfigText(const std::string& text)
{
    size_t start = 0;
    std::string token;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        // Each line is cut out before tokenizing, so a key without a value cannot take the first
        // word of the next line as its value.
        std::string line = text.substr(start, end - start);
        start = end + 1;
        const char* cursor = line.c_str();
        if (NextConfigToken(cursor, token) != ConfigToken::Token || token.size() < 2 || token[0] != '.')
            continue;
        if (const ConfigKey* row = FindConfigKey(token.c_str() + 1, g_configKeys))
            ReadConfigValue(cursor, *row);
    }
}

void LoadConfigFile()
{
    ResetToDefaults();
    s_runOnly.clear();
    // Must be cleared before the missing-file branch below, because WriteConfigFile refuses to
    // write while it is set.
    s_writeBlocked = false;
    std::string path = platform::JoinPath(GetInstallFolders().root, "halvorine.ini");
    std::optional<std::string> existing = platform::ResolvePath(path);
    if (!existing) {
        WriteConfigFile();
        return;
    }
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(*existing, bytes, kMaxConfigBytes)) {
        s_writeBlocked = true;
        DebugPrint("ERROR: cannot read the configuration file %s; using the defaults and leaving it as it is\n", existing->c_str());
        return;
    }
    ReadConfigText(std::string(bytes.begin(), bytes.end()));
}

// The run-only map can shrink here: a key changed since its override loses its entry and is
// written from the record from then on.
bool WriteConfigFile(std::string* why)
{
    if (s_writeBlocked) {
        if (why)
            *why = "the file was not readable at start, so it is kept as it is";
        return false;
    }
    const char* header = GetBuiltInMessage(5);
    std::string text = header ? header : "";
    for (const ConfigKey* row = g_configKeys; row->name; ++row) {
        auto runOnly = s_runOnly.find(row);
        if (runOnly == s_runOnly.end()) {
            WriteConfigKey(text, *row);
            continue;
        }
        std::string now;
        WriteConfigKey(now, *row);
        // With 65 in the file and 20 set for the run, a record still at 20 writes the 65 line
        // back; if it was changed to 40 meanwhile, the 40 line is written.
        if (now == runOnly->second.runLine) {
            text += runOnly->second.fileLine;
        } else {
            text += now; // changed since: the new value is the player's
            s_runOnly.erase(runOnly);
        }
    }
    std::string path = ConfigFilePath();
    return platform::WriteWholeFileAtomic(path, text.data(), text.size(), false, why);
}

bool OverrideConfigForRun(const char* key, const char* value)
{
    const ConfigKey* row = FindConfigKey(key, g_configKeys);
    if (!row || !value)
        return false;
    std::string fileLine;
    // On a repeated override the record already holds a run value, so the file's line is taken
    // from the first entry rather than rendered again.
    auto previous = s_runOnly.find(row);
    if (previous != s_runOnly.end())
        fileLine = previous->second.fileLine;
    else
        WriteConfigKey(fileLine, *row);
    // Text is copied directly because ReadConfigValue would stop at the first blank and would try
    // to unmask a password. Other types go through the parser, and a value without a token returns
    // false before the map is touched.
    if (row->type == kConfigText)
        SetText(*row, value);
    else if (!ReadConfigValue(value, *row))
        return false;
    std::string runLine;
    WriteConfigKey(runLine, *row);
    s_runOnly[row] = RunOnlyValue{fileLine, runLine};
    return true;
}

// Leaves the record as it is, so the next WriteConfigFile stores the values that were meant for
// this run only.
void ClearConfigOverrides() { s_runOnly.clear(); }
