// Contact tracks: construction from reports, the update with its error band, observers and
// their doctrines, the lost-track estimate, and the save record.
#include "engine/platforms/Track.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Utils/FastMath.h"
#include "engine/core/DoctrineScript.h"
#include "engine/core/EngineLog.h"
#include "engine/core/EngineUtilities.h"
#include "engine/core/OrderRecord.h"
#include "engine/core/SimEngine.h"
#include "engine/platforms/Formation.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SideCommand.h"
#include "engine/platforms/SideTracks.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/TrackEngagement.h"
#include "engine/platforms/UserCommand.h"
#include "platform/ByteIO.h"
#include "platform/NumericCast.h"
#include "simshared/EngineServices.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/NavMath.h"
#include "simshared/RecordWriter.h"

namespace {

// Shared by all tracks in the process. The constructors advance it but RestoreState does not, so
// after a load it must be set past the restored ids, or a new track could repeat one of them.
int32_t g_nextTrackId = 1;

// Snaps a height within 1e-10 of the surface to exactly 0, so rounding noise does not put a
// surface contact just above or below it.
double Zeroed(double z)
{
    return std::fabs(z) < 1e-10 ? 0.0 : z;
}

} // namespace

int32_t GetNextTrackId()
{
    return g_nextTrackId;
}

void SetNextTrackId(int32_t id)
{
    g_nextTrackId = id;
}

// Falls linearly from 200 at no range to 0 at 50000 m and beyond; a negative range counts as 0. At
// 10000 m it gives 40000 * 200 / 50000 = 160.
int DoctrinePriorityForRange(double range)
{
    const int32_t r = std::min(platform::ToInt32(std::trunc(range)), 50000);
    return static_cast<int>(std::trunc((50000.0 - std::max(r, 0)) * 200 / 50000));
}

// In knots. The -1 for any other category means there is no default, and Integrate then leaves the
// speed as it was.
double DefaultTrackSpeed(int32_t category)
{
    switch (category) {
    case kCategorySub:
        return 8;
    case kCategorySurf:
        return 12;
    case kCategoryAir:
        return 300;
    case kCategoryHelo:
        return 90;
    case kCategoryLand:
    case kCategoryMine:
        return 0;
    case kCategoryWeapon:
        return 36;
    case kCategoryMissile:
        return 600;
    default:
        return -1;
    }
}

namespace {
// GetState is more than a read: on a Track whose platform is known it also copies the platform's
// state into the track's fields, so the range and bearing queries below do so too.
PointXY StatePoint(TrackBase& t)
{
    MotionState s;
    t.GetState(s);
    return PointXY{s.x, s.y, s.z};
}
} // namespace

double TrackBase::RangeTo(TrackBase& other) { return RangeBetweenPoints(StatePoint(*this), StatePoint(other)); }
double TrackBase::RangeToPoint(const PointXY& point) { return RangeBetweenPoints(StatePoint(*this), point); }
// Runs from the other track to this one, the opposite direction to BearingToPoint, which starts at
// this track.
double TrackBase::BearingSeenFrom(TrackBase& other) { return BearingBetweenPoints(StatePoint(other), StatePoint(*this)); }
double TrackBase::BearingToPoint(const PointXY& point) { return BearingBetweenPoints(StatePoint(*this), point); }

void TrackBase::GetWeaponCoverage(int, int32_t sectors[12])
{
    std::copy(std::begin(weaponCoverage), std::end(weaponCoverage), sectors);
}

// Writes the kind, the group, 4 counts, 12 coverage values, 4 zeros, 4 reaches and the tag, 110
// bytes in all. RestoreBase reads the same layout, so the two must change together.
bool TrackBase::SaveBase(SaveStreamInterface& stream, uint16_t tag) const
{
    RecordWriter w(stream);
    w.I32(m_kind);
    w.I32(targetGroup);
    for (int32_t v : weaponCount)
        w.I32(v);
    for (int32_t v : weaponCoverage)
        w.I32(v);
    w.Zeros(4); // the doubles start on 8 bytes
    for (double v : weaponReach)
        w.F64(v);
    w.U16(tag);
    return w.Flush();
}

// Parses the whole block into locals and assigns only at the end, so a short read, another kind or
// a reach that is not finite leaves the fields alone. The closing tag is read but not compared.
bool TrackBase::RestoreBase(SaveStreamInterface& stream)
{
    uint8_t block[4 + kBaseBytes + 2];
    if (stream.Read(block, sizeof block) != 1)
        return false;
    platform::ByteReader r(block, sizeof block);
    if (r.I32() != m_kind)
        return false;
    const int32_t group = r.I32();
    int32_t count[4], coverage[12];
    double reach[4];
    for (int32_t& v : count)
        v = r.I32();
    for (int32_t& v : coverage)
        v = r.I32();
    r.Skip(4);
    for (double& v : reach)
        if (!std::isfinite(v = r.F64()))
            return false;
    targetGroup = group;
    std::copy(std::begin(count), std::end(count), weaponCount);
    std::copy(std::begin(coverage), std::end(coverage), weaponCoverage);
    std::copy(std::begin(reach), std::end(reach), weaponReach);
    return true;
}

