// The brief slide tree's items and what they stand for in a brief package: a slide hangs under the
// scenario (always shown), a goal or a platform, in one of the object states the slide editor
// offers, and is saved as the outcome, object, second id and condition that the game's slide
// choice reads.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Pravel/TreeList.h"
#include "Velmora/frontend/BriefPackage.h"

struct BriefTreeItem {
    enum : int32_t { kScenarioSlide = -1, kGoal = 0, kPlatform = 1, kGoalSlide = 2, kPlatformSlide = 3 };
    int32_t kind = kGoal;
    // Goal id (goals and goal slides) or hull id (platforms and platform slides); -1 for a scenario slide.
    int32_t id = -1;
    // A platform's Entity record number: what the game remembers of it.
    int32_t record = 0;
    // The slide editor's object-state list index (slides only).
    int32_t state = 0;
    BriefSlide slide;

    bool IsSlide() const { return kind == kScenarioSlide || kind == kGoalSlide || kind == kPlatformSlide; }
};

// The object-state list's entries, in list order.
enum : int32_t { kSlideInScenario = 0, kSlideStillAlive = 1, kSlideDestroyed = 2, kSlideNotComplete = 3, kSlideCompleted = 4 };

// The package fields of a slide item (outcome, object id, second id, condition); false, the slide
// unchanged, when its state does not fit its object (a platform cannot be completed, a goal not
// destroyed).
bool WriteSlideFields(const BriefTreeItem& item, BriefSlide& slide);
// A package slide back as an item's kind, id, record and state; false for fields the editor never
// writes.
bool ReadSlideFields(const BriefSlide& slide, BriefTreeItem& item);


class GameDatabase;

// The slide editor's tree: under one root, the goals and platforms of a campaign's missions up to
// the one being briefed, with the brief's slides hung under their objects or under the root.
// Every node but the root carries an item the tree owns (its data).
class GoalTree : public TreeList {
public:
    GoalTree(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h);
    ~GoalTree() override;

    void loadMemObjects() override;
    void unloadMemObjects() override;
    // Every node and item; no root.
    void DeleteAllNodes() override;
    // Objects never go under slides, slides never straight under the root, the root never moves.
    int32_t CanDrop(TreeNode* dragged, TreeNode* target) override;

    static BriefTreeItem* Item(const TreeNode* node) { return node ? reinterpret_cast<BriefTreeItem*>(node->data) : nullptr; }
    // The mission's goals ("NAME MISSIONFILE") and the platforms whose hull has no node yet, last
    // under the root; with newRoot the tree is emptied first and the root named after the mission.
    // A mission that cannot be read adds nothing.
    void LoadScenario(const std::string& path, bool newRoot, const GameDatabase* database);
    // A slide node under parent (the selection when null): first under the root, last under an
    // object; selected. The tree takes the item.
    TreeNode* AddSlideNode(const char* text, std::unique_ptr<BriefTreeItem> item, TreeNode* parent);
    void DeleteSlideNode(TreeNode* node);
    TreeNode* FindPlatformNode(int32_t hullId) const;
    TreeNode* FindGoalNode(int32_t goalId) const;
    // After the list has put dragged under target: where the drop really puts it.
    void OnNodeDropped(TreeNode* dragged, TreeNode* target);
    // Every slide node, depth first, a node before its children.
    std::vector<TreeNode*> SlideNodes() const;

    // The slides as the package NAME in the Scenario folder, pictures and audio from the working
    // folder; false with the reason (a slide whose state does not fit its object is named).
    bool SavePackage(const std::string& name, const std::string& scenarioFolder, const std::string& work, BriefPackageOrigin origin,
                     std::string* why);
    // The package NAME (".grp" cut) of the Scenario folder: its campaign's missions up to its
    // mission index, then its slides under their objects; a slide whose object is in no loaded
    // mission, or whose fields the editor never writes, is dropped.
    bool LoadPackage(const std::string& name, const std::string& scenarioFolder, const GameDatabase* database, BriefPackageOrigin& origin,
                     std::string* why);
    // The campaign's missions 0 to index under one root.
    void LoadCampaign(const std::string& scenarioFolder, const std::string& campaignFile, int32_t index, const GameDatabase* database);

    TreeNode* root = nullptr;

private:
    void FreeIcons();
    TreeNode* MakeNode(GxImage3* icon, TreeNode* parent, const std::string& text, std::unique_ptr<BriefTreeItem> item);

    std::vector<std::unique_ptr<BriefTreeItem>> m_items;
    GxImage3* m_rootIcon = nullptr;
    GxImage3* m_goalIcon = nullptr;
    GxImage3* m_platformIcon = nullptr;
    GxImage3* m_slideIcon = nullptr;
};
