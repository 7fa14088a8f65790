// Text source reader: the same scans, line reads and tokens over a file or a text in memory.
#include "Utils/TextSource.h"

#include <cstring>
#include <string>

namespace {

bool IsWhite(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Character access shared by both kinds of source; the cursor wins as in every call here.
class CharSource {
public:
    CharSource(std::FILE* file, const char** cursor) : m_file(cursor ? nullptr : file), m_cursor(cursor) {}

    bool Valid() const { return m_file || (m_cursor && *m_cursor); }

    int Get()
    {
        if (m_cursor) {
            if (!*m_cursor || **m_cursor == '\0')
                return EOF;
            return static_cast<unsigned char>(*(*m_cursor)++);
        }
        return m_file ? std::fgetc(m_file) : EOF;
    }

    // Gives back the character just read (only one, only after a Get that returned it).
    void Unget(int c)
    {
        if (c == EOF)
            return;
        if (m_cursor)
            --*m_cursor;
        else if (m_file)
            std::ungetc(c, m_file);
    }

    // The first character after white space, still unread.
    int SkipWhite()
    {
        int c = Get();
        while (IsWhite(c))
            c = Get();
        Unget(c);
        return c;
    }

private:
    std::FILE* m_file;
    const char** m_cursor;
};

// A read-only stream over the text at a cursor. sscanf measures the whole rest of its text on
// every call, which makes a token-by-token read of a long text quadratic; this stream hands the
// scanner only the bytes it asks for, in small pieces, up to the terminator.
ssize_t ReadFromText(void* cookie, char* buffer, size_t size)
{
    auto* at = static_cast<const char**>(cookie);
    const size_t n = strnlen(*at, size);
    std::memcpy(buffer, *at, n);
    *at += n;
    return static_cast<ssize_t>(n);
}

int ScanText(const char* text, const char* format, void* out, int* consumed)
{
    const char* at = text;
    cookie_io_functions_t io{};
    io.read = &ReadFromText;
    std::FILE* stream = fopencookie(&at, "r", io);
    if (!stream)
        return std::sscanf(text, format, out, consumed);
    char buffer[256];
    std::setvbuf(stream, buffer, _IOFBF, sizeof buffer);
    const int result = std::fscanf(stream, format, out, consumed);
    std::fclose(stream);
    return result;
}

} // namespace

int TextSourceScan(std::FILE* file, const char** cursor, const char* format, void* out)
{
    if (!format)
        return 0;
    if (cursor) {
        if (!*cursor || **cursor == '\0')
            return 0;
        std::string withCount(format);
        withCount += "%n";
        int consumed = 0;
        const int result = ScanText(*cursor, withCount.c_str(), out, &consumed);
        if (consumed > 0)
            *cursor += consumed;
        return result;
    }
    if (file)
        return std::fscanf(file, format, out);
    return 0;
}

const char* TextSourceReadLine(char* buffer, int max, std::FILE* file, const char** cursor)
{
    if (!buffer || max <= 0)
        return nullptr;
    if (cursor) {
        if (!*cursor || **cursor == '\0') {
            buffer[0] = '\0';
            return nullptr;
        }
        const char* p = *cursor;
        int n = 0;
        // One place stays for the terminator, so the buffer always ends as a string.
        while (n < max - 1 && *p != '\0' && *p != '\n')
            buffer[n++] = *p++;
        buffer[n] = '\0';
        if (*p == '\n')
            ++p;
        *cursor = p;
        return p;
    }
    if (file)
        return std::fgets(buffer, max, file);
    buffer[0] = '\0';
    return nullptr;
}

bool TextSourceHasMore(std::FILE* file, const char** cursor)
{
    if (file && std::feof(file))
        return false;
    if (cursor) {
        const char* p = *cursor;
        if (!p)
            return false;
        while (IsWhite(static_cast<unsigned char>(*p)))
            ++p;
        return *p != '\0';
    }
    return file != nullptr;
}

void TextSourceSkipLine(std::FILE* file, const char** cursor)
{
    CharSource src(file, cursor);
    for (int c = src.Get(); c != EOF && c != '\n'; c = src.Get()) {
    }
}

TextTokenResult TextSourceReadToken(std::FILE* file, const char** cursor, std::string& token, size_t maxLength)
{
    token.clear();
    CharSource src(file, cursor);
    if (!src.Valid())
        return TextTokenResult::End;
    src.SkipWhite();
    int c = src.Get();
    if (c == EOF)
        return TextTokenResult::End;
    while (c != EOF && !IsWhite(c)) {
        if (token.size() == maxLength) {
            // The whole token goes, so that reading resumes after it, not inside it.
            while (c != EOF && !IsWhite(c))
                c = src.Get();
            src.Unget(c);
            return TextTokenResult::TooLong;
        }
        token.push_back(static_cast<char>(c));
        c = src.Get();
    }
    src.Unget(c);
    return TextTokenResult::Token;
}

TextTokenResult TextSourceReadQuoted(std::FILE* file, const char** cursor, std::string& text, size_t maxLength)
{
    text.clear();
    CharSource src(file, cursor);
    if (!src.Valid())
        return TextTokenResult::End;
    int c = src.SkipWhite();
    if (c == EOF)
        return TextTokenResult::End;
    if (c != '"')
        return TextTokenResult::NotQuoted;
    src.Get();
    for (c = src.Get(); c != '"'; c = src.Get()) {
        if (c == EOF)
            return TextTokenResult::Unterminated;
        if (text.size() == maxLength) {
            while (c != EOF && c != '"')
                c = src.Get();
            return TextTokenResult::TooLong;
        }
        text.push_back(static_cast<char>(c));
    }
    return text.empty() ? TextTokenResult::EmptyQuotes : TextTokenResult::Token;
}
