// The controls' strips: manifest checks of frame counts and sizes, separator rows, the looks of
// each frame, and glyphs drawn through FreeType.
#include "tools/bitmapgen/ControlStrips.h"

#include <gtest/gtest.h>

#include "tools/bitmapgen/BitmapGen.h"

namespace {

BitmapEntry Strip(const char* name, int32_t w, int32_t h, const char* shape)
{
    BitmapEntry e;
    e.archive = "shared";
    e.name = name;
    e.width = w;
    e.height = h;
    e.shape = shape;
    return e;
}

DibPicture Draw(const BitmapEntry& e)
{
    DibPicture p;
    std::string why;
    EXPECT_TRUE(DrawBitmapEntry(e, p, &why)) << why;
    return p;
}

// Pixels of the frame (fw x fh at row top) that differ between two pictures.
int32_t Differences(const DibPicture& a, int32_t topA, const DibPicture& b, int32_t topB, int32_t fw, int32_t fh)
{
    int32_t n = 0;
    for (int32_t y = 0; y < fh; ++y)
        for (int32_t x = 0; x < fw; ++x)
            n += PixelAt(a, x, topA + y) != PixelAt(b, x, topB + y);
    return n;
}

int32_t Brightness(uint32_t c) { return static_cast<int32_t>((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)); }

} // namespace

TEST(ControlStrips, TheManifestChecksFramesAndSizes)
{
    struct Case {
        const char* line;
        const char* why; // empty: accepted
    };
    const Case cases[] = {
        {"shared up.bmp 20 62 - - arrows:up", ""},
        {"shared up.bmp 20 62 - - arrows:red-left", ""},
        {"shared up.bmp 20 60 - - arrows:up", "line 1: a strip of 3 frames is 3 x (frame height + 1) - 1 high"},
        {"shared up.bmp 20 62 3 3 arrows:up", "line 1: a control bitmap has no hot spot"},
        {"shared up.bmp 20 62 - - arrows:sideways", "line 1: arrows need a direction: up, down, left or right (red-... for the red skin)"},
        {"shared l.bmp 10 21 - - light:blue", "line 1: a light is green, yellow or red"},
        {"shared b.bmp 90 86 - - labels:3:", "line 1: labels need FRAMES:TEXT, 1 to 8 frames and a text ('_' for a space)"},
        {"shared b.bmp 90 86 - - labels:9:Go", "line 1: labels need FRAMES:TEXT, 1 to 8 frames and a text ('_' for a space)"},
        {"shared b.bmp 90 86 - - labels:3:Go", ""},
        {"logo d.bmp 16 274 - - digitstrip", ""},
        {"logo d.bmp 16 275 - - digitstrip", "line 1: a strip of 11 frames is 11 x (frame height + 1) - 1 high"},
        {"shared t.bmp 20 30 - - thumb:x", "line 1: thumb needs v or h"},
    };
    for (const Case& c : cases) {
        std::vector<BitmapEntry> entries;
        std::string why;
        const bool ok = ParseBitmapManifest(c.line, entries, &why);
        EXPECT_EQ(ok, c.why[0] == 0) << c.line;
        if (!ok) {
            EXPECT_EQ(why, c.why);
        }
    }
}

TEST(ControlStrips, FramesAreSeparatedByOneRowAndLookDifferent)
{
    const DibPicture arrows = Draw(Strip("up.bmp", 20, 62, "arrows:up"));
    // Rows 20 and 41 separate the three 20-pixel frames.
    for (int32_t x = 0; x < 20; ++x) {
        EXPECT_EQ(PixelAt(arrows, x, 20), PixelAt(arrows, 0, 41));
        EXPECT_NE(PixelAt(arrows, x, 20), kBitmapKey);
    }
    EXPECT_GT(Differences(arrows, 0, arrows, 21, 20, 20), 20);   // pressed: sunken and shifted
    EXPECT_GT(Differences(arrows, 0, arrows, 42, 20, 20), 10);   // disabled: grey arrow
    const DibPicture down = Draw(Strip("down.bmp", 20, 62, "arrows:down"));
    EXPECT_GT(Differences(arrows, 0, down, 0, 20, 20), 10);       // the arrow points the other way
    const DibPicture red = Draw(Strip("redup.bmp", 20, 62, "arrows:red-up"));
    EXPECT_GT(Differences(arrows, 0, red, 0, 20, 20), 100);       // another skin

    const DibPicture light = Draw(Strip("g.bmp", 10, 21, "light:green"));
    EXPECT_GT(Brightness(PixelAt(light, 5, 11 + 5)), Brightness(PixelAt(light, 5, 5))); // lit is brighter
    EXPECT_EQ(PixelAt(light, 0, 0), kBitmapKey);                                        // round on the key
}

TEST(ControlStrips, LabelsAndDigitsAreDrawnFromTheFont)
{
    const DibPicture fire = Draw(Strip("fire.bmp", 90, 86, "labels:3:Fire"));
    const DibPicture blank = Draw(Strip("blank.bmp", 90, 86, "labels:3:_"));
    EXPECT_GT(Differences(fire, 0, blank, 0, 90, 28), 30); // the word is there
    const DibPicture digits = Draw(Strip("d.bmp", 16, 274, "digitstrip"));
    for (int32_t k = 1; k < 11; ++k)
        EXPECT_GT(Differences(digits, 0, digits, k * 25, 16, 24), 10) << k; // every glyph differs from '0'
    EXPECT_EQ(PixelAt(digits, 0, 0), 0u);                                    // on black

    DibPicture p;
    std::string why;
    EXPECT_FALSE(DrawBitmapEntry(Strip("x.bmp", 90, 86, "labels:3:Go"), p, &why, "/no/such/folder"));
    EXPECT_NE(why.find("cannot load"), std::string::npos);
}
