// The launch panel's preset editor: the shared controllers write to the target display's element
// ids, and this panel's output translates each to the field of its own half.
#include "stations/Castrel/LaunchPresets.h"

#include "stations/Castrel/LaunchPanel.h"
#include "stations/firecontrol/LaunchStation.h"
#include "stations/firecontrol/ShownUnits.h"
#include "stations/firecontrol/WeaponInventory.h"
#include "stations/firecontrol/WeaponPlatform.h"

namespace {

// Edits the presets of a tube's weapon through five shared controllers, one for each weapon kind
// handled here. Show attaches the tube to all of them, makes the one matching the weapon's
// category active and opens its group, and Update repeats that when the weapon or the preset time
// changes. Values leave a controller through SendToPanel, which swaps the element id and converts
// metres to feet or yards. Edit goes the opposite way, from panel id to controller field, through
// the same table.
struct PanelId {
    int32_t kind, element, upper, lower;
    double perMetre = 0; // shown in feet or yards where the record holds metres; 0: as held
};
// Fields and groups of the controllers, with their ids in the upper and the lower half.
constexpr PanelId kPanelFields[] = {
    {2, kPresetDepth, 14442, 14443, kFeetPerMetre},
    {2, kPresetCeiling, 14446, 14447, kFeetPerMetre},
    {2, kPresetFloor, 14450, 14451, kFeetPerMetre},
    {2, kPresetAcoustics, 14454, 14455},
    {2, kPresetRunToEnable, 14458, 14459, kYardsPerMetre},
    {2, kPresetSpeed, 14462, 14463},
    {2, kPresetSnapshot, 14466, 14467},
    {3, kPresetDestructRange, 14472, 14475},
    {4, kPresetDestructRange, 14482, 14493},
    {4, kPresetSeekerRange, 14485, 14496},
    {4, kPresetSnapshot, 14487, 14498},
    {4, kPresetSeekerPattern, 14488, 14499},
    {5, kPresetRangeToEnable, 14526, 14532},
    {5, kPresetSnapshot, 14528, 14534},
    {7, kPresetOwnShipDepth, 14514, 14520},
    {7, kPresetDepth, 14516, 14522, kFeetPerMetre},
};
// Keyed by kind and the controller's GroupId. Kinds 2, 4, 5 and 7 have two groups, so the group
// shown can change while the controller stays the same.
constexpr PanelId kPanelGroups[] = {
    {2, 14204, 14503, 14504}, {2, 14225, 14505, 14506}, {3, 14205, 14507, 14508}, {4, 14203, 14509, 14510},
    {4, 14226, 14511, 14512}, {5, 14230, 14529, 14535}, {5, 14229, 14530, 14536}, {7, 14235, 14517, 14523},
    {7, 14236, 14518, 14524},
};
constexpr int32_t kDefaultGroup[2] = {14503, 14504};
// The order must match the m_controllers slots filled in the constructor, because the loops pair
// the two by index.
constexpr int32_t kPanelKinds[] = {2, 3, 4, 5, 7};

// The kind is part of the key because an element can occur under several kinds: kPresetSnapshot is
// 14466 for kind 2 but 14487 for kind 4 in the upper half.
const PanelId* FindPanelId(const PanelId* table, size_t n, int32_t kind, int32_t element)
{
    for (size_t i = 0; i < n; ++i)
        if (table[i].kind == kind && table[i].element == element)
            return &table[i];
    return nullptr;
}

int32_t PresetPanelId(const PanelId* table, size_t n, int32_t kind, int32_t element, int32_t half)
{
    const PanelId* row = FindPanelId(table, n, kind, element);
    return !row ? -1 : half == 0 ? row->upper : row->lower;
}

bool HasPanelField(void* user, int32_t element)
{
    const auto* kindAndHalf = static_cast<const int32_t*>(user);
    return LaunchPresetPanel::PanelElement(kindAndHalf[0], element, kindAndHalf[1]) != -1;
}

} // namespace

int32_t LaunchPresetPanel::PanelElement(int32_t kind, int32_t element, int32_t half)
{
    return PresetPanelId(kPanelFields, std::size(kPanelFields), kind, element, half);
}

// Any non-zero half becomes 1, so m_half can index kDefaultGroup directly.
LaunchPresetPanel::LaunchPresetPanel(int32_t half, const LaunchPanelHost* host) : m_half(half == 0 ? 0 : 1), m_host(host)
{
    m_controllers[0] = std::make_unique<DepthBandAcousticPresets>();
    m_controllers[1] = std::make_unique<WaypointPresets>();
    m_controllers[2] = std::make_unique<SeekerPresets>();
    m_controllers[3] = std::make_unique<RangeEnablePresets>();
    m_controllers[4] = std::make_unique<OwnShipDepthPresets>();
    for (int32_t i = 0; i < kKinds; ++i) {
        Output& o = m_outputs[i];
        o.panel = this;
        o.kind = kPanelKinds[i];
        o.output.send = &SendToPanel;
        // The callback gets the address of a member of this object, so the panel must stay where
        // it was built; the deleted copy operations keep it there.
        o.output.user = &o;
        int32_t kindAndHalf[2] = {o.kind, m_half};
        m_controllers[i]->KeepFields(&HasPanelField, kindAndHalf);
        m_controllers[i]->SetOutput(&o.output);
        // A refused value is simply shown again.
        m_controllers[i]->SetNotify(nullptr);
    }
}

