// The mission editor's screen.
#include "Velmora/editor/MissionEditor.h"

#include <algorithm>
#include <cstdio>

#include "Pravel/ControlBitmap.h"
#include "Pravel/EditBox.h"
#include "Pravel/Menu.h"
#include "Pravel/MenuPopUp.h"
#include "Pravel/Scheduler.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/Toolkit.h"
#include "Velmora/command/ControllerTable.h"
#include "Velmora/db/GameDatabase.h"
#include "Velmora/editor/AircraftAlertDialog.h"
#include "Velmora/editor/AllianceDialog.h"
#include "Velmora/editor/EditorAirOps.h"
#include "Velmora/editor/AreaConfirmDialog.h"
#include "Velmora/editor/BriefSlideEditor.h"
#include "Velmora/editor/CampaignEditorDialog.h"
#include "Velmora/editor/EditorDialogFrame.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorGoalMarker.h"
#include "Velmora/editor/EditorListing.h"
#include "Velmora/editor/EditorWaypoint.h"
#include "Velmora/editor/EditorMap.h"
#include "Velmora/editor/EditorToolCommands.h"
#include "Velmora/editor/EditorPlatform.h"
#include "Velmora/editor/FormationDialog.h"
#include "Velmora/editor/GroupViewDialog.h"
#include "Velmora/editor/ListChoiceDialog.h"
#include "Velmora/editor/LoadCampaignDialog.h"
#include "Velmora/editor/MissionSettingsDialog.h"
#include "Velmora/editor/NewGroupDialog.h"
#include "Velmora/editor/GoalView.h"
#include "Velmora/editor/OwnSideDialog.h"
#include "Velmora/editor/PasswordDialog.h"
#include "Velmora/editor/ScenarioTree.h"
#include "Velmora/editor/SidePanelSet.h"
#include "Velmora/editor/TextInputDialog.h"
#include "Velmora/editor/ViewFilterDialog.h"
#include "Velmora/editor/WarFlagsDialog.h"
#include "Velmora/frontend/FileChooser.h"
#include "Velmora/frontend/FileList.h"
#include "Velmora/frontend/FrontEndScreens.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/HotkeyTable.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/shell/MainWindow.h"
#include "Velmora/shell/ScreenTable.h"
#include "Velmora/simclient/SolutionChartTerrain.h"
#include "Velmora/simclient/SolutionManager.h"
#include "platform/Paths.h"
#include "platform/window/AppWindow.h"
#include "platform/window/WindowMessages.h"

namespace {

// Runs the mission editor's screen, joining a document, a map and side panels with menus, tool
// buttons and a status line. The constructor wires document and map together through callbacks;
// the first loadMemObjects builds the controls. A command reaches handleCommand, which offers it
// to the side panels and then to the first matching row of m_commands, whose handler changes the
// document or opens a dialog. Menu marks and enabled items follow the document's selection,
// filters and noMission flag. A mission can be opened before the controls exist, so many methods
// test m_bar, m_panels or m_statusBox first.
constexpr int32_t kMapX = 20, kMapY = 85, kMapSize = 435;

// The items whose texts the mission commands switch with the no-mission flag.
constexpr int32_t kMissionItemTexts[] = {280, 281, 284, 286, 288, 290, 295, 292, 297, 299, 301, 305, 311, 313, 329, 331, 333, 335, 337, 339,
                                         341, 345, 327, 349, 343, 303, 536, 347, 625, 640, 633, 635, 637, 997, 1003, 1005, 1001, 386, 1320};

constexpr int32_t kToolCommands[4] = {8100, 7900, 9930, 8112};

// The bound command of the key that opens the reference page of the selection.
constexpr int32_t kReferenceKey = 1084;

// The description's and the title's own items: those of the two messages (9970, 12200) edit only
// the messages.
constexpr int32_t kEditDescription = 9971, kEditTitle = 12201;

// A null object gives false, so the selection can be passed without a test. After true the object
// may be cast to EditorPlatform.
bool IsEditorPlatform(EditorMapObject* o) { return o && o->GetKind() == kEditorPlatform; }

// What the mission file holds of an object: a waypoint's owner writes it.
std::string WrittenBlock(EditorMapObject* o)
{
    // A waypoint with an owner platform is replaced by that owner, so a change to the waypoint
    // shows up in the platform's text. Without an owner the waypoint writes itself. AskSaveChanges
    // compares two such texts to find out whether anything changed.
    if (o->GetKind() == kEditorWaypoint)
        if (EditorPlatform* owner = static_cast<EditorWaypoint*>(o)->GetOwnerPlatform())
            o = owner;
    std::string text;
    o->WriteToMission(text);
    return text;
}

// The editor's file chooser: its name box takes the keys as the chooser shows, so a name is typed
// at once; Escape still cancels.
class EditorFileChooser : public FileChooser {
public:
    using FileChooser::FileChooser;
    void loadMemObjects() override
    {
        FileChooser::loadMemObjects();
        // The focus is set after the base class has loaded, so whatever focus the base leaves
        // gives way to the name box.
        if (m_name)
            SetFocusWindow(m_name);
    }
    int32_t WMKeyDown(int32_t virtualKey, intptr_t keyData) override
    {
        // 27 is the Escape key. It is turned into the cancel command here, and other keys take the
        // base class's path.
        if (virtualKey != 27)
            return FileChooser::WMKeyDown(virtualKey, keyData);
        handleCommand(kDialogCancel, 0);
        return 1;
    }
};

// The editor's bitmaps: the archive "missioneditor" of the graphics folder.
void SelectEditorArchive(GxLayer3Base* layer)
{
    // The selected archive is state shared through the layer's services, so another screen's
    // choice stays in force until it is changed. Callers therefore select again just before
    // bitmaps are loaded. Without a layer nothing happens.
    if (!layer)
        return;
    GxArchiveReader& archive = *layer->Services().archive;
    archive.SetArchiveDirectory(layer->Services().graphicsFolder.c_str());
    archive.SelectArchive("missioneditor");
}

} // namespace

MissionEditor::MissionEditor(BaseWindow* parent, int32_t width, int32_t height, MissionEditorServices services)
    : BaseWindow(parent, "MissionEditor", 0, 0, width, height, kScreenMissionEditor), m_services(std::move(services))
{
    // Off the design screen every control made here takes the screen's scale, side panels included.
    scaled = ScaledScreen(kScreenMissionEditor) ? 1 : 0;
    // The order of construction matters: the terrain refers to the solution manager, the map takes
    // both, the document takes the map, and SetDocument joins the last two. The callbacks set up
    // in between capture this and look at m_map, m_document and m_panels when they are called, not
    // now. m_panels stays null until BuildControls, which is why those callbacks test it.
    m_solution = std::make_unique<SolutionManager>(m_services.worldFolder);
    m_terrain = std::make_unique<SolutionChartTerrain>(*m_solution);
    EditorServices ds;
    ds.solution = m_solution.get();
    HandProgramServices(m_services, ds);
    // The answer 1 stands for yes or OK. Without a messageBox service the question is answered
    // with 1 at once, and the log still gets a line with the text's id.
    ds.messageBox = [this](int32_t textId, const std::string& text, int32_t captionId, uint32_t icon) {
        Log("box " + std::to_string(textId));
        return m_services.messageBox ? m_services.messageBox(textId, text, captionId, EditorBoxType(icon)) : 1;
    };
    ds.askPassword = [this](std::string& typed) {
        // A preset password answers without a dialog. Otherwise the user is asked, and a result
        // other than 3, the value this screen takes as accepted, returns false and leaves typed
        // alone.
        if (!m_services.presetPassword.empty()) {
            typed = m_services.presetPassword;
            return true;
        }
        PasswordDialog dialog(this, PasswordDialog::kAsk);
        if (RunDialog(dialog, "password") != 3)
            return false;
        typed = dialog.password;
        return true;
    };
    ds.loadArea = [this](EditorDocument&) { m_map->LoadMissionArea(); };
    ds.onFile = [this](const std::string& path, int64_t bytes) { Log("wrote " + path + " " + std::to_string(bytes)); };
    ds.listsChanged = [this] { FillDocumentMenus(); };
    ds.filtersChanged = [this] { FollowFilters(); };
    // Nothing is selected in a new or loaded mission: the scenario panel shows its tree, built again.
    ds.contentsReplaced = [this] {
        if (m_panels)
            m_panels->HideAll(true);
        FollowFilters();
    };
    ds.select = [this](EditorMapObject* object) { m_map->Select(object); };
    ds.applyPanels = [this] {
        if (m_panels)
            m_panels->ApplyTo(m_document->selection);
    };
    ds.leaveToolMode = [this] { m_map->SetEditMode(0); };
    // Covering notes whether the bar was showing at that moment, and uncovering reveals the
    // controls if it was. Controls that were already concealed before the cover therefore stay
    // concealed.
    ds.coverControls = [this](bool covered) {
        if (covered)
            m_controlsCovered = m_bar && !m_bar->IsConcealed();
        if (m_controlsCovered)
            ShowControls(!covered);
    };
    // The caller's hook runs after the services above are set, so it can replace any of them
    // before the document receives ds.
    if (m_services.documentServices)
        m_services.documentServices(ds);
    m_map = new EditorMap(this, kMapX, kMapY, kMapSize, kMapSize, *m_solution, m_terrain.get(), m_services.worldFolder);
    m_document = std::make_unique<EditorDocument>(m_map, ds);
    m_document->ReadSettings(m_services.settingsPath);
    m_document->CreatePreview(this);
    EditorMapHost host;
    host.enableMissionCommands = [this] { EnableMissionCommands(); };
    host.confirmArea = [this](const std::string& text, int32_t* campaign) {
        AreaConfirmDialog dialog(this, text, m_document->settings.fullOptions);
        // The campaign value is handed back whatever the answer was; the result 3 alone confirms
        // the area.
        const int32_t result = RunDialog(dialog, "areaconfirm");
        *campaign = dialog.campaign;
        return result == 3;
    };
    host.setStatusText = [this](const char* text) { SetStatusText(text); };
    host.showPrompt = [this](const char* text) { ShowPrompt(text); };
    host.clearTools = [this] { ClearToolSelection(); };
    host.log = [this](const std::string& line) { Log(line); };
    host.selecting = [this](EditorMapObject* old, EditorMapObject* now) {
        if (!m_panels)
            return;
        // The old object takes the panel's values before the panels change over to the new one, so
        // that what was typed is kept when the selection moves. With no new object the panels are
        // hidden, and FollowSelection is told of the null as well.
        m_panels->ApplyTo(old);
        if (now)
            m_panels->ShowFor(now);
        else
            m_panels->HideAll(true);
        FollowSelection(now);
    };
    host.showPanels = [this](EditorMapObject* object, bool apply) {
        if (!m_panels)
            return;
        // With apply set, the panel's values go into the object before it is shown again; without
        // it the object is shown as it stands.
        if (apply)
            m_panels->ApplyTo(object);
        m_panels->ShowFor(object);
    };
    host.showMenu = [this](bool objectMenu, int32_t x, int32_t y) {
        // "test" is the menu for an object and "test1" the one for the bare map. FindMenu gives
        // null before the menus are made, and then nothing is shown.
        if (MenuPopUp* menu = FindMenu(objectMenu ? "test" : "test1")) {
            menu->Place(x, y);
            menu->Show();
        }
    };
    host.runDialog = [this](FramedDialog& dialog, const char* name) { return RunDialog(dialog, name); };
    m_map->SetDocument(m_document.get(), host);

    // handleCommand stops at the first row whose range holds the number, so rows of this table win
    // over rows added after it. A number added twice would run the earlier handler alone.
    BuildCommandTable();
    AddAreaToolCommands(*this);
    AddObjectMenuCommands(*this);
    AddRouteCommands(*this);
    AddDisplayCommands(*this);
}

