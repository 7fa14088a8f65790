// ".sdf" files: exact bytes, round trips and refusal of damaged files.
#include "Velmora/command/StationDefinitionFile.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Pins the written bytes, the round trip, the refusal of damaged input and the path rule. Element
// supplies widgets whose position, size and minimum all differ, so that two swapped fields show
// up, and Le32 builds the expected fields without the writer. The damage tests start from a good
// file and change one place at a time, so each refusal has a single cause.
WidgetDefinition Element(int32_t id, int32_t type, const char* text)
{
    WidgetDefinition d{};
    d.id = id;
    d.type = type;
    d.text = text;
    d.x = 10;
    d.y = 20;
    d.width = 30;
    d.height = 40;
    d.style = 2;
    d.toolTip = 7;
    d.colour = 0x00112233;
    d.colour2 = 0x00445566;
    d.minimum = -5;
    return d;
}

// Takes 64-bit values so that -5 and unsigned patterns fit one list; each gives its low four
// bytes, lowest first, so -5 becomes FB FF FF FF.
std::vector<uint8_t> Le32(std::initializer_list<int64_t> values)
{
    std::vector<uint8_t> out;
    for (int64_t v : values)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
    return out;
}

TEST(StationDefinitionFile, WritesTheThirtyTwoBitLayoutWithAddressesAsZero)
{
    static int32_t tips[] = {1, 2};
    WidgetDefinition readout = Element(501, 11, "0");
    readout.widget = &readout;           // an address: written as 0
    readout.parameter = 0x12345678;      // a parameter block of a read-out: written as 0
    readout.maximum = 999;               // a read-out's maximum: kept
    readout.clickSound = "click.wav";    // written as 0
    WidgetDefinition button = Element(502, 5, nullptr);
    button.maximum = reinterpret_cast<intptr_t>(tips); // a tip list: written as 0
    // Looks like a number, but type 5 has none in this field, so 0 is expected.
    button.parameter = 1;
    const WidgetDefinition elements[] = {readout, button};
    std::vector<uint8_t> bytes;
    WriteStationDefinitions(elements, 2, nullptr, 0, "BKG.bmp", "grp", bytes);

    // No ids and two elements. Each list below is one record of eighteen fields, 72 bytes.
    std::vector<uint8_t> expected = Le32({0, 2});
    for (const auto& fields : {Le32({0, 501, 10, 20, 30, 40, 2, 0, 7, 11, 0x00112233, 0x00445566, 0, 0, 999, -5, 0, 0}),
                               Le32({0, 502, 10, 20, 30, 40, 2, 0, 7, 5, 0x00112233, 0x00445566, 0, 0, 0, -5, 0, 0})})
        expected.insert(expected.end(), fields.begin(), fields.end());
    // All texts come after both records; the button's null text is a bare length of 0.
    for (const char* text : {"0", "", "BKG.bmp", "grp"}) {
        const auto length = Le32({static_cast<int64_t>(std::strlen(text))});
        expected.insert(expected.end(), length.begin(), length.end());
        expected.insert(expected.end(), text, text + std::strlen(text));
    }
    EXPECT_EQ(bytes, expected);
}

