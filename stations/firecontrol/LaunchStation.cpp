// The launch stations' state machines: loading and firing for every kind, flooding, equalizing
// and the muzzle door for torpedo tubes, all on the game clock.
#include "stations/firecontrol/LaunchStation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "simshared/GameDatabaseRecords.h"
#include "simshared/motion/MotionModel.h"
#include "stations/GameObjects.h"
#include "stations/StationPublic.h"
#include "stations/firecontrol/RecordFields.h"
#include "stations/frame/Designation.h"

namespace {

// Raised before use, so the first station built gets serial 1; it runs on across all stations
// built in the process.
int32_t g_stationSerial = 0;

// One row per station kind, in the order of kinds 1 to 6, in seconds of game time. A zero does not
// mean instant: OperationTimer::Start turns it into one second.
constexpr StationTimings kNormalTimings[6] = {
    {0, 0, 5, 5, 2, 1, 5, 5, 3},       {510, 510, 8, 7, 2, 2, 5, 5, 3}, {0, 0, 0, 0, 0, 0, 1, 1, 1},
    {175, 155, 0, 0, 0, 0, 1, 1, 2},   {1, 1, 0, 0, 0, 0, 4, 4, 300},   {1, 1, 0, 0, 0, 0, 4, 4, 180},
};
constexpr StationTimings kQuickTimings[6] = {
    {0, 0, 5, 5, 0, 0, 4, 4, 3}, {20, 15, 5, 4, 2, 2, 4, 4, 3}, {0, 0, 0, 0, 0, 0, 1, 1, 1},
    {8, 6, 0, 0, 0, 0, 1, 1, 1}, {1, 1, 0, 0, 0, 0, 4, 4, 5},   {1, 1, 0, 0, 0, 0, 4, 4, 5},
};

const char* const kLoadingNames[] = {"LoadingStatusNone", "LoadingStatusLoading", "LoadingStatusUnloading", "LoadingStatusSwap"};
const char* const kFloodingNames[] = {"FloodingStatusNone",    "FloodingStatusFlooding",    "FloodingStatusEmptying",
                                      "FloodingStatusEmptying", "FloodingStatusAutoFlooding", "FloodingStatusAutoFloodAndEqliz"};
const char* const kEqlizingNames[] = {"EqlizingStatusNone",          "EqlizingStatusEqlizing",       "EqlizingStatusUnEqlizing",
                                      "EqlizingStatusAutoEqlizing",  "EqlizingStatusAutoUnEqlizing", "EqlizingStatusAutoEqlizAndMuzzle"};
const char* const kMuzzlingNames[] = {"MuzzlingStatusNone",      "MuzzlingStatusOpening",    "MuzzlingStatusClosing",
                                      "MuzzlingStatusAutoOpen",  "MuzzlingStatusAutoClose",  "MuzzlingStatusAutoCloseAndUnEqliz"};
const char* const kFiringNames[] = {"FiringStatusNone", "FiringStatusLaunch", "FiringStatusActive"};

// The first test keeps the index inside the six-entry tables. Loading has four names and firing
// three, so those two cases check again. Wire and reset notifications have no names here and give
// "?".
const char* StatusName(int32_t kind, int32_t status)
{
    if (status < 0 || status > 5)
        return "?";
    switch (kind) {
    case kNotifyLoading: return status <= 3 ? kLoadingNames[status] : "?";
    case kNotifyFlooding: return kFloodingNames[status];
    case kNotifyEqualizing: return kEqlizingNames[status];
    case kNotifyMuzzle: return kMuzzlingNames[status];
    case kNotifyFiring: return status <= 2 ? kFiringNames[status] : "?";
    default: return "?";
    }
}

// A running operation reversed at progress p: the new timer is placed so that the progress goes
// on from p, and the rest of the run takes its share of the new duration (whole seconds).
void StartFrom(OperationTimer& timer, double now, int32_t duration, int32_t progress, bool rising)
{
    const double full = duration > 0 ? duration : 1;
    const double share = (rising ? 100 - progress : progress) * 0.01;
    // At progress 50, reversing into a fall of 5 seconds gives a share of 0.5 and a run of 2.5,
    // cut to 2 seconds.
    const double run = std::trunc(share * full);
    if (run <= 0) {
        // Nothing left to run: the next update completes it.
        timer.end = now;
        timer.start = now - 1;
        return;
    }
    timer.end = now + run;
    // The start is worked back from the shortened run, so the progress does not jump. With a run
    // of 2 and a share of 0.5, start lies 4 seconds before end, and Remaining gives 2 of 4, which
    // is the 50 it came from.
    timer.start = timer.end - run / share;
}

bool IsFinite(double v) { return std::isfinite(v); }

// A timer from a saved block: finite, not ending before it starts, and no longer than a day.
bool IsSavedTimer(const OperationTimer& timer)
{
    return IsFinite(timer.end) && IsFinite(timer.start) && timer.end >= timer.start && timer.end - timer.start <= 86400;
}

} // namespace

bool StationKindAt(const WeaponInventory::GroupCounts& g, int32_t index, int32_t* kind, int32_t* number)
{
    // The first run of countermeasure launchers is inside the hull, the second outside.
    const int32_t sizes[6] = {g.external, g.internal, g.cmFirst, g.cmSecond, g.seals, g.dsrv};
    const int32_t kinds[6] = {kExternalTube, kInternalTube, kInternalCountermeasure, kExternalCountermeasure, kSealStation, kDsrvStation};
    int32_t first = 0;
    // Walks the runs in index order, with first as the index where the current run begins. With
    // runs of 6 and 8, index 6 is number 1 of the second run; numbers count from 1. An empty run
    // matches nothing.
    for (int i = 0; i < 6; ++i) {
        if (index >= first && index < first + sizes[i]) {
            *kind = kinds[i];
            *number = index - first + 1;
            return true;
        }
        first += sizes[i];
    }
    // Past the last run, or for a negative index, kind and number are left unset.
    return false;
}

