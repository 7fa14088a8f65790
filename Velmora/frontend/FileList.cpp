// Folder listings with mission headers, and the reserved-name and free-space tests.
#include "Velmora/frontend/FileList.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>

#include "Velmora/missions/Scenario.h"
#include "Velmora/shell/InstallPaths.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/dcl/Dcl.h"

namespace {

// Builds the rows of the front end's file lists. List turns a pattern into a glob, walks the
// folder and asks ReadScenarioHeader about a file; that may load it, explode it if its name is a
// packed one, and pass the text to ScanScenarioHeader, whose false leaves the file out. The scan
// and the title block share one position in the text, so reading only goes forward. Rows are
// appended to entries, and the sorts reorder them from a given index on, leaving earlier rows in
// place. The reserved-name and free-space tests stand apart from this.
constexpr size_t kHeaderLine = 256;

bool StartsWithWord(std::string_view line, std::string_view word) { return line.substr(0, word.size()) == word; }

// "KEYWORD value": the number after the keyword, or fallback when there is none.
int32_t KeywordNumber(std::string_view line, size_t keywordLength, int32_t fallback)
{
    // The copy ends in a zero byte, which strtol needs and a view into the file does not promise.
    // The callers have already matched the keyword, so the offset lies within the line.
    std::string rest(line.substr(keywordLength));
    const char* p = rest.c_str();
    if (*p != ' ' && *p != '\t')
        return fallback;
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    if (end == p)
        return fallback;
    // Clamped as a long before narrowing, so 5000000000 gives 1000000 rather than a wrapped value.
    return static_cast<int32_t>(std::clamp<long>(v, -1000000, 1000000));
}

// The next line of at most 256 characters (a longer one is cut, its rest skipped), without its end.
bool NextHeaderLine(std::string_view text, size_t& at, std::string_view& line)
{
    if (at >= text.size())
        return false;
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos)
        end = text.size();
    line = text.substr(at, std::min(end - at, kHeaderLine));
    while (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // Moves on from the real line end, not from the cut, which skips the rest of a long line.
    // After a last line without a newline this is one past the size, and the next call returns
    // false.
    at = end + 1;
    return true;
}

// The BEGINTEXT ... ENDTEXT block after a keyword, "<R>" as a line break.
std::string HeaderTextBlock(std::string_view text, size_t& at)
{
    std::string out;
    std::string_view line;
    bool begun = false;
    // Reads on from the caller's position. Without a BEGINTEXT this runs to the end of the text
    // and the result is empty.
    while (NextHeaderLine(text, at, line)) {
        if (!begun) {
            if (StartsWithWord(line, "BEGINTEXT"))
                begun = true;
            continue;
        }
        if (StartsWithWord(line, "ENDTEXT"))
            break;
        if (!out.empty())
            out += ' ';
        out.append(line);
        // Stops gathering once past the 255 characters that can be returned, so a missing ENDTEXT
        // does not collect the whole file.
        if (out.size() > 255)
            break;
    }
    // One space takes the place of the three characters: "Corran<R>Screen" becomes "Corran
    // Screen".
    for (size_t p = out.find("<R>"); p != std::string::npos; p = out.find("<R>", p))
        out.replace(p, 3, " ");
    return out.substr(0, 255);
}

std::string ListedExtension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : platform::LowerAscii(name.substr(dot + 1));
}

} // namespace

bool IsReservedDeviceName(std::string_view name, bool stripExtension)
{
    if (stripExtension)
        name = name.substr(0, name.find('.'));
    const std::string lower = platform::LowerAscii(name);
    for (const char* device : {"con", "prn", "aux", "clock$", "nul"})
        if (lower == device)
            return true;
    // Exactly four characters, so "com1" is reserved while "com0" and "com10" are not; testing the
    // size first keeps lower[3] in range.
    return lower.size() == 4 && (lower.compare(0, 3, "com") == 0 || lower.compare(0, 3, "lpt") == 0) && lower[3] >= '1' && lower[3] <= '9';
}

