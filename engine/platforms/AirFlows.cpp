// Air traffic flows: a launch at a time, each aircraft across the map to the end line.
#include "engine/platforms/AirFlows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Utils/RandomGenerator.h"
#include "engine/core/EngineLog.h"
#include "engine/core/EngineUtilities.h"
#include "engine/core/OrderRecord.h"
#include "engine/core/SimEngine.h"
#include "engine/core/SimWorld.h"
#include "engine/platforms/AirOperations.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/WaypointTactic.h"
#include "platform/ByteIO.h"
#include "simshared/NavMath.h"

namespace {

// A yard is 0.9144 m, so a foot is 0.3048 m and a height of 10000 feet becomes 3048 m.
constexpr double kFlowFeetToMetres = 0.9144 / 3.0;
// This mile is 2000 yards, 1828.8 m, and not the international 1852 m.
constexpr double kFlowMile = 2000.0 * 0.9144; // the nautical mile of the lines' width

// Written as !(v > 0) so that NaN takes the lower bound along with zero and negatives: -5 gives 1,
// 1300000 gives 1200000.
double IntoMap(double v)
{
    return !(v > 0) ? 1.0 : v > WorldObjectRecord::kMapLimit ? WorldObjectRecord::kMapLimit : v;
}

// Without a generator every draw is 0: Step then takes the first entry, the lowest height and one
// edge of the line.
double FlowRandom(SimEngine& engine, double scale)
{
    RandomGenerator* r = engine.Random();
    return r ? RandomScaled(*r, scale) : 0.0;
}

} // namespace

// The flow stays owned by the world's list, so the pointer is good until GroupEvent::Execute
// erases the flow.
WorldObjectRecord* FindAirFlow(SimEngine& engine, uint16_t objectId)
{
    for (auto& f : engine.World().airObjects)
        if (f->objectId == objectId)
            return f.get();
    return nullptr;
}

WorldObjectRecord::WorldObjectRecord(SimEngine& e, const MsgCreateWorldObject& m) : engine(e)
{
    m_kind = kKind;
    objectId = static_cast<uint16_t>(m.header.id);
    launchesPerHour = m.launchesPerHour;
    // The bearing is the message's own; the points are brought onto the map.
    bearing = BearingTo(m.endX - m.startX, m.endY - m.startY);
    // Judged on the message's own start: brought onto the map it would always lie inside.
    startOffMap = !(m.startX >= 0 && m.startX < kMapLimit && m.startY >= 0 && m.startY < kMapLimit);
    startX = IntoMap(m.startX);
    startY = IntoMap(m.startY);
    endX = IntoMap(m.endX);
    endY = IntoMap(m.endY);
    lineWidth = m.lineWidthMiles;
    heightTop = m.heightTopFeet * kFlowFeetToMetres;
    heightBottom = m.heightBottomFeet * kFlowFeetToMetres;
    // The link lets OnLinkNotify hear of the host's end. An id that finds no platform leaves host
    // null, and the flow launches from its line.
    if (m.hostId > 0)
        if (SimPlatform* h = e.World().FindPlatform(m.hostId)) {
            host = h;
            Link(h);
        }
    // Step divides by the rate, so a rate below one closes the flow here; its event then erases
    // it.
    if (launchesPerHour < 1) {
        EngineLog("Air flow %d: %d launches an hour; it never launches\n", objectId, launchesPerHour);
        done = true;
    }
}

void WorldObjectRecord::OnLinkNotify(SimObject* sender, int senderKind, int reason)
{
    SimObject::OnLinkNotify(sender, senderKind, reason);
    // Clearing the pointer keeps Step from using a destroyed host, and done makes the event drop
    // the flow without another launch.
    if (reason == kReasonDestroyed && static_cast<const void*>(sender) == static_cast<const void*>(host)) {
        host = nullptr;
        done = true;
    }
}

void WorldObjectRecord::AddEntry(int16_t entityIndex, int32_t count)
{
    // Entries past the thousandth are dropped silently.
    constexpr size_t kMaxEntries = 1000;
    if (entries.size() < kMaxEntries)
        entries.push_back({entityIndex, count});
}

void WorldObjectRecord::RemoveEntry(size_t index)
{
    if (index < entries.size())
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
}

