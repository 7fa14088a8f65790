// The formation dialog.
#include "Velmora/editor/FormationDialog.h"

#include "Pravel/ComboBox.h"
#include "Pravel/EditBox.h"
#include "Pravel/ListBox.h"
#include "Pravel/StaticText.h"
#include "Pravel/Toolkit.h"
#include "Velmora/editor/EditorDialogFrame.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorPanel.h"
#include "Velmora/editor/EditorPlatform.h"

namespace {

// Gathers the platforms that may lead a formation, lets the user name it and pick one, and founds
// it on OK. The constructor offers either the single selected platform or the fitting ones of the
// multi-selection, and both lists carry indexes into m_candidates as item data. Validate runs its
// questions and checks before it changes anything, and returning 0 keeps the dialog open.
// Followers are then taken from the multi-selection, not from the candidates, and lose their own
// tactics.
bool IsAircraft(const EditorPlatform* p) { return p->category == 3; }

} // namespace

bool LeadsWithItsTactic(const EditorPlatform& leader) { return leader.tacticCode >= 9 && leader.tacticCode <= 11; }

// Null is accepted and gives false, so callers can pass the result of a failed cast straight in. A
// category outside 1 to 3, such as 6, is never free.
bool IsFreeForFormation(EditorPlatform* platform)
{
    return platform && platform->category >= 1 && platform->category <= 3 && !platform->leader && !platform->IsFormationLeader();
}

FormationDialog::FormationDialog(BaseWindow* owner, EditorDocument& document, int32_t x, int32_t y)
    : FramedDialog(owner, 1, 0, x, y, 400, 300), m_document(document)
{
    DialogLabel(this, 200, 10, 452, StaticText::kAlignCentre);
    DialogLabel(this, 20, 40, 453);
    m_name = DialogEditBox(this, kName, 150, 40, 100, 20);
    DialogLabel(this, 20, 90, 454);
    m_leader = DialogComboBox(this, kLeader, 0x50200103, 150, 90, 150, 150);
    m_candidatesLabel = DialogLabel(this, 20, 130, 455);
    m_list = new listbox(this, kCandidates, 20, 150, 250, 70, nullptr, GetDefaultFont(), 0, 1, 0, 1);
    // A selected platform is offered without asking IsFreeForFormation, so whoever opens the
    // dialog has to check it first.
    if (auto* selected = dynamic_cast<EditorPlatform*>(document.selection)) {
        m_candidatesLabel->Conceal();
        m_list->Conceal();
        Offer(selected);
    } else {
        // The first free platform decides the kind: aircraft fly with aircraft, ships and
        // submarines sail together.
        int32_t kind = 0; // 0 none yet, 1 ships and submarines, 3 aircraft
        document.multiSelection.Rewind();
        while (EditorMapObject* o = document.multiSelection.Next()) {
            auto* p = dynamic_cast<EditorPlatform*>(o);
            if (!IsFreeForFormation(p))
                continue;
            const int32_t pKind = IsAircraft(p) ? 3 : 1;
            if (kind == 0)
                kind = pKind;
            // With a submarine, an aircraft and a ship in that order, kind becomes 1 at the
            // submarine, the aircraft is passed over and the ship is offered.
            if (pKind == kind)
                Offer(p);
        }
    }
    ApplyEditorDialogFrame(this);
    AddEditorDialogButtons(this, w, h);
    SetFocusWindow(m_name);
}

// The index is taken before the push, so it names the new entry in m_candidates. Each call selects
// its own item, which leaves the last platform offered as the proposed leader.
void FormationDialog::Offer(EditorPlatform* platform)
{
    const char* name = platform->GetName() ? platform->GetName() : "";
    const int32_t index = static_cast<int32_t>(m_candidates.size());
    m_candidates.push_back(platform);
    m_list->AddItem(name, nullptr, 0, 0, 0, index);
    m_leader->AddItem(name, nullptr, 0, 0, 0, index);
    m_leader->SelectItem(index);
}

bool FormationDialog::ItemDataText(int32_t controlId, int32_t index, std::string& text)
{
    if (controlId != kLeader && controlId != kCandidates)
        return false;
    const int32_t data = controlId == kLeader ? m_leader->GetItemData(index) : m_list->GetItemData(index);
    // Also catches item data that names no candidate, so the vector is never read out of range.
    if (data < 0 || data >= static_cast<int32_t>(m_candidates.size()))
        return false;
    text = std::to_string(m_candidates[static_cast<size_t>(data)]->serial);
    return true;
}

int32_t FormationDialog::Validate()
{
    if (m_document.ShowMessage(456, 919, kEditorIconQuestion) != 1)
        return 0;
    const std::string name = m_name->GetText();
    if (name.empty()) {
        EditorDialogBox(457);
        return 0;
    }
    if (!IsWritableName(name.c_str())) {
        EditorDialogBox(1750);
        return 0;
    }
    for (const EditorFormation& f : m_document.formations)
        if (f.name == name) {
            EditorDialogBox(458);
            return 0;
        }
    // The combo position is turned into a candidate index through the item data; no choice becomes
    // -1 and is refused below.
    const int32_t chosen = m_leader->GetSelectedIndex();
    const int32_t index = chosen >= 0 ? m_leader->GetItemData(chosen) : -1;
    if (index < 0 || index >= static_cast<int32_t>(m_candidates.size())) {
        EditorDialogBox(459);
        return 0;
    }
    EditorPlatform* leader = m_candidates[static_cast<size_t>(index)];
    // A leader steers the formation by its PIM waypoints (or stands without a tactic): those stay.
    // Any other tactic gives way to the formation only when the user agrees; No keeps the leader's
    // route and the dialog open.
    if (!LeadsWithItsTactic(*leader)) {
        // A leader with tactic 7 is asked about here, while one with 9, 10 or 11 goes straight on.
        if (m_document.ShowMessage(391, 919, kEditorIconQuestion) != 1)
            return 0;
        leader->ClearTactic();
    }
    m_document.AddFormation(name, leader);
    // Joiners are collected first and changed afterwards, so each test sees the platforms as they
    // stood and nothing is altered during the walk over the selection.
    std::vector<EditorPlatform*> joining;
    m_document.multiSelection.Rewind();
    while (EditorMapObject* o = m_document.multiSelection.Next()) {
        auto* p = dynamic_cast<EditorPlatform*>(o);
        if (!p || p == leader)
            continue;
        // Aircraft follow only aircraft; ships and submarines follow a ship or submarine alike.
        // Anything already leading or following is left out.
        if (IsAircraft(leader) ? IsAircraft(p) && !p->leader && !p->IsFormationLeader() : !IsAircraft(p) && IsFreeForFormation(p))
            joining.push_back(p);
    }
    for (EditorPlatform* p : joining) {
        p->ClearTactic();
        p->SetFormationLeader(leader);
    }
    return 1;
}
