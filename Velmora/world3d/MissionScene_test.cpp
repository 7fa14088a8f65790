/*
 * Checks the mission's set pieces from plain functions up to whole draws. The crack, mast, cable
 * and record tests call their functions directly with hand-worked values; the others put an own
 * ship or a trawler into a real WorldScene with a recording renderer and count what is drawn. Two
 * fixtures, SetPieces and Trawler, install a loader that serves small models built in memory and
 * take it away at the end. The set pieces are one global state, so a test that sets them up must
 * tear them down before another can.
 */
#include "Velmora/world3d/MissionScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Velmora/graphics/J3dModel.h"
#include "Velmora/world3d/Camera.h"
#include "Velmora/world3d/RecordingRendererTesting.h"
#include "Velmora/world3d/SceneObjectList.h"
#include "Velmora/world3d/WorldScene.h"
#include "Velmora/world3d/WorldSceneBridge.h"
#include "simshared/GameDatabaseRecords.h"

namespace {

// Ice everywhere, so that depth and time alone decide about a crack.
const auto kAllIce = [](double, double) { return true; };

// A model of sibling nodes by name, each with a triangle of its own.
std::vector<uint8_t> NodesModel(const std::vector<const char*>& names)
{
    J3dData d;
    // Node i owns vertices 3i to 3i + 2 and triangle i. Nothing is shared, so a test can move one
    // node's vertices without touching another's, and each node drawn adds one mesh draw.
    for (size_t i = 0; i < names.size(); ++i) {
        const float x = static_cast<float>(i);
        d.vertices.push_back({x, 0, 0, 0, 1, 0, 0, 0});
        d.vertices.push_back({x + 1, 0, 0, 0, 1, 0, 0, 0});
        d.vertices.push_back({x, 0, 1, 0, 1, 0, 0, 0});
        for (int k = 0; k < 3; ++k)
            d.indices.push_back(static_cast<uint16_t>(3 * i + k));
        J3dNode n{};
        std::snprintf(n.name, sizeof n.name, "%s", names[i]);
        // The nodes form one chain of siblings, each naming the next, with -1 to end it.
        n.nextSibling = i + 1 < names.size() ? static_cast<int32_t>(i + 1) : -1;
        n.link2 = n.link3 = n.firstChild = -1;
        n.triangleCount = 1, n.firstTriangle = static_cast<int32_t>(i), n.vertexCount = 3, n.firstVertex = static_cast<int32_t>(3 * i);
        n.material = -1, n.drawFlag = 1;
        d.nodes.push_back(n);
        d.triangleTextures.push_back(-1);
    }
    return WriteJ3d(d);
}

// The crack decal of one piece, and a hull with four named nodes.
bool ServeSetPieceModels(const char* name, std::vector<uint8_t>& image)
{
    // With one piece, a crack drawn counts as one mesh draw. Set-up looks for six pieces, so the
    // other five are not found and have to be passed over.
    if (std::strcmp(name, "ice_cracks7.j3d") == 0)
        image = NodesModel({"polySurf01"});
    else if (std::strcmp(name, "hull.j3d") == 0)
        image = NodesModel({"Fin", "Rudder", "Hatch", "Keel"});
    else if (std::strcmp(name, "trawler.j3d") == 0)
        image = NodesModel({"Hull", "Rail", "Flag", "Pennant", "Buoy", "Dinghy", "bubble"});
    else
        return false;
    return true;
}

// A scene with an own ship and the set pieces on it, torn down at the end.
struct SetPieces {
    // Declared before the scene, which holds a pointer to it, and therefore destroyed after it.
    RecordingRenderer renderer;
    WorldScene scene{&renderer, 800, 600, nullptr};
    double ownBlock[7] = {0, 0, -20, 0, 0, 0, 0};
    SceneObject* own = nullptr;
    explicit SetPieces(std::vector<std::string> partNames = {})
    {
        // Has to come before set-up, which loads the crack model at once.
        SetModelLoader(ServeSetPieceModels);
        own = scene.AddObject(ownBlock, 32, 0);
        // Every level and variant gets the hull, so a model is found whichever one a test asks
        // for.
        for (auto& level : own->names)
            for (const char*& name : level)
                name = "hull.j3d";
        MissionSceneServices s;
        s.scene = &scene;
        s.renderer = &renderer;
        s.ownShip = [this] { return own; };
        s.className = "USERSUB"; // the sail at the reference point
        s.partNames = std::move(partNames);
        ok = SetUpMissionScene(s);
    }
    ~SetPieces()
    {
        // Runs in the destructor's body, while the scene, the renderer and the own ship that the
        // set pieces point to still exist.
        TearDownMissionScene();
        SetModelLoader(nullptr);
    }
    bool ok = false;
};

TEST(MissionScene, ASurfacingUnderIceStartsACrackAtTheSailThatGrowsFromMinusTwelveToMinusSix)
{
    IceCracks cracks;
    struct Step {
        double z;
        float size;
        bool active;
    };
    // Rising from -20 m: nothing below -12, half at -9, full at -6, and it never shrinks.
    const Step steps[] = {{-20, 0, false}, {-12.5, 0, false}, {-11.9, 0.0166f, true}, {-9, 0.5f, true}, {-6, 1, true}, {-9, 1, true}};
    // The clock moves one second a step, far from the 300 s of a crack's life, so the changes seen
    // come from the depth.
    double t = 100;
    for (const Step& s : steps) {
        cracks.Update(1000, 2000, s.z, 90, SailOffset("K7V"), t, kAllIce);
        t += 1;
        EXPECT_EQ(cracks.Cracks()[0].active, s.active) << s.z;
        EXPECT_NEAR(cracks.Cracks()[0].size, s.size, 1e-3) << s.z;
    }
    // 6 m east of the reference point at heading 90.
    EXPECT_NEAR(cracks.Cracks()[0].x, 1006, 1e-3);
    EXPECT_NEAR(cracks.Cracks()[0].y, 2000, 1e-3);
    EXPECT_FLOAT_EQ(cracks.Cracks()[0].heading, 90);
}

TEST(MissionScene, NoCrackWithoutIceAndOldCracksFade)
{
    IceCracks cracks;
    // First without ice, then the same call with it: a refusal must not keep the crack from
    // starting later at the same depth.
    cracks.Update(0, 0, -5, 0, 32, 10, [](double, double) { return false; });
    EXPECT_FALSE(cracks.Cracks()[0].active);
    cracks.Update(0, 0, -5, 0, 32, 10, kAllIce);
    ASSERT_TRUE(cracks.Cracks()[0].active);
    // At heading 0 the sail lies along +y, so the whole offset of 32 shows in y.
    EXPECT_NEAR(cracks.Cracks()[0].y, 32, 1e-3);
    cracks.Update(0, 0, -20, 0, 32, 11, kAllIce);
    // The crack last grew at 10 s, and 311.5 - 10 = 301.5 is past the 300 s.
    cracks.Update(0, 0, -20, 0, 32, 311.5, kAllIce);
    EXPECT_FALSE(cracks.Cracks()[0].active);
}

TEST(MissionScene, AFifthCrackReplacesTheOldest)
{
    IceCracks cracks;
    const double times[] = {10, 20, 30, 40};
    for (int i = 0; i < 4; ++i) {
        // Each crack takes two updates: -5 starts it and -20 lets it go. Without the second call
        // the first crack would go on growing and no other would start.
        cracks.Update(i * 100.0, 0, -5, 0, 0, times[i], kAllIce);
        cracks.Update(i * 100.0, 0, -20, 0, 0, times[i], kAllIce);
    }
    for (const IceCracks::Crack& c : cracks.Cracks())
        EXPECT_TRUE(c.active);
    // The times are 10, 20, 30 and 40, so slot 0 gives way and slot 1 keeps its crack at x = 100.
    cracks.Update(900, 0, -5, 0, 0, 50, kAllIce);
    EXPECT_EQ(cracks.Growing(), 0);
    EXPECT_FLOAT_EQ(cracks.Cracks()[0].x, 900);
    EXPECT_FLOAT_EQ(cracks.Cracks()[1].x, 100);
}

TEST(MissionScene, OnlyTheRadarTurnsOnceEverySixPointTwoEightSeconds)
{
    for (const MastModelRow& row : kMastModelRows) {
        // The difference between two times is compared, so the check is on the rate of turn and
        // not on where the turn starts.
        const double turn = MastTurn(row, 6.2832) - MastTurn(row, 0);
        EXPECT_NEAR(turn, std::string(row.name) == "Radar" ? 6.2832 : 0.0, 1e-9) << row.name;
    }
    EXPECT_EQ(MastModelName(kMastModelRows[1], "SSX9"), "Radar_SSX9.j3d");
    EXPECT_EQ(MastRowOf("SSX9 Radar Mast"), 1);
    // The row's name is "Peri", and part of a word is enough for a match.
    EXPECT_EQ(MastRowOf("Varg Periscope"), 0);
    EXPECT_EQ(MastRowOf("Towed array"), -1);
    EXPECT_EQ(MastRowOf(nullptr), -1);
    EXPECT_DOUBLE_EQ(SailOffset("SSX9"), 32.0);
    // The case has to match: in lower case the class is unknown and gets 0.
    EXPECT_DOUBLE_EQ(SailOffset("ssx9"), 0.0);
}

TEST(MissionScene, ALongCableIsCutToTheBuffer)
{
    const CablePoint attachment{1, 2, 3};
    // The sizes lie round the limit: 255 points and the attachment fill the 256 places exactly,
    // while 256 points already lose one. With no points the attachment stands alone.
    for (size_t n : {size_t{0}, size_t{2}, size_t{255}, size_t{256}, size_t{10000}}) {
        std::vector<CablePoint> points(n, CablePoint{5, 5, -50});
        const std::vector<CablePoint> line = CableLine(points, attachment);
        EXPECT_EQ(line.size(), std::min<size_t>(n + 1, kCablePoints)) << n;
        EXPECT_DOUBLE_EQ(line.back().z, 3) << n;
    }
}

TEST(MissionScene, RaisedMastsAndPaidOutCablesAreDrawnBelowFullDamageOnly)
{
    std::vector<SceneMast> masts(5);
    // The kind is left at its default of 0, a hull mast, for the first four entries.
    masts[0].name = "SSX9 Periscope", masts[0].raised = 8, masts[0].offset[1] = 12;
    masts[1].name = "SSX9 Radar", masts[1].raised = 6;
    masts[2].name = "SSX9 ESM", masts[2].raised = 0; // lowered
    masts[3].name = "Snorkel", masts[3].raised = 5;  // no model row
    // The cable has to be paid out and have more than one point to be drawn; this one meets both
    // with the fewest points.
    masts[4].kind = 1, masts[4].raised = 300, masts[4].points = {{0, -10, -20}, {0, -200, -60}};
    const struct {
        int32_t damage;
        size_t masts, cables;
    } cases[] = {{0, 2, 1}, {99, 2, 1}, {100, 0, 0}, {150, 0, 0}};
    // 99 and 100 stand on either side of the limit, and 150 shows that more damage changes nothing
    // further.
    for (const auto& c : cases) {
        const SetPieceDraws d = OwnShipDraws(masts, c.damage, 3.0);
        EXPECT_EQ(d.masts.size(), c.masts) << c.damage;
        EXPECT_EQ(d.cables.size(), c.cables) << c.damage;
    }
    const SetPieceDraws d = OwnShipDraws(masts, 0, 3.0);
    ASSERT_EQ(d.masts.size(), 2u);
    EXPECT_EQ(d.masts[0].row, 0);
    EXPECT_DOUBLE_EQ(d.masts[0].turn, 0);
    EXPECT_DOUBLE_EQ(d.masts[0].offset[1], 12);
    EXPECT_EQ(d.masts[1].row, 1);
    // At one radian a second the radar has turned by 3 at 3 s, while the periscope above stays at
    // 0.
    EXPECT_DOUBLE_EQ(d.masts[1].turn, 3.0);
    // The cable's points, then its hull end.
    EXPECT_EQ(d.cables[0].size(), 3u);
}

TEST(MissionScene, OnlyMinesAndSatellitesGrowInTheSonarView)
{
    for (const char* name : {"Moored Mine", "Influence Mine", "Contact Mine", "Satellite"})
        EXPECT_TRUE(IsSonarScaledClass(name)) << name;
    // Part of a class name or another letter case is not enough, unlike the search for a mast's
    // row.
    for (const char* name : {"BRENN", "Mine", "moored mine", ""})
        EXPECT_FALSE(IsSonarScaledClass(name)) << name;
    EXPECT_FALSE(IsSonarScaledClass(nullptr));
    EXPECT_DOUBLE_EQ(SonarViewScale(true), 40.0);
    EXPECT_DOUBLE_EQ(SonarViewScale(false), 1.0);
}

TEST(MissionScene, TheSetPiecesDressTheOwnShipAndLeaveNothingBehindWhenItIsGone)
{
    RecordingRenderer r;
    WorldScene scene(&r, 800, 600, nullptr);
    double ownBlock[7] = {100, 200, -18, 90, 0, 0, 0};
    SceneObject* own = scene.AddObject(ownBlock, 32, 0);
    MissionSceneServices s;
    s.scene = &scene;
    s.renderer = &r;
    // Captured by reference, so setting own to null further down is what the set pieces then see
    // as a ship that is gone.
    s.ownShip = [&own] { return own; };
    s.className = "K7V";
    // This count includes the own ship, which is why one less is expected at the end.
    const size_t before = scene.List(0)->Objects().size();
    ASSERT_TRUE(SetUpMissionScene(s));
    // The services were passed by copy the first time, so they are still whole and the refusal
    // comes from the set pieces already standing.
    EXPECT_FALSE(SetUpMissionScene(s)) << "one set of set pieces at a time";
    EXPECT_NE(own->postDraw, nullptr);
    // The crack object stands in both layers.
    EXPECT_EQ(scene.List(0)->Objects().size(), before + 1);
    EXPECT_EQ(scene.List(1)->Objects().size(), 1u);
    // The own ship leaves the scene before the set pieces go.
    scene.RemoveObject(own);
    own = nullptr;
    // Must return without touching the ship, since the service now gives null.
    UpdateOwnShipScene();
    TearDownMissionScene();
    EXPECT_FALSE(MissionSceneSetUp());
    EXPECT_EQ(scene.List(0)->Objects().size(), before - 1);
    EXPECT_TRUE(scene.List(1)->Objects().empty());
}

TEST(MissionScene, OnlyActiveCracksInTheViewAreDrawnAndNoneFromUnderTheSurface)
{
    SetPieces f;
    ASSERT_TRUE(f.ok);
    IceCracks& cracks = *MissionIceCracks();
    // Three cracks, the first grown at 0 s and gone by 350 s; the view sees x below 1000 only.
    const double xs[3] = {300, 100, 5000}, times[3] = {0, 100, 110};
    for (int i = 0; i < 3; ++i) {
        // Each crack is started and let go at its own time, which leaves the times 0, 100 and 110
        // in slots 0, 1 and 2.
        cracks.Update(xs[i], 0, -5, 0, 0, times[i], kAllIce);
        cracks.Update(xs[i], 0, -20, 0, 0, times[i], kAllIce);
    }
    // A deep update that only ages: at 350 s the first crack is 350 s old and ends, while the
    // others, at 250 and 240 s, stay.
    cracks.Update(0, 0, -20, 0, 0, 350, kAllIce);
    ASSERT_FALSE(cracks.Cracks()[0].active);
    ASSERT_TRUE(cracks.Cracks()[1].active && cracks.Cracks()[2].active);
    f.renderer.visible = [](float x, float, float, float) { return std::fabs(x) < 1000; };
    SceneObject* crackObject = f.scene.List(1)->Objects().at(0);
    ASSERT_NE(crackObject->preDraw, nullptr);
    Camera& camera = *f.scene.GetCamera();
    // With the origin at zero, the moves in the log equal the cracks' world positions.
    camera.origin[0] = camera.origin[1] = 0;
    struct Case {
        double cameraZ;
        int32_t drawn;
    };
    // A camera exactly at the surface still counts as above it.
    for (const Case& c : {Case{10, 1}, Case{0, 1}, Case{-1, 0}}) {
        camera.z = c.cameraZ;
        f.renderer.log.clear();
        f.renderer.meshDraws = 0;
        crackObject->preDraw(crackObject, crackObject->preDrawData);
        EXPECT_EQ(f.renderer.meshDraws, c.drawn) << "camera at " << c.cameraZ;
        EXPECT_EQ(f.renderer.Logged("Translate 100 0 0"), c.drawn == 1) << "camera at " << c.cameraZ;
        EXPECT_FALSE(f.renderer.Logged("Translate 5000 0 0")) << "out of view";
        EXPECT_FALSE(f.renderer.Logged("Translate 300 0 0")) << "no longer active";
        // The crack at 5000 is skipped after its matrix was pushed, so this also shows that the
        // skipping branch pops it.
        for (int d = 0; d < 4; ++d)
            EXPECT_EQ(f.renderer.matrixDepth[d], 0) << "matrices balanced, stack " << d;
    }
}

TEST(MissionScene, OwnShipPartsAreFullDetailOnlyAndTheFirstTwoHeldLevel)
{
    // Six names: the sixth finds no slot. "Mast" names no node of the hull.
    SetPieces f({"Fin", "Rudder", "Hatch", "Mast", "Keel", "Extra"});
    ASSERT_TRUE(f.ok);
    ASSERT_EQ(f.own->partCount, kOwnShipParts);
    SceneObjectList& list = *f.scene.List(0);
    // From here on forcedLevel settles which model ChooseDetail takes.
    f.own->detailForced = true;
    struct Case {
        int32_t level;
        bool bound[kOwnShipParts];
    };
    // Level 2 comes again at the end to show that parts unbound at the lower levels are bound once
    // more. The fourth part, "Mast", stays unbound throughout, as the hull has no such node.
    for (const Case& c : {Case{2, {true, true, true, false, true}}, Case{1, {}}, Case{0, {}}, Case{2, {true, true, true, false, true}}}) {
        f.own->forcedLevel = c.level;
        f.own->level = -1;
        list.ChooseDetail(f.own);
        ASSERT_NE(f.own->model, nullptr);
        for (int i = 0; i < kOwnShipParts; ++i) {
            EXPECT_EQ(f.own->parts[i]->bound, c.bound[i]) << f.own->parts[i]->name << " at level " << c.level;
            EXPECT_EQ(f.own->parts[i]->kind, 0) << "no motion";
        }
    }
    // The other variants of the full-detail model leave them unbound too.
    f.own->requestedVariant = 1;
    f.own->level = -1;
    list.ChooseDetail(f.own);
    for (int i = 0; i < kOwnShipParts; ++i)
        EXPECT_FALSE(f.own->parts[i]->bound) << f.own->parts[i]->name;
    f.own->requestedVariant = 0;
    f.own->level = -1;
    list.ChooseDetail(f.own);
    // Each draw holds the first two level about x; the others keep what they are given.
    J3dModel& hull = *f.own->model;
    // "Hatch" is the third part and gets the same turn as the two before it, so the difference
    // after the draw comes from its place in the list alone.
    for (const char* name : {"Fin", "Rudder", "Hatch"})
        hull.FindNode(name)->rotationX = hull.FindNode(name)->rotationZ = 0.3f;
    ASSERT_NE(f.own->preDraw, nullptr);
    // Calls the installed hook directly, with the data stored beside it, and without drawing the
    // ship.
    f.own->preDraw(f.own, f.own->preDrawData);
    EXPECT_FLOAT_EQ(hull.FindNode("Fin")->rotationX, 0.0f);
    EXPECT_FLOAT_EQ(hull.FindNode("Rudder")->rotationX, 0.0f);
    EXPECT_FLOAT_EQ(hull.FindNode("Hatch")->rotationX, 0.3f);
    // Only the turn about x is held at zero; the one about z must stay.
    EXPECT_FLOAT_EQ(hull.FindNode("Fin")->rotationZ, 0.3f);
}

// A 3D record whose component list holds the given count and (kind, name) entries.
Model3DRecord WithComponents(int32_t count, const std::vector<std::pair<int32_t, std::string>>& entries)
{
    Model3DRecord r{};
    // Writes the low byte first, as ModelComponentNames reads it.
    auto put32 = [&r](size_t at, int32_t v) {
        for (int b = 0; b < 4; ++b)
            r.designer156[at + b] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b));
    };
    put32(0, count);
    // Entries that do not fit whole are left out, while the count above is written as given. The
    // two may therefore disagree, which is what several cases need.
    for (size_t i = 0; i < entries.size() && 4 + (i + 1) * 40 <= sizeof r.designer156; ++i) {
        put32(4 + i * 40, entries[i].first);
        // No terminator is written. Shorter names end because the record starts zeroed; a name of
        // 32 bytes runs right up to the next entry.
        std::memcpy(r.designer156 + 4 + i * 40 + 8, entries[i].second.data(), std::min<size_t>(entries[i].second.size(), 32));
    }
    return r;
}

