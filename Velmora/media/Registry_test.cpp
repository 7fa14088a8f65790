// Registry access over a settings store of the test's own.
#include "Velmora/media/Registry.h"
#include "platform/DebugSink.h"
#include "platform/SettingsStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Exercises the registry functions against stores the tests create themselves, so the global
// settings are not touched. The fixture installs an in-memory store and default path parts before
// each test and takes the store out again afterwards; the tests then write through the registry
// functions and check the result both through them and directly in the store. The last two tests
// swap in stores with a file, to see that changes reach the disk and how a failed save is
// answered.
class RegistryTest : public testing::Test {
protected:
    void SetUp() override
    {
        SetRegistryStore(&m_store);
        // The path parts are global and outlive a test, so each test starts by restoring the
        // defaults.
        SetRegistryCompany(nullptr);
        SetRegistryProduct(nullptr);
        SetRegistryVersion(nullptr);
    }
    // The store dies with the fixture, so the registry must let go of it first.
    void TearDown() override { SetRegistryStore(nullptr); }

    platform::SettingsStore m_store; // no file: nothing is saved
};

} // namespace

TEST_F(RegistryTest, PathPartsAreBoundedAndDefaultable)
{
    EXPECT_STREQ(GetRegistryCompany(), "Corvanth");
    EXPECT_STREQ(GetRegistryProduct(), "Generic");
    EXPECT_STREQ(GetRegistryVersion(), "1.0");
    std::string longName(150, 'c');
    SetRegistryCompany(longName.c_str());
    EXPECT_EQ(std::string(GetRegistryCompany()), longName.substr(0, 100));
    // Sets another name first, so that the default seen afterwards must come from the null.
    SetRegistryProduct("Halvorine");
    SetRegistryProduct(nullptr);
    EXPECT_STREQ(GetRegistryProduct(), "Generic");
}

TEST_F(RegistryTest, ProductKeyOpensOnlyWhenPresentAndOnlyInKnownHives)
{
    // A non-null start value shows that a failed open clears the handle. It is never dereferenced.
    RegistryKey key = reinterpret_cast<RegistryKey>(1);
    EXPECT_FALSE(OpenProductKey(&key, kHiveLocalMachine, false));
    EXPECT_EQ(key, nullptr);
    EXPECT_FALSE(CreateProductKey(&key, 2, true));
    EXPECT_TRUE(m_store.SubKeys("").empty()); // hive 2 created nothing
    ASSERT_TRUE(CreateProductKey(&key, kHiveCurrentUser, true));
    CloseRegistryKey(key);
    EXPECT_FALSE(OpenProductKey(&key, kHiveLocalMachine, false)); // the other hive
    ASSERT_TRUE(OpenProductKey(&key, kHiveCurrentUser, false));
    CloseRegistryKey(key);
    EXPECT_TRUE(m_store.HasKey("HKEY_CURRENT_USER\\Software\\Corvanth\\Generic\\1.0"));
}

TEST_F(RegistryTest, StringsAndValuesRoundTrip)
{
    RegistryKey key;
    ASSERT_TRUE(CreateProductKey(&key, kHiveLocalMachine, true));
    ASSERT_TRUE(WriteRegistryString(key, "name", "abc"));
    uint32_t type = 0;
    std::vector<uint8_t> data;
    ASSERT_TRUE(ReadRegistryValue(key, "name", &type, &data));
    EXPECT_EQ(type, kRegSz);
    // Three bytes: the terminator is neither written nor returned.
    EXPECT_EQ(data.size(), 3u);
    EXPECT_EQ(ReadRegistryString(key, "NAME").value_or("?"), "abc"); // names without regard to case

    uint8_t dword[4] = {0x78, 0x56, 0x34, 0x12};
    ASSERT_TRUE(WriteRegistryValue(key, "number", kRegDword, dword, 4));
    // A dword is not turned into text, even though the value exists.
    EXPECT_EQ(ReadRegistryString(key, "number"), std::nullopt);
    ASSERT_TRUE(ReadRegistryValue(key, "number", &type, &data));
    EXPECT_EQ(type, kRegDword);
    EXPECT_EQ(data, std::vector<uint8_t>(dword, dword + 4));
    // Asks the store itself, which shows that the four bytes were combined lowest first into a
    // real dword and not kept as binary.
    EXPECT_EQ(m_store.GetDword("HKEY_LOCAL_MACHINE\\Software\\Corvanth\\Generic\\1.0", "number"), 0x12345678u);

    // A stored string with its terminator and trailing bytes reads back terminated at the zero.
    const char withZero[] = "path\0junk";
    // sizeof counts 10 bytes: four letters, the zero, four more letters and the closing zero. All
    // of them are stored, and the cut to "path" happens when the string is read.
    ASSERT_TRUE(WriteRegistryValue(key, "folder", kRegExpandSz, withZero, sizeof withZero));
    EXPECT_EQ(ReadRegistryString(key, "folder").value_or("?"), "path");
    ASSERT_TRUE(WriteRegistryString(key, "empty", nullptr));
    EXPECT_EQ(ReadRegistryString(key, "empty").value_or("?"), "");
    // Both out pointers may be null, which makes this a plain test for presence.
    EXPECT_FALSE(ReadRegistryValue(key, "absent", nullptr, nullptr));
    CloseRegistryKey(key);

    ASSERT_TRUE(OpenProductKey(&key, kHiveLocalMachine, false));
    // Write access belongs to the handle, not the key: the same key took writes through the
    // earlier one.
    EXPECT_FALSE(WriteRegistryString(key, "name", "refused")); // read access only
    EXPECT_EQ(ReadRegistryString(key, "name").value_or("?"), "abc");
    CloseRegistryKey(key);
}