// Fills in the state a first report implies, then hands the report to AddReport. That call comes
// last because it runs Update, which already works on the category, position and course set here.
// Either platform may be null.
Track::Track(SimPlatform* own, SimPlatform* t, const DetectionReport& report) : owner(own), tracked(t)
{
    m_kind = kKind;
    trackId = g_nextTrackId++;
    // The links bring word when a platform is destroyed, on which OnLinkNotify clears the pointer.
    // A platform stored without a link would leave it dangling.
    if (owner)
        Link(owner);
    if (tracked) {
        Link(tracked);
        category = tracked->Category();
        MotionState s;
        tracked->GetState(s);
        headingAtLastTurn = s.heading;
    }
    if (owner) {
        GetObserverRecord(*owner);
        // The side link is marked at birth only for an owner that is on the data link, belongs to
        // a side not played by the computer and has a category no higher than land.
        if (owner->Category() <= kCategoryLand && !owner->SideIsComputerPlayed() &&
            (owner->flags & SimPlatform::kOnDataLink))
            flags = kNew | kSideLinked;
        else
            flags = kNew;
    } else {
        flags = kNew;
    }
    SimWorld* w = World();
    const double now = w ? w->now : report.time;
    createdAt = firstSeenAt = lastReportAt = now;
    targetGroup = PlatformTypeGroup(category);
    if (report.sensorFlags & SensorBase::kRange) {
        x = report.contactX;
        y = report.contactY;
    } else {
        // A bearing alone gives no distance, so the contact is placed at a fixed range along the
        // bearing from the sensor. Integrate later pulls it toward the true range as seen from the
        // owner.
        ProjectPoint(report.sensorX, report.sensorY, report.bearing, kBearingOnlyRange, x, y);
    }
    if (report.sensorFlags & SensorBase::kHeight) {
        z = report.contactZ;
    } else if (owner) {
        // With no height reported the contact is taken to be at the owner's height.
        MotionState s;
        owner->GetState(s);
        z = s.z;
    }
    if (report.sensorFlags & SensorBase::kCourse) {
        course = report.course;
    } else if (tracked) {
        MotionState s;
        tracked->GetState(s);
        course = s.heading;
    } else {
        // With neither a reported course nor a platform, the contact is assumed to be heading for
        // the sensor: a bearing of 300 gives 480, which wraps to 120.
        course = std::fmod(report.bearing + 180, 360.0);
    }
    if (report.sensorFlags & SensorBase::kSpeed)
        speed = report.speed;
    AddReport(report, owner ? owner->FindSensorById(report.sensorId) : nullptr);
}

// Takes the parent's picture of the contact with an id of its own. Observers, engagements and
// salvo totals are not copied, and of the reports only the newest comes along. The link to the
// parent clears the pointer when the parent is destroyed.
Track::Track(Track& other) : owner(other.owner), tracked(other.tracked), parent(&other)
{
    m_kind = kKind;
    trackId = g_nextTrackId++;
    if (owner)
        Link(owner);
    if (tracked)
        Link(tracked);
    Link(parent);
    flags = other.flags;
    seenBits = other.seenBits;
    category = other.category;
    strength = other.strength;
    headingAtLastTurn = other.headingAtLastTurn;
    targetGroup = other.targetGroup;
    lastUpdateAt = other.lastUpdateAt;
    firstSeenAt = other.firstSeenAt;
    lastReportAt = other.lastReportAt;
    maxSensorRange = other.maxSensorRange;
    identity = other.identity;
    identifiedSide = other.identifiedSide;
    lastWeaponCategory = other.lastWeaponCategory;
    x = other.x;
    y = other.y;
    z = other.z;
    speed = other.speed;
    course = other.course;
    pitch = other.pitch;
    roll = other.roll;
    lost = other.lost;
    if (!other.reports.empty())
        reports.push_back(other.reports.front());
}

// A track with no owner, observer or report. Since lastUpdateAt is the given time, an update at
// that same time finds no time elapsed and leaves the estimate alone.
Track::Track(SimPlatform* t, double time) : tracked(t)
{
    m_kind = kKind;
    trackId = g_nextTrackId++;
    createdAt = firstSeenAt = lastReportAt = lastUpdateAt = time;
    if (t) {
        category = t->Category();
        targetGroup = PlatformTypeGroup(category);
        Link(t);
    }
}

Track::~Track()
{
    // Set before any doctrine hears of the loss, so a lost-track run that picks a new tactic gets
    // nothing from ApplyTactic and cannot attach itself to a dying track.
    m_closing = true;
    NotifyLinks(kReasonDestroyed);
    // Every observer that still has its platform hears that the track is gone.
    while (!observers.empty()) {
        // Starts from the first record each time round, and the record is erased before its
        // doctrines run, because a run may itself change the observers.
        auto it = observers.begin();
        std::unique_ptr<DoctrineScript> doctrine = std::move(it->second.doctrine);
        SimPlatform* p = it->second.platform;
        observers.erase(it);
        // A platform on its way out runs nothing.
        if (!p || (p->flags & (SimPlatform::kRemoved | SimPlatform::kDead)) || p->engine.World().destroying)
            continue;
        if (p->doctrine)
            p->doctrine->RunLostTrack(*p, this);
        if (doctrine)
            doctrine->RunLostTrack(*p, this);
        // The doctrine may be the very one whose run destroyed this track; in that case it is
        // retired rather than deleted.
        DropDoctrine(std::move(doctrine));
    }
}

// The owner's world comes first, then the tracked platform's. It is null once both are gone, and
// then Update does nothing and GetState projects nothing.
SimWorld* Track::World() const
{
    if (owner)
        return &owner->engine.World();
    if (tracked)
        return &tracked->engine.World();
    return nullptr;
}

void Track::OnLinkNotify(SimObject* sender, int senderKind, int reason)
{
    SimObject::OnLinkNotify(sender, senderKind, reason);
    if (reason != kReasonDestroyed)
        return;
    if (senderKind == SimPlatform::kKind) {
        // A weapon tells from its own destructor, where its fields still stand.
        OnWeaponGone(*static_cast<const SimPlatform*>(sender));
        // The sender is half destroyed: only its address and its id in the records are used.
        for (auto it = observers.begin(); it != observers.end();)
            it = it->second.platform == sender ? observers.erase(it) : std::next(it);
        // Position, speed and course keep their last values, and from here on GetState projects
        // the contact from them.
        if (sender == tracked) {
            tracked = nullptr;
            MarkLost();
        }
        if (sender == owner)
            owner = nullptr;
    }
    if (sender == parent)
        parent = nullptr;
}

