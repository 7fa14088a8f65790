// Builds the two fixed prefix codes: canonical codes of the listed lengths, each bit inverted and
// sent most significant first.
#include "platform/dcl/DclCodes.h"

#include <cstring>

namespace platform::dcl {

namespace {

// Turns two lists of code lengths into tables for encoding and decoding, and serves a memory block
// through the read callback interface. Build runs BuildCode for the length code and the distance
// code; Tables does this on its first call and returns the same object from then on. The lookup is
// indexed by eight stream bits, so a decoder finds a symbol in one step and then drops only as
// many bits as that code is long.
void BuildCode(const uint8_t* lengths, int count, Code* codes, uint8_t* lookup)
{
    int code = 0;
    for (int len = 1; len <= kMaxCodeBits; ++len) {
        for (int s = 0; s < count; ++s) {
            if (lengths[s] != len)
                continue;
            unsigned stream = 0;
            // Length symbol 0 has the two-bit code 00, inverted 11, so stream is 3. Symbol 1 has
            // 010, inverted 101, so stream is 5.
            for (int i = 0; i < len; ++i)
                stream |= static_cast<unsigned>(((code >> (len - 1 - i)) & 1) ^ 1) << i;
            codes[s].bits = static_cast<uint8_t>(stream);
            codes[s].length = static_cast<uint8_t>(len);
            // The bits above the code belong to whatever follows it, so each of their values must
            // lead to the same symbol: the two-bit code 3 fills entries 3, 7, 11 and on to 255.
            for (unsigned high = 0; high < (1u << (kMaxCodeBits - len)); ++high)
                lookup[stream | (high << len)] = static_cast<uint8_t>(s);
            ++code;
        }
        code <<= 1;
    }
}

CodeTables Build()
{
    // These lengths use up the code space exactly (1/4 + 3/8 + 3/16 + 4/32 + 3/64 + 2/128 = 1), so
    // BuildCode fills all 256 lookup entries. A changed length would leave gaps or overlaps.
    static const uint8_t lengthBits[kLengthSymbols] = {2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 7, 7};
    uint8_t distanceBits[kDistanceSymbols];
    int i = 0;
    auto fill = [&](int n, uint8_t len) {
        for (int k = 0; k < n; ++k)
            distanceBits[i++] = len;
    };
    // The counts must add up to kDistanceSymbols (1 + 2 + 4 + 15 + 26 + 16 = 64), or distanceBits
    // is left partly unset or overrun.
    fill(1, 2);
    fill(2, 4);
    fill(4, 5);
    fill(15, 6);
    fill(26, 7);
    fill(16, 8);
    CodeTables t{};
    BuildCode(lengthBits, kLengthSymbols, t.length, t.lengthLookup);
    BuildCode(distanceBits, kDistanceSymbols, t.distance, t.distanceLookup);
    return t;
}

} // namespace

const CodeTables& Tables()
{
    static const CodeTables tables = Build();
    return tables;
}

unsigned ReadMemory(char* buffer, unsigned* size, void* memoryInput)
{
    auto* in = static_cast<MemoryInput*>(memoryInput);
    size_t n = in->size - in->pos;
    if (n > *size)
        n = *size;
    // An empty input may come with a null data pointer, which must not reach memcpy even for zero
    // bytes.
    if (n)
        std::memcpy(buffer, in->data + in->pos, n);
    in->pos += n;
    return static_cast<unsigned>(n);
}

} // namespace platform::dcl
