// Masts and trailed cables of the own ship, and the mission's list of them.
#include "Velmora/simclient/Mast.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Utils/FastMath.h"
#include "Velmora/simclient/SaveFields.h"
#include "Velmora/simclient/TimedEvent.h"
#include "simshared/EngineServices.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/NavMath.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

// Works out a mast's position from time instead of moving it frame by frame: a command sets a
// state and an end time, and the extension follows from the time left. Update looks for what
// breaks a mast and times a cable's run-out anew by the boat's speed. A cable's shape is a row of
// points, index 0 its far end, drawn along behind the boat. MastManager makes masts on demand from
// their records and saves and restores them. The delayed speed check and its mast point at each
// other, and whichever goes first clears the link.
constexpr double kKnotsToMs = 2000.0 * 0.9144 / 3600.0;
constexpr int32_t kMaxCablePoints = 100000;

std::unique_ptr<MastManager> g_masts;

} // namespace

// Breaks the mast when, 10 s after the boat first went too fast, it still does.
class MastSpeedCheck final : public TimedEvent {
public:
    MastSpeedCheck(Mast& mast, double due) : TimedEvent(kMastSpeedCheck, due, 0), m_mast(&mast) {}
    ~MastSpeedCheck() override
    {
        if (m_mast && m_mast->m_speedCheck == this)
            m_mast->m_speedCheck = nullptr;
    }
    void Fire() override
    {
        // Both values are copied because the event deletes itself before the mast is told. Its
        // destructor has then already cleared the mast's pointer, so CheckSpeed does not run with
        // a pointer to a dead event.
        const double due = DueTime();
        Mast* mast = m_mast;
        Unlink();
        delete this;
        if (mast)
            mast->CheckSpeed(due);
    }
    void Forget() { m_mast = nullptr; }
    bool SaveOwner(SaveOut& o) const override
    {
        // An event whose mast is gone has no owner to name and reports failure.
        if (!m_mast)
            return false;
        o.I32(m_mast->MastId);
        return true;
    }

private:
    Mast* m_mast;
};

// Feet become yards, then metres, and the fraction is cut off: 100 feet are 30.48 m and give 30.
int16_t MastLengthMetres(const MastRecord& r) { return static_cast<int16_t>(r.lengthFeet * (1.0 / 3.0) * 0.9144); }

Mast::Mast(int32_t mastId, const MastRecord* r, const MastWorld& world) : m_world(world)
{
    // Without a record not even MastId is set, which is why the loading code assigns it after
    // construction.
    if (!r)
        return;
    MastId = mastId;
    std::memcpy(Name, r->name, std::min(sizeof Name - 1, sizeof r->name));
    // A knot counts here as 2000 yards an hour, about 0.508 m/s, so 10 knots become 5.08.
    FloatSpeed = r->floatSpeed * kKnotsToMs;
    SinkSpeed = r->sinkSpeed * kKnotsToMs;
    SegmentLength = r->segmentLength;
    OffsetX = std::isfinite(r->baseX) ? r->baseX : 0.0f;
    OffsetY = std::isfinite(r->baseY) ? r->baseY : 0.0f;
    OffsetZ = std::isfinite(r->baseZ) ? r->baseZ : 0.0f;
    MastKind = r->kind;
    MaxSpeed = r->maxSpeed;
    Length = MastLengthMetres(*r);
    TravelTime = r->raiseTime;
    // A cable without segments has no points to lay out.
    if ((MastKind == kTowed || MastKind == kFloating) && SegmentLength > 0 && Length > 0)
        CablePoints.resize(static_cast<size_t>(Length / SegmentLength + 1));
}

Mast::~Mast()
{
    if (m_speedCheck) {
        // The event must forget the mast first, or its destructor would reach back into the object
        // being destroyed.
        m_speedCheck->Forget();
        delete m_speedCheck;
    }
}

int32_t Mast::GetState(double t, double* left)
{
    // The state does not change when the travel ends. A mast on its way in is already kLowered,
    // and only the time left tells it from one that has arrived.
    if (left)
        *left = std::clamp(EndTime - t, 0.0, std::max(TravelTime, 0.0));
    return StateValue;
}

