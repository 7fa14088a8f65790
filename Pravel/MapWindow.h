// The interactive map: a grid view with a scale bar, grid lines, range-and-bearing measuring with
// its marker and read-outs, a latitude/longitude read-out under the pointer, keyboard and wheel
// navigation, a zoom mode on a held key and scrolling at the view's edges.
#pragma once
#include <string>

#include "Pravel/GridView.h"

class MapScaleOverlay;
class MapRangeOverlay;
class MapWindow;

constexpr uintptr_t kMeasureEdgeTimer = 16962;
constexpr uintptr_t kMapRedrawTimer = 30864;
constexpr uintptr_t kEdgeRepeatTimer = 13398;
constexpr uintptr_t kEdgeRestTimer = 17253;

// Degrees and minutes of a latitude and longitude, 60 minutes carried into the degrees; false
// for a latitude beyond +/-90. The longitude is brought into (-180, 180].
struct LatLongParts {
    int32_t latDegrees, latMinutes, lonDegrees, lonMinutes;
    bool north, east;
};
bool SplitLatLong(double latitude, double longitude, LatLongParts* out);

// Where a pointer at a screen position stands for the view when the screen's edges act as the
// view's (a full-screen map): near the right or bottom screen edge it is at the view's, near the
// left or top it stays, elsewhere it is just inside the view's margins, at no edge.
GxPoint ScreenEdgePoint(GxPoint screen, int32_t screenW, int32_t screenH, int32_t viewW, int32_t viewH, int32_t margin);

// The read-out of the position under the pointer ("mapinfo", id 19600): a child of its map,
// painted as the map's last part in the map's info font and colours; the mouse over it goes on
// to the map, so the map is used through it.
class MapInfoWindow : public BaseWindow {
public:
    static constexpr int32_t kId = 19600;
    static constexpr int32_t kWidth = 150;
    MapInfoWindow(MapWindow* map, int32_t x, int32_t y, int32_t w, int32_t h);
    int32_t DrawWindow(GxImage3* target) override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    void WMLButtonUp(int32_t x, int32_t y) override;
    void WMMouseMove(int32_t x, int32_t y) override;
    void WMRButtonDown(int32_t x, int32_t y) override;
    void WMRButtonUp(int32_t x, int32_t y) override;
    void WMMouseWheel(uintptr_t wParam, intptr_t lParam) override;
    void WMMouseEnter(BaseWindow* previous, int32_t x, int32_t y) override;

private:
    MapWindow* m_map;
};

class MapWindow : public GridView {
public:
    MapWindow(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, const MapGrid* grid, int32_t keepBandOrder,
              const ColourBand* bands, int32_t bandCount, int32_t withInfoWindow);
    ~MapWindow() override;

