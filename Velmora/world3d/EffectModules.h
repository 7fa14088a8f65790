// Makers of the sky and effect modules for a scene: sky, lens flare, lightning, smoke trails,
// particles and wakes, each with its own generator seeded from the mission's seed so two runs
// draw the same picture.
#pragma once
#include <cstdint>

#include "Velmora/world3d/WorldModules.h"

struct EffectModuleChoice {
    bool sky = true, flare = true, lightning = true, trails = true, particles = true, wakes = true;
};

void AddEffectMakers(WorldModuleMakers& makers, uint32_t seed, const EffectModuleChoice& choice = {});
