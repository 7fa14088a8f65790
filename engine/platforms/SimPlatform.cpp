// Simulated platforms: construction from the database records, destruction, accessors, entry
// into the world, the periodic update and the offers a platform takes.
#include "engine/platforms/SimPlatform.h"

#include "engine/core/DoctrineScript.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "Utils/RandomGenerator.h"
#include "engine/core/EngineLog.h"
#include "engine/core/EngineUtilities.h"
#include "engine/core/MessagesToGame.h"
#include "engine/core/SimEngine.h"
#include "engine/platforms/AirOperations.h"
#include "engine/platforms/AirStations.h"
#include "engine/platforms/Formation.h"
#include "engine/platforms/ListSnapshot.h"
#include "engine/platforms/PathGrid.h"
#include "engine/platforms/PlatformEvents.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SideTracks.h"
#include "engine/platforms/WeaponMount.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/NavMath.h"
#include "platform/NumericCast.h"

uint32_t PlatformSpatialItem::CellKey(int32_t* xCell, int32_t* yCell, int32_t* zCell)
{
    if (!hasSavedCell)
        return SpatialItem::CellKey(xCell, yCell, zCell);
    hasSavedCell = false;
    int32_t* out[3] = {xCell, yCell, zCell};
    for (int i = 0; i < 3; ++i)
        if (out[i])
            *out[i] = savedCell[i];
    return savedKey;
}

void PlatformSpatialItem::GetPosition(double& x, double& y, double& z)
{
    MotionState s;
    platform.GetState(s);
    x = s.x;
    y = s.y;
    z = s.z;
}

void PlatformSpatialItem::GetState(MotionState& state)
{
    platform.GetState(state);
}

void PlatformSpatialItem::PrefetchState(int step) const
{
    platform.PrefetchState(step);
}

SimPlatform* SimPlatform::Create(SimEngine& engine, int entityIndex, int32_t engineId, bool gameDriven)
{
    return Make(engine, entityIndex, engineId, gameDriven, true);
}

SimPlatform* SimPlatform::CreateForRestore(SimEngine& engine, int entityIndex, int32_t engineId)
{
    return Make(engine, entityIndex, engineId, true, false);
}

SimPlatform* SimPlatform::Make(SimEngine& engine, int entityIndex, int32_t engineId, bool gameDriven, bool equip)
{
    SimWorld& w = engine.World();
    if (engineId == -1)
        engineId = w.AllocatePlatformId();
    if (engineId < 0 || engineId > 0xFFFF || w.platformsById.count(static_cast<uint16_t>(engineId))) {
        EngineLog("Platform %d not created: the id is taken or out of range\n", engineId);
        return nullptr;
    }
    const EntityRecord* entity = w.EntityTable().At(entityIndex);
    if (!entity) {
        EngineLog("Platform %d not created: entity index %d outside the table\n", engineId, entityIndex);
        return nullptr;
    }
    if (!w.ObjectTable().At(entity->objectIndex)) {
        EngineLog("Platform %d not created: entity %d names no object record\n", engineId, entityIndex);
        return nullptr;
    }
    auto* p = new SimPlatform(engine, entityIndex, static_cast<uint16_t>(engineId), !gameDriven, equip);
    p->BuildAirstrips();
    return p;
}

SimPlatform::SimPlatform(SimEngine& e, int index, uint16_t id, bool engineControlled, bool equip)
    : engine(e), engineId(id)
{
    m_kind = kKind;
    SimWorld& w = engine.World();
    entityIndex = static_cast<int16_t>(index);
    if (engineControlled)
        controlFlags |= kEngineControlled;
    entityRecord = w.EntityTable().At(index);
    objectRecord = w.ObjectTable().At(entityRecord->objectIndex);
    const ObjectRecord& r = *objectRecord;

    targetGroup = PlatformTypeGroup(r.category);
    if (r.category == kCategoryDownedPilot)
        flags = (flags | kDownedPilot) & ~kPilotSecond;
    if (r.storeByte & 0x8)
        flags |= kTowed;
    significance = r.significance;
    if (r.objectFlags & 0x40)
        flags |= kGuided;

    m_motion = std::make_unique<PlatformMotion>(*this);
    if (r.type == kTypeSub || r.type == kTypeShip)
        pathGrid = std::make_unique<PathGrid>(w.terrain);
    spatialItem.radius = m_motion->size;
    spatialItem.cellShift = 12;

    const std::string doctrine = RecordText(r.doctrineName);
    if (engineControlled && !doctrine.empty())
        SetPendingDoctrine(doctrine.c_str());

    if (r.type == kTypeShip) {
        trailLength = 150;
        trailSpan = 1800;
    } else if (r.type == kTypeSub) {
        trailLength = 75;
        trailSpan = 900;
    }

    buoysLeft = r.buoysOrSensorMask;
    std::memcpy(groupWeights, r.roles, sizeof groupWeights);
    if (const ProfileRecord* profile = w.ProfileTable().At(r.profile))
        for (int i = 0; i < kProfileValueCount; ++i)
            profileValues[i] = profile->thresholds[i];
    missionRole = PreferredRole(groupWeights);

    strength = 1;
    warhead = 0;
    const uint16_t full = static_cast<uint16_t>(r.strength < 1 ? 1 : r.strength);
    if (r.category <= kCategoryLand) {
        strength = full;
        flags |= kOnDataLink;
    } else {
        warhead = full;
        flags &= ~kOnDataLink;
    }
    blendedCourseRequest.blending = 1;
    flags &= ~kRemoved;
    w.FilePlatform(*this);
    if (WeaponByRecord())
        ++w.weaponPlatforms;
    if (!equip)
        return;
    BuildSensors();
    BuildMounts();
}

