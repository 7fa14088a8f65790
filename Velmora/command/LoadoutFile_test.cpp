// The loadout file: the stations work on a copy; only a kept copy is written, whole.
#include "Velmora/command/LoadoutFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "Pravel/TestScreen.h"
#include "Velmora/command/ControllerTable.h"
#include "Velmora/command/DLLHostWindow.h"
#include "Velmora/command/StationRouter.h"
#include "Velmora/db/GameDatabase.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/simclient/EntityMirror.h"
#include "platform/ByteIO.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "stations/StationPublic.h"

namespace {

// Checks that stations read and write an in-memory copy of a loadout, and that the disk changes
// only when a kept copy is closed. The fixture puts a 300-byte loadout in a temporary folder;
// tests open it directly, through the station router or through a station's host window, then
// compare the disk with what was expected. The open stream, the kept mark, the mirror database and
// the page lookup are shared by the whole process, so tests put them back before ending. Byte
// streams built by hand exercise the weapon check that runs before a kept copy is written.
class LoadoutFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running side by side out of each other's folders;
        // anything left under the same id is removed next.
        root = std::filesystem::temp_directory_path() / ("velmora-loadout-" + std::to_string(getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        // The cast wraps at 256, so the bytes run 7, 38, 69, 100 and so on. They don't start with
        // the format word 1047, so this sample can be kept only while no game database is set.
        for (size_t i = 0; i < 300; ++i)
            sample.push_back(static_cast<uint8_t>(i * 31 + 7));
        path = (root / "Keldran_Mira.lod").string();
        ASSERT_TRUE(platform::WriteWholeFileAtomic(path, sample.data(), sample.size()));
    }
    void TearDown() override
    {
        // The open copy outlives the fixture, so it is closed here or the next test would inherit
        // it. Closing comes before the removal because a copy still marked as kept is written at
        // this point.
        CloseLoadoutFile();
        std::filesystem::remove_all(root);
    }
    std::vector<uint8_t> OnDisk(const std::string& file) const
    {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(platform::ReadWholeFile(file, bytes));
        return bytes;
    }
    // The fixed submarine name and the default player combine to Keldran_Mira.lod, the file SetUp
    // wrote. Mode 1 is one that keeps a loadout.
    LoadoutStream* Open(bool forReading, const char* player = "Mira", int32_t mode = 1)
    {
        return OpenLoadoutFile(root.string(), "Keldran", player, mode, forReading);
    }

    std::filesystem::path root;
    std::string path;
    std::vector<uint8_t> sample;
};

// Covers both ways of opening: closing without keeping leaves the disk alone, and keeping without
// a write puts the same bytes back.
TEST_F(LoadoutFileTest, OpenHandOverCloseLeavesTheFileByteForByte)
{
    for (bool forReading : {true, false}) {
        LoadoutStream* s = Open(forReading);
        ASSERT_NE(s, nullptr);
        std::vector<uint8_t> read(sample.size());
        ASSERT_EQ(s->Read(read.data(), static_cast<uint32_t>(read.size())), 1);
        EXPECT_EQ(read, sample);
        uint8_t more = 0;
        // The position is 300 of 300, so even one byte is more than remains. Read then returns 0
        // and copies nothing, since it never hands out a partial read.
        EXPECT_EQ(s->Read(&more, 1), 0) << "nothing past the end";
        EXPECT_TRUE(CloseLoadoutFile());
        EXPECT_EQ(OnDisk(path), sample);
    }
    // Kept without a change: written whole, the same bytes.
    ASSERT_NE(Open(false), nullptr);
    // Keeping only rewinds and sets the mark; the copy still holds all 300 bytes, because only a
    // write at position 0 clears them.
    KeepLoadoutFile();
    EXPECT_TRUE(CloseLoadoutFile());
    EXPECT_EQ(OnDisk(path), sample);
}

TEST_F(LoadoutFileTest, OnlyAKeptLoadoutIsWrittenAndThenWhole)
{
    const uint8_t shorter[] = {0x17, 0x04, 1, 2, 3};
    // The round without keeping must come first: it leaves the sample on disk, which the second
    // round expects to find there until its own close.
    for (bool keep : {false, true}) {
        LoadoutStream* s = Open(false);
        ASSERT_NE(s, nullptr);
        uint8_t head[4];
        ASSERT_EQ(s->Read(head, sizeof head), 1); // the station reads the old loadout first
        // Without this the write would start at position 4 and replace bytes 4 to 8 in a copy
        // still 300 bytes long. At position 0 it clears the copy first, leaving just the 5 new
        // bytes.
        s->Rewind();
        ASSERT_EQ(s->Write(shorter, sizeof shorter), 1);
        EXPECT_EQ(s->Bytes(), std::vector<uint8_t>(shorter, shorter + sizeof shorter)) << "a rewritten loadout keeps no old tail";
        EXPECT_EQ(OnDisk(path), sample) << "nothing reaches the file before the close";
        // Keeping after the write is fine too: the rewind moves the position but does not touch
        // the bytes that the close writes.
        if (keep)
            KeepLoadoutFile();
        EXPECT_TRUE(CloseLoadoutFile());
        EXPECT_EQ(OnDisk(path), keep ? std::vector<uint8_t>(shorter, shorter + sizeof shorter) : sample) << "kept " << keep;
    }
}

// Here the keep comes before the write, the order a station sees when the player presses OK.
TEST_F(LoadoutFileTest, KeepingRewindsSoTheStationsWriteReplacesWhatItRead)
{
    const uint8_t shorter[] = {0x17, 0x04, 9};
    LoadoutStream* s = Open(false);
    ASSERT_NE(s, nullptr);
    std::vector<uint8_t> all(sample.size());
    ASSERT_EQ(s->Read(all.data(), static_cast<uint32_t>(all.size())), 1); // read to the end
    // The read left the position at 300. Without the rewind in KeepLoadoutFile the three bytes
    // would be appended, giving a 303-byte file instead of a 3-byte one.
    KeepLoadoutFile();
    ASSERT_EQ(s->Write(shorter, sizeof shorter), 1);
    EXPECT_TRUE(CloseLoadoutFile());
    EXPECT_EQ(OnDisk(path), std::vector<uint8_t>(shorter, shorter + sizeof shorter));
}

TEST_F(LoadoutFileTest, RefusedOpeningsLeaveNoStreamAndTheFileAlone)
{
    // One byte over the limit, 1048577 in all, so the size alone causes the refusal.
    std::vector<uint8_t> tooLarge(kMaxLoadoutBytes + 1, 0xAB);
    const std::string large = (root / "Keldran_Big.lod").string();
    ASSERT_TRUE(platform::WriteWholeFileAtomic(large, tooLarge.data(), tooLarge.size()));
    struct Case {
        const char* what;
        const char* submarine;
        const char* player;
        int32_t mode;
        bool forReading;
    };
    // Each row fails for one reason. The last uses mode 2, which does keep a loadout, so that only
    // the size can refuse it.
    const Case cases[] = {
        {"a saved game", "Keldran", "Mira", 3, true},
        {"multiplayer", "Keldran", "Mira", 4, false},
        {"no player", "Keldran", "", 1, true},
        {"no submarine", "", "Mira", 1, false},
        {"a player name that is a path", "Keldran", "../../Mira", 1, false},
        {"a missing file to read", "Keldran", "Nobody", 1, true},
        {"a file too large to copy", "Keldran", "Big", 1, true},
        {"a file too large, for writing", "Keldran", "Big", 2, false},
    };
    for (const Case& c : cases) {
        // A good copy is open and kept before each refused call. OpenLoadoutFile closes it before
        // checking its arguments, so the kept bytes are written, unchanged, and no stream remains.
        ASSERT_NE(Open(true), nullptr);
        KeepLoadoutFile();
        EXPECT_EQ(OpenLoadoutFile(root.string(), c.submarine, c.player, c.mode, c.forReading), nullptr) << c.what;
        EXPECT_EQ(OpenLoadout(), nullptr) << c.what << ": the file open before is closed";
    }
    // An existing file that cannot be read whole is refused for writing as well; starting empty
    // instead would let a later keep replace it.
    EXPECT_EQ(OnDisk(large), tooLarge);
    EXPECT_EQ(OnDisk(path), sample);
    EXPECT_FALSE(std::filesystem::exists(root / "Keldran_Nobody.lod"));
    // Training, single mission and campaigns keep one; a missing file to write starts empty.
    for (int32_t mode : {0, 1, 2, 6})
        EXPECT_TRUE(GameModeKeepsLoadout(mode)) << mode;
    // TearDown closes this copy without a keep, so no file is made for the new player.
    LoadoutStream* fresh = Open(false, "Nobody", 6);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->Bytes().empty());
}

