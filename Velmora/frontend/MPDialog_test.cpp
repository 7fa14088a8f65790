// The multiplayer text dialog run modally on the test screen: what OK keeps of the typed text,
// the limit rule, Cancel, and where the prompts and the edit box go.
#include <gtest/gtest.h>

#include <string>

#include "Pravel/EditBox.h"
#include "Pravel/StaticText.h"
#include "Pravel/TestScreen.h"
#include "Velmora/frontend/MPDialog.h"
#include "platform/window/WindowMessages.h"

namespace {

// Runs the dialog as a player would: the typing and the closing key are posted as window messages
// first, and DoModal then works through them and returns the button's id. The dialog outlives
// DoModal, so its answer and its edit box are read afterwards and the test deletes it. A second
// test needs no messages, as it only measures where the constructor put the controls.
class MPDialogTest : public TestScreen {
protected:
    void SetUp() override
    {
        TestScreen::SetUp();
        TestFont();
    }
    void Type(const std::string& text)
    {
        // Going through uint8_t keeps a negative char from being sign-extended into a huge message
        // parameter.
        for (char c : text)
            Post(platform::WM_CHAR, static_cast<uint8_t>(c), 0);
    }
};

TEST_F(MPDialogTest, OkKeepsTheTypedTextUpToTheLimitAndCancelKeepsNothing)
{
    struct Case {
        const char* offered;
        int32_t limit;
        const char* typed;
        int32_t key; // 13 OK, 27 Cancel
        // The row with limit 0 also has null here, but its answer is checked apart in the loop.
        const char* kept; // null: GetText answers null
    } cases[] = {
        {"", 16, "127.0.0.1", 13, "127.0.0.1"},
        {"10.0.0.", 16, "7", 13, "10.0.0.7"},
        {"", 4, "secret", 13, "secr"},
        // 0 and 30 or more mean 29; the box itself takes no more than 30 characters.
        {"", 0, std::string(40, 'p').c_str(), 13, nullptr},
        {"", 30, "abc", 13, "abc"},
        {"kept", 16, "", 13, "kept"},
        {"", 16, "", 13, nullptr},
        {"", 16, "typed", 27, nullptr},
    };
    const std::string longText(40, 'p');
    for (const Case& c : cases) {
        auto* dialog = new MPDialog(root, 9000, 500, 100, "Address:", nullptr);
        dialog->SetText(c.offered, c.limit);
        Type(c.limit == 0 ? longText : c.typed);
        // The key goes in last, behind the text, because it is what ends the modal run.
        Post(platform::WM_CHAR, static_cast<uintptr_t>(c.key), 0);
        const int32_t result = dialog->DoModal();
        EXPECT_EQ(result, c.key == 13 ? kDialogOK : kDialogCancel) << c.typed;
        const char* kept = dialog->GetText();
        // Shows both limits at once: of 40 characters typed the box takes 30, and OK keeps 29 of
        // those.
        if (c.limit == 0) {
            ASSERT_NE(kept, nullptr);
            EXPECT_EQ(std::string(kept), std::string(29, 'p'));
            EXPECT_EQ(dialog->edit->GetTextLength(), MPDialog::kBufferSize);
        } else if (c.kept) {
            ASSERT_NE(kept, nullptr) << c.typed;
            EXPECT_EQ(std::string(kept), c.kept);
        } else {
            EXPECT_EQ(kept, nullptr) << c.typed;
        }
        delete dialog;
    }
}

TEST_F(MPDialogTest, OnePromptSitsBeforeTheBoxAndTwoPromptsAreCentredAboveIt)
{
    auto* one = new MPDialog(root, 9000, 300, 90, "Password:", nullptr);
    // The width depends on the font, so it is measured and the expected box position is worked out
    // from it.
    const int32_t promptWidth = one->prompts[0]->GetWidth();
    EXPECT_GT(promptWidth, 0);
    // Controls carry screen positions, so the dialog's own corner is taken off before comparing.
    EXPECT_EQ(one->edit->x - one->x, promptWidth + 20);
    EXPECT_EQ(one->edit->y - one->y, 16);
    EXPECT_EQ(one->edit->w, 300 - promptWidth - 35);
    EXPECT_EQ(one->prompts[1], nullptr);
    BaseWindow* ok = one->FindChildById(kDialogOK);
    BaseWindow* cancel = one->FindChildById(kDialogCancel);
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(ok->x - one->x, 300 - 54);
    EXPECT_EQ(cancel->x - one->x, 300 - 123);
    EXPECT_EQ(ok->y - one->y, 90 - 40);
    delete one;

    auto* two = new MPDialog(root, 9000, 400, 140, "Host address", "empty for the local network");
    ASSERT_NE(two->prompts[1], nullptr);
    // For a centred prompt GetX answers the middle it is centred on, here 400 / 2, and not its
    // left edge.
    EXPECT_EQ(two->prompts[0]->GetX() - two->x, 200);
    EXPECT_EQ(two->prompts[1]->GetX() - two->x, 200);
    EXPECT_EQ(two->edit->x - two->x, 100);
    EXPECT_EQ(two->edit->y - two->y, 60);
    EXPECT_EQ(two->edit->w, 200);
    // Centred on the 800 x 600 screen.
    EXPECT_EQ(two->x, 200);
    // (800 - 400) / 2 gives 200 across and (600 - 140) / 2 gives 230 down.
    EXPECT_EQ(two->y, 230);
    delete two;
}

} // namespace
