// simrun against the real engine on the sample install: every platform ordered to a speed moves,
// the output has its header and end lines, and bad arguments are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/ToolTesting.h"

namespace {

// On the stepped clock: the same lines on any machine, without waiting on real time.
ProgramResult RunSimrun(const std::string& args)
{
    // The steps reach the program through a shell, so single quotes in args keep a mast name with
    // spaces in one argument. args comes after the fixed options, and simrun lets a repeated
    // option overwrite the earlier value. Stderr is dropped, so a test that needs an error text
    // must build its own command line.
    return RunCommandLine(std::string(SIMRUN_PROGRAM) + " --root " SIMRUN_SAMPLE " --fixed-step 50 " + args + " 2>/dev/null");
}

// Positions are in metres. knots is the mirror's speed column, which simrun computes with a
// nautical mile of 2000 yards, so tests turn it back into metres per second with 2000 * 0.9144 /
// 3600. heading has a default because some tests fill in just the first three fields.
struct Row {
    double x, y, knots;
    double heading = 0;
};

TEST(Simrun, ShipsOrderedToASpeedMove)
{
    // With --every equal to --seconds the mirror is printed twice, at 0 and at 120.
    const ProgramResult r = RunSimrun("--mission Keldran.ms --seconds 120 --every 120 --compression 64");
    ASSERT_EQ(r.status, 0) << r.out;
    std::istringstream lines(r.out);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "# simrun Keldran.ms seed 1 hull 1");
    std::map<int, Row> start, end;
    std::string last;
    while (std::getline(lines, line)) {
        last = line;
        double t, x, y, z, heading, knots;
        int id, record, side;
        // Nine conversions succeed on a mirror line alone: the header and END lines fail at the
        // first number. The quoted platform name at the end stays unread. Comparing t with 0.0 is
        // exact because simrun prints the scheduled report time, not the time of the frame.
        if (std::sscanf(line.c_str(), "%lf %d %d %d %lf %lf %lf %lf %lf", &t, &id, &record, &side, &x, &y, &z, &heading,
                        &knots) == 9)
            (t == 0.0 ? start : end)[id] = {x, y, knots};
    }
    EXPECT_EQ(last.rfind("END ", 0), 0u) << last;
    ASSERT_GE(start.size(), 2u) << r.out;
    EXPECT_EQ(start.size(), end.size());
    EXPECT_EQ(start.count(1), 1u) << "the player's boat";
    for (const auto& [id, s] : start) {
        const double moved = std::hypot(end[id].x - s.x, end[id].y - s.y);
        // A 10 knot ship covers 10 * 1828.8 / 3600 = 5.08 m/s, or 609.6 m in 120 s, and must end
        // at least 304.8 m from its start. The distance is a straight line, so half leaves room
        // for a turn or a change of speed. A platform that starts at 0 knots has a limit of 0 and
        // passes.
        EXPECT_GE(moved, 0.5 * s.knots * 2000.0 * 0.9144 / 3600.0 * 120.0) << "platform " << id;
    }
}

TEST(Simrun, TheFrigatesHelicopterLiftsOffAtItsLaunchTimeAndFliesAway)
{
    // Sighting: Brenn (130) carries the Kestrel (160), launched at 60 s with a point to fly.
    const ProgramResult r = RunSimrun("--mission Sighting.ms --seconds 400 --every 5 --compression 64");
    ASSERT_EQ(r.status, 0) << r.out;
    std::istringstream lines(r.out);
    std::string line;
    std::map<double, Row> frigate, helo;
    std::map<double, double> heloHeight;
    while (std::getline(lines, line)) {
        double t, x, y, z, heading, knots;
        int id, record, side;
        if (std::sscanf(line.c_str(), "%lf %d %d %d %lf %lf %lf %lf %lf", &t, &id, &record, &side, &x, &y, &z, &heading,
                        &knots) != 9)
            continue;
        if (id == 130)
            frigate[t] = {x, y, knots};
        if (id == 160) {
            helo[t] = {x, y, knots};
            heloHeight[t] = z;
        }
    }
    ASSERT_FALSE(helo.empty()) << r.out;
    // The map is sorted by time, so its first key is the first report that lists the helicopter.
    // Reports are 5 s apart, which makes this time coarser than the moment it really appeared.
    const double first = helo.begin()->first;
    EXPECT_GE(first, 60.0) << "not before its launch time";
    EXPECT_LE(first, 125.0);
    // Both maps are keyed by the time parsed from the same printed text, so an exact lookup with a
    // double works here. Without this check, the [] below would insert a frigate at 0, 0 and
    // measure the distance from there.
    ASSERT_EQ(frigate.count(first), 1u);
    EXPECT_LT(std::hypot(helo[first].x - frigate[first].x, helo[first].y - frigate[first].y), 200.0) << "off her deck";
    bool away = false;
    // Distance and height must both hold in the same report. Times at which the frigate is not
    // listed are passed over, which also keeps frigate[t] from adding an empty row.
    for (const auto& [t, h] : helo)
        if (t <= first + 300 && frigate.count(t))
            away = away || (std::hypot(h.x - frigate[t].x, h.y - frigate[t].y) > 500 && heloHeight[t] > 30);
    EXPECT_TRUE(away) << "more than 500 m out and above 30 m within 300 s";
}

