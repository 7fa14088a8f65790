// A mission goal on the editor map: a position with an optional radius circle, the goal record
// the GOAL block carries, and an optional platform the goal is about; written as a GOAL block.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Velmora/editor/EditorMapObject.h"
#include "Velmora/missions/ScenarioRecords.h"

class EditorPlatform;
class MapCircle;
class MapSegment;

// What a goal makes when it fires: a platform entity and a count, or (entity 0) a group.
struct GoalCreation {
    int32_t entity = 0;
    int32_t value = 0; // the count, or the group id
};

class EditorGoalMarker : public EditorMapObject {
public:
    EditorGoalMarker(GridView* map, double x, double y);
    // A copy of source at (x, y), on the source's platform when attach is set and it has one.
    EditorGoalMarker(EditorGoalMarker& source, GridView* map, double x, double y, bool attach);
    ~EditorGoalMarker() override;

    int32_t GetKind() override { return kEditorGoalMarker; }
    void Draw(GxImage3* target, GridView* view) override;
    void SetPosition(double x, double y) override;
    const char* GetName() override;
    void MoveLinkEnd(double x, double y) override { UpdateLink(x, y); }
    void WriteToMission(std::string& out) override;
    bool Validate() override;
    void SetVisibleAll(int32_t visible, int32_t flag) override;
    void RemoveReferences() override;

    void SetRadius(double radius);
    void SetGoalType(int32_t type);
    void AttachToPlatform(EditorPlatform* platform);
    // The attached platform moved to (x, y).
    void UpdateLink(double x, double y);
    // Forgets the platform without touching it (it is going away).
    void DetachFromPlatform();
    EditorPlatform* GetPlatform() const { return m_platform; }
    bool HasCircle() const { return m_circle != nullptr; }

    // The GOAL record the shared writer writes, the position in metres.
    void FillRecord(ScenarioGoal& out);

    Goal goal;
    std::vector<GoalCreation> creations;
    int32_t groupId = -1;
    uint8_t scriptChecked = 0;
    uint8_t usesScript = 0;
    // The goal panel's page this goal was left on.
    int32_t panelPage = 0;

private:
    void PlaceCircle();
    void DeleteCircle();

    MapCircle* m_circle = nullptr;
    MapSegment* m_link = nullptr;
    EditorPlatform* m_platform = nullptr;
    std::string m_displayName;
};

// Every value and text of a goal record (the creations excepted).
void CopyGoalValues(Goal& to, const Goal& from);

// Rewrites a goal script so that "CompletedGoal" calls naming goal id read 0 instead, keeping
// the script's length: only whole numbers followed two characters later by ')' change.
// Id 0 (a goal never renumbered away from) changes nothing. True when something changed.
bool ClearGoalIdInScript(std::string& script, int32_t id);
