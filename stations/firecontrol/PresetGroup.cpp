// The weapon-preset controllers: field tables per weapon kind, limits, display, validation.
#include "stations/firecontrol/PresetGroup.h"

#include <algorithm>

#include "stations/firecontrol/LaunchStation.h"

namespace {

using Role = PresetGroup::Role;
using Limit = PresetGroup::Limit;

// Both kinds pick the snapshot group in GroupId, but TargetIsSnapshot tests for 4 alone, so a
// kind-5 target gets that group without the bearing read-out or its exception in EnableFields.
constexpr int32_t kSnapshotTargetKind = 4;
constexpr int32_t kSnapshotGroupKind = 5;

// The six latitude and longitude elements of the waypoint entry.
void AddPositionFields(std::vector<PresetGroup::Field>& f)
{
    // Width 0 keeps these rows out of the record: Show and Commit skip them and SetField refuses
    // them. They are listed so that SetReadout finds a slot for them and the enabling and
    // colouring loops reach them; ShowPosition supplies the values.
    f.push_back({kPresetLatDegrees, Role::Readout, 0, 0, Limit::None, true});
    f.push_back({kPresetLatMinutes, Role::Readout, 0, 0, Limit::None, true});
    f.push_back({kPresetLatHemisphere, Role::Text, 0, 0, Limit::None, false});
    f.push_back({kPresetLongDegrees, Role::Readout, 0, 0, Limit::None, true});
    f.push_back({kPresetLongMinutes, Role::Readout, 0, 0, Limit::None, true});
    f.push_back({kPresetLongHemisphere, Role::Text, 0, 0, Limit::None, false});
}

std::vector<PresetGroup::Field> WaypointFields()
{
    // The destruct range is the one row here with a width. The waypoints lie in the same record
    // from offset 16 without a row, so WaypointPresets::Commit has to copy them itself.
    std::vector<PresetGroup::Field> f = {{kPresetDestructRange, Role::Readout, 8, 4, Limit::Range, true},
                                         {kPresetDefineWaypoints, Role::Action, 0, 0, Limit::None, false}};
    AddPositionFields(f);
    return f;
}

std::vector<PresetGroup::Field> TargetPointFields()
{
    std::vector<PresetGroup::Field> f = {{kPresetDefineWaypoints, Role::Action, 0, 0, Limit::None, false}};
    AddPositionFields(f);
    return f;
}

// Gives the inclusive bounds of a limit kind. False leaves lo and hi untouched and tells
// LoadLimits to send nothing for the field.
bool LimitRange(Limit limit, const WeaponLimits& l, int32_t* lo, int32_t* hi)
{
    switch (limit) {
    case Limit::Depth: *lo = l.minDepth; *hi = l.maxDepth; return true;
    // The floor may go as deep as the larger of the two maxima: with maxDepth 300 and
    // maxSearchDepth 500 it is bounded at 500, while depth and ceiling stay bounded at 300.
    case Limit::Floor: *lo = l.minDepth; *hi = std::max(l.maxDepth, l.maxSearchDepth); return true;
    case Limit::Enable: *lo = l.minEnable; *hi = l.maxEnable; return true;
    case Limit::Speed: *lo = l.value150; *hi = l.defaultSpeed; return true;
    case Limit::Range: *lo = l.minRange; *hi = l.maxRange; return true;
    case Limit::Seeker: *lo = l.minEnable; *hi = l.maxEnable; return true;
    // Bearings have fixed bounds that match the wrap in SetField, so a stored bearing always fits
    // the element's range.
    case Limit::Bearing: *lo = 0; *hi = 359; return true;
    case Limit::None: return false;
    }
    return false;
}

} // namespace

PresetGroup::PresetGroup(int32_t kind, std::vector<Field> fields, int32_t snapshotGroup, int32_t plainGroup)
    : m_snapshotGroup(snapshotGroup), m_fields(std::move(fields)), m_plainGroup(plainGroup), m_kind(kind)
{
}

// Looked up again on every call rather than kept, so once the station's weapon is of another kind
// the controller gets null and stops writing to it. Callers must test the result.
WeaponTypeEntry* PresetGroup::Record() const
{
    WeaponTypeEntry* e = m_station ? m_station->GetWeaponType() : nullptr;
    return e && e->Category() == m_kind ? e : nullptr;
}

