// Text boxes from any bytes: mark-up owned, borrowed and repeated, and plain lines, laid out
// with a real font in boxes of a width the input picks. Layout always ends and never reads
// outside the text.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Pravel/FontTesting.h"
#include "Pravel/TextBox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TestFontWorld world("textbox_fuzz_font");
    if (size < 2)
        return 0;
    const int32_t width = data[0] % 64 * 4; // 0 to 252, the narrow ones included
    const bool scrollBar = data[1] & 1;
    std::vector<char> owned(data + 2, data + size);
    std::vector<char> borrowed(owned);
    TextBox box(nullptr, 1, 0, 0, width, 60, nullptr, nullptr, scrollBar ? 1 : 0);
    box.SetMarkupText(owned.data(), static_cast<int32_t>(owned.size()), 0);
    box.SetMarkupText(owned.data(), static_cast<int32_t>(owned.size()), 0);
    box.SetMarkupText(borrowed.data(), static_cast<int32_t>(borrowed.size()), 1);
    for (int32_t i = 0; i < box.GetLinkCount(); ++i)
        if (std::strlen(box.GetLink(i)->arguments[0]) > MarkupLink::kMaxArgument)
            __builtin_trap();
    box.SelectNextLink();
    box.HitTestLink(10, 10);
    std::string plain(owned.begin(), owned.end());
    box.AppendText(plain.c_str(), TextBox::kDefaultColour, 1);
    box.AppendBuffer(owned.data(), static_cast<int32_t>(owned.size()), 0xFF, 0);
    return 0;
}
