// The DEMON picture: frequency across (0 Hz at the left margin to the scale top at the right),
// time downwards with the newest row at the top, noise speckle everywhere and a small tent at
// each harmonic of the tracked platform's blade rate. Only rows that arrived since the last pass
// are drawn; the rest of the picture moves down.
#pragma once
#include <cstdint>
#include <vector>

#include "stations/Ostrel/StationStyle.h"
#include "stations/frame/DisplayWindow.h"

class DemonSonar;

// Its timer (200 ms) moves the picture on and refreshes the contact read-outs every other tick.
class DemonWindow : public DisplayWindow {
public:
    static constexpr int32_t kLeft = 16;
    static constexpr int32_t kTop = 26;
    static constexpr int32_t kTimerId = 10;

    DemonWindow(DLLBaseWindow* parent, const char* name, uint32_t colour, int32_t x, int32_t y, int32_t w, int32_t h, GxLayer3Base* layer);

    void DrawWindow(GxImage3* target) override;
    int32_t WMLButtonDown(GxPoint point, _Action** actions, int32_t* count) override;
    int32_t WMMouseMove(GxPoint point, _Action** actions, int32_t* count) override;
    int32_t WMTimer(TimerInfo* timer, _Action** actions, int32_t* count) override;

    void SetColour(uint32_t c);
    void Clear();
    double FrequencyAt(int32_t px) const;
    // The model's cursor frequency from the cursor's place after a scale change: its records.
    void ApplyScale(std::vector<_Action>& out);
    // New rows of the selected tracker into the picture (the part of drawing without a renderer).
    void Update();

    int32_t PictureWidth() const { return width - 2 * kLeft; }
    int32_t PictureHeight() const { return height - 2 * kTop; }
    // The palette index at picture cell (column, row), 0 for background.
    uint8_t Cell(int32_t column, int32_t row) const;
    // The scale labels and the window x of each, as the frame draws them.
    struct Tick {
        int32_t x, value;
    };
    std::vector<Tick> ScaleTicks() const;

    uint32_t colour = 0x001EE832;
    uint32_t background = 0x00080000;
    uint32_t markColour = 0x0000FF00;
    uint32_t palette[101] = {};
    bool readoutTick = true;
    DemonSonar* model = nullptr;
    int32_t lastRow = -1;
    int32_t cursorX = kLeft;
    bool cursorMoved = false;
    bool dirty = true;
    double lastDataTime = -1;
    SonarRandom random;

private:
    void DrawRow(int32_t row, const SensorTracker& t, int32_t value, int32_t index, bool lines);
    void PackPalette();

    std::vector<uint8_t> m_cells; // W x H palette indices
    uint16_t m_packed[101] = {};
    uint32_t m_packedFor = 0;
    bool m_packedReady = false;
};
