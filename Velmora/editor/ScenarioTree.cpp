// The scenario tree.
#include "Velmora/editor/ScenarioTree.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "Pravel/ControlBitmap.h"
#include "Velmora/editor/EditorDialogFrame.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorGoalMarker.h"
#include "Velmora/editor/EditorGroup.h"
#include "Velmora/editor/EditorMap.h"
#include "Velmora/editor/EditorPlatform.h"
#include "Velmora/editor/ListChoiceDialog.h"

namespace {

// Turns the document's objects into rows for one of five views, and a chosen row into what the map
// shows. Rebuild discards the rows and walks the document again; rows other than the root point to
// a NodeData record kept in m_data, which OnNodeChosen looks up to set the visibility filters or
// select an object. The root has no record and stands for the whole view. The text of the last
// choice is remembered per view, so that Rebuild can select the same folder again. Records hold
// plain pointers to document objects, so rows must not be used after their object is gone.
constexpr uint32_t kSideColours[9] = {0xff0000, 0x0000ff, 0x00ff00, 0xffff80, 0x0080ff, 0x80ffff, 0xff0080, 0x008000, 0x000040};
// The category folders of view 4 in their order: text and category.
constexpr int32_t kCategoryFolders[5][2] = {{420, 2}, {419, 1}, {421, 3}, {423, 6}, {424, 7}};
// The same categories as in kCategoryFolders. One missing here would keep its old visibility when
// a folder of view 4 is chosen.
constexpr int32_t kHiddenCategories[5] = {7, 6, 1, 2, 3};
constexpr int32_t kUntitledText = 1714;
constexpr int32_t kSideText = 317;
constexpr int32_t kGoalFolderText = 524;

// The type alone does not settle what a record means: a goal record without an object is the goal
// folder, and a plain folder is a side in view 3 but a category in view 4.
enum : int32_t { kTypeFolder = 0, kTypePlatform = 2, kTypeGoal = 3, kTypeGroup = 9 };

bool IsPlatform(EditorMapObject* o) { return o->GetKind() == kEditorPlatform; }
bool IsGoal(EditorMapObject* o) { return o->GetKind() == kEditorGoalMarker; }

} // namespace

ScenarioNode::ScenarioNode(GxImage3* icon, TreeNode* parent, const char* text, intptr_t data, int32_t sideIndex)
    : TreeNode(icon, icon, parent, text, data, 0, 1), side(sideIndex)
{
}

int32_t ScenarioNode::DrawRow(GxLayer3Base* layer, GxImage3* target, Font* font, int32_t x, int32_t y, int32_t* widest)
{
    // The base draws first so that the strip lies on top of the row.
    const int32_t height = TreeNode::DrawRow(layer, target, font, x, y, widest);
    // The bounds match the nine colours; goals carry side -1 and get no strip.
    if (layer && side >= 0 && side <= 8) {
        const int32_t w = IconWidth();
        layer->PushDrawState();
        layer->SetColor(kSideColours[side]);
        layer->SetBackColor(kSideColours[side]);
        // The strip is two pixels high and two narrower than the icon: at depth 2 with icons 16
        // wide it runs from x + 45 to x + 59.
        layer->FillRectangle(target, x + w * depth + 13, y, x + w * (depth + 1) + 11, y + 2);
        layer->PopDrawState();
    }
    return height;
}

ScenarioTree::ScenarioTree(BaseWindow* parent, EditorDocument& document, EditorMap* map, int32_t x, int32_t y, int32_t w, int32_t h)
    : TreeList(parent, x, y, w, h, kId), m_document(document), m_map(map)
{
    m_document.scenarioTree = this;
}

ScenarioTree::~ScenarioTree()
{
    // The document is touched only while it still exists, and its pointer is cleared only if no
    // other tree has taken the place since.
    if (!m_documentGone && m_document.scenarioTree == this)
        m_document.scenarioTree = nullptr;
    // Done here because the base destructor can no longer reach this class's records and images.
    DeleteAllNodes();
    unloadMemObjects();
}

void ScenarioTree::loadMemObjects()
{
    TreeList::loadMemObjects();
    // A second call must not load the images again, and without a layer there is nothing to load
    // them with.
    if (!layer || m_folder)
        return;
    ArchiveScope editor("missioneditor");
    m_folder = layer->LoadImage("foldersm.bmp", 1, nullptr);
    m_openFolder = layer->LoadImage("openfoldersm.bmp", 1, nullptr);
}

