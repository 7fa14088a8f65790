// The old binary mission layout and its translation into today's records.
#include "Velmora/missions/LegacyMission.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "Velmora/missions/MissionText.h"
#include "Velmora/missions/Scenario.h"
#include "platform/NumericCast.h"
#include "platform/ByteIO.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"

namespace {

// Reads the old binary mission layout and hands its content to a Scenario as entities, goals,
// labels and header fields. Bytes are first parsed into OldPlatform and OldGoal, because goal
// targets and the player's number can be settled only once the platforms and goals are known.
// Platforms are then delivered as entities numbered from 1 in file order, and goals follow,
// referring to those numbers. A mapping table turns old platform names into database records and
// old target types into names. Damaged input stops the reading, but what was read before that
// point is still delivered.
constexpr size_t kPlatformBytes = 192;
// Two doubles and two 32-bit integers: 8 + 8 + 4 + 4.
constexpr size_t kWaypointBytes = 24;
// The fixed part of a goal, without the two texts and the children that follow it. It is thus also
// the least a goal can take, which lets a count be checked before reading.
constexpr size_t kGoalBytes = 140;
// Bounds the recursion of ReadOldGoals, so nesting in a file cannot exhaust the stack. The top
// list has depth 0.
constexpr int kMaxGoalDepth = 32;
// Old radii are in metres; goals keep nautical miles of 2,000 yards.
constexpr double kRadiusScale = 1.0936 * 0.0005;

struct OldPlatform {
    double x = 0, y = 0;
    int32_t kind = 0, side = 0, tactic = 0, course = 0, depth = 0, speed = 0;
    std::string name;
    // Offsets from the platform's own position, made absolute when the entity is built.
    double box[4] = {};
    // Ids of top-level goals that have this platform as target; 0 or less means none.
    int32_t goal1 = 0, goal2 = 0;
    bool randomBox = false;
    // Full extents, centred on the platform's position.
    double randomWidth = 0, randomHeight = 0;
    struct Waypoint {
        double x = 0, y = 0;
        int32_t depth = 0, speed = 0;
    };
    std::vector<Waypoint> waypoints;
};

struct OldGoal {
    // The target is not in the goal's record: it stays -1 until a platform names the goal's id,
    // then holds that platform's number counted from 1.
    int32_t id = 0, kind = 0, depthBand = 0, targetType = 0, target = -1, points = 0, critical = 0;
    std::string name, description;
    double x = 0, y = 0, radius = 0, size1 = 0, size2 = 0, start = 0, end = 0;
    std::vector<OldGoal> children;
};

// Old values 9, 8, 4 and 5 become 0 to 3, the tactics for which the importer also carries a box
// over. Values without a case become 12.
int32_t TranslateTactic(int32_t old)
{
    switch (old) {
    case 2: return 7;
    case 3: return 6;
    case 4: return 2;
    case 5: return 3;
    case 6: return 8;
    case 7: return 4;
    case 8: return 1;
    case 9: return 0;
    case 19: return 5;
    default: return 12;
    }
}

// Several old kinds fall together: 4 and 5 both give 6, and 1 and 6 both give 1. Old kind 6, the
// player, is therefore told apart later by the old value and not by this result.
int32_t TranslateKind(int32_t old)
{
    static constexpr int32_t kKinds[8] = {15, 1, 2, 3, 6, 6, 1, 15};
    return old >= 0 && old < 8 ? kKinds[old] : 15;
}

// A text of 32-bit length whose last byte is its terminator; false past the end.
bool ReadOldText(platform::ByteReader& in, std::string& out)
{
    // The length is checked against the bytes left before anything is taken, so a wild count fails
    // here.
    const uint32_t count = in.U32();
    if (!in.Ok() || count > in.Remaining())
        return false;
    const uint8_t* p = in.Take(count);
    size_t len = 0;
    // The text ends at its first zero byte even when the count runs further, while the reader
    // still moves past all counted bytes. A count of 6 over "Sub", a zero and two more bytes gives
    // "Sub".
    while (len < count && p[len] != 0)
        ++len;
    out.assign(reinterpret_cast<const char*>(p), len);
    return true;
}

// The goal list at the reader: count, then each goal with its own children. False when it ran out.
bool ReadOldGoals(platform::ByteReader& in, std::vector<OldGoal>& out, int depth, int32_t& largestId)
{
    const uint32_t count = in.U32();
    // Dividing the bytes left avoids the overflow that multiplying count by the goal size could
    // bring.
    if (!in.Ok() || depth > kMaxGoalDepth || count > in.Remaining() / kGoalBytes)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = in.Position();
        OldGoal g;
        g.id = in.I32();
        g.name = in.FixedString(44);
        g.kind = in.I32();
        in.Skip(4);
        g.x = in.F64();
        g.y = in.F64();
        g.depthBand = in.I32();
        g.targetType = in.I32();
        g.radius = in.F64();
        g.size1 = in.F64();
        g.size2 = in.F64();
        in.Skip(8);
        g.start = in.F64();
        g.end = in.F64();
        g.points = in.I32();
        in.Skip(4);
        g.critical = in.I32();
        // Pins the reader to the end of the fixed part, whatever the field reads above add up to.
        if (!in.Ok() || !in.Seek(at + kGoalBytes))
            return false;
        // Id 0 is the next free one.
        if (g.id == 0)
            g.id = largestId + 1;
        // The largest id is shared through the whole recursion, and a parent takes its id before
        // its children are read. Ids 5, 0 and a child with 0 thus become 5, 6 and 7.
        largestId = std::max(largestId, g.id);
        std::string data;
        // The second text is read only to move past it; its content is not kept.
        if (!ReadOldText(in, g.description) || !ReadOldText(in, data))
            return false;
        const int32_t hasChildren = in.I32();
        if (!in.Ok())
            return false;
        // A positive value announces a nested list, which begins with its own count.
        const bool childrenRead = hasChildren <= 0 || ReadOldGoals(in, g.children, depth + 1, largestId);
        // Stored before the failure is reported, so a goal whose child list breaks off keeps the
        // children read so far. A goal that fails in its own fields or texts is not stored.
        out.push_back(std::move(g));
        if (!childrenRead)
            return false;
    }
    return true;
}

