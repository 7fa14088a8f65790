// The MPEG-1 intra tables and their decoding look-ups.
#include "Velmora/movie/MpegCodes.h"

#include "Velmora/movie/MovieBits.h"
#include "Velmora/movie/MovieTransform.h"

namespace {

// Turns the code tables, written as strings of 0 and 1, into look-ups and decodes coefficient and
// DC size codes with them. MpegCodeOf shifts in one bit per character, so "0101" becomes length 4,
// bits 5, and a code may have at most 16 characters. MpegLookup spreads each coefficient code over
// all the windows that begin with it, which lets MatchMpegCoefficient answer with one array read.
// ReadMpegCoefficients peeks 16 bits, matches, skips the code's length and then reads the sign or
// escape fields. DC sizes have few codes and are searched in order.
constexpr MpegCode MpegCodeOf(int run, int level, const char* code)
{
    uint16_t bits = 0;
    uint8_t length = 0;
    for (; code[length]; ++length)
        bits = static_cast<uint16_t>(bits << 1 | (code[length] == '1'));
    return {static_cast<uint8_t>(run), static_cast<uint8_t>(level), length, bits};
}

// Codes of at most 8 bits that do not start with six zeros, by their top 8 bits; the longer ones,
// which all do, by the 10 bits after those six.
struct MpegLookup {
    // Entries 0 to 3 are not read: a window with six leading zeros goes to longCodes.
    MpegMatch shortCodes[256];
    // Entries 0 to 15 stay None, as no code starts with twelve zeros. With these tables that is
    // the only pattern that fails to match.
    MpegMatch longCodes[1024];
    MpegLookup()
    {
        // Writes one match to every index whose leading bits are the code. The codes must be
        // prefix-free, or a later one would overwrite part of an earlier one's range.
        auto place = [this](const MpegCode& c, MpegSymbol symbol) {
            MpegMatch m{symbol, c.length, c.run, c.level};
            // The length test comes first because a shorter code would make the shift count
            // negative.
            const bool sixZeros = c.length >= 6 && (c.bits >> (c.length - 6)) == 0;
            if (!sixZeros) {
                // The code is moved to the top of the 8 bits and the free low bits are filled with
                // every value. "011" gives first = 3 << 5 = 96 and fills the 32 entries 96 to 127.
                const uint32_t first = static_cast<uint32_t>(c.bits) << (8 - c.length);
                for (uint32_t k = 0; k < (1u << (8 - c.length)); ++k)
                    shortCodes[first + k] = m;
            } else {
                const int32_t rest = c.length - 6;
                // The same with the six zeros dropped. "0000001010" has rest 4 and low bits 10, so
                // first = 10 << 6 = 640 and entries 640 to 703 are filled.
                const uint32_t first = static_cast<uint32_t>(c.bits & ((1u << rest) - 1)) << (10 - rest);
                for (uint32_t k = 0; k < (1u << (10 - rest)); ++k)
                    longCodes[first + k] = m;
            }
        };
        for (const MpegCode& c : kMpegCoefficientCodes)
            place(c, MpegSymbol::Coefficient);
        // "10" fills entries 128 to 191, which the coefficient codes leave free because theirs
        // with a leading 1 is "11".
        place(kMpegEndOfBlock, MpegSymbol::End);
        // The escape is six bits: its top 8-bit windows are 000001xx.
        for (uint32_t k = 0; k < 4; ++k)
            shortCodes[4 + k] = MpegMatch{MpegSymbol::Escape, 6, 0, 0};
    }
};

const MpegLookup& MpegLookupTable()
{
    // Built on the first call, which C++ guards when several threads arrive together, and only
    // read afterwards. The code table is made of constant expressions, so it is already filled
    // even if that call comes during start-up.
    static const MpegLookup lookup;
    return lookup;
}

} // namespace

