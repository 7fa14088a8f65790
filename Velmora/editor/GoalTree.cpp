// The brief slide tree.
#include "Velmora/editor/GoalTree.h"

#include <algorithm>
#include <cstring>

#include "Pravel/ControlBitmap.h"
#include "Velmora/editor/CampaignEditorDialog.h"
#include "Velmora/editor/MissionHeaderReader.h"
#include "Velmora/frontend/BriefPack.h"
#include "Velmora/frontend/Campaign.h"
#include "Velmora/frontend/FrontEndScreens.h"
#include "Velmora/media/IndexArchive.h"
#include "Velmora/shell/DebugPrint.h"
#include "platform/Paths.h"

namespace {

// Builds the tree of a campaign's goals and platforms with the brief's slides hung in it, and
// turns slides into package fields and back through one table. LoadPackage reads the archive, has
// LoadCampaign and LoadScenario set up the root and objects, then places the slides; SavePackage
// walks the tree in order and packs them. Nodes hold plain pointers to the icons and to items in
// m_items, so nodes go before both. Icons must be loaded before nodes are made, since a node takes
// its icon at creation. The root is the node without an item, and is told by that.
struct SlideRow {
    // Writing looks a row up by kind and state, reading by outcome and condition, so both pairs
    // must stay unique across the table.
    int32_t kind, state, outcome, condition;
};

// The only combinations the editor writes and reads back. Goal slides keep 0 as their second id;
// platform slides keep the hull id there, by which a loaded slide finds its platform node.
constexpr SlideRow kSlideRows[] = {
    {BriefTreeItem::kGoalSlide, kSlideInScenario, 2, 0},
    {BriefTreeItem::kGoalSlide, kSlideNotComplete, 2, 1},
    {BriefTreeItem::kGoalSlide, kSlideCompleted, 1, 1},
    {BriefTreeItem::kPlatformSlide, kSlideInScenario, 3, 0},
    {BriefTreeItem::kPlatformSlide, kSlideStillAlive, 3, 4},
    {BriefTreeItem::kPlatformSlide, kSlideDestroyed, 3, 3},
};

} // namespace

bool WriteSlideFields(const BriefTreeItem& item, BriefSlide& slide)
{
    // A scenario slide has no table row, and its state is not looked at: whatever it was, it reads
    // back as kSlideInScenario.
    if (item.kind == BriefTreeItem::kScenarioSlide) {
        slide.outcome = slide.objectId = -1;
        slide.secondId = slide.condition = 0;
        return true;
    }
    for (const SlideRow& row : kSlideRows)
        if (row.kind == item.kind && row.state == item.state) {
            const bool platform = item.kind == BriefTreeItem::kPlatformSlide;
            slide.outcome = row.outcome;
            // A platform slide with hull id 130 and record 57 in the state kSlideDestroyed becomes
            // outcome 3, object 57, second id 130, condition 3. A goal slide puts its goal id in
            // the object field instead.
            slide.objectId = platform ? item.record : item.id;
            slide.secondId = platform ? item.id : 0;
            slide.condition = row.condition;
            return true;
        }
    return false;
}

// The item is written only once a match is certain, so it is unchanged on false. The slide's
// picture, audio and text are not copied; LoadPackage does that.
bool ReadSlideFields(const BriefSlide& slide, BriefTreeItem& item)
{
    if (slide.outcome == -1 && slide.objectId == -1 && slide.secondId == 0 && slide.condition == 0) {
        item.kind = BriefTreeItem::kScenarioSlide;
        item.id = -1;
        item.record = 0;
        item.state = kSlideInScenario;
        return true;
    }
    for (const SlideRow& row : kSlideRows)
        if (row.outcome == slide.outcome && row.condition == slide.condition) {
            const bool platform = row.kind == BriefTreeItem::kPlatformSlide;
            // No other row has the same outcome and condition, so a goal slide with a second id
            // can be given up here without looking further.
            if (!platform && slide.secondId != 0)
                return false;
            item.kind = row.kind;
            item.id = platform ? slide.secondId : slide.objectId;
            item.record = platform ? slide.objectId : 0;
            item.state = row.state;
            return true;
        }
    return false;
}

