// Text catalogs and lookups: the ring of buffers, missing texts, format checks, and damaged
// catalogs.
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/TextCatalog.h"
#include "Velmora/shell/TextLookup.h"
#include "platform/ByteIO.h"
#include "platform/DebugSink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Exercises the compiler, the parser, the conversion check and the lookups on small tables.
// Catalog tests work on bytes in memory, while lookup tests write a .cat file under the build
// folder and load it by its library name, as a caller would. The fixture frees the library around
// each of its tests, but the ring position and the declared formats carry over, so no test may
// count on a fresh ring. Debug lines are captured and compared as text.
const char* kSource =
    "# test texts\n"
    "1 \"one\"\n"
    "\n"
    "2\t\"two \\\"quoted\\\"\\n\\x41\"\n"
    "5 \"%d contacts at %s\"\n"
    "6 \"bearing %03d, range %.1f nm, 100%%\"\n"
    "7 \"%n\"\n"
    "8 \"%s\"\n"
    "9 \"\"\n";

std::string CatalogFolder()
{
    std::string folder = std::string(VELMORA_BINARY_DIR) + "/testtmp/texts";
    fs::create_directories(folder);
    return folder;
}

// Writes the source's catalog as "<folder>/<name>.cat" and answers the library name.
std::string WriteCatalog(const std::string& name, const char* source)
{
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(CompileTextCatalog(source, bytes, &error)) << error;
    std::string folder = CatalogFolder();
    // Binary mode keeps the bytes unchanged, and the temporary stream closes at the end of the
    // statement, so the file is complete before a caller loads it.
    std::ofstream(folder + "/" + name + ".cat", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                         static_cast<std::streamsize>(bytes.size()));
    // No .dll is written; LoadTextLibrary swaps the extension to reach the .cat file.
    return folder + "/" + name + ".dll";
}

class TextTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A library left loaded would make the next LoadTextLibrary answer true without reading
        // its file.
        FreeTextLibrary();
        SetDebugOutput(true);
    }
    void TearDown() override
    {
        FreeTextLibrary();
        SetDebugOutput(false);
    }
};

} // namespace

TEST_F(TextTest, NothingWithoutALibrary)
{
    platform::DebugCapture capture;
    EXPECT_EQ(GetText(1), nullptr);
    // Old contents show that a refused call really empties the destination.
    char dest[16] = "stale";
    EXPECT_FALSE(FormatText(dest, sizeof dest, 5, "ds", 1, "x"));
    EXPECT_STREQ(dest, "");
    // Checked before the load below, which prints a debug line of its own when it fails.
    EXPECT_EQ(capture.Text(), "");
    EXPECT_FALSE(LoadTextLibrary((CatalogFolder() + "/LexmoorQ.dll").c_str()));
    EXPECT_FALSE(TextLibraryLoaded());
}

TEST_F(TextTest, LookupsUseARingOfTenBuffers)
{
    ASSERT_TRUE(LoadTextLibrary(WriteCatalog("ring", kSource).c_str()));
    EXPECT_STREQ(GetText(2), "two \"quoted\"\nA");
    // Only the distance from this lookup matters: nine more must avoid its buffer, and the tenth
    // comes back to it.
    const char* first = GetText(1);
    EXPECT_STREQ(first, "one");
    const char* seen[10] = {first};
    for (int i = 1; i < 10; ++i)
        seen[i] = GetText(1);
    for (int i = 1; i < 10; ++i)
        EXPECT_NE(seen[i], first);
    EXPECT_EQ(GetText(2), first); // the eleventh lookup reuses the first buffer
    EXPECT_STREQ(first, "two \"quoted\"\nA");
}