namespace {

// The fields a contact's sort, time-out and update read: from the weapon summary to the
// observers. The linked-object part before them waits for the rare update that walks it; with a
// hundred contacts, fetching it too would keep the memory busy with lines nobody reads.
void PrefetchTrack(const Track* t)
{
    const auto first = reinterpret_cast<uintptr_t>(&t->targetGroup) & ~uintptr_t{63};
    const auto end = reinterpret_cast<uintptr_t>(&t->observers + 1);
    for (uintptr_t line = first; line < end; line += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(line));
}

// Whether a track of a list taken at revision is still in the list: the list's own search only
// once something was linked or unlinked since.
bool StillHeld(CursorList<Track>& list, uint32_t revision, Track* t)
{
    return list.Revision() == revision || list.Contains(t);
}

bool HeldByAnotherPlatform(SimWorld& w, Track* t)
{
    for (const auto& [id, p] : w.platformsById)
        if (p->targets.Contains(t))
            return true;
    return false;
}

// The tracks linked to a platform in track-number order: the link set's address order would
// change with every restore, and with it the order of what the tracks do (their "lost" lines).
std::vector<Track*> LinkedTracks(SimPlatform& p)
{
    std::vector<Track*> tracks;
    FlexLL& links = p.Links();
    links.PushCursor();
    links.Rewind();
    while (auto* o = static_cast<SimObject*>(links.Next()))
        if (o->Kind() == Track::kKind)
            tracks.push_back(static_cast<Track*>(o));
    links.PopCursor();
    std::sort(tracks.begin(), tracks.end(), [](const Track* a, const Track* b) { return a->trackId < b->trackId; });
    return tracks;
}

// The tracks of a platform that goes hear of it before its other links.
void TellTracksOfTheEnd(SimPlatform& going)
{
    for (Track* t : LinkedTracks(going))
        // One that went while an earlier one heard has left the link set.
        if (going.IsLinked(t)) {
            going.Unlink(t);
            t->OnLinkNotify(&going, SimPlatform::kKind, SimObject::kReasonDestroyed);
        }
}

// Every contact a platform that goes watches or engages (not one of itself) takes it off while it
// still stands: its doctrines run "losttrack" there and its side ranks the contact afresh. A
// weapon's end is the salvo's bookkeeping instead.
void LeaveWatchedTracks(SimPlatform& going)
{
    if (going.WeaponByRecord())
        return;
    for (Track* t : LinkedTracks(going))
        // A doctrine run may have taken a later track away.
        if (going.IsLinked(t) && t->tracked != &going && t->Watches(going))
            t->RemovePlatform(going);
}

} // namespace

SimPlatform::~SimPlatform()
{
    if (!engine.World().destroying)
        LeaveWatchedTracks(*this);
    // Going: the tracks deleted below must not run this platform's doctrine.
    flags |= kRemoved;
    delete motionStepEvent;
    delete updateEvent;
    delete opEvent;
    // The airstrips let go of their queues while the platform still stands.
    airstrips.clear();
    alertRecord.reset();
    // Each mount deletes its run event before it goes, so nothing reschedules it afterwards.
    mounts.clear();
    SimWorld& w = engine.World();
    // Only our own entry: an id is never shared, but a stale entry must not be taken down.
    w.UnfilePlatform(*this);
    if (WeaponByRecord())
        --w.weaponPlatforms;
    for (size_t i = 0; i < trail.size(); ++i)
        if (trail[i].used)
            w.UnfileTrailPoint(*this, static_cast<int32_t>(i));
    // Its contacts lose this observer; a track nobody else holds goes with it.
    for (Track* t = targets.First(); t; t = targets.First()) {
        targets.Remove(t);
        // A track the side holds stays linked, so that it hears below that this platform went.
        if (side >= 0 && side < kNoSide && w.sideTracks[side].Holds(t))
            continue;
        Unlink(t);
        // A weapon shares its launcher's track: the track stays while another platform holds it.
        if (!w.destroying && HeldByAnotherPlatform(w, t))
            continue;
        delete t;
    }
    sensors.Clear();
    TellTracksOfTheEnd(*this);
    NotifyLinks(kReasonDestroyed);
    // While the world goes its host may be gone already; the host's list is let go of whole.
    if (host && !w.destroying)
        host->embarked.Remove(this);
    // Platforms aboard that the game knows go with a report; the others go at once. While the
    // world itself goes, it deletes every platform.
    if (w.destroying)
        embarked.Clear();
    for (SimPlatform* p = embarked.First(); p; p = embarked.First()) {
        embarked.Remove(p);
        p->host = nullptr;
        p->hostId = 0;
        if (p->announced)
            p->SetRemoved(removalReason);
        else
            w.DeletePlatform(p);
    }
}

int32_t SimPlatform::Category() const
{
    return objectRecord ? objectRecord->category : kCategoryUnknown;
}

bool SimPlatform::WeaponByRecord() const
{
    const int32_t category = Category();
    return category == kCategoryWeapon || category == kCategoryMissile ||
           (objectRecord && (objectRecord->objectFlags & 0x40));
}

