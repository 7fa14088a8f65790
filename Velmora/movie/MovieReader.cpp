// The chunk reader of the movie player: one chunk at a time from the open file, sorted by tag
// into the audio ring (decoded) and the video ring (as stored), and the two reading policies.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "Velmora/movie/MovieAudio.h"
#include "Velmora/movie/MovieStream.h"
#include "platform/MediaFile.h"

namespace {

// Reads the movie file chunk by chunk and queues what it finds: sound is decoded into one ring,
// frames are stored undecoded in another, and headers change the sound format for the chunks after
// them. PreloadMovie fills the queues before playback, then ReadAhead tops them up once per turn
// of the playback loop. Both go through ReadMovieChunk, whose result tells them what kind of chunk
// went by. A payload always lies in one piece in its ring and never overwrites one that still
// waits. Once the stream's ended flag is set, nothing more is read.
enum class Tag { Header, FixedHeader, Audio, Skip, End, Video, Unknown };

struct TagName {
    const char* name;
    Tag tag;
    int32_t kind;
};

// Several spellings share one meaning. The number is the frame kind handed on to the decoder;
// video kinds start at 1 because 0 marks a queue entry as done.
constexpr TagName kTags[] = {
    {"SCHl", Tag::Header, 0}, {"lHCS", Tag::Header, 0}, {"1SNh", Tag::Header, 0}, {"SEAD", Tag::FixedHeader, 0},
    {"SCDl", Tag::Audio, 0},  {"lDCS", Tag::Audio, 0},  {"1SNd", Tag::Audio, 0},  {"SNDC", Tag::Audio, 0},
    {"CDNS", Tag::Audio, 0},  {"SCCl", Tag::Skip, 0},   {"lCCS", Tag::Skip, 0},   {"SCLl", Tag::Skip, 0},
    {"lLCS", Tag::Skip, 0},   {"SCEl", Tag::End, 0},    {"1SNe", Tag::End, 0},    {"SEND", Tag::End, 0},
    {"TGVk", Tag::Video, 1},  {"kVGT", Tag::Video, 1},  {"TGVf", Tag::Video, 2},  {"fVGT", Tag::Video, 2},
    {"MUVf", Tag::Video, 3},  {"pQGT", Tag::Video, 3},  {"UV2f", Tag::Video, 4},  {"pIQT", Tag::Video, 4},
    {"MADk", Tag::Video, 5},  {"kDAM", Tag::Video, 5},  {"MADm", Tag::Video, 6},  {"mDAM", Tag::Video, 6},
    {"MADe", Tag::Video, 7},  {"eDAM", Tag::Video, 7},
};

const TagName* FindTag(const uint8_t* bytes)
{
    for (const TagName& t : kTags)
        if (std::memcmp(t.name, bytes, 4) == 0)
            return &t;
    return nullptr;
}

// Compares half-open ranges, so payloads that only touch do not overlap: 50 bytes at 100 end where
// 10 bytes at 150 begin. An empty range or an entry without data overlaps nothing.
bool Overlaps(uint32_t a, uint32_t n, const uint8_t* base, const uint8_t* start, uint32_t m)
{
    if (n == 0 || m == 0 || !start)
        return false;
    const uint32_t b = static_cast<uint32_t>(start - base);
    return a < b + m && b < a + n;
}

// A chunk the reader cannot keep ends the stream in order.
int32_t EndHere(MovieStream& s, const char* why)
{
    MovieDebug(s, "movie: %s; the stream ends here\n", why);
    s.ended = true;
    return kChunkEnd;
}

// Reads the payload whole: 1 done, 0 the file ended in it, -1 a read error.
int32_t ReadPayload(MovieStream& s, uint8_t* out, uint32_t size)
{
    // An empty payload counts as read; asking the file for 0 bytes would look like its end.
    if (size == 0)
        return 1;
    const int64_t n = platform::MediaRead(s.file, out, size);
    if (n < 0)
        return -1;
    return n == size ? 1 : 0;
}

bool SkipPayload(MovieStream& s, uint32_t size) { return size == 0 || platform::MediaSeek(s.file, size, SEEK_CUR) >= 0; }

int32_t DecodeAudioChunk(MovieStream& s, uint32_t size)
{
    if (size > kMovieAudioReadBytes)
        return EndHere(s, "an audio payload larger than the read buffer");
    const int32_t got = ReadPayload(s, s.readBuffer.data(), size);
    if (got == 0) {
        s.ended = true;
        return kChunkEnd;
    }
    if (got < 0)
        return kChunkUnknown;
    // Tested after the read, so a chunk dropped for lack of a queue entry still leaves the file at
    // the next header.
    if (s.audioWaiting.load(std::memory_order_acquire) >= kMovieQueueLength)
        return kChunkUnknown;
    const uint32_t bytes = DecodedAudioSize(s, s.readBuffer.data(), size);
    // Mono XA decodes a full read buffer to more than the whole ring.
    if (bytes >= kMovieAudioRingBytes)
        return EndHere(s, "decoded audio larger than the audio ring");
    // Decoded sound is never split across the ring's end. In a ring of 1000 bytes, 100 bytes at
    // 900 would already start over at 0, since reaching the end exactly counts as not fitting.
    if (s.audioWrite + bytes >= kMovieAudioRingBytes)
        s.audioWrite = 0;
    const int32_t queued = s.audioQueued.load(std::memory_order_relaxed);
    // The counts only grow and the modulo picks the slot, so this walks exactly the chunks queued
    // but not yet consumed.
    for (int32_t i = s.audioConsumed.load(std::memory_order_acquire); i < queued; ++i) {
        const MovieAudioEntry& e = s.audioQueue[i % kMovieQueueLength];
        if (Overlaps(s.audioWrite, bytes, s.audioRing.data(), e.data, e.bytes))
            return EndHere(s, "decoded audio that would overwrite waiting audio");
    }
    uint8_t* out = s.audioRing.data() + s.audioWrite;
    DecodeAudioPayload(s, s.readBuffer.data(), size, out);
    // Without video no frame moves the number on, so each sound chunk does.
    if (s.control->noVideo)
        s.frameNumber.fetch_add(1, std::memory_order_acq_rel);
    MovieAudioEntry& e = s.audioQueue[queued % kMovieQueueLength];
    e.data = out;
    e.bytes = bytes;
    e.frame = s.frameNumber.load(std::memory_order_relaxed);
    e.chunk = s.audioChunksRead;
    s.audioWrite += bytes;
    s.audioBytesTotal += bytes;
    s.audioBytesWaiting.fetch_add(bytes, std::memory_order_acq_rel);
    // The counts go up after the entry is filled; a thread that sees them with acquire order also
    // sees the finished entry and its sound.
    s.audioQueued.fetch_add(1, std::memory_order_acq_rel);
    s.audioWaiting.fetch_add(1, std::memory_order_acq_rel);
    ++s.audioChunksRead;
    return kChunkAudio;
}

int32_t QueueVideo(MovieStream& s, uint32_t size, int32_t kind)
{
    if (size >= kMovieVideoRingBytes)
        return EndHere(s, "a video payload larger than the video ring");
    // The dropped frame's payload is still skipped, or the next header would be read from the
    // middle of it.
    if (s.videoWaiting.load(std::memory_order_acquire) >= kMovieQueueLength) {
        MovieDebug(s, "movie: the video queue is full; a frame is dropped\n");
        return SkipPayload(s, size) ? kChunkUnknown : EndHere(s, "a seek failed");
    }
    if (s.videoWrite + size >= kMovieVideoRingBytes)
        s.videoWrite = 0;
    const int32_t queued = s.videoQueued.load(std::memory_order_relaxed);
    // Must come before the read, which goes straight into the ring and would otherwise damage a
    // waiting frame.
    for (int32_t i = s.videoConsumed.load(std::memory_order_acquire); i < queued; ++i) {
        const MovieVideoEntry& e = s.videoQueue[i % kMovieQueueLength];
        if (e.kind && Overlaps(s.videoWrite, size, s.videoRing.data(), e.payload, e.size))
            return EndHere(s, "a video payload that would overwrite waiting frames");
    }
    uint8_t* at = s.videoRing.data() + s.videoWrite;
    const int32_t got = ReadPayload(s, at, size);
    // The write position has not moved and no entry was made, so a payload cut short is never
    // shown.
    if (got == 0) {
        s.ended = true;
        return kChunkEnd;
    }
    if (got < 0)
        return kChunkUnknown;
    MovieVideoEntry& e = s.videoQueue[queued % kMovieQueueLength];
    e.payload = at;
    e.size = size;
    e.frame = s.frameNumber.load(std::memory_order_relaxed);
    e.kind = kind;
    s.videoWrite += size;
    s.videoQueued.fetch_add(1, std::memory_order_acq_rel);
    s.videoWaiting.fetch_add(1, std::memory_order_acq_rel);
    // Raised after the frame took its number, so sound read after frame 7 is stamped 8.
    s.frameNumber.fetch_add(1, std::memory_order_acq_rel);
    return kChunkVideo;
}

// Set before a header's fields are parsed, so a field it leaves out gets these values and not
// those of an earlier header. PreloadMovie also sets them for sound that comes without a header.
void SetDefaultFormat(MovieStream& s)
{
    s.sampleBits = 16;
    s.channels = 1;
    s.rate = 22050;
    s.compression = kMoviePcm;
}

} // namespace

