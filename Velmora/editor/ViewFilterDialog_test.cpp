// The view filter: unchecked sides and kinds hide exactly their objects, and the checks start as given.
#include "Velmora/editor/ViewFilterDialog.h"

#include "Velmora/editor/CheckListBox.h"
#include "Velmora/editor/EditorGoalMarker.h"
#include "Velmora/editor/EditorTesting.h"

namespace {

using ViewFilters = EditorTest;

// Each case opens a new dialog with everything checked, unchecks at most one item by a click and
// runs the filter. The objects are shared between cases: the filter sets visibility both ways, so
// what one case hides the next shows again, and the last case, without a click, must show all
// five.
TEST_F(ViewFilters, UncheckedSidesAndKindsHideExactlyTheirObjects)
{
    TestFont();
    EditorPlatform* ship0 = Add(2, 130, 10, 10);
    EditorPlatform* ship1 = Add(2, 130, 20, 20);
    ship1->side = 1;
    EditorPlatform* sub0 = Add(1, 100, 30, 30);
    EditorPlatform* sub1 = Add(1, 100, 40, 40);
    sub1->side = 1;
    auto* goal = new EditorGoalMarker(view.get(), 50, 50);
    goal->SetVisibleAll(1, 1);
    document->AddObject(goal);
    const struct {
        const char* what;
        // The list is the control's id, and 0 means that nothing is clicked.
        int32_t list, item;
        std::vector<bool> visible; // ship0, ship1, sub0, sub1, goal
    } cases[] = {
        {"side 1", ViewFilterDialog::kSides, 1, {true, false, true, false, true}},
        {"surface ships", ViewFilterDialog::kKinds, 0, {false, false, true, true, true}},
        {"submarines", ViewFilterDialog::kKinds, 2, {true, true, false, false, true}},
        {"goal markers", ViewFilterDialog::kKinds, 5, {true, true, true, true, false}},
        {"nothing", 0, 0, {true, true, true, true, true}},
    };
    const bool sides[9] = {true, true, true, true, true, true, true, true, true};
    const bool kinds[6] = {true, true, true, true, true, true};
    for (const auto& c : cases) {
        ViewFilterDialog d(panel.get(), *document, sides, kinds);
        if (c.list) {
            auto* list = static_cast<CheckListBox*>(d.FindChildById(c.list));
            // The click lands one pixel inside the item's row: with a line height of 12, item 2 is
            // pressed at y = 25.
            list->WMLButtonDown(5, c.item * list->lineHeight + 1);
        }
        ASSERT_EQ(d.Validate(), 1);
        // The groups come after the filter, as they hide objects that it has just shown.
        ApplyViewFilter(*document, d.sides, d.kinds);
        d.ApplyGroups();
        std::vector<bool> got;
        for (EditorMapObject* o : std::vector<EditorMapObject*>{ship0, ship1, sub0, sub1, goal})
            got.push_back(o->IsVisible());
        EXPECT_EQ(got, c.visible) << c.what;
    }
}

TEST_F(ViewFilters, TheChecksStartAsTheViewMenuHasThem)
{
    // The unchecked items include the last side and both ends of the kinds, so a list filled or
    // read one place off would fail. No click is made, so Validate must return the given checks.
    const bool sides[9] = {true, false, true, true, true, true, true, true, false};
    const bool kinds[6] = {false, true, true, true, true, false};
    ViewFilterDialog d(panel.get(), *document, sides, kinds);
    ASSERT_EQ(d.Validate(), 1);
    EXPECT_EQ(std::vector<bool>(d.sides, d.sides + 9), std::vector<bool>(sides, sides + 9));
    EXPECT_EQ(std::vector<bool>(d.kinds, d.kinds + 6), std::vector<bool>(kinds, kinds + 6));
}

} // namespace
