// A contact's marker in the player's 3D picture: the eight corners of its model's box ticked in
// its alliance's colour, and the ring of its confidence facing the camera. It is a scene object's
// draw callback; the scene object and its model belong to the scene.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "Velmora/graphics/GxRenderer.h"
#include "Velmora/simclient/SceneWorld.h"

class WorldScene;
struct SceneObject;

// The ticks' colour (0xAARRGGBB) by alliance: 0 and 4 cyan, 1 red, 2 green, 3 yellow.
uint32_t MarkerColour(int32_t alliance);

// Three ticks at each corner of the box, each of the given length and pointing along an edge
// into the box: 24 lines, their ends in pairs.
std::array<GxColoredVertex, 48> MarkerTicks(const float low[3], const float high[3], float tick, uint32_t colour);

// The three confidence rings (low, medium, high), loaded once by whoever draws markers.
struct MarkerRings {
    TextureRef* ring[3] = {};
};

// What the callback draws with: the scene (its renderer and camera), the rings, the owner's
// state, and the ticks it built for the model and alliance it last saw.
struct ContactMarkerDraw {
    WorldScene* scene = nullptr;
    const MarkerRings* rings = nullptr;
    const MarkerState* state = nullptr;
    double size = 25;
    std::array<GxColoredVertex, 48> ticks{};
    const void* tickModel = nullptr;
    int32_t tickAlliance = -1;
    bool ticksBuilt = false;
};

// The scene object's draw callback (data: its ContactMarkerDraw), in the object's frame. Without
// a model the box is the unit box scaled by the marker's size.
void DrawContactMarker(SceneObject* object, void* data);
