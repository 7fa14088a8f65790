// Handlers of the game's messages about platforms and what happens to them.
#include "engine/core/PlatformMessages.h"

#include <algorithm>
#include <cmath>

#include "Utils/RandomGenerator.h"
#include "engine/core/DoctrineScript.h"
#include "engine/core/EngineLog.h"
#include "engine/core/EngineUtilities.h"
#include "engine/core/MessagesToGame.h"
#include "engine/core/SimEngine.h"
#include "engine/core/WorldSave.h"
#include "engine/platforms/PlatformEvents.h"
#include "engine/platforms/AirFlows.h"
#include "engine/platforms/AirOperations.h"
#include "engine/platforms/AirStations.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SearchPattern.h"
#include "engine/platforms/Sensor.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/Track.h"
#include "engine/platforms/WeaponMount.h"
#include "simshared/NavMath.h"
#include "platform/NumericCast.h"

namespace {

// Feet to metres, with the draught added for a submarine (its depth is taken at the keel).
double HeightFromFeet(const SimPlatform& p, double feet)
{
    // The sign of the input is kept as sent. With a draught of 10, an input of 0 gives 10 for a
    // submarine and 0 for other types, so a zero here does not always mean a zero height; AddOrder
    // tests for zero before it calls.
    double z = feet * kFeetToMetres;
    if (p.Type() == kTypeSub)
        z += p.objectRecord->draught;
    return z;
}

// The creation draw: the platform works with the Object record's reliability percentage.
void DrawWorking(SimEngine& engine, SimPlatform& p)
{
    // Without a random generator the draw is 0, so the platform works at a reliability of 0 or
    // more. With a generator and a reliability of 80, a draw of 80 or less sets the flag. The flag
    // is only set here, not cleared.
    const double r = engine.Random() ? RandomScaled(*engine.Random(), 100.0) : 0.0;
    if (r <= p.objectRecord->reliability)
        p.flags |= SimPlatform::kWorks;
}

// Only adds flags: a bit missing from the message leaves the platform's flag as creation left it.
void ApplyCreationFlags(SimPlatform& p, int32_t flags)
{
    if (flags & kCreateTrackedBySides)
        p.flags |= SimPlatform::kTrackedBySides;
    if (flags & kCreateEmissionControl)
        p.flags |= SimPlatform::kEmissionControl;
}

// Builds one order from the message and places it once: in the user orders, the route or a
// parent's sub-route. Each way out after the allocation hands the order to one of these lists or
// deletes it, and a new branch must do the same. The final flag changes only where it goes in the
// route.
void AddOrder(SimEngine& engine, const MsgAddOrderLayout& m, bool final)
{
    SimPlatform* p = engine.World().FindPlatform(m.header.id);
    if (!p)
        return;
    auto* order = new OrderRecord(p);
    order->number = m.orderNumber;
    order->kind = m.kind;
    order->values[0] = m.value1;
    order->values[1] = m.value2;
    order->DwellTime() = m.duration;
    order->X() = m.x;
    order->Y() = m.y;
    // A depth of 0 means no ordered height and must skip the conversion. For a submarine,
    // HeightFromFeet would turn 0 into its draught, and the next test would then mark a height as
    // ordered.
    order->Z() = m.depthFeet != 0 ? HeightFromFeet(*p, m.depthFeet) : 0.0;
    if (order->Z() != 0)
        order->flags |= OrderRecord::kHeightOrdered;
    order->Speed() = m.speedKnots;
    if (m.speedKnots != 0)
        order->flags |= OrderRecord::kSpeedOrdered;

    // These categories keep their orders apart from the route. The return comes before the final,
    // pattern and parent handling, so those parts of the message have no effect for them.
    const int32_t category = p->Category();
    if (category == kCategoryMine || category == kCategoryWeapon || category == kCategoryMissile) {
        p->userOrders.Append(order);
        return;
    }
    if (final) {
        // Before the first order that is not a plain route point; at the end when all are.
        OrderRecord* previous = nullptr;
        p->route.Rewind();
        OrderRecord* o = p->route.Next();
        while (o && o->kind == 7) {
            previous = o;
            o = p->route.Next();
        }
        // A route of kinds 7, 7, 11 leaves the second 7 as previous, and the new order becomes the
        // third. A route that starts with 11 has no previous, so the order goes to the front. An
        // empty route ends the walk at once and takes the append.
        if (!o)
            p->route.Append(order);
        else if (!previous)
            p->route.Prepend(order);
        else
            p->route.InsertAfter(order, previous);
        return;
    }
    // Only a positive x1 asks for a pattern. Its points go into the order's own sub-route, so the
    // pattern stays with the order wherever it is placed below.
    if (m.x1 > 0)
        p->StartSearchPatternAsNow(order->kind, m.x1, m.y1, m.x2, m.y2, &order->subRoute);
    if (m.parentNumber == 0) {
        p->route.Append(order);
        // A top-level order without a pattern gets a companion with command 16, stamped with the
        // current world time, when the platform's route order kind is 7. That kind comes from the
        // creation message, so it must be set before orders arrive.
        if (m.x1 <= 0 && p->routeOrderKind == 7) {
            auto* timed = new OrderRecord(p);
            timed->command = 16;
            timed->flags |= 0x12;
            timed->Time() = engine.World().now;
            p->AppendOrder(timed);
        }
        return;
    }
    // The parent must already be on the platform, so its message has to come before those of its
    // sub-orders.
    if (OrderRecord* parent = p->FindOrderById(m.parentNumber))
        parent->subRoute.Append(order);
    else
        delete order; // a parent that does not exist holds nothing
}

// A target for the weapon: a new track of the category at a point, or on a platform; kept only
// when the weapon takes it.
void OfferWeaponTarget(SimPlatform& weapon, int32_t category, SimPlatform* on, double x, double y, double z)
{
    auto* t = new Track(on, weapon.engine.World().now);
    t->category = category;
    // With a platform given, the point arguments are not read, and callers pass zeros for them.
    if (!on) {
        t->x = x;
        t->y = y;
        t->z = z;
    }
    // A refused track still belongs to this function and would leak without the delete. After a
    // success it must not be touched here.
    if (!weapon.AddTargetTrack(t))
        delete t;
}

// The game's weapon command (types 48 and 20) for a weapon platform.
void RunWeaponCommand(SimPlatform& weapon, const WeaponCommandBlock& b)
{
    // The pending doctrine has to be applied before the script pointer is taken. Otherwise the
    // script would be null, and the codes that need one would be dropped.
    if (!weapon.doctrine && (weapon.flags & SimPlatform::kPendingDoctrine))
        weapon.ApplyPendingDoctrine();
    DoctrineScript* script = weapon.doctrine.get();
    PlatformMotion* motion = weapon.Motion();
    auto set = [&](const char* name, double v) {
        if (script)
            script->SetVariable(name, v);
    };
    // Orders the heading the weapon has at this moment as its course, so a turn under way is not
    // carried on.
    auto steady = [&]() {
        if (motion)
            motion->OrderCourseRudder(motion->GetHeading(), 30.0);
    };
    // Targets are made only for a weapon whose record has bit 0x40 of byte 337.
    const bool targets = weapon.objectRecord && (weapon.objectRecord->objectFlags & 0x4000);
    // Read once, before any command runs: the projected targets below are measured from this
    // position.
    MotionState own;
    weapon.GetState(own);
    // A bearing or range that is not finite makes no track, which keeps such values out of the
    // target position. The point is placed at height 0.
    auto projected = [&](int32_t category, double bearing, double range) {
        if (!targets || !std::isfinite(bearing) || !std::isfinite(range))
            return;
        double x = 0, y = 0;
        ProjectPoint(own.x, own.y, bearing, range, x, y);
        OfferWeaponTarget(weapon, category, nullptr, x, y, 0.0);
    };
    // The game's presets give depths in feet; the run doctrine reads its search depth in metres,
    // as the engine's own launches set it.
    auto searchDepth = [&](int32_t offset) { set("SearchDepth", -b.I16(offset) * kFeetToMetres); };
    const int32_t code = b.Code();
    // Codes 3, 8 and 9 lay route points or offer targets, which works without a doctrine. For the
    // rest a missing script ends the command here, so their steadying and projected targets are
    // skipped too.
    const bool needsScript = code != 3 && code != 8 && code != 9;
    if (needsScript && !script)
        return;
    switch (code) {
    case 1:
    case 7:
        // A nonzero byte 8 leaves the ordered depth as it is. The depth is sent as a positive
        // number and stored negated: 50 becomes -50.
        if (b.U8(8) == 0)
            set("OrderedDepth", -b.I16(10));
        break;
    case 2:
        steady();
        // The preset is in feet, positive downward: 100 is stored as -30.48.
        searchDepth(8);
        set("PreenableSpeed", b.I16(24));
        set("PreenableCourse", b.I16(10));
        set("RunToEnable", b.I32(20));
        set("Floor", -b.I16(14));
        set("Ceiling", -b.I16(12));
        set("AcousticMode", b.U8(16) ? 1.0 : 0.0);
        break;
    case 3: {
        set("Runout", b.I32(8));
        steady();
        bool any = false;
        // Four slots of two doubles, read last to first: i = 3 reads offsets 64 and 72, i = 0
        // reads 16 and 24.
        for (int i = 3; i >= 0; --i) {
            const double x = b.F64(16 + 16 * i), y = b.F64(24 + 16 * i);
            // A pair of zeros marks an empty slot. A point with just one zero coordinate is still
            // used.
            if ((x == 0 && y == 0) || !std::isfinite(x) || !std::isfinite(y))
                continue;
            AddRoutePoint(weapon, weapon.route, 7, x, y, 0, 0, 0);
            any = true;
        }
        // Without this test a message with four empty slots would set the flag on an order that
        // was in the route before.
        if (any)
            if (OrderRecord* first = weapon.route.First())
                first->flags |= 0x10;
        break;
    }
    case 4:
        set("PreenableCourse", b.I16(8));
        set("RunToEnable", b.I32(16));
        set("Runout", b.I32(12));
        steady();
        // The target lies where the run ends: a course of 90 and a run of 5000 put a track of
        // category 2 on bearing 90 at range 5000 from the weapon.
        projected(2, b.I16(8), b.I32(16));
        break;
    case 5:
        set("PreenableCourse", b.I16(8));
        set("RunToEnable", b.I32(12));
        steady();
        // As in code 4, but the track has category 1 and the run is read from offset 12.
        projected(1, b.I16(8), b.I32(12));
        break;
    case 6:
        set("DestX", b.F64(8));
        set("DestY", b.F64(16));
        break;
    case 8:
    case 9:
        // A weapon cannot be given itself as target, and an unknown id is ignored. Code 8 offers a
        // track of category 6, code 9 one of category 1.
        if (targets)
            if (SimPlatform* on = weapon.engine.World().FindPlatform(b.I32(8)); on && on != &weapon)
                OfferWeaponTarget(weapon, code == 8 ? 6 : 1, on, 0, 0, 0);
        break;
    case 10:
        steady();
        searchDepth(8);
        set("PreenableCourse", b.I16(10));
        set("RunToEnable", b.I32(12));
        break;
    case 11:
        steady();
        searchDepth(8);
        set("PreenableCourse", b.I16(10));
        set("PreenableSpeed", b.I16(20));
        set("RunToEnable", b.I32(16));
        set("Floor", -b.I16(14));
        set("Ceiling", -b.I16(12));
        break;
    default:
        break;
    }
}

} // namespace