TEST(StationDefinitionFile, ReadsBackWhatItWrote)
{
    IDDefinition ids[2]{};
    std::strcpy(ids[0].name, "DLLACTION_SAMPLE_PRESS");
    ids[0].id = ids[0].value = 9991;
    std::strcpy(ids[0].description, "press");
    std::memset(ids[1].name, 'x', sizeof ids[1].name); // no terminator: cut to 255 characters
    ids[1].id = 3;
    WidgetDefinition text = Element(1, 1, "Label");
    text.parameter = 1; // type 1 reads a number here
    // The null text must come back as null, and neither type 5 nor type 17 keeps a parameter.
    const WidgetDefinition elements[] = {text, Element(2, 5, "BUTTON.bmp"), Element(3, 17, nullptr)};
    std::vector<uint8_t> bytes;
    // The null screen graphic is written as length 0 and is expected back as null.
    WriteStationDefinitions(elements, 3, ids, 2, nullptr, "sample", bytes);

    StationDefinitions read;
    std::string error;
    ASSERT_TRUE(ReadStationDefinitions(bytes.data(), bytes.size(), read, &error)) << error;
    ASSERT_EQ(read.ids.size(), 2u);
    EXPECT_STREQ(read.ids[0].name, "DLLACTION_SAMPLE_PRESS");
    EXPECT_EQ(read.ids[0].value, 9991);
    EXPECT_STREQ(read.ids[0].description, "press");
    EXPECT_EQ(std::strlen(read.ids[1].name), 255u);
    ASSERT_EQ(read.widgets.size(), 3u);
    EXPECT_STREQ(read.widgets[0].text, "Label");
    EXPECT_EQ(read.widgets[0].parameter, 1);
    EXPECT_STREQ(read.widgets[1].text, "BUTTON.bmp");
    EXPECT_EQ(read.widgets[2].text, nullptr);
    EXPECT_EQ(read.widgets[1].widget, nullptr);
    EXPECT_EQ(read.widgets[1].minimum, -5);
    EXPECT_EQ(read.widgets[1].colour2, 0x00445566u);
    EXPECT_EQ(read.screenGraphic, nullptr);
    EXPECT_STREQ(read.graphicsGroup.get(), "sample");

    std::vector<uint8_t> again;
    WriteStationDefinitions(read.widgets.data(), 3, read.ids.data(), 2, nullptr, "sample", again);
    std::vector<uint8_t> expected;
    // The ids come from the read in both writes, because the unterminated name was cut on the way.
    // What is compared is therefore the elements and texts: the originals against those read back.
    WriteStationDefinitions(elements, 3, read.ids.data(), 2, nullptr, "sample", expected);
    EXPECT_EQ(again, expected);
}

TEST(StationDefinitionFile, RefusesCountsAndLengthsThatPassTheEnd)
{
    const WidgetDefinition elements[] = {Element(1, 1, "Label"), Element(2, 5, "B.bmp")};
    std::vector<uint8_t> good;
    // Eight bytes of counts, two records of 72 and four texts of 9, 9, 9 and 5 bytes make 184
    // bytes.
    WriteStationDefinitions(elements, 2, nullptr, 0, "S.bmp", "g", good);
    StationDefinitions read;
    // Every cut of the file is refused, never read past.
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_FALSE(ReadStationDefinitions(good.data(), cut, read, nullptr)) << cut;
    struct Case {
        size_t at;
        int64_t value;
    };
    // Offset 152, the length of the first element's text.
    const size_t texts = 8 + 2 * kSdfElementRecordSize;
    // Offset 0 is the id count and 4 the element count. A count of 3 needs 216 bytes where 176
    // follow. 0x40000000 times 72 is 0 in 32 bits, so that case passes only if the size is
    // computed in 64 bits.
    for (const Case& c : {Case{0, -1}, Case{0, 0x7FFFFFFF}, Case{4, -1}, Case{4, 3}, Case{4, 0x40000000}, Case{texts, 1000},
                          Case{texts, 0x7FFFFFFF}}) {
        std::vector<uint8_t> bad = good;
        const auto v = Le32({c.value});
        std::copy(v.begin(), v.end(), bad.begin() + static_cast<ptrdiff_t>(c.at));
        EXPECT_FALSE(ReadStationDefinitions(bad.data(), bad.size(), read, nullptr)) << c.at << " " << c.value;
    }
    // A negative text length means no text.
    std::vector<uint8_t> negative = good;
    const auto minus = Le32({-4});
    // Everything before the first text is kept, then -4 replaces both its length and the five
    // letters of its text.
    std::vector<uint8_t> patched(good.begin(), good.begin() + static_cast<ptrdiff_t>(texts));
    patched.insert(patched.end(), minus.begin(), minus.end());
    patched.insert(patched.end(), good.begin() + static_cast<ptrdiff_t>(texts + 4 + 5), good.end());
    ASSERT_TRUE(ReadStationDefinitions(patched.data(), patched.size(), read, nullptr));
    EXPECT_EQ(read.widgets[0].text, nullptr);
    // Reading this text right shows that the negative length used up its own four bytes and
    // nothing more.
    EXPECT_STREQ(read.widgets[1].text, "B.bmp");
}

TEST(StationDefinitionFile, PathIsTheLowerCasePluginNameWithSdf)
{
    EXPECT_EQ(StationDefinitionPath("interface/SSX9/SONAR.DLL"), "interface/ssx9/sonar.sdf");
    EXPECT_EQ(StationDefinitionPath("SampleStation.DLL"), "samplestation.sdf");
    // Only the first of the two endings is replaced, so the result still ends in ".dll".
    EXPECT_EQ(StationDefinitionPath("A.dll.DLL"), "a.sdf.dll");
    EXPECT_EQ(StationDefinitionPath("Radar.so"), "");
}

} // namespace
