// Read-only views of the game database and settings for the stations.
#include "Velmora/command/StationGameObjects.h"

#include "Velmora/db/GameDatabase.h"
#include "Velmora/shell/ConfigFile.h"

namespace {

// Index i of a table of n records, or null.
template <typename Record>
const Record* At(const Record* table, int32_t count, int32_t i)
{
    // A null table, an empty one, a negative index and an index at or past the count all give
    // null: with three records, 2 is the last and 3 gives null.
    return table && i >= 0 && i < count ? table + i : nullptr;
}

} // namespace

// The table numbers here are shared with Records and with the typed accessors, which take their
// upper bound from this method. An unknown number or a missing database counts as 0, which those
// callers turn into null.
int32_t DatabaseView::Count(int32_t table) const
{
    if (!m_db)
        return 0;
    switch (table) {
    case 300: return m_db->Get3DCount();
    case 301: return m_db->GetAirstripCount();
    case 302: return m_db->GetClassCount();
    case 303: return m_db->GetCountryCount();
    case 304: return m_db->GetEntityCount();
    case 305: return m_db->GetProfileCount();
    case 306: return m_db->GetObjectCount();
    case 307: return m_db->GetLauncherCount();
    case 308: return m_db->GetMastCount();
    case 309: return m_db->GetSensorCount();
    // This table may be closed while the database is there. Counting it as empty then hides it
    // from Records and ShipbasedAircraft as well.
    case 310: return m_db->IsShipbasedAircraftOpen() ? m_db->GetShipbasedAircraftCount() : 0;
    default: return 0;
    }
}

// Gives the start of a table as an untyped pointer; the caller must cast it to the record type
// that belongs to the number, and take the length from Count with the same number.
const void* DatabaseView::Records(int32_t table) const
{
    // Asking Count first makes an unknown number, an empty table and a closed one all null, so a
    // non-null result has at least one record.
    if (!m_db || Count(table) <= 0)
        return nullptr;
    switch (table) {
    case 300: return m_db->Get3DTable();
    case 301: return m_db->GetAirstripTable();
    case 302: return m_db->GetClassTable();
    case 303: return m_db->GetCountryTable();
    case 304: return m_db->GetEntityTable();
    case 305: return m_db->GetProfileTable();
    case 306: return m_db->GetObjectTable();
    case 307: return m_db->GetLauncherTable();
    case 308: return m_db->GetMastTable();
    case 309: return m_db->GetSensorTable();
    case 310: return m_db->GetShipbasedAircraftTable();
    default: return nullptr;
    }
}

// Each accessor pairs a table with its number in Count. A wrong number would check the index
// against another table's length and let it run past the end. The database is tested here because
// its getter is called before At can check anything.
const Model3DRecord* DatabaseView::Model(int32_t i) const { return m_db ? At(m_db->Get3DTable(), Count(300), i) : nullptr; }
const AirstripRecord* DatabaseView::Airstrip(int32_t i) const { return m_db ? At(m_db->GetAirstripTable(), Count(301), i) : nullptr; }
const ClassRecord* DatabaseView::Class(int32_t i) const { return m_db ? At(m_db->GetClassTable(), Count(302), i) : nullptr; }
const CountryRecord* DatabaseView::Country(int32_t i) const { return m_db ? At(m_db->GetCountryTable(), Count(303), i) : nullptr; }
const EntityRecord* DatabaseView::Entity(int32_t i) const { return m_db ? At(m_db->GetEntityTable(), Count(304), i) : nullptr; }
const ProfileRecord* DatabaseView::Profile(int32_t i) const { return m_db ? At(m_db->GetProfileTable(), Count(305), i) : nullptr; }
const ObjectRecord* DatabaseView::Object(int32_t i) const { return m_db ? At(m_db->GetObjectTable(), Count(306), i) : nullptr; }
const LauncherRecord* DatabaseView::Launcher(int32_t i) const { return m_db ? At(m_db->GetLauncherTable(), Count(307), i) : nullptr; }
const MastRecord* DatabaseView::Mast(int32_t i) const { return m_db ? At(m_db->GetMastTable(), Count(308), i) : nullptr; }
const SensorRecord* DatabaseView::Sensor(int32_t i) const { return m_db ? At(m_db->GetSensorTable(), Count(309), i) : nullptr; }
const ShipbasedAircraftRecord* DatabaseView::ShipbasedAircraft(int32_t i) const
{
    // The pointer is fetched even when the table is closed; the count of 0 then makes At return
    // null for every index.
    return m_db ? At(m_db->GetShipbasedAircraftTable(), Count(310), i) : nullptr;
}
// These turn a record's number into its place in the table, as the accessors above expect it.
// Without a database the answer is -1, which the accessors refuse, so it can be handed to them
// unchecked.
int32_t DatabaseView::FindEntity(int32_t number) const { return m_db ? m_db->FindEntityIndex(number) : -1; }
int32_t DatabaseView::FindObject(int32_t number) const { return m_db ? m_db->FindObjectIndex(number) : -1; }
int32_t DatabaseView::FindLauncher(int32_t number) const { return m_db ? m_db->FindLauncherIndex(number) : -1; }
int32_t DatabaseView::FindSensor(int32_t number) const { return m_db ? m_db->FindSensorIndex(number) : -1; }
int32_t DatabaseView::FindClass(int32_t number) const { return m_db ? m_db->FindClassIndex(number) : -1; }

