// IMA ADPCM decoding of wave data: blocks that start with a header per channel (first sample,
// step index, a reserved byte) followed by 4-bit codes, turned into plain 8- or 16-bit samples.
#pragma once
#include <cstddef>
#include <cstdint>

// The standard's 89 step sizes (7 to 32,767) and the index adjustments of codes 0-7; the movie
// player's coder, whose nibble order and state differ, reads the same tables.
extern const int32_t kImaStepTable[89];
extern const int32_t kImaIndexAdjust[8];

// Output bytes that the input decodes to at most, from the block align (a block's header may
// promise fewer samples than its bytes hold); 0 for a bad argument.
size_t ImaAdpcmOutputSize(size_t inputBytes, int32_t blockAlign, int32_t channels, int32_t outputBits);

// Decodes into output, which holds outputCapacity bytes. The number of output bytes; 0 for a bad
// argument (channels other than 1 and 2, a block align below the headers, bits other than 8 and
// 16, an output too small), a stereo input ending in a partial block, or a bad step index in a
// header that is not the last block.
size_t DecodeImaAdpcm(const uint8_t* input, uint8_t* output, size_t inputBytes, int32_t blockAlign, int32_t channels, int32_t outputBits,
                      size_t outputCapacity);
