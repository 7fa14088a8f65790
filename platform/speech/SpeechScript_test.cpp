// The script backend: its file reader, and lines released by game time while listening.
#include "platform/speech/SpeechScript.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/speech/SpeechRecognizer.h"
#include "platform/speech/SpeechWave.h"

using platform::SpeechScriptLine;

namespace {

// Checks the script reader, the script backend with its queue, and the WAVE reader, all on data
// built in memory except for one file name that must not exist. Script cases go through
// ParseScriptText, which passes a string's bytes to the parser. The backend test drives time by
// calling Pump with chosen values, so it needs no clock.
bool ParseScriptText(const std::string& text, std::vector<SpeechScriptLine>& out, std::string* why)
{
    return platform::ParseSpeechScript(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out, why);
}

} // namespace

TEST(SpeechScriptTest, LinesGiveTimesAndTexts)
{
    std::vector<SpeechScriptLine> lines;
    std::string why;
    // The input mixes what the reader must skip or trim: a comment, an empty line, CR LF, leading
    // blanks, a tab after the time and trailing blanks. Two lines share the time 2000, which is
    // allowed.
    ASSERT_TRUE(ParseScriptText("# orders\n\n2000 make your course zero four five\r\n  2000\tall stop  \n2500 ?\n", lines, &why)) << why;
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].time, 2000);
    EXPECT_EQ(lines[0].text, "make your course zero four five");
    EXPECT_EQ(lines[1].text, "all stop");
    EXPECT_TRUE(lines[1].recognised);
    EXPECT_EQ(lines[2].time, 2500);
    EXPECT_FALSE(lines[2].recognised);
    EXPECT_TRUE(lines[2].text.empty());
}

TEST(SpeechScriptTest, BadLinesAreNamed)
{
    struct Case {
        std::string text;
        const char* why;
    };
    // One case for each way a line is refused. The twenty-digit time overflows 64 bits, and the
    // control character's literal is split so that the b is not read as another hex digit of the
    // escape.
    const Case cases[] = {
        {"abc all stop\n", "1: expected a time"},
        {"-5 all stop\n", "1: expected a time"},
        {"100\n", "1: expected the text"},
        {"100all stop\n", "1: expected a blank"},
        {"200 a\n100 b\n", "2: the time goes back"},
        {"99999999999999999999 a\n", "1: expected a time"},
        {"10 a\x01" "b\n", "1: the text holds a control character"},
        {"10 " + std::string(600, 'a') + "\n", "1: the line is longer"},
    };
    for (const Case& c : cases) {
        std::vector<SpeechScriptLine> lines;
        std::string why;
        EXPECT_FALSE(ParseScriptText(c.text, lines, &why));
        // rfind from position 0 matches at the start only, so the line number is checked along
        // with the first words of the reason.
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
    }
    std::vector<SpeechScriptLine> lines;
    std::string why;
    EXPECT_FALSE(platform::LoadSpeechScript("no-such-script.txt", lines, &why));
    EXPECT_NE(why.find("no-such-script.txt"), std::string::npos);
}

TEST(SpeechScriptTest, TheBackendReleasesDueLinesOnlyWhileListening)
{
    std::vector<SpeechScriptLine> lines;
    ASSERT_TRUE(ParseScriptText("100 all stop\n200 ?\n300 sonar screen\n", lines, nullptr));
    platform::SpeechEventQueue queue;
    int notices = 0;
    queue.SetNotifier([&] { ++notices; });
    auto backend = platform::MakeScriptSpeechBackend(lines, queue);
    // The line at 100 is used up here although nobody listens, which is why Pump(199) below finds
    // nothing to release.
    backend->Pump(150); // not listening: the first line is heard by nobody
    EXPECT_EQ(queue.Waiting(), 0u);
    backend->SetListening(true);
    backend->Pump(199);
    EXPECT_EQ(queue.Waiting(), 0u);
    backend->Pump(400);
    // One notice for each push: the false recognition at 200 and the text at 300.
    EXPECT_EQ(notices, 2);
    platform::SpeechEvent event;
    ASSERT_TRUE(queue.Take(event));
    EXPECT_FALSE(event.recognised);
    ASSERT_TRUE(queue.Take(event));
    EXPECT_TRUE(event.recognised);
    EXPECT_EQ(event.text, "sonar screen");
    EXPECT_FALSE(queue.Take(event));
}