// Kinds are numbered from 1 in the order of the table rows. Any other kind gets a default row
// instead of a read outside the table.
StationTimings TimingRow(int32_t kind, bool quick)
{
    if (kind < 1 || kind > 6)
        return {};
    return quick ? kQuickTimings[kind - 1] : kNormalTimings[kind - 1];
}

// A duration of zero or less counts as one second, so end lies after start and Remaining has a
// span to divide by.
void OperationTimer::Start(double now, double duration)
{
    start = now;
    end = now + (duration > 0 ? duration : 1);
}

int32_t OperationTimer::Remaining(double t) const
{
    // Gives the share still to run in percent, and 0 for a finished timer or one without a span;
    // callers then read a rising operation as 100. A 5 second timer started at 10 gives 60 at time
    // 12. The small subtraction stops rounding noise from lifting an exact 60 to 61.
    if (!(end > t) || end <= start)
        return 0;
    // Rounded up, so that a rising progress reaches 100 only when the time is over. A timer read
    // from a saved block may start after t: the share is cut to 0..100 before it becomes an int.
    return static_cast<int32_t>(std::clamp(std::ceil((end - t) / (end - start) * 100 - 1e-9), 0.0, 100.0));
}

void WriteTargetRecord(const TargetRecord& r, std::vector<uint8_t>& out)
{
    // Field order and the zero gaps are mirrored by the skips in ReadTargetRecord; a change to one
    // needs the same change in the other.
    FieldWriter w(out);
    w.I32(r.kind);
    w.Bytes(r.name, sizeof r.name);
    w.U8(r.label[0]);
    w.U8(r.label[1]);
    w.Zero(2);
    w.F64(r.stamp);
    for (double v : {r.fixValue, r.range, r.course, r.speed, r.x, r.y, r.further})
        w.F64(v);
    w.I32(r.solutionFlag);
    w.Zero(4);
    w.F64(r.estimatedRange);
    w.U8(r.assigned);
    w.Zero(3);
    w.I32(r.value);
    w.I32(r.targetClass);
    w.I32(r.secondaryClass);
    w.I32(r.contactId);
    w.Zero(4);
}

bool ReadTargetRecord(TargetRecord& out, const uint8_t* bytes, size_t size)
{
    FieldReader in(bytes, size);
    // Reads into a local record and copies it out as the last step, so a cut or refused block
    // leaves the caller's record untouched.
    TargetRecord r;
    r.kind = in.I32();
    in.Bytes(r.name, sizeof r.name);
    // The saved bytes may lack a terminator, and the name is used as a C string later.
    r.name[sizeof r.name - 1] = 0;
    r.label[0] = in.U8();
    r.label[1] = in.U8();
    in.Skip(2);
    r.stamp = in.F64();
    for (double* v : {&r.fixValue, &r.range, &r.course, &r.speed, &r.x, &r.y, &r.further})
        *v = in.F64();
    r.solutionFlag = in.I32();
    in.Skip(4);
    r.estimatedRange = in.F64();
    r.assigned = in.U8() != 0;
    in.Skip(3);
    r.value = in.I32();
    r.targetClass = in.I32();
    r.secondaryClass = in.I32();
    r.contactId = in.I32();
    in.Skip(4);
    if (!in.Ok())
        return false;
    // Refuses NaN and infinity here, before they can reach later calculations.
    for (double v : {r.stamp, r.fixValue, r.range, r.course, r.speed, r.x, r.y, r.further, r.estimatedRange})
        if (!IsFinite(v))
            return false;
    out = r;
    return true;
}

LaunchStation::LaunchStation(int32_t kind, int32_t number, int32_t index, const FireControlServices& services)
    : m_services(services), m_kind(kind), m_number(number), m_serial(++g_stationSerial), m_index(index)
{
}

void LaunchStation::Init(OwnShipInterface* own, WeaponInventory* inventory)
{
    m_own = own;
    m_inventory = inventory;
    const StationRecord* record = inventory ? inventory->GetStationRecord(m_index) : nullptr;
    // SEAL and DSRV stations keep their default offset and angles; the rest take the mounting
    // position from the loadout record.
    if (record && m_kind != kSealStation && m_kind != kDsrvStation) {
        m_offset[0] = record->x;
        m_offset[1] = record->y;
        m_offset[2] = record->z;
        if (const LauncherRecord* launcher = inventory->GetLauncher(m_index)) {
            m_bearingOffset = launcher->restTrain;
            // Without bit 0 in the launcher's flags, the elevation is a fixed 45 degrees.
            m_elevation = (launcher->flags & 1) ? launcher->restElevation : 45;
        }
    }
    m_loadingProgress = IsEmpty() ? 0 : 100;
}

void LaunchStation::SetCallbacks(StationNotify notify, StationLaunch launch, void* user)
{
    m_notify = notify;
    m_launch = launch;
    m_user = user;
}

// Without an own ship or a clock the time stands at 0, so callers need no check of their own.
double LaunchStation::Now() const { return m_own && m_own->GameTimeRef ? *m_own->GameTimeRef : 0.0; }

void LaunchStation::Notify(int32_t kind, int32_t oldValue, int32_t newValue)
{
    if (m_notify)
        m_notify(m_user, kind, oldValue, newValue, this);
}

// Listeners are told before the field changes: a callback that asks the station for its status
// still gets the old one and should use the values passed in. Setting the same status again
// reports nothing. SetFiringStatus and Tube::SetOperationStatus work in the same order.
void LaunchStation::SetLoadingStatus(int32_t status, const char* where)
{
    if (status == m_loadingStatus)
        return;
    Notify(kNotifyLoading, m_loadingStatus, status);
    FireControlLog(m_services, "%s: %s - %s to %s\n", ClassName(), where, StatusName(kNotifyLoading, m_loadingStatus),
                   StatusName(kNotifyLoading, status));
    m_loadingStatus = status;
}

void LaunchStation::SetFiringStatus(int32_t status, const char* where)
{
    if (status == m_firingStatus)
        return;
    Notify(kNotifyFiring, m_firingStatus, status);
    FireControlLog(m_services, "%s: %s - %s to %s\n", ClassName(), where, StatusName(kNotifyFiring, m_firingStatus),
                   StatusName(kNotifyFiring, status));
    m_firingStatus = status;
}

