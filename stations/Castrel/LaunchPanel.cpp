// The launch panel's logic.
#include "stations/Castrel/LaunchPanel.h"

#include <cstring>
#include <string>

#include "stations/Castrel/LaunchPresets.h"
#include "stations/firecontrol/WeaponPlatform.h"
#include "stations/firecontrol/WidgetActions.h"

using namespace LaunchIds;

namespace {

// The lights of a panel in order: loaded lamp, FLOOD, MUZZLE, flooded, door open, ready, FIRE;
// the upper panel's element ids (the lower panel's are one higher).
constexpr int32_t kLightIds[7] = {14406, 14408, 14410, 14412, 14414, 14416, 14418};
// Frame counts in the order of kLightIds. The last frame is the count less one, so a lamp with 2
// frames is dark at 0 and lit at 1, while the buttons with 4 frames run from 0 to 3.
constexpr int32_t kLightFrames[7] = {2, 4, 4, 2, 2, 2, 4};
// In order: tube number, weapon name, target name, again with the lower panel's ids one higher.
constexpr int32_t kTextIds[3] = {14420, 14422, 14424};
// Indices into the lights in the order their frames are sent: ready (5) goes out before door open
// (4) and flooded (3), and FIRE is last.
constexpr int32_t kSendOrder[7] = {0, 1, 2, 5, 4, 3, 6};

// The returned reference lets a caller fill in further fields. It is good only until the next
// push, which may move the vector's storage.
_Action& Push(std::vector<_Action>& out, int32_t code, int32_t target, intptr_t value = 0)
{
    _Action a{};
    a.code = code;
    a.target = target;
    a.value = value;
    out.push_back(a);
    return out.back();
}

} // namespace

// Only ever raises the dirty flag. SendLights clears it, so several changes within one update go
// out as a single setting with the last frame.
void IndicatorLight::Set(int32_t f)
{
    if (f != frame)
        frameDirty = true;
    frame = f;
}

void IndicatorLight::Enable(bool on)
{
    if (on != enabled)
        enableDirty = true;
    enabled = on;
}

// A second call with the same clock reading does nothing, so an extra refresh at the same moment
// does not flip the light back. With blink frames 1 and 2 and position 0, the first step shows 2
// and the next shows 1. A blinkTime of -1 means the light is not blinking.
void IndicatorLight::Blink(double now)
{
    // The blink interval of every light here is 0: it changes frame on every update.
    if (blinkTime > -1 && blinkTime == now)
        return;
    blinkPosition = 1 - blinkPosition;
    Set(blinkFrames[blinkPosition]);
    blinkTime = now;
}

LaunchPanel::LaunchPanel()
{
    // The preset panels are given the address of this object's host, which stays put because the
    // panel cannot be copied or moved.
    for (int32_t k = 0; k < 2; ++k)
        m_presets[k] = std::make_unique<LaunchPresetPanel>(k, &host);
    for (int32_t k = 0; k < 2; ++k) {
        for (int32_t i = 0; i < 7; ++i) {
            IndicatorLight& l = m_panels[k].lights[i];
            l.element = kLightIds[i] + k;
            l.frames = kLightFrames[i];
            // FLOOD, MUZZLE and FIRE blink between two lit frames. The lamps keep the default 0
            // and 1, which is dark and lit.
            if (i == 1 || i == 2 || i == 6) {
                l.blinkFrames[0] = 1;
                l.blinkFrames[1] = 2;
            }
        }
        for (int32_t t = 0; t < 3; ++t)
            m_panels[k].texts[t] = kTextIds[t] + k;
    }
}

double LaunchPanel::Now() const
{
    return m_platform ? m_platform->GetTime() : 0;
}

void LaunchPanel::Setting(int32_t id, int32_t operation, intptr_t value, intptr_t data, intptr_t pointer, int32_t count)
{
    ApplyWidgetSetting(host.definition, host.doWidgetAction, id, operation, value, data, pointer, count);
}

void LaunchPanel::SetEnable(int32_t id, bool on)
{
    ApplyWidgetEnable(host.definition, host.doWidgetAction, id, on);
}

void LaunchPanel::SetText(int32_t id, const char* text)
{
    Setting(id, 1, 0, 1, reinterpret_cast<intptr_t>(text));
}

