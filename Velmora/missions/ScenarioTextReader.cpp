// Word-by-word reading of a mission text in memory.
#include "Velmora/missions/ScenarioTextReader.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Utils/TextSource.h"

namespace {

// A fixed ASCII set, so the result does not change with the locale as isspace can. The terminator
// is not in it, which is what stops SkipWhite at the end of the text.
bool IsWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr size_t kMaxWord = 255;

} // namespace

// Casting a double that does not fit in 32 bits is undefined, so NaN and both limits are settled
// before the cast. 12.9 gives 12, -12.9 gives -12 and 3e9 gives INT32_MAX.
int32_t TruncateToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

void ScenarioTextReader::SkipWhite()
{
    while (IsWhite(*m_cursor))
        ++m_cursor;
}

bool ScenarioTextReader::HasMore() const
{
    // Works on a copy of the cursor, so asking never moves the reader.
    const char* cursor = m_cursor;
    return TextSourceHasMore(nullptr, &cursor);
}

bool ScenarioTextReader::Word(std::string& word)
{
    word.clear();
    SkipWhite();
    while (*m_cursor && !IsWhite(*m_cursor)) {
        // Characters past the limit are dropped but still consumed; otherwise the tail of a long
        // word would be read as the next word.
        if (word.size() < kMaxWord)
            word.push_back(*m_cursor);
        ++m_cursor;
    }
    return !word.empty();
}

bool ScenarioTextReader::Int(int32_t& value)
{
    SkipWhite();
    // strtol alone would accept hexadecimal prefixes and leading blanks again; %d takes neither.
    const char* p = m_cursor;
    if (*p == '+' || *p == '-')
        ++p;
    // A sign without a digit after it fails here, with the cursor still on the sign.
    if (*p < '0' || *p > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(m_cursor, &end, 10);
    if (end == m_cursor)
        return false;
    m_cursor = end;
    // strtoll saturates at its 64-bit limits, so even longer digit runs clamp correctly:
    // 5000000000 gives 2147483647.
    value = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
    return true;
}

bool ScenarioTextReader::Double(double& value)
{
    SkipWhite();
    char* end = nullptr;
    const double v = std::strtod(m_cursor, &end);
    if (end == m_cursor)
        return false;
    m_cursor = end;
    value = v;
    return true;
}

bool ScenarioTextReader::Quoted(std::string& text, size_t maxKeep)
{
    text.clear();
    SkipWhite();
    if (*m_cursor != '"')
        return false;
    ++m_cursor;
    while (*m_cursor && *m_cursor != '"') {
        if (text.size() < maxKeep)
            text.push_back(*m_cursor);
        ++m_cursor;
    }
    // The loop also stops at the terminator, which must not be stepped over.
    if (*m_cursor == '"')
        ++m_cursor;
    return true;
}

bool ScenarioTextReader::Literal(char ch)
{
    SkipWhite();
    if (*m_cursor != ch)
        return false;
    ++m_cursor;
    return true;
}

bool ScenarioTextReader::Line(std::string& line, int max)
{
    line.clear();
    // The buffer needs room for at least one character and the terminator, or a read could make no
    // progress.
    if (max < 2)
        max = 2;
    std::string buffer(static_cast<size_t>(max), '\0');
    if (!TextSourceReadLine(buffer.data(), max, nullptr, &m_cursor))
        return false;
    line.assign(buffer.c_str());
    return true;
}

void ScenarioTextReader::SkipLine()
{
    TextSourceSkipLine(nullptr, &m_cursor);
}

bool ScenarioTextReader::RestOfLineContains(const char* text) const
{
    const char* end = std::strchr(m_cursor, '\n');
    const size_t length = end ? static_cast<size_t>(end - m_cursor) : std::strlen(m_cursor);
    const size_t n = std::strlen(text);
    if (n == 0)
        return true;
    // Adding n to i avoids the unsigned wrap that length - n would give when the text is longer
    // than the line. A match cannot run past the line end.
    for (size_t i = 0; i + n <= length; ++i) {
        if (std::memcmp(m_cursor + i, text, n) == 0)
            return true;
    }
    return false;
}
