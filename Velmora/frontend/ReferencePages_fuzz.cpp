// Reference contents files and pages from any bytes: the first part up to a NUL is a contents
// file, the rest the page every link names. Links with overlong or path-like values and members
// that are missing are refused or cut, never read past.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Pravel/FontTesting.h"
#include "Velmora/frontend/ReferencePageReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TestFontWorld world("referencepages_fuzz_font");
    // An empty input may come as a null pointer, which memchr must not be given.
    const uint8_t* split = size > 0 ? static_cast<const uint8_t*>(std::memchr(data, 0, size)) : nullptr;
    const std::string contents(size > 0 ? reinterpret_cast<const char*>(data) : "", split ? static_cast<size_t>(split - data) : size);
    const std::string page = split ? std::string(reinterpret_cast<const char*>(split + 1), size - static_cast<size_t>(split + 1 - data)) : "";
    TextBox box(nullptr, 300, 0, 0, 200, 120, nullptr, nullptr, 1);
    ReferencePageReader reader("kellarndata", "toc.txt", "none.bmp", 0, nullptr);
    reader.pageText = &box;
    reader.message = [](int32_t, int32_t, uint32_t) {};
    reader.source = [&](const std::string&, const std::string& member, std::vector<uint8_t>& bytes) {
        if (member == "missing.txt")
            return false;
        const std::string& text = member == "toc.txt" ? contents : page;
        bytes.assign(text.begin(), text.end());
        return true;
    };
    if (!reader.ReadMember("toc.txt"))
        return 0;
    box.SetMarkupText(const_cast<char*>(reader.Text()), static_cast<int32_t>(reader.TextSize()), 0);
    std::vector<ReferenceLink> links;
    for (int32_t i = 0; i < box.GetLinkCount() && i < 16; ++i)
        links.push_back(*box.GetLink(i));
    for (const ReferenceLink& link : links) {
        ReferenceLink found;
        reader.FindEntry("toc.txt", link.arguments[2], &found);
        reader.ShowLink(link);
        if (reader.Text() && std::strlen(reader.Text()) > reader.TextSize())
            __builtin_trap();
        for (const ReferenceLink& l : reader.links)
            for (const char* field : {l.arguments[0], l.arguments[1], l.arguments[2], l.text})
                if (strnlen(field, sizeof l.text) == sizeof l.text)
                    __builtin_trap();
    }
    return 0;
}
