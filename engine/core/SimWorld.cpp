// The world: platform ids, adding and removing platforms, the start of the run and the lookups.
#include "engine/core/SimWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "Utils/RandomGenerator.h"
#include "engine/core/DoctrineInterpreter.h"
#include "engine/core/EngineUtilities.h"
#include "engine/core/MessagesToGame.h"
#include "engine/core/SimEngine.h"
#include "engine/platforms/AirFlows.h"
#include "engine/platforms/AirOperations.h"
#include "engine/platforms/Formation.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/TacticKinds.h"
#include "engine/platforms/UserCommand.h"
#include "engine/platforms/WaypointTactic.h"
#include "platform/NumericCast.h"
#include "simshared/NavMath.h"
#include "simshared/motion/MemorySaveStream.h"


// Keeps the platforms of a run in step across three places: the id table, where each one is filed
// while it exists; the list of those in the world; and the spatial registry, which holds some
// categories. Before the start, adding a platform just links it; PrepareWorld then has them all
// enter and be announced, while later additions do so at once. Removal goes in two steps: a
// platform is marked, and RemoveMarkedPlatforms reports and deletes it. The remaining code looks
// up records by name or id and follows the trails platforms leave, filed by map cell.
SimWorld::SimWorld(SimEngine& e)
    : engine(e), running(e.Flags().running), started(e.Flags().started), pausedByEngine(e.Flags().pausedByEngine)
{
    // The world's descriptors by place: the three command tactics have classes of their own, the
    // doctrine tactic kinds are plain records that their evaluations re-arm (TacticKinds.h).
    struct Named {
        const char* name;
        uint8_t priority;
    };
    // The order is the index: the doctrine command takes place 0, so the first entry here becomes
    // tactic 1, and the 22 entries bring the total to kTacticCount, 23. Inserting or moving an
    // entry shifts the places that other code uses.
    static const Named kTactics[] = {
        {"ExecuteAirstripCommand", 255}, {"ExecuteUserCommand", 225}, {"ExecuteWaypointTactic", 1},
        {"targetRunways", 90}, {"targetComms", 95}, {"closeToLongestStrikeRangeOfClosest", 75},
        {"closeToLongestStrikeRangeOfMostSignificant", 90}, {"closeToLowestThreatBrg", 20}, {"closeToNeutrals", 50},
        {"closeOnBrg", 75}, {"airToAirPursuit", 75}, {"stayOutsideWpnRng", 75}, {"attack", 75},
        {"coordinateTimeOfAttack", 75}, {"targetMostSignificant", 75}, {"targetClosest", 75},
        {"retreatToLowestThreatBrg", 25}, {"retreatToFriendlyPlatforms", 75}, {"reconCloseLastDetection", 25},
        {"", 0}, {"", 0}, {"", 1},
    };
    tactics.push_back(std::make_unique<DoctrineCommandTactic>());
    for (const Named& t : kTactics) {
        // The size before the push is the index the new tactic gets. For the three command classes
        // the table's name and priority are not passed on.
        if (tactics.size() == WaypointTactic::kWorldIndex)
            tactics.push_back(std::make_unique<WaypointTactic>());
        else if (tactics.size() == kTacticUserCommand)
            tactics.push_back(std::make_unique<UserCommandTactic>());
        else if (tactics.size() == kTacticAirstripCommand)
            tactics.push_back(std::make_unique<AirstripCommandTactic>());
        else
            tactics.push_back(std::make_unique<Tactic>(t.priority, t.name));
    }
    for (int side = 0; side < 8; ++side)
        sideCommands[side] = std::make_unique<SideCommand>(*this, side);
}

