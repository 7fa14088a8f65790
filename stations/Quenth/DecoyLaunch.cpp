// The countermeasure launch station's logic.
#include "stations/Quenth/DecoyLaunch.h"

#include <algorithm>
#include <string>

#include "stations/firecontrol/WeaponPlatform.h"
#include "stations/firecontrol/WidgetActions.h"

using namespace DecoyIds;

// Only the low 16 bits of the depth survive: 150 with the flag gives 150 * 65536 + 1 = 9830401,
// while a depth of 65536 would pack as 0. The shift is done unsigned because a depth from 32768 up
// reaches the sign bit.
int32_t PackDecoyPreset(int32_t depth, bool ownShipDepth)
{
    return static_cast<int32_t>((static_cast<uint32_t>(depth & 0xFFFF) << 16) | (ownShipDepth ? 1u : 0u));
}

int32_t DecoyPresetDepth(int32_t preset)
{
    // Shifted as unsigned, so a stored 65535 comes back as 65535 and not as -1.
    return static_cast<int32_t>((static_cast<uint32_t>(preset) >> 16) & 0xFFFF);
}

bool DecoyPresetOwnDepth(int32_t preset)
{
    return (preset & 0xFFFF) != 0;
}

// Stations are numbered in runs: external, internal, first countermeasure run, second one. With
// counts 2, 2, 3 and 1 the fixed launchers get stations 4, 5 and 6, the first tube gets 7 and the
// second stays -1. Negative counts are taken as 0.
DecoyBinding BindDecoyStations(int32_t external, int32_t internal, int32_t cmFirst, int32_t cmSecond)
{
    DecoyBinding b;
    b.fixed.fill(-1);
    b.tubes.fill(-1);
    const int32_t first = std::max(external, 0) + std::max(internal, 0);
    for (int32_t i = 0; i < std::min(std::max(cmFirst, 0), kFixedLaunchers); ++i)
        b.fixed[i] = first + i;
    // Steps over the whole first run, not just the 16 launchers bound from it: with 20 stations in
    // that run and none before it, the tubes start at station 20.
    const int32_t second = first + std::max(cmFirst, 0);
    for (int32_t j = 0; j < std::min(std::max(cmSecond, 0), kReloadableTubes); ++j)
        b.tubes[j] = second + j;
    return b;
}

void DecoyLaunch::Setting(int32_t id, int32_t operation, intptr_t value, intptr_t data, intptr_t pointer)
{
    ApplyWidgetSetting(host.definition, host.doWidgetAction, id, operation, value, data, pointer);
}

void DecoyLaunch::SetEnable(int32_t id, bool on)
{
    ApplyWidgetEnable(host.definition, host.doWidgetAction, id, on);
}

void DecoyLaunch::SetShown(int32_t id, bool shown)
{
    WidgetDefinition* d = host.definition ? host.definition(id) : nullptr;
    if (!d || !host.doWidgetAction)
        return;
    _Action a{};
    a.code = shown ? DLLACTION_REVEAL : DLLACTION_CONCEAL;
    a.target = id;
    host.doWidgetAction(d, &a);
}

double DecoyLaunch::Now() const
{
    return m_platform ? m_platform->GetTime() : 0;
}

// Binds the buttons to the stations of a new platform and forgets what was shown for the old one.
// A null platform, or one without an inventory, leaves each button unbound. The seen weapons go to
// -1, which differs from the 0 of an empty launcher, so the next UpdateFixed writes the name of a
// bound launcher even when it is empty.
void DecoyLaunch::SetPlatform(WeaponPlatform* platform)
{
    m_platform = platform;
    m_fixed.fill(nullptr);
    m_tubes.fill(nullptr);
    m_seenWeapon.fill(-1);
    m_fireShown.fill(false);
    WeaponInventory* inv = platform ? platform->GetInventory() : nullptr;
    if (!inv)
        return;
    const WeaponInventory::GroupCounts& g = inv->Groups();
    const DecoyBinding b = BindDecoyStations(g.external, g.internal, g.cmFirst, g.cmSecond);
    for (int32_t i = 0; i < kFixedLaunchers; ++i) {
        m_fixed[i] = b.fixed[i] >= 0 ? platform->GetStation(b.fixed[i]) : nullptr;
        // A launcher the submarine does not have shows no name.
        SetShown(kFirstName + i, m_fixed[i] != nullptr);
    }
    for (int32_t j = 0; j < kReloadableTubes; ++j)
        m_tubes[j] = b.tubes[j] >= 0 ? platform->GetStation(b.tubes[j]) : nullptr;
    // A fresh TubeState drops a pending choice, and its lastLoaded of -2 differs from the -1 of an
    // empty tube, so the next UpdateTube fills the list again in either case.
    for (int32_t j = 0; j < kReloadableTubes; ++j) {
        m_tubeState[j] = TubeState{};
        RefreshTypeList(j, true);
    }
    // No group has the number -1, so the next UpdateGroup redraws both groups and reads their
    // presets anew.
    m_shownGroup = {-1, -1};
}

