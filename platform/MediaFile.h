// The buffered media-file layer that the wave and movie readers and the aggregate archives use:
// open with or without an I/O buffer, read, write, seek, flush, direct access to the buffer,
// RIFF chunks, and I/O procedures by four-character code for compound names ("x.agg+member").
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return static_cast<uint8_t>(a) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

// Open flags.
enum : uint32_t {
    kMediaRead = 0x0000,
    kMediaWrite = 0x0001,
    kMediaReadWrite = 0x0002,
    kMediaAccessMask = 0x0003,
    kMediaParse = 0x0100,
    kMediaCreate = 0x1000,
    kMediaAllocBuffer = 0x10000,
    kMediaDirty = 0x10000000, // in the information block: the buffer holds unwritten bytes
};

// Result codes.
constexpr uint32_t kMediaErrFileNotFound = 257;
constexpr uint32_t kMediaErrOutOfMemory = 258;
constexpr uint32_t kMediaErrCannotOpen = 259;
constexpr uint32_t kMediaErrCannotRead = 261;
constexpr uint32_t kMediaErrUnknownHandle = 262;
constexpr uint32_t kMediaErrCannotSeek = 263;
constexpr uint32_t kMediaErrChunkNotFound = 265;
constexpr uint32_t kMediaErrUnbuffered = 266;
constexpr uint32_t kMediaErrCannotWrite = 267;

// Messages to an I/O procedure.
enum : uint32_t { kMediaMsgRead = 0, kMediaMsgWrite = 1, kMediaMsgSeek = 2, kMediaMsgOpen = 3, kMediaMsgClose = 4, kMediaMsgWriteFlush = 5, kMediaMsgRename = 6 };

struct MediaInfo;
// read/write: p1 the buffer, p2 the count; answers the count done or -1. seek: p1 the offset,
// p2 the origin (SEEK_SET, SEEK_CUR, SEEK_END); answers the new position or -1. open: p1 the
// name; close: nothing; rename: p1 the old and p2 the new name; these answer 0 or a code. The
// procedure keeps the position in diskOffset and its own state in the three values.
using MediaIoProc = intptr_t (*)(MediaInfo* info, uint32_t message, intptr_t p1, intptr_t p2);

struct MediaFile;

// The information block: open flags, procedure, and the buffer that direct access works in.
struct MediaInfo {
    uint32_t flags = 0;
    uint32_t procCode = 0;
    MediaIoProc proc = nullptr;
    uint32_t error = 0;
    int64_t bufferSize = 0;
    uint8_t* buffer = nullptr;
    uint8_t* next = nullptr;     // the next byte to read or write
    uint8_t* endRead = nullptr;  // the end of the bytes read into the buffer
    uint8_t* endWrite = nullptr; // the end of the room for writing
    int64_t bufferOffset = 0;    // the file offset of the buffer's first byte
    int64_t diskOffset = 0;      // the procedure's position
    intptr_t values[3] = {};
    MediaFile* handle = nullptr;
};

// Null with info->error (when info is given) set on failure. With kMediaParse the name is only
// resolved (MediaParseName); nothing opens. bufferSize 0 takes 8,192 bytes.
MediaFile* MediaOpen(const char* name, MediaInfo* info, uint32_t flags, int64_t bufferSize = 0);
uint32_t MediaClose(MediaFile* file);
// Bytes read or written; -1 on failure.
int64_t MediaRead(MediaFile* file, void* out, int64_t count);
int64_t MediaWrite(MediaFile* file, const void* data, int64_t count);
// The new position, or -1.
int64_t MediaSeek(MediaFile* file, int64_t offset, int32_t origin);
uint32_t MediaFlush(MediaFile* file);
// Gives the handle a buffer of its own of that size (0 removes it).
uint32_t MediaSetBuffer(MediaFile* file, int64_t size);
// Direct access: a copy of the information block; changes to next and the dirty flag go back
// with MediaSetInfo; MediaAdvance writes what was written (dirty) and refills for reading.
uint32_t MediaGetInfo(MediaFile* file, MediaInfo* info);
uint32_t MediaSetInfo(MediaFile* file, const MediaInfo* info);
uint32_t MediaAdvance(MediaFile* file, MediaInfo* info, bool forWrite);

// RIFF chunks.
enum : uint32_t { kMediaFindChunk = 0x10, kMediaFindRiff = 0x20, kMediaFindList = 0x40, kMediaCreateRiff = 0x20, kMediaCreateList = 0x40 };
struct MediaChunk {
    uint32_t id = 0;
    uint32_t size = 0;
    uint32_t formType = 0;
    int64_t dataOffset = 0;
    uint32_t flags = 0; // kMediaDirty while a created chunk is open
};
// From the current position, inside the parent when given; with a find flag, the first chunk
// whose id (and form type for RIFF and LIST) matches. 0 or kMediaErrChunkNotFound.
uint32_t MediaDescend(MediaFile* file, MediaChunk* chunk, const MediaChunk* parent, uint32_t flags);
// Past the chunk's end; a created chunk gets its size written (and a pad byte when odd).
uint32_t MediaAscend(MediaFile* file, MediaChunk* chunk, uint32_t flags);
// Writes the header at the current position (the size is fixed at the ascend).
uint32_t MediaCreateChunk(MediaFile* file, MediaChunk* chunk, uint32_t flags);

// Installs (install true) or removes a procedure for names "x.CODE+member"; false when the code
// is taken (install) or unknown (removal). Safe from any thread.
bool MediaInstallIoProc(uint32_t code, MediaIoProc proc, bool install);
// Renames through the procedure the name selects (plain files: the file system).
uint32_t MediaRename(const char* oldName, const char* newName);
// An absolute, normalised path for the name; a compound name keeps its member part.
std::string MediaParseName(const char* name);
// The procedure code a name selects: the extension before the first "+" after an ".agg" path
// ("AGG "), else 0 for a plain file; split gives that "+"'s position.
uint32_t MediaProcCodeOf(const std::string& name, size_t* split);

} // namespace platform