void MovieDebug(const MovieStream& s, const char* format, ...)
{
    if (!s.control || !s.control->debugLine)
        return;
    // Longer messages are cut to 255 characters.
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    s.control->debugLine(text);
}

// Reads the sound format from a header payload. After four bytes come records of code, length and
// data, passed over up to the code 0xFD; the records after it are the fields, up to 0x8A. Neither
// of these two codes has a length byte. Running out of bytes first gives false, with the fields
// read so far already stored.
bool ParseAudioFields(MovieStream& s, const uint8_t* p, uint32_t size)
{
    uint32_t pos = 4;
    for (;;) {
        if (pos >= size)
            return false;
        if (p[pos] == 0xFD) {
            ++pos;
            break;
        }
        if (pos + 1 >= size || pos + 2 + p[pos + 1] > size)
            return false;
        pos += 2 + p[pos + 1];
    }
    for (;;) {
        if (pos >= size)
            return false;
        const uint8_t code = p[pos];
        if (code == 0x8A)
            return true;
        if (pos + 1 >= size)
            return false;
        const uint32_t length = p[pos + 1];
        if (pos + 2 + length > size)
            return false;
        // The bytes come highest first: 56 22 gives 22050. Of more than four bytes the last four
        // count, and a length of 0 gives 0.
        uint32_t raw = 0;
        for (uint32_t i = 0; i < length; ++i)
            raw = raw << 8 | p[pos + 2 + i];
        int32_t value = static_cast<int32_t>(raw);
        // Values of one to three bytes are signed: a single FF becomes -1, while 00 AC 44 stays
        // 44100. The shift moves the top bit to bit 31 and back.
        if (length >= 1 && length <= 3) {
            const uint32_t shift = 32 - 8 * length;
            value = static_cast<int32_t>(raw << shift) >> shift;
        }
        switch (code) {
        case 0x81: s.sampleBits = value; break;
        case 0x82: s.channels = value; break;
        case 0x83: s.compression = value; break;
        case 0x84: s.rate = value; break;
        default: break;
        }
        pos += 2 + length;
    }
}

