// The particle system: emitters, the smoke limit, the update step and the two drawing passes.
#include "Velmora/world3d/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "Utils/FastMath.h"
#include "Velmora/graphics/J3dModel.h"
#include "Velmora/world3d/EffectMath.h"
#include "Velmora/world3d/SceneObject.h"
#include "Velmora/world3d/SmokeTrail.h"

namespace {

// Sorts out the kinds that the first sprite loop of Render draws as camera-facing quads. Kinds
// left out are handled elsewhere: 2 is a mesh, 5 a flat quad in the other pass, 11 a line, 17 a
// pair of buffers, while 7, 8 and 15 have no picture and just emit other particles.
bool IsSpriteKind(int32_t kind)
{
    switch (kind) {
    case 1: case 3: case 4: case 6: case 9: case 10: case 12: case 13: case 14: case 16:
        return true;
    default:
        return false;
    }
}
// DetachObject removes these kinds together with their object; other kinds outlive it and stay
// where they are.
bool EndsWithObject(int32_t kind) { return kind == 7 || kind == 8 || (kind >= 13 && kind <= 16); }
// Wrapping keeps these kinds alive: StepParticle removes a particle whose frame reaches its frame
// count, so a one-frame kind 13 would otherwise vanish at its first frame change.
bool LoopsFrames(int32_t kind) { return kind == 7 || kind == 8 || (kind >= 13 && kind <= 17); }

float ParticleRadians(double degrees) { return static_cast<float>(degrees * effects::kDegToRad); }

} // namespace

ParticleSystem::ParticleSystem(GxRenderer* renderer, SmokeTrailList* trails, uint32_t seed)
    : m_renderer(renderer), m_trails(trails), m_random(seed),
      m_explosions{{"newexp_surf01", nullptr, 4, 13}, {"newexp_surf02", nullptr, 4, 13}, {"air_1", nullptr, 4, 14},       {"air_2", nullptr, 4, 14},
                   {"newexp_surf03", nullptr, 4, 14}, {"newexp_surf04", nullptr, 4, 14}, {"newexp_air01", nullptr, 5, 17}}
{
    // Comes before the renderer check because the emitters and StepParticle use the table
    // functions even when there is no renderer.
    InitCosineTable();
    if (!m_renderer)
        return;
    GxRenderer& r = *m_renderer;
    for (ExplosionTexture& e : m_explosions)
        e.texture = r.GetTexture(e.name, 37);
    m_bright = r.GetTexture("bright", 37);
    m_smoke = r.GetTexture("smoke", 69);
    m_splash = r.GetTexture("splash_1", 69);
    m_steam = r.GetTexture("steam", 69);
    m_water = r.GetTexture("waterParticle", 69);
    m_chunk = GetModel("chunk.j3d", m_renderer);
    m_flames = r.GetTexture("flames", 69);
    m_gunFire = r.GetTexture("gun_fire", 69);
    m_plume = r.GetTexture("plume2", 69);
    m_fireSmoke = r.GetTexture("firesmoke", 69);
    m_flare = r.GetTexture("cm_flare", 69);
    m_chaff = r.GetTexture("chaff", 69);
    m_bubbles = r.GetTexture("cm_bubbles", 69);
    m_decoy = r.GetTexture("cm_decoy", 69);
}

ParticleSystem::~ParticleSystem()
{
    if (m_renderer) {
        for (ExplosionTexture& e : m_explosions)
            if (e.texture)
                m_renderer->ReleaseTexture(e.texture);
        for (TextureRef* t : {m_bright, m_smoke, m_splash, m_steam, m_water, m_flames, m_gunFire, m_plume, m_fireSmoke, m_flare, m_chaff, m_bubbles, m_decoy})
            if (t)
                m_renderer->ReleaseTexture(t);
    }
    // Remove gives back the vertex and index buffers and clears the trail, which erasing the list
    // alone would not do here.
    for (Particle& p : m_particles)
        if (!p.removed)
            Remove(p);
    m_particles.clear();
    if (m_chunk)
        ReleaseModel(m_chunk);
}

std::vector<const Particle*> ParticleSystem::Particles() const
{
    std::vector<const Particle*> out;
    for (const Particle& p : m_particles)
        if (!p.removed)
            out.push_back(&p);
    return out;
}

// Appends the particle and makes room under the smoke limit. The new one is not yet counted while
// CullSmoke runs, so it can't be culled before its emitter has filled it in; that is why emitters
// call Count afterwards. The returned pointer holds until the particle is swept, which a later
// emit or Update may do.
Particle* ParticleSystem::CreateParticle(double x, double y, double z, SceneObject* object, double size, double growth, double life, double delay)
{
    Particle& p = m_particles.emplace_back();
    p.offset[0] = p.world[0] = x, p.offset[1] = p.world[1] = y, p.offset[2] = p.world[2] = z;
    p.object = object;
    // Two separate flags: following makes the offset relative to the object, attached ties
    // visibility to it. Smoke emitters clear following but leave attached set, so their puffs
    // drift freely yet are hidden with the object.
    p.attached = p.following = object != nullptr;
    p.size = size, p.growth = growth;
    // A life of -1 means no time limit. StepParticle counts down only from zero or above, so such
    // a particle ends by its frames, its surroundings or its object.
    p.lifeLeft = p.lifeTotal = life;
    p.delay = delay;
    ++particleCount;
    CullSmoke();
    return &p;
}

