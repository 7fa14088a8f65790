// The aggregate archives' I/O procedure, archive table and listings.
#include "Velmora/media/AggIo.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>

#include "Velmora/media/AggArchive.h"
#include "platform/Paths.h"

using namespace platform;

namespace {

// Serves members of aggregate archives to the media-file layer as if each were a file of its own.
// An open message splits the compound name, finds the archive and the member, and records the
// handle in g_handles; reads, writes and seeks then go through that record, while the position
// stays in the caller's MediaInfo. Table numbers are a second way to hold an archive. An archive
// is let go only during shut-down, once its references and openMembers are both zero, and the
// procedure is removed when the last one has gone. The shared state is used under one lock.
constexpr uint32_t kAggCode = MakeFourCC('A', 'G', 'G', ' ');

// What one open handle may do, fixed when it was opened. The pointer is not owned: the member
// belongs to its archive, and its openCount keeps DeleteAggMemberByName from destroying it under
// the handle.
struct Record {
    AggMember* member = nullptr;
    bool mayRead = false, mayWrite = false;
};

// Kept for the life of the process: a streaming thread may be waiting on it when the last
// archive closes.
std::recursive_mutex& Lock()
{
    // Allocated and never deleted, so no static destructor can end the mutex while another thread
    // still uses it.
    static std::recursive_mutex* lock = new std::recursive_mutex();
    return *lock;
}

bool g_installed = false;
// Set by ShutdownAggArchives. While the procedure is still installed a new install call clears it;
// after removal it stays set and blocks reinstallation.
bool g_closing = false;
// Mode for archives that the open message has to open itself; explicit opens pass their own.
int32_t g_mode = 0;
std::map<const MediaFile*, Record> g_handles;
std::array<AggArchive*, 256> g_table{};
// Where the search for a free slot begins. It moves past each slot handed out, so a number just
// closed is not given out again at once.
size_t g_nextSlot = 0;
std::vector<AggArchive*> g_known; // every archive found or opened, newest first

// Run at the end of every message and table operation, inside the lock.
void AfterOperation()
{
    if (g_installed && g_closing && g_known.empty()) {
        MediaInstallIoProc(kAggCode, nullptr, false);
        g_installed = false;
    }
}

// Each archive enters g_known once, however often it is asked for, because shut-down walks that
// list and waits for it to become empty.
AggArchive* FindOrOpen(const std::string& path, int32_t mode, std::string* why = nullptr)
{
    AggArchive* a = FindOrOpenAggArchive(path, mode, why);
    if (a && std::find(g_known.begin(), g_known.end(), a) == g_known.end())
        g_known.insert(g_known.begin(), a);
    return a;
}

// Does nothing in normal running, so an unused archive stays known and can be found again. During
// shut-down the pointer leaves g_known before the archive is released; callers must not touch the
// archive or its members afterwards.
void Release(AggArchive* a)
{
    if (g_closing && a && a->references == 0 && a->openMembers == 0) {
        g_known.erase(std::remove(g_known.begin(), g_known.end(), a), g_known.end());
        ReleaseAggArchive(a);
    }
}

// Separators become single backslashes; the leading run is kept whole (network paths).
std::string NormaliseMember(std::string text)
{
    std::replace(text.begin(), text.end(), '/', '\\');
    std::string out;
    for (char c : text)
        if (!(c == '\\' && !out.empty() && out.back() == '\\'))
            out += c;
    // Leading backslashes and plus signs go last, after runs have been collapsed:
    // "+//slides//one.txt" becomes "+\slides\one.txt" and then "slides\one.txt". A name made only
    // of these characters becomes empty, which callers treat as no member.
    const size_t start = out.find_first_not_of("\\+");
    return start == std::string::npos ? std::string() : out.substr(start);
}

// When the name is absent, index receives the place where it would have to be inserted; Open and
// Rename rely on that to keep the directory order.
AggMember* Find(AggArchive* a, const std::string& name, size_t* index) { return FindAggMember(a, name, index); }

// The member is emptied and its blocks are given up while it still exists, since the erase
// destroys it. The caller must have checked openCount and must save the directory and free list
// afterwards.
void RemoveMember(AggArchive* a, size_t index)
{
    AggMember* m = a->members[index].get();
    TruncateAggMember(m);
    FreeEmptyBlocks(a, m);
    a->members.erase(a->members.begin() + static_cast<long>(index));
    a->directoryChanged = true;
}

intptr_t Open(MediaInfo* info, const char* name)
{
    std::string archivePath, memberName;
    if (!name)
        return kMediaErrCannotOpen;
    if (!SplitAggName(name, &archivePath, &memberName)) {
        archivePath = MediaParseName(name);
        memberName.clear();
    }
    AggArchive* a = FindOrOpen(archivePath, g_mode);
    if (!a || memberName.empty())
        return kMediaErrCannotOpen;
    const uint32_t access = info->flags & kMediaAccessMask;
    const bool create = info->flags & kMediaCreate;
    // A read-only archive refuses creation as well as write access, so plain reading is all it
    // allows.
    if (!a->writable && (create || access != kMediaRead))
        return kMediaErrCannotOpen;
    size_t index = 0;
    AggMember* m = Find(a, memberName, &index);
    // Creating over an existing member empties it and keeps its directory entry; otherwise a new
    // one goes in at the index the search returned.
    if (create) {
        if (m)
            TruncateAggMember(m);
        else
            m = AddAggMember(a, memberName, index);
    }
    if (!m || g_handles.count(info->handle))
        return kMediaErrCannotOpen;
    AggMemberSize(m); // loads the blocks
    g_handles[info->handle] = Record{m, access == kMediaRead || access == kMediaReadWrite, access == kMediaWrite || access == kMediaReadWrite};
    // Both counts rise together and Close lowers both: the member's count blocks deletion, the
    // archive's blocks release.
    ++m->openCount;
    ++a->openMembers;
    info->diskOffset = 0;
    return 0;
}

intptr_t Close(MediaInfo* info)
{
    auto it = g_handles.find(info->handle);
    if (it == g_handles.end())
        return kMediaErrUnknownHandle;
    AggMember* m = it->second.member;
    // The handle is forgotten before anything is saved, so it is closed even when the answer
    // reports a write error.
    g_handles.erase(it);
    AggArchive* a = m->archive;
    if (m->changed)
        FreeEmptyBlocks(a, m);
    // The free list is written only if the directory was saved.
    const bool saved = SaveAggDirectory(a) && SaveFreeList(a);
    --m->openCount;
    --a->openMembers;
    // Must come after the last use of m and a, as it may destroy both; the counts are lowered
    // first because Release tests them.
    Release(a);
    return saved ? 0 : kMediaErrCannotWrite;
}

// Moves a member to a new name inside the same archive. The new name may be a bare member name or
// a full compound name, but a compound name must point to the archive the member is already in.
intptr_t Rename(const char* oldName, const char* newName)
{
    std::string oldArchive, oldMember, newArchive, newMember;
    if (!oldName || !newName || !SplitAggName(oldName, &oldArchive, &oldMember))
        return kMediaErrFileNotFound;
    if (!SplitAggName(newName, &newArchive, &newMember))
        newMember = NormaliseMember(newName);
    if (oldMember.empty() || newMember.empty() || (!newArchive.empty() && !EqualsNoCase(newArchive, oldArchive)))
        return kMediaErrFileNotFound;
    AggArchive* a = FindOrOpen(oldArchive, 1);
    if (!a || !a->writable)
        return kMediaErrFileNotFound;
    size_t from = 0, to = 0;
    AggMember* m = Find(a, oldMember, &from);
    AggMember* other = Find(a, newMember, &to);
    // Finding the member itself under the new name is allowed, so "b.txt" can become "B.TXT";
    // finding a different member is refused, which keeps names unique.
    if (!m || (other && other != m))
        return kMediaErrFileNotFound;
    std::unique_ptr<AggMember> moved = std::move(a->members[from]);
    a->members.erase(a->members.begin() + static_cast<long>(from));
    moved->name = newMember;
    // The place is looked up again after the removal, because the earlier index still counted the
    // member itself. With a, b, c and a renamed to d, the first search gives 3, but only two
    // entries remain and the right place is 2.
    FindAggMember(a, newMember, &to);
    a->members.insert(a->members.begin() + static_cast<long>(to), std::move(moved));
    a->directoryChanged = true;
    return SaveAggDirectory(a) ? 0 : kMediaErrCannotWrite;
}

} // namespace