void MissionEditor::BuildControls()
{
    // Made once the screen is in the window tree: the controls size themselves from its archive.
    SelectEditorArchive(layer);
    // The menus come first because FillRecentMenu, FillDocumentMenus and EnableMissionCommands
    // below work on them. loadMemObjects takes a set m_bar as the sign that this method has run,
    // so the controls are made once and kept through later reloads.
    BuildMenus();
    BuildMapMenus();
    // The display switches are the program's: a screen made again shows them as they were left.
    CheckDisplayItems(*this);
    m_statusBox = new EditBox(this, kStatusBox, 35, 535, 405, 20, nullptr, GetDefaultFont(), 0, 0);
    m_statusBox->SetTextColor(0xFFFFFF);
    m_statusBox->Enable(0);
    m_tools = std::make_unique<RadioGroup>(4, 1);
    const struct {
        int32_t command, x;
        const char* bitmap;
    } tools[4] = {{8100, 480, "ADDOBJsub_x480y540.bmp"},
                  {7900, 565, "ADDOBJship_x565y540.bmp"},
                  {9930, 656, "ADDOBJgoal_x655y540.bmp"},
                  {8112, 745, "ADDOBJland_x745y540.bmp"}};
    for (const auto& t : tools) {
        // The button's id is the tool's command, so ToolButton can find it by that number. Each
        // button goes into two lists: the radio group, through which ClearToolSelection releases a
        // latched tool, and m_toolButtons, which is used to show, conceal and enable them.
        auto* b = new SimpleButton(this, t.command, t.x, 545, t.bitmap, 3, SimpleButton::kLatch);
        m_tools->Add(b);
        m_toolButtons.push_back(b);
    }
    m_panels = std::make_unique<SidePanelSet>(this, *m_document, [this](FramedDialog& dialog, const char* name) { return RunDialog(dialog, name); });
    m_panels->HideAll(true);
    // The hint to choose an area is set before EnableMissionCommands runs. If a mission was opened
    // before the controls existed, that call finds the hint and clears it; set afterwards, the
    // hint would stay over an open mission.
    SetStatusText(EditorText(356));
    FillRecentMenu();
    // A mission opened before the controls were made has its formations and groups listed now.
    FillDocumentMenus();
    EnableMissionCommands();
    m_document->CreateReference(this);
}

MissionEditor::~MissionEditor()
{
    // The timer and the menu help line both refer to this screen, so they are let go before
    // anything they use is destroyed.
    KillTimerEvent(m_blink);
    m_blink = nullptr;
    SetMenuHelpLineBox(nullptr);
    // The closing lists and the end line are read from the document and the map, so they must be
    // logged before either goes. Without a log service the lists are not built at all.
    if (m_services.log && m_map)
        for (const std::string& listed : DocumentListLines(*m_document, *m_map))
            Log(listed);
    char line[400];
    std::snprintf(line, sizeof line, "end objects %d modified %d file \"%s\"", m_document->objects.Count(), m_document->modified ? 1 : 0,
                  m_document->fileName.c_str());
    Log(line);
    // The panels were made with a reference to the document and therefore go before it.
    m_panels.reset();
    // The document's objects live on the map: they go before it; and the map shows the terrain
    // manager's grid, which goes with this screen's members, before the base deletes children.
    m_document.reset();
    delete m_map;
    m_map = nullptr;
    // These three images are loaded once with the menus and shared by them. unloadMemObjects
    // leaves them alone because the menus outlive a reload; they are freed here instead.
    if (layer) {
        layer->FreeImage(m_menuPanel);
        layer->FreeImage(m_menuImage);
        layer->FreeImage(m_menuBarImage);
    }
}

void MissionEditor::Log(const std::string& line)
{
    if (m_services.log)
        m_services.log(line);
}

// Returns 1 for yes or OK, and callers treat anything else as a refusal. With no messageBox
// service the answer is 1, so a run without one agrees to each question asked here, including
// those about saving and deleting.
int32_t MissionEditor::Box(int32_t textId, int32_t captionId, uint32_t type)
{
    Log("box " + std::to_string(textId));
    return m_services.messageBox ? m_services.messageBox(textId, EditorText(textId), captionId, type) : 1;
}

int32_t MissionEditor::RunDialog(FramedDialog& dialog, const char* name)
{
    // A runDialog service can answer in place of the modal loop, and the name tells it which
    // dialog is meant. Either way the callers compare the result with 3 for accepted.
    if (m_services.runDialog)
        return m_services.runDialog(dialog, name);
    return dialog.DoModal();
}

void MissionEditor::RouteChooserBoxes(FileChooser& chooser)
{
    chooser.messageBox = [this](int32_t text, int32_t caption, uint32_t buttons) {
        // Box answers 1 or something else, while the chooser expects a button id, so the answer is
        // translated according to the kind of box. The low four bits hold the button set: with the
        // Windows values, a yes/no box with a question icon is 0x24, and the mask leaves 4, which
        // is MB_YESNO. Such a box gives IDYES or IDNO, others IDOK or IDCANCEL.
        const bool question = (buttons & 0x0F) == platform::MB_YESNO;
        if (Box(text, caption, buttons) == 1)
            return question ? platform::IDYES : platform::IDOK;
        return question ? platform::IDNO : platform::IDCANCEL;
    };
}

MenuPopUp* MissionEditor::MakeMenu(const char* name, const std::vector<ItemRow>& rows)
{
    auto* menu = new MenuPopUp(this, name, 0);
    for (const ItemRow& r : rows) {
        // The submenu is looked up by name, so it must already be in m_menus or m_mapMenus when
        // the row that names it is added. A name that is not found gives an item without a
        // submenu.
        MenuPopUp* sub = r.submenu ? FindMenu(r.submenu) : nullptr;
        menu->AddItem(EditorText(r.text), r.command, sub, EditorText(r.hint), 1, r.separator ? 1 : 0, 0);
    }
    return menu;
}