int32_t SimPlatform::Type() const
{
    return objectRecord ? objectRecord->type : -1;
}

void SimPlatform::GetState(MotionState& s)
{
    s = MotionState{};
    if (!m_motion)
        return;
    m_motion->Model().GetState(engine.World().now, s);
    if (SimPlatform* h = CarryingHost()) {
        MotionState hs;
        h->GetState(hs);
        s.x += hs.x;
        s.y += hs.y;
        s.z += std::fabs(hs.z) < 1e-10 ? 0.0 : hs.z;
        s.heading = std::fmod(s.heading + hs.heading, 360.0);
        s.pitch += hs.pitch;
        s.roll += hs.roll;
    }
    // Called by name: whoever reads another platform's state need not fetch its type table.
    s.speed = SimPlatform::GetSpeedKnots();
}

void SimPlatform::PrefetchState(int step) const
{
    if (step == 0) {
        __builtin_prefetch(this);
        __builtin_prefetch(&flags);
        __builtin_prefetch(&m_motion);
    } else if (m_motion) {
        m_motion->PrefetchModel();
    }
}

void SimPlatform::GetPlanePosition(double now, double& x, double& y)
{
    x = y = 0;
    if (!m_motion)
        return;
    // The model's state at now, as GetState reads it (the speed it adds only reads back what this fills).
    MotionState s;
    m_motion->Model().GetState(now, s);
    x = s.x;
    y = s.y;
    if (SimPlatform* h = CarryingHost()) {
        double hx, hy;
        h->GetPlanePosition(now, hx, hy);
        x += hx;
        y += hy;
    }
}

double SimPlatform::GetSpeedKnots()
{
    return m_motion ? m_motion->GetSpeedKnots() : 0.0;
}

void SimPlatform::SetRemoved(int reason)
{
    // Shut down by its doctrine's creation run, before it is in the world: it enters the world
    // first, so that the game hears of it before it goes with its reason.
    if (m_makingDoctrine && !announced && !engine.World().platforms.Contains(this)) {
        m_removalOnEntry = reason;
        return;
    }
    removalReason = reason;
    flags |= kRemoved;
    engine.World().RecheckPlatforms();
}

void SimPlatform::SetSide(int s)
{
    side = static_cast<int16_t>(s);
    engine.World().platformSnapshot.built = false; // it knows the sides
}

void SimPlatform::SetCarried(bool on)
{
    if (on == ((flags & kCarried) != 0))
        return;
    flags = on ? flags | kCarried : flags & ~kCarried;
    SendCarriedState(*this, hostId, on);
}

void SimPlatform::AttachToHost(SimPlatform* other)
{
    if (host || !other)
        return;
    host = other;
    hostId = other->engineId;
    other->Link(this);
}

void SimPlatform::SetPendingDoctrine(const char* name)
{
    flags |= kPendingDoctrine;
    if (m_makingDoctrine) {
        // Named by the doctrine being made, in its creation run: it comes once that run is over.
        m_successorNamed = true;
        m_successor = name ? name : "";
        return;
    }
    constexpr int kMaxSuccessors = 8;
    std::string next = name ? name : "";
    pendingDoctrine.reset();
    for (int made = 0;; ++made) {
        pendingDoctrineName = next;
        if (next.empty())
            return;
        m_makingDoctrine = true;
        m_successorNamed = false;
        auto d = std::make_unique<DoctrineScript>(*this, next, nullptr);
        m_makingDoctrine = false;
        if (!m_successorNamed || made + 1 == kMaxSuccessors) {
            if (m_successorNamed)
                EngineLog("Platform %d: doctrine %s names its successor in every creation run; kept\n", engineId,
                          next.c_str());
            pendingDoctrine = std::move(d);
            return;
        }
        next = m_successor;
    }
}

void SimPlatform::ApplyPendingDoctrine()
{
    if (!(flags & kPendingDoctrine))
        return;
    doctrineName = pendingDoctrineName;
    pendingDoctrineName.clear();
    flags &= ~kPendingDoctrine;
    doctrine = std::move(pendingDoctrine);
    if (!doctrine || engine.Restoring())
        return;
    doctrine->RunInit(*this, nullptr);
    // Contacts made while it was pending (the first sweep runs before the first update) were
    // never new to it: it hears of each now, in the order held, as AddTargetTrack would have.
    const uint32_t revision = targets.Revision();
    for (Track* t : SnapshotOf(targets))
        // An earlier run may have dropped it.
        if (!(t->flags & Track::kSeenThrough) && doctrine && StillHeld(targets, revision, t))
            doctrine->RunNewTrack(*this, t);
}

bool SimPlatform::HasGroupWeight(int group) const
{
    if (group == 8)
        return true;
    if (group < 0 || group >= 7)
        return false;
    return groupWeights[group] != 0;
}

OrderRecord* SimPlatform::FindOrderById(int32_t number)
{
    route.PushCursor();
    OrderRecord* found = nullptr;
    route.Rewind();
    while (OrderRecord* o = route.Next())
        if (o->number == number) {
            found = o;
            break;
        }
    route.PopCursor();
    return found;
}

