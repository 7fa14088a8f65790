// The lens flare's element table and drawing.
#include "Velmora/world3d/LensFlare.h"

#include <cmath>

#include "Velmora/graphics/GxRenderer.h"
#include "Velmora/world3d/EffectMath.h"

namespace {

// along is the position on the line from the sun, at 0, to the view's centre, at 1; larger values
// lie beyond the centre.
struct FlareRow {
    double along, size;
    int32_t texture;
    uint32_t red, green, blue;
};
constexpr FlareRow kFlareRows[LensFlare::kElements] = {
    {0.15, 8, 1, 179, 77, 229}, {0.3, 6, 0, 102, 102, 26}, {0.5, 3, 2, 153, 52, 77},  {0.6, 5, 1, 26, 205, 52},
    {0.95, 9, 1, 26, 102, 52},  {1.3, 1.4, 2, 26, 153, 153}, {1.4, 2, 0, 52, 52, 52}, {1.6, 2, 1, 26, 153, 153},
};

} // namespace

// The element table is filled even without a renderer; only the textures then stay null. Places
// and alpha start at 0 because Draw works them out afresh for each visible frame.
LensFlare::LensFlare(GxRenderer* renderer) : m_renderer(renderer)
{
    static const char* const kNames[3] = {"flare1", "flare2", "flare3"};
    for (int i = 0; i < 3 && m_renderer; ++i)
        m_textures[i] = m_renderer->GetTexture(kNames[i], 36);
    for (int i = 0; i < kElements; ++i) {
        const FlareRow& row = kFlareRows[i];
        elements[i] = {row.along, 0, 0, 0, row.size, row.texture, effects::PackArgb(0, row.red, row.green, row.blue)};
    }
}

LensFlare::~LensFlare()
{
    for (TextureRef*& t : m_textures)
        if (t && m_renderer) {
            m_renderer->ReleaseTexture(t);
            t = nullptr;
        }
}

// Full intensity gives 76 of 255 and 0.2 gives 15 (15.3 cut). The mask keeps the value to one
// byte, as Draw shifts it into the top byte of the colour.
uint32_t LensFlare::FlareAlpha(double intensity) { return static_cast<uint32_t>(76.5 * intensity) & 0xFF; }

void LensFlare::Draw(const float sun[3], double yaw, double pitch, double roll, double intensity)
{
    if (!m_renderer || !sun || !effects::AllFinite({yaw, pitch, roll, intensity}))
        return;
    GxRenderer& r = *m_renderer;
    // The flare gets its own matrix in mode 1, built from the angles, and a saved one in mode 0.
    // The pops at the end run in reverse order, outside the visibility test, so they balance even
    // when nothing is drawn.
    r.MatrixMode(1);
    r.PushIdentity();
    r.RotateZ(static_cast<float>(roll * effects::kDegToRad));
    r.RotateX(static_cast<float>(pitch * effects::kDegToRad));
    r.RotateY(static_cast<float>(yaw * effects::kDegToRad));
    r.Translate(0, 0.01f, 0);
    r.MatrixMode(0);
    r.PushMatrix();
    GxMaterial m{};
    m.power = 20;
    r.SetMaterial(m);
    if (r.IsSphereVisible(sun[0], sun[1], sun[2], 1.0f)) {
        // A point 25 units ahead along the view. Yaw and pitch 0 give (0, 0, 25); a yaw of -90
        // gives (25, 0, 0).
        const double w = std::fabs(std::cos(pitch * effects::kDegToRad)), y = -yaw * effects::kDegToRad;
        const double view[3] = {25 * w * std::sin(y), 25 * std::sin(pitch * effects::kDegToRad), 25 * w * std::cos(y)};
        r.PushRenderState();
        r.SetAlphaBlend(1);
        r.SetCullNone(1);
        r.SetZTest(0);
        r.SetZWrite(0);
        r.SetTextureBatching(0);
        const uint32_t alpha = FlareAlpha(intensity);
        for (FlareElement& e : elements) {
            // With the sun at z = 50 and the view point at z = 25, along 0.5 gives 37.5 and along
            // 1.6 gives -30 + 40 = 10.
            e.x = (1 - e.along) * sun[0] + e.along * view[0];
            e.y = (1 - e.along) * sun[1] + e.along * view[1];
            e.z = (1 - e.along) * sun[2] + e.along * view[2];
            // Replaces only the alpha, so the tint from the table survives from frame to frame.
            e.colour = alpha << 24 | (e.colour & 0xFFFFFF);
            r.PushTexture(m_textures[e.texture], 0);
            r.DrawSquare(static_cast<float>(e.x), static_cast<float>(e.y), static_cast<float>(e.z), static_cast<float>(yaw), static_cast<float>(pitch),
                         static_cast<float>(roll), static_cast<float>(e.size), e.colour);
            r.PopTexture(0);
        }
        r.PopRenderState();
    }
    r.PopMatrix();
    r.MatrixMode(1);
    r.PopMatrix();
    r.MatrixMode(0);
}
