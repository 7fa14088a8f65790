// The contacts' markers: the ticks at their box's corners, their scene objects on the contacts'
// blocks (drawn without a model, followed by the camera across a new look), and their rings by
// confidence.
#include "Velmora/world3d/ContactMarker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>

#include "Velmora/world3d/RecordingRendererTesting.h"
#include "Velmora/world3d/WorldScene.h"
#include "Velmora/world3d/WorldSceneBridge.h"

namespace {

TEST(ContactMarker, ThreeTicksAtEachCornerPointIntoTheBox)
{
    const float low[3] = {-1, -2, -3}, high[3] = {1, 2, 3};
    const auto v = MarkerTicks(low, high, 0.5f, MarkerColour(2));
    std::map<std::tuple<float, float, float>, int> corners;
    // Vertices come in pairs, the corner first and the tick's inner end second.
    for (size_t i = 0; i < v.size(); i += 2) {
        const GxColoredVertex &a = v[i], &b = v[i + 1];
        EXPECT_NEAR(std::hypot(b.x - a.x, b.y - a.y, b.z - a.z), 0.5, 1e-6) << i;
        // A tick of 0.5 is shorter than every side of the box, so an end outside these bounds
        // would mean a tick pointing outwards.
        for (const GxColoredVertex* p : {&a, &b}) {
            EXPECT_GE(p->x, -1.0f);
            EXPECT_LE(p->x, 1.0f);
            EXPECT_GE(p->y, -2.0f);
            EXPECT_LE(p->y, 2.0f);
            EXPECT_GE(p->z, -3.0f);
            EXPECT_LE(p->z, 3.0f);
            EXPECT_EQ(p->diffuse, 0xFF00FF00u);
        }
        // Floats can serve as keys here because MarkerTicks copies the corners from low and high
        // without arithmetic, so the three ticks of a corner match exactly.
        ++corners[{a.x, a.y, a.z}];
    }
    ASSERT_EQ(corners.size(), 8u);
    for (const auto& [corner, ticks] : corners) {
        EXPECT_EQ(ticks, 3);
        EXPECT_EQ(std::fabs(std::get<0>(corner)), 1.0f);
        EXPECT_EQ(std::fabs(std::get<1>(corner)), 2.0f);
        EXPECT_EQ(std::fabs(std::get<2>(corner)), 3.0f);
    }
    EXPECT_EQ(MarkerColour(0), MarkerColour(4));
    EXPECT_EQ(MarkerColour(1), 0xFFFF0000u);
    EXPECT_EQ(MarkerColour(3), 0xFFFFFF00u);
}

TEST(ContactMarker, TheBridgeBindsAMarkerToItsContactsBlockInThePlayersLayer)
{
    RecordingRenderer r;
    WorldScene scene(&r, 800, 600, nullptr);
    WorldSceneBridge bridge(&scene, nullptr);
    double block[7] = {5000, 6000, -33, 90, 0, 0, 0};
    MarkerState state{1, 2};
    MarkerLook look;
    // The middle name is left empty on purpose, to show below that it takes the name before it.
    look.models = {"far.j3d", "", "near.j3d"};
    look.secondSize = 40;
    look.offsets[0] = 30;
    look.offsets[1] = 10;
    look.group = 32;
    const int32_t handle = bridge.AddMarker(look, block, &state);
    SceneObject* o = bridge.Find(handle);
    ASSERT_NE(o, nullptr) << "a marker needs no transform to stand in the scene";
    EXPECT_TRUE(scene.List(1)->Contains(o));
    EXPECT_FALSE(scene.List(0)->Contains(o)) << "the truth picture holds the platforms themselves";
    // Nothing is called between this write and the check, because the object reads its position
    // through pointers into the block. The block must therefore outlive the marker.
    block[0] = 5100;
    EXPECT_EQ(o->X(), 5100) << "it moves with its contact's block";
    EXPECT_EQ(o->typeMask, 32);
    EXPECT_EQ(o->size, 40);
    // The look's two offsets land in separate places of savedView: the first in element 3, the
    // second in element 1.
    EXPECT_EQ(o->savedView[3], 30);
    EXPECT_EQ(o->savedView[1], 10);
    EXPECT_STREQ(o->names[0][0], "far.j3d");
    EXPECT_STREQ(o->names[1][0], "far.j3d");
    EXPECT_STREQ(o->names[2][0], "near.j3d");
    EXPECT_EQ(bridge.ObjectOf(0), 0) << "a marker is no entity's object";

    // The camera is set on the marker first, so that the new look has a target to carry over.
    scene.SetCameraTarget(o);
    look.models = {"", "", "other.j3d"};
    bridge.SetMarkerLook(handle, look);
    // The handle stays valid across a new look but the object's address may not, so the object is
    // looked up again and o is not used after this.
    SceneObject* again = bridge.Find(handle);
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(again->names[2][0], "other.j3d");
    EXPECT_EQ(scene.GetCameraTarget(), again) << "the camera follows the marker across its new look";
    bridge.RemoveObject(handle);
    EXPECT_EQ(bridge.Find(handle), nullptr);
    EXPECT_FALSE(scene.List(1)->Contains(again));
    // Removing the marker must also clear the camera's target, or the camera would keep a pointer
    // to a removed object.
    EXPECT_EQ(scene.GetCameraTarget(), nullptr);
}

TEST(ContactMarker, WithoutAModelTheTicksAndTheRingOfItsConfidenceAreDrawn)
{
    // Each confidence gets a fresh recorder and scene, so the counts below start from zero every
    // time.
    for (int32_t confidence : {0, 1, 2}) {
        RecordingRenderer r;
        WorldScene scene(&r, 800, 600, nullptr);
        WorldSceneBridge bridge(&scene, nullptr);
        const Camera& camera = *scene.GetCamera();
        // The block is placed from the camera's own position, about 224 away on the level, so the
        // test does not rely on where a new scene puts its camera.
        double block[7] = {camera.x + 100, camera.y + 200, 0, 0, 0, 0, 0}; // within sight and near
        MarkerState state{3, confidence};
        MarkerLook look; // models nobody has
        // Names that match no model leave the marker without one, so the ticks come from the box
        // made out of its size.
        look.models = {"none.j3d", "none.j3d", "none.j3d"};
        const int32_t handle = bridge.AddMarker(look, block, &state);
        SceneObject* o = bridge.Find(handle);
        ASSERT_NE(o, nullptr);
        SceneObjectList& list = *scene.List(1);
        // Visibility is worked out before drawing, and Draw goes by its result.
        list.UpdateVisibility(16, 0.05);
        list.Draw(16, 0.05);
        ASSERT_EQ(r.lineDraws.size(), 1u) << confidence;
        // 24 ticks with two ends each make 48.
        EXPECT_EQ(r.lineDraws[0], 48);
        ASSERT_EQ(r.squares.size(), 1u);
        static const char* const kRings[3] = {"low_con", "med_con", "high_con"};
        // The ring's texture is recognised by its name among those bound to stage 0, which ties
        // each confidence to its own picture.
        EXPECT_NE(std::find(r.stageZero.begin(), r.stageZero.end(), kRings[confidence]), r.stageZero.end()) << confidence;
        // Out of sight, nothing.
        r.visible = [](float, float, float, float) { return false; };
        // The visibility pass has to run again, since it is what asks the renderer and takes up
        // the new answer.
        list.UpdateVisibility(16, 0.05);
        list.Draw(16, 0.05);
        // The recorder adds up over both draws, so a count still at 1 means that the second drew
        // nothing.
        EXPECT_EQ(r.lineDraws.size(), 1u);
    }
}

} // namespace
