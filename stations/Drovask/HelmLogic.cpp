// The helm panel's own logic: the towed-array state machine, the read-out updates, route
// following and the crew's dive and surface report sequences.
#include <algorithm>
#include <cmath>

#include "simshared/GameDatabaseRecords.h"
#include "simshared/NavMath.h"
#include "simshared/motion/MotionModel.h"
#include "stations/Drovask/ShipControl.h"

namespace {

// Turns helm orders and the boat's state into array orders, panel records, course orders and
// spoken reports, all on the single ShipControl from TheShipControl. An order often leaves a mark
// that later timer ticks act on: OrderArray sets a pending command, UpdateTowedArray carries it
// out, and BuildHelmReadouts notices when the array arrives. ArmDepthSequences likewise starts
// step counters that RunDepthSequences advances. FollowRoute steers by the route that SetRoute
// stored. Read-out numbers go to the host as addresses of slots in g_shown.
constexpr double kFeetPerMetre = 1.0936 * 3;
// Not the exact inverse of kFeetPerMetre: 3.2808 x 0.3048 is about 0.99999, so a whole number of
// feet taken to metres and back can land just below itself.
constexpr double kMetresPerFoot = (1.0 / 3) * 0.9144;

// Values the host reads through the pointers of the read-out records after the command returns.
struct Shown {
    // Each ShowInt call in one build needs its own index; two records sharing a slot would both
    // show the later value.
    int32_t ints[32] = {};
    double doubles[4] = {};
    double fraction = 0;
};
// Static storage keeps the addresses valid after BuildHelmReadouts has returned. The next build
// overwrites the same slots.
Shown g_shown;

void Setting(std::vector<_Action>& out, int32_t id, int32_t kind, intptr_t value, intptr_t data, intptr_t pointer)
{
    out.push_back(WidgetSetting(id, kind, value, data, pointer));
}

// An integer shown by a read-out, a text or one needle of a gauge.
void ShowInt(std::vector<_Action>& out, int32_t id, int32_t needle, int32_t& slot, int32_t v)
{
    slot = v;
    Setting(out, id, 2, needle, 0, reinterpret_cast<intptr_t>(&slot));
}

// A gauge reads its needle 0 as a double.
void ShowNeedleZero(std::vector<_Action>& out, int32_t id, double& slot, double v)
{
    slot = v;
    Setting(out, id, 2, 0, 0, reinterpret_cast<intptr_t>(&slot));
}

void Enable(std::vector<_Action>& out, int32_t id, bool on)
{
    _Action a{};
    a.code = DLLACTION_ENABLE;
    a.target = id;
    a.value = on ? 1 : 0;
    out.push_back(a);
}

void Press(std::vector<_Action>& out, int32_t id, bool pressed)
{
    Setting(out, id, 2, pressed ? 1 : 0, 0, 0);
}

// Passed to PlaySound as the end callback. Clearing the handle is what lets ToggleVents act again.
void VentSoundFinished(intptr_t)
{
    TheShipControl().ventSound = 0;
}

} // namespace

_Action WidgetSetting(int32_t id, int32_t kind, intptr_t value, intptr_t data, intptr_t pointer)
{
    _Action a{};
    a.code = DLLACTION_WIDGETSETTING;
    a.target = id;
    a.operation = kind;
    a.value = value;
    a.data = data;
    a.pointer = pointer;
    return a;
}

ShipControl& TheShipControl()
{
    static ShipControl control;
    return control;
}

intptr_t ShipControl::PlaySound(const char* name, bool keep, bool loop, SoundEndCallback end)
{
    // Without a host sound service the result is 0, which callers read as no sound held.
    return host.soundPlay ? host.soundPlay(name, keep ? 1 : 0, loop ? 1 : 0, 1, end, 0, 1) : 0;
}

void ShipControl::ReleaseSound(intptr_t& handle)
{
    if (handle && host.soundRelease)
        host.soundRelease(handle);
    // Cleared through the reference even when the host offers no release service, so a second call
    // does nothing.
    handle = 0;
}

void ShipControl::ReleaseGoingSound()
{
    ReleaseSound(goingSound);
}

