// Text form of engine-to-game records: one table of field names per type.
#include "Velmora/simclient/EngineFeedText.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>

#include "Velmora/db/GameDatabase.h"
#include "Velmora/simclient/EngineDispatcher.h"
#include "Velmora/simclient/EngineLink.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/EntityUpdate.h"
#include "Velmora/simclient/TimeManager.h"
#include "Velmora/simclient/TimedEvent.h"
#include "engine/BrinemarkPublic.h"
#include "platform/Clock.h"

namespace {

// Builds binary engine records from lines of text and plays them into the entity mirror without an
// engine. EngineRecordFromText finds the type's row, zeroes a buffer of the message's size and
// writes each named value at its byte offset. MirrorFeed::Line puts that buffer into the feed's
// own queue and pumps at once, so the record takes the same path as one from a live engine. The
// constructor sets process-wide state (connection, time manager, entity table, world) and the
// destructor takes it down, so only one feed can live at a time.
struct FieldName {
    const char* name;
    size_t offset;
    char kind; // b u8, h i16, H u16, i i32, f f32, d f64
};

struct TextRecordType {
    uint8_t type;
    size_t size;
    std::vector<FieldName> fields;
};

const std::vector<TextRecordType>& Records()
{
    // The offsets are written by hand and must match the message structs; nothing here compares
    // them, so a changed struct needs its row changed too. Bytes without a name stay zero, and a
    // type without a row, such as kMsgMountAngles, is refused as unknown.
    static const std::vector<TextRecordType> records = {
        {kMsgPlatformInfo, sizeof(MsgPlatformInfo),
         {{"host", 8, 'i'}, {"entity", 12, 'h'}, {"side", 14, 'b'}, {"flags", 16, 'i'}}},
        {kMsgMotionState, sizeof(MsgMotionState),
         {{"t", 8, 'd'}, {"x", 16, 'd'}, {"y", 24, 'd'}, {"z", 32, 'f'}, {"speed", 36, 'f'}, {"heading", 40, 'd'},
          {"pitch", 48, 'f'}, {"roll", 52, 'f'}}},
        {kMsgMotionVelocity, sizeof(MsgMotionVelocity),
         {{"t", 8, 'd'}, {"vx", 16, 'd'}, {"vy", 24, 'd'}, {"vz", 32, 'f'}, {"speed", 36, 'f'}}},
        {kMsgMotionCommand, sizeof(MsgMotionCommand),
         {{"start", 8, 'd'}, {"duration", 16, 'd'}, {"value", 24, 'd'}, {"channel", 32, 'i'}}},
        {kMsgPlatformRemoved, sizeof(MsgPlatformRemoved), {{"reason", 8, 'i'}, {"source", 12, 'i'}, {"attacker", 16, 'i'}}},
        {kMsgWeaponEvent, sizeof(MsgWeaponEvent),
         {{"code", 8, 'i'}, {"x", 16, 'd'}, {"y", 24, 'd'}, {"z", 32, 'd'}, {"bearing", 40, 'd'}, {"elevation", 48, 'd'},
          {"size", 64, 'd'}, {"value1", 72, 'i'}, {"value2", 76, 'i'}, {"variant", 80, 'i'}}},
        {kMsgDetection, sizeof(MsgDetection), {{"detected", 8, 'i'}}},
        {kMsgSensorState, sizeof(MsgSensorState),
         {{"sensor", 8, 'h'}, {"t", 16, 'd'}, {"interval", 28, 'f'}, {"x", 32, 'i'}, {"y", 36, 'i'}, {"z", 40, 'i'},
          {"on", 44, 'i'}}},
        {kMsgDamage, sizeof(MsgDamage),
         {{"damage", 8, 'i'}, {"source", 12, 'i'}, {"attacker", 16, 'i'}, {"kind", 20, 'i'}, {"strength", 24, 'i'}}},
        {kMsgTransientReport, sizeof(MsgTransientReport),
         {{"x", 8, 'i'}, {"y", 12, 'i'}, {"start", 16, 'd'}, {"duration", 24, 'd'}, {"tid", 32, 'H'}, {"sound", 34, 'H'},
          {"level", 36, 'b'}, {"flags", 40, 'i'}}},
        {kMsgCarriedState, sizeof(MsgCarriedState), {{"host", 8, 'i'}, {"carried", 12, 'b'}}},
        {kMsgType47, sizeof(MsgType47), {{"second", 8, 'i'}, {"code", 12, 'i'}}},
        {kMsgEntityFlag, sizeof(MsgEntityFlag), {{"value", 8, 'd'}}},
        {kMsgSaveRestoreDone, sizeof(MsgSaveRestoreDone), {{"status", 8, 'i'}}},
        {kMsgPilotState, sizeof(MsgPilotState), {{"flags", 8, 'i'}}},
    };
    return records;
}

template <typename T>
void Put(std::vector<uint8_t>& r, size_t offset, T v)
{
    std::memcpy(r.data() + offset, &v, sizeof v);
}

// A number of the text in the field's range (NaN as 0), never an overflowing conversion.
template <typename T>
T Fit(double v)
{
    if (!(v == v))
        return T{};
    // lowest, not min, since min of a float type is its smallest positive value. Out-of-range
    // numbers stop at the limit and integer types lose the fraction: for uint8_t 300 becomes 255,
    // -5 becomes 0 and 2.9 becomes 2.
    const double lo = static_cast<double>(std::numeric_limits<T>::lowest());
    const double hi = static_cast<double>(std::numeric_limits<T>::max());
    return static_cast<T>(v < lo ? lo : v > hi ? hi : v);
}

} // namespace

