// The DEMON sonar's model.
#include "stations/Harrowl/DemonSonar.h"

#include <algorithm>
#include <cmath>

// Turns the cursor frequency and the turns per knot into a speed, and picks the tracker to display
// from the view whose mount matches the chosen array. Both setters store their value, call
// UpdateSpeed and then append read-out records, which are given the addresses of this object's
// fields, so the model must stay in place while they are in use. The selection is an index into
// the current view or -1, and SelectedTracker checks it again at each call because trackers can
// drop out.
void DemonSonar::UpdateSpeed()
{
    // Without turns per knot a positive frequency is off the scale; none at all is no speed.
    if (turnsPerKnot <= 0)
        speed = cursorFrequency > 0 ? 99.0 : 0.0;
    else
        speed = std::min(cursorFrequency * 15.0 / turnsPerKnot, 99.0);
    if (!std::isfinite(speed) || speed < 0)
        speed = 0;
}

void DemonSonar::SetCursorFrequency(double f, std::vector<_Action>& out)
{
    if (!std::isfinite(f) || f == cursorFrequency)
        return;
    cursorFrequency = f;
    // Adding 0.5 before the cut rounds a positive value to the nearest whole number.
    frequencyShown = static_cast<int32_t>(f + 0.5);
    out.push_back(SonarSetting(kDemonFrequencyReadOut, 2, 0, 0, reinterpret_cast<intptr_t>(&frequencyShown)));
    UpdateSpeed();
    speedShown = static_cast<int32_t>(speed + 0.5);
    out.push_back(SonarSetting(kDemonSpeedReadOut, 2, 0, 0, reinterpret_cast<intptr_t>(&speedShown)));
}

void DemonSonar::SetTurnsPerKnot(int32_t t, std::vector<_Action>& out)
{
    turnsPerKnot = std::clamp(t, 0, 30);
    out.push_back(SonarSetting(kDemonTurnsReadOut, 2, 0, 0, reinterpret_cast<intptr_t>(&turnsPerKnot)));
    UpdateSpeed();
    speedShown = static_cast<int32_t>(speed + 0.5);
    out.push_back(SonarSetting(kDemonSpeedReadOut, 2, 0, 0, reinterpret_cast<intptr_t>(&speedShown)));
}

TrackerTableReply* DemonSonar::CurrentView() const
{
    for (const DemonViewEntry& v : views)
        if (v.mount == mount && v.view)
            return v.view;
    return nullptr;
}

SensorTracker* DemonSonar::SelectedTracker() const
{
    const TrackerTableReply* v = CurrentView();
    if (!v || !v->trackers || selected < 0 || selected >= v->trackerCount)
        return nullptr;
    SensorTracker* t = v->trackers[selected];
    return t && (t->Held || t->Tracking) ? t : nullptr;
}

void DemonSonar::SelectArray(int32_t k)
{
    if (k == array || (k != 0 && k != 1))
        return;
    // The mount must be set before NextTracker runs, since both the view and the tracker test
    // depend on it.
    mount = k == 1 ? kDemonSphereMount : own && own->TowedArrayMount >= 0 ? own->TowedArrayMount : kDemonTowedMount;
    array = k;
    // Starting from -1 makes the search below begin at index 0.
    selected = -1;
    NextTracker();
}

void DemonSonar::NextTracker()
{
    const TrackerTableReply* v = CurrentView();
    const int32_t n = v && v->trackers ? v->trackerCount : 0;
    const int32_t from = selected;
    selected = -1;
    for (int32_t step = 1; step <= n; ++step) {
        // With 5 trackers and 2 selected the order is 3, 4, 0, 1, 2: the present one comes last
        // and is kept if no other fits.
        const int32_t i = ((from + step) % n + n) % n;
        if (OnMount(v->trackers[i])) {
            selected = i;
            return;
        }
    }
}

void DemonSonar::SelectTrackButton(int32_t i)
{
    button = i;
    const TrackerTableReply* v = CurrentView();
    selected = v && v->trackers && i >= 0 && i < v->trackerCount && OnMount(v->trackers[i]) ? i : -1;
}

void DemonSonar::ContactReadouts(std::vector<_Action>& out)
{
    const TrackerTableReply* v = CurrentView();
    for (int32_t i = 0; i < 4; ++i) {
        const SensorTracker* t = v && v->trackers && i < v->trackerCount ? v->trackers[i] : nullptr;
        contactTexts[i] = t && (t->Held || t->Tracking) ? TrackerDesignation(*t, contacts) : "---";
        // The pointer holds only until this text is next assigned.
        out.push_back(SonarSetting(kDemonContactReadOut + i, 1, 0, 0, reinterpret_cast<intptr_t>(contactTexts[i].c_str())));
    }
}
