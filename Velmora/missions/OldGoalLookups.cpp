// The name lookups of a version-1 goal's target.
#include "Velmora/missions/OldGoalLookups.h"

#include "Velmora/missions/EntityLookups.h"
#include "Velmora/missions/MissionText.h"
#include "Velmora/missions/Scenario.h"

// Finds the country, class and ship records of a goal's target and puts a note on the map for each
// miss. Country and Class keep their name even when it is not found, because Ship searches under
// both, so they must be called first. Without an owner every lookup fails and no note is placed.
int32_t OldGoalLookups::Country(const std::string& name)
{
    m_country = name;
    const GameDatabase* db = m_owner ? m_owner->Database() : nullptr;
    const int32_t record = db ? FindCountryRecordByName(*db, name.c_str()) : -1;
    if (record < 0)
        Note(PutInPlaces(MissionTextOf(1300), {name}), 0);
    return record;
}

int32_t OldGoalLookups::Class(const std::string& name)
{
    m_class = name;
    const GameDatabase* db = m_owner ? m_owner->Database() : nullptr;
    const int32_t record = db ? FindClassRecordByName(*db, name.c_str()) : -1;
    if (record < 0)
        Note(MissionTextOf(1301), 5);
    return record;
}

int32_t OldGoalLookups::Ship(const std::string& name)
{
    const GameDatabase* db = m_owner ? m_owner->Database() : nullptr;
    const int32_t record = db ? FindEntityByNames(*db, m_country.c_str(), m_class.c_str(), name.c_str(), "") : 0;
    // Here 0, not -1, means not found.
    if (record == 0)
        Note(MissionTextOf(1302), 10);
    return record;
}

void OldGoalLookups::Note(const std::string& text, double below)
{
    if (m_owner)
        m_owner->AddTextLabel(text.c_str(), m_x, m_y - below);
}
