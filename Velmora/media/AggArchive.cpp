// Aggregate archive storage: header, block chains, directory and free list.
#include "Velmora/media/AggArchive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unordered_set>

#include "platform/MediaFile.h"
#include "platform/Paths.h"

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

int64_t WriteAt(AggArchive* a, int64_t at, const void* data, int64_t n)
{
    if (MediaSeek(a->file, at, SEEK_SET) != at)
        return -1;
    const int64_t done = MediaWrite(a->file, data, n);
    if (done > 0)
        a->fileSize = std::max(a->fileSize, at + done);
    return done;
}

// The chain from its head. A header that cannot be read, a block that leaves the file or the
// header area, a used count above the capacity or a chain that comes back to a block it passed
// make the chain read as empty (damaged).
std::vector<AggBlock> ReadChain(AggArchive* a, uint32_t head)
{
    std::vector<AggBlock> blocks;
    std::unordered_set<uint32_t> seen;
    for (uint32_t at = head; at != 0;) {
        uint8_t h[12];
        if (at < kAggHeaderSize || !seen.insert(at).second || !ReadAt(a, at, h, 12))
            return {};
        AggBlock b{U32(h + 4), U32(h + 8), int64_t(at) + kBlockHeader};
        if (b.used > b.capacity || b.data + b.capacity > a->fileSize)
            return {};
        blocks.push_back(b);
        at = U32(h);
    }
    return blocks;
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
    if (WriteAt(a, at, h, 12) != 12)
        return false;
    std::vector<uint8_t> zeros(static_cast<size_t>(std::min<int64_t>(capacity, kZeroChunk)), 0);
    for (int64_t left = capacity; left > 0;) {
        const int64_t n = std::min<int64_t>(left, kZeroChunk);
        if (MediaWrite(a->file, zeros.data(), n) != n)
            return false;
        left -= n;
        a->fileSize = std::max(a->fileSize, at + kBlockHeader + (capacity - left));
    }
    a->fileSize = std::max(a->fileSize, at + kBlockHeader + capacity);
    blocks.push_back(AggBlock{0, capacity, at + kBlockHeader});
    return true;
}

int64_t WriteChainBytes(AggArchive* a, std::vector<AggBlock>& blocks, int64_t* position, const void* data, int64_t count, uint32_t minimum,
                        bool useFreeList)
{
    if (!a->writable)
        return -1;
    auto [b, offset] = Locate(blocks, *position);
    const auto* in = static_cast<const uint8_t*>(data);
    int64_t done = 0;
    while (done < count) {
        if (b >= blocks.size() && useFreeList && !a->freeBlocks.empty()) {
            AggBlock taken = a->freeBlocks.front();
            a->freeBlocks.erase(a->freeBlocks.begin());
            taken.used = 0;
            blocks.push_back(taken);
            a->freeListChanged = true;
        }
        if (b >= blocks.size()) {
            const int64_t want = std::max<int64_t>(count - done, minimum);
            if (want > UINT32_MAX || !AppendBlock(a, blocks, static_cast<uint32_t>(want)))
                break;
        }
        AggBlock& block = blocks[b];
        if (offset < block.capacity) {
            const int64_t n = std::min<int64_t>(count - done, block.capacity - offset);
            const int64_t wrote = WriteAt(a, block.data + offset, in + done, n);
            if (wrote < 0)
                return wrote;
            if (wrote == 0)
                break;
            done += wrote;
            offset += static_cast<uint32_t>(wrote);
            block.used = std::max(block.used, offset);
        } else {
            ++b;
            offset = 0;
        }
    }
    *position += done;
    return done;
}

// Writes each block's header; the first header's position, 0 for an empty chain.
uint32_t WriteChainHeaders(AggArchive* a, const std::vector<AggBlock>& blocks)
{
    for (size_t i = 0; i < blocks.size(); ++i) {
        uint8_t h[12];
        Put32(h, i + 1 < blocks.size() ? static_cast<uint32_t>(blocks[i + 1].data - kBlockHeader) : 0);
        Put32(h + 4, blocks[i].used);
        Put32(h + 8, blocks[i].capacity);
        WriteAt(a, blocks[i].data - kBlockHeader, h, 12);
    }
    return blocks.empty() ? 0 : static_cast<uint32_t>(blocks[0].data - kBlockHeader);
}

bool WriteHeader(AggArchive* a)
{
    uint8_t h[kAggHeaderSize];
    std::memcpy(h, kMagic, 20);
    Put32(h + 20, a->freeListHead);
    Put32(h + 24, a->directoryHead);
    return WriteAt(a, 0, h, kAggHeaderSize) == kAggHeaderSize;
}

void LoadBlocks(AggMember* m)
{
    if (!m->blocksLoaded) {
        m->blocks = ReadChain(m->archive, m->firstBlock);
        m->blocksLoaded = true;
    }
}

