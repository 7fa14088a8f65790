// The loose-folder archive reader.
#include "Velmora/graphics/GxArchive.h"

#include "platform/ByteIO.h"
#include "platform/Paths.h"

namespace {
// Members larger than this are not images; refusing them bounds the memory a bad folder can take.
constexpr size_t kMaxMemberBytes = size_t(256) << 20;
} // namespace

void FolderArchiveReader::SetArchiveDirectory(const char* folder) { m_directory = folder ? folder : ""; }

void FolderArchiveReader::PushArchiveDirectory()
{
    if (m_directoryStack.size() < kStackDepth)
        m_directoryStack.push_back(m_directory);
}

void FolderArchiveReader::PopArchiveDirectory()
{
    if (m_directoryStack.empty())
        return;
    m_directory = m_directoryStack.back();
    m_directoryStack.pop_back();
}

bool FolderArchiveReader::SelectArchive(const char* name)
{
    // A null name or one with path parts is refused before any path is built. m_current is written
    // only once the folder has been found, so a failed select leaves the earlier archive current.
    if (!name || !platform::IsBareName(name))
        return false;
    auto folder = platform::ResolvePath(platform::JoinPath(m_directory, name));
    if (!folder || !platform::FolderExists(*folder))
        return false;
    m_current = *folder;
    return true;
}

void FolderArchiveReader::PushArchive()
{
    if (m_archiveStack.size() < kStackDepth)
        m_archiveStack.push_back(m_current);
    // After a push no archive is selected, so ReadArchiveMember fails until the next SelectArchive
    // or until PopArchive brings the saved folder back.
    m_current.clear();
}

void FolderArchiveReader::PopArchive()
{
    if (m_archiveStack.empty())
        return;
    m_current = m_archiveStack.back();
    m_archiveStack.pop_back();
}

bool FolderArchiveReader::ReadArchiveMember(const char* name, std::vector<uint8_t>& bytes)
{
    // Emptied ahead of the checks, so a call refused here does not leave an earlier member's bytes
    // in the caller's buffer.
    bytes.clear();
    if (m_current.empty() || !name)
        return false;
    auto path = platform::JoinBareName(m_current, name);
    if (!path)
        return false;
    return platform::ReadWholeFile(*path, bytes, kMaxMemberBytes);
}
