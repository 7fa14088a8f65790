// Small helpers of the mission files and screens.
#include "Velmora/missions/MissionText.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Velmora/missions/ScenarioTextReader.h"
#include "Velmora/missions/TextBuffer.h"
#include "Velmora/shell/TextLookup.h"

// Converts mission settings between stored numbers, file keywords and display texts, and reads and
// writes text blocks, coordinates and times. Numbers become text ids through the tables below, and
// ids become text here through the language library. The reverse lookups compare with those same
// library texts, so they recognize only the wording of the library loaded at the moment. Values
// and words outside a table get a fixed fallback instead of an error.
const char* MissionTextOf(int32_t id)
{
    const char* text = GetText(id);
    return text ? text : "";
}

std::string PutInPlaces(const char* text, std::initializer_list<std::string_view> values)
{
    std::string out = text ? text : "";
    size_t from = 0;
    for (std::string_view value : values) {
        const size_t at = out.find("%s", from);
        if (at == std::string::npos)
            break;
        out.replace(at, 2, value);
        // Continuing behind the value keeps a "%s" inside it literal: "%s of %s" with "a%s" and
        // "b" gives "a%s of b". Places beyond the last value stay as they are.
        from = at + value.size();
    }
    return out;
}

namespace {


// Case matters, and null equals nothing, not even another null.
bool Same(const char* a, const char* b)
{
    return a && b && std::strcmp(a, b) == 0;
}

// The first value of [first, first + count) whose text id's text equals text, or fallback.
// The index of the entry whose text is the given one, else fallback.
template <size_t N>
int32_t ValueOfText(const char* text, const int32_t (&ids)[N], int32_t fallback)
{
    // Ids without a text read as empty, so an empty input must leave here or it would match the
    // first of them.
    if (!text || !*text)
        return fallback;
    for (size_t i = 0; i < N; ++i) {
        if (Same(MissionTextOf(ids[i]), text))
            return static_cast<int32_t>(i);
    }
    return fallback;
}

// The text id of a value; out-of-range values get the first entry's.
template <size_t N>
int32_t TextIdOf(const int32_t (&ids)[N], int32_t value)
{
    return ids[value >= 0 && static_cast<size_t>(value) < N ? value : 0];
}

// Shares its index with kKindTexts. Kinds 0 and 5 have no keyword, so writing and reading them
// back gives 3.
const char* const kKindKeywords[10] = {"", "SUBENTITY", "SURFENTITY", "AIRENTITY", "HELO", "", "BUILDINGENTITY", "MINEENTITY", "WEAPONENTITY", "MISSILE"};
const int32_t kKindTexts[10] = {418, 419, 420, 421, 422, 418, 423, 424, 425, 426};

const char* const kPatternNames[11] = {"EXPANDINGBOX", "LADDERBOX", "RANDOMBOX", "PERIMETERBOX", "TRANSITSEARCH", "AREAWAYPOINTS",
                                       "BARRIER", "TRANSIT", "SONOBUOYSEARCH", "PIMWAYPOINTS", "PIMAREAWAYPOINTS"};

struct Role {
    int32_t role;
    const char* keyword;
    int32_t text;
};
const Role kRoles[5] = {{kRoleASW, "ASW", 921}, {kRoleASUW, "ASUW", 922}, {kRoleAAW, "AAW", 923}, {kRoleSTRIKE, "STRIKE", 924}, {kRoleNone, "NONE", 514}};

const int32_t kWeatherTexts[4] = {403, 404, 405, 406};
const int32_t kProfileTexts[3] = {613, 614, 615};
const int32_t kBottomTexts[3] = {558, 559, 557};
// Entry 0 holds the 418 that other lookups fall back to, so months 1 to 12 index directly: 3 gives
// 430.
const int32_t kMonthTexts[13] = {418, 428, 429, 430, 431, 432, 433, 434, 435, 436, 437, 438, 439};
const int32_t kGoalTypeTexts[5] = {608, 1042, 610, 607, 609};
const int32_t kGoalPanelTexts[3] = {1752, 1753, 1754};

} // namespace

