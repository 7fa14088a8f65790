// The host service table and the services of the host itself.
#include "Velmora/command/HostServices.h"
#include "Velmora/command/MapMarks.h"
#include "Velmora/command/MapObjectList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>

#include "Velmora/command/GameContainerTesting.h"
#include "Velmora/command/DLLHostWindow.h"
#include "Velmora/command/NavWindow.h"
#include "Velmora/command/NtdsMapView.h"
#include "Velmora/command/StationClock.h"
#include "Velmora/command/StationTexts.h"
#include "Velmora/media/dem/DemGrid.h"
#include "Velmora/shell/TextCatalog.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/SolutionManager.h"
#include "platform/Rand15.h"
#include "stations/sample/SampleStation.h"

namespace {

constexpr intptr_t kUntouched = 0x5A5A;

std::vector<_Action> Request(std::initializer_list<int32_t> ids)
{
    std::vector<_Action> records;
    for (int32_t id : ids) {
        _Action a{};
        a.code = id;
        a.data = kUntouched;
        records.push_back(a);
    }
    return records;
}

TEST(HostServices, TheFramesRequestGetsEveryAnswerButTheTwoReservedSlots)
{
    std::vector<_Action> records;
    for (int32_t id : kStationServiceIds) {
        _Action a{};
        a.code = id;
        a.data = kUntouched;
        records.push_back(a);
    }
    auto* layer = reinterpret_cast<GxLayer3Base*>(0x1000);
    FillServiceTable(records.data(), static_cast<int32_t>(records.size()), layer);
    int32_t answered = 0;
    for (const _Action& r : records) {
        if (r.code == DLLSERVICE_RESERVED_ALLOC || r.code == DLLSERVICE_RESERVED_FREE) {
            EXPECT_EQ(r.data, 0) << r.code;
            continue;
        }
        EXPECT_NE(r.data, 0) << r.code;
        EXPECT_NE(r.data, kUntouched) << r.code;
        ++answered;
    }
    EXPECT_EQ(answered, 35);
    EXPECT_EQ(records[6].code, DLLSERVICE_LAYER);
    EXPECT_EQ(records[6].data, reinterpret_cast<intptr_t>(layer));
    // The table has 38 rows: the 37 the frame asks for and the renderer.
    int32_t rows = 0;
    for (int32_t id = 0; id < 2000; ++id)
        rows += HostServiceValue(id, layer, nullptr) ? 1 : 0;
    EXPECT_EQ(rows, 38);
}

TEST(HostServices, UnknownIdsKeepTheirWordAndRepeatedIdsAllGetTheAnswer)
{
    auto records = Request({534, 430, 9999, 430, 0, 440});
    FillServiceTable(records.data(), static_cast<int32_t>(records.size()), nullptr);
    EXPECT_EQ(records[0].data, kUntouched);
    EXPECT_EQ(records[2].data, kUntouched);
    EXPECT_EQ(records[4].data, kUntouched);
    EXPECT_NE(records[1].data, kUntouched);
    EXPECT_EQ(records[1].data, records[3].data);
    EXPECT_EQ(records[5].data, 0); // no 3D renderer here
}

TEST(HostServices, RandomServiceFollowsTheHostGeneratorAndItsSeed)
{
    auto records = Request({DLLSERVICE_RANDOM});
    FillServiceTable(records.data(), 1, nullptr);
    auto random = reinterpret_cast<DLLServiceRandom>(records[0].data);
    for (uint32_t seed : {1u, 12345u}) {
        SeedStationRandom(seed);
        platform::Rand15 expected(seed);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(random(), expected.Next());
    }
}

TEST(HostServices, SendActionsReachesOnlyLoadedStations)
{
    _Action record{};
    record.code = 100;
    EXPECT_EQ(SendActionsToStation(9140, &record, 1), 0);
    EXPECT_EQ(SendActionsToStation(0, &record, 1), 0);
    EXPECT_EQ(SendActionsToStation(-1, nullptr, 1), 0);
    // The host's own router answers the saved-mission request: no saved mission is loading.
    _Action saved{};
    saved.code = DLLACTION_SAVERECORD;
    saved.data = kUntouched;
    EXPECT_EQ(SendActionsToStation(-1, &saved, 1), 1);
    EXPECT_EQ(saved.data, 0);
}

TEST(HostServices, StationTextServiceNeverAnswersNull)
{
    ASSERT_FALSE(SubTextLibraryLoaded());
    auto records = Request({DLLSERVICE_SUBTEXT});
    FillServiceTable(records.data(), 1, nullptr);
    auto text = reinterpret_cast<DLLServiceSubText>(records[0].data);
    EXPECT_EQ(LoadSubString(6), nullptr);
    ASSERT_NE(text(6), nullptr);
    EXPECT_STREQ(text(6), "");
}

} // namespace

