// Binary streams over a C file: FileStream moves raw blocks (the save stream the engine writes
// and reads through), NamedFileStream opens a path itself and adds length-prefixed strings.
#pragma once
#include "platform/FileIO.h"
#include "simshared/EngineServices.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

class FileStream : public SaveStreamInterface {
public:
    FileStream() = default;
    // Takes ownership of an open stream (may be null).
    explicit FileStream(std::FILE* file) : m_file(file) {}
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    bool IsOpen() const { return m_file != nullptr; }

    // Current position; 0 without a file.
    virtual int32_t Tell();
    virtual void Seek(int32_t position);
    virtual void SeekEnd();
    virtual void Rewind();
    // One whole block: 1 when all bytes moved, else 0. Switching between reading and writing
    // without a positioning call in between starts again at the beginning of the file.
    int32_t Read(void* buffer, uint32_t bytes) override;
    int32_t Write(const void* buffer, uint32_t bytes) override;
    // Plain streams have no strings: both answer 0 and move nothing.
    virtual int32_t ReadString(std::optional<std::string>& text);
    virtual int32_t WriteString(const char* text);

protected:
    enum class LastOp { None, Read, Write };
    std::FILE* m_file = nullptr;
    LastOp m_last = LastOp::None;
};

class NamedFileStream : public FileStream {
public:
    // Opens path through the path layer. mustExist 1: the file must open for reading first.
    // A missing file is created; with mustCreate a failed creation leaves the stream closed.
    // truncate: written anew, else kept ("rb+"), falling back to read-only. A file written anew
    // is staged through the safe writer and replaces the old one when the stream is destroyed,
    // so a save that stops halfway leaves the previous one whole.
    NamedFileStream(const char* path, int truncate, int mustExist, int mustCreate);
    explicit NamedFileStream(std::FILE* file) : FileStream(file) {}
    ~NamedFileStream() override;

    const std::string& Path() const { return m_path; }

    // A signed 32-bit length L (text plus terminator, 0 for no text), then L bytes. A length
    // larger than what remains of the file is refused before anything is allocated.
    int32_t ReadString(std::optional<std::string>& text) override;
    int32_t WriteString(const char* text) override;

private:
    std::string m_path;
    std::unique_ptr<platform::SafeFileWriter> m_staged;
};
