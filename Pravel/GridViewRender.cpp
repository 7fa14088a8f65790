// How a map view colours its render surface: colour bands with runs of shade levels in a
// 256-entry palette, a relief shade grid lit from one azimuth, and a 16 x 16 ordered dither.
#include <algorithm>
#include <cmath>
#include <new>

#include "Pravel/GridView.h"

namespace {

// Turns the elevation grid into palette indices on a view's render surface. Setters that change
// something clear renderPixels, and those that touch the relief also empty shadeGrid; RenderAll()
// takes a null renderPixels as its cue to rebuild the palette and redraw through RenderRect().
// BuildShadeGrid() fills a coarse grid of slope bytes plus two lookup tables, which RenderRect()
// only reads. There the elevation or overlay value picks a run of palette entries, the slope byte
// picks an entry in that run, and the dither mixes it with the next one. BuildPalette() and
// RenderRect() must agree on the layout of the runs.
constexpr double kReliefPi = 3.14159265358979323846;
// Render surfaces wider or taller than this are not rendered (the sample records would not fit).
constexpr size_t kMaxSampleRecords = 65536;

// Everything about one block column or block row that does not depend on the other axis, worked
// out once so that the inner loop only combines two records. When valid is 0 the index and
// fraction fields hold leftovers and must not be read.
struct SampleRecord {
    int32_t pixel;
    int32_t valid;
    int32_t elevationIndex;
    double elevationFraction;
    int32_t shadeIndex;
    double shadeFraction;
    int32_t overlayIndex;
    double overlayFraction;
};

// The column and row records of the rectangle being rendered. Every view renders on the window
// thread, so one pair serves them all; it is freed when the last view goes.
struct SampleBuffers {
    // Their size is the room available, not the number in use; RenderRect() keeps its own counts.
    std::vector<SampleRecord> columns, rows;
    int32_t liveViews = 0;
};
SampleBuffers g_sampleBuffers;

int32_t g_defaultBlockSize = 1;
int32_t g_defaultShadeLevels = 9;

// Grows in whole multiples of 250 records; false when the count is beyond the limit or memory fails.
bool GrowRecords(std::vector<SampleRecord>& records, size_t need)
{
    // Both limits are on the record count, which RenderRect() passes as the surface size plus one.
    if (need > kMaxSampleRecords)
        return false;
    if (records.size() >= need)
        return true;
    try {
        // A need of 257 gives 500 records. The vectors do not shrink here, so views of different
        // sizes do not keep reallocating them.
        records.resize((need + 249) / 250 * 250);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// A 4 x 4 pattern nested in itself: b[i][j] gives the coarse threshold and b[g][k] / 16 the fine
// part, so close neighbours differ widely. The largest value is (15 + 15/16) * 15.9375 + 0.5, cut
// to 254, so a fraction of 255 beats every threshold and a fraction of 0 beats none.
struct DitherMatrix {
    uint16_t d[16][16];
    DitherMatrix()
    {
        static const int b[4][4] = {{0, 14, 3, 13}, {11, 5, 8, 6}, {12, 2, 15, 1}, {7, 9, 4, 10}};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                for (int g = 0; g < 4; ++g)
                    for (int k = 0; k < 4; ++k)
                        d[i + 4 * g][j + 4 * k] = static_cast<uint16_t>((b[i][j] + b[g][k] / 16.0) * 15.9375 + 0.5);
    }
};
const DitherMatrix kDither;

// Listed from high to low without gaps from -10000 up to, but not including, 10000. CopyBands()
// turns the order round unless the caller's order is kept.
const ColourBand kDefaultBands[24] = {
    {0x888888, 5000, 10000}, {0x808080, 4000, 5000}, {0x808060, 3000, 4000}, {0x808040, 2000, 3000}, {0x808000, 1000, 2000},
    {0x608000, 500, 1000},   {0x408000, 400, 500},   {0x008000, 300, 400},   {0x007000, 200, 300},   {0x006800, 100, 200},
    {0x006000, 0, 100},      {0x9090c0, -50, 0},     {0x8080c0, -100, -50},  {0x7070c0, -200, -100}, {0x6060c0, -300, -200},
    {0x5050c0, -400, -300},  {0x4040c0, -500, -400}, {0x2020c0, -1000, -500}, {0x1010b0, -2000, -1000}, {0x0000a0, -3000, -2000},
    {0x000090, -4000, -3000}, {0x000080, -5000, -4000}, {0x000060, -6000, -5000}, {0x000040, -10000, -6000},
};

std::vector<ColourBand> CopyBands(const ColourBand* table, int32_t count, bool keepOrder)
{
    // A band's position in the returned table is also its position in the palette, so sorting here
    // decides the palette order as well.
    std::vector<ColourBand> out(table, table + count);
    for (ColourBand& b : out)
        if (b.first > b.second)
            std::swap(b.first, b.second);
    // Ascending lower bounds are what lets the binary search in FindBand() work; the stable sort
    // keeps bands with equal lower bounds in the caller's order.
    if (!keepOrder)
        std::stable_sort(out.begin(), out.end(), [](const ColourBand& a, const ColourBand& b) { return a.first < b.first; });
    return out;
}

// The band holding d (lower bound inclusive), or the count when none.
int32_t FindBand(const std::vector<ColourBand>& bands, double d)
{
    // A hit is tested against both bounds, so it is right even in an unsorted table; only a miss
    // there proves nothing. Where bands overlap, the one found need not be the first in the table.
    int32_t lo = 0, hi = static_cast<int32_t>(bands.size()) - 1;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        if (d < bands[mid].first)
            hi = mid - 1;
        else if (d >= bands[mid].second)
            lo = mid + 1;
        else
            return mid;
    }
    // Tables kept in the caller's order need not be sorted: fall back to a scan.
    for (size_t k = 0; k < bands.size(); ++k)
        if (bands[k].first <= d && d < bands[k].second)
            return static_cast<int32_t>(k);
    // Callers rely on this value: times the shade level count, it is the start of the no-data run
    // in the palette.
    return static_cast<int32_t>(bands.size());
}

// Brings v into 0 up to but not including period: -1 with a period of 360 gives 359.
double WrapInto(double v, double period)
{
    double r = std::fmod(v, period);
    if (r < 0)
        r += period;
    // Adding the period to a tiny negative remainder can round to the period itself, which would
    // be one past the range.
    if (r >= period)
        r = 0;
    return r;
}

// Splits a position on an axis of n samples into a left neighbour and a fraction. The period is n
// - 1 because the last sample stands for the same place as the first. The index stays at n - 2 or
// below, so index + 1 can be read.
void SplitWrapped(double v, int32_t n, int32_t* index, double* fraction)
{
    if (n < 2) {
        *index = 0;
        *fraction = 0;
        return;
    }
    v = WrapInto(v, n - 1);
    // The negated test also catches an undefined position, which must not reach the cast to an
    // integer.
    if (!(v >= 0))
        v = 0;
    *index = std::min(static_cast<int32_t>(v), n - 2);
    *fraction = v - *index;
}

// Reads samples i and i + 1 in rows j and j + 1, so callers must keep i at cols - 2 or below and j
// likewise. A fraction of 1 is allowed and gives the far sample; that is how the last column and
// row are reached.
double Bilinear16(const int16_t* s, int32_t cols, int32_t i, double fx, int32_t j, double fy)
{
    const int16_t* r0 = s + static_cast<size_t>(j) * cols + i;
    const int16_t* r1 = r0 + cols;
    const double a = r0[0] + (r0[1] - r0[0]) * fx;
    const double b = r1[0] + (r1[1] - r1[0]) * fx;
    return a + (b - a) * fy;
}

} // namespace

// Must be paired with ReleaseSharedSampleBuffers(), since the count decides when the records are
// freed.
void RetainSharedSampleBuffers() { ++g_sampleBuffers.liveViews; }
void ReleaseSharedSampleBuffers()
{
    if (--g_sampleBuffers.liveViews == 0) {
        // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
        std::vector<SampleRecord>().swap(g_sampleBuffers.columns);
        std::vector<SampleRecord>().swap(g_sampleBuffers.rows);
    }
}
int32_t LiveGridViewCount() { return g_sampleBuffers.liveViews; }

void SetDefaultBlockSize(int32_t n) { g_defaultBlockSize = std::clamp(n, 1, 16); }
int32_t GetDefaultBlockSize() { return g_defaultBlockSize; }
// One band and one overlay band leave room for 127 levels, so in effect this limits n to 1..32.
void SetDefaultShadeLevels(int32_t n) { g_defaultShadeLevels = FitShadeLevels(n, 1, 1, false); }
int32_t GetDefaultShadeLevels() { return g_defaultShadeLevels; }

uint16_t DitherThreshold(int32_t column, int32_t row) { return kDither.d[column & 15][row & 15]; }

// Each band takes a run of levels entries and one more run is needed for no data, hence n + 1.
// Overlay bands take full runs when shaded and one entry each otherwise. With 24 bands and no
// overlay, 9 levels use 225 entries and are kept, while 12 would need 300 and become 255 / 25 =
// 10.
int32_t FitShadeLevels(int32_t levels, int32_t n, int32_t m, bool overlayShaded)
{
    if (overlayShaded) {
        if ((n + 1 + m) * levels >= 256)
            levels = 255 / (n + 1 + m);
    } else if ((n + 1) * levels + m >= 256) {
        levels = (255 - m) / (n + 1);
    }
    // At least one level is returned even when the bands alone overfill the palette;
    // BuildPalette() then drops the entries past 255.
    return std::clamp(levels, 1, 32);
}

const ColourBand* DefaultColourBands(int32_t* count)
{
    if (count)
        *count = 24;
    return kDefaultBands;
}

void GridView::SetColourBands(const ColourBand* table, int32_t count)
{
    if (!table || count <= 0)
        table = DefaultColourBands(&count);
    // keepBandOrder is read now, so a later change to it affects only tables set afterwards.
    bands = CopyBands(table, count, keepBandOrder != 0);
    // Needed here because SetShadeLevels() returns early, without marking anything stale, when the
    // fitted count stays the same.
    MarkStale();
    // Fits the requested count again, not the fitted one, so levels lost to a long table come back
    // with a shorter one.
    SetShadeLevels(wantedShadeLevels);
}

void GridView::SetOverlayBands(const ColourBand* table, int32_t count)
{
    MarkStale();
    overlayBands = table && count >= 1 ? CopyBands(table, count, keepBandOrder != 0) : std::vector<ColourBand>();
    SetShadeLevels(wantedShadeLevels);
}

// Takes its size and scale from the current grid, so the grid has to be set first; without one, or
// without data, the overlay is cleared. The bytes are copied, so the caller's buffer is not needed
// afterwards.
void GridView::SetOverlay(const uint8_t* data, size_t dataSize, int32_t cols, int32_t rows, double low, double high, int32_t useBandsInRange)
{
    MarkStale();
    if (grid && data) {
        if (cols < 2 || rows < 2) {
            cols = grid->cols;
            rows = grid->rows;
        }
        // An overlay whose size does not match its bytes is not shown.
        if (static_cast<uint64_t>(cols) * static_cast<uint64_t>(rows) != dataSize)
            data = nullptr;
    }
    if (!grid || !data) {
        overlayData.clear();
        overlayCols = overlayRows = 2;
        overlayLow = overlayHigh = 0;
        overlayUseBandsInRange = 0;
        overlayScaleX = overlayScaleY = 1;
        overlayOffsetX = overlayOffsetY = 0;
        return;
    }
    overlayData.assign(reinterpret_cast<const int8_t*>(data), reinterpret_cast<const int8_t*>(data) + dataSize);
    overlayCols = cols;
    overlayRows = rows;
    // A range of elevations, not of overlay values; RenderRect() uses it to choose between overlay
    // and bands.
    overlayLow = std::min(low, high);
    overlayHigh = std::max(low, high);
    overlayUseBandsInRange = useBandsInRange;
    // Grid cells per overlay cell, with both spanning the same area: a 361-column grid under a
    // 181-column overlay gives 360 / 180 = 2.
    overlayScaleX = (grid->cols - 1.0) / (cols - 1);
    overlayScaleY = (grid->rows - 1.0) / (rows - 1);
    overlayOffsetX = overlayOffsetY = 0;
}

void GridView::ClearOverlay() { SetOverlay(nullptr, 0, 0, 0, 0, 0, 0); }

void GridView::SetOverlayShading(int32_t on)
{
    on = on ? 1 : 0;
    if (on == overlayShaded)
        return;
    // OverlayLevels() depends on overlayShaded, so it has to be read before the flag changes.
    const int32_t before = OverlayLevels();
    overlayShaded = on;
    if (OverlayLevels() != before) {
        MarkStale();
        SetShadeLevels(wantedShadeLevels);
    }
}

// Keeps the request in wantedShadeLevels and the count that fits the palette in shadeLevels. The
// slope bytes and lookup tables are scaled for one level count, so a new count discards the shade
// grid.
void GridView::SetShadeLevels(int32_t levels)
{
    wantedShadeLevels = levels;
    const int32_t fitted = FitShadeLevels(levels, static_cast<int32_t>(bands.size()), static_cast<int32_t>(overlayBands.size()), overlayShaded != 0);
    if (fitted == shadeLevels)
        return;
    shadeLevels = fitted;
    FreeShadeGrid();
    MarkStale();
}

void GridView::SetShading(int32_t levels, int32_t redStep, int32_t greenStep, int32_t blueStep)
{
    SetShadeLevels(levels);
    if (shadeLevels > 1) {
        // Offsets are stored blue, green, red, because channel 0 is the low byte of a colour.
        const int32_t steps[3] = {blueStep, greenStep, redStep};
        int16_t up[3], down[3];
        for (int c = 0; c < 3; ++c) {
            // Half the whole spread goes up and half down. Nine levels with a step of 8 give (8 *
            // 8) >> 1 = 32, so the channel runs from -32 to +32. The fitted level count is used,
            // not the one asked for.
            up[c] = static_cast<int16_t>(((shadeLevels - 1) * steps[c]) >> 1);
            down[c] = static_cast<int16_t>(-up[c]);
        }
        SetShadingOffsets(up, down);
    }
}

void GridView::SetShadingOffsets(const int16_t* up, const int16_t* down)
{
    // A null pointer leaves that side's offsets as they were.
    if (up)
        std::copy(up, up + 3, shadeUp);
    if (down)
        std::copy(down, down + 3, shadeDown);
    FreeShadeGrid();
    MarkStale();
}

void GridView::SetDithering(int32_t on)
{
    if ((on != 0) != (dithering != 0)) {
        dithering = on ? 1 : 0;
        // The lookup tables depend on dithering and are rebuilt only by BuildShadeGrid(), which
        // does nothing while a shade grid exists.
        FreeShadeGrid();
        MarkStale();
    }
}

void GridView::SetSampleStep(int32_t n)
{
    n = std::max(1, n);
    if (n != sampleStep) {
        sampleStep = n;
        FreeShadeGrid();
        MarkStale();
    }
}

void GridView::SetReliefAngle(double degrees)
{
    // BuildShadeGrid() divides by this angle, so it must stay above zero. A smaller angle makes
    // gentle slopes reach the extreme shades sooner.
    degrees = std::clamp(degrees, 1e-20, 90.0);
    if (degrees != reliefAngle) {
        reliefAngle = degrees;
        FreeShadeGrid();
        MarkStale();
    }
}

void GridView::SetLightAzimuth(double degrees)
{
    // fmod keeps the sign, so -45 becomes 315 after the correction below.
    degrees = std::fmod(degrees, 360.0);
    if (degrees < 0)
        degrees += 360.0;
    // A tiny negative angle plus 360 can round to exactly 360, which has to be stored as 0.
    if (degrees >= 360.0)
        degrees = 0;
    if (degrees != lightAzimuth) {
        lightAzimuth = degrees;
        FreeShadeGrid();
        MarkStale();
    }
}

namespace {
struct LightCode {
    int32_t code;
    double azimuth;
};
// Code 4 appears at both 0 and 360 so that the nearest-azimuth search works across north: 350 is
// 10 away from the last row but 35 away from 315.
const LightCode kLightCodes[9] = {{4, 0}, {1, 45}, {7, 90}, {3, 135}, {5, 180}, {2, 225}, {6, 270}, {0, 315}, {4, 360}};
} // namespace

void GridView::SetLightDirectionCode(int32_t code)
{
    for (const LightCode& row : kLightCodes)
        if (row.code == code) {
            SetLightAzimuth(row.azimuth);
            return;
        }
    // An unknown code lights the map from azimuth 0.
    SetLightAzimuth(0);
}

int32_t GridView::GetLightDirectionCode() const
{
    int32_t best = kLightCodes[0].code;
    double nearest = std::fabs(lightAzimuth - kLightCodes[0].azimuth);
    // The comparison is strict, so a tie keeps the earlier row: 22.5 gives the code for 0, not the
    // one for 45.
    for (const LightCode& row : kLightCodes)
        if (std::fabs(lightAzimuth - row.azimuth) < nearest) {
            nearest = std::fabs(lightAzimuth - row.azimuth);
            best = row.code;
        }
    return best;
}

void GridView::FreeShadeGrid()
{
    // An empty vector is the sign that BuildShadeGrid() has work to do, so this both frees the
    // memory and requests a rebuild.
    std::vector<uint8_t>().swap(shadeGrid);
    MarkStale();
}

bool GridView::ElevationAt(double gx, double gy, double* value) const
{
    if (!grid)
        return false;
    const int32_t n = grid->cols, m = grid->rows;
    if (grid->wrapX)
        gx = WrapInto(gx, n - 1);
    if (grid->wrapY)
        gy = WrapInto(gy, m - 1);
    // An undefined position fails this test too. On failure *value is left untouched.
    if (!(gx >= 0 && gx <= n - 1 && gy >= 0 && gy <= m - 1))
        return false;
    int32_t i = static_cast<int32_t>(gx), j = static_cast<int32_t>(gy);
    double fx = gx - i, fy = gy - j;
    // The last column has no right neighbour, so it is read as the one before it with a fraction
    // of 1. The last row is treated the same way below.
    if (i == n - 1) {
        i = n - 2;
        fx += 1;
    }
    if (j == m - 1) {
        j = m - 2;
        fy += 1;
    }
    *value = Bilinear16(grid->samples, n, i, fx, j, fy);
    return true;
}

int32_t GridView::ShadeByteAt(int32_t i, int32_t j) const
{
    // -1 means no shade grid or a position outside it; real bytes are 0..255.
    if (shadeGrid.empty() || i < 0 || j < 0 || i >= shadeCols || j >= shadeRows)
        return -1;
    return shadeGrid[static_cast<size_t>(j) * shadeCols + i];
}

// Works only when the shade grid is empty, so the setters must free it first. If memory fails it
// stays empty, and RenderRect() then draws bands at their level 0.
void GridView::BuildShadeGrid()
{
    if (!grid || shadeLevels <= 1 || !shadeGrid.empty())
        return;
    const int32_t L = shadeLevels;
    for (int i = 0; i < 256; ++i) {
        if (dithering) {
            // Each level owns 256 / L byte values and is pure at the middle of its span; between
            // two middles the fraction grows. With L = 9 a span is 28.44 wide, so byte 128 falls
            // on level 4. Clamping to L - 1 leaves the top level with a fraction of 0, so the
            // dither never steps past the end of a run.
            const double a = 256.0 / L;
            const double s = std::clamp((i - a / 2) / a, 0.0, L - 1.0);
            shadeLevel[i] = static_cast<uint16_t>(s);
            shadeFraction[i] = static_cast<uint16_t>((s - shadeLevel[i]) * 256);
        } else {
            shadeLevel[i] = static_cast<uint16_t>(i * L / 256);
            shadeFraction[i] = 0;
        }
    }
    const int32_t cols = grid->cols, rows = grid->rows, n = sampleStep;
    // One more than (rows - 1) / n rounded up. With n = 2, 361 columns give 181 shade columns with
    // a step of 2, and 360 columns also give 181, with a step of 359 / 180, so the steps span the
    // grid exactly.
    shadeRows = std::max(2, (n + rows - 2) / n + 1);
    shadeCols = std::max(2, (n + cols - 2) / n + 1);
    shadeStepX = (cols - 1.0) / (shadeCols - 1);
    shadeStepY = (rows - 1.0) / (shadeRows - 1);
    shadeHalfStepX = shadeStepX / 2;
    shadeHalfStepY = shadeStepY / 2;
    try {
        shadeGrid.assign(static_cast<size_t>(shadeCols) * shadeRows, 128);
    } catch (const std::bad_alloc&) {
        shadeGrid.clear();
        return;
    }
    const double cx = grid->extentX / (cols - 1) * 1000, cy = grid->extentY / (rows - 1) * 1000;
    // The two heights compared are l apart, a twentieth of the shorter cell side. Dividing by cx
    // and cy turns the offsets into grid cells.
    const double l = 0.05 * std::min(cx, cy);
    const double alpha = lightAzimuth * kReliefPi / 180;
    // Azimuth 0 points towards lower rows and 90 towards higher columns.
    const double ox = std::sin(alpha) * l / 2 / cx, oy = -std::cos(alpha) * l / 2 / cy;
    double k, u;
    if (L == 2) {
        // The general formula would give k = 0 for two levels and so no relief; this one maps the
        // relief angle range to bytes 64..192, exactly levels 0 to 1.
        k = 64 / reliefAngle;
        u = 64;
    } else {
        // Flat ground always lands on 128. For L = 9 and 1.75 degrees, k is 56.89 and u is 28.44,
        // so slopes of -1.75 and +1.75 degrees give about 28 and 228.
        k = (L - 2) * 256.0 / (2.0 * L * reliefAngle);
        u = 256.0 / L;
    }
    auto sample = [&](double x, double y) {
        x = WrapInto(x, cols - 1);
        y = WrapInto(y, rows - 1);
        const int32_t i = std::min(static_cast<int32_t>(x), cols - 2), j = std::min(static_cast<int32_t>(y), rows - 2);
        return Bilinear16(grid->samples, cols, i, x - i, j, y - j);
    };
    for (int32_t j = 0; j < shadeRows; ++j)
        for (int32_t i = 0; i < shadeCols; ++i) {
            // Samples sit in the middle of shade cells. The last column and row lie past the grid
            // edge and wrap to the same place as the first, which is what SplitWrapped() expects.
            const double px = i * shadeStepX + shadeHalfStepX, py = j * shadeStepY + shadeHalfStepY;
            const double e1 = sample(px + ox, py + oy), e2 = sample(px - ox, py - oy);
            // e1 lies towards the light and e2 away from it, so ground rising away from the light
            // is positive and comes out brighter.
            const double s = (e2 - e1) / l;
            const double v = std::clamp((std::atan(s) * 180 / kReliefPi + reliefAngle) * k + u, 0.0, 255.0);
            shadeGrid[static_cast<size_t>(j) * shadeCols + i] = static_cast<uint8_t>(std::min(255.0, v + 0.5));
        }
}

// Lays out n runs of L entries for the bands, one run of L for no data, then a run of Lo for each
// overlay band. With 24 bands and 9 levels, band 2 at level 4 is entry 22, no data is 216..224 and
// the overlay starts at 225.
void GridView::BuildPalette()
{
    const int32_t L = shadeLevels, Lo = OverlayLevels();
    const int32_t n = static_cast<int32_t>(bands.size());
    for (int e = 0; e < 256; ++e) {
        palette[e * 4 + 0] = 255;
        palette[e * 4 + 1] = 0;
        palette[e * 4 + 2] = 255;
        palette[e * 4 + 3] = 0;
    }
    auto put = [&](int32_t entry, uint32_t colour, int32_t levels, int32_t level) {
        if (entry < 0 || entry > 255)
            return;
        const int32_t v[3] = {static_cast<int32_t>(colour & 0xff), static_cast<int32_t>((colour >> 8) & 0xff),
                              static_cast<int32_t>((colour >> 16) & 0xff)};
        for (int c = 0; c < 3; ++c) {
            int32_t value = v[c];
            if (levels > 1) {
                // Goes from the down offset at level 0 to the up offset at the last level: a
                // channel of 128 with offsets of 32 runs from 96 to 160.
                const double t = static_cast<double>(level) / (levels - 1);
                double up = shadeUp[c], down = shadeDown[c];
                // Dark channels are shaded less.
                if (v[c] < 32) {
                    // With offsets of 32 a channel of 16 moves by 16 at most, and a channel of 0
                    // does not move, so pure colours keep their hue.
                    up = up * v[c] / 32;
                    down = down * v[c] / 32;
                }
                value = static_cast<int32_t>(v[c] + down + t * (up - down));
            }
            palette[entry * 4 + c] = static_cast<uint8_t>(std::clamp(value, 0, 255));
        }
        palette[entry * 4 + 3] = 0;
    };
    for (int32_t b = 0; b < n; ++b)
        for (int32_t j = 0; j < L; ++j)
            put(b * L + j, bands[b].colour, L, j);
    // The no-data run is as long as a band's run and all black, so a shade level added to its
    // start cannot reach an overlay colour.
    for (int32_t j = 0; j < L; ++j)
        put(n * L + j, 0, 1, 0);
    for (size_t k = 0; k < overlayBands.size(); ++k)
        for (int32_t j = 0; j < Lo; ++j)
            put((n + 1) * L + static_cast<int32_t>(k) * Lo + j, overlayBands[k].colour, Lo, j);
}

void GridView::RenderAll()
{
    if (!layer)
        return;
    // RecomputeRenderSize() overwrites these, and a changed size forces a redraw even when the
    // pixels are current.
    const int32_t oldW = renderW, oldH = renderH;
    RecomputeRenderSize();
    if (renderW == oldW && renderH == oldH && renderPixels && renderSurface)
        return;
    RecomputeTransform();
    if (!renderSurface || renderSurface->width != renderW || renderSurface->height != renderH)
        CreateRenderSurface();
    if (!renderSurface)
        return;
    renderSurface->width = renderW;
    // Marks the rendering as current and must come before RenderRect(), which returns at once on a
    // null pointer. It is read after the surface may have been replaced.
    renderPixels = renderSurface->pixels;
    BuildPalette();
    layer->SetPalette(renderSurface, palette, 256);
    ClampView(&centreX, &centreY, &zoom);
    // ClampView() may have moved the centre or zoom, and RenderRect() places its samples with the
    // transform.
    RecomputeTransform();
    RenderRect(0, 0, renderW, renderH);
}

void GridView::RenderRect(int32_t rx, int32_t ry, int32_t rw, int32_t rh)
{
    if (!renderPixels)
        return;
    std::vector<SampleRecord>& colRecs = g_sampleBuffers.columns;
    std::vector<SampleRecord>& rowRecs = g_sampleBuffers.rows;
    if (!GrowRecords(colRecs, static_cast<size_t>(renderW) + 1) || !GrowRecords(rowRecs, static_cast<size_t>(renderH) + 1))
        return;
    const int32_t s = blockSize;
    int32_t x0 = rx, y0 = ry, x1 = rx + rw, y1 = ry + rh;
    if (s > 1) {
        // Widens the rectangle to whole blocks so they line up with those of a full rendering:
        // with s = 4, pixels 5 to 10 become 4 to 12.
        x0 = x0 / s * s;
        y0 = y0 / s * s;
        x1 = (x1 + s - 1) / s * s;
        y1 = (y1 + s - 1) / s * s;
    }
    x0 = std::max(0, x0);
    y0 = std::max(0, y0);
    x1 = std::min(renderW, x1);
    y1 = std::min(renderH, y1);
    if (x0 >= x1 || y0 >= y1)
        return;
    const int32_t L = shadeLevels, Lo = OverlayLevels();
    const int32_t n = static_cast<int32_t>(bands.size());
    // Start of the no-data run, as laid out by BuildPalette().
    const uint8_t noData = static_cast<uint8_t>(std::min(255, n * L));
    const size_t pitch = static_cast<size_t>(renderPitch);
    renderedPixels += static_cast<int64_t>(x1 - x0) * (y1 - y0);
    if (!grid) {
        for (int32_t y = y0; y < y1; ++y)
            std::fill(renderPixels + y * pitch + x0, renderPixels + y * pitch + x1, noData);
        return;
    }
    auto makeRecord = [&](SampleRecord& r, int32_t p, double perPixel, double offset, int32_t count, bool wraps, double half, double step,
                          int32_t shadeN, double ovOffset, double ovScale, int32_t ovN) {
        r.pixel = p;
        double g = p * perPixel + offset;
        r.valid = 1;
        if (wraps)
            g = WrapInto(g, count - 1);
        // Written so that an undefined position is outside too.
        if (!(g >= 0 && g <= count - 1)) {
            r.valid = 0;
            // The caller's loop checks valid first, so the remaining fields are left unset.
            return;
        }
        r.elevationIndex = static_cast<int32_t>(g);
        r.elevationFraction = g - r.elevationIndex;
        if (r.elevationIndex >= count - 1) {
            r.elevationIndex = count - 2;
            r.elevationFraction += 1;
        }
        // Shade samples lie half a step inside their cells, so half is taken off first; g = 0
        // gives -0.5, which wraps to the far end.
        SplitWrapped((g - half) / step, shadeN, &r.shadeIndex, &r.shadeFraction);
        SplitWrapped((g - ovOffset) / ovScale, ovN, &r.overlayIndex, &r.overlayFraction);
    };
    int32_t nc = 0, nr = 0;
    for (int32_t x = x0; x < x1; x += s)
        makeRecord(colRecs[nc++], x, cellsPerRenderPixelX, renderOffsetX, grid->cols, grid->wrapX != 0, shadeHalfStepX, shadeStepX, shadeCols,
                   overlayOffsetX, overlayScaleX, overlayCols);
    for (int32_t y = y0; y < y1; y += s)
        makeRecord(rowRecs[nr++], y, cellsPerRenderPixelY, renderOffsetY, grid->rows, grid->wrapY != 0, shadeHalfStepY, shadeStepY, shadeRows,
                   overlayOffsetY, overlayScaleY, overlayRows);
    const bool shaded = !shadeGrid.empty();
    const bool overlay = !overlayData.empty() && overlayCols >= 2 && overlayRows >= 2;
    const int16_t* samples = grid->samples;
    const int32_t cols = grid->cols;
    for (int32_t r = 0; r < nr; ++r) {
        const SampleRecord& Y = rowRecs[r];
        // The last block may be cut off by the edge of the rectangle.
        const int32_t yEnd = std::min(Y.pixel + s, y1);
        for (int32_t c = 0; c < nc; ++c) {
            const SampleRecord& X = colRecs[c];
            const int32_t xEnd = std::min(X.pixel + s, x1);
            int32_t base = noData, levels = 1;
            uint16_t level = 0, fraction = 0;
            if (X.valid && Y.valid) {
                const double d = Bilinear16(samples, cols, X.elevationIndex, X.elevationFraction, Y.elevationIndex, Y.elevationFraction);
                bool useOverlay = false;
                if (overlay) {
                    const bool inRange = overlayLow <= d && d < overlayHigh;
                    // With the flag off the overlay covers elevations from overlayLow up to but
                    // not including overlayHigh; with it on, the bands keep that range and the
                    // overlay takes the rest.
                    useOverlay = inRange != (overlayUseBandsInRange != 0);
                }
                if (useOverlay) {
                    const int8_t* o = overlayData.data() + static_cast<size_t>(Y.overlayIndex) * overlayCols + X.overlayIndex;
                    const double a = o[0] + (o[1] - o[0]) * X.overlayFraction;
                    const double b = o[overlayCols] + (o[overlayCols + 1] - o[overlayCols]) * X.overlayFraction;
                    const double wv = a + (b - a) * Y.overlayFraction;
                    const int32_t k = FindBand(overlayBands, wv);
                    // An overlay value outside all overlay bands is drawn as no data.
                    base = k < static_cast<int32_t>(overlayBands.size()) ? (n + 1) * L + k * Lo : n * L;
                    levels = Lo;
                } else {
                    // When no band holds d, FindBand() returns n and this becomes the start of the
                    // no-data run.
                    base = FindBand(bands, d) * L;
                    levels = L;
                }
                if (levels >= 2 && shaded) {
                    const uint8_t* q = shadeGrid.data() + static_cast<size_t>(Y.shadeIndex) * shadeCols + X.shadeIndex;
                    const double a = q[0] + (q[1] - q[0]) * X.shadeFraction;
                    const double b = q[shadeCols] + (q[shadeCols + 1] - q[shadeCols]) * X.shadeFraction;
                    // Interpolates the slope byte first and looks up the level afterwards, so
                    // shades change smoothly between shade samples.
                    const int32_t qb = std::clamp(static_cast<int32_t>(a + (b - a) * Y.shadeFraction), 0, 255);
                    level = shadeLevel[qb];
                    fraction = shadeFraction[qb];
                }
            }
            const uint8_t plain = static_cast<uint8_t>(std::min(255, base + level));
            const uint8_t up = static_cast<uint8_t>(std::min(255, base + level + 1));
            // Covers no data, unshaded blocks and pure levels, where no threshold could pick the
            // upper entry.
            if (fraction == 0) {
                for (int32_t y = Y.pixel; y < yEnd; ++y)
                    std::fill(renderPixels + y * pitch + X.pixel, renderPixels + y * pitch + xEnd, plain);
                continue;
            }
            for (int32_t y = Y.pixel; y < yEnd; ++y) {
                const uint16_t* dither = kDither.d[0];
                // The pattern is tied to surface pixels, not to the rectangle, so areas rendered
                // by separate calls join without a seam.
                const int32_t dy = (y + ditherOffsetY) & 15;
                uint8_t* out = renderPixels + y * pitch;
                // Indexes the matrix as DitherThreshold(column, row) does. A fraction of 128 beats
                // half of the 256 thresholds, so half the pixels take the next level.
                for (int32_t x = X.pixel; x < xEnd; ++x)
                    out[x] = fraction > dither[((x + ditherOffsetX) & 15) * 16 + dy] ? up : plain;
            }
        }
    }
}
