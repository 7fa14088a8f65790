// The MPEG-1 intra tables and their decoding look-ups.
#include "Velmora/movie/MpegCodes.h"

#include "Velmora/movie/MovieBits.h"
#include "Velmora/movie/MovieTransform.h"

namespace {

constexpr MpegCode C(int run, int level, const char* code)
{
    uint16_t bits = 0;
    uint8_t length = 0;
    for (; code[length]; ++length)
        bits = static_cast<uint16_t>(bits << 1 | (code[length] == '1'));
    return {static_cast<uint8_t>(run), static_cast<uint8_t>(level), length, bits};
}

// Codes of at most 8 bits that do not start with six zeros, by their top 8 bits; the longer ones,
// which all do, by the 10 bits after those six.
struct Lookup {
    MpegMatch shortCodes[256];
    MpegMatch longCodes[1024];
    Lookup()
    {
        auto place = [this](const MpegCode& c, MpegSymbol symbol) {
            MpegMatch m{symbol, c.length, c.run, c.level};
            const bool sixZeros = c.length >= 6 && (c.bits >> (c.length - 6)) == 0;
            if (!sixZeros) {
                const uint32_t first = static_cast<uint32_t>(c.bits) << (8 - c.length);
                for (uint32_t k = 0; k < (1u << (8 - c.length)); ++k)
                    shortCodes[first + k] = m;
            } else {
                const int32_t rest = c.length - 6;
                const uint32_t first = static_cast<uint32_t>(c.bits & ((1u << rest) - 1)) << (10 - rest);
                for (uint32_t k = 0; k < (1u << (10 - rest)); ++k)
                    longCodes[first + k] = m;
            }
        };
        for (const MpegCode& c : kMpegCoefficientCodes)
            place(c, MpegSymbol::Coefficient);
        place(kMpegEndOfBlock, MpegSymbol::End);
        // The escape is six bits: its top 8-bit windows are 000001xx.
        for (uint32_t k = 0; k < 4; ++k)
            shortCodes[4 + k] = MpegMatch{MpegSymbol::Escape, 6, 0, 0};
    }
};

const Lookup& Codes()
{
    static const Lookup lookup;
    return lookup;
}

} // namespace

const MpegCode kMpegCoefficientCodes[kMpegCoefficientCodeCount] = {
    C(0, 1, "11"),
    C(1, 1, "011"),
    C(0, 2, "0100"),
    C(2, 1, "0101"),
    C(0, 3, "00101"),
    C(3, 1, "00111"),
    C(4, 1, "00110"),
    C(1, 2, "000110"),
    C(5, 1, "000111"),
    C(6, 1, "000101"),
    C(7, 1, "000100"),
    C(0, 4, "0000110"),
    C(2, 2, "0000100"),
    C(8, 1, "0000111"),
    C(9, 1, "0000101"),
    C(0, 5, "00100110"),
    C(0, 6, "00100001"),
    C(1, 3, "00100101"),
    C(3, 2, "00100100"),
    C(10, 1, "00100111"),
    C(11, 1, "00100011"),
    C(12, 1, "00100010"),
    C(13, 1, "00100000"),
    C(0, 7, "0000001010"),
    C(1, 4, "0000001100"),
    C(2, 3, "0000001011"),
    C(4, 2, "0000001111"),
    C(5, 2, "0000001001"),
    C(14, 1, "0000001110"),
    C(15, 1, "0000001101"),
    C(16, 1, "0000001000"),
    C(0, 8, "000000011101"),
    C(0, 9, "000000011000"),
    C(0, 10, "000000010011"),
    C(0, 11, "000000010000"),
    C(1, 5, "000000011011"),
    C(2, 4, "000000010100"),
    C(3, 3, "000000011100"),
    C(4, 3, "000000010010"),
    C(6, 2, "000000011110"),
    C(7, 2, "000000010101"),
    C(8, 2, "000000010001"),
    C(17, 1, "000000011111"),
    C(18, 1, "000000011010"),
    C(19, 1, "000000011001"),
    C(20, 1, "000000010111"),
    C(21, 1, "000000010110"),
    C(0, 12, "0000000011010"),
    C(0, 13, "0000000011001"),
    C(0, 14, "0000000011000"),
    C(0, 15, "0000000010111"),
    C(1, 6, "0000000010110"),
    C(1, 7, "0000000010101"),
    C(2, 5, "0000000010100"),
    C(3, 4, "0000000010011"),
    C(5, 3, "0000000010010"),
    C(9, 2, "0000000010001"),
    C(10, 2, "0000000010000"),
    C(22, 1, "0000000011111"),
    C(23, 1, "0000000011110"),
    C(24, 1, "0000000011101"),
    C(25, 1, "0000000011100"),
    C(26, 1, "0000000011011"),
    C(0, 16, "00000000011111"),
    C(0, 17, "00000000011110"),
    C(0, 18, "00000000011101"),
    C(0, 19, "00000000011100"),
    C(0, 20, "00000000011011"),
    C(0, 21, "00000000011010"),
    C(0, 22, "00000000011001"),
    C(0, 23, "00000000011000"),
    C(0, 24, "00000000010111"),
    C(0, 25, "00000000010110"),
    C(0, 26, "00000000010101"),
    C(0, 27, "00000000010100"),
    C(0, 28, "00000000010011"),
    C(0, 29, "00000000010010"),
    C(0, 30, "00000000010001"),
    C(0, 31, "00000000010000"),
    C(0, 32, "000000000011000"),
    C(0, 33, "000000000010111"),
    C(0, 34, "000000000010110"),
    C(0, 35, "000000000010101"),
    C(0, 36, "000000000010100"),
    C(0, 37, "000000000010011"),
    C(0, 38, "000000000010010"),
    C(0, 39, "000000000010001"),
    C(0, 40, "000000000010000"),
    C(1, 8, "000000000011111"),
    C(1, 9, "000000000011110"),
    C(1, 10, "000000000011101"),
    C(1, 11, "000000000011100"),
    C(1, 12, "000000000011011"),
    C(1, 13, "000000000011010"),
    C(1, 14, "000000000011001"),
    C(1, 15, "0000000000010011"),
    C(1, 16, "0000000000010010"),
    C(1, 17, "0000000000010001"),
    C(1, 18, "0000000000010000"),
    C(6, 3, "0000000000010100"),
    C(11, 2, "0000000000011010"),
    C(12, 2, "0000000000011001"),
    C(13, 2, "0000000000011000"),
    C(14, 2, "0000000000010111"),
    C(15, 2, "0000000000010110"),
    C(16, 2, "0000000000010101"),
    C(27, 1, "0000000000011111"),
    C(28, 1, "0000000000011110"),
    C(29, 1, "0000000000011101"),
    C(30, 1, "0000000000011100"),
    C(31, 1, "0000000000011011"),
};

