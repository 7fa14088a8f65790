// enginerun: runs the engine headless on a scenario and prints every message it sends the game.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Utils/RandomGenerator.h"
#include "engine/core/EngineMessageTable.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/SimEngine.h"
#include "engine/core/WorldSave.h"
#include "engine/platforms/AirOperations.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/Tactic.h"
#include "engine/platforms/UserCommand.h"
#include "platform/ByteIO.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "simshared/NavMath.h"
#include "simshared/motion/MemorySaveStream.h"
#include "simshared/motion/MotionModel.h"
#include "tools/enginerun/GameSettings.h"
#include "tools/enginerun/MessageText.h"
#include "tools/enginerun/Scenario.h"

namespace {

// Printed on standard output for --help and on standard error for a wrong command line. It is also
// the written grammar of the scenario lines, so a new option, record field or trace line has to be
// added here as well as in the code that handles it.
const char* const kUsage =
    "usage: enginerun SCENARIO.txt [--seconds N] [--seed S] [--mirror N] [--clearance] [--debug] [--trace]\n"
    "Runs the engine on the scenario for N seconds of game time (600) and prints each message it\n"
    "sends the game: TIME TYPE NAME id=ID key=value... (times and floats %.3f).\n"
    "--mirror N adds every N s a line TIME M Mirror id= x= y= z= heading= speed= from motion models\n"
    "fed only with the messages 25, 27 and 29, as the game keeps them (a platform carried by 43 shown\n"
    "where its host carries it); --clearance ends each such line\n"
    "with clear= (the keel's height above the ground). --debug shows the engine's log.\n"
    "--trace adds engine-side lines: TIME T Detect id= target= sensor= kind= strength= bearing= range=\n"
    "[emitter=] for each report handed to the detection handling, and TIME T Track id= track= target=\n"
    "event=new|identity|lost|shared identity= strength= x= y= when a track is made, changes identity,\n"
    "is lost or goes to the side; TIME T Launch id= weapon= mount= store= target= for each weapon\n"
    "launched, TIME T Salvo id=TARGET planned= inflight= when a salvo plan changes, and TIME T Hit id=\n"
    "target= damage= distance= when a weapon detonates on its target.\n"
    "It adds TIME T Side id=SIDE tracks= ranked= handled= at each side update, TIME T SideOrder id= side=\n"
    "target= tactic=K priority= for each tactic a side update offers (K the world's tactic: 6 strike range,\n"
    "8 lowest threat bearing, 9 neutrals, 10 close on bearing, 11 air pursuit, 12 stay outside weapon range,\n"
    "13 attack, 16 target closest, 19 reconnaissance), TIME T Equipment id= failed= line=75|50|25 when a hit\n"
    "crosses a line, and TIME T User id= command= event=start|finish for the player's orders.\n"
    "Air operations add TIME T Alert id= host= state=, TIME T AirLaunch id= host= strip= catapult= failed=\n"
    "TIME T AirRecover id= host= fuel=, TIME T Flow id=FLOW aircraft= n= and, as a jamming aircraft picks the radar\n"
    "it covers, TIME T Jam id=AIRCRAFT target=PLATFORM track=TRACK.\n"
    "--save-at T FILE: at game time T the engine saves its world into FILE (the game's sections after\n"
    "it: the clock and the mirror) and prints TIME T Saved id=0 bytes=N hash=HEX16; the run goes on.\n"
    "A FILE that cannot be written: 'enginerun: cannot write FILE: REASON' instead, and exit 1 at the end.\n"
    "T at or after the run's end (--seconds) is a wrong command line, as any other: the usage, exit 2.\n"
    "--restore FILE: the engine gets the scenario's tables, terrain and ocean, then FILE instead of the\n"
    "platforms and orders, the clock at the saved time; prints TIME T Restored id=0 bytes=N hash=HEX16 and\n"
    "runs on, sending the scenario's at events after that time. A bad FILE: 'FILE: restore failed: REASON\n"
    "at byte N' on standard error, exit 1. --restore-at T FILE: the running engine restores FILE at T;\n"
    "a bad one prints TIME T RestoreFailed id=0 status=N and the run goes on untouched.\n"
    "--hash N: every N game seconds TIME T Hash id=0 value=HEX16 (FNV-1a 64 of the engine's save stream).\n"
    "Scenario lines ('#' comments):\n"
    "  seed S | ini BASE COUNT SIZE | sea DEPTH | island X Y RADIUS HEIGHT SHELF | alliance SIDE SIDE\n"    "  human SIDE   (a side the game plays: the engine runs no side update for it)\n"
    "  database DIR   (the folder holding Doctrine/NAME.txt; relative to the scenario's folder)\n"
    "  settings NAME=VALUE...   (engine settings of the ini, unless given the game's defaults: salvoLimit 8,\n"
    "    firingAltExcess 250, minAirAttackRng 1250, minHeloAttackRng 1000, refuelFlowRate 250,\n"
    "    salvoMissilesPerPointIncrement 2, salvoPointIncrement 250, and the switches salvoWarheadMethod\n"
    "    engageDoctrine guidedWeaponSensorDB allowAAMTargeting replenishStations quickAircraftLaunch\n"
    "    speedOrdersPersist airFuelHeavy surfAutoEngageAir airAutoEngageAir surfAutoIDAir 0)\n"
    "  sensor NAME kind=K [intercept=K] [sweep=S] [ranges=R,...] [values=V,...] [ownspeed=KN] [top=M]\n"
    "    [bottom=M] [low=HZ] [high=HZ] [threshold=N] [flags=0xN] [bearing=DEG] [arc=DEG] [mount=X,Y,Z]\n"
    "    [accuracy=N] [beam=W] [step=S]   (a Sensor record; index = order of the sensor lines from 0;\n"
    "    defaults: flags 0x1, sweep 5, values 0, top 30000, bottom -30000, all round, no errors)\n"
    "  ocean [ambient=A] [seastate=S] [propagation=P] [loss=L] [layer=M]   (15, 3, 1, 2, 0)\n"
    "  launcher NAME weapon=CLASS[,CLASS...] stores=N [stock=N,...] [reserve=N] [rate=PER_MIN] [reload=S]\n"
    "    [arc=DEG] [train=DEG] [guided=N] [rows=R] [columns=C] [flags=0xN]   (a Launcher record of weapon\n"
    "    classes named before it; defaults: stock = stores, rate 4, reload 60, arc 180, guided 2, flags 0)\n"
    "  class NAME base=frigate|submarine|torpedo|aircraft|pilot [doctrine=NAME] [sensors=NAME,...] [signature=N]\n"
    "    [launchers=NAME,...] [warhead=N] [range=M] [minrange=M] [FIELD=VALUE...]   (sensors= and\n"
    "    launchers= replace the base's, none for none; signature= sets all twelve)\n"
    "    fields: category type maxSpeed slowSpeed maxPitch turningRadius strength length beam draught\n"
    "            heightAboveWater weight maxRange minRange fuelCapacity significance minesweep antisurface reliability\n"
    "            maxHeight minHeight store (a launcher puts out the stores that share a bit of its\n"
    "            store=; 0x8 towed, 0x4 a ship's store that goes down) buoys (sonar buoys it can drop)\n"
    "  airstrip NAME [caps=0xN] [points=X,Y,Z/X,Y,Z/...]   (an Airstrip record: flags 0x1 recovers and 0x2\n"
    "    launches planes, 0x4 helicopters, 0x8 catapult (0x2); six points in the host's frame: parking,\n"
    "    three taxi points, runway start and end (a 100 m deck along the bow); classes take airstrips=NAME,...)\n"
    "  platform ID CLASS side= x= y= depth= speed= heading= [flags=] [guide=] [doctrine=] [route=KIND]\n"
    "    [host=ID [launch=T] [alert=0-3]]   (created aboard its host, launched at T or held at the state;\n"
    "    route= the kind every point of its route takes when it is activated, 0 unless given)\n"
    "  order ID NUMBER X Y [depth=] [speed=] [kind=] [parent=] [area=X1,Y1,X2,Y2] [final]\n"
    "  at T platform ...|order ...|remove ID|hit ID LEVEL|command ID CHANNEL VALUE [dur=]\n"
    "       |transient ID TID LEVEL [dur=]|steer ID [course=DEG] [speed=KN] [depth=M]|stop\n"
    "       |fire ID TARGET   (the platform's best weapon at its track of TARGET; nothing without one)\n"
    "       |alert ID STATE   (an aircraft aboard goes to readiness 0-4 as the side command sets it)\n"
    "       |sensor ID SENSOR on|off [sweep=S] [at=X,Y,Z]   (the game switches an emitter of a platform it\n"
    "        drives: 34 for the sensor of that line, sweeping every S s (the line's sweep; 0 once, else 1/32 s\n"
    "        to 86400 s), put at X,Y,Z)\n"
    "       |user ID COMMAND [X Y] [target=ID] [weapon=CLASS]   (the player's order: COMMAND a code 1-17 or\n"
    "        VID TRACK ENGAGE RETURNTOBASE COVER SCRAM RETURNTOSTATION MOVE TRANSIT RESCUE; target is\n"
    "        the platform's or its side's track of that platform)\n"
    "  flow ID CLASS[,CLASS] rate=PER_HOUR first=T start=X1,Y1,X2,Y2 end=X1,Y1,X2,Y2 [count=N] [host=ID]\n"
    "    [low=FT] [high=FT]   (an air traffic flow from time T: each class N times (100), heights 5000-20000 ft)\n"
    "A field a line does not take is refused, as a bad line.\n"
    "Exit status: 0 done; 1 a scenario that cannot be read (FILE: reason) or is bad (file:line: reason),\n"
    "an unknown user command, a bad restore file or a save that could not be written; 2 a wrong command\n"
    "line (the usage on standard error).\n";

// The game's clock: game time moves on only when the engine sleeps.
class RunClock final : public TimeManagerInterface {
public:
    // There is one channel only: each call resets it and returns the same address, which stays
    // valid as long as this clock does.
    ClockChannel* AddChannel() override
    {
        m_channel = ClockChannel{};
        return &m_channel;
    }
    void Resync() override {}
    int32_t AdvanceChannel(ClockChannel* channel) override
    {
        // While paused the channel gets a step of 0 and the call returns 1, so a caller can tell a
        // pause from a normal advance, which returns 0.
        if (m_paused > 0) {
            channel->step = 0;
            return 1;
        }
        // The step is the time gone by since this channel last advanced, so two advances with no
        // sleep between them give a second step of 0. With totalTime at 2.0 and time at 2.25 the
        // step is 0.25.
        channel->step = time - channel->totalTime;
        channel->totalTime = time;
        return 0;
    }
    bool Pause(bool on, bool) override
    {
        // Pauses nest: two calls with on need two calls with off before time runs again. An off
        // without a matching on leaves the count at 0 instead of making it negative, which would
        // swallow the next pause.
        m_paused += on ? 1 : (m_paused > 0 ? -1 : 0);
        return m_paused > 0;
    }
    // Written from outside, by the run's sleep hook and by a restore; nothing in this class moves
    // it.
    double time = 0.0;

private:
    ClockChannel m_channel;
    int m_paused = 0;
};

// A save file is read whole (bounded) and written whole through the safe writer, so a failed or
// killed save leaves the old file as it was.
constexpr size_t kMaxSaveFileBytes = size_t(64) << 20;

// Sea of one depth with conical islands standing on sloping shelves.
class AnalyticTerrain final : public SolutionManagerInterface {
public:
    AnalyticTerrain(double depth, std::vector<ScenarioIsland> islands) : m_depth(depth), m_islands(std::move(islands)) {}
    // The ground is the highest of the flat sea floor and each island's profile, so overlapping
    // islands merge without a dip. With depth 2000 and an island of radius 3000, height 150 and
    // shelf 2000, a point 1500 from the centre is at 75, one at 3000 is at 0, one at 4000 is at
    // -1000, and from 5000 outward the floor is at -2000.
    double Height(double x, double y) const
    {
        double h = -m_depth;
        for (const ScenarioIsland& i : m_islands) {
            const double d = std::hypot(x - i.x, y - i.y);
            // The cone and the shelf both give 0 at the radius, so the shore has no step. A shelf
            // of 0 cannot divide by zero, because the second branch then has no distance left that
            // it could match.
            double v;
            if (d <= i.radius)
                v = i.height * (1.0 - d / i.radius);
            else if (d <= i.radius + i.shelf)
                v = -m_depth * (d - i.radius) / i.shelf;
            else
                continue;
            h = std::max(h, v);
        }
        return h;
    }
    // Each output is optional and a null pointer skips it. The answer is true for any position,
    // since the formula has a height everywhere; ice, its height and the ground type are reported
    // as 0.
    bool GetTerrainAt(double x, double y, int, double* elevation, double* ice, int32_t* type, double* iceHeight) override
    {
        if (elevation)
            *elevation = Height(x, y);
        if (ice)
            *ice = 0;
        if (type)
            *type = 0;
        if (iceHeight)
            *iceHeight = 0;
        return true;
    }
    bool GetTerrainAtDefault(double x, double y, double* elevation, int) override
    {
        if (elevation)
            *elevation = Height(x, y);
        return true;
    }
    double GetGroundHeight(double x, double y) override { return Height(x, y); }
    void GetGridBounds(double* maxX, double* maxY) override
    {
        if (maxX)
            *maxX = 1e6;
        if (maxY)
            *maxY = 1e6;
    }

private:
    double m_depth;
    std::vector<ScenarioIsland> m_islands;
};

// The game's ocean environment with the scenario's values.
class ScenarioOceanObject final : public SoundSpeedProfileInterface {
public:
    explicit ScenarioOceanObject(const ScenarioOcean& o) : m_o(o) {}
    int32_t PropagationType() const override { return m_o.propagation; }
    uint8_t SeaState() const override { return static_cast<uint8_t>(m_o.seaState); }
    uint8_t EnvironmentByte() const override { return 1; }
    double SonicLayerDepth() const override { return m_o.layer; }
    int32_t LossFactor() const override { return m_o.loss; }
    double AmbientNoise() const override { return m_o.ambient; }
    bool ToggleStorm() override { return false; }

private:
    ScenarioOcean m_o;
};

// Turns a sensor line into a database record. The caller passes a number that starts at 1, whereas
// classes and sensor switches refer to the record by its index, which starts at 0.
SensorRecord MakeSensorRecord(const ScenarioSensor& s, int16_t number)
{
    SensorRecord r{};
    r.recordNumber = number;
    r.mastLink = -1;
    SetRecordText(r.displayName, s.name.c_str());
    SetRecordText(r.name, s.name.c_str());
    r.kind = s.kind;
    r.interceptKind = s.intercept;
    r.sweepInterval = static_cast<int16_t>(s.sweep);
    // The record has six curve points. Points the line does not give become 0, and ranges and
    // values are filled separately, so lists of unequal length still leave no slot unset. Entries
    // after the sixth are not copied.
    for (size_t i = 0; i < 6; ++i) {
        r.curveRanges[i] = i < s.ranges.size() ? s.ranges[i] : 0;
        r.curveValues[i] = static_cast<int16_t>(i < s.values.size() ? s.values[i] : 0);
    }
    r.maxOwnSpeed = static_cast<int16_t>(s.ownSpeed);
    r.bandTop = s.top;
    r.bandBottom = s.bottom;
    r.lowFrequency = s.low;
    r.highFrequency = s.high;
    r.thresholdOffset = s.threshold;
    r.flags = static_cast<uint32_t>(s.flags);
    r.mountBearing = s.bearing;
    r.arcHalfWidth = s.arc;
    r.mountX = static_cast<float>(s.mount[0]);
    r.mountY = static_cast<float>(s.mount[1]);
    r.mountZ = static_cast<float>(s.mount[2]);
    r.accuracyClass = static_cast<int16_t>(s.accuracy);
    r.beamWidth = static_cast<float>(s.beam);
    r.secondBeam = static_cast<float>(s.step);
    return r;
}

// Finds the key in a table of setters and lets the matching one convert the number to the member's
// type. It returns false for an unknown key or an unusable value, and the record is then left as
// it was.
bool SetObjectField(ObjectRecord& o, const std::string& key, double v)
{
    struct F {
        const char* name;
        void (*set)(ObjectRecord&, double);
    };
    // Keys are compared exactly, including case. Some keys share a member: warhead and strength,
    // range and maxRange, minrange and minRange. When a class gives both of a pair, the one
    // applied later wins. Setters for unsigned members such as fuelCapacity and store clamp first,
    // because converting a negative double to an unsigned type is undefined: -5 becomes 0, and a
    // store of 300 becomes 255.
    static const F kFields[] = {
        {"category", [](ObjectRecord& r, double x) { r.category = static_cast<int32_t>(x); }},
        {"type", [](ObjectRecord& r, double x) { r.type = static_cast<int32_t>(x); }},
        {"maxSpeed", [](ObjectRecord& r, double x) { r.maxSpeed = static_cast<int16_t>(x); }},
        {"slowSpeed", [](ObjectRecord& r, double x) { r.slowSpeed = static_cast<int16_t>(x); }},
        {"maxPitch", [](ObjectRecord& r, double x) { r.maxPitch = static_cast<int16_t>(x); }},
        {"turningRadius", [](ObjectRecord& r, double x) { r.turningRadius = static_cast<float>(x); }},
        {"strength", [](ObjectRecord& r, double x) { r.strength = static_cast<int16_t>(x); }},
        {"length", [](ObjectRecord& r, double x) { r.length = static_cast<float>(x); }},
        {"beam", [](ObjectRecord& r, double x) { r.beam = static_cast<float>(x); }},
        {"draught", [](ObjectRecord& r, double x) { r.draught = static_cast<float>(x); }},
        {"heightAboveWater", [](ObjectRecord& r, double x) { r.heightAboveWater = static_cast<float>(x); }},
        {"weight", [](ObjectRecord& r, double x) { r.weight = static_cast<int32_t>(x); }},
        {"maxRange", [](ObjectRecord& r, double x) { r.maxRange = static_cast<int32_t>(x); }},
        {"fuelCapacity", [](ObjectRecord& r, double x) { r.fuelCapacity = static_cast<uint32_t>(std::max(x, 0.0)); }},
        {"minRange", [](ObjectRecord& r, double x) { r.minRange = static_cast<int32_t>(x); }},
        {"significance", [](ObjectRecord& r, double x) { r.significance = static_cast<int32_t>(x); }},
        {"minesweep", [](ObjectRecord& r, double x) { r.roles[6] = static_cast<uint8_t>(x); }},
        {"antisurface", [](ObjectRecord& r, double x) { r.roles[1] = static_cast<uint8_t>(x); }},
        {"reliability", [](ObjectRecord& r, double x) { r.reliability = static_cast<uint8_t>(x); }},
        {"maxHeight", [](ObjectRecord& r, double x) { r.maxHeight = static_cast<int32_t>(x); }},
        {"minHeight", [](ObjectRecord& r, double x) { r.minHeight = static_cast<int32_t>(x); }},
        {"warhead", [](ObjectRecord& r, double x) { r.strength = static_cast<int16_t>(x); }},
        {"range", [](ObjectRecord& r, double x) { r.maxRange = static_cast<int32_t>(x); }},
        {"minrange", [](ObjectRecord& r, double x) { r.minRange = static_cast<int32_t>(x); }},
        {"store", [](ObjectRecord& r, double x) { r.storeByte = static_cast<uint8_t>(std::clamp(x, 0.0, 255.0)); }},
        {"buoys", [](ObjectRecord& r, double x) { r.buoysOrSensorMask = static_cast<int32_t>(x); }},
        {"signature", [](ObjectRecord& r, double x) {
             for (float& v : r.signatures)
                 v = static_cast<float>(x);
         }},
    };
    // Conversion of NaN, an infinity or a number out of range to an integer is undefined in C++.
    // The bound of 2e9 lies just inside the 32-bit limit of 2147483647, so the conversions to
    // int32_t stay defined.
    if (!std::isfinite(v) || std::fabs(v) > 2e9)
        return false;
    for (const F& f : kFields)
        if (key == f.name) {
            f.set(o, v);
            return true;
        }
    return false;
}


// The game's copies of the engine's platforms, fed with 25, 27 and 29 only.
class Mirror {
public:
    // With a terrain and a draught for each entity, the lines tell the keel's clearance.
    void ShowClearance(const AnalyticTerrain* terrain, std::function<double(int32_t)> draughtOfEntity)
    {
        // The terrain is kept as a bare pointer, so it must outlive the mirror. Print adds the
        // clearance only when both the terrain and the draught function are set.
        m_terrain = terrain;
        m_draught = std::move(draughtOfEntity);
    }
    // Takes one slot of the engine's queue and updates the copies from it. Besides the motion
    // messages it follows which entity a platform is, who carries it, and its removal; other types
    // pass without effect. A message that does not decode changes nothing.
    void Take(const uint8_t* slot, size_t size)
    {
        const uint8_t type = EngineMsgTypeOf(slot, size);
        int32_t id;
        // The id is read straight from bytes 4 to 7 of the slot, before the type is known to
        // matter. Copying the bytes avoids reading an int32_t through a pointer that may not be
        // aligned for it.
        std::memcpy(&id, slot + 4, 4);
        if (type == kMsgPlatformInfo) {
            MsgPlatformInfo m;
            if (DecodeEngineMsg(slot, size, m))
                m_entities[id] = m.entityIndex;
        } else if (type == kMsgMotionState) {
            MsgMotionState m;
            if (!DecodeEngineMsg(slot, size, m))
                return;
            // A full motion state replaces the model instead of correcting it, so commands
            // scheduled on the earlier model are dropped with it. It is also the only message that
            // creates a model: velocities and commands for an id without one are ignored.
            auto& model = m_models[id];
            model = std::make_unique<MotionModel>(3, m.time, nullptr);
            model->Init(m.time, MotionInitOf(m));
        } else if (type == kMsgMotionVelocity) {
            MsgMotionVelocity m;
            if (DecodeEngineMsg(slot, size, m) && m_models.count(id))
                m_models[id]->SetVel(m.time, m.speed);
        } else if (type == kMsgMotionCommand) {
            MsgMotionCommand m;
            if (!DecodeEngineMsg(slot, size, m) || !m_models.count(id))
                return;
            // Channel 0 is not a motion channel here but a request to cancel: the value then holds
            // the number of the channel to stop. Any other channel schedules a command with its
            // own start and duration.
            if (m.channel == 0)
                m_models[id]->CancelChannel(static_cast<int>(m.value), m.startTime);
            else
                m_models[id]->ScheduleCommand(m.startTime, m.duration, m.channel, m.value, true);
        } else if (type == kMsgCarriedState) {
            MsgCarriedState m;
            if (!DecodeEngineMsg(slot, size, m))
                return;
            // An entry in the host map means that the platform is carried now. A host id of 0 or
            // less, or a platform named as its own host, counts as not carried and clears the
            // entry, so StateAt can take any entry it finds as a host.
            if (m.carried && m.hostId > 0 && m.hostId != id)
                m_hosts[id] = m.hostId;
            else
                m_hosts.erase(id);
        } else if (type == kMsgPlatformRemoved) {
            m_models.erase(id);
            m_hosts.erase(id);
        }
    }
    // The game forgets a platform it removed itself.
    void Forget(int32_t id)
    {
        // Without this the model would go on by its last commands and Print would show a platform
        // that is gone. The entity entry can stay, because Print walks the models and only looks
        // entities up.
        m_models.erase(id);
        m_hosts.erase(id);
    }
    // The game's own section of a save: its models and what it knows of each platform.
    bool Save(SaveStreamInterface& stream)
    {
        // Three counted lists follow one another: id and entity, id and host, then the models.
        // Restore reads them in exactly this order, so a change here needs the same change there,
        // and files saved earlier no longer fit.
        platform::ByteWriter w;
        w.I32(static_cast<int32_t>(m_entities.size()));
        for (const auto& [id, entity] : m_entities) {
            w.I32(id);
            w.I32(entity);
        }
        w.I32(static_cast<int32_t>(m_hosts.size()));
        for (const auto& [id, host] : m_hosts) {
            w.I32(id);
            w.I32(host);
        }
        w.I32(static_cast<int32_t>(m_models.size()));
        if (stream.Write(w.Bytes().data(), static_cast<uint32_t>(w.Size())) != 1)
            return false;
        // The models cannot go into the writer with the rest, since each one writes itself to the
        // stream. The id goes just ahead of it, so Restore knows where to file the model it reads
        // next.
        for (auto& [id, model] : m_models) {
            platform::ByteWriter head;
            head.I32(id);
            if (stream.Write(head.Bytes().data(), 4) != 1)
                return false;
            model->Save(stream);
        }
        return true;
    }
    // Reads what Save wrote into local maps and swaps them in only after the last model has been
    // read. A stream that ends early or holds a bad count therefore leaves the current mirror as
    // it was, though the stream itself has moved on.
    bool Restore(SaveStreamInterface& stream)
    {
        auto i32 = [&](int32_t& v) {
            uint8_t b[4];
            if (stream.Read(b, 4) != 1)
                return false;
            // The bytes are put together lowest first, whatever the byte order of the machine. The
            // top byte is made unsigned before its shift, because a value of 128 or more shifted
            // by 24 would not fit a signed int.
            v = static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
            return true;
        };
        std::map<int32_t, std::unique_ptr<MotionModel>> models;
        std::map<int32_t, int32_t> entities;
        int32_t n;
        // The count comes from a file, so it is limited before it drives a loop. The same limit
        // stands before each of the three lists.
        if (!i32(n) || n < 0 || n > 65536)
            return false;
        for (int32_t i = 0; i < n; ++i) {
            int32_t id, entity;
            if (!i32(id) || !i32(entity))
                return false;
            entities[id] = entity;
        }
        std::map<int32_t, int32_t> hosts;
        if (!i32(n) || n < 0 || n > 65536)
            return false;
        for (int32_t i = 0; i < n; ++i) {
            int32_t id, host;
            if (!i32(id) || !i32(host))
                return false;
            hosts[id] = host;
        }
        if (!i32(n) || n < 0 || n > 65536)
            return false;
        for (int32_t i = 0; i < n; ++i) {
            int32_t id;
            if (!i32(id))
                return false;
            // The start time 0 is only a placeholder; the model's state comes from the stream in
            // the Restore call that follows.
            auto model = std::make_unique<MotionModel>(3, 0.0, nullptr);
            if (!model->Restore(stream))
                return false;
            models[id] = std::move(model);
        }
        m_models = std::move(models);
        m_entities = std::move(entities);
        m_hosts = std::move(hosts);
        return true;
    }
    void Print(double t)
    {
        // The map is ordered by id, so the lines for one time come out in the same order in every
        // run and two outputs can be compared line by line.
        for (auto& [id, model] : m_models) {
            MotionState s = StateAt(id, *model, t);
            std::printf("%.3f M Mirror id=%d x=%.3f y=%.3f z=%.3f heading=%.3f speed=%.3f", t, id, s.x, s.y, s.z,
                        s.heading, s.speed);
            const auto entity = m_entities.find(id);
            // A platform whose entity is not known gets its line without the clearance. The keel
            // is the height less the draught, and the ground is taken off that: z -30, draught 5
            // and ground at -200 give 165. A negative number means that the keel is below the
            // ground.
            if (m_terrain && m_draught && entity != m_entities.end())
                std::printf(" clear=%.3f", s.z - m_draught(entity->second) - m_terrain->Height(s.x, s.y));
            std::printf("\n");
        }
    }

private:
    // A carried platform's model runs in its host's frame: the game sees it where its host is.
    MotionState StateAt(int32_t id, MotionModel& model, double t)
    {
        // Commands due by t have to be applied before the state is read. This changes the model,
        // so asking for a time is not a read without effects.
        model.ApplyCommands(t);
        MotionState s;
        model.GetState(t, s);
        const auto host = m_hosts.find(id);
        const auto hostModel = host == m_hosts.end() ? m_models.end() : m_models.find(host->second);
        // With no host, or with a host that has no model, the platform's own state is all there
        // is. The comparison with the model itself keeps a platform from being added to its own
        // position. Only one step is taken: a host that is itself carried is not followed to its
        // own host.
        if (hostModel == m_models.end() || hostModel->second.get() == &model)
            return s;
        hostModel->second->ApplyCommands(t);
        MotionState h;
        hostModel->second->GetState(t, h);
        // The offset from the host is turned by the host's attitude first and shifted by its
        // position after. The other way round would swing the whole world position about the
        // origin.
        model.RotateVector(s.x, s.y, s.z, h.heading * kNavDegToRad, h.pitch * kNavDegToRad, h.roll * kNavDegToRad,
                           false);
        s.x += h.x;
        s.y += h.y;
        s.z += h.z;
        // Headings add up and wrap: 20 aboard a host on 350 gives 370, which becomes 10. Pitch and
        // roll are plain sums.
        s.heading = std::fmod(s.heading + h.heading, 360.0);
        s.pitch += h.pitch;
        s.roll += h.roll;
        return s;
    }

