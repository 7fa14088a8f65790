// A row of tabs drawn by one bitmap button: frame k of its strip shows the row with tab k in
// front, and a click reports which tab's rectangle it hit.
#pragma once
#include <cstdint>
#include <vector>

#include "Pravel/SimpleButton.h"

class TabButton : public SimpleButton {
public:
    TabButton(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, const char* bitmap, int32_t tabCount,
              int32_t toggleMode);

    void loadMemObjects() override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    // Frames are tabs, not looks: a disabled row keeps showing its selected tab.
    void Enable(int32_t flag) override;

    // Widget pixels, left and top inside; ignored for an index outside the tab count.
    void SetTabRect(int32_t index, int32_t left, int32_t top, int32_t right, int32_t bottom);
    // Shows the tab in front without a command.
    void SelectTab(int32_t index);
    int32_t GetSelectedTab() const { return state; }
    int32_t GetTabCount() const { return static_cast<int32_t>(tabs.size()); }

    std::vector<GxRect> tabs;
};
