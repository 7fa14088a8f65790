// The game's objects as the stations see them: the player's own ship, its masts and towed arrays,
// the plotted route, the game database and the game settings. The host answers action 13734 with
// an OwnShipInterface*, 15600 with an OwnShipMastInterface*, 312 with a GameDatabaseInterface*,
// 250 with a GameSettingsInterface* and message 13765 carries a RouteRecord*; stations use them on
// the window thread for the mission's length. The game implements and owns them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class MotionModel;
struct AirstripRecord;
struct ClassRecord;
struct CountryRecord;
struct EntityRecord;
struct LauncherRecord;
struct MastRecord;
struct Model3DRecord;
struct ObjectRecord;
struct ProfileRecord;
struct ProfileLink;
struct SensorRecord;
struct ShipbasedAircraftRecord;
class SensorUnitView;
struct SensorPosition;

// A mast, antenna or towed array of the own ship.
class OwnShipMastInterface {
public:
    virtual ~OwnShipMastInterface() = default;
    // 0 down or stowed, 1 up, raising or deploying, 2 damaged (unavailable); moving gets the
    // motion time still to run (0 when the motion is complete). moving may be null.
    virtual int32_t GetState(double t, double* moving) = 0;
    // motion 0 stop, 1 lower or retrieve, 2 raise or deploy, 3 damage.
    virtual void Order(double t, int32_t motion, int32_t flag) = 0;
    // Current extension (a towed array's deployed length), 0 up to the full extension.
    virtual double GetExtension(double t) = 0;
    virtual double GetHeight(double t) = 0;
    // The full extension in metres.
    virtual int32_t GetLength() = 0;
    // Where the mast stands on the hull (metres: across, along, up); the periscope's eye is its head.
    virtual void GetMounting(double* x, double* y, double* z)
    {
        *x = *y = *z = 0;
    }
};

// One point of the keel-line profile: offset along the keel (metres, astern negative), sea-floor
// height and ice thickness (metres).
struct KeelProfilePoint {
    double offset = 0, floor = 0, ice = 0;
};

// The player's submarine. The own ship keeps Depth, Speed, Course and the profile current each
// frame; the ship-control station writes the air bank, the plane and rudder indications.
class OwnShipInterface {
public:
    virtual ~OwnShipInterface() = default;

    int32_t Depth = 100;         // keel depth in feet
    int32_t Speed = 10;          // knots
    int32_t Course = 90;         // heading, whole degrees 0-359
    double FeetUnderKeel = 0;    // never negative
    int32_t CrushDepth = 0;      // test depth as a height in metres (negative)
    uint8_t HitFlags[3] = {};    // hull damage marks: stern, port side, starboard side
    int32_t DamagePercent = 0;
    MotionModel* Motion = nullptr;
    const double* GameTimeRef = nullptr;
    const ObjectRecord* ObjectRec = nullptr;
    double AirBank = 80.0;       // air bank percent
    double AirCharged = 0;       // air charged since the last ventilation
    OwnShipMastInterface* ActiveTowedArray = nullptr;
    int32_t PeriscopeDepth = 60; // feet, written by the periscope station
    double SailTop[3] = {};      // sail-top offset in the body frame; [2] is the sail height
    KeelProfilePoint BottomProfile[31] = {};
    double IceThickness = 0;     // metres, under the boat
    uint8_t BowPlanesRigged = 0; // 1 while the bow planes are rigged out
    int32_t BowPlanes = 0;       // plane and rudder indications, degrees
    int32_t SternPlanes = 0;
    int32_t Rudder = 0;
    // The fire-control station's data: stored with action 14000, answered with 14001.
    void* FireControlData = nullptr;
    // Kept for the stations and saved with the own ship; the game does not read them.
    int32_t StationWord152 = 1, StationWord156 = 2, StationWord160 = 180, StationWord164 = 0;
    int32_t StationWord920 = 0, StationWord924 = 0;
    uint8_t StationBlock104[8] = {};
    uint8_t ViewRaised = 0;      // the 3D view's eye is raised 4 m while non-zero
    int32_t ViewBearing = 0;     // the 3D view turns by minus this many degrees
    int32_t ViewWord940 = 0, ViewWord944 = 0;
    int32_t SelectedMastSensor = -1; // mount of the selected mast's sensor, -1 none
    double SpeedBandLow = 0, SpeedBandHigh = 0;
    int32_t TowedArrayLaunchId = 0;  // the streamed towed array's launch, 0 stowed
    // The sensor mount of the towed array in use (ActiveTowedArray's), -1 before one is chosen;
    // the sonar stations show it when they show the towed array.
    int32_t TowedArrayMount = -1;
    // Fire control: the depth offset added to the depth for the torpedo floor preset, the depth
    // the launch rules of bottom weapons compare with (feet), the two launch-disable bytes (the
    // first disables the launch stations at odd positions, the second those at even positions)
    // and the launch reserve, lowered by 2 a tube launch; tubes fire only while it is 39 or more.
    double LaunchDepthOffset = 0;
    int32_t LaunchDepthThreshold = 0;
    uint8_t LaunchDisableOdd = 0, LaunchDisableEven = 0;
    double LaunchReserve = 80;

