// The rows of the weapon inventory station: for each weapon type of the stowage (at most 13), its
// name and how many sit in launch stations and in the racks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class WeaponInventory;

constexpr int32_t kStowrelRows = 13;

struct StowrelRow {
    std::string name;
    int32_t loaded = 0;
    int32_t stowed = 0;
};

// In the inventory's weapon-type order; a type without a name shows defaultName.
std::vector<StowrelRow> BuildStowrelRows(const WeaponInventory& inventory, const std::string& defaultName);
