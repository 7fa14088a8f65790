// The mission editor's map: the world overview with the area box while no mission area is
// chosen, then the area's chart with the mission's objects, turning presses, moves and releases
// into editing by the edit mode.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Pravel/ChartWindow.h"
#include "Pravel/MapGrid.h"

class DragOutline;
class EditorDocument;
class EditorMapLine;
class EditorMapObject;
class EditorPlatform;
class EditorTacticArea;
class FramedDialog;
class MapRectangle;
class MapSegment;
class MapGeoRect;
class SolutionManager;
struct DemGrid;

// What the map asks of the screen that holds it.
struct EditorMapHost {
    // The mission commands follow the document's no-mission flag.
    std::function<void()> enableMissionCommands;
    // The area confirmation: the formatted position; answers true for OK and sets campaign.
    std::function<bool(const std::string& text, int32_t* campaign)> confirmArea;
    std::function<void(const char* text)> setStatusText;
    // An edit mode's prompt, blinking.
    std::function<void(const char* text)> showPrompt;
    // Releases the pressed tool button.
    std::function<void()> clearTools;
    // Each change of mode, selection, area or view, for the editor's log.
    std::function<void(const std::string& line)> log;
    // The selection changes from old (null for none) to now; the side panels follow it.
    std::function<void(EditorMapObject* old, EditorMapObject* now)> selecting;
    // The side panels show the selected object again, after applying their edits to it when asked.
    std::function<void(EditorMapObject* object, bool apply)> showPanels;
    // A modal dialog of a tool (the minefield's) under its name; 3 for OK.
    std::function<int32_t(FramedDialog& dialog, const char* name)> runDialog;
    // A right click in mode 0 brings up the object menu (true) or the display menu at the
    // screen's point.
    std::function<void(bool objectMenu, int32_t x, int32_t y)> showMenu;
};

// "mapview CX CY MPPX MPPY": the metres of the map's centre pixel and the metres one pixel spans;
// false when the map has no area.
bool MapViewLine(GridView& map, SolutionManager& solution, std::string& line);
// The prebuilt area that stands in where a mission's own area does not load, with its ice of the
// mission's month (May for a month outside 1-12).
bool LoadFallbackArea(SolutionManager& solution, int32_t month);

class EditorMap : public ChartWindow {
public:
    enum : int32_t { kWindowId = 10001 };
    static constexpr double kAreaBoxKm = 1111.2;

    EditorMap(BaseWindow* parent, int32_t x, int32_t y, int32_t w, int32_t h, SolutionManager& solution, ChartTerrain* terrain,
              std::string worldFolder);
    ~EditorMap() override;

    void SetDocument(EditorDocument* document, EditorMapHost host);

    void loadMemObjects() override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    void WMLButtonUp(int32_t x, int32_t y) override;
    void WMMouseMove(int32_t x, int32_t y) override;
    void WMRButtonDown(int32_t x, int32_t y) override;
    void WMMouseEnter(BaseWindow* previous, int32_t x, int32_t y) override;
    void WMMouseLeave(BaseWindow* next) override;
    // The grid lines, under the map's objects while the grid-line switch is on.
    void DrawUnderlay(GxImage3* target) override { DrawGrid(target); }
    // The letter keys of the map widget are off in the editor.
    int32_t WMChar(int32_t, int32_t) override { return 0; }

    // The world overview, the area box, no mission. False (after text 1) when the overview does
    // not load: the map then shows nothing and takes no clicks.
    bool EnterAreaChoice(bool clearDocument);
    // Loads the area at the document's position (the fallback area when it does not load).
    void LoadMissionArea();
    // The terrain manager's area (loaded already) on the map: no mission flag, no area box.
    void ShowLoadedArea(int32_t sampleStep);
    // The right click's choice without its dialog: the area at a pixel of the overview.
    void ChooseAreaAt(int32_t x, int32_t y);

