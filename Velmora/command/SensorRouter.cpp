// Sensor actions of the stations, carried out on the own ship's units.
#include "Velmora/command/SensorRouter.h"

#include <cmath>

#include "Velmora/db/GameDatabase.h"
#include "Velmora/simclient/Mast.h"
#include "Velmora/simclient/OwnShip.h"
#include "Velmora/simclient/SensorUnit.h"
#include "Velmora/simclient/SoundSpeedProfile.h"
#include "Velmora/simclient/SweepModel.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/TacticalObject.h"
#include "stations/GameObjects.h"
#include "stations/StationPublic.h"

namespace {

// Reads the action's data as the address of a record. Nothing checks the type, so the action code
// must decide which Record is asked for. Zero data gives null, which the callers test.
template <typename Record>
Record* RecordOf(_Action* a)
{
    return reinterpret_cast<Record*>(a->data);
}

// The station whose actions are being routed. While it is 0 no released display is taken back.
int32_t g_actingStation = 0;

// The reply goes back as an address in the action's value, not as a copy, so the object must
// outlive the station's use of it. A null reply becomes 0.
template <typename Reply>
void Answer(_Action* a, Reply* reply)
{
    a->value = reinterpret_cast<intptr_t>(reply);
}

SensorUnit* UnitOf(int32_t mount)
{
    OwnShip* own = GetOwnShip();
    return own ? own->FindSensor(mount, 0) : nullptr;
}

// Must be read before a reply or result code is written, because both use the same value field.
int32_t MountOfValue(_Action* a) { return static_cast<int32_t>(a->value); }

void SayForSensors(int role, int message)
{
    if (auto& voice = GetMirrorHooks().playCrewVoice)
        voice(role, message, -1, -1);
}

// These overloads let AnswerDisplay treat the models alike: three hold their reply as a member,
// while the narrowband model is itself the reply.
PassiveDisplayReply* ReplyOf(PassiveSweep& m) { return &m.reply; }
NarrowbandDisplayReply* ReplyOf(NarrowbandSweep& m) { return &m; }
RotatingDisplayReply* ReplyOf(RotatingSweep& m) { return &m.reply; }
PingDisplayReply* ReplyOf(PingSweep& m) { return &m.reply; }

// The display the acting station released when it restarted and now asks for again, taken
// back (its id, place and timer stay those of the saved run's), else the one make() makes; either
// is the acting station's.
template <typename Model, typename Make>
Model* AnswerDisplay(_Action* a, SensorUnit& unit, const std::array<double, 5>& asked, Make make)
{
    // The request has to match exactly. Its first element is the action code, which keeps display
    // kinds apart, and unused places are zero: a passive request with period 5 and history 100 is
    // {11201, 5, 100, 0, 0}.
    for (auto& m : unit.Sweeps)
        if (m->Released && g_actingStation && m->StationId == g_actingStation && m->Asked == asked)
            if (auto* model = dynamic_cast<Model*>(m.get())) {
                // Clearing the flag stops a second identical request from taking the same display.
                model->Released = false;
                Answer(a, ReplyOf(*model));
                return model;
            }
    auto* reply = make();
    Answer(a, reply);
    if (!reply || unit.Sweeps.empty())
        return nullptr;
    // Relies on make() having appended the new sweep at the end of the list. The station and
    // request stored here are what a later request is compared with after a release.
    unit.Sweeps.back()->StationId = g_actingStation;
    unit.Sweeps.back()->Asked = asked;
    return dynamic_cast<Model*>(unit.Sweeps.back().get());
}

} // namespace

void ReportChannelDetection(double t, int32_t mount, int32_t entityId, int32_t observer)
{
    if (SensorUnit* unit = UnitOf(mount))
        unit->ReportContact(entityId, t, observer);
}

