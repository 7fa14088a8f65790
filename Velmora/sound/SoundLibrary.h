// The sound library: one device, loaded sounds (WaveHandle, a table sorted by path) and playing
// instances (PlayHandle: one-shot buffers, plain and queue streams fed from wave files, optionally
// positioned in 3D). Volumes are whole numbers 0..127.
#pragma once
#include <cstdint>
#include <functional>

#include "Velmora/media/WaveFile.h"
#include "platform/sound/SoundDevice.h"

struct WaveHandle;
struct PlayHandle;
struct SoundListener;

// Posted when a stream created with notify ends: first parameter 0, second the handle's number
// (PlayHandleFromNumber resolves it while the handle lives).
constexpr uint32_t kStreamEndedMessage = 1324;

struct SoundLibraryStartup {
    platform::sound::Backend backend = platform::sound::Backend::Sdl;
    uint32_t rate = 44100;
    // The window's message post (from any thread).
    std::function<void(uint32_t message, uintptr_t wParam, intptr_t lParam)> post;
    // File backend: every mixed block.
    std::function<void(const int16_t* frames, uint32_t count)> sink;
    // Streams on threads of their own; off: the virtual clock runs their work (null and file
    // backends only). Default: threads with SDL.
    enum class Threads { Default, On, Off } threads = Threads::Default;
    // SDL backend: a stepped device (silent output, mixed by AdvanceSoundClock).
    bool stepped = false;
};

bool InitSoundLibrary(const SoundLibraryStartup& startup);
void ShutdownSoundLibrary();
// Tests: shuts down and lets the library start again.
void ResetSoundLibraryForTest();
bool IsSoundEnabled();
void EnableSound();
void DisableSound();
void ReleaseSoundDevice();
void RestoreSoundDevice();
platform::sound::SoundDevice* GetDirectSound();
// The primary buffer: what the device plays out, in its format, and its size in bytes (the size
// the movie player gives its own sound buffer).
struct PrimarySoundBuffer {
    platform::sound::PcmFormat format;
    uint32_t bytes = 0;
};
const PrimarySoundBuffer* GetPrimarySoundBuffer();
int32_t GetMasterVolume();
void SetMasterVolume(int32_t volume);
void StopAllSounds();
const char* GetSoundStatistics();
int32_t GetFreeHardwareBuffers();
int32_t GetFreeHardware3DBuffers();
// The volume law: hundredths of a decibel for a master and an own volume.
int32_t VolumeAttenuation(int32_t master, int32_t own);

// Null and file backends: mixes ms of sound in 10 ms steps; without stream threads each step
// first runs the stream work that is due.
void AdvanceSoundClock(uint32_t ms);
// Where the virtual clock stands in its second (ms; -1 on a real device or with stream threads):
// it decides which steps mix a frame more when a step is not whole frames. A loaded game sets
// the saved run's, so that its streams' play cursors move as they did there.
int32_t SoundClockPhase();
void SetSoundClockPhase(int32_t ms);

WaveHandle* GetWaveHandle(const char* name);
bool LoadWaveHandle(WaveHandle* wave);
void UnloadWaveHandle(WaveHandle* wave);
bool LoadWave(const char* name);
void UnloadWave(const char* name);
void UnloadAllWaves();
// Loaded samples (plain PCM) and their format; null when none.
const std::vector<uint8_t>* WaveHandleData(WaveHandle* wave, WaveFormat* format);

PlayHandle* CreatePlayHandle(int32_t count, WaveHandle* const* waves, bool loop, bool playNow, bool persistent, bool positioned, bool hardware);
PlayHandle* CreateWavePlayHandle(WaveHandle* wave, bool loop, bool playNow, bool persistent, bool positioned, bool hardware);
PlayHandle* CreatePlayHandleByNames(int32_t count, const char* const* names, bool loop, bool playNow, bool persistent, bool positioned, bool hardware);
PlayHandle* PlayWaveFile(const char* name, bool loop, bool playNow, bool persistent, bool positioned, bool hardware);
void StartSound(PlayHandle* play);
void StopSound(PlayHandle* play);
void RewindSound(PlayHandle* play);
void RestartSound(PlayHandle* play);
void ReleasePlayHandle(PlayHandle* play);
void MakeTransient(PlayHandle* play);
bool IsPlayHandlePlaying(PlayHandle* play);
bool RestoreLostBuffer(PlayHandle* play);
int32_t GetSoundVolume(PlayHandle* play);
void SetSoundVolume(PlayHandle* play, int32_t volume);
double GetSoundSpeed(PlayHandle* play);
void SetSoundSpeed(PlayHandle* play, double ratio);
// The handle's number (as message 1324 carries it) and back; null once the handle is gone.
uintptr_t PlayHandleNumber(PlayHandle* play);
PlayHandle* PlayHandleFromNumber(uintptr_t number);
// The buffer's frequency in hertz (0 without one).
uint32_t GetSoundFrequency(PlayHandle* play);
// The live handles, newest first (tests and tools).
int32_t CountPlayHandles();

