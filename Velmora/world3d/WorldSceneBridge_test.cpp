/*
 * Runs a WorldSceneBridge against a real WorldScene with a recording renderer, and reads the
 * outcome back from scene objects, the camera, particles, smoke trails and wakes. The early tests
 * build the scene without module makers, so wake and smoke effects can only be counted as dropped;
 * EffectScene supplies the makers for the later ones. Look answers for the bridge's resolver
 * throughout, so an entity's number decides its look. An object has to get a transform before its
 * effects or camera events are sent, because Find gives null until then.
 */
#include "Velmora/world3d/WorldSceneBridge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Velmora/world3d/EffectModules.h"
#include "Velmora/world3d/ParticleSystem.h"
#include "Velmora/world3d/RecordingRendererTesting.h"
#include "Velmora/world3d/SmokeTrail.h"
#include "Velmora/world3d/Wake.h"
#include "Velmora/world3d/WorldScene.h"
#include "platform/FileIO.h"

namespace {

// The number alone picks the look: 130 gets a wake half-width of 11.2 m, measured again at the
// ribbon's edge further down, and 100 also stands in the player's layer. Only models[2], the near
// level, is named, which leaves the far and middle names for the bridge to fill.
SceneLook Look(int32_t entity)
{
    SceneLook l;
    l.models[2] = "ship" + std::to_string(entity) + ".j3d";
    l.size = 60;
    l.wakeWidth = entity == 130 ? 11.2 : 0;
    l.otherLayer = entity == 100;
    return l;
}

TEST(WorldSceneBridge, TheFirstTransformBindsAnObjectToItsEntitysPlace)
{
    RecordingRenderer r;
    WorldScene scene(&r, 800, 600, nullptr);
    WorldSceneBridge bridge(&scene, Look);
    const int32_t own = bridge.AddObject(100, 32), other = bridge.AddObject(130, 16);
    EXPECT_EQ(bridge.Find(own), nullptr);
    // Slots 0 to 3 are x, y, z and the heading in degrees; slot 6 is the speed in m/s, from which
    // a wake's length is worked out.
    const double at[7] = {1000, 2000, 0, 45, 0, 0, 5};
    bridge.SetTransform(own, at);
    SceneObject* o = bridge.Find(own);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->X(), 1000);
    EXPECT_EQ(o->Heading(), 45);
    EXPECT_EQ(o->size, 60);
    EXPECT_EQ(o->typeMask, 32);
    EXPECT_EQ(o->savedView[1], -10.0); // a surface ship is seen from above
    // Every level takes the one name the record gives.
    for (int level = 0; level < 3; ++level)
        EXPECT_STREQ(o->names[level][0], "ship100.j3d");
    EXPECT_TRUE(scene.List(1)->Contains(o)); // the player's own ship stands in both layers
    const double moved[7] = {1100, 2000, 0, 50, 0, 0, 5};
    // A later transform rewrites the block the object is already bound to, so the pointer must
    // stay the same while X follows to 1100. A second scene object here would leave cameras and
    // effects holding the old one.
    bridge.SetTransform(own, moved);
    EXPECT_EQ(bridge.Find(own), o);
    EXPECT_EQ(o->X(), 1100);
    bridge.SetTransform(other, at);
    EXPECT_FALSE(scene.List(1)->Contains(bridge.Find(other)));
    EXPECT_EQ(bridge.ObjectOf(130), other);
    EXPECT_EQ(bridge.EntityOf(own), 100);

    // One call has two results: look 3 marks the object dead and also asks for model variant 3.
    bridge.SetDamageLook(other, 3);
    EXPECT_TRUE(bridge.Find(other)->dead);
    EXPECT_EQ(bridge.Find(other)->requestedVariant, 3);
    bridge.RemoveObject(other);
    EXPECT_EQ(bridge.Find(other), nullptr);
    // Removing a handle must take the object out of the scene's list as well as out of the
    // bridge's map; only the own ship is left.
    EXPECT_EQ(scene.List(0)->Objects().size(), 1u);
}

