// The written forms of a mission and its blocks.
#include "Velmora/missions/ScenarioWriter.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/ByteIO.h"
#include "platform/Paths.h"
#include "platform/dcl/Dcl.h"
#include "Velmora/missions/MissionText.h"

namespace {

void Put(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Put(std::string& out, const char* format, ...)
{
    // Ordinary lines fit here and need no allocation. vsnprintf returns the length the whole line
    // needs without its terminator, so 511 characters still fit and 512 take the longer path.
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return;
    if (static_cast<size_t>(n) < sizeof buffer) {
        out.append(buffer, static_cast<size_t>(n));
        return;
    }
    // Very large numbers print long; the line is written whole all the same.
    std::string longer(static_cast<size_t>(n) + 1, '\0');
    // The first vsnprintf used up the argument list, so it has to be started again before the
    // second pass. One %f alone can print over 300 digits, so a line with several can outgrow the
    // buffer.
    va_start(args, format);
    std::vsnprintf(longer.data(), longer.size(), format, args);
    va_end(args);
    out.append(longer.data(), static_cast<size_t>(n));
}

// A quoted value: the reader takes everything up to the next quote, so a quote in the text
// cannot be written.
void PutQuoted(std::string& out, const char* keyword, const std::string& text, const char* after)
{
    std::string clean = text;
    for (char& c : clean) {
        // Swapped for an apostrophe, so the value keeps its length: a 5\" gun is written as a 5'
        // gun.
        if (c == '"')
            c = '\'';
    }
    out += keyword;
    // Callers pass an empty keyword when the value continues a line already begun, as the corridor
    // name does; no extra blank is added then.
    if (*keyword)
        out += ' ';
    out += '"';
    out += clean;
    out += '"';
    out += after;
}

// Reads a fixed-width name field that may fill its whole array with no terminator; the width
// bounds the scan. Callers pass sizeof of the array itself, which would give the wrong width for a
// pointer.
std::string Field(const char* field, size_t width)
{
    return std::string(field, strnlen(field, width));
}

void PutTactic(std::string& out, int32_t tactic, const int32_t (&target)[2], const double (&box)[4])
{
    // None and Unknown leave the TACTIC line out; every other value is written by its pattern
    // name.
    if (tactic != kSearchPatternNone && tactic != kSearchPatternUnknown)
        Put(out, "TACTIC %s\n", GetSearchPatternName(tactic));
    if (target[1] > 0)
        Put(out, "TACTICTARGET %d %d\n", target[0], target[1]);
    // Only patterns 0 to 3 and 8 have their box written. For any other pattern the four values are
    // left out, even when they are set.
    if ((tactic >= 0 && tactic <= 3) || tactic == 8)
        Put(out, "BOX %f %f %f %f\n", box[0], box[1], box[2], box[3]);
}

void PutTextBlock(std::string& out, const TextBuffer& text)
{
    WriteTextBlock(out, text.Text(), text.Length());
}

} // namespace

// Shared by entities and waypoints. It calls WriteWaypoint for each point, and WriteWaypoint calls
// back here for the sub-waypoints, so nesting is written to whatever depth the records have. Each
// level walks its own list, so the inner walk does not disturb the outer one. The walk moves the
// list's cursor, which is why the list is not const.
void ScenarioWriter::WriteTactic(std::string& out, int32_t tactic, const int32_t (&target)[2], const double (&box)[4],
                                 CursorList<ScenarioWaypoint>& waypoints, bool submarine)
{
    PutTactic(out, tactic, target, box);
    waypoints.Rewind();
    while (ScenarioWaypoint* wp = waypoints.Next())
        WriteWaypoint(out, *wp, submarine, "WAYPOINT");
}

void ScenarioWriter::WriteWaypoint(std::string& out, ScenarioWaypoint& wp, bool submarine, const char* keyword)
{
    // Submarine depths are written as negative numbers: 100 becomes -100, and -60 stays as it is.
    // Other kinds keep their sign. The record itself is not changed.
    const int32_t depth = submarine && wp.depth > 0 ? -wp.depth : wp.depth;
    Put(out, "%s %f %f %d %d\n", keyword, wp.x, wp.y, depth, wp.speed);
    // A plain waypoint ends after its one line. The sub-waypoints and the duration are written
    // only inside the tactic block, so they depend on a tactic or a target being set.
    if ((wp.tactic == kSearchPatternNone || wp.tactic == kSearchPatternUnknown) && wp.tacticTarget[1] == 0)
        return;
    out += "BEGINWAYPOINTTACTIC\n";
    WriteTactic(out, wp.tactic, wp.tacticTarget, wp.box, wp.subWaypoints, submarine);
    // Comes after the sub-waypoints but before the closing keyword. A waypoint with one
    // sub-waypoint and duration 30 gives its nested WAYPOINT line, then DURATION 30.000000, then
    // ENDWAYPOINTTACTIC.
    if (wp.duration != 0)
        Put(out, "DURATION %f\n", wp.duration);
    out += "ENDWAYPOINTTACTIC\n";
}

// Writes one block from the entity keyword to END. Some fields are written whatever their value;
// others appear only when they differ from their unset value or when the kind calls for them. The
// entity is not const because walking its lists moves their cursors.
void ScenarioWriter::WriteEntity(std::string& out, ScenarioEntity& e)
{
    Put(out, "%s %d %s\n", e.isEntity ? "ENTITY" : "NONENTITY", e.entityRecord, GetEntityKindKeyword(e.kind));
    Put(out, "HULLID %d\n", e.hullId);
    Put(out, "ALLIANCE %d\n", e.alliance);
    Put(out, "POS %f %f %d\n", e.x, e.y, e.z);
    Put(out, "POINTS %d\n", e.points);
    // Brings any course into 0 to 359. The % operator keeps the sign of a negative course, so 360
    // is added before the second remainder: -45 gives 315 and 725 gives 5.
    Put(out, "COURSE %d\n", ((e.course % 360) + 360) % 360);
    Put(out, "SPEED %d\n", e.speed);
    Put(out, "PROB %d\n", e.prob);
    if (e.keyPlayer)
        out += "KEYPLAYER 1\n";
    if (e.emcon)
        out += "EMCON 1\n";
    if (e.driveable) {
        out += "DRIVEABLE 1\n";
        // A driveable entity may have no player record; DRIVEABLE is still written, without the
        // player lines.
        if (e.player) {
            if (e.player->choice == 1)
                out += "PLAYERCHOICE 1\n";
            if (!e.player->intel.Empty()) {
                out += "PLAYERINTEL\n";
                PutTextBlock(out, e.player->intel);
            }
            if (!e.player->tasking.Empty()) {
                out += "PLAYERTASKING\n";
                PutTextBlock(out, e.player->tasking);
            }
            if (e.player->streamTA)
                out += "STREAMTA 1\n";
            if (e.player->loadoutDSRV)
                out += "LOADOUTDSRV 1\n";
        }
    }
    const std::string doctrine = Field(e.doctrine, sizeof e.doctrine);
    // An empty doctrine and the word None both count as no doctrine and write no line. The unique
    // name below is written even when empty.
    if (!doctrine.empty() && doctrine != "None")
        PutQuoted(out, "DOCTRINE", doctrine, "\n");
    PutQuoted(out, "UNIQUENAME", Field(e.uniqueName, sizeof e.uniqueName), "\n");
    // Kind 1 is the one treated as a submarine further down. The cast gives %f the double it
    // expects.
    if (e.kind == 1)
        Put(out, "COMMSINTERVAL %f\n", static_cast<double>(e.commsInterval));
    if (e.kind == 3 && e.loadoutType != kRoleNone)
        PutQuoted(out, "LOADOUTTYPE", GetMissionRoleKeyword(e.loadoutType), " \n");
    if (e.kind == 6)
        Put(out, "AUTODETECT %d\n", e.autoDetect ? 1 : 0);
    // -1 means no source object, and then the launch lines are left out too. The launch mode picks
    // at most one extra line: MAXAVAILABLE for a random track, LAUNCHTIME for a launch, none for
    // other modes.
    if (e.sourceObjHullId != -1) {
        Put(out, "SOURCEOBJHULLID %d %s\n", e.sourceObjHullId, GetLaunchModeWord(e.launchMode));
        if (e.launchMode == kLaunchRandomTrack)
            Put(out, "MAXAVAILABLE %d\n", e.maxAvailable);
        else if (e.launchMode == kLaunchLaunch)
            Put(out, "LAUNCHTIME %d\n", e.launchTime);
    }
    if (e.group != -1)
        Put(out, "GROUP %d\n", e.group);
    if (e.formationLeaderHullId != -1)
        Put(out, "FORMATIONLEADERHULLID %d\n", e.formationLeaderHullId);
    // -1 in the first value marks the box as unset; the other three are not looked at.
    if (e.randomStartBox[0] != -1.0)
        Put(out, "RANDOMSTARTBOX %f %f %f %f\n", e.randomStartBox[0], e.randomStartBox[1], e.randomStartBox[2], e.randomStartBox[3]);
    const bool submarine = e.kind == 1;
    WriteTactic(out, e.tactic, e.tacticTarget, e.box, e.waypoints, submarine);
    e.transitWaypoints.Rewind();
    // Transit waypoints get a single line each with the same depth rule, but no tactic block, so
    // they do not go through WriteWaypoint.
    while (ScenarioWaypoint* wp = e.transitWaypoints.Next()) {
        const int32_t depth = submarine && wp->depth > 0 ? -wp->depth : wp->depth;
        Put(out, "TRANSITWAYPOINT %f %f %d %d\n", wp->x, wp->y, depth, wp->speed);
    }
    e.aircraft.Rewind();
    while (AircraftEntry* a = e.aircraft.Next()) {
        Put(out, "AIRCRAFT %d %d ", a->entityRecord, a->count);
        if (!a->alerts.empty()) {
            // Lists the units by alert level, always in the order 5, 15, 30, with a count before
            // each list. Unit 2 on Alert5 and unit 0 on Alert30 give \"Alert5 1 : 2 Alert15 0 :
            // Alert30 1 : 0\". An empty level still gets its name and a zero.
            for (int32_t level : {kAlert5, kAlert15, kAlert30}) {
                int32_t n = 0;
                for (const AlertEntry& alert : a->alerts)
                    n += alert.level == level;
                // The count has to precede the units, so the alerts are passed over twice for each
                // level.
                Put(out, "%s %d : ", level == kAlert5 ? "Alert5" : level == kAlert15 ? "Alert15" : "Alert30", n);
                for (const AlertEntry& alert : a->alerts) {
                    if (alert.level == level)
                        Put(out, "%d ", alert.unit);
                }
            }
        }
        out += '\n';
    }
    e.corridors.Rewind();
    while (ScenarioAirCorridor* c = e.corridors.Next())
        WriteAirCorridor(out, *c);
    out += "END\n\n";
}

// Used both for corridors inside an entity and for corridors that are map objects of their own.
// The name ends the opening line, and the aircraft lines carry only record and count, without
// alert lists.
void ScenarioWriter::WriteAirCorridor(std::string& out, ScenarioAirCorridor& c)
{
    Put(out, "AIRCORRIDOR %f %f %f %f %d %d %d %d ", c.x1, c.y1, c.x2, c.y2, c.values[0], c.values[1], c.values[2], c.values[3]);
    PutQuoted(out, "", Field(c.name, sizeof c.name), "\n");
    out += "BEGIN\n";
    c.aircraft.Rewind();
    while (AircraftEntry* a = c.aircraft.Next())
        Put(out, "AIRCRAFT %d %d\n", a->entityRecord, a->count);
    out += "END\n\n";
}

void ScenarioWriter::WriteAirStation(std::string& out, const ScenarioAirStation& s)
{
    PutQuoted(out, "AIRSTATION", Field(s.name, sizeof s.name), "\n");
    out += "BEGIN\n";
    Put(out, "POS %f %f %f\n", s.x, s.y, static_cast<double>(s.z));
    if (s.sourceObjHullId != -1)
        Put(out, "SOURCEOBJHULLID %d \n", s.sourceObjHullId);
    // A slot whose record is zero or negative counts as empty and writes no line. The first slot
    // is written before the second.
    if (s.first.entityRecord > 0)
        Put(out, "AIRCRAFT %d\n", s.first.entityRecord);
    if (s.second.entityRecord > 0)
        Put(out, "AIRCRAFT %d\n", s.second.entityRecord);
    if (s.loadout1 != kRoleNone)
        PutQuoted(out, "LOADOUT1", GetMissionRoleKeyword(s.loadout1), " \n");
    if (s.loadout2 != kRoleNone)
        PutQuoted(out, "LOADOUT2", GetMissionRoleKeyword(s.loadout2), " \n");
    out += "END\n\n";
}

void ScenarioWriter::WriteTextLabel(std::string& out, const ScenarioTextLabel& l)
{
    Put(out, "TEXTLABEL %f %f\n", l.x, l.y);
    PutTextBlock(out, l.text);
    // The red value sits in the lowest byte, then green, then blue: 0x030201 is written as
    // RGB(1,2,3). Bits above the lowest 24 are not written.
    Put(out, "COLOR RGB(%d,%d,%d)\n", static_cast<int>(l.colour & 0xFF), static_cast<int>((l.colour >> 8) & 0xFF),
        static_cast<int>((l.colour >> 16) & 0xFF));
    out += "END\n\n";
}

// Writes the goal's block, with -1 standing for unset in the id fields that have their own test.
// The goal is not const because walking its items moves their cursor.
void ScenarioWriter::WriteGoal(std::string& out, ScenarioGoal& g)
{
    Put(out, "GOAL %f %f %f\n", g.x, g.y, g.radius);
    out += "BEGIN\n";
    if (g.driveableHullId != -1)
        Put(out, "DRIVEABLEHULLID %d\n", g.driveableHullId);
    PutQuoted(out, "GOALNAME", Field(g.name, sizeof g.name), "\n");
    Put(out, "GOALID %d\n", g.id);
    Put(out, "PARENTGOALID %d\n", g.parentGoalId);
    Put(out, "GOALTYPE %d\n", g.goalType);
    if (g.group != -1)
        Put(out, "GROUP %d\n", g.group);
    if (g.goalType == 2)
        Put(out, "DAMAGE %d\n", g.damage);
    // Cast to long so that the argument matches %ld whatever the width of the time fields.
    Put(out, "STARTTIME %ld\n", static_cast<long>(g.startTime));
    Put(out, "ENDTIME %ld\n", static_cast<long>(g.endTime));
    Put(out, "POINTS %d\n", g.points);
    Put(out, "MAXSPEED %d\n", g.maxSpeed);
    Put(out, "MINDEPTH %f\n", g.minDepth);
    Put(out, "MAXDEPTH %f\n", g.maxDepth);
    Put(out, "RETURNTOBASE %d\n", g.returnToBase);
    if (g.critical)
        out += "CRITICAL 1\n";
    const std::string audio = Field(g.audio, sizeof g.audio);
    if (!audio.empty())
        Put(out, "AUDIO %s\n", audio.c_str());
    if (g.attachedObject != -1)
        Put(out, "ATTACHEDOBJ %d\n", g.attachedObject);
    if (g.attachedTarget != -1)
        Put(out, "ATTACHEDTARGETOBJ %d\n", g.attachedTarget);
    // An attached object takes precedence over the fields that describe a target by ship, side,
    // country or class; none of those is written beside it.
    if (g.attachedObject == -1) {
        // A named ship likewise rules out the broader filters: ship 7 with side 2 writes only
        // OBJTOPROSECUTEENT 7. Without a ship, side, country and class are independent and may all
        // appear.
        if (g.ship != -1) {
            Put(out, "OBJTOPROSECUTEENT %d\n", g.ship);
        } else {
            if (g.side != -1)
                Put(out, "OBJTOPROSECUTESIDE %d\n", g.side);
            if (g.country != -1)
                Put(out, "OBJTOPROSECUTECOUNTRY %d\n", g.country);
            if (g.classRecord != -1)
                Put(out, "OBJTOPROSECUTECLASS %d\n", g.classRecord);
        }
    }
    // The items are written only for action 1; with any other action the list is left out even if
    // it holds some.
    if (g.action == 1) {
        g.items.Rewind();
        while (GoalItem* item = g.items.Next()) {
            // Kind 1 carries an object's value and its id. Every other kind is written as a group
            // with the value alone.
            if (item->kind == 1)
                Put(out, "CREATEOBJECT %d %d\n", item->value, item->id);
            else
                Put(out, "CREATEGROUP %d\n", item->value);
        }
    }
    // The message id is written only together with a text, so an id with an empty message is
    // dropped.
    if (!g.returnMessage.Empty()) {
        Put(out, "RETURNMESSAGE %d\n", g.returnMessageId);
        PutTextBlock(out, g.returnMessage);
    }
    const std::string returnAudio = Field(g.returnAudio, sizeof g.returnAudio);
    if (!returnAudio.empty())
        Put(out, "RETURNAUDIO %s\n", returnAudio.c_str());
    if (!g.successMessage.Empty()) {
        out += "SUCCESSMESSAGE\n";
        PutTextBlock(out, g.successMessage);
    }
    if (!g.failureMessage.Empty()) {
        out += "FAILUREMESSAGE\n";
        PutTextBlock(out, g.failureMessage);
    }
    if (g.action != 0)
        Put(out, "ACTION %d\n", g.action);
    if (!g.expression.Empty()) {
        out += "GOALDOCTRINE\n";
        PutTextBlock(out, g.expression);
    }
    Put(out, "MESSAGETYPEID %d\n", g.messageType);
    // The description has no keyword of its own and is written even when empty, as the last thing
    // before END.
    PutTextBlock(out, g.description);
    out += "END\n";
}

void ScenarioWriter::WriteGroup(std::string& out, const ScenarioGroup& g)
{
    // No line end is passed here, because the numbers follow on the same line; the next format
    // starts with the separating blank.
    PutQuoted(out, "GROUP", g.name, "");
    Put(out, " %d %d %d %d %d %d\n", g.values[0], g.values[1], g.values[2], g.values[3], g.values[4], g.extra);
}

void ScenarioWriter::WriteAlliance(std::string& out, const ScenarioAlliance& a)
{
    PutQuoted(out, "ALLIANCETEAM", Field(a.name, sizeof a.name), " ");
    for (int32_t m : a.members) {
        // -1 marks an unused slot and is skipped, so the members close up: 0, -1, 2 is written as
        // \"0 2 \".
        if (m != -1)
            Put(out, "%d ", m);
    }
    out += '\n';
}

// Password, peace-time sides and the two totals come from header, everything else from d. Write
// fills header from the document.
void ScenarioWriter::WriteHeader(std::string& out, Scenario& d, const MissionHeader& header)
{
    out += "VERSION 2\n";
    // No line end after the password: OWNALLIANCE follows on the same line, as it always has.
    if (!header.password.empty())
        PutQuoted(out, "PASSWORD", header.password, "");
    Put(out, "OWNALLIANCE %d\n", d.ownAlliance);
    Put(out, "DIFFICULTY %d\n", d.difficulty);
    Put(out, "TOTALNUMSIDES %d\n", header.totalNumSides);
    Put(out, "NUMDRIVEABLES %d\n", header.numDriveables);
    // Before LATLONG: the reader loads the area as soon as it reads LATLONG.
    if (!d.gridName.empty())
        PutQuoted(out, "GRIDNAME", d.gridName, "\n");
    if (!d.terrainName.empty())
        PutQuoted(out, "TERRAINNAME", d.terrainName, "\n");
    Put(out, "MONTH %d\n", d.month);
    Put(out, "LATLONG %f %f\n;\n", d.latitude, d.longitude);
    Put(out, "SEASTATE %d\n", d.seaState);
    Put(out, "BOTTOMTYPE %d\n", d.bottomType);
    Put(out, "TIMEOFDAY %d\n", d.timeOfDay);
    Put(out, "WEATHER %d\n", d.weather);
    Put(out, "CLOUDHEIGHT %d\n", d.cloudHeight);
    Put(out, "SSP %d\n", d.ssp);
    for (int side = 0; side < 8; ++side) {
        // One bit per side, lowest bit for side 0: a mask of 5 writes PEACETIMESIDE 0 and
        // PEACETIMESIDE 2.
        if (header.peaceTimeSides & (1u << side))
            Put(out, "PEACETIMESIDE %d\n", side);
    }
    // Pairs each keyword with its text so that all four are written alike. An empty text leaves
    // out its keyword as well.
    const struct {
        const char* keyword;
        const TextBuffer* text;
    } texts[] = {{"INTELMESSAGE", &d.intelMessage}, {"DESCRIPTION", &d.description}, {"TASKINGMESSAGE", &d.taskingMessage},
                 {"MISSIONTITLE", &d.missionTitle}};
    for (const auto& t : texts) {
        if (t.text->Empty())
            continue;
        out += t.keyword;
        out += '\n';
        PutTextBlock(out, *t.text);
    }
    // Rewind and Next move the cursor held by the list itself, so this walk is bracketed by
    // PushCursor and PopCursor. An early return added between them would leave the pair
    // unbalanced.
    d.alliances.PushCursor();
    d.alliances.Rewind();
    while (ScenarioAlliance* a = d.alliances.Next())
        WriteAlliance(out, *a);
    d.alliances.PopCursor();
}

// Without lines the whole section is left out, including its keyword and END.
void ScenarioWriter::WriteMapLines(std::string& out, const std::vector<MapLine>& lines)
{
    if (lines.empty())
        return;
    out += "MAPLINES\n";
    for (const MapLine& l : lines)
        Put(out, "LINE %f %f %f %f\n", l.x1, l.y1, l.x2, l.y2);
    out += "END\n";
}

void ScenarioWriter::WriteFormation(std::string& out, const ScenarioFormation& f)
{
    PutQuoted(out, "FORMATION", f.name, "");
    Put(out, " %d\n", f.leaderHullId);
}

// Builds the whole text in memory: header, groups, map objects, map lines, formations, then the
// bitmap if there is one. The document is not const because the list walks below move cursors.
std::string ScenarioWriter::Write(ScenarioDocument& d)
{
    std::string out;
    MissionHeader header;
    header.password = d.password;
    header.peaceTimeSides = d.peaceTimeSides;
    header.totalNumSides = d.totalNumSides;
    // Counted afresh at each write, whereas the number of sides is taken as stored.
    header.numDriveables = d.CountDriveables();
    WriteHeader(out, d, header);
    for (const ScenarioGroup& g : d.groups)
        WriteGroup(out, g);
    // Keeps the document's object order. Each object is written by the first record pointer that
    // is set, and one with none set writes nothing.
    for (ScenarioMapObject& o : d.objects) {
        if (o.entity)
            WriteEntity(out, *o.entity);
        else if (o.goal)
            WriteGoal(out, *o.goal);
        else if (o.corridor)
            WriteAirCorridor(out, *o.corridor);
        else if (o.station)
            WriteAirStation(out, *o.station);
        else if (o.label)
            WriteTextLabel(out, *o.label);
    }
    WriteMapLines(out, d.mapLines);
    for (const ScenarioFormation& f : d.formations)
        WriteFormation(out, f);
    if (d.bitmap)
        WriteBitmapBlock(out, *d.bitmap);
    return out;
}

// The text is finished before the file is touched. The result of the file write is handed back, so
// the caller must check it to know whether the mission was saved.
bool ScenarioWriter::Save(ScenarioDocument& document, const std::string& path)
{
    const std::string text = Write(document);
    // The name alone decides the format, and it is tested as given, before the path is resolved
    // for writing.
    if (IsPackedScenarioName(path.c_str())) {
        std::vector<uint8_t> packed;
        // A failed compression returns before any write, so a file already at that path stays as
        // it was.
        if (!platform::ImplodeBuffer(text.data(), text.size(), packed))
            return false;
        return platform::WriteWholeFileAtomic(platform::ResolvePathForWrite(path), packed.data(), packed.size());
    }
    return platform::WriteWholeFileAtomic(platform::ResolvePathForWrite(path), text.data(), text.size());
}