    // The sensor unit of a mount (0-14, 15 the data link) of the own ship, made on first use;
    // null when there is none.
    virtual SensorUnitView* FindSensor(int32_t) { return nullptr; }
    // The mount's world position at the current game time, on its mast when the mast is out.
    // False without such a unit.
    virtual bool GetSensorPosition(int32_t, SensorPosition*) { return false; }

    // cause: 2 grounding, 4 crush, 5 ice.
    virtual void ApplyDamage(double t, int32_t amount, bool delayed, int32_t cause) = 0;
    virtual void DamageRandomMast() = 0;
    virtual void DamageRandomSensor() = 0;
    virtual void AgroundEffect(int32_t strength, int32_t duration) = 0;
    virtual void SelectTowedArray(int32_t which) = 0;
    virtual void SetCavitating(bool on) = 0;
    // Answers the request number (the engine's launch message).
    virtual int32_t RequestLaunch(int32_t kind, int32_t count, double duration, int32_t flagA, int32_t flagB) = 0;
    virtual void CancelLaunch(int32_t request) = 0;
    virtual void SendEffect(int32_t kind, double x, double y, double z, double strength, int32_t a, int32_t b, int32_t c) = 0;
};

// ---------------------------------------------------------------------------------------------
// Sensors, as the sonar, radar and periscope stations read them. Bearings are true bearings.

// Where a mount sits in the world: position (metres), heading and pitch (degrees).
struct SensorPosition {
    double x = 0, y = 0, z = 0, heading = 0, pitch = 0;
};

// Who a contact is: the target platform as the game identifies it.
struct SensorTargetIdentity {
    int32_t entityId = 0, launcherId = 0, entityRecord = -1, objectRecord = -1, side = -1, tacticalState = 0;
};

// One contact of a sensor unit. Stations hold pointers to these while the contact lives.
struct SensorContact {
    double LastSeen = 0;     // game time of the pass that last detected it
    double FirstSeen = 0;
    double HeldTime = 0;     // 1 at the first detection, plus the ping interval at each further one
    int32_t ContactId = 0;   // the target's platform id; negative for a both-sides mirror image
    uint8_t TargetMark = 0;
    uint8_t TrackSlot = 0, TrackNumber = 0; // written back from the tracker or the contacts
    SensorTargetIdentity TargetIdentity;
    double Bearing = 0;      // measured, true degrees
    double Range = -1;       // metres, -1 when the sensor gives none
    double Course = -1;      // target course, else the reciprocal of the bearing
    double TargetSpeed = 0;
    double Classification = 0;
    int32_t Frequency = 0;
    uint8_t Level = 0, SignalLevel = 0;
    uint8_t TonalLevels[5] = {};
    double Reserved120 = -1;
};