// No station and no target both give 0, which is neither snapshot kind and so leads GroupId to the
// plain group.
int32_t PresetGroup::TargetKind() const
{
    const TargetRecord* t = m_station ? m_station->GetTarget() : nullptr;
    return t ? t->kind : 0;
}

bool PresetGroup::TargetIsSnapshot() const { return TargetKind() == kSnapshotTargetKind; }

void PresetGroup::Send(const _Action& a) const
{
    if (m_output && m_output->send)
        m_output->send(m_output->user, a);
}

void PresetGroup::SendPlot(const _Action& a) const
{
    if (m_output && m_output->plot)
        m_output->plot(m_output->user, a);
}

// Copies the value into the controller's own storage and sends its address, because the caller's
// value is usually a temporary that would be gone when the host reads it.
void PresetGroup::SetReadout(int32_t element, int32_t value)
{
    // Each field has its own slot: the host reads the value through the pointer.
    size_t slot = 0;
    // The slot is the row number in m_fields, so the order of the rows must not change once
    // addresses have been sent.
    while (slot < m_fields.size() && m_fields[slot].element != element)
        ++slot;
    // m_shown has 16 slots; a row beyond them is not sent rather than written past the end of the
    // array.
    if (slot >= m_shown.size())
        return;
    m_shown[slot] = value;
    _Action a{};
    a.code = DLLACTION_WIDGETSETTING;
    a.target = element;
    a.operation = 2;
    a.value = 0;
    a.pointer = reinterpret_cast<intptr_t>(&m_shown[slot]);
    Send(a);
}

void PresetGroup::SetButton(int32_t element, int32_t state) const
{
    _Action a{};
    a.code = DLLACTION_WIDGETSETTING;
    a.target = element;
    a.operation = 2;
    // The state travels in value and pointer stays 0. That null pointer is what tells a button in
    // state 0 from a read-out, which also uses operation 2 with value 0.
    a.value = state;
    Send(a);
}

// The text's address is passed on as it is, so the string has to outlive the call for as long as
// the receiver reads it. ShowPosition passes literals or the owner's texts.
void PresetGroup::SetText(int32_t element, const char* text, int32_t tipId) const
{
    _Action a{};
    a.code = DLLACTION_WIDGETSETTING;
    a.target = element;
    a.operation = 1;
    a.pointer = reinterpret_cast<intptr_t>(text);
    Send(a);
    // The same record is reused for the tip, so the text pointer is cleared before the second
    // send.
    a.operation = 18;
    a.value = tipId;
    a.pointer = 0;
    Send(a);
}

void PresetGroup::SendEnable(int32_t element, bool enabled) const
{
    _Action a{};
    a.code = DLLACTION_ENABLE;
    a.target = element;
    a.value = enabled ? 1 : 0;
    Send(a);
}

// Returns a pointer into m_fields, which KeepFields invalidates; use it at once and do not store
// it.
const PresetGroup::Field* PresetGroup::FindField(int32_t element) const
{
    for (const Field& f : m_fields)
        if (f.element == element)
            return &f;
    return nullptr;
}

bool PresetGroup::HasField(int32_t element) const { return FindField(element) != nullptr; }

int32_t PresetGroup::Read(const Field& f, const WeaponTypeEntry& e) const
{
    switch (f.width) {
    case 1: return e.bytes[f.offset];
    case 2: return e.I16(f.offset);
    case 4: return e.I32(f.offset);
    default: return 0;
    }
}

// A one-byte field keeps just zero or non-zero, so 7 is stored as 1. A two-byte field is clamped,
// so 40000 becomes 32767 instead of wrapping to -25536.
void PresetGroup::Write(const Field& f, WeaponTypeEntry& e, int32_t v) const
{
    switch (f.width) {
    case 1: e.bytes[f.offset] = static_cast<uint8_t>(v != 0); break;
    case 2: e.SetI16(f.offset, static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX))); break;
    case 4: e.SetI32(f.offset, v); break;
    default: break;
    }
}

// Changes the cache alone; the record follows at Commit, and a Show in between reloads the cache
// and loses the edit. Apart from bearings the value is not compared with the weapon's limits here.
bool PresetGroup::SetField(int32_t element, int32_t value)
{
    const Field* f = FindField(element);
    if (!f || f->width == 0)
        return false;
    // C++ keeps the sign of the dividend in %, hence the added 360: -10 gives -10, then 350; 360
    // gives 0 and 725 gives 5.
    if (f->limit == Limit::Bearing)
        value = ((value % 360) + 360) % 360;
    Write(*f, m_cache, value);
    return true;
}

