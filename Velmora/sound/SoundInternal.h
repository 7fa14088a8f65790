// The library's state shared by its source files.
#pragma once
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Velmora/sound/SoundLibrary.h"

struct WaveHandle {
    std::string name, path;
    bool loadAttempted = false;
    bool loaded = false;
    WaveFormat format;
    std::vector<uint8_t> data;
};

struct StreamFile {
    std::string path;
    bool opened = false;
    bool readable = false;
    int16_t id = 0;
    int32_t groupRemainder = 0;
    uint64_t start = 0; // ring bytes written before this file's data
    WaveReader reader;
};

// The stream thread's state. Positions are counts of ring bytes since the context was made, so
// that "passed" needs no reasoning about wrapping; the ring offset is the count modulo the size.
struct StreamContext {
    std::mutex wakeMutex;
    std::condition_variable wake;
    bool signaled = false; // an auto-reset event
    uint64_t write = 0;    // next byte to fill
    uint64_t played = 0;   // the play cursor, unwrapped
    uint32_t lastPlay = 0; // the play cursor's ring offset when last read
    bool firstFill = true;
    bool filledOnce = false;
    uint64_t end = 0;
    uint64_t silenceWritten = 0;
    uint64_t bytesWritten = 0;
    int64_t due = 0; // virtual clock: when the work runs next (-1 never)
    // Where the file's pass began in the ring and how many of its bytes a set position skipped;
    // the pass before it too, as a loop writes the next pass ahead of the play cursor.
    uint64_t passStart = 0, skipped = 0, lastPassStart = 0, lastSkipped = 0;
};

struct PlayHandle {
    uint32_t bufferBytes = 0;
    std::vector<WaveHandle*> waves;
    bool loop = false;
    bool started = false;
    bool requested = false;
    uint32_t nativeRate = 0;
    bool persistent = false;
    int32_t ownVolume = 127;
    bool stream = false;
    bool positioned = false;
    bool hardware = false;
    std::unique_ptr<platform::sound::SoundBuffer> buffer;
    std::recursive_mutex lock;
    uintptr_t number = 0;

    // Streams.
    bool queue = false;
    int32_t capacity = 0;
    std::vector<StreamFile> files;
    WaveFormat format; // as read; the buffer plays IMA ADPCM as 8-bit PCM
    bool haveFormat = false;
    uint32_t refillMs = 0, lengthMs = 0;
    size_t current = 0;
    std::vector<uint8_t> decoded, block;
    size_t decodedPos = 0;
    std::unique_ptr<StreamContext> context;
    bool notify = false;
    std::atomic<bool> quit{false};
    std::atomic<bool> threadRunning{false};
    bool refillPending = false, playAfterRefill = false;
    StreamCompletion completion = nullptr;
    uintptr_t user = 0;
};

struct SoundListener {
    bool live = true;
};

struct SoundLibrary {
    std::unique_ptr<platform::sound::SoundDevice> device;
    PrimarySoundBuffer primary;
    SoundLibraryStartup startup;
    bool threads = true;
    int32_t masterVolume = 127;
    std::vector<WaveHandle*> waves; // sorted by path
    std::vector<PlayHandle*> plays; // newest first
    std::vector<SoundListener*> listeners;
    std::map<uintptr_t, PlayHandle*> numbers;
    uintptr_t nextNumber = 1;
    int64_t now = 0; // virtual clock, ms
    int64_t phase = 0; // added to it where a step's frames are counted
    std::string statistics;
};

namespace soundlib {

extern std::recursive_mutex g_lock;
extern SoundLibrary* g_lib;
extern std::atomic<bool> g_enabled;
extern std::atomic<bool> g_released;
extern std::atomic<int32_t> g_streamThreads;

// Under the handle's lock.
void StartLocked(PlayHandle* h);
// Stops; answers true when the caller must free the handle (a transient one-shot, or a transient
// stream without a thread to do it).
bool StopLocked(PlayHandle* h);
void ApplyVolume(PlayHandle* h);
// Unlinks and destroys (takes the library lock).
void FreeHandle(PlayHandle* h);
// Stops and frees, or leaves the freeing to the stream thread while one runs (takes the library lock).
void DiscardHandle(PlayHandle* h);
void StopAndMaybeFree(PlayHandle* h);
void Sweep();
void PostStreamEnd(PlayHandle* h);

// Streams (SoundStream.cpp).
// Makes the thread context or, when there is one, wakes its thread; true when a thread (or the
// virtual clock's turn) must be started for it.
bool MakeContext(PlayHandle* h);
void Wake(PlayHandle* h);
void LaunchStream(PlayHandle* h);
void RunDueStreams();
void CloseStreamFiles(PlayHandle* h);
void RewindStream(PlayHandle* h);
uint8_t SilenceByte(const WaveFormat& format);
void FillSilence(PlayHandle* h);
platform::sound::PcmFormat PlayFormat(const WaveFormat& format);

} // namespace soundlib
