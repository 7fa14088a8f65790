// The countermeasure launch station's logic.
#include "stations/Quenth/DecoyLaunch.h"

#include <algorithm>

#include "stations/firecontrol/WeaponPlatform.h"

using namespace DecoyIds;

int32_t PackDecoyPreset(int32_t depth, bool ownShipDepth)
{
    return static_cast<int32_t>((static_cast<uint32_t>(depth & 0xFFFF) << 16) | (ownShipDepth ? 1u : 0u));
}

int32_t DecoyPresetDepth(int32_t preset)
{
    return static_cast<int32_t>((static_cast<uint32_t>(preset) >> 16) & 0xFFFF);
}

bool DecoyPresetOwnDepth(int32_t preset)
{
    return (preset & 0xFFFF) != 0;
}

DecoyBinding BindDecoyStations(int32_t external, int32_t internal, int32_t cmFirst, int32_t cmSecond)
{
    DecoyBinding b;
    b.fixed.fill(-1);
    b.tubes.fill(-1);
    const int32_t first = std::max(external, 0) + std::max(internal, 0);
    for (int32_t i = 0; i < std::min(std::max(cmFirst, 0), kFixedLaunchers); ++i)
        b.fixed[i] = first + i;
    const int32_t second = first + std::max(cmFirst, 0);
    for (int32_t j = 0; j < std::min(std::max(cmSecond, 0), kReloadableTubes); ++j)
        b.tubes[j] = second + j;
    return b;
}

void DecoyLaunch::Setting(int32_t id, int32_t operation, intptr_t value, intptr_t data, intptr_t pointer)
{
    WidgetDefinition* d = host.definition ? host.definition(id) : nullptr;
    if (!d || !host.doWidgetAction)
        return;
    _Action a{};
    a.code = DLLACTION_WIDGETSETTING;
    a.target = id;
    a.value = value;
    a.data = data;
    a.pointer = pointer;
    a.operation = operation;
    host.doWidgetAction(d, &a);
}

void DecoyLaunch::SetEnable(int32_t id, bool on)
{
    WidgetDefinition* d = host.definition ? host.definition(id) : nullptr;
    if (!d || !host.doWidgetAction)
        return;
    _Action a{};
    a.code = DLLACTION_ENABLE;
    a.target = id;
    a.value = on ? 1 : 0;
    host.doWidgetAction(d, &a);
}

void DecoyLaunch::SetPlatform(WeaponPlatform* platform)
{
    m_platform = platform;
    m_fixed.fill(nullptr);
    m_tubes.fill(nullptr);
    m_seenWeapon.fill(-1);
    WeaponInventory* inv = platform ? platform->GetInventory() : nullptr;
    if (!inv)
        return;
    const WeaponInventory::GroupCounts& g = inv->Groups();
    const DecoyBinding b = BindDecoyStations(g.external, g.internal, g.cmFirst, g.cmSecond);
    for (int32_t i = 0; i < kFixedLaunchers; ++i)
        m_fixed[i] = b.fixed[i] >= 0 ? platform->GetStation(b.fixed[i]) : nullptr;
    for (int32_t j = 0; j < kReloadableTubes; ++j)
        m_tubes[j] = b.tubes[j] >= 0 ? platform->GetStation(b.tubes[j]) : nullptr;
}

LaunchStation* DecoyLaunch::Station(int32_t launcher) const
{
    if (launcher >= 0 && launcher < kFixedLaunchers)
        return m_fixed[launcher];
    if (launcher >= kFixedLaunchers && launcher < kFixedLaunchers + kReloadableTubes)
        return m_tubes[launcher - kFixedLaunchers];
    return nullptr;
}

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
    a.value = button ? reinterpret_cast<intptr_t>(button->widget) : 0;
    out.push_back(a);
    Update();
}

void DecoyLaunch::UpdateFixed(int32_t i)
{
    LaunchStation* s = m_fixed[i];
    WeaponInventory* inv = m_platform ? m_platform->GetInventory() : nullptr;
    if (!s || !inv)
        return;
    const int32_t weapon = inv->GetLoadedWeaponId(s->GetIndex());
    if (weapon != m_seenWeapon[i]) {
        m_seenWeapon[i] = weapon;
        const std::string name = inv->GetLoadedWeaponName(s->GetIndex());
        Setting(kFirstName + i, 1, 0, 1, reinterpret_cast<intptr_t>(name.c_str()));
    }
    // The second launcher of a pair waits until the first is empty.
    const LaunchStation* partner = i % 2 ? m_fixed[i - 1] : nullptr;
    const bool usable = weapon != 0 && (!partner || partner->GetLoadedWeapon() == -1);
    const int32_t button = kFirstFixedFire + i;
    if (usable != m_fireEnabled[i]) {
        Setting(button, 2, usable ? 1 : 0, 0, 1);
        SetEnable(button, usable);
    }
    m_fireEnabled[i] = usable;
}

void DecoyLaunch::Update()
{
    if (!m_platform)
        return;
    for (int32_t j = 0; j < kReloadableTubes; ++j) {
        LaunchStation* s = m_tubes[j];
        const bool usable = s && s->GetLoadingStatus() == LoadingStatusNone && s->GetLoadedWeapon() >= 0;
        const int32_t button = kFirstTubeFire + j;
        if (usable != m_fireEnabled[kFixedLaunchers + j]) {
            Setting(button, 2, usable ? 1 : 0, 0, 1);
            SetEnable(button, usable);
        }
        m_fireEnabled[kFixedLaunchers + j] = usable;
    }
    for (int32_t i = 0; i < kFixedLaunchers; ++i)
        UpdateFixed(i);
}

void DecoyLaunch::Fire(LaunchStation* s, int32_t button)
{
    if (!s || !m_platform || !s->IsMuzzleOpen() || !s->IsReady())
        return;
    s->Fire(1, m_platform->GetTime());
    if (host.crewVoice)
        host.crewVoice(9, 3, -1, -1);
    Setting(button, 2, 3, 0, 1);
    Update();
}

void DecoyLaunch::Message(int32_t id, intptr_t, std::vector<_Action>& out)
{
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
    if (id >= kFirstSet && id < kFirstSet + kSets)
        SelectSet(id - kFirstSet, out);
    else if (id >= kFirstTubeFire && id < kFirstTubeFire + kReloadableTubes)
        Fire(m_tubes[id - kFirstTubeFire], id);
    else if (id >= kFirstFixedFire && id < kFirstFixedFire + kFixedLaunchers)
        Fire(m_fixed[id - kFirstFixedFire], id);
}
