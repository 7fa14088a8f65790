// RANMAR in single precision: the table and carries are floats, as the stored sequences expect.
#include "Utils/RandomGenerator.h"

#include <cstring>
#include <ctime>
#include <initializer_list>

// Leaves the unseeded state: m_seeded 0 makes the first draw seed before it indexes m_u, so the
// zero counters are not used for a draw.
RandomGenerator::RandomGenerator()
{
    for (float& u : m_u)
        u = 0.0f;
    m_c = m_cd = m_cm = 0.0f;
    m_i97 = m_j97 = 0;
    m_seeded = 0;
    m_seed = -1;
}

RandomGenerator::RandomGenerator(int32_t seed) : RandomGenerator() { Seed(seed); }

int32_t RandomGenerator::Seed(int32_t n)
{
    if (n < 1) {
        // Kept positive past 2038, where the seconds no longer fit 31 bits.
        const int64_t now = static_cast<int64_t>(std::time(nullptr));
        // The remainder can still be 0, or negative when time() fails with -1; both go on to the
        // fallback.
        n = static_cast<int32_t>(now % 0x7FFFFFFF);
    }
    if (n < 1)
        n = kFallbackSeed;
    m_seed = n;
    // The one seed is folded by two different moduli, and a zero remainder is replaced. 31329
    // gives ij 0, hence 1802, and kl 1247.
    int32_t ij = n % 31329;
    int32_t kl = n % 30082;
    if (ij == 0)
        ij = 1802;
    if (kl == 0)
        kl = 9373;
    Init(ij, kl);
    return n;
}

void RandomGenerator::Init(int32_t ij, int32_t kl)
{
    // Reduced into the published ranges so that every index stays non-negative.
    ij = ((ij % 31329) + 31329) % 31329;
    kl = ((kl % 30082) + 30082) % 30082;
    // In-range seeds give i and j in 2..178, k in 1..178 and l in 0..168. For 1802 and 9373 they
    // are 12, 34, 56 and 78.
    int32_t i = (ij / 177) % 177 + 2;
    int32_t j = ij % 177 + 2;
    int32_t k = (kl / 169) % 178 + 1;
    int32_t l = kl % 169;
    for (int ii = 1; ii <= 97; ++ii) {
        float s = 0.0f;
        float t = 0.5f;
        // Each pass settles one binary digit, from 1/2 down to 2^-24, so s is a multiple of 2^-24
        // below 1 and a float holds it exactly.
        for (int jj = 0; jj < 24; ++jj) {
            const int32_t m = (((i * j) % 179) * k) % 179;
            i = j;
            j = k;
            k = m;
            l = (53 * l + 1) % 169;
            if ((l * m) % 64 >= 32)
                s += t;
            t *= 0.5f;
        }
        m_u[ii] = s;
    }
    // The carry constants are multiples of 2^-24 as well, which keeps the subtractions in
    // NextUniform free of rounding.
    m_c = 362436.0f / 16777216.0f;
    m_cd = 7654321.0f / 16777216.0f;
    m_cm = 16777213.0f / 16777216.0f;
    m_i97 = 97;
    m_j97 = 33;
    m_seeded = 1;
}

float RandomGenerator::NextUniform()
{
    if (!m_seeded)
        Seed(-1);
    float uni = m_u[m_i97] - m_u[m_j97];
    if (uni < 0.0f)
        uni += 1.0f;
    // The table keeps the difference before the carry is taken off; storing the final value would
    // change later draws.
    m_u[m_i97] = uni;
    // Both counters step down together and wrap from 1 to 97, so slot 0 is never drawn from.
    if (--m_i97 == 0)
        m_i97 = 97;
    if (--m_j97 == 0)
        m_j97 = 97;
    m_c -= m_cd;
    // The carry runs modulo m_cm, not 1.
    if (m_c < 0.0f)
        m_c += m_cm;
    uni -= m_c;
    if (uni < 0.0f)
        uni += 1.0f;
    return uni;
}

float RandomGenerator::Uniform()
{
    const float v = NextUniform();
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

int32_t RandomGenerator::NextInt()
{
    // The value is below 1, so the product fits 24 bits exactly.
    return static_cast<int32_t>(NextUniform() * 16777216.0f) % 32767;
}

int32_t RandomGenerator::SeedAndNextInt(int32_t n)
{
    Seed(n);
    return NextInt();
}

float RandomGenerator::SeedAndUniform(int32_t n)
{
    Seed(n);
    return Uniform();
}

namespace {

void PutRandomWord(uint8_t*& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        *out++ = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t TakeRandomWord(const uint8_t*& in)
{
    // The top byte is widened to unsigned first: as a promoted int, a byte of 128 or more would
    // shift into the sign bit.
    const uint32_t v = in[0] | in[1] << 8 | in[2] << 16 | static_cast<uint32_t>(in[3]) << 24;
    in += 4;
    return v;
}

uint32_t FloatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

float BitsFloat(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

} // namespace

// Writes 98 + 3 + 4 = 105 words, 420 bytes; RestoreState must read them in this same order.
void RandomGenerator::SaveState(uint8_t out[kStateBytes]) const
{
    for (float u : m_u)
        PutRandomWord(out, FloatBits(u));
    for (float v : {m_c, m_cd, m_cm})
        PutRandomWord(out, FloatBits(v));
    for (int32_t v : {m_i97, m_j97, m_seeded, m_seed})
        PutRandomWord(out, static_cast<uint32_t>(v));
}

bool RandomGenerator::RestoreState(const uint8_t in[kStateBytes])
{
    // Everything is read into locals first, so a refused state leaves the generator as it was.
    float u[98];
    for (float& v : u)
        v = BitsFloat(TakeRandomWord(in));
    // Declarators are evaluated left to right, so the reads follow the saved order.
    const float c = BitsFloat(TakeRandomWord(in)), cd = BitsFloat(TakeRandomWord(in)), cm = BitsFloat(TakeRandomWord(in));
    const int32_t i97 = static_cast<int32_t>(TakeRandomWord(in)), j97 = static_cast<int32_t>(TakeRandomWord(in));
    const int32_t seeded = static_cast<int32_t>(TakeRandomWord(in)), seed = static_cast<int32_t>(TakeRandomWord(in));
    // A seeded draw indexes m_u with both counters and counts them down to 1: outside 1-97 it
    // would read past the table.
    const int32_t low = seeded ? 1 : 0;
    // An unseeded state may hold 0 in both counters, as the constructor leaves them.
    if (i97 < low || i97 > 97 || j97 < low || j97 > 97)
        return false;
    std::memcpy(m_u, u, sizeof m_u);
    m_c = c;
    m_cd = cd;
    m_cm = cm;
    m_i97 = i97;
    m_j97 = j97;
    m_seeded = seeded != 0;
    m_seed = seed;
    return true;
}
