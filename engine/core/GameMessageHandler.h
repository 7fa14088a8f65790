// The engine's reader of "ToSimEngineMsgQ": every message is checked against its record before
// any handler sees it, then handled in queue order, one at a time, each to completion.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class SimEngine;

enum class MsgVerdict {
    Handle,    // a type the engine takes, with its size and fields in range
    Unhandled, // a type the engine does not take
    Drop,      // a size that does not match the type, or a field out of range
};

// Reads only the slotSize bytes given and never follows the addresses a message carries.
MsgVerdict CheckToEngineMessage(const uint8_t* slot, size_t slotSize, std::string* reason);
// Checks one message and hands it to its handler; unhandled and dropped ones leave a debug line.
void HandleToEngineMessage(SimEngine& engine, const uint8_t* slot, size_t slotSize);
// Handles every waiting message.
void DispatchToEngineMessages(SimEngine& engine);
