/*
 * Mixes playing ring buffers into 16-bit stereo in software. Writers fill a ring through Lock and
 * Unlock; Mix then pulls frames from it, called either by SDL's audio callback or by Advance on a
 * device whose clock its owner steps. One mutex in the device guards the rings, cursors and 3D
 * settings, so setters may run on another thread than the mixer, and a change is heard from the
 * next mixed block. 3D changes wait in deferred copies until CommitDeferredSettings. Buffers keep
 * a raw pointer to their device, which must therefore outlive them.
 */
#include "platform/sound/SoundDevice.h"

#include <SDL2/SDL.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::sound {

namespace {

constexpr double kSpeedOfSound = 343.0;

Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(Vec3 a, Vec3 b) { return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Length(Vec3 a) { return std::sqrt(Dot(a, a)); }

// Gain as 16.16 fixed point: 0.5 becomes 32768, 1.0 becomes 65536. The clamp bounds the result at
// 262144.
int32_t ToQ16(double gain) { return static_cast<int32_t>(std::lround(std::clamp(gain, 0.0, 4.0) * 65536.0)); }

void SdlCallback(void* user, Uint8* stream, int len)
{
    auto* device = static_cast<SoundDevice*>(user);
    // A stepped device is mixed by its owner's advances; the output only keeps the device running.
    if (device->IsVirtual()) {
        std::memset(stream, 0, static_cast<size_t>(len));
        return;
    }
    // A stereo 16-bit frame is 4 bytes, so a 4096-byte request mixes 1024 frames.
    device->Mix(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(len) / 4u);
}

} // namespace

void RaiseThreadPriority()
{
    // On Linux nice values belong to threads, so passing the thread id changes just the caller and
    // leaves the rest of the process alone.
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    // Refused without the right to lower a nice value: the thread keeps its priority.
    (void)setpriority(PRIO_PROCESS, tid, -10);
}

double GainOfHundredths(int32_t hundredthsDb)
{
    // The floor is cut to true zero; the formula alone would still give 0.00001 at -10000.
    if (hundredthsDb <= kVolumeSilent) return 0.0;
    // Hundredths of a decibel to amplitude: divide by 100, then by 20. -600 gives 10^-0.3, about
    // 0.5. Positive input is treated as 0, so the result never exceeds 1.
    return std::pow(10.0, std::min(hundredthsDb, 0) / 2000.0);
}

// Fills the ring with silence, which is 128 for unsigned 8-bit samples and 0 for signed 16-bit
// ones. The mixer does not know the buffer until CreateBuffer registers it.
SoundBuffer::SoundBuffer(SoundDevice* device, const PcmFormat& format, uint32_t bytes, uint32_t flags)
    : m_device(device), m_format(format), m_flags(flags), m_data(bytes, format.bits == 8 ? 128 : 0), m_frequency(format.rate)
{
}

SoundBuffer::~SoundBuffer()
{
    // Mix holds the same mutex while it walks the list, so a buffer cannot vanish in the middle of
    // a block.
    std::lock_guard lock(m_device->m_mutex);
    auto& list = m_device->m_buffers;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

bool SoundBuffer::Lock(uint32_t offset, uint32_t bytes, uint8_t** part1, uint32_t* bytes1, uint8_t** part2, uint32_t* bytes2)
{
    std::lock_guard lock(m_device->m_mutex);
    const uint32_t size = Size();
    if (bytes == 0) bytes = size;
    // One lock at a time: a second Lock fails until Unlock succeeds.
    if (m_locked || offset >= size || bytes > size || !part1 || !bytes1) return false;
    // With a 1000-byte ring, offset 900 and 300 bytes, the first part is 100 bytes and the second
    // is the 200 at the ring's start.
    const uint32_t first = std::min(bytes, size - offset);
    if (first < bytes && (!part2 || !bytes2)) return false;
    // The staging copy starts with the ring's present bytes, so whatever the caller leaves
    // unwritten goes back as it was. The mixer keeps reading the old ring meanwhile.
    m_staging.resize(bytes);
    std::memcpy(m_staging.data(), m_data.data() + offset, first);
    std::memcpy(m_staging.data() + first, m_data.data(), bytes - first);
    m_lockOffset = offset;
    m_locked = true;
    *part1 = m_staging.data();
    *bytes1 = first;
    if (part2) *part2 = first < bytes ? m_staging.data() + first : nullptr;
    if (bytes2) *bytes2 = bytes - first;
    return true;
}

bool SoundBuffer::Unlock(uint8_t* part1, uint32_t bytes1, uint8_t* part2, uint32_t bytes2)
{
    std::lock_guard lock(m_device->m_mutex);
    if (!m_locked || part1 != m_staging.data() || size_t(bytes1) + bytes2 > m_staging.size()) return false;
    // Both parts lie back to back in the staging copy, so the second must begin where the first
    // ends.
    if (bytes2 && part2 != m_staging.data() + bytes1) return false;
    std::memcpy(m_data.data() + m_lockOffset, part1, bytes1);
    std::memcpy(m_data.data(), m_staging.data() + bytes1, bytes2);
    m_locked = false;
    return true;
}

bool SoundBuffer::Play(bool loop)
{
    // Starts from the current cursor without rewinding; on a buffer already playing it just
    // changes the loop flag. Stop also leaves the cursor, while a sound that runs out goes back to
    // 0.
    std::lock_guard lock(m_device->m_mutex);
    m_playing = true;
    m_loop = loop;
    return true;
}

bool SoundBuffer::Stop()
{
    std::lock_guard lock(m_device->m_mutex);
    m_playing = false;
    return true;
}

bool SoundBuffer::SetCurrentPosition(uint32_t offset)
{
    std::lock_guard lock(m_device->m_mutex);
    if (offset >= Size()) return false;
    // Rounds down to a whole frame and clears the fraction, so SetPlayFraction has to come after
    // this call.
    m_position = uint64_t(offset / m_format.BlockAlign()) << 32;
    return true;
}

uint32_t SoundBuffer::PlayFraction() const
{
    std::lock_guard lock(m_device->m_mutex);
    return static_cast<uint32_t>(m_position & 0xFFFFFFFFu);
}

void SoundBuffer::SetPlayFraction(uint32_t fraction)
{
    std::lock_guard lock(m_device->m_mutex);
    m_position = (m_position & ~uint64_t(0xFFFFFFFFu)) | fraction;
}

bool SoundBuffer::GetCurrentPosition(uint32_t* play, uint32_t* write) const
{
    std::lock_guard lock(m_device->m_mutex);
    const uint32_t align = m_format.BlockAlign();
    const uint32_t p = static_cast<uint32_t>(m_position >> 32) * align;
    if (play) *play = p;
    if (write) {
        uint32_t w = p;
        if (m_playing) {
            // One mixer period converted to this buffer's frames, rounded up: 1024 frames at 44100
            // Hz are 512 frames of a 22050 Hz buffer. A stopped buffer reports both cursors at the
            // same place.
            const uint64_t frames = (uint64_t(m_device->m_periodFrames) * m_frequency + m_device->m_rate - 1) / m_device->m_rate;
            w = static_cast<uint32_t>((p + frames * align) % Size());
        }
        *write = w;
    }
    return true;
}

bool SoundBuffer::SetVolume(int32_t hundredthsDb)
{
    if (hundredthsDb > 0 || hundredthsDb < kVolumeSilent) return false;
    std::lock_guard lock(m_device->m_mutex);
    m_volume = hundredthsDb;
    return true;
}

int32_t SoundBuffer::GetVolume() const
{
    std::lock_guard lock(m_device->m_mutex);
    return m_volume;
}

bool SoundBuffer::SetFrequency(uint32_t hz)
{
    if (hz < kFrequencyMin || hz > kFrequencyMax) return false;
    std::lock_guard lock(m_device->m_mutex);
    m_frequency = hz;
    return true;
}

uint32_t SoundBuffer::GetFrequency() const
{
    std::lock_guard lock(m_device->m_mutex);
    return m_frequency;
}

bool SoundBuffer::SetPan(int32_t pan)
{
    if (pan < -10000 || pan > 10000) return false;
    std::lock_guard lock(m_device->m_mutex);
    m_pan = pan;
    return true;
}

uint32_t SoundBuffer::GetStatus() const
{
    std::lock_guard lock(m_device->m_mutex);
    // Looping is reported only while playing, even though the loop flag outlives Stop.
    return (m_playing ? kStatusPlaying : 0u) | (m_playing && m_loop ? kStatusLooping : 0u);
}

// Our buffers live in memory that is never taken away.
bool SoundBuffer::Restore() { return true; }

bool SoundBuffer::Set3D(const std::function<void(Buffer3D&)>& change)
{
    if (!Has3D()) return false;
    std::lock_guard lock(m_device->m_mutex);
    // The callback runs with the device mutex held, and that mutex is not recursive: calling a
    // locking method of the device or its buffers from inside would deadlock.
    change(m_deferred);
    return true;
}

bool SoundBuffer::Get3D(Buffer3D* out) const
{
    if (!Has3D() || !out) return false;
    std::lock_guard lock(m_device->m_mutex);
    *out = m_deferred;
    return true;
}

// Brings both widths to the signed 16-bit range: 8-bit 128 becomes 0 and 255 becomes 32512; 16-bit
// samples are read as little-endian. The caller holds the mutex and keeps frame inside the ring.
int32_t SoundBuffer::SampleAt(uint32_t frame, uint32_t channel) const
{
    const uint8_t* p = m_data.data() + size_t(frame) * m_format.BlockAlign();
    if (m_format.bits == 8) return (int32_t(p[channel]) - 128) * 256;
    return static_cast<int16_t>(p[2 * channel] | p[2 * channel + 1] << 8);
}

std::unique_ptr<SoundDevice> SoundDevice::Create(const DeviceConfig& config)
{
    if (config.rate < 8000 || config.rate > 192000) return nullptr;
    std::unique_ptr<SoundDevice> device(new SoundDevice());
    device->m_backend = config.backend;
    device->m_stepped = config.stepped && config.backend == Backend::Sdl;
    device->m_rate = config.rate;
    device->m_sink = config.sink;
    device->m_periodFrames = config.rate / 100; // the virtual clock's 10 ms step
    if (config.backend == Backend::Sdl) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
        SDL_AudioSpec want{}, have{};
        want.freq = static_cast<int>(config.rate);
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = SdlCallback;
        want.userdata = device.get();
        // With no allowed changes (the last 0), SDL converts to the hardware itself, so the
        // callback gets the rate and format asked for.
        device->m_sdlDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device->m_sdlDevice == 0) {
            // The destructor skips SDL while m_sdlDevice is 0, so the subsystem is released here.
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return nullptr;
        }
        // A stepped device keeps the virtual clock's period: its output never reads the rings.
        if (!device->m_stepped) device->m_periodFrames = have.samples;
        // SDL opens devices paused; the callback starts from here, once the period is set.
        SDL_PauseAudioDevice(device->m_sdlDevice, 0);
    }
    return device;
}

