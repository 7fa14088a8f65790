/*
 * Plays wave files from disk through a ring buffer that is filled ahead of the play cursor. A file
 * stream has a fixed list of files; a queue stream takes more while it plays and drops those
 * already heard. StreamWork is one turn of the work under the handle's lock: Refill finds the free
 * part of the ring, Fill writes it and ReadFile supplies PCM bytes. StreamThread runs the turns,
 * or RunDueStreams when the library has no threads. StreamContext holds positions as unwrapped
 * byte counts, and their remainder by the ring size is the ring offset. Where both locks are
 * needed, g_lock is taken before the handle's.
 */
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "Velmora/media/ImaAdpcm.h"
#include "Velmora/sound/SoundInternal.h"
#include "platform/DebugSink.h"

using namespace platform::sound;

namespace soundlib {

namespace {

// 32 MiB; StreamRingBytes answers 0 for a larger ring, and the stream is then not made.
constexpr uint64_t kMaxRingBytes = 32u << 20;
constexpr uint32_t kCursorGap = 16;

// Later code divides by blockAlign and by the channel count, so both must be checked here first.
// For PCM the block must be exactly one frame, such as 4 bytes for 16-bit stereo; an ADPCM block
// must at least have room for its 4-byte header per channel.
bool Streamable(const WaveFormat& f)
{
    if (f.channels < 1 || f.channels > 2 || f.samplesPerSec < 1 || f.samplesPerSec > 192000) return false;
    if (f.formatTag == kWaveFormatPcm) return (f.bitsPerSample == 8 || f.bitsPerSample == 16) && f.blockAlign == f.channels * f.bitsPerSample / 8;
    return f.formatTag == kWaveFormatImaAdpcm && f.blockAlign >= 4u * f.channels;
}

// A file plays in the stream only in the stream's own format.
bool SameFormat(const WaveFormat& a, const WaveFormat& b)
{
    return a.formatTag == b.formatTag && a.channels == b.channels && a.bitsPerSample == b.bitsPerSample && a.blockAlign == b.blockAlign &&
           a.samplesPerSec == b.samplesPerSec;
}

// Opens a file once and leaves its state in two flags: opened means it was tried, readable means
// it can deliver data. A file that is missing, unsuitable or in another format than the stream
// keeps opened without readable, so ReadFile returns 0 for it and Fill moves on to the next one.
void OpenFile(PlayHandle* h, StreamFile& f)
{
    if (f.opened) return;
    f.opened = true;
    // FindFormat opens files before there is a context; their start is then set by Fill when it
    // reaches them.
    if (h->context) f.start = h->context->write;
    if (OpenWaveFile(f.path.c_str(), &f.reader) != 0) return;
    if (!Streamable(f.reader.format) || (h->haveFormat && !SameFormat(f.reader.format, h->format)) ||
        StartWaveDataRead(&f.reader) != 0) {
        CloseWaveFile(&f.reader);
        return;
    }
    f.readable = true;
}

// A closed file opens again when the stream starts over.
void CloseFile(StreamFile& f)
{
    if (f.reader.file) CloseWaveFile(&f.reader);
    // Only a file that could be read is made ready for another opening. One that failed keeps its
    // opened flag and is not tried again on later passes.
    if (f.readable) f.opened = false;
    f.readable = false;
}

void RewindFile(StreamFile& f)
{
    // If the data cannot be found again, the file is closed, and the next OpenFile starts afresh
    // from its path.
    if (f.readable && StartWaveDataRead(&f.reader) != 0) CloseFile(f);
}

// Bytes of the current file into out (whole blocks of the played format); 0 when it has no more.
uint32_t ReadFile(PlayHandle* h, StreamFile& f, uint8_t* out, uint32_t wanted)
{
    if (!f.readable) return 0;
    const WaveFormat& format = f.reader.format;
    if (format.formatTag == kWaveFormatPcm) {
        // Fill takes a result of 0 as the end of the file, so the length passed in must have room
        // for at least one whole frame.
        wanted -= wanted % format.blockAlign;
        uint32_t got = 0;
        ReadWaveData(&f.reader, wanted, out, &got);
        // An incomplete frame at the end of the data is dropped: 10 bytes with a block of 4 give
        // 8. Otherwise the next file would start with its channels or sample bytes shifted.
        return got - got % format.blockAlign;
    }
    // ADPCM is decoded to 8-bit samples, so a frame is one byte per channel. A block seldom fits
    // the space asked for; what is left stays in h->decoded, and h->decodedPos marks where the
    // next call goes on.
    const uint32_t align = format.channels;
    wanted -= wanted % align;
    uint32_t done = 0;
    while (done < wanted) {
        if (h->decodedPos >= h->decoded.size()) {
            h->decoded.clear();
            h->decodedPos = 0;
            h->block.resize(format.blockAlign);
            uint32_t got = 0;
            ReadWaveData(&f.reader, format.blockAlign, h->block.data(), &got);
            if (got == 0) break;
            // The last block may be shorter than blockAlign, so the size is worked out from the
            // bytes actually read.
            const size_t size = ImaAdpcmOutputSize(got, format.blockAlign, format.channels, 8);
            h->decoded.resize(size);
            const size_t n = size ? DecodeImaAdpcm(h->block.data(), h->decoded.data(), got, format.blockAlign, format.channels, 8, size) : 0;
            h->decoded.resize(n - n % align);
            // A block that decodes to nothing ends the file; without this the loop could go on
            // without progress.
            if (h->decoded.empty()) break;
        }
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(wanted - done, h->decoded.size() - h->decodedPos));
        std::memcpy(out + done, h->decoded.data() + h->decodedPos, n);
        h->decodedPos += n;
        done += n;
    }
    return done;
}

// The play cursor, unwrapped.
void TrackPlay(PlayHandle* h)
{
    StreamContext& c = *h->context;
    uint32_t play = 0;
    h->buffer->GetCurrentPosition(&play, nullptr);
    // The difference is taken modulo the ring size so that a wrap counts forward: with a ring of
    // 1000, a move from 900 to 100 adds 200. A full lap between two calls would go unnoticed, so
    // the cursor has to be sampled more often than once per lap.
    c.played += (play + h->bufferBytes - c.lastPlay) % h->bufferBytes;
    c.lastPlay = play;
}

// Queue streams: the files whose data the play cursor has passed are dropped from the front.
void DropPlayed(PlayHandle* h)
{
    StreamContext& c = *h->context;
    TrackPlay(h);
    // A file has played when the cursor passed its successor's start (the last one: the end).
    size_t played = 0;
    // Only files before h->current can be finished, since the current one is still being read.
    // With starts at 0, 4000 and 9000, reading at the third file and c.played at 4500, the first
    // file goes and the second stays.
    while (played < h->current && played < h->files.size()) {
        const uint64_t next = played + 1 < h->files.size() ? h->files[played + 1].start : c.end;
        if (c.played < next) break;
        ++played;
    }
    // A looping queue keeps its files because Fill rewinds them for the next pass. Otherwise
    // h->current must drop by the number erased to go on pointing at the same file.
    if (!h->loop && played) {
        for (size_t i = 0; i < played; ++i) CloseFile(h->files[i]);
        h->files.erase(h->files.begin(), h->files.begin() + static_cast<ptrdiff_t>(played));
        h->current -= played;
    }
    if (h->files.empty()) {
        platform::DebugWrite("No more files.. EndBuffer\n");
        StopLocked(h);
    }
}

// Writes exactly length bytes at the position c.write, going from file to file. After the last
// file a looping stream rewinds and goes on, and another one pads with silence. Refill calls it
// twice when the free region wraps, so progress is kept in the handle and its context and not in
// locals.
void Fill(PlayHandle* h, uint8_t* part, uint32_t length)
{
    StreamContext& c = *h->context;
    const uint8_t silence = SilenceByte(h->format);
    uint32_t at = 0;
    // Starts at 1 so that the first rewind of a call is allowed. A rewind sets it to 0, and if the
    // whole next pass reads nothing, silence is written in place of rewinding forever.
    uint64_t passBytes = 1; // bytes read since the files were last rewound
    while (at < length) {
        if (h->current >= h->files.size()) {
            const bool anyReadable = std::any_of(h->files.begin(), h->files.end(), [](const StreamFile& f) { return f.readable; });
            if (h->loop && anyReadable && passBytes > 0) {
                for (StreamFile& f : h->files) RewindFile(f);
                h->decoded.clear();
                h->decodedPos = 0;
                h->current = 0;
                // OpenFile returns early for a file that is still open, so the new start has to be
                // stored here.
                h->files[0].start = c.write;
                // Writing runs ahead of playing, so the old pass is still being heard when the new
                // one begins. GetStreamPosition needs the values of both.
                c.lastPassStart = c.passStart;
                c.lastSkipped = c.skipped;
                c.passStart = c.write;
                c.skipped = 0;
                passBytes = 0;
                continue;
            }
            std::memset(part + at, silence, length - at);
            c.write += length - at;
            // StreamWork ends a stream after a full ring of this silence.
            if (!h->loop) c.silenceWritten += length - at;
            return;
        }
        StreamFile& f = h->files[h->current];
        OpenFile(h, f);
        const uint32_t n = ReadFile(h, f, part + at, length - at);
        at += n;
        c.write += n;
        c.bytesWritten += n;
        passBytes += n;
        // If the file ended exactly at the end of the space, this is not noticed yet; the next
        // call reads 0 bytes from it and then moves on.
        if (at == length) return;
        // The file is exhausted.
        if (!h->loop) CloseFile(f);
        // What is left of one file's decoded block must not be heard at the start of the next.
        h->decoded.clear();
        h->decodedPos = 0;
        ++h->current;
        if (h->current < h->files.size())
            h->files[h->current].start = c.write;
        else if (!h->loop) {
            c.end = c.write;
            c.silenceWritten = 0;
        } else if (c.firstFill && n == 0) {
            c.end = c.write;
        }
    }
}

void Refill(PlayHandle* h)
{
    StreamContext& c = *h->context;
    // Dropping comes before reading. It may empty the list and stop the stream, and then there is
    // nothing left to fill.
    if (h->queue && c.filledOnce) {
        DropPlayed(h);
        if (h->files.empty()) return;
    }
    h->buffer->Restore();
    uint32_t play = 0, write = 0;
    h->buffer->GetCurrentPosition(&play, &write);
    const bool playing = (h->buffer->GetStatus() & kStatusPlaying) != 0;
    TrackPlay(h);
    const uint64_t size = h->bufferBytes;
    if (c.firstFill) {
        // While the buffer plays, writing must begin at the device's write cursor, because the
        // stretch before it is already being taken. With a ring of 1000, play at 900 and write at
        // 50, that is 150 bytes ahead. A stopped buffer is filled from the play cursor.
        c.write = c.played + (playing ? (write + size - play) % size : 0);
        c.bytesWritten = 0;
        c.passStart = c.write;
    }
    // Up to 16 bytes behind the play cursor, never across it.
    const uint64_t limit = c.played + size - kCursorGap;
    // The cursor has overtaken the data, so the write position jumps ahead to where new data can
    // still be heard.
    if (c.write < c.played) c.write = c.played + (playing ? (write + size - play) % size : 0);
    if (c.write < limit) {
        const uint32_t length = static_cast<uint32_t>(limit - c.write);
        uint8_t *p1, *p2;
        uint32_t n1 = 0, n2 = 0;
        // A region across the ring's end comes back as two parts. If the lock fails, c.write stays
        // where it is and the next turn tries the same region again.
        if (h->buffer->Lock(static_cast<uint32_t>(c.write % size), length, &p1, &n1, &p2, &n2)) {
            Fill(h, p1, n1);
            if (n2) Fill(h, p2, n2);
            h->buffer->Unlock(p1, n1, p2, n2);
        }
    }
    c.firstFill = false;
    c.filledOnce = true;
    // A requested start waits until the ring has been filled, so that play begins with data and
    // not with the silence left in the buffer.
    if (h->refillPending) {
        h->refillPending = false;
        if (h->playAfterRefill) StartLocked(h);
    }
}

// One turn of a stream's work under its lock: refill and end check. True when the stream ended;
// otherwise *waitMs is when the work is next due (-1: when woken).
bool StreamWork(PlayHandle* h, int64_t* waitMs)
{
    *waitMs = -1;
    if (!h->context || !h->buffer) return false;
    StreamContext& c = *h->context;
    Refill(h);
    // A queue stream does not end here: DropPlayed stops it when its last file has been heard, and
    // its thread waits for more files.
    if (!h->queue && h->current >= h->files.size() && (h->buffer->GetStatus() & kStatusPlaying)) {
        TrackPlay(h);
        if (c.silenceWritten >= h->bufferBytes || c.played >= c.end) {
            platform::DebugWrite("Done with this buffer\n");
            // A transient stream stays its thread's until the thread has freed it.
            if (h->persistent) h->threadRunning.store(false, std::memory_order_release);
            const bool persistent = h->persistent;
            h->persistent = true; // the thread frees a transient handle itself
            StopLocked(h);
            h->persistent = persistent;
            // The ring still holds old data, which a later start would otherwise play before the
            // refill.
            FillSilence(h);
            if (h->notify) PostStreamEnd(h);
            // With the context gone, the next MakeContext builds a fresh one. The caller must not
            // use its context pointer after a true result.
            h->context.reset();
            return true;
        }
    }
    // A running stream comes back after refillMs. A stopped one has nothing to do until Wake.
    if (h->started) *waitMs = h->refillMs;
    return false;
}

enum class Turn { Wait, Ended, Quit };

// Copies what Finish needs while the lock is held, because the handle may be freed before the
// completion is called. A quit request is looked at first, so no more work is done for a handle
// that is to be freed.
Turn StreamTurn(PlayHandle* h, int64_t* waitMs, StreamContext** context, bool* transient, StreamCompletion* completion, uintptr_t* user)
{
    std::lock_guard hl(h->lock);
    if (h->quit.load(std::memory_order_acquire)) return Turn::Quit;
    *context = h->context.get();
    if (!StreamWork(h, waitMs)) return Turn::Wait;
    *transient = !h->persistent;
    *completion = h->completion;
    *user = h->user;
    return Turn::Ended;
}

// Must run without the handle's lock, since FreeHandle destroys the handle. The running count
// drops before the completion is called, and the completion gets only the copied values. A quit
// frees the handle, persistent or not, and calls no completion.
void Finish(PlayHandle* h, Turn turn, bool transient, StreamCompletion completion, uintptr_t user)
{
    if (turn == Turn::Quit) {
        FreeHandle(h);
        g_streamThreads.fetch_sub(1, std::memory_order_acq_rel);
        return;
    }
    if (transient) FreeHandle(h);
    g_streamThreads.fetch_sub(1, std::memory_order_acq_rel);
    if (completion) completion(user);
}

// One turn of the stream's work; true when the stream ended (and was finished off).
bool RunTurn(PlayHandle* h, int64_t* wait, StreamContext** context)
{
    bool transient = false;
    StreamCompletion completion = nullptr;
    uintptr_t user = 0;
    const Turn turn = StreamTurn(h, wait, context, &transient, &completion, &user);
    if (turn == Turn::Wait) return false;
    Finish(h, turn, transient, completion, user);
    return true;
}

void StreamThread(PlayHandle* h)
{
    RaiseThreadPriority();
    for (;;) {
        int64_t wait = -1;
        StreamContext* context = nullptr;
        if (RunTurn(h, &wait, &context)) return;
        if (!context) continue;
        std::unique_lock wl(context->wakeMutex);
        // The flag is tested under wakeMutex, so a Wake that came during the turn ends the wait at
        // once and is not lost. A negative wait has no time limit.
        if (wait < 0)
            context->wake.wait(wl, [&] { return context->signaled; });
        else
            context->wake.wait_for(wl, std::chrono::milliseconds(wait), [&] { return context->signaled; });
        context->signaled = false;
    }
}

} // namespace

