// The map view: an elevation grid shown as a relief-shaded, dithered chart in colour bands, with
// zoom, pan, animated moves, wrap-around grids and a tree of map items drawn over it.
#pragma once
#include <cstdint>
#include <vector>

#include "Pravel/BaseWidget.h"
#include "Pravel/MapGrid.h"

class MapObject;
struct TimerEvent;

constexpr uintptr_t kGridMoveTimer = 1969;

// Library defaults for new views.
void SetDefaultBlockSize(int32_t n);
int32_t GetDefaultBlockSize();
void SetDefaultShadeLevels(int32_t n);
int32_t GetDefaultShadeLevels();
// Live views; the shared sample buffers are freed when the last one goes.
int32_t LiveGridViewCount();

// Terrain colouring tables, shared by every view.
// The 16 x 16 ordered dither threshold at (column, row), 0..254.
uint16_t DitherThreshold(int32_t column, int32_t row);
// The shade level count L fitted to n bands and m overlay bands, then limited to 1..32.
int32_t FitShadeLevels(int32_t levels, int32_t bands, int32_t overlayBands, bool overlayShaded);
// The built-in band table (24 bands).
const ColourBand* DefaultColourBands(int32_t* count);

class GridView : public BaseWidget {
public:
    GridView();
    GridView(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, const MapGrid* grid, int32_t keepBandOrder,
             const ColourBand* bands, int32_t bandCount);
    ~GridView() override;
    GridView(const GridView&) = delete;
    GridView& operator=(const GridView&) = delete;

    void loadMemObjects() override;
    void unloadMemObjects() override;
    void WMTimer(TimerEvent* event, uintptr_t userData) override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    void MoveWindow(int32_t x, int32_t y, int32_t w, int32_t h) override;
    void DrawBody(GxImage3* surface) override;

    virtual void OnSurfaceCreated() {}
    virtual void OnViewChanged() {}
    virtual void DrawUnderlay(GxImage3*) {}
    virtual void DrawObjectsWrapped(GxImage3* target);
    // Null, or a grid under 2 x 2 or without samples, leaves the view without a grid.
    virtual void SetGrid(const MapGrid* grid);
    virtual void PanXMinus();
    virtual void PanXPlus();
    virtual void PanYMinus();
    virtual void PanYPlus();
    virtual void ZoomByFactor();
    virtual void ZoomByInverseFactor();
    // The given view point, or the pointer; a point outside the view does nothing.
    virtual void CenterOnPoint(const GxPoint* point);

    // View.
    void MoveView(double x, double y, double zoom, int32_t steps, int32_t redrawNow);
    void CenterOnGrid(int32_t steps);
    void CenterOnViewPoint(double fx, double fy, int32_t steps);
    void SetZoomLimits(double minimum, double maximum);
    void SetMargins(double fraction);
    void SetFixedCentre(double x, double y);
    void ClearFixedCentre() { fixedCentre = 0; }
    void SetBlockSize(int32_t n);
    void SetViewDirect(double x, double y, double zoom);
    void GetViewTransform(double* cppX, double* cppY, double* offX, double* offY) const;
    void GridToView(double gx, double gy, double* px, double* py, int32_t remember);
    void GridToViewRounded(double gx, double gy, int32_t* px, int32_t* py, int32_t remember);
    void SetReferencePoint(double gx, double gy);
    void GetReferencePoint(double* gx, double* gy) const
    {
        *gx = refX;
        *gy = refY;
    }
    void PixelToGrid(double px, double py, double* gx, double* gy) const;
    int32_t ClipLineToView(double x1, double y1, double x2, double y2, GxPoint* a, GxPoint* b) const;
    void Redraw();
    void Rerender();
    void SetRenderModeFull();
    void SetRenderModeDivided(int32_t divisor);
    void SetRenderModeFixed(int32_t width, int32_t height);
    void SetRenderModeSquare(int32_t n);
    void RenderToImage(GxImage3* image, int32_t withItems);
    void SetMapVisible(int32_t flag);
    void SetRebuildOnLoad(int32_t flag) { rebuildOnLoad = flag; }
    void SetFreeOnUnload(int32_t flag) { freeOnUnload = flag; }
    void SetAnimBlockIncrease(int32_t n) { animBlockIncrease = n; }
    MapObject* GetRootItem() { return rootItem; }

    // Terrain colouring.
    void SetColourBands(const ColourBand* table, int32_t count);
    void SetOverlayBands(const ColourBand* table, int32_t count);
    // data holds cols x rows signed bytes (below 2: the grid's size); dataSize bytes are readable.
    void SetOverlay(const uint8_t* data, size_t dataSize, int32_t cols, int32_t rows, double low, double high, int32_t useBandsInRange);
    void ClearOverlay();
    void SetOverlayShading(int32_t on);
    void SetShadeLevels(int32_t levels);
    void SetShading(int32_t levels, int32_t redStep, int32_t greenStep, int32_t blueStep);
    void SetShadingOffsets(const int16_t* up, const int16_t* down);
    void SetDithering(int32_t on);
    void SetSampleStep(int32_t n);
    void SetReliefAngle(double degrees);
    void SetLightAzimuth(double degrees);
    void SetLightDirectionCode(int32_t code);
    int32_t GetLightDirectionCode() const;
    void BuildShadeGrid();
    void FreeShadeGrid();
    void RenderAll();
    void RenderRect(int32_t x, int32_t y, int32_t w, int32_t h);

