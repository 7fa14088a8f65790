// The terrain texture table and the choice of codes.
#include "Velmora/world3d/TerrainTextureSet.h"

#include <algorithm>

#include "Velmora/graphics/GxRenderer.h"

namespace {

// Index falls back to this code, so it must stay inside the table and keep a name.
constexpr TerrainCode kDefaultFloor{151, 2}; // "bath_sand"

} // namespace

TerrainTextureSet::TerrainTextureSet(GxRenderer* renderer) : m_renderer(renderer)
{
    // A type's five variants lie side by side, in the slot that Index works out: type 32, variant
    // 1 is slot 161.
    auto set = [this](int32_t type, int32_t variant, std::string name) { m_names[static_cast<size_t>(type * kVariants + variant)] = std::move(name); };
    // Names count from 1, so run(17, 30, "sf_") gives sf_1 to sf_14, one for each mask
    // TransitionCode can add to base 16.
    auto run = [&](int32_t first, int32_t last, const char* prefix) {
        for (int32_t t = first; t <= last; ++t)
            set(t, 0, prefix + std::to_string(t - first + 1));
    };
    set(16, 0, "suburbs");
    run(17, 30, "sf_");
    set(31, 0, "forest");
    set(32, 0, "forest");
    set(32, 1, "forhole");
    set(32, 2, "forlake");
    // The order matters: entry i belongs to mask i + 1 above base 32. Entry 2, "fmb_3", is for a
    // tile with code 48 on its left and in the next row (1 + 2).
    const char* forestMountain[] = {"fma_1", "fma_4", "fmb_3", "fma_3", "fmc_1", "fmb_4", "fmd_1", "fma_2", "fmb_1", "fmc_2", "fmd_2", "fmb_2", "fmd_3", "fmd_4"};
    for (int32_t i = 0; i < 14; ++i)
        set(33 + i, 0, forestMountain[i]);
    set(47, 0, "mount2");
    set(48, 0, "mount2");
    set(48, 1, "mount3");
    set(64, 0, "desert");
    set(64, 1, "desert_flat");
    set(64, 2, "desert_flatb");
    run(65, 78, "df");
    set(79, 0, "forest");
    set(80, 0, "forest_sno3");
    set(80, 1, "forest_sno4");
    set(80, 2, "forest_sno1");
    set(80, 3, "forest_sno2");
    set(96, 0, "farms");
    set(96, 1, "farmsbarn");
    set(96, 2, "farms_fields");
    set(96, 3, "farms_fieldsb");
    run(97, 110, "ff");
    set(111, 0, "forest");
    set(112, 0, "grass_rock");
    set(112, 1, "grass_land");
    set(150, 0, "coast_forest");
    set(150, 1, "mount_cm");
    set(150, 2, "desert_coast");
    const char* floor[] = {"bath_rck", "bath_mud", "bath_sand", "bath_sand1", "bath_sand2"};
    for (int32_t v = 0; v < 5; ++v)
        set(151, v, floor[v]);
    set(152, 0, "under_ice2");
    set(152, 1, "ice_top2");
    for (int32_t v = 0; v < 5; ++v)
        set(153, v, "water" + std::to_string(v + 1));
}

TerrainTextureSet::~TerrainTextureSet()
{
    if (!m_renderer)
        return;
    // A slot can be marked as loaded and still hold null, so both are tested. The renderer must
    // outlive the table.
    for (size_t i = 0; i < m_textures.size(); ++i)
        if (m_loaded[i] && m_textures[i])
            m_renderer->ReleaseTexture(m_textures[i]);
}

size_t TerrainTextureSet::Index(TerrainCode code)
{
    // Both parts are checked, as a variant of 5 would otherwise land on the next type's first
    // slot.
    if (code.type < 0 || code.type >= kTypes || code.variant < 0 || code.variant >= kVariants)
        code = kDefaultFloor;
    return static_cast<size_t>(code.type * kVariants + code.variant);
}

const std::string& TerrainTextureSet::Name(TerrainCode code) const { return m_names[Index(code)]; }

TextureRef* TerrainTextureSet::Texture(TerrainCode code)
{
    const size_t i = Index(code);
    if (!m_loaded[i] && m_renderer && !m_names[i].empty()) {
        // Marked before the load, so a name whose load gives null is tried once and then stays
        // null.
        m_loaded[i] = true;
        m_textures[i] = m_renderer->GetTexture(m_names[i].c_str(), 25);
    }
    return m_textures[i];
}

// Thresholds on n pick the variant: type 5 with n = 0.2 fails the first test and passes the
// second, giving {80, 2}. An unknown type gives {0, 0}, which has no name and so no texture.
TerrainCode TerrainTextureSet::LandCode(int32_t t, double n)
{
    switch (t) {
    case 1: return {16, 0};
    case 2: return {32, n > 0.5 ? 1 : n < -0.5 ? 2 : 0};
    case 3: return {48, n > 0.3 ? 0 : 1};
    case 4: return {64, n > 0.3 ? 2 : n >= -0.3 ? 1 : 0};
    case 5: return {80, n > 0.5 ? 0 : n > 0 ? 2 : n > -0.5 ? 1 : 3};
    case 6: return {96, n > 0.6 ? 3 : n > 0.2 ? 2 : n > -0.2 ? 1 : 0};
    case 7: return {112, n > 0.3 ? 1 : 0};
    case 8: return {32, 0};
    default: return {0, 0};
    }
}

TerrainCode TerrainTextureSet::BeachCode(TerrainCode land)
{
    return {150, land.type == 48 ? 1 : land.type == 64 ? 2 : 0};
}

TerrainCode TerrainTextureSet::FloorCode(int32_t bottomType, double n)
{
    // Only bottom type 3 varies with the noise; the others serve directly as the variant, and one
    // outside 0 to 4 becomes the default floor in Index.
    if (bottomType == 3)
        return {151, n > 0.2 ? 3 : n >= -0.2 ? 2 : 4};
    return {151, bottomType};
}

TerrainCode TerrainTextureSet::TransitionCode(int32_t previousRow, int32_t right, int32_t nextRow, int32_t left)
{
    const int32_t codes[4] = {previousRow, right, nextRow, left};
    const int32_t low = *std::min_element(codes, codes + 4), high = *std::max_element(codes, codes + 4);
    // A value between the two extremes means three or more kinds of land meet, and the pairs below
    // cover only two.
    for (int32_t c : codes)
        if (c != low && c != high)
            return {low, 0};
    struct Pair {
        int32_t a, b, base, other;
    };
    // The base is not always the lower code: where 32 meets 64, the mask counts the sides with 32
    // and is added to 64.
    static const Pair kPairs[] = {{16, 32, 16, 32}, {32, 48, 32, 48}, {32, 64, 64, 32}, {32, 96, 96, 32}};
    for (const Pair& p : kPairs)
        if (low == p.a && high == p.b) {
            // With 32 on the right and 16 elsewhere, the mask is 4 and the code 20, "sf_4". Both
            // codes are present, so the mask stays within 1 to 14.
            const int32_t mask = (left == p.other) * 1 + (nextRow == p.other) * 2 + (right == p.other) * 4 + (previousRow == p.other) * 8;
            return {p.base + mask, 0};
        }
    return {low, 0};
}