// Reads the cache, so an edit is visible here before it is committed. An unknown element and a
// field without a value both give 0.
int32_t PresetGroup::FieldValue(int32_t element) const
{
    const Field* f = FindField(element);
    return f ? Read(*f, m_cache) : 0;
}

// Removing a row moves the later ones up, and with them their slots in m_shown, so call this
// before the first Show. A dropped field is also no longer committed; a null lookup keeps the
// whole table.
void PresetGroup::KeepFields(bool (*has)(void* user, int32_t element), void* user)
{
    if (!has)
        return;
    std::erase_if(m_fields, [&](const Field& f) { return !has(user, f.element); });
}

void PresetGroup::Refuse(int32_t textId) const
{
    if (m_notify)
        m_notify(textId);
}

void PresetGroup::LoadLimits()
{
    // Record is null without a station, so testing it first also guards the m_station call.
    const WeaponLimits* limits = Record() ? m_station->GetWeaponLimits() : nullptr;
    // Limits of another weapon kind would put wrong bounds on the elements, so the category is
    // compared as well.
    if (!limits || limits->category != m_kind)
        return;
    for (const Field& f : m_fields) {
        int32_t lo = 0, hi = 0;
        // The role alone gives a snapshot field the bearing bounds, whatever limit its row names.
        const Limit limit = f.role == Role::Snapshot ? Limit::Bearing : f.limit;
        // An inverted pair is skipped, while equal bounds are sent and pin the field to one value.
        if (!LimitRange(limit, *limits, &lo, &hi) || hi < lo)
            continue;
        // Value 5 carries the upper bound and 6 the lower. Here pointer holds the number itself,
        // not an address as in SetReadout.
        for (const auto& [which, value] : {std::pair{5, hi}, std::pair{6, lo}}) {
            _Action a{};
            a.code = DLLACTION_WIDGETSETTING;
            a.target = f.element;
            a.operation = 2;
            a.value = which;
            a.pointer = value;
            Send(a);
        }
    }
}

void PresetGroup::Attach(LaunchStation* station)
{
    // The station must be set before LoadLimits, which finds the record through it. Setting
    // m_enabled to -1, which equals neither 0 nor 1, makes the next Enable send its state even if
    // it is the same as for the previous station. A null station detaches the controller.
    m_station = station;
    m_waypoint = -1;
    m_enabled = -1;
    LoadLimits();
}

void PresetGroup::Show()
{
    // Reloading the cache discards edits that were not committed. Without a record the last cached
    // values are shown again.
    if (const WeaponTypeEntry* r = Record())
        m_cache = *r;
    for (const Field& f : m_fields) {
        if (f.width == 0)
            continue;
        // The snapshot bearing is sent for a kind-4 target alone. In kinds 2 and 4 ButtonShown
        // needs m_enabled to be 1, so Enable has to run before Show for their buttons to be set.
        if (f.role == Role::Readout)
            SetReadout(f.element, Read(f, m_cache));
        else if (f.role == Role::Snapshot && TargetIsSnapshot())
            SetReadout(f.element, Read(f, m_cache));
        else if (f.role == Role::Button && ButtonShown())
            SetButton(f.element, ButtonState(Read(f, m_cache)));
    }
}

// Copies field by field instead of the whole record, so bytes that no row describes keep what the
// record holds. With no record there is nothing to refuse, which counts as success.
bool PresetGroup::Commit()
{
    WeaponTypeEntry* r = Record();
    if (!r)
        return true;
    for (const Field& f : m_fields)
        if (f.width)
            Write(f, *r, Read(f, m_cache));
    return true;
}

void PresetGroup::EnableFields(bool enabled)
{
    // The snapshot bearing of a shot without a contact stays editable until the weapon is away.
    const bool snapshotOpen = TargetIsSnapshot() && m_station && m_station->GetFiringStatus() != FiringStatusActive;
    for (const Field& f : m_fields)
        SendEnable(f.element, f.role == Role::Snapshot ? (enabled || snapshotOpen) : enabled);
}

