// The archive reader the 2D layer falls back on when its services name none: an archive is a
// folder of loose files, archive "cursor" under the archive folder is the folder "cursor" there.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dibutils/GxServices.h"

class FolderArchiveReader final : public GxArchiveReader {
public:
    void SetArchiveDirectory(const char* folder) override;
    void PushArchiveDirectory() override;
    void PopArchiveDirectory() override;
    bool SelectArchive(const char* name) override;
    void PushArchive() override;
    void PopArchive() override;
    bool ReadArchiveMember(const char* name, std::vector<uint8_t>& bytes) override;
    const std::string& CurrentArchive() const { return m_current; }

private:
    static constexpr size_t kStackDepth = 32;
    std::string m_directory;
    std::vector<std::string> m_directoryStack;
    std::string m_current; // the archive's folder; empty when none is selected
    std::vector<std::string> m_archiveStack;
};
