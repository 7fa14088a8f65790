// Construction, options, objects, the update order and the frame's passes.
#include "Velmora/world3d/WorldScene.h"

#include <algorithm>
#include <cmath>

#include "Utils/FastMath.h"
#include "Velmora/graphics/GxRenderer.h"

namespace {

// Builds and runs the 3D scene: the constructor wires renderer, environment, camera, modules and
// two object lists, and forwards pass options and camera moves to whichever of these exist. Update
// moves the camera first, because weather, lightning, wakes and trails all take its new place, and
// stores the time that Render later hands to the sea floor. Render then sets fog, projection and
// lights and draws its passes in a fixed order, in which the place of the water depends on whether
// it is transparent. Scene objects belong to the scene, but their coordinates stay in a block
// owned by the caller.
constexpr double kRadians = 0.017453292;

// Fields not set here stay zero through the value-initialisation. Diffuse and ambient get a fourth
// component of 1, while specular brings its own.
GxLight Directional(const float diffuse[3], const float specular[4], const float ambient[3], const float direction[3])
{
    GxLight l{};
    l.type = 3;
    for (int c = 0; c < 3; ++c) {
        l.diffuse[c] = diffuse[c];
        l.ambient[c] = ambient[c];
        l.direction[c] = direction[c];
    }
    l.diffuse[3] = l.ambient[3] = 1.0f;
    for (int c = 0; c < 4; ++c)
        l.specular[c] = specular[c];
    return l;
}

// A fog channel quantised to its 5-6-5 screen bits and lifted by 5 %.
uint32_t ClearChannel(float c, uint32_t lowBits)
{
    // The low bits dropped are 7 for red and blue, leaving five bits, and 3 for green, leaving
    // six. For c = 0.5 and lowBits = 7: 127.5 rounds to 128, the mask keeps 128, and 128 x 1.05 =
    // 134.4 gives 134. Full white gives 248 x 1.05 = 260.4, which is why the result is capped at
    // 255.
    const uint32_t q = static_cast<uint32_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0)) & ~lowBits;
    return std::min<uint32_t>(255, static_cast<uint32_t>(std::lround(q * 1.05)));
}

} // namespace

// The order matters, because later parts receive raw pointers to earlier ones: the environment
// goes to several makers, the sea floor to the camera, the smoke trails to the particles and the
// camera to both lists. The wake maker gets a scene whose object lists are still null, the sea
// surface maker a complete one. A zero height gives aspect 1, and a null or empty folder becomes
// the current directory.
WorldScene::WorldScene(GxRenderer* renderer, float width, float height, const char* folder, const WorldModuleMakers& makers)
    : viewportWidth(width), viewportHeight(height), aspect(height != 0 ? width / height : 1.0f), dataFolder(folder && *folder ? folder : "."),
      m_renderer(renderer)
{
    InitCosineTable();
    if (m_renderer) {
        m_renderer->nearPlane = 5.0f;
        m_renderer->farPlane = 32768.0f;
    }
    m_environment = std::make_unique<Environment>();
    if (makers.seaFloor)
        seaFloor = makers.seaFloor(renderer, m_environment.get());
    if (makers.lensFlare)
        lensFlare = makers.lensFlare(renderer);
    if (makers.sky)
        sky = makers.sky(renderer, m_environment.get());
    if (makers.lightning)
        lightning = makers.lightning(renderer, m_environment.get());
    m_camera = std::make_unique<Camera>(renderer, seaFloor.get(), dataFolder.c_str());
    if (makers.smokeTrails)
        smokeTrails = makers.smokeTrails();
    if (makers.particles)
        particles = makers.particles(renderer, smokeTrails.get());
    if (makers.wakes)
        wakes = makers.wakes(this);
    m_lists[0] = std::make_unique<SceneObjectList>(renderer, m_camera.get());
    m_lists[1] = std::make_unique<SceneObjectList>(renderer, m_camera.get());
    if (makers.seaSurface)
        seaSurface = makers.seaSurface(this, renderer, m_environment.get());
}

