// The agg program against full disks, damaged archives and hostile names: the old members always
// read back whole, and a failure is reported as one.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "tools/ToolTesting.h"

namespace fs = std::filesystem;

namespace {

// Runs the built tools as child processes and judges them by exit status, output and the bytes
// left on disk. AggTool gives each test an emptied folder with one archive path, which Make fills
// and the Expect helpers check through further runs of agg. The damage tests find fields with
// Read, patch them with Put32 and put the result back with SetBytes. AggCuts replays the commands
// of kCuts from one saved archive, with the process killed or its file size limited at a later
// point each time. The fixture tests share the folder "work", so they cannot run side by side in
// one working directory.
class AggTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The path is made absolute so that it holds for the child processes too, and the folder
        // is cleared so that nothing from an earlier test is found.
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
    // The temporary stream closes at the end of its statement, so the text is in the file before a
    // child process is given the path. An existing file of that name is replaced.
    std::string File(const std::string& name, const std::string& text) const
    {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    static std::string Contents(const std::string& path)
    {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    // Adds each member under its name; the archive is made first.
    void Make(const std::vector<std::pair<std::string, std::string>>& members) const
    {
        // A failed ASSERT ends Make only, not the test that called it; the failure is still
        // recorded.
        ASSERT_EQ(Agg({"create", archive}).status, 0);
        for (const auto& [name, text] : members) {
            // Each member passes through the same file "input", so a test that wants its own
            // "input" must write it after Make.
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
            // Compared as a bool so that a mismatch does not print thousands of bytes; the name is
            // cut to 20 characters for the same reason.
            EXPECT_TRUE(r.out == text) << name.substr(0, 20) << " differs";
        }
    }
    std::string Bytes() const { return Contents(archive); }
    // Each command that changes an archive, run on these bytes, fails with the reason and
    // leaves them as they were.
    void ExpectWritersRefused(const std::string& bytes, const std::string& reason) const
    {
        // The commands count on a member "alpha" in the bytes: one replaces it, one renames it and
        // one deletes it. The first adds a member under the input's own name, "new".
        const std::string input = File("new", "new member");
        const std::vector<std::vector<std::string>> writers = {
            {"add", archive, input}, {"add", archive, input, "--as", "alpha"}, {"rename", archive, "alpha", "omega"}, {"delete", archive, "alpha"}};
        for (const std::vector<std::string>& command : writers) {
            // Each command starts from the same bytes, so a change made by one cannot hide in the
            // check of the next.
            SetBytes(bytes);
            const ProgramResult r = Agg(command);
            EXPECT_EQ(r.status, 1) << command[0] << ": " << r.out;
            EXPECT_NE(r.out.find(reason), std::string::npos) << r.out;
            EXPECT_TRUE(Bytes() == bytes) << command[0] << " changed the archive";
        }
    }
    // Opening truncates the file, so nothing of a longer earlier archive stays behind the new
    // bytes.
    void SetBytes(const std::string& bytes) const { std::ofstream(archive, std::ios::binary) << bytes; }
    std::string dir, archive;
};

// Reads a little-endian value: the bytes 78 56 34 12 give 0x12345678. The casts to uint8_t keep
// bytes from 0x80 up from extending their sign, and the top byte is widened to unsigned before it
// is shifted into bit 31. The four bytes from at on must exist.
uint32_t U32(const std::string& b, size_t at)
{
    return uint8_t(b[at]) | uint8_t(b[at + 1]) << 8 | uint8_t(b[at + 2]) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

// The inverse of U32: 0x0102 is stored as 02 01 00 00. It overwrites in place and never grows the
// string, so positions found by Read stay valid.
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

// Works on sound archives only: it follows the offsets in the bytes without checking them, so call
// it before patching.
Layout Read(const std::string& b)
{
    Layout l{U32(b, 20), U32(b, 24), {}};
    // The directory's block opens with 12 bytes of its own, then comes the entry count in 4 bytes,
    // then the first entry.
    size_t at = l.directoryHead + 12 + 4;
    for (uint32_t i = 0; i < U32(b, l.directoryHead + 12); ++i) {
        l.entries.push_back(at);
        // An entry is 24 fixed bytes plus as many as its first value says: with 6 there, the next
        // entry starts 30 bytes on.
        at += 24 + U32(b, at);
    }
    return l;
}

TEST_F(AggTool, AFullDiskWhileTheDirectoryGrowsFailsAndKeepsEveryMember)
{
    // Three long names fill most of the directory's first block: the fourth entry needs a second.
    std::vector<std::pair<std::string, std::string>> members;
    // Each entry takes at least 24 + 3991 = 4015 bytes, so the three together take 12045 or more.
    for (char c : {'a', 'b', 'c'}) {
        members.emplace_back();
        members.back().first.assign(3991, c);
        members.back().second.assign(100, c);
    }
    Make(members);
    const auto size = fs::file_size(archive);
    // The limit is measured from the finished archive and leaves 4096 bytes to grow. The new
    // member's three bytes are no strain on that, so it is the directory's growth that has to
    // fail.
    const ProgramResult r = Agg({"add", archive, File("new", "new"), "--as", "new"}, {size + 4096, {}});
    EXPECT_EQ(r.status, 1) << r.out;
    // The prefix shows that agg itself reported the failure and was not ended by the signal for
    // passing the file size limit.
    EXPECT_NE(r.out.find("agg: "), std::string::npos) << r.out;
    ExpectMembers(members);
}

TEST_F(AggTool, ADirectoryThatDoesNotReadWholeIsAnErrorForEveryCommand)
{
    const std::vector<std::pair<std::string, std::string>> members = {{"alpha", "first"}, {"bravo", "second"}, {"charlie", "third"}};
    Make(members);
    const std::string good = Bytes();
    const Layout l = Read(good);
    // Each case changes one 32-bit value. The directory block's first value leads to the next
    // block, so its own offset there makes a loop; the count says 4 where 3 entries stand; a
    // length of 0 in the second entry ends the list after one.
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
        // The reading commands must fail as well, because Run asks for damage before it starts any
        // command.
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
    // Head 0 would mean an empty free list, and the cases that patch the list would then test
    // nothing.
    ASSERT_NE(l.freeHead, 0u);
    ASSERT_EQ(l.entries.size(), 3u);
    // The value at offset 20 of an entry is where the member's first block stands. After the
    // delete the entries in name order are alpha, bravo and delta, so entries[2] below is delta.
    const uint32_t alpha = U32(good, l.entries[0] + 20), bravo = U32(good, l.entries[1] + 20);
    // Each case makes two chains meet or sends one past the end of the file. A block's first value
    // is its link to the next, so writing alpha at bravo's block joins the two members, and bravo
    // + 100 at the free head puts a free block inside bravo's data.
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
        // Only the writers are tried here: a write could take a block that another chain still
        // uses.
        ExpectWritersRefused(bytes, "not written");
    }
}

TEST_F(AggTool, AReadOnlyArchiveIsNeverChanged)
{
    const std::vector<std::pair<std::string, std::string>> members = {{"alpha", "first"}, {"bravo", "second"}};
    Make(members);
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(archive, readOnly);
    // When SetBytes cannot open the read-only file it leaves it alone, which does no harm here:
    // the file already holds these bytes.
    ExpectWritersRefused(Bytes(), "read-only");
    // The permission bits must be as before too, so agg may not make the file writable to get its
    // way.
    EXPECT_EQ(fs::status(archive).permissions() & fs::perms::all, readOnly);
    ExpectMembers(members);
}

TEST_F(AggTool, ExtractingBesideTheArchiveNeverReplacesIt)
{
    // Extracting into the archive's own folder puts this member on the archive's path. The second
    // spelling differs only in case and must be caught as well.
    for (const char* name : {"brief.agg", "BRIEF.AGG"}) {
        SCOPED_TRACE(name);
        // "create" refuses an existing archive, so the one from the round before has to go first.
        fs::remove(archive);
        Make({{name, "a member named like its archive"}, {"other.txt", "other"}});
        const std::string before = Bytes();
        const ProgramResult r = Agg({"extract", archive, dir});
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find("would overwrite the archive itself"), std::string::npos) << r.out;
        EXPECT_TRUE(Bytes() == before);
        // The other member still arrives: the clash is skipped and does not end the extraction.
        EXPECT_EQ(Contents(dir + "/other.txt"), "other");
    }
}

TEST_F(AggTool, NamesThatAreNotPlainAreRefusedAndListedEscaped)
{
    // "xAy" stands in for a name that agg would refuse to add; its three bytes are swapped for
    // three others below.
    Make({{"slides\\brief.txt", "kept"}, {"xAy", "escape"}});
    const std::string before = Bytes();
    const std::string input = File("new", "new");
    // The names cover climbing out, a drive, absolute and host paths, control bytes and the empty
    // name. Adding and renaming both store a new name, so both must refuse them with status 1, not
    // the 2 of a usage error.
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
    // The replacement has the same length, so the lengths and offsets in the archive still hold.
    bytes.replace(bytes.find("xAy"), 3, "x\x1b" "y");
    SetBytes(bytes);
    const ProgramResult r = Agg({"list", archive});
    EXPECT_EQ(r.status, 0) << r.out;
    // The tab after the escaped name shows that the whole name was printed before the size column.
    EXPECT_NE(r.out.find("x\\x1By\t"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

// Old members of several sizes, a free list to draw on, and the commands that change an archive.
struct CutCase {
    const char* what;
    std::vector<std::string> command; // after "agg", with @A for the archive and @F for the input
};

// Holds the starting point in two forms: old is the raw archive to put back before each run,
// before is its members by name to compare with. Comparing members rather than bytes lets an
// interrupted command leave other bytes behind as long as the members read back.
class AggCuts : public AggTool {
protected:
    void SetUp() override
    {
        AggTool::SetUp();
        // Member i has a name with 40 * i extra letters and 1500 * i + 7 bytes: member0 has 7
        // bytes, member3 has 4507 and a tail of 120 letters. kCuts spells its names by the same
        // rule, so change both together.
        for (int i = 0; i < 6; ++i)
            members.emplace_back("member" + std::to_string(i) + std::string(40 * i, 'n'), std::string(1500 * i + 7, static_cast<char>('a' + i)));
        Make(members);
        ASSERT_EQ(Agg({"add", archive, File("gone", std::string(9000, 'g'))}).status, 0);
        ASSERT_EQ(Agg({"delete", archive, "gone"}).status, 0); // blocks on the free list
        old = Bytes();
        before = Snapshot();
        // Written after Make, which uses the same file name for its own members.
        input = File("input", std::string(12000, 'z'));
    }
    // The placeholders are needed because kCuts is built before any test has its folder. Only a
    // whole argument equal to "@A" or "@F" is replaced.
    std::vector<std::string> Command(const CutCase& c) const
    {
        std::vector<std::string> out;
        for (const std::string& a : c.command)
            out.push_back(a == "@A" ? archive : a == "@F" ? input : a);
        return out;
    }
    // Every member by name, as agg extracts it.
    std::map<std::string, std::string> Snapshot() const
    {
        // The folder is cleared first, or files from an earlier state of the archive would count
        // as members of this one.
        const std::string out = dir + "/check";
        fs::remove_all(out);
        const ProgramResult r = Agg({"extract", archive, out});
        EXPECT_EQ(r.status, 0) << r.out;
        std::map<std::string, std::string> files;
        for (const auto& e : fs::directory_iterator(out))
            files[e.path().filename().string()] = Contents(e.path().string());
        return files;
    }
    // The archive holds the old members or the command's whole result, and takes a write.
    void ExpectOldOrNew(const std::map<std::string, std::string>& after, const std::string& trace) const
    {
        SCOPED_TRACE(trace);
        const auto now = Snapshot();
        // Nothing in between is accepted, such as a member missing or holding part of its new
        // data.
        EXPECT_TRUE(now == before || now == after) << now.size() << " members";
        const std::string bytes = Bytes();
        // Reading back is not enough: the archive must also accept a further write. The bytes are
        // put back afterwards so that the probe does not stay in it.
        EXPECT_EQ(Agg({"add", archive, File("probe", "probe"), "--as", "probe"}).status, 0);
        SetBytes(bytes);
    }
    std::map<std::string, std::string> before;
    std::vector<std::pair<std::string, std::string>> members;
    std::string old, input;
};

const CutCase kCuts[] = {
    {"an add", {"add", "@A", "@F", "--as", "fresh"}},
    {"a replace", {"add", "@A", "@F", "--as", "member3" + std::string(120, 'n')}},
    {"a replace by a smaller member", {"add", "@A", "@F", "--as", "member5" + std::string(200, 'n')}},
    {"a rename", {"rename", "@A", "member1" + std::string(40, 'n'), "renamed"}},
    {"a delete", {"delete", "@A", "member2" + std::string(80, 'n')}},
};

TEST_F(AggCuts, KilledAtAnyWriteTheOldMembersReadBack)
{
    for (const CutCase& c : kCuts) {
        SetBytes(old);
        // The first run is left to finish, to learn what the command's whole result looks like.
        ASSERT_EQ(Agg(Command(c)).status, 0) << c.what;
        const auto after = Snapshot();
        bool finished = false;
        // cut is the number of writes and renames let through before the kill, so each round dies
        // one step later, until the command finishes with none left to stop it.
        for (int cut = 0; cut < 2000 && !finished; ++cut) {
            SetBytes(old);
            const ProgramResult r = Agg(Command(c), {0, {"LD_PRELOAD=" KILL_AFTER_WRITES, "VELMORA_KILL_AFTER_WRITES=" + std::to_string(cut)}, 60});
            finished = r.signal == 0;
            // A round may end only in success or by the kill; a crash by another signal or a
            // reported error fails the test.
            ASSERT_TRUE(finished ? r.status == 0 : r.signal == SIGKILL) << c.what << " cut " << cut << ": " << r.out;
            if (!finished)
                ExpectOldOrNew(after, std::string(c.what) + ", killed at write " + std::to_string(cut));
        }
        // Without this, running into the bound of 2000 would pass although later writes were never
        // tried.
        EXPECT_TRUE(finished) << c.what;
    }
}

TEST_F(AggCuts, AFullDiskAtAnyBlockFailsAndTheOldMembersReadBack)
{
    for (const CutCase& c : kCuts) {
        bool finished = false;
        // The room past the old archive's size grows by 1000 bytes a round, so the limit strikes
        // at different points of the command. The loop stops at the first success.
        for (uintmax_t room = 0; room < 200000 && !finished; room += 1000) {
            SetBytes(old);
            const ProgramResult r = Agg(Command(c), {old.size() + room, {}, 60});
            finished = r.status == 0;
            const std::string trace = std::string(c.what) + " with " + std::to_string(room) + " bytes free";
            if (!finished) {
                // Unlike a kill, a full disk leaves agg alive to tell of it, so status 1 and a
                // message are required.
                EXPECT_EQ(r.status, 1) << trace << ": " << r.out;
                EXPECT_NE(r.out.find("agg: "), std::string::npos) << trace;
                ExpectOldOrNew(before, trace); // a failure changes nothing
            }
        }
        EXPECT_TRUE(finished) << c.what;
    }
}

// Every file a tool reads from outside, named as a pipe, a folder or a device: refused at once.
TEST(ToolInputs, PipesFoldersAndDevicesAreRefusedAtOnce)
{
    const std::string dir = fs::absolute("kinds").string();
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string archive = dir + "/real.agg";
    // A sound archive, so that adding an odd file to it can fail only because of that file.
    ASSERT_EQ(RunProgram({AGG_TOOL, "create", archive}).status, 0);
    // A pipe with no writer makes a plain open for reading wait, and /dev/zero never ends, so a
    // tool that simply opened and read its input would not come back by itself.
    struct Kind {
        const char* name;
        std::function<void(const std::string&)> make;
    } kinds[] = {
        {"pipe", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }},
        {"folder", [](const std::string& p) { fs::create_directories(p); }},
        {"device", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }},
    };
    struct Use {
        const char* extension;
        std::vector<std::string> command; // @ is the odd file, @name its bare name
        bool wantsFolder = false;         // a folder is what it reads there
        int status = 1;                   // its status for an unreadable input (2 where usage errors share it)
    } uses[] = {
        {".agg", {AGG_TOOL, "list", "@"}},
        {".agg", {AGG_TOOL, "cat", "@", "member"}},
        {".agg", {AGG_TOOL, "add", "@", archive}},
        {".txt", {AGG_TOOL, "add", archive, "@"}},
        {".ndx", {ARCHIVE_TOOL, "list", "@"}},
        {"", {ARCHIVE_TOOL, "create", dir + "/made.ndx", "@"}, true},
        {".wav", {SOUNDRENDER_TOOL, dir + "/out.wav", "play", "@"}},
        {".txt", {ENGINEFEED_TOOL, "@"}},
        {".ms", {MISSIONCHECK_TOOL, "@"}},
        {".txt", {ENGINERUN_TOOL, "@"}},
        {".j3d", {J3DVIEW_TOOL, "@", "--dump", dir + "/out.bmp"}},
        {".txt", {SCRIPTRUN_TOOL, "@"}},
        {".txt", {TEXTCAT_TOOL, "@", dir + "/out.cat"}},
        {".bin", {DCL_TOOL, "explode", "@", dir + "/out.bin"}},
        {".bin", {DCL_TOOL, "implode", "@", dir + "/out.bin"}},
        {".dem", {DEM_TOOL, "info", "@"}},
        {".dem", {DEM_TOOL, "sample", "@", "1", "1"}},
        {".bmp", {IMGCHECK_TOOL, "@"}},
        {".txt", {BRIEFPACK_TOOL, "pack", "@", dir + "/brief"}},
        {".ndx", {BRIEFPACK_TOOL, "select", "@name", "--folder", dir}},
        {"", {REFGEN_TOOL, "@", dir + "/book"}, true},
        {".lod", {FCMODEL_TOOL, "--lod", "@", "--seconds", "1"}},
        {"", {FCMODEL_TOOL, "--db", "@", "--seconds", "1"}, true},
        {".txt", {LOADOUT_TOOL, "make", "@", dir + "/made.lod"}},
        {".lod", {LOADOUT_TOOL, "copy", "@", dir + "/copy.lod"}},
        {".lod", {LOADOUT_TOOL, "print", "@"}},
        {".txt", {GOALEXPR_TOOL, "@"}},
        {".wve", {MOVIEPLAY_TOOL, "@"}},
        {"", {DBDUMP_TOOL, "@"}, true},
        {"", {DBGEN_TOOL, "@", dir + "/db"}, true},
        {".txt", {MISSIONGEN_TOOL, "@", dir + "/made.ms"}},
        {"", {SIMRUN_TOOL, "--mission", "Keldran.ms", "--root", "@", "--seconds", "1"}, true},
        {"", {WORLDVIEW_TOOL, "--mission", "Keldran.ms", "--root", "@", "--frames", "1"}, true},
        {".txt", {TEXGEN_TOOL, "@", dir + "/textures"}},
        {".txt", {J3DGEN_TOOL, "@", dir + "/model"}},
        {"", {REFPROBE_TOOL, "--root", "@", "book"}, true},
        {"", {OPTIONSPROBE_TOOL, "--root", "@", "print"}, true},
    };
    int n = 0;
    for (const Kind& k : kinds)
        for (const Use& u : uses) {
            // Where the tool expects a folder, a folder is proper input and there is nothing to
            // refuse.
            if (u.wantsFolder && std::string(k.name) == "folder")
                continue;
            // The running number gives each run a path of its own, such as "pipe0.agg", so one
            // made earlier is never in the way.
            const std::string odd = dir + "/" + k.name + std::to_string(n++) + u.extension;
            k.make(odd);
            std::vector<std::string> command = u.command;
            // Whole arguments are compared, so "@name" survives this line and is filled in by the
            // next.
            std::replace(command.begin(), command.end(), std::string("@"), odd);
            std::replace(command.begin(), command.end(), std::string("@name"), fs::path(odd).filename().string());
            const ProgramResult r = RunProgram(command, {0, {}, 20});
            EXPECT_EQ(r.status, u.status) << k.name << ": " << command[0] << " " << command[1] << ": " << r.out;
            // A bare status is not enough: the tool must also say something.
            EXPECT_FALSE(r.out.empty()) << k.name << ": " << command[0] << " " << command[1];
        }
}

} // namespace
