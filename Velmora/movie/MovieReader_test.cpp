// The chunk reader: tags in both spellings, the run rule, the header's field list, the reading
// policies and the limits that end a stream in order.
#include <gtest/gtest.h>

#include "Velmora/movie/MovieTesting.h"

using namespace movietest;

namespace {

// Builds a stereo PCM movie: header chunk, one SCCl chunk, then for each frame a video chunk
// followed by copies + 1 audio chunks. Even frames are 8 x 4 key pictures filled with the frame
// number, odd ones are 16 zero bytes. A sample holds 100 f + c, so its value names both the frame
// and the copy it came from. The closing SCEl keeps its forward spelling even in a reversed movie.
std::vector<uint8_t> SmallMovie(bool reversed, int32_t frames, int32_t copies)
{
    // The returned pointer refers to one static string, which the next call overwrites. That works
    // because each MakeChunk call uses a single tag and copies its four bytes at once.
    auto tag = [reversed](const char* t) {
        static std::string s;
        s = reversed ? std::string{t[3], t[2], t[1], t[0]} : std::string(t);
        return s.c_str();
    };
    std::vector<uint8_t> b = MakeChunk(tag("SCHl"), AudioHeader(2, 0));
    Append(b, MakeChunk(tag("SCCl"), {1, 2, 3, 4}));
    for (int32_t f = 0; f < frames; ++f) {
        Append(b, MakeChunk(tag(f % 2 ? "TGVf" : "TGVk"), f % 2 ? std::vector<uint8_t>(16, 0) : KeyPayload(8, 4, std::vector<uint8_t>(32, uint8_t(f)))));
        for (int32_t c = 0; c <= copies; ++c)
            Append(b, MakeChunk(tag("SCDl"), PcmPayload(std::vector<int16_t>(20, int16_t(100 * f + c)), 2)));
    }
    Append(b, MakeChunk("SCEl", {}));
    return b;
}

// Reads until the end code and leaves the stream's queues filled for the caller to inspect. The
// cap of 100 results stops the loop if a reader never reports the end.
std::vector<int32_t> AllResults(OpenStream& o)
{
    std::vector<int32_t> results;
    for (int32_t r = 0; r != kChunkEnd && results.size() < 100;) {
        r = ReadMovieChunk(o.stream);
        results.push_back(r);
    }
    return results;
}

} // namespace

TEST(MovieReader, ReversedTagsReadLikeForwardOnes)
{
    // Both streams are open at the same time, so each needs its own file name; with the default
    // name the second would overwrite the first's file.
    OpenStream forward(SmallMovie(false, 4, 0), "forward.wve"), reversed(SmallMovie(true, 4, 0), "reversed.wve");
    const std::vector<int32_t> want{kChunkHeader, kChunkSkipped, 1, 2, 1, 2, 1, 2, 1, 2, kChunkEnd};
    EXPECT_EQ(AllResults(forward), want);
    EXPECT_EQ(AllResults(reversed), want);
    EXPECT_EQ(reversed.stream.channels, 2);
    // Queue entries 2 and 3 are frames 2 and 3, a TGVk and a TGVf, which shows that the kind is
    // also recognised from a reversed tag.
    EXPECT_EQ(reversed.stream.videoQueue[2].kind, 1);
    EXPECT_EQ(reversed.stream.videoQueue[3].kind, 2);
}

TEST(MovieReader, OnlyTheFirstAudioChunkOfARunIsDecoded)
{
    // Two audio chunks follow each frame, six in all. Only three may be counted and queued, and a
    // wrongly kept second copy would show as 1, 101 or 201.
    OpenStream o(SmallMovie(false, 3, 1));
    AllResults(o);
    EXPECT_EQ(o.stream.audioChunksRead, 3);
    EXPECT_EQ(o.stream.audioQueued.load(), 3);
    // Each decoded chunk is the first of its run (sample values 100 f + 0).
    for (int32_t i = 0; i < 3; ++i) {
        const MovieAudioEntry& e = o.stream.audioQueue[i];
        // The 44-byte payload is a 4-byte count and 20 samples of 2 bytes; only the 40 sample
        // bytes reach the queue.
        ASSERT_EQ(e.bytes, 40u);
        EXPECT_EQ(int16_t(e.data[0] | e.data[1] << 8), 100 * i);
    }
}

