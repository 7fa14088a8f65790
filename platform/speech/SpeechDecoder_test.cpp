// The real recogniser: phrases of the command grammar spoken by espeak-ng and decoded back.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/FileIO.h"
#include "platform/speech/SpeechGrammar.h"
#include "platform/speech/SpeechRecognizer.h"

namespace {

const char* const kGrammarPath = VELMORA_SOURCE_DIR "/content/speech/commands.gram";

bool HaveProgram(const char* name) { return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0; }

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
