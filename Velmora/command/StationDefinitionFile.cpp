// ".sdf" reading and writing, field by field.
#include "Velmora/command/StationDefinitionFile.h"

#include <cstring>

#include "platform/ByteIO.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"

namespace {

// Offset 48 holds a number (not a parameter block) for these element types.
bool ParameterIsNumber(int32_t type)
{
    // Reader and writer both ask this. For other types the writer stores 0 and the reader drops
    // what the file holds, since an address from another process means nothing here.
    return type == 1 || type == 15 || type == 27;
}

// Offset 56 holds a number (a read-out's maximum, a rocker's or gauge's value), not a tip list.
bool MaximumIsNumber(int32_t type)
{
    // Type 15 is in both lists, so such an element keeps both numbers; type 11 keeps only this
    // one.
    return type == 11 || type == 12 || type == 14 || type == 15 || type == 22 || type == 23;
}

// A length-prefixed text; null for a length of 0 or below. False when it runs past the end.
bool ReadText(platform::ByteReader& in, std::unique_ptr<char[]>& out)
{
    const int32_t length = in.I32();
    if (!in.Ok())
        return false;
    // No text becomes null, not an empty string.
    if (length <= 0) {
        out.reset();
        return true;
    }
    // Taken before the allocation, so a length of 0x7FFFFFFF in a short file is refused without
    // asking for that much memory.
    const uint8_t* bytes = in.Take(static_cast<size_t>(length));
    if (!bytes)
        return false;
    // The file stores no terminator, so one byte more is allocated for it.
    out = std::make_unique<char[]>(static_cast<size_t>(length) + 1);
    std::memcpy(out.get(), bytes, static_cast<size_t>(length));
    out[length] = 0;
    return true;
}

void WriteText(platform::ByteWriter& w, const char* text)
{
    // Null and an empty text are both written as length 0, so an empty text reads back as null.
    const size_t length = text ? std::strlen(text) : 0;
    w.I32(static_cast<int32_t>(length));
    w.Raw(text, length);
}

bool Refuse(std::string* error, const char* why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

bool ReadStationDefinitions(const uint8_t* data, size_t size, StationDefinitions& out, std::string* error)
{
    // Starts from empty, but a later refusal can leave out partly filled; its content counts only
    // when the result is true.
    out = StationDefinitions{};
    platform::ByteReader in(data, size);
    const int32_t n = in.I32();
    // The product is taken in 64 bits, as n times 520 can pass 32 bits. Checking before the resize
    // keeps the allocation in proportion to the file: 1040 bytes left allow at most two records.
    if (!in.Ok() || n < 0 || static_cast<uint64_t>(n) * kSdfIdRecordSize > in.Remaining())
        return Refuse(error, "the id count runs past the end of the file");
    out.ids.resize(static_cast<size_t>(n));
    for (IDDefinition& d : out.ids) {
        const std::string name = in.FixedString(sizeof d.name);
        std::memcpy(d.name, name.data(), name.size());
        d.id = in.I32();
        d.value = in.I32();
        const std::string description = in.FixedString(sizeof d.description);
        std::memcpy(d.description, description.data(), description.size());
    }
    const int32_t m = in.I32();
    if (!in.Ok() || m < 0 || static_cast<uint64_t>(m) * kSdfElementRecordSize > in.Remaining())
        return Refuse(error, "the element count runs past the end of the file");
    out.widgets.resize(static_cast<size_t>(m));
    for (WidgetDefinition& d : out.widgets) {
        // The reads and skips must add up to the 72 bytes of a record, or every later element
        // shifts.
        in.Skip(4); // the widget the plug-in's own build had
        d.id = in.I32();
        d.x = in.I32();
        d.y = in.I32();
        d.width = in.I32();
        d.height = in.I32();
        d.style = in.I32();
        in.Skip(4); // the text comes from the text list
        d.toolTip = in.I32();
        d.type = in.I32();
        d.colour = in.U32();
        d.colour2 = in.U32();
        const int32_t parameter = in.I32();
        in.Skip(4); // click sound name
        const int32_t maximum = in.I32();
        d.minimum = in.I32();
        in.Skip(8);
        // Decided only now because the type says how to take the two raw values. A type 5 element
        // loses both.
        d.parameter = ParameterIsNumber(d.type) ? parameter : 0;
        d.maximum = MaximumIsNumber(d.type) ? maximum : 0;
    }
    out.texts.resize(static_cast<size_t>(m));
    for (size_t i = 0; i < out.texts.size(); ++i) {
        if (!ReadText(in, out.texts[i]))
            return Refuse(error, "an element text runs past the end of the file");
        // The widget borrows the buffer that texts owns. Moving the whole structure keeps the
        // pointer good, since the buffer itself does not move, but dropping texts leaves it
        // dangling.
        out.widgets[i].text = out.texts[i].get();
    }
    if (!ReadText(in, out.screenGraphic) || !ReadText(in, out.graphicsGroup))
        return Refuse(error, "the screen graphic or graphics group runs past the end of the file");
    // Bytes after the last text are not looked at and are no error.
    return true;
}

bool LoadStationDefinitions(const std::string& path, StationDefinitions& out, std::string* error)
{
    std::vector<uint8_t> bytes;
    // No station has definitions past 64 MiB.
    if (!platform::ReadWholeFile(path, bytes, size_t(64) << 20))
        return Refuse(error, platform::FileExists(path) ? "the file cannot be read or is too large" : "no file");
    return ReadStationDefinitions(bytes.data(), bytes.size(), out, error);
}

void WriteStationDefinitions(const WidgetDefinition* widgets, int32_t widgetCount, const IDDefinition* ids, int32_t idCount,
                             const char* screenGraphic, const char* graphicsGroup, std::vector<uint8_t>& out)
{
    // A count without its array is taken as 0; a negative count is written as 0 too, and its loops
    // do not run.
    if (!widgets)
        widgetCount = 0;
    if (!ids)
        idCount = 0;
    platform::ByteWriter w;
    w.I32(idCount > 0 ? idCount : 0);
    for (int32_t i = 0; i < idCount; ++i) {
        const IDDefinition& d = ids[i];
        // strnlen stops at the field's end, so a name that fills its field without a terminator is
        // not read past.
        w.FixedString(std::string_view(d.name, strnlen(d.name, sizeof d.name)), sizeof d.name);
        w.I32(d.id);
        w.I32(d.value);
        w.FixedString(std::string_view(d.description, strnlen(d.description, sizeof d.description)), sizeof d.description);
    }
    w.I32(widgetCount > 0 ? widgetCount : 0);
    for (int32_t i = 0; i < widgetCount; ++i) {
        const WidgetDefinition& d = widgets[i];
        w.I32(0);
        w.I32(d.id);
        w.I32(d.x);
        w.I32(d.y);
        w.I32(d.width);
        w.I32(d.height);
        w.I32(d.style);
        w.I32(0);
        w.I32(d.toolTip);
        w.I32(d.type);
        w.U32(d.colour);
        w.U32(d.colour2);
        w.I32(ParameterIsNumber(d.type) ? static_cast<int32_t>(d.parameter) : 0);
        w.I32(0);
        w.I32(MaximumIsNumber(d.type) ? static_cast<int32_t>(d.maximum) : 0);
        w.I32(d.minimum);
        w.Zeros(8);
    }
    // The texts follow all the records instead of sitting beside their own, in the same element
    // order the reader uses.
    for (int32_t i = 0; i < widgetCount; ++i)
        WriteText(w, widgets[i].text);
    WriteText(w, screenGraphic);
    WriteText(w, graphicsGroup);
    out = std::move(w.Bytes());
}

std::string StationDefinitionPath(std::string_view pluginPath)
{
    // The directories are lowered along with the name.
    std::string path = platform::LowerAscii(pluginPath);
    // The first match counts even inside a directory name, and text after it stays.
    const size_t dll = path.find(".dll");
    if (dll == std::string::npos)
        return {};
    path.replace(dll, 4, ".sdf");
    return path;
}
