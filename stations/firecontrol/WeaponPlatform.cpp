// The own-ship weapon platform: stations from the inventory, the game-clock step, targets,
// presets and the end of weapons in flight.
#include "stations/firecontrol/WeaponPlatform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "simshared/GameDatabaseRecords.h"
#include "simshared/NavMath.h"
#include "simshared/motion/MotionModel.h"
#include "stations/GameObjects.h"
#include "stations/firecontrol/RecordFields.h"
#include "stations/firecontrol/ShownUnits.h"
#include "stations/frame/Designation.h"

namespace {

// A knot as the stations count it: 2000 yards an hour.
constexpr double kKnotMetresPerSecond = 2000 * kMetresPerYard / 3600;

// Drops the fraction, so -2.9 gives -2. The clamp comes before the cast because converting a
// double outside the int32 range is undefined; 1e12 gives 2147483647, and NaN or infinity gives 0.
int32_t Trunc(double v)
{
    if (!std::isfinite(v))
        return 0;
    return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// Saturates instead of wrapping, so 40000 is stored as 32767 and not as a negative preset.
int16_t Trunc16(double v) { return static_cast<int16_t>(std::clamp(Trunc(v), -32768, 32767)); }

// Rounded to the nearest whole value, for the displayed presets.
int32_t Round(double v) { return Trunc(v + 0.5); }

// Gives null when the database, the node or its entity is missing, so callers must test the result
// before reading flags or speed.
const ObjectRecord* WeaponObject(const GameDatabaseInterface* database, const WeaponNode* node)
{
    return database && node && node->entity ? database->Object(node->entity->objectIndex) : nullptr;
}

// The range the crew knows a contact at: its solution's, else its newest fix that measured a range,
// else a guess by its class (aircraft far, anything else nearer).
double KnownRange(const ContactTrackInterface& c)
{
    // A solution time of 1 or less counts as no solution, the same rule FollowContact uses.
    if (c.HasSolution())
        if (const ContactSolutionRecord s = c.Solution(); s.time > 1 && std::isfinite(s.range) && s.range > 0)
            return s.range;
    // A range of 0 marks that nothing has been found yet, so the first usable fix is taken
    // whatever its time. Later lists replace it only with a strictly newer fix; on equal times the
    // earlier list stays.
    double range = 0, latest = 0;
    for (int32_t list = 0; list < 15; ++list) {
        ContactDetection d;
        if (c.Detections(list, &d, 1) < 1 || !std::isfinite(d.range) || d.range <= 0 || !std::isfinite(d.latest))
            continue;
        if (range == 0 || d.latest > latest) {
            range = d.range;
            latest = d.latest;
        }
    }
    if (range > 0)
        return range;
    // With no measurement the guess is 37000 for platform type 3 and 18000 for the others, so the
    // presets still have a positive range to work from.
    return c.PlatformType() == 3 ? 37000 : 18000;
}

// What the crew knows of a contact it aims at: its designation, platform, kind and range.
void TakeContact(TargetRecord& record, const ContactTrackInterface& c)
{
    // The letter and number find the contact again later, while contactId follows it through
    // merges and tells when its platform is gone. The solution flag here means a submarine, and
    // ComputePresets picks the search depth by it.
    record.label[0] = c.Letter();
    record.label[1] = c.Number();
    record.solutionFlag = c.PlatformType() == kSubmarineClass ? 1 : 0;
    record.contactId = c.EntityId();
    record.estimatedRange = KnownRange(c);
}

} // namespace

// Packs the id into bits 16 to 47 and the reason into the low 16, so id 5 with reason 11 gives 5 *
// 65536 + 11 = 327691. The id goes through uint32_t first, so a negative one does not spread its
// sign into the upper bits. It needs a 64-bit intptr_t to hold the whole id; WeaponEndedMessage
// unpacks it.
intptr_t WeaponEndedWord(int32_t platformId, int32_t reason)
{
    return static_cast<intptr_t>((static_cast<uint64_t>(static_cast<uint32_t>(platformId)) << 16) | (static_cast<uint32_t>(reason) & 0xFFFF));
}

// Maps the reason a weapon ended to the reason its station is reset with. End reasons 4 and 12
// share 7, and those not listed, 0 included, give 1.
int32_t ResetReasonForEnd(int32_t endReason)
{
    switch (endReason) {
    case 4:
    case 12: return 7;
    case 11: return 6;
    case 13: return 3;
    case 14: return 8;
    case 15: return 4;
    default: return 1;
    }
}

WeaponPlatform::WeaponPlatform(const FireControlServices& services) : m_services(services), m_holder(true, services) {}

WeaponPlatform::~WeaponPlatform() = default;

// The user pointer is handed back unchanged with both callbacks. Either callback may be null:
// notifications are then dropped, and a launch is answered with false.
void WeaponPlatform::SetCallbacks(Notify notify, Launch launch, void* user)
{
    m_notify = notify;
    m_launch = launch;
    m_user = user;
}

// Without an own ship or its clock the time reads 0, so callers need no check of their own.
double WeaponPlatform::GetTime() const { return m_own && m_own->GameTimeRef ? *m_own->GameTimeRef : 0.0; }

bool WeaponPlatform::QuickLaunch() const { return m_config && m_config->QuickLaunch(); }

// Keeps the result within 0 to 32767, so dividing by 32767 gives a share from 0 to 1. With no
// random source it is 0, and the crew's aiming errors vanish.
int32_t WeaponPlatform::Random() const { return m_services.random ? std::clamp(m_services.random(), 0, 32767) : 0; }

StationTimings WeaponPlatform::GetTimingRow(int32_t kind) const { return TimingRow(kind, QuickLaunch()); }

// Static, so it can serve as a plain function pointer; user is the platform that
// CreateLaunchStation passed as this.
void WeaponPlatform::StationNotified(void* user, int32_t kind, int32_t oldValue, int32_t newValue, LaunchStation* station)
{
    auto* self = static_cast<WeaponPlatform*>(user);
    if (self->m_notify)
        self->m_notify(self->m_user, kind, oldValue, newValue, station);
}

bool WeaponPlatform::StationLaunched(void* user, LaunchStation* station)
{
    auto* self = static_cast<WeaponPlatform*>(user);
    return self->m_launch && self->m_launch(self->m_user, station);
}

void WeaponPlatform::LoadWeaponState(SaveStreamInterface* stream, bool savedGame)
{
    // The old stations go first, because they were given a pointer to the inventory that is about
    // to be reloaded.
    m_stations.clear();
    // Reads must follow the order SaveState writes: the inventory, then for each station its own
    // block and, for a tube, the tube block. The selection at the front is read by LoadSelection
    // before this.
    m_holder.Reload(stream, 1);
    m_holder.Attach(m_database);
    WeaponInventory* inventory = m_holder.Inventory();
    for (int32_t i = 0; i < inventory->GetStationCount(); ++i)
        CreateLaunchStation(i);
    // The new stations already have timings for this setting, so UpdateStations need not set them
    // again.
    m_quickSeen = QuickLaunch();
    // Station state is read from saved games alone; otherwise the stations stay as they were just
    // created.
    if (!savedGame || !stream)
        return;
    std::vector<uint8_t> block(LaunchStation::kSavedBytes);
    std::vector<uint8_t> tubeBlock(kTubeBlockBytes);
    for (auto& station : m_stations) {
        // The full block is read before Load judges it, so a refused block still leaves the stream
        // at the next one. The failure is logged and loading goes on with the following stations.
        if (!stream->Read(block.data(), static_cast<uint32_t>(block.size())) || !station->Load(block.data(), block.size()))
            FireControlLog(m_services, "WeaponPlatform: station %d state not restored\n", station->GetIndex());
        if (auto* tube = dynamic_cast<Tube*>(station.get()))
            if (!stream->Read(tubeBlock.data(), kTubeBlockBytes) || !tube->LoadTube(tubeBlock.data(), tubeBlock.size()))
                FireControlLog(m_services, "WeaponPlatform: tube %d state not restored\n", station->GetIndex());
    }
}

// Turns an inventory index into a kind and a number within that kind, then builds a tube or a
// launch point. An index outside the groups makes no station.
void WeaponPlatform::CreateLaunchStation(int32_t index)
{
    WeaponInventory* inventory = m_holder.Inventory();
    int32_t kind = 0, number = 0;
    if (!StationKindAt(inventory->Groups(), index, &kind, &number))
        return;
    std::unique_ptr<LaunchStation> station;
    if (kind == kExternalTube || kind == kInternalTube)
        station = std::make_unique<Tube>(kind, number, index, m_services);
    else
        station = std::make_unique<LaunchPoint>(kind, number, index, m_services);
    // Timings depend on the station's kind as well as the quick-launch setting, so they are set
    // per station here and again when the setting changes.
    station->Init(m_own, inventory);
    station->SetTimings(GetTimingRow(station->GetKind()));
    station->SetCallbacks(&StationNotified, &StationLaunched, this);
    if (auto* tube = dynamic_cast<Tube*>(station.get()))
        tube->SetSounds("FC_Flood.wav", "FC_Eqlz.wav");
    m_stations.push_back(std::move(station));
}

// An index out of range gives null, so a selection of -1, meaning no station, can be passed
// straight in.
LaunchStation* WeaponPlatform::GetStation(int32_t index) const
{
    return index >= 0 && index < GetStationCount() ? m_stations[index].get() : nullptr;
}

Tube* WeaponPlatform::GetTube(int32_t index) const
{
    LaunchStation* station = GetStation(index);
    return station && station->IsTube() ? static_cast<Tube*>(station) : nullptr;
}

// Counts from the first station that is not a tube, which relies on the tubes standing first in
// the list. With 14 tubes, index 0 is station 14.
LaunchStation* WeaponPlatform::GetOtherStation(int32_t index) const
{
    int32_t tubes = 0;
    for (const auto& s : m_stations)
        tubes += s->IsTube();
    return index >= 0 ? GetStation(tubes + index) : nullptr;
}

void WeaponPlatform::LaunchAnswered(int32_t kindAndNumber, int32_t weaponId, int32_t flags)
{
    // The kind is in the upper 16 bits and the number in the lower: 0x00020003 is kind 2, number
    // 3.
    int32_t kind = kindAndNumber >> 16;
    const int32_t number = kindAndNumber & 0xFFFF;
    // The reserve drops by 2 and stops at 0. This comes before the flag test, so it is also spent
    // when the answer carries bit 2 and no weapon is tied to a station.
    if ((kind == 1 || kind == 2 || kind == 7) && m_own)
        m_own->LaunchReserve = std::max(0.0, m_own->LaunchReserve - 2);
    if (flags & 2)
        return;
    // Kind 7 shares the stations of kind 1. The change must follow the reserve step, which tests
    // for the kind as received.
    if (kind == 7)
        kind = 1;
    for (auto& s : m_stations) {
        if (s->GetKind() != kind || s->GetNumber() != number)
            continue;
        // WeaponEnded later finds the station by this id.
        s->SetWeaponId(weaponId);
        if (kind == kInternalTube) {
            const WeaponInventory* inventory = m_holder.Inventory();
            const int32_t id = s->IsEmpty() ? 0 : s->GetLoadedWeaponId();
            const ObjectRecord* object = WeaponObject(m_database, inventory->FindWeaponNode(id));
            // Object flag 0x40 decides whether the launched weapon gets a wire. With no database
            // the object is null and the wire state is left alone.
            if (object && (object->objectFlags & 0x40))
                static_cast<Tube*>(s.get())->SetWireState(1);
        }
        return;
    }
}

// Walks backwards, so the station with the highest index of this kind is the one reloaded, and the
// others are left as they are.
void WeaponPlatform::ReloadStationOfKind(int32_t kind)
{
    for (auto it = m_stations.rbegin(); it != m_stations.rend(); ++it)
        if ((*it)->GetKind() == kind) {
            (*it)->SetLoadedWeapon(0, true);
            return;
        }
}

int32_t WeaponPlatform::SteerWireLeft()
{
    Tube* tube = GetTube(m_wireStation);
    if (!tube || tube->GetKind() != kInternalTube)
        return 0;
    // Adding 355 turns 5 degrees left without going below zero: from 2 it passes 357. The return
    // value is the turn made, or 0 when the selected station is not an internal tube.
    tube->SetWireBearing(tube->GetWireBearing() + 355);
    return -5;
}

int32_t WeaponPlatform::SteerWireRight()
{
    Tube* tube = GetTube(m_wireStation);
    if (!tube || tube->GetKind() != kInternalTube)
        return 0;
    // Five degrees right plus a full circle, so from 358 it passes 723, which is a bearing of 3.
    // The sum is not reduced here.
    tube->SetWireBearing(tube->GetWireBearing() + 365);
    return 5;
}

int32_t WeaponPlatform::BuildTargetList()
{
    // Labels and contacts run in step by index. The first two entries have no contact behind them,
    // so their pointers are null and the searches below start at 2.
    m_labels = {m_name, m_services.subText ? m_services.subText(428) : std::string()};
    m_targetContacts = {nullptr, nullptr};
    // While the truth is shown, or with no contact list, no contact is listed. The loop over the
    // stations then finds no match and clears their contact targets.
    if (m_contacts && !(m_config && m_config->ShowTruth())) {
        for (int32_t i = 0; i < m_contacts->ContactCount(); ++i) {
            ContactTrackInterface* c = m_contacts->ContactAt(i);
            // Only live contacts: not set aside by the motion analysis, and following a platform
            // that is still there (the contact list marks a gone one negative).
            if (!c || m_gone.count(c->EntityId()) || c->ExclusionWord() != 0 || c->EntityId() < 0)
                continue;
            m_labels.push_back(ContactDesignation(c->Letter(), c->Number()));
            m_targetContacts.push_back(c);
        }
    }
    // Stations aimed at a contact follow its label; one no longer listed loses its target.
    for (auto& s : m_stations) {
        TargetRecord& t = s->TargetSlot();
        if (!t.assigned || t.kind != 1)
            continue;
        bool found = false;
        for (size_t i = 2; i < m_targetContacts.size(); ++i)
            if (m_targetContacts[i]->Letter() == t.label[0] && m_targetContacts[i]->Number() == t.label[1]) {
                found = true;
                // The id is refreshed on a label match, so that a later merge or platform loss is
                // tested against the contact's current platform.
                t.contactId = m_targetContacts[i]->EntityId();
            }
        // A track merged into another leaves the list: the designation follows it into the
        // contact that took it in, and shows that contact's label.
        for (size_t i = 2; i < m_targetContacts.size() && !found && t.contactId != 0; ++i) {
            // Reached when the label was not found. The target's id is looked for among the
            // platforms merged into each listed contact; an id of 0 names no platform and is
            // skipped.
            ContactTrackInterface* c = m_targetContacts[i];
            for (int32_t k = 0; k < c->MergedCount() && !found; ++k)
                if (c->MergedEntityId(k) == t.contactId) {
                    found = true;
                    t.label[0] = c->Letter();
                    t.label[1] = c->Number();
                    t.contactId = c->EntityId();
                    std::snprintf(t.name, sizeof t.name, "%s", ContactDesignation(c->Letter(), c->Number()).c_str());
                }
        }
        // Covers contacts that were lost, excluded or marked gone without another contact taking
        // them in.
        if (!found)
            s->ClearTarget();
    }
    return static_cast<int32_t>(m_labels.size());
}

// The index refers to the labels and contacts from the last BuildTargetList, so that must have run
// since the contact list last changed.
bool WeaponPlatform::AssignListTarget(int32_t listIndex)
{
    LaunchStation* station = GetPresetStation();
    if (!station || listIndex < 0)
        return false;
    if (listIndex == 0) {
        station->ClearTarget();
    } else if (listIndex == 1) {
        station->AssignTargetById(m_labels.size() > 1 ? m_labels[1].c_str() : "", 1, 4);
    } else if (listIndex < static_cast<int32_t>(m_targetContacts.size()) && !station->IsEmpty()) {
        ContactTrackInterface* c = m_targetContacts[listIndex];
        TargetQuery query;
        query.targetClass = c->PlatformType();
        // The check comes before the record is built, so a contact this weapon cannot attack
        // leaves the station's present target in place.
        if (CanAssignTarget(query, station->GetLoadedWeaponId())) {
            TargetRecord record;
            record.kind = 1;
            record.value = listIndex;
            record.targetClass = c->PlatformType();
            TakeContact(record, *c);
            station->AssignTargetRecord(&record);
            // Set again after the assignment, because FollowContact and BuildTargetList act on a
            // contact target by this kind.
            station->TargetSlot().kind = 1;
            ComputePresets(station);
        }
    }
    // Answers whether the station has a target now, not whether this choice was taken: after a
    // refused contact, an earlier target still counts.
    const TargetRecord* target = station->GetTarget();
    return target && target->kind != 0;
}

bool WeaponPlatform::AssignTarget(LaunchStation* station, const TargetRecord& chosen)
{
    if (!CanLaunchAt(station, &chosen))
        return false;
    // Works on a copy, because the time stamp and the contact's data are filled in below. Without
    // a stamp, ComputePresets would move the target on from time zero: at time 3600, 10 knots
    // would carry it 20000 yards away.
    TargetRecord record = chosen;
    // A record without a time stamp shows the target where it is now.
    if (record.stamp <= 0)
        record.stamp = GetTime();
    // Replaces the caller's label, id and range with what the crew knows of the contact. If the
    // label is not found, the record is used as given.
    if (const ContactTrackInterface* c = record.kind == 1 && m_contacts ? m_contacts->FindContact(record.label[0], record.label[1]) : nullptr)
        TakeContact(record, *c);
    station->AssignTargetRecord(&record);
    ComputePresets(station);
    return station->GetTarget() != nullptr;
}

// Adds the station's readiness to the weapon check: it must hold a weapon and have no loading
// under way.
bool WeaponPlatform::CanLaunchAt(const LaunchStation* station, const TargetRecord* target) const
{
    if (!station || !target || station->IsEmpty() || station->GetLoadingStatus() != 0)
        return false;
    TargetQuery query;
    query.kind = target->kind;
    query.value = target->value;
    query.targetClass = target->targetClass;
    query.secondaryClass = target->secondaryClass;
    return CanAssignTarget(query, station->GetLoadedWeaponId());
}

bool WeaponPlatform::CanAssignTarget(const TargetQuery& query, int32_t weaponId) const
{
    const WeaponInventory* inventory = m_holder.Inventory();
    const WeaponNode* node = inventory ? inventory->FindWeaponNode(weaponId) : nullptr;
    const ObjectRecord* object = WeaponObject(m_database, node);
    if (!node || !object)
        return false;
    // Without an own ship these are all 0, which passes the test for category 8 and fails the one
    // for category 9.
    const int32_t depth = m_own ? m_own->Depth : 0;
    const int32_t speed = m_own ? m_own->Speed : 0;
    const int32_t threshold = m_own ? m_own->LaunchDepthThreshold : 0;
    switch (node->category) {
    // Categories 8 and 9 split the depths between them: with a threshold of 50, depth 50 permits
    // category 8 and depth 51 permits category 9, both at a speed of 3 or less. Categories 6 and 7
    // take no target.
    case 6:
    case 7: return false;
    case 8:
        if (!(depth <= threshold && speed <= 3))
            return false;
        break;
    case 9:
        if (!(depth > threshold && speed <= 3))
            return false;
        break;
    default: break;
    }
    const uint16_t mask = object->targetFlags;
    switch (query.targetClass) {
    // A contact not classified yet is a ship or a submarine to a weapon that attacks either.
    case 0: return (mask & 0x03) != 0;
    // Each class tests one bit of the object's target flags. Classes 7 and 8 use 0x40 and 0x20,
    // out of numeric order, and a class without a case is refused.
    case 1: return mask & 0x01;
    case 2: return mask & 0x02;
    case 3: return mask & 0x04;
    case 4: return mask & 0x08;
    case 6: return mask & 0x10;
    case 7: return mask & 0x40;
    case 8: return mask & 0x20;
    // The sign test reads the top bit, 0x8000. The weapon's object flags must also share a bit
    // with the target's secondary class.
    case 9: return static_cast<int16_t>(mask) < 0 && node->category != 9 && (object->objectFlags & query.secondaryClass) != 0;
    case 12: return node->category == 11;
    default: return false;
    }
}

bool WeaponPlatform::IsCrewAutomated() const { return m_config && m_config->FireControlCrewOn(); }

bool WeaponPlatform::CanSetCrewAutomated() const { return m_config && m_config->CanSetFireControlCrewOn(); }

void WeaponPlatform::SetCrewAutomated(bool on)
{
    // Does nothing when the setting is locked; the check also covers a missing configuration.
    if (CanSetCrewAutomated())
        m_config->SetFireControlCrewOn(on);
}

// Turns a percentage into a share: 75 gives 0.75. With no configuration the skill is 0, which
// makes the random error in ComputePresets largest.
double WeaponPlatform::CrewSkill() const { return m_config ? m_config->FireControlCrewParam() / 100.0 : 0.0; }

void WeaponPlatform::UpdateStations(bool runPresets)
{
    if (m_stations.empty())
        return;
    const double t = GetTime();
    // A clock that has not moved means no work, so several calls at the same game time step the
    // stations once.
    if (t == m_lastUpdate)
        return;
    m_lastUpdate = t;
    if (m_own) {
        const uint8_t even = m_own->LaunchDisableEven, odd = m_own->LaunchDisableOdd;
        // Acts on the change to 1 and not on the value itself, so a station enabled again while
        // the flag stays 1 is not disabled on the next step.
        const bool evenOff = even != m_disableEven && even == 1, oddOff = odd != m_disableOdd && odd == 1;
        // Copied first: the stations' reset callbacks read them to tell the crew.
        m_disableEven = even;
        m_disableOdd = odd;
        // If the even side has just gone off, stations 0, 2, 4 and so on are disabled; the odd
        // side takes 1, 3, 5. A flag falling back to 0 enables nothing here.
        for (size_t i = evenOff ? 0 : 1; (evenOff || oddOff) && i < m_stations.size(); ++i)
            if ((i % 2 == 0 && evenOff) || (i % 2 == 1 && oddOff))
                m_stations[i]->SetDisabled(true);
    }
    if (QuickLaunch() != m_quickSeen) {
        m_quickSeen = QuickLaunch();
        for (auto& s : m_stations)
            s->SetTimings(GetTimingRow(s->GetKind()));
    }
    for (auto& s : m_stations) {
        // A disabled station gets neither its time step nor new presets.
        if (s->IsDisabled())
            continue;
        s->Update(t);
        if (runPresets && IsCrewAutomated()) {
            AutoPresets(s.get());
            m_lastPresetTime = t;
        }
    }
}

void WeaponPlatform::AutoPresets(LaunchStation* station)
{
    if (!station || !station->IsTube() || !station->GetTarget())
        return;
    const auto* tube = static_cast<Tube*>(station);
    // Presets are left alone once the tube is loading, flooding, equalizing, working its muzzle or
    // firing, so the weapon keeps the values it had when that began.
    if (tube->GetLoadingStatus() || tube->GetFloodingStatus() || tube->GetEqualizingStatus() || tube->GetMuzzlingStatus() ||
        tube->GetFiringStatus())
        return;
    ComputePresets(station);
}

bool WeaponPlatform::FollowContact(LaunchStation* station)
{
    // The slot is taken for writing only after GetTarget has confirmed there is a target in it.
    TargetRecord* t = station && station->GetTarget() ? &station->TargetSlot() : nullptr;
    if (!t || t->kind != 1 || !m_contacts)
        return false;
    const ContactTrackInterface* c = m_contacts->FindContact(t->label[0], t->label[1]);
    if (!c || !c->HasSolution())
        return false;
    const ContactSolutionRecord s = c->Solution();
    // A time of 1 or less is no solution; one no newer than the target's changes nothing.
    if (!(s.time > 1 && s.time > t->stamp) || !std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.course) ||
        !std::isfinite(s.speed))
        return false;
    // The stamp must move together with the position, because ComputePresets runs the target on
    // from here by the time since the stamp.
    t->stamp = s.time;
    t->x = s.x;
    t->y = s.y;
    t->course = s.course;
    t->speed = s.speed;
    // A solution can have a good position and no usable range; the earlier ranges then stay.
    if (std::isfinite(s.range) && s.range > 0)
        t->range = t->estimatedRange = s.range;
    return true;
}