// 8-bit PCM is unsigned with its midpoint at 128, and ADPCM is played as 8-bit PCM; 16-bit samples
// are signed and rest at 0.
uint8_t SilenceByte(const WaveFormat& f) { return f.formatTag == kWaveFormatImaAdpcm || f.bitsPerSample == 8 ? 128 : 0; }

void FillSilence(PlayHandle* h)
{
    uint8_t *p1, *p2;
    uint32_t n1, n2;
    if (!h->buffer || !h->buffer->Lock(0, 0, &p1, &n1, &p2, &n2)) return;
    std::memset(p1, SilenceByte(h->format), n1);
    h->buffer->Unlock(p1, n1, p2, n2);
}

void CloseStreamFiles(PlayHandle* h)
{
    for (StreamFile& f : h->files) CloseFile(f);
}

// The flag serves both ways of running: it ends the wait in StreamThread, and without threads
// RunDueStreams takes it as due now.
void Wake(PlayHandle* h)
{
    StreamContext* c = h->context.get();
    if (!c) return;
    {
        std::lock_guard wl(c->wakeMutex);
        c->signaled = true;
    }
    c->wake.notify_one();
}

// Positions are counted from the context's start: the ring offset of the play cursor is where
// the count begins.
static void ResetContext(PlayHandle* h)
{
    StreamContext& c = *h->context;
    uint32_t play = 0;
    h->buffer->GetCurrentPosition(&play, nullptr);
    // All three begin at the same ring offset, so c.write % bufferBytes is the place in the ring
    // from then on.
    c.played = play;
    c.lastPlay = play;
    c.write = play;
    for (StreamFile& f : h->files) RewindFile(f);
    h->current = 0;
    h->decoded.clear();
    h->decodedPos = 0;
    // Makes the next Refill place c.write anew, which matters when the buffer is already playing.
    c.firstFill = true;
    c.end = 0;
    c.silenceWritten = 0;
    c.passStart = c.write;
    c.skipped = c.lastPassStart = c.lastSkipped = 0;
}

