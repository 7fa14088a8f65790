// The movie's audio decoders, its sound buffer and the feeder thread.
#include "Velmora/movie/MovieAudio.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "Velmora/media/ImaAdpcm.h"
#include "Velmora/movie/MovieStream.h"
#include "Velmora/sound/SoundLibrary.h"
#include "platform/Clock.h"
#include "platform/sound/SoundDevice.h"

namespace {

// Weights of the last two samples in 256ths: 240 stands for 0.9375. MovieXaSample divides them out
// with its shift by 8.
constexpr int32_t kXaFirst[4] = {0, 240, 460, 392};
constexpr int32_t kXaSecond[4] = {0, 0, -208, -220};
constexpr uint32_t kSoftwareStep = 882; // 10 ms of 22,050 Hz 16-bit stereo
constexpr uint32_t kDefaultSoundBytes = 32768;

// Writes the low byte first on any machine; the value must already be within 16 bits, as higher
// bits are dropped.
void PutSample(uint8_t* out, int32_t value)
{
    out[0] = static_cast<uint8_t>(value & 0xFF);
    out[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// The step through int16_t carries the sign: FF FF reads as -1, not 65535.
int32_t Get16(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))); }

// Differences by step index and code, computed once.
struct ImaDifferences {
    // Bits 4, 2 and 1 of a code add the step, its half and its quarter to an eighth of it, and bit
    // 8 negates the sum. For a step of 16, code 5 gives 2 + 16 + 4 = 22 and code 13 gives -22.
    // Each part is divided on its own, so merging the divisions would change the rounding.
    int32_t table[89][16];
    ImaDifferences()
    {
        for (int32_t i = 0; i < 89; ++i)
            for (int32_t n = 0; n < 16; ++n) {
                const int32_t step = kImaStepTable[i];
                int32_t d = step / 8;
                if (n & 4)
                    d += step;
                if (n & 2)
                    d += step / 2;
                if (n & 1)
                    d += step / 4;
                table[i][n] = (n & 8) ? -d : d;
            }
    }
};

const ImaDifferences& Differences()
{
    // Built on the first call; the language makes that happen once even when threads race to it.
    static const ImaDifferences differences;
    return differences;
}

// Uses the current index for the difference and moves it afterwards, ignoring the sign bit. The
// index must come in within 0 to 88, since the lookup does not check it.
int32_t ImaStep(int32_t nibble, int32_t* predictor, int32_t* index)
{
    *predictor = std::clamp(*predictor + Differences().table[*index][nibble & 0xF], -32768, 32767);
    *index = std::clamp(*index + kImaIndexAdjust[nibble & 7], 0, 88);
    return *predictor;
}

} // namespace

int32_t MovieXaSample(int32_t nibble, int32_t filter, int32_t shift, int32_t* s1, int32_t* s2)
{
    // Puts the code's sign bit at the top of the word, then shifts down with the sign kept. Code
    // 15 with shift 0 gives -1048576, which becomes -4096 after the division below when both
    // earlier samples are 0.
    const int32_t d = static_cast<int32_t>(static_cast<uint32_t>(nibble & 0xF) << 28) >> ((shift & 0xF) + 8);
    const int32_t value = std::clamp((d + kXaFirst[filter & 3] * *s1 + kXaSecond[filter & 3] * *s2 + 128) >> 8, -32768, 32767);
    *s2 = *s1;
    *s1 = value;
    return value;
}

int32_t MovieImaDifference(int32_t stepIndex, int32_t nibble) { return Differences().table[std::clamp(stepIndex, 0, 88)][nibble & 0xF]; }

// A block is 15 bytes: one with filter and shift, then 14 with 28 codes, high half first. Each
// sample goes to both channels, so a block yields 28 * 4 = 112 bytes.
void DecodeAdpcm4Mono(const uint8_t* coded, uint32_t blocks, uint8_t* out, int32_t* s1, int32_t* s2)
{
    for (uint32_t b = 0; b < blocks; ++b, coded += 15) {
        const int32_t filter = coded[0] >> 4, shift = coded[0] & 0xF;
        for (int32_t i = 0; i < 28; ++i) {
            const uint8_t byte = coded[1 + i / 2];
            const int32_t v = MovieXaSample((i & 1) ? byte & 0xF : byte >> 4, filter, shift, s1, s2);
            PutSample(out, v);
            PutSample(out + 2, v);
            out += 4;
        }
    }
}

