// The brief slide editor dialog.
#include "Velmora/editor/BriefSlideEditor.h"

#include <algorithm>

#include "Pravel/ComboBox.h"
#include "Pravel/ControlBitmap.h"
#include "Pravel/EditBox.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/StaticText.h"
#include "Pravel/Toolkit.h"
#include "Velmora/editor/CampaignEditorDialog.h"
#include "Velmora/editor/EditorDialogFrame.h"
#include "Velmora/editor/GoalTree.h"
#include "Velmora/editor/LoadCampaignDialog.h"
#include "Velmora/frontend/FileChooser.h"
#include "Velmora/frontend/FrontEndScreens.h"
#include "Velmora/missions/ScenarioRecords.h"
#include "platform/Paths.h"

namespace {

// The position in this table is the state number kept in a slide's item, so reordering the texts
// would change what stored numbers mean. The combo box and ShowSlide both count on five entries.
const char* const kStates[] = {"In Scenario", "Still Alive-(Key Player)", "Destroyed-(Key Player)", "Not Complete", "Completed"};

EditBox* SlideBox(BaseWindow* dialog, int32_t id, int32_t x, int32_t y)
{
    EditBox* box = DialogEditBox(dialog, id, x, y, 200, 20);
    box->SetMaxLength(255);
    return box;
}

} // namespace

// The working folder is copied from m_scenario and not from the parameter, which has already been
// moved from. This needs m_scenario to be declared ahead of m_work in the class.
BriefSlideEditor::BriefSlideEditor(BaseWindow* owner, std::string scenarioFolder, const GameDatabase* database)
    : FramedDialog(owner, 1, 19707, 640, 480), m_lock(owner), m_scenario(std::move(scenarioFolder)), m_work(m_scenario), m_database(database)
{
    {
        ArchiveScope editor("missioneditor");
        int32_t bw = 0, bh = 0;
        GetControlBitmapSize("DI_BTNSsm.bmp", &bw, &bh);
        const struct {
            int32_t id, x, y, labelY;
            const char* label;
        } buttons[] = {{kNew, 65, 45, 17, "New"},           {kLoadBrief, 185, 46, 16, "Load Brief"}, {kSaveBrief, 305, 46, 16, "Save Brief"},
                       {kWorkingFolder, 430, 46, 16, "Set Working Folder"}, {kAddSlide, 305, 110, 80, "Add Slide"},
                       {kDeleteSlide, 430, 110, 80, "Delete Slide"}};
        for (const auto& b : buttons) {
            new SimpleButton(this, b.id, b.x, b.y, "DI_BTNSsm.bmp", 2, SimpleButton::kPush);
            CampaignLabel(this, b.x + bw / 2, b.labelY, b.label, StaticText::kAlignCentre);
        }
    }
    m_tree = new GoalTree(this, kTree, 10, 100, 200, 300);
    // Everything put into m_panel is shown and hidden together by ShowPanel. The tree and the top
    // buttons stay out of it, so they remain usable when no slide is chosen.
    m_panel.push_back(CampaignLabel(this, 250, 140, "Slide Definition"));
    m_panel.push_back(CampaignLabel(this, 250, 160, "Slide Graphic:"));
    m_panel.push_back(m_graphic = SlideBox(this, kGraphic, 250, 190));
    {
        ArchiveScope editor("missioneditor");
        m_panel.push_back(new SimpleButton(this, kBrowseGraphic, 470, 190, "scroll_up.bmp", 2, SimpleButton::kPush));
    }
    m_panel.push_back(CampaignLabel(this, 250, 220, "Audio File:"));
    m_panel.push_back(m_audio = SlideBox(this, kAudio, 250, 250));
    {
        ArchiveScope editor("missioneditor");
        m_panel.push_back(new SimpleButton(this, kBrowseAudio, 470, 250, "scroll_up.bmp", 2, SimpleButton::kPush));
    }
    m_panel.push_back(CampaignLabel(this, 250, 280, "Object State:"));
    m_state = DialogComboBox(this, kState, ComboBox::kDropDownList, 250, 300, 150, 110);
    for (int32_t i = 0; i < 5; ++i)
        m_state->AddItem(kStates[i], nullptr, 0, 0, 0, i);
    m_panel.push_back(m_state);
    m_panel.push_back(CampaignLabel(this, 250, 330, "Slide Text:"));
    m_text = DialogEditBox(this, kText, 250, 360, 250, 110, EditBox::kMultiLine);
    m_text->backColour = 0x636363;
    m_text->SetMaxLength(4000);
    m_panel.push_back(m_text);
    ApplyEditorDialogFrame(this);
    AddEditorDialogButtons(this, w, h);
    // Hidden until a slide is current. This comes last because the panel's windows must all exist
    // by then.
    ShowPanel(false);
}

