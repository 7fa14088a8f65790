// The stadimeter's measures and its saved block: the range from the halves' offset, the
// read-outs, the size and angle limits, the class filter, and photographs read back or refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "stations/Stadimeter/StadimeterMath.h"
#include "stations/Stadimeter/StadimeterSaved.h"

namespace {

TEST(StadimeterMath, RangeFromTheHalvesOffset)
{
    struct Case {
        int32_t left, right, windowHeight;
        double fov, height, range;
    };
    // 26 of 260 pixels of a 9 degree view: 0.9 degrees; a 12 m mast there is 763.9 m off.
    const double r09 = 12 / std::sin(0.9 * 0.017453292519944444);
    // Equal offsets give range 0, and the sign of the difference does not matter: 66 against 40
    // and 40 against 66 both give the same range. One pixel is 9 / 260 degrees, which puts a 12 m
    // mast about 19.86 km off. A window height of zero or less must give 0 instead of a division.
    for (const Case& c : {Case{40, 40, 260, 9, 12, 0}, Case{66, 40, 260, 9, 12, r09}, Case{40, 66, 260, 9, 12, r09}, Case{41, 40, 260, 9, 12,
                          12 / std::sin(9.0 / 260 * 0.017453292519944444)}, Case{66, 40, 0, 9, 12, 0}, Case{66, 40, -5, 9, 12, 0}})
        EXPECT_NEAR(StadimeterRange(c.left, c.right, c.windowHeight, c.fov, c.height), c.range, 1e-6) << c.left << " " << c.right;
}

TEST(StadimeterMath, TheRangeReadOutHoldsSixDigits)
{
    struct Case {
        double range;
        const char* text;
    };
    // 763.9 rounds up to 764, while anything above the six digits, infinity and NaN included,
    // sticks at 999999. Negative ranges read as zero.
    for (const Case& c : {Case{0, "000000"}, Case{763.9, "000764"}, Case{999999.4, "999999"}, Case{5e6, "999999"}, Case{1e300, "999999"},
                          Case{INFINITY, "999999"}, Case{NAN, "999999"}, Case{-3, "000000"}}) {
        char text[8] = {};
        FormatStadimeterRange(c.range, text);
        EXPECT_STREQ(text, c.text) << c.range;
    }
}

TEST(StadimeterMath, SizeAndAngleStayInTheirRanges)
{
    double size = 0.75;
    // 0.75 to the 16th power is still 0.01002, so the sixteenth pass is the first to fall below
    // the floor. The later passes show that the size stays there.
    for (int i = 0; i < 40; ++i)
        size = ClampSilhouetteSize(size * 0.75);
    EXPECT_EQ(size, 0.01);
    EXPECT_EQ(ClampSilhouetteSize(0.9 * 1.3333333), 1.0);
    // Starts true so that the first call has to write false itself. 270 is then folded to 360 -
    // 270 = 90 on the port side.
    bool port = true;
    EXPECT_EQ(ShownBowAngle(90, &port), 90);
    EXPECT_FALSE(port);
    EXPECT_EQ(ShownBowAngle(270, &port), 90);
    EXPECT_TRUE(port);
    EXPECT_EQ(NormaliseBowAngle(-5), 355);
    EXPECT_EQ(NormaliseBowAngle(725), 5);
    char text[4] = {};
    FormatCourseEstimate(90, 0, text);
    EXPECT_STREQ(text, "270");
    // The expected texts fit the sum of both arguments plus 180. Here that is 719.6, which wraps
    // to 359.6 and rounds to 360, so the text has to wrap once more after rounding and show 000,
    // not 360.
    FormatCourseEstimate(180, 359.6, text);
    EXPECT_STREQ(text, "000");
}

TEST(StadimeterMath, ClassesOfEightyToOneHundredTwentyFiveMetresFitAHundredMetrePhotograph)
{
    // For 100 m both limits, 80 and 125, are inside. Class 4 fails because one of its two lengths
    // is too long, so every length has to fit; class 5 has no lengths and passes.
    const std::vector<ClassLengths> classes = {
        {0, {80}}, {1, {125}}, {2, {79.9}}, {3, {125.1}}, {4, {100, 130}}, {5, {}}, {6, {95, 110}},
    };
    EXPECT_EQ(ClassesFittingLength(classes, 100), (std::vector<int32_t>{0, 1, 5, 6}));
    EXPECT_EQ(ClassesFittingLength(classes, 0).size(), classes.size()) << "no photographed platform: every class";
}

// These values have to agree with the golden file byte for byte, so a change to either needs the
// same change in the other.
StadimeterSaved GoldenStadimeter()
{
    StadimeterSaved s;
    s.wasActive = true;
    s.leftOffset = -12;
    s.rightOffset = 30;
    s.range = 1234.5;
    s.targetHeight = 12;
    s.hasPhoto = true;
    s.photo.width = 4;
    s.photo.height = 2;
    // 4 x 2 pixels at 16 bits take 16 bytes.
    for (uint8_t i = 0; i < 16; ++i)
        s.photo.rows.push_back(i);
    s.photoPlatform = 131;
    s.photoBearing = 355.5;
    s.photoFieldOfView = 9;
    s.country = 1;
    s.classPosition = 2;
    s.size = 0.5;
    s.angle = 270;
    return s;
}

std::vector<uint8_t> StadimeterGolden()
{
    // Binary mode keeps line-end bytes untranslated. A file that cannot be opened gives an empty
    // vector, which fails the comparison with the written block.
    std::ifstream in(VELMORA_SOURCE_DIR "/stations/Stadimeter/StadimeterSaved_golden.bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(StadimeterSaved, WritesAndReadsBackThePhotograph)
{
    const std::vector<uint8_t> golden = StadimeterGolden();
    EXPECT_EQ(WriteStadimeterBlock(GoldenStadimeter()), golden);
    StadimeterSaved back;
    ASSERT_TRUE(ReadStadimeterBlock(golden.data(), golden.size(), back));
    // Writing the block again compares all the saved fields at once, without a check for each.
    EXPECT_EQ(WriteStadimeterBlock(back), golden);
    EXPECT_EQ(back.photo.rows.size(), 16u);
    EXPECT_EQ(WriteStadimeterBlock(StadimeterSaved{}), std::vector<uint8_t>{0});
}

TEST(StadimeterSaved, PhotographsOutOfBoundsAreDropped)
{
    struct Case {
        int32_t width, height, bits;
    };
    // 2049 is refused for either side. 65536 x 65536 is 2 to the 32nd pixels, which wraps to 0 in
    // 32-bit arithmetic, so a size check done that way would let it through.
    for (const Case& c : {Case{2049, 2, 16}, Case{4, 2049, 16}, Case{0, 2, 16}, Case{-4, 2, 16}, Case{4, 2, 12}, Case{65536, 65536, 32}}) {
        std::vector<uint8_t> block = StadimeterGolden();
        // Width, height and bits are three neighbouring 4-byte fields starting at the odd offset
        // 27, hence memcpy and not a cast pointer.
        std::memcpy(&block[27], &c.width, 4);
        std::memcpy(&block[31], &c.height, 4);
        std::memcpy(&block[35], &c.bits, 4);
        // A new record for each case, since the reader fills it as it goes: the golden size is
        // 0.5, so finding 0.75 below proves that reading stopped at the photograph.
        StadimeterSaved s;
        EXPECT_FALSE(ReadStadimeterBlock(block.data(), block.size(), s)) << c.width << " x " << c.height;
        EXPECT_FALSE(s.hasPhoto);
        EXPECT_TRUE(s.photo.rows.empty());
        EXPECT_EQ(s.range, 1234.5) << "what came before the photograph is kept";
        EXPECT_EQ(s.size, 0.75) << "what follows it keeps its default";
    }
    // Rows that end early: no photograph.
    const std::vector<uint8_t> golden = StadimeterGolden();
    StadimeterSaved s;
    // The length of 50 cuts the block inside the pixel rows, after a valid photograph header.
    EXPECT_FALSE(ReadStadimeterBlock(golden.data(), 50, s));
    EXPECT_FALSE(s.hasPhoto);
    EXPECT_EQ(s.targetHeight, 12);
}

} // namespace