WorldScene::~WorldScene()
{
    // Objects the owner left behind go with the scene.
    for (int layer = 0; layer < 2; ++layer) {
        // A copy, because RemoveObject takes entries out of the list being walked. This loop must
        // run before the resets below, since RemoveObject still calls the particles, wakes, smoke
        // trails and camera. An object in both layers leaves both lists in the first round, so it
        // is not met twice.
        const std::vector<SceneObject*> left = m_lists[layer]->Objects();
        for (SceneObject* o : left)
            RemoveObject(o);
    }
    particles.reset();
    m_camera.reset();
    lightning.reset();
    sky.reset();
    lensFlare.reset();
    seaFloor.reset();
    m_environment.reset();
    smokeTrails.reset();
    wakes.reset();
    m_lists[0].reset();
    m_lists[1].reset();
    seaSurface.reset();
}

// The flag is kept as well as forwarded, because Render reads it to decide whether the water comes
// before the objects or between their two passes.
void WorldScene::SetTransparentWater(bool on)
{
    transparentWater = on;
    if (seaFloor)
        seaFloor->SetTransparentWater(on);
    if (wakes)
        wakes->SetAllSolid(on);
    if (seaSurface)
        seaSurface->SetTransparentWater(on);
}

void WorldScene::SetWaterAnimation(int32_t level)
{
    if (seaFloor)
        seaFloor->SetWaterAnimation(level);
    if (seaSurface)
        seaSurface->SetWaterAnimation(level);
}

// detailMode is read at the moment of the call, so a new value set afterwards is not passed on by
// itself.
void WorldScene::SetDetailTextures(bool on)
{
    if (seaFloor)
        seaFloor->SetDetailMode(on ? detailMode : 0);
    if (seaSurface)
        seaSurface->SetDetailMode(on ? detailMode : 0);
}

void WorldScene::SetBumpMapping(bool on)
{
    bumpMapping = on;
    if (seaSurface)
        seaSurface->SetBumpMapping(on);
}

// The sea floor is the only receiver. Without one the query is dropped and not kept for later.
void WorldScene::SetTerrainQuery(TerrainQuery query)
{
    if (seaFloor)
        seaFloor->SetTerrainQuery(std::move(query));
}

void WorldScene::SetGroundHeightQuery(GroundHeightQuery query)
{
    if (seaFloor)
        seaFloor->SetGroundHeightQuery(std::move(query));
}

void WorldScene::SetSeaFloorDistance(double distance)
{
    if (seaFloor)
        seaFloor->SetLodDistance(distance);
}

double WorldScene::GetWaterHeight(double x, double y) { return seaFloor ? seaFloor->WaterHeight(x, y) : 0.0; }
// Without a sea floor the queries still answer: height 0, cell size 1024 and no ice.
double WorldScene::GetSeaFloorCellSize() { return seaFloor ? seaFloor->CellSize() : 1024.0; }
bool WorldScene::IsInIceTile(double x, double y) { return seaFloor && seaFloor->IsInIceTile(x, y); }

void WorldScene::MoveCamera(double dx, double dy, double dz, bool relative) { m_camera->TranslateOffset(dx, dy, dz, relative); }
void WorldScene::TurnCamera(double degrees) { m_camera->AddYaw(degrees); }
void WorldScene::PitchCamera(double degrees) { m_camera->AddPitch(degrees); }
void WorldScene::RollCamera(double degrees) { m_camera->AddRoll(degrees); }
void WorldScene::ZoomCamera(double metres) { m_camera->AddDistance(metres); }
void WorldScene::SetCameraTarget(SceneObject* object) { m_camera->FollowObject(object); }

// Layer -1 means the current layer, and others are clamped, so 5 becomes 1 and -3 becomes 0. The
// lists hold plain pointers and the scene frees the object in RemoveObject. A null block gives
// null.
SceneObject* WorldScene::AddObject(double* block, int32_t typeMask, int32_t layer)
{
    if (!block)
        return nullptr;
    layer = layer == -1 ? currentLayer : std::clamp(layer, 0, 1);
    SceneObject* o = new SceneObject();
    // The object points into the caller's seven doubles, so it moves when the caller writes them,
    // with no further call. Freeing the block first would leave these pointers dangling.
    for (int i = 0; i < 7; ++i)
        o->value[i] = &block[i];
    o->size = 20.0;
    o->level = -1;
    o->typeMask = typeMask;
    o->layer = layer;
    o->preparedBuffers = true;
    // Looking down at a surface object.
    if (block[2] >= 0)
        o->savedView[1] = -10.0;
    m_lists[layer]->Add(o);
    return o;
}