void ShipControl::SendToSelf(int32_t code)
{
    if (!host.sendActions)
        return;
    _Action a{};
    a.code = code;
    a.data = activeIsStarboard ? 1 : 0;
    a.operation = 1;
    host.sendActions(kStationId, &a, 1);
}

void ShipControl::ResetArrayState()
{
    OwnShipMastInterface* array = ActiveArray();
    arrayStateKnown = true;
    if (!array) {
        arrayState = kArrayStopped;
        return;
    }
    const int32_t length = array->GetLength();
    // A length of zero counts as stowed instead of dividing by it. With a length of 700, an
    // extension of 700 gives 1 (deployed), 0 gives 0 (stowed) and 350 gives 0.5 (stopped part
    // way).
    const double x = length > 0 ? array->GetExtension(Now()) / length : 0.0;
    arrayState = x >= 1 ? kArrayDeployed : x <= 0 ? kArrayStowed : kArrayStopped;
}

void ShipControl::OrderArray(int32_t command)
{
    OwnShipMastInterface* array = ActiveArray();
    if (array && array->GetState(Now(), nullptr) == 2) {
        arrayPending = true;
        return;
    }
    // An order toward the end already reached is dropped. A stop is not dropped here.
    const bool done = (command == kArrayDeploy && arrayState == kArrayDeployed) ||
                      (command == kArrayRetrieve && arrayState == kArrayStowed);
    if (done)
        return;
    // There is one slot, not a queue: a second order before the next update replaces the first.
    arrayCommand = command;
    arrayPending = true;
}

void ShipControl::UpdateTowedArray()
{
    const double t = Now();
    // The first call only notes the clock, so an order already waiting is carried out on a later
    // call, once time has moved.
    if (lastArrayTime < 0) {
        lastArrayTime = t;
        return;
    }
    // While the clock stands still a pending order is kept, not lost. lastArrayTime moves on only
    // when an order is taken up.
    if (t == lastArrayTime || !arrayPending)
        return;
    lastArrayTime = t;
    OwnShipMastInterface* array = ActiveArray();
    if (!array) {
        arrayPending = false;
        return;
    }
    if (array->GetState(t, nullptr) == 2)
        array->Order(t, kArrayRetrieve, 1);
    if (arrayCommand == kArrayStop) {
        array->Order(t, kArrayStop, 1);
        SendToSelf(13746);
        if (displayed)
            PlaySound("SHP_CTRL_TA_STOP.wav", false, false, nullptr);
        ReleaseGoingSound();
        // A stop at either end keeps that state, so OrderArray can still recognise a repeated
        // order.
        if (arrayState != kArrayStowed && arrayState != kArrayDeployed)
            arrayState = kArrayStopped;
    } else {
        const bool deploy = arrayCommand == kArrayDeploy;
        // Relies on the numeric order of the state constants, so they must not be rearranged. A
        // deploy is skipped at kArrayDeploying and above, a retrieve at kArrayRetrieving and
        // below.
        if (deploy ? arrayState < kArrayDeploying : arrayState > kArrayRetrieving) {
            array->Order(t, deploy ? kArrayDeploy : kArrayRetrieve, 1);
            SendToSelf(deploy ? 13745 : 13747);
            // Reversing a moving array ends the old running sound first; the empty handle then
            // lets the next test start a new loop.
            if (displayed && arrayState == (deploy ? kArrayRetrieving : kArrayDeploying)) {
                ReleaseGoingSound();
                PlaySound("SHP_CTRL_TA_STOP.wav", false, false, nullptr);
            }
            if (displayed && !goingSound)
                goingSound = PlaySound("SHP_CTRL_TA_GO.wav", true, true, nullptr);
            arrayState = deploy ? kArrayDeploying : kArrayRetrieving;
        }
    }
    arrayPending = false;
}

