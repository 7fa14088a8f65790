// Entity mirrors, their motion model and the entity table.
#include "Velmora/simclient/EntityMirror.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <strings.h>

#include "Velmora/db/GameDatabase.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/simclient/EngineMessages.h"
#include "Velmora/simclient/SessionRelay.h"
#include "Velmora/simclient/RemoteSensorState.h"
#include "Velmora/simclient/ReplayEntities.h"
#include "Velmora/simclient/SceneWorld.h"
#include "Velmora/simclient/TimeManager.h"
#include "platform/Clock.h"
#include "simshared/NavMath.h"
#include "simshared/SideRelation.h"

namespace {

// Keyed by the id an entity had when it was inserted. The pointers are raw: DeleteAllEntities
// deletes the mirrors still listed, while RemoveEntity only unlinks one.
std::map<int32_t, EntityMirror*> g_table;
bool g_ready = false;
std::vector<NoiseEvent> g_worldNoises;
ClockChannel* g_channel = nullptr;
bool g_collisionsHere = false;
const GameDatabase* g_database = nullptr;
SceneWorld* g_world = nullptr;
SideRelationTable g_sides;
SolutionManagerInterface* g_terrain = nullptr;
int32_t g_playerSide = 0;
int32_t g_ownShipId = 0;
MirrorHooks g_hooks;

// std::fmod keeps the sign of its argument, so one correction either way is enough: 270 becomes
// -90 and -190 becomes 170. Exactly 180 and -180 stay as they are.
double Fold180(double a)
{
    a = std::fmod(a, 360.0);
    if (a > 180.0)
        a -= 360.0;
    if (a < -180.0)
        a += 360.0;
    return a;
}

// The decayed level of a noise at time t (the event has started).
int Contribution(const NoiseEvent& n, double t)
{
    // The duration test also keeps the division below from dividing by zero.
    if (n.constant || n.duration <= 0)
        return n.level;
    // Linear decay, cut to a whole number: level 100 with duration 10, 4 after the start, gives
    // 100 * 6 / 10 = 60.
    const double elapsed = t - n.start;
    return static_cast<int>(n.level * (n.duration - elapsed) / n.duration);
}

// The comparison is strict, so an event exactly at its end is still kept and contributes 0.
bool Expired(const NoiseEvent& n, double t) { return !n.constant && n.start + n.duration < t; }

} // namespace

// Reads 0 while there is no clock channel, which is the case before CreateEntityTable and after
// DestroyEntityTable.
double GameClockTime() { return g_channel ? g_channel->totalTime : 0.0; }

// --- EntityMotionModel ---------------------------------------------------------------------

EntityMotionModel::EntityMotionModel(EntityMirror* owner, double t) : MotionModel(3, t, nullptr)
{
    ownerSerial = owner ? owner->Serial() : 0;
}

bool EntityMotionModel::CancelChannel(int channel, double t)
{
    // Cancelled locally first; a cancel that had no effect here is not sent on.
    const bool cancelled = MotionModel::CancelChannel(channel, t);
    if (cancelled && mirroring) {
        int tries = 0;
        // A cancel travels as a command on channel 0 whose value is the number of the cancelled
        // channel; ApplyCommands sends from channel 1 up, so the two do not mix. While the queue
        // refuses, this blocks the caller for 1 ms between tries, and after kCancelTries the local
        // cancel stands unsent.
        while (!QueueMotionCommand(mirroredId, t, -1.0, 0, channel, true)) {
            if (++tries >= kCancelTries) {
                DebugPrint("Cancel of channel %d of %d not sent\n", channel, mirroredId);
                break;
            }
            platform::SleepMilliseconds(1);
        }
    }
    return cancelled;
}

void EntityMotionModel::ScheduleCommand(double t, double duration, int channel, double value, bool sent)
{
    // If the queue refuses, sent stays false and ApplyCommands offers the command again.
    if (mirroring && !sent)
        sent = QueueMotionCommand(mirroredId, t, duration, channel, value, true);
    MotionModel::ScheduleCommand(t, duration, channel, value, sent);
    replay::RecordEntityOrder(ownerSerial, GameClockTime(), t, duration, channel, value);
}