// A value reads back with the type and bytes it was written with, whatever its type, also from
// the store's file.
TEST_F(RegistryTest, EveryTypeReadsBackAsWritten)
{
    RegistryKey key;
    ASSERT_TRUE(CreateProductKey(&key, kHiveLocalMachine, true));
    // None of these is stored as a string or a dword: they all take the branch that keeps raw
    // bytes with a type number. The short dword gets there because it has 2 bytes instead of 4.
    const struct Case {
        const char* name;
        uint32_t type;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"expand", kRegExpandSz, {'%', 'H', 'O', 'M', 'E', '%', '/', 'x', 0}},
        {"list", 7, {'a', 0, 'b', 'c', 0, 0}},
        {"wide", 11, {1, 2, 3, 4, 5, 6, 7, 0x80}},
        {"blob", kRegBinary, {0, 0xFF}},
        {"short dword", kRegDword, {1, 2}},
    };
    for (const Case& c : cases)
        ASSERT_TRUE(WriteRegistryValue(key, c.name, c.type, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()))) << c.name;
    // Passing through the serialized text checks the file format without a file on disk.
    platform::SettingsStore reloaded;
    ASSERT_TRUE(reloaded.Parse(m_store.Serialize()));
    for (const Case& c : cases) {
        // No case uses 99, so a type that was never filled in would show up.
        uint32_t type = 99;
        std::vector<uint8_t> data;
        ASSERT_TRUE(ReadRegistryValue(key, c.name, &type, &data)) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(data, c.bytes) << c.name;
        const std::optional<platform::SettingsValue> again = reloaded.Get("HKEY_LOCAL_MACHINE\\Software\\Corvanth\\Generic\\1.0", c.name);
        ASSERT_TRUE(again) << c.name;
        // The bytes field can be compared directly because each case is held as binary.
        EXPECT_EQ(again->bytes, c.bytes) << c.name << " from the file";
    }
    // The ninth byte, the terminator, is dropped when read as a string, and the percent signs stay
    // as they are.
    EXPECT_EQ(ReadRegistryString(key, "expand").value_or("?"), "%HOME%/x") << "unexpanded";
    EXPECT_EQ(ReadRegistryString(key, "list"), std::nullopt);
    CloseRegistryKey(key);
}

TEST_F(RegistryTest, SubKeysOpenOrCreate)
{
    RegistryKey product, sub = nullptr;
    ASSERT_TRUE(CreateProductKey(&product, kHiveLocalMachine, true));
    EXPECT_EQ(OpenRegistryKey(&sub, product, "Sound", false, false), kRegistryNotFound);
    // Creation works because the product handle was opened for writing.
    EXPECT_EQ(OpenRegistryKey(&sub, product, "Sound", true, true), kRegistryOk);
    CloseRegistryKey(sub);
    // Key names, like value names, are found without regard to case.
    EXPECT_EQ(OpenRegistryKey(&sub, product, "sound", false, false), kRegistryOk);
    CloseRegistryKey(sub);
    // Bad names are refused before the handle is cleared, so sub keeps its old, already closed
    // pointer and must not be closed again.
    EXPECT_EQ(OpenRegistryKey(&sub, product, "", false, true), kRegistryInvalidParameter);
    EXPECT_EQ(OpenRegistryKey(&sub, product, "bad]name", false, true), kRegistryInvalidParameter);
    CloseRegistryKey(product);
}

