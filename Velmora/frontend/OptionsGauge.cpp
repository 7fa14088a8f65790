// The level gauge: ten step buttons under a bar image drawn to the level.
#include "Velmora/frontend/OptionsGauge.h"

#include <algorithm>
#include <cstdio>

#include "Pravel/BButton.h"
#include "Pravel/ControlBitmap.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/Toolkit.h"

// Shows a level from 0 to 10 as a bar image cut to that many tenths, and turns presses on a row of
// latched steps into levels. A step's command reaches handleCommand, which stores the level
// through SetLevel and then passes it to the parent. The bar image comes and goes with
// loadMemObjects and unloadMemObjects, while the radio group lives as long as the gauge.
int32_t GaugeLevelVolume(int32_t level) { return std::clamp(level, 1, 10) * 127 / 10; }

int32_t VolumeGaugeLevel(int32_t volume)
{
    const int32_t v = std::clamp(volume, 0, 127);
    // Adding 63, about half of 127, rounds to the nearest level: volume 6 gives 123 / 127 = 0,
    // volume 7 gives 133 / 127 = 1.
    return (v * 10 + 63) / 127;
}

OptionsGauge::OptionsGauge(BaseWindow* parentWindow, const char* gaugeName, int32_t px, int32_t py, int32_t gaugeId, bool scaleIt)
    : BaseWindow(parentWindow, gaugeName, px, py, 0, 0, gaugeId), scale(scaleIt)
{
    int32_t barsW = 200, barsH = 20, stepW = 20, stepH = 41;
    GetControlBitmapSize("OPguage_bars.bmp", &barsW, &barsH);
    GetControlBitmapSize("OPguage_1.bmp", &stepW, &stepH);
    const int32_t stepFrameH = (stepH - 1) / 2;
    w = barsW;
    h = barsH + stepFrameH;
    if (scale)
        ScaleToScreen(&w, &h, nullptr);
    // A scaled gauge is a scaled window: its steps take design places and load their frames scaled.
    scaled = scale ? 1 : 0;
    group = new RadioGroup(kSteps, 0);
    for (int32_t i = 0; i < kSteps; ++i) {
        char bitmap[32];
        std::snprintf(bitmap, sizeof bitmap, "OPguage_%d.bmp", i + 1);
        // Step i sends 101 + i, so handleCommand gets the level by taking off 100.
        steps[i] = new SimpleButton(this, 101 + i, i * stepW, barsH, stepW, stepFrameH, bitmap, 2, SimpleButton::kLatch);
        steps[i]->SetGroup(group);
        group->Add(steps[i]);
    }
    if (parentWindow)
        parentWindow->AddChild(this);
}

OptionsGauge::~OptionsGauge()
{
    // The steps let go of the group before it is deleted, so none keeps a pointer to freed memory.
    for (SimpleButton*& step : steps) {
        if (group && step)
            group->Remove(step);
        if (step)
            step->SetGroup(nullptr);
    }
    delete group;
    group = nullptr;
    if (bars && layer)
        layer->FreeImage(bars);
}

void OptionsGauge::loadMemObjects()
{
    if (!bars && layer)
        bars = scale ? LoadScaledBitmap("OPguage_bars.bmp", -1) : layer->LoadImage("OPguage_bars.bmp", 1, nullptr);
    BaseWindow::loadMemObjects();
}

void OptionsGauge::unloadMemObjects()
{
    if (bars && layer) {
        layer->FreeImage(bars);
        bars = nullptr;
    }
    BaseWindow::unloadMemObjects();
}

int32_t OptionsGauge::DrawWindow(GxImage3* target)
{
    if (!layer || !target)
        return 0;
    // The panel behind the gauge is black; the empty part of the bars shows it.
    const int32_t barHeight = bars ? bars->height : h / 2;
    layer->SetColor(0x000000);
    layer->FillRectangle(target, 0, 0, w - 1, barHeight - 1);
    // A bar image 200 wide at level 3 is drawn 200 * 3 / 10 = 60 wide.
    if (bars && level > 0)
        layer->DrawImage(bars, 0, 0, bars->width * level / 10, bars->height, target, 0, 0, true, 1.0f);
    return 1;
}

int32_t OptionsGauge::handleCommand(int32_t command, intptr_t)
{
    if (command < 100 || command > 110)
        return 0;
    // Stored before the parent is told, so Level() already gives the new value during its command.
    SetLevel(command - 100);
    SendWindowCommand(parent, id, level);
    return 1;
}

void OptionsGauge::SetLevel(int32_t newLevel)
{
    level = std::clamp(newLevel, 0, 10);
    if (group) {
        if (level >= 1)
            group->SelectIndex(level - 1);
        else
            group->ClearSelection();
    }
    InvalidateThisWin();
}