    std::map<int32_t, std::unique_ptr<MotionModel>> m_models;
    std::map<int32_t, int32_t> m_entities;
    std::map<int32_t, int32_t> m_hosts; // carried platform -> its host
    const AnalyticTerrain* m_terrain = nullptr;
    std::function<double(int32_t)> m_draught;
};

// The command line after parsing. Intervals of 0 mean that the option is off, and seedGiven is
// needed because 0 is a seed the user may ask for.
struct Options {
    std::string file;
    double seconds = 600;
    int32_t seed = 0;
    bool seedGiven = false;
    double mirror = 0;
    bool clearance = false;
    bool debug = false;
    bool trace = false;
    // Saves and restores at game times, and the hash lines' interval.
    std::vector<std::pair<double, std::string>> saveAt, restoreAt;
    std::string restoreFile;
    double hashEvery = 0;
};

// Returns false for anything it does not understand, and main then prints the usage. Save and
// restore times are compared with the run's length only after the loop, so --seconds may stand
// before or after them; without it a save at 600 is refused, as 600 is the default end.
bool ParseArgs(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Reads the argument after the option and moves i past it. The whole word must be a finite
        // number that is not negative: 12x stops short of its end and fails, and so do nan and -1.
        auto value = [&](double& out) {
            if (i + 1 >= argc)
                return false;
            char* end = nullptr;
            out = std::strtod(argv[++i], &end);
            return end && *end == 0 && std::isfinite(out) && out >= 0;
        };
        double v;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (a == "--seconds") {
            if (!value(o.seconds) || o.seconds > 1e7)
                return false;
        } else if (a == "--seed") {
            // The limit is the largest int32_t, so the conversion below cannot overflow. A
            // fraction is cut off: 3.7 becomes 3.
            if (!value(v) || v > 2147483647.0)
                return false;
            o.seed = static_cast<int32_t>(v);
            o.seedGiven = true;
        } else if (a == "--mirror") {
            // An interval of 0 is the value for no mirror lines at all, so giving it explicitly is
            // refused instead of quietly doing nothing. The hash interval follows the same rule.
            if (!value(o.mirror) || o.mirror == 0)
                return false;
        } else if (a == "--clearance") {
            o.clearance = true;
        } else if (a == "--debug") {
            o.debug = true;
        } else if (a == "--trace") {
            o.trace = true;
        } else if (a == "--save-at" || a == "--restore-at") {
            // These options take two arguments. The number is consumed first, and the check after
            // it makes sure that a file name is still left.
            if (!value(v) || i + 1 >= argc)
                return false;
            (a == "--save-at" ? o.saveAt : o.restoreAt).push_back({v, argv[++i]});
        } else if (a == "--restore") {
            if (i + 1 >= argc)
                return false;
            o.restoreFile = argv[++i];
        } else if (a == "--hash") {
            if (!value(o.hashEvery) || o.hashEvery == 0)
                return false;
        } else if (o.file.empty() && !a.empty() && a[0] != '-') {
            // The first word without a dash is the scenario. A second one finds the name already
            // taken and falls to the refusal below, as does an unknown option.
            o.file = a;
        } else {
            return false;
        }
    }
    // A save or restore at or after the run's end would silently never happen: the engine
    // answers such requests in a step the run no longer makes.
    for (const auto* list : {&o.saveAt, &o.restoreAt})
        for (const auto& at : *list)
            if (at.first >= o.seconds)
                return false;
    return !o.file.empty();
}

