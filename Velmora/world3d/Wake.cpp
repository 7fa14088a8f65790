// Wake ribbons: segments, spreading, fading and drawing.
#include "Velmora/world3d/Wake.h"

#include <algorithm>
#include <cmath>

#include "Velmora/world3d/EffectMath.h"
#include "Velmora/world3d/WorldScene.h"

// A wake shows entry baseTexture or baseTexture + 2, so the solid form of a name has to stay two
// places after it: base 2 gives sternwake or sternwake_solid.
const char* const WakeList::kTextureNames[5] = {"wake", "bowwake", "sternwake", "bowwake_solid", "sternwake_solid"};

namespace {

constexpr double kWakeRadians = 0.0174532925;
constexpr uint32_t kWakeTextureFlags = 37;

// An index outside the table takes the nearest end rather than reading past it: base 3 plus 2 is 5
// and becomes 4.
const char* WakeTextureName(int32_t index) { return WakeList::kTextureNames[std::clamp(index, 0, 4)]; }

} // namespace

// The wake keeps the four position pointers, not their values, and HeadPair reads them without a
// check, so they must be non-null and stay readable until VesselGone. The starting texture, base +
// 2, matches transparentWater being false.
Wake::Wake(GxRenderer* renderer, WorldScene* scene, WakeList*, const double* x, const double* y, const double* height, const double* heading,
           double wakeOffset, double now, const bool* nearFlag, int32_t base, const SceneObject* followed)
    : vessel(followed), offset(wakeOffset), lastSegmentTime(now), lastUpdateTime(now), baseTexture(base), currentTexture(base + 2),
      m_renderer(renderer), m_scene(scene), m_x(x), m_y(y), m_height(height), m_heading(heading), m_near(nearFlag)
{
    // In both ribbons vertex 2k is the centre line and 2k + 1 the outer edge of pair k, and two
    // triangles join pair q to pair q + 1. For q = 1 port gets 2,4,3 and 3,4,5, starboard 2,3,4
    // and 3,5,4. The order is reversed because starboard is the mirror image, so both ribbons face
    // the same way.
    for (int q = 0; q < kPairs - 1; ++q) {
        const uint16_t b = static_cast<uint16_t>(2 * q);
        const uint16_t p[6] = {b, static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 1),
                               static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3)};
        const uint16_t s[6] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 1),
                               static_cast<uint16_t>(b + 3), static_cast<uint16_t>(b + 2)};
        std::copy(p, p + 6, portIndices + 6 * q);
        std::copy(s, s + 6, starboardIndices + 6 * q);
    }
    for (int k = 0; k < kPairs; ++k)
        for (int side = 0; side < 2; ++side)
            for (GxColoredVertex* ribbon : {port, starboard}) {
                // The texture repeats once a pair along the ribbon. AddSegment moves positions and
                // spreads but not these coordinates or the colour, so both belong to the slot and
                // not to the water that passes through it.
                ribbon[2 * k + side] = {0, 0, 0, 0xFFFFFFFFu, 0, static_cast<float>(k), static_cast<float>(side)};
                (ribbon == port ? portSpread : starboardSpread)[2 * k + side] = {0, 0, 0};
            }
    SetPairAlphas();
    if (m_renderer)
        texture = m_renderer->GetTexture(WakeTextureName(currentTexture), kWakeTextureFlags);
}

Wake::~Wake() { ReleaseTexture(); }

// Clearing the pointer lets SetSolid and the destructor both call this without giving the same
// texture back twice.
void Wake::ReleaseTexture()
{
    if (texture && m_renderer)
        m_renderer->ReleaseTexture(texture);
    texture = nullptr;
}

// Each pair is five percent of the full alpha fainter than the one before it. On transparent water
// the head has 255 and pair 19 has 12.75, rounded to 13; otherwise they have 204 and 10.
void Wake::SetPairAlphas()
{
    const double full = transparentWater ? 255 : 204;
    for (int k = 0; k < kPairs; ++k) {
        const uint32_t alpha = static_cast<uint32_t>(std::lround(full * (1 - 0.05 * k))) << 24;
        for (GxColoredVertex* ribbon : {port, starboard})
            for (int side = 0; side < 2; ++side)
                ribbon[2 * k + side].diffuse = alpha | 0xFFFFFF;
    }
}

