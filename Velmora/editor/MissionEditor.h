// The mission editor's screen (screen 10): the menu bar, the map, the status line and the four
// tool buttons around the one mission being edited, and the table of commands they send.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Pravel/BaseWindow.h"

class ChartTerrain;
class EditBox;
class EditorDocument;
class EditorMap;
class EditorMapObject;
class EditorPlatform;
class FileChooser;
struct EditorServices;
class FramedDialog;
class GameDatabase;
class HotkeyTable;
class Menu;
class MenuPopUp;
class RadioGroup;
class SidePanelSet;
class SimpleButton;
class SolutionManager;

// What the screen needs from the program, handed in once.
struct MissionEditorServices {
    std::string worldFolder;   // the terrain databases
    std::string settingsPath;  // "editor.ini"
    std::string scenarioFolder;
    // The game database; its ship-based aircraft table is open while the screen is loaded.
    GameDatabase* database = nullptr;
    bool rgb565 = true;
    std::function<bool(int32_t classNumber)> isKnownInterface;
    // A message box: text id, the text shown, caption id, buttons (platform::MB_*); 1 for OK or
    // Yes, 0 for No or Cancel.
    std::function<int32_t(int32_t textId, const std::string& text, int32_t captionId, uint32_t type)> messageBox;
    // Runs a modal dialog under its name and answers its result (3 OK, 4 Cancel).
    std::function<int32_t(FramedDialog& dialog, const char* name)> runDialog;
    // Answers the password question of a protected mission when set (development starts).
    std::string presetPassword;
    // The editor's log lines ("command 31000", "mode 1", ...), when wanted.
    std::function<void(const std::string& line)> log;
    // A last say over the document's services before it is made (a tool prints what it reports).
    std::function<void(EditorServices& services)> documentServices;
    // The key bindings: the key bound to 1084 opens the reference page of the selection.
    HotkeyTable* hotkeys = nullptr;
};

class MissionEditor : public BaseWindow {
public:
    enum : int32_t { kMenuBar = 100, kStatusBox = 61000 };

    MissionEditor(BaseWindow* parent, int32_t width, int32_t height, MissionEditorServices services);
    ~MissionEditor() override;

