// Campaign files: read as words, written in the editor's form.
#include "Velmora/frontend/Campaign.h"

#include <charconv>

#include "Velmora/frontend/PlayerLog.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace {

// Names are bare words of at most 255 characters, as the fixed fields of the game hold them.
std::string CampaignName(std::string_view word) { return std::string(word.substr(0, 255)); }

} // namespace

bool Campaign::Read(const std::string& path)
{
    // The bytes go into a local buffer and are parsed only once the whole file is in, which is why
    // a failed read changes nothing.
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(path, bytes, kMaxFileBytes))
        return false;
    // Parse adds to what is there: a campaign that already has missions keeps them and gets the
    // file's after them, while the name is replaced.
    Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return true;
}

void Campaign::Parse(std::string_view text)
{
    size_t at = 0;
    // Each call moves at past the word it returns, and an empty word marks the end of the text.
    for (std::string_view word = platform::NextBlankWord(text, at); !word.empty(); word = platform::NextBlankWord(text, at)) {
        if (word == "[Name]") {
            name = CampaignName(platform::NextBlankWord(text, at));
        } else if (word == "[Scenario]") {
            // Both words are taken even when the entry is then dropped, so the surplus missions
            // past kMaxMissions are not read as tags. A text that ends after the mission file
            // gives an entry with an empty brief.
            const std::string_view scenario = platform::NextBlankWord(text, at);
            const std::string_view brief = platform::NextBlankWord(text, at);
            if (!scenario.empty() && scenarios.size() < kMaxMissions)
                AddScenario(CampaignName(scenario), CampaignName(brief));
        } else if (word == "[VictoryBrief]") {
            victoryBrief = CampaignName(platform::NextBlankWord(text, at));
        }
    }
}

std::string Campaign::Text() const
{
    std::string out = "[Name] " + name + "\n";
    for (const Entry& e : scenarios)
        out += "[Scenario] " + e.scenario + " " + e.brief + "\n";
    if (!victoryBrief.empty())
        out += "[VictoryBrief] " + victoryBrief + "\n";
    return out;
}

bool Campaign::Write(const std::string& path, std::string* why) const
{
    const std::string text = Text();
    return platform::WriteWholeFileAtomic(path, text.data(), text.size(), false, why);
}

void Campaign::AddScenario(const std::string& scenario, const std::string& brief) { scenarios.push_back({scenario, brief}); }

std::string StartCampaignMission(const std::string& choice, const std::string& scenarioFolder, PlayerLog& log,
                                 std::string* why)
{
    // The last comma divides, so a file name may hold commas itself: "A,B.cam,1" gives "A,B.cam"
    // and 1. Without a comma file is the whole text and first stays null.
    const size_t comma = choice.rfind(',');
    const std::string file = choice.substr(0, comma);
    int32_t index = -1;
    const char* first = comma == std::string::npos ? nullptr : choice.data() + comma + 1;
    const char* last = choice.data() + choice.size();
    // The number must reach the end of the text: "1x" stops at the x. One too large, such as
    // 99999999999, is read to its end but leaves index at -1, so the range test refuses it.
    if (!first || first == last || std::from_chars(first, last, index).ptr != last || index < 0) {
        *why = "not FILE.cam,INDEX";
        return {};
    }
    Campaign campaign;
    // The name is tested before a path is built, so "../Patrol.cam" is refused without opening
    // anything.
    if (!platform::IsBareName(file) || !campaign.Read(platform::JoinPath(scenarioFolder, file))) {
        *why = "no campaign file of the scenario folder";
        return {};
    }
    // The size test comes first because the tests after it index the list with the same number.
    if (static_cast<size_t>(index) >= campaign.scenarios.size() || !platform::IsBareName(campaign.scenarios[static_cast<size_t>(index)].scenario) ||
        campaign.name.empty()) {
        *why = "the campaign has no such mission";
        return {};
    }
    // All refusals lie above; from here on the record changes, so a new check belongs before this
    // line.
    log.gameMode = kGameModeCampaign;
    log.SelectCampaign(campaign.name, index);
    log.SetCampaignFile(file);
    log.campaignMission = index;
    // The record looks its campaign up by name, and the mission is made current in the entry
    // found.
    if (CampaignProgress* progress = log.FindCampaign(campaign.name))
        progress->SelectMission(index);
    return campaign.scenarios[static_cast<size_t>(index)].scenario;
}
