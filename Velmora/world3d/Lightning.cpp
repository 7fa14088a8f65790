// Lightning bolts: growth, flicker, drawing and lights.
#include "Velmora/world3d/Lightning.h"

#include <algorithm>
#include <cmath>

#include "Velmora/world3d/Environment.h"

// The segment length must be set before Generate, which scales its steps by it. A cloud height of
// 1500 gives segments of about 100 and a middle at 750. The life is drawn last, between 0.1 and
// 0.3. The environment is read at once and must not be null.
LightningBolt::LightningBolt(GxRenderer* renderer, Environment* environment, platform::Rand15* random, double sx, double sy, double branchThreshold)
    : x(sx), y(sy), threshold(branchThreshold), m_renderer(renderer), m_environment(environment), m_random(random)
{
    const double cloud = m_environment->cloudHeight;
    middleHeight = 0.5 * cloud;
    segment = cloud * 0.06666666666666667;
    Generate();
    lifeLeft = 0.1 + 0.2 * R();
}

// Does no bounds check: GrowBranch makes sure of room before it calls, and the root goes into an
// empty array. Height lands in the vertex's y, and the map's y in its z.
int32_t LightningBolt::Append(const Step& at, uint32_t colour)
{
    GxColoredVertex& v = vertices[vertexCount];
    v = {static_cast<float>(at.x), static_cast<float>(at.h), static_cast<float>(at.y), colour, colour, 0, 0};
    return vertexCount++;
}

void LightningBolt::Generate()
{
    const Step root{x, y, m_environment->cloudHeight};
    const int32_t first = Append(root, 0xFFFFFFFFu);
    vertices[first].specular = 0;
    const double r1 = R(), r2 = R(), r3 = R();
    // The first step drops 0.8 to 1.2 segments and strays up to 15 to each side.
    GrowBranch(first, root, {30 * r3 - 15, 30 * r2 - 15, -(1.2 - 0.4 * r1) * segment}, 0);
}

// Each pass adds one segment, then recurses to carry the line on from its end. Once that whole
// continuation is grown, a random draw decides whether a side branch leaves the same vertex, which
// the loop grows one depth further.
void LightningBolt::GrowBranch(int32_t parent, Step p, Step d, int32_t depth)
{
    const double l = segment;
    for (;;) {
        // A segment needs one vertex and two indices. The root and 99 segments fill the vertices
        // with 198 indices used, so the vertices run out first. This limit also bounds the
        // recursion.
        if (vertexCount >= kMaxVertices || indexCount >= kMaxIndices - 1)
            return;
        const Step q{p.x + d.x, p.y + d.y, p.h + d.h};
        const int32_t added = Append(q, 0xFFCCCCFFu);
        indices[indexCount++] = static_cast<uint16_t>(parent);
        indices[indexCount++] = static_cast<uint16_t>(added);
        // Tests the start of the segment, not its end, so a vertex at or below 0 still gets one
        // more segment before the line stops.
        if (p.h <= 0)
            return;
        Step c;
        // Near the trunk the line keeps its direction with small changes; from depth 2 on each
        // step is drawn anew, which makes the outer branches ragged.
        if (depth < 2) {
            const double a = R(), b = R(), e = R();
            c = {d.x + 10 * a - 5, d.y + 10 * b - 5, d.h + 20 * e - 10};
        } else {
            const double a = R(), b = R(), e = R();
            c = {30 * a - 15, 30 * b - 15, -(1.2 - 0.4 * e) * l};
        }
        // A step that would climb is replaced by a full segment down, so no line grows back up
        // towards the cloud.
        if (c.h > 0)
            c.h = -l;
        GrowBranch(added, q, c, depth);
        // A threshold of 0.8 branches about one time in five; 1 or more never does.
        if (!(R() > threshold))
            return;
        if (depth < 3) {
            const double a = R(), b = R(), e = R();
            // Throws the branch sideways: with all draws at 0.5, a step of (4, -2, -90) becomes
            // (20, -10, -30).
            d = {5 * d.x + 20 * a - 10, 5 * d.y + 20 * b - 10, d.h / 3 + 20 * e - 10};
        } else {
            const double a = R(), b = R(), e = R();
            d = {30 * a - 15, 30 * b - 15, -(1.2 - 0.4 * e) * l};
        }
        if (d.h > 0)
            d.h = -l;
        ++depth;
        p = q;
        parent = added;
    }
}

