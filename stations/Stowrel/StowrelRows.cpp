// What the weapon inventory station lists, read from the borrowed fire-control model.
#include "stations/Stowrel/StowrelRows.h"

#include "stations/firecontrol/WeaponInventory.h"

std::vector<StowrelRow> BuildStowrelRows(const WeaponInventory& inventory, const std::string& defaultName)
{
    std::vector<StowrelRow> rows;
    for (const WeaponNode& node : inventory.GetWeaponNodes()) {
        // Tested before a row is built, so the fourteenth type ends the loop: the rows kept are
        // the first thirteen in the inventory's order, not the thirteen with the most weapons.
        if (static_cast<int32_t>(rows.size()) >= kStowrelRows)
            break;
        StowrelRow row;
        row.name = node.name.empty() ? defaultName : node.name;
        row.loaded = inventory.CountLoaded(node.weapon);
        row.stowed = inventory.CountInAllRooms(node.weapon);
        rows.push_back(std::move(row));
    }
    return rows;
}