// A unit's current contacts. The tolerance rules: bearing -1 and range 0 mean any; class and
// level 0 mean any; a range tolerance of -1 means 10 % of the range.
class SensorContactList {
public:
    virtual ~SensorContactList() = default;
    virtual SensorContact* FindById(int32_t id) = 0;
    virtual SensorContact* FindBest(double bearing, double range, int32_t classification, int32_t level,
                                    int32_t bearingTolerance, int32_t rangeTolerance) = 0;
    // FindBest's track slot into slot, its track number as result; 0 without a match.
    virtual uint8_t GetTrackBytes(double bearing, double range, int32_t classification, int32_t level,
                                  int32_t bearingTolerance, int32_t rangeTolerance, uint8_t* slot) = 0;
    virtual int32_t GetContactId(double bearing, double range, int32_t classification, int32_t level,
                                 int32_t bearingTolerance, int32_t rangeTolerance) = 0;
    virtual int32_t GetFrequency(double bearing, double range, int32_t classification, int32_t level,
                                 int32_t bearingTolerance, int32_t rangeTolerance) = 0;
    // Every contact in turn (the periscope's ESM bar reads them all); null past the end.
    virtual int32_t ContactCount() { return 0; }
    virtual SensorContact* ContactAt(int32_t) { return nullptr; }
};

// A tracker channel that a station steers onto a contact (assign by bearing, range and
// frequency; the game keeps it on the contact while the sensor holds it).
class SensorTracker {
public:
    virtual ~SensorTracker() = default;
    virtual void Assign(int32_t mount, double t, double bearing, double range, int32_t frequency) = 0;
    // Grows the ring of target speeds to at least n entries.
    virtual void SetSize(int32_t n) = 0;

    int32_t TrackerNumber = 0;
    int32_t MountIndex = -1;
    uint8_t Held = 0;     // holds a contact
    uint8_t Tracking = 0; // searching after an assignment
    double AssignTime = 0, UpdateTime = 0;
    int16_t HeldContact = 0;
    double TrackBearing = 0, TrackRange = 0, TrackCourse = 0, TrackSpeed = 0;
    int32_t TrackFrequency = -1;
    uint16_t TrackStrength = 0;
    uint8_t TrackLevel = 0;
    uint8_t TrackSlot = 0, TrackNumber = 0;
    uint16_t SpeedNewest = 0, SpeedOldest = 0, SpeedRingSize = 0;
    uint8_t ClassA = 0, ClassB = 0;
    uint16_t* SpeedRing = nullptr; // SpeedRingSize knots, rounded
};

// A sensor unit as stations see it: kind (0 unknown, 1 active sonar, 2 active intercept, 3 ESM,
// 4 visual, 7 passive sonar, 8 radar), switched on, ping state and its contacts.
class SensorUnitView {
public:
    virtual ~SensorUnitView() = default;
    virtual int32_t SensorKind() const = 0;
    virtual bool IsActive() const = 0;
    virtual SensorContactList& ContactList() = 0;
};

// Display rows. A ring of RowCount rows; a station shows Oldest up to Previous (mod RowCount).
struct BearingRow {               // broadband: one level per bearing bin
    std::vector<uint8_t> bins;
    double time = 0;
    int16_t heading = 0;          // own heading + 180 of the row
    uint8_t level = 0;            // noise level of the row
};
struct RangeRow {                 // radar: one level per range bin along the beam
    std::vector<uint8_t> bins;
    double time = -1, beamBearing = -1, rangeScale = 5000;
};
struct EchoRow {                  // active sonar: one level and echo range per bearing bin
    std::vector<uint8_t> bins;
    std::vector<int32_t> ranges;
    double time = 0;
    int16_t heading = 0;
    int32_t echoRange = 0;
    uint8_t level = 0;
};

// The reply records of the sweep actions: the rows and ring indices a station draws from.
struct PassiveDisplayReply {
    BearingRow* rows;
    const int32_t *previous, *oldest, *rowCount;
    SensorTracker** trackers;
    int32_t trackerCount;
    const double* gameTime;
    SensorContactList* contacts;
    int32_t sweepId;
};
struct RotatingDisplayReply {
    RangeRow* rows;
    const int32_t *previous, *oldest, *rowCount;
    SensorTracker** trackers;
    int32_t trackerCount;
    const uint8_t* active;
    SensorContactList* contacts;
    const double* rotationRate;
    const double* gameTime;
    int32_t sweepId;
};
struct PingDisplayReply {
    EchoRow* rows;
    const int32_t *previous, *oldest, *rowCount;
    SensorTracker** trackers;
    int32_t trackerCount;
    SensorContactList* contacts;
    const double* gameTime;
    const int32_t* pingState;
    const double* lastPingTime;
    int32_t sweepId;
};
struct TrackerTableReply {
    SensorTracker** trackers;
    int32_t trackerCount;
    const double* gameTime;
    const double* ambientNoise;
};

