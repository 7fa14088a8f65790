// Platforms of the editor map: construction and copies, entity and aircraft, hosts, formations,
// the random start box, the transit path, drawing, the check before a save and removal.
#include "Velmora/editor/EditorPlatform.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <set>

#include "Pravel/Font.h"
#include "Pravel/GridView.h"
#include "Pravel/Toolkit.h"
#include "Velmora/db/GameDatabase.h"
#include "Velmora/editor/EditorAirOps.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorGoalMarker.h"
#include "Velmora/editor/EditorGroup.h"
#include "Velmora/editor/EditorWaypoint.h"
#include "Velmora/graphics/GxLayer3Base.h"
#include "Velmora/missions/EntityLookups.h"
#include "Velmora/missions/MissionText.h"
#include "Velmora/missions/ScenarioRecords.h"
#include "Velmora/missions/ScenarioWriter.h"
#include "Velmora/shell/TextLookup.h"
#include "platform/ByteIO.h"
#include "simshared/NavMath.h"

namespace {

// Colours keep red in the low byte, so 0xff0000 in the side colours is blue.
constexpr uint32_t kLinkColour = 0x0000ff; // red
constexpr uint32_t kStartBoxColour = 0x00ff00;

// Null when no document is open or when it was given no database. Callers treat both alike and go
// on without database data.
const GameDatabase* Database()
{
    EditorDocument* d = GetEditorDocument();
    return d ? d->Services().database : nullptr;
}

// Icon slot of a category: surfhost, subhost, airhost, house, mine, subplayer.
int32_t IconSlot(int32_t category, bool player)
{
    // Only a submarine changes its icon with the player flag. It then shares slot 5 with the
    // player-only category, and categories not named here get the house.
    switch (category) {
    case kCategorySub:
        return player ? 5 : 1;
    case kCategorySurf:
        return 0;
    case kCategoryAir:
        return 2;
    case kCategoryMine:
        return 4;
    case kCategoryPlayerOnly:
        return 5;
    default:
        return 3;
    }
}

// Takes the pointer by reference to null the member itself. MoveLink and PlaceStartBoxOutline read
// a null pointer as "not drawn yet" and create a new item.
void DeleteItem(MapSegment*& item)
{
    if (item)
        item->Delete();
    item = nullptr;
}

void DeleteItem(MapRectangle*& item)
{
    if (item)
        item->Delete();
    item = nullptr;
}

// A field filled to its last byte has no terminating zero, so the length is bounded by the array
// size.
template <size_t N>
std::string FieldText(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

std::string FieldText(const char* text) { return text ? text : ""; }

// A dependent leaves the document's lists before it is deleted, so no list walks over it.
void UnlinkAndDelete(EditorMapObject* object)
{
    if (EditorDocument* d = GetEditorDocument())
        d->UnlinkObject(object);
    object->Delete();
}

// Each item leaves the list before it goes, so the list never holds a freed one.
void DeleteDependents(CursorList<EditorMapObject>& list)
{
    // Starts from the first item on each pass instead of walking with the cursor, because every
    // pass changes the list.
    while (EditorMapObject* o = list.First()) {
        list.Remove(o);
        UnlinkAndDelete(o);
    }
}

} // namespace

uint32_t GetSideColour(int32_t side)
{
    static const uint32_t kColours[9] = {0xff0000, 0x0000ff, 0x00ff00, 0xffff80, 0x0080ff, 0x80ffff, 0xff0080, 0x008000, 0x000040};
    return side >= 0 && side <= 8 ? kColours[side] : 0;
}

EditorPlatform::EditorPlatform(GridView* view, double x, double y, int32_t cat, int32_t sd, int32_t crs, int32_t spd, int32_t dep)
    : EditorTacticArea(view, x, y)
{
    // The fixed kinds start with kTacticNoneFixed, which Validate accepts. The others start with
    // kTacticNone, and Validate refuses that with text 401 until they get a tactic or a formation
    // leader.
    tacticCode = (cat == kCategoryLand || cat == kCategoryMine || cat == kCategoryPlayerOnly) ? kTacticNoneFixed : kTacticNone;
    category = cat;
    side = sd;
    course = crs;
    speed = spd;
    depth = dep;
    // nextHullId holds the last number given out, so it is raised before use and no two platforms
    // made here share a number.
    hullId = ++GetEditorFamily().nextHullId;
    // Counts against the destructor, which clears the table of unique names when the last platform
    // goes. Both constructors must count, or the names would be cleared too early.
    ++GetEditorFamily().livePlatforms;
    const char* kindText = GetEntityKindText(cat);
    MakeUniqueName(kindText ? kindText : "", uniqueName);
    SetVisible(0);
}

// Copies the platform with all that hangs on it: waypoints, formation members, hosted platforms,
// aircraft, stations, corridors and goals. Members and hosted platforms go through this
// constructor again, so a whole formation is copied by one call. The copy gets its own hull number
// and name, and it does not take over the source's leader or group.
EditorPlatform::EditorPlatform(EditorPlatform& source, GridView* view, double x, double y, bool attachToSourceHost)
    : EditorTacticArea(view, x, y)
{
    EditorDocument* d = GetEditorDocument();
    category = source.category;
    side = source.side;
    tacticCode = source.tacticCode;
    course = source.course;
    speed = source.speed;
    depth = source.depth;
    std::copy(std::begin(source.box), std::end(source.box), std::begin(box));
    points = source.points;
    probability = source.probability;
    randomStartBox = source.randomStartBox;
    startBoxHalfWidth = source.startBoxHalfWidth;
    startBoxHalfHeight = source.startBoxHalfHeight;
    launchMode = source.launchMode;
    maxAvailable = source.maxAvailable;
    launchTime = source.launchTime;
    isEntity = source.isEntity;
    autoDetect = source.autoDetect;
    loadoutRole = source.loadoutRole;
    entity = source.entity;
    commsInterval = source.commsInterval;
    driveableClass = source.driveableClass;
    keyPlayer = source.keyPlayer;
    emissionControl = source.emissionControl;
    displayValue = source.displayValue;
    previewEntity = source.previewEntity;
    doctrineName = source.doctrineName;
    // The settings are owned by one platform, so the copy gets its own set and its own brief
    // texts. A change to one brief leaves the other alone.
    if (source.driveable) {
        driveable = std::make_unique<DriveableSettings>();
        driveable->intel.CopyFrom(source.driveable->intel);
        driveable->tasking.CopyFrom(source.driveable->tasking);
        driveable->playerChoice = source.driveable->playerChoice;
        driveable->streamTA = source.driveable->streamTA;
        driveable->loadoutDSRV = source.driveable->loadoutDSRV;
    }
    hullId = ++GetEditorFamily().nextHullId;
    ++GetEditorFamily().livePlatforms;
    SetVisible(0);

    // An aircraft copied by itself or as a formation member joins the source's host and uses up
    // one of the host's aircraft. Copies made for a copied host pass false, since they belong to
    // the new host.
    if (source.category == kCategoryAir && attachToSourceHost && source.host) {
        SetHost(source.host);
        source.host->AdjustAircraftCount(entity, -1);
    }
    if (IsBoxTactic(tacticCode))
        PlaceBoxOutline();
    if (randomStartBox)
        PlaceStartBoxOutline();

    std::string base;
    int32_t number = 0;
    // The copy is numbered from the bare name, so that copying a copy does not pile number upon
    // number. Without a document the whole name serves as the base.
    if (d)
        d->SplitNameNumber(&source, source.uniqueName, base, number);
    else
        base = source.uniqueName;
    MakeUniqueName(base, uniqueName);

    // Tactic waypoints, then the transit path, each at its offset from the new platform.
    source.tacticWaypoints.PushCursor();
    // The cursor belongs to the list, not to the loop. Saving it before and restoring it after
    // each walk keeps a caller's own walk over the same list in place.
    source.tacticWaypoints.Rewind();
    while (EditorWaypoint* w = source.tacticWaypoints.Next()) {
        auto* copy = new EditorWaypoint(*w, this, view);
        AppendWaypoint(this, tacticWaypoints, copy);
        if (d)
            d->AddObject(copy);
    }
    source.tacticWaypoints.PopCursor();
    if (EditorWaypoint* first = GetFirstTacticWaypoint())
        SetArrowTo(first->GridX(), first->GridY());
    // In a closed tactic the path returns to its start, so the last waypoint links back to the
    // platform.
    if (IsClosedTactic(tacticCode)) {
        if (EditorWaypoint* last = GetLastTacticWaypoint())
            last->SetNext(this);
    }
    source.transitWaypoints.PushCursor();
    source.transitWaypoints.Rewind();
    while (EditorWaypoint* w = source.transitWaypoints.Next()) {
        auto* copy = new EditorWaypoint(*w, this, view);
        AppendWaypoint(this, transitWaypoints, copy);
        copy->measureToPrevious = 0;
        if (d)
            d->AddObject(copy);
    }
    source.transitWaypoints.PopCursor();
    // The transit path leads to the platform, so its last waypoint always points here. SetPosition
    // and CreateTacticGraphics keep this link up.
    if (EditorWaypoint* last = transitWaypoints.Last())
        last->SetNext(this);

    if (source.members.Count() > 0) {
        std::string formationBase = source.formationName;
        // Cuts the formation's number off at the last blank: "Alpha 2" gives the base "Alpha". A
        // name without a blank is used whole.
        const size_t blank = formationBase.rfind(' ');
        if (blank != std::string::npos)
            formationBase.resize(blank);
        std::string name;
        // A base seen for the first time comes back bare: number it all the same.
        if (!MakeUniqueName(formationBase, name))
            MakeUniqueName(formationBase, name);
        if (d)
            d->AddFormation(name, this);
        else
            formationName = name;
        source.members.PushCursor();
        source.members.Rewind();
        while (EditorPlatform* m = source.members.Next()) {
            double mx = 0, my = 0;
            OffsetFrom(source, *m, &mx, &my);
            // With true, an aircraft that flies in the formation stays with its original host and
            // takes one more aircraft from it.
            auto* copy = new EditorPlatform(*m, view, mx, my, true);
            copy->SetVisibleAll(1, d ? d->tacticDisplay : 1);
            if (d)
                d->AddObject(copy);
            // This also enters the copy in the new platform's member list, so no separate Append
            // is needed.
            copy->SetFormationLeader(this);
        }
        source.members.PopCursor();
    }

    source.hosted.PushCursor();
    source.hosted.Rewind();
    while (EditorPlatform* h = source.hosted.Next()) {
        double hx = 0, hy = 0;
        OffsetFrom(source, *h, &hx, &hy);
        // No aircraft is deducted here. The allotments copied below already carry the source's
        // reduced counts: a host of 4 with one in the air has 3 left, and its copy gets the same 3
        // and one in the air.
        auto* copy = new EditorPlatform(*h, view, hx, hy, false);
        copy->SetHost(this);
        if (d)
            d->AddObject(copy);
        copy->SetVisibleAll(1, d ? d->tacticDisplay : 1);
    }
    source.hosted.PopCursor();

    source.aircraft.PushCursor();
    source.aircraft.Rewind();
    while (AircraftAllotment* a = source.aircraft.Next())
        aircraft.Append(new AircraftAllotment(*a));
    source.aircraft.PopCursor();

    // Air stations, corridors and goals keep their offsets from the platform; each copy is the
    // new platform's, so it lives and goes with it.
    source.airStations.PushCursor();
    source.airStations.Rewind();
    while (EditorMapObject* o = source.airStations.Next()) {
        double sx = 0, sy = 0;
        OffsetFrom(source, *o, &sx, &sy);
        auto* copy = new EditorAirStation(view, this, static_cast<EditorAirStation&>(*o), sx, sy);
        if (d)
            d->AddObject(copy);
    }
    source.airStations.PopCursor();
    source.airCorridors.PushCursor();
    source.airCorridors.Rewind();
    while (EditorMapObject* o = source.airCorridors.Next()) {
        double cx = 0, cy = 0;
        OffsetFrom(source, *o, &cx, &cy);
        auto* copy = new EditorAirCorridor(static_cast<EditorAirCorridor&>(*o), view, this, cx, cy);
        // The corridor is entered in the list here, as in AddAirCorridor. The destructor deletes
        // what this list holds.
        airCorridors.Append(copy);
        if (d)
            d->AddObject(copy);
    }
    source.airCorridors.PopCursor();
    source.goalMarkers.PushCursor();
    source.goalMarkers.Rewind();
    while (EditorMapObject* o = source.goalMarkers.Next()) {
        double gx = 0, gy = 0;
        OffsetFrom(source, *o, &gx, &gy);
        auto* copy = new EditorGoalMarker(static_cast<EditorGoalMarker&>(*o), view, gx, gy, false);
        copy->AttachToPlatform(this);
        if (d)
            d->AddObject(copy);
    }
    source.goalMarkers.PopCursor();

    // The target is shared, not copied: the new platform aims at the very object the source aims
    // at.
    tacticTarget = source.tacticTarget;
    targetKind = source.targetKind;
    targetHullId = source.targetHullId;
    // Comes last because the course is taken from the first tactic waypoint, which exists only
    // now.
    UpdatePose();
}

// Undoes every link in both directions. Hosted platforms, stations, corridors, goals and waypoints
// go with the platform, while formation members live on without a leader. The host, leader and
// group are told first, while this platform's own data is still whole.
EditorPlatform::~EditorPlatform()
{
    EditorDocument* d = GetEditorDocument();
    // Once no platform is left the used names are forgotten, and numbering starts afresh.
    if (--GetEditorFamily().livePlatforms == 0)
        ClearUniqueNames();
    DeleteItem(startBoxOutline);
    DeleteItem(leaderLink);
    DeleteItem(hostLink);
    if (host) {
        host->hosted.Remove(this);
        // The aircraft returns to its host's allotment, the reverse of the deduction made when it
        // was copied onto the host.
        host->AdjustAircraftCount(entity, +1);
        host = nullptr;
    }
    if (leader)
        LeaveFormation();
    if (groupId != -1 && d) {
        if (EditorGroup* g = d->FindGroup(groupId))
            g->RemoveMember(this);
    }
    ClearTactic();
    ClearTransitWaypoints();
    aircraft.Clear();
    DeleteDependents(airCorridors);
    DeleteDependents(goalMarkers);
    while (EditorPlatform* h = hosted.First()) {
        hosted.Remove(h);
        // It is going with its host: nothing of the host to give back.
        h->host = nullptr;
        UnlinkAndDelete(h);
    }
    DeleteDependents(airStations);
    // The member is taken off the list first, so ClearFormationLeader has only its own side of the
    // link to clear.
    while (EditorPlatform* m = members.First()) {
        members.Remove(m);
        m->ClearFormationLeader();
    }
    if (d) {
        d->RemoveFormationOf(this);
        d->ReleasePreviewModel(this);
        // No object keeps pointing here, whichever way this platform went.
        d->objects.PushCursor();
        d->objects.Rewind();
        while (EditorMapObject* o = d->objects.Next()) {
            // The kind is tested before the cast, since only waypoints and platforms are tactic
            // areas. Just the pointer is cleared here; RemoveReferences is the call that also
            // resets targetHullId.
            if ((o->GetKind() == kEditorWaypoint || o->GetKind() == kEditorPlatform) && static_cast<EditorTacticArea*>(o)->tacticTarget == this)
                static_cast<EditorTacticArea*>(o)->tacticTarget = nullptr;
        }
        d->objects.PopCursor();
    }
    driveable.reset();
}

// Null without a database, for an entity of 0 or less, or when the lookup finds nothing. Callers
// then skip the limits that the record would give.
const ObjectRecord* EditorPlatform::GetObjectRecord() const
{
    const GameDatabase* db = Database();
    return db && entity > 0 ? GetEntityObjectRecord(*db, entity) : nullptr;
}

std::string EditorPlatform::GetCountryName() const
{
    const GameDatabase* db = Database();
    const char* s = db ? GetEntityCountryName(*db, entity) : nullptr;
    return s ? s : "";
}

std::string EditorPlatform::GetClassText() const
{
    const GameDatabase* db = Database();
    const char* s = db ? GetEntityClassText(*db, entity) : nullptr;
    return s ? s : "";
}

std::string EditorPlatform::GetDisplayName() const
{
    const GameDatabase* db = Database();
    const char* s = db ? GetEntityDisplayName(*db, entity) : nullptr;
    return s ? s : "";
}

// Sets the entity together with all that depends on it: aircraft, depth, driveable class and
// preview model. Passing the same entity again leaves the preview alone but still resets a ship's
// aircraft to the database's list.
void EditorPlatform::SetEntity(int32_t newEntity)
{
    EditorDocument* d = GetEditorDocument();
    const bool changed = newEntity != entity;
    // The old model is released while entity still names the old one, and the new one is created
    // at the end, when the other values are settled.
    if (changed && d)
        d->ReleasePreviewModel(this);
    entity = newEntity;
    // CanCarryAircraft reads the new entity, which is set just above. A land platform that can
    // carry aircraft keeps its list. A ship's list is emptied because FillAircraftFromDatabase
    // only appends and would otherwise double it.
    if (category == kCategorySurf || (category == kCategoryLand && !CanCarryAircraft()))
        aircraft.Clear();
    if (category == kCategorySurf)
        FillAircraftFromDatabase();
    if (category == kCategorySub) {
        depth = ClampDepth(depth);
        const GameDatabase* db = Database();
        const ClassRecord* cls = db ? GetEntityClassRecord(*db, entity) : nullptr;
        // The callback may be unset, so it is tested before the call. A submarine whose class it
        // does not know loses its driveable settings.
        if (cls && d && d->Services().isKnownInterface && d->Services().isKnownInterface(cls->recordNumber)) {
            driveableClass = 1;
        } else {
            driveableClass = 0;
            driveable.reset();
        }
    }
    if (changed && d)
        d->CreatePreviewModel(this);
}

// Changes the entity and its preview only. Aircraft, depth and driveable settings stay as they
// are, unlike in SetEntity.
void EditorPlatform::SetEntityQuiet(int32_t newEntity)
{
    entity = newEntity;
    if (EditorDocument* d = GetEditorDocument())
        d->CreatePreviewModel(this);
}

void EditorPlatform::SetNameFromBase(const std::string& base) { MakeUniqueName(base, uniqueName); }

void EditorPlatform::SetNameFromDatabase(int32_t fromEntity)
{
    // The name the hull lists show ("Haldor SSX-21"), so a hull picked keeps it on the map.
    const GameDatabase* db = Database();
    const char* display = db ? GetEntityDisplayName(*db, fromEntity) : nullptr;
    SetNameFromBase(display ? display : "");
}

// Passes the side on to members and hosted platforms at any depth, using a list of pending
// platforms instead of recursion.
void EditorPlatform::SetAlliance(int32_t newSide)
{
    // Leaders, members and hosts read from a file can form a loop: each platform once.
    std::set<EditorPlatform*, std::less<EditorPlatform*>> seen;
    std::vector<EditorPlatform*> pending{this};
    while (!pending.empty()) {
        EditorPlatform* p = pending.back();
        pending.pop_back();
        // An aircraft may be reached twice, as a member and as a hosted platform. The second visit
        // ends here, and so does a loop.
        if (!seen.insert(p).second)
            continue;
        p->side = newSide;
        for (CursorList<EditorPlatform>* list : {&p->members, &p->hosted}) {
            list->PushCursor();
            list->Rewind();
            while (EditorPlatform* q = list->Next())
                pending.push_back(q);
            list->PopCursor();
        }
    }
}

// Switching on a platform that is already driveable keeps its settings; switching off discards
// them with both brief texts.
void EditorPlatform::SetDriveable(bool flag)
{
    if (flag && !driveable)
        driveable = std::make_unique<DriveableSettings>();
    else if (!flag)
        driveable.reset();
}

// Appends the ship class's default aircraft and does not empty the list first. Nothing is added
// when the class or its table index is missing or out of range.
void EditorPlatform::FillAircraftFromDatabase()
{
    const GameDatabase* db = Database();
    if (!db || entity < 1)
        return;
    const ClassRecord* cls = GetEntityClassRecord(*db, entity);
    if (!cls || cls->defaultAircraft < 0 || cls->defaultAircraft >= db->GetShipbasedAircraftCount())
        return;
    const ShipbasedAircraftRecord& row = db->GetShipbasedAircraftTable()[cls->defaultAircraft];
    for (const ShipbasedAircraftSlot& slot : row.slots) {
        // A count of 0 ends the row, while a link without an entity skips just its own slot.
        // Counts of 4, 2, 0, 3 therefore give two allotments, and the 3 is not read.
        if (slot.count == 0)
            break;
        const EntityRecord* e = db->GetEntityRecord(slot.entityLink);
        if (!e)
            continue;
        auto* a = new AircraftAllotment;
        a->entity = e->recordNumber;
        a->count = slot.count;
        aircraft.Append(a);
    }
}

// Returns the first match or null. With withAircraft set, allotments that are used up are passed
// over.
AircraftAllotment* EditorPlatform::FindAllotment(int32_t ofEntity, bool withAircraft)
{
    AircraftAllotment* found = nullptr;
    aircraft.PushCursor();
    aircraft.Rewind();
    while (AircraftAllotment* a = aircraft.Next()) {
        if (a->entity == ofEntity && (!withAircraft || a->count > 0)) {
            found = a;
            break;
        }
    }
    aircraft.PopCursor();
    return found;
}

// Without an allotment for the entity nothing changes, so giving back an aircraft that the host
// does not list is harmless.
void EditorPlatform::AdjustAircraftCount(int32_t ofEntity, int32_t delta)
{
    if (AircraftAllotment* a = FindAllotment(ofEntity, false))
        a->count += delta;
}

void EditorPlatform::ChangeAircraftCount(int32_t ofEntity, bool take) { AdjustAircraftCount(ofEntity, take ? -1 : 1); }

bool EditorPlatform::HasAircraftAvailable() const
{
    // Walking moves the list's cursor and so needs a non-const list. The cursor is put back, and
    // the platform is unchanged for the caller.
    auto& list = const_cast<CursorList<AircraftAllotment>&>(aircraft);
    bool any = false;
    list.PushCursor();
    list.Rewind();
    while (AircraftAllotment* a = list.Next())
        any |= a->count > 0;
    list.PopCursor();
    return any;
}

bool EditorPlatform::HasAircraftOfEntity(int32_t ofEntity) const
{
    // Looks at the first allotment of the entity, the same one AdjustAircraftCount changes.
    const AircraftAllotment* a = const_cast<EditorPlatform*>(this)->FindAllotment(ofEntity, false);
    return a && a->count > 0;
}

int32_t EditorPlatform::GetTotalAircraft() const
{
    auto& list = const_cast<CursorList<AircraftAllotment>&>(aircraft);
    int32_t total = 0;
    list.PushCursor();
    list.Rewind();
    while (AircraftAllotment* a = list.Next())
        total += a->count;
    list.PopCursor();
    return total;
}

bool EditorPlatform::CanCarryAircraft() const
{
    const ObjectRecord* r = GetObjectRecord();
    if (!r)
        return false;
    // The database links each entry to its Airstrip record's index; an empty one is -1.
    return std::any_of(std::begin(r->airstrips), std::end(r->airstrips), [](int16_t v) { return v >= 0; });
}

// Deducts each hosted aircraft from the allotments, so it expects counts from which they have not
// been taken yet. With one aircraft of a type left and two of it hosted, the first takes the count
// to 0, and the second loses its entity and gets a plain kind name. Validate then refuses it with
// text 400 until a new entity is chosen.
void EditorPlatform::ReturnHostedAircraft()
{
    hosted.PushCursor();
    hosted.Rewind();
    while (EditorPlatform* h = hosted.Next()) {
        // The platform is in the list already, so this adds no second entry during the walk; it
        // renews the hull number and the link line.
        h->SetHost(this);
        if (AircraftAllotment* a = FindAllotment(h->entity, true)) {
            --a->count;
        } else {
            h->SetEntity(-1);
            const char* kindText = GetEntityKindText(h->category);
            h->SetNameFromBase(kindText ? kindText : "");
        }
    }
    hosted.PopCursor();
}

// Creates the line on first use, moves it afterwards and deletes it when there is no other end.
// The line runs from the other object to this platform.
void EditorPlatform::MoveLink(MapSegment*& link, EditorMapObject* to)
{
    if (!to) {
        DeleteItem(link);
        return;
    }
    if (!link) {
        link = new MapSegment(map, to->GridX(), to->GridY(), px, py);
        link->SetColor(kLinkColour);
        link->SetShadow(0);
    } else {
        link->SetPositions(to->GridX(), to->GridY(), px, py);
    }
}

// Keeps three things in step: the host pointer, the host's list and sourceHullId, which is written
// to the mission. It changes no aircraft counts; that is left to the caller.
void EditorPlatform::SetHost(EditorPlatform* newHost)
{
    if (!newHost) {
        if (host)
            host->hosted.Remove(this);
        host = nullptr;
        sourceHullId = -1;
        DeleteItem(hostLink);
        return;
    }
    // Leaves the earlier host's list before joining the new one, so that no two hosts delete the
    // same platform.
    if (host && host != newHost)
        host->hosted.Remove(this);
    if (!newHost->hosted.Contains(this))
        newHost->hosted.Append(this);
    host = newHost;
    sourceHullId = newHost->hullId;
    MoveLink(hostLink, newHost);
}

void EditorPlatform::AddAirStation(EditorMapObject* station)
{
    if (!airStations.Contains(station))
        airStations.Append(station);
}

void EditorPlatform::RemoveAirStation(EditorMapObject* station) { airStations.Remove(station); }

void EditorPlatform::AddGoalMarker(EditorMapObject* marker)
{
    if (!goalMarkers.Contains(marker))
        goalMarkers.Append(marker);
}

void EditorPlatform::RemoveGoalMarker(EditorMapObject* marker) { goalMarkers.Remove(marker); }

// Null or the platform itself means no leader. An earlier leader's member list is not touched
// here; LeaveFormation is the call that takes the platform out of it.
void EditorPlatform::SetFormationLeader(EditorPlatform* newLeader)
{
    if (!newLeader || newLeader == this) {
        leader = nullptr;
        DeleteItem(leaderLink);
        return;
    }
    leader = newLeader;
    MoveLink(leaderLink, newLeader);
    if (!newLeader->members.Contains(this))
        newLeader->members.Append(this);
}

void EditorPlatform::LeaveFormation()
{
    if (leader)
        leader->members.Remove(this);
    ClearFormationLeader();
}

// Clears only this platform's side of the link. It serves callers that have already taken the
// platform off the leader's list.
void EditorPlatform::ClearFormationLeader()
{
    DeleteItem(leaderLink);
    leader = nullptr;
}

// The members stay on the map without a leader. Those without a tactic of their own are then
// refused by Validate with text 401, and the former leader loses its tactic as well.
void EditorPlatform::DisbandFormation()
{
    while (EditorPlatform* m = members.First()) {
        members.Remove(m);
        m->ClearFormationLeader();
    }
    formationText.clear();
    formationName.clear();
    ClearTactic();
}

// A named formation whose members have all left still counts.
bool EditorPlatform::IsFormationLeader() { return members.Count() > 0 || !formationName.empty(); }

void EditorPlatform::PlaceStartBoxOutline()
{
    // The box is kept as half sizes around the platform, so it moves with the platform and needs
    // no corners of its own.
    const double x1 = px - startBoxHalfWidth, y1 = py - startBoxHalfHeight, x2 = px + startBoxHalfWidth, y2 = py + startBoxHalfHeight;
    if (!startBoxOutline) {
        startBoxOutline = new MapRectangle(map, x1, y1, x2, y2);
        startBoxOutline->SetColor(kStartBoxColour);
        startBoxOutline->SetShadow(0);
    } else {
        startBoxOutline->SetPositions(x1, y1, x2, y2);
    }
}

void EditorPlatform::SetRandomStartBox(double cornerX, double cornerY)
{
    if (!std::isfinite(cornerX) || !std::isfinite(cornerY))
        return;
    // Any corner will do, as only the distance counts: a platform at 10, 10 with the corner 13, 6
    // gets half sizes 3 and 4, a box from 7, 6 to 13, 14. A corner that is not finite leaves the
    // earlier box in place.
    startBoxHalfWidth = std::fabs(cornerX - px);
    startBoxHalfHeight = std::fabs(cornerY - py);
    randomStartBox = 1;
    PlaceStartBoxOutline();
}

bool EditorPlatform::SetRandomStartBoxFromView(int32_t pixelX, int32_t pixelY)
{
    double gx = 0, gy = 0;
    if (!ViewPixelToGrid(pixelX, pixelY, &gx, &gy))
        return false;
    SetRandomStartBox(gx, gy);
    return true;
}

void EditorPlatform::ClearRandomStartBox()
{
    randomStartBox = 0;
    startBoxHalfWidth = startBoxHalfHeight = 0;
    DeleteItem(startBoxOutline);
}

void EditorPlatform::CreateTransitWaypoints(double x, double y) { CreatePatternWaypoints(transitWaypoints, x, y, true); }

void EditorPlatform::ClearTransitWaypoints() { DeleteWaypoints(transitWaypoints); }

// Depths are negative below the surface, and the smaller value is the deeper one. A submarine must
// lie at least its draught below: for a draught of 10, 10 * 1.0936 * 3 = 32.8 rounds up to 33 and
// the limit is -33. A wish of -20 becomes -33, and -100 stays.
int32_t EditorPlatform::ClampDepth(int32_t value)
{
    if (category != kCategorySub)
        return value;
    const ObjectRecord* r = GetObjectRecord();
    if (!r || !std::isfinite(r->draught))
        return value;
    const double limit = -std::ceil(static_cast<double>(r->draught) * 1.0936 * 3);
    // Converting a double outside the int32_t range is undefined, so the limit is checked before
    // the cast.
    if (!(limit > -2147483648.0 && limit < 2147483647.0))
        return value;
    return std::min(value, static_cast<int32_t>(limit));
}

void EditorPlatform::SetDepth(int32_t value)
{
    depth = ClampDepth(value);
    UpdatePose();
}

// Works out the pose from position, depth and course, and resets the course where waypoints decide
// it. It must run after each change to one of these.
void EditorPlatform::UpdatePose()
{
    EditorDocument* d = GetEditorDocument();
    if (!d)
        return;
    double mx = 0, my = 0;
    GetMetres(&mx, &my);
    auto bearingTo = [&](EditorWaypoint* w) {
        double wx = 0, wy = 0;
        w->GetMetres(&wx, &wy);
        // Grid-to-metre rounding must not turn due east (90) into 89.
        const int32_t whole = static_cast<int32_t>(std::trunc(BearingTo(wx - mx, wy - my) + 1e-7));
        // A bearing just under 360 is lifted to 360 by the small addition and has to become 0.
        return whole % 360;
    };
    if (IsWaypointTactic(tacticCode)) {
        if (EditorWaypoint* first = GetFirstTacticWaypoint())
            course = bearingTo(first);
    }
    // Comes after the platform's own tactic and so wins over it: a member heads for its leader's
    // first waypoint, seen from the member's own place.
    if (leader) {
        if (EditorWaypoint* first = leader->GetFirstTacticWaypoint())
            course = bearingTo(first);
    }
    pose[0] = mx;
    pose[1] = my;
    // Depth is in feet and the pose in metres: -300 / 3 * 0.9144 = -91.44.
    pose[2] = depth * (1.0 / 3.0) * 0.9144;
    pose[3] = course;
    pose[4] = pose[5] = pose[6] = 0;
    // The draught is added on top, so -300 with a draught of 10 gives -81.44. At the limit from
    // ClampDepth, -33, the result is close to 0.
    if (category == kCategorySub) {
        if (const ObjectRecord* r = GetObjectRecord())
            pose[2] += r->draught;
    } else if (category == kCategoryLand && d->Services().solution) {
        const double e = d->TerrainElevation(px, py);
        // A land platform stands on the ground whatever its depth says, and at 0 where the terrain
        // is not above the sea.
        pose[2] = e > 0 ? d->GroundHeight(px, py) : 0;
    }
}

void EditorPlatform::SetPosition(double x, double y)
{
    // The old place is kept because the corridors are shifted by the difference. After the base
    // call px and py are the new place, and all lines below are drawn to it.
    const double oldX = px, oldY = py;
    MapPoint::SetPosition(x, y);
    members.PushCursor();
    members.Rewind();
    // Members and hosted platforms stay where they are; only the lines that tie them to this
    // platform follow.
    while (EditorPlatform* m = members.Next())
        m->MoveLink(m->leaderLink, this);
    members.PopCursor();
    if (leader)
        MoveLink(leaderLink, leader);
    UpdateTacticGraphics();
    if (EditorWaypoint* last = transitWaypoints.Last())
        last->MoveLinkEnd(px, py);
    if (startBoxOutline)
        PlaceStartBoxOutline();
    if (host)
        MoveLink(hostLink, host);
    hosted.PushCursor();
    hosted.Rewind();
    while (EditorPlatform* h = hosted.Next())
        h->MoveLink(h->hostLink, this);
    hosted.PopCursor();
    airCorridors.PushCursor();
    airCorridors.Rewind();
    // Corridors travel along: a move from 10, 10 to 12, 9 shifts each by 2, -1. Stations and goals
    // below only get the new end of their link.
    while (EditorMapObject* c = airCorridors.Next())
        static_cast<EditorAirCorridor*>(c)->Shift(px - oldX, py - oldY);
    airCorridors.PopCursor();
    for (CursorList<EditorMapObject>* list : {&airStations, &goalMarkers}) {
        list->PushCursor();
        list->Rewind();
        while (EditorMapObject* o = list->Next())
            o->MoveLinkEnd(px, py);
        list->PopCursor();
    }
}

void EditorPlatform::MoveLinkEnd(double x, double y)
{
    // The arrow starts at the platform, so only its far end follows the given point.
    if (arrow)
        arrow->SetPositions(px, py, x, y);
}

void EditorPlatform::SetSelected(int32_t flag)
{
    if (arrow) {
        arrow->SetColor(flag ? 0x0000ff : 0xffffff);
        if (flag)
            arrow->BringToFront(0);
        else
            arrow->SendToBack(0);
    }
    for (CursorList<EditorWaypoint>* list : {&tacticWaypoints, &transitWaypoints}) {
        list->PushCursor();
        list->Rewind();
        while (EditorWaypoint* w = list->Next())
            w->SetHighlight(flag);
        list->PopCursor();
    }
    EditorMapObject::SetSelected(flag);
}

void EditorPlatform::SetVisibleAll(int32_t visible, int32_t withTactic)
{
    EditorDocument* d = GetEditorDocument();
    // Must come before SetTacticVisible, which refuses to show the transit path of a platform that
    // is still hidden.
    SetVisible(visible);
    SetTacticVisible(withTactic && visible);
    if (hostLink)
        hostLink->SetVisible(visible);
    if (leaderLink)
        leaderLink->SetVisible(visible);
    airStations.PushCursor();
    airStations.Rewind();
    while (EditorMapObject* s = airStations.Next())
        s->SetVisibleAll(visible, withTactic);
    airStations.PopCursor();
    // Hiding reaches the hosted aircraft in any case. Showing them also needs the air type to be
    // checked in the document's view filter.
    if (!visible || !d || d->IsTypeChecked(kCategoryAir)) {
        hosted.PushCursor();
        hosted.Rewind();
        while (EditorPlatform* h = hosted.Next())
            h->SetVisibleAll(visible, withTactic);
        hosted.PopCursor();
    }
    goalMarkers.PushCursor();
    goalMarkers.Rewind();
    while (EditorMapObject* g = goalMarkers.Next())
        g->SetVisibleAll(visible, withTactic);
    goalMarkers.PopCursor();
}

void EditorPlatform::SetTacticVisible(int32_t visible)
{
    EditorTacticArea::SetTacticVisible(visible);
    // A hidden platform shows neither transit path nor start box, but a call to hide goes through
    // whatever the platform's own state.
    if (visible && !IsVisible())
        return;
    transitWaypoints.PushCursor();
    transitWaypoints.Rewind();
    while (EditorWaypoint* w = transitWaypoints.Next())
        w->SetVisibleAll(visible, 1);
    transitWaypoints.PopCursor();
    Redraw();
    if (startBoxOutline)
        startBoxOutline->SetVisible(visible);
}

void EditorPlatform::UpdateTacticGraphics()
{
    EditorTacticArea::UpdateTacticGraphics();
    // Moved waypoints can change the course, so the pose follows the graphics.
    UpdatePose();
}

void EditorPlatform::CreateTacticGraphics()
{
    EditorTacticArea::CreateTacticGraphics();
    if (EditorWaypoint* last = transitWaypoints.Last())
        last->SetNext(this);
}

void EditorPlatform::RemoveWaypoint(EditorWaypoint* w)
{
    // The caller does not say which path the waypoint belongs to, so both lists are asked.
    tacticWaypoints.Remove(w);
    transitWaypoints.Remove(w);
}

void EditorPlatform::Draw(GxImage3* target, GridView*)
{
    int32_t x = 0, y = 0;
    if (!layer || !GetPixel(&x, &y))
        return;
    const EditorIcons& icons = GetEditorIcons();
    const int32_t slot = IconSlot(category, driveable != nullptr);
    const bool small = GetEditorFamily().smallIcons;
    DrawIcon(target, small ? icons.smallPlatform[slot] : icons.platform[slot], x, y);
    if (GetEditorFamily().showNames) {
        if (Font* f = GetDefaultFont()) {
            // The default font is shared, so its colour is put back after the names are drawn.
            const uint32_t old = f->SetColor(0x00ff00);
            f->DrawText(target, x + 3, y + 3, uniqueName.c_str(), static_cast<int32_t>(uniqueName.size()));
            if (!formationName.empty())
                f->DrawText(target, x + 3, y + 14, formationName.c_str(), static_cast<int32_t>(formationName.size()));
            f->SetColor(old);
        }
    }
    if (side >= 0 && side <= 8) {
        // The side's strip lies along the icon's top edge. For the large icon, s = 24, it runs
        // from x - 11 to x + 10 and from y - 12 to y - 8; for the small one, s = 15, from x - 6 to
        // x + 5 and from y - 7 to y - 3. A side outside 0 to 8 gets no strip.
        const int32_t s = small ? 15 : 24;
        layer->PushDrawState();
        layer->SetColor(GetSideColour(side));
        layer->FillRectangle(target, x - s / 2 + 1, y - s / 2, x + s / 2 - 2, y - s / 2 + 4);
        layer->PopDrawState();
    }
}

// Stops at the first rule that is broken, shows its message and returns false. Without a document
// there is nothing to check against, and the platform passes.
bool EditorPlatform::Validate()
{
    EditorDocument* d = GetEditorDocument();
    if (!d)
        return true;
    const GameDatabase* db = d->Services().database;
    // Elevation times 3 is on the same scale as depth, as are the record's heights below, so they
    // can be compared directly. Negative means sea.
    const double e = d->TerrainElevation(px, py) * 3;
    const ObjectRecord* r = GetObjectRecord();
    auto fail = [&](int32_t text) {
        d->ShowMessage(text, 359, kEditorIconWarning);
        return false;
    };
    auto speedRule = [&]() {
        // The message names both limits. Without an object record there are no limits, and every
        // speed passes.
        if (r && (speed < r->slowSpeed || speed > r->maxSpeed)) {
            d->ShowMessage(551, 359, kEditorIconWarning, "dd", static_cast<int>(r->slowSpeed), static_cast<int>(r->maxSpeed));
            return false;
        }
        return true;
    };
    const std::string tag = db && entity > 0 ? FieldText(GetEntityObjectTagName(*db, entity)) : std::string();
    if (entity == -1 || entity == 0)
        return fail(400);
    if (tacticCode == kTacticNone && !leader)
        return fail(401);
    // A target that is present counts by its own hull number, otherwise the stored number does.
    // After RemoveReferences both are gone while targetKind stays, so the user has to choose a new
    // target.
    if (targetKind != 0 && (tacticTarget ? tacticTarget->hullId : targetHullId) == -1)
        return fail(1587);
    switch (category) {
    case kCategorySub:
        if (e >= 0)
            return fail(402);
        // Over a bottom of -600 a depth of -700 would be inside the ground.
        if (depth < e)
            return fail(550);
        if (!speedRule())
            return false;
        if (r && (depth < static_cast<double>(r->minHeight) * 3 || depth > static_cast<double>(r->maxHeight) * 3))
            return fail(552);
        return true;
    case kCategorySurf:
        if (e >= 0 && tag != "DownedPilot")
            return fail(402);
        return speedRule();
    case kCategoryAir: {
        if (!r)
            return true;
        // Aircraft keep at least 50 above ground or sea: over terrain of 120.7 the lowest height
        // is 170, as the fraction of 170.7 is dropped.
        const double lowest = e > 0 ? std::trunc(e + 50) : 50;
        if (depth < e || depth > static_cast<double>(r->maxHeight) * 3 || depth < lowest)
            return fail(553);
        return speedRule();
    }
    case kCategoryLand:
        if (tag == "Airport" && r) {
            // Three little-endian floats at the start of the designer's bytes.
            platform::ByteReader sizes(r->designer32, sizeof r->designer32);
            auto size = [&]() {
                const float v = sizes.F32();
                return std::isfinite(v) ? v * 0.1 : 0.0;
            };
            // The order of these three reads is the order of the bytes, so they must not be
            // rearranged. Each value is scaled by 0.1, and one that is not finite counts as 0.
            const double a = size(), b = size(), c = size();
            double mx = 0, my = 0;
            GetMetres(&mx, &my);
            auto ground = [&](double x, double y) {
                double col = 0, row = 0;
                d->MetresToCell(x, y, &col, &row);
                return std::max(d->GroundHeight(col, row), 0.0);
            };
            // No corner may rise more than a above the ground at the centre. Stored values of 50,
            // 2000 and 3000 give a = 5, b = 200 and c = 300: the corners lie 150 and 100 from the
            // centre, and with 20 at the centre any corner above 25 is refused. Sea bottom counts
            // as 0.
            const double top = ground(mx, my) + a;
            for (const double dx : {-c / 2, c / 2}) {
                for (const double dy : {-b / 2, b / 2}) {
                    if (ground(mx + dx, my + dy) > top)
                        return fail(667);
                }
            }
        }
        // Only a warning: a land platform in the sea can still be saved.
        if (e < 0)
            d->ShowMessage(563, 1341, kEditorIconWarning, "s", uniqueName.c_str());
        return true;
    case kCategoryMine:
        if (e >= 0)
            return fail(402);
        if (r && depth < e)
            return fail(552);
        return true;
    default:
        return true;
    }
}

// Frees waypoints and platforms from aiming at this one, whether they know it by pointer or just
// by hull number. The platform's own target is left alone.
void EditorPlatform::RemoveReferences()
{
    EditorDocument* d = GetEditorDocument();
    if (!d)
        return;
    d->objects.PushCursor();
    d->objects.Rewind();
    while (EditorMapObject* o = d->objects.Next()) {
        if (o == this || (o->GetKind() != kEditorWaypoint && o->GetKind() != kEditorPlatform))
            continue;
        auto* t = static_cast<EditorTacticArea*>(o);
        if (t->targetHullId == hullId || t->tacticTarget == this) {
            t->targetHullId = -1;
            t->tacticTarget = nullptr;
        }
    }
    d->objects.PopCursor();
}

// Carries an item's offset over to this platform: a source at 10, 10 with an item at 13, 8 puts
// the copy at 43, 38 for a platform at 40, 40.
void EditorPlatform::OffsetFrom(const EditorMapObject& source, const EditorMapObject& item, double* x, double* y) const
{
    *x = px + item.GridX() - source.GridX();
    *y = py + item.GridY() - source.GridY();
    // Near the edge of the map the copy is pulled back inside, so its offset may come out shorter
    // than the source's.
    if (EditorDocument* d = GetEditorDocument())
        d->ClampToArea(x, y);
}

void EditorPlatform::FillRecord(ScenarioEntity& e)
{
    // Brings the course up to date with the waypoints before it is written.
    UpdatePose();
    e.isEntity = isEntity;
    e.entityRecord = entity;
    e.kind = category;
    e.hullId = hullId;
    e.alliance = side;
    GetMetres(&e.x, &e.y);
    // The height is written as the editor's depth and not as the pose's metres, although x and y
    // are metres.
    e.z = depth;
    e.points = points;
    e.course = course;
    e.speed = speed;
    e.prob = probability;
    e.keyPlayer = keyPlayer;
    e.emcon = emissionControl;
    if (driveable) {
        e.driveable = 1;
        e.player = std::make_unique<PlayerBriefData>();
        e.player->intel.CopyFrom(driveable->intel);
        e.player->tasking.CopyFrom(driveable->tasking);
        e.player->choice = driveable->playerChoice;
        e.player->streamTA = driveable->streamTA != 0;
        e.player->loadoutDSRV = driveable->loadoutDSRV != 0;
    }
    CopyToField(e.doctrine, doctrineName);
    CopyToField(e.uniqueName, uniqueName);
    // A value that is not finite or too large for the cast is written as 0.
    e.commsInterval = std::isfinite(commsInterval) && std::fabs(commsInterval) < 2e9 ? static_cast<int32_t>(commsInterval) : 0;
    e.loadoutType = loadoutRole;
    e.autoDetect = autoDetect;
    e.sourceObjHullId = sourceHullId;
    e.launchMode = launchMode;
    e.maxAvailable = maxAvailable;
    e.launchTime = launchTime;
    e.group = groupId;
    e.formationLeaderHullId = leader ? leader->hullId : -1;
    if (randomStartBox) {
        EditorDocument* d = GetEditorDocument();
        if (d) {
            // The half sizes become two opposite corners in metres, centre minus half and centre
            // plus half. Without a box, -1.0 in the first value stands for none.
            d->CellToMetres(px - startBoxHalfWidth, py - startBoxHalfHeight, &e.randomStartBox[0], &e.randomStartBox[1]);
            d->CellToMetres(px + startBoxHalfWidth, py + startBoxHalfHeight, &e.randomStartBox[2], &e.randomStartBox[3]);
        }
    } else {
        e.randomStartBox[0] = -1.0;
    }
    FillTactic(e.tactic, e.tacticTarget, e.box, e.waypoints);
    transitWaypoints.PushCursor();
    transitWaypoints.Rewind();
    while (EditorWaypoint* w = transitWaypoints.Next()) {
        // The record's list takes a new entry for each waypoint, so the record shares nothing with
        // the editor's objects and later edits cannot reach it.
        auto* t = new ScenarioWaypoint;
        w->GetMetres(&t->x, &t->y);
        t->depth = w->depth;
        t->speed = w->speed;
        e.transitWaypoints.Append(t);
    }
    transitWaypoints.PopCursor();
    aircraft.PushCursor();
    aircraft.Rewind();
    while (AircraftAllotment* a = aircraft.Next()) {
        auto* entry = new AircraftEntry;
        entry->entityRecord = a->entity;
        entry->count = a->count;
        entry->reserved = a->spare;
        for (const AlertSlot& s : a->slots)
            entry->alerts.push_back(AlertEntry{s.aircraft, s.state, -1});
        e.aircraft.Append(entry);
    }
    aircraft.PopCursor();
    airCorridors.PushCursor();
    airCorridors.Rewind();
    while (EditorMapObject* c = airCorridors.Next()) {
        auto* record = new ScenarioAirCorridor;
        static_cast<EditorAirCorridor*>(c)->FillRecord(*record);
        e.corridors.Append(record);
    }
    airCorridors.PopCursor();
}

EditorAirCorridor* EditorPlatform::AddAirCorridor()
{
    auto* c = new EditorAirCorridor(map, px, py, this);
    // The corridor starts with both ends on the platform. The caller gets the pointer to draw it
    // out, while the platform keeps it in its list and deletes it with itself.
    c->SetEndpoints(px, py, px, py);
    airCorridors.Append(c);
    if (EditorDocument* d = GetEditorDocument())
        d->AddObject(c);
    return c;
}

void EditorPlatform::WriteToMission(std::string& out)
{
    ScenarioEntity record;
    FillRecord(record);
    ScenarioWriter::WriteEntity(out, record);
}
