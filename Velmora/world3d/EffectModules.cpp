// The effect modules' makers.
#include "Velmora/world3d/EffectModules.h"

#include "Velmora/world3d/LensFlare.h"
#include "Velmora/world3d/Lightning.h"
#include "Velmora/world3d/ParticleSystem.h"
#include "Velmora/world3d/Sky.h"
#include "Velmora/world3d/SmokeTrail.h"
#include "Velmora/world3d/Wake.h"

// Only the makers chosen are set; the others keep what the caller had in them. Each lambda holds
// its own copy of the seed, so the makers can run long after this call.
void AddEffectMakers(WorldModuleMakers& makers, uint32_t seed, const EffectModuleChoice& choice)
{
    // Distinct seeds per module, so one module's draws never shift another's.
    if (choice.sky)
        makers.sky = [seed](GxRenderer* r, Environment* e) { return std::make_unique<Sky>(r, e, seed); };
    if (choice.flare)
        makers.lensFlare = [](GxRenderer* r) { return std::make_unique<LensFlare>(r); };
    if (choice.lightning)
        makers.lightning = [seed](GxRenderer* r, Environment* e) { return std::make_unique<Lightning>(r, e, seed + 1); };
    // Particles need the trail list even when trails are not chosen, because their system is built
    // with it.
    if (choice.trails || choice.particles)
        makers.smokeTrails = [] { return std::make_unique<SmokeTrailList>(); };
    if (choice.particles)
        makers.particles = [seed](GxRenderer* r, SmokeTrailModule* trails) {
            // The cast gives null when the scene's trail module is of another type.
            return std::make_unique<ParticleSystem>(r, dynamic_cast<SmokeTrailList*>(trails), seed + 2);
        };
    if (choice.wakes)
        makers.wakes = [](WorldScene* s) { return std::make_unique<WakeList>(s); };
}