// The records of the sensor actions (the action's data points to one; answers go to its value):
// 2000, 12020 steer a tracker; 11201, 12031 add a broadband or narrowband display; 12120 sizes the
// trackers' speed rings; 13219 adds an active display; 13220, 13504 remove a display by the first
// word of its reply; 13502 adds a radar display. 13210, 13500 switch on, 13503 off, 13238 one
// ping, 13239 continuous pinging, on the mount in the action's value.
struct TrackerAssignRecord {
    int32_t tracker;      // -1: the game chooses
    int32_t reserved;
    int32_t bearing, range, frequency;
    int32_t mount;
};
struct SweepRequestRecord {
    int32_t mount;
    int32_t band;         // narrowband: the band the station shows
    double rowPeriod;     // seconds per row
    double history;       // seconds of rows kept
};
struct TrackerSizeRecord {
    int32_t mount;
    int32_t size;
};
struct PingSweepRecord {
    int32_t mount;
    int32_t channelId;    // the display to reconnect to after a load; the game makes a new one
    int32_t channel;      // the station's display number
    int32_t reserved;
    double range;         // metres
    int32_t bins, slices;
    double speed;         // the ping interval is range / speed seconds
    uint8_t noCreate;     // only an existing unit
};
static_assert(sizeof(PingSweepRecord) == 48 && offsetof(PingSweepRecord, range) == 16 && offsetof(PingSweepRecord, speed) == 32);
static_assert(offsetof(PingSweepRecord, noCreate) == 40);
// What a designation (action 2000) asks for is a TrackerAssignRecord.
static_assert(sizeof(TrackerAssignRecord) == 24);
struct SweepRemoveRecord {
    int32_t mount;
    int32_t reserved;
    const void* handle;   // the first word of the display's reply
};
struct RadarSweepRecord {
    int32_t mount;
    int32_t maxRange;     // metres
    int32_t beams;
};

// The narrowband display: tonal lines per contact, rendered by the game into a station's buffer.
// x is a bearing, rowsBack the rows before the newest complete one, span the frequency span of
// the len output cells.
class NarrowbandDisplayReply {
public:
    virtual ~NarrowbandDisplayReply() = default;
    // Bytes: the strongest tonal level per frequency cell.
    virtual void RenderLevels(double x, int32_t rowsBack, double span, uint8_t* out, int32_t len) = 0;
    // Words: level + 100 x frequency per cell.
    virtual void RenderLevelsAndFrequencies(double x, int32_t rowsBack, double span, int32_t* out, int32_t len) = 0;
    virtual bool FindTonal(double x, int32_t* contactId, int32_t* frequency) = 0;

    const int32_t *previous = nullptr, *oldest = nullptr, *rowCount = nullptr;
    int32_t band = 0, lowLimit = 0, highLimit = 0;
    SensorTracker** trackers = nullptr;
    int32_t trackerCount = 0;
    SensorContactList* contacts = nullptr;
    int32_t sweepId = 0;
};

// The sound speed profile the sound-speed station plots (action 13651, host action 251): 24
// points from the surface down, depths negative below the surface, speeds as the game gives them.
struct SoundSpeedProfileView {
    static constexpr int kPoints = 24;
    int32_t ProfileType = 1, SeaState = 3, Weather = 1;
    double NominalLayerDepth = 0, LayerDepth = 0;
    int32_t BottomType = 2, Reserved44 = 1;
    double Latitude = 0, Longitude = 0;
    int32_t StormCycleActive = 0;
    double CloudHeight = 4500, BottomDepth = 0, AmbientNoise = 15, BaseAmbientNoise = 35;
    double Temperatures[kPoints] = {}, SoundSpeeds[kPoints] = {}, Depths[kPoints] = {};
    int32_t PointCount = kPoints;
    double StormPeriod = 0, StormTimer = 0;
    int32_t StormState = 0;
};