double Mast::GetExtension(double t)
{
    double left = 0;
    GetState(t, &left);
    // With Length 30, TravelTime 10 and 4 s left, a rising mast stands at 30 * 6 / 10 = 18 and a
    // sinking one at 30 * 4 / 10 = 12. At rest the stored Extension counts. A damaged mast matches
    // neither case and gives 0.
    double e = 0;
    if (StateValue == kLowered)
        e = left == 0 || TravelTime <= 0 ? Extension : Length * left / TravelTime;
    else if (StateValue == kRaised)
        e = left == 0 || TravelTime <= 0 ? Extension : Length * (TravelTime - left) / TravelTime;
    // std::clamp needs its upper bound at or above the lower one, so a negative Length is taken as
    // 0.
    return std::clamp(e, 0.0, static_cast<double>(std::max<int16_t>(Length, 0)));
}

bool Mast::IsOut(double t)
{
    double left = 0;
    const int32_t s = GetState(t, &left);
    return s == kRaised || (s == kLowered && left > 0);
}

void Mast::FreezeExtension(double t)
{
    // Callers set EndTime to now right after this, and GetExtension then reads Extension. The
    // position in mid-travel therefore has to be stored while the old EndTime still stands. A
    // finished travel has nothing to store.
    if (t >= EndTime || TravelTime <= 0)
        return;
    if (StateValue == kLowered)
        Extension = (EndTime - t) * Length / TravelTime;
    else if (StateValue == kRaised)
        Extension = (TravelTime - (EndTime - t)) * Length / TravelTime;
}

void Mast::Expose(bool shown)
{
    if (MastKind != kHull)
        return;
    // An id of 0 means nothing is shown, so repeated calls launch once, and a launch that returned
    // 0 is tried again at the next call.
    if (shown && ExposureLaunchId == 0 && m_world.launch) {
        ExposureLaunchId = m_world.launch(0, 5, true, false);
    } else if (!shown && ExposureLaunchId != 0) {
        if (m_world.recover)
            m_world.recover(ExposureLaunchId);
        ExposureLaunchId = 0;
    }
}

void Mast::Break(double t)
{
    EndTime = t;
    StateValue = kDamaged;
    // A broken mast shows nothing above the water.
    Expose(false);
    // The sound is left out once the boat's own damage has reached 100; without a damage hook it
    // is made.
    if (m_world.mastSound && (!m_world.ownDamage || m_world.ownDamage() < 100))
        m_world.mastSound(MastId);
}

// Returns the seconds the travel will take, or 0 when nothing moves. Damage is final for commands:
// a damaged mast answers each of them with its sound alone.
double Mast::SetState(double t, int32_t command, bool)
{
    if (StateValue == kDamaged) {
        if (m_world.mastSound && (!m_world.ownDamage || m_world.ownDamage() < 100))
            m_world.mastSound(MastId);
        return 0.0;
    }
    switch (command) {
    case kStop:
        // Only a moving mast is touched, so a stop does not turn one at rest in the lowered
        // position into a raised one.
        if (t < EndTime) {
            FreezeExtension(t);
            StateValue = kRaised; // a stopped mast holds where it is
        }
        EndTime = t;
        return 0.0;
    case kLower: {
        double result = 0;
        // A repeated order returns the time still left and does not start the travel again.
        if (StateValue == kLowered) {
            result = std::max(EndTime - t, 0.0);
        } else {
            // The order matters: the position is frozen with the old end time, and EndTime = t
            // then makes GetExtension return that frozen value. A mast at 15 of 30 with a
            // TravelTime of 10 needs 5 s to come in.
            FreezeExtension(t);
            EndTime = t;
            StateValue = kLowered;
            result = Length > 0 ? GetExtension(t) * TravelTime / Length : 0.0;
            EndTime = t + result;
        }
        // This is the resting value for the end of the travel, so it may be set only after
        // GetExtension has used the frozen one.
        Extension = 0;
        Expose(false);
        if (MastKind == kTowed && m_world.towedArray)
            m_world.towedArray(false);
        return result;
    }
    case kRaise: {
        FreezeExtension(t);
        EndTime = t;
        StateValue = kRaised;
        // Read before Extension becomes the full length, or the mast would seem to be up already.
        const double e = GetExtension(t);
        Extension = Length;
        // A cable runs out at the boat's speed from the first second, not at the record's pace
        // until the next frame's update. (One whose record streams it at once still does.)
        MotionState own;
        if ((MastKind == kTowed || MastKind == kFloating) && Length > 0 && TravelTime > 0 && m_world.ownState &&
            m_world.ownState(t, own))
            TravelTime = Length / std::max(own.speed, 0.01);
        // Only the part still missing takes time: from 12 of 30 with a TravelTime of 10 this is 18
        // * 10 / 30 = 6 s.
        const double result = Length > 0 ? (Length - e) * TravelTime / Length : 0.0;
        EndTime = t + result;
        Expose(true);
        if (MastKind == kTowed && m_world.towedArray)
            m_world.towedArray(true);
        return result;
    }
    case kDamage: Break(t); return 0.0;
    default: return 0.0;
    }
}