TEST_F(TextTest, MissingTextIsEmptyWithADebugLineWhenDebugIsOn)
{
    ASSERT_TRUE(LoadTextLibrary(WriteCatalog("missing", kSource).c_str()));
    platform::DebugCapture capture;
    // Id 4 falls between 2 and 5, so the search ends on a neighbouring entry that must not be
    // taken for a match.
    const char* text = GetText(4);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(capture.Text(), "QUOREL: ERROR: Unable to find string 4 in the textdll!\n");
    EXPECT_STREQ(GetText(9), ""); // an empty text counts as missing
    capture.Clear();
    // The switch silences the debug line only; the answer is still an empty text, not null.
    SetDebugOutput(false);
    EXPECT_STREQ(GetText(-1), "");
    EXPECT_EQ(capture.Text(), "");
}

TEST_F(TextTest, SecondLoadKeepsTheFirstLibrary)
{
    ASSERT_TRUE(LoadTextLibrary(WriteCatalog("first", "1 \"first\"\n").c_str()));
    // True here means that a library is loaded, not that this file was read. Changing catalogs
    // takes a FreeTextLibrary first.
    EXPECT_TRUE(LoadTextLibrary(WriteCatalog("second", "1 \"second\"\n").c_str()));
    EXPECT_STREQ(GetText(1), "first");
    FreeTextLibrary();
    EXPECT_EQ(GetText(1), nullptr);
}

TEST_F(TextTest, FormatsOnlyWithTheConversionsOfTheText)
{
    ASSERT_TRUE(LoadTextLibrary(WriteCatalog("formats", kSource).c_str()));
    char dest[64];
    ASSERT_TRUE(FormatText(dest, sizeof dest, 5, "ds", 3, "bearing 090"));
    EXPECT_STREQ(dest, "3 contacts at bearing 090");
    // The 100%% in the text takes no argument, so "df" covers it. 2.25 is exact in binary and lies
    // halfway, and the tie goes to the even digit, giving 2.2.
    ASSERT_TRUE(FormatText(dest, sizeof dest, 6, "df", 45, 2.25));
    EXPECT_STREQ(dest, "bearing 045, range 2.2 nm, 100%");
    char small[8];
    // Eight bytes hold seven characters and the terminator. Cut output still counts as success.
    ASSERT_TRUE(FormatText(small, sizeof small, 5, "ds", 12345, "far away"));
    EXPECT_STREQ(small, "12345 c"); // bounded by the destination

    platform::DebugCapture capture;
    // In turn: an argument too few, the right ones in the wrong order, a %n, a plain text given a
    // number, and a number where the text wants a string. The two ints passed below are never
    // read, because the refusal comes before va_start.
    struct Refused {
        int32_t id;
        const char* conversions;
    } refused[] = {{5, "d"}, {5, "sd"}, {7, ""}, {1, "d"}, {8, "d"}};
    for (const Refused& r : refused) {
        strcpy(dest, "stale");
        EXPECT_FALSE(FormatText(dest, sizeof dest, r.id, r.conversions, 1, 2)) << r.id << " " << r.conversions;
        EXPECT_STREQ(dest, "");
    }
    EXPECT_NE(capture.Text().find("string 5 is not a format"), std::string::npos);
    EXPECT_FALSE(FormatText(nullptr, 10, 1, ""));
}

TEST_F(TextTest, DeclaredFormatsAreCheckedAtLoad)
{
    // Declared before any library is loaded, so the check happens inside the load. The single line
    // expected below also shows that the matching declaration for 8 stays silent.
    DeclareTextFormat(8, "s");
    DeclareTextFormat(5, "dd"); // the callers pass two numbers; the text wants a number and a text
    platform::DebugCapture capture;
    ASSERT_TRUE(LoadTextLibrary(WriteCatalog("declared", kSource).c_str()));
    EXPECT_EQ(capture.Text(), "QUOREL: ERROR: string 5 does not take the arguments \"dd\" its callers pass!\n");
    char dest[64];
    // These conversions do fit the text, but the id was refused at load and its declaration still
    // says "dd".
    EXPECT_FALSE(FormatText(dest, sizeof dest, 5, "ds", 1, "x")); // refused for every caller
    ASSERT_TRUE(FormatText(dest, sizeof dest, 8, "s", "ok"));
    EXPECT_STREQ(dest, "ok");
    // With a library loaded, a new declaration is checked at once, and the id works again without
    // a reload.
    DeclareTextFormat(5, "ds");
    EXPECT_TRUE(FormatText(dest, sizeof dest, 5, "ds", 1, "x"));
}

