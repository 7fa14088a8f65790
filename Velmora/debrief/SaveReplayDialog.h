// The dialog that names a copy of the replay: the copies already in the folder (".rsc"), a name
// box, OK and Cancel. OK closes with a valid bare name; an existing copy of that name is replaced.
#pragma once
#include <cstdint>
#include <string>

#include "Pravel/FramedDialog.h"

class EditBox;
class listbox;

class SaveReplayDialog : public FramedDialog {
public:
    enum : int32_t { kNameBox = 8004, kFileList = 8009 };
    static constexpr const char* kExtension = "rsc";
    // Below this many free bytes in the folder, OK asks before it goes on.
    static constexpr uint64_t kRequiredFree = 35000000;

    // Centred on the screen, 310 x 400.
    SaveReplayDialog(BaseWindow* owner, const std::string& folder);

    void DrawBody(GxImage3* surface) override;
    int32_t handleCommand(int32_t id, intptr_t value) override;
    int32_t Validate() override;

    // After OK: the copy's file name, with its extension.
    std::string fileName;

private:
    std::string m_folder;
    listbox* m_list = nullptr;
    EditBox* m_name = nullptr;
};
