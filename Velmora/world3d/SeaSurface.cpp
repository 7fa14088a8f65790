// The sea surface's tiles, triangles, buffers and drawing modes.
#include "Velmora/world3d/SeaSurface.h"

#include <algorithm>
#include <cmath>

#include "Velmora/world3d/Environment.h"
#include "Velmora/world3d/WorldMath.h"
#include "Velmora/world3d/WorldScene.h"
#include "platform/DebugSink.h"

namespace {

// The grid's tile size and the edge test in HeightAt both use this value. If they differed, the
// flat lines would no longer fall on tile borders.
constexpr int32_t kSeaTile = 4096;

void SetColour(float* c, float r, float g, float b, float a) { c[0] = r, c[1] = g, c[2] = b, c[3] = a; }

} // namespace

// The height callback captures this, and the base is built before the members below it, so heights
// must not be asked for until construction ends. A null renderer is accepted: no textures or
// buffers are made, but heights and the drawing mode still work.
SeaSurface::SeaSurface(WorldScene* scene, GxRenderer* renderer, Environment* environment)
    : LodGrid(renderer, [this](int32_t x, int32_t y) { return HeightAt(x, y); }, 17, kSeaTile), m_scene(scene), m_environment(environment)
{
    SetWaterAnimation(7);
    SetTransparentWater(false);
    if (m_renderer) {
        m_water = m_renderer->GetTexture("water2", 8);
        m_detailTexture = m_renderer->GetTexture("ice_top", 8);
        m_vertices = m_renderer->CreateVertexBuffer(kBufferEntries, 2);
        m_indices = m_renderer->CreateIndexBuffer(kBufferEntries);
    }
}

SeaSurface::~SeaSurface()
{
    if (!m_renderer)
        return;
    m_renderer->ReleaseVertexBuffer(m_vertices);
    m_renderer->ReleaseIndexBuffer(m_indices);
    // The bump and glint textures are made at the first draw in mode 3, so either can still be
    // null here.
    for (TextureRef* t : {m_water, m_bump, m_glint})
        if (t)
            m_renderer->ReleaseTexture(t);
}

// Transparency is carried by the alpha of the diffuse and ambient colours, 0.9 or 1. DrawFilled
// passes the material on at each draw, so a change shows from the next one.
void SeaSurface::SetTransparentWater(bool on)
{
    const float a = on ? 0.9f : 1.0f;
    SetColour(m_material.diffuse, 0.9f, 0.9f, 0.9f, a);
    SetColour(m_material.ambient, 0.3f, 0.3f, 0.3f, a);
    SetColour(m_material.specular, 0.1f, 0.1f, 0.1f, 0);
    SetColour(m_material.emissive, 0.1f, 0.1f, 0.1f, 0);
    m_material.power = 10;
}

// Turns the level into a limit on triangle splitting. Zero or less gives flat water with no
// splits; level 7 allows depth 9, and levels from 9 upwards all stop at 11.
void SeaSurface::SetWaterAnimation(int32_t level)
{
    if (level <= 0) {
        m_waves = false;
        maxSplitDepth = 0;
        return;
    }
    m_waves = true;
    maxSplitDepth = std::min(level, 9) + 2;
}

// Forces height 0 on the lines where x or y is a multiple of the tile size, negative ones
// included, as the remainder is 0 there too. Neighbouring tiles can therefore be split to
// different depths and still meet without a gap. Takes world coordinates, not ones relative to the
// origin.
float SeaSurface::HeightAt(int32_t x, int32_t y) const
{
    if (!m_waves || x % kSeaTile == 0 || y % kSeaTile == 0)
        return 0;
    return static_cast<float>(WaveHeight(x, y, 2 * m_waveTime, 6) * m_amplitude);
}

void SeaSurface::UpdateAndDraw(const CameraPose& c)
{
    Update(c.x, c.y, c.z, c.heading, c.pitch, c.roll, c.originX, c.originY);
    Render();
}

// Refreshes the wave amplitude, lets the base class update the tiles, then hides those whose
// centre lies over ice. The ice pass must come last because it only clears visibility and relies
// on the base having set it for this frame.
void SeaSurface::UpdateTiles()
{
    // HeightAt multiplies by this amplitude, so a split depth of 0 or a missing environment
    // flattens the sea.
    m_amplitude = maxSplitDepth != 0 && m_environment ? static_cast<float>(m_environment->seaState) : 0.0f;
    LodGrid::UpdateTiles();
    if (!m_scene)
        return;
    const int32_t half = m_size / 2;
    ForEachTile([&](GridTile* t, int32_t, int32_t) {
        if (t->visible && m_scene->IsInIceTile(t->x + half, t->y + half))
            t->visible = false;
    });
}

// Bump mapping wins over the detail mode only with sun and no storm; otherwise the detail mode is
// the fallback. With bump mapping on, detail mode 2 and a storm, the result is 2.
int32_t SeaSurface::DrawingMode() const
{
    if (bumpMapping && m_environment && !m_environment->storm && m_environment->sunlit)
        return 3;
    return detailMode;
}

