// Brief packages: a slide show packed into an archive named after the package ("briefcontents.txt",
// the pictures, "<base><n>.txt" texts), and the choice of the slides that suit the player's
// campaign progress and the mission.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct CampaignMissionState;
class GameScenario;

struct BriefSlide {
    std::string picture, audio, text;
    int32_t outcome = -1, objectId = -1, secondId = -1, condition = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
};

struct BriefPackage {
    static constexpr size_t kMaxSlides = 256;
    std::string title, header;
    int32_t headerNumber = 0;
    std::vector<BriefSlide> slides;

    // "N TITLE NUMBER HEADER", then N lines "PICTURE AUDIO OUTCOME OBJECT SECOND CONDITION X Y W H";
    // false (nothing kept) for text that is not that.
    bool ParseContents(std::string_view text);
    std::string Contents() const;
    // "<picture up to its first dot><position>.txt"; empty for a picture without a dot.
    static std::string TextMemberName(const BriefSlide& slide, size_t position);
};

// What decides a slide: the campaign's current mission state (null: none), the mission (null:
// none) and whether its goals are known.
struct SlideSituation {
    const CampaignMissionState* state = nullptr;
    const GameScenario* mission = nullptr;
};
bool SlideIsShown(const BriefSlide& slide, const SlideSituation& situation);
// The positions of the shown slides, in order.
std::vector<size_t> SelectSlides(const BriefPackage& package, const SlideSituation& situation);

// Where a package the editor saved came from, kept in its contents header: the campaign file, the
// mission's index in it and the working folder relative to the Scenario folder.
struct BriefPackageOrigin {
    std::string campaignFile;
    int32_t missionIndex = 0;
    std::string folder = ".";
};
void SetPackageOrigin(BriefPackage& package, const BriefPackageOrigin& origin);
// A header folder that is not a relative folder inside the Scenario folder reads as ".".
BriefPackageOrigin PackageOrigin(const BriefPackage& package);
// The working folder as the header keeps it: relative to the Scenario folder, "." for the Scenario
// folder itself and for any folder outside it.
std::string RelativeWorkFolder(const std::string& scenarioFolder, const std::string& work);
// Whether a header's folder names one inside the Scenario folder: relative, no "..", one word.
bool IsInnerFolder(const std::string& folder);
