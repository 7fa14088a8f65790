// Decompression of imploded streams. Every input byte comes through the caller's read function
// and every output byte leaves through its write function; nothing is written outside our own
// window, so malformed input can only end the run with an error.
#include "platform/dcl/Dcl.h"
#include "platform/dcl/DclCodes.h"

#include <cstring>
#include <memory>

namespace platform {

namespace {

using namespace dcl;

// Decodes a stream of literals and back references into bytes. Run reads the two header bytes and
// then one token after another; Bits and Decode take their bits from a buffer that Need and Fill
// top up through the read callback. Put stores each output byte in a sliding window, which serves
// both as the source of back references and as the buffer Flush hands to the write callback.
// Explode runs one fresh Exploder per stream, since nothing resets its state, and ExplodeBuffer
// supplies callbacks that work on memory and enforce a size limit.
class Exploder {
public:
    Exploder(DclReadFunction read, DclWriteFunction write, void* param) : m_read(read), m_write(write), m_param(param) {}

    unsigned Run()
    {
        uint32_t type = 0, dictBits = 0;
        if (!Bits(8, type) || !Bits(8, dictBits))
            return kDclBadData;
        if (type != kDclBinary)
            return kDclInvalidMode;
        // dictBits is the number of low distance bits. With 6 the farthest distance is (63 << 6 |
        // 63) + 1 = 4096, exactly kHistory, so a larger value could point outside the window.
        if (dictBits < 4 || dictBits > 6)
            return kDclInvalidDictSize;
        const CodeTables& t = Tables();
        for (;;) {
            uint32_t flag;
            if (!Bits(1, flag))
                return kDclBadData;
            if (!flag) {
                uint32_t literal;
                if (!Bits(8, literal))
                    return kDclBadData;
                if (!Put(static_cast<uint8_t>(literal)))
                    return kDclAbort;
                continue;
            }
            int symbol = Decode(t.lengthLookup, t.length);
            if (symbol < 0)
                return kDclBadData;
            uint32_t extra = 0;
            if (!Bits(kLengthExtra[symbol], extra))
                return kDclBadData;
            uint32_t length = kLengthBase[symbol] + extra;
            // The last length symbol has base 264 and 8 extra bits, so extra bits of 255 give 519,
            // the end mark. It has no distance after it, so the test must come before the distance
            // is decoded.
            if (length == kEndMark)
                return Flush() ? kDclNoError : kDclAbort;
            int distSymbol = Decode(t.distanceLookup, t.distance);
            if (distSymbol < 0)
                return kDclBadData;
            // Two-byte matches carry only 2 low bits whatever the dictionary size, so they reach
            // back at most 63 * 4 + 3 + 1 = 256 bytes.
            uint32_t lowBits = length == 2 ? 2 : dictBits;
            uint32_t low = 0;
            if (!Bits(lowBits, low))
                return kDclBadData;
            uint64_t distance = ((static_cast<uint64_t>(distSymbol) << lowBits) | low) + 1;
            // m_total counts all output, while m_pos falls back when the window slides. A match as
            // the very first token fails here, since the total is 0 and a distance is at least 1.
            if (distance > m_total)
                return kDclBadData;
            // Copying byte by byte lets a match overlap its own output: distance 1 and length 5
            // repeat the last byte five times. Put may slide the window in mid-copy, but it keeps
            // 4096 bytes, so m_pos - distance still finds the right byte.
            for (uint32_t i = 0; i < length; ++i)
                if (!Put(m_window[m_pos - distance]))
                    return kDclAbort;
        }
    }

private:
    static constexpr size_t kHistory = 4096;
    static constexpr size_t kChunk = 16384;
    static constexpr size_t kWindow = kHistory + kChunk;

    bool Fill()
    {
        if (m_inPos < m_inLen)
            return true;
        if (m_inputEnded)
            return false;
        unsigned size = sizeof m_input;
        unsigned got = m_read(reinterpret_cast<char*>(m_input), &size, m_param);
        // A count larger than the buffer is treated like the end of the input. Once m_inputEnded
        // is set, the read function is not called again.
        if (got == 0 || got > sizeof m_input) {
            m_inputEnded = true;
            return false;
        }
        m_inPos = 0;
        m_inLen = got;
        return true;
    }