// The order of the rows does not matter to the look-up, but their number must equal
// kMpegCoefficientCodeCount. A missing row would be a zero entry of length 0, which place would
// spread over all 256 short entries. The sign bit is not part of the strings.
const MpegCode kMpegCoefficientCodes[kMpegCoefficientCodeCount] = {
    MpegCodeOf(0, 1, "11"),
    MpegCodeOf(1, 1, "011"),
    MpegCodeOf(0, 2, "0100"),
    MpegCodeOf(2, 1, "0101"),
    MpegCodeOf(0, 3, "00101"),
    MpegCodeOf(3, 1, "00111"),
    MpegCodeOf(4, 1, "00110"),
    MpegCodeOf(1, 2, "000110"),
    MpegCodeOf(5, 1, "000111"),
    MpegCodeOf(6, 1, "000101"),
    MpegCodeOf(7, 1, "000100"),
    MpegCodeOf(0, 4, "0000110"),
    MpegCodeOf(2, 2, "0000100"),
    MpegCodeOf(8, 1, "0000111"),
    MpegCodeOf(9, 1, "0000101"),
    MpegCodeOf(0, 5, "00100110"),
    MpegCodeOf(0, 6, "00100001"),
    MpegCodeOf(1, 3, "00100101"),
    MpegCodeOf(3, 2, "00100100"),
    MpegCodeOf(10, 1, "00100111"),
    MpegCodeOf(11, 1, "00100011"),
    MpegCodeOf(12, 1, "00100010"),
    MpegCodeOf(13, 1, "00100000"),
    MpegCodeOf(0, 7, "0000001010"),
    MpegCodeOf(1, 4, "0000001100"),
    MpegCodeOf(2, 3, "0000001011"),
    MpegCodeOf(4, 2, "0000001111"),
    MpegCodeOf(5, 2, "0000001001"),
    MpegCodeOf(14, 1, "0000001110"),
    MpegCodeOf(15, 1, "0000001101"),
    MpegCodeOf(16, 1, "0000001000"),
    MpegCodeOf(0, 8, "000000011101"),
    MpegCodeOf(0, 9, "000000011000"),
    MpegCodeOf(0, 10, "000000010011"),
    MpegCodeOf(0, 11, "000000010000"),
    MpegCodeOf(1, 5, "000000011011"),
    MpegCodeOf(2, 4, "000000010100"),
    MpegCodeOf(3, 3, "000000011100"),
    MpegCodeOf(4, 3, "000000010010"),
    MpegCodeOf(6, 2, "000000011110"),
    MpegCodeOf(7, 2, "000000010101"),
    MpegCodeOf(8, 2, "000000010001"),
    MpegCodeOf(17, 1, "000000011111"),
    MpegCodeOf(18, 1, "000000011010"),
    MpegCodeOf(19, 1, "000000011001"),
    MpegCodeOf(20, 1, "000000010111"),
    MpegCodeOf(21, 1, "000000010110"),
    MpegCodeOf(0, 12, "0000000011010"),
    MpegCodeOf(0, 13, "0000000011001"),
    MpegCodeOf(0, 14, "0000000011000"),
    MpegCodeOf(0, 15, "0000000010111"),
    MpegCodeOf(1, 6, "0000000010110"),
    MpegCodeOf(1, 7, "0000000010101"),
    MpegCodeOf(2, 5, "0000000010100"),
    MpegCodeOf(3, 4, "0000000010011"),
    MpegCodeOf(5, 3, "0000000010010"),
    MpegCodeOf(9, 2, "0000000010001"),
    MpegCodeOf(10, 2, "0000000010000"),
    MpegCodeOf(22, 1, "0000000011111"),
    MpegCodeOf(23, 1, "0000000011110"),
    MpegCodeOf(24, 1, "0000000011101"),
    MpegCodeOf(25, 1, "0000000011100"),
    MpegCodeOf(26, 1, "0000000011011"),
    MpegCodeOf(0, 16, "00000000011111"),
    MpegCodeOf(0, 17, "00000000011110"),
    MpegCodeOf(0, 18, "00000000011101"),
    MpegCodeOf(0, 19, "00000000011100"),
    MpegCodeOf(0, 20, "00000000011011"),
    MpegCodeOf(0, 21, "00000000011010"),
    MpegCodeOf(0, 22, "00000000011001"),
    MpegCodeOf(0, 23, "00000000011000"),
    MpegCodeOf(0, 24, "00000000010111"),
    MpegCodeOf(0, 25, "00000000010110"),
    MpegCodeOf(0, 26, "00000000010101"),
    MpegCodeOf(0, 27, "00000000010100"),
    MpegCodeOf(0, 28, "00000000010011"),
    MpegCodeOf(0, 29, "00000000010010"),
    MpegCodeOf(0, 30, "00000000010001"),
    MpegCodeOf(0, 31, "00000000010000"),
    MpegCodeOf(0, 32, "000000000011000"),
    MpegCodeOf(0, 33, "000000000010111"),
    MpegCodeOf(0, 34, "000000000010110"),
    MpegCodeOf(0, 35, "000000000010101"),
    MpegCodeOf(0, 36, "000000000010100"),
    MpegCodeOf(0, 37, "000000000010011"),
    MpegCodeOf(0, 38, "000000000010010"),
    MpegCodeOf(0, 39, "000000000010001"),
    MpegCodeOf(0, 40, "000000000010000"),
    MpegCodeOf(1, 8, "000000000011111"),
    MpegCodeOf(1, 9, "000000000011110"),
    MpegCodeOf(1, 10, "000000000011101"),
    MpegCodeOf(1, 11, "000000000011100"),
    MpegCodeOf(1, 12, "000000000011011"),
    MpegCodeOf(1, 13, "000000000011010"),
    MpegCodeOf(1, 14, "000000000011001"),
    MpegCodeOf(1, 15, "0000000000010011"),
    MpegCodeOf(1, 16, "0000000000010010"),
    MpegCodeOf(1, 17, "0000000000010001"),
    MpegCodeOf(1, 18, "0000000000010000"),
    MpegCodeOf(6, 3, "0000000000010100"),
    MpegCodeOf(11, 2, "0000000000011010"),
    MpegCodeOf(12, 2, "0000000000011001"),
    MpegCodeOf(13, 2, "0000000000011000"),
    MpegCodeOf(14, 2, "0000000000010111"),
    MpegCodeOf(15, 2, "0000000000010110"),
    MpegCodeOf(16, 2, "0000000000010101"),
    MpegCodeOf(27, 1, "0000000000011111"),
    MpegCodeOf(28, 1, "0000000000011110"),
    MpegCodeOf(29, 1, "0000000000011101"),
    MpegCodeOf(30, 1, "0000000000011100"),
    MpegCodeOf(31, 1, "0000000000011011"),
};

