// Air operations on the editor map: air corridors (a band between two endpoints with a width,
// a direction, an altitude band and aircraft), alone or a platform's, and air stations (a
// patrol position of a host platform's aircraft).
#pragma once
#include <cstdint>
#include <string>

#include "Utils/CursorList.h"
#include "Velmora/editor/EditorMapObject.h"

class EditorPlatform;
class DragOutline;
class MapSegment;
struct ScenarioAirCorridor;
struct ScenarioAirStation;

struct CorridorAircraft {
    int32_t entity = 0;
    int32_t count = 0;
};

class EditorAirCorridor : public EditorMapObject {
public:
    static constexpr int32_t kMaxAircraft = 5;

    // A corridor anchored at (x, y), a platform's when owner is given.
    EditorAirCorridor(GridView* map, double x, double y, EditorPlatform* owner = nullptr);
    // A copy for newOwner anchored at (x, y): endpoints at the source's offsets, a new name and
    // outline, the default altitude band and no aircraft.
    EditorAirCorridor(EditorAirCorridor& source, GridView* map, EditorPlatform* newOwner, double x, double y);
    ~EditorAirCorridor() override;

    int32_t GetKind() override { return kEditorAirCorridor; }
    void Draw(GxImage3* target, GridView* view) override;
    void SetPosition(double, double) override {}
    void SetSelected(int32_t flag) override;
    const char* GetName() override { return name.c_str(); }
    bool HitTest(GridView* map, int32_t x, int32_t y) override;
    void WriteToMission(std::string& out) override;
    void SetVisibleAll(int32_t visible, int32_t flag) override;

    void SetEndpoints(double x1, double y1, double x2, double y2);
    void GetEndpoints(double* x1, double* y1, double* x2, double* y2) const;
    // Both ends moved by (dx, dy): the owner platform moved.
    void Shift(double dx, double dy);
    void SetWidth(int32_t width);
    // 0 without an outline.
    int32_t GetWidth() const { return m_hasOutline ? m_width : 0; }
    void SetDirection(int32_t direction);
    // -1 without an outline.
    int32_t GetDirection() const { return m_hasOutline ? m_direction : -1; }
    bool HasOutline() const { return m_hasOutline; }
    // The drawn shape: the centre line, its end squares and the two sides; null until the ends are set.
    DragOutline* Outline() const { return m_outline; }
    // The platform is going away: the corridor no longer names it.
    void ForgetOwner() { owner = nullptr; }

    void FillRecord(ScenarioAirCorridor& out);

    std::string name;
    int32_t secondValue = 0;
    EditorPlatform* owner = nullptr;
    int32_t lowAltitude = 15000;
    int32_t highAltitude = 30000;
    int32_t panelPage = 0;
    CursorList<CorridorAircraft> aircraft{true};

private:
    double m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0;
    bool m_hasOutline = false;
    int32_t m_width = 10;
    int32_t m_direction = 1;
    DragOutline* m_outline = nullptr;
};

struct StationAircraft {
    int32_t entity = 0;
    int32_t count = 0;
    int32_t value = 0;
    int32_t spare = 0;
};

class EditorAirStation : public EditorMapObject {
public:
    // A station of host at (x, y); an empty one (host null) is what a mission file fills in.
    EditorAirStation(GridView* map, EditorPlatform* host, double x, double y);
    // A copy for newHost at (x, y).
    EditorAirStation(GridView* map, EditorPlatform* newHost, EditorAirStation& source, double x, double y);
    ~EditorAirStation() override;

    int32_t GetKind() override { return kEditorAirStation; }
    void Draw(GxImage3* target, GridView* view) override;
    void SetPosition(double x, double y) override;
    const char* GetName() override { return name.c_str(); }
    void MoveLinkEnd(double x, double y) override;
    void WriteToMission(std::string& out) override;
    bool Validate() override;
    void SetVisibleAll(int32_t visible, int32_t flag) override;

    // The host and its hull id; the caller adds the station to the host's list.
    void SetHost(EditorPlatform* host);
    // The host is going away without giving anything back.
    void ForgetHost();
    EditorPlatform* GetHost() const { return m_host; }
    // The altitude against the ground and the aircraft's ceiling; false after message 553.
    bool CheckAircraftAltitude(int32_t entity);

    void FillRecord(ScenarioAirStation& out);

    std::string name;
    int32_t hostHullId = -1;
    int32_t loadout1 = 9;
    int32_t loadout2 = 9;
    StationAircraft first;
    StationAircraft second;

private:
    void MoveHostLink();

    EditorPlatform* m_host = nullptr;
    MapSegment* m_link = nullptr;
};
