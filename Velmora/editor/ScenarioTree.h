// The scenario panel's tree: the mission's contents in one of five views (ungrouped platforms
// and goals, groups, goals by their parents, sides, categories); choosing a node selects its
// object on the map or filters what the map shows.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Pravel/TreeList.h"

class EditorDocument;
class EditorGoalMarker;
class EditorGroup;
class EditorMap;
class EditorPlatform;

// What a node stands for: a platform (type 2), a goal marker (3) or a group (9); folders type 0
// (a side folder value 1 and the side, a category folder the category) or the goal folder (3, 7).
struct NodeData {
    void* object = nullptr;
    int32_t type = 0;
    int32_t value = 0;
    int32_t second = 0;
};

// A platform's or goal's row, with a bar in its side's colour.
class ScenarioNode : public TreeNode {
public:
    ScenarioNode(GxImage3* icon, TreeNode* parent, const char* text, intptr_t data, int32_t side);
    int32_t DrawRow(GxLayer3Base* layer, GxImage3* target, Font* font, int32_t x, int32_t y, int32_t* widest) override;

    // 0-8, or -1 for no bar.
    int32_t side = -1;
};

class ScenarioTree : public TreeList {
public:
    enum : int32_t { kId = 8200, kViews = 5 };
    // Goals nest at most this deep under one another in the tree.
    static constexpr int32_t kMaxGoalDepth = 32;

    // map: the editor map whose selection and edit mode a choice changes (null: none).
    ScenarioTree(BaseWindow* parent, EditorDocument& document, EditorMap* map, int32_t x, int32_t y, int32_t w, int32_t h);
    ~ScenarioTree() override;

    void loadMemObjects() override;
    void unloadMemObjects() override;
    void DeleteAllNodes() override;
    void WMLButtonDown(int32_t x, int32_t y) override;

    void Rebuild(int32_t view);
    // The selected node chosen in the view, as a click on it does.
    void OnNodeChosen(int32_t view);
    // Every group (view 1), side (3) or category and the goals (4) shown again, their checks set;
    // -1 all of them. The tree shows and hides through the document's filters, never around them.
    void ShowAll(int32_t view);
    // The remembered choices and the selection go (the mission's content changed).
    void ForgetChoices();
    // The document is going before this window (the screen deletes it, then its child windows).
    void DocumentGone() { m_documentGone = true; }
    // Selects node as a click does, then OnNodeChosen.
    void Choose(TreeNode* node);

    const NodeData* DataOf(const TreeNode* node) const;
    // Depth first from the roots.
    std::vector<TreeNode*> AllNodes() const;
    int32_t View() const { return m_view; }

    // Hull id of the driveable platform whose goals view 2 shows; -1 all.
    int32_t platformFilter = -1;

private:
    intptr_t Data(void* object, int32_t type, int32_t value = 0, int32_t second = 0);
    TreeNode* Folder(TreeNode* parent, const char* text, intptr_t data);
    void AddPlatform(TreeNode* parent, EditorPlatform* platform);
    void AddGoal(TreeNode* parent, EditorGoalMarker* goal);
    void AddGoalSubtree(TreeNode* parent, EditorGoalMarker* goal, std::vector<EditorGoalMarker*>& placed, int32_t depth);
    void AddGroupSubtree(TreeNode* parent, EditorGroup* group, int32_t depth);
    void SelectRemembered(TreeNode* folder);
    // The document's filters changed: the screen's menus and the map follow.
    void FiltersChanged();

    EditorDocument& m_document;
    bool m_documentGone = false;
    EditorMap* m_map;
    GxImage3* m_folder = nullptr;
    GxImage3* m_openFolder = nullptr;
    std::array<std::string, kViews> m_remembered;
    int32_t m_view = -1;
    std::vector<std::unique_ptr<NodeData>> m_data;
};