void Mast::SetStateNow(double t, int32_t state, bool)
{
    // Puts the mast at the end of its travel at once, with no time left to run. Unlike SetState it
    // does not ask whether the mast is damaged.
    EndTime = t;
    StateValue = state;
    if (state != kRaised) {
        Extension = 0;
        Expose(false);
        return;
    }
    Extension = Length;
    Expose(true);
    if (CablePoints.empty())
        return;
    MotionState own;
    if (!m_world.ownState || !m_world.ownState(t, own))
        return;
    const int32_t n = SegmentCount(t);
    double x = 0, y = 0;
    // Each point starts at one spot astern, 1000 m beyond the cable's length. UpdateCable then
    // draws them in towards the boat along a straight line.
    ProjectPoint(own.x, own.y, std::fmod(own.heading + 180.0, 360.0), n * static_cast<double>(SegmentLength) + 1000.0, x, y);
    for (SensorPosition& p : CablePoints)
        p = {x, y, own.z, 0, 0};
    UpdateCable(t);
}

int32_t Mast::SegmentCount(double t)
{
    if (SegmentLength <= 0)
        return 0;
    // Only whole segments count: 100 m out in segments of 30 m are 3.
    return static_cast<int32_t>(GetExtension(t) / SegmentLength);
}

double Mast::GetTipHeight()
{
    const double t = Now();
    // With less than one segment out the far end has no place of its own yet, and the height of
    // the mounting point is used.
    if (!CablePoints.empty() && SegmentCount(t) >= 1)
        return CablePoints[0].z;
    MotionState own;
    if (m_world.ownState && m_world.ownState(t, own))
        return own.z + OffsetZ;
    return OffsetZ;
}

void Mast::CorrectPosition(double t, SensorPosition& p)
{
    if (MastKind == kHull) {
        p.x += OffsetX;
        p.y += OffsetY;
        p.z += GetExtension(t) + OffsetZ;
        return;
    }
    // For a cable the given position is replaced by that of its far end. If there are no points it
    // stays as it came.
    UpdateCable(t);
    if (CablePoints.empty())
        return;
    const SensorPosition& end = CablePoints[0];
    p.x = end.x;
    p.y = end.y;
    p.z = end.z;
    // The direction comes from the two outermost points. With fewer than two segments out, the
    // caller's heading and pitch stay.
    if (SegmentCount(t) >= 2) {
        const SensorPosition& next = CablePoints[1];
        p.heading = BearingTo(end.x - next.x, end.y - next.y);
        double pitch = std::atan2(end.z - next.z, Range2D(end.x - next.x, end.y - next.y)) * kNavRadToDeg;
        if (pitch > 180)
            pitch -= 360;
        p.pitch = pitch;
    }
}