// Fills the presets of the loaded weapon from the target and own ship. The aiming course is worked
// out on both manual and automated settings, while depths, search and enable distances are set
// just for an automated crew, so an operator's own values survive.
void WeaponPlatform::ComputePresets(LaunchStation* station)
{
    if (!station)
        return;
    // The crew aims with the motion analysis's newest picture of the target, not the one it had
    // when the contact was designated.
    FollowContact(station);
    const TargetRecord* target = station->GetTarget();
    WeaponTypeEntry* type = station->IsEmpty() ? nullptr : station->GetWeaponType();
    const WeaponLimits* limits = station->GetWeaponLimits();
    WeaponInventory* inventory = m_holder.Inventory();
    // Checked after FollowContact, so the code below sees the newest position. Targets of kind 4
    // get no presets.
    if (!target || target->kind == 4 || !type || !limits || !inventory)
        return;
    const double t = GetTime();
    double ownX = 0, ownY = 0;
    if (m_own && m_own->Motion) {
        double z = 0;
        m_own->Motion->GetPosition(t, &ownX, &ownY, &z);
    }
    // The target moved on from its stored position along its course since its time stamp.
    const double run = target->speed > 0 ? target->speed * kKnotMetresPerSecond * std::max(0.0, t - target->stamp) : 0;
    // Courses run clockwise from the y axis, hence sine for x and cosine for y. At 10 knots for
    // 360 seconds the run is 1828.8 metres, and on course 90 that is added to x.
    const double courseRad = target->course * 0.017453292519943295;
    const double tx = target->x + run * std::sin(courseRad), ty = target->y + run * std::cos(courseRad);
    const double bearing = BearingTo(tx - ownX, ty - ownY);
    const double range = Range2D(tx - ownX, ty - ownY);
    const bool automated = IsCrewAutomated();
    // The crew's lack of skill: a skill of 0.75 leaves 0.25 of the full random error.
    const double c = 1 - CrewSkill();
    // An estimated range of -1 or less means unknown, and the target's plain range stands in.
    const double estimate = target->estimatedRange > -1 ? target->estimatedRange : target->range;
    const double ownDepth = m_own ? m_own->Depth + m_own->LaunchDepthOffset : 0;
    // Own depth is converted from feet to metres and held to the weapon's greatest depth. The
    // depth presets below are capped at nine tenths of this.
    const double depthStart = m_own ? std::min(inventory->ConvertUnits(1, 1, ownDepth), static_cast<double>(limits->maxDepth)) : 0;
    // Takes a share of the estimate and shortens it by up to a fifth, scaled by the lack of skill.
    // With 10000, a share of 0.7 and c = 0.5, the result lies between 7000 and 6000. Each call
    // draws a new random number.
    auto errorRange = [&](double share) { return share * estimate - Random() * 0.2 * c * estimate / 32767; };
    auto floorFor = [&]() {
        double floor = 0;
        if (!m_own)
            return 0.0;
        // Kind 6 targets have no layer rule: class 2 gets the weapon's least depth plus 10 feet,
        // truncated to 3 metres, and class 1 gets own depth.
        if (target->kind == 6) {
            if (target->targetClass == 2)
                floor = Trunc(inventory->ConvertUnits(1, 1, 10)) + limits->minDepth;
            else if (target->targetClass == 1)
                floor = inventory->ConvertUnits(1, 1, m_own->Depth);
        } else if (m_profile) {
            // Below the layer (negative metres) for a submarine, half the layer's depth for a ship.
            const double layer = m_profile->LayerDepth;
            // With a layer at -100, a submarine gets (243.84 + 100) / 2 = 171.92 metres and a ship
            // gets 50.
            floor = target->solutionFlag ? (243.84 - layer) * 0.5 : layer * -0.5;
        }
        // The order matters: the cap comes last, so it wins over the least depth. With a starting
        // depth of 20 the result is at most 18, even if the weapon's least depth is 30.
        floor = std::max(floor, static_cast<double>(limits->minDepth));
        if (floor > 0.9 * depthStart)
            floor = 0.9 * depthStart;
        return floor;
    };
    using namespace TorpedoPreset;
    const int32_t category = type->Category();
    const WeaponNode* node = inventory->FindWeaponNode(station->GetLoadedWeaponId());
    const ObjectRecord* object = WeaponObject(m_database, node);
    switch (category) {
    case 2:
    case 11: {
        const bool torpedo = category == 2;
        // Categories 2 and 11 share this code but keep speed and enable distance at different
        // offsets in the record, so each access must choose by category.
        double speed = torpedo ? type->I16(kSpeed) : type->I16(kSpeed11);
        if (automated) {
            type->SetI16(kDepth, Trunc16(floorFor()));
            type->SetI16(kCeiling, static_cast<int16_t>(torpedo ? limits->minDepth : 0));
            // The added 0.5 turns the later truncation into rounding for the nine-tenths depth.
            type->SetI16(kFloor, Trunc16(std::min(0.9 * depthStart + 0.5, static_cast<double>(limits->maxSearchDepth))));
            double enable = inventory->ConvertUnits(4, 2, errorRange(0.7));
            if (torpedo) {
                type->bytes[kAcousticsMode] = 1;
                // The upper limit on the enable distance applies to category 2; category 11 stores
                // its value uncapped.
                enable = std::min(enable, static_cast<double>(limits->maxEnable));
                type->SetI32(kRunToEnable, Trunc(enable));
            } else {
                type->SetI32(kRunToEnable11, Trunc(enable));
            }
            // The speed is settled before the pursuit course below, so the course fits the speed
            // the weapon will be given. A default of 0 keeps the speed already set.
            if (limits->defaultSpeed > 0)
                speed = limits->defaultSpeed;
            type->SetI16(torpedo ? kSpeed : kSpeed11, Trunc16(speed));
        }
        type->SetI16(kSnapshotBearing, Trunc16(PursuitCourse(bearing, range, speed, target->course, target->speed)));
        break;
    }
    case 10: {
        const double speed = object ? object->maxSpeed : 0;
        if (automated) {
            type->SetI16(kDepth, Trunc16(floorFor()));
            // Here the enable distance has a lower limit instead of an upper one.
            type->SetI32(kRunToEnable10, Trunc(std::max(inventory->ConvertUnits(4, 2, errorRange(0.7)), static_cast<double>(limits->minEnable))));
        }
        type->SetI16(kSnapshotBearing, Trunc16(PursuitCourse(bearing, range, speed, target->course, target->speed)));
        break;
    }
    case 3:
        // Two zeros mean no point has been chosen yet. The target's stored position fills it once,
        // and later calls keep it even if the target moves.
        if (type->F64(64) == 0 && type->F64(72) == 0) {
            type->SetF64(64, target->x);
            type->SetF64(72, target->y);
        }
        if (automated && m_own && m_own->Motion) {
            // Doubles the distance to the point and adds up to half as much again for an unskilled
            // crew. With no error, 10000 metres become 20000, or 10.936 miles, stored as 10.
            const double distance = Range2D(type->F64(64) - ownX, type->F64(72) - ownY) * (2 + 0.5 * c * Random() / 32767);
            double v = inventory->ConvertUnits(5, 2, distance);
            v = std::max(std::min(v, static_cast<double>(limits->maxRange)), static_cast<double>(limits->minRange));
            type->SetI32(8, Trunc(v));
        }
        break;
    case 4:
        if (!m_own)
            break;
        if (automated) {
            // Half as much again as the estimate, without random error: 10000 metres give 15000,
            // or 8.2 miles, stored as 8. The lower limit is applied last and wins.
            double search = std::min(inventory->ConvertUnits(5, 2, 1.5 * estimate), static_cast<double>(limits->maxRange));
            type->SetI32(12, Trunc(std::max(search, static_cast<double>(limits->minRange))));
            double enable = std::min(inventory->ConvertUnits(8, 2, errorRange(0.7)), static_cast<double>(limits->maxEnable));
            type->SetI32(16, Trunc(std::max(enable, static_cast<double>(limits->minEnable))));
            type->SetI32(20, 1);
        }
        // Without a database object a speed of 510 stands in, so an intercept course can still be
        // worked out.
        type->SetI16(8, Trunc16(PursuitCourse(bearing, range, object ? object->maxSpeed : 510, target->course, target->speed)));
        break;
    case 5:
        if (!m_own)
            break;
        if (automated) {
            const double r = target->estimatedRange > -1 ? inventory->ConvertUnits(3, 2, errorRange(1.0)) : inventory->ConvertUnits(3, 2, 9144);
            type->SetI32(12, Trunc(r));
        }
        // Runs for manual settings too, so an operator's range is also brought within the weapon's
        // limits. In category 4 the limits apply to the automated values alone.
        type->SetI32(12, std::max(std::min(type->I32(12), limits->maxRange), limits->minRange));
        type->SetI32(8, Trunc(PursuitCourse(bearing, range, object ? object->maxSpeed : 510, target->course, target->speed)));
        break;
    case 8:
    case 9: type->SetI32(8, target->contactId); break;
    default: break;
    }
}

