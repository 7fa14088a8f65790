// The ocean seen from above: 17 x 17 tiles of 4096 m round the camera, refined by distance,
// lifted by the wave sum and drawn from one buffer pair per frame with the water texture and a
// detail layer or bump-mapped sun glint.
#pragma once
#include <cstdint>

#include "Velmora/graphics/GxRenderer.h"
#include "Velmora/world3d/TiledGrid.h"
#include "Velmora/world3d/WorldModules.h"
#include "platform/Rand15.h"

class Environment;

class SeaSurface final : public LodGrid, public SeaSurfaceModule {
public:
    static constexpr int32_t kBufferEntries = 6400;

    SeaSurface(WorldScene* scene, GxRenderer* renderer, Environment* environment);
    ~SeaSurface() override;

    void SetTransparentWater(bool on) override;
    void SetWaterAnimation(int32_t level) override;
    void SetDetailMode(int32_t mode) override { detailMode = mode; }
    void SetBumpMapping(bool on) override { bumpMapping = on; }
    void SetWaveTime(double time) override { m_waveTime = time; }
    void UpdateAndDraw(const CameraPose& camera) override;

    void UpdateTiles() override;
    // Fills the buffers from this frame's triangles and draws them.
    void Render() override;
    // Draws the buffers as the last Render filled them (a replay of the frame's draw).
    void DrawFilled();
    void RenderTriangle(TriNode* node, int32_t lx, int32_t ly, float lh, int32_t rx, int32_t ry, float rh, int32_t ax, int32_t ay,
                        float ah) override;

    // The surface's height at a world point (0 on every tile edge).
    float HeightAt(int32_t x, int32_t y) const;
    // The mode the next draw uses: the detail mode, or 3 for the bump-mapped glint.
    int32_t DrawingMode() const;
    int32_t VertexCount() const { return m_vertexCount; }
    int32_t IndexCount() const { return m_indexCount; }
    bool WavesOn() const { return m_waves; }
    TextureRef* GlintTexture() const { return m_glint; }
    const GxMaterial& Material() const { return m_material; }

    int32_t detailMode = 0;
    bool bumpMapping = false;

private:
    void RefreshGlint();

    WorldScene* m_scene;
    Environment* m_environment;
    bool m_waves = true;
    float m_amplitude = 0;
    double m_waveTime = 0;
    GxMaterial m_material{};
    TextureRef* m_water = nullptr;
    TextureRef* m_bump = nullptr;
    TextureRef* m_glint = nullptr;
    GxVertexBuffer* m_vertices = nullptr;
    GxIndexBuffer* m_indices = nullptr;
    GxVertex2UV* m_vertexWrite = nullptr;
    uint16_t* m_indexWrite = nullptr;
    int32_t m_vertexCount = 0, m_indexCount = 0;
    bool m_fullReported = false;
    platform::Rand15 m_random;
};
