// The archive program against hostile folders and archives: failed creates keep the old archive,
// link loops end in an error, bombs stop at the budget, an archive never overwrites itself, and
// names reach the terminal escaped.
#include "Velmora/media/IndexArchive.h"
#include "platform/ByteIO.h"
#include "platform/FileIO.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

// Drives the built archive program as a child process and judges it by exit status, printed text
// and the bytes left on disk. Each test empties its own directories with Folder, fills them with
// Put or MakeArchive, then passes a command line to RunArchive and examines the Result it returns.
// Where an honest archive is not enough, a test parses a real index, alters the records and writes
// them back beside the unchanged group file. The expected statuses are 0 for success, 1 for a
// failed operation and 2 for a bad command line.
struct Result {
    // Stays -1 when no pipe could be made. The value worked out from waitpid is never negative, so
    // -1 cannot pass for a real result.
    int status = -1;
    std::string output; // standard output and error together
};

// Runs the program with its file size limited to fsizeLimit bytes (0: no limit).
Result RunArchive(const std::vector<std::string>& args, rlim_t fsizeLimit = 0)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        ::close(fds[0]);
        // Set in the child so the test process keeps its own limit; the limit survives execv. A
        // write past it raises SIGXFSZ, and a child killed by that would report 128 plus the
        // signal number, not the 1 that the full disk case expects.
        if (fsizeLimit) {
            rlimit r{fsizeLimit, fsizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &r);
        }
        // argv[0] is the program's own path. execv takes char* but does not change the strings,
        // hence the casts.
        std::vector<char*> argv{const_cast<char*>(ARCHIVE_TOOL)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        // execv finds the end of the list by this null. If it returns at all it has failed, and
        // the child leaves with 127 through _exit, so no exit handlers or copied stdio buffers of
        // the test process run twice.
        argv.push_back(nullptr);
        ::execv(ARCHIVE_TOOL, argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    Result r;
    char buf[4096];
    ssize_t n;
    // The parent has closed its write end by now, otherwise read would never see the end of the
    // stream. Reading comes before waitpid because a child with more output than the pipe holds
    // would block, and both would wait forever.
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        r.output.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Death by a signal becomes 128 plus its number, as a shell shows it: signal 11 gives 139,
    // which no test here takes for an orderly failure.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

std::string Folder(const std::string& name)
{
    std::string folder = std::string(VELMORA_BINARY_DIR) + "/testtmp/archive_tool/" + name;
    // Leftovers of an earlier run would spoil the checks on directory contents. Asking for a
    // parent after its child would delete the child, so tests ask for siblings such as keep/out
    // and keep/good.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// The temporary stream closes at the end of the statement, so the text is in the file before the
// next line runs.
void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<uint8_t> Bytes(const std::string& path)
{
    std::vector<uint8_t> b;
    platform::ReadWholeFile(path, b);
    return b;
}

std::set<std::string> Names(const std::string& folder)
{
    // A set sorts the names, so the comparison does not depend on the order in which the directory
    // is read.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// Text that packs poorly, so a small file size limit is reached.
std::string Noise(size_t n)
{
    std::string s(n, '\0');
    // The fixed seed gives the same bytes on each run.
    uint32_t x = 7;
    // The low bits of this generator repeat after short periods, so the top byte is taken. The
    // unsigned product wraps, which is well defined.
    for (char& c : s)
        c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    return s;
}

// An archive written through the module, members in the given order.
void MakeArchive(const std::string& base, const std::vector<std::pair<std::string, std::string>>& members)
{
    // No handle passes between the calls, so the order create, add, close matters. A failed ASSERT
    // leaves this helper, not the test that called it.
    ASSERT_TRUE(CreateArchive(base.c_str()));
    for (const auto& [name, text] : members)
        ASSERT_TRUE(AddMemoryToArchive(name.c_str(), text.data(), static_cast<uint32_t>(text.size())));
    ASSERT_TRUE(CloseArchive());
}

} // namespace

TEST(ArchiveTool, FailedCreateKeepsTheOldArchive)
{
    const std::string out = Folder("keep/out");
    const std::string good = Folder("keep/good");
    Put(good + "/map.txt", "the good archive");
    ASSERT_EQ(RunArchive({"create", out + "/pack.ndx", good}).status, 0);
    const auto oldIndex = Bytes(out + "/pack.ndx");
    const auto oldGroup = Bytes(out + "/pack.grp");
    // Two empty reads would compare equal further down, so the index is first shown to hold
    // something.
    ASSERT_FALSE(oldIndex.empty());

    struct Case {
        const char* what;
        // Puts the offending file into the source folder. The lambdas capture nothing, which lets
        // them convert to a plain function pointer.
        void (*make)(const std::string& folder);
        rlim_t fsizeLimit;
        const char* says;
    } cases[] = {
        {"a name too long", [](const std::string& f) { Put(f + "/" + std::string(85, 'n'), "x"); }, 0, "name longer"},
        {"a member too large to read",
         [](const std::string& f) {
             // resize_file needs an existing file, so an empty one is made first.
             Put(f + "/huge.bin", "");
             fs::resize_file(f + "/huge.bin", uintmax_t(300) << 20); // sparse: past the member limit
         },
         0, "cannot add huge.bin"},
        {"a full disk", [](const std::string& f) { Put(f + "/noise.bin", Noise(256 * 1024)); }, 64 * 1024, "cannot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so the offending file of the case before is gone.
        const std::string src = Folder("keep/src");
        Put(src + "/a.txt", "first member");
        c.make(src);
        Result r = RunArchive({"create", out + "/pack.ndx", src}, c.fsizeLimit);
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        EXPECT_EQ(Bytes(out + "/pack.ndx"), oldIndex);
        EXPECT_EQ(Bytes(out + "/pack.grp"), oldGroup);
        // The exact set of names also shows that no temporary file stays behind after a failure.
        EXPECT_EQ(Names(out), (std::set<std::string>{"pack.grp", "pack.ndx"}));
    }
}

TEST(ArchiveTool, LinkLoopsEndInAnErrorAndLinksStayInside)
{
    const std::string src = Folder("loops/src");
    const std::string out = Folder("loops/out");
    Put(src + "/a.txt", "a");
    // Lies in loops, one level above src, so the link ../secret.txt made below resolves to a real
    // file outside the packed folder.
    Put(std::string(VELMORA_BINARY_DIR) + "/testtmp/archive_tool/loops/secret.txt", "outside");
    fs::create_symlink("../secret.txt", src + "/secret.txt");
    fs::create_symlink("a.txt", src + "/alias.txt");
    Result inside = RunArchive({"create", out + "/fine.ndx", src});
    // A link that leads outside is reported and left out, but it does not fail the create.
    EXPECT_EQ(inside.status, 0) << inside.output;
    EXPECT_NE(inside.output.find("secret.txt: a link out of the folder"), std::string::npos) << inside.output;
    Result listed = RunArchive({"list", out + "/fine.ndx"});
    EXPECT_NE(listed.output.find("alias.txt"), std::string::npos);
    EXPECT_EQ(listed.output.find("secret"), std::string::npos) << listed.output;

    // The two links name each other, so neither ever resolves to a file.
    fs::create_symlink("loop2", src + "/loop1");
    fs::create_symlink("loop1", src + "/loop2");
    Result looped = RunArchive({"create", out + "/loop.ndx", src});
    EXPECT_EQ(looped.status, 1) << looped.output;
    EXPECT_NE(looped.output.find("loop1: a loop of links"), std::string::npos) << looped.output;
    EXPECT_FALSE(fs::exists(out + "/loop.ndx"));
}

TEST(ArchiveTool, ABombStopsAtTheBudget)
{
    // One packed range of 1 MiB of zeros, named by 100 records.
    const std::string folder = Folder("bomb");
    const std::string base = folder + "/bomb";
    MakeArchive(base, {{"m000", std::string(1 << 20, '\0')}});
    auto index = Bytes(base + ".ndx");
    std::vector<ArchiveIndexRecord> records = ParseArchiveIndex(index.data(), index.size());
    ASSERT_EQ(records.size(), 1u);
    platform::ByteWriter w;
    for (int i = 0; i < 100; ++i) {
        // The whole record is copied and only the name changes, so m000 to m099 all refer to the
        // same packed data in the group file.
        ArchiveIndexRecord r = records[0];
        char name[16];
        std::snprintf(name, sizeof name, "m%03d", i);
        r.name = name;
        WriteArchiveIndexRecord(w, r);
    }
    ASSERT_TRUE(platform::WriteWholeFileAtomic(base + ".ndx", w.Bytes().data(), w.Size()));
    const uint64_t archiveBytes = fs::file_size(base + ".ndx") + fs::file_size(base + ".grp");

    auto writtenIn = [](const std::string& dir) {
        uint64_t total = 0;
        for (const auto& e : fs::directory_iterator(dir))
            total += fs::file_size(e.path());
        return total;
    };
    Result r = RunArchive({"extract", base + ".ndx", folder + "/out"});
    EXPECT_EQ(r.status, 1) << r.output;
    const uint64_t budget = platform::DefaultExtractionBudget().total;
    // With a budget of 100 MiB or more the extraction would rightly finish, and the checks around
    // this line would mean nothing.
    ASSERT_LT(budget, uint64_t(100) << 20) << "the bomb must pass the default budget";
    EXPECT_NE(r.output.find("budget of " + std::to_string(budget) + " bytes"), std::string::npos) << r.output;
    EXPECT_LE(writtenIn(folder + "/out"), budget);
    // 100 MiB is 104857600 bytes, so the two archive files together must stay below 1638400.
    EXPECT_GT(uint64_t(100) << 20, archiveBytes * 64) << "the bomb is small";

    Result raised = RunArchive({"extract", "--max-bytes", std::to_string(3u << 20), base + ".ndx", folder + "/more"});
    EXPECT_EQ(raised.status, 1) << raised.output;
    // The limit of 3145728 bytes holds exactly three members of 1 MiB; the fourth would pass it
    // and leaves nothing behind.
    EXPECT_EQ(writtenIn(folder + "/more"), uint64_t(3) << 20);
    EXPECT_EQ(RunArchive({"extract", "--max-bytes", "lots", base + ".ndx", folder + "/more"}).status, 2);
}

// Flat 24-bit pictures of the screen, as the brief packages hold: they pack about 100:1.
std::string FlatPicture(int seed)
{
    std::string s(800 * 600 * 3 + 54, static_cast<char>(seed));
    // Seed 0 alters rows 0, 37, 74 and so on to 592, which is 17 of the 600; the remaining bytes
    // keep one value and pack very well.
    for (size_t row = 0; row < 600; row += 37 + static_cast<size_t>(seed))
        for (size_t x = 0; x < 800 * 3; ++x)
            s[54 + row * 2400 + x] = static_cast<char>(x * 7 + row);
    return s;
}

TEST(ArchiveTool, PicturesAsTheInstallPacksThemFitTheDefaultBudgetAGigabyteDoesNot)
{
    const std::string folder = Folder("pictures");
    std::vector<std::pair<std::string, std::string>> members;
    for (int i = 0; i < 8; ++i)
        members.push_back({"slide" + std::to_string(i) + ".bmp", FlatPicture(i)});
    MakeArchive(folder + "/brief", members);
    const uint64_t archiveBytes = fs::file_size(folder + "/brief.ndx") + fs::file_size(folder + "/brief.grp");
    // Eight pictures of 1440054 bytes make 11520432, so the archive must be smaller than 180007
    // bytes. The extraction that follows shows that such a ratio alone is no reason to refuse.
    ASSERT_GT(8 * members[0].second.size(), archiveBytes * 64) << "packs better than 64:1";
    const Result r = RunArchive({"extract", folder + "/brief.ndx", folder + "/out"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Names(folder + "/out").size(), 8u);

    // The same pictures named over and over up to a gigabyte: stopped at the budget.
    auto index = Bytes(folder + "/brief.ndx");
    const std::vector<ArchiveIndexRecord> records = ParseArchiveIndex(index.data(), index.size());
    ASSERT_EQ(records.size(), 8u);
    platform::ByteWriter w;
    uint64_t named = 0;
    // At 1440054 bytes a record, 746 records are needed to reach 1073741824, named b0000 to b0745.
    for (int i = 0; named < (uint64_t(1) << 30); ++i) {
        ArchiveIndexRecord copy = records[static_cast<size_t>(i) % 8];
        char name[16];
        std::snprintf(name, sizeof name, "b%04d", i);
        copy.name = name;
        named += copy.unpackedSize;
        WriteArchiveIndexRecord(w, copy);
    }
    ASSERT_TRUE(platform::WriteWholeFileAtomic(folder + "/brief.ndx", w.Bytes().data(), w.Size()));
    const Result bomb = RunArchive({"extract", folder + "/brief.ndx", folder + "/bomb"});
    EXPECT_EQ(bomb.status, 1) << bomb.output;
    uint64_t written = 0;
    for (const auto& e : fs::directory_iterator(folder + "/bomb"))
        written += fs::file_size(e.path());
    EXPECT_LE(written, platform::DefaultExtractionBudget().total);

    // One member that names a gigabyte by itself: nothing of it is written.
    ArchiveIndexRecord huge = records[0];
    // Only the stated size changes; the packed data is still that of the first picture. The
    // refusal therefore has to come from the index, before any output.
    huge.unpackedSize = 1u << 30;
    platform::ByteWriter one;
    WriteArchiveIndexRecord(one, huge);
    ASSERT_TRUE(platform::WriteWholeFileAtomic(folder + "/brief.ndx", one.Bytes().data(), one.Size()));
    const Result single = RunArchive({"extract", folder + "/brief.ndx", folder + "/single"});
    EXPECT_EQ(single.status, 1) << single.output;
    EXPECT_NE(single.output.find("for one member"), std::string::npos) << single.output;
    // directory_iterator throws on a missing folder, so this also needs the program to have
    // created the output folder.
    EXPECT_TRUE(Names(folder + "/single").empty());
}

TEST(ArchiveTool, ExtractingIntoItsOwnFolderNeverOverwritesItself)
{
    const std::string folder = Folder("self");
    // PACK.GRP differs from pack.grp in case alone, so the refusal must ignore case even where the
    // file system does not.
    MakeArchive(folder + "/pack", {{"PACK.GRP", "not the group"}, {"other.txt", "other"}, {"pack.ndx", "not the index"}});
    const auto index = Bytes(folder + "/pack.ndx");
    const auto group = Bytes(folder + "/pack.grp");
    Result r = RunArchive({"extract", folder + "/pack.ndx", folder});
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("PACK.GRP: would overwrite the archive itself"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("pack.ndx: would overwrite the archive itself"), std::string::npos) << r.output;
    EXPECT_EQ(Bytes(folder + "/pack.ndx"), index);
    EXPECT_EQ(Bytes(folder + "/pack.grp"), group);
    // Refusing two members sets the status to 1 but does not stop the extraction of the third.
    EXPECT_EQ(Bytes(folder + "/other.txt"), std::vector<uint8_t>({'o', 't', 'h', 'e', 'r'}));
    EXPECT_EQ(RunArchive({"cat", folder + "/pack.ndx", "other.txt"}).output, "other");
}

TEST(ArchiveTool, NamesReachTheTerminalEscaped)
{
    const std::string folder = Folder("names");
    MakeArchive(folder + "/odd", {{"esc\x1b[31mred", "a"}, {"new\nline", "b"}});
    Result r = RunArchive({"list", folder + "/odd.ndx"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("esc\\x1B[31mred"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("new\\x0Aline"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find('\x1b'), std::string::npos);
    // Two members give two lines; a raw line break in the second name would make it three.
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 2);
    // The name comes from the command line here, not from an archive, and must be escaped in the
    // error message as well.
    Result missing = RunArchive({"cat", folder + "/odd.ndx", "gone\x1b[2J"});
    EXPECT_NE(missing.output.find("gone\\x1B[2J"), std::string::npos) << missing.output;
}
