// The add-aircraft dialog: one aircraft type, chosen by country, class and name, with a count,
// added to a platform's aircraft or to an air corridor's.
#pragma once
#include <cstdint>

#include "Pravel/FramedDialog.h"

class ComboBox;
class EditBox;
class EditorMapObject;
class GameDatabase;

class AddAircraftDialog : public FramedDialog {
public:
    enum : int32_t { kAircraft = 100, kCount = 200, kCountry = 300, kClass = 400 };
    static constexpr int32_t kMaxCount = 50;

    // object: an EditorPlatform or an EditorAirCorridor.
    AddAircraftDialog(BaseWindow* owner, const GameDatabase& db, EditorMapObject* object);

    // A country picked fills the classes of its aircraft, a class its aircraft.
    int32_t handleCommand(int32_t command, intptr_t value) override;
    // Refuses without an aircraft, a sixth type for a corridor (658), a type the object has
    // already (465) and a count that is no whole number from 0 to 50 (682); else appends the type.
    int32_t Validate() override;

private:
    const GameDatabase& m_db;
    EditorMapObject* m_object;
    ComboBox* m_country = nullptr;
    ComboBox* m_class = nullptr;
    ComboBox* m_aircraft = nullptr;
    EditBox* m_count = nullptr;
};