int32_t ReadMovieChunk(MovieStream& s)
{
    if (s.ended)
        return kChunkEnd;
    uint8_t header[8];
    const int64_t n = platform::MediaRead(s.file, header, 8);
    if (n == 0) {
        s.ended = true;
        return kChunkEnd;
    }
    if (n < 0) {
        // A failing file fails again: nothing more is read from it.
        s.ended = true;
        return kChunkUnknown;
    }
    if (n < 8)
        return kChunkUnknown;
    // The size is stored lowest byte first and includes the 8 header bytes: 10 01 00 00 is 272, a
    // payload of 264. A total below 8 would wrap around in the subtraction.
    const uint32_t total = header[4] | header[5] << 8 | header[6] << 16 | static_cast<uint32_t>(header[7]) << 24;
    if (total < 8)
        return EndHere(s, "a chunk size below its header");
    const uint32_t size = total - 8;
    const TagName* tag = FindTag(header);
    const Tag t = tag ? tag->tag : Tag::Unknown;
    // Any chunk other than sound or an end ends the run of sound chunks, so the next sound chunk
    // is decoded again.
    if (t != Tag::Audio && t != Tag::End)
        s.audioRun = 0;
    switch (t) {
    case Tag::Header:
    case Tag::FixedHeader: {
        if (size > kMovieAudioReadBytes)
            return EndHere(s, "an audio header larger than the read buffer");
        const int32_t got = ReadPayload(s, s.readBuffer.data(), size);
        if (got < 0)
            return kChunkUnknown;
        if (got == 0 || size == 0) {
            s.ended = true;
            return kChunkEnd;
        }
        if (t == Tag::FixedHeader) {
            s.sampleBits = 16, s.channels = 2, s.rate = 22050, s.compression = kMovieIma;
            return kChunkHeader;
        }
        SetDefaultFormat(s);
        if (!ParseAudioFields(s, s.readBuffer.data(), size))
            return EndHere(s, "an audio header whose field list has no end");
        return kChunkHeader;
    }
    case Tag::Audio:
        if (!s.control->audioOn)
            // Skipped, so that the next chunk is read from its own header.
            return SkipPayload(s, size) ? kChunkUnknown : EndHere(s, "a seek failed");
        // Only the first chunk of a run is decoded. The others are skipped but still reported as
        // sound, so callers read on to the end of the run.
        if (++s.audioRun == 1)
            return DecodeAudioChunk(s, size);
        return SkipPayload(s, size) ? kChunkAudio : EndHere(s, "a seek failed");
    case Tag::Skip: return SkipPayload(s, size) ? kChunkSkipped : EndHere(s, "a seek failed");
    // The end tag leaves the ended flag alone; ReadAhead remembers the end in pending and stops
    // there.
    case Tag::End: return kChunkEnd;
    case Tag::Video: return QueueVideo(s, size, tag->kind);
    case Tag::Unknown: break;
    }
    return kChunkUnknown;
}