// Turns a creation message into a platform, or just stores the message when the object is not
// simulated. The platform is set up here but not yet put in the world or aboard a host.
// HandleActivatePlatform does that later, so orders can be added in between.
void HandleCreatePlatform(SimEngine& engine, const MsgCreatePlatform& m)
{
    SimWorld& w = engine.World();
    if (!(m.flags & kCreateSimulated)) {
        w.worldObjects.push_back(m);
        return;
    }
    const bool gameDriven = (m.flags & kCreateGameDriven) != 0;
    SimPlatform* p = SimPlatform::Create(engine, m.entityIndex, m.header.id, gameDriven);
    if (!p)
        return;
    PlatformMotion& motion = *p->Motion();
    // Comes before InitMotion, so the start state below goes to a model that has already been told
    // to stop mirroring.
    if (gameDriven)
        motion.Model().StopMirroring();
    const double z = HeightFromFeet(*p, m.depthFeet);
    // The start height is also the ordered height, so the platform begins with no height change to
    // make.
    motion.orderedHeight = z;
    motion.InitMotion(m.x, m.y, z, m.heading, 0.0, 0.0);
    motion.SetSpeedKnots(m.speedKnots);
    p->significance = m.significance;
    p->SetSide(m.side);
    p->SetMissionRole(m.flags & kCreateMissionRoleMask, false);
    const std::string_view doctrine = m.DoctrineName();
    if (!doctrine.empty())
        p->SetPendingDoctrine(std::string(doctrine).c_str());
    p->launchesLeft = static_cast<uint16_t>(m.hostOrLaunchesLeft);
    int32_t guide = m.launchTimeOrGuide;
    // In start mode 2 two message fields change meaning: one is the launch time instead of the
    // guide, the other the host id instead of the launches left. A launch time of 300 gives a
    // window up to 360 and one launch. The guide is set to -1 so that the time is not taken for a
    // guide id below.
    if (m.startMode == 2) {
        p->launchTime = m.launchTimeOrGuide;
        p->launchWindowEnd = p->launchTime + 60.0;
        // A time of 0 or less: no timed launch; it waits aboard for its readiness.
        p->launchesLeft = p->launchTime > 0 ? 1 : 0;
        p->hostId = static_cast<uint16_t>(m.hostOrLaunchesLeft);
        guide = -1;
    }
    p->routeOrderKind = m.routeOrderKind;
    p->routeOrderParam = m.routeOrderParam;
    p->routeOrderMode = m.routeOrderMode;
    DrawWorking(engine, *p);
    ApplyCreationFlags(*p, m.flags);
    // The test for -1 must come before the mask, which would turn -1 into the id 65535.
    if (guide != -1)
        p->formationGuide = static_cast<uint16_t>(guide & 0xFFFF);
}

