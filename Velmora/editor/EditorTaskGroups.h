// Whole surface task groups placed by one press: a surface action group, an amphibious ready
// group and a carrier battle group, each led by its first ship.
#pragma once

#include <cstdint>
#include <string>

class EditorDocument;
class EditorPlatform;
class GridView;

enum class TaskGroupKind { Sag, Arg, Cvbg };

// A formation name from the family's counters: the base, then the base with 2, 3 and so on; a
// number once given is not given again while the mission lasts, even when its formation went.
std::string UniqueFormationName(const std::string& base);

// Builds the group around the grid point (column, row), adds its ships to the document and
// returns the leader, or nullptr without an area to place it in.
EditorPlatform* PlaceTaskGroup(EditorDocument& document, GridView* map, TaskGroupKind kind, double column, double row);
