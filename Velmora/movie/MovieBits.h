// Bit readers over codec data: every read is bounded by the data; past its end a reader gives
// zero bits and remembers that it ran over.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Least significant bit first: bit k is bit (k mod 8) of byte k / 8.
class LsbBitReader {
public:
    LsbBitReader(const uint8_t* data, size_t size) : data_(data), bits_(size * 8) {}
    uint32_t Peek(int32_t n) const
    {
        uint32_t v = 0;
        for (int32_t k = 0; k < n; ++k) {
            const size_t at = position_ + static_cast<size_t>(k);
            if (at < bits_ && (data_[at / 8] >> (at % 8) & 1))
                v |= 1u << k;
        }
        return v;
    }
    uint32_t Read(int32_t n)
    {
        const uint32_t v = Peek(n);
        Skip(n);
        return v;
    }
    void Skip(int32_t n) { position_ += static_cast<size_t>(n); }
    bool Over() const { return position_ > bits_; }

private:
    const uint8_t* data_;
    size_t bits_, position_ = 0;
};

// Words of wordBytes (2 or 4) little-endian bytes, each read from its most significant bit.
class MsbBitReader {
public:
    MsbBitReader(const uint8_t* data, size_t size, int32_t wordBytes)
    {
        // Byte-swap each word once so the stream reads as plain big-endian bytes.
        const size_t words = (size + static_cast<size_t>(wordBytes) - 1) / static_cast<size_t>(wordBytes);
        bytes_.assign(words * static_cast<size_t>(wordBytes) + 8, 0);
        for (size_t i = 0; i < size; ++i) {
            const size_t word = i / static_cast<size_t>(wordBytes), within = i % static_cast<size_t>(wordBytes);
            bytes_[word * static_cast<size_t>(wordBytes) + static_cast<size_t>(wordBytes) - 1 - within] = data[i];
        }
        bits_ = words * static_cast<size_t>(wordBytes) * 8; // a last partial word reads as a whole one
    }
    // The next n (1..24) bits, first bit highest.
    uint32_t Peek(int32_t n) const
    {
        const size_t at = position_ / 8;
        if (at + 4 > bytes_.size())
            return 0;
        const uint32_t word = static_cast<uint32_t>(bytes_[at]) << 24 | bytes_[at + 1] << 16 | bytes_[at + 2] << 8 | bytes_[at + 3];
        return (word << (position_ % 8)) >> (32 - n);
    }
    uint32_t Read(int32_t n)
    {
        const uint32_t v = Peek(n);
        Skip(n);
        return v;
    }
    int32_t ReadSigned(int32_t n) { return static_cast<int32_t>(Read(n) << (32 - n)) >> (32 - n); }
    void Skip(int32_t n) { position_ += static_cast<size_t>(n); }
    bool Over() const { return position_ > bits_; }

private:
    std::vector<uint8_t> bytes_;
    size_t bits_ = 0, position_ = 0;
};
