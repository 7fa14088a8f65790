// The user commands: identify, shadow, engage, cover, move, transit, hold and cancel orders the
// player gives a platform, each step run through the doctrine tactic kinds at user priorities.
#include "engine/platforms/UserCommand.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "Utils/RandomGenerator.h"
#include "engine/core/DoctrineScript.h"
#include "engine/core/EngineUtilities.h"
#include "engine/core/OrderRecord.h"
#include "engine/core/SimEngine.h"
#include "engine/core/SimWorld.h"
#include "engine/platforms/Formation.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/Sensor.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/TacticKinds.h"
#include "engine/platforms/Track.h"
#include "engine/platforms/TrackEngagement.h"
#include "engine/platforms/WaypointTactic.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/NavMath.h"

namespace {

// Turns player orders into movement, sensor and attack requests, one step at a time.
// IssueUserOrder appends an order to the platform's userOrders, and Execute works on the first of
// them: Handle does what the command asks through the helper tactics, and then a leg is planned
// for whichever order is first by that time. Progress between steps is kept in the flags of the
// order and of the platform, so a step picks up where the last one stopped. An order leaves the
// list only when its case in Handle cancels it.
constexpr double kUserOrderSpeed = 12.0; // knots: a point order of the player's, when none is given

void TraceUser(SimPlatform& p, int32_t command, const char* event)
{
    SimWorld& w = p.engine.World();
    if (!w.trace)
        return;
    char line[96];
    std::snprintf(line, sizeof line, "User id=%d command=%d event=%s", p.engineId, command, event);
    w.trace(line);
}

// Clears the priorities alone: the values stay in the requests, but no longer outrank a new offer.
void ResetUserRequests(SimPlatform& p)
{
    for (TacticRequest* r : {&p.courseRequest, &p.blendedCourseRequest, &p.altCourseRequest, &p.speedRequest,
                             &p.heightRequest, &p.pitchRequest})
        r->priority = 0;
}

// Null for a missing target, a target of another kind and a lost track alike, so callers need one
// test. The kind is checked before the cast, which would otherwise be invalid.
Track* UserTargetTrack(OrderRecord& o)
{
    if (!o.target || o.target->Kind() != Track::kKind)
        return nullptr;
    auto* t = static_cast<Track*>(o.target);
    return (t->flags & Track::kLost) ? nullptr : t;
}

// The weapon's Object record of an Entity index; null when either is missing.
const ObjectRecord* UserWeaponRecord(SimPlatform& p, int32_t entity)
{
    const SimWorld& w = p.engine.World();
    const EntityRecord* e = w.EntityTable().At(entity);
    return e ? w.ObjectTable().At(e->objectIndex) : nullptr;
}

// At a buoy drop point: a passive and an active sonar buoy of the platform's classes go into the
// water under it, 10 m down, listening from there until they expire.
void DropSonarBuoys(SimPlatform& p)
{
    if (p.buoysLeft <= 0)
        return;
    MotionState s;
    p.GetState(s);
    bool made = false;
    for (const int32_t kind : {Sensor::kPassiveSonar, Sensor::kActiveSonar}) {
        Sensor* buoy = Sensor::OfKind(p, kind);
        // A sensor that comes back invalid is still an allocated object, so it is deleted here
        // before the next kind is tried.
        if (buoy->invalid) {
            delete buoy;
            continue;
        }
        buoy->DropAt(s.x, s.y);
        buoy->SetEnabled(true);
        made = true;
    }
    // One drop costs one from the stock whether one buoy or both were made: 4 left becomes 3. When
    // neither could be made nothing is charged.
    if (made)
        --p.buoysLeft;
}

void CarryUserFlag(Tactic& t, const OrderRecord& o)
{
    if (o.flags & UserCommandTactic::kCarryEngagement)
        t.requestFlags |= Tactic::kEngagementFlag;
}

} // namespace

UserCommandTactic::UserCommandTactic()
    : Tactic(225, "ExecuteUserCommand"),
      vid(std::make_unique<Tactic>(225, "userVIDCommand")),
      vidClose(std::make_unique<Tactic>(75, "userVIDCloseCommand")),
      attack(std::make_unique<Tactic>(225, "userAttackCmd")),
      stayOutside(std::make_unique<Tactic>(225, "userAttackStayOutsideWeaponRange")),
      strikeRange(std::make_unique<Tactic>(225, "userAttackCloseToLongestStrikeRange")),
      airPursuit(std::make_unique<Tactic>(225, "userAttackAirToAirPursuit")),
      surveillance(std::make_unique<Tactic>(225, "userSurveillance"))
{
}