// The plotted route of host message 13765: a mode (0 follow when there was no route, 1 follow,
// 2 and 3 route only), then the waypoints in map metres. The host drops a waypoint when the
// station removes its map object.
struct RouteWaypoint {
    int32_t id;
    double x, y;
};
struct RouteRecord {
    int32_t mode;
    int32_t count;
    RouteWaypoint* waypoints;
};

// The game database, read-only (action 312). Records are the layouts of
// simshared/GameDatabaseRecords.h, by index; links inside them are indices of these tables.
// Actions 300-310 answer a table's records as one const array (offset 12) with their count
// (offset 8): 300 Model3DRecord, 301 AirstripRecord, 302 ClassRecord, 303 CountryRecord,
// 304 EntityRecord, 305 ProfileRecord, 306 ObjectRecord, 307 LauncherRecord, 308 MastRecord,
// 309 SensorRecord, 310 ShipbasedAircraftRecord (empty unless the game opened that table); 311
// one LauncherRecord, by index (offset 4 non-zero) or by launcher number, null when absent.
class GameDatabaseInterface {
public:
    virtual ~GameDatabaseInterface() = default;
    // The record count of table 300..310; 0 for any other number.
    virtual int32_t Count(int32_t table) const = 0;
    // By index; null outside the table.
    virtual const Model3DRecord* Model(int32_t index) const = 0;
    virtual const AirstripRecord* Airstrip(int32_t index) const = 0;
    virtual const ClassRecord* Class(int32_t index) const = 0;
    virtual const CountryRecord* Country(int32_t index) const = 0;
    virtual const EntityRecord* Entity(int32_t index) const = 0;
    virtual const ProfileRecord* Profile(int32_t index) const = 0;
    virtual const ObjectRecord* Object(int32_t index) const = 0;
    virtual const LauncherRecord* Launcher(int32_t index) const = 0;
    virtual const MastRecord* Mast(int32_t index) const = 0;
    virtual const SensorRecord* Sensor(int32_t index) const = 0;
    virtual const ShipbasedAircraftRecord* ShipbasedAircraft(int32_t index) const = 0;
    // Index of a record number; -1 when absent.
    virtual int32_t FindEntity(int32_t number) const = 0;
    virtual int32_t FindObject(int32_t number) const = 0;
    virtual int32_t FindLauncher(int32_t number) const = 0;
    virtual int32_t FindSensor(int32_t number) const = 0;
    virtual int32_t FindClass(int32_t number) const = 0;
    // The platform references of a profile, by profile index (kind 2 an entity index, any other a
    // class index); null with count 0 when none.
    virtual const ProfileLink* ProfileLinksOf(int32_t, int32_t* count) const
    {
        *count = 0;
        return nullptr;
    }
};

// The game settings that stations read (action 250): crew assistance and display options.
class GameSettingsInterface {
public:
    virtual ~GameSettingsInterface() = default;
    virtual bool RadarCrewOn() const = 0;
    virtual bool SonarCrewOn() const = 0;
    virtual bool VantrelCrewOn() const = 0;
    virtual bool FireControlCrewOn() const = 0;
    virtual int32_t RadarCrewParam() const = 0;
    virtual int32_t SonarCrewParam() const = 0;
    virtual int32_t VantrelCrewParam() const = 0;
    virtual int32_t FireControlCrewParam() const = 0;
    virtual bool ShowTruth() const = 0;
    virtual bool QuickLaunch() const = 0;
    virtual bool ShowTheDead() const = 0;
    virtual bool ShowAllied() const = 0;
    virtual bool Disable3D() const = 0;
    virtual int32_t MaxPingVolume() const = 0;
    // The motion-analysis crew button: whether the rules let the player switch the crew, and the switch.
    virtual bool CanSetVantrelCrewOn() const { return false; }
    virtual void SetVantrelCrewOn(bool) {}
    // The radar operator button, the same way.
    virtual bool CanSetRadarCrewOn() const { return false; }
    virtual void SetRadarCrewOn(bool) {}
    // The fire-control crew switch of the target display, likewise.
    virtual bool CanSetFireControlCrewOn() const { return false; }
    virtual void SetFireControlCrewOn(bool) {}
    virtual bool CanSetSonarCrewOn() const { return false; }
    virtual void SetSonarCrewOn(bool) {}
};

