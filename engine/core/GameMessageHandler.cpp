// Checking and dispatch of the game's messages, and the handlers of start-up and control.
#include "engine/core/GameMessageHandler.h"

#include <cstring>

#include "engine/core/EngineLog.h"
#include "engine/core/SimEngine.h"
#include "platform/Paths.h"

namespace {

constexpr int64_t kMaxPlatformId = 0xFFFF;
constexpr size_t kMaxFolderText = 4096;

bool TakenByEngine(uint8_t type)
{
    if (type >= kMsgDBAddresses && type <= kMsgApplyRemoteState)
        return true;
    switch (type) {
    case kMsgSetMotionState:
    case kMsgSetVelocity:
    case kMsgMotionCommandToEngine:
    case kMsgRemovePlatform:
    case kMsgSensorControl:
    case kMsgHit:
    case kMsgCollision:
    case kMsgTransient:
    case kMsgSaveRestore:
    case kMsgWeaponCommand:
    case kMsgMotionDebug:
        return true;
    default:
        return false;
    }
}

// Messages whose header carries a platform's engine id.
bool CarriesPlatformId(uint8_t type)
{
    switch (type) {
    case kMsgCreatePlatform:
    case kMsgAddOrder:
    case kMsgAddOrderFinal:
    case kMsgSearchPattern:
    case kMsgEmbarkedPlatforms:
    case kMsgAddPlatformPart:
    case kMsgActivatePlatform:
    case kMsgRemoteState:
    case kMsgWeaponPresets:
    case kMsgApplyRemoteState:
    case kMsgSetMotionState:
    case kMsgSetVelocity:
    case kMsgMotionCommandToEngine:
    case kMsgRemovePlatform:
    case kMsgSensorControl:
    case kMsgHit:
    case kMsgCollision:
    case kMsgTransient:
    case kMsgWeaponCommand:
    case kMsgMotionDebug:
        return true;
    default:
        return false;
    }
}

bool IdInRange(int64_t id)
{
    return id >= 0 && id <= kMaxPlatformId;
}

bool TableInRange(const DatabaseTableRef& t)
{
    return t.count >= 0 && (t.count == 0 || t.records != nullptr);
}

MsgVerdict Drop(std::string* reason, const char* why)
{
    if (reason)
        *reason = why;
    return MsgVerdict::Drop;
}

// The checks of the fields a record holds beyond its size.
MsgVerdict CheckFields(uint8_t type, const uint8_t* slot, size_t slotSize, std::string* reason)
{
    if (CarriesPlatformId(type)) {
        int32_t id;
        std::memcpy(&id, slot + 4, sizeof id);
        if (!IdInRange(id))
            return Drop(reason, "platform id out of range");
    }
    switch (type) {
    case kMsgDBAddresses: {
        MsgDBAddresses m;
        DecodeEngineMsg(slot, slotSize, m);
        for (const DatabaseTableRef* t : {&m.objects, &m.launchers, &m.sensors, &m.airstrips, &m.entities, &m.profiles})
            if (!TableInRange(*t))
                return Drop(reason, "table count out of range");
        break;
    }
    case kMsgIni: {
        MsgIni m;
        DecodeEngineMsg(slot, slotSize, m);
        const int64_t next = int64_t{m.idBase} + int64_t{m.blockCount} * int64_t{m.blockSize};
        if (m.idBase < 0 || m.blockCount < 0 || m.blockSize < 0 || !IdInRange(next))
            return Drop(reason, "platform id base out of range");
        break;
    }
    case kMsgTimeManager: {
        MsgTimeManager m;
        DecodeEngineMsg(slot, slotSize, m);
        if (!m.timeManager)
            return Drop(reason, "no time manager");
        break;
    }
    case kMsgSaveRestore: {
        MsgSaveRestore m;
        DecodeEngineMsg(slot, slotSize, m);
        if (!m.stream)
            return Drop(reason, "no save stream");
        break;
    }
    case kMsgCreatePlatform: {
        MsgCreatePlatform m;
        DecodeEngineMsg(slot, slotSize, m);
        if (m.side > 7)
            return Drop(reason, "side out of range");
        // The doctrine name becomes a file name in the doctrine folder.
        if (!m.DoctrineName().empty() && !platform::IsBareName(m.DoctrineName()))
            return Drop(reason, "doctrine name is not a bare name");
        break;
    }
    case kMsgApplyRemoteState: {
        MsgApplyRemoteState m;
        DecodeEngineMsg(slot, slotSize, m);
        if (m.side > 7)
            return Drop(reason, "side out of range");
        if (!IdInRange(m.hostId))
            return Drop(reason, "host id out of range");
        break;
    }
    case kMsgMotionCommandToEngine: {
        MsgMotionCommandToEngine m;
        DecodeEngineMsg(slot, slotSize, m);
        if (m.channel < 0 || m.channel > kLastMotionChannel)
            return Drop(reason, "motion channel out of range");
        break;
    }
    case kMsgCollision: {
        MsgCollision m;
        DecodeEngineMsg(slot, slotSize, m);
        if (!IdInRange(m.otherId))
            return Drop(reason, "platform id out of range");
        break;
    }
    default:
        break;
    }
    return MsgVerdict::Handle;
}

std::string FolderText(const char* text)
{
    if (!text)
        return {};
    const void* end = std::memchr(text, 0, kMaxFolderText);
    return std::string(text, end ? static_cast<size_t>(static_cast<const char*>(end) - text) : 0);
}

void HandleDBAddresses(SimEngine& engine, const MsgDBAddresses& m)
{
    SimWorld& w = engine.World();
    w.objects = m.objects;
    w.launchers = m.launchers;
    w.sensors = m.sensors;
    w.airstrips = m.airstrips;
    w.entities = m.entities;
    w.profiles = m.profiles;
}

void HandleAlliances(SimEngine& engine, const MsgAlliances& m)
{
    // Every row of both tables is replaced, so nothing of the old table survives.
    SideRelationTable& t = engine.World().sideRelations;
    for (int side = 0; side < SideRelationTable::kSides; ++side) {
        t.SetRow(side, m.friendlyRows[side]);
        t.SetSecondRow(side, m.secondRows[side]);
    }
}

void HandleIni(SimEngine& engine, const MsgIni& m)
{
    const int32_t next = m.idBase + m.blockCount * m.blockSize; // checked in range before
    engine.ApplySettings(m.settings, next, FolderText(m.databaseFolder));
}

} // namespace