    // Modes: 0 select and drag, 1 the new platform follows the pointer, 2 the selection's new
    // tactic placed by a press, 13 an air station of the selection, 14 the far end of a platform's
    // corridor, 15 place a goal marker, 16 a goal about the source object; further tools add their
    // own. keep: the tool's work is done and stays; without it a tactic chosen but not placed goes.
    void SetEditMode(int32_t mode, bool keep = false);
    int32_t EditMode() const { return m_mode; }
    // The object made by a tool button, placed by the next press (mode 1).
    void SetCurrentObject(EditorMapObject* object);
    void Select(EditorMapObject* object);
    // The press's pick at a pixel: the object hit is selected; with Shift it joins a non-empty
    // multi-selection (a selection other than it joins too); a member hit stays, or with End
    // leaves. False when nothing was hit.
    bool HitTest(int32_t x, int32_t y, bool shift, bool end);
    void ClearMultiSelection();
    // Every member of the multi-selection by the grid offset from the press point to (x, y),
    // which becomes the press point.
    void MoveMultiSelection(int32_t x, int32_t y);

    // The pointer's grid point, wrapped on wrapping axes.
    void PointerGrid(int32_t x, int32_t y, double* gx, double* gy) const;
    // The first object in list order whose pick square holds the pixel; null when none.
    EditorMapObject* ObjectAt(int32_t x, int32_t y);
    bool HasOverview() const { return m_world != nullptr; }
    bool InAreaChoice() const;
    void LogView();

    // The area confirmation's choice: the mission belongs to a campaign.
    bool campaignMission = false;

    // The scale bar switch of the display menus: shown with a mission area, never on the overview.
    void ShowScaleBar(bool on);
    bool ScaleBarWanted() const { return m_scaleBarWanted; }

    // Half the size of the square a press may move in before it drags (3 with small icons).
    int32_t DragSlop() const;

    // The tools that span several presses (EditorMapTools.cpp): their preview items go when
    // their mode ends.
    void ClearPreviewObjects();
    void CancelCorridor();
    void CancelMapLine();
    // The platform's corridor whose far end still follows the pointer goes with its mode.
    void DropPlacingCorridor();
    // Mode 14 with a new corridor of the platform, its far end following the pointer until a
    // press places it; false after message 657 when the platform has four corridors already.
    bool StartPlatformCorridor(EditorPlatform& platform);

private:
    void PlaceCurrent(double gx, double gy);
    // Press, move and release of modes 2, 4, 6, 7, 9-12, 14 and 18; false for a mode not theirs.
    bool ToolPress(int32_t x, int32_t y, double gx, double gy);
    bool ToolMove(int32_t x, int32_t y, double gx, double gy);
    void ToolRelease();
    void SelectInBand();
    void SelectPlatformChildren(EditorTacticArea* object);
    void LayMinefield();
    void PlaceCorridorPoint(double gx, double gy);
    // The far end of the platform's corridor being placed, carried on to the grid's edge.
    void PlaceCorridorEnd(double gx, double gy);
    void SetPatternArea(int32_t x, int32_t y, double gx, double gy);
    void PreviewPattern(double gx, double gy);
    void AddMapLinePoint(double gx, double gy);
    void PlaceTemplate(int32_t mode, double gx, double gy);
    void PreviewRectangle(double x1, double y1, double x2, double y2);

    SolutionManager& m_solution;
    std::string m_worldFolder;
    EditorDocument* m_document = nullptr;
    EditorMapHost m_host;
    std::unique_ptr<DemGrid> m_world;
    MapGrid m_worldGrid{}, m_areaGrid{};
    MapGeoRect* m_areaBox = nullptr;
    EditorMapObject* m_current = nullptr;
    int32_t m_mode = 0;
    bool m_dragPending = false, m_dragStarted = false, m_dragMoved = false;
    int32_t m_pressX = -1, m_pressY = -1;

    // The area tools' state.
    MapRectangle* m_previewRectangle = nullptr;
    MapSegment* m_patternLine = nullptr;
    MapSegment* m_pentagon[5] = {};
    DragOutline* m_corridorPreview = nullptr;
    EditorMapLine* m_currentLine = nullptr;
    // The minefield's press and current pixels while its band runs.
    int32_t m_bandPressX = -1, m_bandPressY = -1, m_bandX = -1, m_bandY = -1;
    bool m_bandActive = false;
    // The selection band: left, top, right, bottom pixels, -1 when none.
    int32_t m_selectBand[4] = {-1, -1, -1, -1};
    bool m_selectBandActive = false;
    double m_corridorX = -1, m_corridorY = -1;
    bool m_scaleBarWanted = true;
};