// The refusal is printed to stderr, which RunSimrun throws away, so the first run builds its own
// command line with 2>&1. Status 1 tells this refusal from a bad argument, which gives 2.
TEST(Simrun, OnlyAPlatformWithAStationListIsPlayed)
{
    // Hull 5 of Keldran is a merchant marked drivable; its class has no crew stations.
    const ProgramResult refused = RunCommandLine(std::string(SIMRUN_PROGRAM) + " --root " SIMRUN_SAMPLE
                                                 " --mission Keldran.ms --hull 5 --seconds 1 2>&1");
    EXPECT_EQ(refused.status, 1) << refused.out;
    EXPECT_NE(refused.out.find("Keldran.ms has no playable platform with hull 5"), std::string::npos) << refused.out;
    // simrun prints its header after the platforms are loaded and the simulation has started, so a
    // missing header shows that it stopped before that point.
    EXPECT_EQ(refused.out.find("# simrun"), std::string::npos) << "nothing was played";
    const ProgramResult played = RunSimrun("--mission Keldran.ms --hull 1 --seconds 1 --every 1");
    ASSERT_EQ(played.status, 0) << played.out;
    EXPECT_EQ(played.out.rfind("# simrun Keldran.ms seed 1 hull 1\n", 0), 0u) << played.out;
}

// With --messages the engine's records reach the output as the dispatcher receives them, in
// enginerun's form, beside the mirror lines: the escort's radar switching on among them.
TEST(Simrun, MessagesShowWhatTheDispatcherReceives)
{
    const ProgramResult r = RunSimrun("--mission Corran.ms --seconds 10 --every 10 --compression 64 --messages");
    ASSERT_EQ(r.status, 0) << r.out;
    std::istringstream lines(r.out);
    std::string line;
    int sensorOn = 0, mirror = 0, platformInfo = 0;
    while (std::getline(lines, line)) {
        double t;
        int type, id, sensor;
        char name[32];
        // A mirror line also begins with two numbers and a word, but its fourth column is a bare
        // number and fails on the literal id=, so it goes to the other branch. The width 31 leaves
        // room in name for the terminating zero.
        if (std::sscanf(line.c_str(), "%lf %d %31s id=%d", &t, &type, name, &id) == 4) {
            platformInfo += type == 23 && std::string(name) == "PlatformInfo";
            // The starred conversions are read but not counted, so a result of 1 means that the
            // sensor number was found. The on flag is then tested as the last five characters of
            // the line.
            if (type == 35 && std::sscanf(line.c_str(), "%*f 35 SensorState id=%*d sensor=%d", &sensor) == 1 &&
                line.size() > 5 && line.compare(line.size() - 5, 5, " on=1") == 0)
                ++sensorOn;
        } else if (line.rfind("10.0 ", 0) == 0) {
            ++mirror;
        }
    }
    EXPECT_GE(sensorOn, 1) << r.out;
    EXPECT_GE(platformInfo, 1) << r.out;
    EXPECT_GE(mirror, 2) << r.out;
    // The same mission without the option is the counter-check: the record names must come from
    // --messages and not from the normal output.
    const ProgramResult quiet = RunSimrun("--mission Corran.ms --seconds 10 --every 10 --compression 64");
    EXPECT_EQ(quiet.out.find("SensorState"), std::string::npos);
}