void LaunchStation::SetLoadedWeapon(int32_t index, bool returnOld)
{
    if (!m_inventory)
        return;
    // The old entry is looked up and stowed before it is overwritten, because ReturnToStowage
    // finds the weapon through its entry.
    if (const int32_t old = GetLoadedWeapon(); returnOld && old >= 0)
        ReturnToStowage(old);
    m_inventory->SetLoadedEntry(m_index, index);
}

int32_t LaunchStation::GetLoadedWeapon() const { return m_inventory ? m_inventory->GetLoadedEntry(m_index) : -1; }

int32_t LaunchStation::GetLoadedWeaponId() const { return m_inventory ? m_inventory->GetLoadedWeaponId(m_index) : 0; }

// A launch empties the station, but its settings can still be asked for: while the firing progress
// is not 0, the copy taken at launch answers. Category 0 in that copy means there is none, and the
// result is null.
WeaponTypeEntry* LaunchStation::GetWeaponType()
{
    if (IsEmpty())
        return m_firingProgress != 0 && m_launchedType.Category() != 0 ? &m_launchedType : nullptr;
    return m_inventory->GetLoadedTypeEntry(m_index);
}

const WeaponLimits* LaunchStation::GetWeaponLimits() const
{
    return IsEmpty() ? nullptr : m_inventory->FindWeaponLimits(GetLoadedWeaponId());
}

// Clears the old target first, so a refused call leaves the station without one. It needs a name,
// a loaded weapon and a value other than 0; value 1 is also refused for categories 3 and 6.
const TargetRecord* LaunchStation::AssignTargetById(const char* name, int32_t value, int32_t kind)
{
    ClearTarget();
    const WeaponTypeEntry* type = IsEmpty() ? nullptr : m_inventory->GetLoadedTypeEntry(m_index);
    if (!name || !*name || !type || value == 0)
        return nullptr;
    if (value == 1 && (type->Category() == 3 || type->Category() == 6))
        return nullptr;
    std::snprintf(m_target.name, sizeof m_target.name, "%s", name);
    m_target.value = value;
    m_target.kind = kind;
    m_target.assigned = 1;
    return &m_target;
}

const TargetRecord* LaunchStation::AssignTargetRecord(const TargetRecord* record)
{
    ClearTarget();
    if (!record)
        return nullptr;
    const TargetRecord before = m_target;
    m_target = *record;
    m_target.name[sizeof m_target.name - 1] = 0;
    // A record without a name gets one made from its two label bytes.
    if (!m_target.name[0])
        std::snprintf(m_target.name, sizeof m_target.name, "%s", ContactDesignation(m_target.label[0], m_target.label[1]).c_str());
    // Unless the speed is above 0, the record's x and y are not taken over; those left after
    // clearing stay. The negated test sends NaN the same way.
    if (!(record->speed > 0)) {
        m_target.x = before.x;
        m_target.y = before.y;
    }
    m_target.assigned = 1;
    return &m_target;
}

void LaunchStation::ReturnToStowage(int32_t entry)
{
    const int32_t id = m_inventory ? m_inventory->GetWeaponIdAt(m_index, entry) : 0;
    if (id)
        m_inventory->ReturnToRoom(m_inventory->GetRoomIndex(m_index), id);
}

// Going back to 0 also drops the timer, so no old countdown is left behind.
void LaunchStation::SetFiringProgress(int32_t progress)
{
    m_firingProgress = progress;
    if (progress <= 0)
        m_firingTimer.Clear();
}

// Category 0 is what GetWeaponType tests to see that no copy is held.
void LaunchStation::ClearLaunchedCopy()
{
    m_launchedType.SetCategory(0);
    m_launchedNumber = 0;
    m_weaponIdCopy = 0;
}

// Asks for entry index to be loaded, or for unloading with -1; UpdateLoading finishes the work.
// The loaded entry is set when loading begins and stays until unloading ends, so during a run it
// names the weapon on its way in or out. False means the request was refused and nothing changed.
bool LaunchStation::SetLoadingWeapon(int32_t index, double now)
{
    if (m_disabled || !m_inventory || index < -1 || index >= kWeaponTypesPerStation)
        return false;
    const int32_t loaded = GetLoadedWeapon();
    const int32_t room = m_inventory->GetRoomIndex(m_index);
    if (index != -1) {
        const int32_t id = m_inventory->GetWeaponIdAt(m_index, index);
        // The weapon already in the tube needs no stowed one (cancelling a swap).
        if (id == 0 || (index != loaded && m_inventory->CountInRoom(room, id) <= 0))
            return false;
    }
    // An accepted request makes the station ready for a new launch: Fire accepts a launch only at
    // firing progress 0, and a finished launch leaves it at 100.
    m_firingProgress = 0;
    ClearLaunchedCopy();
    // A reversal goes on from the progress at the time of the request, not at the last update.
    if (m_loadingStatus == LoadingStatusLoading)
        m_loadingProgress = 100 - m_loadingTimer.Remaining(now);
    else if (m_loadingStatus != LoadingStatusNone)
        m_loadingProgress = m_loadingTimer.Remaining(now);
    const char* where = "SetLoadingWeapon";
    switch (m_loadingStatus) {
    case LoadingStatusNone:
        if (index == loaded)
            return true;
        m_muzzleOpen = m_ready = false;
        // An empty station takes its weapon out of the room at once, not when loading ends, so
        // another station cannot claim it meanwhile. If the loading is reversed, UpdateLoading
        // puts it back.
        if (loaded < 0) {
            SetLoadingStatus(LoadingStatusLoading, where);
            m_loadingTimer.Start(now, m_timings.load);
            m_inventory->TakeFromRoom(room, m_inventory->GetWeaponIdAt(m_index, index));
            m_inventory->SetLoadedEntry(m_index, index);
            m_loadingProgress = 0;
        } else {
            SetLoadingStatus(index == -1 ? LoadingStatusUnloading : LoadingStatusSwap, where);
            // The entry to load once the station is empty, with -1 for none. The old weapon stays
            // the loaded entry until then.
            m_pending = index;
            m_loadingTimer.Start(now, m_timings.unload);
        }
        return true;
    case LoadingStatusLoading:
        if (index == loaded)
            return true;
        SetLoadingStatus(index == -1 ? LoadingStatusUnloading : LoadingStatusSwap, where);
        m_pending = index;
        // Unloading takes only the share already loaded: stopped at progress 50, a 10 second
        // unload runs 5 seconds.
        StartFrom(m_loadingTimer, now, m_timings.unload, m_loadingProgress, false);
        m_muzzleOpen = m_ready = false;
        return true;
    case LoadingStatusUnloading:
        if (index != -1) {
            // The unloading timer runs on untouched; only what follows it changes.
            SetLoadingStatus(LoadingStatusSwap, where);
            m_pending = index;
        }
        return true;
    case LoadingStatusSwap:
        if (index == loaded) {
            // Asking for the weapon that is on its way out cancels the swap. It rises again from
            // the present progress, and since it was not yet stowed, nothing is taken from the
            // room.
            SetLoadingStatus(LoadingStatusLoading, where);
            StartFrom(m_loadingTimer, now, m_timings.load, m_loadingProgress, true);
            m_pending = -1;
        }
        return true;
    default: return false;
    }
}

