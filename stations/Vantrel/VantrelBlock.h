// The motion-analysis station's block in saved games: 179 bytes of fixed-size little-endian
// fields, the model's first, then the plot's.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class ContactSolutionModel;

constexpr size_t kVantrelBlockBytes = 179;

std::vector<uint8_t> WriteVantrelBlock(const ContactSolutionModel& model);
// Reads a whole block: a time window that is not one of the four and non-finite or unusable
// doubles keep the model's values; the lists are rebuilt (and the indexes checked against them)
// at the next tick. False, with the model untouched, for a short block.
bool ReadVantrelBlock(ContactSolutionModel& model, const uint8_t* bytes, size_t size);

// What the crew runs on, written after the block: the ticks since its last pass, the clock at the
// last tick and its generator, so that a saved game's crew solves at the same ticks with the same
// draws as the run that was never saved. False, with the model untouched, for a short tail or a
// count of ticks the model never reaches.
constexpr size_t kVantrelCrewBytes = 16;
std::vector<uint8_t> WriteVantrelCrew(const ContactSolutionModel& model);
bool ReadVantrelCrew(ContactSolutionModel& model, const uint8_t* bytes, size_t size);
