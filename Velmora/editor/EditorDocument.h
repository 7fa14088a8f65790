// The mission being edited: the editor's single document with its object list, groups, named
// formations, selection lists and the services (terrain, database, message boxes) its objects use.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Utils/CursorList.h"
#include "Velmora/editor/EditorGroup.h"
#include "Velmora/editor/EditorMapObject.h"
#include "Velmora/editor/EditorSettings.h"
#include "Velmora/missions/Scenario.h"

class EditorAirCorridor;
class EditorDocument;
class EditorGoalMarker;
class EditorPlatform;
class EditorTacticArea;
class EditorWaypoint;
struct ScenarioWaypoint;
class GameDatabase;
class GridView;
class SolutionManager;
class ThreeDPreview;
class ReferenceScreen;
class ScenarioTree;
class BaseWindow;

// The look of the document's message boxes: an error or a warning has one OK button, a question
// Yes and No.
enum : uint32_t {
    kEditorIconError = 0x10,
    kEditorIconQuestion = 0x20,
    kEditorIconWarning = 0x30,
};

// What the document's objects need from the program, handed in once.
struct EditorServices {
    SolutionManager* solution = nullptr;
    const GameDatabase* database = nullptr;
    // A message box with the text id, the text as shown (formatted), the caption's text id and
    // the icon; answers 1 for OK or Yes, 0 for No.
    std::function<int32_t(int32_t textId, const std::string& text, int32_t captionId, uint32_t icon)> messageBox;
    // Whether a class number has a crew-station list.
    std::function<bool(int32_t classNumber)> isKnownInterface;
    // The password of a packed mission being opened; false when the user cancelled.
    std::function<bool(std::string& password)> askPassword;
    // Loads the mission area the document's header names (latitude, longitude, month, grid and
    // terrain names); its thumbnail goes into the document's bitmap when the area renders one.
    std::function<void(EditorDocument& document)> loadArea;
    // Each error the reader reports while a mission opens, and whether the document showed it.
    std::function<void(int32_t code, const std::string& argument, bool shown)> onReport;
    // The 2D layer's 16-bit format: the thumbnail's palette words follow it.
    bool rgb565 = true;
    // Each file the writer writes, with its size.
    std::function<void(const std::string& path, int64_t bytes)> onFile;
    // The named formations or the groups changed: their menus follow.
    std::function<void()> listsChanged;
    // The view filters (sides, types, groups) changed behind the screen's menus: their checks follow.
    std::function<void()> filtersChanged;
    // The whole mission was replaced (emptied, or loaded from a file): what shows all of it
    // shows it again.
    std::function<void()> contentsReplaced;
    // The editor screen around the document, when there is one: a selection made as a click makes
    // it (the side panels apply their edits to the old object and show the new one), the side
    // panels' pending edits applied to the selection, and the tool mode left.
    std::function<void(EditorMapObject* object)> select;
    std::function<void()> applyPanels;
    std::function<void()> leaveToolMode;
    // The screen's own controls (menu bar, status line, tool buttons) covered by the reference page
    // (true) and given back as they were (false).
    std::function<void(bool covered)> coverControls;
};

struct EditorFormation {
    std::string name;
    EditorPlatform* leader = nullptr;
};

class EditorDocument : public Scenario {
public:
    EditorDocument(GridView* map, EditorServices services);
    ~EditorDocument();
    EditorDocument(const EditorDocument&) = delete;
    EditorDocument& operator=(const EditorDocument&) = delete;

    GridView* GetMap() const { return m_map; }
    const EditorServices& Services() const { return m_services; }

    // "editor.ini": read from path now, written there when the document goes.
    void ReadSettings(const std::string& path);
    bool WriteSettings();
    // A recent mission name, first (or last while reading); the recent-files menu follows.
    void AddRecentFile(const std::string& name, bool atEnd);

    // Empties the mission: objects, groups, formations, texts, password and the family's
    // counters; the mission settings (month, sea state, ...) stay.
    void Clear();

    // Opens a mission through the game's reader (a packed one asks for its password first); the
    // base load's result. allowLegacy: an old mission imported, named NAME.mu afterwards.
    bool Load(const char* path, bool allowLegacy) override;
    // The same for a mission already in memory (packed: imploded bytes), without asking.
    bool LoadFromMemory(const void* data, size_t size, const char* path, bool packed, bool allowLegacy);

