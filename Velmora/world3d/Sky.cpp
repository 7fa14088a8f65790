// The sky dome, stars, sun, cloud ceiling, cloud and rain layers.
#include "Velmora/world3d/Sky.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Utils/FastMath.h"
#include "Velmora/world3d/EffectMath.h"
#include "Velmora/world3d/Environment.h"

namespace {

constexpr uint32_t kSkyTextureFlags = 36;

// Angles arrive in degrees, while the renderer's rotations here are given radians.
float SkyRadians(double degrees) { return static_cast<float>(degrees * effects::kDegToRad); }

} // namespace

// The environment must not be null, as its fog colour and cloud height are read here. The renderer
// may be null: the dome, stars and clouds are still built, without textures or buffers. Stars and
// clouds draw from one seeded generator, so changing the number or order of draws changes
// everything after it.
Sky::Sky(GxRenderer* renderer, Environment* environment, uint32_t seed) : m_renderer(renderer), m_environment(environment), m_random(seed)
{
    // The dome: seven rings of twelve from the horizon to the zenith.
    const float* fog = m_environment->fog;
    for (int i = 0; i < 7; ++i) {
        // f is the height on a unit hemisphere, w the ring's radius at that height and q the
        // weight of the horizon colour. Ring 3 has f = 0.5, w = 0.866 and q = 0.25; on ring 6 w is
        // 0, so its twelve vertices meet at the zenith.
        const double f = i / 6.0, w = std::sqrt(1 - f * f), q = (1 - f) * (1 - f);
        for (int j = 0; j < 12; ++j) {
            // Steps of 30 degrees in radians.
            const double a = j * 0.5235987756666667;
            GxColoredVertex& v = dome[12 * i + j];
            v.x = static_cast<float>(100 * w * std::cos(a));
            v.y = static_cast<float>(100 * f);
            v.z = static_cast<float>(100 * w * std::sin(a));
            // Maps the dome flat onto the texture: the zenith lands at (0.5, 0.5) and the horizon
            // on the circle touching the edges.
            v.u = static_cast<float>(((1 - f) * std::cos(a) + 1) / 2);
            v.v = static_cast<float>(((1 - f) * std::sin(a) + 1) / 2);
            v.specular = 0;
            // Fog colour at the horizon turns to blue at the zenith. The added red depends on t,
            // which runs from -0.5 to 0.5 round the ring, and vanishes at both horizon and zenith;
            // on ring 3 it peaks at 0.5 * 0.5 * 0.75 = 0.19. RecolourDome replaces these colours
            // once the lighting changes.
            const double t = j / 11.0 - 0.5;
            v.diffuse = effects::PackArgb(255, effects::Channel255(q * fog[0] + 2 * t * t * (1 - f) * (1 - q)), effects::Channel255(q * fog[1]),
                                          effects::Channel255(q * fog[2] + (1 - q)));
        }
    }
    int n = 0;
    for (int b = 0; b < 6; ++b)
        for (int j = 0; j < 12; ++j) {
            // The last column joins back to the first, so the ring closes without duplicate
            // vertices.
            const int k = (j + 1) % 12;
            const uint16_t tri[6] = {static_cast<uint16_t>(12 * b + j), static_cast<uint16_t>(12 * (b + 1) + j), static_cast<uint16_t>(12 * b + k),
                                     static_cast<uint16_t>(12 * (b + 1) + j), static_cast<uint16_t>(12 * (b + 1) + k), static_cast<uint16_t>(12 * b + k)};
            std::memcpy(m_domeIndices + n, tri, sizeof tri);
            n += 6;
        }
    if (m_renderer) {
        m_domeBuffer = m_renderer->CreateVertexBuffer(kDomeVertices, 1);
        m_domeIndexBuffer = m_renderer->CreateIndexBuffer(kDomeIndices);
        // The buffers are a copy of the arrays. The arrays are kept because DrawBackground draws
        // from them when a buffer is missing.
        if (void* p = m_domeBuffer ? m_renderer->LockVertexBuffer(m_domeBuffer) : nullptr) {
            std::memcpy(p, dome, sizeof dome);
            m_renderer->UnlockVertexBuffer(m_domeBuffer);
        }
        if (void* p = m_domeIndexBuffer ? m_renderer->LockIndexBuffer(m_domeIndexBuffer) : nullptr) {
            std::memcpy(p, m_domeIndices, sizeof m_domeIndices);
            m_renderer->UnlockIndexBuffer(m_domeIndexBuffer);
        }
    }
    for (int i = 0; i < kStars; ++i) {
        // Picking the height and the angle evenly spreads the stars evenly over the hemisphere's
        // area; an even pick of the elevation angle would crowd them at the zenith.
        const double a = 6.283185308 * effects::Draw01(m_random), g = effects::Draw01(m_random), h = std::sqrt(1 - g * g);
        GxColoredVertex& s = m_stars[i];
        s.x = static_cast<float>(100 * h * std::cos(a));
        s.y = static_cast<float>(100 * g);
        s.z = static_cast<float>(100 * h * std::sin(a));
        // Red and blue vary from 0.5 to 1 while green stays above 0.9. The draws are separate
        // statements so that their order is fixed.
        const uint32_t blue = effects::Channel255(0.5 + 0.5 * effects::Draw01(m_random));
        const uint32_t green = effects::Channel255(0.9 + 0.1 * effects::Draw01(m_random));
        const uint32_t red = effects::Channel255(0.5 + 0.5 * effects::Draw01(m_random));
        s.diffuse = effects::PackArgb(255, red, green, blue);
        s.specular = 0;
        s.u = s.v = 0;
        m_starIndices[i] = static_cast<uint16_t>(i);
    }
    if (m_renderer) {
        m_cld3 = m_renderer->GetTexture("cld3", kSkyTextureFlags);
        m_cld4 = m_renderer->GetTexture("cld4", kSkyTextureFlags);
        m_rain = m_renderer->GetTexture("lightrain", kSkyTextureFlags);
        m_flare = m_renderer->GetTexture("flare1", kSkyTextureFlags);
        m_volCloud = m_renderer->GetTexture("volCloud", kSkyTextureFlags);
    }
    for (int i = 0; i < kClouds; ++i) {
        // Truncation gives 0 to 3, so the type is 1 to 4. The factor stays below 4 so that even a
        // draw of 1 cannot yield 5.
        const int32_t type = static_cast<int32_t>(3.999 * effects::Draw01(m_random)) + 1;
        const double size = 300 + 10000 * effects::Draw01(m_random);
        // The cloud is given the address of this object's generator, so clouds and stars share one
        // random sequence.
        auto cloud = std::make_unique<SkyCloud>(m_environment, &m_random);
        cloud->Init(m_renderer, size, 25, type, 0, 0, 0.5 * m_environment->cloudHeight);
        clouds.push_back(std::move(cloud));
    }
}