namespace {

DLLServiceWorldToMap WorldToMapService()
{
    intptr_t value = 0;
    return HostServiceValue(DLLSERVICE_WORLDTOMAP, nullptr, &value) ? reinterpret_cast<DLLServiceWorldToMap>(value) : nullptr;
}

// A 21 x 21 chart over 20 km (a cell each kilometre), flat.
std::unique_ptr<DemGrid> FlatChart()
{
    auto g = CreateDemGrid(21, 21);
    g->widthExtent = g->heightExtent = 20;
    for (int16_t& s : g->samples)
        s = -100;
    return g;
}

class WorldToMapTest : public ContainerScreen {};

} // namespace

// A world position comes back as the pixel of the chart whose grid point it is, whatever the view:
// columns east, rows down from the north edge, truncated toward zero.
TEST_F(WorldToMapTest, WorldPositionsComeBackAsTheChartPixelsTheyLieUnder)
{
    DLLServiceWorldToMap worldToMap = WorldToMapService();
    ASSERT_NE(worldToMap, nullptr);
    int32_t px = 7, py = 7;
    worldToMap(5000, 5000, &px, &py);
    EXPECT_EQ(std::pair(px, py), std::pair(0, 0)) << "no navigation screen";

    SolutionManager terrain("no-world");
    terrain.SetGrids(FlatChart(), nullptr, {}, nullptr);
    SetMirrorTerrain(&terrain);
    auto* nav = new NavWindow(root, "Nav", 0, 0, 800, 600, 16);
    NtdsMapView& map = *nav->Map();
    ASSERT_NE(map.Grid(), nullptr);
    struct View {
        double centreX, centreY, zoom; // grid cells, kilometres across
    };
    struct Pixel {
        double x, y;      // where the world point lies on the chart
        int32_t px, py;   // the answer
    };
    const Pixel pixels[] = {{0.5, 0.5, 0, 0}, {120.25, 40.75, 120, 40}, {799.5, 599.5, 799, 599}, {-20.5, 310.5, -20, 310}, {400.5, -0.5, 400, 0}};
    for (const View& v : {View{10, 10, 20}, View{4, 15, 6}, View{12.5, 7.25, 3}}) {
        map.SetViewDirect(v.centreX, v.centreY, v.zoom);
        for (const Pixel& p : pixels) {
            SCOPED_TRACE(testing::Message() << "view " << v.centreX << "," << v.centreY << " zoom " << v.zoom << " pixel " << p.x << "," << p.y);
            double column = 0, row = 0, x = 0, y = 0;
            map.PixelToGrid(p.x, p.y, &column, &row);
            ASSERT_TRUE(terrain.CellToMetres(column, row, &x, &y));
            px = py = 7;
            worldToMap(x, y, &px, &py);
            EXPECT_EQ(px, p.px);
            EXPECT_EQ(py, p.py);
        }
    }
    // Far points (north is up) stay within what an int holds.
    worldToMap(1e300, -1e300, &px, &py);
    EXPECT_EQ(std::pair(px, py), std::pair(1000000000, 1000000000));

    // Without a grid the outputs stay as they were.
    delete nav;
    SetMirrorTerrain(nullptr);
    nav = new NavWindow(root, "Nav", 0, 0, 800, 600, 16);
    ASSERT_EQ(nav->Map()->Grid(), nullptr);
    px = 7, py = 9;
    worldToMap(5000, 5000, &px, &py);
    EXPECT_EQ(std::pair(px, py), std::pair(7, 9));
    delete nav;
}

