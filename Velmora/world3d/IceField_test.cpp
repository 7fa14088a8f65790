// The ice field: identifiers to objects, the strict 200 m reach of the collision test, no
// objects left behind, the same bergs one period on, and filing in the collision grid.
#include "Velmora/world3d/IceField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Velmora/graphics/J3dModel.h"
#include "Velmora/world3d/RecordingRendererTesting.h"
#include "Velmora/world3d/WorldScene.h"
#include "Velmora/world3d/WorldSceneBridge.h"

namespace {

// Two crossing sheets: the entity's lies along its x axis for 300 m, each berg's across its own
// x axis, so they touch whenever a berg stands less than 300 m due east of the entity.
bool ServeIceModels(const char* name, std::vector<uint8_t>& image)
{
    const bool entity = std::strcmp(name, "hull.j3d") == 0;
    // The prefix covers both the full and the low models. The spike's model is refused, so the
    // hits expected in these tests come from bergs.
    if (!entity && std::strncmp(name, "Iceberg", 7) != 0)
        return false;
    if (entity)
        image = OneTriangleModel({{0, -50, 0, 0, 0, 1, 0, 0}, {300, 0, 0, 0, 0, 1, 0, 0}, {0, 50, 0, 0, 0, 1, 0, 0}}, "Body");
    else
        image = OneTriangleModel({{0, -50, -50, 1, 0, 0, 0, 0}, {0, -50, 50, 1, 0, 0, 0, 0}, {0, 50, 0, 1, 0, 0, 0, 0}}, "Body");
    return true;
}

// Member order matters: field is built from the scene and the grid and uses both in its
// destructor, so it has to be declared after them. The loader is taken out again so that it does
// not outlast the test.
struct IceFixture : ::testing::Test {
    RecordingRenderer renderer;
    WorldScene scene{&renderer, 800, 600, "no-such-folder"};
    SpatialRegistry grid;
    // The field's terrain query calls this through the fixture, so a test that assigns a new
    // function changes the ice from the next query on. The ship's position works the same way.
    std::function<double(double, double)> ice = [](double, double) { return 2.0; };
    double ship[2] = {0, 0};
    IceField field{&scene, &grid,
                   [this](double x, double y, bool, double* e, double* t, int32_t* type, double* h) {
                       *e = -300, *t = ice(x, y), *type = 8, *h = *t > 0 ? 1 : 0;
                       return true;
                   },
                   [this](double* x, double* y) {
                       *x = ship[0], *y = ship[1];
                       return true;
                   }};
    double block[7] = {};
    IceFixture() { SetModelLoader(ServeIceModels); }
    ~IceFixture() override { SetModelLoader(nullptr); }
    // All entities share the one block, so a second call would also move the first entity. Tests
    // remove one before adding the next.
    SceneObject* Entity(double x, double y)
    {
        block[0] = x, block[1] = y;
        SceneObject* o = scene.AddObject(block, 32, 0);
        for (int32_t level = 0; level < 3; ++level)
            o->names[level][0] = "hull.j3d";
        return o;
    }
    // Bergs are added and dropped only in Update, so moving the camera alone would change nothing.
    void CameraAt(double x, double y)
    {
        scene.GetCamera()->x = x, scene.GetCamera()->y = y;
        field.Update();
    }
};

using IceFieldTest = IceFixture;

TEST_F(IceFieldTest, ASpikeIdentifierGivesTheSharedObjectAtItsSpot)
{
    // Spikes get their object when they are filed, so without this Update the lookup would give
    // null.
    field.Update();
    SceneObject* a = field.FindIceFeature(-105);
    ASSERT_NE(a, nullptr);
    // Copied before the second lookup, because a and its result are the same object and comparing
    // through the pointer afterwards would prove nothing.
    const double x = a->X(), y = a->Y(), z = a->Z();
    EXPECT_EQ(field.FindIceFeature(-105), a);
    EXPECT_EQ(a->X(), x);
    EXPECT_EQ(a->Y(), y);
    EXPECT_DOUBLE_EQ(z, -1.6); // 0.8 of the ice's thickness under the surface
    EXPECT_TRUE(a->hidden);
    // Both edges of the gap between bergs and spikes, the first value past the spikes, zero, a
    // positive number and one far out.
    for (int32_t id : {-11, -100, -121, 0, 5, -1000})
        EXPECT_EQ(field.FindIceFeature(id), nullptr) << id;
}

TEST_F(IceFieldTest, ABergIsTestedOnlyNearerThan200Metres)
{
    // Built with the same numbers as the field's own berg scatter, so it predicts where berg 3
    // stands. If those change in the field, they must change here.
    const TiledScatter bergs(IceField::kLarge, 15000, 11340);
    const ScatterPoint p = bergs.PointNear(0, 0, 0, 3);
    struct Case {
        double distance;
        bool hit;
    } cases[] = {{199, true}, {200, false}, {150, true}};
    // Update is never called in this test, so each case goes through a temporary berg. At 200 m
    // the sheets would still cross, since the hull reaches 300 m; a miss there shows the strict
    // reach and not the geometry.
    for (const Case& c : cases) {
        SceneObject* e = Entity(p.x - c.distance, p.y);
        // Taken after the entity was added, so only a leftover berg could change the count.
        const size_t before = field.SceneObjectCount();
        EXPECT_EQ(field.CollideWithIceFeatures(e), c.hit) << c.distance;
        EXPECT_EQ(field.SceneObjectCount(), before) << "a temporary berg was left behind";
        scene.RemoveObject(e);
    }
    // Without ice there is nothing to hit.
    ice = [](double, double) { return 0.0; };
    SceneObject* e = Entity(p.x - 150, p.y);
    EXPECT_FALSE(field.CollideWithIceFeatures(e));
}

TEST_F(IceFieldTest, OnePeriodOnTheSameBergsStandInTheSamePlaces)
{
    CameraAt(1000, -2000);
    const std::vector<IceField::Present> first = field.PresentIcebergs();
    ASSERT_EQ(first.size(), static_cast<size_t>(IceField::kLarge));
    EXPECT_EQ(field.LargeFeatureObjects(100).size(), first.size());
    // One period of 15000 along each axis, in opposite directions, which would expose a mixed-up
    // axis or sign.
    CameraAt(1000 + 15000, -2000 - 15000);
    const std::vector<IceField::Present> second = field.PresentIcebergs();
    ASSERT_EQ(second.size(), first.size());
    // Entries can be compared by position in the list because PresentIcebergs goes through the
    // bergs in index order.
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(second[i].index, first[i].index);
        EXPECT_NEAR(second[i].x - first[i].x, 15000, 0.01);
        EXPECT_NEAR(second[i].y - first[i].y, -15000, 0.01);
    }
    // Where the ice ends the bergs go.
    ice = [](double x, double) { return x > 20000 ? 2.0 : 0.0; };
    // The bergs round x = 1000 stand short of 20000 and so have no ice. Their objects exist from
    // the step before, so this also covers the removal.
    CameraAt(1000, -2000);
    EXPECT_TRUE(field.PresentIcebergs().empty());
    EXPECT_TRUE(field.LargeFeatureObjects(100).empty());
}

