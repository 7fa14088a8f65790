// The helm panel window: timers in, logic run, read-out records out.
#include "stations/Drovask/HelmPanelWindow.h"

#include <vector>

#include "simshared/motion/MotionModel.h"
#include "stations/Drovask/DepthScaleWindow.h"
#include "stations/Drovask/ShipControl.h"
#include "stations/frame/StationFrame.h"

// Runs the ship-control logic from timer messages and returns the panel records it produces. The
// watch timer handles air, motion, route and depth sequences; any other timer handles the towed
// array, the read-outs and the trim display. Loading adds the refresh timer, and unloading or
// destruction removes it.
HelmPanelWindow::HelmPanelWindow(DLLBaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t w, int32_t h,
                                 GxLayer3Base* layer, int32_t stationId)
    : DLLBaseWindow(parent, name, x, y, w, h, layer, stationId)
{
}

HelmPanelWindow::~HelmPanelWindow()
{
    RemoveTimer(m_refresh);
    m_refresh = nullptr;
}

void HelmPanelWindow::loadMemObjects()
{
    DLLBaseWindow::loadMemObjects();
    if (!m_refresh)
        m_refresh = AddTimer(this, kRefreshTimerId, 250);
}

void HelmPanelWindow::unloadMemObjects()
{
    RemoveTimer(m_refresh);
    m_refresh = nullptr;
    ShipControl& c = TheShipControl();
    c.ReleaseGoingSound();
    if (c.ventSound && c.host.soundRelease)
        c.host.soundRelease(c.ventSound);
    // Without this ToggleVents would go on refusing, since the sound's end callback may not come
    // after the release.
    c.ventSound = 0;
    DLLBaseWindow::unloadMemObjects();
}

int32_t HelmPanelWindow::WMTimer(TimerInfo* timer, _Action** actions, int32_t* count)
{
    ShipControl& c = TheShipControl();
    std::vector<_Action> out;
    if (timer && timer->id == kWatchTimerId) {
        c.UpdateAirBank();
        c.MotionWatchTick();
        // FollowRoute compares successive distances, so it runs once per clock value.
        if (c.routeFollowing && c.Now() != c.lastRouteTime) {
            c.FollowRoute();
            c.lastRouteTime = c.Now();
        }
        c.RunDepthSequences(out);
    } else {
        // Goes first so that the read-outs see the array state it sets.
        c.UpdateTowedArray();
        c.BuildHelmReadouts(out);
        if (trim) {
            trim->now = c.Now();
            if (c.own) {
                trim->own = c.own;
                trim->SetBoatDepth(c.own->Depth);
                // This is the pitch read at the end of the previous refresh, with its sign turned
                // for the display.
                trim->pitch = -c.lastPitch;
                trim->bottom = c.own->Depth + static_cast<int32_t>(c.own->FeetUnderKeel);
            }
            trim->InvalidateThisWin();
        }
        if (c.own && c.own->Motion)
            c.lastPitch = c.own->Motion->GetPitch(c.Now());
        if (!c.routeFollowing)
            c.ReportSteadyCourse(c.orderedCourse);
    }
    return AppendActions(out, actions, count);
}