// A station's marks: 525 lays a text mark once per spot, only on a chart; 524 takes a mark back,
// cancelling its open edit first, and leaves everything that is not a mark alone.
TEST_F(WorldToMapTest, StationsLayAndTakeBackMarksOnly)
{
    intptr_t value = 0;
    ASSERT_TRUE(HostServiceValue(DLLSERVICE_ADDMAPMARK, nullptr, &value));
    auto addMark = reinterpret_cast<DLLServiceAddMapMark>(value);
    ASSERT_TRUE(HostServiceValue(DLLSERVICE_REMOVEMAPOBJECT, nullptr, &value));
    auto removeObject = reinterpret_cast<DLLServiceRemoveMapObject>(value);
    const bool ownList = GetMapObjectList() == nullptr;
    if (ownList)
        CreateMapObjectList();
    MapObjectList& list = *GetMapObjectList();
    const int32_t before = list.Count();
    addMark(5000, 5000);
    EXPECT_EQ(list.Count(), before) << "no chart, no mark";

    SolutionManager terrain("no-world");
    terrain.SetGrids(FlatChart(), nullptr, {}, nullptr);
    SetMirrorTerrain(&terrain);
    auto* nav = new NavWindow(root, "Nav", 0, 0, 800, 600, 16);
    addMark(5000, 5000);
    addMark(5000.5, 4999.5);
    ASSERT_EQ(list.Count(), before + 1);
    TacticalObject* mark = nullptr;
    list.ForEach([&](TacticalObject& o) { mark = o.MapKind() == TacticalObject::kTextMark ? &o : mark; });
    ASSERT_NE(mark, nullptr);
    int closed = 0;
    dynamic_cast<MapMark&>(*mark).closeEdit = [&closed] { ++closed; };
    struct Platform final : TacticalObject {
        Platform() { SetMapKind(kTruthPlatform); }
    } platform;
    removeObject(platform.Serial());
    EXPECT_EQ(list.Find(platform.Serial()), &platform);
    removeObject(mark->Serial());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(list.Count(), before + 1) << "only the platform is left of the two";
    removeObject(-5);
    delete nav;
    SetMirrorTerrain(nullptr);
    if (ownList)
        DestroyMapObjectList();
}

// ---- Stations' saved blocks ---------------------------------------------------------------

namespace {

namespace fs = std::filesystem;

constexpr int32_t kSampleId = 9990;

std::vector<uint8_t> Le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

// The ship-control sample and the sample station loaded from a list that also has the chart.
class StationBlocksTest : public TestScreen {
protected:
    void SetUp() override
    {
        TestScreen::SetUp();
        const fs::path lib = fs::path(VELMORA_BINARY_DIR) / "lib";
        fs::create_directories("blocks/SUB");
        fs::copy_file(lib / "SampleStation9140.so", "blocks/SUB/Helm.so", fs::copy_options::overwrite_existing);
        fs::copy_file(lib / "SampleStation.so", "blocks/SUB/Sample.so", fs::copy_options::overwrite_existing);
        fs::copy_file(lib / "libWexbase.so", "libWexbase.so", fs::copy_options::overwrite_existing);
        std::vector<uint8_t> catalog;
        ASSERT_TRUE(CompileTextCatalog("6 \"Helm\"\n", catalog, nullptr));
        std::ofstream("blocks/SUB/SUBTEXTE.cat", std::ios::binary).write(reinterpret_cast<const char*>(catalog.data()), catalog.size());
        table.Read("[Interface] \"SUB\" 1 [TEXTDLL] \"subtext\" [DLL] \"Helm.DLL\" \"G\" 6 [Nav] \"N\" 12 "
                   "[DLL] \"Sample.DLL\" \"S\" 7 [END]",
                   'e');
        ASSERT_EQ(table.definitions.size(), 1u);
        definition = &table.definitions[0];
        ASSERT_TRUE(LoadStations(*definition, root, "blocks"));
    }
    void TearDown() override
    {
        ForgetStationBlocks();
        if (definition)
            UnloadStations(*definition);
        UnloadSubTextLibrary();
        TestScreen::TearDown();
    }
    StationWindow* Window(int32_t stationId)
    {
        for (StationGroup& g : definition->groups)
            for (StationEntry& e : g.entries)
                if (e.stationId == stationId)
                    return e.window;
        return nullptr;
    }
    std::vector<int32_t> Ids(const std::vector<StationBlock>& blocks)
    {
        std::vector<int32_t> ids;
        for (const StationBlock& b : blocks)
            ids.push_back(b.stationId);
        return ids;
    }
    ControllerTable table;
    ControllerDefinition* definition = nullptr;
};

} // namespace