void HandleAddOrder(SimEngine& engine, const MsgAddOrder& m)
{
    AddOrder(engine, m, false);
}

void HandleAddOrderFinal(SimEngine& engine, const MsgAddOrderFinal& m)
{
    AddOrder(engine, m, true);
}

// The pattern goes straight into the platform's route, while a pattern that comes with an order
// fills that order's sub-route.
void HandleSearchPattern(SimEngine& engine, const MsgSearchPattern& m)
{
    if (SimPlatform* p = engine.World().FindPlatform(m.header.id))
        p->StartSearchPatternAsNow(m.patternType, m.x1, m.y1, m.x2, m.y2, &p->route);
}

// Fills a host with platforms of one entity type, as many per readiness state as the message
// counts. Counts of 2, 0, 1, 0, 0 make two in state 0 and one in state 2. A host without an
// airstrip gets none.
void HandleEmbarkedPlatforms(SimEngine& engine, const MsgEmbarkedPlatforms& m)
{
    SimPlatform* host = engine.World().FindPlatform(m.header.id);
    if (!host)
        return;
    bool hasAirstrip = false;
    // A negative entry is an empty airstrip slot; one entry of 0 or more is enough.
    for (int16_t a : host->objectRecord->airstrips)
        hasAirstrip = hasAirstrip || a >= 0;
    if (!hasAirstrip)
        return;
    for (int state = 0; state < 5; ++state)
        for (int i = 0; i < m.readinessCounts[state]; ++i) {
            // The id in the message names the host, so the new platforms are created with -1
            // instead. If one cannot be created the whole fill stops, and those already embarked
            // stay.
            SimPlatform* p = SimPlatform::Create(engine, m.entityIndex, -1, false);
            if (!p)
                return;
            p->SetSide(host->side);
            host->Embark(p);
            p->alertRecord->SetState(state);
        }
}