void EntityMotionModel::ApplyCommands(double t)
{
    // Commands not yet sent go out before the base class applies them. The first refusal ends both
    // loops, so the later ones stay unsent, in their order, for the next call.
    if (mirroring) {
        bool failed = false;
        for (int c = 1; c < MotionChannel::kCount && !failed; ++c) {
            for (MotionCommand& m : commands[c]) {
                if (m.done || m.sent)
                    continue;
                // A negative end means open-ended and is sent as duration -1; otherwise start 10
                // and end 25 give 15.
                const double duration = m.end < 0 ? -1.0 : m.end - m.start;
                if (!QueueMotionCommand(mirroredId, m.start, duration, c, m.value, true)) {
                    failed = true;
                    break;
                }
                m.sent = 1;
            }
            // Kept outside the loop over the list, because removing elements there would
            // invalidate its iterators.
            CompactCommands(c);
        }
    }
    MotionModel::ApplyCommands(t);
}

// --- EntityMirror ----------------------------------------------------------------------------

EntityMirror::EntityMirror()
{
    SetKind(kKindCode);
    m_mapKind = kTruthPlatform;
    // Owned by the mirror and deleted in its destructor. The model keeps the mirror's serial, not
    // a pointer to it.
    motion = new EntityMotionModel(this, GameClockTime());
    collisionTime = GameClockTime();
}

EntityMirror::~EntityMirror()
{
    // Cleared by hand so that the sensors go while motion still exists; as a member the list would
    // be destroyed only after this body.
    remoteSensors.clear();
    delete motion;
}

// The pointer is borrowed: the list keeps ownership, and null means no sensor has that index.
RemoteSensorState* EntityMirror::FindAttachedObject(int32_t sensorIndex)
{
    for (auto& r : remoteSensors)
        if (r->sensorIndex == sensorIndex)
            return r.get();
    return nullptr;
}

// The Object record's values by their byte positions: platform type at 24, subtype (the
// category here) at 28, size value at 84.
static_assert(offsetof(ObjectRecord, category) == 24 && offsetof(ObjectRecord, type) == 28 &&
              offsetof(ObjectRecord, draught) == 84 && offsetof(ObjectRecord, weight) == 92 &&
              offsetof(ObjectRecord, strength) == 112 && offsetof(ObjectRecord, model3d) == 332);
// Without a record the type is 0, which UpdateSymbol draws with row 10.
int ObjectPlatformType(const ObjectRecord* o) { return o ? o->category : 0; }
int ObjectCategory(const ObjectRecord* o) { return o ? o->type : 13; }

const char* EntityMirror::GetPlatformName() { return entity ? entity->name : "Unknown"; }
int EntityMirror::GetPlatformType() { return ObjectPlatformType(object); }
uint16_t EntityMirror::GetPlatformFlags() { return object ? object->objectFlags : 0; }
int EntityMirror::GetPlatformCategory() { return ObjectCategory(object); }
double EntityMirror::GetPlatformLength() { return object ? object->draught : 0; }

// For a carried entity the own motion is an offset in the host's frame. The host's motion model is
// read directly, not through StateAt, so one level of carrying is resolved and two entities
// carrying each other cannot recurse. Speed stays that of the entity's own model.
MotionState EntityMirror::StateAt(double t)
{
    MotionState s;
    motion->GetState(t, s);
    if (carried) {
        if (EntityMirror* host = FindEntity(hostId); host && host != this) {
            MotionState h;
            host->motion->GetState(t, h);
            // The offset is turned by the host's attitude before the host's position is added; the
            // other order would swing the entity around the world origin.
            host->motion->RotateVector(s.x, s.y, s.z, h.heading * kNavDegToRad, h.pitch * kNavDegToRad,
                                       h.roll * kNavDegToRad, false);
            s.x += h.x;
            s.y += h.y;
            s.z += h.z;
            // Host heading 350 plus own 30 gives 20. Pitch and roll are summed without wrapping.
            s.heading = std::fmod(s.heading + h.heading, 360.0);
            s.pitch += h.pitch;
            s.roll += h.roll;
        }
    }
    return s;
}

