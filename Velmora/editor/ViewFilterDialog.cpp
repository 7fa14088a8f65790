// The view-filter dialog.
#include "Velmora/editor/ViewFilterDialog.h"

#include "Pravel/ListBox.h"
#include "Pravel/StaticText.h"
#include "Velmora/editor/CheckListBox.h"
#include "Velmora/editor/EditorDialogFrame.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorPlatform.h"
#include "Velmora/editor/OwnSideDialog.h"

void ApplyViewFilter(EditorDocument& document, const bool sides[9], const bool kinds[6])
{
    // The list has one current position, so it is saved here and put back at the end for a caller
    // that may be walking the objects itself.
    document.objects.PushCursor();
    document.objects.Rewind();
    while (EditorMapObject* o = document.objects.Next()) {
        bool shown;
        switch (o->GetKind()) {
        case kEditorPlatform: {
            auto* p = static_cast<EditorPlatform*>(o);
            // A side outside 0 to 8 has no check of its own and must not index the array; such a
            // platform passes the side test.
            shown = p->side < 0 || p->side > 8 || sides[p->side];
            // Only the first five kinds are platform categories. Category 1 is found at k = 2, so
            // kinds[2] decides together with the side; a category not in the table is left to its
            // side alone.
            for (int32_t k = 0; k < 5; ++k)
                if (p->category == kViewKindCategories[k])
                    shown = shown && kinds[k];
            break;
        }
        case kEditorGoalMarker: shown = kinds[5]; break;
        case kEditorAirCorridor: shown = sides[8]; break;
        // This continues the while loop, so objects of other types keep their visibility and shown
        // is not read unset.
        default: continue;
        }
        o->SetVisibleAll(shown ? 1 : 0, document.tacticDisplay);
    }
    document.objects.PopCursor();
}

ViewFilterDialog::ViewFilterDialog(BaseWindow* owner, EditorDocument& document, const bool sideChecks[9], const bool kindChecks[6])
    : FramedDialog(owner, 1, 13600, 450, 370), m_lock(owner), m_document(document)
{
    WhiteLabel(this, w / 2, 10, 624, StaticText::kAlignCentre);
    m_sides = new CheckListBox(this, kSides, 98, 40, 110, 100);
    // Items are added in side order because Validate reads them back by position.
    for (int32_t s = 0; s <= 8; ++s)
        m_sides->AddCheckItem(SideChoiceText(s).c_str(), sideChecks[s]);
    m_kinds = new CheckListBox(this, kKinds, 248, 40, 110, 100);
    // These texts must stay in the order of kViewKindCategories, with the goal markers last.
    const int32_t kindTexts[6] = {420, 421, 419, 423, 424, 524};
    for (int32_t k = 0; k < 6; ++k)
        m_kinds->AddCheckItem(EditorText(kindTexts[k]), kindChecks[k]);
    WhiteLabel(this, w / 2, 160, 448, StaticText::kAlignCentre);
    m_groups = new CheckListBox(this, kGroups, 98, 180, 255, 100);
    m_tree.Fill(document, m_groups);
    ApplyEditorDialogFrame(this);
    AddEditorDialogButtons(this, w, h);
}

int32_t ViewFilterDialog::handleCommand(int32_t command, intptr_t value)
{
    if (command == listbox::kSelectionChanged && value == kGroups) {
        // The tree is told which row was pressed, so that it can respond to the change.
        m_tree.Follow(m_groups->pressedIndex);
        return 1;
    }
    return FramedDialog::handleCommand(command, value);
}

int32_t ViewFilterDialog::Validate()
{
    for (int32_t s = 0; s <= 8; ++s)
        sides[s] = m_sides->IsChecked(s);
    for (int32_t k = 0; k < 6; ++k)
        kinds[k] = m_kinds->IsChecked(k);
    return 1;
}