void ScenarioTree::unloadMemObjects()
{
    // The images go back to the layer before the base unloads; the pointers are then nulled so
    // that a later load fetches them anew.
    if (layer) {
        layer->FreeImage(m_folder);
        layer->FreeImage(m_openFolder);
    }
    m_folder = m_openFolder = nullptr;
    TreeList::unloadMemObjects();
}

void ScenarioTree::DeleteAllNodes()
{
    // Rows go first, since their data points into the records cleared next.
    TreeList::DeleteAllNodes();
    m_data.clear();
}

void ScenarioTree::WMLButtonDown(int32_t x, int32_t y)
{
    // The list tells the panel through its command; the panel answers with OnNodeChosen.
    TreeList::WMLButtonDown(x, y);
}

intptr_t ScenarioTree::Data(void* object, int32_t type, int32_t value, int32_t second)
{
    // Each record is allocated on its own so that its address stays valid as the vector grows; the
    // rows store that address.
    m_data.push_back(std::make_unique<NodeData>(NodeData{object, type, value, second}));
    return reinterpret_cast<intptr_t>(m_data.back().get());
}

const NodeData* ScenarioTree::DataOf(const TreeNode* node) const
{
    if (!node || !node->data)
        return nullptr;
    // The value is compared with the known records and not simply cast, so data that is no record
    // gives null instead of a bad read.
    for (const auto& d : m_data)
        if (reinterpret_cast<intptr_t>(d.get()) == node->data)
            return d.get();
    return nullptr;
}

TreeNode* ScenarioTree::Folder(TreeNode* parent, const char* text, intptr_t data)
{
    auto* node = new TreeNode(m_folder, m_openFolder, parent, text, data, 0, 1);
    AddNode(node, 0);
    return node;
}

void ScenarioTree::AddPlatform(TreeNode* parent, EditorPlatform* p)
{
    const EditorIcons& icons = GetEditorIcons();
    GxImage3* icon = m_folder;
    // Only category 1 has a separate icon for driveable platforms; categories without a case keep
    // the folder icon.
    switch (p->category) {
    case 1: icon = p->driveable ? icons.smallPlatform[5] : icons.smallPlatform[1]; break;
    case 2: icon = icons.smallPlatform[0]; break;
    case 3: icon = icons.smallPlatform[2]; break;
    case 6: icon = icons.smallPlatform[3]; break;
    case 7: icon = icons.smallPlatform[4]; break;
    default: break;
    }
    AddNode(new ScenarioNode(icon, parent, p->GetName() ? p->GetName() : "", Data(p, kTypePlatform), p->side), 0);
}

void ScenarioTree::AddGoal(TreeNode* parent, EditorGoalMarker* goal)
{
    AddNode(new ScenarioNode(GetEditorIcons().smallGoal, parent, goal->GetName() ? goal->GetName() : "", Data(goal, kTypeGoal), -1), 0);
}

// Adds a goal and, below it, the goals naming it as parent. The placed list is shared by the whole
// walk, so a goal gets one row at most even if ids repeat or form a loop.
void ScenarioTree::AddGoalSubtree(TreeNode* parent, EditorGoalMarker* goal, std::vector<EditorGoalMarker*>& placed, int32_t depth)
{
    // Parent ids are the file's: a loop or a chain deeper than the tree holds stops here.
    if (depth > kMaxGoalDepth || std::find(placed.begin(), placed.end(), goal) != placed.end())
        return;
    placed.push_back(goal);
    AddGoal(parent, goal);
    // AddGoal returns nothing, so the new row is taken as the last child; this relies on AddNode
    // appending.
    TreeNode* node = parent ? parent->children.back() : roots.back();
    // The goal already has its row here; with a filter set, only a goal of that very hull id goes
    // on to its subgoals.
    if (m_view == 2 && platformFilter != -1 && platformFilter != goal->goal.driveableHullId)
        return;
    for (EditorMapObject* o : ListItems(m_document.objects))
        if (IsGoal(o) && o != goal && static_cast<EditorGoalMarker*>(o)->goal.parentGoalId == goal->goal.id)
            AddGoalSubtree(node, static_cast<EditorGoalMarker*>(o), placed, depth + 1);
}