// Call once per particle, after CreateParticle. Remove takes the count back by looking at the
// flag, so the flag and smokeCount must change together.
void ParticleSystem::Count(Particle& p)
{
    p.counted = true;
    ++smokeCount;
}

// The counted kinds are held under the limit, those nearest their end going first: passes with a
// threshold that doubles. A pass that could remove nothing is skipped without scanning, and the
// cull ends when no counted particle is left that any threshold could remove.
void ParticleSystem::CullSmoke()
{
    lastCullScans = 0;
    // Culling starts at the limit itself, not above it, which leaves room for the particle that
    // the caller is about to count.
    if (smokeCount < smokeLimit)
        return;
    double threshold = 0.1;
    for (int pass = 0; pass < 1000 && smokeCount >= smokeLimit;) {
        double least = INFINITY;
        ++lastCullScans;
        for (const Particle& p : m_particles)
            if (p.counted && !p.removed && p.lifeLeft < least)
                least = p.lifeLeft;
        // No counted particle with a finite life is left, so further passes would remove nothing.
        // This also ends the loop when the limit is zero or less.
        if (!(least < INFINITY))
            break;
        // Jumps to the first threshold that reaches the shortest life. With least at 0.5 it goes
        // 0.1, 0.2, 0.4, 0.8 and uses up three passes; the scan below then removes each counted
        // particle with 0.8 or less left.
        while (threshold < least && pass < 1000)
            threshold *= 2, ++pass;
        if (!(least <= threshold))
            break;
        ++lastCullScans;
        for (Particle& p : m_particles)
            if (p.counted && !p.removed && p.lifeLeft <= threshold)
                Remove(p);
        threshold *= 2, ++pass;
    }
    // During Update the list is being walked, so removed particles stay as marked nodes and Update
    // sweeps them at its end.
    if (!m_updating)
        Sweep();
}

// Marks the particle and frees what it holds, but leaves the node in the list for Sweep. The early
// return makes repeated calls harmless to the two counters.
void ParticleSystem::Remove(Particle& p)
{
    if (p.removed)
        return;
    p.removed = true;
    if (m_renderer) {
        m_renderer->ReleaseVertexBuffer(p.vertexBuffer);
        m_renderer->ReleaseIndexBuffer(p.indexBuffer);
    }
    p.vertexBuffer = nullptr, p.indexBuffer = nullptr;
    p.droplets.clear();
    if (p.trail)
        p.trail->Clear();
    p.trail = nullptr;
    if (p.counted)
        --smokeCount;
    --particleCount;
}

void ParticleSystem::Sweep()
{
    // Erases nodes and so ends pointers and iterators to them. It must not run inside the Update
    // loop; callers check m_updating first.
    m_particles.remove_if([](const Particle& p) { return p.removed; });
}

// Gives a puff its random drift and spin. Upward speed is spread times 1 to 1.5; sideways speed is
// a fraction of it in a random direction. With spread 10 and horizontal 0.1 it rises at 10 to 15
// and drifts at no more than 2 along each axis. DrawSprite turns a quad by spin[2], so the spin
// put in slot 0 by spinFirst does not show on a sprite.
void ParticleSystem::Puff(Particle& p, double spread, double horizontal, bool spinFirst)
{
    const double a = 360 * R();
    const int s = spinFirst ? 0 : 2;
    p.spin[s] = 360 * R();
    p.spinRate[s] = 90 * R() - 45;
    p.velocity[2] = spread * (1 + 0.5 * R());
    p.velocity[0] = horizontal * spread * (1 + R()) * TableCos(a);
    p.velocity[1] = horizontal * spread * (1 + R()) * TableSin(a);
}

Particle* ParticleSystem::EmitTableParticle(double x, double y, double z, double size, double delay, SceneObject* object)
{
    Particle* p = CreateParticle(x, y, z, object, size, 0, -1, delay);
    p->kind = 4;
    // The offset is relative to the object when there is one, so the object's height is added
    // before comparing with the surface at 0.
    const double height = z + (object ? object->Z() : 0);
    // Near the surface, between -3 and 10, the choice covers entries 0 to 6; elsewhere it starts
    // at 2 and leaves out the first two. The factors just under 7 and 5 keep the truncated index
    // at 6 or less even for a draw of 1.
    const int32_t index = height > -3 && height < 10 ? static_cast<int32_t>(R() * 6.9999) : 2 + static_cast<int32_t>(R() * 4.9999);
    const ExplosionTexture& e = m_explosions[std::clamp(index, 0, 6)];
    p->texture = e.texture, p->columns = e.columns, p->frames = e.frames;
    return p;
}

Particle* ParticleSystem::EmitSplash(double x, double y, double delay)
{
    Particle* p = CreateParticle(x, y, 0, nullptr, 20, 0, -1, delay);
    p->kind = 5, p->texture = m_splash, p->columns = 4, p->frames = 16;
    return p;
}

