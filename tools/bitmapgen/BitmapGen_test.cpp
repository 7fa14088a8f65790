// The bitmap manifest and the drawn cursors and digit glyphs: parsing and its refusals, the
// sample manifest against the 2D layer's hot spots, and pixels of the drawings.
#include "tools/bitmapgen/BitmapGen.h"

#include <gtest/gtest.h>

#include <set>

#include <string>
#include <vector>

#include "Velmora/graphics/GxLayer3D3D.h"
#include "platform/ByteIO.h"
#include "platform/Paths.h"
#include "tools/bitmapgen/StationPanels.h"

namespace {

// The tests check that the bitmap manifest is read or refused correctly and that the drawings come
// out with the right pixels. A test gets its entries from one of three places: the sample manifest
// on disk, a line of manifest text given to the parser, or a hand-built entry that skips the
// parser. The entries then go through DrawBitmapEntry, and single pixels or whole rows of the
// result are examined. Tests over the sample manifest also set flags or counts, so that a missing
// entry fails them instead of leaving their loops with nothing to check.
std::vector<BitmapEntry> SampleManifest()
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(platform::ReadWholeFile(std::string(VELMORA_SOURCE_DIR) + "/content/graphics/manifest.txt", bytes, 1 << 20));
    std::vector<BitmapEntry> entries;
    std::string why;
    EXPECT_TRUE(ParseBitmapManifest(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), entries, &why)) << why;
    return entries;
}

// A negative hx means no hot spot, while hotX and hotY still take the values passed. The archive
// is fixed to "cursor" and the line stays 0, because these entries go straight to the drawing and
// the manifest's own checks do not run on them.
BitmapEntry Entry(const char* name, int32_t w, int32_t h, int32_t hx, int32_t hy, const char* shape)
{
    BitmapEntry e;
    e.archive = "cursor";
    e.name = name;
    e.width = w;
    e.height = h;
    e.hasHotSpot = hx >= 0;
    e.hotX = hx;
    e.hotY = hy;
    e.shape = shape;
    return e;
}

TEST(BitmapManifest, ReadsEntriesAroundCommentsBlankLinesAndCarriageReturns)
{
    // Comment and blank lines count towards the line number, so the arrow on the third line
    // reports 3 and the last entry reports 5. The text also mixes tabs, runs of spaces and a
    // carriage return before the newline, and its last line has no newline at all.
    const char* text = "# header\n"
                       "\n"
                       "cursor  Arrow.BMP 12 19 0 0 arrow   # the default pointer\r\n"
                       "\tshared digits.bmp 90 15 - - digits:green\n"
                       "cursor scroll_ur.bmp 14 14 13 0 pointer:ur";
    std::vector<BitmapEntry> e;
    std::string why;
    ASSERT_TRUE(ParseBitmapManifest(text, e, &why)) << why;
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].archive, "cursor");
    EXPECT_EQ(e[0].name, "Arrow.BMP");
    EXPECT_EQ(e[0].width, 12);
    EXPECT_EQ(e[0].height, 19);
    EXPECT_TRUE(e[0].hasHotSpot);
    EXPECT_EQ(e[0].shape, "arrow");
    EXPECT_EQ(e[0].line, 3);
    EXPECT_FALSE(e[1].hasHotSpot);
    EXPECT_EQ(e[1].shape, "digits:green");
    EXPECT_EQ(e[2].hotX, 13);
    EXPECT_EQ(e[2].hotY, 0);
    EXPECT_EQ(e[2].line, 5);
}