SimWorld::~SimWorld()
{
    destroying = true;
    airObjects.clear();
    // The commanders go first and let go of all their platforms at once, as for a restore: each
    // platform taking itself off a commander's lists searched them, quadratic in a large world.
    for (int side = 0; side < 8; ++side)
        sideCommands[side] = std::make_unique<SideCommand>(*this, side);
    // Every platform is in the id table, also those not in the world (not yet activated, or
    // aboard a host): the list lets go of its nodes and the table's platforms are deleted one by
    // one, none of them reaching into a list being emptied.
    platforms.SetOwnsItems(false);
    platforms.Clear();
    // Ends because a deleted platform takes itself out of the table. The first entry is fetched
    // anew each round, as the deletion invalidates any iterator to it.
    while (!platformsById.empty())
        delete platformsById.begin()->second;
}

// Unlike the destructor this leaves a world that can be filled again, so the list's ownership and
// the destroying flag are put back. The counters for platform, mount and transient ids keep their
// values.
void SimWorld::ClearForRestore()
{
    // Events first: they name platforms, sensors, mounts and sides.
    engine.Events().DeleteAll();
    destroying = true;
    airObjects.clear();
    // The trail cells and the commanders go before the platforms: a platform that goes then finds
    // no cell to take its trail out of, and no side lists to search for itself, as the commanders
    // let go of all their platforms at once.
    trailCells.clear();
    for (int side = 0; side < 8; ++side)
        sideCommands[side] = std::make_unique<SideCommand>(*this, side);
    platforms.SetOwnsItems(false);
    platforms.Clear();
    // The list serves on after this, and must own the platforms the restore adds.
    platforms.SetOwnsItems(true);
    // The registry only points at its items: the platforms leave it, all at once, before they go.
    registry.UnregisterAll();
    while (!platformsById.empty())
        delete platformsById.begin()->second;
    for (int side = 0; side < 8; ++side)
        sideTracks[side].Clear();
    destroying = false;
    pending.clear();
    worldObjects.clear();
    transients.clear();
    // The old flat copy would name deleted platforms; a fresh one counts as unbuilt.
    platformSnapshot = PlatformSnapshot{};
}

void SimWorld::TakeUnsavedFrom(const SimWorld& from)
{
    objects = from.objects;
    launchers = from.launchers;
    sensors = from.sensors;
    airstrips = from.airstrips;
    entities = from.entities;
    profiles = from.profiles;
    terrain = from.terrain;
    shorePoints = from.shorePoints;
    icePoints = from.icePoints;
    oceanEnvironment = from.oceanEnvironment;
    sideRelations = from.sideRelations;
    databaseFolder = from.databaseFolder;
    idBase = from.idBase;
    nextPlatformId = from.nextPlatformId;
    // Doctrine() makes an interpreter when there is none, so it is called just when the old world
    // had one with limits to hand over.
    if (from.m_doctrine) {
        Doctrine().SetStepLimit(from.m_doctrine->StepLimit());
        Doctrine().SetRunNodeByNode(from.m_doctrine->RunsNodeByNode());
    }
    // Through their own record, which holds every field but the target: the old world's targets
    // go with it.
    auto& mine = static_cast<UserCommandTactic&>(*tactics[kTacticUserCommand]);
    const auto& theirs = static_cast<const UserCommandTactic&>(*from.tactics[kTacticUserCommand]);
    const std::unique_ptr<Tactic> UserCommandTactic::*subs[] = {
        &UserCommandTactic::vid, &UserCommandTactic::vidClose, &UserCommandTactic::attack,
        &UserCommandTactic::stayOutside, &UserCommandTactic::strikeRange, &UserCommandTactic::airPursuit,
        &UserCommandTactic::surveillance};
    // Each sub-tactic gets a stream of its own and is read back at once, so the order of the array
    // does not matter. The target that Restore hands back is dropped.
    for (auto sub : subs) {
        MemorySaveStream record;
        int32_t noTarget;
        if (!(theirs.*sub)->Save(record, 0, -1) || !(mine.*sub)->Restore(record, 0, &noTarget))
            std::abort(); // a memory stream takes and gives back every byte
    }
}

