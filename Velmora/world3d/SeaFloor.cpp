// The sea floor's tiles: re-centring, level of detail, the cut at sea level, textures, light,
// queries and the two drawing passes.
#include "Velmora/world3d/SeaFloor.h"

#include <algorithm>
#include <cmath>

#include "Velmora/world3d/Environment.h"
#include "Velmora/world3d/TiledGrid.h"
#include "Velmora/world3d/UnderwaterEffects.h"
#include "Velmora/world3d/WorldMath.h"

namespace {

void Colour(float* c, float r, float g, float b, float a) { c[0] = r, c[1] = g, c[2] = b, c[3] = a; }

// The diffuse alpha is fixed at 1; SetTransparentWater later changes it for the water material.
GxMaterial FloorMaterial(const float diffuse[3], const float ambient[3], const float specular[3], float ambientAlpha, float emissive, float power)
{
    GxMaterial m{};
    Colour(m.diffuse, diffuse[0], diffuse[1], diffuse[2], 1);
    Colour(m.ambient, ambient[0], ambient[1], ambient[2], ambientAlpha);
    Colour(m.specular, specular[0], specular[1], specular[2], 0);
    Colour(m.emissive, emissive, emissive, emissive, 0);
    m.power = power;
    return m;
}

// The tile a camera coordinate lies in. A camera thrown far outside the world (a damaged script,
// an object gone astray) stays on the last tiles an int can number, rather than overflow it.
int32_t FloorCell(double tiles)
{
    // Truncation goes towards zero, so -0.4 and 0.4 both give tile 0. A coordinate that is no
    // number gives 0 too.
    return std::isfinite(tiles) ? static_cast<int32_t>(std::clamp(std::trunc(tiles), -1e6, 1e6)) : 0;
}

} // namespace

// The tile size is chosen so that (kTiles - 1) / 2 tiles together span the far plane. Members are
// initialised in the order they are declared, so m_tileSize has to be declared before m_originX,
// and m_originX before m_originY.
SeaFloor::SeaFloor(GxRenderer* renderer, Environment* environment, double farPlane)
    : m_renderer(renderer), m_environment(environment), m_textures(renderer), m_tileSize(farPlane / ((kTiles - 1) / 2)),
      m_originX(-0.5 * kTiles * m_tileSize), m_originY(m_originX),
      m_buildLists{FloorMesh(&m_pool), FloorMesh(&m_pool), FloorMesh(&m_pool), FloorMesh(&m_pool), FloorMesh(&m_pool)}
{
    m_tiles.resize(static_cast<size_t>(kTiles) * kTiles);
    for (auto& t : m_tiles)
        t = std::make_unique<FloorTile>(&m_pool);
    // Adding kTiles before the remainder turns index -1 into the last row or column. The tiles are
    // thus linked into a ring both ways, and Update can re-centre the grid by moving m_corner
    // without moving any tile.
    auto at = [this](int32_t i, int32_t j) { return m_tiles[static_cast<size_t>((i + kTiles) % kTiles) * kTiles + (j + kTiles) % kTiles].get(); };
    for (int32_t i = 0; i < kTiles; ++i)
        for (int32_t j = 0; j < kTiles; ++j) {
            FloorTile* t = at(i, j);
            t->left = at(i, j - 1), t->right = at(i, j + 1), t->previousRow = at(i - 1, j), t->nextRow = at(i + 1, j);
        }
    m_corner = m_tiles[0].get();
    const float water[3] = {0.9f, 0.9f, 0.9f}, waterAmbient[3] = {0.3f, 0.3f, 0.3f}, tenth[3] = {0.1f, 0.1f, 0.1f};
    const float land[3] = {0.94f, 0.94f, 0.92f}, landAmbient[3] = {0.22f, 0.22f, 0.22f};
    const float floor[3] = {0.4f, 0.4f, 0.4f};
    const float ice[3] = {0.4f, 0.4f, 0.5f}, iceAmbient[3] = {0.2f, 0.2f, 0.3f}, iceSpecular[3] = {0.3f, 0.3f, 0.3f};
    m_materials[FloorTile::kWater] = FloorMaterial(water, waterAmbient, tenth, 1, 0.1f, 10);
    m_materials[FloorTile::kLand] = FloorMaterial(land, landAmbient, tenth, 0, 0, 0);
    m_materials[FloorTile::kBeach] = m_materials[FloorTile::kLand];
    m_materials[FloorTile::kFloor] = FloorMaterial(floor, tenth, tenth, 0, 0, 0);
    // Daylight comes through the ice: a faint glow of its own keeps the canopy reading as ice
    // overhead instead of vanishing into the murk.
    m_materials[FloorTile::kIce] = FloorMaterial(ice, iceAmbient, iceSpecular, 1, 0.6f, 10);
    m_effects = std::make_unique<UnderwaterEffects>(renderer, environment);
}

SeaFloor::~SeaFloor()
{
    m_effects.reset();
    // The detail textures are loaded by Draw only when a detail mode asks for them, so slots may
    // still be null.
    if (m_renderer)
        for (TextureRef* t : m_detail)
            if (t)
                m_renderer->ReleaseTexture(t);
}