    void loadMemObjects() override;
    void unloadMemObjects() override;
    void WMTimer(TimerEvent* event, uintptr_t userData) override;
    void WMLButtonDown(int32_t, int32_t) override {}
    // Repaints the controls whenever its background is painted.
    void Draw(int32_t force) override;
    int32_t WMChar(int32_t code, int32_t kind) override;
    int32_t WMKeyDown(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMSysKeyDown(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMKeyUp(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMSysKeyUp(int32_t virtualKey, intptr_t keyData) override;
    int32_t handleCommand(int32_t command, intptr_t value) override;

    // The status line, the tool buttons and the menu bar with its titles.
    void ShowControls(bool show);
    void ClearToolSelection();
    // The tool buttons and the mission's menu items follow the document's no-mission flag.
    void EnableMissionCommands();
    void ShowPrompt(const char* text);
    void SetStatusText(const char* text);
    // Mode 1 with a new platform of that type following the pointer until a press places it.
    EditorPlatform* NewPlatform(int32_t type, int32_t depth, int32_t speed);
    // The same with the start values of its category (NewPlatformStart).
    EditorPlatform* NewPlatform(int32_t type);
    bool SaveAs();
    void OpenMission();
    // Opens a mission file as Open does with that path (the development start's --editor-open).
    bool OpenPath(const std::string& path);

    EditorDocument* Document() { return m_document.get(); }
    EditorMap* Map() { return m_map; }
    // The right-hand column's panels; null until the screen's controls are made.
    SidePanelSet* Panels() { return m_panels.get(); }
    Menu* MenuBar() { return m_bar; }
    // A bar menu or submenu by its name, or the map's "test", "test1" and "formation".
    MenuPopUp* FindMenu(const std::string& name);
    // The named formations' menus and the group menu, from the document's lists.
    void FillDocumentMenus();
    SimpleButton* ToolButton(int32_t command);
    const std::string& StatusText() const { return m_status; }
    bool Blinking() const { return m_blink != nullptr; }

    // A command handler for a range of ids; each of the editor's files adds the rows of its commands.
    using CommandHandler = std::function<void(MissionEditor& editor, int32_t command)>;
    void AddCommands(int32_t first, int32_t last, CommandHandler handler);

private:
    struct CommandRow {
        int32_t first, last;
        CommandHandler handler;
    };
    // A menu item: its text, command and hint ids, a separator after it, the menu it opens.
    struct ItemRow {
        int32_t text, command, hint;
        bool separator;
        const char* submenu;
    };
    void BuildControls();
    // A key down: the bound command 1084 opens the reference page (handled whether it opens or not).
    int32_t KeyCommand(intptr_t keyData, bool down);
    MenuPopUp* MakeMenu(const char* name, const std::vector<ItemRow>& rows);
    void BuildMenus();
    void BuildCommandTable();
    // The save-changes question: false when the action is to stop.
    bool AskSaveChanges();
    // The name a written mission is found under again (the packed one for a mission with a password).
    std::string WrittenName(const std::string& path) const;
    int32_t Box(int32_t textId, int32_t captionId, uint32_t type);
    int32_t RunDialog(FramedDialog& dialog, const char* name);
    // The file chooser in that mode and pattern over the scenario folder, prefilled with name; false
    // when cancelled, else path is the chosen file's.
    bool ChooseFile(int32_t mode, const char* pattern, const std::string& name, std::string& path);
    // The chooser's questions go through the screen's boxes, logged and answered as its own.
    void RouteChooserBoxes(FileChooser& chooser);
    void Log(const std::string& line);
    void Exit();
    std::string ScenarioFolder() const;
    // The load-campaign dialog; its mission opens as a campaign mission.
    void OpenCampaignMission();
    void Save();
    // A mission of the older kinds, from the editor's file dialog.
    void ImportMission();
    void DeleteSelection();
    void SelectNext();
    // [ and ]: the previous or next waypoint of the selection's route.
    void StepWaypoint(bool forward);
    void OpenRecent(size_t index);
    void FillRecentMenu();
    void ToggleSide(int32_t side);
    // The map's object, display and formation menus.
    void BuildMapMenus();
    // The bar's and the object menu's items that follow the selection.
    void FollowSelection(EditorMapObject* now);
    void ToggleType(int32_t command);
    // The viewside, View By Type and group items checked as the document's filters stand.
    void FollowFilters();

    MissionEditorServices m_services;
    std::unique_ptr<SolutionManager> m_solution;
    std::unique_ptr<ChartTerrain> m_terrain;
    std::unique_ptr<EditorDocument> m_document;
    EditorMap* m_map = nullptr;
    std::unique_ptr<SidePanelSet> m_panels;
    Menu* m_bar = nullptr;
    std::vector<MenuPopUp*> m_menus;
    std::vector<MenuPopUp*> m_mapMenus;
    MenuPopUp* m_recent = nullptr;
    EditBox* m_statusBox = nullptr;
    std::unique_ptr<RadioGroup> m_tools;
    std::vector<SimpleButton*> m_toolButtons;
    GxImage3* m_menuPanel = nullptr;
    GxImage3* m_menuImage = nullptr;
    GxImage3* m_menuBarImage = nullptr;
    TimerEvent* m_blink = nullptr;
    int32_t m_blinkPhase = 0;
    std::string m_status;
    std::vector<CommandRow> m_commands;
    // The controls were shown when the reference page covered them.
    bool m_controlsCovered = false;
};

// What the program hands the editor: the install's world, "editor.ini" and scenario folder, the game
// database, the station lists' known classes and the 2D layer's pixel format (565 or not). The
// game's screen and the editor tool both take them from here, so the two never differ.
MissionEditorServices ProgramEditorServices(GameDatabase* database, bool rgb565);
// The part of them the document uses, into its services.
void HandProgramServices(const MissionEditorServices& program, EditorServices& document);

// The message box a document's box with that icon is shown as: a question with Yes and No, an
// error or a warning with one OK button; the icon kept.
uint32_t EditorBoxType(uint32_t icon);

// What a new platform of the category starts with: its depth in feet (negative below the
// surface) or altitude, and its speed in knots. The screen's tools and the editor tool give these.
struct NewPlatformValues {
    int32_t depth;
    int32_t speed;
};
NewPlatformValues NewPlatformStart(int32_t category);

// The editor screen of the program, with the log on standard output when asked.
// openFile (a bare name: in the Scenario folder) is opened at once, answering a password
// question with password when it is not empty.
BaseWindow* MakeMissionEditorScreen(BaseWindow* parent, int32_t width, int32_t height, bool logLines, const std::string& openFile,
                                    const std::string& password);
