// The real recogniser: phrases of the command grammar spoken by espeak-ng and decoded back; audio
// heard as utterances, from a recorded file and from the microphone through SDL's disk driver,
// which reads its capture input from a raw file (16 kHz mono 16-bit here).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/FileIO.h"
#include "platform/speech/SpeechGrammar.h"
#include "platform/speech/SpeechRecognizer.h"
#include "platform/speech/SpeechStream.h"

namespace {

const char* const kGrammarPath = VELMORA_SOURCE_DIR "/content/speech/commands.gram";

bool HaveProgram(const char* name) { return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0; }

// Each phrase spoken by espeak-ng at 16 kHz with LEAD s of silence before it and TAIL s after the
// last ("" is a stretch of silence alone), over a faint noise as a microphone hears (the same
// noise each run). OUT ends in .wav or .raw.
void Speak(const std::vector<std::string>& phrases, double lead, double tail, const std::string& out)
{
    std::string parts;
    for (size_t i = 0; i < phrases.size(); ++i) {
        const std::string part = out + "." + std::to_string(i) + ".wav";
        std::string make;
        if (phrases[i].empty())
            make = "sox -n -r 16000 -c 1 -b 16 " + part + " trim 0 " + std::to_string(lead);
        else
            make = "espeak-ng -v en-us -s 140 -w " + part + ".22k.wav \"" + phrases[i] + "\" && sox " + part +
                   ".22k.wav -r 16000 -c 1 -b 16 " + part + " pad " + std::to_string(lead) + " 0";
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
        parts += part + " ";
    }
    const std::string join = "sox " + parts + out + ".speech.wav pad 0 " + std::to_string(tail) +
                             " && sox -R -n -r 16000 -c 1 -b 16 " + out + ".noise.wav synth $(soxi -D " + out +
                             ".speech.wav) pinknoise vol 0.003 && sox -m -v 1 " + out + ".speech.wav -v 1 " + out +
                             ".noise.wav -e signed-integer " + out;
    ASSERT_EQ(std::system(join.c_str()), 0) << join;
}

} // namespace

TEST(SpeechDecoderTest, SpokenPhrasesDecodeToTheirRules)
{
    if (!platform::SpeechDecoderBuilt())
        GTEST_SKIP() << "built without the speech decoder";
    if (!HaveProgram("espeak-ng") || !HaveProgram("sox"))
        GTEST_SKIP() << "espeak-ng or sox is not installed";
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::ReadWholeFile(kGrammarPath, bytes));
    platform::SpeechGrammar grammar;
    ASSERT_TRUE(grammar.Load(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), nullptr));
    const char* const phrases[] = {
        "all ahead flank",           "right full rudder",      "rudder amidships",
        "make your course three six zero", "make turns for one two knots", "make your depth three zero zero feet",
        "raise the periscope",       "sonar screen",           "all stop",
        "launch tube two",
    };
    int same = 0;
    std::string report;
    for (size_t i = 0; i < std::size(phrases); ++i) {
        const std::string raw = "phrase" + std::to_string(i) + "-22k.wav";
        const std::string wav = "phrase" + std::to_string(i) + ".wav";
        const std::string speak = "espeak-ng -v en-us -s 140 -w " + raw + " \"" + phrases[i] + "\" && sox " + raw +
                                  " -r 16000 -c 1 -b 16 " + wav;
        ASSERT_EQ(std::system(speak.c_str()), 0) << speak;
        std::string text, why;
        ASSERT_TRUE(platform::DecodeSpeechWave(wav, kGrammarPath, text, &why)) << why;
        platform::SpeechParse spoken, heard;
        ASSERT_TRUE(grammar.Parse(phrases[i], spoken));
        const bool match = grammar.Parse(text, heard) && heard.rule == spoken.rule && heard.properties == spoken.properties;
        same += match ? 1 : 0;
        report += std::string(phrases[i]) + " -> \"" + text + "\"" + (match ? "" : " (differs)") + "\n";
    }
    EXPECT_GE(same, 8) << report;
    std::printf("%s", report.c_str());
}

TEST(SpeechDecoderTest, AFileThatIsNotSpeechIsRefused)
{
    std::string text, why;
    EXPECT_FALSE(platform::DecodeSpeechWave("no-such.wav", kGrammarPath, text, &why));
    EXPECT_FALSE(why.empty());
}

