// A whole mission in memory.
#include "Velmora/missions/ScenarioDocument.h"

// Keeps what the Scenario reader delivers, so that a whole mission stays in memory. Entities,
// goals, corridors, stations and labels each become a map object with one pointer set, appended to
// a shared list in the order of the callbacks, while groups, formations and map lines have lists
// of their own. Errors are collected as reports, and the counting methods walk the map objects.
void ScenarioDocument::OnGroup(const char* name, const int32_t values[5], int32_t extra)
{
    ScenarioGroup g;
    g.name = name ? name : "";
    for (int i = 0; i < 5; ++i)
        g.values[i] = values[i];
    g.extra = extra;
    groups.push_back(std::move(g));
}

void ScenarioDocument::OnFormation(const char* name, int32_t leaderHullId)
{
    formations.push_back({name ? name : "", leaderHullId});
}

bool ScenarioDocument::OnEntity(std::unique_ptr<ScenarioEntity> entity)
{
    ScenarioMapObject o;
    o.entity = std::move(entity);
    objects.push_back(std::move(o));
    // False tells the reader that the record was kept, so a driveable one counts as playable.
    return false;
}

void ScenarioDocument::OnTextLabel(std::unique_ptr<ScenarioTextLabel> label)
{
    ScenarioMapObject o;
    o.label = std::move(label);
    objects.push_back(std::move(o));
}

void ScenarioDocument::OnAirCorridor(std::unique_ptr<ScenarioAirCorridor> corridor)
{
    ScenarioMapObject o;
    o.corridor = std::move(corridor);
    objects.push_back(std::move(o));
}

void ScenarioDocument::OnAirStation(std::unique_ptr<ScenarioAirStation> station)
{
    ScenarioMapObject o;
    o.station = std::move(station);
    objects.push_back(std::move(o));
}

void ScenarioDocument::OnMapLines(std::unique_ptr<ScenarioMapLines> lines)
{
    // The lines of several blocks run together in one list; the block borders are not kept.
    mapLines.insert(mapLines.end(), lines->lines.begin(), lines->lines.end());
}

void ScenarioDocument::OnGoal(std::unique_ptr<ScenarioGoal> goal)
{
    ScenarioMapObject o;
    o.goal = std::move(goal);
    objects.push_back(std::move(o));
}

void ScenarioDocument::ReportError(int32_t textId, const char* argument)
{
    reports.push_back({textId, argument ? argument : ""});
}

bool ScenarioDocument::CheckPassword(const char* text)
{
    // Any password is accepted and remembered, so reading never stops on it.
    password = text ? text : "";
    return true;
}

void ScenarioDocument::OnPeaceTimeSide(int32_t side)
{
    // Side 3 sets bit value 8; sides outside 0..7 have no bit and are ignored.
    if (side >= 0 && side < 8)
        peaceTimeSides = static_cast<uint8_t>(peaceTimeSides | (1u << side));
}

int32_t ScenarioDocument::CountEntities(bool isEntity) const
{
    int32_t n = 0;
    for (const ScenarioMapObject& o : objects) {
        if (o.entity && (o.entity->isEntity != 0) == isEntity)
            ++n;
    }
    return n;
}

int32_t ScenarioDocument::CountDriveables() const
{
    int32_t n = 0;
    for (const ScenarioMapObject& o : objects) {
        if (o.entity && o.entity->isEntity && o.entity->driveable)
            ++n;
    }
    return n;
}
