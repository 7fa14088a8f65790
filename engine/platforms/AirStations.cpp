// Stations kept relative to a leader: the places, the station orders of their members, the
// carrier's patrol station and the refills launched from its deck.
#include "engine/platforms/AirStations.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "Utils/FastMath.h"
#include "engine/BrinemarkPublic.h"
#include "engine/core/EngineLog.h"
#include "engine/core/OrderRecord.h"
#include "engine/core/SimEngine.h"
#include "engine/core/SimWorld.h"
#include "engine/platforms/AirOperations.h"
#include "engine/platforms/Formation.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/WaypointTactic.h"
#include "platform/ByteIO.h"
#include "simshared/GameDatabaseRecords.h"

namespace {

constexpr double kPatrolRange = 36576.0;  // 20 nautical miles of 2000 yards
constexpr double kPatrolHeight = 3048.0;  // 10,000 ft
constexpr double kHeloBase = 91.44;       // 300 ft
constexpr double kHeloStep = 15.24;       // 50 ft
constexpr double kPlaneStep = 22.86;      // 75 ft

// The last id handed out. The constructor increments before use, so the first id is 1, which fits
// Restore refusing ids of 0 and below. Restore takes its id from the stream and does not move this
// counter; SetCounter does that.
int32_t g_recordCounter = 0;

// The records of every leader, each list own record first. The records are owned here and die
// with their leader (told through the link).
using RecordList = std::vector<std::unique_ptr<FlightRecord>>;
// Keyed by the leader's address. The map is made on first use and never deleted, so it stays
// usable while static objects are torn down at exit. A leader whose last record goes loses its
// entry too.
std::map<const SimPlatform*, RecordList, std::less<const SimPlatform*>>& Registry()
{
    static auto* registry = new std::map<const SimPlatform*, RecordList, std::less<const SimPlatform*>>;
    return *registry;
}

bool IsAircraft(const SimPlatform& p)
{
    return p.Category() > kCategorySurf;
}

// The order values that make a member's station order.
void FillStationOrder(OrderRecord& o, const FlightRecord& r, SimPlatform& m, size_t place)
{
    // The relative flag is also how RebuildOrders finds the station orders it must replace;
    // without it each rebuild would leave the old order in the route beside the new one.
    o.flags |= OrderRecord::kRelativeToGuide | OrderRecord::kHeightOrdered;
    o.X() = r.offsetX;
    o.Y() = r.offsetY;
    if (IsAircraft(m)) {
        o.kind = kPointStation;
        const double i = static_cast<double>(place);
        // The height is stacked by place number, empty places counted, so that members do not
        // share a level. In place 2 a helicopter gets 91.44 + 2 * 15.24 = 121.92 m whatever
        // offsetZ says, while a plane on a station at 3048 m gets 3048 + 2 * 22.86 = 3093.72 m.
        o.Z() = m.Type() == kTypeHelo ? kHeloBase + i * kHeloStep : r.offsetZ + i * kPlaneStep;
        if (const PlatformMotion* motion = m.Motion()) {
            o.Speed() = motion->speedBandLow;
            o.flags |= OrderRecord::kSpeedOrdered;
        }
    } else {
        o.kind = 5; // an ordinary point: moved with the leader, the ship keeps following it
        o.Z() = r.offsetZ;
    }
}

} // namespace

FlightRecord::FlightRecord(SimPlatform& l) : leader(&l)
{
    m_kind = kKind;
    recordId = ++g_recordCounter;
}

FlightRecord::~FlightRecord() = default;

// The way to make a record that lives: it is linked to the leader, so that it hears of the
// leader's destruction, and handed to the registry. The pointer returned does not own it.
FlightRecord* FlightRecord::Create(SimPlatform& leader, bool own)
{
    auto record = std::unique_ptr<FlightRecord>(new FlightRecord(leader));
    record->own = own;
    FlightRecord* made = record.get();
    leader.Link(made);
    RecordList& list = Registry()[&leader];
    // The own record must stand first, because OwnFlightRecord looks only at the front of the
    // list. The others follow in the order they were made.
    list.insert(own ? list.begin() : list.end(), std::move(record));
    return made;
}

