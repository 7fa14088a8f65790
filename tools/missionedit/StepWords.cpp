// Splitting and reading missionedit's step words.
#include "tools/missionedit/StepWords.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

// Walks the line once with two flags: quoted, in which everything up to the next quote is text,
// and inWord, which says a word has begun. A quote need not stand after a blank: ab"c d"e is the
// one word abc de, and an unclosed quote runs to the end of the line.
std::vector<std::string> SplitStepWords(const std::string& line, bool comments)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (char c : line) {
        if (quoted) {
            if (c == '"')
                quoted = false;
            else
                word += c;
            continue;
        }
        if (c == '"') {
            quoted = inWord = true;
        } else if (comments && c == '#') {
            break;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            // inWord, not the word's length, decides, so "" gives an empty word while a run of
            // blanks gives none.
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

// n separators give n + 1 pieces, empty ones kept: 1,,3 is 1, an empty piece and 3, and an empty
// text is one empty piece.
std::vector<std::string> SplitWords(const std::string& text, char separator)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return out;
        start = at + 1;
    }
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines = SplitWords(text, '\n');
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

bool ParseWholeNumber(const std::string& word, long& out)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtol(word.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so 12x leaves end on the x; a value too
    // large for a long sets errno.
    return errno == 0 && end && *end == '\0';
}

bool ParseRealNumber(const std::string& word, double& out)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    out = std::strtod(word.c_str(), &end);
    return end && *end == '\0' && std::isfinite(out);
}

bool ParseLatLonPair(const std::string& word, double& latitude, double& longitude)
{
    const size_t comma = word.find(',');
    if (comma == std::string::npos)
        return false;
    // The second number runs to the end of the word, so 1,2,3 fails on 2,3. The outputs may be
    // written even when the answer is false.
    return ParseRealNumber(word.substr(0, comma), latitude) && ParseRealNumber(word.substr(comma + 1), longitude) && std::fabs(latitude) <= 90 &&
           std::fabs(longitude) <= 180;
}

bool ParseColourWord(const std::string& word, long& out)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    // Base 0 reads 0x as hexadecimal and a plain leading 0 as octal: 010 is 8.
    out = std::strtol(word.c_str(), &end, 0);
    return errno == 0 && end && *end == '\0' && out >= 0 && out <= 0xFFFFFF;
}

std::string UnescapeLineFeeds(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}
