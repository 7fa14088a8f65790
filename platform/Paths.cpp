// Case-insensitive path resolution over POSIX directories.
#include "platform/Paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::string NormalizeSeparators(std::string_view path)
{
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '\\')
            c = '/';
        // The test looks at the output after conversion, so a mixed run such as "\\/" collapses
        // just like "//".
        if (c == '/' && !out.empty() && out.back() == '/')
            continue;
        out.push_back(c);
    }
    return out;
}

std::string JoinPath(std::string_view a, std::string_view b)
{
    std::string left = NormalizeSeparators(a);
    std::string right = NormalizeSeparators(b);
    if (left.empty())
        return right;
    if (right.empty())
        return left;
    while (!right.empty() && right.front() == '/')
        right.erase(right.begin());
    // left is not empty here, so back() is valid. A left side of "/" already ends in the separator
    // and gains no second one.
    if (left.back() != '/')
        left.push_back('/');
    return left + right;
}

bool IsAbsoluteName(std::string_view name)
{
    return !name.empty() && (name[0] == '/' || name[0] == '\\' || name.find(':') != std::string_view::npos);
}

std::string JoinPathUnlessAbsolute(std::string_view folder, std::string_view name)
{
    return IsAbsoluteName(name) ? NormalizeSeparators(name) : JoinPath(folder, name);
}

std::string AbsolutePath(std::string_view path)
{
    // An empty path stays empty instead of turning into the working folder.
    if (path.empty() || IsAbsoluteName(path))
        return NormalizeSeparators(path);
    std::vector<char> folder(4096);
    // getcwd fails when the folder name and its terminator do not fit the buffer, or when the
    // folder is gone. The result is then still relative.
    if (!getcwd(folder.data(), folder.size()))
        return NormalizeSeparators(path);
    return JoinPath(folder.data(), path);
}