// Stores the platform before anything else, because the refreshes at the end do nothing without
// it. The old entries are dropped even for a null platform or one without an inventory, so no
// entry keeps a tube of the former one. The lights are not bound here; that happens in SelectPair.
void LaunchPanel::SetPlatform(WeaponPlatform* platform)
{
    m_platform = platform;
    if (host.subText) {
        const char* text = host.subText(392);
        if (text && *text) {
            // Copies at most 39 characters and ends the buffer by hand, since strncpy adds no
            // terminator to a text that fills its limit.
            std::strncpy(m_defaultName, text, sizeof m_defaultName - 1);
            m_defaultName[sizeof m_defaultName - 1] = 0;
        }
    }
    m_entries.clear();
    WeaponInventory* inv = platform ? platform->GetInventory() : nullptr;
    if (!inv)
        return;
    // The panel has eight drop-downs, 14430 to 14437, and eight choice timers, 861 to 868, so
    // entries beyond that would run into other ids.
    const int32_t n = std::min(inv->Groups().internal, 8);
    for (int32_t i = 0; i < n; ++i) {
        WeaponSelectionEntry e;
        e.tube = platform->GetTube(i);
        m_entries.push_back(e);
    }
    RefreshAll(-1, true);
    RefreshCrewSwitch(true);
}

LaunchPanel::~LaunchPanel() = default;

// Forces everything to be sent afresh, because the same elements now stand for another tube. An
// empty tube reports weapon -1, so -2 matches no tube state and makes the next UpdateLights
// rewrite the texts as well.
void LaunchPanel::Bind(TubeStatusLights& p, Tube* tube)
{
    p.tube = tube;
    p.lastWeapon = -2;
    for (IndicatorLight& l : p.lights) {
        l.frameDirty = l.enableDirty = true;
        l.blinkTime = -1;
    }
}

// Pair p shows tubes 2p and 2p+1, so pair 2 puts tube index 4 in the upper panel and 5 in the
// lower. The radio setting is queued in out, while the lights and texts go straight to the host.
// The lights are refreshed here so that the new pair does not wait for the next timer tick.
void LaunchPanel::SelectPair(int32_t pair, std::vector<_Action>& out)
{
    m_pair = pair >= 0 && pair <= 3 ? pair : 0;
    Bind(m_panels[0], m_platform ? m_platform->GetTube(2 * m_pair) : nullptr);
    Bind(m_panels[1], m_platform ? m_platform->GetTube(2 * m_pair + 1) : nullptr);
    for (int32_t k = 0; k < 2; ++k)
        m_presets[k]->Show(m_panels[k].tube, m_platform);
    const WidgetDefinition* button = host.definition ? host.definition(kFirstPair + m_pair) : nullptr;
    Push(out, DLLACTION_WIDGETSETTING, kPairRadio, button ? reinterpret_cast<intptr_t>(button->widget) : 0);
    const double now = Now();
    for (TubeStatusLights& p : m_panels)
        UpdateLights(p, now);
}

// Selecting the saved pair again rebinds both panels, so all their lights are resent each time the
// station is shown.
void LaunchPanel::Activate(std::vector<_Action>& out)
{
    RefreshAll(-1, false);
    const WidgetDefinition* own = host.definition ? host.definition(kStationId) : nullptr;
    if (own)
        Push(out, DLLACTION_WIDGETSETTING, kStationRadio, reinterpret_cast<intptr_t>(own->widget));
    SelectPair(m_pair, out);
    RefreshCrewSwitch(false);
}

