#include "Velmora/editor/StatementDocumentLists.h"

#include <cstring>
#include <utility>
#include <vector>

#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorGoalMarker.h"
#include "Velmora/editor/EditorPlatform.h"
#include "Velmora/editor/MissionHeaderReader.h"
#include "Velmora/frontend/Campaign.h"
#include "platform/Paths.h"

namespace {

std::vector<StatementItem> Platforms(EditorDocument* document, bool driveableOnly)
{
    std::vector<StatementItem> items;
    if (!document)
        return items;
    document->objects.PushCursor();
    document->objects.Rewind();
    while (EditorMapObject* o = document->objects.Next())
        if (o->GetKind() == kEditorPlatform) {
            auto* p = static_cast<EditorPlatform*>(o);
            if (!driveableOnly || p->driveable)
                items.push_back({p->GetName() ? p->GetName() : "", p->hullId});
        }
    document->objects.PopCursor();
    return items;
}

std::vector<StatementItem> OwnGoals(EditorDocument* document)
{
    std::vector<StatementItem> items;
    if (!document)
        return items;
    document->objects.PushCursor();
    document->objects.Rewind();
    while (EditorMapObject* o = document->objects.Next())
        if (o->GetKind() == kEditorGoalMarker) {
            auto* g = static_cast<EditorGoalMarker*>(o);
            items.push_back({g->goal.name, g->goal.id});
        }
    document->objects.PopCursor();
    return items;
}

// Another mission of the scenario folder; a name that is not a bare file name reads nothing.
std::vector<StatementItem> MissionGoals(EditorDocument* document, const std::string& folder, const std::string& mission)
{
    std::vector<StatementItem> items;
    if (!platform::IsBareName(mission))
        return items;
    MissionHeaderReader reader;
    if (document)
        reader.SetDatabase(document->Services().database);
    reader.Load(platform::JoinPath(folder, mission).c_str(), false);
    reader.goals.Rewind();
    while (ScenarioGoal* g = reader.goals.Next())
        items.push_back({std::string(g->name, strnlen(g->name, sizeof g->name)), g->id});
    return items;
}

} // namespace

StatementLists DocumentStatementLists(std::function<EditorDocument*()> document, std::string scenarioFolder)
{
    StatementLists lists;
    lists.platforms = [document] { return Platforms(document(), false); };
    lists.driveable = [document] { return Platforms(document(), true); };
    lists.goals = [document, scenarioFolder](const std::string& mission) {
        return mission.empty() ? OwnGoals(document()) : MissionGoals(document(), scenarioFolder, mission);
    };
    lists.campaignMode = [document] {
        EditorDocument* d = document();
        return d && d->campaign;
    };
    lists.campaignMissions = [document, scenarioFolder] {
        std::vector<StatementItem> items;
        EditorDocument* d = document();
        Campaign campaign;
        if (!d || !d->campaign || !platform::IsBareName(d->campaignFile) ||
            !campaign.Read(platform::JoinPath(scenarioFolder, d->campaignFile)))
            return items;
        for (size_t k = 0; k < campaign.scenarios.size(); ++k)
            items.push_back({campaign.scenarios[k].scenario, static_cast<int32_t>(k)});
        return items;
    };
    return lists;
}
