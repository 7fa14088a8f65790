// Aggregate archive storage: header, block chains, directory and free list.
#include "Velmora/media/AggArchive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unordered_set>

#include "platform/FileIO.h"
#include "platform/MediaFile.h"
#include "platform/Paths.h"
#include "platform/Text.h"

using namespace platform;

namespace {

constexpr char kMagic[20] = {'A', 'g', 'g', 'r', 'e', 'g', 'a', 't', 'e', ' ', 'V', 0x01, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr int64_t kBlockHeader = 12;
constexpr int64_t kZeroChunk = 8000;
constexpr size_t kMaxName = 4096;

// Never destroyed: the archives' shut-down may run from an exit handler after static objects
// made later than its registration are gone.
std::vector<AggArchive*>& OpenArchives()
{
    static auto* list = new std::vector<AggArchive*>();
    return *list;
}

uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
void Put32(uint8_t* p, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        p[k] = static_cast<uint8_t>(v >> (8 * k));
}

bool ReadAt(AggArchive* a, int64_t at, void* out, int64_t n)
{
    return MediaSeek(a->file, at, SEEK_SET) == at && MediaRead(a->file, out, n) == n;
}

// A failed or short write fails the archive: from then on nothing is saved over the old directory.
bool WriteAt(AggArchive* a, int64_t at, const void* data, int64_t n)
{
    const bool good = !a->failed && MediaSeek(a->file, at, SEEK_SET) == at && MediaWrite(a->file, data, n) == n;
    if (good)
        a->fileSize = std::max(a->fileSize, at + n);
    else
        a->failed = true;
    return good;
}

// The chain from its head. A header that cannot be read, a block that leaves the file or the
// header area, a used count above the capacity or a chain that comes back to a block it passed
// make the chain damaged: false, and it reads as empty.
bool ReadChain(AggArchive* a, uint32_t head, std::vector<AggBlock>& blocks)
{
    blocks.clear();
    std::unordered_set<uint32_t> seen;
    for (uint32_t at = head; at != 0;) {
        uint8_t h[12];
        AggBlock b{};
        const bool good = at >= kAggHeaderSize && seen.insert(at).second && ReadAt(a, at, h, 12) &&
                          (b = AggBlock{U32(h + 4), U32(h + 8), int64_t(at) + kBlockHeader}, b.used <= b.capacity) &&
                          b.data + b.capacity <= a->fileSize;
        if (!good) {
            blocks.clear();
            return false;
        }
        blocks.push_back(b);
        at = U32(h);
    }
    return true;
}

// Block index and offset of a position in a chain; past the end behaves as the end.
std::pair<size_t, uint32_t> Locate(const std::vector<AggBlock>& blocks, int64_t position)
{
    int64_t left = position;
    for (size_t b = 0; b < blocks.size(); ++b) {
        if (blocks[b].used > left)
            return {b, static_cast<uint32_t>(left)};
        left -= blocks[b].used;
    }
    if (blocks.empty())
        return {0, 0};
    size_t last = 0;
    for (size_t b = 0; b < blocks.size(); ++b)
        if (blocks[b].used > 0)
            last = b;
    if (blocks[last].used < blocks[last].capacity)
        return {last, blocks[last].used};
    return {last + 1, 0};
}

int64_t ReadChainBytes(AggArchive* a, const std::vector<AggBlock>& blocks, int64_t* position, void* buffer, int64_t count)
{
    auto [b, offset] = Locate(blocks, *position);
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    while (done < count && b < blocks.size()) {
        if (offset < blocks[b].used) {
            const int64_t n = std::min<int64_t>(count - done, blocks[b].used - offset);
            if (MediaSeek(a->file, blocks[b].data + offset, SEEK_SET) < 0)
                break;
            const int64_t got = MediaRead(a->file, out + done, n);
            if (got < 0)
                return got;
            if (got == 0)
                break;
            done += got;
            offset += static_cast<uint32_t>(got);
        } else {
            ++b;
            offset = 0;
        }
    }
    *position += done;
    return done;
}

// Appends a block of that capacity at the end of the file; false when it could not be written.
bool AppendBlock(AggArchive* a, std::vector<AggBlock>& blocks, uint32_t capacity)
{
    const int64_t at = a->fileSize;
    if (at + kBlockHeader + capacity > UINT32_MAX)
        return false; // positions are 32-bit on disk
    uint8_t h[12] = {};
    Put32(h + 8, capacity);
    if (!WriteAt(a, at, h, 12))
        return false;
    std::vector<uint8_t> zeros(static_cast<size_t>(std::min<int64_t>(capacity, kZeroChunk)), 0);
    for (int64_t done = 0; done < capacity;) {
        const int64_t n = std::min<int64_t>(capacity - done, kZeroChunk);
        if (!WriteAt(a, at + kBlockHeader + done, zeros.data(), n))
            return false;
        done += n;
    }
    blocks.push_back(AggBlock{0, capacity, at + kBlockHeader});
    return true;
}

// Writes into blocks that the file's directory does not name (the caller sees to it).
int64_t WriteChainBytes(AggArchive* a, std::vector<AggBlock>& blocks, int64_t* position, const void* data, int64_t count, uint32_t minimum)
{
    if (!a->writable || a->failed)
        return -1;
    auto [b, offset] = Locate(blocks, *position);
    const auto* in = static_cast<const uint8_t*>(data);
    int64_t done = 0;
    while (done < count) {
        if (b >= blocks.size() && !a->freeBlocks.empty()) {
            AggBlock taken = a->freeBlocks.front();
            a->freeBlocks.erase(a->freeBlocks.begin());
            taken.used = 0;
            blocks.push_back(taken);
            a->freeListChanged = true;
        }
        if (b >= blocks.size()) {
            const int64_t want = std::max<int64_t>(count - done, minimum);
            if (want > UINT32_MAX || !AppendBlock(a, blocks, static_cast<uint32_t>(want))) {
                a->failed = true;
                break;
            }
        }
        AggBlock& block = blocks[b];
        if (offset < block.capacity) {
            const int64_t n = std::min<int64_t>(count - done, block.capacity - offset);
            if (!WriteAt(a, block.data + offset, in + done, n))
                break;
            done += n;
            offset += static_cast<uint32_t>(n);
            block.used = std::max(block.used, offset);
        } else {
            ++b;
            offset = 0;
        }
    }
    *position += done;
    return done;
}

// Writes each block's header; head gets the first header's position, 0 for an empty chain.
bool WriteChainHeaders(AggArchive* a, const std::vector<AggBlock>& blocks, uint32_t* head)
{
    bool good = true;
    for (size_t i = 0; good && i < blocks.size(); ++i) {
        uint8_t h[12];
        Put32(h, i + 1 < blocks.size() ? static_cast<uint32_t>(blocks[i + 1].data - kBlockHeader) : 0);
        Put32(h + 4, blocks[i].used);
        Put32(h + 8, blocks[i].capacity);
        good = WriteAt(a, blocks[i].data - kBlockHeader, h, 12);
    }
    *head = blocks.empty() ? 0 : static_cast<uint32_t>(blocks[0].data - kBlockHeader);
    return good;
}

// The header names the directory and the free list: each write of it moves the file from one
// whole state to the next.
bool WriteHeader(AggArchive* a)
{
    uint8_t h[kAggHeaderSize];
    std::memcpy(h, kMagic, 20);
    Put32(h + 20, a->freeListHead);
    Put32(h + 24, a->directoryHead);
    return WriteAt(a, 0, h, kAggHeaderSize) && MediaFlush(a->file) == 0;
}

void LoadBlocks(AggMember* m)
{
    if (!m->blocksLoaded) {
        ReadChain(m->archive, m->firstBlock, m->blocks);
        m->blocksLoaded = true;
    }
}

// A member whose blocks the file's directory names moves to blocks of its own before it changes;
// the old ones are freed once the new directory stands. keep: its bytes come along.
bool LeaveDisk(AggMember* m, bool keep)
{
    LoadBlocks(m);
    if (!m->onDisk)
        return true;
    AggArchive* a = m->archive;
    std::vector<uint8_t> bytes(keep ? AggMemberSize(m) : 0);
    int64_t at = 0;
    if (!bytes.empty() && ReadChainBytes(a, m->blocks, &at, bytes.data(), int64_t(bytes.size())) != int64_t(bytes.size()))
        return false;
    a->retiredBlocks.insert(a->retiredBlocks.end(), m->blocks.begin(), m->blocks.end());
    m->blocks.clear();
    m->onDisk = false;
    m->changed = true;
    a->directoryChanged = true;
    at = 0;
    return bytes.empty() || WriteChainBytes(a, m->blocks, &at, bytes.data(), int64_t(bytes.size()), kAggMemberBlock) == int64_t(bytes.size());
}

// The member list as far as the directory reads; damage says why it did not read whole.
void ReadDirectory(AggArchive* a)
{
    a->members.clear();
    if (!ReadChain(a, a->directoryHead, a->directoryBlocks)) {
        a->damage = "its directory chain is damaged";
        return;
    }
    int64_t total = 0;
    for (const AggBlock& b : a->directoryBlocks)
        total += b.used;
    int64_t at = 0;
    uint8_t word[4];
    if (ReadChainBytes(a, a->directoryBlocks, &at, word, 4) != 4) {
        if (a->directoryHead != 0)
            a->damage = "its directory is empty";
        return;
    }
    // Each entry takes at least 25 bytes, which bounds the count by the directory's size.
    const int64_t count = std::min<int64_t>(U32(word), (total - 4) / 25);
    for (int64_t i = 0; i < count; ++i) {
        uint8_t e[24];
        if (ReadChainBytes(a, a->directoryBlocks, &at, e, 24) != 24)
            break;
        const uint32_t nameLength = U32(e);
        if (nameLength == 0 || nameLength > total - at || nameLength > kMaxName)
            break;
        std::string name(nameLength, '\0');
        if (ReadChainBytes(a, a->directoryBlocks, &at, name.data(), nameLength) != nameLength)
            break;
        name.resize(strnlen(name.data(), name.size()));
        auto m = std::make_unique<AggMember>();
        m->name = name;
        m->size = U32(e + 4);
        m->time = U32(e + 8);
        m->firstBlock = U32(e + 20);
        m->archive = a;
        a->members.push_back(std::move(m));
    }
    if (a->members.size() != U32(word))
        a->damage = "its directory names " + std::to_string(U32(word)) + " members but holds " + std::to_string(a->members.size());
}

// Before anything is written: every chain reads whole, and no two blocks of the directory, the
// free list and the members share a byte, so no write lands in another chain.
void CheckChains(AggArchive* a)
{
    struct Span {
        int64_t from, to;
        const std::string* owner;
    };
    static const std::string directory = "the directory", freeList = "the free list";
    std::vector<Span> spans;
    auto add = [&](const std::vector<AggBlock>& blocks, const std::string* owner) {
        for (const AggBlock& b : blocks)
            spans.push_back(Span{b.data - kBlockHeader, b.data + b.capacity, owner});
    };
    add(a->directoryBlocks, &directory);
    if (!ReadChain(a, a->freeListHead, a->freeBlocks)) {
        a->damage = "its free list is damaged";
        return;
    }
    add(a->freeBlocks, &freeList);
    for (const auto& m : a->members) {
        if (!ReadChain(a, m->firstBlock, m->blocks)) {
            a->damage = "the chain of member " + PrintableName(m->name) + " is damaged";
            return;
        }
        m->blocksLoaded = true;
        add(m->blocks, &m->name);
    }
    std::sort(spans.begin(), spans.end(), [](const Span& x, const Span& y) { return x.from < y.from; });
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i].from < spans[i - 1].to) {
            const std::string* x = spans[i - 1].owner;
            const std::string* y = spans[i].owner;
            a->damage = "a block of " + (x == &directory || x == &freeList ? *x : "member " + PrintableName(*x)) + " overlaps one of " +
                        (y == &directory || y == &freeList ? *y : "member " + PrintableName(*y));
            return;
        }
}