// One run of the engine in this process. Build turns the scenario into database records, and Go
// then sends the opening messages, steps through the events and returns the exit status, so Build
// must succeed before Go. The engine runs only inside RunUntil calls. In between, this class may
// touch its world directly, and the hook given to those calls drains the messages and moves the
// clock.
class Run {
public:
    Run(const Scenario& s, const Options& o) : m_s(s), m_o(o), m_terrain(s.seaDepth, s.islands), m_ocean(s.ocean) {}

    // Fills the database in the order in which the records refer to each other and remembers each
    // name's index. False comes with a reason in error; the records added so far stay, so a failed
    // run cannot be built again.
    bool Build(std::string& error)
    {
        // The scenario's sensors come first, so that their indices are the order of their lines.
        std::map<std::string, int16_t> sensorIndex;
        for (const ScenarioSensor& sensor : m_s.sensors) {
            // The index is the list's size before the new record is added: the first sensor line
            // gets index 0 and record number 1. Sensor events carry the same index, so no record
            // may be added to this list before this loop.
            sensorIndex[sensor.name] = static_cast<int16_t>(m_db.sensors.size());
            m_db.sensors.push_back(MakeSensorRecord(sensor, static_cast<int16_t>(m_db.sensors.size() + 1)));
        }
        std::map<std::string, int16_t> airstripIndex;
        for (const ScenarioAirstrip& a : m_s.airstrips) {
            // The builder returns the index of the new record. The name and the six points are
            // then written over whatever the builder put there.
            const int16_t index = m_db.AddAirstrip(static_cast<uint8_t>(a.caps));
            AirstripRecord& r = m_db.airstrips[static_cast<size_t>(index)];
            SetRecordText(r.name, a.name.c_str());
            for (int i = 0; i < 6; ++i)
                for (int k = 0; k < 3; ++k)
                    r.points[i][k] = static_cast<float>(a.points[i][k]);
            airstripIndex[a.name] = index;
        }
        for (const ScenarioClass& c : m_s.classes) {
            int16_t entity;
            // Each base gives a complete record that the class line then alters. Any base not
            // named in the chain becomes an aircraft, so a new base needs a branch of its own
            // here. The pilot base keeps its fixed record name, while the scenario's class name
            // still leads to its entity below.
            if (c.base == "frigate")
                entity = m_db.AddFrigate(c.name.c_str());
            else if (c.base == "submarine")
                entity = m_db.AddSubmarine(c.name.c_str());
            else if (c.base == "torpedo")
                entity = m_db.AddTorpedo(c.name.c_str());
            else if (c.base == "pilot")
                entity = AddDownedPilot();
            else
                entity = m_db.AddAircraft(c.name.c_str());
            ObjectRecord* o = m_db.ObjectOf(entity);
            // Fields are applied in the order of the list on top of the base's values. The first
            // one that is refused ends the build, and the message names the class and the key,
            // since no line number is at hand any more.
            for (const auto& [key, value] : c.fields)
                if (!SetObjectField(*o, key, value)) {
                    error = "class " + c.name + ": unknown field or value " + key;
                    return false;
                }
            SetRecordText(o->doctrineName, c.doctrine.c_str());
            // A given list replaces the base's whole set: all slots are emptied to -1 first, so an
            // empty list leaves none. Without the option the base's own links remain. Names beyond
            // the record's slots are left out, and a name without a record would make at() throw.
            if (c.airstripsGiven) {
                for (int16_t& slot : o->airstrips)
                    slot = -1;
                for (size_t i = 0; i < c.airstrips.size() && i < std::size(o->airstrips); ++i)
                    o->airstrips[i] = airstripIndex.at(c.airstrips[i]);
            }
            if (c.sensorsGiven) {
                for (int16_t& slot : o->sensors)
                    slot = -1;
                for (size_t i = 0; i < c.sensors.size() && i < std::size(o->sensors); ++i)
                    o->sensors[i] = sensorIndex.at(c.sensors[i]);
            }
            // From here on platforms, launchers, flows and user orders find their class by this
            // map alone.
            m_classes[c.name] = entity;
        }
        // Launchers name weapon classes; classes name launchers: both exist before the links.
        std::map<std::string, int16_t> launcherIndex;
        // Only the first four weapons have a slot. Slots without a weapon hold -1 with a stock of
        // 0, which keeps them apart from entity 0.
        for (const ScenarioLauncher& l : m_s.launchers) {
            LauncherRecord r{};
            SetRecordText(r.name, l.name.c_str());
            r.storeCount = static_cast<int16_t>(l.stores);
            r.restTrain = static_cast<int16_t>(l.train);
            r.arcHalfWidth = static_cast<int16_t>(l.arc);
            r.flags = static_cast<uint16_t>(l.flags);
            r.reloadTime = static_cast<int16_t>(l.reload);
            r.maxGuidedInFlight = static_cast<int16_t>(l.guided);
            r.rateOfFire = static_cast<int16_t>(l.rate);
            r.reserveReloads = static_cast<int16_t>(l.reserve);
            r.rows = static_cast<int16_t>(l.rows);
            // Without a column count each store gets a column of its own, and there is at least
            // one: 8 stores give 8 columns, and 0 stores still give 1.
            r.columns = static_cast<int16_t>(l.columns > 0 ? l.columns : std::max(l.stores, 1));
            for (size_t i = 0; i < 4; ++i) {
                r.weaponEntities[i] = i < l.weapons.size() ? m_classes.at(l.weapons[i]) : int16_t{-1};
                // A weapon without a stock of its own takes the store count. Two weapons with
                // stock=4 and stores=8 give 4, 8, 0 and 0.
                r.stockCounts[i] = static_cast<int16_t>(i < l.weapons.size() ? (i < l.stock.size() ? l.stock[i] : l.stores) : 0);
            }
            launcherIndex[l.name] = m_db.AddLauncher(r);
        }
        for (const ScenarioClass& c : m_s.classes) {
            if (!c.launchersGiven)
                continue;
            // The record is looked up afresh by entity, so nothing here depends on a pointer kept
            // from the first loop while more records were being added.
            ObjectRecord* o = m_db.ObjectOf(m_classes.at(c.name));
            for (int16_t& slot : o->launchers)
                slot = -1;
            for (size_t i = 0; i < c.launchers.size() && i < std::size(o->launchers); ++i)
                o->launchers[i] = launcherIndex.at(c.launchers[i]);
        }
        if (m_o.clearance)
            m_mirror.ShowClearance(&m_terrain, [this](int32_t entity) {
                // The entity number comes from the engine's messages. If it has no object record
                // the draught counts as 0, and the clearance is then measured from the platform's
                // own height.
                const ObjectRecord* o = m_db.ObjectOf(static_cast<int16_t>(entity));
                return o ? static_cast<double>(o->draught) : 0.0;
            });
        return true;
    }