const MpegCode kMpegDcLumaSizes[9] = {C(0, 0, "100"),  C(0, 0, "00"),    C(0, 0, "01"),     C(0, 0, "101"),    C(0, 0, "110"),
                                      C(0, 0, "1110"), C(0, 0, "11110"), C(0, 0, "111110"), C(0, 0, "1111110")};
const MpegCode kMpegDcChromaSizes[9] = {C(0, 0, "00"),    C(0, 0, "01"),     C(0, 0, "10"),      C(0, 0, "110"),     C(0, 0, "1110"),
                                        C(0, 0, "11110"), C(0, 0, "111110"), C(0, 0, "1111110"), C(0, 0, "11111110")};

const uint8_t kMpegIntraMatrix[64] = {8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34,
                                      34, 38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32,
                                      35, 40, 48, 58, 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};

MpegMatch MatchMpegCoefficient(uint32_t window16)
{
    window16 &= 0xFFFF;
    if (window16 >> 10)
        return Codes().shortCodes[window16 >> 8];
    return Codes().longCodes[window16 & 1023];
}

int32_t MatchMpegDcSize(uint32_t window8, bool chroma, int32_t* length)
{
    const MpegCode* sizes = chroma ? kMpegDcChromaSizes : kMpegDcLumaSizes;
    for (int32_t size = 0; size < 9; ++size)
        if ((window8 & 0xFF) >> (8 - sizes[size].length) == sizes[size].bits) {
            *length = sizes[size].length;
            return size;
        }
    return -1;
}

bool ReadMpegCoefficients(MsbBitReader& bits, const int32_t* quantiser, int32_t* block, bool motionEscape)
{
    bool coefficients = false;
    for (int32_t p = 0;;) {
        const MpegMatch c = MatchMpegCoefficient(bits.Peek(16));
        if (c.symbol == MpegSymbol::None)
            return coefficients;
        bits.Skip(c.length);
        if (c.symbol == MpegSymbol::End)
            return coefficients;
        int32_t run = 0, level = 0;
        if (c.symbol == MpegSymbol::Escape && motionEscape) {
            level = bits.ReadSigned(10);
            run = static_cast<int32_t>(bits.Read(6));
        } else if (c.symbol == MpegSymbol::Escape) {
            run = static_cast<int32_t>(bits.Read(6));
            const uint32_t first = bits.Read(8);
            level = first == 0 ? static_cast<int32_t>(bits.Read(8)) : first == 128 ? static_cast<int32_t>(bits.Read(8)) - 256 : static_cast<int8_t>(first);
        } else {
            run = c.run;
            level = bits.Read(1) ? -c.level : c.level;
        }
        p += run + 1;
        if (p > 63 || bits.Over())
            return coefficients; // never past the block: the block ends
        const int32_t at = kMovieCoefficientOrder[p];
        block[at] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(level) * quantiser[at])));
        coefficients = true;
    }
}