// Everything that may still point at the object is told before the delete: particles, wakes,
// trails, both lists and the camera. A new holder of object pointers has to be added to this
// chain.
void WorldScene::RemoveObject(SceneObject* object)
{
    if (!object)
        return;
    if (particles)
        particles->DetachObject(object);
    if (wakes)
        wakes->ObjectRemoved(object);
    if (smokeTrails)
        smokeTrails->ObjectRemoved(object);
    // Both lists are asked, whether or not the object was added to the second one. The flag tells
    // the object's home list from the other.
    const int32_t own = object->layer == 1 ? 1 : 0;
    m_lists[own]->Remove(object, true);
    m_lists[1 - own]->Remove(object, false);
    m_camera->OnObjectRemoved(object);
    delete object;
}

// Only the list changes. object->layer keeps the home layer, which RemoveObject needs to tell the
// two lists apart.
void WorldScene::AddObjectToOtherLayer(SceneObject* object)
{
    if (!object)
        return;
    object->inBothLayers = true;
    m_lists[object->layer == 1 ? 0 : 1]->Add(object);
}

// Here -1 does not mean the current layer: whatever is not 1 counts as layer 0.
bool WorldScene::ObjectsCollide(SceneObject* a, SceneObject* b, int32_t layer)
{
    return m_lists[layer == 1 ? 1 : 0]->Collide(a, b);
}

namespace {

// -1 picks the current layer and the rest is clamped: -2 gives 0, 7 gives 1.
int32_t PartLayer(int32_t layer, int32_t current)
{
    if (layer == -1)
        return current;
    return layer > 1 ? 1 : layer < 0 ? 0 : layer;
}

} // namespace

ObjectPart* WorldScene::AddObjectPart(SceneObject* object, const ObjectPart& part, int32_t layer)
{
    return m_lists[PartLayer(layer, currentLayer)]->AppendPart(object, part);
}

ObjectPart* WorldScene::NewObjectPart(SceneObject* object, ObjectPart** out, int32_t layer)
{
    return m_lists[PartLayer(layer, currentLayer)]->AppendEmptyPart(object, out);
}

// The comma keeps both assignments under the one test. data is stored as a plain pointer and must
// stay valid as long as the object can be drawn.
void WorldScene::SetObjectPreDrawCallback(SceneObject* object, SceneObjectCallback function, void* data)
{
    if (object)
        object->preDraw = function, object->preDrawData = data;
}

void WorldScene::SetObjectCallbacks(SceneObject* object, SceneObjectCallback function, void* data)
{
    if (object)
        object->postDraw = function, object->postDrawData = data;
}

// Unlike the calls that take a layer, -1 has no special meaning here and gives layer 0.
void WorldScene::SetLayer(int32_t layer) { currentLayer = layer < 0 ? 0 : layer >= 2 ? 1 : layer; }

void WorldScene::SetFullDetail(bool value, int32_t layer)
{
    const int32_t l = layer == -1 ? currentLayer : layer < -1 ? 0 : layer > 1 ? 1 : layer;
    m_lists[l]->fullDetail = value;
}

// A copy by value. Render takes it once, so its passes agree on one camera place.
CameraPose WorldScene::Pose() const
{
    const Camera& c = *m_camera;
    return {c.x, c.y, c.z, c.heading, c.pitch, c.roll, c.origin[0], c.origin[1]};
}