int32_t FlightRecord::Counter()
{
    return g_recordCounter;
}

void FlightRecord::SetCounter(int32_t value)
{
    g_recordCounter = value;
}

int32_t FlightRecord::FilledPlaces() const
{
    return static_cast<int32_t>(std::count_if(members.begin(), members.end(), [](SimPlatform* p) { return p; }));
}

// Keeps the record free of dangling pointers. When the leader is destroyed the record takes itself
// out of the registry and is deleted; when a member is destroyed only its place is emptied.
void FlightRecord::OnLinkNotify(SimObject* sender, int senderKind, int reason)
{
    SimObject::OnLinkNotify(sender, senderKind, reason);
    if (reason != kReasonDestroyed || !sender)
        return;
    if (static_cast<const void*>(sender) == static_cast<const void*>(leader)) {
        // The leader is half destroyed: only its address is used. The record goes with it.
        auto& registry = Registry();
        auto it = registry.find(leader);
        // Cleared once the lookup has used the address, so nothing that runs while the record goes
        // can reach the dying leader through it.
        leader = nullptr;
        if (it == registry.end())
            return;
        RecordList& list = it->second;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].get() == this) {
                // Ownership moves to a local first, so the list and the map are already in order
                // when the record is deleted on return. Erasing the entry directly would delete
                // this object in the middle of its own method.
                std::unique_ptr<FlightRecord> gone = std::move(list[i]);
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                if (list.empty())
                    registry.erase(it);
                return; // gone deletes this record
            }
        return;
    }
    // Frozen or not, no place keeps a platform that has gone: frozen only stops the refills.
    for (SimPlatform*& m : members)
        if (static_cast<const void*>(m) == static_cast<const void*>(sender)) {
            // A member leaving its place for home tells this record directly: both ends go.
            Unlink(sender);
            // The place's type is kept, unlike in RemoveMember, so Replenish sees a vacancy to
            // fill.
            m = nullptr;
        }
}

// An empty place of the same type is taken before a new one is added, so a replacement flies at
// the height of the one it replaces. Null, the leader itself and a platform already in a place are
// ignored.
void FlightRecord::AddMember(int32_t entityIndex, SimPlatform* platform)
{
    if (!platform || platform == leader)
        return;
    if (std::find(members.begin(), members.end(), platform) != members.end())
        return;
    bool placed = false;
    for (size_t i = 0; i < members.size() && !placed; ++i)
        if (!members[i] && memberTypes[i] == entityIndex) {
            members[i] = platform;
            placed = true;
        }
    if (!placed) {
        // With all places taken the platform is turned away before anything is linked or ordered,
        // so it keeps its formation and route.
        if (static_cast<int32_t>(members.size()) >= kMaxPlaces)
            return;
        memberTypes.push_back(entityIndex);
        members.push_back(platform);
    }
    Link(platform);
    // The platform drops its old formation before it gets a station order. A caller that wants
    // members in formation must join them after this call, as AddFlight does.
    LeaveFormation(*platform);
    RebuildOrders();
}

// The place stays in the list with type -1, so later members keep their place numbers, and with
// them their heights. Replenish passes over negative types, so a place given up here is not
// refilled.
void FlightRecord::RemoveMember(SimPlatform* platform)
{
    if (!platform)
        return;
    for (size_t i = 0; i < members.size(); ++i)
        if (members[i] == platform) {
            members[i] = nullptr;
            memberTypes[i] = -1;
            Unlink(platform);
        }
}