// Carries what goal delivery needs from the platforms. The platforms and playerHull must be filled
// before DeliverGoal is called, and the scenario and mapping must outlive this object, as it holds
// references.
class LegacyImport {
public:
    LegacyImport(Scenario& s, const LegacyMapping& m) : scenario(s), mapping(m) {}

    // The HULLID of the first old platform named as the mapping names the type; -1 when none.
    int32_t PlatformForType(int32_t type) const
    {
        // Row order goes before platform order. If rows A and B both have the type and the file
        // lists platform B, then A, the answer is 2, the number of A.
        for (const auto& row : mapping.rows)
            if (row.type == type)
                for (size_t i = 0; i < platforms.size(); ++i)
                    if (platform::EqualsNoCase(platforms[i].name, row.name))
                        return static_cast<int32_t>(i + 1);
        return -1;
    }

    // Numbers goals parent first but hands them over children first, since the counter is taken
    // before the recursion and OnGoal runs after it. A goal with two children gets 0, the children
    // 1 and 2, and the scenario receives 1, 2, 0. The old ids are not carried over.
    void DeliverGoal(const OldGoal& old, int32_t parentId, int32_t& number)
    {
        auto goal = std::make_unique<ScenarioGoal>();
        const int32_t id = number++;
        goal->id = id;
        goal->parentGoalId = parentId;
        // Cuts the name to the size of the field and always terminates it.
        std::snprintf(goal->name, sizeof goal->name, "%s", old.name.c_str());
        goal->x = old.x;
        goal->y = old.y;
        goal->startTime = old.start;
        goal->endTime = old.end;
        goal->points = old.points;
        goal->critical = old.critical == 1;
        goal->description.Set(old.description);
        // A goal without a radius but with two positive sizes takes the larger one: sizes 1000 and
        // 400 give 1000, which the scale turns into 0.5468.
        const double radius = old.radius == 0 && old.size1 > 0 && old.size2 > 0 ? std::max(old.size1, old.size2) : old.radius;
        goal->radius = radius * kRadiusScale;
        goal->maxSpeed = -1;
        // Clamping first keeps the value inside the 32-bit range.
        goal->reserved1[0] = platform::ToInt32(std::clamp(old.size1, -2e9, 2e9)); // a NaN size gives 0
        goal->reserved1[1] = platform::ToInt32(std::clamp(old.size2, -2e9, 2e9));
        // Minimum and maximum depth by band. Bands not listed, such as 5 and 6, leave the depths
        // the new goal was created with.
        static const std::map<int32_t, std::pair<double, double>> kBands = {
            {0, {-1, -1}}, {10, {-1, -1}}, {1, {0, 500}}, {2, {500, 2000}}, {3, {0, 68}}, {4, {68, 2000}}, {7, {0, 150}}, {8, {0, 100}}, {9, {0, 40}}};
        if (auto band = kBands.find(old.depthBand); band != kBands.end()) {
            goal->minDepth = band->second.first;
            goal->maxDepth = band->second.second;
        }
        const std::string target = std::to_string(old.target), player = std::to_string(playerHull);
        switch (old.kind) {
        case 1:
            goal->goalType = 2;
            // Stays -1 when no platform named this goal.
            goal->attachedTarget = old.target;
            break;
        case 2:
        case 8:
            goal->goalType = 0;
            goal->attachedObject = PlatformForType(old.targetType);
            // Kind 8 is kind 2 with the added demand that the speed be 0.
            if (old.kind == 8)
                goal->maxSpeed = 0;
            break;
        case 4:
            goal->goalType = 1;
            goal->action = 2;
            goal->attachedObject = PlatformForType(old.targetType);
            break;
        case 6:
            goal->goalType = 3;
            // The old kinds without a direct goal type become script text. With target 3 this
            // reads "IF ( Detect 3 ) then GoalTriggered ENDIF".
            goal->expression.Set(PutInPlaces("IF ( Detect %s ) then GoalTriggered ENDIF", {target}));
            break;
        case 7:
            goal->goalType = 3;
            // The order of the list matters: the target fills the first place, the player's number
            // the second.
            goal->expression.Set(PutInPlaces("IF ( CounterDetect  %s %s ) then GoalTriggered ENDIF", {target, player}));
            break;
        case 20:
            goal->goalType = 3;
            goal->expression.Set(PutInPlaces("IF ( Attack  %s %s ) then GoalTriggered ENDIF", {target, player}));
            break;
        case 9:
            goal->goalType = 3;
            goal->expression.Set(PutInPlaces("IF not ( PlatformDamage  %s == 100 ) then GoalTriggered ENDIF", {target}));
            break;
        // Other kinds keep the new goal's type but are still delivered with their name, place,
        // times and children.
        default: break;
        }
        for (const OldGoal& child : old.children)
            DeliverGoal(child, id, number);
        scenario.OnGoal(std::move(goal));
    }