// The camera goes first, since the environment takes its height and the strikes, wakes and trails
// its position or origin. The environment goes before the weather test, which reads its result.
void WorldScene::Update(double time, double step)
{
    m_camera->Update(step);
    updateTime = time;
    m_environment->Update(time, step, latitude, static_cast<double>(dayOfYear), m_camera->z);
    if (seaSurface)
        seaSurface->SetWaveTime(updateTime);
    if (lightning)
        lightning->Update(step);
    // With draws spread evenly over 0 to 1, about one update in 400 strikes, and only in weather 3
    // with time moving. The chance is per update, not per second, so it depends on how often
    // Update is called.
    if (m_environment->weather == 3 && step > 0 && Uniform() * 400 > 399) {
        // The draws are made even without a lightning module, so the random sequence does not
        // depend on having one.
        const double r1 = Uniform(), r2 = Uniform(), r3 = Uniform();
        const double b = std::round(r1 * 360);
        // x and y use separate distances, each at least 500 before the sine or cosine. With r1 =
        // 0.25 the bearing is 90, and r3 = 0.5 with a far plane of 32768 puts the strike 16884
        // away along x and about 0 along y.
        const double x = m_camera->x + (r3 * farPlane + 500) * TableSin(b);
        const double y = m_camera->y + (r2 * farPlane + 500) * TableCos(b);
        const double threshold = 0.95 + 0.05 * Uniform();
        if (lightning)
            lightning->Strike(x, y, threshold);
    }
    const double ox = m_camera->origin[0], oy = m_camera->origin[1];
    if (wakes)
        wakes->UpdateAll(ox, oy, updateTime, step);
    if (smokeTrails)
        smokeTrails->UpdateAll(ox, oy, updateTime, step);
    if (particles)
        particles->Update(step);
    m_lists[0]->ClearFrameFlags();
    m_lists[1]->ClearFrameFlags();
}

