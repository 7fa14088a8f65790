// Bit writers for the transform-coded movie frames, the mirror of MovieBits.h: our encoder and
// the tests build codec data with them.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Velmora/movie/MpegCodes.h"

// Least significant bit first.
class LsbBitWriter {
public:
    void Put(uint32_t value, int32_t n)
    {
        for (int32_t k = 0; k < n; ++k, ++bits_) {
            if (bits_ % 8 == 0)
                bytes_.push_back(0);
            if (value >> k & 1)
                bytes_.back() |= static_cast<uint8_t>(1u << (bits_ % 8));
        }
    }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    size_t bits_ = 0;
};

// Most significant bit first, stored as little-endian words of wordBytes (2 or 4).
class MsbBitWriter {
public:
    explicit MsbBitWriter(int32_t wordBytes) : wordBytes_(wordBytes) {}
    void Put(uint32_t value, int32_t n)
    {
        for (int32_t k = n - 1; k >= 0; --k)
            bits_.push_back(static_cast<uint8_t>(value >> k & 1));
    }
    size_t Size() const { return bits_.size(); }
    // Whole words, the last one padded with zeros (plus pad more zero words).
    std::vector<uint8_t> Bytes(size_t pad = 0) const
    {
        const size_t wordBits = static_cast<size_t>(wordBytes_) * 8;
        const size_t words = (bits_.size() + wordBits - 1) / wordBits + pad;
        std::vector<uint8_t> out;
        for (size_t w = 0; w < words; ++w) {
            uint32_t word = 0;
            for (size_t k = 0; k < wordBits; ++k) {
                const size_t at = w * wordBits + k;
                word = word << 1 | (at < bits_.size() ? bits_[at] : 0);
            }
            for (int32_t b = 0; b < wordBytes_; ++b)
                out.push_back(static_cast<uint8_t>(word >> (8 * b)));
        }
        return out;
    }

private:
    int32_t wordBytes_;
    std::vector<uint8_t> bits_;
};

// A DC difference of the MPEG-1 intra code: its size code, then its bits.
inline void PutMpegDc(MsbBitWriter& w, int32_t difference, bool chroma)
{
    int32_t size = 0;
    while (size < 8 && std::abs(difference) >= (1 << size))
        ++size;
    const MpegCode& code = (chroma ? kMpegDcChromaSizes : kMpegDcLumaSizes)[size];
    w.Put(code.bits, code.length);
    if (size > 0)
        w.Put(static_cast<uint32_t>(difference >= 0 ? difference : difference + (1 << size) - 1), size);
}

// A run and a non-zero level: its code and sign, or the escape. Kind 4's escape carries a 6-bit
// run and an 8-bit level (levels past 127 behind the bytes 0 or 128); kinds 5 to 7 carry a
// 10-bit level, then the run. Levels are limited to what the escape can carry.
inline void PutMpegCoefficient(MsbBitWriter& w, int32_t run, int32_t level, bool motionEscape)
{
    for (const MpegCode& c : kMpegCoefficientCodes)
        if (c.run == run && c.level == std::abs(level)) {
            w.Put(c.bits, c.length);
            w.Put(level < 0 ? 1 : 0, 1);
            return;
        }
    w.Put(kMpegEscape.bits, kMpegEscape.length);
    if (motionEscape) {
        w.Put(static_cast<uint32_t>(std::clamp(level, -512, 511)) & 1023, 10);
        w.Put(static_cast<uint32_t>(run), 6);
        return;
    }
    w.Put(static_cast<uint32_t>(run), 6);
    level = std::clamp(level, -256, 255);
    if (level > 127)
        w.Put(0, 8), w.Put(static_cast<uint32_t>(level), 8);
    else if (level < -127)
        w.Put(128, 8), w.Put(static_cast<uint32_t>(level + 256), 8);
    else
        w.Put(static_cast<uint32_t>(level) & 255, 8);
}

inline void PutMpegEnd(MsbBitWriter& w) { w.Put(kMpegEndOfBlock.bits, kMpegEndOfBlock.length); }

// A vector component or brightness offset, -16..16: 0; 10 bbbb for b + 1; 11 bbbb for b - 16.
inline void PutSmallValue(MsbBitWriter& w, int32_t v)
{
    if (v == 0)
        w.Put(0, 1);
    else if (v > 0)
        w.Put(2, 2), w.Put(static_cast<uint32_t>(v - 1), 4);
    else
        w.Put(3, 2), w.Put(static_cast<uint32_t>(v + 16), 4);
}
