// The mission's world view and view renderer, wired to the entity mirror and the game's services.
#include "Velmora/command/MissionWorldView.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "Pravel/Font.h"
#include "Pravel/Toolkit.h"
#include "Velmora/command/EntViewWindow.h"
#include "Velmora/command/HostServices.h"
#include "Velmora/command/ControllerTable.h"
#include "Velmora/command/NavEntView.h"
#include "Velmora/graphics/GxLayer3Base.h"
#include "Velmora/graphics/GxRendererD3D8.h"
#include "Velmora/graphics/J3dModel.h"
#include "dibutils/GxServices.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/shell/Screenshot.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/GameScenario.h"
#include "Velmora/simclient/Mast.h"
#include "Velmora/simclient/OwnShip.h"
#include "Velmora/simclient/TimeManager.h"
#include "Velmora/world3d/EffectModules.h"
#include "Velmora/world3d/MissionScene.h"
#include "Velmora/world3d/SeaFloor.h"
#include "Velmora/world3d/SeaSurface.h"
#include "Velmora/world3d/WorldScene.h"
#include "Velmora/world3d/WorldView.h"
#include "Velmora/world3d/WorldViewRenderer.h"
#include "simshared/EngineServices.h"
#include "simshared/GameDatabaseRecords.h"
#include "stations/StationPublic.h"


