// The per-frame update of the entity mirror: the game clock advances, every entity's scene
// transform follows its motion model (a quarter second apart, spread by each entity's phase),
// ships ride the waves, wakes come and go, and close entities are tested for collisions.
#pragma once

class EntityMirror;

void UpdateAllEntities();
// The share of a platform's strength a collision takes: ratio = massOther / massOwn (20 when
// massOwn is at most 0.01) within 0.05..20, times min(speed / 15, 1) squared, at most 1.
double CollisionDamageFraction(double massOwn, double speed, double massOther);
// The world window: positions outside it are not shown.
bool InsideWorldWindow(double x, double y, double z);