    // Tops the bit buffer up to at least n bits; false when the input ends first.
    bool Need(unsigned n)
    {
        while (m_bitCount < n) {
            if (!Fill())
                return false;
            m_bitBuf |= static_cast<uint64_t>(m_input[m_inPos++]) << m_bitCount;
            m_bitCount += 8;
        }
        return true;
    }

    bool Bits(unsigned n, uint32_t& value)
    {
        if (n == 0) {
            value = 0;
            return true;
        }
        if (!Need(n))
            return false;
        value = static_cast<uint32_t>(m_bitBuf & ((1u << n) - 1));
        m_bitBuf >>= n;
        m_bitCount -= n;
        return true;
    }

    // Returns the symbol, or -1 without consuming bits when the input ended inside the code. Bits
    // above m_bitCount are zero, so the lookup is always defined, but its result counts only if
    // the whole code was really read.
    int Decode(const uint8_t* lookup, const Code* codes)
    {
        Need(kMaxCodeBits); // near the end fewer bits may exist: the code's own length is checked below
        int symbol = lookup[m_bitBuf & 0xFF];
        unsigned len = codes[symbol].length;
        if (len > m_bitCount)
            return -1;
        m_bitBuf >>= len;
        m_bitCount -= len;
        return symbol;
    }

    bool Put(uint8_t byte)
    {
        m_window[m_pos++] = byte;
        ++m_total;
        if (m_pos == kWindow) {
            // The pending bytes must go out before the move, because the window is reused from
            // kHistory on. The history kept at the front has then been written already, so
            // m_flushed starts behind it.
            if (!Flush())
                return false;
            std::memmove(m_window, m_window + kWindow - kHistory, kHistory);
            m_pos = kHistory;
            m_flushed = kHistory;
        }
        return true;
    }

    bool Flush()
    {
        // With nothing pending the callback is skipped, as a size of 0 after the call means that
        // the caller refused the data.
        if (m_pos == m_flushed)
            return true;
        unsigned size = static_cast<unsigned>(m_pos - m_flushed);
        m_write(reinterpret_cast<char*>(m_window + m_flushed), &size, m_param);
        m_flushed = m_pos;
        return size != 0;
    }

    DclReadFunction m_read;
    DclWriteFunction m_write;
    void* m_param;
    uint8_t m_input[4096];
    size_t m_inPos = 0, m_inLen = 0;
    bool m_inputEnded = false;
    uint64_t m_bitBuf = 0;
    unsigned m_bitCount = 0;
    uint8_t m_window[kWindow];
    size_t m_pos = 0, m_flushed = 0;
    uint64_t m_total = 0;
};

struct BoundedOutput {
    MemoryInput input;
    std::vector<uint8_t>* out;
    size_t limit;
};

// param is the whole BoundedOutput, as both callbacks receive the same pointer; ReadMemory needs
// just its input part.
unsigned ReadBounded(char* buffer, unsigned* size, void* param)
{
    return ReadMemory(buffer, size, &static_cast<BoundedOutput*>(param)->input);
}

void WriteBounded(char* buffer, unsigned* size, void* param)
{
    auto* o = static_cast<BoundedOutput*>(param);
    // out starts empty and grows only within limit, so the subtraction cannot wrap. A chunk is
    // stored whole or not at all.
    if (*size > o->limit - o->out->size()) {
        *size = 0;
        return;
    }
    o->out->insert(o->out->end(), reinterpret_cast<uint8_t*>(buffer), reinterpret_cast<uint8_t*>(buffer) + *size);
}

} // namespace

unsigned Explode(DclReadFunction read, DclWriteFunction write, char* /*workBuffer*/, void* param)
{
    if (!read || !write)
        return kDclAbort;
    // The input buffer and the window take 4096 + 20480 bytes, kept on the heap rather than on the
    // caller's stack.
    auto state = std::make_unique<Exploder>(read, write, param);
    return state->Run();
}

bool ExplodeBuffer(const void* data, size_t size, std::vector<uint8_t>& out, size_t maxOutput)
{
    out.clear();
    if (!data && size)
        return false;
    BoundedOutput o{{static_cast<const uint8_t*>(data), size, 0}, &out, maxOutput};
    return Explode(ReadBounded, WriteBounded, nullptr, &o) == kDclNoError;
}

} // namespace platform
