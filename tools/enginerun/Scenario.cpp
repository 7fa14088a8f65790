// The scenario reader: one statement a line, '#' starts a comment, words separated by blanks,
// options as key=value.
#include "tools/enginerun/Scenario.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "engine/BrinemarkPublic.h"

namespace {

// Turns the text of a scenario into a Scenario. ReadScenario cuts comments, has Split sort the
// words of a line into positional words and key=value options, and passes the result to one
// Parser, whose Statement picks a handler by the first word. Handlers check their values and
// append to the lists of the Scenario, which later lines search by name, so a thing must be
// declared before a line refers to it. The first bad line ends the reading with its number and
// reason; after the last line the events are sorted by time.
constexpr size_t kMaxLines = 100000;
// The limit Add applies to one list at a time: platforms, orders, events, islands and classes may
// each reach it. Sensors, launchers, airstrips and flows have a lower limit of 1000 in their
// handlers.
constexpr size_t kMaxItems = 10000;

// One line taken apart. words[0] is the verb and the values follow in the order written. Options
// lose their order, as the map sorts them by key, and a key given twice keeps its last value.
struct Line {
    std::vector<std::string> words;
    std::map<std::string, std::string> options;
    std::vector<std::string> flags; // bare words after the positional ones, like "final"
};

// Splits at the first '=' of a word, so "a=b=c" is option a with value "b=c", and "x=" is option x
// with an empty value. A word that begins with '=' has no key and stays positional. Extraction
// skips all white space, so a carriage return at the end of a line does no harm.
Line Split(const std::string& text)
{
    Line line;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        const size_t eq = word.find('=');
        if (eq != std::string::npos && eq > 0)
            line.options[word.substr(0, eq)] = word.substr(eq + 1);
        else
            line.words.push_back(word);
    }
    return line;
}

