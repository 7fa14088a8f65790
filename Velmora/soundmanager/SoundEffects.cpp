// The non-voice half of the sound manager (effects, music, the engine loop, positioned sound) and
// the rules it follows.
#include "Velmora/soundmanager/SoundEffects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Pravel/Scheduler.h"
#include "Pravel/Toolkit.h"
#include "Velmora/soundmanager/SoundManager.h"
#include "platform/ByteIO.h"
#include "platform/Paths.h"

// Turns game events into playback on a fixed set of streams: effect channels, ambient loops, one
// music stream and the engine loop. The free functions make the decisions without touching a sound
// handle; the SoundManager methods gather the world's state, ask them and act on the streams that
// StartEffects has created. A positioned effect plays at once or waits in a list for
// RunDelayed3DSounds. Music runs on a chain of stream end, short timer and next track. Ambience
// runs on a timer that first decides which entities are tracked and then moves the loops and the
// listener, with slot i of m_tracked always sounding through slot i of m_loops.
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

// Looks for the words anywhere in the finished file name, so kind 0 counts through
// "fx_explosion.wav", and so does a sound of another kind whose own name holds either word. The
// match is case sensitive.
bool IsBigEffect(const std::string& fileName)
{
    return fileName.find("implode") != std::string::npos || fileName.find("explosion") != std::string::npos;
}

std::string MakeAmbientFileName(const std::string& soundName) { return soundName.empty() ? "" : "a_" + soundName + ".wav"; }

// An unlisted type gives an empty name, which MakeAmbientFileName passes on as an empty file name,
// and the slot then stays silent.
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

// Kept squared so callers compare it with a squared distance and need no root: 1,400 m gives
// 1,960,000 and 50,000 m gives 2,500,000,000, which no longer fits a signed 32-bit integer.
double EffectRangeSquared(int32_t kind)
{
    const double r = kind != 0 ? kEffectRange : kExplosionRange;
    return r * r;
}

int32_t ChooseEffectChannel(const EffectChannelState (&channels)[kEffectChannels], double distanceSquared, bool big)
{
    // A free channel is taken before any distance is looked at, so what a finished sound left in
    // its state does not matter.
    for (int32_t i = 0; i < kEffectChannels; ++i)
        if (!channels[i].busy)
            return i;
    for (int32_t i = 0; i < kEffectChannels; ++i) {
        const EffectChannelState& c = channels[i];
        // Distance 0 is what Play3DSound records for a sound without a position, so such a sound
        // is not displaced. The first channel that passes this test settles the answer: with a
        // squared distance of 900 there, a newcomer at 400 takes it and one at 1,600 is dropped.
        if (c.distanceSquared > 0 && (big || !c.big))
            return c.distanceSquared >= distanceSquared ? i : -1;
    }
    return -1;
}

int32_t EffectVolumeByDistance(double distanceSquared, double rangeSquared, int32_t soundVolume)
{
    // Written as negated comparisons so that a NaN distance or range also ends in silence.
    if (!(rangeSquared > 0) || !(distanceSquared >= 0) || distanceSquared > rangeSquared)
        return 0;
    // Whole percent first, as the volume steps are heard.
    const int64_t percent = static_cast<int64_t>((rangeSquared - distanceSquared) * 100.0 / rangeSquared);
    // At 1,000 m of 1,400 the squares leave 960,000 of 1,960,000, or 48 whole percent; with a
    // sound volume of 127 that gives 60.
    return static_cast<int32_t>(percent * soundVolume / 100);
}

// Running astern gives a negative product, which the final clamp turns into silence. At 10 of 30
// knots and volume 100 the result is 33; above the maximum speed it stays at the sound volume.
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
    // One number is drawn per pick, repeat or not, so a restored random state continues with the
    // same sequence of tracks.
    int32_t i = random.Next() % count;
    if (i == last)
        i = (i + 1) % count;
    return i;
}

// Appends to the buffer without clearing it, so the caller can place the block after other saved
// data. The field order and widths must match LoadDelayed3DSounds.
void SaveDelayed3DSounds(const std::list<Delayed3DSound>& sounds, std::vector<uint8_t>& out)
{
    platform::ByteWriter w;
    w.U32(static_cast<uint32_t>(sounds.size()));
    for (const Delayed3DSound& s : sounds) {
        w.I32(s.kind);
        w.FixedString(s.name, kDelayed3DNameBytes);
        w.F64(s.x);
        w.F64(s.y);
        w.F64(s.z);
        w.U8(s.nonPositional ? 1 : 0);
        // Fills the one-byte flag up to four bytes. The record is then 4 + 260 + 24 + 4 + 4 + 8 =
        // 304 bytes, the size the loader divides by.
        w.Zeros(3);
        w.I32(s.volume);
        w.F64(s.due);
    }
    out.insert(out.end(), w.Bytes().begin(), w.Bytes().end());
}

