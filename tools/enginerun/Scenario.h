// Scenario files of enginerun: the database classes, the units and orders of a mission, the sea
// and its islands, and the game's messages at given times, as lines of words.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ScenarioIsland {
    double x = 0, y = 0, radius = 0, height = 0, shelf = 0;
};

// A database class: one of the ready-made ones with Object record fields set by name.
struct ScenarioClass {
    std::string name;
    std::string base; // frigate, submarine, torpedo, aircraft
    std::vector<std::pair<std::string, double>> fields;
    std::string doctrine;
    std::vector<std::string> sensors; // names of sensor lines, in mount order
    bool sensorsGiven = false;        // sensors= replaces the base's (none: no sensors)
    std::vector<std::string> launchers; // names of launcher lines, in slot order
    bool launchersGiven = false;        // launchers= replaces the base's (none: no launchers)
    std::vector<std::string> airstrips; // names of airstrip lines
    bool airstripsGiven = false;        // airstrips= replaces the base's (none: no airstrips)
};

// An Airstrip record: capability flags and six points in the host's frame.
struct ScenarioAirstrip {
    std::string name;
    int32_t caps = 0x2;
    double points[6][3] = {{0, -50, 10}, {0, -45, 10}, {0, -40, 10}, {0, -35, 10}, {0, -50, 10}, {0, 50, 10}};
};

// A Launcher record; its weapons are classes named before it.
struct ScenarioLauncher {
    std::string name;
    std::vector<std::string> weapons; // at most four
    int32_t stores = 1;
    std::vector<int32_t> stock; // per weapon; the store count when not given
    int32_t reserve = 0, rate = 4, reload = 60, arc = 180, train = 0, guided = 2, rows = 1, columns = 0;
    int32_t flags = 0; // a mount that trains
};

// A Sensor record.
struct ScenarioSensor {
    std::string name;
    int32_t kind = 0, intercept = 0, sweep = 5;
    std::vector<int32_t> ranges, values;
    int32_t ownSpeed = 0, top = 30000, bottom = -30000, low = 0, high = 0, threshold = 0;
    int32_t flags = 0x1, bearing = 0, arc = 0, accuracy = 0;
    double mount[3] = {0, 0, 0};
    double beam = 0, step = 0;
};

// The ocean values the game hands over (its defaults).
struct ScenarioOcean {
    double ambient = 15.0;
    int32_t seaState = 3, propagation = 1, loss = 2;
    double layer = 0;
};

struct ScenarioPlatform {
    int32_t id = 0;
    std::string className;
    int side = 0;
    double x = 0, y = 0, depthFeet = 0;
    int speed = 0, heading = 0;
    int32_t flags = 0x40;
    int32_t guide = -1;
    std::string doctrine;
    int32_t host = -1;  // created aboard this host (its start mode 2)
    double launch = 0;  // with a host: the launch time, 0 none
    int32_t alert = -1; // with a host: its readiness state at the start
    int32_t routeKind = 0; // the kind every point of its route takes when it is activated
};

struct ScenarioOrder {
    int32_t id = 0, number = 0;
    double x = 0, y = 0, depthFeet = 0;
    int speed = 0, kind = 11, parent = 0;
    bool final = false;
    double area[4] = {}; // a search area's corners; none while the first is 0
};

// An air traffic flow: the game's messages 16 and 17 at its first time.
struct ScenarioFlow {
    int32_t id = 0;
    std::vector<std::string> classes;
    int32_t rate = 0, count = 100, host = -1;
    double first = 0;
    double start[4] = {}, end[4] = {};
    int32_t low = 5000, high = 20000; // feet
};

// A game message at a time of the run.
struct ScenarioEvent {
    double time = 0;
    enum Kind { Platform, Order, Remove, Hit, Command, Transient, Steer, Stop, Fire, User, Alert, Flow, SensorSwitch } kind = Stop;
    ScenarioPlatform platform;
    ScenarioOrder order;
    int32_t id = 0;
    int32_t target = 0;    // fire: the target platform
    int32_t level = 0;     // hit level, transient level
    int32_t channel = 0;   // command channel, transient id
    double value = 0;      // command value, transient duration
    double duration = -1;  // command duration
    // steer: the orders given, as a doctrine gives them
    bool hasCourse = false, hasSpeed = false, hasDepth = false;
    double course = 0, speed = 0, depth = 0;
    // user: the command (word or code), the point when given, the weapon class ("" none);
    // target -1 none
    std::string command, weapon;
    bool hasPoint = false;
    double x = 0, y = 0;
    // sensor: the index of its sensor line, on (level 1) or off, the sweep interval (value) and
    // the place of a sensor put down where it stays
    int32_t sensor = -1;
    int32_t at[3] = {};
    int line = 0;
};

struct Scenario {
    int32_t seed = 1;
    int32_t idBase = 4000, blockCount = 8, blockSize = 2000;
    double seaDepth = 2000;
    std::string database; // the folder that holds Doctrine/, as written (relative to the scenario)
    std::vector<ScenarioIsland> islands;
    std::vector<std::pair<int, int>> alliances;
    std::vector<int> humanSides; // sides the game plays: no side update
    std::vector<ScenarioSensor> sensors;
    std::vector<ScenarioLauncher> launchers;
    std::vector<ScenarioAirstrip> airstrips;
    std::vector<ScenarioFlow> flows;
    std::vector<std::pair<std::string, int32_t>> settings; // engine settings by field name
    ScenarioOcean ocean;
    std::vector<ScenarioClass> classes;
    std::vector<ScenarioPlatform> platforms;
    std::vector<ScenarioOrder> orders;
    std::vector<ScenarioEvent> events; // in time order
};

// Parses a whole scenario. False with "line: reason" in error for the first bad line.
bool ReadScenario(const std::string& text, Scenario& out, std::string& error);