TEST(SpeechDecoderTest, DecodingInPlaceQueuesTheTextAsListeningStarts)
{
    // A stepped run hears the file in the frame that switches listening on, however slow the
    // decoder: nothing is left to a thread that finishes some frames later.
    if (!platform::SpeechDecoderBuilt())
        GTEST_SKIP() << "built without the speech decoder";
    if (!HaveProgram("espeak-ng") || !HaveProgram("sox"))
        GTEST_SKIP() << "espeak-ng or sox is not installed";
    ASSERT_EQ(std::system("espeak-ng -v en-us -s 140 -w inplace-22k.wav \"all stop\" && sox inplace-22k.wav -r 16000 -c 1 -b 16 inplace.wav"), 0);
    platform::SpeechEventQueue queue;
    std::string why;
    auto backend = platform::MakeWaveSpeechBackend("inplace.wav", kGrammarPath, queue, &why, true);
    ASSERT_TRUE(backend) << why;
    backend->SetListening(false);
    EXPECT_EQ(queue.Waiting(), 0u) << "decoded before listening";
    backend->SetListening(true);
    platform::SpeechEvent event;
    ASSERT_TRUE(queue.Take(event)) << "nothing queued when listening started";
    EXPECT_TRUE(event.recognised) << event.text;
    backend->SetListening(false);
    backend->SetListening(true);
    EXPECT_EQ(queue.Waiting(), 0u) << "the file is heard once";
}

