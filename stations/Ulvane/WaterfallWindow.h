// One bearing-time waterfall of the broadband sonar: the noise rows of one array and time span,
// bearing across and time downwards (newest at the top), with the tracker letters, the baffle
// marker and the operator's cursor. The host keeps the rows; the window only reads them.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "stations/frame/DisplayWindow.h"

class BroadbandSonar;
struct PassiveDisplayReply;

// Its timer (200 ms) repaints it and keeps the sonar sounds going.
class WaterfallWindow : public DisplayWindow {
public:
    static constexpr int32_t kLeft = 25;
    static constexpr int32_t kTop = 30;
    static constexpr int32_t kTimerId = 10;

    WaterfallWindow(DLLBaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t w, int32_t h, GxLayer3Base* layer);
    ~WaterfallWindow() override;

    void DrawWindow(GxImage3* target) override;
    void loadMemObjects() override;
    void unloadMemObjects() override;
    int32_t WMLButtonDown(GxPoint point, _Action** actions, int32_t* count) override;
    int32_t WMLButtonUp(GxPoint point, _Action** actions, int32_t* count) override;
    int32_t WMMouseMove(GxPoint point, _Action** actions, int32_t* count) override;
    int32_t WMTimer(TimerInfo* timer, _Action** actions, int32_t* count) override;
    int32_t WMMouseEnter(DLLBaseWindow* left, GxPoint screenPoint, _Action** actions, int32_t* count) override;
    int32_t WMMouseLeave(DLLBaseWindow* entered, _Action** actions, int32_t* count) override;

    void SetColor(uint32_t colour);
    void SetTimeScale(int32_t scale);
    void SetArray(int32_t kind);
    void ResetTrace();
    void SetModel(BroadbandSonar* m) { model = m; }
    void SetFont(HostFont* f) { font = f; }

    // Trace geometry: W columns, H rows.
    int32_t TraceWidth() const { return width - kLeft - 4; }
    int32_t TraceHeight() const { return height - kTop - 2; }
    // Window column of a bearing, bearing of a window column (the display centre applied).
    int32_t ColumnOf(int32_t bearing) const;
    int32_t BearingOf(int32_t column) const;
    // The palette index drawn at trace cell (column, row), 0 for background; the test's view of
    // the picture without a renderer.
    uint8_t TraceCell(int32_t column, int32_t row) const;

    uint32_t colour = 0x00007DFF;
    uint32_t background = 0;
    uint32_t palette[256] = {};
    int32_t timeScale = 0;
    double span = 30.0;
    int32_t array = 0;
    int32_t grabbed = -1;
    double lastTime = 0;
    int32_t lastRow = -1;
    int32_t newestDrawn = 0;
    BroadbandSonar* model = nullptr;

private:
    // New rows of the sweep into the cell picture: the old picture moves down by their count.
    void TakeNewRows(const PassiveDisplayReply& view);
    void PackPalette(GxImage3* like);
    // The kept row that shows as trace row `row` (0 the newest).
    size_t KeptRow(int32_t row) const
    {
        const int32_t r = m_topRow + row, h = TraceHeight();
        return static_cast<size_t>(r >= h ? r - h : r);
    }
    // The scale, the time bracket and the labels: what does not change from pass to pass.
    void DrawFrameParts(GxImage3* image);
    // Draws those into m_frame when what they depend on changed; true when the copy may be used.
    bool FrameReady();
    // The trace column of each cell of a row of `cells` cells.
    const int32_t* ColumnsOfCells(int32_t cells, int32_t w, int32_t offset);

    std::vector<uint8_t> m_cells;   // W x H palette indices: a ring of rows, trace row 0 at m_topRow
    std::vector<uint16_t> m_pixels; // the same rows in the display's pixel format, window-wide with blank margins
    int32_t m_topRow = 0;
    struct FrameKey {
        uint32_t colour;
        int32_t centre, timeScale;
        HostFont* font;
        int32_t width, height;
        uint16_t blank;
        bool operator==(const FrameKey&) const = default;
    };
    GxImage3* m_frame = nullptr; // the window's frame parts on the background, window-sized
    std::optional<FrameKey> m_frameKey;
    bool m_frameUsable = false;
    bool m_frameRightBlank = false; // nothing of the frame right of the trace: kept rows' blank margin stands
    std::vector<int32_t> m_columns; // ColumnsOfCells for m_columns.size() cells
    int32_t m_columnsWidth = 0, m_columnsOffset = -1;
    uint16_t m_packed[256] = {};    // the palette in the display's pixel format
    uint32_t m_packedFor = 0;
    bool m_packedReady = false;
    int32_t m_drawnCentre = -1;     // the display centre the kept picture was drawn with
};