// An element without a row, a host without the needed callbacks or an id without a widget
// definition drops the action silently.
void LaunchPresetPanel::SendToPanel(void* user, const _Action& action)
{
    auto* o = static_cast<Output*>(user);
    const LaunchPanelHost* host = o->panel->m_host;
    const PanelId* row = FindPanelId(kPanelFields, std::size(kPanelFields), o->kind, action.target);
    if (!row || !host || !host->doWidgetAction || !host->definition)
        return;
    const int32_t id = o->panel->m_half == 0 ? row->upper : row->lower;
    WidgetDefinition* d = host->definition(id);
    if (!d)
        return;
    // The action is const and still carries the controller's id, so the translation works on a
    // copy.
    _Action a = action;
    a.target = id;
    if (row->perMetre > 0 && a.code == DLLACTION_WIDGETSETTING && a.operation == 2) {
        // A value through its pointer, or a limit (5 the maximum, 6 the minimum) in the pointer word.
        if (a.value == 0 && a.pointer) {
            // The widget gets a pointer into m_shown, not to the record, which stays in metres.
            // Map entries keep their address when others are added, so pointers handed out earlier
            // remain valid.
            int32_t& shown = o->panel->m_shown[id];
            shown = ShownFromMetres(*reinterpret_cast<const int32_t*>(a.pointer), row->perMetre);
            a.pointer = reinterpret_cast<intptr_t>(&shown);
        } else if (a.value == 5 || a.value == 6) {
            a.pointer = ShownFromMetres(static_cast<int32_t>(a.pointer), row->perMetre);
        }
    }
    host->doWidgetAction(d, &a);
}

int32_t LaunchPresetPanel::ShownGroup() const
{
    if (!m_active)
        return kDefaultGroup[m_half];
    const int32_t g = PresetPanelId(kPanelGroups, std::size(kPanelGroups), m_active->Kind(), m_active->GroupId(), m_half);
    return g != -1 ? g : kDefaultGroup[m_half];
}

// Show sends value 1 for the group it leaves and 0 for the group it opens.
void LaunchPresetPanel::SelectGroup(int32_t group, int32_t value) const
{
    if (!m_host || !m_host->sendActions)
        return;
    _Action a{};
    a.code = DLLACTION_SELECTPANEL;
    a.target = group;
    a.value = value;
    m_host->sendActions(LaunchIds::kStationId, &a, 1);
}

// Presets are locked while the crew is automated or once firing progress is no longer 0.
bool LaunchPresetPanel::EditingAllowed(WeaponPlatform* platform) const
{
    return platform && m_tube && !platform->IsCrewAutomated() && m_tube->GetFiringProgress() == 0;
}

void LaunchPresetPanel::Show(Tube* tube, WeaponPlatform* platform)
{
    // Must come before m_active is cleared, since ShownGroup reads it to find the group that is
    // open now.
    SelectGroup(ShownGroup(), 1);
    m_tube = tube;
    m_active = nullptr;
    // -2 differs from the -1 used for a platform without inventory, so a Show that returns early
    // is still tried again by Update in that case.
    m_weaponShown = -2;
    for (auto& c : m_controllers)
        c->Attach(tube);
    const WeaponTypeEntry* type = tube ? tube->GetWeaponType() : nullptr;
    if (!type || !platform)
        return;
    // Recorded before a controller is chosen, so a weapon of an unhandled category does not make
    // Update call Show every time.
    m_weaponShown = platform->GetInventory() ? platform->GetInventory()->GetLoadedWeaponId(tube->GetIndex()) : -1;
    m_lastPresetTime = platform->GetLastPresetTime();
    for (int32_t i = 0; i < kKinds; ++i)
        if (kPanelKinds[i] == type->Category())
            m_active = m_controllers[i].get();
    if (!m_active)
        return;
    m_active->Enable(EditingAllowed(platform));
    m_active->Show();
    SelectGroup(ShownGroup(), 0);
}

void LaunchPresetPanel::Update(WeaponPlatform* platform)
{
    if (!m_tube || !platform)
        return;
    const int32_t weapon = platform->GetInventory() ? platform->GetInventory()->GetLoadedWeaponId(m_tube->GetIndex()) : -1;
    if (weapon != m_weaponShown || platform->GetLastPresetTime() != m_lastPresetTime)
        Show(m_tube, platform);
    else if (m_active)
        m_active->Enable(EditingAllowed(platform));
}

bool LaunchPresetPanel::Edit(int32_t id, int32_t value, WeaponPlatform* platform)
{
    const PanelId* row = nullptr;
    for (const PanelId& r : kPanelFields)
        if ((m_half == 0 ? r.upper : r.lower) == id)
            row = &r;
    if (!row)
        return false;
    PresetGroup* c = nullptr;
    for (int32_t i = 0; i < kKinds; ++i)
        if (kPanelKinds[i] == row->kind)
            c = m_controllers[i].get();
    // The id is ours even when the edit is refused, so the caller is told it was handled.
    if (!c || c != m_active || !EditingAllowed(platform))
        return true;
    // These fields ignore the incoming value and flip the held one: acoustics and own ship's depth
    // between 0 and 1, the seeker pattern between 1 and 2, with anything other than 1 going to 1.
    if (row->element == kPresetAcoustics || row->element == kPresetOwnShipDepth)
        value = c->FieldValue(row->element) ? 0 : 1;
    else if (row->element == kPresetSeekerPattern)
        value = c->FieldValue(row->element) == 1 ? 2 : 1;
    else if (row->perMetre > 0)
        value = MetresFromShown(value, c->FieldValue(row->element), row->perMetre);
    c->SetField(row->element, value);
    if (!c->Commit())
        c->Show();
    // GroupId is asked again after the commit; for kind 7 in the upper half the choice is between
    // 14517 and 14518.
    if (row->element == kPresetOwnShipDepth) {
        // Using the own ship's depth hides the depth field: the other group of the set.
        SelectGroup(ShownGroup(), 0);
        c->Show();
    }
    return true;
}