void SeaFloor::SetTerrainQuery(TerrainQuery query)
{
    m_query = std::move(query);
    // The argument has been moved from by now, so the effects are given the stored query.
    m_effects->SetTerrainQuery(m_query);
}

void SeaFloor::SetTransparentWater(bool on)
{
    m_transparent = on;
    m_materials[FloorTile::kWater].diffuse[3] = m_materials[FloorTile::kWater].ambient[3] = on ? 0.9f : 1.0f;
    // Tiles are built again by the next Update, which skips those that are not dirty.
    for (auto& t : m_tiles)
        t->dirty = true;
}

// The one route by which the tiles read the terrain. With no query, a refusal or a result that is
// no number, it reports a floor of -500, no ice and type -1, which ChooseTextures takes as
// unknown. Any of the output pointers may be null.
void SeaFloor::Sample(double x, double y, double* elevation, double* ice, int32_t* type)
{
    double e = -500, i = 0, iceHeight = 0;
    int32_t kind = 0;
    if (!m_query || !m_query(x, y, true, &e, &i, &kind, &iceHeight) || !std::isfinite(e) || !std::isfinite(i)) {
        e = -500, i = 0, kind = -1;
    }
    // Outside the heights a 16-bit grid holds, a sample is noise: keep it in that range.
    e = std::clamp(e, -32768.0, 32767.0);
    i = std::clamp(i, 0.0, 1000.0);
    if (elevation)
        *elevation = e;
    if (ice)
        *ice = i;
    if (type)
        *type = kind;
}

// Finds a tile by walking the links from m_corner, because a tile's index in m_tiles says nothing
// about its place once the grid has been re-centred.
FloorTile* SeaFloor::Lookup(double x, double y) const
{
    const double span = kTiles * m_tileSize;
    // Written as a negated test so that a coordinate that is no number also returns null.
    if (!(x >= m_originX && x < m_originX + span && y >= m_originY && y < m_originY + span))
        return nullptr;
    const int32_t column = static_cast<int32_t>(std::floor(x / m_tileSize) - std::floor(m_originX / m_tileSize));
    const int32_t row = static_cast<int32_t>(std::floor(y / m_tileSize) - std::floor(m_originY / m_tileSize));
    // The bounds test and the floor divisions may round differently at an edge, so the result is
    // checked again.
    if (column < 0 || row < 0 || column >= kTiles || row >= kTiles)
        return nullptr;
    FloorTile* t = m_corner;
    for (int32_t j = 0; j < column; ++j)
        t = t->right;
    for (int32_t i = 0; i < row; ++i)
        t = t->nextRow;
    return t;
}

const FloorTile* SeaFloor::TileHolding(double x, double y) const { return Lookup(x, y); }

// There is no range check: the links form a ring, so a row of kTiles leads back to row 0, and a
// negative index acts as 0.
const FloorTile* SeaFloor::TileAt(int32_t row, int32_t column) const
{
    const FloorTile* t = m_corner;
    for (int32_t i = 0; i < row; ++i)
        t = t->nextRow;
    for (int32_t j = 0; j < column; ++j)
        t = t->right;
    return t;
}

// Answers for the whole tile: a single ice triangle in it is enough, even if the point itself lies
// under open water.
bool SeaFloor::IsInIceTile(double x, double y)
{
    const FloorTile* t = Lookup(x, y);
    return t && t->meshes[FloorTile::kIce].Triangles() > 0;
}

// A point lies in a triangle when the three triangles it forms with the edges add up to the whole.
// For corners (0,0), (100,0), (0,100) the whole is 5000: the point (20,20) gives 1000 + 3000 +
// 1000, while (100,100) gives 15000.
bool SeaFloor::IsUnderIce(double x, double y)
{
    const FloorTile* t = Lookup(x, y);
    if (!t)
        return false;
    const FloorMesh& m = t->meshes[FloorTile::kIce];
    // Vertices are stored relative to the local origin, so the point is moved there first. A
    // vertex's z holds the world's y.
    const double px = x - m_localX, py = y - m_localY;
    auto area = [](double ax, double ay, double bx, double by, double cx, double cy) { return std::fabs((bx - ax) * (cy - ay) - (cx - ax) * (by - ay)); };
    for (size_t k = 0; k + 2 < m.indices.size(); k += 3) {
        const GxVertex& a = m.vertices[m.indices[k]];
        const GxVertex& b = m.vertices[m.indices[k + 1]];
        const GxVertex& c = m.vertices[m.indices[k + 2]];
        const double whole = area(a.x, a.z, b.x, b.z, c.x, c.z) / 2;
        const double parts = (area(px, py, a.x, a.z, b.x, b.z) + area(px, py, b.x, b.z, c.x, c.z) + area(px, py, c.x, c.z, a.x, a.z)) / 2;
        // The tolerance absorbs rounding in the float vertices. It also lets points just outside
        // an edge count as inside.
        if (std::fabs(whole - parts) < 5)
            return true;
    }
    return false;
}