Particle* ParticleSystem::EmitKind7(double x, double y, double z, double size, SceneObject* object)
{
    Particle* p = CreateParticle(x, y, z, object, size, 0, -1, 0);
    p->kind = 7;
    // Seconds between smoke puffs and, at a tenth of that, between fire puffs. A fireRate of 5
    // gives 1 and 0.1; a rate of zero or less counts as 1, which avoids dividing by zero.
    p->interval1 = 5.0 / std::max(fireRate, 1);
    p->interval2 = 0.1 * p->interval1;
    return p;
}

Particle* ParticleSystem::EmitKind8(double x, double y, double z, double size, SceneObject* object)
{
    Particle* p = EmitKind7(x, y, z, size, object);
    p->kind = 8;
    // Unlike kind 7 this one burns out: StepParticle scales its puffs by the share of these 60
    // seconds still left.
    p->lifeLeft = p->lifeTotal = 60;
    return p;
}

Particle* ParticleSystem::EmitPlume(double x, double y, double z, double size)
{
    Particle* p = CreateParticle(x, y, z, nullptr, size, 0, -1, 0);
    // Life is unlimited, so the particle ends after its last frame: 36 frames in 6 columns make 6
    // rows.
    p->kind = 6, p->texture = m_plume, p->columns = 6, p->frames = 36;
    return p;
}

Particle* ParticleSystem::EmitGunFire(double x, double y, double z, SceneObject* object, double size)
{
    Particle* p = CreateParticle(x, y, z, object, size, 0, -1, 0);
    p->kind = 9, p->texture = m_gunFire, p->columns = 2, p->frames = 4;
    return p;
}

Particle* ParticleSystem::EmitFlare(double x, double y, double z, SceneObject* object, double size)
{
    // A size of -1 asks for the default, as in the emitters for chaff, kind 15 and decoys.
    Particle* p = CreateParticle(x, y, z, object, size == -1 ? 15 : size, 0, 30, 0);
    p->kind = 13, p->texture = m_flare, p->columns = 1, p->frames = 1;
    return p;
}

Particle* ParticleSystem::EmitChaff(double x, double y, double z, SceneObject* object, double size)
{
    size = size == -1 ? 30 : size;
    // Growth is proportional to size: the default 30 grows by 0.6 a second and reaches 102 at the
    // end of its 120 seconds.
    Particle* p = CreateParticle(x, y, z, object, size, 0.02 * size, 120, 0);
    p->kind = 14, p->texture = m_chaff, p->columns = 1, p->frames = 1;
    return p;
}

Particle* ParticleSystem::EmitKind15(double x, double y, double z, double interval, SceneObject* object, double size)
{
    Particle* p = CreateParticle(x, y, z, object, size == -1 ? 2 : size, 0, -1, 0);
    // Has no texture because it is not drawn; its size and interval set the bursts that
    // StepParticle emits from it.
    p->kind = 15, p->frames = 1, p->interval1 = interval;
    return p;
}

Particle* ParticleSystem::EmitDecoy(double x, double y, double z, SceneObject* object, double size)
{
    Particle* p = CreateParticle(x, y, z, object, size == -1 ? 2 : size, 0, -1, 0);
    p->kind = 16, p->texture = m_decoy, p->columns = 1, p->frames = 1;
    return p;
}

Particle* ParticleSystem::EmitDebris(double x, double y, double z, double vx, double vy, double vz, SceneObject* object)
{
    Particle* p = CreateParticle(x, y, z, object, 10, 0, 30, 0);
    p->kind = 2, p->gravity = true;
    p->velocity[0] = vx, p->velocity[1] = vy, p->velocity[2] = vz;
    // Loose debris is thrown out in a random direction and upward by 5 to 45. Debris with an
    // object keeps the given velocity, slightly raised, and moves relative to that object.
    if (!object) {
        const double a = 360 * R();
        p->debrisHeading = a;
        p->velocity[0] += (20 + 20 * R()) * TableCos(a);
        p->velocity[1] += (20 + 20 * R()) * TableSin(a);
        p->velocity[2] += 40 * R() + 5;
        for (double& s : p->spin)
            s = 360 * R();
        p->size = 0.2;
    } else {
        p->velocity[0] *= 1.01, p->velocity[1] *= 1.01, p->velocity[2] += 10;
        p->size = 0.15;
    }
    for (double& s : p->spinRate)
        s = 180 * R();
    if (m_trails) {
        // The trail is given the addresses of this particle's position and spin. List nodes do not
        // move when others are added or erased, so the addresses hold until this particle is
        // swept; Remove clears the trail before that.
        p->trail = m_trails->CreateTrail(m_renderer, &p->world[0], &p->world[1], &p->world[2], &p->spin[0], 2, -1, 20);
        if (p->trail)
            p->trail->SetSegmentTime(2);
    }
    return p;
}

