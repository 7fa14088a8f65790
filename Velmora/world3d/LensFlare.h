// The sun's lens flare: tinted discs and rings along the line from the sun through the view's
// centre, drawn while the sun is in view.
#pragma once
#include <cstdint>

#include "Velmora/world3d/WorldModules.h"

class GxRenderer;
struct TextureRef;

class LensFlare final : public LensFlareModule {
public:
    struct FlareElement {
        double along, x, y, z, size;
        int32_t texture;
        uint32_t colour;
    };
    static constexpr int32_t kElements = 8;

    explicit LensFlare(GxRenderer* renderer);
    ~LensFlare() override;
    LensFlare(const LensFlare&) = delete;
    LensFlare& operator=(const LensFlare&) = delete;

    // sun: 50 x the sun direction in renderer axes; yaw the negated camera heading (degrees).
    void Draw(const float sun[3], double yaw, double pitch, double roll, double intensity) override;
    // The elements' alpha at an intensity of 0.2 to 1.
    static uint32_t FlareAlpha(double intensity);

    FlareElement elements[kElements];

private:
    GxRenderer* m_renderer;
    TextureRef* m_textures[3] = {};
};