// The directory's bytes; changed members take their new chain, size and time.
std::vector<uint8_t> DirectoryBytes(AggArchive* a)
{
    std::vector<uint8_t> bytes(4);
    Put32(bytes.data(), static_cast<uint32_t>(a->members.size()));
    for (const auto& m : a->members) {
        if (!m->onDisk) {
            m->firstBlock = m->blocks.empty() ? 0 : static_cast<uint32_t>(m->blocks[0].data - kBlockHeader);
            m->size = AggMemberSize(m.get());
        }
        if (m->changed)
            m->time = static_cast<uint32_t>(std::time(nullptr));
        uint8_t e[24] = {};
        Put32(e, static_cast<uint32_t>(m->name.size() + 1));
        Put32(e + 4, m->size);
        Put32(e + 8, m->time);
        Put32(e + 20, m->firstBlock);
        bytes.insert(bytes.end(), e, e + 24);
        bytes.insert(bytes.end(), m->name.c_str(), m->name.c_str() + m->name.size() + 1);
    }
    return bytes;
}

// Saves what changed in an order that keeps the file whole at every step:
// 1. the new directory's bytes go into free or new blocks (a full disk fails here, untouched);
// 2. the header lets go of the free list, whose blocks' headers are about to change;
// 3. the headers of the changed members' chains and of the new directory;
// 4. the header names the new directory;
// 5. the free list, now with the blocks nothing names any more, and the header naming it.
bool Save(AggArchive* a)
{
    if (!a || !a->writable)
        return true;
    if (a->failed)
        return false;
    if (!a->directoryChanged && !a->freeListChanged && a->retiredBlocks.empty())
        return true;
    bool good = true;
    if (a->directoryChanged) {
        const std::vector<uint8_t> bytes = DirectoryBytes(a);
        std::vector<AggBlock> blocks;
        int64_t at = 0;
        good = WriteChainBytes(a, blocks, &at, bytes.data(), int64_t(bytes.size()), kAggDirectoryBlock) == int64_t(bytes.size());
        if (good && a->freeListHead != 0) {
            a->freeListHead = 0;
            good = WriteHeader(a);
        }
        uint32_t head = 0;
        for (const auto& m : a->members)
            if (good && !m->onDisk)
                good = WriteChainHeaders(a, m->blocks, &head);
        if (good && WriteChainHeaders(a, blocks, &head) && MediaFlush(a->file) == 0) {
            a->directoryHead = head;
            good = WriteHeader(a);
        } else {
            good = false;
        }
        if (good) {
            a->retiredBlocks.insert(a->retiredBlocks.end(), a->directoryBlocks.begin(), a->directoryBlocks.end());
            a->directoryBlocks = std::move(blocks);
            for (const auto& m : a->members)
                m->changed = false, m->onDisk = true;
            a->directoryChanged = false;
        }
    }
    if (good) {
        a->freeBlocks.insert(a->freeBlocks.end(), a->retiredBlocks.begin(), a->retiredBlocks.end());
        a->retiredBlocks.clear();
        for (AggBlock& b : a->freeBlocks)
            b.used = 0;
        if (a->freeListHead != 0) {
            a->freeListHead = 0;
            good = WriteHeader(a);
        }
        uint32_t head = 0;
        good = good && WriteChainHeaders(a, a->freeBlocks, &head) && MediaFlush(a->file) == 0;
        if (good) {
            a->freeListHead = head;
            good = WriteHeader(a);
        }
        a->freeListChanged = !good;
    }
    if (!good)
        a->failed = true;
    return good;
}

} // namespace

