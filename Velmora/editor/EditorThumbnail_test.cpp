// The mission area's thumbnail: what it shows, the palette words the BITMAP block carries in
// either 16-bit format, and that a mission the editor wrote keeps it byte for byte.
#include "Velmora/editor/EditorThumbnail.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "Velmora/editor/EditorTesting.h"
#include "Velmora/missions/ScenarioBitmap.h"

namespace {

class ThumbnailTest : public EditorTest {
protected:
    // The 256 palette words of the mission text's BITMAP block.
    static std::vector<uint32_t> PaletteWords(const std::string& text)
    {
        std::vector<uint32_t> words;
        const size_t at = text.find("PALETTE\n");
        if (at == std::string::npos)
            return words;
        std::istringstream in(text.substr(at + 8));
        std::string word;
        while (words.size() < 256 && in >> word)
            words.push_back(static_cast<uint32_t>(std::stoul(word, nullptr, 16)));
        return words;
    }
    std::string TextWith(std::unique_ptr<ScenarioBitmap> thumbnail)
    {
        document->thumbnail = std::move(thumbnail);
        return document->BuildMissionText();
    }
};

TEST_F(ThumbnailTest, TheAreaIsDrawnSeaToLandAcrossTheWholePicture)
{
    std::unique_ptr<ScenarioBitmap> a = RenderAreaThumbnail(solution, true);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->width, 100);
    EXPECT_EQ(a->height, 100);
    EXPECT_EQ(a->bitsPerPixel, 8);
    // Land from column 80 of 101: the last fifth of the picture, every row.
    auto at = [&](int x, int y) { return a->pixels[static_cast<size_t>(y) * a->pitch + x]; };
    for (int y : {2, 50, 97}) {
        EXPECT_NE(a->palette[at(10, y)], a->palette[at(95, y)]) << y;
        EXPECT_EQ(a->palette[at(10, y)], a->palette[at(40, y)]) << y;
    }
    // Blue sea, and the same picture from the same area.
    const uint16_t sea = a->palette[at(10, 50)];
    EXPECT_GT(sea & 31, (sea >> 11) & 31);
    std::unique_ptr<ScenarioBitmap> b = RenderAreaThumbnail(solution, true);
    ASSERT_TRUE(b);
    EXPECT_EQ(a->pixels, b->pixels);
}

TEST_F(ThumbnailTest, PaletteWordsFollowTheChosenPixelFormat)
{
    const struct {
        bool rgb565;
        uint32_t bits;
    } cases[] = {{true, 0xF8FCF8}, {false, 0xF8F8F8}};
    std::vector<uint32_t> words[2];
    for (int i = 0; i < 2; ++i) {
        EditorServices services = document->Services();
        services.rgb565 = cases[i].rgb565;
        document = std::make_unique<EditorDocument>(view.get(), services);
        const std::string text = TextWith(RenderAreaThumbnail(solution, cases[i].rgb565));
        EXPECT_NE(text.find("BITMAP 100 100 8 0\nPALETTE\n"), std::string::npos) << text.substr(0, 400);
        words[i] = PaletteWords(text);
        ASSERT_EQ(words[i].size(), 256u);
        for (uint32_t w : words[i])
            EXPECT_EQ(w & ~cases[i].bits, 0u) << std::hex << w << " " << cases[i].rgb565;
    }
    // The same colours, the five-bit green dropping its lowest bit only.
    bool sixBitGreen = false;
    for (size_t e = 0; e < 256; ++e) {
        EXPECT_EQ(words[1][e], words[0][e] & 0xF8F8F8) << e;
        sixBitGreen |= (words[0][e] & 0x400) != 0;
    }
    EXPECT_TRUE(sixBitGreen);
}

TEST_F(ThumbnailTest, AnOpenedMissionWritesTheThumbnailOfItsAreaAndSavesAgainByteForByte)
{
    for (bool rgb565 : {true, false}) {
        EditorServices services = document->Services();
        services.rgb565 = rgb565;
        // The area loads when the reader meets LATLONG, as the editor map loads it.
        services.loadArea = [](EditorDocument& d) { d.RenderThumbnail(); };
        document = std::make_unique<EditorDocument>(view.get(), services);
        // A mission with a picture of its own: the editor's rendering of the area replaces it.
        std::string source = "VERSION 2\nLATLONG 57.000000 5.000000\n;\nBITMAP 4 1 8 0\nPALETTE\n";
        for (int i = 0; i < 256; ++i)
            source += i % 28 == 27 ? " 00f800f8\n" : " 00f800f8";
        source += "\n\n 01020304\n";
        ASSERT_TRUE(document->LoadFromMemory(source.data(), source.size(), "m.mu", false, false));
        ASSERT_TRUE(document->thumbnail);
        const std::string first = document->BuildMissionText();
        EXPECT_NE(first.find("BITMAP 100 100 8 0\n"), std::string::npos);
        EXPECT_EQ(first.find("BITMAP 4 1"), std::string::npos);
        ASSERT_TRUE(document->LoadFromMemory(first.data(), first.size(), "m.mu", false, false));
        EXPECT_EQ(document->BuildMissionText(), first) << rgb565;
        // Without a rendered area a picture read from the file goes back unchanged.
        document->thumbnail.reset();
        EXPECT_EQ(document->BuildMissionText(), first) << rgb565;
    }
}

} // namespace