// Refreshes the station's own presets, then converts a copy for the display. The stored values
// keep their units, so repeated calls do not convert them twice.
bool WeaponPlatform::GetPresetsForDisplay(LaunchStation* station, WeaponTypeEntry* out)
{
    if (!station || !out || station->IsEmpty())
        return false;
    ComputePresets(station);
    const WeaponTypeEntry* type = station->GetWeaponType();
    if (!type)
        return false;
    *out = *type;
    using namespace TorpedoPreset;
    constexpr double kMetresPerMile = 2000 * kMetresPerYard;
    switch (out->Category()) {
    case 2:
    case 11:
        for (size_t at : {kDepth, kCeiling, kFloor})
            out->SetI16(at, Trunc16(ShownFromMetres(out->I16(at), kFeetPerMetre)));
        // Showing the presets also turns the tube's wire bearing to the new aiming course.
        if (station->GetKind() == kInternalTube)
            static_cast<Tube*>(station)->SetWireBearing(out->I16(kSnapshotBearing));
        break;
    // Stored as miles of 2000 yards and shown in metres: 10 becomes 18288.
    case 3: out->SetI32(8, Round(out->I32(8) * kMetresPerMile)); break;
    case 4:
        out->SetI32(12, Round(out->I32(12) * kMetresPerMile));
        out->SetI32(16, Round(out->I32(16) * kMetresPerMile));
        break;
    case 5: out->SetI32(12, Round(out->I32(12) * kMetresPerMile)); break;
    case 7:
        // A decoy has no gyro course: its wire leaves along the boat's heading.
        if (station->GetKind() == kInternalTube && m_own)
            static_cast<Tube*>(station)->SetWireBearing(m_own->Course);
        break;
    default: break;
    }
    return true;
}