// Filters repeated calls, so it can be called on every update without flooding the elements;
// EnableFields itself always sends.
void PresetGroup::Enable(bool enabled)
{
    if (m_enabled == int32_t(enabled))
        return;
    m_enabled = enabled;
    EnableFields(enabled);
}

// Takes any index; -1 means none selected. WaypointPresets::WaypointMoved does the range check,
// while the waypoint kinds' GroupId merely compares with -1.
void PresetGroup::SelectWaypoint(int32_t index) { m_waypoint = index; }

void PresetGroup::WaypointMoved(double, double, const int32_t*) {}

void PresetGroup::FullWaypointSet(const WeaponRoute&) {}

int32_t PresetGroup::GroupId() const
{
    const int32_t kind = TargetKind();
    return kind == kSnapshotTargetKind || kind == kSnapshotGroupKind ? m_snapshotGroup : m_plainGroup;
}

// Sends three records for each coloured field, the last two carrying the active colour under value
// 2 and the inactive one under value 4.
void PresetGroup::SetColours(uint32_t active, uint32_t inactive)
{
    m_activeColour = active;
    m_inactiveColour = inactive;
    for (const Field& f : m_fields) {
        if (!f.coloured)
            continue;
        _Action a{};
        a.code = DLLACTION_WIDGETSETTING;
        a.target = f.element;
        a.operation = 8;
        a.value = 500;
        a.pointer = 1;
        Send(a);
        a.operation = 2;
        // The record is reused, so the pointer set for operation 8 has to be cleared before the
        // colours go out.
        a.pointer = 0;
        a.value = 2;
        a.data = active;
        Send(a);
        a.value = 4;
        a.data = inactive;
        Send(a);
    }
}

void PresetGroup::ShowPosition(const int32_t p[6])
{
    SetReadout(kPresetLatDegrees, p[0]);
    SetReadout(kPresetLatMinutes, p[1]);
    // The owner's text wins if there is one; a missing callback, a null and an empty string all
    // fall back to the plain letter.
    const auto text = [this](int32_t id, const char* fallback) {
        const char* t = m_output && m_output->subText ? m_output->subText(id) : nullptr;
        return t && *t ? t : fallback;
    };
    // Letter and tip id are chosen by the same flag so that they agree: p[2] = 1 gives "S" with
    // 443, 0 gives "N" with 442.
    SetText(kPresetLatHemisphere, p[2] ? text(443, "S") : text(442, "N"), p[2] ? 443 : 442);
    SetReadout(kPresetLongDegrees, p[3]);
    SetReadout(kPresetLongMinutes, p[4]);
    SetText(kPresetLongHemisphere, p[5] ? text(445, "W") : text(444, "E"), p[5] ? 445 : 444);
}

int32_t CheckDepthBand(int32_t oldCeiling, int32_t oldDepth, int32_t oldFloor, int32_t* ceiling, int32_t* depth, int32_t* floor)
{
    // One else-if chain, so at most one field is judged per call and at most one refusal results.
    // With 50/100/200 in the record, a floor of 80 is above the depth of 100 and goes back to 200.
    if (*floor != oldFloor) {
        if (*floor < *depth || *floor < *ceiling) {
            *floor = oldFloor;
            return kRefusedFloor;
        }
    } else if (*ceiling != oldCeiling) {
        // Equality passes: a ceiling of 100 over a depth of 100 stands, while 150 goes back to 50.
        if (*ceiling > *depth || *ceiling > *floor) {
            *ceiling = oldCeiling;
            return kRefusedCeiling;
        }
    } else if (*depth != oldDepth) {
        // Reached when floor and ceiling are unchanged. The two bounds are tested apart because
        // each has its own refusal text.
        if (*depth < *ceiling) {
            *depth = oldDepth;
            return kRefusedDepthAboveCeiling;
        }
        if (*depth > *floor) {
            *depth = oldDepth;
            return kRefusedDepthBelowFloor;
        }
    }
    return 0;
}

int32_t CheckSeekerRanges(int32_t oldSeeker, int32_t oldDestruct, int32_t* seeker, int32_t* destruct, int32_t refusals[2])
{
    int32_t n = 0;
    // The seeker goes first, and the destruct range is then measured against the seeker range that
    // survived. From 5/10, an edit to 12/9 puts the seeker back to 5, and 9 then stands. An edit
    // to 12/3 fails both tests, so refusals needs room for two.
    if (*seeker != oldSeeker && *destruct < *seeker) {
        *seeker = oldSeeker;
        refusals[n++] = kRefusedSeekerRange;
    }
    if (*destruct != oldDestruct && *destruct < *seeker) {
        *destruct = oldDestruct;
        refusals[n++] = kRefusedDestructRange;
    }
    return n;
}

