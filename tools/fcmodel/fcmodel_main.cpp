// fcmodel: builds the fire-control platform from a loadout on a fake own ship (heading 0, 5 kt,
// 60 ft), steps its game clock, applies timed orders and prints each station, every status
// change and every launch. Status 1 for a loadout or database that cannot be read or used and for
// an order that applies to no station, 2 for a wrong command line.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Velmora/command/StationGameObjects.h"
#include "Velmora/db/GameDatabase.h"
#include "platform/FileIO.h"
#include "platform/Text.h"
#include "stations/GameObjects.h"
#include "stations/firecontrol/FireControlTesting.h"
#include "stations/firecontrol/WeaponPlatform.h"

namespace {

// The model's own ship and settings are the fire-control tests' fakes.
using ModelOwnShip = FakeOwnShipForFireControl;
using ModelSettings = FakeSettingsForFireControl;

// One --at order. The index picks a station or tube; quick, reserve and disable act on the whole
// ship and ignore it. What the value means depends on the action, for instance a range for target
// and an on/off flag for quick.
struct Order {
    double at = 0;
    std::string action;
    int32_t index = 0;
    int32_t value = 0;
};

// Shared between main and the two callbacks, which receive it as their user pointer. The platform
// is borrowed, not owned, and must be set before the first launch, because OnLaunch answers
// through it.
struct Model {
    double now = 0;
    WeaponPlatform* platform = nullptr;
    int32_t nextWeaponId = 5000;
};

// Indexed by the notification kind, so the order must follow the kind values; OnNotify's range
// check has to change together with the length.
const char* const kKindNames[] = {"loading", "flooding", "equalizing", "muzzling", "firing", "wire", "reset"};

void OnNotify(void* user, int32_t kind, int32_t oldValue, int32_t newValue, LaunchStation* station)
{
    const auto* model = static_cast<Model*>(user);
    std::printf("event %.2f %d %s %d %d\n", model->now, station->GetIndex(), kind >= 0 && kind <= 6 ? kKindNames[kind] : "?", oldValue,
                newValue);
}

// Plays the part of the game that would create the weapon, and answers at once, from inside the
// platform's own callback. The station is packed with its kind in the high 16 bits and its number
// in the low 16: kind 2, number 3 gives 131075. Weapon ids are raised before use, so the first one
// handed out is 5001.
bool OnLaunch(void* user, LaunchStation* station)
{
    auto* model = static_cast<Model*>(user);
    std::printf("launch %.2f %d %d\n", model->now, station->GetIndex(), station->GetLoadedWeaponId());
    model->platform->LaunchAnswered((station->GetKind() << 16) | station->GetNumber(), ++model->nextWeaponId, 0);
    return true;
}

// The whole text must be the number.
bool ParseNumber(const char* text, double* value)
{
    char* end = nullptr;
    *value = std::strtod(text, &end);
    // Empty text leaves end at the start and is refused, as is a tail such as the x in 5x. The
    // finite test stops inf, nan and overflowing numbers such as 1e999.
    return end != text && *end == '\0' && std::isfinite(*value);
}

// Reads T,ACTION,INDEX,VALUE, as in 2.5,flood,1,1, and leaves the order untouched when the text is
// refused.
bool ParseOrder(const char* text, Order* order)
{
    char action[16] = {};
    double at = 0;
    int index = 0, value = 0, used = 0;
    // The %n is not counted among the four results and is only set once all of them matched, so
    // the count must be tested before text[used]. An action longer than 15 letters fails at the
    // comma that should follow it.
    if (std::sscanf(text, "%lf,%15[a-z],%d,%d%n", &at, action, &index, &value, &used) != 4 || text[used] != '\0' ||
        !std::isfinite(at))
        return false;
    const std::string name = action;
    static const char* const kActions[] = {"load", "flood", "equalize", "muzzle", "fire", "target", "quick", "reserve", "disable"};
    bool known = false;
    for (const char* a : kActions)
        known = known || name == a;
    if (!known || (name == "disable" && value != 1 && value != 2))
        return false;
    *order = {at, name, index, value};
    return true;
}

// Returns false only when the index names no station or tube fit for the action, or the action or
// disable value is unknown. True means the order was handed over, not that the station carried it
// out.
bool Apply(const Order& o, WeaponPlatform& platform, ModelOwnShip& own, ModelSettings& settings, double now)
{
    LaunchStation* station = platform.GetStation(o.index);
    Tube* tube = platform.GetTube(o.index);
    if (o.action == "load" && station)
        station->SetLoadingWeapon(o.value, now);
    else if (o.action == "flood" && tube)
        tube->Flood(o.value, now);
    else if (o.action == "equalize" && tube)
        tube->Equalize(o.value, now);
    else if (o.action == "muzzle" && tube)
        tube->Muzzle(o.value, now);
    else if (o.action == "fire" && station)
        station->Fire(o.value, now);
    else if (o.action == "target" && station) {
        TargetRecord target;
        target.kind = 3;
        std::snprintf(target.name, sizeof target.name, "Target");
        target.y = o.value;
        target.estimatedRange = o.value;
        target.value = 1;
        target.stamp = now;
        station->AssignTargetRecord(&target);
    } else if (o.action == "quick")
        settings.quick = o.value != 0;
    else if (o.action == "reserve")
        own.LaunchReserve = o.value;
    else if (o.action == "disable") {
        // Byte 1 disables the stations at even positions, byte 2 those at odd positions.
        if (o.value == 1)
            own.LaunchDisableEven = 1;
        else if (o.value == 2)
            own.LaunchDisableOdd = 1;
        else
            return false;
    } else
        return false;
    return true;
}

int Usage()
{
    std::fprintf(stderr, "usage: fcmodel [--lod FILE] [--db DIR] [--quick] [--step MS] [--seconds S] [--reserve R] "
                         "[--at T,ACTION,INDEX,VALUE]...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const char* lod = nullptr;
    const char* dbFolder = nullptr;
    bool quick = false;
    int32_t stepMs = 250;
    double seconds = 60, reserve = 80;
    std::vector<Order> orders;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (!std::strcmp(argv[i], "--lod") && more)
            lod = argv[++i];
        else if (!std::strcmp(argv[i], "--db") && more)
            dbFolder = argv[++i];
        else if (!std::strcmp(argv[i], "--quick"))
            quick = true;
        else if (!std::strcmp(argv[i], "--step") && more) {
            double ms = 0;
            // Only whole milliseconds from 1 to 10000 pass; 250.5 is refused rather than rounded.
            // A step of zero would keep the clock loop from ever ending.
            if (!ParseNumber(argv[++i], &ms) || ms != std::floor(ms) || ms <= 0 || ms > 10000)
                return Usage();
            stepMs = static_cast<int32_t>(ms);
        } else if (!std::strcmp(argv[i], "--seconds") && more) {
            if (!ParseNumber(argv[++i], &seconds))
                return Usage();
        } else if (!std::strcmp(argv[i], "--reserve") && more) {
            if (!ParseNumber(argv[++i], &reserve))
                return Usage();
        } else if (!std::strcmp(argv[i], "--at") && more) {
            Order order;
            if (!ParseOrder(argv[++i], &order))
                return Usage();
            orders.push_back(order);
        } else
            return Usage();
    }
    if (stepMs <= 0 || stepMs > 10000 || !(seconds >= 0) || seconds > 86400)
        return Usage();

    Model model;
    ModelOwnShip own;
    own.Depth = 60;
    own.Speed = 5;
    own.Course = 0;
    own.LaunchReserve = reserve;
    // The ship gets the address of the model's clock, so advancing model.now in the loop is all it
    // takes to move its time.
    own.GameTimeRef = &model.now;
    ModelSettings settings;
    settings.quick = quick;
    // Locals are destroyed in reverse order, so the platform goes before the view, settings, ship
    // and model it was given, and the view goes before this database. Keep the declarations in
    // this order.
    GameDatabase db;
    std::unique_ptr<DatabaseView> view;
    if (dbFolder) {
        if (!db.Load(dbFolder)) {
            std::fprintf(stderr, "fcmodel: the database of %s does not load\n", platform::PrintableName(dbFolder).c_str());
            return 1;
        }
        view = std::make_unique<DatabaseView>(&db);
    }
    FireControlServices services;
    // Log lines go to stderr, which keeps the station, event and launch lines on stdout free of
    // them.
    services.log = [](const char* line) { std::fputs(line, stderr); };
    WeaponPlatform platform(services);
    model.platform = &platform;
    platform.SetOwnShip(&own);
    platform.SetConfig(&settings);
    platform.SetDatabase(view.get());
    platform.SetCallbacks(&OnNotify, &OnLaunch, &model);
    std::vector<uint8_t> bytes;
    if (lod && !platform::ReadWholeFile(lod, bytes, 1 << 20)) {
        std::fprintf(stderr, "fcmodel: cannot read %s: not a readable regular file of at most 1 MiB\n",
                     platform::PrintableName(lod).c_str());
        return 1;
    }
    MemoryStream stream(bytes.data(), bytes.size());
    platform.LoadWeaponState(lod ? &stream : nullptr, false);
    // The model would run the built-in load instead: not what was asked for.
    if (lod && platform.GetInventory()->Layout() == InventoryLayout::BuiltIn) {
        std::fprintf(stderr, "fcmodel: %s is refused (%s)\n", platform::PrintableName(lod).c_str(),
                     platform.GetInventory()->FallbackReason().c_str());
        return 1;
    }
    for (int32_t i = 0; i < platform.GetStationCount(); ++i) {
        LaunchStation* s = platform.GetStation(i);
        std::printf("station %d kind=%d number=%d loaded=%d weapon=%d progress=%d\n", i, s->GetKind(), s->GetNumber(), s->GetLoadedWeapon(),
                    s->IsEmpty() ? 0 : s->GetLoadedWeaponId(), s->GetLoadingProgress());
    }
    // Whole milliseconds, so that the clock lands exactly on every step.
    const int64_t endMs = static_cast<int64_t>(seconds * 1000 + 0.5);
    std::vector<bool> done(orders.size(), false);
    bool allApplied = true;
    // Both ends are included: 60 seconds in steps of 250 ms make 241 updates. When the step does
    // not divide the time, the clock stops at the last whole step; 1 second in steps of 300 ms
    // ends at 0.90.
    for (int64_t ms = 0; ms <= endMs; ms += stepMs) {
        model.now = ms / 1000.0;
        // An order waits for the first step at or after its time: one for 1.1 s runs at 1.25 s
        // with 250 ms steps. Orders due on the same step run in command-line order, even if their
        // times differ. The small tolerance absorbs rounding in the comparison.
        for (size_t k = 0; k < orders.size(); ++k)
            if (!done[k] && orders[k].at <= model.now + 1e-9) {
                // Marked before it is tried, so an order that does not apply is reported once and
                // not again on every later step.
                done[k] = true;
                if (!Apply(orders[k], platform, own, settings, model.now)) {
                    std::fprintf(stderr, "fcmodel: order %s at %.2f does not apply to station %d\n", orders[k].action.c_str(), orders[k].at,
                                 orders[k].index);
                    allApplied = false;
                }
            }
        // Runs after the orders, so that this step's update already sees them.
        platform.UpdateStations(false);
    }
    std::printf("done %.2f\n", model.now);
    return allApplied ? 0 : 1;
}
