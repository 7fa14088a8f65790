// Arbitrary bytes as one slot of "ToSimEngineMsgQ": the check never reads past the slot, and a
// message it passes decodes and is handled (those without addresses, which bytes cannot fake).
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/GameMessageHandler.h"
#include "engine/core/SimEngine.h"

namespace {
bool CarriesAddresses(uint8_t type)
{
    switch (type) {
    case kMsgDBAddresses:
    case kMsgWorldAddress:
    case kMsgWorldExtra:
    case kMsgIni:
    case kMsgTimeManager:
    case kMsgGameServices:
    case kMsgSaveRestore:
        return true;
    default:
        return false;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SimEngine* engine = new SimEngine();
    // Exactly the given bytes on the heap, so a read past them is caught.
    uint8_t* slot = new uint8_t[size ? size : 1];
    if (size)
        std::memcpy(slot, data, size);
    std::string reason;
    const MsgVerdict verdict = CheckToEngineMessage(slot, size, &reason);
    if (verdict == MsgVerdict::Handle) {
        const uint8_t type = EngineMsgTypeOf(slot, size);
        if (type == kMsgCreatePlatform) {
            MsgCreatePlatform m;
            if (DecodeEngineMsg(slot, size, m))
                (void)m.DoctrineName();
        }
        if (!CarriesAddresses(type))
            HandleToEngineMessage(*engine, slot, size);
    }
    delete[] slot;
    return 0;
}