void ScenarioTree::AddGroupSubtree(TreeNode* parent, EditorGroup* group, int32_t depth)
{
    // No list of visited groups is kept, so this limit is what ends a loop among subgroups.
    if (depth > kMaxGoalDepth)
        return;
    TreeNode* folder = Folder(parent, group->name.c_str(), Data(group, kTypeGroup));
    SelectRemembered(folder);
    for (EditorMapObject* member : ListItems(group->members)) {
        if (IsPlatform(member))
            AddPlatform(folder, static_cast<EditorPlatform*>(member));
        else if (IsGoal(member))
            AddGoal(folder, static_cast<EditorGoalMarker*>(member));
    }
    for (EditorGroup* sub : ListItems(group->subgroups))
        AddGroupSubtree(folder, sub, depth + 1);
}

void ScenarioTree::SelectRemembered(TreeNode* folder)
{
    // Texts are compared because records, and so their addresses, are new after each rebuild. Only
    // folders are tried: a remembered platform or goal is not selected again.
    if (m_view >= 0 && m_view < kViews && !m_remembered[static_cast<size_t>(m_view)].empty() &&
        m_remembered[static_cast<size_t>(m_view)] == folder->text)
        SelectNodeByData(folder->data);
}

void ScenarioTree::Rebuild(int32_t view)
{
    DeleteAllNodes();
    // Set before any row is made, since SelectRemembered and AddGoalSubtree read it.
    m_view = view;
    std::string title = m_document.fileName;
    // Either kind of slash ends the path: "maps/north" gives "north". A name ending in a slash
    // becomes empty and gets the untitled text below.
    const size_t slash = title.find_last_of("\\/");
    if (slash != std::string::npos)
        title = title.substr(slash + 1);
    if (title.empty())
        title = EditorText(kUntitledText);
    TreeNode* root = Folder(nullptr, title.c_str(), 0);
    root->collapsed = 0;
    const std::vector<EditorMapObject*> objects = ListItems(m_document.objects);
    switch (view) {
    case 0:
        for (EditorMapObject* o : objects) {
            // Platforms in a group are left out of this view, while goals are listed whether
            // grouped or not.
            if (IsPlatform(o) && static_cast<EditorPlatform*>(o)->groupId == -1)
                AddPlatform(root, static_cast<EditorPlatform*>(o));
            else if (IsGoal(o))
                AddGoal(root, static_cast<EditorGoalMarker*>(o));
        }
        break;
    case 1:
        // Only groups without a parent start here; the others are reached through their parent's
        // subgroups.
        for (EditorGroup* g : ListItems(m_document.groups))
            if (g->parentId == -1)
                AddGroupSubtree(root, g, 1);
        break;
    case 2: {
        std::vector<EditorGoalMarker*> placed;
        for (EditorMapObject* o : objects) {
            // Goals with hull id -1 pass every filter: with platformFilter 12, top goals of 12 and
            // of -1 are listed, those of 15 are not.
            auto* goal = IsGoal(o) ? static_cast<EditorGoalMarker*>(o) : nullptr;
            if (goal && goal->goal.parentGoalId == -1 &&
                (goal->goal.driveableHullId == -1 || platformFilter == -1 || platformFilter == goal->goal.driveableHullId))
                AddGoalSubtree(root, goal, placed, 1);
        }
        break;
    }
    case 3:
        for (int32_t side = 0; side <= 8; ++side) {
            char text[300];
            std::snprintf(text, sizeof text, "%s %d", EditorText(kSideText), side);
            // Value 1 marks a side folder and the second number is the side; the folder is made
            // even when no platform is on that side.
            TreeNode* folder = Folder(root, text, Data(nullptr, kTypeFolder, 1, side));
            SelectRemembered(folder);
            for (EditorMapObject* o : objects)
                if (IsPlatform(o) && static_cast<EditorPlatform*>(o)->side == side)
                    AddPlatform(folder, static_cast<EditorPlatform*>(o));
        }
        break;
    case 4: {
        std::vector<TreeNode*> folders;
        for (const auto& [text, category] : kCategoryFolders) {
            folders.push_back(Folder(root, EditorText(text), Data(nullptr, kTypeFolder, category)));
            for (EditorMapObject* o : objects)
                if (IsPlatform(o) && static_cast<EditorPlatform*>(o)->category == category)
                    AddPlatform(folders.back(), static_cast<EditorPlatform*>(o));
        }
        // Value 7 is also a platform category, so the goal type is what tells this folder apart.
        folders.push_back(Folder(root, EditorText(kGoalFolderText), Data(nullptr, kTypeGoal, 7)));
        for (EditorMapObject* o : objects)
            if (IsGoal(o))
                AddGoal(folders.back(), static_cast<EditorGoalMarker*>(o));
        for (TreeNode* folder : folders)
            SelectRemembered(folder);
        break;
    }
    default:
        break;
    }
    Reveal();
}

