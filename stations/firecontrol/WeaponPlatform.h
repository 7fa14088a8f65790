// The own submarine's fire-control model: builds the launch stations from the weapon inventory,
// steps them on the game clock, offers and assigns targets, computes the crew's presets, follows
// launches and the end of weapons in flight. One lives in the target display; the other
// fire-control stations reach it through the host (actions 14000 and 14001).
#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "stations/firecontrol/FireControlServices.h"
#include "stations/firecontrol/LaunchStation.h"
#include "stations/firecontrol/WeaponInventory.h"

class ContactListInterface;
class ContactTrackInterface;
class GameDatabaseInterface;
class GameSettingsInterface;
class OwnShipInterface;
struct SoundSpeedProfileView;

// What the host's message 15623 carries: the platform id in the high half, the end reason in
// the low half, in a pointer-sized word.
intptr_t WeaponEndedWord(int32_t platformId, int32_t reason);

// The station reset reason for a weapon's end reason.
int32_t ResetReasonForEnd(int32_t endReason);

// The target class of a submarine contact (2 a surface ship).
inline constexpr int32_t kSubmarineClass = 1;

// The query record that target assignment tests (a target's kind, class and values).
struct TargetQuery {
    int32_t kind = 1;
    int32_t value = -1;
    int32_t targetClass = 0;
    int32_t secondaryClass = 0;
};

class WeaponPlatform {
public:
    // A station's status change; a launch the host is asked to perform (false: it did not go).
    using Notify = void (*)(void* user, int32_t kind, int32_t oldValue, int32_t newValue, LaunchStation* station);
    using Launch = bool (*)(void* user, LaunchStation* station);

    explicit WeaponPlatform(const FireControlServices& services = {});
    virtual ~WeaponPlatform();
    WeaponPlatform(const WeaponPlatform&) = delete;
    WeaponPlatform& operator=(const WeaponPlatform&) = delete;

    void SetOwnShip(OwnShipInterface* own) { m_own = own; }
    void SetDatabase(const GameDatabaseInterface* database) { m_database = database; }
    void SetConfig(GameSettingsInterface* config) { m_config = config; }
    void SetContactList(ContactListInterface* contacts) { m_contacts = contacts; }
    // The sea's layer (reply 251): the crew sets a torpedo's depth at a contact by it.
    void SetSoundSpeedProfile(const SoundSpeedProfileView* profile) { m_profile = profile; }
    void SetCallbacks(Notify notify, Launch launch, void* user);
    const GameDatabaseInterface* GetDatabase() const { return m_database; }

    // The weapon state (reply 14004): the inventory from the stream, then one station per
    // inventory station; from a saved game each station then reads its state from the stream.
    void LoadWeaponState(SaveStreamInterface* stream, bool savedGame);
    // A launch the host acted on (reply 15621): kind << 16 | number, the new weapon id, flags.
    void LaunchAnswered(int32_t kindAndNumber, int32_t weaponId, int32_t flags);
    // Reply 15631 with 1: the last station of that kind gets its first weapon entry, what it held
    // going back to its stowage room.
    void ReloadStationOfKind(int32_t kind);

    int32_t GetStationCount() const { return static_cast<int32_t>(m_stations.size()); }
    LaunchStation* GetStation(int32_t index) const;
    Tube* GetTube(int32_t index) const;
    LaunchStation* GetOtherStation(int32_t index) const;
    WeaponInventory* GetInventory() { return m_holder.Inventory(); }
    double GetTime() const;

    void SetPresetStation(int32_t index) { m_presetStation = index >= -1 && index < GetStationCount() ? index : -1; }
    LaunchStation* GetPresetStation() const { return GetStation(m_presetStation); }
    int32_t GetWireStation() const { return m_wireStation; }
    void SetWireStation(int32_t index) { m_wireStation = index >= -1 && index < GetStationCount() ? index : -1; }
    int32_t SteerWireLeft();
    int32_t SteerWireRight();

