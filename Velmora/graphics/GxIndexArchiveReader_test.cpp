// The 2D layer's archive reads through real ".ndx"/".grp" archives: selection, member reads
// without regard to case, the archive and folder stacks, and the layer's start-up loads.
#include "Velmora/graphics/GxIndexArchiveReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Velmora/graphics/GxLayer3D3D.h"
#include "Velmora/media/IndexArchive.h"
#include "dibutils/dibUtils.h"
#include "platform/Paths.h"

namespace {

using Members = std::vector<std::pair<std::string, std::string>>;

// folder/name.ndx and .grp holding the members, sorted as the archive tool leaves them.
void WriteArchive(const std::string& folder, const std::string& name, const Members& members)
{
    ASSERT_TRUE(platform::MakeFolders(folder));
    const std::string base = platform::JoinPath(folder, name);
    // AddMemoryToArchive takes no archive name: the members go to the archive opened here, which
    // is closed before the sort finds it again by its base name.
    ASSERT_TRUE(CreateArchive(base.c_str()));
    for (const auto& [member, text] : members)
        ASSERT_TRUE(AddMemoryToArchive(member.c_str(), text.data(), static_cast<uint32_t>(text.size())));
    CloseArchive();
    ASSERT_TRUE(SortArchiveIndex(base.c_str()));
}

// Turns a failed read into the marker text "<missing>", so one comparison covers both content and
// failure, and a member that is present but empty stays distinct from one that is not there.
std::string Read(GxArchiveReader& reader, const char* name)
{
    std::vector<uint8_t> bytes;
    if (!reader.ReadArchiveMember(name, bytes))
        return "<missing>";
    return std::string(bytes.begin(), bytes.end());
}

// Builds three archives in two folders, with "shared" in both under different contents, so that
// the text read tells which folder was used. The archive state belongs to the process and not to
// the reader object, hence the reset both before and after each test.
class IndexReaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetArchives();
        // Enough members that the lookup bisects the sorted index rather than scanning it.
        Members cursors;
        // Each member holds "cursor:" and its own name, so a lookup that lands on a neighbour
        // fails the comparison. The capital in Search.bmp makes byte order and caseless order
        // differ: by bytes it would come before arrow.bmp.
        for (const char* n : {"arrow.bmp", "beam.bmp", "cross.bmp", "grab.bmp", "hand.bmp", "hourglass.bmp", "invalid.bmp",
                              "position.bmp", "rotate.bmp", "Search.bmp", "target.bmp", "zoom.bmp"})
            cursors.emplace_back(n, std::string("cursor:") + n);
        WriteArchive("one", "cursor", cursors);
        WriteArchive("one", "shared", {{"digits.bmp", "one digits"}, {"fru_plain.bmp", "one font"}});
        WriteArchive("two", "Shared", {{"digits.bmp", "two digits"}});
        reader.SetArchiveDirectory("one");
    }
    void TearDown() override { ResetArchives(); }
    GxIndexArchiveReader reader;
};

