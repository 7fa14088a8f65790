// Numeric read-outs: a row of decimal digit cells the user changes digit by digit (left click
// raises, right click lowers); two seconds after the last click the value goes to the parent as
// a command. ReadOut draws digits from a strip of frames, TextReadOut with a font, and
// StripReadOut rolls a changed digit through several frames like an odometer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Pravel/BButton.h"

class ReadOut : public BButton {
public:
    static constexpr int32_t kBlank = 10;
    static constexpr int32_t kFrames = 22;
    static constexpr int32_t kMaxDigits = 18; // 10 to the power of the count still fits 64 bits
    static constexpr int32_t kCommitDelay = 2000;

    ReadOut(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t digitCount, int32_t editable,
            int32_t perDigitMaxima);

    int32_t GetTypeCode() override { return kWidgetReadOut; }
    void WMTimer(TimerEvent* event, uintptr_t userData) override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    void WMRButtonDown(int32_t x, int32_t y) override;
    void DrawBody(GxImage3* surface) override;
    // 0 for an index outside the digits or a digit outside 0-10.
    virtual int32_t SetDigit(int32_t index, int32_t digit, int32_t animate);
    virtual void SetValue(int64_t value, int32_t animate);

    // The strip of the eleven frames 0-9 and "-".
    void SetStrip(const char* bitmap);
    // -1 while any digit is blank.
    int64_t GetValue() const;
    int32_t GetDigit(int32_t index) const;
    int32_t DigitCount() const { return digitCount; }
    void Clear();
    void SetDigitMax(int32_t index, int32_t maximum);
    void SetMaxValue(int64_t v);
    void SetMinValue(int64_t v);
    bool InRange(int64_t v) const { return v >= minValue && v <= maxValue; }
    void ShowValue(int64_t v);

    std::vector<int32_t> digits;
    std::vector<int32_t> digitMax; // empty without per-digit maxima
    int32_t digitCount = 0;
    int32_t cellWidth = 0, cellHeight = 0;
    int32_t commitDelay = kCommitDelay;
    int64_t maxValue = 0, minValue = 0;

protected:
    // The cell under x, or -1 (right of the last digit, or cells of no width).
    int32_t CellAt(int32_t x) const;
    // Raises (+1) or lowers (-1) a digit with wrapping; the old digit stays when the value would
    // leave the range. Whether the digit changed.
    bool StepDigit(int32_t cell, int32_t direction);
    void StartCommit();
    void StopCommit();
    TimerEvent* commitTimer = nullptr;
};

class TextReadOut : public ReadOut {
public:
    TextReadOut(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t digitCount, int32_t editable, int32_t perDigitMaxima,
                Font* font, int32_t parentBackground);
    void loadMemObjects() override;
    void DrawBody(GxImage3* surface) override;

    uint32_t textColour = 0x00FF00;
    int32_t parentBackground = 0;
};

class StripReadOut : public ReadOut {
public:
    enum : int32_t { kRollUp = 0, kRollDown = 1, kRollNearer = 2 };
    static constexpr int32_t kRollStep = 250;

    // frames: the strip's frame count F; steps: S, so that digit d shows as frame (S + 1) x d.
    StripReadOut(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t digitCount, int32_t frames, int32_t editable,
                 const char* strip, int32_t perDigitMaxima, int32_t steps);
    ~StripReadOut() override;

    int32_t GetTypeCode() override { return kWidgetStripReadOut; }
    void WMTimer(TimerEvent* event, uintptr_t userData) override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    void WMRButtonDown(int32_t x, int32_t y) override;
    void DrawBody(GxImage3* surface) override;
    int32_t SetDigit(int32_t index, int32_t digit, int32_t animate) override;
    void SetValue(int64_t value, int32_t animate) override;
    int32_t DisplayedFrame(int32_t index) const;
    bool Rolling() const { return rollTimer != nullptr; }

    int32_t stripFrames = 0;
    int32_t steps = 0;
    std::vector<int32_t> displayed;
    int32_t direction = kRollNearer;
    int32_t programmatic = 0;

private:
    int32_t Target(int32_t index) const;
    void UserStep(int32_t x, int32_t dir);
    void RollTick();
    TimerEvent* rollTimer = nullptr;
};