// True tells the caller to launch the stream. It is false without a buffer, when a context exists
// already and was only woken, and when an earlier run has not finished yet.
bool MakeContext(PlayHandle* h)
{
    if (!h->buffer) return false;
    if (h->context) {
        Wake(h);
        return false;
    }
    h->context = std::make_unique<StreamContext>();
    ResetContext(h);
    return !h->threadRunning.load(std::memory_order_acquire);
}

void RewindStream(PlayHandle* h)
{
    if (h->context) {
        ResetContext(h);
        Wake(h);
    } else {
        MakeContext(h);
    }
}

void LaunchStream(PlayHandle* h)
{
    // Flag and count are set before the thread exists, so a caller that looks right after the
    // launch already sees the stream as running. Without threads, Wake marks the context as due,
    // so the context has to be made first.
    h->threadRunning.store(true, std::memory_order_release);
    h->quit.store(false, std::memory_order_release);
    g_streamThreads.fetch_add(1, std::memory_order_acq_rel);
    if (g_lib->threads)
        std::thread(StreamThread, h).detach();
    else
        Wake(h);
}

void RunDueStreams()
{
    // A turn can free handles, so the loop walks a copy and looks each handle up in the live list
    // before it touches it.
    const std::vector<PlayHandle*> list = g_lib->plays;
    for (PlayHandle* h : list) {
        if (std::find(g_lib->plays.begin(), g_lib->plays.end(), h) == g_lib->plays.end()) continue;
        if (!h->stream || !h->threadRunning.load(std::memory_order_acquire)) continue;
        {
            std::lock_guard hl(h->lock);
            StreamContext* c = h->context.get();
            const bool quit = h->quit.load(std::memory_order_acquire);
            // A stream is due when it was woken or its time has come; a negative due time means it
            // waits for Wake alone. A quit request goes through in any case, so that the handle
            // gets freed.
            if (!quit && (!c || !(c->signaled || (c->due >= 0 && c->due <= g_lib->now)))) continue;
            if (c) c->signaled = false;
        }
        int64_t wait = -1;
        StreamContext* context = nullptr;
        // After a true result the handle may be gone and must not be touched.
        if (RunTurn(h, &wait, &context)) continue;
        std::lock_guard hl(h->lock);
        if (h->context) h->context->due = wait < 0 ? -1 : g_lib->now + wait;
    }
}

} // namespace soundlib

