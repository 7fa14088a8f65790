// Index and group archives: a ".ndx" of sorted 100-byte records and a ".grp" of members, each
// imploded on its own. One current archive, a folder prefix, and stacks of both for nested code.
#pragma once
#include "platform/ByteIO.h"
#include "platform/FileIO.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t kArchiveRecordSize = 100;
constexpr size_t kArchiveNameSize = 80;
// Members larger than this are refused before anything is allocated.
constexpr uint32_t kArchiveMaxMemberSize = 256u << 20;

struct ArchiveIndexRecord {
    std::string name;           // up to the terminator; at most 79 bytes
    uint32_t offset = 0;        // of the packed bytes in the ".grp"
    uint32_t unpackedSize = 0;
    uint32_t packedSize = 0;
    int32_t bitmapWidth = 0;    // ".bmp" members only, else 0
    int32_t bitmapHeight = 0;   // as the bitmap header holds it
};

// Last error codes.
enum ArchiveError : int32_t {
    kArchiveOk = 0,
    kArchiveNotFound = 1,
    kArchiveNoBuffer = 2,
    kArchiveThreadFailed = 3,
    kArchiveWaitFailed = 4,
    kArchiveNoneSelected = 5,
    kArchiveNoSemaphore = 6,
    // The record points outside its ".grp", claims an impossible size, or the member does not
    // unpack to exactly its recorded size.
    kArchiveDamaged = 7,
};

// Names compare byte by byte with only A-Z folded, a shorter name before a longer one it begins.
int CompareArchiveNames(std::string_view a, std::string_view b);

// One record from 100 bytes; false (and the reader left past the record) when its name has no
// terminator within 80 bytes.
bool ReadArchiveIndexRecord(platform::ByteReader& in, ArchiveIndexRecord& record);
void WriteArchiveIndexRecord(platform::ByteWriter& out, const ArchiveIndexRecord& record);
// Every usable record of an index file's bytes, in file order; a remainder under 100 bytes is
// ignored. refused counts the records dropped for an unterminated name.
std::vector<ArchiveIndexRecord> ParseArchiveIndex(const uint8_t* data, size_t size, size_t* refused = nullptr);

// Unpacks one member from an open group file of groupSize bytes into buffer, which holds
// record.unpackedSize bytes; nothing is ever written past it. Answers an ArchiveError.
int32_t UnpackArchiveMember(std::FILE* group, uint64_t groupSize, const ArchiveIndexRecord& record, uint8_t* buffer,
                            uint32_t* bytesWritten);

void ResetArchives();
void FreeArchives();
// The folder put before archive names (null: no longer used, its text kept).
void SetArchiveDirectory(const char* folder);
void PushArchiveDirectory();
void PopArchiveDirectory();
// True when the archive is current afterwards; a missing ".ndx" keeps the previous one.
bool SelectArchive(const char* name);
// Saves the current archive and leaves none selected.
void PushArchive();
void PopArchive();

using ArchiveReadDone = void (*)(void* user);
// Reads one member. allocate: *buffer receives a new buffer (release with std::free) of *size
// bytes; the caller owns it even when the read fails. wait false starts a background read and
// answers at once; done, when given, is called on the reading thread.
bool ReadArchiveMember(const char* name, uint8_t** buffer, uint32_t* bytesWritten, uint32_t* size, bool wait,
                       bool allocate, ArchiveReadDone done, void* user);
// The program's usual form: wait and allocate.
bool ReadArchiveMember(const char* name, std::vector<uint8_t>& out);
int32_t GetArchiveError();
// The record's bitmap size without reading the member.
bool GetArchiveBitmapSize(const char* name, int32_t* width, int32_t* height);
// Names of the current archive's members in index order (none when no archive is selected).
std::vector<std::string> ListArchiveMembers();
// The records of the current archive (tools list them).
const std::vector<ArchiveIndexRecord>* CurrentArchiveRecords();

// Counting of background reads.
bool BeginArchiveReads();
bool WaitForArchiveReads();
bool ArchiveReadsStarted();

// Writing: basePath + ".grp" and basePath + ".ndx", both emptied. Both are staged beside their
// targets and replace them together at CloseArchive; until then the old archive stays readable.
bool CreateArchive(const char* basePath);
// The member's name is the path exactly as given (callers give bare names); refused when the
// name would not fit its 80-byte field with a terminator.
bool AddFileToArchive(const char* path);
// A file under a name of the caller's choosing.
bool AddFileToArchiveAs(const char* path, const char* memberName);
bool AddMemoryToArchive(const char* name, const void* data, uint32_t count);
// False when either file could not be written out in full (a full disk shows only here); the
// old archive is then left as it was.
bool CloseArchive();
// As CloseArchive, with a further file that belongs to the archive (a brief package's audio)
// finished and published in the same step: all three files are replaced, or none.
bool CloseArchiveWith(platform::SafeFileWriter& extra);
// Drops an archive being written: the old files stay as they were.
void DiscardArchive();
// Why the last CreateArchive or CloseArchive failed.
const std::string& GetArchiveWriteError();
// Sorts the records of basePath + ".ndx" by name and writes the file back.
bool SortArchiveIndex(const char* basePath);

bool ImplodeFile(const char* inputPath, const char* outputPath);
bool ImplodeMemory(const void* data, int32_t count, std::vector<uint8_t>& out);
bool ExplodeMemory(const void* data, int32_t count, std::vector<uint8_t>& out);