// ---------------------------------------------------------------------------------------------
// Contacts, as the motion-analysis and sonar stations read them: 15625 answers the list, 15628
// stores a station's flags word in the contact of a letter and number. Window thread only; a
// contact lives until message 15627 tells the stations one went.

// One detection record of a contact's sensor list: its latest and first time (the mean is its
// mid time), the own ship at detection, true bearing, range (metres, 0 or less: none), the
// detected platform's course, and a flag set on binned passive records still filling.
struct ContactDetection {
    double latest = 0, first = 0;
    double ownX = 0, ownY = 0;
    double bearing = 0, range = 0, course = 0;
    int32_t flag = 0;
};

// A contact's stored motion solution: time (1 or less: none), position (metres), bearing,
// range (metres), course and speed (knots).
struct ContactSolutionRecord {
    double time = 0, x = 0, y = 0, bearing = 0, range = 0, course = 0, speed = 0;
};

class ContactTrackInterface {
public:
    virtual ~ContactTrackInterface() = default;
    // The head: the key ("%c%02d"), the platform, the side and type as classified.
    virtual uint8_t Letter() const = 0;
    virtual uint8_t Number() const = 0;
    virtual int32_t EntityId() const = 0;
    virtual int32_t Alliance() const = 0;
    virtual int32_t PlatformType() const = 0;
    virtual bool HasSolution() const = 0;
    virtual double FirstDetectionTime() const = 0;
    // The operations, in the order the motion-analysis station calls them.
    virtual void ClassifyAs(int32_t entityIndex, int32_t classIndex, int32_t source) = 0;
    virtual void MergeContact(ContactTrackInterface& other) = 0;
    virtual void SetSolution(double t, double x, double y, double z, double bearing, double range, double course,
                             double speed) = 0;
    virtual void MarkEntity() = 0;
    virtual void Drop(double t, bool keepNumber) = 0;
    virtual void ReleaseChannels() = 0;
    virtual int16_t StationFlags() const = 0;
    virtual void SetStationFlags(int16_t flags) = 0;

    // What the motion-analysis station reads and writes besides. Non-zero: not listed.
    virtual int32_t ExclusionWord() const { return 0; }
    // The identities merged into the contact (its own first once it holds any).
    virtual int32_t MergedCount() const { return 0; }
    virtual int32_t MergedEntityId(int32_t) const { return 0; }
    virtual ContactSolutionRecord Solution() const { return {}; }
    // The solution's values without its time.
    virtual void SetSolutionValues(const ContactSolutionRecord&) {}
    virtual void Rekey(uint8_t, uint8_t) {}
    // Copies up to capacity records of sensor list 0..14, newest first; answers the list's size.
    virtual int32_t Detections(int32_t, ContactDetection*, int32_t) const { return 0; }
};

class ContactListInterface {
public:
    virtual ~ContactListInterface() = default;
    virtual int32_t ContactCount() const = 0;
    // In list order; null past the end.
    virtual ContactTrackInterface* ContactAt(int32_t index) = 0;
    virtual ContactTrackInterface* FindContact(uint8_t letter, uint8_t number) = 0;
    // A localisation: a fix of bearing (degrees) and range (metres) taken at game time t for the
    // sensor of the mount, folded into the contact of the platform key (the one a tracker holds)
    // as a detection with that range. number and letter in and out: 0 finds or gives one. False
    // when nothing was folded in (no such sensor, no key, no range).
    virtual bool Localise(double t, int32_t mount, uint8_t* number, uint8_t* letter, int32_t key, double bearing,
                          double range)
    {
        (void)t, (void)mount, (void)number, (void)letter, (void)key, (void)bearing, (void)range;
        return false;
    }
};

struct GxImage3;
class J3dModel;

// What ViewRenderer::GetObjectsInRange lists: a platform (or a large ice feature, id negative)
// relative to the own ship, and its database object (platform type 6 and the model's extents
// for ice).
struct ViewObjectRecord {
    int32_t entityId = 0;
    double dx = 0, dy = 0, dz = 0;
    double heading = 0;
    const ObjectRecord* object = nullptr;
};