using namespace soundlib;

// Fills in missing times and keeps the ring at least 100 ms longer than the refill interval, so
// that a refill comes before the data runs out. Both 0 give 500 and 2000; 0 and 4000 give 2500 and
// 4000; 1000 and 1050 give 1000 and 1100.
void ApplyStreamDefaults(uint32_t* refill, uint32_t* length)
{
    uint32_t& r = *refill;
    uint32_t& l = *length;
    if (r == 0 && l == 0) r = 500;
    if (r == 0)
        r = l > 1500 ? l - 1500 : 0;
    else if (l == 0)
        l = r + 1500;
    r = std::max<uint32_t>(r, 10);
    l = std::max<uint32_t>(l, 100);
    if (l < r + 100) l = r + 100;
}

// ADPCM counts double because 4 bits become 8 when decoded. Dividing by 8000 and multiplying by 8
// gives a multiple of 8, and so does adding 1008: 88200 bytes a second for 2000 ms give 176400 +
// 1008 = 177408. The 64-bit arithmetic keeps the product from overflowing before the limit is
// checked.
uint32_t StreamRingBytes(const WaveFormat& f, uint32_t lengthMs)
{
    if (!Streamable(f)) return 0;
    uint64_t a = f.avgBytesPerSec;
    if (f.formatTag == kWaveFormatImaAdpcm) a *= 2;
    const uint64_t bytes = a * lengthMs / 8000 * 8 + 1008;
    return bytes > kMaxRingBytes ? 0 : static_cast<uint32_t>(bytes);
}

