// Brief packages: the contents list and the slide choice.
#include "Velmora/frontend/BriefPackage.h"

#include <algorithm>
#include <charconv>

#include "Velmora/frontend/PlayerLog.h"
#include "Velmora/simclient/GameScenario.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace {

// The whole word must be one number: "12x" stops early and fails, a leading "+" is not taken, and
// 99999999999 overflows int32. After "12x" the value 12 has already been stored, so callers must
// ignore out when this returns false.
bool BriefNumber(std::string_view word, int32_t& out)
{
    const char* end = word.data() + word.size();
    const auto r = std::from_chars(word.data(), end, out);
    return !word.empty() && r.ec == std::errc() && r.ptr == end;
}

} // namespace

// Everything is read into a local package that replaces this one only at the end, so a failure
// halfway leaves the old contents untouched. A success also drops the old slide texts, since the
// list holds none.
bool BriefPackage::ParseContents(std::string_view text)
{
    size_t at = 0;
    int32_t count = 0;
    BriefPackage read;
    // The count is checked before any slide is read, so "100000" is refused at once; 0 is a valid
    // count and gives a package with a header only.
    if (!BriefNumber(platform::NextBlankWord(text, at), count) || count < 0 || static_cast<size_t>(count) > kMaxSlides)
        return false;
    read.title = std::string(platform::NextBlankWord(text, at).substr(0, 255));
    if (!BriefNumber(platform::NextBlankWord(text, at), read.headerNumber))
        return false;
    read.header = std::string(platform::NextBlankWord(text, at).substr(0, 255));
    for (int32_t i = 0; i < count; ++i) {
        BriefSlide s;
        s.picture = std::string(platform::NextBlankWord(text, at).substr(0, 255));
        s.audio = std::string(platform::NextBlankWord(text, at).substr(0, 255));
        // The pointers stand in the column order of a slide's line. Contents writes the same
        // order, so a change here needs the same change there.
        int32_t* numbers[] = {&s.outcome, &s.objectId, &s.secondId, &s.condition, &s.x, &s.y, &s.width, &s.height};
        for (int32_t* n : numbers)
            if (!BriefNumber(platform::NextBlankWord(text, at), *n))
                return false;
        if (s.picture.empty())
            return false;
        read.slides.push_back(std::move(s));
    }
    *this = std::move(read);
    return true;
}

// Words are parted by blanks only, so title, header, picture and audio must each be one non-empty
// word to be read back. A picture "my pic.bmp" would be read as picture "my" with audio "pic.bmp",
// and the real audio name would then fail as a number.
std::string BriefPackage::Contents() const
{
    std::string out = std::to_string(slides.size()) + " " + title + " " + std::to_string(headerNumber) + " " + header + "\n";
    for (const BriefSlide& s : slides)
        out += s.picture + " " + s.audio + " " + std::to_string(s.outcome) + " " + std::to_string(s.objectId) + " " + std::to_string(s.secondId) + " " +
               std::to_string(s.condition) + " " + std::to_string(s.x) + " " + std::to_string(s.y) + " " + std::to_string(s.width) + " " +
               std::to_string(s.height) + "\n";
    return out;
}

// The position keeps apart the texts of slides that share a picture: a.bmp at 0 and at 5 gives
// a0.txt and a5.txt. It counts in the whole package, not among the shown slides.
std::string BriefPackage::TextMemberName(const BriefSlide& slide, size_t position)
{
    const size_t dot = slide.picture.find('.');
    if (dot == std::string::npos)
        return {};
    return slide.picture.substr(0, dot) + std::to_string(position) + ".txt";
}

