// The renderer's state records: the render-state record of nine packed words, the texture-stage
// record of four, the bit fields inside them and the device state numbers they feed.
#pragma once
#include <cstdint>

namespace gxstate {

// A bit field of one record word.
struct Field {
    uint8_t word, shift, bits;
    uint32_t deviceState;
    constexpr uint32_t mask() const { return ((1u << bits) - 1u) << shift; }
};

inline uint32_t Get(const uint32_t* words, Field f) { return (words[f.word] >> f.shift) & ((1u << f.bits) - 1u); }
inline void Put(uint32_t* words, Field f, uint32_t value)
{
    const uint32_t mask = ((1u << f.bits) - 1u) << f.shift;
    words[f.word] = (words[f.word] & ~mask) | ((value << f.shift) & mask);
}

// Device render-state numbers.
enum : uint32_t {
    RS_ZENABLE = 7,
    RS_FILLMODE = 8,
    RS_ZWRITEENABLE = 14,
    RS_ALPHATESTENABLE = 15,
    RS_SRCBLEND = 19,
    RS_DESTBLEND = 20,
    RS_CULLMODE = 22,
    RS_ZFUNC = 23,
    RS_ALPHAREF = 24,
    RS_ALPHAFUNC = 25,
    RS_DITHERENABLE = 26,
    RS_ALPHABLENDENABLE = 27,
    RS_FOGENABLE = 28,
    RS_SPECULARENABLE = 29,
    RS_FOGCOLOR = 34,
    RS_FOGTABLEMODE = 35,
    RS_FOGSTART = 36,
    RS_FOGEND = 37,
    RS_FOGDENSITY = 38,
    RS_RANGEFOGENABLE = 48,
    RS_LIGHTING = 137,
    RS_FOGVERTEXMODE = 140,
    RS_NORMALIZENORMALS = 143,
};

// Texture-stage state numbers.
enum : uint32_t {
    TSS_COLOROP = 1,
    TSS_COLORARG1 = 2,
    TSS_COLORARG2 = 3,
    TSS_ALPHAOP = 4,
    TSS_ALPHAARG1 = 5,
    TSS_ALPHAARG2 = 6,
    TSS_BUMPENVMAT00 = 7,
    TSS_BUMPENVMAT01 = 8,
    TSS_BUMPENVMAT10 = 9,
    TSS_BUMPENVMAT11 = 10,
    TSS_TEXCOORDINDEX = 11,
    TSS_ADDRESSU = 13,
    TSS_ADDRESSV = 14,
    TSS_MAGFILTER = 16,
    TSS_MINFILTER = 17,
    TSS_MIPFILTER = 18,
    TSS_BUMPENVLSCALE = 22,
    TSS_BUMPENVLOFFSET = 23,
    TSS_TEXTURETRANSFORMFLAGS = 24,
};

// Render-state record, word 0.
constexpr Field kCull{0, 0, 2, RS_CULLMODE};
constexpr Field kZWrite{0, 2, 1, RS_ZWRITEENABLE};
constexpr Field kZFunc{0, 3, 4, RS_ZFUNC};
constexpr Field kZEnable{0, 7, 1, RS_ZENABLE};
constexpr Field kDither{0, 8, 1, RS_DITHERENABLE};
constexpr Field kLighting{0, 9, 1, RS_LIGHTING};
constexpr Field kFill{0, 14, 2, RS_FILLMODE};
constexpr uint32_t kBatchSortBit = 1u << 10;    // batch mode 1 active
constexpr uint32_t kBatchTextureBit = 1u << 11; // batch modes 2 to 4 active
constexpr uint32_t kAdditiveLayerBit = 1u << 12;
constexpr uint32_t kTextureLayerBit = 1u << 13;
constexpr Field kWord0Fields[] = {kCull, kZWrite, kZFunc, kZEnable, kDither, kLighting, kFill};
// Words 1 to 4 go whole.
constexpr uint32_t kWholeFogStates[] = {RS_FOGCOLOR, RS_FOGSTART, RS_FOGEND, RS_FOGDENSITY};
// Word 5.
constexpr Field kFogEnable{5, 0, 1, RS_FOGENABLE};
constexpr Field kRangeFog{5, 1, 1, RS_RANGEFOGENABLE};
constexpr Field kFogVertexMode{5, 2, 2, RS_FOGVERTEXMODE};
constexpr Field kFogTableMode{5, 4, 2, RS_FOGTABLEMODE};
constexpr Field kWord5Fields[] = {kFogEnable, kRangeFog, kFogVertexMode, kFogTableMode};
// Word 6.
constexpr Field kSrcBlend{6, 0, 4, RS_SRCBLEND};
constexpr Field kDestBlend{6, 4, 4, RS_DESTBLEND};
constexpr Field kAlphaFunc{6, 8, 4, RS_ALPHAFUNC};
constexpr Field kAlphaBlend{6, 12, 1, RS_ALPHABLENDENABLE};
constexpr Field kSpecular{6, 13, 1, RS_SPECULARENABLE};
constexpr Field kAlphaTest{6, 14, 1, RS_ALPHATESTENABLE};
constexpr Field kWord6Fields[] = {kSrcBlend, kDestBlend, kAlphaFunc, kAlphaBlend, kSpecular, kAlphaTest};
constexpr int kAlphaRefWord = 7;
constexpr int kBlendModeWord = 8;

// Texture-stage record: words A to D are 0 to 3.
constexpr Field kColorOp{0, 0, 6, TSS_COLOROP};
constexpr Field kAddressU{0, 6, 4, TSS_ADDRESSU};
constexpr Field kAddressV{0, 10, 4, TSS_ADDRESSV};
constexpr Field kTexTransform{0, 14, 3, TSS_TEXTURETRANSFORMFLAGS};
constexpr Field kColorArg1{1, 0, 4, TSS_COLORARG1};
constexpr Field kColorArg2{1, 4, 4, TSS_COLORARG2};
constexpr Field kAlphaOp{1, 8, 6, TSS_ALPHAOP};
constexpr Field kAlphaArg1{1, 14, 4, TSS_ALPHAARG1};
constexpr Field kAlphaArg2{1, 18, 4, TSS_ALPHAARG2};
constexpr Field kMinFilter{2, 0, 4, TSS_MINFILTER};
constexpr Field kMagFilter{2, 4, 4, TSS_MAGFILTER};
constexpr Field kMipFilter{2, 8, 4, TSS_MIPFILTER};
constexpr Field kStageFields[] = {kColorOp, kAddressU, kAddressV, kTexTransform, kColorArg1, kColorArg2, kAlphaOp,
                                  kAlphaArg1, kAlphaArg2, kMinFilter, kMagFilter, kMipFilter};
constexpr int kTexCoordWord = 3;

struct RenderStateRecord {
    uint32_t w[9] = {};
};
struct StageRecord {
    uint32_t w[4] = {};
};

} // namespace gxstate

// Program-wide texture override that the sonar display of the 3D world writes directly:
// mode 0 normal, 1 one texture for everything, 2 no textures.
struct GxTextureOverride {
    int32_t mode = 0;
    char name[80] = {};
    uint8_t nameChanged = 1;
};
extern GxTextureOverride g_textureOverride;