    int Go()
    {
        // The opening messages follow a fixed order: the settings, then the clock, the database,
        // the terrain and the ocean, and the alliances. What depends on them, the platforms or a
        // saved world, is sent only after the engine has read these.
        MsgIni ini{};
        ini.idBase = m_s.idBase;
        ini.blockCount = m_s.blockCount;
        ini.blockSize = m_s.blockSize;
        // A folder in the scenario counts from the scenario file's own folder, not from where the
        // program was started. The result is kept in a member because the message carries only a
        // pointer to its characters.
        m_database = m_s.database.empty() ? "Database"
                     : platform::JoinPathUnlessAbsolute(platform::FolderPart(m_o.file), m_s.database);
        ini.databaseFolder = m_database.c_str();
        ini.settings = GameDefaultSettings();
        // Set before the scenario's settings are applied, so a settings line has the last word on
        // any field it names.
        ini.settings.debugOutput = m_o.debug ? 1 : 0;
        for (const auto& [key, v] : m_s.settings)
            SetEngineSetting(ini.settings, key, v);
        Send(ini);
        MsgTimeManager tm{};
        tm.timeManager = &m_clock;
        Send(tm);
        Send(m_db.Addresses());
        MsgWorldAddress world{};
        world.terrain = &m_terrain;
        Send(world);
        MsgGameServices services{};
        services.oceanEnvironment = &m_ocean;
        Send(services);
        if (m_o.trace)
            m_engine.World().trace = [this](const char* line) {
                std::printf("%.3f T %s\n", m_engine.World().now, line);
            };
        MsgAlliances alliances{};
        // Each side starts as its own friend: side 3 has the bit 8 in row 3.
        for (int side = 0; side < 8; ++side)
            alliances.friendlyRows[side] = static_cast<uint8_t>(1u << side);
        for (const auto& [a, b] : m_s.alliances) {
            // An alliance counts both ways, so both rows get a bit. For sides 0 and 2, rows 0 and
            // 2 both end as 5. The side numbers index the eight rows directly and must lie between
            // 0 and 7.
            alliances.friendlyRows[a] |= static_cast<uint8_t>(1u << b);
            alliances.friendlyRows[b] |= static_cast<uint8_t>(1u << a);
        }
        Send(alliances);
        // A pass at time 0 lets the engine read the messages so far. The sides and the random
        // generator are touched only after it, and the null checks skip one that does not exist.
        m_engine.RunUntil(0.0, Hook());
        // A side the game plays has no side update, as the game's own side.
        for (int side : m_s.humanSides)
            if (SideCommand* command = m_engine.World().Side(side))
                command->computerPlayer = 0;
        // The engine's one random generator, seeded as the scenario or the command line says.
        if (RandomGenerator* r = m_engine.Random())
            r->Seed(m_o.seedGiven ? m_o.seed : m_s.seed);
        // A label before time 0 means that nothing was restored, so events at time 0 are still
        // sent.
        double restoredAt = -1.0;
        if (!m_o.restoreFile.empty()) {
            if (!RestoreAtStart(restoredAt))
                return 1;
        } else {
            // All platforms are created first, then the orders are queued, and only then are the
            // platforms activated. The route is thus complete when activation comes, and a
            // platform may name a guide or a host from a later line.
            for (const ScenarioPlatform& p : m_s.platforms)
                SendPlatform(p);
            for (const ScenarioOrder& o : m_s.orders)
                SendOrder(o);
            for (const ScenarioPlatform& p : m_s.platforms)
                if (p.flags & kCreateSimulated) {
                    MsgActivatePlatform a{};
                    a.header.id = p.id;
                    Send(a);
                }
            // This pass creates the platforms in the world. SetAlert looks them up there directly
            // and would find nothing before it.
            m_engine.RunUntil(0.0, Hook());
            for (const ScenarioPlatform& p : m_s.platforms)
                if (p.alert >= 0)
                    SetAlert(p.id, p.alert);
        }
        Send(MsgStartSim{});
        // The scenario's events, then at equal times the saves and restores asked for.
        struct Moment {
            // Exactly one of the three pointers is set. They point into the scenario and the
            // options, which do not change during the run.
            double time;
            const ScenarioEvent* event;
            const std::pair<double, std::string>* save;
            const std::pair<double, std::string>* restore;
        };
        std::vector<Moment> moments;
        for (const ScenarioEvent& e : m_s.events)
            moments.push_back({e.time, &e, nullptr, nullptr});
        for (const auto& s : m_o.saveAt)
            moments.push_back({s.first, nullptr, &s, nullptr});
        for (const auto& r : m_o.restoreAt)
            moments.push_back({r.first, nullptr, nullptr, &r});
        // The list is built as events, saves, restores, and the sort must be stable to keep that
        // order at equal times. An event and a save both at 60 go to the engine in that order, so
        // the saved world holds the event.
        std::stable_sort(moments.begin(), moments.end(), [](const Moment& a, const Moment& b) { return a.time < b.time; });
        for (const Moment& m : moments) {
            // The list is sorted, so the first moment past the end means that the rest are past it
            // too. A moment exactly at the end is still handled.
            if (m.time > m_o.seconds)
                break;
            // What the saved world already holds is not sent again.
            if (m.time <= restoredAt)
                continue;
            RunTo(m.time);
            // The engine may have stopped on the way, for instance after a stop event. Later
            // events then have no world to act on.
            if (!m_engine.World().running.load())
                break;
            if (m.event)
                SendEvent(*m.event);
            else
                RequestSaveRestore(m.save ? *m.save : *m.restore, m.save != nullptr);
        }
        RunTo(m_o.seconds);
        Drain();
        // A save that could not be written does not end the run; it only shows in the exit status
        // once all output is out.
        return m_saveFailed ? 1 : 0;
    }

private:
    static constexpr char kGameSection[4] = {'E', 'R', 'U', 'N'};

