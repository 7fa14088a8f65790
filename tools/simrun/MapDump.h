// simrun --map: the NTDS tactical map of the running mission drawn off-screen and written as a BMP.
#pragma once
#include <memory>
#include <string>

class SolutionManager;

// The mission area's grid, loaded before the simulation runs, for a mission without terrain of
// its own; null when it does not load.
std::unique_ptr<SolutionManager> LoadMapArea(const std::string& root, double latitude, double longitude);
// Draws an 800 x 600 map centred on the own ship at a 100 km zoom over the mission's terrain (else
// area), writes path and prints each drawn symbol and bearing line; false (with a message) when
// it cannot.
bool DumpTacticalMap(const std::string& root, const std::string& path, SolutionManager* area);
