// Binary file streams: block transfers, the read/write switch and length-prefixed strings.
#include "Velmora/media/FileStream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Exercises the streams against real files in a scratch folder, comparing the raw bytes on disk
// with what the stream calls answer. TempPath deletes a leftover of the same name, so a test
// starts without the file unless it puts one there. FileBytes and WriteBytes go around the
// streams, which lets a test check one direction without relying on the other. Inner scopes end a
// writing stream early, since a staged file appears under its path when the stream is destroyed.
std::string TempPath(const char* name)
{
    std::string folder = std::string(VELMORA_BINARY_DIR) + "/testtmp/filestream";
    std::filesystem::create_directories(folder);
    std::string path = folder + "/" + name;
    std::filesystem::remove(path);
    return path;
}

std::vector<uint8_t> FileBytes(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

TEST(FileStream, StringsHaveTheirLengthAndTerminator)
{
    std::string path = TempPath("strings.bin");
    {
        NamedFileStream out(path.c_str(), 1, 0, 1);
        ASSERT_TRUE(out.IsOpen());
        EXPECT_EQ(out.WriteString("abc"), 1);
        EXPECT_EQ(out.WriteString(nullptr), 0);
        EXPECT_EQ(out.WriteString(""), 1);
    }
    // Three records: length 4 with "abc" and its zero, a bare length 0 for the null text, then
    // length 1 with the lone terminator of the empty text.
    EXPECT_EQ(FileBytes(path), (std::vector<uint8_t>{4, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}));

    NamedFileStream in(path.c_str(), 0, 1, 0);
    std::optional<std::string> text;
    EXPECT_EQ(in.ReadString(text), 1);
    EXPECT_EQ(text.value_or("?"), "abc");
    EXPECT_EQ(in.ReadString(text), 0);
    EXPECT_FALSE(text.has_value());
    EXPECT_EQ(in.ReadString(text), 1);
    EXPECT_EQ(text.value_or("?"), "");
    EXPECT_EQ(in.ReadString(text), 0); // end of file
}

TEST(FileStream, AFileWrittenAnewReplacesTheOldOneWhenTheStreamEnds)
{
    std::string path = TempPath("save.bin");
    WriteBytes(path, {1, 2, 3});
    {
        NamedFileStream out(path.c_str(), 1, 0, 1);
        ASSERT_TRUE(out.IsOpen());
        EXPECT_EQ(out.Write("new!", 4), 1);
        out.Rewind();
        char back[4] = {};
        EXPECT_EQ(out.Read(back, 4), 1); // the stream reads what it wrote
        EXPECT_EQ(std::string(back, 4), "new!");
        EXPECT_EQ(FileBytes(path), (std::vector<uint8_t>{1, 2, 3})); // the old save stays whole meanwhile
    }
    EXPECT_EQ(FileBytes(path), (std::vector<uint8_t>{'n', 'e', 'w', '!'}));
    // Counts names that contain save.bin rather than equal it, so a staged leftover whose name
    // extends the target's would raise the count to 2.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        files += e.path().filename().string().find("save.bin") != std::string::npos;
    EXPECT_EQ(files, 1u);
}

TEST(FileStream, LengthsFromTheFileAreBoundedByWhatRemains)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t answer;
        std::optional<std::string> text;
    } cases[] = {
        {"length past the end", {9, 0, 0, 0, 'a', 'b'}, 0, std::nullopt},
        {"huge length", {0xFF, 0xFF, 0xFF, 0x7F, 'a'}, 0, std::nullopt},
        {"negative length", {0xFF, 0xFF, 0xFF, 0xFF, 'a'}, 0, std::nullopt},
        {"short prefix", {3, 0}, 0, std::nullopt},
        {"no terminator", {2, 0, 0, 0, 'h', 'i'}, 1, std::string("hi")},
        {"exactly what remains", {3, 0, 0, 0, 'o', 'k', 0}, 1, std::string("ok")},
    };
    for (const Case& c : cases) {
        std::string path = TempPath("bounded.bin");
        WriteBytes(path, c.bytes);
        NamedFileStream in(path.c_str(), 0, 1, 0);
        // Starts with a value so that a refused length must also clear the text, not just answer
        // 0.
        std::optional<std::string> text = "stale";
        EXPECT_EQ(in.ReadString(text), c.answer) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
}