double SimPlatform::ClearCourse(double course)
{
    if (!pathGrid || !m_motion || !m_motion->lookahead)
        return course;
    // The look-ahead lies apart from the platform: asked for first, it arrives while the state
    // and velocity are worked out.
    __builtin_prefetch(m_motion->lookahead.get());
    MotionState s;
    GetState(s);
    double v[4] = {};
    m_motion->GetVelocityVector(v);
    if (v[0] == 0 && v[1] == 0)
        return course; // no way ahead to look along
    m_motion->lookahead->Query(s.x, s.y, std::fabs(s.z) < 1e-10 ? 0.0 : s.z, v[0], v[1], s.heading, &course, nullptr);
    return course;
}

void SimPlatform::AddTransient(uint16_t id, int16_t value, double start, double duration, uint8_t level,
                               bool persistent, bool add, bool emission, bool report)
{
    if (add) {
        auto* t = new Transient;
        t->startTime = start;
        t->duration = (duration == 0.0 && !persistent) ? 5.0 : duration;
        t->id = id;
        t->value = value;
        t->level = level;
        t->persistent = persistent;
        t->emission = emission;
        transients.Append(t);
    } else {
        transients.Rewind();
        while (Transient* t = transients.Next())
            if (t->id == id)
                transients.Remove(t, true);
    }
    if (report)
        SendTransientReport(*this, start, id, value, level, duration, persistent, add, emission);
}

void SimPlatform::OfferTactic(Tactic& t)
{
    if (t.group >= 0 && t.group < 7) {
        const uint8_t w = groupWeights[t.group];
        if (w == 0) {
            t.activePriority = 0;
            return;
        }
        t.activePriority = static_cast<uint8_t>(t.activePriority / w);
    }
    const double now = engine.World().now;
    if (!t.blend) {
        if (t.requestFlags & Tactic::kOffersCourse)
            ((t.requestFlags & Tactic::kAltCourse) ? altCourseRequest : courseRequest).Offer(t.courseValue, t, now);
        if (t.requestFlags & Tactic::kOffersSpeed)
            speedRequest.Offer(t.speedValue, t, now);
        if ((t.requestFlags & Tactic::kOffersVertical) && m_motion) {
            if (!(t.requestFlags & Tactic::kClimbAngle)) {
                if (Category() < kCategoryLand && t.verticalValue < static_cast<int32_t>(m_motion->floorHeight))
                    t.verticalValue = static_cast<int32_t>(m_motion->floorHeight);
                if (t.verticalValue > static_cast<int32_t>(m_motion->ceilingHeight))
                    t.verticalValue = static_cast<int32_t>(m_motion->ceilingHeight);
                heightRequest.Offer(t.verticalValue, t, now);
            } else if (m_motion->ceilingHeight != m_motion->floorHeight) {
                pitchRequest.Offer(t.verticalValue, t, now);
            }
        }
        if (t.action == Tactic::kActionSteer)
            return;
        Tactic* first = tacticList.First();
        if (first && !first->blend) {
            if (t.activePriority > first->activePriority) {
                tacticList.Remove(first, true);
                tacticList.Prepend(t.CopyFrom());
            }
        } else {
            tacticList.Prepend(t.CopyFrom());
        }
        RegisterOffer(t);
        return;
    }
    if (t.requestFlags & Tactic::kOffersCourse)
        blendedCourseRequest.Offer(t.courseValue, t, now);
    if (t.action == Tactic::kActionSteer)
        return;
    // Blending entries in priority order; equal priorities keep their arrival order.
    Tactic* before = nullptr;
    bool known = false;
    tacticList.PushCursor();
    tacticList.Rewind();
    while (Tactic* e = tacticList.Next()) {
        if (e->blend && e->activePriority < t.activePriority) {
            before = e;
            break;
        }
        if (e->action == t.action && e->target == t.target) {
            known = true;
            break;
        }
    }
    tacticList.PopCursor();
    if (!known) {
        if (!before) {
            tacticList.Append(t.CopyFrom());
        } else {
            // Before `before`: after its predecessor, or at the front.
            Tactic* previous = nullptr;
            tacticList.PushCursor();
            tacticList.Rewind();
            for (Tactic* e = tacticList.Next(); e && e != before; e = tacticList.Next())
                previous = e;
            tacticList.PopCursor();
            if (previous)
                tacticList.InsertAfter(t.CopyFrom(), previous);
            else
                tacticList.Prepend(t.CopyFrom());
        }
    }
    RegisterOffer(t);
}

void SimPlatform::RegisterOffer(Tactic& t)
{
    if (t.action == Tactic::kActionEngage && t.target && t.target->Kind() == Track::kKind)
        static_cast<Track*>(t.target)->RegisterEngagement(*this, t.activePriority,
                                                          (t.requestFlags & Tactic::kEngagementFlag) ? 1 : 0,
                                                          t.courseValue);
}

void SimPlatform::EnterWorld()
{
    SimWorld& w = engine.World();
    const double now = w.now;
    lastUpdateTime = now;
    if (!m_motion)
        return;
    m_motion->lastStepTime = now;
    SwitchSensorsOnEntry();
    UpdateRadarState();
    for (auto& strip : airstrips)
        strip->AlignToHost();
    if (EngineControlled() && !motionStepEvent) {
        // Random phases keep the platforms' updates apart.
        RandomGenerator* random = engine.Random();
        const double updatePhase = random ? RandomScaled(*random, m_motion->stepInterval) : 0.0;
        const double stepPhase = random ? RandomScaled(*random, 1.0) : 0.0;
        updateEvent = new PlatformUpdateEvent(engine.Events(), now + updatePhase, *this);
        motionStepEvent = new MotionStepEvent(engine.Events(), now + stepPhase, *this);
        if (missionOrders.Count() == 0)
            PlaceAtStartHeight();
    }
    if (flags & kTrackedBySides)
        ShowToEverySide();
    if (SideCommand* command = w.Side(side))
        command->AddPlatform(*this);
    if (const int reason = std::exchange(m_removalOnEntry, 0))
        SetRemoved(reason);
}