bool HasFreeDiskSpaceAt(const std::string& folder, uint64_t bytes)
{
    struct statvfs info {};
    if (statvfs(folder.c_str(), &info) != 0)
        return false;
    // Blocks available to us times the fragment size, saturated rather than wrapped.
    const uint64_t blocks = info.f_bavail, size = info.f_frsize ? info.f_frsize : info.f_bsize;
    // The product would pass UINT64_MAX, so it covers whatever number was asked for.
    if (size != 0 && blocks > UINT64_MAX / size)
        return true;
    return blocks * size >= bytes;
}

bool HasFreeDiskSpace(uint64_t bytes) { return HasFreeDiskSpaceAt(GetInstallFolders().root, bytes); }

// Fills out as lines are met and stops at the title, so values written after it stay at their
// defaults. On false, out keeps what was read so far. Running out of text without a stop line
// still counts as listed.
bool ScanScenarioHeader(std::string_view text, int32_t players, ScenarioHeader& out)
{
    size_t at = 0;
    std::string_view line;
    while (NextHeaderLine(text, at, line)) {
        if (!line.empty() && line[0] == ';')
            continue;
        if (StartsWithWord(line, "DIFFICULTY")) {
            out.difficulty = std::clamp(KeywordNumber(line, 10, 0), 0, 4);
        } else if (StartsWithWord(line, "TOTALNUMSIDES")) {
            out.sides = static_cast<uint8_t>(KeywordNumber(line, 13, 0));
        } else if (StartsWithWord(line, "NUMDRIVEABLES")) {
            // A file without this line is not held to the player count. With players 3, a count of
            // 2 is refused and 3 passes.
            out.playable = KeywordNumber(line, 13, 0);
            if (out.playable < players)
                return false;
        } else if (StartsWithWord(line, "MISSIONTITLE")) {
            out.title = HeaderTextBlock(text, at);
            break;
        } else if (StartsWithWord(line, "[Name]")) {
            // The title is what follows "[Name] "; a bare "[Name]" gives none.
            if (line.size() > 7)
                out.title = std::string(line.substr(7));
            break;
        } else if (StartsWithWord(line, "ENTITY") || StartsWithWord(line, "BITMAP")) {
            break;
        }
    }
    return true;
}

FileList::FileList()
{
    folder = ScenarioListFolder();
}

std::string ScenarioListFolder()
{
    // The "Scenario" folder of the scenario install folder, or the install folder itself, as the
    // mission load finds its files.
    const InstallFolders& f = GetInstallFolders();
    const std::string base = f.scenario.empty() ? f.root : f.scenario;
    const std::string inner = platform::JoinPath(base, "Scenario");
    return platform::FolderExists(inner) ? inner : base;
}

// Returns true with default values for a file it does not open: no dot in the name, readHeaders
// off, or the extension mss, mcs or mts. False means a sub folder that is not a bare name, a file
// that cannot be read or exploded within the size cap, or too few playable platforms.
bool FileList::ReadScenarioHeader(const std::string& fileName, ScenarioHeader& out, const char* subFolder)
{
    out.kind = 111;
    if (fileName.find('.') == std::string::npos)
        return true;
    const std::string extension = ListedExtension(fileName);
    if (!readHeaders || extension == "mss" || extension == "mcs" || extension == "mts")
        return true;
    if (extension == "mus")
        out.kind = 103;
    const InstallFolders& f = GetInstallFolders();
    const std::string base = f.scenario.empty() ? f.root : f.scenario;
    if (subFolder && !platform::IsBareName(subFolder))
        return false;
    // A sub folder is taken from the install folder, not from the member folder, which serves only
    // when none is given.
    const std::string path = subFolder ? platform::JoinPath(platform::JoinPath(base, subFolder), fileName) : platform::JoinPath(folder, fileName);
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(path, bytes, Scenario::kMaxFileBytes))
        return false;
    if (IsPackedScenarioName(fileName.c_str())) {
        std::vector<uint8_t> exploded;
        if (!platform::ExplodeBuffer(bytes.data(), bytes.size(), exploded, Scenario::kMaxFileBytes) || exploded.size() > Scenario::kMaxFileBytes)
            return false;
        bytes.swap(exploded);
    }
    return ScanScenarioHeader(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), players, out);
}

