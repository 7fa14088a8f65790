// The brief slide tree's items and what they stand for in a brief package: a slide hangs under the
// scenario (always shown), a goal or a platform, in one of the object states the slide editor
// offers, and is saved as the outcome, object, second id and condition that the game's slide
// choice reads.
#pragma once
#include <cstdint>
#include <string>

#include "Velmora/frontend/BriefPackage.h"

struct BriefTreeItem {
    enum : int32_t { kScenarioSlide = -1, kGoal = 0, kPlatform = 1, kGoalSlide = 2, kPlatformSlide = 3 };
    int32_t kind = kGoal;
    // Goal id (goals and goal slides) or hull id (platforms and platform slides); -1 for a scenario slide.
    int32_t id = -1;
    // A platform's Entity record number: what the game remembers of it.
    int32_t record = 0;
    // The slide editor's object-state list index (slides only).
    int32_t state = 0;
    BriefSlide slide;

    bool IsSlide() const { return kind == kScenarioSlide || kind == kGoalSlide || kind == kPlatformSlide; }
};

// The object-state list's entries, in list order.
enum : int32_t { kSlideInScenario = 0, kSlideStillAlive = 1, kSlideDestroyed = 2, kSlideNotComplete = 3, kSlideCompleted = 4 };

// The package fields of a slide item (outcome, object id, second id, condition); false, the slide
// unchanged, when its state does not fit its object (a platform cannot be completed, a goal not
// destroyed).
bool WriteSlideFields(const BriefTreeItem& item, BriefSlide& slide);
// A package slide back as an item's kind, id, record and state; false for fields the editor never
// writes.
bool ReadSlideFields(const BriefSlide& slide, BriefTreeItem& item);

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
