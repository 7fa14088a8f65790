// The read-out panel: formatting of the rows, the scrolling row window and what it shows.
#include "Velmora/command/ReadoutPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Pravel/Font.h"
#include "Velmora/command/EntViewWindow.h"
#include "Velmora/command/GameContainer.h"
#include "Velmora/command/MapObjectList.h"
#include "Velmora/command/NavWindow.h"
#include "Velmora/db/GameDatabase.h"
#include "Velmora/shell/TextLookup.h"
#include "Velmora/simclient/ContactTrack.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/OwnShip.h"

namespace {

// The constructor stores the newest panel here, and the destructor clears it only if it still
// names the dying panel. GetReadoutPanel can therefore return null.
ReadoutPanel* g_readout = nullptr;
// Called without a null check, so it must hold a function at all times. SetReadoutFollower keeps
// that true by putting the default back when it is given null.
ReadoutFollower g_follower = FollowTacticalObjectIn3D;

// Metres to yards, yards to nautical miles at 2000 yards each, then seconds to hours. The product
// is about 1.968, so 10 m/s gives 19.68 knots.
constexpr double kKnotsPerMetreSecond = 1.0936 * 0.0005 * 3600;
// Passed to StartTimer as user data. WMTimer uses them to tell the first wait after a press from
// the repeats that follow.
constexpr uintptr_t kArrowDelayTimer = 6553, kArrowRepeatTimer = 8192;

int32_t TextWidthIn(Font* font, const char* text)
{
    // The count stops at kTextSize, so a longer string is measured only as far as a row column
    // could hold it.
    const auto length = static_cast<int32_t>(strnlen(text, ReadoutRow::kTextSize));
    // Without a font each character counts as six pixels, so layout still gets usable widths.
    if (!font)
        return 6 * length;
    GxPoint size{0, 0};
    font->MeasureText(text, length, &size);
    return size.x;
}

// Drops the fraction towards zero, so 2.9 gives 2 and -2.9 gives -2. Callers that want rounding
// add or subtract 0.5 first.
int32_t ReadoutInt(double v)
{
    // Only NaN differs from itself. It has to be caught here because the clamp below would let it
    // through to the integer cast.
    if (!(v == v))
        return 0;
    // The clamp comes before the cast because converting a double outside the int32_t range is
    // undefined.
    return static_cast<int32_t>(std::clamp(std::trunc(v), -2147483647.0, 2147483647.0));
}

ReadoutRow MakeReadoutRow(int32_t line) {
    ReadoutRow r;
    r.line = line;
    return r;
}

// Darkens a rectangle of a 16-bit image to about three quarters: the panel's glass.
void DimRectangle(GxImage3* target, int32_t left, int32_t top, int32_t width, int32_t height)
{
    if (!target)
        return;
    const PixelView v = target->View();
    // The loop below reads pixels as uint16_t, so any other depth, or a view without pixels, is
    // left untouched.
    if (!v.bits || v.bitsPerPixel != 16)
        return;
    // Clipping to the image keeps the writes inside it. A rectangle wholly outside gives an empty
    // range and the loops do nothing.
    const int32_t x0 = std::max(0, left), y0 = std::max(0, top);
    const int32_t x1 = std::min(v.width, left + width), y1 = std::min(v.height, top + height);
    // Mode 1 has six bits of green, and every other mode is handled as five bits per channel.
    const bool mode565 = GxPixelMode() == 1;
    for (int32_t y = y0; y < y1; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(v.bits + static_cast<size_t>(y) * v.pitch);
        for (int32_t x = x0; x < x1; ++x) {
            // Each channel is scaled on its own so that no bits spill into its neighbour. Integer
            // division rounds down: a full 31 becomes 23, and a full 63 becomes 48.
            const uint32_t p = row[x];
            uint32_t r, g, b;
            if (mode565) {
                r = (p >> 11) & 31; g = (p >> 5) & 63; b = p & 31;
                row[x] = static_cast<uint16_t>(((r * 195 / 255) << 11) | ((g * 195 / 255) << 5) | (b * 195 / 255));
            } else {
                r = (p >> 10) & 31; g = (p >> 5) & 31; b = p & 31;
                row[x] = static_cast<uint16_t>(((r * 195 / 255) << 10) | ((g * 195 / 255) << 5) | (b * 195 / 255));
            }
        }
    }
}

} // namespace

void ReadoutRow::Add(int32_t columnX, uint32_t columnColour, const char* format, ...)
{
    // A row that is already full drops further columns silently, so the order of Add calls decides
    // which ones survive.
    if (count >= kColumns)
        return;
    va_list args;
    va_start(args, format);
    // Text longer than kTextSize is cut and still terminated. Callers pass names and looked-up
    // texts through "%s", since a percent sign inside them would otherwise be read as a format.
    std::vsnprintf(text[count], kTextSize, format, args);
    va_end(args);
    colour[count] = columnColour;
    x[count] = columnX;
    ++count;
}