// One report of --sensors with the platform lines of the same time.
struct SensorSnapshot {
    // Taken from the last platform line before the report, because the sensor lines carry no time
    // of their own. It is right as long as the run uses the same interval for --every and
    // --sensors.
    double t = 0;
    std::map<int, Row> platforms;
    std::map<int, int> unitKinds; // mount -> sensor kind
    struct Contact {
        int mount, target;
        double bearing, range;
    };
    std::vector<Contact> contacts;
    struct MastLine {
        int state;
        double extension, left;
    };
    // Keyed by the database name without its quotes, the same text that a --mast order uses.
    std::map<std::string, MastLine> masts;
    // Whole lines, left for the tests to parse. The profile points come with the first report of a
    // run, so points is empty in the later snapshots.
    std::vector<std::string> ocean, points;
    // The fields follow the column order of a contact line. bearing and range belong to the newest
    // sample, and range is 0 when that sample has none.
    struct Track {
        std::string label;
        int entity;
        char letter;
        int number, slots, samples;
        double bearing, range;
        int solution;
        double firstSeen;
    };
    std::vector<Track> tracks;
};

// The reader depends on the order in which simrun prints within a frame: platforms first, then the
// sensor report, then the contacts. An ssp line opens a new snapshot and takes a copy of the
// platforms read so far, and the lines after it are added to that snapshot.
std::vector<SensorSnapshot> ReadSnapshots(const std::string& out)
{
    std::vector<SensorSnapshot> snaps;
    std::istringstream lines(out);
    std::string line;
    std::map<int, Row> platforms;
    double platformTime = -1;
    while (std::getline(lines, line)) {
        double t, x, y, z, heading, knots;
        int id, record, side;
        if (std::sscanf(line.c_str(), "%lf %d %d %d %lf %lf %lf %lf %lf", &t, &id, &record, &side, &x, &y, &z, &heading,
                        &knots) == 9) {
            // A new time starts a new set, so a platform that has left the mirror does not linger
            // in later snapshots.
            if (t != platformTime)
                platforms.clear();
            platformTime = t;
            platforms[id] = {x, y, knots, heading};
            continue;
        }
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "ssp") {
            snaps.push_back({});
            snaps.back().t = platformTime;
            snaps.back().platforms = platforms;
            snaps.back().ocean.push_back(line);
        } else if (snaps.empty()) {
            // Lines before the first ssp line have no snapshot to go to, and back() on an empty
            // vector would be undefined.
            continue;
        } else if (key == "sspoint") {
            snaps.back().points.push_back(line);
        } else if (key == "unit") {
            int mount = 0, kind = 0;
            words >> mount >> kind;
            snaps.back().unitKinds[mount] = kind;
        } else if (key == "sensor") {
            SensorSnapshot::Contact c{};
            words >> c.mount >> c.target >> c.bearing >> c.range;
            snaps.back().contacts.push_back(c);
        } else if (key == "contact") {
            SensorSnapshot::Track c{};
            words >> c.label >> c.entity >> c.letter >> c.number >> c.slots >> c.samples >> c.bearing >> c.range >>
                c.solution >> c.firstSeen;
            // The stream stays good only if all ten columns were read, so a shortened line adds no
            // half-filled track.
            if (words)
                snaps.back().tracks.push_back(c);
        } else if (key == "mast") {
            // Mast names contain spaces, so the name is cut out between the first and the last
            // quote, and the numbers are read from what follows.
            const size_t a = line.find('"'), b = line.rfind('"');
            SensorSnapshot::MastLine m{};
            std::istringstream rest(line.substr(b + 1));
            rest >> m.state >> m.extension >> m.left;
            snaps.back().masts[line.substr(a + 1, b - a - 1)] = m;
        }
    }
    return snaps;
}

// Swapping the usual atan2 arguments gives a compass bearing, clockwise from north with y pointing
// north. A target 1000 m due west gives atan2(-1000, 0) = -90 degrees, which becomes 270.
double TrueBearing(const Row& from, const Row& to)
{
    double b = std::atan2(to.x - from.x, to.y - from.y) * 57.29577951307855;
    return b < 0 ? b + 360 : b;
}

