// Lightning of a storm: each strike grows a random branching tree of line segments from the
// cloud base to the sea, flickers for a fraction of a second and lights the scene with one point
// light, never past the renderer's last light.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "Velmora/graphics/GxRenderer.h"
#include "Velmora/world3d/WorldModules.h"
#include "platform/Rand15.h"

class LightningBolt {
public:
    static constexpr int32_t kMaxVertices = 100, kMaxIndices = 200;

    LightningBolt(GxRenderer* renderer, Environment* environment, platform::Rand15* random, double x, double y, double threshold);
    // False once its life has run out.
    bool Update(double step);
    void Draw(double originX, double originY);

    double x, y, middleHeight;
    GxColoredVertex vertices[kMaxVertices];
    uint16_t indices[kMaxIndices];
    int32_t vertexCount = 0, indexCount = 0;
    double lifeLeft = 0, segment = 0, threshold;

private:
    struct Step {
        double x, y, h;
    };
    void Generate();
    void GrowBranch(int32_t parent, Step p, Step d, int32_t depth);
    int32_t Append(const Step& at, uint32_t colour);
    double R() { return m_random->Next() / 32767.0; }

    GxRenderer* m_renderer;
    Environment* m_environment;
    platform::Rand15* m_random;
};

class Lightning final : public LightningModule {
public:
    // The renderer's lights run from 0 to this index.
    static constexpr int32_t kLastLight = 7;

    Lightning(GxRenderer* renderer, Environment* environment, uint32_t seed = 1);
    void Update(double step) override;
    void Strike(double x, double y, double branchThreshold) override;
    int32_t AddLights(int32_t first) override;
    void RemoveLights(int32_t first) override;
    void Draw() override;
    void SetOrigin(double x, double y) override { m_originX = x, m_originY = y; }

    std::vector<std::unique_ptr<LightningBolt>> bolts;

private:
    GxRenderer* m_renderer;
    Environment* m_environment;
    platform::Rand15 m_random;
    double m_originX = 0, m_originY = 0;
};