MsgVerdict CheckToEngineMessage(const uint8_t* slot, size_t slotSize, std::string* reason)
{
    if (!slot || slotSize < sizeof(EngineMsgHeader))
        return Drop(reason, "slot shorter than a header");
    const uint8_t type = EngineMsgTypeOf(slot, slotSize);
    if (!TakenByEngine(type))
        return MsgVerdict::Unhandled;
    const size_t expected = EngineMsgRecordSize(type);
    if (EngineMsgSize(slot, slotSize) != expected || expected > slotSize)
        return Drop(reason, "size does not match the type");
    return CheckFields(type, slot, slotSize, reason);
}

void HandleToEngineMessage(SimEngine& engine, const uint8_t* slot, size_t slotSize)
{
    std::string reason;
    switch (CheckToEngineMessage(slot, slotSize, &reason)) {
    case MsgVerdict::Unhandled:
        EngineLog("ERROR ERROR Unhandled Msg To Sim Engine\n");
        return;
    case MsgVerdict::Drop:
        EngineLog("Dropped message type %d to the engine: %s\n", EngineMsgTypeOf(slot, slotSize), reason.c_str());
        return;
    case MsgVerdict::Handle:
        break;
    }
    switch (EngineMsgTypeOf(slot, slotSize)) {
    case kMsgDBAddresses: {
        MsgDBAddresses m;
        if (DecodeEngineMsg(slot, slotSize, m))
            HandleDBAddresses(engine, m);
        break;
    }
    case kMsgWorldAddress: {
        MsgWorldAddress m;
        if (DecodeEngineMsg(slot, slotSize, m))
            engine.World().terrain = m.terrain;
        break;
    }
    case kMsgWorldExtra: {
        MsgWorldExtra m;
        if (DecodeEngineMsg(slot, slotSize, m)) {
            engine.World().shorePoints = m.shorePoints;
            engine.World().icePoints = m.icePoints;
        }
        break;
    }
    case kMsgAlliances: {
        MsgAlliances m;
        if (DecodeEngineMsg(slot, slotSize, m))
            HandleAlliances(engine, m);
        break;
    }
    case kMsgIni: {
        MsgIni m;
        if (DecodeEngineMsg(slot, slotSize, m))
            HandleIni(engine, m);
        break;
    }
    case kMsgTimeManager: {
        MsgTimeManager m;
        if (DecodeEngineMsg(slot, slotSize, m))
            engine.SetupClock(m.timeManager, m.counterLow, m.counterHigh);
        break;
    }
    case kMsgGameServices: {
        MsgGameServices m;
        if (DecodeEngineMsg(slot, slotSize, m))
            engine.World().oceanEnvironment = m.oceanEnvironment;
        break;
    }
    case kMsgStartSim:
        engine.StartSimulation();
        break;
    case kMsgStopSim:
        engine.Shutdown(true);
        break;
    default:
        // Platforms, orders and saves are handled by the parts of the engine that own them;
        // until then a message about a platform finds none and is dropped, as for an unknown id.
        break;
    }
}

void DispatchToEngineMessages(SimEngine& engine)
{
    MsgQ* queue = engine.ToEngineQueue();
    if (!queue)
        return;
    const size_t slotSize = static_cast<size_t>(queue->SlotSize());
    while (const uint8_t* slot = queue->PeekRead()) {
        HandleToEngineMessage(engine, slot, slotSize);
        queue->ReleaseRead();
    }
}
