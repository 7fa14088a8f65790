/*
 * Decides what sounds are called, which channel or slot they get and how loud they are, and turns
 * delayed sounds into bytes and back. The functions keep no state of their own: channels, slots,
 * the random source and the list of delayed sounds come from the caller. Distances are passed and
 * compared squared, so EffectRangeSquared supplies a range that EffectVolumeByDistance can use
 * directly. A choice that finds no place answers -1, and a missing name gives an empty file name.
 */
#include "Velmora/SoundEffects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Kind 0 is settled before the name is checked, so it works with an empty name.
std::string MakeEffectFileName(int32_t kind, const std::string& name)
{
    if (kind == 0)
        return "fx_explosion.wav";
    if (name.empty())
        return "";
    if (kind == 101)
        return "fx_" + name + "_launch.wav";
    if (kind == 102)
        return "fx_" + name + "_fire.wav";
    return name + ".wav";
}

// Matches anywhere in the name, so the file chosen for kind 0 counts as big.
bool IsBigEffect(const std::string& fileName)
{
    return fileName.find("implode") != std::string::npos || fileName.find("explosion") != std::string::npos;
}

std::string MakeAmbientFileName(const std::string& soundName) { return soundName.empty() ? "" : "a_" + soundName + ".wav"; }

std::string ContactSoundName(int32_t platformType)
{
    switch (platformType) {
    case 1: return "nukesub";
    case 2: return "fishingboat";
    case 3:
    case 4: return "747";
    default: return "";
    }
}

double EffectRangeSquared(int32_t kind)
{
    const double r = kind != 0 ? kEffectRange : kExplosionRange;
    return r * r;
}

// A free channel is taken whatever the distance. With all busy, the first channel that may be
// replaced decides alone: a farther or equally far sound gives way, a nearer one means -1.
int32_t ChooseEffectChannel(const EffectChannelState (&channels)[kEffectChannels], double distanceSquared, bool big)
{
    for (int32_t i = 0; i < kEffectChannels; ++i)
        if (!channels[i].busy)
            return i;
    for (int32_t i = 0; i < kEffectChannels; ++i) {
        const EffectChannelState& c = channels[i];
        // A sound at distance 0 is never replaced, and a big one only by another big one.
        if (c.distanceSquared > 0 && (big || !c.big))
            return c.distanceSquared >= distanceSquared ? i : -1;
    }
    return -1;
}

int32_t EffectVolumeByDistance(double distanceSquared, double rangeSquared, int32_t soundVolume)
{
    // The negated comparisons also catch NaN, which would pass a plain "less than" test.
    if (!(rangeSquared > 0) || !(distanceSquared >= 0) || distanceSquared > rangeSquared)
        return 0;
    // Whole percent first, as the volume steps are heard.
    const int64_t percent = static_cast<int64_t>((rangeSquared - distanceSquared) * 100.0 / rangeSquared);
    // At squared distance 25 in a squared range of 100, a volume of 127 gives 75 percent, 95 after
    // truncation.
    return static_cast<int32_t>(percent * soundVolume / 100);
}

// Proportional to speed and capped at soundVolume: 15 knots of 30 at volume 100 gives 50. Without
// a maximum speed, any forward motion plays at full soundVolume; negative results become 0.
int32_t EngineLoopVolume(int32_t speedKnots, uint16_t maxSpeed, int32_t soundVolume)
{
    int64_t v = 0;
    if (maxSpeed == 0)
        v = speedKnots > 0 ? soundVolume : 0;
    else
        v = std::min<int64_t>(int64_t(speedKnots) * soundVolume / maxSpeed, soundVolume);
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 127));
}

int32_t PickMusicIndex(platform::Rand15& random, int32_t count, int32_t last)
{
    if (count <= 0)
        return -1;
    int32_t i = random.Next() % count;
    // Steps to the next track to avoid a repeat; with a single track the modulo returns the same
    // one.
    if (i == last)
        i = (i + 1) % count;
    return i;
}

namespace {

// Writes the lowest byte first on any host, matching Get32.
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutDouble(uint8_t* p, double d)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &d, 8);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(bits >> (8 * i));
}
uint32_t Get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
double GetDouble(const uint8_t* p)
{
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<uint64_t>(p[i]) << (8 * i);
    double d = 0;
    std::memcpy(&d, &bits, 8);
    return d;
}

} // namespace

