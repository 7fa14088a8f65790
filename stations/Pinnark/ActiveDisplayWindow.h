// The active sonar's picture: in medium frequency the bearing-range picture painted from the four
// display channels' pings (each ping once, into a kept history), with the bearing scale and the
// cursor; in high frequency the host's 3D sonar view with a cursor over the sector ahead. It also
// plays the transmit and echo sounds and keeps the tracker read-outs.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "stations/frame/DisplayWindow.h"

class ActiveSonarModel;
struct EchoRow;
class SensorContactList;

// Sound services of the display; any may be null.
struct ActiveSoundHost {
    DLLServiceSoundPlay play = nullptr;
    DLLServiceSoundVolume volume = nullptr;
};

// Its timer (250 ms) paints new pings and plays their sounds.
class ActiveDisplayWindow : public DisplayWindow {
public:
    static constexpr int32_t kLeft = 10, kTop = 25, kRight = 10, kBottom = 10;
    static constexpr int32_t kTimerId = 10;
    static constexpr int32_t kMaxEchoSounds = 3;

    ActiveDisplayWindow(DLLBaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t w, int32_t h, GxLayer3Base* layer);
    ~ActiveDisplayWindow() override;

    void DrawWindow(GxImage3* target) override;
    void loadMemObjects() override;
    void unloadMemObjects() override;
    int32_t WMLButtonDown(GxPoint point, _Action** actions, int32_t* count) override;
    int32_t WMLButtonUp(GxPoint point, _Action** actions, int32_t* count) override;
    int32_t WMMouseMove(GxPoint point, _Action** actions, int32_t* count) override;
    int32_t WMTimer(TimerInfo* timer, _Action** actions, int32_t* count) override;

    // What the station calls.
    void RequestRedraw();
    void ForgetLastDrawn() { lastDrawnTime = 0; }
    void HalfShift();
    void ClearReadoutsCleared() { readoutsCleared = false; }
    void SetModel(ActiveSonarModel* m) { model = m; }
    void SetFont(HostFont* f) { font = f; }

    int32_t PlotWidth() const { return width - kLeft - kRight; }
    int32_t PlotHeight() const { return height - kTop - kBottom; }
    int32_t Reference() const;
    int32_t XOfBearing(int32_t bearing) const;
    int32_t BearingAtX(int32_t x) const;
    int32_t YOfRange(int32_t yards) const;
    int32_t RangeAtY(int32_t y) const;
    // The y of a ping row of display channel k (echo range in metres); below kTop: not drawn.
    int32_t RowY(int32_t metres, int32_t k) const;
    // Paints one ping as a row of the history; true when a fresh ping holds an echo of a contact.
    bool PaintRow(const EchoRow& row, int32_t k, bool fresh, SensorContactList* contacts, int32_t ring);
    // The tracker read-outs from the marker (nothing while reviewing or when already cleared).
    void TrackerReadouts(std::vector<_Action>& out);
    // The ping-out sound when the sensor's ping time moved on (continuous) or a single ping was asked.
    void PlayTransmitSound();
    // The history pixel at window (x, y), 0 outside; the tests' view of the picture.
    uint16_t HistoryPixel(int32_t x, int32_t y) const;
    uint16_t PackedColour(int32_t index) const { return m_packed[index & 0xFF]; }

    uint32_t labelColour = 32255;
    uint32_t background = 0;
    uint32_t palette[256] = {};
    GxImage3* history = nullptr;
    GxImage3* composition = nullptr;
    double lastDrawnTime = 0;
    ActiveSonarModel* model = nullptr;
    int32_t markerX = 0, markerY = 0;
    int32_t redrawCount = 0;
    bool dragging = false;
    bool readoutsCleared = false;
    int32_t lastDrawnIndex[4] = {-1, -1, -1, -1};
    double lastTick = -1;
    ActiveSoundHost sounds;
    ViewRenderer* view = nullptr;
    ViewRenderer* (*viewRenderer)() = nullptr;
    // The echo sounds playing now, for the whole station.
    static std::atomic<int32_t> echoSounds;
    // Texts and numbers the read-out records point to while the host applies them.
    char trackerText[8] = {};
    char contactText[8] = {};
    int32_t shown[4] = {};

private:
    bool MakeImages();
    void PackPalette();
    void Fill(GxImage3* image, uint16_t colour);
    void Overlay();
    void HighCursor(GxImage3* image);
    void ToTarget(GxImage3* target);
    void PaintChannels();
    // The marker's bearing in high frequency: a 90-degree sector ahead of the own ship.
    int32_t HighBearing() const;
    int32_t HighRange(int32_t x, int32_t y);
    void CursorFromMarker(std::vector<_Action>& out);

    uint16_t m_packed[256] = {};
    bool m_packedReady = false;
    uint16_t m_lut[256] = {}; // m_packed with the cells at or below m_lutLevel as background
    int32_t m_lutLevel = -1;
    bool m_lutUpperOneColour = false; // m_lut[128..255] are one colour
};
