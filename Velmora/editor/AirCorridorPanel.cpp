// The air corridor panel.
#include "Velmora/editor/AirCorridorPanel.h"

#include <algorithm>

#include "Pravel/ControlBitmap.h"
#include "Pravel/EditControl.h"
#include "Pravel/ListBox.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/StaticText.h"
#include "Pravel/Toolkit.h"
#include "Velmora/editor/AddAircraftDialog.h"
#include "Velmora/editor/EditorAirOps.h"
#include "Velmora/editor/EditorDialogFrame.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorPlatform.h"
#include "Velmora/missions/EntityLookups.h"
#include "Velmora/shell/TextLookup.h"

namespace {

// Edits an air corridor on two pages whose controls share one column of the editor. Show places
// the controls of the corridor's current page and copies its values into the boxes, and Apply
// writes the boxes back. HandleCommand works on the document's selection: the direction and the
// aircraft change at once, while width, second value and altitudes wait for Apply. The two free
// functions at the end keep the aircraft list in step with its object and accept platforms as well
// as corridors.
int32_t NumberOr0(const EditBox* box)
{
    int32_t value = 0;
    return ReadWholeNumber(box, &value) ? value : 0;
}

// Light text, as the goal panel's, over the column's black ground.
constexpr uint32_t kLabelColour = 0xFFFFFF;

} // namespace

AirCorridorPanel::AirCorridorPanel(BaseWindow* parent, EditorDocument& document, PanelDialogRunner runDialog)
    : EditorPanel(parent), m_document(document), m_runDialog(std::move(runDialog))
{
    ArchiveScope editor("missioneditor");
    m_title = PanelLabel(parent, 635, 130, EditorText(1324), kLabelColour, StaticText::kAlignCentre);
    m_labels[0] = PanelLabel(parent, 495, 160, EditorText(520), kLabelColour);
    m_width = PanelNumberBox(parent, 495, 180, 80);
    m_labels[1] = PanelLabel(parent, 495, 210, EditorText(521), kLabelColour);
    m_second = PanelNumberBox(parent, 495, 230, 80);
    // A starting text only: Show overwrites it with the corridor's own value.
    m_second->SetText("10");
    m_labels[2] = PanelLabel(parent, 495, 260, EditorText(651), kLabelColour);
    m_direction = new SimpleButton(parent, kDirection, 495, 280, "direction.bmp", 2, SimpleButton::kToggle);
    m_labels[3] = PanelLabel(parent, 495, 310, EditorText(522), kLabelColour);
    m_low = SpinControl(parent, kLowAltitude, 495, 330, 8000, 50000, 15000, 0x636363);
    m_labels[4] = PanelLabel(parent, 495, 360, EditorText(523), kLabelColour);
    m_high = SpinControl(parent, kHighAltitude, 495, 380, 8000, 50000, 30000, 0x636363);
    m_listLabel = PanelLabel(parent, 495, 140, EditorText(483), kLabelColour);
    m_list = new listbox(parent, kAircraftList, 495, 160, 200, 100, nullptr, GetDefaultFont(), 1, 1, 0, 1);
    m_addCaption = PanelLabel(parent, 495, 280, EditorText(507), kLabelColour);
    m_add = new SimpleButton(parent, kAdd, 495, 300, "genericbutton.bmp", 2, SimpleButton::kPush);
    m_removeCaption = PanelLabel(parent, 615, 280, EditorText(508), kLabelColour);
    m_remove = new SimpleButton(parent, kRemove, 615, 300, "genericbutton.bmp", 2, SimpleButton::kPush);
    m_next = new SimpleButton(parent, kNextPage, 725, 500, "rightpanel.bmp", 2, SimpleButton::kPush);
    m_previous = new SimpleButton(parent, kPreviousPage, 495, 500, "leftpanel.bmp", 2, SimpleButton::kPush);
    m_pageTitle = PanelLabel(parent, 635, 510, EditorText(418), kLabelColour, StaticText::kAlignCentre);
    // The pages overlap, with the list of the second at the same spot as the width label of the
    // first, so everything stays hidden until Show picks a page.
    Hide();
}

