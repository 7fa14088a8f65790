// Small list dialogs of the editor: a named formation for the selected platform to join (13300)
// or to disband (13400), and which groups are shown (13500); with the group tree that the view
// filter shares.
#pragma once
#include <cstdint>
#include <vector>

#include "Pravel/FramedDialog.h"
#include "Velmora/editor/EditorPanel.h"
#include "Utils/CursorList.h"

class CheckListBox;
class EditorDocument;
class EditorGroup;
class EditorPlatform;
class listbox;

// The items of a cursor list in order, its walk position kept.
template <typename T>
std::vector<T*> ListItems(CursorList<T>& list)
{
    std::vector<T*> out;
    list.PushCursor();
    list.Rewind();
    while (T* item = list.Next())
        out.push_back(item);
    list.PopCursor();
    return out;
}

// A check list of the document's groups: each top-level group followed by its subgroups, depth
// first, indented three blanks a level (at most ten), checked when shown. A subgroup link read
// from a file that loops back lists each group once.
class GroupCheckTree {
public:
    void Fill(EditorDocument& document, CheckListBox* list);
    // A check change at index: the subtree below takes it.
    void Follow(int32_t index);
    // Every group shows or hides as its item is checked.
    void Apply(EditorDocument& document);
    const std::vector<EditorGroup*>& Groups() const { return m_groups; }

    static constexpr int32_t kMaxIndent = 10;

private:
    CheckListBox* m_list = nullptr;
    std::vector<EditorGroup*> m_groups;
    std::vector<int32_t> m_depths;
};

// Whether the user left the group shown.
bool IsGroupShown(EditorGroup* group);
// Shows or hides the group's platforms and goal markers, and its subgroups', and keeps the choice.
void ShowGroup(EditorDocument& document, EditorGroup* group, bool shown);
// The platform follows the leader of formation n (from 1), after the question whether its own
// tactic may go (392); false when it was refused.
bool JoinNamedFormation(EditorDocument& document, int32_t n, EditorPlatform* platform);
// Formation n (from 1) disbands and leaves the list; the later ones move up a number.
void DeleteNamedFormation(EditorDocument& document, int32_t n);

class ListChoiceDialog : public FramedDialog {
public:
    enum : int32_t { kJoin = 13300, kDisband = 13400, kGroups = 13500 };
    enum : int32_t { kList = 500 };

    ListChoiceDialog(BaseWindow* owner, EditorDocument& document, int32_t mode);

    int32_t handleCommand(int32_t command, intptr_t value) override;
    int32_t Validate() override;

private:
    EditorMenuBarLock m_lock;
    EditorDocument& m_document;
    int32_t m_mode;
    listbox* m_list = nullptr;
    CheckListBox* m_checks = nullptr;
    GroupCheckTree m_tree;
};