    // The game's section after the engine's: the save's moment, the clock, the next mirror and
    // hash times and the mirror's models.
    bool WriteGameSection(SaveStreamInterface& stream, double label)
    {
        // The label is the time the save was asked for, and a restored run skips events up to and
        // including it. The clock's own time is stored beside it, because the answer is handled
        // inside a pass and need not fall on exactly that moment.
        platform::ByteWriter w;
        w.Raw(kGameSection, 4);
        for (double v : {label, m_clock.time, m_nextMirror, m_nextHash})
            w.F64(v);
        return stream.Write(w.Bytes().data(), static_cast<uint32_t>(w.Size())) == 1 && m_mirror.Save(stream);
    }
    bool ReadGameSection(SaveStreamInterface& stream, double& label)
    {
        // Four bytes of tag and four doubles make 36 bytes. A wrong tag shows that the stream is
        // not at a game section, and nothing has been changed at that point.
        uint8_t b[4 + 4 * 8];
        if (stream.Read(b, sizeof b) != 1 || std::memcmp(b, kGameSection, 4) != 0)
            return false;
        platform::ByteReader r(b + 4, sizeof b - 4);
        double v[4];
        for (double& x : v)
            x = r.F64();
        // The times drive loops that add an interval until the clock is passed. A next mirror time
        // of minus infinity would stay there however often the interval is added, and the loop
        // would not end.
        for (double x : v)
            if (!std::isfinite(x))
                return false;
        // The mirror comes last in the stream but is restored before the clock and the next times
        // are set. If it fails, all of them keep their old values.
        if (!m_mirror.Restore(stream))
            return false;
        label = v[0];
        m_clock.time = v[1];
        m_nextMirror = v[2];
        m_nextHash = v[3];
        return true;
    }