TEST_F(RegistryTest, DeleteKeepsKeysThatStillHoldOthers)
{
    RegistryKey key;
    SetRegistryVersion("1.0");
    ASSERT_TRUE(CreateProductKey(&key, kHiveLocalMachine, true));
    // A value does not keep its key alive; only sub-keys do. This key is still deleted further
    // down.
    WriteRegistryString(key, "v", "1");
    CloseRegistryKey(key);
    SetRegistryVersion("2.0");
    ASSERT_TRUE(CreateProductKey(&key, kHiveLocalMachine, true));
    CloseRegistryKey(key);

    // Removes version 2.0 only. The product key still holds 1.0, so the deletion stops there and
    // counts as success.
    EXPECT_EQ(DeleteProductKey(kHiveLocalMachine), kRegistryOk);
    EXPECT_FALSE(OpenProductKey(&key, kHiveLocalMachine, false));
    SetRegistryVersion("1.0");
    ASSERT_TRUE(OpenProductKey(&key, kHiveLocalMachine, false)); // the other version stays
    CloseRegistryKey(key);

    // The last version goes, and with it the product and company keys.
    EXPECT_EQ(DeleteProductKey(kHiveLocalMachine), kRegistryOk);
    // Software itself is not among the keys deleted, but nothing is left below it.
    EXPECT_TRUE(m_store.SubKeys("HKEY_LOCAL_MACHINE\\Software").empty());
    EXPECT_EQ(DeleteProductKey(kHiveLocalMachine), kRegistryNotFound);
    EXPECT_EQ(DeleteProductKey(5), kRegistryInvalidParameter);
}

TEST_F(RegistryTest, ChangesReachTheStoreFile)
{
    std::string file = std::string(VELMORA_BINARY_DIR) + "/testtmp/registry_test.reg";
    // A file left by an earlier run could otherwise make the check below pass.
    std::remove(file.c_str());
    platform::SettingsStore store(file);
    SetRegistryStore(&store);
    RegistryKey key;
    ASSERT_TRUE(CreateProductKey(&key, kHiveLocalMachine, true));
    ASSERT_TRUE(WriteRegistryString(key, "rootInstallPath", "/opt/game"));
    CloseRegistryKey(key);

    // A second store reads the file afresh, so the value can only have come from disk.
    platform::SettingsStore reread(file);
    ASSERT_TRUE(reread.Load());
    EXPECT_EQ(reread.GetString("HKEY_LOCAL_MACHINE\\Software\\Corvanth\\Generic\\1.0", "rootInstallPath").value_or("?"),
              "/opt/game");
}

// A store whose file cannot be written (a read-only file, a folder) answers each change as not
// done and says why on the debug sink; the change holds in memory.
TEST_F(RegistryTest, AChangeThatCannotBeSavedIsAnsweredAsNotDone)
{
    const std::string base = std::string(VELMORA_BINARY_DIR) + "/testtmp/registry_unsaved";
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base + "/folder.reg");
    std::ofstream(base + "/ro.reg") << "# kept\n";
    std::filesystem::permissions(base + "/ro.reg", std::filesystem::perms::owner_read);
    for (const char* name : {"ro.reg", "folder.reg"}) {
        platform::SettingsStore store(base + "/" + name);
        // Created directly in the store, which bypasses the saving done by the registry functions.
        // The open below then finds the key and has nothing to save.
        store.CreateKey("HKEY_LOCAL_MACHINE\\Software\\Corvanth\\Generic\\1.0");
        SetRegistryStore(&store);
        platform::DebugCapture capture;
        RegistryKey key = nullptr;
        ASSERT_TRUE(OpenProductKey(&key, kHiveLocalMachine, true)) << name;
        EXPECT_FALSE(WriteRegistryString(key, "rootInstallPath", "/opt/game")) << name;
        // The write was answered as failed, yet the value is readable from memory.
        EXPECT_EQ(ReadRegistryString(key, "rootInstallPath").value_or("?"), "/opt/game") << name;
        RegistryKey sub = nullptr;
        // The handle has write access, so the denial comes from the failed save. The sub-key stays
        // in memory.
        EXPECT_EQ(OpenRegistryKey(&sub, key, "Players", true, true), kRegistryAccessDenied) << name;
        CloseRegistryKey(key);
        // The version key now has Players below it, so the loop deletes nothing; the denial again
        // comes from the save that follows.
        EXPECT_EQ(DeleteProductKey(kHiveLocalMachine), kRegistryAccessDenied) << name;
        EXPECT_NE(capture.Text().find("Registry: the settings were not saved: "), std::string::npos) << capture.Text();
        EXPECT_NE(capture.Text().find(base + "/" + name + ": is "), std::string::npos) << capture.Text();
        // The store is local to the loop body, so it is taken out before it is destroyed.
        SetRegistryStore(nullptr);
    }
    // The failed saves must leave the read-only file's old content whole, neither emptied nor
    // partly rewritten.
    std::ifstream kept(base + "/ro.reg");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "# kept\n");
}