// Works through the tube's state by priority: loading first, then a settling step after a weapon
// change or a finished load, then flooding, door and firing. The settling step takes one whole
// update, so a flooded tube that was just bound gets its FLOOD and MUZZLE states on the following
// call. The flooded, door and ready lamps are set on every path.
void LaunchPanel::UpdateLights(TubeStatusLights& p, double now)
{
    Tube* t = p.tube;
    if (!t || !m_platform)
        return;
    auto& L = p.lights;
    const int32_t w = t->GetLoadedWeapon();
    WeaponInventory* inv = m_platform->GetInventory();
    // lastWeapon is stored only once the tube is no longer loading, so while a load runs with a
    // differing weapon this block repeats on each update.
    if (w != p.lastWeapon) {
        const TargetRecord* target = t->GetTarget();
        // The target name may fill its field without a terminator, so its length is bounded by the
        // field size. With no target the platform's own name is shown.
        const std::string targetName = target ? std::string(target->name, strnlen(target->name, sizeof target->name)) : m_platform->Name();
        const int32_t k = &p == &m_panels[0] ? 0 : 1;
        SetText(p.texts[2], targetName.c_str());
        // The number is passed to the host by address, so it is kept in a member that outlives
        // this call, one for each panel.
        m_shownNumber[k] = t->GetNumber();
        Setting(p.texts[0], 2, 0, 1, reinterpret_cast<intptr_t>(&m_shownNumber[k]));
        const std::string name = inv && w >= 0 ? inv->GetLoadedWeaponName(t->GetIndex()) : std::string();
        SetText(p.texts[1], name.empty() ? m_defaultName : name.c_str());
        for (int32_t i = 0; i < EntryCount(); ++i)
            if (m_entries[i].tube == t)
                RefreshSelector(i, false);
    }
    if (t->GetLoadingStatus() != LoadingStatusNone) {
        L[0].Blink(now);
        L[1].Set(0);
        L[2].Set(0);
        L[6].Set(0);
    } else if (w != p.lastWeapon || L[0].blinkTime != -1) {
        // Reached when the weapon changed, or on the first update after a load ended, which the
        // loaded lamp's blinkTime still marks. Resetting both here lets the next update go on to
        // the flooding states.
        p.lastWeapon = w;
        L[0].blinkTime = -1;
        if (w == -1) {
            L[0].Set(0);
            L[1].Set(0);
        } else {
            L[0].Set(L[0].Last());
            L[1].Set(1);
            L[1].Enable(true);
        }
        L[2].Set(0);
        L[6].Set(0);
    } else {
        const int32_t flooding = t->GetFloodingStatus();
        // A first setting from the running operation alone; the branches below override it where
        // the button must be usable with no operation under way.
        L[1].Enable(flooding == FloodingStatusFlooding || flooding == FloodingStatusEmptying || flooding == FloodingStatusAutoFloodAndEqliz);
        const int32_t flood = t->GetFloodProgress();
        if (flood == 0) {
            if (w >= 0) {
                L[1].blinkTime = -1;
                L[1].Set(1);
                L[1].Enable(true);
            } else {
                L[1].Set(0);
            }
            L[2].Set(0);
        } else if (flood < 100) {
            L[1].Blink(now);
            L[2].Set(0);
        } else {
            L[1].blinkTime = -1;
            const int32_t muzzling = t->GetMuzzlingStatus();
            L[2].Enable(muzzling == MuzzlingStatusOpening || muzzling == MuzzlingStatusClosing);
            const int32_t muzzle = t->GetMuzzleProgress();
            if (muzzle == 0) {
                // With the door shut but pressure partly or fully equalized, MUZZLE and FIRE keep
                // the frames they had.
                if (t->GetEqualizeProgress() == 0) {
                    L[2].blinkTime = -1;
                    L[1].Enable(true);
                    L[2].Enable(true);
                    L[2].Set(1);
                    L[6].Set(0);
                }
            } else if (muzzle < 100) {
                L[2].Blink(now);
                L[6].Set(0);
            } else {
                L[2].blinkTime = -1;
                L[2].Set(2);
                L[2].Enable(true);
                switch (t->GetFiringStatus()) {
                case FiringStatusNone:
                    // The only place that enables FIRE: a fully open door, a tube that reports
                    // ready, and no firing in progress.
                    if (t->IsMuzzleOpen() && t->IsReady()) {
                        L[6].Set(1);
                        L[6].Enable(true);
                    } else {
                        L[6].Set(0);
                    }
                    break;
                case FiringStatusLaunch:
                    L[6].Blink(now);
                    L[2].Enable(false);
                    break;
                default: L[6].Set(L[6].Last()); break;
                }
            }
            // For a flooded tube, FLOOD shows frame 2 while it is usable and frame 3 when it is
            // not. With the door shut and nothing equalized it was enabled above, giving 2; with
            // the door fully open and no flooding operation it gives 3.
            L[1].Set(L[1].enabled ? 2 : L[1].Last());
        }
    }
    L[3].Set(t->IsFlooded() ? L[3].Last() : 0);
    L[4].Set(t->IsMuzzleOpen() ? L[4].Last() : 0);
    L[5].Set(t->IsReady() ? L[5].Last() : 0);
    // FIRE is usable only in the ready state above.
    if (L[6].frame != 1)
        L[6].Enable(false);
    SendLights(p);
}

