// The MPEG-1 intra tables the transform-coded movie frames use (ISO/IEC 11172-2): the DC size
// codes of luma (B.12) and chroma (B.13) blocks, the DCT coefficient codes as used after a
// block's first coefficient (B.14), and the default intra quantiser matrix.
#pragma once
#include <cstdint>

struct MpegCode {
    uint8_t run, level; // a coefficient code: the sign bit follows it
    uint8_t length;     // bits
    uint16_t bits;      // the code, right-aligned
};

constexpr int32_t kMpegCoefficientCodeCount = 111;
extern const MpegCode kMpegCoefficientCodes[kMpegCoefficientCodeCount];
constexpr MpegCode kMpegEndOfBlock{0, 0, 2, 0x2}; // 10
constexpr MpegCode kMpegEscape{0, 0, 6, 0x1};     // 000001

// Index = size 0..8; run and level unused.
extern const MpegCode kMpegDcLumaSizes[9];
extern const MpegCode kMpegDcChromaSizes[9];

// Row-major.
extern const uint8_t kMpegIntraMatrix[64];

enum class MpegSymbol : uint8_t { None, Coefficient, End, Escape };

struct MpegMatch {
    MpegSymbol symbol = MpegSymbol::None;
    uint8_t length = 0, run = 0, level = 0;
};

// The code at the top of a 16-bit window (first bit in bit 15); None when no code matches.
MpegMatch MatchMpegCoefficient(uint32_t window16);
class MsbBitReader;
// A block's AC codes until its end code, a pattern that matches no code, or a position past 63
// (each coefficient level x quantiser[position], in coefficient order); true when there was one.
// Kind 4's escape is a 6-bit run and an 8-bit level (0 and 128 lead longer levels); the motion
// kinds' a 10-bit level, then the run.
bool ReadMpegCoefficients(MsbBitReader& bits, const int32_t* quantiser, int32_t* block, bool motionEscape);
// The DC size whose code starts an 8-bit window (first bit in bit 7), -1 when none; its length.
int32_t MatchMpegDcSize(uint32_t window8, bool chroma, int32_t* length);
