// The engine's one world: its run flags, the simulation time, and what the game handed over in
// its start-up messages. The platform lists, tactics and side records join it with the code
// that uses them.
#pragma once
#include <atomic>
#include <string>

#include "engine/BrinemarkPublic.h"
#include "simshared/SideRelation.h"

struct SimWorld {
    // Run flags, shared between the engine thread and the game's thread.
    std::atomic<bool> running{false};        // the engine thread may run; cleared to stop it
    std::atomic<bool> started{false};        // the simulation has been started
    std::atomic<bool> pausedByEngine{false}; // the engine holds a pause on the game's clock

    double clockTime = 0.0; // the clock channel's time at the start of the pass
    double now = 0.0;       // the due time of the event being run, else clockTime

    // The game database tables, read in place.
    DatabaseTableRef objects{}, launchers{}, sensors{}, airstrips{}, entities{}, profiles{};
    SolutionManagerInterface* terrain = nullptr;
    FeaturePointSourceInterface* shorePoints = nullptr;
    FeaturePointSourceInterface* icePoints = nullptr;
    SoundSpeedProfileInterface* oceanEnvironment = nullptr;
    SideRelationTable sideRelations;
    std::string databaseFolder;
};