// Sends only what changed since the last call, all frames before any enable, and is the one place
// where the dirty flags are cleared.
void LaunchPanel::SendLights(TubeStatusLights& p)
{
    for (int32_t i : kSendOrder) {
        IndicatorLight& l = p.lights[i];
        if (l.frameDirty) {
            // Here operation 2 carries the frame in value with a pointer of 1, whereas the tube
            // number uses the same operation with an address.
            Setting(l.element, 2, l.frame, 0, 1);
            l.frameDirty = false;
        }
    }
    // Only the three buttons have their enable state sent; the lamps' flags stay raised without
    // effect.
    for (int32_t i : {1, 2, 6}) {
        IndicatorLight& l = p.lights[i];
        if (l.enableDirty) {
            SetEnable(l.element, l.enabled);
            l.enableDirty = false;
        }
    }
}

// Runs on every tick of the update timer. It covers the drop-downs of all entries, not just the
// pair on show.
void LaunchPanel::Update()
{
    if (!m_platform)
        return;
    const double now = Now();
    for (int32_t k = 0; k < 2; ++k) {
        UpdateLights(m_panels[k], now);
        m_presets[k]->Update(m_platform);
    }
    for (int32_t i = 0; i < EntryCount(); ++i) {
        WeaponSelectionEntry& e = m_entries[i];
        // A weapon may be chosen only while the tube holds no water at all; a flood progress of 1
        // already disables its drop-down.
        const bool dry = e.tube && e.tube->GetFloodProgress() == 0;
        if (dry != e.enabled || e.enableDirty) {
            e.enabled = dry;
            e.enableDirty = false;
            SetEnable(kFirstDropDown + i, dry);
        }
    }
}

void LaunchPanel::UserAction(int32_t code, int32_t tubeNumber)
{
    if (!host.sendActions)
        return;
    _Action a{};
    a.code = code;
    a.data = tubeNumber;
    host.sendActions(kStationId, &a, 3);
}

// Turns one button into flood, empty or an in-between request according to what the tube is doing.
// It waits while a weapon choice is pending, because that choice would load a tube which had begun
// to flood.
void LaunchPanel::Flood(TubeStatusLights& p)
{
    Tube* t = p.tube;
    if (!t || !m_platform)
        return;
    for (const WeaponSelectionEntry& e : m_entries)
        if (e.tube == t && e.due > 0)
            return; // a weapon choice for this tube is still pending
    const double now = Now();
    int32_t request;
    const int32_t status = t->GetFloodingStatus();
    if (status != FloodingStatusNone) {
        // Request 1 floods and 2 empties, so a press during either operation reverses it.
        request = status == FloodingStatusFlooding ? 2 : status == FloodingStatusEmptying ? 1 : 0;
    } else {
        const int32_t progress = t->GetFloodProgress();
        // With no operation running, progress 100 gives 2, progress 0 gives 1 and a partly filled
        // tube, say 40, gives 0. Only the flood from dry is reported as a user action.
        request = progress == 100 ? 2 : progress > 0 ? 0 : 1;
        if (request == 1)
            UserAction(kFloodAction, t->GetNumber());
    }
    t->Flood(request, now);
}

// A shut door is equalized and then opened, an opening or open one is closed, and a closing one is
// sent back through equalizing. Only opening from a shut, idle door is reported. A door that
// stands partly open with no operation, or is in some other state, ignores the press.
void LaunchPanel::Muzzle(TubeStatusLights& p)
{
    Tube* t = p.tube;
    if (!t || !m_platform)
        return;
    const double now = Now();
    switch (t->GetMuzzlingStatus()) {
    case MuzzlingStatusNone:
        if (t->GetMuzzleProgress() == 0) {
            t->Equalize(EqlizingStatusAutoEqlizAndMuzzle, now);
            UserAction(kMuzzleAction, t->GetNumber());
        } else if (t->GetMuzzleProgress() == 100) {
            // Firing progress 100 marks a tube that has launched, which closes with a different
            // request from one still holding its weapon.
            t->Muzzle(t->GetFiringProgress() == 100 ? MuzzlingStatusAutoClose : MuzzlingStatusAutoCloseAndUnEqliz, now);
        }
        break;
    case MuzzlingStatusOpening: t->Muzzle(MuzzlingStatusAutoCloseAndUnEqliz, now); break;
    case MuzzlingStatusClosing:
    case MuzzlingStatusAutoCloseAndUnEqliz: t->Equalize(EqlizingStatusAutoEqlizAndMuzzle, now); break;
    default: break;
    }
}