namespace {

// Kinds 2 and 11 share the rule; the offsets of ceiling, depth and floor are the same.
bool CommitDepthBand(WeaponTypeEntry* record, WeaponTypeEntry& cache, PresetNotify notify)
{
    if (!record)
        return true;
    using namespace TorpedoPreset;
    // Widened to 32 bits for the check. Narrowing back loses nothing, since each result is either
    // the cached or the recorded 16-bit value.
    int32_t ceiling = cache.I16(kCeiling), depth = cache.I16(kDepth), floor = cache.I16(kFloor);
    const int32_t refused = CheckDepthBand(record->I16(kCeiling), record->I16(kDepth), record->I16(kFloor), &ceiling, &depth, &floor);
    cache.SetI16(kCeiling, static_cast<int16_t>(ceiling));
    cache.SetI16(kDepth, static_cast<int16_t>(depth));
    cache.SetI16(kFloor, static_cast<int16_t>(floor));
    if (refused && notify)
        notify(refused);
    return refused == 0;
}

} // namespace

// The rows for depth, ceiling and floor must name the same offsets as the TorpedoPreset constants:
// edits reach the cache by the row, and CommitDepthBand checks it by the constants.
DepthBandAcousticPresets::DepthBandAcousticPresets()
    : PresetGroup(2,
                  {{kPresetDepth, Role::Readout, 8, 2, Limit::Depth, true},
                   {kPresetCeiling, Role::Readout, 12, 2, Limit::Depth, true},
                   {kPresetFloor, Role::Readout, 14, 2, Limit::Floor, true},
                   {kPresetAcoustics, Role::Button, 16, 1, Limit::None, false},
                   {kPresetRunToEnable, Role::Readout, 20, 4, Limit::Enable, true},
                   {kPresetSpeed, Role::Readout, 24, 2, Limit::Speed, true},
                   {kPresetSnapshot, Role::Snapshot, 10, 2, Limit::Bearing, false}},
                  14204, 14225)
{
}

bool DepthBandAcousticPresets::Commit()
{
    // The check has to run first, because it compares the cache with the record's old values and
    // repairs the cache. The base Commit then copies even after a refusal, so valid edits to other
    // fields, such as the speed, still reach the record.
    const bool ok = CommitDepthBand(Record(), m_cache, m_notify);
    PresetGroup::Commit();
    return ok;
}

// Depth, snapshot bearing, ceiling and floor sit where kind 2 has them, but run to enable and
// speed are at 16 and 20 instead of 20 and 24, so the two tables cannot be shared.
DepthBandPresets::DepthBandPresets()
    : PresetGroup(11,
                  {{kPresetDepth, Role::Readout, 8, 2, Limit::Depth, true},
                   {kPresetCeiling, Role::Readout, 12, 2, Limit::Depth, true},
                   {kPresetFloor, Role::Readout, 14, 2, Limit::Floor, true},
                   {kPresetRunToEnable, Role::Readout, 16, 4, Limit::Enable, true},
                   {kPresetSpeed, Role::Readout, 20, 2, Limit::Speed, true},
                   {kPresetSnapshot, Role::Snapshot, 10, 2, Limit::Bearing, false}},
                  14240, 14241)
{
}

bool DepthBandPresets::Commit()
{
    const bool ok = CommitDepthBand(Record(), m_cache, m_notify);
    PresetGroup::Commit();
    return ok;
}

WaypointPresets::WaypointPresets() : PresetGroup(3, WaypointFields(), 14205, 14205) {}

void WaypointPresets::Enable(bool enabled)
{
    if (m_enabled == int32_t(enabled))
        return;
    m_enabled = enabled;
    SendEnable(kPresetDestructRange, enabled);
    // The waypoint button does not follow the argument: it is live whenever GetLoadedWeapon gives
    // something other than -1. It is still sent only when the enabled state changes.
    SendEnable(kPresetDefineWaypoints, m_station && m_station->GetLoadedWeapon() != -1);
}