TEST_F(IceFieldTest, FeaturesWithIceAreFiledRoundTheOwnShip)
{
    // The ice ends at x = 0 and the ship lies 100 m inside it, so spikes spread over 2400 m fall
    // on both sides of the edge.
    ice = [](double x, double) { return x < 0 ? 1.5 : 0.0; };
    ship[0] = -100, ship[1] = 0;
    field.Update();
    int32_t filed = 0;
    const TiledScatter spikes(IceField::kSmall, 2400, 103);
    for (int32_t i = 0; i < IceField::kSmall; ++i) {
        const ScatterPoint p = spikes.PointNear(ship[0], ship[1], 0, i);
        EXPECT_EQ(field.Registered(-101 - i), p.x < 0) << i;
        // Spikes are counted by predicted place and bergs by what the field reports; the sum must
        // match the grid, so an entry filed twice or left behind would show.
        filed += p.x < 0 ? 1 : 0;
    }
    for (int32_t i = 1; i <= IceField::kLarge; ++i)
        filed += field.Registered(-i) ? 1 : 0;
    EXPECT_EQ(grid.ItemCount(), static_cast<size_t>(filed));
    // The mirror learns of the filed features near a position through the bridge.
    WorldSceneBridge bridge(&scene, nullptr);
    bridge.SetIceField(&field);
    for (int32_t id : bridge.IceFeaturesNear(ship[0], ship[1]))
        EXPECT_TRUE(field.Registered(id)) << id;
    ice = [](double, double) { return 0.0; };
    // The grid changes only in Update, so the loss of the ice has to be followed by one before the
    // count is checked.
    field.Update();
    EXPECT_EQ(grid.ItemCount(), 0u);
    EXPECT_TRUE(bridge.IceFeaturesNear(ship[0], ship[1]).empty());
}

} // namespace