// With a known platform this returns its true state and overwrites the track's estimate with it.
// Without one, it returns the last estimate carried forward and leaves the fields alone, so
// repeated calls do not add up.
void Track::GetState(MotionState& s)
{
    if (tracked) {
        tracked->GetState(s);
        x = s.x;
        y = s.y;
        z = s.z;
        speed = s.speed;
        course = s.heading;
        pitch = s.pitch;
        roll = s.roll;
        return;
    }
    s = MotionState{};
    s.x = x;
    s.y = y;
    s.z = z;
    s.speed = speed;
    s.heading = course;
    s.pitch = pitch;
    s.roll = roll;
    SimWorld* w = World();
    // A negative lastUpdateAt means there has been no update yet, so there is nothing to carry
    // forward from.
    const double dt = w && lastUpdateAt >= 0 ? w->now - lastUpdateAt : 0.0;
    // Only x and y are projected; the height stays. At 12 knots, 60 seconds move the contact about
    // 370 m along its course.
    if (dt >= 0.1)
        ProjectPoint(x, y, course, speed * kKnotsToMetresPerSecond * dt, s.x, s.y);
}

void Track::GetWeaponCoverage(int group, int32_t sectors[12])
{
    // The tracked platform's own arcs when it is known; the track's copy otherwise.
    if (tracked)
        tracked->GetWeaponCoverage(group, sectors);
    else
        TrackBase::GetWeaponCoverage(group, sectors);
}

// Keeps the saved flag and the lost field in step. It may be called again, but the trace is
// written just the first time.
void Track::MarkLost()
{
    if (!lost)
        TraceTrack(*this, "lost");
    flags |= kLost;
    lost = true;
}

bool Track::HasReportOfKind(int kind) const
{
    return std::any_of(reports.begin(), reports.end(), [kind](const DetectionReport& r) { return r.sensorKind == kind; });
}

// Updates what is known of the contact, stores the report and runs Update. The steps before the
// push look at the earlier reports only. Without a sensor, the greatest sensor range is simply not
// widened.
void Track::AddReport(const DetectionReport& report, const Sensor* sensor)
{
    constexpr uint32_t kBearingRange = SensorBase::kBearing | SensorBase::kRange;
    if ((report.sensorFlags & kBearingRange) == SensorBase::kBearing) {
        if (!tracked || !(tracked->flags & SimPlatform::kTrackedBySides)) {
            // Range counts as known if an earlier report gave bearing and range, or if another
            // observer gave a bearing, since two bearings cross. With a bearing from platform 5 on
            // record, one from platform 9 is enough; a second one from 5 is not.
            const bool fix = std::any_of(reports.begin(), reports.end(), [&](const DetectionReport& r) {
                const uint32_t f = r.sensorFlags & kBearingRange;
                return f == kBearingRange || (f == SensorBase::kBearing && r.observerId != report.observerId);
            });
            // The bit is cleared as well as set, because reports drop off the end of the list and
            // the one that gave the range may be gone.
            seenBits = fix ? seenBits | SensorBase::kRange : seenBits & ~SensorBase::kRange;
        }
        if (sensor)
            maxSensorRange = std::max(maxSensorRange, static_cast<double>(sensor->rangeCurve.MaxRange()));
    }
    // Newest first: Integrate and Update take the front as the current report, and the one dropped
    // at the limit is the oldest.
    reports.push_front(report);
    if (reports.size() > static_cast<size_t>(kMaxReports))
        reports.pop_back();
    seenBits |= report.sensorFlags & 0x3F;
    if (SimWorld* w = World())
        lastReportAt = w->now;
    Update();
}

// Finds the platform's record or makes one. Only a new record takes the platform's present heading
// and links it, so repeated calls do not disturb the turn count's reference.
TrackObserver& Track::GetObserverRecord(SimPlatform& p)
{
    auto [it, added] = observers.try_emplace(p.engineId);
    TrackObserver& o = it->second;
    if (added) {
        o.platformId = p.engineId;
        o.platform = &p;
        o.track = this;
        MotionState s;
        p.GetState(s);
        o.lastHeading = s.heading;
        Link(&p);
    }
    return o;
}

// Gives null for an unknown id and never adds a record, unlike GetObserverRecord.
TrackObserver* Track::FindObserver(uint16_t id)
{
    auto it = observers.find(id);
    return it == observers.end() ? nullptr : &it->second;
}

// Replaces the observer's tactic, making the observer first if need be. A null or empty name just
// takes the old tactic away.
void Track::ApplyTactic(SimPlatform& p, const char* name, bool)
{
    // A track on its way out takes no tactics; a chain of tactics each choosing the next in its
    // init run ends after a few links instead of recursing without end.
    if (m_closing)
        return;
    TrackObserver& o = GetObserverRecord(p);
    // Kept by value because the record may be erased while the new tactic's init run is under way,
    // after which the reference o must not be used.
    const uint16_t id = o.platformId;
    // The old tactic goes either way: now, or at the end of its own run when it chose this one.
    DropDoctrine(std::move(o.doctrine));
    if (!name || !*name)
        return;
    if (m_tacticChain >= kMaxTacticChain) {
        EngineLog("Track %d: tactic \"%.63s\" not applied, %d chosen in a row\n", trackId, name, m_tacticChain);
        return;
    }
    ++m_tacticChain;
    // Building the doctrine runs its init, which may call ApplyTactic again. If A's init picks B,
    // the inner call stores B before this one resumes; InitChoseTactic is then true and A is let
    // go. The counter is raised just for this span, so it measures nesting, not tactics over time.
    auto doctrine = std::make_unique<DoctrineScript>(p, name, this);
    --m_tacticChain;
    // Its init run may have chosen a further tactic (which now stands) or removed the observer.
    TrackObserver* again = FindObserver(id);
    // A tactic the database does not hold does nothing: none is kept, so none is saved.
    if (again && doctrine->Found() && !doctrine->InitChoseTactic() && !again->doctrine)
        again->doctrine = std::move(doctrine);
}