void MissionEditor::BuildMenus()
{
    // The bar spans the map at every screen size, as the rest of the screen scales.
    int32_t bx = 15, by = 60, bw = 465, bh = 34;
    ScaleToScreen(&bx, &by, nullptr);
    ScaleToScreen(&bw, &bh, nullptr);
    m_bar = new Menu(this, kMenuBar, bx, by, bw, bh);
    auto make = [this](const char* name, const std::vector<ItemRow>& rows) {
        MenuPopUp* menu = MakeMenu(name, rows);
        m_menus.push_back(menu);
        return menu;
    };
    // Submenus are made before the menus that open them: "Form" looks for "DeleteFormation" and
    // "Standard Formation", "MissionOps" for "RecentFiles", and "ViewOps" for three more. These
    // two start empty and are filled by FillDocumentMenus.
    m_menus.push_back(new MenuPopUp(this, "DeleteFormation", 0));
    m_menus.push_back(new MenuPopUp(this, "ViewGroup", 0));
    make("Standard Formation", {{284, 64500, 285, false, nullptr}, {286, 64600, 287, false, nullptr}, {288, 64700, 289, false, nullptr}});
    make("Form", {{280, 8500, 282, false, nullptr}, {281, 8800, 283, false, "DeleteFormation"}, {648, 8800, 649, false, "Standard Formation"}});
    MenuPopUp* edit = make("EditOps", {{290, 9950, 291, false, nullptr},
                                       {292, 9960, 293, false, nullptr},
                                       {295, 63000, 296, false, nullptr},
                                       {297, 9500, 298, true, nullptr},
                                       {299, 62000, 300, false, nullptr},
                                       {301, 64000, 302, true, nullptr},
                                       {303, 10100, 304, false, nullptr},
                                       {1320, 19709, 1320, true, nullptr},
                                       {305, 9920, 306, false, nullptr}});
    m_recent = new MenuPopUp(this, "RecentFiles", 0);
    m_menus.push_back(m_recent);
    std::vector<ItemRow> mission = {{307, 11000, 308, true, nullptr}, {309, 21000, 310, false, nullptr}};
    // The item that opens a campaign's mission exists just with fullOptions. The setting is read
    // here as the menus are built, which is why the document reads its settings earlier, in the
    // constructor.
    if (m_document->settings.fullOptions)
        mission.push_back({1323, 19708, 1323, true, nullptr});
    mission.insert(mission.end(), {{311, 31000, 312, false, nullptr},
                                   {313, 41000, 314, true, nullptr},
                                   {995, 19705, 996, true, nullptr},
                                   {997, 19704, 997, true, nullptr},
                                   {998, 19710, 998, true, "RecentFiles"},
                                   {315, 51000, 316, false, nullptr}});
    MenuPopUp* missionOps = make("MissionOps", mission);
    // Save As stays off until a mission is open.
    missionOps->EnableItemByText(EditorText(313), 0);
    auto* viewSide = new MenuPopUp(this, "viewside", 0);
    // The command is 10000 plus the side, so side 3 gives 10003 and the handler gets 3 back by
    // subtracting. The item after the eight numbered sides is 10008, index 8 of sideChecked.
    for (int32_t side = 0; side < 8; ++side) {
        char text[64];
        std::snprintf(text, sizeof text, "%s %d", EditorText(317), side);
        viewSide->AddItem(text, 10000 + side, nullptr, EditorText(318), 1, 0, 0);
    }
    viewSide->AddItem(EditorText(513), 10008, nullptr, EditorText(318), 1, 0, 0);
    // All nine sides start checked. FollowFilters later sets the marks from the document's own
    // sideChecked values, so these are a starting state and not the record.
    for (int32_t side = 0; side <= 8; ++side)
        viewSide->SetItemCheckById(10000 + side, 1);
    m_menus.push_back(viewSide);
    MenuPopUp* byType = make("View By Type", {{420, 11600, 627, false, nullptr},
                                              {421, 11700, 628, false, nullptr},
                                              {419, 11800, 629, false, nullptr},
                                              {423, 12000, 630, false, nullptr},
                                              {424, 12100, 632, false, nullptr},
                                              {524, 11900, 631, false, nullptr}});
    for (int32_t id : {11600, 11700, 11800, 12000, 12100, 11900})
        byType->SetItemCheckById(id, 1);
    MenuPopUp* view = make("ViewOps", {{319, 8900, 320, false, nullptr},
                                       {321, 9100, 322, true, nullptr},
                                       {325, 9400, 326, false, nullptr},
                                       {327, 9999, 328, false, nullptr},
                                       {999, 9000, 1000, false, nullptr},
                                       {633, 0, 634, false, "View By Type"},
                                       {329, 0, 330, false, "viewside"},
                                       {635, 9200, 636, false, "ViewGroup"},
                                       {637, 13600, 638, false, nullptr},
                                       {1001, 19702, 1002, false, nullptr}});
    MenuPopUp* add = make("AddOptions", {{331, 64400, 332, false, nullptr},
                                         {333, 9600, 334, false, nullptr},
                                         {335, 9900, 336, false, nullptr},
                                         {386, 8114, 396, false, nullptr},
                                         {1003, 19701, 1004, false, nullptr},
                                         {1005, 19703, 1005, false, nullptr}});
    MenuPopUp* options = make("OptionMenu", {{339, 65000, 340, false, nullptr},
                                             {341, 8000, 342, true, nullptr},
                                             {536, 10500, 538, true, nullptr},
                                             {343, 9970, 344, false, nullptr},
                                             {640, 12200, 641, true, nullptr},
                                             {349, -1, 350, false, "Form"},
                                             // The items added to the menu come last: the items above keep their places.
                                             {1757, 19707, 1758, false, nullptr},
                                             {1759, 19706, 1760, false, nullptr},
                                             {625, 14600, 1761, false, nullptr},
                                             {345, kEditDescription, 346, false, nullptr},
                                             {347, kEditTitle, 348, false, nullptr}});
    m_menuPanel = LoadScaledBitmap("menupanel.bmp", -1);
    m_menuImage = LoadScaledBitmap("menu.bmp", -1);
    m_bar->SetBackgroundImage(m_menuImage);
    m_bar->AddMenu(EditorText(351), 0, missionOps);
    m_bar->AddMenu(EditorText(352), 0, edit);
    m_bar->AddMenu(EditorText(353), 0, view);
    m_bar->AddMenu(EditorText(354), 0, add);
    m_bar->AddMenu(EditorText(355), 0, options);
    m_bar->SetTextColor(0xFFFFFF);
    m_bar->SetTextShadowColor(0);
    // Menus made directly and menus made through make are both in m_menus, so one pass gives them
    // the same look. A menu left out of that list would also be missed by FindMenu and by the
    // enabling of items.
    for (MenuPopUp* menu : m_menus) {
        menu->SetTextColor(0xFFFFFF);
        menu->SetTextShadowColor(0);
        menu->SetHighlightTextColor(0x808080);
        menu->SetHighlightShadowColor(0);
        menu->SetBackgroundImage(m_menuPanel);
    }
}

// Matches the whole title, the bar's menus before the map's. The result is null while the menus
// have not been made, so callers that may run early test for it.
MenuPopUp* MissionEditor::FindMenu(const std::string& name)
{
    for (const std::vector<MenuPopUp*>* list : {&m_menus, &m_mapMenus})
        for (MenuPopUp* menu : *list)
            if (name == menu->title)
                return menu;
    return nullptr;
}

void MissionEditor::BuildMapMenus()
{
    auto make = [this](const char* name, const std::vector<ItemRow>& rows) {
        MenuPopUp* menu = MakeMenu(name, rows);
        menu->SetTextColor(0xFFFFFF);
        menu->SetTextShadowColor(0);
        menu->SetBackgroundImage(m_menuBarImage);
        // Shown anywhere on the map: the strip is tiled, not cut at the menu's place.
        menu->ForEachInTreeOf([](MenuPopUp* m) { m->tileBackground = 1; });
        m_mapMenus.push_back(menu);
        return menu;
    };
    // make reads m_menuBarImage at the time it is called, so the image has to be loaded before the
    // first menu below.
    m_menuBarImage = LoadScaledBitmap("menubar.bmp", -1);
    // Made empty and ahead of "test", which finds it by name as a submenu. FillDocumentMenus puts
    // the formations that can be joined into it.
    make("formation", {});
    make("test", {{382, 0, 395, false, "formation"},
                  {383, 8700, 399, true, nullptr},
                  {397, 10300, 398, true, nullptr},
                  {509, 11500, 509, false, nullptr},
                  {385, 9980, 394, false, nullptr},
                  {386, 9990, 396, false, nullptr},
                  {539, 10400, 928, false, nullptr}});
    make("test1", {{319, 8900, 320, false, nullptr},
                                        {321, 9100, 322, true, nullptr},
                                        {325, 9400, 326, false, nullptr},
                                        {327, 9999, 327, false, nullptr},
                                        {1304, 19700, 1304, false, nullptr},
                                        {1003, 19701, 1004, false, nullptr},
                                        {1005, 19703, 1005, false, nullptr}});
}

// Rebuilds the formation and group items from the document. unique_ptr::reset clears its pointer
// before it destroys the object, so a call made while the document is being destroyed finds
// m_document null and returns.
void MissionEditor::FillDocumentMenus()
{
    // Called from the document's own changes too, also while it goes.
    if (!m_document || !m_bar)
        return;
    // There is no null test on these three menus, because the run of BuildControls that sets m_bar
    // also makes them.
    MenuPopUp* join = FindMenu("formation");
    MenuPopUp* drop = FindMenu("DeleteFormation");
    MenuPopUp* view = FindMenu("ViewGroup");
    join->items.clear();
    drop->items.clear();
    view->items.clear();
    // Nine numbered items; one more item opens the list dialog for the rest.
    const std::vector<EditorFormation>& formations = m_document->formations;
    // With 12 formations i runs from 0 to 9: the first nine passes add 8601 to 8609 and 8801 to
    // 8809, and the tenth adds the items that open the list dialog. With nine or fewer no such
    // item appears. The last digit is the formation's number counted from 1, which is what the
    // handlers pass on.
    for (size_t i = 0; i < formations.size() && i < 10; ++i) {
        const int32_t n = static_cast<int32_t>(i + 1);
        if (n <= 9) {
            join->AddItem(formations[i].name.c_str(), 8600 + n, nullptr, EditorText(452), 1, 0, 0);
            drop->AddItem(formations[i].name.c_str(), 8800 + n, nullptr, EditorText(452), 1, 0, 0);
        } else {
            join->AddItem(EditorText(644), 13300, nullptr, EditorText(645), 1, 0, 0);
            drop->AddItem(EditorText(644), 13400, nullptr, EditorText(645), 1, 0, 0);
        }
    }
    // Groups have the same limit of nine, numbered 9201 to 9209 in list order. The check mark
    // tells whether the group is shown now, and the handler turns the number back into an index by
    // subtracting 9201.
    const std::vector<EditorGroup*> groups = ListItems(m_document->groups);
    for (size_t i = 0; i < groups.size() && i < 10; ++i) {
        const int32_t n = static_cast<int32_t>(i + 1);
        if (n <= 9) {
            view->AddItem(groups[i]->name.c_str(), 9200 + n, nullptr, EditorText(635), 1, 0, 0);
            view->SetItemCheckById(9200 + n, IsGroupShown(groups[i]) ? 1 : 0);
        } else {
            view->AddItem(EditorText(642), 13500, nullptr, EditorText(643), 1, 0, 0);
        }
    }
    // The join items have just been made anew and lost their enabling by category, so it is worked
    // out again for the selected object.
    if (!m_document->selection)
        return;
    FollowSelection(m_document->selection);
}