DoctrineInterpreter& SimWorld::Doctrine()
{
    if (!m_doctrine)
        m_doctrine = std::make_unique<DoctrineInterpreter>();
    return *m_doctrine;
}

void SimWorld::SetIdBase(int32_t base)
{
    // The search starts over from the new base; ids below it that are already filed stay valid.
    idBase = base;
    nextPlatformId = base;
}

// Searches in a circle from the last id given. With base 1000 and next id 65536 the first try
// wraps to 1000, and ids in use are passed over. The id is not reserved: it counts as taken once a
// platform is filed under it, and until then just the advanced counter keeps the next call from
// returning it.
int32_t SimWorld::AllocatePlatformId()
{
    int32_t id = nextPlatformId < idBase ? idBase : nextPlatformId;
    for (int32_t tries = 0; tries <= 0xFFFF; ++tries, ++id) {
        if (id > 0xFFFF)
            id = idBase;
        if (!platformsById.count(static_cast<uint16_t>(id))) {
            nextPlatformId = id + 1;
            return id;
        }
    }
    return -1;
}

// Id 0x1234 goes to page 0x12, slot 0x34. A platform already filed under the id is displaced from
// both places but not deleted.
void SimWorld::FilePlatform(SimPlatform& p)
{
    platformsById[p.engineId] = &p;
    std::unique_ptr<SimPlatform*[]>& page = m_platformSlots[p.engineId >> kSlotPageBits];
    // The new page starts with all slots null, which FindPlatform reads as no such platform.
    if (!page)
        page = std::make_unique<SimPlatform*[]>(size_t{1} << kSlotPageBits);
    page[p.engineId & ((1u << kSlotPageBits) - 1)] = &p;
}

void SimWorld::UnfilePlatform(SimPlatform& p)
{
    auto it = platformsById.find(p.engineId);
    // When another platform has since been filed under the same id, its entry must stay. The id
    // must not change between filing and unfiling, or the old entry would be left pointing at this
    // platform.
    if (it != platformsById.end() && it->second == &p) {
        platformsById.erase(it);
        m_platformSlots[p.engineId >> kSlotPageBits][p.engineId & ((1u << kSlotPageBits) - 1)] = nullptr;
    }
}

SimPlatform* SimWorld::FindPlatform(int32_t id) const
{
    // Also turns away the -1 of a failed allocation before it can index the pages.
    if (id < 0 || id > 0xFFFF)
        return nullptr;
    SimPlatform* const* page = m_platformSlots[static_cast<size_t>(id) >> kSlotPageBits].get();
    if (!page)
        return nullptr;
    SimPlatform* p = page[static_cast<size_t>(id) & ((1u << kSlotPageBits) - 1)];
    if (!p || ((p->flags & SimPlatform::kRemoved) && !engine.Restoring()))
        return nullptr;
    return p;
}

bool SimWorld::Registered(int32_t category)
{
    return category == kCategorySub || category == kCategorySurf || category == kCategoryMobileLand ||
           category == kCategoryLand || category == kCategoryDownedPilot;
}

bool SimWorld::AddPlatform(SimPlatform* p, bool announce)
{
    if (!p || platforms.Contains(p))
        return false;
    // Its motion times start at the moment it joins, so that earlier time does not count as
    // elapsed.
    if (PlatformMotion* m = p->Motion())
        m->lastStepTime = m->lastTransitTime = m->lastObservedTime = now;
    platforms.Append(p);
    if (Registered(p->Category()))
        registry.RegisterItem(&p->spatialItem);
    // Counts as known to the game without a message, so PrepareWorld and ReportNewcomers pass it
    // over.
    if (!announce)
        p->announced = true;
    // Before the start, entering and announcing are left to PrepareWorld. An announcement that
    // fails here leaves the platform unannounced, and ReportNewcomers tries again.
    if (started.load(std::memory_order_acquire)) {
        p->EnterWorld();
        if (announce)
            p->announced = AnnouncePlatform(*p);
    }
    return true;
}

