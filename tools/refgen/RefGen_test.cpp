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
// The book of the sample database (false without a sample install).
bool SampleBook(GameDatabase& db, RefGenBook& book)
{
    if (!db.Load(VELMORA_BINARY_DIR "/sample"))
        return false;
    std::string why;
    EXPECT_TRUE(BuildReferenceBook(db, [](const std::string&) { return false; }, book, &why)) << why;
    return true;
}

TEST(RefGenBook, EveryEntityFindsItsClassPageByTheGamesLookup)
{
    GameDatabase db;
    RefGenBook book;
    if (!SampleBook(db, book))
        GTEST_SKIP() << "no sample install";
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

// A page opens with its class's line from the 3D record; a weapon's figures are those it is
// loaded by (the loadout screen shows the page as the weapon's description), a ship's its hull's.
TEST(RefGenBook, PagesDescribeTheClassAndAWeaponByItsFigures)
{
    GameDatabase db;
    RefGenBook book;
    if (!SampleBook(db, book))
        GTEST_SKIP() << "no sample install";
    struct Case {
        const char* page;
        const char* summary;
        bool weapon;
    };
    // The sample's wake-homing torpedo, its anti-ship missile and the SSX9 boat.
    const Case cases[] = {
        {"VEL53W.txt", "Wake-homing anti-ship torpedo", true},
        {"GJALL.txt", "Tube-launched anti-ship missile", true},
        {"SSX9.txt", "Veltmark attack submarine", false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(book.members.count(c.page)) << c.page;
        const std::string text(book.members[c.page].begin(), book.members[c.page].end());
        const size_t summary = text.find(c.summary), cls = text.find("Class: ");
        EXPECT_NE(summary, std::string::npos) << c.page;
        EXPECT_LT(summary, cls) << c.page << ": the class's line comes first";
        EXPECT_EQ(text.find("Warhead: ") != std::string::npos, c.weapon) << c.page;
        EXPECT_EQ(text.find("Beam: ") != std::string::npos, !c.weapon) << c.page;
        EXPECT_NE(text.find("Top speed: "), std::string::npos) << c.page;
    }
}

} // namespace