size_t LoadDelayed3DSounds(const uint8_t* data, size_t size, std::list<Delayed3DSound>& sounds)
{
    if (size < 4)
        return 0;
    platform::ByteReader r(data, size);
    // The stored count is limited to the whole records that fit: 700 bytes leave 696 after the
    // count, so at most 2 are read, whatever the count says.
    const size_t count = std::min<size_t>(r.U32(), (size - 4) / kDelayed3DSoundBytes);
    for (size_t i = 0; i < count; ++i) {
        Delayed3DSound s;
        s.kind = r.I32();
        s.name = r.FixedString(kDelayed3DNameBytes);
        if (s.name.size() == kDelayed3DNameBytes)
            s.name.pop_back(); // an unterminated name keeps what a saved one can hold
        s.x = r.F64();
        s.y = r.F64();
        s.z = r.F64();
        s.nonPositional = r.U8() != 0;
        r.Skip(3);
        s.volume = r.I32();
        s.due = r.F64();
        // Tested only after the whole record is read, so the reader already stands at the next
        // one. A NaN time would compare as not due for ever and hold back the records behind it in
        // TakeDueDelayed3DSounds.
        if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.z) || !std::isfinite(s.due))
            continue;
        sounds.push_front(std::move(s));
    }
    // Dropped records count too, so the caller continues behind the whole block.
    return 4 + count * kDelayed3DSoundBytes;
}

std::vector<Delayed3DSound> TakeDueDelayed3DSounds(std::list<Delayed3DSound>& sounds, double gameTime)
{
    std::vector<Delayed3DSound> due;
    // The comparison is strict: a sound due at exactly the current game time waits for a later
    // call.
    while (!sounds.empty() && sounds.front().due < gameTime) {
        due.push_back(std::move(sounds.front()));
        sounds.pop_front();
    }
    return due;
}