// The height is written in either case, -500 without a ground source; the result tells whether
// there is such a source.
bool SeaFloor::FloorHeight(double x, double y, double* height)
{
    *height = FloorHeightAt(x, y);
    return static_cast<bool>(m_ground);
}

// Interpolates over cells a quarter of a tile wide, the spacing of the fine grid, and cuts each
// cell along the same diagonal as BuildTile. With h00 = 0, h10 = -10 and h01 = -20, the point fx =
// 0.5, fy = 0.25 gives -5 - 5 = -10.
double SeaFloor::FloorHeightAt(double x, double y)
{
    if (!m_ground)
        return -500;
    const double c = m_tileSize / 4;
    const double i = std::floor(x / c), j = std::floor(y / c);
    // A height that is no number counts as the floor without terrain.
    auto ground = [this](double px, double py) {
        const double h = m_ground(px, py);
        return std::isfinite(h) ? h : -500.0;
    };
    const double h00 = ground(i * c, j * c), h01 = ground(i * c, (j + 1) * c);
    const double h10 = ground((i + 1) * c, j * c), h11 = ground((i + 1) * c, (j + 1) * c);
    const double fx = (x - i * c) / c, fy = (y - j * c) / c;
    // Past the diagonal the height is measured back from the far corner, h11.
    if (fx + fy > 1)
        return h11 + (1 - fx) * (h01 - h11) + (1 - fy) * (h10 - h11);
    return h00 + fx * (h10 - h00) + fy * (h01 - h00);
}

double SeaFloor::WaterHeightAt(double x, double y)
{
    // The water lies flat at the low animation settings and throughout any tile that holds ice.
    if (m_animation <= 2 || IsInIceTile(x, y))
        return 0;
    static const int32_t kDivisions[4] = {1, 8, 16, 64};
    // Settings 3 to 5 divide the tile by 8, 6 to 8 by 16, and 9 or more by 64. The first entry is
    // not reached, because settings up to 2 have returned already.
    const double e = m_tileSize / kDivisions[std::min(m_animation, 9) / 3];
    const double i = std::floor(x / e), j = std::floor(y / e);
    auto wave = [this](double px, double py) { return WaveHeight(px, py, 2 * m_time, 6); };
    const double h00 = wave(i * e, j * e), h01 = wave(i * e, (j + 1) * e), h10 = wave((i + 1) * e, j * e), h11 = wave((i + 1) * e, (j + 1) * e);
    const double fx = (x - i * e) / e, fy = (y - j * e) / e;
    double h;
    // The diagonal changes direction from cell to cell like a chessboard. The absolute value keeps
    // the parity test right for negative cells.
    if (std::fmod(std::fabs(i + j), 2.0) == 0) {
        // Split along (i, j)-(i + 1, j + 1).
        h = fx >= fy ? h00 + fx * (h10 - h00) + fy * (h11 - h10) : h00 + fy * (h01 - h00) + fx * (h11 - h01);
    } else {
        h = fx + fy > 1 ? h11 + (1 - fx) * (h01 - h11) + (1 - fy) * (h10 - h11) : h00 + fx * (h10 - h00) + fy * (h01 - h00);
    }
    // The wave is scaled by the sea state, so without an environment the water is flat.
    return h * (m_environment ? m_environment->seaState : 0);
}

// Moves the built vertices and corners to a new local origin, so the tiles need no rebuild. When
// the origin goes from 0 to 1000, a vertex stored at 1500 becomes 500. The tiles' own x and y are
// world coordinates and stay.
void SeaFloor::Rebase(double originX, double originY)
{
    const float dx = static_cast<float>(m_localX - originX), dy = static_cast<float>(m_localY - originY);
    for (auto& t : m_tiles) {
        for (FloorMesh& m : t->meshes)
            for (GxVertex& v : m.vertices)
                v.x += dx, v.z += dy;
        t->corners[0] += dx, t->corners[2] += dx;
        t->corners[1] += dy, t->corners[3] += dy;
    }
    m_localX = originX, m_localY = originY;
}

// A lighter step than Update: it follows the camera's origin and refreshes visibility, but neither
// re-centres the grid nor builds tiles. Tiles it marks dirty wait for the next Update.
void SeaFloor::UpdateOrigin(const CameraPose& camera, double time)
{
    m_camera = camera;
    m_time = time;
    const bool under = camera.z < 0;
    // Passing through the surface changes the ice's shape and texture, which are fixed when a tile
    // is built. The first call has no earlier side to compare with and does not count as a
    // crossing.
    if (m_underwaterSet && under != m_underwater)
        for (auto& t : m_tiles)
            t->dirty = true;
    m_underwater = under;
    m_underwaterSet = true;
    if (!m_originSet)
        m_localX = camera.originX, m_localY = camera.originY, m_originSet = true;
    else if (camera.originX != m_localX || camera.originY != m_localY)
        Rebase(camera.originX, camera.originY);
    for (auto& t : m_tiles)
        if (!t->dirty)
            UpdateVisibility(*t);
}