BriefSlideEditor::~BriefSlideEditor() = default;

// Any window of the panel could answer this, as ShowPanel switches them all together.
bool BriefSlideEditor::PanelShown() const { return !m_graphic->IsConcealed(); }

void BriefSlideEditor::ShowPanel(bool shown)
{
    for (BaseWindow* w : m_panel)
        shown ? w->Reveal() : w->Conceal();
}

// The file chooser and the campaign dialog both run through here, so setting runDialog replaces
// the modal loop for either of them. The message boxes do not pass this way.
int32_t BriefSlideEditor::Run(FramedDialog& dialog, const char* name) { return runDialog ? runDialog(dialog, name) : dialog.DoModal(); }

// Returns the chosen name, or an empty string when the chooser was not closed with OK. The path is
// written only on OK, so a caller's value survives a cancel.
std::string BriefSlideEditor::Choose(int32_t mode, const char* pattern, const std::string& folder, bool folders, std::string* path)
{
    FileChooser chooser(this, 1, 8001, 290, 370, mode, pattern);
    PrepareCampaignChooser(chooser, folder);
    if (folders) {
        chooser.SetFolderMode(true);
        chooser.SetTitle("Set Working Folder");
    }
    if (Run(chooser, "filechooser") != kDialogOK)
        return {};
    if (path)
        *path = chooser.resultPath;
    return chooser.resultName;
}

int32_t BriefSlideEditor::handleCommand(int32_t command, intptr_t value)
{
    switch (command & 0xFFFF) {
    case kNew: NewBrief(); return 1;
    case kAddSlide: AddSlide(); return 1;
    case kTree: TreeChoice(value); return 1;
    case kSaveBrief: SaveBrief(); return 1;
    case kLoadBrief: LoadBrief(); return 1;
    case kDeleteSlide: DeleteSlide(); return 1;
    case kWorkingFolder: {
        std::string path;
        // The name serves only as the sign that a folder was chosen; the full path is what becomes
        // the working folder.
        if (!Choose(FileChooser::kOpen, "*.*", m_work, true, &path).empty())
            m_work = path;
        return 1;
    }
    case kBrowseGraphic: {
        const std::string name = Choose(FileChooser::kOpen, ".bmp", m_work, false, nullptr);
        if (!name.empty()) {
            m_graphic->SetText(name.c_str());
            // Stored at once, so that the slide's caption in the tree follows the new picture.
            StoreSlide();
        }
        return 1;
    }
    case kBrowseAudio: {
        const std::string name = Choose(FileChooser::kOpen, ".wav", m_work, false, nullptr);
        if (!name.empty())
            m_audio->SetText(name.c_str());
        return 1;
    }
    default: break;
    }
    return FramedDialog::handleCommand(command, value);
}

void BriefSlideEditor::NewBrief()
{
    m_current = nullptr;
    LoadCampaignDialog dialog(this, m_scenario);
    if (Run(dialog, "loadcampaign") != kDialogOK)
        return;
    m_campaign = dialog.campaignFile;
    m_missionIndex = dialog.missionIndex;
    m_tree->LoadCampaign(m_scenario, m_campaign, m_missionIndex, m_database);
    // With no current slide this empties the boxes, so the first slide added to the new brief does
    // not take over old contents.
    ShowSlide();
    ShowPanel(false);
}

