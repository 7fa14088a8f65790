// The stations' timers and generator across a saved game.
#include "Velmora/command/StationClock.h"

#include <algorithm>
#include <climits>
#include <map>
#include <tuple>

#include "Pravel/Scheduler.h"
#include "Velmora/command/ControllerTable.h"
#include "Velmora/command/DLLHostWindow.h"
#include "Velmora/command/GameContainer.h"
#include "Velmora/command/HostServices.h"
#include "Velmora/shell/ScreenTable.h"
#include "Velmora/simclient/SaveFields.h"
#include "platform/Clock.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

// Carries the stations' pending timers and generator state through a save. Saving runs from
// CurrentStationClock through StationClockOf to WriteStationClock; loading runs from
// ReadStationClock through ApplyStationClock to ApplyStationClockTo. Both directions find timers
// by the key that StationTimerEvents builds, so the stations must have made their timers again
// before the apply, which only moves timers already queued and creates none itself.
constexpr int32_t kStationClockTag = 0x4B4C4354;
constexpr int32_t kStationClockOverTag = 0x4F4C4354; // with the screen over the shown station
// The writer refuses a longer list and the reader passes the same limit to its count, so the two
// must change together.
constexpr int32_t kMaxSavedTimers = 4096;

using TimerKey = std::tuple<int32_t, int32_t, int32_t>;

// Every queued timer of a loaded station's host window, keyed by its station, its id and its
// place among the station's timers of that id (the order the station made them in, which a
// station started again on its block repeats), in due order.
std::vector<std::pair<TimerKey, TimerEvent*>> StationTimerEvents(const ControllerDefinition& definition)
{
    // Entries without a window are not loaded and stay out, so their timers can never match below.
    std::map<const BaseWindow*, int32_t> stations;
    for (const StationGroup& g : definition.groups)
        for (const StationEntry& e : g.entries)
            if (e.window)
                stations[static_cast<const BaseWindow*>(e.window)] = e.stationId;
    std::vector<std::pair<TimerKey, TimerEvent*>> out;
    // Walking the queue from front to back gives out the queue's own order, which the saved list
    // then keeps.
    for (TimerEvent* event : QueuedTimerEvents()) {
        const auto station = stations.find(event->window);
        const auto* timer = reinterpret_cast<const TimerInfo*>(event->userData);
        // Only a window timer of a known station passes; until then userData is merely cast, and
        // it is first read as a TimerInfo after this test.
        if (event->function || station == stations.end() || !timer)
            continue;
        int32_t nth = 0;
        // Counts the earlier timers of the same id: a station that made ids 5, 7 and 5 gets places
        // 0, 0 and 1.
        for (const TimerInfo* t = timer->previous; t; t = t->previous)
            nth += t->id == timer->id ? 1 : 0;
        out.push_back({{station->second, timer->id, nth}, event});
    }
    return out;
}

const ControllerDefinition* CurrentStations()
{
    const ControllerTable* table = GetControllerTable();
    return table ? table->current : nullptr;
}

} // namespace

SavedStationClock CurrentStationClock()
{
    const ControllerDefinition* stations = CurrentStations();
    // Without a station list the generator's state is still saved, with no timers.
    SavedStationClock clock = stations ? StationClockOf(*stations) : SavedStationClock{StationRandomState(), 0, 0, {}};
    const GameContainer* container = GetGameContainer();
    // A popup of another kind, or none, leaves shown at 0.
    if (const auto* shown = container ? dynamic_cast<const DLLHostWindow*>(container->popup) : nullptr)
        clock.shown = shown->StationId();
    // The chart and the entity view are screens of their own over the container's station.
    if (container && ((container->CurrentCommandScreen() == GameContainer::kNavScreen && CurrentScreen() == kScreenNavigation) ||
                      (container->CurrentCommandScreen() == GameContainer::kEntityView && CurrentScreen() == kScreenEntView)))
        clock.over = container->CurrentCommandScreen();
    return clock;
}