namespace {

// The buffer of a stream from its format; false when it cannot be made.
bool MakeStreamBuffer(PlayHandle* h)
{
    h->bufferBytes = StreamRingBytes(h->format, h->lengthMs);
    if (h->bufferBytes == 0) return false;
    // h->format stays the format of the files, which OpenFile compares; the ring itself is made in
    // the PCM format that is played.
    const PcmFormat format = PlayFormat(h->format);
    // The ring holds whole frames of what it plays.
    h->bufferBytes -= h->bufferBytes % format.BlockAlign();
    h->nativeRate = format.rate;
    const uint32_t flags = kBufferAccuratePosition | (h->positioned ? uint32_t(kBuffer3D | kBufferMuteAtMax) : 0u) | (h->hardware ? uint32_t(kBufferHardware) : 0u);
    h->buffer = g_lib->device->CreateBuffer(format, h->bufferBytes, flags);
    if (!h->buffer) return false;
    FillSilence(h);
    ApplyVolume(h);
    return true;
}

// Names that are null or do not resolve are left out, so a group can be smaller than count.
// groupRemainder says how many files of the group follow, 2, 1, 0 for three files, and
// QueueStreamFiles uses it to step past a whole group.
void AddFiles(PlayHandle* h, int32_t count, const char* const* names, int16_t id)
{
    std::vector<StreamFile> group;
    for (int32_t i = 0; i < count; ++i) {
        const std::optional<std::string> path = names[i] ? ResolveSoundPath(names[i]) : std::nullopt;
        if (!path) continue;
        StreamFile f;
        f.path = *path;
        f.id = id;
        group.push_back(std::move(f));
    }
    for (size_t i = 0; i < group.size(); ++i) group[i].groupRemainder = static_cast<int32_t>(group.size() - 1 - i);
    for (StreamFile& f : group) h->files.push_back(std::move(f));
}

// The format of the first file that opens.
bool FindFormat(PlayHandle* h)
{
    for (StreamFile& f : h->files) {
        OpenFile(h, f);
        // The file stays open at the start of its data, and Fill goes on from there. From now on
        // haveFormat makes OpenFile refuse files in another format.
        if (f.readable) {
            h->format = f.reader.format;
            h->haveFormat = true;
            return true;
        }
    }
    return false;
}

void Register(PlayHandle* h)
{
    h->number = g_lib->nextNumber++;
    g_lib->numbers[h->number] = h;
    g_lib->plays.insert(g_lib->plays.begin(), h);
}

} // namespace

