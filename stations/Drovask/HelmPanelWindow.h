// The ship-control station's main window: it draws nothing itself, owns the refresh timer and
// runs the panel's timers (the 500 ms watch and the 250 ms read-out refresh while shown).
#pragma once
#include "stations/Wexbase/DLLBaseWindow.h"

class TrimDisplay;

class HelmPanelWindow : public DLLBaseWindow {
public:
    HelmPanelWindow(DLLBaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t w, int32_t h,
                    GxLayer3Base* layer, int32_t stationId);
    ~HelmPanelWindow() override;
    void loadMemObjects() override;
    void unloadMemObjects() override;
    int32_t WMTimer(TimerInfo* timer, _Action** actions, int32_t* count) override;
    // The side view in element 13751, fed each refresh; null without the element.
    TrimDisplay* trim = nullptr;

private:
    TimerInfo* m_refresh = nullptr;
};

// The station's timer of the watch, route following and crew sequences.
constexpr int32_t kWatchTimerId = 1500;
constexpr int32_t kRefreshTimerId = 10;

