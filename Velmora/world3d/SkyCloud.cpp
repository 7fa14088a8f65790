// Fair-weather clouds: puff birth, drift and drawing.
#include "Velmora/world3d/SkyCloud.h"

#include <algorithm>
#include <cmath>

#include "Velmora/graphics/GxRenderer.h"
#include "Velmora/world3d/EffectMath.h"
#include "Velmora/world3d/Environment.h"

SkyCloud::SkyCloud(Environment* environment, platform::Rand15* random) : m_environment(environment), m_random(random) {}

// Shade falls in a straight line from the centre and stops at 0.4, so with radius 100 a puff at 30
// gets 0.7 and one at 60 or beyond gets 0.4. A zero radius takes the floor instead of dividing by
// it.
double SkyCloud::PuffShade(double distance, double radius) { return std::clamp(radius > 0 ? 1 - distance / radius : 0.4, 0.4, 1.0); }

// Rises over the first tenth of the life, holds at 1 until 0.7, then falls to 0 over the remaining
// 0.3; t = 0.85 gives 0.5. The max absorbs rounding at the end and any t beyond 1.
double SkyCloud::PuffFade(double t)
{
    if (t < 0.1)
        return 10 * t;
    if (t < 0.7)
        return 1;
    return std::max(0.0, 1 - (t - 0.7) * 3.3333333333333335);
}

void SkyCloud::Init(GxRenderer* renderer, double size, int32_t count, int32_t type, double cx, double cy, double h)
{
    m_renderer = renderer;
    x = static_cast<float>(cx), y = static_cast<float>(cy), height = static_cast<float>(h);
    const double a = size;
    // Multipliers of size in the order x, y, height; type counts from 1 and is clamped, so an
    // unknown type takes the nearest row.
    static const double kExtents[5][3] = {{1, 1, 1}, {1, 1.5, 1}, {2, 1, 2}, {1, 1, 5}, {4, 1, 1}};
    const double* e = kExtents[std::clamp(type, 1, 5) - 1];
    extentX = a * e[0], extentY = a * e[1], extentHeight = a * e[2];
    // Half the diagonal of a size-by-size square, about 354 for size 500. Both the puff shading
    // and the visibility test use it, so it must be set before the puffs are made.
    radius = std::sqrt(0.5 * a * a);
    puffs.assign(static_cast<size_t>(std::max(count, 0)), CloudPuff{});
    for (CloudPuff& p : puffs)
        InitPuff(p);
}

// Serves both the first filling and the rebirth in Update, so it has to set every field. The
// generator is shared through a pointer, and adding or reordering draws changes all the values
// that follow.
void SkyCloud::InitPuff(CloudPuff& p)
{
    const double ex = extentX, ey = extentY, eh = extentHeight, m = std::max({ex, ey, eh});
    p.offsetX = ex * R() - ex / 2;
    p.offsetY = ey * R() - ey / 2;
    p.offsetHeight = 0.05 * eh * R();
    p.shade = PuffShade(std::sqrt(p.offsetX * p.offsetX + p.offsetY * p.offsetY + p.offsetHeight * p.offsetHeight), radius);
    p.velocityX = 0.001 * ex * R() - 0.0005 * ex;
    p.velocityY = 0.001 * ey * R() - 0.0005 * ey;
    p.velocityHeight = 0.001 * eh * R();
    // Between 0.3 and 0.65 of the largest extent times the shade, so puffs further from the centre
    // are smaller: with extent 500, 150 to 325 at shade 1 and 60 to 130 at shade 0.4.
    p.size = 0.35 * m * p.shade * R() + 0.3 * m * p.shade;
    p.growth = 0.05 * p.size * R() + 0.01 * p.size;
    p.angle = 0;
    p.spin = 40 * R() - 20;
    // Starting with the full span left puts the fade at 0, so a reborn puff appears gradually at
    // its new place.
    p.lifeSpan = p.lifeLeft = 15 * R() + 15;
}

