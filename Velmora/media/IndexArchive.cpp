// Index and group archives: the cache of loaded indexes, member lookup and unpacking, background
// reads, and the writer the tools and the mission editor use.
#include "Velmora/media/IndexArchive.h"
#include "Velmora/media/IndexArchiveTesting.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/dcl/Dcl.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Reads and writes archives made of an .ndx index of fixed-size records and a .grp of imploded
// members. SelectArchive loads an index into a cache and makes it current; ReadArchiveMember finds
// the record there and unpacks the member, on the calling thread or on a detached one.
// BeginArchiveReads and WaitForArchiveReads bracket background reads that have no callback.
// Writing runs from CreateArchive through the Add functions to CloseArchive, which publishes both
// files together. The state is one unlocked object, so calls belong on one thread; background
// readers work from a copied job and the locked counter.
struct CacheEntry {
    std::string name;
    bool hasFolder = false;
    std::string folder; // the prefix at load time, with its final '/'
    std::vector<ArchiveIndexRecord> records;
};

// current and the entries of archiveStack are positions in cache, with -1 for none. Positions stay
// right because entries are either appended or dropped all at once.
struct ArchiveState {
    std::string prefix;
    bool prefixInUse = false;
    std::vector<std::unique_ptr<CacheEntry>> cache;
    int current = -1;
    int lastFound = -1;
    std::vector<int> archiveStack;
    std::vector<std::string> folderStack;
    int32_t lastError = kArchiveOk;
    int backgroundReads = 0;
    std::string writeError;
    // Writing: both files are staged and replace the old ones together at CloseArchive.
    std::unique_ptr<platform::SafeFileWriter> group;
    std::unique_ptr<platform::SafeFileWriter> index;
    uint64_t groupOffset = 0;
};

ArchiveState& State()
{
    static ArchiveState state;
    return state;
}

// Stands in for the named counting semaphore of background reads.
struct ReadCounter {
    std::mutex mutex;
    std::condition_variable released;
    // True from BeginArchiveReads until WaitForArchiveReads ends; a read started outside that span
    // is not counted.
    bool exists = false;
    int releases = 0;
};

ReadCounter& Counter()
{
    static ReadCounter* counter = new ReadCounter; // outlives detached readers at exit
    return *counter;
}

std::atomic<ArchiveReadGate> s_readGate{nullptr};

constexpr size_t kStackDepth = 100;
constexpr size_t kMaxIndexBytes = 64u << 20;

// The most an imploded stream of n bytes can unpack to: a 518-byte match costs at least 22 bits.
uint64_t MaxUnpackedFor(uint64_t packed) { return packed * 190 + 1024; }

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsWithSeparator(const std::string& s) { return !s.empty() && s.back() == '/'; }

