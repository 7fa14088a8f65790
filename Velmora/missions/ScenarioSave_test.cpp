// Save forms of the mission records: what a save writes restores to the same records, and a
// cut or damaged save is refused without reading past its end.
#include "Velmora/missions/ScenarioSave.h"

#include <gtest/gtest.h>

#include <cstring>

#include "simshared/EngineServices.h"
#include "Velmora/missions/ScenarioDocument.h"
#include "Velmora/missions/ScenarioWriter.h"

namespace {

class MemoryStream : public SaveStreamInterface {
public:
    std::vector<uint8_t> bytes;
    size_t at = 0;
    int32_t Read(void* buffer, uint32_t n) override
    {
        if (n > bytes.size() - at)
            return 0;
        std::memcpy(buffer, bytes.data() + at, n);
        at += n;
        return 1;
    }
    int32_t Write(const void* buffer, uint32_t n) override
    {
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + n);
        return 1;
    }
};

const char* const kMission = R"(VERSION 2
ENTITY 100 SUBENTITY
HULLID 1
POS 1.5 2.5 -60
COURSE 45
DRIVEABLE 1
PLAYERINTEL
BEGINTEXT
Intel.
ENDTEXT
STREAMTA 1
UNIQUENAME "Haldor"
WAYPOINT 5 6 -100 8
BEGINWAYPOINTTACTIC
TACTIC LADDERBOX
BOX 1 2 3 4
WAYPOINT 7 8 -50 6
DURATION 30
ENDWAYPOINTTACTIC
TRANSITWAYPOINT 1 2 -30 5
AIRCRAFT 300 3 Alert5 1 : 2 Alert15 0 : Alert30 1 : 0
AIRCORRIDOR 1 2 3 4 5 6 7 8 "Inner"
AIRCRAFT 300 2
END
END
AIRSTATION "Field"
POS 5 6 7
SOURCEOBJHULLID 1
AIRCRAFT 300
AIRCRAFT 301
LOADOUT1 "ASW"
END
TEXTLABEL 7 8
BEGINTEXT
Note
ENDTEXT
COLOR RGB(1,2,3)
END
GOAL 1 2 3
UNIQUENAME "g"
GROUP 4
END
)";

// Saves every record of the mission, one after the other.
std::vector<uint8_t> SaveAll(ScenarioDocument& d)
{
    MemoryStream out;
    for (ScenarioMapObject& o : d.objects) {
        if (o.entity)
            SaveScenarioEntity(out, *o.entity);
        else if (o.station)
            SaveScenarioAirStation(out, *o.station);
        else if (o.label)
            SaveScenarioTextLabel(out, *o.label);
        else if (o.goal)
            SaveScenarioGoalTail(out, *o.goal);
    }
    return out.bytes;
}

// Restores records of the same kinds, in the same order, into a fresh document.
bool RestoreAll(ScenarioDocument& shape, const std::vector<uint8_t>& bytes, ScenarioDocument& into)
{
    MemoryStream in;
    in.bytes = bytes;
    for (ScenarioMapObject& o : shape.objects) {
        ScenarioMapObject r;
        bool ok = false;
        if (o.entity) {
            r.entity = std::make_unique<ScenarioEntity>();
            ok = RestoreScenarioEntity(in, *r.entity);
        } else if (o.station) {
            r.station = std::make_unique<ScenarioAirStation>();
            ok = RestoreScenarioAirStation(in, *r.station);
        } else if (o.label) {
            r.label = std::make_unique<ScenarioTextLabel>();
            ok = RestoreScenarioTextLabel(in, *r.label);
        } else if (o.goal) {
            r.goal = std::make_unique<ScenarioGoal>();
            ok = RestoreScenarioGoalTail(in, *r.goal);
        }
        into.objects.push_back(std::move(r));
        if (!ok)
            return false;
    }
    return in.at == bytes.size();
}

TEST(ScenarioSave, RecordsRestoreToWhatWasSaved)
{
    ScenarioDocument d;
    const std::string text = kMission;
    ASSERT_TRUE(d.LoadFromMemory(text.data(), text.size(), "s.ms", false, false));
    ASSERT_EQ(d.objects.size(), 4u);
    const std::vector<uint8_t> saved = SaveAll(d);

    ScenarioDocument restored;
    ASSERT_TRUE(RestoreAll(d, saved, restored));
    // The restored records write the same mission and save to the same bytes; the goal's own
    // fields are saved by the running goal, not here.
    ScenarioGoal& goal = *restored.objects[3].goal;
    goal.x = 1;
    goal.y = 2;
    goal.radius = 3;
    EXPECT_EQ(ScenarioWriter::Write(restored), ScenarioWriter::Write(d));
    EXPECT_EQ(SaveAll(restored), saved);
    ScenarioEntity& e = *restored.objects[0].entity;
    EXPECT_EQ(e.player->intel.View(), "Intel.");
    EXPECT_TRUE(e.player->streamTA);
    EXPECT_EQ(e.waypoints.First()->subWaypoints.Count(), 1);
    EXPECT_EQ(restored.objects[1].station->second.entityRecord, 301);
    EXPECT_EQ(restored.objects[2].label->colour, 0x030201u);
    EXPECT_EQ(restored.objects[3].goal->group, 4);
}

TEST(ScenarioSave, CutSavesAreRefused)
{
    ScenarioDocument d;
    const std::string text = kMission;
    ASSERT_TRUE(d.LoadFromMemory(text.data(), text.size(), "s.ms", false, false));
    const std::vector<uint8_t> saved = SaveAll(d);
    for (size_t cut = 0; cut < saved.size(); cut += 7) {
        ScenarioDocument restored;
        EXPECT_FALSE(RestoreAll(d, std::vector<uint8_t>(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(cut)), restored)) << cut;
    }
}

TEST(ScenarioSave, CountsBeyondTheLimitsAreRefused)
{
    // An alert table larger than the aircraft limit, and a negative count of waypoints.
    MemoryStream alerts;
    ScenarioAirStation station;
    station.first.count = 5000;
    station.first.alerts.assign(1, AlertEntry{0, 3, -1});
    SaveScenarioAirStation(alerts, station);
    ScenarioAirStation back;
    EXPECT_FALSE(RestoreScenarioAirStation(alerts, back));

    MemoryStream waypoints;
    ScenarioWaypoint wp;
    SaveScenarioWaypoint(waypoints, wp);
    waypoints.bytes[82] = 0xFF; // the sub-waypoint count after the 80 bytes and the marker
    waypoints.bytes[83] = 0xFF;
    waypoints.bytes[84] = 0xFF;
    waypoints.bytes[85] = 0xFF;
    ScenarioWaypoint wpBack;
    EXPECT_FALSE(RestoreScenarioWaypoint(waypoints, wpBack));
}

} // namespace
