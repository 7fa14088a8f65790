// Archive members through the media-file layer: compound name forms, create and missing
// members, independent handles, delete and rename, the archive table, listings, two reading
// threads, and the shut-down.
#include "Velmora/media/AggIo.h"

#include <filesystem>
#include <thread>

#include "Velmora/media/AggArchive.h"
#include "platform/Paths.h"

using namespace platform;

namespace {

// Runs archive members through the public media calls and checks names, positions, sharing and
// listings. Each fixture test starts with an emptied folder of its own and holds "brief.agg" open
// in mode 1 through a table number. That held archive is what lets the procedure write to it,
// although its own mode is 0. The helpers write and read whole members, so most tests compare text
// or name lists.
class AggIo : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Safe to repeat for every test: once installed, another call only clears a pending
        // shut-down.
        InstallAggIoProc();
        // The mode is shared by the whole process, so a value left by another test must not carry
        // over.
        SetAggMode(0);
        dir = std::filesystem::absolute(std::string("aggio_") + ::testing::UnitTest::GetInstance()->current_test_info()->name()).string();
        // Members left by an earlier run would otherwise turn up in the listings.
        std::filesystem::remove_all(dir);
        MakeFolders(dir);
        archive = OpenAggArchive((dir + "/brief.agg").c_str(), 1);
        // A failure here skips the test body but still runs TearDown, where closing number 0 does
        // nothing.
        ASSERT_NE(archive, 0u);
    }
    void TearDown() override { CloseAggArchive(archive); }

    // Creates the member or replaces its contents. A short write and a failed close both count as
    // failure, and the close runs in either case.
    bool Write(const std::string& name, const std::string& text)
    {
        MediaFile* f = MediaOpen(name.c_str(), nullptr, kMediaWrite | kMediaCreate);
        if (!f)
            return false;
        const bool good = MediaWrite(f, text.data(), static_cast<int64_t>(text.size())) == static_cast<int64_t>(text.size());
        return MediaClose(f) == 0 && good;
    }
    std::string Read(const std::string& name)
    {
        MediaFile* f = MediaOpen(name.c_str(), nullptr, kMediaRead | kMediaAllocBuffer, 64);
        if (!f)
            return "<none>";
        std::string out;
        char piece[37];
        for (int64_t n; (n = MediaRead(f, piece, sizeof piece)) > 0;)
            out.append(piece, static_cast<size_t>(n));
        MediaClose(f);
        return out;
    }
    std::string Member(const std::string& member) { return dir + "/brief.agg+" + member; }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const AggFileEntry& e : ListAggArchive(archive, "", false))
            names.push_back(e.name);
        return names;
    }

    std::string dir;
    uint32_t archive = 0;
};

} // namespace

TEST_F(AggIo, CompoundNameFormsOpenTheSameCleanMember)
{
    ASSERT_TRUE(Write(Member("slides\\one.txt"), "first slide"));
    // The forms vary the slash direction, doubled and leading separators, and the case of the
    // archive name.
    for (const std::string& form : {dir + "/brief.agg+slides/one.txt", dir + "//brief.agg+\\slides\\\\one.txt", dir + "/BRIEF.AGG+\\slides/one.txt"})
        EXPECT_EQ(Read(form), "first slide") << form;
    // One entry, stored with a backslash, shows that the spellings did not lead to separate
    // members.
    EXPECT_EQ(Names(), std::vector<std::string>{"slides\\one.txt"});
}

TEST_F(AggIo, MissingMembersFailUntilCreatedForWriting)
{
    MediaInfo info;
    EXPECT_EQ(MediaOpen(Member("new.txt").c_str(), &info, kMediaRead), nullptr);
    EXPECT_EQ(info.error, kMediaErrCannotOpen);
    // Works because the fixture already holds this archive open for writing; the last check uses
    // an archive that is not held.
    EXPECT_TRUE(Write(Member("new.txt"), "made"));
    EXPECT_EQ(Read(Member("new.txt")), "made");
    // An archive the procedure opens itself (mode 0) is read-only.
    EXPECT_EQ(MediaOpen((dir + "/other.agg+x").c_str(), &info, kMediaWrite | kMediaCreate), nullptr);
}

TEST_F(AggIo, TwoHandlesKeepTheirOwnPositions)
{
    ASSERT_TRUE(Write(Member("log"), "0123456789"));
    MediaFile* a = MediaOpen(Member("log").c_str(), nullptr, kMediaRead);
    MediaFile* b = MediaOpen(Member("log").c_str(), nullptr, kMediaRead);
    ASSERT_TRUE(a && b);
    char x[3], y[3];
    EXPECT_EQ(MediaRead(a, x, 3), 3);
    EXPECT_EQ(MediaSeek(b, 0, SEEK_END), 10);
    // 10 minus 4 is 6, so the next three bytes are "678".
    EXPECT_EQ(MediaSeek(b, 4, SEEK_END), 6); // a member's end counts back with positive offsets
    EXPECT_EQ(MediaRead(b, y, 3), 3);
    EXPECT_EQ(std::string(x, 3), "012");
    EXPECT_EQ(std::string(y, 3), "678");
    // The first handle goes on at 3 and reads "345", untouched by the seeks on the second.
    EXPECT_EQ(MediaRead(a, x, 3), 3);
    EXPECT_EQ(std::string(x, 3), "345");
    MediaClose(a);
    MediaClose(b);
}