PlayHandle* CreateStreamHandle(int32_t count, const char* const* names, bool loop, bool playNow, bool persistent, uint32_t refillMs,
                               uint32_t lengthMs, bool notify, bool positioned, bool hardware, StreamCompletion completion, uintptr_t user)
{
    std::lock_guard lock(g_lock);
    // With output off only a persistent stream is worth making, since its caller can start it
    // later.
    if (count <= 0 || !names || !g_lib || (!g_enabled && !persistent) || g_released) return nullptr;
    auto* h = new PlayHandle();
    h->stream = true;
    h->positioned = positioned;
    h->hardware = hardware;
    AddFiles(h, count, names, 0);
    if (!FindFormat(h)) {
        // The handle is not registered yet, so it can simply be deleted after its files are
        // closed.
        CloseStreamFiles(h);
        delete h;
        return nullptr;
    }
    ApplyStreamDefaults(&refillMs, &lengthMs);
    h->refillMs = refillMs;
    h->lengthMs = lengthMs;
    h->loop = loop;
    h->persistent = persistent;
    h->notify = notify;
    h->playAfterRefill = playNow;
    h->refillPending = true;
    h->completion = completion;
    h->user = user;
    if (!MakeStreamBuffer(h)) {
        CloseStreamFiles(h);
        delete h;
        return nullptr;
    }
    Register(h);
    {
        // Holding the handle's lock keeps the new thread's first turn waiting until the set-up is
        // complete.
        std::lock_guard hl(h->lock);
        MakeContext(h);
        Sweep();
        LaunchStream(h);
    }
    // The thread frees a transient handle when the stream ends, so the caller gets no pointer to
    // it.
    return persistent ? h : nullptr;
}

PlayHandle* CreateFileStreamHandle(const char* name, bool loop, bool playNow, bool persistent, uint32_t refillMs, uint32_t lengthMs,
                                   bool notify, bool positioned, bool hardware, StreamCompletion completion, uintptr_t user)
{
    return CreateStreamHandle(1, &name, loop, playNow, persistent, refillMs, lengthMs, notify, positioned, hardware, completion, user);
}

PlayHandle* CreateQueueStreamHandle(int32_t capacity, uint32_t refillMs, uint32_t lengthMs, bool positioned, const WaveFormat* format,
                                    bool loop, bool hardware)
{
    std::lock_guard lock(g_lock);
    if (!g_lib || g_released || capacity <= 0) return nullptr;
    auto* h = new PlayHandle();
    h->stream = true;
    h->queue = true;
    h->capacity = capacity;
    h->persistent = true;
    h->positioned = positioned;
    h->hardware = hardware;
    h->loop = loop;
    ApplyStreamDefaults(&refillMs, &lengthMs);
    h->refillMs = refillMs;
    h->lengthMs = lengthMs;
    // Without a format the buffer has to wait until QueueStreamFiles brings the first readable
    // file. No thread is started here in either case.
    if (format) {
        h->format = *format;
        h->haveFormat = true;
        if (!MakeStreamBuffer(h)) {
            delete h;
            return nullptr;
        }
    }
    Register(h);
    return h;
}