TEST(FileStream, SwitchingFromWriteToReadStartsAtTheBeginning)
{
    std::string path = TempPath("switch.bin");
    NamedFileStream s(path.c_str(), 1, 0, 1);
    ASSERT_TRUE(s.IsOpen());
    uint32_t a = 0x11223344, b = 0x55667788, r = 0;
    ASSERT_EQ(s.Write(&a, 4), 1);
    ASSERT_EQ(s.Write(&b, 4), 1);
    // Writing leaves the position at 8; the Read that follows rewinds to 0 and gets a. Seek clears
    // the last direction, so the next Read stays at 4 and gets b.
    EXPECT_EQ(s.Tell(), 8);
    ASSERT_EQ(s.Read(&r, 4), 1);
    EXPECT_EQ(r, a);
    s.Seek(4);
    ASSERT_EQ(s.Read(&r, 4), 1);
    EXPECT_EQ(r, b);
}

TEST(FileStream, ShortReadsAndEndOfFile)
{
    std::string path = TempPath("short.bin");
    WriteBytes(path, {1, 2, 3, 4, 5, 6});
    NamedFileStream s(path.c_str(), 0, 1, 0);
    uint8_t buf[10] = {};
    // Ten bytes from a file of six is a partial block: the answer is 0 and the end flag is set,
    // which makes the next Read return before touching buf.
    EXPECT_EQ(s.Read(buf, 10), 0);
    EXPECT_EQ(buf[5], 6); // the bytes that arrived stay
    buf[0] = 99;
    EXPECT_EQ(s.Read(buf, 1), 0);
    EXPECT_EQ(buf[0], 99); // at the end nothing is touched
    EXPECT_EQ(s.Read(nullptr, 4), 0);
    EXPECT_EQ(s.Read(buf, 0), 0);
}

TEST(FileStream, StreamsWithoutAFileAnswerZero)
{
    FileStream plain;
    uint8_t buf[4] = {};
    std::optional<std::string> text;
    EXPECT_EQ(plain.Tell(), 0);
    EXPECT_EQ(plain.Read(buf, 4), 0);
    EXPECT_EQ(plain.Write(buf, 4), 0);
    plain.Seek(10);
    plain.SeekEnd();
    EXPECT_EQ(plain.ReadString(text), 0);
    EXPECT_EQ(plain.WriteString("x"), 0);

    std::string missing = TempPath("missing.bin");
    NamedFileStream mustExist(missing.c_str(), 0, 1, 0);
    EXPECT_FALSE(mustExist.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(missing));
    // The parent folder does not exist, so the staged writer cannot open, and with no old file to
    // fall back on the stream stays closed.
    NamedFileStream cannotCreate((missing + "/nested/x.bin").c_str(), 1, 0, 1);
    EXPECT_FALSE(cannotCreate.IsOpen());
}

TEST(FileStream, PlainStreamOverAnOpenFileMovesBlocksOnly)
{
    std::string path = TempPath("plain.bin");
    FileStream s(std::fopen(path.c_str(), "wb+"));
    ASSERT_TRUE(s.IsOpen());
    SaveStreamInterface& save = s; // the engine sees only this
    uint16_t v = 0xBEEF, r = 0;
    EXPECT_EQ(save.Write(&v, 2), 1);
    EXPECT_EQ(s.WriteString("abc"), 0);
    s.Rewind();
    EXPECT_EQ(save.Read(&r, 2), 1);
    EXPECT_EQ(r, 0xBEEF);
    // Two bytes at the end prove that WriteString added nothing after the block.
    s.SeekEnd();
    EXPECT_EQ(s.Tell(), 2);
}