TEST_F(AggIo, OpenMembersAreNotDeletedAndRenamesKeepNamesUnique)
{
    ASSERT_TRUE(Write(Member("a.txt"), "a"));
    ASSERT_TRUE(Write(Member("b.txt"), "b"));
    MediaFile* open = MediaOpen(Member("a.txt").c_str(), nullptr, kMediaRead);
    // Refused while the read handle keeps the member's open count at 1; the same deletion succeeds
    // further down.
    EXPECT_FALSE(DeleteAggMemberByName(Member("a.txt").c_str()));
    MediaClose(open);
    EXPECT_EQ(MediaRename(Member("b.txt").c_str(), "B.TXT"), 0u); // its own name in other case
    // "a.txt" belongs to another member, so the rename is refused and both members stay.
    EXPECT_EQ(MediaRename(Member("B.TXT").c_str(), "a.txt"), kMediaErrFileNotFound);
    EXPECT_EQ(MediaRename(Member("none").c_str(), "c.txt"), kMediaErrFileNotFound);
    // The new name points to a different archive, and a rename cannot move a member between
    // archives.
    EXPECT_EQ(MediaRename(Member("B.TXT").c_str(), (dir + "/elsewhere.agg+c.txt").c_str()), kMediaErrFileNotFound);
    EXPECT_EQ(MediaRename(Member("B.TXT").c_str(), Member("c.txt").c_str()), 0u);
    EXPECT_TRUE(DeleteAggMemberByName(Member("a.txt").c_str()));
    EXPECT_EQ(Names(), std::vector<std::string>{"c.txt"});
    // The text written as "b.txt" is still there after two renames, so only the name changed.
    EXPECT_EQ(Read(Member("c.txt")), "b");
}

TEST_F(AggIo, TableHandsOutTheNextSlotAndListsByPattern)
{
    const uint32_t second = OpenAggArchive((dir + "/second.agg").c_str(), 1);
    // The fixture's archive took one slot and the search continues at the following one, so the
    // numbers are consecutive.
    EXPECT_EQ(second, archive + 1);
    // The folder "none" does not exist, so the archive cannot open and the answer is the failure
    // number.
    EXPECT_EQ(OpenAggArchive((dir + "/none/x.agg").c_str(), 0), 0u);
    CloseAggArchive(second);
    CloseAggArchive(0x2000000); // names no slot: ignored
    for (const char* name : {"slide1.bmp", "slide2.BMP", "text.txt"})
        ASSERT_TRUE(Write(Member(name), name));
    std::vector<std::string> names;
    for (const AggFileEntry& e : ListAggArchive(archive, "*.bmp", true))
        names.push_back(e.name);
    // "*.bmp" also matches "slide2.BMP", and the prefix form returns names that can be passed
    // straight back to an open.
    EXPECT_EQ(names, (std::vector<std::string>{Member("slide1.bmp"), Member("slide2.BMP")}));
    const std::vector<AggFileEntry> all = ListAggArchive(archive, "", false);
    ASSERT_EQ(all.size(), 3u);
    // "text.txt" comes third in directory order and was written with its own name as contents,
    // which is 8 bytes.
    EXPECT_EQ(all[2].size, 8u);
    EXPECT_TRUE(IsAggArchive((dir + "/brief.agg").c_str(), 1));
    EXPECT_FALSE(IsAggArchive((dir + "/absent.agg").c_str(), 0));
}

TEST_F(AggIo, TwoThreadsReadOneArchive)
{
    std::string text;
    // 3000 bytes take 82 full or partial pieces in Read, giving the two threads many chances to
    // interleave.
    for (int i = 0; i < 3000; ++i)
        text += static_cast<char>('a' + i % 26);
    ASSERT_TRUE(Write(Member("voice.wav"), text));
    // The extra "!" makes the two members differ, so data or positions mixed between the threads
    // would show.
    ASSERT_TRUE(Write(Member("other.wav"), text + "!"));
    std::string got[2];
    std::thread one([&] { got[0] = Read(Member("voice.wav")); });
    std::thread two([&] { got[1] = Read(Member("other.wav")); });
    // Each thread fills its own element, and both are joined before the results are compared.
    one.join();
    two.join();
    EXPECT_EQ(got[0], text);
    EXPECT_EQ(got[1], text + "!");
}