int32_t CompareAggNames(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        auto fold = [](char c) { return static_cast<int32_t>(static_cast<int8_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c)); };
        const int32_t x = fold(a[i]), y = fold(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

AggArchive* FindOrOpenAggArchive(const std::string& path, int32_t mode, std::string* why)
{
    const std::string full = MediaParseName(path.c_str());
    for (AggArchive* open : OpenArchives())
        if (EqualsNoCase(open->path, full))
            return open;
    auto a = std::make_unique<AggArchive>();
    a->path = full;
    a->writable = mode == 1;
    if (a->writable && !FileExists(full)) {
        a->directoryHead = a->freeListHead = 0;
        uint8_t h[kAggHeaderSize];
        std::memcpy(h, kMagic, 20);
        std::memset(h + 20, 0, 8);
        if (!WriteWholeFileAtomic(full, h, sizeof h, false, why))
            return nullptr;
    } else if (a->writable && !IsWritableFile(full, why)) {
        return nullptr;
    }
    a->file = MediaOpen(full.c_str(), nullptr, a->writable ? kMediaReadWrite : kMediaRead);
    if (!a->file) {
        Fail(why, PrintableName(full) + ": cannot be opened");
        return nullptr;
    }
    a->fileSize = MediaSeek(a->file, 0, SEEK_END);
    uint8_t h[kAggHeaderSize];
    if (a->fileSize < kAggHeaderSize || !ReadAt(a.get(), 0, h, kAggHeaderSize) || std::memcmp(h, kMagic, 20) != 0) {
        MediaClose(a->file);
        Fail(why, PrintableName(full) + ": not an aggregate archive");
        return nullptr;
    }
    a->freeListHead = U32(h + 20);
    a->directoryHead = U32(h + 24);
    ReadDirectory(a.get());
    if (a->writable && a->damage.empty())
        CheckChains(a.get());
    if (a->writable && !a->damage.empty()) {
        MediaClose(a->file);
        Fail(why, PrintableName(full) + ": " + a->damage + "; not written");
        return nullptr;
    }
    OpenArchives().insert(OpenArchives().begin(), a.get());
    return a.release();
}

bool ReleaseAggArchive(AggArchive* a)
{
    if (!a || a->references > 0 || a->openMembers > 0)
        return false;
    Save(a);
    MediaClose(a->file);
    auto& list = OpenArchives();
    list.erase(std::remove(list.begin(), list.end(), a), list.end());
    delete a;
    return true;
}

AggMember* FindAggMember(AggArchive* a, const std::string& name, size_t* index)
{
    if (!a)
        return nullptr;
    size_t low = 0, high = a->members.size();
    while (low < high) {
        const size_t mid = (low + high) / 2;
        const int32_t c = CompareAggNames(a->members[mid]->name, name);
        if (c == 0) {
            if (index)
                *index = mid;
            return a->members[mid].get();
        }
        if (c < 0)
            low = mid + 1;
        else
            high = mid;
    }
    if (index)
        *index = low;
    return nullptr;
}

AggMember* AddAggMember(AggArchive* a, const std::string& name, size_t index)
{
    if (!a || index > a->members.size())
        return nullptr;
    auto m = std::make_unique<AggMember>();
    m->name = name;
    m->blocksLoaded = true;
    m->onDisk = false;
    m->changed = true;
    m->archive = a;
    AggMember* raw = m.get();
    a->members.insert(a->members.begin() + static_cast<long>(index), std::move(m));
    a->directoryChanged = true;
    return raw;
}

int64_t ReadAggMember(AggMember* m, int64_t* position, void* buffer, int64_t count)
{
    if (!m || !position || !buffer || count < 0)
        return -1;
    LoadBlocks(m);
    return ReadChainBytes(m->archive, m->blocks, position, buffer, count);
}

int64_t WriteAggMember(AggMember* m, int64_t* position, const void* data, int64_t count)
{
    if (!m || !position || !data || count < 0 || !m->archive->writable || !LeaveDisk(m, true))
        return -1;
    const int64_t done = WriteChainBytes(m->archive, m->blocks, position, data, count, kAggMemberBlock);
    if (done > 0) {
        m->changed = true;
        m->archive->directoryChanged = true;
    }
    return done;
}

uint32_t AggMemberSize(AggMember* m)
{
    LoadBlocks(m);
    uint64_t total = 0;
    for (const AggBlock& b : m->blocks)
        total += b.used;
    return static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
}

int64_t ResolveAggSeek(AggMember* m, int64_t current, int64_t offset, int32_t origin)
{
    int64_t to = offset;
    if (origin == 1)
        to = current + offset;
    else if (origin == 2)
        to = int64_t(AggMemberSize(m)) - offset;
    return std::max<int64_t>(0, to);
}

void TruncateAggMember(AggMember* m)
{
    LoadBlocks(m);
    if (m->onDisk && m->archive->writable) {
        LeaveDisk(m, false);
        return;
    }
    for (AggBlock& b : m->blocks)
        b.used = 0;
    m->changed = true;
    m->archive->directoryChanged = true;
}

void FreeEmptyBlocks(AggArchive* a, AggMember* m)
{
    LoadBlocks(m);
    if (m->onDisk)
        return; // the file's directory names them
    std::vector<AggBlock> kept;
    for (const AggBlock& b : m->blocks) {
        if (b.used > 0) {
            kept.push_back(b);
        } else {
            a->freeBlocks.push_back(b);
            a->freeListChanged = true;
        }
    }
    m->blocks = std::move(kept);
}

bool SaveAggDirectory(AggArchive* a) { return Save(a); }

bool SaveFreeList(AggArchive* a) { return Save(a); }