bool SplitAggName(const std::string& name, std::string* archive, std::string* member)
{
    size_t split = std::string::npos;
    // The search for the first plus sign is only the fallback for names without a procedure code.
    // In "/a+b/sfx.AGG+x" the code is found, so the split falls after ".AGG" and not inside the
    // folder name.
    if (MediaProcCodeOf(name, &split) == 0)
        split = name.find('+');
    if (split == std::string::npos)
        return false;
    // Either output may be null when the caller wants only the other part. At most 259 characters
    // of the archive part are used.
    if (archive)
        *archive = MediaParseName(name.substr(0, std::min<size_t>(split, 259)).c_str());
    if (member)
        *member = NormaliseMember(name.substr(split + 1));
    return true;
}

void InstallAggIoProc()
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    // Already installed: the call only cancels a shut-down that is still waiting for archives in
    // use.
    if (g_installed) {
        g_closing = false;
        return;
    }
    if (g_closing)
        return; // once shut down, never again
    MediaInstallIoProc(kAggCode, AggIoProc, true);
    g_handles.clear();
    g_installed = true;
    static bool atExit = false;
    if (!atExit) {
        // Runs the shut-down at normal process exit. When registered after static initialisation,
        // it runs before the globals above are destroyed.
        std::atexit(ShutdownAggArchives);
        atExit = true;
    }
}