void SeaFloor::UpdateVisibility(FloorTile& t)
{
    if (!m_renderer) {
        t.visible = true;
        return;
    }
    const float cx = static_cast<float>(t.x + m_tileSize / 2 - m_localX), cy = static_cast<float>(t.y + m_tileSize / 2 - m_localY);
    // Half the diagonal of a square tile is 0.7071 of its side; the rest is margin for relief.
    const float radius = static_cast<float>(m_tileSize * 0.7777);
    t.visible = m_renderer->IsSphereVisible(cx, static_cast<float>(t.meanHeight), cy, radius) != 0;
    // Where the floor lies below sea level, the tile's ice or water may be in view while its floor
    // is not, so a second sphere is tried at the surface.
    if (!t.visible && t.meanHeight < 0)
        t.visible = m_renderer->IsSphereVisible(cx, 0, cy, radius) != 0;
}

// Brings the tiles up to date for a camera position. The order matters: the origin and grid are
// moved first, then distances are measured, detail chosen, tiles built and visibility tested.
// Texture transitions come last because they read neighbouring tiles.
void SeaFloor::Update(const CameraPose& camera, double time)
{
    const bool under = camera.z < 0;
    const bool crossed = m_underwaterSet && under != m_underwater;
    if (crossed)
        for (auto& t : m_tiles)
            t->dirty = true;
    m_underwater = under;
    m_underwaterSet = true;
    m_camera = camera;
    m_time = time;
    if (!m_originSet)
        m_localX = camera.originX, m_localY = camera.originY, m_originSet = true;
    else if (camera.originX != m_localX || camera.originY != m_localY)
        Rebase(camera.originX, camera.originY);

    const double s = m_tileSize;
    const int32_t cx = FloorCell(camera.x / s), cy = FloorCell(camera.y / s);
    if (cx != m_cellX || cy != m_cellY) {
        const int32_t dx = cx - m_cellX, dy = cy - m_cellY;
        // -999 stands for a camera cell not yet set, which makes the first call build the whole
        // grid.
        const bool first = m_cellX == -999;
        m_cellX = cx, m_cellY = cy;
        m_originX = s * cx - s * (kTiles - 1) / 2;
        m_originY = s * cy - s * (kTiles - 1) / 2;
        // A move of more than one tile rebuilds everything. A move of one tile reuses the ring,
        // and only the column or row that wraps round to the other side is built again.
        if (first || std::abs(dx) > 1 || std::abs(dy) > 1) {
            for (auto& t : m_tiles)
                t->dirty = true;
        } else {
            if (dx != 0) {
                m_corner = dx < 0 ? m_corner->left : m_corner->right;
                // Going left, the new corner column is the one that was last. Going right, the
                // column left of the new corner is the old first one, which now serves as the
                // last.
                FloorTile* column = dx < 0 ? m_corner : m_corner->left;
                for (int32_t i = 0; i < kTiles; ++i, column = column->nextRow)
                    column->dirty = true;
            }
            if (dy != 0) {
                m_corner = dy < 0 ? m_corner->previousRow : m_corner->nextRow;
                FloorTile* row = dy < 0 ? m_corner : m_corner->previousRow;
                for (int32_t j = 0; j < kTiles; ++j, row = row->right)
                    row->dirty = true;
            }
        }
    }

    FloorTile* rowStart = m_corner;
    for (int32_t i = 0; i < kTiles; ++i, rowStart = rowStart->nextRow) {
        FloorTile* t = rowStart;
        for (int32_t j = 0; j < kTiles; ++j, t = t->right) {
            // Clean tiles keep their place in the world, so only dirty ones are given a new
            // position and number.
            if (t->dirty) {
                t->x = m_originX + j * s;
                t->y = m_originY + i * s;
                t->column = j + cx;
                t->row = i + cy;
                t->meanHeight = 0;
            }
            const double ex = t->x + s / 2 - camera.x, ey = t->y + s / 2 - camera.y;
            t->distance = std::sqrt(ex * ex + ey * ey + camera.z * camera.z);
        }
    }
    for (auto& t : m_tiles) {
        const int32_t wanted = t->distance <= m_lodDistance ? 5 : 3;
        // A built coast tile keeps its fine grid however far away it is. Without that exception it
        // would switch between the two grids on successive updates.
        if (wanted != t->side && (t->meshes[FloorTile::kBeach].indices.empty() || t->dirty)) {
            t->side = wanted;
            t->dirty = true;
        }
        // Fine tiles bend their edges to fit coarse neighbours, so a change of grid here makes the
        // fine neighbours out of date as well.
        if (t->side != t->builtSide) {
            for (FloorTile* n : {t->left, t->right, t->previousRow, t->nextRow})
                if (n->side == 5)
                    n->dirty = true;
            t->builtSide = t->side;
        }
    }
    m_rebuilt = 0;
    // Coarse tiles come first because a coast found among them is raised to the fine grid, and the
    // second pass then builds it again in the same call.
    for (int32_t pass : {3, 5})
        for (auto& t : m_tiles) {
            if (!t->dirty || t->side != pass)
                continue;
            t->dirty = false;
            BuildTile(*t);
            ++m_rebuilt;
            // Coastlines are always drawn with the fine grid.
            if (pass == 3 && !t->meshes[FloorTile::kBeach].indices.empty()) {
                for (FloorMesh& m : t->meshes)
                    m.vertices.clear(), m.indices.clear();
                t->side = 5;
                t->dirty = true;
            }
        }
    // Comes after building, since the sphere is centred on the mean height that BuildTile works
    // out.
    for (auto& t : m_tiles)
        if (!t->dirty)
            UpdateVisibility(*t);
    if (m_rebuilt > 0)
        ApplyTransitions();
}

