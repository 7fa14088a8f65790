// A jamming aircraft of a side the engine plays picks the radar it covers: the strongest emitter
// among its contacts, keeping its present one while that one's radar is held jammed.
#include <cstdio>
#include <vector>

#include "engine/core/SimEngine.h"
#include "engine/core/SimWorld.h"
#include "engine/platforms/Formation.h"
#include "engine/platforms/ListSnapshot.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/UserCommand.h"

namespace {

// Gives a plane or helicopter of a computer-played side its next jamming order, provided it is
// engine-controlled, has contacts and carries a jammer. SelectJamTarget reads the present target
// from the first live user order, scans the contacts' radars for the longest reach, and on a
// change cancels that order and appends a new one for the winning track. The kJamOrder flag ties
// one call to the next: without it no existing order counts as the present choice.
bool CarriesJammer(SimPlatform& p)
{
    bool found = false;
    p.sensors.PushCursor();
    p.sensors.Rewind();
    while (Sensor* s = p.sensors.Next())
        found = found || s->kind == Sensor::kJammer;
    p.sensors.PopCursor();
    return found;
}

bool Emits(const Sensor& s)
{
    return (s.kind == Sensor::kRadar || s.kind == Sensor::kFireControlRadar) && s.on && !s.damaged;
}

// The first live user order, when it is the jamming order.
OrderRecord* LiveCoverOrder(SimPlatform& p)
{
    for (OrderRecord* o : SnapshotOf(p.userOrders))
        if (!(o->flags & OrderRecord::kDead))
            return o->command == kUserCover ? o : nullptr;
    return nullptr;
}

} // namespace

void SimPlatform::SelectJamTarget()
{
    const int32_t type = Type();
    if ((type != kTypePlane && type != kTypeHelo) || !EngineControlled() || !SideIsComputerPlayed() ||
        targets.Count() == 0 || !CarriesJammer(*this))
        return;
    SimWorld& w = engine.World();
    // The flag is tested first, so a cover order on a platform without kJamOrder is not taken for
    // its own earlier choice.
    OrderRecord* live = (flags & kJamOrder) ? LiveCoverOrder(*this) : nullptr;
    SimPlatform* current = nullptr;
    if (live && live->target && live->target->Kind() == Track::kKind)
        current = static_cast<Track*>(live->target)->tracked;

    // The emitter's strength is the reach of its radar.
    uint32_t bestPower = 0;
    SimPlatform* best = nullptr;
    Track* bestTrack = nullptr;
    const std::vector<Track*> tracks = SnapshotOf(targets);
    for (auto t = tracks.rbegin(); t != tracks.rend(); ++t) {
        SimPlatform* p = (*t)->tracked;
        // The present target is exempt from the jammed test, since its mark may come from this
        // very aircraft; without that the order would be dropped as soon as it worked.
        if (!p || (p != current && (p->flags & kRadarJammed)))
            continue;
        const std::vector<Sensor*> emitters = SnapshotOf(p->sensors);
        for (auto s = emitters.rbegin(); s != emitters.rend(); ++s)
            if (Emits(**s) && (*s)->rangeCurve.MaxRange() > bestPower) {
                bestPower = (*s)->rangeCurve.MaxRange();
                best = p;
                bestTrack = *t;
                break;
            }
    }
    // With no emitter left to choose, the present order stays as it is.
    if (!best || best == current)
        return;
    // A current target was read through live, so live is not null here.
    if (current)
        CancelOrder(*this, userOrders, live);
    auto* order = new OrderRecord(this);
    order->command = kUserCover;
    order->target = bestTrack;
    order->flags = (order->flags | 0x1012) & ~0x400u;
    Link(order);
    order->Link(bestTrack);
    AppendOrder(order);
    flags |= kJamOrder;
    if (w.trace) {
        char line[96];
        std::snprintf(line, sizeof line, "Jam id=%d target=%d track=%d", engineId, best->engineId, bestTrack->trackId);
        w.trace(line);
    }
}