void LaunchPanel::FirePressed(TubeStatusLights& p)
{
    Tube* t = p.tube;
    if (!t || !m_platform)
        return;
    t->Fire(FiringStatusLaunch, Now());
    if (host.crewVoice)
        host.crewVoice(9, 27, t->GetNumber(), -1);
    // Shows the launch at once instead of on the next tick.
    UpdateLights(p, Now());
    m_presets[&p == &m_panels[0] ? 0 : 1]->Update(m_platform);
}

// Returns whether the tube's load choices changed, which RefreshAll uses to decide if the other
// drop-downs need refreshing too. The names are sent again only on such a change or when refill is
// set, but the position is sent whenever there is a list.
bool LaunchPanel::RefreshSelector(int32_t i, bool refill)
{
    if (i < 0 || i >= EntryCount() || !m_entries[i].tube || !m_platform)
        return false;
    WeaponInventory* inv = m_platform->GetInventory();
    Tube* t = m_entries[i].tube;
    const int32_t station = t->GetIndex();
    const bool changed = inv->BuildLoadChoices(station);
    const std::vector<LoadChoice>* list = inv->GetLoadChoices(station);
    if (!list || list->empty())
        return changed;
    const int32_t id = kFirstDropDown + i;
    if (refill || changed) {
        // Holds pointers into the inventory's own strings, so the list must not be rebuilt before
        // the fill below has been sent.
        std::vector<const char*> names;
        for (const LoadChoice& c : *list)
            names.push_back(c.name.c_str());
        Setting(id, 6, 0, 0, 0);
        Setting(id, 10, 0, 0, reinterpret_cast<intptr_t>(names.data()), static_cast<int32_t>(names.size()));
    }
    // A weapon waiting to be loaded takes precedence over the one in the tube. Both are inventory
    // entry numbers, so they are looked up in the list: with entries -1, 0 and 3, a shown entry of
    // 3 gives position 2. No match leaves -1.
    const int32_t shown = t->GetPendingWeapon() >= 0 ? t->GetPendingWeapon() : t->GetLoadedWeapon();
    int32_t position = -1;
    for (size_t k = 0; k < list->size(); ++k)
        if ((*list)[k].entry == shown)
            position = static_cast<int32_t>(k);
    Setting(id, 4, 0, 1, reinterpret_cast<intptr_t>(&position));
    return changed;
}

// A negative entry refreshes every drop-down. Otherwise the others follow only when the given
// one's choices changed.
void LaunchPanel::RefreshAll(int32_t entry, bool refill)
{
    if (entry < 0) {
        for (int32_t i = 0; i < EntryCount(); ++i)
            RefreshSelector(i, refill);
    } else if (RefreshSelector(entry, refill)) {
        for (int32_t i = 0; i < EntryCount(); ++i)
            if (i != entry)
                RefreshSelector(i, refill);
    }
}