    Scenario& scenario;
    const LegacyMapping& mapping;
    std::vector<OldPlatform> platforms;
    // Number of the first platform of old kind 6, counted from 1; -1 while there is none.
    int32_t playerHull = -1;
};

} // namespace

// Expects a row count on the first line, then lines of name, record and type parted by commas.
// "Haldor,100,3" gives record 100 and type 3. An empty text, or a first line that is no number,
// yields no rows.
LegacyMapping ParseLegacyMapping(std::string_view text)
{
    LegacyMapping out;
    size_t at = 0;
    auto nextLine = [&](std::string& line) {
        if (at >= text.size())
            return false;
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        line.assign(text.substr(at, end - at));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Steps over the line feed. After a last line without one, this lands past the end and the
        // next call returns false.
        at = end + 1;
        return true;
    };
    std::string line;
    if (!nextLine(line))
        return out;
    const long count = std::strtol(line.c_str(), nullptr, 10);
    for (long i = 0; i < count && nextLine(line); ++i) {
        const size_t c1 = line.find(','), c2 = c1 == std::string::npos ? c1 : line.find(',', c1 + 1);
        // Lines with fewer than two commas or an empty name are skipped, yet they use up one of
        // the announced rows.
        if (c2 == std::string::npos || c1 == 0)
            continue;
        LegacyMapping::Row row;
        row.name = line.substr(0, std::min<size_t>(c1, 255));
        row.record = static_cast<int32_t>(std::strtol(line.c_str() + c1 + 1, nullptr, 10));
        row.type = static_cast<int32_t>(std::strtol(line.c_str() + c2 + 1, nullptr, 10));
        out.rows.push_back(std::move(row));
    }
    return out;
}