// Adds to entries without clearing, so calls with different patterns gather in one list; a file
// that matches two of them is added twice.
void FileList::List(const std::string& pattern)
{
    if (pattern.empty())
        return;
    std::string glob = pattern[0] == '*' ? pattern : pattern[0] == '.' ? "*" + pattern : "*." + pattern;
    const std::optional<std::string> resolved = platform::ResolvePath(folder);
    if (!resolved)
        return;
    std::error_code error;
    std::vector<std::filesystem::directory_entry> found;
    // With an error code, a folder that cannot be opened gives an iterator equal to the end, so
    // nothing is listed.
    for (const auto& entry : std::filesystem::directory_iterator(*resolved, error))
        found.push_back(entry);
    for (const auto& entry : found) {
        const std::string name = entry.path().filename().string();
        std::error_code kind;
        const bool isFolder = entry.is_directory(kind);
        // Folders need not match the pattern when listFolders is on, so "mu" still shows "Sub".
        if (!platform::MatchesPattern(name, glob) && !(isFolder && listFolders))
            continue;
        ScenarioHeader header;
        if (!isFolder && listFiles) {
            // A file without a dot is left out even when the pattern is "*".
            if (name == "." || name == ".." || name.find('.') == std::string::npos)
                continue;
            if (!entry.is_regular_file(kind) || !ReadScenarioHeader(name, header, nullptr))
                continue;
            FileListEntry e;
            e.sides = header.sides;
            e.name = name.substr(0, name.rfind('.'));
            e.title = header.title.empty() ? e.name : header.title;
            e.fileName = name;
            e.difficulty = header.difficulty;
            e.value = header.playable;
            e.kind = header.kind;
            const std::string extension = ListedExtension(name);
            e.rating = extension == "mss" || extension == "mts" || extension == "mus" || extension == "mcs" ? 'g' : 'o';
            entries.push_back(std::move(e));
        } else if (isFolder && listFolders && name != ".") {
            FileListEntry e;
            e.name = name;
            e.fileName = "\\" + name;
            entries.push_back(std::move(e));
        }
    }
}

void FileList::SortByValue(int32_t first)
{
    const size_t from = static_cast<size_t>(std::max(0, first));
    if (from >= entries.size())
        return;
    // Stable, so entries with equal counts keep their order; sorting by name beforehand gives name
    // order within a count.
    std::stable_sort(entries.begin() + static_cast<std::ptrdiff_t>(from), entries.end(),
                     [](const FileListEntry& a, const FileListEntry& b) { return a.value > b.value; });
}

void FileList::SortByName(int32_t first)
{
    const size_t from = static_cast<size_t>(std::max(0, first));
    if (from >= entries.size())
        return;
    std::stable_sort(entries.begin() + static_cast<std::ptrdiff_t>(from), entries.end(),
                     [](const FileListEntry& a, const FileListEntry& b) { return platform::LowerAscii(a.name) < platform::LowerAscii(b.name); });
}

void FileList::SortByNewest(int32_t first)
{
    const size_t from = static_cast<size_t>(std::max(0, first));
    if (from >= entries.size())
        return;
    // The name order laid down here survives the stable sort by time below, which is how equal
    // times come out by name.
    SortByName(first);
    std::vector<std::pair<std::filesystem::file_time_type, FileListEntry>> timed;
    for (size_t i = from; i < entries.size(); ++i) {
        std::error_code error;
        // The smallest time puts a file whose time cannot be read behind those with a later one.
        auto written = std::filesystem::file_time_type::min();
        if (const std::optional<std::string> path = platform::ResolvePath(platform::JoinPath(folder, entries[i].fileName))) {
            written = std::filesystem::last_write_time(*path, error);
            if (error)
                written = std::filesystem::file_time_type::min();
        }
        timed.emplace_back(written, std::move(entries[i]));
    }
    std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = 0; i < timed.size(); ++i)
        entries[from + i] = std::move(timed[i].second);
}

FileListEntry& FileList::Append(const std::string& text)
{
    FileListEntry e;
    e.title = e.name = e.fileName = text;
    e.kind = 98;
    entries.push_back(std::move(e));
    // The reference is valid only until entries next grows, which may move its elements.
    return entries.back();
}
