// The mission being edited: the editor's single document with its object list, groups, named
// formations, selection lists and the services (terrain, database, message boxes) its objects use.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Utils/CursorList.h"
#include "Velmora/editor/EditorGroup.h"
#include "Velmora/editor/EditorMapObject.h"
#include "Velmora/editor/EditorSettings.h"

class EditorPlatform;
class GameDatabase;
class GridView;
class SolutionManager;

enum : uint32_t {
    kEditorIconError = 0x10,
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
};

struct EditorFormation {
    std::string name;
    EditorPlatform* leader = nullptr;
};

class EditorDocument {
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

    // Empties the mission: objects, groups, formations and the family's counters.
    void Clear();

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

    // The view-by-type filter of a category; every type shows until the screen keeps filters.
    bool IsTypeChecked(int32_t) const { return true; }
    void CreatePreviewModel(EditorPlatform*) {}
    void ReleasePreviewModel(EditorPlatform*) {}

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
    int32_t tacticDisplay = 1;
    int32_t modified = 0;
    int32_t noMission = 1;

    // Serials of objects destroyed since the owner last emptied it (tools print them).
    std::vector<int32_t> destroyed;
    int32_t nextSerial = 1;

private:
    GridView* m_map;
    std::string m_settingsPath;
    EditorServices m_services;
};

// The editor's single document, or null while there is none.
EditorDocument* GetEditorDocument();
