// Index and group archives: writing, lookup rules, the cache and stacks, background reads, and
// damaged archives.
#include "Velmora/media/IndexArchive.h"
#include "Velmora/media/IndexArchiveTesting.h"
#include "platform/FileLimitTesting.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Each call wipes and recreates a folder below the build tree, so files from an earlier run cannot
// satisfy a test. Calling it twice with one name inside a test would delete what the first call
// set up, which is why two archives in different places use two names.
std::string Folder(const char* name)
{
    std::string folder = std::string(VELMORA_BINARY_DIR) + "/testtmp/archives/" + name;
    // Deleting a folder that does not exist is no error here, so the first run needs no special
    // case.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// The member's name is part of every line, so members with different names hold different bytes
// and a read that returns the wrong member shows up. Content("a", 2) gives "a contents 0" and "a
// contents 1", each ended by a newline. Tests rebuild the expected bytes by calling this again.
std::vector<uint8_t> Content(const std::string& name, size_t repeat = 20)
{
    std::string s;
    for (size_t i = 0; i < repeat; ++i)
        s += name + " contents " + std::to_string(i) + "\n";
    return std::vector<uint8_t>(s.begin(), s.end());
}

// An archive of the given members, in the given order (not sorted unless asked).
void MakeArchive(const std::string& base, const std::vector<std::string>& names, bool sort = false)
{
    // ASSERT_TRUE returns from the function it stands in, which must therefore return void; it
    // ends this helper, not the calling test.
    ASSERT_TRUE(CreateArchive(base.c_str()));
    for (const std::string& n : names) {
        auto data = Content(n);
        ASSERT_TRUE(AddMemoryToArchive(n.c_str(), data.data(), static_cast<uint32_t>(data.size())));
    }
    // Closing moves the staged files to their final names. It has to come before the sort, which
    // works on the finished ".ndx" on disk.
    CloseArchive();
    if (sort) {
        ASSERT_TRUE(SortArchiveIndex(base.c_str()));
    }
}

// Stream buffer iterators copy raw bytes without skipping whitespace. A file that cannot be opened
// gives an empty vector, not an error.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Only the two headers are built, with no pixels: 14 bytes of file header and 40 of bitmap header
// make the 54 given as file size and pixel offset. Width lands at byte 18 and height at byte 22,
// where a reader of bitmap headers looks for them.
std::vector<uint8_t> Bitmap(int32_t width, int32_t height)
{
    platform::ByteWriter w;
    w.U8('B');
    w.U8('M');
    w.U32(54);
    w.U32(0);
    w.U32(54);
    w.U32(40);
    w.I32(width);
    w.I32(height);
    // The 40-byte header has used 12 bytes for its own size, width and height; 28 zeros fill the
    // rest.
    w.Zeros(28);
    return w.Bytes();
}

// The selected archive, folder prefix, stacks and cached indexes belong to the process, not to an
// object. Resetting on both sides keeps a test independent of the one before it, even when that
// one stopped at a failed assertion.
class ArchiveTest : public testing::Test {
protected:
    void SetUp() override { ResetArchives(); }
    void TearDown() override { ResetArchives(); }
};

} // namespace