TEST(MissionScene, ComponentNamesAreReadWithinTheRecord)
{
    std::vector<std::pair<int32_t, std::string>> many;
    // More entries than the record can hold, so that the cut falls inside the list.
    for (int i = 0; i < 25; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "P%d", i);
        many.push_back({2, name});
    }
    const std::string full(32, 'N'); // fills its field: no terminator
    struct Case {
        const char* what;
        Model3DRecord record;
        int32_t kind;
        std::vector<std::string> names;
    };
    // The case with count 2 has a third entry written behind it, which must not be read: the count
    // limits the list, not the data found there.
    const Case cases[] = {
        {"none", WithComponents(0, {{2, "Fin"}}), 2, {}},
        {"by kind, in order", WithComponents(4, {{2, "Fin"}, {3, "Deck"}, {2, "Rudder"}, {4, "Flag"}}), 2, {"Fin", "Rudder"}},
        {"another kind", WithComponents(4, {{2, "Fin"}, {3, "Deck"}, {2, "Rudder"}, {3, "Rail"}}), 3, {"Deck", "Rail"}},
        {"a count beyond the entries read", WithComponents(2, {{2, "Fin"}, {2, "Rudder"}, {2, "Cut"}}), 2, {"Fin", "Rudder"}},
        {"a negative count", WithComponents(-5, {{2, "Fin"}}), 2, {}},
        {"a name filling its field", WithComponents(1, {{2, full}}), 2, {full}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModelComponentNames(c.record, c.kind), c.names) << c.what;
    // A count past the record: the 19 entries that fit.
    const std::vector<std::string> fit = ModelComponentNames(WithComponents(1000000, many), 2);
    // 19 entries need 4 + 19 * 40 = 764 bytes and a twentieth would need 804. Names start at P0,
    // so the last is P18.
    ASSERT_EQ(fit.size(), 19u);
    EXPECT_EQ(fit.back(), "P18");
}

