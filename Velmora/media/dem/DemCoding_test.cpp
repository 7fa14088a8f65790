// Cell codings: difference codes, difference and raw streams, Huffman trees and packing.
#include "Velmora/media/dem/DemCoding.h"

#include "platform/FileIO.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Checks the cell codings from the inside out: single difference codes, whole difference and raw
// streams, the Huffman tree with its packing, and finally complete cells in all four forms. Code
// and Ramp supply coded differences and sample grids. Most tests encode, decode and compare, while
// fixed byte values and stored files pin the format itself, which a round trip alone would not.
// The packing tests count the bytes of an unpacked stream first, because a byte that was not
// counted has no code.
std::vector<uint8_t> Code(int difference)
{
    uint8_t out[2] = {0xEE, 0xEE};
    size_t n = EncodeDemDifference(static_cast<uint16_t>(difference), out);
    // Copies just the bytes reported as used, so a refused difference gives an empty vector.
    return std::vector<uint8_t>(out, out + n);
}

// Builds a grid whose neighbours differ by 13 or -28 steps along a row and by 7 steps between
// rows. With step 300 the sample at row 16, column 22 is -3000 + 33600 + 12000 = 42600, which the
// cast wraps to -22936, so large steps also exercise wrapping.
std::vector<int16_t> Ramp(int rows, int columns, int step)
{
    std::vector<int16_t> s(static_cast<size_t>(rows) * columns);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            s[static_cast<size_t>(r) * columns + c] =
                static_cast<int16_t>(-3000 + r * 7 * step + ((c * 13) % 41) * step);
    return s;
}

} // namespace

