// The nautical chart's palettes, overlays, commands, localised read-outs, drag panning and
// rubber band, and its forwarding to the terrain manager.
#include "Pravel/ChartWindow.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <iterator>

#include "Pravel/MapObject.h"

namespace {

// Null until set; ChartText then uses the built-in texts, and the key handlers find no command.
ChartTextSource g_chartTexts = nullptr;
ChartKeyBindings g_chartKeys = nullptr;
int32_t g_progressDialogMode = 0;

// One data mile is 2000 yards or 6000 feet, which is where the factors 2000 and 6000 in the scale
// rows and read-outs come from.
constexpr double kDataMileKm = 1.8288;

struct ChartTextRow {
    int32_t id;
    const char* text;
};
// Latitude/longitude texts take degrees, minutes and letter twice, then the height or depth.
const ChartTextRow kChartTexts[] = {
    {2, "%g km"}, {3, "%g m"}, {4, "%g dm"}, {5, "%g yd"}, {7, "%g deg"}, {8, "%g min"}, {9, "%g sec"},
    {10, "%1.1f km"}, {11, "%1.0f m"}, {12, "%1.2f dm"}, {13, "%1.0f yd"}, {15, "%1.1f deg"},
    {16, "%02d-%02d %s\n%03d-%02d %s\nDepth %1.0f m"}, {17, "%02d-%02d %s\n%03d-%02d %s\nHeight %1.0f m"},
    {18, "%02d-%02d %s\n%03d-%02d %s\nDepth %1.0f ft"}, {19, "%02d-%02d %s\n%03d-%02d %s\nHeight %1.0f ft"},
    {21, "N"}, {22, "S"}, {23, "E"}, {24, "W"}, {25, "  ice %1.1f m"},
    {31, "+="}, {32, "-"}, {33, "Nn"}, {34, "Ss"}, {35, "Gg"}, {36, "Rr"}, {37, "x"},
};

// An unknown id gives an empty text, not null, so callers can use the result without a check.
const char* BuiltInText(int32_t id)
{
    for (const ChartTextRow& r : kChartTexts)
        if (r.id == id)
            return r.text;
    return "";
}

// A null or empty answer from the text source counts as no translation and falls back to the
// built-in text.
const char* ChartText(int32_t id)
{
    const char* t = g_chartTexts ? g_chartTexts(id) : nullptr;
    return t && *t ? t : BuiltInText(id);
}

// The kinds of a printf format's conversions ('d', 'f', 's'); false for any other conversion.
bool FormatKinds(const char* format, std::string* kinds)
{
    // For text 17 this yields "ddsddsf", in the order the arguments are read. Kinds are appended,
    // so the caller must pass an empty string.
    for (const char* p = format; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        // The test for the terminator is needed because strchr also finds the closing zero of its
        // own string.
        while (*p && std::strchr("-+ #0", *p))
            ++p;
        // A star for the width or a length letter such as l is not skipped, so it ends in the
        // default case and the format is refused: either would change what is read from the
        // arguments.
        while (*p && (std::isdigit(static_cast<unsigned char>(*p)) || *p == '.'))
            ++p;
        switch (*p) {
        case 'd':
        case 'i':
            *kinds += 'd';
            break;
        case 'f':
        case 'g':
        case 'e':
        case 'F':
        case 'G':
        case 'E':
            *kinds += 'f';
            break;
        case 's':
            *kinds += 's';
            break;
        // A lone percent sign at the end also lands here, on the terminator, and returning keeps
        // the loop from stepping past it.
        default:
            return false;
        }
    }
    return true;
}

// The step is value / divisor in the table's main unit, while the label shows value alone: 500 /
// 1000 is half a kilometre, labelled "500 m". Rows must run from the longest step to the shortest,
// because the search takes the first that fits.
struct ScaleRow {
    double value, divisor;
    int32_t text;
};
const ScaleRow kMetricRows[] = {{1000, 1, 2}, {500, 1, 2},    {100, 1, 2},   {50, 1, 2},   {10, 1, 2},   {5, 1, 2},   {1, 1, 2},
                                {500, 1000, 3}, {100, 1000, 3}, {50, 1000, 3}, {10, 1000, 3}, {5, 1000, 3}, {1, 1000, 3}};
// The main unit is the data mile, so the yard rows divide by 2000.
const ScaleRow kMileRows[] = {{1000, 1, 4}, {500, 1, 4},    {100, 1, 4},   {50, 1, 4},   {10, 1, 4},   {5, 1, 4},   {1, 1, 4},
                              {500, 2000, 5}, {100, 2000, 5}, {50, 2000, 5}, {10, 2000, 5}, {5, 2000, 5}, {1, 2000, 5}};
// The main unit is the degree; minutes divide by 60 and seconds by 3600.
const ScaleRow kGeoRows[] = {{720, 1, 7}, {180, 1, 7}, {30, 1, 7}, {10, 1, 7},   {5, 1, 7},   {1, 1, 7},
                             {10, 60, 8}, {5, 60, 8},  {1, 60, 8}, {10, 3600, 9}, {5, 3600, 9}, {1, 3600, 9}};

// The 16 land bands must stay in front of the sea bands, because ChartPaletteBands returns the
// land part by shortening the count. The same holds for the other tables, with 21 land bands in
// kPalette3 and one in kPalette1.
const ColourBand kPalette0[27] = {
    {0x006800, 0, 100},       {0x007000, 100, 200},     {0x307010, 200, 400},     {0x507010, 400, 600},     {0x607810, 600, 800},
    {0x688010, 800, 1000},    {0x708810, 1000, 1400},   {0x888810, 1400, 1800},   {0x988810, 1800, 2200},   {0xa09020, 2200, 2600},
    {0xa09830, 2600, 3000},   {0xa0a040, 3000, 3500},   {0xa0a850, 3500, 4000},   {0xa0b060, 4000, 5000},   {0xa0b080, 5000, 6000},
    {0xa0b0a0, 6000, 12000},  {0x181880, -50, 0},       {0x101080, -100, -50},    {0x080880, -200, -100},   {0x000080, -300, -200},
    {0x000078, -400, -300},   {0x000070, -600, -400},   {0x000068, -1000, -600},  {0x000060, -2000, -1000}, {0x000058, -4000, -2000},
    {0x000050, -6000, -4000}, {0x000048, -10000, -6000},
};
const ColourBand kPalette3[31] = {
    {0x3c693c, 0, 50},          {0x4a7146, 50, 100},       {0x587a50, 100, 150},      {0x66835a, 150, 200},     {0x6d875f, 200, 250},
    {0x758c65, 250, 300},       {0x83946f, 300, 400},      {0x929d7a, 400, 500},      {0xa0a684, 500, 600},     {0xa7aa89, 600, 800},
    {0xafaf8f, 800, 1000},      {0xafaa89, 1000, 1300},    {0xafa583, 1300, 1600},    {0xafa07d, 1600, 1900},   {0xa79b78, 1900, 2100},
    {0xaca589, 2100, 2400},     {0xb4af9a, 2400, 2700},    {0xbdb9ab, 2700, 3000},    {0xc5c4bc, 3000, 4000},   {0xdad9d5, 4000, 6000},
    {0xffffff, 6000, 15000},    {0x1c1c8c, -100, 0},       {0x181884, -250, -100},    {0x15157d, -500, -250},   {0x111175, -1000, -500},
    {0x0e0e6e, -3000, -1000},   {0x0a0a66, -5000, -3000},  {0x07075f, -7000, -5000},  {0x030357, -9000, -7000}, {0x010153, -12000, -9000},
    {0x000050, -15000, -12000},
};
const ColourBand kPalette1[2] = {{0x606000, 0, 20000}, {0x000080, -20000, 0}};
// ApplyColouring passes the lengths of this table and the ice table as the literals 11 and 7, so a
// change in rows must be made there too.
const ColourBand kAuxBands[11] = {
    {0xc0c0c0, 95, 101}, {0xb0b0b8, 90, 95}, {0xa0a0b0, 80, 90}, {0x9090a8, 70, 80}, {0x8080a0, 60, 70}, {0x707098, 50, 60},
    {0x606090, 40, 50},  {0x505088, 30, 40}, {0x404080, 20, 30}, {0x202070, 1, 20},  {0x000050, -1, 1},
};
const ColourBand kIceBands[7] = {{0xc0c0c0, 20, 25}, {0xa0a0b0, 17, 20}, {0x8080a0, 14, 17}, {0x606090, 11, 14},
                                 {0x404080, 8, 11},  {0x202070, 5, 8},   {0x000040, 0, 5}};

} // namespace