void LaunchStation::UpdateLoading(double now)
{
    const char* where = UpdateName();
    switch (m_loadingStatus) {
    case LoadingStatusLoading:
        m_loadingProgress = 100 - m_loadingTimer.Remaining(now);
        if (m_loadingProgress >= 100) {
            m_loadingProgress = 100;
            SetLoadingStatus(LoadingStatusNone, where);
            m_loadingTimer.Clear();
        }
        break;
    case LoadingStatusUnloading:
        m_loadingProgress = m_loadingTimer.Remaining(now);
        if (m_loadingProgress <= 0) {
            m_loadingProgress = 0;
            SetLoadingStatus(LoadingStatusNone, where);
            m_loadingTimer.Clear();
            // Stowed before the entry is cleared, since the entry is how ReturnToStowage finds the
            // weapon.
            ReturnToStowage(GetLoadedWeapon());
            m_inventory->SetLoadedEntry(m_index, -1);
            m_pending = -1;
        }
        break;
    case LoadingStatusSwap:
        m_loadingProgress = m_loadingTimer.Remaining(now);
        if (m_loadingProgress <= 0) {
            m_loadingProgress = 0;
            SetLoadingStatus(LoadingStatusLoading, where);
            m_loadingTimer.Start(now, m_timings.load);
            // The old weapon goes back to the room before the new one is taken. This also lets the
            // same weapon go out and come in again when it was asked for during unloading. Loading
            // then runs its full time from the start.
            ReturnToStowage(GetLoadedWeapon());
            m_inventory->TakeFromRoom(m_inventory->GetRoomIndex(m_index), m_inventory->GetWeaponIdAt(m_index, m_pending));
            m_inventory->SetLoadedEntry(m_index, m_pending);
            m_pending = -1;
        }
        break;
    default: break;
    }
}

// Accepts a request only while no firing status is set. A launch needs the ready flag and firing
// progress 0 and starts the countdown, which the Update of the derived class runs to its end.
bool LaunchStation::Fire(int32_t status, double now)
{
    if (m_disabled || status == 0 || status == m_firingStatus || m_firingStatus != FiringStatusNone)
        return false;
    // Reset leaves the firing progress as it is, so after a launch it is still 100 and the active
    // state can be set again without a countdown.
    if (m_firingProgress == 100 && status == FiringStatusActive) {
        SetFiringStatus(FiringStatusActive, "Fire");
        return true;
    }
    if (m_firingProgress == 0 && status == FiringStatusLaunch && m_ready) {
        SetFiringStatus(FiringStatusLaunch, "Fire");
        m_firingTimer.Start(now, m_timings.launch);
        return true;
    }
    return false;
}

void LaunchStation::Launched()
{
    SetFiringStatus(FiringStatusActive, UpdateName());
    m_ready = false;
    m_loadingProgress = 0;
    // The weapon has left the boat, so the entry is cleared without returning anything to stowage.
    if (m_inventory)
        m_inventory->SetLoadedEntry(m_index, -1);
}

void LaunchStation::Reset(int32_t reason)
{
    // Listeners hear the reason first, while the weapon id and the target can still be read.
    Notify(kNotifyReset, 0, reason);
    m_weaponId = 0;
    SetFiringStatus(FiringStatusNone, "Reset");
    m_firingTimer.Clear();
    ClearTarget();
    m_muzzleOpen = m_ready = false;
}

// A disabled station refuses loading and firing, and its Update returns at once. Running timers
// are not stopped: they compare against the game clock, so an operation may turn out finished at
// the first update after the station is enabled again.
void LaunchStation::SetDisabled(bool disabled)
{
    if (disabled)
        Reset(5);
    m_disabled = disabled;
}

void LaunchStation::UpdatePosition(double now)
{
    double x = 0, y = 0, z = 0, heading = 0, pitch = 0, roll = 0;
    if (m_own && m_own->Motion) {
        m_own->Motion->GetPosition(now, &x, &y, &z);
        heading = m_own->Motion->GetHeading(now);
        pitch = m_own->Motion->GetPitch(now);
        roll = m_own->Motion->GetRoll(now);
    }
    // The hull offset is x to starboard, y forward, z up; headings run clockwise from north.
    const double h = heading * 0.017453292519943295;
    // Turns the hull offset by the heading; pitch and roll do not move the point. At heading 90 a
    // station 10 forward lies 10 further along x, which is east, and 0 along y.
    m_world[0] = x + m_offset[0] * std::cos(h) + m_offset[1] * std::sin(h);
    m_world[1] = y - m_offset[0] * std::sin(h) + m_offset[1] * std::cos(h);
    m_world[2] = z + m_offset[2];
    // Adding 360 before the remainder keeps the bearing from going negative: heading 10 with an
    // offset of -30 gives 340.
    m_attitude[0] = std::fmod(heading + m_bearingOffset + 360.0, 360.0);
    m_attitude[1] = pitch + m_elevation;
    m_attitude[2] = roll;
}