// Returns the number and the id of its unit text separately, so the caller looks the unit up. From
// 10000 on, the value is divided by 1000 and the rest dropped: 12500 metres gives "12" with text
// 984, while 9000 metres in yards gives "9842" with text 1255.
ReadoutValue FormatReadoutRange(double metres, bool metric)
{
    const int32_t r = ReadoutInt(metric ? metres : metres * 1.0936);
    const bool small = r < 10000;
    return {std::to_string(small ? r : r / 1000), metric ? (small ? 985 : 984) : (small ? 1255 : 1655)};
}

// Takes nautical miles. From one mile up only whole miles are shown, so 2.9 gives "2". Below that
// it changes to metres or yards: 0.5 gives "926" or "1012".
ReadoutValue FormatRouteLength(double n, bool metric)
{
    if (n >= 1)
        return {std::to_string(ReadoutInt(n)), 1064};
    return metric ? ReadoutValue{std::to_string(ReadoutInt(n * 1852)), 985}
                  : ReadoutValue{std::to_string(ReadoutInt(n * 2025.377)), 1255};
}

std::string FormatTimeToGo(double seconds)
{
    char text[32];
    // Exactly -1 means that no time is known, which is what ReadMark supplies without an own-ship
    // entity. Other negative values are clamped to zero below and read "00:00".
    if (seconds == -1)
        return "--:--";
    // The upper bound keeps the cast within int64_t.
    const int64_t t = static_cast<int64_t>(std::clamp(seconds, 0.0, 9.0e15));
    // Up to a day the text is hours and minutes, so 3725 gives "01:02". Beyond that a day field,
    // counted modulo 7, goes in front: 90000 gives "01:01:00". Seconds are never shown.
    if (t > 86399)
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", int((t / 86400) % 7), int((t / 3600) % 24), int((t / 60) % 60));
    else
        std::snprintf(text, sizeof text, "%02d:%02d", int((t / 3600) % 24), int((t / 60) % 60));
    return text;
}

std::string FormatOwnDepthMetres(double z, double length)
{
    // The fraction is cut and a fixed ".0" appended: z -50 with length 5 gives 55.5 and prints
    // "55.0".
    return std::to_string(ReadoutInt(std::fabs(z - length - 0.5))) + ".0";
}

// Splits "10N / 20E" into "10N" and "20E". Null or empty input makes both parts "Unknown", and a
// line without a slash goes whole into the latitude.
void SplitReadoutPosition(const char* line, std::string* latitude, std::string* longitude)
{
    if (!line || !*line) {
        *latitude = *longitude = "Unknown";
        return;
    }
    const char* slash = std::strchr(line, '/');
    if (!slash) {
        *latitude = line;
        *longitude = "Unknown";
        return;
    }
    // The formatter puts a blank before and after the slash.
    const size_t before = static_cast<size_t>(slash - line);
    *latitude = std::string(line, before > 0 ? before - 1 : 0);
    *longitude = std::strlen(slash) > 2 ? std::string(slash + 2) : std::string();
}

// Accepts both layouts a position may come in: one line with a slash, or latitude and longitude on
// separate lines. Text after the second line is ignored.
void SplitMarkPosition(const std::string& text, std::string* latitude, std::string* longitude)
{
    const size_t end = text.find('\n');
    const std::string first = text.substr(0, end);
    // With no newline there is no second line to take, so the one-line splitter also handles plain
    // and empty text and supplies its "Unknown" values.
    if (first.find('/') != std::string::npos || end == std::string::npos) {
        SplitReadoutPosition(first.c_str(), latitude, longitude);
        return;
    }
    // The chart's own format puts the longitude on the second line.
    const size_t secondEnd = text.find('\n', end + 1);
    *latitude = first;
    *longitude = text.substr(end + 1, secondEnd == std::string::npos ? std::string::npos : secondEnd - end - 1);
    // Text that ends right after the first newline, or has an empty second line, gets here.
    if (longitude->empty())
        *longitude = "Unknown";
}

// ---- Texts and widths -------------------------------------------------------------------------

std::string ReadoutTexts::Text(int32_t id) const
{
    // A missing text becomes an empty string, so callers can use the result without a null check.
    const char* text = GetText(id);
    return text ? text : "";
}

int32_t ReadoutTexts::Width(int32_t id) const
{
    return TextWidthIn(font, Text(id).c_str());
}

void ReadoutTexts::Measure(Font* f)
{
    // Must be set before the widths below are taken, because Width measures with this member.
    font = f;
    // Finds the widest label of a group and adds a gap of 6 pixels, so all values of that group
    // start in one column. Label 1181 counts as 6 pixels wider than its text.
    auto widest = [&](std::initializer_list<int32_t> ids) {
        int32_t w = 0;
        for (int32_t id : ids)
            w = std::max(w, id == 1181 ? Width(id) + 6 : Width(id));
        return w + 6;
    };
    entityValueX = widest({939, 988, 1013, 940, 941, 942, 1181});
    contactUpperX = widest({1013, 1024, 1025, 1026});
    contactPairX = widest({939, 1028});
    contactSecondX = widest({940, 1029});
    contactAgeX = widest({1032, 1033});
    // Indexed by mark kind counted from kTextMark. Each entry covers just the labels that
    // BuildMarkRows writes for that kind.
    markValueX[0] = widest({1065, 1066});
    markValueX[1] = widest({1065, 1066, 1067});
    markValueX[2] = widest({1065, 1066, 1365, 1366});
}

