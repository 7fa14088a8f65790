// A list of text lines, one or two columns each, drawn with a shadow and rolled upward: a timed
// roll that follows the clock from a start to an end position, or two pixels per tick of a timer
// its owner starts. The parent learns that a roll is over from the timer tick handed on to it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Pravel/BaseWidget.h"

class ScrollingTextList : public BaseWidget {
public:
    static constexpr uintptr_t kRollTimer = 12041;

    struct Line {
        int32_t x = 0, y = 0;
        std::string text;
        int32_t secondX = 0;
        std::string second;
        bool hasSecond = false;
        uint32_t colour = 0; // 0 draws white
    };

    // startY: where the bottom of the last line rests when the list is not rolling.
    ScrollingTextList(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t startY);
    ~ScrollingTextList() override;

    void loadMemObjects() override;
    void unloadMemObjects() override;
    void WMTimer(TimerEvent* event, uintptr_t userData) override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    void DrawBody(GxImage3* surface) override;

    // Measured lines are centred on x, or split at their first tab into two columns either side
    // of it; unmeasured lines keep x and leave the line height alone.
    void AddLine(const char* text, int32_t x, uint32_t colour, int32_t measure);
    // Ignored while a timed roll runs.
    void StartTimedRoll(int32_t durationMs, double startFactor, double endFactor, int32_t periodMs);
    void StopScrolling();

    // Line i at p - (n - i) x line height.
    void PlaceLines(int32_t p);
    int32_t RollStartPosition() const;
    int32_t RollEndPosition() const;

    std::vector<Line> lines;
    int32_t startY = 0;
    int32_t lineHeight = 0;
    int64_t rollStart = 0, rollEnd = 0;
    double startFactor = 1.0, endFactor = 0.0;
    int32_t rolling = 0;

private:
    void AskRepaint();
};