TEST(SimrunContacts, EveryHeardPlatformIsANumberedContactAtItsBearing)
{
    const ProgramResult r =
        RunSimrun("--mission Keldran.ms --sensors 60 --contacts 60 --every 60 --seconds 1200 --compression 64");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<SensorSnapshot> snaps = ReadSnapshots(r.out);
    // Reports at 0, 60 and so on up to 1200 make 1200 / 60 + 1 = 21.
    ASSERT_EQ(snaps.size(), 21u);
    // Kept across the snapshots, unlike the two sets inside the loop: a platform heard by one kind
    // of sensor must keep the label it first got until the end of the run.
    std::map<std::pair<int, char>, std::string> labels;
    size_t tracks = 0;
    for (const SensorSnapshot& s : snaps) {
        std::set<std::string> seen;
        std::set<int> tracked;
        for (const auto& c : s.tracks) {
            ++tracks;
            char label[8];
            // Letter S with number 7 gives S07. Numbers below ten are padded to two digits.
            std::snprintf(label, sizeof label, "%c%02d", c.letter, c.number);
            EXPECT_EQ(c.label, label);
            EXPECT_TRUE(seen.insert(c.label).second) << c.label << " twice at " << s.t;
            const auto key = std::make_pair(c.entity, c.letter);
            if (labels.count(key)) {
                EXPECT_EQ(labels[key], c.label) << "platform " << c.entity << " at " << s.t;
            }
            labels[key] = c.label;
            ASSERT_EQ(s.platforms.count(c.entity), 1u) << c.entity;
            // A towed array hears from where it trails, its length astern of the boat (the boat
            // holds its course): near contacts bear differently from there.
            Row from = s.platforms.at(1);
            if (c.letter == 'T') {
                double trailing = 0;
                for (const auto& [name, m] : s.masts)
                    if (name.size() > 3 && name.compare(name.size() - 3, 3, " TA") == 0)
                        trailing = std::max(trailing, m.extension);
                // The boat moves along (sin heading, cos heading), so subtracting that vector goes
                // astern. On heading 90 with 700 m of cable out, x falls by 700 and y stays the
                // same.
                from.x -= trailing * std::sin(from.heading * 0.017453292519943295);
                from.y -= trailing * std::cos(from.heading * 0.017453292519943295);
            }
            const double truth = TrueBearing(from, s.platforms.at(c.entity));
            // remainder folds the difference into -180 to 180, so bearings on both sides of north
            // compare correctly: 359 against 1 gives 358, which folds to -2 and counts as 2
            // degrees.
            const double off = std::fabs(std::remainder(c.bearing - truth, 360.0));
            EXPECT_LE(off, 6.0) << c.label << " at " << s.t << ": " << c.bearing << " against " << truth;
            tracked.insert(c.entity);
        }
        // The loop above checks that a listed contact is a real platform. This one checks the
        // other direction: what a sensor unit holds must also have become a contact by the same
        // report.
        for (const auto& c : s.contacts)
            if (c.target != 1) { // the towed array hears its own boat
                EXPECT_EQ(tracked.count(c.target), 1u) << "platform " << c.target << " heard at " << s.t;
            }
    }
    // Without this, a run that lists no contacts at all would skip the checks in the first inner
    // loop and look like a success there.
    EXPECT_GT(tracks, 0u);
}

// A 24-bit bottom-up BMP as simrun writes it: pixel (x, y) as 0xRRGGBB.
struct BmpPicture {
    // The size is not read from the file header, so the test has to set w and h before it calls
    // At.
    int32_t w = 0, h = 0;
    std::vector<uint8_t> bytes;
    uint32_t At(int32_t x, int32_t y) const
    {
        // BMP rows are padded to a multiple of four bytes: 800 pixels take exactly 2400, while 801
        // would take 2403 and be stored as 2404.
        const size_t row = static_cast<size_t>((w * 3 + 3) & ~3);
        // The pixels start after 54 bytes of headers, and the bottom row is stored first, so y = 0
        // is found in the last stored row. x and y must lie inside the picture.
        const uint8_t* p = bytes.data() + 54 + static_cast<size_t>(h - 1 - y) * row + 3 * static_cast<size_t>(x);
        // A pixel is stored as blue, green, red, so the third byte becomes the high part of the
        // result.
        return static_cast<uint32_t>(p[2]) << 16 | p[1] << 8 | p[0];
    }
};