void HandleCreateWorldObject(SimEngine& engine, const MsgCreateWorldObject& m)
{
    SimWorld& w = engine.World();
    // Flows are keyed by 16 bits, so 65537 and 1 are the same flow. HandleAddToGroup cuts its id
    // the same way and has to stay in step.
    const uint16_t id = static_cast<uint16_t>(m.header.id);
    if (FindAirFlow(engine, id)) {
        EngineLog("Air flow %d made twice; the second is ignored\n", id);
        return;
    }
    // Checked before anything is stored, so a bad point leaves neither a record nor an event
    // behind.
    for (double v : {m.startX, m.startY, m.endX, m.endY})
        if (!std::isfinite(v)) {
            EngineLog("Air flow %d: a point that is not a number\n", id);
            return;
        }
    constexpr size_t kMaxFlows = 10000;
    if (w.airObjects.size() >= kMaxFlows)
        return;
    // The record is stored before the event for it is made. The event gets the id, not a pointer
    // to the record.
    w.airObjects.push_back(std::make_unique<WorldObjectRecord>(engine, m));
    new GroupEvent(engine.Events(), w.now, engine, id);
}

void HandleAddToGroup(SimEngine& engine, const MsgAddToGroup& m)
{
    // The flow must have been created first, and the entity table must know the index; otherwise
    // the entry is dropped.
    if (WorldObjectRecord* f = FindAirFlow(engine, static_cast<uint16_t>(m.header.id)))
        if (engine.World().EntityTable().At(m.entityIndex))
            f->AddEntry(m.entityIndex, m.count);
}
void HandleAddPlatformPart(SimEngine& engine, const MsgAddPlatformPart& m) { AddFlight(engine.World(), m); }

