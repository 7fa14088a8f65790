// Text source reader: memory and file sources behave alike; nothing reads past its buffer.
#include "Utils/TextSource.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// A file source over the given bytes (a real stream, so end-of-file works as on disk).
struct TempFile {
    // tmpfile opens in binary update mode, so "\r\n" and the like reach the reader unchanged. The
    // rewind is needed between writing and reading the same stream, and it puts the first read at
    // byte 0.
    explicit TempFile(const std::string& bytes)
    {
        file = std::tmpfile();
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::rewind(file);
    }
    ~TempFile() { std::fclose(file); }
    std::FILE* file;
};

// Each scan leaves the cursor right behind its word, at offset 3 after "abc", and the next %15s
// skips the space itself. The second scan ends on the terminator at offset 7.
TEST(TextSourceScan, MemoryTokensAdvanceTheCursorAndStopAtTheEnd)
{
    const char* text = "abc def";
    const char* cursor = text;
    char word[16];
    ASSERT_EQ(TextSourceScan(nullptr, &cursor, "%15s", word), 1);
    EXPECT_STREQ(word, "abc");
    ASSERT_EQ(TextSourceScan(nullptr, &cursor, "%15s", word), 1);
    EXPECT_STREQ(word, "def");
    EXPECT_EQ(cursor, text + 7);
    // At the terminator the answer is 0 without any scan, where sscanf itself would answer EOF.
    EXPECT_EQ(TextSourceScan(nullptr, &cursor, "%15s", word), 0);
    EXPECT_EQ(cursor, text + 7);
}

// TextSourceScan appends %n to the format, and that is reached only after the conversion succeeds.
// Here %lf skips two spaces and fails on 'w', so the count stays 0 and the cursor does not move,
// not even past the spaces.
TEST(TextSourceScan, FailedScanLeavesTheCursorWhereItWas)
{
    const char* text = "  word";
    const char* cursor = text;
    double number = 0;
    TextSourceScan(nullptr, &cursor, "%lf", &number);
    EXPECT_EQ(cursor, text);
}

// The scan with a cursor must leave the file untouched: 42 is still there for the next call. At
// the end of the file fscanf's EOF is passed on, while a call with neither source gives 0.
TEST(TextSourceScan, CursorWinsOverFileAndNeitherGivesZero)
{
    TempFile f("42");
    const char* text = "7";
    const char* cursor = text;
    int value = 0;
    ASSERT_EQ(TextSourceScan(f.file, &cursor, "%d", &value), 1);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(TextSourceScan(f.file, nullptr, "%d", &value), 1);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(TextSourceScan(f.file, nullptr, "%d", &value), EOF);
    EXPECT_EQ(TextSourceScan(nullptr, nullptr, "%d", &value), 0);
}

