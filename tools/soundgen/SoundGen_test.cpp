/*
 * Checks the sound generator on small inputs held in the code, without touching any files. The
 * parser tests feed table text and look at entries, file names and error messages; the synthesis
 * tests look at length, loudness, repeatability and silence at the ends. The WAVE tests compare
 * the encoder's output byte by byte, then use it as the base for damaged variants given to the
 * decoder. Most tests run a table of cases and print the case on failure.
 */
#include "tools/soundgen/SoundGen.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(SoundGen, PhraseTableGivesEachTakeItsFile)
{
    std::vector<Phrase> phrases;
    std::string why;
    ASSERT_TRUE(ParsePhraseTable("# helm\n_HELM_ 11 - Helm aye, depth\r\n\n_HELM_ 31 AB zero\n_Dive_ 0 A make your depth # note\n", phrases, &why)) << why;
    ASSERT_EQ(phrases.size(), 3u);
    EXPECT_EQ(phrases[0].text, "Helm aye, depth");
    EXPECT_EQ(phrases[0].line, 2);
    EXPECT_EQ(phrases[2].text, "make your depth");
    const std::vector<std::vector<std::string>> names = {
        {"_HELM_11.wav"}, {"_HELM_31_A.wav", "_HELM_31_B.wav"}, {"_Dive_0_A.wav"}};
    for (size_t i = 0; i < phrases.size(); ++i)
        EXPECT_EQ(PhraseFileNames(phrases[i]), names[i]) << i;
}

TEST(SoundGen, BadPhraseLinesAreRefusedWithTheirLine)
{
    const struct {
        const char* line;
        const char* why;
    } cases[] = {
        {"_HELM_ 11 -", "expected TAG NUMBER TAKE TEXT"},
        {"../x 11 - hello", "bad role tag"},
        {"_HE.LM_ 11 - hello", "bad role tag"},
        {"_HELM_ 1x - hello", "bad number"},
        {"_HELM_ 1000 - hello", "bad number"},
        {"_HELM_ -1 - hello", "bad number"},
        {"_HELM_ 11 C hello", "take is"},
        {"_HELM_ 11 - --help me", "starts with '-'"},
    };
    for (const auto& c : cases) {
        std::vector<Phrase> phrases;
        std::string why;
        EXPECT_FALSE(ParsePhraseTable(std::string("_XO_ 1 - fine\n") + c.line + "\n", phrases, &why)) << c.line;
        // rfind from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(why.rfind("line 2: ", 0), 0u) << c.line << ": " << why;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.line << ": " << why;
    }
}

// The lines have no newline at the end, so this also covers an unterminated last line. "whistle"
// has a good path and good numbers and fails only in the trial synthesis.
TEST(SoundGen, EffectPathsStayInsideTheInstall)
{
    const struct {
        const char* line;
        bool good;
    } cases[] = {
        {"sfx/buttonclick.wav click 30 1800", true},
        {"interface/SSX9/sfx.agg+engine.wav hum 2000 55", true},
        {"music/1/0/track1.WAV tune 4000 220", true},
        {"../sfx/a.wav click 30 1800", false},
        {"/tmp/a.wav click 30 1800", false},
        {"sfx//a.wav click 30 1800", false},
        {"sfx/a.txt click 30 1800", false},
        {"sfx/sfx.agg+../a.wav click 30 1800", false},
        {"sfx/sfx.agg+sub/a.wav click 30 1800", false},
        {"sfx/a.wav whistle 30 1800", false},
        {"sfx/a.wav click 0 1800", false},
        {"sfx/a.wav click 30 0", false},
        {"sfx/a.wav click 60001 100", false},
        {"sfx/a.wav click 30", false},
    };
    for (const auto& c : cases) {
        std::vector<EffectEntry> effects;
        std::string why;
        EXPECT_EQ(ParseEffectTable(c.line, effects, &why), c.good) << c.line << ": " << why;
    }
}

TEST(SoundGen, EveryRecipeFillsItsLengthAudiblyAndTheSameEachTime)
{
    for (const char* recipe : {"click", "ping", "boom", "hiss", "hum", "jet", "motor", "clunk", "tune"}) {
        // Both runs use the same path and therefore the same random seed, which is what makes a
        // and b comparable even for the noisy recipes.
        const EffectEntry e{"sfx/x.wav", recipe, 700, 440, 1};
        std::vector<int16_t> a, b;
        ASSERT_TRUE(SynthesizeEffect(e, a, nullptr)) << recipe;
        ASSERT_TRUE(SynthesizeEffect(e, b, nullptr)) << recipe;
        // 700 * 22050 / 1000 is 15435 samples; for "tune" this also checks that the last note is
        // cut to fit.
        EXPECT_EQ(a.size(), 700u * kSoundRate / 1000) << recipe;
        EXPECT_EQ(a, b) << recipe;
        const int peak = std::max(std::abs(int(*std::max_element(a.begin(), a.end()))), std::abs(int(*std::min_element(a.begin(), a.end()))));
        EXPECT_GT(peak, 2000) << recipe;
        // Ramped ends: a loop or a cut never starts with a jump.
        EXPECT_LT(std::abs(int(a.front())), 500) << recipe;
    }
}