// Copies the grid's points in as the mesh's first vertices, so that a grid index can serve
// directly as a vertex index. It must therefore run before any other vertex is added to that mesh,
// and once per tile. The -1 texture coordinates ask BuildTile to work them out.
void SeaFloor::UseGrid(FloorTile& t, int32_t mesh)
{
    if (m_gridUsed[static_cast<size_t>(mesh)])
        return;
    m_gridUsed[static_cast<size_t>(mesh)] = true;
    const std::vector<GridPoint>& grid = mesh == FloorTile::kIce ? m_iceGrid : m_floorGrid;
    for (const GridPoint& p : grid)
        AddVertex(t.meshes[static_cast<size_t>(mesh)], p, -1, -1);
}

uint16_t SeaFloor::AddVertex(FloorMesh& m, const GridPoint& p, float u, float v)
{
    // The renderer's up axis is y, so the height goes second and the grid's y becomes z. The
    // normal starts out pointing straight up.
    GxVertex out{p.x, p.h, p.y, 0, 1, 0, u, v};
    m.vertices.push_back(out);
    return static_cast<uint16_t>(m.vertices.size() - 1);
}

// Closes the cracks between a fine tile and a coarse neighbour. The fine edge has five points and
// the coarse one three, so points 1 and 3 are moved onto an even neighbour, and the edge then runs
// through the same three points on both sides. Coarse tiles need no change.
void SeaFloor::Stitch(FloorTile& t, std::vector<GridPoint>& g)
{
    if (m_side != 5)
        return;
    auto at = [&g](int32_t r, int32_t c) -> GridPoint& { return g[static_cast<size_t>(r * 5 + c)]; };
    if (t.left->side == 3) {
        at(1, 0) = at(2, 0);
        at(3, 0) = at(4, 0);
    }
    if (t.right->side == 3) {
        at(1, 4) = at(0, 4);
        at(3, 4) = at(2, 4);
    }
    if (t.nextRow->side == 3) {
        at(4, 1) = at(4, 2);
        at(4, 3) = at(4, 4);
    }
    if (t.previousRow->side == 3) {
        at(0, 1) = at(0, 0);
        at(0, 3) = at(0, 2);
    }
}

// Sorts one grid triangle into the meshes by the side of sea level its corners lie on. Wholly dry
// triangles go to land and wholly wet ones to the floor. Mixed ones are cut at height 0 into a wet
// part for the floor and a dry part for the beach. A height of exactly 0 counts as dry.
void SeaFloor::SplitTriangle(FloorTile& t, const int32_t corner[3])
{
    const float h[3] = {m_floorGrid[static_cast<size_t>(corner[0])].h, m_floorGrid[static_cast<size_t>(corner[1])].h, m_floorGrid[static_cast<size_t>(corner[2])].h};
    const bool above[3] = {h[0] >= 0, h[1] >= 0, h[2] >= 0};
    const int32_t k = above[0] + above[1] + above[2];
    bool iced = false;
    for (int32_t i = 0; i < 3; ++i)
        iced = iced || (m_flags[static_cast<size_t>(corner[i])] & 8) != 0;
    // One corner with ice makes the whole triangle ice. Other wet triangles get a water surface
    // only in tiles that hold some ice; elsewhere no surface is made.
    const int32_t water = iced ? FloorTile::kIce : t.hasIce ? FloorTile::kWater : -1;
    // A corner is a grid index, or a new point (grid -1) at sea level.
    struct Corner {
        int32_t grid;
        GridPoint p;
    };
    auto emit = [&](int32_t mesh, const Corner& a, const Corner& b, const Corner& c) {
        // The grid's vertices must be in place before a cut point is appended, or the grid indices
        // would point at the wrong vertices.
        UseGrid(t, mesh);
        FloorMesh& m = t.meshes[static_cast<size_t>(mesh)];
        for (const Corner* q : {&a, &b, &c})
            m.indices.push_back(q->grid >= 0 ? static_cast<uint16_t>(q->grid) : AddVertex(m, q->p, -1, -1));
    };
    auto underwater = [&](const Corner& a, const Corner& b, const Corner& c) {
        emit(FloorTile::kFloor, a, b, c);
        if (water >= 0)
            emit(water, a, b, c);
    };
    auto grid = [&](int32_t i) { return Corner{corner[i], m_floorGrid[static_cast<size_t>(corner[i])]}; };
    if (k == 0) {
        underwater(grid(0), grid(1), grid(2));
        return;
    }
    if (k == 3) {
        emit(FloorTile::kLand, grid(0), grid(1), grid(2));
        return;
    }
    // The odd corner is the one alone on its side of sea level.
    int32_t o = 0;
    for (int32_t i = 0; i < 3; ++i)
        if ((k == 1) == above[i])
            o = i;
    // Taking the other two corners in cyclic order keeps the winding of the original triangle in
    // the pieces.
    const int32_t p = (o + 1) % 3, q = (o + 2) % 3;
    auto cut = [&](int32_t a, int32_t b) {
        const GridPoint& pa = m_floorGrid[static_cast<size_t>(corner[a])];
        const GridPoint& pb = m_floorGrid[static_cast<size_t>(corner[b])];
        // The share of the way from a to b at which the height reaches 0. From -30 to 10 it is 30
        // / 40 = 0.75.
        const float f = pb.h != pa.h ? -pa.h / (pb.h - pa.h) : 0.0f;
        return Corner{-1, {pa.x + (pb.x - pa.x) * f, 0, pa.y + (pb.y - pa.y) * f}};
    };
    const Corner A = cut(o, p), B = cut(o, q);
    FloorMesh& beach = t.meshes[FloorTile::kBeach];
    // Beach points carry their own texture coordinates, with v = 1 on the waterline and 0 at the
    // dry corners. None is negative, so BuildTile leaves them alone.
    auto beachTriangle = [&](const GridPoint& a, float au, float av, const GridPoint& b, float bu, float bv, const GridPoint& c, float cu, float cv) {
        beach.indices.push_back(AddVertex(beach, a, au, av));
        beach.indices.push_back(AddVertex(beach, b, bu, bv));
        beach.indices.push_back(AddVertex(beach, c, cu, cv));
    };
    if (above[o]) {
        // The wet part has four corners here, so it is made of two triangles, and the dry tip
        // becomes one beach triangle.
        underwater(A, grid(p), grid(q));
        underwater(A, grid(q), B);
        beachTriangle(grid(o).p, 1.5f, 0, A.p, 1, 1, B.p, 2, 1);
    } else {
        underwater(grid(o), A, B);
        beachTriangle(A.p, 1, 1, grid(p).p, 0.5f, 0, grid(q).p, 2, 0);
        beachTriangle(A.p, 1, 1, grid(q).p, 2, 0, B.p, 1.5f, 1);
    }
}

