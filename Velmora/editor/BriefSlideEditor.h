// The brief slide editor: the goals and platforms of a campaign's missions up to the one being
// briefed, the slides hung under them (or under the campaign, always shown), each slide's picture,
// sound, text and object state, saved and loaded as a brief package of the Scenario folder.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Pravel/FramedDialog.h"
#include "Velmora/editor/EditorPanel.h"

class ComboBox;
class EditBox;
class GameDatabase;
class GoalTree;
class TreeNode;

class BriefSlideEditor : public FramedDialog {
public:
    enum : int32_t {
        kNew = 100, kAddSlide = 200, kTree = 300, kSaveBrief = 400, kWorkingFolder = 500, kBrowseGraphic = 600, kBrowseAudio = 700,
        kLoadBrief = 800, kDeleteSlide = 900, kGraphic = 601, kAudio = 701, kState = 801, kText = 901
    };

    BriefSlideEditor(BaseWindow* owner, std::string scenarioFolder, const GameDatabase* database);
    ~BriefSlideEditor() override;

    int32_t handleCommand(int32_t command, intptr_t value) override;

    GoalTree* Tree() const { return m_tree; }
    const std::string& WorkingFolder() const { return m_work; }
    bool PanelShown() const;

    // The nested dialogs (load campaign, file choosers) run through this when set.
    std::function<int32_t(FramedDialog& dialog, const char* name)> runDialog;

private:
    int32_t Run(FramedDialog& dialog, const char* name);
    // The chooser's chosen name and path; empty when cancelled.
    std::string Choose(int32_t mode, const char* pattern, const std::string& folder, bool folders, std::string* path);
    void NewBrief();
    void AddSlide();
    void TreeChoice(intptr_t code);
    void SaveBrief();
    void LoadBrief();
    void DeleteSlide();
    TreeNode* Current();
    // The panel into the current slide, and the node named after its graphic.
    void StoreSlide();
    void ShowSlide();
    void ShowPanel(bool shown);

    EditorMenuBarLock m_lock;
    std::string m_scenario, m_work;
    const GameDatabase* m_database;
    std::string m_campaign;
    int32_t m_missionIndex = 0;
    TreeNode* m_current = nullptr;
    GoalTree* m_tree = nullptr;
    EditBox* m_graphic = nullptr;
    EditBox* m_audio = nullptr;
    ComboBox* m_state = nullptr;
    EditBox* m_text = nullptr;
    std::vector<BaseWindow*> m_panel;
};