TEST(WorldSceneBridge, TheChaseCameraStartsAsternOfTheHullNotOnIt)
{
    struct Case {
        // The last case lies 60 m under water; the headings cover north, east and south-west, so a
        // swapped sine and cosine or a wrong sign shows up.
        double z, heading;
    } cases[] = {{0, 0}, {0, 90}, {0, 225}, {-60, 0}};
    for (const Case& c : cases) {
        RecordingRenderer r;
        WorldScene scene(&r, 800, 600, nullptr);
        WorldSceneBridge bridge(&scene, Look); // a hull of radius 60
        const int32_t handle = bridge.AddObject(130, 16);
        const double at[7] = {10000, 20000, c.z, c.heading, 0, 0, 5};
        bridge.SetTransform(handle, at);
        scene.SetCameraTarget(bridge.Find(handle));
        // A single short step is all the camera gets, so it has to start astern instead of
        // drifting there over several frames.
        scene.Update(0, 0.05);
        const Camera& cam = *scene.GetCamera();
        const double h = c.heading * 3.141592653589793 / 180;
        // The camera's offset is split along the heading, which runs clockwise from +y, and across
        // it. At heading 90 the sine is 1 and the cosine 0, so ahead is cam.x - 10000 and a camera
        // astern gives a negative value.
        const double ahead = (cam.x - 10000) * std::sin(h) + (cam.y - 20000) * std::cos(h);
        const double beside = (cam.x - 10000) * std::cos(h) - (cam.y - 20000) * std::sin(h);
        // The radius of 60 plus 30 m of clearance: the camera must be more than 90 m behind the
        // object's centre.
        EXPECT_LT(ahead, -(60 + 30)) << c.z << " " << c.heading;
        EXPECT_NEAR(beside, 0, 0.5) << c.z << " " << c.heading;
        if (c.z >= 0) {
            EXPECT_GT(cam.z, 10) << c.heading; // looking down at her from above the sea
        }
    }
}

TEST(WorldSceneBridge, EffectsWithoutModulesAreCountedAndCameraEventsReachTheScript)
{
    RecordingRenderer r;
    const char script[] = "1\n4 1 30 1\n0 0 50 -90 0 0 0\n0 0 0 0\n";
    // Written before the scene is built on the same directory, so the script is there whenever the
    // scene reads it.
    platform::WriteWholeFileAtomic("camscript.dat", reinterpret_cast<const uint8_t*>(script), std::strlen(script));
    WorldScene scene(&r, 800, 600, ".");
    WorldSceneBridge bridge(&scene, Look);
    const int32_t ship = bridge.AddObject(130, 16);
    const double at[7] = {5000, 6000, 0, 0, 0, 0, 0};
    bridge.SetTransform(ship, at);
    // The fields are kind, object handle, three coordinates, size, delay and a name. Some kinds
    // use them differently: a wake takes the seconds of course to cover from the delay, a tracer
    // its lifetime from the size.
    bridge.Effect(WorldEffect{"Wake", ship, 0, 0, 0, 10, 0, ""});
    bridge.Effect(WorldEffect{"Wake", ship, 0, 0, 0, 10, 0, ""});
    bridge.Effect(WorldEffect{"SmokeTrail", ship, 0, 0, 0, 0, 0, "smktrl"});
    EXPECT_EQ(bridge.DroppedEffects().at("Wake"), 2);
    EXPECT_EQ(bridge.DroppedEffects().at("SmokeTrail"), 1);
    EXPECT_EQ(bridge.WaveHeightAt(5000, 6000), 0.0);
    EXPECT_TRUE(bridge.IceFeaturesNear(5000, 6000).empty());
    bridge.PlayCameraEvent(4, ship, 0);
    ASSERT_EQ(scene.GetCamera()->active.size(), 1u);
    // The event was sent with a handle; the camera must receive the scene object behind it.
    EXPECT_EQ(scene.GetCamera()->active.front().first, bridge.Find(ship));
    bridge.MarkObject(ship);
    EXPECT_EQ(bridge.Find(ship)->marks & 1, 1);
    // Unknown handles are ignored.
    bridge.SetTransform(999, at);
    bridge.RemoveObject(999);
    EXPECT_FALSE(bridge.ModelsIntersect(ship, 999));
}

} // namespace

