// The safe writer: links, odd targets, failures midway, and files that belong together.
#include "platform/FileIO.h"
#include "platform/FileLimitTesting.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Runs the whole-file writer against a real folder tree under the system's temporary directory and
// judges it by what is left on disk. Fixture tests start from out/target holding "old contents"
// and elsewhere/victim holding "victim", then look at contents, modes, links and the names in
// out/. The victim shows whether a write went through a link, and an extra name gives away a stray
// temporary file. Running out of room is played in a forked child, whose verdict comes back as its
// exit status. The last test needs no folder and checks the default extraction budget alone.
class SafeWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps two runs at the same time apart; tests in one process share the
        // path, so leftovers are cleared before the tree is built.
        root = fs::temp_directory_path() / ("velmora_safewriter_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "out");
        fs::create_directories(root / "elsewhere");
        Put(root / "elsewhere" / "victim", "victim");
        Put(root / "out" / "target", "old contents");
    }
    void TearDown() override
    {
        ::chmod((root / "out").c_str(), 0755);
        fs::remove_all(root);
    }
    static void Put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    static std::string Get(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The names in out/: no temporary file may stay behind.
    std::set<std::string> Names() const
    {
        // The iterator gives entries in no set order and lists dot files and links too; the set
        // makes the names comparable.
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(root / "out"))
            names.insert(e.path().filename().string());
        return names;
    }
    std::string Out(const std::string& name) const { return (root / "out" / name).string(); }
    fs::path root;
};

bool Write(const std::string& path, const std::string& text, std::string* error = nullptr)
{
    return WriteWholeFileAtomic(path, text.data(), text.size(), false, error);
}

} // namespace

TEST_F(SafeWriterTest, PlantedLinksUnderTemporaryNamesAreNeverFollowed)
{
    // Links under every name an earlier writer used, and under guesses of the present one.
    std::vector<std::string> planted;
    for (int n = 0; n < 20; ++n)
        planted.push_back("target.tmp" + std::to_string(::getpid()) + "-" + std::to_string(n));
    for (const char* guess : {".target.XXXXXX", ".target.000000", "target.tmp", ".target.tmp"})
        planted.push_back(guess);
    for (const std::string& name : planted)
        fs::create_symlink(root / "elsewhere" / "victim", root / "out" / name);
    // 24 links and the target make 25 names; equality at the end shows that no link was removed
    // and no temporary file stayed.
    std::set<std::string> before = Names();
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(Write(Out("target"), "new " + std::to_string(i)));
    EXPECT_EQ(Get(root / "out" / "target"), "new 19");
    EXPECT_EQ(Get(root / "elsewhere" / "victim"), "victim");
    EXPECT_EQ(Names(), before);
}

TEST_F(SafeWriterTest, ALinkIsWrittenThroughToItsFile)
{
    // A relative link is read from its own folder, out/, not from the working directory, so the
    // writer has to resolve it that way to reach the victim.
    fs::create_symlink("../elsewhere/victim", root / "out" / "relative");
    fs::create_symlink(root / "out" / "relative", root / "out" / "chain");
    ASSERT_TRUE(Write(Out("chain"), "through two links"));
    EXPECT_TRUE(fs::is_symlink(root / "out" / "chain"));
    EXPECT_TRUE(fs::is_symlink(root / "out" / "relative"));
    EXPECT_EQ(Get(root / "elsewhere" / "victim"), "through two links");
    EXPECT_EQ(Names(), (std::set<std::string>{"chain", "relative", "target"}));
}

