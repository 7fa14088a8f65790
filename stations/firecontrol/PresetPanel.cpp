// The preset editor's panel: which controller is active, its enabling, and the plot's route.
#include "stations/firecontrol/PresetPanel.h"

#include <cstring>

#include "stations/firecontrol/LaunchStation.h"
#include "stations/firecontrol/WeaponPlatform.h"

// Keeps a set of preset controllers and lets the category of the weapon in the selected station
// decide which one is active. SelectStation attaches them all to the station, picks the active one
// and sends the plot the weapon's route; the show, enable and waypoint calls then pass through to
// that controller and do nothing without it. Update has to be called repeatedly to keep the
// controls' enabling in step with crew automation and firing progress. TubeRoutes works apart from
// the panel and gathers routes straight from a platform's stations.
PresetPanel::PresetPanel()
{
    m_controllers[0] = std::make_unique<DepthBandAcousticPresets>();
    m_controllers[1] = std::make_unique<WaypointPresets>();
    m_controllers[2] = std::make_unique<SeekerPresets>();
    m_controllers[3] = std::make_unique<RangeEnablePresets>();
    m_controllers[4] = std::make_unique<TargetPointPresets>();
    m_controllers[5] = std::make_unique<OwnShipDepthPresets>();
    m_controllers[6] = std::make_unique<EnableDepthPresets>();
    m_controllers[7] = std::make_unique<DepthBandPresets>();
}

void PresetPanel::SetOutput(const PresetOutput* output)
{
    // The pointer itself is kept, so the outputs must live as long as the panel or be replaced
    // first.
    m_output = output;
    for (auto& c : m_controllers)
        c->SetOutput(output);
}

void PresetPanel::SetNotify(PresetNotify notify)
{
    for (auto& c : m_controllers)
        c->SetNotify(notify);
}

PresetGroup* PresetPanel::Controller(int32_t kind) const
{
    for (const auto& c : m_controllers)
        if (c->Kind() == kind)
            return c.get();
    return nullptr;
}

void PresetPanel::SendPlot(const _Action& a) const
{
    if (m_output && m_output->plot)
        m_output->plot(m_output->user, a);
}

bool PresetPanel::ControlsLive() const
{
    // Without a platform the crew counts as not automated, so only a missing station or a launch
    // under way keeps the controls off.
    const bool crew = m_platform && m_platform->IsCrewAutomated();
    return !crew && m_station && m_station->GetFiringProgress() == 0;
}

void PresetPanel::SelectStation(LaunchStation* station, bool show)
{
    // The old station's number goes out before m_station is overwritten, since it cannot be had
    // from the panel afterwards.
    if (m_station) {
        _Action remove{};
        remove.code = DLLACTION_WIDGETSETTING;
        remove.operation = 7;
        remove.target = m_station->GetNumber();
        SendPlot(remove);
    }
    m_active = nullptr;
    m_station = station;
    // -2 is distinct from the -1 that Update stores for an empty station.
    m_weaponRecord = -2;
    for (auto& c : m_controllers)
        c->Attach(station);
    // With show false the station is attached but no controller is active, so the pass-through
    // calls stay without effect.
    if (!show || !station)
        return;
    if (const WeaponTypeEntry* record = station->GetWeaponType()) {
        m_weaponRecord = station->GetLoadedWeaponId();
        // This is null for a category that has no controller; then neither a route nor a panel
        // selection is sent.
        m_active = Controller(record->Category());
        if (m_active) {
            m_active->Enable(ControlsLive());
            m_active->Show();
        }
    }
    if (m_active) {
        int32_t routeFlag = 1;
        if (station->GetLoadedWeapon() == -1) {
            m_active->SelectWaypoint(-1);
            routeFlag = 0;
        }
        WeaponRoute route;
        const bool hasRoute = GetWaypointPresets(&route);
        _Action plot{};
        plot.code = DLLACTION_WIDGETSETTING;
        plot.operation = 10;
        plot.target = station->GetNumber();
        plot.value = routeFlag;
        // The action carries the address of a local, so the plot callback has to read the route
        // before it returns.
        plot.data = hasRoute ? reinterpret_cast<intptr_t>(&route) : 0;
        SendPlot(plot);
    }
    ShowActiveGroup();
}

