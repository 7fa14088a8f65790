// Test double of the graphics services' archives: members come from a function, and the archive
// and folder operations do nothing.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dibutils/GxServices.h"

class FakeArchiveReader final : public GxArchiveReader {
public:
    using Members = std::function<bool(const std::string& name, std::vector<uint8_t>& bytes)>;
    explicit FakeArchiveReader(Members members) : m_members(std::move(members)) {}

    void SetArchiveDirectory(const char*) override {}
    void PushArchiveDirectory() override {}
    void PopArchiveDirectory() override {}
    bool SelectArchive(const char* name) override { return name != nullptr; }
    void PushArchive() override {}
    void PopArchive() override {}
    bool ReadArchiveMember(const char* name, std::vector<uint8_t>& bytes) override { return name && m_members(name, bytes); }

private:
    Members m_members;
};