// Leaves the order in the list: the caller decides whether to cancel it, advance past it or keep
// it.
void UserCommandTactic::Finish(SimPlatform& p, OrderRecord& o)
{
    // A reached point that stays the only order finishes again each step: told once.
    if (p.flags & SimPlatform::kUserCommandRuns)
        TraceUser(p, o.command, "finish");
    p.flags &= ~SimPlatform::kUserCommandRuns;
    ResetUserRequests(p);
}

void UserCommandTactic::Execute(SimPlatform& p, double stepTime)
{
    OrderRecord* o = p.userOrders.First();
    // A dead order at the head stops the whole step; the orders behind it are not looked at.
    if (!o || (o->flags & (OrderRecord::kDead | kNoLeg)))
        return;
    Activate(&p, nullptr, 0);
    holdTime = 1.0;
    if (o->flags & kCarryEngagement)
        requestFlags |= kEngagementFlag;
    // Done once in an order's life, so requests built up in later steps are not wiped again.
    // Sensor and hold orders leave the requests of the order before them standing, as do all
    // orders when the setting makes speed orders persist.
    if (!(o->flags & kStarted)) {
        o->flags |= kStarted;
        p.flags |= SimPlatform::kUserCommandRuns;
        if (!p.engine.Settings().speedOrdersPersist && o->command != kUserSensor && o->command != kUserHoldA &&
            o->command != kUserHoldB)
            ResetUserRequests(p);
        TraceUser(p, o->command, "start");
    }
    // Read before Handle, which may cancel the order or rewrite its command; the test for holds
    // below needs the command the step began with.
    const int32_t command = o->command;
    if (Handle(p, *o, stepTime) == Outcome::Finish)
        return;
    // The order may have been cancelled or replaced: the leg goes to the first order as it now is.
    OrderRecord* first = p.userOrders.First();
    // Holds have planned and completed their own leg inside Handle, with another hold time, so a
    // second one here would replace it.
    if (first && !(first->flags & kNoLeg) && command != kUserHoldA && command != kUserHoldB) {
        // PlanLeg works on this same tactic, so the priority is saved and put back before the leg
        // is completed.
        const uint8_t keep = activePriority;
        WaypointTactic::PlanLeg(*this, p, p.userOrders);
        activePriority = keep;
        holdTime = 1.0;
        Complete(p);
    }
}

// With e the platform's own engagement range, it keeps its distance when it outranges the track,
// or when it is already closer than half of e. For e = 20000, a track reaching 15000 is avoided at
// any range, one reaching 30000 only inside 10000.
void UserCommandTactic::StayOutsideCheck(SimPlatform& p, Track& t, double e)
{
    if (e > TrackReach(t, p.targetGroup) || t.RangeTo(p) < e / 2) {
        EvaluateStayOutside(*stayOutside, p, t, 0);
    }
}

