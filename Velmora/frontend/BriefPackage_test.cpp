// Brief packages: the contents list read and written, which slides a situation shows, and the
// header's campaign, mission and working folder (kept only inside the Scenario folder).
#include "Velmora/frontend/BriefPackage.h"

#include <gtest/gtest.h>

#include "Utils/RandomGenerator.h"
#include "Velmora/frontend/PlayerLog.h"
#include "Velmora/simclient/GameScenario.h"

namespace {
// Three slides: always; only while goal 0 is not achieved; only when the mission has entity record 140.
const char* kKeldranContents =
    "3 Keldran 1 Brief\n"
    "open.bmp open.wav -1 -1 -1 0 100 50 300 200\n"
    "goal.bmp goal.wav 2 0 -1 1 0 0 0 0\n"
    "ship.bmp none 3 140 -1 0 0 0 0 0\n";
} // namespace

TEST(BriefContents, ReadsAndWritesTheSameList)
{
    BriefPackage p;
    ASSERT_TRUE(p.ParseContents(kKeldranContents));
    ASSERT_EQ(p.slides.size(), 3u);
    EXPECT_EQ(p.title, "Keldran");
    EXPECT_EQ(p.slides[0].width, 300);
    // Holds to the byte because the sample uses the writer's own layout: single blanks and a
    // newline after each line.
    EXPECT_EQ(p.Contents(), kKeldranContents);
    EXPECT_EQ(BriefPackage::TextMemberName(p.slides[1], 1), "goal1.txt");
    // A picture without a dot gives no base to build a name from, so the answer is empty whatever
    // the position.
    BriefSlide noDot;
    noDot.picture = "plain";
    EXPECT_EQ(BriefPackage::TextMemberName(noDot, 4), "");
}

TEST(BriefContents, RefusesListsThatAreNotWhole)
{
    // In order: no text, fewer slides than counted, a count that is no number, a negative count,
    // too few numbers in a slide, a count above kMaxSlides and a last number too large for int32.
    for (const char* text : {"", "2 T 1 H\nonly.bmp a -1 -1 -1 0 0 0 0 0\n", "x T 1 H\n", "-1 T 1 H\n", "1 T 1 H\na.bmp b 1 2 3\n",
                             "100000 T 1 H\n", "1 T 1 H\na.bmp b 1 2 3 4 5 6 7 99999999999\n"}) {
        BriefPackage p;
        // Set beforehand so that a parse that fails late, after the title was read, would show if
        // it wrote into the package.
        p.title = "kept";
        EXPECT_FALSE(p.ParseContents(text)) << text;
        EXPECT_EQ(p.title, "kept") << text;
    }
}

TEST(BriefSelection, SlidesFollowGoalsAndTheMission)
{
    BriefPackage p;
    ASSERT_TRUE(p.ParseContents(kKeldranContents));
    // The scenario needs a generator to be built; choosing slides draws nothing from it, so the
    // seed does not matter.
    RandomGenerator random(1);
    GameScenario mission(random);
    auto ship = std::make_unique<ScenarioEntity>();
    ship->entityRecord = 140;
    mission.entities.push_back(std::move(ship));
    CampaignMissionState achieved;
    achieved.SetGoalState(0, 0, true);
    // Slide 1 needs goal 0 open and also shows when there is no progress at all, as a missing
    // state counts as not achieved. Slide 2 needs record 140 and goes when there is no mission.
    // Slide 0 has no object and is in every row.
    const struct {
        const char* what;
        SlideSituation situation;
        std::vector<size_t> shown;
    } cases[] = {
        {"mission, no progress", {nullptr, &mission}, {0, 1, 2}},
        {"mission, goal 0 achieved", {&achieved, &mission}, {0, 2}},
        {"no mission", {nullptr, nullptr}, {0, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SelectSlides(p, c.situation), c.shown) << c.what;
}

TEST(BriefSelection, KeyPlayerConditions)
{
    CampaignMissionState state;
    state.SetKeyPlayerState(7, true);
    state.SetKeyPlayerState(8, false);
    // Player 7 is alive, 8 is dead and 9 was never recorded. Condition 3 treats 9 like the dead
    // one, and condition 4 does not treat it as alive.
    const struct {
        int32_t condition, object;
        bool shown;
    } cases[] = {{3, 7, false}, {3, 8, true}, {3, 9, true}, {4, 7, true}, {4, 8, false}, {4, 9, false}};
    for (const auto& c : cases) {
        BriefSlide s;
        s.condition = c.condition;
        s.objectId = c.object;
        // No mission is passed because conditions 3 and 4 look at the campaign state alone; the
        // slide's outcome stays at its default of -1 and plays no part.
        EXPECT_EQ(SlideIsShown(s, {&state, nullptr}), c.shown) << c.condition << " " << c.object;
    }
}

TEST(BriefPackageOrigin, OnlyAFolderInsideTheScenarioFolderIsKept)
{
    // "a\..\b" is refused because backslashes become slashes before the parts are checked, which
    // brings the ".." to light. "pictures/" passes because its last slash is cut off first,
    // whereas "a//b" keeps an empty part in the middle.
    const struct {
        const char* folder;
        bool inner;
    } rows[] = {
        {".", true},          {"pictures", true},   {"pictures/second", true}, {"pictures/", true},  {"", false},
        {"..", false},        {"../outside", false}, {"a/../../b", false},      {"a\\..\\b", false}, {"/tmp", false},
        {"\\share", false},   {"C:pictures", false}, {"two words", false},      {"a//b", false},     {"quo\"te", false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(IsInnerFolder(r.folder), r.inner) << r.folder;

    BriefPackage package;
    // Parsing accepts the outside folder as a plain word and keeps it in the header; it is
    // PackageOrigin that turns it into ".".
    ASSERT_TRUE(package.ParseContents("0 Patrol.cam 1 ../outside\n"));
    const BriefPackageOrigin read = PackageOrigin(package);
    EXPECT_EQ(read.campaignFile, "Patrol.cam");
    EXPECT_EQ(read.missionIndex, 1);
    EXPECT_EQ(read.folder, ".");

    BriefPackageOrigin origin{"Trial.cam", 2, "pictures"};
    SetPackageOrigin(package, origin);
    BriefPackage back;
    // Goes through the written text, so the three values must survive as words of the first line
    // and not just as fields in memory.
    ASSERT_TRUE(back.ParseContents(package.Contents()));
    EXPECT_EQ(PackageOrigin(back).campaignFile, "Trial.cam");
    EXPECT_EQ(PackageOrigin(back).missionIndex, 2);
    EXPECT_EQ(PackageOrigin(back).folder, "pictures");
}

TEST(BriefPackageOrigin, TheWorkingFolderIsWrittenRelativeToTheScenarioFolder)
{
    // The rows cover the folder itself with and without a trailing slash, folders inside it, a
    // neighbour whose name merely begins the same, a parent, an unrelated folder and a path that
    // leaves again through "..".
    const struct {
        const char *work, *written;
    } rows[] = {
        {"/game/Scenario", "."},
        {"/game/Scenario/", "."},
        {"/game/Scenario/pictures", "pictures"},
        {"/game/Scenario/pictures/night/", "pictures/night"},
        {"/game/ScenarioOld/pictures", "."},
        {"/game", "."},
        {"/tmp/pictures", "."},
        {"/game/Scenario/../pictures", "."},
    };
    for (const auto& r : rows)
        EXPECT_EQ(RelativeWorkFolder("/game/Scenario", r.work), r.written) << r.work;
}
