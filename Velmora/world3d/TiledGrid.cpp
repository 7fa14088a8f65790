// The torus of tiles, its re-centring, and the split-only triangle trees of LodGrid.
#include "Velmora/world3d/TiledGrid.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Velmora/graphics/GxRenderer.h"

// Halves the float's exponent by shifting its bits, then adds half the bits of 1.0 to restore the
// exponent bias. Powers of four come out exact (4 gives 2); others are approximate (2 gives 1.5).
// Zero gives a tiny positive number, and q must not be negative.
float HalvingSqrt(float q)
{
    int32_t bits = 0, one = 0;
    const float unit = 1.0f;
    std::memcpy(&bits, &q, 4);
    std::memcpy(&one, &unit, 4);
    const int32_t r = (one >> 1) + (bits >> 1);
    float out = 0;
    std::memcpy(&out, &r, 4);
    return out;
}

// Calls must come in pairs, on and then off, to keep the matrix stack level. Both branches end in
// mode 0, so later matrix calls don't touch the texture matrix.
void ScaleDetailTextureMatrix(GxRenderer& r, bool on)
{
    r.MatrixMode(3);
    if (on) {
        r.PushMatrix();
        r.Scale(30, 30, 30);
    } else {
        r.PopMatrix();
    }
    r.MatrixMode(0);
}

// The radius is half a tile's diagonal, so a sphere round the tile's centre reaches its corners.
// The cell starts at -999, so that the first Update normally sees a long jump and sets the origin
// afresh.
TiledGrid::TiledGrid(GxRenderer* renderer, int32_t tilesPerSide, int32_t tileSize)
    : m_renderer(renderer), m_size(tileSize), m_radius(static_cast<float>(tileSize * 0.707)), m_n(tilesPerSide),
      m_originX(-(tileSize / 2) * tilesPerSide), m_originY(-(tileSize / 2) * tilesPerSide)
{
    m_tiles.resize(static_cast<size_t>(m_n) * m_n);
    for (GridTile*& t : m_tiles)
        t = new GridTile();
    // Adding m_n before the remainder wraps -1 to the last row or column, which closes the torus.
    auto at = [this](int32_t i, int32_t j) { return m_tiles[static_cast<size_t>((i + m_n) % m_n) * m_n + (j + m_n) % m_n]; };
    for (int32_t i = 0; i < m_n; ++i)
        for (int32_t j = 0; j < m_n; ++j) {
            GridTile* t = at(i, j);
            t->left = at(i, j - 1);
            t->right = at(i, j + 1);
            t->previousRow = at(i - 1, j);
            t->nextRow = at(i + 1, j);
        }
    m_corner = m_tiles.empty() ? nullptr : m_tiles[0];
}

TiledGrid::~TiledGrid()
{
    for (GridTile* t : m_tiles) {
        ReleaseTile(t);
        delete t;
    }
}

// Walks the links because, once the corner has moved, a tile's index in m_tiles no longer tells
// its place. Row and column must not be negative; values of m_n or more wrap round.
GridTile* TiledGrid::TileAt(int32_t row, int32_t column) const
{
    GridTile* t = m_corner;
    for (int32_t i = 0; i < row; ++i)
        t = t->nextRow;
    for (int32_t j = 0; j < column; ++j)
        t = t->right;
    return t;
}

void TiledGrid::MarkAllDirty()
{
    for (GridTile* t : m_tiles)
        t->dirty = true;
}

void TiledGrid::Update(double x, double y, double z, double heading, double pitch, double roll, double originX, double originY)
{
    m_cameraX = x, m_cameraY = y, m_cameraZ = z, m_heading = heading, m_pitch = pitch, m_roll = roll;
    m_localX = originX, m_localY = originY;
    const int32_t half = m_size / 2;
    const int32_t cx = static_cast<int32_t>(std::trunc((x + half) / m_size));
    const int32_t cy = static_cast<int32_t>(std::trunc((y + half) / m_size));
    if (cx != m_cellX || cy != m_cellY) {
        const int32_t dx = cx - m_cellX, dy = cy - m_cellY;
        m_cellX = cx, m_cellY = cy;
        // Puts half of the other tiles on each side of the camera's cell: with 17 tiles of 4096
        // and cell 1, the origin is 4096 - 32768 = -28672.
        m_originX = m_size * cx - m_size * (m_n - 1) / 2;
        m_originY = m_size * cy - m_size * (m_n - 1) / 2;
        // After a long jump the corner can stay where it is, since UpdateTiles gives every dirty
        // tile a new position from its place relative to the corner.
        if (std::abs(dx) > 4 || std::abs(dy) > 4) {
            MarkAllDirty();
        } else {
            for (int32_t k = 0; k < std::abs(dx); ++k) {
                GridTile* column;
                // The loop doesn't run for dx = 0, so this means a move to the left. The old last
                // column becomes the first one.
                if (dx < 1) {
                    m_corner = m_corner->left;
                    column = m_corner;
                } else {
                    m_corner = m_corner->right;
                    // Seen from the new corner, the old first column is one step to the left,
                    // which on the torus is the last column. Only that column needs new positions.
                    column = m_corner->left;
                }
                for (int32_t i = 0; i < m_n; ++i, column = column->nextRow)
                    column->dirty = true;
            }
            for (int32_t k = 0; k < std::abs(dy); ++k) {
                GridTile* row;
                if (dy < 1) {
                    m_corner = m_corner->previousRow;
                    row = m_corner;
                } else {
                    m_corner = m_corner->nextRow;
                    row = m_corner->previousRow;
                }
                for (int32_t j = 0; j < m_n; ++j, row = row->right)
                    row->dirty = true;
            }
        }
    }
    // The order matters: Reset links the trees by the tiles' places from the moved corner,
    // UpdateTiles sets the positions and visibility that Tessellate reads, and Tessellate clears
    // the dirty marks.
    Reset();
    UpdateTiles();
    Tessellate();
}