// The position in the array is the decoded size, so rows must not be reordered. Luma codes are 2
// to 7 bits long and chroma codes 2 to 8, all within the 8-bit window.
const MpegCode kMpegDcLumaSizes[9] = {MpegCodeOf(0, 0, "100"),  MpegCodeOf(0, 0, "00"),    MpegCodeOf(0, 0, "01"),     MpegCodeOf(0, 0, "101"),    MpegCodeOf(0, 0, "110"),
                                      MpegCodeOf(0, 0, "1110"), MpegCodeOf(0, 0, "11110"), MpegCodeOf(0, 0, "111110"), MpegCodeOf(0, 0, "1111110")};
const MpegCode kMpegDcChromaSizes[9] = {MpegCodeOf(0, 0, "00"),    MpegCodeOf(0, 0, "01"),     MpegCodeOf(0, 0, "10"),      MpegCodeOf(0, 0, "110"),     MpegCodeOf(0, 0, "1110"),
                                        MpegCodeOf(0, 0, "11110"), MpegCodeOf(0, 0, "111110"), MpegCodeOf(0, 0, "1111110"), MpegCodeOf(0, 0, "11111110")};

const uint8_t kMpegIntraMatrix[64] = {8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34,
                                      34, 38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32,
                                      35, 40, 48, 58, 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};

// A one among the first six bits selects the short table, otherwise the ten bits after them index
// the long one. Window 0x6000 reads shortCodes[96], run 1 level 1 with length 3; window 0x0280
// reads longCodes[640], run 0 level 7 with length 10.
MpegMatch MatchMpegCoefficient(uint32_t window16)
{
    window16 &= 0xFFFF;
    if (window16 >> 10)
        return MpegLookupTable().shortCodes[window16 >> 8];
    return MpegLookupTable().longCodes[window16 & 1023];
}

// Compares the top bits of the window with each code in turn; as no code is a prefix of another,
// at most one fits. For luma 0xA5, the top three bits 101 match size 3 and length becomes 3.
// Windows 0xFE and 0xFF match no luma size and 0xFF no chroma size; length is then left unwritten.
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

// Stores only the positions that are coded and leaves the rest of block as it was, so the caller
// must supply it cleared. Position 0 is not written here either. Every round moves p on by at
// least one, which bounds the loop whatever the bits hold.
bool ReadMpegCoefficients(MsbBitReader& bits, const int32_t* quantiser, int32_t* block, bool motionEscape)
{
    bool coefficients = false;
    for (int32_t p = 0;;) {
        const MpegMatch c = MatchMpegCoefficient(bits.Peek(16));
        // Nothing is skipped here, so the reader stays in front of the pattern that did not match.
        if (c.symbol == MpegSymbol::None)
            return coefficients;
        bits.Skip(c.length);
        if (c.symbol == MpegSymbol::End)
            return coefficients;
        int32_t run = 0, level = 0;
        if (c.symbol == MpegSymbol::Escape && motionEscape) {
            // The two escapes hold their fields in opposite order, so these reads cannot be shared
            // with the branch below.
            level = bits.ReadSigned(10);
            run = static_cast<int32_t>(bits.Read(6));
        } else if (c.symbol == MpegSymbol::Escape) {
            run = static_cast<int32_t>(bits.Read(6));
            const uint32_t first = bits.Read(8);
            // A first byte of 0 announces a level of 0 to 255, and 128 one of -256 to -1; other
            // bytes are the signed level itself. Bytes 128, 56 give 56 - 256 = -200, while 251
            // alone gives -5.
            level = first == 0 ? static_cast<int32_t>(bits.Read(8)) : first == 128 ? static_cast<int32_t>(bits.Read(8)) - 256 : static_cast<int8_t>(first);
        } else {
            run = c.run;
            // Only table codes carry a separate sign bit; the escaped levels above are already
            // signed.
            level = bits.Read(1) ? -c.level : c.level;
        }
        // The run counts the zeros before this coefficient. From p = 0, a run of 2 passes over
        // positions 1 and 2 and lands on 3. Runs are at most 63, so p cannot exceed 126 before the
        // check.
        p += run + 1;
        if (p > 63 || bits.Over())
            return coefficients; // never past the block: the block ends
        // Turns the position in coding order into the place in the block; the quantiser is indexed
        // by that place, not by p.
        const int32_t at = kMovieCoefficientOrder[p];
        // Multiplied in 64 bits and cut to the low 32, so a large level and quantiser wrap instead
        // of overflowing a signed product.
        block[at] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(level) * quantiser[at])));
        coefficients = true;
    }
}
