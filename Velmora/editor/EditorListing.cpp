// A mission's objects, groups and formations as lines of text.
#include "Velmora/editor/EditorListing.h"

#include <algorithm>
#include <cstdio>

#include "Pravel/GridView.h"
#include "Velmora/editor/EditorAirOps.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorGoalMarker.h"
#include "Velmora/editor/EditorGroup.h"
#include "Velmora/editor/EditorPlatform.h"
#include "Velmora/editor/EditorTextLabel.h"
#include "Velmora/editor/EditorWaypoint.h"
#include "platform/Text.h"

namespace {

// Turns a document into plain lines: objects first, then groups, then formations. Objects refer to
// each other by serial, with 0 for no owner or leader, so the object lines give the key to the
// member and leader numbers that follow. Names go through QuotedName, which turns inner double
// quotes into apostrophes so that the field's end stays clear; a null name becomes an empty pair
// of quotes.
std::string QuotedName(const char* text)
{
    std::string clean = platform::PrintableName(text ? text : "");
    std::replace(clean.begin(), clean.end(), '"', '\'');
    return "\"" + clean + "\"";
}

std::string ObjectLine(EditorMapObject* o, const GridView& map)
{
    // These values stay for kinds that lack the field: -1 for id and side, 0 for the owner. The
    // kind is tested before each cast because static_cast does not check the type.
    int32_t id = -1, owner = 0, side = -1;
    if (o->GetKind() == kEditorPlatform) {
        auto* p = static_cast<EditorPlatform*>(o);
        id = p->hullId;
        side = p->side;
        owner = p->host ? p->host->serial : 0;
    } else if (o->GetKind() == kEditorWaypoint) {
        EditorPlatform* p = static_cast<EditorWaypoint*>(o)->GetOwnerPlatform();
        owner = p ? p->serial : 0;
    } else if (o->GetKind() == kEditorGoalMarker) {
        id = static_cast<EditorGoalMarker*>(o)->goal.id;
    } else if (o->GetKind() == kEditorAirCorridor) {
        EditorPlatform* p = static_cast<EditorAirCorridor*>(o)->owner;
        owner = p ? p->serial : 0;
    } else if (o->GetKind() == kEditorAirStation) {
        EditorPlatform* p = static_cast<EditorAirStation*>(o)->GetHost();
        owner = p ? p->serial : 0;
    }
    double x = 0, y = 0;
    o->GetMetres(&x, &y);
    int32_t px = 0, py = 0;
    // The pixel is compared with the view's size before the view's own offset is added. With map.x
    // 200 and map.w 800, pixel 30 is listed as 230, while pixel 800 is outside and both
    // coordinates become -1.
    if (!o->GetPixel(&px, &py) || px < 0 || py < 0 || px >= map.w || py >= map.h) {
        px = py = -1;
    } else {
        px += map.x;
        py += map.y;
    }
    // A text label is known by its text.
    std::string name = o->GetName() ? o->GetName() : "";
    if (o->GetKind() == kEditorTextLabel)
        name = std::string(static_cast<EditorTextLabel*>(o)->Text().View());
    char line[600];
    // The quoted name is a temporary that lives until this call ends, so its pointer may be used
    // here but not kept. Text beyond the buffer is cut, with the terminator still written.
    std::snprintf(line, sizeof line, "object %d %d %d %d %s %.1f %.1f %d %d %d %d %d %d", o->serial, o->GetKind(), id, owner,
                  QuotedName(name.c_str()).c_str(), x, y, o->depth, o->speed, side, px, py, o->IsVisible() ? 1 : 0);
    return line;
}

} // namespace

std::vector<std::string> DocumentListLines(EditorDocument& document, const GridView& map)
{
    std::vector<std::string> lines;
    // The cursors of the object, group and member lists are put back after use, so listing does
    // not disturb a walk in progress.
    document.objects.PushCursor();
    document.objects.Rewind();
    while (EditorMapObject* o = document.objects.Next())
        lines.push_back(ObjectLine(o, map));
    document.objects.PopCursor();
    document.groups.PushCursor();
    document.groups.Rewind();
    while (EditorGroup* g = document.groups.Next()) {
        std::string members;
        g->members.PushCursor();
        g->members.Rewind();
        while (EditorMapObject* o = g->members.Next()) {
            if (!members.empty())
                members += ',';
            members += std::to_string(o->serial);
        }
        g->members.PopCursor();
        char head[64];
        std::snprintf(head, sizeof head, "group %d %d ", g->id, g->parentId);
        // A dash stands for an empty group, so the members field is never blank.
        lines.push_back(head + QuotedName(g->name.c_str()) + " " + (members.empty() ? std::string("-") : members));
    }
    document.groups.PopCursor();
    for (size_t i = 0; i < document.formations.size(); ++i) {
        const EditorFormation& f = document.formations[i];
        // Large enough for any index: 10 characters of text, up to 20 digits of a 64-bit number, a
        // space and the terminator make 32.
        char head[32];
        // Formations are numbered from 1 by their place in the list.
        std::snprintf(head, sizeof head, "formation %zu ", i + 1);
        lines.push_back(head + QuotedName(f.name.c_str()) + " " + std::to_string(f.leader ? f.leader->serial : 0));
    }
    return lines;
}
