// The ten-step level gauge of the sound tab: a bar image cut at the level over a row of ten
// step buttons, each step a volume.
#pragma once
#include <cstdint>

#include "Pravel/BaseWindow.h"

class RadioGroup;
class SimpleButton;

// Level 1..10 (outside values clamped) to a volume 12..127.
int32_t GaugeLevelVolume(int32_t level);
// A volume 0..127 to the level it shows (0..10).
int32_t VolumeGaugeLevel(int32_t volume);

class OptionsGauge : public BaseWindow {
public:
    static constexpr int32_t kSteps = 10;
    // The bitmaps "OPguage_bars.bmp" and "OPguage_1.bmp".."OPguage_10.bmp" come from the
    // archive selected when it is made.
    OptionsGauge(BaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t id, bool scale);
    ~OptionsGauge() override;
    void loadMemObjects() override;
    void unloadMemObjects() override;
    int32_t DrawWindow(GxImage3* surface) override;
    // Steps 101..110 set the level and tell the parent (gauge id, level).
    int32_t handleCommand(int32_t id, intptr_t value) override;

    // Shows a level without telling the parent.
    void SetLevel(int32_t level);
    int32_t Level() const { return level; }

private:
    RadioGroup* group = nullptr;
    SimpleButton* steps[kSteps] = {};
    GxImage3* bars = nullptr;
    int32_t level = 0;
    bool scale = false;
};