// Gives each filled place a fresh station order from the current offsets. Changed offsets reach
// the members' routes only through this call, so set them first.
void FlightRecord::RebuildOrders()
{
    if (!leader)
        return;
    for (size_t i = 0; i < members.size(); ++i) {
        SimPlatform* m = members[i];
        if (!m)
            continue;
        // The station orders it flies now go (for a ship only the first).
        const bool every = IsAircraft(*m);
        // The orders an earlier rebuild made dead go first, as its update would take them off (a
        // save holds none either): each member joining a full station walked past all of them.
        if (m->replanRoute && m->currentOrders == &m->route)
            PurgeDeadOrders(*m, m->route);
        // The orders are gathered first and cancelled after the cursor is restored, so the route
        // is not changed while it is being walked.
        std::vector<OrderRecord*> old;
        m->route.PushCursor();
        m->route.Rewind();
        while (OrderRecord* o = m->route.Next())
            if ((o->flags & OrderRecord::kRelativeToGuide) && !(o->flags & OrderRecord::kDead)) {
                old.push_back(o);
                if (!every)
                    break;
            }
        m->route.PopCursor();
        for (OrderRecord* o : old)
            CancelOrder(*m, m->route, o);
        // The order points at both this record and the leader, so it is linked to both of them.
        auto* o = new OrderRecord(m);
        o->target = this;
        o->guide = leader;
        Link(o);
        leader->Link(o);
        FillStationOrder(*o, *this, *m, i);
        // Put at the front, so the station comes before whatever else the route still holds.
        m->route.Prepend(o);
    }
}

// Launches aircraft from the leader's deck for vacant places. With two empty places of one type
// and one such aircraft aboard already under mission orders, one more is launched. No place is
// filled here; that is AddMember's work.
void FlightRecord::Replenish()
{
    if (frozen || !leader || leader->engine.Settings().replenishStations == 0)
        return;
    // Empty places by type, less the aircraft of that type already on their way out.
    std::map<int32_t, int32_t> wanted;
    for (size_t i = 0; i < members.size(); ++i)
        if (!members[i] && memberTypes[i] >= 0)
            ++wanted[memberTypes[i]];
    if (wanted.empty())
        return;
    // A copy of the list, so that launching cannot upset the walk over the embarked aircraft.
    std::vector<SimPlatform*> aboard;
    leader->embarked.PushCursor();
    leader->embarked.Rewind();
    while (SimPlatform* e = leader->embarked.Next())
        aboard.push_back(e);
    leader->embarked.PopCursor();
    // The count test comes first because indexing the map with an unwanted type would add an entry
    // for it.
    for (SimPlatform* e : aboard)
        if (e->missionOrders.Count() != 0 && wanted.count(e->entityIndex) && wanted[e->entityIndex] > 0)
            --wanted[e->entityIndex];
    for (SimPlatform* e : aboard) {
        auto it = wanted.find(e->entityIndex);
        if (it == wanted.end() || it->second <= 0 || e->missionOrders.Count() != 0 || !e->alertRecord)
            continue;
        leader->LaunchAircraft(e, nullptr);
        // Mission orders appearing on the aircraft are the sign that the launch was accepted. If
        // there are none, the vacancy stays open for the next candidate.
        if (e->missionOrders.Count() == 0)
            continue; // no strip launches it
        --it->second;
        e->alertRecord->alertState = AlertRecord::kLaunch;
        // Whatever readiness time was left is replaced by a hundredth, so the aircraft does not
        // wait it out.
        e->alertRecord->readyTimer = 0.01;
        EngineLog("Station %d: aircraft %d launched to fill a place\n", recordId, e->engineId);
    }
}

// Layout: a head of 42 bytes, 8 for each place and a 2-byte tag, so two places make 60 bytes.
// Restore reads the same order and sizes, so change both together. An id of -1 stands for an empty
// place or no leader.
bool FlightRecord::Save(SaveStreamInterface& stream, uint16_t tag) const
{
    platform::ByteWriter out;
    out.I32(kKind);
    out.I32(recordId);
    out.F64(offsetX);
    out.F64(offsetY);
    out.F64(offsetZ);
    out.U8(frozen ? 1 : 0);
    out.U8(own ? 1 : 0);
    out.I32(leader ? leader->engineId : -1);
    out.I32(static_cast<int32_t>(members.size()));
    for (size_t i = 0; i < members.size(); ++i) {
        out.I32(memberTypes[i]);
        out.I32(members[i] ? members[i]->engineId : -1);
    }
    out.U16(tag);
    return stream.Write(out.Bytes().data(), static_cast<uint32_t>(out.Size())) == 1;
}