    // The list of targets: the platform's name, the no-target text, then one per live contact.
    int32_t BuildTargetList();
    const std::vector<std::string>& TargetLabels() const { return m_labels; }
    bool AssignListTarget(int32_t listIndex);
    bool CanAssignTarget(const TargetQuery& query, int32_t weaponId) const;
    // The station takes the chosen target (an engage-with entry's) when it can launch at it now;
    // a contact the crew holds is aimed at with the range they know it at. True when assigned.
    bool AssignTarget(LaunchStation* station, const TargetRecord& chosen);
    // Whether a SEAL or rescue-vehicle station can go at the target now: loaded, not loading,
    // and its load may be sent at that target (the orders menu offers only what would run).
    bool CanLaunchAt(const LaunchStation* station, const TargetRecord* target) const;

    bool IsCrewAutomated() const;
    // The own ship's two launch-disable bytes as last copied: the first disables the stations at
    // even positions, the second those at odd ones.
    bool FirstHalfDisabled() const { return m_disableEven == 1; }
    bool SecondHalfDisabled() const { return m_disableOdd == 1; }
    // Whether the rules let the player hand the fire control to the crew or take it back.
    bool CanSetCrewAutomated() const;
    // Refused where the rules fix the setting.
    void SetCrewAutomated(bool on);
    double CrewSkill() const;
    void UpdateStations(bool runPresets);
    double GetLastPresetTime() const { return m_lastPresetTime; }
    void AutoPresets(LaunchStation* station);
    // A station aimed at a contact takes the contact's solution when the motion analysis has a
    // newer one than the station's target holds; true when it did.
    bool FollowContact(LaunchStation* station);
    void ComputePresets(LaunchStation* station);
    // The loaded weapon's presets in display units (feet, yards).
    bool GetPresetsForDisplay(LaunchStation* station, WeaponTypeEntry* out);
    // A weapon in flight ended: its station is reset; false when no station launched it.
    bool WeaponEnded(int32_t weaponId, int32_t reason);
    // Message 15623's word: decodes the id and the reason; the platform is gone (below), and a
    // weapon in flight ends.
    bool WeaponEndedMessage(intptr_t word);
    // A platform left the game: contacts on it are no longer offered as targets, and stations
    // aimed at one lose the designation. True when a station lost one.
    bool PlatformGone(int32_t platformId);

    // The 24 selection bytes, the inventory, each station and each tube's block.
    void SaveState(SaveStreamInterface& stream);
    bool LoadSelection(SaveStreamInterface& stream);
    static constexpr size_t kSelectionBytes = 24;

    StationTimings GetTimingRow(int32_t kind) const;
    const std::string& Name() const { return m_name; }
    void SetName(const std::string& name) { m_name = name.substr(0, 63); }

private:
    void CreateLaunchStation(int32_t index);
    bool QuickLaunch() const;
    static void StationNotified(void* user, int32_t kind, int32_t oldValue, int32_t newValue, LaunchStation* station);
    static bool StationLaunched(void* user, LaunchStation* station);
    int32_t Random() const;

    FireControlServices m_services;
    const GameDatabaseInterface* m_database = nullptr;
    OwnShipInterface* m_own = nullptr;
    std::vector<std::unique_ptr<LaunchStation>> m_stations;
    WeaponInventoryHolder m_holder;
    ContactListInterface* m_contacts = nullptr;
    std::vector<std::string> m_labels;
    std::vector<ContactTrackInterface*> m_targetContacts;
    std::set<int32_t> m_gone; // platforms removed from the game; the contact manager may still track them
    GameSettingsInterface* m_config = nullptr;
    const SoundSpeedProfileView* m_profile = nullptr;
    bool m_quickSeen = false;
    double m_lastUpdate = -1;
    int32_t m_presetStation = -1, m_wireStation = -1;
    double m_lastPresetTime = 0;
    uint8_t m_disableEven = 0, m_disableOdd = 0;
    std::string m_name = "-----";
    Notify m_notify = nullptr;
    Launch m_launch = nullptr;
    void* m_user = nullptr;
};