// Flag 1 alone selects the look for transparent water; 0 and 2 alike give the other one. The old
// texture is released before the pointer is overwritten, or its reference would be lost.
void Wake::SetSolid(int32_t flag)
{
    transparentWater = flag == 1;
    SetPairAlphas();
    ReleaseTexture();
    currentTexture = transparentWater ? baseTexture : baseTexture + 2;
    if (m_renderer)
        texture = m_renderer->GetTexture(WakeTextureName(currentTexture), kWakeTextureFlags);
}

// This must run while the vessel's values can still be read: they are copied first, and only then
// do the pointers turn to the copies. With active false, Update takes pairs away from here on.
void Wake::VesselGone()
{
    m_kept[0] = *m_x, m_kept[1] = *m_y, m_kept[2] = *m_height, m_kept[3] = *m_heading;
    m_x = &m_kept[0], m_y = &m_kept[1], m_height = &m_kept[2], m_heading = &m_kept[3];
    m_near = nullptr;
    vessel = nullptr;
    active = false;
}

// Computes one pair of points the given distance behind the vessel, relative to the origin, with
// world y stored as z. Heading 90 from (1000, 2000) with distance 10, width 6 and origin 0 puts
// the centre at x 990, z 2000, the port edge at z 2006 and the starboard edge at z 1994.
void Wake::HeadPair(GxPoint3* c, GxPoint3* po, GxPoint3* so, double distance) const
{
    const double h = *m_heading * kWakeRadians, sh = std::sin(h), ch = std::cos(h);
    *c = {static_cast<float>(*m_x - originX - distance * sh), static_cast<float>(*m_height), static_cast<float>(*m_y - originY - distance * ch)};
    *po = {static_cast<float>(c->x - width * ch), c->y, static_cast<float>(c->z + width * sh)};
    *so = {static_cast<float>(c->x + width * ch), c->y, static_cast<float>(c->z - width * sh)};
}

void Wake::AddSegment()
{
    // Runs from the tail to the head so that each pair is read before it is overwritten. With all
    // 20 pairs in use the oldest is dropped.
    for (int k = kPairs - 2; k >= 0; --k)
        for (int side = 0; side < 2; ++side) {
            const int from = 2 * k + side, to = 2 * (k + 1) + side;
            port[to].x = port[from].x, port[to].y = port[from].y, port[to].z = port[from].z;
            starboard[to].x = starboard[from].x, starboard[to].y = starboard[from].y, starboard[to].z = starboard[from].z;
            portSpread[to] = portSpread[from];
            starboardSpread[to] = starboardSpread[from];
        }
    GxPoint3 c, po, so;
    HeadPair(&c, &po, &so, offset);
    port[0].x = starboard[0].x = c.x, port[0].y = starboard[0].y = c.y, port[0].z = starboard[0].z = c.z;
    port[1].x = po.x, port[1].y = po.y, port[1].z = po.z;
    starboard[1].x = so.x, starboard[1].y = so.y, starboard[1].z = so.z;
    const double h = *m_heading * kWakeRadians, sh = std::sin(h), ch = std::cos(h);
    // The spread is a sideways speed, fixed when the pair is laid, so a later turn of the vessel
    // does not change the direction in which older pairs widen.
    const float si = static_cast<float>(innerSpread), so2 = static_cast<float>(outerSpread);
    portSpread[0] = {static_cast<float>(-si * ch), 0, static_cast<float>(si * sh)};
    portSpread[1] = {static_cast<float>(-so2 * ch), 0, static_cast<float>(so2 * sh)};
    starboardSpread[0] = {static_cast<float>(si * ch), 0, static_cast<float>(-si * sh)};
    starboardSpread[1] = {static_cast<float>(so2 * ch), 0, static_cast<float>(-so2 * sh)};
    pairs = std::min(pairs + 1, kPairs);
    currentTexture = transparentWater ? baseTexture : baseTexture + 2;
}

