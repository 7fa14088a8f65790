// Aggregate archive members opened like plain files: the I/O procedure that the media-file
// layer calls for compound names ("sounds/sfx.agg+_HELM_11.wav"), the table of archives opened
// for writing, and listings. One lock, kept for the life of the process, serialises all of it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/MediaFile.h"

// An archive number of the table: 0x1000000 plus the slot; 0 for failure.
constexpr uint32_t kAggFirstArchive = 0x1000000;

void InstallAggIoProc();
// Closes every archive that nothing references or has open; the procedure goes when none is left.
void ShutdownAggArchives();
intptr_t AggIoProc(platform::MediaInfo* info, uint32_t message, intptr_t p1, intptr_t p2);

// why: the reason when the answer is 0.
uint32_t OpenAggArchive(const char* path, int32_t mode, std::string* why = nullptr);
// False when what changed could not be written (the archive keeps its old directory).
bool CloseAggArchive(uint32_t archive);
// Why the archive of that number did not read whole; empty when it did (or names no archive).
std::string AggArchiveDamage(uint32_t archive);
// The mode the procedure opens archives in itself: 0 (read, the default) or 1.
void SetAggMode(int32_t mode);
bool IsAggArchive(const char* path, int32_t mode);
// Removes a member that has no open handle; true when it was removed.
bool DeleteAggMemberByName(const char* compoundName);

struct AggFileEntry {
    std::string name;
    uint32_t size = 0;
    uint32_t time = 0;
};
// The members matching the pattern ("*" and "?" wildcards, any case; empty for all) in directory
// order; with the prefix flag each name is "archive path+member".
std::vector<AggFileEntry> ListAggArchive(uint32_t archive, const char* pattern, bool prefix);

// A pattern naming an archive ("x.agg+*.wav"): its matching members; otherwise the matching
// files on disk, sorted by name (a pattern that names one folder lists its contents). With the
// prefix flag the names carry the archive path and "+", or the folder.
std::vector<AggFileEntry> ListFiles(const char* pattern, bool prefix);

// Double-byte character predicates of the game's code page (paths here are UTF-8 and are not
// stepped through with them).
bool IsDbcsLeadByte(uint8_t byte);
bool IsDbcsTrailByte(uint8_t byte);
// The two bytes at text form one double-byte character.
bool IsDoubleBytePair(const char* text);

// The archive and member parts of a compound name: split at the first "+" after ".agg" (any
// case), else at the first "+"; the archive part made absolute and normalised, the member part
// with single backslashes and no leading backslash or "+". False without a "+".
bool SplitAggName(const std::string& name, std::string* archive, std::string* member);
