// What the entity mirror asks of the 3D world: scene objects bound to an entity's transform,
// wave heights, model intersection and effects. The 3D world implements it later; NullWorld
// answers handles, records every call, has a flat sea and collides only where a test says so.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

// One effect of the 3D world or the sound layer: particles, wakes, trails, sounds.
struct WorldEffect {
    std::string kind; // "EmitTableParticle", "EmitDebris", "Wake", "RemoveWake", "Sound", ...
    int32_t object = 0; // scene object it is attached to; 0 for a world position
    double x = 0, y = 0, z = 0;
    double size = 0;
    double delay = 0;
    std::string name; // a sound or model name
};

class SceneWorld {
public:
    virtual ~SceneWorld() = default;
    // A scene object for an entity with the layer flags of its object type; 0 when none was made.
    virtual int32_t AddObject(int32_t entityId, int32_t layerFlags) = 0;
    virtual void RemoveObject(int32_t object) = 0;
    // x, y, z (m), heading, pitch, roll (degrees), speed.
    virtual void SetTransform(int32_t object, const double transform[7]) = 0;
    virtual void SetDamageLook(int32_t object, int32_t look) = 0;
    virtual double WaveHeightAt(double x, double y) = 0;
    // a and b are scene objects, or a scene object and an ice feature (negative: -1 to -10 the
    // large features, below -100 the small ones).
    virtual bool ModelsIntersect(int32_t a, int32_t b) = 0;
    // The ice features near a position.
    virtual std::vector<int32_t> IceFeaturesNear(double x, double y) = 0;
    // Whether the scene object touches any ice feature.
    virtual bool CollideWithIceFeatures(int32_t object) = 0;
    virtual void Effect(const WorldEffect& effect) = 0;
    // The camera's script for an event between two scene objects (b may be 0).
    virtual void PlayCameraEvent(int32_t code, int32_t a, int32_t b) = 0;
    // Flags a scene object as the target of a hit the camera follows.
    virtual void MarkObject(int32_t object) = 0;
};

class NullWorld final : public SceneWorld {
public:
    int32_t AddObject(int32_t entityId, int32_t) override
    {
        calls.push_back("AddObject " + std::to_string(entityId));
        return ++m_next;
    }
    void RemoveObject(int32_t object) override { calls.push_back("RemoveObject " + std::to_string(object)); }
    void SetTransform(int32_t, const double*) override { ++transforms; }
    void SetDamageLook(int32_t object, int32_t look) override
    {
        calls.push_back("DamageLook " + std::to_string(object) + " " + std::to_string(look));
    }
    double WaveHeightAt(double, double) override { return 0.0; }
    bool ModelsIntersect(int32_t a, int32_t b) override
    {
        return touching.count({a, b}) != 0 || touching.count({b, a}) != 0;
    }
    void Effect(const WorldEffect& effect) override { effects.push_back(effect); }
    void PlayCameraEvent(int32_t code, int32_t a, int32_t b) override
    {
        calls.push_back("CameraEvent " + std::to_string(code) + " " + std::to_string(a) + " " + std::to_string(b));
    }
    void MarkObject(int32_t object) override { calls.push_back("MarkObject " + std::to_string(object)); }
    std::vector<int32_t> IceFeaturesNear(double, double) override { return iceFeatures; }
    bool CollideWithIceFeatures(int32_t object) override
    {
        for (int32_t ice : iceFeatures)
            if (ModelsIntersect(object, ice))
                return true;
        return false;
    }

    // Pairs of scene objects whose models intersect.
    std::set<std::pair<int32_t, int32_t>> touching;
    std::vector<int32_t> iceFeatures;
    std::vector<std::string> calls;
    std::vector<WorldEffect> effects;
    int transforms = 0;

private:
    int32_t m_next = 0;
};