// The 18 pairs added here and the two from Update make 20, all at the head at first. Pairs 2 and
// up are then moved back along the present heading and widened by their age. With interval 2,
// speed 4, offset 10 and prefillSeconds 0, pair 2 is 2 s old and 18 m behind, pair 19 is 36 s old
// and 154 m behind.
void Wake::Prefill()
{
    for (int i = 0; i < 18; ++i)
        AddSegment();
    const double age = prefillSeconds > 0 ? prefillSeconds / (kPairs - 2) : interval;
    for (int k = 2; k < kPairs; ++k) {
        const double t = (k - 1) * age, d = offset + prefillSpeed * t;
        GxPoint3 c, po, so;
        HeadPair(&c, &po, &so, d);
        const GxPoint3 at[2] = {c, po}, ats[2] = {c, so};
        for (int side = 0; side < 2; ++side) {
            GxColoredVertex& p = port[2 * k + side];
            GxColoredVertex& s = starboard[2 * k + side];
            p.x = static_cast<float>(at[side].x + portSpread[2 * k + side].x * t), p.z = static_cast<float>(at[side].z + portSpread[2 * k + side].z * t);
            s.x = static_cast<float>(ats[side].x + starboardSpread[2 * k + side].x * t),
            s.z = static_cast<float>(ats[side].z + starboardSpread[2 * k + side].z * t);
        }
    }
}

// Drops the tail pair and leaves the others where they lie. Pairs before the new last one take the
// colour and spread of their successor, so the wake fades a step: going from 20 to 19, pairs 0 to
// 17 copy pairs 1 to 18. At zero pairs Update returns false.
void Wake::Shrink()
{
    --pairs;
    if (pairs <= 0)
        return;
    for (int k = 0; k <= pairs - 2; ++k)
        for (int side = 0; side < 2; ++side) {
            const int to = 2 * k + side, from = 2 * (k + 1) + side;
            port[to].diffuse = port[from].diffuse, starboard[to].diffuse = starboard[from].diffuse;
            portSpread[to] = portSpread[from], starboardSpread[to] = starboardSpread[from];
        }
}

void Wake::UpdateHead(double time)
{
    GxPoint3 c, po, so;
    HeadPair(&c, &po, &so, offset);
    port[0].x = starboard[0].x = c.x, port[0].z = starboard[0].z = c.z;
    port[1].x = po.x, port[1].z = po.z;
    starboard[1].x = so.x, starboard[1].z = so.z;
    // Just after a segment the head lies on pair 1 and shares its u of 1; u then runs down to 0 as
    // the gap grows, so the texture is uncovered rather than stretched. Half a second into an
    // interval of 2 it is 0.75.
    const float u = static_cast<float>(interval > 0 ? 1 - (time - lastSegmentTime) / interval : 0);
    port[0].u = port[1].u = starboard[0].u = starboard[1].u = u;
}

bool Wake::Update(double ox, double oy, double time, double step)
{
    // The origin must be set before the first AddSegment, because HeadPair subtracts it. Two pairs
    // are needed at once: pair 0 moves with the vessel and pair 1 stays on the water.
    if (firstUpdate) {
        originX = ox, originY = oy;
        AddSegment();
        AddSegment();
        if (prefill)
            Prefill();
        firstUpdate = false;
        lastUpdateTime = time;
    }
    // The clock may jump (midnight, a wake made before the scene's first update): time runs on
    // from now rather than spreading the wake over the jump.
    if (time < lastSegmentTime)
        lastSegmentTime = time;
    if (time < lastUpdateTime || time - lastUpdateTime > 1.0)
        lastUpdateTime = time - std::min(std::max(step, 0.0), 1.0);
    // At most one pair is added or lost per update, however long the step. The segment time
    // becomes the present time, so missed intervals are not caught up.
    if (time - lastSegmentTime > std::max(interval, step)) {
        lastSegmentTime = time;
        if (active)
            AddSegment();
        else {
            Shrink();
            if (pairs <= 0)
                return false;
        }
    }
    // A far wake moves only four times a second, but it follows the origin at once: drawn
    // against a new origin with its old vertices it would stand kilometres away.
    if (ox != originX || oy != originY) {
        const float dx = static_cast<float>(originX - ox), dy = static_cast<float>(originY - oy);
        for (int i = 0; i < 2 * pairs; ++i) {
            port[i].x += dx, port[i].z += dy;
            starboard[i].x += dx, starboard[i].z += dy;
        }
        originX = ox, originY = oy;
    }
    // Returning before lastUpdateTime changes lets the time add up, so the next full pass spreads
    // the far wake over the whole gap.
    if (!Near() && time - lastUpdateTime <= 0.25)
        return true;
    const double e = time - lastUpdateTime;
    lastUpdateTime = time;
    if (outerSpread > 0)
        for (int i = 2; i < 2 * pairs; ++i) {
            // The integer division gives both vertices of a pair the same factor. Older pairs
            // widen more slowly: with 20 pairs, pair 1 has 0.9025, pair 10 has 0.25, and from pair
            // 14 on the floor of 0.1 holds.
            const double k = i / 2, f = std::max(0.1, std::pow(1 - k / pairs, 2));
            port[i].x += static_cast<float>(portSpread[i].x * f * e), port[i].z += static_cast<float>(portSpread[i].z * f * e);
            starboard[i].x += static_cast<float>(starboardSpread[i].x * f * e), starboard[i].z += static_cast<float>(starboardSpread[i].z * f * e);
        }
    if (active)
        UpdateHead(time);
    // The vertices are relative to the origin, so it is added back to ask for the water height at
    // the world position. Far wakes keep the heights they had.
    if (Near() && m_scene)
        for (int i = 0; i < 2 * pairs; ++i)
            for (GxColoredVertex* ribbon : {port, starboard})
                ribbon[i].y = static_cast<float>(m_scene->GetWaterHeight(ribbon[i].x + originX, ribbon[i].z + originY));
    return true;
}

