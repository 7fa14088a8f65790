// The save dialog of a running mission: the saves of the folder with the game mode's extension,
// a file name and a description. OK (3) closes with a valid bare name, Cancel (4) with nothing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Pravel/FramedDialog.h"

class EditBox;
class listbox;

// What OK accepts as the name of a save: the typed text, trimmed, with the extension added when it
// has none; empty for a name that is not a bare name or is a reserved device name.
std::string SaveFileNameFromText(const std::string& typed, const char* extension);

class SaveGameDialog : public FramedDialog {
public:
    enum : int32_t { kNameBox = 8004, kDescriptionBox = 8006, kFileList = 8009 };
    // The title's text: the save before leaving the mission has a title of its own.
    static int32_t TitleText(bool leaving) { return leaving ? 1567 : 152; }
    // Centred on the screen, 310 x 400; name is put into the name box (a save made before).
    SaveGameDialog(BaseWindow* owner, const std::string& folder, const char* extension, const std::string& name,
                   bool leaving = false);

    int32_t handleCommand(int32_t id, intptr_t value) override;
    int32_t WMChar(int32_t code, int32_t kind) override;
    int32_t Validate() override;

    // After OK: the file name (with its extension) and the description typed.
    std::string fileName, description;
    // Below this many free bytes in the folder, OK asks (text 935) before it goes on.
    uint64_t requiredFree = 1000000;

private:
    void ShowFile(int32_t index);

    std::string m_folder, m_extension;
    std::vector<std::string> m_files;
    listbox* m_list = nullptr;
    EditBox* m_name = nullptr;
    EditBox* m_description = nullptr;
};
