// The per-frame update of the entity mirror: the game clock advances, every entity's scene
// transform follows its motion model (a quarter second apart, spread by each entity's phase),
// ships ride the waves, wakes come and go, and close entities are tested for collisions.
#pragma once
#include <cstddef>
#include <cstdint>

class EntityMirror;

void UpdateAllEntities();
// Advances the game's clock channel (the frame does, before it steps the engine and updates the
// entities); the game seconds it added, 0 while paused or before the start.
double AdvanceGameClock();
// The share of a platform's strength a collision takes: ratio = massOther / massOwn (20 when
// massOwn is at most 0.01) within 0.05..20, times min(speed / 15, 1) squared, at most 1.
double CollisionDamageFraction(double massOwn, double speed, double massOther);
// A collision applied to the entity's own model against the other's (the player's mirrored
// platforms, which the engine does not move); in a session, relay first sends the collision
// record (type 40) to every peer.
void ApplyCollisionEffect(double time, EntityMirror& entity, EntityMirror& other, bool relay);
// The same from a peer's record: both ids looked up first.
void ApplyCollisionRecord(const uint8_t* record, size_t size);
inline constexpr uint8_t kCollisionRecordType = 40;

// The world window: positions outside it are not shown.
bool InsideWorldWindow(double x, double y, double z);