void Mast::UpdateCable(double t)
{
    // A cable never laid out (update time 0) is laid out whatever the time.
    if (CablePoints.empty() || (t == CableUpdateTime && CableUpdateTime != 0))
        return;
    // n is the index of the point at the boat, capped at the last one. With 4 points and 3
    // segments out the boat is at 3; with 1 segment out it is at 1. The far end is at 0 either
    // way.
    const int32_t n = std::min(SegmentCount(t), static_cast<int32_t>(CablePoints.size()) - 1);
    MotionState own;
    if (n <= 0 || !m_world.ownState || !m_world.ownState(t, own))
        return;
    double left = 0;
    const bool payingOut = GetState(t, &left) == kRaised && left > 0;
    // While the cable runs out, the part of a segment not yet complete moves the base aft. With 70
    // m out in 30 m segments that is 10 m, so the cable grows smoothly instead of in steps of 30
    // m.
    double bx = OffsetX, by = OffsetY - (payingOut ? std::fmod(GetExtension(t), SegmentLength) : 0.0), bz = OffsetZ;
    RotatePoint(bx, by, bz, own.heading, own.pitch, own.roll, false);
    const SensorPosition base{own.x + bx, own.y + by, own.z + bz, own.heading, own.pitch};
    const bool fresh = CableUpdateTime == 0;
    const double dt = t - CableUpdateTime;
    CablePoints[static_cast<size_t>(n)] = base;
    // With its point on the base too, the first segment finds it lying on its neighbour and so
    // starts out straight astern.
    CablePoints[static_cast<size_t>(n - 1)] = base;
    const double seg = SegmentLength;
    // Goes from the boat outwards, because each point is placed one segment from a neighbour that
    // has already moved in this pass. It keeps its old bearing from there, which makes the cable
    // follow the boat round a turn.
    for (int32_t k = 1; k <= n; ++k) {
        SensorPosition& p = CablePoints[static_cast<size_t>(n - k)];
        const SensorPosition& q = CablePoints[static_cast<size_t>(n - k + 1)];
        const SensorPosition old = p;
        // A point never laid out, or lying on its neighbour, trails straight astern.
        double bearing = std::fmod(own.heading + 180.0, 360.0);
        if (!fresh && Range2D(old.x - q.x, old.y - q.y) > 1e-6)
            bearing = BearingTo(old.x - q.x, old.y - q.y);
        double dz = fresh ? 0.0 : std::clamp(old.z - q.z, -seg, seg);
        // What the height difference leaves of the segment goes into the horizontal, so the
        // spacing stays one segment: 30 m with a drop of 18 m leaves 24 m.
        const double horizontal = std::sqrt(std::max(seg * seg - dz * dz, 0.0));
        ProjectPoint(q.x, q.y, bearing, horizontal, p.x, p.y);
        double sink = 0;
        // A point slower than FloatSpeed sinks, and faster the farther it is from the boat.
        // Halfway along the cable at half of FloatSpeed it sinks at a quarter of SinkSpeed.
        if (!fresh && dt > 0 && FloatSpeed > 0) {
            const double speed = Range2D(p.x - old.x, p.y - old.y) / dt;
            if (speed < FloatSpeed && Length > 0)
                sink = dt * k * seg / Length * SinkSpeed * (FloatSpeed - speed) / FloatSpeed;
        }
        p.z = q.z + dz - sink;
        // A point that stood above z 0 is put one segment below its old height, whatever was
        // worked out above: from 4 with 30 m segments to -26.
        if (!fresh && old.z > 0)
            p.z = old.z - seg;
    }
    double ground = 0;
    // Only the far end is held against the ground and lifted onto it; the other points are not
    // tested.
    if (m_world.terrain && m_world.terrain->GetTerrainAt(CablePoints[0].x, CablePoints[0].y, 1, &ground, nullptr, nullptr, nullptr)
        && ground > CablePoints[0].z) {
        CablePoints[0].z = ground;
        OnBottom = 1;
    } else {
        OnBottom = 0;
    }
    CableUpdateTime = t;
}

void Mast::CheckSpeed(double due)
{
    // Each condition is asked again, since the mast may have come in or the boat slowed down
    // meanwhile. In that case the pending flag is cleared and Update may start another check.
    MotionState own;
    const bool still = IsOut(due) && MaxSpeed != 0 && GetTipHeight() < 0 && m_world.ownState
                       && m_world.ownState(due, own) && own.speed * kMetresPerSecondToKnots > MaxSpeed;
    if (still)
        SetState(due, kDamage, true); // a broken mast keeps its check pending
    else
        SpeedCheckPending = 0;
}

TimedEvent* Mast::RestoreSpeedCheck(double due)
{
    // An event that already exists is only given the new time, so a mast does not end up with two.
    if (!m_speedCheck)
        m_speedCheck = new MastSpeedCheck(*this, due);
    m_speedCheck->SetDueTime(due);
    SpeedCheckPending = 1;
    return m_speedCheck;
}

