/*
 * Drives wakes and smoke trails with hand-picked clock times and checks pair counts, vertex
 * positions, alphas and recorded draws. Most tests create an object through its list, update the
 * list and read the public fields; one goes through a whole WorldScene to remove a vessel while
 * its wake and trail live on. The renderer is declared before the list in these tests, so it
 * outlives the wakes, which give their textures back through it. Pointers from the lists are read
 * only while the list still holds the object.
 */
#include "Velmora/world3d/Wake.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Velmora/world3d/RecordingRendererTesting.h"
#include "Velmora/world3d/SmokeTrail.h"
#include "Velmora/world3d/WorldScene.h"

namespace {

// Stands in for the values a wake points at. Heading 90 puts the offset along x alone, which keeps
// the expected positions simple.
struct Vessel {
    double x = 1000, y = 2000, z = 0, heading = 90;
    bool nearby = true;
};

TEST(Wake, APairIsAddedEachIntervalUpToTwentyAndDrawnFromTheSecond)
{
    RecordingRenderer r;
    WakeList list(nullptr);
    Vessel v;
    Wake* w = list.CreateWake(&r, &v.x, &v.y, &v.z, &v.heading, 10, 0, &v.nearby, 2, nullptr);
    // Must be set before the first update, which reads it once; with the prefill the wake would
    // start with 20 pairs instead of two.
    w->prefill = false;
    w->interval = 1;
    list.RenderAll(&r, false);
    EXPECT_EQ(r.meshDraws, 0) << "nothing before the first update";
    list.UpdateAll(0, 0, 0.5, 0.5);
    EXPECT_EQ(w->pairs, 2);
    list.RenderAll(&r, false);
    EXPECT_EQ(r.meshDraws, 2);
    // An update longer than the interval still adds one pair.
    list.UpdateAll(0, 0, 5, 4.5);
    EXPECT_EQ(w->pairs, 3);
    // Each step of 1.5 s merely equals the threshold, the larger of interval and step, so a pair
    // comes at every second update. Forty updates offer 20 pairs where 17 are missing, which also
    // tests the cap.
    for (int i = 0; i < 40; ++i)
        list.UpdateAll(0, 0, 6.5 + 1.5 * i, 1.5);
    EXPECT_EQ(w->pairs, Wake::kPairs);
    // The head lies offset metres behind the vessel, heading east.
    EXPECT_NEAR(w->port[0].x, 990, 1e-3);
    EXPECT_NEAR(w->port[0].z, 2000, 1e-3);
}

TEST(Wake, AStoppedWakeLosesAPairEachIntervalAndIsThenFreed)
{
    RecordingRenderer r;
    WakeList list(nullptr);
    Vessel v;
    Wake* w = list.CreateWake(&r, &v.x, &v.y, &v.z, &v.heading, 10, 0, &v.nearby, 2, nullptr);
    w->interval = 1;
    list.UpdateAll(0, 0, 0.1, 0.1);
    ASSERT_EQ(w->pairs, 20) << "prefilled";
    // 204 less five percent is 193.8, rounded to 194. Losing a pair hands this value on to the
    // head.
    const uint32_t secondAlpha = w->port[2].diffuse >> 24;
    w->Reset();
    // The last segment time is still the creation time 0, so 1.2 s exceeds the interval and one
    // pair goes.
    list.UpdateAll(0, 0, 1.2, 0.5);
    EXPECT_EQ(w->pairs, 19);
    EXPECT_EQ(w->port[0].diffuse >> 24, secondAlpha) << "one alpha step fainter";
    double t = 1.2;
    // Each 1.1 s exceeds the interval of 1, so 18 updates take 19 pairs down to one. The update
    // after the loop frees the wake, and from then on w must not be read.
    for (int i = 0; i < 18; ++i)
        list.UpdateAll(0, 0, t += 1.1, 0.5);
    EXPECT_EQ(w->pairs, 1);
    list.UpdateAll(0, 0, t += 1.1, 0.5);
    EXPECT_EQ(list.Count(), 0u);
}

TEST(Wake, AFarWakeFollowsANewOriginAtOnce)
{
    RecordingRenderer r;
    WakeList list(nullptr);
    Vessel v;
    v.nearby = false;
    Wake* w = list.CreateWake(&r, &v.x, &v.y, &v.z, &v.heading, 10, 0, &v.nearby, 2, nullptr);
    list.UpdateAll(0, 0, 0.1, 0.1);
    EXPECT_NEAR(w->port[0].x, 990, 1e-3);
    // Within the far wakes' quarter second, but against another origin.
    list.UpdateAll(2000, 2000, 0.15, 0.05);
    // The vertex shifts by the change of origin: 990 - 2000 is -1010, and z goes from 2000 to 0.
    EXPECT_NEAR(w->port[0].x, -1010, 1e-3);
    EXPECT_NEAR(w->port[0].z, 0, 1e-3);
}

TEST(Wake, AClockJumpDoesNotSpreadTheWake)
{
    // 43200 is a jump forward from the creation time of 100 and 5 a jump back; Update handles the
    // two in different branches.
    for (double firstUpdate : {43200.0, 5.0}) {
        RecordingRenderer r;
        WakeList list(nullptr);
        Vessel v;
        // Made at 100 s; first updated at noon, or after midnight's wrap.
        Wake* w = list.CreateWake(&r, &v.x, &v.y, &v.z, &v.heading, 10, 100, &v.nearby, 2, nullptr);
        w->width = 6;
        list.UpdateAll(0, 0, firstUpdate, 0.05);
        list.UpdateAll(0, 0, firstUpdate + 0.05, 0.05);
        // The prefill reaches 36 s at 4 m/s, or 144 m, behind the head, so 200 leaves room for it
        // but not for a wake spread over the jump.
        for (int i = 0; i < Wake::kVertices; ++i)
            EXPECT_LT(std::fabs(w->port[i].x - 990), 200) << firstUpdate << " vertex " << i;
        list.UpdateAll(0, 0, firstUpdate + 2.5, 0.05);
        EXPECT_EQ(w->pairs, 20);
        EXPECT_DOUBLE_EQ(w->lastSegmentTime, firstUpdate + 2.5) << "segments go on after the jump";
    }
}

TEST(Wake, SolidWaterTakesThePlainTextureAtFullAlpha)
{
    struct Case {
        int32_t flag;
        const char* texture;
        // Flag 2 shows that any value other than 1, not just 0, takes the solid texture and the
        // lower alpha.
        uint32_t alpha;
    } cases[] = {{1, "sternwake", 255}, {0, "sternwake_solid", 204}, {2, "sternwake_solid", 204}};
    for (const Case& c : cases) {
        RecordingRenderer r;
        WakeList list(nullptr);
        Vessel v;
        Wake* w = list.CreateWake(&r, &v.x, &v.y, &v.z, &v.heading, 10, 0, &v.nearby, 2, nullptr);
        w->SetSolid(c.flag);
        EXPECT_STREQ(w->texture->name, c.texture);
        EXPECT_EQ(w->port[0].diffuse >> 24, c.alpha);
        EXPECT_EQ(w->starboard[1].diffuse >> 24, c.alpha);
        // Pair 19 keeps a twentieth of the head's alpha: 13 of 255, or 10 of 204.
        EXPECT_EQ(w->port[2 * 19].diffuse >> 24, static_cast<uint32_t>(std::lround(c.alpha * 0.05)));
    }
}

// The vessel's block goes with its scene object; its wake must not read either afterwards.
TEST(Wake, AWakeOutlivesItsVesselInTheScene)
{
    RecordingRenderer r;
    WorldModuleMakers makers;
    makers.wakes = [](WorldScene* s) { return std::make_unique<WakeList>(s); };
    makers.smokeTrails = [] { return std::make_unique<SmokeTrailList>(); };
    WorldScene scene(&r, 160, 120, nullptr, makers);
    auto block = std::make_unique<double[]>(7);
    block[0] = 100, block[3] = 45;
    SceneObject* o = scene.AddObject(block.get(), 32, 0);
    auto* wakes = dynamic_cast<WakeList*>(scene.wakes.get());
    auto* trails = dynamic_cast<SmokeTrailList*>(scene.smokeTrails.get());
    Wake* w = wakes->CreateWake(&r, &block[0], &block[1], &block[2], &block[3], 10, 0, &o->nearby, 2, o);
    w->interval = 1;
    trails->CreateTrail(&r, &block[0], &block[1], &block[2], &block[3], &block[4], &block[5], 0, -5, 0, 5, 0, 40, o);
    scene.Update(0.5, 0.5);
    // The object goes before the block is freed, because VesselGone reads the position through the
    // old pointers one last time.
    scene.RemoveObject(o);
    block.reset();
    double t = 0.5;
    // The limit of 45 rounds turns a list that does not empty into a failed check instead of an
    // endless loop.
    for (int i = 0; i < 45 && (wakes->Count() || trails->Count()); ++i) {
        scene.Update(t += 1.1, 0.5);
        scene.Render(t, 0.5, false, 0, 3);
    }
    EXPECT_EQ(wakes->Count(), 0u);
    EXPECT_EQ(trails->Count(), 0u);
}

TEST(SmokeTrail, NothingIsDrawnBeforeTheSecondPairAndTheFlareGoesWithClear)
{
    RecordingRenderer r;
    SmokeTrailList list;
    Vessel v;
    SmokeTrail* t = list.CreateTrail(&r, &v.x, &v.y, &v.z, &v.heading, 5, 0, 40);
    t->flare = true;
    const CameraPose camera{};
    list.RenderAll(&r, camera);
    EXPECT_EQ(r.meshDraws, 0);
    list.UpdateAll(0, 0, 0.05, 0.05);
    list.RenderAll(&r, camera);
    EXPECT_EQ(r.meshDraws, 3) << "two ribbons and the flare";
    EXPECT_EQ(r.squares.size(), 1u);
    t->Clear();
    list.RenderAll(&r, camera);
    EXPECT_EQ(r.squares.size(), 1u);
    // The counters run on over the whole test: the three draws from before and two ribbons make 5,
    // while the square count stays at 1 because no second flare was drawn.
    EXPECT_EQ(r.meshDraws, 5);
}

TEST(SmokeTrail, AClearedTrailFadesOverItsCapacityInIntervals)
{
    RecordingRenderer r;
    SmokeTrailList list;
    Vessel v;
    SmokeTrail* t = list.CreateTrail(&r, &v.x, &v.y, &v.z, &v.heading, 5, 0, 40);
    double time = 0;
    for (int i = 0; i < 60; ++i)
        list.UpdateAll(0, 0, time += 0.25, 0.1);
    ASSERT_EQ(t->pairs, 40);
    t->Clear();
    int steps = 0;
    for (int i = 0; i < 200 && list.Count(); ++i) {
        const int32_t before = t->pairs;
        list.UpdateAll(0, 0, time += 0.25, 0.1);
        // The list's count is tested first, since t dangles once the list is empty. The update
        // that frees the trail counts as its last step.
        steps += !list.Count() || t->pairs < before ? 1 : 0;
    }
    EXPECT_EQ(steps, 40);
}

TEST(SmokeTrail, AStartTimeOfMinusOneTakesTheListsLastUpdate)
{
    RecordingRenderer r;
    SmokeTrailList list;
    Vessel v;
    list.UpdateAll(0, 0, 123.5, 0.1);
    // With -1 the trail starts at 123.5, the time of the update above, although the list held no
    // trail then.
    SmokeTrail* t = list.CreateTrail(&r, &v.x, &v.y, &v.z, &v.heading, 2, -1, 20);
    EXPECT_DOUBLE_EQ(t->lastSegmentTime, 123.5);
    // Without pitch and roll the head is the object's position itself.
    list.UpdateAll(0, 0, 123.6, 0.1);
    EXPECT_NEAR((t->vertical[0].x), 1000, 1e-3);
    EXPECT_NEAR((t->vertical[0].z), 2000, 1e-3);
}

} // namespace