bool SimWorld::RemovePlatform(SimPlatform* p, bool report)
{
    if (!p)
        return false;
    // The report comes before anything is unlinked: when it fails, the platform is still whole and
    // marked, ready for another try.
    if (report && !SendPlatformRemoved(*p))
        return false;
    // An aircraft recovered aboard (reason 7) leaves the world but lives on in its host.
    if (p->removalReason == 7 && p->CarryingHost() && p->CarryingHost()->embarked.Contains(p)) {
        registry.UnregisterItem(&p->spatialItem);
        platforms.Remove(p);
        // Without its mark the platform can be found by id again while aboard, and being
        // unannounced it can be reported afresh when it next joins the world.
        p->flags &= ~SimPlatform::kRemoved;
        p->removalReason = 1;
        p->announced = false;
        // The platform lets go of both events before they are deleted, so nothing run by their
        // deletion finds a stale pointer in it. Either may be null.
        ScheduledEvent* step = p->motionStepEvent;
        ScheduledEvent* update = p->updateEvent;
        p->motionStepEvent = p->updateEvent = nullptr;
        delete step;
        delete update;
        return true;
    }
    DeletePlatform(p);
    return true;
}

void SimWorld::DeletePlatform(SimPlatform* p)
{
    // The registry and the list hold bare pointers and must drop them before the platform goes.
    registry.UnregisterItem(&p->spatialItem);
    platforms.Remove(p);
    delete p;
}

void SimWorld::RemoveMarkedPlatforms()
{
    if (m_removalWalk.Holds(platforms.Revision()))
        return;
    // A platform marked while the walk runs unsettles it again, as does a report that fails.
    m_removalWalk.settled = true;
    platforms.Rewind();
    // The game is told of a removal just when it had heard of the platform and the engine controls
    // it. The others go without a report, so they cannot fail.
    while (SimPlatform* p = platforms.Next())
        if ((p->flags & SimPlatform::kRemoved) && !RemovePlatform(p, p->announced && p->EngineControlled()))
            m_removalWalk.settled = false;
    // Taken after the walk, since the walk's own removals change the revision; one read at the
    // start would not match on the next pass.
    m_removalWalk.revision = platforms.Revision();
}

void SimWorld::PrepareWorld()
{
    // A copy allows the walk from tail to head and leaves the list's single cursor free for code
    // called on the way. No platform may be deleted until both loops are done.
    std::vector<SimPlatform*> all;
    platforms.Rewind();
    while (SimPlatform* p = platforms.Next())
        all.push_back(p);
    // From the tail to the head.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        SimPlatform* p = *it;
        // Comes before steering, so that the first waypoint is already at a height the platform
        // can reach.
        LimitRouteHeights(*p);
        if (Registered(p->Category()))
            registry.UpdateItem(&p->spatialItem);
        p->EnterWorld();
        if (!p->announced)
            p->announced = AnnouncePlatform(*p);
        if (p->EngineControlled() && p->pathGrid && p->route.Count() > 0)
            SteerToWaypoint(*p, *p->route.First(), p->route, *p->pathGrid);
        // A guide that does not exist is forgotten, and the platform goes on alone.
        if (p->formationGuide && !FindPlatform(p->formationGuide))
            p->formationGuide = 0;
    }
    // Members join their leaders: the others take the leader's heading and speed; ships are
    // attached, keeping the offset they have from it now (their present station, until
    // attachment records exist).
    for (SimPlatform* p : all) {
        SimPlatform* leader = p->formationGuide ? FindPlatform(p->formationGuide) : nullptr;
        if (!leader || leader == p)
            continue;
        if (p->Type() != kTypeShip) {
            TakeLeadersHeadingAndSpeed(*p, *leader);
            continue;
        }
        JoinFormationOn(*p, *leader);
        // The first ship to join, in order of addition, is the one recorded: if 11 and then 12
        // follow leader 10, the leader keeps 11.
        if (!leader->formationFollower)
            leader->formationFollower = p->engineId;
    }
}

