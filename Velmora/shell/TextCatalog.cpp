// Reading, compiling and checking text catalogs.
#include "Velmora/shell/TextCatalog.h"
#include "platform/ByteIO.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// Compiles a source table into catalog bytes, reads such bytes back for lookup by id, and works
// out which printf conversions a text uses. The compiler gathers lines in an ordered map, so ids
// leave it unique and ascending; Parse insists on that order because Find's binary search depends
// on it. LoadFile is Parse with a bounded file read in front. Faults come back as false with a
// reason, and the source reader's reasons gain a line number on the way out.
constexpr char kMagic[4] = {'V', 'T', 'X', 'C'};
constexpr uint32_t kVersion = 1;
// 16 MiB (16 * 1,048,576 bytes), the most LoadFile lets the file read take in; Parse itself sets
// no such limit.
constexpr size_t kMaxCatalogBytes = 16u << 20;

// Parses `ID "text"`; false with a reason on any fault.
bool ParseSourceLine(std::string_view line, int32_t& id, std::string& text, std::string& why)
{
    size_t i = 0;
    // Held in 64 bits so that the range check can come after the multiplication: value is at most
    // INT32_MAX before a step, and ten times that still fits. 2147483647 passes, 2147483648 is
    // refused.
    int64_t value = 0;
    size_t digits = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
        value = value * 10 + (line[i++] - '0');
        if (value > INT32_MAX)
            return why = "id out of range", false;
        ++digits;
    }
    // A sign is not a digit, so a source table cannot give a negative id, although the catalog
    // stores ids signed.
    if (!digits)
        return why = "expected a numeric id", false;
    id = static_cast<int32_t>(value);
    size_t gap = i;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    // i == gap means no blank stood between id and quote, so 1"a" is refused.
    if (i == gap || i >= line.size() || line[i] != '"')
        return why = "expected a quoted text after the id", false;
    ++i;
    text.clear();
    for (;;) {
        if (i >= line.size())
            return why = "unterminated text", false;
        char c = line[i++];
        if (c == '"')
            break;
        auto byte = static_cast<unsigned char>(c);
        // The unsigned value keeps bytes from 0x80 up, such as UTF-8 sequences, out of the control
        // range.
        if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
            static const char kHex[] = "0123456789ABCDEF";
            return why = std::string("raw control byte 0x") + kHex[byte >> 4] + kHex[byte & 15] +
                         " in the text (write it as an escape)",
                   false;
        }
        if (c != '\\') {
            text.push_back(c);
            continue;
        }
        if (i >= line.size())
            return why = "unterminated escape", false;
        char e = line[i++];
        switch (e) {
        case 'n': text.push_back('\n'); break;
        case 't': text.push_back('\t'); break;
        case '\\': text.push_back('\\'); break;
        case '"': text.push_back('"'); break;
        case 'x': {
            // Each digit is looked up only if the line still has it; -1 marks one past the end.
            // \x41 gives 4 and 1, so 4 * 16 + 1 = 65, an 'A'.
            int hi = i < line.size() ? platform::HexDigitValue(line[i]) : -1;
            int lo = i + 1 < line.size() ? platform::HexDigitValue(line[i + 1]) : -1;
            if (hi < 0 || lo < 0)
                return why = "\\x needs two hex digits", false;
            int byte = hi * 16 + lo;
            if (byte == 0)
                return why = "a text cannot hold a zero byte", false;
            text.push_back(static_cast<char>(byte));
            i += 2;
            break;
        }
        default: return why = std::string("unknown escape \\") + e, false;
        }
    }
    // Lines are split at '\n' alone, so a CRLF file leaves a '\r' here that must not count as
    // stray text.
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
        ++i;
    if (i != line.size())
        return why = "text after the closing quote", false;
    // Counted after the escapes are decoded: \x41 is one byte, not four.
    if (text.size() > kMaxCatalogText)
        return why = "text longer than 255 bytes", false;
    return true;
}

} // namespace

bool TextCatalog::Parse(const uint8_t* data, size_t size, std::string* error)
{
    // Emptied before the first check and filled only from the finished list at the end, so an
    // early return drops the texts of an earlier parse too.
    m_entries.clear();
    platform::ByteReader in(data, size);
    char magic[4];
    in.Bytes(magic, 4);
    if (!in.Ok() || std::memcmp(magic, kMagic, 4) != 0)
        return platform::Fail(error, "not a text catalog");
    uint32_t version = in.U32();
    uint32_t count = in.U32();
    if (!in.Ok() || version != kVersion)
        return platform::Fail(error, "unknown text catalog version");
    // Each table row takes 12 bytes. Dividing the bytes left, rather than multiplying the
    // untrusted count, cannot overflow, and it bounds the reserve below: with 30 bytes left, a
    // count of 2 passes and 3 does not.
    if (count > in.Remaining() / 12)
        return platform::Fail(error, "text catalog count past the end of the file");
    // Text offsets count from here, the first byte after the table: two rows put it at 12 + 2 * 12
    // = 36.
    size_t blobStart = in.Position() + static_cast<size_t>(count) * 12;
    size_t blobSize = size - blobStart;
    std::vector<Entry> entries;
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        int32_t id = in.I32();
        uint32_t offset = in.U32();
        uint32_t length = in.U32();
        // The first test keeps the subtraction from wrapping; adding offset and length in 32 bits
        // could wrap and let a huge length through.
        if (offset > blobSize || length > blobSize - offset)
            return platform::Fail(error, "text " + std::to_string(id) + " lies past the end of the file");
        // Strictly ascending, so a repeated id is refused as well.
        if (!entries.empty() && id <= entries.back().id)
            return platform::Fail(error, "text ids out of order at " + std::to_string(id));
        const char* text = reinterpret_cast<const char*>(data + blobStart + offset);
        if (std::memchr(text, 0, length))
            return platform::Fail(error, "text " + std::to_string(id) + " holds a zero byte");
        entries.push_back(Entry{id, std::string(text, length)});
    }
    m_entries = std::move(entries);
    return true;
}

