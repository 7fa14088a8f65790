/*
 * Runs one sound device and the sounds played on it. Names resolve to wave handles in a table
 * sorted by path, their samples are loaded on demand, and CreatePlayHandle copies them into a
 * device buffer owned by a play handle. Starting and stopping pass through StartLocked and
 * StopLocked, while Sweep clears finished sounds and limits how many one-shots stay active. Shared
 * state sits behind g_lib and g_lock; where both locks are held, the library lock is taken before
 * the handle's. InitSoundLibrary must succeed before handles can be made, and with a virtual
 * device AdvanceSoundClock moves time forward.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "Velmora/media/ImaAdpcm.h"
#include "Velmora/sound/SoundInternal.h"
#include "platform/DebugSink.h"

using namespace platform::sound;

namespace soundlib {

// Recursive because functions that hold it call others that take it again, as CreatePlayHandle
// does with LoadWaveHandle and Sweep.
std::recursive_mutex g_lock;
SoundLibrary* g_lib = nullptr;
std::atomic<bool> g_enabled{true};
std::atomic<bool> g_released{false};
// Stays set after a shutdown, so InitSoundLibrary refuses a second start until
// ResetSoundLibraryForTest clears it.
bool g_startedOnce = false;
std::atomic<int32_t> g_streamThreads{0};

namespace {

constexpr int32_t kMaxActiveSounds = 6;

// Does not unlink the handle: FreeHandle does that first, and ShutdownSoundLibrary clears the
// whole list afterwards. The handle's lock must not be held, since the mutex is deleted with it.
void DestroyHandle(PlayHandle* h)
{
    CloseStreamFiles(h);
    h->buffer.reset();
    delete h;
}

bool Playing(PlayHandle* h) { return h->buffer && (h->buffer->GetStatus() & kStatusPlaying); }

} // namespace

// IMA ADPCM is decoded to 8-bit samples before it reaches a buffer, so the bit depth in the file's
// format is replaced by 8; PCM keeps its own.
PcmFormat PlayFormat(const WaveFormat& f)
{
    return PcmFormat{f.channels, f.samplesPerSec, static_cast<uint16_t>(f.formatTag == kWaveFormatImaAdpcm ? 8 : f.bitsPerSample)};
}

void ApplyVolume(PlayHandle* h)
{
    if (h->buffer && g_lib) h->buffer->SetVolume(VolumeAttenuation(g_lib->masterVolume, h->ownVolume));
}

void StartLocked(PlayHandle* h)
{
    // While sound is disabled only a persistent loop remembers the request, so EnableSound can
    // start it later. A one-shot asked for in that time is dropped rather than played late.
    if ((h->loop && h->persistent) || g_enabled) h->requested = true;
    if (!g_enabled || !h->buffer) return;
    if (h->stream) {
        MakeContext(h);
        if (!h->threadRunning.load(std::memory_order_acquire))
            LaunchStream(h);
        else
            Wake(h);
    }
    // A stream's buffer is a ring that is refilled while it plays, so it loops on the device even
    // when the stream itself does not.
    if (h->buffer->Play(h->loop || h->stream)) h->started = true;
}

// The requested flag is cleared only if the sound had started, so a loop still waiting for
// EnableSound keeps its request. A transient stream with a running thread gets the quit flag and a
// wake instead of being freed here, because the thread still uses the handle.
bool StopLocked(PlayHandle* h)
{
    if (h->started) {
        if (h->buffer) h->buffer->Stop();
        h->started = false;
        h->requested = false;
        if (h->context) h->context->filledOnce = false;
    }
    if (h->persistent) return false;
    if (!h->stream) return true;
    if (h->threadRunning.load(std::memory_order_acquire)) {
        h->quit.store(true, std::memory_order_release);
        Wake(h);
        return false;
    }
    return true;
}

// Call it without the handle's lock, as that mutex is destroyed here. The handle leaves the list
// and the number map first, so no lookup can find it once it is being destroyed.
void FreeHandle(PlayHandle* h)
{
    {
        std::lock_guard lock(g_lock);
        if (g_lib) {
            auto& list = g_lib->plays;
            list.erase(std::remove(list.begin(), list.end(), h), list.end());
            g_lib->numbers.erase(h->number);
        }
    }
    DestroyHandle(h);
}

// Unlike StopAndMaybeFree this frees persistent handles too. The inner block ends before
// FreeHandle so that the handle's lock is released before the handle is deleted.
void DiscardHandle(PlayHandle* h)
{
    {
        std::lock_guard hl(h->lock);
        if (h->threadRunning.load(std::memory_order_acquire)) {
            if (h->buffer) h->buffer->Stop();
            h->started = false;
            h->quit.store(true, std::memory_order_release);
            Wake(h);
            return;
        }
    }
    FreeHandle(h);
}

// The decision is made under the handle's lock but the freeing waits until it is released.
// Afterwards the pointer may be dead unless the handle is persistent.
void StopAndMaybeFree(PlayHandle* h)
{
    bool free;
    {
        std::lock_guard hl(h->lock);
        free = StopLocked(h);
    }
    if (free) FreeHandle(h);
}

// Stops sounds that have run out, which frees the transient ones, then enforces the limit. The
// list runs newest first, so with eight one-shots playing the first six are kept and the two
// oldest are stopped. Loops and queue streams are not counted.
void Sweep()
{
    std::lock_guard lock(g_lock);
    if (!g_lib) return;
    // A copy, because StopAndMaybeFree can erase entries from the real list during the loop.
    const std::vector<PlayHandle*> list = g_lib->plays;
    int32_t active = 0;
    for (PlayHandle* h : list) {
        bool stop = false;
        {
            std::lock_guard hl(h->lock);
            // Already told to quit: its thread is finishing with it, so it must be neither stopped
            // again nor counted.
            if (h->quit.load(std::memory_order_acquire)) continue;
            if (h->started && !Playing(h))
                stop = true;
            else if (h->requested && !h->loop && !h->queue)
                stop = ++active > kMaxActiveSounds;
        }
        if (stop) StopAndMaybeFree(h);
    }
}

void PostStreamEnd(PlayHandle* h)
{
    if (g_lib && g_lib->startup.post) g_lib->startup.post(kStreamEndedMessage, 0, static_cast<intptr_t>(h->number));
}

} // namespace soundlib

using namespace soundlib;

int32_t VolumeAttenuation(int32_t master, int32_t own)
{
    // The two volumes multiply on a 0 to 127 scale before the logarithm, so each halving costs
    // about 1,000 hundredths of a decibel. Master 127 with own 127 gives 0; master 127 with own 64
    // gives 64, and -1000 * log2(127/64) rounds to -989. A product that rounds to 0 is silent,
    // which also keeps the division below from dividing by zero.
    const int64_t v = std::min<int64_t>(std::llround(double(master) * double(own) / 127.0), 127);
    if (v <= 0) return kVolumeSilent;
    return static_cast<int32_t>(std::lround(-1000.0 * std::log2(127.0 / double(v))));
}

bool InitSoundLibrary(const SoundLibraryStartup& startup)
{
    std::lock_guard lock(g_lock);
    // A repeated call changes nothing and ignores the new settings; it reports success unless the
    // device is released.
    if (g_lib) return !g_released;
    if (g_startedOnce) return false;
    DeviceConfig config;
    config.backend = startup.backend;
    config.rate = startup.rate;
    config.sink = startup.sink;
    config.stepped = startup.stepped;
    auto device = SoundDevice::Create(config);
    if (!device) return false;
    // The primary buffer plays 16-bit samples; a device that refuses keeps its own format.
    PcmFormat primary = device->PrimaryFormat();
    primary.bits = 16;
    device->SetPrimaryFormat(primary);
    // Moving sounds shift in pitch from the start, as the device layer's usual default has it.
    device->SetListener([](Listener3D& l) { l.dopplerFactor = 1; });
    device->CommitDeferredSettings();
    g_lib = new SoundLibrary();
    g_lib->device = std::move(device);
    // The mixer's output ring: 8 periods of 1,024 frames in the primary format.
    g_lib->primary.format = g_lib->device->PrimaryFormat();
    // With 4-byte frames this comes to 32,768 bytes.
    g_lib->primary.bytes = 8 * 1024 * g_lib->primary.format.BlockAlign();
    g_lib->startup = startup;
    using T = SoundLibraryStartup::Threads;
    // A real device uses threads whatever was asked for, since nothing else would run its streams'
    // work. A virtual one uses them only when they are set to On.
    g_lib->threads = startup.threads == T::On || (startup.threads == T::Default && !g_lib->device->IsVirtual()) || !g_lib->device->IsVirtual();
    g_enabled = true;
    g_released = false;
    g_startedOnce = true;
    // Guards against registering the exit handler again when the library starts anew after a test
    // reset.
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(ShutdownSoundLibrary);
    }
    return true;
}

// Works in two passes: stream threads are told to quit, then everything is freed once they are
// gone. The library lock is dropped between them because a thread freeing its handle through
// FreeHandle needs it, so the caller must not hold that lock either.
void ShutdownSoundLibrary()
{
    {
        std::lock_guard lock(g_lock);
        if (!g_lib) return;
        for (PlayHandle* h : g_lib->plays) {
            std::lock_guard hl(h->lock);
            if (h->threadRunning.load(std::memory_order_acquire)) {
                h->quit.store(true, std::memory_order_release);
                Wake(h);
            }
        }
    }
    while (g_lib && g_lib->threads && g_streamThreads.load(std::memory_order_acquire) > 0) std::this_thread::yield();
    std::lock_guard lock(g_lock);
    // The handles go before the device because their buffers were created by it.
    for (PlayHandle* h : g_lib->plays) DestroyHandle(h);
    for (WaveHandle* w : g_lib->waves) delete w;
    for (SoundListener* l : g_lib->listeners) delete l;
    g_lib->plays.clear();
    g_lib->device.reset();
    delete g_lib;
    g_lib = nullptr;
    g_streamThreads.store(0, std::memory_order_release);
    ResetSoundFolder();
}

void ResetSoundLibraryForTest()
{
    ShutdownSoundLibrary();
    std::lock_guard lock(g_lock);
    g_startedOnce = false;
    g_enabled = true;
    g_released = false;
}

bool IsSoundEnabled()
{
    std::lock_guard lock(g_lock);
    return g_lib && g_enabled;
}

// Starts each handle whose request is still noted, such as the loops that DisableSound marked.
void EnableSound()
{
    std::lock_guard lock(g_lock);
    g_enabled = true;
    if (!g_lib) return;
    for (PlayHandle* h : g_lib->plays) {
        std::lock_guard hl(h->lock);
        if (h->requested) StartLocked(h);
    }
}

void DisableSound()
{
    std::lock_guard lock(g_lock);
    g_enabled = false;
    if (!g_lib) return;
    const std::vector<PlayHandle*> list = g_lib->plays;
    for (PlayHandle* h : list) {
        bool free;
        {
            std::lock_guard hl(h->lock);
            // Must be read before StopLocked, which clears started and requested. Only a
            // persistent loop that was really playing gets its request back; other stopped sounds
            // stay stopped and transient ones are freed.
            const bool resume = h->started && h->loop && h->persistent;
            free = StopLocked(h);
            if (resume) h->requested = true;
        }
        if (free) FreeHandle(h);
    }
}

// Our device's buffers are never taken away, so releasing only stops what plays.
void ReleaseSoundDevice()
{
    std::lock_guard lock(g_lock);
    if (!g_lib || g_released) return;
    const std::vector<PlayHandle*> list = g_lib->plays;
    for (PlayHandle* h : list) {
        std::lock_guard hl(h->lock);
        if (h->buffer) h->buffer->Stop();
        // The requested flag is left alone, so a later EnableSound can start these sounds again.
        h->started = false;
    }
    g_released = true;
}

// Only lifts the block on new handles and device access; sounds stopped by the release do not
// resume by themselves.
void RestoreSoundDevice()
{
    std::lock_guard lock(g_lock);
    g_released = false;
}

// The library keeps ownership, so the pointer must not be used after ShutdownSoundLibrary.
SoundDevice* GetDirectSound()
{
    std::lock_guard lock(g_lock);
    return g_lib && !g_released ? g_lib->device.get() : nullptr;
}

const PrimarySoundBuffer* GetPrimarySoundBuffer()
{
    std::lock_guard lock(g_lock);
    return g_lib && !g_released ? &g_lib->primary : nullptr;
}

int32_t GetMasterVolume()
{
    std::lock_guard lock(g_lock);
    return g_lib ? g_lib->masterVolume : 127;
}

void SetMasterVolume(int32_t volume)
{
    std::lock_guard lock(g_lock);
    if (!g_lib) return;
    g_lib->masterVolume = std::clamp(volume, 0, 127);
    for (PlayHandle* h : g_lib->plays) {
        std::lock_guard hl(h->lock);
        ApplyVolume(h);
    }
}

void StopAllSounds()
{
    std::lock_guard lock(g_lock);
    if (!g_lib) return;
    const std::vector<PlayHandle*> list = g_lib->plays;
    for (PlayHandle* h : list) StopAndMaybeFree(h);
}

// The text lives in a string that the next call rebuilds, so the returned pointer is good only
// until then or until shutdown.
const char* GetSoundStatistics()
{
    std::lock_guard lock(g_lock);
    static std::string fallback = "Sound library is not initialized\n";
    if (!g_lib) return fallback.c_str();
    std::string& s = g_lib->statistics;
    char line[160];
    auto add = [&](const char* format, auto... values) {
        std::snprintf(line, sizeof line, format, values...);
        s += line;
    };
    s.clear();
    const int32_t waveCount = static_cast<int32_t>(g_lib->waves.size());
    int32_t loaded = 0;
    int64_t waveBytes = 0;
    for (WaveHandle* w : g_lib->waves) {
        loaded += w->loaded ? 1 : 0;
        waveBytes += static_cast<int64_t>(w->data.size());
    }
    add("Total number of WaveHandles:       %d\n", waveCount);
    if (waveCount) add("Percentage of WaveHandles loaded:  %1.1f (%d/%d)\n", 100.0 * loaded / waveCount, loaded, waveCount);
    add("Total WaveHandle data size:        %d\n", static_cast<int32_t>(waveBytes));
    int32_t transient = 0, streaming = 0, duplicates = 0, open = 0;
    int64_t playBytes = 0;
    const auto& plays = g_lib->plays;
    for (size_t i = 0; i < plays.size(); ++i) {
        PlayHandle* h = plays[i];
        std::lock_guard hl(h->lock);
        transient += h->persistent ? 0 : 1;
        if (h->stream) {
            ++streaming;
            playBytes += h->bufferBytes;
            for (const StreamFile& f : h->files) open += f.reader.file ? 1 : 0;
            continue;
        }
        bool duplicate = false;
        // A handle counts as a duplicate when a newer one has the same waves in the same order and
        // the same size. Three handles of one 10,000-byte wave add 10,000 bytes and two
        // duplicates.
        for (size_t j = 0; j < i && !duplicate; ++j)
            duplicate = !plays[j]->stream && plays[j]->bufferBytes == h->bufferBytes && plays[j]->waves == h->waves;
        if (duplicate)
            ++duplicates;
        else
            playBytes += h->bufferBytes;
    }
    add("Total number of PlayHandles:       %d\n", static_cast<int32_t>(plays.size()));
    add("Number of transient PlayHandles:   %d\n", transient);
    add("Number of streaming PlayHandles:   %d\n", streaming);
    add("Number of duplicate sound buffers: %d\n", duplicates);
    add("Number of open MMIO handles:       %d\n", open);
    add("Total PlayHandle data size:        %d\n", static_cast<int32_t>(playBytes));
    add("PlayHandle+WaveHandle data size:   %d\n", static_cast<int32_t>(playBytes + waveBytes));
    if (g_released) s += "DirectSound has been shut down\n";
    return s.c_str();
}

// Everything mixes in software.
int32_t GetFreeHardwareBuffers() { return 0; }
int32_t GetFreeHardware3DBuffers() { return 0; }

// Cuts the time into steps of at most 10 ms, so 25 ms runs as 10, 10 and 5. It does nothing on a
// real device, which keeps its own time.
void AdvanceSoundClock(uint32_t ms)
{
    for (uint32_t done = 0; done < ms;) {
        const uint32_t step = std::min<uint32_t>(10, ms - done);
        SoundDevice* device;
        {
            std::lock_guard lock(g_lock);
            if (!g_lib || !g_lib->device->IsVirtual()) return;
            if (!g_lib->threads) RunDueStreams();
            device = g_lib->device.get();
        }
        const uint64_t rate = device->Rate();
        const int64_t t = g_lib->now;
        const uint64_t at = static_cast<uint64_t>(t + g_lib->phase);
        // Frames are the difference of two running totals, so fractions are carried over and not
        // lost. At 22,050 Hz a 10 ms step is 220.5 frames: the first mixes 220 and the second 441
        // - 220 = 221. The library lock is not taken for the mixing itself.
        device->Advance(static_cast<uint32_t>(((at + step) * rate) / 1000 - (at * rate) / 1000));
        {
            std::lock_guard lock(g_lock);
            g_lib->now = t + step;
        }
        done += step;
    }
}

int32_t SoundClockPhase()
{
    std::lock_guard lock(g_lock);
    if (!g_lib || g_lib->threads || !g_lib->device->IsVirtual()) return -1;
    // The place within a second is enough, because a whole second adds exactly the rate to both
    // frame totals and leaves their difference unchanged.
    return static_cast<int32_t>((g_lib->now + g_lib->phase) % 1000);
}

void SetSoundClockPhase(int32_t ms)
{
    std::lock_guard lock(g_lock);
    if (!g_lib || ms < 0 || ms >= 1000) return;
    // Shifts only the frame counting and leaves the clock itself, and so the streams' due times,
    // alone. The second modulo keeps the result at 0 or above: with the clock at 2,300 and 100
    // wanted, -2,200 % 1000 is -200, which becomes 800, and 3,100 % 1000 is 100.
    g_lib->phase = ((ms - g_lib->now) % 1000 + 1000) % 1000;
}

// There is one handle per resolved path, so two names for the same file share it and the first
// name is kept. Nothing is loaded yet.
WaveHandle* GetWaveHandle(const char* name)
{
    std::lock_guard lock(g_lock);
    if (!name || !g_lib) return nullptr;
    const std::optional<std::string> path = ResolveSoundPath(name);
    if (!path) return nullptr;
    auto& table = g_lib->waves;
    auto at = std::lower_bound(table.begin(), table.end(), *path, [](const WaveHandle* w, const std::string& p) { return w->path < p; });
    if (at != table.end() && (*at)->path == *path) return *at;
    // Kept as an index because the reserve below can move the table and invalidate the iterator.
    const auto index = at - table.begin();
    if (table.size() == table.capacity()) table.reserve(table.size() * 2 + 5);
    auto* w = new WaveHandle();
    w->name = name;
    w->path = *path;
    table.insert(table.begin() + index, w);
    return w;
}

// A failure is remembered as well, so a missing or unsupported file is not read again until
// UnloadWaveHandle clears the attempt. The handle is filled only at the end, so a failed load
// leaves it empty.
bool LoadWaveHandle(WaveHandle* w)
{
    std::lock_guard lock(g_lock);
    if (!w) return false;
    if (w->loadAttempted) return w->loaded;
    w->loadAttempted = true;
    std::vector<uint8_t> data;
    WaveFormat format;
    if (LoadWaveFile(w->path.c_str(), &data, &format) != 0) return false;
    if (format.formatTag == kWaveFormatPcm) {
        if (format.blockAlign == 0) return false;
        // Drops a partial last frame: 1,003 bytes with 4-byte blocks become 1,000.
        data.resize(data.size() - data.size() % format.blockAlign);
    } else if (format.formatTag == kWaveFormatImaAdpcm) {
        const size_t size = ImaAdpcmOutputSize(data.size(), format.blockAlign, format.channels, 8);
        std::vector<uint8_t> out(size);
        const size_t n = size ? DecodeImaAdpcm(data.data(), out.data(), data.size(), format.blockAlign, format.channels, 8, size) : 0;
        if (n == 0) return false;
        out.resize(n);
        data.swap(out);
    } else {
        return false;
    }
    if (data.empty()) return false;
    // The format stays as read even when the data has been decoded to 8-bit samples; PlayFormat
    // makes the matching buffer format from it.
    w->format = format;
    w->data.swap(data);
    w->loaded = true;
    return true;
}

// The handle stays in the table and its pointer stays valid, so it can be loaded again. Buffers
// already made hold their own copy of the samples and play on.
void UnloadWaveHandle(WaveHandle* w)
{
    std::lock_guard lock(g_lock);
    if (!w) return;
    w->data = {};
    w->format = WaveFormat();
    w->loaded = false;
    w->loadAttempted = false;
}

bool LoadWave(const char* name) { return LoadWaveHandle(GetWaveHandle(name)); }
void UnloadWave(const char* name) { UnloadWaveHandle(GetWaveHandle(name)); }

void UnloadAllWaves()
{
    std::lock_guard lock(g_lock);
    if (!g_lib) return;
    for (WaveHandle* w : g_lib->waves) UnloadWaveHandle(w);
}

// The pointer leads into the handle itself; unloading the wave empties that vector, and shutdown
// destroys it.
const std::vector<uint8_t>* WaveHandleData(WaveHandle* w, WaveFormat* format)
{
    std::lock_guard lock(g_lock);
    if (!w || !w->loaded) return nullptr;
    if (format) *format = w->format;
    return &w->data;
}

// Joins the waves end to end in one buffer. Null does not always mean failure: a transient handle
// also answers null, even while it plays, because it may be freed at any sweep. Persistent handles
// can be made while sound is disabled.
PlayHandle* CreatePlayHandle(int32_t count, WaveHandle* const* waves, bool loop, bool playNow, bool persistent, bool positioned, bool hardware)
{
    std::unique_lock lock(g_lock);
    if (count <= 0 || !waves || !g_lib || (!g_enabled && !persistent) || g_released) return nullptr;
    auto* h = new PlayHandle();
    h->loop = loop;
    h->persistent = persistent;
    h->positioned = positioned;
    h->hardware = hardware;
    const WaveHandle* first = nullptr;
    uint64_t bytes = 0;
    for (int32_t i = 0; i < count; ++i) {
        WaveHandle* w = waves[i];
        h->waves.push_back(w);
        if (!w || !LoadWaveHandle(w)) continue;
        // The first wave that loads sets the format for the whole buffer. The others are copied as
        // raw bytes without conversion, so they need the same format to sound right.
        if (!first) first = w;
        bytes += w->data.size();
    }
    if (first) {
        const PcmFormat format = PlayFormat(first->format);
        h->nativeRate = format.rate;
        const uint32_t align = std::max<uint32_t>(1, format.BlockAlign());
        // Caps the buffer at 1 GiB, so the size fits 32 bits, then the next line rounds it down to
        // whole frames.
        bytes = std::min<uint64_t>(bytes, 1u << 30);
        h->bufferBytes = static_cast<uint32_t>(bytes - bytes % align);
        const uint32_t flags = kBufferStatic | (positioned ? uint32_t(kBuffer3D | kBufferMuteAtMax) : 0u) | (hardware ? uint32_t(kBufferHardware) : 0u);
        h->buffer = g_lib->device->CreateBuffer(format, h->bufferBytes, flags);
    }
    if (h->buffer) {
        uint8_t *p1, *p2;
        uint32_t n1, n2;
        if (h->buffer->Lock(0, 0, &p1, &n1, &p2, &n2)) {
            uint32_t at = 0;
            for (WaveHandle* w : h->waves) {
                if (!w || !w->loaded || at >= n1) continue;
                const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(w->data.size()), n1 - at);
                std::memcpy(p1 + at, w->data.data(), n);
                at += n;
            }
            h->buffer->Unlock(p1, n1, p2, n2);
            ApplyVolume(h);
        } else {
            h->buffer.reset();
        }
    }
    if (!h->buffer) {
        // A plain delete is enough here, as the handle is not yet in the list or the number map.
        delete h;
        return nullptr;
    }
    // Numbers start at 1 and are not reused while the library lives, so an old number cannot find
    // a newer handle, and 0 can stand for none.
    h->number = g_lib->nextNumber++;
    g_lib->numbers[h->number] = h;
    // Inserted at the front because Sweep relies on newest first to choose which sounds to keep.
    g_lib->plays.insert(g_lib->plays.begin(), h);
    if (playNow) {
        std::lock_guard hl(h->lock);
        StartLocked(h);
    }
    // The new sound may push an older one over the limit. A transient handle can itself be freed
    // here, so it must not be dereferenced afterwards.
    Sweep();
    return persistent ? h : nullptr;
}

PlayHandle* CreateWavePlayHandle(WaveHandle* wave, bool loop, bool playNow, bool persistent, bool positioned, bool hardware)
{
    return CreatePlayHandle(1, &wave, loop, playNow, persistent, positioned, hardware);
}

PlayHandle* CreatePlayHandleByNames(int32_t count, const char* const* names, bool loop, bool playNow, bool persistent, bool positioned, bool hardware)
{
    if (count <= 0 || !names) return nullptr;
    std::vector<WaveHandle*> waves;
    // A name that does not resolve adds a null, which CreatePlayHandle skips, so the call fails
    // only when no wave loads.
    for (int32_t i = 0; i < count; ++i) waves.push_back(GetWaveHandle(names[i]));
    return CreatePlayHandle(count, waves.data(), loop, playNow, persistent, positioned, hardware);
}

PlayHandle* PlayWaveFile(const char* name, bool loop, bool playNow, bool persistent, bool positioned, bool hardware)
{
    return CreatePlayHandleByNames(1, &name, loop, playNow, persistent, positioned, hardware);
}

void StartSound(PlayHandle* h)
{
    if (!h) return;
    {
        std::lock_guard lock(g_lock);
        if (!g_lib) return;
        std::lock_guard hl(h->lock);
        StartLocked(h);
    }
    // Runs after the handle's lock is released, because the sweep may free this very handle.
    Sweep();
}

void StopSound(PlayHandle* h)
{
    if (!h) return;
    std::lock_guard lock(g_lock);
    if (g_lib) StopAndMaybeFree(h);
}

void RewindSound(PlayHandle* h)
{
    if (!h) return;
    std::lock_guard lock(g_lock);
    if (!g_lib) return;
    // A queue stream is only stopped, while a plain buffer jumps to its start and keeps playing if
    // it was.
    if (h->queue) {
        StopAndMaybeFree(h);
        return;
    }
    std::lock_guard hl(h->lock);
    if (!h->stream) {
        if (h->buffer) h->buffer->SetCurrentPosition(0);
        return;
    }
    RewindStream(h);
}

void RestartSound(PlayHandle* h)
{
    RewindSound(h);
    StartSound(h);
}

// Frees the handle whether or not it is persistent; the caller must not use the pointer again.
void ReleasePlayHandle(PlayHandle* h)
{
    if (!h) return;
    std::lock_guard lock(g_lock);
    if (!g_lib) return;
    DiscardHandle(h);
}

void MakeTransient(PlayHandle* h)
{
    if (!h) return;
    std::lock_guard hl(h->lock);
    // Queue streams stay as they are: RewindSound would free a transient one through
    // StopAndMaybeFree, and RestartSound still uses the pointer after that. Other handles now free
    // themselves once stopped or swept.
    if (!h->queue) h->persistent = false;
}

bool IsPlayHandlePlaying(PlayHandle* h)
{
    if (!h) return false;
    std::lock_guard hl(h->lock);
    // Asks the buffer rather than the started flag, which stays set after a one-shot runs out
    // until the next sweep.
    return Playing(h);
}

bool RestoreLostBuffer(PlayHandle* h)
{
    if (!h) return false;
    std::lock_guard hl(h->lock);
    return h->buffer && h->buffer->Restore();
}

int32_t GetSoundVolume(PlayHandle* h)
{
    if (!h) return 127;
    std::lock_guard hl(h->lock);
    return h->ownVolume;
}

void SetSoundVolume(PlayHandle* h, int32_t volume)
{
    if (!h) return;
    // Needed as well as the handle's lock, because ApplyVolume reads the master volume.
    std::lock_guard lock(g_lock);
    std::lock_guard hl(h->lock);
    h->ownVolume = std::clamp(volume, 0, 127);
    ApplyVolume(h);
}

double GetSoundSpeed(PlayHandle* h)
{
    if (!h) return 0;
    std::lock_guard hl(h->lock);
    if (!h->buffer || h->nativeRate == 0) return 0;
    return double(h->buffer->GetFrequency()) / h->nativeRate;
}

void SetSoundSpeed(PlayHandle* h, double ratio)
{
    if (!h) return;
    std::lock_guard hl(h->lock);
    if (!h->buffer) return;
    // The ratio applies to the rate of the wave, not to the current frequency, so repeated calls
    // do not add up: 22,050 Hz at 1.5 is 33,075 each time.
    double hz = std::floor(double(h->nativeRate) * ratio);
    if (!(hz >= kFrequencyMin)) hz = kFrequencyMin; // also a ratio that is not a number
    hz = std::min<double>(hz, kFrequencyMax);
    h->buffer->SetFrequency(static_cast<uint32_t>(hz));
}

uint32_t GetSoundFrequency(PlayHandle* h)
{
    if (!h) return 0;
    std::lock_guard hl(h->lock);
    return h->buffer ? h->buffer->GetFrequency() : 0;
}

uintptr_t PlayHandleNumber(PlayHandle* h)
{
    if (!h) return 0;
    std::lock_guard hl(h->lock);
    return h->number;
}

PlayHandle* PlayHandleFromNumber(uintptr_t number)
{
    std::lock_guard lock(g_lock);
    if (!g_lib) return nullptr;
    auto it = g_lib->numbers.find(number);
    return it == g_lib->numbers.end() ? nullptr : it->second;
}

int32_t CountPlayHandles()
{
    std::lock_guard lock(g_lock);
    return g_lib ? static_cast<int32_t>(g_lib->plays.size()) : 0;
}