bool SlideIsShown(const BriefSlide& s, const SlideSituation& situation)
{
    switch (s.condition) {
    case 1:
    case 2: {
        // Stays false without a campaign state or without an entry for the goal, so an unknown
        // goal counts as not achieved: a slide with outcome 2 is shown then, one with outcome 1 is
        // not.
        bool achieved = false;
        if (situation.state)
            for (const auto& g : situation.state->goals)
                if (g.goalId == s.objectId)
                    achieved = g.achieved;
        return (achieved && s.outcome == 1) || (!achieved && s.outcome == 2);
    }
    case 3:
    case 4: {
        bool alive = false;
        // alive means something only when the player is known. Condition 3 also shows its slide
        // for an unknown player, while condition 4 needs one known to be alive.
        const bool known = situation.state && situation.state->GetKeyPlayerState(s.objectId, &alive);
        return s.condition == 3 ? (!known || !alive) : (known && alive);
    }
    case 0:
        // With an object the slide depends on what the mission contains: an entity with that
        // record for outcome 3, a goal with that id for outcome 2, achieved or not. Any other
        // outcome, or no mission, hides it.
        if (s.objectId != -1) {
            if (!situation.mission)
                return false;
            if (s.outcome == 3) {
                for (const auto& e : situation.mission->entities)
                    if (e->entityRecord == s.objectId)
                        return true;
            } else if (s.outcome == 2) {
                for (const auto& g : situation.mission->goals)
                    if (g->id == s.objectId)
                        return true;
            }
            return false;
        }
        [[fallthrough]];
    // Reached by condition 0 without an object and by conditions not listed above; the slide is
    // shown only when both outcome and object are -1.
    default: return s.outcome == -1 && s.objectId == -1;
    }
}

// Gives positions rather than slides because a text member's name is built from the position in
// the package: if slides 0 and 2 are shown, the second one's text still ends in "2.txt".
std::vector<size_t> SelectSlides(const BriefPackage& package, const SlideSituation& situation)
{
    std::vector<size_t> out;
    for (size_t i = 0; i < package.slides.size(); ++i)
        if (SlideIsShown(package.slides[i], situation))
            out.push_back(i);
    return out;
}

namespace {

// Turns backslashes into slashes as well, so "a\b\" becomes "a/b". A lone "/" is kept, as removing
// it would leave an empty path.
std::string WithoutTrailingSlashes(std::string path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

void SetPackageOrigin(BriefPackage& package, const BriefPackageOrigin& origin)
{
    package.title = origin.campaignFile;
    package.headerNumber = origin.missionIndex;
    package.header = IsInnerFolder(origin.folder) ? origin.folder : ".";
}

// The folder is checked again on reading, since the header may come from a list that
// SetPackageOrigin did not write: "../outside" reads as ".".
BriefPackageOrigin PackageOrigin(const BriefPackage& package)
{
    BriefPackageOrigin origin;
    origin.campaignFile = package.title;
    origin.missionIndex = package.headerNumber;
    origin.folder = IsInnerFolder(package.header) ? package.header : ".";
    return origin;
}

bool IsInnerFolder(const std::string& folder)
{
    // The colon test also catches drive forms such as "C:pictures", whatever the absolute name
    // test says of them.
    if (folder.empty() || platform::IsAbsoluteName(folder) || folder.find(':') != std::string::npos)
        return false;
    size_t start = 0;
    const std::string clean = WithoutTrailingSlashes(folder);
    // Runs until start is past the end, so the last part is checked too. For "a/b" the parts are 0
    // to 1 and 2 to 3; then start is 4, beyond the size of 3.
    while (start <= clean.size()) {
        const size_t end = std::min(clean.find('/', start), clean.size());
        const std::string part = clean.substr(start, end - start);
        // An empty part comes from a doubled slash, as in "a//b"; a trailing slash was already cut
        // off.
        if (part.empty() || part == "..")
            return false;
        // A blank would split the header's folder into two words. The bytes are taken as unsigned
        // so that those above 0x7F are not negative and refused as control characters.
        for (unsigned char c : part)
            if (c <= ' ' || c == '"' || c == 0x7F)
                return false;
        start = end + 1;
    }
    return true;
}

std::string RelativeWorkFolder(const std::string& scenarioFolder, const std::string& work)
{
    const std::string base = WithoutTrailingSlashes(scenarioFolder), path = WithoutTrailingSlashes(work);
    // The length test comes first so that path[base.size()] exists. The slash test keeps out
    // neighbours with the same beginning: for "/game/Scenario" the path
    // "/game/ScenarioOld/pictures" has an "O" there.
    if (path == base || path.size() <= base.size() + 1 || path.compare(0, base.size(), base) != 0 || path[base.size()] != '/')
        return ".";
    const std::string inner = path.substr(base.size() + 1);
    // The comparison is on text only, so "/game/Scenario/../pictures" gets this far as
    // "../pictures" and is turned into "." here.
    return IsInnerFolder(inner) ? inner : ".";
}
