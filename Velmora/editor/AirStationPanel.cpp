// The air station panel.
#include "Velmora/editor/AirStationPanel.h"

#include "Pravel/ComboBox.h"
#include "Pravel/ControlBitmap.h"
#include "Pravel/StaticText.h"
#include "Pravel/Toolkit.h"
#include "Velmora/editor/EditorAirOps.h"
#include "Velmora/editor/EditorDialogFrame.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorPlatform.h"
#include "Velmora/missions/MissionText.h"
#include "Velmora/shell/TextLookup.h"

namespace {

// Edits an air station: its name, its altitude and two slots, each with one aircraft type and a
// role. The aircraft come from the pool of the station's host, so a slot that takes or gives up a
// type changes the host's counts too. Show rebuilds the boxes from station and pool, and Apply
// writes them back. A pick in an aircraft box runs Apply and then Show at once, so that both lists
// reflect what is left in the pool.
std::string AircraftNumber(int32_t n)
{
    DeclareTextFormat(534, "d");
    char text[256];
    FormatText(text, sizeof text, 534, "d", n);
    return text;
}

// Whether a handling of a picked type is under way: showing the station again picks items too.
bool g_handlingPick = false;

} // namespace

AirStationPanel::AirStationPanel(BaseWindow* parent, EditorDocument& document) : EditorPanel(parent), m_document(document)
{
    ArchiveScope editor("missioneditor");
    m_labels[0] = PanelLabel(parent, 635, 130, EditorText(533), 0xFFFFFF, StaticText::kAlignCentre);
    m_labels[1] = PanelLabel(parent, 495, 150, EditorText(492), 0xFFFFFF);
    m_name = PanelEditBox(parent, 495, 170, 100);
    m_labels[2] = PanelLabel(parent, 495, 200, AircraftNumber(1).c_str(), 0xFFFFFF);
    m_first = PanelComboBox(parent, kFirstAircraft, 495, 220, 175, 150, false);
    m_labels[3] = PanelLabel(parent, 495, 245, EditorText(684), 0xFFFFFF);
    m_firstRole = PanelComboBox(parent, kFirstRole, 495, 265, 175, 150, false);
    m_labels[4] = PanelLabel(parent, 495, 295, AircraftNumber(2).c_str(), 0xFFFFFF);
    m_second = PanelComboBox(parent, kSecondAircraft, 495, 315, 175, 150, false);
    m_labels[5] = PanelLabel(parent, 495, 340, EditorText(685), 0xFFFFFF);
    m_secondRole = PanelComboBox(parent, kSecondRole, 495, 360, 175, 150, false);
    m_labels[6] = PanelLabel(parent, 495, 385, EditorText(515), 0xFFFFFF);
    m_altitude = PanelNumberBox(parent, 495, 405, 100);
    Hide();
}

void AirStationPanel::Place(bool show)
{
    const PlacementEntry all[] = {
        {m_labels[0], -1, 0}, {m_labels[1], -1, 0}, {m_name, -1, 0},       {m_labels[2], -1, 0}, {m_first, -1, 0},
        {m_labels[3], -1, 0}, {m_firstRole, -1, 0}, {m_labels[4], -1, 0}, {m_second, -1, 0},    {m_labels[5], -1, 0},
        {m_secondRole, -1, 0}, {m_labels[6], -1, 0}, {m_altitude, -1, 0},
    };
    // The number must match the 13 entries of the table; a new control has to be added to both.
    PlaceControls(all, 13, show);
}

void AirStationPanel::Hide() { Place(false); }

void AirStationPanel::FillStationAircraftLists(EditorAirStation& station)
{
    m_first->RemoveAllItems();
    m_second->RemoveAllItems();
    EditorPlatform* host = station.GetHost();
    const GameDatabase* db = m_document.Services().database;
    // Without a host or a database both lists stay empty, which HandleCommand takes as a sign that
    // there is nothing to pick.
    if (!host || !db)
        return;
    host->aircraft.Rewind();
    while (AircraftAllotment* a = host->aircraft.Next()) {
        const char* name = GetEntityDisplayName(*db, a->entity);
        name = name ? name : "";
        // A type whose last aircraft a slot holds stays listed for that slot.
        if (a->count > 0 || a->entity == station.first.entity)
            m_first->AddItem(name, nullptr, 0, 0, 0, a->entity);
        if (a->count > 0 || a->entity == station.second.entity)
            m_second->AddItem(name, nullptr, 0, 0, 0, a->entity);
    }
    // The last entry carries 0 as its data, which ApplyStationSlot reads as an empty slot.
    m_first->AddItem(EditorText(514), nullptr, 0, 0, 0, 0);
    m_second->AddItem(EditorText(514), nullptr, 0, 0, 0, 0);
}

void AirStationPanel::FillSlotRoles(const StationAircraft& slot, ComboBox* aircraft, ComboBox* roles)
{
    const GameDatabase* db = m_document.Services().database;
    if (slot.entity > 0 && db) {
        // The lookup goes by entity, not by row, as the two lists can differ in length and order
        // of rows.
        const int32_t item = aircraft->FindItemByData(slot.entity, 0);
        if (item >= 0)
            aircraft->SelectItem(item);
        FillRoleList(*db, slot.entity, roles);
    } else {
        roles->RemoveAllItems();
        // An empty slot has no type to limit its roles, so the four roles 0 to 3 are offered under
        // the texts 921 to 924.
        for (int32_t role = 0; role < 4; ++role)
            roles->AddItem(EditorText(921 + role), nullptr, 0, 0, 0, role);
    }
}