void SimWorld::LimitRouteHeights(SimPlatform& p)
{
    const int32_t type = p.Type();
    // The route has one cursor, so a caller in the middle of its own walk gets its place back at
    // the end.
    p.route.PushCursor();
    p.route.Rewind();
    while (OrderRecord* o = p.route.Next()) {
        const double g = GroundHeight(terrain, o->X(), o->Y());
        double& z = o->Z();
        switch (type) {
        case kTypeSub:
        case kTypeMine:
            // Over ground at -100 an order for -200 becomes -84.76. Over ground at -10 the lower
            // limit would be 5.24, above the water, so the surface wins and the result is 0.
            z = std::min(std::max(z, g + 15.24), 0.0);
            break;
        case kTypeShip:
            // Whatever height was ordered is replaced: ground at 3 gives 3, ground at -50 gives 0.
            z = g > 0 ? g : 0.0;
            break;
        case kTypePlane:
        case kTypeHelo:
            // Over ground at 500 an order for 600 is raised to 804.8; higher orders stay as they
            // are.
            z = std::max(z, g + 304.8);
            break;
        default:
            break;
        }
    }
    p.route.PopCursor();
}

void SimWorld::ReportNewcomers()
{
    // The platforms from the last added to the first, then the fixed objects, oldest first.
    if (!m_newcomerWalk.Holds(platforms.Revision())) {
        m_newcomerWalk.settled = true;
        std::vector<SimPlatform*> waiting;
        platforms.Rewind();
        while (SimPlatform* p = platforms.Next())
            if (!p->announced)
                waiting.push_back(p);
        for (auto it = waiting.rbegin(); it != waiting.rend(); ++it) {
            (*it)->announced = AnnouncePlatform(**it);
            if (!(*it)->announced)
                m_newcomerWalk.settled = false;
        }
        m_newcomerWalk.revision = platforms.Revision();
    }
    // Runs on each call, even when the walk over the platforms is skipped, because objects waiting
    // here do not change the list's revision.
    for (const MsgCreatePlatform& m : worldObjects)
        SendInitialPlatformState(engine, m);
    worldObjects.clear();
}

int SimWorld::FindEntityByName(std::string_view name) const
{
    const auto table = EntityTable();
    // The result is the place in the table, not a record id; of several equal names the first
    // wins.
    for (int i = 0; i < table.count; ++i)
        if (SameIgnoringCase(name, RecordText(table.At(i)->tagName)))
            return i;
    return -1;
}

const ObjectRecord* SimWorld::FindObjectById(int16_t id) const
{
    const auto table = ObjectTable();
    for (int i = 0; i < table.count; ++i)
        if (table.At(i)->recordId == id)
            return table.At(i);
    return nullptr;
}

int SimWorld::FindSensorRecord(std::string_view name, const SensorRecord** record) const
{
    const auto table = SensorTable();
    for (int i = 0; i < table.count; ++i)
        if (SameIgnoringCase(name, RecordText(table.At(i)->name))) {
            if (record)
                *record = table.At(i);
            return i;
        }
    // Cleared on failure too, so the caller is not left with a pointer from before.
    if (record)
        *record = nullptr;
    return -1;
}

int32_t SimWorld::TrailCellKey(double x, double y)
{
    const int32_t ix = platform::ToInt32(x);
    const int32_t iy = platform::ToInt32(y);
    // For (5000, 5000) the cells are 4 and 2, giving 4 * 65536 + 2 = 262146. The shifts round
    // down, so -1 falls in cell -1 rather than sharing cell 0, and the unsigned arithmetic wraps
    // where signed would overflow.
    return static_cast<int32_t>((static_cast<uint32_t>(ix >> 10) << 16) + static_cast<uint32_t>(iy >> 11));
}