    // The world's stream, saved once for its size and hash.
    void PrintWorldLine(const char* what)
    {
        const std::vector<uint8_t> bytes = WorldSave::SaveBytes(m_engine, 0);
        std::printf("%.3f T %s id=0 bytes=%llu hash=%016llx\n", m_clock.time, what, static_cast<unsigned long long>(bytes.size()),
                    static_cast<unsigned long long>(WorldSave::Fnv1a64(bytes.data(), bytes.size())));
    }

    // The engine reads the saved world before the start, in place of the scenario's platforms.
    bool RestoreAtStart(double& label)
    {
        const std::string& file = m_o.restoreFile;
        std::vector<uint8_t> bytes;
        if (!platform::ReadWholeFile(file, bytes, kMaxSaveFileBytes)) {
            std::fprintf(stderr, "%s: restore failed: cannot open the file at byte 0\n", platform::PrintableName(file).c_str());
            return false;
        }
        // The engine and the game share one stream: the engine reads its part first and the game's
        // section is read from where it stopped. The stream is local, so the engine has to be done
        // with it before this method returns, which is why the pass follows at once.
        MemorySaveStream stream(std::move(bytes));
        MsgSaveRestore m{};
        m.stream = &stream;
        m.save = 0;
        Send(m);
        m_engine.RunUntil(0.0, Hook());
        m_lastStatus = -1;
        Drain();
        // The status comes from the engine's answer, which Drain stores. No request is pending
        // here, so Drain does not run FinishSaveRestore, and the section is read below instead.
        if (m_lastStatus != 0) {
            std::fprintf(stderr, "%s: restore failed: %s\n", platform::PrintableName(file).c_str(), m_engine.lastRestoreFailure.c_str());
            return false;
        }
        if (!ReadGameSection(stream, label)) {
            std::fprintf(stderr, "%s: restore failed: the game's section is damaged\n", platform::PrintableName(file).c_str());
            return false;
        }
        PrintWorldLine("Restored");
        return true;
    }

    void RequestSaveRestore(const std::pair<double, std::string>& at, bool save)
    {
        std::vector<uint8_t> bytes;
        if (!save && !platform::ReadWholeFile(at.second, bytes, kMaxSaveFileBytes)) {
            std::fprintf(stderr, "%s: cannot open the file\n", at.second.c_str());
            return;
        }
        // The engine gets a bare pointer and answers in a later pass, so the stream is held in a
        // member until the answer arrives. For a save it starts empty; for a restore it holds the
        // whole file.
        m_pending = std::make_unique<MemorySaveStream>(std::move(bytes));
        m_pendingSave = save;
        m_pendingLabel = at.first;
        m_pendingPath = at.second;
        MsgSaveRestore m{};
        m.stream = m_pending.get();
        m.save = save ? 1 : 0;
        Send(m);
    }

