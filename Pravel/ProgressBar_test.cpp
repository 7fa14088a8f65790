// The progress bar: whole steps of the filled width, clamping, refreshing only on a visible
// change, and what a bar too low for its bevels draws.
#include "Pravel/ProgressBar.h"

#include <cmath>

#include "Pravel/ControlsTesting.h"

namespace {

int32_t g_hookRuns = 0;
intptr_t CountingHook()
{
    ++g_hookRuns;
    return 0;
}

class ProgressBars : public ControlsTest {
protected:
    void TearDown() override
    {
        SetFrameHook(nullptr);
        ControlsTest::TearDown();
    }
};

} // namespace

TEST_F(ProgressBars, TheFilledWidthMovesInWholeSteps)
{
    struct Case {
        double fraction;
        int32_t steps;
        int32_t filled;
    };
    const Case cases[] = {
        {0.50, 50, 50}, {0.51, 50, 50}, {0.58, 50, 58}, {0.999, 50, 98}, {1.0, 50, 100},  {1.7, 50, 100},
        {-0.5, 50, 0},  {NAN, 50, 0},   {0.3, 3, 0},   {0.34, 3, 33},    {0.67, 3, 66},   {0.5, 0, 0},
    };
    for (const Case& c : cases) {
        auto* bar = new ProgressBar(panel.get(), 1, 0, 0, 101, 20, 0, 0x0000C0, 0x505050); // inner width 100
        bar->SetSteps(c.steps, 1);
        bar->SetValue(c.fraction, 1);
        EXPECT_EQ(bar->FilledWidth(), c.filled) << c.fraction << " in " << c.steps << " steps";
        delete bar;
    }
    auto* bordered = new ProgressBar(panel.get(), 1, 0, 0, 105, 20, 0.5, 0x0000C0, 0x505050);
    bordered->SetBorder(2, 1);
    EXPECT_EQ(bordered->FilledWidth(), 50);
}

TEST_F(ProgressBars, OnlyAVisibleChangeRefreshesTheScreen)
{
    SetFrameHook(CountingHook);
    g_hookRuns = 0;
    auto* bar = new ProgressBar(panel.get(), 1, 0, 0, 101, 20, 0, 0x0000C0, 0x505050);
    bar->SetValue(0.01, 0); // under one step: nothing to show
    EXPECT_EQ(g_hookRuns, 0);
    bar->SetValue(0.02, 0);
    EXPECT_EQ(g_hookRuns, 1);
    bar->SetValue(0.03, 0);
    EXPECT_EQ(g_hookRuns, 1);
    bar->SetValue(0.5, 1); // changed, but asked not to refresh
    EXPECT_EQ(g_hookRuns, 1);
    EXPECT_EQ(bar->GetValue(), 0.5);
}

TEST_F(ProgressBars, BevelColoursFollowTheFillAndEmptyColours)
{
    auto* bar = new ProgressBar(panel.get(), 1, 0, 0, 101, 20, 0, 0x000060, 0x404040);
    EXPECT_EQ(bar->fillLight, 0x000080u);
    EXPECT_EQ(bar->fillDark, 0x000020u);
    EXPECT_EQ(bar->emptyLight, 0x808080u);
    EXPECT_EQ(bar->emptyDark, 0x202020u);
}

TEST_F(ProgressBars, ABarTooLowForItsBevelsDrawsOnlyTheBevels)
{
    for (int32_t height : {5, 6, 20}) {
        layer.fills.clear();
        auto* bar = new ProgressBar(panel.get(), 1, 10, 10, 101, height, 0.5, 0x0000C0, 0x505050);
        bar->Show();
        bar->DrawBody(bar->GetClippingImage());
        // Inner height h - 1: above twice the bevel (4) both parts are filled inside.
        EXPECT_EQ(layer.fills.size(), height - 1 > 4 ? 2u : 0u) << height;
        delete bar;
    }
    layer.fills.clear();
    auto* bar = new ProgressBar(panel.get(), 1, 10, 10, 101, 20, 0.5, 0x0000C0, 0x505050);
    bar->DrawBody(bar->GetClippingImage());
    ASSERT_EQ(layer.fills.size(), 2u);
    auto edges = [](const GxRect& r) { return std::vector<int32_t>{r.left, r.top, r.right, r.bottom}; };
    EXPECT_EQ(edges(layer.fills[0]), (std::vector<int32_t>{2, 2, 48, 17}));
    EXPECT_EQ(edges(layer.fills[1]), (std::vector<int32_t>{52, 2, 98, 17}));
}
