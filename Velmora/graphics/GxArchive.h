// The archive reads of the 2D layer and the renderer (cursor bitmaps, digit glyphs, textures),
// through a reader that the program binds to its archive layer. Without one, an archive is a
// folder of loose files: archive "cursor" under the archive folder is the folder "cursor" there.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class GxArchiveReader {
public:
    virtual ~GxArchiveReader() = default;
    // The folder that archive names are taken in; null stops using a folder (the archive layer keeps
    // the text, so a later pop of the folder stack may bring it back).
    virtual void SetArchiveDirectory(const char* folder) = 0;
    virtual void PushArchiveDirectory() = 0;
    virtual void PopArchiveDirectory() = 0;
    // False (the current archive unchanged) for a null or unknown name.
    virtual bool SelectArchive(const char* name) = 0;
    // Saves the current archive and leaves none selected; PopArchive makes it current again.
    virtual void PushArchive() = 0;
    virtual void PopArchive() = 0;
    // The whole member of the current archive; false without an archive or when it is missing.
    virtual bool ReadArchiveMember(const char* name, std::vector<uint8_t>& bytes) = 0;
};

// The bound reader, or the folder reader when none is bound.
GxArchiveReader& ArchiveReader();
// Binds the program's reader (null restores the folder reader); the caller keeps it alive.
void BindArchiveReader(GxArchiveReader* reader);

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
