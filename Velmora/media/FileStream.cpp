// Binary file streams.
#include "Velmora/media/FileStream.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"

#include <cstring>
#include <vector>

// Moves raw blocks and length-prefixed strings through one C stream. Read and Write record the
// last direction in m_last and positioning calls clear it, because C needs a positioning call
// between writing and reading on the same stream. The string calls are built on the block calls
// and so follow the same rule. A file opened for truncation goes to a staged writer instead, which
// owns the stream and publishes it when the object is destroyed.
FileStream::~FileStream()
{
    if (m_file)
        std::fclose(m_file);
}

int32_t FileStream::Tell()
{
    if (!m_file)
        return 0;
    long pos = std::ftell(m_file);
    return pos < 0 ? 0 : static_cast<int32_t>(pos);
}

void FileStream::Seek(int32_t position)
{
    if (!m_file)
        return;
    std::fseek(m_file, position, SEEK_SET);
    m_last = LastOp::None;
}

void FileStream::SeekEnd()
{
    if (!m_file)
        return;
    std::fseek(m_file, 0, SEEK_END);
    m_last = LastOp::None;
}

void FileStream::Rewind()
{
    if (!m_file)
        return;
    std::rewind(m_file);
    m_last = LastOp::None;
}

int32_t FileStream::Read(void* buffer, uint32_t bytes)
{
    if (!m_file || !buffer || bytes == 0)
        return 0;
    if (m_last == LastOp::Write)
        Rewind();
    m_last = LastOp::Read;
    // The end flag is set once a read comes up short, and a seek or rewind clears it; until then
    // further reads leave the buffer alone.
    if (std::feof(m_file))
        return 0;
    return std::fread(buffer, bytes, 1, m_file) == 1 ? 1 : 0;
}

int32_t FileStream::Write(const void* buffer, uint32_t bytes)
{
    if (!m_file || !buffer || bytes == 0)
        return 0;
    if (m_last == LastOp::Read)
        Rewind();
    m_last = LastOp::Write;
    return std::fwrite(buffer, bytes, 1, m_file) == 1 ? 1 : 0;
}

int32_t FileStream::ReadString(std::optional<std::string>& /*text*/) { return 0; }
int32_t FileStream::WriteString(const char* /*text*/) { return 0; }

NamedFileStream::NamedFileStream(const char* path, int truncate, int mustExist, int mustCreate) : m_path(path ? path : "")
{
    if (m_path.empty())
        return;
    std::optional<std::string> existing = platform::ResolvePath(m_path);
    if (mustExist == 1 && !existing)
        return;
    std::string actual = existing ? *existing : platform::ResolvePathForWrite(m_path);
    if (truncate) {
        m_staged = std::make_unique<platform::SafeFileWriter>();
        if (m_staged->Open(actual) && (m_file = m_staged->Stream()) != nullptr) {
            m_last = LastOp::None;
            return;
        }
        // Without a staged writer an existing file is opened for reading only, so its contents are
        // not cut off.
        m_staged.reset();
        if (existing)
            m_file = std::fopen(actual.c_str(), "rb");
        return;
    }
    // "rb+" cannot create a file, so a missing one is made first.
    if (!existing && !platform::CreateNewFile(actual) && mustCreate)
        return;
    m_file = std::fopen(actual.c_str(), truncate ? "wb+" : "rb+");
    if (!m_file)
        m_file = std::fopen(actual.c_str(), "rb");
    m_last = LastOp::None;
}

NamedFileStream::~NamedFileStream()
{
    // The base destructor runs next and would close the stream a second time if m_file still held
    // it.
    if (m_staged) {
        m_file = nullptr; // the stream belongs to the writer
        m_staged->Commit();
    }
}

int32_t NamedFileStream::WriteString(const char* text)
{
    int32_t length = text ? static_cast<int32_t>(std::strlen(text) + 1) : 0;
    uint8_t prefix[4];
    for (int i = 0; i < 4; ++i)
        prefix[i] = static_cast<uint8_t>(static_cast<uint32_t>(length) >> (8 * i));
    int32_t ok = Write(prefix, 4);
    // No text is stored as a bare zero length and answers 0, the same as a failed write; empty
    // text has length 1 and answers 1.
    if (length == 0)
        return 0;
    if (!ok)
        return 0;
    return Write(text, static_cast<uint32_t>(length));
}

int32_t NamedFileStream::ReadString(std::optional<std::string>& text)
{
    text.reset();
    uint8_t prefix[4];
    if (!Read(prefix, 4))
        return 0;
    int32_t length = static_cast<int32_t>(uint32_t(prefix[0]) | uint32_t(prefix[1]) << 8 | uint32_t(prefix[2]) << 16 |
                                          uint32_t(prefix[3]) << 24);
    if (length < 1)
        return 0;
    // The length comes from the file: never allocate more than the file still holds.
    long here = std::ftell(m_file);
    // Measures the rest by seeking to the end and back. With a length of 9 in a 6-byte file, here
    // is 4 and end is 6, so 9 > 2 is refused and the position stays just after the prefix.
    if (here < 0 || std::fseek(m_file, 0, SEEK_END) != 0)
        return 0;
    long end = std::ftell(m_file);
    std::fseek(m_file, here, SEEK_SET);
    if (end < here || static_cast<int64_t>(length) > static_cast<int64_t>(end - here))
        return 0;
    std::vector<char> bytes(static_cast<size_t>(length));
    int32_t ok = Read(bytes.data(), static_cast<uint32_t>(length));
    // The text ends at its first zero byte (a missing terminator ends it at the length).
    text = std::string(bytes.data(), strnlen(bytes.data(), bytes.size()));
    return ok;
}