// Ordered values are sent only when they change or forceRefresh is set, live gauges on every
// build. Without an own ship it returns early and leaves forceRefresh set for a later build.
void ShipControl::BuildHelmReadouts(std::vector<_Action>& out)
{
    MotionWatchTick();
    if (!own)
        return;
    int32_t* v = g_shown.ints;
    Setting(out, 13760, 2, 0, bell, bell);

    if (OwnShipMastInterface* array = ActiveArray()) {
        const double t = Now();
        if (array->GetState(t, nullptr) == 2) {
            ReleaseGoingSound();
            arrayState = kArrayStopped;
        } else {
            const int32_t length = array->GetLength();
            const double x = length > 0 ? array->GetExtension(t) / length : 0.0;
            // Detects the crossing, not the position: 0.98 then 1 is an arrival, 1 then 1 is not.
            // A negative previousFraction matches neither half, so the first reading cannot count
            // as one.
            const bool arrived = (previousFraction >= 0 && previousFraction < 1 && x >= 1) || (previousFraction > 0 && x <= 0);
            if (!forceRefresh && arrived) {
                Setting(out, 82, 0, host.widgetOf ? host.widgetOf(13746) : 0, 0, 0);
                if (goingSound) {
                    ReleaseGoingSound();
                    if (displayed)
                        PlaySound("SHP_CTRL_TA_STOP.wav", false, false, nullptr);
                }
            }
            if (arrayState == kArrayDeploying && x >= 1)
                arrayState = kArrayDeployed;
            if (x <= 0 && arrayState == kArrayRetrieving)
                arrayState = kArrayStowed;
            previousFraction = x;
            g_shown.fraction = x;
        }
    }

    // Under manual rudder the ordered course trails the actual one. This must precede the
    // comparison below for the new value to show in the same build.
    if (manualRudder)
        orderedCourse = own->Course;
    if (orderedCourse != sentCourse || forceRefresh)
        ShowInt(out, 13730, 0, v[0], sentCourse = orderedCourse);
    if (std::abs(orderedSpeed) != sentSpeed || forceRefresh)
        ShowInt(out, 13729, 0, v[1], sentSpeed = std::abs(orderedSpeed));
    if (orderedDepth != sentDepth || forceRefresh)
        ShowInt(out, 13728, 0, v[2], sentDepth = orderedDepth);

    ShowNeedleZero(out, 13732, g_shown.doubles[0], orderedCourse);
    ShowInt(out, 13732, 1, v[4], own->Course);
    ShowInt(out, 13731, 0, v[5], own->Depth);
    ShowInt(out, 13727, 0, v[6], std::abs(own->Speed));
    ShowInt(out, 13749, 1, v[7], own->SternPlanes);
    ShowInt(out, 13770, 0, v[8], own->SternPlanes);
    ShowInt(out, 13750, 1, v[9], own->BowPlanes);
    ShowInt(out, 13771, 0, v[10], own->BowPlanes);
    ShowInt(out, 13753, 1, v[11], own->Rudder);
    ShowNeedleZero(out, 13753, g_shown.doubles[1], rudderOrder);
    ShowInt(out, 13772, 0, v[13], own->Rudder);
    // Air and depth under the keel are cut to whole numbers, while ice is rounded: 0.5 m is 1.64
    // ft and shows as 2.
    const int32_t air = static_cast<int32_t>(own->AirBank);
    const int32_t underKeel = static_cast<int32_t>(own->FeetUnderKeel);
    ShowInt(out, 13773, 0, v[14], air);
    ShowInt(out, 13756, 1, v[15], air);
    ShowInt(out, 13754, 0, v[16], static_cast<int32_t>(lastPitch));
    ShowInt(out, 13796, 0, v[17], static_cast<int32_t>(std::round(own->IceThickness * kFeetPerMetre)));
    ShowInt(out, 13755, 0, v[18], underKeel);
    ShowInt(out, 13724, 0, v[19], own->Course);
    Setting(out, 13748, 3, 0, 0, reinterpret_cast<intptr_t>(&g_shown.fraction));

    if (forceRefresh)
        Press(out, 13775, !activeIsStarboard);

    // With a periscope depth of 60, a depth of 63 keeps the button and 64 takes it away.
    // Ventilation is switched off before its button is disabled, and the flag keeps the enable
    // records from being repeated on every build.
    if (own->Depth > own->PeriscopeDepth + 3) {
        if (ventilate)
            SetVentilate(false);
        if (ventilateEnabled || forceRefresh) {
            Enable(out, 13701, false);
            Press(out, 13701, false);
            ventilateEnabled = false;
        }
    } else if (!ventilateEnabled || forceRefresh) {
        Enable(out, 13701, true);
        ventilateEnabled = true;
    }
    // For a draught of 9.144 m the limit is just under 33 ft, so a depth of 32 enables the vents
    // button and 33 disables it.
    const double draughtFeet = Object()->draught * kFeetPerMetre;
    if (own->Depth <= draughtFeet + 3) {
        if (!ventsEnabled || forceRefresh) {
            Enable(out, 13702, true);
            ventsEnabled = true;
        }
    } else if (ventsEnabled || forceRefresh) {
        Enable(out, 13702, false);
        Press(out, 13702, false);
        ventsEnabled = false;
    }
    Press(out, 13700, emergencyBlow);
    // Cleared last, because the blocks above all need to see it in the same build.
    forceRefresh = false;
}

