// The radio station's saved record: its exact bytes, the traffic counter kept only with the radio
// mast down, the round trip and the records the reader refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "stations/Radio/RadioSaved.h"

namespace {

// Pins the saved record's layout against a golden file, then checks the round trip and the
// refusals. The tests start from the same mast-down values, so the byte offsets used for damaging
// a record stay fixed.
RadioSaved GoldenRadio()
{
    RadioSaved s;
    s.sweepParameter = 360;
    s.cursor = 47;
    s.contactNumber = 3;
    s.contactLetter = 'E';
    s.readyPending = 1;
    s.radioMastDown = true;
    s.shown = 5;
    s.wireState = 2;
    s.wireMotion = 0;
    return s;
}

TEST(RadioSaved, WritesTheFieldsInTheirOrder)
{
    std::ifstream in(VELMORA_SOURCE_DIR "/stations/Radio/RadioSaved_golden.bin", std::ios::binary);
    // A file that cannot be opened gives an empty vector, so the comparison fails instead of
    // passing unnoticed.
    const std::vector<uint8_t> golden{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(WriteRadioRecord(GoldenRadio()), golden);
    // With the radio mast up the traffic counter is left out.
    RadioSaved up = GoldenRadio();
    up.radioMastDown = false;
    EXPECT_EQ(WriteRadioRecord(up).size(), golden.size() - 4);
}

TEST(RadioSaved, RestoresWhatItSaved)
{
    for (bool down : {true, false}) {
        RadioSaved s = GoldenRadio();
        s.radioMastDown = down;
        const std::vector<uint8_t> block = WriteRadioRecord(s);
        RadioSaved back;
        ASSERT_TRUE(ReadRadioRecord(block.data(), block.size(), back)) << down;
        // The written bytes are compared in place of the fields; shown needs its own check because
        // the writer omits it with the mast up.
        EXPECT_EQ(WriteRadioRecord(back), block);
        EXPECT_EQ(back.shown, down ? 5 : 0);
    }
}

TEST(RadioSaved, RefusedRecordsKeepTheDefaults)
{
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value;
        int bytes;
    };
    // Offsets hold for a mast-down record: the one-byte letter at 12 puts ready at 13, and shown
    // sits at 18.
    const Case cases[] = {
        {"cursor 360", 4, 360, 4},     {"cursor -1", 4, 0xFFFFFFFF, 4}, {"number -2", 8, 0xFFFFFFFE, 4}, {"ready 2", 13, 2, 4},
        {"mast flag 3", 17, 3, 1},     {"shown -1", 18, 0xFFFFFFFF, 4}, {"wire state 5", 22, 5, 4},      {"wire motion 3", 26, 3, 4},
    };
    const std::vector<uint8_t> good = WriteRadioRecord(GoldenRadio());
    for (const Case& c : cases) {
        std::vector<uint8_t> block = good;
        // Low byte first: 360 becomes 68 01 00 00 in hex.
        for (int i = 0; i < c.bytes; ++i)
            block[c.offset + static_cast<size_t>(i)] = static_cast<uint8_t>(c.value >> (8 * i));
        RadioSaved out;
        EXPECT_FALSE(ReadRadioRecord(block.data(), block.size(), out)) << c.what;
        EXPECT_EQ(WriteRadioRecord(out), WriteRadioRecord(RadioSaved{})) << c.what;
    }
    // Tries each shorter length, 0 to 29 bytes.
    for (size_t n = 0; n < good.size(); ++n) {
        RadioSaved out;
        EXPECT_FALSE(ReadRadioRecord(good.data(), n, out)) << n << " bytes";
    }
}

} // namespace