void SkyCloud::Update(double cameraX, double cameraY, double, float originX, float originY, double step)
{
    if (!m_renderer)
        return;
    const double far = m_renderer->farPlane;
    // The distance is horizontal. Returning at 0.95 of the far plane, in a random direction, keeps
    // the cloud from being moved again at once; the puffs follow because their offsets are
    // relative to the cloud.
    if (far < std::hypot(x - cameraX, y - cameraY)) {
        const double b = 6.28 * R();
        x = static_cast<float>(cameraX + 0.95 * far * std::sin(b));
        y = static_cast<float>(cameraY + 0.95 * far * std::cos(b));
    }
    // Draw relies on this result, so Update has to run first. Puffs go on ageing below even when
    // the cloud is out of view.
    visible = m_renderer->IsSphereVisible(x - originX, height, y - originY, static_cast<float>(radius)) != 0;
    for (CloudPuff& p : puffs) {
        p.lifeLeft -= step;
        if (p.lifeLeft <= 0) {
            InitPuff(p);
            continue;
        }
        // The rise loses 0.1 per unit of time. The last subtraction may dip just below zero, and
        // the next update then sets it to 0.
        p.velocityHeight = p.velocityHeight > 0 ? p.velocityHeight - 0.1 * step : 0;
        p.velocityX += 0.02 * R() - 0.01;
        p.velocityY += 0.02 * R() - 0.01;
        p.size += p.growth * step;
        p.offsetX += p.velocityX * step;
        p.offsetHeight += p.velocityHeight * step;
        p.offsetY += p.velocityY * step;
        p.angle += p.spin * step;
    }
}

void SkyCloud::Draw(float heading, float pitch, float roll, float originX, float originY)
{
    if (!visible || !m_renderer)
        return;
    GxRenderer& r = *m_renderer;
    // Grows with the pitch up or down and reaches its limit of 0.5 at 90 degrees.
    const double p = std::min(std::fabs(pitch) / 180.0, 0.5);
    const float* b = m_environment->skyB;
    // Alpha is left at 0 here because each puff merges its own into the top byte below.
    const uint32_t top = effects::PackArgb(0, effects::Channel255(std::clamp(1.5 * b[0], 0.3, 0.7)), effects::Channel255(std::clamp(1.5 * b[1], 0.3, 0.7)),
                                           effects::Channel255(std::clamp(1.5 * b[2], 0.3, 0.7)));
    const uint32_t w = effects::Channel255(std::clamp(1.6 * b[0], 0.4, 1.0));
    const uint32_t bottom = effects::PackArgb(0, w, w, w);
    r.PushMatrix();
    r.Translate(x - originX, height, y - originY);
    static const uint16_t kIndices[6] = {0, 2, 1, 1, 2, 3};
    for (const CloudPuff& q : puffs) {
        const double t = q.lifeSpan > 0 ? 1 - q.lifeLeft / q.lifeSpan : 1;
        const double g = PuffFade(t) * q.shade;
        const uint32_t topColour = (static_cast<uint32_t>(255 * g) & 0xFF) << 24 | top;
        // The lower edge fades with the square of p: fully transparent in a level view, a quarter
        // of the top's alpha at p = 0.5.
        const uint32_t bottomColour = (static_cast<uint32_t>(255 * p * p * g) & 0xFF) << 24 | bottom;
        // The texture turns about its middle while the quad stays upright. Corners at 0.3535 lie
        // half a texture from the centre, so no angle leaves 0..1. The lower edge uses p in both
        // position and texture, so the two shrink together.
        const double th = q.angle * 0.01745329237161969, S = std::sin(th), C = std::cos(th), tt = -0.707 * p;
        const float s = static_cast<float>(q.size);
        const GxColoredVertex v[4] = {
            {-s, static_cast<float>(-s * p), 0, bottomColour, 0, static_cast<float>(tt * S - 0.3535 * C + 0.5), static_cast<float>(-0.3535 * S - tt * C + 0.5)},
            {s, static_cast<float>(-s * p), 0, bottomColour, 0, static_cast<float>(tt * S + 0.3535 * C + 0.5), static_cast<float>(0.3535 * S - tt * C + 0.5)},
            {-s, s, 0, topColour, 0, static_cast<float>(0.3535 * S - 0.3535 * C + 0.5), static_cast<float>(-0.3535 * S - 0.3535 * C + 0.5)},
            {s, s, 0, topColour, 0, static_cast<float>(0.3535 * S + 0.3535 * C + 0.5), static_cast<float>(0.3535 * S - 0.3535 * C + 0.5)},
        };
        r.PushMatrix();
        r.Translate(static_cast<float>(q.offsetX), static_cast<float>(q.offsetHeight), static_cast<float>(q.offsetY));
        r.RotateY(static_cast<float>(heading * effects::kDegToRad));
        r.RotateX(static_cast<float>(-pitch * effects::kDegToRad));
        r.RotateZ(static_cast<float>(-roll * effects::kDegToRad));
        r.DrawColoredMesh(v, 4, kIndices, 6, 0, 0);
        r.PopMatrix();
    }
    r.PopMatrix();
}