    // Bilinear elevation of the grid at a grid position (wrapped on wrapping axes); false outside.
    bool ElevationAt(double gx, double gy, double* value) const;
    const MapGrid* Grid() const { return grid ? &gridCopy : nullptr; }
    double CentreX() const { return centreX; }
    double CentreY() const { return centreY; }
    double Zoom() const { return zoom; }
    double RequestedZoom() const { return requestedZoom; }
    double ExtentX() const { return extentX; }
    double ExtentY() const { return extentY; }
    int32_t ViewWidth() const { return viewW; }
    int32_t ViewHeight() const { return viewH; }
    double MinZoom() const { return minZoom; }
    double MaxZoom() const { return maxZoom; }
    int32_t BandCount() const { return static_cast<int32_t>(bands.size()); }
    int32_t ShadeLevels() const { return shadeLevels; }
    int32_t ShadeByteAt(int32_t i, int32_t j) const;
    const uint8_t* Palette() const { return palette; }
    GxImage3* RenderSurface() const { return renderSurface; }
    bool RenderingCurrent() const { return renderPixels != nullptr; }
    // Rows and columns rendered since the counter was last cleared (tests and the benchmark).
    int64_t renderedPixels = 0;

    // Settings a subclass or owner may change directly.
    int32_t defaultMoveSteps = 0;
    double zoomFactor = 0.5, panFraction = 0.2, moveFactor = 0.55;
    int32_t redrawSelfOnly = 0;
    int32_t keepBandOrder = 0;

protected:
    void ComputeExtents(double z, double* ex, double* ey) const;
    void ClampView(double* x, double* y, double* z) const;
    void RecomputeTransform();
    void RecomputeRenderSize();
    void CreateRenderSurface();
    void FreeRenderSurface();
    void MarkStale() { renderPixels = nullptr; }
    double WrapX(double v) const;
    double WrapY(double v) const;
    bool HasGrid() const { return grid != nullptr; }
    void BuildPalette();
    int32_t OverlayLevels() const { return overlayShaded ? shadeLevels : 1; }

    // Shading, colours and overlay.
    std::vector<uint8_t> shadeGrid;
    int32_t shadeRows = 2, shadeCols = 2;
    double shadeStepX = 1, shadeHalfStepX = 0.5, shadeStepY = 1, shadeHalfStepY = 0.5;
    int32_t sampleStep = 2;
    int32_t shadeLevels = 9, wantedShadeLevels = 9;
    double reliefAngle = 1.75;
    uint16_t shadeLevel[256] = {}, shadeFraction[256] = {};
    int32_t dithering = 1;
    int32_t ditherOffsetX = 0, ditherOffsetY = 0;
    int16_t shadeUp[3] = {32, 32, 32}, shadeDown[3] = {-32, -32, -32};
    double lightAzimuth = 315;
    std::vector<int8_t> overlayData;
    int32_t overlayRows = 2, overlayCols = 2;
    double overlayScaleX = 1, overlayOffsetX = 0, overlayScaleY = 1, overlayOffsetY = 0;
    std::vector<ColourBand> overlayBands;
    int32_t overlayShaded = 0;
    double overlayLow = 0, overlayHigh = 0;
    int32_t overlayUseBandsInRange = 0;
    std::vector<ColourBand> bands;
    uint8_t palette[256 * 4] = {};

    int32_t blankPending = 1;
    double targetX = 0, targetY = 0;
    int32_t pendingBlockSize = 1;
    int32_t animBlockIncrease = 1;
    int32_t animStepsLeft = 0;
    TimerEvent* moveTimer = nullptr;
    double minZoom = 1.0, maxZoom = 10800.0;
    double marginX = 0, marginY = 0;
    int32_t mapVisible = 1;
    double refX = 0, refY = 0, chainX = 0, chainY = 0;
    double refCppX = 1, refCppY = 1, refOffX = 0, refOffY = 0;
    MapObject* rootItem = nullptr;
    uint8_t* renderPixels = nullptr;
    int32_t renderPitch = 0;
    GxImage3* renderSurface = nullptr;
    const MapGrid* grid = nullptr;
    MapGrid gridCopy;
    double centreX = 0, centreY = 0, zoom = 1.0;
    int32_t blockSize = 1;
    int32_t fixedCentre = 0;
    double fixedX = 0, fixedY = 0;
    double requestedZoom = 1.0;
    double cellsPerPixelX = 1, cellsPerPixelY = 1, viewOffsetX = 0, viewOffsetY = 0;
    double cellsPerRenderPixelX = 1, cellsPerRenderPixelY = 1, renderOffsetX = 0, renderOffsetY = 0;
    double alignedCentreX = 0, alignedCentreY = 0;
    double extentX = 1, extentY = 1;
    int32_t renderW = 256, renderH = 256, viewW = 256, viewH = 256;
    double cellsPerMetreX = 1, cellsPerMetreY = 1, pixelsPerCellX = 1, pixelsPerCellY = 1;
    int32_t renderMode = 0, renderDivisor = 1;
    int32_t rebuildOnLoad = 0, freeOnUnload = 0;

private:
    void Construct(const MapGrid* grid, int32_t keepOrder, const ColourBand* table, int32_t count);
    void ScrollRendering(int32_t dx, int32_t dy);
    void DrawRendering(GxImage3* target);
};
