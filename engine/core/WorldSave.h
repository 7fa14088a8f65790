// The engine's whole world in one checked stream: "BMSV", the format version and the section
// tag, the world's sections, then the byte count of all that and its CRC-32. Restore reads the
// stream once, into a fresh world that replaces the running one only once every byte checked.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SaveStreamInterface;
class SimEngine;

namespace WorldSave {

// 2: airstrips, air traffic flows and the airstrip counters joined the stream.
// 3: a queue entry carries its order when the order is dead (version 2 still reads).
// 4: the stations kept relative to leaders and their counter; an order names its station
//    (versions 2 and 3 still read, without stations).
constexpr uint32_t kVersion = 4;

// The status MsgSaveRestoreDone carries.
enum Status : int32_t {
    kDone = 0,
    kUnreadable = 1,
    kDamaged = 2,
    kUnknownVersion = 3,
};

// Bounds every count read is checked against.
constexpr int32_t kMaxPlatforms = 65535;
constexpr int32_t kMaxSensors = 64;
constexpr int32_t kMaxTracks = 10000;
constexpr int32_t kMaxOrders = 100000;
constexpr int32_t kMaxEvents = 1000000;
constexpr int32_t kMaxText = 4096;

struct Result {
    int32_t status = kDone;
    std::string reason; // empty when done
    uint64_t offset = 0; // the byte at which the reading stopped
    uint64_t bytes = 0;  // the stream's length when done
    bool Ok() const { return status == kDone; }
};

// The whole stream as bytes, header and trailer included.
std::vector<uint8_t> SaveBytes(SimEngine& engine, uint16_t tag);
// Writes SaveBytes into the stream; false when the stream refuses it.
bool Save(SimEngine& engine, SaveStreamInterface& stream, uint16_t tag, uint64_t* bytes = nullptr,
          uint64_t* hash = nullptr);
// Reads a stream written by Save and replaces the engine's world with it; on any failure the
// world is left as it was and the result names the reason and the byte offset.
Result Restore(SimEngine& engine, SaveStreamInterface& stream, uint16_t tag);

// FNV-1a 64 of the bytes.
uint64_t Fnv1a64(const uint8_t* data, size_t size);
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);
// The same value a byte table at a time, with no use of the processor's carry-less multiply.
uint32_t Crc32Tables(const uint8_t* data, size_t size, uint32_t crc = 0);
// The hash of the world's save stream at this instant.
uint64_t Hash(SimEngine& engine);

} // namespace WorldSave
