// The save dialog's OK: the question before a save on a nearly full disk.
#include "Velmora/frontend/SaveGameDialog.h"

#include <cstdint>
#include <filesystem>

#include "Pravel/EditBox.h"
#include "Pravel/TestScreen.h"
#include "platform/window/WindowMessages.h"

TEST_F(TestScreen, TheSaveDialogAsksBeforeSavingOnANearlyFullDisk)
{
    std::filesystem::create_directories("savedialog");
    const struct {
        uint64_t required; // free bytes OK wants: more than any disk has stands for a full one
        int32_t answer;
        size_t boxes;
        int32_t validated;
    } cases[] = {
        {0, platform::IDYES, 0, 1},
        {UINT64_MAX, platform::IDNO, 1, 0},
        {UINT64_MAX, platform::IDYES, 1, 1},
    };
    for (const auto& c : cases) {
        backend.boxes.clear();
        backend.boxAnswer = c.answer;
        auto* dialog = new SaveGameDialog(root, "savedialog", "mss", "MISSION 1.mss");
        dialog->requiredFree = c.required;
        EXPECT_EQ(dialog->Validate(), c.validated) << c.required << " " << c.answer;
        ASSERT_EQ(backend.boxes.size(), c.boxes) << c.required << " " << c.answer;
        if (c.boxes) {
            EXPECT_EQ(backend.boxes[0].type & 0x0F, static_cast<uint32_t>(platform::MB_YESNO));
        }
        EXPECT_EQ(dialog->fileName, c.validated ? "MISSION 1.mss" : "");
        delete dialog;
    }
}

// The description takes several lines, its words wrapped; Tab goes back to the name as it goes
// from the name to the description.
TEST_F(TestScreen, TheSaveDialogsDescriptionTakesSeveralLines)
{
    std::filesystem::create_directories("savedialog");
    TestFont();
    auto* dialog = new SaveGameDialog(root, "savedialog", "mss", "MISSION 1.mss");
    auto* name = dynamic_cast<EditBox*>(dialog->FindChildById(SaveGameDialog::kNameBox));
    auto* description = dynamic_cast<EditBox*>(dialog->FindChildById(SaveGameDialog::kDescriptionBox));
    ASSERT_NE(name, nullptr);
    ASSERT_NE(description, nullptr);
    ASSERT_GT(description->lineHeight, 0);
    EXPECT_GE(description->h, 3 * description->lineHeight) << "room for three lines";
    const std::string text = "Shadowing the convoy east of the Keldran shelf, the K7V held at 9 km on the bow";
    SetFocusWindow(description);
    for (char c : text)
        description->WMChar(static_cast<unsigned char>(c), 0);
    EXPECT_EQ(description->GetText(), text);
    EXPECT_GT(description->RowCount(), 1) << "a long description wraps";
    description->WMChar(9, 0);
    EXPECT_EQ(GetFocusWindow(), name);
    name->WMChar(9, 0);
    EXPECT_EQ(GetFocusWindow(), description);
    EXPECT_EQ(description->GetText(), text) << "Tab typed nothing";
    delete dialog;
}

// Enter in either box is the dialog's OK: it saves, and types no line break.
TEST_F(TestScreen, EnterInTheSaveDialogSaves)
{
    std::filesystem::create_directories("savedialog");
    TestFont();
    for (int32_t box : {SaveGameDialog::kDescriptionBox, SaveGameDialog::kNameBox}) {
        auto* dialog = new SaveGameDialog(root, "savedialog", "mss", "MISSION 1.mss");
        auto* edit = dynamic_cast<EditBox*>(dialog->FindChildById(box));
        ASSERT_NE(edit, nullptr);
        SetFocusWindow(edit);
        const std::string before = edit->GetText();
        SendChar(GetFocusWindow(), 13, 0);
        EXPECT_EQ(edit->GetText(), before) << box << ": no line break";
        EXPECT_EQ(dialog->fileName, "MISSION 1.mss") << box << ": saved";
        SetFocusWindow(nullptr);
        delete dialog;
    }
}
