// Joining and normalising of the game's paths, over the platform path layer: the game writes
// backslashes, the path layer turns them into '/'.
#pragma once
#include <optional>
#include <string>
#include <string_view>

// '\\' becomes '/', a run of separators becomes one, except that separators at the very start
// are all kept.
std::string NormalizePath(std::string_view path);
// folder, one separator, name. The folder is ignored when there is none, or when the name is
// absolute (starts with a separator or carries a drive colon). Nothing when both are empty.
std::optional<std::string> JoinPath(const char* folder, const char* name);
