// Smoke trail ribbons: segments, spreading, fading and drawing.
#include "Velmora/world3d/SmokeTrail.h"

#include <algorithm>
#include <cmath>

#include "Utils/FastMath.h"
#include "Velmora/world3d/EffectMath.h"

// The position and angle pointers are kept and read again on later updates, so their targets must
// stay alive until ObjectGone has copied them. Capacity is held to 2..1000, which gives at least
// one quad and keeps the largest vertex number, 1999, well inside 16 bits.
SmokeTrail::SmokeTrail(GxRenderer* renderer, const double* x, const double* y, const double* height, const double* heading, const double* pitch,
                       const double* roll, double right, double forward, double up, double trailWidth, double startTime, int32_t trailCapacity,
                       const SceneObject* object)
    : followed(object), capacity(std::clamp(trailCapacity, 2, 1000)), width(trailWidth), lastSegmentTime(startTime), m_renderer(renderer), m_x(x),
      m_y(y), m_height(height), m_heading(heading), m_pitch(pitch), m_roll(roll), m_body{right, forward, up}
{
    const size_t n = static_cast<size_t>(capacity);
    horizontal.assign(2 * n, GxColoredVertex{});
    vertical.assign(2 * n, GxColoredVertex{});
    horizontalSpread.assign(2 * n, GxPoint3{0, 0, 0});
    verticalSpread.assign(2 * n, GxPoint3{0, 0, 0});
    // Two triangles join pair q to pair q + 1. Both ribbons share this list, since their vertices
    // are laid out alike.
    for (int32_t q = 0; q + 1 < capacity; ++q) {
        const uint16_t b = static_cast<uint16_t>(2 * q);
        for (uint16_t i : {b, static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2),
                           static_cast<uint16_t>(b + 3)})
            indices.push_back(i);
    }
    // Colour belongs to the slot, not to the smoke in it: AddSegment moves positions down the
    // slots and leaves colours, so smoke fades as it ages. With capacity 10, slot 5 has t = 0.5
    // and g = 0.75, giving half alpha, red and green at 0.925 and blue at 223.
    for (int32_t k = 0; k < capacity; ++k) {
        const double t = 1 - static_cast<double>(k) / capacity, g = 1 - t * t;
        const uint32_t rg = effects::Channel255(1 - 0.1 * g);
        const uint32_t colour = effects::PackArgb(effects::Channel255(t), rg, rg, static_cast<uint32_t>(std::lround(127.5 * (1 + g))));
        for (int side = 0; side < 2; ++side)
            for (std::vector<GxColoredVertex>* ribbon : {&horizontal, &vertical})
                (*ribbon)[2 * k + side] = {0, 0, 0, colour, 0, static_cast<float>(k), static_cast<float>(side)};
    }
    if (m_renderer) {
        m_texture = m_renderer->GetTexture("smktrl", 37);
        m_flareTexture = m_renderer->GetTexture("cm_flare", 37);
    }
}

SmokeTrail::~SmokeTrail()
{
    if (m_renderer) {
        if (m_texture)
            m_renderer->ReleaseTexture(m_texture);
        if (m_flareTexture)
            m_renderer->ReleaseTexture(m_flareTexture);
    }
}

// A null name selects "smoke_trail". The texture held before is released first, so the trail owns
// one reference at a time.
void SmokeTrail::SetTexture(const char* name)
{
    if (!m_renderer)
        return;
    if (m_texture)
        m_renderer->ReleaseTexture(m_texture);
    m_texture = m_renderer->GetTexture(name ? name : "smoke_trail", 37);
}

// Replaces the tint of all slots with grey and a steeper fade: strength 0.5 at slot 5 of 10 gives
// alpha 0.5 * 0.25 = 0.125.
void SmokeTrail::SetFade(double strength)
{
    for (int32_t k = 0; k < capacity; ++k) {
        const double b = std::pow(1 - static_cast<double>(k) / capacity, 2);
        const uint32_t grey = effects::Channel255(1 - 0.1 * (1 - b));
        const uint32_t colour = effects::PackArgb(effects::Channel255(strength * b), grey, grey, grey);
        for (int side = 0; side < 2; ++side)
            horizontal[2 * k + side].diffuse = vertical[2 * k + side].diffuse = colour;
    }
}

// The last values are copied before the pointers are turned to the copies, because the object's
// own variables may vanish. The pointers then aim inside this trail, so it must not be copied or
// moved. Pitch and roll stay null if they were null.
void SmokeTrail::ObjectGone()
{
    m_kept[0] = *m_x, m_kept[1] = *m_y, m_kept[2] = *m_height, m_kept[3] = *m_heading;
    m_x = &m_kept[0], m_y = &m_kept[1], m_height = &m_kept[2], m_heading = &m_kept[3];
    if (m_pitch)
        m_kept[4] = *m_pitch, m_pitch = &m_kept[4];
    if (m_roll)
        m_kept[5] = *m_roll, m_roll = &m_kept[5];
    followed = nullptr;
    Clear();
}

