// The intensity meter of the intercept and ESM displays: a bar of the host's bitmap lit in steps
// up to the level (0 to 100), across ("intensity.bmp" lit from the left) or upright
// ("unintensity.bmp" covering from the top what is not lit).
#pragma once
#include <cstdint>

#include "stations/Wexbase/DLLBaseWindow.h"

class IntensityMeter : public DLLBaseWindow {
public:
    IntensityMeter(DLLBaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t w, int32_t h, bool horizontal, int32_t steps,
                   GxLayer3Base* layer);
    ~IntensityMeter() override;
    void DrawWindow(GxImage3* target) override;
    void loadMemObjects() override;
    void unloadMemObjects() override;
    // Levels above 100 are ignored.
    void SetLevel(double level);
    double level = 0;
    bool horizontal = false;
    int32_t step = 1;

private:
    GxImage3* m_lit = nullptr;
    GxImage3* m_unlit = nullptr;
};