std::vector<TreeNode*> ScenarioTree::AllNodes() const
{
    std::vector<TreeNode*> out;
    // A std::function, because a plain lambda cannot call itself by name. Parents come before
    // their children, collapsed or not.
    const std::function<void(TreeNode*)> walk = [&](TreeNode* n) {
        out.push_back(n);
        for (TreeNode* c : n->children)
            walk(c);
    };
    for (TreeNode* r : roots)
        walk(r);
    return out;
}

// View -1 opens every kind of filter. Views 0 and 2 match no branch, so choosing their root
// changes no visibility and only sends the notice and redraws.
void ScenarioTree::ShowAll(int32_t view)
{
    // Through the document's filters, so that the View menu's checks say what the map shows.
    if (view == 1 || view == -1)
        for (EditorGroup* g : ListItems(m_document.groups))
            ShowGroup(m_document, g, true);
    if (view == 3 || view == -1)
        for (int32_t side = 0; side <= 8; ++side)
            m_document.ShowSide(side, true);
    if (view == 4 || view == -1) {
        for (int32_t category : kHiddenCategories)
            m_document.ShowPlatformType(true, category);
        m_document.ShowGoalMarkers(true);
    }
    FiltersChanged();
}

void ScenarioTree::FiltersChanged()
{
    if (m_document.Services().filtersChanged)
        m_document.Services().filtersChanged();
    if (m_map)
        m_map->Redraw();
}

void ScenarioTree::ForgetChoices()
{
    // The texts must go along with the selection, or the next Rebuild would select the old folder
    // again.
    for (std::string& text : m_remembered)
        text.clear();
    ClearSelection();
}

void ScenarioTree::Choose(TreeNode* node)
{
    if (!node)
        return;
    // Selecting first matters, as OnNodeChosen works on the selected node; the effect is then that
    // of a click.
    SelectNodeByData(node->data);
    OnNodeChosen(m_view);
}

void ScenarioTree::OnNodeChosen(int32_t view)
{
    TreeNode* node = selectedNode;
    if (!node)
        return;
    if (m_map)
        m_map->SetEditMode(0);
    if (view >= 0 && view < kViews)
        m_remembered[static_cast<size_t>(view)] = node->text;
    const NodeData* data = DataOf(node);
    if (!data) {
        ShowAll(view);
    } else if (view == 3 && data->type == kTypeFolder && data->value == 1) {
        // The view is tested above because in view 4 value 1 means a category. Every side is set,
        // so an earlier choice leaves nothing behind.
        for (int32_t side = 0; side <= 8; ++side)
            m_document.ShowSide(side, side == data->second);
        FiltersChanged();
    } else if (view == 4 && !data->object && (data->type == kTypeFolder || (data->type == kTypeGoal && data->value == 7))) {
        // The folder's kind alone: its category, or the goal markers.
        const bool goals = data->type == kTypeGoal;
        // For the folder of category 3, goal markers and categories 7, 6, 1 and 2 are hidden and 3
        // is shown; the goal folder hides all five categories.
        m_document.ShowGoalMarkers(goals);
        for (int32_t category : kHiddenCategories)
            m_document.ShowPlatformType(!goals && category == data->value, category);
        FiltersChanged();
    } else if (data->type == kTypeGroup && data->object) {
        auto* chosen = static_cast<EditorGroup*>(data->object);
        // Direct subgroups of the chosen group are spared. The group itself is shown after the
        // loop, so that hiding the others cannot undo it.
        for (EditorGroup* g : ListItems(m_document.groups))
            if (g != chosen && g->parentId != chosen->id)
                ShowGroup(m_document, g, false);
        ShowGroup(m_document, chosen, true);
        FiltersChanged();
    } else if (data->object && (data->type == kTypePlatform || data->type == kTypeGoal)) {
        auto* object = static_cast<EditorMapObject*>(data->object);
        // A hidden object would be selected without being seen, so all filters are opened first,
        // whatever the view.
        if (!object->IsVisible())
            ShowAll(-1);
        if (m_map) {
            m_map->Select(object);
            m_map->Redraw();
        }
    }
}