TEST_F(SafeWriterTest, TargetsThatAreNotWritableFilesAreRefusedAndKept)
{
    ASSERT_EQ(::mkfifo(Out("pipe").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", root / "out" / "null");
    fs::create_symlink(root / "out" / "pipe", root / "out" / "topipe");
    fs::create_directories(root / "out" / "folder");
    fs::create_symlink(root / "elsewhere" / "absent", root / "out" / "dangling");
    Put(root / "out" / "readonly", "keep me");
    ::chmod(Out("readonly").c_str(), 0444);
    struct Case {
        const char* name;
        const char* reason;
    } cases[] = {
        {"pipe", "not a regular file"},       {"null", "not a regular file"},
        {"topipe", "not a regular file"},     {"folder", "not a regular file"},
        {"dangling", "link to a missing file"}, {"readonly", "read-only"},
    };
    std::set<std::string> before = Names();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct stat was;
        // lstat looks at the entry itself, not at what it names, so a link replaced by a regular
        // file would show as a changed inode or mode.
        ASSERT_EQ(::lstat(Out(c.name).c_str(), &was), 0);
        std::string error;
        EXPECT_FALSE(Write(Out(c.name), "replacement", &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        struct stat now;
        ASSERT_EQ(::lstat(Out(c.name).c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, was.st_ino);
        EXPECT_EQ(now.st_mode, was.st_mode);
    }
    EXPECT_EQ(Get(root / "out" / "readonly"), "keep me");
    EXPECT_FALSE(fs::exists(root / "elsewhere" / "absent"));
    EXPECT_EQ(Names(), before);
}

TEST_F(SafeWriterTest, AWriteFailingMidwayLeavesTheOldFile)
{
    const std::string big(256 * 1024, 'x');
    const std::string target = Out("target");
    // The 262,144 bytes cannot fit under the 4,096-byte limit. The check is returned as a bool
    // because a failed expectation in the child would not reach the parent's test result; 0 means
    // the lambda answered true.
    EXPECT_EQ(InChildWithFileLimit(4096, [&] {
        std::string error;
        return !Write(target, big, &error) && error.find("cannot be written") != std::string::npos;
    }), 0);
    EXPECT_EQ(Get(root / "out" / "target"), "old contents");
    EXPECT_EQ(Names(), (std::set<std::string>{"target"}));
}

TEST_F(SafeWriterTest, FilesCommittedTogetherAreReplacedTogetherOrNotAtAll)
{
    Put(root / "out" / "small", "old small");
    const std::string small = Out("small"), target = Out("target");
    EXPECT_EQ(InChildWithFileLimit(4096, [&] {
        // Both writers are local to the lambda, so their destructors remove the temporary files
        // before the child ends with _exit, which runs no destructors itself.
        SafeFileWriter a, b;
        if (!a.Open(small) || !b.Open(target))
            return false;
        // Nine bytes fit under the limit and 65,536 do not, so a can finish while b cannot. The
        // results of Write go unread, since a failure sticks until the commit reports it.
        a.Write("new small", 9);
        std::string big(64 * 1024, 'y');
        b.Write(big.data(), big.size());
        return !CommitTogether({&a, &b});
    }), 0);
    EXPECT_EQ(Get(root / "out" / "small"), "old small");
    EXPECT_EQ(Get(root / "out" / "target"), "old contents");
    EXPECT_EQ(Names(), (std::set<std::string>{"small", "target"}));

    // The second rename fails (its target turned into a folder meanwhile): the first is put back.
    {
        SafeFileWriter a, b, c;
        ASSERT_TRUE(a.Open(small));
        ASSERT_TRUE(c.Open(Out("fresh")));
        // b must be opened while its target is still a regular file, as Open refuses a folder; the
        // swap below then makes its rename fail.
        ASSERT_TRUE(b.Open(target));
        a.Write("new small", 9);
        c.Write("new fresh", 9);
        b.Write("new target", 10);
        fs::remove(root / "out" / "target");
        fs::create_directories(root / "out" / "target" / "inside");
        std::string error;
        // With b last, a publish in list order has replaced small and created fresh by the time
        // the rename fails. Undoing takes two forms: old contents restored for one, the file
        // removed for the other.
        EXPECT_FALSE(CommitTogether({&a, &c, &b}, &error));
        EXPECT_NE(error.find("cannot be replaced"), std::string::npos) << error;
    }
    EXPECT_EQ(Get(root / "out" / "small"), "old small");
    EXPECT_FALSE(fs::exists(root / "out" / "fresh")); // it was not there before
    EXPECT_EQ(Names(), (std::set<std::string>{"small", "target"}));
    fs::remove_all(root / "out" / "target");
    Put(root / "out" / "target", "old contents");

    SafeFileWriter a, b;
    ASSERT_TRUE(a.Open(small));
    ASSERT_TRUE(b.Open(target));
    a.Write("new small", 9);
    b.Write("new target", 10);
    ASSERT_TRUE(CommitTogether({&a, &b}));
    EXPECT_EQ(Get(root / "out" / "small"), "new small");
    EXPECT_EQ(Get(root / "out" / "target"), "new target");
    EXPECT_EQ(Names(), (std::set<std::string>{"small", "target"}));
}

TEST_F(SafeWriterTest, AnUnfinishedWriterLeavesNothing)
{
    {
        SafeFileWriter w;
        ASSERT_TRUE(w.Open(Out("target")));
        w.Write("half", 4);
    }
    EXPECT_EQ(Get(root / "out" / "target"), "old contents");
    EXPECT_EQ(Names(), (std::set<std::string>{"target"}));
}

TEST_F(SafeWriterTest, ModesOfNewAndExistingFiles)
{
    auto mode = [&](const char* name) {
        struct stat st;
        return ::stat(Out(name).c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    ASSERT_TRUE(Write(Out("plain"), "p"));
    ASSERT_TRUE(WriteWholeFileAtomic(Out("secret"), "s", 1, /*ownerOnly=*/true));
    ::chmod(Out("target").c_str(), 0640);
    // 0640 is neither of the modes the new files get here, so finding it again shows that the old
    // file's mode was kept despite ownerOnly.
    ASSERT_TRUE(WriteWholeFileAtomic(Out("target"), "t", 1, /*ownerOnly=*/true));
    EXPECT_EQ(mode("plain"), 0644u);
    EXPECT_EQ(mode("secret"), 0600u);
    EXPECT_EQ(mode("target"), 0640u);
    std::string error;
    EXPECT_FALSE(Write(Out("missing/sub/file"), "x", &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(SafeWriterTest, NewFilesAreNeverMadeThroughALink)
{
    fs::create_symlink(root / "elsewhere" / "planted", root / "out" / "dangling");
    EXPECT_FALSE(CreateNewFile(Out("dangling")));
    EXPECT_FALSE(fs::exists(root / "elsewhere" / "planted"));
    EXPECT_FALSE(CreateNewFile(Out("target"))); // something stands there
    EXPECT_EQ(Get(root / "out" / "target"), "old contents");
    EXPECT_TRUE(CreateNewFile(Out("new")));
    EXPECT_EQ(fs::file_size(root / "out" / "new"), 0u);
}

TEST_F(SafeWriterTest, TemporariesOfAKilledWriteAreRemovedByTheNextWrite)
{
    // Left by writes killed before this program started, and one the writing of which goes on.
    const std::time_t hourAgo = std::time(nullptr) - 3600;
    auto aged = [&](const std::string& name, const std::string& text) {
        Put(root / "out" / name, text);
        const timeval times[2] = {{hourAgo, 0}, {hourAgo, 0}};
        ::lutimes(Out(name).c_str(), times);
    };
    // The first two fit in full: the target's own name, a six-character suffix and an old time.
    // The next three miss by one thing each: seven characters, another target, five characters.
    aged(".target.Ab3xY9", "killed");
    aged(".target.000000", "killed too");
    aged(".target.abcdefg", "not our pattern");
    aged(".other.Ab3xY9", "another target's");
    aged(".target.Ab3xY", "too short");
    // The suffix has six characters, but the file is new, so it may belong to a write in progress
    // and has to stay.
    Put(root / "out" / ".target.Now123", "still being written");
    fs::create_symlink(root / "elsewhere" / "victim", root / "out" / ".target.Lnk456");
    // The link itself is aged, not the victim, so a recent time cannot be what spares it; being a
    // link is the difference left.
    const timeval times[2] = {{hourAgo, 0}, {hourAgo, 0}};
    ::lutimes(Out(".target.Lnk456").c_str(), times);
    ASSERT_TRUE(Write(Out("target"), "new"));
    EXPECT_EQ(Get(root / "out" / "target"), "new");
    EXPECT_EQ(Names(), (std::set<std::string>{"target", ".target.abcdefg", ".other.Ab3xY9", ".target.Ab3xY", ".target.Now123", ".target.Lnk456"}));
    EXPECT_EQ(Get(root / "elsewhere" / "victim"), "victim");
}

TEST(ExtractionBudget, AdmitsAScreenPictureAndStopsAGigabyte)
{
    const ExtractionBudget budget = DefaultExtractionBudget();
    // 5,760,054 bytes; eight of them are 46,080,432, far below the 1,073,741,824 bytes the total
    // must stay under.
    const uint64_t picture = 1600 * 1200 * 3 + 54;
    EXPECT_GE(budget.member, picture);
    EXPECT_GE(budget.total, 8 * picture);
    EXPECT_LT(budget.total, uint64_t(1) << 30);
    EXPECT_LE(budget.member, budget.total);
}
