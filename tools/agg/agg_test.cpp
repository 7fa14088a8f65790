// The agg program against full disks, damaged archives and hostile names: the old members always
// read back whole, and a failure is reported as one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/ToolTesting.h"

namespace fs = std::filesystem;

namespace {

class AggTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::absolute("work").string();
        fs::remove_all(dir);
        fs::create_directories(dir);
        archive = dir + "/brief.agg";
    }
    ProgramResult Agg(const std::vector<std::string>& args, const ProgramLimits& limits = {}) const
    {
        std::vector<std::string> all(1, AGG_TOOL);
        all.insert(all.end(), args.begin(), args.end());
        return RunProgram(all, limits);
    }
    std::string File(const std::string& name, const std::string& text) const
    {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static std::string Contents(const std::string& path)
    {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    // Adds each member under its name; the archive is made first.
    void Make(const std::vector<std::pair<std::string, std::string>>& members) const
    {
        ASSERT_EQ(Agg({"create", archive}).status, 0);
        for (const auto& [name, text] : members) {
            const ProgramResult r = Agg({"add", archive, File("input", text), "--as", name});
            ASSERT_EQ(r.status, 0) << r.out;
        }
    }
    // Every member reads back as it was.
    void ExpectMembers(const std::vector<std::pair<std::string, std::string>>& members) const
    {
        for (const auto& [name, text] : members) {
            const ProgramResult r = Agg({"cat", archive, name});
            EXPECT_EQ(r.status, 0) << name.substr(0, 20) << ": " << r.out.substr(0, 200);
            EXPECT_TRUE(r.out == text) << name.substr(0, 20) << " differs";
        }
    }
    std::string Bytes() const { return Contents(archive); }
    void SetBytes(const std::string& bytes) const { std::ofstream(archive, std::ios::binary) << bytes; }
    std::string dir, archive;
};

TEST_F(AggTool, AFullDiskWhileTheDirectoryGrowsFailsAndKeepsEveryMember)
{
    // Three long names fill most of the directory's first block: the fourth entry needs a second.
    std::vector<std::pair<std::string, std::string>> members;
    for (char c : {'a', 'b', 'c'}) {
        members.emplace_back();
        members.back().first.assign(3991, c);
        members.back().second.assign(100, c);
    }
    Make(members);
    const auto size = fs::file_size(archive);
    const ProgramResult r = Agg({"add", archive, File("new", "new"), "--as", "new"}, {size + 4096, {}});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("agg: "), std::string::npos) << r.out;
    ExpectMembers(members);
}

} // namespace