    // The whole mission text as a save writes it.
    std::string BuildMissionText();
    // Writes the mission under path: with a password packed from memory (NAME.mu becomes
    // NAME.mup, NAME.mc NAME.mcp, any other extension .mup), else as text (NAME.mup becomes
    // NAME.mu); no other file is written or removed. A file the user did not name is replaced
    // only after question 167. The side panels' pending edits are applied first. The path written
    // becomes path, and the document's name once the file is written. False (the document's name
    // unchanged) when the question was answered No, or after message 388 naming the file and why.
    bool WriteMission(std::string& path);
    // The file a save under path writes: NAME.mup for NAME.mu (NAME.mcp for NAME.mc) with a
    // password, the unpacked name without one.
    std::string SavedPath(const std::string& path) const;
    // The side panels' pending edits applied and the tool mode left; then every object valid and
    // no two of a kind named alike; false with the culprit selected (its panel shown).
    bool CheckBeforeSave();
    // The object becomes the selection as a click makes it, where there is a screen to show it.
    void SelectObject(EditorMapObject* object);
    // Distinct sides 0-7 among the platforms, and the driveable platforms.
    void CountSides(int32_t* sides, int32_t* driveables);
    // The start hour changed: the goals' times and the launch times of aircraft launched at a
    // time move by the change; a time that would become negative keeps its value.
    void ShiftTimes(int32_t newHour, int32_t oldHour);

    // Record callbacks of the reader.
    void OnLatLong() override;
    void OnGroup(const char* name, const int32_t values[5], int32_t extra) override;
    void OnFormation(const char* name, int32_t leaderHullId) override;
    void OnFormationByName(const char* name, const char* leaderName) override;
    bool OnEntity(std::unique_ptr<ScenarioEntity> entity) override;
    void OnTextLabel(std::unique_ptr<ScenarioTextLabel> label) override;
    void OnAirCorridor(std::unique_ptr<ScenarioAirCorridor> corridor) override;
    void OnAirStation(std::unique_ptr<ScenarioAirStation> station) override;
    void OnMapLines(std::unique_ptr<ScenarioMapLines> lines) override;
    void OnGoal(std::unique_ptr<ScenarioGoal> goal) override;
    void ReportError(int32_t code, const char* argument) override;
    bool CheckPassword(const char* password) override;
    void OnPeaceTimeSide(int32_t side) override;

    // Subgroups under their parents; a parent missing, or a link that would close a loop, is
    // reported (13012) and left out.
    void LinkGroups();
    // Whether goal's id is met following the parent ids upward from other.
    bool IsGoalAncestor(EditorGoalMarker* goal, EditorGoalMarker* other);
    void ClearGoalParent(int32_t id);
    EditorGoalMarker* FindGoal(int32_t id);
    EditorPlatform* FindPlatformByName(const std::string& name);
    void RegisterNames();

    void AddObject(EditorMapObject* object);
    // A map line: into the object list and the list the MAPLINES block is written from.
    void AddMapLine(EditorMapObject* line);
    // Out of the object list, the clipboard, the multi-selection and the map lines (nothing is
    // deleted).
    void UnlinkObject(EditorMapObject* object);
    // RemoveReferences, out of every list, deleted (with what hangs on it).
    void DeleteObject(EditorMapObject* object);
    void DeleteAllObjects();
    EditorPlatform* FindPlatformById(int32_t hullId);

    EditorGroup* FindGroup(int32_t id);
    void AddGroup(EditorGroup* group);
    void AddToGroup(int32_t groupId, EditorMapObject* object);

    // A named formation led by leader (its formation name takes the name); its number from 1.
    int32_t AddFormation(const std::string& name, EditorPlatform* leader);
    // Forgets the formation entries a leader heads (the leader is going away).
    void RemoveFormationOf(EditorPlatform* leader);

    // Copy and paste (EditorSelection.cpp). The clipboard takes the selection, or without one
    // the multi-selection.
    void Copy();
    // Copies of the clipboard's platforms and goal markers with what hangs on them, the first at
    // the grid point and the others at their offsets from it. An aircraft is pasted with its copied
    // host or leader; one whose host is not copied takes an aircraft of the host, and without one
    // left there is message 679 and no copy.
    void Paste(double gx, double gy);

    // The view filters, as the screen's viewside (sides 0-8) and View By Type items check them;
    // types in the items' order: categories 2, 3, 1, 6, 7, then goal markers.
    static constexpr int32_t kTypeCategories[5] = {2, 3, 1, 6, 7};
    bool sideChecked[9] = {true, true, true, true, true, true, true, true, true};
    bool typeChecked[6] = {true, true, true, true, true, true};
    // A category out of the items' list never shows by type.
    bool IsTypeChecked(int32_t category) const;
    bool IsSideChecked(int32_t side) const { return side >= 0 && side <= 8 && sideChecked[side]; }
    // Whether the side and type filters and the platform's group let it show.
    bool FiltersShow(const EditorPlatform& p) const;
    // No group: true; a group id naming no group: false.
    bool IsGroupVisible(int32_t groupId) const;