// Streams.
using StreamCompletion = void (*)(uintptr_t user);
// Refill interval and ring length in milliseconds after the defaults and limits.
void ApplyStreamDefaults(uint32_t* refillMs, uint32_t* lengthMs);
// Ring bytes of a stream of the format; 0 for a format that cannot stream.
uint32_t StreamRingBytes(const WaveFormat& format, uint32_t lengthMs);
PlayHandle* CreateStreamHandle(int32_t count, const char* const* names, bool loop, bool playNow, bool persistent, uint32_t refillMs,
                               uint32_t lengthMs, bool notify, bool positioned, bool hardware, StreamCompletion completion, uintptr_t user);
PlayHandle* CreateFileStreamHandle(const char* name, bool loop, bool playNow, bool persistent, uint32_t refillMs, uint32_t lengthMs,
                                   bool notify, bool positioned, bool hardware, StreamCompletion completion, uintptr_t user);
// Format null: the buffer is made from the first file queued.
PlayHandle* CreateQueueStreamHandle(int32_t capacity, uint32_t refillMs, uint32_t lengthMs, bool positioned, const WaveFormat* format,
                                    bool loop, bool hardware);
void QueueStreamFiles(PlayHandle* stream, int32_t count, const char* const* names, int16_t id, bool replaceSame);
void QueueStreamFile(PlayHandle* stream, const char* name, int16_t id, bool replaceSame);
int32_t GetStreamFileCount(PlayHandle* stream);
bool IsStreamFileQueued(PlayHandle* stream, int16_t id);
void ClearSoundBuffer(PlayHandle* stream);
// A one-file stream's place: the bytes of its file played (in the format it plays) and, on the
// virtual clock, the milliseconds to its next refill turn (-1: none due), and the part of a frame
// its cursor stands past that.
struct StreamPosition {
    uint64_t played = 0;
    int32_t turnMs = -1;
    uint32_t fraction = 0; // the play cursor's part of a frame
};
// False for no one-file stream or one that has ended.
bool GetStreamPosition(PlayHandle* stream, StreamPosition* out);
// A one-file stream not yet played goes on from that place: it skips the bytes and starts at
// once, its next turn after turnMs (-1: a whole refill interval). False, the stream as it was,
// when the file is shorter or the count cuts a frame.
bool SetStreamPosition(PlayHandle* stream, const StreamPosition& at);
// The bytes a file plays as a stream (its samples in the format it plays); -1 when it does not
// open or cannot stream.
int64_t StreamFileBytes(const char* name);
void StopAllStreams();
int32_t RunningStreamThreads();

// 3D listener and positioned sounds.
SoundListener* CreateListener();
void ReleaseListener(SoundListener* listener);
void SetListenerPosition(SoundListener* listener, double x, double y, double z);
void SetListenerOrientation(SoundListener* listener, double fx, double fy, double fz, double tx, double ty, double tz);
void SetListenerVelocity(SoundListener* listener, double x, double y, double z);
void CommitListener(SoundListener* listener);
void SetDopplerFactor(SoundListener* listener, double factor);
void SetRolloffFactor(SoundListener* listener, double factor);
double GetDopplerFactor(SoundListener* listener);
double GetRolloffFactor(SoundListener* listener);
void SetSoundPosition3D(PlayHandle* play, double x, double y, double z);
void SetSoundVelocity3D(PlayHandle* play, double x, double y, double z);
void SetSoundMode3D(PlayHandle* play, int32_t mode);
void SetSoundDistances3D(PlayHandle* play, double minimum, double maximum);
void SetSoundConeAngles(PlayHandle* play, uint32_t inside, uint32_t outside);
void GetSoundConeAngles(PlayHandle* play, uint32_t* inside, uint32_t* outside);
void SetSoundConeOrientation(PlayHandle* play, double x, double y, double z);
void GetSoundConeOrientation(PlayHandle* play, double* x, double* y, double* z);
void SetSoundConeOutsideVolume(PlayHandle* play, int32_t volume);
void GetSoundConeOutsideVolume(PlayHandle* play, int32_t* volume);
