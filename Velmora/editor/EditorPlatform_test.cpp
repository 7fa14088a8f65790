// Platforms: names, depth limits, aircraft, hosts and formations, copies, the check before a
// save and removal with everything that hangs on them.
#include "Velmora/editor/EditorPlatform.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Velmora/editor/EditorTesting.h"
#include "Velmora/missions/ScenarioRecords.h"

namespace {

// Cases place platforms with the inherited Add, call the editor's own methods on them, then read
// back the public fields, the written ENTITY block or the ids collected in boxes. The platforms
// live in the shared document, so names, pools, hosts and formations are checked against whatever
// else the case has already placed there.
class PlatformTest : public EditorTest {
protected:
    std::string Block(EditorMapObject* o)
    {
        // A fresh string for every call, so a search in the result sees only the block just
        // written.
        std::string out;
        o->WriteToMission(out);
        return out;
    }
};

TEST_F(PlatformTest, NamesOfACategoryAreNumberedUntilNoneIsLeft)
{
    EditorPlatform* a = Add(kCategorySurf, 130, 10, 10);
    EditorPlatform* b = Add(kCategorySurf, 130, 11, 10);
    Add(kCategorySurf, 130, 12, 10);
    const std::string base = a->uniqueName;
    EXPECT_FALSE(base.empty());
    // The first holder keeps the bare name and numbering starts at 2, so a suffix of 1 is not
    // expected.
    EXPECT_EQ(b->uniqueName, base + " 2");
    EXPECT_EQ(Names(), (std::vector<std::string>{base, base + " 2", base + " 3"}));
    // Deleting must also release the names: the next platform gets the bare base again, not a
    // fourth number.
    document->DeleteAllObjects();
    EXPECT_EQ(GetEditorFamily().livePlatforms, 0);
    EXPECT_EQ(Add(kCategorySurf, 130, 10, 10)->uniqueName, base);
}

TEST_F(PlatformTest, AHullPickedIsNamedAsTheHullListsShowIt)
{
    const struct {
        int32_t category, entity;
        const char* name;
    } cases[] = {
        {kCategorySub, 100, "Haldor SSK-21"}, // a designation ending in '-' runs into the hull number
        {kCategorySurf, 130, "Brenn FF-1"},
        {kCategorySurf, 195, "Raft"}, // no designation, no hull number
        {kCategorySub, 100, "Haldor SSK-21 2"},
    };
    // Platforms of earlier rows stay on the map, which is why the last row, a repeat of the first,
    // comes out with " 2".
    for (const auto& c : cases) {
        EditorPlatform* p = Add(c.category, -1, 10, 10);
        p->SetEntity(c.entity);
        p->SetNameFromDatabase(c.entity);
        EXPECT_EQ(p->uniqueName, c.name) << c.entity;
    }
}

TEST_F(PlatformTest, ASubmarineNeverSitsShallowerThanItsKeel)
{
    // Keel depth 9 m: -ceil(9 x 1.0936 x 3) = -30 feet.
    EditorPlatform* sub = Add(kCategorySub, 100, 10, 10, 100);
    // 9 x 1.0936 x 3 is 29.53, rounded up to 30 and negated. The depth of 100 passed to Add is
    // already held to this limit before any SetDepth call.
    EXPECT_EQ(sub->depth, -30);
    struct Case {
        // Depths are negative feet, so the limit is an upper bound: -29 is one foot too shallow
        // and is pushed down, -31 is kept. Nothing is cut at the deep end here; Validate reports
        // that.
        int32_t set, held;
    } cases[] = {{10, -30}, {-29, -30}, {-30, -30}, {-31, -31}, {-500, -500}};
    for (const Case& c : cases) {
        sub->SetDepth(c.set);
        EXPECT_EQ(sub->depth, c.held) << c.set;
    }
    // Other categories keep what they are given.
    EditorPlatform* ship = Add(kCategorySurf, 130, 20, 20);
    ship->SetDepth(10);
    EXPECT_EQ(ship->depth, 10);
}

TEST_F(PlatformTest, AShipTakesItsClassAircraftAndABuildingOnlyWhenItCanCarry)
{
    // The pool is filled from the entity's record without a call from the test: one allotment of
    // two aircraft of entity 160.
    EditorPlatform* ship = Add(kCategorySurf, 130, 10, 10);
    ASSERT_EQ(ship->aircraft.Count(), 1);
    EXPECT_EQ(ship->aircraft.First()->entity, 160);
    EXPECT_EQ(ship->aircraft.First()->count, 2);
    EXPECT_TRUE(ship->CanCarryAircraft());
    EXPECT_EQ(ship->GetTotalAircraft(), 2);

    EditorPlatform* airport = Add(kCategoryLand, 180, 90, 10);
    airport->AdjustAircraftCount(170, 1);
    airport->aircraft.Append(new AircraftAllotment{170, 3, 0, {}});
    // Setting the same entity again would lose a hand-made pool if it were refilled from the
    // record, so the allotment has to survive this call.
    airport->SetEntity(180);
    EXPECT_EQ(airport->aircraft.Count(), 1) << "an airport keeps its allotments";
    airport->SetEntity(190);
    EXPECT_EQ(airport->aircraft.Count(), 0) << "a mine's record carries nothing";
}

TEST_F(PlatformTest, SidesReachMembersAndHostedOnceEvenInALoop)
{
    EditorPlatform* a = Add(kCategorySurf, 130, 10, 10);
    EditorPlatform* b = Add(kCategorySurf, 130, 12, 10);
    EditorPlatform* helo = Add(kCategoryHelo, 160, 10, 10);
    helo->SetHost(a);
    b->SetFormationLeader(a);
    // A file can make two platforms each other's leader.
    b->members.Append(a);
    // With a and b in each other's member lists, a walk that did not remember whom it had visited
    // would go round for ever.
    a->SetAlliance(3);
    EXPECT_EQ(a->side, 3);
    EXPECT_EQ(b->side, 3);
    EXPECT_EQ(helo->side, 3);
    // The loop was made by a bare Append that left a's leader unset, so it is undone by hand in
    // the same list before teardown.
    b->members.Remove(a);
}

TEST_F(PlatformTest, DeletingACarrierDeletesItsAircraftOnce)
{
    EditorPlatform* carrier = Add(kCategorySurf, 130, 10, 10);
    for (int i = 0; i < 2; ++i) {
        EditorPlatform* helo = Add(kCategoryHelo, 160, 10 + i, 10);
        helo->SetHost(carrier);
        // Hosting and taking from the pool are separate steps; two takes bring the ship's pool of
        // 2 down to 0.
        carrier->ChangeAircraftCount(160, true);
    }
    EXPECT_EQ(carrier->GetTotalAircraft(), 0);
    Add(kCategorySurf, 130, 30, 30);
    document->destroyed.clear();
    document->DeleteObject(carrier);
    // The carrier and its two helicopters. A helicopter destroyed both through its host and on its
    // own would raise the count, and the unrelated ship must survive.
    EXPECT_EQ(document->destroyed.size(), 3u);
    EXPECT_EQ(document->objects.Count(), 1);
    // And when the walk deletes everything, the hosted ones are not met again.
    EditorPlatform* second = Add(kCategorySurf, 130, 10, 10);
    Add(kCategoryHelo, 160, 11, 11)->SetHost(second);
    document->destroyed.clear();
    document->DeleteAllObjects();
    // The ship left from the first half, the second carrier and its one helicopter.
    EXPECT_EQ(document->destroyed.size(), 3u);
    EXPECT_EQ(GetEditorFamily().liveObjects, 0);
}

TEST_F(PlatformTest, AHostedAircraftGoesBackToThePoolWhenDeleted)
{
    EditorPlatform* carrier = Add(kCategorySurf, 130, 10, 10);
    EditorPlatform* helo = Add(kCategoryHelo, 160, 10, 10);
    helo->SetHost(carrier);
    carrier->ChangeAircraftCount(160, true);
    // The hull id of the carrier is kept as the source, which ties the aircraft to the pool it
    // came from.
    EXPECT_EQ(helo->sourceHullId, carrier->hullId);
    EXPECT_EQ(carrier->GetTotalAircraft(), 1);
    document->DeleteObject(helo);
    // The pool went from 2 to 1 when the helicopter was taken, and deleting it gives that one
    // back.
    EXPECT_EQ(carrier->GetTotalAircraft(), 2);
    EXPECT_EQ(carrier->hosted.Count(), 0);
}

TEST_F(PlatformTest, ACopyCarriesEverythingAtItsOffset)
{
    EditorPlatform* carrier = Add(kCategorySurf, 130, 40, 40);
    carrier->tacticCode = 5;
    carrier->CreatePatternWaypoints(carrier->tacticWaypoints, 44, 44, false);
    carrier->CreateTransitWaypoints(30, 40);
    EditorPlatform* helo = Add(kCategoryHelo, 160, 41, 40);
    helo->SetHost(carrier);
    carrier->ChangeAircraftCount(160, true);
    EditorPlatform* escort = Add(kCategorySurf, 130, 40, 43);
    document->AddFormation("Screen", carrier);
    escort->SetFormationLeader(carrier);
    // One slot, because one of the two aircraft has been taken: slots are either empty or one per
    // aircraft. State 3 is the five-minute readiness.
    carrier->aircraft.First()->slots = {AlertSlot{0, 3, 0}};
    carrier->groupId = 4;

    auto* copy = new EditorPlatform(*carrier, view.get(), 60, 50, false);
    // The constructor makes the copy, and the test enters it in the document itself. Offsets below
    // follow from 60 - 40 = 20 in x and 50 - 40 = 10 in y.
    document->AddObject(copy);
    EXPECT_NE(copy->hullId, carrier->hullId);
    EXPECT_EQ(copy->groupId, -1);
    EXPECT_EQ(copy->tacticWaypoints.Count(), 4);
    // The path has to close on the copy; a link carried over unchanged would still lead to the
    // source carrier.
    EXPECT_EQ(copy->GetLastTacticWaypoint()->next, copy);
    EXPECT_EQ(copy->transitWaypoints.Count(), 4);
    EXPECT_EQ(copy->transitWaypoints.Last()->next, copy);
    EXPECT_NEAR(copy->GetFirstTacticWaypoint()->GridX(), carrier->GetFirstTacticWaypoint()->GridX() + 20, 1e-9);
    EXPECT_NEAR(copy->GetFirstTacticWaypoint()->GridY(), carrier->GetFirstTacticWaypoint()->GridY() + 10, 1e-9);
    ASSERT_EQ(copy->hosted.Count(), 1);
    EXPECT_NEAR(copy->hosted.First()->GridX(), 61, 1e-9);
    EXPECT_NE(copy->hosted.First()->hullId, helo->hullId);
    ASSERT_EQ(copy->members.Count(), 1);
    // The escort stood at y 43, so its copy stands at 43 + 10 = 53.
    EXPECT_NEAR(copy->members.First()->GridY(), 53, 1e-9);
    EXPECT_EQ(copy->formationName, "Screen 2");
    ASSERT_EQ(document->formations.size(), 2u);
    EXPECT_EQ(document->formations[1].leader, copy);
    // The count is the source's present one, not the 2 a new ship of this entity starts with.
    EXPECT_EQ(copy->aircraft.First()->count, 1);
    EXPECT_EQ(copy->aircraft.First()->slots.size(), 1u);
    // The transit path's start lies west of the grid for a copy near the edge: clamped.
    auto* edge = new EditorPlatform(*carrier, view.get(), 2, 40, false);
    document->AddObject(edge);
    // The shift is 2 - 40 = -38, so a path start at x 30 would land at -8 and is held at 0.
    EXPECT_NEAR(edge->transitWaypoints.First()->GridX(), 0, 1e-9);
}

TEST_F(PlatformTest, ValidateShowsTheFirstFailingRule)
{
    // In these rows x 10 is sea and x 90 is land, and box 0 means no message. Order matters: -3100
    // is also deeper than the -950 that gives 552, yet 550 is expected, so the bottom is checked
    // before the depth limit. The aircraft rows sit on both sides of their floors, 49 and 50 over
    // sea, 199 and 200 over land.
    struct Case {
        const char* what;
        int32_t category, entity;
        double x, y;
        int32_t depth, speed, tactic;
        int32_t box;
        bool valid;
    } cases[] = {
        {"no entity", kCategorySurf, -1, 10, 10, 0, 10, 6, 400, false},
        {"no tactic", kCategorySurf, 130, 10, 10, 0, 10, 11, 401, false},
        {"ship on land", kCategorySurf, 130, 90, 10, 0, 10, 6, 402, false},
        {"downed pilot on land", kCategorySurf, 195, 90, 10, 0, 3, 6, 0, true},
        {"ship too fast", kCategorySurf, 130, 10, 10, 0, 40, 6, 551, false},
        {"sub on land", kCategorySub, 100, 90, 10, -100, 10, 6, 402, false},
        {"sub below the bottom", kCategorySub, 100, 10, 10, -3100, 10, 6, 550, false},
        {"sub too fast", kCategorySub, 100, 10, 10, -100, 40, 6, 551, false},
        {"sub below its limit", kCategorySub, 100, 10, 10, -950, 10, 6, 552, false},
        {"sub fine", kCategorySub, 100, 10, 10, -100, 10, 6, 0, true},
        {"aircraft low", kCategoryAir, 170, 10, 10, 49, 200, 6, 553, false},
        {"aircraft at 50", kCategoryAir, 170, 10, 10, 50, 200, 6, 0, true},
        {"aircraft low over land", kCategoryAir, 170, 90, 10, 199, 200, 6, 553, false},
        {"aircraft over land", kCategoryAir, 170, 90, 10, 200, 200, 6, 0, true},
        {"aircraft slow", kCategoryAir, 170, 10, 10, 500, 100, 6, 551, false},
        {"mine on land", kCategoryMine, 190, 90, 10, -100, 0, 12, 402, false},
        {"mine in the sea", kCategoryMine, 190, 10, 10, -100, 0, 12, 0, true},
    };
    for (const Case& c : cases) {
        EditorPlatform* p = Add(c.category, c.entity, c.x, c.y, c.depth, c.speed);
        p->tacticCode = c.tactic;
        // Written to the field directly, so that Validate sees the row's value even where a setter
        // would have limited it.
        p->depth = c.depth;
        boxes.clear();
        EXPECT_EQ(p->Validate(), c.valid) << c.what;
        // The whole list is compared, so a second message after the first failing rule would fail
        // the row too.
        EXPECT_EQ(boxes, c.box ? std::vector<int32_t>{c.box} : std::vector<int32_t>{}) << c.what;
    }
}

TEST_F(PlatformTest, AnAirportInWaterPassesWithAWarning)
{
    EditorPlatform* airport = Add(kCategoryLand, 180, 10, 10);
    // A message does not mean failure: 563 is shown and the check still passes, while 667 below
    // rejects the airport.
    EXPECT_TRUE(airport->Validate());
    EXPECT_EQ(boxes, std::vector<int32_t>{563});
    boxes.clear();
    // On flat land the runway (8 km along x) fits; reaching over the coast from the sea it does
    // not (a corner on land above it).
    airport->SetPosition(90, 50);
    EXPECT_TRUE(airport->Validate());
    EXPECT_TRUE(boxes.empty());
    airport->SetPosition(77, 50);
    EXPECT_FALSE(airport->Validate());
    EXPECT_EQ(boxes, std::vector<int32_t>{667});
}

TEST_F(PlatformTest, TheBlockWritesTheCoursesHeldWholeTurns)
{
    EditorPlatform* p = Add(kCategorySurf, 130, 10, 10);
    struct Case {
        // The written course lies in 0 to 359: -400 leaves -40, then 320, and -720 gives 0 rather
        // than 360. INT32_MIN leaves -128, so 232; negating it first would overflow.
        int32_t course, written;
    } cases[] = {{-90, 270}, {400, 40}, {-400, 320}, {-720, 0}, {359, 359}, {INT32_MIN, 232}};
    for (const Case& c : cases) {
        p->course = c.course;
        // The newline in the searched text keeps 40 from matching a longer number such as 400.
        EXPECT_NE(Block(p).find("COURSE " + std::to_string(c.written) + "\n"), std::string::npos) << c.course;
    }
}

TEST_F(PlatformTest, DoctrineIsWrittenUnlessEmptyOrNone)
{
    EditorPlatform* p = Add(kCategorySurf, 130, 10, 10);
    for (const char* name : {"", "None"}) {
        p->doctrineName = name;
        EXPECT_EQ(Block(p).find("DOCTRINE"), std::string::npos) << name;
    }
    // The comparison is case-sensitive: only the exact "None" is left out, so "none" is written as
    // a doctrine name.
    p->doctrineName = "none";
    EXPECT_NE(Block(p).find("DOCTRINE \"none\"\n"), std::string::npos);
}

TEST_F(PlatformTest, DeletingATargetClearsTheTacticsAimedAtIt)
{
    EditorPlatform* hunter = Add(kCategorySurf, 130, 10, 10);
    EditorPlatform* prey = Add(kCategorySub, 100, 30, 30, -100);
    hunter->SetTacticTarget(prey, 1);
    EXPECT_NE(Block(hunter).find("TACTICTARGET " + std::to_string(prey->hullId) + " 1\n"), std::string::npos);
    // The hunter holds both a pointer and a hull id for its target. Both must be cleared, or the
    // pointer would dangle and the block would name a platform no longer on the map.
    document->DeleteObject(prey);
    EXPECT_EQ(hunter->tacticTarget, nullptr);
    EXPECT_EQ(hunter->targetHullId, -1);
    EXPECT_EQ(Block(hunter).find("TACTICTARGET"), std::string::npos);
}

} // namespace
