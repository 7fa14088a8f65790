// The progress bar: a fraction from 0 to 1 as a filled and an empty bevelled block inside an
// optional border. The filled length moves in whole steps, so the bar redraws only when it
// visibly changes; a change may update the screen at once for use inside long operations.
#pragma once
#include <cstdint>

#include "Pravel/BaseWidget.h"

class ProgressBar : public BaseWidget {
public:
    ProgressBar(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, double fraction, uint32_t fillColour,
                uint32_t emptyColour);

    int32_t GetTypeCode() override { return kWidgetProgressBar; }
    void DrawBody(GxImage3* surface) override;

    // Below 0 (or not a number) shows empty, above 1 full. Without noRefresh a visible change runs
    // the frame hook at once.
    void SetValue(double fraction, int32_t noRefresh);
    void SetFillColor(uint32_t colour, int32_t noRefresh);
    void SetEmptyColor(uint32_t colour, int32_t noRefresh);
    void SetSteps(int32_t steps, int32_t noRefresh);
    void SetFillBevel(int32_t width, int32_t noRefresh);
    void SetEmptyBevel(int32_t width, int32_t noRefresh);
    void SetBorder(int32_t width, int32_t noRefresh);
    double GetValue() const { return fraction; }
    // Pixels of the filled part for the current size and fraction.
    int32_t FilledWidth() const;

    double fraction = 0;
    int32_t steps = 50;
    int32_t filled = 0;
    int32_t borderWidth = 0;
    uint32_t borderColour = 0;
    uint32_t fillColour = 128;
    uint32_t emptyColour = 0x505050;
    int32_t fillBevel = 2, emptyBevel = 2;
    uint32_t fillLight = 0, fillDark = 0, emptyLight = 0, emptyDark = 0;

private:
    void ComputeColours();
    void Changed(int32_t noRefresh);
};
