// The underwater module of the world scene: 17 x 17 tiles of 4096 m round the camera, each
// sampled from the terrain at 3 x 3 or 5 x 5 points and cut at sea level into up to five meshes
// (open water between floes, land, beach, sea floor, ice canopy), with their textures, the
// height and ice queries of the scene, the two drawing passes and the underwater effects.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <vector>

#include "Velmora/graphics/GxRenderer.h"
#include "Velmora/world3d/TerrainTextureSet.h"
#include "Velmora/world3d/WorldModules.h"

class UnderwaterEffects;

// A tile's lists live in its floor's pool (see SeaFloor::m_pool).
struct FloorMesh {
    FloorMesh() = default;
    explicit FloorMesh(std::pmr::memory_resource* pool) : vertices(pool), indices(pool) {}
    std::pmr::vector<GxVertex> vertices;
    std::pmr::vector<uint16_t> indices;
    TerrainCode code;
    int32_t Triangles() const { return static_cast<int32_t>(indices.size() / 3); }
};

struct FloorTile {
    enum { kWater, kLand, kBeach, kFloor, kIce, kMeshes };
    FloorTile() = default;
    explicit FloorTile(std::pmr::memory_resource* pool)
        : meshes{FloorMesh(pool), FloorMesh(pool), FloorMesh(pool), FloorMesh(pool), FloorMesh(pool)}
    {
    }
    int32_t side = 3;      // vertices per side: 3 far, 5 near
    int32_t builtSide = 3; // the value at the last rebuild pass
    std::array<FloorMesh, kMeshes> meshes;
    bool dirty = true;
    FloorTile* left = nullptr;
    FloorTile* right = nullptr;
    FloorTile* previousRow = nullptr;
    FloorTile* nextRow = nullptr;
    double x = 0, y = 0;
    int32_t column = 0, row = 0;
    double meanHeight = 0, spacing = 0, distance = 0;
    bool visible = false;
    bool hasIce = false;
    float corners[4] = {};
};

class SeaFloor final : public SeaFloorModule {
public:
    static constexpr int32_t kTiles = 17;

    SeaFloor(GxRenderer* renderer, Environment* environment, double farPlane = 32768);
    ~SeaFloor() override;

    bool FloorHeight(double x, double y, double* height) override;
    double WaterHeight(double x, double y) override { return WaterHeightAt(x, y); }
    double CellSize() override { return m_tileSize / 4; }
    bool IsInIceTile(double x, double y) override;
    void SetTransparentWater(bool on) override;
    void SetWaterAnimation(int32_t level) override { m_animation = level; }
    void SetDetailMode(int32_t mode) override { m_detailMode = mode; }
    void SetTerrainQuery(TerrainQuery query) override;
    void SetGroundHeightQuery(GroundHeightQuery query) override { m_ground = std::move(query); }
    void SetLodDistance(double distance) override { m_lodDistance = distance; }
    void Update(const CameraPose& camera, double time) override;
    void UpdateOrigin(const CameraPose& camera, double time) override;
    void Draw(int32_t pass) override;
    void SetFloorMesh(bool on) override { m_floorMesh = on; }
    void DrawUnderwaterEffects(double step) override;
    void DrawIceSpikes() override;

    double FloorHeightAt(double x, double y);
    bool IsUnderIce(double x, double y);
    double WaterHeightAt(double x, double y);

    // The tile in row and column counted from the corner tile.
    const FloorTile* TileAt(int32_t row, int32_t column) const;
    // The tile holding a world point (floor division); null outside the grid.
    const FloorTile* TileHolding(double x, double y) const;
    double TileSize() const { return m_tileSize; }
    double OriginX() const { return m_originX; }
    double OriginY() const { return m_originY; }
    // Tiles built by the last Update.
    int32_t RebuiltTiles() const { return m_rebuilt; }
    bool Underwater() const { return m_underwater; }
    TerrainTextureSet& Textures() { return m_textures; }
    const GxMaterial& Material(int32_t mesh) const { return m_materials[static_cast<size_t>(mesh)]; }
    UnderwaterEffects* Effects() { return m_effects.get(); }

private:
    struct GridPoint {
        float x, h, y;
    };
    // The terrain at a point; elevation -500 and no ice without a query or outside the area.
    void Sample(double x, double y, double* elevation, double* ice, int32_t* type);
    void BuildTile(FloorTile& t);
    void Stitch(FloorTile& t, std::vector<GridPoint>& grid);
    void SplitTriangle(FloorTile& t, const int32_t corner[3]);
    uint16_t AddVertex(FloorMesh& m, const GridPoint& p, float u, float v);
    void UseGrid(FloorTile& t, int32_t mesh);
    void ChooseTextures(FloorTile& t);
    void LightMesh(FloorTile& t, FloorMesh& m);
    void Rebase(double originX, double originY);
    void UpdateVisibility(FloorTile& t);
    void ApplyTransitions();
    FloorTile* Lookup(double x, double y) const;

    GxRenderer* m_renderer;
    Environment* m_environment;
    TerrainTextureSet m_textures;
    TerrainQuery m_query;
    GroundHeightQuery m_ground;
    double m_tileSize;
    double m_lodDistance = 10000;
    // Every tile's mesh lists, by size class: a fresh floor builds 289 tiles of up to ten lists
    // each, and the general allocator took longer over them than the building did. Before the
    // tiles and the build lists, so it outlives them.
    std::pmr::unsynchronized_pool_resource m_pool;
    std::vector<std::unique_ptr<FloorTile>> m_tiles;
    FloorTile* m_corner = nullptr;
    int32_t m_cellX = -999, m_cellY = -999;
    double m_originX, m_originY;
    // Scratch grids of the tile being built.
    std::vector<GridPoint> m_floorGrid, m_iceGrid;
    std::vector<uint8_t> m_flags;
    // The lists a tile is built in, kept from tile to tile: the tile's own lists then take their
    // final size in one allocation instead of a run of doublings (289 tiles a fresh floor).
    std::array<FloorMesh, FloorTile::kMeshes> m_buildLists;
    int32_t m_side = 3;
    std::array<bool, FloorTile::kMeshes> m_gridUsed{};
    std::array<GxMaterial, FloorTile::kMeshes> m_materials{};
    CameraPose m_camera{};
    double m_localX = 0, m_localY = 0;
    bool m_originSet = false;
    double m_time = 0;
    bool m_underwater = false;
    bool m_underwaterSet = false;
    int32_t m_animation = 7;
    bool m_transparent = false;
    int32_t m_detailMode = 0;
    bool m_floorMesh = true;
    TextureRef* m_detail[2] = {};
    bool m_detailLoaded = false;
    int32_t m_rebuilt = 0;
    std::unique_ptr<UnderwaterEffects> m_effects;
};
