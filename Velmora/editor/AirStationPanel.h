// The side panel of an air station: its name, altitude and the two aircraft it takes from its
// host's pool, each with the role it flies.
#pragma once
#include <cstdint>

#include "Velmora/editor/EditorPanel.h"

class EditorAirStation;
class EditorDocument;
struct StationAircraft;

class AirStationPanel : public EditorPanel {
public:
    enum : int32_t { kFirstAircraft = 3200, kSecondAircraft = 3250, kFirstRole = 3350, kSecondRole = 4350 };

    AirStationPanel(BaseWindow* parent, EditorDocument& document);

    void Hide() override;
    // Name (a name with quotes or line breaks is refused with 1750 and the old one kept),
    // altitude, the two slots (a new type taken from the host, the old one given back) and roles.
    int32_t Apply(EditorMapObject* object) override;
    void Show(EditorMapObject* object) override;
    // A type picked in either aircraft combo: applied, shown again, and the slot's roles those of
    // the new type with its default role chosen.
    int32_t HandleCommand(int32_t command, int32_t value) override;

    EditBox* NameBox() const { return m_name; }
    EditBox* AltitudeBox() const { return m_altitude; }
    ComboBox* AircraftBox(int32_t slot) const { return slot == 0 ? m_first : m_second; }
    ComboBox* RoleBox(int32_t slot) const { return slot == 0 ? m_firstRole : m_secondRole; }

private:
    void Place(bool show);
    void FillStationAircraftLists(EditorAirStation& station);
    void FillSlotRoles(const StationAircraft& slot, ComboBox* aircraft, ComboBox* roles);
    void ShowRole(ComboBox* roles, int32_t role, int32_t entity);
    void ApplyStationSlot(EditorAirStation& station, ComboBox* aircraft, StationAircraft& slot);

    EditorDocument& m_document;
    StaticText* m_labels[7] = {};
    EditBox* m_name = nullptr;
    EditBox* m_altitude = nullptr;
    ComboBox* m_first = nullptr;
    ComboBox* m_second = nullptr;
    ComboBox* m_firstRole = nullptr;
    ComboBox* m_secondRole = nullptr;
};
