// Every engine message type, described once: its record size, the way it travels, whether its
// header carries a platform id, and for the game's messages the field check and the handler.
// Sizing, checking and dispatch all read this one table (defined with the handlers).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

class SimEngine;

enum class MsgDirection : uint8_t { ToEngine, ToGame };

struct EngineMessageEntry {
    uint8_t type;
    uint16_t size;
    MsgDirection direction;
    bool carriesPlatformId; // the header's id is a platform's 16-bit engine id
    const char* name;       // the record's name without "Msg"
    // Checks the decoded record's fields beyond size and id: null when they are in range, else
    // the reason to drop it. Null when there is nothing more to check.
    const char* (*check)(const void* record);
    // Handles the decoded record; null for the engine's own messages.
    void (*handle)(SimEngine& engine, const void* record);
};

// In type order.
std::span<const EngineMessageEntry> EngineMessageTable();
// Null for a number that names no message.
const EngineMessageEntry* FindEngineMessage(uint8_t type);
// The record size of a message type; 0 for a number that names no message.
size_t EngineMsgRecordSize(uint8_t type);
// The slot size both queues use: the smallest power of two strictly above the largest record.
int32_t EngineQueueSlotSize();