TEST(BitmapManifest, RefusesBadLinesNamingTheLine)
{
    // Each case pairs manifest text with a fragment that the refusal must contain, so the wording
    // around the fragment may change freely. The last case holds two lines whose names differ only
    // in letter case, which still counts as the same name.
    const struct {
        const char* line;
        const char* why;
    } cases[] = {
        {"cursor arrow.bmp 12 19 0 0", "expected"},
        {"cursor arrow.bmp 12 19 0 0 arrow extra", "expected"},
        {"../x arrow.bmp 12 19 0 0 arrow", "archive"},
        {"cursor ../arrow.bmp 12 19 0 0 arrow", "not a bare"},
        {"cursor /tmp/arrow.bmp 12 19 0 0 arrow", "not a bare"},
        {"cursor arrow.png 12 19 0 0 arrow", "not a bare"},
        {"cursor arrow.bmp 0 19 0 0 arrow", "positive"},
        {"cursor arrow.bmp -3 19 0 0 arrow", "positive"},
        {"cursor arrow.bmp 99999999 19 0 0 arrow", "positive"},
        {"cursor arrow.bmp 12 19 12 0 arrow", "outside"},
        {"cursor arrow.bmp 12 19 0 19 arrow", "outside"},
        {"cursor arrow.bmp 12 19 - 0 arrow", "hot spot"},
        {"cursor arrow.bmp 12 19 - - arrow", "needs a hot spot"},
        {"cursor arrow.bmp 65 19 0 0 arrow", "64"},
        {"cursor arrow.bmp 12 19 0 0 sailboat", "unknown shape"},
        {"cursor scroll.bmp 14 14 7 7 pointer", "unknown shape"},
        {"cursor scroll.bmp 14 14 7 7 pointer:up", "unknown shape"},
        {"shared digits.bmp 80 15 - - digits", "90 x 15"},
        {"cursor arrow.bmp 12 19 0 0 arrow\ncursor ARROW.bmp 12 19 0 0 arrow", "twice"},
    };
    // The comment line put in front makes the bad entry something other than the first line. The
    // reason must begin with "line " at position 0, and this is what the rfind call with a start
    // of 0 tests.
    for (const auto& c : cases) {
        std::vector<BitmapEntry> e;
        std::string why;
        const std::string text = std::string("# first\n") + c.line + "\n";
        EXPECT_FALSE(ParseBitmapManifest(text, e, &why)) << c.line;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.line << " -> " << why;
        EXPECT_EQ(why.rfind("line ", 0), 0u) << why;
    }
    // The same name in two archives is two bitmaps.
    std::vector<BitmapEntry> e;
    // Passing a null reason is allowed, and this call covers it on the accepting path.
    EXPECT_TRUE(ParseBitmapManifest("a x.bmp 4 4 0 0 arrow\nb x.bmp 4 4 0 0 arrow\n", e, nullptr));
}

TEST(BitmapManifest, TheSampleCursorsCarryTheHotSpotsTheLayerGivesThem)
{
    const std::vector<BitmapEntry> entries = SampleManifest();
    // The layer finds a cursor's hot spot from its file name, while the manifest states it in
    // numbers. The two have to agree, or a click would land beside the point that the picture
    // shows.
    GxLayer3D3D layer(true);
    // These flags make the test fail when one of the four expected bitmaps is gone. The
    // comparisons in the loop would say nothing about an entry that is not there.
    bool arrow = false, hourglass = false, hand = false, digits = false;
    for (const BitmapEntry& e : entries) {
        if (e.archive == "shared" && e.name == "digits.bmp")
            digits = true;
        // The digits entry is noted before this skip because it lives in the shared archive and
        // has no cursor hot spot to compare.
        if (e.archive != "cursor")
            continue;
        arrow |= e.name == "arrow.bmp";
        hourglass |= e.name == "hourglass.bmp";
        hand |= e.name == "hand.bmp";
        layer.SetCursorHotSpot(e.name.c_str());
        EXPECT_EQ(layer.CursorHotSpot().x, e.hotX) << e.name;
        EXPECT_EQ(layer.CursorHotSpot().y, e.hotY) << e.name;
    }
    EXPECT_TRUE(arrow && hourglass && hand && digits);
}