// Returns 1 for a code it handles, even when the mount or record is missing, and 0 for an unknown
// code. A display request without a unit is answered with value 0.
int32_t RouteSensorAction(_Action* a)
{
    switch (a->code) {
    case 2000:
    case 12020:
        if (const auto* r = RecordOf<TrackerAssignRecord>(a))
            if (OwnShip* own = GetOwnShip())
                own->AssignTracker(r->mount, r->tracker, r->bearing, r->range, r->frequency);
        return 1;
    case 2010: return 1;
    case 11201:
    case 12031: {
        const auto* r = RecordOf<SweepRequestRecord>(a);
        SensorUnit* u = r ? UnitOf(r->mount) : nullptr;
        if (!u) {
            a->value = 0;
        } else if (a->code == 11201) {
            AnswerDisplay<PassiveSweep>(a, *u, {11201, r->rowPeriod, r->history},
                                        [&] { return u->AddPassiveSweep(360, r->rowPeriod, r->history); });
        } else {
            // The band is the station's choice of the moment (a restored one asks for its saved band).
            if (auto* m = AnswerDisplay<NarrowbandSweep>(a, *u, {12031, r->rowPeriod, r->history},
                                                         [&] { return u->AddNarrowbandSweep(r->rowPeriod, r->history, r->band); }))
                m->band = r->band;
        }
        return 1;
    }
    case 12120: {
        const auto* r = RecordOf<TrackerSizeRecord>(a);
        SensorUnit* u = r ? UnitOf(r->mount) : nullptr;
        if (!u) {
            a->value = 0;
            return 1;
        }
        // The size goes to each existing tracker before the table is fetched. Slots below the
        // count can be empty.
        for (int32_t i = 0; i < u->TrackerCount; ++i)
            if (u->Trackers[i])
                u->Trackers[i]->SetSize(r->size);
        TrackerTableReply* reply = u->GetTrackerTable();
        // The table gets the address of the profile's ambient noise, not a copy of it.
        reply->ambientNoise = &GetSoundSpeedProfile().SoundSpeedProfileView::AmbientNoise;
        Answer(a, reply);
        return 1;
    }
    case 13210:
    case 13500:
    case 13503:
        if (SensorUnit* u = UnitOf(MountOfValue(a)))
            u->SetActive(a->code != 13503);
        // 13210 leaves the value alone. The other two overwrite it with 20 and speak, whether or
        // not a unit was found, so the mount is read first.
        if (a->code != 13210) {
            a->value = 20;
            SayForSensors(4, a->code == 13500 ? 17 : 13);
        }
        return 1;
    case 13219: {
        auto* r = RecordOf<PingSweepRecord>(a);
        OwnShip* own = GetOwnShip();
        SensorUnit* u = nullptr;
        if (r && own) {
            // A load in progress stays in progress after the look-up.
            const bool loading = own->loadingSave;
            // Raised only for the look-up: with no load running and noCreate set, the flag is true
            // during FindSensor and false again after it.
            own->loadingSave = loading || r->noCreate;
            u = own->FindSensor(r->mount, 0);
            own->loadingSave = loading;
        }
        if (!u) {
            a->value = 0;
            return 1;
        }
        // Units of this kind are made idle and inactive before a display is made or taken back;
        // other kinds keep their state.
        if (u->kind == 1) {
            u->PingState = SensorUnit::kIdle;
            u->SetActive(false);
        }
        // A zero speed gives no interval, not an infinite one.
        const double interval = r->speed != 0 ? r->range / r->speed : 0.0;
        // Negative, infinite and undefined intervals also become 0. A range of 15000 at speed 1500
        // gives an interval of 10, and the rate below works out at 1500 again; without an interval
        // the rate is 0.
        u->PingInterval = std::isfinite(interval) && interval > 0 ? interval : 0.0;
        const double rate = u->PingInterval > 0 ? r->range / u->PingInterval : 0.0;
        // The key holds the derived rate, not the raw speed, so requests with a zero and a
        // negative speed and otherwise equal figures count as the same.
        AnswerDisplay<PingSweep>(a, *u, {13219, r->range, rate, double(r->bins), double(r->slices)},
                                 [&] { return u->AddPingSweep(r->range, rate, r->bins, r->slices); });
        return 1;
    }
    case 13220:
    case 13504:
        if (const auto* r = RecordOf<SweepRemoveRecord>(a))
            if (SensorUnit* u = UnitOf(r->mount))
                u->RemoveSweeps(r->handle);
        return 1;
    case 13238:
    case 13239:
        if (SensorUnit* u = UnitOf(MountOfValue(a)))
            u->SetPingState(a->code == 13238 ? SensorUnit::kOnePing : SensorUnit::kContinuous);
        return 1;
    case 13502: {
        const auto* r = RecordOf<RadarSweepRecord>(a);
        SensorUnit* u = r ? UnitOf(r->mount) : nullptr;
        if (u)
            AnswerDisplay<RotatingSweep>(a, *u, {13502, double(r->maxRange), double(r->beams)},
                                         [&] { return u->AddRotatingSweep(r->maxRange, r->beams); });
        else
            a->value = 0;
        return 1;
    }
    case 13312:
    case 13501:
    case 13601:
        // The sonar's, the radar's and the radio's Mark: the mount in the value, the platform in the data.
        ReportChannelDetection(GameClockTime(), MountOfValue(a), static_cast<int32_t>(a->data), OwnShipId());
        return 1;
    // Cast to the view before the address becomes a plain integer, because the reader takes it as
    // a view and a base class need not share its object's address.
    case 13651: Answer(a, static_cast<SoundSpeedProfileView*>(&GetSoundSpeedProfile())); return 1;
    case 13653: {
        SoundSpeedProfile& p = GetSoundSpeedProfile();
        // Generates the profile anew with the type it already has.
        p.Generate(p.ProfileType);
        return 1;
    }
    default: return 0;
    }
}

// Stays in force until the next call, so it must be set before a station's actions are routed.
void SetActingStation(int32_t stationId) { g_actingStation = stationId; }

// The first step of a station restart: its displays are released, its repeated requests then take
// back those that match, and RemoveReleasedDisplays drops the rest. Removing them sooner would
// lose the saved ids and timers.
void ReleaseStationDisplays(int32_t stationId)
{
    if (OwnShip* own = GetOwnShip())
        for (const auto& u : own->Sensors())
            u->ReleaseStationSweeps(stationId);
}

void RemoveReleasedDisplays()
{
    if (OwnShip* own = GetOwnShip())
        for (const auto& u : own->Sensors())
            u->RemoveReleasedSweeps();
}

OwnShipMastInterface* FindOwnShipMast(const char* name)
{
    const GameDatabase* db = MirrorDatabase();
    MastManager* masts = GetMastManager();
    // A missing database, mast manager or name gives -1, so the manager is used below only when it
    // exists.
    const int32_t index = db && masts && name ? db->FindMastIndexByName(name) : -1;
    return index >= 0 ? masts->FindMast(index) : nullptr;
}