// A trawler whose record hides its rail under water, swings two flags and rocks two boats.
SceneLook TrawlerLook(int32_t)
{
    SceneLook look;
    // The same model serves all three levels, so differences between levels come from the
    // callbacks and not from the model.
    look.models = {"trawler.j3d", "trawler.j3d", "trawler.j3d"};
    // The second name is in no model and must be passed over without harm.
    look.surfaceNodes = {"Rail", "NoSuchNode"};
    look.swingNodes = {"Flag", "Pennant"};
    look.rockNodes = {"Buoy", "Dinghy"};
    return look;
}

// Adds the trawler through the bridge, with TrawlerLook as its description, so that a draw of the
// scene's list runs the node effects the way an entity in a mission gets them.
struct Trawler {
    RecordingRenderer renderer;
    WorldScene scene{&renderer, 800, 600, nullptr};
    WorldSceneBridge bridge{&scene, TrawlerLook};
    SceneObject* object = nullptr;
    Trawler(double z, int32_t level)
    {
        SetModelLoader(ServeSetPieceModels);
        const int32_t handle = bridge.AddObject(7, 32);
        const double at[7] = {0, 0, z, 0, 0, 0, 0};
        bridge.SetTransform(handle, at);
        object = bridge.Find(handle);
        if (!object)
            return;
        object->detailForced = true;
        object->forcedLevel = level;
        scene.List(0)->ChooseDetail(object);
    }
    ~Trawler() { SetModelLoader(nullptr); }
    // Takes the model and the node for granted, so a name must be one that the trawler model has.
    J3dNode& Node(const char* name) { return *object->model->FindNode(name); }
};

