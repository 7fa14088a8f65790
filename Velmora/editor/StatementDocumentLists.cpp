/*
 * Supplies the statement editor with the platforms, goals and campaign missions a row can name, as
 * pairs of shown text and number. DocumentStatementLists wraps each question in a callback that
 * asks for the current document when it runs, so no list is kept between calls. Lists over the
 * open mission walk its objects, while those over a campaign or another mission read a file from
 * the scenario folder each time. With no document open, the lists drawn from it come out empty.
 */
#include "Velmora/editor/StatementDocumentLists.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Velmora/editor/EditorDialogFrame.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorGoalMarker.h"
#include "Velmora/editor/EditorPlatform.h"
#include "Velmora/editor/MissionHeaderReader.h"
#include "Velmora/frontend/Campaign.h"
#include "platform/Paths.h"

namespace {

// The items of the document's objects that item answers for (false to leave one out).
template <typename Item>
std::vector<StatementItem> DocumentItems(EditorDocument* document, Item item)
{
    std::vector<StatementItem> items;
    if (!document)
        return items;
    // The walk moves the list's own cursor, so it is pushed first and popped afterwards; a caller
    // in the middle of its own walk then keeps its place.
    document->objects.PushCursor();
    document->objects.Rewind();
    StatementItem one;
    while (EditorMapObject* o = document->objects.Next())
        if (item(o, one))
            items.push_back(one);
    document->objects.PopCursor();
    return items;
}

std::vector<StatementItem> Platforms(EditorDocument* document, bool driveableOnly)
{
    return DocumentItems(document, [driveableOnly](EditorMapObject* o, StatementItem& item) {
        auto* p = o->GetKind() == kEditorPlatform ? static_cast<EditorPlatform*>(o) : nullptr;
        if (!p || (driveableOnly && !p->driveable))
            return false;
        // A missing name becomes an empty text, since a std::string cannot be made from a null
        // pointer.
        item = {p->GetName() ? p->GetName() : "", p->hullId};
        return true;
    });
}

std::vector<StatementItem> OwnGoals(EditorDocument* document)
{
    return DocumentItems(document, [](EditorMapObject* o, StatementItem& item) {
        if (o->GetKind() != kEditorGoalMarker)
            return false;
        auto* g = static_cast<EditorGoalMarker*>(o);
        item = {g->goal.name, g->goal.id};
        return true;
    });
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
    // Listed as "Goal 3: On station", the number telling goals of one name apart.
    std::string word = EditorText(524);
    // Trailing spaces are cut because one is added before the number; "Goal " and 3 would
    // otherwise stand two spaces apart.
    while (!word.empty() && word.back() == ' ')
        word.pop_back();
    reader.goals.Rewind();
    while (ScenarioGoal* g = reader.goals.Next())
        items.push_back({word + " " + std::to_string(g->id) + ": " + std::string(g->name, strnlen(g->name, sizeof g->name)), g->id});
    return items;
}

} // namespace

StatementLists DocumentStatementLists(std::function<EditorDocument*()> document, std::string scenarioFolder)
{
    StatementLists lists;
    lists.platforms = [document] { return Platforms(document(), false); };
    lists.driveable = [document] { return Platforms(document(), true); };
    // The mission is named by the text of the campaignMissions item, which therefore has to be its
    // file name; an empty text means the open mission.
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
        // The number is the position in the campaign, counted from 0, so the third mission is
        // written as 2.
        for (size_t k = 0; k < campaign.scenarios.size(); ++k)
            items.push_back({campaign.scenarios[k].scenario, static_cast<int32_t>(k)});
        return items;
    };
    return lists;
}
