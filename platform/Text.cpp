// Small text helpers shared by the readers of outside bytes and the tools.
#include "platform/Text.h"

#include <iconv.h>

#include <cerrno>

namespace platform {

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string_view NextBlankWord(std::string_view text, size_t& at)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (at < text.size() && blank(text[at]))
        ++at;
    const size_t start = at;
    while (at < text.size() && !blank(text[at]))
        ++at;
    return text.substr(start, at - start);
}

namespace {

// The length of the well-formed UTF-8 sequence of two or more bytes at i (no overlong forms, no
// surrogates, nothing past U+10FFFF), or 0.
size_t Utf8Length(std::string_view s, size_t i)
{
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char lead = b(0);
    const size_t n = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > s.size())
        return 0;
    for (size_t k = 1; k < n; ++k)
        if ((b(k) & 0xC0) != 0x80)
            return 0;
    if ((lead == 0xE0 && b(1) < 0xA0) || (lead == 0xED && b(1) > 0x9F) || (lead == 0xF0 && b(1) < 0x90) || (lead == 0xF4 && b(1) > 0x8F))
        return 0;
    // U+0080 to U+009F are control characters too (U+009B starts a sequence on some terminals).
    if (lead == 0xC2 && b(1) < 0xA0)
        return 0;
    return n;
}

} // namespace

std::string PrintableName(std::string_view name)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        const auto b = static_cast<unsigned char>(name[i]);
        if (b >= 0x20 && b < 0x7F) {
            out.push_back(name[i++]);
        } else if (const size_t n = Utf8Length(name, i)) {
            out.append(name.substr(i, n));
            i += n;
        } else {
            out += "\\x";
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 15]);
            ++i;
        }
    }
    return out;
}

std::string CodePageToUtf8(std::string_view text, int codePage)
{
    bool utf8 = true;
    for (size_t i = 0; i < text.size() && utf8;) {
        const auto b = static_cast<unsigned char>(text[i]);
        // Control bytes pass as they are; only a byte of no UTF-8 sequence marks the code page.
        size_t n = b < 0x80 ? 1 : Utf8Length(text, i);
        if (n == 0 && b == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80)
            n = 2; // U+0080 to U+009F

        utf8 = n != 0;
        i += n;
    }
    if (utf8)
        return std::string(text);
    const char* from = codePage == 950 ? "CP950" : "CP1252";
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::string(text);
    std::string out;
    std::string in(text);
    char* inAt = in.data();
    size_t inLeft = in.size();
    char buffer[256];
    while (inLeft > 0) {
        char* outAt = buffer;
        size_t outLeft = sizeof buffer;
        const size_t r = iconv(cd, &inAt, &inLeft, &outAt, &outLeft);
        out.append(buffer, static_cast<size_t>(outAt - buffer));
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            // A byte the code page lacks, or a lead byte cut off at the end.
            out.push_back('?');
            ++inAt;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

bool Fail(std::string* error, std::string why)
{
    if (error)
        *error = std::move(why);
    return false;
}

} // namespace platform
