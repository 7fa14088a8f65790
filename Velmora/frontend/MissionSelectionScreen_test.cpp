// The mission selection's boat box: each boat numbered, starred while its class is open, and the
// player who claimed it.
#include "Velmora/frontend/MissionSelectionScreen.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "Velmora/shell/TextCatalog.h"
#include "Velmora/shell/TextLookup.h"

namespace {

struct LabelCase {
    const char* what;
    int32_t value;
    const char* player;
    const char* label;
};

void ExpectLabels(const std::vector<LabelCase>& cases)
{
    for (const LabelCase& c : cases)
        EXPECT_EQ(DrivableLabel(2, c.value, c.player), c.label) << c.what;
}

void WriteCatalog(const char* source)
{
    std::vector<uint8_t> catalog;
    ASSERT_TRUE(CompileTextCatalog(source, catalog, nullptr));
    std::ofstream("SelectionTexts.cat", std::ios::binary)
        .write(reinterpret_cast<const char*>(catalog.data()), static_cast<std::streamsize>(catalog.size()));
    FreeTextLibrary();
    ASSERT_TRUE(LoadTextLibrary("SelectionTexts.dll"));
}

TEST(DrivableLabel, NumbersTheBoatsWithTheBuiltInTexts)
{
    FreeTextLibrary();
    // The sample's SSX9 class holds the Haldor (100) and the Sable (101): neither names the boat.
    ExpectLabels({
        {"a boat of a fixed class", 100, "", "Controllable Sub #2"},
        {"another record, the same label", 101, "", "Controllable Sub #2"},
        {"a class still open", -100, "", "* Controllable Sub #2"},
        {"a claim", 101, "Mira", "Controllable Sub #2  (Mira)"},
        {"a claim of an open class", -4321, "Mira", "* Controllable Sub #2  (Mira)"},
        {"a player's name is no format", 100, "%s%n", "Controllable Sub #2  (%s%n)"},
    });
}

TEST(DrivableLabel, TakesTheCatalogsTextsWhenTheyFormatTheNumberAlone)
{
    WriteCatalog("1410 \"* Boat %d\"\n1411 \"Boat %d\"\n");
    ExpectLabels({
        {"the catalog's text", 100, "", "Boat 2"},
        {"the catalog's open text", -100, "", "* Boat 2"},
        {"a claim after the catalog's text", 100, "Mira", "Boat 2 (Mira)"},
    });
    // Texts that would take other arguments than the number: the built-in ones.
    WriteCatalog("1410 \"* Boat %s\"\n1411 \"Boat %d of %d\"\n");
    ExpectLabels({
        {"a text with a string conversion", -100, "", "* Controllable Sub #2"},
        {"a text with two numbers", 100, "", "Controllable Sub #2"},
    });
    FreeTextLibrary();
}

} // namespace
