// The game's single handle on the 3D world of a mission: the scene bound to the renderer, the
// mission's terrain and the graphics options, its update throttled from the game's frame, and
// beside it the collision grid, the ice field round the own ship and the stations' view
// renderer. What it needs of the game arrives in one record at creation.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Velmora/world3d/WorldModules.h"

class GxRenderer;
class IceField;
class WorldScene;

// The Graphics keys the world view applies.
struct WorldGraphicsOptions {
    int32_t terrainAnimWater = 2;
    bool transparentWater = false, localLights = true, wantRain = true, showTheDead = false;
    bool detailTextures = false, caustics = true, embm = false;
    // Read by the views when they choose their pass flags.
    bool want3DClouds = false, waterParticles = true;
};

struct WorldViewServices {
    GxRenderer* renderer = nullptr;
    // The screen mode's size, the root install folder and the mission's latitude.
    int32_t width = 800, height = 600;
    std::string dataFolder;
    WorldModuleMakers makers;
    TerrainQuery terrain;
    GroundHeightQuery ground;
    // The own ship's position; false while there is none (the ice field waits for it).
    std::function<bool(double* x, double* y)> ownShip;
    // The renderer's clear colour, which the scene's fog sets (null: the scene keeps its own).
    uint32_t* clearColour = nullptr;
    // The device's detail-texture mode and bump-mapping support, recorded at start-up.
    int32_t detailMode = 1;
    bool bumpCapable = false;
    // The current options; writeAnimWater stores the clamped TerrainAnimWater back.
    std::function<WorldGraphicsOptions()> readOptions;
    std::function<void(int32_t)> writeAnimWater;
};

class WorldView {
public:
    explicit WorldView(const WorldViewServices& services);
    ~WorldView();
    WorldView(const WorldView&) = delete;
    WorldView& operator=(const WorldView&) = delete;

    // Each 3D view sets its own rectangle before it renders.
    void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
    // From the game's frame: the scene advances at most once every 0.25 s of time of day.
    void Update(double timeOfDay, double step);
    void ApplyGraphicsSettings();

    WorldScene* Scene() { return m_scene.get(); }
    GxRenderer* Renderer() { return m_services.renderer; }
    IceField* Ice() { return m_ice; }
    const WorldGraphicsOptions& Options() const { return m_options; }
    int32_t viewportX = 0, viewportY = 0, viewportWidth = 0, viewportHeight = 0;

private:
    friend bool CreateWorldView(const WorldViewServices&);
    friend void DestroyWorldView();
    WorldViewServices m_services;
    std::unique_ptr<WorldScene> m_scene;
    WorldGraphicsOptions m_options;
    IceField* m_ice = nullptr;
    double m_lastUpdate = -1;
};

// Creates the world view, the collision grid, the ice field and the view renderer; false when
// one exists already or the scene could not be made.
bool CreateWorldView(const WorldViewServices& services);
// Destroys the ice field, the collision grid, the mission's set pieces, the view renderer and
// the world view, in that order.
void DestroyWorldView();
WorldView* GetWorldView();
// After an options change: applies them when the world view exists.
void ApplyGraphicsSettingsToWorld();