TEST_F(ArchiveTest, MembersReadBackWithTheirRecords)
{
    std::string folder = Folder("roundtrip");
    std::string base = folder + "/pics";
    ASSERT_TRUE(CreateArchive(base.c_str()));
    // A negative height marks a bitmap stored top row first; the sign has to survive the trip
    // through the index record.
    auto bmp = Bitmap(640, -480);
    auto text = Content("notes", 500);
    ASSERT_TRUE(AddMemoryToArchive("Logo.BMP", bmp.data(), static_cast<uint32_t>(bmp.size())));
    ASSERT_TRUE(AddMemoryToArchive("notes.txt", text.data(), static_cast<uint32_t>(text.size())));
    // Null data is accepted together with a count of 0, and the member still gets its own record.
    ASSERT_TRUE(AddMemoryToArchive("empty.bin", nullptr, 0));
    CloseArchive();
    // Three members at 100 bytes a record, with no header or trailer in the index.
    EXPECT_EQ(fs::file_size(base + ".ndx"), 300u);

    SetArchiveDirectory(folder.c_str());
    ASSERT_TRUE(SelectArchive("PICS")); // archive names without regard to case
    std::vector<uint8_t> out;
    ASSERT_TRUE(ReadArchiveMember("NOTES.TXT", out));
    EXPECT_EQ(out, text);
    ASSERT_TRUE(ReadArchiveMember("logo.bmp", out));
    EXPECT_EQ(out, bmp);
    ASSERT_TRUE(ReadArchiveMember("empty.bin", out));
    // The vector still held the bitmap from the read before, so this also shows that an empty
    // member clears old content.
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(ReadArchiveMember("absent.bmp", out));
    EXPECT_EQ(GetArchiveError(), kArchiveNotFound);

    int32_t w = 0, h = 0;
    ASSERT_TRUE(GetArchiveBitmapSize("LOGO.bmp", &w, &h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, -480);
    // The variables still hold 640 and -480 here, so the zeros prove that both are written for a
    // member that is not a bitmap.
    ASSERT_TRUE(GetArchiveBitmapSize("notes.txt", &w, &h));
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    // Names keep the case they were added with and the order of adding; folding applies to
    // comparison only.
    EXPECT_EQ(ListArchiveMembers(), (std::vector<std::string>{"Logo.BMP", "notes.txt", "empty.bin"}));
}

TEST_F(ArchiveTest, UnsortedIndexesAreSearchedLinearlyOnlyBelowTenRecords)
{
    std::string folder = Folder("order");
    std::vector<std::string> nine, ten;
    for (int i = 9; i >= 1; --i)
        nine.push_back(std::string(1, 'm').append(std::to_string(i)).append(".bmp"));
    // Letters run from 'k' down to 'b', the exact reverse of sorted order, which is the worst
    // input for a search that relies on sorting.
    for (int i = 10; i >= 1; --i)
        ten.push_back(std::string(1, static_cast<char>('a' + i)) + ".bmp");
    MakeArchive(folder + "/nine", nine);
    MakeArchive(folder + "/ten", ten);
    MakeArchive(folder + "/tensorted", ten, true);
    SetArchiveDirectory(folder.c_str());
    std::vector<uint8_t> out;

    ASSERT_TRUE(SelectArchive("nine"));
    for (const std::string& n : nine)
        EXPECT_TRUE(ReadArchiveMember(n.c_str(), out)) << n;

    ASSERT_TRUE(SelectArchive("ten"));
    // Each successful read adds 1. A search that halves the range turns the wrong way in a falling
    // list, so some names must be missed; the test fixes no exact number, as that depends on where
    // the search probes.
    int found = 0;
    for (const std::string& n : ten)
        found += ReadArchiveMember(n.c_str(), out);
    EXPECT_LT(found, 10);

    ASSERT_TRUE(SelectArchive("tensorted"));
    // The same ten names in the same falling order of adding are all found once the index is
    // sorted. Comparing contents also shows that sorting moves whole records, so each name keeps
    // its own offset and sizes.
    for (const std::string& n : ten) {
        ASSERT_TRUE(ReadArchiveMember(n.c_str(), out)) << n;
        EXPECT_EQ(out, Content(n));
    }
    // The bitmap size search is always linear.
    ASSERT_TRUE(SelectArchive("ten"));
    // Width and height may both be null when only the presence of the name matters.
    for (const std::string& n : ten)
        EXPECT_TRUE(GetArchiveBitmapSize(n.c_str(), nullptr, nullptr)) << n;
}

TEST_F(ArchiveTest, NamesSortByFoldedUnsignedBytes)
{
    EXPECT_EQ(CompareArchiveNames("ABC", "abc"), 0);
    EXPECT_LT(CompareArchiveNames("ab", "abc"), 0);
    EXPECT_GT(CompareArchiveNames("Z", "_"), 0); // 'z' (122) after '_' (95), though 'Z' (90) is before
    // Byte 0xE9 counts as 233 and so follows 'z' at 122. Compared as a signed char it would be -23
    // and come first, and a sorted index would then be searched in a different order from the one
    // it was written in.
    EXPECT_GT(CompareArchiveNames("\xE9", "z"), 0);
    std::string folder = Folder("sort");
    MakeArchive(folder + "/s", {"b_x", "B", "a", "\xE9t\xE9", "Z"}, true);
    SetArchiveDirectory(folder.c_str());
    ASSERT_TRUE(SelectArchive("s"));
    // After folding, "B" is a prefix of "b_x" and goes before it, while "Z" counts as 122 and
    // follows both.
    EXPECT_EQ(ListArchiveMembers(), (std::vector<std::string>{"a", "B", "b_x", "Z", "\xE9t\xE9"}));
}

TEST_F(ArchiveTest, CacheKeysOnNameAndFolder)
{
    std::string one = Folder("prefix1"), two = Folder("prefix2");
    MakeArchive(one + "/ui", {"first.bmp"});
    MakeArchive(two + "/ui", {"second.bmp"});
    std::vector<uint8_t> out;
    SetArchiveDirectory(one.c_str());
    ASSERT_TRUE(SelectArchive("ui"));
    SetArchiveDirectory(two.c_str());
    // Both folders hold an archive called "ui". A cache keyed on the name alone would answer with
    // the first folder's index, and "second.bmp" would not be found.
    ASSERT_TRUE(SelectArchive("ui"));
    EXPECT_TRUE(ReadArchiveMember("second.bmp", out));
    // Once loaded, an index stays: the first folder's entry answers even with its files gone.
    fs::remove(one + "/ui.ndx");
    SetArchiveDirectory(one.c_str());
    ASSERT_TRUE(SelectArchive("ui"));
    EXPECT_TRUE(ReadArchiveMember("first.bmp", out));
    EXPECT_FALSE(ReadArchiveMember("second.bmp", out));
}

TEST_F(ArchiveTest, FoldersAndFilesFoundWithoutRegardToCase)
{
    std::string folder = Folder("CaseFolder");
    fs::create_directories(folder + "/Graphics");
    MakeArchive(folder + "/Graphics/Cursor", {"arrow.bmp"});
    // The index keeps the name "Cursor.ndx" while the group becomes "CURSOR.GRP", so the two files
    // must be looked up separately; deriving one name from the other's spelling would fail.
    fs::rename(folder + "/Graphics/Cursor.grp", folder + "/Graphics/CURSOR.GRP");
    // Only the last two folder names change case. The ten characters of "CaseFolder" are cut off
    // and replaced in lower case, and the path above them stays exact.
    std::string lower = folder.substr(0, folder.size() - std::strlen("CaseFolder")) + "casefolder/graphics";
    SetArchiveDirectory(lower.c_str());
    ASSERT_TRUE(SelectArchive("cursor"));
    std::vector<uint8_t> out;
    ASSERT_TRUE(ReadArchiveMember("ARROW.BMP", out));
    EXPECT_EQ(out, Content("arrow.bmp"));
}

TEST_F(ArchiveTest, StacksRestoreWhatWasCurrent)
{
    std::string folder = Folder("stack");
    MakeArchive(folder + "/outer", {"outer.bmp"});
    MakeArchive(folder + "/inner", {"inner.bmp"});
    std::vector<uint8_t> out;
    SetArchiveDirectory(folder.c_str());
    ASSERT_TRUE(SelectArchive("outer"));

    // Pushing also deselects, so nested code cannot read from the outer archive by accident.
    PushArchive();
    EXPECT_FALSE(ReadArchiveMember("outer.bmp", out));
    EXPECT_EQ(GetArchiveError(), kArchiveNoneSelected);
    // With nothing selected, a failed select leaves nothing selected, and the pop that follows
    // still finds the outer archive on the stack.
    EXPECT_FALSE(SelectArchive("missing"));
    PopArchive();
    EXPECT_TRUE(ReadArchiveMember("outer.bmp", out));

    PushArchive();
    ASSERT_TRUE(SelectArchive("inner"));
    EXPECT_FALSE(SelectArchive("missing")); // a failed select keeps the current archive
    EXPECT_TRUE(ReadArchiveMember("inner.bmp", out));
    PopArchive();
    EXPECT_TRUE(ReadArchiveMember("outer.bmp", out));

    // The folder stack: a pushed text comes back; an empty one turns the prefix off.
    PushArchiveDirectory();
    SetArchiveDirectory("/nowhere");
    // "inner" was loaded a moment ago under the other folder, yet it is not found: the folder is
    // part of what is looked up.
    EXPECT_FALSE(SelectArchive("inner"));
    PopArchiveDirectory();
    EXPECT_TRUE(SelectArchive("inner"));
    ResetArchives();
    // After the reset there is no folder, so an empty text is saved. The pop must bring back that
    // empty state and not keep the folder set in between.
    PushArchiveDirectory();
    SetArchiveDirectory(folder.c_str());
    PopArchiveDirectory();
    EXPECT_FALSE(SelectArchive("inner"));
    EXPECT_FALSE(SelectArchive("../stack/inner"));
    EXPECT_FALSE(SelectArchive(nullptr));
}

TEST_F(ArchiveTest, PopAfterFreeLeavesNoArchiveSelected)
{
    std::string folder = Folder("popfree");
    MakeArchive(folder + "/first", {"a.txt"});
    MakeArchive(folder + "/second", {"b.txt"});
    SetArchiveDirectory(folder.c_str());
    ASSERT_TRUE(SelectArchive("first"));
    PushArchive();
    // The stack still holds a saved archive while its index is being freed. The pop must notice
    // this and select nothing.
    FreeArchives();
    PopArchive();
    std::vector<uint8_t> out;
    EXPECT_FALSE(ReadArchiveMember("a.txt", out));
    EXPECT_EQ(GetArchiveError(), kArchiveNoneSelected);
    // Reading, listing records and asking for a bitmap size must all agree that no archive is
    // selected.
    EXPECT_EQ(CurrentArchiveRecords(), nullptr);
    int32_t width = 0, height = 0;
    EXPECT_FALSE(GetArchiveBitmapSize("a.txt", &width, &height));
    // No folder is set again before this call: freeing the archives drops indexes but keeps the
    // prefix.
    ASSERT_TRUE(SelectArchive("first"));
    EXPECT_TRUE(ReadArchiveMember("a.txt", out));

    // An archive loaded after the free takes the freed one's place in the cache; a pop still
    // brings back nothing rather than that newcomer.
    PushArchive();
    FreeArchives();
    ASSERT_TRUE(SelectArchive("second"));
    PopArchive();
    EXPECT_EQ(CurrentArchiveRecords(), nullptr);
    EXPECT_FALSE(ReadArchiveMember("b.txt", out));
}

TEST_F(ArchiveTest, ArchiveNamesNeverLeaveTheirFolder)
{
    std::string folder = Folder("names");
    fs::create_directories(folder + "/sub");
    MakeArchive(folder + "/sub/inner", {"inner.txt"});
    std::string absolute = folder + "/sub/inner";
    // The field prefix says whether the folder is set before selecting. Names with ".." and the
    // absolute names without a prefix all lead to the existing archive if followed, so they are
    // refused for their form and not because a file is absent. Backslashes count as separators,
    // both for "sub\inner" and for a leading one.
    const struct {
        std::string name;
        bool prefix;
        bool accepted;
    } cases[] = {
        {"sub/inner", true, true},
        {"sub\\inner", true, true},
        {"sub/../sub/inner", true, false},
        {"..\\names/sub/inner", true, false},
        {absolute, false, false},
        {absolute, true, false},
        {"\\" + absolute.substr(1), false, false},
        {"", true, false},
    };
    for (const auto& c : cases) {
        // Without a reset, the folder set by one case would still apply to the next case that
        // wants none.
        ResetArchives();
        if (c.prefix)
            SetArchiveDirectory(folder.c_str());
        EXPECT_EQ(SelectArchive(c.name.c_str()), c.accepted) << c.name;
    }
}

TEST_F(ArchiveTest, ReadsWithoutArchiveOrBuffer)
{
    uint8_t* buffer = nullptr;
    uint32_t written = 7, size = 7;
    EXPECT_FALSE(ReadArchiveMember("x", &buffer, &written, &size, true, true, nullptr, nullptr));
    EXPECT_EQ(GetArchiveError(), kArchiveNoneSelected);
    EXPECT_EQ(buffer, nullptr);

    std::string folder = Folder("nobuffer");
    MakeArchive(folder + "/a", {"x"});
    SetArchiveDirectory(folder.c_str());
    ASSERT_TRUE(SelectArchive("a"));
    // The buffer pointer is still null and allocation is not asked for, so there is nowhere to put
    // the bytes.
    EXPECT_FALSE(ReadArchiveMember("x", &buffer, &written, &size, true, false, nullptr, nullptr));
    EXPECT_EQ(GetArchiveError(), kArchiveNoBuffer);
    // The failed call still reports the member's size, here 270 bytes: ten lines of 13 and ten of
    // 14. A caller can ask first, then provide a buffer of that size and call again, as the next
    // lines do.
    EXPECT_EQ(size, Content("x").size());

    // A buffer of the caller's own.
    std::vector<uint8_t> mine(size);
    buffer = mine.data();
    ASSERT_TRUE(ReadArchiveMember("x", &buffer, &written, &size, true, false, nullptr, nullptr));
    EXPECT_EQ(written, size);
    EXPECT_EQ(mine, Content("x"));
}

namespace {
// The count is atomic because the completion function adds to it on the reading thread while the
// test polls it.
struct Done {
    std::atomic<int> calls{0};
};
void CountDone(void* user) { static_cast<Done*>(user)->calls.fetch_add(1); }
} // namespace

TEST_F(ArchiveTest, BackgroundReadsAreCountedAndAwaited)
{
    std::string folder = Folder("background");
    MakeArchive(folder + "/bg", {"a", "b", "c"});
    SetArchiveDirectory(folder.c_str());
    ASSERT_TRUE(SelectArchive("bg"));
    // Waiting needs a BeginArchiveReads first; without one the call fails at once and does not
    // block.
    EXPECT_FALSE(WaitForArchiveReads());
    EXPECT_EQ(GetArchiveError(), kArchiveNoSemaphore);

    ASSERT_TRUE(BeginArchiveReads());
    EXPECT_TRUE(ArchiveReadsStarted());
    // The reading threads store through these addresses after the calls have returned, so the
    // arrays must outlive the reads and must not be looked at until the wait is over.
    uint8_t* buffers[2] = {};
    uint32_t written[2] = {}, sizes[2] = {};
    ASSERT_TRUE(ReadArchiveMember("a", &buffers[0], &written[0], &sizes[0], false, true, nullptr, nullptr));
    ASSERT_TRUE(ReadArchiveMember("b", &buffers[1], &written[1], &sizes[1], false, true, nullptr, nullptr));
    ASSERT_TRUE(WaitForArchiveReads());
    // A finished wait also ends the counting, so another round needs a new BeginArchiveReads.
    EXPECT_FALSE(ArchiveReadsStarted());
    EXPECT_EQ(std::vector<uint8_t>(buffers[0], buffers[0] + written[0]), Content("a"));
    EXPECT_EQ(std::vector<uint8_t>(buffers[1], buffers[1] + written[1]), Content("b"));
    std::free(buffers[0]);
    std::free(buffers[1]);

    // A read with a completion function is not counted; its function runs once.
    Done done;
    uint8_t* buffer = nullptr;
    uint32_t w = 0, s = 0;
    // No BeginArchiveReads comes before this read: one with a completion function reports through
    // that function instead.
    ASSERT_TRUE(ReadArchiveMember("c", &buffer, &w, &s, false, true, CountDone, &done));
    // Polling stops after 2000 sleeps of at least a millisecond, so a lost completion fails the
    // test after a few seconds and does not hang it.
    for (int i = 0; i < 2000 && done.calls.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(done.calls.load(), 1);
    std::free(buffer);
}

namespace {
// Background reads wait here until the test opens the gate.
struct HeldReads {
    // Guards both arrived and open.
    std::mutex mutex;
    // Used in both directions: reads announce their arrival and the test announces the opening.
    // Waiters may have different conditions, so notify_all is used.
    std::condition_variable changed;
    int arrived = 0;
    // Nothing sets this back to false. A second test using the same gate would have to do so, and
    // clear arrived, or its reads would pass straight through.
    bool open = false;
};
// The gate is a plain function pointer without a user argument, so its state has to be reachable
// globally. A local static is built once, even when several threads make the first call together.
HeldReads& Held()
{
    static HeldReads held;
    return held;
}
// Counts the read and then sleeps until the gate opens. The wait releases the mutex, which lets
// the second read enter and be counted too.
void HoldRead()
{
    std::unique_lock<std::mutex> lock(Held().mutex);
    ++Held().arrived;
    Held().changed.notify_all();
    Held().changed.wait(lock, [] { return Held().open; });
}
} // namespace

TEST_F(ArchiveTest, WaitOutlastsEveryCountedRead)
{
    std::string folder = Folder("held");
    MakeArchive(folder + "/held", {"a", "b"});
    SetArchiveDirectory(folder.c_str());
    ASSERT_TRUE(SelectArchive("held"));
    // The gate must be in place before the first read starts, or that read could finish before the
    // wait is tested.
    SetArchiveReadGateForTesting(HoldRead);
    ASSERT_TRUE(BeginArchiveReads());
    uint8_t* buffers[2] = {};
    uint32_t written[2] = {}, sizes[2] = {};
    ASSERT_TRUE(ReadArchiveMember("a", &buffers[0], &written[0], &sizes[0], false, true, nullptr, nullptr));
    ASSERT_TRUE(ReadArchiveMember("b", &buffers[1], &written[1], &sizes[1], false, true, nullptr, nullptr));
    {
        std::unique_lock<std::mutex> lock(Held().mutex);
        // Holds the test until both reading threads stand in the gate; from then on neither can
        // finish before open is set.
        Held().changed.wait(lock, [] { return Held().arrived == 2; });
    }
    std::atomic<bool> returned{false};
    // A plain bool is enough, as the test reads it only after joining the thread that writes it.
    bool result = false;
    std::thread waiter([&] {
        result = WaitForArchiveReads();
        returned.store(true);
    });
    // Both reads are held before they touch their buffers: the wait cannot be over yet.
    EXPECT_FALSE(returned.load());
    EXPECT_TRUE(ArchiveReadsStarted());
    {
        std::lock_guard<std::mutex> lock(Held().mutex);
        // Set under the mutex so that a read which has just checked the condition and is about to
        // sleep cannot miss the change.
        Held().open = true;
    }
    Held().changed.notify_all();
    waiter.join();
    // Removed only after the join, when both reads have passed, so later tests read without a
    // gate.
    SetArchiveReadGateForTesting(nullptr);
    EXPECT_TRUE(result);
    EXPECT_NE(GetArchiveError(), kArchiveWaitFailed);
    EXPECT_FALSE(ArchiveReadsStarted());
    EXPECT_EQ(std::vector<uint8_t>(buffers[0], buffers[0] + written[0]), Content("a"));
    EXPECT_EQ(std::vector<uint8_t>(buffers[1], buffers[1] + written[1]), Content("b"));
    std::free(buffers[0]);
    std::free(buffers[1]);
}

TEST_F(ArchiveTest, IndexRecordCountIgnoresARemainder)
{
    platform::ByteWriter w;
    for (const char* n : {"one", "two"}) {
        ArchiveIndexRecord r;
        r.name = n;
        WriteArchiveIndexRecord(w, r);
    }
    // Half a record of zeros follows two whole ones: 250 bytes hold two records with 50 left over.
    w.Zeros(50);
    ASSERT_EQ(w.Size(), 250u);
    EXPECT_EQ(ParseArchiveIndex(w.Bytes().data(), w.Size()).size(), 2u);
}

TEST_F(ArchiveTest, DamagedArchivesFailCleanly)
{
    std::string folder = Folder("damaged");
    std::string base = folder + "/bad";
    // The victim goes last, so its packed bytes end the group file and a larger packed size runs
    // past the end instead of into another member.
    MakeArchive(base, {"good", "victim"});
    auto index = ReadFile(base + ".ndx");
    auto group = ReadFile(base + ".grp");
    platform::ByteReader in(index);
    ArchiveIndexRecord good, victim;
    ASSERT_TRUE(ReadArchiveIndexRecord(in, good));
    ASSERT_TRUE(ReadArchiveIndexRecord(in, victim));

    struct Case {
        const char* name;
        // Each function changes one field of a good record. With the offset 0xFFFFFFF0, a packed
        // size of 0x20 would add up to 0x10 in 32 bits and seem to lie inside the file, so the
        // range check has to hold without wrapping. The huge unpacked size is far above the 256
        // MiB limit and must be refused before allocation.
        void (*damage)(ArchiveIndexRecord&, uint64_t groupSize);
        int32_t error;
    } cases[] = {
        {"offset past the group", [](ArchiveIndexRecord& r, uint64_t g) { r.offset = static_cast<uint32_t>(g); }, kArchiveDamaged},
        {"packed size past the group", [](ArchiveIndexRecord& r, uint64_t) { r.packedSize += 1000; }, kArchiveDamaged},
        {"offset wraps", [](ArchiveIndexRecord& r, uint64_t) { r.offset = 0xFFFFFFF0u; }, kArchiveDamaged},
        {"huge unpacked size", [](ArchiveIndexRecord& r, uint64_t) { r.unpackedSize = 0xFFFFFFF0u; }, kArchiveDamaged},
        {"unpacks to more than recorded", [](ArchiveIndexRecord& r, uint64_t) { r.unpackedSize -= 10; }, kArchiveDamaged},
        {"unpacks to less than recorded", [](ArchiveIndexRecord& r, uint64_t) { r.unpackedSize += 10; }, kArchiveDamaged},
        {"packed bytes cut short", [](ArchiveIndexRecord& r, uint64_t) { r.packedSize -= 3; }, kArchiveDamaged},
    };
    for (const Case& c : cases) {
        // Every case starts from the intact record, so damage does not add up from one case to the
        // next.
        ArchiveIndexRecord bad = victim;
        c.damage(bad, group.size());
        platform::ByteWriter w;
        WriteArchiveIndexRecord(w, good);
        WriteArchiveIndexRecord(w, bad);
        WriteFile(base + ".ndx", w.Bytes());
        // An index stays cached once loaded. Without this reset the select would return the
        // records of the case before, not the ones just written.
        ResetArchives();
        SetArchiveDirectory(folder.c_str());
        // Selecting succeeds in spite of the damage, because the record is checked against the
        // group only when its member is read.
        ASSERT_TRUE(SelectArchive("bad")) << c.name;
        uint8_t* buffer = nullptr;
        uint32_t written = 0, size = 0;
        EXPECT_FALSE(ReadArchiveMember("victim", &buffer, &written, &size, true, true, nullptr, nullptr)) << c.name;
        EXPECT_EQ(GetArchiveError(), c.error) << c.name;
        EXPECT_LE(written, bad.unpackedSize) << c.name;
        // A failed read may still have allocated, and that buffer belongs to the caller. Where
        // nothing was allocated the pointer is null, which std::free accepts.
        std::free(buffer);
        std::vector<uint8_t> out;
        // One bad record must not spoil its neighbours in the same archive.
        EXPECT_TRUE(ReadArchiveMember("good", out)) << c.name;
    }

    // A name without its terminator drops that record only.
    auto unterminated = index;
    // The name field is the first 80 bytes of a record; filling it completely leaves no room for a
    // terminator.
    std::fill(unterminated.begin(), unterminated.begin() + 80, 'n');
    size_t refused = 0;
    auto records = ParseArchiveIndex(unterminated.data(), unterminated.size(), &refused);
    EXPECT_EQ(refused, 1u);
    // Parsing goes on at the next 100-byte boundary after a refused record. This check must stop
    // the test on failure, since the next line uses the first element.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "victim");
}

TEST_F(ArchiveTest, WriterRefusesNamesThatDoNotFit)
{
    std::string folder = Folder("longnames");
    ASSERT_TRUE(CreateArchive((folder + "/n").c_str()));
    // With its terminator, a name of 79 bytes fills the 80-byte field exactly; one of 80 would
    // need 81.
    std::string longest(79, 'x'), tooLong(80, 'x');
    uint8_t byte = 1;
    EXPECT_TRUE(AddMemoryToArchive(longest.c_str(), &byte, 1));
    EXPECT_FALSE(AddMemoryToArchive(tooLong.c_str(), &byte, 1));
    std::string file = folder + "/" + std::string(90, 'f');
    WriteFile(file, {1, 2, 3});
    // The file exists, but its whole path becomes the member name, and the last part alone is
    // already 90 bytes.
    EXPECT_FALSE(AddFileToArchive(file.c_str()));
    EXPECT_FALSE(AddFileToArchive((folder + "/absent").c_str()));
    CloseArchive();
    // One record of 100 bytes: refused members leave nothing in the index, and the archive stays
    // open for further additions and a normal close.
    EXPECT_EQ(fs::file_size(folder + "/n.ndx"), 100u);
}

TEST_F(ArchiveTest, ClosingReportsWhatCouldNotBeWritten)
{
    std::string folder = Folder("full");
    uint8_t byte = 1;
    ASSERT_TRUE(CreateArchive((folder + "/fine").c_str()));
    ASSERT_TRUE(AddMemoryToArchive("a", &byte, 1));
    EXPECT_TRUE(CloseArchive());
    EXPECT_TRUE(CloseArchive()); // nothing open: nothing lost
    // Both files are kept in memory to show later that the failed rewrite did not change a byte.
    const std::vector<uint8_t> oldGroup = ReadFile(folder + "/fine.grp");
    const std::vector<uint8_t> oldIndex = ReadFile(folder + "/fine.ndx");

    // A full disk (here a file size limit in a child) fails the archive, and the old one stays.
    const std::string base = folder + "/fine";
    // The size limit applies to the child process only, so the rest of the test can still write
    // files. The child answers true when the archive failed as expected, which the parent sees as
    // status 0.
    const int status = InChildWithFileLimit(4096, [&] {
        std::vector<uint8_t> noise(64 * 1024);
        uint32_t x = 1;
        // A simple generator whose 32-bit product wraps, with the top byte taken each time. Such
        // bytes hardly compress, so 64 KiB stays far above the 4096-byte limit even when packed;
        // repetitive text might have fitted.
        for (uint8_t& b : noise)
            b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
        if (!CreateArchive(base.c_str()))
            return false;
        // The limit shows at the write or at the close; a writer that gives up discards.
        const bool written = AddMemoryToArchive("b", noise.data(), uint32_t(noise.size())) && CloseArchive();
        if (!written)
            DiscardArchive();
        return !written;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(folder + "/fine.grp"), oldGroup);
    EXPECT_EQ(ReadFile(folder + "/fine.ndx"), oldIndex);
    // Just the old ".grp" and ".ndx" remain; a staged file left behind by the failed attempt would
    // raise the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);

    // A device is never the target of an archive.
    if (fs::exists("/dev/full")) {
        // The link gives the device the name the group file would have, so the check has to look
        // at what the path leads to.
        fs::create_symlink("/dev/full", folder + "/full.grp");
        EXPECT_FALSE(CreateArchive((folder + "/full").c_str()));
        EXPECT_NE(GetArchiveWriteError().find("not a regular file"), std::string::npos) << GetArchiveWriteError();
        // The refusal comes before any index appears under its final name.
        EXPECT_FALSE(fs::exists(folder + "/full.ndx"));
    }
}

TEST_F(ArchiveTest, FileMembersKeepTheirBitmapSize)
{
    std::string folder = Folder("files");
    WriteFile(folder + "/MAP.BMP", Bitmap(32, 16));
    WriteFile(folder + "/readme.txt", Content("readme"));
    ASSERT_TRUE(CreateArchive((folder + "/f").c_str()));
    ASSERT_TRUE(AddFileToArchiveAs((folder + "/map.bmp").c_str(), "MAP.BMP")); // found without regard to case
    ASSERT_TRUE(AddFileToArchiveAs((folder + "/readme.txt").c_str(), "readme.txt"));
    CloseArchive();
    SetArchiveDirectory(folder.c_str());
    ASSERT_TRUE(SelectArchive("f"));
    int32_t w = 0, h = 0;
    // The size was taken from the file's own header when it was added, and is answered here from
    // the index alone.
    ASSERT_TRUE(GetArchiveBitmapSize("map.bmp", &w, &h));
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 16);
    ASSERT_TRUE(GetArchiveBitmapSize("readme.txt", &w, &h));
    EXPECT_EQ(w, 0);
}

TEST_F(ArchiveTest, MemoryAndFileCompression)
{
    auto data = Content("mission", 300);
    std::vector<uint8_t> packed, unpacked;
    ASSERT_TRUE(ImplodeMemory(data.data(), static_cast<int32_t>(data.size()), packed));
    EXPECT_LT(packed.size(), data.size());
    ASSERT_TRUE(ExplodeMemory(packed.data(), static_cast<int32_t>(packed.size()), unpacked));
    EXPECT_EQ(unpacked, data);
    EXPECT_FALSE(ImplodeMemory(nullptr, 5, packed));
    // A count of 0 is refused here, although an archive accepts an empty member.
    EXPECT_FALSE(ImplodeMemory(data.data(), 0, packed));
    EXPECT_FALSE(ExplodeMemory(packed.data(), static_cast<int32_t>(packed.size() / 2), unpacked));

    ASSERT_TRUE(ImplodeMemory(data.data(), static_cast<int32_t>(data.size()), packed));
    std::string folder = Folder("implodefile");
    WriteFile(folder + "/in.txt", data);
    ASSERT_TRUE(ImplodeFile((folder + "/in.txt").c_str(), (folder + "/out.imp").c_str()));
    // Both forms produce the same bytes, so a packed file is the bare stream with no header of its
    // own.
    EXPECT_EQ(ReadFile(folder + "/out.imp"), packed);
    EXPECT_FALSE(ImplodeFile((folder + "/absent").c_str(), (folder + "/x").c_str()));
}