int32_t ApplyStationClock(const SavedStationClock& clock)
{
    // Showing a station starts and stops timers of the stations: the saved ones come after.
    GameContainer* container = GetGameContainer();
    const auto* shown = container ? dynamic_cast<const DLLHostWindow*>(container->popup) : nullptr;
    // A station already on the screen is not switched to again, and a saved 0 closes nothing.
    if (container && clock.shown > 0 && (!shown || shown->StationId() != clock.shown))
        container->SwitchToStation(clock.shown);
    if (container && clock.over != 0)
        container->handleCommand(clock.over, 0);
    // Looked up after the switches above, so the timers are sought in the list that is current
    // once they are done.
    const ControllerDefinition* stations = CurrentStations();
    static const ControllerDefinition kNone;
    // With no list the generator is still seeded, and every saved timer counts as missing.
    return ApplyStationClockTo(stations ? *stations : kNone, clock);
}

SavedStationClock StationClockOf(const ControllerDefinition& definition)
{
    SavedStationClock clock;
    clock.random = StationRandomState();
    for (const auto& [key, event] : StationTimerEvents(definition)) {
        const auto& [station, id, nth] = key;
        // A wait too long for 32 bits is stored as the largest value instead of wrapping to a
        // short one.
        clock.timers.push_back({station, id, nth, static_cast<uint32_t>(std::min<uint64_t>(TimerMillisecondsLeft(*event), UINT32_MAX))});
    }
    return clock;
}

int32_t ApplyStationClockTo(const ControllerDefinition& definition, const SavedStationClock& clock)
{
    SeedStationRandom(clock.random);
    std::map<TimerKey, TimerEvent*> running;
    for (const auto& [key, event] : StationTimerEvents(definition))
        running.emplace(key, event);
    // One reading serves all timers, so their spacing holds: with now at 10000, 300 and 1300 left
    // fall due at 10300 and 11300.
    const uint64_t now = platform::Milliseconds();
    int32_t missing = 0;
    for (const SavedStationTimer& t : clock.timers) {
        const auto found = running.find({t.station, t.id, t.nth});
        if (found == running.end()) {
            ++missing;
            continue;
        }
        RescheduleTimerEvent(found->second, now + t.left);
        // Each running timer is used once, so a repeated key in the save counts as missing.
        // Running timers with no saved partner keep their own due time.
        running.erase(found);
    }
    return missing;
}

bool WriteStationClock(SaveStreamInterface& stream, const SavedStationClock& clock)
{
    // Checked before the first write, so a refusal leaves the stream untouched.
    if (clock.timers.size() > size_t(kMaxSavedTimers))
        return false;
    SaveOut o(stream);
    o.I32(kStationClockOverTag);
    o.Le(clock.random);
    o.I32(clock.shown);
    o.I32(clock.over);
    o.I32(static_cast<int32_t>(clock.timers.size()));
    for (const SavedStationTimer& t : clock.timers) {
        o.I32(t.station);
        o.I32(t.id);
        o.I32(t.nth);
        o.Le(t.left);
    }
    o.Marker();
    return o.ok;
}

bool ReadStationClock(MemorySaveStream& stream, std::optional<SavedStationClock>& out, std::string* why)
{
    out.reset();
    // Both tags are compared at the current position without reading, which is what lets a stream
    // with neither stay where it was.
    const bool withOver = TagAt(stream.Bytes(), stream.Position(), kStationClockOverTag);
    if (!withOver && !TagAt(stream.Bytes(), stream.Position(), kStationClockTag))
        return true;
    SaveIn in(stream);
    in.I32();
    SavedStationClock clock;
    clock.random = in.Le<uint32_t>();
    clock.shown = in.I32();
    // The earlier section goes straight on to the count here; reading a screen from it would shift
    // every later field by four bytes.
    clock.over = withOver ? in.I32() : 0;
    in.ok = in.ok && clock.shown >= 0 &&
            (clock.over == 0 || clock.over == GameContainer::kNavScreen || clock.over == GameContainer::kEntityView);
    const int32_t count = in.Count(kMaxSavedTimers);
    for (int32_t i = 0; i < count && in.ok; ++i) {
        SavedStationTimer t;
        t.station = in.I32();
        t.id = in.I32();
        t.nth = in.I32();
        t.left = in.Le<uint32_t>();
        in.ok = in.ok && t.nth >= 0;
        clock.timers.push_back(t);
    }
    // A range check that cleared ok above must fail here as well, since this is the only exit for
    // a bad section.
    if (!in.Marker()) {
        if (why)
            *why = "the stations' timers are cut short or have no marker after them";
        return false;
    }
    out = std::move(clock);
    return true;
}
