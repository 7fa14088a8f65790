// The IMA ADPCM decoder with the standard's step table and index adjustments.
#include "Velmora/media/ImaAdpcm.h"

#include <algorithm>

// Turns 4-bit codes into 8- or 16-bit samples, where a code is a signed fraction of the current
// step and also moves the index that picks the next step. DecodeImaAdpcm walks the input block by
// block: ReadHeader reloads the state of a channel, Expand advances it per code, and Output packs
// the samples. The arguments and the full output size are checked before the first byte is
// written, and Output relies on that because it does no bounds check.
const int32_t kImaStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,    31,    34,    37,
    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,
    230,   253,   279,   307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,   1060,  1166,
    1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,
    7132,  7845,  8630,  9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the low three bits of a code: codes 0 to 3 move one entry down the step table, 4 to 7
// move up by as many as eight.
const int32_t kImaIndexAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

namespace {

const int32_t* const kStepTable = kImaStepTable;
const int32_t* const kIndexAdjust = kImaIndexAdjust;
constexpr int32_t kMaxIndex = 88;

struct Channel {
    int32_t sample = 0;
    int32_t index = 0;
};

// Adds step/8, plus step, step/2 and step/4 for bits 4, 2 and 1, with bit 8 as the sign. The
// shifts truncate one by one, so a single multiplication would not give the same sum. At index 8
// (step 16) code 5 gives 2 + 16 + 4 = 22 and moves the index to 12.
int32_t Expand(Channel& c, uint8_t nibble)
{
    const int32_t step = kStepTable[c.index];
    int32_t diff = step >> 3;
    if (nibble & 4)
        diff += step;
    if (nibble & 2)
        diff += step >> 1;
    if (nibble & 1)
        diff += step >> 2;
    if (nibble & 8)
        diff = -diff;
    c.sample = std::clamp(c.sample + diff, -32768, 32767);
    // The clamp keeps the index inside the table for the next lookup.
    c.index = std::clamp(c.index + kIndexAdjust[nibble & 7], 0, kMaxIndex);
    return c.sample;
}

class Output {
public:
    // The caller has checked that the whole output fits.
    Output(uint8_t* out, int32_t bits) : m_out(out), m_bytes(static_cast<size_t>(bits / 8)) {}
    void Put(int32_t sample)
    {
        if (m_bytes == 2) {
            m_out[m_used] = static_cast<uint8_t>(sample & 0xFF);
            m_out[m_used + 1] = static_cast<uint8_t>((sample >> 8) & 0xFF);
        } else {
            // 8-bit wave samples are unsigned with 128 as silence: -256 becomes -1 + 128 = 127.
            m_out[m_used] = static_cast<uint8_t>((sample >> 8) + 128);
        }
        m_used += m_bytes;
    }
    size_t Used() const { return m_used; }

private:
    uint8_t* m_out;
    size_t m_bytes;
    size_t m_used = 0;
};

// The header of one channel; false for a step index past the table.
bool ReadHeader(const uint8_t* p, Channel& c)
{
    // The 16-bit cast restores the sign: bytes 9C FF give -100.
    c.sample = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
    c.index = p[2];
    return c.index <= kMaxIndex;
}

bool ArgumentsGood(int32_t blockAlign, int32_t channels, int32_t outputBits)
{
    // A block of at least the header size keeps the unsigned subtraction in BlockSamples from
    // wrapping and rules out a division by zero.
    return (channels == 1 || channels == 2) && (outputBits == 8 || outputBits == 16) && blockAlign >= 4 * channels &&
           blockAlign <= (1 << 20);
}

// Samples (all channels) of a block of n bytes.
size_t BlockSamples(size_t n, int32_t channels) { return static_cast<size_t>(channels) + 2 * (n - 4 * static_cast<size_t>(channels)); }

} // namespace

size_t ImaAdpcmOutputSize(size_t inputBytes, int32_t blockAlign, int32_t channels, int32_t outputBits)
{
    if (!ArgumentsGood(blockAlign, channels, outputBits))
        return 0;
    const size_t align = static_cast<size_t>(blockAlign);
    // With mono blocks of 8 bytes and 22 bytes of input: two blocks of 1 + 2 * 4 = 9 samples, then
    // a rest of 6 bytes with 1 + 2 * 2 = 5, so 23 samples.
    size_t samples = inputBytes / align * BlockSamples(align, channels);
    const size_t rest = inputBytes % align;
    if (channels == 1 && rest >= 4)
        samples += BlockSamples(rest, 1);
    return samples * static_cast<size_t>(outputBits / 8);
}

size_t DecodeImaAdpcm(const uint8_t* input, uint8_t* output, size_t inputBytes, int32_t blockAlign, int32_t channels, int32_t outputBits,
                      size_t outputCapacity)
{
    if (!input || !output || !ArgumentsGood(blockAlign, channels, outputBits))
        return 0;
    const size_t align = static_cast<size_t>(blockAlign);
    if (channels == 2 && inputBytes % align != 0)
        return 0;
    if (ImaAdpcmOutputSize(inputBytes, blockAlign, channels, outputBits) > outputCapacity)
        return 0;
    Output out(output, outputBits);
    for (size_t at = 0; at < inputBytes;) {
        const size_t n = std::min(align, inputBytes - at);
        if (n < 4 * static_cast<size_t>(channels))
            break; // a mono tail shorter than a header
        const uint8_t* block = input + at;
        // Moved past the block before its header is checked, so the bad-header case below can
        // count what follows.
        at += n;
        Channel ch[2];
        bool good = true;
        for (int32_t c = 0; c < channels; ++c)
            good = ReadHeader(block + 4 * c, ch[c]) && good;
        if (!good) {
            // A bad header ends the sound: fine when it is the last block, else the data is bad.
            const size_t left = inputBytes - at;
            return (channels == 1 ? left < 4 : left == 0) ? out.Used() : 0;
        }
        for (int32_t c = 0; c < channels; ++c)
            out.Put(ch[c].sample);
        const uint8_t* p = block + 4 * channels;
        const uint8_t* end = block + n;
        if (channels == 1) {
            for (; p < end; ++p) {
                out.Put(Expand(ch[0], *p & 0x0F));
                out.Put(Expand(ch[0], *p >> 4));
            }
            continue;
        }
        // Stereo: 4 bytes of left codes, then 4 of right, 8 samples each, interleaved on output.
        for (; p + 8 <= end; p += 8) {
            // Eight left samples come before eight right ones in the input but alternate in the
            // output, so both groups are expanded before anything is put out.
            int32_t left[8], right[8];
            for (int32_t k = 0; k < 4; ++k) {
                left[2 * k] = Expand(ch[0], p[k] & 0x0F);
                left[2 * k + 1] = Expand(ch[0], p[k] >> 4);
                right[2 * k] = Expand(ch[1], p[4 + k] & 0x0F);
                right[2 * k + 1] = Expand(ch[1], p[4 + k] >> 4);
            }
            for (int32_t k = 0; k < 8; ++k) {
                out.Put(left[k]);
                out.Put(right[k]);
            }
        }
    }
    return out.Used();
}