GoalTree::GoalTree(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) : TreeList(parent, x, y, w, h, id) {}

GoalTree::~GoalTree()
{
    // Nodes go while the items and icons they point to still exist; the base destructor could no
    // longer reach this override.
    GoalTree::DeleteAllNodes();
    FreeIcons();
}

void GoalTree::loadMemObjects()
{
    if (layer) {
        ArchiveScope editor("missioneditor");
        const struct {
            GxImage3** icon;
            const char* name;
        } icons[] = {{&m_goalIcon, "smdestgoal.bmp"}, {&m_platformIcon, "smsurfhost.bmp"}, {&m_slideIcon, "foldersm.bmp"}, {&m_rootIcon, "foldersm.bmp"}};
        // Icons already loaded are kept, so a repeated call loads no second copy. The slide and
        // root icons come from one bitmap but are loaded apart, because FreeIcons frees each
        // pointer by itself.
        for (const auto& i : icons)
            if (!*i.icon)
                *i.icon = layer->LoadImage(i.name, 1, nullptr);
    }
    TreeList::loadMemObjects();
}

void GoalTree::unloadMemObjects()
{
    // The nodes keep pointers to the icons: they go first.
    GoalTree::DeleteAllNodes();
    FreeIcons();
    TreeList::unloadMemObjects();
}

void GoalTree::FreeIcons()
{
    for (GxImage3** icon : {&m_goalIcon, &m_platformIcon, &m_slideIcon, &m_rootIcon}) {
        // The pointer is cleared in either case, so the destructor may call this again after
        // unloadMemObjects.
        if (*icon && layer)
            layer->FreeImage(*icon);
        *icon = nullptr;
    }
}

void GoalTree::DeleteAllNodes()
{
    // The root is forgotten before its node goes, and the items are cleared last because the
    // nodes' data points at them.
    root = nullptr;
    TreeList::DeleteAllNodes();
    m_items.clear();
}

TreeNode* GoalTree::MakeNode(GxImage3* icon, TreeNode* parent, const std::string& text, std::unique_ptr<BriefTreeItem> item)
{
    // Taken before the move below empties item. A null item gives data 0, which Item returns as
    // null: the mark of the root.
    BriefTreeItem* data = item.get();
    if (item)
        m_items.push_back(std::move(item));
    // Every node may be dragged and dropped on; CanDrop decides.
    return new TreeNode(icon, icon, parent, text.c_str(), reinterpret_cast<intptr_t>(data), 1, 1);
}

void GoalTree::LoadScenario(const std::string& path, bool newRoot, const GameDatabase* database)
{
    // Either kind of slash ends the folder part: "Scenario/first.scn" gives "first.scn", and a
    // path without one is used whole.
    const size_t cut = path.find_last_of("/\\");
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    if (newRoot) {
        DeleteAllNodes();
        root = MakeNode(m_rootIcon, nullptr, name, nullptr);
        AddNode(root, 0);
    }
    // Without newRoot the objects join the root of an earlier call, and with no root there is
    // nothing to hang them on.
    if (!root)
        return;
    MissionHeaderReader reader;
    reader.SetDatabase(database);
    if (platform::ResolvePath(path))
        reader.Load(path.c_str(), false);
    reader.goals.Rewind();
    while (ScenarioGoal* g = reader.goals.Next()) {
        auto item = std::make_unique<BriefTreeItem>();
        item->kind = BriefTreeItem::kGoal;
        item->id = g->id;
        // The name is a fixed array that may be full without a terminator, so its length is
        // bounded by the array's size. The file name tells apart goals of the same name in
        // different missions.
        const std::string text = std::string(g->name, strnlen(g->name, sizeof g->name)) + " " + name;
        AddNode(MakeNode(m_goalIcon, root, text, std::move(item)), 0);
    }
    reader.entities.Rewind();
    while (ScenarioEntity* e = reader.entities.Next()) {
        // A hull met before, in this mission or an earlier one, keeps its first node and that
        // node's record. Hull 130 in missions 0 and 1 thus appears once, with the record from
        // mission 0.
        if (FindPlatformNode(e->hullId))
            continue;
        auto item = std::make_unique<BriefTreeItem>();
        item->kind = BriefTreeItem::kPlatform;
        item->id = e->hullId;
        item->record = e->entityRecord;
        AddNode(MakeNode(m_platformIcon, root, std::string(e->uniqueName, strnlen(e->uniqueName, sizeof e->uniqueName)), std::move(item)), 0);
    }
}