void HandleActivatePlatform(SimEngine& engine, const MsgActivatePlatform& m)
{
    SimWorld& w = engine.World();
    SimPlatform* p = w.FindPlatform(m.header.id);
    if (!p)
        return;
    // Runs before the platform is embarked or added, so the orders sent since its creation are
    // prepared by the time it takes part.
    p->PrepareOrders();
    // Created aboard (start mode 2): it waits in its host, with or without a launch time.
    if (p->launchTime != 0 || p->hostId != 0) {
        if (SimPlatform* host = w.FindPlatform(p->hostId))
            host->Embark(p);
    } else {
        w.AddPlatform(p, true);
    }
}

// Keeps a weapon command for a platform that does not exist yet; HandleApplyRemoteState runs it
// once it has made the platform. The entry is shared with HandleSetMotionState and
// HandleSetVelocity, each filling its own part, and a newer command replaces the older one. For a
// platform already known the message does nothing.
void HandleRemoteState(SimEngine& engine, const MsgRemoteState& m)
{
    SimWorld& w = engine.World();
    if (w.FindPlatform(m.header.id))
        return;
    PendingPlatformState& held = w.pending[m.header.id];
    held.hasCommand = true;
    held.heldCommand = m;
}

void HandleWeaponPresets(SimEngine& engine, const MsgWeaponPresets& m)
{
    SimPlatform* p = engine.World().FindPlatform(m.header.id);
    if (!p)
        return;
    // Handled ahead of the script test because removal needs no doctrine.
    if (m.kind == 5) {
        p->SetRemoved(15);
        return;
    }
    // The other presets are the weapon doctrine's variables.
    DoctrineScript* script = p->doctrine.get();
    if (!script)
        return;
    switch (m.kind) {
    case 1: {
        double course = 0;
        if (script->GetVariable("PreenableCourse", course)) {
            // Brings the sum into 0 to 360. Course 10 turned by -30 gives fmod(340) = 340. Course
            // 10 turned by -400 gives -30, since fmod keeps the sign, and the next line lifts it
            // to 330.
            const double turned = std::fmod(course + m.value + 360.0, 360.0);
            script->SetVariable("PreenableCourse", turned < 0 ? turned + 360.0 : turned);
        }
        break;
    }
    case 3: {
        script->SetVariable("Enabled", 0.0);
        script->SetVariable("RunToEnable", -1.0);
        // The seeker goes quiet; a weapon without a warhead of its own keeps listening.
        const bool keepPassive = p->warhead <= 1;
        // Saves the list's cursor so that a walk already under way over the same sensors is not
        // disturbed. The loop must not return early, or the matching pop would be missed.
        p->sensors.PushCursor();
        p->sensors.Rewind();
        while (Sensor* s = p->sensors.Next())
            if (!(keepPassive && s->kind == Sensor::kPassiveSonar))
                s->SetEnabled(false);
        p->sensors.PopCursor();
        if (p->objectRecord->objectFlags & 0x40)
            p->flags |= SimPlatform::kGuided;
        SendEntityFlag(*p, 0);
        break;
    }
    case 4:
        script->SetVariable("RunToEnable", 0.0);
        break;
    default:
        break;
    }
}