// An inventory stream of one station: a type list, a stowage room and stock naming the given
// weapons (each list ends where its ids end).
std::vector<uint8_t> InventoryBytes(std::initializer_list<int16_t> listed, std::initializer_list<int16_t> stored,
                                    std::initializer_list<int16_t> stocked)
{
    // Follows the layout UnknownLoadoutWeapon walks: the format word, then four sections, each a
    // count and fixed-size records. With one stock entry that is 4 + 828 + 88 + 128 + 10 = 1058
    // bytes.
    platform::ByteWriter w;
    w.I32(1047);
    w.I32(1);
    // The station record is stepped over whole, its weapon count being 0 in the checker, so zeros
    // will do.
    w.Zeros(824);
    w.I32(1);
    // This sits before the first weapon field, at offset 4, so it is not checked as a weapon. The
    // head and ten entries of 8 bytes make the 84-byte record.
    w.I16(921);
    w.Zeros(2);
    for (size_t k = 0; k < 10; ++k) {
        // Unused slots hold 0, which the checker skips as naming no weapon. Ids past the tenth
        // would not be stored.
        w.I16(k < listed.size() ? listed.begin()[k] : 0);
        w.I16(1);
        w.I32(2);
    }
    w.I32(1);
    w.I32(40);
    // Entries are 12 bytes here, with the id first: 4 + 10 * 12 = 124 bytes, the size the checker
    // takes for a stowage room.
    for (size_t k = 0; k < 10; ++k) {
        w.I16(k < stored.size() ? stored.begin()[k] : 0);
        w.Zeros(2);
        w.I32(1);
        w.I32(3);
    }
    // Stock has one 6-byte record per id instead of ten fixed slots, so an empty list is a count
    // of 0 with nothing after it.
    w.I32(static_cast<int32_t>(stocked.size()));
    for (int16_t id : stocked) {
        w.I16(id);
        w.I16(5);
        w.I16(6);
    }
    return w.Bytes();
}