// Decides which items can be used for the object o, in the bar's menus and in the object menu. It
// enables and disables but adds nothing, so FillDocumentMenus has to have made the join items
// first.
void MissionEditor::FollowSelection(EditorMapObject* o)
{
    MenuPopUp* object = FindMenu("test");
    MenuPopUp* join = FindMenu("formation");
    // Before the screen's controls are made there are no items to follow.
    if (!object || !join)
        return;
    // bar searches the bar's menus and item the object menu alone. The numbers given to both are
    // text ids, not commands: 299, for example, is the text of the item whose command is 62000.
    auto bar = [this](std::initializer_list<int32_t> texts, bool on) {
        for (int32_t text : texts)
            for (MenuPopUp* menu : m_menus)
                menu->EnableItemByText(EditorText(text), on ? 1 : 0);
    };
    auto item = [object](std::initializer_list<int32_t> texts, bool on) {
        for (int32_t text : texts)
            object->EnableItemByText(EditorText(text), on ? 1 : 0);
    };
    // With nothing selected the four items that need an object go off. The object menu is left as
    // it was, since it is set again at the next selection.
    if (!o) {
        bar({299, 301, 331, 333}, false);
        return;
    }
    // The four items are switched on for any object, and the cases below take back what does not
    // fit its kind. The order has to stay, or this line would undo them.
    bar({299, 301, 331, 333}, true);
    switch (o->GetKind()) {
    case kEditorPlatform: {
        auto* p = static_cast<EditorPlatform*>(o);
        // Both conditions are needed: a platform able to carry aircraft but with none available
        // has its aircraft items off.
        const bool air = p->CanCarryAircraft() && p->HasAircraftAvailable();
        switch (p->category) {
        case kCategorySub:
        case kCategoryAir:
            item({382, 383, 397}, true);
            item({509, 385, 539, 386}, false);
            break;
        case kCategorySurf:
            item({382, 383, 397}, true);
            item({509, 385, 539}, air);
            item({386}, false);
            break;
        case kCategoryLand:
            item({397}, true);
            item({509, 385, 539, 386}, air);
            // This must follow the line above, which may have switched 385 on; for a land platform
            // it ends up off whatever air is.
            item({385}, false);
            bar({299, 301, 331, 333}, false);
            item({382, 383}, false);
            break;
        case kCategoryMine:
        case 13:
            item({509, 385, 539, 386, 382, 383, 397}, false);
            bar({331, 333}, false);
            break;
        default: break;
        }
        // A formation's leader cannot join another formation, so the join item goes off again
        // here, after the category's case may have switched it on.
        if (p->IsFormationLeader())
            item({382}, false);
        // A platform joins only formations led by its own kind.
        for (const EditorFormation& f : m_document->formations)
            join->EnableItemByText(f.name.c_str(), f.leader && f.leader->category == p->category ? 1 : 0);
        break;
    }
    case kEditorWaypoint:
        // 333 is left out of this list on purpose of the case: it was switched on above and stays
        // on for a waypoint, while the other three go off.
        bar({299, 301, 331}, false);
        item({382, 383, 509, 385, 539, 386}, false);
        break;
    case kEditorGoalMarker:
    case kEditorAirCorridor:
        bar({299, 301, 331, 333}, false);
        item({382, 383, 509, 385, 539, 386}, false);
        break;
    default: break;
    }
}

SimpleButton* MissionEditor::ToolButton(int32_t command)
{
    // Matches on the id that BuildControls gave the button. A command that has no tool button
    // gives null.
    for (SimpleButton* b : m_toolButtons)
        if (b->id == command)
            return b;
    return nullptr;
}

void MissionEditor::loadMemObjects()
{
    SelectEditorArchive(layer);
    // The controls are made at the first load and kept. The icons below are loaded at each call,
    // since unloadMemObjects frees them.
    if (!m_bar)
        BuildControls();
    if (layer && !background)
        background = LoadScaledBitmap("ME_background.bmp", -1);
    LoadPlatformIcons(layer);
    LoadWaypointIcons(layer);
    LoadGoalIcons(layer);
    LoadAirStationIcons(layer);
    // New ships take their class's aircraft from it.
    if (m_services.database)
        m_services.database->OpenShipbasedAircraft();
    // The widgets load their bitmaps from the editor's archive as they are shown.
    SelectEditorArchive(layer);
    m_bar->Show();
    m_statusBox->Show();
    for (SimpleButton* b : m_toolButtons)
        b->Show();
    // Sends the menu hints to the status box while the screen is loaded. unloadMemObjects and the
    // destructor take the box away again, so the help line does not keep a pointer to a box that
    // is gone.
    SetMenuHelpLineBox(m_statusBox);
    FollowFilters();
    BaseWindow::loadMemObjects();
    // The reference screen selected the book's archive for its own bitmaps.
    SelectEditorArchive(layer);
    // The tree's rows hold the icons loaded just now: built before them (a mission opened before the
    // first show) or over the ones a reload freed, it is built again.
    if (m_panels && m_panels->ShownSlot() == SidePanelSet::kScenario)
        m_panels->HideAll(true);
    InvalidateTree();
}

void MissionEditor::unloadMemObjects()
{
    // The mission stays: a reload of the screen's bitmaps (a display change) must not lose it.
    FreePlatformIcons(layer);
    FreeWaypointIcons(layer);
    FreeGoalIcons(layer);
    FreeAirStationIcons(layer);
    // Closes the table that loadMemObjects opened. The two calls belong together and have the same
    // test for a database.
    if (m_services.database)
        m_services.database->CloseShipbasedAircraft();
    SetMenuHelpLineBox(nullptr);
    BaseWindow::unloadMemObjects();
}

void MissionEditor::WMTimer(TimerEvent* event, uintptr_t userData)
{
    // Timers other than the prompt's belong to the base class.
    if (event != m_blink) {
        BaseWindow::WMTimer(event, userData);
        return;
    }
    // The phase flips between 0 and 1. From phase 0 the first tick makes the text green, the next
    // one white again, and so on until SetStatusText stops the timer.
    m_blinkPhase ^= 1;
    if (m_statusBox)
        m_statusBox->SetTextColor(m_blinkPhase ? 0x00FF00 : 0xFFFFFF);
}

void MissionEditor::ShowControls(bool show)
{
    if (!m_bar)
        return;
    // The status box, the bar, the tool buttons and the bar's titles are concealed and revealed as
    // one set. The map and the side panels are not touched here.
    for (BaseWindow* w : {static_cast<BaseWindow*>(m_statusBox), static_cast<BaseWindow*>(m_bar)})
        show ? w->Reveal() : w->Conceal();
    for (SimpleButton* b : m_toolButtons)
        show ? b->Reveal() : b->Conceal();
    // The bar's titles are windows of their own, which concealing the bar leaves over the picture.
    for (MenuPopUp* title : m_bar->titles)
        show ? title->Reveal() : title->Conceal();
}

void MissionEditor::ClearToolSelection()
{
    if (m_tools)
        m_tools->ClearSelection();
}

void MissionEditor::EnableMissionCommands()
{
    if (!m_bar)
        return;
    // One flag drives the tool buttons and the items of kMissionItemTexts; a missing document
    // counts as no mission. The list includes 299, 301, 331 and 333, which FollowSelection also
    // sets, so its choice for these is overwritten here until it runs again.
    const int32_t on = m_document && !m_document->noMission ? 1 : 0;
    for (SimpleButton* b : m_toolButtons)
        b->Enable(on);
    for (int32_t text : kMissionItemTexts)
        for (MenuPopUp* menu : m_menus)
            menu->EnableItemByText(EditorText(text), on);
    // Once a mission has its area the hint to choose one no longer applies.
    if (on && m_status == EditorText(356))
        SetStatusText("");
}

void MissionEditor::ShowPrompt(const char* text)
{
    // The text is kept in m_status even when there is no status box, and null counts as empty
    // text.
    m_status = text ? text : "";
    if (m_statusBox)
        m_statusBox->SetText(m_status.c_str());
    // A second prompt while the first still blinks changes just the text. Starting another timer
    // would lose the handle of the running one, and it could no longer be stopped.
    if (!m_blink)
        m_blink = StartTimer(1, 500);
}

void MissionEditor::SetStatusText(const char* text)
{
    // A plain status ends a blinking prompt. The phase goes back to 0 and the colour back to white
    // below, because the last tick may have left the text green.
    KillTimerEvent(m_blink);
    m_blink = nullptr;
    m_blinkPhase = 0;
    m_status = text ? text : "";
    if (!m_statusBox)
        return;
    m_statusBox->SetTextColor(0xFFFFFF);
    m_statusBox->SetText(m_status.c_str());
}

EditorPlatform* MissionEditor::NewPlatform(int32_t type, int32_t depth, int32_t speed)
{
    // Mode 0 leaves any tool that is still active before mode 1 is entered for the new platform.
    m_map->SetEditMode(0);
    m_map->SetEditMode(1);
    auto* p = new EditorPlatform(m_map, 0, 0, type, 0, 0, speed, depth);
    // The old selection is dropped before the new platform becomes the map's current object. The
    // platform starts at position 0, 0, and the mission counts as modified from this moment.
    m_map->Select(nullptr);
    m_map->SetCurrentObject(p);
    m_document->modified = 1;
    return p;
}

EditorPlatform* MissionEditor::NewPlatform(int32_t type)
{
    // The same number serves as the category for the start values and as the type of the platform.
    // kCategorySub, for example, gives a depth of -100 and a speed of 10.
    const NewPlatformValues start = NewPlatformStart(type);
    return NewPlatform(type, start.depth, start.speed);
}

// A question icon brings yes and no buttons, any other icon a single OK. The icon bits stay in the
// result, so it can be passed on as a complete box type.
uint32_t EditorBoxType(uint32_t icon) { return (icon == kEditorIconQuestion ? platform::MB_YESNO : platform::MB_OK) | icon; }