TEST(SimrunContacts, TheMapDrawsTheOwnShipAtTheCentreAndBearingLinesAlongTheirBearings)
{
    const std::string bmp = (std::filesystem::current_path() / "simrun_map.bmp").string();
    const ProgramResult r = RunSimrun("--mission Keldran.ms --contacts 300 --every 300 --seconds 300 --compression 64 --map " + bmp);
    ASSERT_EQ(r.status, 0) << r.out;
    std::istringstream lines(r.out);
    std::string line;
    std::map<std::string, std::pair<int, int>> symbols;
    std::map<std::string, double> bearings;
    struct Line {
        std::string label;
        int ox, oy, ex, ey;
    };
    std::vector<Line> drawn;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key, label;
        words >> key;
        if (key == "symbol") {
            int serial, kind, x, y;
            words >> serial >> kind >> label >> x >> y;
            symbols[kind == 0 ? "own" : label] = {x, y};
        } else if (key == "bearing") {
            Line l;
            words >> l.label >> l.ox >> l.oy >> l.ex >> l.ey;
            drawn.push_back(l);
        } else if (key == "contact") {
            int entity, number, slots, samples;
            char letter;
            double bearing;
            words >> label >> entity >> letter >> number >> slots >> samples >> bearing;
            // Contacts are printed at 0 and at 300, and the later line overwrites the earlier one.
            // What remains are the bearings at the end of the run, when the map is drawn.
            bearings[label] = bearing;
        }
    }
    ASSERT_EQ(symbols.count("own"), 1u) << r.out;
    EXPECT_LE(std::abs(symbols["own"].first - 400), 3);
    EXPECT_LE(std::abs(symbols["own"].second - 300), 3);
    ASSERT_FALSE(drawn.empty()) << r.out;
    std::ifstream in(bmp, std::ios::binary);
    BmpPicture picture;
    picture.bytes.assign(std::istreambuf_iterator<char>(in), {});
    ASSERT_GT(picture.bytes.size(), 54u);
    picture.w = 800;
    picture.h = 600;
    // At a 100 km view 800 pixels wide, 18000 m is 144 pixels.
    for (const Line& l : drawn) {
        // From the sensor: a towed array trails the boat by up to a kilometre (8 pixels).
        EXPECT_LE(std::hypot(l.ox - symbols["own"].first, l.oy - symbols["own"].second), 8.0) << l.label;
        // Screen y grows downwards, so it is negated to make up mean north. A line from (400, 300)
        // to (544, 300) gives atan2(144, 0) = 90 degrees, due east.
        const double along = std::atan2(l.ex - l.ox, -(l.ey - l.oy)) * 57.29577951308232;
        EXPECT_LE(std::fabs(std::remainder(along - bearings[l.label], 360.0)), 2.0) << l.label;
        // A bearing-only line is 18 km long; the wide-aperture array (W) measures range, so its lines end
        // at the contact, inside the view.
        if (l.label[0] != 'W')
            EXPECT_NEAR(std::hypot(l.ex - l.ox, l.ey - l.oy), 144.0, 3.0) << l.label;
        else
            EXPECT_LT(std::hypot(l.ex - l.ox, l.ey - l.oy), 400.0) << l.label;
        int differ = 0, probes = 0;
        // Five probes, from 30 to 70 percent of the line, keep away from the symbols at its ends.
        // The limit of 0.71 still admits the last one when the repeated additions of 0.1 do not
        // give exactly 0.7.
        for (double t = 0.3; t <= 0.71; t += 0.1) {
            const int x = static_cast<int>(std::lround(l.ox + t * (l.ex - l.ox)));
            const int y = static_cast<int>(std::lround(l.oy + t * (l.ey - l.oy)));
            ++probes;
            // The drawn line may pass a pixel beside the rounded point.
            bool drawn = false;
            // The nine pixels around the probe are compared with a pixel 12 to the right and 12
            // down, taken as the background. One difference is enough for the probe to count.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    drawn = drawn || picture.At(x + dx, y + dy) != picture.At(x + 12, y + 12);
            differ += drawn ? 1 : 0;
        }
        EXPECT_EQ(differ, probes) << l.label << ": the line shows over the sea";
    }
}

