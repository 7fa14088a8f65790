// The dialogs' frame pieces: the rings of each piece, the pieces meeting at their joins, the
// tile, and the refusals of the manifest.
#include <cstring>

#include "tools/bitmapgen/BitmapGen.h"

namespace {

DibPicture Draw(const std::string& shape, int32_t w = 12, int32_t h = 12)
{
    std::vector<BitmapEntry> entries;
    std::string why;
    const std::string line = "shared piece.bmp " + std::to_string(w) + " " + std::to_string(h) + " - - " + shape + "\n";
    EXPECT_TRUE(ParseBitmapManifest(line, entries, &why)) << why;
    DibPicture pic;
    if (!entries.empty()) {
        EXPECT_TRUE(DrawBitmapEntry(entries[0], pic, &why)) << why;
    }
    return pic;
}

uint32_t At(const DibPicture& p, int32_t x, int32_t y)
{
    uint32_t c = 0;
    std::memcpy(&c, &p.pixels[static_cast<size_t>(y) * p.pitch + 4 * static_cast<size_t>(x)], 4);
    return c;
}

} // namespace

TEST(DialogFrames, PiecesRingTheOutsideAndMeetAtTheirJoins)
{
    const DibPicture ul = Draw("frame:ul"), um = Draw("frame:um"), ur = Draw("frame:ur"), ml = Draw("frame:ml"), lr = Draw("frame:lr");
    const DibPicture mm = Draw("frame:mm", 32, 32);
    const uint32_t outline = At(ul, 0, 0);
    // The outline runs along the outer edges only.
    EXPECT_EQ(At(um, 5, 0), outline);
    EXPECT_NE(At(um, 5, 1), outline);
    EXPECT_EQ(At(lr, 11, 11), outline);
    EXPECT_EQ(At(lr, 11, 0), outline);
    EXPECT_EQ(At(ml, 0, 6), outline);
    // Highlight at the top and left, shade at the bottom and right.
    EXPECT_NE(At(um, 5, 1), At(lr, 5, 10));
    // A corner continues the edge beside it: ul's right column is um's left column, ur's left
    // column is um's right one.
    for (int32_t y = 0; y < 12; ++y) {
        EXPECT_EQ(At(ul, 11, y), At(um, 0, y)) << y;
        EXPECT_EQ(At(ur, 0, y), At(um, 11, y)) << y;
        EXPECT_EQ(At(ul, y, 11), At(ml, y, 0)) << y;
    }
    // The tile repeats every 4 pixels in both directions and has no outline.
    for (int32_t i = 0; i < 28; ++i) {
        EXPECT_EQ(At(mm, i, 3), At(mm, i + 4, 3));
        EXPECT_EQ(At(mm, 3, i), At(mm, 3, i + 4));
        EXPECT_NE(At(mm, i, 0), outline);
    }
    // The navy look differs.
    EXPECT_NE(At(Draw("frame:um:navy"), 5, 4), At(um, 5, 4));
}

TEST(DialogFrames, ManifestRefusesUnknownPiecesLooksAndHotSpots)
{
    for (const char* line : {"shared a.bmp 12 12 - - frame:xx\n", "shared a.bmp 12 12 - - frame:ul:pink\n", "shared a.bmp 12 12 - - frame\n",
                             "shared a.bmp 12 12 3 3 frame:ul\n", "shared a.bmp 300 12 - - frame:um\n"}) {
        std::vector<BitmapEntry> entries;
        std::string why;
        EXPECT_FALSE(ParseBitmapManifest(line, entries, &why)) << line;
        EXPECT_FALSE(why.empty());
    }
}