void GoalTree::LoadCampaign(const std::string& scenarioFolder, const std::string& campaignFile, int32_t index, const GameDatabase* database)
{
    // The tree is emptied before the campaign is read, so a campaign that cannot be read leaves no
    // nodes and a null root.
    DeleteAllNodes();
    Campaign campaign;
    if (!platform::IsBareName(campaignFile) || !campaign.Read(platform::JoinPath(scenarioFolder, campaignFile)))
        return;
    // The index is included: 2 loads missions 0, 1 and 2. A larger index than the campaign has
    // stops at its last mission, and a negative one loads none.
    for (int32_t i = 0; i <= index && static_cast<size_t>(i) < campaign.scenarios.size(); ++i) {
        const std::string& mission = campaign.scenarios[static_cast<size_t>(i)].scenario;
        // Missions open from the Scenario folder only; one named elsewhere adds nothing.
        const std::string path = platform::IsBareName(mission) ? platform::JoinPath(scenarioFolder, mission) : std::string();
        // The root is made here and not by LoadScenario, so it exists even when the first mission
        // adds nothing, and later missions still have a place to go.
        if (i == 0) {
            root = MakeNode(m_rootIcon, nullptr, mission, nullptr);
            AddNode(root, 0);
        }
        if (!path.empty())
            LoadScenario(path, false, database);
    }
}

TreeNode* GoalTree::AddSlideNode(const char* text, std::unique_ptr<BriefTreeItem> item, TreeNode* parent)
{
    if (!parent)
        parent = selectedNode;
    // A refused item is destroyed on return, as the call has already taken it over.
    if (!parent || !item)
        return nullptr;
    TreeNode* node = MakeNode(m_slideIcon, parent, text ? text : "", std::move(item));
    // 1 places the node first and 0 last. The parent without an item is the root, so a slide there
    // goes above the objects, while slides under an object keep the order they were added in.
    AddNode(node, Item(parent) ? 0 : 1);
    SelectNodeByData(node->data);
    return node;
}

void GoalTree::DeleteSlideNode(TreeNode* node)
{
    // Fetched first, because the node is gone after DeleteNode. Item also accepts a null node,
    // which the test below then turns away before its children are read.
    BriefTreeItem* item = Item(node);
    if (!item || !item->IsSlide() || !node->children.empty())
        return;
    DeleteNode(node);
    // The item goes after its node, which pointed at it until then.
    std::erase_if(m_items, [item](const std::unique_ptr<BriefTreeItem>& owned) { return owned.get() == item; });
}