TEST(MissionScene, RecordNodesAreLeftOutOfADrawAtOrBelowTheSurfaceOnly)
{
    struct Case {
        double z;
        int32_t meshes; // of the model's seven nodes
    };
    // 0 counts as under water and 0.5 as above. Under water the rail is the one node of seven left
    // out.
    for (const Case& c : {Case{-30, 6}, Case{0, 6}, Case{0.5, 7}, Case{12, 7}}) {
        Trawler t(c.z, 2);
        ASSERT_NE(t.object, nullptr);
        ASSERT_NE(t.object->model, nullptr);
        t.renderer.meshDraws = 0;
        t.scene.List(0)->Draw(32, 0);
        EXPECT_EQ(t.renderer.meshDraws, c.meshes) << "z " << c.z;
        // The model is shared by every trawler: the rail is back on once the draw is done.
        EXPECT_EQ(t.Node("Rail").drawFlag, 1) << "z " << c.z;
    }
    // A hidden trawler is not drawn: nothing is switched off that no draw would switch on.
    Trawler hidden(-30, 2);
    hidden.object->hidden = true;
    hidden.scene.List(0)->Draw(32, 0);
    EXPECT_EQ(hidden.Node("Rail").drawFlag, 1);
}

TEST(MissionScene, FlagsSwingAndBoatsRockWithTheClockAboveTheLowestDetail)
{
    struct Case {
        int32_t level;
        double t;
        float flag, pennant, buoy, dinghy; // radians; flags about x, boats about z
    };
    // 0.2 sin(0.5 t - 1.1 n) and 0.075 + 0.1 sin(3.1416 c + t), worked by hand.
    const Case cases[] = {
        {2, 2.0, 0.168294f, -0.019967f, 0.165930f, -0.015930f},
        {1, 0.0, 0.0f, -0.178241f, 0.075f, 0.075f},
        {2, 3.1416, 0.2f, 0.090720f, 0.075f, 0.075f},
    };
    for (const Case& c : cases) {
        Trawler t(0, c.level);
        // These effects have a clock of their own and are passed to the callbacks by hand, so the
        // scene's time plays no part.
        ModelNodeEffects fx;
        fx.swingNodes = {"Flag", "Pennant"};
        fx.rockNodes = {"Buoy", "Dinghy"};
        fx.clock = [&c] { return c.t; };
        ModelNodesPreDraw(t.object, &fx);
        EXPECT_NEAR(t.Node("Flag").rotationX, c.flag, 1e-5) << c.t;
        EXPECT_NEAR(t.Node("Pennant").rotationX, c.pennant, 1e-5) << c.t;
        EXPECT_NEAR(t.Node("Buoy").rotationZ, c.buoy, 1e-5) << c.t;
        EXPECT_NEAR(t.Node("Dinghy").rotationZ, c.dinghy, 1e-5) << c.t;
        EXPECT_EQ(t.Node("Flag").rotationZ, 0.0f) << "one axis each";
        EXPECT_EQ(t.Node("Buoy").rotationX, 0.0f) << "one axis each";
        ModelNodesPostDraw(t.object, &fx);
    }
    // The lowest detail leaves them as they stand.
    Trawler t(0, 0);
    // A value that the swing at 2 s would not give, about 0.168, so a change would show.
    t.Node("Flag").rotationX = 0.5f;
    ModelNodeEffects fx;
    fx.swingNodes = {"Flag"};
    fx.clock = [] { return 2.0; };
    ModelNodesPreDraw(t.object, &fx);
    EXPECT_EQ(t.Node("Flag").rotationX, 0.5f);
}

