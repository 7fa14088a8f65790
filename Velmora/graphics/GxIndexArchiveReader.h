// The archive reader the program binds at start-up: the 2D layer's archive reads go through the
// ".ndx"/".grp" archives of the media layer, whose current archive and stacks it shares.
#pragma once
#include "Velmora/graphics/GxArchive.h"

class GxIndexArchiveReader final : public GxArchiveReader {
public:
    void SetArchiveDirectory(const char* folder) override;
    void PushArchiveDirectory() override;
    void PopArchiveDirectory() override;
    bool SelectArchive(const char* name) override;
    void PushArchive() override;
    void PopArchive() override;
    bool ReadArchiveMember(const char* name, std::vector<uint8_t>& bytes) override;
};
