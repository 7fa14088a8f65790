// Fuzz target: a brief package, its campaign file and a mission from arbitrary bytes (three parts
// split at the first two "\n%%\n"), loaded by the slide tree; every slide it shows is one the
// editor writes, under an object of a loaded mission or the root, and saves back.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "Velmora/editor/GoalTree.h"
#include "Velmora/media/IndexArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string folder = "goaltree_fuzz_" + std::to_string(::getpid());
    static const bool cleared = std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }) == 0;
    (void)cleared;
    std::string_view parts[3];
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (int i = 0; i < 2; ++i) {
        const size_t cut = rest.find("\n%%\n");
        parts[i] = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 4);
    }
    parts[2] = rest;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string base = folder + "/Brief";
    if (!CreateArchive(base.c_str()))
        std::abort();
    AddMemoryToArchive("briefcontents.txt", parts[0].data(), static_cast<uint32_t>(parts[0].size()));
    AddMemoryToArchive("a0.txt", parts[1].data(), static_cast<uint32_t>(parts[1].size()));
    if (!CloseArchive())
        std::abort();
    // Whatever campaign the contents name, these two are there to be read.
    for (const char* name : {"Camp.cam", "Patrol.cam"})
        std::ofstream(folder + "/" + name, std::ios::binary) << "[Name] Camp\n[Scenario] One.ms B\n" << parts[1];
    std::ofstream(folder + "/One.ms", std::ios::binary) << parts[2];

    GoalTree tree(nullptr, 300, 0, 0, 200, 300);
    BriefPackageOrigin origin;
    std::string why;
    if (tree.LoadPackage("Brief.grp", folder, nullptr, origin, &why)) {
        if (origin.folder != "." && !IsInnerFolder(origin.folder))
            std::abort();
        for (TreeNode* node : tree.SlideNodes()) {
            const BriefTreeItem* item = GoalTree::Item(node);
            BriefSlide slide;
            // A loaded slide's state fits its object, and it hangs under its object or the root.
            if (!WriteSlideFields(*item, slide) || !node->parent)
                std::abort();
            const BriefTreeItem* owner = GoalTree::Item(node->parent);
            if (owner ? owner->id != item->id || owner->IsSlide() : item->kind != BriefTreeItem::kScenarioSlide)
                std::abort();
        }
        tree.SavePackage("Again", folder, folder, origin, &why);
    }
    return 0;
}
