// The brief slide tree.
#include "Velmora/editor/GoalTree.h"

#include "platform/Paths.h"

namespace {

struct SlideRow {
    int32_t kind, state, outcome, condition;
};

// The only combinations the editor writes and reads back. Goal slides keep 0 as their second id;
// platform slides keep the hull id there, by which a loaded slide finds its platform node.
constexpr SlideRow kSlideRows[] = {
    {BriefTreeItem::kGoalSlide, kSlideInScenario, 2, 0},
    {BriefTreeItem::kGoalSlide, kSlideNotComplete, 2, 1},
    {BriefTreeItem::kGoalSlide, kSlideCompleted, 1, 1},
    {BriefTreeItem::kPlatformSlide, kSlideInScenario, 3, 0},
    {BriefTreeItem::kPlatformSlide, kSlideStillAlive, 3, 4},
    {BriefTreeItem::kPlatformSlide, kSlideDestroyed, 3, 3},
};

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

bool WriteSlideFields(const BriefTreeItem& item, BriefSlide& slide)
{
    if (item.kind == BriefTreeItem::kScenarioSlide) {
        slide.outcome = slide.objectId = -1;
        slide.secondId = slide.condition = 0;
        return true;
    }
    for (const SlideRow& row : kSlideRows)
        if (row.kind == item.kind && row.state == item.state) {
            const bool platform = item.kind == BriefTreeItem::kPlatformSlide;
            slide.outcome = row.outcome;
            slide.objectId = platform ? item.record : item.id;
            slide.secondId = platform ? item.id : 0;
            slide.condition = row.condition;
            return true;
        }
    return false;
}

bool ReadSlideFields(const BriefSlide& slide, BriefTreeItem& item)
{
    if (slide.outcome == -1 && slide.objectId == -1 && slide.secondId == 0 && slide.condition == 0) {
        item.kind = BriefTreeItem::kScenarioSlide;
        item.id = -1;
        item.record = 0;
        item.state = kSlideInScenario;
        return true;
    }
    for (const SlideRow& row : kSlideRows)
        if (row.outcome == slide.outcome && row.condition == slide.condition) {
            const bool platform = row.kind == BriefTreeItem::kPlatformSlide;
            if (!platform && slide.secondId != 0)
                return false;
            item.kind = row.kind;
            item.id = platform ? slide.secondId : slide.objectId;
            item.record = platform ? slide.objectId : 0;
            item.state = row.state;
            return true;
        }
    return false;
}

void SetPackageOrigin(BriefPackage& package, const BriefPackageOrigin& origin)
{
    package.title = origin.campaignFile;
    package.headerNumber = origin.missionIndex;
    package.header = IsInnerFolder(origin.folder) ? origin.folder : ".";
}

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
    if (folder.empty() || platform::IsAbsoluteName(folder) || folder.find(':') != std::string::npos)
        return false;
    size_t start = 0;
    const std::string clean = WithoutTrailingSlashes(folder);
    while (start <= clean.size()) {
        const size_t end = std::min(clean.find('/', start), clean.size());
        const std::string part = clean.substr(start, end - start);
        if (part.empty() || part == "..")
            return false;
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
    if (path == base || path.size() <= base.size() + 1 || path.compare(0, base.size(), base) != 0 || path[base.size()] != '/')
        return ".";
    const std::string inner = path.substr(base.size() + 1);
    return IsInnerFolder(inner) ? inner : ".";
}