void AirStationPanel::ShowRole(ComboBox* roles, int32_t role, int32_t entity)
{
    const GameDatabase* db = m_document.Services().database;
    // Role 9 means the default of the aircraft type. With no type or no database it stays 9, falls
    // outside 0 to 3 and selects nothing.
    if (role == 9 && entity > 0 && db)
        role = GetEntityDefaultRole(*db, entity);
    if (role >= 0 && role <= 3)
        roles->SelectByText(GetMissionRoleText(role));
}

void AirStationPanel::Show(EditorMapObject* object)
{
    auto* station = dynamic_cast<EditorAirStation*>(object);
    Place(true);
    if (!station)
        return;
    m_name->SetText(station->GetName());
    m_altitude->SetInt(station->depth);
    // The order counts: FillSlotRoles searches the aircraft lists filled here, and ShowRole
    // selects from the role lists that FillSlotRoles fills.
    FillStationAircraftLists(*station);
    FillSlotRoles(station->first, m_first, m_firstRole);
    FillSlotRoles(station->second, m_second, m_secondRole);
    ShowRole(m_firstRole, station->loadout1, station->first.entity);
    ShowRole(m_secondRole, station->loadout2, station->second.entity);
}

void AirStationPanel::ApplyStationSlot(EditorAirStation& station, ComboBox* aircraft, StationAircraft& slot)
{
    const int32_t chosen = aircraft->GetSelectedIndex();
    // No selection means no decision, so the slot keeps its aircraft.
    if (chosen < 0)
        return;
    const int32_t data = aircraft->GetItemData(chosen);
    // Zero and negative numbers both become -1 on either side, so an empty slot equals the empty
    // entry whichever of them it stores.
    const int32_t entity = data > 0 ? data : -1;
    const int32_t held = slot.entity > 0 ? slot.entity : -1;
    // Without this, each Apply would hand the aircraft back and take it again, resetting spare on
    // the way.
    if (entity == held)
        return;
    EditorPlatform* host = station.GetHost();
    // The old aircraft goes back before the new one is sought; false marks a type given up, true a
    // type taken.
    if (held > 0 && host)
        host->ChangeAircraftCount(held, false);
    // Found again in the host's pool: a pool changed meanwhile leaves the slot empty.
    AircraftAllotment* taken = nullptr;
    if (entity > 0 && host) {
        host->aircraft.Rewind();
        while (AircraftAllotment* a = host->aircraft.Next())
            if (a->entity == entity && a->count > 0)
                taken = a;
    }
    // Reached for the empty entry, for a station without a host and for a type with none left. The
    // old aircraft has been given back by then, so the slot must not keep it.
    if (!taken) {
        slot.entity = -1;
        slot.count = 0;
        return;
    }
    slot.entity = entity;
    slot.count = 1;
    slot.spare = 0;
    // The host needs no check here, because taken can only have come from its list.
    host->ChangeAircraftCount(entity, true);
}

int32_t AirStationPanel::Apply(EditorMapObject* object)
{
    auto* station = dynamic_cast<EditorAirStation*>(object);
    if (!station)
        return 1;
    char text[256];
    m_name->GetText(text, sizeof text);
    // A name that cannot be written raises 1750 and the old one stays, but the other fields are
    // still applied.
    if (IsWritableName(text))
        station->name = text;
    else
        EditorDialogBox(1750);
    int32_t altitude = 0;
    station->SetDepth(ReadWholeNumber(m_altitude, &altitude) ? altitude : 0);
    // The first slot is served first: if both boxes choose a type with one aircraft left, the
    // first slot gets it and the second ends up empty.
    ApplyStationSlot(*station, m_first, station->first);
    ApplyStationSlot(*station, m_second, station->second);
    char role[ComboBox::kMaxChoiceText + 1];
    // With no role selected the stored one stays as it is.
    if (m_firstRole->GetSelectedIndex() >= 0 && m_firstRole->GetText(role, sizeof role) >= 0)
        station->loadout1 = MissionRoleFromText(role);
    if (m_secondRole->GetSelectedIndex() >= 0 && m_secondRole->GetText(role, sizeof role) >= 0)
        station->loadout2 = MissionRoleFromText(role);
    return 1;
}

int32_t AirStationPanel::HandleCommand(int32_t command, int32_t value)
{
    const int32_t id = command & 0xFFFF;
    // Show selects items in these boxes itself; the flag keeps such a selection from starting
    // another round of Apply and Show.
    if (value != ComboBox::kItemChosen || (id != kFirstAircraft && id != kSecondAircraft) || g_handlingPick)
        return 0;
    auto* station = dynamic_cast<EditorAirStation*>(m_document.selection);
    if (!station || m_first->GetItemCount() < 1 || m_second->GetItemCount() < 1)
        return 0;
    g_handlingPick = true;
    // Apply has to come first, because Show refills the lists from the station and the pick would
    // be lost.
    Apply(station);
    Show(station);
    const StationAircraft& slot = id == kFirstAircraft ? station->first : station->second;
    ComboBox* roles = id == kFirstAircraft ? m_firstRole : m_secondRole;
    if (const GameDatabase* db = m_document.Services().database; db && slot.entity > 0) {
        FillRoleList(*db, slot.entity, roles);
        // Show has just selected the stored role, which may have been chosen for the former type;
        // the picked slot moves to the default of its new type. This changes the box only, and the
        // station takes the role over at the next Apply.
        ShowRole(roles, 9, slot.entity);
    }
    // A return added between setting and clearing the flag would leave later picks ignored.
    g_handlingPick = false;
    return 1;
}
