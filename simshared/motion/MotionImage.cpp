// Motion model save image: the state fields at fixed little-endian offsets (padding zero), then
// each channel's command slots. The same bytes on every build.
#include "simshared/motion/MotionModel.h"

#include <cmath>
#include <cstring>

#include "platform/ByteIO.h"
#include "simshared/EngineServices.h"

namespace {

// Turns a motion model into bytes and back. WriteStateImage places each field at a fixed offset,
// while ReadStateImage walks the same 816 bytes in order, so the two must change together. Save
// follows that image with a two-byte marker per channel and, where a channel has slots, its
// records of kCommandBytes each. Restore reads in the same order into a separate
// MotionModelFields, checks values and counts as it goes, and assigns them to the model as its
// last step. ImageReader gathers bad values in one flag, which is tested after the reads.
constexpr size_t kCommandBytes = 40;

// Copies the bit pattern and shifts it out from the low byte up, so the host's byte order has no
// effect. 1.0 is 0x3FF0000000000000, which puts F0 at at + 6 and 3F at at + 7.
void PutF64(uint8_t* out, size_t at, double v)
{
    uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i)
        out[at + i] = static_cast<uint8_t>(u >> (8 * i));
}

void PutU32(uint8_t* out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutU16(uint8_t* out, size_t at, uint16_t v)
{
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void PutF32(uint8_t* out, size_t at, float v)
{
    uint32_t u;
    std::memcpy(&u, &v, 4);
    PutU32(out, at, u);
}

void PutVec(uint8_t* out, size_t at, const double* v, int n)
{
    for (int i = 0; i < n; ++i)
        PutF64(out, at + 8 * i, v[i]);
}

// Fills 33 bytes of the record; the memset makes bytes 33 to 39 zero, so equal commands give equal
// records whatever the buffer held before.
void WriteCommand(uint8_t* out, const MotionCommand& c)
{
    std::memset(out, 0, kCommandBytes);
    PutF64(out, 0, c.start);
    PutF64(out, 8, c.end);
    PutF64(out, 16, c.value);
    PutU32(out, 24, static_cast<uint32_t>(c.channel));
    out[28] = c.reportStamps;
    out[29] = c.done;
    out[30] = c.sent;
    out[31] = c.startApplied;
    out[32] = c.endApplied;
}

// Takes 25 bytes of a 32-byte stride and leaves the last seven to the caller's memset.
// ImageReader::Turn skips those seven.
void PutTurn(uint8_t* out, size_t at, const PendingTurn& p)
{
    PutF64(out, at, p.time);
    PutF64(out, at + 8, p.target);
    PutF64(out, at + 16, p.radius);
    out[at + 24] = p.pending;
}

// Reads the image field by field and keeps track of whether every value is one a model can hold.
struct ImageReader {
    platform::ByteReader r;
    bool sane = true;

    ImageReader(const uint8_t* data, size_t size) : r(data, size) {}

    // Returns a NaN or infinity unchanged and clears sane, which is never set again, so a caller
    // can read on and test once at the end.
    double F64()
    {
        const double v = r.F64();
        if (!std::isfinite(v))
            sane = false;
        return v;
    }
    void Vec(double* v, int n)
    {
        for (int i = 0; i < n; ++i)
            v[i] = F64();
    }
    uint8_t Flag()
    {
        const uint8_t v = r.U8();
        if (v > 1)
            sane = false;
        return v;
    }
    void Turn(PendingTurn& p)
    {
        p.time = F64();
        p.target = F64();
        p.radius = F64();
        p.pending = Flag();
        r.Skip(7);
    }
};

// Each read and Skip must advance exactly as far as the offsets in WriteStateImage: the counts
// take bytes 16 to 71, for example, and the search starts 72 to 183.
bool ReadStateImage(const uint8_t* data, MotionModelFields& f)
{
    ImageReader in(data, MotionModel::kStateImageBytes);
    platform::ByteReader& r = in.r;
    f.shapeFactorA = r.F32();
    f.shapeFactorB = r.F32();
    if (!std::isfinite(f.shapeFactorA) || !std::isfinite(f.shapeFactorB))
        in.sane = false;
    f.mass = in.F64();
    for (uint16_t& c : f.commandCount)
        c = r.U16();
    for (int32_t& s : f.searchStart)
        s = r.I32();
    f.queryStamp = r.U8();
    if (f.queryStamp > 15)
        in.sane = false;
    // Goes through Flag although the next line drops the value, so a byte of 2 here still refuses
    // the image.
    f.applying = in.Flag();
    f.applying = 0; // a restored model is never inside a replay
    f.forward = in.Flag();
    f.mirroring = in.Flag();
    r.Skip(4); // spare byte and alignment
    f.referenceTime = in.F64();
    f.appliedUntil = in.F64();
    f.expiryMargin = in.F64();
    MotionStateBlock& s = f.state;
    double* block[9] = {&s.x, &s.y, &s.z, &s.pathPitch, &s.pathRoll, &s.pathHeading,
                        &s.bodyPitch, &s.bodyRoll, &s.bodyHeading};
    for (double* p : block)
        *p = in.F64();
    in.Vec(f.bodyVelocity, 3);
    in.Vec(f.bodyAcceleration, 3);
    in.Vec(f.bodyJerk, 3);
    // Same order as the radii array in WriteStateImage, with the three ellipse values between the
    // path and body radii. Two swapped entries would load without an error, as any finite number
    // passes here.
    double* radii[9] = {&f.pathPitchRadius, &f.pathRollRadius, &f.pathHeadingRadius,
                        &f.ellipsePhase,    &f.ellipsePhaseNow, &f.ellipseAxis,
                        &f.bodyPitchRadius, &f.bodyRollRadius, &f.bodyHeadingRadius};
    for (double* p : radii)
        *p = in.F64();
    in.Vec(f.worldVelocity, 3);
    in.Vec(f.worldAcceleration, 3);
    r.Skip(24); // spare doubles
    DepthRequest& d = f.depthRequest;
    double* depth[11] = {&d.time,   &d.target, &d.maxPitch, &d.radius, &d.aUpper,      &d.aLower,
                         &d.bUpper, &d.bLower, &d.cUpper,   &d.cLower, &d.verticalRate};
    for (double* p : depth)
        *p = in.F64();
    f.depthPending = in.Flag();
    r.Skip(7);
    in.Turn(f.headingChange);
    in.Turn(f.courseChange);
    in.Turn(f.pitchChange);
    // Not read with Turn, because the roll record carries two flags, at 720 and 721, and so six
    // bytes of padding instead of seven.
    f.roll.time = in.F64();
    f.roll.target = in.F64();
    f.roll.radius = in.F64();
    f.roll.active = in.Flag();
    f.roll.headingHold = in.Flag();
    r.Skip(6);
    f.mode = r.I32();
    r.Skip(4);
    f.cacheTime = in.F64();
    f.cacheX = in.F64();
    f.cacheY = in.F64();
    f.cacheZ = in.F64();
    f.cachePitch = in.F64();
    f.cacheRoll = in.F64();
    f.cacheHeading = in.F64();
    in.Vec(f.cacheVelocity, 3);
    // The test on Remaining ties the sum of reads and skips to kStateImageBytes: a read dropped
    // without resizing the image makes every restore fail.
    return r.Ok() && r.Remaining() == 0 && in.sane;
}

// Fills c even when it returns false; Restore then drops the whole set of fields. A done slot may
// name any channel and any finite times. In a live one an end of -1 is exempt from the order
// check: start 6 passes with end 8 or -1, but not with end 5.
bool ReadCommand(const uint8_t* data, int channel, MotionCommand& c)
{
    ImageReader in(data, kCommandBytes);
    c.start = in.F64();
    c.end = in.F64();
    c.value = in.F64();
    c.channel = in.r.I32();
    c.reportStamps = in.r.U8();
    c.done = in.Flag();
    c.sent = in.Flag();
    c.startApplied = in.Flag();
    c.endApplied = in.Flag();
    // A live command sits in its own channel's array and does not end before it starts.
    if (!c.done && (c.channel != channel || (c.end != -1.0 && c.end < c.start)))
        in.sane = false;
    return in.r.Ok() && in.sane;
}

} // namespace

void MotionModel::WriteStateImage(uint8_t out[kStateImageBytes]) const
{
    // The gaps, such as 188 to 191 and the spare doubles at 480 to 503, get no write of their own
    // and are zero only through this.
    std::memset(out, 0, kStateImageBytes);
    PutF32(out, 0, shapeFactorA);
    PutF32(out, 4, shapeFactorB);
    PutF64(out, 8, mass);
    for (int c = 0; c < MotionChannel::kCount; ++c) {
        PutU16(out, 16 + 2 * c, commandCount[c]);
        PutU32(out, 72 + 4 * c, static_cast<uint32_t>(searchStart[c]));
    }
    out[184] = queryStamp;
    out[185] = applying;
    out[186] = forward;
    out[187] = mirroring;
    PutF64(out, 192, referenceTime);
    PutF64(out, 200, appliedUntil);
    PutF64(out, 208, expiryMargin);
    const double block[9] = {state.x,         state.y,        state.z,         state.pathPitch, state.pathRoll,
                             state.pathHeading, state.bodyPitch, state.bodyRoll, state.bodyHeading};
    PutVec(out, 216, block, 9);
    PutVec(out, 288, bodyVelocity, 3);
    PutVec(out, 312, bodyAcceleration, 3);
    PutVec(out, 336, bodyJerk, 3);
    const double radii[9] = {pathPitchRadius, pathRollRadius, pathHeadingRadius, ellipsePhase,     ellipsePhaseNow,
                             ellipseAxis,     bodyPitchRadius, bodyRollRadius,   bodyHeadingRadius};
    PutVec(out, 360, radii, 9);
    PutVec(out, 432, worldVelocity, 3);
    PutVec(out, 456, worldAcceleration, 3);
    const DepthRequest& d = depthRequest;
    const double depth[11] = {d.time,   d.target, d.maxPitch, d.radius, d.aUpper,      d.aLower,
                              d.bUpper, d.bLower, d.cUpper,   d.cLower, d.verticalRate};
    PutVec(out, 504, depth, 11);
    out[592] = depthPending;
    PutTurn(out, 600, headingChange);
    PutTurn(out, 632, courseChange);
    PutTurn(out, 664, pitchChange);
    PutF64(out, 696, roll.time);
    PutF64(out, 704, roll.target);
    PutF64(out, 712, roll.radius);
    out[720] = roll.active;
    out[721] = roll.headingHold;
    PutU32(out, 728, static_cast<uint32_t>(mode));
    PutF64(out, 736, cacheTime);
    const double cache[6] = {cacheX, cacheY, cacheZ, cachePitch, cacheRoll, cacheHeading};
    PutVec(out, 744, cache, 6);
    PutVec(out, 792, cacheVelocity, 3);
}

// commandCount goes out in the state image but the marker comes from commands[c] itself, so the
// two must agree or Restore refuses the result. An empty channel costs 2 bytes, one with 4 slots 2
// + 160.
void MotionModel::Save(SaveStreamInterface& stream)
{
    uint8_t image[kStateImageBytes];
    WriteStateImage(image);
    stream.Write(image, kStateImageBytes);
    std::vector<uint8_t> slots;
    for (int c = 0; c < MotionChannel::kCount; ++c) {
        const bool has = !commands[c].empty();
        uint8_t marker[2];
        PutU16(marker, 0, has ? 1 : 0);
        stream.Write(marker, 2);
        if (!has)
            continue;
        slots.assign(commands[c].size() * kCommandBytes, 0);
        for (size_t i = 0; i < commands[c].size(); ++i)
            WriteCommand(slots.data() + i * kCommandBytes, commands[c][i]);
        stream.Write(slots.data(), static_cast<uint32_t>(slots.size()));
    }
}

// Leaves the stream right after the last channel and does not look at what follows. A false return
// can come after part of the stream has been consumed.
bool MotionModel::Restore(SaveStreamInterface& stream)
{
    uint8_t image[kStateImageBytes];
    if (stream.Read(image, kStateImageBytes) != 1)
        return false;
    MotionModelFields f;
    if (!ReadStateImage(image, f))
        return false;
    std::vector<uint8_t> slots;
    for (int c = 0; c < MotionChannel::kCount; ++c) {
        uint8_t marker[2];
        if (stream.Read(marker, 2) != 1)
            return false;
        // With a count of 4 the marker has to be 1 and the search start 0 to 3; with a count of 0
        // both have to be 0.
        const uint16_t has = static_cast<uint16_t>(marker[0] | (marker[1] << 8));
        const uint16_t count = f.commandCount[c];
        const int32_t search = f.searchStart[c];
        // The counts, markers and search starts must describe arrays the model can index.
        if (has > 1 || (has == 1) != (count > 0) || count % 4 != 0 || count > kMaxSlots || search < 0 ||
            (count > 0 ? search >= count : search != 0))
            return false;
        if (!has)
            continue;
        // count has passed the kMaxSlots check by now, which bounds this allocation.
        slots.resize(size_t(count) * kCommandBytes);
        if (stream.Read(slots.data(), static_cast<uint32_t>(slots.size())) != 1)
            return false;
        f.commands[c].resize(count);
        for (size_t i = 0; i < count; ++i)
            if (!ReadCommand(slots.data() + i * kCommandBytes, c, f.commands[c][i]))
                return false;
    }
    // Replaces the MotionModelFields part once every channel has been accepted; assigning earlier
    // would leave a half-loaded model behind a failed read.
    static_cast<MotionModelFields&>(*this) = std::move(f);
    return true;
}