// ---- Rows -------------------------------------------------------------------------------------

std::vector<ReadoutRow> BuildEntityRows(const EntityReadout& e, const ReadoutTexts& t, bool refresh)
{
    std::vector<ReadoutRow> rows;
    const int32_t vx = t.entityValueX;
    const int32_t type = e.platformType;
    // The title and class rows are left out on a refresh. They stay on screen because AddRow
    // replaces only the lines it is given.
    if (!refresh) {
        ReadoutRow r = MakeReadoutRow(0);
        r.Add(0, kReadoutTitle, "%s", e.name.c_str());
        rows.push_back(r);
        r = MakeReadoutRow(2);
        r.Add(0, kReadoutLabel, "%s", t.Text(1013).c_str());
        r.Add(vx, kReadoutValue, "%s", e.className.empty() ? t.Text(1014).c_str() : e.className.c_str());
        rows.push_back(r);
    }
    int32_t line = 3;
    auto labelled = [&](int32_t label, uint32_t colour, const std::string& value) {
        ReadoutRow r = MakeReadoutRow(line++);
        r.Add(0, kReadoutLabel, "%s", t.Text(label).c_str());
        r.Add(vx, colour, "%s", value.c_str());
        rows.push_back(r);
    };
    char text[ReadoutRow::kTextSize];
    const bool moving = type == 1 || type == 2 || type == 3 || type == 4 || type == 5 || type == 8 || type == 9;
    if (moving) {
        std::snprintf(text, sizeof text, "%d", e.ownShip ? e.ownCourse : ReadoutInt(e.course));
        labelled(939, kReadoutValue, text);
        // Own ship shows its stored speed as it is. Others are converted and rounded by adding
        // 0.5, so 10 m/s becomes 20.18 and prints 20.
        const int32_t knots = e.ownShip ? std::abs(e.ownSpeed)
                                        : ReadoutInt(std::fabs(e.speedMetresPerSecond) * kKnotsPerMetreSecond + 0.5);
        std::snprintf(text, sizeof text, "%d %s", knots, t.Text(943).c_str());
        labelled(940, kReadoutValue, text);
    }
    if (type == 3 || type == 4) {
        // Kilometres, or thousands of feet at three feet to the yard: a z of 3000 prints 3.0 or
        // 9.8.
        const double height = t.metric ? e.z * 0.001 : e.z * 0.001 * 1.0936 * 3;
        std::snprintf(text, sizeof text, "%.1f %s", height, t.Text(t.metric ? 984 : 944).c_str());
        labelled(941, kReadoutValue, text);
    }
    if (type == 1) {
        // Subtracting 0.5 before the cut rounds a negative depth to the nearest whole number, and
        // the sign is then dropped. With z -100 and length 10 that gives 110 metres or 361 feet.
        // Own ship in feet uses its stored depth instead.
        int32_t depth = 0;
        if (e.ownShip)
            depth = t.metric ? ReadoutInt(std::fabs(e.z - e.length - 0.5)) : e.ownDepthFeet;
        else
            depth = std::abs(t.metric ? ReadoutInt(e.z - e.length - 0.5) : ReadoutInt((e.z - e.length) * 1.0936 * 3 - 0.5));
        std::snprintf(text, sizeof text, "%d.0 %s", depth, t.Text(t.metric ? 985 : 946).c_str());
        labelled(942, kReadoutValue, text);
    }
    if (type >= 1 && type <= 6) {
        std::snprintf(text, sizeof text, "%d%%", e.damage);
        labelled(1181, e.damage > 0 ? kReadoutRed : kReadoutValue, text);
    }
    return rows;
}