// The 3D world as the stations draw it (host service 516): the periscope picture, the
// high-frequency sonar picture, screen captures, picking and a station's own 3D drawing.
// Rectangles are pixels of the whole screen. The game implements and owns it while a mission's
// world exists.
class ViewRenderer {
public:
    virtual ~ViewRenderer() = default;
    // Around a station's own 3D drawing; End3D locks the screen again and answers it.
    virtual void Begin3D() = 0;
    virtual GxImage3* End3D() = 0;
    // With the host's 3D font; colour 0x00BBGGRR, alpha 0..255; at most 255 characters.
    virtual void DrawText(int32_t x, int32_t y, const char* text, uint32_t colour, int32_t alpha) = 0;
    virtual J3dModel* LoadModel(const char* name) = 0;
    virtual void DrawModel(J3dModel* model) = 0;
    virtual void ReleaseModel(J3dModel* model) = 0;
    // bearing relative to the own ship's heading, angles in degrees, the eye (dx, dy, dz) metres
    // from the own ship.
    virtual void RenderView(int32_t x, int32_t y, int32_t width, int32_t height, double bearing, double elevation, double fieldOfView,
                            double dx, double dy, double dz, bool showWorld, bool nightVision, bool showBearing, bool showMagnification,
                            int32_t textX, int32_t textY, uint32_t textColour) = 0;
    // The rectangle into capturedImage and the platform on the stored bearing into capturedPlatform.
    virtual void CaptureBackground(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    // The overlay RenderView draws over the world (null: none).
    virtual void DrawBackdrop(GxImage3* image, int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    // flags 0x01/0x02 the camera, 0x04/0x08/0x10 the palette (chosen on the first call).
    virtual void RenderHFSonarView(int32_t x, int32_t y, int32_t width, int32_t height, float range, bool fixedCamera, int32_t flags) = 0;
    virtual void PlotVisibleObjectsOnMap(double range) = 0;
    // x, y from the top-left corner of the last view; distance starts as maxDistance.
    virtual bool PickEntityAt(int32_t x, int32_t y, double maxDistance, double* distance) = 0;
    // flags 0x01 platforms, 0x02 large ice features; at most 100 entries.
    virtual void GetObjectsInRange(double range, int32_t* count, ViewObjectRecord** list, int32_t flags) = 0;
    virtual void CreateSurface(int32_t width, int32_t height, int32_t bits, int32_t kind) = 0;
    // A station's own model picture (the stadimeter's silhouette), between Begin3D and End3D: the
    // rectangle cleared, a 60-degree view from the origin under two fixed lights, the model moved
    // to (dx, dy, dz) and turned by turn degrees about the vertical. A null model clears only.
    virtual void DrawModelView(int32_t x, int32_t y, int32_t width, int32_t height, J3dModel* model, double dx, double dy, double dz,
                               double turn)
    {
        (void)x, (void)y, (void)width, (void)height, (void)model, (void)dx, (void)dy, (void)dz, (void)turn;
    }

    GxImage3* capturedImage = nullptr;
    double bearing = 0;
    double fieldOfView = 0;
    int32_t capturedPlatform = -1;
};

// Action 13401: the motion-analysis station's block of pointers, filled by the game (null where
// the game has nothing). The track ring holds x, y per slot.
struct HostContactBlock {
    const int32_t* trackNewest;
    const int32_t* trackStop;
    const int32_t* trackSlots;
    const double* trackPoints;
    const int32_t* ownHeading;
    const int32_t* ownSpeed;
    const double* ownX;
    const double* ownY;
    ContactListInterface* contacts;
    void* contactManager;
    const double* gameClock;
};
static_assert(sizeof(HostContactBlock) == 11 * sizeof(void*));

// What the address answered by GetEntityIdField (action 15624) leads to: the platform's id, then
// its motion model.
struct EntityIdField {
    int32_t id;
    MotionModel* motion;
};

// The mission's radio traffic (action 13629), in the order it arrived; the game adds messages
// while the mission runs. A message whose value word is not positive is not shown.
class RadioMessageList {
public:
    virtual ~RadioMessageList() = default;
    virtual int32_t MessageCount() const = 0;
    // Null outside 0..MessageCount()-1.
    virtual const char* MessageText(int32_t index) const = 0;
    virtual int32_t MessageValue(int32_t index) const = 0;
};