Sky::~Sky()
{
    if (!m_renderer)
        return;
    for (TextureRef* t : {m_cld3, m_cld4, m_rain, m_flare, m_volCloud})
        if (t)
            m_renderer->ReleaseTexture(t);
    m_renderer->ReleaseVertexBuffer(m_domeBuffer);
    m_renderer->ReleaseIndexBuffer(m_domeIndexBuffer);
}

// Rebuilds the vertex colours alone; positions stay as the constructor made them. Each ring blends
// skyB at the horizon into skyA at the zenith with the constructor's weights, so ring 3 takes a
// quarter of skyB.
void Sky::RecolourDome()
{
    const Environment& env = *m_environment;
    const double s = std::clamp<double>(env.sunDirection[1], -1, 1);
    for (int i = 0; i < 7; ++i) {
        const double f = i / 6.0, w = std::sqrt(1 - f * f), q = (1 - f) * (1 - f);
        for (int j = 0; j < 12; ++j) {
            const double a = j * 0.5235987756666667;
            const double d[3] = {w * std::cos(a), f, w * std::sin(a)};
            double c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = q * env.skyB[k] + (1 - q) * env.skyA[k];
            // Distance from the vertex to the sun on the unit sphere, cut off at 1 so that the
            // glow ends there.
            const double e = std::clamp(std::sqrt(std::pow(env.sunDirection[0] - d[0], 2) + std::pow(env.sunDirection[1] - d[1], 2) +
                                                  std::pow(env.sunDirection[2] - d[2], 2)),
                                        0.0, 1.0);
            // Reddens the sky round a low sun. With the sun on the horizon a vertex right at it
            // gains 0.4 and one half a unit away gains 0.2; with the sun overhead the factor is 0.
            c[0] = std::min(1.0, c[0] + 0.4 * (1 - std::fabs(s)) * (1 - e));
            dome[12 * i + j].diffuse = effects::PackArgb(255, effects::Channel255(c[0]), effects::Channel255(c[1]), effects::Channel255(c[2]));
        }
    }
    // The buffer exists only if there was a renderer, so this test also covers a null renderer.
    if (void* p = m_domeBuffer ? m_renderer->LockVertexBuffer(m_domeBuffer) : nullptr) {
        std::memcpy(p, dome, sizeof dome);
        m_renderer->UnlockVertexBuffer(m_domeBuffer);
    }
}