Particle* ParticleSystem::EmitSmoke(double x, double y, double z, double size, double growth, double spread, double life, SceneObject* object)
{
    // Deeper than 25 below the surface no smoke is made, so callers must expect a null result.
    if (z < -25)
        return nullptr;
    Particle* p = CreateParticle(x, y, z, object, size, growth, life, 0);
    p->kind = 1, p->texture = m_smoke, p->columns = 1, p->following = false;
    Count(*p);
    Puff(*p, spread, 0.1, false);
    // Life shrinks with depth: at z = -10 it is 0.6 of the given life, at -25 it is zero and the
    // particle goes on its first step.
    if (z < 0)
        p->lifeLeft = p->lifeTotal = life * (1 + 0.04 * z);
    return p;
}

Particle* ParticleSystem::EmitFireSmoke(double x, double y, double z, double size, double growth, double spread, double life, SceneObject* object,
                                        int32_t frames, int32_t columns)
{
    if (z < -25)
        return nullptr;
    Particle* p = CreateParticle(x, y, z, object, size, growth, life, 0);
    // Zero frames switches the animation off and leaves life as the only end. With frames, the
    // puff ends at its last frame or at the end of its life, whichever comes first. Columns are at
    // least 1 because they divide the texture.
    p->kind = 1, p->texture = m_fireSmoke, p->frames = std::max(frames, 0), p->columns = std::max(columns, 1), p->following = false;
    Count(*p);
    Puff(*p, spread, 0.1, true);
    if (z < 0)
        p->lifeLeft = p->lifeTotal = life * (1 + 0.04 * z);
    return p;
}

Particle* ParticleSystem::EmitChaffBurst(double x, double y, double z, double size, double growth, double spread, double life, SceneObject* object)
{
    Particle* p = CreateParticle(x, y, z, object, size, growth, life, 0);
    // Render switches the depth test off for this particle, so nearer geometry does not hide it.
    // StepParticle also holds it below the surface.
    p->kind = 12, p->texture = m_chaff, p->columns = 1, p->following = false, p->noDepthTest = true;
    Count(*p);
    Puff(*p, spread, 0.04, true);
    return p;
}

Particle* ParticleSystem::EmitSteam(double x, double y, double z, double size, double growth, double spread, double life, double delay)
{
    Particle* p = CreateParticle(x, y, z, nullptr, size, growth, life, delay);
    p->kind = 10, p->texture = m_steam, p->columns = 1;
    Count(*p);
    Puff(*p, spread, 1.0 / 3.0, true);
    return p;
}

Particle* ParticleSystem::EmitSteamPuff(double x, double y, double z, double delay)
{
    // Grows from 1 to 2 over its two seconds.
    Particle* p = CreateParticle(x, y, z, nullptr, 1, 0.5, 2, delay);
    p->kind = 3, p->texture = m_steam, p->columns = 1;
    Count(*p);
    const double a = 360 * R();
    p->velocity[2] = 2 + 2 * R();
    p->velocity[0] = (2 + 2 * R()) * TableCos(a);
    p->velocity[1] = (2 + 2 * R()) * TableSin(a);
    return p;
}

Particle* ParticleSystem::EmitKind11(double x, double y, double z, double vx, double vy, double vz, double life)
{
    // The life has a floor of 1.2, but the particle usually depends on its fall too: StepParticle
    // turns it into a splash once it reaches the surface.
    Particle* p = CreateParticle(x, y, z, nullptr, 1, 0, std::max(life, 1.2), 0);
    p->kind = 11, p->gravity = true;
    p->velocity[0] = vx, p->velocity[1] = vy, p->velocity[2] = vz;
    return p;
}

// Makes room for 100 droplets of two crossed quads each: 8 vertices and 12 indices, hence 800 and
// 1200. The indices never change and are written once here; StepParticle rewrites the vertices. If
// a buffer can't be made, the droplets still move but Render skips them.
void ParticleSystem::MakeSprayBuffers(Particle& p)
{
    if (!m_renderer)
        return;
    p.vertexBuffer = m_renderer->CreateVertexBuffer(800, 1);
    p.indexBuffer = m_renderer->CreateIndexBuffer(1200);
    if (auto* indices = static_cast<uint16_t*>(p.indexBuffer ? m_renderer->LockIndexBuffer(p.indexBuffer) : nullptr)) {
        static const uint16_t kDroplet[12] = {0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6};
        // Shifts one droplet's pattern by 8 vertices at a time. Droplet 99 uses vertices 792 to
        // 799, the end of the buffer.
        for (int i = 0; i < 100; ++i)
            for (int k = 0; k < 12; ++k)
                indices[12 * i + k] = static_cast<uint16_t>(8 * i + kDroplet[k]);
        m_renderer->UnlockIndexBuffer(p.indexBuffer);
    }
}