// Launcher numbers run through both kinds: 0 to 15 are fixed launchers, 16 and 17 the tubes. The
// -1 of an empty group place gives null, so callers can pass group entries unchecked.
LaunchStation* DecoyLaunch::Station(int32_t launcher) const
{
    if (launcher >= 0 && launcher < kFixedLaunchers)
        return m_fixed[launcher];
    if (launcher >= kFixedLaunchers && launcher < kFixedLaunchers + kReloadableTubes)
        return m_tubes[launcher - kFixedLaunchers];
    return nullptr;
}

// Sets 0 to 3 show four fixed launchers as two pairs: set 1 gives 4 and 5 to group A, 6 and 7 to
// group B. Set 4 shows one tube in each group, with -1 as its second launcher.
void DecoyLaunch::SelectSet(int32_t set, std::vector<_Action>& out)
{
    m_set = set >= 0 && set < kSets ? set : 0;
    if (m_set < 4) {
        m_groups[0] = {4 * m_set, 4 * m_set + 1};
        m_groups[1] = {4 * m_set + 2, 4 * m_set + 3};
    } else {
        m_groups[0] = {kFixedLaunchers, -1};
        m_groups[1] = {kFixedLaunchers + 1, -1};
    }
    const WidgetDefinition* button = host.definition ? host.definition(kFirstSet + m_set) : nullptr;
    _Action a{};
    a.code = DLLACTION_WIDGETSETTING;
    a.target = kSetRadio;
    // The radio group is told its choice by the chosen button's widget. The action goes to out for
    // the caller to carry out, while Setting acts at once.
    a.value = button ? reinterpret_cast<intptr_t>(button->widget) : 0;
    out.push_back(a);
    Update();
}

// Rebuilds the load choices of tube j and, if they changed or refill is set, its drop-down. The
// result tells whether the choices changed, not whether the list was drawn.
bool DecoyLaunch::RefreshTypeList(int32_t j, bool refill)
{
    LaunchStation* s = m_tubes[j];
    WeaponInventory* inv = m_platform ? m_platform->GetInventory() : nullptr;
    if (!s || !inv)
        return false;
    // Called before refill is looked at, so the list read below has been rebuilt even when a
    // refill is forced.
    const bool changed = inv->BuildLoadChoices(s->GetIndex());
    if (!refill && !changed)
        return false;
    const std::vector<LoadChoice>* list = inv->GetLoadChoices(s->GetIndex());
    const int32_t id = kFirstTypeList + j;
    Setting(id, 6, 0, 0, 0);
    if (list && !list->empty()) {
        std::vector<const char*> names;
        // The pointers lead into the strings of the inventory's list, and the action carries just
        // the address of names, so both must stay as they are until doWidgetAction returns.
        for (const LoadChoice& c : *list)
            names.push_back(c.name.c_str());
        WidgetDefinition* d = host.definition ? host.definition(id) : nullptr;
        if (d && host.doWidgetAction) {
            _Action fill{};
            fill.code = DLLACTION_WIDGETSETTING;
            fill.target = id;
            fill.operation = 10;
            fill.pointer = reinterpret_cast<intptr_t>(names.data());
            fill.count = static_cast<int32_t>(names.size());
            host.doWidgetAction(d, &fill);
        }
        // The list shows the type the tube holds (or is loading).
        const int32_t shown = s->GetPendingWeapon() >= 0 ? s->GetPendingWeapon() : s->GetLoadedWeapon();
        // Stays -1 when no choice matches the weapon in the tube, for example when the tube is
        // empty.
        int32_t position = -1;
        for (size_t k = 0; k < list->size(); ++k)
            if ((*list)[k].entry == shown)
                position = static_cast<int32_t>(k);
        Setting(id, 4, 0, 1, reinterpret_cast<intptr_t>(&position));
    }
    // With a single type there is nothing to choose, so the drop-down is enabled from two up.
    SetEnable(id, list && list->size() > 1);
    return changed;
}

