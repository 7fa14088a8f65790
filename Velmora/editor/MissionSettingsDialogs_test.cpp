// The own-side dialog: what they keep on OK and what Cancel leaves.
#include "Pravel/ComboBox.h"
#include "Pravel/ListBox.h"
#include "Velmora/editor/EditorTesting.h"
#include "Velmora/editor/OwnSideDialog.h"

namespace {

using MissionSettings = EditorTest;

TEST_F(MissionSettings, TheOwnSideStartsAtTheMissionsAndTakesTheChoiceOnOk)
{
    const struct {
        int32_t start, pick, after;
    } cases[] = {{0, 3, 3}, {5, -1, 5}, {2, 8, 8}, {12, -1, 12}};
    for (const auto& c : cases) {
        OwnSideDialog dialog(panel.get(), c.start);
        auto* sides = static_cast<ComboBox*>(dialog.FindChildById(OwnSideDialog::kSides));
        ASSERT_EQ(sides->GetItemCount(), 9);
        EXPECT_EQ(sides->GetSelectedIndex(), c.start <= 8 ? c.start : -1);
        if (c.pick >= 0)
            sides->SelectItem(c.pick);
        EXPECT_EQ(dialog.Validate(), 1);
        EXPECT_EQ(dialog.ownSide, c.after) << c.start;
    }
}

} // namespace
