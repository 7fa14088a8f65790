// The composite senders of mission units and air corridors.
#include "Velmora/simclient/ScenarioMessages.h"

#include <cstring>

#include "Velmora/simclient/EngineLink.h"
#include "Velmora/simclient/EngineMessages.h"

namespace {

// Turns a mission unit's plain records into the ordered series of engine messages that create it.
// SendScenarioPlatform resolves the entity record first, then sends creation, search box, route
// orders, transit points, embarked aircraft and corridors, with activation at the end.
// SendRouteOrders calls itself for nested waypoints, and SendWorldObject gives a corridor its own
// id, under which its aircraft groups follow. Messages start out zeroed, so a field not set here
// goes out as 0.
MsgAddOrderLayout OrderOf(const UnitWaypoint& w, int32_t id)
{
    auto m = ZeroedEngineMsg<MsgAddOrderLayout>();
    m.header.id = id;
    m.x = w.x;
    m.y = w.y;
    m.depthFeet = static_cast<double>(w.value1);
    m.speedKnots = static_cast<uint16_t>(w.value2);
    m.kind = w.tactic;
    m.value1 = w.target1;
    m.value2 = w.target2;
    return m;
}

// Counters by alert kind; a unit without an alert table counts all as kind 0.
void CountAlerts(const UnitAircraft& a, uint8_t counts[5])
{
    std::memset(counts, 0, 5);
    if (!a.hasAlerts) {
        counts[0] = static_cast<uint8_t>(a.count);
        return;
    }
    // One entry stands for one aircraft: kinds {0, 2, 2} give counts {1, 0, 2, 0, 0}. The test
    // against 5 keeps a larger kind from writing past the array; such an aircraft is counted
    // nowhere.
    for (uint8_t kind : a.alertKinds)
        if (kind < 5)
            ++counts[kind];
}

} // namespace

bool SendRouteOrders(int32_t parentNumber, int32_t id, const std::vector<UnitWaypoint>& waypoints)
{
    for (const UnitWaypoint& w : waypoints) {
        MsgAddOrderLayout m = OrderOf(w, id);
        m.orderNumber = NextOrderNumber();
        m.parentNumber = parentNumber;
        m.duration = w.duration;
        m.x1 = w.box[0];
        m.y1 = w.box[1];
        m.x2 = w.box[2];
        m.y2 = w.box[3];
        // Direct children are counted here, not their own children, which are counted in the order
        // of their own parent.
        m.followedByTactics = static_cast<int32_t>(w.nested.size());
        if (!sendAddOrderMsg(m, false, true))
            return false;
        // Goes depth first: for A with nested B and C, followed by D, the orders go out as A, B,
        // C, D, and B and C carry the number A was just given.
        if (!w.nested.empty() && !SendRouteOrders(m.orderNumber, id, w.nested))
            return false;
    }
    return true;
}

bool SendWorldObject(const UnitAirCorridor& corridor, int32_t ownerId, const EntityIndexLookup& lookup)
{
    auto m = ZeroedEngineMsg<MsgCreateWorldObject>();
    m.header.id = NextUniqueId();
    m.hostId = ownerId;
    m.startX = corridor.x1;
    m.startY = corridor.y1;
    m.endX = corridor.x2;
    m.endY = corridor.y2;
    m.lineWidthMiles = corridor.values[0];
    m.launchesPerHour = corridor.values[1];
    m.heightBottomFeet = corridor.values[2];
    m.heightTopFeet = corridor.values[3];
    if (!sendCreateWorldObjectMsg(m, true))
        return false;
    for (const UnitAircraft& a : corridor.aircraft) {
        // An empty lookup and an unknown record both give -1; that aircraft is passed over and the
        // corridor stands without it.
        const int32_t index = lookup ? lookup(a.entityRecord) : -1;
        if (index < 0)
            continue;
        auto g = ZeroedEngineMsg<MsgAddToGroup>();
        g.header.id = m.header.id;
        g.entityIndex = static_cast<int16_t>(index);
        g.count = a.count;
        sendAddToGroupMsg(g, true);
    }
    return true;
}

