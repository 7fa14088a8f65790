// The reference book's generated pieces: photos that the game's JPEG loader reads back at their
// size, and link lines whose values cannot break out of their quotes.
#include "tools/refgen/RefGen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Velmora/db/GameDatabase.h"
#include "Velmora/frontend/ReferenceData.h"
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

// The game opens the book at an entity's page through the lookup the front end uses; every entity
// of the sample database must find the page its class was filed under, the later entities of a
// class included.
TEST(RefGenBook, EveryEntityFindsItsClassPageByTheGamesLookup)
{
    GameDatabase db;
    if (!db.Load(VELMORA_BINARY_DIR "/sample"))
        GTEST_SKIP() << "no sample install";
    RefGenBook book;
    std::string why;
    ASSERT_TRUE(BuildReferenceBook(db, [](const std::string&) { return false; }, book, &why)) << why;
    int32_t laterOfTheirClass = 0;
    for (int32_t i = 0; i < db.GetEntityCount(); ++i) {
        const EntityRecord* entity = db.GetEntityRecordAt(i);
        ASSERT_NE(entity, nullptr);
        const EntityRecord& filed = ReferenceEntityOf(db, *entity);
        const std::string file = ReferenceContentsFile(GetReferenceCategory(db, &filed), &db);
        if (file.empty() || !db.GetClassRecord(entity->classLink))
            continue;
        laterOfTheirClass += &filed != entity;
        const std::string tag(filed.tagName, strnlen(filed.tagName, sizeof filed.tagName));
        ASSERT_TRUE(book.members.count(file)) << file;
        const std::string text(book.members[file].begin(), book.members[file].end());
        EXPECT_NE(text.find(",\"" + tag + "\" FLAG="), std::string::npos) << tag << " in " << file;
    }
    EXPECT_GT(laterOfTheirClass, 0) << "the sample has no class of two entities to show the lookup with";
}

} // namespace