void SimPlatform::PlaceAtStartHeight()
{
    // On or above the ground, never above the surface for what swims.
    SimWorld& w = engine.World();
    MotionState s;
    GetState(s);
    const double g = GroundHeight(w.terrain, s.x, s.y);
    double z = std::fabs(s.z) < 1e-10 ? 0.0 : s.z;
    switch (Type()) {
    case kTypeSub:
    case kTypeMine: {
        const double floor = g < -100 ? g + 15.24 : g;
        z = std::max(z, floor);
        if (z >= 0)
            z = 0;
        break;
    }
    case kTypeShip:
        z = g + m_motion->draught >= 0 ? g + m_motion->draught : 0;
        break;
    case kTypeRock:
        if (g > 0)
            z = g + m_motion->draught >= 0 ? g + m_motion->draught : 0;
        break;
    case kTypePlane:
    case kTypeHelo:
        // Aircraft start clear of the ground or the sea; a higher start is kept.
        z = std::max(z, std::max(g, 0.0) + 30.48);
        break;
    default:
        return;
    }
    m_motion->orderedHeight = z;
    if (z != s.z)
        m_motion->Model().SetZ(w.now, z);
}

void SimPlatform::ShowToEverySide()
{
    SimWorld& w = engine.World();
    MotionState s;
    GetState(s);
    for (int other = 0; other < kNoSide; ++other) {
        if (other == side)
            continue;
        // The first platform of that side stands for it until the sides keep track lists.
        SimPlatform* observer = nullptr;
        w.platforms.PushCursor();
        w.platforms.Rewind();
        while (SimPlatform* p = w.platforms.Next())
            if (p->side == other && !(p->flags & kRemoved)) {
                observer = p;
                break;
            }
        w.platforms.PopCursor();
        if (!observer)
            continue;
        auto* track = new Track(this, w.now);
        track->x = s.x;
        track->y = s.y;
        track->z = s.z;
        track->flags |= Track::kIdentified;
        track->identifiedSide = side;
        track->identity = w.sideRelations.GetRelation(other, side, false) == 1 ? 4 : 5;
        if (!observer->AddTargetTrack(track))
            delete track;
    }
}

void SimPlatform::Update()
{
    const double now = engine.World().now;
    const double dt = now - lastUpdateTime;
    lastUpdateTime = now;
    if (m_motion)
        m_motion->UpdateBeforeStep(dt);
    if (flags & kCarried)
        return;
    if (trailLength > 0)
        RecordTrail();
    RunDelayedDamageCheck();
    // A dead platform still runs its doctrine ("dead") and tidies its orders.
    ApplyPendingDoctrine();
    if (doctrine)
        doctrine->Evaluate(*this);
    if (flags & kEjecting)
        Eject();
    if (flags & kDead)
        sensors.Clear();
    if (!(flags & kDead)) {
        RunTacticList();
        UpdateRadarState();
        UpdateWeaponSummaries();
        SortTargets();
        if (alertRecord)
            alertRecord->Update(dt);
        JoinGuideAtZeroRange();
        if (EngineControlled() && !airstrips.empty())
            UpdateAirstrips(dt);
        SelectJamTarget();
        UpdateDataLink();
        TimeOutContacts();
        UpdateContacts();
        RunTimedTactic(dt);
        ReturnWhenWeaponsSpent();
    }
    if (replanRoute)
        PurgeDeadOrders(*this, route);
    if (replanUserOrders)
        PurgeDeadOrders(*this, userOrders);
    if (replanMissionOrders)
        PurgeDeadOrders(*this, missionOrders);
}

void SimPlatform::UpdateContacts()
{
    const std::vector<Track*> held = TargetsInOrder();
    const uint32_t revision = targets.Revision();
    // Each update asks whether the newest report is new: its report lies elsewhere in memory.
    // It also reads what the sort did not of its platform: the weapon summary, the engine beside
    // it, and the depth limits of its motion.
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        const Track* t = *it;
        if (!t->reports.empty())
            __builtin_prefetch(&t->reports.front());
        if (const SimPlatform* p = t->tracked) {
            __builtin_prefetch(&p->weaponCount[0]);
            __builtin_prefetch(&p->weaponReach[0]);
            __builtin_prefetch(&p->weaponReach[3]);
            if (const PlatformMotion* m = p->m_motion.get()) {
                __builtin_prefetch(&m->ceilingHeight);
                __builtin_prefetch(&m->floorHeight);
            }
        }
    }
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        // An observer's tactic run may have dropped a contact further down the list.
        if (StillHeld(targets, revision, *it))
            (*it)->Update();
}

void SimPlatform::JoinGuideAtZeroRange()
{
    if (!formationGuide || stationRange != 0 || Type() != kTypeShip)
        return;
    SimPlatform* guide = engine.World().FindPlatform(formationGuide);
    if (!guide || guide == this)
        return;
    TakeLeadersHeadingAndSpeed(*this, *guide);
    AttachPlatform(*guide, *this);
    formationGuide = 0;
}

