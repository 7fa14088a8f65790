// The weapon-preset editor: one controller per weapon kind between a launch station's preset
// record and the station elements that show it (read-outs, buttons, waypoint fields). The target
// display and the launch panel both use them; they reach the elements only through the output
// the owner hands in, so they run and are tested without a host.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "stations/StationPublic.h"
#include "stations/firecontrol/WeaponInventory.h"

class LaunchStation;

// Where the controllers' element records go. `send` carries codes 120, 140 and 230 to the owner's
// elements (by id); `plot` carries the navigation plot's operations; `readWaypoint` reads a
// waypoint's position from the plot ({lat degrees, minutes, south flag, long degrees, minutes,
// west flag}); `subText` gives per-submarine texts. Any of them may be null.
struct PresetOutput {
    void (*send)(void* user, const _Action& action) = nullptr;
    void (*plot)(void* user, const _Action& action) = nullptr;
    bool (*readWaypoint)(void* user, int32_t stationNumber, int32_t index, int32_t position[6]) = nullptr;
    const char* (*subText)(int32_t id) = nullptr;
    void* user = nullptr;
};

// A refused value's text id (8712-8717) goes here; shared by all controllers of a station.
using PresetNotify = void (*)(int32_t textId);

// The route a kind-3 or kind-6 weapon gives the navigation plot: 176 bytes.
struct WeaponRoute {
    int32_t station = 0;
    int32_t count = 0;
    uint8_t type = 0; // 0 waypoints, 1 a target point
    double points[10][2] = {};
};
static_assert(sizeof(WeaponRoute) == 176);

// Refusal texts of Commit.
enum : int32_t {
    kRefusedFloor = 8712,
    kRefusedCeiling = 8713,
    kRefusedDepthBelowFloor = 8714,
    kRefusedDepthAboveCeiling = 8715,
    kRefusedSeekerRange = 8716,
    kRefusedDestructRange = 8717,
};

// Element ids of the preset fields and groups.
enum : int32_t {
    kPresetDestructRange = 14166,
    kPresetSeekerRange = 14168,
    kPresetSeekerPattern = 14170,
    kPresetDefineWaypoints = 14172,
    kPresetDepth = 14174,
    kPresetCeiling = 14176,
    kPresetFloor = 14178,
    kPresetAcoustics = 14180,
    kPresetRunToEnable = 14182,
    kPresetSpeed = 14184,
    kPresetSnapshot = 14213,
    kPresetLatDegrees = 14215,
    kPresetLatMinutes = 14216,
    kPresetLatHemisphere = 14218,
    kPresetLongDegrees = 14220,
    kPresetLongMinutes = 14221,
    kPresetLongHemisphere = 14223,
    kPresetWaypointGroup = 14224,
    kPresetOwnShipDepth = 14234,
    kPresetRangeToEnable = 14247,
};

class PresetGroup {
public:
    // What a field is: a numeric read-out, a two-state button, the snapshot bearing, a button only
    // enabled and disabled, a text (hemisphere letters).
    enum class Role : uint8_t { Readout, Button, Snapshot, Action, Text };
    enum class Limit : uint8_t { None, Depth, Floor, Enable, Speed, Range, Seeker, Bearing };
    struct Field {
        int32_t element;
        Role role;
        uint8_t offset; // in the preset record
        uint8_t width;  // 1, 2 or 4 bytes; 0 for fields without a value
        Limit limit;
        bool coloured;
    };

    PresetGroup(int32_t kind, std::vector<Field> fields, int32_t snapshotGroup, int32_t plainGroup);
    virtual ~PresetGroup() = default;

    virtual void LoadLimits();
    virtual void Attach(LaunchStation* station);
    virtual void Show();
    // False when a value had to be refused (it is put back and the record keeps it).
    virtual bool Commit();
    virtual void Enable(bool enabled);
    virtual void SelectWaypoint(int32_t index);
    virtual void DefineWaypoints() {}
    virtual void WaypointMoved(double x, double y, const int32_t position[6]);
    virtual void FullWaypointSet(const WeaponRoute& route);
    virtual int32_t GroupId() const;
    virtual void SetColours(uint32_t active, uint32_t inactive);
    void SetNotify(PresetNotify notify) { m_notify = notify; }
    void SetOutput(const PresetOutput* output) { m_output = output; }