// Returns the first of a profile's links and puts their number in count, which must not be null.
// The count is set to 0 before the lookup, so a null result comes with 0 and a loop over the links
// simply does not run.
const ProfileLink* DatabaseView::ProfileLinksOf(int32_t index, int32_t* count) const
{
    *count = 0;
    // Profile checks both the database and the index, so past the null test below m_db can be used
    // without another check.
    const ProfileRecord* p = Profile(index);
    if (!p)
        return nullptr;
    // The range is looked up from the record, not the index. Its count is passed on only together
    // with a first link.
    const ProfileLinkRange links = m_db->GetProfileLinks(*p);
    *count = links.first ? links.count : 0;
    return links.first;
}

// Each of these methods forwards to m_config and keeps no value itself, so a read after a set asks
// the configuration again.
bool SettingsView::RadarCrewOn() const { return m_config.GetRadarCrewOn(); }
bool SettingsView::SonarCrewOn() const { return m_config.GetSonarCrewOn(); }
bool SettingsView::VantrelCrewOn() const { return m_config.GetVantrelCrewOn(); }
bool SettingsView::FireControlCrewOn() const { return m_config.GetFireControlCrewOn(); }
int32_t SettingsView::RadarCrewParam() const { return m_config.GetRadarCrewParam(); }
int32_t SettingsView::SonarCrewParam() const { return m_config.GetSonarCrewParam(); }
int32_t SettingsView::VantrelCrewParam() const { return m_config.GetVantrelCrewParam(); }
// The setter does not ask this itself but passes the value straight on, so a caller that needs to
// know whether the switch may be changed has to ask first. The other three crews have the same
// pair.
bool SettingsView::CanSetVantrelCrewOn() const { return m_config.CanSetVantrelCrewOn(); }
void SettingsView::SetVantrelCrewOn(bool on) { m_config.SetVantrelCrewOn(on); }
bool SettingsView::CanSetFireControlCrewOn() const { return m_config.CanSetFireControlCrewOn(); }
void SettingsView::SetFireControlCrewOn(bool on) { m_config.SetFireControlCrewOn(on); }
bool SettingsView::CanSetSonarCrewOn() const { return m_config.CanSetSonarCrewOn(); }
void SettingsView::SetSonarCrewOn(bool on) { m_config.SetSonarCrewOn(on); }
bool SettingsView::CanSetRadarCrewOn() const { return m_config.CanSetRadarCrewOn(); }
void SettingsView::SetRadarCrewOn(bool on) { m_config.SetRadarCrewOn(on); }
int32_t SettingsView::FireControlCrewParam() const { return m_config.GetFireControlCrewParam(); }
bool SettingsView::ShowTruth() const { return m_config.GetShowTruth(); }
bool SettingsView::QuickLaunch() const { return m_config.GetQuickLaunch(); }
bool SettingsView::ShowTheDead() const { return m_config.GetShowTheDead(); }
bool SettingsView::ShowAllied() const { return m_config.GetShowAllied(); }
bool SettingsView::Disable3D() const { return m_config.GetDisable3D(); }
int32_t SettingsView::MaxPingVolume() const { return m_config.GetMaxPingVolume(); }
