/*
 * Runs one layer of a WorldScene against a renderer that records its calls and a loader that
 * serves a single small model from memory. The tests place objects through a block of position
 * doubles, then call the list's methods with chosen masks and time steps. UpdateVisibility has to
 * come before Draw where a model is expected, because it picks the detail level, loads the model
 * and binds the parts that Draw then moves.
 */
#include "Velmora/world3d/SceneObjectList.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Velmora/graphics/J3dModel.h"
#include "Velmora/world3d/RecordingRendererTesting.h"
#include "Velmora/world3d/WorldScene.h"

namespace {

// A one-box model with a node named "Rudder", served to the model library by name.
bool ServeModel(const char* name, std::vector<uint8_t>& image)
{
    if (std::strcmp(name, "box.j3d") != 0)
        return false;
    image = OneTriangleModel({{40, 0, 0, 0, 1, 0, 0, 0}, {0, 10, 0, 0, 1, 0, 0, 0}, {0, 0, 10, 0, 1, 0, 0, 0}}, "Rudder");
    return true;
}

// The loader is installed for the whole process, so the destructor takes it out again. The
// renderer is declared before the scene, which holds its address, and so outlives it. Object
// reuses one block, so a test that needs two positions at once brings its own array for the
// second.
struct Fixture : ::testing::Test {
    RecordingRenderer renderer;
    WorldScene scene{&renderer, 800, 600, "no-such-folder"};
    double block[7] = {};
    Fixture()
    {
        SetModelLoader(ServeModel);
        scene.GetCamera()->x = 0, scene.GetCamera()->y = 0, scene.GetCamera()->z = 0;
    }
    ~Fixture() override { SetModelLoader(nullptr); }
    SceneObject* Object(double y, double z, int32_t mask = 32)
    {
        block[1] = y, block[2] = z;
        return scene.AddObject(block, mask, 0);
    }
};

using ObjectList = Fixture;

// The distances sit on and just past each limit. Size 20 is held at the smallest scale, 0.3,
// giving 300 and 1200; size 350 is held at 1, giving 1000 and 4000. A distance equal to a limit
// still gets the finer level.
TEST_F(ObjectList, DetailLevelsScaleWithTheObjectsSize)
{
    struct Case {
        double size, distance;
        int32_t level;
    } cases[] = {{20, 300, 2}, {20, 301, 1}, {20, 1200, 1}, {20, 1201, 0}, {350, 1000, 2}, {350, 1001, 1}, {350, 4000, 1}, {350, 4001, 0}};
    SceneObjectList& list = *scene.List(0);
    for (const Case& c : cases) {
        SceneObject* o = Object(0, 0);
        o->size = c.size;
        o->distance = c.distance;
        list.ChooseDetail(o);
        EXPECT_EQ(o->level, c.level) << c.size << " at " << c.distance;
        // No model name at level 2: undrawn, and the size stays.
        EXPECT_EQ(o->model, nullptr);
        EXPECT_EQ(o->size, c.size);
        scene.RemoveObject(o);
    }
}

// At 9000 m the object lies past the 8000 m limit, so it gets a model only once fullDetail is set,
// and then at level 2 whatever the distance.
TEST_F(ObjectList, FarObjectsAreVisibleButNotNearAndGetNoModel)
{
    SceneObject* o = Object(9000, 0);
    for (int l = 0; l < 3; ++l)
        o->names[l][0] = "box.j3d";
    SceneObjectList& list = *scene.List(0);
    list.UpdateVisibility(63, 0.05);
    EXPECT_TRUE(o->visible);
    EXPECT_FALSE(o->nearby);
    EXPECT_EQ(o->model, nullptr);
    list.fullDetail = true;
    list.UpdateVisibility(63, 0.05);
    ASSERT_NE(o->model, nullptr);
    EXPECT_EQ(o->level, 2);
    // At level 2, variant 0 the model's radius becomes the size.
    EXPECT_FLOAT_EQ(static_cast<float>(o->size), o->model->radius);
}

TEST_F(ObjectList, PeriscopeViewsHideWhatLiesDeeperThanTenMetres)
{
    scene.GetCamera()->mode = 7;
    SceneObject* deep = Object(500, -11);
    double other[7] = {0, 500, -9, 0, 0, 0, 0};
    SceneObject* shallow = scene.AddObject(other, 32, 0);
    scene.List(0)->UpdateVisibility(63, 0.05);
    EXPECT_FALSE(deep->visible);
    EXPECT_FALSE(deep->nearby);
    EXPECT_TRUE(shallow->visible);
    EXPECT_TRUE(shallow->nearby);
}

TEST_F(ObjectList, ModelsOutOfSightAreReleasedAfterTwoMinutes)
{
    SceneObject* o = Object(100, 0);
    o->names[2][0] = "box.j3d";
    SceneObjectList& list = *scene.List(0);
    list.UpdateVisibility(63, 0.05);
    ASSERT_NE(o->models[2][0], nullptr);
    renderer.visible = [](float, float, float, float) { return false; };
    // 119 idle seconds are one short of the limit, so the model stays loaded though it is no
    // longer the one drawn. The next second makes 120, which is enough.
    list.UpdateVisibility(63, 119.0);
    EXPECT_NE(o->models[2][0], nullptr);
    EXPECT_EQ(o->model, nullptr);
    list.UpdateVisibility(63, 1.0);
    EXPECT_EQ(o->models[2][0], nullptr);
}

TEST_F(ObjectList, ATimedPartEndsExactlyAtItsBasePlusRateTimesDuration)
{
    SceneObject* o = Object(100, 0);
    o->names[2][0] = "box.j3d";
    ObjectPart part;
    std::strcpy(part.name, "rudder"); // node names match without regard to case
    part.kind = 2;
    part.duration = 2;
    part.rate[1] = 3;
    part.base[1] = 0.5f;
    ASSERT_NE(scene.AddObjectPart(o, part, 0), nullptr);
    SceneObjectList& list = *scene.List(0);
    list.UpdateVisibility(63, 0.05);
    ASSERT_TRUE(o->parts[0]->bound);
    // Seven steps of 0.25 make 1.75 s, within the duration of 2. The following step would reach
    // 2.25, so the time is cut to 2 and the angle ends at 0.5 + 3 * 2 = 6.5.
    for (int i = 0; i < 7; ++i)
        list.Draw(48, 0.25);
    EXPECT_NEAR(*o->parts[0]->rotation[1], 0.5f + 3 * 1.75f, 1e-5);
    list.Draw(48, 0.5);
    EXPECT_FLOAT_EQ(*o->parts[0]->rotation[1], 6.5f);
    EXPECT_EQ(o->parts[0]->duration, 0);
    list.Draw(48, 0.5);
    EXPECT_FLOAT_EQ(*o->parts[0]->rotation[1], 6.5f);
}

TEST_F(ObjectList, CausticFramesAdvanceOnEverySecondCallOfThirtyMilliseconds)
{
    SceneObjectList& list = *scene.List(0);
    list.causticFrame = 30;
    // The timer reads 0.03 after the first call and 0.06 after the second, which passes 0.05 and
    // resets it. Frame 31 is followed by 0.
    const int expected[] = {30, 31, 31, 0, 0, 1};
    for (int frame : expected) {
        list.Draw(48, 0.03);
        EXPECT_EQ(list.causticFrame, frame);
    }
    // The 32 frames were asked for by name.
    EXPECT_TRUE(renderer.Logged("LoadTextureFile caust00"));
    EXPECT_TRUE(renderer.Logged("LoadTextureFile caust31"));
}

TEST_F(ObjectList, ObjectsAreDrawnOnlyInPassesTheirMaskTakesPartIn)
{
    SceneObject* ship = Object(100, 0, 32);
    ship->names[2][0] = "box.j3d";
    SceneObjectList& list = *scene.List(0);
    list.UpdateVisibility(63, 0.05);
    renderer.meshDraws = 0;
    // Mask 15 shares no bit with the ship's 32, while 48 is 32 + 16 and does.
    list.Draw(15, 0.05);
    EXPECT_EQ(renderer.meshDraws, 0);
    list.Draw(48, 0.05);
    EXPECT_GT(renderer.meshDraws, 0);
    ship->hidden = true;
    renderer.meshDraws = 0;
    list.Draw(48, 0.05);
    EXPECT_EQ(renderer.meshDraws, 0);
}

} // namespace
