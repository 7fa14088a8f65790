// Checking and dispatch of the game's messages, and the handlers of start-up and control.
#include "engine/core/GameMessageHandler.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/core/EngineLog.h"
#include "engine/core/EngineMessageTable.h"
#include "engine/core/PlatformMessages.h"
#include "engine/core/SimEngine.h"
#include "platform/Paths.h"

namespace {

// Decides which messages from the game reach the engine and carries them out. A table sorted by
// type gives each message its size, direction, optional check and handler.
// DispatchToEngineMessages takes slots from the queue, and Examine copies each into a local
// record, tests size, platform id and contents, and only then calls the handler, so handlers may
// rely on what their check has established. CheckToEngineMessage takes the same path without an
// engine and gives only the verdict. The handlers here store data in the engine's world or call
// the engine; those for platforms, weapons and sensors are only named in the table.
constexpr int64_t kMaxPlatformId = 0xFFFF;
constexpr size_t kMaxFolderText = 4096;

// Takes 64 bits so that a computed id can be tested before it is narrowed. Both ends are allowed:
// 0 and 65535 pass, -1 and 65536 do not.
bool IdInRange(int64_t id)
{
    return id >= 0 && id <= kMaxPlatformId;
}

// An empty table may have a null pointer, as GameDatabaseBuilder sends for one; a positive count
// needs records behind it.
bool TableInRange(const DatabaseTableRef& t)
{
    return t.count >= 0 && (t.count == 0 || t.records != nullptr);
}

// Lets a caller refuse and give the cause in one return statement. The reason may be null when
// nobody wants the text.
MsgVerdict Drop(std::string* reason, const char* why)
{
    if (reason)
        *reason = why;
    return MsgVerdict::Drop;
}

// Like the other checks, answers null when the message is acceptable and otherwise a fixed text
// that ends up as the reason in the log.
const char* CheckDBAddresses(const MsgDBAddresses& m)
{
    for (const DatabaseTableRef* t : {&m.objects, &m.launchers, &m.sensors, &m.airstrips, &m.entities, &m.profiles})
        if (!TableInRange(*t))
            return "table count out of range";
    return nullptr;
}

const char* CheckIni(const MsgIni& m)
{
    // Worked out in 64 bits, because the product could overflow 32. A base of 1000 with 4 blocks
    // of 500 gives 3000 and passes; 60000 with 2 blocks of 4000 gives 68000 and is refused.
    const int64_t next = int64_t{m.idBase} + int64_t{m.blockCount} * int64_t{m.blockSize};
    // The parts are tested one by one as well, since two negatives would multiply to a
    // harmless-looking sum: -2 blocks of -500 give +1000.
    if (m.idBase < 0 || m.blockCount < 0 || m.blockSize < 0 || !IdInRange(next))
        return "platform id base out of range";
    return nullptr;
}

const char* CheckTimeManager(const MsgTimeManager& m)
{
    return m.timeManager ? nullptr : "no time manager";
}

const char* CheckSaveRestore(const MsgSaveRestore& m)
{
    return m.stream ? nullptr : "no save stream";
}

const char* CheckCreatePlatform(const MsgCreatePlatform& m)
{
    if (m.side > 7)
        return "side out of range";
    // The doctrine name becomes a file name in the doctrine folder.
    if (!m.DoctrineName().empty() && !platform::IsBareName(m.DoctrineName()))
        return "doctrine name is not a bare name";
    return nullptr;
}

const char* CheckApplyRemoteState(const MsgApplyRemoteState& m)
{
    if (m.side > 7)
        return "side out of range";
    // This is a second id in the body of the message; the one in the header is tested by Examine.
    if (!IdInRange(m.hostId))
        return "host id out of range";
    return nullptr;
}

const char* CheckMotionCommand(const MsgMotionCommandToEngine& m)
{
    if (m.channel < 0 || m.channel > kLastMotionChannel)
        return "motion channel out of range";
    return nullptr;
}

// A sweep interval becomes event times: one that is not a number, runs backwards or is far
// shorter than a step would stall the event tree.
const char* CheckSensorControl(const MsgSensorControl& m)
{
    // The time must be finite too: NaN and the infinities are refused.
    if (!SweepIntervalRunnable(m.interval) || !std::isfinite(m.time))
        return "sweep interval or time out of range";
    return nullptr;
}

const char* CheckCollision(const MsgCollision& m)
{
    return IdInRange(m.otherId) ? nullptr : "platform id out of range";
}

std::string FolderText(const char* text)
{
    if (!text)
        return {};
    // Looks for the terminator within 4096 characters. Without one the result is an empty string,
    // not a cut-off path, so the longest text accepted has 4095 characters.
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
    // Plain 32-bit arithmetic is enough here: CheckIni has refused negative parts and any sum
    // above 65535, so neither the product nor the sum can overflow.
    const int32_t next = m.idBase + m.blockCount * m.blockSize; // checked in range before
    engine.ApplySettings(m.settings, next, FolderText(m.databaseFolder));
}

void HandleWorldAddress(SimEngine& engine, const MsgWorldAddress& m)
{
    engine.World().terrain = m.terrain;
}

void HandleWorldExtra(SimEngine& engine, const MsgWorldExtra& m)
{
    engine.World().shorePoints = m.shorePoints;
    engine.World().icePoints = m.icePoints;
}

void HandleTimeManager(SimEngine& engine, const MsgTimeManager& m)
{
    engine.SetupClock(m.timeManager, m.counterLow, m.counterHigh);
}

void HandleGameServices(SimEngine& engine, const MsgGameServices& m)
{
    engine.World().oceanEnvironment = m.oceanEnvironment;
}

void HandleStartSim(SimEngine& engine, const MsgStartSim&)
{
    engine.StartSimulation();
}

void HandleStopSim(SimEngine& engine, const MsgStopSim&)
{
    engine.Shutdown(true);
}

// The table's entries are made from typed checks and handlers; the record reaches them decoded.
template <typename Msg, const char* (*Check)(const Msg&)>
const char* CheckAs(const void* record)
{
    // The cast holds because Examine passes a buffer aligned for any ordinary type and filled with
    // exactly sizeof(Msg) bytes, the size from the same table entry.
    return Check(*static_cast<const Msg*>(record));
}

// Gives handlers of different message types one signature, so that the table can hold them as
// plain function pointers.
template <typename Msg, void (*Handle)(SimEngine&, const Msg&)>
void HandleAs(SimEngine& engine, const void* record)
{
    Handle(engine, *static_cast<const Msg*>(record));
}

// Tells Examine whether to test the header's id. With kNoId the id is not looked at there, so a
// handler that uses it must judge it itself.
constexpr bool kId = true;
constexpr bool kNoId = false;

template <typename Msg, void (*Handle)(SimEngine&, const Msg&), const char* (*Check)(const Msg&) = nullptr>
constexpr EngineMessageEntry ToEngine(const char* name, bool carriesId)
{
    const char* (*check)(const void*) = nullptr;
    // CheckAs is instantiated only when there is a check to call; otherwise the entry keeps a null
    // pointer, which Examine skips. Type and size come from Msg itself, so an entry cannot
    // disagree with its struct.
    if constexpr (Check != nullptr)
        check = &CheckAs<Msg, Check>;
    return {Msg::kType, sizeof(Msg), MsgDirection::ToEngine, carriesId, name, check, &HandleAs<Msg, Handle>};
}

// Has neither check nor handler. Examine turns these types away by their direction before it would
// reach the null handler; the entry still supplies the record's size.
template <typename Msg>
constexpr EngineMessageEntry ToGame(const char* name, bool carriesId)
{
    return {Msg::kType, sizeof(Msg), MsgDirection::ToGame, carriesId, name, nullptr, nullptr};
}

// A new message goes in at the place of its type number, not at the end, or the assertion below
// fails to compile. Choose kId only if the header id must lie between 0 and 65535 in each such
// message.
constexpr EngineMessageEntry kMessages[] = {
    ToEngine<MsgDBAddresses, HandleDBAddresses, CheckDBAddresses>("DBAddresses", kNoId),
    ToEngine<MsgWorldAddress, HandleWorldAddress>("WorldAddress", kNoId),
    ToEngine<MsgWorldExtra, HandleWorldExtra>("WorldExtra", kNoId),
    ToEngine<MsgAlliances, HandleAlliances>("Alliances", kNoId),
    ToEngine<MsgIni, HandleIni, CheckIni>("Ini", kNoId),
    ToEngine<MsgTimeManager, HandleTimeManager, CheckTimeManager>("TimeManager", kNoId),
    ToEngine<MsgGameServices, HandleGameServices>("GameServices", kNoId),
    ToEngine<MsgStartSim, HandleStartSim>("StartSim", kNoId),
    ToEngine<MsgStopSim, HandleStopSim>("StopSim", kNoId),
    ToEngine<MsgCreatePlatform, HandleCreatePlatform, CheckCreatePlatform>("CreatePlatform", kId),
    ToEngine<MsgAddOrder, HandleAddOrder>("AddOrder", kId),
    ToEngine<MsgAddOrderFinal, HandleAddOrderFinal>("AddOrderFinal", kId),
    ToEngine<MsgSearchPattern, HandleSearchPattern>("SearchPattern", kId),
    ToEngine<MsgEmbarkedPlatforms, HandleEmbarkedPlatforms>("EmbarkedPlatforms", kId),
    ToEngine<MsgCreateWorldObject, HandleCreateWorldObject>("CreateWorldObject", kNoId),
    ToEngine<MsgAddToGroup, HandleAddToGroup>("AddToGroup", kNoId),
    ToEngine<MsgAddPlatformPart, HandleAddPlatformPart>("AddPlatformPart", kId),
    ToEngine<MsgActivatePlatform, HandleActivatePlatform>("ActivatePlatform", kId),
    ToEngine<MsgRemoteState, HandleRemoteState>("RemoteState", kId),
    ToEngine<MsgWeaponPresets, HandleWeaponPresets>("WeaponPresets", kId),
    ToEngine<MsgApplyRemoteState, HandleApplyRemoteState, CheckApplyRemoteState>("ApplyRemoteState", kId),
    ToGame<MsgPlatformInfo>("PlatformInfo", kId),
    ToEngine<MsgSetMotionState, HandleSetMotionState>("SetMotionState", kId),
    ToGame<MsgMotionState>("MotionState", kId),
    ToEngine<MsgSetVelocity, HandleSetVelocity>("SetVelocity", kId),
    ToGame<MsgMotionVelocity>("MotionVelocity", kId),
    ToEngine<MsgMotionCommandToEngine, HandleMotionCommand, CheckMotionCommand>("MotionCommandToEngine", kId),
    ToGame<MsgMotionCommand>("MotionCommand", kId),
    ToEngine<MsgRemovePlatform, HandleRemovePlatform>("RemovePlatform", kId),
    ToGame<MsgPlatformRemoved>("PlatformRemoved", kId),
    ToGame<MsgMountAngles>("MountAngles", kId),
    ToGame<MsgWeaponEvent>("WeaponEvent", kNoId), // -1 when no platform is concerned
    ToEngine<MsgSensorControl, HandleSensorControl, CheckSensorControl>("SensorControl", kId),
    ToGame<MsgSensorState>("SensorState", kId),
    ToGame<MsgDetection>("Detection", kId),
    ToEngine<MsgHit, HandleHit>("Hit", kId),
    ToGame<MsgDamage>("Damage", kId),
    ToEngine<MsgCollision, HandleCollision, CheckCollision>("Collision", kId),
    ToEngine<MsgTransient, HandleTransient>("Transient", kId), // 0: a transient of the world
    ToGame<MsgTransientReport>("TransientReport", kId),
    ToGame<MsgCarriedState>("CarriedState", kId),
    ToGame<MsgEntityFlag>("EntityFlag", kId),
    ToEngine<MsgSaveRestore, HandleSaveRestore, CheckSaveRestore>("SaveRestore", kNoId),
    ToGame<MsgSaveRestoreDone>("SaveRestoreDone", kNoId),
    ToGame<MsgType47>("Type47", kId),
    ToEngine<MsgWeaponCommand, HandleWeaponCommand>("WeaponCommand", kId),
    ToEngine<MsgMotionDebug, HandleMotionDebug>("MotionDebug", kId),
    ToGame<MsgPilotState>("PilotState", kId),
};

// Size in bytes of the local buffer in Examine. A larger message struct stops the build until this
// is raised.
constexpr size_t kLargestRecord = 128;

constexpr bool TableIsSane()
{
    for (size_t i = 0; i < std::size(kMessages); ++i) {
        if (kMessages[i].size > kLargestRecord || kMessages[i].size < 4)
            return false;
        // Strictly rising types also rule out duplicates, of which the index in FindEngineMessage
        // would keep only the later one.
        if (i > 0 && kMessages[i].type <= kMessages[i - 1].type)
            return false;
    }
    return true;
}
static_assert(TableIsSane(), "entries in type order, each record within the decode buffer");

// Decodes a slot once and checks it; with an engine, hands the record to its handler.
MsgVerdict Examine(SimEngine* engine, const uint8_t* slot, size_t slotSize, std::string* reason)
{
    // Comes first because the type and size are read from the header.
    if (!slot || slotSize < sizeof(EngineMsgHeader))
        return Drop(reason, "slot shorter than a header");
    const EngineMessageEntry* entry = FindEngineMessage(EngineMsgTypeOf(slot, slotSize));
    // An unknown type and a message meant for the game get the same verdict, and the reason is
    // left untouched.
    if (!entry || entry->direction != MsgDirection::ToEngine)
        return MsgVerdict::Unhandled;
    // The stated size must match exactly, not merely be large enough. The second test keeps the
    // copy below from reading past the slot.
    if (EngineMsgSize(slot, slotSize) != entry->size || entry->size > slotSize)
        return Drop(reason, "size does not match the type");
    // The copy gives the alignment the typed casts need, and the check and the handler both see
    // the same bytes whatever happens to the slot meanwhile.
    alignas(std::max_align_t) uint8_t record[kLargestRecord];
    std::memcpy(record, slot, entry->size);
    if (entry->carriesPlatformId) {
        int32_t id;
        // Reads the id at its offset in the common header, so one test serves every message type
        // that carries one.
        std::memcpy(&id, record + offsetof(EngineMsgHeader, id), sizeof id);
        if (!IdInRange(id))
            return Drop(reason, "platform id out of range");
    }
    if (entry->check)
        if (const char* why = entry->check(record))
            return Drop(reason, why);
    // A null engine means the caller wants only the verdict, which is still Handle when all tests
    // pass.
    if (engine)
        entry->handle(*engine, record);
    return MsgVerdict::Handle;
}

} // namespace