Particle* ParticleSystem::EmitWaterSpray(double x, double y, double scale)
{
    // Droplets live 6 to 12 times scale, so the particle's own life covers the longest of them.
    Particle* p = CreateParticle(x, y, 0, nullptr, 0, 0, 12 * scale, 0);
    p->kind = 17, p->texture = m_water, p->columns = 1;
    p->droplets.resize(100);
    for (SprayDroplet& d : p->droplets) {
        d = {};
        d.lifeLeft = d.lifeTotal = (6 + 6 * R()) * scale;
        d.gravity = true;
        d.halfSize = static_cast<float>((12 + 8 * R()) * scale);
        // The angle is in radians for std::sin, unlike the degrees used with the table functions.
        // u is the distance from the centre and also sets the speed: at scale 1, u = 10 gives 2.5
        // outward and 40 upward, u = 25 gives 6.25 and 10, so the middle rises highest.
        const double a = 6.28 * R(), u = (5 + 20 * R()) * scale;
        d.x = static_cast<float>(u * std::sin(a)), d.y = static_cast<float>(u * std::cos(a)), d.z = 0;
        d.vx = static_cast<float>(0.25 * u * std::sin(a)), d.vy = static_cast<float>(0.25 * u * std::cos(a));
        d.vz = static_cast<float>(60 * scale - 2 * u);
        // Makes StepParticle end the droplet once it falls below the level of the emitter.
        d.surface = true;
    }
    MakeSprayBuffers(*p);
    return p;
}

Particle* ParticleSystem::EmitWaterSprayAt(double x, double y, double z, double delay)
{
    Particle* p = CreateParticle(x, y, z, nullptr, 0, 0, 4, delay);
    p->kind = 17, p->texture = m_water, p->columns = 1;
    p->droplets.resize(100);
    for (SprayDroplet& d : p->droplets) {
        d = {};
        d.lifeLeft = d.lifeTotal = 2 + R();
        d.drag = 0.5f;
        d.halfSize = static_cast<float>(12 + 8 * R());
        // A random heading and an elevation between -1.57 and 1.57 radians send the droplets out
        // in all directions, up and down, at 20 to 30. They have drag but no gravity.
        const double a = 6.28 * R(), e = 3.14 * R() - 1.57, u = 20 + 10 * R();
        d.vx = static_cast<float>(u * std::sin(a) * std::cos(e));
        d.vy = static_cast<float>(u * std::cos(a) * std::cos(e));
        d.vz = static_cast<float>(u * std::sin(e));
    }
    MakeSprayBuffers(*p);
    return p;
}