bool LaunchStation::MakeLaunchRecord(LaunchRecord* out)
{
    if (!out || (IsEmpty() && !m_disabled))
        return false;
    // Worked out at the moment of the call, so the record holds the ship's present position and
    // not that of the last update.
    UpdatePosition(Now());
    out->x = m_world[0];
    out->y = m_world[1];
    out->z = m_world[2];
    out->speed = 5.08; // m/s out of the tube
    out->bearing = m_attitude[0];
    out->elevation = m_attitude[1];
    out->roll = m_attitude[2];
    return true;
}

void LaunchStation::Save(std::vector<uint8_t>& out) const
{
    // The order and the zero gaps must match the reads in Load. The loaded entry is not part of
    // the block, because the inventory holds it. The target record comes last, at
    // kStationBlockBytes, where Load looks for it.
    FieldWriter w(out);
    for (int32_t v : {m_timings.load, m_timings.unload, m_timings.flood, m_timings.drain, m_timings.equalize, m_timings.unequalize,
                      m_timings.open, m_timings.close, m_timings.launch})
        w.I32(v);
    w.I32(m_floodNoise);
    w.Zero(4);
    w.I32(m_doorNoise);
    w.Zero(4);
    w.I32(m_equalizeSoundPlayed);
    w.Zero(4);
    w.I32(m_weaponId);
    w.I32(m_weaponIdCopy);
    w.I32(m_loadingProgress);
    w.U8(m_muzzleOpen);
    w.U8(m_ready);
    w.Zero(2);
    w.I32(m_firingProgress);
    w.U8(m_disabled);
    w.Zero(3);
    w.I32(m_pending);
    w.F64(m_loadingTimer.end);
    w.F64(m_loadingTimer.start);
    w.I32(m_loadingStatus);
    w.Zero(4);
    w.F64(m_firingTimer.end);
    w.F64(m_firingTimer.start);
    w.I32(m_firingStatus);
    w.Zero(4);
    w.Bytes(m_launchedType.bytes.data(), kWeaponTypeEntryBytes);
    WriteTargetRecord(m_target, out);
}