// Creates a platform from what earlier messages left in the pending entry. Without an entry
// nothing is made. The parts are applied in the order state, velocity, command, and then the entry
// is erased.
void HandleApplyRemoteState(SimEngine& engine, const MsgApplyRemoteState& m)
{
    SimWorld& w = engine.World();
    auto it = w.pending.find(m.header.id);
    if (it == w.pending.end())
        return;
    // A copy, so the held parts stay valid whatever the calls below do to the pending map.
    const PendingPlatformState held = it->second;
    EngineLog("Rec'd Ent Msg %d, lag %9.2lf\n", m.header.id, w.clockTime - held.heldState.time);
    // The world time is set to that of the held state before the platform is created, so creation
    // sees the time the state belongs to.
    if (held.hasState)
        w.now = held.heldState.time;
    const bool gameDriven = (m.flags & kCreateGameDriven) != 0;
    SimPlatform* p = SimPlatform::Create(engine, m.entityIndex, m.header.id, gameDriven);
    if (!p)
        return;
    if (gameDriven)
        p->Motion()->Model().StopMirroring();
    DrawWorking(engine, *p);
    p->significance = m.significance;
    p->SetSide(m.side);
    p->SetMissionRole(m.flags & kCreateMissionRoleMask, false);
    if (m.hostId != 0)
        p->AttachToHost(w.FindPlatform(m.hostId));
    ApplyCreationFlags(*p, m.flags);
    w.AddPlatform(p, false);

    PlatformMotion& motion = *p->Motion();
    if (held.hasState) {
        const MsgSetMotionState& s = held.heldState;
        motion.InitMotion(s.x, s.y, s.z, s.heading, s.pitch, s.roll);
    }
    // Must follow InitMotion, which sets the motion state afresh.
    if (held.hasVelocity)
        motion.SetVelocity(held.heldVelocity.vx, held.heldVelocity.vy, held.heldVelocity.vz);
    // Comes after state and velocity because the command reads the weapon's heading and position
    // to steady it and to project targets.
    if (held.hasCommand)
        RunWeaponCommand(*p, held.heldCommand.command);
    w.pending.erase(m.header.id);
    // The held state may lie in the past, so commands are applied up to the present clock time.
    motion.Model().ApplyCommands(w.clockTime);
    if (m.flags & kCreateDiesAtOnce)
        p->Die();
}

// A known platform has its motion model set anew at the message's own time. For an unknown one the
// state is held for HandleApplyRemoteState, and only the latest is kept.
void HandleSetMotionState(SimEngine& engine, const MsgSetMotionState& m)
{
    SimWorld& w = engine.World();
    if (SimPlatform* p = w.FindPlatform(m.header.id)) {
        p->Motion()->Model().Init(m.time, MotionInitOf(m));
        return;
    }
    PendingPlatformState& held = w.pending[m.header.id];
    held.hasState = true;
    held.heldState = m;
}

void HandleSetVelocity(SimEngine& engine, const MsgSetVelocity& m)
{
    SimWorld& w = engine.World();
    if (SimPlatform* p = w.FindPlatform(m.header.id)) {
        MotionModel& model = p->Motion()->Model();
        // The three components and the speed are scheduled for the same time, so they take effect
        // together. The qualified name calls the base class version directly, even where the
        // engine's model overrides it.
        model.MotionModel::ScheduleCommand(m.time, -1.0, MotionChannel::VelX, m.vx, false);
        model.MotionModel::ScheduleCommand(m.time, -1.0, MotionChannel::VelY, m.vy, false);
        model.MotionModel::ScheduleCommand(m.time, -1.0, MotionChannel::VelZ, m.vz, false);
        model.MotionModel::ScheduleCommand(m.time, -1.0, MotionChannel::SetVel, m.speed, false);
        return;
    }
    PendingPlatformState& held = w.pending[m.header.id];
    held.hasVelocity = true;
    held.heldVelocity = m;
}

