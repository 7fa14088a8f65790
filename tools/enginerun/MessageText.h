// Engine-to-game records printed one per line as enginerun and simrun show them.
#pragma once
#include <cstddef>
#include <cstdint>

// One line on standard output for the record in slot (size bytes) at time t.
void PrintEngineMessage(double t, const uint8_t* slot, size_t size);
