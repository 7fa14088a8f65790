// The document's copy and paste.
#include <algorithm>
#include <vector>

#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorGoalMarker.h"
#include "Velmora/editor/EditorPlatform.h"
#include "Velmora/editor/ListChoiceDialog.h"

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
    const double dx = gx - entries.front()->GridX(), dy = gy - entries.front()->GridY();
    const auto inClipboard = [&](EditorMapObject* o) { return o && std::find(entries.begin(), entries.end(), o) != entries.end(); };
    for (EditorMapObject* o : entries) {
        if (o->GetKind() != kEditorPlatform)
            continue;
        auto* p = static_cast<EditorPlatform*>(o);
        // The copy of the host or leader brings it along.
        if ((p->category == kCategoryAir && inClipboard(p->host)) || inClipboard(p->leader))
            continue;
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