void ShutdownAggArchives()
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (!g_installed)
        return;
    g_closing = true;
    // A copy is walked because Release erases from g_known. Archives still in use stay there, and
    // the later close that drops their last use releases them.
    const std::vector<AggArchive*> known = g_known;
    for (AggArchive* a : known)
        Release(a);
    AfterOperation();
}

intptr_t AggIoProc(MediaInfo* info, uint32_t message, intptr_t p1, intptr_t p2)
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    // The procedure answers 0 without touching the tables once it has been removed.
    if (!g_installed || !info)
        return 0;
    intptr_t answer = 0;
    switch (message) {
    case kMediaMsgRead:
    case kMediaMsgWrite:
    case kMediaMsgWriteFlush: {
        auto it = g_handles.find(info->handle);
        const bool reading = message == kMediaMsgRead;
        // Unknown handles, access not granted at opening and negative lengths all give -1, and the
        // position stays as it was.
        if (it == g_handles.end() || !(reading ? it->second.mayRead : it->second.mayWrite) || p2 < 0) {
            answer = -1;
            break;
        }
        int64_t position = info->diskOffset;
        answer = static_cast<intptr_t>(reading ? ReadAggMember(it->second.member, &position, reinterpret_cast<void*>(p1), p2)
                                               : WriteAggMember(it->second.member, &position, reinterpret_cast<const void*>(p1), p2));
        // The new position goes back to this handle's own info, so two handles on one member
        // advance independently.
        info->diskOffset = position;
        break;
    }
    case kMediaMsgSeek: {
        auto it = g_handles.find(info->handle);
        if (it == g_handles.end()) {
            answer = -1;
            break;
        }
        // The member is needed to resolve offsets from its end, where positive values count
        // backwards: 4 from the end of 10 bytes gives 6.
        info->diskOffset = ResolveAggSeek(it->second.member, info->diskOffset, p1, static_cast<int32_t>(p2));
        answer = static_cast<intptr_t>(info->diskOffset);
        break;
    }
    case kMediaMsgOpen: answer = Open(info, reinterpret_cast<const char*>(p1)); break;
    case kMediaMsgClose: answer = Close(info); break;
    case kMediaMsgRename: answer = Rename(reinterpret_cast<const char*>(p1), reinterpret_cast<const char*>(p2)); break;
    default: break;
    }
    AfterOperation();
    return answer;
}

uint32_t OpenAggArchive(const char* path, int32_t mode, std::string* why)
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    uint32_t number = 0;
    AggArchive* a = path ? FindOrOpen(MediaParseName(path), mode, why) : nullptr;
    // Tries all 256 slots once, starting at g_nextSlot and wrapping from 255 to 0. If none is
    // free, or the archive did not open, the number stays 0.
    for (size_t k = 0; a && k < g_table.size(); ++k) {
        const size_t slot = (g_nextSlot + k) % g_table.size();
        if (!g_table[slot]) {
            g_table[slot] = a;
            g_nextSlot = (slot + 1) % g_table.size();
            ++a->references;
            number = kAggFirstArchive + static_cast<uint32_t>(slot);
            break;
        }
    }
    AfterOperation();
    return number;
}

bool CloseAggArchive(uint32_t number)
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    bool saved = true;
    if (number >= kAggFirstArchive && number < kAggFirstArchive + g_table.size()) {
        AggArchive*& slot = g_table[number - kAggFirstArchive];
        if (slot) {
            AggArchive* a = slot;
            // The slot is emptied before saving, so the number is spent even if the save fails and
            // false is returned. A number that names no open slot changes nothing and returns
            // true.
            slot = nullptr;
            --a->references;
            saved = SaveAggDirectory(a) && SaveFreeList(a);
            Release(a);
        }
    }
    AfterOperation();
    return saved;
}

std::string AggArchiveDamage(uint32_t number)
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    std::string damage;
    if (number >= kAggFirstArchive && number < kAggFirstArchive + g_table.size())
        if (const AggArchive* a = g_table[number - kAggFirstArchive])
            damage = a->damage;
    AfterOperation();
    return damage;
}

void SetAggMode(int32_t mode)
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    // Other values are ignored and the previous mode stays.
    if (mode == 0 || mode == 1)
        g_mode = mode;
}

