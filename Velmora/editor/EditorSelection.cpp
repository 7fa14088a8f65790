// The document's copy and paste and its view filters by side and type.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorGoalMarker.h"
#include "Velmora/editor/EditorGroup.h"
#include "Velmora/editor/EditorPlatform.h"
#include "Velmora/editor/ListChoiceDialog.h"

// Copying keeps pointers to the live map objects, not duplicates; pasting then builds new objects
// from those entries that are still in the object list. The view filters keep check flags for
// sides and types and a visible flag on each group. Hiding a side or type takes effect at once,
// while showing a platform again needs its type, side and group to agree. Pasted platforms and the
// filters pass on the same tactics switch, so tactic graphics follow the current display mode.
void EditorDocument::Copy()
{
    clipboard.Clear();
    if (selection) {
        clipboard.Append(selection);
        return;
    }
    for (EditorMapObject* o : ListItems(multiSelection))
        clipboard.Append(o);
}

void EditorDocument::Paste(double gx, double gy)
{
    // Every way out of the object list leaves the clipboard too; an entry outside the list is
    // one that was never placed.
    std::vector<EditorMapObject*> entries;
    for (EditorMapObject* o : ListItems(clipboard))
        if (objects.Contains(o))
            entries.push_back(o);
    if (entries.empty())
        return;
    // The first surviving entry lands on the given point and the rest keep their spacing to it.
    // With the first at (10, 20) and a paste at (15, 18), the shift is (5, -2), so an entry at
    // (12, 21) goes to (17, 19).
    const double dx = gx - entries.front()->GridX(), dy = gy - entries.front()->GridY();
    const auto inClipboard = [&](EditorMapObject* o) { return o && std::find(entries.begin(), entries.end(), o) != entries.end(); };
    for (EditorMapObject* o : entries) {
        if (o->GetKind() != kEditorPlatform)
            continue;
        auto* p = static_cast<EditorPlatform*>(o);
        // The copy of the host or leader brings it along.
        if ((p->category == kCategoryAir && inClipboard(p->host)) || inClipboard(p->leader))
            continue;
        // An aircraft that gets this far with a host has that host outside the clipboard, so its
        // copy goes aboard the existing host. If the host refuses the type, the entry is reported
        // and skipped and the others still paste.
        const bool aboard = p->category == kCategoryAir && p->host;
        if (aboard && !p->host->HasAircraftOfEntity(p->entity)) {
            ShowMessage(679, 359, kEditorIconError, "s", p->GetName());
            continue;
        }
        auto* copy = new EditorPlatform(*p, m_map, p->GridX() + dx, p->GridY() + dy, aboard);
        AddObject(copy);
        copy->SetVisibleAll(1, tacticDisplay);
    }
    for (EditorMapObject* o : entries) {
        if (o->GetKind() != kEditorGoalMarker)
            continue;
        auto* g = static_cast<EditorGoalMarker*>(o);
        if (inClipboard(g->GetPlatform()))
            continue;
        auto* copy = new EditorGoalMarker(*g, m_map, g->GridX() + dx, g->GridY() + dy, true);
        AddObject(copy);
        copy->SetVisibleAll(1, 1);
    }
    modified = 1;
}

bool EditorDocument::IsTypeChecked(int32_t category) const
{
    // Slots 0 to 4 of the flags run parallel to the category table. A category missing from the
    // table counts as unchecked, so its platforms never pass the filters.
    for (int32_t k = 0; k < 5; ++k)
        if (kTypeCategories[k] == category)
            return typeChecked[k];
    return false;
}

bool EditorDocument::FiltersShow(const EditorPlatform& p) const
{
    return IsTypeChecked(p.category) && IsSideChecked(p.side) && IsGroupVisible(p.groupId);
}

bool EditorDocument::IsGroupVisible(int32_t groupId) const
{
    // A negative id means no group and hides nothing, but an id whose group cannot be found hides
    // the platform.
    if (groupId < 0)
        return true;
    // The lookup walks the list with its cursor, which it puts back.
    const EditorGroup* g = const_cast<EditorDocument*>(this)->FindGroup(groupId);
    return g && g->visible;
}

void EditorDocument::ShowSide(int32_t side, bool visible)
{
    if (side < 0 || side > 8)
        return;
    sideChecked[side] = visible;
    for (EditorMapObject* o : ListItems(objects)) {
        if (o->GetKind() == kEditorPlatform) {
            auto* p = static_cast<EditorPlatform*>(o);
            if (p->side == side && (!visible || FiltersShow(*p)))
                p->SetVisibleAll(visible ? 1 : 0, tacticDisplay);
        } else if (o->GetKind() == kEditorAirCorridor && side == 8) {
            // Side 8's check rules the corridors whatever their platforms' filters say.
            o->SetVisibleAll(visible ? 1 : 0, tacticDisplay);
        }
    }
}

void EditorDocument::ShowPlatformType(bool visible, int32_t category)
{
    // Stored before the walk, because the filter test below reads this flag; otherwise a type
    // being shown would still count as unchecked.
    for (int32_t k = 0; k < 5; ++k)
        if (kTypeCategories[k] == category)
            typeChecked[k] = visible;
    for (EditorMapObject* o : ListItems(objects)) {
        if (o->GetKind() != kEditorPlatform)
            continue;
        auto* p = static_cast<EditorPlatform*>(o);
        if (p->category == category && (!visible || FiltersShow(*p)))
            p->SetVisibleAll(visible ? 1 : 0, tacticDisplay);
    }
}

void EditorDocument::ShowGoalMarkers(bool visible)
{
    // Slot 5 lies past the five platform categories and belongs to the goal markers, which ignore
    // the side and group filters.
    typeChecked[5] = visible;
    for (EditorMapObject* o : ListItems(objects))
        if (o->GetKind() == kEditorGoalMarker)
            o->SetVisibleAll(visible ? 1 : 0, 1);
}

int32_t EditorDocument::ToggleTactics()
{
    tacticDisplay = tacticDisplay ? 0 : 1;
    for (EditorMapObject* o : ListItems(objects))
        if (o->GetKind() == kEditorPlatform)
            static_cast<EditorPlatform*>(o)->SetTacticVisible(tacticDisplay);
    return tacticDisplay;
}