    void WMTimer(TimerEvent* event, uintptr_t userData) override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    void WMLButtonUp(int32_t x, int32_t y) override;
    void WMMouseEnter(BaseWindow* previous, int32_t x, int32_t y) override;
    void WMMouseMove(int32_t x, int32_t y) override;
    int32_t WMChar(int32_t code, int32_t kind) override;
    int32_t WMKeyDown(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMKeyUp(int32_t virtualKey, intptr_t keyData) override;
    void WMRButtonDown(int32_t x, int32_t y) override;
    void WMMouseWheel(uintptr_t wParam, intptr_t lParam) override;
    void MoveWindow(int32_t x, int32_t y, int32_t w, int32_t h) override;
    // The items, then the read-out window over them.
    void DrawObjectsWrapped(GxImage3* target) override;

    // Length in pixels and label of the scale bar; false when nothing fits.
    virtual bool ChooseScaleBarStep(double kmPerPixel, int32_t room, int32_t* length, std::string* label);
    virtual bool ChooseGridStep(double kmPerPixel, int32_t room, double* step);
    virtual bool FormatRangeBearing(double rangeKm, double bearing, std::string* rangeText, std::string* bearingText);
    virtual bool FormatLatLong(double gx, double gy, std::string* text);
    virtual void DrawScaleBar(GxImage3* target, Font* f, int32_t length, const std::string& label, uint32_t colour, int32_t ox, int32_t oy);
    virtual void DrawGridLines(GxImage3* target, double step, uint32_t colour, int32_t ox, int32_t oy);
    virtual void DrawRangeMarker(GxImage3* target, GxPoint start, GxPoint end);
    virtual void DrawReadoutTexts(GxImage3* target, Font* f, const std::string& range, const std::string& bearing, uint32_t colour, int32_t ox,
                                  int32_t oy);

    int32_t StartMeasure(const GxPoint* point, int32_t capture);
    int32_t UpdateMeasure(const GxPoint* point, int32_t scroll);
    void EndMeasure();
    int32_t ScrollAtEdge(GxPoint point, int32_t move);
    void DrawGrid(GxImage3* target);
    // The scale and read-out drawing and the marker drawing of the two overlay items.
    void DrawScaleAndReadouts(GxImage3* target);
    void DrawMeasureMarker(GxImage3* target);
    double KmPerPixel() const;
    int32_t ScaleRoom() const { return std::max(5, std::min(viewW, viewH) - 20); }
    int32_t MeasureState() const { return measureState; }
    // Range in km and bearing in degrees of the current measurement (grid up is 0).
    void MeasureRangeBearing(double* range, double* bearing) const;
    const std::string& InfoLine(int32_t i) const { return infoLines[std::clamp(i, 0, 2)]; }
    void UpdateInfoAt(double px, double py);
    // The read-out's window (null without one) and whether it shows its lines now.
    MapInfoWindow* InfoWindow() const { return infoWindow; }
    virtual bool InfoShows() const { return withInfo && (showInfo || infoHeld) && infoFont && !infoLines[0].empty(); }
    // Puts the read-out's window at the view's lower left, three lines (two) of the info font high.
    void PlaceInfoWindow();

    int32_t showScaleBar = 1;
    Font* scaleFont = nullptr;
    uint32_t scaleColour = 0xffffff, scaleShadowColour = 0;
    int32_t showGrid = 0;
    uint32_t gridColour = 0x80a8a8, gridShadowColour = 0;
    int32_t measureEnabled = 1, measureOnPress = 1, markerLine = 1, markerCircle = 1;
    Font* readoutFont = nullptr;
    uint32_t markerColour = 0xffffc4, readoutColour = 0xffffd6, readoutShadowColour = 0;
    int32_t measureOnDrag = 1, dragThreshold = 8;
    int32_t edgeMargin = 0, edgeOvershoot = 3, screenEdgeMode = 0;
    int32_t showInfo = 0, infoHeld = 0, infoHoldEnabled = 1, infoHoldKey = 16;
    std::string infoToggleChars = "x";
    Font* infoFont = nullptr;
    uint32_t infoColour = 0xffffd6, infoShadowColour = 0;
    int32_t keysEnabled = 1;
    int32_t panLeftKey = 37, panRightKey = 39, panUpKey = 38, panDownKey = 40, centreKey = 0;
    std::string zoomInChars = "+=", zoomOutChars = "-", panLeftChars, panRightChars, panUpChars, panDownChars, centreChars = "Nn";
    int32_t scaleToggleEnabled = 1;
    std::string scaleToggleChars = "Ss";
    int32_t gridToggleEnabled = 1;
    std::string gridToggleChars = "Gg";
    int32_t measureKeyEnabled = 1;
    std::string measureChars = "Rr";
    int32_t zoomKeyEnabled = 1, zoomKey = 17;
    std::string zoomCursor = "zoom.bmp", normalCursor = "arrow.bmp", edgeCursor;
    int32_t hideScaleWhileMeasuring = 1;
    int32_t textShadowOffsetX = 1, textShadowOffsetY = 1;
    int32_t withInfo = 0, infoThreeLines = 1;
    int32_t zoomMode = 0, zoomKeyDown = 0, dragging = 0, edgeScrollEnabled = 1;
    int32_t useStoredPoint = 0, storedPointX = 0, storedPointY = 0;

protected:
    static bool Matches(const std::string& set, int32_t code) { return code != 0 && set.find(static_cast<char>(code)) != std::string::npos; }
    void GridPointOf(GxPoint p, double* gx, double* gy) const { PixelToGrid(p.x, p.y, gx, gy); }
    void StartRedrawTimer();
    void RestoreEdgeCursor();
    const char* ChooseEdgeCursor(GxPoint p) const;
    GxPoint PointerInView();
    // The pointer the edge scrolling reads: the view's own, or with screenEdgeMode the screen's.
    GxPoint EdgePointer();
    // The read-out block's top inside the view.
    virtual int32_t InfoTop() const;

    double measureStartX = 0, measureStartY = 0, measureEndX = 0, measureEndY = 0;
    int32_t measureState = 0, captured = 0;
    TimerEvent *measureEdgeTimer = nullptr, *redrawTimer = nullptr, *edgeRepeatTimer = nullptr, *edgeRestTimer = nullptr;
    GxPoint edgePoint{};
    int32_t pressX = 0, pressY = 0, mapPressed = 0, dragStarted = 0;
    double infoPointX = 0, infoPointY = 0;
    int32_t infoPointSet = 0;
    double lastScrollX = -1, lastScrollY = -1;
    std::string infoLines[3];
    std::string rememberedCursor;
    bool cursorRemembered = false;
    MapScaleOverlay* scaleOverlay = nullptr;
    MapRangeOverlay* rangeOverlay = nullptr;
    MapInfoWindow* infoWindow = nullptr;
};
