/*
 * Encodes, checks and decodes the replay file and runs the recorder that writes it. A record
 * becomes a fixed-size payload between two copies of its kind, so a reader can step forward from
 * the first copy or back from the last. The recorder appends such blocks to one open file, flushes
 * after each, and can copy the file into a saved game or replace it from one. A global pointer
 * names the recorder in use; starting a mission points it at the mission's own recorder, and
 * ending that mission clears it. Encoding and decoding keep separate lists of offsets that must
 * change together.
 */
#include "Velmora/simclient/ReplayFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "Velmora/simclient/SaveFields.h"
#include "platform/Paths.h"
#include "simshared/motion/MotionModel.h"

namespace replay {
namespace {

// Payload bytes indexed by kind, without the two kinds around them. The offsets in EncodeRecord
// and Decode must stay inside these sizes, and a changed size shifts every later record for
// readers of existing files.
constexpr size_t kSizes[kKinds] = {416, 456, 48, 56, 184, 96, 376, 16, 16, 8};

// A field without a terminator reads whole.
std::string TextAt(const uint8_t* p, size_t field)
{
    // The search stops at the field's end, so text that fills its field does not run into the next
    // one.
    const void* end = std::memchr(p, 0, field);
    return std::string(reinterpret_cast<const char*>(p), end ? static_cast<const uint8_t*>(end) - p : field);
}

// Returns false so that a bool function can give its reason and leave in one statement. The record
// readers put it before a comma and return kError instead. A null why is allowed.
bool Fail(std::string* why, const char* text)
{
    if (why)
        *why = text;
    return false;
}

// Writes four 32-bit values in a row from kind on, then the texts at their own offsets. A
// nameField of 0 means that the payload has no name. Hit mark and alliance are left to the caller,
// as not every kind with a look stores them.
void PutLook(FixedBlock& b, size_t kind, size_t label, size_t name, size_t nameField, const Look& l)
{
    b.I32(kind, l.objectKind);
    b.I32(kind + 4, l.column);
    b.I32(kind + 8, l.row);
    b.I32(kind + 12, l.colour);
    b.Text(label, 80, l.label);
    if (nameField)
        b.Text(name, nameField, l.name);
}

// Mirrors PutLook and must be given the same offsets. With a nameField of 0 the name keeps what it
// had.
void GetLook(const uint8_t* p, size_t kind, size_t label, size_t name, size_t nameField, Look& l)
{
    l.objectKind = LeI32At(p + kind);
    l.column = LeI32At(p + kind + 4);
    l.row = LeI32At(p + kind + 8);
    l.colour = LeI32At(p + kind + 12);
    l.label = TextAt(p + label, 80);
    if (nameField)
        l.name = TextAt(p + name, nameField);
}

// The fix of kinds 1 and 5 shares its order but not its offsets.
struct FixAt {
    size_t x, y, z, speed, course, sample, bearing, range, slot, sensor, solution;
};
// The look sits in the middle of this payload: the position takes bytes 16 to 39, the look 40 to
// 391, and the fix goes on at 392.
constexpr FixAt kCreatedFix{16, 24, 32, 392, 400, 408, 416, 424, 432, 436, 440};
// Here the fix is in one piece from byte 8 on and ends at 88, where the id follows.
constexpr FixAt kSolutionFix{8, 16, 24, 32, 40, 48, 56, 64, 72, 76, 80};

// Takes its offsets from the same table as GetFix, so moving a field in the table moves it for
// both directions.
void PutFix(FixedBlock& b, const FixAt& at, const Fix& f)
{
    b.F64(at.x, f.x);
    b.F64(at.y, f.y);
    b.F64(at.z, f.z);
    b.F64(at.speed, f.speed);
    b.F64(at.course, f.course);
    b.U8(at.sample, f.fromSample);
    b.F64(at.bearing, f.bearing);
    b.F64(at.range, f.range);
    b.I32(at.slot, f.slot);
    b.I32(at.sensor, f.sensorKind);
    b.F64(at.solution, f.solutionTime);
}

void GetFix(const uint8_t* p, const FixAt& at, Fix& f)
{
    f.x = LeF64At(p + at.x);
    f.y = LeF64At(p + at.y);
    f.z = LeF64At(p + at.z);
    f.speed = LeF64At(p + at.speed);
    f.course = LeF64At(p + at.course);
    f.fromSample = p[at.sample] != 0;
    f.bearing = LeF64At(p + at.bearing);
    f.range = LeF64At(p + at.range);
    f.slot = LeI32At(p + at.slot);
    f.sensorKind = LeI32At(p + at.sensor);
    f.solutionTime = LeF64At(p + at.solution);
}

// False as soon as one value is infinite or not a number.
bool Finite(std::initializer_list<double> values)
{
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// Expects r.kind to be set already and p to have the whole payload for that kind behind it;
// nothing is checked here. Fields that the kind does not carry keep their defaults.
void Decode(const uint8_t* p, Record& r)
{
    r.time = LeF64At(p);
    switch (r.kind) {
    case kEntityCreated:
        r.stateTime = LeF64At(p + 8);
        GetLook(p, 16, 32, 112, 256, r.look);
        r.look.hitMark = p[368] != 0;
        r.look.alliance = LeI32At(p + 372);
        r.setUp = p[376] != 0;
        r.mass = LeI32At(p + 380);
        r.shape = LeF64At(p + 384);
        r.motionMode = LeI32At(p + 392);
        r.carried = p[396] != 0;
        r.host = LeI32At(p + 400);
        r.playerName = p[404] != 0;
        r.id = LeI32At(p + 408);
        break;
    case kContactCreated:
        r.look.objectKind = LeI32At(p + 8);
        GetFix(p, kCreatedFix, r.fix);
        r.look.column = LeI32At(p + 40);
        r.look.row = LeI32At(p + 44);
        r.look.colour = LeI32At(p + 48);
        r.look.label = TextAt(p + 52, 80);
        r.look.name = TextAt(p + 132, 260);
        r.look.alliance = LeI32At(p + 448);
        r.id = LeI32At(p + 452);
        break;
    case kMotionOrder:
        r.orderTime = LeF64At(p + 8);
        r.duration = LeF64At(p + 16);
        r.channel = LeI32At(p + 24);
        r.value = LeF64At(p + 32);
        r.id = LeI32At(p + 40);
        break;
    case kMotionValue:
        r.stateTime = LeF64At(p + 8);
        r.value = LeF64At(p + 40);
        r.id = LeI32At(p + 48);
        break;
    case kEntityState:
        r.stateTime = LeF64At(p + 8);
        // A state holds no name, hit mark or alliance, so in the decoded look these are defaults
        // and not the entity's values.
        GetLook(p, 16, 32, 0, 0, r.look);
        r.x = LeF64At(p + 120);
        r.y = LeF64At(p + 128);
        r.z = LeF64At(p + 136);
        r.heading = LeF64At(p + 152);
        r.pitch = LeF64At(p + 160);
        r.roll = LeF64At(p + 168);
        r.id = LeI32At(p + 176);
        break;
    case kContactSolution:
        GetFix(p, kSolutionFix, r.fix);
        r.id = LeI32At(p + 88);
        break;
    case kSymbolChange:
        GetLook(p, 8, 24, 104, 256, r.look);
        r.look.hitMark = p[360] != 0;
        r.look.alliance = LeI32At(p + 364);
        r.id = LeI32At(p + 368);
        break;
    case kCarried:
        r.carried = p[8] != 0;
        r.id = LeI32At(p + 12);
        break;
    case kRemoved: r.id = LeI32At(p + 8); break;
    default: break;
    }
}

// What the player feeds the motion models and the clock must be a number.
bool Sane(const Record& r)
{
    // Tests the doubles of all kinds at once. Those that the record's kind lacks still stand at 0
    // and pass, so no switch over the kind is needed.
    const Fix& f = r.fix;
    return Finite({r.time, r.stateTime, r.shape, r.orderTime, r.duration, r.value, r.x, r.y, r.z, r.heading, r.pitch, r.roll, f.x, f.y,
                   f.z, f.speed, f.course, f.bearing, f.range, f.solutionTime});
}

} // namespace

size_t PayloadSize(int32_t kind) { return kind >= 0 && kind < kKinds ? kSizes[kind] : 0; }

std::vector<uint8_t> WriteHeader(const Header& h)
{
    FixedBlock b(kHeaderSize);
    // The version as a 16-bit number; ReadHeader tests its two bytes as 1 and then 0.
    b.I16(0, 1);
    b.F64(8, h.latitude);
    b.F64(16, h.longitude);
    b.I32(24, h.month);
    b.Text(28, 260, h.gridName);
    b.Text(288, 260, h.terrainName);
    // The bytes are a member of a local, which a plain return would copy; the move hands them
    // over.
    return std::move(b.bytes);
}

bool ReadHeader(const uint8_t* data, size_t size, Header& out)
{
    // The size comes first, as the tests and reads below reach up to byte 547.
    if (!data || size < kHeaderSize || data[0] != 1 || data[1] != 0)
        return false;
    // Both names must end inside their fields. Until these checks pass, out is left untouched.
    if (!std::memchr(data + 28, 0, 260) || !std::memchr(data + 288, 0, 260))
        return false;
    out.latitude = LeF64At(data + 8);
    out.longitude = LeF64At(data + 16);
    out.month = LeI32At(data + 24);
    out.gridName = TextAt(data + 28, 260);
    out.terrainName = TextAt(data + 288, 260);
    return true;
}

// A kind outside the table has a payload size of 0 and gives 8 bytes holding the kind twice.
// Append turns such kinds away before they get here.
std::vector<uint8_t> EncodeRecord(const Record& r)
{
    const size_t n = PayloadSize(r.kind);
    FixedBlock b(n + 8);
    b.I32(0, r.kind);
    b.I32(4 + n, r.kind);
    if (n == 0)
        return std::move(b.bytes);
    // The payload is built in its own block so that its offsets count from 0, as they do in
    // Decode, and is then copied in behind the leading kind.
    FixedBlock p(n);
    p.F64(0, r.time);
    switch (r.kind) {
    case kEntityCreated:
        p.F64(8, r.stateTime);
        PutLook(p, 16, 32, 112, 256, r.look);
        p.U8(368, r.look.hitMark);
        p.I32(372, r.look.alliance);
        p.U8(376, r.setUp);
        p.I32(380, r.mass);
        p.F64(384, r.shape);
        p.I32(392, r.motionMode);
        p.U8(396, r.carried);
        p.I32(400, r.host);
        p.U8(404, r.playerName);
        p.I32(408, r.id);
        break;
    case kContactCreated:
        p.I32(8, r.look.objectKind);
        // Leaves bytes 40 to 391 free for the look, which the next lines fill in.
        PutFix(p, kCreatedFix, r.fix);
        p.I32(40, r.look.column);
        p.I32(44, r.look.row);
        p.I32(48, r.look.colour);
        p.Text(52, 80, r.look.label);
        p.Text(132, 260, r.look.name);
        p.I32(448, r.look.alliance);
        p.I32(452, r.id);
        break;
    case kMotionOrder:
        p.F64(8, r.orderTime);
        p.F64(16, r.duration);
        p.I32(24, r.channel);
        p.F64(32, r.value);
        p.I32(40, r.id);
        break;
    case kMotionValue:
        p.F64(8, r.stateTime);
        p.F64(40, r.value);
        p.I32(48, r.id);
        break;
    case kEntityState:
        p.F64(8, r.stateTime);
        PutLook(p, 16, 32, 0, 0, r.look);
        p.F64(120, r.x);
        p.F64(128, r.y);
        p.F64(136, r.z);
        p.F64(152, r.heading);
        p.F64(160, r.pitch);
        p.F64(168, r.roll);
        p.I32(176, r.id);
        break;
    case kContactSolution:
        PutFix(p, kSolutionFix, r.fix);
        p.I32(88, r.id);
        break;
    case kSymbolChange:
        PutLook(p, 8, 24, 104, 256, r.look);
        p.U8(360, r.look.hitMark);
        p.I32(364, r.look.alliance);
        p.I32(368, r.id);
        break;
    case kCarried:
        p.U8(8, r.carried);
        p.I32(12, r.id);
        break;
    case kRemoved: p.I32(8, r.id); break;
    default: break;
    }
    std::memcpy(&b.bytes[4], p.bytes.data(), n);
    return std::move(b.bytes);
}

ReadResult ReadRecord(const uint8_t* data, size_t size, size_t offset, Record& out, std::string* why)
{
    // Rejecting an offset past the end first keeps the unsigned size - offset below from wrapping
    // round.
    if (!data || offset > size || offset < kHeaderSize)
        return Fail(why, "outside the records"), ReadResult::kError;
    if (offset == size)
        return ReadResult::kEnd;
    if (size - offset < 4)
        return Fail(why, "record cut short"), ReadResult::kError;
    const int32_t kind = LeI32At(data + offset);
    if (kind < 0 || kind >= kKinds)
        return Fail(why, "kind out of range"), ReadResult::kError;
    const size_t n = PayloadSize(kind);
    // Room is needed for the payload and the trailing kind. A removal has 16 payload bytes: with
    // 23 bytes left, 19 is less than 20 and the record is cut short.
    if (size - offset - 4 < n + 4)
        return Fail(why, "record cut short"), ReadResult::kError;
    if (LeI32At(data + offset + 4 + n) != kind)
        return Fail(why, "trailing kind differs"), ReadResult::kError;
    // Decoded into a local record, so out changes on success only.
    Record r;
    r.kind = kind;
    Decode(data + offset + 4, r);
    if (!Sane(r))
        return Fail(why, "value not a number"), ReadResult::kError;
    // The upper bound keeps the channel below MotionChannel::kCount. 0 is let through here, though
    // RecordEntityOrder does not write it.
    if (kind == kMotionOrder && (r.channel < 0 || r.channel >= MotionChannel::kCount))
        return Fail(why, "motion channel out of range"), ReadResult::kError;
    out = std::move(r);
    return ReadResult::kRecord;
}

// Finds the record's start from the kind in its last four bytes, then lets ReadRecord check and
// decode it. The offset must be a record's end, such as the file's end or a start returned
// earlier.
ReadResult ReadRecordBefore(const uint8_t* data, size_t size, size_t offset, Record& out, size_t& start, std::string* why)
{
    if (!data || offset > size || offset < kHeaderSize)
        return Fail(why, "outside the records"), ReadResult::kError;
    if (offset == kHeaderSize)
        return ReadResult::kEnd;
    // Even an empty payload would need 8 bytes for its two kinds. Counting from the header keeps
    // the walk from reading header bytes as a kind.
    if (offset - kHeaderSize < 8)
        return Fail(why, "record cut short"), ReadResult::kError;
    const int32_t kind = LeI32At(data + offset - 4);
    if (kind < 0 || kind >= kKinds)
        return Fail(why, "kind out of range"), ReadResult::kError;
    // For the mission's end this is 8 + 8 = 16, so an offset of 568 gives a start of 552, directly
    // behind the header.
    const size_t whole = PayloadSize(kind) + 8;
    if (offset - kHeaderSize < whole)
        return Fail(why, "record cut short"), ReadResult::kError;
    // Set before the record is read, so start can have changed even when the result is kError.
    start = offset - whole;
    return ReadRecord(data, size, start, out, why) == ReadResult::kRecord && start + whole == offset ? ReadResult::kRecord : ReadResult::kError;
}

Recorder::~Recorder() { Close(); }

bool Recorder::Open(const std::string& path, std::string* why)
{
    // Releases a file left open by an earlier mission. If the new one cannot be created, the
    // recorder stays closed.
    Close();
    // This mode empties an existing file and allows reading too, which WriteState needs to copy
    // the file while recording goes on.
    m_file = platform::OpenFile(path, "w+b");
    if (!m_file)
        return Fail(why, "cannot be created");
    m_path = path;
    m_paused = false;
    return true;
}

void Recorder::Close()
{
    if (m_file)
        std::fclose(m_file);
    // Clearing the pointer makes a second Close harmless and turns Append into a no-op.
    m_file = nullptr;
}

void Recorder::WriteHeader(const Header& header)
{
    if (!m_file)
        return;
    // The qualifier is needed because the member of the same name hides the free function that
    // builds the bytes.
    const std::vector<uint8_t> bytes = replay::WriteHeader(header);
    std::fseek(m_file, 0, SEEK_SET);
    Put(bytes);
}

// A write that does not all reach the file ends the recording: a replay with a hole in it would
// play wrong from there on.
void Recorder::Put(const std::vector<uint8_t>& bytes)
{
    // Writes at the current position, so callers seek first. The flush brings a write error out
    // here and lets the file be read while it is open. After a failure m_file is null, which is
    // how a caller can tell.
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) == bytes.size() && std::fflush(m_file) == 0)
        return;
    std::fprintf(stderr, "replay: %s could not be written; recording stops\n", m_path.c_str());
    Close();
}