TEST(AggNames, CompoundNamesSplitAfterTheArchivePath)
{
    // One name and its expected result; the member is compared only when a split is expected.
    struct Split {
        const char* name;
        bool split;
        const char* member;
    };
    // The second case has a plus sign in a folder name before the archive, the third has no ".agg"
    // and splits at its only plus sign, and the last loses the extra plus sign and backslashes in
    // front of "m".
    const Split splits[] = {
        {"/s/sfx.agg+_HELM_11.wav", true, "_HELM_11.wav"},
        {"/a+b/sfx.AGG+x/y.wav", true, "x\\y.wav"},
        {"/plain+member", true, "member"},
        {"/s/sfx.agg", false, ""},
        {"/s/x.agg++\\\\m", true, "m"},
    };
    for (const Split& s : splits) {
        std::string archivePart, member;
        EXPECT_EQ(SplitAggName(s.name, &archivePart, &member), s.split) << s.name;
        if (s.split) {
            EXPECT_EQ(member, s.member) << s.name;
        }
    }
    std::string archivePart;
    // A null member pointer is allowed when only the archive part is wanted.
    SplitAggName("/a+b/sfx.AGG+x", &archivePart, nullptr);
    EXPECT_EQ(archivePart, "/a+b/sfx.AGG");
}

TEST_F(AggIo, ListFilesReadsArchivesOrFolders)
{
    ASSERT_TRUE(Write(Member("one.wav"), "1"));
    ASSERT_TRUE(Write(Member("two.txt"), "22"));
    CloseAggArchive(archive);
    // The old number died with the close, so the new one is kept for TearDown.
    archive = OpenAggArchive((dir + "/brief.agg").c_str(), 1);
    std::vector<std::string> names;
    for (const AggFileEntry& e : ListFiles((dir + "/brief.agg+*.wav").c_str(), false))
        names.push_back(e.name);
    EXPECT_EQ(names, std::vector<std::string>{"one.wav"});
    MakeFolders(dir + "/sub");
    // "B.txt" is created first, so the order checked below comes from the sort and not from
    // creation.
    std::FILE* f = std::fopen((dir + "/sub/B.txt").c_str(), "wb");
    std::fputs("abc", f);
    std::fclose(f);
    f = std::fopen((dir + "/sub/a.txt").c_str(), "wb");
    std::fclose(f);
    // The pattern matches just the folder "sub", which sends ListFiles into its second round.
    const std::vector<AggFileEntry> files = ListFiles((dir + "/sub").c_str(), true); // one folder: its contents
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, dir + "/sub/a.txt");
    EXPECT_EQ(files[1].name, dir + "/sub/B.txt");
    EXPECT_EQ(files[1].size, 3u);
    EXPECT_GT(files[1].time, 0u);
    EXPECT_EQ(ListFiles((dir + "/sub/*.txt").c_str(), false).size(), 2u);
}

TEST(AggNames, DoubleBytePredicates)
{
    struct Case {
        const char* text;
        bool pair;
    };
    // The first two are the lowest and highest pairs; then come a trail byte in the gap at 0x7F, a
    // lead byte one too low, plain text with a backslash, and a lead byte with only the terminator
    // after it.
    const Case cases[] = {{"\x81\x40", true}, {"\xFE\xFE", true}, {"\x81\x7F", false}, {"\x80\x40", false}, {"a\\", false}, {"\x81", false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsDoubleBytePair(c.text), c.pair) << static_cast<int>(static_cast<uint8_t>(c.text[0]));
    // 161 and 160 lie on either side of the upper trail range's start, and 255 is just past the
    // last lead byte.
    EXPECT_TRUE(IsDbcsTrailByte(161));
    EXPECT_FALSE(IsDbcsTrailByte(160));
    EXPECT_FALSE(IsDbcsLeadByte(255));
}

// Last: once shut down, the procedure stays down for the rest of the process.
TEST_F(AggIo, ShutDownClosesUnusedArchivesAndRemovesTheProcedureAtTheEnd)
{
    ASSERT_TRUE(Write(Member("kept.txt"), "kept"));
    // The table reference must go first, or the shut-down would keep this archive and leave the
    // procedure installed.
    CloseAggArchive(archive);
    // TearDown will close number 0, which is ignored.
    archive = 0;
    ShutdownAggArchives();
    MediaInfo info;
    EXPECT_EQ(MediaOpen(Member("kept.txt").c_str(), &info, kMediaRead), nullptr); // no procedure any more
    EXPECT_EQ(info.error, kMediaErrCannotOpen);
    InstallAggIoProc(); // once shut down, it stays down
    EXPECT_EQ(MediaOpen(Member("kept.txt").c_str(), &info, kMediaRead), nullptr);
}