// Finish ends the step without a leg. Continue lets Execute plan one, even where the order was
// just cancelled, so the order behind a sensor or cancel command gets its leg in the same step.
UserCommandTactic::Outcome UserCommandTactic::Handle(SimPlatform& p, OrderRecord& o, double stepTime)
{
    SimWorld& w = p.engine.World();
    switch (o.command) {
    case kUserVid: {
        Track* t = UserTargetTrack(o);
        if (!t)
            return Outcome::Continue;
        if (t->identity > 3 && t->tracked) {
            // The first step that finds the contact identified only reports it and ends there. The
            // order stays, and with the flag set the next step goes on to the choices below.
            if (!(o.flags & kIdentified)) {
                o.flags |= kIdentified;
                Finish(p, o);
                return Outcome::Finish;
            }
            if (t->identity == 5) {
                CancelOrder(p, p.userOrders, &o);
                Finish(p, o);
                return Outcome::Finish;
            }
            if (p.engine.Settings().airAutoEngageAir) {
                // The order becomes an engage order in place: later steps take the kUserEngage
                // case, and the zero says that no particular weapon was asked for.
                o.command = kUserEngage;
                o.valueAfterFlags = 0;
                o.time = w.now;
                StartAttack(p, o);
                return Outcome::Continue;
            }
            const int32_t weapon = p.SelectWeapon(t, nullptr, 0, false);
            const ObjectRecord* r = UserWeaponRecord(p, weapon);
            // With no weapon to bring to bear there is no range to work from, so the order ends
            // here, whereas an engage order would wait.
            if (!r || r->maxRange == 0) {
                CancelOrder(p, p.userOrders, &o);
                Finish(p, o);
                return Outcome::Finish;
            }
            const double e = p.EngagementRange(t->targetGroup, r->maxRange, r->category);
            CarryUserFlag(*airPursuit, o);
            EvaluateAirPursuit(*airPursuit, p, *t, e, r->maxSpeed);
            // A zero priority means the pursuit made no offer, and closing to strike range takes
            // its place.
            if (airPursuit->activePriority == 0)
                EvaluateStrikeRangeClosest(*strikeRange, p, *t, e, false);
            StayOutsideCheck(p, *t, e);
            return Outcome::Continue;
        }
        // Not identified yet: close on it.
        MotionState own, them;
        p.GetState(own);
        t->GetState(them);
        vid->Activate(&p, t, 0);
        // What an earlier step offered would otherwise ride along in this offer's copies (and
        // their save), which a restored engine's fresh tactic does not have.
        vid->speedValue = 0;
        vid->verticalValue = 0;
        vid->action = kActionRecon;
        vid->group = 8;
        CarryUserFlag(*vid, o);
        // Steers for where the contact will be, from both speeds and its heading, and not for
        // where it is now.
        vid->courseValue = static_cast<int16_t>(
            InterceptCourse(BearingTo(them.x - own.x, them.y - own.y), p.GetSpeedKnots(), them.heading, t->GetSpeedKnots()));
        vid->requestFlags |= kOffersCourse;
        double v = PursuitSpeed(p, PointXY{them.x, them.y, them.z});
        // Submarines are held to 15 knots here: a pursuit speed of 22 is offered as 15, one of 9
        // stays 9.
        if (p.Type() == kTypeSub)
            v = std::min(v, 15.0);
        // Without a positive speed only the course is offered, and the speed is left to other
        // requests.
        if (v > 0) {
            vid->speedValue = static_cast<uint16_t>(std::clamp(v, 0.0, 65535.0));
            vid->requestFlags |= kOffersSpeed;
        }
        OfferIdentifyHeight(*vid, p, *t);
        vid->activePriority = 225;
        vid->Complete(p);
        CarryUserFlag(*vidClose, o);
        EvaluateCloseLowestThreat(*vidClose, p, *t);
        return Outcome::Continue;
    }
    case kUserTrack:
        // A lost contact does not end this order: nothing is offered, and the next step looks
        // again.
        if (Track* t = UserTargetTrack(o); t && t->tracked) {
            CarryUserFlag(*surveillance, o);
            EvaluateSurveillance(*surveillance, p, *t);
        }
        return Outcome::Continue;
    case kUserEngage: {
        Track* t = UserTargetTrack(o);
        // Unlike identifying or shadowing, engaging cannot wait for a track to come back, so the
        // order is cancelled.
        if (!t || t->targetGroup == 9) {
            CancelOrder(p, p.userOrders, &o);
            Finish(p, o);
            return Outcome::Finish;
        }
        const int32_t chosen = o.valueAfterFlags;
        // Both 0 and -1 stand for no choice and let the platform select; another value is the
        // entity index of the weapon the player picked.
        const int32_t weapon = chosen != 0 && chosen != -1 ? chosen : p.SelectWeapon(t, nullptr, 0, false);
        const ObjectRecord* r = UserWeaponRecord(p, weapon);
        // The order is kept, so the attack can start in a later step once a usable weapon turns
        // up.
        if (!r || r->maxRange == 0) {
            o.flags &= ~kClosing;
            return Outcome::Continue;
        }
        const double e = p.EngagementRange(t->targetGroup, r->maxRange, r->category);
        CarryUserFlag(*airPursuit, o);
        const bool inside = EvaluateAirPursuit(*airPursuit, p, *t, e, r->maxSpeed);
        bool closing;
        // Whichever tactic made the offer tells whether the platform is still closing: the pursuit
        // by its return value, the strike range tactic by having anything left to offer.
        if (airPursuit->activePriority != 0) {
            closing = !inside;
        } else {
            CarryUserFlag(*strikeRange, o);
            EvaluateStrikeRangeClosest(*strikeRange, p, *t, e, true);
            closing = strikeRange->activePriority != 0;
        }
        o.flags = closing ? (o.flags | kClosing) : (o.flags & ~kClosing);
        // Runs in each step in which the platform is not closing, so the attack is offered again
        // for as long as the order lasts.
        if (!closing)
            StartAttack(p, o);
        StayOutsideCheck(p, *t, e);
        return Outcome::Continue;
    }
    case kUserReturnToBase:
        ResetUserRequests(p);
        CancelOrder(p, p.userOrders, &o);
        Finish(p, o);
        p.ReleaseOrderLinks();
        return Outcome::Finish;
    case kUserCover: {
        Track* t = UserTargetTrack(o);
        if (!t || !t->tracked) {
            CancelOrder(p, p.userOrders, &o);
            Finish(p, o);
            return Outcome::Finish;
        }
        // The jammers go to the masthead and point at the contact's platform.
        MotionState own, aim;
        p.GetState(own);
        t->tracked->GetState(aim);
        const double mastZ = own.z + (p.Motion() ? p.Motion()->topHeight : 0.0);
        const double azimuth = BearingTo(aim.x - own.x, aim.y - own.y);
        // BearingTo is given height and ground distance in place of x and y, which yields the
        // angle above the horizon. A contact below the mast comes out just under 360 and is folded
        // to a negative angle: 354 becomes -6.
        double elevation = BearingTo(aim.z - mastZ, Range2D(aim.x - own.x, aim.y - own.y));
        if (elevation > 180)
            elevation -= 360;
        // Negative until a jammer is found, then the shortest of their ranges, so that the station
        // chosen suits all of them: 30000 and 20000 give 20000.
        double range = -1;
        // Next moves the list's own cursor, so it is saved around the walk for a caller that may
        // be in the middle of one.
        p.sensors.PushCursor();
        p.sensors.Rewind();
        while (Sensor* s = p.sensors.Next())
            if (s->kind == Sensor::kJammer) {
                s->position[0] = own.x;
                s->position[1] = own.y;
                s->position[2] = mastZ;
                s->pointingAzimuth = azimuth;
                s->pointingElevation = elevation;
                const double r = s->rangeCurve.MaxRange();
                range = range < 0 ? r : std::min(range, r);
            }
        p.sensors.PopCursor();
        if (range >= 0) {
            EvaluateStrikeRangeClosest(*strikeRange, p, *t, range, true);
            // Once close enough, the platform is kept from drifting too near: with a range of
            // 20000 it stays outside 15000.
            if (strikeRange->activePriority == 0)
                EvaluateStayOutside(*stayOutside, p, *t, 0.75 * range);
        } else {
            EvaluateAirPursuit(*airPursuit, p, *t, 1828.8, 0);
        }
        return Outcome::Continue;
    }
    case kUserScram:
    case kUserMove:
    case kUserRescue:
        if (!IsReached(o, stepTime))
            return Outcome::Continue;
        if (p.userOrders.Count() == 1) {
            // A plane cannot stop at its last point, so it slows to its low speed band and circles
            // the box that Step lays out. Other types stop, and the order stays with speed 0.
            if (p.Type() == kTypePlane) {
                if (PlatformMotion* m = p.Motion())
                    m->OrderSpeed(m->speedBandLow, 0.0);
                Step(p, o);
            } else {
                if (PlatformMotion* m = p.Motion())
                    m->OrderSpeed(0.0, 0.0);
                o.Speed() = 0;
                o.flags |= OrderRecord::kSpeedOrdered;
                const SideCommand* side = w.Side(p.side);
                // Only a submarine with a doctrine, on a side that exists and is not played by the
                // computer, has its script told.
                if (p.Type() == kTypeSub && side && !side->computerPlayer && p.doctrine)
                    p.doctrine->SetVariable("UserWaypointReached", 1.0);
            }
        } else if (o.flags & kCyclic) {
            // Cyclic orders are advanced and not cancelled, which is what keeps a plane going
            // round the box from Step.
            AdvanceOrders(p.userOrders);
        } else {
            CancelOrder(p, p.userOrders, &o);
        }
        Finish(p, o);
        return Outcome::Finish;
    case kUserReturnToStation: {
        ResetUserRequests(p);
        p.userOrders.PushCursor();
        p.userOrders.Rewind();
        while (OrderRecord* e = p.userOrders.Next()) {
            // Orders are marked and not removed during the walk; Execute ignores a dead one at the
            // head. The link has to be undone before the pointer is cleared, since Unlink needs
            // it.
            e->flags |= OrderRecord::kDead;
            if (e->target)
                e->Unlink(e->target);
            e->target = nullptr;
            e->valueAfterFlags = 0;
        }
        p.userOrders.PopCursor();
        p.replanUserOrders = true;
        Finish(p, o);
        return Outcome::Finish;
    }
    case kUserSensor:
        // An unknown sensor name changes nothing, and the order is used up all the same.
        if (Sensor* s = p.FindSensorByName(o.targetText.c_str()))
            s->SetEnabled(o.valueAfterFlags != 0);
        CancelOrder(p, p.userOrders, &o);
        return Outcome::Continue;
    case kUserHoldA:
    case kUserHoldB:
        WaypointTactic::PlanLeg(*this, p, p.userOrders);
        // Set after PlanLeg, so the hold goes out at the tactic's base priority whatever the
        // planning left there.
        activePriority = priority;
        holdTime = 0.0; // held until a higher priority takes it
        Complete(p);
        return Outcome::Continue;
    case kUserCancel:
        CancelOrder(p, p.userOrders, &o);
        return Outcome::Continue;
    case kUserTransit: {
        // The world's waypoint tactic flies the platform's own currentOrders; this order lasts
        // until none of those are left.
        if (auto* route = dynamic_cast<WaypointTactic*>(w.tactics[WaypointTactic::kWorldIndex].get()))
            route->Execute(p, stepTime);
        if (!p.currentOrders || p.currentOrders->Count() == 0) {
            Finish(p, o);
            return Outcome::Finish;
        }
        return Outcome::Continue;
    }
    default:
        if (!IsReached(o, stepTime))
            return Outcome::Continue;
        if (o.kind == 1 || o.kind == 4) {
            AdvanceOrders(p.userOrders);
        } else if (o.kind == kPointRandom) {
            RandomGenerator* r = p.engine.Random();
            // Without a generator both fractions are 0.5, the middle of the search area. With x
            // limits 1000 and 5000, a draw of 0.25 gives 2000.
            const double u = r ? RandomScaled(*r, 1.0) : 0.5, v = r ? RandomScaled(*r, 1.0) : 0.5;
            o.X() = p.searchArea[0] + u * (p.searchArea[2] - p.searchArea[0]);
            o.Y() = p.searchArea[1] + v * (p.searchArea[3] - p.searchArea[1]);
            if (p.Type() == kTypeHelo && p.doctrine)
                p.doctrine->SetVariable("WaypointReached", 1.0);
        } else if (o.kind == kPointBuoyDrop) {
            // Changed before the list moves on, so that coming back to this point does not drop
            // buoys again.
            o.kind = kPointStation;
            DropSonarBuoys(p);
            AdvanceOrders(p.userOrders);
        }
        return Outcome::Continue;
    }
}

