// The sea floor's texture table: a name and a cached texture for each terrain type code and
// variant (200 x 5), the choice of each mesh's code from the terrain at a tile's centre, and the
// land transitions between neighbouring tiles.
#pragma once
#include <array>
#include <cstdint>
#include <string>

class GxRenderer;
class Environment;
struct TextureRef;

// A texture code and its variant.
struct TerrainCode {
    int32_t type = 0, variant = 0;
    bool operator==(const TerrainCode&) const = default;
};

class TerrainTextureSet {
public:
    static constexpr int32_t kTypes = 200, kVariants = 5;

    explicit TerrainTextureSet(GxRenderer* renderer);
    ~TerrainTextureSet();
    TerrainTextureSet(const TerrainTextureSet&) = delete;
    TerrainTextureSet& operator=(const TerrainTextureSet&) = delete;

    // The name of a code; a code outside the table takes the sea floor's "bath_sand".
    const std::string& Name(TerrainCode code) const;
    // The cached texture (loaded on first use); null for a code without a name.
    TextureRef* Texture(TerrainCode code);

    // Land (mesh 1) code of a terrain type with the noise n of the tile's centre.
    static TerrainCode LandCode(int32_t terrainType, double n);
    // Beach (mesh 2) code that goes with a land code.
    static TerrainCode BeachCode(TerrainCode land);
    // Sea floor (mesh 3) code for the environment's bottom type.
    static TerrainCode FloorCode(int32_t bottomType, double n);
    // The transition texture of a tile from its neighbours' land codes (previous row, right,
    // next row, left); the smallest code with variant 0 when they form no known pair.
    static TerrainCode TransitionCode(int32_t previousRow, int32_t right, int32_t nextRow, int32_t left);

private:
    static size_t Index(TerrainCode code);
    GxRenderer* m_renderer;
    std::array<std::string, kTypes * kVariants> m_names;
    std::array<TextureRef*, kTypes * kVariants> m_textures{};
    std::array<bool, kTypes * kVariants> m_loaded{};
};
