#include "Velmora/editor/EditorToolCommands.h"

#include "Velmora/editor/EditorDialogFrame.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorMap.h"
#include "Velmora/editor/MissionEditor.h"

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
}