TEST(BitmapDrawing, EverySampleCursorShowsItsHotSpotOnTheKey)
{
    for (const BitmapEntry& e : SampleManifest()) {
        DibPicture p;
        std::string why;
        ASSERT_TRUE(DrawBitmapEntry(e, p, &why)) << why;
        ASSERT_EQ(p.width, e.width);
        ASSERT_EQ(p.height, e.height);
        if (!e.hasHotSpot)
            continue;
        // A hot spot on the colour key would mean that the cursor points with a transparent pixel.
        EXPECT_NE(PixelAt(p, e.hotX, e.hotY), kBitmapKey) << e.name;
        int key = 0, black = 0;
        for (int32_t y = 0; y < p.height; ++y)
            for (int32_t x = 0; x < p.width; ++x) {
                // The comparisons add 0 or 1, so both sums are pixel counts for the whole picture.
                key += PixelAt(p, x, y) == kBitmapKey;
                black += PixelAt(p, x, y) == kBitmapBlack;
            }
        // The limit is a tenth of the area in whole numbers: a 16 x 17 cursor has 272 pixels, so
        // more than 27 must be the key.
        EXPECT_GT(key, p.width * p.height / 10) << e.name << ": the key shows around the shape";
        EXPECT_GT(black, 0) << e.name << ": outlined";
    }
}

TEST(BitmapDrawing, PixelsOfTheArrowHandAndDigits)
{
    struct Probe {
        int32_t x, y;
        uint32_t colour;
    };
    // The probes are written in the 0x00BBGGRR order, so 0x00FFFF is full green and red, which is
    // yellow. In the digit strip, figure d starts at column 9 * d: the probe at 9 * 8 + 4 = 76 is
    // the middle column of the '8'.
    const struct {
        BitmapEntry entry;
        std::vector<Probe> probes;
    } cases[] = {
        {Entry("arrow.bmp", 12, 19, 0, 0, "arrow"),
         {{0, 0, kBitmapBlack}, {0, 10, kBitmapBlack}, {1, 2, kBitmapWhite}, {2, 8, kBitmapWhite}, {11, 0, kBitmapKey}, {11, 18, kBitmapKey},
          {0, 18, kBitmapKey}, {9, 3, kBitmapKey}}},
        {Entry("hand.bmp", 16, 17, 4, 1, "hand"),
         {{4, 1, kBitmapBlack}, {4, 3, kBitmapWhite}, {8, 12, kBitmapWhite}, {4, 0, kBitmapKey}, {15, 0, kBitmapKey}, {0, 16, kBitmapKey}}},
        // A cross takes its variant's colour; without one it is white.
        {Entry("cross.bmp", 17, 17, 8, 8, "cross"), {{8, 8, kBitmapWhite}, {8, 2, kBitmapWhite}, {0, 0, kBitmapKey}}},
        {Entry("capstation.bmp", 24, 24, 12, 12, "cross:yellow"), {{12, 12, 0x00FFFF}, {4, 12, 0x00FFFF}, {0, 0, kBitmapKey}}},
        {Entry("beam.bmp", 17, 17, 8, 8, "beam"), {{8, 8, kBitmapWhite}, {7, 8, kBitmapBlack}, {9, 8, kBitmapBlack}, {3, 8, kBitmapKey}}},
        // Glyphs are opaque: unlit cells are black, lit segments yellow.
        {Entry("digits.bmp", 90, 15, -1, -1, "digits"),
         {{4, 7, kBitmapBlack},           // '0' has no middle bar
          {9 * 8 + 4, 7, 0x00FFFF},       // '8' has it
          {9 * 1 + 1, 4, kBitmapBlack},   // '1' lights only its right side
          {9 * 1 + 7, 4, 0x00FFFF},
          {9 * 7 + 4, 1, 0x00FFFF},       // '7' has its top bar
          {9 * 7 + 4, 13, kBitmapBlack},  // and no bottom one
          {9 * 2 + 0, 7, kBitmapBlack},   // the blank column between figures
          {9 * 3 - 1, 7, kBitmapBlack}}},
    };
    // Each picture is drawn once and all its probes are read from it. A failed probe reports the
    // entry's name and the position and lets the remaining probes run.
    for (const auto& c : cases) {
        DibPicture p;
        std::string why;
        ASSERT_TRUE(DrawBitmapEntry(c.entry, p, &why)) << why;
        for (const Probe& probe : c.probes)
            EXPECT_EQ(PixelAt(p, probe.x, probe.y), probe.colour) << c.entry.name << " at " << probe.x << "," << probe.y;
    }
}

