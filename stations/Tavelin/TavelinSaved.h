// The sound speed station's block in saved games: the probe's end time, then its start time, as
// two little-endian doubles (game seconds, -1 before any launch).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class SaveStreamInterface;

struct TavelinSaved {
    double probeEnd = -1.0, probeStart = -1.0;
};

std::vector<uint8_t> WriteTavelinBlock(const TavelinSaved& saved);
// False (out untouched) for a stream that ends early; the values are taken as they are (the
// model refuses times that are not finite or negative).
bool ReadTavelinBlock(SaveStreamInterface& stream, TavelinSaved& out);
bool ReadTavelinBlock(const uint8_t* bytes, size_t size, TavelinSaved& out);
