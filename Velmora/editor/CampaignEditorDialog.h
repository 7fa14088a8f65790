// The campaign editor: a campaign's name and up to four missions, each with its brief package,
// loaded from and saved to ".cam" files of the Scenario folder.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "Pravel/FramedDialog.h"
#include "Velmora/editor/EditorPanel.h"
#include "Velmora/frontend/Campaign.h"

class EditBox;
class FileChooser;
class StaticText;

// A white label of the campaign dialogs (alignment as StaticText's).
StaticText* CampaignLabel(BaseWindow* dialog, int32_t x, int32_t y, const char* text, int32_t alignment = 0);
// Names a campaign file holds are read as blank-separated words: a name with a blank, a quote or a
// control character would read back cut or wrong.
bool IsCampaignWord(const std::string& name);
// A message box whose text is given whole (caption 359): through the editor's document when there
// is one, so that the headless tools see it; question boxes answer true for Yes.
bool CampaignMessage(const std::string& text, bool question = false);
// A box of a catalog text: the document's when there is one; a question answers true for Yes.
bool CampaignTextBox(int32_t text, int32_t caption, bool question);
// A file chooser of the campaign dialogs (id 8001, 290 x 370) on that folder, its questions and
// refusals shown as the document's boxes.
void PrepareCampaignChooser(FileChooser& chooser, const std::string& folder);

class CampaignEditorDialog : public FramedDialog {
public:
    static constexpr int32_t kRows = 4;
    enum : int32_t { kLoad = 100, kSave = 200, kName = 101, kFirstMission = 501, kFirstBrief = 601, kBrowseBrief = 300, kBrowseMission = 400, kClose = 3 };

    CampaignEditorDialog(BaseWindow* owner, std::string scenarioFolder);

    int32_t handleCommand(int32_t command, intptr_t value) override;

    // The boxes from a campaign file; entries past the fourth and the victory brief are kept for
    // the next save, and a file without a name keeps the name typed. False, after a box saying
    // why, when the file cannot be read or holds no campaign: the boxes stay as they were.
    bool LoadFrom(const std::string& path);
    // Collects and checks the boxes into the campaign: false, after its box, when they do not pass.
    bool Collect();
    // Writes the campaign as the file shown as name; false, after a box naming the file and why,
    // when it cannot (the file there stays as it was, and so do the boxes).
    bool SaveTo(const std::string& path, const std::string& name);

    // The file choosers run through this when set (the editor screen's dialog runner).
    std::function<int32_t(FramedDialog& dialog, const char* name)> runDialog;
    Campaign campaign;

private:
    void Fill();
    // The chooser's chosen name (empty when cancelled).
    std::string Choose(int32_t mode, const char* pattern, std::string* path);
    void Load();
    void Save();

    EditorMenuBarLock m_lock;
    std::string m_folder;
    EditBox* m_name = nullptr;
    EditBox* m_missions[kRows] = {};
    EditBox* m_briefs[kRows] = {};
};
