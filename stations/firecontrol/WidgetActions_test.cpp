/*
 * Checks that the setting and enable helpers hand the host one filled action each, and none when a
 * service or the element is missing. A stub lookup knows a single element, and a stub widget
 * action appends what it receives to a shared list that the tests read back in call order. The
 * list outlives a test, so it is cleared before the calls to be counted.
 */
#include "stations/firecontrol/WidgetActions.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One element, id 500; the host's widget action keeps what it was handed.
WidgetDefinition g_element{};
std::vector<std::pair<WidgetDefinition*, _Action>> g_applied;

WidgetDefinition* Lookup(int32_t id) { return id == 500 ? &g_element : nullptr; }
int32_t Apply(WidgetDefinition* d, _Action* a)
{
    // Copied by value: the helpers build the action on their own stack, so a kept pointer would
    // dangle once they return.
    g_applied.push_back({d, *a});
    return 0;
}

TEST(WidgetActions, ReachTheElementOnlyWhenBothServicesAndTheElementExist)
{
    struct Case {
        WidgetDefinitionLookup lookup;
        DLLServiceWidgetAction apply;
        int32_t id;
        bool applied;
    };
    const Case cases[] = {
        {Lookup, Apply, 500, true},
        {Lookup, Apply, 501, false},  // no such element
        {nullptr, Apply, 500, false}, // run outside a host
        {Lookup, nullptr, 500, false},
    };
    for (const Case& c : cases) {
        g_applied.clear();
        ApplyWidgetSetting(c.lookup, c.apply, c.id, 2, 7, 8, 9, 3);
        ApplyWidgetEnable(c.lookup, c.apply, c.id, true);
        // Both helpers pass through the same guard, so a case records two actions or none.
        EXPECT_EQ(g_applied.size(), c.applied ? 2u : 0u) << c.id;
    }
}

TEST(WidgetActions, CarryEveryFieldOfTheSettingAndTheEnableAsOneOrZero)
{
    g_applied.clear();
    ApplyWidgetSetting(Lookup, Apply, 500, 2, 7, 8, 9, 3);
    // The count is left to its default, and the negative value shows that the sign survives.
    ApplyWidgetSetting(Lookup, Apply, 500, 1, -4, 0, 0);
    ApplyWidgetEnable(Lookup, Apply, 500, true);
    ApplyWidgetEnable(Lookup, Apply, 500, false);
    ASSERT_EQ(g_applied.size(), 4u);
    for (const auto& [d, a] : g_applied) {
        EXPECT_EQ(d, &g_element);
        EXPECT_EQ(a.target, 500);
    }
    const _Action& s = g_applied[0].second;
    EXPECT_EQ(s.code, DLLACTION_WIDGETSETTING);
    EXPECT_EQ(s.operation, 2);
    EXPECT_EQ(s.value, 7);
    EXPECT_EQ(s.data, 8);
    EXPECT_EQ(s.pointer, 9);
    EXPECT_EQ(s.count, 3);
    EXPECT_EQ(g_applied[1].second.count, 0); // no count given: none
    EXPECT_EQ(g_applied[1].second.value, -4);
    EXPECT_EQ(g_applied[2].second.code, DLLACTION_ENABLE);
    EXPECT_EQ(g_applied[2].second.value, 1);
    EXPECT_EQ(g_applied[3].second.value, 0);
}

} // namespace
