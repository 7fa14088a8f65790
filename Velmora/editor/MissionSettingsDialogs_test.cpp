// The own-side and war-flags dialogs: what they keep on OK and what Cancel leaves.
#include "Pravel/ComboBox.h"
#include "Pravel/ListBox.h"
#include "Velmora/editor/EditorTesting.h"
#include "Velmora/editor/OwnSideDialog.h"
#include "Velmora/editor/WarFlagsDialog.h"

namespace {

using MissionSettings = EditorTest;

// Drives the own-side and war-flags dialogs through their controls and compares what they leave
// behind. The own side is read from the dialog after Validate, whereas the war flags are written
// into the array that the test passes in, so they can change before OK. Cancel is played by not
// calling Validate at all.
void Press(BaseWindow* dialog, int32_t id)
{
    BaseWindow* b = dialog->FindChildById(id);
    ASSERT_NE(b, nullptr) << id;
    // Presses in the middle of the control, so the click lands inside it whatever size its bitmap
    // gives it.
    b->WMLButtonDown(b->w / 2, b->h / 2);
    b->WMLButtonUp(b->w / 2, b->h / 2);
}

TEST_F(MissionSettings, TheOwnSideStartsAtTheMissionsAndTakesTheChoiceOnOk)
{
    // A pick of -1 selects nothing and the starting side must survive. Start 12 has no entry among
    // the nine, so nothing is shown as selected and 12 comes back unchanged.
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

TEST_F(MissionSettings, AWarFlagIsStoredWhenAnotherSideIsPickedOrOnOkOnly)
{
    // In the first row side 3 is set to peace and picking side 4 stores that, so Cancel no longer
    // undoes it. In the second no other side is picked, and the press is lost without OK.
    const struct {
        const char* what;
        std::vector<int32_t> steps; // a side to pick, or -201 / -202 to press a choice
        bool ok;
        std::vector<uint8_t> flags;
    } cases[] = {
        {"peace then another side, Cancel", {3, -202, 4}, false, {1, 1, 1, 0, 1, 1, 1, 1}},
        {"peace and Cancel at once", {5, -202}, false, {1, 1, 1, 1, 1, 1, 1, 1}},
        {"peace and OK", {5, -202}, true, {1, 1, 1, 1, 1, 0, 1, 1}},
        {"back to war through another side", {3, -202, 4, 3, -201}, true, {1, 1, 1, 1, 1, 1, 1, 1}},
        {"OK without a side", {}, true, {1, 1, 1, 1, 1, 1, 1, 1}},
        // The choice shown for a side is its flag: passing over side 3 keeps it at peace.
        {"a side at peace shown as at peace", {3, -202, 4, 3, 6}, true, {1, 1, 1, 0, 1, 1, 1, 1}},
    };
    // Serves the check bitmap before a dialog is made, since the choices pressed below take their
    // size from it.
    ServeStrip("check.bmp", 16, 16, 2);
    for (const auto& c : cases) {
        uint8_t flags[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        WarFlagsDialog dialog(panel.get(), flags);
        auto* sides = static_cast<listbox*>(dialog.FindChildById(WarFlagsDialog::kSides));
        ASSERT_EQ(sides->GetItemCount(), 8);
        // Negative steps are control ids with the sign turned, so -202 presses control 202, and
        // the rest are list indexes.
        for (int32_t s : c.steps) {
            if (s < 0)
                Press(&dialog, -s);
            else
                sides->SelectItem(s);
        }
        if (c.ok) {
            EXPECT_EQ(dialog.Validate(), 1);
        }
        EXPECT_EQ(std::vector<uint8_t>(flags, flags + 8), c.flags) << c.what;
    }
}

} // namespace
