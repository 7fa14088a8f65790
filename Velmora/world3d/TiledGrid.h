// A square patchwork of N x N tiles linked on a torus that follows the camera by relinking whole
// tiles from the trailing edge to the leading one, and LodGrid, which covers each tile with two
// base triangles refined as binary triangle trees by distance, without cracks between them.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

class GxRenderer;
struct TextureRef;
struct TilePatch;

struct GridTile {
    GridTile* left = nullptr;
    GridTile* right = nullptr;
    GridTile* previousRow = nullptr;
    GridTile* nextRow = nullptr;
    int32_t x = 0, y = 0; // world position of the lower corner
    bool visible = false;
    bool dirty = true;
    float height = 0;
    TilePatch* patch = nullptr;
};

class TiledGrid {
public:
    TiledGrid(GxRenderer* renderer, int32_t tilesPerSide, int32_t tileSize);
    virtual ~TiledGrid();
    TiledGrid(const TiledGrid&) = delete;
    TiledGrid& operator=(const TiledGrid&) = delete;

    // Re-centres on the camera, then Reset, UpdateTiles and Tessellate; Render draws.
    virtual void Update(double x, double y, double z, double heading, double pitch, double roll, double originX, double originY);
    virtual void MarkAllDirty();
    virtual void ReleaseTile(GridTile*) {}
    virtual void Reset() {}
    virtual void UpdateTiles();
    virtual void Tessellate();
    virtual void Render() {}

    // The tile in row and column counted from the corner tile (the grid origin's).
    GridTile* TileAt(int32_t row, int32_t column) const;
    int32_t TileSize() const { return m_size; }
    int32_t TilesPerSide() const { return m_n; }
    int32_t OriginX() const { return m_originX; }
    int32_t OriginY() const { return m_originY; }
    int32_t CellX() const { return m_cellX; }
    int32_t CellY() const { return m_cellY; }

protected:
    // Each tile from the corner, row by row.
    template <typename F> void ForEachTile(F f) const
    {
        GridTile* row = m_corner;
        for (int32_t i = 0; i < m_n; ++i, row = row->nextRow) {
            GridTile* t = row;
            for (int32_t j = 0; j < m_n; ++j, t = t->right)
                f(t, i, j);
        }
    }

    GxRenderer* m_renderer;
    int32_t m_size;
    float m_radius;
    int32_t m_n;
    int32_t m_originX, m_originY;
    std::vector<GridTile*> m_tiles;
    GridTile* m_corner = nullptr;
    int32_t m_cellX = -999, m_cellY = -999;
    double m_cameraX = 0, m_cameraY = 0, m_cameraZ = 0, m_heading = 0, m_pitch = 0, m_roll = 0;
    double m_localX = 0, m_localY = 0;
};

struct TriNode {
    TriNode* leftChild;
    TriNode* rightChild;
    TriNode* leftNeighbour;
    TriNode* rightNeighbour;
    TriNode* baseNeighbour;
};

struct TilePatch {
    TriNode left, right;
};

// Height of the surface at a world point.
using GridHeightFunction = std::function<float(int32_t x, int32_t y)>;

class LodGrid : public TiledGrid {
public:
    static constexpr int32_t kPoolSize = 20000;

    LodGrid(GxRenderer* renderer, GridHeightFunction height, int32_t tilesPerSide, int32_t tileSize);
    ~LodGrid() override;

    void Reset() override;
    void Tessellate() override;
    void Render() override;
    // Draws one triangle tree; coordinates relative to the integer local origin.
    virtual void RenderTriangle(TriNode*, int32_t, int32_t, float, int32_t, int32_t, float, int32_t, int32_t, float) {}

    int32_t NodesUsed() const { return m_used; }
    int32_t maxSplitDepth = 0;

protected:
    TriNode* Allocate();
    void Split(TriNode* node);
    void Refine(TriNode* node, int32_t lx, int32_t ly, int32_t rx, int32_t ry, int32_t ax, int32_t ay, int32_t depth);

    float m_textureScale;
    int32_t m_used = 0;
    std::vector<TriNode> m_pool;
    TextureRef* m_detailTexture = nullptr;
    float m_tileOffsetX = 0, m_tileOffsetY = 0;
    GridHeightFunction m_height;
    int32_t m_originXi = 0, m_originYi = 0;
};

// The bit-halving square root the grid's distances use.
float HalvingSqrt(float q);
// The detail layers repeat 30 times as often as the base texture: on pushes that texture
// matrix, off pops it.
void ScaleDetailTextureMatrix(GxRenderer& renderer, bool on);