namespace {

// The scenario's place, weather and sea, kept from InstallMissionWorldView until the mirror's
// table is made. While known is false StartMissionWorld leaves the scene's own values alone; the
// seed is passed on either way.
struct MissionSky {
    bool known = false;
    double latitude = 0, longitude = 0;
    int32_t month = 6, weather = 0, seaState = 1, bottomType = 0;
    double cloudHeight = 3000;
    uint32_t seed = 1;
};
MissionSky g_sky;
// Owned here, while the mirror holds a plain pointer to it. StopMissionWorld therefore clears the
// mirror's pointer before it frees the bridge.
std::unique_ptr<WorldSceneBridge> g_bridge;
// A platform to follow once its scene object exists (0: none).
int32_t g_pendingFollow = 0;
// The viewer opened: the player's boat is followed once she is in the scene, unless the camera
// follows something by then.
bool g_followOwnWhenIdle = false;
platform::Rand15 g_viewRandom;

// Returns false without touching the outputs when the mirror has no terrain, so a caller must test
// the result before reading them.
bool TerrainAt(double x, double y, bool detail, double* elevation, double* ice, int32_t* type, double* iceHeight)
{
    SolutionManagerInterface* terrain = MirrorTerrain();
    return terrain && terrain->GetTerrainAt(x, y, detail ? 1 : 0, elevation, ice, type, iceHeight);
}

// Without terrain the answer is a fixed -500, because the caller gets a plain number and no sign
// of failure.
double GroundAt(double x, double y)
{
    SolutionManagerInterface* terrain = MirrorTerrain();
    return terrain ? terrain->GetGroundHeight(x, y) : -500.0;
}

void TimeOfDay(double* timeOfDay, double* step)
{
    const ClockChannel* c = GameClockChannel();
    *timeOfDay = c ? c->timeOfDay : 0.0;
    *step = c ? c->step : 0.0;
}

// On false nothing in out is written. On true the object may still be null: the boat can be in the
// entity table before she has an object in the scene.
bool OwnShipView(ViewShip* out)
{
    EntityMirror* own = FindEntity(OwnShipId());
    if (!own)
        return false;
    out->object = MissionSceneObject(own->id);
    out->x = own->sceneTransform[0], out->y = own->sceneTransform[1], out->z = own->sceneTransform[2];
    out->heading = own->sceneTransform[3];
    return true;
}

// Builds a new list from the table at each call and leaves out the own ship, which OwnShipView
// reports. An entry's scene object is null while the entity has none.
std::vector<ViewEntity> OtherEntities()
{
    std::vector<ViewEntity> list;
    for (auto& [id, e] : EntityTable()) {
        if (id == OwnShipId())
            continue;
        const double* t = e->sceneTransform;
        list.push_back({id, MissionSceneObject(id), t[0], t[1], t[2], t[3], e->object});
    }
    return list;
}

// Gives the database record number of the platform found, not its entity id. It is -1 without an
// own ship, when nothing is found, or when the platform found has no record.
int32_t PlatformOnBearing(double bearing)
{
    EntityMirror* own = FindEntity(OwnShipId());
    EntityMirror* found = nullptr;
    if (!own || !FindNearestEntity(own->sceneTransform[0], own->sceneTransform[1], own->sceneTransform[2], &found, 4, bearing) || !found)
        return -1;
    return found->entity ? found->entity->recordNumber : -1;
}

// Runs as the mirror's hook once its table exists. The order matters: the view makes the scene,
// the bridge is built on that scene, and the view renderer takes its screen size from the services
// made for the view.
void StartMissionWorld()
{
    GxLayer3Base* layer = GetGraphicsContext();
    GxRenderer* renderer = layer ? layer->Renderer() : nullptr;
    if (!renderer || GetWorldView())
        return;
    WorldViewServices s = GameWorldViewServices(*layer, g_sky.seed);
    s.terrain = TerrainAt;
    s.ground = GroundAt;
    // Looks the own ship up at each call instead of holding a pointer, so a boat that is assigned,
    // changed or removed later is handled.
    s.ownShip = [](double* x, double* y) {
        EntityMirror* own = FindEntity(OwnShipId());
        if (!own)
            return false;
        *x = own->sceneTransform[0], *y = own->sceneTransform[1];
        return true;
    };
    if (!CreateWorldView(s))
        return;
    WorldScene& scene = *GetWorldView()->Scene();
    if (g_sky.known) {
        scene.latitude = g_sky.latitude, scene.longitude = g_sky.longitude;
        // A month is turned into a rough day by counting 30 days each: month 6 gives day 180,
        // month 12 gives day 360.
        scene.dayOfYear = g_sky.month * 30;
        Environment& env = *scene.GetEnvironment();
        env.weather = g_sky.weather, env.cloudHeight = g_sky.cloudHeight, env.seaState = g_sky.seaState, env.bottomType = g_sky.bottomType;
        // Started after the environment has its weather, cloud height and sea state, so the cycle
        // begins with the mission's values in place.
        if (env.weather == 3)
            env.StartStormCycle();
    }
    g_bridge = std::make_unique<WorldSceneBridge>(&scene, MissionSceneLook);
    g_bridge->SetIceField(GetWorldView()->Ice());
    SetMirrorWorld(g_bridge.get());

    ViewRendererServices v;
    v.layer = layer;
    v.screenWidth = s.width, v.screenHeight = s.height;
    v.ownShip = OwnShipView;
    v.entities = OtherEntities;
    v.platformOnBearing = PlatformOnBearing;
    // What the stations' views see (the active sonar's picture, the under-ice camera) goes on the chart.
    v.addMapMark = AddMapMarkAt;
    v.drawText = DrawMissionViewText;
    // The layer is captured as a pointer, so it must outlive the view renderer that keeps this
    // function.
    v.capture = [layer](int32_t x, int32_t y, int32_t w, int32_t h) { return CaptureScreenRect(*layer, x, y, w, h); };
    v.clock = TimeOfDay;
    // Dividing by 32767 scales the draw to a fraction: 0 gives 0.0 and 32767 gives exactly 1.0, so
    // a user of it must allow for the upper end.
    v.random = [] { return g_viewRandom.Next() / 32767.0; };
    CreateViewRenderer(v);
}

void StopMissionWorld()
{
    // The mirror's pointer is cleared just when it is this bridge; a world that someone else has
    // set stays.
    if (MirrorWorld() == g_bridge.get())
        SetMirrorWorld(nullptr);
    // The bridge takes its objects out of the scene, so it goes first.
    g_bridge.reset();
    // The stations' view renderer goes with the world view, so it needs no call of its own here.
    DestroyWorldView();
}

} // namespace