// Appends a count and fixed-size records to out, keeping what is already there. The zero fill
// matters: it terminates the names and sets the unused bytes 289 to 291.
void SaveDelayed3DSounds(const std::list<Delayed3DSound>& sounds, std::vector<uint8_t>& out)
{
    const size_t start = out.size();
    out.resize(start + 4 + sounds.size() * kDelayed3DSoundBytes, 0);
    uint8_t* p = out.data() + start;
    Put32(p, static_cast<uint32_t>(sounds.size()));
    p += 4;
    for (const Delayed3DSound& s : sounds) {
        Put32(p, static_cast<uint32_t>(s.kind));
        // A longer name is cut so that its last byte stays zero.
        std::memcpy(p + 4, s.name.data(), std::min(s.name.size(), kDelayed3DNameBytes - 1));
        PutDouble(p + 264, s.x);
        PutDouble(p + 272, s.y);
        PutDouble(p + 280, s.z);
        p[288] = s.nonPositional ? 1 : 0;
        Put32(p + 292, static_cast<uint32_t>(s.volume));
        PutDouble(p + 296, s.due);
        p += kDelayed3DSoundBytes;
    }
}

size_t LoadDelayed3DSounds(const uint8_t* data, size_t size, std::list<Delayed3DSound>& sounds)
{
    if (size < 4)
        return 0;
    // The stored count is limited to the whole records that are present, so no read passes the end
    // of data.
    const size_t count = std::min<size_t>(Get32(data), (size - 4) / kDelayed3DSoundBytes);
    const uint8_t* p = data + 4;
    for (size_t i = 0; i < count; ++i, p += kDelayed3DSoundBytes) {
        Delayed3DSound s;
        s.kind = static_cast<int32_t>(Get32(p));
        const void* end = std::memchr(p + 4, 0, kDelayed3DNameBytes);
        const size_t length = end ? static_cast<const uint8_t*>(end) - (p + 4) : kDelayed3DNameBytes - 1;
        s.name.assign(reinterpret_cast<const char*>(p + 4), length);
        s.x = GetDouble(p + 264);
        s.y = GetDouble(p + 272);
        s.z = GetDouble(p + 280);
        s.nonPositional = p[288] != 0;
        s.volume = static_cast<int32_t>(Get32(p + 292));
        s.due = GetDouble(p + 296);
        // A NaN due time would never compare as due and would block the front of the list. The
        // skipped record still counts in the returned size.
        if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.z) || !std::isfinite(s.due))
            continue;
        sounds.push_front(std::move(s));
    }
    return 4 + count * kDelayed3DSoundBytes;
}

// Stops at the first sound that is not yet due; one due exactly at gameTime waits.
std::vector<Delayed3DSound> TakeDueDelayed3DSounds(std::list<Delayed3DSound>& sounds, double gameTime)
{
    std::vector<Delayed3DSound> due;
    while (!sounds.empty() && sounds.front().due < gameTime) {
        due.push_back(std::move(sounds.front()));
        sounds.pop_front();
    }
    return due;
}

bool SameSideOfSurface(double listenerZ, double entityZ, bool surfacePlatform)
{
    const bool listenerAbove = listenerZ >= 0;
    // Down to 1 unit below the surface an entity still counts as above it.
    const bool entityAbove = surfacePlatform || entityZ >= -1;
    return listenerAbove == entityAbove;
}

bool InsideListenerBox(const double (&listener)[3], const double (&position)[3])
{
    for (int i = 0; i < 3; ++i)
        if (!(position[i] > listener[i] - kListenerBoxHalf && position[i] < listener[i] + kListenerBoxHalf))
            return false;
    return true;
}

// An entity keeps the slot it has, so it never holds two. Otherwise an empty slot is used, then
// the first one whose sound is farther away, not necessarily the farthest.
int32_t ChooseAmbientSlot(const AmbientSlot (&slots)[kAmbientSlots], const void* entity, double distanceSquared)
{
    for (int32_t i = 0; i < kAmbientSlots; ++i)
        if (entity && slots[i].entity == entity)
            return i;
    for (int32_t i = 0; i < kAmbientSlots; ++i)
        if (!slots[i].entity)
            return i;
    for (int32_t i = 0; i < kAmbientSlots; ++i)
        if (slots[i].distanceSquared > distanceSquared)
            return i;
    return -1;
}

// Heading 0 points along +y and 90 along +x, so heading 90, pitch 0 and speed 10 give about (10,
// 0, 0). A contact moves level, whatever its pitch.
void AmbientVelocity(double headingDeg, double pitchDeg, double speed, bool contact, double (&out)[3])
{
    constexpr double kRad = 3.14159265358979323846 / 180.0;
    const double h = headingDeg * kRad;
    const double p = contact ? 0.0 : pitchDeg * kRad;
    out[0] = std::sin(h) * std::cos(p) * speed;
    out[1] = std::cos(h) * std::cos(p) * speed;
    out[2] = contact ? 0.0 : std::sin(p) * speed;
}

// Angles go straight into sin and cos, so they are radians here, not degrees as in
// AmbientVelocity. Heading 0 and pitch 0 give (0, -1, 0).
void ListenerFront(double heading, double pitch, double (&out)[3])
{
    out[0] = std::cos(pitch) * std::sin(heading);
    out[1] = -std::cos(pitch) * std::cos(heading);
    out[2] = -std::sin(pitch);
}
