// Small helpers of the mission files and screens: text blocks, the keyword tables of entity
// kinds, search patterns and mission roles, display texts of the mission settings, latitude and
// longitude, day-hour-minute times.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

class ScenarioTextReader;
class TextBuffer;

// The text of id in the language library, empty when there is none.
const char* MissionTextOf(int32_t id);
// The text with its "%s" places taken by the values in turn; nothing else in it is read as a
// format (a catalog text's own '%' stays as it is), and a value is never searched again.
std::string PutInPlaces(const char* text, std::initializer_list<std::string_view> values);

// "BEGINTEXT" ... "ENDTEXT". With expectBegin one word is read first and nothing more unless it
// is "BEGINTEXT". Lines are read 255 characters at a time and joined without separators; the
// first "<R>" of a line becomes a line break and the rest of that line is dropped.
void ReadTextBlock(ScenarioTextReader& reader, TextBuffer& text, bool expectBegin);
// Writes a block that reads back to the same text.
void WriteTextBlock(std::string& out, const char* text, int32_t length);

// Entity kinds: 1 "SUBENTITY", 2 "SURFENTITY", 3 "AIRENTITY", 4 "HELO", 6 "BUILDINGENTITY",
// 7 "MINEENTITY", 8 "WEAPONENTITY", 9 "MISSILE".
const char* GetEntityKindKeyword(int32_t kind);
// A keyword not in the table reads as kind 3.
int32_t EntityKindFromKeyword(const char* keyword);
// Text id of the kind's display text; -1 (no text) above 15.
int32_t GetEntityKindTextId(int32_t kind);
// The display text (null above 15).
const char* GetEntityKindText(int32_t kind);

enum : int32_t {
    kSearchPatternNone = 11,    // no pattern
    kSearchPatternUnknown = 12, // a word that names none
};
const char* GetSearchPatternName(int32_t pattern);
int32_t SearchPatternFromName(const char* name);

enum : int32_t {
    kRoleASW = 0,
    kRoleASUW = 1,
    kRoleAAW = 2,
    kRoleSTRIKE = 3,
    kRoleNone = 9,
};
int32_t MissionRoleFromKeyword(const char* keyword);
// Empty for a role outside the table.
const char* GetMissionRoleKeyword(int32_t role);
int32_t GetMissionRoleTextId(int32_t role);
const char* GetMissionRoleText(int32_t role);
int32_t MissionRoleFromText(const char* text);

// Text ids of the mission settings; values outside the ranges give the first entry's text.
int32_t GetWeatherTextId(int32_t weather);
int32_t GetSoundProfileTextId(int32_t profile);
int32_t GetBottomTypeTextId(int32_t bottom);
int32_t GetMonthTextId(int32_t month);
int32_t GetGoalTypeTextId(int32_t type);
int32_t GetGoalPanelTextId(int32_t choice);
int32_t GetCategoryTextId(int32_t category);
// Reverse lookups by display text: the first value when nothing matches.
int32_t WeatherFromText(const char* text);
int32_t SoundProfileFromText(const char* text);
int32_t BottomTypeFromText(const char* text);
int32_t MonthFromText(const char* text);
int32_t GoalTypeFromText(const char* text); // 1 when nothing matches
int32_t GoalPanelFromText(const char* text);
const char* GetCategoryText(int32_t category);
int32_t CategoryFromText(const char* text); // 11 for text 418, empty or unknown

int32_t ClampMonth(int32_t month);
int32_t ClampBottomType(int32_t bottom);

// "%02d-%02d %s" and "%03d-%02d %s" with the hemisphere texts 21..24.
void FormatLatLong(double latitude, double longitude, std::string& latitudeText, std::string& longitudeText);
// "%d%c%d %c": degrees, any separator, minutes, hemisphere letter ("S" and "W" negate).
double ParseLatLongText(const char* text);

// "d:h:m" in seconds; 0 and false without both colons.
bool ParseDayHourMinute(const char* text, double& seconds);
std::string FormatDayHourMinute(double seconds);
