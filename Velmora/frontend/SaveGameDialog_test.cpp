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