// Everything is read and checked before any field changes, so a refusal leaves the record as it
// was, though the stream has moved on. The leader must match the saved one, and the members must
// already be in the world, since they are found by id.
bool FlightRecord::Restore(SaveStreamInterface& stream, uint16_t tag, SimWorld& world)
{
    constexpr uint32_t kHead = 4 + 4 + 3 * 8 + 1 + 1 + 4 + 4;
    uint8_t head[kHead];
    if (stream.Read(head, kHead) != 1)
        return false;
    platform::ByteReader in(head, sizeof head);
    const int32_t kind = in.I32(), id = in.I32();
    const double x = in.F64(), y = in.F64(), z = in.F64();
    const uint8_t isFrozen = in.U8(), isOwn = in.U8();
    const int32_t leaderId = in.I32(), count = in.I32();
    // A station is a point near the leader, or the unset mark.
    auto offset = [](double v) { return std::isfinite(v) && std::fabs(v) <= 2.0e6; };
    if (!in.Ok() || kind != kKind || id <= 0 || !offset(x) || !offset(y) || !offset(z) || isFrozen > 1 ||
        isOwn > 1 || count < 0 || count > kMaxPlaces)
        return false;
    if (leaderId != (leader ? leader->engineId : -1))
        return false;
    // The count has been held to kMaxPlaces by now, so a bad one cannot ask for a huge buffer.
    // Three places give 3 * 8 + 2 = 26 bytes.
    const uint32_t bodyBytes = static_cast<uint32_t>(count) * 8 + 2;
    std::vector<uint8_t> body(bodyBytes);
    if (stream.Read(body.data(), bodyBytes) != 1)
        return false;
    platform::ByteReader places(body.data(), body.size());
    std::vector<int32_t> types(static_cast<size_t>(count));
    std::vector<SimPlatform*> found(static_cast<size_t>(count), nullptr);
    for (int32_t i = 0; i < count; ++i) {
        types[static_cast<size_t>(i)] = places.I32();
        const int32_t member = places.I32();
        if (member == -1)
            continue;
        // Keeps AddMember's rules for outside data: no leader as its own member and no platform in
        // two places. An id that finds no platform refuses the whole record.
        SimPlatform* p = member >= 0 && member <= 0xFFFF ? world.FindPlatform(member) : nullptr;
        if (!p || p == leader || std::find(found.begin(), found.end(), p) != found.end())
            return false;
        found[static_cast<size_t>(i)] = p;
    }
    if (places.U16() != tag || !places.Ok())
        return false;
    // The old members are unlinked before their places are overwritten, while the pointers are
    // still at hand.
    for (SimPlatform* m : members)
        if (m)
            Unlink(m);
    recordId = id;
    offsetX = x;
    offsetY = y;
    offsetZ = z;
    frozen = isFrozen != 0;
    own = isOwn != 0;
    memberTypes = types;
    members.assign(found.size(), nullptr);
    // Each member back into its own place. Its station order and its formation come back with
    // the platform as they were saved (a second jet of a flight still follows the first).
    for (size_t i = 0; i < found.size(); ++i)
        if (found[i]) {
            members[i] = found[i];
            Link(found[i]);
        }
    return true;
}

// A snapshot of pointers, own record first. The registry still owns the records, so the pointers
// are good only while the leader lives.
std::vector<FlightRecord*> FlightRecordsOf(const SimPlatform& leader)
{
    std::vector<FlightRecord*> out;
    auto& registry = Registry();
    if (auto it = registry.find(&leader); it != registry.end())
        for (auto& r : it->second)
            out.push_back(r.get());
    return out;
}

FlightRecord* OwnFlightRecord(const SimPlatform& leader)
{
    auto& registry = Registry();
    auto it = registry.find(&leader);
    if (it == registry.end() || it->second.empty() || !it->second.front()->own)
        return nullptr;
    return it->second.front().get();
}

FlightRecord* CreateOwnFlightRecord(SimPlatform& host)
{
    if (FlightRecord* r = OwnFlightRecord(host))
        return r;
    return FlightRecord::Create(host, true);
}

