// The handlers of the game's messages about platforms, orders, motion, damage and transients.
// Each gets its record decoded and checked by the message table; a message about an id that has
// no platform is dropped silently, except those the engine holds until the game creates the
// platform they name.
#pragma once
#include "engine/BrinemarkPublic.h"

class SimEngine;

void HandleCreatePlatform(SimEngine& engine, const MsgCreatePlatform& m);
void HandleAddOrder(SimEngine& engine, const MsgAddOrder& m);
void HandleAddOrderFinal(SimEngine& engine, const MsgAddOrderFinal& m);
void HandleSearchPattern(SimEngine& engine, const MsgSearchPattern& m);
void HandleEmbarkedPlatforms(SimEngine& engine, const MsgEmbarkedPlatforms& m);
// An air traffic flow (16) and its unit types (17); a flight of aircraft put up by a platform (18).
void HandleCreateWorldObject(SimEngine& engine, const MsgCreateWorldObject& m);
void HandleAddToGroup(SimEngine& engine, const MsgAddToGroup& m);
void HandleAddPlatformPart(SimEngine& engine, const MsgAddPlatformPart& m);
void HandleActivatePlatform(SimEngine& engine, const MsgActivatePlatform& m);
void HandleRemoteState(SimEngine& engine, const MsgRemoteState& m);
// Presets of a weapon: 1 turns its pre-enable course, 3 disables and 4 enables its seeker (its
// doctrine's variables; nothing without a doctrine), 5 removes it.
void HandleWeaponPresets(SimEngine& engine, const MsgWeaponPresets& m);
void HandleApplyRemoteState(SimEngine& engine, const MsgApplyRemoteState& m);
void HandleSetMotionState(SimEngine& engine, const MsgSetMotionState& m);
void HandleSetVelocity(SimEngine& engine, const MsgSetVelocity& m);
void HandleMotionCommand(SimEngine& engine, const MsgMotionCommandToEngine& m);
void HandleRemovePlatform(SimEngine& engine, const MsgRemovePlatform& m);
// The game's switch of an emitter of a platform it drives: the sensor of that record sweeps at the
// given interval (0: once) or stops.
void HandleSensorControl(SimEngine& engine, const MsgSensorControl& m);
void HandleHit(SimEngine& engine, const MsgHit& m);
void HandleCollision(SimEngine& engine, const MsgCollision& m);
void HandleTransient(SimEngine& engine, const MsgTransient& m);
// Saves the world into the game's stream or restores it from there, then answers.
void HandleSaveRestore(SimEngine& engine, const MsgSaveRestore& m);
// A command for the weapon that a launcher of the platform put out from that store.
void HandleWeaponCommand(SimEngine& engine, const MsgWeaponCommand& m);
void HandleMotionDebug(SimEngine& engine, const MsgMotionDebug& m);