double EntityMirror::GetSpeed() { return StateAt(GameClockTime()).speed; }
double EntityMirror::GetCourse() { return StateAt(GameClockTime()).heading; }
// The entity's horizontal displacement from the own ship's entity; false without one.
static bool OffsetFromOwnShip(EntityMirror& e, double& dx, double& dy)
{
    EntityMirror* own = FindEntity(OwnShipId());
    if (!own)
        return false;
    const double t = GameClockTime();
    // Both states are taken at one time, so the displacement holds no movement between two clock
    // readings.
    const MotionState from = own->StateAt(t), to = e.StateAt(t);
    dx = to.x - from.x;
    dy = to.y - from.y;
    return true;
}

// 0 is also the answer when there is no own ship entity, so callers cannot tell that from a true
// bearing of 0.
double EntityMirror::GetBearingFromOwnShip()
{
    double dx = 0, dy = 0;
    return OffsetFromOwnShip(*this, dx, dy) ? BearingTo(dx, dy) : 0;
}

double EntityMirror::GetRangeFromOwnShip()
{
    double dx = 0, dy = 0;
    return OffsetFromOwnShip(*this, dx, dy) ? Range2D(dx, dy) : 0;
}

double EntityMirror::GetX() { return StateAt(GameClockTime()).x; }
double EntityMirror::GetY() { return StateAt(GameClockTime()).y; }
double EntityMirror::GetZ() { return StateAt(GameClockTime()).z; }

int EntityMirror::UpdateSymbol()
{
    // Must be taken before any field changes, since the replay record at the end compares against
    // it.
    const std::optional<replay::Look> before = replay::LookBeforeChange(*this, GameClockTime());
    int column, row, colour;
    if (id == g_ownShipId && id != 0) {
        // Once the own ship is marked gone, later updates keep that mark.
        if (m_mapKind != kOwnShipGone)
            m_mapKind = kOwnShip;
        // Gives 0 to 998 for positive ids (1001 becomes 2), below the 1001-9999 range of
        // NextTrackNumber.
        trackNumber = id % 999;
        UpdateLabel();
        column = 4;
        row = 15;
        colour = m_mapKind == kOwnShipGone ? 5 : 4;
    } else {
        // -1 means no tag name matched, and the row then comes from the platform type.
        row = -1;
        if (entity) {
            if (strcasecmp(entity->tagName, "uuv_sm") == 0)
                row = 14;
            else if (strcasecmp(entity->tagName, "DSRV") == 0)
                row = 13;
            else if (strcasecmp(entity->tagName, "Seal Team") == 0)
                row = 12;
        }
        if (row < 0) {
            // Type 1 never reads this table, as its category decides between rows 11 and 0. Types
            // outside 0-15 share row 10 with type 0.
            static const int kRows[16] = {10, 0, 2, 1, 5, 7, 7, 6, 9, 4, 4, 4, 8, 2, 2, 4};
            const int type = GetPlatformType();
            if (type == 1)
                row = GetPlatformCategory() == 11 ? 11 : 0;
            else
                row = type >= 0 && type < 16 ? kRows[type] : 10;
        }
        const bool highlighted = IsHighlighted();
        if (side == g_playerSide) {
            column = 2;
            colour = highlighted ? 5 : 4;
        } else {
            static const int kColumns[4] = {4, 0, 1, 3};
            // An alliance outside 0-3 counts as 3, which keeps the table index in range.
            const int a = alliance >= 0 && alliance < 4 ? alliance : 3;
            column = kColumns[a];
            colour = highlighted ? 6 : a;
        }
    }
    // While a hit mark shows, the new cell waits in the saved cell.
    if (m_hitMarkUntil != 0 && m_savedColumn >= 0) {
        // Cells are kept in pixels, 16 to a cell: column 2 is stored as 32. The colour does not
        // wait and changes at once.
        m_savedColumn = column * 16;
        m_savedRow = row * 16;
        m_colour = colour;
    } else {
        SetSymbol(column * 16, row * 16, colour);
    }
    replay::RecordEntityLookChange(*this, before, GameClockTime());
    return 0;
}

void EntityMirror::UpdateLabel()
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d", trackNumber);
    SetLabel(text);
}