void SimPlatform::RunTacticList()
{
    if (side >= kNoSide)
        return;
    // Targets of this step's offers are held as contacts (refused when already held or lost); a
    // closing offer marks its target's group, and an attack on a track of no known platform with
    // a chosen weapon hands the weapon to a mount.
    bool marked[4] = {};
    tacticList.PushCursor();
    tacticList.Rewind();
    while (Tactic* t = tacticList.Next()) {
        Track* track = t->target && t->target->Kind() == Track::kKind ? static_cast<Track*>(t->target) : nullptr;
        if (track)
            AddTargetTrack(track);
        // Only platforms and tracks carry a target group.
        if (t->action == Tactic::kActionClose && t->target &&
            (t->target->Kind() == Track::kKind || t->target->Kind() == kKind)) {
            const int32_t g = static_cast<TrackBase*>(t->target)->targetGroup;
            if (g >= 0 && g < 4)
                marked[g] = true;
        }
        if (t->action == Tactic::kActionEngage && track && !track->tracked && t->courseValue > 0)
            FireAtTarget(track, t->courseValue, 1.0, 1);
    }
    tacticList.PopCursor();
    // A platform on the data link keeps only one step's offers.
    if (flags & kOnDataLink)
        tacticList.Clear();
    // An aircraft of the computer's with nothing left against the groups it closes on goes home,
    // unless it is there to relay.
    const int32_t category = Category();
    if (!SideIsComputerPlayed() || (category != kCategoryAir && category != kCategoryHelo))
        return;
    bool any = false, armed = false;
    for (int g = 0; g < 4; ++g)
        if (marked[g]) {
            any = true;
            armed = armed || weaponCount[g] > 0;
        }
    constexpr int kCommsRole = 5;
    if (any && !armed && groupWeights[kCommsRole] == 0)
        ReleaseOrderLinks();
}

void SimPlatform::ReturnWhenWeaponsSpent()
{
    if (mounts.empty() || !SideIsComputerPlayed() || (Type() != kTypePlane && Type() != kTypeHelo) ||
        (flags & kJammerCarrier))
        return;
    // The pass that fires a mount's last weapon leaves its assignment mark set and schedules no
    // other pass to clear it: a mark without a pass to come holds nothing.
    for (const auto& m : mounts)
        if (!(m->mountFlags & WeaponMount::kEmpty) || ((m->mountFlags & WeaponMount::kHadAssignment) && m->runEvent))
            return;
    ReleaseOrderLinks();
}

void SimPlatform::RunTimedTactic(double dt)
{
    if (!timedTactic)
        return;
    timedTacticRemaining -= dt;
    if (timedTacticRemaining > 0)
        return;
    // Taken out first: the offer may end up replacing the timed tactic.
    std::unique_ptr<Tactic> done = std::move(timedTactic);
    timedTacticRemaining = 0;
    done->Complete(*this);
}

void SimPlatform::UpdateDataLink()
{
    bool on;
    if (Type() == kTypeSub) {
        MotionState s;
        GetState(s);
        on = s.z > m_motion->SurfacedZ() - 1.0;
    } else {
        on = missionOrders.Count() == 0 && Category() <= kCategoryLand;
    }
    SetDataLink(on);
}

int SimPlatform::TransientLevel(double t, bool emission)
{
    int64_t sum = 0; // noise levels add up past 255
    int strongest = 0;
    transients.Rewind();
    while (Transient* tr = transients.Next()) {
        if (tr->Expired(t)) {
            transients.Remove(tr, true);
            continue;
        }
        if (tr->emission != emission || !(tr->startTime < t))
            continue;
        if (emission)
            strongest = std::max(strongest, tr->LevelAt(t));
        else
            sum += tr->LevelAt(t);
    }
    if (emission)
        return strongest;
    sum += WorldTransientLevel(t);
    return sum <= 0 ? 0 : static_cast<int>(5.0 * std::log(static_cast<double>(sum)));
}

int SimPlatform::WorldTransientLevel(double t)
{
    MotionState s;
    GetState(s);
    std::vector<Transient>& list = engine.World().transients;
    std::erase_if(list, [t](const Transient& tr) { return tr.Expired(t); });
    int loudest = 0;
    for (const Transient& tr : list) {
        if (!(tr.startTime < t))
            continue;
        const double r = std::hypot(tr.x - s.x, tr.y - s.y);
        if (r >= 50000)
            continue;
        loudest = std::max(loudest, static_cast<int>((1 - r * 0.00002) * tr.LevelAt(t)));
    }
    return loudest <= 0 ? 0 : static_cast<int>(5.0 * std::log(static_cast<double>(loudest)));
}

void SimPlatform::RecordTrail()
{
    if (trailLength <= 0)
        return;
    const double now = engine.World().now;
    const double every = static_cast<double>(trailSpan) / trailLength;
    // Most updates lay no point: the newest point's time kept here spares a look into the ring.
    if (trailNewest >= 0 && trailNewest == m_trailKept && now - m_trailKeptTime < every)
        return;
    if (trail.size() != static_cast<size_t>(trailLength))
        trail.assign(static_cast<size_t>(trailLength), TrailPoint{});
    if (trailNewest >= 0 && trail[static_cast<size_t>(trailNewest)].used &&
        now - trail[static_cast<size_t>(trailNewest)].time < every)
        return;
    trailNewest = (trailNewest + 1) % trailLength;
    if (trail[static_cast<size_t>(trailNewest)].used && trailNewest == trailOldest)
        trailOldest = (trailOldest + 1) % trailLength;
    MotionState s;
    GetState(s);
    TrailPoint& point = trail[static_cast<size_t>(trailNewest)];
    SimWorld& w = engine.World();
    if (point.used)
        w.UnfileTrailPoint(*this, trailNewest);
    point = TrailPoint{static_cast<int32_t>(now), engineId, platform::ToInt32(s.x), platform::ToInt32(s.y),
                       platform::ToInt32(s.z), 0, true};
    point.cellKey = SimWorld::TrailCellKey(point.x, point.y);
    w.FileTrailPoint(*this, trailNewest);
    m_trailKept = trailNewest;
    m_trailKeptTime = point.time;
}