void HandleMotionCommand(SimEngine& engine, const MsgMotionCommandToEngine& m)
{
    SimPlatform* p = engine.World().FindPlatform(m.header.id);
    if (!p)
        return;
    EngineMotionModel& model = p->Motion()->Model();
    // The command starts before the model's reference time, for example at 98 with a reference of
    // 100. The model is taken to the start time first, so the command is scheduled from there.
    if (m.startTime < model.referenceTime) {
        model.ApplyCommands(m.startTime);
        model.Advance(m.startTime);
    }
    // Channel 0 is not a motion channel but a cancel request, and the value then carries the
    // number of the channel to cancel.
    if (m.channel == 0)
        model.CancelChannel(platform::ToInt32(m.value), m.startTime);
    else
        model.MotionModel::ScheduleCommand(m.startTime, m.duration, m.channel, m.value, false);
}

void HandleRemovePlatform(SimEngine& engine, const MsgRemovePlatform& m)
{
    if (SimPlatform* p = engine.World().FindPlatform(m.header.id))
        engine.World().RemovePlatform(p, false);
}

void HandleSensorControl(SimEngine& engine, const MsgSensorControl& m)
{
    SimPlatform* p = engine.World().FindPlatform(m.header.id);
    Sensor* s = p ? p->FindSensorByRecord(m.sensorRecord) : nullptr;
    if (!s)
        return;
    s->sweepInterval = m.interval;
    // Dates the last sweep one interval back, so the next is due at the message time: time 100 and
    // interval 10 give 90, and 90 + 10 = 100.
    s->lastSweepAt = m.time - m.interval;
    s->SetEnabled(m.on > 0);
    // A position of three zeros means none was sent, and the sensor keeps the one it has.
    if (m.x != 0 || m.y != 0 || m.z != 0) {
        s->position[0] = m.x;
        s->position[1] = m.y;
        s->position[2] = m.z;
    }
}

void HandleHit(SimEngine& engine, const MsgHit& m)
{
    SimPlatform* p = engine.World().FindPlatform(m.header.id);
    if (!p)
        return;
    // The level is total damage in percent, not the damage of this hit. For a mirrored platform
    // the engine works out what is still to be taken; for one the game runs itself, only a level
    // of 100 matters.
    if (p->Motion()->Model().mirroring) {
        EngineLog("got hit with strength %d damage %d \n", m.strength, m.level);
        // At least 1, because the percentage below divides by it.
        const int64_t full = p->objectRecord->strength < 1 ? 1 : p->objectRecord->strength;
        // Categories up to land are worn down in strength, the others in their warhead value.
        const int64_t remaining = p->Category() <= kCategoryLand ? p->strength : p->warhead;
        // Percent already lost: full 200 and remaining 150 give 25. A level of 50 then takes (50 -
        // 25) * 200 / 100 = 50 more.
        const int64_t percent = -((remaining - full) * 100 / full);
        // Wide arithmetic: the game's level is any 32-bit value. A level below the damage already
        // taken heals nothing; one past 100 % takes no more than the platform has.
        const int64_t damage = std::clamp<int64_t>((m.level - percent) * full / 100, 0, full);
        // The clamp to full keeps the value within the range of int, so the cast loses nothing.
        p->TakeDamage(static_cast<int>(damage), m.sourceId, false, 0, 0);
    } else if (m.level == 100) {
        // The game's own platform is destroyed: from now on the engine updates it.
        if (!p->updateEvent)
            p->updateEvent = new PlatformUpdateEvent(engine.Events(), engine.World().now + 1.0, *p);
        p->Die();
    }
}

void HandleCollision(SimEngine& engine, const MsgCollision& m)
{
    SimWorld& w = engine.World();
    SimPlatform* a = w.FindPlatform(m.header.id);
    SimPlatform* b = w.FindPlatform(m.otherId);
    // Called on the first platform's model only, with the other passed in; both must exist.
    if (a && b)
        a->Motion()->Model().ApplyCollision(m.time, &b->Motion()->Model());
}