TEST(SimrunSensors, ContactsAreRealPlatformsAtTheirBearingsAndWithinReach)
{
    const ProgramResult r = RunSimrun("--mission Keldran.ms --sensors 60 --every 60 --seconds 1200 --compression 64");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<SensorSnapshot> snaps = ReadSnapshots(r.out);
    ASSERT_GE(snaps.size(), 20u) << r.out;
    // The last curve range of each mount's sensor; towed arrays trail their length behind.
    const std::map<int, double> reach = {{0, 12000}, {1, 40000}, {2, 20000}, {6, 3000}, {7, 35000 + 740}, {8, 35000 + 740},
                                         {10, 25000}};
    const std::set<int> towed = {7, 8};
    bool heldNearby = false;
    int contacts = 0;
    for (const SensorSnapshot& s : snaps) {
        ASSERT_EQ(s.platforms.count(1), 1u) << "own ship at " << s.t;
        const Row& own = s.platforms.at(1);
        for (const auto& c : s.contacts) {
            ++contacts;
            ASSERT_EQ(s.platforms.count(c.target), 1u) << "mount " << c.mount << " holds " << c.target << " at " << s.t;
            // A platform id of 1 is the boat itself. A towed array may hear it, a mount on the
            // hull may not, and the bearing checks below make no sense for it.
            if (c.target == 1) {
                EXPECT_EQ(towed.count(c.mount), 1u) << "the own ship heard on mount " << c.mount;
                continue;
            }
            const Row& target = s.platforms.at(c.target);
            const double range = std::hypot(target.x - own.x, target.y - own.y);
            if (reach.count(c.mount)) {
                EXPECT_LE(range, reach.at(c.mount) + 100) << "mount " << c.mount << " target " << c.target << " at " << s.t;
            }
            // A towed array measures from its end, up to 731 m astern.
            const double parallax = towed.count(c.mount) && range > 740 ? std::asin(740 / range) * 57.29577951307855 : 0.0;
            // The 540 keeps the value given to fmod positive, and subtracting 180 centres the
            // result on zero: 359 against 1 gives 898, then 178, then -2, so 2 degrees off.
            double off = std::fabs(std::fmod(c.bearing - TrueBearing(own, target) + 540, 360.0) - 180);
            // Bearings are compared from the boat's position, so a towed mount gets the largest
            // angle that 740 m can make at that range. At 10000 m this is asin(0.074), about 4.2
            // degrees, and the limit becomes 10.2.
            EXPECT_LE(off, 6.0 + parallax) << "mount " << c.mount << " target " << c.target << " at " << s.t;
            const auto kind = s.unitKinds.find(c.mount);
            if (range < 15000 && kind != s.unitKinds.end() && kind->second == 7)
                heldNearby = true;
        }
    }
    EXPECT_GT(contacts, 0);
    EXPECT_TRUE(heldNearby) << "no passive mount holds a platform within 15 km";
}

TEST(SimrunSensors, IsothermalProfileAtTheMissionsLatitude)
{
    // A length of 0 still runs one frame, which prints the reports for time 0 before the loop
    // ends, hence exactly one snapshot.
    const ProgramResult r = RunSimrun("--mission Keldran.ms --sensors 60 --every 60 --seconds 0 --compression 64");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<SensorSnapshot> snaps = ReadSnapshots(r.out);
    ASSERT_EQ(snaps.size(), 1u) << r.out;
    int type = 0;
    double layer = 1, bottom = 1, ambient = 0;
    ASSERT_EQ(std::sscanf(snaps[0].ocean[0].c_str(), "ssp %d %lf %lf %lf", &type, &layer, &bottom, &ambient), 4);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(layer, 0.0);
    EXPECT_TRUE(bottom >= -1524.0 && bottom <= 0.0) << bottom;
    EXPECT_EQ(ambient, 35.0);
    ASSERT_EQ(snaps[0].points.size(), 24u);
    for (int i = 0; i < 24; ++i) {
        int index = -1;
        double depth = 0, temperature = 0, speed = 0;
        ASSERT_EQ(std::sscanf(snaps[0].points[static_cast<size_t>(i)].c_str(), "sspoint %d %lf %lf %lf", &index, &depth,
                              &temperature, &speed), 4);
        // Depths are negative downwards. The first five points are 15.24 apart and the rest 30.48:
        // point 4 lies at -60.96, point 5 at -91.44 and point 23 at -640.08.
        const double expected = i <= 4 ? -15.24 * i : -60.96 - 30.48 * (i - 4);
        EXPECT_NEAR(depth, expected, 0.005) << i;
        // With a negative depth the last term adds to the speed, so sound gets faster on the way
        // down: about 1672.22 at the surface and 1673.26 at point 4.
        EXPECT_NEAR(speed, (4700 + 57 * 5.5556 - 0.051 * expected) / 3, 0.01) << i;
    }
}