// Adds a slide under the chosen tree node and makes it current. The new slide starts with what the
// boxes hold, so adding one while another is shown copies that slide's picture, audio, text and
// state.
void BriefSlideEditor::AddSlide()
{
    TreeNode* chosen = m_tree->selectedNode;
    if (!chosen)
        return;
    const BriefTreeItem* object = GoalTree::Item(chosen);
    if (object && object->IsSlide()) {
        CampaignMessage("Cannot Add Slide to another Slide.");
        return;
    }
    // Edits still in the boxes belong to the slide that was current until now, so they are stored
    // before m_current changes.
    StoreSlide();
    auto item = std::make_unique<BriefTreeItem>();
    // The slide takes its kind from the node above it. A node without an item gives a scenario
    // slide with id -1 and record 0; a goal gives a goal slide and any other object a platform
    // slide, both with that object's id and record.
    item->kind = !object ? BriefTreeItem::kScenarioSlide : object->kind == BriefTreeItem::kGoal ? BriefTreeItem::kGoalSlide : BriefTreeItem::kPlatformSlide;
    item->id = object ? object->id : -1;
    item->record = object ? object->record : 0;
    const std::string picture = m_graphic->GetText();
    m_current = m_tree->AddSlideNode(picture.c_str(), std::move(item), chosen);
    // m_current is now the new node, so this second call writes the boxes into the new slide.
    StoreSlide();
    ShowSlide();
    ShowPanel(true);
}

// Returns the current slide after checking it against the tree, and clears m_current when the node
// is gone. The pointer is only compared, not followed, so a stale one does no harm here. Use this
// before reading through m_current.
TreeNode* BriefSlideEditor::Current()
{
    // A reload of the tree's pictures empties it: a node no longer in it is no current slide.
    const std::vector<TreeNode*> slides = m_tree->SlideNodes();
    if (m_current && std::find(slides.begin(), slides.end(), m_current) == slides.end())
        m_current = nullptr;
    return m_current;
}

// Copies the boxes into the current slide and does nothing without one. Callers run it before they
// switch slides or save, since this is how typed text reaches the tree.
void BriefSlideEditor::StoreSlide()
{
    BriefTreeItem* item = GoalTree::Item(Current());
    if (!item)
        return;
    BriefSlide& slide = item->slide;
    slide.picture = m_graphic->GetText();
    slide.audio = m_audio->GetText();
    // With nothing chosen in the box the item keeps the state it had.
    if (m_state->chosen && m_state->GetSelectedIndex() >= 0)
        item->state = m_state->GetSelectedIndex();
    // An emptied box keeps the slide's text.
    const std::string text = m_text->GetText();
    if (!text.empty())
        slide.text = text;
    // The node's caption is the picture name. It is rewritten and the tree repainted only when the
    // name differs.
    if (slide.picture != m_current->text) {
        CopyToField(m_current->text, slide.picture);
        m_tree->InvalidateThisWin();
    }
}

// Loads the boxes from the current slide, or empties them when there is none. It overwrites
// whatever was typed, so StoreSlide has to come first where edits should be kept.
void BriefSlideEditor::ShowSlide()
{
    const BriefTreeItem* item = GoalTree::Item(Current());
    m_graphic->SetText(item ? item->slide.picture.c_str() : "");
    m_audio->SetText(item ? item->slide.audio.c_str() : "");
    m_text->SetText(item ? item->slide.text.c_str() : "");
    // Only 0 to 4 name a state; a slide with any other number shows an empty box.
    if (item && item->state >= 0 && item->state < 5) {
        m_state->SelectItem(item->state);
    } else {
        m_state->SelectItem(-1);
        m_state->text->SetText("");
        // StoreSlide tests this field, so clearing it keeps the state of the previously shown
        // slide from being written into this one.
        m_state->chosen = 0;
    }
}