// Advances one particle and may remove it or emit others. Emitting appends to the list without
// sweeping while Update runs, so p stays valid throughout; after Remove it must not be worked on
// further.
void ParticleSystem::StepParticle(Particle& p, double dt)
{
    // The particle neither ages nor moves while delayed. When the delay runs out it is set to
    // exactly 0, since the drawing and light code tests for that value, and the whole dt is then
    // applied.
    if (p.delay > 0) {
        p.delay -= dt;
        if (p.delay > 0)
            return;
        p.delay = 0;
    }
    if (p.lifeLeft >= 0) {
        p.lifeLeft -= dt;
        if (p.lifeLeft <= 0) {
            Remove(p);
            return;
        }
    }
    p.frameTimer += dt;
    // The interval is never shorter than the step, so at most one frame passes per step and the
    // timer can't pile up a backlog on slow frames. The emitting kinds below use the same rule.
    const double m = std::max(dt, p.frameInterval);
    if (p.gravity)
        p.velocity[2] -= 9.81 * dt;
    if (p.kind == 2) {
        const double s = std::sqrt(p.velocity[0] * p.velocity[0] + p.velocity[1] * p.velocity[1] + p.velocity[2] * p.velocity[2]);
        for (double& v : p.velocity) {
            // Cubing the unit component keeps its sign, so the change opposes the motion. Falling
            // straight down gives u = -1 and slows the fall by 0.3 * dt, whatever the speed.
            const double u = s > 0 ? v / s : 0;
            v -= 0.3 * u * u * u * dt;
        }
    }
    for (int i = 0; i < 3; ++i) {
        p.spin[i] += p.spinRate[i] * dt;
        p.offset[i] += p.velocity[i] * dt;
    }
    if (p.following && p.object) {
        const SceneObject& o = *p.object;
        const double h = o.Heading(), pitch = o.Pitch();
        // Turns the offset by the object's heading, with offset[1] pointing forward. At heading 90
        // and level pitch, an offset of (0, 5, 0) lies 5 units along x from the object. The world
        // position is derived afresh each step, so movement belongs in offset.
        p.world[0] = o.X() + (p.offset[0] * TableCos(h) + p.offset[1] * TableSin(h)) * TableCos(pitch);
        p.world[1] = o.Y() + (p.offset[1] * TableCos(h) - p.offset[0] * TableSin(h)) * TableCos(pitch);
        p.world[2] = o.Z() + p.offset[2] + p.offset[1] * TableSin(pitch);
    } else {
        std::copy(p.offset, p.offset + 3, p.world);
    }
    p.size += p.growth * dt;
    // Keeps the top edge at or below the surface. This must follow the growth step, and it changes
    // just the world position, which the next step derives again from offset.
    if (p.kind == 12 && p.world[2] + p.size > 0)
        p.world[2] = -p.size;
    if ((p.kind == 2 || p.kind == 11) && p.world[2] <= 0) {
        EmitSplash(p.world[0], p.world[1], 0);
        Remove(p);
        return;
    }
    if (p.kind == 8 && p.world[2] < -25) {
        Remove(p);
        return;
    }
    if (p.frames > 0 && m < p.frameTimer) {
        p.frameTimer -= m;
        ++p.frame;
        // Must come before the end-of-frames test below, which removes a particle standing at its
        // frame count.
        if (LoopsFrames(p.kind) && p.frame >= p.frames)
            p.frame = 0;
    }
    if (p.frame > 0 && p.frame == p.frames) {
        Remove(p);
        return;
    }
    if (p.kind == 7 || p.kind == 8) {
        // Remaining strength of kind 8, capped at 10 where it is used. Size 10 with 30 of 60
        // seconds left gives 5: smoke of size 4, and fire of size 1.5 that lives 2 seconds. Kind 7
        // gets 0 and so emits the base sizes.
        const double s = p.kind == 8 && p.lifeTotal != 0 ? p.size * p.lifeLeft / p.lifeTotal : 0;
        p.timer1 += dt, p.timer2 += dt;
        const double i1 = std::max(dt, p.interval1), i2 = std::max(dt, p.interval2);
        if (p.timer1 >= i1) {
            p.timer1 -= i1;
            const double r = 7 + 0.6 * std::min(p.size, 10.0);
            double ox = 0, oy = 0;
            if (p.object) {
                const double h = p.object->Heading(), v = *p.object->value[6];
                // Shifts the smoke backward along the heading for a positive value[6], further the
                // higher it starts. A size of 5 gives r = 10, so a value of 8 puts it 8 units
                // back.
                ox = -0.1 * r * v * TableSin(h), oy = -0.1 * r * v * TableCos(h);
            }
            EmitSmoke(p.world[0] + ox, p.world[1] + oy, p.world[2] + r, 3 + 0.2 * std::min(s, 10.0), 3, 10, 30, p.object);
        }
        if (p.timer2 >= i2) {
            p.timer2 -= i2;
            EmitFireSmoke(p.world[0], p.world[1], p.world[2], 1 + 0.1 * std::min(s, 10.0), 2, 7.5, 1 + 0.2 * std::min(s, 10.0), p.object, 16, 4);
        }
    }
    if (p.kind == 15) {
        p.timer1 += dt;
        const double i = std::max(dt, p.interval1);
        if (p.timer1 > i) {
            p.timer1 -= i;
            EmitChaffBurst(p.world[0], p.world[1], p.world[2], p.size, 0.33 * p.size, 1, 6, p.object);
        }
    }
    if (p.kind == 17) {
        // Without a vertex buffer the droplets still age and move, so the particle ends at the
        // same time with or without a renderer.
        auto* out = static_cast<GxColoredVertex*>(p.vertexBuffer && m_renderer ? m_renderer->LockVertexBuffer(p.vertexBuffer) : nullptr);
        p.liveDroplets = 0;
        for (SprayDroplet& d : p.droplets) {
            if (d.lifeLeft > 0) {
                d.lifeLeft = std::max(0.0, d.lifeLeft - dt);
                if (d.gravity)
                    d.vz -= static_cast<float>(9.81 * dt);
                if (d.drag > 0) {
                    d.vx -= static_cast<float>(dt * d.drag * d.vx), d.vy -= static_cast<float>(dt * d.drag * d.vy), d.vz -= static_cast<float>(dt * d.drag * d.vz);
                }
                d.x += static_cast<float>(d.vx * dt), d.y += static_cast<float>(d.vy * dt), d.z += static_cast<float>(d.vz * dt);
                d.halfSize += static_cast<float>(d.growth * dt);
                if (d.surface && d.z < 0)
                    d.lifeLeft = 0;
            }
            if (d.lifeLeft <= 0)
                continue;
            if (out) {
                // Alpha in the top byte fades with the life left; the colour stays white.
                const uint32_t colour = (static_cast<uint32_t>(255 * d.lifeLeft / d.lifeTotal) & 0xFF) << 24 | 0xFFFFFF;
                const float s = d.halfSize;
                // Two upright quads crossing at the droplet's centre, one along x and one along y,
                // so it has width from any side without being turned to the camera.
                const float c[8][5] = {{d.x - s, d.y, d.z + s, 0, 0}, {d.x + s, d.y, d.z + s, 1, 0}, {d.x - s, d.y, d.z - s, 0, 1},
                                       {d.x + s, d.y, d.z - s, 1, 1}, {d.x, d.y - s, d.z + s, 0, 0}, {d.x, d.y + s, d.z + s, 1, 0},
                                       {d.x, d.y - s, d.z - s, 0, 1}, {d.x, d.y + s, d.z - s, 1, 1}};
                for (int k = 0; k < 8; ++k)
                    out[8 * p.liveDroplets + k] = {c[k][0], c[k][2], c[k][1], colour, 0, c[k][3], c[k][4]};
            }
            ++p.liveDroplets;
        }
        if (out)
            m_renderer->UnlockVertexBuffer(p.vertexBuffer);
        if (p.liveDroplets == 0)
            Remove(p);
    }
}