// A memory text scans exactly as sscanf scans the rest of it, however long the text and wherever
// a token falls, so that long texts can be read piece by piece.
TEST(TextSourceScan, MemoryScansAgreeWithSscanfOnTheRestOfTheText)
{
    struct Case {
        std::string text;
        const char* format;
    };
    // 127 times "1 " makes 254 characters, so the first 256, the size of ScanText's buffer, end
    // after the "12" of the long number. Each scan opens a new stream at the cursor, so the number
    // must still come out whole when its turn comes.
    std::string numbers;
    for (int i = 0; i < 127; ++i)
        numbers += "1 ";
    numbers += "123456789 -5";
    // The 300 spaces make a single scan run past one 256-byte buffer before it finds 42, and the
    // 400 letters do the same inside a token. In "x=5 x=6 y=7" the second scan fails at the space,
    // because a literal x in a format does not skip white space.
    const Case cases[] = {
        {"1 2 3", "%d"},
        {"  7abc 8", "%d"},
        {"1e5 1e 2.5x", "%lf"},
        {"x=5 x=6 y=7", "x=%d"},
        {"abc\n\tdef  ", "%15s"},
        {"", "%d"},
        {"   \n", "%d"},
        {"a b", " %c"},
        {"12345", "%3d"},
        {std::string(300, ' ') + "42 " + std::string(400, 'z') + " 7", "%511s"},
        {std::string(300, ' ') + "42 " + std::string(400, 'z') + " 7", "%d"},
        {numbers, "%d"},
    };
    for (const auto& c : cases) {
        const char* cursor = c.text.c_str();
        const char* expected = c.text.c_str();
        // The bound only guards against a scan that keeps succeeding without moving. The longest
        // case needs 129 successful steps, one for each number in the text.
        for (int step = 0; step < 300; ++step) {
            // One buffer serves int, double and character conversions, hence the alignment; 512
            // bytes hold what %511s can store with its terminator. Both start zeroed so that
            // memcmp can compare them whole, including bytes the scan never wrote.
            alignas(16) char out[512] = {};
            alignas(16) char want[512] = {};
            const int result = TextSourceScan(nullptr, &cursor, c.format, out);
            // sscanf is not asked at the terminator, since it would give EOF where TextSourceScan
            // gives 0.
            int wantResult = 0;
            if (*expected != '\0') {
                const std::string withCount = std::string(c.format) + "%n";
                int consumed = 0;
                wantResult = std::sscanf(expected, withCount.c_str(), want, &consumed);
                expected += consumed;
            }
            ASSERT_EQ(result, wantResult) << c.format << " step " << step;
            ASSERT_EQ(cursor - c.text.c_str(), expected - c.text.c_str()) << c.format << " step " << step;
            ASSERT_EQ(std::memcmp(out, want, sizeof out), 0) << c.format << " step " << step;
            // A failed scan leaves both positions in place, so another step would only repeat it.
            if (result != 1)
                break;
        }
    }
}

TEST(TextSourceHasMore, MemoryTextIsExhaustedWhenOnlyWhiteSpaceRemains)
{
    struct Case {
        const char* text;
        bool more;
    };
    const Case cases[] = {{"", false}, {"  \n", false}, {"\t\r\n ", false}, {" x", true}, {"x", true}};
    for (const auto& c : cases) {
        const char* cursor = c.text;
        EXPECT_EQ(TextSourceHasMore(nullptr, &cursor), c.more) << '"' << c.text << '"';
    }
    EXPECT_FALSE(TextSourceHasMore(nullptr, nullptr));
}

// feof turns true only after a read has met the end, so a newly opened file reports more before
// anything is read.
TEST(TextSourceHasMore, FileReportsMoreUntilAReadHitsTheEnd)
{
    TempFile f("one");
    EXPECT_TRUE(TextSourceHasMore(f.file, nullptr));
    char word[8];
    ASSERT_EQ(TextSourceScan(f.file, nullptr, "%7s", word), 1);
    // The scan stopped at the end of the file, which sets the indicator.
    EXPECT_FALSE(TextSourceHasMore(f.file, nullptr));

    // The scan stops at the space and never meets the end, so the file still reports more although
    // only white space is left. A memory text in the same state would report false.
    TempFile g("one ");
    ASSERT_EQ(TextSourceScan(g.file, nullptr, "%7s", word), 1);
    EXPECT_TRUE(TextSourceHasMore(g.file, nullptr));
}

// The cursor starts behind the 'x', as after reading a token in mid-line. The newline is at offset
// 9, so the first read answers offset 10; the last line has no newline and ends at offset 14,
// which is still a non-null answer.
TEST(TextSourceReadLine, ConsumesTheRestOfTheLineAndItsNewline)
{
    const char* text = "x;comment\nnext";
    const char* cursor = text + 1;
    char line[64];
    EXPECT_EQ(TextSourceReadLine(line, sizeof line, nullptr, &cursor), text + 10);
    EXPECT_STREQ(line, ";comment");
    EXPECT_STREQ(cursor, "next");
    EXPECT_EQ(TextSourceReadLine(line, sizeof line, nullptr, &cursor), text + 14);
    EXPECT_STREQ(line, "next");
    // At the end there is nothing to read, as fgets answers.
    EXPECT_EQ(TextSourceReadLine(line, sizeof line, nullptr, &cursor), nullptr);
    // The buffer is emptied as well, so a caller that ignores the null does not see the previous
    // line again.
    EXPECT_STREQ(line, "");
}