// Deleting a doctrine in the middle of its run would pull its state from under it, so a running
// one is retired and given up by the pointer. One that is not running is destroyed when the
// parameter goes out of scope.
void Track::DropDoctrine(std::unique_ptr<DoctrineScript> doctrine)
{
    if (doctrine && doctrine->Running()) {
        doctrine->Retire();
        doctrine.release();
    }
}

DoctrineScript* Track::ObserverDoctrine(SimPlatform& p)
{
    TrackObserver* o = FindObserver(p.engineId);
    return o ? o->doctrine.get() : nullptr;
}

// Tells the platform's own doctrine first, then the track's tactic for it. The platform's own
// doctrine hears this even when the platform had no record here.
void Track::RemoveObserver(SimPlatform& p)
{
    auto it = observers.find(p.engineId);
    std::unique_ptr<DoctrineScript> doctrine;
    if (it != observers.end())
        doctrine = std::move(it->second.doctrine);
    if (p.doctrine)
        p.doctrine->RunLostTrack(p, this);
    if (doctrine)
        doctrine->RunLostTrack(p, this);
    // Erased by id, not through the iterator found above, since a lost-track run may already have
    // removed the record. Erasing an absent id does nothing.
    observers.erase(p.engineId);
    DropDoctrine(std::move(doctrine));
}

// Besides the observer and its engagement, this clears the flags of the platform's whole side. The
// range check guards the eight-entry array.
void Track::RemovePlatform(SimPlatform& p)
{
    RemoveObserver(p);
    if (auto it = engagements.find(p.engineId); it != engagements.end())
        engagements.erase(it);
    if (p.side >= 0 && p.side < 8)
        sideFlags[p.side] = 0;
}

bool Track::Watches(const SimPlatform& p)
{
    return FindObserver(p.engineId) || engagements.count(p.engineId);
}

// Tells a submarine's tactic how much this contact matters. Going to comms depth or an unreached
// waypoint gives 0, an order to attack this contact 255, and otherwise the range decides with at
// most 200, so an ordered attack outranks any distance.
void Track::SetDoctrinePriority(TrackObserver& o)
{
    SimPlatform* p = o.platform;
    if (!p || p->Type() != kTypeSub || !o.doctrine)
        return;
    // A platform without a doctrine, or a doctrine without the variable, counts as not flagged.
    auto flagged = [p](const char* name) {
        double v = 0;
        return p->doctrine && p->doctrine->GetVariable(name, v) && v == 1.0;
    };
    // The player's order comes first: an attack on this contact, or a waypoint not yet reached.
    OrderRecord* order = nullptr;
    // The list's cursor is saved and put back, so a caller in the middle of walking the orders
    // keeps its place.
    p->userOrders.PushCursor();
    p->userOrders.Rewind();
    while (OrderRecord* u = p->userOrders.Next())
        if (!(u->flags & OrderRecord::kDead)) {
            order = u;
            break;
        }
    p->userOrders.PopCursor();
    // The target's kind is tested before the cast, as an order may aim at something other than a
    // track.
    const Track* aimedAt =
        order && order->target && order->target->Kind() == kKind ? static_cast<const Track*>(order->target) : nullptr;
    double value;
    if (flagged("OrderedToCommsDepth")) {
        value = 0;
    } else if (order && order->command == kUserEngage && aimedAt &&
               (aimedAt == this || (tracked && aimedAt->tracked == tracked))) {
        value = 255.0;
    } else if (order && order->command == kUserMove) {
        if (!flagged("UserWaypointReached")) {
            value = 0;
        } else {
            // Reached: the order goes and the doctrine hears nothing this time. The mark is taken
            // off the platform's doctrine too, or its next waypoint would count as reached at once.
            o.doctrine->SetVariable("UserWaypointReached", 0.0);
            p->doctrine->SetVariable("UserWaypointReached", 0.0);
            CancelOrder(*p, p->userOrders, order);
            return;
        }
    } else {
        // With no known platform to measure to, the assumed 10000 m gives a priority of 160.
        double range = 10000.0;
        if (tracked) {
            MotionState a, b;
            p->GetState(a);
            tracked->GetState(b);
            range = Range2D(a.x - b.x, a.y - b.y);
        }
        value = DoctrinePriorityForRange(range);
    }
    o.doctrine->SetVariable("DoctrinePriority", value);
}

