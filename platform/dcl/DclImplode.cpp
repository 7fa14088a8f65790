// Compression into the imploded format: greedy matching with one step of look-ahead over hash
// chains of three-byte prefixes, plus two-byte matches close behind.
#include "platform/dcl/Dcl.h"
#include "platform/dcl/DclCodes.h"

#include <array>
#include <cstring>
#include <memory>

namespace platform {

namespace {

using namespace dcl;

// The length code of each match length, built once.
const uint8_t* LengthSymbols()
{
    // The ranges of the symbols do not overlap, so each length gets exactly one: 20 lies in 16 to
    // 23, which is symbol 10. Entries 0 and 1 stay 0 and are not looked up, as matches have at
    // least two bytes.
    static const auto table = [] {
        std::array<uint8_t, kEndMark + 1> t{};
        for (int l = kMinMatch; l <= kEndMark; ++l)
            for (int s = 0; s < kLengthSymbols; ++s)
                if (l >= kLengthBase[s] && l < kLengthBase[s] + (1 << kLengthExtra[s]))
                    t[l] = static_cast<uint8_t>(s);
        return t;
    }();
    return table.data();
}

// Compresses one stream per object. For each position Run has Lookahead load input, asks FindMatch
// for an earlier copy, and sends a literal or a match through PutBits to m_out, which FlushOutput
// hands to the write callback. Positions count from the start of the input and are not indexes
// into m_data, so the tables stay valid when old bytes are dropped and m_base moves. FindMatch
// sees only positions that InsertUpTo has entered.
class Imploder {
public:
    // Six bits of the distance are in its symbol and dictBits follow it, so 4, 5 and 6 give
    // dictionaries of 1024, 2048 and 4096 bytes.
    Imploder(DclReadFunction read, DclWriteFunction write, void* param, unsigned dictBits)
        : m_read(read), m_write(write), m_param(param), m_dictBits(dictBits), m_dictSize(1u << (dictBits + 6))
    {
        // Every byte 0xFF makes every head -1 (no position yet), at memset speed: each call of
        // the coder sets up a megabyte of heads, which dominates short inputs.
        std::memset(m_head3, 0xFF, sizeof m_head3);
        std::memset(m_head2, 0xFF, sizeof m_head2);
    }

    unsigned Run()
    {
        if (!PutBits(kDclBinary, 8) || !PutBits(m_dictBits, 8))
            return kDclAbort;
        int64_t pos = 0;
        for (;;) {
            if (!Lookahead(pos))
                return kDclAbort;
            if (pos >= End())
                break;
            Match m = FindMatch(pos);
            // Looks one position ahead: with 3 bytes here and 5 at the next position, a literal
            // followed by the longer match wins. Matches of 64 bytes or more are taken at once,
            // which saves the second search.
            if (m.length >= 3 && m.length < 64 && pos + 1 < End()) {
                // pos itself must be entered first, so that the search at pos + 1 can use it, as
                // in a run of one repeated byte. The later InsertUpTo calls do not enter it twice,
                // since m_inserted only moves forward.
                InsertUpTo(pos + 1);
                Match next = FindMatch(pos + 1);
                if (next.length > m.length)
                    m.length = 0; // a literal now, the longer match at the next position
            }
            if (m.length < kMinMatch) {
                if (!Literal(At(pos)))
                    return kDclAbort;
                InsertUpTo(pos + 1);
                ++pos;
                continue;
            }
            if (!EmitMatch(m))
                return kDclAbort;
            pos += m.length;
            // Positions inside the match are entered too, so later matches can begin there.
            InsertUpTo(pos);
        }
        // The end mark is written like a match of length 519: symbol 15 has base 264, and the
        // extra bits are 255. Empty input with a 4096-byte dictionary thus gives the four bytes 00
        // 06 01 FF.
        if (!PutBits(1, 1) || !PutCode(Tables().length[15]) || !PutBits(0xFF, 8))
            return kDclAbort;
        // PutBits leaves at most 7 bits waiting; zeros fill up the last byte, for example five of
        // them after 3 bits.
        if (m_bitCount && !PutBits(0, 8 - m_bitCount))
            return kDclAbort;
        return FlushOutput() ? kDclNoError : kDclAbort;
    }

private:
    struct Match {
        int length = 0;
        int64_t distance = 0;
    };
    static constexpr int kHashSize = 1 << 14;
    // Limits the candidates tried per search, which bounds the time on repetitive data at the
    // price of perhaps missing a longer match.
    static constexpr int kMaxChain = 128;
    static constexpr int64_t kKeepBehind = 4096;
    static constexpr size_t kSlideAt = size_t(1) << 16;

    int64_t End() const { return m_base + static_cast<int64_t>(m_data.size()); }
    uint8_t At(int64_t p) const { return m_data[static_cast<size_t>(p - m_base)]; }

