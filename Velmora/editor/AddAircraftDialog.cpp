// The add-aircraft dialog.
#include "Velmora/editor/AddAircraftDialog.h"

#include "Pravel/ComboBox.h"
#include "Pravel/EditBox.h"
#include "Pravel/StaticText.h"
#include "Pravel/Toolkit.h"
#include "Velmora/editor/EditorAirOps.h"
#include "Velmora/editor/EditorDialogFrame.h"
#include "Velmora/editor/EditorPanel.h"
#include "Velmora/editor/EditorPlatform.h"

// Lets the user narrow a choice of aircraft through three combo boxes and appends the chosen type
// to the given platform or corridor. The constructor fills only the countries; handleCommand fills
// the classes once a country is picked and the aircraft once a class is picked. Validate does the
// appending itself, so the caller has nothing to copy out afterwards. The database and the object
// are held, not copied, and must outlive the dialog.
AddAircraftDialog::AddAircraftDialog(BaseWindow* owner, const GameDatabase& db, EditorMapObject* object)
    : FramedDialog(owner, 1, 4000, 400, 350), m_db(db), m_object(object)
{
    DialogLabel(this, 200, 10, 460, StaticText::kAlignCentre);
    DialogLabel(this, 60, 30, 461);
    m_country = DialogComboBox(this, kCountry, 0x50200103, 60, 50, 200, 160);
    ComboItemSink countries(m_country);
    FillCountryList(db, countries, nullptr, nullptr, false);
    DialogLabel(this, 60, 80, 462);
    m_class = DialogComboBox(this, kClass, 0x50200103, 60, 100, 200, 160);
    DialogLabel(this, 60, 150, 492);
    m_aircraft = DialogComboBox(this, kAircraft, 0x50200103, 60, 170, 200, 160);
    DialogLabel(this, 60, 220, 464);
    m_count = DialogEditBox(this, kCount, 60, 240, 100, 20);
    m_count->SetText("0");
    ApplyEditorDialogFrame(this);
    AddEditorDialogButtons(this, w, h);
    SetFocusWindow(m_country);
}

int32_t AddAircraftDialog::handleCommand(int32_t command, intptr_t value)
{
    // The base class sees every command first, and its answer stands for whatever is not a pick of
    // a country or a class.
    const int32_t handled = FramedDialog::handleCommand(command, value);
    if (value != ComboBox::kItemChosen)
        return handled;
    if (command == kCountry) {
        int32_t country = -1;
        ComboItemSink countries(m_country), classes(m_class), aircraft(m_aircraft);
        // The listed aircraft belong to the former country's class, so they go before the new
        // classes arrive; until a class and an aircraft are picked again, Validate refuses.
        aircraft.Clear();
        if (countries.GetSelectedValue(country))
            FillClassList(m_db, classes, country, 3, false);
        return 1;
    }
    if (command == kClass) {
        ComboItemSink classes(m_class), aircraft(m_aircraft);
        FillEntityListForClass(m_db, classes, aircraft, false);
        return 1;
    }
    return handled;
}

int32_t AddAircraftDialog::Validate()
{
    int32_t entity = -1;
    ComboItemSink aircraft(m_aircraft);
    if (!aircraft.GetSelectedValue(entity) || entity < 0)
        return 0;
    auto* platform = dynamic_cast<EditorPlatform*>(m_object);
    auto* corridor = dynamic_cast<EditorAirCorridor*>(m_object);
    if (!platform && !corridor)
        return 0;
    // This comes before the search for duplicates, so a full corridor answers 658 even for a type
    // it already has. Platforms have no such limit here.
    if (corridor && corridor->aircraft.Count() >= EditorAirCorridor::kMaxAircraft) {
        EditorDialogBox(658);
        return 0;
    }
    bool held = false;
    if (platform) {
        platform->aircraft.Rewind();
        // Types are compared by entity alone: one listed with a count of 0 is still held.
        while (AircraftAllotment* a = platform->aircraft.Next())
            held = held || a->entity == entity;
    } else {
        corridor->aircraft.Rewind();
        while (CorridorAircraft* a = corridor->aircraft.Next())
            held = held || a->entity == entity;
    }
    if (held) {
        EditorDialogBox(465);
        return 0;
    }
    int32_t count = 0;
    // Both ends are allowed: 0 and 50 pass, -1 and 51 are refused.
    if (!ReadWholeNumber(m_count, &count) || count < 0 || count > kMaxCount) {
        EditorDialogBox(682);
        return 0;
    }
    if (platform) {
        auto* added = new AircraftAllotment;
        added->entity = entity;
        added->count = count;
        platform->aircraft.Append(added);
        return 1;
    }
    corridor->aircraft.Append(new CorridorAircraft{entity, count});
    return 1;
}