// A buffer of 5 takes 4 characters and the terminator. The first read stops inside the line, and
// the second takes "efg" and also consumes the newline, leaving the cursor at "z".
TEST(TextSourceReadLine, LongLineStaysTerminatedAndResumes)
{
    const char* text = "abcdefg\nz";
    const char* cursor = text;
    char line[5];
    // Filling with 'X' makes a missing terminator show up in the comparison.
    std::memset(line, 'X', sizeof line);
    TextSourceReadLine(line, sizeof line, nullptr, &cursor);
    EXPECT_STREQ(line, "abcd");
    TextSourceReadLine(line, sizeof line, nullptr, &cursor);
    EXPECT_STREQ(line, "efg");
    EXPECT_STREQ(cursor, "z");

    TempFile f("abcdefg\nz");
    ASSERT_NE(TextSourceReadLine(line, sizeof line, f.file, nullptr), nullptr);
    EXPECT_STREQ(line, "abcd");
    // A size of 0 is refused before either source is looked at.
    EXPECT_EQ(TextSourceReadLine(line, 0, f.file, nullptr), nullptr);
}

// Code that serves both sources has to accept a line with or without its newline. The last file
// line, "cd", has none to store, and only the read after it answers null.
TEST(TextSourceReadLine, OnlyTheMemorySourceDropsTheNewline)
{
    char line[16];
    TempFile f("ab\ncd");
    ASSERT_NE(TextSourceReadLine(line, sizeof line, f.file, nullptr), nullptr);
    EXPECT_STREQ(line, "ab\n");
    ASSERT_NE(TextSourceReadLine(line, sizeof line, f.file, nullptr), nullptr);
    EXPECT_STREQ(line, "cd");
    EXPECT_EQ(TextSourceReadLine(line, sizeof line, f.file, nullptr), nullptr);

    const char* cursor = "ab\ncd";
    ASSERT_NE(TextSourceReadLine(line, sizeof line, nullptr, &cursor), nullptr);
    EXPECT_STREQ(line, "ab");
}

// Tokens and literals read the same from either kind of source.
class TextSourceTokens : public ::testing::TestWithParam<bool> {
protected:
    // The cursor points into m_text, so the member must be assigned first and stay unchanged while
    // the test reads. With a true parameter the same text goes to a file; opening again replaces
    // and closes the earlier one.
    void Open(const std::string& text)
    {
        m_text = text;
        m_cursor = m_text.c_str();
        if (GetParam()) {
            m_file.reset(new TempFile(text));
        }
    }
    std::FILE* File() { return m_file ? m_file->file : nullptr; }
    // Null for a file run, because a cursor would win and the file would never be read.
    const char** Cursor() { return m_file ? nullptr : &m_cursor; }
    TextTokenResult Token(std::string& out, size_t max = 1023) { return TextSourceReadToken(File(), Cursor(), out, max); }
    TextTokenResult Quoted(std::string& out, size_t max = 1023) { return TextSourceReadQuoted(File(), Cursor(), out, max); }

private:
    std::string m_text;
    const char* m_cursor = nullptr;
    std::unique_ptr<TempFile> m_file;
};

