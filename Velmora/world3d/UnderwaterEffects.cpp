// Light rays, floating matter and ice spikes.
#include "Velmora/world3d/UnderwaterEffects.h"

#include <cmath>

#include "Velmora/graphics/GxRenderer.h"
#include "Velmora/graphics/J3dModel.h"
#include "Velmora/world3d/Environment.h"

// Without a renderer nothing is loaded and the draw calls leave early, but the update methods
// still work.
UnderwaterEffects::UnderwaterEffects(GxRenderer* renderer, Environment* environment) : m_renderer(renderer), m_environment(environment)
{
    if (!m_renderer)
        return;
    m_rayTexture = m_renderer->GetTexture("lightRay", 37);
    m_speckTexture = m_renderer->GetTexture("stuff", 37);
    m_spikeModel = GetModel("ice_spikes2.j3d", m_renderer);
}

UnderwaterEffects::~UnderwaterEffects()
{
    if (!m_renderer)
        return;
    m_renderer->ReleaseTexture(m_rayTexture);
    m_renderer->ReleaseTexture(m_speckTexture);
    ReleaseModel(m_spikeModel);
}

// The sheet stands square to the heading: its half-width runs along (cos, -sin). With heading 0
// and width 80 the foot reaches 80 to either side and the top 104. The foot is moved by depth
// times (lx, ly), so deeper rays lean further out.
void DrawLightRay(GxRenderer* renderer, float x, float surface, float y, float heading, float width, float depth, float lx, float ly, uint32_t colour)
{
    const float a = heading * 0.017453292f;
    const float cw = std::cos(a) * width, sw = std::sin(a) * width;
    const GxColoredVertex v[4] = {
        {x + depth * lx - cw, surface - depth, y + depth * ly + sw, colour, 0, 0, 1},
        {x + depth * lx + cw, surface - depth, y + depth * ly - sw, colour, 0, 1, 1},
        {x - 1.3f * cw, surface, y + 1.3f * sw, colour, 0, 0, 0},
        {x + 1.3f * cw, surface, y - 1.3f * sw, colour, 0, 1, 0},
    };
    static const uint16_t kIndices[6] = {0, 2, 3, 0, 3, 1};
    renderer->DrawColoredMesh(v, 4, kIndices, 6, 0, 0);
}

void UnderwaterEffects::UpdateRays(double step, const CameraPose& c)
{
    for (LightRay& ray : m_rays) {
        double d = std::hypot(ray.x - c.x, ray.y - c.y);
        // The fade below reaches 0 at 400, so a ray is moved only once it can no longer be seen.
        if (d > 400) {
            // A rate of 0 means the ray was never placed: it may start anywhere from 80 to 400
            // away. Later ones return at 380, where the distance factor is only 1 - 380 * 0.0025 =
            // 0.05, so they do not pop into view.
            const double r = ray.rate != 0 ? 380 : 80 + Random() * 320;
            const double a = Random() * 6.28 + 3.14;
            ray.x = c.x + std::sin(a) * r;
            ray.y = c.y + std::cos(a) * r;
            double elevation = 0, ice = 0, iceHeight = 0;
            int32_t type = 0;
            // With no query, a failed one, ice overhead or a depth that is not finite, the ray
            // stays dark until the camera leaves it behind and it is placed anew.
            ray.active = m_query && m_query(ray.x, ray.y, true, &elevation, &ice, &type, &iceHeight) && ice == 0 && std::isfinite(elevation);
            ray.rate = Random() * 2 + 1;
            ray.depth = -elevation > 1000 ? 1000 : -elevation;
            // The fade below must use the new distance, not the one that caused the move.
            d = r;
        }
        if (!ray.active)
            continue;
        ray.phase = std::fmod(step * ray.rate + ray.phase, 6.28);
        // The sine swings the first factor between 0.1 and 0.9, so close to the camera alpha
        // pulses between about 0.04 and 0.38.
        ray.alpha = (std::sin(ray.phase) * 0.4 + 0.5) * 0.6 * (1 - d * 0.0025) * 0.7;
        const uint32_t alpha = static_cast<uint32_t>(std::lround(std::clamp(ray.alpha, 0.0, 1.0) * 255));
        ray.colour = alpha << 24 | 0xFFFFFF;
    }
}

void UnderwaterEffects::UpdateSpecks(double step, const CameraPose& c)
{
    const double heading = c.heading * 0.017453292;
    for (FloatingSpeck& s : m_specks) {
        for (int k = 0; k < 3; ++k)
            (&s.x)[k] += step * s.velocity[k];
        // Only the horizontal distance counts; height does not bring a speck back.
        double v = std::hypot(s.x - c.x, s.y - c.y);
        if (v > 80) {
            const double first = Random(), second = Random();
            double angle, distance;
            // A speck this far off was left by a jump of the camera, so it is spread all round, up
            // to 72 away. One that merely drifted out returns ahead, 40 to 72 away and within 0.75
            // radians of the heading.
            if (v > 400) {
                distance = first * 0.9 * 80;
                angle = second * 6.28;
            } else {
                distance = (first * 0.4 + 0.5) * 80;
                angle = second * 1.5 + heading - 0.75;
            }
            s.x = c.x + std::sin(angle) * distance;
            s.y = c.y + std::cos(angle) * distance;
            // Height is set from the camera, at most 5 above or below it.
            s.z = c.z + Random() * 10 - 5;
            s.rate = Random() * 2 + 1;
            s.size = static_cast<float>(Random() * 5 + 2);
            for (double& component : s.velocity)
                component = Random() * 0.5 - 0.25;
            s.phase = 0;
            v = distance;
        }
        // Runs from 1 at the camera to 0.5 at 80, so specks are dimmed with distance but never
        // fade out fully.
        s.fade = (1 - v * 0.0125 + 1) * 0.5;
        s.phase = std::fmod(step * s.rate + s.phase, 6.28);
        // The grey level twinkles between about 0.5 and 0.9 of full white, while alpha carries the
        // distance.
        const uint32_t g = static_cast<uint32_t>(std::lround((std::sin(s.phase) * 0.2 + 0.7) * 255));
        const uint32_t a = static_cast<uint32_t>(std::lround(std::clamp(s.fade, 0.0, 1.0) * 255));
        s.colour = a << 24 | g << 16 | g << 8 | g;
    }
}

