// The engine's save stream: its frame (magic, version, tag, trailer with length and CRC-32), the
// world's sections in the order they must be read back, and the restore that reads into a fresh
// world and keeps it only when every byte checked.
#include "engine/core/WorldSave.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <climits>
#include <cstddef>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "Utils/RandomGenerator.h"
#include "engine/core/DoctrineScript.h"
#include "engine/core/EngineLog.h"
#include "engine/core/OrderRecord.h"
#include "engine/core/ScheduledEvent.h"
#include "engine/core/SimEngine.h"
#include "engine/core/SimWorld.h"
#include "engine/platforms/AirFlows.h"
#include "engine/platforms/AirOperations.h"
#include "engine/platforms/AirStations.h"
#include "engine/platforms/LaunchLink.h"
#include "engine/platforms/ListSnapshot.h"
#include "engine/platforms/PlatformEvents.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/Sensor.h"
#include "engine/platforms/SideCommand.h"
#include "engine/platforms/SideTracks.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/Tactic.h"
#include "engine/platforms/Track.h"
#include "engine/platforms/WeaponMount.h"
#include "platform/ByteIO.h"
#include "simshared/EngineServices.h"
#include "simshared/motion/MemorySaveStream.h"

namespace WorldSave {

uint64_t Fnv1a64(const uint8_t* data, size_t size)
{
    uint64_t h = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 0x100000001B3ull;
    }
    return h;
}

namespace {

#if defined(__x86_64__)
// The CRC of a whole number of 16-byte blocks, at least four, by carry-less multiplication: four
// lanes of 128 bits folded forward 64 bytes a step, then into one lane, then reduced to 32 bits
// (Barrett). crc is the register as the table loop keeps it (inverted). Several times faster
// than the tables on a big world's stream.
#define VELMORA_FOLD_TARGET __attribute__((target("pclmul,sse4.1")))

VELMORA_FOLD_TARGET inline __m128i load(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// x times k folded onto the next block's bytes.
VELMORA_FOLD_TARGET inline __m128i fold(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x11), _mm_clmulepi64_si128(x, k, 0x00)), next);
}

VELMORA_FOLD_TARGET uint32_t Crc32Folded(const uint8_t* data, size_t size, uint32_t crc)
{
    alignas(16) static const uint64_t k1k2[2] = {0x0154442bd4, 0x01c6e41596};
    alignas(16) static const uint64_t k3k4[2] = {0x01751997d0, 0x00ccaa009e};
    alignas(16) static const uint64_t k5k0[2] = {0x0163cd6124, 0x0000000000};
    alignas(16) static const uint64_t poly[2] = {0x01db710641, 0x01f7011641};
    __m128i x1 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = load(data + 16), x3 = load(data + 32), x4 = load(data + 48);
    data += 64;
    size -= 64;
    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
    for (; size >= 64; data += 64, size -= 64) {
        x1 = fold(x1, k, load(data));
        x2 = fold(x2, k, load(data + 16));
        x3 = fold(x3, k, load(data + 32));
        x4 = fold(x4, k, load(data + 48));
    }
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
    x1 = fold(x1, k, x2);
    x1 = fold(x1, k, x3);
    x1 = fold(x1, k, x4);
    for (; size >= 16; data += 16, size -= 16)
        x1 = fold(x1, k, load(data));
    // 128 bits to 64, then Barrett to 32.
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    x2 = _mm_clmulepi64_si128(x1, k, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
    k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x00), x2);
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x10);
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, low32), k, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

bool CanFold()
{
    static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return can;
}
#undef VELMORA_FOLD_TARGET
#endif

} // namespace