// Draws the dome, stars and sun round the viewer. The view is a rotation with no translation, so
// the camera's position has no effect and the sky seems infinitely far. Both matrix stacks are
// pushed here and must be popped in the order used at the end.
void Sky::DrawBackground(double heading, double pitch, double roll)
{
    if (!m_renderer)
        return;
    GxRenderer& r = *m_renderer;
    const Environment& env = *m_environment;
    if (env.lightingChanged)
        RecolourDome();
    r.MatrixMode(1);
    r.PushIdentity();
    r.RotateZ(SkyRadians(roll));
    r.RotateX(SkyRadians(pitch));
    r.RotateY(SkyRadians(-heading));
    r.MatrixMode(0);
    r.PushIdentity();
    r.PushRenderState();
    r.SetCullNone(1);
    // The background must leave no depth behind, or its small dome of radius 100 would hide
    // scenery farther away.
    r.SetZWrite(0);
    r.SetDither(1);
    r.PushTexture(nullptr, 0);
    r.SetBlendMode(0);
    if (env.twilight) {
        if (m_domeBuffer && m_domeIndexBuffer)
            r.DrawBuffers(m_domeBuffer, m_domeIndexBuffer, kDomeVertices, kDomeIndices / 3, 1);
        else
            r.DrawColoredMesh(dome, kDomeVertices, m_domeIndices, kDomeIndices, 0, 0);
    }
    r.PopTexture(0);
    if (env.lowSun)
        r.DrawColoredPoints(m_stars, kStars, m_starIndices, kStars, 0);
    if (env.sunlit) {
        const float* sun = env.sunDirection;
        r.SetAlphaBlend(1);
        r.PushTexture(m_flare, 0);
        r.DrawSquare(50 * sun[0], 50 * sun[1], 50 * sun[2], static_cast<float>(-heading), static_cast<float>(pitch), static_cast<float>(roll), 5,
                     0xFFFFFFFFu);
        r.PopTexture(0);
        // With the sun's height within 0.13 of the horizon, a patch in the clear colour is painted
        // over the flare. It must come after the flare, and it sits at 49.9 instead of 50 so that
        // it is slightly nearer.
        if (50 * sun[1] > -6.5f && 50 * sun[1] < 6.5f) {
            r.SetAlphaBlend(0);
            r.SetDither(0);
            r.PushTexture(nullptr, 0);
            r.DrawHalfSquare(49.9f * sun[0], 0, 49.9f * sun[2], static_cast<float>(-heading), static_cast<float>(pitch), 0, 5, r.clearColour);
            r.PopTexture(0);
        }
    }
    r.PopRenderState();
    // Pops the stack of mode 0 first, as that mode is still current, then the one of mode 1, and
    // leaves mode 0 selected for the caller.
    r.PopMatrix();
    r.MatrixMode(1);
    r.PopMatrix();
    r.MatrixMode(0);
}