bool SameSideOfSurface(double listenerZ, double entityZ, bool surfacePlatform)
{
    const bool listenerAbove = listenerZ >= 0;
    // An entity has one metre of tolerance below the surface that the listener does not have: at z
    // -0.5 it still counts as above.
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

// The entity's own slot is looked for first, so one entity does not come to hold two slots. Among
// farther entities the first is taken, not the farthest: with squared distances 100, 900, 400 and
// 1,600, a newcomer at 500 gets slot 1.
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

// Heading 0 points along +y and 90 along +x, so heading 90 at speed 10 gives about (10, 0, 0).
// Positive pitch climbs.
void AmbientVelocity(double headingDeg, double pitchDeg, double speed, bool contact, double (&out)[3])
{
    constexpr double kRad = 3.14159265358979323846 / 180.0;
    const double h = headingDeg * kRad;
    const double p = contact ? 0.0 : pitchDeg * kRad;
    out[0] = std::sin(h) * std::cos(p) * speed;
    out[1] = std::cos(h) * std::cos(p) * speed;
    out[2] = contact ? 0.0 : std::sin(p) * speed;
}

// Gives a vector of length 1. The signs differ from AmbientVelocity: heading 0 looks along -y and
// positive pitch looks down, and the angles are in radians, so the two functions cannot share
// their inputs.
void ListenerFront(double heading, double pitch, double (&out)[3])
{
    out[0] = std::cos(pitch) * std::sin(heading);
    out[1] = -std::cos(pitch) * std::cos(heading);
    out[2] = -std::sin(pitch);
}

namespace {

using platform::sound::kMode3DDisabled;
using platform::sound::kMode3DNormal;
constexpr int32_t kEffectFileSlots = 5;
constexpr int32_t kLoopFileSlots = 5;
constexpr uint32_t kAmbiencePeriodMs = 300;
constexpr uint32_t kNextTrackMs = 100;
// The listener pose follows a fast object at once, else every tenth update.
constexpr double kFastComponent = 50.0;
// With one update per 300 ms tick, a slow object has its pose renewed about every three seconds.
constexpr int32_t kUpdateCycle = 10;

int32_t Volume(int32_t v) { return std::clamp(v, 0, 127); }

// Takes the pointer by reference and clears it, so a second call does nothing and the null tests
// elsewhere keep working.
void StopAndRelease(PlayHandle*& h)
{
    if (!h)
        return;
    StopSound(h);
    ReleasePlayHandle(h);
    h = nullptr;
}

double SquaredDistance(double ax, double ay, double az, double bx, double by, double bz)
{
    return (ax - bx) * (ax - bx) + (ay - by) * (ay - by) + (az - bz) * (az - bz);
}

// The ".wav" files of a folder through the path layer, sorted by name.
std::vector<std::string> WaveFilesOf(const std::string& folder)
{
    std::vector<std::string> names;
    // A folder can also match "*.wav", so each match must exist and not be a folder before it is
    // listed.
    for (std::string& name : platform::FindFiles(platform::JoinPath(folder, "*.wav")))
        if (platform::FileExists(platform::JoinPath(folder, name)) && !platform::FolderExists(platform::JoinPath(folder, name)))
            names.push_back(std::move(name));
    return names;
}

} // namespace

void SoundManager::StartEffects(const WaveFormat& format)
{
    for (EffectSlot& e : m_effects) {
        e.stream = CreateQueueStreamHandle(kEffectFileSlots, kRefillMs, kRingMs, true, &format, false, true);
        // Must be set before the fallback below, which can also leave a stream here, but one
        // without 3D.
        e.hardware3D = e.stream != nullptr;
        if (!e.stream)
            e.stream = CreateQueueStreamHandle(kEffectFileSlots, kRefillMs, kRingMs, true, &format, false, false);
        if (e.stream)
            SetSoundDistances3D(e.stream, 400, 1400);
    }
    for (LoopSlot& l : m_loops) {
        l.stream = CreateQueueStreamHandle(kLoopFileSlots, kRefillMs, kRingMs, true, &format, true, true);
        // Loops have no fallback without 3D: the slot keeps a null stream, and the code that uses
        // it tests for that.
        if (!l.stream) {
            m_world.Debug("Could not create 3d buffer!\n");
            continue;
        }
        SetSoundDistances3D(l.stream, 400, 1400);
        SetSoundConeAngles(l.stream, 360, 360);
    }
    m_listener = CreateListener();
    SetClickSoundsEnabled(m_settings.disableSounds ? 0 : 1);
    if (!m_settings.disableSounds)
        SetEffectsVolume(m_settings.soundVolume);
    if (!m_settings.disableAmbient)
        SetAmbientVolume(m_settings.ambientVolume);
}

// The ambience timer goes first so that no tick can reach streams already released. StopMusic
// cancels the music timer in the same way.
void SoundManager::StopEffects()
{
    CancelTimer(m_ambienceTimer);
    StopMusic();
    ReleaseEngineSound();
    for (EffectSlot& e : m_effects)
        StopAndRelease(e.stream);
    for (LoopSlot& l : m_loops)
        StopAndRelease(l.stream);
    if (m_listener) {
        ReleaseListener(m_listener);
        m_listener = nullptr;
    }
}

// Clearing the pointer matters as much as the kill: Update3DSounds and OnStreamEnded read a
// non-null timer as one still pending.
void SoundManager::CancelTimer(TimerEvent*& timer)
{
    if (timer)
        KillTimerEvent(timer);
    timer = nullptr;
}

// Answers true on each path, also when the sound is muted, out of range or finds no channel, so
// the result does not tell whether anything is heard.
bool SoundManager::Play3DSound(int32_t kind, const std::string& name, double x, double y, double z, bool nonPositional, int32_t volumePercent)
{
    if (m_settings.disableSoundSupport || m_settings.disableSounds || m_world.GameMode() == 0)
        return true;
    // Heard from the camera while the ambience places the listener there, else from the own ship.
    std::array<double, 3> l = m_world.ListenerPosition();
    if (m_3dEnabled && !m_settings.disable3D) {
        const SoundCamera camera = m_world.Camera();
        l = {camera.x, camera.y, camera.z};
    }
    // Squares pass 32 bits (50,000 m squared): doubles throughout.
    const double d = nonPositional ? 0.0 : (x - l[0]) * (x - l[0]) + (y - l[1]) * (y - l[1]) + (z - l[2]) * (z - l[2]);
    const double range = EffectRangeSquared(kind);
    const std::string file = MakeEffectFileName(kind, name);
    // The negated comparison also drops a sound whose distance is NaN.
    if (!(d <= range) || file.empty())
        return true;
    EffectChannelState states[kEffectChannels];
    for (int32_t i = 0; i < kEffectChannels; ++i)
        states[i] = {m_effects[i].stream && GetStreamFileCount(m_effects[i].stream) > 0, m_effects[i].distanceSquared, IsBigEffect(m_effects[i].file)};
    const int32_t i = ChooseEffectChannel(states, d, IsBigEffect(file));
    if (i < 0 || !m_effects[i].stream)
        return true;
    EffectSlot& c = m_effects[i];
    // The old sound is stopped and its buffer cleared before the new file is queued. Mode,
    // position and volume are then set before StartSound, so the new sound does not begin with its
    // predecessor's.
    StopSound(c.stream);
    ClearSoundBuffer(c.stream);
    QueueStreamFile(c.stream, file.c_str(), 0, true);
    int32_t volume = m_settings.soundVolume;
    if (nonPositional) {
        SetSoundMode3D(c.stream, kMode3DDisabled);
        volume = volumePercent * m_settings.soundVolume / 100;
    } else if (c.hardware3D && m_3dEnabled) {
        SetSoundPosition3D(c.stream, x, y, z);
        SetSoundVelocity3D(c.stream, 0, 0, 0);
        SetSoundMode3D(c.stream, kMode3DNormal);
    } else {
        SetSoundMode3D(c.stream, kMode3DDisabled);
        volume = EffectVolumeByDistance(d, range, m_settings.soundVolume);
    }
    SetSoundVolume(c.stream, Volume(volume));
    StartSound(c.stream);
    if (m_listener)
        CommitListener(m_listener);
    // Recorded for the next contest in ChooseEffectChannel.
    c.file = file;
    c.distanceSquared = d;
    return true;
}

void SoundManager::ScheduleDelayed3DSound(int32_t kind, const std::string& name, double x, double y, double z, bool nonPositional,
                                          int32_t volumePercent, double delaySeconds)
{
    Delayed3DSound s;
    s.kind = kind;
    // One character short of the field, leaving room for the terminator in the saved record.
    s.name = name.substr(0, kDelayed3DNameBytes - 1);
    s.x = x;
    s.y = y;
    s.z = z;
    s.nonPositional = nonPositional;
    s.volume = volumePercent;
    // Stored as an absolute game time, not as a remaining delay, so a waiting sound needs no
    // updating.
    s.due = m_world.GameTime() + delaySeconds;
    m_delayed.push_front(std::move(s));
}

void SoundManager::RunDelayed3DSounds()
{
    // The due records have left m_delayed before the first one plays. Range and channel are judged
    // now, from where the listener is at this moment, not where he was when the sound was
    // scheduled.
    for (const Delayed3DSound& s : TakeDueDelayed3DSounds(m_delayed, m_world.GameTime()))
        Play3DSound(s.kind, s.name, s.x, s.y, s.z, s.nonPositional, s.volume);
}

void SoundManager::SaveDelayed3DSounds(std::vector<uint8_t>& out) const { ::SaveDelayed3DSounds(m_delayed, out); }

size_t SoundManager::LoadDelayed3DSounds(const uint8_t* data, size_t size) { return ::LoadDelayed3DSounds(data, size, m_delayed); }

void SoundManager::SetMusicList(const std::string& folder, std::vector<std::string> files)
{
    m_musicFolder = folder;
    m_musicList = std::move(files);
    // An index into the old list means nothing in the new one.
    m_lastPick = -1;
}

void SoundManager::StopMusic()
{
    CancelTimer(m_musicTimer);
    StopAndRelease(m_music);
}

// A named file loops; a null one picks from the list and plays once, and OnMusicEnded then picks
// the next. False means only that music is not allowed now; a file that cannot be opened still
// gives true and leaves m_music null.
bool SoundManager::PlayMusic(const char* file, bool force)
{
    if (m_settings.disableSoundSupport || (m_settings.disableMusic && !force) || m_world.GameMode() == 0)
        return false;
    // Also cancels a waiting next-track timer, which would otherwise replace the new track shortly
    // after it starts.
    StopMusic();
    if (file) {
        m_musicLoops = true;
        m_musicFile = file;
    } else {
        if (m_musicList.empty()) {
            // The list of the own ship's country and class; it plays from the next call.
            if (m_world.OwnShipEntity() >= 0)
                SelectMusicForPlatform(m_world.OwnShipEntity());
            return true;
        }
        m_musicLoops = false;
        m_lastPick = PickMusicIndex(m_random, static_cast<int32_t>(m_musicList.size()), m_lastPick);
        m_musicFile = m_musicFolder + "\\" + m_musicList[static_cast<size_t>(m_lastPick)];
    }
    m_music = CreateFileStreamHandle(m_musicFile.c_str(), m_musicLoops, true, true, kRefillMs, kRingMs, true, false, false, nullptr, 0);
    if (m_music)
        SetSoundVolume(m_music, std::clamp(m_settings.musicVolume, 0, 127));
    return true;
}

void SoundManager::OnMusicEnded()
{
    if (m_musicLoops) {
        // A copy, because PlayMusic assigns to m_musicFile while it still uses the pointer it was
        // given.
        const std::string again = m_musicFile;
        PlayMusic(again.c_str(), true);
    } else {
        PlayMusic(nullptr, true);
    }
}

// Null when effects are off or the game mode is 0, so the caller must test the handle. It differs
// from CreateSoundStream only in these gates and in the volume setting used.
PlayHandle* SoundManager::PlaySoundEffect(const char* file, bool persistent, bool loop, bool fromArchive, StreamCompletion completion,
                                          uintptr_t user, bool playNow)
{
    if (m_settings.disableSoundSupport || m_settings.disableSounds || m_world.GameMode() == 0)
        return nullptr;
    return OpenStream(file, persistent, loop, fromArchive, completion, user, playNow, m_settings.soundVolume);
}

PlayHandle* SoundManager::CreateSoundStream(const char* file, bool persistent, bool loop, bool fromArchive, StreamCompletion completion,
                                            uintptr_t user, bool playNow)
{
    // Narration is a voice: it plays in training too.
    if (m_settings.disableSoundSupport || m_settings.disableVoice)
        return nullptr;
    return OpenStream(file, persistent, loop, fromArchive, completion, user, playNow, m_settings.voiceVolume);
}

PlayHandle* SoundManager::OpenStream(const char* file, bool persistent, bool loop, bool fromArchive, StreamCompletion completion, uintptr_t user,
                                     bool playNow, int32_t volume)
{
    if (!file)
        return nullptr;
    // A name from the archive is resolved against the current station folder; any other is used as
    // given.
    const std::string name = fromArchive ? StationSoundName(m_world.StationFolder(), file) : std::string(file);
    PlayHandle* h = CreateFileStreamHandle(name.c_str(), loop, playNow, persistent, kRefillMs, kRingMs, completion != nullptr, false, false,
                                           completion, user);
    if (h)
        SetSoundVolume(h, Volume(volume));
    return h;
}

// An existing handle is restarted instead of opened again. It begins at the plain sound volume
// until UpdateEngineVolume scales it by speed. With effects off, m_engine stays null and the other
// engine methods do nothing.
void SoundManager::StartEngineSound()
{
    if (m_engine) {
        StartSound(m_engine);
        SetSoundVolume(m_engine, std::clamp(m_settings.soundVolume, 0, 127));
        return;
    }
    m_engine = PlaySoundEffect("engine.wav", true, true, true, nullptr, 0, true);
}

void SoundManager::UpdateEngineVolume()
{
    if (m_engine)
        SetSoundVolume(m_engine, EngineLoopVolume(m_world.OwnShipSpeed(), m_world.OwnShipMaxSpeed(), m_settings.soundVolume));
}

// Keeps the handle for StartEngineSound to restart; ReleaseEngineSound is the one that gives it
// up.
void SoundManager::StopEngineSound()
{
    if (m_engine)
        StopSound(m_engine);
}

void SoundManager::ReleaseEngineSound() { StopAndRelease(m_engine); }

void SoundManager::Pause()
{
    for (PlayHandle* voice : m_voices)
        if (voice)
            StopSound(voice);
    for (EffectSlot& e : m_effects)
        if (e.stream)
            StopSound(e.stream);
    if (m_music)
        StopSound(m_music);
    if (m_messages)
        StopSound(m_messages);
    if (m_3dEnabled) {
        // The ambience stays on and starts afresh on resuming.
        for (int32_t i = 0; i < kAmbientSlots; ++i)
            StopLoop(i);
        ForgetTracked();
        // m_3dEnabled stays set, which is what lets Resume call Update3DSounds, and that call adds
        // a new timer because this one is cleared.
        m_updateCount = 0;
        CancelTimer(m_ambienceTimer);
    }
}

void SoundManager::Resume()
{
    ResumeVoices();
    for (EffectSlot& e : m_effects)
        if (e.stream)
            StartSound(e.stream);
    if (m_music)
        StartSound(m_music);
    if (m_messages)
        StartSound(m_messages);
    if (m_3dEnabled)
        Update3DSounds();
}

void SoundManager::ApplySoundSettings(const SoundSettings& settings)
{
    // Sound support is decided once, at start.
    const bool silent = m_settings.disableSoundSupport;
    m_settings = settings;
    // Combined with the old value, so new settings can turn sound support off but not on again.
    m_settings.disableSoundSupport = silent || settings.disableSoundSupport;
    if (silent)
        return;
    SetClickSoundsEnabled(m_settings.disableSounds ? 0 : 1);
    if (m_settings.disableSounds)
        ReleaseEngineSound();
    if (m_settings.disableMusic)
        StopMusic();
    else
        SetMusicVolume(m_settings.musicVolume);
    if (m_settings.disableAmbient || m_settings.disable3D)
        Stop3DSounds();
    if (!m_settings.disableVoice)
        SetVoiceVolume(m_settings.voiceVolume);
    SetEffectsVolume(m_settings.soundVolume);
    SetAmbientVolume(m_settings.ambientVolume);
}

// Looks in the folder of country and class first, then in that of the country: for country 3 and
// class 12, "3\12" and then "3". The list may still be empty when true is returned. When the
// entity gives no country and class, the old list stays.
bool SoundManager::SelectMusicForPlatform(int32_t entity)
{
    int32_t country = 0, classType = 0;
    if (!m_world.CountryAndClass(entity, country, classType))
        return false;
    const std::string countryFolder = m_world.MusicFolder() + "\\" + std::to_string(country);
    m_musicFolder = countryFolder + "\\" + std::to_string(classType);
    m_musicList = WaveFilesOf(m_musicFolder);
    if (m_musicList.empty()) {
        m_musicFolder = countryFolder;
        m_musicList = WaveFilesOf(m_musicFolder);
    }
    m_lastPick = -1;
    return true;
}

void SoundManager::RestartMusic()
{
    if (m_settings.disableSoundSupport || m_settings.disableMusic || m_world.GameMode() == 0)
        return;
    if (m_music)
        RestartSound(m_music);
}

std::string MusicNameUnder(const std::string& root, const std::string& file)
{
    // The length test comes first so that the separator can be read at root.size(). The separator
    // is needed because a root "music" is also the beginning of "music2\a.wav"; "music\3\a.wav"
    // gives "3\a.wav".
    if (root.empty() || file.size() <= root.size() + 1 || file.compare(0, root.size(), root) != 0 ||
        (file[root.size()] != '\\' && file[root.size()] != '/'))
        return {};
    return file.substr(root.size() + 1);
}

bool IsMusicName(const std::string& name) { return platform::IsInnerName(name); }

// The reverse of MusicNameUnder for names that pass IsMusicName; any other gives an empty string,
// which RestoreMusic takes as no track.
std::string MusicFileUnder(const std::string& root, const std::string& name)
{
    return IsMusicName(name) ? root + "\\" + name : std::string();
}

SavedMusic SoundManager::SaveMusic() const
{
    SavedMusic m;
    // The random state, last pick and clock phase are saved even when no track plays, so later
    // picks continue as they would have.
    m.random = m_random.State();
    m.lastPick = m_lastPick;
    m.clockPhase = SoundClockPhase();
    m.file = m_music ? MusicNameUnder(m_world.MusicFolder(), m_musicFile) : std::string();
    if (m.file.empty())
        return m;
    m.loops = m_musicLoops;
    StreamPosition at;
    // A pending timer means the track has ended, so the time left is saved in place of a position:
    // 40 ms left gives timerMs 40. RestoreMusic reads zero or more as ended.
    if (m_musicTimer)
        m.timerMs = static_cast<int32_t>(std::min<uint64_t>(TimerMillisecondsLeft(*m_musicTimer), INT32_MAX));
    else if (GetStreamPosition(m_music, &at))
        m.played = at.played, m.turnMs = at.turnMs, m.fraction = at.fraction;
    else
        m.timerMs = static_cast<int32_t>(kNextTrackMs); // ended, its message not yet taken
    return m;
}

void SoundManager::RestoreMusic(const SavedMusic& m)
{
    // Restored ahead of the early returns below, so the sequence of picks continues even where no
    // track is resumed.
    m_random.Seed(m.random);
    m_lastPick = m.lastPick;
    if (m.clockPhase >= 0)
        SetSoundClockPhase(m.clockPhase);
    StopMusic();
    if (m.file.empty() || m_settings.disableSoundSupport || m_settings.disableMusic || m_world.GameMode() == 0)
        return;
    m_musicFile = MusicFileUnder(m_world.MusicFolder(), m.file);
    if (m_musicFile.empty())
        return;
    m_musicLoops = m.loops;
    // A track that has ended only waits for its timer: its stream stays stopped until then.
    const bool ended = m.timerMs >= 0;
    m_music = CreateFileStreamHandle(m_musicFile.c_str(), m_musicLoops, !ended, true, kRefillMs, kRingMs, true, false, false, nullptr, 0);
    if (!m_music)
        return;
    SetSoundVolume(m_music, std::clamp(m_settings.musicVolume, 0, 127));
    // The remaining wait is armed again, and MusicTick then goes on as if the game had not been
    // saved. A running track is moved to its saved position instead.
    if (ended)
        m_musicTimer = AddTimerCallback(static_cast<uint32_t>(m.timerMs), MusicTick, reinterpret_cast<uintptr_t>(this), 0);
    else if (!SetStreamPosition(m_music, {m.played, m.turnMs, m.fraction}))
        m_world.Debug("Music: the saved place is not in the file\n");
}

void SoundManager::SetMusicVolume(int32_t volume)
{
    if (m_music)
        SetSoundVolume(m_music, Volume(volume));
}

void SoundManager::OnStreamEnded(uintptr_t handleNumber)
{
    // The handle number rules out an end reported for a stream since replaced. A second report
    // while the timer is pending is ignored too, as it would overwrite the pointer to the first
    // timer.
    if (!m_music || PlayHandleNumber(m_music) != handleNumber || m_musicTimer)
        return;
    m_musicTimer = AddTimerCallback(kNextTrackMs, MusicTick, reinterpret_cast<uintptr_t>(this), 0);
}

int32_t SoundManager::MusicTick(TimerEvent*, uint32_t, int32_t, uintptr_t user, uint64_t)
{
    auto* self = reinterpret_cast<SoundManager*>(user);
    // A one-shot event: the scheduler frees it once this returns.
    self->m_musicTimer = nullptr;
    // Runs after the pointer is cleared: PlayMusic calls StopMusic, which would otherwise kill the
    // event being handled.
    self->OnMusicEnded();
    return 0;
}

void SoundManager::SetEffectsVolume(int32_t volume)
{
    for (EffectSlot& e : m_effects)
        if (e.stream)
            SetSoundVolume(e.stream, Volume(volume));
    SetClickSoundVolume(Volume(volume));
    // The engine gets the plain volume here, until UpdateEngineVolume next scales it by speed.
    if (IsEngineSoundPlaying())
        SetSoundVolume(m_engine, Volume(volume));
}

void SoundManager::SetAmbientVolume(int32_t volume)
{
    for (LoopSlot& l : m_loops)
        if (l.stream)
            SetSoundVolume(l.stream, Volume(volume));
}

// Stops new entities from being tracked and loops from being updated. TrackAmbience still drops
// lost ones while this holds.
bool SoundManager::AmbienceGated() const
{
    return !m_3dEnabled || m_settings.disableSoundSupport || m_settings.disableAmbient || m_world.GameMode() == 0;
}

void SoundManager::StopLoop(int32_t slot)
{
    LoopSlot& l = m_loops[slot];
    if (l.stream) {
        StopSound(l.stream);
        ClearSoundBuffer(l.stream);
    }
    // An empty name makes UpdateEntitySounds see a change and queue the file again, even when the
    // same sound returns to this slot.
    l.file.clear();
}

// Leaves the loops playing. If TrackAmbience puts an entity with the same sound back into the
// slot, its loop goes on unbroken; a slot left empty is silenced by UpdateEntitySounds.
void SoundManager::ForgetTracked()
{
    for (AmbientSlot& t : m_tracked)
        t = AmbientSlot{};
}

// Drops the pointer so it is not looked up again. The loop itself stops at the next
// UpdateEntitySounds that finds the slot empty with a file still set.
void SoundManager::ForgetEntity(const void* object)
{
    for (AmbientSlot& t : m_tracked)
        if (object && t.entity == object)
            t = AmbientSlot{};
}

void SoundManager::Enable3DSounds()
{
    if (m_settings.disable3D)
        return;
    // Set before the call, since Update3DSounds returns at once without it.
    m_3dEnabled = true;
    Update3DSounds();
}

void SoundManager::Stop3DSounds()
{
    for (int32_t i = 0; i < kAmbientSlots; ++i)
        StopLoop(i);
    ForgetTracked();
    m_3dEnabled = false;
    CancelTimer(m_ambienceTimer);
}

void SoundManager::Update3DSounds()
{
    if (!m_3dEnabled)
        return;
    m_world.Debug("forcing 3d sound update\n");
    ForgetTracked();
    m_updateCount = 0;
    // Added only when none is pending, so repeated calls do not stack timers. AmbienceTick does
    // not arm itself again, so the timer must be a repeating one, unlike the music timer.
    if (!m_ambienceTimer)
        m_ambienceTimer = AddTimerCallback(kAmbiencePeriodMs, AmbienceTick, reinterpret_cast<uintptr_t>(this), 1);
    TrackAmbience();
    m_world.Debug("3d sound update done\n");
}

int32_t SoundManager::AmbienceTick(TimerEvent*, uint32_t, int32_t, uintptr_t user, uint64_t)
{
    reinterpret_cast<SoundManager*>(user)->TrackAmbience();
    return 0;
}

// Lost entities are dropped before candidates are looked at, so the slots they free are open to
// newcomers in the same pass. The loops are brought into line with the slots at the end.
void SoundManager::TrackAmbience()
{
    const SoundCamera camera = m_world.Camera();
    const double listener[3] = {camera.x, camera.y, camera.z};
    auto audible = [&](const SoundEntity& e) {
        const double position[3] = {e.x, e.y, e.z};
        return InsideListenerBox(listener, position) && SameSideOfSurface(camera.z, e.z, e.platformType == kPlatformSurface) && !e.marked;
    };
    // Objects that left the box, crossed the surface, were marked or are gone lose their slots.
    for (int32_t i = 0; i < kAmbientSlots; ++i) {
        AmbientSlot& t = m_tracked[i];
        if (!t.entity)
            continue;
        SoundEntity e;
        const bool found = m_world.FindObject(t.entity, e);
        if (found && audible(e))
            continue;
        // Only a found object that is not a contact has its tracked mark cleared; one that is gone
        // is not touched.
        if (found && e.tacticalKind != kTacticalContact)
            m_world.SetSoundTracked(t.entity, false);
        t = AmbientSlot{};
        StopLoop(i);
    }
    if (!AmbienceGated()) {
        std::vector<SoundEntity> candidates;
        if (m_world.ShowTruth()) {
            m_world.ListEntities(candidates);
        } else {
            // What the player knows of: contacts, his side's weapons and decoys, and his own ship.
            m_world.ListContacts(candidates);
            std::vector<SoundEntity> entities;
            m_world.ListEntities(entities);
            const int32_t side = m_world.OwnSide();
            const void* own = m_world.OwnShipObject();
            for (SoundEntity& e : entities)
                if (((e.platformType == 8 || e.platformType == 9) && e.side == side) || (own && e.object == own))
                    candidates.push_back(std::move(e));
        }
        for (const SoundEntity& c : candidates) {
            // A null object would be stored as a free slot, so it is passed over.
            if (!c.object || !audible(c))
                continue;
            const double d = SquaredDistance(c.x, c.y, c.z, camera.x, camera.y, camera.z);
            const int32_t slot = ChooseAmbientSlot(m_tracked, c.object, d);
            if (slot < 0)
                continue;
            // Must be read before the next line overwrites the slot. An entity already tracked
            // comes back to its own slot and only has its distance refreshed, which later
            // candidates are then measured against.
            const bool isNew = m_tracked[slot].entity != c.object;
            m_tracked[slot] = AmbientSlot{c.object, d};
            if (isNew && c.tacticalKind != kTacticalContact)
                m_world.SetSoundTracked(c.object, true);
        }
    }
    UpdateEntitySounds();
}

void SoundManager::UpdateEntitySounds()
{
    if (AmbienceGated())
        return;
    const SoundCamera camera = m_world.Camera();
    if (m_updateCount == 0)
        m_pose = camera;
    double listenerVelocity[3] = {0, 0, 0};
    for (int32_t i = 0; i < kAmbientSlots; ++i) {
        SoundEntity e;
        if (!m_tracked[i].entity || !m_world.FindObject(m_tracked[i].entity, e)) {
            m_tracked[i] = AmbientSlot{};
            if (!m_loops[i].file.empty())
                StopLoop(i);
            continue;
        }
        const bool contact = e.tacticalKind == kTacticalContact;
        double velocity[3];
        AmbientVelocity(e.heading, e.pitch, e.speed, contact, velocity);
        // A surface platform sounds from z 0 whatever its own height says.
        const double z = e.platformType == kPlatformSurface ? 0.0 : e.z;
        // A contact without a record is named by its type alone: type 2 gives "a_fishingboat.wav".
        const std::string file = MakeAmbientFileName(contact && !e.hasRecord ? ContactSoundName(e.platformType) : e.soundName);
        LoopSlot& loop = m_loops[i];
        // The stream is restarted only when the file changes; otherwise the loop plays on and is
        // merely moved. The name is stored even without a stream, so the change is not found again
        // on each tick.
        if (file != loop.file) {
            StopLoop(i);
            loop.file = file;
            if (loop.stream && !file.empty()) {
                QueueStreamFile(loop.stream, file.c_str(), 0, true);
                StartSound(loop.stream);
            }
        }
        if (loop.stream) {
            SetSoundPosition3D(loop.stream, e.x, e.y, z);
            SetSoundVelocity3D(loop.stream, velocity[0], velocity[1], velocity[2]);
        }
        if (camera.followed && e.object == camera.followed) {
            // The listener moves with the object the camera follows; if no slot holds that object,
            // its velocity stays zero.
            std::copy(velocity, velocity + 3, listenerVelocity);
            // Each axis is tested alone, not the total speed: 60 at heading 90 is fast, while 60
            // at heading 45 gives about 42 on two axes and is not.
            const bool fast = std::any_of(velocity, velocity + 3, [](double v) { return std::fabs(v) > kFastComponent; });
            if (m_updateCount == 0 || fast)
                m_pose = camera;
        }
    }
    if (m_listener) {
        double front[3];
        // Position and front come from the kept pose, which may be several updates old, while the
        // velocity is that of this update.
        ListenerFront(m_pose.heading, m_pose.pitch, front);
        SetListenerPosition(m_listener, m_pose.x, m_pose.y, m_pose.z);
        SetListenerVelocity(m_listener, listenerVelocity[0], listenerVelocity[1], listenerVelocity[2]);
        SetListenerOrientation(m_listener, front[0], front[1], front[2], 0, 0, 1);
        CommitListener(m_listener);
    }
    // Counts 0 to 9 and wraps; at 0 the next update takes a new pose.
    m_updateCount = (m_updateCount + 1) % kUpdateCycle;
}