TEST(LoadoutWeapons, EveryWeaponTheStreamNamesMustBeKnown)
{
    const auto known = [](int32_t id) { return id == 900 || id == 901 || id == 902; };
    std::vector<uint8_t> cut = InventoryBytes({900}, {900}, {900});
    // Leaves 3 of the last stock record's 6 bytes, so the earlier sections pass and the failure
    // comes at the very end.
    cut.resize(cut.size() - 3);
    std::vector<uint8_t> manyStations = InventoryBytes({900}, {}, {});
    // Byte 4 is the low byte of the station count, stored little-endian. 65 is one more than the
    // 64 records a section may have, so it is refused before any record is read.
    manyStations[4] = 65;
    std::vector<uint8_t> otherFormat = InventoryBytes({900}, {}, {});
    // Turns the format word from 1047 (0x0417) into 1048.
    otherFormat[0] = 0x18;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string why;
    };
    // Ids are read as signed 16-bit values, hence the -5 in a message. The first unknown id in
    // stream order is the one reported, and a broken stream is reported as such even if an unknown
    // weapon was met before.
    const Case cases[] = {
        {"known everywhere", InventoryBytes({900, 901}, {900, 901}, {900, 901, 902}), ""},
        {"nothing named", InventoryBytes({}, {}, {}), ""},
        {"a type list", InventoryBytes({900, 1396}, {900}, {900}), "weapon 1396 is not in the game database"},
        {"a stowage room", InventoryBytes({900}, {901, 1412}, {}), "weapon 1412 is not in the game database"},
        {"the stock", InventoryBytes({900}, {}, {902, -5}), "weapon -5 is not in the game database"},
        {"the first of several", InventoryBytes({1497, 1498}, {1499}, {}), "weapon 1497 is not in the game database"},
        {"another format word", otherFormat, "it is not a weapon loadout"},
        {"no bytes", {}, "it is not a weapon loadout"},
        {"cut in the stock", cut, "it is not a whole weapon loadout"},
        {"more stations than an inventory has", manyStations, "it is not a whole weapon loadout"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnknownLoadoutWeapon(c.bytes, known), c.why) << c.what;
}