TEST(SimrunSensors, TowedArrayPaysOutAtTheBoatsSpeed)
{
    const ProgramResult r =
        RunSimrun("--mission Keldran.ms --sensors 10 --every 10 --seconds 300 --compression 64 --mast '10,SSX9 Stbd TA,2'");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<SensorSnapshot> snaps = ReadSnapshots(r.out);
    ASSERT_GE(snaps.size(), 30u);
    // The payout over the whole run out against the boat's speed: one snapshot may catch the cable
    // a step early or late on a loaded machine, the sum over many may not.
    int compared = 0;
    double paid = 0, expected = 0;
    for (size_t i = 0; i + 1 < snaps.size(); ++i) {
        const auto& a = snaps[i].masts.at("SSX9 Stbd TA");
        const auto& b = snaps[i + 1].masts.at("SSX9 Stbd TA");
        // The cable stops at 731, so a pair that ends there would show less payout than the boat
        // has run.
        if (b.extension >= 731.0)
            continue;
        const double step = snaps[i].platforms.at(1).knots * 2000 * 0.9144 / 3600 * (snaps[i + 1].t - snaps[i].t);
        // The wide tolerance accepts anything from 5 m back to twice the step plus 5 m. With a
        // step of 50 m that is -5 to 105, and the sums after the loop do the strict comparison.
        EXPECT_NEAR(b.extension - a.extension, step, step + 5) << "at " << snaps[i].t;
        paid += b.extension - a.extension;
        expected += step;
        ++compared;
    }
    EXPECT_GE(compared, 10);
    EXPECT_NEAR(paid, expected, expected * 0.05 + 5);
    // From the first snapshot after the order on, the cable is out as far as the boat has run.
    double run = 0;
    for (size_t i = 0; i + 1 < snaps.size(); ++i) {
        const auto next = snaps[i + 1].masts.find("SSX9 Stbd TA");
        if (next == snaps[i + 1].masts.end() || next->second.extension >= 731.0)
            break;
        // The order is given for time 10, so distance run before that does not count, and the
        // cable must stay within 5 m of zero until then.
        if (snaps[i].t >= 10)
            run += snaps[i].platforms.at(1).knots * 2000 * 0.9144 / 3600 * (snaps[i + 1].t - snaps[i].t);
        EXPECT_NEAR(next->second.extension, run, run * 0.05 + 5) << "at " << snaps[i + 1].t;
    }
    EXPECT_GT(run, 100) << "the first snapshots were compared";
    // By the end the cable must be fully out and at rest. The subtraction cannot wrap because at
    // least 30 snapshots were required above.
    for (size_t i = snaps.size() - 5; i < snaps.size(); ++i) {
        EXPECT_EQ(snaps[i].masts.at("SSX9 Stbd TA").extension, 731.0) << "at " << snaps[i].t;
        EXPECT_EQ(snaps[i].masts.at("SSX9 Stbd TA").state, 1);
    }
}

TEST(SimrunSensors, StoppedMastHoldsWhereItIs)
{
    const ProgramResult r = RunSimrun("--mission Keldran.ms --sensors 10 --every 10 --seconds 30 --compression 16 "
                                      "--mast '10,SSX9 Snorkel,2' --mast '13,SSX9 Snorkel,0'");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<SensorSnapshot> snaps = ReadSnapshots(r.out);
    ASSERT_EQ(snaps.size(), 4u);
    // Reports come at 0, 10, 20 and 30, so the last two fall after the stop at 13. Three seconds
    // of raising give 1.35, an average of 0.45 a second. simrun passes the ordered time to the
    // mast and not the frame's time, so the result does not depend on where the frames fall.
    for (size_t i = 2; i < 4; ++i) {
        const auto& m = snaps[i].masts.at("SSX9 Snorkel");
        EXPECT_EQ(m.state, 1);
        EXPECT_NEAR(m.extension, 1.35, 0.005);
        EXPECT_EQ(m.left, 0.0);
    }
}