NewPlatformValues NewPlatformStart(int32_t category)
{
    switch (category) {
    case kCategorySub:
        // Below the surface, as every depth the editor keeps.
        return {-100, 10};
    case kCategoryAir:
        return {500, 250};
    case kCategoryLand:
        return {0, 0};
    case kCategoryMine:
        return {100, 0};
    default:
        // Surface ships come here, as do categories without a case of their own: depth 0 and speed
        // 10.
        return {0, 10};
    }
}

// Returns true when the caller may go on and replace the mission: nothing was changed, the user
// declined to save, or the save succeeded. False means that the save was cancelled or failed, and
// callers then return with the mission still open.
bool MissionEditor::AskSaveChanges()
{
    // What is typed into the side panel counts: applied first, it makes the mission modified when
    // it changes what the selection writes.
    if (EditorMapObject* o = m_document->selection; o && m_panels) {
        // The flag is worked out again from its earlier value and the two written texts. Applying
        // values that are the same as before therefore raises no question, while an earlier change
        // is kept even if the texts are equal.
        const int32_t wasModified = m_document->modified;
        const std::string before = WrittenBlock(o);
        m_panels->ApplyTo(o);
        m_document->modified = wasModified || WrittenBlock(o) != before ? 1 : 0;
    }
    if (!m_document->modified)
        return true;
    // An answer other than 1 gives the changes up, and the caller goes on without a save.
    if (Box(360, 361, platform::MB_YESNO | platform::MB_ICONQUESTION) != 1)
        return true;
    // Saving from this question goes through the file chooser even when the mission already has a
    // file, so the user confirms the name. Cancelling the chooser makes this return false, which
    // stops the caller too.
    return SaveAs();
}