void Recorder::Append(const Record& record)
{
    if (!m_file || m_paused || record.kind < 0 || record.kind >= kKinds)
        return;
    const std::vector<uint8_t> bytes = EncodeRecord(record);
    // WriteState leaves the position wherever its read ended, and C requires a seek between
    // reading and writing on such a stream.
    std::fseek(m_file, 0, SEEK_END);
    Put(bytes);
}

bool Recorder::WriteState(SaveStreamInterface& stream)
{
    SaveOut o(stream);
    std::vector<uint8_t> bytes;
    if (m_file) {
        std::fflush(m_file);
        std::fseek(m_file, 0, SEEK_END);
        const long end = std::ftell(m_file);
        // A file above the limit goes into the save as length 0, as does one that cannot be read
        // in full. The limit of 268435456 bytes also fits the 32-bit length.
        if (end > 0 && static_cast<size_t>(end) <= kMaxFileBytes) {
            bytes.resize(static_cast<size_t>(end));
            std::fseek(m_file, 0, SEEK_SET);
            if (std::fread(bytes.data(), 1, bytes.size(), m_file) != bytes.size())
                bytes.clear();
        }
    }
    // Written even without a file, because ReadState expects a length in each case. A file with
    // just its header gives 552.
    o.I32(static_cast<int32_t>(bytes.size()));
    o.Bytes(bytes.data(), bytes.size());
    return o.ok;
}