SoundDevice::~SoundDevice()
{
    if (m_sdlDevice) {
        // Closing ends the callback before the mutex and buffer list it uses are destroyed.
        SDL_CloseAudioDevice(m_sdlDevice);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

PcmFormat SoundDevice::PrimaryFormat() const { return PcmFormat{2, m_rate, 16}; }

bool SoundDevice::SetPrimaryFormat(const PcmFormat& format) { return format.bits == 16 && format.channels == 2 && format.rate == m_rate; }

std::unique_ptr<SoundBuffer> SoundDevice::CreateBuffer(const PcmFormat& format, uint32_t bytes, uint32_t flags)
{
    if ((format.bits != 8 && format.bits != 16) || (format.channels != 1 && format.channels != 2) || format.rate < kFrequencyMin ||
        format.rate > 192000)
        return nullptr;
    if (bytes == 0 || bytes % format.BlockAlign() != 0 || bytes > (1u << 30)) return nullptr;
    std::unique_ptr<SoundBuffer> buffer(new SoundBuffer(this, format, bytes, flags));
    buffer->m_frequency = std::clamp(format.rate, kFrequencyMin, kFrequencyMax);
    // Declared after buffer, so if push_back throws, the mutex is released before the buffer's
    // destructor takes it.
    std::lock_guard lock(m_mutex);
    m_buffers.push_back(buffer.get());
    return buffer;
}

void SoundDevice::SetListener(const std::function<void(Listener3D&)>& change)
{
    std::lock_guard lock(m_mutex);
    change(m_listenerDeferred);
}

Listener3D SoundDevice::GetListener() const
{
    std::lock_guard lock(m_mutex);
    return m_listenerDeferred;
}

void SoundDevice::CommitDeferredSettings()
{
    // One lock covers the listener and all buffers, so no block is mixed from half of a commit.
    // Until its first commit a 3D buffer is mixed with the default settings.
    std::lock_guard lock(m_mutex);
    m_listenerApplied = m_listenerDeferred;
    for (SoundBuffer* b : m_buffers) b->m_applied = b->m_deferred;
}

// Adds count frames of one buffer to acc, which holds 2 * count interleaved sums. Gains, pan and
// step are worked out once per block, then the ring is resampled. Mix calls it with the mutex
// held.
void SoundDevice::MixBuffer(SoundBuffer& b, int32_t* acc, uint32_t count)
{
    double left = GainOfHundredths(b.m_volume), right = left;
    // Pan only attenuates the far side: positive values lower the left channel, negative ones the
    // right.
    if (b.m_pan > 0) left *= GainOfHundredths(-b.m_pan);
    if (b.m_pan < 0) right *= GainOfHundredths(b.m_pan);
    double frequency = b.m_frequency;
    if (b.Has3D() && b.m_applied.mode != kMode3DDisabled) {
        const Listener3D& l = m_listenerApplied;
        const Buffer3D& s = b.m_applied;
        const bool relative = s.mode == kMode3DHeadRelative;
        const Vec3 rel = relative ? s.position : Sub(s.position, l.position);
        const double distance = Length(rel);
        double d = distance;
        double gain = 1.0;
        if (d > s.maxDistance) {
            if (b.m_flags & kBufferMuteAtMax) gain = 0.0;
            d = s.maxDistance;
        }
        // Inverse distance law: full gain up to minDistance, then falling. With minimum 1 and
        // rolloff 1, distance 4 gives 1 / (1 + 3) = 0.25. Past maxDistance the gain stops falling,
        // as d was capped above.
        if (d > s.minDistance) gain *= s.minDistance / (s.minDistance + l.rolloffFactor * (d - s.minDistance));
        if (s.insideCone < 360 || s.outsideCone < 360) {
            // Angle between the cone's direction and the way to the listener.
            const double dc = Length(s.coneOrientation);
            double angle = 0;
            // rel points from the listener to the source, hence the minus sign. A source at the
            // listener, or one without an orientation, counts as angle 0, inside the cone.
            if (distance > 0 && dc > 0) angle = std::acos(std::clamp(-Dot(rel, s.coneOrientation) / (distance * dc), -1.0, 1.0)) * 180.0 / M_PI;
            const double inside = s.insideCone / 2.0, outside = std::max<double>(s.outsideCone / 2.0, inside);
            int32_t db = 0;
            // Between the cones the volume is interpolated in decibels. Cones of 90 and 180
            // degrees with -2000 outside give, at 67.5 degrees, halfway from 45 to 90: -1000, a
            // gain of about 0.32.
            if (angle >= outside)
                db = s.coneOutsideVolume;
            else if (angle > inside)
                db = static_cast<int32_t>(std::lround(s.coneOutsideVolume * (angle - inside) / (outside - inside)));
            gain *= GainOfHundredths(db);
        }
        double side = 0; // -1 left .. 1 right
        if (d > 0) {
            Vec3 rightAxis{1, 0, 0};
            // With the default top (0,1,0) and front (0,0,1) this gives (1,0,0), the same axis a
            // head-relative buffer uses.
            if (!relative) rightAxis = Cross(l.top, l.front);
            const double ra = Length(rightAxis);
            if (ra > 0 && distance > 0) side = std::clamp(Dot(rel, rightAxis) / (ra * distance), -1.0, 1.0);
        }
        left *= gain * (side > 0 ? 1 - side : 1);
        right *= gain * (side < 0 ? 1 + side : 1);
        if (l.dopplerFactor > 0 && distance > 0) {
            const Vec3 u{float(rel.x / distance), float(rel.y / distance), float(rel.z / distance)};
            const double away = Dot(s.velocity, u), toward = Dot(l.velocity, u);
            const double k = l.dopplerFactor;
            // Both speeds are taken along the line from listener to source. At factor 1, a source
            // approaching at 171.5 gives 343 / 171.5 = 2, an octave up. The floor of 1 keeps the
            // divisor positive for sources faster than sound.
            frequency *= std::clamp((kSpeedOfSound + k * toward) / std::max(1.0, kSpeedOfSound + k * away), 0.25, 4.0);
        }
    }
    const int32_t gl = ToQ16(left), gr = ToQ16(right);
    const uint32_t align = b.m_format.BlockAlign();
    const uint32_t frames = b.Size() / align;
    // Source frames per output frame in 32.32 fixed point: 22050 Hz on a 44100 Hz device steps by
    // half a frame.
    const uint64_t step = (uint64_t(std::lround(frequency)) << 32) / m_rate;
    const bool stereo = b.m_format.channels == 2;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t f = static_cast<uint32_t>(b.m_position >> 32);
        if (f >= frames) {
            if (!b.m_loop) {
                b.m_playing = false;
                b.m_position = 0;
                return;
            }
            // A step may pass the whole loop more than once.
            b.m_position %= uint64_t(frames) << 32;
            f = static_cast<uint32_t>(b.m_position >> 32);
        }
        // The neighbour for interpolation: a loop's last frame blends into frame 0, while a
        // one-shot's last frame is held.
        const uint32_t next = f + 1 < frames ? f + 1 : (b.m_loop ? 0 : f);
        const int64_t frac = static_cast<int64_t>(b.m_position & 0xFFFFFFFFu);
        int32_t sl = b.SampleAt(f, 0), nl = b.SampleAt(next, 0);
        // frac is 64-bit, which widens the product; a 16-bit difference times a 32-bit fraction
        // would overflow 32 bits.
        const int32_t l = sl + static_cast<int32_t>(((nl - sl) * frac) >> 32);
        int32_t r = l;
        if (stereo) {
            const int32_t sr = b.SampleAt(f, 1), nr = b.SampleAt(next, 1);
            r = sr + static_cast<int32_t>(((nr - sr) * frac) >> 32);
        }
        acc[2 * i] += static_cast<int32_t>((int64_t(l) * gl) >> 16);
        acc[2 * i + 1] += static_cast<int32_t>((int64_t(r) * gr) >> 16);
        b.m_position += step;
    }
    // Settles a cursor that the last step carried past the end, so GetCurrentPosition reads a
    // place inside the ring and a finished one-shot shows as stopped in this same block.
    if (static_cast<uint32_t>(b.m_position >> 32) >= frames) {
        if (b.m_loop)
            b.m_position %= uint64_t(frames) << 32;
        else {
            b.m_playing = false;
            b.m_position = 0;
        }
    }
}

void SoundDevice::Mix(int16_t* out, uint32_t count)
{
    std::lock_guard lock(m_mutex);
    m_acc.assign(size_t(count) * 2, 0);
    for (SoundBuffer* b : m_buffers)
        if (b->m_playing) MixBuffer(*b, m_acc.data(), count);
    // Clipping waits until the sum is complete: 30000 + 10000 - 20000 comes out as 20000, where
    // clipping after each buffer would lose part of it.
    for (size_t i = 0; i < m_acc.size(); ++i) out[i] = static_cast<int16_t>(std::clamp(m_acc[i], -32768, 32767));
}

void SoundDevice::Advance(uint32_t count)
{
    if (!IsVirtual() || count == 0) return;
    m_out.resize(size_t(count) * 2);
    Mix(m_out.data(), count);
    // Called after Mix has released the mutex, so the sink may use buffer methods. m_out is not
    // guarded by it, so one thread at a time may advance.
    if (m_sink) m_sink(m_out.data(), count);
}

} // namespace platform::sound
