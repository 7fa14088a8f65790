// IMA ADPCM decoding of arbitrary bytes: the first three bytes choose the block align (low
// 11 bits of the first two), the channels and the output bits; the rest is the input.
#include "Velmora/media/ImaAdpcm.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int32_t align = (data[0] | (data[1] << 8)) & 0x7FF;
    const int32_t channels = data[2] & 3;
    const int32_t bits = data[2] & 4 ? 16 : 8;
    data += 3;
    size -= 3;
    std::vector<uint8_t> out(ImaAdpcmOutputSize(size, align, channels, bits));
    const size_t n = DecodeImaAdpcm(data, out.data(), size, align, channels, bits, out.size());
    if (n > out.size())
        __builtin_trap();
    return 0;
}