// A weak bluish light from below in slot 1. Night vision skips it, so the green light in slot 0
// stays alone. The renderer is not tested here, because Render has already done so.
void WorldScene::SetFillLight()
{
    if (passFlags & kNightVision)
        return;
    const float diffuse[3] = {0.32f, 0.32f, 0.5f}, specular[4] = {0.15f, 0.15f, 0.25f, 1}, ambient[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    const GxLight l = Directional(diffuse, specular, ambient, up);
    m_renderer->SetLight(1, &l);
}

// With layer 1 current and showDead set, layer 0 is drawn too, with 0x40 added to the mask: 48
// becomes 112. Render prepares that list's visibility under the same condition, and the two tests
// must stay alike.
void WorldScene::DrawObjects(int32_t mask, double step)
{
    m_lists[currentLayer]->Draw(mask, step);
    if (currentLayer == 1 && showDead)
        m_lists[0]->Draw(mask | 0x40, step);
}

// Slots 0 and 1 belong to the sun and the fill light, so local lights start at 2. If lightning
// answers 4, explosions begin at 4. They are added only when the sun does not light the scene and
// the camera is above the water.
void WorldScene::AddLocalLights(int32_t* next, bool* explosions)
{
    *next = 2;
    *explosions = false;
    if (!localLights)
        return;
    if (lightning)
        *next = lightning->AddLights(2);
    if (!m_environment->sunlit && m_camera->z > 0 && particles) {
        particles->AddExplosionLights(*next, m_camera->origin[0], m_camera->origin[1]);
        *explosions = true;
    }
}

// Needs the index and flag that AddLocalLights gave, as the conditions there are not tested again.
void WorldScene::RemoveLocalLights(int32_t next, bool explosions)
{
    if (!localLights)
        return;
    if (lightning)
        lightning->RemoveLights(2);
    if (explosions && particles)
        particles->RemoveExplosionLights(next);
}

// farPlane is changed for the frame and restored at the end, so a return added in between would
// leave the scene with the shortened distance.
void WorldScene::Render(double, double step, bool useGivenColour, uint32_t givenColour, uint8_t clearFlags)
{
    if (!m_renderer)
        return;
    GxRenderer& r = *m_renderer;
    const Environment& env = *m_environment;
    const Camera& cam = *m_camera;
    const float configuredFar = farPlane;
    // A station's view sets the scene's far plane for its own frame; the renderer keeps its own.
    const float rendererFar = r.farPlane;
    float fogStart = 3000, density = 0.00015f;
    m_fog[0] = env.fog[0], m_fog[1] = env.fog[1], m_fog[2] = env.fog[2];
    // From a far plane of 32768, a camera above heavy cloud sees 13107.2 and one under water 8192.
    // Above the cloud the fog turns grey, since all three channels come from the red one.
    if (cam.z > env.cloudHeight && env.weather >= 2) {
        farPlane = configuredFar * 0.4f;
        m_fog[0] = m_fog[1] = m_fog[2] = env.fog[0] * 0.66f;
        fogStart = 1000, density = 0.0005f;
    } else if (cam.z < 0) {
        farPlane = configuredFar * 0.25f;
        fogStart = 150, density = 0.01f;
    }
    // Kept separately, because farPlane itself is back at its configured value after the frame.
    lastFrameFar = farPlane;

    *m_clearTarget = useGivenColour ? givenColour
                                    : 0xFF000000u | ClearChannel(m_fog[0], 7) << 16 | ClearChannel(m_fog[1], 3) << 8 | ClearChannel(m_fog[2], 7);

    // Clear gets only flags, so the colour has to be in the clear target before this point.
    r.BeginScene();
    r.Clear(clearFlags);
    // A field of view of exactly 0 selects the orthographic view with the four ortho bounds.
    if (fieldOfView == 0)
        r.SetOrthographic(orthoLeft, orthoRight, orthoTop, orthoBottom, nearPlane, farPlane);
    else
        r.SetPerspective(static_cast<float>(fieldOfView * kRadians), aspect, nearPlane, farPlane);
    r.SetLighting(1);
    r.SetZTestLessEqual(1);
    r.SetZWrite(1);
    const CameraPose pose = Pose();
    if (!(passFlags & kNightVision) && sky)
        sky->DrawBackground(cam.heading, cam.pitch, cam.roll);
    // With kNoFog this turns fog off, so the passes can call the pair around the sky without
    // testing the flag. farPlane is captured by reference and is the shortened one.
    auto fogOn = [&] {
        if (passFlags & kNoFog)
            r.SetFog(0, 0, 0, 0, 0, 0, 0);
        else
            r.SetFog(2, m_fog[0], m_fog[1], m_fog[2], fogStart, farPlane, density);
    };
    auto fogOff = [&] {
        if (!(passFlags & kNoFog))
            r.SetFog(0, 0, 0, 0, 0, 0, 0);
    };
    fogOn();

    // Light 0: the sun, or a green light from above for night vision.
    if (passFlags & kNightVision) {
        const float diffuse[3] = {0, 2, 0}, specular[4] = {0, 0.72f, 0, 1}, ambient[3] = {0, 1, 0}, down[3] = {0, -1, 0};
        const GxLight l = Directional(diffuse, specular, ambient, down);
        r.SetLight(0, &l);
    } else {
        const float diffuse[3] = {env.sun[0] * 1.3f, env.sun[1] * 1.3f, env.sun[2] * 1.3f};
        const float ambient[3] = {env.ambient[0] * 1.7f, env.ambient[1] * 1.7f, env.ambient[2] * 1.7f};
        const float specular[4] = {0.72f, 0.72f, 0.72f, 1};
        GxLight l = Directional(diffuse, specular, ambient, env.lightDirection);
        // Replaces the 1 that Directional puts there with the environment's own value.
        l.ambient[3] = env.ambient[3];
        r.SetLight(0, &l);
    }

    m_camera->ApplyView();
    r.MatrixMode(0);
    r.PushIdentity();

    // Each list that DrawObjects will draw needs its visibility first. 63 covers the two object
    // passes, 48 and 15, and 127 adds the 0x40 used for layer 0 behind layer 1.
    if (currentLayer == 0) {
        m_lists[0]->UpdateVisibility(63, step);
    } else {
        m_lists[1]->UpdateVisibility(63, step);
        if (showDead)
            m_lists[0]->UpdateVisibility(127, step);
    }
    if (lightning)
        lightning->SetOrigin(cam.origin[0], cam.origin[1]);
    int32_t lightIndex = 2;
    bool explosions = false;
    AddLocalLights(&lightIndex, &explosions);

    const bool sonar = (passFlags & kSonar) != 0;
    if (seaFloor) {
        // The sonar view moves only the sea floor's origin, and the floor and water passes below
        // are skipped for it.
        if (sonar)
            seaFloor->UpdateOrigin(pose, updateTime);
        else
            seaFloor->Update(pose, updateTime);
    }
    // Runs at most once a frame: before the objects when the water is opaque, between the two
    // object passes when it is transparent.
    auto drawWater = [&] {
        if (seaFloor)
            seaFloor->Draw(2);
        if (seaSurface)
            seaSurface->UpdateAndDraw(pose);
    };
    if (!sonar) {
        if (seaFloor) {
            // The floor mesh is switched off just for this draw and must be switched on again, or
            // later frames from other camera modes would lack it.
            const bool mounted = cam.mode == 7;
            if (mounted)
                seaFloor->SetFloorMesh(false);
            seaFloor->Draw(1);
            if (mounted)
                seaFloor->SetFloorMesh(true);
        }
        if (!transparentWater)
            drawWater();
    }
    if (!transparentWater && wakes)
        wakes->RenderAll(m_renderer, currentLayer == 1);
    if ((passFlags & kParticlesFirst) && particles)
        particles->Render(pose, 2);
    const bool surfaceCamera = cam.z >= 0;
    // Seen from below, the cloud ceiling is drawn before the objects. From its height or above it
    // comes after them, near the end of the frame.
    if (surfaceCamera && cam.z < env.cloudHeight && sky) {
        fogOff();
        sky->DrawCloudCeiling(step, pose);
        fogOn();
    }
    // The local lights stay on through the object passes: a flash or a night explosion lights the
    // hulls near it as well as the water.
    if (cam.z > 0 && lightning) {
        fogOff();
        lightning->Draw();
        fogOn();
    }

    const int32_t causticBit = caustics ? 0x80 : 0;
    SetFillLight();
    // Objects are drawn in two groups, bits 48 and then bits 15, so that transparent water can be
    // drawn over the first and under the second.
    DrawObjects(48 | causticBit, step);
    // The fill light is meant for objects only, so it goes off before the wakes and water and is
    // set again for the second group.
    r.DisableLight(1);
    if (transparentWater && wakes)
        wakes->RenderAll(m_renderer, currentLayer == 1);
    if (transparentWater && !sonar)
        drawWater();
    SetFillLight();
    DrawObjects(15 | causticBit, step);
    r.DisableLight(1);
    RemoveLocalLights(lightIndex, explosions);

    if ((passFlags & kUnderwater) && seaFloor)
        seaFloor->DrawUnderwaterEffects(step);
    // The push and pop keep the blending from reaching the passes that follow.
    r.PushRenderState();
    r.SetAlphaBlend(1);
    if (seaFloor)
        seaFloor->DrawIceSpikes();
    r.PopRenderState();
    // Fog stays off for the rest of the frame, so clouds, particles, smoke and rain are drawn
    // without it.
    r.SetFog(0, 0, 0, 0, 0, 0, 0);
    if ((passFlags & kClouds) && env.weather < 2 && sky)
        sky->DrawClouds(step, pose);
    if ((passFlags & kParticlesSecond) && particles)
        particles->Render(pose, 1);
    if ((passFlags & kSmokeTrails) && smokeTrails)
        smokeTrails->RenderAll(m_renderer, pose);
    if (cam.z >= env.cloudHeight && sky)
        sky->DrawCloudCeiling(step, pose);
    if (rain && env.storm && surfaceCamera && cam.z < env.cloudHeight && sky)
        sky->DrawRain(step, pose);
    if (env.weather > 0 && sky)
        sky->DrawCloudLayers(step, pose);
    const float sunY = env.sunDirection[1];
    if (env.sunlit && (env.weather < 2 || cam.z >= env.cloudHeight) && sunY >= 0 && lensFlare) {
        // Full strength from a sun height of 0.2, then falling in proportion to a floor of 0.2:
        // 0.1 gives 0.5, and 0.02 would give 0.1 and is raised to 0.2.
        const double intensity = sunY >= 0.2f ? 1.0 : 5 * sunY >= 0.2f ? 5 * sunY : 0.2;
        const float direction[3] = {env.sunDirection[0] * 50, env.sunDirection[1] * 50, env.sunDirection[2] * 50};
        lensFlare->Draw(direction, -cam.heading, cam.pitch, cam.roll, intensity);
    }
    // Batched drawing has to go out while the matrix pushed above is still in place and the scene
    // is open.
    r.FlushBatches();
    r.PopMatrix();
    r.EndScene();
    farPlane = configuredFar;
    r.farPlane = rendererFar;
    // Cleared only after the passes, so modules holding the environment can still see the change
    // during this frame.
    m_environment->lightingChanged = 0;
}
