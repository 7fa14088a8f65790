// The player's contacts: a number from 1 to 99 per sensor letter for each platform a sensor
// reports, the mount that gave it, the tracker channels the own ship's sensor units share, and
// the contact tracks that every detection is routed into.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "Velmora/simclient/ContactTrack.h"
#include "stations/GameObjects.h"

class SaveStreamInterface;

// A tracker channel: the game's side of a station's tracker.
class ChannelTracker final : public SensorTracker {
public:
    ChannelTracker() = default;
    ~ChannelTracker() override;
    ChannelTracker(const ChannelTracker&) = delete;
    ChannelTracker& operator=(const ChannelTracker&) = delete;

    void Assign(int32_t mount, double t, double bearing, double range, int32_t frequency) override;
    void SetSize(int32_t n) override;
    void PushSpeed(double t, double knots);
    // A detection on the tracker's mount: true when the tracker takes or keeps it.
    bool Update(int32_t mount, double t, int32_t level, int32_t contactId, double bearing, double width, double range,
                int32_t frequency, double course, double speed, int32_t signal, uint8_t classA, uint8_t classB);
    bool Save(SaveStreamInterface& stream) const;
    bool Load(SaveStreamInterface& stream);
};

// What a detection tells the contact tracks (filled in by the contacts when they exist).
struct DetectionReport {
    double time = 0;
    int32_t mount = 0;
    int32_t contactId = 0;
    int32_t signal = 0;
    double bearing = 0, range = -1, course = -1, speed = 0;
    int32_t observer = 0;
    uint8_t letter = 0;
};

// A sensor mount as the contacts see it, at the time of a detection.
struct ContactSensorInfo {
    uint8_t letter = 0;
    int32_t kind = 0;
    double x = 0, y = 0, z = 0; // the mount's position (metres)
    int32_t state = 0;
    std::string_view name; // the sensor's database name
};

// A platform as the contacts see it.
struct ContactEntityInfo {
    IdentityBlock identity;
    double x = 0, y = 0;
    int32_t objectType = -1; // the Object record's type, -1 without one
    bool gone = false;       // destroyed (sinking) or removed
    double course = 0, speed = 0; // degrees, knots
    int32_t alliance = 3;         // 0 allied with the player, 1 not, 2 neutral, 3 no side
};

// What the contacts use of the rest of the game; tests build their own. Null members answer
// "none" and do nothing.
struct ContactWorld {
    // The sensor unit of a mount on the observing platform (0: the own ship) at game time t.
    std::function<bool(int32_t mount, int32_t observer, double t, ContactSensorInfo& out)> sensor;
    std::function<bool(int32_t entityId, double t, ContactEntityInfo& out)> entity;
    std::function<double()> gameTime;
    // The own ship at game time t.
    std::function<bool(double t, double& x, double& y)> ownPosition;
    std::function<double(double x, double y)> groundHeight;
    std::function<void(int role, int message, int32_t value, int32_t value2)> crewVoice;
    // A message to every station: 15626 a contact came, 15627 one went.
    std::function<void(int32_t message)> stationMessage;
    // The navigation window forgets a tactical object; the sound manager forgets its sounds.
    std::function<void(TacticalObject& object)> objectRemoved;
    // Replay events 1 (new contact), 5 (samples, solution), 6 (identity), 8 (dropped).
    std::function<void(int32_t event, ContactTrack& track)> replay;
    // The platform name of a class record index; null when none.
    std::function<const char*(const EntityRecord* record)> className;
    // Save files name database records by number.
    std::function<const EntityRecord*(int32_t recordNumber)> entityRecord;
    std::function<const ObjectRecord*(const EntityRecord* record)> objectOf;
    std::function<int32_t(const ObjectRecord* object)> objectType;
    std::function<int32_t(const ObjectRecord* object)> objectCategory;
    // A classification names an Entity record by its index in the table, or a class whose first
    // Entity record stands for it; null when none.
    std::function<const EntityRecord*(int32_t index)> entityAt;
    std::function<const EntityRecord*(int32_t classIndex)> firstOfClass;
    // Sets the platform's marked byte, which the sensors copy into their detections.
    std::function<void(int32_t entityId)> markEntity;
    // The 3D world the contacts' markers stand in (null: none now).
    std::function<SceneWorld*()> scene;
    // An Object record's 3D record models (its first, second and third names) and its length.
    std::function<std::array<std::string, 3>(const ObjectRecord* object)> objectModels;
    std::function<double(const ObjectRecord* object)> objectLength;
    // Every tracker channel of the own ship's sensor units of mounts 0..14 that exist.
    std::function<void(const std::function<void(SensorTracker& channel)>& visit)> forEachChannel;
};

// A platform detected by one of the own ship's sensors (or a platform it launched): called
// before the detection reaches a contact, for the mission goals. Null: nobody listens.
using ContactDetectionListener = void (*)(int32_t detectedId, int32_t observerId, int32_t mount);
void SetContactDetectionListener(ContactDetectionListener listener);
// A contact leaves the map (dropped, or the mission ends): the navigation window forgets it.
// Null: nobody listens.
using ContactRemovedListener = void (*)(TacticalObject& contact);
void SetContactRemovedListener(ContactRemovedListener listener);

