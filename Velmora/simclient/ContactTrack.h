// A contact: what the own ship knows of one platform. The detection samples of each sensor mount,
// the identities merged into it, a motion solution, a classification, and its symbol and label on
// the tactical maps. ContactManager owns every contact and routes detections to it.
#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "Velmora/simclient/SceneWorld.h"
#include "Velmora/simclient/TacticalObject.h"
#include "stations/GameObjects.h"

class ContactManager;
struct ContactWorld;
class SaveIn;
class SaveOut;
struct EntityRecord;
struct ObjectRecord;

// One sensor's detections of the contact folded together: passive sonar over a 120 s window,
// other sensors per detection. Written as 112 bytes in a save.
struct ContactSample {
    static constexpr size_t kSaveBytes = 112;
    double time = 0;        // the last detection folded in
    double windowStart = 0; // the detection time; passive sonar: rounded down to 120 s
    uint8_t signal = 0;
    uint8_t mount = 0;
    uint8_t number = 0;
    int32_t count = 0;      // detections folded in, minus one
    double pointX = 0, pointY = 0; // the detected point: sensor position along bearing and range
    double value3 = 0;
    double sensorX = 0, sensorY = 0, sensorZ = 0;
    double bearing = 0; // true degrees
    double range = 0;   // metres, 0 or less: none
    double value1 = 0;  // the target course estimate (degrees)
    double value2 = 0;  // the target speed estimate
    uint8_t passive = 0;
};

// The detected platform as it was when the contact was made.
struct IdentityBlock {
    int32_t entityId = 0;
    int32_t hostId = 0;
    const EntityRecord* entity = nullptr;
    const ObjectRecord* object = nullptr;
    int32_t side = 0;
    int32_t state = 3; // 3: nothing was copied
};

// A contact merged into another: its letter, number and platform.
struct ContactIdentity {
    uint8_t letter = 0, number = 0;
    int32_t entityId = 0;
    IdentityBlock identity;
};

// Where a contact without a position fix is drawn: along the newest sample's bearing. Kept as the
// tactical object's 72-byte record (so it is saved with it and the 3D marker finds the origin).
struct BearingLine {
    double originX = 0, originY = 0;
    int32_t slot = 0;
    double bearing = 0, length = 0;
    double course = 0, speed = 0;
    double endX = 0, endY = 0;
};
void PackBearingLine(const BearingLine& line, uint8_t out[TacticalObject::kExtraRecordSize]);
BearingLine UnpackBearingLine(const uint8_t in[TacticalObject::kExtraRecordSize]);

// A contact's marker before it is classified: a sphere.
MarkerLook FirstMarkerLook();
// The marker of a platform type when a classification leaves no platform: a sphere, a
// submarine's, a ship's or an aircraft's low model, no model for other types.
MarkerLook DefaultMarkerLook(int32_t platformType);
// The marker of a classified platform: its 3D record's models (near: the first name there is,
// middle: the second or third, far: the third), half its length as its size, the scene group of
// its type, and the chasing camera nearer and below it under water.
MarkerLook ClassifiedMarkerLook(const std::array<std::string, 3>& recordModels, double length, int32_t platformType, bool underWater);

class ContactTrackBase : public ContactTrackInterface {
public:
    static constexpr int kSlots = 16;
    static constexpr int kLinkSlot = 15;
    static constexpr uint8_t kMergedLetter = 'M';

    ContactTrackBase() = default;
    ~ContactTrackBase() override = default;
    ContactTrackBase(const ContactTrackBase&) = delete;
    ContactTrackBase& operator=(const ContactTrackBase&) = delete;

    void ClassifyAs(int32_t, int32_t, int32_t) override {}
    // Takes the other track's identities and the samples of its slots 0..14; the other track stays.
    virtual void Merge(ContactTrackBase& other);
    void MergeContact(ContactTrackInterface& other) override
    {
        if (auto* track = dynamic_cast<ContactTrackBase*>(&other); track && track != this)
            Merge(*track);
    }
    void SetSolution(double t, double x, double y, double z, double bearing, double range, double course,
                     double speed) override;
    void MarkEntity() override {}
    void ReleaseChannels() override {}
    uint8_t Letter() const override { return letter; }
    uint8_t Number() const override { return number; }
    int32_t EntityId() const override { return entityId; }
    int32_t Alliance() const override { return alliance; }
    int32_t PlatformType() const override { return platformType; }
    bool HasSolution() const override { return hasSolution != 0; }
    double FirstDetectionTime() const override { return firstDetection; }
    virtual void SetEntityType(const EntityRecord*) {}
    virtual void SetObjectType(const ObjectRecord*) {}
    // The newest first sample of slots 0..14 (the lower slot on a tie), null when all are empty.
    virtual const ContactSample* NewestSample(int* slot) const;
    // The motion-analysis station's view. A lone identity is the contact's own: not a merge.
    int32_t MergedCount() const override { return identities.size() > 1 ? static_cast<int32_t>(identities.size()) : 0; }
    int32_t MergedEntityId(int32_t index) const override;
    ContactSolutionRecord Solution() const override;
    void SetSolutionValues(const ContactSolutionRecord& s) override;
    void Rekey(uint8_t newLetter, uint8_t newNumber) override
    {
        letter = newLetter;
        number = newNumber;
    }
    int32_t Detections(int32_t list, ContactDetection* out, int32_t capacity) const override;