void ReadTextBlock(ScenarioTextReader& reader, TextBuffer& text, bool expectBegin)
{
    if (expectBegin) {
        std::string word;
        reader.Word(word);
        // On another word the buffer keeps its old contents and the reader stands just past that
        // word.
        if (word != "BEGINTEXT")
            return;
    }
    std::string joined;
    std::string line;
    while (reader.Line(line)) {
        if (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        // Blank lines carry no meaning here: WriteTextBlock itself leaves one after each <R>, and
        // line breaks of the text survive only through that marker.
        if (line.empty())
            continue;
        if (line == "ENDTEXT")
            break;
        const size_t mark = line.find("<R>");
        if (mark != std::string::npos) {
            line.resize(mark);
            line.push_back('\n');
        }
        joined += line;
    }
    // Also reached when the input ends without ENDTEXT; what was read until then is kept.
    text.Set(joined);
}

void WriteTextBlock(std::string& out, const char* text, int32_t length)
{
    out += "BEGINTEXT\n";
    for (int32_t i = 0; text && i < length; ++i) {
        if (text[i] == '\n')
            out += "<R>\n";
        // A line break is pushed here too, after its marker, so "one", break, "two" is written as
        // one<R>, an empty line and two.
        out.push_back(text[i]);
        // Lines stay short enough for readers that take them 256 characters at a time.
        if (i > 0 && i % 256 == 0)
            out.push_back('\n');
    }
    out += "\nENDTEXT\n";
}

const char* GetEntityKindKeyword(int32_t kind)
{
    return kind >= 0 && kind < 10 ? kKindKeywords[kind] : "";
}

int32_t EntityKindFromKeyword(const char* keyword)
{
    if (keyword && *keyword) {
        for (int32_t kind = 0; kind < 10; ++kind) {
            if (*kKindKeywords[kind] && Same(kKindKeywords[kind], keyword))
                return kind;
        }
    }
    return 3;
}

int32_t GetEntityKindTextId(int32_t kind)
{
    if (kind >= 0 && kind < 10)
        return kKindTexts[kind];
    // Kinds 10 to 15 still have text 418. Negative kinds and those above 15 get -1, which
    // GetEntityKindText turns into null, so its callers must check for null where the other text
    // getters here return an empty string.
    return kind >= 0 && kind <= 15 ? 418 : -1;
}

const char* GetEntityKindText(int32_t kind)
{
    const int32_t id = GetEntityKindTextId(kind);
    return id < 0 ? nullptr : MissionTextOf(id);
}

const char* GetSearchPatternName(int32_t pattern)
{
    return pattern >= 0 && pattern < 11 ? kPatternNames[pattern] : "";
}

int32_t SearchPatternFromName(const char* name)
{
    // Empty and unknown words get different values, 11 and 12, yet both lie past the names, so
    // GetSearchPatternName gives "" for either.
    if (!name || !*name)
        return kSearchPatternNone;
    for (int32_t i = 0; i < 11; ++i) {
        if (Same(kPatternNames[i], name))
            return i;
    }
    return kSearchPatternUnknown;
}

int32_t MissionRoleFromKeyword(const char* keyword)
{
    for (const Role& r : kRoles) {
        if (Same(r.keyword, keyword))
            return r.role;
    }
    return kRoleNone;
}

const char* GetMissionRoleKeyword(int32_t role)
{
    for (const Role& r : kRoles) {
        if (r.role == role)
            return r.keyword;
    }
    return "";
}

int32_t GetMissionRoleTextId(int32_t role)
{
    for (const Role& r : kRoles) {
        if (r.role == role)
            return r.text;
    }
    // A role outside the table is not the same as kRoleNone, whose own text is 514.
    return 418;
}

const char* GetMissionRoleText(int32_t role)
{
    return MissionTextOf(GetMissionRoleTextId(role));
}

int32_t MissionRoleFromText(const char* text)
{
    if (!text || !*text)
        return kRoleNone;
    for (const Role& r : kRoles) {
        if (Same(MissionTextOf(r.text), text))
            return r.role;
    }
    return kRoleNone;
}

int32_t GetWeatherTextId(int32_t weather)
{
    return TextIdOf(kWeatherTexts, weather);
}
int32_t GetSoundProfileTextId(int32_t profile)
{
    return TextIdOf(kProfileTexts, profile);
}
int32_t GetBottomTypeTextId(int32_t bottom)
{
    return TextIdOf(kBottomTexts, bottom);
}
int32_t GetMonthTextId(int32_t month)
{
    return TextIdOf(kMonthTexts, month);
}
int32_t GetGoalTypeTextId(int32_t type)
{
    return TextIdOf(kGoalTypeTexts, type);
}
int32_t GetGoalPanelTextId(int32_t choice)
{
    return TextIdOf(kGoalPanelTexts, choice);
}
int32_t GetCategoryTextId(int32_t category)
{
    return category >= 0 && category <= 10 ? 407 + category : 514;
}

int32_t WeatherFromText(const char* text)
{
    return ValueOfText(text, kWeatherTexts, 0);
}
int32_t SoundProfileFromText(const char* text)
{
    return ValueOfText(text, kProfileTexts, 0);
}
int32_t BottomTypeFromText(const char* text)
{
    return ValueOfText(text, kBottomTexts, 0);
}
int32_t MonthFromText(const char* text)
{
    return ValueOfText(text, kMonthTexts, 0);
}
int32_t GoalTypeFromText(const char* text)
{
    return ValueOfText(text, kGoalTypeTexts, 1);
}
int32_t GoalPanelFromText(const char* text)
{
    return ValueOfText(text, kGoalPanelTexts, 0);
}

const char* GetCategoryText(int32_t category)
{
    return MissionTextOf(GetCategoryTextId(category));
}

int32_t CategoryFromText(const char* text)
{
    if (!text || !*text)
        return 11;
    for (int32_t i = 0; i <= 10; ++i) {
        if (Same(MissionTextOf(407 + i), text))
            return i;
    }
    return 11;
}

int32_t ClampMonth(int32_t month)
{
    return month >= 1 && month <= 12 ? month : 1;
}

int32_t ClampBottomType(int32_t bottom)
{
    return bottom >= 0 && bottom <= 2 ? bottom : 0;
}

void FormatLatLong(double latitude, double longitude, std::string& latitudeText, std::string& longitudeText)
{
    auto part = [](double value, int width, int32_t positiveText, int32_t negativeText) {
        const double magnitude = std::fabs(value);
        int degrees = static_cast<int>(std::fmin(magnitude, 1e6));
        // Adding 0.5 before the cut rounds to the nearest minute: 33.5 gives 0.5 * 60 + 0.5 =
        // 30.5, cut to 30.
        const int minutes = static_cast<int>((magnitude - degrees) * 60.0 + 0.5);
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, width == 2 ? "%02d-%02d %s" : "%03d-%02d %s", degrees, minutes,
                      MissionTextOf(value >= 0 ? positiveText : negativeText));
        return std::string(buffer);
    };
    latitudeText = part(latitude, 2, 21, 22);
    longitudeText = part(longitude, 3, 23, 24);
}

