// The transform-coded movie frames: kinds 3 and 4 (whole pictures of 16 x 16 macroblocks, the
// compact block code and the MPEG-1 intra code) and kinds 5, 6 and 7 (pictures kept as
// pixel-pair words, macroblocks coded or predicted from the previous picture).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct MovieStream;

// Where a decoder writes: rows rowStep pixels apart, width x height pixels (each written twice
// across when doubled).
struct MovieFrameOutput {
    uint16_t* target = nullptr;
    int32_t rowStep = 0, width = 0, height = 0;
    bool doubled = false;
};

// The pictures of kinds 5 to 7: rows of words (left luma << 24 | right luma << 16 | cb << 8 |
// cr), each sample stored as min(max(v, -128), 127) + 128 of the transform's integer part v,
// sized to whole macroblocks. Allocated at the first frame of these kinds.
struct MotionPictures {
    int32_t width = 0, height = 0; // the frame's
    int32_t words = 0, rows = 0;   // a picture's, whole macroblocks
    std::vector<uint32_t> previous, current, kind7;
};

// Test and benchmark hooks: a different block transform (null: InverseTransformBlock) and a
// different output of kind 3 and 4 macroblocks (six blocks of transform output; null: the
// colour methods).
struct MovieCodecHooks {
    void (*transform)(int32_t* block, int32_t shift) = nullptr;
    void (*macroblockOutput)(const int32_t (*blocks)[64], const MovieFrameOutput& out, int32_t mbx, int32_t mby) = nullptr;
};

void BuildKind3Quantiser(int32_t* table, int32_t q);
void BuildKind4Quantiser(int32_t* table, int32_t q);
void BuildMotionQuantiser(int32_t* table, int32_t quantiser);

// Kind 3 / kind 4 codec data (the payload from byte 8) straight into the output; false when
// nothing could be decoded. A frame whose data end early keeps what it drew.
bool DecodeKind3Frame(MovieStream& stream, int32_t q, const uint8_t* data, size_t size, const MovieFrameOutput& out);
bool DecodeKind4Frame(MovieStream& stream, int32_t q, bool methodB, const uint8_t* data, size_t size, const MovieFrameOutput& out);

// A kind 5-7 payload into the output picture without converting it; false when skipped.
bool DecodeMotionPicture(MovieStream& stream, const uint8_t* payload, size_t size, int32_t kind);
// Rows 0 to height - 2 of the picture just decoded, by method B, rows `pitch` pixels apart; then
// for kinds 5 and 6 the picture becomes the reference.
void ConvertMotionPicture(MovieStream& stream, int32_t kind, uint16_t* target, int32_t pitch);
void FinishMotionPicture(MovieStream& stream, int32_t kind);