TEST(MovieReader, FieldListReadsOnlyItsMarkedSection)
{
    struct Case {
        std::vector<uint8_t> fields;
        int32_t bits, channels, compression, rate;
        bool ok;
    };
    // Values are stored high byte first, so 0xFF 0xFE sign-extends to -2. The rate 44,100 needs
    // its leading zero byte: 0xAC44 alone would come out as -21,436. Fields that a list leaves out
    // are expected at the stream's defaults of 16 bits, 1 channel, PCM and 22,050.
    const std::vector<Case> cases{
        // Fields before the marker are skipped unread, even ones that look like codes.
        {{0x82, 1, 2, 0x84, 2, 0x12, 0x34, 0xFD, 0x83, 1, 7, 0x8A}, 16, 1, 7, 22050, true},
        // Unknown codes after the marker are skipped; lengths 1-3 are sign-extended, 4 taken whole.
        {{0xFD, 0x90, 3, 1, 2, 3, 0x84, 2, 0xFF, 0xFE, 0x81, 1, 8, 0x82, 4, 0, 0, 0, 2, 0x8A}, 8, 2, 0, -2, true},
        {{0xFD, 0x84, 3, 0x00, 0xAC, 0x44, 0x8A}, 16, 1, 0, 44100, true},
        // A list without its end marker, or one whose value runs past the payload.
        {{0xFD, 0x82, 1, 2}, 16, 2, 0, 22050, false},
        {{0x05, 9, 1}, 16, 1, 0, 22050, false},
        {{0xFD, 0x84, 4, 1}, 16, 1, 0, 22050, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> payload{'P', 'T', 0, 0};
        Append(payload, c.fields);
        MovieControl control;
        // A new stream for each case, so that no format value carries over from the previous list.
        MovieStream s;
        s.control = &control;
        EXPECT_EQ(ParseAudioFields(s, payload.data(), static_cast<uint32_t>(payload.size())), c.ok);
        // For a refused list only the return value is checked, since fields read before the
        // failure may already have been stored.
        if (!c.ok)
            continue;
        EXPECT_EQ(s.sampleBits, c.bits);
        EXPECT_EQ(s.channels, c.channels);
        EXPECT_EQ(s.compression, c.compression);
        EXPECT_EQ(s.rate, c.rate);
    }
}

TEST(MovieReader, AShortMoviePreloadsToItsEnd)
{
    OpenStream o(SmallMovie(false, 5, 0));
    ASSERT_TRUE(PreloadMovie(o.stream));
    // Five frames fill neither the 24-entry queues nor the 100,000-byte audio limit, so preloading
    // may stop with or without having read the end chunk; both are accepted.
    EXPECT_TRUE(o.stream.ended || o.stream.videoWaiting.load() == 5);
    EXPECT_EQ(o.stream.audioWaiting.load(), 5);
    EXPECT_EQ(o.stream.videoWaiting.load(), 5);
    EXPECT_EQ(o.control.noVideo, 0);
    // 40 decoded bytes a chunk: the lag is the chunks one 32,768-byte buffer holds.
    EXPECT_EQ(o.stream.audioLag, 32768 / 40);
}

TEST(MovieReader, NothingIsReadAfterTheEnd)
{
    std::vector<uint8_t> bytes = SmallMovie(false, 2, 0);
    // A well-formed key frame behind the end chunk gives a reader that runs on something to queue,
    // which would raise the count above 2.
    Append(bytes, MakeChunk("TGVk", KeyPayload(8, 4, std::vector<uint8_t>(32, 9))));
    OpenStream o(bytes);
    ASSERT_TRUE(PreloadMovie(o.stream));
    const int32_t frames = o.stream.videoQueued.load();
    EXPECT_EQ(frames, 2);
    o.stream.pending = kChunkEnd;
    // Seeking by zero from the current position only reports it, so an unchanged value after five
    // turns shows that no byte was read.
    const int64_t at = platform::MediaSeek(o.stream.file, 0, SEEK_CUR);
    for (int32_t i = 0; i < 5; ++i)
        ReadAhead(o.stream);
    EXPECT_EQ(platform::MediaSeek(o.stream.file, 0, SEEK_CUR), at);
    EXPECT_EQ(o.stream.videoQueued.load(), frames);
}

TEST(MovieReader, APayloadEndingAtTheRingsEndIsStoredFromItsStart)
{
    const std::vector<uint8_t> payload = KeyPayload(8, 4, std::vector<uint8_t>(32, 5));
    OpenStream o(MakeChunk("TGVk", payload));
    // The payload is 819 bytes: 12 of header, 768 of palette and 39 of packed picture. Writing
    // from 1,199,181 would end exactly at the ring's end, and that already counts as not fitting,
    // so the payload goes to offset 0 and the write position becomes 819.
    o.stream.videoWrite = kMovieVideoRingBytes - static_cast<uint32_t>(payload.size());
    ASSERT_EQ(ReadMovieChunk(o.stream), kChunkVideo);
    EXPECT_EQ(o.stream.videoQueue[0].payload, o.stream.videoRing.data());
    EXPECT_EQ(o.stream.videoWrite, payload.size());
}

TEST(MovieReader, AudioThatDecodesPastTheRingEndsTheStream)
{
    // Exactly the read buffer's size, which the payload limit still allows, so the end has to come
    // from the decoded size. The key frame after it rules out a plain end of file.
    std::vector<uint8_t> bytes = MakeChunk("SCDl", std::vector<uint8_t>(kMovieAudioReadBytes, 1));
    Append(bytes, MakeChunk("TGVk", KeyPayload(8, 4, std::vector<uint8_t>(32, 9))));
    OpenStream o(bytes);
    // The file has no header chunk, so the format is set by hand.
    o.stream.compression = kMovieXa;
    o.stream.channels = 1;
    EXPECT_EQ(ReadMovieChunk(o.stream), kChunkEnd);
    EXPECT_EQ(o.stream.audioQueued.load(), 0);
}

TEST(MovieReader, ChunksBreakingTheLimitsEndTheStream)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The size field counts the 8 bytes of tag and size, so 7 is below the smallest possible
    // chunk.
    std::vector<uint8_t> small{'T', 'G', 'V', 'k', 7, 0, 0, 0, 1, 2, 3, 4};
    // The video payload equals the ring's 1,200,000 bytes and is already too large, because a
    // payload may not end at the ring's end. The audio payload is one byte over its limit.
    const std::vector<Case> cases{
        {"a size below the header", small},
        {"a video payload larger than the ring", MakeChunk("TGVk", std::vector<uint8_t>(kMovieVideoRingBytes, 1))},
        {"an audio payload larger than the read buffer", MakeChunk("SCDl", std::vector<uint8_t>(kMovieAudioReadBytes + 1, 1))},
        {"a field list without its end", MakeChunk("SCHl", {'P', 'T', 0, 0, 0xFD, 0x82, 1, 2})},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.bytes;
        // A valid frame follows each bad chunk, so the second read below returns the end code only
        // if the reader remembers that it has stopped.
        Append(bytes, MakeChunk("TGVk", KeyPayload(8, 4, std::vector<uint8_t>(32, 9))));
        OpenStream o(bytes);
        EXPECT_EQ(ReadMovieChunk(o.stream), kChunkEnd) << c.what;
        EXPECT_EQ(ReadMovieChunk(o.stream), kChunkEnd) << c.what << ": nothing more is read";
        EXPECT_EQ(o.stream.videoQueued.load(), 0) << c.what;
    }
}