TEST(SpeechScriptTest, TheQueueTakesEventsFromAnotherThreadAndKeepsTheNewest)
{
    platform::SpeechEventQueue queue;
    std::thread producer([&] {
        for (int i = 0; i < 100; ++i)
            queue.Push(platform::SpeechEvent{true, std::to_string(i)});
    });
    // Joining first means that all the pushes are done before the queue is counted.
    producer.join();
    EXPECT_EQ(queue.Waiting(), platform::SpeechEventQueue::kMaxWaiting);
    platform::SpeechEvent event;
    ASSERT_TRUE(queue.Take(event));
    // Of 100 events the last 64 stay, so 0 to 35 are gone and the oldest left is "36".
    EXPECT_EQ(event.text, std::to_string(100 - platform::SpeechEventQueue::kMaxWaiting));
}

TEST(SpeechScriptTest, WaveFilesAreReadWithinTheirBytes)
{
    // Builds a WAVE file byte by byte in little-endian order. Samples are written as 16 bits
    // whatever bits says, and cut takes bytes off the end without changing the length stated in
    // the data chunk, which gives a file that is too short.
    auto wave = [](uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, std::vector<int16_t> samples, int cut = 0) {
        std::vector<uint8_t> b;
        auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i))); };
        auto u16 = [&](uint16_t v) { b.push_back(static_cast<uint8_t>(v)); b.push_back(static_cast<uint8_t>(v >> 8)); };
        b.insert(b.end(), {'R', 'I', 'F', 'F'});
        // The RIFF size stays 0 because the reader skips that field.
        u32(0);
        b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
        u32(16);
        u16(format);
        u16(channels);
        u32(rate);
        u32(rate * channels * 2);
        u16(static_cast<uint16_t>(channels * 2));
        u16(bits);
        b.insert(b.end(), {'d', 'a', 't', 'a'});
        u32(static_cast<uint32_t>(samples.size() * 2));
        for (int16_t s : samples)
            u16(static_cast<uint16_t>(s));
        b.resize(b.size() - static_cast<size_t>(cut));
        return b;
    };
    platform::SpeechAudio audio;
    std::string why;
    // The right channel is -1 throughout, so a reader that mixed the channels or took the wrong
    // one would show in the result.
    auto ok = wave(1, 2, 32000, 16, {100, -1, 200, -1, 300, -1, 400, -1});
    ASSERT_TRUE(platform::ReadSpeechWave(ok.data(), ok.size(), audio, &why)) << why;
    EXPECT_EQ(audio.channels, 2);
    // 32 kHz stereo to 16 kHz mono: every other frame of the left channel.
    EXPECT_EQ(platform::SpeechMono16k(audio), (std::vector<int16_t>{100, 300}));
    struct Case {
        std::vector<uint8_t> bytes;
        const char* why;
    };
    // The cut case states 6 bytes of data and has 4. The first 12 bytes of the good file are the
    // RIFF header alone, so no chunk follows.
    const Case cases[] = {
        {wave(3, 1, 16000, 32, {1}), "only 16-bit PCM"},
        {wave(1, 0, 16000, 16, {1}), "out of range"},
        {wave(1, 1, 16000, 16, {1, 2, 3}, 2), "runs past the end"},
        {std::vector<uint8_t>(ok.begin(), ok.begin() + 12), "no data chunk"},
        {{'R', 'I', 'F'}, "not a RIFF/WAVE"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(platform::ReadSpeechWave(c.bytes.data(), c.bytes.size(), audio, &why));
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}