// After a failure record may be partly filled, so it is of use only when the result is true. A
// name given twice keeps its last value.
bool EngineRecordFromText(const std::string& line, std::vector<uint8_t>& record, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    std::istringstream in(line);
    std::string word;
    if (!(in >> word))
        return fail("empty line");
    char* end = nullptr;
    const long type = std::strtol(word.c_str(), &end, 10);
    const TextRecordType* rt = nullptr;
    // The whole word must be a number, so 25x matches nothing, and the type is not narrowed before
    // the comparison, so 281 is not cut down to 25.
    for (const TextRecordType& r : Records())
        if (*end == 0 && r.type == type)
            rt = &r;
    if (!rt)
        return fail("unknown record type " + word);
    record.assign(rt->size, 0);
    Put<uint16_t>(record, 0, static_cast<uint16_t>(rt->size));
    record[2] = rt->type;
    while (in >> word) {
        const size_t eq = word.find('=');
        if (eq == std::string::npos)
            return fail("expected name=value: " + word);
        const std::string name = word.substr(0, eq), text = word.substr(eq + 1);
        const double v = std::strtod(text.c_str(), &end);
        // An empty value needs its own test: for "x=" strtod stops at the terminator at once,
        // which would otherwise pass as a 0.
        if (text.empty() || *end != 0)
            return fail("not a number: " + word);
        if (name == "id") {
            Put<int32_t>(record, 4, Fit<int32_t>(v));
            continue;
        }
        const FieldName* f = nullptr;
        for (const FieldName& c : rt->fields)
            if (name == c.name)
                f = &c;
        if (!f)
            return fail("record " + std::to_string(type) + " has no field " + name);
        switch (f->kind) {
        case 'b': Put<uint8_t>(record, f->offset, Fit<uint8_t>(v)); break;
        case 'h': Put<int16_t>(record, f->offset, Fit<int16_t>(v)); break;
        case 'H': Put<uint16_t>(record, f->offset, Fit<uint16_t>(v)); break;
        case 'i': Put<int32_t>(record, f->offset, Fit<int32_t>(v)); break;
        case 'f': Put<float>(record, f->offset, Fit<float>(v)); break;
        // Doubles are written as parsed, so nan and inf reach the record here, while the other
        // kinds go through Fit.
        default: Put<double>(record, f->offset, v); break;
        }
    }
    return true;
}

// --- MirrorFeed ------------------------------------------------------------------------------


