// Hex digits and names shown on a terminal.
#include "platform/Text.h"

using namespace platform;

TEST(Text, HexDigits)
{
    const struct {
        char c;
        int value;
    } cases[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'F', 15}, {'g', -1}, {'G', -1}, {'/', -1}, {':', -1}, {'\0', -1}, {'\xff', -1}};
    for (const auto& c : cases)
        EXPECT_EQ(HexDigitValue(c.c), c.value) << int(c.c);
}

TEST(Text, PrintableNamesLetNoControlThrough)
{
    using namespace std::string_literals;
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"map.bmp", "map.bmp"},
        {"cursor\\arrow BMP~", "cursor\\arrow BMP~"},
        {"\x1b[2Jwiped", "\\x1B[2Jwiped"},
        {"two\nlines\r", "two\\x0Alines\\x0D"},
        {"nul\0byte"s, "nul\\x00byte"},
        {"del\x7f", "del\\x7F"},
        {"csi\x9b" "31m", "csi\\x9B31m"},
        {"caf\xc3\xa9", "caf\\xC3\\xA9"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrintableName(c.name), c.shown);
}
