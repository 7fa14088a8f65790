// The modules a WorldScene owns besides its objects, environment and camera: sea floor, sea
// surface, sky, lens flare, lightning, particles, smoke trails and wakes. Each is an interface its
// module implements; a scene without one skips it.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

class Environment;
class GxRenderer;
class WorldScene;
struct SceneObject;

// Where the camera is, for the modules that follow it.
struct CameraPose {
    double x, y, z, heading, pitch, roll;
    double originX, originY;
};

// Elevation, ice thickness, terrain type and ice height at a point; false outside the area.
using TerrainQuery = std::function<bool(double x, double y, bool detail, double* elevation, double* ice, int32_t* type, double* iceHeight)>;
using GroundHeightQuery = std::function<double(double x, double y)>;

class SeaFloorModule {
public:
    virtual ~SeaFloorModule() = default;
    // Height of the bottom at a point; false when there is no height source.
    virtual bool FloorHeight(double x, double y, double* height) = 0;
    virtual double WaterHeight(double x, double y) = 0;
    virtual double CellSize() = 0;
    virtual bool IsInIceTile(double x, double y) = 0;
    virtual void SetTransparentWater(bool on) = 0;
    virtual void SetWaterAnimation(int32_t level) = 0;
    virtual void SetDetailMode(int32_t mode) = 0;
    virtual void SetTerrainQuery(TerrainQuery query) = 0;
    virtual void SetGroundHeightQuery(GroundHeightQuery query) = 0;
    virtual void SetLodDistance(double distance) = 0;
    virtual void Update(const CameraPose& camera, double time) = 0;
    virtual void UpdateOrigin(const CameraPose& camera, double time) = 0;
    virtual void Draw(int32_t pass) = 0;
    virtual void SetFloorMesh(bool on) = 0;
    virtual void DrawUnderwaterEffects(double step) = 0;
    virtual void DrawIceSpikes() = 0;
};

class SeaSurfaceModule {
public:
    virtual ~SeaSurfaceModule() = default;
    virtual void SetTransparentWater(bool on) = 0;
    virtual void SetWaterAnimation(int32_t level) = 0;
    virtual void SetDetailMode(int32_t mode) = 0;
    virtual void SetBumpMapping(bool on) = 0;
    virtual void SetWaveTime(double time) = 0;
    virtual void UpdateAndDraw(const CameraPose& camera) = 0;
};

class SkyModule {
public:
    virtual ~SkyModule() = default;
    virtual void DrawBackground(double heading, double pitch, double roll) = 0;
    virtual void DrawCloudCeiling(double step, const CameraPose& camera) = 0;
    virtual void DrawClouds(double step, const CameraPose& camera) = 0;
    virtual void DrawRain(double step, const CameraPose& camera) = 0;
    virtual void DrawCloudLayers(double step, const CameraPose& camera) = 0;
};

class LensFlareModule {
public:
    virtual ~LensFlareModule() = default;
    virtual void Draw(const float sunDirection[3], double heading, double pitch, double roll, double intensity) = 0;
};

class LightningModule {
public:
    virtual ~LightningModule() = default;
    virtual void Update(double step) = 0;
    virtual void Strike(double x, double y, double branchThreshold) = 0;
    // Adds the strikes' lights from index first; answers the next free index.
    virtual int32_t AddLights(int32_t first) = 0;
    virtual void RemoveLights(int32_t first) = 0;
    virtual void Draw() = 0;
    // The camera's local origin, which positions reach the renderer relative to.
    virtual void SetOrigin(double, double) {}
};

class ParticleModule {
public:
    virtual ~ParticleModule() = default;
    virtual void Update(double step) = 0;
    virtual void Render(const CameraPose& camera, int32_t pass) = 0;
    virtual void DetachObject(SceneObject* object) = 0;
    virtual void AddExplosionLights(int32_t first, double originX, double originY) = 0;
    virtual void RemoveExplosionLights(int32_t first) = 0;
};

class SmokeTrailModule {
public:
    virtual ~SmokeTrailModule() = default;
    virtual void UpdateAll(double originX, double originY, double time, double step) = 0;
    virtual void RenderAll(GxRenderer* renderer, const CameraPose& camera) = 0;
    // The object is about to be freed: trails following it stop reading it.
    virtual void ObjectRemoved(const SceneObject*) {}
};

class WakeModule {
public:
    virtual ~WakeModule() = default;
    virtual void UpdateAll(double originX, double originY, double time, double step) = 0;
    virtual void RenderAll(GxRenderer* renderer, bool nearOnly) = 0;
    virtual void SetAllSolid(bool solid) = 0;
    // The object is about to be freed: wakes following it stop reading it.
    virtual void ObjectRemoved(const SceneObject*) {}
};

// Makers of the modules, filled in by the modules that exist; an empty maker leaves the module
// null. The scene calls them in its construction order.
struct WorldModuleMakers {
    std::function<std::unique_ptr<SeaFloorModule>(GxRenderer*, Environment*)> seaFloor;
    std::function<std::unique_ptr<LensFlareModule>(GxRenderer*)> lensFlare;
    std::function<std::unique_ptr<SkyModule>(GxRenderer*, Environment*)> sky;
    std::function<std::unique_ptr<LightningModule>(GxRenderer*, Environment*)> lightning;
    std::function<std::unique_ptr<SmokeTrailModule>()> smokeTrails;
    std::function<std::unique_ptr<ParticleModule>(GxRenderer*, SmokeTrailModule*)> particles;
    std::function<std::unique_ptr<WakeModule>(WorldScene*)> wakes;
    std::function<std::unique_ptr<SeaSurfaceModule>(WorldScene*, GxRenderer*, Environment*)> seaSurface;
};