namespace {
MsgQ* g_feedQueue = nullptr;
MsgQ* FeedConnect(MsgQ** to, MsgQ** from)
{
    // There is no engine to read commands, so the outgoing queue is null and ReserveEngineSlot
    // returns null under a feed.
    if (to)
        *to = nullptr;
    if (from)
        *from = g_feedQueue;
    return nullptr;
}
constexpr int64_t kFrameMs = 50;
} // namespace

struct MirrorFeed::State {
    platform::ManualClock clock{1};
    platform::ScopedClock scoped{clock};
    MsgQ queue{kFromSimEngineSlots, 128, kFromSimEngineMsgQName};
};

MirrorFeed::MirrorFeed(const GameDatabase* database) : m_state(std::make_unique<State>())
{
    // Must be set before ConnectEngine, which calls FeedConnect and stores the queue it finds
    // here.
    g_feedQueue = &m_state->queue;
    SetEngineConnectFunction(&FeedConnect);
    ConnectEngine();
    CreateTimeManager();
    SetMirrorDatabase(database);
    SetMirrorWorld(&world);
    ClearDeferredMotion();
    CreateEntityTable();
    GetTimeManager()->Resync();
}

MirrorFeed::~MirrorFeed()
{
    // Entities go while world and database are still set. The queue itself is freed with m_state
    // after this body, when DisconnectEngine has already dropped the link's pointer to it.
    DestroyEntityTable();
    SetMirrorWorld(nullptr);
    SetMirrorDatabase(nullptr);
    DisconnectEngine();
    SetEngineConnectFunction(nullptr);
    DestroyTimeManager();
    g_feedQueue = nullptr;
}

double MirrorFeed::Time() const { return GameClockTime(); }

void MirrorFeed::Advance(double seconds)
{
    const double end = GameClockTime() + seconds;
    while (GameClockTime() < end - 1e-9) {
        const double left = end - GameClockTime();
        // Frames of 50 ms with a shorter last one, rounded up to whole milliseconds: 0.1204 s runs
        // as 50, 50 and 21. Rounding down would turn a rest of 0.4 ms into 0 and the loop would
        // not end.
        m_state->clock.Advance(left * 1000 < kFrameMs ? static_cast<int64_t>(std::ceil(left * 1000)) : kFrameMs);
        FireTimedEvents(GameClockTime());
        AdvanceGameClock();
        UpdateAllEntities();
        PumpEngineMessages();
    }
}

std::string MirrorFeed::Print()
{
    std::string out;
    const double t = GameClockTime();
    for (auto& [id, e] : EntityTable()) {
        const MotionState s = e->StateAt(t);
        char line[256];
        // The chain of factors turns speed into knots: 5 prints as 9.8, from 5 * 1.0936 * 0.0005 *
        // 3600 = 9.84.
        std::snprintf(line, sizeof line, "%.1f %d %d %d %.1f %.1f %.1f %.1f %.1f\n", t, id,
                      e->entity ? e->entity->recordNumber : e->entityIndex, e->side, s.x, s.y, s.z, s.heading,
                      s.speed * 1.0936 * 0.0005 * 3600);
        out += line;
    }
    return out;
}

bool MirrorFeed::Line(const std::string& line, std::string& out, std::string* error)
{
    std::istringstream in(line);
    std::string word;
    if (!(in >> word) || word[0] == '#')
        return true;
    if (word == "print") {
        out += Print();
        return true;
    }
    if (word == "advance") {
        double seconds = -1;
        if (!(in >> seconds) || seconds < 0 || seconds > 1.0e6) {
            if (error)
                *error = "advance needs seconds";
            return false;
        }
        Advance(seconds);
        return true;
    }
    std::vector<uint8_t> record;
    if (!EngineRecordFromText(line, record, error))
        return false;
    uint8_t* slot = m_state->queue.ReserveWrite();
    if (!slot) {
        PumpEngineMessages();
        slot = m_state->queue.ReserveWrite();
    }
    // The slot may be longer than the record, so it is cleared in full to keep bytes of an earlier
    // record from showing behind the new one.
    std::memset(slot, 0, static_cast<size_t>(m_state->queue.SlotSize()));
    std::memcpy(slot, record.data(), record.size());
    m_state->queue.CommitWrite();
    PumpEngineMessages();
    return true;
}