TEST_F(IndexReaderTest, ReadsMembersOfTheSelectedArchiveWithoutRegardToCase)
{
    EXPECT_EQ(Read(reader, "arrow.bmp"), "<missing>") << "nothing is selected yet";
    ASSERT_TRUE(reader.SelectArchive("CURSOR"));
    // The expected text keeps the spelling the member was stored with, so search.bmp yields
    // cursor:Search.bmp. The refused names are a member of another archive, a name without its
    // extension, an empty name and a path.
    const struct {
        const char* asked;
        const char* expected;
    } cases[] = {
        {"arrow.bmp", "cursor:arrow.bmp"},   {"ARROW.BMP", "cursor:arrow.bmp"},   {"HourGlass.Bmp", "cursor:hourglass.bmp"},
        {"search.bmp", "cursor:Search.bmp"}, {"zoom.bmp", "cursor:zoom.bmp"},     {"beam.bmp", "cursor:beam.bmp"},
        {"digits.bmp", "<missing>"},         {"arrow", "<missing>"},              {"", "<missing>"},
        {"../shared.ndx", "<missing>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Read(reader, c.asked), c.expected) << c.asked;
    // Filled beforehand, so an empty vector after the call has to be the work of the failed read.
    std::vector<uint8_t> bytes{1, 2, 3};
    EXPECT_FALSE(reader.ReadArchiveMember(nullptr, bytes));
    EXPECT_TRUE(bytes.empty());
}

TEST_F(IndexReaderTest, AMissingArchiveKeepsTheCurrentOne)
{
    ASSERT_TRUE(reader.SelectArchive("cursor"));
    // The cast gives the null the same type as the string literals; with a bare nullptr the
    // element type of the list could not be deduced.
    for (const char* bad : {"nosuch", "cursor.ndx", "../one/cursor", "", static_cast<const char*>(nullptr)})
        EXPECT_FALSE(reader.SelectArchive(bad)) << (bad ? bad : "null");
    EXPECT_EQ(Read(reader, "hand.bmp"), "cursor:hand.bmp");
    ASSERT_TRUE(reader.SelectArchive("shared"));
    EXPECT_EQ(Read(reader, "hand.bmp"), "<missing>");
    EXPECT_EQ(Read(reader, "Digits.bmp"), "one digits");
}

TEST_F(IndexReaderTest, PushArchiveLeavesNoneSelectedUntilPopped)
{
    ASSERT_TRUE(reader.SelectArchive("cursor"));
    reader.PushArchive();
    EXPECT_EQ(Read(reader, "arrow.bmp"), "<missing>");
    ASSERT_TRUE(reader.SelectArchive("shared"));
    // The second push saves shared on top of cursor. The selection that follows is dropped by the
    // first pop, so the two pops bring back shared and then cursor.
    reader.PushArchive();
    ASSERT_TRUE(reader.SelectArchive("cursor"));
    reader.PopArchive();
    EXPECT_EQ(Read(reader, "fru_plain.bmp"), "one font");
    reader.PopArchive();
    EXPECT_EQ(Read(reader, "arrow.bmp"), "cursor:arrow.bmp");
    reader.PopArchive(); // one pop too many changes nothing
    EXPECT_EQ(Read(reader, "arrow.bmp"), "cursor:arrow.bmp");
}

TEST_F(IndexReaderTest, TheFolderStackChoosesWhereArchivesAreFound)
{
    reader.PushArchiveDirectory();
    reader.SetArchiveDirectory("two");
    ASSERT_TRUE(reader.SelectArchive("shared"));
    EXPECT_EQ(Read(reader, "digits.bmp"), "two digits");
    EXPECT_FALSE(reader.SelectArchive("cursor")) << "folder two has no cursor archive";
    reader.PopArchiveDirectory();
    // The name is looked up in the folder that is current at the time of the select, so the same
    // "shared" now gives the text from folder one.
    ASSERT_TRUE(reader.SelectArchive("shared"));
    EXPECT_EQ(Read(reader, "digits.bmp"), "one digits");
    ASSERT_TRUE(reader.SelectArchive("cursor"));
    EXPECT_EQ(Read(reader, "rotate.bmp"), "cursor:rotate.bmp");
}

// A 24-bit BMP of one colour (0x00BBGGRR) with the top-left pixel black.
std::string Bitmap(int w, int h, uint32_t colour)
{
    DibPicture p;
    p.width = w;
    p.height = h;
    p.bitsPerPixel = 32;
    p.pitch = 4 * w;
    p.pixels.resize(static_cast<size_t>(4 * w * h));
    // Starting at 1 leaves pixel 0 with the zeros that resize wrote, which makes the black
    // top-left pixel.
    for (int i = 1; i < w * h; ++i)
        std::memcpy(&p.pixels[static_cast<size_t>(4 * i)], &colour, 4);
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(EncodeBmp24(p, kPixelMode32, bytes));
    return std::string(bytes.begin(), bytes.end());
}

TEST(IndexReaderLayerTest, TheLayerTakesItsCursorAndDigitsFromItsServicesArchives)
{
    ResetArchives();
    WriteArchive("gfx", "cursor", {{"ARROW.BMP", Bitmap(12, 19, 0xFF00FF)}, {"hourglass.bmp", Bitmap(16, 21, 0xFFFFFF)}});
    // Ten glyphs of 9 by 15 pixels side by side make the 90 by 15 sheet that Flip cuts its digits
    // from. 0x00FFFF is full green and red, so the glyphs are yellow.
    WriteArchive("gfx", "shared", {{"digits.bmp", Bitmap(90, 15, 0x00FFFF)}});
    GxIndexArchiveReader reader;
    struct Reset {
        ~Reset() { ResetArchives(); }
    } reset; // also when an assertion ends the test early
    reader.SetArchiveDirectory("gfx");
    {
        GxLayer3D3D layer(true);
        const DisplayChoice choice{0, 0, 1};
        GxServices services{&reader};
        // A fixed position stands in for the real mouse, so the pixels around 400, 300 can be
        // checked by number.
        services.cursorPosition = [](int32_t& x, int32_t& y) {
            x = 400;
            y = 300;
            return true;
        };
        ASSERT_TRUE(layer.Init(nullptr, true, &choice, services)) << layer.LastError();
        ASSERT_NE(layer.CursorImage(), nullptr);
        EXPECT_EQ(layer.CursorImage()->width, 12);
        EXPECT_EQ(layer.CursorImage()->height, 19);
        ASSERT_TRUE(layer.LockImage(layer.CursorImage()));
        // Index 1 is the second pixel of the top row, magenta in the bitmap, and it has to arrive
        // as the layer's colour key for the transparent copy to skip it.
        EXPECT_EQ(reinterpret_cast<const uint16_t*>(layer.CursorImage()->pixels)[1], layer.ColourKey());
        layer.UnlockImage(layer.CursorImage());
        layer.SetCursor("hourglass.bmp", false);
        ASSERT_NE(layer.CursorImage(), nullptr);
        EXPECT_EQ(layer.CursorImage()->width, 16);
        EXPECT_EQ(layer.CursorHotSpot().x, 8);
        EXPECT_EQ(layer.CursorHotSpot().y, 10);
        // One frame shows the frame counter's "0" glyph at the top left and the arrow, whose
        // key-coloured pixels leave the blue screen showing, at the cursor's place.
        layer.SetCursor("arrow.bmp", false);
        layer.SetFpsOverlay(true);
        GxImage3* screen = layer.LockScreen();
        // In 0x00BBGGRR order this is blue, which the presented frame, in 0x00RRGGBB order, shows
        // as 0x0000F0 after masking.
        layer.SetBackColor(0xFF0000);
        layer.FillRectangle(screen, 0, 0, layer.ScreenWidth() - 1, layer.ScreenHeight() - 1);
        layer.UnlockScreen();
        // Switched on before Flip, because the frame to be kept is the one Flip presents.
        layer.Renderer()->Device()->SetKeepPresentedFrame(true);
        layer.Flip();
        std::vector<uint32_t> frame;
        int w = 0, h = 0;
        ASSERT_TRUE(layer.Renderer()->Device()->GetPresentedFrame(frame, w, h));
        ASSERT_EQ(w, 800);
        // The mask drops the low four bits of each channel, so a full channel compares equal
        // whether a 16-bit screen gives it back as 0xF8 or 0xFF.
        auto at = [&](int x, int y) { return frame[static_cast<size_t>(y * w + x)] & 0xF0F0F0; }; // 0x00RRGGBB
        EXPECT_EQ(at(0, 0), 0x000000u);
        EXPECT_EQ(at(1, 0), 0xF0F000u) << "yellow digit pixel";
        EXPECT_EQ(at(400, 300), 0x000000u) << "the arrow's hot spot pixel";
        EXPECT_EQ(at(401, 300), 0x0000F0u) << "transparent cursor pixel";
        // The arrow is 12 pixels wide and covers x 400 to 411, so this pixel lies beside it.
        EXPECT_EQ(at(420, 300), 0x0000F0u);
        // The layer brackets its loads: nothing stays selected afterwards.
        EXPECT_EQ(Read(reader, "digits.bmp"), "<missing>");
        EXPECT_EQ(Read(reader, "hourglass.bmp"), "<missing>");
    }
}

} // namespace
