// NTDS symbols: a hostile diamond, a friendly circle, a neutral square and an unknown quatrefoil,
// cut to their upper half for aircraft and their lower half for submarines.
#include "tools/bitmapgen/NtdsSymbols.h"

#include <cmath>

#include "tools/bitmapgen/BitmapGen.h"

namespace {

enum class NtdsFrame { Diamond, Circle, Square, Clover };
enum class NtdsHalf { Whole, Upper, Lower };

// Colours 0x00BBGGRR by sheet column: hostile, neutral, own side, unknown, allied.
constexpr uint32_t kNtdsColumnColours[5] = {0x3030FF, 0x30E030, 0xFFC040, 0x20E0FF, 0xFFFF60};
constexpr NtdsFrame kNtdsColumnFrames[5] = {NtdsFrame::Diamond, NtdsFrame::Square, NtdsFrame::Circle,
                                            NtdsFrame::Clover, NtdsFrame::Circle};

void NtdsPut(DibPicture& p, int32_t x, int32_t y, uint32_t colour)
{
    if (x >= 0 && y >= 0 && x < p.width && y < p.height)
        SetPixel(p, x, y, colour);
}

// Whether the frame's outline passes through cell pixel (x, y) (centre 7.5, 7.5).
bool NtdsOnFrame(NtdsFrame f, double x, double y)
{
    const double dx = x - 7.5, dy = y - 7.5;
    switch (f) {
    case NtdsFrame::Diamond: {
        const double d = std::fabs(dx) + std::fabs(dy);
        return d >= 6.2 && d < 7.6;
    }
    case NtdsFrame::Circle: {
        const double d = std::hypot(dx, dy);
        return d >= 5.4 && d < 6.6;
    }
    case NtdsFrame::Square:
        return std::max(std::fabs(dx), std::fabs(dy)) >= 5.0 && std::max(std::fabs(dx), std::fabs(dy)) < 6.0;
    case NtdsFrame::Clover: {
        // Four lobes round the centre.
        for (const auto& [cx, cy] : {std::pair{0.0, -3.0}, {0.0, 3.0}, {-3.0, 0.0}, {3.0, 0.0}}) {
            const double d = std::hypot(dx - cx, dy - cy);
            if (d >= 2.6 && d < 3.6 && std::hypot(dx, dy) >= 3.4)
                return true;
        }
        return false;
    }
    }
    return false;
}

// Row by platform kind: 0 and 11 submarines, 1 4 6 7 aircraft, 9 weapons, the rest surface.
NtdsHalf NtdsHalfOfRow(int row)
{
    if (row == 0 || row == 11)
        return NtdsHalf::Lower;
    if (row == 1 || row == 4 || row == 6 || row == 7)
        return NtdsHalf::Upper;
    return NtdsHalf::Whole;
}

void DrawNtdsCell(DibPicture& p, int column, int row, uint32_t colour)
{
    const int ox = column * 16, oy = row * 16;
    if (row == 15) {
        if (column == 4) { // the own ship: a ring with a cross
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    if (NtdsOnFrame(NtdsFrame::Circle, x, y) || ((x == 7 || y == 7) && std::abs(x - 7) + std::abs(y - 7) <= 4))
                        NtdsPut(p, ox + x, oy + y, colour);
        } else if (column == 1) { // a hit: a star
            for (int i = 1; i < 15; ++i) {
                NtdsPut(p, ox + i, oy + i, 0x00FFFF);
                NtdsPut(p, ox + 15 - i, oy + i, 0x00FFFF);
                NtdsPut(p, ox + 7, oy + i, 0x00FFFF);
                NtdsPut(p, ox + i, oy + 7, 0x00FFFF);
            }
        }
        return;
    }
    const NtdsFrame frame = kNtdsColumnFrames[column];
    const NtdsHalf half = NtdsHalfOfRow(row);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            if (half == NtdsHalf::Upper && y > 8)
                continue;
            if (half == NtdsHalf::Lower && y < 7)
                continue;
            if (NtdsOnFrame(frame, x, y))
                NtdsPut(p, ox + x, oy + y, colour);
        }
    // The cut edge of a half frame, and a mark inside for kinds that share a frame.
    if (half != NtdsHalf::Whole) {
        const int y = half == NtdsHalf::Upper ? 8 : 7;
        for (int x = 2; x <= 13; ++x)
            NtdsPut(p, ox + x, oy + y, colour);
    }
    if (row == 9) { // a weapon: a solid centre
        for (int y = 6; y <= 9; ++y)
            for (int x = 6; x <= 9; ++x)
                NtdsPut(p, ox + x, oy + y, colour);
    } else if (row == 4 || row == 5) { // rotary wing, and the stations on land
        for (int x = 6; x <= 9; ++x)
            NtdsPut(p, ox + x, oy + (row == 4 ? 5 : 7), colour);
    } else if (row == 10) { // nothing known: a dot
        NtdsPut(p, ox + 7, oy + 7, colour);
        NtdsPut(p, ox + 8, oy + 8, colour);
    }
}

} // namespace

bool IsNtdsShape(const std::string& base) { return base == "ntdssheet" || base == "selectframe"; }

bool CheckNtdsShape(const BitmapEntry& e, std::string* why)
{
    if (e.shape == "ntdssheet:normal" || e.shape == "ntdssheet:grey") {
        if (e.width == 256 && e.height == 256)
            return true;
        if (why)
            *why = "a symbol sheet is 256 x 256";
        return false;
    }
    if (e.shape == "selectframe" && e.width == e.height && e.width >= 16)
        return true;
    if (why)
        *why = "unknown symbol shape \"" + e.shape + "\"";
    return false;
}

bool DrawNtdsShape(const BitmapEntry& e, DibPicture& out, std::string* why)
{
    if (!CheckNtdsShape(e, why))
        return false;
    out = BlankPicture(e.width, e.height);
    for (int32_t y = 0; y < e.height; ++y)
        for (int32_t x = 0; x < e.width; ++x)
            SetPixel(out, x, y, kBitmapKey);
    if (e.shape == "selectframe") {
        // Corner brackets a quarter of the side long.
        const int32_t n = e.width, arm = n / 4;
        for (int32_t i = 0; i < arm; ++i)
            for (const auto& [x, y] : {std::pair{i, 0}, {0, i}, {n - 1 - i, 0}, {n - 1, i}, {i, n - 1}, {0, n - 1 - i},
                                       {n - 1 - i, n - 1}, {n - 1, n - 1 - i}})
                SetPixel(out, x, y, kBitmapWhite);
        return true;
    }
    const bool grey = e.shape == "ntdssheet:grey";
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 5; ++column)
            DrawNtdsCell(out, column, row, grey ? 0x909090 : kNtdsColumnColours[column]);
    return true;
}