// A block is 30 bytes: both filters, both shifts, then 28 bytes with a left code in the high half
// and a right one in the low. It yields 112 bytes like a mono block, and each channel keeps its
// own two earlier samples.
void DecodeAdpcm4Stereo(const uint8_t* coded, uint32_t blocks, uint8_t* out, int32_t* left1, int32_t* left2, int32_t* right1,
                        int32_t* right2)
{
    for (uint32_t b = 0; b < blocks; ++b, coded += 30) {
        const int32_t lf = coded[0] >> 4, rf = coded[0] & 0xF, ls = coded[1] >> 4, rs = coded[1] & 0xF;
        for (int32_t i = 0; i < 28; ++i) {
            const uint8_t byte = coded[2 + i];
            PutSample(out, MovieXaSample(byte >> 4, lf, ls, left1, left2));
            PutSample(out + 2, MovieXaSample(byte & 0xF, rf, rs, right1, right2));
            out += 4;
        }
    }
}

// Each coded byte holds one sample per channel and gives four bytes. Predictors and steps carry
// left in the low half and right in the high; the steps hold the index times 64, so 5632 means
// index 88. Both are written back, so the next payload continues from here.
void DecodeImaStereo(const uint8_t* coded, uint8_t* out, uint32_t count, uint32_t* predictors, uint32_t* steps)
{
    int32_t left = static_cast<int16_t>(*predictors & 0xFFFF), right = static_cast<int16_t>(*predictors >> 16);
    int32_t leftIndex = std::clamp<int32_t>((*steps & 0xFFFF) / 64, 0, 88), rightIndex = std::clamp<int32_t>((*steps >> 16) / 64, 0, 88);
    for (uint32_t i = 0; i < count; ++i, out += 4) {
        PutSample(out, ImaStep(coded[i] >> 4, &left, &leftIndex));
        PutSample(out + 2, ImaStep(coded[i] & 0xF, &right, &rightIndex));
    }
    *predictors = (static_cast<uint32_t>(left) & 0xFFFF) | (static_cast<uint32_t>(right) & 0xFFFF) << 16;
    *steps = static_cast<uint32_t>(leftIndex * 64) | static_cast<uint32_t>(rightIndex * 64) << 16;
}

// The result is in bytes of 16-bit stereo, whatever the channels of the source. An XA payload has
// a 12-byte head and whole blocks behind it: 72 stereo bytes give 60 / 30 * 112 = 224, and an
// incomplete last block is dropped.
uint32_t DecodedAudioSize(const MovieStream& s, const uint8_t* payload, uint32_t size)
{
    switch (s.compression) {
    case kMoviePcm: {
        if (size < 4)
            return 0;
        // PCM starts with its sample count, lowest byte first. A mono payload of 104 bytes holds
        // 50 samples, so a count of 60 still gives 200 bytes.
        const uint32_t count = payload[0] | payload[1] << 8 | payload[2] << 16 | static_cast<uint32_t>(payload[3]) << 24;
        // A count beyond the payload's samples decodes what is there.
        const uint32_t held = (size - 4) / (s.channels == 2 ? 4u : 2u);
        return std::min(count, held) * 4;
    }
    case kMovieXa:
        return size < 12 ? 0 : (size - 12) / (s.channels == 2 ? 30u : 15u) * 112;
    case kMovieIma: return size * 4;
    default: return 0;
    }
}

// The output must have room for DecodedAudioSize of the same payload. IMA state runs on from one
// payload to the next, so those must be decoded in order.
void DecodeAudioPayload(MovieStream& s, const uint8_t* payload, uint32_t size, uint8_t* out)
{
    const uint32_t bytes = DecodedAudioSize(s, payload, size);
    switch (s.compression) {
    case kMoviePcm:
        if (s.channels == 2) {
            std::memcpy(out, payload + 4, bytes);
        } else {
            // Mono samples are doubled into left and right.
            for (uint32_t i = 0; i < bytes / 4; ++i) {
                std::memcpy(out + 4 * i, payload + 4 + 2 * i, 2);
                std::memcpy(out + 4 * i + 2, payload + 4 + 2 * i, 2);
            }
        }
        break;
    case kMovieXa:
        // Also covers a payload shorter than its head, which the reads below would overrun.
        if (bytes == 0)
            break;
        if (s.channels == 2) {
            // XA takes its earlier samples from the payload's own head, so it does not depend on
            // the payload before.
            s.xaLeft1 = Get16(payload + 4), s.xaLeft2 = Get16(payload + 6);
            s.xaRight1 = Get16(payload + 8), s.xaRight2 = Get16(payload + 10);
            DecodeAdpcm4Stereo(payload + 12, bytes / 112, out, &s.xaLeft1, &s.xaLeft2, &s.xaRight1, &s.xaRight2);
        } else {
            s.xaLeft1 = Get16(payload + 4), s.xaLeft2 = Get16(payload + 6);
            DecodeAdpcm4Mono(payload + 12, bytes / 112, out, &s.xaLeft1, &s.xaLeft2);
        }
        break;
    case kMovieIma: DecodeImaStereo(payload, out, size, &s.imaPredictors, &s.imaSteps); break;
    default: break;
    }
}

