// The path layer: '/' joins, '\\' becomes '/', and each component resolves without regard to case.
// Every open of game data goes through here.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// '\\' becomes '/', runs of '/' collapse to one (a leading "//" too).
std::string NormalizeSeparators(std::string_view path);
// Joins with one '/'; an empty side gives the other; an absolute b is still appended under a.
std::string JoinPath(std::string_view a, std::string_view b);
// A name that stands on its own: it begins with a separator or carries a drive colon.
bool IsAbsoluteName(std::string_view name);
// The game's join of a folder and a name: an absolute name (IsAbsoluteName) is taken alone,
// normalised; otherwise as JoinPath. Empty when both sides are.
std::string JoinPathUnlessAbsolute(std::string_view folder, std::string_view name);
// A path made absolute against the working folder, so that it keeps naming the same place
// when it is later joined under another folder. An absolute path, or one the working folder
// cannot complete, comes back normalised.
std::string AbsolutePath(std::string_view path);
// The last component and everything before it (without the separator).
std::string FileNamePart(std::string_view path);
std::string FolderPart(std::string_view path);
// Lower-cases ASCII letters only.
std::string LowerAscii(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);

// A name meant as a bare file name: not empty, not absolute, no separator, not "." or "..",
// no "..", no NUL. Names from data or peers must pass this before they are joined to a folder.
bool IsBareName(std::string_view name);
// A name meant to stay inside the folder it is joined to: not empty, not absolute, no ".."
// component (either separator), no NUL; folders inside are allowed.
bool IsInnerName(std::string_view name);
// folder/name when name is bare, else nothing.
std::optional<std::string> JoinBareName(std::string_view folder, std::string_view name);

// The existing file or folder that path names, each component matched exactly first, then
// without regard to case. Nothing when some component does not exist.
std::optional<std::string> ResolvePath(std::string_view path);
// For creating: resolves the longest existing prefix as ResolvePath does and keeps the rest as given.
std::string ResolvePathForWrite(std::string_view path);
bool FileExists(std::string_view path);
bool FolderExists(std::string_view path);
// True when both paths end, through any links, at the same existing file.
bool IsSameFile(std::string_view a, std::string_view b);
// The size of an existing regular file (through links), or 0.
uint64_t FileSize(std::string_view path);
// Creates the folder and its parents (resolved as for writing).
bool MakeFolders(std::string_view path);

// fopen through the resolver: read modes need the file to exist; write modes resolve the folder.
std::FILE* OpenFile(std::string_view path, const char* mode);

// Names of the entries of a folder that match a pattern with '*' and '?', without regard to case,
// sorted. The pattern may carry the folder: "dir/*.so".
std::vector<std::string> FindFiles(std::string_view folderAndPattern);
bool MatchesPattern(std::string_view name, std::string_view pattern);

// The files of one folder for a walk that must not leave it (an archive of the folder, say).
// Never throws; links are followed only to files inside the folder.
struct FolderFiles {
    bool opened = false;
    std::vector<std::string> names;    // regular files and links to them inside the folder, sorted
    std::vector<std::string> skipped;  // "name: why" for links out of the folder, dangling links, pipes...
    std::vector<std::string> problems; // "name: why" for link loops and entries that cannot be examined
};
FolderFiles ListFolderFiles(std::string_view folder);

} // namespace platform
