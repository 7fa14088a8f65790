// The goal view: every goal of the mission as a tree by parent goal (filtered by the driveable
// platform goals name), the details and sub-goals of the goal chosen, and re-parenting by
// dragging a goal onto another goal or onto the root.
#pragma once
#include <cstdint>
#include <vector>

#include "Pravel/FramedDialog.h"
#include "Pravel/TreeList.h"
#include "Velmora/editor/EditorPanel.h"

class ComboBox;
class EditorDocument;
class EditorGoalMarker;
class StaticText;
class TextBox;
class GoalView;

// The goal view's tree: it asks the view before a goal is dropped.
class GoalViewTree : public TreeList {
public:
    GoalViewTree(GoalView& view, int32_t x, int32_t y, int32_t w, int32_t h);
    int32_t CanDrop(TreeNode* dragged, TreeNode* target) override;

private:
    GoalView& m_view;
};

class GoalView : public FramedDialog {
public:
    enum : int32_t { kFilter = 1000, kTree = 1200 };

    GoalView(BaseWindow* owner, EditorDocument& document);
    ~GoalView() override;
    int32_t handleCommand(int32_t command, intptr_t value) override;

    // Refills the tree for the filter: a driveable hull id, or -1 for every goal.
    void Fill(int32_t filter);
    // Whether dragged may go under target: not under one of its own sub-goals (box 671).
    bool MayDrop(TreeNode* dragged, TreeNode* target);
    void ShowGoal(TreeNode* node);

    static EditorGoalMarker* GoalOf(const TreeNode* node);
    GoalViewTree* Tree() const { return m_tree; }
    const std::vector<StaticText*>& Labels() const { return m_labels; }

private:
    EditorMenuBarLock m_lock;
    EditorDocument& m_document;
    int32_t m_filter = -1;
    ComboBox* m_filterBox = nullptr;
    GoalViewTree* m_tree = nullptr;
    std::vector<StaticText*> m_labels;
    TextBox* m_subgoals = nullptr;
    GxImage3* m_folder = nullptr;
    GxImage3* m_openFolder = nullptr;
    GxImage3* m_goalIcon = nullptr;
};
