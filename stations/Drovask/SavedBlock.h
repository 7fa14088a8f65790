// The ship-control station's block in saved games: 81 bytes of fixed-size little-endian fields.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class ShipControl;

constexpr size_t kSavedBlockBytes = 81;

std::vector<uint8_t> WriteShipControlBlock(const ShipControl& control);
// Takes the block only when it is whole and every field is in range (flags 0/1, steps, array
// state and command, finite times); otherwise the control keeps its values and false comes back.
bool ReadShipControlBlock(ShipControl& control, const uint8_t* bytes, size_t size);