// Draws a flat disc of cloud that follows the camera at cloud height. A fixed template is built at
// the first draw and copied each frame with the camera's offset and the texture scroll added.
void Sky::DrawCloudCeiling(double step, const CameraPose& camera)
{
    const Environment& env = *m_environment;
    if (env.weather == 0 || !m_renderer)
        return;
    GxRenderer& r = *m_renderer;
    if (!m_ceilingBuilt) {
        m_ceilingBuilt = true;
        const double d = r.farPlane;
        // Vertex 0 is the centre, 1 to 8 an opaque ring at a quarter of the far plane, and 9 to 16
        // a ring at nine tenths with alpha 0, so the layer fades out before the far plane cuts it.
        m_ceilingTemplate[0] = {0, 0, 0, 0xFFFFFFFFu, 0, 8, 8};
        for (int k = 0; k < 8; ++k) {
            const double c = TableCos(45.0 * k), s = TableSin(45.0 * k);
            // Eight texture repeats span one far plane distance, which must agree with the repeat
            // length used for scrolling below. At a quarter of the distance the coordinate moves
            // by 2 from the centre.
            m_ceilingTemplate[1 + k] = {static_cast<float>(0.25 * d * c), 0, static_cast<float>(0.25 * d * s), 0xFFFFFFFFu, 0,
                                        static_cast<float>((0.25 * c + 1) * 8), static_cast<float>((0.25 * s + 1) * 8)};
            m_ceilingTemplate[9 + k] = {static_cast<float>(0.9 * d * c), 0, static_cast<float>(0.9 * d * s), 0x00FFFFFFu, 0,
                                        static_cast<float>((0.9 * c + 1) * 8), static_cast<float>((0.9 * s + 1) * 8)};
        }
        int n = 0;
        for (int k = 0; k < 8; ++k) {
            // b is the next vertex round the ring, going from 8 back to 1; adding 8 gives the
            // matching vertex on the outer ring. Eight fan triangles and eight bands of two make
            // 72 indices.
            const int a = k + 1, b = ((k + 1) % 8) + 1;
            m_ceilingIndices[n++] = 0, m_ceilingIndices[n++] = static_cast<uint16_t>(b), m_ceilingIndices[n++] = static_cast<uint16_t>(a);
        }
        for (int k = 0; k < 8; ++k) {
            const int a = k + 1, b = ((k + 1) % 8) + 1;
            const uint16_t band[6] = {static_cast<uint16_t>(a), static_cast<uint16_t>(b + 8), static_cast<uint16_t>(a + 8),
                                      static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<uint16_t>(b + 8)};
            std::memcpy(m_ceilingIndices + n, band, sizeof band);
            n += 6;
        }
    }
    if (env.lightingChanged) {
        // Alpha is left at 0 so that it can be added per vertex: full for the centre and inner
        // ring, none for the outer ring.
        const uint32_t c = effects::PackArgb(0, effects::Channel255(env.skyC[0]), effects::Channel255(env.skyC[1]), effects::Channel255(env.skyC[2]));
        for (int i = 0; i < 17; ++i)
            m_ceilingTemplate[i].diffuse = (i < 9 ? 0xFF000000u : 0) | c;
    }
    // World length of one texture repeat. Adding the camera's position in repeats keeps the clouds
    // fixed in the world while the disc moves with the camera: with a length of 5000, x = 12500
    // gives 2.5, and the whole repeats are dropped to leave 0.5.
    const double s = r.farPlane / 8;
    const double u0 = std::fmod(camera.x / s + m_scrollU, 1.0), v0 = std::fmod(camera.y / s + m_scrollV, 1.0);
    for (int i = 0; i < 17; ++i) {
        m_ceiling[i] = m_ceilingTemplate[i];
        // Positions are relative to the origin, and world y goes into the renderer's z.
        m_ceiling[i].x = static_cast<float>(m_ceilingTemplate[i].x + camera.x - camera.originX);
        m_ceiling[i].y = static_cast<float>(env.cloudHeight);
        m_ceiling[i].z = static_cast<float>(m_ceilingTemplate[i].z + camera.y - camera.originY);
        m_ceiling[i].u = static_cast<float>(m_ceilingTemplate[i].u + u0);
        m_ceiling[i].v = static_cast<float>(m_ceilingTemplate[i].v + v0);
    }
    r.PushRenderState();
    r.SetTextureBatching(0);
    r.SetCullNone(1);
    r.SetAlphaBlend(1);
    r.SetZWrite(0);
    r.PushTexture(env.weather == 1 ? m_cld3 : m_cld4, 0);
    GxMaterial m{};
    for (int k = 0; k < 3; ++k)
        m.diffuse[k] = m.ambient[k] = 0.5f;
    m.diffuse[3] = m.ambient[3] = 1;
    r.SetMaterial(m);
    r.PushMatrix();
    r.DrawColoredMesh(m_ceiling, 17, m_ceilingIndices, 72, 0, 0);
    r.PopMatrix();
    r.PopTexture(0);
    r.PopRenderState();
    // Wind drift in texture repeats, applied after the draw and so seen from the next one. A step
    // of 10 moves u by 0.03. Nothing drifts while the weather is 0.
    m_scrollU += static_cast<float>(0.003 * step);
    m_scrollV -= static_cast<float>(0.0018 * step);
}