    // A field edited on the station: the cache takes the value; false for an element not ours.
    bool SetField(int32_t element, int32_t value);
    int32_t FieldValue(int32_t element) const;
    bool HasField(int32_t element) const;
    int32_t Kind() const { return m_kind; }
    LaunchStation* Station() const { return m_station; }
    int32_t SelectedWaypoint() const { return m_waypoint; }
    const WeaponTypeEntry& Cache() const { return m_cache; }
    // Drops the fields whose element the owner does not have (lookup gives -1).
    void KeepFields(bool (*has)(void* user, int32_t element), void* user);

protected:
    // The preset record when attached and of this kind, else null.
    WeaponTypeEntry* Record() const;
    bool TargetIsSnapshot() const; // the target is of kind 4
    int32_t TargetKind() const;
    void Send(const _Action& a) const;
    void SendPlot(const _Action& a) const;
    void SetReadout(int32_t element, int32_t value);
    void SetButton(int32_t element, int32_t state) const;
    void SetText(int32_t element, const char* text, int32_t tipId) const;
    void SendEnable(int32_t element, bool enabled) const;
    void ShowPosition(const int32_t position[6]);
    int32_t Read(const Field& f, const WeaponTypeEntry& e) const;
    void Write(const Field& f, WeaponTypeEntry& e, int32_t v) const;
    const Field* FindField(int32_t element) const;
    void Refuse(int32_t textId) const;
    void EnableFields(bool enabled);
    // Whether Show sets the buttons, and the state a button's value shows.
    virtual bool ButtonShown() const { return true; }
    virtual int32_t ButtonState(int32_t value) const { return value != 0; }

    LaunchStation* m_station = nullptr;
    int32_t m_enabled = -1;
    uint32_t m_activeColour = 0, m_inactiveColour = 0;
    int32_t m_snapshotGroup;
    int32_t m_waypoint = -1;
    WeaponTypeEntry m_cache;
    std::vector<Field> m_fields;
    int32_t m_plainGroup;
    int32_t m_kind;
    PresetNotify m_notify = nullptr;
    const PresetOutput* m_output = nullptr;
    // The values a read-out is sent point here; they live as long as the controller.
    std::array<int32_t, 16> m_shown{};
};

// Kind 2: a depth band, a run to enable, a speed and an acoustics mode.
class DepthBandAcousticPresets final : public PresetGroup {
public:
    DepthBandAcousticPresets();
    bool Commit() override;

protected:
    // The acoustics button shows its state only while the controls are live.
    bool ButtonShown() const override { return m_enabled == 1; }
};
// Kind 11: the same without the acoustics mode.
class DepthBandPresets final : public PresetGroup {
public:
    DepthBandPresets();
    bool Commit() override;
};
// Kind 3: a destruct range and four waypoints.
class WaypointPresets final : public PresetGroup {
public:
    WaypointPresets();
    bool Commit() override;
    void Enable(bool enabled) override;
    void DefineWaypoints() override;
    void WaypointMoved(double x, double y, const int32_t position[6]) override;
    void FullWaypointSet(const WeaponRoute& route) override;
    int32_t GroupId() const override;
};
// Kind 4: a seeker with its range, pattern and a destruct range.
class SeekerPresets final : public PresetGroup {
public:
    SeekerPresets();
    bool Commit() override;

protected:
    bool ButtonShown() const override { return m_enabled == 1; }
    int32_t ButtonState(int32_t pattern) const override { return pattern != 2; }
};
// Kind 5: a run to enable in nautical miles.
class RangeEnablePresets final : public PresetGroup {
public:
    RangeEnablePresets();
};
// Kind 6: one target point.
class TargetPointPresets final : public PresetGroup {
public:
    TargetPointPresets();
    void Show() override;
    void Enable(bool enabled) override;
    void DefineWaypoints() override;
    void WaypointMoved(double x, double y, const int32_t position[6]) override;
    void FullWaypointSet(const WeaponRoute& route) override;
    int32_t GroupId() const override;
};
// Kind 7: a depth, or the own ship's.
class OwnShipDepthPresets final : public PresetGroup {
public:
    OwnShipDepthPresets();
    void Show() override;
    void Enable(bool enabled) override;
    int32_t GroupId() const override;
};
// Kind 10: a depth and a run to enable.
class EnableDepthPresets final : public PresetGroup {
public:
    EnableDepthPresets();
};

// The depth-band rule of kinds 2 and 11 (larger is deeper; ceiling <= depth <= floor): the first
// changed field of floor, ceiling, depth is checked against the record's; a refused one is put
// back. Returns the refusal text, 0 when all stands.
int32_t CheckDepthBand(int32_t oldCeiling, int32_t oldDepth, int32_t oldFloor, int32_t* ceiling, int32_t* depth, int32_t* floor);
// The seeker rule of kind 4: a seeker range beyond the destruct range, then a destruct range short
// of the seeker range, is put back. Writes the refusal texts and returns how many (0-2).
int32_t CheckSeekerRanges(int32_t oldSeeker, int32_t oldDestruct, int32_t* seeker, int32_t* destruct, int32_t refusals[2]);
