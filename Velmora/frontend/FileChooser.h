// The file chooser: a framed dialog with a folder's files, a name box and, when saving with a
// description, a description box. The editor opens and saves its missions through it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "Pravel/FramedDialog.h"
#include "Velmora/frontend/FileList.h"

class EditBox;
class TabGroup;
class listbox;

class FileChooser : public FramedDialog {
public:
    enum : int32_t { kTitle = 8002, kNameCaption = 8003, kNameBox = 8004, kDescriptionCaption = 8005, kDescriptionBox = 8006, kList = 8009 };
    enum : int32_t { kSave = 0, kOpen = 1, kSaveDescribed = 2 };

    // For choosers that build their own controls: at (x, y), an empty list.
    FileChooser(BaseWindow* owner, int32_t grab, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t mode);
    // Centred on the screen; the pattern ("*" when null) lists the folder and is the default
    // extension of a saved name. Several kinds separated by ';' ("mu*;ms") list each; the first
    // gives the default extension.
    FileChooser(BaseWindow* owner, int32_t grab, int32_t id, int32_t w, int32_t h, int32_t mode, const char* pattern);
    ~FileChooser() override;

    virtual void BuildControls(const char* pattern);

    void SetFileName(const char* text);
    void SetDescription(const char* text);
    void SetTitle(const char* text);
    // Folders are listed instead of files, and the name box shows the current folder.
    void SetFolderMode(bool on);
    void ClearResult();

    int32_t handleCommand(int32_t command, intptr_t value) override;
    int32_t WMChar(int32_t code, int32_t kind) override;
    int32_t Validate() override;
    void DrawBody(GxImage3* surface) override;

    // Opening: the name, or the name with the default extension, exists in the current folder.
    bool CheckFileExists(const std::string& name);
    // Saving: a bare, permitted name made to end with the default extension; an existing file
    // is overwritten only when the user agrees.
    bool ValidateName(const std::string& name);

    // The listed folder, with '/' between its parts.
    const std::string& Folder() const { return files.folder; }
    void SetFolder(const std::string& folder);

    // After OK: the chosen name, its full path and (mode 2) the description.
    std::string resultName, resultPath, resultDescription;
    // The chooser's questions and refusals (text id, caption id, buttons; answers platform::ID*),
    // when its owner shows them its own way.
    std::function<int32_t(int32_t text, int32_t caption, uint32_t buttons)> messageBox;
    bool declined = false;
    uint64_t requiredFree = 1000000;
    FileList files;

protected:
    int32_t Box(int32_t text, int32_t caption, uint32_t buttons);
    bool Ask(int32_t text, int32_t caption, uint32_t buttons);
    void FillList();
    // The extension a typed name without one takes: the pattern's first kind without its wildcards,
    // "" when it has one.
    std::string DefaultExtension() const;
    // A double click or Enter on a row: into a folder, up a level, or OK.
    void ChooseRow();

    int32_t m_mode = kOpen;
    std::string m_pattern;
    bool m_folderMode = false;
    int32_t m_listHeight = 0, m_captionY = 0, m_nameY = 0;
    listbox* m_list = nullptr;
    EditBox* m_name = nullptr;
    EditBox* m_description = nullptr;
    TabGroup* m_tabs = nullptr;
    StaticText* m_title = nullptr;
};