void BriefSlideEditor::TreeChoice(intptr_t code)
{
    // A drop moves a node without changing which slide is shown, so this branch returns before the
    // boxes are stored or reloaded.
    if (code == TreeList::kDropped) {
        TreeNode* moved = m_tree->droppedNode;
        m_tree->OnNodeDropped(moved, m_tree->dropTarget);
        BriefTreeItem* item = GoalTree::Item(moved);
        if (item && item->IsSlide() && moved->parent) {
            // A slide belongs to the object it now hangs under.
            const BriefTreeItem* owner = GoalTree::Item(moved->parent);
            // A slide dragged from a goal to a platform becomes a platform slide and takes that
            // platform's id and record. Under a node without an item it becomes a scenario slide
            // with id -1, the same rule as in AddSlide.
            item->kind = !owner ? BriefTreeItem::kScenarioSlide : owner->kind == BriefTreeItem::kGoal ? BriefTreeItem::kGoalSlide : BriefTreeItem::kPlatformSlide;
            item->id = owner ? owner->id : -1;
            item->record = owner ? owner->record : 0;
        }
        return;
    }
    // m_current still names the slide being left, so the boxes are stored before it is replaced.
    StoreSlide();
    TreeNode* chosen = m_tree->selectedNode;
    const BriefTreeItem* item = GoalTree::Item(chosen);
    // Choosing a goal, a platform or a node without an item leaves no current slide, which empties
    // the boxes and hides the panel.
    m_current = item && item->IsSlide() ? chosen : nullptr;
    ShowSlide();
    ShowPanel(m_current != nullptr);
}

void BriefSlideEditor::SaveBrief()
{
    // Brings the last edits into the tree, which is what gets saved.
    StoreSlide();
    const std::string name = Choose(FileChooser::kSave, "grp", m_scenario, false, nullptr);
    if (name.empty())
        return;
    // The package is the chosen name less its last extension: "KeldranBrief.v2.grp" is a package
    // of its own, never KeldranBrief. The chooser asked when its .grp is there; its other two files
    // are replaced with it, so they ask the same when they stand alone.
    const std::string package = BriefPackageName(name);
    const auto there = [this, &package](const char* extension) { return platform::FileExists(platform::JoinPath(m_scenario, package + extension)); };
    // If only KeldranBrief.ndx exists, the question is asked here, and a refusal leaves without
    // writing. If KeldranBrief.grp exists, the chooser has already asked and there is no second
    // question.
    if (!there(".grp") && (there(".ndx") || there(".agg")) && !CampaignTextBox(167, 46, true))
        return;
    std::string why;
    // The origin saved with the package names the campaign, the mission and the folder ".";
    // LoadBrief reads that folder as the Scenario folder itself.
    if (!m_tree->SavePackage(package, m_scenario, m_work, {m_campaign, m_missionIndex, "."}, &why))
        CampaignMessage("The brief was not saved: " + why + ".");
}

void BriefSlideEditor::LoadBrief()
{
    m_current = nullptr;
    const std::string name = Choose(FileChooser::kOpen, ".grp", m_scenario, false, nullptr);
    if (name.empty())
        return;
    // LoadPackage fills this in. The campaign, mission and working folder are taken from it only
    // after a successful load, so a failed one leaves those three as they were.
    BriefPackageOrigin origin;
    std::string why;
    if (!m_tree->LoadPackage(name, m_scenario, m_database, origin, &why)) {
        CampaignMessage("The brief was not loaded: " + why + ".");
        return;
    }
    m_campaign = origin.campaignFile;
    m_missionIndex = origin.missionIndex;
    // The stored folder is relative to the Scenario folder: "." stands for that folder, while a
    // name such as "art" is joined onto its path.
    m_work = origin.folder == "." ? m_scenario : platform::JoinPath(m_scenario, origin.folder);
    ShowSlide();
    ShowPanel(false);
    // An empty tree alone would not tell the author why: say what the package lacks.
    const std::string package = BriefPackageName(name);
    // Without a root no campaign was found for the package. A root without slides means the
    // campaign is there but none of the slides fitted it.
    if (!m_tree->root)
        CampaignMessage(package + " has nothing to place: it names no campaign of the Scenario folder.");
    else if (m_tree->SlideNodes().empty())
        CampaignMessage(package + " has nothing to place: no slide of it belongs to the campaign's missions.");
}

void BriefSlideEditor::DeleteSlide()
{
    // The slide is checked first, so the question does not appear when there is nothing to delete.
    if (!Current() || !CampaignMessage("Are you sure you want to delete this slide?", true))
        return;
    m_tree->DeleteSlideNode(m_current);
    // The node has left the tree, so the pointer is dropped before ShowSlide, which then empties
    // the boxes.
    m_current = nullptr;
    ShowSlide();
    ShowPanel(false);
}
