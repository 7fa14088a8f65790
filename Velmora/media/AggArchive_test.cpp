// Aggregate archive storage: the empty archive, block sizes, the free list, reads and seeks at
// the end, name order, directories cut short, damaged chains, and contents across reopening.
#include "Velmora/media/AggArchive.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/Paths.h"

namespace {

// A fresh folder per test: files of an earlier run are gone.
std::string Path(const char* file)
{
    const std::string dir = std::string("agg_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    static std::string made;
    // Only the first call in a test empties the folder. Later calls leave it alone, so a test can
    // name the same file again to reopen what it wrote.
    if (made != dir) {
        std::filesystem::remove_all(dir);
        made = dir;
    }
    platform::MakeFolders(dir);
    return dir + "/" + file;
}

std::vector<uint8_t> Contents(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Reads a little-endian word, as the archive stores them. The top byte is cast before its shift so
// that it cannot run into the sign bit of an int. The caller makes sure that four bytes exist at
// that offset.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24; }

// A failed search leaves the insertion point in index, which keeps the list sorted for the next
// binary search. A name missing after a reopen is added as an empty member, so the test fails on
// its contents rather than on a null pointer.
AggMember* Member(AggArchive* a, const std::string& name)
{
    size_t index = 0;
    AggMember* m = FindAggMember(a, name, &index);
    return m ? m : AddAggMember(a, name, index);
}

// Writes from position 0 without truncating: a shorter text over a longer one leaves the old tail
// in place.
int64_t Put(AggMember* m, const std::string& text)
{
    int64_t at = 0;
    return WriteAggMember(m, &at, text.data(), static_cast<int64_t>(text.size()));
}

std::string Get(AggMember* m)
{
    std::string out(AggMemberSize(m), '\0');
    int64_t at = 0;
    // A read that fails with -1 becomes an empty string instead of a huge size.
    out.resize(static_cast<size_t>(std::max<int64_t>(0, ReadAggMember(m, &at, out.data(), static_cast<int64_t>(out.size())))));
    return out;
}

} // namespace

TEST(AggArchive, NewArchiveIsTheBareHeader)
{
    const std::string path = Path("new.agg");
    AggArchive* a = FindOrOpenAggArchive(path, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(FindOrOpenAggArchive(path, 0), a); // the open one, whatever the mode
    // Opening twice did not raise the reference count, so one release closes the archive. Nothing
    // changed, so no directory is written and the file stays at 28 bytes: 20 of magic and two
    // words.
    EXPECT_TRUE(ReleaseAggArchive(a));
    const std::vector<uint8_t> bytes = Contents(path);
    ASSERT_EQ(bytes.size(), 28u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 11), "Aggregate V");
    EXPECT_EQ(U32(bytes, 20), 0u);
    EXPECT_EQ(U32(bytes, 24), 0u);
    a = FindOrOpenAggArchive(path, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->members.empty());
    int64_t at = 0;
    // The member is added in memory even here; it is the write that is refused, and the release
    // saves nothing for a read-only archive.
    EXPECT_EQ(WriteAggMember(AddAggMember(a, "x", 0), &at, "a", 1), -1); // read-only
    ReleaseAggArchive(a);
    EXPECT_EQ(FindOrOpenAggArchive(Path("missing.agg"), 0), nullptr);
    // The text is 34 bytes long, so it passes the check for a whole header and is turned down at
    // the W. The temporary stream closes at the end of the statement, before the file is opened.
    std::ofstream(Path("plain.agg"), std::ios::binary) << "Aggregate W and more bytes to fill";
    EXPECT_EQ(FindOrOpenAggArchive(Path("plain.agg"), 0), nullptr);
}

TEST(AggArchive, BlocksAreSizedByTheirFirstWrite)
{
    AggArchive* a = FindOrOpenAggArchive(Path("sizes.agg"), 1);
    AggMember* small = Member(a, "small");
    EXPECT_EQ(Put(small, "0123456789"), 10);
    ASSERT_EQ(small->blocks.size(), 1u);
    EXPECT_EQ(small->blocks[0].capacity, 4000u);
    AggMember* big = Member(a, "big");
    const std::string twenty(20000, 'z');
    EXPECT_EQ(Put(big, twenty), 20000);
    ASSERT_EQ(big->blocks.size(), 1u);
    // A new block takes the larger of the bytes still to write and the 4,000 minimum.
    EXPECT_EQ(big->blocks[0].capacity, 20000u);
    // Reads past the end give nothing; seeks from the end count back.
    int64_t at = 50;
    char c;
    EXPECT_EQ(ReadAggMember(small, &at, &c, 1), 0);
    EXPECT_EQ(ResolveAggSeek(small, 3, 0, 2), 10);
    EXPECT_EQ(ResolveAggSeek(small, 3, 10, 2), 0);
    EXPECT_EQ(ResolveAggSeek(big, 3, 10, 2), 19990);
    // 3 - 5 is -2, which is held at 0.
    EXPECT_EQ(ResolveAggSeek(big, 3, -5, 1), 0);
    EXPECT_TRUE(ReleaseAggArchive(a));
    a = FindOrOpenAggArchive(Path("sizes.agg"), 0);
    EXPECT_EQ(Get(Member(a, "small")), "0123456789");
    EXPECT_EQ(Get(Member(a, "BIG")), twenty); // names match without regard to case
    // This is the size stored in the directory when it was saved, not the sum of the blocks that
    // Get uses.
    EXPECT_EQ(Member(a, "small")->size, 10u);
    ReleaseAggArchive(a);
}

TEST(AggArchive, NewBlocksFollowOneAnotherWithoutGaps)
{
    const std::string path = Path("packed.agg");
    AggArchive* a = FindOrOpenAggArchive(path, 1);
    ASSERT_NE(a, nullptr);
    // Sizes ending inside a zero-fill chunk and on its edge, below and above the block minimum.
    const struct {
        const char* name;
        size_t size;
        uint32_t capacity;
    } cases[] = {{"a", 20000, 20000}, {"b", 10, 4000}, {"c", 16000, 16000}, {"d", 8001, 8001}, {"e", 7999, 7999}};
    // Where the next block's header should start: the first is at 28, so its data is at 40, and
    // the second header is at 28 + 12 + 20000 = 20040. The directory is written only at release,
    // so it cannot land between members.
    int64_t end = 28;
    for (const auto& c : cases) {
        AggMember* m = Member(a, c.name);
        EXPECT_EQ(Put(m, std::string(c.size, 'q')), static_cast<int64_t>(c.size));
        ASSERT_EQ(m->blocks.size(), 1u) << c.name;
        EXPECT_EQ(m->blocks[0].data, end + 12) << c.name;
        end += 12 + c.capacity;
    }
    EXPECT_TRUE(ReleaseAggArchive(a));
    // Then the directory's one block.
    EXPECT_EQ(Contents(path).size(), static_cast<size_t>(end + 12 + 16000));
}

TEST(AggArchive, RewrittenShorterLeavesBlocksOnTheFreeListForTheNextMember)
{
    AggArchive* a = FindOrOpenAggArchive(Path("free.agg"), 1);
    AggMember* m = Member(a, "voice");
    Put(m, std::string(3000, 'a'));
    int64_t end = 3000;
    // The first block has 1,000 bytes left and takes those; the other 2,000 go to a new block of
    // 4,000.
    WriteAggMember(m, &end, std::string(3000, 'b').data(), 3000); // a second block
    ASSERT_EQ(m->blocks.size(), 2u);
    const int64_t second = m->blocks[1].data;
    // Nothing has been saved yet, so the member keeps both blocks with their used counts at 0. Had
    // the file's directory named them, they would have been set aside until the next save.
    TruncateAggMember(m);
    Put(m, "short");
    FreeEmptyBlocks(a, m); // as at the member's close
    ASSERT_EQ(m->blocks.size(), 1u);
    ASSERT_EQ(a->freeBlocks.size(), 1u);
    EXPECT_EQ(a->freeBlocks[0].data, second);
    AggMember* next = Member(a, "next");
    // An emptied block is taken from the free list before the file is made longer.
    Put(next, "takes the free block");
    ASSERT_EQ(next->blocks.size(), 1u);
    EXPECT_EQ(next->blocks[0].data, second);
    EXPECT_TRUE(a->freeBlocks.empty());
    EXPECT_TRUE(ReleaseAggArchive(a));
    // Mode 1 also checks that no two chains share a byte, so a block still held by both members
    // would make this null.
    a = FindOrOpenAggArchive(Path("free.agg"), 1);
    EXPECT_EQ(Get(Member(a, "voice")), "short");
    EXPECT_EQ(Get(Member(a, "next")), "takes the free block");
    ReleaseAggArchive(a);
}

TEST(AggArchive, NamesAreKeptInFoldedSignedByteOrder)
{
    AggArchive* a = FindOrOpenAggArchive(Path("order.agg"), 1);
    for (const char* name : {"b", "A", "c", "\xE9t\xE9", "ab", "a"}) // "a" is "A" again
        Put(Member(a, name), name);
    ReleaseAggArchive(a);
    a = FindOrOpenAggArchive(Path("order.agg"), 0);
    std::vector<std::string> names;
    for (const auto& m : a->members)
        names.push_back(m->name);
    // The byte E9 is -23 as a signed value and sorts before the letters. The last name, "a", found
    // "A" and wrote over its contents, so five members remain and the first spelling stands.
    EXPECT_EQ(names, (std::vector<std::string>{"\xE9t\xE9", "A", "ab", "b", "c"}));
    EXPECT_EQ(Get(Member(a, "A")), "a");
    ReleaseAggArchive(a);
    EXPECT_LT(CompareAggNames("A", "b"), 0);
    EXPECT_GT(CompareAggNames("c", "B"), 0);
    EXPECT_LT(CompareAggNames("ab", "abc"), 0);
    EXPECT_EQ(CompareAggNames("ABC", "abc"), 0);
    EXPECT_LT(CompareAggNames("\x80", "A"), 0);
}

TEST(AggArchive, DirectoryEntryWithNameLengthZeroEndsTheList)
{
    const std::string path = Path("cut.agg");
    AggArchive* a = FindOrOpenAggArchive(path, 1);
    for (const char* name : {"one", "two", "three"})
        Put(Member(a, name), name);
    ReleaseAggArchive(a);
    // The directory in name order is one, three, two: its second entry starts after the count,
    // the first entry (24 bytes) and "one\0".
    std::vector<uint8_t> bytes = Contents(path);
    const uint32_t head = U32(bytes, 24);
    const size_t second = head + 12 + 4 + 24 + 4;
    // The count still says 3, but reading stops at the zero length. Read-only mode keeps the
    // members read so far; mode 1 would refuse the file.
    bytes[second] = bytes[second + 1] = bytes[second + 2] = bytes[second + 3] = 0;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    a = FindOrOpenAggArchive(path, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->members.size(), 1u);
    EXPECT_EQ(Get(a->members[0].get()), "one");
    ReleaseAggArchive(a);
}

TEST(AggArchive, DamagedChainsReadAsEmpty)
{
    const std::string path = Path("damaged.agg");
    AggArchive* a = FindOrOpenAggArchive(path, 1);
    Put(Member(a, "sound"), "abcdef");
    ReleaseAggArchive(a);
    const std::vector<uint8_t> good = Contents(path);
    a = FindOrOpenAggArchive(path, 0);
    const uint32_t block = a->members[0]->firstBlock;
    ReleaseAggArchive(a);
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    };
    // A block header holds the next position, the used count at +4 and the capacity at +8; offset
    // 24 of the file is the directory head. The used count of 5000 stands against a capacity of
    // 4000.
    const Case cases[] = {
        {"a chain that loops", block, block},
        {"a next past the file", block, 0x7FFFFFF0},
        {"used above capacity", block + 4, 5000},
        {"capacity past the file", block + 8, 0x10000000},
        {"a directory head past the file", 24, 0x7FFFFFF0},
        {"a directory head inside the header", 24, 4},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        for (int k = 0; k < 4; ++k)
            bytes[c.at + k] = static_cast<uint8_t>(c.value >> (8 * k));
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Opened read-only because mode 1 refuses a damaged archive. With a bad directory head the
        // member list is empty, so those cases check only that the archive opens.
        a = FindOrOpenAggArchive(path, 0);
        ASSERT_NE(a, nullptr) << c.what;
        for (const auto& m : a->members)
            EXPECT_EQ(Get(m.get()), "") << c.what;
        ReleaseAggArchive(a);
    }
}