    // Keeps at least one longest match plus a hash prefix ahead of pos, unless the input ended.
    bool Lookahead(int64_t pos)
    {
        // InsertUpTo passes over positions too close to End() for a full prefix and never comes
        // back to them. Staying 521 bytes ahead confines that to the true end of the input.
        while (!m_inputEnded && End() - pos < kMaxMatch + 3) {
            char chunk[4096];
            unsigned size = sizeof chunk;
            unsigned got = m_read(chunk, &size, m_param);
            if (got == 0 || got > sizeof chunk) {
                m_inputEnded = true;
                break;
            }
            m_data.insert(m_data.end(), reinterpret_cast<uint8_t*>(chunk), reinterpret_cast<uint8_t*>(chunk) + got);
        }
        // Drop what lies beyond the dictionary's reach, now and then, in one move.
        int64_t keepFrom = pos - kKeepBehind;
        // Bytes within 4096 of pos must stay, as FindMatch reads candidates that far back. From a
        // base of 0 the first move comes once pos exceeds 4096 + 65536 = 69632, so the cost of
        // erase is spread over many positions.
        if (keepFrom - m_base > static_cast<int64_t>(kSlideAt)) {
            m_data.erase(m_data.begin(), m_data.begin() + (keepFrom - m_base));
            m_base = keepFrom;
        }
        return true;
    }

    // Different prefixes may share a value; FindMatch compares the actual bytes, so a collision
    // costs only time.
    static unsigned Hash3(uint8_t a, uint8_t b, uint8_t c)
    {
        return ((static_cast<unsigned>(a) << 6) ^ (static_cast<unsigned>(b) << 3) ^ c ^ (static_cast<unsigned>(a) << 11)) & (kHashSize - 1);
    }

    void InsertUpTo(int64_t upTo)
    {
        for (; m_inserted < upTo; ++m_inserted) {
            int64_t p = m_inserted;
            if (p + 1 >= End())
                continue;
            // The index is the byte pair itself, so a hit needs no comparison. Only the latest
            // position of each pair is kept.
            m_head2[(At(p) << 8) | At(p + 1)] = p;
            if (p + 2 >= End())
                continue;
            unsigned h = Hash3(At(p), At(p + 1), At(p + 2));
            // The old head must be saved as the link of p before p replaces it, or the chain of
            // older positions is lost.
            m_prev[p & 4095] = m_head3[h];
            m_head3[h] = p;
        }
    }

    // Returns the longest match found for pos, the nearest one among equals, or length 0 if there
    // is none. The data from pos on must already be loaded.
    Match FindMatch(int64_t pos)
    {
        Match best;
        int64_t avail = End() - pos;
        int limit = avail < kMaxMatch ? static_cast<int>(avail) : kMaxMatch;
        if (limit < kMinMatch)
            return best;
        const uint8_t* here = &m_data[static_cast<size_t>(pos - m_base)];
        if (limit >= 3) {
            int64_t cand = m_head3[Hash3(here[0], here[1], here[2])];
            // An empty head is -1 and ends the walk at once. The distance test must come before
            // the bytes are read, since older candidates may already have been erased from m_data.
            for (int chain = 0; cand >= 0 && cand < pos && pos - cand <= m_dictSize && chain < kMaxChain; ++chain) {
                const uint8_t* there = &m_data[static_cast<size_t>(cand - m_base)];
                // A candidate can beat the best match only if it also agrees at index best.length,
                // so one comparison rejects most others. That index is below limit, because a
                // match of full length leaves the loop.
                if (there[best.length > 0 ? best.length : 0] == here[best.length > 0 ? best.length : 0]) {
                    int len = 0;
                    // The comparison may run past pos into the bytes being coded. Such an
                    // overlapping match is valid, as the decoder copies byte by byte.
                    while (len < limit && there[len] == here[len])
                        ++len;
                    if (len > best.length) {
                        best.length = len;
                        best.distance = pos - cand;
                        if (len == limit)
                            break;
                    }
                }
                int64_t older = m_prev[cand & 4095];
                // The walk must go strictly backwards, which guarantees that it ends.
                if (older >= cand)
                    break;
                cand = older;
            }
        }
        if (best.length >= 3)
            return best;
        // The hash chain may have left a match of one or two bytes. It is dropped, since a
        // two-byte match from there can lie farther back than 256, the most its distance code can
        // express (64 symbols times 4).
        best = Match{};
        int64_t cand = m_head2[(here[0] << 8) | here[1]];
        if (cand >= 0 && cand < pos && pos - cand <= 256 && pos - cand <= m_dictSize) {
            best.length = 2;
            best.distance = pos - cand;
        }
        return best;
    }

    bool Literal(uint8_t byte) { return PutBits(0, 1) && PutBits(byte, 8); }