bool IsAggArchive(const char* path, int32_t mode)
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    AggArchive* a = path ? FindOrOpen(MediaParseName(path), mode) : nullptr;
    // For mode 1 the archive must also be writable; for any other mode it is enough that it opens.
    const bool answer = a && (mode != 1 || a->writable);
    AfterOperation();
    return answer;
}

bool DeleteAggMemberByName(const char* compoundName)
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    std::string archivePath, memberName;
    bool removed = false;
    if (compoundName && SplitAggName(compoundName, &archivePath, &memberName)) {
        AggArchive* a = FindOrOpen(archivePath, 1);
        size_t index = 0;
        AggMember* m = a && a->writable ? Find(a, memberName, &index) : nullptr;
        // A member with an open handle is left alone, since a Record would still point to it.
        if (m && m->openCount == 0) {
            RemoveMember(a, index);
            removed = SaveAggDirectory(a) && SaveFreeList(a);
        }
    }
    AfterOperation();
    return removed;
}

std::vector<AggFileEntry> ListAggArchive(uint32_t number, const char* pattern, bool prefix)
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    std::vector<AggFileEntry> list;
    if (number >= kAggFirstArchive && number < kAggFirstArchive + g_table.size())
        if (AggArchive* a = g_table[number - kAggFirstArchive]) {
            const std::string wanted = pattern && pattern[0] ? pattern : "*";
            // No plus sign is added when the archive path already ends in a separator.
            const bool separated = !a->path.empty() && std::string("+/:\\").find(a->path.back()) != std::string::npos;
            for (const auto& m : a->members)
                if (MatchesPattern(m->name, wanted))
                    list.push_back(AggFileEntry{prefix ? a->path + (separated ? "" : "+") + m->name : m->name, m->changed ? AggMemberSize(m.get()) : m->size,
                                                m->time});
        }
    AfterOperation();
    return list;
}

std::vector<AggFileEntry> ListFiles(const char* pattern, bool prefix)
{
    std::vector<AggFileEntry> list;
    if (!pattern)
        return list;
    std::string archivePath, memberPattern;
    // A plus sign alone does not decide it: when the part before it is no archive, the pattern is
    // looked up on disk.
    if (SplitAggName(pattern, &archivePath, &memberPattern) && IsAggArchive(archivePath.c_str(), 0)) {
        const uint32_t number = OpenAggArchive(archivePath.c_str(), 0);
        list = ListAggArchive(number, memberPattern.c_str(), prefix);
        CloseAggArchive(number);
        return list;
    }
    std::string wanted = MediaParseName(pattern);
    for (int round = 0; round < 2; ++round) {
        while (wanted.size() > 1 && (wanted.back() == '/' || wanted.back() == '+'))
            wanted.pop_back();
        const std::string folder = FolderPart(wanted);
        const std::string lead = prefix ? folder + "/" : std::string();
        int32_t folders = 0;
        std::string onlyFolder;
        list.clear();
        for (const std::string& name : FindFiles(wanted)) {
            std::error_code error;
            const std::filesystem::path path = std::filesystem::path(folder) / name;
            if (std::filesystem::is_directory(path, error)) {
                ++folders;
                onlyFolder = path.string();
                continue;
            }
            const auto size = std::filesystem::file_size(path, error);
            const auto written = std::filesystem::last_write_time(path, error);
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                std::chrono::file_clock::to_sys(written).time_since_epoch()).count();
            list.push_back(AggFileEntry{lead + name, static_cast<uint32_t>(error ? 0 : std::min<uintmax_t>(size, UINT32_MAX)),
                                        static_cast<uint32_t>(seconds < 0 ? 0 : seconds)});
        }
        // Case is ignored so that "a.txt" comes before "B.txt"; plain byte order would reverse
        // them.
        std::sort(list.begin(), list.end(), [](const AggFileEntry& a, const AggFileEntry& b) { return LowerAscii(a.name) < LowerAscii(b.name); });
        if (folders == 1 && list.empty() && round == 0) {
            wanted = onlyFolder + "/*";
            continue;
        }
        break;
    }
    return list;
}

bool IsDbcsLeadByte(uint8_t byte) { return byte >= 129 && byte <= 254; }
// Trail bytes skip 127 to 160. The lower range includes 92, the backslash, so that byte may be
// half of a character.
bool IsDbcsTrailByte(uint8_t byte) { return (byte >= 64 && byte <= 126) || (byte >= 161 && byte <= 254); }

bool IsDoubleBytePair(const char* text)
{
    // The second byte is read only after a valid lead byte. A lead byte at the end of the text is
    // followed by the terminating 0, which is no trail byte.
    return text && text[0] && IsDbcsLeadByte(static_cast<uint8_t>(text[0])) && IsDbcsTrailByte(static_cast<uint8_t>(text[1]));
}