// With the game's database loaded, a kept loadout naming a weapon the database lacks is not
// written: the old file stays and the screen hears why.
TEST_F(LoadoutFileTest, AKeptLoadoutNamingAnUnknownWeaponIsRefused)
{
    GameDatabase db;
    db.SetErrorCallback([](int32_t, int32_t, const char*, int32_t, const char*, int32_t) {});
    if (!db.Load(platform::JoinPath(VELMORA_BINARY_DIR, "sample").c_str()))
        GTEST_SKIP() << "no sample database";
    // From here CloseLoadoutFile checks weapons against this database. It holds a pointer to a
    // local object, so it is reset before the test ends.
    SetMirrorDatabase(&db);
    const std::vector<uint8_t> good = InventoryBytes({900, 901}, {900}, {902});
    const std::vector<uint8_t> bad = InventoryBytes({900, 4321}, {900}, {902});
    // The refused loadout goes first, while the sample is still on disk to show that the old file
    // stays.
    for (const std::vector<uint8_t>* kept : {&bad, &good}) {
        LoadoutStream* s = Open(false);
        ASSERT_NE(s, nullptr);
        KeepLoadoutFile();
        ASSERT_EQ(s->Write(kept->data(), static_cast<uint32_t>(kept->size())), 1);
        EXPECT_EQ(CloseLoadoutFile(), kept == &good);
        // Taking the failure also clears it; otherwise the second, successful round would still
        // find the first one's, as a good write does not reset it.
        const LoadoutWriteFailure failure = TakeLoadoutWriteFailure();
        if (kept == &bad) {
            EXPECT_EQ(OnDisk(path), sample) << "the old file stays";
            EXPECT_EQ(failure.reason, "weapon 4321 is not in the game database");
            EXPECT_EQ(failure.file, path);
        } else {
            EXPECT_EQ(OnDisk(path), good);
            EXPECT_TRUE(failure.file.empty());
        }
    }
    SetMirrorDatabase(nullptr);
}