    // Writes flag, length code, extra length bits, distance code and low distance bits, in the
    // order Exploder::Run reads them. With a 4096-byte dictionary, distance 100 is stored as 99:
    // symbol 99 >> 6 = 1 and low bits 35, which decode to 64 + 35 + 1 = 100.
    bool EmitMatch(const Match& m)
    {
        const CodeTables& t = Tables();
        int symbol = LengthSymbols()[m.length];
        unsigned lowBits = m.length == 2 ? 2 : m_dictBits;
        uint64_t d = static_cast<uint64_t>(m.distance - 1);
        return PutBits(1, 1) && PutCode(t.length[symbol]) &&
               PutBits(static_cast<unsigned>(m.length - kLengthBase[symbol]), kLengthExtra[symbol]) &&
               PutCode(t.distance[d >> lowBits]) && PutBits(static_cast<unsigned>(d & ((1u << lowBits) - 1)), lowBits);
    }

    bool PutCode(const Code& c) { return PutBits(c.bits, c.length); }

    // Appends the low n bits of value, lowest first. Fewer than 8 bits wait between calls, and n =
    // 0 adds nothing, which EmitMatch relies on for lengths without extra bits.
    bool PutBits(unsigned value, unsigned n)
    {
        m_bitBuf |= static_cast<uint64_t>(value & ((1u << n) - 1)) << m_bitCount;
        m_bitCount += n;
        while (m_bitCount >= 8) {
            m_out[m_outLen++] = static_cast<uint8_t>(m_bitBuf);
            m_bitBuf >>= 8;
            m_bitCount -= 8;
            if (m_outLen == sizeof m_out && !FlushOutput())
                return false;
        }
        return true;
    }

    bool FlushOutput()
    {
        // The callback must not be called with size 0, since 0 after the call is taken as a
        // refusal.
        if (!m_outLen)
            return true;
        unsigned size = static_cast<unsigned>(m_outLen);
        m_write(reinterpret_cast<char*>(m_out), &size, m_param);
        m_outLen = 0;
        return size != 0;
    }

    DclReadFunction m_read;
    DclWriteFunction m_write;
    void* m_param;
    unsigned m_dictBits;
    int64_t m_dictSize;
    std::vector<uint8_t> m_data;
    int64_t m_base = 0;
    int64_t m_inserted = 0;
    bool m_inputEnded = false;
    int64_t m_head3[kHashSize];
    int64_t m_head2[65536];
    // Links each position to the previous one with the same hash. The 4096 slots cover the largest
    // dictionary, so the slot of a candidate within reach has not been reused yet.
    int64_t m_prev[4096] = {};
    uint64_t m_bitBuf = 0;
    unsigned m_bitCount = 0;
    uint8_t m_out[4096];
    size_t m_outLen = 0;
};

struct MemoryIo {
    MemoryInput input;
    std::vector<uint8_t>* out;
};

unsigned ReadInput(char* buffer, unsigned* size, void* param)
{
    return ReadMemory(buffer, size, &static_cast<MemoryIo*>(param)->input);
}

// Leaves *size unchanged, so a run into memory is never stopped from here.
void WriteMemory(char* buffer, unsigned* size, void* param)
{
    auto* io = static_cast<MemoryIo*>(param);
    io->out->insert(io->out->end(), reinterpret_cast<uint8_t*>(buffer), reinterpret_cast<uint8_t*>(buffer) + *size);
}

} // namespace

unsigned Implode(DclReadFunction read, DclWriteFunction write, char* /*workBuffer*/, void* param,
                 const unsigned* type, const unsigned* dictionarySize)
{
    if (!read || !write || !type || !dictionarySize)
        return kDclAbort;
    if (*type != kDclBinary)
        return kDclInvalidMode;
    unsigned dictBits;
    // The header stores the number of low distance bits, not the size: 64 symbols times 16 is
    // 1024, hence 4.
    switch (*dictionarySize) {
    case 1024: dictBits = 4; break;
    case 2048: dictBits = 5; break;
    case 4096: dictBits = 6; break;
    default: return kDclInvalidDictSize;
    }
    // The three position tables alone take (16384 + 65536 + 4096) * 8 = 688128 bytes, so the
    // object goes on the heap.
    auto state = std::make_unique<Imploder>(read, write, param, dictBits);
    return state->Run();
}

bool ImplodeBuffer(const void* data, size_t size, std::vector<uint8_t>& out)
{
    out.clear();
    // Null data is accepted with size 0 and compresses to a valid empty stream.
    if (!data && size)
        return false;
    MemoryIo io{{static_cast<const uint8_t*>(data), size, 0}, &out};
    unsigned type = kDclBinary, dict = 4096;
    return Implode(ReadInput, WriteMemory, nullptr, &io, &type, &dict) == kDclNoError;
}

} // namespace platform