TEST(TextFormat, ConversionsOfAText)
{
    // An empty string means the text takes no arguments, while nullopt means it must not be
    // formatted at all. In "%+08.3d", '+' and '0' are read as flags, 8 as the width and .3 as the
    // precision before the d counts.
    struct Case {
        const char* text;
        std::optional<std::string> conversions;
    } cases[] = {
        {"plain", ""},
        {"100%%", ""},
        {"%d %i %u %x %X %o %c", "ddddddd"},
        {"%-5.2f %e %G", "fff"},
        {"%ld %lu", "ll"},
        {"%hd", "d"},
        {"%s", "s"},
        {"%+08.3d|%#x", "dd"},
        {"%n", std::nullopt},
        {"%p", std::nullopt},
        {"%*d", std::nullopt},
        {"%ls", std::nullopt},
        {"%lld", std::nullopt},
        {"trailing %", std::nullopt},
        {"%5", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatConversions(c.text), c.conversions) << c.text;
}

TEST(TextCatalogFile, CompilerRefusesBadSources)
{
    // The whole message is compared, so the line prefix and the wording are both fixed here.
    struct Case {
        const char* source;
        const char* error;
    } cases[] = {
        {"1 \"a\"\n1 \"b\"\n", "line 2: id 1 given twice"},
        {"x \"a\"\n", "line 1: expected a numeric id"},
        {"1 a\n", "line 1: expected a quoted text after the id"},
        {"1\"a\"\n", "line 1: expected a quoted text after the id"},
        {"1 \"a\n", "line 1: unterminated text"},
        {"1 \"a\\q\"\n", "line 1: unknown escape \\q"},
        {"1 \"a\\x4\"\n", "line 1: \\x needs two hex digits"},
        {"1 \"a\\x00\"\n", "line 1: a text cannot hold a zero byte"},
        {"1 \"a\" b\n", "line 1: text after the closing quote"},
        {"99999999999 \"a\"\n", "line 1: id out of range"},
        // Raw control bytes would reach the screen or cut the text; only tab stands as it is.
        {"1 \"a\x1b[2Jb\"\n", "line 1: raw control byte 0x1B in the text (write it as an escape)"},
        {"1 \"a\rb\"\n", "line 1: raw control byte 0x0D in the text (write it as an escape)"},
        {"1 \"a\x7f\"\n", "line 1: raw control byte 0x7F in the text (write it as an escape)"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_FALSE(CompileTextCatalog(c.source, out, &error)) << c.source;
        EXPECT_EQ(error, c.error) << c.source;
    }
    {
        using namespace std::string_literals;
        std::vector<uint8_t> out;
        std::string error;
        // The s suffix makes a std::string that keeps the zero byte; a plain literal, as in the
        // table above, would end there and be reported as unterminated.
        EXPECT_FALSE(CompileTextCatalog("1 \"a\0b\"\n"s, out, &error));
        EXPECT_EQ(error, "line 1: raw control byte 0x00 in the text (write it as an escape)");
        TextCatalog tabs;
        // A raw tab is allowed, and an escape byte may enter when written as \x1b, though the same
        // byte raw is refused above.
        ASSERT_TRUE(CompileTextCatalog("1 \"a\tb \\x1b\"\n", out, &error)) << error;
        ASSERT_TRUE(tabs.Parse(out.data(), out.size()));
        EXPECT_EQ(*tabs.Find(1), "a\tb \x1b");
    }
    // The limit is inclusive: 255 bytes compile and 256 do not. The null error pointer shows that
    // a caller may do without the reason.
    std::string longest = "1 \"" + std::string(255, 'a') + "\"\n";
    std::vector<uint8_t> out;
    EXPECT_TRUE(CompileTextCatalog(longest, out, nullptr));
    std::string tooLong = "1 \"" + std::string(256, 'a') + "\"\n";
    EXPECT_FALSE(CompileTextCatalog(tooLong, out, nullptr));
}

TEST(TextCatalogFile, DamagedCatalogsAreRefused)
{
    // These 42 bytes are laid out as a 12-byte header (magic, version, count), rows for ids 1 and
    // 2 at 12 and 24, and the texts "one" and "two" from 36. The patch positions below rely on
    // this, so changing the table means working them out again.
    std::vector<uint8_t> good;
    ASSERT_TRUE(CompileTextCatalog("1 \"one\"\n2 \"two\"\n", good, nullptr));
    TextCatalog catalog;
    ASSERT_TRUE(catalog.Parse(good.data(), good.size()));
    ASSERT_NE(catalog.Find(2), nullptr);
    EXPECT_EQ(*catalog.Find(2), "two");
    EXPECT_EQ(catalog.Find(3), nullptr);

    // Overwrites one 32-bit field, low byte first as the catalog stores it, in a copy of the good
    // bytes. Position 16 is the first row's offset, 20 its length and 24 the second row's id,
    // where 0 no longer follows 1.
    auto patched = [&](size_t at, uint32_t value) {
        auto bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"wrong magic", patched(0, 0x41414141)},
        {"wrong version", patched(4, 2)},
        {"count past the end", patched(8, 0x10000000)},
        {"offset past the end", patched(16, 1000)},
        {"length past the end", patched(20, 0xFFFFFFFF)},
        {"ids out of order", patched(24, 0)},
        {"a zero byte in a text", [&] {
             auto bytes = good;
             // Two bytes from the end is the 'w' of "two", inside the last text.
             bytes[bytes.size() - 2] = 0;
             return bytes;
         }()},
        {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + 10)},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        std::string error;
        // The same catalog held two texts after the good parse, so a size of zero shows that a
        // refused parse drops them.
        EXPECT_FALSE(catalog.Parse(c.bytes.data(), c.bytes.size(), &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_EQ(catalog.Size(), 0u) << c.name;
    }
}

TEST(TextCatalogFile, LibraryNamesMapToCatalogs)
{
    EXPECT_EQ(TextCatalogPathFor("root\\LexmoorE.dll"), "root/LexmoorE.cat");
    // The only dot is in the folder name, so nothing is cut off.
    EXPECT_EQ(TextCatalogPathFor("/a.b/Texts"), "/a.b/Texts.cat");
}

// The English table of the sample install compiles and keeps the formats its callers use.
TEST(TextCatalogFile, EnglishTableCompilesWithItsFormats)
{
    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/content/text/english.txt", std::ios::binary);
    std::stringstream source;
    source << in.rdbuf();
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(CompileTextCatalog(source.str(), bytes, &error)) << error;
    TextCatalog catalog;
    ASSERT_TRUE(catalog.Parse(bytes.data(), bytes.size()));
    for (int32_t id : {1, 269, 270, 272, 273, 274, 275, 276, 277, 278, 279, 1258, 1392, 1393, 1394, 1400, 1672})
        EXPECT_NE(catalog.Find(id), nullptr) << id;
    // An empty string here demands that the text take no arguments at all.
    struct Format {
        int32_t id;
        const char* conversions;
    } formats[] = {{1392, "d"}, {270, ""}, {1555, "s"}, {1618, "s"}, {1619, ""}, {1620, "s"}, {1669, "d"}};
    // A text that may not be formatted becomes "?", which equals none of the expected strings, so
    // it fails the comparison.
    for (const Format& f : formats)
        EXPECT_EQ(FormatConversions(*catalog.Find(f.id)).value_or("?"), f.conversions) << f.id;
}