// Asks the plot for a route of four points. The target is the station's number here, not an
// element id, and value 0 matches the waypoint type of WeaponRoute. FullWaypointSet and
// WaypointMoved take in the points.
void WaypointPresets::DefineWaypoints()
{
    if (!m_station)
        return;
    _Action a{};
    a.code = DLLACTION_WIDGETSETTING;
    a.operation = 6;
    a.target = m_station->GetNumber();
    a.value = 0;
    a.count = 4;
    SendPlot(a);
}

namespace {

// Waypoint i of a kind-3 record: x and y doubles from offset 16.
constexpr size_t WaypointOffset(int32_t i) { return 16 + static_cast<size_t>(i) * 16; }

} // namespace

bool WaypointPresets::Commit()
{
    PresetGroup::Commit();
    // The waypoints have no read-out of their own, but the launch carries them.
    if (WeaponTypeEntry* r = Record())
        for (int32_t i = 0; i < 4; ++i) {
            // For i = 2 this copies x at 48 and y at 56; the fourth waypoint ends at byte 80.
            r->SetF64(WaypointOffset(i), m_cache.F64(WaypointOffset(i)));
            r->SetF64(WaypointOffset(i) + 8, m_cache.F64(WaypointOffset(i) + 8));
        }
    return true;
}

void WaypointPresets::WaypointMoved(double x, double y, const int32_t position[6])
{
    // The record has room for four waypoints, so this check, which also catches the unselected -1,
    // keeps the offsets inside it.
    if (m_waypoint < 0 || m_waypoint > 3)
        return;
    m_cache.SetF64(WaypointOffset(m_waypoint), x);
    m_cache.SetF64(WaypointOffset(m_waypoint) + 8, y);
    ShowPosition(position);
    // A moved point goes straight to the record without a separate Commit by the caller, and takes
    // a pending destruct-range edit with it.
    Commit();
}

void WaypointPresets::FullWaypointSet(const WeaponRoute& route)
{
    // A route can hold ten points but the record four, and a negative count becomes 0. With fewer
    // than four points the remaining waypoints keep their cached positions.
    const int32_t n = std::clamp(route.count, 0, 4);
    for (int32_t i = 0; i < n; ++i) {
        m_cache.SetF64(WaypointOffset(i), route.points[i][0]);
        m_cache.SetF64(WaypointOffset(i) + 8, route.points[i][1]);
    }
    // The record gets its waypoints before the target is assigned. Without a text 427 the points
    // are stored and no target is assigned.
    Commit();
    if (m_station && m_output && m_output->subText)
        if (const char* name = m_output->subText(427); name && *name)
            m_station->AssignTargetById(name, -1, 3);
}

// A selected waypoint brings up the position group; the kind of target plays no part, unlike in
// the base class.
int32_t WaypointPresets::GroupId() const { return m_waypoint != -1 ? kPresetWaypointGroup : m_plainGroup; }

// The pattern is a button four bytes wide, so Write keeps its full value instead of reducing it to
// 0 or 1, and ButtonState can tell pattern 2 from the others.
SeekerPresets::SeekerPresets()
    : PresetGroup(4,
                  {{kPresetSeekerPattern, Role::Button, 20, 4, Limit::None, false},
                   {kPresetSeekerRange, Role::Readout, 16, 4, Limit::Seeker, true},
                   {kPresetDestructRange, Role::Readout, 12, 4, Limit::Range, true},
                   {kPresetSnapshot, Role::Snapshot, 8, 2, Limit::Bearing, false}},
                  14203, 14226)
{
}

bool SeekerPresets::Commit()
{
    WeaponTypeEntry* r = Record();
    if (!r)
        return true;
    // Offsets 16 and 12 are those of the seeker and destruct rows above and have to change
    // together with them.
    int32_t seeker = m_cache.I32(16), destruct = m_cache.I32(12);
    int32_t refusals[2] = {};
    const int32_t n = CheckSeekerRanges(r->I32(16), r->I32(12), &seeker, &destruct, refusals);
    m_cache.SetI32(16, seeker);
    m_cache.SetI32(12, destruct);
    // Up to two texts go out, the seeker's first, after the cache has been repaired. The base
    // Commit below then copies the repaired values.
    for (int32_t i = 0; i < n; ++i)
        Refuse(refusals[i]);
    PresetGroup::Commit();
    return n == 0;
}

