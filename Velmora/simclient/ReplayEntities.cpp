/*
 * Turns the state of a mirrored entity into replay records and appends them to the active
 * recorder. The functions that append first ask for a recorder that is open and not paused, then
 * fill a Record whose times are game time plus the recorder's day start and whose id is a serial.
 * A symbol change takes two calls: the look is taken before the change and handed back after it,
 * so that both can be compared and written. Nothing is kept here between calls.
 */
#include "Velmora/simclient/ReplayEntities.h"

#include <algorithm>

#include "Velmora/simclient/EntityMirror.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/motion/MotionModel.h"

namespace replay {
namespace {

// The map's kind code: highlighted 4, the own ship 0, its launched platforms 1, any other 3.
int32_t ObjectKindOf(EntityMirror& e)
{
    // The highlight is tested first, so a highlighted own ship gives 4 and not 0.
    if (e.IsHighlighted())
        return 4;
    return e.MapKind() == TacticalObject::kOwnShip || e.MapKind() == TacticalObject::kOwnLaunched ? e.MapKind() : 3;
}

Look EntityLook(EntityMirror& e, double gameTime)
{
    Look l;
    l.objectKind = ObjectKindOf(e);
    l.column = e.SymbolColumn();
    l.row = e.SymbolRow();
    l.colour = e.Colour();
    l.label = e.GetLabel();
    l.name = e.GetPlatformName();
    // The mark runs out by the clock alone: with an end of 100 it shows at 99.9 and no longer at
    // 100.
    l.hitMark = e.HitMarkUntil() > gameTime;
    l.alliance = e.alliance;
    return l;
}

Recorder* ActiveRecorder()
{
    Recorder* r = GetRecorder();
    // Append tests the pause as well; testing it here spares the callers building a look and a
    // record that would be dropped.
    return r && r->IsOpen() && !r->Paused() ? r : nullptr;
}

} // namespace

// Takes the day start as an argument and touches no recorder. At game time 12 with a day start of
// 23400, both times become 23412.
Record EntityCreatedRecord(EntityMirror& e, double gameTime, double dayStart)
{
    Record r;
    r.kind = kEntityCreated;
    r.time = gameTime + dayStart;
    r.stateTime = gameTime + dayStart;
    r.id = e.Serial();
    r.look = EntityLook(e, gameTime);
    // An entity without an object counts as type 0, which leaves setUp false and mass and shape at
    // 0.
    const int type = e.object ? ObjectPlatformType(e.object) : 0;
    r.setUp = type == 1 || type == 2;
    if (r.setUp) {
        // As the object record keeps it: a light body's as -hundredths.
        const double weight = e.object->weight;
        // The cast drops the fraction toward zero: 7.9 becomes 7, and -250 stays -250.
        r.mass = static_cast<int32_t>(weight);
        r.shape = e.object->hullShape;
    }
    r.motionMode = e.motion ? e.motion->GetMode() : 3;
    r.carried = e.carried != 0;
    // The file names the host by its serial, as every other object.
    const EntityMirror* host = e.hostId > 0 ? FindEntity(e.hostId) : nullptr;
    // -1 means no host, and also a host id that the table does not hold at this moment.
    r.host = host ? host->Serial() : -1;
    r.playerName = e.HasPlayerName();
    return r;
}

void RecordEntityCreated(EntityMirror& e, double gameTime)
{
    if (Recorder* rec = ActiveRecorder())
        rec->Append(EntityCreatedRecord(e, gameTime, rec->dayStart));
}

void RecordEntityState(EntityMirror& e, double gameTime, double stateTime, double x, double y, double z, double heading, double pitch,
                       double roll, double speed)
{
    Recorder* rec = ActiveRecorder();
    if (!rec)
        return;
    Record r;
    r.kind = kEntityState;
    r.time = gameTime + rec->dayStart;
    r.stateTime = stateTime + rec->dayStart;
    r.id = e.Serial();
    r.look = EntityLook(e, gameTime);
    r.x = x;
    r.y = y;
    r.z = z;
    r.heading = heading;
    r.pitch = pitch;
    r.roll = roll;
    rec->Append(r);
    // The encoded state has no field for speed, so the speed follows as a record of its own with
    // the same two times.
    RecordEntitySpeed(e, gameTime, stateTime, speed);
}

void RecordEntitySpeed(EntityMirror& e, double gameTime, double stateTime, double speed)
{
    Recorder* rec = ActiveRecorder();
    if (!rec)
        return;
    Record r;
    r.kind = kMotionValue;
    r.time = gameTime + rec->dayStart;
    r.stateTime = stateTime + rec->dayStart;
    r.id = e.Serial();
    r.value = speed;
    rec->Append(r);
}

void RecordEntityOrder(int32_t serial, double gameTime, double start, double duration, int32_t channel, double value)
{
    Recorder* rec = ActiveRecorder();
    // ReadRecord reports an error for a channel of kCount or above, so such an order must not
    // reach the file.
    if (!rec || channel < 1 || channel >= MotionChannel::kCount)
        return;
    Record r;
    r.kind = kMotionOrder;
    r.time = gameTime + rec->dayStart;
    r.orderTime = start + rec->dayStart;
    r.duration = duration;
    r.channel = channel;
    r.value = value;
    r.id = serial;
    rec->Append(r);
}

std::optional<Look> LookBeforeChange(EntityMirror& e, double gameTime)
{
    if (!ActiveRecorder())
        return std::nullopt;
    return EntityLook(e, gameTime);
}

void RecordEntityLookChange(EntityMirror& e, const std::optional<Look>& before, double gameTime)
{
    Recorder* rec = ActiveRecorder();
    // An empty look means that no recorder was active before the change, so there is nothing to
    // pair the new look with.
    if (!rec || !before || FindEntity(e.id) != &e)
        return;
    const Look now = EntityLook(e, gameTime);
    const Look& b = *before;
    // Compares all the fields of Look. A field added there must be added here too, or a change in
    // it alone goes unrecorded.
    if (b.objectKind == now.objectKind && b.column == now.column && b.row == now.row && b.colour == now.colour && b.label == now.label &&
        b.name == now.name && b.hitMark == now.hitMark && b.alliance == now.alliance)
        return;
    Record r;
    r.kind = kSymbolChange;
    r.time = gameTime + rec->dayStart;
    r.id = e.Serial();
    // One record is reused for both halves, so they share time and id. The old look goes first:
    // reading forward ends on the new look, walking back ends on the old one.
    r.look = b;
    rec->Append(r);
    r.look = now;
    rec->Append(r);
}

void RecordEntityCarried(EntityMirror& e, double gameTime)
{
    Recorder* rec = ActiveRecorder();
    if (!rec)
        return;
    Record r;
    r.kind = kCarried;
    r.time = gameTime + rec->dayStart;
    // Reads the flag as it stands now, so the caller sets it before recording. The encoded record
    // holds the flag and the serial, not the host.
    r.carried = e.carried != 0;
    r.id = e.Serial();
    rec->Append(r);
}

void RecordEntityRemoved(EntityMirror& e, double gameTime)
{
    Recorder* rec = ActiveRecorder();
    if (!rec)
        return;
    Record r;
    r.kind = kRemoved;
    r.time = gameTime + rec->dayStart;
    r.id = e.Serial();
    rec->Append(r);
}

} // namespace replay
