// "briefcontents.txt" from arbitrary bytes: a list read is written and read back the same.
#include "Velmora/frontend/BriefPackage.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BriefPackage package;
    if (package.ParseContents(std::string_view(reinterpret_cast<const char*>(data), size))) {
        BriefPackage again;
        if (package.slides.size() > BriefPackage::kMaxSlides || !again.ParseContents(package.Contents()) ||
            again.slides.size() != package.slides.size())
            std::abort();
    }
    return 0;
}