// Withdraws any earlier choice before reading the new one, so each early return below leaves
// nothing pending and FLOOD free again. The load itself is started by ChoiceDue when the timer
// fires.
void LaunchPanel::WeaponChosen(int32_t i)
{
    if (i < 0 || i >= EntryCount() || !m_entries[i].tube || !m_platform)
        return;
    WeaponSelectionEntry& e = m_entries[i];
    // A new choice ends the showing of the weapon last fired from the tube.
    e.tube->ClearLaunchedCopy();
    e.tube->SetFiringProgress(0);
    if (host.removeTimer)
        host.removeTimer(kFirstChoiceTimer + i);
    e.due = 0;
    WidgetDefinition* d = host.definition ? host.definition(kFirstDropDown + i) : nullptr;
    int32_t position = -1;
    _Action read{};
    read.code = DLLACTION_WIDGETVALUE;
    read.target = kFirstDropDown + i;
    read.operation = 4;
    read.pointer = reinterpret_cast<intptr_t>(&position);
    if (!d || !host.widgetValue || !host.widgetValue(d, &read))
        return;
    const std::vector<LoadChoice>* list = m_platform->GetInventory()->GetLoadChoices(e.tube->GetIndex());
    if (!list || position < 0 || position >= static_cast<int32_t>(list->size()))
        return;
    const int32_t entry = (*list)[position].entry;
    // Choosing the weapon already in an idle tube needs no load. While a load is running the same
    // choice still goes through.
    if (entry == e.tube->GetLoadedWeapon() && e.tube->GetLoadingStatus() == LoadingStatusNone)
        return;
    // A positive due marks the choice as pending and holds FLOOD back. The 1000 ms timer, not this
    // time, triggers the load.
    e.due = Now() + 1;
    e.chosen = entry;
    if (host.startTimer)
        host.startTimer(kFirstChoiceTimer + i, 1000);
}

void LaunchPanel::ChoiceDue(int32_t i)
{
    if (host.log)
        host.log("WEAPON SELECTION TIMER EXPIRED...WHO-HOO!\n");
    // The timer is periodic, so it is removed first, even when the entry turns out to be invalid;
    // otherwise it would fire again every second.
    if (host.removeTimer)
        host.removeTimer(kFirstChoiceTimer + i);
    if (i < 0 || i >= EntryCount() || !m_entries[i].tube || !m_platform)
        return;
    WeaponSelectionEntry& e = m_entries[i];
    e.tube->SetLoadingWeapon(e.chosen, Now());
    e.due = 0;
    e.chosen = -1;
    RefreshAll(-1, false);
}

// Sends only differences unless forced. The starting frame of -1 makes the first frame go out, and
// m_crewKnown does the same for the enable, whose starting value of false could equal the real
// one.
void LaunchPanel::RefreshCrewSwitch(bool forced)
{
    if (!m_platform)
        return;
    const int32_t frame = m_platform->IsCrewAutomated() ? 1 : 0;
    const bool enabled = m_platform->CanSetCrewAutomated();
    if (forced || frame != m_crewFrame)
        Setting(kCrewSwitch, 2, frame, 0, 1);
    if (forced || !m_crewKnown || enabled != m_crewEnabled)
        SetEnable(kCrewSwitch, enabled);
    m_crewFrame = frame;
    m_crewEnabled = enabled;
    m_crewKnown = true;
}

// Fixed buttons are handled first, then each preset panel may claim the id, and only an unclaimed
// id is tried as a drop-down. Station and pair changes are queued in out; the other controls act
// directly on the tubes, the platform or the host.
void LaunchPanel::Message(int32_t id, intptr_t value, std::vector<_Action>& out)
{
    switch (id) {
    case 9090: case 9180: case 9190: {
        _Action& a = Push(out, DLLACTION_SHOWSTATION, 0);
        a.data = id;
        return;
    }
    case 14402: case 14403: case 14404: case 14405:
        if (m_platform)
            SelectPair(id - kFirstPair, out);
        return;
    case kFlood: Flood(m_panels[0]); return;
    case kFlood + 1: Flood(m_panels[1]); return;
    case kMuzzle: Muzzle(m_panels[0]); return;
    case kMuzzle + 1: Muzzle(m_panels[1]); return;
    case kFire: FirePressed(m_panels[0]); return;
    case kFire + 1: FirePressed(m_panels[1]); return;
    case kCrewSwitch:
        // Goes by the enable state last sent to the switch, so a press counts only if the switch
        // was shown as usable.
        if (m_platform && m_crewEnabled) {
            m_platform->SetCrewAutomated(!m_platform->IsCrewAutomated());
            RefreshCrewSwitch(false);
        }
        return;
    default: break;
    }
    if (m_platform)
        for (auto& presets : m_presets)
            if (presets->Edit(id, static_cast<int32_t>(value), m_platform))
                return;
    if (id >= kFirstDropDown && id < kFirstDropDown + 8 && m_platform) {
        if (host.log)
            host.log("Got a weap select button\n");
        WeaponChosen(id - kFirstDropDown);
    }
}
