// The mission editor's dress for its dialogs: the nine-piece frame of the editor's archive and
// the large OK and Cancel buttons in the bottom corners.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class FramedDialog;

// A dialog or panel whose list entries carry data standing for something else (a map object, a
// group) says how the editor's tools print it; entries of others print their number.
class EditorItemNames {
public:
    virtual ~EditorItemNames() = default;
    // False when the entry's data stands for itself.
    virtual bool ItemDataText(int32_t controlId, int32_t index, std::string& text) = 0;
};

// OK (3) at the lower right and Cancel (4) at the lower left of a dialog of that size.
void AddEditorDialogButtons(FramedDialog* dialog, int32_t width, int32_t height);
// The editor's background tile and frame pieces; the archive selected before stays selected.
void ApplyEditorDialogFrame(FramedDialog* dialog);
// A refusal of an editor dialog (caption 359, error icon), through the editor's document when
// there is one, so that the headless tools see it like the document's own boxes.
void EditorDialogBox(int32_t textId);
// A language text, empty when the catalog has none.
const char* EditorText(int32_t id);
// Every id EditorText was asked for in this run, by number: the tools check them against the catalog.
std::vector<int32_t> EditorTextsAsked();