std::string FileNamePart(std::string_view path)
{
    std::string p = NormalizeSeparators(path);
    size_t slash = p.rfind('/');
    // A path that ends in a separator has an empty last component: "a/b/" gives "".
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string FolderPart(std::string_view path)
{
    std::string p = NormalizeSeparators(path);
    size_t slash = p.rfind('/');
    if (slash == std::string::npos)
        return {};
    // The root keeps its slash, because an empty folder means the working folder to the code that
    // receives it: "/x" gives "/".
    return slash == 0 ? std::string("/") : p.substr(0, slash);
}

std::string LowerAscii(std::string_view s)
{
    std::string out(s);
    // The explicit range keeps the result independent of the locale and leaves the bytes of
    // multi-byte UTF-8 characters untouched.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool IsBareName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // Stricter than IsInnerName: two dots anywhere reject the name, so "x..y" fails here although
    // it is no parent reference.
    if (name.find("..") != std::string_view::npos)
        return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0' || c == ':')
            return false;
    return true;
}

bool IsInnerName(std::string_view name)
{
    if (name.empty() || IsAbsoluteName(name) || name.find('\0') != std::string_view::npos)
        return false;
    for (size_t start = 0; start <= name.size();) {
        // min turns "not found" into the end of the name, so the last component is tested too. For
        // "a/..", the first pass sees "a" with end 1, and the second starts at 2, ends at 4 and
        // finds "..".
        const size_t end = std::min(name.find_first_of("\\/", start), name.size());
        if (name.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

std::optional<std::string> JoinBareName(std::string_view folder, std::string_view name)
{
    if (!IsBareName(name))
        return std::nullopt;
    return JoinPath(folder, name);
}

namespace {

// An entry of a resolved folder: "" is the working folder and "/" the root.
std::string Child(const std::string& folder, const std::string& name)
{
    // Both special folders need their own form: joining blindly would turn "" into the root
    // ("/name") and "/" into "//name".
    if (folder.empty())
        return name;
    return folder == "/" ? "/" + name : folder + "/" + name;
}

bool Exists(const std::string& p)
{
    struct stat st;
    // stat follows links, so a dangling link does not count as existing here. MatchInFolder can
    // still find it by name in its folder scan.
    return ::stat(p.c_str(), &st) == 0;
}

// The entry of folder whose name equals component without regard to case (exact match first).
std::optional<std::string> MatchInFolder(const std::string& folder, const std::string& component)
{
    // Trying the given spelling first avoids a folder scan in the common case and lets an exact
    // name win over one that differs by case.
    std::string exact = Child(folder, component);
    if (Exists(exact))
        return exact;
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d)
        return std::nullopt;
    std::string best;
    while (dirent* e = ::readdir(d)) {
        std::string_view n(e->d_name);
        // readdir gives no fixed order, so picking the smallest name makes the choice repeatable.
        // With "LogBook" and "logbook" present, a request for "LOGBOOK" gives "LogBook", since 'L'
        // sorts before 'l'.
        if (EqualsNoCase(n, component) && (best.empty() || n < best))
            best = std::string(n); // the smallest name wins when several differ only by case
    }
    ::closedir(d);
    if (best.empty())
        return std::nullopt;
    return Child(folder, best);
}

std::vector<std::string> Components(const std::string& p)
{
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string::npos)
            j = p.size();
        // Empty pieces are dropped, so leading and trailing slashes add no component: "/a/b/"
        // gives "a" and "b". Whether the path was absolute is lost here, and callers must look at
        // the first character themselves.
        if (j > i)
            parts.push_back(p.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

// Resolves as many leading components as exist; returns the resolved prefix and the index of
// the first component that does not.
std::pair<std::string, size_t> ResolvePrefix(std::string_view path)
{
    std::string p = NormalizeSeparators(path);
    std::string current = (!p.empty() && p[0] == '/') ? "/" : "";
    std::vector<std::string> parts = Components(p);
    size_t i = 0;
    for (; i < parts.size(); ++i) {
        const std::string& c = parts[i];
        std::optional<std::string> next;
        // Dot components are appended as text without a lookup and count as resolved. They stay in
        // the result, and the system interprets them when the path is used.
        if (c == "." || c == "..")
            next = Child(current, c);
        else
            next = MatchInFolder(current, c);
        // The walk ends at the first miss, because nothing can be looked up below a folder that
        // was not found. i then marks where the unresolved rest begins.
        if (!next)
            break;
        current = *next;
    }
    return {current, i};
}

} // namespace

std::optional<std::string> ResolvePath(std::string_view path)
{
    std::string p = NormalizeSeparators(path);
    // The system stops a name at a NUL, so "a.txt\0/b" would name a.txt: such a path names nothing.
    if (p.empty() || p.find('\0') != std::string::npos)
        return std::nullopt;
    auto [resolved, index] = ResolvePrefix(p);
    // The index equals the component count just when no lookup missed. The path "/" has no
    // components, so it passes with 0 == 0 and resolves to the root.
    if (index != Components(p).size())
        return std::nullopt;
    return resolved.empty() ? std::string(".") : resolved;
}

std::string ResolvePathForWrite(std::string_view path)
{
    std::string p = NormalizeSeparators(path);
    // The empty string signals refusal. IsSameFile, MakeFolders and OpenFile test for it before
    // they touch the file system.
    if (p.find('\0') != std::string::npos)
        return {};
    auto [resolved, index] = ResolvePrefix(p);
    std::vector<std::string> parts = Components(p);
    std::string out = resolved;
    // Appends the unresolved rest in the caller's spelling. If "Disc/World" exists,
    // "DISC/WORLD/new.dem" resolves two components, the loop starts at index 2, and the result is
    // "Disc/World/new.dem".
    for (size_t i = index; i < parts.size(); ++i)
        out = Child(out, parts[i]);
    return out;
}

bool FileExists(std::string_view path)
{
    auto r = ResolvePath(path);
    struct stat st;
    // The order matters: r must hold a path before it is dereferenced, and st is filled in only
    // once stat has succeeded.
    return r && ::stat(r->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(std::string_view path)
{
    auto r = ResolvePath(path);
    struct stat st;
    return r && ::stat(r->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsSameFile(std::string_view a, std::string_view b)
{
    std::string pa = ResolvePathForWrite(a), pb = ResolvePathForWrite(b);
    struct stat sa, sb;
    // An inode number is unique only within its device, so both must agree. Hard links to one file
    // therefore compare as the same, and a path that does not exist fails at stat, even against
    // itself.
    return !pa.empty() && !pb.empty() && ::stat(pa.c_str(), &sa) == 0 && ::stat(pb.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

uint64_t FileSize(std::string_view path)
{
    auto r = ResolvePath(path);
    struct stat st;
    // An empty file also gives 0, so a caller cannot use this result to tell whether the file
    // exists.
    return r && ::stat(r->c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
}

bool MakeFolders(std::string_view path)
{
    // Resolving before creating reuses parents that exist under another case instead of making a
    // second folder beside them.
    std::string target = ResolvePathForWrite(path);
    if (target.empty())
        return false;
    std::string current = target[0] == '/' ? "/" : "";
    for (const std::string& c : Components(target)) {
        current = Child(current, c);
        // EEXIST is accepted because the walk starts at the top and passes through parents that
        // are already there. It is also reported when a plain file has the name, which is why the
        // end result is checked with stat below.
        if (::mkdir(current.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st;
    return ::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::FILE* OpenFile(std::string_view path, const char* mode)
{
    if (!mode)
        return nullptr;
    // The first letter alone decides, so "r+" takes the reading branch and needs an existing
    // regular file although it can write.
    bool writes = mode[0] == 'w' || mode[0] == 'a';
    if (!writes) {
        auto r = ResolvePath(path);
        if (!r)
            return nullptr;
        struct stat st;
        // Only regular files: a folder fails, and a pipe or device would block the reader.
        if (::stat(r->c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return nullptr;
        return std::fopen(r->c_str(), mode);
    }
    std::string w = ResolvePathForWrite(path);
    return w.empty() ? nullptr : std::fopen(w.c_str(), mode);
}

bool MatchesPattern(std::string_view name, std::string_view pattern)
{
    // Iterative wildcard match with one backtrack point for the last '*'.
    size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            // Records the star and first lets it cover nothing. A later star replaces this record,
            // which is enough because extending the latest star covers what an earlier one could
            // have taken.
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            // On a mismatch the last star takes one more character and matching restarts just
            // after it. For "abxb" against "*b", the star grows over "a", then "b" matches too
            // early with "xb" left over, so it grows to "abx" and the final "b" matches.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left at the end can match nothing, so "abc" matches "abc*". Other leftover pattern
    // characters make the match fail.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::vector<std::string> FindFiles(std::string_view folderAndPattern)
{
    std::string folder = FolderPart(folderAndPattern);
    std::string pattern = FileNamePart(folderAndPattern);
    std::vector<std::string> names;
    auto dir = ResolvePath(folder.empty() ? std::string_view(".") : std::string_view(folder));
    if (!dir)
        return names;
    DIR* d = ::opendir(dir->c_str());
    if (!d)
        return names;
    while (dirent* e = ::readdir(d)) {
        std::string_view n(e->d_name);
        if (n == "." || n == "..")
            continue;
        // The kind of entry is not examined, so a subfolder whose name fits the pattern is
        // returned as well.
        if (MatchesPattern(n, pattern))
            names.emplace_back(n);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

FolderFiles ListFolderFiles(std::string_view folder)
{
    FolderFiles out;
    auto dir = ResolvePath(folder.empty() ? std::string_view(".") : folder);
    if (!dir)
        return out;
    // Link targets are compared with this path below, so it must be free of links and absolute
    // too. realpath allocates the string, and it has to be freed here.
    char* real = ::realpath(dir->c_str(), nullptr);
    if (!real)
        return out;
    // The root becomes empty so that base + "/" is "/" and not "//", which no target would start
    // with.
    const std::string base = std::string(real) == "/" ? std::string() : std::string(real);
    std::free(real);
    DIR* d = ::opendir(dir->c_str());
    if (!d)
        return out;
    // Set only now, so a caller can tell an empty folder from one that could not be found or
    // opened.
    out.opened = true;
    while (dirent* e = ::readdir(d)) {
        std::string name(e->d_name);
        if (name == "." || name == "..")
            continue;
        const std::string path = Child(*dir, name);
        struct stat st;
        // lstat examines the link itself. stat would report the target's kind, and the check for
        // links leaving the folder would not run.
        if (::lstat(path.c_str(), &st) != 0) {
            out.problems.push_back(name + ": cannot be examined (" + std::strerror(errno) + ")");
            continue;
        }
        // Subfolders are left out without a note in skipped, as the listing covers one level.
        if (S_ISDIR(st.st_mode))
            continue;
        if (S_ISLNK(st.st_mode)) {
            char* to = ::realpath(path.c_str(), nullptr);
            if (!to) {
                if (errno == ELOOP)
                    out.problems.push_back(name + ": a loop of links");
                else
                    out.skipped.push_back(name + ": a link to nothing");
                continue;
            }
            std::string target(to);
            std::free(to);
            // The slash in the comparison keeps out siblings that share a prefix: with base
            // "/d/pack", the target "/d/pack2/x" differs at the eighth character. A link to the
            // folder itself passes here and is dropped below as a folder.
            if (target != base && target.compare(0, base.size() + 1, base + "/") != 0) {
                out.skipped.push_back(name + ": a link out of the folder, not followed");
                continue;
            }
            // Overwrites the link's own data, so the regular-file test below judges the target.
            // The name that gets listed is still that of the link.
            if (::stat(target.c_str(), &st) != 0) {
                out.problems.push_back(name + ": cannot be examined (" + std::strerror(errno) + ")");
                continue;
            }
            if (S_ISDIR(st.st_mode))
                continue;
        }
        if (S_ISREG(st.st_mode))
            out.names.push_back(name);
        else
            out.skipped.push_back(name + ": not a regular file");
    }
    ::closedir(d);
    std::sort(out.names.begin(), out.names.end());
    std::sort(out.skipped.begin(), out.skipped.end());
    std::sort(out.problems.begin(), out.problems.end());
    return out;
}

} // namespace platform