void UserCommandTactic::StartAttack(SimPlatform& p, OrderRecord& order)
{
    Track* t = UserTargetTrack(order);
    if (!t || t->targetGroup == 9)
        return;
    attack->Activate(&p, t, 1);
    attack->action = kActionEngage;
    // Falls back to the base priority when this tactic has no active one, as a zero would also
    // skip the salvo planning below.
    attack->activePriority = activePriority ? activePriority : priority;
    if (order.valueAfterFlags != 0)
        attack->group = 8;
    CarryUserFlag(*attack, order);
    // For an attack this field carries the chosen weapon's entity and not a course; -1 leaves the
    // choice open.
    attack->courseValue = order.valueAfterFlags != 0 ? order.valueAfterFlags : -1;
    attack->Complete(p);
    // A side the engine plays fires in its side update; the player's own side has none, so the
    // order plans the salvo itself.
    const SideCommand* side = p.engine.World().Side(p.side);
    if (attack->activePriority != 0 && (!side || !side->computerPlayer)) {
        std::vector<EngagementCandidate> candidates;
        // The list is not read afterwards; the call is made for the planning it does.
        t->Evaluate(candidates, p.side);
    }
}

// Replaces a reached point by a cyclic square around it, 18288 m on a side, reusing the order as
// one corner and copying it for the other three.
void UserCommandTactic::Step(SimPlatform& p, OrderRecord& order)
{
    // Taken before anything is changed, because the order's own point is overwritten at the end.
    const double x = order.X(), y = order.Y();
    const double speed = p.Motion() ? p.Motion()->speedBandLow : 0;
    const double corners[3][2] = {{x + 9144, y + 9144}, {x + 9144, y - 9144}, {x - 9144, y - 9144}};
    // The order must outlive its removal, as it is copied below and put back as the first corner.
    p.userOrders.Remove(&order, false);
    for (const auto& c : corners) {
        OrderRecord* copy = order.CopyFrom();
        copy->X() = c[0];
        copy->Y() = c[1];
        copy->command = kUserMove;
        copy->flags |= kCyclic | OrderRecord::kSpeedOrdered;
        copy->Speed() = speed;
        // Each one goes to the front, so the corners are flown in reverse. Around (0, 0) the list
        // ends up as (-9144, 9144), (-9144, -9144), (9144, -9144), (9144, 9144).
        p.userOrders.Prepend(copy);
    }
    order.X() = x - 9144;
    order.Y() = y + 9144;
    order.command = kUserMove;
    order.flags |= kCyclic | OrderRecord::kSpeedOrdered;
    order.Speed() = speed;
    p.userOrders.Prepend(&order);
}