// What the station's one timer has left.
static uint32_t TimerLeft(const ControllerDefinition& definition, int32_t station)
{
    for (const SavedStationTimer& t : StationClockOf(definition).timers)
        if (t.station == station)
            return t.left;
    return 0;
}

TEST_F(StationBlocksTest, EveryLoadedStationButTheChartWritesItsOwnBlockInListOrder)
{
    ASSERT_NE(Window(kSampleId), nullptr);
    for (int i = 0; i < 3; ++i)
        Window(kSampleId)->handleCommand(kSampleButton, 0);
    const std::vector<StationBlock> blocks = CollectStationBlocks(*definition);
    EXPECT_EQ(Ids(blocks), (std::vector<int32_t>{9140, kSampleId}));
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].bytes, Le32(0));
    EXPECT_EQ(blocks[1].bytes, Le32(3));
}

TEST_F(StationBlocksTest, AStationStartsAgainOnItsHeldBlockAndTheOthersStayAsTheyAre)
{
    StationWindow* helm = Window(9140);
    root->AttachPopup(Window(kSampleId));
    // A block of a station the list does not load is held and never asked for.
    HoldStationBlocks({{kSampleId, Le32(7)}, {4242, Le32(1)}});
    EXPECT_EQ(StationBlockBytesRead(kSampleId), 0);
    EXPECT_EQ(RestartStationsWithHeldBlocks(*definition, root), 1);
    EXPECT_EQ(Window(9140), helm);
    ASSERT_NE(Window(kSampleId), nullptr);
    // The station read its whole block and goes on from it; the shown station is shown again.
    EXPECT_EQ(StationBlockBytesRead(kSampleId), 4);
    EXPECT_EQ(StationBlockBytesRead(9140), -1);
    EXPECT_EQ(StationBlockBytesRead(4242), 0);
    EXPECT_EQ(root->popup, Window(kSampleId));
    Window(kSampleId)->handleCommand(kSampleButton, 0);
    const std::vector<StationBlock> blocks = CollectStationBlocks(*definition);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1].bytes, Le32(8));
    // Once forgotten, a station that starts gets no record: it starts fresh.
    ForgetStationBlocks();
    _Action saved{};
    saved.code = DLLACTION_SAVERECORD;
    saved.data = kUntouched;
    EXPECT_EQ(SendActionsToStation(-1, &saved, 1), 1);
    EXPECT_EQ(saved.data, 0);
}

// The stations' timers at a save: a station started again on its block (a load) has its timer fall
// due when it did at the save, and the others keep theirs.
TEST_F(StationBlocksTest, ATimerOfAStationStartedAgainFallsDueWhenItDidAtTheSave)
{
    Advance(200);
    SeedStationRandom(77);
    const SavedStationClock saved = StationClockOf(*definition);
    EXPECT_EQ(saved.random, 77u);
    ASSERT_EQ(saved.timers, (std::vector<SavedStationTimer>{{9140, 1, 0, 300}, {kSampleId, kSampleBlinkTimerId, 0, 300}}));
    // The station starts again (a load): its timer starts afresh, the generator has moved on.
    HoldStationBlocks({{kSampleId, {0, 0, 0, 0}}});
    ASSERT_EQ(RestartStationsWithHeldBlocks(*definition, root), 1);
    ForgetStationBlocks();
    SeedStationRandom(5);
    Advance(50);
    EXPECT_EQ(TimerLeft(*definition, kSampleId), 450u);
    EXPECT_EQ(TimerLeft(*definition, 9140), 250u);
    SavedStationClock withGone = saved;
    withGone.timers.push_back({4242, 1, 0, 10});
    withGone.timers.push_back({kSampleId, kSampleBlinkTimerId, 1, 10});
    EXPECT_EQ(ApplyStationClockTo(*definition, withGone), 2);
    EXPECT_EQ(StationClockOf(*definition), saved);
    // It ticks on its own period from there.
    Advance(300);
    EXPECT_EQ(TimerLeft(*definition, kSampleId), 500u);
}