bool Recorder::ReadState(SaveStreamInterface& stream, std::string* why)
{
    SaveIn in(stream);
    const int32_t length = in.I32();
    if (!in.ok)
        return Fail(why, "the replay's length is missing");
    // Tested before the buffer is made: a negative length turned into size_t would ask for an
    // enormous one.
    if (length < 0 || static_cast<size_t>(length) > kMaxFileBytes)
        return Fail(why, "the replay's length is out of range");
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    if (!in.Bytes(bytes.data(), bytes.size()))
        return Fail(why, "the replay runs past its section");
    Header header;
    if (length > 0 && !ReadHeader(bytes.data(), bytes.size(), header))
        return Fail(why, "the replay has no header");
    // Without an open file the section has still been read and checked, so the stream has moved
    // past it.
    if (!m_file)
        return true;
    // What the fresh start recorded goes: the file is the saved bytes and nothing after them.
    std::fclose(m_file);
    // Reopening empties the file. The checks on the saved bytes come earlier, so a bad section
    // does not cost the current recording.
    m_file = platform::OpenFile(m_path, "w+b");
    if (!m_file)
        return Fail(why, "the replay file cannot be written");
    Put(bytes);
    // Put returns nothing; a failed write shows in the file it has closed.
    if (!m_file)
        return Fail(why, "the replay file cannot be written");
    return true;
}