// Takes the whole string or nothing: "12abc", an empty string, "inf" and "nan" are refused, and so
// is a number too large for a double. On failure out is not touched, so a default in it survives.
bool Number(const std::string& s, double& out)
{
    if (s.empty())
        return false;
    // strtod sets errno on a range error but does not clear it on success, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (errno != 0 || end != s.c_str() + s.size() || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// Reads through Number, so a whole value may be written in other ways: "1e3" gives 1000 and "2.0"
// gives 2, while "2.5" is refused. The bounds lo and hi are both allowed. They are tested on the
// double, before the cast, because casting a value outside int32_t is undefined; a double holds
// each int32_t exactly.
bool Integer(const std::string& s, int32_t& out, int32_t lo, int32_t hi)
{
    double v;
    if (!Number(s, v) || v != std::trunc(v) || v < lo || v > hi)
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

// Holds the rules of the statements and writes into a Scenario it does not own. Because names are
// looked up as each line is read, a typical order is weapon classes, then launchers that name
// them, then sensors and airstrips, then the classes that carry these, then platforms.
class Parser {
public:
    explicit Parser(Scenario& s) : m_s(s) {}

    // Handles one line, which must have at least one word. The caller passes an empty why, since
    // Fail keeps text that is already there. Values may go into the Scenario before a later check
    // of the same line fails, so after a false return its contents are not to be used.
    bool Statement(int lineNo, Line& line, std::string& why)
    {
        const std::string& verb = line.words[0];
        // The && binds tighter than the ?:, so Fail runs if either the word count or the number is
        // wrong. Count has then already written its own reason, which stays. The lower bound
        // leaves out the smallest int32_t.
        if (verb == "seed")
            return Count(line, 2, why) && Integer(line.words[1], m_s.seed, -2147483647, 2147483647) ? true : Fail(why, "seed needs a number");
        // The three numbers are stored one after another as they pass, each 0 to 65535. A repeated
        // ini line replaces the earlier values.
        if (verb == "ini")
            return Count(line, 4, why) && Integer(line.words[1], m_s.idBase, 0, 65535) &&
                           Integer(line.words[2], m_s.blockCount, 0, 65535) && Integer(line.words[3], m_s.blockSize, 0, 65535)
                       ? true
                       : Fail(why, "ini needs base, count and size");
        if (verb == "sea")
            return Count(line, 2, why) && Number(line.words[1], m_s.seaDepth) && m_s.seaDepth >= 0 ? true : Fail(why, "sea needs a depth");
        if (verb == "database") {
            if (!Count(line, 2, why))
                return false;
            m_s.database = line.words[1];
            return true;
        }
        if (verb == "island")
            return Island(line, why);
        if (verb == "alliance") {
            int32_t a, b;
            if (!Count(line, 3, why) || !Integer(line.words[1], a, 0, 7) || !Integer(line.words[2], b, 0, 7))
                return Fail(why, "alliance needs two sides 0-7");
            m_s.alliances.push_back({a, b});
            return true;
        }
        if (verb == "human") {
            int32_t side;
            if (!Count(line, 2, why) || !Integer(line.words[1], side, 0, 7))
                return Fail(why, "human needs a side 0-7");
            m_s.humanSides.push_back(side);
            return true;
        }
        if (verb == "class")
            return Class(line, why);
        if (verb == "sensor")
            return Sensor(line, why);
        if (verb == "launcher")
            return Launcher(line, why);
        if (verb == "airstrip")
            return Airstrip(line, why);
        if (verb == "flow")
            return Flow(lineNo, line, why);
        if (verb == "settings")
            return Settings(line, why);
        if (verb == "ocean")
            return Ocean(line, why);
        if (verb == "platform") {
            // The 1 is the index of the word holding the id, right after the verb. At passes 3 to
            // the same function, as its line has "at", a time and the message name in front.
            ScenarioPlatform p;
            if (!Platform(line, 1, p, why))
                return false;
            return Add(m_s.platforms, p, why);
        }
        if (verb == "order") {
            ScenarioOrder o;
            if (!Order(line, 1, o, why))
                return false;
            return Add(m_s.orders, o, why);
        }
        if (verb == "at")
            return At(lineNo, line, why);
        return Fail(why, "unknown statement \"" + verb + "\"");
    }

private:
    // Keeps the first reason, so a precise message from an inner check wins over the general one
    // of its caller. An island line with too few words reports the count, not the list of fields.
    // It returns false so that it can end a condition or a return statement.
    static bool Fail(std::string& why, const std::string& text)
    {
        if (why.empty())
            why = text;
        return false;
    }
    // n includes the verb and the message leaves it out: for sea n is 2, and the text says 1 value
    // is expected. Options are not counted.
    static bool Count(const Line& line, size_t n, std::string& why)
    {
        return line.words.size() == n || Fail(why, "expected " + std::to_string(n - 1) + " values after \"" + line.words[0] + "\"");
    }
    template <typename T>
    static bool Add(std::vector<T>& list, const T& item, std::string& why)
    {
        if (list.size() >= kMaxItems)
            return Fail(why, "too many entries");
        list.push_back(item);
        return true;
    }
    // Refuses a key=value field that the statement does not take.
    static bool OnlyKeys(const Line& line, const std::vector<const char*>& keys, const char* what, std::string& why)
    {
        // Without this check a misspelt option would be passed over and its default used, because
        // Option and OptionInt say nothing about keys they were not asked for.
        for (const auto& option : line.options) {
            const std::string& key = option.first; // a plain name: clang before 16 captures no binding
            if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return key == k; }))
                return Fail(why, std::string("unknown ") + what + " field " + key);
        }
        return true;
    }
    // A missing key counts as success and leaves out as it was, so the caller sets the default
    // beforehand. A caller that has to know whether the key was given must look in options itself,
    // as the steer message does.
    static bool Option(const Line& line, const char* key, double& out, std::string& why)
    {
        auto it = line.options.find(key);
        if (it == line.options.end())
            return true;
        return Number(it->second, out) || Fail(why, std::string("bad value of ") + key);
    }
    // Like Option, but for whole numbers from lo to hi, both included. A number out of range gets
    // the same message as text that is not a number.
    static bool OptionInt(const Line& line, const char* key, int32_t& out, int32_t lo, int32_t hi, std::string& why)
    {
        auto it = line.options.find(key);
        if (it == line.options.end())
            return true;
        return Integer(it->second, out, lo, hi) || Fail(why, std::string("bad value of ") + key);
    }

    // The radius must be above zero and the shelf may be zero; the height may have either sign.
    bool Island(const Line& line, std::string& why)
    {
        ScenarioIsland i;
        if (!Count(line, 6, why) || !Number(line.words[1], i.x) || !Number(line.words[2], i.y) ||
            !Number(line.words[3], i.radius) || !Number(line.words[4], i.height) || !Number(line.words[5], i.shelf) ||
            i.radius <= 0 || i.shelf < 0)
            return Fail(why, "island needs x, y, radius > 0, height and shelf >= 0");
        return Add(m_s.islands, i, why);
    }

    // Builds the class in a local and appends it only after the last check. Options with a name
    // known here are text or lists of names; the rest are taken as numeric fields.
    bool Class(const Line& line, std::string& why)
    {
        if (line.words.size() != 2)
            return Fail(why, "class needs a name and key=value fields");
        ScenarioClass c;
        c.name = line.words[1];
        for (const auto& [key, value] : line.options) {
            if (key == "base") {
                c.base = value;
            } else if (key == "doctrine") {
                c.doctrine = value;
            } else if (key == "launchers") {
                // Records that the key was present, which tells "launchers=none" apart from a
                // class line that does not mention launchers. Both leave the list empty.
                c.launchersGiven = true;
                // The word none becomes an empty stream, so the loop below does not run and the
                // list stays empty.
                std::istringstream list(value == "none" ? std::string() : value);
                for (std::string name; std::getline(list, name, ',');) {
                    // The launcher must have been declared on an earlier line. An empty item, as
                    // in "a,,b", matches no launcher and is refused too.
                    if (std::none_of(m_s.launchers.begin(), m_s.launchers.end(),
                                     [&](const ScenarioLauncher& x) { return x.name == name; }))
                        return Fail(why, "unknown launcher \"" + name + "\"");
                    // Tested before the push, so the 30th name is accepted and the 31st refused.
                    // The airstrip and sensor lists below work the same way with 4 and 15.
                    if (c.launchers.size() >= 30)
                        return Fail(why, "at most 30 launchers a class");
                    c.launchers.push_back(name);
                }
            } else if (key == "airstrips") {
                c.airstripsGiven = true;
                std::istringstream list(value == "none" ? std::string() : value);
                for (std::string name; std::getline(list, name, ',');) {
                    if (std::none_of(m_s.airstrips.begin(), m_s.airstrips.end(),
                                     [&](const ScenarioAirstrip& x) { return x.name == name; }))
                        return Fail(why, "unknown airstrip \"" + name + "\"");
                    if (c.airstrips.size() >= 4)
                        return Fail(why, "at most 4 airstrips a class");
                    c.airstrips.push_back(name);
                }
            } else if (key == "sensors") {
                c.sensorsGiven = true;
                std::istringstream list(value == "none" ? std::string() : value);
                for (std::string name; std::getline(list, name, ',');) {
                    if (std::none_of(m_s.sensors.begin(), m_s.sensors.end(), [&](const ScenarioSensor& x) { return x.name == name; }))
                        return Fail(why, "unknown sensor \"" + name + "\"");
                    if (c.sensors.size() >= 15)
                        return Fail(why, "at most 15 sensors a class");
                    c.sensors.push_back(name);
                }
            } else {
                // A key not handled above is kept as a name with a number. The name is not checked
                // here, so a misspelt field such as "lenght=100" passes this reader.
                double v;
                if (!Number(value, v))
                    return Fail(why, "bad value of " + key);
                c.fields.push_back({key, v});
            }
        }
        // Tested after the loop, so that a line without base= goes through the same check as one
        // with a wrong value.
        static const char* const kBases[] = {"frigate", "submarine", "torpedo", "aircraft", "pilot"};
        if (std::find(std::begin(kBases), std::end(kBases), c.base) == std::end(kBases))
            return Fail(why, "class needs base=frigate|submarine|torpedo|aircraft|pilot");
        // Other lines find a class by name alone, so two of the same name could not be told apart.
        for (const ScenarioClass& other : m_s.classes)
            if (other.name == c.name)
                return Fail(why, "class \"" + c.name + "\" named twice");
        return Add(m_s.classes, c, why);
    }

    // A list of whole numbers "a,b,c" of at most max entries.
    static bool IntegerList(const std::string& text, std::vector<int32_t>& out, size_t max)
    {
        // Clearing first makes a given list replace the default one and not extend it. An item
        // must be a whole number, so "5,,6" fails on its empty middle item.
        out.clear();
        std::istringstream list(text);
        for (std::string item; std::getline(list, item, ',');) {
            int32_t v;
            if (out.size() >= max || !Integer(item, v, -2147483647, 2147483647))
                return false;
            out.push_back(v);
        }
        // An empty text yields no items and is refused, which gives callers at least one entry on
        // success. Callers that need an exact count check the size as well.
        return !out.empty();
    }

    // Fills a local from its defaults and the options, and appends it only when all checks have
    // passed. Only kind= is compulsory; an option left out keeps the default of ScenarioSensor.
    bool Sensor(const Line& line, std::string& why)
    {
        if (line.words.size() != 2)
            return Fail(why, "sensor needs a name and key=value fields");
        ScenarioSensor s;
        s.name = line.words[1];
        if (s.name.size() > 30)
            return Fail(why, "sensor name longer than 30");
        if (!line.options.count("kind"))
            return Fail(why, "sensor needs kind=");
        // The names a sensor line may use. A new option needs an entry here as well as the code
        // that reads it, or the loop below refuses it.
        static const char* const kKeys[] = {"kind", "intercept", "sweep", "ranges", "values", "ownspeed", "top", "bottom",
                                            "low", "high", "threshold", "flags", "bearing", "arc", "mount", "accuracy",
                                            "beam", "step"};
        for (const auto& [key, value] : line.options)
            if (std::find(std::begin(kKeys), std::end(kKeys), key) == std::end(kKeys))
                return Fail(why, "unknown sensor field " + key);
        // Used as -kBig to kBig for fields without a narrower range, which is all of int32_t but
        // its smallest value.
        constexpr int32_t kBig = 2147483647;
        if (!OptionInt(line, "kind", s.kind, 0, 12, why) || !OptionInt(line, "intercept", s.intercept, 0, 12, why) ||
            !OptionInt(line, "sweep", s.sweep, 0, 32767, why) || !OptionInt(line, "ownspeed", s.ownSpeed, 0, 32767, why) ||
            !OptionInt(line, "top", s.top, -kBig, kBig, why) || !OptionInt(line, "bottom", s.bottom, -kBig, kBig, why) ||
            !OptionInt(line, "low", s.low, -kBig, kBig, why) || !OptionInt(line, "high", s.high, -kBig, kBig, why) ||
            !OptionInt(line, "threshold", s.threshold, -kBig, kBig, why) ||
            !OptionInt(line, "bearing", s.bearing, -360, 360, why) || !OptionInt(line, "arc", s.arc, 0, 180, why) ||
            !OptionInt(line, "accuracy", s.accuracy, 0, 10, why) || !Option(line, "beam", s.beam, why) ||
            !Option(line, "step", s.step, why))
            return false;
        // Option checks only that a value is a finite number, so the range of these two is tested
        // here, after both are read.
        if (s.beam < 0 || s.beam > 360 || s.step < 0 || s.step > 360)
            return Fail(why, "beam and step are 0-360 degrees");
        if (auto it = line.options.find("flags"); it != line.options.end()) {
            errno = 0;
            char* end = nullptr;
            // Base 0 lets the value be written as decimal, as hexadecimal with 0x, or as octal
            // with a leading 0: "0x10" is 16 and "010" is 8. Integer would read "010" as 10.
            const unsigned long v = std::strtoul(it->second.c_str(), &end, 0);
            if (it->second.empty() || errno != 0 || *end != 0 || v > 0xFFFFFFFFul)
                return Fail(why, "bad value of flags");
            // Goes through uint32_t to keep the 32 bits as they are, so 0xFFFFFFFF is stored as -1
            // and the top bit can be used as a flag.
            s.flags = static_cast<int32_t>(static_cast<uint32_t>(v));
        }
        if (auto it = line.options.find("ranges"); it != line.options.end() && !IntegerList(it->second, s.ranges, 6))
            return Fail(why, "ranges takes 1-6 whole numbers");
        if (auto it = line.options.find("values"); it != line.options.end()) {
            // IntegerList accepts nearly all of int32_t, so the narrower signed 16-bit range is
            // checked on the finished list.
            if (!IntegerList(it->second, s.values, 6) ||
                std::any_of(s.values.begin(), s.values.end(), [](int32_t v) { return v < -32768 || v > 32767; }))
                return Fail(why, "values takes 1-6 numbers of 16 bits");
        }
        if (auto it = line.options.find("mount"); it != line.options.end()) {
            std::vector<int32_t> xyz;
            // The limit of 3 refuses a fourth number and the size test refuses fewer than three,
            // so the copy below has exactly three to read.
            if (!IntegerList(it->second, xyz, 3) || xyz.size() != 3)
                return Fail(why, "mount takes X,Y,Z");
            for (int i = 0; i < 3; ++i)
                s.mount[i] = xyz[static_cast<size_t>(i)];
        }
        for (const ScenarioSensor& other : m_s.sensors)
            if (other.name == s.name)
                return Fail(why, "sensor \"" + s.name + "\" named twice");
        if (m_s.sensors.size() >= 1000)
            return Fail(why, "too many sensors");
        m_s.sensors.push_back(s);
        return true;
    }

    bool Settings(const Line& line, std::string& why)
    {
        // The names are compared with case, and SetEngineSetting relies on this check having been
        // made. A new setting must be added to both.
        static const char* const kKeys[] = {"engageDoctrine", "allowAAMTargeting", "salvoWarheadMethod",
                                            "guidedWeaponSensorDB", "salvoLimit", "firingAltExcess", "minAirAttackRng",
                                            "minHeloAttackRng", "salvoMissilesPerPointIncrement", "salvoPointIncrement",
                                            "replenishStations", "quickAircraftLaunch", "refuelFlowRate",
                                            "speedOrdersPersist", "airFuelHeavy", "surfAutoEngageAir",
                                            "airAutoEngageAir", "surfAutoIDAir"};
        if (line.words.size() != 1 || line.options.empty())
            return Fail(why, "settings takes NAME=VALUE fields");
        // Fields are appended in key order, after those of earlier settings lines. A name set on
        // two lines is therefore in the list twice, the later line last.
        for (const auto& [key, value] : line.options) {
            int32_t v;
            if (std::find(std::begin(kKeys), std::end(kKeys), key) == std::end(kKeys))
                return Fail(why, "unknown setting " + key);
            if (!Integer(value, v, -1000000, 1000000))
                return Fail(why, "bad value of " + key);
            m_s.settings.push_back({key, v});
        }
        return true;
    }
    // Needs its weapons to be classes already read, while a class needs its launchers already
    // read. A ship's launcher thus stands between the class of its weapon and the class of the
    // ship.
    bool Launcher(const Line& line, std::string& why)
    {
        if (line.words.size() != 2)
            return Fail(why, "launcher needs a name and key=value fields");
        ScenarioLauncher l;
        l.name = line.words[1];
        if (l.name.size() > 39)
            return Fail(why, "launcher name longer than 39");
        static const char* const kKeys[] = {"weapon", "stores", "stock", "reserve", "rate", "reload", "arc",
                                            "train", "guided", "rows", "columns", "flags"};
        for (const auto& [key, value] : line.options)
            if (std::find(std::begin(kKeys), std::end(kKeys), key) == std::end(kKeys))
                return Fail(why, "unknown launcher field " + key);
        auto weapons = line.options.find("weapon");
        if (weapons == line.options.end() || !line.options.count("stores"))
            return Fail(why, "launcher needs weapon= and stores=");
        std::istringstream list(weapons->second);
        // Keeps the weapons in the order written, four at most. This loop accepts an empty
        // "weapon=" because it runs no times, which is why the list is tested for being empty
        // afterwards.
        for (std::string name; std::getline(list, name, ',');) {
            if (std::none_of(m_s.classes.begin(), m_s.classes.end(), [&](const ScenarioClass& c) { return c.name == name; }))
                return Fail(why, "unknown weapon class \"" + name + "\"");
            if (l.weapons.size() >= 4)
                return Fail(why, "at most four weapons a launcher");
            l.weapons.push_back(name);
        }
        if (l.weapons.empty())
            return Fail(why, "launcher needs a weapon");
        if (!OptionInt(line, "stores", l.stores, 0, 64, why) || !OptionInt(line, "reserve", l.reserve, 0, 1000, why) ||
            !OptionInt(line, "rate", l.rate, 0, 6000, why) || !OptionInt(line, "reload", l.reload, 0, 32767, why) ||
            !OptionInt(line, "arc", l.arc, 0, 180, why) || !OptionInt(line, "train", l.train, 0, 359, why) ||
            !OptionInt(line, "guided", l.guided, 0, 1000, why) || !OptionInt(line, "rows", l.rows, 1, 64, why) ||
            !OptionInt(line, "columns", l.columns, 0, 64, why))
            return false;
        // Without stock= the default list stays. Given, it takes one to four counts, and negative
        // ones are refused after the list is read.
        if (auto it = line.options.find("stock"); it != line.options.end()) {
            if (!IntegerList(it->second, l.stock, 4) ||
                std::any_of(l.stock.begin(), l.stock.end(), [](int32_t v) { return v < 0 || v > 32767; }))
                return Fail(why, "stock takes 1-4 counts 0-32767");
        }
        if (auto it = line.options.find("flags"); it != line.options.end()) {
            errno = 0;
            char* end = nullptr;
            const unsigned long v = std::strtoul(it->second.c_str(), &end, 0);
            // The flags of a launcher are limited to 16 bits, where those of a sensor may use 32;
            // 0xFFFF passes and 0x10000 does not.
            if (it->second.empty() || errno != 0 || *end != 0 || v > 0xFFFFul)
                return Fail(why, "bad value of flags");
            l.flags = static_cast<int32_t>(v);
        }
        for (const ScenarioLauncher& other : m_s.launchers)
            if (other.name == l.name)
                return Fail(why, "launcher \"" + l.name + "\" named twice");
        if (m_s.launchers.size() >= 1000)
            return Fail(why, "too many launchers");
        m_s.launchers.push_back(l);
        return true;
    }
    // Takes a name and two optional fields: caps, a number of 8 bits at most, and points, which
    // must be complete if given at all.
    bool Airstrip(const Line& line, std::string& why)
    {
        if (line.words.size() != 2)
            return Fail(why, "airstrip needs a name and key=value fields");
        ScenarioAirstrip a;
        a.name = line.words[1];
        if (a.name.size() > 30)
            return Fail(why, "airstrip name longer than 30");
        for (const auto& [key, value] : line.options)
            if (key != "caps" && key != "points")
                return Fail(why, "unknown airstrip field " + key);
        if (auto it = line.options.find("caps"); it != line.options.end()) {
            errno = 0;
            char* end = nullptr;
            const unsigned long v = std::strtoul(it->second.c_str(), &end, 0);
            if (it->second.empty() || errno != 0 || *end != 0 || v > 0xFFul)
                return Fail(why, "bad value of caps");
            a.caps = static_cast<int32_t>(v);
        }
        if (auto it = line.options.find("points"); it != line.options.end()) {
            std::istringstream list(it->second);
            int n = 0;
            // Splits at '/' into points and each point at ',' into coordinates. n goes up once a
            // point is finished, so after six good points it is 6.
            for (std::string point; std::getline(list, point, '/'); ++n) {
                std::istringstream xyz(point);
                std::string v;
                int k = 0;
                // The test n >= 6 comes first in the condition below, so a seventh point is
                // refused before a.points is indexed with it. Coordinates may lie between -100000
                // and 100000.
                for (; k < 3 && std::getline(xyz, v, ','); ++k)
                    if (n >= 6 || !Number(v, a.points[n][k]) || std::fabs(a.points[n][k]) > 100000)
                        return Fail(why, "points takes six X,Y,Z within 100 km, separated by /");
                // k below 3 means that the point ran out of numbers, and another successful
                // getline means that it has a fourth. "1,2" and "1,2,3,4" are both refused.
                if (k != 3 || std::getline(xyz, v, ','))
                    return Fail(why, "points takes six X,Y,Z within 100 km, separated by /");
            }
            if (n != 6)
                return Fail(why, "points takes six X,Y,Z within 100 km, separated by /");
        }
        for (const ScenarioAirstrip& other : m_s.airstrips)
            if (other.name == a.name)
                return Fail(why, "airstrip \"" + a.name + "\" named twice");
        if (m_s.airstrips.size() >= 1000)
            return Fail(why, "too many airstrips");
        m_s.airstrips.push_back(a);
        return true;
    }

    // Reads one end line of a flow as four whole numbers, X1,Y1,X2,Y2. Unlike Option it fails when
    // the key is missing, since a flow has no default lines.
    static bool Corners(const Line& line, const char* key, double (&out)[4], std::string& why)
    {
        auto it = line.options.find(key);
        std::vector<int32_t> v;
        if (it == line.options.end() || !IntegerList(it->second, v, 4) || v.size() != 4)
            return Fail(why, std::string("flow needs ") + key + "=X1,Y1,X2,Y2");
        for (int i = 0; i < 4; ++i)
            out[i] = v[static_cast<size_t>(i)];
        return true;
    }

    // Stores the flow in its own list and adds an event that starts it at the time of first=. The
    // event refers to the flow by its place in the list.
    bool Flow(int lineNo, const Line& line, std::string& why)
    {
        ScenarioFlow f;
        if (line.words.size() != 3 || !Integer(line.words[1], f.id, 1, 65535))
            return Fail(why, "flow needs an id 1-65535 and classes");
        std::istringstream list(line.words[2]);
        for (std::string name; std::getline(list, name, ',');) {
            if (std::none_of(m_s.classes.begin(), m_s.classes.end(), [&](const ScenarioClass& c) { return c.name == name; }))
                return Fail(why, "unknown class \"" + name + "\"");
            if (f.classes.size() >= 8)
                return Fail(why, "at most 8 classes a flow");
            f.classes.push_back(name);
        }
        for (const auto& [key, value] : line.options)
            if (key != "rate" && key != "first" && key != "start" && key != "end" && key != "count" && key != "host" &&
                key != "low" && key != "high")
                return Fail(why, "unknown flow field " + key);
        // Checks that fail inside this condition have set their own reason, so the general message
        // appears only when the classes or rate= are missing.
        if (f.classes.empty() || !line.options.count("rate") ||
            !OptionInt(line, "rate", f.rate, -1000, 100000, why) || !Option(line, "first", f.first, why) ||
            !OptionInt(line, "count", f.count, 0, 100000, why) || !OptionInt(line, "host", f.host, 1, 65535, why) ||
            !OptionInt(line, "low", f.low, 0, 100000, why) || !OptionInt(line, "high", f.high, 0, 100000, why) ||
            !Corners(line, "start", f.start, why) || !Corners(line, "end", f.end, why))
            return Fail(why, "flow needs rate= and start=, end= lines");
        if (f.first < 0 || f.first > 1e7)
            return Fail(why, "first is 0 to 1e7 s");
        if (m_s.flows.size() >= 1000)
            return Fail(why, "too many flows");
        ScenarioEvent e;
        e.line = lineNo;
        e.time = f.first;
        e.kind = ScenarioEvent::Flow;
        // This is the index the flow is about to get, not the id from the line, so it must be
        // taken before the push. The first flow has index 0 even if its id is 500.
        e.id = static_cast<int32_t>(m_s.flows.size());
        m_s.flows.push_back(f);
        return Add(m_s.events, e, why);
    }

    bool Ocean(const Line& line, std::string& why)
    {
        if (line.words.size() != 1)
            return Fail(why, "ocean takes key=value fields only");
        // Writes straight into the one ocean of the Scenario. Several ocean lines therefore add
        // up, a later one changing only the fields it names.
        ScenarioOcean& o = m_s.ocean;
        if (!OnlyKeys(line, {"ambient", "seastate", "propagation", "loss", "layer"}, "ocean", why))
            return false;
        if (!Option(line, "ambient", o.ambient, why) || !OptionInt(line, "seastate", o.seaState, 0, 255, why) ||
            !OptionInt(line, "propagation", o.propagation, 0, 2, why) || !OptionInt(line, "loss", o.loss, 0, 100, why) ||
            !Option(line, "layer", o.layer, why))
            return false;
        if (o.ambient < 0 || o.ambient > 255 || std::fabs(o.layer) > 20000)
            return Fail(why, "ambient 0-255, layer within 20000 m");
        return true;
    }

    // Shared by the platform statement and the timed platform message. first is the index of the
    // id word: in "platform 5 DD" it is 1 and three words are expected, in "at 10 platform 5 DD"
    // it is 3 and five are expected.
    bool Platform(const Line& line, size_t first, ScenarioPlatform& p, std::string& why)
    {
        if (line.words.size() != first + 2 || !Integer(line.words[first], p.id, 0, 65535))
            return Fail(why, "platform needs an id 0-65535 and a class");
        p.className = line.words[first + 1];
        if (std::none_of(m_s.classes.begin(), m_s.classes.end(), [&](const ScenarioClass& c) { return c.name == p.className; }))
            return Fail(why, "unknown class \"" + p.className + "\"");
        if (!OnlyKeys(line, {"side", "x", "y", "depth", "speed", "heading", "flags", "guide", "host", "launch", "alert",
                             "doctrine", "route"},
                      "platform", why))
            return false;
        // These start at 0 and are copied to p after the checks, so a platform line without side=,
        // speed= or heading= gets 0 for them.
        int32_t side = 0, speed = 0, heading = 0;
        if (!OptionInt(line, "route", p.routeKind, 0, 255, why))
            return false;
        if (!OptionInt(line, "side", side, 0, 7, why) || !Option(line, "x", p.x, why) || !Option(line, "y", p.y, why) ||
            !Option(line, "depth", p.depthFeet, why) || !OptionInt(line, "speed", speed, 0, 65535, why) ||
            !OptionInt(line, "heading", heading, 0, 359, why) || !OptionInt(line, "flags", p.flags, 0, 0x7FFFFFFF, why) ||
            !OptionInt(line, "guide", p.guide, -1, 65535, why) || !OptionInt(line, "host", p.host, 0, 32767, why) ||
            !Option(line, "launch", p.launch, why) || !OptionInt(line, "alert", p.alert, 0, 3, why))
            return false;
        // A host that was given is 0 or more, so a negative one can only be the default left by a
        // missing host=.
        if ((line.options.count("launch") || line.options.count("alert")) && p.host < 0)
            return Fail(why, "launch= and alert= need host=");
        if (p.launch < 0 || p.launch > 1e7)
            return Fail(why, "launch is 0 to 1e7 s");
        p.side = side;
        p.speed = speed;
        p.heading = heading;
        if (auto it = line.options.find("doctrine"); it != line.options.end())
            p.doctrine = it->second;
        return true;
    }

    // Shared by the order statement and the timed order message, with first as the index of the
    // id. The coordinates are required, and the options fill in the rest.
    bool Order(const Line& line, size_t first, ScenarioOrder& o, std::string& why)
    {
        const size_t n = line.words.size();
        // Only the exact word "final" in fifth place is accepted. With first as 1, "order 5 1 100
        // 200" has five words and the same line with "final" has six.
        const bool final = n == first + 5 && line.words[first + 4] == "final";
        if ((n != first + 4 && !final) || !Integer(line.words[first], o.id, 0, 65535) ||
            !Integer(line.words[first + 1], o.number, -2147483647, 2147483647) || !Number(line.words[first + 2], o.x) ||
            !Number(line.words[first + 3], o.y))
            return Fail(why, "order needs id, number, x, y [final]");
        o.final = final;
        if (!OnlyKeys(line, {"depth", "speed", "kind", "parent", "area"}, "order", why))
            return false;
        if (auto it = line.options.find("area"); it != line.options.end()) {
            std::vector<int32_t> corners;
            // The area needs all four corners, and X1 must be above 0, not just different from it.
            if (!IntegerList(it->second, corners, 4) || corners.size() != 4 || corners[0] <= 0)
                return Fail(why, "area takes X1,Y1,X2,Y2 with X1 above 0");
            for (int i = 0; i < 4; ++i)
                o.area[i] = corners[static_cast<size_t>(i)];
        }
        // The chain stops at the first bad option, whose name is then in why. Missing options pass
        // and keep their defaults.
        return Option(line, "depth", o.depthFeet, why) && OptionInt(line, "speed", o.speed, 0, 65535, why) &&
               OptionInt(line, "kind", o.kind, -2147483647, 2147483647, why) &&
               OptionInt(line, "parent", o.parent, -2147483647, 2147483647, why);
    }

    // Reads a message that takes effect at a given time. Each branch sets the kind and the fields
    // that kind uses, and the event is appended at the end, so a branch that fails adds nothing.
    // The word counts include "at", the time and the message name: hit needs 5 because an id and a
    // level follow.
    bool At(int lineNo, const Line& line, std::string& why)
    {
        ScenarioEvent e;
        e.line = lineNo;
        if (line.words.size() < 3 || !Number(line.words[1], e.time) || e.time < 0)
            return Fail(why, "at needs a time and a message");
        const std::string& what = line.words[2];
        const size_t n = line.words.size();
        // The fields each message takes (platform and order lines check their own).
        static const std::map<std::string, std::vector<const char*>> kMessageKeys = {
            {"command", {"dur"}}, {"transient", {"dur"}}, {"steer", {"course", "speed", "depth"}},
            {"user", {"target", "weapon"}}, {"sensor", {"sweep", "at"}}};
        if (what != "platform" && what != "order") {
            // A message missing from the table takes no options, so "at 5 stop x=1" is refused
            // here. An unknown message name without options gets past this and is refused by the
            // last branch.
            const auto it = kMessageKeys.find(what);
            if (!OnlyKeys(line, it == kMessageKeys.end() ? std::vector<const char*>{} : it->second,
                          what.c_str(), why))
                return false;
        }
        if (what == "platform") {
            e.kind = ScenarioEvent::Platform;
            if (!Platform(line, 3, e.platform, why))
                return false;
        } else if (what == "order") {
            e.kind = ScenarioEvent::Order;
            if (!Order(line, 3, e.order, why))
                return false;
        } else if (what == "remove") {
            e.kind = ScenarioEvent::Remove;
            if (n != 4 || !Integer(line.words[3], e.id, 0, 65535))
                return Fail(why, "remove needs an id");
        } else if (what == "hit") {
            e.kind = ScenarioEvent::Hit;
            if (n != 5 || !Integer(line.words[3], e.id, 0, 65535) || !Integer(line.words[4], e.level, 0, 100))
                return Fail(why, "hit needs an id and a level 0-100");
        } else if (what == "command") {
            e.kind = ScenarioEvent::Command;
            if (n != 6 || !Integer(line.words[3], e.id, 0, 65535) || !Integer(line.words[4], e.channel, 0, 27) ||
                !Number(line.words[5], e.value))
                return Fail(why, "command needs an id, a channel 0-27 and a value");
            if (!Option(line, "dur", e.duration, why))
                return false;
        } else if (what == "transient") {
            e.kind = ScenarioEvent::Transient;
            int32_t id = 0;
            if (n != 6 || !Integer(line.words[3], e.id, 0, 65535) || !Integer(line.words[4], id, 0, 65535) ||
                !Integer(line.words[5], e.level, 0, 255))
                return Fail(why, "transient needs a platform id (0: the world), a transient id and a level");
            // A transient has no fields of its own in the event: channel carries its id and value
            // its duration, which is 0 when dur= is missing. Code that handles the event must read
            // them that way.
            e.channel = id;
            e.value = 0;
            if (!Option(line, "dur", e.value, why))
                return false;
        } else if (what == "steer") {
            e.kind = ScenarioEvent::Steer;
            if (n != 4 || !Integer(line.words[3], e.id, 0, 65535))
                return Fail(why, "steer needs an id");
            // Option cannot tell a missing key from one that gives the default, so presence is
            // recorded apart. This keeps "course=0" a real order to steer 0.
            e.hasCourse = line.options.count("course") > 0;
            e.hasSpeed = line.options.count("speed") > 0;
            e.hasDepth = line.options.count("depth") > 0;
            if (!Option(line, "course", e.course, why) || !Option(line, "speed", e.speed, why) ||
                !Option(line, "depth", e.depth, why))
                return false;
            if (!e.hasCourse && !e.hasSpeed && !e.hasDepth)
                return Fail(why, "steer needs course=, speed= or depth=");
            if (std::fabs(e.course) > 1e6 || std::fabs(e.speed) > 1e6 || std::fabs(e.depth) > 1e6)
                return Fail(why, "steer value out of range");
        } else if (what == "fire") {
            e.kind = ScenarioEvent::Fire;
            if (n != 5 || !Integer(line.words[3], e.id, 0, 65535) || !Integer(line.words[4], e.target, 0, 65535))
                return Fail(why, "fire needs a platform id and a target id");
        } else if (what == "user") {
            e.kind = ScenarioEvent::User;
            // Five words are a command without a point and seven are one with X and Y; six would
            // be half a point and is refused.
            if ((n != 5 && n != 7) || !Integer(line.words[3], e.id, 0, 65535))
                return Fail(why, "user needs an id, a command and optionally X Y");
            e.command = line.words[4];
            e.hasPoint = n == 7;
            if (e.hasPoint && (!Number(line.words[5], e.x) || !Number(line.words[6], e.y) || std::fabs(e.x) > 1e7 ||
                               std::fabs(e.y) > 1e7))
                return Fail(why, "user point out of range");
            // Ids start at 0 here, so -1 stands for no target given.
            e.target = -1;
            if (auto it = line.options.find("target"); it != line.options.end() && !Integer(it->second, e.target, 0, 65535))
                return Fail(why, "user target needs an id");
            if (auto it = line.options.find("weapon"); it != line.options.end()) {
                if (std::none_of(m_s.classes.begin(), m_s.classes.end(),
                                 [&](const ScenarioClass& c) { return c.name == it->second; }))
                    return Fail(why, "unknown weapon class \"" + it->second + "\"");
                e.weapon = it->second;
            }
        } else if (what == "sensor") {
            // The game's switch of an emitter of a platform it drives.
            e.kind = ScenarioEvent::SensorSwitch;
            if (n != 6 || !Integer(line.words[3], e.id, 0, 65535) || (line.words[5] != "on" && line.words[5] != "off"))
                return Fail(why, "sensor needs an id, a sensor and on or off");
            // Finds the sensor among those declared so far and stores its index. Sensors are only
            // ever appended, so the index stays right while later lines are read.
            const auto it = std::find_if(m_s.sensors.begin(), m_s.sensors.end(),
                                         [&](const ScenarioSensor& x) { return x.name == line.words[4]; });
            if (it == m_s.sensors.end())
                return Fail(why, "unknown sensor \"" + line.words[4] + "\"");
            e.sensor = static_cast<int32_t>(it - m_s.sensors.begin());
            e.level = line.words[5] == "on" ? 1 : 0;
            // The sweep of the sensor's own line is the default, and sweep= replaces it for this
            // switch only. The check below is made on whichever of the two is left.
            e.value = it->sweep;
            if (!Option(line, "sweep", e.value, why))
                return false;
            if (!SweepIntervalRunnable(e.value) || e.value > 86400)
                return Fail(why, "sweep is 0 (one sweep) or 1/32-86400 seconds");
            if (auto at = line.options.find("at"); at != line.options.end()) {
                std::vector<int32_t> xyz;
                if (!IntegerList(at->second, xyz, 3) || xyz.size() != 3)
                    return Fail(why, "at takes X,Y,Z");
                std::copy(xyz.begin(), xyz.end(), e.at);
            }
        } else if (what == "alert") {
            e.kind = ScenarioEvent::Alert;
            if (n != 5 || !Integer(line.words[3], e.id, 0, 65535) || !Integer(line.words[4], e.level, 0, 4))
                return Fail(why, "alert needs an aircraft id and a state 0-4");
        } else if (what == "stop") {
            e.kind = ScenarioEvent::Stop;
            if (n != 3)
                return Fail(why, "stop takes nothing more");
        } else {
            return Fail(why, "unknown message \"" + what + "\"");
        }
        // Events are added in the order of the file, whatever their times; ReadScenario sorts them
        // once all lines are read.
        return Add(m_s.events, e, why);
    }

    // A reference, so the Scenario must outlive the Parser.
    Scenario& m_s;
};

} // namespace