TEST(MissionScene, BubblesScrollOneAndAHalfTexturesASecondAtFullDetailOnly)
{
    for (int32_t level : {2, 1}) {
        Trawler t(-10, level);
        ASSERT_NE(t.object->model, nullptr);
        // A reference to the model's own data, so later reads see what the callback has changed.
        const J3dData& data = t.object->model->Data();
        const J3dNode& bubble = t.Node("bubble");
        const size_t first = static_cast<size_t>(bubble.firstVertex), hull = 0;
        const float before = data.vertices[first].u;
        // A start well above zero: if the first draw took it for a step, the texture would jump by
        // 150.
        double now = 100;
        ModelNodeEffects fx;
        fx.clock = [&now] { return now; };
        ModelNodesPreDraw(t.object, &fx); // the first draw has no step
        EXPECT_FLOAT_EQ(data.vertices[first].u, before);
        // The steps are 0.2 s and 0.4 s, which scroll by 0.3 and 0.6, or 0.9 together.
        now = 100.2;
        ModelNodesPreDraw(t.object, &fx);
        now = 100.6;
        ModelNodesPreDraw(t.object, &fx);
        const float moved = level == 2 ? 0.9f : 0.0f;
        for (size_t v = first; v < first + 3; ++v)
            EXPECT_NEAR(data.vertices[v].u - before, moved, 1e-5) << "level " << level;
        EXPECT_FLOAT_EQ(data.vertices[hull].u, 0.0f) << "other nodes keep their texture";
        EXPECT_EQ(t.object->preparedBuffers, level != 2) << "changing vertices are drawn directly";
        // Past midnight the clock starts again: no step backwards.
        now = 0.1;
        const float atMidnight = data.vertices[first].u;
        ModelNodesPreDraw(t.object, &fx);
        EXPECT_FLOAT_EQ(data.vertices[first].u, atMidnight);
        // Restore the shared model for the next level.
        for (size_t v = first; v < first + 3; ++v)
            const_cast<J3dData&>(data).vertices[v].u = before;
    }
}