    // After the engine answered the request: the game's section and the line.
    void FinishSaveRestore(int32_t status)
    {
        // Taking the stream out of the member first marks the request as answered, so a later
        // answer does not find it again. It is freed when this method returns.
        std::unique_ptr<MemorySaveStream> stream = std::move(m_pending);
        if (m_pendingSave) {
            // The engine's part, before the game's section follows it.
            const size_t engineSize = stream->Bytes().size();
            const uint64_t engineHash = WorldSave::Fnv1a64(stream->Bytes().data(), engineSize);
            WriteGameSection(*stream, m_pendingLabel);
            std::string error;
            if (!platform::WriteWholeFileAtomic(m_pendingPath, stream->Bytes().data(), stream->Bytes().size(), false, &error)) {
                std::fprintf(stderr, "enginerun: cannot write %s: %s\n", platform::PrintableName(m_pendingPath).c_str(),
                             platform::PrintableName(error).c_str());
                m_saveFailed = true;
                return;
            }
            std::printf("%.3f T Saved id=0 bytes=%llu hash=%016llx\n", m_clock.time,
                        static_cast<unsigned long long>(engineSize), static_cast<unsigned long long>(engineHash));
            return;
        }
        double label;
        if (status != 0 || !ReadGameSection(*stream, label)) {
            // The engine may accept its part while the game's section fails. Its status is then 0,
            // so the line reports the code for damage in its place.
            std::printf("%.3f T RestoreFailed id=0 status=%d\n", m_clock.time, status != 0 ? status : WorldSave::kDamaged);
            return;
        }
        PrintWorldLine("Restored");
    }

    // The downed pilot's unit, which an ejection looks up by its name.
    int16_t AddDownedPilot()
    {
        // The name is fixed, whatever the class is called in the scenario, because the lookup goes
        // by this text.
        const int16_t o = m_db.AddObject("Downed Pilot", kCategoryDownedPilot, kTypeFloat);
        const int16_t entity = m_db.AddEntity("Downed Pilot", o);
        ObjectRecord* r = m_db.ObjectOf(entity);
        r->strength = 1;
        r->length = 2.0f;
        r->beam = 1.0f;
        r->weight = 1;
        r->maxHeight = 12000;
        return entity;
    }

    std::function<void(int64_t)> Hook()
    {
        // The engine calls this with the milliseconds it wants to sleep. Nothing really waits: the
        // clock just jumps ahead. Messages are drained before the jump, so they carry the time of
        // the pass that produced them.
        return [this](int64_t ms) {
            Drain();
            m_clock.time += static_cast<double>(ms) * 0.001;
            if (m_o.mirror > 0)
                while (m_nextMirror <= m_clock.time) {
                    m_mirror.Print(m_nextMirror);
                    m_nextMirror += m_o.mirror;
                }
            if (m_o.hashEvery > 0)
                while (m_nextHash <= m_clock.time) {
                    // The line carries the time at which it was due, while the hash is of the
                    // engine's world as it stands now, between two passes.
                    std::printf("%.3f T Hash id=0 value=%016llx\n", m_nextHash,
                                static_cast<unsigned long long>(WorldSave::Hash(m_engine)));
                    m_nextHash += m_o.hashEvery;
                }
        };
    }

    void RunTo(double t)
    {
        // When the time has been reached already, as for several events at one moment, the engine
        // is not run and only its waiting messages are taken. The same holds once it has stopped.
        if (m_clock.time < t && m_engine.World().running.load())
            m_engine.RunUntil(t, Hook(), 10000000);
        Drain();
    }

    void Drain()
    {
        MsgQ& q = *m_engine.FromEngineQueue();
        const size_t size = static_cast<size_t>(q.SlotSize());
        // Reads until the queue is empty. Each message is printed before the mirror takes it, so
        // the output keeps the engine's order.
        while (const uint8_t* slot = q.PeekRead()) {
            PrintEngineMessage(m_clock.time, slot, size);
            m_mirror.Take(slot, size);
            MsgSaveRestoreDone done;
            // The answer is copied into a local while the slot is still held, since the slot
            // belongs to the queue again after the release. The request is finished only after
            // that, when the pointer is no longer needed.
            const bool answered = EngineMsgTypeOf(slot, size) == kMsgSaveRestoreDone && DecodeEngineMsg(slot, size, done);
            q.ReleaseRead();
            if (answered) {
                m_lastStatus = done.status;
                if (m_pending)
                    FinishSaveRestore(done.status);
            }
        }
        // Flushing after each drain keeps the lines visible while a long run goes on and saves
        // them if the program ends early.
        std::fflush(stdout);
    }

    template <typename Msg>
    void Send(const Msg& m)
    {
        // The engine reads its queue each pass; when it is full, let it read.
        while (!WriteEngineMsg(*m_engine.ToEngineQueue(), m)) {
            // Before the start only passes at time 0 are made, so filling the queue with many
            // platforms cannot move the game on. After it the run is asked to go no further than
            // the present time. Either way the hook drains the engine's own queue too.
            if (m_engine.World().started.load())
                m_engine.RunUntil(m_clock.time, Hook(), 1);
            else
                m_engine.RunUntil(0.0, Hook());
        }
    }

    void SendPlatform(const ScenarioPlatform& p)
    {
        MsgCreatePlatform m{};
        m.header.id = p.id;
        // The lookup throws for a class that was not built, so the class name must be one that
        // Build has registered.
        m.entityIndex = m_classes.at(p.className);
        m.side = static_cast<uint8_t>(p.side);
        m.flags = p.flags;
        m.x = p.x;
        m.y = p.y;
        m.depthFeet = static_cast<int32_t>(p.depthFeet);
        m.significance = 10;
        m.launchTimeOrGuide = p.guide;
        // One field of the message serves two purposes. Without a host it holds the guide; aboard
        // a host it holds the launch time in whole seconds, so launch=30.7 becomes 30 and a guide
        // given on the same line is not sent.
        if (p.host >= 0) {
            m.startMode = 2;
            m.launchTimeOrGuide = static_cast<int32_t>(p.launch);
            m.hostOrLaunchesLeft = static_cast<int16_t>(p.host);
        }
        m.speedKnots = static_cast<uint16_t>(p.speed);
        m.heading = static_cast<uint16_t>(p.heading);
        m.routeOrderKind = static_cast<uint8_t>(p.routeKind);
        SetRecordText(m.doctrineName, p.doctrine.c_str());
        Send(m);
    }

    void SendOrder(const ScenarioOrder& o)
    {
        MsgAddOrderLayout m{};
        m.header.id = o.id;
        m.orderNumber = o.number;
        m.parentNumber = o.parent;
        m.x = o.x;
        m.y = o.y;
        m.depthFeet = o.depthFeet;
        m.speedKnots = static_cast<uint16_t>(o.speed);
        m.kind = o.kind;
        m.x1 = o.area[0];
        m.y1 = o.area[1];
        m.x2 = o.area[2];
        m.y2 = o.area[3];
        // Both messages have the same fields and differ only in their type, so the common part is
        // filled once and copied into whichever is sent. A new field belongs in the common part.
        if (o.final) {
            MsgAddOrderFinal f{};
            static_cast<MsgAddOrderLayout&>(f) = m;
            Send(f);
        } else {
            MsgAddOrder a{};
            static_cast<MsgAddOrderLayout&>(a) = m;
            Send(a);
        }
    }

    // Messages 16 and 17 as the game sends them: the midpoints of the two lines, their width in
    // nautical miles of 2000 yards, one entry per class.
    void SendFlow(const ScenarioFlow& f)
    {
        MsgCreateWorldObject m{};
        m.header.id = f.id;
        m.hostId = f.host;
        m.startX = (f.start[0] + f.start[2]) / 2;
        m.startY = (f.start[1] + f.start[3]) / 2;
        m.endX = (f.end[0] + f.end[2]) / 2;
        m.endY = (f.end[1] + f.end[3]) / 2;
        // The message has room for one width, so the longer of the two lines sets it. A mile of
        // 2000 yards is 1828.8 m, so a line of 9144 m gives 5, and the result is rounded to the
        // nearest whole mile.
        const double width = std::max(std::hypot(f.start[2] - f.start[0], f.start[3] - f.start[1]),
                                      std::hypot(f.end[2] - f.end[0], f.end[3] - f.end[1]));
        m.lineWidthMiles = static_cast<int32_t>(std::lround(width / (2000 * 0.9144)));
        m.launchesPerHour = f.rate;
        m.heightBottomFeet = f.low;
        m.heightTopFeet = f.high;
        Send(m);
        // The groups carry the flow's id, so the message that creates the flow has to go first.
        // Each class gets the full count, not a share of it: two classes with count=100 make 200
        // aircraft.
        for (const std::string& c : f.classes) {
            MsgAddToGroup a{};
            a.header.id = f.id;
            a.entityIndex = m_classes.at(c);
            a.count = f.count;
            Send(a);
        }
    }

