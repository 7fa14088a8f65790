// Aggregate archives (".agg"): one file holding named, uncompressed members, each a chain of
// blocks in the file, with a sorted directory stored as a chain too and a free list of emptied
// blocks. Callers serialise access.
// What the file's header names is never written over: changed members and the directory go to
// free or new blocks, and the header names the new directory only once every block of it is
// written. So a killed writer or a full disk leaves the old directory and its members whole.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
struct MediaFile;
}

constexpr int64_t kAggHeaderSize = 28;
constexpr uint32_t kAggMemberBlock = 4000;
constexpr uint32_t kAggDirectoryBlock = 16000;

struct AggBlock {
    uint32_t used = 0;
    uint32_t capacity = 0;
    int64_t data = 0; // the block header's position + 12
};

struct AggArchive;

struct AggMember {
    std::string name;
    uint32_t size = 0;
    uint32_t time = 0; // seconds since 1970, unsigned (past 2038)
    uint32_t firstBlock = 0;
    bool changed = false;
    bool blocksLoaded = false;
    bool onDisk = true; // its blocks are the chain the file's directory names: never written in place
    std::vector<AggBlock> blocks;
    int32_t openCount = 0;
    AggArchive* archive = nullptr;
};

struct AggArchive {
    platform::MediaFile* file = nullptr;
    std::string path;
    bool writable = false;
    bool directoryChanged = false;
    std::vector<AggBlock> directoryBlocks;
    uint32_t directoryHead = 0;
    bool freeListChanged = false;
    std::vector<AggBlock> freeBlocks;
    uint32_t freeListHead = 0;
    std::vector<std::unique_ptr<AggMember>> members; // in name order
    int32_t references = 0;
    int32_t openMembers = 0;
    int64_t fileSize = 0;
    // Blocks that the directory in the file still names (a replaced or deleted member's, the old
    // directory's): free once the new directory stands.
    std::vector<AggBlock> retiredBlocks;
    std::string damage; // why the archive did not read whole; such an archive is never written
    bool failed = false; // a write failed: nothing more reaches the file, the old directory stands
};

// Name order: A-Z folded to a-z, bytes compared as signed 8-bit values (128-255 first), a prefix
// before the longer name.
int32_t CompareAggNames(const std::string& a, const std::string& b);

// The open archive of that path (compared without regard to case), or the file opened: mode 1
// reads and writes and creates a missing file; other modes read. Null (and why) when the file is
// not an aggregate archive, or, for mode 1, is read-only or does not read whole: a directory cut short, chains
// that leave the file or share blocks.
AggArchive* FindOrOpenAggArchive(const std::string& path, int32_t mode, std::string* why = nullptr);
// Closes the archive when nothing references it and nothing is open in it; true when closed.
bool ReleaseAggArchive(AggArchive* archive);
AggMember* FindAggMember(AggArchive* archive, const std::string& name, size_t* index);
AggMember* AddAggMember(AggArchive* archive, const std::string& name, size_t index);
// Bytes read (0 at the end); the position advances.
int64_t ReadAggMember(AggMember* member, int64_t* position, void* buffer, int64_t count);
// Bytes written; -1 when the archive is read-only. The position advances.
int64_t WriteAggMember(AggMember* member, int64_t* position, const void* data, int64_t count);
// origin 0: the offset; 1: current + offset; 2: size - offset; never below 0.
int64_t ResolveAggSeek(AggMember* member, int64_t current, int64_t offset, int32_t origin);
void TruncateAggMember(AggMember* member);
void FreeEmptyBlocks(AggArchive* archive, AggMember* member);
// Both write what changed (the directory, the free list) and answer false when the file could not
// take it; the archive is then failed and the file keeps its old directory.
bool SaveAggDirectory(AggArchive* archive);
bool SaveFreeList(AggArchive* archive);
// The sum of the used counts of the member's blocks.
uint32_t AggMemberSize(AggMember* member);