// Places an unset station ahead and to the right of the host, 45 degrees off its heading. Heading
// 350 gives 395, wrapped to 35, so x is about 20979 m and y about 29961 m. A station already set
// is left alone.
void SetPatrolStation(SimPlatform& host)
{
    FlightRecord* r = OwnFlightRecord(host);
    if (!r || !r->StationUnset())
        return;
    MotionState s;
    host.GetState(s);
    double a = s.heading + 45.0;
    if (a > 360.0)
        a -= 360.0;
    r->offsetX = kPatrolRange * TableSin(a);
    r->offsetY = kPatrolRange * TableCos(a);
    r->offsetZ = kPatrolHeight;
}

void ReplenishStations(SimPlatform& host)
{
    std::vector<FlightRecord*> records = FlightRecordsOf(host);
    // Runs from the newest record back, so the host's own station picks last from the aircraft
    // aboard.
    for (auto it = records.rbegin(); it != records.rend(); ++it)
        (*it)->Replenish();
}

FlightRecord* AttachPlatform(SimPlatform& leader, SimPlatform& other)
{
    FlightRecord* r = FlightRecord::Create(leader, false);
    other.AttachToHost(&leader);
    MotionState l, o;
    leader.GetState(l);
    other.GetState(o);
    // The present distance between the two becomes the station. It has to be set before AddMember,
    // which copies the offsets into the order at once.
    r->offsetX = o.x - l.x;
    r->offsetY = o.y - l.y;
    r->offsetZ = 0;
    r->AddMember(other.entityIndex, &other);
    return r;
}

// Makes up to two aircraft on a new station of the owner. An unknown owner or a position that is
// not finite is refused before anything is made; an entity that cannot be created is skipped, and
// the record is returned even if empty.
FlightRecord* AddFlight(SimWorld& world, const MsgAddPlatformPart& m)
{
    SimPlatform* owner = world.FindPlatform(m.header.id);
    if (!owner || !std::isfinite(m.x) || !std::isfinite(m.y) || !std::isfinite(m.heightFeet))
        return nullptr;
    MotionState o;
    owner->GetState(o);
    // Zero feet means the default of 1524 m, which is 5000 ft; 10000 ft gives 3048 m.
    const double height = m.heightFeet == 0 ? 1524.0 : m.heightFeet * kFeetToMetres;
    FlightRecord* r = FlightRecord::Create(*owner, false);
    // The message gives a world position, the station a distance from the owner: x of 60000 with
    // the owner at 50000 gives 10000.
    r->offsetX = m.x - o.x;
    r->offsetY = m.y - o.y;
    r->offsetZ = height;
    const int16_t entities[2] = {m.firstEntityIndex, m.secondEntityIndex};
    const uint8_t roles[2] = {m.firstRole, m.secondRole};
    std::vector<SimPlatform*> made;
    for (int k = 0; k < 2; ++k) {
        if (entities[k] == -1)
            continue;
        SimPlatform* a = SimPlatform::Create(owner->engine, entities[k], -1, !owner->EngineControlled());
        if (!a)
            continue;
        a->SetSide(owner->side);
        a->SetMissionRole(roles[k], true);
        r->AddMember(entities[k], a);
        made.push_back(a);
    }
    for (size_t i = 0; i < made.size(); ++i) {
        SimPlatform* a = made[i];
        a->AttachToHost(owner);
        a->SetSide(owner->side);
        const double step = static_cast<double>(i);
        if (PlatformMotion* motion = a->Motion()) {
            // Position and speed are set before the aircraft enters the world. The second starts
            // 100 m further along both axes and 10 m higher, so the two do not start in one spot.
            motion->InitMotion(m.x + step * 100.0, m.y + step * 100.0, height + step * 10.0, o.heading, 0, 0);
            motion->OrderSpeed(motion->speedBandLow, 1.0);
        }
        // Done only now because AddMember takes a platform out of its formation. If the first
        // entity was skipped, the second is the only one made and follows nobody.
        if (i > 0)
            JoinFormationOn(*a, *made[i - 1]);
        world.AddPlatform(a, true);
    }
    return r;
}