void Wake::Render(bool nearOnly)
{
    // A single pair spans no triangle. A wake without a near flag is drawn in the near pass too.
    if (pairs < 2 || !m_renderer || (nearOnly && m_near && !*m_near))
        return;
    GxRenderer& r = *m_renderer;
    if (!r.IsSphereVisible(port[0].x, port[0].y, port[0].z, 500))
        return;
    r.PushTexture(texture, 0);
    r.PushMatrix();
    r.DrawColoredMesh(port, 2 * pairs, portIndices, 6 * pairs - 6, 0, 0);
    r.DrawColoredMesh(starboard, 2 * pairs, starboardIndices, 6 * pairs - 6, 0, 0);
    r.PopMatrix();
    r.PopTexture(0);
}

// The list owns the wake, and the returned pointer dangles once UpdateAll drops it or DeleteAll
// runs. Contains can test such a pointer, as it compares addresses without reading the wake.
Wake* WakeList::CreateWake(GxRenderer* renderer, const double* x, const double* y, const double* height, const double* heading, double offset,
                           double now, const bool* nearFlag, int32_t base, const SceneObject* vessel)
{
    if (!x || !y || !height || !heading)
        return nullptr;
    m_wakes.push_back(std::make_unique<Wake>(renderer, m_scene, this, x, y, height, heading, offset, now, nearFlag, base, vessel));
    return m_wakes.back().get();
}

void WakeList::UpdateAll(double originX, double originY, double time, double step)
{
    m_wakes.erase(std::remove_if(m_wakes.begin(), m_wakes.end(),
                                 [&](const std::unique_ptr<Wake>& w) { return !w->Update(originX, originY, time, step); }),
                  m_wakes.end());
}

void WakeList::RenderAll(GxRenderer* renderer, bool nearOnly)
{
    if (!renderer)
        return;
    renderer->PushRenderState();
    renderer->SetCullNone(1);
    renderer->SetAlphaBlend(1);
    renderer->SetZWrite(0);
    // Unless the water is transparent the depth test is off, so the ribbons are drawn over what is
    // already there. The pushed state restores it afterwards.
    if (!transparentWater)
        renderer->SetZTest(0);
    for (auto& w : m_wakes)
        w->Render(nearOnly);
    renderer->PopRenderState();
}

void WakeList::SetAllSolid(bool solid)
{
    for (auto& w : m_wakes)
        w->SetSolid(solid ? 1 : 0);
    transparentWater = solid;
}

void WakeList::ObjectRemoved(const SceneObject* object)
{
    // A null object is skipped, or it would match and stop the wakes that were made without a
    // vessel.
    for (auto& w : m_wakes)
        if (object && w->vessel == object)
            w->VesselGone();
}

void WakeList::DeleteAll() { m_wakes.clear(); }

bool WakeList::Contains(const Wake* wake) const
{
    for (const auto& w : m_wakes)
        if (w.get() == wake)
            return true;
    return false;
}
