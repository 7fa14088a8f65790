/*
 * Checks the name mapping as plain text, then loads real copies of one built test module from a
 * temporary folder. The copies are requested under differently cased and unprefixed names, so
 * mapping, path resolution and dlopen are exercised together.
 */
#include "platform/Module.h"

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace platform;

TEST(Module, MapsOriginalPlatformNames)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Brinemark.dll", "Brinemark.so"},
        {"stations\\Drovask.DLL", "stations/Drovask.so"},
        {"*.DLL", "*.so"},
        {"already.so", "already.so"},
        {"dll", "dll"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlatformModuleName(c.in), c.out) << c.in;
}

TEST(Module, LoadsByOriginalNameAndBindsAnExport)
{
    // The process id keeps test processes running at the same time out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("velmora_mod_" + std::to_string(::getpid()));
    fs::create_directories(dir / "Sub");
    fs::copy_file(fs::path(VELMORA_BINARY_DIR) / "lib" / "VelmoraTestModule.so", dir / "Sub" / "Answer.so",
                  fs::copy_options::overwrite_existing);
    // Stored with the prefix alone, so the request for "Prefixed.dll" below can succeed just
    // through the second candidate.
    fs::copy_file(fs::path(VELMORA_BINARY_DIR) / "lib" / "VelmoraTestModule.so", dir / "Sub" / "libPrefixed.so",
                  fs::copy_options::overwrite_existing);

    std::string error;
    ModuleHandle m = LoadModule((dir / "sub" / "ANSWER.DLL").string(), &error);
    ASSERT_NE(m, nullptr) << error;
    auto fn = reinterpret_cast<int (*)()>(ModuleSymbol(m, "VelmoraTestAnswer"));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(), 42);
    EXPECT_EQ(ModuleSymbol(m, "NoSuchExport"), nullptr);
    FreeModule(m);

    ModuleHandle p = LoadModule((dir / "Sub" / "Prefixed.dll").string());
    EXPECT_NE(p, nullptr);
    FreeModule(p);

    EXPECT_EQ(LoadModule((dir / "Sub" / "Missing.dll").string(), &error), nullptr);
    EXPECT_FALSE(error.empty());
    std::vector<std::string> found = FindModules((dir / "sub").string(), "*.DLL");
    // The results are bare file names without the folder, and the prefixed file matches because
    // '*' also covers "lib".
    EXPECT_EQ(found, (std::vector<std::string>{"Answer.so", "libPrefixed.so"}));
    fs::remove_all(dir);
}