// World x, y and height of the point where smoke leaves. Without a pitch pointer or a renderer the
// body offset is ignored. Otherwise the renderer's matrix stack does the rotation, and the pushed
// identity must be popped again.
GxPoint3 SmokeTrail::Head() const
{
    if (!m_pitch || !m_renderer)
        return {static_cast<float>(*m_x), static_cast<float>(*m_y), static_cast<float>(*m_height)};
    GxRenderer& r = *m_renderer;
    r.PushIdentity();
    r.RotateY(static_cast<float>(*m_heading * effects::kDegToRad));
    r.RotateX(static_cast<float>(-*m_pitch * effects::kDegToRad));
    r.RotateZ(static_cast<float>((m_roll ? *m_roll : 0) * effects::kDegToRad));
    GxPoint3 rotated{};
    // The renderer's second axis is height, so up and forward change places going in, and the
    // result's y and z change back on return.
    r.TransformPoint(&rotated, {static_cast<float>(m_body[0]), static_cast<float>(m_body[2]), static_cast<float>(m_body[1])});
    r.PopMatrix();
    return {static_cast<float>(*m_x + rotated.x), static_cast<float>(*m_y + rotated.z), static_cast<float>(*m_height + rotated.y)};
}

// p: world x, y, height.
void SmokeTrail::SetHeadPairs(const GxPoint3& p)
{
    // Vertices are stored relative to the origin of the last update, so originX and originY must
    // be current before this runs.
    const float x = static_cast<float>(p.x - originX), z = static_cast<float>(p.y - originY), h = p.z;
    const float c = static_cast<float>(m_c), s = static_cast<float>(m_s), w = static_cast<float>(width);
    // The head pair starts almost closed, at a twentieth of the width to each side. m_c and m_s
    // date from the last AddSegment, so a turn shows in the head's direction only from the next
    // segment on.
    horizontal[0].x = x + 0.05f * c, horizontal[0].y = h, horizontal[0].z = z + 0.05f * s;
    horizontal[1].x = x - 0.05f * c, horizontal[1].y = h, horizontal[1].z = z - 0.05f * s;
    vertical[0].x = x, vertical[0].y = h - 0.05f * w, vertical[0].z = z;
    vertical[1].x = x, vertical[1].y = h + 0.05f * w, vertical[1].z = z;
}

void SmokeTrail::AddSegment()
{
    // Runs from the tail to the head; the other way round, the head pair would be copied over
    // every slot. At full capacity the oldest pair is overwritten.
    for (int32_t k = capacity - 2; k >= 0; --k)
        for (int side = 0; side < 2; ++side) {
            const int from = 2 * k + side, to = 2 * (k + 1) + side;
            for (std::vector<GxColoredVertex>* ribbon : {&horizontal, &vertical}) {
                (*ribbon)[to].x = (*ribbon)[from].x, (*ribbon)[to].y = (*ribbon)[from].y, (*ribbon)[to].z = (*ribbon)[from].z;
            }
            horizontalSpread[to] = horizontalSpread[from];
            verticalSpread[to] = verticalSpread[from];
        }
    // The direction must be set before SetHeadPairs, which reads it.
    m_c = width * TableCos(*m_heading);
    m_s = -width * TableSin(*m_heading);
    SetHeadPairs(Head());
    const float c = static_cast<float>(m_c), s = static_cast<float>(m_s), w = static_cast<float>(width);
    // These are speeds, applied in Update: each side moves outwards by the width per unit of time.
    // The vertical ribbon keeps its speed in x although it is added to the height.
    horizontalSpread[0] = {c, 0, s};
    horizontalSpread[1] = {-c, 0, -s};
    verticalSpread[0] = {-w, 0, 0};
    verticalSpread[1] = {w, 0, 0};
    pairs = std::min(pairs + 1, capacity);
}

void SmokeTrail::UpdateHead(double time)
{
    SetHeadPairs(Head());
    // Slides the texture from 1 just after a segment to 0 when the next is due; a quarter of the
    // interval later it is 0.75. A zero interval gives 0 instead of a division by zero.
    const float u = static_cast<float>(interval > 0 ? 1 - (time - lastSegmentTime) / interval : 0);
    horizontal[0].u = horizontal[1].u = vertical[0].u = vertical[1].u = u;
}

// Drops the pair at the tail and moves the colours one slot towards the head, so the smoke that
// remains stays in place and takes on the fainter shades behind it.
void SmokeTrail::Shrink()
{
    --pairs;
    if (pairs <= 0)
        return;
    for (int32_t k = 0; k <= pairs - 2; ++k)
        for (int side = 0; side < 2; ++side) {
            const int to = 2 * k + side, from = 2 * (k + 1) + side;
            horizontal[to].diffuse = horizontal[from].diffuse, vertical[to].diffuse = vertical[from].diffuse;
            horizontalSpread[to] = horizontalSpread[from], verticalSpread[to] = verticalSpread[from];
        }
}

