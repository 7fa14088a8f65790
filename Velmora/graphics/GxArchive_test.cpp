// The loose-folder archive reader that stands in when the 2D layer's services name no archives.
#include "Velmora/graphics/GxArchive.h"
#include "Velmora/graphics/GxLayer3D3D.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ByteIO.h"
#include "platform/Paths.h"

namespace {

// Checks the loose-folder reader against real files under graphics_archive, then which reader a
// layer ends up with. The fixture rebuilds that tree before each test and points a fresh reader at
// it, so selection and stacks start empty. Its tests share one byte buffer, which lets them see
// that a refused read also empties it. The last test builds layers of its own instead and asks
// them for their services.
class FolderArchiveTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Errors go into a code that is not looked at, so a folder that cannot be removed does not
        // throw out of SetUp.
        std::error_code ignored;
        std::filesystem::remove_all("graphics_archive", ignored);
        ASSERT_TRUE(platform::MakeFolders("graphics_archive/Cursor"));
        ASSERT_TRUE(platform::MakeFolders("graphics_archive/shared"));
        // Stored with a capital, while the tests ask for arrow.bmp and ARROW.BMP, so a match has
        // to come from the reader's lookup and not from equal spelling.
        ASSERT_TRUE(platform::WriteWholeFileAtomic("graphics_archive/Cursor/Arrow.bmp", "AB", 2));
        ASSERT_TRUE(platform::WriteWholeFileAtomic("graphics_archive/shared/digits.bmp", "0123", 4));
        // Lies one level above the archives, just where "../secret.txt" would lead from the Cursor
        // folder.
        ASSERT_TRUE(platform::WriteWholeFileAtomic("graphics_archive/secret.txt", "no", 2));
        reader.SetArchiveDirectory("graphics_archive");
    }
    FolderArchiveReader reader;
    std::vector<uint8_t> bytes;
};

TEST_F(FolderArchiveTest, SelectsArchivesAndReadsMembersWithoutRegardToCase)
{
    EXPECT_FALSE(reader.ReadArchiveMember("arrow.bmp", bytes)) << "no archive selected yet";
    ASSERT_TRUE(reader.SelectArchive("cursor"));
    ASSERT_TRUE(reader.ReadArchiveMember("ARROW.BMP", bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{'A', 'B'}));
    // The file exists, but in shared; only the current archive is searched.
    EXPECT_FALSE(reader.ReadArchiveMember("digits.bmp", bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(reader.SelectArchive("missing"));
    EXPECT_TRUE(reader.ReadArchiveMember("arrow.bmp", bytes)) << "a failed select keeps the current archive";
    EXPECT_FALSE(reader.SelectArchive(nullptr));
}

TEST_F(FolderArchiveTest, PushAndPopSaveTheArchiveAndTheFolder)
{
    ASSERT_TRUE(reader.SelectArchive("cursor"));
    reader.PushArchive();
    EXPECT_FALSE(reader.ReadArchiveMember("arrow.bmp", bytes)) << "a push leaves no archive selected";
    ASSERT_TRUE(reader.SelectArchive("shared"));
    EXPECT_TRUE(reader.ReadArchiveMember("digits.bmp", bytes));
    reader.PopArchive();
    EXPECT_TRUE(reader.ReadArchiveMember("arrow.bmp", bytes));
    reader.PopArchive(); // an empty stack changes nothing
    EXPECT_TRUE(reader.ReadArchiveMember("arrow.bmp", bytes));

    reader.PushArchiveDirectory();
    reader.SetArchiveDirectory("elsewhere");
    EXPECT_FALSE(reader.SelectArchive("shared"));
    reader.PopArchiveDirectory();
    EXPECT_TRUE(reader.SelectArchive("shared"));
}

TEST_F(FolderArchiveTest, NamesNeverLeaveTheirFolder)
{
    ASSERT_TRUE(reader.SelectArchive("cursor"));
    for (const char* name : {"../secret.txt", "/etc/passwd", "sub/arrow.bmp", "..", ""})
        EXPECT_FALSE(reader.ReadArchiveMember(name, bytes)) << name;
    // The last name would end at a real archive, so its refusal shows that a name is judged by its
    // form and not by where it leads.
    for (const char* name : {"..", "../graphics_archive", "/tmp", "shared/../cursor"})
        EXPECT_FALSE(reader.SelectArchive(name)) << name;
}

TEST(ArchiveBinding, TheServicesReaderReplacesTheLayersFolderReader)
{
    GxLayer3D3D layer(true);
    ASSERT_NE(layer.Services().archive, nullptr) << "before Init the layer reads loose folders";
    EXPECT_NE(dynamic_cast<FolderArchiveReader*>(layer.Services().archive), nullptr);
    FolderArchiveReader mine;
    const DisplayChoice choice{0, 0, 1};
    ASSERT_TRUE(layer.Init(nullptr, false, &choice, GxServices{&mine})) << layer.LastError();
    EXPECT_EQ(layer.Services().archive, &mine);
    GxLayer3D3D other(true);
    ASSERT_TRUE(other.Init(nullptr, false, &choice, GxServices{})) << other.LastError();
    EXPECT_NE(other.Services().archive, nullptr) << "a record without a reader keeps the folder reader";
}

} // namespace