// Set this before creating chart windows if the shortcut characters should come from it: the
// constructor copies those once, while read-outs and scale labels ask for their text each time.
void SetChartTextSource(ChartTextSource source) { g_chartTexts = source; }
void SetChartKeyBindings(ChartKeyBindings bindings) { g_chartKeys = bindings; }
void SetProgressDialogMode(int32_t flag) { g_progressDialogMode = flag; }
int32_t GetProgressDialogMode() { return g_progressDialogMode; }

// The kinds string names the types of the arguments that follow, such as "f" for one double, and
// must match them. A text from the source with other conversions, or in another order, is replaced
// by the built-in one.
std::string FormatChartText(int32_t id, const char* kinds, ...)
{
    const char* format = ChartText(id);
    std::string found;
    // A text whose conversions do not take these arguments would read the wrong types.
    if (!FormatKinds(format, &found) || found != kinds)
        format = BuiltInText(id);
    // vsnprintf cuts a longer result to 511 characters and still ends it with a zero.
    char buffer[512];
    va_list args;
    va_start(args, kinds);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Both forms return the start of the same table; land-only just reports fewer rows. A palette
// number other than 0, 2 or 3 gets the two-band table.
const ColourBand* ChartPaletteBands(int32_t p, bool landOnly, int32_t* count)
{
    switch (p) {
    case 0:
        *count = landOnly ? 16 : 27;
        return kPalette0;
    case 2: {
        int32_t n = 0;
        // This table comes from elsewhere, so the land count of 11 below has to agree with the
        // order of its rows.
        const ColourBand* t = DefaultColourBands(&n);
        *count = landOnly ? 11 : n;
        return t;
    }
    case 3:
        *count = landOnly ? 21 : 31;
        return kPalette3;
    default:
        *count = landOnly ? 1 : 2;
        return kPalette1;
    }
}

ChartWindow::ChartWindow(BaseWindow* parentWindow, int32_t widgetId, int32_t px, int32_t py, int32_t pw, int32_t ph, const MapGrid* mapGrid,
                         int32_t keepOrder, const ColourBand* table, int32_t count, int32_t withInfoWindow, ChartTerrain* chartTerrain)
    : MapWindow(parentWindow, widgetId, px, py, pw, ph, mapGrid, keepOrder, table, count, withInfoWindow), terrain(chartTerrain)
{
    SetWidgetName("ChartWindow");
    // The texts for 31 to 37 are sets of characters, not formats: "+=" lets either key zoom in.
    zoomInChars = ChartText(31);
    zoomOutChars = ChartText(32);
    centreChars = ChartText(33);
    scaleToggleChars = ChartText(34);
    gridToggleChars = ChartText(35);
    measureChars = ChartText(36);
    infoToggleChars = ChartText(37);
    panLeftChars.clear();
    panRightChars.clear();
    panUpChars.clear();
    panDownChars.clear();
    textShadowOffsetX = textShadowOffsetY = 1;
    showScaleBar = 1;
    showGrid = 0;
    measureEnabled = 1;
    showInfo = 1;
    infoHoldEnabled = 0;
    defaultMoveSteps = 4;
    // The rubber band exists for the whole life of the window and is shown and hidden by the mouse
    // handlers, which use it without a null check.
    bandItem = new MapRectangle(static_cast<GridView*>(this), 0, 0, 0, 0);
    bandItem->SetVisible(0);
    bandItem->SetZ(-100, 1);
    bandItem->SetColor(bandColour);
    // Runs last because it recolours the window from members set up above. The base constructor
    // has already been given the grid, but a call made from there cannot reach this class's
    // override.
    ChartWindow::SetGrid(mapGrid);
}

ChartWindow::~ChartWindow()
{
    if (bandItem)
        bandItem->Delete();
}

// Overlay data belongs to the old grid and is dropped, so overlays have to be set or attached
// again after each call. The chosen palette and overlay mode stay.
void ChartWindow::SetGrid(const MapGrid* mapGrid)
{
    int32_t step = 1;
    // The step depends on the height of one cell: an extent of 200 over 101 rows gives 2 and step
    // 1, an extent of 100 gives 1 and step 2. Fewer than two rows would divide by zero or less, so
    // step 1 stands.
    if (mapGrid && mapGrid->rows >= 2)
        step = mapGrid->extentY / (mapGrid->rows - 1) >= 1.3 ? 1 : 2;
    iceData.clear();
    auxData.clear();
    iceCols = iceRows = auxCols = auxRows = 0;
    GridView::SetGrid(mapGrid);
    SetSampleStep(step);
    ApplyColouring();
}

bool ChartWindow::OverlayReady(int32_t mode) const
{
    return (mode == 1 && !auxData.empty()) || (mode == 2 && !iceData.empty());
}

// With a usable overlay the land keeps its palette and the sea bands are left out in favour of the
// overlay's own. A mode whose data is absent falls back to the full palette, so the chart is still
// coloured. The view is rendered again once, after the bands and overlay agree.
void ChartWindow::ApplyColouring()
{
    int32_t n = 0;
    if (OverlayReady(overlayMode)) {
        const ColourBand* land = ChartPaletteBands(palette, true, &n);
        SetColourBands(land, n);
        if (overlayMode == 1) {
            SetOverlay(auxData.data(), auxData.size(), auxCols, auxRows, -20000, 0, 0);
            SetOverlayBands(kAuxBands, 11);
            SetOverlayShading(1);
        } else {
            SetOverlay(iceData.data(), iceData.size(), iceCols, iceRows, -20000, 0, 0);
            SetOverlayBands(kIceBands, 7);
            SetOverlayShading(0);
        }
    } else {
        SetOverlayBands(nullptr, 0);
        ClearOverlay();
        const ColourBand* table = ChartPaletteBands(palette, false, &n);
        SetColourBands(table, n);
    }
    Rerender();
}

// Out-of-range numbers go to the nearest end, so 9 becomes 3, and an unchanged palette costs no
// new rendering.
void ChartWindow::SetPalette(int32_t p)
{
    p = std::clamp(p, 0, 3);
    if (p != palette) {
        palette = p;
        ApplyColouring();
    }
}

// The mode is kept even when its data is absent. When the data arrives later, SetIceOverlay or
// SetAuxOverlay recolours the chart and the overlay appears without another call.
void ChartWindow::SetOverlayMode(int32_t mode)
{
    mode = std::clamp(mode, 0, 2);
    if (mode != overlayMode) {
        overlayMode = mode;
        ApplyColouring();
    }
}

// Copies the data after checking its size. The old overlay is emptied first, so null data, no grid
// or a wrong size leaves no overlay rather than a stale one; callers therefore recolour whatever
// the result.
static bool TakeChartOverlay(const MapGrid* grid, const uint8_t* data, size_t size, int32_t cols, int32_t rows, std::vector<uint8_t>& out,
                        int32_t& outCols, int32_t& outRows)
{
    out.clear();
    outCols = outRows = 0;
    if (!data || !grid)
        return false;
    // If either dimension is below 2 the grid's own size is used: 0 by 0 on a grid of 100 by 50
    // needs exactly 5000 bytes.
    const int32_t c = cols < 2 || rows < 2 ? grid->cols : cols, r = cols < 2 || rows < 2 ? grid->rows : rows;
    // The product is taken in 64 bits, since two large 32-bit sizes could overflow and match by
    // chance.
    if (static_cast<uint64_t>(c) * static_cast<uint64_t>(r) != size)
        return false;
    out.assign(data, data + size);
    outCols = c;
    outRows = r;
    return true;
}

void ChartWindow::SetIceOverlay(const uint8_t* data, size_t size, int32_t cols, int32_t rows)
{
    TakeChartOverlay(Grid(), data, size, cols, rows, iceData, iceCols, iceRows);
    ApplyColouring();
}

void ChartWindow::SetAuxOverlay(const uint8_t* data, size_t size, int32_t cols, int32_t rows)
{
    TakeChartOverlay(Grid(), data, size, cols, rows, auxData, auxCols, auxRows);
    ApplyColouring();
}

// Call this after SetGrid, which empties both overlays and supplies the size the data is checked
// against. Ice is taken at the grid's size, while the auxiliary overlay brings its own.
void ChartWindow::AttachTerrainOverlays()
{
    if (!terrain)
        return;
    size_t size = 0;
    const uint8_t* ice = terrain->IceThickness(&size);
    TakeChartOverlay(Grid(), ice, size, 0, 0, iceData, iceCols, iceRows);
    int32_t c = 0, r = 0;
    const uint8_t* aux = terrain->AuxiliaryOverlay(&size, &c, &r);
    TakeChartOverlay(Grid(), aux, size, c, r, auxData, auxCols, auxRows);
    ApplyColouring();
}

void ChartWindow::CycleOverlayMode(int32_t step)
{
    int32_t modes[3] = {0, 0, 0}, n = 0;
    modes[n++] = 0;
    if (!auxData.empty())
        modes[n++] = 1;
    if (!iceData.empty())
        modes[n++] = 2;
    // Starting at n, which counts as 0 modulo n, treats a current mode without data as the plain
    // chart, matching what ApplyColouring shows. With ice alone loaded and mode 1 set, a step of 1
    // gives 3 % 2 = 1, which is the ice mode.
    int32_t at = n;
    for (int32_t i = 0; i < n; ++i)
        if (modes[i] == overlayMode)
            at = i;
    // The second modulo handles steps backwards: from 0 with three modes, -1 % 3 is -1, and adding
    // 3 gives index 2.
    const int32_t next = ((at + step) % n + n) % n;
    SetOverlayMode(modes[next]);
}

// Returns 1 for a command it carried out and 0 for an unknown one; the key handlers hand this on
// as their own result.
int32_t ChartWindow::DoCommand(int32_t command)
{
    switch (command) {
    case kChartZoomIn:
        ZoomByFactor();
        return 1;
    case kChartZoomOut:
        ZoomByInverseFactor();
        return 1;
    case kChartPanUp:
        PanYMinus();
        return 1;
    case kChartPanDown:
        PanYPlus();
        return 1;
    case kChartPanLeft:
        PanXMinus();
        return 1;
    case kChartPanRight:
        PanXPlus();
        return 1;
    case kChartCentreOnPointer:
        CenterOnPoint(nullptr);
        return 1;
    case kChartToggleScale:
        showScaleBar = !showScaleBar;
        Redraw();
        return 1;
    case kChartToggleInfo:
        showInfo = !showInfo;
        Redraw();
        return 1;
    case kChartNextOverlay:
        CycleOverlayMode(1);
        return 1;
    case kChartMeasure:
        // Calls the base handler directly, because this class's WMChar swallows characters. The
        // base sees the first measuring character as if it had been typed.
        MapWindow::WMChar(measureChars.empty() ? 0 : measureChars[0], 0);
        return 1;
    default:
        return 0;
    }
}

// Reports typed characters as handled without acting on them, so shortcuts run through the key
// bindings and a key does not act twice.
int32_t ChartWindow::WMChar(int32_t, int32_t) { return 1; }

int32_t ChartWindow::WMKeyDown(int32_t virtualKey, intptr_t keyData)
{
    // The flag is set before the bindings are asked, so the zoom key can also carry a command.
    // While it is set, mouse presses go to the base window instead of starting a pan or a band.
    if (virtualKey == zoomKey)
        zoomKeyDown = 1;
    const int32_t command = g_chartKeys ? g_chartKeys(virtualKey, keyData) : 0;
    return command ? DoCommand(command) : 0;
}

// Same lookup as WMKeyDown, but system keys leave the zoom flag alone.
int32_t ChartWindow::WMSysKeyDown(int32_t virtualKey, intptr_t keyData)
{
    const int32_t command = g_chartKeys ? g_chartKeys(virtualKey, keyData) : 0;
    return command ? DoCommand(command) : 0;
}

int32_t ChartWindow::WMKeyUp(int32_t virtualKey, intptr_t)
{
    if (virtualKey != zoomKey)
        return 0;
    // Letting go of the zoom key also ends a zoom mode in progress, and the arrow replaces
    // whatever cursor was showing.
    zoomMode = 0;
    zoomKeyDown = 0;
    if (layer)
        layer->SetCursor("arrow.bmp", true);
    return 1;
}

int32_t ChartWindow::WMSysKeyUp(int32_t, intptr_t) { return 0; }

// Finds the longest round step that fits in half the room. At 0.1 km per pixel and 300 pixels of
// room, half is 15 km, so the step is 10 km and 100 pixels long; in data miles half is 8.2, so the
// step is 5 and about 91 pixels.
bool ChartWindow::ChooseChartStep(double kmPerPixel, int32_t room, double* pixels, std::string* label) const
{
    if (!grid || kmPerPixel <= 0)
        return false;
    const double b = room * kmPerPixel * 0.5;
    const ScaleRow* rows = kMetricRows;
    size_t n = std::size(kMetricRows);
    double factor = 1;
    if (grid->projectionKind != 0) {
        rows = kGeoRows;
        n = std::size(kGeoRows);
        // The rows are in degrees, so the input is taken as minutes here: 1 per pixel over 200
        // pixels gives 1.67 degrees for half the room, and the 1 degree step is 60 pixels long.
        factor = 1.0 / 60;
    } else if (units != 0) {
        rows = kMileRows;
        n = std::size(kMileRows);
        factor = 1 / kDataMileKm;
    }
    const double e = factor * kmPerPixel, f = factor * b;
    for (size_t i = 0; i < n; ++i) {
        const double step = rows[i].value / rows[i].divisor;
        if (step <= f) {
            *pixels = step / e;
            *label = FormatChartText(rows[i].text, "f", rows[i].value);
            return true;
        }
    }
    // Reached when half the room is shorter than the smallest step, such as 1 m; the outputs are
    // then left as they were.
    return false;
}

bool ChartWindow::ChooseScaleBarStep(double kmPerPixel, int32_t room, int32_t* length, std::string* label)
{
    double pixels = 0;
    if (!ChooseChartStep(kmPerPixel, room, &pixels, label))
        return false;
    *length = static_cast<int32_t>(pixels + 0.5);
    return true;
}

// The step comes back in pixels and keeps its fraction, unlike the scale bar's length, so rounding
// errors do not add up from one grid line to the next.
bool ChartWindow::ChooseGridStep(double kmPerPixel, int32_t room, double* step)
{
    std::string label;
    return ChooseChartStep(kmPerPixel, room, step, &label);
}

bool ChartWindow::FormatRangeBearing(double rangeKm, double bearing, std::string* rangeText, std::string* bearingText)
{
    // Written as a negation so that a range that is not a number is refused along with zero and
    // negative ones.
    if (!grid || !(rangeKm > 0))
        return false;
    rangeText->clear();
    // With another projection the range text stays empty, yet the bearing is still given and the
    // call succeeds.
    if (grid->projectionKind == 0) {
        if (units != 0) {
            const double r = rangeKm / kDataMileKm;
            *rangeText = r >= 1 ? FormatChartText(12, "f", r) : FormatChartText(13, "f", r * 2000);
        } else {
            *rangeText = rangeKm >= 1 ? FormatChartText(10, "f", rangeKm) : FormatChartText(11, "f", rangeKm * 1000);
        }
    }
    // From 359.95 on, one decimal would print as 360.0, so north is shown as 0.0.
    if (bearing >= 359.95)
        bearing = 0;
    *bearingText = FormatChartText(15, "f", bearing);
    return true;
}

bool ChartWindow::FormatLatLong(double gx, double gy, std::string* text)
{
    double lat = 0, lon = 0;
    if (!grid || !grid->toLatLon || !grid->toLatLon(grid->context, gx, gy, &lat, &lon))
        return false;
    LatLongParts p{};
    if (!SplitLatLong(lat, lon, &p))
        return false;
    double height = 0;
    double mx = 0, my = 0;
    // The terrain manager's height is preferred; the grid's elevation is used when there is no
    // manager or the cell cannot be converted. Height starts at 0 in case no elevation is found.
    if (terrain && terrain->CellToMetres(gx, gy, &mx, &my))
        height = terrain->GroundHeight(mx, my);
    else
        ElevationAt(gx, gy, &height);
    int32_t id = 0;
    double value = height;
    // Feet need units to be exactly 2, while the range read-out leaves metres for any nonzero
    // value; units 1 therefore gives data miles with heights in metres. A height of -304.8 becomes
    // -1000 and is shown as a depth of 1000 ft.
    if (units == 2) {
        value = height / 1828.8 * 6000;
        id = height >= 0 ? 19 : 18;
    } else {
        id = height >= 0 ? 17 : 16;
    }
    // Copied into strings, so the first letter survives if the text source reuses its buffer for
    // the second or for the format.
    const std::string ns = ChartText(p.north ? 21 : 22), ew = ChartText(p.east ? 23 : 24);
    *text = FormatChartText(id, "ddsddsf", p.latDegrees, p.latMinutes, ns.c_str(), p.lonDegrees, p.lonMinutes, ew.c_str(), std::fabs(value));
    // These locals hide the members of the same name and hold the terrain's ice grid size, not the
    // overlay's.
    int32_t iceCols = 0, iceRows = 0;
    if (infoThreeLines && height < 0 && terrain && terrain->IceGridSize(&iceCols, &iceRows) && iceCols >= 2 && iceRows >= 2) {
        double ice = 0;
        // Scales by last index rather than by count, so the first and last cells of both grids
        // meet: column 50 of 101 falls on 25 in an ice grid of 51. Ice of zero thickness adds
        // nothing to the text.
        if (terrain->IceGridValueAt(gx * (iceCols - 1) / (grid->cols - 1), gy * (iceRows - 1) / (grid->rows - 1), &ice) && ice > 0)
            *text += FormatChartText(25, "f", ice);
    }
    return true;
}

void ChartWindow::WMLButtonDown(int32_t px, int32_t py)
{
    // Without area selection, or while zooming, the base window handles the press alone.
    if (!areaSelectEnabled || zoomMode || zoomKeyDown) {
        MapWindow::WMLButtonDown(px, py);
        return;
    }
    chartPressX = px;
    chartPressY = py;
    // The grid position is kept as well as the pixel, because the rubber band is anchored to the
    // map and not to the screen.
    PixelToGrid(px, py, &chartPressGridX, &chartPressGridY);
    chartPressed = 1;
}

void ChartWindow::WMMouseMove(int32_t px, int32_t py)
{
    if (areaSelectEnabled && chartPressed && !zoomMode && !zoomKeyDown) {
        // A press becomes a drag once the pointer has moved more than the threshold along either
        // axis, so a shaky click selects and pans nothing.
        if (!dragging && (std::abs(px - chartPressX) > dragThreshold || std::abs(py - chartPressY) > dragThreshold)) {
            dragging = 1;
            if (panMode) {
                if (layer)
                    layer->SetCursor("grab.bmp", true);
            } else {
                bandItem->SetColor(bandColour);
                bandItem->SetPositions(chartPressGridX, chartPressGridY, chartPressGridX, chartPressGridY);
                bandItem->SetVisible(1);
                // Capture keeps the moves and the release coming when the pointer leaves the
                // window; WMLButtonUp gives it back.
                SetCaptureWindow(this);
            }
        }
        if (dragging) {
            if (panMode) {
                // The map point under the press stays under the pointer.
                double cx = 0, cy = 0;
                GridToView(centreX, centreY, &cx, &cy, 0);
                double gx = 0, gy = 0;
                // The centre moves against the pointer: with the centre at 200 and a drag from 100
                // to 110, the new centre is the point now at 190. The press point then follows the
                // pointer, so the next move counts just the new distance.
                PixelToGrid(std::floor(cx + 0.5) + chartPressX - px, std::floor(cy + 0.5) + chartPressY - py, &gx, &gy);
                MoveView(gx, gy, requestedZoom, defaultMoveSteps, 1);
                chartPressX = px;
                chartPressY = py;
            } else {
                double gx = 0, gy = 0;
                PixelToGrid(px, py, &gx, &gy);
                double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
                bandItem->GetPositions(&x1, &y1, &x2, &y2);
                // The first corner stays where the press was and the second follows the pointer,
                // even if that reverses their order.
                bandItem->SetPositions(x1, y1, gx, gy);
            }
        }
    }
    MapWindow::WMMouseMove(px, py);
}

void ChartWindow::WMLButtonUp(int32_t px, int32_t py)
{
    if (chartPressed) {
        chartPressed = 0;
        if (dragging && !panMode) {
            bandItem->SetVisible(0);
            ReleaseCaptureWindow();
            double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            bandItem->GetPositions(&x1, &y1, &x2, &y2);
            // On a wrapping grid the shorter way round is taken. With 361 columns the period is
            // 360, so a band from 350 to 10 differs by -340 and its end becomes 370, making it 20
            // wide. Rows are treated the same way.
            if (grid && grid->wrapX) {
                const double p = grid->cols - 1;
                while (x2 - x1 > p / 2)
                    x2 -= p;
                while (x2 - x1 < -p / 2)
                    x2 += p;
            }
            if (grid && grid->wrapY) {
                const double p = grid->rows - 1;
                while (y2 - y1 > p / 2)
                    y2 -= p;
                while (y2 - y1 < -p / 2)
                    y2 += p;
            }
            const double ax = (x1 - viewOffsetX) / cellsPerPixelX, ay = (y1 - viewOffsetY) / cellsPerPixelY;
            const double bx = (x2 - viewOffsetX) / cellsPerPixelX, by = (y2 - viewOffsetY) / cellsPerPixelY;
            // Sorting the corners gives left, top and right, bottom whichever way the band was
            // drawn.
            const double l = std::min(ax, bx), r = std::max(ax, bx), t = std::min(ay, by), b = std::max(ay, by);
            if (r - l < 8000 && b - t < 8000) {
                // Rounds away from zero by sign, since the cast cuts towards zero: -2.6 becomes
                // -3.1 and then -3.
                auto round = [](double v) { return static_cast<int32_t>(v < 0 ? v - 0.5 : v + 0.5); };
                OnAreaSelected(GxPoint{round(l), round(t)}, GxPoint{round(r), round(b)});
            }
        }
        // Runs after a plain click and a pan as well, so the next press starts fresh. The base
        // window gets the release in each case.
        dragging = 0;
        if (layer)
            layer->SetCursor("arrow.bmp", true);
    }
    MapWindow::WMLButtonUp(px, py);
}

void ChartWindow::WMMouseLeave(BaseWindow* next)
{
    if (panMode && areaSelectEnabled) {
        // Moving onto the widget with id 19600 does not break off a pan. Leaving for another
        // widget drops both drag and press; with no next widget the press is kept, so the pan can
        // start again when the pointer returns.
        if (!next || next->id != 19600) {
            dragging = 0;
            if (next)
                chartPressed = 0;
            if (layer)
                layer->SetCursor("arrow.bmp", true);
        }
    }
    BaseWidget::WMMouseLeave(next);
}

// Without a terrain manager these conversions return false and leave the outputs untouched.
bool ChartWindow::MetresToCell(double x, double y, double* column, double* row) { return terrain && terrain->MetresToCell(x, y, column, row); }
bool ChartWindow::CellToMetres(double column, double row, double* x, double* y) { return terrain && terrain->CellToMetres(column, row, x, y); }
bool ChartWindow::MetresToCellOffset(double dx, double dy, double* dc, double* dr) { return terrain && terrain->MetresToCellOffset(dx, dy, dc, dr); }
bool ChartWindow::CellOffsetToMetres(double dc, double dr, double* dx, double* dy) { return terrain && terrain->CellOffsetToMetres(dc, dr, dx, dy); }
// No terrain manager gives -1, not 0.
double ChartWindow::QueryGroundHeight(double x, double y) { return terrain ? terrain->GroundHeight(x, y) : -1; }

bool ChartWindow::QueryTerrainAt(double x, double y, int32_t detail, double* elevation, double* ice)
{
    return terrain && terrain->TerrainAt(x, y, detail, elevation, ice);
}

// Takes the detail last, unlike QueryTerrainAt, and passes null for the ice because its callers
// have nowhere to receive it.
bool ChartWindow::QueryTerrainAtDefault(double x, double y, double* elevation, int32_t detail)
{
    return QueryTerrainAt(x, y, detail, elevation, nullptr);
}