bool PreloadMovie(MovieStream& s)
{
    s.control->audioOn = 1;
    try {
        s.videoRing.assign(kMovieVideoRingBytes, 0);
        s.audioRing.assign(kMovieAudioRingBytes, 0);
        s.readBuffer.assign(kMovieAudioReadBytes, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    s.pending = kChunkSkipped;
    SetDefaultFormat(s);
    s.audioLag = 5;
    for (;;) {
        const int32_t r = ReadMovieChunk(s);
        if (r == kChunkEnd)
            break;
        if (r == kChunkAudio)
            continue; // a run of audio chunks is read to its end
        // A movie without sound fills its video queue and no further.
        if (s.audioWaiting.load() >= 21 || s.videoWaiting.load() >= 22 || s.audioBytesWaiting.load() >= kMovieAudioWaitingLimit)
            break;
    }
    // The lag is how many average chunks fit into 32768 bytes, and the playback loop subtracts it
    // from the chunks played. Chunks of 5880 bytes give 5, chunks above 32768 give 0; without any
    // sound the 5 set above stays.
    if (s.audioChunksRead > 0) {
        const int64_t average = s.audioBytesTotal / s.audioChunksRead;
        if (average >= 1)
            s.audioLag = static_cast<int32_t>(32768 / average);
    }
    // Judged by the preloaded part alone: a movie counts as having no video if no frame was queued
    // by now.
    s.control->noVideo = s.videoQueued.load() == 0 ? 1 : 0;
    return true;
}

void ReadAhead(MovieStream& s)
{
    if (s.pending == kChunkEnd)
        return;
    // Checked once, before reading. One call can queue two frames, when a frame is followed by
    // sound and then another frame, so 21 waiting frames can become 23.
    if (s.audioWaiting.load(std::memory_order_acquire) >= 22 || s.videoWaiting.load(std::memory_order_acquire) >= 22 ||
        s.audioBytesWaiting.load(std::memory_order_acquire) >= kMovieAudioWaitingLimit)
        return;
    const int32_t r = ReadMovieChunk(s);
    if (r == kChunkEnd) {
        s.pending = kChunkEnd;
    } else if (r == kChunkVideo && s.control->audioOn) {
        // Sound is expected after each frame. Turning audioOn off also stops the playback loop
        // from waiting on the sound, and later sound chunks are skipped.
        s.pending = ReadMovieChunk(s);
        if (s.pending == kChunkVideo)
            s.control->audioOn = 0; // two frames in a row: the sound has ended
        // The chunk that ends the run has already been handled by ReadMovieChunk; pending keeps
        // only its result, and of the results only kChunkEnd matters to the next call.
        while (s.pending == kChunkAudio)
            s.pending = ReadMovieChunk(s);
    } else if (r == kChunkAudio) {
        if (s.control->noVideo && s.audioWaiting.load(std::memory_order_acquire) >= 22)
            return;
        s.pending = r;
        while (s.pending == kChunkAudio)
            s.pending = ReadMovieChunk(s);
    }
}