bool MovieClockIsManual() { return dynamic_cast<platform::ManualClock*>(&platform::CurrentClock()) != nullptr; }

namespace {
std::atomic<uint64_t> g_manualClockLooks{0};
} // namespace

uint64_t MovieManualClockLooks() { return g_manualClockLooks.load(std::memory_order_acquire); }

// With a real clock this is one sleep over the remaining time, or a yield when the deadline has
// passed, and the flag is not looked at; callers check their condition again. A manual clock moves
// when someone sets it, so there the wait polls in short sleeps.
void MovieWaitUntil(int64_t deadline, const std::atomic<bool>* flag, bool endWhen)
{
    platform::Clock& clock = platform::CurrentClock();
    if (!dynamic_cast<platform::ManualClock*>(&clock)) {
        const int64_t ms = deadline - clock.NowMilliseconds();
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        else
            std::this_thread::yield();
        return;
    }
    // A stop request ends every wait: nothing may then hang on a clock that nobody moves.
    while (clock.NowMilliseconds() < deadline && !(flag && flag->load(std::memory_order_acquire) == endWhen) && !IsMovieStopRequested()) {
        if (!flag) // the playback thread's waits; the feeder's own are not counted
            g_manualClockLooks.fetch_add(1, std::memory_order_acq_rel);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

void SetUpMovieSound(MovieStream& s)
{
    const MovieControl& c = *s.control;
    s.soundBytes = kDefaultSoundBytes;
    // Rounds down to whole 4-byte stereo samples. The minimum of 4 keeps the size above zero,
    // which the offsets need as a divisor.
    if ((c.flags & kMovieHasPrimary) && c.primaryBuffer && c.primaryBuffer->bytes >= 4)
        s.soundBytes = c.primaryBuffer->bytes & ~3u;
}

// Ends in one of two states: a looping device buffer, or the software clock with no buffer.
// Failing to create or to start the buffer leads to the second.
void CreateMovieSoundBuffer(MovieStream& s)
{
    using namespace platform::sound;
    MovieControl& c = *s.control;
    std::unique_ptr<SoundBuffer> buffer;
    // The manual clock (fixed steps) and the virtual devices keep no real time: the software
    // clock paces the movie by the process clock instead.
    if ((c.flags & kMovieHasSound) && c.directSound && !c.directSound->IsVirtual() && !MovieClockIsManual()) {
        const PcmFormat format{2, static_cast<uint32_t>(std::max(s.rate, 0)), 16};
        buffer = c.directSound->CreateBuffer(format, s.soundBytes, kBufferAccuratePosition);
        if (buffer) {
            buffer->SetFrequency(format.rate);
            if (c.flags & kMovieApplyVolume)
                buffer->SetVolume(c.volume);
            if (!buffer->Play(true))
                buffer.reset();
        }
    }
    s.writeOffset = 0;
    if (buffer) {
        // The device may have made another size than was asked for, and the offsets must wrap at
        // the real one.
        s.soundBytes = buffer->Size();
        s.softwareClock = false;
        // The control gets a bare pointer; the stream owns the buffer.
        c.soundBuffer = buffer.get();
        s.soundBuffer = std::move(buffer);
    } else {
        s.softwareClock = true;
        s.soundBytes = kDefaultSoundBytes;
        s.softwarePosition = 0;
    }
    // Stored last with release order, so a feeder that sees it set also sees the fields above.
    s.audioStarted.store(true, std::memory_order_release);
}

// Call it once per period: on the software clock each call moves the play position by one step.
uint32_t AudioRoom(MovieStream& s)
{
    uint32_t play = s.writeOffset;
    if (s.softwareClock || !s.soundBuffer) {
        s.softwarePosition = (s.softwarePosition + kSoftwareStep) % s.soundBytes;
        play = s.softwarePosition;
    } else {
        uint32_t write = 0;
        if (!s.soundBuffer->GetCurrentPosition(&play, &write))
            play = s.writeOffset;
    }
    // The distance from the write offset forward to the play position, around the end if needed:
    // with 32768 bytes, writing at 32000 and playing at 800, it is 1568. Equal positions, and so a
    // failed position query, count as a whole free buffer.
    return play > s.writeOffset ? play - s.writeOffset : play + s.soundBytes - s.writeOffset;
}

namespace {

// Null data writes silence. A range that passes the end of the buffer comes back from Lock as two
// parts, the second continuing at the start.
void CopyIntoSoundBuffer(MovieStream& s, const uint8_t* data, uint32_t bytes)
{
    if (!s.soundBuffer || s.softwareClock || bytes == 0)
        return;
    uint8_t *p1 = nullptr, *p2 = nullptr;
    uint32_t b1 = 0, b2 = 0;
    if (!s.soundBuffer->Lock(s.writeOffset, bytes, &p1, &b1, &p2, &b2))
        return;
    if (data) {
        std::memcpy(p1, data, b1);
        if (p2)
            std::memcpy(p2, data + b1, b2);
    } else {
        std::memset(p1, 0, b1);
        if (p2)
            std::memset(p2, 0, b2);
    }
    s.soundBuffer->Unlock(p1, b1, p2, b2);
}

} // namespace

// Takes one queued chunk, or fills the whole room with silence and moves audioPlayed on by one, so
// the count keeps advancing when nothing is queued.
void WriteNextAudio(MovieStream& s, uint32_t room)
{
    if (s.audioWaiting.load(std::memory_order_acquire) > 0) {
        const MovieAudioEntry& e = s.audioQueue[s.audioConsumed.load(std::memory_order_relaxed) % kMovieQueueLength];
        // A chunk larger than the room the buffer can ever offer is cut to that room.
        const uint32_t bytes = std::min(e.bytes, room) & ~3u;
        CopyIntoSoundBuffer(s, e.data, bytes);
        // The tap receives the whole chunk, even when the buffer got a shortened one.
        if (s.control->audioTap)
            s.control->audioTap(s.control->audioTapArgument, e.data, e.bytes, s.rate);
        s.writeOffset = (s.writeOffset + bytes) % s.soundBytes;
        s.audioPlayed.store(e.frame, std::memory_order_release);
        s.audioBytesWaiting.fetch_sub(e.bytes, std::memory_order_acq_rel);
        s.audioConsumed.fetch_add(1, std::memory_order_acq_rel);
        // The entry is a reference into the queue, so the waiting count falls last, when nothing
        // here reads it anymore.
        s.audioWaiting.fetch_sub(1, std::memory_order_acq_rel);
    } else {
        CopyIntoSoundBuffer(s, nullptr, room);
        s.writeOffset = (s.writeOffset + room) % s.soundBytes;
        s.audioPlayed.fetch_add(1, std::memory_order_acq_rel);
    }
}

namespace {

// Runs every 10 ms: once the sound is set up, it writes the next chunk as soon as the room allows.
void AudioFeederThread(MovieStream* s, int64_t next)
{
    platform::sound::RaiseThreadPriority();
    MovieWaitUntil(next, &s->feederRun, false);
    while (s->feederRun.load(std::memory_order_acquire)) {
        if (s->audioStarted.load(std::memory_order_acquire)) {
            const uint32_t room = AudioRoom(*s);
            // Stays 0 with an empty queue, so silence is written at once. Half the buffer is the
            // most a chunk waits for, or one larger than the buffer would wait forever.
            uint32_t need = 0;
            if (s->audioWaiting.load(std::memory_order_acquire) > 0)
                need = std::min(s->audioQueue[s->audioConsumed.load(std::memory_order_relaxed) % kMovieQueueLength].bytes, s->soundBytes / 2);
            if (room >= need)
                WriteNextAudio(*s, room);
        }
        s->feederAlive.fetch_add(1, std::memory_order_acq_rel);
        // Counts from the last deadline, not from now, so small delays do not add up.
        next += 10;
        const int64_t now = platform::Milliseconds();
        // After a long stall the real clock is not chased; a manual clock's every period counts,
        // so a movie lasts the same game time however its threads are scheduled.
        if (now - next > 1000 && !MovieClockIsManual())
            next = now + 10;
        MovieWaitUntil(next, &s->feederRun, false);
    }
}

} // namespace

bool StartAudioFeeder(MovieStream& s)
{
    // Set before the thread starts, which would otherwise find it false and end.
    s.feederRun.store(true, std::memory_order_release);
    try {
        // The periods count from the start, whenever the thread gets going.
        s.feeder = std::thread(AudioFeederThread, &s, platform::Milliseconds() + 10);
    } catch (...) {
        s.feederRun.store(false, std::memory_order_release);
        return false;
    }
    return true;
}

// Joins, so the stream is no longer used by the feeder on return. With no feeder running it just
// clears the flag.
void StopAudioFeeder(MovieStream& s)
{
    s.feederRun.store(false, std::memory_order_release);
    if (s.feeder.joinable())
        s.feeder.join();
}

// Stop the feeder first: it uses the buffer without a lock. The control's pointer is cleared
// before the buffer goes, so it does not point at a freed one.
void ReleaseMovieSoundBuffer(MovieStream& s)
{
    if (s.control)
        s.control->soundBuffer = nullptr;
    s.soundBuffer.reset();
}