// Moves and draws the separate clouds under one shared render state. Below sea level the method
// returns early, so the clouds also stop moving there.
void Sky::DrawClouds(double step, const CameraPose& camera)
{
    if (camera.z < 0 || !m_renderer)
        return;
    GxRenderer& r = *m_renderer;
    r.PushTexture(m_volCloud, 0);
    r.PushRenderState();
    r.PushTextureStages();
    r.SetZWrite(0);
    r.SetTextureClamp(1);
    r.SetBlendMode(3);
    const float ox = static_cast<float>(camera.originX), oy = static_cast<float>(camera.originY);
    for (auto& cloud : clouds) {
        // Clouds advance at a quarter of the step, and each is updated before it is drawn so that
        // it uses this frame's camera.
        cloud->Update(camera.x, camera.y, camera.z, ox, oy, step / 4);
        cloud->Draw(static_cast<float>(camera.heading), static_cast<float>(camera.pitch), static_cast<float>(camera.roll), ox, oy);
    }
    r.PopTextureStages();
    r.PopRenderState();
    r.PopTexture(0);
}

// Returns true when the depth had to be wrapped, which tells the caller to give the layer a new
// offset.
bool Sky::WrapCloudLayerDepth(float& depth)
{
    bool wrapped = false;
    if (depth < 1) {
        depth = std::fmod(200 - depth, 199.0f) + 1;
        wrapped = true;
    }
    if (depth > 200) {
        // Going past the far end restarts the layer near 1: a depth of 205 becomes 6.
        depth = std::fmod(depth, 200.0f) + 1;
        wrapped = true;
    }
    return wrapped;
}

// Keeps the depth within 30 to 240, a span of 210, and reports whether it wrapped. Going out at
// one end comes in at the other: 250 becomes 40 and 20 becomes 230. The negative side is mirrored
// because fmod keeps the sign of its argument.
bool Sky::WrapRainDepth(float& depth)
{
    if (depth >= 30 && depth <= 240)
        return false;
    const float e = depth - 30;
    depth = e >= 0 ? 30 + std::fmod(e, 210.0f) : 30 + 210 - std::fmod(-e, 210.0f);
    return true;
}

// Both parts lie in 0 to 254/255, so a wrapped layer comes back showing another part of the
// texture and the repeat is less obvious.
void Sky::NewOffset(ScreenLayer& layer)
{
    layer.u = static_cast<float>(m_random.Next() % 255) / 255.0f;
    layer.v = static_cast<float>(m_random.Next() % 255) / 255.0f;
}

// Covers the whole viewport with one quad. The texture rectangle is given as left, top, right,
// bottom. Reads the renderer without a check, so callers must have tested it.
void Sky::DrawScreenLayer(float z, uint32_t colour, const float uv[4])
{
    GxRenderer& r = *m_renderer;
    const float l = static_cast<float>(r.viewportX1), t = static_cast<float>(r.viewportY1), rt = static_cast<float>(r.viewportX2),
                b = static_cast<float>(r.viewportY2);
    const GxScreenVertex v[4] = {{l, t, z, 1, colour, 0, uv[0], uv[1]},
                                 {rt, t, z, 1, colour, 0, uv[2], uv[1]},
                                 {rt, b, z, 1, colour, 0, uv[2], uv[3]},
                                 {l, b, z, 1, colour, 0, uv[0], uv[3]}};
    static const uint16_t kQuad[6] = {0, 1, 2, 0, 2, 3};
    r.DrawScreenMesh(v, 4, kQuad, 6, 0);
}