bool TextCatalog::LoadFile(const std::string& path, std::string* error)
{
    // Cleared here too, because a failed read returns before Parse runs.
    m_entries.clear();
    std::optional<std::string> resolved = platform::ResolvePath(path);
    std::vector<uint8_t> bytes;
    if (!resolved || !platform::ReadWholeFile(*resolved, bytes, kMaxCatalogBytes))
        return platform::Fail(error, "cannot read " + path);
    return Parse(bytes.data(), bytes.size(), error);
}

// The pointer leads into the catalog's own storage and ends with the next Parse or LoadFile.
const std::string* TextCatalog::Find(int32_t id) const
{
    // lower_bound stops at the first id not below the one asked for: among 1, 2 and 5, asking for
    // 4 lands on 5, so equality must still be tested.
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), id, [](const Entry& e, int32_t v) { return e.id < v; });
    return it != m_entries.end() && it->id == id ? &it->text : nullptr;
}

bool CompileTextCatalog(std::string_view source, std::vector<uint8_t>& out, std::string* error)
{
    out.clear();
    std::map<int32_t, std::string> texts;
    size_t lineNo = 0, start = 0;
    while (start < source.size()) {
        size_t end = source.find('\n', start);
        if (end == std::string_view::npos)
            end = source.size();
        std::string_view line = source.substr(start, end - start);
        start = end + 1;
        // Counted before blank and comment lines are skipped, so errors name the line as an editor
        // shows it.
        ++lineNo;
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string_view::npos || line[first] == '#')
            continue;
        int32_t id = 0;
        std::string text, why;
        if (!ParseSourceLine(line.substr(first), id, text, why))
            return platform::Fail(error, "line " + std::to_string(lineNo) + ": " + why);
        if (!texts.emplace(id, std::move(text)).second)
            return platform::Fail(error, "line " + std::to_string(lineNo) + ": id " + std::to_string(id) + " given twice");
    }
    platform::ByteWriter w;
    w.Raw(kMagic, 4);
    w.U32(kVersion);
    w.U32(static_cast<uint32_t>(texts.size()));
    // Offsets are running sums of the lengths: "one" and "two" get 0 and 3. The texts must then be
    // written in the same map order.
    uint32_t offset = 0;
    for (const auto& [id, text] : texts) {
        w.I32(id);
        w.U32(offset);
        w.U32(static_cast<uint32_t>(text.size()));
        offset += static_cast<uint32_t>(text.size());
    }
    for (const auto& [id, text] : texts)
        w.Raw(text.data(), text.size());
    out = w.Bytes();
    return true;
}

std::optional<std::string> FormatConversions(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        if (++i >= text.size())
            return std::nullopt;
        if (text[i] == '%')
            continue;
        while (i < text.size() && std::strchr("-+ #0", text[i]))
            ++i;
        // A '*' is not skipped; it is taken for the conversion letter and refused, since it would
        // draw an extra argument from the call.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        if (i < text.size() && text[i] == '.') {
            ++i;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9')
                ++i;
        }
        // One length letter is read at most, so the second 'l' of %lld is taken for the conversion
        // and refused. %hd still gives 'd', as a short is passed to a variadic function as an int.
        bool isLong = false, isShort = false;
        if (i < text.size() && text[i] == 'l')
            isLong = true, ++i;
        else if (i < text.size() && text[i] == 'h')
            isShort = true, ++i;
        if (i >= text.size())
            return std::nullopt;
        char c = text[i];
        if (std::strchr("diuxXoc", c))
            out.push_back(isLong && c != 'c' ? 'l' : 'd');
        else if (std::strchr("feEgG", c) && !isShort)
            out.push_back('f');
        else if (c == 's' && !isLong && !isShort)
            out.push_back('s');
        else
            return std::nullopt;
    }
    return out;
}

std::string TextCatalogPathFor(std::string_view libraryPath)
{
    std::string path = platform::NormalizeSeparators(libraryPath);
    size_t slash = path.rfind('/');
    // A dot counts only after the last slash: in "/a.b/Texts" it belongs to the folder, and the
    // name just gains ".cat".
    size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        path.resize(dot);
    return path + ".cat";
}