class ContactManager final : public ContactListInterface {
public:
    static constexpr int kLetters = 256;
    static constexpr int kNumbers = 100;
    static constexpr int kChannels = 256;
    static constexpr uint8_t kMergedLetter = 'M';
    using Table = std::array<int32_t, kNumbers>;

    ContactManager();
    explicit ContactManager(ContactWorld world);
    ~ContactManager() override;
    ContactManager(const ContactManager&) = delete;
    ContactManager& operator=(const ContactManager&) = delete;

    // The letter's number table (made on first request); a second request makes its mount table.
    Table* GetNumberTable(uint8_t letter);
    // The letter's number table, null until a unit asked for it (a restored unit finds it so).
    Table* NumberTable(uint8_t letter) { return m_numbers[letter].get(); }
    // The mount table of a letter, null until a second unit uses the letter.
    Table* MountTable(uint8_t letter) { return m_mounts[letter].get(); }
    // The channel records from first on (made when missing); a range past the last channel is
    // cut short. count receives the channels handed out.
    SensorTracker** AllocateChannels(int32_t first, int32_t& count);
    // The next free number of the letter, given to the platform (1..99, 1 after 99).
    uint8_t AssignNumber(uint8_t letter, int32_t mount, int32_t entityId);
    // The lowest number of the letter standing for the platform (and the mount, when the letter
    // has a mount table); 0 when none.
    uint8_t FindNumber(uint8_t letter, int32_t mount, int32_t entityId);
    uint8_t NextMergedNumber();
    // Gives the track another letter and number: the old number is free again, the new one is
    // taken (so the next free number differs) and the track is found under its new key. A number
    // another track holds is refused.
    void RenumberTrack(ContactTrack& track, uint8_t letter, uint8_t number);
    // A detection of a sensor unit; number in and out (0: look it up, or give one). Makes the
    // contact when it is new and folds the detection into it.
    void ReportDetection(const DetectionReport& report, uint8_t& number);
    // The data link's report of a platform of the own side: a detection on mount 15 at its bearing
    // and range from the own ship; its contact (letter L) takes the platform's class, type and
    // alliance.
    void ReportFriendlyPosition(int32_t entityId);
    static constexpr uint8_t kLinkLetter = 'L';
    // A detection with its sensor position given (the data link); the sample keeps the reported
    // number, the contact its own.
    void ReportEntityDetection(const DetectionReport& report, uint8_t reportedNumber, double sensorX, double sensorY,
                               double sensorZ);

    // The first contact whose key, or one of whose merged identities, is letter and number.
    ContactTrack* FindTrack(uint8_t letter, uint8_t number);
    // The contact following the platform, or one whose merged identities hold it; a platform
    // marked gone is still found by its own id.
    ContactTrack* FindTrackByEntity(int32_t entityId);
    // Takes the contact, labels it and tells the stations.
    void AddTrack(ContactTrack* track);
    // Re-creates each merged identity as a contact with its samples, then drops the merged one.
    void SplitTrack(ContactTrack& track);
    // Ends the contact; its number goes free unless kept.
    void DropTrack(ContactTrack& track, bool keepNumber = false);
    // The platform is destroyed (sinking) or removed: every contact following it, and every
    // identity merged into one, holds its id negative, so the stations no longer offer it as a
    // target while the map still shows it; the stations hear 15627 when a contact changed.
    void MarkPlatformGone(int32_t entityId);
    // The 3D markers follow their contacts (every frame).
    void UpdateMarkers();
    const std::list<std::unique_ptr<ContactTrack>>& Contacts() const { return m_tracks; }
    // ContactListInterface
    int32_t ContactCount() const override { return static_cast<int32_t>(m_tracks.size()); }
    ContactTrackInterface* ContactAt(int32_t index) override;
    ContactTrackInterface* FindContact(uint8_t letter, uint8_t number) override { return FindTrack(letter, number); }
    // A station's fix of a tracker's platform: a detection of the own ship's mount with its range.
    bool Localise(double t, int32_t mount, uint8_t* number, uint8_t* letter, int32_t key, double bearing,
                  double range) override;
    const ContactWorld& World() const { return m_world; }
    ContactWorld& World() { return m_world; }

    bool Save(SaveStreamInterface& stream) const;
    bool Load(SaveStreamInterface& stream);

private:
    uint8_t Step(uint8_t letter, const Table& numbers);
    ContactTrack* MakeTrack(uint8_t letter, uint8_t number, int32_t entityId, double t);
    void Identify(ContactTrack& track, const ContactSensorInfo& sensor, int32_t entityId, double t, double sx, double sy);

    ContactWorld m_world;
    std::list<std::unique_ptr<ContactTrack>> m_tracks;
    // Contacts by their own letter and number (checked on use: a station may re-key a contact);
    // once any contact holds merged identities, lookups walk the list.
    std::unordered_map<uint16_t, ContactTrack*> m_byKey;
    bool m_identitiesSeen = false;

public:
    // A merge moved identities into a contact.
    void NoteIdentities() { m_identitiesSeen = true; }

    std::array<uint8_t, kLetters> m_next{};
    std::array<std::unique_ptr<Table>, kLetters> m_numbers;
    std::array<std::unique_ptr<Table>, kLetters> m_mounts;
    std::array<ChannelTracker*, kChannels> m_channels{};
};

ContactManager* GetContactManager();
// The mission's manager, on the game's own ship, entities, clock and terrain.
void CreateContactManager();
void DestroyContactManager();