void ReadDirectory(AggArchive* a)
{
    a->directoryBlocks = ReadChain(a, a->directoryHead);
    a->members.clear();
    int64_t total = 0;
    for (const AggBlock& b : a->directoryBlocks)
        total += b.used;
    int64_t at = 0;
    uint8_t word[4];
    if (ReadChainBytes(a, a->directoryBlocks, &at, word, 4) != 4)
        return;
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

AggArchive* FindOrOpenAggArchive(const std::string& path, int32_t mode)
{
    const std::string full = MediaParseName(path.c_str());
    for (AggArchive* open : OpenArchives())
        if (EqualsNoCase(open->path, full))
            return open;
    auto a = std::make_unique<AggArchive>();
    a->path = full;
    a->writable = mode == 1;
    if (a->writable && !FileExists(full)) {
        a->file = MediaOpen(full.c_str(), nullptr, kMediaReadWrite | kMediaCreate | kMediaAllocBuffer);
        if (!a->file || !WriteHeader(a.get()) || MediaFlush(a->file) != 0) {
            if (a->file)
                MediaClose(a->file);
            return nullptr;
        }
    } else {
        a->file = MediaOpen(full.c_str(), nullptr, (a->writable ? kMediaReadWrite : kMediaRead) | kMediaAllocBuffer);
        if (!a->file)
            return nullptr;
    }
    a->fileSize = MediaSeek(a->file, 0, SEEK_END);
    uint8_t h[kAggHeaderSize];
    if (a->fileSize < kAggHeaderSize || !ReadAt(a.get(), 0, h, kAggHeaderSize) || std::memcmp(h, kMagic, 20) != 0) {
        MediaClose(a->file);
        return nullptr;
    }
    a->freeListHead = U32(h + 20);
    a->directoryHead = U32(h + 24);
    ReadDirectory(a.get());
    if (a->writable)
        a->freeBlocks = ReadChain(a.get(), a->freeListHead);
    OpenArchives().insert(OpenArchives().begin(), a.get());
    return a.release();
}

bool ReleaseAggArchive(AggArchive* a)
{
    if (!a || a->references > 0 || a->openMembers > 0)
        return false;
    SaveAggDirectory(a);
    SaveFreeList(a);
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
    if (!m || !position || !data || count < 0 || !m->archive->writable)
        return -1;
    LoadBlocks(m);
    const int64_t done = WriteChainBytes(m->archive, m->blocks, position, data, count, kAggMemberBlock, true);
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
    for (AggBlock& b : m->blocks)
        b.used = 0;
    m->changed = true;
    m->archive->directoryChanged = true;
}

void FreeEmptyBlocks(AggArchive* a, AggMember* m)
{
    LoadBlocks(m);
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

bool SaveAggDirectory(AggArchive* a)
{
    if (!a || !a->writable || !a->directoryChanged)
        return true;
    for (AggBlock& b : a->directoryBlocks)
        b.used = 0;
    int64_t at = 0;
    uint8_t word[4];
    Put32(word, static_cast<uint32_t>(a->members.size()));
    bool good = WriteChainBytes(a, a->directoryBlocks, &at, word, 4, kAggDirectoryBlock, false) == 4;
    for (size_t i = 0; good && i < a->members.size(); ++i) {
        AggMember* m = a->members[i].get();
        if (m->changed) {
            m->firstBlock = WriteChainHeaders(a, m->blocks);
            m->size = AggMemberSize(m);
            m->time = static_cast<uint32_t>(std::time(nullptr));
            m->changed = false;
        }
        uint8_t e[24] = {};
        Put32(e, static_cast<uint32_t>(m->name.size() + 1));
        Put32(e + 4, m->size);
        Put32(e + 8, m->time);
        Put32(e + 20, m->firstBlock);
        good = WriteChainBytes(a, a->directoryBlocks, &at, e, 24, kAggDirectoryBlock, false) == 24 &&
               WriteChainBytes(a, a->directoryBlocks, &at, m->name.c_str(), int64_t(m->name.size()) + 1, kAggDirectoryBlock, false) ==
                   int64_t(m->name.size()) + 1;
    }
    a->directoryHead = WriteChainHeaders(a, a->directoryBlocks);
    good = WriteHeader(a) && good;
    a->directoryChanged = false;
    return good && MediaFlush(a->file) == 0;
}

bool SaveFreeList(AggArchive* a)
{
    if (!a || !a->writable || !a->freeListChanged)
        return true;
    for (AggBlock& b : a->freeBlocks)
        b.used = 0;
    a->freeListHead = WriteChainHeaders(a, a->freeBlocks);
    a->freeListChanged = false;
    return WriteHeader(a) && MediaFlush(a->file) == 0;
}