// Walks the split tree and writes the leaves as separate triangles that share no vertices. A split
// cuts the left-right edge at its midpoint, which becomes the apex of both children. A null node
// counts as a leaf. Corners are relative to the origin, so the origin is added back before a
// height is asked for.
void SeaSurface::RenderTriangle(TriNode* node, int32_t lx, int32_t ly, float lh, int32_t rx, int32_t ry, float rh, int32_t ax, int32_t ay,
                                float ah)
{
    if (node && node->leftChild) {
        const int32_t mx = (lx + rx) >> 1, my = (ly + ry) >> 1;
        const float mh = HeightAt(mx + m_originXi, my + m_originYi);
        // Each child starts from the parent's apex and one end of the cut edge, in an order that
        // keeps the winding the same as the parent's.
        RenderTriangle(node->leftChild, ax, ay, ah, lx, ly, lh, mx, my, mh);
        RenderTriangle(node->rightChild, rx, ry, rh, ax, ay, ah, mx, my, mh);
        return;
    }
    if (!m_vertexWrite || !m_indexWrite)
        return;
    // A frame that wants more than the buffers hold draws what fitted.
    if (m_vertexCount + 3 > kBufferEntries || m_indexCount + 3 > kBufferEntries) {
        // With 6400 entries the last triangle that fits ends at 6399, which makes 2133 triangles.
        // The flag is not cleared between frames, so the message appears once per object.
        if (!m_fullReported)
            platform::DebugPrintf("SeaSurface: more than %d vertices wanted; the rest of the frame's triangles are left out\n", kBufferEntries);
        m_fullReported = true;
        return;
    }
    const int32_t xs[3] = {lx, rx, ax}, ys[3] = {ly, ry, ay};
    const float hs[3] = {lh, rh, ah};
    const bool glint = bumpMapping;
    for (int k = 0; k < 3; ++k) {
        GxVertex2UV& v = m_vertexWrite[m_vertexCount + k];
        v.x = static_cast<float>(xs[k]);
        v.y = hs[k];
        v.z = static_cast<float>(ys[k]);
        v.nx = 0, v.ny = 1, v.nz = 0;
        // The tile offset is taken off before scaling, so the water texture's coordinates are
        // measured from that offset and not from the origin.
        v.u0 = (v.x - m_tileOffsetX) * m_textureScale;
        v.v0 = (v.z - m_tileOffsetY) * m_textureScale;
        v.u1 = v.v1 = 0;
        if (glint) {
            // Projects the direction from the vertex to the camera onto the glint texture.
            // Straight below the camera f and h are 0, giving the centre (0.5, 0.5); far away the
            // values near 0 or 1. The extra 400 lengthens the vertical part and so draws
            // coordinates towards the centre.
            const float f = static_cast<float>(m_cameraX - xs[k] - m_originXi);
            const float g = static_cast<float>(hs[k] - m_cameraZ - 400);
            const float h = static_cast<float>(m_cameraY - ys[k] - m_originYi);
            const float r = 1.0f / HalvingSqrt(f * f + g * g + h * h);
            v.u1 = (f * r + 1) * 0.5f;
            v.v1 = (h * r + 1) * 0.5f;
        }
        m_indexWrite[m_indexCount + k] = static_cast<uint16_t>(m_vertexCount + k);
    }
    m_vertexCount += 3;
    m_indexCount += 3;
}

