// The document's mission files: opening one through the game's reader (records become map
// objects, references between them resolved), the checks before a save and the writer.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/dcl/Dcl.h"
#include "Velmora/editor/EditorAirOps.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorGoalMarker.h"
#include "Velmora/editor/EditorGroup.h"
#include "Velmora/editor/EditorMapLine.h"
#include "Velmora/editor/EditorPlatform.h"
#include "Velmora/editor/EditorTextLabel.h"
#include "Velmora/editor/EditorThumbnail.h"
#include "Velmora/editor/EditorWaypoint.h"
#include "Velmora/db/GameDatabase.h"
#include "Pravel/Toolkit.h"
#include "Velmora/missions/EntityLookups.h"
#include "Velmora/missions/MissionText.h"
#include "Velmora/missions/ScenarioWriter.h"
#include "Velmora/shell/DebugPrint.h"

namespace {

// Stops at the first NUL or at the array's end, whichever comes first, so a field filled to its
// last byte is still read within its N bytes. N is deduced from the array itself, so a plain
// pointer does not compile here.
template <size_t N>
std::string FieldOf(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

// Text ids of the reader's errors the document shows; 0 for those it keeps quiet about.
int32_t ShownText(int32_t code)
{
    switch (code) {
    case kScenarioPasswordRefused:
        return 991;
    case kScenarioVersionMissing:
        return 1347;
    case kScenarioUnknownKeyword:
        return 542;
    case kScenarioUnreadable:
        return 164;
    case kScenarioNoPlayable:
        return 1348;
    case kScenarioLookupFailed:
        return 1349;
    case kScenarioEntityUnterminated:
        return 554;
    case kScenarioCorridorUnterminated:
        return 555;
    case kScenarioStationUnterminated:
        return 556;
    case 13009:
        return 546;
    case kScenarioNotVersioned:
        return 1390;
    case kScenarioOldVersion:
        return 1391;
    // The partner errors that LinkGroups and ResolveReferences raise (13010, 13011, 13012) end up
    // here: ReportError still passes them to onReport but opens no box.
    default:
        return 0;
    }
}

// Where the name part of a path starts: the ".mup" test and the cut at the first '.' look at
// the file's own name, never at a dot in a folder name.
size_t NameStart(const std::string& path)
{
    // Both slash forms count as separators, and a path without one starts at 0: "missions/x.mup"
    // gives 9.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? 0 : slash + 1;
}

// The file a save writes: a protected mission under a packed name, any other under a plain one.
// Only the last extension changes ("mu" and "mup", "mc" and "mcp"); the name before it never does.
std::string SavedName(const std::string& path, bool packed)
{
    // A name already in the wanted form comes back unchanged, whatever its extension: without a
    // password "s.ms" stays "s.ms".
    if (IsPackedScenarioName(path.c_str()) == packed)
        return path;
    const size_t start = NameStart(path);
    const size_t dot = path.rfind('.');
    // A dot ahead of the name belongs to a folder, so "my.missions/bare" counts as having no
    // extension.
    const bool extended = dot != std::string::npos && dot >= start;
    // Only a packed name gets this far when a plain one is wanted, so cutting its last letter is
    // enough: "c.MCP" becomes "c.MC".
    if (!packed)
        return path.substr(0, path.size() - 1);
    const std::string extension = extended ? platform::LowerAscii(path.substr(dot + 1)) : std::string();
    // The added letter follows the case of the one before it: "K.MU" becomes "K.MUP" and "c.mc"
    // becomes "c.mcp".
    if (extension == "mu" || extension == "mc")
        return path + (path.back() == 'U' || path.back() == 'C' ? "P" : "p");
    // Any other extension is replaced, and a bare name just gets one: "s.ms" becomes "s.mup",
    // "bare" becomes "bare.mup".
    return (extended ? path.substr(0, dot) : path) + ".mup";
}

} // namespace

// The password goes in after Clear and before the read, because CheckPassword compares the file's
// password with that member. If the question is cancelled, or no askPassword service is set, the
// read goes on without a typed password.
bool EditorDocument::Load(const char* path, bool allowLegacy)
{
    Clear();
    m_pendingLeaders.clear();
    if (IsPackedScenarioName(path)) {
        std::string typed;
        // At most 19 characters are kept; the rest of a longer entry is dropped before any
        // comparison.
        if (m_services.askPassword && m_services.askPassword(typed))
            password = typed.substr(0, 19);
    }
    // The base class's reader hands its records to the On... handlers below. When it returns the
    // objects exist, but their partners are still ids or names until FinishLoad resolves them.
    const bool loaded = Scenario::Load(path, allowLegacy);
    return FinishLoad(loaded, allowLegacy);
}

// Unlike Load, this asks for nothing: the caller sets password beforehand, and it is carried
// across Clear so that the reader can check against it.
bool EditorDocument::LoadFromMemory(const void* data, size_t size, const char* path, bool packed, bool allowLegacy)
{
    const std::string typed = password;
    Clear();
    m_pendingLeaders.clear();
    password = typed;
    const bool loaded = Scenario::LoadFromMemory(data, size, path, packed, allowLegacy);
    return FinishLoad(loaded, allowLegacy);
}

// Both ways of loading end here, a failed read too. Only the linking depends on loaded; the name,
// the selection and the contentsReplaced call are handled either way, since Clear has already run
// on the old contents.
bool EditorDocument::FinishLoad(bool loaded, bool allowLegacy)
{
    if (loaded) {
        noMission = 0;
        // This waits until the whole file has been read, because a record may name a partner that
        // comes later in the file.
        LinkGroups();
        ResolveReferences();
        RegisterNames();
        // The counter is only raised here, so a new goal does not take an id the mission uses:
        // with goals 3 and 5 read, the next one gets 6.
        GetEditorFamily().nextGoalId = std::max(GetEditorFamily().nextGoalId, highestGoalId);
    }
    fileName = GetPath();
    // An imported mission's name is only a proposal until WriteMission has written a file under it
    // and clears this flag.
    fileNameOffered = allowLegacy;
    if (allowLegacy) {
        // Only the last extension goes: "Old.v2.lgu" offers "Old.v2.mu".
        const size_t start = NameStart(fileName);
        const size_t dot = fileName.rfind('.');
        if (dot != std::string::npos && dot >= start)
            fileName.resize(dot);
        fileName += ".mu";
    }
    if (selection)
        selection->SetSelected(0);
    selection = nullptr;
    modified = 0;
    if (m_services.contentsReplaced)
        m_services.contentsReplaced();
    return loaded;
}

void EditorDocument::OnLatLong()
{
    if (m_services.loadArea)
        m_services.loadArea(*this);
}

// The comparison is exact, case included. A mismatch or a null text also clears the typed
// password, so a refused mission leaves none behind that would turn the next save into a packed
// one.
bool EditorDocument::CheckPassword(const char* text)
{
    if (text && password == text)
        return true;
    password.clear();
    return false;
}

// Sides run from 0 to 7 and any other number is ignored. BuildMissionText turns each zero entry
// back into a bit of the header, so the setting survives a save.
void EditorDocument::OnPeaceTimeSide(int32_t side)
{
    if (side >= 0 && side < 8)
        atWar[side] = 0;
}

void EditorDocument::ReportError(int32_t code, const char* argument)
{
    const std::string arg = argument ? argument : "";
    const int32_t text = ShownText(code);
    // This comes before the early return, so the service hears of the quiet errors too and learns
    // from its last argument whether a box follows.
    if (m_services.onReport)
        m_services.onReport(code, arg, text != 0);
    if (text == 0)
        return;
    // Only these two texts take the argument; the others are shown as they stand.
    if (text == 542 || text == 1349)
        ShowMessage(text, 359, kEditorIconError, "s", arg.c_str());
    else
        ShowMessage(text, 359, kEditorIconError);
}

// The values are the group's id, three numbers carried along, and the parent's id: GROUP "Pickets"
// 9 100 1 1 3 -1 is group 9 under group 3. The parent stays an id until LinkGroups, as its record
// may come later.
void EditorDocument::OnGroup(const char* name, const int32_t values[5], int32_t extra)
{
    auto* g = new EditorGroup(values[0], name ? name : "");
    g->firstValue = values[1];
    g->secondValue = values[2];
    g->thirdValue = values[3];
    g->parentId = values[4];
    g->ownerHullId = extra;
    AddGroup(g);
}

// The leader is looked up at once, so its entity must have been read before the formation;
// BuildMissionText writes formations after the objects for that reason. Without a leader the
// formation is dropped and a box names it.
void EditorDocument::OnFormation(const char* name, int32_t leaderHullId)
{
    if (EditorPlatform* leader = FindPlatformById(leaderHullId))
        AddFormation(name ? name : "", leader);
    else
        ShowMessage(387, 359, kEditorIconError, "s", name ? name : "");
}

// The form that gives the leader by its unique name instead of a hull id. A null leader name is
// looked up as an empty one.
void EditorDocument::OnFormationByName(const char* name, const char* leaderName)
{
    if (EditorPlatform* leader = FindPlatformByName(leaderName ? leaderName : ""))
        AddFormation(name ? name : "", leader);
    else
        ShowMessage(387, 359, kEditorIconError, "s", name ? name : "");
}

// Turns one waypoint record into a map object, appends it to its owner's list and then does the
// same for the waypoints nested in it, with the new waypoint as their owner. Each level lowers
// depthLeft by one, and at 0 deeper records are left out, which bounds the recursion.
void EditorDocument::CopyWaypointRecord(EditorTacticArea* owner, EditorPlatform* platform, CursorList<EditorWaypoint>& list, ScenarioWaypoint& r,
                                        int32_t depthLeft)
{
    double col = 0, row = 0;
    MetresToCell(r.x, r.y, &col, &row);
    auto* w = new EditorWaypoint(m_map, col, row);
    w->depth = r.depth;
    w->speed = r.speed;
    // An infinite or NaN duration becomes 0, so it cannot spread into later sums or into the saved
    // text.
    w->duration = std::isfinite(r.duration) ? r.duration : 0;
    AddObject(w);
    owner->AppendWaypoint(owner, list, w);
    w->tacticCode = r.tactic;
    // A first value of -1.0 marks a record without a box; a box is also passed over when the
    // tactic does not use one.
    if (r.box[0] != -1.0 && IsBoxTactic(r.tactic)) {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        MetresToCell(r.box[0], r.box[1], &x1, &y1);
        MetresToCell(r.box[2], r.box[3], &x2, &y2);
        w->SetBox(x1, y1, x2, y2);
    }
    if (depthLeft > 0) {
        r.subWaypoints.Rewind();
        while (ScenarioWaypoint* sub = r.subWaypoints.Next())
            CopyWaypointRecord(w, platform, w->tacticWaypoints, *sub, depthLeft - 1);
    }
    // The second number is the target's kind, 0 for none, and the first its hull id: TACTICTARGET
    // 7 1 is kind 1, hull 7. ResolveReferences turns the id into a pointer once the platforms
    // exist.
    if (r.tacticTarget[1] != 0) {
        w->targetKind = r.tacticTarget[1];
        w->targetHullId = r.tacticTarget[0];
    }
    w->CreateTacticGraphics();
    (void)platform;
}

// Builds a platform with all that hangs on it: waypoints, aircraft and corridors. The record is
// freed on return, so everything is copied out of it, and partners named by hull id are only noted
// for ResolveReferences.
bool EditorDocument::OnEntity(std::unique_ptr<ScenarioEntity> record)
{
    ScenarioEntity& e = *record;
    EditorFamily& family = GetEditorFamily();
    auto* p = new EditorPlatform(m_map, 0, 0, e.kind, 0, 0, 10, 100);
    // A record without a hull id, as in version 1 missions, keeps the number the constructor gave
    // the platform.
    if (e.hullId != -1)
        p->hullId = e.hullId;
    // Keeps new platforms clear of the ids read: after hulls 4, 7 and 8 the next one gets 9.
    family.nextHullId = std::max(family.nextHullId, e.hullId);
    p->isEntity = e.isEntity;
    p->autoDetect = e.autoDetect;
    p->SetEntityQuiet(e.entityRecord);
    // SetDriveable comes first because the lines after it write through p->driveable. The player
    // block is optional; without it the driveable part keeps its initial values.
    if (e.driveable) {
        p->SetDriveable(true);
        if (e.player) {
            p->driveable->intel.CopyFrom(e.player->intel);
            p->driveable->tasking.CopyFrom(e.player->tasking);
            p->driveable->playerChoice = e.player->choice;
            p->driveable->streamTA = e.player->streamTA ? 1 : 0;
            p->driveable->loadoutDSRV = e.player->loadoutDSRV ? 1 : 0;
        }
    }
    double col = 0, row = 0;
    MetresToCell(e.x, e.y, &col, &row);
    p->SetPosition(col, row);
    p->tacticCode = e.tactic;
    p->course = e.course;
    p->SetAlliance(e.alliance);
    p->probability = e.prob;
    p->points = e.points;
    p->keyPlayer = static_cast<uint8_t>(e.keyPlayer != 0);
    p->emissionControl = static_cast<uint8_t>(e.emcon != 0);
    p->speed = e.speed;
    p->depth = e.z;
    // These kinds get the fixed tactic whatever the record says, so this must stay after the
    // assignment from e.tactic.
    if (e.kind == kCategoryLand || e.kind == kCategoryMine || e.kind == kCategoryPlayerOnly)
        p->tacticCode = kTacticNoneFixed;
    if (e.tacticTarget[1] != 0) {
        p->targetKind = e.tacticTarget[1];
        p->targetHullId = e.tacticTarget[0];
    }
    // The platform goes into the list before its waypoints: a click picks the first object in the
    // list, and a ship's first waypoint may lie on its icon.
    AddObject(p);
    e.waypoints.Rewind();
    while (ScenarioWaypoint* w = e.waypoints.Next())
        CopyWaypointRecord(p, p, p->tacticWaypoints, *w, ScenarioWaypoint::kMaxNesting);
    e.transitWaypoints.Rewind();
    while (ScenarioWaypoint* t = e.transitWaypoints.Next()) {
        double tc = 0, tr = 0;
        MetresToCell(t->x, t->y, &tc, &tr);
        auto* w = new EditorWaypoint(m_map, tc, tr);
        w->depth = t->depth;
        w->speed = t->speed;
        AddObject(w);
        p->AppendWaypoint(p, p->transitWaypoints, w);
        w->measureToPrevious = 0;
    }
    p->CreateTacticGraphics();
    // The test uses the platform's own tactic, not the record's, because the kinds above may have
    // had theirs replaced.
    if (e.box[0] != -1.0 && IsBoxTactic(p->tacticCode)) {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        MetresToCell(e.box[0], e.box[1], &x1, &y1);
        MetresToCell(e.box[2], e.box[3], &x2, &y2);
        p->SetBox(x1, y1, x2, y2);
    }
    if (e.randomStartBox[0] != -1.0) {
        double cx = 0, cy = 0;
        MetresToCell(e.randomStartBox[0], e.randomStartBox[1], &cx, &cy);
        p->SetRandomStartBox(cx, cy);
    }
    const std::string name = FieldOf(e.uniqueName);
    // A platform without a name gets a numbered one, based on the database's display name, else on
    // the kind's text, else on nothing. A record number of 0 or less is not looked up.
    if (!name.empty()) {
        p->uniqueName = BoundName(name);
    } else {
        const char* display = m_services.database && e.entityRecord > 0 ? GetEntityDisplayName(*m_services.database, e.entityRecord) : nullptr;
        const char* kindText = GetEntityKindText(e.kind);
        p->SetNameFromBase(display && *display ? display : kindText ? kindText : "");
    }
    // The leader's name matters only to version 1 missions; for the others ResolveReferences uses
    // the hull id noted below.
    p->formationText = FieldOf(e.formationLeader);
    p->doctrineName = FieldOf(e.doctrine);
    p->loadoutRole = e.loadoutType;
    p->commsInterval = e.commsInterval;
    p->sourceHullId = e.sourceObjHullId;
    p->launchMode = e.launchMode;
    p->maxAvailable = e.maxAvailable;
    p->launchTime = e.launchTime;
    // Emptied first, so the platform ends up with the record's aircraft and nothing else.
    p->aircraft.Clear();
    e.aircraft.Rewind();
    while (AircraftEntry* a = e.aircraft.Next()) {
        auto* allotment = new AircraftAllotment;
        allotment->entity = a->entityRecord;
        allotment->count = a->count;
        allotment->spare = a->reserved;
        for (const AlertEntry& alert : a->alerts)
            allotment->slots.push_back(AlertSlot{alert.unit, alert.level, 0});
        p->aircraft.Append(allotment);
    }
    // -1 means no group. BuildMissionText writes the groups ahead of the objects, so the group is
    // there when its members are read.
    if (e.group != -1) {
        p->groupId = e.group;
        AddToGroup(e.group, p);
    }
    e.corridors.Rewind();
    while (ScenarioAirCorridor* c = e.corridors.Next()) {
        // A corridor inside an entity belongs to the platform. Its four values are the width, a
        // second number, and the lower and upper altitude: 10 0 15000 30000 in the record's order.
        EditorAirCorridor* corridor = p->AddAirCorridor();
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        MetresToCell(c->x1, c->y1, &x1, &y1);
        MetresToCell(c->x2, c->y2, &x2, &y2);
        corridor->SetEndpoints(x1, y1, x2, y2);
        corridor->SetWidth(c->values[0]);
        corridor->secondValue = c->values[1];
        corridor->lowAltitude = c->values[2];
        corridor->highAltitude = c->values[3];
        corridor->name = FieldOf(c->name);
        c->aircraft.Rewind();
        while (AircraftEntry* a = c->aircraft.Next())
            corridor->aircraft.Append(new CorridorAircraft{a->entityRecord, a->count});
    }
    // The leader may be an entity further down the file, so the pair waits for ResolveReferences.
    if (e.formationLeaderHullId != -1)
        m_pendingLeaders.emplace_back(p, e.formationLeaderHullId);
    p->SetVisibleAll(1, tacticDisplay);
    if (e.driveable)
        playableSeen = true;
    return true;
}

void EditorDocument::OnGoal(std::unique_ptr<ScenarioGoal> record)
{
    ScenarioGoal& r = *record;
    double col = 0, row = 0;
    MetresToCell(r.x, r.y, &col, &row);
    auto* m = new EditorGoalMarker(m_map, col, row);
    Goal& g = m->goal;
    CopyGoalValues(g, r);
    r.items.Rewind();
    // An item of kind 1 carries two numbers, its value and its id; any other has only a value,
    // which goes into the second place behind a 0.
    while (GoalItem* item = r.items.Next())
        m->creations.push_back(item->kind == 1 ? GoalCreation{item->value, item->id} : GoalCreation{0, item->value});
    // A goal read with a script is defined by it, and the script was built before it was saved.
    if (!r.expression.Empty())
        m->usesScript = m->scriptChecked = 1;
    m->SetRadius(r.radius);
    m->SetGoalType(r.goalType);
    // The ids stay as read until the platforms are resolved.
    g.attachedObject = r.attachedObject;
    g.attachedTarget = r.attachedTarget;
    if (r.group != -1) {
        m->groupId = r.group;
        AddToGroup(r.group, m);
    }
    // FinishLoad raises the goal counter to this once the file has been read.
    highestGoalId = std::max(highestGoalId, r.id);
    AddObject(m);
    m->SetVisibleAll(1, 1);
}

// A corridor outside any entity stays without an owner, and that is how BuildMissionText knows it
// must write it itself.
void EditorDocument::OnAirCorridor(std::unique_ptr<ScenarioAirCorridor> r)
{
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    MetresToCell(r->x1, r->y1, &x1, &y1);
    MetresToCell(r->x2, r->y2, &x2, &y2);
    auto* c = new EditorAirCorridor(m_map, x1, y1);
    c->SetEndpoints(x1, y1, x2, y2);
    c->SetWidth(r->values[0]);
    c->secondValue = r->values[1];
    c->lowAltitude = r->values[2];
    c->highAltitude = r->values[3];
    c->name = FieldOf(r->name);
    r->aircraft.Rewind();
    while (AircraftEntry* a = r->aircraft.Next())
        c->aircraft.Append(new CorridorAircraft{a->entityRecord, a->count});
    AddObject(c);
    c->SetVisibleAll(1, 1);
}

// The station starts without a host and keeps the hull id from the file; ResolveReferences then
// links station and platform in both directions.
void EditorDocument::OnAirStation(std::unique_ptr<ScenarioAirStation> r)
{
    double col = 0, row = 0;
    MetresToCell(r->x, r->y, &col, &row);
    auto* s = new EditorAirStation(m_map, nullptr, 0, 0);
    s->first = StationAircraft{};
    s->second = StationAircraft{};
    s->first.entity = r->first.entityRecord;
    s->second.entity = r->second.entityRecord;
    s->name = FieldOf(r->name);
    s->SetPosition(col, row);
    s->depth = r->z;
    s->loadout1 = r->loadout1;
    s->loadout2 = r->loadout2;
    s->hostHullId = r->sourceObjHullId;
    AddObject(s);
    s->SetVisibleAll(1, 1);
}

void EditorDocument::OnTextLabel(std::unique_ptr<ScenarioTextLabel> r)
{
    double col = 0, row = 0;
    MetresToCell(r->x, r->y, &col, &row);
    auto* label = new EditorTextLabel(m_map, col, row, GetDefaultFont());
    label->colour = r->colour;
    if (!r->text.Empty())
        label->SetText(std::string(r->text.View()).c_str());
    AddObject(label);
}

// One record holds all the lines. They go through AddMapLine rather than AddObject, and
// BuildMissionText gathers them into one block again.
void EditorDocument::OnMapLines(std::unique_ptr<ScenarioMapLines> r)
{
    for (const MapLine& l : r->lines) {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        MetresToCell(l.x1, l.y1, &x1, &y1);
        MetresToCell(l.x2, l.y2, &x2, &y2);
        auto* line = new EditorMapLine(m_map, x1, y1);
        line->SetEndpoint(x2, y2);
        AddMapLine(line);
    }
}

// Returns the first platform in list order whose name matches exactly, or null. The list's cursor
// is pushed and popped around the walk, so a caller in the middle of its own walk over objects
// keeps its place; the break still reaches the pop.
EditorPlatform* EditorDocument::FindPlatformByName(const std::string& name)
{
    EditorPlatform* found = nullptr;
    objects.PushCursor();
    objects.Rewind();
    while (EditorMapObject* o = objects.Next()) {
        if (o->GetKind() == kEditorPlatform && static_cast<EditorPlatform*>(o)->uniqueName == name) {
            found = static_cast<EditorPlatform*>(o);
            break;
        }
    }
    objects.PopCursor();
    return found;
}

EditorGoalMarker* EditorDocument::FindGoal(int32_t id)
{
    EditorGoalMarker* found = nullptr;
    objects.PushCursor();
    objects.Rewind();
    while (EditorMapObject* o = objects.Next()) {
        if (o->GetKind() == kEditorGoalMarker && static_cast<EditorGoalMarker*>(o)->goal.id == id) {
            found = static_cast<EditorGoalMarker*>(o);
            break;
        }
    }
    objects.PopCursor();
    return found;
}

// Turns the ids and names noted during the read into pointers, in passes: formation leaders, then
// hosts and goal platforms, then tactic targets. It works on a copy of the list, so the calls it
// makes may walk objects themselves without disturbing it.
void EditorDocument::ResolveReferences()
{
    // Version 1 missions name their partners, later ones give hull ids.
    const bool byId = version != 1;
    std::vector<EditorMapObject*> list;
    objects.Rewind();
    while (EditorMapObject* o = objects.Next())
        list.push_back(o);
    for (EditorMapObject* o : list) {
        if (o->GetKind() != kEditorPlatform)
            continue;
        auto* p = static_cast<EditorPlatform*>(o);
        if (!byId && !p->formationText.empty()) {
            EditorPlatform* leader = FindPlatformByName(p->formationText);
            if (leader && leader != p)
                p->SetFormationLeader(leader);
        }
    }
    if (byId) {
        for (const auto& [p, hull] : m_pendingLeaders) {
            EditorPlatform* leader = FindPlatformById(hull);
            // A leader that is missing, or the platform itself, is passed over without a report.
            if (leader && leader != p)
                p->SetFormationLeader(leader);
        }
    }
    // The pairs hold plain pointers to platforms, so none are kept beyond this load.
    m_pendingLeaders.clear();
    for (EditorMapObject* o : list) {
        switch (o->GetKind()) {
        case kEditorPlatform: {
            auto* p = static_cast<EditorPlatform*>(o);
            if (p->sourceHullId != -1) {
                EditorPlatform* host = FindPlatformById(p->sourceHullId);
                // A platform naming itself as host is treated like a missing host: no link is made
                // and the error is reported.
                if (host && host != p)
                    p->SetHost(host);
                else
                    ReportError(13010, p->uniqueName.c_str());
            }
            break;
        }
        case kEditorAirStation: {
            auto* s = static_cast<EditorAirStation*>(o);
            if (s->hostHullId != -1) {
                if (EditorPlatform* host = FindPlatformById(s->hostHullId)) {
                    s->SetHost(host);
                    host->AddAirStation(s);
                } else {
                    ReportError(13010, s->name.c_str());
                }
            }
            break;
        }
        case kEditorGoalMarker: {
            auto* g = static_cast<EditorGoalMarker*>(o);
            // The parent is only checked, not linked: goals refer to each other by id, and an
            // unknown parent id stays as read.
            if (g->goal.parentGoalId != -1 && !FindGoal(g->goal.parentGoalId))
                ReportError(13011, g->goal.name);
            // When both ids are given the attached object wins; the target counts only when there
            // is no object.
            const int32_t hull = g->goal.attachedObject != -1 ? g->goal.attachedObject : g->goal.attachedTarget;
            if (hull != -1) {
                if (EditorPlatform* p = FindPlatformById(hull))
                    g->AttachToPlatform(p);
                else
                    ReportError(13010, g->goal.name);
            }
            break;
        }
        default:
            break;
        }
    }
    if (!byId)
        return;
    for (EditorMapObject* o : list) {
        // Platforms and waypoints are the kinds that share EditorTacticArea, so the cast below
        // depends on this test.
        if (o->GetKind() != kEditorPlatform && o->GetKind() != kEditorWaypoint)
            continue;
        auto* t = static_cast<EditorTacticArea*>(o);
        if (t->targetKind == 0 || t->targetHullId == -1)
            continue;
        // A lost target opens a box for each area concerned, unlike the quiet reports above.
        if (EditorPlatform* target = FindPlatformById(t->targetHullId))
            t->tacticTarget = target;
        else
            ShowMessage(1594, 359, kEditorIconError);
    }
}

// Hangs each group under its parent once all groups are known. With group 3 under 9 and group 9
// under 3, the first link is made; the second finds 3 already inside 9, is reported, and leaves 9
// at the top.
void EditorDocument::LinkGroups()
{
    groups.Rewind();
    while (EditorGroup* g = groups.Next()) {
        if (g->parentId == -1)
            continue;
        EditorGroup* parent = FindGroup(g->parentId);
        // A parent missing, or one already under this group, gives no link.
        if (!parent || parent == g || g->ContainsGroup(parent)) {
            // The report runs code outside this class, so the cursor is put aside in case that
            // code walks the groups.
            groups.PushCursor();
            ReportError(13012, g->name.c_str());
            groups.PopCursor();
            if (parent)
                g->parentId = -1;
            continue;
        }
        parent->AddSubgroup(g);
    }
}

// Climbs from other's parent and answers whether goal is met on the way. With goal 5 under goal 3,
// 3 is an ancestor of 5 but not the reverse. A null argument or a missing parent ends in false.
bool EditorDocument::IsGoalAncestor(EditorGoalMarker* goal, EditorGoalMarker* other)
{
    if (!goal || !other)
        return false;
    int32_t goals = 0;
    objects.PushCursor();
    objects.Rewind();
    while (EditorMapObject* o = objects.Next())
        goals += o->GetKind() == kEditorGoalMarker;
    objects.PopCursor();
    // Parent ids read from a file can loop: no chain is longer than the goals there are.
    int32_t id = other->goal.parentGoalId;
    for (int32_t steps = 0; id != -1 && steps <= goals; ++steps) {
        if (id == goal->goal.id)
            return true;
        EditorGoalMarker* parent = FindGoal(id);
        if (!parent)
            return false;
        id = parent->goal.parentGoalId;
    }
    return false;
}

// Frees the direct children of the goal with this id; goals further down keep their own parents.
void EditorDocument::ClearGoalParent(int32_t id)
{
    objects.PushCursor();
    objects.Rewind();
    while (EditorMapObject* o = objects.Next()) {
        if (o->GetKind() == kEditorGoalMarker && static_cast<EditorGoalMarker*>(o)->goal.parentGoalId == id)
            static_cast<EditorGoalMarker*>(o)->goal.parentGoalId = -1;
    }
    objects.PopCursor();
}

// Tells the numbering which names are taken: "Frigate 5" registers the base "Frigate" with 5, so
// the next one made is "Frigate 6".
void EditorDocument::RegisterNames()
{
    objects.Rewind();
    while (EditorMapObject* o = objects.Next()) {
        std::string name;
        switch (o->GetKind()) {
        case kEditorPlatform:
            name = static_cast<EditorPlatform*>(o)->uniqueName;
            break;
        case kEditorGoalMarker:
            name = FieldOf(static_cast<EditorGoalMarker*>(o)->goal.name);
            break;
        case kEditorAirCorridor:
            name = static_cast<EditorAirCorridor*>(o)->name;
            break;
        case kEditorAirStation:
            name = static_cast<EditorAirStation*>(o)->name;
            break;
        default:
            // This continues the while loop, not the switch: kinds without a registered name skip
            // the registration below.
            continue;
        }
        std::string base;
        int32_t number = 0;
        SplitNameNumber(o, name, base, number);
        RegisterUniqueName(base, number);
    }
    for (const EditorFormation& f : formations) {
        std::string base;
        int32_t number = 0;
        SplitNameNumber(nullptr, f.name, base, number);
        RegisterUniqueName(base, number);
    }
}

// Counts the distinct sides from 0 to 7 that have a platform, and the driveable platforms on any
// side. Platforms on sides 2, 8, 2 and 0 give two sides, as 8 lies outside the range.
void EditorDocument::CountSides(int32_t* sides, int32_t* driveables)
{
    bool seen[9] = {};
    *sides = 0;
    *driveables = 0;
    objects.PushCursor();
    objects.Rewind();
    while (EditorMapObject* o = objects.Next()) {
        if (o->GetKind() != kEditorPlatform)
            continue;
        auto* p = static_cast<EditorPlatform*>(o);
        if (p->side >= 0 && p->side < 8 && !seen[p->side]) {
            seen[p->side] = true;
            ++*sides;
        }
        *driveables += p->driveable != nullptr;
    }
    objects.PopCursor();
}

void EditorDocument::SelectObject(EditorMapObject* object)
{
    if (m_services.select)
        m_services.select(object);
    else
        selection = object;
}

// Stops at the first object that fails, selects it for the user and returns false. An object must
// pass its own Validate and share its name with no other of its kind.
bool EditorDocument::CheckBeforeSave()
{
    // What the user typed counts, and no tool is left half done.
    if (m_services.applyPanels)
        m_services.applyPanels();
    if (m_services.leaveToolMode)
        m_services.leaveToolMode();
    objects.Rewind();
    while (EditorMapObject* o = objects.Next()) {
        if (!o->Validate()) {
            SelectObject(o);
            return false;
        }
        const char* own = o->GetName();
        if (!own)
            continue;
        const std::string name = own;
        const int32_t kind = o->GetKind();
        EditorMapObject* clash = nullptr;
        // The inner walk uses the same list as the outer one, which would lose its place without
        // the pushed cursor.
        objects.PushCursor();
        objects.Rewind();
        while (EditorMapObject* other = objects.Next()) {
            // Names clash only within a kind: a goal and a platform may both be called "Brenn".
            if (other != o && other->GetKind() == kind && other->GetName() && name == other->GetName()) {
                clash = other;
                break;
            }
        }
        objects.PopCursor();
        if (clash) {
            ShowMessage(663, 359, kEditorIconError);
            SelectObject(o);
            return false;
        }
    }
    return true;
}

// The order matters to the reader: groups come before the objects that join them, and formations
// after the platforms that lead them.
std::string EditorDocument::BuildMissionText()
{
    std::string out;
    MissionHeader header;
    header.password = password;
    for (int side = 0; side < 8; ++side) {
        // A side not at war sets its bit: side 3 alone gives 8.
        if (!atWar[side])
            header.peaceTimeSides |= static_cast<uint8_t>(1u << side);
    }
    CountSides(&header.totalNumSides, &header.numDriveables);
    ScenarioWriter::WriteHeader(out, *this, header);
    groups.Rewind();
    while (EditorGroup* g = groups.Next())
        g->Write(out);
    objects.Rewind();
    while (EditorMapObject* o = objects.Next()) {
        const int32_t kind = o->GetKind();
        // Waypoints are part of their owner's record, and map lines share one block further down.
        if (kind == kEditorWaypoint || kind == kEditorMapLine)
            continue;
        // A platform's corridor is written inside its entity; writing it here too would double it
        // on the next read.
        if (kind == kEditorAirCorridor && static_cast<EditorAirCorridor*>(o)->owner)
            continue;
        o->WriteToMission(out);
    }
    if (mapLines.Count() > 0) {
        std::vector<MapLine> lines;
        mapLines.Rewind();
        while (EditorMapObject* o = mapLines.Next()) {
            auto* l = static_cast<EditorMapLine*>(o);
            MapLine line{};
            CellToMetres(l->GridX(), l->GridY(), &line.x1, &line.y1);
            CellToMetres(l->EndX(), l->EndY(), &line.x2, &line.y2);
            lines.push_back(line);
        }
        ScenarioWriter::WriteMapLines(out, lines);
    }
    for (const EditorFormation& f : formations) {
        ScenarioFormation record;
        record.name = f.name;
        record.leaderHullId = f.leader ? f.leader->hullId : -1;
        ScenarioWriter::WriteFormation(out, record);
    }
    // A BITMAP read from the file holds the reader's 5-6-5 colours: it goes back as it came.
    if (thumbnail)
        WriteBitmapBlock(out, *thumbnail, m_services.rgb565);
    else if (bitmap)
        WriteBitmapBlock(out, *bitmap, true);
    return out;
}

// Without a solution the thumbnail becomes null, and BuildMissionText falls back to the bitmap
// read from the file, if there is one.
void EditorDocument::RenderThumbnail()
{
    thumbnail = m_services.solution ? RenderAreaThumbnail(*m_services.solution, m_services.rgb565) : nullptr;
}

std::string EditorDocument::SavedPath(const std::string& path) const { return SavedName(path, !password.empty()); }

// Writes the mission under the name SavedName gives and returns that name through path. A refused
// question leaves path as it was; a failed write leaves it at the new name, though fileName,
// modified and the old file stay unchanged.
bool EditorDocument::WriteMission(std::string& path)
{
    const bool packed = !password.empty();
    const std::string target = SavedName(path, packed);
    // A file the user did not name is replaced only when the user agrees, as the chooser asks.
    if (target != path && !platform::IsSameFile(target, path) && platform::FileExists(target) &&
        ShowMessage(167, 46, kEditorIconQuestion) != 1)
        return false;
    path = target;
    if (m_services.applyPanels)
        m_services.applyPanels();
    DebugPrint("Trying to write to file %s\n", path.c_str());
    const std::string text = BuildMissionText();
    // A protected mission goes from memory straight into its packed file: its text, password
    // included, never reaches the disk.
    std::vector<uint8_t> imploded;
    std::string why;
    const bool ready = !packed || platform::ImplodeBuffer(text.data(), text.size(), imploded);
    const void* bytes = packed ? static_cast<const void*>(imploded.data()) : text.data();
    const size_t size = packed ? imploded.size() : text.size();
    // Packing that fails takes the same way out as a failed write; why is then still empty, so the
    // box shows the path instead.
    if (!ready || !platform::WriteWholeFileAtomic(platform::ResolvePathForWrite(path), bytes, size, false, &why)) {
        ShowMessage(388, 359, kEditorIconError, "s", why.empty() ? path.c_str() : why.c_str());
        return false;
    }
    // Only a file written names the mission: a failed save leaves the next Save where it was.
    fileName = path;
    fileNameOffered = false;
    // The size is that of the bytes on disk, so for a packed mission the packed size.
    if (m_services.onFile)
        m_services.onFile(path, static_cast<int64_t>(size));
    modified = 0;
    return true;
}
