// Objects that carry a tactic: a search box beside or around the object, or a chain of tactic
// waypoints in pattern order, written as the TACTIC, TACTICTARGET and BOX lines.
#pragma once
#include <cstdint>
#include <string>

#include "Utils/CursorList.h"
#include "Velmora/editor/EditorMapObject.h"

class EditorPlatform;
class EditorWaypoint;
class MapArrow;
class MapRectangle;
struct ScenarioWaypoint;

enum : int32_t {
    kTacticNone = 11,
    kTacticNoneFixed = 12, // buildings, mines and category 13
};
bool IsBoxTactic(int32_t code);
bool IsWaypointTactic(int32_t code);
// Patterns whose last waypoint leads back to the object.
bool IsClosedTactic(int32_t code);

class EditorTacticArea : public EditorMapObject {
public:
    EditorTacticArea(GridView* map, double x, double y);
    ~EditorTacticArea() override;

    virtual void UpdateTacticGraphics();
    virtual void CreateTacticGraphics();
    virtual void SetTacticVisible(int32_t visible);
    virtual void RemoveWaypoint(EditorWaypoint* waypoint);

    void ClearTactic();
    // Corners in grid units, kept as offsets from the position.
    void SetBox(double x1, double y1, double x2, double y2);
    bool SetBoxFromView(int32_t pixelX, int32_t pixelY);
    // The box toward a grid point: centred for codes 0 and 2, from the object to it otherwise.
    bool SetBoxFromGrid(double gx, double gy);
    // Four waypoints toward (a, b) in the tactic's pattern, or the transit form.
    void CreatePatternWaypoints(CursorList<EditorWaypoint>& list, double a, double b, bool transit);
    EditorWaypoint* AddTacticWaypoint(double x, double y);
    EditorWaypoint* InsertWaypointBefore(EditorWaypoint* w, CursorList<EditorWaypoint>* other);
    EditorWaypoint* InsertWaypointAtStart();
    bool CanRemoveWaypoint(EditorWaypoint* w);
    EditorWaypoint* GetFirstTacticWaypoint() { return tacticWaypoints.First(); }
    EditorWaypoint* GetLastTacticWaypoint() { return tacticWaypoints.Last(); }
    bool HasTacticWaypoints() { return tacticWaypoints.Count() > 0; }
    void AppendWaypoint(EditorMapObject* owner, CursorList<EditorWaypoint>& list, EditorWaypoint* waypoint);
    // The tactic as the record the shared writer writes: code, target, box in metres, waypoints.
    void FillTactic(int32_t& code, int32_t (&target)[2], double (&boxOut)[4], CursorList<ScenarioWaypoint>& waypoints);
    void WriteTactic(std::string& out);
    void SetTacticTarget(EditorPlatform* target, int32_t kind);
    // Whether this object is a submarine's, or a waypoint on a submarine's route.
    bool OnSubmarine();

    int32_t tacticCode = kTacticNone;
    EditorPlatform* tacticTarget = nullptr;
    int32_t targetKind = 0;
    int32_t targetHullId = -1;
    CursorList<EditorWaypoint> tacticWaypoints;
    double box[4] = {0, 0, 0, 0};
    MapArrow* arrow = nullptr;
    MapRectangle* boxOutline = nullptr;

protected:
    // Each waypoint of the list out of the list and the document's lists, then deleted.
    static void DeleteWaypoints(CursorList<EditorWaypoint>& list);
    void DeleteArrow();
    void SetArrowTo(double x, double y);
    // The box outline at the position plus the corners, made when missing.
    void PlaceBoxOutline();
};
