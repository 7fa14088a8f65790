// What the entity mirror and the contacts ask of the 3D world: scene objects bound to an entity's
// transform, the contacts' markers, wave heights, model intersection and effects. The 3D world
// implements it; NullWorld answers handles, records every call, has a flat sea and collides only
// where a test says so.
#pragma once
#include <array>
#include <cstdint>
#include <map>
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

// A contact's marker in the player's picture: the models by detail level (far, middle, near;
// empty: none), the size its ticks and ring are drawn to, the scene object's radius, the chasing
// camera's distance, pitch and yaw offsets, the scene's type mask and layer, and the look's flag.
struct MarkerLook {
    std::array<std::string, 3> models;
    double size = 25, secondSize = 50;
    double offsets[3] = {150, -10, 0};
    int32_t group = 16;
    int32_t layer = 1;
    uint8_t flag = 0;
    bool operator==(const MarkerLook& o) const
    {
        return models == o.models && size == o.size && secondSize == o.secondSize && offsets[0] == o.offsets[0] &&
               offsets[1] == o.offsets[1] && offsets[2] == o.offsets[2] && group == o.group && layer == o.layer && flag == o.flag;
    }
};
// What the marker's drawing reads each frame: the tick colour by alliance, the ring by confidence.
struct MarkerState {
    int32_t alliance = 3;
    int32_t confidence = 0;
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
    // A contact's marker bound to the caller's seven doubles (x, y, z, heading and three zeros),
    // which, like the state, live until RemoveObject; 0 when none was made.
    virtual int32_t AddMarker(const MarkerLook& look, double* block, const MarkerState* state) = 0;
    // The marker takes a new look; a camera that followed it follows it on.
    virtual void SetMarkerLook(int32_t marker, const MarkerLook& look) = 0;
};

class NullWorld final : public SceneWorld {
public:
    int32_t AddObject(int32_t entityId, int32_t) override
    {
        calls.push_back("AddObject " + std::to_string(entityId));
        return ++m_next;
    }
    void RemoveObject(int32_t object) override
    {
        calls.push_back("RemoveObject " + std::to_string(object));
        markers.erase(object);
    }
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
    int32_t AddMarker(const MarkerLook& look, double* block, const MarkerState* state) override
    {
        calls.push_back("AddMarker " + look.models[2]);
        markers[++m_next] = {look, block, state};
        return m_next;
    }
    void SetMarkerLook(int32_t marker, const MarkerLook& look) override
    {
        calls.push_back("SetMarkerLook " + std::to_string(marker) + " " + look.models[2]);
        if (markers.count(marker))
            markers[marker].look = look;
    }
    std::vector<int32_t> IceFeaturesNear(double, double) override { return iceFeatures; }
    bool CollideWithIceFeatures(int32_t object) override
    {
        for (int32_t ice : iceFeatures)
            if (ModelsIntersect(object, ice))
                return true;
        return false;
    }

    struct Marker {
        MarkerLook look;
        double* block = nullptr;
        const MarkerState* state = nullptr;
    };
    std::map<int32_t, Marker> markers;
    // Pairs of scene objects whose models intersect.
    std::set<std::pair<int32_t, int32_t>> touching;
    std::vector<int32_t> iceFeatures;
    std::vector<std::string> calls;
    std::vector<WorldEffect> effects;
    int transforms = 0;

private:
    int32_t m_next = 0;
};
