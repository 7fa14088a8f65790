// The light bar: nine two-frame cycle buttons in a row.
#include "Pravel/LightBar.h"

#include "Pravel/BButton.h"

// The children get ids 0 to 8, which SetLevel and LightFrame use to find them again. Light i takes
// bitmap i / 3, so light 4 is yellow.
LightBar::LightBar(BaseWindow* parentWindow, int32_t barId, int32_t px, int32_t py, int32_t pw, int32_t ph)
    : BaseWidget(parentWindow, barId, px, py, pw, ph, 0)
{
    SetWidgetName("LightBar");
    static constexpr const char* kLights[3] = {"greenlight.bmp", "yellowlight.bmp", "redlight.bmp"};
    for (int32_t i = 0; i < 9; ++i)
        new CycleButton(this, i, kLights[i / 3], 2, i * 10, 0, 10, 10, 0, 0);
}

void LightBar::SetLevel(int32_t newLevel)
{
    if (newLevel < 0 || newLevel > 9)
        return;
    level = newLevel;
    // Level 4 puts lights 0 to 3 on frame 1 and the rest on frame 0.
    for (int32_t i = 0; i < 9; ++i)
        if (auto* light = dynamic_cast<CycleButton*>(FindChildById(i)))
            light->SetFrame(i < level ? 1 : 0);
}

int32_t LightBar::LightFrame(int32_t index)
{
    auto* light = dynamic_cast<CycleButton*>(FindChildById(index));
    return light ? light->GetFrameIndex() : -1;
}