namespace {

// A scene with the effect modules and one ship already bound at heading 90 and 8 m/s. Members are
// destroyed in reverse order, so the bridge goes before the scene it points to, and the scene
// before its renderer; keep the declarations in this order.
struct EffectScene {
    RecordingRenderer r;
    std::unique_ptr<WorldScene> scene;
    std::unique_ptr<WorldSceneBridge> bridge;
    int32_t ship = 0;
    EffectScene()
    {
        WorldModuleMakers makers;
        AddEffectMakers(makers, 1);
        scene = std::make_unique<WorldScene>(&r, 160, 120, nullptr, makers);
        bridge = std::make_unique<WorldSceneBridge>(scene.get(), Look);
        ship = bridge->AddObject(130, 16);
        const double at[7] = {5000, 6000, 0, 90, 0, 0, 8};
        bridge->SetTransform(ship, at);
    }
    ParticleSystem& Particles() { return *dynamic_cast<ParticleSystem*>(scene->particles.get()); }
    // Kinds come in list order, so comparing the whole vector also catches an extra particle or a
    // changed order.
    std::vector<int32_t> Kinds()
    {
        std::vector<int32_t> out;
        for (const Particle* p : Particles().Particles())
            out.push_back(p->kind);
        return out;
    }
};

TEST(WorldSceneBridge, EachEffectKindReachesItsEmitter)
{
    struct Case {
        const char* kind;
        bool onShip;
        std::vector<int32_t> made;
    } cases[] = {
        {"EmitTableParticle", false, {4}}, {"EmitTableParticle", true, {4}}, {"EmitDebris", false, {2}}, {"EmitKind7", true, {7}},
        {"EmitKind8", true, {8}},          {"EmitKind15", true, {15}},       {"EmitFlare", true, {13}}, {"EmitChaff", true, {14}},
        {"EmitChaffBurst", true, {12}},    {"EmitSplash", false, {5}},       {"EmitWaterSpray", false, {17}},
        {"EmitWaterSprayAt", false, {17}}, {"EmitPlume", false, {6}},        {"EmitGunFire", false, {9}}, {"EmitSteam", false, {10}},
        {"EmitSteamPuff", false, {3}},
        // Effects that need an object make nothing at a world position.
        {"EmitKind7", false, {}}, {"EmitFlare", false, {}}, {"Sound", false, {}}, {"Unknown", true, {}},
    };
    for (const Case& c : cases) {
        // A fresh scene for each case keeps particles and drop counts from leaking into the next
        // one.
        EffectScene s;
        // Handle 0 means no object, which leaves the effect at its world position.
        s.bridge->Effect(WorldEffect{c.kind, c.onShip ? s.ship : 0, 10, 20, 5, 12, 0, ""});
        EXPECT_EQ(s.Kinds(), c.made) << c.kind << " " << c.onShip;
        const Particle* p = s.Particles().Particles().empty() ? nullptr : s.Particles().Particles()[0];
        if (p) {
            EXPECT_EQ(p->object != nullptr, c.onShip) << c.kind;
        }
        // An effect that makes nothing must still be counted under its kind; at() throws when the
        // count is absent, which fails the test.
        if (c.made.empty()) {
            EXPECT_EQ(s.bridge->DroppedEffects().at(c.kind), 1) << c.kind;
        }
    }
}

TEST(WorldSceneBridge, ATracerLeavesFromTheLastGun)
{
    EffectScene s;
    // For a tracer the three coordinates are its velocity. Its starting point comes from the last
    // EmitGunFire, so before any gun has fired nothing can be made.
    s.bridge->Effect(WorldEffect{"EmitKind11", 0, 100, 0, 10, 13, 0, ""});
    EXPECT_TRUE(s.Kinds().empty()) << "no gun has fired";
    s.bridge->Effect(WorldEffect{"EmitGunFire", 0, 300, 400, 12, 6, 0, ""});
    s.bridge->Effect(WorldEffect{"EmitKind11", 0, 100, 0, 10, 13, 0, ""});
    ASSERT_EQ(s.Kinds(), (std::vector<int32_t>{9, 11}));
    // Index 1 is the tracer, behind the gun's own particle: x 300 comes from the gun, velocity 100
    // and lifetime 13 from its own effect.
    const Particle* tracer = s.Particles().Particles()[1];
    EXPECT_EQ(tracer->world[0], 300);
    EXPECT_EQ(tracer->velocity[0], 100);
    EXPECT_EQ(tracer->lifeTotal, 13);
}

TEST(WorldSceneBridge, EffectSizesAndDelaysAreBoundedAndNonNumbersDropped)
{
    struct Case {
        double size, delay;
        bool made;
        double madeSize, madeDelay;
    } cases[] = {{1e9, 0, true, 500, 0}, {-5, -3, true, 0, 0}, {20, 1e6, true, 20, 60}, {NAN, 0, false, 0, 0}, {INFINITY, 0, false, 0, 0}, {5, NAN, false, 0, 0}};
    for (const Case& c : cases) {
        EffectScene s;
        s.bridge->Effect(WorldEffect{"EmitTableParticle", 0, 10, 20, 5, c.size, c.delay, ""});
        ASSERT_EQ(s.Kinds().size(), c.made ? 1u : 0u) << c.size << " " << c.delay;
        if (c.made) {
            EXPECT_EQ(s.Particles().Particles()[0]->size, c.madeSize);
            EXPECT_EQ(s.Particles().Particles()[0]->delay, c.madeDelay);
        }
    }
    EffectScene s;
    s.bridge->Effect(WorldEffect{"EmitKind8", s.ship, 0, 0, 0, 1e12, 0, ""});
    EXPECT_EQ(s.Particles().Particles()[0]->size, 500) << "an engine magnitude as a fire's size";
}

TEST(WorldSceneBridge, AWakeFollowsItsShipUntilRemovedAndThenFades)
{
    EffectScene s;
    auto* wakes = dynamic_cast<WakeList*>(s.scene->wakes.get());
    s.bridge->Effect(WorldEffect{"Wake", s.ship, 0, 0, 0, 12, 0, ""});
    s.bridge->Effect(WorldEffect{"Wake", s.ship, 0, 0, 0, 12, 0, ""});
    ASSERT_EQ(wakes->Count(), 1u) << "one wake per ship";
    s.bridge->Effect(WorldEffect{"SmokeTrail", s.ship, 0, -20, 0, 0, 0, "smktrl"});
    s.scene->Update(0.5, 0.5);
    s.bridge->RemoveObject(s.ship);
    double t = 0.5;
    // Each pass moves the clock on 2.5 s, at most 150 s in all; the limit lets a wake that never
    // fades fail the check below instead of hanging the test.
    for (int i = 0; i < 60 && wakes->Count(); ++i) {
        s.scene->Update(t += 2.5, 0.5);
        s.scene->Render(t, 0.5, false, 0, 3);
    }
    EXPECT_EQ(wakes->Count(), 0u);
    EXPECT_EQ(dynamic_cast<SmokeTrailList*>(s.scene->smokeTrails.get())->Count(), 0u);
}

// The wake's pairs in world metres along the ship's way (ahead positive) and across it.
struct WakePair {
    double along, across;
};
// Vertices are stored relative to the wake's origin with height second, so world y is in z. At
// heading 90 a vertex at world (4988, 6000) beside a ship at (5000, 6000) gives along -12 and
// across 0.
WakePair PairAt(const Wake& w, int vertex, double shipX, double shipY, double heading)
{
    const double h = heading * 3.141592653589793 / 180;
    const double dx = w.port[vertex].x + w.originX - shipX, dy = w.port[vertex].z + w.originY - shipY;
    return {dx * std::sin(h) + dy * std::cos(h), dx * std::cos(h) - dy * std::sin(h)};
}

TEST(WorldSceneBridge, AShipUnderWayHasHerWakeLaidAsternFromTheStart)
{
    // The ship of EffectScene: heading 90 at (5000, 6000), 8 m/s, a wake width of 11.2 m.
    struct Case {
        double seconds; // of her course the wake covers
        int32_t pairs;
        double tail; // how far astern the last pair lies
    } cases[] = {{180, 20, 12 + 8 * 180}, {0, 2, 12}};
    for (const Case& c : cases) {
        EffectScene s;
        auto* wakes = dynamic_cast<WakeList*>(s.scene->wakes.get());
        s.bridge->Effect(WorldEffect{"Wake", s.ship, 0, 0, 0, 12, c.seconds, ""});
        ASSERT_EQ(wakes->Count(), 1u);
        s.scene->Update(0.5, 0.5);
        const Wake& w = *wakes->Wakes()[0];
        ASSERT_EQ(w.pairs, c.pairs) << c.seconds;
        // Each pair takes two vertices of the ribbon, the even one on the centre line and the odd
        // one at the outer edge, so the last pair starts at 2 * (pairs - 1): vertex 38 for 20
        // pairs.
        const WakePair head = PairAt(w, 0, 5000, 6000, 90), tail = PairAt(w, 2 * (c.pairs - 1), 5000, 6000, 90);
        EXPECT_NEAR(head.along, -12, 0.5) << c.seconds;
        // The tolerance is 2% of the length: about 29 m on 1452 m, but only 0.24 m on the short
        // wake.
        EXPECT_NEAR(tail.along, -c.tail, 0.02 * c.tail) << c.seconds;
        EXPECT_NEAR(tail.across, 0, 1) << c.seconds;
        // The head's outer edge lies the beam's share off the centre line.
        EXPECT_NEAR(std::fabs(PairAt(w, 1, 5000, 6000, 90).across), 11.2, 0.1) << c.seconds;
    }
}

TEST(WorldSceneBridge, RemoveWakeStopsTheWake)
{
    EffectScene s;
    auto* wakes = dynamic_cast<WakeList*>(s.scene->wakes.get());
    s.bridge->Effect(WorldEffect{"Wake", s.ship, 0, 0, 0, 12, 0, ""});
    s.scene->Update(0.5, 0.5);
    s.bridge->Effect(WorldEffect{"RemoveWake", s.ship, 0, 0, 0, 0, 0, ""});
    // A stopped wake no longer counts as the ship's own, so this request adds a second one, where
    // a repeat without RemoveWake would leave the count at 1.
    s.bridge->Effect(WorldEffect{"Wake", s.ship, 0, 0, 0, 12, 0, ""});
    EXPECT_EQ(wakes->Count(), 2u) << "the stopped wake fades while a new one starts";
}

} // namespace