int g_mirrorPreDraws = 0, g_mirrorPostDraws = 0;
// Adds the value behind the data pointer instead of a fixed one, so a right count also shows that
// the callback was given its own data.
void MirrorPreDraw(SceneObject*, void* data) { g_mirrorPreDraws += *static_cast<int*>(data); }
void MirrorPostDraw(SceneObject*, void* data) { g_mirrorPostDraws += *static_cast<int*>(data); }

TEST(MissionScene, TheOwnShipKeepsItsModelCallbacksUnderTheSetPieces)
{
    RecordingRenderer r;
    WorldScene scene(&r, 800, 600, nullptr);
    double ownBlock[7] = {0, 0, -18, 0, 0, 0, 0};
    SceneObject* own = scene.AddObject(ownBlock, 32, 0);
    int one = 1;
    // Set before the set pieces, because set-up saves whatever callbacks it finds.
    own->preDraw = MirrorPreDraw, own->preDrawData = &one;
    own->postDraw = MirrorPostDraw, own->postDrawData = &one;
    MissionSceneServices s;
    s.scene = &scene;
    s.renderer = &r;
    s.ownShip = [own] { return own; };
    ASSERT_TRUE(SetUpMissionScene(s));
    // Cleared after set-up, so that only the two calls below are counted.
    g_mirrorPreDraws = g_mirrorPostDraws = 0;
    own->preDraw(own, own->preDrawData);
    // No masts service was given, so the hook stops after it has passed the call on.
    own->postDraw(own, own->postDrawData);
    EXPECT_EQ(g_mirrorPreDraws, 1);
    EXPECT_EQ(g_mirrorPostDraws, 1);
    TearDownMissionScene();
    EXPECT_EQ(own->preDraw, &MirrorPreDraw);
    EXPECT_EQ(own->postDrawData, &one);
}

} // namespace
