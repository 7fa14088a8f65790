/*
 * Exercises the path layer in two groups. The PathsText tests check string functions against
 * tables of inputs and expected results and need no files. The PathsTest tests build a small
 * mixed-case tree in a temporary folder and then resolve, open, create, search and list through
 * names that differ in case, separators or links. Results are compared with the real spelling on
 * disk, so these tests depend on a file system that distinguishes case.
 */
#include "platform/FileIO.h"
#include "platform/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Gives each test a fresh tree and removes it afterwards, so files and links made by one test
// cannot affect the next.
class PathsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("velmora_paths_" + std::to_string(::getpid()));
        // Clears what an aborted run with the same process id may have left, since stale files
        // would change the listings.
        fs::remove_all(root);
        fs::create_directories(root / "Disc" / "World");
        fs::create_directories(root / "LogBook");
        // The three bytes written here are the size that the FileSize check expects through a
        // link.
        std::ofstream(root / "Disc" / "World" / "VeltDEM.dem") << "dem";
        std::ofstream(root / "Disc" / "World" / "readme.TXT") << "x";
    }
    void TearDown() override { fs::remove_all(root); }
    // Joins as plain text, so backslashes and odd case in rel reach the function under test
    // unchanged.
    std::string R(const std::string& rel) const { return (root / rel).string(); }
    fs::path root;
};

} // namespace

