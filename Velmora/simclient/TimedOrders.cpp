// Timed orders of a saved game.
#include "Velmora/simclient/TimedOrders.h"

#include <cmath>
#include <iterator>
#include <utility>

#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/Mast.h"
#include "Velmora/simclient/OwnShip.h"
#include "Velmora/simclient/RemoteSensorState.h"
#include "Velmora/simclient/SaveFields.h"
#include "Velmora/simclient/SensorUnit.h"
#include "Velmora/simclient/SweepModel.h"
#include "Velmora/simclient/TimedEvent.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

// More events than a mission's units, models, masts and emitters make is not a save of ours.
constexpr int32_t kMaxTimedOrders = 1 << 16;

bool Refuse(std::string* why, const char* reason)
{
    if (why)
        *why = reason;
    return false;
}

SensorUnit* FindUnit(int32_t platform, int32_t mount)
{
    OwnShip* own = GetOwnShip();
    if (!own)
        return nullptr;
    for (const auto& u : own->Sensors())
        if (u->MountIndex == mount && u->EntityId() == platform)
            return u.get();
    return nullptr;
}

// The event a record names, found on its owner or made there; null when the load has no owner.
TimedEvent* Place(const TimedOrderRecord& r, std::vector<TimedEvent*>& unowned)
{
    switch (r.kind) {
    case kMastSpeedCheck: {
        MastManager* masts = GetMastManager();
        Mast* mast = nullptr;
        if (masts) {
            const bool loading = masts->loading;
            masts->loading = true; // a saved number makes no mast
            mast = masts->FindMast(r.owner);
            masts->loading = loading;
        }
        return mast ? mast->RestoreSpeedCheck(r.due) : nullptr;
    }
    case kPingTimer: {
        SensorUnit* unit = FindUnit(r.owner, r.mount);
        if (!unit)
            return nullptr;
        if (!unit->Timer)
            unit->Timer = new PingTimer(*unit, r.due, r.period);
        unit->Timer->interval = r.period;
        return unit->Timer;
    }
    case kSweepTimer: {
        SensorUnit* unit = FindUnit(r.owner, r.mount);
        if (!unit || r.place < 0 || static_cast<size_t>(r.place) >= unit->Sweeps.size())
            return nullptr;
        auto model = unit->Sweeps.begin();
        std::advance(model, r.place);
        SweepModel& m = **model;
        if (!m.Timer)
            m.Timer = new SweepTimer(m, r.due, r.period);
        m.Timer->period = r.period;
        return m.Timer;
    }
    case kEmitterTimer: {
        EntityMirror* e = FindEntity(r.owner);
        RemoteSensorState* state = e ? e->FindAttachedObject(r.mount) : nullptr;
        if (!state)
            return nullptr;
        if (!state->timer)
            state->timer = new EmitterTimer(*e, *state, r.due, r.period);
        state->timer->period = r.period;
        return state->timer;
    }
    case kTrackPointTimer:
    case kDamageTimer: {
        // The tree owns these: one the mission made of the kind serves, else a new one.
        for (auto it = unowned.begin(); it != unowned.end(); ++it) {
            if ((*it)->Kind() == r.kind && r.kind == kTrackPointTimer) {
                TimedEvent* e = *it;
                unowned.erase(it);
                return e;
            }
        }
        return r.kind == kTrackPointTimer ? MakeTrackPointTimer(r.due, r.period) : MakeDamageTimer(r.due, r.owner, r.mount);
    }
    default: return nullptr;
    }
}

} // namespace

namespace {
// The group a kind's event is filed under: the own ship's timers (2) or those of its sensors,
// masts and the platforms' emitters (0).
int32_t GroupOf(int32_t kind) { return kind == kTrackPointTimer || kind == kDamageTimer ? 2 : 0; }
} // namespace