void AirCorridorPanel::PlaceAll(bool show)
{
    const PlacementEntry all[] = {
        {m_title, -1, 0},   {m_labels[0], -1, 0}, {m_width, -1, 0},    {m_labels[1], -1, 0},     {m_second, -1, 0},
        {m_labels[2], -1, 0}, {m_direction, -1, 0}, {m_labels[3], -1, 0}, {m_low, -1, 0},          {m_labels[4], -1, 0},
        {m_high, -1, 0},    {m_listLabel, -1, 0}, {m_list, -1, 0},     {m_addCaption, -1, 0},    {m_add, -1, 0},
        {m_removeCaption, -1, 0}, {m_remove, -1, 0}, {m_next, -1, 0},  {m_previous, -1, 0},      {m_pageTitle, -1, 0},
    };
    // The number must match the table above: 12 controls of the first page, 7 of the second and
    // the page title they share make 20. A new control needs an entry here as well as in its
    // page's table in Show.
    PlaceControls(all, 20, show);
}

void AirCorridorPanel::Hide() { PlaceAll(false); }

// Null when nothing is selected or when the selection is another kind of object; HandleCommand
// relies on this in each of its cases.
EditorAirCorridor* AirCorridorPanel::Selected() const { return dynamic_cast<EditorAirCorridor*>(m_document.selection); }

int32_t AirCorridorPanel::Apply(EditorMapObject* object)
{
    auto* corridor = dynamic_cast<EditorAirCorridor*>(object);
    if (!corridor)
        return 1;
    int32_t value = 0;
    // A box that does not read as a whole number leaves the corridor's value alone: "abc" over a
    // width of 40 keeps 40. The shared variable is therefore used only after a successful read.
    if (ReadWholeNumber(m_width, &value))
        corridor->SetWidth(value);
    if (ReadWholeNumber(m_second, &value))
        corridor->secondValue = value;
    // The altitudes differ from the two values above: unreadable text is stored as 0 and does not
    // keep the old altitude.
    corridor->lowAltitude = NumberOr0(m_low->edit);
    corridor->highAltitude = NumberOr0(m_high->edit);
    return 1;
}

// Places the controls of one page but does not hide those of the other, so a change of page needs
// Hide first.
void AirCorridorPanel::Show(EditorMapObject* object)
{
    auto* corridor = dynamic_cast<EditorAirCorridor*>(object);
    if (!corridor)
        return;
    // The page is remembered in the corridor, so reselecting it returns to the page last used; the
    // clamp keeps a stored number outside 0 to 1 from reaching the rest of the panel.
    m_page = std::clamp(corridor->panelPage, 0, 1);
    if (m_page == 1) {
        const PlacementEntry page[] = {{m_listLabel, -1, 0}, {m_list, -1, 0}, {m_addCaption, -1, 0}, {m_add, -1, 0},
                                       {m_removeCaption, -1, 0}, {m_remove, -1, 0}, {m_previous, -1, 0}};
        PlaceControls(page, 7, true);
        if (const GameDatabase* db = m_document.Services().database)
            FillAirStationAircraftList(*db, m_list, corridor);
    } else {
        const PlacementEntry page[] = {{m_title, -1, 0}, {m_labels[0], -1, 0}, {m_width, -1, 0}, {m_labels[1], -1, 0},
                                       {m_second, -1, 0}, {m_labels[2], -1, 0}, {m_direction, -1, 0}, {m_labels[3], -1, 0},
                                       {m_low, -1, 0}, {m_labels[4], -1, 0}, {m_high, -1, 0}, {m_next, -1, 0}};
        PlaceControls(page, 12, true);
        m_title->SetText(corridor->GetName());
    }
    // The boxes are filled on either page, hidden or not, because Apply reads them without looking
    // at the page. If the second page skipped this, Apply could write another corridor's numbers
    // into this one.
    m_low->edit->SetInt(corridor->lowAltitude);
    m_high->edit->SetInt(corridor->highAltitude);
    m_width->SetInt(corridor->GetWidth());
    m_second->SetInt(corridor->secondValue);
    // The inverse of the 3 - value in HandleCommand: direction 2 shows as state 1, and state 1 is
    // written back as direction 2.
    m_direction->SetState(corridor->GetDirection() == 2 ? 1 : 2);
    SetPageTitle(m_pageTitle, m_page + 1, 2);
}