bool WeaponPlatform::WeaponEnded(int32_t weaponId, int32_t reason)
{
    // An id of 0 stands for no weapon; without this test it would match a station that has nothing
    // in flight.
    if (weaponId == 0)
        return false;
    for (auto& s : m_stations)
        if (s->GetWeaponId() == weaponId) {
            s->Reset(ResetReasonForEnd(reason));
            return true;
        }
    return false;
}

bool WeaponPlatform::WeaponEndedMessage(intptr_t word)
{
    // Unsigned, so the shift brings in zeros. Narrowing to 32 bits then restores the sign of a
    // negative id.
    const auto bits = static_cast<uint64_t>(word);
    const auto id = static_cast<int32_t>(bits >> 16);
    // Kept in a variable so that both steps run: placed after the || it would be skipped whenever
    // WeaponEnded returned true. A weapon can itself be a designated target of another station.
    const bool designation = PlatformGone(id);
    return WeaponEnded(id, static_cast<int32_t>(bits & 0xFFFF)) || designation;
}

bool WeaponPlatform::PlatformGone(int32_t platformId)
{
    if (platformId == 0)
        return false;
    // Remembered even when no station is aimed at it, because BuildTargetList leaves out contacts
    // whose platform is in this set.
    m_gone.insert(platformId);
    bool cleared = false;
    for (auto& s : m_stations)
        if (const TargetRecord* t = s->GetTarget(); t && t->kind == 1 && t->contactId == platformId) {
            s->ClearTarget();
            cleared = true;
        }
    return cleared;
}