void ShipControl::SetRoute(RouteRecord* record)
{
    waypointDistance = -1;
    if (!record) {
        route = nullptr;
        legKnown = false;
        return;
    }
    if (record->mode > 3)
        return;
    const bool hadRoute = route != nullptr;
    // Only the pointer is kept, so the record must stay valid until another call replaces it. Mode
    // 1 starts following at once, mode 0 only if there was no route before; modes 2 and 3 leave
    // routeFollowing as it was.
    route = record;
    if (record->mode == 1 || (record->mode == 0 && !hadRoute))
        routeFollowing = true;
}

void ShipControl::FollowRoute()
{
    if (!route || route->count <= 0 || !route->waypoints || !own || !own->Motion)
        return;
    MotionState st;
    own->Motion->GetState(Now(), st);
    // Worked out once, while still negative: a turning value of 400 gives 400 x 0.5 x 0.9144 =
    // 182.88.
    if (captureRadius < 0)
        captureRadius = Object()->turningRadius * 0.5 * 0.9144;
    const RouteWaypoint first = route->waypoints[0];
    // A new first waypoint starts a new leg, measured from the previous waypoint, or from the boat
    // if no leg was known. The leg's course is saved now because it is needed once the route has
    // run out.
    if (!legKnown || first.id != legWaypoint) {
        if (!legKnown) {
            legFromX = st.x;
            legFromY = st.y;
        }
        legKnown = true;
        legWaypoint = first.id;
        legCourse = BearingTo(first.x - legFromX, first.y - legFromY);
        legFromX = first.x;
        legFromY = first.y;
    }
    const double d = Range2D(first.x - st.x, first.y - st.y);
    bool passed = d <= 92;
    // Inside the capture radius a waypoint also counts as passed once the boat draws away:
    // distances of 150, 120 and 125 on successive calls pass it on the third. This keeps the boat
    // from circling a point it cannot get within 92 of.
    if (!passed && d <= captureRadius) {
        if (waypointDistance >= 0 && d > waypointDistance)
            passed = true;
        else
            waypointDistance = d;
    }
    if (passed) {
        waypointDistance = -1;
        // The host drops the waypoint from the route with its map object, and sends the helm
        // what is left inside this call: the record read above may be freed, and with the last
        // waypoint gone there is no route at all.
        if (host.removeMapObject)
            host.removeMapObject(first.id);
    }
    if (!route || route->count <= 0 || !route->waypoints) {
        // Just past the last waypoint its bearing has turned round: the route ends on the course
        // of its last leg, not on the turn back toward the waypoint it already passed.
        if (passed) {
            legKnown = false;
            // The remainder is taken after rounding, so 359.6 becomes 360 and then 0.
            SetOrderedCourse(static_cast<int32_t>(std::lround(legCourse)) % 360);
        }
        return;
    }
    if (!host.worldToMap)
        return;
    int32_t ox = 0, oy = 0, wx = 0, wy = 0;
    host.worldToMap(st.x, st.y, &ox, &oy);
    host.worldToMap(route->waypoints[0].x, route->waypoints[0].y, &wx, &wy);
    const double dx = wx - ox, dy = wy - oy;
    const double hyp = std::hypot(dx, dy);
    if (hyp == 0)
        return; // both on one pixel: no direction to steer
    // The arc cosine gives only 0 to 180, so the pixel rows decide the side; map y grows downward.
    // A waypoint 3 right and 4 down gives 53.13, then 306.87, cut to 306, and a course of 450 -
    // 306 = 144. One directly to the right gives 90.
    double angle = std::acos(dx / hyp) * kNavRadToDeg;
    if (oy < wy)
        angle = 360 - angle;
    const int32_t course = (450 - static_cast<int32_t>(angle)) % 360;
    if (course != own->Course)
        SetOrderedCourse(course);
}