// Class 1 returns the loudest level as it is; other classes return 5 ln(sum), so levels 60 and 40
// give 5 ln 100, cut to 23. Expired events of any class are erased on the way, so a call changes
// the list.
int EntityMirror::TransientNoise(double t, int noiseClass)
{
    int sum = 0, loudest = 0;
    for (auto it = noises.begin(); it != noises.end();) {
        if (Expired(*it, t)) {
            it = noises.erase(it);
            continue;
        }
        // Events yet to start stay in the list unheard; Contribution would give them more than
        // their full level.
        if (it->start < t && it->noiseClass == noiseClass) {
            const int c = Contribution(*it, t);
            // The sum was a byte: saturated rather than wrapped.
            sum = std::min(255, sum + std::max(0, c));
            loudest = std::max(loudest, c);
        }
        ++it;
    }
    if (noiseClass == 1)
        return loudest;
    // The test for a positive sum keeps the logarithm of zero, which is minus infinity, out of the
    // cast to int.
    return sum > 0 ? static_cast<int>(5.0 * std::log(static_cast<double>(sum))) : 0;
}

// Takes the loudest event, not a sum, and weakens it linearly with horizontal distance to nothing
// at 50000: level 100 at 25000 counts as about 50 and returns 19. The list is shared, so events
// expired at t are dropped for other entities too.
int EntityMirror::NearbyNoise(double t)
{
    const MotionState here = StateAt(t);
    int loudest = 0;
    for (auto it = g_worldNoises.begin(); it != g_worldNoises.end();) {
        if (Expired(*it, t)) {
            it = g_worldNoises.erase(it);
            continue;
        }
        if (it->start < t) {
            const double d = std::hypot(it->x - here.x, it->y - here.y);
            if (d < 50000.0)
                loudest = std::max(loudest, static_cast<int>(Contribution(*it, t) * (1.0 - d * 0.00002)));
        }
        ++it;
    }
    return loudest > 0 ? static_cast<int>(5.0 * std::log(static_cast<double>(loudest))) : 0;
}

// --- The table -------------------------------------------------------------------------------

MirrorHooks& GetMirrorHooks() { return g_hooks; }

void CreateEntityTable()
{
    if (g_ready)
        return;
    // No mirror is lost here: InsertEntity refuses entries while the table is not ready.
    g_table.clear();
    g_worldNoises.clear();
    TimeManager* tm = GetTimeManager();
    g_channel = tm ? tm->AddChannel() : nullptr;
    SessionRelay* session = GetSessionRelay();
    // Collisions are handled here when playing without a session or as its host.
    g_collisionsHere = !session || session->IsHost();
    // Set before the hook runs, so the hook can already find and insert entities.
    g_ready = true;
    if (g_hooks.afterTableCreated)
        g_hooks.afterTableCreated();
}

void DeleteAllEntities()
{
    for (auto& [id, e] : g_table) {
        // The scene object goes first, since its pointer is held by the mirror deleted next.
        // Nothing run by that delete may erase from g_table, or this loop's iterator would break.
        if (g_world && e->sceneObject)
            g_world->RemoveObject(e->sceneObject);
        delete e;
    }
    g_table.clear();
    g_worldNoises.clear();
}

void DestroyEntityTable()
{
    // The hook runs while the mirrors still exist and FindEntity still answers; the ready flag
    // falls only after the deletion.
    if (g_ready && g_hooks.beforeTableDestroyed)
        g_hooks.beforeTableDestroyed();
    DeleteAllEntities();
    g_ready = false;
    g_channel = nullptr;
    g_collisionsHere = false;
}

bool EntityTableReady() { return g_ready; }

EntityMirror* FindEntity(int32_t id)
{
    if (!g_ready)
        return nullptr;
    auto it = g_table.find(id);
    return it == g_table.end() ? nullptr : it->second;
}

bool InsertEntity(EntityMirror* entity)
{
    if (!g_ready || !entity)
        return false;
    // An id already present is not replaced: the result is false and the new mirror stays with the
    // caller. The id must not change while listed, or RemoveEntity will not find the entry.
    return g_table.emplace(entity->id, entity).second;
}

