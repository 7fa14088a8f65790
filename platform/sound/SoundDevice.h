// The sound device: a DirectSound-shaped layer over our own mixer. Secondary buffers are rings of
// PCM bytes with play and write cursors, volume, frequency, pan and optional 3D control; one
// listener with deferred settings and a commit. Backends: SDL2 audio, null (a virtual clock that
// mixes only when told) and file (the same, handing every mixed block to a sink).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::sound {

struct PcmFormat {
    uint16_t channels = 2;
    uint32_t rate = 22050;
    uint16_t bits = 16;
    uint32_t BlockAlign() const { return channels * bits / 8u; }
};

enum BufferFlags : uint32_t {
    kBufferStatic = 0x1,
    kBufferAccuratePosition = 0x2,
    kBuffer3D = 0x4,
    kBufferMuteAtMax = 0x8,
    kBufferHardware = 0x10,
};

enum BufferStatus : uint32_t { kStatusPlaying = 0x1, kStatusLost = 0x2, kStatusLooping = 0x4 };
enum Mode3D : int32_t { kMode3DNormal = 0, kMode3DHeadRelative = 1, kMode3DDisabled = 2 };

constexpr int32_t kVolumeSilent = -10000;
constexpr uint32_t kFrequencyMin = 100;
constexpr uint32_t kFrequencyMax = 100000;

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

// 3D settings of one buffer; the listener's likewise. Setters change the deferred copy, the
// commit copies every deferred copy of the device into the applied one.
struct Buffer3D {
    Vec3 position, velocity;
    int32_t mode = kMode3DNormal;
    float minDistance = 1, maxDistance = 1e9f;
    uint32_t insideCone = 360, outsideCone = 360;
    Vec3 coneOrientation{0, 0, 1};
    int32_t coneOutsideVolume = 0;
};

struct Listener3D {
    Vec3 position, velocity;
    Vec3 front{0, 0, 1}, top{0, 1, 0};
    float dopplerFactor = 0, rolloffFactor = 1;
};

class SoundDevice;

class SoundBuffer {
public:
    ~SoundBuffer();
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;

    // A region of bytes (0: the whole buffer) from offset, given as one or two parts when it wraps.
    // What is written there reaches the ring at Unlock.
    bool Lock(uint32_t offset, uint32_t bytes, uint8_t** part1, uint32_t* bytes1, uint8_t** part2, uint32_t* bytes2);
    bool Unlock(uint8_t* part1, uint32_t bytes1, uint8_t* part2, uint32_t bytes2);
    bool Play(bool loop);
    bool Stop();
    bool SetCurrentPosition(uint32_t offset);
    // The play cursor is the next byte the mixer takes; the write cursor one mixer period ahead.
    bool GetCurrentPosition(uint32_t* play, uint32_t* write) const;
    // The play cursor's part of a frame (32-bit fraction), which a resampled buffer carries from
    // step to step; a buffer set to go on where another stood takes it over.
    uint32_t PlayFraction() const;
    void SetPlayFraction(uint32_t fraction);
    bool SetVolume(int32_t hundredthsDb);
    int32_t GetVolume() const;
    bool SetFrequency(uint32_t hz);
    uint32_t GetFrequency() const;
    bool SetPan(int32_t pan);
    uint32_t GetStatus() const;
    bool Restore();
    uint32_t Size() const { return static_cast<uint32_t>(m_data.size()); }
    const PcmFormat& Format() const { return m_format; }
    bool Has3D() const { return (m_flags & kBuffer3D) != 0; }

    // 3D control, deferred (false without 3D control).
    bool Set3D(const std::function<void(Buffer3D&)>& change);
    // The deferred (latest) settings.
    bool Get3D(Buffer3D* out) const;

private:
    friend class SoundDevice;
    SoundBuffer(SoundDevice* device, const PcmFormat& format, uint32_t bytes, uint32_t flags);
    int32_t SampleAt(uint32_t frame, uint32_t channel) const;

    SoundDevice* m_device;
    PcmFormat m_format;
    uint32_t m_flags;
    std::vector<uint8_t> m_data;
    std::vector<uint8_t> m_staging; // what Lock hands out
    uint32_t m_lockOffset = 0;
    bool m_locked = false;
    bool m_playing = false, m_loop = false;
    uint64_t m_position = 0; // frames in 32.32 fixed point
    int32_t m_volume = 0, m_pan = 0;
    uint32_t m_frequency;
    Buffer3D m_deferred, m_applied;
};

enum class Backend { Sdl, Null, File };

struct DeviceConfig {
    Backend backend = Backend::Null;
    uint32_t rate = 44100;
    // SDL backend: the device opens as usual but plays silence, and the sound is mixed as its
    // owner advances it, like a virtual backend's (headless runs of fixed steps: a sound ends
    // after the same frames on any machine).
    bool stepped = false;
    // File backend: receives every mixed block (16-bit stereo frames).
    std::function<void(const int16_t* frames, uint32_t count)> sink;
};

class SoundDevice {
public:
    // Null when the backend cannot start.
    static std::unique_ptr<SoundDevice> Create(const DeviceConfig& config);
    ~SoundDevice();
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    PcmFormat PrimaryFormat() const;
    // The mixer works in 16-bit stereo at the device rate; other formats are refused.
    bool SetPrimaryFormat(const PcmFormat& format);
    uint32_t Rate() const { return m_rate; }
    // Mixed only when advanced: the null and file backends, and a stepped SDL device.
    bool IsVirtual() const { return m_backend != Backend::Sdl || m_stepped; }
    uint32_t PeriodFrames() const { return m_periodFrames; }

    // Null for a format other than PCM 8 or 16 bits, 1 or 2 channels, 100..192,000 Hz, or a size
    // that is not a positive number of whole blocks.
    std::unique_ptr<SoundBuffer> CreateBuffer(const PcmFormat& format, uint32_t bytes, uint32_t flags);

    // The listener, deferred; Commit applies every deferred 3D setting of the device at once.
    void SetListener(const std::function<void(Listener3D&)>& change);
    Listener3D GetListener() const; // the deferred (latest) settings
    void CommitDeferredSettings();

    // Mixes count frames of 16-bit stereo (the backends call it).
    void Mix(int16_t* out, uint32_t count);
    // Virtual backends: mixes count frames and hands them to the sink (a stepped SDL device
    // discards them).
    void Advance(uint32_t count);

private:
    friend class SoundBuffer;
    SoundDevice() = default;
    void MixBuffer(SoundBuffer& b, int32_t* acc, uint32_t count);

    Backend m_backend = Backend::Null;
    bool m_stepped = false;
    uint32_t m_rate = 44100;
    uint32_t m_periodFrames = 441;
    uint32_t m_sdlDevice = 0;
    std::function<void(const int16_t*, uint32_t)> m_sink;
    mutable std::mutex m_mutex; // every buffer's state and the listener
    std::vector<SoundBuffer*> m_buffers;
    Listener3D m_listenerDeferred, m_listenerApplied;
    std::vector<int32_t> m_acc;
    std::vector<int16_t> m_out;
};

// Asks for a higher scheduling priority for the calling thread (stream threads); best effort,
// since an ordinary user may not raise it.
void RaiseThreadPriority();

// Attenuation in hundredths of a decibel as a linear gain (-10,000 and below: silence).
double GainOfHundredths(int32_t hundredthsDb);

} // namespace platform::sound