// Arms a sequence when the order lies across the surfaced threshold from the keel, and cancels the
// opposite one. A draught of 9.144 m puts the threshold at 12.144 m, or 39.84 ft: keel at 30 with
// 200 ordered arms the dive, keel at 200 with 0 ordered the surfacing. A sequence already running
// is not restarted.
void ShipControl::ArmDepthSequences()
{
    if (!own)
        return;
    if (surfacedThreshold < 0)
        surfacedThreshold = Object()->draught + 3;
    const double threshold = surfacedThreshold * kFeetPerMetre;
    const int32_t c = KeelFeet();
    const double t = Now();
    if (diveStep == 0 && c < threshold && threshold < orderedDepth && c < orderedDepth) {
        diveStep = 1;
        diveStepTime = t + 5;
        surfaceStep = 0;
    } else if (surfaceStep == 0 && orderedDepth < threshold && threshold < c) {
        surfaceStep = 1;
        surfaceStepTime = t + 1;
        diveStep = 0;
    }
}

// Each sequence advances by at most one step per call. The step times are absolute game times, so
// a late call delays a step but does not skip it.
void ShipControl::RunDepthSequences(std::vector<_Action>& out)
{
    if (!own || !own->Motion)
        return;
    const double t = Now();
    const double z = own->Motion->GetZ(t);
    const double draught = Object()->draught;
    if (surfacedThreshold < 0)
        surfacedThreshold = draught + 3;
    switch (diveStep) {
    case 1:
        if (t >= diveStepTime) {
            Voice(4, 5);
            diveStep = 2;
            diveStepTime = t + 12;
        }
        break;
    case 2:
        if (t >= diveStepTime) {
            diveStep = 3;
            // The vents button stays pressed and disabled until step 3 sees the boat deep enough
            // and frees it.
            Enable(out, 13702, false);
            Press(out, 13702, true);
        }
        break;
    case 3:
        // With the threshold at draught + 3 this means z below -3. There is no time limit, so the
        // step waits for the boat to go down.
        if (z < draught - surfacedThreshold) {
            Voice(4, 1);
            diveStep = 4;
            diveStepTime = t + 30;
            Enable(out, 13702, true);
            Press(out, 13702, false);
        }
        break;
    case 4:
        if (t >= diveStepTime) {
            Voice(4, 0);
            diveStep = 0;
        }
        break;
    default: break;
    }
    switch (surfaceStep) {
    case 1:
        if (t >= surfaceStepTime) {
            Voice(4, 23);
            surfaceStep = 2;
            surfaceStepTime = t + 7;
        }
        break;
    case 2:
        // Compares the keel's height with periscope depth plus 3 ft: for 60 ft and a draught of
        // 9.144 m, z must be above about -10.06.
        if (t >= surfaceStepTime && z - draught > -((own->PeriscopeDepth + 3) * kMetresPerFoot)) {
            Voice(4, 2);
            surfaceStep = 3;
            surfaceStepTime = t + 1;
        }
        break;
    case 3:
        if (t >= surfaceStepTime) {
            Enable(out, 13701, false);
            Press(out, 13701, true);
            // Step 5 releases the button on the next call, so the host gets the press and the
            // release in separate batches.
            surfaceStep = 5;
        }
        break;
    case 5:
        Enable(out, 13701, true);
        Press(out, 13701, false);
        surfaceStep = 0;
        break;
    default: break;
    }
}

void ShipControl::ToggleVents()
{
    // Clicks are ignored while the vent sound's handle is held. Only opening plays it, so closing
    // can be followed at once by another toggle.
    if (ventSound)
        return; // the vents are still working
    ventsOpen = !ventsOpen;
    if (ventsOpen)
        ventSound = PlaySound("SHP_CTL_MBT_Vent.wav", true, false, &VentSoundFinished);
}