    // Side n's platforms (with the air corridors for side 8) shown as far as their type and group
    // let them, or hidden; the side's check takes the state.
    void ShowSide(int32_t side, bool visible);
    void ShowPlatformType(bool visible, int32_t category);
    void ShowGoalMarkers(bool visible);
    // The tactic display switch flipped: every platform's route, box and transit path shown or
    // hidden with it (a hidden platform's stay hidden); the new state.
    int32_t ToggleTactics();
    // The 3D preview (ThreeDPreview.cpp): the window made on the editor screen, concealed; the
    // selected platform's model full screen (false, after box 1039, without a model) and back.
    void CreatePreview(BaseWindow* screen);
    bool ShowPreview(bool show);
    bool LoadPreviewModel(EditorPlatform* platform);
    void CreatePreviewModel(EditorPlatform* platform);
    void ReleasePreviewModel(EditorPlatform* platform);
    ThreeDPreview* preview = nullptr;
    // The reference book (EditorReference.cpp): its own screen on the editor screen, concealed; the
    // selected platform's page (the index with no platform selected) over the whole screen in place
    // of the map and the 3D preview, with the keys, and back as they were. Opening answers false and
    // changes nothing for a platform the database lacks or while the page shows; closing answers
    // false while it does not.
    void CreateReference(BaseWindow* screen);
    bool ShowReference(bool on);
    bool ReferenceShown() const;
    ReferenceScreen* reference = nullptr;
    // The side column's tree while it exists; its remembered choices go with the mission.
    ScenarioTree* scenarioTree = nullptr;

    // Base and trailing number of an object's name, as new names continue the numbering.
    void SplitNameNumber(EditorMapObject* object, const std::string& name, std::string& base, int32_t& number);

    // A message box through the program; the text is text id's, formatted with the arguments
    // when its conversions are exactly kinds ('d' int, 's' text).
    int32_t ShowMessage(int32_t textId, int32_t captionId, uint32_t icon, const char* kinds = "", ...);

    // Grid and metres through the area's terrain; false without an area.
    bool CellToMetres(double column, double row, double* x, double* y) const;
    bool MetresToCell(double x, double y, double* column, double* row) const;
    void GetGridBounds(double* maxX, double* maxY) const;
    // A grid point moved into the area: to metres, each axis clamped to 0 .. the maximum, back.
    void ClampToArea(double* column, double* row) const;
    double TerrainElevation(double column, double row) const;
    double GroundHeight(double column, double row) const;

    EditorSettings settings;
    CursorList<EditorMapObject> objects;
    CursorList<EditorMapObject> clipboard;
    CursorList<EditorMapObject> multiSelection;
    CursorList<EditorMapObject> mapLines;
    CursorList<EditorGroup> groups{true};
    std::vector<EditorFormation> formations;
    EditorMapObject* selection = nullptr;
    // The platform the object menu's item was chosen for, while its tool waits for the press that
    // places what hangs on it (a goal about it, an aircraft it launches).
    EditorMapObject* sourceObject = nullptr;
    // A platform's corridor whose far end follows the pointer until a press places it.
    EditorAirCorridor* placingCorridor = nullptr;
    int32_t tacticDisplay = 1;
    int32_t modified = 0;
    int32_t noMission = 1;

    std::string fileName;
    // An import has no file of its own yet: fileName is only the name its first Save offers.
    bool fileNameOffered = false;
    std::string password;
    uint8_t atWar[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    int32_t highestGoalId = 0;
    // The area the last load asked for did not load: the fallback grid stands in.
    bool areaFallback = false;
    // The picture of the mission area rendered when the area loaded, in the 2D layer's format;
    // written in place of the BITMAP the mission was read with.
    std::unique_ptr<ScenarioBitmap> thumbnail;
    // Renders the thumbnail from the terrain manager's area (none without one).
    void RenderThumbnail();

    // A mission of a campaign: the campaign's file (in the scenario folder) and the mission's index
    // in it. Completion rows then name the campaign's other missions.
    void SetCampaign(const std::string& file, int32_t index);
    bool campaign = false;
    std::string campaignFile;
    int32_t campaignMission = -1;

    // Serials of objects destroyed since the owner last emptied it (tools print them).
    std::vector<int32_t> destroyed;
    int32_t nextSerial = 1;

private:
    bool FinishLoad(bool loaded, bool allowLegacy);
    void CopyWaypointRecord(EditorTacticArea* owner, EditorPlatform* platform, CursorList<EditorWaypoint>& list, ScenarioWaypoint& record, int32_t depthLeft);
    void ResolveReferences();

    // Platforms read with a formation leader's hull id, resolved after the load.
    std::vector<std::pair<EditorPlatform*, int32_t>> m_pendingLeaders;
    GridView* m_map;
    // What the reference page covered, shown again when it closes.
    bool m_mapUnderReference = false, m_previewUnderReference = false;
    std::string m_settingsPath;
    EditorServices m_services;
};

// The editor's single document, or null while there is none.
EditorDocument* GetEditorDocument();
