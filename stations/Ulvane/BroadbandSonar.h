// The broadband sonar's model: the operator's cursor and array choice (kept in the own ship), the
// nine bearing-time sweeps and the wide-aperture range sweep the host fills, the tracker and
// contact under the cursor, the array's sounds and the automatic operator. It calls the host only
// through BroadbandHost, so the tests drive it with fakes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "stations/GameObjects.h"
#include "stations/StationPublic.h"
#include "stations/frame/Designation.h"

// Host services the model calls; any may be null.
struct BroadbandHost {
    DLLServiceSoundPlay soundPlay = nullptr;
    DLLServiceSoundHandle soundStop = nullptr;
    DLLServiceSoundHandle soundStart = nullptr;
    DLLServiceSoundHandle soundRelease = nullptr;
    DLLServiceSoundVolume soundVolume = nullptr;
    // Applies a setting (code 140) straight to an element (the widget-action service).
    void (*applyNow)(const _Action& setting) = nullptr;
    // The sound file of a contact's platform, or null when it has none.
    const char* (*soundNameOf)(const SensorContact& contact) = nullptr;
};

// One sweep the station asked for: the host's view (null when it made none), its span and mount.
struct BroadbandSweep {
    PassiveDisplayReply* view = nullptr;
    double span = 0;
    int32_t mount = 0;
};

// The spans of the three time scales and the mounts the station asks for: the spherical array
// (whose sweeps serve the hull array on 7 too) and the two towed arrays.
inline constexpr double kBroadbandSpans[3] = {30.0, 1800.0, 7200.0};
inline constexpr int32_t kBroadbandMounts[3] = {2, 8, 10};
inline constexpr int32_t kWaaMount = 11;
// The towed array shown while the own ship names none in use.
inline constexpr int32_t kTowedMount = 8;

// Read-out element ids.
enum : int32_t {
    kCursorReadOut = 11101,
    kSensorReadOut = 11601,
    kContactReadOut = 11602,
    kSnrReadOut = 11603,
    kTrackerReadOut = 11605,
    kWaaReadOut = 11607,
    kCrewSwitch = 11610,
};

// A level of a bearing row at a bearing in degrees (any value, wrapped).
uint8_t RowLevelAt(const BearingRow& row, double bearing);

class BroadbandSonar {
public:
    BroadbandHost host;
    OwnShipInterface* own = nullptr;
    ContactListInterface* contacts = nullptr;
    GameSettingsInterface* config = nullptr;
    PingDisplayReply* waa = nullptr;
    std::vector<BroadbandSweep> sweeps;

    std::string contactSoundName;
    int32_t trackerIndex = -1;
    intptr_t backgroundSound = 0;
    intptr_t contactSound = 0;
    bool audioOn = true;
    std::string trackerText = "---";
    std::string contactText = "---";
    int32_t trackerSnr = 0;
    int32_t snrShown = 0;     // what the read-outs point to while the host applies them
    int32_t cursorShown = 0;
    int32_t rangeShown = 0;
    double lastOperatorPass = -1e30;
    int32_t lastOperatorDetection = 0; // the platform id of the detection the operator examined last

    // Own-ship state, with the host's defaults while there is no own ship.
    int32_t ArrayKindRaw() const;
    int32_t ArrayKind() const { return ArrayKindRaw() == 2 ? 1 : ArrayKindRaw(); }
    int32_t Mount() const;
    int32_t Centre() const;
    int32_t CursorBearing() const;
    void SetCentre(int32_t centre);
    void SelectArray(int32_t kind);
    void SelectMount(int32_t mount);
    // The own ship's towed array in use (kTowedMount while it names none).
    int32_t TowedMount() const;
    // While the towed array is shown, the display moves to the array now in use.
    void FollowTowedArray();
    double Now() const;

    PassiveDisplayReply* FindSweep(double span) const;
    SensorTracker** Trackers(double span, int32_t* count) const;
    void AddSweep(PassiveDisplayReply* view, double span, int32_t mount);

    void SetCursor(int32_t bearing, bool refreshSound);
    int32_t SnrAt(int32_t bearing) const;
    int32_t WaaRange(int32_t bearing) const;
    // The first active tracker of the 30-second sweep on the current mount within tolerance
    // degrees of the bearing (strictly when strict); null when none.
    SensorTracker* TrackerNear(double bearing, double tolerance, bool strict) const;

    // The four read-out records (tracker, contact, SNR, WAA range) from the cursor.
    void BuildReadouts(std::vector<_Action>& out);
    // The three records while the cursor is dragged to a bearing.
    void BuildDragReadouts(int32_t bearing, std::vector<_Action>& out);
    // Steps to the next active tracker on the current mount; false (cursor kept) when none.
    bool ReviewTrackers();
    // Rapid localisation: the wide-aperture array's range on the bearing of the tracker within 3
    // degrees of the bearing fixes the contact that tracker holds; false when nothing was fixed.
    bool RapidLocalise(double bearing);
    // Once per station timer tick: with the sonar crew on, at most every 10 s of game time the
    // operator puts the cursor on the next contact.
    void RunOperator();
    void UpdateSound();
    void StopSounds();
    // The crew switch: a press turns the sonar crew over when the rules let the player.
    void ToggleCrew();
    // The switch as the crew setting stands, and whether it may be pressed (codes 140 and 230).
    void BuildCrewSwitch(std::vector<_Action>& out) const;

private:
    void FillTrackerTexts(const SensorTracker* tracker);
};

// A setting record (code 140): target, operation, value, data, pointer.
_Action BroadbandSetting(int32_t target, int32_t operation, intptr_t value, intptr_t data = 0, intptr_t pointer = 0);
