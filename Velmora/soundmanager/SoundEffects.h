// Effects, music and positioned sound: the pure rules of the sound manager (file names, the
// contest for the four effect channels, volumes by distance, the engine loop's volume, music picks)
// and the delayed 3D sounds saved with the game.
#pragma once
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "platform/Rand15.h"

constexpr int32_t kEffectChannels = 4;
constexpr double kEffectRange = 1400.0;     // every kind but explosions
constexpr double kExplosionRange = 50000.0; // kind 0

// "fx_explosion.wav" for kind 0, "fx_NAME_launch.wav" for 101, "fx_NAME_fire.wav" for 102, else
// "NAME.wav"; empty when a kind other than 0 has no name.
std::string MakeEffectFileName(int32_t kind, const std::string& name);
// An implosion or explosion may take any effect channel.
bool IsBigEffect(const std::string& fileName);
// "a_NAME.wav", empty without a name.
std::string MakeAmbientFileName(const std::string& soundName);
// The sound name of a contact without its own object record, by platform type.
std::string ContactSoundName(int32_t platformType);

double EffectRangeSquared(int32_t kind);

struct EffectChannelState {
    bool busy = false;     // a file is queued
    double distanceSquared = 0;
    bool big = false;
};
// The channel a new effect at squared distance D takes: the first free one, else the first whose
// sound is farther away or as far (and not a big one, unless the new one is big); -1 when dropped.
int32_t ChooseEffectChannel(const EffectChannelState (&channels)[kEffectChannels], double distanceSquared, bool big);

// The volume of a positioned effect played without hardware 3D: falls off with the squared
// distance across the range.
int32_t EffectVolumeByDistance(double distanceSquared, double rangeSquared, int32_t soundVolume);

// The engine loop's volume from the signed speed in knots and the platform's maximum speed,
// clamped to 0..127. A platform with maximum 0 gets full volume while moving ahead.
int32_t EngineLoopVolume(int32_t speedKnots, uint16_t maxSpeed, int32_t soundVolume);

// A random index of COUNT music files that differs from the last pick (-1: none yet).
int32_t PickMusicIndex(platform::Rand15& random, int32_t count, int32_t last);

// A positioned effect due at a later game time; 304 bytes when saved.
struct Delayed3DSound {
    int32_t kind = 0;
    std::string name; // at most 259 characters
    double x = 0, y = 0, z = 0;
    bool nonPositional = false;
    int32_t volume = 100;
    double due = 0; // game seconds
};
constexpr size_t kDelayed3DSoundBytes = 304;
constexpr size_t kDelayed3DNameBytes = 260;

// The list is newest first. Saved: the count (32-bit) and each record, newest first.
void SaveDelayed3DSounds(const std::list<Delayed3DSound>& sounds, std::vector<uint8_t>& out);
// Reads the count and the records, putting each at the front of the list. The count is bounded by
// the bytes there are, a name ends inside its field, and a record whose position or time is not a
// finite number is dropped. Answers the bytes read.
size_t LoadDelayed3DSounds(const uint8_t* data, size_t size, std::list<Delayed3DSound>& sounds);
// Takes the records due before the game time, from the newest, stopping at the first not due.
std::vector<Delayed3DSound> TakeDueDelayed3DSounds(std::list<Delayed3DSound>& sounds, double gameTime);

// Entity ambience: looping sounds of the nearest entities around the listener.
constexpr int32_t kAmbientSlots = 4;
constexpr double kListenerBoxHalf = 1400.0;

// Sound does not cross the sea surface: the listener is above at z 0 or more, an entity when it is
// a surface platform or at z -1 or more.
bool SameSideOfSurface(double listenerZ, double entityZ, bool surfacePlatform);
// Strictly inside the box of 1,400 m about the listener on each axis.
bool InsideListenerBox(const double (&listener)[3], const double (&position)[3]);

struct AmbientSlot {
    const void* entity = nullptr; // none: free
    double distanceSquared = 0;
};
// The slot of an entity at squared distance D: its own when tracked, else the first free one, else
// the first whose entity is farther; -1 when every tracked entity is nearer.
int32_t ChooseAmbientSlot(const AmbientSlot (&slots)[kAmbientSlots], const void* entity, double distanceSquared);

// A moving entity's velocity from heading and pitch in degrees and speed; a contact moves flat.
void AmbientVelocity(double headingDeg, double pitchDeg, double speed, bool contact, double (&out)[3]);
// The listener's front from heading and pitch in radians (top is +z).
void ListenerFront(double heading, double pitch, double (&out)[3]);
