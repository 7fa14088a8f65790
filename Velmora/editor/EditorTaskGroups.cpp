/*
 * Turns one press on the map into a whole formation of surface ships, using fixed tables of
 * entity, distance, angle and depth. PlaceTaskGroup converts the press to metres, sets each ship
 * off from there and converts back to grid units, so the distances do not depend on the cell size.
 * The first ship placed founds the formation under a name from UniqueFormationName and leads it;
 * each later one is attached to that leader. The order of a table's rows therefore decides who
 * leads.
 */
#include "Velmora/editor/EditorTaskGroups.h"

#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorPlatform.h"

#include <cmath>
#include <vector>

namespace {

// Ranges are whole thousands of yards.
constexpr double kYards10k = 9144;
constexpr double kYards4k = 3657.6;
constexpr double kYards18k = 16459.2;
constexpr double kYards20k = 18288;
constexpr double kYards30k = 27432;

struct TemplateShip {
    int32_t entity;
    double range;
    double angle;
    int32_t depth;
};

struct TaskGroupTemplate {
    const char* name;
    std::vector<TemplateShip> ships;
};

const TaskGroupTemplate& TemplateOf(TaskGroupKind kind)
{
    // The press point is the SAG's midpoint, the others' leader position.
    static const TaskGroupTemplate sag{"SAG", {{117, kYards10k, 3.14159265359, 0}, {176, kYards10k, 0, 0}}};
    static const TaskGroupTemplate arg{"ARG",
                                       {{201, 0, 0, 0},
                                        {90, kYards20k, 0.17453292519944444, 0},
                                        {117, kYards20k, 3.14159265359, 0},
                                        {207, kYards4k, -0.7853981633975, 0},
                                        {201, kYards18k, 4.712388980385, 0}}};
    static const TaskGroupTemplate cvbg{"CVBG",
                                        {{81, 0, 0, 0},
                                         {117, kYards30k, 1.570796326795, 0},
                                         {90, kYards30k, 0.7853981633975, 0},
                                         {176, kYards30k, 0.17453292519944444, 0},
                                         {118, kYards30k, -0.5235987755983333, 10},
                                         {119, kYards30k, -1.221730476396111, 0},
                                         {90, kYards10k, 3.9269908169875, 0},
                                         {120, kYards30k, 2.3561944901925, 0},
                                         {176, kYards4k, 4.363323129986111, 0}}};
    // The Cvbg case leaves the switch to reach the final return, so every path returns a table.
    switch (kind) {
    case TaskGroupKind::Sag:
        return sag;
    case TaskGroupKind::Arg:
        return arg;
    case TaskGroupKind::Cvbg:
        break;
    }
    return cvbg;
}

constexpr int32_t kTemplateSpeed = 10;

}

std::string UniqueFormationName(const std::string& base)
{
    std::string name;
    MakeUniqueName(base, name);
    return name;
}

EditorPlatform* PlaceTaskGroup(EditorDocument& document, GridView* map, TaskGroupKind kind, double column, double row)
{
    double x = 0, y = 0;
    if (!document.CellToMetres(column, row, &x, &y))
        return nullptr;
    const TaskGroupTemplate& t = TemplateOf(kind);
    EditorPlatform* leader = nullptr;
    for (const TemplateShip& s : t.ships) {
        double c = column, r = row;
        // A ship on the press point keeps its grid point unchanged.
        if (s.range != 0 && !document.MetresToCell(x + s.range * std::cos(s.angle), y + s.range * std::sin(s.angle), &c, &r))
            continue;
        auto* p = new EditorPlatform(map, c, r, kCategorySurf, 0, 0, kTemplateSpeed, s.depth);
        p->SetPosition(c, r);
        p->SetEntity(s.entity);
        p->SetNameFromBase(p->GetDisplayName());
        document.AddObject(p);
        p->SetVisibleAll(1, 1);
        // Leadership goes to the first ship actually placed, not to the first row: if the SAG's
        // first ship is left out, the second one leads. If none is placed, the function returns
        // nullptr and no formation is added.
        if (!leader) {
            leader = p;
            document.AddFormation(UniqueFormationName(t.name), leader);
        } else {
            p->SetFormationLeader(leader);
        }
    }
    return leader;
}
