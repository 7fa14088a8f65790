// The entity mirror's 3D world: each mirror object becomes a scene object of one WorldScene,
// bound on its first transform to seven doubles the bridge keeps; wave heights, model contact,
// camera events and marks go to the scene. Effects go to the wakes, smoke trails and particles
// (sizes and delays bounded, non-finite ones dropped); effects of modules the scene lacks, and
// kinds it does not know, are counted and dropped. Ice answers come from the ice field when one
// is set.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Velmora/simclient/SceneWorld.h"
#include "Velmora/world3d/ContactMarker.h"

class IceField;
struct ModelNodeEffects;
class SmokeTrail;
class Wake;
class WorldScene;
struct SceneObject;

// What the scene shows of an entity: its model names by detail level (far, middle, near), its
// radius before a model is loaded, and whether it also stands in the player's layer.
struct SceneLook {
    std::array<std::string, 3> models;
    double size = 20.0;
    // Its wake's half-width (metres from the centre line to each ribbon's outer edge); 0 when it
    // has no beam of its own.
    double wakeWidth = 0;
    bool otherLayer = false;
    // A mine or satellite, drawn larger in the sonar view.
    bool sonarScaled = false;
    // Nodes of its model hidden under water, swinging and rocking (its 3D record's components
    // of kinds 3, 4 and 5).
    std::vector<std::string> surfaceNodes, swingNodes, rockNodes;
};
using SceneLookResolver = std::function<SceneLook(int32_t entityId)>;
// The wake half-width of a hull of that beam and platform type: a surface ship's (2) spreads wide
// of her hull, a shallow submarine's (1) stays narrow, any other has none (0).
double WakeHalfWidth(double beam, int32_t platformType);

class WorldSceneBridge final : public SceneWorld {
public:
    WorldSceneBridge(WorldScene* scene, SceneLookResolver resolver);
    ~WorldSceneBridge() override;

    int32_t AddObject(int32_t entityId, int32_t layerFlags) override;
    void RemoveObject(int32_t object) override;
    void SetTransform(int32_t object, const double transform[7]) override;
    void SetDamageLook(int32_t object, int32_t look) override;
    double WaveHeightAt(double x, double y) override;
    bool ModelsIntersect(int32_t a, int32_t b) override;
    std::vector<int32_t> IceFeaturesNear(double x, double y) override;
    bool CollideWithIceFeatures(int32_t object) override;
    void Effect(const WorldEffect& effect) override;
    void PlayCameraEvent(int32_t code, int32_t a, int32_t b) override;
    void MarkObject(int32_t object) override;
    int32_t AddMarker(const MarkerLook& look, double* block, const MarkerState* state) override;
    void SetMarkerLook(int32_t marker, const MarkerLook& look) override;

    // The ice features' answers; null: none.
    void SetIceField(IceField* field) { m_ice = field; }
    // The scene object of a handle (null before its first transform or when unknown).
    SceneObject* Find(int32_t object) const;
    // The handle of an entity's object; 0 when it has none.
    int32_t ObjectOf(int32_t entityId) const;
    int32_t EntityOf(int32_t object) const;
    const std::map<std::string, int32_t>& DroppedEffects() const { return m_dropped; }
    std::vector<int32_t> Handles() const;

private:
    struct Entry {
        int32_t entityId = 0;
        int32_t layerFlags = 0;
        double block[7] = {};
        SceneLook look;
        int32_t damageLook = 0;
        bool marked = false;
        SceneObject* object = nullptr;
        Wake* wake = nullptr;
        // The height a wake lies at before the waves lift it.
        double sea = 0;
        // The data of the model callbacks: bubbles and the record's animated nodes.
        std::unique_ptr<ModelNodeEffects> nodes;
        // A contact's marker: its owner's block and what its drawing reads.
        double* markerBlock = nullptr;
        std::unique_ptr<ContactMarkerDraw> marker;
        ~Entry();
    };
    // The marker's scene object on its owner's block, with the look's models and sizes.
    SceneObject* MakeMarkerObject(Entry& e, const MarkerLook& look);
    const MarkerRings* Rings();
    void EffectOnScene(const WorldEffect& effect, SceneObject* object, Entry* entry);
    void Bind(Entry& e);
    static void PaceWake(Wake& wake, const double block[7]);

    WorldScene* m_scene;
    IceField* m_ice = nullptr;
    SceneLookResolver m_resolver;
    std::map<int32_t, std::unique_ptr<Entry>> m_entries;
    std::map<std::string, int32_t> m_dropped;
    int32_t m_next = 0;
    // Where the last gun fired: a tracer's effect carries only its velocity.
    double m_gun[3] = {};
    bool m_gunFired = false;
    MarkerRings m_rings;
    bool m_ringsLoaded = false;
};