// The stations' description request (15630) is the book's page of the entity's class: the lookup
// is handed the entity of the mission's database; without a database, an entity or a page there is
// no text at all.
TEST(LoadoutWeapons, DescriptionsAreTheBooksPagesOfTheDatabasesEntities)
{
    const auto ask = [](int32_t weapon) {
        _Action a{};
        a.code = 15630;
        a.value = weapon;
        // Starts at -1 so that a count of 0 afterwards proves the request set it.
        a.count = -1;
        EXPECT_EQ(RouteHostActionRecord(&a, 1), 1);
        return a;
    };
    GameDatabase db;
    db.SetErrorCallback([](int32_t, int32_t, const char*, int32_t, const char*, int32_t) {});
    if (!db.Load(platform::JoinPath(VELMORA_BINARY_DIR, "sample").c_str()))
        GTEST_SKIP() << "no sample database";
    std::vector<int32_t> asked;
    // Gives three outcomes: a page for 1396, a refusal for 1412, and success with an empty page
    // for the rest. It holds a reference to the local list, so it is taken out again below.
    SetReferencePageLookup([&asked](const EntityRecord& entity, std::string& page) {
        asked.push_back(entity.recordNumber);
        page = entity.recordNumber == 1396 ? "<page of 1396>" : "";
        return entity.recordNumber != 1412;
    });
    const _Action none = ask(1396);
    EXPECT_EQ(none.pointer, 0) << "no database";
    EXPECT_EQ(none.count, 0);
    EXPECT_TRUE(asked.empty());
    SetMirrorDatabase(&db);
    const struct {
        int32_t value;
        const char* text; // null: no text, length 0
    } cases[] = {
        {1396, "<page of 1396>"},
        {0x10000 + 1396, "<page of 1396>"}, // the low 16 bits name the entity
        {1412, nullptr},                   // the book has no page
        {1499, nullptr},                   // an empty page is none
        {4321, nullptr},                   // not in the database: the book is not asked
    };
    for (const auto& c : cases) {
        const _Action a = ask(c.value);
        // The text belongs to the page store and lasts only until the next request, so it is
        // compared within the same round.
        const auto* text = reinterpret_cast<const char*>(a.pointer);
        if (!c.text) {
            EXPECT_EQ(text, nullptr) << c.value;
            EXPECT_EQ(a.count, 0) << c.value;
            continue;
        }
        ASSERT_NE(text, nullptr) << c.value;
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(a.count, static_cast<int32_t>(std::strlen(c.text)));
    }
    // Five requests but four lookups: 4321 stops at the database. 1396 appears twice because each
    // request asks the book afresh.
    EXPECT_EQ(asked, (std::vector<int32_t>{1396, 1396, 1412, 1499}));
    // The database is still set here, so the missing lookup alone must account for the null
    // answer.
    SetReferencePageLookup(nullptr);
    EXPECT_EQ(ask(1396).pointer, 0) << "no book";
    SetMirrorDatabase(nullptr);
}

