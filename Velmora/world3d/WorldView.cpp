// The world-view manager: one WorldView per mission with its collision grid and ice field.
#include "Velmora/world3d/WorldView.h"

#include <algorithm>

#include "Velmora/graphics/GxRenderer.h"
#include "Velmora/world3d/IceField.h"
#include "Velmora/world3d/MissionScene.h"
#include "Velmora/world3d/WorldScene.h"
#include "Velmora/world3d/WorldViewRenderer.h"
#include "simshared/motion/SpatialRegistry.h"

namespace {

// Holds one mission's world view and its ice field in two file-level owners, and decides when they
// are built, advanced and torn down. CreateWorldView makes the view first, because the ice field
// is built on the view's scene and the collision grid, and then lends the ice field to the view as
// a plain pointer. The view pushes the game's options into the scene and advances scene and ice
// field together. DestroyWorldView takes the borrowed pointer back before the ice field goes.
std::unique_ptr<WorldView> g_worldView;
std::unique_ptr<IceField> g_iceField;
// True only while the grid in use was made by CreateWorldView; a registry that already existed is
// left standing at teardown.
bool g_ownsGrid = false;

} // namespace

WorldView::WorldView(const WorldViewServices& services) : m_services(services)
{
    viewportWidth = services.width, viewportHeight = services.height;
    if (GxRenderer* r = services.renderer)
        r->SetViewport(0, 0, viewportWidth, viewportHeight);
    m_scene = std::make_unique<WorldScene>(services.renderer, static_cast<float>(viewportWidth), static_cast<float>(viewportHeight),
                                           services.dataFolder.c_str(), services.makers);
    m_scene->SetClearColorTarget(services.clearColour);
    if (services.terrain)
        m_scene->SetTerrainQuery(services.terrain);
    if (services.ground)
        m_scene->SetGroundHeightQuery(services.ground);
    m_scene->SetSeaFloorDistance(10000);
    m_scene->detailMode = services.detailMode;
    m_scene->GetCamera()->SetMode(0);
    // Writes straight into m_scene, so it has to come after the scene is made.
    ApplyGraphicsSettings();
    m_lastUpdate = -1;
}

WorldView::~WorldView() = default;

void WorldView::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    viewportX = x, viewportY = y, viewportWidth = width, viewportHeight = height;
    if (GxRenderer* r = m_services.renderer)
        r->SetViewport(x, y, width, height);
    // An empty rectangle still reaches the renderer, but the scene keeps its last size and aspect,
    // and the division never sees a zero height.
    if (width > 0 && height > 0) {
        m_scene->viewportWidth = static_cast<float>(width);
        m_scene->viewportHeight = static_cast<float>(height);
        m_scene->aspect = static_cast<float>(width) / static_cast<float>(height);
    }
}

void WorldView::Update(double timeOfDay, double step)
{
    // The first call always updates: the last time starts at -1.
    if (!(timeOfDay - m_lastUpdate > 0.25))
        return;
    m_lastUpdate = timeOfDay;
    m_scene->Update(timeOfDay, step);
    if (m_ice)
        m_ice->Update();
}

void WorldView::ApplyGraphicsSettings()
{
    WorldGraphicsOptions o = m_services.readOptions ? m_services.readOptions() : WorldGraphicsOptions{};
    // A level outside 0..3 is clamped and stored back: a stored 7 becomes 3, is written back as 3,
    // and reaches the scene as 3 * 3 = 9.
    const int32_t level = std::clamp(o.terrainAnimWater, 0, 3);
    if (level != o.terrainAnimWater && m_services.writeAnimWater)
        m_services.writeAnimWater(level);
    o.terrainAnimWater = level;
    m_options = o;
    WorldScene& s = *m_scene;
    s.SetWaterAnimation(level * 3);
    s.SetTransparentWater(o.transparentWater);
    s.localLights = o.localLights;
    s.rain = o.wantRain;
    s.showDead = o.showTheDead;
    s.SetDetailTextures(o.detailTextures);
    s.caustics = o.caustics;
    if (m_services.bumpCapable)
        s.SetBumpMapping(o.embm);
}

bool CreateWorldView(const WorldViewServices& services)
{
    if (g_worldView)
        return false;
    g_worldView = std::make_unique<WorldView>(services);
    g_ownsGrid = GetSpatialRegistry() == nullptr;
    SpatialRegistry* grid = g_ownsGrid ? CreateSpatialRegistry() : GetSpatialRegistry();
    g_iceField = std::make_unique<IceField>(g_worldView->Scene(), grid, services.terrain, services.ownShip);
    g_worldView->m_ice = g_iceField.get();
    return true;
}

void DestroyWorldView()
{
    if (g_worldView)
        g_worldView->m_ice = nullptr;
    g_iceField.reset();
    if (g_ownsGrid)
        DestroySpatialRegistry();
    g_ownsGrid = false;
    TearDownMissionScene();
    // Must run while the world view still exists: the view renderer keeps a raw pointer to it and
    // gives its textures back through it.
    DestroyViewRenderer();
    g_worldView.reset();
}

WorldView* GetWorldView() { return g_worldView.get(); }

void ApplyGraphicsSettingsToWorld()
{
    if (g_worldView)
        g_worldView->ApplyGraphicsSettings();
}