std::string MissionEditor::WrittenName(const std::string& path) const
{
    // The save leaves path naming the file it wrote (with a password the packed one).
    const size_t slash = path.find_last_of("/\\");
    // "a/b.mu" gives "b.mu"; both slash and backslash count as separators, and a path with neither
    // is returned whole.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Runs the chooser for opening or saving. path is written just when the chooser is accepted, so
// after false it still holds what the caller put there. An empty folder or name is not passed on,
// which leaves the chooser's own start values.
bool MissionEditor::ChooseFile(int32_t mode, const char* pattern, const std::string& name, std::string& path)
{
    EditorFileChooser chooser(this, 1, 8001, 400, 420, mode, pattern);
    RouteChooserBoxes(chooser);
    if (!m_services.scenarioFolder.empty())
        chooser.SetFolder(m_services.scenarioFolder);
    if (!name.empty())
        chooser.SetFileName(name.c_str());
    if (RunDialog(chooser, "filechooser") != 3)
        return false;
    path = chooser.resultPath;
    return true;
}

bool MissionEditor::SaveAs()
{
    // The mission is checked before a name is asked for, so one that cannot be saved does not take
    // the user through the chooser first.
    if (!m_document->CheckBeforeSave())
        return false;
    // The chooser names the file the save writes (packed with a password), so that its own
    // question about an existing file is the only one.
    const std::string pattern = m_document->SavedPath(m_map->campaignMission ? "x.mc" : "x.mu").substr(2);
    const std::string current = m_document->fileName;
    const size_t slash = current.find_last_of("/\\");
    // Just the name part is offered, because the folder is given to the chooser separately. A
    // mission without a file offers an empty name, and the extension step below skips it.
    std::string offered = slash == std::string::npos ? current : current.substr(slash + 1);
    // The chooser saves under its own extension: it offers the name that will be written (a
    // mission of another kind, "Keldran.ms", is saved as "Keldran.mu").
    if (const size_t dot = offered.rfind('.'); !offered.empty() && (dot == std::string::npos || !platform::EqualsNoCase(offered.substr(dot + 1), pattern)))
        offered = offered.substr(0, dot) + "." + pattern;
    std::string path;
    if (!ChooseFile(FileChooser::kSave, pattern.c_str(), offered, path))
        return false;
    // A file that could not be written is no save: the question's callers keep the mission.
    if (!m_document->WriteMission(path))
        return false;
    m_document->AddRecentFile(WrittenName(path), false);
    FillRecentMenu();
    return true;
}

// Opens a mission without asking about changes; callers that may hold unsaved work ask first. It
// may run before the controls exist: FillRecentMenu and EnableMissionCommands then return at once,
// and BuildControls calls both again later.
bool MissionEditor::OpenPath(const std::string& path)
{
    // The tool mode and the selection are dropped before the load, because both may refer to
    // objects that the load replaces.
    m_map->SetEditMode(0);
    m_map->Select(nullptr);
    const bool loaded = m_document->Load(path.c_str(), false);
    if (loaded) {
        const size_t slash = path.find_last_of("/\\");
        m_document->AddRecentFile(slash == std::string::npos ? path : path.substr(slash + 1), false);
        FillRecentMenu();
    } else if (m_document->noMission) {
        // A failed load that leaves no mission at all sends the map to the choice of an area. If
        // the document still holds a mission, that one stays in use.
        m_map->EnterAreaChoice(false);
    }
    // Called after success and failure alike, since either can have changed the noMission flag
    // that the items follow.
    EnableMissionCommands();
    return loaded;
}

void MissionEditor::OpenMission()
{
    m_map->SetEditMode(0);
    // Changes are settled before the chooser opens. Cancelling at either point leaves the current
    // mission open.
    if (!AskSaveChanges())
        return;
    // The user's missions, and the install's own (single, training, multiplayer, campaign) beside them.
    std::string path;
    if (ChooseFile(FileChooser::kOpen, "mu*;ms;mt;mp;mc", "", path))
        OpenPath(path);
}

void MissionEditor::ImportMission()
{
    m_map->SetEditMode(0);
    if (!AskSaveChanges())
        return;
    // Missions of the older kinds; the import is named NAME.mu and is new to the disk, so modified.
    std::string path;
    if (!ChooseFile(FileChooser::kOpen, "lgu;lgs;lgt;lgm;lgn", "", path))
        return;
    m_map->Select(nullptr);
    // The argument true marks the load as an import, where OpenPath passes false. Unlike OpenPath,
    // nothing is added to the recent files here.
    if (m_document->Load(path.c_str(), true))
        m_document->modified = 1;
    else if (m_document->noMission)
        m_map->EnterAreaChoice(false);
    EnableMissionCommands();
}

void MissionEditor::Save()
{
    // An import is saved where the user chooses, never over the file its name came from.
    if (m_document->fileName.empty() || m_document->fileNameOffered) {
        SaveAs();
        return;
    }
    if (!m_document->CheckBeforeSave())
        return;
    // WriteMission may change the path it is given to the file it wrote, so it works on a copy and
    // not on the document's fileName.
    std::string path = m_document->fileName;
    m_document->WriteMission(path);
}

void MissionEditor::FillRecentMenu()
{
    if (!m_recent)
        return;
    m_recent->items.clear();
    // Names are numbered from 19710 in list order, so the third gets 19712 and OpenRecent receives
    // index 2. The command table takes 19710 to 19715, that is indexes 0 to 5; a longer list would
    // need a wider range there.
    int32_t command = 19710;
    for (const std::string& name : m_document->settings.recent)
        m_recent->AddItem(name.c_str(), command++, nullptr, EditorText(998), 1, 0, 0);
}

void MissionEditor::OpenRecent(size_t index)
{
    // The index comes from a menu command, and the item's range is fixed while the list may be
    // shorter, so it is checked before use.
    if (index >= m_document->settings.recent.size())
        return;
    m_map->SetEditMode(0);
    if (!AskSaveChanges())
        return;
    const std::string name = m_document->settings.recent[index];
    const std::string folder = m_services.scenarioFolder.empty() ? ScenarioListFolder() : m_services.scenarioFolder;
    // The name is joined to the scenario folder, so an entry that carries a path of its own is not
    // opened.
    if (!platform::IsBareName(name))
        return;
    // The entry moves to the front after a load that succeeded, and the menu is filled again
    // because its command numbers follow the list's order.
    if (m_document->Load(platform::JoinPath(folder, name).c_str(), false)) {
        m_document->settings.MoveToFront(index);
        FillRecentMenu();
    }
    EnableMissionCommands();
}

std::string MissionEditor::ScenarioFolder() const
{
    // A folder given with the services wins; an empty one means the front end's scenario list
    // folder.
    return m_services.scenarioFolder.empty() ? ScenarioListFolder() : m_services.scenarioFolder;
}

void MissionEditor::OpenCampaignMission()
{
    m_map->SetEditMode(0);
    LoadCampaignDialog dialog(this, ScenarioFolder());
    // The campaign is chosen first and the question about changes comes second, so cancelling the
    // chooser raises no question. The order of the two tests around || decides this.
    if (RunDialog(dialog, "loadcampaign") != 3 || !AskSaveChanges())
        return;
    if (!OpenPath(platform::JoinPath(ScenarioFolder(), dialog.missionFile)))
        return;
    // Saved as a campaign mission from now on; its completion rows name the campaign's missions.
    m_map->campaignMission = true;
    // The index counts the scenarios in the campaign file from 0. It is not the row of the
    // dialog's list, which can have skipped some.
    m_document->SetCampaign(dialog.campaignFile, dialog.missionIndex);
}

void MissionEditor::Exit()
{
    if (!AskSaveChanges())
        return;
    m_map->SetEditMode(0);
    m_map->Select(nullptr);
    m_document->Clear();
    // With any other id the mission is cleared and the program's screens are left alone.
    if (id != kScreenMissionEditor)
        return;
    Log("screen 3");
    ShowScreen(kScreenMainMenu, true);
    // Destroyed once this command has returned: the screen is still on the stack here.
    if (platform::AppWindow* window = Shell().mainWindow)
        platform::PostWindowMessage(window, kDestroyScreenMessage, kScreenMissionEditor, 0);
}

namespace {

// The object whose deletion takes o with it: an aircraft's host, a goal's platform, a station's host.
EditorMapObject* DeletionOwner(EditorMapObject* o)
{
    switch (o->GetKind()) {
    case kEditorPlatform: {
        auto* p = static_cast<EditorPlatform*>(o);
        // The host counts for aircraft alone: a platform of another category is treated as
        // standing by itself. An aircraft without a host gives null and is then deleted on its
        // own.
        return p->category == kCategoryAir ? p->host : nullptr;
    }
    case kEditorGoalMarker: return static_cast<EditorGoalMarker*>(o)->GetPlatform();
    case kEditorAirStation: return static_cast<EditorAirStation*>(o)->GetHost();
    default: return nullptr;
    }
}

} // namespace

void MissionEditor::DeleteSelection()
{
    EditorDocument& d = *m_document;
    EditorMapObject* o = d.selection;
    if (o && o->GetKind() == kEditorWaypoint) {
        auto* w = static_cast<EditorWaypoint*>(o);
        // The cast gives null when the waypoint's owner is of another type, and the test is then
        // skipped. The refusal comes before the question, so the user is not asked to confirm
        // something that will not happen.
        auto* owner = dynamic_cast<EditorTacticArea*>(w->owner);
        if (owner && !owner->CanRemoveWaypoint(w)) {
            d.ShowMessage(389, 359, kEditorIconError);
            return;
        }
    }
    // Nothing selected, singly or in the multiple selection, means no question and no change.
    if (!o && d.multiSelection.Count() == 0)
        return;
    if (Box(390, 1341, platform::MB_YESNO | platform::MB_ICONQUESTION) != 1)
        return;
    if (o) {
        // The object is deselected before it is deleted, so the selection does not keep a pointer
        // to an object that is gone.
        m_map->Select(nullptr);
        d.DeleteObject(o);
    } else {
        // What goes with another member leaves the list only; that member's deletion takes it.
        while (EditorMapObject* m = d.multiSelection.First()) {
            EditorMapObject* owner = DeletionOwner(m);
            const int32_t kind = m->GetKind();
            const bool deletable = kind == kEditorPlatform || kind == kEditorGoalMarker || kind == kEditorAirStation;
            // Say an aircraft and its host ship are both chosen and the aircraft comes first:
            // ownerGoes is true, so it is just taken off the list, and the ship's own pass deletes
            // it with the ship. If the ship is not chosen, the aircraft is deleted by itself.
            const bool ownerGoes = owner && d.multiSelection.Contains(owner);
            // Each pass removes its member, deletable or not, so First moves on and the loop ends.
            // The removal and the deselection come before DeleteObject, while m still exists.
            d.multiSelection.Remove(m);
            m->SetSelected(0);
            if (deletable && !ownerGoes)
                d.DeleteObject(m);
        }
    }
    if (m_panels)
        m_panels->HideAll(true);
    m_map->SetEditMode(0);
    d.modified = 1;
    // WMChar calls this method directly, without the refill that handleCommand does after a
    // command, so the menus are brought up to date here.
    FillDocumentMenus();
    m_map->Redraw();
}

void MissionEditor::SelectNext()
{
    // The next visible platform or goal marker after the selection, from the start again.
    std::vector<EditorMapObject*> candidates;
    // The list has a cursor of its own. It is saved before this walk and put back after it, so a
    // walk in progress elsewhere goes on where it was.
    m_document->objects.PushCursor();
    m_document->objects.Rewind();
    while (EditorMapObject* o = m_document->objects.Next())
        if ((o->GetKind() == kEditorPlatform || o->GetKind() == kEditorGoalMarker) && o->IsVisible())
            candidates.push_back(o);
    m_document->objects.PopCursor();
    if (candidates.empty())
        return;
    // next stays 0 when the selection is no candidate, for instance when nothing or a waypoint is
    // selected. With three candidates and the last one selected, (2 + 1) % 3 gives 0 and the
    // choice wraps to the first.
    size_t next = 0;
    for (size_t i = 0; i < candidates.size(); ++i)
        if (candidates[i] == m_document->selection)
            next = (i + 1) % candidates.size();
    m_map->Select(candidates[next]);
}

void MissionEditor::StepWaypoint(bool forward)
{
    // Along the selected platform's route, or its waypoint's chain.
    EditorMapObject* selected = m_document->selection;
    EditorMapObject* to = nullptr;
    // From a platform, forward goes to the first waypoint of its route and back to the last; from
    // a waypoint the step follows its links. At the end of the chain the result is null, and the
    // selection stays where it is.
    if (selected && selected->GetKind() == kEditorPlatform) {
        auto* route = static_cast<EditorTacticArea*>(selected);
        to = forward ? route->GetFirstTacticWaypoint() : route->GetLastTacticWaypoint();
    } else if (selected && selected->GetKind() == kEditorWaypoint) {
        auto* waypoint = static_cast<EditorWaypoint*>(selected);
        to = forward ? waypoint->next : waypoint->previous;
    }
    if (to)
        m_map->Select(to);
}

void MissionEditor::ToggleSide(int32_t side)
{
    // Valid values are the eight numbered sides and the extra entry 8; anything else would index
    // past sideChecked.
    if (side < 0 || side > 8)
        return;
    m_document->ShowSide(side, !m_document->sideChecked[side]);
    // The mark is read back from the document after ShowSide, so the menu shows the state the
    // document holds.
    if (MenuPopUp* sides = FindMenu("viewside"))
        sides->SetItemCheckById(10000 + side, m_document->sideChecked[side] ? 1 : 0);
    m_map->Redraw();
}

// Copies the filter state from the document into the menu marks, for use after a load or after a
// change made elsewhere. Each menu is looked up and skipped when missing, so a call before the
// controls are made has no effect.
void MissionEditor::FollowFilters()
{
    if (!m_document)
        return;
    if (MenuPopUp* sides = FindMenu("viewside"))
        for (int32_t side = 0; side <= 8; ++side)
            sides->SetItemCheckById(10000 + side, m_document->sideChecked[side] ? 1 : 0);
    if (MenuPopUp* byType = FindMenu("View By Type"))
        for (int32_t k = 0; k < 6; ++k)
            byType->SetItemCheckById(kViewKindItems[k], m_document->typeChecked[k] ? 1 : 0);
    if (MenuPopUp* view = FindMenu("ViewGroup")) {
        const std::vector<EditorGroup*> groups = ListItems(m_document->groups);
        // Index 0 belongs to command 9201, as FillDocumentMenus numbered them. The limit of nine
        // leaves out the item that opens the list dialog.
        for (size_t i = 0; i < groups.size() && i < 9; ++i)
            view->SetItemCheckById(9201 + static_cast<int32_t>(i), IsGroupShown(groups[i]) ? 1 : 0);
    }
}

void MissionEditor::ToggleType(int32_t command)
{
    MenuPopUp* byType = FindMenu("View By Type");
    if (!byType)
        return;
    // The menu's mark is the state that is toggled here: an unchecked item becomes shown and a
    // checked one hidden. That is why nothing can be done without the menu.
    const bool shown = byType->GetItemCheckById(command) == 0;
    byType->SetItemCheckById(command, shown ? 1 : 0);
    // Entries 0 to 4 of kViewKindItems pair by position with kTypeCategories. Entry 5 stands for
    // the goal markers, which are no platform category and have a call of their own below.
    for (int32_t k = 0; k < 5; ++k)
        if (kViewKindItems[k] == command)
            m_document->ShowPlatformType(shown, EditorDocument::kTypeCategories[k]);
    if (command == kViewKindItems[5])
        m_document->ShowGoalMarkers(shown);
    m_map->Redraw();
}

// The range includes both ends, and the handler is given the actual number, so one row can serve a
// numbered series of items. Rows are searched in the order they were added.
void MissionEditor::AddCommands(int32_t first, int32_t last, CommandHandler handler) { m_commands.push_back({first, last, std::move(handler)}); }

void MissionEditor::BuildCommandTable()
{
    AddCommands(19705, 19705, [](MissionEditor& e, int32_t) { e.ImportMission(); });
    AddCommands(7900, 7900, [](MissionEditor& e, int32_t) { e.NewPlatform(kCategorySurf); });
    AddCommands(8100, 8100, [](MissionEditor& e, int32_t) { e.NewPlatform(kCategorySub); });
    AddCommands(8110, 8110, [](MissionEditor& e, int32_t) { e.NewPlatform(kCategoryAir); });
    AddCommands(8111, 8111, [](MissionEditor& e, int32_t) { e.NewPlatform(kCategoryMine); });
    AddCommands(8112, 8112, [](MissionEditor& e, int32_t) { e.NewPlatform(kCategoryLand); });
    AddCommands(9930, 9930, [](MissionEditor& e, int32_t) { e.m_map->SetEditMode(15); });
    AddCommands(9950, 9950, [](MissionEditor& e, int32_t) { e.m_document->Copy(); });
    // The next press on the map pastes there.
    AddCommands(9960, 9960, [](MissionEditor& e, int32_t) { e.m_map->SetEditMode(5); });
    AddCommands(63000, 63000, [](MissionEditor& e, int32_t) { e.DeleteSelection(); });
    AddCommands(10000, 10008, [](MissionEditor& e, int32_t command) { e.ToggleSide(command - 10000); });
    for (int32_t item : kViewKindItems)
        AddCommands(item, item, [](MissionEditor& e, int32_t command) { e.ToggleType(command); });
    // Numbers 8601 to 8609 become formation numbers 1 to 9. The cast gives null for no selection
    // as well as for an object that is no platform. The panel's values go into the platform before
    // it joins, and the panel is shown again afterwards with the result; the mission counts as
    // modified just when the join succeeded.
    AddCommands(8601, 8609, [](MissionEditor& e, int32_t command) {
        auto* p = dynamic_cast<EditorPlatform*>(e.m_document->selection);
        if (!p)
            return;
        if (e.m_panels)
            e.m_panels->ApplyTo(p);
        if (JoinNamedFormation(*e.m_document, command - 8600, p))
            e.m_document->modified = 1;
        if (e.m_panels)
            e.m_panels->ShowFor(p);
        e.m_map->Redraw();
    });
    AddCommands(8700, 8700, [](MissionEditor& e, int32_t) {
        auto* p = dynamic_cast<EditorPlatform*>(e.m_document->selection);
        if (!p)
            return;
        p->LeaveFormation();
        e.m_document->modified = 1;
        if (e.m_panels)
            e.m_panels->ShowFor(p);
        e.m_map->Redraw();
    });
    // The range begins at 8801 because 8800 belongs to the two items of "Form" that open submenus,
    // and it must not delete anything.
    AddCommands(8801, 8809, [](MissionEditor& e, int32_t command) {
        DeleteNamedFormation(*e.m_document, command - 8800);
        e.m_document->modified = 1;
        e.m_map->Redraw();
    });
    AddCommands(9201, 9209, [](MissionEditor& e, int32_t command) {
        const std::vector<EditorGroup*> groups = ListItems(e.m_document->groups);
        // The group list is read again and the index tested against it, so a number beyond the
        // present groups does nothing except redraw.
        const size_t n = static_cast<size_t>(command - 9201);
        if (n < groups.size())
            ShowGroup(*e.m_document, groups[n], !IsGroupShown(groups[n]));
        e.m_map->Redraw();
    });
    AddCommands(11000, 11000, [](MissionEditor& e, int32_t) {
        e.m_map->SetEditMode(0);
        if (!e.AskSaveChanges())
            return;
        e.m_map->EnterAreaChoice(true);
        e.SetStatusText(EditorText(356));
    });
    AddCommands(10500, 10500, [](MissionEditor& e, int32_t) {
        GoalView dialog(&e, *e.m_document);
        e.RunDialog(dialog, "goalview");
    });
    AddCommands(19704, 19704, [](MissionEditor& e, int32_t) {
        PasswordDialog dialog(&e, PasswordDialog::kSet);
        if (e.RunDialog(dialog, "password") == 3) {
            // The password is part of what is saved, so setting it marks the mission as modified.
            // It also bears on the extension SaveAs offers, which is taken from SavedPath.
            e.m_document->password = dialog.password;
            e.m_document->modified = 1;
        }
    });
    // Each of the mission's four texts in the text dialog, the title with the difficulty.
    const auto editText = [](int32_t titleId, int32_t mode) {
        // The inner function keeps its own copies of titleId and mode, because it is stored in the
        // command table and runs long after this method has returned.
        return [titleId, mode](MissionEditor& e, int32_t) {
            TextInputDialog dialog(&e, e.m_document.get(), EditorText(titleId), mode);
            if (e.RunDialog(dialog, "textinput") == 3)
                e.m_document->modified = 1;
        };
    };
    AddCommands(9970, 9970, editText(366, TextInputDialog::kIntelligence));
    AddCommands(kEditDescription, kEditDescription, editText(345, TextInputDialog::kDescription));
    AddCommands(kEditTitle, kEditTitle, editText(347, TextInputDialog::kTitle));
    AddCommands(8500, 8500, [](MissionEditor& e, int32_t) {
        EditorDocument& d = *e.m_document;
        if (!d.selection && d.multiSelection.Count() == 0) {
            d.ShowMessage(363, 359, kEditorIconError);
            return;
        }
        // A platform that may lead: no building or mine, and not following another.
        const auto qualifies = [](EditorMapObject* o) {
            auto* p = dynamic_cast<EditorPlatform*>(o);
            return p && p->category != 6 && p->category != 7 && (!p->leader || p->IsFormationLeader());
        };
        // A single selection is judged alone. Without one, a single qualifying member of the
        // multiple selection is enough.
        bool found = d.selection && qualifies(d.selection);
        if (!d.selection) {
            // Next goes on from the list's cursor, so the walk has to start with Rewind or it
            // could miss members.
            d.multiSelection.Rewind();
            while (EditorMapObject* o = d.multiSelection.Next())
                found = found || qualifies(o);
        }
        if (!found) {
            d.ShowMessage(647, 359, kEditorIconError);
            return;
        }
        // The dialog changes the leader behind the panel (it clears the leader's route): what is
        // typed goes in first, and the panel shows the leader as the dialog left it.
        if (e.m_panels)
            e.m_panels->ApplyTo(d.selection);
        FormationDialog dialog(&e, d, 120, 90);
        if (e.RunDialog(dialog, "formation") != 3)
            return;
        d.modified = 1;
        if (e.m_panels && d.selection)
            e.m_panels->ShowFor(d.selection);
    });
    AddCommands(9920, 9920, [](MissionEditor& e, int32_t) {
        // A new start hour moves every time in the mission, the selection's as well: its panel's
        // values go in before, and it shows the moved ones after.
        EditorMapObject* selected = e.m_document->selection;
        if (e.m_panels)
            e.m_panels->ApplyTo(selected);
        MissionSettingsDialog dialog(&e, *e.m_document);
        if (e.RunDialog(dialog, "settings") != 3)
            return;
        e.m_document->modified = 1;
        if (e.m_panels && selected)
            e.m_panels->ShowFor(selected);
    });
    AddCommands(12200, 12200, editText(674, TextInputDialog::kTasking));
    AddCommands(8000, 8000, [](MissionEditor& e, int32_t) {
        GroupViewDialog dialog(&e, *e.m_document);
        // Dialogs opened from inside this one go through RunDialog too, so a runDialog service
        // gets them under their own names.
        dialog.runDialog = [&e](FramedDialog& inner, const char* name) { return e.RunDialog(inner, name); };
        if (e.RunDialog(dialog, "groupview") == 3)
            e.m_document->modified = 1;
    });
    AddCommands(10100, 10100, [](MissionEditor& e, int32_t) {
        AllianceDialog dialog(&e, e.m_document->alliances);
        dialog.runDialog = [&e](FramedDialog& prompt, const char* name) { return e.RunDialog(prompt, name); };
        // A change the dialog reports counts even when it was closed by cancel, so the question
        // about saving is still asked later.
        if (e.RunDialog(dialog, "alliance") == 3 || dialog.changed)
            e.m_document->modified = 1;
    });
    AddCommands(10400, 10400, [](MissionEditor& e, int32_t) {
        EditorMapObject* o = e.m_document->selection;
        // The order of the tests matters: the kind is checked before the cast, and the database is
        // needed because the dialog takes a reference to it.
        if (!IsEditorPlatform(o) || static_cast<EditorPlatform*>(o)->aircraft.Count() == 0 || !e.m_services.database)
            return;
        AircraftAlertDialog dialog(&e, static_cast<EditorPlatform*>(o), *e.m_services.database);
        if (e.RunDialog(dialog, "alert") == 3)
            e.m_document->modified = 1;
    });
    AddCommands(13300, 13500, [](MissionEditor& e, int32_t command) {
        // Just 13300, 13400 and 13500 do anything: they are the last items of the join, delete and
        // view menus, and the number tells the dialog which list is meant. Other numbers in the
        // range are taken without effect.
        if (command % 100 != 0)
            return;
        ListChoiceDialog dialog(&e, *e.m_document, command);
        if (e.RunDialog(dialog, "listchoice") == 3)
            e.m_document->modified = 1;
        e.m_map->Redraw();
    });
    AddCommands(13600, 13600, [](MissionEditor& e, int32_t) {
        MenuPopUp* kindMenu = e.FindMenu("View By Type");
        // The present kinds are read from the menu's marks; if the menu is missing, all six count
        // as shown.
        bool kinds[6];
        for (int32_t k = 0; k < 6; ++k)
            kinds[k] = !kindMenu || kindMenu->GetItemCheckById(kViewKindItems[k]) != 0;
        ViewFilterDialog dialog(&e, *e.m_document, e.m_document->sideChecked, kinds);
        if (e.RunDialog(dialog, "viewfilter") != 3)
            return;
        // ToggleSide flips a side, so it is called just for sides that differ from the dialog's
        // choice. It updates the document and the mark together.
        for (int32_t side = 0; side <= 8; ++side)
            if (e.m_document->sideChecked[side] != dialog.sides[side])
                e.ToggleSide(side);
        // The kinds are written directly to the document and the marks here, without showing or
        // hiding anything. ApplyViewFilter below then applies sides and kinds to the objects, and
        // the groups follow.
        for (int32_t k = 0; k < 6; ++k) {
            e.m_document->typeChecked[k] = dialog.kinds[k];
            if (kindMenu)
                kindMenu->SetItemCheckById(kViewKindItems[k], dialog.kinds[k] ? 1 : 0);
        }
        ApplyViewFilter(*e.m_document, dialog.sides, dialog.kinds);
        dialog.ApplyGroups();
        // What the tree remembered choosing may be hidden now.
        if (ScenarioTree* tree = e.m_document->scenarioTree)
            tree->ForgetChoices();
        e.m_document->modified = 1;
        e.m_map->Redraw();
    });
    AddCommands(14600, 14600, [](MissionEditor& e, int32_t) {
        OwnSideDialog dialog(&e, e.m_document->ownAlliance);
        if (e.RunDialog(dialog, "ownside") == 3) {
            e.m_document->ownAlliance = dialog.ownSide;
            e.m_document->modified = 1;
        }
    });
    AddCommands(19709, 19709, [](MissionEditor& e, int32_t) {
        WarFlagsDialog dialog(&e, e.m_document->atWar);
        if (e.RunDialog(dialog, "warflags") == 3)
            e.m_document->modified = 1;
    });
    AddCommands(65000, 65000, [](MissionEditor& e, int32_t) {
        NewGroupDialog dialog(&e, *e.m_document, true);
        if (e.RunDialog(dialog, "newgroup") == 3)
            e.m_document->modified = 1;
    });
    AddCommands(19706, 19706, [](MissionEditor& e, int32_t) {
        // This dialog is given the scenario folder and not the document, so the open mission is
        // not marked as modified. The slide editor below is handled the same way.
        CampaignEditorDialog dialog(&e, e.ScenarioFolder());
        dialog.runDialog = [&e](FramedDialog& inner, const char* name) { return e.RunDialog(inner, name); };
        e.RunDialog(dialog, "campaign");
    });
    AddCommands(19707, 19707, [](MissionEditor& e, int32_t) {
        BriefSlideEditor dialog(&e, e.ScenarioFolder(), e.m_services.database);
        dialog.runDialog = [&e](FramedDialog& inner, const char* name) { return e.RunDialog(inner, name); };
        e.RunDialog(dialog, "slides");
    });
    AddCommands(19708, 19708, [](MissionEditor& e, int32_t) { e.OpenCampaignMission(); });
    AddCommands(19710, 19715, [](MissionEditor& e, int32_t command) { e.OpenRecent(static_cast<size_t>(command - 19710)); });
    AddCommands(21000, 21000, [](MissionEditor& e, int32_t) { e.OpenMission(); });
    AddCommands(31000, 31000, [](MissionEditor& e, int32_t) { e.Save(); });
    AddCommands(18600, 18600, [](MissionEditor& e, int32_t) { e.SaveAs(); });
    AddCommands(41000, 41000, [](MissionEditor& e, int32_t) { e.SaveAs(); });
    AddCommands(51000, 51000, [](MissionEditor& e, int32_t) { e.Exit(); });
    AddCommands(401, 402, [](MissionEditor& e, int32_t) { e.Document()->ShowReference(false); });
}

int32_t MissionEditor::handleCommand(int32_t command, intptr_t value)
{
    // The table is searched by the low 16 bits, so its numbers must not exceed 65535; the largest
    // added here is 65000.
    const int32_t id16 = command & 0xFFFF;
    // Messages from the status box are taken without action, whether its id comes in the low or
    // the high half of the command.
    if (id16 == kStatusBox || (command >> 16) == kStatusBox)
        return 1;
    // The panels see the whole command before the table does, so a number that a side panel
    // handles does not reach the rows below.
    if (m_panels && m_panels->HandleCommand(command, static_cast<int32_t>(value)))
        return 1;
    for (const CommandRow& row : m_commands)
        if (id16 >= row.first && id16 <= row.last) {
            // The line is logged before the handler runs, so lines that the handler logs itself,
            // such as those for boxes, follow the command that caused them.
            Log("command " + std::to_string(id16));
            row.handler(*this, id16);
            // Dialogs and commands change formations and groups behind the document's back.
            if (m_document)
                FillDocumentMenus();
            return 1;
        }
    return BaseWindow::handleCommand(command, value);
}

int32_t MissionEditor::WMChar(int32_t code, int32_t kind)
{
    // 9 is Tab, 91 and 93 are the square brackets and 27 is Escape. Tab walks through the objects,
    // the brackets through a route's waypoints.
    switch (code) {
    case 9: SelectNext(); return 1;
    case 91: StepWaypoint(false); return 1;
    case 93: StepWaypoint(true); return 1;
    case 27:
        // Escape closes an open preview first and leaves the tool mode alone in that case. With no
        // preview to close it ends the tool mode.
        if (!ClosePreview(*this))
            m_map->SetEditMode(0);
        return 1;
    case 46:
        // An active mode is ended first, so the key deletes the selection just when no mode is
        // active. From a running tool it takes two presses to delete.
        if (m_map->EditMode() != 0)
            m_map->SetEditMode(0);
        else
            DeleteSelection();
        return 1;
    default: break;
    }
    // Ctrl alone: with Shift as well the key is not the copy or paste key.
    if ((code == 3 || code == 22) && kind == 5) {
        // Codes 3 and 22 are the control characters of Ctrl+C and Ctrl+V. They are sent as the
        // menu's commands, so they take the same way through handleCommand as the items for copy
        // and paste.
        SendWindowCommand(this, code == 3 ? 9950 : 9960, 0);
        return 1;
    }
    return 0;
}

// The four key handlers below share this method, so the reference key can be bound with or without
// Alt, which Windows reports as a system key. Without a hotkey table, or for a key bound to
// something else, the result is 0.
int32_t MissionEditor::KeyCommand(intptr_t keyData, bool down)
{
    HotkeyTable* keys = m_services.hotkeys;
    if (!keys)
        return 0;
    if (keys->BoundCommand(keyData, down) != kReferenceKey)
        return 0;
    m_document->ShowReference(true);
    return 1;
}

int32_t MissionEditor::WMKeyDown(int32_t, intptr_t keyData) { return KeyCommand(keyData, true); }
int32_t MissionEditor::WMSysKeyDown(int32_t, intptr_t keyData) { return KeyCommand(keyData, true); }
int32_t MissionEditor::WMKeyUp(int32_t, intptr_t keyData) { return KeyCommand(keyData, false); }
int32_t MissionEditor::WMSysKeyUp(int32_t, intptr_t keyData) { return KeyCommand(keyData, false); }

MissionEditorServices ProgramEditorServices(GameDatabase* database, bool rgb565)
{
    // Sets up just what comes from the program itself: folders, settings file, database, pixel
    // format and interface lookup. The message box, log, dialog runner, preset password and
    // hotkeys are left for the caller, and the screen has a fallback for each that is absent.
    MissionEditorServices s;
    const InstallFolders& folders = GetInstallFolders();
    s.worldFolder = platform::JoinPath(folders.disc, "world");
    s.settingsPath = platform::JoinPath(folders.root, "editor.ini");
    s.scenarioFolder = ScenarioListFolder();
    s.database = database;
    s.rgb565 = rgb565;
    s.isKnownInterface = [](int32_t classNumber) { return StationListLookup().IsKnownInterface(classNumber); };
    return s;
}

void HandProgramServices(const MissionEditorServices& program, EditorServices& document)
{
    // These three are handed over unchanged because the document uses them itself. The message box
    // and the password reach it through functions of the screen instead, which add logging and the
    // fallbacks.
    document.database = program.database;
    document.rgb565 = program.rgb565;
    document.isKnownInterface = program.isKnownInterface;
}

BaseWindow* MakeMissionEditorScreen(BaseWindow* parent, int32_t width, int32_t height, bool logLines, const std::string& openFile,
                                    const std::string& password)
{
    // The front end's database is the program's own object; the editor opens and closes its
    // ship-based aircraft table while the screen is loaded, as nothing else reads it then.
    auto* database = const_cast<GameDatabase*>(FrontEndDatabase());
    // The parent's layer is preferred and the program's graphics context is the second choice. If
    // neither exists, the 565 format is assumed in the next line.
    GxLayer3Base* layer = parent && parent->layer ? parent->layer : GetGraphicsContext();
    MissionEditorServices s = ProgramEditorServices(database, !layer || layer->PixelMode() == kPixelMode565);
    s.messageBox = [](int32_t, const std::string& text, int32_t captionId, uint32_t type) {
        // ShowMessageBox answers with a button id, while the editor compares with 1. Yes and OK
        // therefore become 1, and every other button becomes 0.
        const int32_t answer = ShowMessageBox(text, EditorText(captionId), type);
        return answer == platform::IDYES || answer == platform::IDOK ? 1 : 0;
    };
    if (logLines)
        s.log = [](const std::string& line) {
            // The closing list reads as the editor tool's.
            const bool listed = line.rfind("object ", 0) == 0 || line.rfind("group ", 0) == 0 || line.rfind("formation ", 0) == 0;
            // Lines that begin with object, group or formation are printed as they are; others get
            // a prefix, so "screen 3" comes out as "editor screen 3". The flush after it makes
            // each line readable at once, even when the output goes to a pipe.
            std::printf("%s%s\n", listed ? "" : "editor ", line.c_str());
            std::fflush(stdout);
        };
    s.presetPassword = password;
    s.hotkeys = Shell().hotkeys;
    auto* editor = new MissionEditor(parent, width, height, std::move(s));
    // A bare name is looked for in the scenario list folder, and anything else is taken as a path.
    // This happens before the screen is loaded for the first time. The editor is returned whether
    // or not the mission could be opened.
    if (!openFile.empty())
        editor->OpenPath(platform::IsBareName(openFile) ? platform::JoinPath(ScenarioListFolder(), openFile) : openFile);
    return editor;
}
namespace {

// At least that many passes for the window and everything on it.
void RaiseRedrawPasses(BaseWindow* window, int32_t passes)
{
    // A window that already has more passes pending keeps them: 3 stays 3 when 2 is asked for, and
    // 0 becomes 2.
    window->redrawCount = std::max(window->redrawCount, passes);
    // Children and overlays are both followed, down through the whole tree. A hidden window is
    // skipped together with everything below it.
    for (WindowList* list : {&window->children, &window->overlays})
        for (size_t i = 0; i < list->Count(); ++i)
            if (BaseWindow* c = list->At(i); c->visible)
                RaiseRedrawPasses(c, passes);
}

} // namespace

void MissionEditor::Draw(int32_t force)
{
    // The background covers the whole screen: a pass that paints it must paint the controls over it,
    // even when their own passes went to frames drawn while the screen was loading (a cursor change
    // draws one).
    if (visible && redrawCount > 0) {
        // The counts are raised before the base class draws, so the controls are due in the same
        // pass as the background. With redrawCount 2, a visible child that had none left gets 2
        // again. When the screen has no pass pending, the children keep their own counts.
        for (size_t i = 0; i < children.Count(); ++i)
            if (BaseWindow* c = children.At(i); c->visible)
                RaiseRedrawPasses(c, redrawCount);
        // The bar's titles are windows of their own, drawn after the screen.
        if (m_bar)
            for (MenuPopUp* title : m_bar->titles)
                if (title->visible)
                    RaiseRedrawPasses(title, redrawCount);
    }
    BaseWindow::Draw(force);
}