uint16_t SimPlatform::StartTransient(int16_t value, uint8_t level, double duration, bool persistent, bool emission)
{
    const uint16_t id = engine.World().NextTransientId();
    AddTransient(id, value, engine.World().now, duration, level, persistent, true, emission, true);
    return id;
}

void SimPlatform::StopTransient(uint16_t id)
{
    AddTransient(id, 0, engine.World().now, 0, 0, false, false, false, true);
}

Track* SimPlatform::FindTargetEntry(uint16_t id) { return FindOwnTrackOf(id); }

bool SimPlatform::AddTargetTrack(Track* track)
{
    if (!track || track->lost)
        return false;
    if ((!track->tracked && targets.Contains(track)) || (track->tracked && FindTargetEntry(track->tracked->engineId)))
        return false;
    Link(track, 1);
    // The index and the ordered copy stay current through an append (it goes last, so it is
    // its platform's last entry): a submarine leaving the link takes in a whole picture.
    const bool indexCurrent = targetIndex.built && targetIndex.revision == targets.Revision();
    const bool orderCurrent = targetOrder.built && targetOrder.revision == targets.Revision();
    targets.Append(track);
    if (indexCurrent) {
        if (track->tracked)
            targetIndex.byTrackedId[track->tracked->engineId] = track;
        targetIndex.revision = targets.Revision();
    }
    if (orderCurrent) {
        targetOrder.list.push_back(track);
        targetOrder.revision = targets.Revision();
    }
    if (SimPlatform* other = track->tracked) {
        const ObjectRecord* o = other->objectRecord;
        const bool companion = Category() == kCategoryMissile && other->Category() == kCategoryMissile && o &&
                               !(o->objectFlags & 0x6) && (o->objectFlags & 0x9);
        bool decoy = false;
        if (other->Type() == kTypeCountermeasure) {
            const bool seeker = Type() == kTypeMissile || Type() == kTypeTorpedo;
            decoy = !seeker || (engine.Random() && RandomScaled(*engine.Random(), 100.0) > (o ? o->reliability : 0));
        }
        if (companion || decoy)
            track->flags |= Track::kSeenThrough;
        // Flying an attack route at this platform makes the contact the target of a TRACK order.
        const OrderRecord* leg = currentOrders ? currentOrders->First() : nullptr;
        if (!engine.Restoring() && leg && leg->values[0] == other->engineId && leg->values[1] == 2) {
            auto* order = new OrderRecord(this);
            order->command = 2;
            order->flags |= 0x12;
            order->target = track;
            order->Link(track);
            AppendOrder(order);
        }
    }
    if (doctrine && !(track->flags & Track::kSeenThrough))
        doctrine->RunNewTrack(*this, track);
    return true;
}

void SimPlatform::RegisterThreats()
{
    if (side < 0 || side >= kNoSide)
        return;
    auto engage = [this](CursorList<Track>& list) {
        for (Track* t : SnapshotOf(list))
            if (t->identity == 3 || t->identity == 4)
                t->RegisterEngagement(*this, 1, 0, -1);
    };
    engage(targets);
    if (flags & kOnDataLink)
        engage(engine.World().sideTracks[side].tracks);
}