// Returns -1 for anything it does not know, which IssueUserOrder then refuses. Letter case does
// not matter.
int32_t UserCommandFromWord(const char* word)
{
    if (!word || !*word)
        return -1;
    static const struct {
        const char* word;
        int32_t code;
    } kWords[] = {
        {"VID", kUserVid},
        {"TRACK", kUserTrack},
        {"ENGAGE", kUserEngage},
        {"RETURNTOBASE", kUserReturnToBase},
        {"COVER", kUserCover},
        {"SCRAM", kUserScram},
        {"RETURNTOSTATION", kUserReturnToStation},
        {"MOVE", kUserMove},
        {"TRANSIT", kUserTransit},
        {"RESCUE", kUserRescue},
    };
    for (const auto& w : kWords)
        if (SameIgnoringCase(word, w.word))
            return w.code;
    char* end = nullptr;
    const long n = std::strtol(word, &end, 10);
    // The whole word must be a number from 1 to 17: "8" gives 8, while "8x", "0" and "18" give -1.
    return (*end == '\0' && n >= 1 && n <= 17) ? static_cast<int32_t>(n) : -1;
}

// Fails only for an unknown platform or a negative command. A target that cannot be found still
// gives an order, without a target, and true; Handle deals with that when its turn comes.
bool IssueUserOrder(SimEngine& engine, int32_t platformId, int32_t command, bool hasPoint, double x, double y,
                    int32_t targetId, int32_t weaponEntity)
{
    SimWorld& w = engine.World();
    SimPlatform* p = w.FindPlatform(platformId);
    if (!p || command < 0)
        return false;
    auto* o = new OrderRecord(p);
    o->command = command;
    o->kind = 11;
    o->time = w.now;
    // The meaning depends on the command: the weapon's entity for an engage order, on or off for a
    // sensor order.
    o->valueAfterFlags = weaponEntity;
    o->flags = OrderRecord::kHeightAsHeight;
    if (hasPoint) {
        o->X() = x;
        o->Y() = y;
        o->flags |= OrderRecord::kPointOrdered | OrderRecord::kSpeedOrdered;
        const double now = p->GetSpeedKnots();
        // Keeps the present speed in whole knots, 17.8 becoming 17; a platform at 1 knot or less
        // gets the default of 12, as it would otherwise hardly move.
        o->Speed() = now > 1.0 ? std::trunc(now) : kUserOrderSpeed;
    }
    if (targetId >= 0) {
        Track* t = p->FindTargetEntry(static_cast<uint16_t>(targetId));
        // The platform's own entries come first, then its side's tracks. The bounds test keeps a
        // platform without a side from indexing outside sideTracks.
        if (!t && p->side >= 0 && p->side < SimPlatform::kNoSide)
            t = w.sideTracks[p->side].FindOf(static_cast<uint16_t>(targetId));
        if (t) {
            o->target = t;
            o->Link(t);
        }
    }
    // Goes behind the orders already waiting, so it does not run until those ahead of it have left
    // or moved on.
    p->userOrders.Append(o);
    return true;
}