// Turns the position picked in the drop-down into a load choice and starts its delay; the loading
// itself happens in ChoiceDue.
void DecoyLaunch::TypeChosen(int32_t j)
{
    LaunchStation* s = m_tubes[j];
    if (!s || !m_platform)
        return;
    // A new choice ends the showing of the decoy last fired from the tube.
    s->ClearLaunchedCopy();
    s->SetFiringProgress(0);
    if (host.removeTimer)
        host.removeTimer(kFirstChoiceTimer + j);
    // Cleared before the checks below, so a new pick replaces a waiting one, and picking the type
    // already loaded just cancels it.
    m_tubeState[j].due = 0;
    m_tubeState[j].chosen = -1;
    const int32_t id = kFirstTypeList + j;
    WidgetDefinition* d = host.definition ? host.definition(id) : nullptr;
    int32_t position = -1;
    _Action read{};
    read.code = DLLACTION_WIDGETVALUE;
    read.target = id;
    read.operation = 4;
    read.pointer = reinterpret_cast<intptr_t>(&position);
    if (!d || !host.widgetValue || !host.widgetValue(d, &read))
        return;
    const std::vector<LoadChoice>* list = m_platform->GetInventory()->GetLoadChoices(s->GetIndex());
    if (!list || position < 0 || position >= static_cast<int32_t>(list->size()))
        return;
    const int32_t entry = (*list)[position].entry;
    if (entry == s->GetLoadedWeapon())
        return;
    // The other methods compare due with 0 and not with the clock; the 1000 ms timer sets the
    // moment of loading. Adding 1 keeps due above 0 at time 0, where a plain Now() would read as
    // no choice.
    m_tubeState[j].due = Now() + 1;
    m_tubeState[j].chosen = entry;
    if (host.startTimer)
        host.startTimer(kFirstChoiceTimer + j, 1000);
}

// Runs when the choice timer of tube j goes off: hands the chosen entry to the station, then
// brings the list, lamp and fire button up to date.
void DecoyLaunch::ChoiceDue(int32_t j)
{
    if (j < 0 || j >= kReloadableTubes)
        return;
    // The timer is started with a period, so it is removed before the checks that may return;
    // otherwise it could go off again with nothing to load.
    if (host.removeTimer)
        host.removeTimer(kFirstChoiceTimer + j);
    LaunchStation* s = m_tubes[j];
    if (!s || !m_platform || m_tubeState[j].due <= 0)
        return;
    const bool accepted = s->SetLoadingWeapon(m_tubeState[j].chosen, Now());
    // Either way the choice is over: a refused one must not hold the tube's fire button.
    m_tubeState[j].chosen = -1;
    m_tubeState[j].due = 0;
    if (accepted)
        Setting(kFirstTubeLamp + j, 2, 0, 0, 1);
    // A refused load forces a refill, which puts the drop-down back from the refused type to the
    // one the tube holds. After an accepted one, this list and the other tube's (1 - j) are
    // redrawn only if their choices changed.
    RefreshTypeList(j, !accepted);
    RefreshTypeList(1 - j, false);
    // Comes after due is cleared, since UpdateTube keeps the fire button off while a choice is
    // pending.
    UpdateTube(j);
}

void DecoyLaunch::UpdateTube(int32_t j)
{
    LaunchStation* s = m_tubes[j];
    const int32_t loaded = s ? s->GetLoadedWeapon() : -1;
    if (s && loaded != m_tubeState[j].lastLoaded) {
        m_tubeState[j].lastLoaded = loaded;
        RefreshTypeList(j, true);
    }
    // The tube can fire when it holds a weapon, is not loading and has no type choice waiting.
    const bool usable = s && m_tubeState[j].due <= 0 && s->GetLoadingStatus() == LoadingStatusNone && loaded >= 0;
    const int32_t button = kFirstTubeFire + j;
    // The tubes use places 16 and 17 of m_fireEnabled, after the fixed launchers. The widgets are
    // touched only when the state turns.
    if (usable != m_fireEnabled[kFixedLaunchers + j]) {
        Setting(button, 2, usable ? 1 : 0, 0, 1);
        Setting(kFirstTubeLamp + j, 2, usable ? 1 : 0, 0, 1);
        SetEnable(button, usable);
    }
    m_fireEnabled[kFixedLaunchers + j] = usable;
}

