// The alliances of sides: make, delete and pick an alliance, and move sides between its members
// and the sides that belong to no alliance. Changes are made in place and stay after Cancel.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Pravel/FramedDialog.h"
#include "Velmora/editor/EditorPanel.h"
#include "Utils/CursorList.h"

class ComboBox;
class listbox;
struct ScenarioAlliance;

class AllianceDialog : public FramedDialog {
public:
    enum : int32_t { kRight = 100, kLeft = 200, kNew = 300, kMembers = 400, kFree = 500, kAlliances = 600, kDelete = 700 };
    // The name prompt's text box.
    enum : int32_t { kNameBox = 200 };

    AllianceDialog(BaseWindow* owner, CursorList<ScenarioAlliance>& alliances);

    int32_t handleCommand(int32_t command, intptr_t value) override;

    // Runs the name prompt modally (the screen's own dialog runner); DoModal when not set.
    std::function<int32_t(FramedDialog& dialog, const char* name)> runDialog;
    // Set when an alliance or its members changed.
    bool changed = false;

private:
    void FillAlliances();
    void FillSides();
    void NewAlliance();
    void DeleteAlliance();

    EditorMenuBarLock m_lock;
    CursorList<ScenarioAlliance>& m_alliances;
    std::vector<ScenarioAlliance*> m_listed;
    ScenarioAlliance* m_current = nullptr;
    ComboBox* m_choice = nullptr;
    listbox* m_members = nullptr;
    listbox* m_free = nullptr;
};
