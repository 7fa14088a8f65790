// The narrowband sonar's model: the bearing and frequency cursors, the band and the array, the
// host's narrowband analyses and 30-second sweeps of the three arrays, the platforms whose
// acoustic profiles explain the lines at the cursor (LineClassifier), the tracker under the
// cursors and the automatic operator. It calls the host only through NarrowbandHost, so the tests
// drive it with fakes.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "stations/Ostrel/StationStyle.h"

class FreqBearingWindow;

// Host services the model calls; any may be null.
struct NarrowbandHost {
    // Applies a setting (code 140 or 230) straight to an element (the widget-action service).
    void (*applyNow)(const _Action& setting) = nullptr;
    // Sends one record to the host as if the station had returned it (the send-actions service).
    void (*sendToSelf)(const _Action& record) = nullptr;
    // The widget of an element, for radio-group selections.
    intptr_t (*widgetOf)(int32_t id) = nullptr;
};

inline constexpr int32_t kBandTops[6] = {50, 150, 300, 500, 1000, 2000};
// Towed, spherical and hull arrays.
inline constexpr int32_t kNarrowbandMounts[3] = {8, 2, 7};

enum : int32_t {
    kBearingReadOut = 12011,
    kFrequencyReadOut = 12028,
    kTrackerReadOut = 12040,
    kClassReadOut = 12042,
    kFilterSwitch = 12050,
    kBandKnob = 12019,
    kNarrowbandCrewSwitch = 12508,
};

// Half the width of the band a tonal is matched in: the first band top above the tonal over 50.
int32_t ToneTolerance(int32_t tonal);
bool ToneMatches(int32_t tonal, int32_t line);

// The platforms whose profiles explain a set of lines.
class LineClassifier {
public:
    struct Entry {
        std::string name, country; // country empty for an entity
        int16_t id = -1;           // the reference's record index
        int32_t entityId = -1, classId = -1;
        int32_t profile = -1;
    };

    void SetDatabase(const GameDatabaseInterface* database) { m_database = database; }
    // Lines are frequencies in Hz in bin order. With the filter on a profile qualifies only when
    // each line takes a tonal of its own; with it off every profile does. True when listed any.
    bool Rebuild(const std::vector<int32_t>& lines, bool filterOn);
    // Moves the shown entry by delta when the new one exists; false (nothing changed) otherwise.
    bool Step(int32_t delta);
    const ProfileRecord* SelectedProfile() const;
    const Entry* Selected() const;
    int32_t Count() const { return static_cast<int32_t>(entries.size()); }

    std::vector<Entry> entries;
    int32_t selected = 0;
    std::string text = "---";

private:
    void ShowSelected();
    const GameDatabaseInterface* m_database = nullptr;
};

struct NarrowbandAnalysis {
    NarrowbandDisplayReply* view = nullptr;
    int32_t mount = 0;
};
struct NarrowbandSweepView {
    PassiveDisplayReply* view = nullptr;
    double span = 0;
    int32_t mount = 0;
};

class NarrowbandSonar : public StationStyle {
public:
    NarrowbandSonar() : StationStyle(0x000028FF, 0x00222330, 0x000028FF) {}

    NarrowbandHost host;
    FreqBearingWindow* display = nullptr;
    OwnShipInterface* own = nullptr;
    GameSettingsInterface* config = nullptr;
    ContactListInterface* contacts = nullptr;
    std::vector<NarrowbandAnalysis> analyses;
    std::vector<NarrowbandSweepView> sweeps;
    LineClassifier classifier;
    SonarRandom random;

    int32_t frequencyCursor = 0;
    int32_t bearingCursor = 0;
    int32_t band = 5;
    int32_t selectedTracker = -1;
    int32_t array = 1;
    bool filterOn = true;
    bool trackerShown = false;
    bool trackerFound = false;
    bool follow = false;
    bool followRequest = false;

    // What the read-outs point to while the host applies them.
    int32_t bearingShown = 0, frequencyShown = 0;
    std::string trackerText = "---";

    // The automatic operator's place.
    double lastPass = -1e30;
    int32_t lastExamined = 0;
    bool examined = false;
    int32_t operatorArray = 1;
    // (letter x 256 + number, candidates) of the contacts the crew classified.
    std::vector<std::pair<int32_t, int32_t>> classified;

    int32_t BandTop() const { return kBandTops[band >= 0 && band < 6 ? band : 5]; }
    // The towed array is the one the own ship has in use (mount 8 while it names none).
    int32_t Mount() const
    {
        if (array == 0 && own && own->TowedArrayMount >= 0)
            return own->TowedArrayMount;
        return kNarrowbandMounts[array >= 0 && array < 3 ? array : 1];
    }
    void SetBearingCursor(int32_t b);
    void SetFrequencyCursor(int32_t f);
    void SetBand(int32_t p);
    void SetArray(int32_t k);
    void SetFilter(bool on) { filterOn = on; }

    NarrowbandDisplayReply* FindNarrowband(int32_t mount) const;
    PassiveDisplayReply* FindSweep() const;
    SensorTracker** SelectedTrackers(int32_t* count) const;
    // The detection of the selected array's analysis at the bearing cursor, or null.
    SensorContact* DetectionAtCursor() const;
    static bool TrackerOn(const SensorTracker* t, int32_t mount);

    // Lines at the cursor into the classifier; the classification read-out; with the crew on and
    // one to five candidates, the contact under the cursor gets one of them.
    void Rebuild();
    void FollowDetection();
    void CommitClassification();
    void ShowCrewButton();
    void SetCrew(bool on);
    // The records of the tracker order to the cursors (action 12020), host-allocated.
    _Action TrackerOrder(int32_t tracker, int32_t frequency);
    // Timer 10: the tracker read-out and the following cursor. Timer 11: the automatic operator.
    void TrackerTick(std::vector<_Action>& out);
    void OperatorTick(std::vector<_Action>& out, bool plotPressed);

private:
    void Apply(const _Action& a) const
    {
        if (host.applyNow)
            host.applyNow(a);
    }
};