void TiledGrid::UpdateTiles()
{
    ForEachTile([this](GridTile* t, int32_t i, int32_t j) {
        // A clean tile keeps its world position, because moving the corner changes its row or
        // column and the origin by matching amounts.
        if (t->dirty) {
            t->x = m_originX + j * m_size;
            t->y = m_originY + i * m_size;
            t->height = 0;
        }
        const float half = static_cast<float>(m_size) / 2;
        // Tested on every update, for clean tiles too, as the view can turn without the cell
        // changing. Without a renderer no tile is visible.
        t->visible = m_renderer && m_renderer->IsSphereVisible(static_cast<float>(t->x + half - m_localX), t->height,
                                                               static_cast<float>(t->y + half - m_localY), m_radius) != 0;
    });
}

void TiledGrid::Tessellate()
{
    for (GridTile* t : m_tiles)
        t->dirty = false;
}

LodGrid::LodGrid(GxRenderer* renderer, GridHeightFunction height, int32_t tilesPerSide, int32_t tileSize)
    : TiledGrid(renderer, tilesPerSide, tileSize), m_textureScale(4.0f / static_cast<float>(tileSize)), m_height(std::move(height))
{
    for (GridTile* t : m_tiles)
        t->patch = new TilePatch();
    // Sized once and not grown afterwards, as the trees hold pointers into it.
    m_pool.resize(kPoolSize);
}

LodGrid::~LodGrid()
{
    // The base destructor deletes the tiles but not their patches, so these go first, while the
    // tiles still exist.
    for (GridTile* t : m_tiles) {
        delete t->patch;
        t->patch = nullptr;
    }
    if (m_renderer && m_detailTexture)
        m_renderer->ReleaseTexture(m_detailTexture);
}

// Starts all trees again from two bare triangles per tile, joined along the diagonal. The
// neighbour links must agree with the corner order used in Tessellate and Render.
void LodGrid::Reset()
{
    m_originXi = static_cast<int32_t>(m_localX);
    m_originYi = static_cast<int32_t>(m_localY);
    ForEachTile([this](GridTile* t, int32_t i, int32_t j) {
        TriNode& l = t->patch->left;
        TriNode& r = t->patch->right;
        l = TriNode{};
        r = TriNode{};
        l.baseNeighbour = &r;
        r.baseNeighbour = &l;
        // The torus links also join the opposite edges of the grid, which don't touch in the
        // world, so the outer sides get null instead.
        l.leftNeighbour = j > 0 ? &t->left->patch->right : nullptr;
        l.rightNeighbour = i > 0 ? &t->previousRow->patch->right : nullptr;
        r.leftNeighbour = j < m_n - 1 ? &t->right->patch->left : nullptr;
        r.rightNeighbour = i < m_n - 1 ? &t->nextRow->patch->left : nullptr;
    });
    // Gives up all the children at once; the roots were blanked above, so none still points into
    // the pool.
    m_used = 0;
}

TriNode* LodGrid::Allocate()
{
    if (m_used >= kPoolSize)
        return nullptr;
    TriNode* n = &m_pool[static_cast<size_t>(m_used++)];
    *n = TriNode{};
    return n;
}