// Returns false once an inactive trail has shrunk to nothing, and UpdateAll then deletes it.
bool SmokeTrail::Update(double ox, double oy, double time, double step)
{
    if (firstUpdate) {
        // The origin comes first because the segments are placed relative to it. Two segments give
        // the two pairs that Render needs.
        originX = ox, originY = oy;
        AddSegment();
        AddSegment();
        firstUpdate = false;
    }
    // Left alone, the negative difference would hold back new segments until the clock caught up.
    if (time < lastSegmentTime)
        lastSegmentTime = time; // the clock went back (midnight)
    // At most one segment is added or removed per update, however long the step.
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
    // Starts at 2 to leave out the head pair, which follows the object instead of spreading.
    for (int32_t i = 2; i < 2 * pairs; ++i) {
        horizontal[i].x += static_cast<float>(horizontalSpread[i].x * step);
        horizontal[i].z += static_cast<float>(horizontalSpread[i].z * step);
        vertical[i].y += static_cast<float>(verticalSpread[i].x * step);
    }
    if (active)
        UpdateHead(time);
    // Comes after the head update, which still works with the old origin. An origin moved 100
    // along x shifts the stored vertices by -100, so the smoke stays put in the world.
    if (ox != originX || oy != originY) {
        const float dx = static_cast<float>(originX - ox), dy = static_cast<float>(originY - oy);
        for (int32_t i = 0; i < 2 * pairs; ++i)
            for (std::vector<GxColoredVertex>* ribbon : {&horizontal, &vertical})
                (*ribbon)[i].x += dx, (*ribbon)[i].z += dy;
        originX = ox, originY = oy;
    }
    return true;
}

void SmokeTrail::Render(double heading, double pitch, double roll)
{
    if (pairs < 2 || !m_renderer)
        return;
    GxRenderer& r = *m_renderer;
    // Six indices for each gap between pairs: 5 pairs give 24.
    const int32_t count = 6 * pairs - 6;
    if (r.IsSphereVisible(horizontal[0].x, horizontal[0].y, horizontal[0].z, 500)) {
        r.PushTexture(m_texture, 0);
        r.DrawColoredMesh(horizontal.data(), 2 * pairs, indices.data(), count, 0, 0);
        r.DrawColoredMesh(vertical.data(), 2 * pairs, indices.data(), count, 0, 0);
        r.PopTexture(0);
    }
    if (flare && active) {
        r.PushTexture(m_flareTexture, 0);
        r.DrawSquare((horizontal[0].x + horizontal[1].x) / 2, (horizontal[0].y + horizontal[1].y) / 2, (horizontal[0].z + horizontal[1].z) / 2,
                     static_cast<float>(-heading), static_cast<float>(pitch), static_cast<float>(roll), 6, 0x3FFFFFFFu);
        r.PopTexture(0);
    }
}

SmokeTrail* SmokeTrailList::CreateTrail(GxRenderer* renderer, const double* x, const double* y, const double* height, const double* heading,
                                        double width, double startTime, int32_t capacity, const SceneObject* followed)
{
    // The null pitch makes Head return the bare position, so the zero offsets are never used.
    return CreateTrail(renderer, x, y, height, heading, nullptr, nullptr, 0, 0, 0, width, startTime, capacity, followed);
}

// The four position pointers are required, while pitch and roll may be null. A start time of -1
// means the time of the last UpdateAll. The list owns the trail, and the returned pointer dies
// when UpdateAll removes it; Contains tells whether it is still there.
SmokeTrail* SmokeTrailList::CreateTrail(GxRenderer* renderer, const double* x, const double* y, const double* height, const double* heading,
                                        const double* pitch, const double* roll, double right, double forward, double up, double width,
                                        double startTime, int32_t capacity, const SceneObject* followed)
{
    if (!x || !y || !height || !heading || capacity < 2)
        return nullptr;
    if (startTime == -1)
        startTime = time;
    m_trails.push_back(
        std::make_unique<SmokeTrail>(renderer, x, y, height, heading, pitch, roll, right, forward, up, width, startTime, capacity, followed));
    return m_trails.back().get();
}

void SmokeTrailList::UpdateAll(double originX, double originY, double now, double step)
{
    time = now;
    // Update does its work inside the predicate, which remove_if applies exactly once to each
    // trail.
    m_trails.erase(std::remove_if(m_trails.begin(), m_trails.end(),
                                  [&](const std::unique_ptr<SmokeTrail>& t) { return !t->Update(originX, originY, now, step); }),
                   m_trails.end());
}

void SmokeTrailList::RenderAll(GxRenderer* renderer, const CameraPose& camera)
{
    if (!renderer)
        return;
    renderer->PushRenderState();
    renderer->SetCullNone(1);
    renderer->SetAlphaBlend(1);
    renderer->SetTextureBatching(0);
    renderer->SetZWrite(0);
    for (auto& t : m_trails)
        t->Render(camera.heading, camera.pitch, camera.roll);
    renderer->PopRenderState();
}

void SmokeTrailList::ObjectRemoved(const SceneObject* object)
{
    for (auto& t : m_trails)
        if (object && t->followed == object)
            t->ObjectGone();
}

// Compares addresses without following the pointer, so a trail already deleted may be asked about.
bool SmokeTrailList::Contains(const SmokeTrail* trail) const
{
    for (const auto& t : m_trails)
        if (t.get() == trail)
            return true;
    return false;
}