namespace {

// Depth first from the roots, a node before its children; stops at the first that fits.
template <typename Fits>
TreeNode* FirstNode(const std::vector<TreeNode*>& roots, Fits fits, std::vector<TreeNode*>* all = nullptr)
{
    // The stack gives back the last one pushed, so roots and children go on in reverse. A root
    // with children A and B, where A has a child C, is visited as root, A, C, B.
    std::vector<TreeNode*> stack(roots.rbegin(), roots.rend());
    while (!stack.empty()) {
        TreeNode* n = stack.back();
        stack.pop_back();
        // With all given, every fit is collected, the walk goes on to the end and the result is
        // null.
        if (fits(n)) {
            if (!all)
                return n;
            all->push_back(n);
        }
        stack.insert(stack.end(), n->children.rbegin(), n->children.rend());
    }
    return nullptr;
}

} // namespace

TreeNode* GoalTree::FindPlatformNode(int32_t hullId) const
{
    return FirstNode(roots, [hullId](TreeNode* n) {
        // Goal ids and hull ids share one field, and a platform slide carries its platform's hull
        // id too, so the kind has to match as well.
        const BriefTreeItem* i = Item(n);
        return i && i->kind == BriefTreeItem::kPlatform && i->id == hullId;
    });
}

TreeNode* GoalTree::FindGoalNode(int32_t goalId) const
{
    return FirstNode(roots, [goalId](TreeNode* n) {
        const BriefTreeItem* i = Item(n);
        return i && i->kind == BriefTreeItem::kGoal && i->id == goalId;
    });
}

std::vector<TreeNode*> GoalTree::SlideNodes() const
{
    std::vector<TreeNode*> slides;
    FirstNode(roots, [](TreeNode* n) { return Item(n) && Item(n)->IsSlide(); }, &slides);
    return slides;
}

namespace {

// Objects and scenario slides move as objects do; goal and platform slides hang under objects.
bool MovesAsObject(const BriefTreeItem* item) { return item->kind == BriefTreeItem::kGoal || item->kind == BriefTreeItem::kPlatform || item->kind == BriefTreeItem::kScenarioSlide; }

} // namespace

int32_t GoalTree::CanDrop(TreeNode* dragged, TreeNode* target)
{
    const BriefTreeItem* moved = Item(dragged);
    const BriefTreeItem* onto = Item(target);
    if (!moved)
        return 0;
    // No item means the root or no target at all. A goal slide or platform slide is refused there;
    // goals, platforms and scenario slides are accepted.
    if (!onto)
        return MovesAsObject(moved) ? 1 : 0;
    // Just one pairing is refused: a goal, platform or scenario slide onto a goal or platform
    // slide.
    return MovesAsObject(moved) && !MovesAsObject(onto) ? 0 : 1;
}

void GoalTree::OnNodeDropped(TreeNode* dragged, TreeNode* target)
{
    const BriefTreeItem* moved = Item(dragged);
    const BriefTreeItem* onto = Item(target);
    if (!moved || !target)
        return;
    // On the root the node becomes the first child. On a node of its own sort it becomes the next
    // sibling, which is how nodes are reordered, and a slide dropped on an object becomes its
    // first child.
    if (!onto)
        MoveNode(dragged, target, 1);
    else if (MovesAsObject(moved) == MovesAsObject(onto))
        MoveNodeAfter(dragged, target);
    else
        MoveNode(dragged, target, 1);
}

bool GoalTree::SavePackage(const std::string& name, const std::string& scenarioFolder, const std::string& work, BriefPackageOrigin origin,
                           std::string* why)
{
    BriefPackage package;
    origin.folder = RelativeWorkFolder(scenarioFolder, work);
    SetPackageOrigin(package, origin);
    // The walk order of the tree becomes the slide order of the package.
    for (TreeNode* node : SlideNodes()) {
        const BriefTreeItem& item = *Item(node);
        // A copy, so the package fields and the "-" for no audio do not get into the tree's item.
        BriefSlide slide = item.slide;
        if (!WriteSlideFields(item, slide)) {
            *why = "the slide " + std::string(node->text) + " has a state its object cannot take";
            return false;
        }
        if (slide.picture.empty() || !IsCampaignWord(slide.picture)) {
            *why = "the slide " + std::string(node->text) + " needs a graphic file of one word";
            return false;
        }
        if (slide.audio.empty())
            slide.audio = "-";
        else if (!IsCampaignWord(slide.audio)) {
            *why = "the slide " + std::string(node->text) + " needs an audio file of one word";
            return false;
        }
        package.slides.push_back(std::move(slide));
    }
    // Checked before packing starts, so too many slides, like a bad slide above, fail before
    // PackBriefPackage is called. Exactly kMaxSlides still passes.
    if (package.slides.size() > BriefPackage::kMaxSlides) {
        *why = "a package holds at most " + std::to_string(BriefPackage::kMaxSlides) + " slides";
        return false;
    }
    return PackBriefPackage(package, name, work, scenarioFolder, [](const std::string& line) { DebugPrint("brief slides: %s\n", line.c_str()); },
                            why);
}