// Element ids of a group's preset fields: group g (A 0, B 1), launcher k (first 0, second 1).
namespace {
// Ids alternate between the groups: the depth read-outs of the first launchers are 14854 for A and
// 14855 for B, those of the second launchers 14856 and 14857.
int32_t StatusLabel(int32_t g, int32_t k) { return 14846 + g + 2 * k; }
int32_t DepthReadOut(int32_t g, int32_t k) { return 14854 + g + 2 * k; }
int32_t DepthLabel(int32_t g, int32_t k) { return 14850 + g + 2 * k; }
int32_t OwnDepthCheck(int32_t g, int32_t k) { return 14862 + g + 2 * k; }
int32_t OwnDepthLabel(int32_t g, int32_t k) { return 14858 + g + 2 * k; }
} // namespace

// The depth is hidden while the decoy takes the own ship's depth, but it stays in the preset and
// shows again once the flag is cleared.
void DecoyLaunch::ShowDepth(int32_t g, int32_t k)
{
    const LauncherPreset& l = m_launchers[g][k];
    const bool depth = l.decoy && !DecoyPresetOwnDepth(l.preset);
    if (depth) {
        // Setting gets the address of the number, so each field has its own member that outlives
        // this call.
        m_depthValue[g][k] = DecoyPresetDepth(l.preset);
        Setting(DepthReadOut(g, k), 2, 0, 0, reinterpret_cast<intptr_t>(&m_depthValue[g][k]));
    }
    SetShown(DepthReadOut(g, k), depth);
    SetShown(DepthLabel(g, k), depth);
}

void DecoyLaunch::UpdateGroup(int32_t g, bool force)
{
    const int32_t first = m_groups[g][0];
    // Pairs of fixed launchers count 1 to 8 and the tubes 9 and 10, which are shown as 1 and 2.
    // Keeping 9 apart from 1 makes a move from launcher 0 to the first tube count as a change,
    // though the text stays the same.
    const int32_t number = first < kFixedLaunchers ? first / 2 + 1 : 9 + (first - kFixedLaunchers);
    if (number != m_shownGroup[g]) {
        m_shownGroup[g] = number;
        static std::string texts[2];
        texts[g] = std::to_string(number > 8 ? number - 8 : number);
        Setting(kFirstGroupNumber + g, 1, 0, 1, reinterpret_cast<intptr_t>(texts[g].c_str()));
        m_launchers[g][0].seen = m_launchers[g][1].seen = -1;
        force = true;
    }
    WeaponInventory* inv = m_platform ? m_platform->GetInventory() : nullptr;
    for (int32_t k = 0; k < 2; ++k) {
        LaunchStation* s = Station(m_groups[g][k]);
        LauncherPreset& l = m_launchers[g][k];
        const int32_t weapon = s && inv ? inv->GetLoadedWeaponId(s->GetIndex()) : 0;
        // While the weapon is unchanged the preset is not read again and the fields are left
        // alone. The same weapon in a new group still gets through, because force is set above.
        if (!force && weapon == l.seen)
            continue;
        l.seen = weapon;
        const WeaponTypeEntry* type = s && weapon ? s->GetWeaponType() : nullptr;
        l.decoy = type && type->Category() == 1;
        if (l.decoy) {
            // Field 8 of the weapon type holds the preset word; CommitPresets writes it back to
            // the same place.
            l.preset = type->I32(8);
            Setting(OwnDepthCheck(g, k), 2, DecoyPresetOwnDepth(l.preset) ? 1 : 0, 0, 1);
        }
        for (int32_t id : {StatusLabel(g, k), OwnDepthCheck(g, k), OwnDepthLabel(g, k)})
            SetShown(id, l.decoy);
        ShowDepth(g, k);
    }
}

// Stores the presets of the four group places in their weapon types. The category is tested again
// because l.decoy dates from the last UpdateGroup, and the launcher may hold something else by
// now.
void DecoyLaunch::CommitPresets()
{
    if (!m_platform)
        return;
    for (int32_t g = 0; g < 2; ++g)
        for (int32_t k = 0; k < 2; ++k)
            if (LaunchStation* s = Station(m_groups[g][k]); s && m_launchers[g][k].decoy)
                if (WeaponTypeEntry* type = s->GetWeaponType(); type && type->Category() == 1)
                    type->SetI32(8, m_launchers[g][k].preset);
}

