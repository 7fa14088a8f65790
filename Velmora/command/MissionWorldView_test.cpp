/*
 * Checks how the mission's world view is wired to its surroundings: the renderer service the
 * stations ask for, the mirror's table hooks, the text font, and what a platform's records
 * contribute to its look and to the scene set-up. The entity tests fill a real entity table with
 * hand-made mirrors and then ask the production functions for their answer. World view, table,
 * own-ship id, hooks and fonts are global, so each test puts back what it changed before it ends.
 * The records the mirrors point to are locals of the test, and the table is destroyed while they
 * still exist.
 */
#include "Velmora/command/MissionWorldView.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Pravel/FontTesting.h"
#include "simshared/GameDatabaseRecords.h"

#include "Velmora/command/HostServices.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/world3d/RecordingRendererTesting.h"
#include "Velmora/world3d/WorldSceneBridge.h"
#include "Velmora/world3d/WorldView.h"
#include "Velmora/world3d/WorldViewRenderer.h"
#include "stations/StationPublic.h"

namespace {

// Asks the way a station does: the host hands over a function as an integer, and calling it gives
// the renderer. The result -1 means the service itself is missing, which keeps that case apart
// from a service that answers null.
ViewRenderer* AskService516()
{
    intptr_t value = 0;
    if (!HostServiceValue(DLLSERVICE_VIEWRENDERER, nullptr, &value) || value == 0)
        return reinterpret_cast<ViewRenderer*>(-1);
    return reinterpret_cast<DLLServiceViewRenderer>(value)();
}

TEST(MissionWorldView, StationsGetTheViewRendererOnlyWhileAMissionWorldExists)
{
    // Null, not -1: the service is there before any world is made.
    EXPECT_EQ(AskService516(), nullptr);
    RecordingRenderer renderer;
    WorldViewServices s;
    s.renderer = &renderer;
    ASSERT_TRUE(CreateWorldView(s));
    ASSERT_TRUE(CreateViewRenderer({}));
    EXPECT_EQ(AskService516(), GetViewRenderer());
    EXPECT_NE(GetViewRenderer(), nullptr);
    // Destroying the world view alone has to end the renderer too, which the next check confirms.
    DestroyWorldView();
    EXPECT_EQ(AskService516(), nullptr);
}

TEST(MissionWorldView, WithoutADisplayTheTableHasNoWorld)
{
    // Installs the hooks with no scenario; creating the table then runs StartMissionWorld, which
    // must give up without a renderer.
    InstallMissionWorldView(nullptr);
    CreateEntityTable();
    EXPECT_EQ(GetWorldView(), nullptr);
    EXPECT_EQ(MirrorWorld(), nullptr);
    EXPECT_EQ(MissionSceneObject(1), nullptr);
    DestroyEntityTable();
    // The hooks would otherwise run again for the tables that later tests create.
    GetMirrorHooks().afterTableCreated = nullptr;
    GetMirrorHooks().beforeTableDestroyed = nullptr;
}

// Text over the views takes the 3D font's colour; the plain and small faces keep theirs.
TEST(MissionWorldView, StationTextOverTheViewsIsWrittenInThe3DFont)
{
    const std::string dir = std::string(VELMORA_BINARY_DIR) + "/testtmp/missionworld_fonts";
    TestFontWorld world(dir);
    std::unique_ptr<Font> face = MakeTestFont(world.layer, dir), small = MakeTestFont(world.layer, dir);
    ASSERT_TRUE(face->Loaded() && small->Loaded());
    // The colours as the display's pixels hold them.
    small->SetColor(0x0000FF00);
    // The packed value depends on the display's pixel format, so the expected colours are taken
    // from a font and not written as constants.
    const uint32_t green = small->PackedColor();
    small->SetColor(0x000000FF);
    const uint32_t red = small->PackedColor();
    // If both colours packed to the same value the checks below could not tell the fonts apart.
    ASSERT_NE(green, red);
    // With no 3D fonts set, the default font has to be the one that writes.
    SetFonts3D(nullptr, nullptr);
    world.font->SetColor(0x000000FF);
    DrawMissionViewText(10, 20, "BRG 045", 0x0000FF00, 255);
    EXPECT_EQ(world.font->PackedColor(), green) << "before the 3D fonts are loaded the plain face writes";
    SetFonts3D(face.get(), small.get());
    // All three start red, so after the call the one that turned green is the one that was used.
    for (Font* f : {world.font.get(), face.get(), small.get()})
        f->SetColor(0x000000FF);
    DrawMissionViewText(10, 20, "BRG 045", 0x0000FF00, 255);
    EXPECT_EQ(face->PackedColor(), green);
    EXPECT_EQ(world.font->PackedColor(), red);
    EXPECT_EQ(small->PackedColor(), red);
    // The global font pointers are cleared before face and small are freed at the end of the test.
    SetFonts3D(nullptr, nullptr);
    SetDefaultFont(nullptr);
    ShutdownWidgetLibrary();
}

// A 3D record whose component list holds the entries given (kind, name), as the world reads it.
void SetComponents(Model3DRecord& record, const std::vector<std::pair<int32_t, std::string>>& entries)
{
    std::memset(record.designer156, 0, sizeof record.designer156);
    // The list holds its count in byte 0 and entries of 40 bytes from byte 4, each with its kind
    // at offset 0 and its name at offset 8. Entry 2 thus starts at byte 84 and its name at byte
    // 92.
    record.designer156[0] = static_cast<uint8_t>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        uint8_t* entry = record.designer156 + 4 + i * 40;
        entry[0] = static_cast<uint8_t>(entries[i].first);
        // Copies no terminator; the zeros from the memset end the name, so it must be shorter than
        // the 32 bytes left in its entry.
        std::memcpy(entry + 8, entries[i].second.data(), entries[i].second.size());
    }
}