bool LaunchStation::Load(const uint8_t* bytes, size_t size)
{
    // Read whole and checked first; a refused block leaves the station as it was.
    FieldReader in(bytes, size);
    StationTimings t;
    for (int32_t* v : {&t.load, &t.unload, &t.flood, &t.drain, &t.equalize, &t.unequalize, &t.open, &t.close, &t.launch})
        *v = in.I32();
    const int32_t floodNoise = in.I32();
    in.Skip(4);
    const int32_t doorNoise = in.I32();
    in.Skip(4);
    const int32_t soundPlayed = in.I32();
    in.Skip(4);
    const int32_t weaponId = in.I32(), weaponIdCopy = in.I32(), loadingProgress = in.I32();
    const uint8_t muzzleOpen = in.U8(), ready = in.U8();
    in.Skip(2);
    const int32_t firingProgress = in.I32();
    const uint8_t disabled = in.U8();
    in.Skip(3);
    const int32_t pending = in.I32();
    OperationTimer loading, firing;
    loading.end = in.F64();
    loading.start = in.F64();
    const int32_t loadingStatus = in.I32();
    in.Skip(4);
    firing.end = in.F64();
    firing.start = in.F64();
    const int32_t firingStatus = in.I32();
    in.Skip(4);
    WeaponTypeEntry launched;
    in.Bytes(launched.bytes.data(), kWeaponTypeEntryBytes);
    TargetRecord target;
    // The size test stands before the subtraction, which would wrap around to a huge value for a
    // short block.
    if (!in.Ok() || size < kSavedBytes || !ReadTargetRecord(target, bytes + kStationBlockBytes, size - kStationBlockBytes))
        return false;
    for (int32_t v : {t.load, t.unload, t.flood, t.drain, t.equalize, t.unequalize, t.open, t.close, t.launch})
        if (v < 0 || v > 86400)
            return false;
    // Checks the values that are later used as indexes or compared as percentages: the pending
    // entry selects a weapon type, and a status selects a name and a branch. Flags must be exactly
    // 0 or 1.
    if (loadingProgress < 0 || loadingProgress > 100 || firingProgress < 0 || firingProgress > 100 || pending < -1 ||
        pending >= kWeaponTypesPerStation || loadingStatus < 0 || loadingStatus > 3 || firingStatus < 0 || firingStatus > 2 ||
        muzzleOpen > 1 || ready > 1 || disabled > 1 || soundPlayed < 0 || soundPlayed > 1)
        return false;
    if (!IsSavedTimer(loading) || !IsSavedTimer(firing))
        return false;
    // Nothing can fail from here on. The fields are set directly, so listeners get no notification
    // of the restored state.
    m_timings = t;
    m_floodNoise = floodNoise;
    m_doorNoise = doorNoise;
    m_equalizeSoundPlayed = soundPlayed;
    m_weaponId = weaponId;
    m_weaponIdCopy = weaponIdCopy;
    m_loadingProgress = loadingProgress;
    m_muzzleOpen = muzzleOpen;
    m_ready = ready;
    m_firingProgress = firingProgress;
    m_disabled = disabled;
    m_pending = pending;
    m_loadingTimer = loading;
    m_loadingStatus = loadingStatus;
    m_firingTimer = firing;
    m_firingStatus = firingStatus;
    m_launchedType = launched;
    m_target = target;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Torpedo tubes

namespace {

struct OperationRule {
    int32_t kind;           // notification kind
    const char* name;       // the request's log name
    uint32_t rising;        // statuses that fill, equalize or open (bit per status)
    int32_t autoAtFull;     // the automatic filling request accepted at 100 without a timer
};

// Flood requests 1, 4 and 5 fill while 2 and 3 empty. For equalizing 1, 3 and 5 rise, and for the
// muzzle only 1 and 3, so the same number may rise in one operation and fall in another.
constexpr OperationRule kFloodRule = {kNotifyFlooding, "Flood", (1u << 1) | (1u << 4) | (1u << 5), 4};
constexpr OperationRule kEqualizeRule = {kNotifyEqualizing, "Equalize", (1u << 1) | (1u << 3) | (1u << 5), 3};
constexpr OperationRule kMuzzleRule = {kNotifyMuzzle, "Muzzle", (1u << 1) | (1u << 3), 3};

const OperationRule& RuleFor(int32_t kind)
{
    return kind == kNotifyFlooding ? kFloodRule : kind == kNotifyEqualizing ? kEqualizeRule : kMuzzleRule;
}

// The upper limit keeps the shift below the width of the mask, beyond which its result is
// undefined.
bool Rises(const OperationRule& rule, int32_t status) { return status > 0 && status < 32 && (rule.rising >> status) & 1; }

} // namespace

void Tube::SetOperationStatus(TubeOperation& op, int32_t kind, int32_t status)
{
    if (op.status == status)
        return;
    Notify(kind, op.status, status);
    FireControlLog(m_services, "Tube: %s - %s to %s\n", UpdateName(), StatusName(kind, op.status), StatusName(kind, status));
    op.status = status;
}

// Handles flooding, equalizing and the muzzle alike, with the durations and the rule picked by
// kind. It decides whether the request fits the present state, sets status and timer, then starts
// sounds and noises. The Step methods carry it on. False means nothing was started.
bool Tube::Request(TubeOperation& op, int32_t kind, int32_t status, double now)
{
    if (m_disabled || status == 0 || status == op.status || status < 0 || status > 5)
        return false;
    const OperationRule& rule = RuleFor(kind);
    int32_t rise = 0, fall = 0;
    if (kind == kNotifyFlooding) {
        rise = m_timings.flood;
        fall = m_timings.drain;
    } else if (kind == kNotifyEqualizing) {
        rise = m_timings.equalize;
        fall = m_timings.unequalize;
    } else {
        rise = m_timings.open;
        fall = m_timings.close;
    }
    // Only the muzzle has no request 5 that fills: its 5 closes.
    const bool rising = Rises(rule, status);
    if (op.status == 0) {
        // At rest, rising is accepted only from 0 and falling only from 100, so a full tube
        // refuses plain filling and an empty one refuses draining.
        if (op.progress == 0 && rising) {
            SetOperationStatus(op, kind, status);
            op.timer.Start(now, rise);
        } else if (op.progress == 100 && !rising) {
            SetOperationStatus(op, kind, status);
            op.timer.Start(now, fall);
        } else if (op.progress == 100 && status == rule.autoAtFull) {
            SetOperationStatus(op, kind, status);
            // The tube is already full, so there is nothing to wait for. With the timer cleared
            // the next step reads 100, completes at once and passes the automatic chain on.
            op.timer.Clear();
        } else {
            return false;
        }
    } else if (op.status == 1 || op.status == 2) {
        // Brings the progress up to the present moment, since the last update may lie some time
        // back. The run then goes on from there in either direction: at 50, a request to go on
        // filling in 8 seconds needs 4 more.
        op.progress = Rises(rule, op.status) ? 100 - op.timer.Remaining(now) : op.timer.Remaining(now);
        SetOperationStatus(op, kind, status);
        StartFrom(op.timer, now, rising ? rise : fall, op.progress, rising);
    } else if (kind == kNotifyFlooding && op.status == FloodingStatusAutoFloodAndEqliz) {
        if (status == 2 || status == 3) {
            op.progress = 100 - op.timer.Remaining(now);
            SetOperationStatus(op, kind, status);
            StartFrom(op.timer, now, fall, op.progress, false);
        } else if (status == 4) {
            // Only what follows the flooding changes, so the timer keeps running.
            SetOperationStatus(op, kind, status);
        } else {
            return false;
        }
    } else {
        // The remaining automatic operations cannot be interrupted and run to their end first.
        return false;
    }
    // What starts with the operation: sounds and noises.
    if (kind == kNotifyFlooding) {
        // The tube stops counting as flooded as soon as draining begins, while StepFlood sets the
        // flag only when filling is complete.
        if (!rising)
            m_flooded = false;
        const char* sound = rising ? (m_floodSound.empty() ? nullptr : m_floodSound.c_str()) : "FC_tbmpty.wav";
        if (sound && m_services.playSound)
            m_services.playSound(sound);
        // A stored id other than 0 means the noise is already running, so a reversal does not
        // start a second one. StepFlood cancels it when the operation ends.
        if (m_own && m_floodNoise == 0)
            m_floodNoise = m_own->RequestLaunch(2, 3, 0.0, 0, 0);
    } else if (kind == kNotifyEqualizing) {
        // Played once per run, even if the direction is reversed; StepEqualize clears the flag at
        // the end.
        if (!m_equalizeSoundPlayed && !m_equalizeSound.empty() && m_services.playSound)
            m_services.playSound(m_equalizeSound.c_str());
        m_equalizeSoundPlayed = true;
    } else if (rising) {
        // Opening sounds at its start. Closing starts nothing here and gets its sound from
        // StepMuzzle once the door is shut.
        if (m_services.playSound)
            m_services.playSound("FC_Muzl.wav");
        if (m_own) {
            m_own->RequestLaunch(3, 5, 1.0, 0, 0);
            // This noise lasts until the door has closed again, so its id is kept for StepMuzzle
            // to cancel. The request above it keeps no id.
            if (m_doorNoise == 0)
                m_doorNoise = m_own->RequestLaunch(13, 2, 0.0, 0, 0);
        }
    }
    return true;
}

bool Tube::Flood(int32_t status, double now) { return Request(m_flood, kNotifyFlooding, status, now); }
bool Tube::Equalize(int32_t status, double now) { return Request(m_equalize, kNotifyEqualizing, status, now); }
bool Tube::Muzzle(int32_t status, double now) { return Request(m_muzzle, kNotifyMuzzle, status, now); }

void Tube::SetWireState(int32_t state)
{
    if (state == m_wireState)
        return;
    Notify(kNotifyWire, m_wireState, state);
    m_wireState = state;
}

void Tube::SetSounds(const char* flood, const char* equalize)
{
    m_floodSound = flood ? flood : "";
    m_equalizeSound = equalize ? equalize : "";
}

// Keeps the ready flag in line with the launch reserve, the door, the weapon and the target.
// Without an own ship the reserve counts as 80, which is enough.
void Tube::ReadyCheck()
{
    const double reserve = m_own ? m_own->LaunchReserve : 80.0;
    // Below 39 the ready flag drops and a running countdown is called off, with its progress back
    // to 0 so that a later launch can start. A launch that is already active is left alone.
    if (reserve < 39 && m_firingStatus != FiringStatusActive) {
        m_ready = false;
        if (m_firingStatus == FiringStatusLaunch) {
            SetFiringStatus(FiringStatusNone, "ReadyCheck");
            m_firingProgress = 0;
            m_firingTimer.Clear();
        }
        return;
    }
    if (m_muzzleOpen && !m_ready && reserve >= 39 && !IsEmpty()) {
        const WeaponTypeEntry* type = m_inventory->GetLoadedTypeEntry(m_index);
        // Category 7 becomes ready without a target; other weapons need one.
        if (GetTarget() || (type && type->Category() == 7))
            m_ready = true;
    }
}

void Tube::StepFlood(double now)
{
    const int32_t status = m_flood.status;
    if (status == 0)
        return;
    const bool rising = Rises(kFloodRule, status);
    m_flood.progress = rising ? 100 - m_flood.timer.Remaining(now) : m_flood.timer.Remaining(now);
    if ((rising && m_flood.progress < 100) || (!rising && m_flood.progress > 0))
        return;
    m_flood.timer.Clear();
    // The status goes back to none before the next operation starts. The local copy still holds
    // the finished request, which decides what follows.
    SetOperationStatus(m_flood, kNotifyFlooding, FloodingStatusNone);
    if (m_own && m_floodNoise) {
        m_own->CancelLaunch(m_floodNoise);
        m_floodNoise = 0;
    }
    if (rising) {
        m_flooded = true;
        // Request 4 leads through equalizing and opening to a launch, and 5 stops after
        // equalizing. A tube already equalized at 100 still accepts the automatic request and
        // passes the chain on.
        if (status == FloodingStatusAutoFlooding)
            Equalize(EqlizingStatusAutoEqlizing, now);
        else if (status == FloodingStatusAutoFloodAndEqliz)
            Equalize(EqlizingStatusEqlizing, now);
    }
}

void Tube::StepEqualize(double now)
{
    const int32_t status = m_equalize.status;
    if (status == 0)
        return;
    const bool rising = Rises(kEqualizeRule, status);
    m_equalize.progress = rising ? 100 - m_equalize.timer.Remaining(now) : m_equalize.timer.Remaining(now);
    if ((rising && m_equalize.progress < 100) || (!rising && m_equalize.progress > 0))
        return;
    m_equalize.timer.Clear();
    SetOperationStatus(m_equalize, kNotifyEqualizing, EqlizingStatusNone);
    m_equalizeSoundPlayed = false;
    // Continues the chain that was asked for: 3 opens the door and then fires, 5 only opens it,
    // and 4 goes downwards and drains the tube. Plain requests 1 and 2 end here.
    if (status == EqlizingStatusAutoEqlizing)
        Muzzle(MuzzlingStatusAutoOpen, now);
    else if (status == EqlizingStatusAutoEqlizAndMuzzle)
        Muzzle(MuzzlingStatusOpening, now);
    else if (status == EqlizingStatusAutoUnEqlizing)
        Flood(FloodingStatusAutoEmptying, now);
}

void Tube::StepMuzzle(double now)
{
    const int32_t status = m_muzzle.status;
    if (status == 0)
        return;
    const bool rising = Rises(kMuzzleRule, status);
    // The door counts as not open from the first closing step, well before the progress reaches 0.
    if (!rising)
        m_muzzleOpen = false;
    m_muzzle.progress = rising ? 100 - m_muzzle.timer.Remaining(now) : m_muzzle.timer.Remaining(now);
    if ((rising && m_muzzle.progress < 100) || (!rising && m_muzzle.progress > 0))
        return;
    m_muzzle.timer.Clear();
    SetOperationStatus(m_muzzle, kNotifyMuzzle, MuzzlingStatusNone);
    if (rising) {
        m_muzzleOpen = true;
        // Has to run before Fire, which needs the ready flag that this check sets now that the
        // door is open. Without a target the flag may stay down; Fire then refuses and the door is
        // left open.
        ReadyCheck();
        if (status == MuzzlingStatusAutoOpen)
            Fire(FiringStatusLaunch, now);
        return;
    }
    m_ready = false;
    if (m_services.playSound)
        m_services.playSound("FC_Muzl.wav");
    if (m_own && m_doorNoise) {
        m_own->CancelLaunch(m_doorNoise);
        m_doorNoise = 0;
    }
    // Request 4 goes on to unequalizing and draining. Request 5 unequalizes and leaves the water
    // in the tube.
    if (status == MuzzlingStatusAutoClose)
        Equalize(EqlizingStatusAutoUnEqlizing, now);
    else if (status == MuzzlingStatusAutoCloseAndUnEqliz)
        Equalize(EqlizingStatusUnEqlizing, now);
}

void Tube::StepFiring(double now)
{
    if (m_firingStatus == FiringStatusLaunch) {
        m_firingProgress = 100 - m_firingTimer.Remaining(now);
        // Without a launch callback the station waits here at 100 and keeps its weapon.
        if (m_firingProgress < 100 || !m_launch)
            return;
        m_firingProgress = 100;
        m_firingTimer.Clear();
        // Copied while the weapon is still loaded, because Launched clears the entry. The copy
        // gives the category below and answers GetWeaponType afterwards.
        const WeaponTypeEntry* type = m_inventory ? m_inventory->GetLoadedTypeEntry(m_index) : nullptr;
        if (type)
            m_launchedType = *type;
        m_launchedNumber = GetLoadedWeaponId();
        // The host is called while the tube still holds its weapon and its status is still
        // launching. Its return value is not used, so the tube empties either way.
        m_launch(m_user, this);
        const int32_t category = m_launchedType.Category();
        if (m_own) {
            // The launch noise depends on the category, in two groups; a category in neither makes
            // none.
            if (category == 2 || category == 6 || category == 7 || category == 11)
                m_own->RequestLaunch(4, 3, 2.0, 0, 0);
            else if (category == 3 || category == 4 || category == 5 || category == 10)
                m_own->RequestLaunch(5, 5, 3.0, 0, 0);
        }
        Launched();
    } else if (m_firingStatus == FiringStatusActive && m_muzzle.progress < 100) {
        // An active launch lasts as long as the door is fully open; the first closing progress
        // below 100 ends it and resets the tube.
        Reset(2);
    }
}

void Tube::Update(double now)
{
    if (m_disabled)
        return;
    // The steps run in the order of the automatic launch, so an operation started by one is looked
    // at by the next in the same update. A tube that is flooded, equalized and open can therefore
    // get from request 4 to the start of its countdown in one update. The way down runs against
    // this order and takes further updates.
    UpdateLoading(now);
    StepFlood(now);
    StepEqualize(now);
    StepMuzzle(now);
    ReadyCheck();
    StepFiring(now);
}

bool Tube::MakeLaunchRecord(LaunchRecord* out) { return LaunchStation::MakeLaunchRecord(out); }

void Tube::SaveTube(std::vector<uint8_t>& out) const
{
    FieldWriter w(out);
    w.I32(m_wireBearing);
    w.I32(m_flood.progress);
    w.I32(m_equalize.progress);
    w.I32(m_muzzle.progress);
    w.U8(m_flooded);
    w.Zero(3);
    w.I32(m_wireState);
    // Flood, equalize, muzzle is also the order in which LoadTube fills its array, both for the
    // progress values above and for these timers.
    for (const TubeOperation* op : {&m_flood, &m_equalize, &m_muzzle}) {
        w.F64(op->timer.end);
        w.F64(op->timer.start);
        w.I32(op->status);
        w.Zero(4);
    }
}

bool Tube::LoadTube(const uint8_t* bytes, size_t size)
{
    FieldReader in(bytes, size);
    const int32_t bearing = in.I32();
    TubeOperation ops[3];
    for (TubeOperation& op : ops)
        op.progress = in.I32();
    const uint8_t flooded = in.U8();
    in.Skip(3);
    const int32_t wire = in.I32();
    for (TubeOperation& op : ops) {
        op.timer.end = in.F64();
        op.timer.start = in.F64();
        op.status = in.I32();
        in.Skip(4);
    }
    if (!in.Ok() || bearing < 0 || bearing > 359 || flooded > 1 || wire < 0 || wire > 2)
        return false;
    // Each operation is checked before a field of the tube is written, so a refused block changes
    // nothing.
    for (const TubeOperation& op : ops)
        if (op.progress < 0 || op.progress > 100 || op.status < 0 || op.status > 5 || !IsSavedTimer(op.timer))
            return false;
    m_wireBearing = bearing;
    m_flood = ops[0];
    m_equalize = ops[1];
    m_muzzle = ops[2];
    m_flooded = flooded;
    m_wireState = wire;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Countermeasure launchers, SEAL and DSRV stations

const char* LaunchPoint::ClassName() const
{
    return m_kind == kSealStation ? "SEALs" : m_kind == kDsrvStation ? "DSRV" : "CMTube";
}

const char* LaunchPoint::UpdateName() const
{
    return m_kind == kSealStation ? "UpdateSeals" : m_kind == kDsrvStation ? "UpdateDSRV" : "UpdateTube";
}

void LaunchPoint::Init(OwnShipInterface* own, WeaponInventory* inventory)
{
    LaunchStation::Init(own, inventory);
    // These stations have no door to work, so holding something is enough to count as open and
    // ready.
    m_muzzleOpen = m_ready = !IsEmpty();
}

bool LaunchPoint::SetLoadingWeapon(int32_t index, double now)
{
    if (m_kind == kSealStation || m_kind == kDsrvStation)
        return false;
    return LaunchStation::SetLoadingWeapon(index, now);
}

bool LaunchPoint::Fire(int32_t status, double now)
{
    // A launcher needs no ready flag: it launches whatever it holds.
    const bool ready = m_ready;
    // The base method asks for the ready flag, so it is raised for the call and then put back. An
    // empty station is refused a launch before the base is asked.
    m_ready = true;
    const bool fired = !IsEmpty() || status != FiringStatusLaunch ? LaunchStation::Fire(status, now) : false;
    m_ready = ready;
    return fired;
}

void LaunchPoint::Update(double now)
{
    if (m_disabled)
        return;
    // Remembering the status shows whether loading ended in this very update, which sets the flags
    // that SetLoadingWeapon cleared. The change from swap to loading does not count.
    const int32_t before = m_loadingStatus;
    UpdateLoading(now);
    if (before == LoadingStatusLoading && m_loadingStatus == LoadingStatusNone)
        m_muzzleOpen = m_ready = true;
    if (m_firingStatus == FiringStatusLaunch) {
        m_firingProgress = 100 - m_firingTimer.Remaining(now);
        if (m_firingProgress < 100 || !m_launch)
            return;
        m_firingProgress = 100;
        m_firingTimer.Clear();
        if (const WeaponTypeEntry* type = m_inventory ? m_inventory->GetLoadedTypeEntry(m_index) : nullptr)
            m_launchedType = *type;
        m_launchedNumber = GetLoadedWeaponId();
        // As with a tube, the copy is taken first, the host is called with the weapon still in
        // place, and the station empties afterwards.
        m_launch(m_user, this);
        Launched();
    } else if (m_firingStatus == FiringStatusActive) {
        // With no door to wait for, the station resets at the first update after the launch.
        Reset(1);
    }
}

bool LaunchPoint::MakeLaunchRecord(LaunchRecord* out)
{
    // A DSRV station gives no launch record, whatever it holds.
    if (m_kind == kDsrvStation)
        return false;
    return LaunchStation::MakeLaunchRecord(out);
}