// Returns true with the events in order of time, or false with error as the line number and
// reason, such as "12: unknown statement". After a failure out still holds what was read up to
// then.
bool ReadScenario(const std::string& text, Scenario& out, std::string& error)
{
    // Starts from an empty Scenario, so that nothing from an earlier read stays in the lists or
    // takes part in the name checks.
    out = Scenario{};
    Parser parser(out);
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        if (++lineNo > static_cast<int>(kMaxLines)) {
            error = std::to_string(lineNo) + ": too many lines";
            return false;
        }
        // Cut before the line is split, so '#' ends the line even inside a word: "class a#b"
        // declares class a. There is no way to quote it.
        if (const size_t hash = raw.find('#'); hash != std::string::npos)
            raw.resize(hash);
        Line line = Split(raw);
        // Statement reads words[0], so a line without words must not reach it. A blank line is
        // skipped, but one with options alone has lost its verb and is an error.
        if (line.words.empty()) {
            if (!line.options.empty()) {
                error = std::to_string(lineNo) + ": a line of options only";
                return false;
            }
            continue;
        }
        // A fresh string for each line, because Fail does not replace a reason that is already
        // there.
        std::string why;
        if (!parser.Statement(lineNo, line, why)) {
            error = std::to_string(lineNo) + ": " + (why.empty() ? "bad line" : why);
            return false;
        }
    }
    // Stable, so events of the same time keep the order of their lines: a platform created at 10
    // stays ahead of an order given to it at 10 on a later line. Flow events are sorted in with
    // the rest, and their indexes stay valid because the list of flows is not moved.
    std::stable_sort(out.events.begin(), out.events.end(),
                     [](const ScenarioEvent& a, const ScenarioEvent& b) { return a.time < b.time; });
    return true;
}
