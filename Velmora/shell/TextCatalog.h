// Text catalogs: the compiled form of a text table (id, text) that stands in for a language
// or per-submarine text library. The compiler turns the source table into the catalog bytes.
//
// Source: one text per line, `ID "text"`, with \n \t \\ \" and \xHH escapes; '#' starts a
// comment line. Catalog: "VTXC", version 1, count, then count sorted {id, offset, length}
// (32-bit little-endian each), then the texts.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t kMaxCatalogText = 255;

class TextCatalog {
public:
    // Checks every count, offset and length; false (and an empty catalog) on any fault.
    bool Parse(const uint8_t* data, size_t size, std::string* error = nullptr);
    bool LoadFile(const std::string& path, std::string* error = nullptr);
    // Null when the id has no text.
    const std::string* Find(int32_t id) const;
    size_t Size() const { return m_entries.size(); }

private:
    struct Entry {
        int32_t id;
        std::string text;
    };
    std::vector<Entry> m_entries; // sorted by id
};

// Source table -> catalog bytes. Refuses duplicate ids, texts over 255 bytes and malformed
// lines, naming the line.
bool CompileTextCatalog(std::string_view source, std::vector<uint8_t>& out, std::string* error);

// The printf conversions a text uses, one letter each: 'd' int-sized, 'l' long-sized integer,
// 'f' double, 's' text. Nothing for a conversion we never format (%n, %p, '*' widths, unknown).
std::optional<std::string> FormatConversions(std::string_view text);

// "root/LexmoorE.dll" -> "root/LexmoorE.cat": the catalog that stands in for a text library.
std::string TextCatalogPathFor(std::string_view libraryPath);