class SpeechAudioTest : public ::testing::Test {
protected:
    // Whether the decoder is built and espeak-ng and sox can speak to it.
    static bool CanSpeak() { return platform::SpeechDecoderBuilt() && HaveProgram("espeak-ng") && HaveProgram("sox"); }
    void SetUp() override
    {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(platform::ReadWholeFile(kGrammarPath, bytes));
        ASSERT_TRUE(grammar.Load(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), nullptr));
    }
    void TearDown() override
    {
        unsetenv("SDL_DISKAUDIOFILEIN");
        unsetenv("SDL_DISKAUDIODELAY");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    // The microphone reads FILE through SDL's disk driver, DELAY ms for each 512 samples (32 ms
    // is real time).
    static void Microphone(const std::string& file, int delay)
    {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILEIN", file.c_str(), 1);
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
        setenv("SDL_DISKAUDIODELAY", std::to_string(delay).c_str(), 1);
    }
    // What the grammar reads in the phrase: "RULE PROPERTY...", or "" outside it.
    std::string Meaning(const std::string& text)
    {
        platform::SpeechParse parse;
        if (!grammar.Parse(text, parse))
            return "";
        std::string meaning = std::to_string(parse.rule);
        for (int32_t p : parse.properties) {
            meaning.push_back(' ');
            meaning.append(std::to_string(p));
        }
        return meaning;
    }
    // Waits up to 20 s for an event on the queue.
    static bool Await(platform::SpeechEventQueue& queue, platform::SpeechEvent& event)
    {
        for (int i = 0; i < 2000; ++i) {
            if (queue.Take(event))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    platform::SpeechGrammar grammar;
};


TEST_F(SpeechAudioTest, AFileGivesAnEventForEachUtterance)
{
    if (!CanSpeak())
        GTEST_SKIP() << "no speech decoder, espeak-ng or sox";
    struct Case {
        std::vector<std::string> phrases;
        double tail; // s of silence after the last
        std::vector<std::string> heard; // the phrases whose rules the events carry, in order
    };
    const Case cases[] = {
        {{"right full rudder", "all stop"}, 1.0, {"right full rudder", "all stop"}},
        {{"make your course three six zero"}, 1.0, {"make your course three six zero"}},
        // Speech to the last sample: the end of the file ends it, as letting go of push-to-talk does.
        {{"sonar screen"}, 0.0, {"sonar screen"}},
        {{""}, 1.0, {}}, // silence: no utterance, so no reply either
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string wav = "utterances" + std::to_string(n++) + ".wav";
        Speak(c.phrases, 1.0, c.tail, wav);
        platform::SpeechEventQueue queue;
        std::string why;
        auto backend = platform::MakeWaveSpeechBackend(wav, kGrammarPath, queue, &why, true);
        ASSERT_TRUE(backend) << why;
        backend->SetListening(true);
        std::string report;
        std::vector<std::string> meanings;
        platform::SpeechEvent event;
        while (queue.Take(event)) {
            report += "\"" + event.text + "\" ";
            meanings.push_back(event.recognised ? Meaning(event.text) : "not recognised");
        }
        std::vector<std::string> expected;
        for (const std::string& phrase : c.heard)
            expected.push_back(Meaning(phrase));
        EXPECT_EQ(meanings, expected) << wav << ": " << report;
    }
}

TEST_F(SpeechAudioTest, AFileLongerThanTheMicrophonesBacklogIsHeardOnItsThread)
{
    if (!CanSpeak())
        GTEST_SKIP() << "no speech decoder, espeak-ng or sox";
    const double lead = platform::SpeechListener::kMaxWaitingSamples / 16000.0 + 2;
    Speak({"all stop"}, lead, 1.0, "long.wav");
    platform::SpeechEventQueue queue;
    std::string why;
    auto backend = platform::MakeWaveSpeechBackend("long.wav", kGrammarPath, queue, &why, false);
    ASSERT_TRUE(backend) << why;
    backend->SetListening(true);
    platform::SpeechEvent event;
    ASSERT_TRUE(Await(queue, event)) << "nothing heard of a file of " << lead + 2 << " s";
    EXPECT_EQ(event.recognised ? Meaning(event.text) : "not recognised", Meaning("all stop")) << event.text;
}

TEST_F(SpeechAudioTest, TheMicrophoneHearsASpokenOrderWhileListening)
{
    if (!CanSpeak())
        GTEST_SKIP() << "no speech decoder, espeak-ng or sox";
    Speak({"right full rudder"}, 0.5, 1.5, "order.raw");
    Microphone("order.raw", 8); // four times real time
    platform::SpeechEventQueue queue;
    std::string why;
    auto backend = platform::MakeMicrophoneSpeechBackend(kGrammarPath, queue, &why);
    ASSERT_TRUE(backend) << why;
    backend->SetListening(true);
    platform::SpeechEvent event;
    ASSERT_TRUE(Await(queue, event)) << "nothing heard";
    EXPECT_TRUE(event.recognised);
    EXPECT_EQ(Meaning(event.text), Meaning("right full rudder")) << event.text;
    // Listening again opens the device again: the disk driver reads its file from the start.
    backend->SetListening(false);
    backend->SetListening(true);
    ASSERT_TRUE(Await(queue, event)) << "nothing heard the second time";
    EXPECT_EQ(Meaning(event.text), Meaning("right full rudder")) << event.text;
}

TEST_F(SpeechAudioTest, TheMicrophoneHearsNothingWhileNotListening)
{
    if (!CanSpeak())
        GTEST_SKIP() << "no speech decoder, espeak-ng or sox";
    // One backend never listens, one stops before the phrase starts (a second in, in real time).
    // A third hears the phrase a second later than they would: by its event they would have
    // queued theirs.
    Speak({"all stop"}, 1.0, 1.0, "unheard.raw");
    Speak({"all stop"}, 2.0, 1.0, "later.raw");
    Microphone("unheard.raw", 32);
    platform::SpeechEventQueue deafQueue, stoppedQueue, queue;
    std::string why;
    auto deaf = platform::MakeMicrophoneSpeechBackend(kGrammarPath, deafQueue, &why);
    auto stopped = platform::MakeMicrophoneSpeechBackend(kGrammarPath, stoppedQueue, &why);
    auto listening = platform::MakeMicrophoneSpeechBackend(kGrammarPath, queue, &why);
    ASSERT_TRUE(deaf && stopped && listening) << why;
    stopped->SetListening(true);
    Microphone("later.raw", 32); // the file is named when the device opens
    listening->SetListening(true);
    stopped->SetListening(false);
    platform::SpeechEvent event;
    ASSERT_TRUE(Await(queue, event)) << "the listening microphone heard nothing";
    EXPECT_EQ(Meaning(event.text), Meaning("all stop")) << event.text;
    EXPECT_EQ(deafQueue.Waiting(), 0u);
    EXPECT_EQ(stoppedQueue.Waiting(), 0u);
}

TEST_F(SpeechAudioTest, WithoutACaptureDeviceTheStartIsRefusedWithTheReason)
{
    struct Case {
        const char* driver;
        const char* why;
    };
    const Case cases[] = {
        {"disk", "no capture device (Couldn't open no-such-input.raw)"},
        {"no-such-driver", "no sound input ("},
    };
    setenv("SDL_DISKAUDIOFILEIN", "no-such-input.raw", 1);
    for (const Case& c : cases) {
        setenv("SDL_AUDIODRIVER", c.driver, 1);
        platform::SpeechEventQueue queue;
        std::string why;
        EXPECT_FALSE(platform::MakeMicrophoneSpeechBackend(kGrammarPath, queue, &why)) << c.driver;
        const char* reason = platform::SpeechDecoderBuilt() ? c.why : "no speech decoder";
        EXPECT_NE(why.find(reason), std::string::npos) << c.driver << ": " << why;
    }
}
