#include "Velmora/editor/EditorToolCommands.h"

#include "Velmora/editor/EditorDialogFrame.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorMap.h"
#include "Velmora/editor/EditorPlatform.h"
#include "Velmora/editor/MissionEditor.h"
#include "Velmora/editor/SidePanelSet.h"
#include "Velmora/editor/ThreeDPreview.h"

void AddAreaToolCommands(MissionEditor& editor)
{
    const auto mode = [](int32_t m) { return [m](MissionEditor& e, int32_t) { e.Map()->SetEditMode(m); }; };
    editor.AddCommands(9500, 9500, mode(7));
    editor.AddCommands(9900, 9900, mode(4));
    editor.AddCommands(19703, 19703, mode(18));
    editor.AddCommands(64500, 64500, mode(9));
    editor.AddCommands(64600, 64600, mode(10));
    editor.AddCommands(64700, 64700, mode(11));
    editor.AddCommands(8114, 8114, [](MissionEditor& e, int32_t) {
        e.Map()->SetEditMode(12);
        e.ShowPrompt(EditorText(362));
    });
    // The random start box belongs to the selected platform.
    editor.AddCommands(62000, 62000, [](MissionEditor& e, int32_t) {
        if (e.Document()->selection)
            e.Map()->SetEditMode(6);
    });
    // The selected platform's model over the whole screen, the editor's own controls out of its way.
    editor.AddCommands(19702, 19702, [](MissionEditor& e, int32_t) {
        // The panels go first: their preview page would take the window back into the column.
        if (e.Panels())
            e.Panels()->HideAll(false);
        if (!e.Document()->ShowPreview(true)) {
            if (e.Panels() && e.Document()->selection)
                e.Panels()->ShowFor(e.Document()->selection);
            else if (e.Panels())
                e.Panels()->HideAll(true);
            return;
        }
        e.ShowControls(false);
        // The keys come to the screen, whose Escape ends the preview: the menu that chose it is gone.
        SetFocusWindow(&e);
    });
}

void AddObjectMenuCommands(MissionEditor& editor)
{
    editor.AddCommands(10300, 10300, [](MissionEditor& e, int32_t) {
        e.Map()->SetEditMode(16);
        e.Document()->sourceObject = e.Document()->selection;
    });
    editor.AddCommands(11500, 11500, [](MissionEditor& e, int32_t) {
        EditorMapObject* source = e.Document()->selection;
        EditorPlatform* aircraft = e.NewPlatform(kCategoryAir);
        e.Document()->sourceObject = source;
        if (auto* host = dynamic_cast<EditorPlatform*>(source))
            aircraft->SetAlliance(host->side);
    });
    editor.AddCommands(9980, 9980, [](MissionEditor& e, int32_t) { e.Map()->SetEditMode(13); });
    editor.AddCommands(9990, 9990, [](MissionEditor& e, int32_t) {
        if (auto* p = dynamic_cast<EditorPlatform*>(e.Document()->selection))
            e.Map()->StartPlatformCorridor(*p);
    });
}

bool ClosePreview(MissionEditor& editor)
{
    EditorDocument* d = editor.Document();
    if (!d || !d->preview || d->preview->IsConcealed() || !editor.Map() || !editor.Map()->IsConcealed())
        return false;
    d->ShowPreview(false);
    editor.Map()->Select(nullptr);
    editor.ShowControls(true);
    editor.InvalidateTree();
    return true;
}