void Mast::Update(double t)
{
    double left = 0;
    const int32_t state = GetState(t, &left);
    if (!(state == kRaised || (state == kLowered && left > 0)))
        return;
    MotionState own;
    if (!m_world.ownState || !m_world.ownState(t, own))
        return;
    const double knots = own.speed * kMetresPerSecondToKnots;
    // The pending flag keeps each further call from making another event while one is waiting.
    if (MaxSpeed != 0 && !SpeedCheckPending) {
        const double tip = GetTipHeight();
        if (tip < 0 && knots > MaxSpeed) {
            SpeedCheckPending = 1;
            m_speedCheck = new MastSpeedCheck(*this, t + 10.0);
        } else if (tip < 0 && knots > MaxSpeed - 3) {
            // With a MaxSpeed of 10 the warning covers speeds above 7 and up to 10 knots. It is
            // given at most once in 7200 s, and -1 means it has not been given yet.
            if (LastSpeedWarning == -1.0 || t - LastSpeedWarning > 7200.0) {
                if (m_world.crewVoice)
                    m_world.crewVoice(4, 18);
                LastSpeedWarning = t;
            }
        }
    }
    if (MastKind == kHull && m_world.terrain) {
        SensorPosition tip{own.x, own.y, own.z, own.heading, own.pitch};
        CorrectPosition(t, tip);
        double elevation = 0, ice = 0;
        if (m_world.terrain->GetTerrainAt(tip.x, tip.y, 1, &elevation, &ice, nullptr, nullptr) && ice != 0 && tip.z < 0
            && GetExtension(t) + tip.z > -ice)
            SetState(t, kDamage, true);
    } else if (MastKind == kFloating) {
        UpdateCable(t);
        // A pitch of exactly -10 still holds; anything below breaks the cable.
        if (own.pitch < -10)
            SetState(t, kDamage, true);
    } else if (MastKind == kTowed && own.speed < 0) {
        // Moving astern breaks a towed cable at once, without the 10 s of grace that excess speed
        // gets.
        SetState(t, kDamage, true);
    }
    // A cable runs out at the boat's speed.
    if ((MastKind == kTowed || MastKind == kFloating) && StateValue == kRaised && EndTime - t > 0) {
        const double v = std::max(own.speed, 0.01);
        // Read before TravelTime changes, since it depends on it. With Length 600, 200 m out and 5
        // m/s, TravelTime becomes 120 and 80 s are left, which gives 600 * 40 / 120 = 200 again,
        // so the cable does not jump.
        const double e = GetExtension(t);
        TravelTime = Length / v;
        EndTime = t + (Length - e) / v;
    }
}

bool Mast::Save(SaveStreamInterface& stream) const
{
    SaveOut o(stream);
    // Load reads the fields in this same order, so a change here needs the same change there.
    o.F64(Extension);
    o.I32(StateValue);
    o.F64(EndTime);
    o.I32(ExposureLaunchId);
    if (!CablePoints.empty()) {
        o.U16(1);
        // The last point is left out, and Load makes room for it again with count + 1.
        const int32_t count = static_cast<int32_t>(CablePoints.size()) - 1;
        o.I32(count);
        for (int32_t i = 0; i < count; ++i) {
            o.F64(CablePoints[static_cast<size_t>(i)].x);
            o.F64(CablePoints[static_cast<size_t>(i)].y);
            o.F64(CablePoints[static_cast<size_t>(i)].z);
        }
    } else {
        o.U16(0);
    }
    o.F64(TravelTime);
    o.U8(OnBottom);
    // Only the flag is kept here. The waiting event comes back through RestoreSpeedCheck.
    o.U8(SpeedCheckPending);
    o.F64(CableUpdateTime);
    return o.ok;
}

bool Mast::Load(SaveStreamInterface& stream)
{
    SaveIn in(stream);
    Extension = in.Finite();
    StateValue = in.I32();
    if (StateValue < kLowered || StateValue > kDamaged)
        in.ok = false;
    EndTime = in.Finite();
    ExposureLaunchId = in.I32();
    if (in.Flag()) {
        const int32_t count = in.Count(kMaxCablePoints);
        // Memory is taken only for a count that passed the limit.
        if (in.ok) {
            CablePoints.assign(static_cast<size_t>(count) + 1, SensorPosition{});
            for (int32_t i = 0; i < count && in.ok; ++i) {
                SensorPosition& p = CablePoints[static_cast<size_t>(i)];
                p.x = in.Finite();
                p.y = in.Finite();
                p.z = in.Finite();
            }
        }
    } else {
        CablePoints.clear();
    }
    TravelTime = in.Finite();
    OnBottom = in.U8();
    SpeedCheckPending = in.U8();
    CableUpdateTime = in.Finite();
    return in.ok;
}

