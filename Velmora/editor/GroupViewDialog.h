// "GroupView": every group as a tree, and the chosen group's owner, values, members and the
// objects and groups it could take. Moves, new and deleted groups take effect at once and stay
// after Cancel; only the chosen group's uncommitted values and owner are dropped.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "Pravel/FramedDialog.h"
#include "Velmora/editor/EditorDialogFrame.h"

class ComboBox;
class EditControl;
class EditorDocument;
class EditorGroup;
class EditorMapObject;
class GxImage3;
class listbox;
class TreeList;
class TreeNode;

// The group leaves the document: its members and subgroups belong to no group afterwards.
void DeleteEditorGroup(EditorDocument& document, EditorGroup* group);

class GroupViewDialog : public FramedDialog, public EditorItemNames {
public:
    enum : int32_t {
        kDelete = 100,
        kGroupChoice = 400,
        kMembers = 500,
        kCandidates = 600,
        kRemove = 800,
        kAdd = 1100,
        kTree = 1200,
        kNew = 1300,
        kOwnerFilter = 1400,
        kOwner = 1401,
        kFirst = 300,
        kSecond = 900,
        kThird = 1000
    };

    GroupViewDialog(BaseWindow* owner, EditorDocument& document);
    ~GroupViewDialog() override;

    int32_t handleCommand(int32_t command, intptr_t value) override;
    int32_t Validate() override;
    // Groups as gID, platforms and goal markers as their serials.
    bool ItemDataText(int32_t controlId, int32_t index, std::string& text) override;

    // Runs the new-group dialog modally (the screen's runner); DoModal when not set.
    std::function<int32_t(FramedDialog& dialog, const char* name)> runDialog;

    EditorGroup* Current() const { return m_current; }
    bool DetailShown() const;
    TreeList* Tree() const { return m_tree; }

private:
    struct Entry {
        int32_t kind; // 0 group, 1 platform, 2 goal marker
        void* object;
    };
    void FillTree(int32_t filter);
    void FillGroupChoice();
    void ShowGroup(EditorGroup* group);
    void CommitGroup();
    void ShowDetail(bool shown);
    void AddEntry(listbox* list, std::vector<Entry>& entries, const Entry& entry);
    EditorGroup* ComboGroup() const;
    void MoveEntry(bool toMembers);
    void NewGroup();
    void DeleteChosen();

    EditorDocument& m_document;
    EditorGroup* m_current = nullptr;
    int32_t m_filter = -1;
    TreeList* m_tree = nullptr;
    ComboBox* m_ownerFilter = nullptr;
    ComboBox* m_groupChoice = nullptr;
    ComboBox* m_owner = nullptr;
    EditControl* m_values[3] = {};
    listbox* m_members = nullptr;
    listbox* m_candidates = nullptr;
    std::vector<Entry> m_memberEntries, m_candidateEntries;
    std::vector<BaseWindow*> m_detail;
    GxImage3* m_folder = nullptr;
    GxImage3* m_openFolder = nullptr;
};