// Status 2 means that the arguments were refused before anything was loaded. Status 1, in the last
// case, means that they were accepted but the mission did not load.
TEST(Simrun, RefusedArguments)
{
    EXPECT_EQ(RunSimrun("--mission Keldran.ms --mast '10,SSX9 Snorkel,2'").status, 2);
    EXPECT_EQ(RunSimrun("--mission Keldran.ms --sensors 10 --mast '10,SSX9 Snorkel'").status, 2);
    // Commands run from 0 to 3, so 4 is just outside the range.
    EXPECT_EQ(RunSimrun("--mission Keldran.ms --sensors 10 --mast '10,SSX9 Snorkel,4'").status, 2);
    EXPECT_EQ(RunSimrun("").status, 2);
    EXPECT_EQ(RunSimrun("--mission ../Keldran.ms").status, 2);
    EXPECT_EQ(RunSimrun("--mission Keldran.ms --compression 0").status, 2);
    EXPECT_EQ(RunSimrun("--mission Nowhere.ms").status, 1);
}

} // namespace

// The engine plays the sample missions' other sides: a ship of theirs on its way to a route point
// flies its route above the side's tactics, though it hears the player's boat (Brenn in Keldran
// hears Haldor from the start and stays on her way north), and everything else holds its course
// and speed for the first 20 minutes.
TEST(Simrun, SampleMissionsOtherPlatformsHoldCourseAndSpeedOrFlyTheirRoutes)
{
    // simrun waits on the game clock most of the time, so the missions run side by side.
    const struct {
        const char* mission;
        std::set<int> onRoute;
    } missions[] = {{"Keldran.ms", {3}}, {"Corran.ms", {}}};
    // launch::async starts the runs at once on their own threads. The default policy could put a
    // run off until its get call, and they would then run one after another.
    std::vector<std::future<ProgramResult>> runs;
    for (const auto& m : missions)
        runs.push_back(std::async(std::launch::async, RunSimrun, std::string("--mission ") + m.mission + " --seconds 1200 --every 1200 --compression 64"));
    for (size_t m = 0; m < runs.size(); ++m) {
        const char* mission = missions[m].mission;
        const ProgramResult r = runs[m].get();
        ASSERT_EQ(r.status, 0) << mission << r.out;
        struct State {
            double x, y, heading, knots;
        };
        std::map<int, State> start, end;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            double t, x, y, z, heading, knots;
            int id, record, side;
            if (std::sscanf(line.c_str(), "%lf %d %d %d %lf %lf %lf %lf %lf", &t, &id, &record, &side, &x, &y, &z,
                            &heading, &knots) == 9)
                (t == 0.0 ? start : end)[id] = {x, y, heading, knots};
        }
        ASSERT_GE(start.size(), 2u) << mission;
        ASSERT_EQ(end.count(1), 1u) << mission << " the player's boat";
        for (const auto& [id, s] : start) {
            if (id == 1)
                continue; // the player's boat
            // The check has to come first, because end[id] would otherwise create a platform at 0,
            // 0 with no speed.
            ASSERT_EQ(end.count(id), 1u) << mission << " platform " << id << " is gone";
            const State& e = end[id];
            // A platform on its route may drift by up to 15 degrees but must not point within 15
            // degrees of the player's boat. Its speed is not compared, and continue skips the
            // strict checks meant for the others.
            if (missions[m].onRoute.count(id)) {
                // The bearing is left between -180 and 180, because remainder removes full turns:
                // heading 270 against -90 gives 360, which folds to 0.
                const double toPlayer =
                    std::atan2(end[1].x - e.x, end[1].y - e.y) * 57.29577951307855;
                EXPECT_GT(std::fabs(std::remainder(e.heading - toPlayer, 360.0)), 15.0)
                    << mission << " platform " << id << " heads " << e.heading << ", for the player at " << toPlayer;
                EXPECT_LE(std::fabs(std::remainder(e.heading - s.heading, 360.0)), 15.0)
                    << mission << " platform " << id << " left its route";
                continue;
            }
            EXPECT_NEAR(e.heading, s.heading, 0.5) << mission << " platform " << id << " turned";
            EXPECT_NEAR(e.knots, s.knots, 0.5) << mission << " platform " << id << " changed speed";
        }
    }
}