MastManager::MastManager(MastWorld world) : m_world(std::move(world)) {}
MastManager::~MastManager() = default;

Mast* MastManager::FindMast(int32_t mastId)
{
    for (auto& m : m_masts)
        if (m->MastId == mastId)
            return m.get();
    const MastRecord* r = record ? record(mastId) : nullptr;
    // While loading is set, or when there is no record for the id, an unknown id gives null and no
    // mast is made.
    if (loading || !r)
        return nullptr;
    // The list holds owning pointers, so a mast stays at its address when others are added.
    m_masts.push_front(std::make_unique<Mast>(mastId, r, m_world));
    return m_masts.front().get();
}

Mast* MastManager::FindMastByName(const char* name)
{
    if (!name)
        return nullptr;
    // Searches only masts that exist already; unlike FindMast it does not make one.
    for (auto& m : m_masts)
        if (std::strcmp(m->Name, name) == 0)
            return m.get();
    return nullptr;
}

void MastManager::Update(double t)
{
    for (auto& m : m_masts)
        m->Update(t);
}

bool MastManager::Save(SaveStreamInterface& stream) const
{
    SaveOut o(stream);
    o.U16(1);
    o.I32(static_cast<int32_t>(m_masts.size()));
    for (const auto& m : m_masts) {
        o.I32(m->MastId);
        if (!o.ok || !m->Save(stream))
            return false;
    }
    return o.ok;
}

bool MastManager::Load(SaveStreamInterface& stream)
{
    SaveIn in(stream);
    if (!in.Flag()) {
        m_masts.clear();
        return in.ok;
    }
    const int32_t count = in.Count(4096);
    std::list<std::unique_ptr<Mast>> loaded;
    for (int32_t i = 0; i < count && in.ok; ++i) {
        const int32_t id = in.I32();
        if (!in.ok)
            break;
        auto mast = std::make_unique<Mast>(id, record ? record(id) : nullptr, m_world);
        mast->MastId = id;
        if (!mast->Load(stream))
            return false;
        loaded.push_front(std::move(mast));
    }
    if (!in.ok)
        return false;
    // The masts in use are replaced only after the whole list has been read, so a failure in the
    // list leaves them as they were.
    m_masts = std::move(loaded);
    return true;
}

bool MastManager::Restore(const uint8_t* data, size_t size)
{
    {
        // A first full read into a manager that is thrown away finds bad data before any mast in
        // use is touched.
        MastManager trial(m_world);
        trial.record = record;
        MemorySaveStream aside(data, size);
        if (!trial.Load(aside))
            return false;
    }
    MemorySaveStream stream(data, size);
    SaveIn in(stream);
    if (!in.Flag()) {
        m_masts.clear();
        return in.ok;
    }
    const int32_t count = in.Count(4096);
    std::list<std::unique_ptr<Mast>> restored;
    for (int32_t i = 0; i < count && in.ok; ++i) {
        const int32_t id = in.I32();
        // A mast that exists already is loaded in place, so pointers to it stay good. Those the
        // save does not name are destroyed when the list is replaced below.
        auto found = std::find_if(m_masts.begin(), m_masts.end(), [&](const auto& m) { return m->MastId == id; });
        std::unique_ptr<Mast> mast;
        if (found != m_masts.end()) {
            mast = std::move(*found);
            // The emptied entry must go at once, because the next search reads MastId through
            // every entry.
            m_masts.erase(found);
        } else {
            mast = std::make_unique<Mast>(id, record ? record(id) : nullptr, m_world);
            mast->MastId = id;
        }
        in.ok = in.ok && mast->Load(stream);
        restored.push_back(std::move(mast));
    }
    m_masts = std::move(restored);
    return in.ok;
}

MastManager* GetMastManager() { return g_masts.get(); }
// Creating a manager again destroys the one before it together with its masts, so pointers taken
// from it must not be kept.
void CreateMastManager(MastWorld world) { g_masts = std::make_unique<MastManager>(std::move(world)); }
void DestroyMastManager() { g_masts.reset(); }