int32_t AirCorridorPanel::HandleCommand(int32_t command, int32_t value)
{
    EditorAirCorridor* corridor = Selected();
    // The control's id is in the low 16 bits; the rest is masked off before the comparison.
    switch (command & 0xFFFF) {
    case kDirection:
        if (corridor)
            corridor->SetDirection(3 - value);
        return 1;
    case kAdd:
        if (!corridor)
            return 1;
        // Checked before the dialog opens, so that the user does not choose a type in vain. The
        // dialog's Validate makes the same check again.
        if (corridor->aircraft.Count() >= EditorAirCorridor::kMaxAircraft) {
            EditorDialogBox(658);
            return 1;
        }
        if (const GameDatabase* db = m_document.Services().database) {
            AddAircraftDialog dialog(m_parent, *db, corridor);
            if (m_runDialog)
                m_runDialog(dialog, "addaircraft");
            // The runner's result is not needed: the dialog has appended the type itself on OK,
            // and after Cancel the refill shows the same entries.
            FillAirStationAircraftList(*db, m_list, corridor);
        }
        return 1;
    case kRemove:
        // The call to ConfirmRemoveListEntry both asks and removes, so it must come before the
        // refill, which then drops the row.
        if (corridor && ConfirmRemoveListEntry(m_document, m_list, corridor) && m_document.Services().database)
            FillAirStationAircraftList(*m_document.Services().database, m_list, corridor);
        return 1;
    case kNextPage:
    case kPreviousPage:
        if (!corridor)
            return 1;
        {
            const int32_t step = (command & 0xFFFF) == kNextPage ? 1 : -1;
            m_forward = step > 0;
            // Pages do not wrap around: Next on the second page gives 2, which is clamped back to
            // 1.
            m_page = std::clamp(m_page + step, 0, 1);
            // This has to be stored before Show, which takes its page from the corridor and would
            // otherwise stay on the old one.
            corridor->panelPage = std::clamp(corridor->panelPage + step, 0, 1);
            Hide();
            // Apply must precede Show, since Show reloads the boxes from the corridor and edits
            // not yet applied would be lost.
            Apply(corridor);
            Show(corridor);
        }
        return 1;
    default: return 0;
    }
}

void FillAirStationAircraftList(const GameDatabase& db, listbox* list, EditorMapObject* object)
{
    if (!list)
        return;
    list->RemoveAllItems();
    DeclareTextFormat(560, "ds");
    const auto add = [&](int32_t entity, int32_t count) {
        char text[256];
        const char* name = GetEntityDisplayName(db, entity);
        FormatText(text, sizeof text, 560, "ds", count, name ? name : "");
        // The entity goes along as item data, as ConfirmRemoveListEntry finds the type by it and
        // not by row or text.
        list->AddItem(text, "smairhost.bmp", 0, 0, 0, entity);
    };
    if (auto* platform = dynamic_cast<EditorPlatform*>(object)) {
        platform->aircraft.Rewind();
        while (AircraftAllotment* a = platform->aircraft.Next())
            add(a->entity, a->count);
    } else if (auto* corridor = dynamic_cast<EditorAirCorridor*>(object)) {
        corridor->aircraft.Rewind();
        while (CorridorAircraft* a = corridor->aircraft.Next())
            add(a->entity, a->count);
    }
}

bool ConfirmRemoveListEntry(EditorDocument& document, listbox* list, EditorMapObject* object)
{
    const int32_t chosen = list ? list->GetSelectedIndex() : -1;
    // With no list or no chosen item there is nothing to ask about, so no message appears.
    if (chosen < 0)
        return false;
    char text[256];
    list->GetItemText(chosen, text, sizeof text);
    if (document.ShowMessage(518, 919, kEditorIconQuestion, "s", text) != 1)
        return false;
    // Found again by its Entity record: a list changed meanwhile leaves nothing dangling.
    const int32_t entity = list->GetItemData(chosen);
    if (auto* platform = dynamic_cast<EditorPlatform*>(object)) {
        platform->aircraft.Rewind();
        // The function returns straight from the removal, so the walk never goes on from an entry
        // that has left the list.
        while (AircraftAllotment* a = platform->aircraft.Next())
            if (a->entity == entity)
                return platform->aircraft.Remove(a, true);
    } else if (auto* corridor = dynamic_cast<EditorAirCorridor*>(object)) {
        corridor->aircraft.Rewind();
        while (CorridorAircraft* a = corridor->aircraft.Next())
            if (a->entity == entity)
                return corridor->aircraft.Remove(a, true);
    }
    return false;
}