void SimPlatform::SortTargets()
{
    if (((flags & kGuided) && Type() != kTypeTorpedo) || targets.Count() < 2)
        return;
    // Sorted where it stands: the ranges only read the platforms' motion, which leaves the
    // list alone, and a pass that moves nothing leaves it as it was.
    TargetsInOrder();
    std::vector<Track*>& list = targetOrder.list;
    // This update reads every contact once a second, long after the other holders' updates
    // pushed it out of the cache: ask for them all at once rather than wait on each in turn.
    for (const Track* t : list)
        PrefetchTrack(t);
    // The ranges read the tracked platforms' motion, reached through two pointers, and whether
    // they are carried: each step once for all of them.
    for (const Track* t : list)
        if (t->tracked) {
            __builtin_prefetch(&t->tracked->m_motion);
            __builtin_prefetch(&t->tracked->flags);
        }
    // Each platform's model was last asked at another platform's time: the range works out its
    // state afresh, reading the model through to the cache it fills.
    for (const Track* t : list)
        if (t->tracked && t->tracked->m_motion)
            t->tracked->m_motion->PrefetchModel();
    MotionState s;
    GetState(s);
    const double now = engine.World().now;
    auto range = [&](const Track* t) {
        if (t->tracked) {
            double ox, oy;
            t->tracked->GetPlanePosition(now, ox, oy);
            return std::hypot(ox - s.x, oy - s.y);
        }
        return std::hypot(t->x - s.x, t->y - s.y);
    };
    // One pass from the tail, carrying each nearer track forward: the nearest reaches the head
    // at once, the rest settles over the following updates. Tracks seen through stay behind the
    // others whatever their range, so the head never flips between the two kinds. The carried
    // track's range is found once, not at every comparison.
    double carriedRange = 0;
    bool carriedKnown = false;
    bool moved = false;
    size_t firstMoved = 0, lastMoved = 0; // the places the swaps touched
    for (size_t i = list.size() - 1; i > 0; --i) {
        const Track* earlier = list[i - 1];
        const Track* current = list[i];
        const bool earlierThrough = earlier->flags & Track::kSeenThrough;
        const bool currentThrough = current->flags & Track::kSeenThrough;
        bool behind = earlierThrough;
        double earlierRange = 0;
        bool earlierKnown = false;
        if (earlierThrough == currentThrough) {
            if (!carriedKnown)
                carriedRange = range(current);
            earlierRange = range(earlier);
            earlierKnown = carriedKnown = true;
            behind = earlierRange > carriedRange;
        }
        if (behind) {
            std::swap(list[i - 1], list[i]);
            if (!moved)
                lastMoved = i;
            firstMoved = i - 1;
            moved = true;
        } else {
            // The earlier track is carried on from here.
            carriedRange = earlierRange;
            carriedKnown = earlierKnown;
        }
    }
    // A list already in order stays as it is, and with it the index over it.
    if (!moved)
        return;
    const bool indexCurrent = targetIndex.built && targetIndex.revision == targets.Revision();
    size_t tracked = 0;
    for (const Track* t : list)
        tracked += t->tracked != nullptr;
    // The same tracks in new places: the list's nodes take them in turn, none freed or made,
    // and only those the swaps touched.
    targets.Reorder(list.data(), static_cast<int>(list.size()), static_cast<int>(firstMoved),
                    static_cast<int>(lastMoved));
    // With one contact per tracked platform the index does not depend on the order: it stays.
    if (indexCurrent && tracked == targetIndex.byTrackedId.size())
        targetIndex.revision = targets.Revision();
    targetOrder.revision = targets.Revision();
}

void SimPlatform::TimeOutContacts()
{
    const double now = engine.World().now;
    const std::vector<Track*> list = TargetsInOrder();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        Track* t = *it;
        bool out = false;
        const bool kept = (t->flags & Track::kKept) || (t->tracked && (t->tracked->flags & kTrackedBySides)) ||
                          (host && Category() <= kCategoryLand);
        if (!kept) {
            // A submarine contact is kept for 1200 s (only a torpedo drops it sooner).
            const double age = t->Age(now);
            const bool torpedo = Type() == kTypeTorpedo && age > 60;
            if (t->category == kCategorySub) {
                if (age > 1200) {
                    EngineLog("assigned contact timed out!\n");
                    out = true;
                }
                out = out || torpedo;
            } else {
                out = (t->identifiedSide == -1 && age >= 120) || age >= 300 || torpedo;
            }
        }
        if (out)
            t->MarkLost();
        if (t->lost) {
            targets.Remove(t);
            if (side < 0 || side >= kNoSide || !engine.World().sideTracks[side].Holds(t)) {
                Unlink(t);
                delete t;
            }
        }
    }
}

void SimPlatform::OnLinkNotify(SimObject* sender, int senderKind, int reason)
{
    SimObject::OnLinkNotify(sender, senderKind, reason);
    if (reason == 0 && senderKind == Track::kKind) {
        // A weapon steers on each update of the track it runs at: its doctrine runs once for it.
        auto* track = static_cast<Track*>(sender);
        const bool weapon = (flags & kGuided) || Category() == kCategoryWeapon || Category() == kCategoryMissile;
        if (weapon && !(flags & (kDead | kRemoved)) && track->tracked != this && targets.First() == track && doctrine)
            doctrine->RunOnceFor(*this, track);
        return;
    }
    if (reason != kReasonDestroyed)
        return;
    const bool active = !(flags & (kDead | kRemoved));
    const bool guidedWeapon = (flags & kGuided) && Type() != kTypeTorpedo;
    if (sender == host) {
        host = nullptr;
        hostId = 0;
        // A weapon guided from its host, or a towed decoy, goes with it.
        if (active && (guidedWeapon || (Type() == kTypeCountermeasure && (flags & kTowed))))
            SetRemoved(13);
    }
    // The sender may be half destroyed: it is looked up by address, never cast to its class.
    const void* gone = sender;
    if (senderKind == kKind)
        embarked.Remove(gone);
    if (senderKind == Track::kKind) {
        // A track tells while its own part still stands (Track's destructor), so its platform can
        // be read.
        const bool held = targets.CursorListBase::Remove(const_cast<void*>(gone));
        const Track* track = held ? static_cast<const Track*>(gone) : nullptr;
        const int32_t category = Category();
        if (track && active && guidedWeapon && (category == kCategoryWeapon || category == kCategoryMissile) &&
            track->tracked != this) {
            // Its target lost: a weapon still close to its launcher is made safe, others detonate.
            MotionState own, base;
            bool nearHost = false;
            if (host) {
                GetState(own);
                host->GetState(base);
                nearHost = Range3D(base.x - own.x, base.y - own.y, base.z - own.z) <= warhead;
            }
            if (nearHost)
                Die();
            else
                Explode(nullptr, true, 0);
        }
    }
}