// Reads the settings afresh at each call. The world view gets this function itself as readOptions,
// not a copy of its result, so it can pick up settings changed during a mission.
WorldGraphicsOptions ConfiguredWorldOptions()
{
    WorldGraphicsOptions o;
    o.terrainAnimWater = g_config.TerrainAnimWater;
    o.transparentWater = g_config.TransparentWater;
    o.localLights = g_config.LocalLights;
    o.wantRain = g_config.WantRain;
    o.showTheDead = g_gameConfig.GetShowTheDead();
    o.detailTextures = g_config.DetailTextures;
    o.caustics = g_config.Caustics;
    o.embm = g_config.EMBM;
    o.want3DClouds = g_config.Want3DClouds;
    o.waterParticles = g_config.WaterParticles;
    return o;
}

// The layer must have a renderer, since its address is used below without a test;
// StartMissionWorld checks that before it calls.
WorldViewServices GameWorldViewServices(GxLayer3Base& layer, uint32_t effectSeed)
{
    GxRenderer* renderer = layer.Renderer();
    // Models of the world come from the "3d" archive of the graphics folder.
    InstallWorldAllocators(layer.Services().archive, layer.Services().graphicsFolder);
    WorldViewServices s;
    s.renderer = renderer;
    // A layer that reports no size yet gets 800 by 600, so width and height are positive.
    s.width = layer.ScreenWidth() > 0 ? layer.ScreenWidth() : 800;
    s.height = layer.ScreenHeight() > 0 ? layer.ScreenHeight() : 600;
    s.dataFolder = GetInstallFolders().root;
    s.makers.seaFloor = [](GxRenderer* r, Environment* e) { return std::make_unique<SeaFloor>(r, e); };
    s.makers.seaSurface = [](WorldScene* scene, GxRenderer* r, Environment* e) { return std::make_unique<SeaSurface>(scene, r, e); };
    AddEffectMakers(s.makers, effectSeed);
    // This is the address of the renderer's own field, not a copy, so the renderer has to outlive
    // the services.
    s.clearColour = &renderer->clearColour;
    // Another kind of renderer fails the cast and leaves bumpCapable at its default.
    if (auto* device = dynamic_cast<GxRendererD3D8*>(renderer))
        s.bumpCapable = device->bumpCapable != 0;
    s.readOptions = ConfiguredWorldOptions;
    s.writeAnimWater = [](int32_t level) { g_config.TerrainAnimWater = level; };
    return s;
}

// Must run before the entity table is created, because the hook set here reads the sky at that
// moment. The hooks are global and stay until they are replaced or cleared.
void InstallMissionWorldView(const GameScenario* scenario)
{
    // Resets everything first, so neither the sky nor a waiting camera request of the last mission
    // carries over, even when scenario is null.
    g_sky = MissionSky{};
    g_pendingFollow = 0;
    g_followOwnWhenIdle = false;
    if (scenario) {
        g_sky.known = true;
        g_sky.latitude = scenario->latitude, g_sky.longitude = scenario->longitude;
        g_sky.month = scenario->month, g_sky.weather = scenario->weather;
        g_sky.cloudHeight = scenario->cloudHeight, g_sky.seaState = scenario->seaState, g_sky.bottomType = scenario->bottomType;
    }
    // The navigation screen's corner holds the mission's 3D view.
    SetNavPaneFactory(MakeNavEntView);
    MirrorHooks& hooks = GetMirrorHooks();
    hooks.afterTableCreated = StartMissionWorld;
    hooks.beforeTableDestroyed = StopMissionWorld;
}