void SimWorld::FileTrailPoint(const SimPlatform& p, int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= p.trail.size())
        return;
    // Uses the key stored in the point, which must be set before filing. Filing the same point
    // twice makes two entries.
    trailCells[p.trail[static_cast<size_t>(index)].cellKey].push_back({p.engineId, index});
}

void SimWorld::UnfileTrailPoint(const SimPlatform& p, int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= p.trail.size())
        return;
    // The stored key leads to the cell, so a point must be unfiled before its place in the trail
    // is reused for another position.
    const auto cell = trailCells.find(p.trail[static_cast<size_t>(index)].cellKey);
    if (cell == trailCells.end())
        return;
    std::erase_if(cell->second, [&](const TrailEntry& e) { return e.platformId == p.engineId && e.index == index; });
    if (cell->second.empty())
        trailCells.erase(cell);
}

bool SimWorld::FindTrailHeading(double& heading, double& height, double x, double y, double z, uint16_t asker)
{
    // Infinities and NaN have no cell.
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    const auto cell = trailCells.find(TrailCellKey(x, y));
    if (cell == trailCells.end())
        return false;
    SimPlatform* layer = nullptr;
    int32_t place = -1;
    double nearest = 0;
    for (const TrailEntry& e : cell->second) {
        // Entries name platforms by id, so those of a platform that is gone are skipped. The table
        // is read directly, which lets the trail of one marked for removal still be followed.
        const auto it = platformsById.find(e.platformId);
        if (it == platformsById.end() || (asker != 0 && e.platformId == asker))
            continue;
        const SimPlatform::TrailPoint& point = it->second->trail[static_cast<size_t>(e.index)];
        // Written as a negated comparison so that a NaN height is turned away as well.
        if (!point.used || !(std::fabs(point.z - z) < 15.24))
            continue;
        const double d = Range2D(point.x - x, point.y - y);
        if (!layer || d < nearest) {
            layer = it->second;
            place = e.index;
            nearest = d;
        }
    }
    // The length divides below and must not be zero.
    if (!layer || layer->trailLength <= 0)
        return false;
    const int32_t n = layer->trailLength;
    double candidate;
    double candidateHeight;
    // The newest point has no successor yet, so the platform's present position stands in for it.
    if (place == layer->trailNewest) {
        MotionState s;
        layer->GetState(s);
        candidateHeight = std::fabs(s.z) < 1e-10 ? 0.0 : s.z;
        candidate = BearingTo(s.x - x, s.y - y);
    } else {
        // The trail is a ring: with 8 points, place 7 is followed by place 0.
        const SimPlatform::TrailPoint& next = layer->trail[static_cast<size_t>((place + 1) % n)];
        candidateHeight = next.z;
        candidate = BearingTo(next.x - x, next.y - y);
    }
    height = candidateHeight;
    const double turn = std::fabs(AngleDiff(heading, candidate));
    RandomGenerator* random = engine.Random();
    // On heading 90, a candidate of 250 is a turn of 160 and goes back at once; one of 190 is a
    // turn of 100 and goes back on a draw above 0.8. A number is drawn just for turns over 60 and
    // up to 135, so other turns leave the random sequence untouched. Without a generator those
    // middle turns go ahead.
    const bool turnBack = turn > 135 || (turn > 60 && random && RandomScaled(*random, 1.0) > 0.8);
    if (!turnBack) {
        heading = candidate;
        return true;
    }
    // Adding n keeps place 0 from going negative: with 8 points it gives 7.
    const int32_t before = (place - 1 + n) % n;
    const SimPlatform::TrailPoint& previous = layer->trail[static_cast<size_t>(before)];
    // When the place before is the newest point, the ring has closed and the nearest point was the
    // oldest, with nothing older to go back to. An unused place means the ring is not yet full.
    if (before != layer->trailNewest && previous.used) {
        heading = BearingTo(previous.x - x, previous.y - y);
        return true;
    }
    // The heading and height are set even though the result is false, so a caller that ignores the
    // result still turns.
    heading = candidate;
    return false;
}