// Samples the terrain on a grid of side by side points, fits the edges to the neighbours, sorts
// the triangles into meshes, then adds texture coordinates, heights and light. The neighbours'
// side values must be settled beforehand, since Stitch reads them.
void SeaFloor::BuildTile(FloorTile& t)
{
    const int32_t L = t.side;
    m_side = L;
    // There is one gap fewer than points: side 5 gives quarter-tile steps, side 3 gives half-tile
    // steps.
    const double spacing = m_tileSize / (L - 1);
    t.spacing = spacing;
    for (size_t i = 0; i < t.meshes.size(); ++i) {
        FloorMesh& m = t.meshes[i];
        m.vertices.clear(), m.indices.clear();
        // The shared build lists lend their storage while the meshes grow; it is handed back at
        // the end.
        m.vertices.swap(m_buildLists[i].vertices);
        m.indices.swap(m_buildLists[i].indices);
    }
    const size_t points = static_cast<size_t>(L) * L;
    m_floorGrid.assign(points, {});
    m_iceGrid.assign(points, {});
    m_flags.assign(points, 0);
    t.hasIce = false;
    double sum = 0;
    for (int32_t r = 0; r < L; ++r)
        for (int32_t c = 0; c < L; ++c) {
            const double wx = t.x + c * spacing, wy = t.y + r * spacing;
            double e = 0, ice = 0;
            Sample(wx, wy, &e, &ice, nullptr);
            const size_t k = static_cast<size_t>(r * L + c);
            const float px = static_cast<float>(wx - m_localX), py = static_cast<float>(wy - m_localY);
            m_floorGrid[k] = {px, static_cast<float>(e), py};
            // Ice hangs down from sea level, so 2 m of ice gives a height of -2.
            m_iceGrid[k] = {px, ice > 0 ? static_cast<float>(-ice) : 0.0f, py};
            if (ice > 0) {
                m_flags[k] = 8;
                t.hasIce = true;
            }
            sum += e;
        }
    t.meanHeight = sum / static_cast<double>(points);
    t.corners[0] = static_cast<float>(t.x - m_localX), t.corners[1] = static_cast<float>(t.y - m_localY);
    t.corners[2] = static_cast<float>(t.x + m_tileSize - m_localX), t.corners[3] = static_cast<float>(t.y + m_tileSize - m_localY);
    // The grids must be stitched before the triangles are made, because UseGrid copies the points
    // as they stand.
    Stitch(t, m_floorGrid);
    Stitch(t, m_iceGrid);
    m_gridUsed = {};
    for (int32_t r = 0; r + 1 < L; ++r)
        for (int32_t c = 0; c + 1 < L; ++c) {
            // Each cell is cut from its next column to its next row. On a coarse grid the first
            // cell gives the triangles 0, 3, 1 and 1, 3, 4.
            const int32_t first[3] = {r * L + c, (r + 1) * L + c, r * L + c + 1};
            const int32_t second[3] = {r * L + c + 1, (r + 1) * L + c, (r + 1) * L + c + 1};
            SplitTriangle(t, first);
            SplitTriangle(t, second);
        }
    // Texture coordinates, and the heights and normals of the open water and the ice.
    for (int32_t mesh = 0; mesh < FloorTile::kMeshes; ++mesh) {
        FloorMesh& m = t.meshes[static_cast<size_t>(mesh)];
        const float repeat = mesh == FloorTile::kWater ? 4.0f : 1.0f;
        for (GxVertex& v : m.vertices) {
            // Only points still marked -1 are handled: their place in the tile, from 0 to 1,
            // becomes the texture coordinate, and water repeats its texture four times.
            if (v.u < 0 && v.v < 0) {
                v.u = static_cast<float>((v.x + m_localX - t.x) / m_tileSize) * repeat;
                v.v = static_cast<float>((v.z + m_localY - t.y) / m_tileSize) * repeat;
            }
            if (mesh == FloorTile::kWater) {
                // The water was made from the floor's points and still has their depths, so it is
                // raised to sea level.
                v.y = 0;
            } else if (mesh == FloorTile::kIce) {
                // The depth is read before it may be flattened, so the normal leans with the
                // thickness either way: 6 m of ice gives 0.5, 1, 0.5. Seen from above, the ice is
                // flat at sea level.
                const float h = v.y;
                v.nx = -h / 12, v.ny = 1, v.nz = -h / 12;
                if (!m_underwater)
                    v.y = 0;
            }
        }
    }
    ChooseTextures(t);
    for (int32_t mesh : {FloorTile::kLand, FloorTile::kBeach, FloorTile::kFloor})
        LightMesh(t, t.meshes[static_cast<size_t>(mesh)]);
    for (size_t i = 0; i < t.meshes.size(); ++i) {
        FloorMesh& m = t.meshes[i];
        FloorMesh& built = m_buildLists[i];
        // After the swap the build lists hold the finished mesh and the tile has its old storage
        // back. The tile then receives a copy, and the roomier lists are emptied for the next
        // tile.
        m.vertices.swap(built.vertices);
        m.indices.swap(built.indices);
        m.vertices.assign(built.vertices.begin(), built.vertices.end());
        m.indices.assign(built.indices.begin(), built.indices.end());
        built.vertices.clear(), built.indices.clear();
    }
}