void UnderwaterEffects::DrawUnderwaterEffects(double step, const CameraPose& c)
{
    raysDrawn = specksDrawn = 0;
    if (!m_renderer)
        return;
    GxRenderer& r = *m_renderer;
    r.PushRenderState();
    r.SetAlphaBlend(1);
    r.SetTextureBatching(1);
    r.SetCullNone(1);
    // With the sun too low the rays are neither moved nor drawn; the specks below do not depend on
    // it.
    if (m_environment && m_environment->sunDirection[1] > 0.15f) {
        UpdateRays(step, c);
        r.PushTexture(m_rayTexture, 0);
        // The inner push confines the disabled depth writes to the rays.
        r.PushRenderState();
        r.SetZWrite(0);
        const float lx = m_environment->lightDirection[0], ly = m_environment->lightDirection[2];
        for (const LightRay& ray : m_rays)
            if (ray.active) {
                // The origin is subtracted in double before the cast, so large world positions do
                // not lose precision in float.
                DrawLightRay(&r, static_cast<float>(ray.x - c.originX), 0, static_cast<float>(ray.y - c.originY), static_cast<float>(c.heading), 80,
                             static_cast<float>(ray.depth), lx, ly, ray.colour);
                ++raysDrawn;
            }
        // The queued quads go out while the ray texture and state are still set; popping first
        // would leave them to be drawn under other settings.
        r.FlushBatches();
        r.PopRenderState();
        r.PopTexture(0);
    }
    UpdateSpecks(step, c);
    r.PushTexture(m_speckTexture, 0);
    for (const FloatingSpeck& s : m_specks) {
        r.DrawSquare(static_cast<float>(s.x - c.originX), static_cast<float>(s.z), static_cast<float>(s.y - c.originY), static_cast<float>(-c.heading),
                     static_cast<float>(c.pitch), 0, s.size, s.colour);
        ++specksDrawn;
    }
    r.FlushBatches();
    r.PopTexture(0);
    r.SetTextureBatching(0);
    r.PopRenderState();
}

void UnderwaterEffects::UpdateSpikes(const CameraPose& c)
{
    for (int32_t i = 0; i < kSpikes; ++i) {
        IceSpike& s = m_spikes[static_cast<size_t>(i)];
        const ScatterPoint p = m_scatter.PointNear(c.x, c.y, 0, i);
        // The terrain is queried only when slot i gets another point; otherwise the stored result
        // serves, and only the fade below is worked out each frame.
        if (p.x != s.x || p.y != s.y) {
            s.x = p.x, s.y = p.y;
            // The angle in degrees comes from the position alone, so a spike looks the same when
            // the camera returns. For x 1000 and y 500 it is 100 + 140 = 240.
            s.rotation = std::fmod(static_cast<double>(p.y), 180.0) + std::fmod(static_cast<double>(p.x), 180.0);
            double elevation = 0, thickness = 0, gridHeight = 0;
            int32_t type = 0;
            s.active = m_query && m_query(s.x, s.y, true, &elevation, &thickness, &type, &gridHeight) && gridHeight > 0 && thickness > 0 &&
                       std::isfinite(thickness);
            // Hangs the model at four fifths of the ice thickness below the surface: ice 10 thick
            // gives -8.
            s.depth = s.active ? -0.8 * thickness : 0;
        }
        if (!s.active)
            continue;
        const double d = std::hypot(s.x - c.x, s.y - c.y), e = -c.z;
        // The camera's depth and the distance each fade from 250 to 1200, and the two multiply:
        // 725 in one gives 0.5, in both 0.25.
        const double f = e >= 250 ? 1 - (e - 250) / 950 : 1;
        s.alpha = d >= 250 ? f * (1 - (d - 250) / 950) : f;
    }
}

void UnderwaterEffects::DrawIceSpikes(const CameraPose& c)
{
    spikesDrawn = 0;
    // Runs before the check for a model, so the spike records stay current even when nothing can
    // be drawn.
    UpdateSpikes(c);
    if (!m_renderer || !m_spikeModel)
        return;
    GxRenderer& r = *m_renderer;
    for (const IceSpike& s : m_spikes) {
        // Beyond 1200 m the fade passes zero: nothing is left to see.
        if (!s.active || s.alpha <= 0)
            continue;
        r.PushIdentity();
        r.Translate(static_cast<float>(s.x - c.originX), static_cast<float>(s.depth), static_cast<float>(s.y - c.originY));
        r.RotateY(static_cast<float>(s.rotation * 0.017453292));
        // All spikes share one model, so its alpha must be set again before each draw.
        m_spikeModel->SetMaterialAlpha(static_cast<float>(s.alpha));
        m_spikeModel->Draw(true, false, true, false, nullptr);
        r.PopMatrix();
        ++spikesDrawn;
    }
}
