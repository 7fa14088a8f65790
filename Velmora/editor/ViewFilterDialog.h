// The view filter: which sides, which kinds of object and which groups the map shows.
#pragma once
#include <cstdint>

#include "Pravel/FramedDialog.h"
#include "Velmora/editor/EditorPanel.h"
#include "Velmora/editor/ListChoiceDialog.h"

class CheckListBox;
class EditorDocument;

// The kind items in list order and the view menu items they stand for.
inline constexpr int32_t kViewKindCategories[5] = {2, 3, 1, 6, 7};
inline constexpr int32_t kViewKindItems[6] = {11600, 11700, 11800, 12000, 12100, 11900};

// Every platform shows when its side and its kind are checked (kinds without an item always
// are), goal markers with the goal item, air corridors with side 8; objects of unchecked groups
// are hidden after that.
void ApplyViewFilter(EditorDocument& document, const bool sides[9], const bool kinds[6]);

class ViewFilterDialog : public FramedDialog {
public:
    enum : int32_t { kSides = 100, kKinds = 200, kGroups = 300 };

    ViewFilterDialog(BaseWindow* owner, EditorDocument& document, const bool sides[9], const bool kinds[6]);

    int32_t handleCommand(int32_t command, intptr_t value) override;
    // Takes the checks into sides and kinds; the caller applies them, then the groups' checks
    // (ApplyGroups).
    int32_t Validate() override;
    void ApplyGroups() { m_tree.Apply(m_document); }

    bool sides[9] = {};
    bool kinds[6] = {};

private:
    EditorMenuBarLock m_lock;
    EditorDocument& m_document;
    CheckListBox* m_sides = nullptr;
    CheckListBox* m_kinds = nullptr;
    CheckListBox* m_groups = nullptr;
    GroupCheckTree m_tree;
};