bool SendScenarioPlatform(const ScenarioUnit& unit, int32_t id, bool playerFlag, const EntityIndexLookup& lookup)
{
    const int32_t index = lookup ? lookup(unit.entityRecord) : -1;
    if (index < 0)
        return false;

    auto c = ZeroedEngineMsg<MsgCreatePlatform>();
    c.header.id = id & 0xFFFF;
    c.entityIndex = static_cast<int16_t>(index);
    c.side = unit.alliance;
    c.routeOrderKind = unit.tactic;
    c.routeOrderParam = unit.tacticTarget;
    c.routeOrderMode = static_cast<uint8_t>(unit.tacticTarget2);
    c.startMode = unit.launchMode;
    c.commsInterval = unit.commsInterval;
    // The mask keeps a loadout type above 255 out of the higher bits: 0x109 goes in as 9.
    c.flags = (unit.loadoutType & 0xFF) | (unit.autoDetect ? kCreateTrackedBySides : 0) |
              (unit.isEntity ? kCreateSimulated : 0) | (playerFlag ? kCreateGameDriven : 0) |
              (unit.emcon ? kCreateEmissionControl : 0);
    c.x = unit.x;
    c.y = unit.y;
    c.depthFeet = static_cast<int32_t>(unit.height);
    c.significance = unit.points;
    const bool launch = unit.launchMode == kLaunch;
    // Two fields change meaning with the launch mode: a launch sends the launch time and the
    // launching hull, the other modes the formation leader and the number available.
    c.launchTimeOrGuide = launch ? unit.launchTime : unit.formationLeaderHullId;
    c.speedKnots = static_cast<uint16_t>(unit.speed);
    c.heading = static_cast<uint16_t>(unit.course);
    c.hostOrLaunchesLeft = static_cast<int16_t>(launch ? unit.sourceObjHullId : unit.maxAvailable);
    // At most 19 characters and the terminator.
    std::strncpy(c.doctrineName, unit.doctrine.c_str(), 19);
    if (!sendCreatePlatformMsg(c, true))
        return false;

    // The default of -1 in the first coordinate means that the unit has no search box.
    if (unit.box[0] >= 0.0) {
        auto s = ZeroedEngineMsg<MsgSearchPattern>();
        s.header.id = id;
        s.patternType = unit.tactic;
        s.x1 = unit.box[0];
        s.y1 = unit.box[1];
        s.x2 = unit.box[2];
        s.y2 = unit.box[3];
        if (!sendSearchPatternMsg(s, true))
            return false;
    }

    if (!SendRouteOrders(0, id, unit.waypoints))
        return false;

    // A transit point gives position, depth and speed, while the order's kind and both values come
    // from the unit's own tactic.
    for (const UnitWaypoint& w : unit.transitWaypoints) {
        MsgAddOrderLayout m = OrderOf(w, id);
        m.kind = unit.tactic;
        m.value1 = unit.tacticTarget;
        m.value2 = unit.tacticTarget2;
        if (!sendAddOrderMsg(m, true, true))
            return false;
    }

    for (const UnitAircraft& a : unit.aircraft) {
        // The lookup needs no test here: with an empty one the unit itself would not have
        // resolved, and the function would have returned above.
        const int32_t aircraftIndex = lookup(a.entityRecord);
        if (aircraftIndex < 0)
            continue;
        auto e = ZeroedEngineMsg<MsgEmbarkedPlatforms>();
        e.header.id = id;
        e.entityIndex = static_cast<int16_t>(aircraftIndex);
        e.count = a.count;
        CountAlerts(a, e.readinessCounts);
        if (!sendEmbarkedPlatformsMsg(e, true))
            return false;
    }

    for (const UnitAirCorridor& corridor : unit.corridors)
        SendWorldObject(corridor, id, lookup);

    return sendActivatePlatformMsg(id);
}