// Takes in the newest report, then pulls range, speed and course into a band around the truth that
// narrows as the strength grows. Needs at least one report, with the newest at the front.
void Track::Integrate(const MotionState& truth, double trueSpeed)
{
    const DetectionReport& r = reports.front();
    const size_t n = reports.size();
    // A track built from a report already has its position and course from it, so a first report
    // adds just speed and strength.
    if (n == 1) {
        if (r.sensorFlags & SensorBase::kSpeed)
            speed = r.speed;
        else if (const double d = DefaultTrackSpeed(category); d >= 0)
            speed = d;
        strength = r.strength;
    } else if (!(r.sensorFlags & SensorBase::kRange)) {
        // The reports before this one, at most nine of them, weigh in.
        const size_t before = std::min<size_t>(n - 1, 9);
        // A running mean in which the new report counts once. With four reports, a strength of 60
        // so far and a new one of 20, it gives (20 + 3 * 60) / 4 = 50.
        strength = static_cast<uint8_t>((r.strength + before * strength) / std::min<size_t>(n, 10));
    } else {
        if (r.sensorFlags & SensorBase::kSpeed)
            speed = r.speed;
        if (r.sensorFlags & SensorBase::kCourse)
            course = r.course;
        x = r.contactX;
        y = r.contactY;
        if (r.sensorFlags & SensorBase::kHeight)
            z = r.contactZ;
        strength = r.strength;
    }
    // The allowed error as a fraction: strength 80 gives 0.2, strength 100 or more gives 0 and so
    // the exact truth, and strength 0 gives 1.
    const double f = (100 - std::min<int>(strength, 100)) * 0.01;
    if (owner) {
        MotionState o;
        owner->GetState(o);
        // Only the distance from the owner is corrected; the estimated bearing stays. With f at
        // 0.2 and a true range of 10000 m, the estimate is held between 8000 and 12000 m.
        const double r1 = Range2D(x - o.x, y - o.y), r2 = Range2D(truth.x - o.x, truth.y - o.y);
        const double b = BearingTo(x - o.x, y - o.y);
        if (r1 > (1 + f) * r2)
            ProjectPoint(o.x, o.y, b, (1 + f) * r2, x, y);
        else if (r1 < (1 - f) * r2)
            ProjectPoint(o.x, o.y, b, (1 - f) * r2, x, y);
    }
    speed = std::clamp(speed, (1 - f) * trueSpeed, (1 + f) * trueSpeed);
    // The course may be off by 90 degrees times f, so by 18 at f = 0.2. The 360 is added before
    // the remainder because a true heading of 10 would otherwise give -8 instead of 352.
    const double d = AngleDiff(truth.heading, course);
    if (d < -90 * f)
        course = std::fmod(truth.heading - 90 * f + 360, 360.0);
    else if (d > 90 * f)
        course = std::fmod(truth.heading + 90 * f, 360.0);
}

namespace {

// Tells the track's links of its update, platforms in engine-id order: the weapons running at it
// steer in turn, and the link set's address order would change with every restore.
// Only a platform answers an update (every other linked object ignores it), and of platforms
// only a weapon, whose doctrine may then change the world: until one has run, nothing else can
// have changed, so the others are passed over and the link set is not searched again.
bool MayAnswerTrackUpdate(const SimPlatform& p)
{
    const int32_t category = p.Category();
    return (p.flags & SimPlatform::kGuided) || category == kCategoryWeapon || category == kCategoryMissile;
}

void NotifyTrackUpdate(Track& track, const SimWorld& world)
{
    if (!world.MayHoldWeapons())
        return;
    std::vector<SimPlatform*> linked;
    bool anyWeapon = false;
    FlexLL& links = track.Links();
    // The platforms are copied out first, since a weapon that runs may change the link set while
    // it would still be walked.
    links.PushCursor();
    links.Rewind();
    while (auto* o = static_cast<SimObject*>(links.Next()))
        if (o->Kind() == SimPlatform::kKind) {
            auto* p = static_cast<SimPlatform*>(o);
            linked.push_back(p);
            anyWeapon = anyWeapon || MayAnswerTrackUpdate(*p);
        }
    links.PopCursor();
    if (!anyWeapon)
        return;
    std::stable_sort(linked.begin(), linked.end(),
                     [](const SimPlatform* a, const SimPlatform* b) { return a->engineId < b->engineId; });
    bool worldMayHaveChanged = false;
    for (SimPlatform* p : linked) {
        if (!worldMayHaveChanged) {
            if (!MayAnswerTrackUpdate(*p))
                continue;
            // From here on a pointer in the list may be stale, so each later platform must be
            // found in the link set before it is touched.
            worldMayHaveChanged = true;
        } else if (!track.IsLinked(p)) {
            // One that went while an earlier one ran has left the link set.
            continue;
        }
        p->OnLinkNotify(&track, Track::kKind, 0);
    }
}

} // namespace

// Moves the estimate on to the present when time has passed and the platform is known, then runs
// the observers' doctrines. The second half also runs when no time has passed or the tracked
// platform is gone, as long as the owner still gives a world.
void Track::Update()
{
    SimWorld* w = World();
    if (!w)
        return;
    const double now = w->now;
    const double dt = now - lastUpdateAt;
    if (dt > 0 && tracked) {
        MotionState truth;
        // Called by name: the platform's type table is one more line to fetch for each contact.
        tracked->SimPlatform::GetState(truth);
        truth.z = Zeroed(truth.z);
        // A report newer than the last update is merged in. Otherwise the track is carried along
        // its own estimated course and speed, with just the pitch taken from the truth: 10 knots
        // due east and level for 10 seconds adds about 51 m to x.
        if (!reports.empty() && reports.front().time > lastUpdateAt) {
            Integrate(truth, truth.speed);
        } else {
            pitch = truth.pitch;
            const double v = speed * kKnotsToMetresPerSecond;
            const double cosPitch = TableCos(pitch);
            x += v * TableSin(course) * cosPitch * dt;
            y += v * TableCos(course) * cosPitch * dt;
            z += v * TableSin(pitch) * dt;
        }
        lastUpdateAt = now;
        // On the data link, and for a track the side holds, the side's update plans the salvo instead.
        if (owner && !(owner->flags & SimPlatform::kOnDataLink) && !engagements.empty() &&
            !(owner->side >= 0 && owner->side < SimPlatform::kNoSide && w->sideTracks[owner->side].Holds(this))) {
            std::vector<EngagementCandidate> candidates;
            Evaluate(candidates, owner->side);
        }
        // Keeps the estimated height 0.3048 m inside the platform's floor and ceiling. The ceiling
        // is applied last, so it wins where the two limits cross.
        if (const PlatformMotion* m = tracked->Motion()) {
            z = std::max(z, m->floorHeight + 0.3048);
            z = std::min(z, m->ceilingHeight - 0.3048);
        }
        // Measured from the heading at the last counted turn, so a slow turn adds up: from 0, a
        // heading of 30 counts nothing and 50 counts one. A submarine's count goes down, stopping
        // at 0, while other observers' counts go up.
        if (std::fabs(AngleDiff(headingAtLastTurn, truth.heading)) > 45) {
            for (auto& [id, o] : observers) {
                if (o.platform && o.platform->Category() == kCategorySub)
                    o.turnCount = o.turnCount > 0 ? static_cast<uint16_t>(o.turnCount - 1) : 0;
                else
                    ++o.turnCount;
            }
            headingAtLastTurn = truth.heading;
        }
        // Copied on each update so that the track still has the last known figures once the
        // platform is gone.
        std::copy(std::begin(tracked->weaponCount), std::end(tracked->weaponCount), weaponCount);
        std::copy(std::begin(tracked->weaponReach), std::end(tracked->weaponReach), weaponReach);
        // A negative holdUntil means no hold, so one that has run out is put back to -1.
        if (holdUntil >= 0 && now > holdUntil)
            holdUntil = -1.0;
        // Comes after the estimate is complete, so the weapons steer by the new position.
        NotifyTrackUpdate(*this, *w);
    }
    // Observers by key; a doctrine run may remove records, so the walk goes on by key.
    for (uint16_t key = 0;;) {
        auto it = observers.lower_bound(key);
        if (it == observers.end())
            break;
        key = it->first;
        RunObserver(key);
        // Stops before the 16-bit key wraps round to 0, which would start the walk over without
        // end.
        if (key == 0xFFFF)
            break;
        ++key;
    }
}

