// Engine-to-game records as enginerun prints them: "TIME TYPE Name id=ID" and the fields that
// matter of the kinds tools look for.
#include "tools/enginerun/MessageText.h"

#include <cstdio>
#include <cstring>

#include "engine/BrinemarkPublic.h"
#include "engine/core/EngineMessageTable.h"

// Prints one engine record as a single line of text. The type and id come straight from the slot's
// bytes and start the line; the type then picks a record struct, DecodeEngineMsg fills it, and its
// fields are added as key=value pairs. The line is built by several printf calls, so output from
// elsewhere must not come between them.
void PrintEngineMessage(double t, const uint8_t* slot, size_t size)
{
    const uint8_t type = EngineMsgTypeOf(slot, size);
    const EngineMessageEntry* e = FindEngineMessage(type);
    int32_t id;
    // The id is the four bytes at offset 4 of the slot, so the slot must hold at least 8 bytes
    // whatever its type. It is copied with memcpy because a byte pointer need not be aligned for
    // an int32_t.
    std::memcpy(&id, slot + 4, 4);
    // A type without a table entry still gets its line, with a question mark for the name: type
    // 200 with id 7 at 12.5 s would start "12.500 200 ? id=7".
    std::printf("%.3f %d %s id=%d", t, type, e ? e->name : "?", id);
    switch (type) {
    case kMsgPlatformInfo: {
        MsgPlatformInfo m;
        // The fields are printed only when the decode succeeds. Otherwise the line ends after the
        // id, here as in the cases below, so a reader of the output must not count on the fields
        // being there.
        if (DecodeEngineMsg(slot, size, m))
            std::printf(" host=%d entity=%d side=%d flags=%d", m.hostId, m.entityIndex, m.side, m.flags);
        break;
    }
    case kMsgMotionState: {
        MsgMotionState m;
        if (DecodeEngineMsg(slot, size, m))
            std::printf(" time=%.3f x=%.3f y=%.3f z=%.3f speed=%.3f heading=%.3f pitch=%.3f roll=%.3f", m.time, m.x, m.y, m.z,
                        m.speed, m.heading, m.pitch, m.roll);
        break;
    }
    case kMsgMotionVelocity: {
        MsgMotionVelocity m;
        if (DecodeEngineMsg(slot, size, m))
            std::printf(" time=%.3f vx=%.3f vy=%.3f vz=%.3f speed=%.3f", m.time, m.vx, m.vy, m.vz, m.speed);
        break;
    }
    case kMsgMotionCommand: {
        MsgMotionCommand m;
        if (DecodeEngineMsg(slot, size, m))
            std::printf(" start=%.3f dur=%.3f ch=%d value=%.3f", m.startTime, m.duration, m.channel, m.value);
        break;
    }
    case kMsgPlatformRemoved: {
        MsgPlatformRemoved m;
        if (DecodeEngineMsg(slot, size, m))
            std::printf(" reason=%d source=%d shooter=%d", m.removalReason, m.lastHitSource, m.lastHitShooter);
        break;
    }
    case kMsgDamage: {
        MsgDamage m;
        if (DecodeEngineMsg(slot, size, m))
            std::printf(" percent=%d source=%d shooter=%d kind=%d damage=%d", m.percent, m.lastHitSource, m.lastHitShooter,
                        m.hitKind, m.damage);
        break;
    }
    case kMsgSaveRestoreDone: {
        MsgSaveRestoreDone m;
        if (DecodeEngineMsg(slot, size, m))
            std::printf(" status=%d", m.status);
        break;
    }
    case kMsgCarriedState: {
        MsgCarriedState m;
        if (DecodeEngineMsg(slot, size, m))
            std::printf(" host=%d carried=%d", m.hostId, m.carried);
        break;
    }
    case kMsgEntityFlag: {
        MsgEntityFlag m;
        if (DecodeEngineMsg(slot, size, m))
            std::printf(" value=%.3f", m.value);
        break;
    }
    case kMsgPilotState: {
        MsgPilotState m;
        if (DecodeEngineMsg(slot, size, m))
            std::printf(" bits=%d", m.bits);
        break;
    }
    case kMsgTransientReport: {
        MsgTransientReport m;
        if (DecodeEngineMsg(slot, size, m))
            std::printf(" start=%.3f dur=%.3f tid=%d value=%d level=%d flags=%d", m.startTime, m.duration, m.transientId,
                        m.value, m.level, m.flags);
        break;
    }
    case kMsgSensorState: {
        MsgSensorState m;
        if (DecodeEngineMsg(slot, size, m))
            std::printf(" sensor=%d time=%.3f interval=%.3f on=%d", m.sensorRecord, m.time, m.interval, m.on);
        break;
    }
    case kMsgType47: {
        MsgType47 m;
        if (DecodeEngineMsg(slot, size, m))
            std::printf(" second=%d code=%d", m.secondId, m.code);
        break;
    }
    case kMsgMountAngles: {
        MsgMountAngles m;
        if (DecodeEngineMsg(slot, size, m))
            std::printf(" mount=%d time=%.3f dur=%.3f a0=%.3f a1=%.3f a2=%.3f a3=%.3f", m.mount, m.time, m.duration,
                        m.angles[0], m.angles[1], m.angles[2], m.angles[3]);
        break;
    }
    case kMsgWeaponEvent: {
        MsgWeaponEvent m;
        if (DecodeEngineMsg(slot, size, m))
            std::printf(" kind=%d x=%.3f y=%.3f z=%.3f", m.kind, m.values[0], m.values[1], m.values[2]);
        break;
    }
    case kMsgDetection: {
        MsgDetection m;
        if (DecodeEngineMsg(slot, size, m))
            std::printf(" detected=%d", m.detectedId);
        break;
    }
    // Kinds without a case of their own show just the time, type, name and id. To print more of a
    // kind, add a case that decodes it and prints fields with a leading blank and no newline.
    default:
        break;
    }
    // The only newline is here, after the switch, so that known, unknown and undecodable records
    // alike end their line exactly once.
    std::printf("\n");
}