void ParticleSystem::Update(double dt)
{
    // A dt that is not a number or is infinite would spoil positions and timers for good, so the
    // step is dropped.
    if (!std::isfinite(dt))
        return;
    m_updating = true;
    // Particles made during the step wait for the next one.
    size_t n = m_particles.size();
    // The count is taken before the loop, so it stops ahead of the particles appended during it.
    for (auto it = m_particles.begin(); n > 0 && it != m_particles.end(); ++it, --n)
        if (!it->removed)
            StepParticle(*it, dt);
    m_updating = false;
    Sweep();
}

// Must be called before an object goes away, since particles keep a plain pointer to it and
// StepParticle reads through it.
void ParticleSystem::DetachObject(SceneObject* object)
{
    if (!object)
        return;
    for (Particle& p : m_particles) {
        if (p.removed || p.object != object)
            continue;
        if (EndsWithObject(p.kind)) {
            Remove(p);
            continue;
        }
        // What stays, stays where it was last seen.
        p.object = nullptr;
        // A following particle's offset was relative to the object. From now on the offset is
        // copied straight to the world position, so it has to hold world coordinates.
        if (p.following)
            std::copy(p.world, p.world + 3, p.offset);
        p.attached = p.following = false;
    }
    if (!m_updating)
        Sweep();
}

// Gives each active kind 4 or 9 particle a light, from index first up to and including
// kLastExplosionLight, and returns the next free index. Brightness is drawn anew on each call,
// which makes the lights flicker and also advances the shared random sequence.
int32_t ParticleSystem::AddLights(int32_t first, double originX, double originY)
{
    int32_t index = first;
    if (!m_renderer)
        return index;
    GxLight light{};
    light.type = 1;
    light.attenuation0 = 0.01f, light.attenuation1 = 0.001f;
    light.direction[1] = -1;
    for (const Particle& p : m_particles) {
        if (index > kLastExplosionLight)
            break;
        if (p.removed || p.delay != 0 || (p.kind != 4 && p.kind != 9))
            continue;
        const float i = static_cast<float>(p.kind == 4 ? 0.1 + 0.1 * R() : 0.15 * R());
        for (float* c : {light.diffuse, light.specular, light.ambient})
            c[0] = c[1] = c[2] = i, c[3] = 1;
        light.position[0] = static_cast<float>(p.world[0] - originX);
        light.position[1] = static_cast<float>(p.world[2] + 100);
        light.position[2] = static_cast<float>(p.world[1] - originY);
        m_renderer->SetLight(index++, &light);
    }
    return index;
}

// Finds the indices by repeating the selection of AddLights. Pass the same first and leave the
// particles unchanged between the two calls, or the wrong number of lights is switched off; the
// two conditions must stay alike.
int32_t ParticleSystem::RemoveLights(int32_t first)
{
    int32_t index = first;
    for (const Particle& p : m_particles) {
        if (index > kLastExplosionLight || !m_renderer)
            break;
        if (p.removed || p.delay != 0 || (p.kind != 4 && p.kind != 9))
            continue;
        m_renderer->DisableLight(index++);
    }
    return index;
}

// Draws a quad whose half side is the particle's size. Flag 1 turns it to the camera, 4 adds the
// particle's own spin to that, and 2 lays it flat. Render passes 5 for sprites and 2 for splashes.
void ParticleSystem::DrawSprite(const Particle& p, const CameraPose& camera, double alpha, int32_t flags)
{
    GxRenderer& r = *m_renderer;
    const float s = static_cast<float>(p.size);
    const uint32_t colour = effects::Channel255(alpha) << 24 | 0xFFFFFF;
    const int32_t columns = std::max(p.columns, 1);
    const float w = 1.0f / static_cast<float>(columns);
    // Picks the frame's cell, row by row, from a square grid. With 5 columns, frame 16 is column 1
    // of row 3, so u = 0.2 and v = 0.6.
    const float u = static_cast<float>(p.frame % columns) * w, v = static_cast<float>(p.frame / columns) * w;
    const GxColoredVertex corners[4] = {
        {-s, -s, 0, colour, 0, u, v + w}, {s, -s, 0, colour, 0, u + w, v + w}, {-s, s, 0, colour, 0, u, v}, {s, s, 0, colour, 0, u + w, v}};
    static const uint16_t kSpriteIndices[6] = {0, 2, 1, 1, 2, 3};
    r.PushMatrix();
    // The camera origin is subtracted in double before narrowing to float, which keeps precision
    // far from the world's origin.
    r.Translate(static_cast<float>(p.world[0] - camera.originX), static_cast<float>(p.world[2]), static_cast<float>(p.world[1] - camera.originY));
    if (flags & 1) {
        r.RotateY(ParticleRadians(camera.heading));
        r.RotateX(ParticleRadians(-camera.pitch));
        r.RotateZ((flags & 4) ? ParticleRadians(p.spin[2] - camera.roll) : ParticleRadians(-camera.roll));
    }
    if (flags & 2)
        r.RotateX(static_cast<float>(-3.14159265358979 / 2));
    r.DrawColoredMesh(corners, 4, kSpriteIndices, 6, 0, 0);
    r.PopMatrix();
}

