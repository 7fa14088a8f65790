// The replay records of the entity mirror: what the engine's news does to an entity (made, its
// motion state, speed and orders, carried or not, removed) written through the mission's
// recorder, game times as times of day. Each is a no-op without a recorder or while it is paused.
#pragma once
#include <cstdint>
#include <optional>

#include "Velmora/simclient/ReplayFile.h"

class EntityMirror;

namespace replay {

// Kind 0: how the entity looks now and how its motion model is set up.
Record EntityCreatedRecord(EntityMirror& entity, double gameTime, double dayStart);

void RecordEntityCreated(EntityMirror& entity, double gameTime);
// Kind 4 and then kind 3: the state the engine sent (degrees) and the speed (m/s) at stateTime.
void RecordEntityState(EntityMirror& entity, double gameTime, double stateTime, double x, double y, double z, double heading,
                       double pitch, double roll, double speed);
void RecordEntitySpeed(EntityMirror& entity, double gameTime, double stateTime, double speed);
// Kind 2: an order on one of the motion channels 1..27 of the entity with that serial (a cancel
// has no record).
void RecordEntityOrder(int32_t serial, double gameTime, double start, double duration, int32_t channel, double value);
// Symbol and label changes as a pair of kind 6, the look before and after: take the look before
// the change (none without a recorder, so the mirror pays nothing then), then record the change
// once made. Nothing when the look stayed or the entity is not in the mirror's table.
std::optional<Look> LookBeforeChange(EntityMirror& entity, double gameTime);
void RecordEntityLookChange(EntityMirror& entity, const std::optional<Look>& before, double gameTime);
void RecordEntityCarried(EntityMirror& entity, double gameTime);
void RecordEntityRemoved(EntityMirror& entity, double gameTime);

} // namespace replay