void SeaFloor::ChooseTextures(FloorTile& t)
{
    const double cx = t.x + m_tileSize / 2, cy = t.y + m_tileSize / 2;
    int32_t type = -1;
    Sample(cx, cy, nullptr, nullptr, &type);
    // Unknown ground alternates between types 8 and 6 in squares of 4000 m. A centre at (5000,
    // 1000) gives 1 + 0, which is odd, so type 6.
    if (type < 0)
        type = (static_cast<int64_t>(std::trunc(cx * 0.00025)) + static_cast<int64_t>(std::trunc(cy * 0.00025))) % 2 == 0 ? 8 : 6;
    // The time is fixed at 0, so the choice depends on the place alone and not on when the tile is
    // built.
    const double n = WaveHeight(cx, cy, 0, 5);
    const TerrainCode land = TerrainTextureSet::LandCode(type, n);
    t.meshes[FloorTile::kLand].code = land;
    t.meshes[FloorTile::kBeach].code = TerrainTextureSet::BeachCode(land);
    t.meshes[FloorTile::kFloor].code = TerrainTextureSet::FloorCode(m_environment ? m_environment->bottomType : 3, n);
    t.meshes[FloorTile::kIce].code = {152, m_underwater ? 0 : 1};
    t.meshes[FloorTile::kWater].code = {153, 1};
}

// Tilts the normals by comparing each vertex with the ground 100 m away along -x and +y. The
// greater the difference, the more upright the normal: 3 m gives 0.2 and a normal of 0.507, 0.907,
// 0.507. From 9 m on the shift stays at 0.6.
void SeaFloor::LightMesh(FloorTile&, FloorMesh& m)
{
    for (GxVertex& v : m.vertices) {
        double e2 = -500;
        Sample(v.x + m_localX - 100, v.z + m_localY + 100, &e2, nullptr, nullptr);
        const float s2 = static_cast<float>(std::min(std::fabs(e2 - v.y) * 0.06666667, 0.6));
        v.nx = 0.707f - s2, v.ny = 0.707f + s2, v.nz = 0.707f - s2;
    }
}

void SeaFloor::ApplyTransitions()
{
    for (auto& t : m_tiles) {
        // Tiles are treated like a chessboard: those with an even sum keep their own land code,
        // and the others blend the codes of their four neighbours. Inside the grid these
        // neighbours are even tiles, so the order of the walk does not matter.
        if ((t->column + t->row) % 2 == 0)
            continue;
        const TerrainCode code = TerrainTextureSet::TransitionCode(t->previousRow->meshes[FloorTile::kLand].code.type, t->right->meshes[FloorTile::kLand].code.type,
                                                                   t->nextRow->meshes[FloorTile::kLand].code.type, t->left->meshes[FloorTile::kLand].code.type);
        t->meshes[FloorTile::kLand].code = code;
        // The beach follows the blended land only for these types; otherwise it keeps the code
        // BuildTile gave it.
        for (int32_t known : {16, 32, 48, 64, 80, 96, 112})
            if (code.type == known)
                t->meshes[FloorTile::kBeach].code = TerrainTextureSet::BeachCode(code);
    }
}