void ParticleSystem::Render(const CameraPose& camera, int32_t pass)
{
    if (!m_renderer)
        return;
    GxRenderer& r = *m_renderer;
    // Saves the state that both passes change; the matching pop is at the end, so a return added
    // in between would leave it changed.
    r.PushRenderState();
    r.SetCullNone(1);
    r.SetAlphaBlend(1);
    r.SetZWrite(1);
    r.SetZTest(1);
    GxMaterial m{};
    for (int k = 0; k < 4; ++k)
        m.diffuse[k] = 1;
    for (int k = 0; k < 3; ++k)
        m.ambient[k] = m.emissive[k] = 1;
    r.SetMaterial(m);
    if (pass == 1) {
        r.SetBatchMode(2);
        int32_t sprites = 0;
        for (const Particle& p : m_particles) {
            if (p.removed || p.delay != 0 || !IsSpriteKind(p.kind) || (p.attached && p.object && !p.object->visible))
                continue;
            r.SetZTest(p.noDepthTest ? 0 : 1);
            r.PushTexture(p.texture, 0);
            // With no time limit both lives are -1, so the ratio is 1 and the sprite stays opaque;
            // timed ones fade out.
            DrawSprite(p, camera, p.lifeTotal != 0 ? p.lifeLeft / p.lifeTotal : 1, 5);
            r.PopTexture(0);
            if (++sprites % kSpriteFlush == 0)
                r.FlushBatches();
        }
        r.FlushBatches();
        r.SetBatchMode(0);
        r.SetZTest(1);
        for (const Particle& p : m_particles) {
            if (p.removed || p.delay != 0 || p.kind != 2 || !m_chunk)
                continue;
            r.PushTexture(nullptr, 0);
            r.PushMatrix();
            r.Translate(static_cast<float>(p.world[0] - camera.originX), static_cast<float>(p.world[2]), static_cast<float>(p.world[1] - camera.originY));
            r.RotateY(ParticleRadians(p.spin[0]));
            r.RotateX(ParticleRadians(p.spin[1]));
            r.RotateZ(ParticleRadians(p.spin[2]));
            r.Scale(static_cast<float>(p.size), static_cast<float>(p.size), static_cast<float>(p.size));
            m_chunk->Draw(true, false, false, false, nullptr);
            r.PopMatrix();
            r.PopTexture(0);
        }
        r.SetBatchMode(0);
        r.SetZTest(1);
        // Depth writes are off so that overlapping translucent droplets don't cut holes in one
        // another; the depth test still hides them behind solid things.
        r.SetZWrite(0);
        for (const Particle& p : m_particles) {
            if (p.removed || p.delay != 0 || p.kind != 17 || !p.vertexBuffer || !p.indexBuffer || p.liveDroplets <= 0)
                continue;
            r.PushTexture(p.texture, 0);
            r.PushMatrix();
            r.Translate(static_cast<float>(p.world[0] - camera.originX), static_cast<float>(p.world[2]), static_cast<float>(p.world[1] - camera.originY));
            r.SetBuffers(p.vertexBuffer, p.indexBuffer, 1);
            // Eight vertices and four triangles per live droplet, matching the packing in
            // StepParticle.
            r.DrawBufferRange(0, 8 * p.liveDroplets, 0, 4 * p.liveDroplets, 1);
            r.PopMatrix();
            r.PopTexture(0);
        }
        r.PushTexture(nullptr, 0);
        r.SetZWrite(1);
        for (const Particle& p : m_particles) {
            if (p.removed || p.delay != 0 || p.kind != 11)
                continue;
            const uint32_t colour = effects::Channel255(p.lifeTotal != 0 ? p.lifeLeft / p.lifeTotal : 1) << 24 | 0xFFCC99;
            GxColoredVertex line[2];
            for (int end = 0; end < 2; ++end) {
                // The line runs from 0.02 seconds behind the particle to 0.1 ahead along its
                // velocity, so its length shows the speed: 12 units at a speed of 100.
                const double k = end == 0 ? -0.02 : 0.1;
                line[end] = {static_cast<float>(p.world[0] + k * p.velocity[0] - camera.originX), static_cast<float>(p.world[2] + k * p.velocity[2]),
                             static_cast<float>(p.world[1] + k * p.velocity[1] - camera.originY), colour, 0, 0, 0};
            }
            static const uint16_t kLine[2] = {0, 1};
            r.DrawColoredLines(line, 2, kLine, 2, 0);
        }
        r.PopTexture(0);
    } else {
        r.SetTextureBatching(0);
        // Splashes lie flat at the height of the surface, where depth values would nearly
        // coincide, so they are drawn without testing or writing depth.
        r.SetZTest(0);
        r.SetZWrite(0);
        for (const Particle& p : m_particles) {
            if (p.removed || p.delay != 0 || p.kind != 5)
                continue;
            r.PushTexture(p.texture, 0);
            DrawSprite(p, camera, 1, 2);
            r.PopTexture(0);
        }
    }
    r.PopRenderState();
}