// The own ship's parts (its 3D record's kind-2 components) reach the scene set-up; another
// platform's record and other kinds do not.
TEST(MissionWorldView, TheOwnShipsPartsReachTheSceneSetUp)
{
    Model3DRecord ownModel{}, otherModel{};
    // The kind-1 lamp sits between the parts to show that other kinds are skipped and the record's
    // order is kept.
    SetComponents(ownModel, {{2, "rudder"}, {1, "lamp"}, {2, "sternplanes"}, {2, "bowplanes"}});
    SetComponents(otherModel, {{2, "mast"}});
    CreateEntityTable();
    auto* own = new EntityMirror;
    own->id = 3;
    own->model = &ownModel;
    auto* other = new EntityMirror;
    other->id = 4;
    other->model = &otherModel;
    // The other platform goes in first, so taking the first table entry would not pass.
    ASSERT_TRUE(InsertEntity(other));
    ASSERT_TRUE(InsertEntity(own));
    EXPECT_TRUE(OwnShipSceneServices().partNames.empty()) << "no own ship yet";
    SetOwnShipId(3);
    EXPECT_EQ(OwnShipSceneServices().partNames, (std::vector<std::string>{"rudder", "sternplanes", "bowplanes"}));
    own->model = nullptr;
    EXPECT_TRUE(OwnShipSceneServices().partNames.empty()) << "a platform without a 3D record has no parts";
    SetOwnShipId(0);
    DestroyEntityTable();
}

// A platform's look carries the nodes its record hides under water, swings and rocks.
TEST(MissionWorldView, APlatformsLookNamesTheNodesItsRecordAnimates)
{
    Model3DRecord model{};
    // The kinds are mixed on purpose: each list must collect its own kind in record order, and the
    // kind-2 rudder must appear in none of the three.
    SetComponents(model, {{4, "flag"}, {3, "rail"}, {2, "rudder"}, {5, "dinghy"}, {4, "pennant"}, {3, "davit"}});
    CreateEntityTable();
    auto* ship = new EntityMirror;
    ship->id = 5;
    ship->model = &model;
    ASSERT_TRUE(InsertEntity(ship));
    const SceneLook look = MissionSceneLook(5);
    EXPECT_EQ(look.surfaceNodes, (std::vector<std::string>{"rail", "davit"}));
    EXPECT_EQ(look.swingNodes, (std::vector<std::string>{"flag", "pennant"}));
    EXPECT_EQ(look.rockNodes, (std::vector<std::string>{"dinghy"}));
    ship->model = nullptr;
    EXPECT_TRUE(MissionSceneLook(5).swingNodes.empty()) << "no record, nothing animated";
    DestroyEntityTable();
}

// The player's picture shows his boat and what she launched, rescue vehicles and the great bergs,
// not another platform or what another platform launched.
TEST(MissionWorldView, ThePlayersPictureHoldsHisBoatWhatSheLaunchedRescueVehiclesAndBergs)
{
    Model3DRecord plain{}, berg{};
    std::snprintf(plain.model, sizeof plain.model, "frigate.j3d");
    // The name is in the second model field, so the search has to look beyond the first model.
    std::snprintf(berg.secondModel, sizeof berg.secondModel, "3mileiceberg.j3d");
    EntityRecord dsrv{}, other{};
    std::snprintf(dsrv.tagName, sizeof dsrv.tagName, "DSRV");
    std::snprintf(other.tagName, sizeof other.tagName, "DSRVX");
    struct Case {
        int32_t id, host;
        const Model3DRecord* model;
        const EntityRecord* entity;
        bool inPicture;
    } cases[] = {
        {3, -1, &plain, nullptr, true},   // the own boat
        {4, 3, &plain, nullptr, true},    // her torpedo
        {5, 6, &plain, nullptr, false},   // another platform's torpedo
        {6, -1, &plain, nullptr, false},  // another platform
        {7, -1, &plain, &dsrv, true},     // a rescue vehicle
        {8, -1, &plain, &other, false},   // a name that only starts like one
        {9, -1, &berg, nullptr, true},    // a great berg
    };
    CreateEntityTable();
    for (const Case& c : cases) {
        auto* e = new EntityMirror;
        e->id = c.id, e->hostId = c.host, e->model = c.model, e->entity = c.entity;
        ASSERT_TRUE(InsertEntity(e));
    }
    SetOwnShipId(3);
    for (const Case& c : cases)
        EXPECT_EQ(MissionSceneLook(c.id).otherLayer, c.inPicture) << c.id;
    SetOwnShipId(0);
    // Entity 4 still names 3 as its host, but with the own ship's id at 0 that no longer makes it
    // hers.
    EXPECT_FALSE(MissionSceneLook(4).otherLayer) << "no own ship, nothing is hers";
    DestroyEntityTable();
}

} // namespace