// Archive names may name a sub-folder of the prefix but never climb out of it.
int FindRecord(const std::vector<ArchiveIndexRecord>& records, std::string_view name, bool alwaysLinear)
{
    int count = static_cast<int>(records.size());
    // Under 10 records, or on request, order does not matter and the first match wins. From 10 on
    // the halving search needs the index sorted as CompareArchiveNames orders it, which
    // SortArchiveIndex does; in another order it can miss a member that is there.
    if (alwaysLinear || count < 10) {
        for (int i = 0; i < count; ++i)
            if (CompareArchiveNames(records[i].name, name) == 0)
                return i;
        return -1;
    }
    int low = 0, high = count - 1;
    while (low <= high) {
        int middle = low + (high - low) / 2;
        int c = CompareArchiveNames(records[middle].name, name);
        if (c == 0)
            return middle;
        if (c > 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return -1;
}

// Shared by the two callbacks of one unpacking. written stays at or below capacity, so capacity -
// written cannot wrap.
struct UnpackIo {
    std::FILE* file;
    uint32_t packedLeft;
    uint8_t* buffer;
    uint32_t capacity;
    uint32_t written;
};

unsigned ReadPacked(char* buffer, unsigned* size, void* param)
{
    auto* io = static_cast<UnpackIo*>(param);
    // Stops at the member's packed size, since another member may follow in the group; returning 0
    // tells the unpacker that the input is over.
    unsigned n = std::min(*size, io->packedLeft);
    if (n == 0)
        return 0;
    size_t got = std::fread(buffer, 1, n, io->file);
    io->packedLeft -= static_cast<uint32_t>(got);
    return static_cast<unsigned>(got);
}

void WriteUnpacked(char* buffer, unsigned* size, void* param)
{
    auto* io = static_cast<UnpackIo*>(param);
    if (*size > io->capacity - io->written) {
        *size = 0; // more than the record promised: damaged, and never past the buffer
        return;
    }
    std::memcpy(io->buffer + io->written, buffer, *size);
    io->written += *size;
}

// Copied whole into the reader thread, so the path and the record outlive a FreeArchives call.
// buffer and bytesWritten still point to the caller's memory, which must stay until the read is
// over.
struct ReadJob {
    std::string groupPath;
    ArchiveIndexRecord record;
    uint8_t* buffer = nullptr;
    uint32_t* bytesWritten = nullptr;
    bool counted = false;
    bool release = false; // counted while the read counter existed: it must be released once
    ArchiveReadDone done = nullptr;
    void* user = nullptr;
};

int32_t RunReadJob(const ReadJob& job)
{
    int32_t result = kArchiveDamaged;
    uint32_t written = 0;
    // A read opens its own stream: readers running side by side would otherwise move each other's
    // position.
    if (std::FILE* f = platform::OpenFile(job.groupPath, "rb")) {
        uint64_t size = 0;
        if (fseeko(f, 0, SEEK_END) == 0) {
            off_t end = ftello(f);
            size = end > 0 ? static_cast<uint64_t>(end) : 0;
        }
        result = UnpackArchiveMember(f, size, job.record, job.buffer, &written);
        std::fclose(f);
    }
    // Stored before the release and the callback, as either may let the caller use the count at
    // once.
    if (job.bytesWritten)
        *job.bytesWritten = written;
    // Released after a failed read too, or WaitForArchiveReads would wait for it forever.
    if (job.release) {
        std::lock_guard<std::mutex> lock(Counter().mutex);
        if (Counter().exists) {
            ++Counter().releases;
            Counter().released.notify_all();
        }
    }
    // Runs on the thread that did the read, also after a failure, and gets no result.
    if (job.done)
        job.done(job.user);
    return result;
}

// Fills in a size for names containing .bmp in either case whose data starts as a bitmap;
// otherwise both sides stay 0. A cut-off header also leaves 0, because the fields are stored after
// Ok() has been asked.
void ReadBitmapSize(const uint8_t* data, size_t size, const std::string& name, ArchiveIndexRecord& record)
{
    record.bitmapWidth = record.bitmapHeight = 0;
    if (!data || platform::LowerAscii(name).find(".bmp") == std::string::npos)
        return;
    platform::ByteReader in(data, size);
    // The info header starts after the 14-byte file header. Its own size tells the layout: 12 has
    // 16-bit sides, 40 and up signed 32-bit ones.
    if (in.U8() != 'B' || in.U8() != 'M' || !in.Seek(14))
        return;
    uint32_t headerSize = in.U32();
    if (headerSize == 12) {
        int32_t w = in.U16(), h = in.U16();
        if (in.Ok())
            record.bitmapWidth = w, record.bitmapHeight = h;
    } else if (headerSize >= 40) {
        int32_t w = in.I32(), h = in.I32();
        if (in.Ok())
            record.bitmapWidth = w, record.bitmapHeight = h;
    }
}

struct FileReadIo {
    std::FILE* in;
    platform::SafeFileWriter* out;
};

unsigned ReadFromFile(char* buffer, unsigned* size, void* param)
{
    // A read error looks like the end of the input here, so ImplodeFile asks ferror afterwards.
    return static_cast<unsigned>(std::fread(buffer, 1, *size, static_cast<FileReadIo*>(param)->in));
}

void WriteFromFileIo(char* buffer, unsigned* size, void* param)
{
    if (!static_cast<FileReadIo*>(param)->out->Write(buffer, *size))
        *size = 0;
}

} // namespace

// Compares byte by byte with A-Z folded to lower case; a name that is the start of another sorts
// first. The folding direction is part of the index order: '_' (0x5F) comes before 'b' (0x62) but
// after 'B' (0x42), so folding to upper case would break the search in indexes already sorted.
int CompareArchiveNames(std::string_view a, std::string_view b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(Fold(a[i])), y = static_cast<unsigned char>(Fold(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The numbers are read before the name is judged, so a record with an unterminated name is still
// consumed and the next one starts in place.
bool ReadArchiveIndexRecord(platform::ByteReader& in, ArchiveIndexRecord& record)
{
    const uint8_t* name = in.Take(kArchiveNameSize);
    record.offset = in.U32();
    record.unpackedSize = in.U32();
    record.packedSize = in.U32();
    record.bitmapWidth = in.I32();
    record.bitmapHeight = in.I32();
    if (!name || !in.Ok())
        return false;
    const void* end = std::memchr(name, 0, kArchiveNameSize);
    if (!end)
        return false;
    record.name.assign(reinterpret_cast<const char*>(name), static_cast<const uint8_t*>(end) - name);
    return true;
}

void WriteArchiveIndexRecord(platform::ByteWriter& out, const ArchiveIndexRecord& record)
{
    out.FixedString(record.name, kArchiveNameSize);
    out.U32(record.offset);
    out.U32(record.unpackedSize);
    out.U32(record.packedSize);
    out.I32(record.bitmapWidth);
    out.I32(record.bitmapHeight);
}

std::vector<ArchiveIndexRecord> ParseArchiveIndex(const uint8_t* data, size_t size, size_t* refused)
{
    std::vector<ArchiveIndexRecord> records;
    // Trailing bytes short of a record are dropped and do not count as refused.
    size_t count = size / kArchiveRecordSize, bad = 0;
    platform::ByteReader in(data, count * kArchiveRecordSize);
    records.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        ArchiveIndexRecord r;
        if (ReadArchiveIndexRecord(in, r))
            records.push_back(std::move(r));
        else
            ++bad;
    }
    if (refused)
        *refused = bad;
    return records;
}

int32_t UnpackArchiveMember(std::FILE* group, uint64_t groupSize, const ArchiveIndexRecord& record, uint8_t* buffer,
                            uint32_t* bytesWritten)
{
    if (bytesWritten)
        *bytesWritten = 0;
    if (!buffer)
        return kArchiveNoBuffer;
    // The sum is taken in 64 bits: offset 0xFFFFFFF0 plus 0x20 packed bytes would wrap to 0x10 in
    // 32 bits and pass. A packed size of 10 allows at most 10 * 190 + 1024 = 2924 unpacked bytes.
    if (!group || static_cast<uint64_t>(record.offset) + record.packedSize > groupSize ||
        record.unpackedSize > MaxUnpackedFor(record.packedSize) || fseeko(group, record.offset, SEEK_SET) != 0)
        return kArchiveDamaged;
    UnpackIo io{group, record.packedSize, buffer, record.unpackedSize, 0};
    unsigned rc = platform::Explode(ReadPacked, WriteUnpacked, nullptr, &io);
    if (bytesWritten)
        *bytesWritten = io.written;
    // A stream that ends well but short is damaged too: the count has to match the record.
    return rc == platform::kDclNoError && io.written == record.unpackedSize ? kArchiveOk : kArchiveDamaged;
}

void ResetArchives()
{
    // Publishes an archive that is still being written; call DiscardArchive first to drop it
    // instead.
    CloseArchive();
    ArchiveState& s = State();
    s.prefix.clear();
    s.prefixInUse = false;
    s.cache.clear();
    s.current = -1;
    s.lastFound = -1;
    s.archiveStack.clear();
    s.folderStack.clear();
    s.lastError = kArchiveOk;
    s.backgroundReads = 0;
}

// Drops the loaded indexes and with them the pointers from CurrentArchiveRecords. The folders and
// the depth of the archive stack stay, so pushes and pops still pair up.
void FreeArchives()
{
    ArchiveState& s = State();
    s.cache.clear();
    s.current = -1;
    s.lastFound = -1;
    // Saved archives are cache positions: popping one must not name a freed or a later entry.
    std::fill(s.archiveStack.begin(), s.archiveStack.end(), -1);
}

// "data" becomes "data/", so names can be appended directly. Null turns the prefix off. Indexes
// already loaded keep the folder they came from.
void SetArchiveDirectory(const char* folder)
{
    ArchiveState& s = State();
    if (!folder) {
        s.prefixInUse = false;
        return;
    }
    s.prefix = platform::NormalizeSeparators(folder);
    if (!s.prefix.empty() && !EndsWithSeparator(s.prefix))
        s.prefix.push_back('/'); // an empty folder is the current one, never the file system's root
    s.prefixInUse = true;
}

void PushArchiveDirectory()
{
    ArchiveState& s = State();
    if (s.folderStack.size() < kStackDepth)
        s.folderStack.push_back(s.prefix);
}

void PopArchiveDirectory()
{
    ArchiveState& s = State();
    if (s.folderStack.empty())
        return;
    s.prefix = std::move(s.folderStack.back());
    s.folderStack.pop_back();
    if (s.prefix.empty())
        s.prefixInUse = false;
}

bool SelectArchive(const char* name)
{
    ArchiveState& s = State();
    // An absolute name or a ".." would leave the prefix's folder, or the current one.
    if (!name || !platform::IsInnerName(name))
        return false;
    std::string folder = s.prefixInUse ? s.prefix : std::string();
    // The key is the name plus the folder, so the same name under two prefixes is two entries. A
    // hit does not look at the disk again: a changed index is seen only after FreeArchives or
    // ResetArchives.
    for (size_t i = 0; i < s.cache.size(); ++i) {
        const CacheEntry& e = *s.cache[i];
        if (platform::EqualsNoCase(e.name, name) && platform::EqualsNoCase(e.hasFolder ? e.folder : std::string(), folder)) {
            s.current = static_cast<int>(i);
            return true;
        }
    }
    std::string indexPath = folder + name + ".ndx";
    std::optional<std::string> resolved = platform::ResolvePath(indexPath);
    std::vector<uint8_t> bytes;
    // On failure the archive selected before stays current.
    if (!resolved || !platform::ReadWholeFile(*resolved, bytes, kMaxIndexBytes))
        return false;
    // Held by pointer, so that growing the cache does not move the records that
    // CurrentArchiveRecords handed out.
    auto entry = std::make_unique<CacheEntry>();
    entry->name = name;
    entry->hasFolder = s.prefixInUse;
    entry->folder = entry->hasFolder ? s.prefix : std::string();
    entry->records = ParseArchiveIndex(bytes.data(), bytes.size());
    s.cache.push_back(std::move(entry));
    s.current = static_cast<int>(s.cache.size()) - 1;
    return true;
}

void PushArchive()
{
    ArchiveState& s = State();
    if (s.archiveStack.size() < kStackDepth)
        s.archiveStack.push_back(s.current);
    // Nothing is selected after a push, so the caller has to select an archive before reading.
    s.current = -1;
}

void PopArchive()
{
    ArchiveState& s = State();
    if (s.archiveStack.empty())
        return;
    s.current = s.archiveStack.back();
    s.archiveStack.pop_back();
}

// Looks the member up in the current archive, checks its sizes, then reads on this thread (wait)
// or on a detached one. With allocate the buffer comes from malloc and is the caller's to free,
// also after a failed read; without it the caller's buffer must hold unpackedSize bytes. For a
// background read true means that it was started: lastError does not hear of its outcome.
bool ReadArchiveMember(const char* name, uint8_t** buffer, uint32_t* bytesWritten, uint32_t* size, bool wait,
                       bool allocate, ArchiveReadDone done, void* user)
{
    ArchiveState& s = State();
    s.lastError = kArchiveOk;
    if (s.current < 0) {
        s.lastError = kArchiveNoneSelected;
        return false;
    }
    const CacheEntry& entry = *s.cache[static_cast<size_t>(s.current)];
    int found = name ? FindRecord(entry.records, name, false) : -1;
    if (found < 0) {
        s.lastError = kArchiveNotFound;
        return false;
    }
    s.lastFound = found;
    const ArchiveIndexRecord& record = entry.records[static_cast<size_t>(found)];
    // Set before the buffer is checked, so a call with a null buffer learns the size, though it
    // answers false.
    if (size)
        *size = record.unpackedSize;
    if (bytesWritten)
        *bytesWritten = 0;
    // Refused before allocating, so a damaged record cannot ask for more memory than its packed
    // bytes could fill. 518 bytes from 22 bits is a ratio of about 188.4, which the factor 190
    // rounds up.
    if (record.unpackedSize > kArchiveMaxMemberSize || record.unpackedSize > MaxUnpackedFor(record.packedSize)) {
        s.lastError = kArchiveDamaged;
        return false;
    }
    if (!buffer) {
        s.lastError = kArchiveNoBuffer;
        return false;
    }
    // A member of size zero still gets a byte, so null means that memory ran out.
    if (allocate)
        *buffer = static_cast<uint8_t*>(std::malloc(record.unpackedSize ? record.unpackedSize : 1));
    if (!*buffer) {
        s.lastError = kArchiveNoBuffer;
        return false;
    }
    ReadJob job;
    job.groupPath = (entry.hasFolder ? entry.folder : std::string()) + entry.name + ".grp";
    job.record = record;
    job.buffer = *buffer;
    job.bytesWritten = bytesWritten;
    // A read with a callback reports through it and is not counted; a caller that neither waits
    // nor passes one uses WaitForArchiveReads.
    job.counted = !wait && !done;
    job.done = done;
    job.user = user;
    if (wait) {
        int32_t rc = RunReadJob(job);
        if (rc != kArchiveOk)
            s.lastError = rc;
        return rc == kArchiveOk;
    }
    if (job.counted) {
        // Settled before the thread starts, so the reader and the count below agree on whether a
        // release is due.
        std::lock_guard<std::mutex> lock(Counter().mutex);
        job.release = Counter().exists;
    }
    try {
        std::thread([job] {
            if (ArchiveReadGate gate = s_readGate.load(std::memory_order_acquire))
                gate();
            RunReadJob(job);
        }).detach();
    } catch (...) {
        s.lastError = kArchiveThreadFailed;
        return false;
    }
    // Counted after the start succeeded; a thread that failed to start would never release.
    if (job.release)
        ++s.backgroundReads;
    return true;
}

bool ReadArchiveMember(const char* name, std::vector<uint8_t>& out)
{
    out.clear();
    uint8_t* buffer = nullptr;
    uint32_t written = 0, size = 0;
    bool ok = ReadArchiveMember(name, &buffer, &written, &size, true, true, nullptr, nullptr);
    if (ok)
        out.assign(buffer, buffer + written);
    // Freed on both paths, since a failed read leaves the allocated buffer in place.
    std::free(buffer);
    return ok;
}

int32_t GetArchiveError() { return State().lastError; }

bool GetArchiveBitmapSize(const char* name, int32_t* width, int32_t* height)
{
    ArchiveState& s = State();
    if (s.current < 0 || !name)
        return false;
    const CacheEntry& entry = *s.cache[static_cast<size_t>(s.current)];
    int found = FindRecord(entry.records, name, true);
    if (found < 0)
        return false;
    if (width)
        *width = entry.records[static_cast<size_t>(found)].bitmapWidth;
    if (height)
        *height = entry.records[static_cast<size_t>(found)].bitmapHeight;
    return true;
}

std::vector<std::string> ListArchiveMembers()
{
    std::vector<std::string> names;
    if (const auto* records = CurrentArchiveRecords())
        for (const ArchiveIndexRecord& r : *records)
            names.push_back(r.name);
    return names;
}

const std::vector<ArchiveIndexRecord>* CurrentArchiveRecords()
{
    ArchiveState& s = State();
    return s.current < 0 ? nullptr : &s.cache[static_cast<size_t>(s.current)]->records;
}

// Starts a new round of counting. Call it with no counted read pending, since a late release would
// count toward the new round.
bool BeginArchiveReads()
{
    std::lock_guard<std::mutex> lock(Counter().mutex);
    Counter().exists = true;
    Counter().releases = 0;
    State().backgroundReads = 0;
    return true;
}

bool WaitForArchiveReads()
{
    ArchiveState& s = State();
    std::unique_lock<std::mutex> lock(Counter().mutex);
    if (!Counter().exists) {
        s.lastError = kArchiveNoSemaphore;
        return false;
    }
    // Every counted read is still writing into its caller's buffer until it releases: no timeout
    // may end the wait before the last one (a wait on a condition variable cannot itself fail).
    const int expected = s.backgroundReads;
    // With three counted reads expected is 3 and the wait ends at the third release. Waiting gives
    // up the lock, which the readers need in order to release. With nothing started it returns at
    // once.
    Counter().released.wait(lock, [&] { return Counter().releases >= expected; });
    Counter().exists = false;
    Counter().releases = 0;
    s.backgroundReads = 0;
    return true;
}

void SetArchiveReadGateForTesting(ArchiveReadGate gate) { s_readGate.store(gate, std::memory_order_release); }

bool ArchiveReadsStarted()
{
    std::lock_guard<std::mutex> lock(Counter().mutex);
    return Counter().exists;
}

bool CreateArchive(const char* basePath)
{
    // A previous archive that was not closed is dropped, not published.
    DiscardArchive();
    if (!basePath)
        return false;
    ArchiveState& s = State();
    s.group = std::make_unique<platform::SafeFileWriter>();
    s.index = std::make_unique<platform::SafeFileWriter>();
    s.groupOffset = 0;
    if (!s.group->Open(std::string(basePath) + ".grp", &s.writeError) ||
        !s.index->Open(std::string(basePath) + ".ndx", &s.writeError)) {
        DiscardArchive();
        return false;
    }
    return true;
}

bool AddMemoryToArchive(const char* name, const void* data, uint32_t count)
{
    ArchiveState& s = State();
    // The name needs room for its zero byte in the record, as ReadArchiveIndexRecord insists on
    // one. Null data is accepted with a count of 0.
    if (!s.group || !s.index || !name || std::strlen(name) >= kArchiveNameSize || (!data && count))
        return false;
    std::vector<uint8_t> packed;
    if (!platform::ImplodeBuffer(data, count, packed))
        return false;
    if (s.groupOffset + packed.size() > UINT32_MAX)
        return false; // the record's offset field could not hold it
    if (!packed.empty() && !s.group->Write(packed.data(), packed.size()))
        return false;
    ArchiveIndexRecord record;
    record.name = name;
    record.offset = static_cast<uint32_t>(s.groupOffset);
    record.unpackedSize = count;
    record.packedSize = static_cast<uint32_t>(packed.size());
    s.groupOffset += packed.size();
    ReadBitmapSize(static_cast<const uint8_t*>(data), count, record.name, record);
    platform::ByteWriter out;
    WriteArchiveIndexRecord(out, record);
    // Records are appended in the order of adding. An archive of 10 or more members needs
    // SortArchiveIndex unless they were added in sorted order.
    return s.index->Write(out.Bytes().data(), out.Size());
}

bool AddFileToArchiveAs(const char* path, const char* memberName)
{
    if (!path || !memberName)
        return false;
    std::optional<std::string> resolved = platform::ResolvePath(path);
    std::vector<uint8_t> bytes;
    if (!resolved || !platform::ReadWholeFile(*resolved, bytes, kArchiveMaxMemberSize))
        return false;
    return AddMemoryToArchive(memberName, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool AddFileToArchive(const char* path)
{
    // The path as given, folders included, becomes the member name and must fit its field.
    return AddFileToArchiveAs(path, path);
}

// Publishes the archive being written (with extra, when given) and ends the writing; without an
// archive being written there is nothing to publish, which only the extra file makes a failure.
static bool CommitArchive(platform::SafeFileWriter* extra)
{
    ArchiveState& s = State();
    bool ok = !extra;
    if (s.group && s.index)
        ok = extra ? platform::CommitTogether({s.group.get(), s.index.get(), extra}, &s.writeError)
                   : platform::CommitTogether({s.group.get(), s.index.get()}, &s.writeError);
    s.group.reset();
    s.index.reset();
    s.groupOffset = 0;
    return ok;
}

bool CloseArchive() { return CommitArchive(nullptr); }

bool CloseArchiveWith(platform::SafeFileWriter& extra) { return CommitArchive(&extra); }

void DiscardArchive()
{
    ArchiveState& s = State();
    s.group.reset(); // an unfinished writer removes its staged file
    s.index.reset();
    s.groupOffset = 0;
}

const std::string& GetArchiveWriteError() { return State().writeError; }

bool SortArchiveIndex(const char* basePath)
{
    if (!basePath)
        return false;
    std::optional<std::string> path = platform::ResolvePath(std::string(basePath) + ".ndx");
    std::vector<uint8_t> bytes;
    if (!path || !platform::ReadWholeFile(*path, bytes, kMaxIndexBytes))
        return false;
    size_t count = bytes.size() / kArchiveRecordSize;
    // Views into bytes, which must stay unchanged until sorted is built.
    std::vector<std::string_view> blocks;
    for (size_t i = 0; i < count; ++i)
        blocks.emplace_back(reinterpret_cast<const char*>(bytes.data()) + i * kArchiveRecordSize, kArchiveRecordSize);
    auto nameOf = [](std::string_view block) {
        std::string_view n = block.substr(0, kArchiveNameSize);
        return n.substr(0, std::min(n.find('\0'), n.size()));
    };
    // Whole records move, so the offsets stay with their names and the group needs no change.
    // Stable sorting keeps records with equal names in their order.
    std::stable_sort(blocks.begin(), blocks.end(),
                     [&](std::string_view a, std::string_view b) { return CompareArchiveNames(nameOf(a), nameOf(b)) < 0; });
    std::string sorted;
    for (std::string_view b : blocks)
        sorted.append(b);
    // An index already in the cache keeps its old order until the cache is freed.
    return platform::WriteWholeFileAtomic(*path, sorted.data(), sorted.size());
}

bool ImplodeFile(const char* inputPath, const char* outputPath)
{
    if (!inputPath || !outputPath)
        return false;
    std::FILE* in = platform::OpenFile(inputPath, "rb");
    if (!in)
        return false;
    platform::SafeFileWriter out;
    if (!out.Open(outputPath)) {
        std::fclose(in);
        return false;
    }
    FileReadIo io{in, &out};
    unsigned type = platform::kDclBinary, dict = 4096;
    unsigned rc = platform::Implode(ReadFromFile, WriteFromFileIo, nullptr, &io, &type, &dict);
    bool readOk = !std::ferror(in);
    std::fclose(in);
    // Commits after a full read and a good pack; otherwise out goes away unpublished.
    return rc == platform::kDclNoError && readOk && out.Commit();
}

bool ImplodeMemory(const void* data, int32_t count, std::vector<uint8_t>& out)
{
    out.clear();
    // Empty input is refused here, unlike in AddMemoryToArchive, which takes a count of 0.
    if (!data || count <= 0)
        return false;
    return platform::ImplodeBuffer(data, static_cast<size_t>(count), out);
}

bool ExplodeMemory(const void* data, int32_t count, std::vector<uint8_t>& out)
{
    out.clear();
    if (!data || count <= 0)
        return false;
    return platform::ExplodeBuffer(data, static_cast<size_t>(count), out);
}
