// What makes the view under water: shafts of sunlight hanging from the surface, specks of matter
// drifting round the camera, and ice spikes under the canopy. The sea floor owns and runs them;
// they draw nothing while the camera is above water.
#pragma once
#include <array>
#include <cstdint>

#include "Velmora/world3d/WorldMath.h"
#include "Velmora/world3d/WorldModules.h"
#include "platform/Rand15.h"

class Environment;
class GxRenderer;
class J3dModel;
struct TextureRef;

struct LightRay {
    bool active = false;
    double x = 0, y = 0, depth = 0, rate = 0, phase = 0;
    uint32_t colour = 0;
    double alpha = 0;
};

struct FloatingSpeck {
    double x = 0, y = 0, z = 0;
    double velocity[3] = {};
    double rate = 0, phase = 0, fade = 0;
    uint32_t colour = 0;
    float size = 0;
};

struct IceSpike {
    bool active = false;
    double x = 0, y = 0, depth = 0, rotation = 0, alpha = 0;
};

class UnderwaterEffects {
public:
    static constexpr int32_t kRays = 10, kSpecks = 25, kSpikes = 20;

    UnderwaterEffects(GxRenderer* renderer, Environment* environment);
    ~UnderwaterEffects();
    UnderwaterEffects(const UnderwaterEffects&) = delete;
    UnderwaterEffects& operator=(const UnderwaterEffects&) = delete;

    void SetTerrainQuery(TerrainQuery query) { m_query = std::move(query); }
    // The camera is under water when these are called.
    void DrawUnderwaterEffects(double step, const CameraPose& camera);
    void DrawIceSpikes(const CameraPose& camera);

    void UpdateRays(double step, const CameraPose& camera);
    void UpdateSpecks(double step, const CameraPose& camera);
    void UpdateSpikes(const CameraPose& camera);

    const std::array<LightRay, kRays>& Rays() const { return m_rays; }
    const std::array<FloatingSpeck, kSpecks>& Specks() const { return m_specks; }
    const std::array<IceSpike, kSpikes>& Spikes() const { return m_spikes; }
    // Rays, specks and spikes drawn by the last frame.
    int32_t raysDrawn = 0, specksDrawn = 0, spikesDrawn = 0;

private:
    double Random() { return m_random.Next() / 32767.0; }

    GxRenderer* m_renderer;
    Environment* m_environment;
    TerrainQuery m_query;
    TextureRef* m_rayTexture = nullptr;
    TextureRef* m_speckTexture = nullptr;
    J3dModel* m_spikeModel = nullptr;
    TiledScatter m_scatter{20, 2400, 103};
    std::array<LightRay, kRays> m_rays{};
    std::array<FloatingSpeck, kSpecks> m_specks{};
    std::array<IceSpike, kSpikes> m_spikes{};
    platform::Rand15 m_random;
};

// One ray quad: a sheet across the view, 1.3 times wider at the surface than at its foot,
// slanted along the light's horizontal direction (lx, ly).
void DrawLightRay(GxRenderer* renderer, float x, float surface, float y, float heading, float width, float depth, float lx, float ly, uint32_t colour);