// Range to enable is bounded by the weapon's minimum and maximum range, not by the enable limits
// that kinds 2, 10 and 11 use.
RangeEnablePresets::RangeEnablePresets()
    : PresetGroup(5,
                  {{kPresetRangeToEnable, Role::Readout, 12, 4, Limit::Range, true},
                   {kPresetSnapshot, Role::Snapshot, 8, 2, Limit::Bearing, false}},
                  14230, 14229)
{
}

TargetPointPresets::TargetPointPresets() : PresetGroup(6, TargetPointFields(), 14231, 14231) {}

// Refreshes the cache and sends nothing: degrees and minutes arrive with WaypointMoved, which
// passes them to ShowPosition.
void TargetPointPresets::Show()
{
    if (const WeaponTypeEntry* r = Record())
        m_cache = *r;
}

void TargetPointPresets::Enable(bool enabled)
{
    if (m_enabled == int32_t(enabled))
        return;
    m_enabled = enabled;
    SendEnable(kPresetDefineWaypoints, m_station && m_station->GetLoadedWeapon() != -1);
}

void TargetPointPresets::DefineWaypoints()
{
    if (!m_station)
        return;
    _Action a{};
    a.code = DLLACTION_WIDGETSETTING;
    a.operation = 6;
    a.target = m_station->GetNumber();
    a.value = 1;
    a.count = 1;
    SendPlot(a);
}

// There is one point, so the selected index does not matter: x is at 8 and y at 16.
void TargetPointPresets::WaypointMoved(double x, double y, const int32_t position[6])
{
    m_cache.SetF64(8, x);
    m_cache.SetF64(16, y);
    ShowPosition(position);
    // No row of this kind has a width, so the base Commit would copy nothing. The whole cache is
    // written instead, category included, so Show must have loaded it from this record beforehand.
    if (WeaponTypeEntry* r = Record())
        *r = m_cache;
}

void TargetPointPresets::FullWaypointSet(const WeaponRoute& route)
{
    // An empty route leaves the present target point alone.
    if (route.count < 1)
        return;
    m_cache.SetF64(8, route.points[0][0]);
    m_cache.SetF64(16, route.points[0][1]);
    if (WeaponTypeEntry* r = Record())
        *r = m_cache;
}

int32_t TargetPointPresets::GroupId() const { return m_waypoint != -1 ? kPresetWaypointGroup : m_plainGroup; }

OwnShipDepthPresets::OwnShipDepthPresets()
    : PresetGroup(7,
                  {{kPresetDepth, Role::Readout, 10, 2, Limit::Depth, true},
                   {kPresetOwnShipDepth, Role::Button, 8, 1, Limit::None, false}},
                  14235, 14235)
{
}

void OwnShipDepthPresets::Show()
{
    if (const WeaponTypeEntry* r = Record())
        m_cache = *r;
    SetReadout(kPresetDepth, m_cache.I16(10));
    // The depth is always sent, but the button's state is left alone while the weapon is being
    // fired, the same condition under which Enable turns both fields off.
    if (m_station && m_station->GetFiringStatus() != FiringStatusActive)
        SetButton(kPresetOwnShipDepth, m_cache.bytes[8] != 0);
}

void OwnShipDepthPresets::Enable(bool)
{
    // Both fields follow the firing status alone.
    const bool enabled = m_station && m_station->GetFiringStatus() != FiringStatusActive;
    if (m_enabled == int32_t(enabled))
        return;
    m_enabled = enabled;
    SendEnable(kPresetDepth, enabled);
    SendEnable(kPresetOwnShipDepth, enabled);
}

// Decided by the cached byte, so pressing the button changes the group before anything is
// committed.
int32_t OwnShipDepthPresets::GroupId() const { return m_cache.bytes[8] ? 14236 : 14235; }

// None of these rows is coloured, so SetColours sends nothing for this kind.
EnableDepthPresets::EnableDepthPresets()
    : PresetGroup(10,
                  {{kPresetRunToEnable, Role::Readout, 12, 4, Limit::Enable, false},
                   {kPresetSnapshot, Role::Snapshot, 10, 2, Limit::Bearing, false},
                   {kPresetDepth, Role::Readout, 8, 2, Limit::Depth, false}},
                  14238, 14239)
{
}