    uint8_t letter = 0;
    uint8_t number = 0;
    int32_t entityId = 0;
    IdentityBlock identity;
    std::list<ContactIdentity> identities;
    int32_t alliance = 3;
    int32_t platformType = 0;
    double solutionTime = 0;
    double firstDetection = -1;
    double solutionBearing = 0, solutionRange = 0, course = 0, speed = 0; // speed in knots
    double solutionX = 0, solutionY = 0, solutionZ = 0;
    uint8_t hasSolution = 0;
    int32_t classificationSource = 0;
    std::array<std::list<ContactSample>, kSlots> slots;
    std::array<uint8_t, kSlots> slotLetters{};
    std::array<int32_t, kSlots> slotKinds{};

protected:
    void SaveBase(SaveOut& o) const;
    bool LoadBase(SaveIn& in, const ContactWorld& world);
};

class ContactTrack final : public ContactTrackBase, public TacticalObject {
public:
    // Fills the slots' letters and kinds from the own ship's mounts unless a saved game loads.
    ContactTrack(ContactManager* manager, bool loading = false);
    ~ContactTrack() override;

    void ClassifyAs(int32_t entityIndex, int32_t classIndex, int32_t source) override;
    void Merge(ContactTrackBase& other) override;
    void Drop(double t, bool keepNumber) override;
    void ReleaseChannels() override;
    void MarkEntity() override;
    void SetEntityType(const EntityRecord* record) override;
    void SetObjectType(const ObjectRecord* record) override;
    // The replay takes the fix before and after the change, so a step back restores it.
    void SetSolution(double t, double x, double y, double z, double bearing, double range, double course,
                     double speed) override;

    // TacticalObject
    int UpdateSymbol() override;
    const char* GetPlatformName() override;
    const char* GetLabel() override;
    // Through the manager, which keeps the numbers in use and finds tracks by them.
    void Rekey(uint8_t newLetter, uint8_t newNumber) override;
    double GetSpeed() override { return speed; }
    double GetCourse() override { return course; }
    double GetBearingFromOwnShip() override;
    double GetRangeFromOwnShip() override;
    int GetPlatformType() override { return platformType; }
    uint16_t GetPlatformFlags() override;
    double GetX() override;
    double GetY() override;
    double GetZ() override { return solutionZ; }
    int GetAlliance() override { return alliance; }
    void UpdateLabel() override;
    bool IsDeleted() override { return solutionX == 0 && solutionY == 0; }

    // One detection routed here (sensor position in metres, bearing in true degrees, range 0 or
    // less when unknown, value 1 and 2 the course and speed estimates).
    void AddDetection(double t, int32_t mount, uint8_t number, uint8_t signal, double sensorX, double sensorY,
                      double sensorZ, double bearing, double range, double value1, double value2, double value3,
                      int32_t observer);
    double TimeSinceUpdate() const;
    // The solution's bearing rate seen from the own ship now, degrees a minute (positive: right).
    double BearingRate();
    // How far the samples' bearings lie off the solution, as a percentage of 180 degrees.
    int32_t SolutionError();
    // The sensors holding samples, by their database names ("Link" for the data link).
    void DescribeSensors(std::string& out);
    void SetConfidence(int32_t level) { confidence = level; }
    int16_t StationFlags() const override { return stationFlags; }
    void SetStationFlags(int16_t flags) override { stationFlags = flags; }
    void SetAlliance(int32_t a);
    // The contact's section of a saved game.
    bool Save(SaveOut& o);
    bool Load(SaveIn& in);

    // The marker in the 3D world the contacts see now, with its look and state: made, made again
    // in a new world, or given a new look; the tactical object's scene object is the marker.
    void KeepMarker();

    ContactManager* manager = nullptr;
    // The 3D marker's position block: x, y, z, heading and three zeros.
    double markerBlock[7] = {};
    MarkerLook markerLook;
    MarkerState markerState;
    int32_t confidence = 0;
    const EntityRecord* classifiedEntity = nullptr;
    const ObjectRecord* classifiedObject = nullptr;
    int16_t stationFlags = -1;
    double plottedRange = 0, plottedBearing = 0;

private:
    // The marker's handle in the world it stands in (0: none), and the look it was given.
    int32_t m_marker = 0;
    SceneWorld* m_markerWorld = nullptr;
    MarkerLook m_shownLook;
    // The marker of the classification: the classified platform's, else the platform type's.
    MarkerLook ClassificationLook(bool underWater) const;
    // The solution dead-reckoned to game time t.
    void SolutionAt(double t, double& x, double& y) const;
    // A bound above the window starts of one slot's samples: a detection that opens a new window
    // learns from it that no window is open without walking every sample of four hours. Trusted
    // while the slot keeps the size and first node it had when last seen; else walked again.
    struct WindowBound {
        size_t size = 0;
        const ContactSample* front = nullptr;
        double newest = -HUGE_VAL;
        bool Fits(const std::list<ContactSample>& slot) const
        {
            return slot.size() == size && (slot.empty() ? nullptr : &slot.front()) == front;
        }
        void Rebuild(const std::list<ContactSample>& slot);
    };
    std::array<WindowBound, kSlots> m_windowBounds;
};
