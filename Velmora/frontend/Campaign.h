// A campaign file (".cam"): a named sequence of missions, each with its brief package, and the
// brief package shown after the last one. Words separated by blanks; unknown words are skipped.
#pragma once
#include <string>
#include <string_view>
#include <vector>

class PlayerLog;

class Campaign {
public:
    struct Entry {
        std::string scenario; // a mission file of the scenario folder
        std::string brief;    // its brief package
    };
    // At most this many missions and this many bytes of file are read.
    static constexpr size_t kMaxMissions = 256;
    static constexpr size_t kMaxFileBytes = size_t(1) << 20;

    // A missing or oversized file leaves the campaign unchanged: false.
    bool Read(const std::string& path);
    void Parse(std::string_view text);
    // Through the safe writer; false (the file there as it was) with the reason in why.
    bool Write(const std::string& path, std::string* why = nullptr) const;
    std::string Text() const;
    void AddScenario(const std::string& scenario, const std::string& brief);

    std::string name;
    std::vector<Entry> scenarios;
    std::string victoryBrief;
};

// A campaign mission started past the front end: "FILE.cam,INDEX" (a campaign file of the
// scenario folder, a bare name, and its mission counted from 0) makes the record play that
// mission as the campaign's player (campaign game mode, the campaign current at that mission,
// whose state the mission starts from) and answers the mission's file. Empty, and the record
// unchanged, when the text, the campaign or the index is not one (the reason in why).
std::string StartCampaignMission(const std::string& choice, const std::string& scenarioFolder, PlayerLog& log,
                                 std::string* why);