TEST(BitmapDrawing, TheKeyDecodesToTheLayersColourKeyInBothSixteenBitModes)
{
    DibPicture p;
    ASSERT_TRUE(DrawBitmapEntry(Entry("cross.bmp", 17, 17, 8, 8, "cross"), p, nullptr));
    std::vector<uint8_t> bytes;
    // The picture goes out as a 24-bit file and comes back through the decoder, so the test covers
    // the colour conversion and not just the drawn values.
    ASSERT_TRUE(EncodeBmp24(p, kPixelMode32, bytes));
    // Magenta has full red and blue and no green. In 565 that is 31 << 11 plus 31, or 0xF81F, and
    // in 555 it is 31 << 10 plus 31, or 0x7C1F. White fills every colour bit, 16 of them in the
    // first mode and 15 in the second.
    const struct {
        int32_t mode;
        uint16_t key;
        uint16_t white;
    } modes[] = {{kPixelMode565, 0xF81F, 0xFFFF}, {kPixelMode555, 0x7C1F, 0x7FFF}};
    for (const auto& m : modes) {
        DibPicture decoded;
        ASSERT_TRUE(DecodeBmp(GxServices{}, bytes.data(), bytes.size(), "cross.bmp", m.mode, decoded));
        ASSERT_EQ(decoded.bitsPerPixel, 16);
        // The pitch is in bytes, so the row offset is added to the byte pointer before the cast,
        // and x then counts 16-bit pixels.
        auto at = [&](int x, int y) { return reinterpret_cast<const uint16_t*>(decoded.pixels.data() + y * decoded.pitch)[x]; };
        EXPECT_EQ(at(0, 0), m.key);
        EXPECT_EQ(at(16, 16), m.key);
        EXPECT_EQ(at(8, 8), m.white);
        EXPECT_EQ(at(8, 7 + 0 * 1), m.white);
        EXPECT_EQ(at(7, 7), 0u);
    }
}

TEST(BitmapDrawing, UnknownShapesAndVariantsAreRefused)
{
    // "pointer" needs a direction, so the bare name, an empty variant and an unknown one are all
    // refused, as are a name that no drawing has and an empty shape. Each refusal must also give a
    // reason.
    for (const char* shape : {"pointer", "pointer:x", "pointer:", "kite", ""}) {
        DibPicture p;
        std::string why;
        EXPECT_FALSE(DrawBitmapEntry(Entry("a.bmp", 10, 10, 5, 5, shape), p, &why)) << shape;
        EXPECT_FALSE(why.empty());
    }
    DibPicture p;
    // A zero width is refused by the drawing itself, since this entry has not passed the parser's
    // size check. The null reason must be accepted here too.
    EXPECT_FALSE(DrawBitmapEntry(Entry("a.bmp", 0, 10, 0, 0, "arrow"), p, nullptr));
    // A hot spot at the far corner of a one-pixel bitmap still draws.
    EXPECT_TRUE(DrawBitmapEntry(Entry("a.bmp", 1, 1, 0, 0, "rotate"), p, nullptr));
    EXPECT_NE(PixelAt(p, 0, 0), kBitmapKey);
}

} // namespace

