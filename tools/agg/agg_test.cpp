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
    // Each command that changes an archive, run on these bytes, fails with the reason and
    // leaves them as they were.
    void ExpectWritersRefused(const std::string& bytes, const std::string& reason) const
    {
        const std::string input = File("new", "new member");
        const std::vector<std::vector<std::string>> writers = {
            {"add", archive, input}, {"add", archive, input, "--as", "alpha"}, {"rename", archive, "alpha", "omega"}, {"delete", archive, "alpha"}};
        for (const std::vector<std::string>& command : writers) {
            SetBytes(bytes);
            const ProgramResult r = Agg(command);
            EXPECT_EQ(r.status, 1) << command[0] << ": " << r.out;
            EXPECT_NE(r.out.find(reason), std::string::npos) << r.out;
            EXPECT_TRUE(Bytes() == bytes) << command[0] << " changed the archive";
        }
    }
    void SetBytes(const std::string& bytes) const { std::ofstream(archive, std::ios::binary) << bytes; }
    std::string dir, archive;
};

uint32_t U32(const std::string& b, size_t at)
{
    return uint8_t(b[at]) | uint8_t(b[at + 1]) << 8 | uint8_t(b[at + 2]) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

void Put32(std::string& b, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[at + k] = static_cast<char>(v >> (8 * k));
}

// Where the fields of an archive written by agg stand: the directory's first block holds the
// whole directory.
struct Layout {
    uint32_t freeHead, directoryHead;
    std::vector<size_t> entries; // the position of each directory entry, in name order
};

Layout Read(const std::string& b)
{
    Layout l{U32(b, 20), U32(b, 24), {}};
    size_t at = l.directoryHead + 12 + 4;
    for (uint32_t i = 0; i < U32(b, l.directoryHead + 12); ++i) {
        l.entries.push_back(at);
        at += 24 + U32(b, at);
    }
    return l;
}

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

TEST_F(AggTool, ADirectoryThatDoesNotReadWholeIsAnErrorForEveryCommand)
{
    const std::vector<std::pair<std::string, std::string>> members = {{"alpha", "first"}, {"bravo", "second"}, {"charlie", "third"}};
    Make(members);
    const std::string good = Bytes();
    const Layout l = Read(good);
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"a directory chain that loops", l.directoryHead, l.directoryHead},
        {"a count past the entries", l.directoryHead + 12, 4},
        {"an entry ending the list early", l.entries[1], 0},
        {"a directory head past the file", 24, 0x7FFFFFF0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good;
        Put32(bytes, c.at, c.value);
        ExpectWritersRefused(bytes, "directory");
        for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
                 {"list", archive}, {"cat", archive, "alpha"}, {"extract", archive, dir + "/out"}}) {
            const ProgramResult r = Agg(command);
            EXPECT_EQ(r.status, 1) << command[0] << ": " << r.out;
            EXPECT_NE(r.out.find("directory"), std::string::npos) << r.out;
        }
    }
}

TEST_F(AggTool, ChainsThatShareBlocksOrLeaveTheFileAreNeverWritten)
{
    const std::vector<std::pair<std::string, std::string>> members = {
        {"alpha", "first"}, {"bravo", std::string(5000, 'b')}, {"charlie", "third"}, {"delta", "fourth"}};
    Make(members);
    ASSERT_EQ(Agg({"delete", archive, "charlie"}).status, 0); // its block goes to the free list
    const std::string good = Bytes();
    const Layout l = Read(good);
    ASSERT_NE(l.freeHead, 0u);
    ASSERT_EQ(l.entries.size(), 3u);
    const uint32_t alpha = U32(good, l.entries[0] + 20), bravo = U32(good, l.entries[1] + 20);
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"a free list that starts at a member's block", 20, alpha},
        {"a member chain that starts at the directory", l.entries[2] + 20, l.directoryHead},
        {"two members sharing a block", l.entries[2] + 20, alpha},
        {"a member chain that goes on into another", bravo, alpha},
        {"a free block inside a member's", l.freeHead, bravo + 100},
        {"a member block past the file", alpha + 8, 0x7FFF0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good;
        Put32(bytes, c.at, c.value);
        ExpectWritersRefused(bytes, "not written");
    }
}

TEST_F(AggTool, AReadOnlyArchiveIsNeverChanged)
{
    const std::vector<std::pair<std::string, std::string>> members = {{"alpha", "first"}, {"bravo", "second"}};
    Make(members);
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(archive, readOnly);
    ExpectWritersRefused(Bytes(), "read-only");
    EXPECT_EQ(fs::status(archive).permissions() & fs::perms::all, readOnly);
    ExpectMembers(members);
}

TEST_F(AggTool, ExtractingBesideTheArchiveNeverReplacesIt)
{
    for (const char* name : {"brief.agg", "BRIEF.AGG"}) {
        SCOPED_TRACE(name);
        fs::remove(archive);
        Make({{name, "a member named like its archive"}, {"other.txt", "other"}});
        const std::string before = Bytes();
        const ProgramResult r = Agg({"extract", archive, dir});
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find("would overwrite the archive itself"), std::string::npos) << r.out;
        EXPECT_TRUE(Bytes() == before);
        EXPECT_EQ(Contents(dir + "/other.txt"), "other");
    }
}

TEST_F(AggTool, NamesThatAreNotPlainAreRefusedAndListedEscaped)
{
    Make({{"slides\\brief.txt", "kept"}, {"xAy", "escape"}});
    const std::string before = Bytes();
    const std::string input = File("new", "new");
    for (const char* name : {".", "..", "..\\..\\x", "a\\..\\..\\x", "C:\\x.wav", "/etc/x", "\\\\host\\x", "bell\x07", "esc\x1b[2J", "del\x7f", ""}) {
        SCOPED_TRACE(name);
        for (const std::vector<std::string>& command :
             std::vector<std::vector<std::string>>{{"add", archive, input, "--as", name}, {"rename", archive, "xAy", name}}) {
            const ProgramResult r = Agg(command);
            EXPECT_EQ(r.status, 1) << r.out;
            EXPECT_NE(r.out.find("not a plain member name"), std::string::npos) << r.out;
            EXPECT_TRUE(Bytes() == before) << command[0];
        }
    }
    // A name with an escape sequence, made in the file: it reaches the terminal escaped.
    std::string bytes = Bytes();
    bytes.replace(bytes.find("xAy"), 3, "x\x1b" "y");
    SetBytes(bytes);
    const ProgramResult r = Agg({"list", archive});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("x\\x1By\t"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

} // namespace