// Uses fixed line numbers, with gaps as blank lines, so a refresh writes each value over its old
// one. Only the sensor list at the end varies in length.
std::vector<ReadoutRow> BuildContactRows(const ContactReadout& c, const ReadoutTexts& t, int32_t panelWidth)
{
    std::vector<ReadoutRow> rows;
    const char* none = "---";
    auto pair = [&](int32_t line, int32_t label, int32_t valueX, uint32_t colour, const std::string& value) {
        ReadoutRow r = MakeReadoutRow(line);
        r.Add(0, kReadoutLabel, "%s", t.Text(label).c_str());
        r.Add(valueX, colour, "%s", value.c_str());
        rows.push_back(r);
    };
    const int32_t ux = t.contactUpperX;
    pair(0, 1024, ux, kReadoutValue, c.label);
    // The numbers do not follow the order of the texts: 0 is blue, 1 red and 2 green. Any other
    // value falls back to text 1014, as an unlisted platform type does below.
    switch (c.alliance) {
    case 0: pair(2, 1025, ux, kReadoutBlue, t.Text(1017)); break;
    case 2: pair(2, 1025, ux, kReadoutGreen, t.Text(1016)); break;
    case 1: pair(2, 1025, ux, kReadoutRed, t.Text(1015)); break;
    default: pair(2, 1025, ux, kReadoutValue, t.Text(1014)); break;
    }
    const int32_t typeText = c.platformType == 2 ? 1018 : c.platformType == 1 ? 1019 : c.platformType == 3 ? 1020 : 1014;
    pair(3, 1026, ux, kReadoutValue, t.Text(typeText));
    pair(4, 1013, ux, kReadoutValue, c.platformName);
    // This label is not among those measured for contactUpperX, so its value is placed by the
    // label's own width.
    const int32_t cx = t.Width(1027) + 6;
    if (c.confidence == 2)
        pair(6, 1027, cx, kReadoutRed, t.Text(1036));
    else if (c.confidence == 1)
        pair(6, 1027, cx, kReadoutValue, t.Text(1035));
    else
        pair(6, 1027, cx, kReadoutGreen, t.Text(1034));
    ReadoutRow title = MakeReadoutRow(8);
    title.Add(0, kReadoutTitle, "%s", t.Text(1022).c_str());
    rows.push_back(title);

    const int32_t px = t.contactPairX, secondLabelX = px + 36, sx = secondLabelX + t.contactSecondX;
    ReadoutRow r = MakeReadoutRow(10);
    r.Add(0, kReadoutLabel, "%s", t.Text(1028).c_str());
    // When the contact is not fixed, bearing, range, course, speed, solution error and bearing
    // rate show dashes. The age and sensor rows are still filled.
    if (c.fixed)
        r.Add(px, kReadoutValue, "%d", ReadoutInt(c.bearing));
    else
        r.Add(px, kReadoutValue, "%s", none);
    r.Add(secondLabelX, kReadoutLabel, "%s", t.Text(1029).c_str());
    if (c.fixed) {
        const ReadoutValue range = FormatReadoutRange(c.range, t.metric);
        r.Add(sx, kReadoutValue, "%s %s", range.text.c_str(), t.Text(range.unitText).c_str());
    } else {
        r.Add(sx, kReadoutValue, "%s", none);
    }
    rows.push_back(r);
    r = MakeReadoutRow(11);
    r.Add(0, kReadoutLabel, "%s", t.Text(939).c_str());
    if (c.fixed)
        r.Add(px, kReadoutValue, "%d", ReadoutInt(c.course));
    else
        r.Add(px, kReadoutValue, "%s", none);
    r.Add(secondLabelX, kReadoutLabel, "%s", t.Text(940).c_str());
    // Printed without conversion, unlike the speed in BuildEntityRows, which is multiplied up from
    // metres per second.
    if (c.fixed)
        r.Add(sx, kReadoutValue, "%d %s", ReadoutInt(std::fabs(c.speed)), t.Text(943).c_str());
    else
        r.Add(sx, kReadoutValue, "%s", none);
    rows.push_back(r);
    char text[ReadoutRow::kTextSize];
    std::snprintf(text, sizeof text, "%d%%", c.solutionError);
    pair(12, 1030, t.Width(1030) + 6, kReadoutValue, c.fixed ? text : none);
    // Text 1238 supplies one character each for negative, zero and positive rates. If it is too
    // short, the built-in "-0+" is used. The sign is printed separately, so the number itself goes
    // through fabs.
    const std::string signs = t.Text(1238);
    const int sign = c.bearingRate < 0 ? 0 : c.bearingRate == 0 ? 1 : 2;
    const char signChar = signs.size() > static_cast<size_t>(sign) ? signs[static_cast<size_t>(sign)] : "-0+"[sign];
    std::snprintf(text, sizeof text, "%c%3.1f %s", signChar, std::fabs(c.bearingRate), t.Text(1023).c_str());
    pair(14, 1031, t.Width(1031) + 6, kReadoutValue, c.fixed ? text : none);
    // Clamping first keeps the cast and the hour count in range. Age is shown as hours and
    // minutes, so 3725 seconds gives "1:02".
    const int64_t age = static_cast<int64_t>(std::clamp(c.secondsSinceUpdate, 0.0, 3.0e9));
    std::snprintf(text, sizeof text, "%d:%02d", int(age / 3600), int((age / 60) % 60));
    pair(16, 1032, t.contactAgeX, kReadoutValue, text);

    // Sensors: as many comma-separated parts per line as fit, continuing below up to line 49.
    const int32_t ax = t.contactAgeX;
    const int32_t room = panelWidth - ax;
    std::vector<std::string> parts;
    // Each part keeps its comma, so "A,B" gives "A," and "B" and the parts can simply be joined
    // again. The <= lets an empty list through once, which yields one empty part.
    for (size_t start = 0; start <= c.sensors.size();) {
        const size_t comma = c.sensors.find(',', start);
        parts.push_back(c.sensors.substr(start, comma == std::string::npos ? std::string::npos : comma + 1 - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    auto width = [&](const std::string& s) { return TextWidthIn(t.font, s.c_str()); };
    int32_t line = 17;
    std::string current;
    bool first = true;
    // Writes the collected text as one row and moves to the next line. Only the first row carries
    // the label; the others leave that column blank.
    auto flush = [&]() {
        ReadoutRow row = MakeReadoutRow(line);
        if (first)
            row.Add(0, kReadoutLabel, "%s", t.Text(1033).c_str());
        row.Add(ax, kReadoutValue, "%s", current.c_str());
        rows.push_back(row);
        first = false;
        ++line;
        current.clear();
    };
    for (const std::string& part : parts) {
        // The test for empty text lets a part wider than the room have a line to itself. Without
        // it, an empty row would be written first.
        if (!current.empty() && width(current + part) > room) {
            // On the last line the loop stops without flushing. The text collected so far is
            // written after the loop, and the remaining parts are dropped.
            if (line >= TextRowsPanel::kRows - 1)
                break;
            flush();
        }
        current += part;
    }
    // With no sensors nothing has been flushed yet, so the label still gets its row with an empty
    // value.
    if (line <= TextRowsPanel::kRows - 1 && (first || !current.empty()))
        flush();
    return rows;
}

std::vector<ReadoutRow> BuildMarkRows(const MarkReadout& m, const ReadoutTexts& t)
{
    std::vector<ReadoutRow> rows;
    // Also guards the index into markValueX, which has entries only for the kinds in this range.
    if (m.kind < TacticalObject::kTextMark || m.kind > TacticalObject::kRouteWaypoint)
        return rows;
    const int32_t vx = t.markValueX[m.kind - TacticalObject::kTextMark];
    auto pair = [&](int32_t line, int32_t label, const std::string& value) {
        ReadoutRow r = MakeReadoutRow(line);
        r.Add(0, kReadoutLabel, "%s", t.Text(label).c_str());
        r.Add(vx, kReadoutValue, "%s", value.c_str());
        rows.push_back(r);
    };
    ReadoutRow title = MakeReadoutRow(0);
    title.Add(0, kReadoutTitle, "%s", t.Text(m.kind == TacticalObject::kTextMark ? 1062 : m.kind == TacticalObject::kRangeRing ? 1063 : 1157).c_str());
    rows.push_back(title);
    std::string latitude, longitude;
    SplitMarkPosition(m.position, &latitude, &longitude);
    pair(1, 1065, latitude);
    pair(2, 1066, longitude);
    char text[ReadoutRow::kTextSize];
    if (m.kind == TacticalObject::kRangeRing) {
        std::snprintf(text, sizeof text, "%.1f %s", m.ringRadius, t.Text(1064).c_str());
        pair(3, 1067, text);
    } else if (m.kind == TacticalObject::kRouteWaypoint) {
        const ReadoutValue length = FormatRouteLength(m.routeMiles, t.metric);
        pair(3, 1365, length.text + " " + t.Text(length.unitText));
        pair(4, 1366, FormatTimeToGo(m.secondsToGo));
    }
    return rows;
}

// ---- Values of map objects --------------------------------------------------------------------

EntityReadout ReadEntity(TacticalObject& o)
{
    EntityReadout e;
    e.name = o.GetPlatformName();
    e.platformType = o.GetPlatformType();
    e.course = o.GetCourse();
    e.speedMetresPerSecond = o.GetSpeed();
    e.z = o.GetZ();
    e.length = o.GetPlatformLength();
    const OwnShip* own = GetOwnShip();
    // Needs an OwnShip object as well as the right kind. Otherwise the formatter uses the map
    // object's own course, speed and depth.
    e.ownShip = (o.MapKind() == TacticalObject::kOwnShip || o.MapKind() == TacticalObject::kOwnShipGone) && own;
    if (own) {
        e.ownCourse = own->Course;
        e.ownSpeed = own->Speed;
        e.ownDepthFeet = own->Depth;
    }
    // Damage and class name exist only on an EntityMirror. Other objects keep the defaults of
    // EntityReadout.
    if (auto* mirror = dynamic_cast<EntityMirror*>(&o)) {
        e.damage = mirror->damage;
        // The class name stays empty if the database, the entity or its record is absent, and
        // BuildEntityRows then shows text 1014. The name is copied with a bounded length, as it
        // may fill its array without a terminator.
        if (const GameDatabase* db = MirrorDatabase(); db && mirror->entity)
            if (const ClassRecord* cls = db->GetClassRecord(mirror->entity->classLink))
                e.className = std::string(cls->name, strnlen(cls->name, sizeof cls->name));
    }
    return e;
}

ContactReadout ReadContact(TacticalObject& o)
{
    ContactReadout c;
    c.label = o.GetLabel();
    c.platformName = o.GetPlatformName();
    c.alliance = o.GetAlliance();
    c.platformType = o.GetPlatformType();
    // A deleted contact can still be shown. This flag makes BuildContactRows replace its position
    // and motion values with dashes.
    c.fixed = !o.IsDeleted();
    c.bearing = o.GetBearingFromOwnShip();
    c.range = o.GetRangeFromOwnShip();
    c.course = o.GetCourse();
    c.speed = o.GetSpeed();
    // Confidence, age, error, rate and sensors come only from a ContactTrack. For other objects
    // these fields keep their defaults.
    if (auto* track = dynamic_cast<ContactTrack*>(&o)) {
        c.confidence = track->confidence;
        c.secondsSinceUpdate = track->TimeSinceUpdate();
        c.solutionError = track->SolutionError();
        c.bearingRate = track->BearingRate();
        track->DescribeSensors(c.sensors);
    }
    return c;
}

MarkReadout ReadMark(TacticalObject& o, const std::function<std::string(double x, double y)>& position)
{
    MarkReadout m;
    m.kind = o.MapKind();
    if (position)
        m.position = position(o.GetX(), o.GetY());
    if (auto* ring = dynamic_cast<RangeRingMark*>(&o))
        m.ringRadius = ring->RingRadius();
    if (auto* waypoint = dynamic_cast<RouteMark*>(&o)) {
        // Distance and time are taken from own ship's present place and speed. Without its entity
        // the distance is 0 and the time -1, which FormatTimeToGo shows as "--:--".
        TacticalObject* own = GetOwnShip() ? GetOwnShip()->Entity() : nullptr;
        m.routeMiles = own ? waypoint->DistanceNm(own->GetX(), own->GetY()) : 0;
        m.secondsToGo = own ? RouteMark::SecondsToGo(m.routeMiles, own->GetSpeed()) : -1;
    }
    return m;
}

// ---- The row window ---------------------------------------------------------------------------

TextRowsPanel::TextRowsPanel(BaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t w, int32_t h, int32_t id, Font* f)
    : BaseWindow(parent, name, x, y, w, h, id), font(f)
{
}

TextRowsPanel::~TextRowsPanel() { StopRepeat(); }

void TextRowsPanel::StopRepeat()
{
    // Holds either the delay timer or the repeat timer, never both, so stopping this one handle
    // ends scrolling in both stages.
    if (repeatTimer)
        StopTimer(repeatTimer);
    repeatTimer = nullptr;
}

void TextRowsPanel::unloadMemObjects()
{
    StopRepeat();
    BaseWindow::unloadMemObjects();
}

void TextRowsPanel::ClearRows()
{
    for (auto& r : rows)
        r.reset();
    // -1 stands for no lines, and StepScroll checks for it. The arrow flags must be reset here
    // too, since AddRow only ever turns them on.
    lastLine = -1;
    firstLine = 0;
    xScroll = 0;
    textRight = 0;
    vertArrows = horzArrows = false;
    InvalidateThisWin();
}

// Puts a copy of the row on its line, replacing what was there and leaving other lines and the
// scroll position alone. Lines outside 0 to kRows - 1 are ignored.
void TextRowsPanel::AddRow(const ReadoutRow& row)
{
    if (row.line < 0 || row.line >= kRows)
        return;
    auto& slot = rows[static_cast<size_t>(row.line)];
    if (!slot)
        slot = std::make_unique<ReadoutRow>();
    *slot = row;
    // The loops here and in DrawRowsAt trust this count as an index limit.
    slot->count = std::clamp(slot->count, 0, ReadoutRow::kColumns);
    lastLine = std::max(lastLine, row.line);
    if (h - 12 < lastLine * 10)
        vertArrows = true;
    // Vertical arrows take a strip of 15 pixels from the width available to text.
    const int32_t usable = w - (vertArrows ? 15 : 0);
    for (int32_t i = 0; i < slot->count; ++i) {
        const int32_t right = slot->x[i] + TextWidthIn(font, slot->text[i]) + 8;
        if (right > usable) {
            horzArrows = true;
            // Keeps the largest overshoot of any column, which StepScroll uses as the limit for
            // scrolling sideways.
            textRight = std::max(textRight, right - usable);
        }
    }
    if (horzArrows && !vertArrows && h - 27 < lastLine * 10)
        vertArrows = true;
}

// Null means either an empty line or a number out of range, so callers can ask for any line.
const ReadoutRow* TextRowsPanel::Row(int32_t line) const
{
    return line >= 0 && line < kRows ? rows[static_cast<size_t>(line)].get() : nullptr;
}

// Takes window coordinates and returns the codes StepScroll expects: 1 and 2 for one line back or
// on, 3 and 4 for sideways, 0 for no arrow. Arrows that are not shown cannot be hit.
int32_t TextRowsPanel::ArrowAt(int32_t px, int32_t py) const
{
    if (vertArrows && px >= w - 15 && px <= w) {
        if (py >= 3 && py <= 11)
            return 1;
        if (py >= h - 11 && py <= h - 3)
            return 2;
    }
    if (horzArrows && py >= 3 && py <= 18) {
        if (px >= 0 && px <= 8)
            return 3;
        if (px >= w - 26 && px <= w - 18)
            return 4;
    }
    return 0;
}

void TextRowsPanel::StepScroll(int32_t arrow)
{
    switch (arrow) {
    case 1: firstLine = std::max(0, firstLine - 1); break;
    case 2: firstLine = std::min(lastLine < 0 ? 0 : lastLine, firstLine + 1); break;
    // xScroll runs from 0 down to -textRight and is added to every column when drawing, so a
    // negative value moves the text left.
    case 3: xScroll = std::min(0, xScroll + 5); break;
    case 4: xScroll = std::max(-textRight, xScroll - 5); break;
    default: return;
    }
    InvalidateThisWin();
}

// Holding an arrow waits 600 ms, then scrolls a step every 200 ms. The first timer is stopped here
// and replaced by the repeating one, provided an arrow is still pressed.
void TextRowsPanel::WMTimer(TimerEvent* event, uintptr_t userData)
{
    if (userData == kArrowDelayTimer) {
        StopTimer(event);
        repeatTimer = pressedArrow ? StartTimer(kArrowRepeatTimer, 200) : nullptr;
        if (repeatTimer == event)
            repeatTimer = nullptr;
    } else if (userData == kArrowRepeatTimer) {
        StepScroll(pressedArrow);
    }
}

void TextRowsPanel::WMLButtonDown(int32_t px, int32_t py)
{
    pressedArrow = ArrowAt(px, py);
    if (pressedArrow) {
        // An earlier timer has to be stopped first, because its handle is overwritten on the next
        // line.
        StopRepeat();
        repeatTimer = StartTimer(kArrowDelayTimer, 600);
        InvalidateThisWin();
    } else if (BaseWindow* p = GetParent()) {
        // Clicks beside the arrows go to the parent, with this window's corner added to turn them
        // into the parent's coordinates.
        p->WMLButtonDown(px + x, py + y);
    }
}

void TextRowsPanel::WMLButtonUp(int32_t px, int32_t py)
{
    if (pressedArrow) {
        // The step is made on release, so a short click scrolls exactly once even though the delay
        // timer never fired.
        StepScroll(pressedArrow);
        pressedArrow = 0;
        StopRepeat();
    } else if (BaseWindow* p = GetParent()) {
        p->WMLButtonUp(px + x, py + y);
    }
}

void TextRowsPanel::WMMouseEnter(BaseWindow*, int32_t, int32_t)
{
    // The button may be released over another window, which this one would not hear of. Crossing
    // the edge in either direction therefore ends the press.
    pressedArrow = 0;
    StopRepeat();
}

void TextRowsPanel::WMMouseLeave(BaseWindow*)
{
    pressedArrow = 0;
    StopRepeat();
}

void TextRowsPanel::DrawRowsAt(GxImage3* target, int32_t left, int32_t top)
{
    if (!HasRows() || !target)
        return;
    // Has to come before the text, or the letters would be darkened with the background. With no
    // rows the function has already returned, so no glass is drawn.
    DimRectangle(target, left, top, w, h);
    if (!font)
        return;
    for (int32_t line = firstLine; line <= lastLine; ++line) {
        const ReadoutRow* row = Row(line);
        if (!row)
            continue;
        const int32_t ry = (vertArrows ? 15 : 5) + (line - firstLine) * 10;
        if (ry + 10 >= h - 13)
            continue;
        for (int32_t i = 0; i < row->count; ++i) {
            font->SetColor(row->colour[i]);
            font->DrawText(target, left + row->x[i] + xScroll + 8, top + ry, row->text[i],
                           static_cast<int32_t>(strnlen(row->text[i], ReadoutRow::kTextSize)));
        }
    }
    if (!layer)
        return;
    // Paired with PopDrawState at the end, so an early return added in between would leave the
    // fill mode and colour changed.
    layer->PushDrawState();
    layer->SetFillMode(2);
    auto triangle = [&](int32_t arrow, int32_t ax, int32_t ay, int32_t dx, int32_t dy) {
        layer->SetColor(pressedArrow == arrow ? 0xFFFFFF : 0xF9F704);
        for (int32_t i = 0; i < 5; ++i) {
            if (dx == 0)
                layer->DrawHLine(target, ax - i, ax + i, ay + dy * (4 - i));
            else
                layer->DrawVLine(target, ax + dx * (4 - i), ay - i, ay + i);
        }
    };
    if (vertArrows) {
        triangle(1, left + w - 8, top + 3, 0, 1);
        triangle(2, left + w - 8, top + h - 7, 0, -1);
    }
    if (horzArrows) {
        triangle(3, left + 2, top + 10, 1, 0);
        triangle(4, left + w - 24, top + 10, -1, 0);
    }
    layer->PopDrawState();
}

int32_t TextRowsPanel::DrawWindow(GxImage3* target)
{
    // The clipping image starts at the panel's corner.
    DrawRowsAt(target, 0, 0);
    return 1;
}

// ---- The navigation read-out ------------------------------------------------------------------

ReadoutPanel::ReadoutPanel(BaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t w, int32_t h, int32_t id, Font* f)
    : TextRowsPanel(parent, name, x, y, w, h, id, f)
{
    // Units and label widths are read once here. A later change of either does not reach the panel
    // unless texts is filled again.
    texts.metric = HostUnits() == 1;
    texts.Measure(f);
    g_readout = this;
}

ReadoutPanel::~ReadoutPanel()
{
    // If another panel has been built since, it has taken over the global, and it must stay
    // registered.
    if (g_readout == this)
        g_readout = nullptr;
}

ReadoutPanel* GetReadoutPanel() { return g_readout; }
void SetReadoutFollower(ReadoutFollower follower) { g_follower = follower ? follower : FollowTacticalObjectIn3D; }

void ReadoutPanel::ClearRows()
{
    // Returning here also skips the follower call, so an empty panel does not release the 3D view.
    if (!HasRows())
        return;
    // The follower gets null only if this panel had set it. This is why ShowObject must call
    // follow after ClearRows, not before.
    if (followed) {
        g_follower(nullptr);
        followed = nullptr;
    }
    shownCount = 0;
    shownObject = nullptr;
    TextRowsPanel::ClearRows();
    if (BaseWindow* p = GetParent())
        p->InvalidateThisWin();
}

// Adds rows over the existing ones without clearing, so a caller showing a different object must
// call ClearRows first. Only the entity rows use the refresh flag.
void ReadoutPanel::FillRows(TacticalObject& o, bool refresh)
{
    std::vector<ReadoutRow> built;
    switch (o.MapKind()) {
    case TacticalObject::kContact:
        // The height is set before AddRow runs, because AddRow decides from it whether arrows are
        // needed.
        h = 230;
        built = BuildContactRows(ReadContact(o), texts, w);
        break;
    case TacticalObject::kOwnShip:
    case TacticalObject::kOwnLaunched:
    case TacticalObject::kTruthPlatform:
    case TacticalObject::kOwnShipGone:
    case TacticalObject::kPlatformGone:
        h = 120;
        built = BuildEntityRows(ReadEntity(o), texts, refresh);
        break;
    case TacticalObject::kTextMark:
    case TacticalObject::kRangeRing:
    case TacticalObject::kRouteWaypoint:
        h = 120;
        built = BuildMarkRows(ReadMark(o, markPosition), texts);
        break;
    default:
        return;
    }
    for (const ReadoutRow& row : built)
        AddRow(row);
}

// An object passed in wins over the map selection, and with neither the object under the pointer
// is shown. Calling it again for the same object updates the values in place.
void ReadoutPanel::ShowObject(TacticalObject* given)
{
    MapObjectList* list = GetMapObjectList();
    TacticalObject* subject = given;
    int32_t count = given ? 1 : 0;
    if (!subject && list && (subject = list->FindSelected(MapObjectList::kEverything)))
        count = 1;
    // A selected platform or contact (not one given, not a mark) takes the 3D view with it.
    auto follow = [&] {
        // Comparing with followed means the follower is called once per new subject, not at every
        // refresh.
        if (!given && MapObjectList::KindMatches(subject->MapKind(), MapObjectList::kPlatforms) && followed != subject) {
            g_follower(subject);
            followed = subject;
        }
    };
    if (count == 1) {
        // For an unchanged object the rows are overwritten without clearing, which keeps the
        // user's scroll position.
        if (shownCount == 1 && subject == shownObject) {
            follow();
            FillRows(*subject, true);
        } else {
            ClearRows();
            follow();
            FillRows(*subject, false);
        }
        if (BaseWindow* p = GetParent())
            p->InvalidateThisWin();
    } else {
        // Hovered rows are cleared and fully rebuilt on each call. The hovered object is not
        // stored in shownObject, so selecting it later starts with a full fill.
        if (shownObject || HasRows())
            ClearRows();
        NavWindow* nav = GetNavWindow();
        TacticalObject* hover = nav && list ? nav->ObjectUnderPointer() : nullptr;
        if (hover)
            FillRows(*hover, false);
    }
    // Stored last, because the comparison above needs the previous values and ClearRows resets
    // both.
    shownCount = count;
    shownObject = count ? subject : nullptr;
}

// Moves and right clicks are not used here and go on to the parent in its own coordinates, so the
// panel does not block them.
void ReadoutPanel::WMMouseMove(int32_t px, int32_t py)
{
    if (BaseWindow* p = GetParent())
        p->WMMouseMove(px + x, py + y);
}

void ReadoutPanel::WMRButtonDown(int32_t px, int32_t py)
{
    if (BaseWindow* p = GetParent())
        p->WMRButtonDown(px + x, py + y);
}

void ReadoutPanel::WMRButtonUp(int32_t px, int32_t py)
{
    if (BaseWindow* p = GetParent())
        p->WMRButtonUp(px + x, py + y);
}