// Splits a triangle at the middle of its long side, together with the triangle across that side,
// so that both get the same new vertex. A node already split through a neighbour is left alone.
void LodGrid::Split(TriNode* node)
{
    if (node->leftChild)
        return;
    // The triangle across the long side is coarser. Splitting it first relinks this node to a
    // child of its own size, and may force further splits in turn.
    if (node->baseNeighbour && node->baseNeighbour->baseNeighbour != node)
        Split(node->baseNeighbour);
    // Both children or none: a pool with one node left is as good as empty.
    if (m_used + 2 > kPoolSize)
        return;
    TriNode* left = Allocate();
    TriNode* right = Allocate();
    node->leftChild = left;
    node->rightChild = right;
    // Each child's long side is one of the parent's short sides, so the parent's outer neighbours
    // become the children's base neighbours.
    left->baseNeighbour = node->leftNeighbour;
    left->leftNeighbour = right;
    right->baseNeighbour = node->rightNeighbour;
    right->rightNeighbour = left;
    // The neighbour may touch this node with any of its three sides, so the link that points back
    // is looked up and moved to the child.
    if (TriNode* n = node->leftNeighbour) {
        if (n->baseNeighbour == node)
            n->baseNeighbour = left;
        else if (n->leftNeighbour == node)
            n->leftNeighbour = left;
        else if (n->rightNeighbour == node)
            n->rightNeighbour = left;
    }
    if (TriNode* n = node->rightNeighbour) {
        if (n->baseNeighbour == node)
            n->baseNeighbour = right;
        else if (n->rightNeighbour == node)
            n->rightNeighbour = right;
        else if (n->leftNeighbour == node)
            n->leftNeighbour = right;
    }
    if (TriNode* base = node->baseNeighbour) {
        // The second of the pair to split finds the first one's children and links all four across
        // the shared side.
        if (base->leftChild) {
            base->leftChild->rightNeighbour = right;
            base->rightChild->leftNeighbour = left;
            left->rightNeighbour = base->rightChild;
            right->leftNeighbour = base->leftChild;
        } else {
            // The call comes back to this node as its base, finds it already split and makes the
            // cross links, so the recursion ends there.
            Split(base);
        }
    } else {
        left->rightNeighbour = nullptr;
        right->leftNeighbour = nullptr;
    }
}

// Splits while the depth is below a limit that falls with about the cube of the distance. With
// tile size 4096 and maxSplitDepth 10, a triangle 2048 away has r of about 1.42 and a limit of
// about 1.42: it splits at depths 0 and 1 and stops at 2. With maxSplitDepth 0 nothing splits.
void LodGrid::Refine(TriNode* node, int32_t lx, int32_t ly, int32_t rx, int32_t ry, int32_t ax, int32_t ay, int32_t depth)
{
    const float s = static_cast<float>(m_size);
    const float limit = static_cast<float>(maxSplitDepth);
    for (;;) {
        const double cx = (lx + rx + ax) / 3, cy = (ly + ry + ay) / 3;
        const float q = static_cast<float>(m_cameraZ * m_cameraZ + (cy - m_cameraY) * (cy - m_cameraY) + (cx - m_cameraX) * (cx - m_cameraX));
        const float r = s * 0.708f / (HalvingSqrt(q) + 1);
        if (depth >= maxSplitDepth || static_cast<float>(depth) >= r * r * r * limit * 0.05f)
            return;
        Split(node);
        // The pool is used up, so the triangle stays whole.
        if (!node->leftChild)
            return;
        // The sum doesn't depend on the order of the ends, so the triangles on both sides of an
        // edge get the same midpoint.
        const int32_t mx = (lx + rx) >> 1, my = (ly + ry) >> 1;
        Refine(node->leftChild, ax, ay, lx, ly, mx, my, depth + 1);
        // The right child (right, apex, m) goes on in this loop.
        node = node->rightChild;
        // Each corner is read before it is overwritten, so these assignments must keep their
        // order.
        lx = rx, ly = ry;
        rx = ax, ry = ay;
        ax = mx, ay = my;
        ++depth;
    }
}

void LodGrid::Tessellate()
{
    ForEachTile([this](GridTile* t, int32_t, int32_t) {
        // A hidden tile stays dirty and isn't refined itself, though a visible neighbour can still
        // force splits in it. Tiles share one pool in this order, so the later ones stay coarse if
        // it runs out.
        if (!t->visible)
            return;
        const int32_t x = t->x, y = t->y, s = m_size;
        Refine(&t->patch->left, x, y + s, x + s, y, x, y, 0);
        Refine(&t->patch->right, x + s, y, x, y + s, x + s, y + s, 0);
        t->dirty = false;
    });
}

void LodGrid::Render()
{
    if (!m_renderer)
        return;
    GxRenderer& r = *m_renderer;
    r.PushTexture(m_detailTexture, 0);
    r.PushRenderState();
    r.SetTextureClamp(0);
    const int32_t s = m_size;
    ForEachTile([&](GridTile* t, int32_t, int32_t) {
        if (!t->visible)
            return;
        // Triangle corners are taken from the whole-number origin, but these offsets from the
        // exact one, so they keep its fraction.
        m_tileOffsetX = static_cast<float>(t->x - m_localX);
        m_tileOffsetY = static_cast<float>(t->y - m_localY);
        const int32_t x = t->x, y = t->y;
        // Heights are asked for at world positions, before the origin is taken off. The height
        // function must be set, as calling an empty std::function throws.
        const float h00 = m_height(x, y), h10 = m_height(x + s, y), h01 = m_height(x, y + s), h11 = m_height(x + s, y + s);
        const int32_t lx = x - m_originXi, ly = y - m_originYi;
        RenderTriangle(&t->patch->left, lx, ly + s, h01, lx + s, ly, h10, lx, ly, h00);
        RenderTriangle(&t->patch->right, lx + s, ly, h10, lx, ly + s, h01, lx + s, ly + s, h11);
    });
    r.PopTexture(0);
    r.PopRenderState();
}
