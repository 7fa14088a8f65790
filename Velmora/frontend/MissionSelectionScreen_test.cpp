// The mission selection's boat box: each boat by its name and class.
#include "Velmora/frontend/MissionSelectionScreen.h"

#include <gtest/gtest.h>

#include "Velmora/db/GameDatabase.h"
#include "platform/Paths.h"

namespace {

TEST(DrivableLabel, NamesTheBoatAndItsClass)
{
    GameDatabase db;
    db.SetErrorCallback([](int32_t, int32_t, const char*, int32_t, const char*, int32_t) {});
    ASSERT_TRUE(db.Load(platform::JoinPath(VELMORA_BINARY_DIR, "sample").c_str()));
    struct Case {
        const char* what;
        const GameDatabase* database;
        int32_t value;
        const char* uniqueName;
        const char* player;
        const char* label;
    };
    // The sample's SSX9 class holds the Haldor (100) and the Sable (101).
    const Case cases[] = {
        {"a boat of its mission's class", &db, 100, "Haldor", "", "Haldor (SSX9)"},
        {"the class chosen, not the mission's name", &db, 101, "Haldor", "", "Sable (SSX9)"},
        {"a class still open", &db, -100, "Haldor", "", "* Haldor (SSX9)"},
        {"a claim", &db, 101, "Haldor", "Mira", "Sable (SSX9)  (Mira)"},
        {"a record the database lacks", &db, 4321, "Varn", "", "Varn"},
        {"no database", nullptr, 100, "Haldor", "", "Haldor"},
        {"nothing names it", &db, 4321, nullptr, "", "Controllable Sub #2"},
        {"nothing names it, class open", nullptr, -4321, "", "Mira", "* Controllable Sub #2  (Mira)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DrivableLabel(c.database, 2, c.value, c.uniqueName, c.player), c.label) << c.what;
}

} // namespace