// Pass 1 draws the solid ground and any other pass the water and ice. Above water the floor is
// drawn only if the water is transparent; below it the floor replaces land and beach.
void SeaFloor::Draw(int32_t pass)
{
    if (!m_renderer)
        return;
    GxRenderer& r = *m_renderer;
    std::vector<int32_t> meshes;
    if (pass == 1 && !m_underwater) {
        meshes = {FloorTile::kLand, FloorTile::kBeach};
        if (m_transparent && m_floorMesh)
            meshes.push_back(FloorTile::kFloor);
    } else if (pass == 1) {
        if (m_floorMesh)
            meshes.push_back(FloorTile::kFloor);
    } else {
        meshes = {FloorTile::kWater, FloorTile::kIce};
    }
    if (m_detailMode > 0 && !m_detailLoaded) {
        // Set before the textures are requested, so they are asked for once even if none is
        // returned.
        m_detailLoaded = true;
        m_detail[0] = r.GetTexture("ice_top", 9);
        m_detail[1] = r.GetTexture("ice_top2", 9);
    }
    r.PushRenderState();
    r.PushTextureStages();
    r.SetAlphaBlend(1);
    r.SetTextureClamp(0);
    // Seen from under the canopy, a lead is where the day comes down through open water: it
    // shines with the sky's light, brighter than the floes round it, and darkens with the night.
    const bool leadFromBelow = m_underwater && m_environment;
    // Works on a copy so that the stored water material keeps its own glow. Sunlight is doubled
    // and capped at 1: 0.3 gives 0.6, and 0.7 gives 1.
    GxMaterial lead = m_materials[FloorTile::kWater];
    if (leadFromBelow)
        for (int32_t i = 0; i < 3; ++i)
            lead.emissive[i] = std::min(1.0f, m_environment->sun[i] * 2.0f);
    for (int32_t mesh : meshes) {
        const bool isLead = leadFromBelow && mesh == FloorTile::kWater;
        // Water and ice are seen from above and from below, so both faces must be drawn.
        r.SetCullNone(mesh == FloorTile::kWater || mesh == FloorTile::kIce);
        r.SetMaterial(isLead ? lead : m_materials[static_cast<size_t>(mesh)]);
        for (auto& t : m_tiles) {
            const FloorMesh& m = t->meshes[static_cast<size_t>(mesh)];
            if (!t->visible || m.vertices.empty() || m.indices.empty() ||
                (mesh == FloorTile::kWater && t->meshes[FloorTile::kIce].vertices.empty()))
                continue;
            const int32_t count = static_cast<int32_t>(m.vertices.size()), indices = static_cast<int32_t>(m.indices.size());
            r.PushTexture(isLead ? nullptr : m_textures.Texture(m.code), 0);
            // Mode 1 lays the detail texture over the base in a single draw through a second
            // texture stage. Mode 2 draws the mesh a second time and blends the detail on top.
            if (m_detailMode == 1) {
                r.PushRenderState();
                r.PushTexture(m_detail[0], 1);
                r.SetBlendMode(6);
                ScaleDetailTextureMatrix(r, true);
                r.DrawMesh(m.vertices.data(), count, m.indices.data(), indices);
                ScaleDetailTextureMatrix(r, false);
                r.PopTexture(1);
                r.PopRenderState();
            } else {
                r.DrawMesh(m.vertices.data(), count, m.indices.data(), indices);
                if (m_detailMode == 2) {
                    r.PushRenderState();
                    r.PushTexture(mesh == FloorTile::kIce ? m_detail[1] : m_detail[0], 0);
                    // The second draw has the same depths as the first, so equal depth must pass
                    // the test or nothing would be added.
                    r.SetZTestLessEqual(1);
                    r.SetBlendMode(5);
                    ScaleDetailTextureMatrix(r, true);
                    r.DrawMesh(m.vertices.data(), count, m.indices.data(), indices);
                    // The detail scaling is undone before the texture is popped, so it does not
                    // carry over to the next mesh.
                    ScaleDetailTextureMatrix(r, false);
                    r.PopTexture(0);
                    r.PopRenderState();
                }
            }
            r.PopTexture(0);
        }
    }
    r.PopTextureStages();
    r.PopRenderState();
}

// Does nothing above the surface. The camera is the one stored by the last Update or UpdateOrigin,
// so one of them should run first in the frame.
void SeaFloor::DrawUnderwaterEffects(double step)
{
    if (m_underwater)
        m_effects->DrawUnderwaterEffects(step, m_camera);
}

void SeaFloor::DrawIceSpikes()
{
    if (m_underwater)
        m_effects->DrawIceSpikes(m_camera);
}
