// The one 3D world of a mission: environment, camera, two layers of scene objects and the
// modules of sea, sky and effects. Update advances them once per world step; Render draws one
// frame in a fixed order of passes chosen by a flag word. Modules that do not exist are skipped.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "Velmora/world3d/Camera.h"
#include "Velmora/world3d/Environment.h"
#include "Velmora/world3d/SceneObjectList.h"
#include "Velmora/world3d/WorldModules.h"
#include "platform/Rand15.h"

class GxRenderer;

class WorldScene {
public:
    // Pass flags of Render.
    static constexpr int32_t kClouds = 0x01, kParticlesFirst = 0x04, kParticlesSecond = 0x08, kSmokeTrails = 0x10, kUnderwater = 0x20,
                             kNightVision = 0x40, kNoFog = 0x80, kSonar = 0x100;

    WorldScene(GxRenderer* renderer, float viewportWidth, float viewportHeight, const char* dataFolder,
               const WorldModuleMakers& makers = {});
    virtual ~WorldScene();
    WorldScene(const WorldScene&) = delete;
    WorldScene& operator=(const WorldScene&) = delete;

    // Options.
    void SetTransparentWater(bool on);
    void SetWaterAnimation(int32_t level);
    void SetDetailTextures(bool on);
    void SetBumpMapping(bool on);
    void SetClearColorTarget(uint32_t* target) { m_clearTarget = target ? target : &m_ownColour; }
    void SetTerrainQuery(TerrainQuery query);
    void SetGroundHeightQuery(GroundHeightQuery query);
    void SetSeaFloorDistance(double distance);

    // Queries.
    double GetWaterHeight(double x, double y);
    double GetSeaFloorCellSize();
    bool IsInIceTile(double x, double y);
    SceneObject* GetCameraTarget() const { return m_camera ? m_camera->followed : nullptr; }

    // Camera forwards.
    void MoveCamera(double dx, double dy, double dz, bool relative);
    void TurnCamera(double degrees);
    void PitchCamera(double degrees);
    void RollCamera(double degrees);
    void ZoomCamera(double metres);
    void SetCameraTarget(SceneObject* object);

    // Objects. block: seven doubles the caller keeps alive while the object exists.
    SceneObject* AddObject(double* block, int32_t typeMask, int32_t layer);
    void RemoveObject(SceneObject* object);
    void AddObjectToOtherLayer(SceneObject* object);
    bool ObjectsCollide(SceneObject* a, SceneObject* b, int32_t layer);
    ObjectPart* AddObjectPart(SceneObject* object, const ObjectPart& part, int32_t layer);
    ObjectPart* NewObjectPart(SceneObject* object, ObjectPart** out, int32_t layer);
    void SetObjectPreDrawCallback(SceneObject* object, SceneObjectCallback function, void* data);
    void SetObjectCallbacks(SceneObject* object, SceneObjectCallback function, void* data);
    void SetLayer(int32_t layer);
    void SetFullDetail(bool value, int32_t layer);

    void Update(double timeOfDay, double step);
    void Render(double timeOfDay, double step, bool useGivenColour, uint32_t givenColour, uint8_t clearFlags);

    Environment* GetEnvironment() { return m_environment.get(); }
    GxRenderer* Renderer() const { return m_renderer; }
    Camera* GetCamera() { return m_camera.get(); }
    SceneObjectList* List(int32_t layer) { return layer == 1 ? m_lists[1].get() : m_lists[0].get(); }
    uint32_t ClearColour() const { return *m_clearTarget; }
    // The fog of the last frame (red, green, blue).
    const float* FogColour() const { return m_fog; }
    CameraPose Pose() const;

    int32_t passFlags = 0;
    float viewportWidth, viewportHeight;
    float fieldOfView = 60.0f;
    float nearPlane = 5.0f, farPlane = 32768.0f;
    float orthoLeft = 0, orthoRight = 0, orthoTop = 0, orthoBottom = 0;
    float aspect;
    bool localLights = true;
    bool transparentWater = false;
    bool rain = true;
    int32_t currentLayer = 0;
    double updateTime = 0;
    bool showDead = false;
    int32_t detailMode = 1;
    bool caustics = false;
    bool bumpMapping = false;
    double latitude = 0, longitude = 0;
    int32_t dayOfYear = 0;
    std::string dataFolder;
    // The far plane Render used for its last frame.
    float lastFrameFar = 0;

    std::unique_ptr<ParticleModule> particles;
    std::unique_ptr<SeaFloorModule> seaFloor;
    std::unique_ptr<SmokeTrailModule> smokeTrails;
    std::unique_ptr<WakeModule> wakes;
    std::unique_ptr<SeaSurfaceModule> seaSurface;
    std::unique_ptr<LensFlareModule> lensFlare;
    std::unique_ptr<SkyModule> sky;
    std::unique_ptr<LightningModule> lightning;

private:
    double Uniform() { return m_random.Next() / 32767.0; }
    void SetFillLight();
    void DrawObjects(int32_t mask, double step);
    void AddLocalLights(int32_t* next, bool* explosions);
    void RemoveLocalLights(int32_t next, bool explosions);

    GxRenderer* m_renderer;
    std::unique_ptr<Environment> m_environment;
    std::unique_ptr<Camera> m_camera;
    std::unique_ptr<SceneObjectList> m_lists[2];
    uint32_t m_ownColour = 0;
    uint32_t* m_clearTarget = &m_ownColour;
    float m_fog[3] = {};
    platform::Rand15 m_random;
};