TEST(PathsText, NormalizeAndJoin)
{
    struct Case {
        const char* a;
        const char* b;
        const char* joined;
    } cases[] = {
        {"root", "file", "root/file"},
        {"root/", "file", "root/file"},
        {"root\\sub", "a\\b.txt", "root/sub/a/b.txt"},
        {"", "file", "file"},
        {"root", "", "root"},
        {"root", "/abs", "root/abs"},
        {"a\\\\b", "c", "a/b/c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JoinPath(c.a, c.b), c.joined) << c.a << " + " << c.b;
    EXPECT_EQ(NormalizeSeparators("a\\\\b//c\\"), "a/b/c/");
    EXPECT_EQ(FileNamePart("a\\b\\c.bmp"), "c.bmp");
    EXPECT_EQ(FolderPart("a\\b\\c.bmp"), "a/b");
    // No separator means no folder part, which is reported as empty and not as ".".
    EXPECT_EQ(FolderPart("c.bmp"), "");
}

TEST(PathsText, AbsoluteNamesStandAlone)
{
    struct Case {
        const char* folder;
        const char* name;
        const char* joined;
    } cases[] = {
        {"Sfx", "ping.wav", "Sfx/ping.wav"},
        {"Sfx\\", "ping.wav", "Sfx/ping.wav"},
        {"Sfx", "C:\\x\\ping.wav", "C:/x/ping.wav"},
        {"Sfx", "\\abs.wav", "/abs.wav"},
        {"Sfx", "/abs.wav", "/abs.wav"},
        {"", "ping.wav", "ping.wav"},
        {"Sfx", "", "Sfx"},
        {"", "", ""},
        {"a\\\\b//c", "d\\e", "a/b/c/d/e"},
        // A network name has no meaning here: its leading separators collapse like any others.
        {"Sfx", "\\\\server\\share//x", "/server/share/x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JoinPathUnlessAbsolute(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
    // An empty name is not absolute, so joining it falls back to the folder alone.
    EXPECT_FALSE(IsAbsoluteName(""));
    EXPECT_FALSE(IsAbsoluteName("a/b"));
}

TEST(PathsText, AbsolutePathsStandUnderTheWorkingFolder)
{
    const std::string here = fs::current_path().string();
    // The target does not need to exist: the path is completed as text, without a lookup on disk.
    EXPECT_EQ(AbsolutePath("sample/disc"), here + "/sample/disc");
    EXPECT_EQ(AbsolutePath("sample\\disc"), here + "/sample/disc");
    EXPECT_EQ(AbsolutePath("/opt//game"), "/opt/game");
    EXPECT_EQ(AbsolutePath(""), "");
}

TEST(PathsText, BareNames)
{
    struct Case {
        const char* name;
        bool bare;
    } cases[] = {
        {"Ohio.txt", true},   {"", false},          {".", false},         {"..", false},
        {"../x", false},      {"a/b", false},       {"a\\b", false},      {"/etc/passwd", false},
        {"x..y", false},      {"C:evil", false},    {"name with space", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsBareName(c.name), c.bare) << c.name;
    // Reuses the Case struct, so the field bare holds the expected result of IsInnerName in this
    // table. "x/..y" is accepted here because only a whole ".." component is refused.
    const Case inner[] = {
        {"a.wav", true},     {"1\\a.wav", true},    {"x/..y", true},  {"", false},           {"..", false},
        {"a/../b", false},   {"a\\..\\b", false}, {"a/..", false}, {"/etc/passwd", false}, {"\\x", false},
        {"C:x.wav", false},
    };
    for (const Case& c : inner)
        EXPECT_EQ(IsInnerName(c.name), c.bare) << c.name;
    // The explicit length is needed, as a view built from the literal alone would end at the NUL
    // and test just "a".
    EXPECT_FALSE(IsInnerName(std::string_view("a\0b", 3)));
    EXPECT_EQ(JoinBareName("doctrine", "sub.txt").value_or("?"), "doctrine/sub.txt");
    EXPECT_FALSE(JoinBareName("doctrine", "..\\secret").has_value());
}

TEST_F(PathsTest, ResolvesWithoutRegardToCase)
{
    auto r = ResolvePath(R("disc\\world\\veltdem.DEM"));
    ASSERT_TRUE(r.has_value());
    // The result carries the spelling on disk for each component below the root, not the one that
    // was asked for.
    EXPECT_EQ(*r, R("Disc/World/VeltDEM.dem"));
    EXPECT_TRUE(FileExists(R("DISC/world/README.txt")));
    EXPECT_TRUE(FolderExists(R("logbook")));
    // The folder resolves, but it is not a regular file, so the two existence checks must
    // disagree.
    EXPECT_FALSE(FileExists(R("logbook")));
    EXPECT_FALSE(ResolvePath(R("disc/world/missing.dem")).has_value());
    EXPECT_FALSE(ResolvePath(R("nothere/world")).has_value());
}

TEST_F(PathsTest, PathWithANulNamesNothing)
{
    using namespace std::string_literals;
    // The s suffix builds strings that keep the NUL and what follows it. A plain literal would be
    // cut there, leaving an ordinary valid path.
    const std::string paths[] = {
        R("Disc/World/VeltDEM.dem") + "\0/elsewhere"s,
        R("Disc/World/VeltDEM.dem") + "\0"s,
        R("Disc") + "\0x/World"s,
    };
    for (const std::string& p : paths) {
        // Identifies the failing case by its length, which differs between the three paths.
        SCOPED_TRACE(p.size());
        EXPECT_FALSE(ResolvePath(p).has_value());
        EXPECT_FALSE(FileExists(p));
        EXPECT_EQ(OpenFile(p, "rb"), nullptr);
        // The part before the NUL names an existing file in the first two cases, so opening it for
        // writing would truncate that file.
        EXPECT_EQ(OpenFile(p, "wb"), nullptr);
        EXPECT_EQ(ResolvePathForWrite(p), "");
        EXPECT_FALSE(MakeFolders(p));
    }
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(ReadWholeFile(paths[1], bytes));
    EXPECT_TRUE(fs::exists(root / "Disc" / "World" / "VeltDEM.dem"));
}

TEST_F(PathsTest, ExactMatchWinsOverCaseFold)
{
    std::ofstream(root / "LogBook" / "a.log") << "upper";
    // A second folder that differs from "LogBook" just by case. Each request must reach the folder
    // spelled exactly as given, although both match without regard to case.
    fs::create_directories(root / "logbook");
    std::ofstream(root / "logbook" / "a.log") << "lower";
    EXPECT_EQ(*ResolvePath(R("logbook/a.log")), R("logbook/a.log"));
    EXPECT_EQ(*ResolvePath(R("LogBook/a.log")), R("LogBook/a.log"));
}

TEST_F(PathsTest, WritesGoIntoTheExistingFolder)
{
    // The file does not exist yet, so the folders take their spelling from disk while the last
    // component stays as written.
    EXPECT_EQ(ResolvePathForWrite(R("DISC/WORLD/new.dem")), R("Disc/World/new.dem"));
    std::FILE* f = OpenFile(R("disc\\world\\new.dem"), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("n", f);
    std::fclose(f);
    EXPECT_TRUE(fs::exists(root / "Disc" / "World" / "new.dem"));
    EXPECT_EQ(OpenFile(R("disc/world/absent.dem"), "rb"), nullptr);
    EXPECT_EQ(OpenFile(R("disc/world"), "rb"), nullptr); // a folder is not a file
    // The pipe has no writer, so a plain fopen for reading would hang the test. The null result
    // shows that the kind is checked before opening.
    ASSERT_EQ(::mkfifo(R("Disc/pipe").c_str(), 0600), 0);
    EXPECT_EQ(OpenFile(R("disc/PIPE"), "rb"), nullptr); // would block the reader forever
    // Two levels are missing, so this covers creating a parent and its child below folders found
    // under another case.
    EXPECT_TRUE(MakeFolders(R("disc/world/a/b")));
    EXPECT_TRUE(fs::is_directory(root / "Disc" / "World" / "a" / "b"));
}

TEST_F(PathsTest, FindFilesMatchesPatternsWithoutCase)
{
    std::ofstream(root / "Drovask.so") << "";
    std::ofstream(root / "Orlenta.SO") << "";
    std::ofstream(root / "notes.txt") << "";
    // Sorted by byte value, with each name in its own case. The folders made by SetUp are absent
    // because their names do not fit the pattern.
    std::vector<std::string> expected{"Drovask.so", "Orlenta.SO"};
    EXPECT_EQ(FindFiles(R("*.so")), expected);
    EXPECT_TRUE(MatchesPattern("abc.dem", "a?c.*"));
    EXPECT_TRUE(MatchesPattern("VeltICD07.dem", "velticd*.DEM"));
    // The star can grow to the end of the name without meeting a 'd', so the match must end in
    // failure instead of looping.
    EXPECT_FALSE(MatchesPattern("abc", "a*d"));
    EXPECT_TRUE(FindFiles(R("missing/*.so")).empty());
}

TEST_F(PathsTest, WholeFileRoundTrip)
{
    std::vector<uint8_t> bytes{0, 1, 2, 255};
    ASSERT_TRUE(WriteWholeFileAtomic(R("LOGBOOK/data.bin"), bytes.data(), bytes.size()));
    std::vector<uint8_t> back;
    ASSERT_TRUE(ReadWholeFile(R("logbook/DATA.bin"), back));
    EXPECT_EQ(back, bytes);
    // The file holds four bytes against a limit of three. The buffer still has the earlier
    // contents, so the next check shows that a refused read empties it.
    EXPECT_FALSE(ReadWholeFile(R("logbook/data.bin"), back, 3)); // larger than allowed
    EXPECT_TRUE(back.empty());
}

TEST_F(PathsTest, FolderWalkStaysInsideAndReportsLoops)
{
    const fs::path dir = root / "pack";
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "a.txt") << "a";
    std::ofstream(dir / "B.bmp") << "b";
    std::ofstream(dir / "sub" / "deep.txt") << "d";
    std::ofstream(root / "outside.txt") << "o";
    fs::create_symlink("a.txt", dir / "alias.txt");
    // Points into a subfolder but still inside the walked folder, so it is listed although "sub"
    // itself is not entered.
    fs::create_symlink("sub/deep.txt", dir / "deeplink.txt");
    fs::create_symlink("../outside.txt", dir / "escape.txt");
    fs::create_symlink(root / "Disc", dir / "escapefolder");
    // Two links that point at each other, so neither can be resolved and each must appear among
    // the problems.
    fs::create_symlink("loop1", dir / "loop2");
    fs::create_symlink("loop2", dir / "loop1");
    fs::create_symlink("absent", dir / "dangling");
    // Leads back to the walked folder itself. It is inside, but it is a folder, so it appears in
    // none of the three lists.
    fs::create_symlink(".", dir / "self");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);

    FolderFiles f = ListFolderFiles(dir.string());
    EXPECT_TRUE(f.opened);
    // Capitals sort before small letters in byte order, which puts "B.bmp" ahead of "a.txt".
    EXPECT_EQ(f.names, (std::vector<std::string>{"B.bmp", "a.txt", "alias.txt", "deeplink.txt"}));
    ASSERT_EQ(f.problems.size(), 2u);
    EXPECT_EQ(f.problems[0].rfind("loop1:", 0), 0u);
    EXPECT_EQ(f.problems[1].rfind("loop2:", 0), 0u);
    std::string skipped;
    // Keeps just the name before the colon, so the check does not depend on the wording of the
    // reasons.
    for (const std::string& s : f.skipped)
        skipped += s.substr(0, s.find(':')) + " ";
    EXPECT_EQ(skipped, "dangling escape.txt escapefolder pipe ");
    EXPECT_FALSE(ListFolderFiles(R("absent")).opened);
}

TEST_F(PathsTest, SameFileThroughLinksAndCase)
{
    fs::create_symlink(root / "Disc" / "World" / "VeltDEM.dem", root / "alias.dem");
    // One side goes through a link and the other through a different case. Both end at the same
    // device and inode.
    EXPECT_TRUE(IsSameFile(R("alias.dem"), R("disc/world/veltdem.DEM")));
    EXPECT_TRUE(IsSameFile(R("Disc/World/VeltDEM.dem"), R("Disc/World/VeltDEM.dem")));
    EXPECT_FALSE(IsSameFile(R("alias.dem"), R("Disc/World/readme.TXT")));
    // Identical text is not enough: without an existing file there is nothing to compare.
    EXPECT_FALSE(IsSameFile(R("absent"), R("absent")));
    // Three is the length of the link's target, not of the link itself.
    EXPECT_EQ(FileSize(R("alias.dem")), 3u);
    EXPECT_EQ(FileSize(R("Disc")), 0u);
    EXPECT_EQ(FileSize(R("absent")), 0u);
}