// The check comes first because RunObserver looks the key up with at(), which throws when it is
// absent.
void Track::RunObserverDoctrine(SimPlatform& platform)
{
    if (FindObserver(platform.engineId))
        RunObserver(platform.engineId);
}

void Track::RunObserver(uint16_t key)
{
    TrackObserver& o = observers.at(key);
    SimPlatform* p = o.platform;
    if (p && p->Category() == kCategorySub) {
        MotionState s;
        p->GetState(s);
        // Here it is the submarine's own turn that raises its count, the opposite of the contact's
        // turn in Update, which lowers it.
        if (std::fabs(AngleDiff(o.lastHeading, s.heading)) > 45) {
            ++o.turnCount;
            o.lastHeading = s.heading;
        }
    }
    if (p && o.doctrine) {
        const bool weapon = p->Type() == kTypeMissile || p->Type() == kTypeTorpedo;
        // A missile or torpedo runs its tactic just for the track at the head of its target list,
        // not for others it happens to observe.
        if (!weapon || p->targets.First() == this) {
            // Set just before the run, so the doctrine sees the priority as it stands now. After
            // the run, o may refer to an erased record.
            SetDoctrinePriority(o);
            o.doctrine->RunOnceFor(*p, this);
        }
    }
    // The run may have removed the observer. One still here on a side has that side classify
    // what it has not classified yet.
    if (const TrackObserver* still = FindObserver(key); still && still->platform && identity < 3)
        if (SideCommand* side = still->platform->engine.World().Side(still->platform->side))
            if (DoctrineScript* classify = side->ClassifyScript())
                classify->RunOnceFor(*still->platform, this);
}

// Writes the base part, the fixed fields, owner and tracked platform, parent, reports,
// engagements, observers and side flags, with a tag between sections. RestoreState reads by
// position, so any change in order or size must be made in both.
bool Track::SaveState(SaveStreamInterface& stream, uint16_t tag) const
{
    if (!SaveBase(stream, tag))
        return false;
    RecordWriter w(stream);
    w.U16(tag);
    w.F64(createdAt);
    w.I32(trackId);
    w.U32(flags);
    w.I32(identifiedSide);
    w.U32(seenBits);
    for (int32_t v : {assignedWarhead, inFlightWarhead, assignedCount, inFlightCount})
        w.I32(v);
    w.U8(salvoComplete);
    w.Zeros(3);
    w.I32(0);
    // The fourth slot holds a fixed 1.0 that the restore reads and passes over; it keeps the later
    // values in their places.
    for (double v : {holdUntil, lastUpdateAt, firstSeenAt, 1.0, lastReportAt, maxSensorRange})
        w.F64(v);
    w.I32(identity);
    w.I32(category);
    w.U8(strength);
    w.Zeros(3);
    w.I32(lastWeaponCategory);
    for (double v : {headingAtLastTurn, x, y, z, speed, course, pitch, roll})
        w.F64(v);
    w.U16(tag);
    // A marker of 1 followed by the id, or -1 alone, so the section's length depends on the
    // marker.
    auto optionalId = [&](const SimPlatform* p) {
        w.I32(p ? 1 : -1);
        if (p)
            w.I32(p->engineId);
    };
    optionalId(owner);
    optionalId(tracked);
    w.U16(tag);
    // The parent is named by its tracked platform, its owner's side and its owner, with -1 for
    // whatever it lacks, rather than by track id.
    if (parent) {
        w.I32(1);
        w.I32(parent->tracked ? parent->tracked->engineId : -1);
        w.I32(parent->owner ? parent->owner->side : -1);
        w.I32(parent->owner ? parent->owner->engineId : -1);
    } else {
        w.I32(-1);
    }
    w.U16(tag);
    w.I32(static_cast<int32_t>(reports.size()));
    for (const DetectionReport& r : reports) {
        uint8_t block[DetectionReport::kSaveBytes];
        r.Save(block);
        w.Raw(block, sizeof block);
    }
    w.U16(tag);
    // Each engaging platform's record, then the weapons it launched that still fly (by id, in
    // id order: the link set is ordered by address).
    w.I32(static_cast<int32_t>(engagements.size()));
    for (const auto& [id, e] : engagements) {
        w.I32(e->platformId);
        w.U8(e->force);
        w.U8(e->priority);
        w.Zeros(2);
        w.I32(e->weaponIndex);
        w.U8(e->launched);
        w.U8(e->saturated);
        w.Zeros(2);
        std::vector<int32_t> weapons;
        FlexLL& links = e->Links();
        // The cursor is saved around the walk, so that saving does not disturb another walk over
        // the same links.
        links.PushCursor();
        links.Rewind();
        while (auto* o = static_cast<SimObject*>(links.Next()))
            if (o->Kind() == SimPlatform::kKind)
                weapons.push_back(static_cast<SimPlatform*>(o)->engineId);
        links.PopCursor();
        std::sort(weapons.begin(), weapons.end());
        w.I32(static_cast<int32_t>(weapons.size()));
        for (int32_t weapon : weapons)
            w.I32(weapon);
        w.U16(tag);
    }
    w.U16(tag);
    w.I32(static_cast<int32_t>(observers.size()));
    for (const auto& [id, o] : observers) {
        w.U16(o.platformId);
        w.Zeros(2);
        w.U16(o.turnCount);
        w.Zeros(2);
        w.F64(o.lastHeading);
        w.U32(o.sensorBits);
        w.Zeros(4);
        w.U16(tag);
        w.I32(o.platform ? 1 : -1);
        if (o.doctrine) {
            // The tactic by name, then its variables as they stand.
            const std::string& name = o.doctrine->Name();
            w.I32(1);
            // The length counts the terminating zero, so a name of five letters is written as 6.
            w.I32(static_cast<int32_t>(name.size() + 1));
            w.Raw(name.data(), name.size());
            w.U8(0);
            // The variables go straight to the stream, so what the writer still holds must be
            // flushed first or the two would land out of order.
            if (!w.Flush() || !o.doctrine->SaveVariables(stream))
                return false;
        } else {
            w.I32(-1);
        }
        w.U16(tag);
    }
    w.U16(tag);
    for (uint8_t f : sideFlags)
        w.U8(f);
    w.U16(tag);
    return w.Flush();
}

