// A row of nine small indicator lights (three green, three yellow, three red) showing a level.
#pragma once
#include <cstdint>

#include "Pravel/BaseWidget.h"

class LightBar : public BaseWidget {
public:
    LightBar(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h);
    // 0 to 9 lights lit from the left; other values change nothing.
    void SetLevel(int32_t level);
    int32_t GetLevel() const { return level; }
    int32_t LightFrame(int32_t index);

private:
    int32_t level = 0;
};