// The doubled space must add no tone or gap. The exact factor of two holds because the gap follows
// the last word as well. Take B changes the pitch but not the length, so the inequality compares
// sample values.
TEST(SoundGen, TonePatternHasOneToneAWordAndTheTakesDiffer)
{
    std::vector<int16_t> one = TonePattern("three", 'A');
    std::vector<int16_t> two = TonePattern("three  three", 'A');
    EXPECT_EQ(two.size(), 2 * one.size());
    EXPECT_NE(TonePattern("three", 'B'), one);
    EXPECT_TRUE(TonePattern("   ", 0).empty());
}

TEST(SoundGen, TrimKeepsTenMillisecondsAroundTheSound)
{
    std::vector<int16_t> s(1000, 0);
    s.insert(s.end(), 50, 5000);
    s.insert(s.end(), 2000, 100); // below the threshold: still silence
    TrimSilence(s);
    const size_t keep = kSoundRate / 100;
    // The loud run covers samples 1000 to 1049, so the cut keeps 780 up to 1270: 220 + 50 + 220 =
    // 490 samples.
    ASSERT_EQ(s.size(), keep + 50 + keep);
    EXPECT_EQ(s[keep], 5000);
    EXPECT_EQ(s[keep - 1], 0);
    // Negative samples count by their size: -300 lies within the threshold of 400, so nothing is
    // left.
    std::vector<int16_t> quiet(500, -300);
    TrimSilence(quiet);
    EXPECT_TRUE(quiet.empty());
}

// Pins the header's byte order and sizes: 40 is 36 plus 4 data bytes, 0x5622 is 22050, 0xAC44 is
// 44100 bytes per second, and -2 is stored as FE FF.
TEST(SoundGen, WaveHeaderIsTheChannelsFormat)
{
    const std::vector<uint8_t> bytes = EncodeWave({1, -2});
    const std::vector<uint8_t> expected = {
        'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
        1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0,
        'd', 'a', 't', 'a', 4, 0, 0, 0, 1, 0, 0xFE, 0xFF};
    EXPECT_EQ(bytes, expected);
    std::vector<int16_t> back;
    ASSERT_TRUE(DecodeWave(bytes.data(), bytes.size(), back, nullptr));
    EXPECT_EQ(back, (std::vector<int16_t>{1, -2}));
}

TEST(SoundGen, WaveReaderTakesWhatIsThereAndRefusesOtherFormats)
{
    const std::vector<uint8_t> good = EncodeWave({7, 8, 9});
    // Overwrites bytes of a copy of the good file. The offsets used below are 0 for the RIFF mark,
    // 16 for the format chunk's length, 22 for the channels, 24 for the rate, 34 for the bits per
    // sample and 40 for the data size.
    auto with = [&](size_t at, std::vector<uint8_t> patch) {
        std::vector<uint8_t> b = good;
        std::copy(patch.begin(), patch.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    // A list chunk of odd length before the data is skipped with its pad byte.
    std::vector<uint8_t> listed(good.begin(), good.begin() + 36);
    // Inserted at byte 36, between format and data. The RIFF size is left unchanged, which the
    // reader does not check.
    listed.insert(listed.end(), {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0});
    listed.insert(listed.end(), good.begin() + 36, good.end());
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t samples; // 99: refused
    } cases[] = {
        {"as written", good, 3},
        {"data size past the end", with(40, {0xFF, 0xFF, 0xFF, 0x7F}), 3},
        {"odd data size", with(40, {5, 0, 0, 0}), 2},
        {"list chunk first", listed, 3},
        {"stereo", with(22, {2, 0}), 99},
        {"44,100 Hz", with(24, {0x44, 0xAC}), 99},
        {"8-bit", with(34, {8, 0}), 99},
        {"not RIFF", with(0, {'R', 'I', 'F', 'X'}), 99},
        {"cut in the header", std::vector<uint8_t>(good.begin(), good.begin() + 30), 99},
        {"no data", std::vector<uint8_t>(good.begin(), good.begin() + 36), 99},
        {"huge format chunk", with(16, {0xFF, 0xFF, 0xFF, 0xFF}), 99},
    };
    // The huge format chunk has valid fields, so it passes the format check and is refused only
    // because its length runs past the end before any data is found.
    for (const auto& c : cases) {
        std::vector<int16_t> out;
        std::string why;
        const bool ok = DecodeWave(c.bytes.data(), c.bytes.size(), out, &why);
        EXPECT_EQ(ok, c.samples != 99) << c.what << ": " << why;
        if (ok) {
            EXPECT_EQ(out.size(), c.samples) << c.what;
        }
    }
}

} // namespace