// Returns true even for damaged bytes. A failure in the header or platforms leaves out the goals,
// while platforms completed before it are still delivered.
bool ImportLegacyMissionBytes(Scenario& scenario, const std::vector<uint8_t>& bytes, const LegacyMapping& mapping)
{
    LegacyImport import(scenario, mapping);
    platform::ByteReader in(bytes);
    // Texts 0, 1, 3 and 4 go to the scenario. Text 2 is read because the others can be reached
    // only in sequence.
    std::string texts[5];
    bool ok = true;
    for (std::string& t : texts)
        ok = ok && ReadOldText(in, t);
    // The fixed header is 56 bytes: two doubles, then 4 + 20 + 12 + 4.
    if (ok && in.Remaining() >= 56) {
        scenario.latitude = in.F64();
        scenario.longitude = in.F64();
        scenario.timeOfDay = in.I32();
        in.Skip(20);
        scenario.seaState = in.I32();
        scenario.ssp = in.I32();
        scenario.bottomType = in.I32();
        in.Skip(4);
        scenario.description.Set(texts[0]);
        scenario.missionTitle.Set(texts[1]);
        scenario.intelMessage.Set(texts[3]);
        scenario.taskingMessage.Set(texts[4]);
        // Called once latitude and longitude hold their new values.
        scenario.OnLatLong();
    } else {
        ok = false;
    }
    // Platforms.
    const uint32_t platformCount = ok ? in.U32() : 0;
    // The count itself is not trusted for any allocation; the size check inside ends the loop when
    // the bytes run out.
    for (uint32_t i = 0; ok && in.Ok() && i < platformCount; ++i) {
        const size_t at = in.Position();
        // A platform record begins with its own size, so any other value means the reader is no
        // longer at a record.
        if (in.Remaining() < kPlatformBytes || in.I32() != static_cast<int32_t>(kPlatformBytes)) {
            ok = false;
            break;
        }
        OldPlatform p;
        in.Seek(at + 8);
        p.x = in.F64();
        p.y = in.F64();
        p.kind = in.I32();
        p.side = in.I32();
        p.name = in.FixedString(36);
        p.tactic = in.I32();
        p.course = in.I32();
        p.depth = in.I32();
        p.speed = in.I32();
        in.Seek(at + 88);
        for (double& v : p.box)
            v = in.F64();
        in.Seek(at + 128);
        const uint32_t waypoints = in.U32();
        in.Seek(at + 144);
        p.goal1 = in.I32();
        p.goal2 = in.I32();
        p.randomBox = in.I32() != 0;
        in.Skip(4);
        p.randomWidth = in.F64();
        p.randomHeight = in.F64();
        in.Seek(at + kPlatformBytes);
        // Waypoints follow the fixed record, so their count is checked against what is left after
        // it.
        if (!in.Ok() || waypoints > in.Remaining() / kWaypointBytes) {
            ok = false;
            break;
        }
        for (uint32_t w = 0; w < waypoints; ++w) {
            OldPlatform::Waypoint wp;
            wp.x = in.F64();
            wp.y = in.F64();
            // Depths are stored as positive numbers, so -120 becomes 120. The lower bound keeps
            // the smallest 32-bit integer away from abs, whose result would not fit.
            wp.depth = std::abs(std::max(in.I32(), -0x7FFFFFFF));
            wp.speed = in.I32();
            // A first waypoint on the platform's own position is just its start, so it is dropped.
            // Only an exact match counts.
            if (w == 0 && wp.x == p.x && wp.y == p.y)
                continue;
            p.waypoints.push_back(wp);
        }
        import.platforms.push_back(std::move(p));
    }
    // Goals, then their targets from the platforms that name them.
    std::vector<OldGoal> goals;
    int32_t largestId = 0;
    // The result is not needed: goals read before a failure are already in the list and are used.
    if (ok)
        ReadOldGoals(in, goals, 0, largestId);
    // Must come before the goals are delivered, as their expressions embed the target number. Only
    // the top-level list is searched, and when several platforms name one goal the last in file
    // order wins.
    for (size_t i = 0; i < import.platforms.size(); ++i)
        for (int32_t goalId : {import.platforms[i].goal1, import.platforms[i].goal2})
            if (goalId > 0)
                for (OldGoal& g : goals)
                    if (g.id == goalId)
                        g.target = static_cast<int32_t>(i + 1);
    for (size_t i = 0; i < import.platforms.size(); ++i)
        if (import.platforms[i].kind == 6 && import.playerHull < 0)
            import.playerHull = static_cast<int32_t>(i + 1);
    // The platforms as entities, numbered from 1 in file order.
    for (size_t i = 0; i < import.platforms.size(); ++i) {
        const OldPlatform& p = import.platforms[i];
        auto e = std::make_unique<ScenarioEntity>();
        // The same count from 1 that goal targets, PlatformForType and playerHull use; changing
        // one means changing all.
        e->hullId = static_cast<int32_t>(i + 1);
        e->x = p.x;
        e->y = p.y;
        e->alliance = p.side;
        e->course = p.course;
        e->z = p.depth;
        e->speed = p.speed;
        e->group = -1;
        e->prob = 100;
        e->points = 100;
        e->tactic = TranslateTactic(p.tactic);
        // A platform at x 500 with offsets -100 and 100 gets a box from 400 to 600. For other
        // tactics, -1 in the first element stands for no box.
        if (e->tactic >= 0 && e->tactic <= 3) {
            e->box[0] = p.box[0] + p.x;
            e->box[1] = p.box[1] + p.y;
            e->box[2] = p.box[2] + p.x;
            e->box[3] = p.box[3] + p.y;
        } else {
            e->box[0] = -1;
        }
        if (p.randomBox) {
            // Half the extent to either side: x 1000 with width 200 gives 900 to 1100.
            e->randomStartBox[0] = p.x - p.randomWidth / 2;
            e->randomStartBox[1] = p.y - p.randomHeight / 2;
            e->randomStartBox[2] = p.x + p.randomWidth / 2;
            e->randomStartBox[3] = p.y + p.randomHeight / 2;
        } else {
            e->randomStartBox[0] = -1;
        }
        e->entityRecord = -1;
        // The first row wins, and unlike in PlatformForType the name must match in case.
        for (const auto& row : mapping.rows)
            if (row.name == p.name) {
                e->entityRecord = row.record;
                break;
            }
        // An unmapped platform leaves a label at its position and is still delivered, with record
        // -1.
        if (e->entityRecord == -1) {
            const char* format = MissionTextOf(1303);
            const std::string label = PutInPlaces(format && *format ? format : "Unknown platform %s", {p.name});
            scenario.AddTextLabel(label.c_str(), p.x, p.y);
        }
        e->kind = TranslateKind(p.kind);
        // Tests the old kind, because the translated one no longer sets the player apart.
        if (p.kind == 6)
            e->hasStationInterface = 1;
        for (const OldPlatform::Waypoint& wp : p.waypoints) {
            auto copy = std::make_unique<ScenarioWaypoint>();
            copy->x = wp.x;
            copy->y = wp.y;
            copy->depth = wp.depth;
            copy->speed = wp.speed;
            copy->tactic = 11;
            copy->box[0] = -1;
            copy->duration = 0;
            // Ownership passes from the smart pointer to the entity's waypoint list.
            e->waypoints.Append(copy.release());
        }
        scenario.OnEntity(std::move(e));
    }
    // One counter runs through all top-level goals and their children, so numbers do not repeat.
    // The -1 marks a goal without a parent.
    int32_t number = 0;
    for (const OldGoal& g : goals)
        import.DeliverGoal(g, -1, number);
    scenario.version = 2;
    return true;
}

bool ImportLegacyMissionFile(Scenario& scenario, const char* path, const std::string& databaseFolder)
{
    LegacyMapping mapping;
    std::vector<uint8_t> text;
    // The mapping file is optional. Without it the table is empty, so platforms arrive with record
    // -1 and a label. Reading is limited to 4 MiB.
    if (platform::ReadWholeFile(platform::JoinPath(databaseFolder, "K7VMapping.csv"), text, size_t(4) << 20))
        mapping = ParseLegacyMapping(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    std::vector<uint8_t> bytes;
    // With no path or an unreadable mission the scenario is left untouched, and the result is
    // still true.
    if (!path || !platform::ReadWholeFile(path, bytes, Scenario::kMaxFileBytes))
        return true;
    return ImportLegacyMissionBytes(scenario, bytes, mapping);
}