// Puts a group of files into the queue by id. Files behind the insertion place are thrown out,
// even if they are already in the ring, and the stream is then launched or woken to write the new
// data.
void QueueStreamFiles(PlayHandle* h, int32_t count, const char* const* names, int16_t id, bool replaceSame)
{
    if (!h) return;
    if (count <= 0 || !names) {
        platform::DebugWrite("Queue Add Files with no files\n");
        return;
    }
    std::lock_guard lock(g_lock);
    if (!g_lib || !g_enabled || g_released) return;
    std::lock_guard hl(h->lock);
    if (!h->queue) return;
    if (h->context && h->context->filledOnce && !h->files.empty()) DropPlayed(h);
    // After the last group whose id is below the new one (or equal, unless it replaces).
    size_t insert = 0;
    // With ids 1, 1, 3 and a new id 2, the search from the back stops at the second file, so
    // insert is 2 and the file with id 3 goes.
    for (size_t i = h->files.size(); i-- > 0;) {
        const StreamFile& f = h->files[i];
        if (f.id < id || (f.id == id && !replaceSame)) {
            insert = std::min(h->files.size(), i + 1 + static_cast<size_t>(std::max(0, f.groupRemainder)));
            break;
        }
    }
    // Reading has already gone past the insertion place, so the ring holds data of files that are
    // now removed. Writing goes back to where the first of them began, to be overwritten by the
    // new group.
    if (h->context && h->current >= insert) {
        StreamContext& c = *h->context;
        const uint64_t restart = insert < h->files.size() ? h->files[insert].start : c.end;
        // Never behind what the mixer has already taken.
        uint32_t play = 0, write = 0;
        h->buffer->GetCurrentPosition(&play, &write);
        const uint64_t floor = c.played + (write + h->bufferBytes - play) % h->bufferBytes;
        // With c.played at 5000 and the write cursor 600 ahead, the floor is 5600: a restart at
        // 4000 moves up to 5600, while one at 9000 stays.
        c.write = std::max(restart, floor);
        h->current = insert;
        h->decoded.clear();
        h->decodedPos = 0;
        c.silenceWritten = 0;
    }
    for (size_t i = insert; i < h->files.size(); ++i) CloseFile(h->files[i]);
    h->files.resize(insert);
    // A group that would exceed the capacity is left out whole. The check uses the number of names
    // given, before any are found unresolvable.
    if (static_cast<int32_t>(h->files.size()) + count <= h->capacity) AddFiles(h, count, names, id);
    h->refillPending = true;
    h->playAfterRefill = true;
    if (h->buffer) {
        // A stream without a context needs both a context and a launch; one whose earlier run is
        // over needs only the launch; a running one is only woken.
        if (!h->context) {
            if (MakeContext(h)) LaunchStream(h);
        } else if (!h->threadRunning.load(std::memory_order_acquire)) {
            LaunchStream(h);
        } else {
            Wake(h);
        }
        return;
    }
    // First files of a queue made without a format: they decide the format, and only then can the
    // ring be made.
    if (!FindFormat(h) || !MakeStreamBuffer(h)) {
        StopLocked(h);
        return;
    }
    if (MakeContext(h)) LaunchStream(h);
}

void QueueStreamFile(PlayHandle* h, const char* name, int16_t id, bool replaceSame) { QueueStreamFiles(h, 1, &name, id, replaceSame); }

int32_t GetStreamFileCount(PlayHandle* h)
{
    if (!h) return 0;
    std::lock_guard hl(h->lock);
    return static_cast<int32_t>(h->files.size());
}

bool IsStreamFileQueued(PlayHandle* h, int16_t id)
{
    if (!h) return false;
    std::lock_guard hl(h->lock);
    return std::any_of(h->files.begin(), h->files.end(), [&](const StreamFile& f) { return f.id == id; });
}

void ClearSoundBuffer(PlayHandle* h)
{
    if (!h) return;
    std::lock_guard hl(h->lock);
    FillSilence(h);
    // Other streams keep their file list and lose only the sound in the ring.
    if (h->queue) {
        CloseStreamFiles(h);
        h->files.clear();
        h->current = 0;
    }
}

void StopAllStreams()
{
    std::lock_guard lock(g_lock);
    if (!g_lib) return;
    // A copy, so that discarding handles cannot disturb the loop.
    const std::vector<PlayHandle*> list = g_lib->plays;
    for (PlayHandle* h : list) {
        if (h->stream) DiscardHandle(h);
    }
}

// Counts launched streams until Finish, also when they run without threads of their own.
int32_t RunningStreamThreads() { return g_streamThreads.load(std::memory_order_acquire); }

namespace {

// A position is a single byte count, which has a clear meaning only with exactly one file.
bool OneFileStream(const PlayHandle* h) { return h && h->stream && !h->queue && h->files.size() == 1 && h->buffer; }

} // namespace

