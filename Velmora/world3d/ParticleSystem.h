// The short-lived effects of the 3D world: explosions, splashes, plumes, fires and their smoke,
// gun flashes and tracers, debris, steam, flares, chaff, decoys and water sprays. Particles live
// in world metres or as offsets on a scene object; the smoke-like kinds are held under a limit by
// removing those nearest their end first.
#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "Velmora/graphics/GxRenderer.h"
#include "Velmora/world3d/WorldModules.h"
#include "platform/Rand15.h"

class J3dModel;
class SmokeTrail;
class SmokeTrailList;

// Droplets sit by value in Particle::droplets, so a pointer or reference to one does not survive
// growth of that vector.
struct SprayDroplet {
    float x, y, z, vx, vy, vz;
    double lifeLeft, lifeTotal;
    float halfSize, growth;
    bool gravity;
    float drag;
    bool surface;
};

// The trail, texture, object and buffer members are bare pointers and there is no destructor, so
// erasing a Particle releases none of them. Whatever ends a particle has to let go of them first.
struct Particle {
    double offset[3] = {};
    double spin[3] = {}, spinRate[3] = {};
    double velocity[3] = {};
    double world[3] = {};
    // While delay is above zero the particle neither moves nor ages. lifeTotal keeps the starting
    // life as lifeLeft runs down.
    double lifeLeft = 0, lifeTotal = 0, delay = 0;
    // The tests read 2 for debris, 4 for a table particle, 5 for a splash and 11 for EmitKind11,
    // so renumbering a kind breaks them.
    int32_t kind = 0;
    double size = 0, growth = 0;
    bool gravity = false;
    double debrisHeading = 0;
    TextureRef* texture = nullptr;
    SceneObject* object = nullptr;
    // counted marks a particle that smokeCount includes. Steam is counted and a plume is not.
    bool attached = false, following = false, counted = false, noDepthTest = false;
    int32_t frame = 0, frames = 0, columns = 1;
    double frameInterval = 0.1, frameTimer = 0;
    double interval1 = 0, interval2 = 0, timer1 = 0, timer2 = 0;
    SmokeTrail* trail = nullptr;
    GxVertexBuffer* vertexBuffer = nullptr;
    GxIndexBuffer* indexBuffer = nullptr;
    std::vector<SprayDroplet> droplets;
    int32_t liveDroplets = 0;
    bool removed = false;
};

// The emitters return pointers to particles held here. Such a pointer is good only until its
// particle is erased, which a later Update or the smoke cull of a later emission can do.
class ParticleSystem final : public ParticleModule {
public:
    // kLastExplosionLight is inclusive: starting at 2 with five explosions, lights 2 and 3 are
    // used and 4 is answered.
    static constexpr int32_t kSmokeLimit = 500, kLastExplosionLight = 3, kSpriteFlush = 491;

    // Renderer and trail list are borrowed and must outlive the system. The seed fixes the random
    // sequence, so equal seeds and equal calls give equal effects.
    ParticleSystem(GxRenderer* renderer, SmokeTrailList* trails, uint32_t seed = 1);
    ~ParticleSystem() override;
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    void Update(double step) override;
    void Render(const CameraPose& camera, int32_t pass) override;
    // Has to be called while the object still exists, because particles hold a bare pointer to it.
    // Flares, chaff, decoys and kind 7 go with the object, while its explosions stay at their last
    // world position and stop reading it.
    void DetachObject(SceneObject* object) override;
    // The interface returns nothing, so the next free index is dropped here; callers that need it
    // use AddLights.
    void AddExplosionLights(int32_t first, double originX, double originY) override { AddLights(first, originX, originY); }
    void RemoveExplosionLights(int32_t first) override { RemoveLights(first); }
    // Answer the next free light index.
    int32_t AddLights(int32_t first, double originX, double originY);
    // Given the same first index and the same explosions it answers what AddLights did. A first
    // index beyond the last explosion light comes back unchanged, so 8 stays 8.
    int32_t RemoveLights(int32_t first);