// Reads and checks the record into locals before touching the track's own fields, so a refusal
// leaves those alone; the base part is set earlier, by RestoreBase. Tags are read but not
// compared. The world must already hold the platforms, because ids are looked up on the way.
bool Track::RestoreState(SaveStreamInterface& stream, uint16_t, SimWorld& world)
{
    auto read = [&](void* p, uint32_t n) { return stream.Read(p, n) == 1; };
    auto i32 = [&](int32_t& v) {
        uint8_t b[4];
        if (!read(b, 4))
            return false;
        // Low byte first. The top byte is made unsigned before the shift, so that a negative value
        // does not shift into the sign bit of an int.
        v = static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
        return true;
    };
    uint16_t tagValue;
    if (!RestoreBase(stream))
        return false;
    // The fixed fields as SaveState writes them, tag to tag: 180 bytes. The padding and the unused
    // integer are included.
    constexpr uint32_t kFields = 2 + 8 + 4 * 4 + 4 * 4 + 4 + 4 + 6 * 8 + 4 + 4 + 4 + 4 + 8 * 8 + 2;
    uint8_t fields[kFields];
    if (!read(fields, kFields))
        return false;
    platform::ByteReader r(fields, kFields);
    r.Skip(2);
    const double created = r.F64();
    const int32_t id = r.I32();
    const uint32_t f = r.U32();
    const int32_t side = r.I32();
    const uint32_t seen = r.U32();
    int32_t salvo[4];
    for (int32_t& v : salvo)
        v = r.I32();
    const uint8_t complete = r.U8();
    r.Skip(3 + 4);
    double times[6];
    for (double& v : times)
        v = r.F64();
    const int32_t ident = r.I32(), cat = r.I32();
    const uint8_t str = r.U8();
    r.Skip(3);
    const int32_t weaponCat = r.I32();
    double state[8];
    for (double& v : state)
        v = r.F64();
    // One NaN or infinity among the times or the state would spread through the later position
    // arithmetic, so the whole record is refused.
    if (!std::all_of(std::begin(times), std::end(times), [](double v) { return std::isfinite(v); }) ||
        !std::all_of(std::begin(state), std::end(state), [](double v) { return std::isfinite(v); }) ||
        !std::isfinite(created) || !r.Ok())
        return false;
    int32_t has, ownerId = -1, trackedId = -1;
    // An id follows only a marker of 1. With any other value the id stays at -1 and no bytes are
    // taken for it.
    if (!i32(has) || (has == 1 && !i32(ownerId)) || !i32(has) || (has == 1 && !i32(trackedId)) || !read(&tagValue, 2))
        return false;
    int32_t parentIds[3] = {-1, -1, -1};
    if (!i32(has) || (has == 1 && (!i32(parentIds[0]) || !i32(parentIds[1]) || !i32(parentIds[2]))) ||
        !read(&tagValue, 2))
        return false;
    const bool hadParent = has == 1;
    int32_t count;
    // The count is bounded before the loop, so a damaged one can neither overfill the report list
    // nor run a long loop.
    if (!i32(count) || count < 0 || count > kMaxReports)
        return false;
    TrackReports restored;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t block[DetectionReport::kSaveBytes];
        DetectionReport d;
        if (!read(block, sizeof block) || !d.Restore(block))
            return false;
        restored.push_back(d);
    }
    int32_t engagementCount, observerCount;
    if (!read(&tagValue, 2) || !i32(engagementCount) || engagementCount < 0 || engagementCount > 0xFFFF)
        return false;
    // Holds the engagement until the whole record has been accepted. Each is held by pointer, so
    // growth of the vector does not move it.
    struct SavedEngagement {
        TrackEngagement record;
        SimPlatform* platform = nullptr;
        std::vector<SimPlatform*> weapons;
    };
    std::vector<std::unique_ptr<SavedEngagement>> engaged;
    for (int32_t i = 0; i < engagementCount; ++i) {
        uint8_t block[TrackEngagement::kSaveBytes];
        int32_t weaponCount;
        if (!read(block, sizeof block) || !i32(weaponCount) || weaponCount < 0 || weaponCount > 0xFFFF)
            return false;
        auto e = std::make_unique<SavedEngagement>();
        platform::ByteReader b(block, sizeof block);
        e->record.platformId = b.I32();
        e->record.force = b.U8();
        e->record.priority = b.U8();
        b.Skip(2);
        e->record.weaponIndex = b.I32();
        e->record.launched = b.U8();
        e->record.saturated = b.U8();
        // An engaging platform or weapon that the world does not hold refuses the record. Owner,
        // tracked platform and observers are treated more leniently and are simply left out.
        e->platform = world.FindPlatform(e->record.platformId);
        if (!e->platform)
            return false;
        // Engagements are keyed by platform id, so a second one for the same platform would
        // replace the first.
        for (const auto& other : engaged)
            if (other->platform == e->platform)
                return false;
        for (int32_t k = 0; k < weaponCount; ++k) {
            int32_t id;
            if (!i32(id))
                return false;
            SimPlatform* weapon = world.FindPlatform(id);
            if (!weapon)
                return false;
            e->weapons.push_back(weapon);
        }
        if (!read(&tagValue, 2))
            return false;
        engaged.push_back(std::move(e));
    }
    if (!read(&tagValue, 2) || !i32(observerCount) || observerCount < 0 || observerCount > 0xFFFF)
        return false;
    struct SavedObserver {
        uint16_t turns = 0;
        double heading = 0;
        std::unique_ptr<DoctrineScript> doctrine;
    };
    std::map<uint16_t, SavedObserver> seenBy;
    for (int32_t i = 0; i < observerCount; ++i) {
        uint8_t head[24];
        int32_t hasPlatform, hasDoctrine;
        if (!read(head, 24) || !read(&tagValue, 2) || !i32(hasPlatform) || !i32(hasDoctrine) ||
            (hasDoctrine != 1 && hasDoctrine != -1))
            return false;
        std::unique_ptr<DoctrineScript> doctrine;
        if (hasDoctrine == 1) {
            // A bare name of the database's doctrines with its terminating zero; the variables
            // read back are as many as that doctrine declares.
            int32_t length;
            char name[DoctrineScript::kMaxNameLength + 1];
            // A length of 2 is the shortest, one letter and its zero. The last byte must be zero
            // and no earlier one may be, so the stated length and the name's real length agree.
            if (!i32(length) || length < 2 || length > static_cast<int32_t>(sizeof name) ||
                !read(name, static_cast<uint32_t>(length)) || name[length - 1] != 0 ||
                std::memchr(name, 0, static_cast<size_t>(length - 1)))
                return false;
            doctrine = std::make_unique<DoctrineScript>(world, std::string_view(name, static_cast<size_t>(length - 1)));
            // The variables lie next in the stream and their number depends on the doctrine, so
            // without a known doctrine the rest of the record could not be located.
            if (!doctrine->Found() || !doctrine->RestoreVariables(stream))
                return false;
        }
        if (!read(&tagValue, 2))
            return false;
        platform::ByteReader h(head, 24);
        const uint16_t pid = h.U16();
        h.Skip(2);
        const uint16_t turns = h.U16();
        h.Skip(2);
        const double heading = h.F64();
        if (!std::isfinite(heading))
            return false;
        // A record without a platform is still read to its end, to keep the stream in step, and
        // then dropped. If an id comes twice, the later one stands.
        if (hasPlatform == 1)
            seenBy[pid] = {turns, heading, std::move(doctrine)};
    }
    uint8_t tail[2 + 8 + 2];
    if (!read(tail, sizeof tail))
        return false;
    // All reading is done; nothing below refuses the record.
    createdAt = created;
    trackId = id;
    flags = f;
    // The lost field has no place of its own in the record and follows from the flag.
    lost = (f & kLost) != 0;
    identifiedSide = side;
    seenBits = seen;
    assignedWarhead = salvo[0];
    inFlightWarhead = salvo[1];
    assignedCount = salvo[2];
    inFlightCount = salvo[3];
    salvoComplete = complete;
    holdUntil = times[0];
    lastUpdateAt = times[1];
    firstSeenAt = times[2];
    lastReportAt = times[4];
    maxSensorRange = times[5];
    identity = ident;
    category = cat;
    strength = str;
    lastWeaponCategory = weaponCat;
    headingAtLastTurn = state[0];
    x = state[1];
    y = state[2];
    z = state[3];
    speed = state[4];
    course = state[5];
    pitch = state[6];
    roll = state[7];
    reports = std::move(restored);
    std::copy(tail + 2, tail + 10, sideFlags);
    // Linked just as in the constructors, so the track hears when the platform goes.
    if ((owner = world.FindPlatform(ownerId)))
        Link(owner);
    if ((tracked = world.FindPlatform(trackedId)))
        Link(tracked);
    // The parent is not set here. Its ids are kept, together with whether there was one, for
    // finding it later.
    std::copy(std::begin(parentIds), std::end(parentIds), restoreIds);
    restoreParent = hadParent;
    for (const auto& e : engaged) {
        auto& record = engagements[e->record.platformId];
        record = std::make_unique<TrackEngagement>();
        record->platformId = e->record.platformId;
        record->force = e->record.force;
        record->priority = e->record.priority;
        record->weaponIndex = e->record.weaponIndex;
        record->launched = e->record.launched;
        record->saturated = e->record.saturated;
        // The engaging platform is linked to the track, but its weapons to the engagement record,
        // which is where SaveState looks for them.
        Link(e->platform);
        for (SimPlatform* weapon : e->weapons)
            record->Link(weapon);
    }
    for (auto& [pid, value] : seenBy)
        if (SimPlatform* p = world.FindPlatform(pid)) {
            // A new record starts with the platform's present heading, so the saved turn count and
            // heading are written over it afterwards. An observer whose platform is not found is
            // dropped along with its doctrine.
            TrackObserver& o = GetObserverRecord(*p);
            o.turnCount = value.turns;
            o.lastHeading = value.heading;
            o.doctrine = std::move(value.doctrine);
        }
    return true;
}
