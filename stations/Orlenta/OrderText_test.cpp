/*
 * Checks that a refused label format falls back to the built-in wording and that overlong parts
 * are cut to the buffer with the terminator kept.
 */
#include "stations/Orlenta/OrderText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(OrderTextTest, ATextFormatIsUsedOnlyWithTheFourConversionsInOrder)
{
    struct Case {
        const char* format;
        const char* expected;
    } const cases[] = {
        {"%s %d: %s at %s", "Tube 3: Mk48 at B02"},
        {"Fire %s%d (%s) on %s, 100%%", "Fire Tube3 (Mk48) on B02, 100%"},
        {"%s %d: %s", "Tube 3: Mk48 at B02"},        // too few: the built-in form
        {"%s %s: %s at %s", "Tube 3: Mk48 at B02"},  // wrong order
        {"%s %d: %s at %s %n", "Tube 3: Mk48 at B02"},
        {"%s %d: %s at %s %s", "Tube 3: Mk48 at B02"},
        {"%08s %d: %s at %s", "Tube 3: Mk48 at B02"}, // flags and widths are refused
        {"", "Tube 3: Mk48 at B02"},
        {nullptr, "Tube 3: Mk48 at B02"},
    };
    for (const Case& c : cases) {
        char out[256];
        FormatTargetOrder(out, sizeof out, c.format, "Tube", 3, "Mk48", "B02");
        EXPECT_STREQ(out, c.expected) << (c.format ? c.format : "(null)");
    }
}

TEST(OrderTextTest, LongPartsAreCutAtTheBuffer)
{
    const std::string weapon(600, 'W');
    char out[256];
    // Filled with 'x' so that no zero byte is there by chance: a length of 255 shows that the
    // formatter itself ended the text in the last of the 256 bytes.
    std::memset(out, 'x', sizeof out);
    FormatTargetOrder(out, sizeof out, "%s %d: %s at %s", "Tube", 1, weapon.c_str(), "B02");
    EXPECT_EQ(std::strlen(out), 255u);
    FormatStationOrder(out, sizeof out, weapon.c_str(), 1, "Mk48");
    EXPECT_EQ(std::strlen(out), 255u);
    // Four bytes hold three characters and the terminator, so "Tube 12: Mk48" is cut to "Tub".
    char tiny[4];
    FormatStationOrder(tiny, sizeof tiny, "Tube", 12, "Mk48");
    EXPECT_STREQ(tiny, "Tub");
}

} // namespace
