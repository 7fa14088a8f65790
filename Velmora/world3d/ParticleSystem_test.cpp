/*
 * Drives the particle system through its public emitters and checks what stepping, drawing, the
 * smoke limit, explosion lights and object removal leave behind. Each test builds its own fixture,
 * in which a recording renderer stands in for a device and a fixed seed makes the random values
 * repeat. A test emits particles, advances them by fixed steps, then reads the returned pointers,
 * the public counters or the list of live particles. Draw counts and the light log come from the
 * renderer and add up over the whole test.
 */
#include "Velmora/world3d/ParticleSystem.h"

#include <gtest/gtest.h>

#include "Velmora/world3d/RecordingRendererTesting.h"
#include "Velmora/world3d/SceneObject.h"
#include "Velmora/world3d/SmokeTrail.h"

namespace {

// Member order matters: the renderer and the trail list are built before the system that takes
// their addresses, and are destroyed after it.
struct ParticleFixture {
    RecordingRenderer r;
    SmokeTrailList trails;
    ParticleSystem ps{&r, &trails, 9};
    std::vector<int32_t> Kinds() const
    {
        std::vector<int32_t> out;
        for (const Particle* p : ps.Particles())
            out.push_back(p->kind);
        return out;
    }
};

TEST(ParticleSystem, ADelayedParticleNeitherMovesAgesNorDraws)
{
    ParticleFixture f;
    Particle* p = f.ps.EmitSteam(0, 0, 5, 1, 1, 2, 5, 1.0);
    const double z = p->world[2];
    // Half of the one second delay is left after this step, so the particle must be exactly as it
    // was made.
    f.ps.Update(0.5);
    EXPECT_EQ(p->world[2], z);
    EXPECT_EQ(p->lifeLeft, 5);
    EXPECT_EQ(p->size, 1);
    f.ps.Render({}, 1);
    EXPECT_EQ(f.r.meshDraws, 0);
    // The step in which the delay runs out is the particle's first.
    f.ps.Update(0.6);
    EXPECT_EQ(p->delay, 0);
    // Only 0.5 s of delay remained, yet the whole 0.6 s step counts as life: 5 - 0.6 = 4.4, not 5
    // - 0.1 = 4.9.
    EXPECT_NEAR(p->lifeLeft, 4.4, 1e-12);
    EXPECT_GT(p->world[2], z);
    f.ps.Render({}, 1);
    EXPECT_EQ(f.r.meshDraws, 1);
}

TEST(ParticleSystem, SmokeUnderWaterLivesShorterAndNotAtAllBelowTwentyFiveMetres)
{
    // Life falls in proportion to depth: at -10 m, 10 * (25 - 10) / 25 = 6. At exactly -25 m the
    // particle is still made, with a life of 0.
    struct Case {
        double z;
        bool made;
        double life;
    } cases[] = {{-25.5, false, 0}, {-25, true, 0}, {-10, true, 6}, {0, true, 10}, {50, true, 10}};
    for (const Case& c : cases) {
        ParticleFixture f;
        Particle* p = f.ps.EmitSmoke(0, 0, c.z, 3, 1, 2, 10, nullptr);
        EXPECT_EQ(p != nullptr, c.made) << c.z;
        if (p) {
            EXPECT_NEAR(p->lifeTotal, c.life, 1e-12) << c.z;
        }
        EXPECT_EQ(f.ps.smokeCount, c.made ? 1 : 0);
    }
}

TEST(ParticleSystem, AtTheSmokeLimitThoseNearestTheirEndGoFirst)
{
    ParticleFixture f;
    for (int i = 0; i < 498; ++i)
        f.ps.EmitSteam(0, 0, 0, 1, 0, 1, 30, 0);
    Particle* soon = f.ps.EmitSteam(0, 0, 0, 1, 0, 1, 0.15, 0);
    Particle* later = f.ps.EmitSteam(0, 0, 0, 1, 0, 1, 0.35, 0);
    EXPECT_EQ(f.ps.smokeCount, 500);
    // Copied before the next emission, because the cull may erase these particles and the pointers
    // must not be read after it.
    const double soonLife = soon->lifeTotal, laterLife = later->lifeTotal;
    f.ps.EmitPlume(0, 0, 0, 10); // any creation applies the limit
    // The 0.2 s threshold takes the 0.15 s particle alone, so one removal is enough. The plume
    // itself does not count as smoke.
    EXPECT_EQ(f.ps.smokeCount, 499);
    std::vector<double> lives;
    for (const Particle* p : f.ps.Particles())
        if (p->counted)
            lives.push_back(p->lifeTotal);
    EXPECT_EQ(std::count(lives.begin(), lives.end(), soonLife), 0);
    EXPECT_EQ(std::count(lives.begin(), lives.end(), laterLife), 1);
    // The 499 steam particles that remain, plus the plume.
    EXPECT_EQ(f.ps.particleCount, 500);
}

// Long lives once took a thousand passes over the list per creation; one that finds what to
// remove now suffices.
TEST(ParticleSystem, CullingScansTheListOnlyAFewTimes)
{
    ParticleFixture f;
    for (int i = 0; i < 500; ++i)
        f.ps.EmitSteam(0, 0, 0, 1, 0, 1, 1000 + 3 * i, 0);
    f.ps.EmitSplash(0, 0, 0);
    // The threshold doubles from 0.1 s to 1638.4 s before the first pass that removes anything.
    int longer = 0;
    // Lives run from 1000 to 2497 s in steps of 3. The first 213 are at or below 1638.4, so 287
    // stay.
    for (int i = 0; i < 500; ++i)
        longer += 1000 + 3 * i > 1638.4 ? 1 : 0;
    EXPECT_EQ(f.ps.smokeCount, longer);
    // One pass for each threshold from 0.1 to 1638.4 would make fifteen, so this bound fails if
    // the search goes back to that.
    EXPECT_LE(f.ps.lastCullScans, 2);
}

TEST(ParticleSystem, DebrisAndTracersSplashAtTheSurface)
{
    for (int kind : {2, 11}) {
        ParticleFixture f;
        if (kind == 2)
            f.ps.EmitDebris(0, 0, 5, 0, 0, 0, nullptr);
        else
            f.ps.EmitKind11(50, 0, 2, 0, 0, -20, 13);
        EXPECT_EQ(f.trails.Count(), kind == 2 ? 1u : 0u) << "debris trails smoke";
        // Stops at the first change of kind, so that the splash is read before it can age away.
        // The cap of 400 steps is 20 s.
        for (int i = 0; i < 400 && f.Kinds() == std::vector<int32_t>{kind}; ++i)
            f.ps.Update(0.05);
        // An assertion that ends the test, since the next line takes the first element and the
        // list could be empty.
        ASSERT_EQ(f.Kinds(), std::vector<int32_t>{5}) << kind;
        const Particle* splash = f.ps.Particles()[0];
        EXPECT_EQ(splash->size, 20);
        EXPECT_EQ(splash->world[2], 0);
        // The debris's trail was cleared: it shrinks away.
        for (int i = 0; i < 100 && f.trails.Count(); ++i)
            f.trails.UpdateAll(0, 0, 100 + i, 0.05);
        EXPECT_EQ(f.trails.Count(), 0u);
    }
}

TEST(ParticleSystem, AChaffBurstStaysWithItsTopAtTheSurface)
{
    ParticleFixture f;
    Particle* p = f.ps.EmitChaffBurst(0, 0, -30, 4, 0, 20, 10, nullptr);
    for (int i = 0; i < 40; ++i)
        f.ps.Update(0.1);
    // With size as the half height, the top edge is at z + size; a burst of size 4 therefore rests
    // with its centre at -4.
    EXPECT_DOUBLE_EQ(p->world[2] + p->size, 0);
}

TEST(ParticleSystem, ExplosionLightsStopAtIndexThree)
{
    // With five explosions and a first index of 2, lights 2 and 3 are taken and the rest go unlit.
    // From 4 or 8 no light is free, and the index comes back as given.
    struct Case {
        int32_t first;
        int explosions;
        int32_t next;
    } cases[] = {{2, 0, 2}, {2, 1, 3}, {2, 5, 4}, {3, 5, 4}, {4, 5, 4}, {8, 5, 8}};
    for (const Case& c : cases) {
        ParticleFixture f;
        for (int i = 0; i < c.explosions; ++i)
            f.ps.EmitTableParticle(i * 10.0, 0, 0, 10, 0, nullptr);
        f.ps.EmitTableParticle(0, 0, 0, 10, 5, nullptr); // delayed: no light yet
        EXPECT_EQ(f.ps.AddLights(c.first, 0, 0), c.next) << c.first << " " << c.explosions;
        EXPECT_EQ(f.ps.RemoveLights(c.first), c.next);
        for (const std::string& l : f.r.log) {
            int index = 0;
            // The recorder prints indices with %g, which writes small whole numbers without a
            // decimal point, so %d reads them back. A line of another kind fails to match and is
            // passed over.
            if (std::sscanf(l.c_str(), "SetLight %d", &index) == 1 || std::sscanf(l.c_str(), "DisableLight %d", &index) == 1) {
                EXPECT_LE(index, 3);
            }
        }
    }
}

TEST(ParticleSystem, ARemovedObjectTakesItsCountermeasuresAndLeavesItsExplosionsWhereTheyWere)
{
    ParticleFixture f;
    double block[7] = {500, 600, 0, 90, 0, 0, 0};
    SceneObject o;
    // The object reads its state through pointers into block, so changing block later shows
    // whether anything still looks at the object.
    for (int i = 0; i < 7; ++i)
        o.value[i] = &block[i];
    o.visible = true;
    f.ps.EmitFlare(0, 0, 5, &o, -1);
    f.ps.EmitChaff(0, 0, 5, &o, -1);
    f.ps.EmitDecoy(0, 0, -5, &o, -1);
    f.ps.EmitKind7(0, 0, 0, 5, &o);
    Particle* boom = f.ps.EmitTableParticle(10, 0, 20, 8, 0, &o);
    // One short step places the explosion from its object before the position is noted.
    f.ps.Update(0.01);
    const double at[3] = {boom->world[0], boom->world[1], boom->world[2]};
    EXPECT_NEAR(at[0], 500, 1e-9) << "x along the heading east is to the south";
    // At heading 90 the offset of 10 along x turns into -10 along y: 600 - 10 = 590.
    EXPECT_NEAR(at[1], 590, 1e-9);
    f.ps.DetachObject(&o);
    std::vector<int32_t> left;
    // Kind 1 is left out, so this test says nothing about whether such particles survive.
    for (const Particle* p : f.ps.Particles())
        if (p->kind != 1)
            left.push_back(p->kind);
    EXPECT_EQ(left, std::vector<int32_t>{4});
    block[0] = block[1] = -1; // the object's memory is no longer read
    f.ps.Update(0.01);
    EXPECT_EQ(boom->world[0], at[0]);
    EXPECT_EQ(boom->world[1], at[1]);
    EXPECT_EQ(boom->world[2], at[2]);
}

TEST(ParticleSystem, SpritesOfAHiddenObjectAreNotDrawnAndSplashesLieFlatInTheSecondPass)
{
    ParticleFixture f;
    double block[7] = {};
    SceneObject o;
    for (int i = 0; i < 7; ++i)
        o.value[i] = &block[i];
    f.ps.EmitGunFire(0, 0, 0, &o, 6);
    f.ps.EmitSplash(10, 10, 0);
    f.ps.Render({}, 1);
    // The object starts out hidden, which holds back the gun flash, and the splash waits for the
    // second pass.
    EXPECT_EQ(f.r.meshDraws, 0);
    o.visible = true;
    f.ps.Render({}, 1);
    EXPECT_EQ(f.r.meshDraws, 1);
    f.ps.Render({}, 2);
    // The count runs on from the first pass, so 2 means that the splash alone was added.
    EXPECT_EQ(f.r.meshDraws, 2);
}

TEST(ParticleSystem, WaterSpraysDrawTheirLiveDropletsAndEndWithTheLast)
{
    ParticleFixture f;
    // Switched on before anything is emitted, because the recorder otherwise answers null for
    // every buffer.
    f.r.buffers = true;
    f.ps.EmitWaterSpray(0, 0, 0.8);
    f.ps.EmitWaterSprayAt(0, 0, -20, 0);
    f.ps.Update(0.05);
    f.ps.Render({}, 1);
    // Each spray is a single draw, however many droplets it has.
    EXPECT_EQ(f.r.meshDraws, 2);
    for (int i = 0; i < 400 && f.ps.particleCount; ++i)
        f.ps.Update(0.05);
    EXPECT_EQ(f.ps.particleCount, 0);
}

} // namespace
