// briefpack pack over a package that stands already: a target the safe writer refuses, or a disk
// that fills, ends with status 1 and the file named, and the old package stays whole, all three
// files of it.
#include <gtest/gtest.h>

#include <fstream>

#include "tools/ToolTesting.h"

namespace fs = std::filesystem;

namespace {

// Sound that packs poorly, so a small file-size limit is reached.
std::string Noise(size_t n, uint32_t seed)
{
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    return s;
}

// Runs the tool as a child process on a path relative to the current folder. The archives take
// their name from the source's folder, hence Sample.ndx, Sample.grp and Sample.agg.
ProgramResult Pack(const std::string& out, rlim_t fileBytes = 0)
{
    return RunProgram({BRIEFPACK_TOOL, "pack", "Sample/briefcontents.txt", out}, ProgramLimits{fileBytes, {}, 60});
}

} // namespace

TEST(BriefpackPack, ATargetThatCannotBeWrittenKeepsTheWholeOldPackage)
{
    fs::remove_all("Sample");
    fs::create_directories("Sample");
    // Each stream here is a temporary that closes at the end of its statement, so the files are
    // complete on disk before the tool reads them.
    std::ofstream("Sample/briefcontents.txt") << "2 Sample 1 Brief\na.bmp a0.wav -1 -1 -1 0 100 420 600 150\nb.bmp b1.wav 2 0 -1 1 0 0 0 0\n";
    std::ofstream("Sample/a.bmp") << "BMa";
    std::ofstream("Sample/b.bmp") << "BMbb";
    std::ofstream("Sample/a0.wav", std::ios::binary) << Noise(40000, 1);
    std::ofstream("Sample/b1.wav", std::ios::binary) << Noise(40000, 2);
    fs::remove_all("old");
    // Everything below compares against this package, so the test stops here if it cannot be made.
    ASSERT_EQ(Pack("old").status, 0);
    // The new package differs from the old in every file.
    std::ofstream("Sample/a.bmp") << "BMaa";
    std::ofstream("Sample/a0.wav", std::ios::binary) << Noise(40000, 3);
    const char* files[] = {"Sample.ndx", "Sample.grp", "Sample.agg"};
    struct Case {
        const char* what;
        const char* file; // made special, or read-only
        // Text the tool's output must contain. The full disk case gives just the common stem, as
        // it singles out no one file.
        const char* named;
        // Passed to the child as its file-size limit. 20000 is half of one 40000-byte sound, so
        // the audio archive cannot fit.
        rlim_t fileBytes;
    } cases[] = {
        {"read-only audio", "Sample.agg", "Sample.agg", 0},
        {"audio a pipe", "Sample.agg", "Sample.agg", 0},
        {"audio a folder", "Sample.agg", "Sample.agg", 0},
        {"audio a link to nothing", "Sample.agg", "Sample.agg", 0},
        {"read-only index", "Sample.ndx", "Sample.ndx", 0},
        {"a full disk", nullptr, "Sample", 20000},
    };
    for (const Case& c : cases) {
        const std::string out = "out";
        fs::remove_all(out);
        fs::create_directories(out);
        for (const char* f : files)
            fs::copy_file(fs::path("old") / f, fs::path(out) / f);
        // Stays empty for the full disk case, so no file is skipped in the comparison below.
        const fs::path special = c.file ? fs::path(out) / c.file : fs::path();
        // Words in the case's name choose the set-up and the later checks, so renaming a case can
        // change what it tests.
        const std::string kind = c.what;
        if (kind.find("read-only") != std::string::npos)
            fs::permissions(special, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        else if (kind.find("pipe") != std::string::npos)
            fs::remove(special), ::mkfifo(special.c_str(), 0600);
        else if (kind.find("folder") != std::string::npos)
            fs::remove(special), fs::create_directory(special);
        else if (kind.find("link") != std::string::npos)
            fs::remove(special), fs::create_symlink("nowhere.agg", special);
        const ProgramResult r = Pack(out, c.fileBytes);
        EXPECT_EQ(r.status, 1) << c.what << "\n" << r.out;
        EXPECT_NE(r.out.find(c.named), std::string::npos) << c.what << "\n" << r.out;
        for (const char* f : files) {
            const fs::path path = fs::path(out) / f;
            // symlink_status looks at the link itself, not its target. A pipe, folder or link has
            // no old bytes to compare, and opening a pipe to read could block; read-only files are
            // still regular and are compared.
            if (path == special && !fs::is_regular_file(fs::symlink_status(path)))
                continue;
            EXPECT_EQ(ReadFileBytes(path.string()), ReadFileBytes((fs::path("old") / f).string())) << c.what << ": " << f << " changed";
        }
        // The obstacle must still be what it was, not replaced by a regular file.
        if (c.file && kind.find("pipe") != std::string::npos)
            EXPECT_TRUE(fs::is_fifo(fs::symlink_status(special))) << c.what;
        if (c.file && kind.find("folder") != std::string::npos)
            EXPECT_TRUE(fs::is_directory(fs::symlink_status(special))) << c.what;
        if (c.file && kind.find("link") != std::string::npos)
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(special))) << c.what;
        // Nothing staged is left behind.
        for (const auto& e : fs::directory_iterator(out))
            EXPECT_NE(e.path().filename().string()[0], '.') << c.what << ": " << e.path();
        // Links are left out because setting permissions follows them, and this one's target does
        // not exist.
        if (!special.empty() && fs::exists(fs::symlink_status(special)) && !fs::is_symlink(fs::symlink_status(special)))
            fs::permissions(special, fs::perms::owner_all);
    }
    // The same pack over a plain old package replaces all three files.
    fs::remove_all("out");
    fs::create_directories("out");
    for (const char* f : files)
        fs::copy_file(fs::path("old") / f, fs::path("out") / f);
    // Shows that the failures above came from the obstacles and not from the new package itself.
    ASSERT_EQ(Pack("out").status, 0);
    for (const char* f : files)
        EXPECT_NE(ReadFileBytes((fs::path("out") / f).string()), ReadFileBytes((fs::path("old") / f).string())) << f;
}
