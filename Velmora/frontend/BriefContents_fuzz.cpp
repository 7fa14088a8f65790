// "briefcontents.txt" from arbitrary bytes: a list read is written and read back the same, and its
// header's working folder never leads out of the Scenario folder.
#include "Velmora/frontend/BriefPackage.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BriefPackage package;
    if (package.ParseContents(std::string_view(reinterpret_cast<const char*>(data), size))) {
        BriefPackage again;
        if (package.slides.size() > BriefPackage::kMaxSlides || !again.ParseContents(package.Contents()) ||
            again.slides.size() != package.slides.size())
            std::abort();
        const BriefPackageOrigin origin = PackageOrigin(package);
        std::string folder = "/" + origin.folder + "/";
        std::replace(folder.begin(), folder.end(), '\\', '/');
        if (folder.find("/../") != std::string::npos || origin.folder[0] == '/' || origin.folder[0] == '\\' ||
            origin.folder.find(':') != std::string::npos)
            std::abort();
        SetPackageOrigin(again, origin);
        BriefPackage back;
        if (!back.ParseContents(again.Contents()) || PackageOrigin(back).folder != origin.folder ||
            PackageOrigin(back).missionIndex != origin.missionIndex)
            std::abort();
    }
    return 0;
}