namespace {

// A waypoint or target point coordinate the player or the crew set: 0 is never set, -1 cleared.
bool IsSet(double v) { return v != 0 && v != -1.0; }

// The route a station's weapon flies: its waypoints (those set) or its target point. With
// distinctEnds, waypoints make a route only when the first and the fourth differ in both
// coordinates.
bool RouteOf(LaunchStation& s, bool distinctEnds, WeaponRoute* route)
{
    *route = WeaponRoute{};
    const WeaponTypeEntry* r = s.GetWeaponType();
    if (!r)
        return false;
    if (r->Category() == 3) {
        // The four points lie 16 bytes apart, x from offset 16 and y from 24, which puts the
        // fourth at 64 and 72.
        const double x0 = r->F64(16), y0 = r->F64(24), x3 = r->F64(16 + 48), y3 = r->F64(24 + 48);
        if (distinctEnds && (x0 == x3 || y0 == y3))
            return false;
        route->station = s.GetNumber();
        route->type = 0;
        for (int32_t i = 0; i < 4; ++i) {
            const double x = r->F64(16 + 16 * i), y = r->F64(24 + 16 * i);
            if (IsSet(x) && IsSet(y)) {
                route->points[route->count][0] = x;
                route->points[route->count][1] = y;
                ++route->count;
            }
        }
        return true;
    }
    if (r->Category() == 6) {
        const double x = r->F64(8), y = r->F64(16);
        // Default presets hold -1 in both coordinates, so an untouched target point gives no
        // route.
        if (x == -1.0 || y == -1.0)
            return false;
        route->station = s.GetNumber();
        route->count = 1;
        route->type = 1;
        route->points[0][0] = x;
        route->points[0][1] = y;
        return true;
    }
    return false;
}

} // namespace

bool PresetPanel::GetWaypointPresets(WeaponRoute* route) const
{
    if (!route)
        return false;
    *route = WeaponRoute{};
    return m_station && RouteOf(*m_station, true, route);
}

std::vector<WeaponRoute> TubeRoutes(const WeaponPlatform& platform)
{
    std::vector<WeaponRoute> routes;
    for (int32_t i = 0;; ++i) {
        LaunchStation* s = platform.GetStation(i);
        // The scan ends at the first missing station or other kind, so the tubes must come first
        // in the platform's numbering.
        if (!s || (s->GetKind() != 1 && s->GetKind() != 2))
            break;
        WeaponRoute route;
        // Without the distinct-ends test RouteOf accepts four unset waypoints and returns a route
        // of no points, which the count check drops.
        if ((s->GetTarget() || s->GetFiringProgress() != 0) && RouteOf(*s, false, &route) && route.count > 0)
            routes.push_back(route);
    }
    return routes;
}

void PresetPanel::SelectWaypoint(int32_t index)
{
    if (m_station && m_active)
        m_active->SelectWaypoint(index);
}

void PresetPanel::DefineWaypoints()
{
    if (m_station && m_active)
        m_active->DefineWaypoints();
}

void PresetPanel::Show()
{
    if (m_station && m_active)
        m_active->Show();
}

void PresetPanel::Enable(bool enabled)
{
    if (m_station && m_active)
        m_active->Enable(enabled);
}

void PresetPanel::Update()
{
    if (!m_station)
        return;
    if (m_active)
        m_active->Enable(ControlsLive());
    // With no platform the time compares equal to itself, leaving a weapon change as the only
    // trigger.
    const double presetTime = m_platform ? m_platform->GetLastPresetTime() : m_lastTime;
    const int32_t weapon = m_station->IsEmpty() ? -1 : m_station->GetLoadedWeaponId();
    if (weapon != m_weaponRecord || presetTime != m_lastTime) {
        m_weaponRecord = weapon;
        m_lastTime = presetTime;
    }
}

void PresetPanel::ShowActiveGroup()
{
    if (!m_active || !m_output || !m_output->send)
        return;
    _Action a{};
    a.code = DLLACTION_SELECTPANEL;
    a.target = m_active->GroupId();
    a.value = 0;
    m_output->send(m_output->user, a);
}