    // As the side command sets readiness: on the engine's thread, between passes.
    void SetAlert(int32_t id, int state)
    {
        // A platform that is gone, or one without an alert record, is passed over in silence.
        if (SimPlatform* p = m_engine.World().FindPlatform(id); p && p->alertRecord)
            p->alertRecord->SetState(state);
    }

    void SendEvent(const ScenarioEvent& e)
    {
        switch (e.kind) {
        case ScenarioEvent::Platform: {
            // The creation has to be queued ahead of the activation that names the same id.
            // Without the simulated flag the platform is created but not activated.
            SendPlatform(e.platform);
            MsgActivatePlatform a{};
            a.header.id = e.platform.id;
            if (e.platform.flags & kCreateSimulated)
                Send(a);
            break;
        }
        case ScenarioEvent::Order:
            SendOrder(e.order);
            break;
        case ScenarioEvent::Remove: {
            MsgRemovePlatform m{};
            m.header.id = e.id;
            Send(m);
            m_mirror.Forget(e.id);
            break;
        }
        case ScenarioEvent::Hit: {
            MsgHit m{};
            m.header.id = e.id;
            m.level = e.level;
            Send(m);
            break;
        }
        case ScenarioEvent::Command: {
            MsgMotionCommandToEngine m{};
            m.header.id = e.id;
            // The command starts at the time written in the scenario, even if the clock has run a
            // little past it when the event is sent.
            m.startTime = e.time;
            m.duration = e.duration;
            m.channel = e.channel;
            m.value = e.value;
            Send(m);
            break;
        }
        case ScenarioEvent::Transient: {
            MsgTransient m{};
            m.header.id = e.id;
            m.startTime = e.time;
            // A transient takes its duration from value, not from duration, which belongs to the
            // motion commands. In the same way channel holds the transient's id.
            m.duration = e.value;
            m.transientId = static_cast<uint16_t>(e.channel);
            m.level = static_cast<uint8_t>(e.level);
            m.flags = kTransientAdd;
            Send(m);
            break;
        }
        case ScenarioEvent::Steer:
            // As a doctrine orders: through the world's doctrine command, on the engine's thread
            // (this one, between passes).
            if (SimPlatform* p = m_engine.World().FindPlatform(e.id)) {
                // Only the orders that were given are passed on. The flags are needed because 0 is
                // a valid course, speed and depth.
                if (e.hasCourse)
                    DoctrineOrderCourse(*p, nullptr, e.course);
                if (e.hasSpeed)
                    DoctrineOrderSpeed(*p, nullptr, e.speed);
                if (e.hasDepth)
                    DoctrineOrderAltitude(*p, nullptr, e.depth);
            }
            break;
        case ScenarioEvent::Stop:
            Send(MsgStopSim{});
            break;
        case ScenarioEvent::Alert:
            SetAlert(e.id, e.level);
            break;
        case ScenarioEvent::SensorSwitch: {
            MsgSensorControl m{};
            m.header.id = e.id;
            // The event's index fits the database directly, because Build puts the scenario's
            // sensors first and in the order of their lines.
            m.sensorRecord = static_cast<int16_t>(e.sensor);
            m.time = e.time;
            m.interval = static_cast<float>(e.value);
            m.x = e.at[0];
            m.y = e.at[1];
            m.z = e.at[2];
            m.on = e.level;
            Send(m);
            break;
        }
        case ScenarioEvent::Flow:
            // For a flow event the id is the position in the scenario's list of flows, not the id
            // that the flow itself carries.
            SendFlow(m_s.flows.at(static_cast<size_t>(e.id)));
            break;
        case ScenarioEvent::User: {
            // A weapon name that is not a built class leaves -1, which stands for no particular
            // weapon. The command word was checked in main before the run began.
            int32_t weapon = -1;
            if (auto it = m_classes.find(e.weapon); it != m_classes.end())
                weapon = it->second;
            IssueUserOrder(m_engine, e.id, UserCommandFromWord(e.command.c_str()), e.hasPoint, e.x, e.y, e.target, weapon);
            break;
        }
        case ScenarioEvent::Fire:
            // As "FireBest" fires: on the engine's thread, between passes.
            if (SimPlatform* p = m_engine.World().FindPlatform(e.id)) {
                // The platform's own track of the target comes first and the side's shared track
                // second. The side is checked before it is used as an index into the eight lists.
                // With neither track nothing is fired.
                Track* track = p->FindTargetEntry(static_cast<uint16_t>(e.target));
                if (!track && p->side >= 0 && p->side < 8)
                    track = m_engine.World().sideTracks[p->side].FindOf(static_cast<uint16_t>(e.target));
                if (track)
                    p->FireBestAt(*track);
            }
            break;
        }
    }

    // Scenario and options are held by reference, and the moments in Go point into them, so both
    // must outlive this object.
    const Scenario& m_s;
    const Options& m_o;
    std::string m_database;
    GameDatabaseBuilder m_db;
    // The engine is given the addresses of the database, clock, terrain and ocean. Members are
    // destroyed in reverse order, so all four are declared before the engine and are still there
    // while it shuts down. The mirror likewise comes after the terrain it points to.
    RunClock m_clock;
    AnalyticTerrain m_terrain;
    ScenarioOceanObject m_ocean;
    SimEngine m_engine;
    Mirror m_mirror;
    std::map<std::string, int16_t> m_classes;
    // The next times at which a line is due. Starting at 0 makes the first line fall at the start
    // of the run; a restore overwrites both, so the lines keep the rhythm of the saved run.
    double m_nextMirror = 0;
    double m_nextHash = 0;
    std::unique_ptr<MemorySaveStream> m_pending;
    std::string m_pendingPath;
    bool m_pendingSave = false;
    double m_pendingLabel = 0;
    // A value of -1 means that no answer has come yet, and 0 is success, so an engine that does
    // not answer counts as a failure.
    int32_t m_lastStatus = -1;
    bool m_saveFailed = false;
};

} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!ParseArgs(argc, argv, o)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::vector<uint8_t> bytes;
    // The scenario file is limited to 16 MiB; a file that cannot be read gives the exit status 1.
    if (!platform::ReadWholeFile(o.file, bytes, size_t(16) << 20)) {
        std::fprintf(stderr, "%s: cannot read the file\n", platform::PrintableName(o.file).c_str());
        return 1;
    }
    Scenario s;
    std::string error;
    if (!ReadScenario(std::string(bytes.begin(), bytes.end()), s, error)) {
        // The reader's message already begins with the line number, so the bare colon yields
        // file:line: reason. The build error further down has no line number and takes a space
        // after its colon.
        std::fprintf(stderr, "%s:%s\n", platform::PrintableName(o.file).c_str(), platform::PrintableName(error).c_str());
        return 1;
    }
    // A mistyped user command would otherwise do nothing at its time, unseen.
    for (const ScenarioEvent& e : s.events)
        if (e.kind == ScenarioEvent::User && UserCommandFromWord(e.command.c_str()) < 0) {
            // The check runs over the whole scenario before the engine is built, so the mistake
            // shows at once with its line and not as a missing effect late in a long run.
            std::fprintf(stderr, "%s:%d: unknown user command \"%s\"\n", platform::PrintableName(o.file).c_str(), e.line,
                         platform::PrintableName(e.command).c_str());
            return 1;
        }
    // The run refers to the scenario and the options above. It is declared after them, so it is
    // destroyed first.
    auto run = std::make_unique<Run>(s, o);
    if (!run->Build(error)) {
        std::fprintf(stderr, "%s: %s\n", platform::PrintableName(o.file).c_str(), platform::PrintableName(error).c_str());
        return 1;
    }
    return run->Go();
}