// Paints the sun's reflection as random speckles in a small texture. It is painted when first
// created and after that only when the lighting has changed, so the other frames reuse it.
void SeaSurface::RefreshGlint()
{
    if (!m_glint) {
        m_glint = m_renderer->GetEmptyTexture("waterEnvMap", 65, 9);
    } else if (!(m_environment && m_environment->lightingChanged)) {
        return;
    }
    GxTextureLock lock;
    if (!m_glint || !m_renderer->LockTexture(&lock, m_glint) || !lock.pixels)
        return;
    const bool wide = lock.pitch >= lock.width * 4; // 32-bit texels
    const int32_t bytes = wide ? 4 : 2;
    // Clears row by row because the pitch may be larger than the bytes of one row.
    for (int32_t y = 0; y < lock.height; ++y)
        std::fill_n(static_cast<uint8_t*>(lock.pixels) + static_cast<size_t>(y) * lock.pitch, static_cast<size_t>(lock.width) * bytes, 0);
    const float* sun = m_environment ? m_environment->sunDirection : nullptr;
    const float* colour = m_environment ? m_environment->sun : nullptr;
    if (sun && colour) {
        const int32_t w = lock.width, h = lock.height;
        // The centre is mirrored against the sun's direction to match RenderTriangle, whose
        // coordinates point from water to camera. For sun[0] = 1 the column is 0, the same end as
        // u1 for water lying far towards +x.
        const int32_t cx = w - static_cast<int32_t>((sun[0] + 1) * w * 0.5), cy = h - static_cast<int32_t>((sun[2] + 1) * h * 0.5);
        const double radius = 0.08 * w;
        // A lower sun gives more speckles: about 640 at the horizon, 400 at a height of 0.3, and
        // none from 0.8 up, where the count is zero or negative and the loop does not run.
        const int32_t n = static_cast<int32_t>((0.8 - std::fabs(sun[1])) * 800);
        for (int32_t i = 0; i < n; ++i) {
            // The distance is drawn evenly along the radius, not over the area, so speckles crowd
            // towards the centre.
            const double a = m_random.Next() / 32767.0 * 6.28, d = m_random.Next() / 32767.0 * radius;
            const int32_t px = cx + static_cast<int32_t>(d * std::sin(a)), py = cy + static_cast<int32_t>(d * std::cos(a));
            // Shifts the tint between warm and cool: t = 0.1 adds 0.1 to red and takes 0.05 from
            // green and 0.1 from blue.
            const double t = m_random.Next() / 32767.0 * 0.2 - 0.1;
            if (px < 0 || py < 0 || px >= w || py >= h)
                continue;
            auto channel = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
            const uint32_t r = channel(colour[0] + t), g = channel(colour[1] - t / 2), b = channel(colour[2] - t);
            uint8_t* row = static_cast<uint8_t*>(lock.pixels) + static_cast<size_t>(py) * lock.pitch;
            if (wide) {
                const uint32_t argb = 0xFF000000u | r << 16 | g << 8 | b;
                std::copy_n(reinterpret_cast<const uint8_t*>(&argb), 4, row + px * 4);
            } else {
                // Format 23 is packed as 5-6-5 bits without alpha, 26 as four bits per channel,
                // and the rest as 5-5-5 with the top bit set.
                const uint16_t texel = static_cast<uint16_t>(lock.format == 23   ? (r >> 3) << 11 | (g >> 2) << 5 | b >> 3
                                                             : lock.format == 26 ? 0xF000 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4
                                                                                 : 0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
                std::copy_n(reinterpret_cast<const uint8_t*>(&texel), 2, row + px * 2);
            }
        }
    }
    m_renderer->UnlockTexture(m_glint);
}

// Locks both buffers, lets the base class walk the tiles and call RenderTriangle, then unlocks
// before drawing. The write pointers are valid only in between, so they are cleared afterwards and
// a stray RenderTriangle call writes nothing.
void SeaSurface::Render()
{
    if (!m_renderer)
        return;
    GxRenderer& r = *m_renderer;
    m_vertexCount = m_indexCount = 0;
    m_vertexWrite = m_vertices ? static_cast<GxVertex2UV*>(r.LockVertexBuffer(m_vertices)) : nullptr;
    m_indexWrite = m_indices ? static_cast<uint16_t*>(r.LockIndexBuffer(m_indices)) : nullptr;
    LodGrid::Render();
    if (m_vertexWrite)
        r.UnlockVertexBuffer(m_vertices);
    if (m_indexWrite)
        r.UnlockIndexBuffer(m_indices);
    const bool written = m_vertexWrite && m_indexWrite;
    m_vertexWrite = nullptr, m_indexWrite = nullptr;
    if (!written)
        m_vertexCount = m_indexCount = 0;
    DrawFilled();
}

// Leaves the counts and buffers as they are, so it can be called again to repeat the draw. Each
// push has its matching pop within the same case or at the end.
void SeaSurface::DrawFilled()
{
    if (!m_renderer || m_vertexCount == 0)
        return;
    GxRenderer& r = *m_renderer;
    r.PushTexture(m_water, 0);
    r.PushRenderState();
    r.PushTextureStages();
    r.SetMaterial(m_material);
    r.SetTextureClamp(0);
    r.SetZTestLessEqual(1);
    const int32_t triangles = m_indexCount / 3;
    auto draw = [&] { r.DrawBuffers(m_vertices, m_indices, m_vertexCount, triangles, 2); };
    switch (DrawingMode()) {
    case 1:
        r.PushTexture(m_detailTexture, 1);
        r.SetBlendMode(7);
        ScaleDetailTextureMatrix(r, true);
        draw();
        ScaleDetailTextureMatrix(r, false);
        r.PopTexture(1);
        break;
    case 2:
        r.SetAlphaBlend(1);
        draw();
        // The second pass draws the same triangles again with the detail texture stacked on the
        // water texture in stage 0.
        r.PushTexture(m_detailTexture, 0);
        r.SetZTestLessEqual(1);
        r.SetBlendMode(5);
        ScaleDetailTextureMatrix(r, true);
        draw();
        ScaleDetailTextureMatrix(r, false);
        r.PopTexture(0);
        break;
    case 3:
        if (!m_bump)
            m_bump = r.GetTexture("waterBumpMap", 1025);
        // Must run before the glint texture is pushed, since the first call creates it.
        RefreshGlint();
        r.PushTexture(m_bump, 1);
        r.PushTexture(m_glint, 2);
        r.SetBlendMode(4);
        draw();
        r.PopTexture(2);
        r.PopTexture(1);
        break;
    default:
        r.SetAlphaBlend(1);
        draw();
        break;
    }
    r.PopTexture(0);
    r.PopTextureStages();
    r.PopRenderState();
}