void DrawMissionViewText(int32_t x, int32_t y, const char* text, uint32_t colour, int32_t alpha)
{
    Font* font = GetFont3D() ? GetFont3D() : GetDefaultFont();
    if (!font || !text)
        return;
    // The colour stays set on the shared font after the call, so other text in that font has to
    // set its own.
    font->SetColor(colour);
    font->DrawText3D(x, y, text, static_cast<uint8_t>(alpha), static_cast<int32_t>(std::strlen(text)));
}

// An entity that is not in the table gets a default look. Each part of the look is filled from its
// own record, so a platform without a 3D record can still have a size and a layer.
SceneLook MissionSceneLook(int32_t entityId)
{
    SceneLook look;
    EntityMirror* e = FindEntity(entityId);
    if (!e)
        return look;
    if (e->model) {
        // The order is reversed: the record's first model goes to index 2 and its third to index
        // 0.
        look.models[2] = ModelMemberName(e->model->model, kTagNameWidth);
        look.models[1] = ModelMemberName(e->model->secondModel, kTagNameWidth);
        look.models[0] = ModelMemberName(e->model->thirdModel, kTagNameWidth);
        look.surfaceNodes = ModelComponentNames(*e->model, 3);
        look.swingNodes = ModelComponentNames(*e->model, 4);
        look.rockNodes = ModelComponentNames(*e->model, 5);
    }
    // For a length of 110 the size is 55; a missing or zero length keeps the look's default.
    if (e->object && e->object->length > 0)
        look.size = e->object->length / 2;
    if (e->object && e->object->beam > 0)
        look.wakeWidth = WakeHalfWidth(e->object->beam, e->GetPlatformType());
    // The player's picture (layer 1) holds, besides what his contacts show, his own boat, what she
    // has launched, the rescue vehicles and the great bergs.
    const int32_t own = OwnShipId();
    // The test for 0 matters: without an own ship, an entity whose hostId is 0 would otherwise
    // count as launched by her.
    const bool launched = own != 0 && e->hostId == own;
    // Comparing over the full field width makes this an exact match, so "DSRVX" is not taken for a
    // rescue vehicle.
    const bool rescue = e->entity && strncmp(e->entity->tagName, "DSRV", kTagNameWidth) == 0;
    bool berg = false;
    for (const std::string& name : look.models)
        berg = berg || name.find("mileiceberg") != std::string::npos;
    look.otherLayer = entityId == own || launched || rescue || berg;
    // The name may fill its field without a terminator, so its length is bounded before a proper
    // string is made for the lookup.
    if (e->object)
        look.sonarScaled = IsSonarScaledClass(std::string(e->object->name, strnlen(e->object->name, kTagNameWidth)).c_str());
    return look;
}

WorldSceneBridge* MissionWorldBridge() { return g_bridge.get(); }

SceneObject* MissionSceneObject(int32_t entityId)
{
    return g_bridge ? g_bridge->Find(g_bridge->ObjectOf(entityId)) : nullptr;
}

// An entity id wins over a record number: with platform 12 in the table, 12 means that platform
// even if another one has record 12. Returns 0 when neither matches.
int32_t PlatformOfNumber(int32_t number)
{
    if (FindEntity(number))
        return number;
    for (auto& [id, e] : EntityTable())
        if (e->entity && e->entity->recordNumber == number)
            return id;
    return 0;
}

// Just notes the request; MissionWorldFrame acts on it. A later call replaces an earlier one, and
// 0 withdraws it. The number may also be a database record, as it goes through PlatformOfNumber.
void FollowPlatformIn3D(int32_t entityId) { g_pendingFollow = entityId; }

void FollowOwnShipIn3DWhenIdle() { g_followOwnWhenIdle = true; }

