// One model in the 3D world: it points at its owner's seven position doubles, holds the model
// names and loaded models by detail level and variant, and carries movable parts bound to named
// nodes of its model.
#pragma once
#include <cstdint>

class J3dModel;
struct SceneObject;

using SceneObjectCallback = void (*)(SceneObject* object, void* data);

struct ObjectPart {
    char name[80] = {};
    float* rotation[3] = {}; // the bound node's rotation about x, y, z (radians)
    float* position = nullptr; // the bound node's offset (three floats)
    float rate[3] = {};     // radians per second
    int32_t kind = 0;       // 0 none, 1 continuous, 2 timed
    float base[3] = {};
    double duration = 0;    // 0: finished
    double elapsed = 0;
    bool bound = false;
    bool levels[3] = {true, true, true};
    bool variants[4] = {true, true, true, true};
};

struct SceneObject {
    static constexpr int kLevels = 3, kVariants = 4, kMaxParts = 20;

    // x, y, z (m, z up), heading, pitch, roll (degrees), speed: the owner's block.
    double* value[7] = {};
    J3dModel* model = nullptr; // the model drawn this frame
    double distance = 0;
    double size = 20.0;
    bool visible = false;
    bool nearby = false; // visible and within 8000 m
    // The camera's yaw, pitch, roll and distance offsets while it followed this object.
    double savedView[4] = {};
    int32_t typeMask = 0;
    J3dModel* models[kLevels][kVariants] = {};
    double idle[kLevels][kVariants] = {};
    const char* names[kLevels][kVariants] = {};
    int32_t level = -1;
    int32_t requestedVariant = 0;
    int32_t variant = 0;
    SceneObjectCallback preDraw = nullptr;
    void* preDrawData = nullptr;
    SceneObjectCallback postDraw = nullptr;
    void* postDrawData = nullptr;
    SceneObjectCallback transform = nullptr;
    void* transformData = nullptr;
    int32_t partCount = 0;
    ObjectPart* parts[kMaxParts] = {};
    int32_t layer = 0;
    bool inBothLayers = false;
    bool hidden = false;
    bool translucent = false;
    bool preparedBuffers = true;
    int32_t fillMode = 0;
    int32_t marks = 0;
    bool dead = false;
    bool caustics = false;
    bool detailForced = false;
    int32_t forcedLevel = 0;
    // Its post-draw callback runs, while it is in sight, even without a model (a marker).
    bool drawnWithoutModel = false;

    double X() const { return *value[0]; }
    double Y() const { return *value[1]; }
    double Z() const { return *value[2]; }
    double Heading() const { return *value[3]; }
    double Pitch() const { return *value[4]; }
    double Roll() const { return *value[5]; }
};
