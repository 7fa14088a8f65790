// The host's join password: salted SHA-256, compared without an early end.
#include "Velmora/multiplayer/SessionPassword.h"

#include <random>
#include <vector>

namespace {

constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98, 0x12835b01,
    0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc,
    0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147,
    0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08,
    0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208,
    0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

uint32_t RotateRight(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void Compress(uint32_t state[8], const uint8_t block[64])
{
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 | uint32_t(block[4 * i + 2]) << 8 | block[4 * i + 3];
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t t1 = h + (RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        const uint32_t t2 = (RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    const uint32_t add[8] = {a, b, c, d, e, f, g, h};
    for (int i = 0; i < 8; ++i)
        state[i] += add[i];
}

} // namespace

std::array<uint8_t, 32> Sha256(const uint8_t* bytes, size_t n)
{
    uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    size_t done = 0;
    for (; n - done >= 64; done += 64)
        Compress(state, bytes + done);
    // The tail, the 0x80 mark and the length in bits fill one or two last blocks.
    uint8_t tail[128] = {};
    const size_t rest = n - done;
    for (size_t i = 0; i < rest; ++i)
        tail[i] = bytes[done + i];
    tail[rest] = 0x80;
    const size_t blocks = rest + 9 <= 64 ? 1 : 2;
    const uint64_t bits = static_cast<uint64_t>(n) * 8;
    for (int i = 0; i < 8; ++i)
        tail[blocks * 64 - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
    for (size_t b = 0; b < blocks; ++b)
        Compress(state, tail + 64 * b);
    WipeBytes(tail, sizeof tail);
    std::array<uint8_t, 32> out{};
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            out[static_cast<size_t>(4 * i + j)] = static_cast<uint8_t>(state[i] >> (24 - 8 * j));
    return out;
}

// Through a volatile pointer, so that the wipe of a buffer about to die is kept.
void WipeBytes(void* bytes, size_t n)
{
    volatile uint8_t* p = static_cast<volatile uint8_t*>(bytes);
    for (size_t i = 0; i < n; ++i)
        p[i] = 0;
}

bool EqualInConstantTime(const uint8_t* a, const uint8_t* b, size_t n)
{
    uint8_t difference = 0;
    for (size_t i = 0; i < n; ++i)
        difference = static_cast<uint8_t>(difference | (a[i] ^ b[i]));
    return difference == 0;
}

void WipeText(std::string& text)
{
    if (!text.empty())
        WipeBytes(text.data(), text.size());
    text.clear();
}

void WipeBytes(std::vector<uint8_t>& bytes)
{
    if (!bytes.empty())
        WipeBytes(bytes.data(), bytes.size());
}

void SessionPassword::Set(std::string& clear, size_t width)
{
    Clear();
    if (clear.empty())
        return;
    std::random_device random;
    for (uint8_t& b : m_salt)
        b = static_cast<uint8_t>(random());
    m_width = width;
    m_digest = Digest(clear);
    m_required = true;
    WipeText(clear);
}

void SessionPassword::Clear()
{
    m_required = false;
    WipeBytes(m_digest.data(), m_digest.size());
}

bool SessionPassword::Matches(const std::string& offered) const
{
    if (!m_required)
        return true;
    const std::array<uint8_t, 32> digest = Digest(offered);
    return EqualInConstantTime(digest.data(), m_digest.data(), digest.size());
}

std::array<uint8_t, 32> SessionPassword::Digest(const std::string& text) const
{
    std::vector<uint8_t> bytes(m_salt.begin(), m_salt.end());
    const size_t n = text.size() < m_width ? text.size() : m_width;
    bytes.insert(bytes.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
    const std::array<uint8_t, 32> digest = Sha256(bytes.data(), bytes.size());
    WipeBytes(bytes.data(), bytes.size());
    return digest;
}
