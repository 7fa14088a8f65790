// The reference book's generated pieces: photos that the game's JPEG loader reads back at their
// size, and link lines whose values cannot break out of their quotes.
#include "tools/refgen/RefGen.h"

#include <gtest/gtest.h>

#include "dibutils/GxServices.h"
#include "dibutils/dibUtils.h"

namespace {

TEST(RefGenPhoto, EverySilhouetteDecodesAtItsSize)
{
    GxServices services;
    for (int32_t category : {0, 1, 2, 4, 8}) {
        SCOPED_TRACE(category);
        std::vector<uint8_t> jpeg;
        ASSERT_TRUE(EncodeSilhouetteJpeg(category, 7, 120, 75, jpeg));
        DibPicture picture;
        ASSERT_TRUE(DecodeJpeg(services, jpeg.data(), jpeg.size(), "x.jpg", true, picture));
        EXPECT_EQ(picture.width, 120);
        EXPECT_EQ(picture.height, 75);
    }
    std::vector<uint8_t> none;
    EXPECT_FALSE(EncodeSilhouetteJpeg(1, 0, 0, 10, none));
    EXPECT_FALSE(EncodeSilhouetteJpeg(1, 0, 10, 100000, none));
}

TEST(RefGenLinks, DatabaseNamesStayInsideTheirQuotes)
{
    RefGenEntry e;
    e.page = "A.txt";
    e.photo = "A.jpg";
    e.databaseName = "Bad\"<Name>";
    e.title = "Title <b>";
    e.flag = 1;
    EXPECT_EQ(ReferenceLinkLine(e), "<FONT=\"fru_plain.bmp\" COLOR=0 255 0 LINK=\"A.txt\",\"A.jpg\",\"Bad  Name \" FLAG=1>Title  b \n<end>");
}

} // namespace