TEST(DemDifferenceCode, KnownCodes)
{
    // The pairs sit on both sides of each change of layout. 63 and -64 are the last one-byte
    // codes, 128 is the first magnitude to reach the second byte, and 8192 is the first to use its
    // top bit. 16383 and -16384 differ in the sign bit alone.
    struct Case {
        int difference;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {0, {0x00}},          {-1, {0x40}},         {63, {0x3F}},         {-64, {0x7F}},
        {64, {0xC0, 0x00}},   {-65, {0xC0, 0x40}},  {127, {0xFF, 0x00}},  {128, {0x80, 0x01}},
        {8192, {0x80, 0x80}}, {16383, {0xFF, 0xBF}}, {-16384, {0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Code(c.difference), c.bytes) << c.difference;
        size_t pos = 0;
        uint16_t back = 0;
        ASSERT_TRUE(DecodeDemDifference(c.bytes.data(), c.bytes.size(), pos, back));
        // The decoder returns the unsigned pattern, such as 0xFFFF for -1, so it has to be read as
        // signed before comparing.
        EXPECT_EQ(static_cast<int16_t>(back), c.difference);
        EXPECT_EQ(pos, c.bytes.size());
    }
}

TEST(DemDifferenceCode, EveryCodableDifferenceRoundTripsAndTheRestIsRefused)
{
    for (int d = -32768; d <= 32767; ++d) {
        std::vector<uint8_t> bytes = Code(d);
        // 14 magnitude bits reach 16383, and the complement form extends the negative side by one
        // to -16384.
        bool codable = d >= -16384 && d <= 16383;
        ASSERT_EQ(!bytes.empty(), codable) << d;
        if (!codable)
            continue;
        size_t pos = 0;
        uint16_t back = 0;
        ASSERT_TRUE(DecodeDemDifference(bytes.data(), bytes.size(), pos, back));
        ASSERT_EQ(static_cast<int16_t>(back), d);
        // A two-byte code cut after its first byte is refused.
        if (bytes.size() == 2) {
            pos = 0;
            ASSERT_FALSE(DecodeDemDifference(bytes.data(), 1, pos, back));
        }
    }
}

TEST(DemDeltaCell, FlatCellIsTwoBytesAndOneZeroPerOtherSample)
{
    // 3600 samples give two bytes for the first and one zero code for each of the other 3599, 3601
    // in all. -1234 is 0xFB2E, stored low byte first.
    std::vector<int16_t> flat(60 * 60, -1234);
    std::vector<uint8_t> out;
    ASSERT_TRUE(DeltaEncodeDemCell(flat.data(), 60, 60, out));
    ASSERT_EQ(out.size(), 3601u);
    EXPECT_EQ(out[0], 0x2E);
    EXPECT_EQ(out[1], 0xFB);
    for (size_t i = 2; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0) << i;
}

TEST(DemDeltaCell, RowStartFollowsTheFirstSampleOfThePreviousRow)
{
    // The 11 is coded against the 10 above it, giving 1. Against the 30 that ends the first row it
    // would be -19 and code as 0x52.
    const int16_t samples[] = {10, 20, 30, 11, 12, 13};
    std::vector<uint8_t> out;
    ASSERT_TRUE(DeltaEncodeDemCell(samples, 2, 3, out));
    EXPECT_EQ(out, (std::vector<uint8_t>{10, 0, 10, 10, 1, 1, 1}));
}

TEST(DemDeltaCell, RoundTripsAcrossTheWholeRangeWithWrappingArithmetic)
{
    // Neighbours 32767 and -32768 differ by 1 in 16-bit arithmetic.
    const int16_t wrap[] = {32767, -32768, -32767, 32766};
    // The three differences are 1, 2 and -3: the second row starts from 32767 above it, not from
    // -32768, and both rows cross the end of the range.
    std::vector<uint8_t> out;
    ASSERT_TRUE(DeltaEncodeDemCell(wrap, 2, 2, out));
    int16_t back[4] = {};
    ASSERT_TRUE(DeltaDecodeDemCell(out.data(), out.size(), 2, 2, back));
    EXPECT_EQ(std::vector<int16_t>(back, back + 4), std::vector<int16_t>(wrap, wrap + 4));

    for (int step : {1, 5, 40, 300}) {
        std::vector<int16_t> cell = Ramp(17, 23, step);
        // The encoder appends, so without this the decoder would read the previous cell again.
        out.clear();
        ASSERT_TRUE(DeltaEncodeDemCell(cell.data(), 17, 23, out));
        std::vector<int16_t> decoded(cell.size());
        ASSERT_TRUE(DeltaDecodeDemCell(out.data(), out.size(), 17, 23, decoded.data()));
        EXPECT_EQ(decoded, cell) << step;
    }
}

TEST(DemDeltaCell, UncodableDifferenceFailsInsteadOfStoringACutValue)
{
    // The step of 16384 has magnitude 0x4000, one more than 14 bits can hold, while 16383 in the
    // second pair just fits.
    const int16_t cliff[] = {-8000, 8384};
    std::vector<uint8_t> out;
    EXPECT_FALSE(DeltaEncodeDemCell(cliff, 1, 2, out));
    const int16_t fine[] = {-8000, 8383};
    // The failed call had already appended the two bytes of the first sample.
    out.clear();
    EXPECT_TRUE(DeltaEncodeDemCell(fine, 1, 2, out));
}

TEST(DemDeltaCell, EveryShortenedStreamIsRefused)
{
    std::vector<int16_t> cell = Ramp(6, 7, 90);
    std::vector<uint8_t> out;
    ASSERT_TRUE(DeltaEncodeDemCell(cell.data(), 6, 7, out));
    std::vector<int16_t> decoded(cell.size());
    // Lengths 0 and 1 fail on the first sample, and the longer ones run out of codes before all 42
    // samples are filled.
    for (size_t n = 0; n < out.size(); ++n)
        ASSERT_FALSE(DeltaDecodeDemCell(out.data(), n, 6, 7, decoded.data())) << n;
    std::vector<int16_t> raw(cell.size());
    std::vector<uint8_t> rawBytes;
    RawEncodeDemCell(cell.data(), 6, 7, rawBytes);
    // 42 samples at two bytes each make 84, so 83 is the longest length that must be refused.
    ASSERT_EQ(rawBytes.size(), 84u);
    EXPECT_FALSE(RawDecodeDemCell(rawBytes.data(), 83, 6, 7, raw.data()));
    ASSERT_TRUE(RawDecodeDemCell(rawBytes.data(), 84, 6, 7, raw.data()));
    EXPECT_EQ(raw, cell);
}

TEST(DemHuffman, EqualCountsGiveTheLowerByteTheZeroBranch)
{
    uint32_t counts[257] = {};
    counts[5] = 1;
    counts[9] = 1;
    DemHuffmanTree tree;
    BuildDemHuffmanTree(counts, tree);
    DemHuffmanCodes codes;
    BuildDemHuffmanCodes(tree, codes);
    // 5 and 9 merge first (the end symbol's equal weight does not displace them); the end
    // symbol then joins as the smaller pick.
    EXPECT_EQ(tree.root, 258);
    EXPECT_EQ(codes[kDemEndOfCell].bits, 0u);
    EXPECT_EQ(codes[kDemEndOfCell].length, 1);
    EXPECT_EQ(codes[5].bits, 0b10u);
    EXPECT_EQ(codes[5].length, 2);
    EXPECT_EQ(codes[9].bits, 0b11u);
    EXPECT_EQ(codes[9].length, 2);
    // Byte 6 was not counted, so it never enters the tree and keeps length 0.
    EXPECT_EQ(codes[6].length, 0);
}

TEST(DemHuffman, AllZeroCountsLeaveTheEndSymbolAloneAndCodeNothing)
{
    uint32_t counts[257] = {};
    DemHuffmanTree tree;
    BuildDemHuffmanTree(counts, tree);
    EXPECT_EQ(tree.root, kDemEndOfCell);
    DemHuffmanCodes codes;
    BuildDemHuffmanCodes(tree, codes);
    EXPECT_EQ(codes[kDemEndOfCell].length, 0);
    const uint8_t byte = 0;
    std::vector<uint8_t> out;
    EXPECT_FALSE(HuffmanEncodeDemCell(codes, &byte, 1, out));
    const int16_t sample = 7;
    std::vector<uint8_t> scratch;
    // Packing fails at the stream's first byte, 7, which has no code.
    EXPECT_FALSE(EncodeDemCell({true, true}, &codes, &sample, 1, 1, out, scratch));
    int16_t decoded = 0;
    // These bytes are not looked at. A tree that is just the end symbol unpacks to an empty
    // stream, and the difference decoder then refuses it for lacking the two bytes of the first
    // sample.
    const uint8_t packed[] = {0xFF, 0x00};
    EXPECT_FALSE(DecodeDemCell({true, true}, &tree, packed, 2, 1, 1, &decoded, scratch));
}

TEST(DemHuffman, PacksMostSignificantBitFirstEndsWithTheEndCodeAndIgnoresPadding)
{
    std::vector<uint8_t> stream;
    for (int i = 0; i < 300; ++i)
        stream.push_back(static_cast<uint8_t>((i * i) % 11 == 0 ? 200 : i % 4));
    uint32_t counts[257] = {};
    for (uint8_t b : stream)
        ++counts[b];
    DemHuffmanTree tree;
    BuildDemHuffmanTree(counts, tree);
    DemHuffmanCodes codes;
    BuildDemHuffmanCodes(tree, codes);

    // Grow the stream until its bits fill the last byte exactly, then check both cases.
    for (int pass = 0; pass < 2; ++pass) {
        size_t bits = codes[kDemEndOfCell].length;
        for (uint8_t b : stream)
            bits += codes[b].length;
        std::vector<uint8_t> packed;
        ASSERT_TRUE(HuffmanEncodeDemCell(codes, stream.data(), stream.size(), packed));
        // The end code is part of the bit count, and a partly filled last byte counts as a whole
        // one.
        EXPECT_EQ(packed.size(), (bits + 7) / 8);
        std::vector<uint8_t> unpacked;
        ASSERT_TRUE(HuffmanDecodeDemCell(tree, packed.data(), packed.size(), unpacked, 4096));
        EXPECT_EQ(unpacked, stream);
        packed.push_back(0);
        ASSERT_TRUE(HuffmanDecodeDemCell(tree, packed.data(), packed.size(), unpacked, 4096));
        EXPECT_EQ(unpacked, stream);
        // Without its last byte the end code is missing.
        packed.resize(packed.size() - 2);
        // The resize dropped the zero added above and the last packed byte, which held at least
        // the final bit of the end code.
        EXPECT_FALSE(HuffmanDecodeDemCell(tree, packed.data(), packed.size(), unpacked, 4096));
        // An output limit below the stream's length is honoured.
        packed.clear();
        ASSERT_TRUE(HuffmanEncodeDemCell(codes, stream.data(), stream.size(), packed));
        EXPECT_FALSE(HuffmanDecodeDemCell(tree, packed.data(), packed.size(), unpacked, stream.size() - 1));
        while (pass == 0) {
            bits = codes[kDemEndOfCell].length;
            for (uint8_t b : stream)
                bits += codes[b].length;
            if (bits % 8 == 0)
                break;
            stream.push_back(1);
        }
    }
    // The first bits of the packed stream are the first symbol's code.
    std::vector<uint8_t> one;
    ASSERT_TRUE(HuffmanEncodeDemCell(codes, &stream[0], 1, one));
    const DemHuffmanCode& first = codes[stream[0]];
    // The first symbol is 200 with the code 1101, and the end code is 1100, so the byte is 0xDC
    // and shifting it by 4 gives 13. The shift works because the code is shorter than a byte.
    EXPECT_EQ(one[0] >> (8 - first.length), static_cast<int>(first.bits));
}

TEST(DemHuffman, CellFormsRoundTrip)
{
    std::vector<int16_t> cell = Ramp(30, 45, 3);
    for (DemCellForm form : {DemCellForm{false, false}, DemCellForm{false, true}, DemCellForm{true, true},
                             DemCellForm{true, false}}) {
        std::vector<uint8_t> plain, scratch, coded;
        // The counts must come from the same difference setting as the packed cell, since raw and
        // difference streams hold different bytes. No codes are needed while the form is unpacked.
        ASSERT_TRUE(EncodeDemCell({false, form.delta}, nullptr, cell.data(), 30, 45, plain, scratch));
        uint32_t counts[257] = {};
        for (uint8_t b : plain)
            ++counts[b];
        DemHuffmanTree tree;
        BuildDemHuffmanTree(counts, tree);
        DemHuffmanCodes codes;
        BuildDemHuffmanCodes(tree, codes);
        ASSERT_TRUE(EncodeDemCell(form, &codes, cell.data(), 30, 45, coded, scratch));
        if (!form.huffman)
            EXPECT_EQ(coded, plain);
        else
            EXPECT_LT(coded.size(), plain.size());
        std::vector<int16_t> decoded(cell.size());
        ASSERT_TRUE(DecodeDemCell(form, &tree, coded.data(), coded.size(), 30, 45, decoded.data(), scratch));
        EXPECT_EQ(decoded, cell);
    }
}

TEST(DemHuffman, LargestCellFitsOnlyWhenPacked)
{
    // 255 x 255 samples: 130,050 raw bytes and 65,026 difference bytes exceed a record's count,
    // while the packed form of a gentle cell fits.
    std::vector<int16_t> cell(255 * 255);
    // Each row climbs from -200 to -195 and the next starts at -200 again, so the differences are
    // 0 or 1. The sum is unsigned and wraps, and the cast brings back the negative value.
    for (size_t i = 0; i < cell.size(); ++i)
        cell[i] = static_cast<int16_t>(-200 + (i % 255) / 50);
    std::vector<uint8_t> plain, scratch, coded;
    EXPECT_FALSE(EncodeDemCell({false, false}, nullptr, cell.data(), 255, 255, coded, scratch));
    EXPECT_FALSE(EncodeDemCell({false, true}, nullptr, cell.data(), 255, 255, coded, scratch));
    // Called directly because EncodeDemCell refuses a stream of this size, yet its bytes are
    // needed for the counts.
    DeltaEncodeDemCell(cell.data(), 255, 255, plain);
    uint32_t counts[257] = {};
    for (uint8_t b : plain)
        ++counts[b];
    DemHuffmanTree tree;
    BuildDemHuffmanTree(counts, tree);
    DemHuffmanCodes codes;
    BuildDemHuffmanCodes(tree, codes);
    // The 63,749 zero bytes get a one-bit code and the 1,275 ones two bits. With the first sample
    // and the end code that makes 66,310 bits, or 8,289 bytes.
    ASSERT_TRUE(EncodeDemCell({true, true}, &codes, cell.data(), 255, 255, coded, scratch));
    EXPECT_LE(coded.size(), kDemMaxCodedBytes);
    std::vector<int16_t> decoded(cell.size());
    ASSERT_TRUE(DecodeDemCell({true, true}, &tree, coded.data(), coded.size(), 255, 255, decoded.data(), scratch));
    EXPECT_EQ(decoded, cell);
}

TEST(DemHuffman, DecodesCellsPackedByAnIndependentEncoder)
{
    // The seed files are written by make_dem_corpus.py, a separate encoder of the same format.
    struct Case {
        const char* file;
        DemCellForm form;
    } cases[] = {{"huffman_delta", {true, true}}, {"delta_ramp", {false, true}}};
    // Both files must decode to these 16 samples; the first row is -120, -118, -116, -119.
    std::vector<int16_t> ramp;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            ramp.push_back(static_cast<int16_t>(-120 + 3 * r + (c * 7) % 5));
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(platform::ReadWholeFile(std::string(VELMORA_TEST_DIR) + "/DemCell_corpus/" + c.file, bytes));
        ASSERT_GT(bytes.size(), 3u);
        // Skips the three leading bytes. The form and the 4 x 4 size come from the test, not from
        // the file.
        size_t pos = 3;
        DemHuffmanTree tree;
        if (c.form.huffman) {
            ASSERT_GE(bytes.size(), pos + 256);
            uint32_t counts[257] = {};
            // Counts are single bytes in these files, unlike the 32-bit table of a database.
            for (int i = 0; i < 256; ++i)
                counts[i] = bytes[pos + i];
            pos += 256;
            BuildDemHuffmanTree(counts, tree);
        }
        std::vector<int16_t> samples(16);
        std::vector<uint8_t> scratch;
        ASSERT_TRUE(DecodeDemCell(c.form, &tree, bytes.data() + pos, bytes.size() - pos, 4, 4, samples.data(), scratch))
            << c.file;
        EXPECT_EQ(samples, ramp) << c.file;
    }
}