void HandleTransient(SimEngine& engine, const MsgTransient& m)
{
    SimWorld& w = engine.World();
    const bool persistent = m.flags & kTransientPersistent;
    const bool add = m.flags & kTransientAdd;
    const bool emission = m.flags & kTransientEmission;
    // A nonzero id addresses a platform, and the message is done even when that platform is not
    // found. Id 0 means the world's own list, handled below.
    if (m.header.id != 0) {
        if (SimPlatform* p = w.FindPlatform(m.header.id))
            p->AddTransient(m.transientId, m.value, m.startTime, m.duration, m.level, persistent, add, emission, false);
        return;
    }
    if (!add) {
        // Adding does not look for an existing entry, so several may share an id; removal takes
        // them all.
        std::erase_if(w.transients, [&](const Transient& t) { return t.id == m.transientId; });
        return;
    }
    Transient t;
    t.startTime = m.startTime;
    // A zero duration becomes 5 for a passing transient, while a persistent one keeps its 0.
    t.duration = (m.duration == 0.0 && !persistent) ? 5.0 : m.duration;
    t.id = m.transientId;
    t.value = m.value;
    t.level = m.level;
    t.x = m.x;
    t.y = m.y;
    t.persistent = persistent;
    t.emission = emission;
    w.transients.push_back(t);
}

void HandleSaveRestore(SimEngine& engine, const MsgSaveRestore& m)
{
    // The starting value is also the answer when the message brings no stream.
    int32_t status = WorldSave::kUnreadable;
    if (m.stream && m.save) {
        status = WorldSave::Save(engine, *m.stream, m.sectionTag) ? WorldSave::kDone : WorldSave::kUnreadable;
        if (status != WorldSave::kDone)
            EngineLog("Save: the stream refused the engine's bytes\n");
    } else if (m.stream) {
        // The restoring mark lasts only while the restore reads, or removed platforms would stay
        // findable and new doctrines would never start.
        const std::vector<int32_t> known = AnnouncedPlatformIds(engine);
        // The known ids are collected before this call because the restore changes the world they
        // are read from. They are handed to the announcement afterwards.
        const WorldSave::Result r = WorldSave::Restore(engine, *m.stream, m.sectionTag);
        if (r.Ok() && m.announce)
            AnnounceRestoredWorld(engine, known);
        status = r.status;
        // Cleared after a success too, so the reason of an earlier failure does not linger.
        engine.lastRestoreFailure.clear();
        if (!r.Ok()) {
            engine.lastRestoreFailure = r.reason + " at byte " + std::to_string(r.offset);
            EngineLog("Restore failed: %s\n", engine.lastRestoreFailure.c_str());
        }
    }
    // Reached on every path, so the sender gets an answer to failures as well.
    SendSaveRestoreDone(engine, status);
}

void HandleWeaponCommand(SimEngine& engine, const MsgWeaponCommand& m)
{
    SimWorld& w = engine.World();
    SimPlatform* launcher = w.FindPlatform(m.header.id);
    if (!launcher)
        return;
    const WeaponMount* mount = nullptr;
    // The loop does not stop at a match: if two mounts had the same number, the last would be
    // used.
    for (const auto& candidate : launcher->mounts)
        if (candidate->mountNumber == m.launcher)
            mount = candidate.get();
    if (!mount)
        return;
    // The weapon that mount launched from that store and that still flies.
    SimPlatform* weapon = nullptr;
    // The cursor is saved around the search. The loop is left by break, not return, so that the
    // pop below still runs.
    w.platforms.PushCursor();
    w.platforms.Rewind();
    while (SimPlatform* p = w.platforms.Next())
        if (p->hostId == launcher->engineId && p->launchMountId == mount->mountId &&
            p->launchStoreIndex == m.weaponNumber && !(p->flags & SimPlatform::kRemoved)) {
            weapon = p;
            break;
        }
    w.platforms.PopCursor();
    // Runs after the pop, so the command's own lookups meet the platform list with its cursor
    // restored.
    if (weapon)
        RunWeaponCommand(*weapon, m.command);
}

void HandleMotionDebug(SimEngine& engine, const MsgMotionDebug& m)
{
    SimWorld& w = engine.World();
    SimPlatform* p = w.FindPlatform(m.header.id);
    if (!p)
        return;
    MotionState s;
    // Asks for the state at the message's time, not the present, so both sides are compared at the
    // same instant. The logged values are the engine's minus the game's; the lag is how far world
    // time is past the message.
    p->Motion()->Model().GetState(m.time, s);
    EngineLog("MotionDebug %5d %lf %9.2lf %9.2lf %9.2lf %9.2lf %9.2lf %9.2lf, lag %9.2lf\n", m.header.id, m.time, s.x - m.x,
              s.y - m.y, s.z - m.z, s.speed - m.speed, s.heading - m.heading, s.pitch - m.pitch, w.now - m.time);
}
