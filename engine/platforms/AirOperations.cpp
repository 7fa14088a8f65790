// Aircraft aboard a host: readiness, launch windows, airstrip queues, the deck choreography of a
// launch or a landing, and the approach pattern flown on the way back.
#include "engine/platforms/AirOperations.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "Utils/FastMath.h"
#include "engine/core/EngineLog.h"
#include "engine/core/EngineUtilities.h"
#include "engine/core/MessagesToGame.h"
#include "engine/core/OrderRecord.h"
#include "engine/core/SimEngine.h"
#include "engine/core/SimWorld.h"
#include "engine/platforms/AirStations.h"
#include "engine/platforms/Formation.h"
#include "engine/platforms/ListSnapshot.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SideCommand.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/WaypointTactic.h"
#include "engine/platforms/WeaponMount.h"
#include "platform/ByteIO.h"
#include "simshared/NavMath.h"
#include "simshared/motion/MotionModel.h"

namespace {

constexpr double kTaxiSpeed = 5.08;       // m/s on deck, level or vertical
constexpr double kLiftOffRate = 10.16;    // m/s straight up off a spot
constexpr double kTurnInPlace = 5.0;      // degrees a second
constexpr double kDefaultTakeOff = 63.5;  // m/s without a slow speed
constexpr double kHeloClimbOut = 60.96;   // m above the spot: the base of the helicopter pattern

constexpr double kPiAir = 3.14159265358979323846;

// Both counters are shared by every engine in the process and hold the last number given out, so
// the first id after a start is 1.
uint16_t g_airstripCounter = 0;
int32_t g_entryCounter = 0;

// Every airstrip that exists (not owned), for the look-ups by id of restores and events.
std::vector<Airstrip*>& AllAirstrips()
{
    // The list is never destroyed, so an airstrip that goes during program exit can still take
    // itself off it.
    static std::vector<Airstrip*>* list = new std::vector<Airstrip*>;
    return *list;
}

bool IsHelicopter(const SimPlatform& p)
{
    return p.Type() == kTypeHelo;
}

double NowOf(const SimPlatform& p)
{
    return p.engine.World().now;
}

bool QuickLaunch(const SimPlatform& p)
{
    return p.engine.Settings().quickAircraftLaunch != 0;
}

void TraceAir(SimPlatform& p, const char* format, ...) __attribute__((format(printf, 2, 3)));
void TraceAir(SimPlatform& p, const char* format, ...)
{
    SimWorld& w = p.engine.World();
    if (!w.trace)
        return;
    // Longer lines are cut to 255 characters.
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    w.trace(line);
}

// The order's approach state is its first value.
int32_t& ApproachState(OrderRecord& o)
{
    return o.firstValue;
}

void HostState(SimPlatform& host, MotionState& s)
{
    host.GetState(s);
    // A host height that is mere rounding noise becomes exactly 0 before deck heights are added to
    // it.
    if (std::fabs(s.z) < 1e-10)
        s.z = 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Readiness

double AlertRecord::ReadinessFor(int state, bool quick)
{
    // Seconds to readiness by alert state: an hour at 0, five minutes at 3, nothing at 4. The
    // quick table is the normal one divided by 60.
    static const double kNormal[5] = {3600, 1800, 900, 300, 0};
    static const double kQuick[5] = {60, 30, 15, 5, 0};
    state = std::clamp(state, 0, 4);
    return quick ? kQuick[state] : kNormal[state];
}

// The timer grows by the difference between the two states' readiness: from 2 to 3 it gains 900 -
// 300 = 600 s on top of what was left. State 0 counts as 1 in this sum, and a step down can bring
// the timer to 0 but not below.
void AlertRecord::SetState(int newState)
{
    newState = std::clamp(newState, 0, 4);
    if (newState == alertState)
        return;
    // Before the clock has started a state costs no preparation. The tiny timer, instead of 0,
    // still makes Update see it run out and do the work of the new state.
    if (!(NowOf(platform) > 0)) {
        readyTimer = 0.01;
        alertState = newState;
        return;
    }
    const bool quick = QuickLaunch(platform);
    if (quick && newState == 0 && readyTimer > 60)
        readyTimer = 0;
    readyTimer = std::max(0.0, ReadinessFor(std::max(alertState, 1), quick) - ReadinessFor(newState, quick) + readyTimer);
    const int before = alertState;
    alertState = newState;
    // States 3 and 4 are the ones for which Update puts the aircraft into an airstrip's queue, so
    // the order links are released when a higher state than 2 is given up.
    if (newState < before && before >= 3)
        platform.ReleaseOrderLinks();
    TraceAir(platform, "Alert id=%d host=%d state=%d", platform.engineId, platform.host ? platform.host->engineId : 0,
             newState);
}

// Time to a launch if it were ordered now: state 2 with 120 s left on the timer gives 900 + 120 =
// 1020 s.
double AlertRecord::ReadinessTime() const
{
    return ReadinessFor(alertState, QuickLaunch(platform)) + readyTimer;
}

bool AlertRecord::Save(SaveStreamInterface& stream, uint16_t tag) const
{
    // Restore reads these fields in the same order: 4 + 8 + 8 + 1 + 2 = 23 bytes. A new field has
    // to be added in both places and in kSaveBytes.
    platform::ByteWriter out;
    out.I32(alertState);
    out.F64(readyTimer);
    out.F64(holdTimer);
    out.U8(upgradePending ? 1 : 0);
    out.U16(tag);
    return stream.Write(out.Bytes().data(), kSaveBytes) == 1;
}

bool AlertRecord::Restore(SaveStreamInterface& stream, uint16_t tag)
{
    uint8_t bytes[kSaveBytes];
    if (stream.Read(bytes, kSaveBytes) != 1)
        return false;
    // The values are read into locals and stored after every check has passed, so a failed restore
    // leaves the record unchanged. The tag at the end shows whether the stream was read at the
    // right place.
    platform::ByteReader in(bytes, sizeof bytes);
    const int32_t state = in.I32();
    const double ready = in.F64(), hold = in.F64();
    const uint8_t pending = in.U8();
    // The longest hold is a day; anything beyond a year is not a saved timer.
    auto seconds = [](double t) { return std::isfinite(t) && t >= 0 && t <= 3.2e7; };
    if (in.U16() != tag || !in.Ok() || state < 0 || state > kLaunch || !seconds(ready) || !seconds(hold) ||
        pending > 1)
        return false;
    alertState = state;
    readyTimer = ready;
    holdTimer = hold;
    upgradePending = pending != 0;
    return true;
}

// Order matters here: a pending upgrade can start the ready timer, which runs down next, and a
// hold begun by that timer already loses this step. The result is true when a launch was due in
// this call.
bool AlertRecord::Update(double step)
{
    bool result = false;
    if (upgradePending)
        platform.UpgradeAlert();
    SimPlatform* host = platform.host;
    if (readyTimer != 0) {
        readyTimer = std::max(0.0, readyTimer - step);
        // The work of a state is done once, in the step in which its timer reaches 0; a timer that
        // was already 0 does not come here. States 1, 2 and 3 are then held for 24, 8 and 4 hours.
        if (readyTimer == 0) {
            switch (alertState) {
            case 1:
                holdTimer = 86400;
                break;
            case 2:
                holdTimer = 28800;
                break;
            case 3:
                if (host)
                    host->LaunchAircraft(&platform, nullptr);
                holdTimer = 14400;
                result = true;
                break;
            case 4:
                if (host)
                    host->LaunchAircraft(&platform, nullptr);
                result = true;
                break;
            default:
                break;
            }
        }
    }
    // At state 4 the aircraft may join the queue up to 300 s before it is ready, 5 s with quick
    // launches. The check for mission orders keeps it from being sent again when it already has
    // one.
    const double margin = QuickLaunch(platform) ? 5.0 : 300.0;
    if (alertState == kLaunch && readyTimer <= margin && platform.missionOrders.Count() == 0 && host) {
        host->LaunchAircraft(&platform, nullptr);
        result = true;
    }
    if (holdTimer != 0) {
        holdTimer = std::max(0.0, holdTimer - step);
        // The hold has run out: the aircraft gives back its place in the host's count for state 2
        // or 3, which lets UpgradeAlert raise another.
        if (holdTimer == 0) {
            if (alertState == 3) {
                if (OrderRecord* first = platform.missionOrders.First()) {
                    first->flags |= 0x200;
                    // The mark for the aircraft's airstrip entry: ready; the links are not touched.
                    if (first->guide && first->guide->Kind() == AirstripEntry::kKind)
                        static_cast<AirstripEntry*>(first->guide)->entryFlags |= AirstripEntry::kCatapultFailed;
                }
                if (host)
                    host->alert5Count = std::max(0, host->alert5Count - 1);
            } else if (alertState == 2 && host) {
                host->alert15Count = std::max(0, host->alert15Count - 1);
            }
            // Set directly and not through SetState, so neither the ready timer nor the order
            // links change.
            alertState = 0;
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// The host's side

void SimPlatform::BuildAirstrips()
{
    if (!objectRecord)
        return;
    // Negative indexes are unused places in the object's list and make no airstrip.
    for (int16_t index : objectRecord->airstrips)
        if (index >= 0)
            airstrips.push_back(std::make_unique<Airstrip>(*this, index));
    if (!airstrips.empty())
        CreateOwnFlightRecord(*this);
}

// Brings a platform under this host's care, both for a new aircraft and for one that has just
// landed. Afterwards it has an alert record, which AirFlows and ProcessArrival rely on, and it is
// in the embarked list that the launch methods search.
void SimPlatform::Embark(SimPlatform* other)
{
    if (!other || other == this)
        return;
    // Aircraft of a computer-played side go into that side's pool when they come aboard an
    // engine-controlled host.
    if (SideCommand* command = engine.World().Side(other->side);
        command && command->computerPlayer && EngineControlled() && other->side < kNoSide)
        command->AddToPool(*other);
    other->SetDataLink(false);
    other->AttachToHost(this);
    if (!other->alertRecord)
        other->alertRecord = std::make_unique<AlertRecord>(*other);
    // Aboard, the platform rides at the host's position: carried, at the origin of its frame.
    if (PlatformMotion* m = other->Motion()) {
        m->InitMotion(0, 0, 0, 0, 0, 0);
        m->SetSpeedKnots(0);
    }
    other->SetCarried(true);
    flags &= ~kReturning;
    if (other->objectRecord)
        other->buoysLeft = other->objectRecord->buoysOrSensorMask;
    Link(other);
    embarked.Append(other);
    // The first aircraft aboard starts the host's periodic event, one second from now. While a
    // saved game is being restored no event is made here.
    if (!engine.Restoring() && !opEvent)
        opEvent = new PlatformOpEvent(engine.Events(), engine.World().now + 1.0, *this);
}

void SimPlatform::RemoveEmbarked(SimPlatform* other)
{
    if (!embarked.Remove(other))
        return;
    // With nobody aboard the periodic event has no work. The member is cleared before the delete,
    // so the host is not left with a pointer to an event being destroyed.
    if (embarked.Count() == 0 && opEvent) {
        ScheduledEvent* gone = opEvent;
        opEvent = nullptr;
        delete gone;
    }
}

namespace {

// Of the host's airstrips with one of the flags, the one holding fewest aircraft (ties: the first).
Airstrip* LeastBusyAirstrip(SimPlatform& host, uint8_t need)
{
    Airstrip* best = nullptr;
    for (auto& a : host.airstrips)
        if ((a->capabilityFlags & need) && (!best || a->entries.size() < best->entries.size()))
            best = a.get();
    return best;
}

} // namespace

Airstrip* SimPlatform::FindLaunchAirstrip(const SimPlatform& aircraft)
{
    // Helicopters need the same flag for launch and recovery, while planes have one flag for each,
    // so a plane may leave from one strip and return to another.
    return LeastBusyAirstrip(*this, IsHelicopter(aircraft) ? Airstrip::kHelicopters : Airstrip::kLaunchesPlanes);
}

Airstrip* SimPlatform::FindRecoveryAirstrip(const SimPlatform& aircraft)
{
    return LeastBusyAirstrip(*this, IsHelicopter(aircraft) ? Airstrip::kHelicopters : Airstrip::kRecoversPlanes);
}

// The result is not a success flag. It is 0 when the aircraft is not aboard or no strip suits it,
// but also when it takes slot 0; an aircraft that already has mission orders gives their count and
// is left as it is.
int32_t SimPlatform::LaunchAircraft(SimPlatform* aircraft, const char* doctrineName)
{
    if (!aircraft || !embarked.Contains(aircraft))
        return 0;
    if (aircraft->missionOrders.Count() != 0)
        return aircraft->missionOrders.Count();
    Airstrip* strip = FindLaunchAirstrip(*aircraft);
    if (!strip)
        return 0;
    if (doctrineName && *doctrineName)
        aircraft->SetPendingDoctrine(doctrineName);
    return strip->AddAircraft(aircraft);
}

// Takes the aircraft nearest to the wanted state: the highest state below it, then the shortest
// timer. For state 4, one at 3 with 200 s left goes before one at 2 with none. Returns null when
// no aircraft of that type is below the state.
SimPlatform* SimPlatform::RaiseAlert(int entity, int state)
{
    SimPlatform* pick = nullptr;
    for (SimPlatform* e : SnapshotOf(embarked)) {
        if (e->entityIndex != entity || !e->alertRecord || e->alertRecord->alertState >= state)
            continue;
        const AlertRecord& r = *e->alertRecord;
        if (!pick || r.alertState > pick->alertRecord->alertState ||
            (r.alertState == pick->alertRecord->alertState && r.readyTimer < pick->alertRecord->readyTimer))
            pick = e;
    }
    if (pick)
        pick->alertRecord->SetState(state);
    return pick;
}

// Sends up to count aircraft, one a pass; the chosen one goes to state 4 and so drops out of the
// next pass. Roles 7 and 8 are accepted but have weight 0 for everyone, so nothing is sent for
// them.
void SimPlatform::LaunchByRole(int category, int role, int count)
{
    if (role < 0 || role >= 9 || count <= 0)
        return;
    for (int i = 0; i < count; ++i) {
        SimPlatform* pick = nullptr;
        int best = 10;
        for (SimPlatform* e : SnapshotOf(embarked)) {
            const int w = role < 7 ? e->groupWeights[role] : 0;
            // Weight 0 means unfit for the role, and the start value of 10 lets weights 1 to 9
            // compete. A later aircraft replaces the pick when its weight is lower and it is also
            // readier: weight 2 at state 0 does not displace weight 3 at state 1.
            if (e->Category() != category || w == 0 || w >= best || !e->alertRecord ||
                e->alertRecord->alertState >= AlertRecord::kLaunch)
                continue;
            const AlertRecord& r = *e->alertRecord;
            if (!pick || r.alertState > pick->alertRecord->alertState ||
                (r.alertState == pick->alertRecord->alertState && r.readyTimer < pick->alertRecord->readyTimer)) {
                pick = e;
                best = w;
            }
        }
        if (!pick)
            return;
        pick->alertRecord->SetState(AlertRecord::kLaunch);
        pick->SetMissionRole(role, true);
    }
}

// Climbs one state at a call, and not before the timer of the present state has run out. True is
// returned for the step from 3 to 4 alone.
bool SimPlatform::UpgradeAlert()
{
    if (!host || !alertRecord || alertRecord->readyTimer != 0)
        return false;
    AlertRecord& r = *alertRecord;
    switch (r.alertState) {
    case 1:
        // The count is tested before it is raised, so 0 to 3 pass and at most four aircraft are
        // brought to this state by upgrades.
        if (host->alert15Count <= 3) {
            r.SetState(2);
            ++host->alert15Count;
        }
        return false;
    case 2:
        if (host->alert5Count <= 3) {
            r.SetState(3);
            // The aircraft moves from one count to the other, which frees its place for the next
            // upgrade from state 1.
            host->alert15Count = std::max(0, host->alert15Count - 1);
            ++host->alert5Count;
            EngineLog("Upgrading from Alert15 to Alert5\n");
        }
        return false;
    case 3:
        r.SetState(4);
        host->alert5Count = std::max(0, host->alert5Count - 1);
        EngineLog("Upgrading from Alert5 to Launch\n");
        return true;
    case 4:
        return false;
    default:
        r.SetState(1);
        return false;
    }
}

void SimPlatform::UpdateEmbarked(double step)
{
    const double now = engine.World().now;
    SetPatrolStation(*this);
    // Updating one aircraft can take others off the list, so the walk runs over a copy and asks
    // the live list again before each use.
    std::vector<SimPlatform*> aboard = SnapshotOf(embarked);
    for (auto it = aboard.rbegin(); it != aboard.rend(); ++it) {
        SimPlatform* e = *it;
        // A platform taken off the list by an earlier one's work is left alone.
        if (!embarked.Contains(e))
            continue;
        if (e->alertRecord)
            e->alertRecord->Update(step);
        if (!embarked.Contains(e))
            continue;
        // The window is open after launchTime and up to launchWindowEnd inclusive. Clearing both
        // fields makes the planned launch happen once.
        if (e->launchesLeft != 0 && now > e->launchTime && !(now > e->launchWindowEnd)) {
            e->launchTime = 0;
            e->launchesLeft = 0;
            LaunchAircraft(e, nullptr);
            if (e->alertRecord) {
                // Written straight into the record: SetState would add the preparation time, and a
                // planned launch is to go at once.
                e->alertRecord->alertState = AlertRecord::kLaunch;
                e->alertRecord->readyTimer = 0.01;
            }
        }
    }
    // The airstrips come last, so an aircraft queued above can start to taxi in this same pass.
    ReplenishStations(*this);
    UpdateAirstrips(step);
}

void SimPlatform::UpdateAirstrips(double step)
{
    for (size_t i = 0; i < airstrips.size(); ++i)
        airstrips[i]->Update(step);
}

// ---------------------------------------------------------------------------------------------
// Airstrips

Airstrip* FindAirstrip(uint16_t id)
{
    // The list spans every engine; the shared counter is what keeps the ids of different engines
    // apart.
    for (Airstrip* a : AllAirstrips())
        if (a->airstripId == id)
            return a;
    return nullptr;
}

// The entry belongs to its airstrip, so the pointer must not be kept beyond the entry's removal;
// that is why AirOpsEvent stores the id.
AirstripEntry* FindAirstripAircraft(int32_t entryId)
{
    for (Airstrip* a : AllAirstrips())
        for (auto& e : a->entries)
            if (e->entryId == entryId)
                return e.get();
    return nullptr;
}

int32_t Airstrip::NextEntryId()
{
    return ++g_entryCounter;
}

// Takes the last numbers used and not the next ones: after SetCounters(7, 40) the next airstrip is
// 8 and the next entry 41.
void Airstrip::SetCounters(uint16_t airstripCounter, int32_t entryCounter)
{
    g_airstripCounter = airstripCounter;
    g_entryCounter = entryCounter;
}

uint16_t Airstrip::AirstripCounter()
{
    return g_airstripCounter;
}

int32_t Airstrip::EntryCounter()
{
    return g_entryCounter;
}

Airstrip::Airstrip(SimPlatform& h, int32_t index) : host(h)
{
    m_kind = kKind;
    if (const AirstripRecord* r = h.engine.World().AirstripTable().At(index)) {
        capabilityFlags = r->capabilities;
        // The six points are the path on deck in the host's frame: from 0, where an aircraft
        // appears, to 4, where the take-off run starts, and 5, where it ends. Landing goes through
        // them backwards.
        for (int i = 0; i < 6; ++i) {
            pointX[i] = r->points[i][0];
            pointY[i] = r->points[i][1];
            pointZ[i] = r->points[i][2];
        }
        runwayHeading = BearingTo(pointX[5] - pointX[4], pointY[5] - pointY[4]);
        // A bearing of exactly 0 on a helicopter strip is replaced by 225 degrees, which turns the
        // approach pattern away from the host's heading.
        if (runwayHeading == 0.0 && (capabilityFlags & kHelicopters))
            runwayHeading = 225.0;
    }
    databaseIndex = index;
    airstripId = ++g_airstripCounter;
    AllAirstrips().push_back(this);
    // -1 marks a free slot.
    std::fill(std::begin(aircraftIds), std::end(aircraftIds), -1);
    AlignToHost();
}

Airstrip::~Airstrip()
{
    // Filed once: the search stops at it (a world emptied in the order it was built finds each
    // first) instead of running through every airstrip of every engine.
    auto& all = AllAirstrips();
    if (auto it = std::find(all.begin(), all.end(), this); it != all.end())
        all.erase(it);
    const bool destroying = host.engine.World().destroying;
    for (auto& e : entries) {
        SimPlatform* a = e->aircraft;
        // This picks the aircraft that are in the world and still count as aboard, which means
        // those moving on the deck. One still flying its approach is not in the embarked list and
        // stays untouched.
        if (!a || !(e->entryFlags & AirstripEntry::kInWorld) || !host.embarked.Contains(a))
            continue;
        host.RemoveEmbarked(a);
        // When the whole world goes down the aircraft are destroyed anyway, so no removal is asked
        // for.
        if (!destroying && (!e->order || ApproachState(*e->order) <= 4))
            a->SetRemoved(10);
    }
    entries.clear();
}

void Airstrip::AlignToHost()
{
    // The results are offsets turned by the host's attitude, without its position, which users add
    // themselves. They go stale when the host turns; SetApproachPoint renews them before it uses
    // them.
    MotionState s;
    host.GetState(s);
    for (int i = 0; i < 6; ++i) {
        double x = pointX[i], y = pointY[i], z = pointZ[i];
        RotatePoint(x, y, z, s.heading, s.pitch, s.roll, false);
        alignedX[i] = x;
        alignedY[i] = y;
        alignedZ[i] = z;
    }
}

AirstripEntry* Airstrip::EntryOf(const SimPlatform* aircraft) const
{
    for (auto& e : entries)
        if (e->aircraft == aircraft)
            return e.get();
    return nullptr;
}

// The queue holds entries by unique_ptr, so the raw pointer in an order's guide stays good when
// Update reorders the queue.
AirstripEntry* Airstrip::NewEntry(SimPlatform* aircraft)
{
    auto e = std::make_unique<AirstripEntry>();
    e->entryId = NextEntryId();
    e->aircraft = aircraft;
    AirstripEntry* made = e.get();
    entries.push_back(std::move(e));
    return made;
}

OrderRecord* Airstrip::NewOrder(SimPlatform* aircraft, AirstripEntry* entry)
{
    // The order points at the airstrip and the entry, and the entry points back. The links make
    // the airstrip hear of the end of the order or the aircraft; ReleaseAircraft undoes all of
    // this. The caller still has to put the order into the aircraft's mission orders.
    auto* o = new OrderRecord(aircraft);
    o->target = this;
    o->guide = entry;
    Link(o);
    aircraft->Link(this);
    entry->order = o;
    return o;
}

void Airstrip::TakeSlot(SimPlatform* aircraft)
{
    // With no free slot nothing is recorded; the aircraft keeps its place in the queue, which the
    // slots do not limit.
    for (int32_t& id : aircraftIds)
        if (id == -1) {
            id = aircraft->engineId;
            return;
        }
}

void Airstrip::FreeSlot(SimPlatform* aircraft)
{
    for (int32_t& id : aircraftIds)
        if (id == aircraft->engineId) {
            id = -1;
            return;
        }
}

// Queues an aircraft for launch at approach state 1; the next Update taxis it. The result is its
// slot, or kSlots when the table is full though it is queued all the same. Asking again for an
// aircraft already queued gives 0 and changes nothing.
int Airstrip::AddAircraft(SimPlatform* aircraft)
{
    if (!aircraft || EntryOf(aircraft))
        return 0;
    AirstripEntry* e = NewEntry(aircraft);
    OrderRecord* o = NewOrder(aircraft, e);
    ApproachState(*o) = 1;
    // With 0x10 set, AirstripCommandTactic plans no leg for this order: the aircraft is moved by
    // the deck schedule.
    o->flags = (o->flags | 0x01 | 0x10) & ~0x200u;
    aircraft->missionOrders.Prepend(o);
    for (int i = 0; i < kSlots; ++i)
        if (aircraftIds[i] == -1) {
            aircraftIds[i] = aircraft->engineId;
            return i;
        }
    return kSlots;
}

// Queues a returning aircraft, or gives back the entry it already has. The approach state counts
// down from 8, through 7, 6 and 5, to the landing at 4; a submarine starts at 5.
AirstripEntry* Airstrip::RequestRecovery(SimPlatform* aircraft)
{
    if (!aircraft)
        return nullptr;
    if (AirstripEntry* e = EntryOf(aircraft))
        return e;
    AirstripEntry* e = NewEntry(aircraft);
    // Set as in the world from the start, because Update would otherwise place the aircraft on
    // deck and taxi it out.
    e->entryFlags = AirstripEntry::kRecovering | AirstripEntry::kInWorld;
    OrderRecord* o = NewOrder(aircraft, e);
    o->flags = (o->flags | 0x01 | 0x200) & ~0x10u;
    ApproachState(*o) = aircraft->Type() == kTypeSub ? 5 : 8;
    // The point depends on the entry's flags and the approach state, so both must be set before
    // this call.
    SetApproachPoint(e);
    aircraft->missionOrders.Prepend(o);
    TakeSlot(aircraft);
    return e;
}

void Airstrip::MarkReturn(AirstripEntry* entry)
{
    if (entry)
        entry->entryFlags |= AirstripEntry::kRecovering;
}

// Places the order's waypoint for the present approach state. States 4 and 5 are points on the
// deck; 6, 7 and 8 lie out from point 5 along the runway heading, farther for a higher state. It
// is called again on later updates because the host moves.
void Airstrip::SetApproachPoint(AirstripEntry* e)
{
    if (!e || !e->order || !e->aircraft)
        return;
    OrderRecord& o = *e->order;
    SimPlatform& a = *e->aircraft;
    SimWorld& w = host.engine.World();
    // The host turns: the pattern follows its present heading.
    AlignToHost();
    MotionState H;
    HostState(host, H);
    const double p5x = H.x + alignedX[5], p5y = H.y + alignedY[5], z5 = H.z + alignedZ[5];
    const double b = std::fmod(H.heading + runwayHeading, 360.0);
    const bool recovering = (e->entryFlags & AirstripEntry::kRecovering) != 0;
    const bool helo = IsHelicopter(a);
    PlatformMotion* m = a.Motion();
    o.flags |= 0x20 | 0x100 | 0x10;
    const int s = ApproachState(o);
    if (s < 4 || s > 8)
        return;
    auto ground = [&](double x, double y) { return GroundHeight(w.terrain, x, y); };
    if (s == 4 || s == 5) {
        // A landing aircraft needs the exact deck height and a planned leg, so 0x10 is cleared;
        // for a launch it stays set.
        if (recovering) {
            o.flags &= ~(0x10u | 0x100u);
            o.Z() = H.z + alignedZ[s];
        }
        o.X() = H.x + alignedX[s];
        o.Y() = H.y + alignedY[s];
        o.ArrivalFactor() = 0.01;
        return;
    }
    o.flags &= ~0x10u;
    double x = 0, y = 0;
    if (s == 6 || s == 7) {
        if (recovering) {
            // Distance and height of the final points: a plane passes 5486.4 m out at 914.4 m,
            // then 1828.8 m out at 304.8 m. A helicopter comes in much closer, at 45.72 m for
            // both.
            const double d = s == 6 ? (helo ? 91.44 : 1828.8) : (helo ? 304.8 : 5486.4);
            const double u = s == 6 ? (helo ? 45.72 : 304.8) : (helo ? 45.72 : 914.4);
            ProjectPoint(p5x, p5y, b, d, x, y);
            // The height is kept above both the ground below the point and the deck: with ground
            // at 200 m, a deck at 20 m and a plane in state 6 it is 504.8 m.
            o.Z() = std::max(ground(x, y) + u, z5 + u);
            if (s == 6 && !helo && m) {
                // The last leg is flown at 1.2 times the slow speed, so 120 knots gives 144;
                // without a slow speed the low end of the speed band serves.
                o.Speed() = m->slowSpeed != 0 ? 1.2 * m->slowSpeed : m->speedBandLow;
                o.flags |= 0x40;
            } else if (s == 7 && m) {
                o.Speed() = m->speedBandHigh;
                o.flags |= 0x40;
            }
        } else if (s == 6) {
            ProjectPoint(p5x, p5y, b, 1828.8, x, y);
            o.Z() = std::max(ground(x, y) + 304.8, z5 + 304.8);
        } else {
            ProjectPoint(p5x, p5y, std::fmod(b + 45, 360.0), 18288.0, x, y);
            o.Z() = std::max(ground(x, y) + 3048.0, z5 + 3048.0);
        }
    } else {
        // The waiting point of state 8. Its height is not set here: Update gives it by the place
        // in the queue.
        const double d = helo ? 914.4 : a.Type() == kTypeSub ? 0.0 : 7315.2;
        ProjectPoint(p5x, p5y, b, d, x, y);
        if (m)
            o.Speed() = m->speedBandHigh;
        o.flags |= 0x40;
    }
    o.X() = x;
    o.Y() = y;
    o.ArrivalFactor() = 32.0;
}

void Airstrip::StepApproach(AirstripEntry* e)
{
    if (!e || !e->order || !(e->entryFlags & AirstripEntry::kRecovering))
        return;
    OrderRecord& o = *e->order;
    // Spacing: wait while the aircraft ahead has not come at least two states nearer.
    for (size_t i = 1; i < entries.size(); ++i)
        if (entries[i].get() == e) {
            const AirstripEntry& ahead = *entries[i - 1];
            if (!(ahead.entryFlags & AirstripEntry::kFinished) && ahead.order &&
                ApproachState(*ahead.order) >= ApproachState(o) - 2)
                return;
            break;
        }
    // One state nearer; the next Update moves the waypoint to match.
    const int s = --ApproachState(o);
    SimPlatform* a = e->aircraft;
    if (s == 4) {
        if (host.flags & SimPlatform::kBadlyHit)
            a->Explode(nullptr, true, 0); // a crippled deck: it crashes on landing
        else
            Land(e);
    } else if (s == 6) {
        // From state 6 on the aircraft flies the pattern alone, so its height request loses its
        // priority and it leaves its formation.
        a->heightRequest.priority = 0;
        LeaveFormation(*a);
    }
}

// Runs the queue for launches and recoveries. It is reached from the host's periodic event and
// from the tactic of an aircraft in the queue, and m_updating turns away a call made while another
// is at work. The queue of a badly hit host stands still.
void Airstrip::Update(double time)
{
    if (entries.empty() || (host.flags & SimPlatform::kBadlyHit) || m_updating)
        return;
    SimWorld& w = host.engine.World();
    // Removals asked for while the queue is walked wait until its end.
    m_updating = true;
    for (size_t i = 0; i < entries.size(); ++i) {
        AirstripEntry* e = entries[i].get();
        const bool recovering = (e->entryFlags & AirstripEntry::kRecovering) != 0;
        if (!e->aircraft)
            e->entryFlags |= AirstripEntry::kFinished;
        // The head of the queue and every recovering aircraft with an order get a fresh waypoint,
        // as the host may have moved since the last call.
        if ((i == 0 || (recovering && e->order)) && !(e->entryFlags & AirstripEntry::kFinished)) {
            SetApproachPoint(e);
            if (e->order && IsReached(*e->order, time))
                StepApproach(e);
        }
        // readyAt of -1 means no deck movement to wait for. An aircraft launched at alert state 3
        // taxis out but stands at the start of the run until its state becomes 4.
        if (e->aircraft && e->readyAt != -1.0 && w.now > e->readyAt &&
            ((e->entryFlags & AirstripEntry::kRecovering) ||
             (e->aircraft->alertRecord && e->aircraft->alertRecord->alertState == AlertRecord::kLaunch)))
            ProcessArrival(e);
        if (e->entryFlags & AirstripEntry::kFinished)
            continue;
        if (!(e->entryFlags & AirstripEntry::kInWorld)) {
            StartTaxi(e);
            continue;
        }
        if (!(e->entryFlags & AirstripEntry::kRecovering) || !e->aircraft)
            continue;
        SimPlatform& a = *e->aircraft;
        PlatformMotion* m = a.Motion();
        // The fuel ratio is the percentage of the way home that the fuel covers: an endurance of
        // 150 km at 100 km gives 150. It is held to 255 to fit its byte, and a range of 0 counts
        // as 255.
        e->range = RangeBetween(a, host);
        const double endurance = m ? m->EnduranceRange() : 0.0;
        e->fuelRatio = static_cast<uint8_t>(
            e->range > 0 ? std::clamp(std::trunc(endurance * 100 / e->range), 0.0, 255.0) : 255.0);
        if (e->order && ApproachState(*e->order) == 8 && a.Type() != kTypeSub) {
            // Waiting aircraft are stacked by queue place: planes at 914.4 m, 1219.2 m and so on
            // above ground, helicopters from 91.44 m in steps of 30.48 m.
            const double g = std::max(0.0, GroundHeight(w.terrain, e->order->X(), e->order->Y()));
            const double position = static_cast<double>(i + 1);
            e->order->Z() = IsHelicopter(a) ? g + position * 30.48 + 60.96 : g + position * 304.8 + 609.6;
        }
        AirstripEntry* head = entries[0].get();
        // The head can be passed as long as it is still waiting in state 8. An aircraft goes
        // before it when it is more than 60 s nearer, or within 300 s of the host with fuel for
        // less than 110 percent of the way.
        if (i != 0 && head->order && head->aircraft && ApproachState(*head->order) >= 8) {
            auto timeToHost = [](const AirstripEntry& x) {
                const PlatformMotion* hm = x.aircraft->Motion();
                const double v = hm ? hm->speedBandHigh * kKnotsToMetresPerSecond : 0.0;
                return v > 0 ? x.range / v : 1e12;
            };
            const double tHead = timeToHost(*head), tOwn = timeToHost(*e);
            if (tHead - tOwn > 60.0 || (tOwn < 300.0 && e->fuelRatio < 110))
                std::rotate(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(i),
                            entries.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        }
    }
    m_updating = false;
    // Backwards, so that an erased entry does not shift those still to be looked at.
    for (size_t i = entries.size(); i-- > 0;)
        if (entries[i]->entryFlags & AirstripEntry::kFinished)
            RemoveEntry(i);
}

void Airstrip::RemoveEntry(size_t index)
{
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
}

namespace {

// Deck movement scheduled on the aircraft's own model, in the host's frame, from time c on.
struct DeckRun {
    // The methods move nothing themselves: each puts its leg into the model's schedule at time c
    // and moves c to the leg's end, so the calls join up and the last c is the time when the
    // aircraft is in place.
    MotionModel& model;
    double c;
    double heading;

    void Turn(double to)
    {
        const double u = AngleDiff(heading, to);
        heading = to;
        if (std::fabs(u) < 1e-9)
            return;
        // A turn on the spot is a tiny circle of 0.01 m radius. For 90 degrees v is 18 s, and the
        // speed is 1.571 * 0.01 / 18, which covers just that arc in that time. The radius' sign
        // gives the side.
        const double v = std::fabs(u) / kTurnInPlace;
        const double radians = std::fabs(u) * kPiAir / 180.0;
        model.ScheduleCommand(c, v, MotionChannel::SetVel, radians * 0.01 / v);
        const double radius = u > 0 ? -0.01 : 0.01;
        model.ScheduleCommand(c, v, MotionChannel::SetHeadRad, radius);
        model.ScheduleCommand(c, v, MotionChannel::SetObjHeadRad, radius);
        c += v;
    }
    void Level(double length, double speed)
    {
        // The time comes from kTaxiSpeed whatever speed is passed, so speed must be that value or
        // its negative: 50.8 m takes 10 s.
        const double d = length / kTaxiSpeed;
        model.ScheduleCommand(c, d, MotionChannel::SetVel, speed);
        c += d;
    }
    void Vertical(double dz, double rate)
    {
        // A lift of 10.16 m at 5.08 m/s takes 2 s. The forward speed is set to 0 so the aircraft
        // does not roll on meanwhile.
        const double d = std::fabs(dz) / rate;
        model.ScheduleCommand(c, d, MotionChannel::SetVel, 0);
        model.ScheduleCommand(c, d, MotionChannel::VelZ, dz > 0 ? rate : -rate);
        c += d;
    }
};

} // namespace

// Puts the aircraft at the start of the deck path and schedules its way to point 4, in the host's
// frame. The run from 4 to 5 is left to ProcessArrival, which Update calls after readyAt.
void Airstrip::StartTaxi(AirstripEntry* e)
{
    SimPlatform* a = e->aircraft;
    PlatformMotion* m = a ? a->Motion() : nullptr;
    if (!m)
        return;
    SimWorld& w = host.engine.World();
    a->SetCarried(true);
    const bool helo = IsHelicopter(*a);
    // Helicopters taxi tail first: on a leg bearing 90 they face 270 and move at -5.08 m/s.
    const double reverse = helo ? 180.0 : 0.0;
    bool started = false;
    DeckRun run{m->Model(), w.now, 0};
    for (int i = 1; i <= 5; ++i) {
        const double dx = pointX[i] - pointX[i - 1], dy = pointY[i] - pointY[i - 1], dz = pointZ[i] - pointZ[i - 1];
        const double length = Range3D(dx, dy, dz);
        // Unused points repeat their neighbour; a leg without length is skipped, and the aircraft
        // is placed at the start of the first real one.
        if (length == 0)
            continue;
        const double bearing = std::fmod(BearingTo(dx, dy) + reverse, 360.0);
        if (!started) {
            m->InitMotion(pointX[i - 1], pointY[i - 1], pointZ[i - 1] + m->draught, bearing, 0, 0);
            m->SetSpeedKnots(0);
            run.heading = bearing;
            started = true;
        }
        if (dx != 0 || dy != 0)
            run.Turn(bearing);
        // The last leg gives just the turn into the run's direction.
        if (i == 5)
            break;
        if (dz != 0)
            run.Vertical(dz, kTaxiSpeed);
        else
            run.Level(length, helo ? -kTaxiSpeed : kTaxiSpeed);
    }
    // With all six points in one place there is no way to taxi, so the aircraft stands at that
    // point along the runway heading.
    if (!started) {
        m->InitMotion(pointX[0], pointY[0], pointZ[0] + m->draught, std::fmod(runwayHeading + reverse, 360.0), 0, 0);
        m->SetSpeedKnots(0);
    }
    run.model.ScheduleCommand(run.c, -1.0, MotionChannel::SetVel, 0);
    m->lastStepTime = w.now;
    a->flags &= ~SimPlatform::kRemoved;
    SetApproachPoint(e);
    e->entryFlags |= AirstripEntry::kInWorld;
    w.AddPlatform(a, true);
    e->readyAt = run.c;
}

// Undoes NewOrder and frees the slot; the entry itself stays in the queue. The order is taken off
// the entry and unlinked before its delete, so OnLinkNotify does not take that delete for the loss
// of the entry's order.
void Airstrip::ReleaseAircraft(AirstripEntry* e)
{
    SimPlatform* a = e->aircraft;
    if (!a)
        return;
    a->Unlink(this);
    if (OrderRecord* o = e->order) {
        e->order = nullptr;
        Unlink(o);
        o->target = nullptr;
        o->guide = nullptr;
        if (a->missionOrders.Contains(o)) {
            a->missionOrders.Remove(o);
            delete o;
        }
    }
    FreeSlot(a);
}

// Sets the aircraft down at point 5 and schedules the deck path backwards to point 0. Its order
// ends here, but the entry stays until readyAt has passed and ProcessArrival takes the aircraft
// aboard.
void Airstrip::Land(AirstripEntry* e)
{
    SimPlatform* a = e->aircraft;
    PlatformMotion* m = a ? a->Motion() : nullptr;
    if (!m)
        return;
    SimWorld& w = host.engine.World();
    a->SetCarried(true);
    const double facing = BearingTo(pointX[4] - pointX[5], pointY[4] - pointY[5]);
    m->InitMotion(pointX[5], pointY[5], pointZ[5] + m->draught, facing, 0, 0);
    m->SetSpeedKnots(0);
    // The jump from the air into the host's frame is sent at once, before the taxi is scheduled.
    SendMotionState(*a);
    SendMotionVelocity(*a);
    DeckRun run{m->Model(), w.now, facing};
    for (int i = 5; i >= 1; --i) {
        const double dx = pointX[i - 1] - pointX[i], dy = pointY[i - 1] - pointY[i], dz = pointZ[i - 1] - pointZ[i];
        if (Range3D(dx, dy, dz) == 0)
            continue;
        if (dx != 0 || dy != 0)
            run.Turn(BearingTo(dx, dy));
        if (dz != 0)
            run.Vertical(dz, kTaxiSpeed);
        else
            run.Level(Range3D(dx, dy, 0), kTaxiSpeed);
    }
    run.model.ScheduleCommand(run.c, -1.0, MotionChannel::SetVel, 0);
    m->lastStepTime = w.now;
    a->flags &= ~SimPlatform::kRemoved;
    e->readyAt = run.c;
    ReleaseAircraft(e);
}

// Called once the deck movement is over. A recovering aircraft is taken aboard, refuelled, rearmed
// and stripped of its orders; a launching one begins its run, which CompleteLaunch ends.
void Airstrip::ProcessArrival(AirstripEntry* e)
{
    SimPlatform* a = e->aircraft;
    PlatformMotion* m = a ? a->Motion() : nullptr;
    if (!m)
        return;
    SimWorld& w = host.engine.World();
    if (e->entryFlags & AirstripEntry::kRecovering) {
        if (e->order)
            ReleaseAircraft(e);
        host.Embark(a);
        // Out of the world with reason 7 once its update comes: it stays aboard.
        a->SetRemoved(7);
        if (a->alertRecord) {
            a->alertRecord->alertState = 0;
            a->alertRecord->readyTimer = 0;
            a->alertRecord->holdTimer = 0;
        }
        m->fuel = m->fuelCapacity;
        // Links are cut before anything is deleted, so that no target is left tied to a dead
        // order. An airstrip entry as guide is skipped, since NewOrder sets it without a link.
        for (CursorList<OrderRecord>* list : {&a->route, &a->userOrders, &a->missionOrders}) {
            for (OrderRecord* o : SnapshotOf(*list)) {
                o->flags |= OrderRecord::kDead;
                if (o->target)
                    o->Unlink(o->target);
                if (o->guide && o->guide->Kind() != AirstripEntry::kKind)
                    o->Unlink(o->guide);
                o->target = nullptr;
                o->guide = nullptr;
            }
            while (OrderRecord* o = list->First()) {
                list->Remove(o);
                delete o;
            }
        }
        for (auto& mount : a->mounts)
            mount->LoadStores(a->missionRole);
        a->UpdateWeaponSummaries();
        TraceAir(*a, "AirRecover id=%d host=%d fuel=%.0f", a->engineId, host.engineId, m->fuel);
        e->entryFlags |= AirstripEntry::kFinished;
        return;
    }
    // Update comes here on each pass after readyAt, and without this mark it would start the run
    // again.
    if (e->entryFlags & AirstripEntry::kRunStarted)
        return;
    e->entryFlags |= AirstripEntry::kRunStarted;
    const double L = Range3D(pointX[5] - pointX[4], pointY[5] - pointY[4], pointZ[5] - pointZ[4]);
    double T = 0;
    // Different heights at points 4 and 5 mean a lift-off straight up: 20.32 m at 10.16 m/s takes
    // 2 s.
    if (pointZ[5] != pointZ[4]) {
        DeckRun run{m->Model(), w.now, 0};
        run.Vertical(pointZ[5] - pointZ[4], kLiftOffRate);
        T = run.c - w.now;
    } else {
        MotionState H;
        HostState(host, H);
        if ((capabilityFlags & kCatapult) && !IsHelicopter(*a)) {
            // The catapult's steam along the deck: size 2, each puff 0.025 s after the one before.
            for (int k = 0; k < 20; ++k) {
                const double f = k * 0.05;
                const double v[7] = {H.x + alignedX[4] + f * (alignedX[5] - alignedX[4]),
                                     H.y + alignedY[4] + f * (alignedY[5] - alignedY[4]),
                                     H.z + alignedZ[4] + f * (alignedZ[5] - alignedZ[4]),
                                     0, 0, 2.0, k * 0.025};
                SendWeaponEvent(host.engine, &host, 11, v, 0, 0, k);
            }
        }
        // Even acceleration from rest takes 2L / speed: 90 m to 63.5 m/s needs about 2.83 s at
        // 22.4 m/s2.
        const double speed = m->slowSpeed > 0 ? m->slowSpeed * kKnotsToMetresPerSecond : kDefaultTakeOff;
        T = L > 0 ? 2 * L / speed : 0.0;
        if (T > 0) {
            // The taxi ended with an order to stand at speed 0, which has to go before the
            // acceleration can act.
            m->Model().CancelChannel(MotionChannel::SetVel, w.now);
            m->Model().ScheduleCommand(w.now, T, MotionChannel::SetAcc, speed / T);
        }
    }
    new AirOpsEvent(host.engine.Events(), w.now + T, *this, *e);
}

void Airstrip::DamageParked(int damage, int sourceId, bool report, int hitKind, int shooterId)
{
    // A hit may send an aircraft home or remove it, which changes the queue: the ones on deck
    // are picked first. An aircraft that has landed and lost its order taxis on deck still.
    std::vector<SimPlatform*> parked;
    for (auto& e : entries)
        if (e->aircraft && (e->entryFlags & AirstripEntry::kInWorld) && host.embarked.Contains(e->aircraft) &&
            (!e->order || ApproachState(*e->order) <= 4))
            parked.push_back(e->aircraft);
    // Damage to one aircraft can take another off the ship, so each is looked up again before it
    // is hit.
    for (SimPlatform* a : parked)
        if (host.embarked.Contains(a))
            a->TakeDamage(damage, sourceId, report, hitKind, shooterId);
}

// Turns the carried aircraft into a flying one at the end of its run: its state is read in the
// host's frame, it leaves the queue's and the host's lists, and it is set into the world with
// speed and height orders.
void Airstrip::CompleteLaunch(AirstripEntry* e)
{
    SimPlatform* a = e->aircraft;
    PlatformMotion* m = a ? a->Motion() : nullptr;
    SimWorld& w = host.engine.World();
    if (!m)
        return;
    MotionState own;
    m->Model().GetState(w.now, own);
    // It leaves at the end of its run's speed: a lift-off at none.
    const bool run = pointZ[5] == pointZ[4] &&
                     Range3D(pointX[5] - pointX[4], pointY[5] - pointY[4], 0) > 0;
    // In knots, as SetSpeedKnots wants it, so the default in m/s is converted back.
    const double speed = !run ? 0.0 : m->slowSpeed > 0 ? m->slowSpeed : kDefaultTakeOff / kKnotsToMetresPerSecond;
    ReleaseAircraft(e);
    host.RemoveEmbarked(a);
    a->SetCarried(false);
    a->courseRequest.priority = a->speedRequest.priority = a->heightRequest.priority = 0;
    bool failed = false;
    const bool plane = !IsHelicopter(*a);
    if (plane && (capabilityFlags & kCatapult) && m->slowSpeed != 0)
        if (RandomGenerator* r = host.engine.Random(); r && RandomScaled(*r, 100) < 2) {
            failed = true;
            e->entryFlags |= AirstripEntry::kCatapultFailed;
            a->flags |= SimPlatform::kEngineOff;
        }
    MotionState H;
    HostState(host, H);
    // From the host's frame into the world: the offset is turned by the host's attitude and added
    // to its position. Headings add up and wrap, so 20 on deck with the host on 350 gives 10.
    double x = own.x, y = own.y, z = own.z;
    RotatePoint(x, y, z, H.heading, H.pitch, H.roll, false);
    m->InitMotion(H.x + x, H.y + y, H.z + z, std::fmod(own.heading + H.heading, 360.0), own.pitch + H.pitch,
                  own.roll + H.roll);
    m->SetSpeedKnots(speed);
    SendMotionState(*a);
    SendMotionVelocity(*a);
    m->OrderSpeed(m->speedBandLow, 1.0);
    // A plane climbs to 30 percent of its ceiling, but to no less than 350 m or its floor: a
    // ceiling of 15000 m gives 4500, one of 1000 m gives 350.
    if (a->Type() == kTypePlane)
        m->OrderDepth(std::max({0.3 * m->ceilingHeight, 350.0, m->floorHeight}));
    else if (!plane) // without a route it would hover at deck height: up to its pattern's base
        m->OrderDepth(std::max(H.z + alignedZ[5] + kHeloClimbOut, m->floorHeight));
    // Sent without a route of its own, it flies the host's station.
    if (a->route.Count() == 0) {
        SetPatrolStation(host);
        if (std::vector<FlightRecord*> records = FlightRecordsOf(host); !records.empty())
            records.front()->AddMember(a->entityIndex, a);
    }
    TraceAir(*a, "AirLaunch id=%d host=%d strip=%d catapult=%d failed=%d", a->engineId, host.engineId, airstripId,
             (capabilityFlags & kCatapult) && plane ? 1 : 0, failed ? 1 : 0);
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].get() == e) {
            // While Update walks the queue the entry is just marked and erased at its end;
            // otherwise it goes now, and e must not be used after that.
            if (m_updating)
                e->entryFlags |= AirstripEntry::kFinished;
            else
                RemoveEntry(i);
            break;
        }
}

// Called when an aircraft or an order of the queue is destroyed. One entry is handled at a call,
// and the other pointers to the lost object are cleared before the entry goes.
void Airstrip::OnLinkNotify(SimObject* sender, int senderKind, int reason)
{
    SimObject::OnLinkNotify(sender, senderKind, reason);
    if (reason != kReasonDestroyed)
        return;
    for (size_t i = 0; i < entries.size(); ++i) {
        AirstripEntry* e = entries[i].get();
        const bool aircraftGone = static_cast<const void*>(e->aircraft) == static_cast<const void*>(sender);
        const bool orderGone = static_cast<const void*>(e->order) == static_cast<const void*>(sender);
        if (!aircraftGone && !orderGone)
            continue;
        if (aircraftGone) {
            // The sender is half destroyed: only its address and its plain members are used.
            SimPlatform* a = e->aircraft;
            a->alertRecord.reset();
            host.embarked.Remove(a);
            FreeSlot(a);
            e->aircraft = nullptr;
            if (e->order)
                Unlink(e->order);
        }
        e->order = nullptr;
        // Erasing here would shift the queue under Update's walk, so the entry is marked for its
        // end.
        if (m_updating) {
            e->entryFlags |= AirstripEntry::kFinished;
        } else {
            RemoveEntry(i);
            if (!host.engine.World().destroying && i < entries.size()) {
                AirstripEntry* next = entries[i].get();
                if (!(next->entryFlags & AirstripEntry::kInWorld) && next->aircraft) {
                    next->entryFlags |= AirstripEntry::kInWorld;
                    host.engine.World().AddPlatform(next->aircraft, true);
                }
            }
        }
        return;
    }
}

void AirstripCommandTactic::Execute(SimPlatform& p, double time)
{
    OrderRecord* first = p.missionOrders.First();
    if (!first || (first->flags & OrderRecord::kDead))
        return;
    Activate(&p, nullptr, 0);
    if (first->target && first->target->Kind() == Airstrip::kKind)
        static_cast<Airstrip*>(first->target)->Update(time);
    // Read again, because the update above can land the aircraft and delete the very order held in
    // first.
    first = p.missionOrders.First();
    if (!first || (first->flags & OrderRecord::kDead))
        return;
    group = 8;
    // The outer states 7 and 8 get this priority; nearer the deck the tactic keeps the one it had.
    if (first->firstValue > 6)
        activePriority = 254;
    if (!(first->flags & 0x10))
        WaypointTactic::PlanLeg(*this, p, p.missionOrders);
    Complete(p);
}

// ---------------------------------------------------------------------------------------------
// Events

PlatformOpEvent::PlatformOpEvent(EventTree& tree, double time, SimPlatform& host)
    : ScheduledEvent(tree, kType, time), m_host(host)
{
}

PlatformOpEvent::~PlatformOpEvent()
{
    // RemoveEmbarked has already cleared the member when it deletes the event; this covers the
    // other ways an event can end.
    if (m_host.opEvent == this)
        m_host.opEvent = nullptr;
}

void PlatformOpEvent::Execute()
{
    SimPlatform& host = m_host;
    // The next run is booked before the work: if the last aircraft leaves the host during it,
    // RemoveEmbarked deletes this event, so nothing may touch it after UpdateEmbarked.
    SetTime(Time() + kPeriod);
    if (!Reschedule())
        return;
    // The carried aircraft's timers count the event's period.
    host.UpdateEmbarked(kPeriod);
}

bool PlatformOpEvent::Save(SaveStreamInterface& stream, uint16_t tag)
{
    const uint8_t target[2] = {static_cast<uint8_t>(m_host.engineId), static_cast<uint8_t>(m_host.engineId >> 8)};
    return SaveRecord(stream, true, target, sizeof target, tag);
}

// Keeps the two ids and not the references, so the event can be saved and outlive its airstrip or
// entry.
AirOpsEvent::AirOpsEvent(EventTree& tree, double time, Airstrip& airstrip, AirstripEntry& entry)
    : AirOpsEvent(tree, time, airstrip.airstripId, entry.entryId)
{
}

AirOpsEvent::AirOpsEvent(EventTree& tree, double time, uint16_t airstripId, int32_t entryId)
    : ScheduledEvent(tree, kType, time), m_airstripId(airstripId), m_entryId(entryId)
{
}

void AirOpsEvent::Execute()
{
    // The airstrip or the entry may have gone meanwhile: both are looked up again.
    const int32_t entryId = m_entryId;
    Airstrip* a = FindAirstrip(m_airstripId);
    delete this;
    if (!a)
        return;
    for (auto& e : a->entries)
        if (e->entryId == entryId) {
            // CompleteLaunch can erase the entry from the list being walked, so the loop must end
            // right after it.
            a->CompleteLaunch(e.get());
            return;
        }
}

bool AirOpsEvent::Save(SaveStreamInterface& stream, uint16_t tag)
{
    platform::ByteWriter target;
    // Two bytes of airstrip id and four of entry id; the cast to a signed type keeps the same 16
    // bits.
    target.I16(static_cast<int16_t>(m_airstripId));
    target.I32(m_entryId);
    return SaveRecord(stream, true, target.Bytes().data(), static_cast<uint32_t>(target.Size()), tag);
}