uint32_t Crc32Tables(const uint8_t* data, size_t size, uint32_t crc)
{
    // Sixteen bytes a step through sixteen tables (table k: a byte followed by k zero bytes),
    // then the rest byte by byte: the same value as the one-table loop, several times faster.
    struct Tables {
        uint32_t v[16][256];
    };
    static const Tables t = [] {
        Tables t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t.v[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (int k = 1; k < 16; ++k)
                t.v[k][i] = (t.v[k - 1][i] >> 8) ^ t.v[0][t.v[k - 1][i] & 0xFF];
        return t;
    }();
    auto word = [](const uint8_t* p) {
        return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    };
    crc = ~crc;
    while (size >= 16) {
        const uint32_t w0 = crc ^ word(data), w1 = word(data + 4), w2 = word(data + 8), w3 = word(data + 12);
        crc = t.v[15][w0 & 0xFF] ^ t.v[14][(w0 >> 8) & 0xFF] ^ t.v[13][(w0 >> 16) & 0xFF] ^ t.v[12][w0 >> 24] ^
              t.v[11][w1 & 0xFF] ^ t.v[10][(w1 >> 8) & 0xFF] ^ t.v[9][(w1 >> 16) & 0xFF] ^ t.v[8][w1 >> 24] ^
              t.v[7][w2 & 0xFF] ^ t.v[6][(w2 >> 8) & 0xFF] ^ t.v[5][(w2 >> 16) & 0xFF] ^ t.v[4][w2 >> 24] ^
              t.v[3][w3 & 0xFF] ^ t.v[2][(w3 >> 8) & 0xFF] ^ t.v[1][(w3 >> 16) & 0xFF] ^ t.v[0][w3 >> 24];
        data += 16;
        size -= 16;
    }
    for (; size > 0; --size, ++data)
        crc = t.v[0][(crc ^ *data) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc)
{
#if defined(__x86_64__)
    if (size >= 64 && CanFold()) {
        const size_t blocks = size & ~size_t{15};
        crc = ~Crc32Folded(data, blocks, ~crc);
        data += blocks;
        size -= blocks;
    }
#endif
    return Crc32Tables(data, size, crc);
}

namespace {

constexpr char kMagic[4] = {'B', 'M', 'S', 'V'};

// Targets of tactics, requests and orders: a platform by its id, an airstrip by its id above
// kAirstripRef, a queue entry by its id above kEntryRef, a station by its id above kStationRef,
// a track by its key below -1, none -1. Before version 4 entries ran to the top of the range.
constexpr int32_t kAirstripRef = 0x10000;
constexpr int32_t kEntryRef = 0x20000;
constexpr int32_t kStationRef = 0x40000000;

int32_t TargetSaveId(const SimObject* target)
{
    if (!target)
        return -1;
    if (target->Kind() == SimPlatform::kKind)
        return static_cast<const SimPlatform*>(target)->engineId;
    if (target->Kind() == Track::kKind)
        return -2 - static_cast<const Track*>(target)->trackId;
    if (target->Kind() == Airstrip::kKind)
        return kAirstripRef + static_cast<const Airstrip*>(target)->airstripId;
    if (target->Kind() == AirstripEntry::kKind) {
        const int32_t id = static_cast<const AirstripEntry*>(target)->entryId;
        return id >= 0 && id < kStationRef - kEntryRef ? kEntryRef + id : -1;
    }
    if (target->Kind() == FlightRecord::kKind) {
        const int32_t id = static_cast<const FlightRecord*>(target)->recordId;
        return id > 0 && id <= INT32_MAX - kStationRef ? kStationRef + id : -1;
    }
    return -1;
}

// The last stream's length, written or read: the next one starts with room for about as much,
// so that a big world is not copied over and over as its buffer grows.
std::atomic<size_t> g_lastStreamBytes{0};

// The thread's save buffer, kept from one save to the next: a big world is written into memory
// already touched rather than into fresh pages each time (the engine thread saves and hashes
// the same world over and over).
thread_local std::vector<uint8_t> t_saveBuffer;
// The bytes a reading keeps: they grow without being cleared first, as the stream writes every
// one of them before it is looked at.
class KeptBytes {
public:
    const uint8_t* data() const { return m_data.get(); }
    uint8_t* data() { return m_data.get(); }
    size_t size() const { return m_size; }
    void clear() { m_size = 0; }
    void reserve(size_t n)
    {
        if (n > m_capacity)
            Reallocate(n);
    }
    // n more bytes at the end, to be written; answers where they start.
    uint8_t* Grow(size_t n)
    {
        if (n > m_capacity - m_size) [[unlikely]]
            Reallocate(std::max(2 * m_capacity, m_size + n));
        uint8_t* at = m_data.get() + m_size;
        m_size += n;
        return at;
    }
    // Back to the first n bytes (a read that failed).
    void Shrink(size_t n) { m_size = std::min(m_size, n); }
    void swap(KeptBytes& other)
    {
        m_data.swap(other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }

private:
    [[gnu::noinline]] void Reallocate(size_t capacity)
    {
        auto bigger = std::make_unique_for_overwrite<uint8_t[]>(capacity);
        if (m_size)
            std::memcpy(bigger.get(), m_data.get(), m_size);
        m_data = std::move(bigger);
        m_capacity = capacity;
    }
    std::unique_ptr<uint8_t[]> m_data;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// The same for the bytes a restore keeps for its check value.
thread_local KeptBytes t_restoreBuffer;

// Collects the stream in memory; the record saves write through it. The buffer grows ahead of
// the writes; Size() bytes of it are the stream.
class SaveOut final : public SaveStreamInterface {
public:
    SaveOut()
    {
        m_bytes.swap(t_saveBuffer);
        const size_t hint = g_lastStreamBytes.load(std::memory_order_relaxed) + 4096;
        if (m_bytes.size() < hint)
            m_bytes.resize(hint);
    }
    ~SaveOut() override
    {
        g_lastStreamBytes.store(m_used, std::memory_order_relaxed);
        m_bytes.swap(t_saveBuffer);
    }
    int32_t Read(void*, uint32_t) override { return 0; }
    int32_t Write(const void* buffer, uint32_t n) override
    {
        if (n)
            std::memcpy(Grow(n), buffer, n);
        return 1;
    }
    void Put(const platform::ByteWriter& w) { Write(w.Bytes().data(), static_cast<uint32_t>(w.Size())); }
    void I16(int16_t v) { Le(static_cast<uint16_t>(v), 2); }
    void U16(uint16_t v) { Le(v, 2); }
    void I32(int32_t v) { Le(static_cast<uint32_t>(v), 4); }
    void U32(uint32_t v) { Le(v, 4); }
    void U64(uint64_t v) { Le(v, 8); }
    void U8(uint8_t v) { *Grow(1) = v; }
    void F64(double d)
    {
        uint64_t u;
        std::memcpy(&u, &d, 8);
        U64(u);
    }
    void Text(const std::string& s)
    {
        I32(static_cast<int32_t>(s.size() + 1));
        Write(s.c_str(), static_cast<uint32_t>(s.size() + 1));
    }
    // Room for n bytes that the caller fills (Put32 for its 32-bit values).
    uint8_t* Room(size_t n) { return Grow(n); }
    static void Put32(uint8_t*& out, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            *out++ = static_cast<uint8_t>(v >> (8 * i));
    }
    size_t Size() const { return m_used; }
    const uint8_t* Data() const { return m_bytes.data(); }

private:
    // Every field passes here: the common case stays small enough to inline.
    uint8_t* Grow(size_t n)
    {
        if (n > m_bytes.size() - m_used) [[unlikely]]
            Enlarge(n);
        uint8_t* out = m_bytes.data() + m_used;
        m_used += n;
        return out;
    }
    [[gnu::noinline]] void Enlarge(size_t n) { m_bytes.resize(std::max(2 * m_bytes.size(), m_used + n)); }
    void Le(uint64_t v, int n)
    {
        uint8_t* out = Grow(static_cast<size_t>(n));
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out, &v, static_cast<size_t>(n));
        } else {
            for (int i = 0; i < n; ++i)
                out[i] = static_cast<uint8_t>(v >> (8 * i));
        }
    }
    std::vector<uint8_t> m_bytes;
    size_t m_used = 0;
};

// Reads the stream, counting what it reads; the first failure keeps its reason and offset. Every
// byte is kept, for the check value over all of them.
class SaveIn final : public SaveStreamInterface {
public:
    explicit SaveIn(SaveStreamInterface& source) : m_source(&source)
    {
        kept.swap(t_restoreBuffer);
        kept.clear();
        kept.reserve(g_lastStreamBytes.load(std::memory_order_relaxed) + 4096);
    }
    ~SaveIn() override { kept.swap(t_restoreBuffer); }
    SaveIn(const SaveIn&) = delete;
    SaveIn& operator=(const SaveIn&) = delete;
    int32_t Read(void* buffer, uint32_t n) override
    {
        if (failed || n == 0 || !buffer)
            return 0;
        if (m_source->Read(buffer, n) != 1) {
            Fail("the stream ends early");
            return 0;
        }
        Copy(kept.Grow(n), buffer, n);
        m_offset += n;
        return 1;
    }
    int32_t Write(const void*, uint32_t) override { return 0; }
    uint64_t Offset() const { return m_offset; }

    bool Fail(const std::string& why, int32_t status = kDamaged)
    {
        if (!failed) {
            failed = true;
            reason = why;
            failStatus = status;
            failOffset = Offset();
        }
        return false;
    }
    bool Bytes(void* out, uint32_t n) { return Read(out, n) == 1; }
    // The next n bytes where they lie in the kept bytes, valid until the next read; null when the
    // stream ends first.
    const uint8_t* View(uint32_t n)
    {
        if (failed)
            return nullptr;
        const size_t from = kept.size();
        if (n == 0)
            return kept.data() + from;
        kept.Grow(n);
        if (m_source->Read(kept.data() + from, n) != 1) {
            kept.Shrink(from);
            Fail("the stream ends early");
            return nullptr;
        }
        m_offset += n;
        return kept.data() + from;
    }
    // The fields are taken where they lie: a copy of each through Read cost more than the field.
    bool U8(uint8_t& v)
    {
        const uint8_t* b = View(1);
        if (!b)
            return false;
        v = b[0];
        return true;
    }
    bool U16(uint16_t& v)
    {
        const uint8_t* b = View(2);
        if (!b)
            return false;
        v = static_cast<uint16_t>(b[0] | b[1] << 8);
        return true;
    }
    bool I16(int16_t& v)
    {
        uint16_t u;
        if (!U16(u))
            return false;
        v = static_cast<int16_t>(u);
        return true;
    }
    bool U32(uint32_t& v)
    {
        const uint8_t* b = View(4);
        if (!b)
            return false;
        v = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
        return true;
    }
    bool I32(int32_t& v)
    {
        uint32_t u;
        if (!U32(u))
            return false;
        v = static_cast<int32_t>(u);
        return true;
    }
    bool U64(uint64_t& v)
    {
        uint32_t lo, hi;
        if (!U32(lo) || !U32(hi))
            return false;
        v = lo | static_cast<uint64_t>(hi) << 32;
        return true;
    }
    bool F64(double& d)
    {
        uint64_t u;
        if (!U64(u))
            return false;
        std::memcpy(&d, &u, 8);
        return std::isfinite(d) || Fail("a value that is not a number");
    }
    // A count in 0..bound.
    bool Count(int32_t& n, int32_t bound, const char* what)
    {
        if (!I32(n))
            return false;
        return (n >= 0 && n <= bound) || Fail(std::string("a count of ") + what + " out of bounds");
    }
    bool Tag(uint16_t expected)
    {
        uint16_t t;
        if (!U16(t))
            return false;
        return t == expected || Fail("a section tag that does not match");
    }
    // Present (1) or absent (-1); anything else is damage.
    bool Present(bool& present)
    {
        int32_t marker;
        if (!I32(marker))
            return false;
        if (marker != 1 && marker != -1)
            return Fail("a presence marker that is neither 1 nor -1");
        present = marker == 1;
        return true;
    }
    bool Text(std::string& s)
    {
        int32_t n;
        if (!Count(n, kMaxText, "text bytes"))
            return false;
        if (n == 0) {
            s.clear();
            return true;
        }
        // Taken where it lies: most texts are short names, and a copy of each cost an allocation.
        const uint8_t* b = View(static_cast<uint32_t>(n));
        if (!b)
            return false;
        if (b[n - 1] != 0)
            return Fail("a text without its terminating zero");
        s.assign(reinterpret_cast<const char*>(b));
        return true;
    }
    // A record read failed inside its own reader: the stream's failure holds if there was one.
    bool Record(bool ok, const char* what) { return ok || Fail(std::string("a damaged ") + what + " record"); }

    bool failed = false;
    int32_t failStatus = kDone;
    std::string reason;
    uint64_t failOffset = 0;
    KeptBytes kept;

private:
    // The records read most fields one at a time through Read: those sizes copy inline, not
    // through a library call each.
    static void Copy(void* to, const void* from, uint32_t n)
    {
        switch (n) {
        case 1:
            std::memcpy(to, from, 1);
            break;
        case 2:
            std::memcpy(to, from, 2);
            break;
        case 4:
            std::memcpy(to, from, 4);
            break;
        case 8:
            std::memcpy(to, from, 8);
            break;
        default:
            std::memcpy(to, from, n);
        }
    }
    SaveStreamInterface* m_source;
    uint64_t m_offset = 0;
};

// ---------------------------------------------------------------------------------------------
// Saving

std::vector<SimPlatform*> PlatformsById(SimWorld& w)
{
    std::vector<SimPlatform*> all;
    for (auto& [id, p] : w.platformsById)
        all.push_back(p);
    return all;
}

void SaveTransient(SaveOut& o, const Transient& t)
{
    o.F64(t.startTime);
    o.F64(t.duration);
    o.U16(t.id);
    o.I16(t.value);
    o.U8(t.level);
    o.U8(t.persistent);
    o.U8(t.emission);
    o.U8(0);
    o.I32(t.x);
    o.I32(t.y);
    o.U32(0);
}

bool RestoreTransient(SaveIn& in, Transient& t)
{
    uint8_t persistent, emission, pad;
    uint32_t reserved;
    return in.F64(t.startTime) && in.F64(t.duration) && in.U16(t.id) && in.I16(t.value) && in.U8(t.level) &&
           in.U8(persistent) && in.U8(emission) && in.U8(pad) && in.I32(t.x) && in.I32(t.y) && in.U32(reserved) &&
           ((t.persistent = persistent != 0), (t.emission = emission != 0), true);
}

void SaveRequest(SaveOut& o, const TacticRequest& r)
{
    o.U8(r.blending);
    o.U8(r.noBlend);
    o.I32(r.value);
    o.I32(r.priority);
    o.I32(r.tacticId);
    o.F64(r.expiry);
    o.I32(TargetSaveId(r.target));
}

// The platform's own fields, one by one (the host and formation as ids).
void SavePlatformFields(SaveOut& o, SimPlatform& p)
{
    o.I16(p.side);
    o.I32(p.significance);
    o.U32(p.flags);
    o.U32(p.controlFlags);
    o.Write(p.identifiedBy, sizeof p.identifiedBy);
    for (double v : {p.lastUpdateTime, p.doctrineHoldTime})
        o.F64(v);
    o.U8(p.doctrinePriority);
    o.U16(p.formationGuide);
    o.U16(p.formationFollower);
    for (double v : {p.stationBearing, p.stationHeight, p.stationRange})
        o.F64(v);
    o.U8(p.replanRoute);
    o.U8(p.replanUserOrders);
    o.U8(p.replanMissionOrders);
    o.U16(p.launchesLeft);
    for (double v : {p.launchTime, p.launchWindowEnd, p.searchArea[0], p.searchArea[1], p.searchArea[2], p.searchArea[3]})
        o.F64(v);
    o.I32(p.missionRole);
    o.I32(p.buoysLeft);
    o.U8(p.announced);
    o.U16(p.strength);
    o.U16(p.warhead);
    o.F64(p.dwellUntil);
    o.F64(p.damageCheckTime);
    for (int32_t v : {p.removalReason, p.lastHitSource, p.lastHitShooter, p.launchTrackId, p.launchMountId,
                      p.launchStoreIndex, p.routeOrderKind, p.routeOrderParam, p.routeOrderMode})
        o.I32(v);
    o.Write(p.groupWeights, sizeof p.groupWeights);
    for (int32_t v : p.profileValues)
        o.I32(v);
    o.I32(p.trailSpan);
    o.I32(p.trailLength);
    o.U16(p.hostId);
    float level = p.sourceLevel;
    uint32_t levelBits;
    std::memcpy(&levelBits, &level, 4);
    o.U32(levelBits);
}

bool RestorePlatformFields(SaveIn& in, SimPlatform& p)
{
    uint8_t replan[3], announced;
    uint32_t levelBits;
    double searchArea[4];
    int32_t ints[9];
    bool ok = in.I16(p.side) && in.I32(p.significance) && in.U32(p.flags) && in.U32(p.controlFlags) &&
              in.Bytes(p.identifiedBy, sizeof p.identifiedBy) && in.F64(p.lastUpdateTime) &&
              in.F64(p.doctrineHoldTime) && in.U8(p.doctrinePriority) && in.U16(p.formationGuide) &&
              in.U16(p.formationFollower) && in.F64(p.stationBearing) && in.F64(p.stationHeight) &&
              in.F64(p.stationRange) && in.U8(replan[0]) && in.U8(replan[1]) && in.U8(replan[2]) &&
              in.U16(p.launchesLeft) && in.F64(p.launchTime) && in.F64(p.launchWindowEnd) && in.F64(searchArea[0]) &&
              in.F64(searchArea[1]) && in.F64(searchArea[2]) && in.F64(searchArea[3]) && in.I32(p.missionRole) &&
              in.I32(p.buoysLeft) && in.U8(announced) && in.U16(p.strength) && in.U16(p.warhead) &&
              in.F64(p.dwellUntil) && in.F64(p.damageCheckTime);
    for (int32_t& v : ints)
        ok = ok && in.I32(v);
    ok = ok && in.Bytes(p.groupWeights, sizeof p.groupWeights);
    for (int32_t& v : p.profileValues)
        ok = ok && in.I32(v);
    ok = ok && in.I32(p.trailSpan) && in.I32(p.trailLength) && in.U16(p.hostId) && in.U32(levelBits);
    if (!ok)
        return false;
    if ((p.flags & SimPlatform::kGuided) && !p.WeaponByRecord())
        p.engine.World().guidedBeyondRecords = true;
    if (p.side < 0 || p.side > SimPlatform::kNoSide)
        return in.Fail("a platform's side out of range");
    // The trail ring is indexed by these: a length the platform cannot have is damage.
    if (p.trailLength < 0 || p.trailLength > 10000 || p.trailSpan < 0)
        return in.Fail("a platform's trail length out of range");
    p.replanRoute = replan[0] != 0;
    p.replanUserOrders = replan[1] != 0;
    p.replanMissionOrders = replan[2] != 0;
    std::memcpy(p.searchArea, searchArea, sizeof searchArea);
    p.announced = announced != 0;
    p.removalReason = ints[0];
    p.lastHitSource = ints[1];
    p.lastHitShooter = ints[2];
    p.launchTrackId = ints[3];
    p.launchMountId = ints[4];
    p.launchStoreIndex = ints[5];
    p.routeOrderKind = ints[6];
    p.routeOrderParam = ints[7];
    p.routeOrderMode = ints[8];
    std::memcpy(&p.sourceLevel, &levelBits, 4);
    return true;
}

// Orders without the dead flag, in list order.
void SaveOrders(SaveOut& o, CursorList<OrderRecord>& list, uint16_t tag)
{
    std::vector<OrderRecord*> live;
    list.PushCursor();
    list.Rewind();
    while (OrderRecord* r = list.Next())
        if (!(r->flags & OrderRecord::kDead))
            live.push_back(r);
    list.PopCursor();
    o.I32(static_cast<int32_t>(live.size()));
    for (OrderRecord* r : live)
        r->Save(o, tag, TargetSaveId);
}

int32_t TacticKindIndex(SimWorld& w, const Tactic& t)
{
    for (size_t i = 0; i < w.tactics.size(); ++i)
        if (w.tactics[i]->Name() == t.Name())
            return static_cast<int32_t>(i);
    return -1;
}

void SaveTactic(SaveOut& o, SimWorld& w, const Tactic& t, uint16_t tag)
{
    o.I32(TacticKindIndex(w, t));
    t.Save(o, tag, TargetSaveId(t.target));
}

// An airstrip: its id, its record, the pattern points as the host's heading last turned them,
// the slots, the queue and the pattern's tactic. An entry's order is not written here: it
// travels in its aircraft's lists and names the entry as its guide.
// The aircraft's order lists, in the numbering the dead entry orders are saved with.
std::array<CursorList<OrderRecord>*, 3> OrderLists(SimPlatform& p)
{
    return {&p.userOrders, &p.route, &p.missionOrders};
}

// A queue entry's order that was killed but still stands in its aircraft's list: the lists'
// records leave dead orders out, so the entry carries it, with the list and the number of live
// orders before it, and whether the airstrip still hears of its end. -1 when there is none.
void SaveDeadEntryOrder(SaveOut& o, const Airstrip& a, const AirstripEntry& e, uint16_t tag)
{
    OrderRecord* order = e.order;
    if (order && (order->flags & OrderRecord::kDead) && e.aircraft) {
        const auto lists = OrderLists(*e.aircraft);
        for (int32_t l = 0; l < 3; ++l) {
            CursorList<OrderRecord>& list = *lists[static_cast<size_t>(l)];
            int32_t live = 0;
            bool found = false;
            list.PushCursor();
            list.Rewind();
            while (OrderRecord* r = list.Next()) {
                if (r == order) {
                    found = true;
                    break;
                }
                if (!(r->flags & OrderRecord::kDead))
                    ++live;
            }
            list.PopCursor();
            if (!found)
                continue;
            o.I32(l);
            o.I32(live);
            order->Save(o, tag, TargetSaveId);
            o.U8(a.IsLinked(order) ? 1 : 0);
            return;
        }
    }
    o.I32(-1);
}

void SaveAirstrip(SaveOut& o, const Airstrip& a, uint16_t tag)
{
    o.U16(a.airstripId);
    o.I32(a.databaseIndex);
    for (const double* points : {a.alignedX, a.alignedY, a.alignedZ})
        for (int i = 0; i < 6; ++i)
            o.F64(points[i]);
    for (int32_t id : a.aircraftIds)
        o.I32(id);
    o.I32(static_cast<int32_t>(a.entries.size()));
    for (const auto& e : a.entries) {
        o.I32(e->entryId);
        o.U32(e->entryFlags);
        o.F64(e->range);
        o.F64(e->readyAt);
        o.U8(e->fuelRatio);
        o.I32(e->aircraft ? e->aircraft->engineId : -1);
        o.U8(e->aircraft && e->aircraft->IsLinked(&a) ? 1 : 0);
        SaveDeadEntryOrder(o, a, *e, tag);
    }
    a.commandTactic.Save(o, tag, TargetSaveId(a.commandTactic.target));
    o.U16(tag);
}

// A trail point's six integers lie one after the other, as the stream has them.
constexpr bool kTrailIntsPacked = offsetof(SimPlatform::TrailPoint, id) == 4 &&
                                  offsetof(SimPlatform::TrailPoint, x) == 8 &&
                                  offsetof(SimPlatform::TrailPoint, y) == 12 &&
                                  offsetof(SimPlatform::TrailPoint, z) == 16 &&
                                  offsetof(SimPlatform::TrailPoint, cellKey) == 20;

void SavePlatformC(SaveOut& o, SimWorld& w, SimPlatform& p, uint16_t tag)
{
    p.SaveBase(o, tag);
    SavePlatformFields(o, p);
    o.U16(tag);
    PlatformMotion* motion = p.Motion();
    o.I32(motion ? 1 : -1);
    if (motion)
        motion->Save(o, tag);
    o.U16(tag);
    o.I32(static_cast<int32_t>(p.mounts.size()));
    for (const auto& m : p.mounts) {
        o.I16(m->launcherIndex);
        o.I32(m->mountId);
        o.I16(m->mountNumber);
        m->Save(o, tag);
    }
    o.U16(tag);
    for (const auto* d : {&p.doctrine, &p.pendingDoctrine}) {
        o.I32(*d ? 1 : -1);
        if (*d) {
            o.Text((*d)->Name());
            (*d)->SaveVariables(o);
        }
    }
    o.Text(p.doctrineName);
    o.Text(p.pendingDoctrineName);
    o.U16(tag);
    o.I32(p.tacticList.Count());
    p.tacticList.PushCursor();
    p.tacticList.Rewind();
    while (Tactic* t = p.tacticList.Next())
        SaveTactic(o, w, *t, tag);
    p.tacticList.PopCursor();
    o.U16(tag);
    o.I32(p.transients.Count());
    p.transients.PushCursor();
    p.transients.Rewind();
    while (Transient* t = p.transients.Next())
        SaveTransient(o, *t);
    p.transients.PopCursor();
    o.U16(tag);
    o.I32(static_cast<int32_t>(p.trail.size()));
    // The trail is most of a platform's bytes: written in one piece.
    constexpr size_t kTrailPointBytes = 6 * 4 + 1;
    uint8_t* out = o.Room(p.trail.size() * kTrailPointBytes);
    for (const SimPlatform::TrailPoint& t : p.trail) {
        if constexpr (std::endian::native == std::endian::little && kTrailIntsPacked) {
            std::memcpy(out, &t.time, 6 * 4);
            out += 6 * 4;
        } else {
            for (int32_t v : {t.time, t.id, t.x, t.y, t.z, t.cellKey})
                SaveOut::Put32(out, static_cast<uint32_t>(v));
        }
        *out++ = t.used;
    }
    o.I32(p.trailOldest);
    o.I32(p.trailNewest);
    o.U16(tag);
    SaveOrders(o, p.userOrders, tag);
    SaveOrders(o, p.route, tag);
    SaveOrders(o, p.missionOrders, tag);
    o.I32(p.currentOrders == &p.userOrders ? 1 : p.currentOrders == &p.missionOrders ? 2 : 0);
    o.U16(tag);
    o.I32(p.embarked.Count());
    p.embarked.PushCursor();
    p.embarked.Rewind();
    while (SimPlatform* e = p.embarked.Next()) {
        o.I32(e->engineId);
        o.I32(e->alertRecord ? 1 : -1);
        if (e->alertRecord)
            e->alertRecord->Save(o, tag);
    }
    p.embarked.PopCursor();
    o.U16(tag);
    o.I32(p.alert15Count);
    o.I32(p.alert5Count);
    o.I32(static_cast<int32_t>(p.airstrips.size()));
    for (const auto& a : p.airstrips)
        SaveAirstrip(o, *a, tag);
    o.U16(tag);
    o.I32(p.timedTactic ? 1 : -1);
    if (p.timedTactic)
        SaveTactic(o, w, *p.timedTactic, tag);
    o.F64(p.timedTacticRemaining);
    o.U16(tag);
    for (const TacticRequest* r : {&p.courseRequest, &p.blendedCourseRequest, &p.altCourseRequest, &p.speedRequest,
                                   &p.heightRequest, &p.pitchRequest})
        SaveRequest(o, *r);
    o.U16(tag);
}

// A running air traffic flow: its lines, its launch bookkeeping, its host and what it has left.
void SaveFlow(SaveOut& o, const WorldObjectRecord& f, uint16_t tag)
{
    o.U16(f.objectId);
    o.I32(f.launchesPerHour);
    for (double v : {f.startX, f.startY, f.endX, f.endY, f.lineWidth, f.heightTop, f.heightBottom, f.firstLaunchAt,
                     f.bearing, f.nextLaunchAt})
        o.F64(v);
    o.I32(f.launchCount);
    o.U8(f.firstPending);
    o.U8(f.startOffMap);
    o.U8(f.done);
    o.I32(f.host ? f.host->engineId : -1);
    o.I32(static_cast<int32_t>(f.entries.size()));
    for (const WorldObjectRecord::Entry& e : f.entries) {
        o.I16(e.entityIndex);
        o.I32(e.left);
    }
    o.U16(tag);
}

// The stations kept relative to leaders: for each leader that has any, its id, the number of
// its records and whether the first is its own, then the records in the leader's order.
void SaveStations(SaveOut& o, const std::vector<SimPlatform*>& all, uint16_t tag)
{
    int32_t leaders = 0;
    for (SimPlatform* p : all)
        leaders += FlightRecordsOf(*p).empty() ? 0 : 1;
    o.I32(leaders);
    for (SimPlatform* p : all) {
        const std::vector<FlightRecord*> records = FlightRecordsOf(*p);
        if (records.empty())
            continue;
        o.I32(p->engineId);
        o.I32(static_cast<int32_t>(records.size()));
        o.U8(records.front()->own ? 1 : 0);
        for (const FlightRecord* r : records)
            r->Save(o, tag);
    }
    o.U16(tag);
}

void SaveWorldBody(SaveOut& o, SimEngine& engine, uint16_t tag)
{
    SimWorld& w = engine.World();
    for (double v : {w.clockTime, w.now, w.motionDefaults[0], w.motionDefaults[1], w.motionDefaults[2],
                     w.motionDefaults[3]})
        o.F64(v);
    o.U16(tag);
    const std::vector<SimPlatform*> all = PlatformsById(w);
    // Section A: what other records refer to.
    o.I32(static_cast<int32_t>(all.size()));
    for (SimPlatform* p : all) {
        o.U16(p->engineId);
        o.I16(p->entityIndex);
        o.U8(p->EngineControlled());
        o.I32(p->sensors.Count());
        p->sensors.PushCursor();
        p->sensors.Rewind();
        while (Sensor* s = p->sensors.Next())
            s->SaveState(o, tag);
        p->sensors.PopCursor();
        o.U16(tag);
    }
    o.U16(tag);
    // The world's list order, which the sweeps and the passes walk.
    o.I32(w.platforms.Count());
    w.platforms.PushCursor();
    w.platforms.Rewind();
    while (SimPlatform* p = w.platforms.Next()) {
        o.U16(p->engineId);
        // Its cell in the spatial registry (key 0: not filed).
        const SpatialRegistry::Cell* cell = p->spatialItem.cellKey ? w.registry.FindCell(p->spatialItem.cellKey) : nullptr;
        o.U32(cell ? cell->key : 0);
        for (int32_t v : {cell ? cell->x : 0, cell ? cell->y : 0, cell ? cell->z : 0})
            o.I32(v);
    }
    w.platforms.PopCursor();
    o.U16(tag);
    // The commanders and their pictures, which the contacts below may name.
    for (auto& side : w.sideCommands)
        side->Save(o, tag);
    o.U16(tag);
    // Section B: the contacts. A track is written whole by its first holder and named by its
    // place among the whole ones after that; a track of a side's picture by side and key.
    std::map<const Track*, int32_t> written;
    o.I32(static_cast<int32_t>(all.size()));
    for (SimPlatform* p : all) {
        o.I32(p->engineId);
        o.I32(p->targets.Count());
        p->targets.PushCursor();
        p->targets.Rewind();
        while (Track* t = p->targets.Next()) {
            int heldBy = -1;
            for (int side = 0; side < 8 && heldBy < 0; ++side)
                if (w.sideTracks[side].Holds(t))
                    heldBy = side;
            if (heldBy >= 0) {
                o.I16(-2);
                o.I32(heldBy);
                o.I32(t->trackId);
            } else if (auto it = written.find(t); it != written.end()) {
                o.I16(-1);
                o.I32(it->second);
            } else {
                const int32_t index = static_cast<int32_t>(written.size());
                written[t] = index;
                o.I16(1);
                t->SaveState(o, tag);
            }
        }
        p->targets.PopCursor();
        o.U16(tag);
    }
    o.U16(tag);
    o.I32(static_cast<int32_t>(all.size()));
    for (SimPlatform* p : all) {
        o.I32(p->engineId);
        SavePlatformC(o, w, *p, tag);
    }
    o.U16(tag);
    SaveStations(o, all, tag);
    // The world's tactics: the evaluations leave their priorities and values in them.
    o.I32(static_cast<int32_t>(w.tactics.size()));
    for (const auto& t : w.tactics)
        t->Save(o, tag, TargetSaveId(t->target));
    o.U16(tag);
    o.I32(static_cast<int32_t>(w.transients.size()));
    for (const Transient& t : w.transients)
        SaveTransient(o, t);
    o.U16(tag);
    o.I32(static_cast<int32_t>(w.airObjects.size()));
    for (const auto& f : w.airObjects)
        SaveFlow(o, *f, tag);
    o.U16(tag);
    o.I32(w.nextPlatformId);
    o.I32(LastSensorId());
    o.I32(GetNextTrackId());
    o.I32(w.mountIdCounter);
    o.U16(Tactic::IdCounter());
    o.U16(w.PeekTransientId());
    o.U16(Airstrip::AirstripCounter());
    o.I32(Airstrip::EntryCounter());
    o.I32(FlightRecord::Counter());
    RandomGenerator* random = engine.Random();
    o.I32(random ? 1 : -1);
    if (random) {
        uint8_t state[RandomGenerator::kStateBytes];
        random->SaveState(state);
        o.Write(state, sizeof state);
    }
    o.U16(tag);
    std::vector<ScheduledEvent*> events;
    engine.Events().ForEachInSaveOrder([&](ScheduledEvent& e) { events.push_back(&e); });
    o.I32(static_cast<int32_t>(events.size()));
    for (ScheduledEvent* e : events)
        e->Save(o, tag);
    o.U16(tag);
}

// ---------------------------------------------------------------------------------------------
// Restoring

struct RestoreContext {
    SimEngine& engine;
    SimWorld& world;
    SaveIn& in;
    uint16_t tag;
    std::vector<Track*> wholeTracks;
    struct PendingLink {
        SimObject* holder; // a tactic or null for a request
        TacticRequest* request;
        SimPlatform* platform;
        int32_t saveId;
    };
    std::vector<PendingLink> pendingLinks;
    // The restored airstrips and queue entries by their ids, for the targets that name them.
    std::map<uint16_t, Airstrip*> airstrips;
    std::map<int32_t, AirstripEntry*> entries;
    std::map<int32_t, FlightRecord*> stations;
    uint32_t version = kVersion;
    // Dead queue entry orders, put back in their aircraft's lists once every platform is read.
    struct DeadEntryOrder {
        Airstrip* airstrip;
        AirstripEntry* entry;
        int32_t list;
        int32_t liveBefore;
        std::unique_ptr<OrderRecord> order;
        bool linked;
    };
    std::vector<DeadEntryOrder> deadEntryOrders;
    // Above every mount id filed in the world (the reading's world starts with none; raised by
    // each mount read): mounts come in rising order of id, and one above it cannot be taken already.
    int64_t mountIdsBelow = INT64_MIN;
};

// Through the world's id array rather than its map: every event, contact and record names its
// platform by id. While restoring, the array answers removed platforms too, as the map does.
SimPlatform* FindById(SimWorld& w, int32_t id)
{
    return w.FindPlatform(id);
}

Track* FindTrackByKey(SimWorld& w, SimPlatform* prefer, int32_t key)
{
    auto search = [key](CursorList<Track>& list) -> Track* {
        list.PushCursor();
        list.Rewind();
        Track* found = nullptr;
        while (Track* t = list.Next())
            if (t->trackId == key) {
                found = t;
                break;
            }
        list.PopCursor();
        return found;
    };
    if (prefer)
        if (Track* t = search(prefer->targets))
            return t;
    for (auto& side : w.sideTracks)
        if (Track* t = search(side.tracks))
            return t;
    for (auto& [id, p] : w.platformsById)
        if (Track* t = search(p->targets))
            return t;
    return nullptr;
}

bool ResolveTarget(RestoreContext& c, SimPlatform* platform, int32_t saveId, SimObject*& out)
{
    out = nullptr;
    if (saveId == -1)
        return true;
    if (saveId >= kStationRef && c.version >= 4) {
        auto it = c.stations.find(saveId - kStationRef);
        out = it == c.stations.end() ? nullptr : it->second;
        return out || c.in.Fail("a target station that does not exist");
    }
    if (saveId >= kEntryRef) {
        auto it = c.entries.find(saveId - kEntryRef);
        out = it == c.entries.end() ? nullptr : it->second;
        return out || c.in.Fail("a target queue entry that does not exist");
    }
    if (saveId >= kAirstripRef) {
        auto it = c.airstrips.find(static_cast<uint16_t>(saveId - kAirstripRef));
        out = it == c.airstrips.end() ? nullptr : it->second;
        return out || c.in.Fail("a target airstrip that does not exist");
    }
    if (saveId >= 0) {
        out = FindById(c.world, saveId);
        return out || c.in.Fail("a target platform that does not exist");
    }
    out = FindTrackByKey(c.world, platform, -2 - saveId);
    return out || c.in.Fail("a target track key that does not exist");
}

bool RelinkOrders(RestoreContext& c, SimPlatform* p, CursorList<OrderRecord>& list)
{
    std::vector<OrderRecord*> orders;
    list.PushCursor();
    list.Rewind();
    while (OrderRecord* r = list.Next())
        orders.push_back(r);
    list.PopCursor();
    for (OrderRecord* r : orders) {
        for (auto [ref, linked, slot] : {std::tuple{r->savedTargetRef, r->savedTargetLinked, &r->target},
                                         std::tuple{r->savedGuideRef, r->savedGuideLinked, &r->guide}}) {
            if (ref == -1)
                continue;
            if (!ResolveTarget(c, p, ref, *slot))
                return false;
            if (linked)
                r->Link(*slot);
        }
        r->savedTargetRef = r->savedGuideRef = -1;
        if (!RelinkOrders(c, p, r->subRoute))
            return false;
    }
    return true;
}

bool RestoreTactic(RestoreContext& c, SimPlatform& p, std::unique_ptr<Tactic>& out)
{
    int32_t kind, saveId;
    if (!c.in.I32(kind))
        return false;
    if (kind < -1 || kind >= static_cast<int32_t>(c.world.tactics.size()))
        return c.in.Fail("a tactic of a kind that does not exist");
    const Tactic* model = kind >= 0 ? c.world.tactics[kind].get() : nullptr;
    // A name no kind of the table has: an empty one would be taken for the table's unnamed
    // weapon-run tactic when the world is saved again.
    auto t = std::make_unique<Tactic>(model ? model->priority : 0, model ? model->Name() : "unlisted");
    if (!c.in.Record(t->Restore(c.in, c.tag, &saveId), "tactic"))
        return false;
    c.pendingLinks.push_back({t.get(), nullptr, &p, saveId});
    out = std::move(t);
    return true;
}

bool RestoreOrders(RestoreContext& c, CursorList<OrderRecord>& list)
{
    int32_t n;
    if (!c.in.Count(n, kMaxOrders, "orders"))
        return false;
    for (int32_t i = 0; i < n; ++i) {
        OrderRecord* r = OrderRecord::Restore(c.in, c.tag, &c.world);
        if (!c.in.Record(r != nullptr, "order"))
            return false;
        list.Append(r);
    }
    return true;
}

bool RestoreDeadEntryOrder(RestoreContext& c, Airstrip& a, AirstripEntry& e)
{
    SaveIn& in = c.in;
    int32_t list;
    if (!in.I32(list))
        return false;
    if (list == -1)
        return true;
    if (list < 0 || list > 2 || !e.aircraft)
        return in.Fail("a dead queue order in a list that does not exist");
    int32_t liveBefore;
    if (!in.Count(liveBefore, kMaxOrders, "orders before a dead queue order"))
        return false;
    std::unique_ptr<OrderRecord> order(OrderRecord::Restore(in, c.tag, &c.world));
    if (!in.Record(order != nullptr, "order"))
        return false;
    uint8_t linked;
    if (!in.U8(linked))
        return false;
    if (!(order->flags & OrderRecord::kDead) || order->owner != e.aircraft)
        return in.Fail("a dead queue order that is not its aircraft's dead order");
    c.deadEntryOrders.push_back({&a, &e, list, liveBefore, std::move(order), linked != 0});
    return true;
}

// Puts each dead queue entry order back after as many live orders as it had before it.
bool PlaceDeadEntryOrders(RestoreContext& c)
{
    for (RestoreContext::DeadEntryOrder& d : c.deadEntryOrders) {
        CursorList<OrderRecord>& list = *OrderLists(*d.entry->aircraft)[static_cast<size_t>(d.list)];
        OrderRecord* after = nullptr;
        int32_t live = 0;
        list.PushCursor();
        list.Rewind();
        while (OrderRecord* r = list.Next()) {
            if (live == d.liveBefore && !(r->flags & OrderRecord::kDead))
                break;
            if (!(r->flags & OrderRecord::kDead))
                ++live;
            after = r;
        }
        list.PopCursor();
        if (live != d.liveBefore)
            return c.in.Fail("a dead queue order beyond the end of its list");
        OrderRecord* order = d.order.release();
        if (after)
            list.InsertAfter(order, after);
        else
            list.Prepend(order);
        d.entry->order = order;
        if (d.linked)
            d.airstrip->Link(order);
    }
    c.deadEntryOrders.clear();
    return true;
}

bool RestoreAirstrip(RestoreContext& c, SimPlatform& p, Airstrip& a)
{
    SaveIn& in = c.in;
    uint16_t id;
    int32_t index, n;
    if (!in.U16(id) || !in.I32(index))
        return false;
    if (index != a.databaseIndex)
        return in.Fail("an airstrip record of another airstrip");
    if (!c.airstrips.emplace(id, &a).second)
        return in.Fail("an airstrip id given twice");
    a.airstripId = id;
    for (double* points : {a.alignedX, a.alignedY, a.alignedZ})
        for (int i = 0; i < 6; ++i)
            if (!in.F64(points[i]))
                return false;
    for (int32_t& slot : a.aircraftIds) {
        if (!in.I32(slot))
            return false;
        if (slot < -1 || slot > 0xFFFF)
            return in.Fail("an airstrip slot that holds no platform id");
    }
    if (!in.Count(n, kMaxPlatforms, "queued aircraft"))
        return false;
    a.entries.clear();
    for (int32_t i = 0; i < n; ++i) {
        auto e = std::make_unique<AirstripEntry>();
        int32_t aircraft;
        uint8_t linked;
        if (!in.I32(e->entryId) || !in.U32(e->entryFlags) || !in.F64(e->range) || !in.F64(e->readyAt) ||
            !in.U8(e->fuelRatio) || !in.I32(aircraft) || !in.U8(linked))
            return false;
        if (e->entryId < 0 || !c.entries.emplace(e->entryId, e.get()).second)
            return in.Fail("a queue entry id given twice");
        if (aircraft != -1) {
            e->aircraft = FindById(c.world, aircraft);
            if (!e->aircraft || e->aircraft == &p)
                return in.Fail("a queued aircraft that does not exist");
            if (linked)
                e->aircraft->Link(&a);
        }
        if (c.version >= 3 && !RestoreDeadEntryOrder(c, a, *e))
            return false;
        a.entries.push_back(std::move(e));
    }
    int32_t saveId;
    if (!in.Record(a.commandTactic.Restore(in, c.tag, &saveId), "tactic"))
        return false;
    c.pendingLinks.push_back({&a.commandTactic, nullptr, &p, saveId});
    return in.Tag(c.tag);
}

bool RestorePlatformC(RestoreContext& c, SimPlatform& p)
{
    SaveIn& in = c.in;
    SimWorld& w = c.world;
    bool present;
    if (!in.Record(p.RestoreBase(in), "platform") || !RestorePlatformFields(in, p) || !in.Tag(c.tag))
        return false;
    if (!in.Present(present))
        return false;
    if (present != (p.Motion() != nullptr))
        return in.Fail("a motion record where the platform has none");
    if (present && !in.Record(p.Motion()->Restore(in, c.tag), "motion"))
        return false;
    int32_t n;
    if (!in.Tag(c.tag) || !in.Count(n, 64, "mounts"))
        return false;
    for (int32_t i = 0; i < n; ++i) {
        int16_t launcherIndex, number;
        int32_t mountId;
        if (!in.I16(launcherIndex) || !in.I32(mountId) || !in.I16(number))
            return false;
        if (!w.LauncherTable().At(launcherIndex))
            return in.Fail("a mount of a launcher that does not exist");
        if (mountId < c.mountIdsBelow && w.weaponMounts.count(mountId))
            return in.Fail("a mount id given twice");
        c.mountIdsBelow = std::max<int64_t>(c.mountIdsBelow, int64_t{mountId} + 1);
        // Its magazine and flags are read from its record below.
        auto m = std::make_unique<WeaponMount>(p, launcherIndex, mountId, number, false);
        if (!in.Record(m->Restore(in, c.tag), "mount"))
            return false;
        p.mounts.push_back(std::move(m));
    }
    if (!in.Tag(c.tag))
        return false;
    for (std::unique_ptr<DoctrineScript>* d : {&p.doctrine, &p.pendingDoctrine}) {
        if (!in.Present(present))
            return false;
        d->reset();
        if (!present)
            continue;
        std::string name;
        if (!in.Text(name))
            return false;
        *d = std::make_unique<DoctrineScript>(p, name, nullptr);
        if (!in.Record((*d)->RestoreVariables(in), "doctrine"))
            return false;
    }
    if (!in.Text(p.doctrineName) || !in.Text(p.pendingDoctrineName) || !in.Tag(c.tag))
        return false;
    if (!in.Count(n, 1000, "tactics"))
        return false;
    for (int32_t i = 0; i < n; ++i) {
        std::unique_ptr<Tactic> t;
        if (!RestoreTactic(c, p, t))
            return false;
        p.tacticList.Append(t.release());
    }
    if (!in.Tag(c.tag) || !in.Count(n, 10000, "transients"))
        return false;
    for (int32_t i = 0; i < n; ++i) {
        auto t = std::make_unique<Transient>();
        if (!RestoreTransient(in, *t))
            return false;
        p.transients.Append(t.release());
    }
    if (!in.Tag(c.tag) || !in.Count(n, 10000, "trail points"))
        return false;
    // Read in one piece, as it was written.
    constexpr size_t kTrailPointBytes = 6 * 4 + 1;
    const uint8_t* at = in.View(static_cast<uint32_t>(n) * kTrailPointBytes);
    if (!at)
        return false;
    // Nothing in the points is checked: any values are a trail.
    p.trail.clear();
    p.trail.reserve(static_cast<size_t>(n));
    auto next32 = [&at] {
        const int32_t v = static_cast<int32_t>(at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24);
        at += 4;
        return v;
    };
    for (int32_t i = 0; i < n; ++i) {
        SimPlatform::TrailPoint& t = p.trail.emplace_back();
        for (int32_t* v : {&t.time, &t.id, &t.x, &t.y, &t.z, &t.cellKey})
            *v = next32();
        t.used = *at++ != 0;
    }
    if (!in.I32(p.trailOldest) || !in.I32(p.trailNewest))
        return false;
    // The ring is indexed modulo the trail length: it holds that many points, or none yet.
    const int32_t points = n;
    if (points != 0 && points != p.trailLength)
        return in.Fail("a trail whose points are not its length");
    if (p.trailOldest < 0 || p.trailOldest >= std::max(points, 1) || p.trailNewest < -1 || p.trailNewest >= points)
        return in.Fail("a trail index outside the trail");
    for (int32_t i = 0; i < points; ++i)
        if (p.trail[i].used)
            w.FileTrailPoint(p, i);
    if (!in.Tag(c.tag) || !RestoreOrders(c, p.userOrders) || !RestoreOrders(c, p.route) ||
        !RestoreOrders(c, p.missionOrders))
        return false;
    int32_t current;
    if (!in.I32(current))
        return false;
    if (current < 0 || current > 2)
        return in.Fail("an order list that does not exist");
    p.currentOrders = current == 1 ? &p.userOrders : current == 2 ? &p.missionOrders : &p.route;
    if (!in.Tag(c.tag) || !in.Count(n, kMaxPlatforms, "embarked platforms"))
        return false;
    for (int32_t i = 0; i < n; ++i) {
        int32_t id;
        if (!in.I32(id))
            return false;
        SimPlatform* e = FindById(w, id);
        if (!e)
            return in.Fail("an embarked platform that does not exist");
        if (e == &p || p.embarked.Contains(e))
            return in.Fail("an embarked platform aboard itself or twice");
        p.embarked.Append(e);
        bool alert;
        if (!in.Present(alert))
            return false;
        if (!e->alertRecord)
            e->alertRecord = std::make_unique<AlertRecord>(*e);
        if (alert && !e->alertRecord->Restore(in, c.tag))
            return in.Fail("a readiness record that does not fit");
    }
    if (!in.Tag(c.tag) || !in.I32(p.alert15Count) || !in.I32(p.alert5Count) || !in.I32(n))
        return false;
    if (n != static_cast<int32_t>(p.airstrips.size()))
        return in.Fail("a count of airstrips other than the platform's");
    for (auto& a : p.airstrips)
        if (!RestoreAirstrip(c, p, *a))
            return false;
    if (!in.Tag(c.tag) || !in.Present(present))
        return false;
    p.timedTactic.reset();
    if (present && !RestoreTactic(c, p, p.timedTactic))
        return false;
    if (!in.F64(p.timedTacticRemaining) || !in.Tag(c.tag))
        return false;
    for (TacticRequest* r : {&p.courseRequest, &p.blendedCourseRequest, &p.altCourseRequest, &p.speedRequest,
                             &p.heightRequest, &p.pitchRequest}) {
        int32_t saveId;
        if (!in.U8(r->blending) || !in.U8(r->noBlend) || !in.I32(r->value) || !in.I32(r->priority) ||
            !in.I32(r->tacticId) || !in.F64(r->expiry) || !in.I32(saveId))
            return false;
        r->target = nullptr;
        c.pendingLinks.push_back({nullptr, r, &p, saveId});
    }
    return in.Tag(c.tag);
}

// The leaders' station records, each leader's own first (made with its airstrips, or now), the
// members looked up among the platforms read. Orders name a station by its id: the ids must
// be ones such a reference can carry, each given once.
bool RestoreStations(RestoreContext& c)
{
    SaveIn& in = c.in;
    int32_t leaders;
    if (!in.Count(leaders, kMaxPlatforms, "station leaders"))
        return false;
    std::set<const SimPlatform*, std::less<const SimPlatform*>> seen;
    for (int32_t i = 0; i < leaders; ++i) {
        int32_t id, n;
        uint8_t hasOwn;
        if (!in.I32(id) || !in.Count(n, 1000, "stations of a leader") || !in.U8(hasOwn))
            return false;
        SimPlatform* leader = FindById(c.world, id);
        if (!leader)
            return in.Fail("stations of a leader that does not exist");
        if (!seen.insert(leader).second)
            return in.Fail("a station leader given twice");
        if (hasOwn > 1 || (hasOwn && n == 0))
            return in.Fail("a leader's own station marker out of range");
        // A leader with airstrips has its own record from the start: a save of it always says so.
        if (!hasOwn && OwnFlightRecord(*leader))
            return in.Fail("a leader's own station missing");
        for (int32_t k = 0; k < n; ++k) {
            const bool own = hasOwn && k == 0;
            FlightRecord* r = own ? CreateOwnFlightRecord(*leader) : FlightRecord::Create(*leader, false);
            if (!in.Record(r->Restore(in, c.tag, c.world), "station"))
                return false;
            if (r->own != own)
                return in.Fail("a leader's own station out of its place");
            if (r->recordId > INT32_MAX - kStationRef || !c.stations.emplace(r->recordId, r).second)
                return in.Fail("a station id given twice or out of range");
        }
    }
    return in.Tag(c.tag);
}

// A round in flight, as LaunchLink::Record writes it. Its mount, weapon and target track must be
// in the restored world; a link whose mount or track went before the save comes back without it.
// The launcher and the turns at the launch are the stored ones: the constructor would read them
// from the world as it stands now.
ScheduledEvent* RestoreRound(RestoreContext& c, double time)
{
    SaveIn& in = c.in;
    SimWorld& w = c.world;
    int32_t kind, linkKind, reserved, entityIndex, mountMark, mountId = -1, targetMark, key = -1, turns;
    double delay;
    uint16_t strength, launcherId;
    if (!in.I32(kind) || !in.F64(delay) || !in.I32(linkKind) || !in.I32(reserved) || !in.I32(entityIndex) ||
        !in.Tag(c.tag) || !in.I32(mountMark))
        return nullptr;
    if (kind != LaunchLink::kKind)
        return in.Fail("a round's record of another kind"), nullptr;
    if (mountMark != 1 && mountMark != -1)
        return in.Fail("a round's mount marker that is neither 1 nor -1"), nullptr;
    if ((mountMark == 1 && !in.I32(mountId)) || !in.Tag(c.tag) || !in.I32(targetMark))
        return nullptr;
    // 1 here is the older record that named the target by platform and owner, never restorable.
    if (targetMark == 1)
        return in.Fail("a round's target in the older form (by platform and owner)"), nullptr;
    if (targetMark != LaunchLink::kTargetByKey && targetMark != -1)
        return in.Fail("a round's target marker that is neither 2 nor -1"), nullptr;
    if ((targetMark == LaunchLink::kTargetByKey && !in.I32(key)) || !in.Tag(c.tag) || !in.U16(strength) ||
        !in.I32(turns) || !in.U16(launcherId) || !in.Tag(c.tag))
        return nullptr;
    if (!w.EntityTable().At(entityIndex))
        return in.Fail("a round of a weapon entity that does not exist"), nullptr;
    WeaponMount* mount = nullptr;
    if (mountMark == 1) {
        for (auto& [id, p] : w.platformsById)
            for (auto& m : p->mounts)
                if (m->mountId == mountId)
                    mount = m.get();
        if (!mount)
            return in.Fail("a round from a mount that does not exist"), nullptr;
        if (mount->platform.engineId != launcherId)
            return in.Fail("a round whose launcher is not its mount's platform"), nullptr;
    }
    Track* target = nullptr;
    if (targetMark == LaunchLink::kTargetByKey) {
        target = FindTrackByKey(w, mount ? &mount->platform : nullptr, key);
        if (!target)
            return in.Fail("a round's target track key that does not exist"), nullptr;
    }
    auto link = std::make_unique<LaunchLink>(c.engine, linkKind, entityIndex, mount, target, delay);
    link->reserved = reserved;
    link->weaponStrength = strength;
    link->launchTurns = turns;
    link->launcherId = launcherId;
    return new LaunchLinkEvent(c.engine.Events(), time, std::move(link));
}

bool RestoreEvent(RestoreContext& c)
{
    SaveIn& in = c.in;
    SimWorld& w = c.world;
    EventTree& tree = c.engine.Events();
    int32_t type;
    double time;
    uint8_t active;
    int16_t mark;
    if (!in.I32(type) || !in.F64(time) || !in.U8(active) || !in.I16(mark))
        return false;
    if (mark != 1 && mark != -1)
        return in.Fail("an event target marker that is neither 1 nor -1");
    ScheduledEvent* made = nullptr;
    uint16_t id = 0;
    int32_t value = 0;
    auto platform = [&]() -> SimPlatform* {
        if (mark != 1 || !in.U16(id))
            return nullptr;
        SimPlatform* p = FindById(w, id);
        if (!p)
            in.Fail("an event for a platform that does not exist");
        return p;
    };
    switch (type) {
    case SensorSweepEvent::kType: {
        SimPlatform* p = platform();
        if (!p || !in.I32(value))
            return false;
        Sensor* sensor = nullptr;
        p->sensors.PushCursor();
        p->sensors.Rewind();
        while (Sensor* s = p->sensors.Next())
            if (s->sensorId == value)
                sensor = s;
        p->sensors.PopCursor();
        if (!sensor)
            return in.Fail("an event for a sensor that does not exist");
        if (sensor->sweepEvent)
            return in.Fail("a second sweep event for one sensor");
        made = sensor->sweepEvent = new SensorSweepEvent(tree, time, *sensor);
        break;
    }
    case MotionStepEvent::kType:
    case PlatformUpdateEvent::kType: {
        SimPlatform* p = platform();
        if (!p)
            return false;
        ScheduledEvent*& slot = type == MotionStepEvent::kType ? p->motionStepEvent : p->updateEvent;
        if (slot)
            return in.Fail("a second periodic event for one platform");
        if (type == MotionStepEvent::kType)
            made = slot = new MotionStepEvent(tree, time, *p);
        else
            made = slot = new PlatformUpdateEvent(tree, time, *p);
        break;
    }
    case PlatformOpEvent::kType: {
        SimPlatform* p = platform();
        if (!p)
            return false;
        if (p->opEvent)
            return in.Fail("a second operation event for one host");
        made = p->opEvent = new PlatformOpEvent(tree, time, *p);
        break;
    }
    case GroupEvent::kType: {
        // Named by id and looked up when it runs: a flow that went takes its event with it.
        if (mark != 1 || !in.U16(id))
            return mark == 1 ? false : in.Fail("a flow event without its flow");
        made = new GroupEvent(tree, time, c.engine, id);
        break;
    }
    case AirOpsEvent::kType: {
        int16_t airstrip;
        if (mark != 1 || !in.I16(airstrip) || !in.I32(value))
            return mark == 1 ? false : in.Fail("a take-off event without its airstrip");
        // Named by id and looked up when it runs: one that finds nothing does nothing.
        made = new AirOpsEvent(tree, time, static_cast<uint16_t>(airstrip), value);
        break;
    }
    case WeaponRunEvent::kType: {
        SimPlatform* p = platform();
        if (!p || !in.I32(value))
            return false;
        WeaponMount* mount = nullptr;
        for (auto& m : p->mounts)
            if (m->mountId == value)
                mount = m.get();
        if (!mount)
            return in.Fail("an event for a mount that does not exist");
        if (mount->runEvent)
            return in.Fail("a second run event for one mount");
        made = mount->runEvent = new WeaponRunEvent(tree, time, *mount);
        break;
    }
    case SideUpdateEvent::kType: {
        if (mark != 1 || !in.I32(value))
            return mark == 1 ? false : in.Fail("a side event without its side");
        SideCommand* side = w.Side(value);
        if (!side)
            return in.Fail("an event for a side that does not exist");
        if (side->updateEvent)
            return in.Fail("a second update event for one side");
        made = side->updateEvent = new SideUpdateEvent(tree, time, *side);
        break;
    }
    case DelayedDamageEvent::kType: {
        SimPlatform* p = platform();
        if (!p || !in.I32(value))
            return mark == 1 ? false : in.Fail("a delayed detonation without its platform");
        made = new DelayedDamageEvent(tree, time, *p, value);
        break;
    }
    case PeriodicCheckEvent::kType:
        made = new PeriodicCheckEvent(tree, time, w.oceanEnvironment);
        break;
    case LaunchLinkEvent::kType:
        if (mark != 1)
            return in.Fail("a round in flight without its record");
        if (!(made = RestoreRound(c, time)))
            return false;
        break;
    default:
        return in.Fail("an event of a type that does not exist");
    }
    made->SetActive(active != 0);
    return in.Tag(c.tag);
}

bool RestoreFlow(RestoreContext& c)
{
    SaveIn& in = c.in;
    SimWorld& w = c.world;
    uint16_t id;
    int32_t rate, launches, hostId, n;
    double v[10];
    uint8_t firstPending, startOffMap, done;
    if (!in.U16(id) || !in.I32(rate))
        return false;
    for (double& x : v)
        if (!in.F64(x))
            return false;
    if (!in.I32(launches) || !in.U8(firstPending) || !in.U8(startOffMap) || !in.U8(done) || !in.I32(hostId))
        return false;
    if (FindAirFlow(c.engine, id))
        return in.Fail("a flow id given twice");
    SimPlatform* host = nullptr;
    if (hostId != -1 && !(host = FindById(w, hostId)))
        return in.Fail("a flow's host that does not exist");
    // Made as the game's message makes one, then given what it had become.
    MsgCreateWorldObject m{};
    m.header.id = id;
    m.launchesPerHour = 1;
    auto f = std::make_unique<WorldObjectRecord>(c.engine, m);
    f->launchesPerHour = rate;
    f->startX = v[0];
    f->startY = v[1];
    f->endX = v[2];
    f->endY = v[3];
    f->lineWidth = v[4];
    f->heightTop = v[5];
    f->heightBottom = v[6];
    f->firstLaunchAt = v[7];
    f->bearing = v[8];
    f->nextLaunchAt = v[9];
    f->launchCount = launches;
    f->firstPending = firstPending != 0;
    f->startOffMap = startOffMap != 0;
    f->done = done != 0;
    if (host) {
        f->host = host;
        f->Link(host);
    }
    if (!in.Count(n, 1000, "flow entries"))
        return false;
    for (int32_t i = 0; i < n; ++i) {
        WorldObjectRecord::Entry e;
        if (!in.I16(e.entityIndex) || !in.I32(e.left))
            return false;
        f->entries.push_back(e);
    }
    w.airObjects.push_back(std::move(f));
    return in.Tag(c.tag);
}

// A platform's private copy of a side's track counts the weapons launched on it on the side's
// track: it names that track by what it follows and by its holder's side and id, and gets it back
// once every track and platform is read (the side's picture first). One whose track went keeps none.
void RelinkParentTracks(RestoreContext& c)
{
    SimWorld& w = c.world;
    // The sides' pictures first, so that a copy finds its side's track before a platform's.
    std::vector<Track*> tracks;
    for (SideTracks& side : w.sideTracks)
        for (Track* t : SnapshotOf(side.tracks))
            tracks.push_back(t);
    tracks.insert(tracks.end(), c.wholeTracks.begin(), c.wholeTracks.end());
    auto idOf = [](const SimPlatform* p) { return p ? static_cast<int32_t>(p->engineId) : -1; };
    for (Track* copy : tracks) {
        if (!copy->restoreParent)
            continue;
        copy->restoreParent = false;
        for (Track* t : tracks)
            if (t != copy && idOf(t->tracked) == copy->restoreIds[0] && (t->owner ? t->owner->side : -1) == copy->restoreIds[1] &&
                idOf(t->owner) == copy->restoreIds[2]) {
                copy->parent = t;
                copy->Link(t);
                break;
            }
    }
}

bool RestoreWorldBody(RestoreContext& c)
{
    SaveIn& in = c.in;
    SimWorld& w = c.world;
    const uint16_t tag = c.tag;
    double head[6];
    for (double& v : head)
        if (!in.F64(v))
            return false;
    w.clockTime = head[0];
    w.now = head[1];
    // A running engine is never further behind its clock than its lag threshold when it saves: it
    // catches up first. A clock further from the world's time would make it replay every beat of
    // every event in between (a save whose clocks were edited together).
    if (!(std::fabs(w.clockTime - w.now) <= SimEngine::kLagThreshold))
        return in.Fail("a clock that is not the world's time");
    if (w.clockTime < 0 || w.now < 0)
        return in.Fail("a clock before the mission's start");
    std::memcpy(w.motionDefaults, head + 2, sizeof w.motionDefaults);
    if (!in.Tag(tag))
        return false;
    int32_t count;
    if (!in.Count(count, kMaxPlatforms, "platforms"))
        return false;
    std::vector<SimPlatform*> all;
    for (int32_t i = 0; i < count; ++i) {
        uint16_t id;
        int16_t entity;
        uint8_t engineDriven;
        int32_t sensors;
        if (!in.U16(id) || !in.I16(entity) || !in.U8(engineDriven))
            return false;
        if (w.platformsById.count(id))
            return in.Fail("a platform id given twice");
        SimPlatform* p = SimPlatform::CreateForRestore(c.engine, entity, id);
        if (!p)
            return in.Fail("a platform of an entity that does not exist");
        w.FilePlatform(*p);
        all.push_back(p);
        if (engineDriven)
            p->controlFlags |= SimPlatform::kEngineControlled;
        // The saved sensors here, the saved mounts with the platform's record.
        if (!in.Count(sensors, kMaxSensors, "sensors"))
            return false;
        for (int32_t s = 0; s < sensors; ++s) {
            int32_t recordIndex;
            if (!in.I32(recordIndex))
                return false;
            if (!w.SensorTable().At(recordIndex))
                return in.Fail("a sensor of a record that does not exist");
            auto sensor = std::make_unique<Sensor>(*p, recordIndex);
            if (!in.Record(sensor->RestoreState(in, tag), "sensor"))
                return false;
            p->sensors.Append(sensor.release());
        }
        if (!in.Tag(tag))
            return false;
    }
    if (!in.Tag(tag) || !in.Count(count, kMaxPlatforms, "platforms in the world"))
        return false;
    // The list starts empty: a platform is in it once its id is marked (a search of the list
    // for each one made the reading quadratic in the platforms).
    std::vector<bool> listed(0x10000);
    for (int32_t i = 0; i < count; ++i) {
        uint16_t id;
        PlatformSpatialItem* item = nullptr;
        if (!in.U16(id))
            return false;
        SimPlatform* p = FindById(w, id);
        if (!p || listed[id])
            return in.Fail("a platform in the world that does not exist");
        listed[id] = true;
        w.platforms.Append(p);
        item = &p->spatialItem;
        if (!in.U32(item->savedKey) || !in.I32(item->savedCell[0]) || !in.I32(item->savedCell[1]) ||
            !in.I32(item->savedCell[2]))
            return false;
        item->hasSavedCell = item->savedKey != 0;
    }
    if (!in.Tag(tag))
        return false;
    // Commanders before the contacts that name their pictures' tracks; their update events come
    // with the events.
    for (auto& side : w.sideCommands)
        if (!in.Record(side->Restore(in, tag), "side"))
            return false;
    if (!in.Tag(tag) || !in.Count(count, kMaxPlatforms, "platforms with contacts"))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        int32_t id, n;
        if (!in.I32(id))
            return false;
        SimPlatform* p = FindById(w, id);
        if (!p)
            return in.Fail("contacts of a platform that does not exist");
        if (!in.Count(n, kMaxTracks, "tracks"))
            return false;
        for (int32_t k = 0; k < n; ++k) {
            int16_t marker;
            if (!in.I16(marker))
                return false;
            if (marker == 1) {
                auto* t = new Track(nullptr, w.now);
                if (!in.Record(t->RestoreState(in, tag, w), "track")) {
                    delete t;
                    return false;
                }
                p->Link(t, 1);
                p->targets.Append(t);
                c.wholeTracks.push_back(t);
            } else if (marker == -1) {
                int32_t index;
                if (!in.I32(index))
                    return false;
                if (index < 0 || index >= static_cast<int32_t>(c.wholeTracks.size()))
                    return in.Fail("a track index that does not exist");
                Track* t = c.wholeTracks[static_cast<size_t>(index)];
                if (p->targets.Contains(t))
                    return in.Fail("a track held twice by one platform");
                p->Link(t, 1);
                p->targets.Append(t);
            } else if (marker == -2) {
                int32_t side, key;
                if (!in.I32(side) || !in.I32(key))
                    return false;
                if (side < 0 || side > 7)
                    return in.Fail("a side that does not exist");
                Track* t = nullptr;
                CursorList<Track>& list = w.sideTracks[side].tracks;
                list.PushCursor();
                list.Rewind();
                while (Track* candidate = list.Next())
                    if (candidate->trackId == key && !t)
                        t = candidate;
                list.PopCursor();
                if (!t)
                    return in.Fail("a track key that does not exist");
                if (p->targets.Contains(t))
                    return in.Fail("a track held twice by one platform");
                p->Link(t, 1);
                p->targets.Append(t);
            } else {
                return in.Fail("a track marker that is neither 1 nor -1");
            }
        }
        if (!in.Tag(tag))
            return false;
    }
    if (!in.Tag(tag))
        return false;
    if (!in.Count(count, kMaxPlatforms, "platform records"))
        return false;
    // Each record leaves its six requests' targets for later: room for them at once rather than
    // a list copied over and over as it grows. A record names a platform read above.
    c.pendingLinks.reserve(c.pendingLinks.size() + 6 * std::min(static_cast<size_t>(count), all.size()) + w.tactics.size());
    for (int32_t i = 0; i < count; ++i) {
        int32_t id;
        if (!in.I32(id))
            return false;
        SimPlatform* p = FindById(w, id);
        if (!p)
            return in.Fail("a record of a platform that does not exist");
        if (!RestorePlatformC(c, *p))
            return false;
    }
    for (SimPlatform* p : all) {
        if (p->hostId) {
            SimPlatform* host = FindById(w, p->hostId);
            if (!host)
                return in.Fail("a host that does not exist");
            p->host = host;
        }
        if (p->spatialItem.hasSavedCell)
            w.registry.RegisterItem(&p->spatialItem);
        p->spatialItem.hasSavedCell = false;
    }
    // The holders' sides are read with their platforms.
    RelinkParentTracks(c);
    if (!in.Tag(tag) || (c.version >= 4 && !RestoreStations(c)) || !in.I32(count))
        return false;
    if (count != static_cast<int32_t>(w.tactics.size()))
        return in.Fail("a count of world tactics that does not match");
    for (const auto& t : w.tactics) {
        int32_t saveId;
        if (!in.Record(t->Restore(in, tag, &saveId), "tactic"))
            return false;
        c.pendingLinks.push_back({t.get(), nullptr, nullptr, saveId});
    }
    for (const auto& link : c.pendingLinks) {
        SimObject* target;
        if (!ResolveTarget(c, link.platform, link.saveId, target))
            return false;
        if (link.request)
            link.request->target = target;
        else if (target)
            static_cast<Tactic*>(link.holder)->RestoreTarget(target);
    }
    if (!PlaceDeadEntryOrders(c))
        return false;
    // Orders' object targets and guides, with the links they had.
    for (SimPlatform* p : all)
        for (CursorList<OrderRecord>* list : {&p->userOrders, &p->route, &p->missionOrders})
            if (!RelinkOrders(c, p, *list))
                return false;
    // A queue entry's order is the one of its aircraft that names it as the guide.
    for (auto& [id, e] : c.entries) {
        if (!e->aircraft)
            continue;
        for (CursorList<OrderRecord>* list : {&e->aircraft->missionOrders, &e->aircraft->route, &e->aircraft->userOrders}) {
            list->PushCursor();
            list->Rewind();
            while (OrderRecord* r = list->Next())
                if (r->guide == e && !e->order)
                    e->order = r;
            list->PopCursor();
        }
    }
    // Weapons in flight tell the track they were fired at, and a guided one its mount, when they
    // go: the links their launch made.
    for (SimPlatform* p : all) {
        if (p->launchTrackId >= 0)
            if (Track* t = FindTrackByKey(w, nullptr, p->launchTrackId))
                p->Link(t);
        if (p->launchMountId >= 0)
            if (auto it = w.weaponMounts.find(p->launchMountId); it != w.weaponMounts.end())
                p->Link(it->second);
    }
    if (!in.Tag(tag) || !in.Count(count, 100000, "world transients"))
        return false;
    w.transients.assign(static_cast<size_t>(count), Transient{});
    for (Transient& t : w.transients)
        if (!RestoreTransient(in, t))
            return false;
    if (!in.Tag(tag) || !in.Count(count, 10000, "air traffic flows"))
        return false;
    for (int32_t i = 0; i < count; ++i)
        if (!RestoreFlow(c))
            return false;
    int32_t nextId, sensorId, trackId, mountCounter, entryCounter, stationCounter = FlightRecord::Counter();
    uint16_t tacticCounter, transientId, airstripCounter;
    bool hasRandom;
    if (!in.Tag(tag) || !in.I32(nextId) || !in.I32(sensorId) || !in.I32(trackId) || !in.I32(mountCounter) ||
        !in.U16(tacticCounter) || !in.U16(transientId) || !in.U16(airstripCounter) || !in.I32(entryCounter) ||
        (c.version >= 4 && !in.I32(stationCounter)) || !in.Present(hasRandom))
        return false;
    // New stations take the ids after it: one a restored station holds would be given twice.
    if (!c.stations.empty() && stationCounter < c.stations.rbegin()->first)
        return in.Fail("a station counter below a station's id");
    Airstrip::SetCounters(airstripCounter, entryCounter);
    FlightRecord::SetCounter(stationCounter);
    w.nextPlatformId = nextId;
    SetLastSensorId(sensorId);
    SetNextTrackId(trackId);
    w.mountIdCounter = mountCounter;
    Tactic::SetIdCounter(tacticCounter);
    w.SetNextTransientId(transientId);
    if (hasRandom) {
        uint8_t state[RandomGenerator::kStateBytes];
        if (!in.Bytes(state, sizeof state))
            return false;
        if (!c.engine.Random())
            return in.Fail("a random state for an engine without a generator");
        if (!c.engine.Random()->RestoreState(state))
            return in.Fail("a random generator state out of range");
    }
    if (!in.Tag(tag) || !in.Count(count, kMaxEvents, "events"))
        return false;
    for (int32_t i = 0; i < count; ++i)
        if (!RestoreEvent(c))
            return false;
    if (const ScheduledEvent* first = c.engine.Events().Earliest();
        first && !(w.clockTime - first->Time() <= SimEngine::kLagThreshold))
        return in.Fail("a clock far past the world's earliest event");
    return in.Tag(tag);
}

// Header, body and trailer into the engine; the world must be fresh.
bool ReadInto(SimEngine& engine, SaveIn& in, uint16_t tag)
{
    char magic[4];
    uint32_t version;
    uint16_t streamTag;
    if (!in.Bytes(magic, 4)) {
        in.failStatus = kUnreadable;
        in.reason = "no engine save here";
        return false;
    }
    if (std::memcmp(magic, kMagic, 4) != 0)
        return in.Fail("not an engine save", kUnreadable);
    if (!in.U32(version))
        return false;
    // Versions 2 and 3 differ only by what they lack: a dead order in a queue entry (2), the
    // stations and their counter (2, 3).
    if (version != kVersion && version != 2 && version != 3)
        return in.Fail("unknown version " + std::to_string(version), kUnknownVersion);
    if (!in.U16(streamTag))
        return false;
    if (streamTag != tag)
        return in.Fail("a section tag that does not match");
    engine.SetRestoring(true);
    RestoreContext c{engine, engine.World(), in, tag, {}, {}, {}, {}, {}, version, {}};
    const bool body = RestoreWorldBody(c);
    engine.SetRestoring(false);
    if (!body)
        return false;
    const uint64_t length = in.Offset();
    // Over the kept bytes in one piece: a check value field by field costs more than the fields.
    const uint32_t crc = Crc32(in.kept.data(), in.kept.size());
    uint64_t storedLength;
    uint32_t storedCrc;
    if (!in.U64(storedLength) || !in.U32(storedCrc))
        return false;
    if (storedLength != length)
        return in.Fail("a length in the trailer that does not match");
    if (storedCrc != crc)
        return in.Fail("a check value that does not match");
    return true;
}

} // namespace

namespace {

// The whole stream, header and trailer included, into o.
void Fill(SaveOut& o, SimEngine& engine, uint16_t tag)
{
    o.Write(kMagic, 4);
    o.U32(kVersion);
    o.U16(tag);
    SaveWorldBody(o, engine, tag);
    const uint64_t length = o.Size();
    const uint32_t crc = Crc32(o.Data(), o.Size());
    o.U64(length);
    o.U32(crc);
}

} // namespace

std::vector<uint8_t> SaveBytes(SimEngine& engine, uint16_t tag)
{
    SaveOut o;
    Fill(o, engine, tag);
    return std::vector<uint8_t>(o.Data(), o.Data() + o.Size());
}

bool Save(SimEngine& engine, SaveStreamInterface& stream, uint16_t tag, uint64_t* bytes, uint64_t* hash)
{
    SaveOut o;
    Fill(o, engine, tag);
    if (bytes)
        *bytes = o.Size();
    if (hash)
        *hash = Fnv1a64(o.Data(), o.Size());
    return o.Size() <= 0xFFFFFFFFu && stream.Write(o.Data(), static_cast<uint32_t>(o.Size())) == 1;
}

uint64_t Hash(SimEngine& engine)
{
    SaveOut o;
    Fill(o, engine, 0);
    return Fnv1a64(o.Data(), o.Size());
}

Result Restore(SimEngine& engine, SaveStreamInterface& stream, uint16_t tag)
{
    Result result;
    // The id counters are process-wide and the generator is the engine's: the reading moves
    // them, a refused stream must not.
    const int32_t sensorId = LastSensorId(), trackId = GetNextTrackId();
    const uint16_t tacticCounter = Tactic::IdCounter();
    const uint16_t airstripCounter = Airstrip::AirstripCounter();
    const int32_t entryCounter = Airstrip::EntryCounter();
    const int32_t stationCounter = FlightRecord::Counter();
    uint8_t randomState[RandomGenerator::kStateBytes];
    if (engine.Random())
        engine.Random()->SaveState(randomState);
    // A fresh world and event tree take the reading, so a damaged stream never reaches the
    // running world; the world's objects reach their world through the engine, which points at
    // the fresh one while it is read and while it is emptied.
    SimEngine::WorldParts running;
    {
        auto fresh = std::make_unique<SimWorld>(engine);
        fresh->TakeUnsavedFrom(engine.World());
        fresh->trace = std::move(engine.World().trace);
        running = engine.SwapWorld({std::move(fresh), std::make_unique<EventTree>()});
    }
    SaveIn in(stream);
    if (!ReadInto(engine, in, tag)) {
        // Emptied without the trace: a refused stream traces nothing.
        running.world->trace = std::move(engine.World().trace);
        engine.ReplaceWorld(std::move(running));
        SetLastSensorId(sensorId);
        SetNextTrackId(trackId);
        Tactic::SetIdCounter(tacticCounter);
        Airstrip::SetCounters(airstripCounter, entryCounter);
        FlightRecord::SetCounter(stationCounter);
        if (engine.Random())
            engine.Random()->RestoreState(randomState);
        result.status = in.failStatus;
        result.reason = in.reason;
        result.offset = in.failOffset;
        return result;
    }
    // The world being replaced gave its trace to the fresh one: it is not the simulation losing
    // its tracks, and its teardown traces nothing, as a fresh engine's restore has nothing to
    // tear down.
    engine.ReplaceWorld(engine.SwapWorld(std::move(running)));
    g_lastStreamBytes.store(in.kept.size(), std::memory_order_relaxed);
    engine.MarkWorldRestored();
    result.bytes = in.Offset();
    return result;
}

} // namespace WorldSave
