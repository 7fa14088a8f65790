// Whole-file reads and the one safe writer: every file the project writes goes through here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace platform {

// Reads a whole file (at most maxBytes) into memory; false when it cannot be opened or is larger.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, size_t maxBytes = size_t(1) << 30);

// Writes one file so that the target is either the old file or the whole new one, never half of
// either, and nothing outside the target's folder is touched:
// - the bytes go to a temporary file created exclusively (never through a planted link) under an
//   unpredictable name in the target's folder, are flushed and synced, and only then renamed over
//   the target; the folder is synced after the rename;
// - any failure removes the temporary file and leaves the target as it was;
// - a target that is a symbolic link is written through to the file it names (as editors do); a
//   link to nothing, a target that is not a regular file (folder, pipe, device) and a read-only
//   target are refused with a reason, never replaced or re-moded.
class SafeFileWriter {
public:
    // ownerOnly: a new file is readable by its owner alone (an existing one keeps its mode).
    explicit SafeFileWriter(bool ownerOnly = false) : m_ownerOnly(ownerOnly) {}
    ~SafeFileWriter() { Discard(); }
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // Checks the target and creates the temporary file.
    bool Open(const std::string& path, std::string* error = nullptr);
    bool IsOpen() const { return m_fd >= 0; }
    // Appends bytes; the first failure sticks and is reported by Finish.
    bool Write(const void* data, size_t size);
    // For writers that seek and read back (a database being built): the temporary file as a
    // stream open for reading and writing, owned by the writer. Use either Write or the stream.
    std::FILE* Stream();
    uint64_t Written() const { return m_written; }
    // Flushes, syncs and closes the temporary file; the target is still untouched.
    bool Finish(std::string* error = nullptr);
    // Renames the finished temporary file over the target and syncs the folder.
    bool Publish(std::string* error = nullptr);
    bool Commit(std::string* error = nullptr) { return Finish(error) && Publish(error); }
    // Removes the temporary file, if any; the target stays as it was.
    void Discard();
    // The file that will be replaced (the end of any links).
    const std::string& Target() const { return m_target; }
    // The temporary file's name, for writers that can only write by name (the media layer);
    // Finish and Publish then work as after Write.
    const std::string& TemporaryPath() const { return m_temp; }

private:
    bool m_ownerOnly;
    int m_fd = -1;
    std::FILE* m_stream = nullptr;
    bool m_finished = false;
    int m_writeErrno = 0;
    uint64_t m_written = 0;
    unsigned m_mode = 0;
    std::string m_target;
    std::string m_temp;
};

// Finishes every writer and publishes them only when all finished, so files that belong together
// (an archive's index and group) are replaced together or not at all.
bool CommitTogether(std::initializer_list<SafeFileWriter*> writers, std::string* error = nullptr);

// True when path names (through links) a regular file that may be changed in place: its mode bits
// allow writing (the superuser passes access() even for a read-only file). Else false, and why.
bool IsWritableFile(const std::string& path, std::string* error = nullptr);

// Creates an empty regular file where nothing stands yet; false when something does (a link to
// nothing included: it is never followed) or the file cannot be made.
bool CreateNewFile(const std::string& path);

// What extracting an archive may write unless the user gives a budget: in all, and for any one
// member. Records may share packed bytes, so a small archive can name gigabytes; the budget is
// what stops such a bomb. It is absolute, not a ratio to the archive: flat pictures pack about
// 100:1, so a ratio low enough to matter refuses the install's own archives.
struct ExtractionBudget {
    uint64_t total;
    uint64_t member;
};
ExtractionBudget DefaultExtractionBudget();

// One whole file through the safe writer.
bool WriteWholeFileAtomic(const std::string& path, const void* data, size_t size, bool ownerOnly = false,
                          std::string* error = nullptr);

} // namespace platform