namespace {

// The own ship's masts and cables as the set pieces draw them.
std::vector<SceneMast> OwnShipMasts()
{
    std::vector<SceneMast> list;
    MastManager* manager = GetMastManager();
    EntityMirror* own = FindEntity(OwnShipId());
    if (!manager || !own)
        return list;
    // One time is read for the whole list, so all masts are shown at the same moment.
    const double t = GameClockTime();
    const double* p = own->sceneTransform;
    // Heading in degrees becomes radians. The attachment below turns clockwise from north: at
    // heading 90 a point 10 forward lands 10 along x, and one 2 to starboard lands at -2 along y.
    const double h = p[3] * 0.017453292519943295, c = std::cos(h), sn = std::sin(h);
    for (const std::unique_ptr<Mast>& m : manager->Masts()) {
        SceneMast s;
        s.kind = m->MastKind;
        s.raised = m->GetExtension(t);
        s.name.assign(m->Name, strnlen(m->Name, sizeof m->Name));
        s.offset[0] = m->OffsetX, s.offset[1] = m->OffsetY, s.offset[2] = m->OffsetZ;
        for (const SensorPosition& point : m->CablePoints)
            s.points.push_back({point.x, point.y, point.z});
        // The hull point the cable leaves from, turned with the ship (x starboard, y forward).
        s.attachment = {p[0] + m->OffsetX * c + m->OffsetY * sn, p[1] - m->OffsetX * sn + m->OffsetY * c, p[2] + m->OffsetZ};
        list.push_back(std::move(s));
    }
    return list;
}

// Once the own ship stands in the scene: its masts, cables, parts and the ice cracks.
void DressOwnShip()
{
    // Called each frame, it waits until the boat has a scene object and then does nothing more
    // once the scene is set up.
    if (!GetWorldView() || MissionSceneSetUp() || !MissionSceneObject(OwnShipId()))
        return;
    SetUpMissionScene(OwnShipSceneServices());
}

} // namespace

MissionSceneServices OwnShipSceneServices()
{
    MissionSceneServices s;
    if (WorldView* view = GetWorldView()) {
        s.scene = view->Scene();
        s.renderer = view->Renderer();
    }
    // The object is looked up at each call, so the set-up scene does not hold on to one that has
    // left the bridge.
    s.ownShip = [] { return MissionSceneObject(OwnShipId()); };
    if (ControllerTable* table = GetControllerTable(); table && table->current)
        s.className = table->current->name;
    if (EntityMirror* own = FindEntity(OwnShipId()); own && own->model)
        s.partNames = ModelComponentNames(*own->model, 2);
    s.masts = OwnShipMasts;
    s.damage = [] { return GetOwnShip() ? GetOwnShip()->DamagePercent : 0; };
    s.gameTime = [] { return GameClockTime(); };
    return s;
}

// The order counts: the boat is dressed and updated first, then the camera target is chosen, and
// the view is updated last so that this frame already uses the new target.
void MissionWorldFrame()
{
    BeginViewFrame();
    DressOwnShip();
    UpdateOwnShipScene();
    // A request for a definite platform goes before this one, which then waits. If the camera
    // already has a target the wish is dropped.
    if (g_followOwnWhenIdle && g_pendingFollow <= 0 && GetWorldView()) {
        WorldScene& scene = *GetWorldView()->Scene();
        if (scene.GetCameraTarget())
            g_followOwnWhenIdle = false;
        else if (SceneObject* own = MissionSceneObject(OwnShipId())) {
            scene.SetCameraTarget(own);
            g_followOwnWhenIdle = false;
        }
    }
    // The request stays pending from frame to frame until the platform has a scene object. Finding
    // one also means that the world view exists, because the bridge is made after it and freed
    // before it.
    if (g_pendingFollow > 0)
        if (SceneObject* object = MissionSceneObject(PlatformOfNumber(g_pendingFollow))) {
            GetWorldView()->Scene()->SetCameraTarget(object);
            g_pendingFollow = 0;
        }
    double timeOfDay = 0, step = 0;
    TimeOfDay(&timeOfDay, &step);
    if (WorldView* view = GetWorldView())
        view->Update(timeOfDay, step);
}
