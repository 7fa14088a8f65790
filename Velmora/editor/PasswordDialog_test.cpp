// The password dialog's OK in both modes, and the area confirmation's answer.
#include "Velmora/editor/PasswordDialog.h"

#include "Pravel/EditBox.h"
#include "Pravel/SimpleButton.h"
#include "Velmora/editor/AreaConfirmDialog.h"
#include "Velmora/editor/EditorDialogFrame.h"
#include "Velmora/editor/EditorTesting.h"

namespace {

using EditorDialogs = EditorTest;

// Runs the password dialog through both modes, then the area confirmation and the large buttons of
// the common dialog frame. The dialogs are driven as a user would, by text, typed characters,
// clicks or the command of a button, and judged by their public members and the boxes shown.
// Bitmaps that give a control its size are served before the dialog is made.
TEST_F(EditorDialogs, ThePasswordIsSetTwiceAlikeClearedByTwoEmptyBoxesAndAskedForNotEmpty)
{
    const struct {
        int32_t mode;
        const char *first, *second;
        int32_t accepted;
        const char* password;
        int32_t box; // 0: none
    } cases[] = {
        {PasswordDialog::kSet, "", "", 1, "", 0},
        {PasswordDialog::kSet, "Harbour", "Harbour", 1, "Harbour", 0},
        {PasswordDialog::kSet, "Harbour", "harbour", 0, "", 1589},
        {PasswordDialog::kSet, "Harbour", "", 0, "", 1589},
        {PasswordDialog::kAsk, "tide", nullptr, 1, "tide", 0},
        {PasswordDialog::kAsk, "", nullptr, 0, "", 1588},
    };
    // A new dialog for each row, because a password accepted in one would still stand in the next
    // and hide that a refusal writes nothing.
    for (const auto& c : cases) {
        boxes.clear();
        PasswordDialog dialog(panel.get(), c.mode);
        auto* first = static_cast<EditBox*>(dialog.FindChildById(PasswordDialog::kFirstBox));
        auto* second = static_cast<EditBox*>(dialog.FindChildById(PasswordDialog::kSecondBox));
        ASSERT_NE(first, nullptr);
        // The second box must exist in set mode and be absent in ask mode, which is why the rows
        // for ask mode carry a null second text.
        ASSERT_EQ(second != nullptr, c.mode == PasswordDialog::kSet);
        first->SetText(c.first);
        if (second)
            second->SetText(c.second);
        EXPECT_EQ(dialog.Validate(), c.accepted) << c.first;
        EXPECT_EQ(dialog.password, c.password) << c.first;
        EXPECT_EQ(boxes, c.box ? std::vector<int32_t>{c.box} : std::vector<int32_t>{}) << c.first;
    }
}

TEST_F(EditorDialogs, APasswordTakesAtMostEightCharacters)
{
    PasswordDialog dialog(panel.get(), PasswordDialog::kAsk);
    auto* box = static_cast<EditBox*>(dialog.FindChildById(PasswordDialog::kFirstBox));
    // The letters go in one by one as typed characters, since that is where the length limit takes
    // effect. Of the eleven typed the last three are dropped.
    for (char c : std::string("abcdefghijk"))
        box->WMChar(c, 0);
    EXPECT_EQ(box->GetText(), "abcdefgh");
}

TEST_F(EditorDialogs, TheAreaConfirmationAnswersTheCampaignChoiceOnlyOnOk)
{
    // Command 3 is OK and 4 is Cancel. The campaign button gives 1 with OK but 0 with Cancel, and
    // OK with the single button or with no pick gives 0 as well.
    const struct {
        bool fullOptions;
        int32_t pick; // 0 none, else the button's id
        int32_t command;
        int32_t campaign;
    } cases[] = {
        {true, AreaConfirmDialog::kCampaign, 3, 1},
        {true, AreaConfirmDialog::kCampaign, 4, 0},
        {true, AreaConfirmDialog::kSingle, 3, 0},
        {true, 0, 3, 0},
        {false, 0, 3, 0},
    };
    ServeStrip("check.bmp", 18, 18, 2);
    for (const auto& c : cases) {
        AreaConfirmDialog dialog(panel.get(), "57-10 N 004-30 E", c.fullOptions);
        auto* campaignButton = static_cast<SimpleButton*>(dialog.FindChildById(AreaConfirmDialog::kCampaign));
        ASSERT_NE(campaignButton, nullptr);
        // Without the full options the campaign button is still made but concealed, so it can be
        // found and its state asked for.
        EXPECT_EQ(campaignButton->IsConcealed() != 0, !c.fullOptions);
        if (c.pick) {
            auto* b = static_cast<SimpleButton*>(dialog.FindChildById(c.pick));
            b->WMLButtonDown(1, 1);
            b->WMLButtonUp(1, 1);
        }
        // The click alone must not change the answer, only the command that follows may.
        EXPECT_EQ(dialog.campaign, 0);
        dialog.handleCommand(c.command, 0);
        EXPECT_EQ(dialog.campaign, c.campaign) << c.pick << " " << c.command;
    }
}

} // namespace

namespace {

TEST_F(EditorDialogs, TheLargeButtonsStandInTheBottomCornersByTheCancelStripsSize)
{
    // Both strips are 100 by 24 for each picture, and the places expected below are worked out
    // from that size.
    ServeStrip("GEN_DLG_CANCEL_LG.BMP", 100, 24, 2);
    ServeStrip("GEN_DLG_OK_LG.BMP", 100, 24, 2);
    FramedDialog dialog(panel.get(), 1, 1, 400, 300);
    AddEditorDialogButtons(&dialog, 400, 300);
    BaseWindow* ok = dialog.FindChildById(3);
    BaseWindow* cancel = dialog.FindChildById(4);
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(cancel, nullptr);
    // Relative to the dialog: OK at width - 100 - 30, both 20 above the bottom edge.
    EXPECT_EQ(ok->x - dialog.x, 270);
    // Cancel keeps 20 from the left edge, while OK is measured from the right: 400 - 100 - 30 =
    // 270. The vertical place is 300 - 24 - 20 = 256 for both.
    EXPECT_EQ(cancel->x - dialog.x, 20);
    EXPECT_EQ(ok->y - dialog.y, 300 - 24 - 20);
    EXPECT_EQ(cancel->y - dialog.y, 300 - 24 - 20);
}

} // namespace
