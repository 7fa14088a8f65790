// briefpack: which slides of a brief package a player would see.
//   briefpack select PACKAGE --folder DIR [--mission FILE] [--achieved GOAL]...
// reads PACKAGE.ndx/.grp in DIR, takes the mission FILE (in DIR) and the goals achieved in the
// campaign's current mission as the situation, and prints "slide N PICTURE AUDIO X Y W H" per
// shown slide (N its position in the package), then "slides K".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Utils/RandomGenerator.h"
#include "Velmora/frontend/BriefPackage.h"
#include "Velmora/frontend/PlayerLog.h"
#include "Velmora/media/IndexArchive.h"
#include "Velmora/simclient/GameScenario.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace {

int BriefpackUsage()
{
    std::fprintf(stderr, "usage: briefpack select PACKAGE --folder DIR [--mission FILE] [--achieved GOAL]...\n");
    return 2;
}

bool ParseGoalNumber(const char* text, int32_t& out)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < -2147483647L || v > 2147483647L)
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || std::strcmp(argv[1], "select") != 0)
        return BriefpackUsage();
    const std::string package = argv[2];
    std::string folder, mission;
    std::vector<int32_t> achieved;
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            return BriefpackUsage();
        const char* value = argv[++i];
        if (option == "--folder")
            folder = value;
        else if (option == "--mission")
            mission = value;
        else if (option == "--achieved") {
            int32_t goal = 0;
            if (!ParseGoalNumber(value, goal)) {
                std::fprintf(stderr, "briefpack: --achieved %s is not a goal number\n", platform::PrintableName(value).c_str());
                return 2;
            }
            achieved.push_back(goal);
        } else
            return BriefpackUsage();
    }
    if (folder.empty() || !platform::IsBareName(package) || (!mission.empty() && !platform::IsBareName(mission))) {
        std::fprintf(stderr, "briefpack: the package and the mission are bare names in the --folder\n");
        return 2;
    }

    SetArchiveDirectory(folder.c_str());
    std::vector<uint8_t> bytes;
    BriefPackage brief;
    if (!SelectArchive(package.c_str()) || !ReadArchiveMember("briefcontents.txt", bytes) ||
        !brief.ParseContents(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
        std::fprintf(stderr, "briefpack: %s holds no readable briefcontents.txt\n", platform::PrintableName(package).c_str());
        FreeArchives();
        return 1;
    }
    FreeArchives();

    RandomGenerator random;
    random.Seed(1);
    GameScenario scenario(random);
    SlideSituation situation;
    if (!mission.empty()) {
        const std::string path = platform::JoinPath(folder, mission);
        std::vector<uint8_t> text;
        if (!platform::ReadWholeFile(path, text, Scenario::kMaxFileBytes) ||
            !scenario.LoadFromMemory(text.data(), text.size(), path.c_str(), false, false)) {
            std::fprintf(stderr, "briefpack: %s is not a mission\n", platform::PrintableName(mission).c_str());
            return 1;
        }
        situation.mission = &scenario;
    }
    CampaignMissionState state;
    for (int32_t goal : achieved)
        state.goals.push_back({0, goal, true});
    if (!achieved.empty())
        situation.state = &state;

    const std::vector<size_t> shown = SelectSlides(brief, situation);
    for (size_t i : shown) {
        const BriefSlide& s = brief.slides[i];
        std::printf("slide %zu %s %s %d %d %d %d\n", i, platform::PrintableName(s.picture).c_str(),
                    platform::PrintableName(s.audio).c_str(), s.x, s.y, s.width, s.height);
    }
    std::printf("slides %zu\n", shown.size());
    return 0;
}
