// A station's saved fields: their bytes, and a reader that refuses what is not there or not valid
// and stays refused.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "stations/frame/SavedFields.h"
#include "stations/testhost/StationTestHost.h"

namespace {

// The test host's stream over a copy of the bytes.
MemorySaveStream Over(const std::vector<uint8_t>& bytes)
{
    MemorySaveStream stream;
    stream.Bytes() = bytes;
    return stream;
}

TEST(SavedFields, AreWrittenLowByteFirstAndReadBackEqual)
{
    std::vector<uint8_t> out;
    PutSavedField(out, 0x0102, 2);
    // The low four bytes of -5 are 0xFFFFFFFB, so they are stored as FB FF FF FF.
    PutSavedField(out, static_cast<uint32_t>(-5), 4);
    PutSavedField(out, 1, 1);
    PutSavedDouble(out, 1.5);
    const std::vector<uint8_t> head = {0x02, 0x01, 0xFB, 0xFF, 0xFF, 0xFF, 0x01};
    // The double's eight bytes are counted here and checked by the read back. The assertion also
    // keeps std::equal from running past a shorter vector.
    ASSERT_EQ(out.size(), head.size() + 8);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), out.begin()));
    MemorySaveStream stream = Over(out);
    SavedFieldReader in(stream);
    // The block holds no tags or lengths, so the reads must repeat the widths and the order of the
    // writes.
    EXPECT_EQ(in.Take(2), 0x0102u);
    EXPECT_EQ(in.I32(), -5);
    EXPECT_TRUE(in.Flag());
    EXPECT_EQ(in.Finite(), 1.5);
    EXPECT_TRUE(in.ok);
}

TEST(SavedFields, AWriterPutsTheSameBytesAndARangedFieldKeepsItsEnds)
{
    SavedFieldWriter w;
    w.Flag(true);
    w.U8(0xAB);
    w.I32(-2);
    w.I32(7);
    w.F64(-0.25);
    std::vector<uint8_t> expected = {0x01, 0xAB, 0xFE, 0xFF, 0xFF, 0xFF, 0x07, 0, 0, 0};
    PutSavedDouble(expected, -0.25);
    EXPECT_EQ(w.out, expected);
    MemorySaveStream stream = Over(w.out);
    SavedFieldReader in(stream);
    EXPECT_TRUE(in.Flag());
    EXPECT_EQ(in.Take(1), 0xABu);
    // Both ends belong to the range: -2 and 7 are accepted by a range of -2 to 7.
    EXPECT_EQ(in.I32In(-2, 7), -2);
    EXPECT_EQ(in.I32In(-2, 7), 7);
    EXPECT_EQ(in.Finite(), -0.25);
    EXPECT_TRUE(in.ok);
}

TEST(SavedFields, AReaderRefusesWhatIsMissingOrInvalidAndStaysRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        void (*read)(SavedFieldReader& in);
    } cases[] = {
        {"a field cut short", {1, 2, 3}, [](SavedFieldReader& in) { in.I32(); }},
        {"a flag of 2", {2, 7}, [](SavedFieldReader& in) { in.Flag(); }},
        {"a number that is none", {}, [](SavedFieldReader& in) { in.Finite(); }},
        {"a field of 9 bytes", {1, 2, 3, 4, 5, 6, 7, 8, 9, 7}, [](SavedFieldReader& in) { in.Take(9); }},
        {"a field of no bytes", {7}, [](SavedFieldReader& in) { in.Take(0); }},
        {"a field under its range", {0xFF, 0xFF, 0xFF, 0xFF, 7}, [](SavedFieldReader& in) { in.I32In(0, 4); }},
        {"a field over its range", {5, 0, 0, 0, 7}, [](SavedFieldReader& in) { in.I32In(0, 4); }},
    };
    std::vector<uint8_t> notANumber;
    PutSavedDouble(notANumber, nan);
    // The extra 7 leaves a readable byte after the double, so the 0 that Take(1) gives below comes
    // from the refusal and not from the end of the stream.
    notANumber.push_back(7);
    // The NaN row was left empty in the table and is filled by index, so the 2 must follow any
    // change in the order of the cases.
    cases[2].bytes = notANumber;
    for (Case& c : cases) {
        MemorySaveStream stream = Over(c.bytes);
        SavedFieldReader in(stream);
        // Widths of 9 and 0 are refused before the stream is touched; the other cases fail on a
        // short read or on the value read.
        c.read(in);
        EXPECT_FALSE(in.ok) << c.name;
        // The byte after it is there, but a refused block reads no further.
        EXPECT_EQ(in.Take(1), 0u) << c.name;
        // The 3 shows that a failed read leaves the caller's variable as it was.
        int32_t v = 3;
        EXPECT_FALSE(in.I32(v)) << c.name;
        EXPECT_EQ(v, 3) << c.name;
    }
    // A double read as bits keeps what is written, number or not.
    MemorySaveStream stream = Over(notANumber);
    SavedFieldReader raw(stream);
    double d = 0;
    // F64 copies the bits without the isfinite check that makes Finite fail the block.
    EXPECT_TRUE(raw.F64(d));
    EXPECT_TRUE(std::isnan(d));
}

} // namespace
