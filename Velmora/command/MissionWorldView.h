// The mission's 3D world in the game: made when the entity mirror's table is made, bound to the
// mission's terrain, weather and graphics options, with the mirror's objects in it, and gone
// before the table goes; the stations' view renderer beside it.
#pragma once
#include <cstdint>

#include "Velmora/world3d/MissionScene.h"
#include "Velmora/world3d/WorldView.h"
#include "Velmora/world3d/WorldSceneBridge.h"

class GameScenario;
class GxLayer3Base;

// The graphics options as the game's settings hold them.
WorldGraphicsOptions ConfiguredWorldOptions();
// A world view's services on the graphics layer (renderer, screen size, install folder, the sea's
// and effects' makers, the settings' options) without the terrain and own-ship queries, which the
// caller gives: the mission's world and the editor's preview start from these.
WorldViewServices GameWorldViewServices(GxLayer3Base& layer, uint32_t effectSeed);
// Registers the world view with the mirror's table; the mission's sky and sea come from scenario
// (null: the defaults). Without a renderer (no display) no world view is made.
void InstallMissionWorldView(const GameScenario* scenario);
// What the scene shows of a mirror entity: its 3D record's models, half its length as its size,
// the own ship also in the player's layer.
SceneLook MissionSceneLook(int32_t entityId);
// The bridge of the running mission's world (null without one).
WorldSceneBridge* MissionWorldBridge();
// The scene object of a platform (null when it has none).
SceneObject* MissionSceneObject(int32_t entityId);
// The platform of a number: a platform id, else the first platform of that database record.
int32_t PlatformOfNumber(int32_t number);
// The camera follows the platform as soon as its scene object exists.
void FollowPlatformIn3D(int32_t entityId);
// A camera that follows nothing and is asked to follow nothing follows the player's boat.
void FollowOwnShipIn3DWhenIdle();
// From the game's frame: the world's throttled update.
void MissionWorldFrame();
// The stations' text over the 3D views: the 3D font (the plain default font until it is loaded)
// in colour 0x00BBGGRR, between the renderer's BeginScene and EndScene.
void DrawMissionViewText(int32_t x, int32_t y, const char* text, uint32_t colour, int32_t alpha);
// What the scene set-up gets of the own ship: the world view's scene and renderer, the class, the
// parts its 3D record names, its masts, damage and the game time.
MissionSceneServices OwnShipSceneServices();
