// The fixed code tables of the imploded format, shared by the compressor and the decompressor.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform::dcl {

constexpr int kLengthSymbols = 16;
constexpr int kDistanceSymbols = 64;
constexpr int kMinMatch = 2;
constexpr int kMaxMatch = 518;     // 519 is the end mark
constexpr int kEndMark = 519;
constexpr int kMaxCodeBits = 8;

// Symbol 0 has the shortest code and stands for length 3, the most frequent.
constexpr uint16_t kLengthBase[kLengthSymbols] = {3, 2, 4, 5, 6, 7, 8, 9, 10, 12, 16, 24, 40, 72, 136, 264};
constexpr uint8_t kLengthExtra[kLengthSymbols] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};

// A prefix code as it appears in the stream: bits go out least significant first.
struct Code {
    uint8_t bits = 0;
    uint8_t length = 0;
};

struct CodeTables {
    Code length[kLengthSymbols];
    Code distance[kDistanceSymbols];
    // Next 8 stream bits -> symbol (every code is at most 8 bits long).
    uint8_t lengthLookup[256];
    uint8_t distanceLookup[256];
};

const CodeTables& Tables();

// The input of the whole-buffer forms: the read function hands out the bytes in order.
struct MemoryInput {
    const uint8_t* data;
    size_t size;
    size_t pos;
};
unsigned ReadMemory(char* buffer, unsigned* size, void* memoryInput);

} // namespace platform::dcl