namespace {

GxMaterial ScreenLayerMaterial()
{
    GxMaterial m{};
    for (int k = 0; k < 3; ++k)
        m.diffuse[k] = 0.3f, m.ambient[k] = 1;
    m.diffuse[3] = 2, m.ambient[3] = 1;
    return m;
}

// The camera's motion since the last call as a unit vector in renderer axes and its length.
double SkyMotion(double previous[3], const CameraPose& c, double lift, double cap, double m[3])
{
    m[0] = c.x - previous[0], m[1] = c.z - previous[2] + lift, m[2] = c.y - previous[1];
    previous[0] = c.x, previous[1] = c.y, previous[2] = c.z;
    double l = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    // A length that is not finite counts as no motion, which keeps it out of the layers' offsets
    // and depths.
    if (!std::isfinite(l))
        l = 0, m[0] = m[1] = m[2] = 0;
    l = std::min(l, cap);
    if (l != 0)
        for (int k = 0; k < 3; ++k)
            m[k] /= std::max(l, 1e-12);
    return l;
}

} // namespace

// Draws two full-screen cloud layers that rush past as the camera flies near cloud height. Each
// layer's depth sets its scale and alpha; camera motion then shifts the offsets and depths for the
// next frame. Farther than 500 from the cloud height it returns before the stored position is
// updated, so the first motion after a return can span a long way, and the length is capped at
// 1000.
void Sky::DrawCloudLayers(double step, const CameraPose& camera)
{
    const Environment& env = *m_environment;
    if (env.weather == 0 || !m_renderer || std::fabs(camera.z - env.cloudHeight) >= 500)
        return;
    GxRenderer& r = *m_renderer;
    double m[3];
    const double l = SkyMotion(m_layerPrevious, camera, 0, 1000, m);
    // Limits the step to 0.5 so that a long frame cannot throw the layers too far. A length of 20
    // with a step of 0.1 gives 10.
    const double a = 5 * l * std::min(step, 0.5);
    r.PushTexture(env.weather == 1 ? m_cld3 : m_cld4, 0);
    r.PushRenderState();
    r.SetCullNone(1);
    r.SetAlphaBlend(1);
    r.SetZWrite(0);
    r.MatrixMode(1);
    GxPoint3 vm{};
    // Turns the motion by the current matrix of mode 1, so that x and y below shift the layers
    // across the screen and z moves them in depth.
    r.TransformPoint(&vm, {static_cast<float>(m[0]), static_cast<float>(m[1]), static_cast<float>(m[2])});
    r.MatrixMode(0);
    r.SetMaterial(ScreenLayerMaterial());
    r.MatrixMode(3);
    // Fades the layers in with nearness: 1 at cloud height, 0.25 at a distance of 250 and 0 at
    // 500, so they do not pop in at the limit tested above.
    const double k = std::pow(1 - 0.002 * std::fabs(camera.z - env.cloudHeight), 2);
    // The layer with the smaller depth gets the smaller z and the two never share one, even at
    // equal depths.
    const float za = cloudLayers[0].depth < cloudLayers[1].depth ? 0.0f : 0.00001f;
    const float zb = cloudLayers[0].depth < cloudLayers[1].depth ? 0.00001f : 0.0f;
    for (int i = 0; i < 2; ++i) {
        const ScreenLayer& layer = cloudLayers[i];
        // p rises from 0 at depth 200 to almost 1 at depth 1, while s shrinks and so enlarges the
        // texture as the layer comes closer. Depth 50 gives p = 0.75, s = 0.125 and a quarter of
        // the full alpha.
        const double p = (200 - layer.depth) / 200.0, s = (1 - p) / 2;
        // Peaks at half strength at depth 100 and falls to about 0 at both ends, which hides the
        // jump when a depth wraps.
        const uint32_t alpha = effects::Channel255(k * (p > 0.5 ? 1 - p : p));
        const float uv[4] = {static_cast<float>((layer.u - 1) * s), static_cast<float>((layer.v - 1) * s), static_cast<float>((layer.u + 1) * s),
                             static_cast<float>((layer.v + 1) * s)};
        r.PushMatrix();
        r.Translate(layer.u, layer.v, 0);
        r.Scale(static_cast<float>(s), static_cast<float>(s), static_cast<float>(s));
        DrawScreenLayer(i == 0 ? za : zb, alpha << 24 | 0xFFFFFFu, uv);
        r.PopMatrix();
    }
    for (ScreenLayer& layer : cloudLayers) {
        layer.u += static_cast<float>(0.015 * a * vm.x);
        layer.v -= static_cast<float>(0.015 * a * vm.y);
    }
    for (ScreenLayer& layer : cloudLayers) {
        // The depth changes after both layers are drawn, so a new offset is first seen in the next
        // frame.
        layer.depth -= static_cast<float>(2.5 * a * vm.z);
        if (WrapCloudLayerDepth(layer.depth))
            NewOffset(layer);
    }
    r.PopRenderState();
    r.PopTexture(0);
    r.MatrixMode(0);
}