void WorldObjectRecord::Step()
{
    if (entries.empty() || done || launchesPerHour < 1)
        return;
    SimWorld& w = engine.World();
    const double interval = 3600.0 / launchesPerHour;
    // One call can launch several aircraft when more than one launch time has passed. The first
    // launch does not wait for nextLaunchAt.
    while (!entries.empty()) {
        if (firstPending) {
            if (startOffMap)
                return;
        } else if (w.now < nextLaunchAt) {
            return;
        }
        // With three entries the draw is scaled to 2.999, so 2.4 picks index 2. The clamps keep
        // the index inside the list whatever is drawn.
        const size_t k = std::min(entries.size() - 1,
                                  static_cast<size_t>(std::max(0.0, std::trunc(FlowRandom(engine, entries.size() - 0.001)))));
        Entry& entry = entries[k];
        // A negative count is never lowered, so such an entry does not run out. A count of 1 drops
        // to 0 here and the entry goes after this launch.
        if (entry.left > 0)
            --entry.left;
        SimPlatform* p = SimPlatform::Create(engine, entry.entityIndex, -1, false);
        if (!p)
            return;
        if (firstPending)
            firstLaunchAt = w.now;
        p->SetSide(SimPlatform::kNoSide);
        p->flags |= 0x800;
        PlatformMotion& m = *p->Motion();
        // The aircraft's own height range must overlap the flow's band. With a band from 3000 to
        // 6000 m, a ceiling of 3000 m is refused.
        if (!(m.ceilingHeight > heightBottom) || m.floorHeight > heightTop) {
            EngineLog("Air flow %d: entity %d cannot fly its height band\n", objectId, entry.entityIndex);
            w.DeletePlatform(p);
            return;
        }
        auto* order = new OrderRecord(p);
        order->kind = 7;
        order->flags |= WaypointTactic::kRemoveOnArrival | OrderRecord::kHeightOrdered | OrderRecord::kHeightAsHeight;
        p->routeOrderKind = 7;
        // The height is drawn from the overlap: a floor of 100 and a ceiling of 5000 in a band
        // from 3000 to 6000 give 3000 to 5000.
        const double low = std::max(heightBottom, m.floorHeight), high = std::min(heightTop, m.ceilingHeight);
        order->Z() = low + FlowRandom(engine, high - low);
        double x, y;
        ProjectPoint(endX, endY, std::fmod(bearing + 90, 360.0), (FlowRandom(engine, lineWidth) - lineWidth / 2) * kFlowMile,
                     x, y);
        order->X() = x;
        order->Y() = y;
        p->route.Append(order);
        // Embark has to come first: it provides the alert record used below, and LaunchAircraft
        // refuses an aircraft that is not aboard. From state 0 or 1 with the clock running,
        // SetState turns the 5 s into 1800 + 5 = 1805 s, or 35 s with quick launches.
        if (!firstPending && host) {
            host->Embark(p);
            host->LaunchAircraft(p, nullptr);
            p->alertRecord->readyTimer = 5.0;
            p->alertRecord->SetState(AlertRecord::kLaunch);
        } else {
            if (host)
                p->AttachToHost(host);
            double sx, sy;
            if (firstPending) {
                // The first aircraft appears already under way: on a run of 50000 m it starts
                // between 1 and 49900 m along it. The max keeps a short run from giving a negative
                // range.
                const double run = Range2D(endX - startX, endY - startY);
                ProjectPoint(startX, startY, bearing, 1.0 + FlowRandom(engine, std::max(0.0, run - 100 - 1.0)), sx, sy);
            } else {
                ProjectPoint(startX, startY, std::fmod(bearing + 90, 360.0),
                             (FlowRandom(engine, lineWidth) - lineWidth / 2) * kFlowMile, sx, sy);
            }
            m.InitMotion(IntoMap(sx), IntoMap(sy), order->Z(), bearing, 0, 0);
            m.SetSpeedKnots(m.speedBandHigh);
            m.OrderDepth(order->Z());
            w.AddPlatform(p, true);
        }
        if (w.trace) {
            char line[128];
            std::snprintf(line, sizeof line, "Flow id=%d aircraft=%d n=%d", objectId, p->engineId, launchCount);
            w.trace(line);
        }
        // The n-th launch falls in the n-th interval after the first.
        ++launchCount;
        // The times count from the first launch, so the random part does not add up. At 6 an hour
        // and a first launch at 1000 s, the second falls between 1600 and 2200 s, the third
        // between 2200 and 2800 s.
        nextLaunchAt = firstLaunchAt + launchCount * interval + FlowRandom(engine, interval);
        if (entries[k].left == 0)
            RemoveEntry(k);
        firstPending = false;
    }
}

// The event holds the flow's id and not a pointer, so Execute looks the flow up anew and Save
// needs just two bytes.
GroupEvent::GroupEvent(EventTree& tree, double time, SimEngine& engine, uint16_t objectId)
    : ScheduledEvent(tree, kType, time), m_engine(engine), m_objectId(objectId)
{
}

void GroupEvent::Execute()
{
    auto& flows = m_engine.World().airObjects;
    auto it = std::find_if(flows.begin(), flows.end(), [&](const auto& f) { return f->objectId == m_objectId; });
    if (it == flows.end()) {
        delete this;
        return;
    }
    WorldObjectRecord& f = **it;
    if (!f.done)
        f.Step();
    // nextLaunchAt is still 0 when Step returned before a first launch; such a flow is dropped
    // like a finished one.
    if (f.done || f.entries.empty() || f.nextLaunchAt == 0) {
        flows.erase(it);
        delete this;
        return;
    }
    // The same event is used again for the next launch time.
    SetTime(f.nextLaunchAt);
    Reschedule();
}

bool GroupEvent::Save(SaveStreamInterface& stream, uint16_t tag)
{
    // Low byte first: id 0x1234 is stored as 34 12.
    const uint8_t target[2] = {static_cast<uint8_t>(m_objectId), static_cast<uint8_t>(m_objectId >> 8)};
    return SaveRecord(stream, true, target, sizeof target, tag);
}