bool WriteTimedOrders(SaveStreamInterface& stream, bool grouped)
{
    // An event without an owner a load could find is left out whole.
    std::vector<std::pair<TimedEvent*, std::vector<uint8_t>>> kept;
    for (TimedEvent* e : TimedEventsInTreeOrder()) {
        MemorySaveStream owner;
        SaveOut w(owner);
        if (e->SaveOwner(w) && w.ok)
            kept.emplace_back(e, owner.Bytes());
    }
    SaveOut o(stream);
    o.I32(static_cast<int32_t>(kept.size()));
    for (const auto& [e, owner] : kept) {
        if (grouped)
            o.I32(GroupOf(e->Kind()));
        o.I32(e->Kind());
        o.F64(e->DueTime());
        o.Bytes(owner.data(), owner.size());
        o.Marker();
    }
    o.Marker();
    return o.ok;
}

bool ReadTimedOrders(SaveStreamInterface& stream, std::vector<TimedOrderRecord>& out, std::string* why, bool grouped)
{
    out.clear();
    SaveIn in(stream);
    const int32_t count = in.I32();
    if (!in.ok)
        return Refuse(why, "the count of the timed orders is cut short");
    if (count < 0 || count > kMaxTimedOrders)
        return Refuse(why, "the count of the timed orders is out of range");
    std::vector<TimedOrderRecord> records;
    for (int32_t i = 0; i < count; ++i) {
        TimedOrderRecord r;
        const int32_t group = grouped ? in.I32() : 0;
        r.kind = in.I32();
        // A record of another group has fields of its own: reading on would lose the stream.
        if (grouped && in.ok && (r.kind < kMastSpeedCheck || r.kind > kDamageTimer || group != GroupOf(r.kind)))
            return Refuse(why, "a timed order of no group and kind the game has");
        r.due = in.F64();
        switch (r.kind) {
        case kMastSpeedCheck: r.owner = in.I32(); break;
        case kPingTimer:
            r.owner = in.I32();
            r.mount = in.I16();
            r.period = in.F64();
            break;
        case kSweepTimer:
            r.owner = in.I32();
            r.mount = in.I16();
            r.place = in.I32();
            r.period = in.F64();
            break;
        case kTrackPointTimer: r.period = in.F64(); break;
        case kEmitterTimer:
            r.owner = in.I32();
            r.mount = in.I32();
            r.period = in.F64();
            break;
        case kDamageTimer:
            r.owner = in.I32();
            r.mount = in.I32();
            break;
        default:
            if (in.ok)
                return Refuse(why, "a timed order of no kind the game has");
        }
        if (!in.Marker())
            return Refuse(why, "a timed order is cut short or has no marker after it");
        if (!std::isfinite(r.due) || !std::isfinite(r.period))
            return Refuse(why, "a timed order's time is not finite");
        records.push_back(r);
    }
    if (!in.Marker())
        return Refuse(why, "the marker after the timed orders is missing");
    out = std::move(records);
    return true;
}

int32_t ApplyTimedOrders(const std::vector<TimedOrderRecord>& records)
{
    // Events the tree owns and the mission made: kept only when a record takes them.
    std::vector<TimedEvent*> unowned;
    for (TimedEvent* e : TimedEventsInTreeOrder())
        if (e->Kind() == kTrackPointTimer || e->Kind() == kDamageTimer || e->Kind() == kMastSpeedCheck)
            unowned.push_back(e);
    std::vector<TimedEvent*> order;
    int32_t left = 0;
    for (const TimedOrderRecord& r : records) {
        TimedEvent* e = Place(r, unowned);
        if (!e) {
            ++left;
            continue;
        }
        for (auto it = unowned.begin(); it != unowned.end(); ++it)
            if (*it == e) {
                unowned.erase(it);
                break;
            }
        e->SetDueTime(r.due);
        order.push_back(e);
    }
    RebuildTimedEventTree(order);
    for (TimedEvent* e : unowned)
        delete e;
    return left;
}