// Works like DrawCloudLayers but with its own stored position, a constant lift of 10, a length cap
// of 100 and the rain texture. It does not look at the weather, so the caller decides when it
// rains.
void Sky::DrawRain(double step, const CameraPose& camera)
{
    if (!m_renderer)
        return;
    GxRenderer& r = *m_renderer;
    double m[3];
    const double l = SkyMotion(m_rainPrevious, camera, 10, 100, m);
    const double a = 5 * l * std::min(step, 0.5);
    r.PushTexture(m_rain, 0);
    r.PushRenderState();
    r.SetCullNone(1);
    r.SetAlphaBlend(1);
    r.SetZWrite(0);
    // With the depth test off the rain covers whatever has been drawn, so it belongs after the
    // scenery.
    r.SetZTest(0);
    r.MatrixMode(1);
    GxPoint3 vm{};
    r.TransformPoint(&vm, {static_cast<float>(m[0]), static_cast<float>(m[1]), static_cast<float>(m[2])});
    r.MatrixMode(0);
    r.SetMaterial(ScreenLayerMaterial());
    r.MatrixMode(3);
    for (const ScreenLayer& layer : rainLayers) {
        r.PushMatrix();
        // Depth 120 gives p = 0.5, s = 0.25 and the strongest alpha. The texture rectangle spans 6
        // * s, here 1.5 repeats, three times as wide as a cloud layer's at the same s.
        const double p = (240 - layer.depth) / 240.0, s = (1 - p) / 2;
        const uint32_t alpha = effects::Channel255(p > 0.5 ? 1 - p : p);
        const float uv[4] = {static_cast<float>((layer.u - 3) * s), static_cast<float>((layer.v - 3) * s), static_cast<float>((layer.u + 3) * s),
                             static_cast<float>((layer.v + 3) * s)};
        r.Translate(layer.u, layer.v, 0);
        r.Scale(static_cast<float>(s), static_cast<float>(s), static_cast<float>(s));
        // Turns the texture with the camera's roll so that the streaks do not stay fixed to the
        // screen.
        r.RotateZ(SkyRadians(camera.roll));
        DrawScreenLayer(0, alpha << 24 | 0xFFFFFFu, uv);
        r.PopMatrix();
    }
    for (ScreenLayer& layer : rainLayers) {
        layer.u += static_cast<float>(0.015 * a * vm.x);
        layer.v += static_cast<float>(0.015 * a * vm.y);
    }
    for (ScreenLayer& layer : rainLayers) {
        // Rain moves through its depth range at 8 per unit against 2.5 for the cloud layers, and a
        // wrapped layer gets a new offset.
        layer.depth -= static_cast<float>(8 * a * vm.z);
        if (WrapRainDepth(layer.depth))
            NewOffset(layer);
    }
    r.MatrixMode(0);
    r.PopRenderState();
    r.PopTexture(0);
}