double ParseLatLongText(const char* text)
{
    if (!text)
        return 0.0;
    int degrees = 0, minutes = 0;
    char separator = 0, hemisphere = 0;
    // The separator takes the '-' first, so it is not read as the sign of the minutes. Missing
    // fields keep their zeros: "33" gives 33 and "33-30" gives 33.5, both positive.
    std::sscanf(text, "%d%c%d %c", &degrees, &separator, &minutes, &hemisphere);
    double value = degrees + minutes / 60.0;
    if (hemisphere == 'S' || hemisphere == 'W')
        value = -value;
    return value;
}

bool ParseDayHourMinute(const char* text, double& seconds)
{
    seconds = 0;
    int days = 0, hours = 0, minutes = 0;
    if (!text || std::sscanf(text, "%d:%d:%d", &days, &hours, &minutes) != 3)
        return false;
    // "1:2:3" is 1440 + 120 + 3 = 1563 minutes, or 93780 seconds. Hours above 23 and minutes above
    // 59 are added as they stand, and working in doubles keeps large day counts from overflowing
    // an int.
    seconds = ((static_cast<double>(days) * 1440.0 + hours * 60.0) + minutes) * 60.0;
    return true;
}

std::string FormatDayHourMinute(double seconds)
{
    // The negated comparison also catches NaN, and the upper limit keeps the value within range of
    // the integer conversion below.
    if (!(seconds >= 0) || seconds > 1e12)
        seconds = 0;
    const long long total = static_cast<long long>(seconds);
    char buffer[64];
    // Seconds short of a full minute are dropped, and days may take more than two digits: 93839
    // gives 93839 / 86400 = 1, 26 % 24 = 2 and 1563 % 60 = 3.
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", total / 86400, (total / 3600) % 24, (total / 60) % 60);
    return buffer;
}