// Shakes each vertex by up to 50 sideways and leaves heights and indices alone, so the tree stays
// joined. The shifts add up and do not scale with step, so the flicker depends on how often this
// is called.
bool LightningBolt::Update(double step)
{
    lifeLeft -= step;
    if (lifeLeft <= 0)
        return false;
    for (int32_t i = 0; i < vertexCount; ++i) {
        vertices[i].x += static_cast<float>(100 * R() - 50);
        vertices[i].z += static_cast<float>(100 * R() - 50);
    }
    return true;
}

void LightningBolt::Draw(double originX, double originY)
{
    GxRenderer& r = *m_renderer;
    const float ox = static_cast<float>(originX), oy = static_cast<float>(originY);
    // The sphere is centred halfway up with half the cloud height as its radius, so it spans the
    // bolt from sea to cloud.
    if (!r.IsSphereVisible(static_cast<float>(x) - ox, static_cast<float>(middleHeight), static_cast<float>(y) - oy,
                           static_cast<float>(0.5 * m_environment->cloudHeight)))
        return;
    r.PushMatrix();
    r.Translate(-ox, 0, -oy);
    r.DrawColoredLines(vertices, vertexCount, indices, indexCount, 0);
    r.PopMatrix();
}

Lightning::Lightning(GxRenderer* renderer, Environment* environment, uint32_t seed) : m_renderer(renderer), m_environment(environment), m_random(seed) {}

void Lightning::Update(double step)
{
    // The test both ages a bolt and reports its end; remove_if applies it exactly once to each, so
    // none ages twice.
    bolts.erase(std::remove_if(bolts.begin(), bolts.end(), [step](const std::unique_ptr<LightningBolt>& b) { return !b->Update(step); }), bolts.end());
}

void Lightning::Strike(double x, double y, double threshold)
{
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(threshold))
        return;
    bolts.push_back(std::make_unique<LightningBolt>(m_renderer, m_environment, &m_random, x, y, threshold));
}

// Gives one light to each bolt and returns the next free index. With first 6 and three bolts,
// lights 6 and 7 are set and 8 is returned.
int32_t Lightning::AddLights(int32_t first)
{
    int32_t index = first;
    if (!m_renderer)
        return index;
    GxLight light{};
    light.type = 1;
    light.attenuation0 = 0.01f;
    light.attenuation1 = 0.001f;
    for (const auto& b : bolts) {
        if (index > kLastLight)
            break;
        // Drawn again on each call, between 0.2 and 0.5, so the light flickers along with the
        // bolt.
        const float c = static_cast<float>(0.2 + 0.3 * m_random.Next() / 32767.0);
        for (float* colour : {light.diffuse, light.specular, light.ambient})
            colour[0] = colour[1] = colour[2] = c, colour[3] = 1;
        light.position[0] = static_cast<float>(b->x - m_originX);
        light.position[1] = static_cast<float>(b->middleHeight);
        light.position[2] = static_cast<float>(b->y - m_originY);
        m_renderer->SetLight(index++, &light);
    }
    return index;
}

// Recounts from the bolts, so it needs the first that AddLights was given and must run before
// Update or Strike changes their number.
void Lightning::RemoveLights(int32_t first)
{
    int32_t index = first;
    for (size_t i = 0; i < bolts.size() && index <= kLastLight && m_renderer; ++i)
        m_renderer->DisableLight(index++);
}

void Lightning::Draw()
{
    if (!m_renderer)
        return;
    GxRenderer& r = *m_renderer;
    r.PushRenderState();
    r.SetAlphaBlend(0);
    // The bolts are plain coloured lines, so no texture is bound while they are drawn.
    r.PushTexture(nullptr, 0);
    GxMaterial m{};
    m.emissive[0] = m.emissive[1] = 0.8f, m.emissive[2] = m.emissive[3] = 1;
    r.SetMaterial(m);
    for (auto& b : bolts)
        b->Draw(m_originX, m_originY);
    r.PopTexture(0);
    r.PopRenderState();
}
