// Crew reports as sound: the phrase files a report is spoken with and the text it posts. Pure
// rules, kept apart from the channels so that every role's table can be checked on its own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kVoiceRoles = 10;
constexpr int32_t kRoleHelm = 1;
constexpr int32_t kRoleEngineering = 2;
constexpr int32_t kRoleDiving = 3;
constexpr int32_t kRoleChief = 4;
constexpr int32_t kRoleSonar = 5;
constexpr int32_t kRoleRadio = 7;
constexpr int32_t kRoleExecutive = 8;
constexpr int32_t kRoleFireControl = 9;
// The class type when the player has no platform record.
constexpr int32_t kNoClassType = -1;

// The role's tag, "_HELM_"; empty for roles without phrases.
const char* VoiceRoleTag(int32_t role);

// Where a class's crew speaks from: types 2 and 4 "E" and plain files of the sound folder, types
// 225 and 226 "R" and the station's archive, every other class no prefix and the archive.
struct CrewVoice {
    std::string prefix;
    bool archive = true;
};
CrewVoice CrewVoiceForClass(int32_t classType);

// A member of the station's sound archive: "FOLDER\sfx.agg+FILE".
std::string StationSoundName(const std::string& stationFolder, const std::string& file);

// "FOLDER\sfx.agg+" when the archive is used, else empty; then prefix, tag and number ("%02d" with
// a prefix, "%d" without) and the suffix.
std::string MakeVoiceFileName(const std::string& stationFolder, const CrewVoice& crew, const char* tag, int32_t number, const char* suffix);

// The take suffix one random number chooses: odd "_B.wav", even "_A.wav".
const char* TakeSuffix(int32_t random);

// The files of a report, in speaking order.
std::vector<std::string> VoiceFilesForReport(int32_t role, int32_t message, int32_t value, int32_t second, int32_t classType,
                                             const std::string& stationFolder, int32_t takeRandom);

// The text line of a report: its id (0: none) and the speaker and values it is posted with.
struct ReportText {
    int32_t textId = 0;
    int32_t speaker = 0;
    int32_t value = 0;
    int32_t second = 0;
};
ReportText ReportTextFor(int32_t role, int32_t message, int32_t value, int32_t second, int32_t classType);

// The posted line: "%03d" or "%d" take the value, a second "%d" the second value; a formatted text
// with the value -1 is not posted (false).
bool FormatReportText(const std::string& text, int32_t value, int32_t second, std::string& out);

// Diving depths for classes 225 and 226 are spoken in metres.
int32_t DepthForCrew(int32_t feet, int32_t classType);
