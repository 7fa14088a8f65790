// The nautical chart: a map window with localised read-outs (hemisphere letters, ranges in
// kilometres or data miles and yards, depths in metres or feet, ice), chart palettes, ice and
// auxiliary overlays, chart commands from the key bindings, drag panning and a rubber band.
#pragma once
#include "Pravel/MapWindow.h"

class MapRectangle;

// The chart's label texts by id (scale, range, bearing, position formats, letters, key sets);
// null or a missing id gives the built-in English text.
using ChartTextSource = const char* (*)(int32_t id);
void SetChartTextSource(ChartTextSource source);
// The command id bound to a key (virtual key and key data), 0 when unbound.
using ChartKeyBindings = int32_t (*)(int32_t virtualKey, intptr_t keyData);
void SetChartKeyBindings(ChartKeyBindings bindings);
// A library-wide flag the terrain manager reads during long loads.
void SetProgressDialogMode(int32_t flag);
int32_t GetProgressDialogMode();

// Formats text id with the arguments when the text's conversions are exactly those named by
// kinds ('d' int, 'f' double, 's' text); otherwise with the built-in text of that id.
std::string FormatChartText(int32_t id, const char* kinds, ...);
// The plain table of a palette (0-3), or its land bands only.
const ColourBand* ChartPaletteBands(int32_t palette, bool landOnly, int32_t* count);

enum : int32_t {
    kChartZoomIn = 1003,
    kChartZoomOut = 1004,
    kChartPanUp = 1005,
    kChartPanDown = 1006,
    kChartPanLeft = 1007,
    kChartPanRight = 1008,
    kChartCentreOnPointer = 1021,
    kChartToggleScale = 1022,
    kChartToggleInfo = 1023,
    kChartNextOverlay = 1024,
    kChartMeasure = 1034,
};

class ChartWindow : public MapWindow {
public:
    ChartWindow(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, const MapGrid* grid, int32_t keepBandOrder,
                const ColourBand* bands, int32_t bandCount, int32_t withInfoWindow, ChartTerrain* terrain = nullptr);
    ~ChartWindow() override;

    void WMLButtonDown(int32_t x, int32_t y) override;
    void WMLButtonUp(int32_t x, int32_t y) override;
    void WMMouseLeave(BaseWindow* next) override;
    void WMMouseMove(int32_t x, int32_t y) override;
    int32_t WMChar(int32_t code, int32_t kind) override;
    int32_t WMKeyDown(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMKeyUp(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMSysKeyDown(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMSysKeyUp(int32_t virtualKey, intptr_t keyData) override;
    void SetGrid(const MapGrid* grid) override;
    bool ChooseScaleBarStep(double kmPerPixel, int32_t room, int32_t* length, std::string* label) override;
    bool ChooseGridStep(double kmPerPixel, int32_t room, double* step) override;
    bool FormatRangeBearing(double rangeKm, double bearing, std::string* rangeText, std::string* bearingText) override;
    bool FormatLatLong(double gx, double gy, std::string* text) override;

    virtual void CycleOverlayMode(int32_t step);
    virtual int32_t DoCommand(int32_t command);
    virtual int32_t OnAreaSelected(GxPoint, GxPoint) { return 0; }

    void SetPalette(int32_t p);
    void SetOverlayMode(int32_t mode);
    // cols and rows 0 take the grid's size; bytes must hold exactly cols x rows, else ignored.
    void SetIceOverlay(const uint8_t* data, size_t size, int32_t cols, int32_t rows);
    void SetAuxOverlay(const uint8_t* data, size_t size, int32_t cols, int32_t rows);
    void AttachTerrainOverlays();
    void SetTerrain(ChartTerrain* t) { terrain = t; }
    int32_t GetPalette() const { return palette; }
    int32_t GetOverlayMode() const { return overlayMode; }

    // Terrain forwarding.
    bool MetresToCell(double x, double y, double* column, double* row);
    bool CellToMetres(double column, double row, double* x, double* y);
    bool MetresToCellOffset(double dx, double dy, double* dcolumn, double* drow);
    bool CellOffsetToMetres(double dcolumn, double drow, double* dx, double* dy);
    double QueryGroundHeight(double x, double y);
    // The terrain at a point in metres: elevation and ice thickness, each out optional; false
    // without an answer. The default form gives the elevation alone.
    bool QueryTerrainAt(double x, double y, int32_t detail, double* elevation, double* ice);
    bool QueryTerrainAtDefault(double x, double y, double* elevation, int32_t detail);

    int32_t units = 2;
    int32_t areaSelectEnabled = 0, panMode = 1;
    uint32_t bandColour = 0xffffc4;

private:
    void ApplyColouring();
    bool OverlayReady(int32_t mode) const;
    // The chart's choice of scale row: step in the table's unit, length in pixels, label.
    bool ChooseChartStep(double kmPerPixel, int32_t room, double* pixels, std::string* label) const;

    int32_t palette = 0, overlayMode = 0;
    std::vector<uint8_t> iceData, auxData;
    int32_t iceCols = 0, iceRows = 0, auxCols = 0, auxRows = 0;
    MapRectangle* bandItem = nullptr;
    int32_t chartPressed = 0, chartPressX = 0, chartPressY = 0;
    double chartPressGridX = 0, chartPressGridY = 0;
    ChartTerrain* terrain = nullptr;
};
