// briefpack: brief packages made and read as the game reads them.
//   briefpack pack SOURCE.txt OUTDIR
// packs the package whose contents list ("briefcontents.txt" form) is SOURCE.txt, named after its
// folder (the work folder, which holds the pictures, the slide texts "<base><n>.txt" and the audio
// files): OUTDIR/NAME.ndx/.grp with "briefcontents.txt", each slide's picture and text, and
// OUTDIR/NAME.agg with each slide's audio under its own name. Prints "SOURCE --> MEMBER" per file
// packed and reports a missing file and goes on; status 1 when an archive cannot be written.
//   briefpack select PACKAGE --folder DIR [--mission FILE] [--log RECORD --campaign CAM]
//                    [--achieved GOAL]... [--alive RECORD]... [--dead RECORD]...
// reads PACKAGE.ndx/.grp in DIR, takes as the situation the mission FILE (in DIR), the latest
// campaign state the player record RECORD holds of the campaign CAM (in DIR), and on
// top of it the goals achieved and the platforms (by Entity record) alive or destroyed, and prints
// "slide N PICTURE AUDIO X Y W H" per shown slide (N its position in the package), then "slides K".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Utils/RandomGenerator.h"
#include "Velmora/debrief/MissionResult.h"
#include "Velmora/frontend/BriefPack.h"
#include "Velmora/frontend/BriefPackage.h"
#include "Velmora/frontend/Campaign.h"
#include "Velmora/frontend/PlayerLog.h"
#include "Velmora/media/AggIo.h"
#include "Velmora/media/IndexArchive.h"
#include "Velmora/simclient/GameScenario.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace {

int BriefpackUsage()
{
    std::fprintf(stderr, "usage: briefpack pack SOURCE.txt OUTDIR\n"
                         "       briefpack select PACKAGE --folder DIR [--mission FILE] [--log RECORD --campaign CAM]\n"
                         "                        [--achieved GOAL]... [--alive RECORD]... [--dead RECORD]...\n");
    return 2;
}

int Pack(const std::string& source, const std::string& outDir)
{
    std::vector<uint8_t> bytes;
    BriefPackage brief;
    if (!platform::ReadWholeFile(source, bytes, size_t(1) << 20) ||
        !brief.ParseContents(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
        std::fprintf(stderr, "briefpack: %s is not a brief package's contents\n", platform::PrintableName(source).c_str());
        return 1;
    }
    // Folders are named, never entered: the process's current folder stays as it was.
    const std::string work = platform::FolderPart(source);
    std::printf("%s --> briefcontents.txt\n", platform::PrintableName(source).c_str());
    // The slides' texts are the work folder's "<base><n>.txt" files.
    for (size_t i = 0; i < brief.slides.size(); ++i) {
        const std::string member = BriefPackage::TextMemberName(brief.slides[i], i);
        std::vector<uint8_t> text;
        const std::optional<std::string> path =
            member.empty() ? std::nullopt : platform::ResolvePath(platform::JoinPath(work, member));
        if (!path || !platform::ReadWholeFile(*path, text, size_t(1) << 20) || text.empty())
            continue;
        brief.slides[i].text.assign(text.begin(), text.end());
        std::printf("%s --> %s\n", platform::PrintableName(platform::JoinPath(work, member)).c_str(), platform::PrintableName(member).c_str());
    }
    std::string why;
    const bool packed = PackBriefPackage(brief, platform::FileNamePart(work), work, outDir,
                                         [](const std::string& line) { std::printf("%s\n", line.c_str()); }, &why);
    if (!packed) {
        std::fprintf(stderr, "briefpack: %s: %s\n", platform::PrintableName(source).c_str(), why.c_str());
        return 1;
    }
    return 0;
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

// The state the player record at logPath holds of the campaign file (a bare name in folder): the
// latest, which the campaign's last finished mission left. False, with the reason told, when either
// cannot be read or the record holds nothing of the campaign.
bool ReadCampaignState(const std::string& logPath, const std::string& folder, const std::string& campaignFile,
                       CampaignMissionState& out)
{
    Campaign campaign;
    if (!platform::IsBareName(campaignFile) || !campaign.Read(platform::JoinPath(folder, campaignFile))) {
        std::fprintf(stderr, "briefpack: %s is not a campaign of the folder\n", platform::PrintableName(campaignFile).c_str());
        return false;
    }
    std::vector<uint8_t> bytes;
    PlayerLog log{std::string()};
    log.resultReader = &ReadScoreMissionResult;
    if (!platform::ReadWholeFile(logPath, bytes, size_t(64) << 20) || !log.Parse(bytes)) {
        std::fprintf(stderr, "briefpack: %s is not a player record\n", platform::PrintableName(logPath).c_str());
        return false;
    }
    const CampaignProgress* progress = log.FindCampaign(campaign.name);
    if (!progress || progress->states.empty()) {
        std::fprintf(stderr, "briefpack: the record holds nothing of the campaign %s\n", platform::PrintableName(campaign.name).c_str());
        return false;
    }
    out = progress->states.back();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "pack") == 0) {
        const int status = Pack(argv[2], argv[3]);
        ShutdownAggArchives();
        return status;
    }
    if (argc < 3 || std::strcmp(argv[1], "select") != 0)
        return BriefpackUsage();
    const std::string package = argv[2];
    std::string folder, mission, logPath, campaignFile;
    std::vector<int32_t> achieved, alive, dead;
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            return BriefpackUsage();
        const char* value = argv[++i];
        if (option == "--folder")
            folder = value;
        else if (option == "--mission")
            mission = value;
        else if (option == "--log")
            logPath = value;
        else if (option == "--campaign")
            campaignFile = value;
        else if (option == "--achieved" || option == "--alive" || option == "--dead") {
            int32_t number = 0;
            if (!ParseGoalNumber(value, number)) {
                std::fprintf(stderr, "briefpack: %s %s is not a number\n", option.c_str(), platform::PrintableName(value).c_str());
                return 2;
            }
            (option == "--achieved" ? achieved : option == "--alive" ? alive : dead).push_back(number);
        } else
            return BriefpackUsage();
    }
    if (logPath.empty() != campaignFile.empty())
        return BriefpackUsage();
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
    if (!logPath.empty() && !ReadCampaignState(logPath, folder, campaignFile, state))
        return 1;
    for (int32_t goal : achieved)
        state.goals.push_back({0, goal, true});
    for (int32_t record : alive)
        state.SetKeyPlayerState(record, true);
    for (int32_t record : dead)
        state.SetKeyPlayerState(record, false);
    if (!logPath.empty() || !achieved.empty() || !alive.empty() || !dead.empty())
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
