// The engine's news applied to the entity mirror: one handler per engine-to-game message. The
// dispatcher calls them with relay set (this machine runs the engine: the record also goes to
// every peer first); the multiplayer pump calls them with relay clear. Each does nothing while
// the entity table is not ready, and drops a record whose ids or values are out of range.
#pragma once
#include <cstdint>

#include "engine/BrinemarkPublic.h"

class EntityMirror;

EntityMirror* HandlePlatformInfoMsg(const PlatformInfoLayout& msg, bool relay, bool mirror, int value);
void HandleMotionStateMsg(const MotionStateLayout& msg, bool relay);
void HandleMotionPositionMsg(const VelocityLayout& msg, bool relay);
void HandleMotionCommandMsg(const MotionCommandLayout& msg, bool relay);
void HandlePlatformRemovedMsg(const MsgPlatformRemoved& msg, bool relay);
void HandleMountAnglesMsg(const MsgMountAngles& msg, bool relay);
// A sensor of a platform on or off: its state kept by sensor index, its emission timer running
// while it is on.
void HandleSensorStateMsg(const SensorStateLayout& msg, bool relay);
void HandleLaunchedMsg(const TransientLayout& msg, bool relay);
void HandleType43Msg(const MsgCarriedState& msg, bool relay);
// Camera events between two platforms (codes 12 and 5 become 11 and 4 and mark the second),
// shown with the truth, when the player's platform is one of them, or allied ones with ShowAllied.
void HandleType47Msg(const MsgType47& msg, bool relay);
void HandlePilotStateMsg(const MsgPilotState& msg, bool relay);
// The crew model a pilot state selects: (flags / 2) & 3 gives none, "pilotcht.j3d",
// "pilottnt.j3d" or "pilotrft.j3d"; null for none.
const char* PilotModelName(int32_t flags);
void HandleDamageMsg(const MsgDamage& msg, bool sendHit, bool relay);
void HandleWeaponEventMsg(const MsgWeaponEvent& msg, bool relay);
// The variant (i32 at 80) and the two particle values (at 72 and 76) of a weapon event.
int32_t WeaponEventVariant(const MsgWeaponEvent& msg);
void SetWeaponEventVariant(MsgWeaponEvent& msg, int32_t variant);

// Builds the entity's scene object in the 3D world from its motion at the game time.
void CreateSceneObject(EntityMirror& entity, int32_t ownShipId, bool relay);

// Ids of the messages: 1-65535 for a platform; 0 and -1 also where a record means none.
bool ValidPlatformId(int32_t id);
bool ValidOptionalId(int32_t id);
// The next track number of platforms of other sides: 1001-9999, wrapping to 1001.
int32_t NextTrackNumber();
int32_t GetTrackCounter();
void SetTrackCounter(int32_t value);
