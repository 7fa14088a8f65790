// The 3D tab's preview scene.
#include "Velmora/frontend/GraphicPreview.h"

#include <algorithm>
#include <cmath>

#include "Velmora/frontend/GraphicOptionsPanel.h"
#include "Velmora/graphics/GxRenderer.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/world3d/SceneObject.h"
#include "Velmora/world3d/WorldScene.h"

namespace {

// Model names stay alive as long as the scene objects that point at them.
const char* const kShipModel = "tico47.j3d";
// One name per detail level; the two farther entries share a model.
const char* const kSubmarineModels[3] = {"k7v.j3d", "k7v_m.j3d", "k7v_m.j3d"};

// Gives every variant of a level the same model. Only the pointers are stored, so the strings must
// outlive the object, but the array passed in need not. It must hold an entry for each of the
// kLevels levels.
void NameModels(SceneObject* object, const char* const names[3])
{
    for (int level = 0; level < SceneObject::kLevels; ++level)
        for (int variant = 0; variant < SceneObject::kVariants; ++variant)
            object->names[level][variant] = names[level];
}

} // namespace

// Builds the scene, adds the ship and the submarine, then brings the settings, storm and clock
// into line with the panel. The terrain and ground queries are optional.
GraphicPreview::GraphicPreview(const GraphicPreviewServices& services, const ConfigRecord& block, bool underwater, bool night,
                               bool storm, int64_t nowMs)
    : m_services(services), m_underwater(underwater), m_night(night)
{
    m_scene = std::make_unique<WorldScene>(services.renderer, static_cast<float>(services.width), static_cast<float>(services.height),
                                           services.dataFolder.c_str(), services.makers);
    if (services.terrain)
        m_scene->SetTerrainQuery(services.terrain);
    if (services.ground)
        m_scene->SetGroundHeightQuery(services.ground);
    m_scene->SetSeaFloorDistance(10000);
    // A free camera that the preview places every frame.
    m_scene->GetCamera()->SetMode(2);
    m_ship = m_scene->AddObject(m_shipBlock, 16, 0);
    const char* const shipNames[3] = {kShipModel, kShipModel, kShipModel};
    NameModels(m_ship, shipNames);
    m_submarine = m_scene->AddObject(m_submarineBlock, 32, 0);
    NameModels(m_submarine, kSubmarineModels);
    // Set before Apply, which compares against it and would otherwise take the starting value for
    // a change.
    m_embm = services.bumpCapable && block.EMBM;
    Apply(block);
    SetStorm(storm);
    PickTime();
    // The first Frame then measures from the moment of creation, not from zero.
    m_lastTick = nowMs;
}

// Both objects were added with blocks that belong to this preview, so they leave the scene before
// the members are destroyed.
GraphicPreview::~GraphicPreview()
{
    if (m_scene) {
        m_scene->RemoveObject(m_ship);
        m_scene->RemoveObject(m_submarine);
    }
}

// Can be called at any time with the whole block. Only a change of bump mapping resets the clock;
// the other settings leave the time of day running.
void GraphicPreview::Apply(const ConfigRecord& block)
{
    WorldScene& s = *m_scene;
    // Levels 0 to 3 become 0, 3, 6 and 9.
    m_waterAnimation = 3 * std::clamp(block.TerrainAnimWater, 0, 3);
    s.SetWaterAnimation(m_waterAnimation);
    s.SetTransparentWater(block.TransparentWater);
    s.localLights = block.LocalLights;
    s.rain = block.WantRain;
    s.passFlags = 30 | (block.Want3DClouds ? WorldScene::kClouds : 0) | (block.WaterParticles ? WorldScene::kUnderwater : 0);
    s.SetDetailTextures(block.DetailTextures);
    s.caustics = block.Caustics;
    const bool embm = m_services.bumpCapable && block.EMBM;
    if (m_services.bumpCapable)
        s.SetBumpMapping(embm);
    if (embm != m_embm) {
        m_embm = embm;
        PickTime();
    }
}

// Picking the time anew drops whatever the clock had gained by running or by the hour keys.
void GraphicPreview::SetNight(bool on)
{
    m_night = on;
    PickTime();
}

void GraphicPreview::SetStorm(bool on)
{
    // A repeated request is ignored, so a storm cycle already under way is not started again.
    if (on == m_storm)
        return;
    m_storm = on;
    if (Environment* e = m_scene->GetEnvironment())
        on ? e->StartStormCycle() : e->StopStormCycle();
}

void GraphicPreview::PickTime() { m_clock = PickPreviewTime(m_underwater, m_night, m_embm); }

// Advances the clock by the real time passed, places camera and ship, and draws once. Returns the
// number of frames counted when a window completes, otherwise -1.
int32_t GraphicPreview::Frame(int64_t nowMs)
{
    // A clock that went back counts as no time.
    const int64_t elapsed = std::max<int64_t>(0, nowMs - m_lastTick);
    m_lastTick = nowMs;
    ++m_frames;
    m_accumulated += elapsed;
    // The scene works in seconds: 16 ms becomes a step of 0.016.
    const double step = static_cast<double>(elapsed) * 0.001;
    m_clock += step;
    int32_t rate = -1;
    if (m_accumulated >= kRateWindow) {
        rate = m_frames;
        m_frames = 0;
        // Subtracting the window, rather than zeroing, carries the surplus into the next count so
        // the windows do not drift.
        m_accumulated -= kRateWindow;
        // After a long pause the label counts from now, not for every second missed.
        m_accumulated = std::min(m_accumulated, kRateWindow - 1);
    }
    Camera& camera = *m_scene->GetCamera();
    // The camera is set afresh every frame, so nothing else can move it for longer than one frame.
    // Under water it looks from 50 below the surface, otherwise from 25 above.
    camera.x = 60000, camera.y = 48000;
    camera.z = m_underwater ? -50 : 25;
    camera.heading = m_underwater ? 180 : 55;
    camera.pitch = camera.roll = 0;
    camera.velocity[0] = camera.velocity[1] = camera.velocity[2] = 0;
    // The ship's motion depends on the clock alone. The two sines have periods of about 4.5 and
    // 5.7 seconds, so they drift in and out of step and the movement does not look mechanical.
    m_shipBlock[4] = std::sin(1.4 * m_clock);
    m_shipBlock[5] = 4 * std::sin(1.1 * m_clock);
    if (GxRenderer* r = m_services.renderer)
        r->SetViewport(m_services.x, m_services.y, m_services.width, m_services.height);
    // Guards the division below; with an empty picture size the scene keeps its previous aspect. A
    // 300 x 245 picture gives about 1.22.
    if (m_services.width > 0 && m_services.height > 0) {
        m_scene->viewportWidth = static_cast<float>(m_services.width);
        m_scene->viewportHeight = static_cast<float>(m_services.height);
        m_scene->aspect = static_cast<float>(m_services.width) / static_cast<float>(m_services.height);
    }
    // Update comes first with the same clock and step, so the frame drawn shows the state just
    // computed.
    m_scene->Update(m_clock, step);
    m_scene->Render(m_clock, step, false, 0, 3);
    return rate;
}
