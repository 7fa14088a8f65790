// What lies above the sea: the dome coloured from the environment, the stars, the sun with its
// horizon mask, the cloud ceiling, the screen-filling cloud and rain layers, and the fair-weather
// clouds. Everything that moves advances inside the draw passes by the frame step.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "Velmora/graphics/GxRenderer.h"
#include "Velmora/world3d/SkyCloud.h"
#include "Velmora/world3d/WorldModules.h"
#include "platform/Rand15.h"

class Sky final : public SkyModule {
public:
    static constexpr int32_t kDomeVertices = 84, kDomeIndices = 432, kStars = 100, kClouds = 5;

    Sky(GxRenderer* renderer, Environment* environment, uint32_t seed = 1);
    ~Sky() override;
    Sky(const Sky&) = delete;
    Sky& operator=(const Sky&) = delete;

    void DrawBackground(double heading, double pitch, double roll) override;
    void DrawCloudCeiling(double step, const CameraPose& camera) override;
    void DrawClouds(double step, const CameraPose& camera) override;
    void DrawRain(double step, const CameraPose& camera) override;
    void DrawCloudLayers(double step, const CameraPose& camera) override;

    // A cloud layer's depth brought back into 1..200 (true when it left the range).
    static bool WrapCloudLayerDepth(float& depth);
    // A rain layer's depth brought back into 30..240, leaving at one end for the other.
    static bool WrapRainDepth(float& depth);

    struct ScreenLayer {
        float depth, u, v;
    };
    ScreenLayer cloudLayers[2] = {{50, 0, 0}, {150, 0.5f, 0.5f}};
    ScreenLayer rainLayers[3] = {{40, 0, 0}, {107, 0.33f, 0.33f}, {172, 0.66f, 0.66f}};
    // The dome as last coloured (the buffer's copy, drawn from here when there is no buffer).
    GxColoredVertex dome[kDomeVertices];
    std::vector<std::unique_ptr<SkyCloud>> clouds;

private:
    void RecolourDome();
    void DrawScreenLayer(float z, uint32_t colour, const float uv[4]);
    void NewOffset(ScreenLayer& layer);

    GxRenderer* m_renderer;
    Environment* m_environment;
    platform::Rand15 m_random;
    GxVertexBuffer* m_domeBuffer = nullptr;
    GxIndexBuffer* m_domeIndexBuffer = nullptr;
    uint16_t m_domeIndices[kDomeIndices];
    GxColoredVertex m_stars[kStars];
    uint16_t m_starIndices[kStars];
    TextureRef* m_cld3 = nullptr;
    TextureRef* m_cld4 = nullptr;
    TextureRef* m_rain = nullptr;
    TextureRef* m_flare = nullptr;
    TextureRef* m_volCloud = nullptr;
    bool m_ceilingBuilt = false;
    GxColoredVertex m_ceilingTemplate[17];
    GxColoredVertex m_ceiling[17];
    uint16_t m_ceilingIndices[72];
    float m_scrollU = 0, m_scrollV = 0;
    double m_layerPrevious[3] = {};
    double m_rainPrevious[3] = {};
};