TEST_F(LoadoutFileTest, StationsOpenAndCloseItThroughTheRouter)
{
    ControllerTable* table = GetControllerTable();
    if (!table) {
        // Needed only if no earlier test has built the table. The test supplies its own
        // definition, so what the folder yields does not matter.
        LoadControllerDefinitions(root.string(), 'e', [](int32_t) -> const void* { return nullptr; });
        table = GetControllerTable();
    }
    ASSERT_NE(table, nullptr);
    ControllerDefinition definition;
    definition.name = "Keldran";
    ControllerDefinition* savedCurrent = table->current;
    // The submarine's name in the file name comes from this definition. It is a local, so the old
    // pointer is put back before the test returns.
    table->current = &definition;
    const std::string savedRoot = GetInstallFolders().root;
    MutableInstallFolders().root = root.string();
    char savedName[sizeof g_config.PlayerName];
    std::memcpy(savedName, g_config.PlayerName, sizeof savedName);
    std::snprintf(g_config.PlayerName, sizeof g_config.PlayerName, "Mira");

    _Action read{};
    read.code = 14004;
    ASSERT_EQ(RouteStationAction(nullptr, &read, 1), 1);
    EXPECT_EQ(read.value, 0) << "not a saved game";
    auto* stream = reinterpret_cast<SaveStreamInterface*>(read.data);
    ASSERT_NE(stream, nullptr);
    std::vector<uint8_t> copy(sample.size());
    ASSERT_EQ(stream->Read(copy.data(), static_cast<uint32_t>(copy.size())), 1);
    EXPECT_EQ(copy, sample);
    _Action write{};
    write.code = 15000;
    // Opening for writing destroys the reading copy, so the earlier stream pointer must not be
    // used after this request.
    ASSERT_EQ(RouteStationAction(nullptr, &write, 1), 1);
    ASSERT_NE(write.data, 0);
    EXPECT_EQ(OpenLoadout(), reinterpret_cast<SaveStreamInterface*>(write.data)) << "the reading copy was closed first";
    const uint8_t word[] = {0x17, 0x04};
    // Shrinks the copy to two bytes, so the check after the close would show at once if anything
    // had reached the disk.
    ASSERT_EQ(reinterpret_cast<SaveStreamInterface*>(write.data)->Write(word, sizeof word), 1);
    _Action close{};
    close.code = 15001;
    EXPECT_EQ(RouteStationAction(nullptr, &close, 1), 1);
    EXPECT_EQ(OpenLoadout(), nullptr);
    EXPECT_EQ(OnDisk(path), sample) << "closed without OK: nothing written";

    // Another player has no loadout file: the weapon state is null.
    std::snprintf(g_config.PlayerName, sizeof g_config.PlayerName, "Nobody");
    _Action missing{};
    missing.code = 14004;
    ASSERT_EQ(RouteStationAction(nullptr, &missing, 1), 1);
    EXPECT_EQ(missing.value, 0);
    EXPECT_EQ(missing.data, 0);
    // Without a configured player the development start's "Player" plays.
    std::ofstream((root / "Keldran_Player.lod").string(), std::ios::binary).write("\x17\x04", 2);
    // An empty name makes OpenLoadoutStream fall back to "Player". The file for that name was
    // created just above because a read of a missing one gives null.
    g_config.PlayerName[0] = 0;
    _Action player{};
    player.code = 14004;
    ASSERT_EQ(RouteStationAction(nullptr, &player, 1), 1);
    ASSERT_NE(player.data, 0);
    CloseLoadoutFile();

    table->current = savedCurrent;
    MutableInstallFolders().root = savedRoot;
    std::memcpy(g_config.PlayerName, savedName, sizeof savedName);
}

} // namespace

namespace {

using LoadoutScreenTest = TestScreen;

// The loadout screen's OK goes to the station through its host window; what the station then
// writes is what the file keeps.
TEST_F(LoadoutScreenTest, OkThroughTheHostWindowKeepsWhatTheStationWrites)
{
    // The loadout lives in a folder of its own, apart from the root the screen fixture hands to
    // the station window.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("velmora-loadout-ok-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "Keldran_Mira.lod").string();
    const uint8_t old[] = {1, 2, 3, 4}, kept[] = {9, 8};
    ASSERT_TRUE(platform::WriteWholeFileAtomic(file, old, sizeof old));
    auto* station = new StationWindow(root, "iface/SUB", "Gone.DLL", 0, 0, 800, 550, 1, nullptr, true);
    // The command that must not keep goes first, so the old four bytes are still there to compare
    // with.
    for (int32_t command : {15001, kKeepLoadoutCommand}) {
        LoadoutStream* s = OpenLoadoutFile(folder.string(), "Keldran", "Mira", 1, false);
        ASSERT_NE(s, nullptr);
        station->handleCommand(command, 0);
        // The command comes before the write, so the mark has to last until the close. Writing at
        // position 0 drops the four old bytes and leaves two.
        ASSERT_EQ(s->Write(kept, sizeof kept), 1);
        // True in both rounds, since a copy that was not kept also closes successfully. The two
        // bytes are no real inventory stream and can be written only because no database is set.
        EXPECT_TRUE(CloseLoadoutFile());
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(platform::ReadWholeFile(file, bytes));
        if (command == kKeepLoadoutCommand)
            EXPECT_EQ(bytes, std::vector<uint8_t>(kept, kept + sizeof kept));
        else
            EXPECT_EQ(bytes, std::vector<uint8_t>(old, old + sizeof old)) << "another command keeps nothing";
    }
    delete station;
    std::filesystem::remove_all(folder);
}

} // namespace
