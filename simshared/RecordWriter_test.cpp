// The record writer gives the stream exactly the bytes a heap writer collects, however the
// fields fall across its buffer, and reports a stream that refuses them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/ByteIO.h"
#include "simshared/RecordWriter.h"

namespace {

// Keeps what it is given; refuses every write from the refuseFrom-th on.
class Collecting final : public SaveStreamInterface {
public:
    int32_t Read(void*, uint32_t) override { return 0; }
    int32_t Write(const void* buffer, uint32_t n) override
    {
        if (writes++ >= refuseFrom)
            return 0;
        const uint8_t* b = static_cast<const uint8_t*>(buffer);
        bytes.insert(bytes.end(), b, b + n);
        return 1;
    }
    std::vector<uint8_t> bytes;
    int writes = 0;
    int refuseFrom = 1 << 30;
};

TEST(RecordWriter, WritesTheBytesOfAHeapWriterAcrossItsBuffer)
{
    // Fields of every width after a lead that moves them across the buffer's end, and pieces
    // of raw bytes and zeros longer than the buffer itself.
    std::vector<uint8_t> raw(2500);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<uint8_t>(i * 7 + 1);
    for (size_t lead : {0, 1, 1017, 1020, 1023, 1024, 1025, 3000}) {
        Collecting stream;
        RecordWriter w(stream);
        platform::ByteWriter expected;
        for (size_t i = 0; i < lead; ++i) {
            w.U8(static_cast<uint8_t>(i));
            expected.U8(static_cast<uint8_t>(i));
        }
        w.U16(0xBEEF);
        expected.U16(0xBEEF);
        w.I16(-2);
        expected.I16(-2);
        w.U32(0xDEADBEEF);
        expected.U32(0xDEADBEEF);
        w.I32(-123456);
        expected.I32(-123456);
        w.U64(0x0123456789ABCDEFull);
        expected.U64(0x0123456789ABCDEFull);
        w.F64(-1.5e300);
        expected.F64(-1.5e300);
        w.Raw(raw.data(), raw.size());
        expected.Raw(raw.data(), raw.size());
        w.Zeros(1500);
        expected.Zeros(1500);
        w.U8(9);
        expected.U8(9);
        EXPECT_TRUE(w.Flush()) << lead;
        EXPECT_EQ(stream.bytes, expected.Bytes()) << lead;
        EXPECT_TRUE(w.Flush()) << lead << ": nothing more to write";
        EXPECT_EQ(stream.bytes.size(), expected.Size()) << lead;
    }
}

TEST(RecordWriter, AStreamThatRefusesAPieceFailsTheRecord)
{
    for (int refuseFrom : {0, 1, 2}) {
        Collecting stream;
        stream.refuseFrom = refuseFrom;
        RecordWriter w(stream);
        w.Zeros(3000); // three pieces
        EXPECT_FALSE(w.Flush()) << refuseFrom;
        EXPECT_FALSE(w.Flush()) << refuseFrom << ": once refused, the record stays failed";
    }
}

TEST(RecordWriter, ABlockWriterFillsItsBlockLittleEndian)
{
    uint8_t block[1 + 2 + 4 + 4 + 8 + 3] = {};
    BlockWriter w(block);
    w.U8(0x11);
    w.U16(0x2233);
    w.U32(0x44556677);
    w.I32(-1);
    w.F64(1.0);
    w.Zeros(3);
    const uint8_t expected[] = {0x11, 0x33, 0x22, 0x77, 0x66, 0x55, 0x44, 0xFF, 0xFF, 0xFF, 0xFF,
                                0,    0,    0,    0,    0,    0,    0xF0, 0x3F, 0,    0,    0};
    EXPECT_EQ(std::vector<uint8_t>(block, block + sizeof block), std::vector<uint8_t>(expected, expected + sizeof expected));
}

} // namespace