std::span<const EngineMessageEntry> EngineMessageTable()
{
    return kMessages;
}

const EngineMessageEntry* FindEngineMessage(uint8_t type)
{
    // Built once, on the first call. It has a place for each of the 256 values of the type byte,
    // so no lookup can run outside it, and types not in the table stay null.
    static const auto byType = [] {
        std::array<const EngineMessageEntry*, 256> index{};
        for (const EngineMessageEntry& e : kMessages)
            index[e.type] = &e;
        return index;
    }();
    return byType[type];
}

// Answers 0 for a type that is not in the table; messages in both directions have a size.
size_t EngineMsgRecordSize(uint8_t type)
{
    const EngineMessageEntry* e = FindEngineMessage(type);
    return e ? e->size : 0;
}

int32_t EngineQueueSlotSize()
{
    size_t largest = 0;
    for (const EngineMessageEntry& e : kMessages)
        largest = e.size > largest ? e.size : largest;
    int32_t slot = 1;
    // Finds the smallest power of two strictly above the largest record, in either direction: a
    // largest record of 100 bytes gives 128, while one of exactly 128 gives 256.
    while (static_cast<size_t>(slot) <= largest)
        slot <<= 1;
    return slot;
}

MsgVerdict CheckToEngineMessage(const uint8_t* slot, size_t slotSize, std::string* reason)
{
    return Examine(nullptr, slot, slotSize, reason);
}

// A message that is unhandled or dropped is logged and has no other effect; the caller gets no
// sign of it.
void HandleToEngineMessage(SimEngine& engine, const uint8_t* slot, size_t slotSize)
{
    std::string reason;
    switch (Examine(&engine, slot, slotSize, &reason)) {
    case MsgVerdict::Unhandled:
        EngineLog("ERROR ERROR Unhandled Msg To Sim Engine\n");
        break;
    case MsgVerdict::Drop:
        EngineLog("Dropped message type %d to the engine: %s\n", EngineMsgTypeOf(slot, slotSize), reason.c_str());
        break;
    case MsgVerdict::Handle:
        break;
    }
}

void DispatchToEngineMessages(SimEngine& engine)
{
    MsgQ* queue = engine.ToEngineQueue();
    // Without a queue there is nothing to do.
    if (!queue)
        return;
    const size_t slotSize = static_cast<size_t>(queue->SlotSize());
    while (const uint8_t* slot = queue->PeekRead()) {
        HandleToEngineMessage(engine, slot, slotSize);
        // Released only after handling, since the slot is read until then. Refused messages are
        // released as well; otherwise the loop would keep meeting the same slot.
        queue->ReleaseRead();
    }
}