// Punctuation does not split a token, and the final "\r\n" counts as white space. End can be asked
// for repeatedly with the same answer.
TEST_P(TextSourceTokens, SplitsOnWhiteSpaceOnly)
{
    Open("  x=1\tfoo;bar\n( )\r\n");
    std::string t;
    const char* expected[] = {"x=1", "foo;bar", "(", ")"};
    for (const char* e : expected) {
        ASSERT_EQ(Token(t), TextTokenResult::Token);
        EXPECT_EQ(t, e);
    }
    EXPECT_EQ(Token(t), TextTokenResult::End);
    EXPECT_EQ(Token(t), TextTokenResult::End);
}

// The limit is checked before a character is added, so 1023 characters still fit and the 1024th
// makes the token too long. The whole run is consumed, so the next token is "tail" and not a
// leftover 'b'.
TEST_P(TextSourceTokens, TokenLongerThanTheLimitIsReportedNotSplit)
{
    std::string text(1023, 'a');
    text += ' ';
    text.append(1024, 'b');
    text += " tail";
    Open(text);
    std::string t;
    ASSERT_EQ(Token(t), TextTokenResult::Token);
    EXPECT_EQ(t.size(), 1023u);
    EXPECT_EQ(Token(t), TextTokenResult::TooLong);
    ASSERT_EQ(Token(t), TextTokenResult::Token);
    EXPECT_EQ(t, "tail");
}

TEST_P(TextSourceTokens, QuotedLiterals)
{
    struct Case {
        const char* text;
        TextTokenResult result;
        const char* value;
    };
    // An unterminated literal keeps the text read so far, unlike one that is too long.
    const Case cases[] = {
        {"  \"hello world\" x", TextTokenResult::Token, "hello world"},
        {"\"two\nlines\"", TextTokenResult::Token, "two\nlines"},
        {"\"\"", TextTokenResult::EmptyQuotes, ""},
        {"\"never closed", TextTokenResult::Unterminated, "never closed"},
        {"   ", TextTokenResult::End, ""},
    };
    for (const auto& c : cases) {
        Open(c.text);
        std::string t;
        EXPECT_EQ(Quoted(t), c.result) << c.text;
        EXPECT_EQ(t, c.value) << c.text;
    }
}

// The 'w' is looked at and put back, so the following token starts with it. Quotes inside a token
// are ordinary characters.
TEST_P(TextSourceTokens, NotQuotedConsumesOnlyWhiteSpace)
{
    Open("  \tword\"x\" next");
    std::string t;
    EXPECT_EQ(Quoted(t), TextTokenResult::NotQuoted);
    ASSERT_EQ(Token(t), TextTokenResult::Token);
    EXPECT_EQ(t, "word\"x\"");
}

// Replacing both ends of 2002 characters with quotes leaves 2000 between them. Reading goes on
// through the closing quote, so "tail" comes next.
TEST_P(TextSourceTokens, LiteralLongerThanTheLimit)
{
    std::string text(2002, 'q');
    text.front() = text.back() = '"';
    text += " tail";
    Open(text);
    std::string t;
    EXPECT_EQ(Quoted(t, 1023), TextTokenResult::TooLong);
    ASSERT_EQ(Token(t), TextTokenResult::Token);
    EXPECT_EQ(t, "tail");
}

// The overlong token is consumed up to the newline, which is put back for SkipLine to take. If the
// token also took the newline, SkipLine would drop "after" instead.
TEST_P(TextSourceTokens, SkipLineDropsTheRestOfAnyLongLine)
{
    std::string text(5001, 'c');
    text.front() = ';';
    text += "\nafter";
    Open(text);
    std::string t;
    ASSERT_EQ(Token(t, 10), TextTokenResult::TooLong);
    TextSourceSkipLine(File(), Cursor());
    ASSERT_EQ(Token(t), TextTokenResult::Token);
    EXPECT_EQ(t, "after");
}

// Bool() runs each TEST_P twice: false reads from memory and true from a file.
INSTANTIATE_TEST_SUITE_P(MemoryAndFile, TextSourceTokens, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });

} // namespace
