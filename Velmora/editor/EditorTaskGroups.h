// Whole surface task groups placed by one press: a surface action group, an amphibious ready
// group and a carrier battle group, each led by its first ship.
#pragma once

#include <cstdint>
#include <string>

class EditorDocument;
class EditorPlatform;
class GridView;

enum class TaskGroupKind { Sag, Arg, Cvbg };

// A formation name not yet taken: the base, then the base with 2, 3 and so on.
std::string UniqueFormationName(const EditorDocument& document, const std::string& base);

// Builds the group around the grid point (column, row), adds its ships to the document and
// returns the leader, or nullptr without an area to place it in.
EditorPlatform* PlaceTaskGroup(EditorDocument& document, GridView* map, TaskGroupKind kind, double column, double row);
