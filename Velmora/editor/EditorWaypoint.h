// A waypoint of the editor map: a link of a platform's route (tactic or transit path) with its
// leg arrow, leg length and time, and a tactic of its own.
#pragma once
#include <cstdint>
#include <string>

#include "Velmora/editor/EditorTacticArea.h"

class EditorWaypoint : public EditorTacticArea {
public:
    EditorWaypoint(GridView* map, double x, double y);
    // A copy for a new owner at the source's offset from its owner.
    EditorWaypoint(EditorWaypoint& source, EditorMapObject* newOwner, GridView* map);
    ~EditorWaypoint() override;

    int32_t GetKind() override { return kEditorWaypoint; }
    void Draw(GxImage3* target, GridView* view) override;
    void SetPosition(double x, double y) override;
    void MoveLinkEnd(double x, double y) override;
    void SetSelected(int32_t flag) override;
    void SetDepth(int32_t value) override;
    void SetVisibleAll(int32_t visible, int32_t flag) override;
    void WriteToMission(std::string& out) override;
    bool Validate() override;

    void SetPrevious(EditorMapObject* object) { previous = object; }
    void SetNext(EditorMapObject* object);
    void SetHighlight(int32_t flag);
    EditorPlatform* GetOwnerPlatform();
    // The leg to the previous object (measure-to-previous) or to the next; 0 without one.
    double GetLegLength();
    double GetLegTime();
    double GetRouteLength();
    double GetRouteTime();
    void FillRecord(ScenarioWaypoint& out);

    EditorMapObject* previous = nullptr;
    EditorMapObject* next = nullptr;
    EditorMapObject* owner = nullptr;
    int32_t measureToPrevious = 1;
    MapArrow* legArrow = nullptr;
    int32_t highlight = 0;
    double duration = 0;

private:
    // The legs of this waypoint and those before it, following previous links.
    double SumOverRoute(double (EditorWaypoint::*leg)());
    EditorMapObject* LegEnd() { return measureToPrevious ? previous : next; }
};
