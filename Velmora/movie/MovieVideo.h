// Movie video: the frame dispatch by kind with its output checks, and the palettized frames of
// kinds 1 (a whole picture packed with back-references) and 2 (4 x 4 blocks copied by motion
// vectors or taken from new block data), turned into 16 bits through a pixel table. The
// transform-coded kinds 3 to 7 are in MovieCodecs.h.
#pragma once
#include <cstddef>
#include <cstdint>

struct MovieStream;
struct MovieVideoEntry;

// Unpacks back-reference data into out (capacity bytes). The bytes written, or -1 when the data
// reaches before the output's start, past its capacity or past its own end.
int64_t ExpandBackReferences(const uint8_t* data, size_t size, uint8_t* out, size_t capacity);

// Kind 1 and 2 pictures into the stream's 8-bit pictures; false: the frame is skipped.
bool DecodeTgvKeyFrame(MovieStream& stream, int32_t width, int32_t height, const uint8_t* data, size_t size);
bool DecodeTgvDeltaFrame(MovieStream& stream, const uint8_t* payload, size_t size);
void BuildTgvPixelTable(MovieStream& stream);
// The current picture through the pixel table, rows pitch pixels apart.
void OutputTgvPicture(MovieStream& stream, uint16_t* target, int32_t pitch);

// At open: the colour tables for the control's pixel format and brightness.
void SetUpMovieVideo(MovieStream& stream);
// Decodes one queued frame into the control's target buffer; false when it was skipped.
bool DecodeVideoFrame(MovieStream& stream, const MovieVideoEntry& entry);
