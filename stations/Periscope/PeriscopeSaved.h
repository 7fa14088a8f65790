// The periscope's block in saved games: the ESM sweep, and while the view exists its mode, line
// of sight, field of view and the two wheels' frames. Little-endian, field by field.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class SaveStreamInterface;

struct PeriscopeSaved {
    int32_t sweepId = 360;
    bool hasView = false;
    uint8_t viewMode = 0;
    // -1 where nothing was restored.
    double heading = -1, bearing = -1, elevation = -1, fieldOfView = -1;
    int32_t zoomFrame = 0, elevationFrame = 0;
};

std::vector<uint8_t> WritePeriscopeBlock(const PeriscopeSaved& saved);
// Reads what the stream holds: fields up to where it ends early are kept, the rest keep their
// defaults (answer false then, with a debug line). Values outside their ranges (a bearing past
// 360, a field of view outside 6..45, a wheel frame outside 0..14) are refused and stay default.
bool ReadPeriscopeBlock(SaveStreamInterface& stream, PeriscopeSaved& out);
bool ReadPeriscopeBlock(const uint8_t* bytes, size_t size, PeriscopeSaved& out);
