// The editor screen's commands that edit the selected platform's route and start box, start the
// text label tool, and switch what the map shows.
#include "Pravel/MenuPopUp.h"
#include "Velmora/editor/EditorDialogFrame.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorMap.h"
#include "Velmora/editor/EditorPlatform.h"
#include "Velmora/editor/EditorToolCommands.h"
#include "Velmora/editor/EditorWaypoint.h"
#include "Velmora/editor/MissionEditor.h"

namespace {

EditorPlatform* SelectedPlatform(MissionEditor& e) { return dynamic_cast<EditorPlatform*>(e.Document()->selection); }

// A new waypoint halfway along the leg into the selected waypoint, or into the selected
// platform's first one.
void AddWaypoint(MissionEditor& e)
{
    EditorDocument& d = *e.Document();
    EditorMapObject* o = d.selection;
    EditorWaypoint* made = nullptr;
    if (!o) {
        d.ShowMessage(357, 359, kEditorIconError);
        return;
    }
    if (o->GetKind() == kEditorPlatform) {
        auto* p = static_cast<EditorPlatform*>(o);
        if (!p->HasTacticWaypoints()) {
            d.ShowMessage(1235, 359, kEditorIconError);
            return;
        }
        made = p->InsertWaypointAtStart();
    } else if (o->GetKind() == kEditorWaypoint) {
        auto* w = static_cast<EditorWaypoint*>(o);
        auto* platform = dynamic_cast<EditorPlatform*>(w->owner);
        if (auto* owner = dynamic_cast<EditorTacticArea*>(w->owner))
            made = owner->InsertWaypointBefore(w, platform ? &platform->transitWaypoints : nullptr);
    } else {
        d.ShowMessage(358, 359, kEditorIconError);
        return;
    }
    if (!made)
        return;
    made->SetVisibleAll(d.tacticDisplay, 1);
    // The selected route's highlight takes the new waypoint in.
    o->SetSelected(1);
    d.modified = 1;
    e.Map()->Redraw();
}

// A display item's check, on the bar's View menu and the map's display menu alike.
void CheckItem(MissionEditor& e, int32_t command, bool on)
{
    for (const char* name : {"ViewOps", "test1"})
        if (MenuPopUp* menu = e.FindMenu(name))
            menu->SetItemCheckById(command, on ? 1 : 0);
}

} // namespace

void AddRouteCommands(MissionEditor& editor)
{
    editor.AddCommands(9600, 9600, [](MissionEditor& e, int32_t) { AddWaypoint(e); });
    // Aircraft, buildings, mines and formation members sail no transit route of their own.
    editor.AddCommands(64400, 64400, [](MissionEditor& e, int32_t) {
        EditorPlatform* p = SelectedPlatform(e);
        if (p && p->category != kCategoryAir && p->category != kCategoryLand && p->category != kCategoryMine && !p->leader)
            e.Map()->SetEditMode(8);
    });
    editor.AddCommands(64000, 64000, [](MissionEditor& e, int32_t) {
        if (EditorPlatform* p = SelectedPlatform(e)) {
            p->ClearRandomStartBox();
            e.Document()->modified = 1;
            e.Map()->Redraw();
        }
    });
    editor.AddCommands(19701, 19701, [](MissionEditor& e, int32_t) { e.Map()->SetEditMode(19); });
}

void AddDisplayCommands(MissionEditor& editor)
{
    // Relief colours: palette 3 at start, 1 and back.
    editor.AddCommands(8900, 8900, [](MissionEditor& e, int32_t) {
        e.Map()->SetPalette(e.Map()->GetPalette() == 3 ? 1 : 3);
        CheckItem(e, 8900, e.Map()->GetPalette() == 3);
        e.Map()->Redraw();
    });
    editor.AddCommands(9000, 9000, [](MissionEditor& e, int32_t) {
        e.Map()->showGrid = !e.Map()->showGrid;
        CheckItem(e, 9000, e.Map()->showGrid != 0);
        e.Map()->Redraw();
    });
    editor.AddCommands(9100, 9100, [](MissionEditor& e, int32_t) {
        e.Map()->ShowScaleBar(!e.Map()->ScaleBarWanted());
        CheckItem(e, 9100, e.Map()->ScaleBarWanted());
    });
    editor.AddCommands(9400, 9400, [](MissionEditor& e, int32_t) {
        EditorFamily& family = GetEditorFamily();
        family.showNames = !family.showNames;
        CheckItem(e, 9400, family.showNames != 0);
        e.Map()->Redraw();
    });
    editor.AddCommands(9999, 9999, [](MissionEditor& e, int32_t) {
        CheckItem(e, 9999, e.Document()->ToggleTactics() != 0);
        e.Map()->Redraw();
    });
    editor.AddCommands(19700, 19700, [](MissionEditor& e, int32_t) {
        EditorFamily& family = GetEditorFamily();
        family.smallIcons = !family.smallIcons;
        CheckItem(e, 19700, family.smallIcons != 0);
        e.Map()->Redraw();
    });
}

void CheckDisplayItems(MissionEditor& e)
{
    const EditorFamily& family = GetEditorFamily();
    CheckItem(e, 8900, e.Map()->GetPalette() == 3);
    CheckItem(e, 9000, e.Map()->showGrid != 0);
    CheckItem(e, 9100, e.Map()->ScaleBarWanted());
    CheckItem(e, 9400, family.showNames != 0);
    CheckItem(e, 9999, e.Document()->tacticDisplay != 0);
    CheckItem(e, 19700, family.smallIcons != 0);
}