bool GetStreamPosition(PlayHandle* h, StreamPosition* out)
{
    std::lock_guard lock(g_lock);
    if (!g_lib || !OneFileStream(h) || !out) return false;
    std::lock_guard hl(h->lock);
    if (!h->context) return false;
    StreamContext& c = *h->context;
    StreamPosition at;
    if (c.filledOnce) {
        TrackPlay(h);
        // Past the end of a stream that does not loop only silence plays.
        const uint64_t played = !h->loop && c.end > c.passStart ? std::min(c.played, c.end) : c.played;
        // After a loop restart the cursor may still be in the pass before. With lastPassStart
        // 10000, passStart 50000 and nothing skipped, 48000 played gives 38000 and 52000 gives
        // 2000.
        at.played = played >= c.passStart ? played - c.passStart + c.skipped : played - c.lastPassStart + c.lastSkipped;
        at.fraction = h->buffer->PlayFraction();
    }
    // 0 means the next turn is due now, -1 that it waits for a wake; otherwise it is the time
    // left.
    if (!g_lib->threads) at.turnMs = c.signaled ? 0 : c.due < 0 ? -1 : static_cast<int32_t>(std::clamp<int64_t>(c.due - g_lib->now, 0, INT32_MAX));
    *out = at;
    return true;
}

// Moves a new stream to a saved position by reading and discarding the bytes before it, then does
// the first turn at once. It works only before the first fill, while nothing of the file is in the
// ring.
bool SetStreamPosition(PlayHandle* h, const StreamPosition& at)
{
    std::lock_guard lock(g_lock);
    if (!g_lib || !OneFileStream(h)) return false;
    std::lock_guard hl(h->lock);
    if (!h->context || h->context->filledOnce) return false;
    StreamFile& f = h->files[0];
    OpenFile(h, f);
    const uint32_t align = f.reader.format.formatTag == kWaveFormatPcm ? f.reader.format.blockAlign : f.reader.format.channels;
    if (!f.readable || align == 0 || at.played % align != 0) return false;
    // A place before the first turn is where a new stream stands.
    if (at.played == 0 && at.turnMs == 0) return true;
    // The largest whole number of frames within 4096 bytes. ReadFile rounds requests down to
    // frames, so with aligned sizes a short result can only mean that the file has run out.
    std::vector<uint8_t> scratch(4096 - 4096 % align);
    for (uint64_t left = at.played; left > 0;) {
        const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(left, scratch.size()));
        const uint32_t got = ReadFile(h, f, scratch.data(), want);
        if (got != want) {
            // The position lies beyond the data. The file goes back to its start, so the stream
            // can still play from the beginning.
            RewindFile(f);
            h->decoded.clear();
            h->decodedPos = 0;
            return false;
        }
        left -= got;
    }
    StreamContext& c = *h->context;
    // The first turn now, so that it plays from here on as the stream it continues did.
    int64_t wait = -1;
    // The stream ended in its first turn, and its context is gone with it.
    if (StreamWork(h, &wait)) return true;
    h->buffer->SetPlayFraction(at.fraction);
    c.skipped = at.played;
    if (!g_lib->threads) {
        c.signaled = false;
        // Keeps the saved rhythm: with 200 ms left when saved, the next turn comes 200 ms from
        // now. A saved -1 falls back to the wait this turn asked for.
        c.due = g_lib->now + (at.turnMs >= 0 ? at.turnMs : wait);
    }
    return true;
}

// Gives the number of bytes ReadFile would deliver for the whole file, with the same rounding to
// frames, or -1 if the file cannot be streamed.
int64_t StreamFileBytes(const char* name)
{
    const std::optional<std::string> path = name ? ResolveSoundPath(name) : std::nullopt;
    WaveReader reader;
    if (!path || OpenWaveFile(path->c_str(), &reader) != 0) return -1;
    int64_t bytes = -1;
    const WaveFormat& f = reader.format;
    if (Streamable(f) && StartWaveDataRead(&reader) == 0) {
        if (f.formatTag == kWaveFormatPcm) {
            bytes = reader.left - reader.left % f.blockAlign;
        } else {
            // Full blocks and a shorter last one are sized apart: 1100 bytes with a block of 512
            // are 2 whole blocks and a rest of 76.
            const uint32_t whole = reader.left / f.blockAlign, rest = reader.left % f.blockAlign;
            const size_t block = ImaAdpcmOutputSize(f.blockAlign, f.blockAlign, f.channels, 8);
            const size_t tail = rest ? ImaAdpcmOutputSize(rest, f.blockAlign, f.channels, 8) : 0;
            bytes = static_cast<int64_t>(whole * (block - block % f.channels) + tail - tail % f.channels);
        }
    }
    CloseWaveFile(&reader);
    return bytes;
}