void RemoveEntity(EntityMirror* entity)
{
    auto it = g_table.find(entity->id);
    // Comparing the pointer keeps a mirror refused as a duplicate from unlinking the one listed
    // under the same id.
    if (it != g_table.end() && it->second == entity)
        g_table.erase(it);
}

const std::map<int32_t, EntityMirror*>& EntityTable() { return g_table; }
std::vector<NoiseEvent>& WorldNoises() { return g_worldNoises; }
const ClockChannel* GameClockChannel() { return g_channel; }
void SetMirrorDatabase(const GameDatabase* database) { g_database = database; }
const GameDatabase* MirrorDatabase() { return g_database; }
void SetMirrorWorld(SceneWorld* world) { g_world = world; }
SceneWorld* MirrorWorld() { return g_world; }
SideRelationTable& MirrorSides() { return g_sides; }
void SetMirrorTerrain(SolutionManagerInterface* terrain) { g_terrain = terrain; }
SolutionManagerInterface* MirrorTerrain() { return g_terrain; }
void SetPlayerSide(int32_t side) { g_playerSide = side; }
int32_t PlayerSide() { return g_playerSide; }
void SetOwnShipId(int32_t id) { g_ownShipId = id; }
int32_t OwnShipId() { return g_ownShipId; }
bool CollisionsHere() { return g_collisionsHere; }

// Searches by scene transforms, not by the motion models. A typeMask of 0 admits any type and a
// negative bearing turns off the line test; out may be null, and otherwise receives null when
// nothing is found.
bool FindNearestEntity(double x, double y, double z, EntityMirror** out, uint32_t typeMask, double bearing)
{
    float best = 9999999.0f;
    EntityMirror* found = nullptr;
    for (auto& [id, e] : g_table) {
        if (id == g_ownShipId && id != 0)
            continue;
        const double ex = e->sceneTransform[0], ey = e->sceneTransform[1], ez = e->sceneTransform[2];
        const double size = e->GetPlatformLength();
        // A search point below zero skips entities higher than their size value, and one above
        // zero skips those deeper than it; z of 0 skips neither. The negated form also drops NaN
        // heights.
        if (z < 0 && !(ez <= size))
            continue;
        if (z > 0 && !(ez >= -size))
            continue;
        const int type = e->GetPlatformType();
        // Bit n stands for type n, so mask 6 admits types 1 and 2. The range test comes first
        // because a shift by 32 or more is undefined.
        if (typeMask != 0 && (type < 0 || type > 31 || !(typeMask & (1u << type))))
            continue;
        if (bearing >= 0) {
            const double b1 = BearingTo(ex - x, ey - y);
            // The line crosses the hull within half its length of the centre (the platform's
            // "length" value is its draught, a keel offset).
            const double h = e->sceneTransform[3] * M_PI / 180.0;
            // Without a usable length the allowed angle is zero, and only an exact bearing passes.
            const double half = e->object && std::isfinite(e->object->length) ? e->object->length * 0.5 : 0.0;
            const double b2 = BearingTo(ex + half * std::sin(h) - x, ey + half * std::cos(h) - y);
            // The angle from the centre to one hull end is the tolerance on both sides: 1000 away
            // at bearing 0, lying across at heading 90 with half length 50, it passes within about
            // 2.9 degrees. Folding makes 359 and 1 differ by 2, not 358.
            if (std::fabs(Fold180(b1 - bearing)) > std::fabs(Fold180(b1 - b2)))
                continue;
        }
        const float d2 = static_cast<float>((ex - x) * (ex - x) + (ey - y) * (ey - y) + (ez - z) * (ez - z));
        // The square-root approximation the distances were always compared by.
        const float d = std::bit_cast<float>((std::bit_cast<uint32_t>(1.0f) >> 1) + (std::bit_cast<uint32_t>(d2) >> 1));
        // The approximation is coarse (a squared distance of 2 gives 1.5) but keeps the order of
        // distances. On a tie the lower id wins, as the map runs in id order.
        if (d < best) {
            best = d;
            found = e;
        }
    }
    if (out)
        *out = found;
    return found != nullptr;
}
