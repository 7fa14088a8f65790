// The formation dialog: names a formation and chooses its leader out of the selection; on OK the
// other platforms of the multi-selection that may follow it join.
#pragma once
#include <cstdint>
#include <vector>

#include "Pravel/FramedDialog.h"
#include "Velmora/editor/EditorDialogFrame.h"

class ComboBox;
class EditBox;
class EditorDocument;
class EditorPlatform;
class StaticText;
class listbox;

class FormationDialog : public FramedDialog, public EditorItemNames {
public:
    enum : int32_t { kName = 100, kCandidates = 200, kLeader = 300 };

    FormationDialog(BaseWindow* owner, EditorDocument& document, int32_t x = 120, int32_t y = 90);

    // Asks 456 first (No keeps the dialog open); refuses an empty name (457), a name with quotes
    // or line breaks (1750), a name in use (458) and no leader (459). A leader whose tactic gives
    // way to the formation asks 391 before its tactic goes (No keeps it and the dialog open).
    int32_t Validate() override;
    // The leader and candidate entries stand for their platforms.
    bool ItemDataText(int32_t controlId, int32_t index, std::string& text) override;

    // The leader combo's items in order (item data is the index here).
    const std::vector<EditorPlatform*>& Candidates() const { return m_candidates; }

private:
    void Offer(EditorPlatform* platform);

    EditorDocument& m_document;
    EditBox* m_name = nullptr;
    ComboBox* m_leader = nullptr;
    StaticText* m_candidatesLabel = nullptr;
    listbox* m_list = nullptr;
    std::vector<EditorPlatform*> m_candidates;
};

// Whether a platform may join or found a formation: a submarine, ship or aircraft that follows
// no leader and leads none.
bool IsFreeForFormation(EditorPlatform* platform);
// Whether a leader keeps its own tactic when it founds a formation: PIM waypoints (9, 10) or none
// (11).
bool LeadsWithItsTactic(const EditorPlatform& leader);