bool GoalTree::LoadPackage(const std::string& fileName, const std::string& scenarioFolder, const GameDatabase* database,
                           BriefPackageOrigin& origin, std::string* why)
{
    const std::string name = BriefPackageName(fileName);
    if (!platform::IsBareName(name)) {
        *why = "a package is a bare name of the Scenario folder";
        return false;
    }
    BriefPackage package;
    std::vector<std::string> texts;
    // The current directory and archive are shared state: both are put by here and brought back in
    // reverse order before the first return that follows.
    PushArchiveDirectory();
    SetArchiveDirectory(scenarioFolder.c_str());
    PushArchive();
    std::vector<uint8_t> bytes;
    bool read = SelectArchive(name.c_str()) && ReadArchiveMember("briefcontents.txt", bytes) &&
                package.ParseContents(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    for (size_t i = 0; read && i < package.slides.size(); ++i) {
        const std::string member = BriefPackage::TextMemberName(package.slides[i], i);
        std::vector<uint8_t> text;
        // Each slide gets an entry even when its text is missing or cannot be read, so that
        // texts[i] below belongs to slides[i].
        texts.emplace_back();
        if (!member.empty() && ReadArchiveMember(member.c_str(), text))
            texts.back().assign(text.begin(), text.end());
    }
    PopArchive();
    PopArchiveDirectory();
    // Up to here neither the tree nor origin has been touched, so a failed load leaves both as
    // they were.
    if (!read) {
        *why = name + " holds no readable briefcontents.txt";
        return false;
    }
    origin = PackageOrigin(package);
    LoadCampaign(scenarioFolder, origin.campaignFile, origin.missionIndex, database);
    for (size_t i = 0; i < package.slides.size(); ++i) {
        auto item = std::make_unique<BriefTreeItem>();
        if (!ReadSlideFields(package.slides[i], *item)) {
            DebugPrint("brief slides: slide %zu of %s has fields the editor does not write; dropped\n", i + 1, name.c_str());
            continue;
        }
        TreeNode* object = item->kind == BriefTreeItem::kScenarioSlide ? root
                         : item->kind == BriefTreeItem::kGoalSlide     ? FindGoalNode(item->id)
                                                                       : FindPlatformNode(item->id);
        // This has to be caught here, since AddSlideNode takes a null parent to mean the selected
        // node and would hang the slide there.
        if (!object) {
            DebugPrint("brief slides: slide %zu of %s is for an object of no loaded mission; dropped\n", i + 1, name.c_str());
            continue;
        }
        item->slide = package.slides[i];
        item->slide.text = texts[i];
        if (item->slide.audio == "-")
            item->slide.audio.clear();
        // Copied out because the item is moved away in the same call that needs the text.
        const std::string text = item->slide.picture;
        AddSlideNode(text.c_str(), std::move(item), object);
        // The objects with slides come first, the last placed first.
        if (object != root)
            MoveNode(object, root, 1);
    }
    // True means the package was read, not that its slides were placed: without a readable
    // campaign there is no root, and each slide is dropped.
    return true;
}