// Writes the selection, the inventory and the stations as one block. LoadSelection reads the front
// part and LoadWeaponState the rest, so a change of order or size here must be matched in both.
void WeaponPlatform::SaveState(SaveStreamInterface& stream)
{
    std::vector<uint8_t> out;
    FieldWriter w(out);
    w.I32(m_presetStation);
    w.I32(m_wireStation);
    w.F64(m_lastPresetTime);
    w.U8(m_disableEven);
    w.U8(m_disableOdd);
    // Padding after the two flag bytes, which brings the selection to 4 + 4 + 8 + 2 + 6 = 24
    // bytes.
    w.Zero(6);
    if (WeaponInventory* inventory = m_holder.Inventory()) {
        const std::vector<uint8_t> bytes = inventory->SaveBytes();
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    for (const auto& s : m_stations) {
        s->Save(out);
        // The tube block follows directly after its station's block, as the loader expects.
        if (const auto* tube = dynamic_cast<const Tube*>(s.get()))
            tube->SaveTube(out);
    }
    stream.Write(out.data(), static_cast<uint32_t>(out.size()));
}

bool WeaponPlatform::LoadSelection(SaveStreamInterface& stream)
{
    uint8_t bytes[kSelectionBytes];
    if (!stream.Read(bytes, kSelectionBytes))
        return false;
    FieldReader in(bytes, kSelectionBytes);
    // Declarators in one statement are evaluated from left to right, so the reads follow the order
    // of the bytes.
    const int32_t preset = in.I32(), wire = in.I32();
    const double presetTime = in.F64();
    const uint8_t even = in.U8(), odd = in.U8();
    // The values are tested before the first member is changed, so a refused block leaves the
    // present selection untouched. An index of -1 means no station is selected.
    if (preset < -1 || preset > kInventoryMaxRecords || wire < -1 || wire > kInventoryMaxRecords || !std::isfinite(presetTime) || even > 1 ||
        odd > 1)
        return false;
    // The stations are made later, from the weapon state that follows.
    m_presetStation = preset;
    m_wireStation = wire;
    m_lastPresetTime = presetTime;
    // Restored so that a flag already set when the game was saved is not taken by UpdateStations
    // as a new failure.
    m_disableEven = even;
    m_disableOdd = odd;
    return true;
}