TEST(BitmapDrawing, FrontEndPicturesFillTheirSizeWithMoreThanOneColour)
{
    struct Case {
        const char* shape;
        int32_t w, h;
        bool keyed;        // the picture leaves key-coloured pixels around its subject
        size_t minColours; // lettering on the key is drawn solid: no fringe of blended key colour
    };
    const Case cases[] = {{"splash", 200, 150, false, 9}, {"menuback", 160, 120, false, 9}, {"progressback", 160, 120, false, 9},
                          {"title:HALVORINE", 180, 24, true, 2}, {"sub:7", 120, 60, true, 9},
                          {"bookback:NAVAL_REFERENCE", 200, 150, false, 9}, {"creditsback", 160, 120, false, 9},
                          {"mpback:LOBBY", 200, 150, false, 9}, {"roomback:GAME_ROOM", 200, 150, false, 9}, {"mpinset:HOST", 140, 120, false, 9},
                          {"editorback", 200, 150, false, 9}, {"editorstrip", 120, 20, false, 9}};
    // The entries go through the parser here, which also shows that these shapes are accepted
    // without a hot spot and with the variants given.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        std::vector<BitmapEntry> e;
        std::string why;
        ASSERT_TRUE(ParseBitmapManifest(std::string("art pic.bmp ") + std::to_string(c.w) + " " + std::to_string(c.h) + " - - " + c.shape + "\n",
                                        e, &why))
            << why;
        DibPicture p;
        ASSERT_TRUE(DrawBitmapEntry(e[0], p, &why)) << why;
        ASSERT_EQ(p.width, c.w);
        ASSERT_EQ(p.height, c.h);
        std::set<uint32_t> colours;
        bool key = false;
        // A pixel takes four bytes and the fourth is left out of the value, so it cannot make two
        // equal colours count as different.
        for (size_t i = 0; i + 3 < p.pixels.size(); i += 4) {
            const uint32_t v = uint32_t(p.pixels[i]) | uint32_t(p.pixels[i + 1]) << 8 | uint32_t(p.pixels[i + 2]) << 16;
            colours.insert(v);
            key = key || v == kBitmapKey;
        }
        EXPECT_GE(colours.size(), c.minColours);
        // This is checked both ways: a keyed picture must show the key somewhere, and a full
        // picture must not contain a single key pixel, which would become a hole on screen.
        EXPECT_EQ(key, c.keyed);
    }
}

// The menu's ring texture: a white picture, and an alpha (written as grey) that covers the ring
// fully, its middle faintly and its corners not at all.
TEST(BitmapDrawing, TheRingTextureIsWhiteWithTheRingInItsAlpha)
{
    std::vector<BitmapEntry> e;
    std::string why;
    ASSERT_TRUE(ParseBitmapManifest("m ping.bmp 128 128 - - ping:colour\nm pinga.bmp 128 128 - - ping:alpha\nm pingb.bmp 128 128 - - ping:blue\n", e,
                                    &why))
        << why;
    // Colour and alpha are two separate bitmaps of the same size, and EncodesAsGrey must tell them
    // apart because only the alpha is written as grey.
    DibPicture colour, alpha;
    ASSERT_TRUE(DrawBitmapEntry(e[0], colour, &why)) << why;
    ASSERT_TRUE(DrawBitmapEntry(e[1], alpha, &why)) << why;
    EXPECT_FALSE(EncodesAsGrey(e[0]));
    EXPECT_TRUE(EncodesAsGrey(e[1]));
    for (const auto& [x, y] : std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {64, 64}, {119, 64}, {127, 127}})
        EXPECT_EQ(PixelAt(colour, x, y) & 0xFFFFFF, 0xFFFFFFu) << x << "," << y;
    // One channel is enough to read a grey. The points (119, 64) and (64, 9) both lie 55 pixels
    // from the centre at (64, 64), on the ring, while (64, 18) lies 46 away, inside it.
    const auto grey = [&](int32_t x, int32_t y) { return PixelAt(alpha, x, y) & 0xFF; };
    EXPECT_GE(grey(119, 64), 200u) << "on the ring";
    EXPECT_GE(grey(64, 9), 200u) << "on the ring";
    EXPECT_EQ(grey(0, 0), 0u) << "a corner";
    EXPECT_EQ(grey(64, 64), 0u) << "the middle";
    EXPECT_GT(grey(64, 18), 0u) << "the trail inside the ring";
    EXPECT_LT(grey(64, 18), 100u) << "the trail inside the ring";
    EXPECT_FALSE(DrawBitmapEntry(e[2], colour, &why)) << "no other variant";
}

