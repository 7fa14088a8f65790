// The replay world and its chart: objects by id over the player, what the map shows with and
// without the truth, dead-reckoned contacts, bearing lines, texts, colours and the clock read-out.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Pravel/ControlsTesting.h"
#include "Pravel/MapTesting.h"
#include "Velmora/command/NtdsFlatSea.h"
#include "Velmora/debrief/ReplayMapView.h"
#include "Velmora/debrief/ReplayWorld.h"
#include "Velmora/simclient/ReplayTesting.h"

namespace replay_world_test {

using namespace replay;

// Builds small recordings in memory and checks what the replay world and its map make of them. The
// helpers fill single records, a FileBuilder strings them into file bytes, and ReplayWorld::Open
// plays them. Tests then move the player with GoTo and call Sync before looking at objects,
// because GoTo alone does not update the world's set. The map tests also draw a ReplayMapView off
// screen and read back the objects' screen positions and the list of what was drawn.
Record Entity(double t, int32_t id, const std::string& name, int32_t kind = 3)
{
    Record r;
    r.kind = kEntityCreated;
    r.time = r.stateTime = t;
    r.id = id;
    r.look.objectKind = kind;
    r.look.column = 16;
    r.look.row = 32;
    r.look.name = name;
    r.look.label = "L" + std::to_string(id);
    return r;
}

// The state repeats the kind, symbol cell and label, so a test that creates an entity of kind 0 or
// 4 passes the same kind here as well.
Record State(double t, int32_t id, double x, double y, double heading, int32_t kind = 3)
{
    Record r;
    r.kind = kEntityState;
    r.time = r.stateTime = t;
    r.id = id;
    r.x = x;
    r.y = y;
    r.heading = heading;
    r.look.objectKind = kind;
    r.look.column = 16;
    r.look.row = 32;
    r.look.label = "L" + std::to_string(id);
    return r;
}

// Kind 2 with a symbol cell of zero or more, so that nothing but the fix, the filter and the
// screen position decides whether the contact shows.
Record Contact(double t, int32_t id, const Fix& fix, const std::string& name = "Contact")
{
    Record r;
    r.kind = kContactCreated;
    r.time = t;
    r.id = id;
    r.look.objectKind = 2;
    r.look.column = 48;
    r.look.row = 0;
    r.look.name = name;
    r.look.label = "S" + std::to_string(id);
    r.fix = fix;
    return r;
}

// Leaves fromSample at its default, so the contact is not in sample mode; its place is reckoned
// forward from the time given as at.
Fix Solution(double x, double y, double course, double knots, double at)
{
    Fix f;
    f.x = x;
    f.y = y;
    f.course = course;
    f.speed = knots;
    f.solutionTime = at;
    return f;
}

// Setting fromSample is what puts the contact in sample mode: x and y are then the sensor's place,
// not the contact's. A range of 0 means none was measured.
Fix Sample(double x, double y, double bearing, double range, int32_t slot, int32_t sensorKind)
{
    Fix f;
    f.x = x;
    f.y = y;
    f.fromSample = true;
    f.bearing = bearing;
    f.range = range;
    f.slot = slot;
    f.sensorKind = sensorKind;
    return f;
}

Record Removed(double t, int32_t id)
{
    Record r;
    r.kind = kRemoved;
    r.time = t;
    r.id = id;
    return r;
}

// The cases cover times past one day, a negative time, one that is not a number and two far beyond
// the range of an int32_t.
TEST(ReplayClock, ReadsTheTimeOfDayWithABlankEachSide)
{
    const struct {
        double t;
        const char* text;
    } cases[] = {
        {25 * 3600 + 61.7, " 01:01:01 "}, {0, " 00:00:00 "},          {86399.9, " 23:59:59 "},
        {3 * 86400 + 7322, " 02:02:02 "}, {-1, " 23:59:59 "},         {std::nan(""), " 00:00:00 "},
        {1e300, " 00:00:00 "},            {-1e300, " 00:00:00 "},
    };
    for (const auto& c : cases) {
        const std::string text = ReplayClockText(c.t);
        // For the huge times just the length is checked: two digits for each part, two colons and
        // a blank at each end make 10 characters.
        if (std::fabs(c.t) < 1e200)
            EXPECT_EQ(text, c.text) << c.t;
        else
            EXPECT_EQ(text.size(), 10u) << c.t << " reads " << text;
    }
}

// Indexes 0 to 6 read the table; 7, -1 and the extremes must take the last entry rather than read
// outside the array.
TEST(ReplayColours, AnIndexOutsideTheTableIsGrey)
{
    const struct {
        int32_t index;
        uint32_t colour;
    } cases[] = {{0, 0x03AEF8}, {1, 0x0000FF}, {2, 0x00FF00}, {3, 0x00FFFF}, {4, 0xFFFF00}, {5, 0x80C0C0},
                 {6, 0x4E4E4E}, {7, 0x4E4E4E}, {-1, 0x4E4E4E}, {1000000, 0x4E4E4E}, {INT32_MIN, 0x4E4E4E}};
    for (const auto& c : cases)
        EXPECT_EQ(ReplayLeaderColour(c.index), c.colour) << c.index;
}

TEST(ReplayWorldKinds, FiltersPassTheKindsOfTheirPicture)
{
    // Rows: kinds 0..6; columns: filters 2 (as seen), 3 (truth), 4 (highlighted).
    const bool expected[7][3] = {{true, true, false},  {true, true, false},   {true, false, false}, {false, true, false},
                                 {false, false, true}, {false, false, false}, {false, false, false}};
    // The column index is offset by 2, so columns 0 to 2 stand for filters 2 to 4.
    for (int32_t kind = 0; kind < 7; ++kind)
        for (int32_t f = 0; f < 3; ++f)
            EXPECT_EQ(ReplayWorld::KindMatches(kind, f + 2), expected[kind][f]) << "kind " << kind << " filter " << f + 2;
    // A negative kind passes no other filter, yet equality is tested before the range check, so -7
    // still matches -7.
    EXPECT_FALSE(ReplayWorld::KindMatches(-1, 2));
    EXPECT_TRUE(ReplayWorld::KindMatches(-7, -7));
}

TEST(ReplayWorldObjects, ObjectsFollowThePlayerByIdBothWays)
{
    FileBuilder f;
    f.Add(Entity(100, 7, "Sub")).Add(State(100, 7, 500, 600, 90));
    f.Add(Contact(110, 3, Solution(1000, 0, 90, 10, 100)));
    f.Add(Removed(120, 7));
    ReplayWorld world;
    ASSERT_TRUE(world.Open(f.bytes));
    // Open has synced already, but the contact is recorded at 110, so the entity made at 100 is
    // the sole object so far.
    ASSERT_EQ(world.Count(), 1u);
    ASSERT_TRUE(dynamic_cast<ReplayEntity*>(world.Find(7)));
    world.Player().GoTo(115);
    world.Sync();
    ASSERT_EQ(world.Count(), 2u);
    ASSERT_TRUE(dynamic_cast<ReplayContact*>(world.Find(3)));
    std::vector<int32_t> order;
    world.ForEach([&](ReplayObject& o) { order.push_back(o.Id()); });
    // The contact was added later but has the lower id, so it is visited first.
    EXPECT_EQ(order, (std::vector<int32_t>{3, 7}));
    EXPECT_NEAR(world.Find(7)->GetX(), 500, 1e-6);
    EXPECT_NEAR(world.Find(7)->GetY(), 600, 1e-6);
    EXPECT_EQ(world.Find(7)->Kind(), 3);

    // Removal marks the object; stepping back before it brings the kind back.
    world.Player().GoTo(125);
    world.Sync();
    // A removed object stays in the player's set and so remains findable, unlike the contact
    // further down, which vanishes when the clock goes back before its creation.
    EXPECT_EQ(world.Find(7)->Kind(), ReplayObject::kRemovedKind);
    world.Player().GoTo(115);
    world.Sync();
    EXPECT_EQ(world.Find(7)->Kind(), 3);
    // Back before the contact was made: it is gone from the world.
    world.Player().GoTo(105);
    world.Sync();
    EXPECT_EQ(world.Find(3), nullptr);
    EXPECT_EQ(world.Count(), 1u);
}

TEST(ReplayWorldObjects, AContactStandsAtItsSolutionDeadReckoned)
{
    FileBuilder f;
    f.Add(Contact(100, 3, Solution(1000, 2000, 90, 10, 100)));
    f.Add(Contact(100, 4, Sample(50, 60, 45, 0, 2, 3)));
    ReplayWorld world;
    ASSERT_TRUE(world.Open(f.bytes));
    world.Player().GoTo(160);
    world.Sync();
    // 10 knots, at 2000 yards of 0.9144 m to the nautical mile, is 5.08 m/s. Over the 60 s since
    // the solution that is 304.8 m due east, so x becomes 1304.8 and y stays put.
    EXPECT_NEAR(world.Find(3)->GetX(), 1000 + 60 * 10 * 2000 * 0.9144 / 3600, 0.01);
    EXPECT_NEAR(world.Find(3)->GetY(), 2000, 1e-6);
    EXPECT_DOUBLE_EQ(world.Find(3)->GetSpeed(), 10);
    EXPECT_DOUBLE_EQ(world.Find(3)->GetCourse(), 90);
    // At a bearing line the contact stands at its sensor.
    EXPECT_TRUE(world.Find(4)->SampleMode());
    EXPECT_DOUBLE_EQ(world.Find(4)->GetX(), 50);
    EXPECT_DOUBLE_EQ(world.Find(4)->GetY(), 60);
}

TEST(ReplayWorldObjects, WhatIsVisibleWithAndWithoutTheTruth)
{
    FileBuilder f;
    f.Add(Entity(100, 1, "Own", 0)).Add(State(100, 1, 0, 0, 0, 0));
    f.Add(Entity(100, 2, "Frigate")).Add(State(100, 2, 10, 10, 0));
    f.Add(Entity(100, 3, "Wreck", 4)).Add(State(100, 3, 20, 20, 0, 4));
    f.Add(Contact(100, 4, Solution(0, 0, 0, 0, 100)));
    f.Add(Contact(100, 5, Sample(0, 0, 0, 0, 0, -1)));
    Record carried = Entity(100, 6, "Helo");
    carried.carried = true;
    carried.host = 2;
    f.Add(carried);
    Record noSymbol = Entity(100, 7, "Blank");
    noSymbol.look.column = -1;
    f.Add(noSymbol);
    // Creation and removal share the time 100, so the entity already reads as removed when the
    // file opens.
    f.Add(Entity(100, 8, "Sunk")).Add(Removed(100, 8));
    ReplayWorld world;
    ASSERT_TRUE(world.Open(f.bytes));
    const GxRect rect{0, 0, 100, 100};
    const struct {
        int32_t id;
        bool seen, truth;
    } cases[] = {
        {1, true, true},   // kind 0: both pictures
        {2, false, true},  // an entity: the truth only
        {3, true, true},   // highlighted: always
        {4, true, false},  // a contact: the picture the player had
        {5, true, false},  // at a bearing line: hidden by the truth
        {6, false, false}, // carried: never
        {7, false, false}, // no symbol
        {8, false, false}, // removed
    };
    for (const auto& c : cases) {
        ReplayObject* o = world.Find(c.id);
        ASSERT_TRUE(o) << c.id;
        // No map is drawing here, so the screen position that IsVisible tests is set by hand, well
        // inside the rectangle.
        o->screenX = o->screenY = 50;
        EXPECT_EQ(o->IsVisible(rect, false), c.seen) << c.id;
        EXPECT_EQ(o->visible, c.seen) << c.id;
        EXPECT_EQ(o->IsVisible(rect, true), c.truth) << c.id;
    }
    // Outside the rectangle only a bearing line's contact may still show (its line may cross).
    for (const auto& c : cases) {
        ReplayObject* o = world.Find(c.id);
        // One pixel past the right edge at 100, with screenY still 50, so the rectangle test alone
        // hides the objects that showed before.
        o->screenX = 101;
        EXPECT_EQ(o->IsVisible(rect, false), c.id == 5) << c.id;
    }
}

TEST(ReplayWorldObjects, TheExtentCoversTheEntitiesPlacesButNotOffsetsOnAHost)
{
    FileBuilder f;
    // The second state lies at time 200, and the player is never moved there; its x of 3000 must
    // be in the box all the same.
    f.Add(Entity(100, 1, "A")).Add(State(100, 1, -500, 200, 0)).Add(State(200, 1, 3000, 900, 0));
    f.Add(Entity(100, 2, "B")).Add(State(150, 2, 100, -700, 0));
    f.Add(Contact(100, 3, Solution(0, 0, 0, 0, 100)));
    // This sensor place, like the helo's offset of -9000 below, would stretch the box far beyond
    // the expected edges if it were counted.
    f.Add(Contact(100, 5, Sample(90000, 90000, 0, 0, 0, -1)));
    Record carried = Entity(100, 4, "Helo");
    carried.carried = true;
    carried.host = 1;
    f.Add(carried).Add(State(100, 4, -9000, -9000, 0));
    ReplayWorld world;
    ASSERT_TRUE(world.Open(f.bytes));
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_TRUE(world.Extent(x0, y0, x1, y1));
    // The west, east and north edges come from entity 1, the south edge from entity 2.
    EXPECT_DOUBLE_EQ(x0, -500);
    EXPECT_DOUBLE_EQ(y0, -700);
    EXPECT_DOUBLE_EQ(x1, 3000);
    EXPECT_DOUBLE_EQ(y1, 900);
    ReplayWorld empty;
    // A builder with no records added still gives bytes that open, so Extent fails for want of
    // places and not for a bad file.
    ASSERT_TRUE(empty.Open(FileBuilder().bytes));
    EXPECT_FALSE(empty.Extent(x0, y0, x1, y1));
}

class ReplayMapTest : public ControlsTest {
protected:
    // A map of 400 x 300 pixels showing 40 km across, centred on (50 km, 50 km): 10 px a km.
    std::unique_ptr<ReplayMapView> MakeMap(ReplayWorld& world)
    {
        auto view = std::make_unique<ReplayMapView>(panel.get(), 2020, 0, 0, 400, 300, sea.Map(), &terrain, &world, TestFont());
        panel->RemoveChild(view.get());
        view->SetViewDirect(50, 50, 40);
        view->visible = 1;
        return view;
    }
    // Renders twice into the same image, so the checks see what the second pass left behind. The
    // image is freed here; results are read from the view and the objects.
    void Draw(ReplayMapView& view)
    {
        GxImage3* image = layer.Filled(400, 300, 16, 0);
        view.RenderToImage(image, 1);
        view.RenderToImage(image, 1);
        layer.FreeImage(image);
    }
    TestGrid sea{101, 101, 100, 100, -500};
    NtdsFlatSea terrain;
};

TEST_F(ReplayMapTest, BearingLinesWithoutARangeAreLongForAnInterceptSensor)
{
    FileBuilder f;
    // Contacts 1 and 2 both lack a range and differ in sensor kind, 3 against 1, which is what
    // gives lines of 37 km and 18 km. Contact 3 has a measured 5000 m, which is used as it is.
    f.Add(Contact(100, 1, Sample(50000, 50000, 90, 0, 0, 3)));
    f.Add(Contact(100, 2, Sample(50000, 50000, 180, 0, 0, 1)));
    f.Add(Contact(100, 3, Sample(50000, 50000, 270, 5000, 14, 1)));
    f.Add(Contact(100, 4, Sample(0, 0, 180, 0, 0, 1)));
    ReplayWorld world;
    ASSERT_TRUE(world.Open(f.bytes));
    auto view = MakeMap(world);
    Draw(*view);
    // Where each line ends, in metres from the sensor: 37 km east, 18 km south, the 5 km range west.
    const struct {
        int32_t id;
        double dx, dy;
    } ends[] = {{1, 37000, 0}, {2, 0, -18000}, {3, -5000, 0}};
    for (const auto& e : ends) {
        ReplayObject* o = world.Find(e.id);
        int32_t x = 0, y = 0;
        // The view spans 30 to 70 km east and 35 to 65 km north, so the ends at 87 km east and 32
        // km north lie outside it, and WorldToPixel must still give pixels for them.
        ASSERT_TRUE(view->WorldToPixel(50000 + e.dx, 50000 + e.dy, &x, &y));
        EXPECT_TRUE(o->placedAtSample) << e.id;
        EXPECT_NEAR(o->screenX, x, 1) << e.id;
        EXPECT_NEAR(o->screenY, y, 1) << e.id;
    }
    // Lines that end off the view are drawn while they cross it; one far off is not.
    std::vector<int32_t> drawn;
    for (const auto& d : view->LastDrawn())
        drawn.push_back(d.id);
    EXPECT_EQ(drawn, (std::vector<int32_t>{1, 2, 3}));
    // Visible and drawn are separate answers: with the truth off a contact in sample mode is
    // visible anywhere, and the map itself leaves out a line that does not reach the view.
    EXPECT_TRUE(world.Find(4)->visible);
}

TEST_F(ReplayMapTest, TheTruthBoxSwapsContactsForEntities)
{
    FileBuilder f;
    f.Add(Entity(100, 1, "Own", 0)).Add(State(100, 1, 50000, 50000, 0, 0));
    f.Add(Entity(100, 2, "Frigate")).Add(State(100, 2, 52000, 51000, 0));
    f.Add(Contact(100, 3, Solution(52100, 51200, 0, 0, 100)));
    ReplayWorld world;
    ASSERT_TRUE(world.Open(f.bytes));
    auto view = MakeMap(world);
    const auto drawnIds = [&] {
        std::vector<int32_t> ids;
        for (const auto& d : view->LastDrawn())
            ids.push_back(d.id);
        return ids;
    };
    Draw(*view);
    // The own ship has kind 0 and so belongs to both pictures; the contact is replaced by the
    // frigate once the truth is on.
    EXPECT_EQ(drawnIds(), (std::vector<int32_t>{1, 3}));
    view->showTruth = true;
    Draw(*view);
    EXPECT_EQ(drawnIds(), (std::vector<int32_t>{1, 2}));
    // 10 px a km: the frigate 20 px east and 10 px north of the own ship.
    const auto& d = view->LastDrawn();
    EXPECT_NEAR(d[1].x - d[0].x, 20, 1);
    // Pixel rows count downwards, so 1 km north comes out as -10.
    EXPECT_NEAR(d[1].y - d[0].y, -10, 1);
}

TEST(ReplayMapTexts, NamesAndLabelsByKind)
{
    FileBuilder f;
    f.Add(Entity(100, 1, "Frigate"));
    Record player = Entity(100, 2, "Boat");
    player.playerName = true;
    player.look.label = "Ivo";
    f.Add(player);
    f.Add(Contact(100, 3, Solution(0, 0, 0, 0, 100), "Trawler"));
    f.Add(Contact(100, 4, Solution(0, 0, 0, 0, 100), ""));
    ReplayWorld world;
    ASSERT_TRUE(world.Open(f.bytes));
    // A contact or a player's entity adds its label in brackets after the name, and shows the
    // label alone when names are off or the name is empty. A plain entity shows no label, hence
    // the empty text for id 1 without names.
    const struct {
        int32_t id;
        bool names, labels;
        const char* text;
    } cases[] = {
        {1, true, true, "Frigate"},        {1, false, true, ""},    {2, true, true, "Boat (Ivo)"}, {2, false, true, "Ivo"},
        {3, true, true, "Trawler (S3)"},   {3, false, true, "S3"},  {3, true, false, "Trawler"},  {4, true, true, "S4"},
        {3, false, false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplayMapText(*world.Find(c.id), c.names, c.labels), c.text) << c.id << " " << c.names << c.labels;
}

TEST_F(ReplayMapTest, LabelCommandsActOnlyWhileTheMapShows)
{
    ReplayWorld world;
    ASSERT_TRUE(world.Open(FileBuilder().bytes));
    auto view = MakeMap(world);
    EXPECT_EQ(view->DoCommand(ReplayMapView::kToggleLabels), 1);
    EXPECT_FALSE(view->showLabels);
    EXPECT_EQ(view->DoCommand(ReplayMapView::kToggleNames), 1);
    EXPECT_FALSE(view->showNames);
    view->visible = 0;
    // The return value tells that the command was answered, not that it had an effect: it is 1
    // here too, while showLabels keeps the false set earlier.
    EXPECT_EQ(view->DoCommand(ReplayMapView::kToggleLabels), 1);
    EXPECT_FALSE(view->showLabels) << "hidden: answered, nothing changed";
    EXPECT_EQ(view->WMChar(13, 0), 0) << "Enter goes on to the screen";
    EXPECT_EQ(view->WMChar(13, 1), 1);
    EXPECT_EQ(view->WMChar('a', 0), 1);
}

} // namespace replay_world_test