namespace {
// Does not own what it points to: it is null, the mission's recorder below, or one that a caller
// set and must clear before destroying it.
Recorder* g_recorder = nullptr;
Recorder g_missionRecorder;
} // namespace

Recorder* GetRecorder() { return g_recorder; }
void SetRecorder(Recorder* recorder) { g_recorder = recorder; }
// Adds no day start, so the caller passes times that already are times of day.
void RecordEvent(const Record& record)
{
    if (g_recorder)
        g_recorder->Append(record);
}

bool StartMissionReplay(const std::string& folder, const Header& header, double dayStart, bool loading)
{
    // Cleared before the file is opened, so that after a failure the pointer does not name a
    // closed mission recorder.
    if (g_recorder == &g_missionRecorder)
        g_recorder = nullptr;
    if (!g_missionRecorder.Open(platform::JoinPath(folder, "replay.dat")))
        return false;
    g_missionRecorder.dayStart = dayStart;
    // When loading, the file stays empty until ReadState puts the saved bytes in, and these bring
    // their own header.
    if (!loading)
        g_missionRecorder.WriteHeader(header);
    // Set last, once the file and the day start are in place, so no event is recorded with the old
    // offset.
    g_recorder = &g_missionRecorder;
    return true;
}

void EndMissionReplay(double gameTime)
{
    // Leaves a recorder set by someone else alone, and makes a second call do nothing.
    if (g_recorder != &g_missionRecorder)
        return;
    Record end;
    end.kind = kMissionEnd;
    // Game time 3600 with a day start of 23400 gives 27000.
    end.time = gameTime + g_missionRecorder.dayStart;
    g_missionRecorder.Append(end);
    g_missionRecorder.Close();
    g_recorder = nullptr;
}

} // namespace replay