// The options' buttons show a pressed frame that differs from the released one, and the four
// rating stars of each kind hold one to four stars, 8 pixels a star.
TEST(BitmapDrawing, OptionsButtonsHaveAPressedFrameAndRatingsCountTheirStars)
{
    // The offset assumes rows of width * 4 bytes with no padding between them.
    auto pixel = [](const DibPicture& p, int32_t x, int32_t y) {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)) * 4;
        return uint32_t(p.pixels[i]) | uint32_t(p.pixels[i + 1]) << 8 | uint32_t(p.pixels[i + 2]) << 16;
    };
    size_t buttons = 0, stars = 0;
    for (const BitmapEntry& e : SampleManifest()) {
        SCOPED_TRACE(e.name);
        // The last condition holds when the shape has at most one comma. It keeps two-caption
        // strips and leaves out longer ones, whose frames are not a released and pressed pair.
        const bool twoFrames = e.archive == "options" && (e.shape.rfind("labels:2:", 0) == 0 || e.shape.rfind("captions:", 0) == 0) &&
                               e.shape.find(',') == e.shape.rfind(',');
        const bool star = e.archive == "mis_sel" && e.shape.rfind("star:", 0) == 0;
        if (!twoFrames && !star)
            continue;
        DibPicture p;
        std::string why;
        ASSERT_TRUE(DrawBitmapEntry(e, p, &why)) << why;
        if (twoFrames) {
            ++buttons;
            // Two frames share the height with one separator row: a height of 41 gives (41 + 1) /
            // 2 - 1 = 20 rows, and the second frame starts at row 21.
            const int32_t fh = (p.height + 1) / 2 - 1;
            size_t differing = 0;
            // Rows are compared at a distance of fh + 1, which steps over the separator. One
            // differing pixel is enough to pass.
            for (int32_t y = 0; y < fh; ++y)
                for (int32_t x = 0; x < p.width; ++x)
                    differing += pixel(p, x, y) != pixel(p, x, y + fh + 1);
            EXPECT_GT(differing, 0u) << "the pressed frame is the released one";
            continue;
        }
        ++stars;
        // Runs of star colour along the middle row.
        int32_t runs = 0;
        // A star is counted where a lit pixel follows an unlit one, so stars that touched on this
        // row would merge into one run and fail the count below.
        bool in = false;
        for (int32_t x = 0; x < p.width; ++x) {
            const bool lit = pixel(p, x, p.height / 2) != kBitmapKey;
            runs += lit && !in;
            in = lit;
        }
        // The fifth character of the file name is the number of stars, and both the runs and the
        // width are held to it.
        EXPECT_EQ(runs, e.name[4] - '0');
        // The list indents a name by 8 pixels per star short of four: wider stars push names apart.
        EXPECT_EQ(p.width, 8 * (e.name[4] - '0'));
    }
    // The totals are exact, so adding or removing such a button or star in the manifest means
    // changing them here as well.
    EXPECT_EQ(buttons, 23u); // OK, Cancel, six tabs, defaults, four water levels, ten gauge steps
    EXPECT_EQ(stars, 8u);
}

// The logo's version read-out stands at y 586 of the 600-line design screen: its digits must end
// above the bottom edge.
TEST(BitmapManifest, TheLogosVersionDigitsFitAboveTheScreensBottomEdge)
{
    bool found = false;
    for (const BitmapEntry& e : SampleManifest())
        if (e.archive == "logo" && e.name == "verdigits.bmp") {
            found = true;
            // The strip has eleven frames with a separator row between neighbours. At a height of
            // 164, 165 / 11 - 1 gives digits 14 rows high, which end exactly at 600; a taller
            // strip would run off the screen.
            EXPECT_LE(586 + (e.height + 1) / 11 - 1, 600);
        }
    EXPECT_TRUE(found);
}