void DecoyLaunch::UpdateFixed(int32_t i)
{
    LaunchStation* s = m_fixed[i];
    WeaponInventory* inv = m_platform ? m_platform->GetInventory() : nullptr;
    if (!s || !inv) {
        // Nothing to fire: the button shows it cannot be pressed.
        if (!m_fireShown[i])
            SetEnable(kFirstFixedFire + i, false);
        m_fireShown[i] = true;
        m_fireEnabled[i] = false;
        return;
    }
    const int32_t weapon = inv->GetLoadedWeaponId(s->GetIndex());
    if (weapon != m_seenWeapon[i]) {
        m_seenWeapon[i] = weapon;
        const std::string name = inv->GetLoadedWeaponName(s->GetIndex());
        Setting(kFirstName + i, 1, 0, 1, reinterpret_cast<intptr_t>(name.c_str()));
    }
    // The second launcher of a pair waits until the first is empty.
    const LaunchStation* partner = i % 2 ? m_fixed[i - 1] : nullptr;
    // Launcher 5 waits for 4, while even launchers wait for none. An odd launcher whose partner is
    // unbound does not wait either.
    const bool usable = weapon != 0 && (!partner || partner->GetLoadedWeapon() == -1);
    const int32_t button = kFirstFixedFire + i;
    // m_fireEnabled starts as false, so an unusable launcher would look unchanged; m_fireShown
    // makes sure its button is set the first time.
    if (usable != m_fireEnabled[i] || !m_fireShown[i]) {
        Setting(button, 2, usable ? 1 : 0, 0, 1);
        SetEnable(button, usable);
    }
    m_fireEnabled[i] = usable;
    m_fireShown[i] = true;
}

void DecoyLaunch::Update()
{
    if (!m_platform)
        return;
    for (int32_t j = 0; j < kReloadableTubes; ++j)
        UpdateTube(j);
    for (int32_t i = 0; i < kFixedLaunchers; ++i)
        UpdateFixed(i);
    // Until SelectSet has run the groups hold -1, and UpdateGroup would work out a group number
    // from that.
    if (m_groups[0][0] >= 0)
        for (int32_t g = 0; g < 2; ++g)
            UpdateGroup(g, false);
}

void DecoyLaunch::Fire(LaunchStation* s, int32_t button)
{
    if (!s || !m_platform || !s->IsMuzzleOpen() || !s->IsReady())
        return;
    s->Fire(1, m_platform->GetTime());
    if (host.crewVoice)
        host.crewVoice(9, 3, -1, -1);
    Setting(button, 2, 3, 0, 1);
    // Brings the buttons in line with the station's new state at once, such as that of the second
    // launcher in a pair.
    Update();
}

void DecoyLaunch::Message(int32_t id, intptr_t value, std::vector<_Action>& out)
{
    // The depth fields edit the launcher of their group; everything else first commits what they hold.
    for (int32_t g = 0; g < 2; ++g)
        for (int32_t k = 0; k < 2; ++k) {
            // A depth field whose launcher holds no decoy falls through: its value is dropped and
            // just the commit below runs.
            LauncherPreset& l = m_launchers[g][k];
            if (id == DepthReadOut(g, k) && l.decoy) {
                l.preset = PackDecoyPreset(static_cast<int32_t>(value), DecoyPresetOwnDepth(l.preset));
                CommitPresets();
                return;
            }
            if (id == OwnDepthCheck(g, k) && l.decoy) {
                // The check box toggles the flag whatever value came in, and keeps the depth: 150
                // without the flag becomes 150 with it, and 150 again after the next press.
                l.preset = PackDecoyPreset(DecoyPresetDepth(l.preset), !DecoyPresetOwnDepth(l.preset));
                Setting(OwnDepthCheck(g, k), 2, DecoyPresetOwnDepth(l.preset) ? 1 : 0, 0, 1);
                ShowDepth(g, k);
                CommitPresets();
                return;
            }
        }
    // Must come before SelectSet, which changes m_groups, the table CommitPresets uses to find the
    // launchers.
    CommitPresets();
    switch (id) {
    case 9090: case 9100: case 9180: {
        _Action a{};
        a.code = DLLACTION_SHOWSTATION;
        a.data = id;
        out.push_back(a);
        return;
    }
    default: break;
    }
    // The id ranges do not overlap: sets 14801 to 14805, type lists 14806 and 14807, tube buttons
    // 14810 and 14811, fixed buttons 14812 to 14827.
    if (id >= kFirstSet && id < kFirstSet + kSets)
        SelectSet(id - kFirstSet, out);
    else if (id >= kFirstTypeList && id < kFirstTypeList + kReloadableTubes)
        TypeChosen(id - kFirstTypeList);
    else if (id >= kFirstTubeFire && id < kFirstTubeFire + kReloadableTubes) {
        if (m_tubeState[id - kFirstTubeFire].due <= 0) // nothing while a type choice is pending
            Fire(m_tubes[id - kFirstTubeFire], id);
    } else if (id >= kFirstFixedFire && id < kFirstFixedFire + kFixedLaunchers)
        Fire(m_fixed[id - kFirstFixedFire], id);
}