    // Emitters.
    Particle* EmitTableParticle(double x, double y, double z, double size, double delay, SceneObject* object);
    Particle* EmitSplash(double x, double y, double delay);
    Particle* EmitKind7(double x, double y, double z, double size, SceneObject* object);
    Particle* EmitKind8(double x, double y, double z, double size, SceneObject* object);
    Particle* EmitPlume(double x, double y, double z, double size);
    Particle* EmitGunFire(double x, double y, double z, SceneObject* object, double size);
    Particle* EmitFlare(double x, double y, double z, SceneObject* object, double size);
    Particle* EmitChaff(double x, double y, double z, SceneObject* object, double size);
    Particle* EmitKind15(double x, double y, double z, double interval, SceneObject* object, double size);
    Particle* EmitDecoy(double x, double y, double z, SceneObject* object, double size);
    Particle* EmitDebris(double x, double y, double z, double vx, double vy, double vz, SceneObject* object);
    // Returns null below -25 m, so the result must be tested before use. Under water the life
    // shrinks with depth: 10 s asked for at -10 m becomes 6 s.
    Particle* EmitSmoke(double x, double y, double z, double size, double growth, double spread, double life, SceneObject* object);
    Particle* EmitFireSmoke(double x, double y, double z, double size, double growth, double spread, double life, SceneObject* object, int32_t frames,
                            int32_t columns);
    Particle* EmitChaffBurst(double x, double y, double z, double size, double growth, double spread, double life, SceneObject* object);
    Particle* EmitSteam(double x, double y, double z, double size, double growth, double spread, double life, double delay);
    Particle* EmitSteamPuff(double x, double y, double z, double delay);
    Particle* EmitKind11(double x, double y, double z, double vx, double vy, double vz, double life);
    Particle* EmitWaterSpray(double x, double y, double scale);
    Particle* EmitWaterSprayAt(double x, double y, double z, double delay);

    // Live particles in list order (removed ones are skipped).
    std::vector<const Particle*> Particles() const;
    // particleCount includes the kinds that smokeCount leaves out. smokeLimit starts at the
    // constant but can be changed on each system.
    int32_t smokeCount = 0, particleCount = 0, fireRate = 10, smokeLimit = kSmokeLimit;
    // Scans of the list the last smoke cull made.
    int32_t lastCullScans = 0;

private:
    Particle* CreateParticle(double x, double y, double z, SceneObject* object, double size, double growth, double life, double delay);
    // Looks for a remaining life below which something can go, doubling the threshold from 0.1 s.
    // With lives of 0.15 s and 0.35 s, 0.1 removes nothing and 0.2 removes only the first.
    void CullSmoke();
    void Remove(Particle& p);
    void Sweep();
    void Count(Particle& p);
    void Puff(Particle& p, double spread, double horizontal, bool spinFirst);
    void MakeSprayBuffers(Particle& p);
    void StepParticle(Particle& p, double step);
    void DrawSprite(const Particle& p, const CameraPose& camera, double alpha, int32_t flags);
    // The double divisor keeps the fraction that integer division would lose. Each call advances
    // the shared generator, so adding or reordering calls changes every later random value for the
    // same seed.
    double R() { return m_random.Next() / 32767.0; }

    struct ExplosionTexture {
        const char* name;
        TextureRef* texture;
        int32_t columns, frames;
    };
    GxRenderer* m_renderer;
    SmokeTrailList* m_trails;
    platform::Rand15 m_random;
    // A list keeps each element at its address while others are added or erased; a vector would
    // invalidate the pointers the emitters hand out.
    std::list<Particle> m_particles;
    ExplosionTexture m_explosions[7];
    TextureRef* m_bright = nullptr;
    TextureRef* m_smoke = nullptr;
    TextureRef* m_splash = nullptr;
    TextureRef* m_steam = nullptr;
    TextureRef* m_water = nullptr;
    TextureRef* m_flames = nullptr;
    TextureRef* m_gunFire = nullptr;
    TextureRef* m_plume = nullptr;
    TextureRef* m_fireSmoke = nullptr;
    TextureRef* m_flare = nullptr;
    TextureRef* m_chaff = nullptr;
    TextureRef* m_bubbles = nullptr;
    TextureRef* m_decoy = nullptr;
    J3dModel* m_chunk = nullptr;
    bool m_updating = false;
};
