// Icebergs and ice spikes near the own ship and the camera: two periodic scatters keep the same
// features at the same places; features stand only where the terrain reports ice, are filed in
// the game's collision grid round the own ship, drawn round the camera, and tested against an
// entity's model on demand.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "Velmora/world3d/WorldMath.h"
#include "Velmora/world3d/WorldModules.h"
#include "platform/Rand15.h"
#include "simshared/motion/SpatialRegistry.h"

class WorldScene;
struct SceneObject;

// A feature's entry in the collision grid: identifier -1 .. -10 (icebergs) or -101 .. -120
// (spikes).
class IceFeatureItem final : public ObstacleItem {
public:
    int32_t identifier = 0;
    uint8_t kind = 10;
    int32_t index = 0;
};

struct IceFeatureBox {
    float x, y, z;
    float size[3];
};

// The bounding-box sizes (x, y, z) of an ice feature's model, 50 m each while it has none loaded.
void IceFeatureSize(const SceneObject* object, float size[3]);

class IceField {
public:
    static constexpr int32_t kLarge = 10, kSmall = 20;
    static constexpr double kReach = 200; // features tested against an entity lie nearer than this

    // grid may be null (nothing is filed); ownShip answers false while there is none.
    IceField(WorldScene* scene, SpatialRegistry* grid, TerrainQuery query, std::function<bool(double* x, double* y)> ownShip);
    ~IceField();
    IceField(const IceField&) = delete;
    IceField& operator=(const IceField&) = delete;

    void Update();
    // The scene object of an identifier. For a spike it is the one shared object, moved to that
    // spike: valid until the next call, never to be kept or removed by the caller.
    SceneObject* FindIceFeature(int32_t identifier);
    bool CollideWithIceFeatures(SceneObject* entity);

    // Identifiers of the filed features whose reach covers (x, y).
    std::vector<int32_t> FeaturesNear(double x, double y) const;
    // The present icebergs' objects (at most max), their places and sizes.
    std::vector<SceneObject*> LargeFeatureObjects(int32_t max) const;
    std::vector<IceFeatureBox> LargeFeatureBoxes(int32_t max) const;
    // Index, x and y of each present iceberg.
    struct Present {
        int32_t index;
        double x, y;
    };
    std::vector<Present> PresentIcebergs() const;
    bool Registered(int32_t identifier) const;
    size_t SceneObjectCount() const;

private:
    struct Large {
        bool present = false;
        double block[7] = {};
        SceneObject* object = nullptr;
        IceFeatureItem item;
        bool registered = false;
    };
    struct Small {
        IceFeatureItem item;
        bool registered = false;
        SceneObject* object = nullptr;
    };
    // Ice thickness at a point; 0 without ice or terrain.
    double IceAt(double x, double y) const;
    SceneObject* AddIceberg(double* block);
    void PlaceSpike(const IceFeatureItem& item);
    void File(IceFeatureItem& item, bool& registered, bool ice);

    WorldScene* m_scene;
    SpatialRegistry* m_grid;
    TerrainQuery m_query;
    std::function<bool(double*, double*)> m_ownShip;
    TiledScatter m_largeScatter{kLarge, 15000, 11340};
    TiledScatter m_smallScatter{kSmall, 2400, 103};
    std::array<Large, kLarge> m_large;
    std::array<Small, kSmall> m_small;
    double m_spikeBlock[7] = {};
    SceneObject* m_spike = nullptr;
    platform::Rand15 m_random;
};
