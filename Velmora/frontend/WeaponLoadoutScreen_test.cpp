// The weapon loadout screen hosting the real loadout station over a document of the test's own:
// OK has the station keep the loadout once, Cancel never, and both leave the screen.
#include "Velmora/frontend/WeaponLoadoutScreen.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "Pravel/TestScreen.h"
#include "Velmora/command/ControllerTable.h"
#include "Velmora/command/LoadoutFile.h"
#include "Velmora/command/DLLHostWindow.h"
#include "Velmora/command/StationTexts.h"
#include "Velmora/command/WidgetFactory.h"
#include "Velmora/db/GameDatabase.h"
#include "Velmora/frontend/FrontEndScreens.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/shell/ScreenTable.h"
#include "Velmora/shell/TextCatalog.h"
#include "Velmora/simclient/EntityMirror.h"
#include "simshared/EngineServices.h"
#include "stations/StationPublic.h"

namespace fs = std::filesystem;

namespace {

// The loadout document as the station gets it, in memory. The station saves the whole inventory
// in one write, which it makes when it is told to keep the loadout (or, for a document that holds
// no inventory, when it starts).
class Document : public SaveStreamInterface {
public:
    int32_t Read(void* buffer, uint32_t bytes) override
    {
        if (bytes > held.size() - position)
            return 0;
        std::copy_n(held.begin() + static_cast<std::ptrdiff_t>(position), bytes, static_cast<uint8_t*>(buffer));
        position += bytes;
        return 1;
    }
    int32_t Write(const void* buffer, uint32_t bytes) override
    {
        ++saves;
        written.assign(static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + bytes);
        return 1;
    }
    void Start(std::vector<uint8_t> bytes)
    {
        held = std::move(bytes);
        position = 0;
        saves = 0;
        written.clear();
    }
    std::vector<uint8_t> held, written;
    size_t position = 0;
    int32_t saves = 0;
};

Document* g_document = nullptr;
std::vector<int32_t>* g_routed = nullptr;

int32_t RecordRouted(StationWindow*, _Action* record, int32_t)
{
    if (g_routed)
        g_routed->push_back(record->code);
    return 1;
}

// The loadout screen and plain windows for the screens it may return to.
BaseWindow* LoadoutScreens(int32_t number, BaseWindow* parent, int32_t width, int32_t height)
{
    if (number == kScreenWeaponLoadout)
        return new WeaponLoadoutScreen(parent, width, height);
    if (number == kScreenMainMenu || number == kScreenTextBrief)
        return new BaseWindow(parent, "screen", 0, 0, width, height, number);
    return nullptr;
}

class LoadoutScreenFlow : public TestScreen {
protected:
    void SetUp() override
    {
        TestScreen::SetUp();
        const fs::path lib = fs::path(VELMORA_BINARY_DIR) / "lib";
        fs::create_directories("iface/SUB");
        fs::copy_file(lib / "Ordwain.so", "iface/SUB/Ordwain.so", fs::copy_options::overwrite_existing);
        // The station finds the window library two folders above itself, as in an install.
        fs::copy_file(lib / "libWexbase.so", "libWexbase.so", fs::copy_options::overwrite_existing);
        std::vector<uint8_t> catalog;
        ASSERT_TRUE(CompileTextCatalog("387 \"Tubes\"\n", catalog, nullptr));
        std::ofstream("iface/SUB/SUBTEXTE.cat", std::ios::binary).write(reinterpret_cast<const char*>(catalog.data()), catalog.size());

        if (!GetControllerTable())
            LoadControllerDefinitions(".", 'e', [](int32_t) -> const void* { return nullptr; });
        table = GetControllerTable();
        ASSERT_NE(table, nullptr);
        savedDefinitions = table->definitions;
        savedCurrent = table->current;
        table->definitions.clear();
        table->current = nullptr;
        table->Read("[Interface] \"SUB\" 1 [TEXTDLL] \"subtext\" [DLL] \"Ordwain.DLL\" \"G\" 6 [END]", 'e');
        savedInterface = GetInstallFolders().interface;
        MutableInstallFolders().interface = "iface";
        savedLoadout = Shell().options.loadout;
        Shell().options.loadout = "SUB";

        g_document = &document;
        SetLoadoutStreamOpener([](int32_t) -> intptr_t { return reinterpret_cast<intptr_t>(static_cast<SaveStreamInterface*>(g_document)); });
        g_routed = &routed;
        SetStationActionRouter(&RecordRouted);
        ClearScreenTable();
        SetScreenFactory(LoadoutScreens);
        SetScreenRoot(root);
    }
    void TearDown() override
    {
        ClearScreenTable();
        SetScreenRoot(nullptr);
        SetScreenFactory(nullptr);
        SetStationActionRouter(nullptr);
        SetLoadoutStreamOpener(nullptr);
        g_routed = nullptr;
        g_document = nullptr;
        if (table) {
            table->definitions = savedDefinitions;
            table->current = savedCurrent;
        }
        MutableInstallFolders().interface = savedInterface;
        Shell().options.loadout = savedLoadout;
        TestScreen::TearDown();
    }
    WeaponLoadoutScreen* Shown()
    {
        ShowScreen(kScreenWeaponLoadout, false);
        return static_cast<WeaponLoadoutScreen*>(GetScreen(kScreenWeaponLoadout));
    }
    // The document the cases start from: the inventory the station writes into an empty one.
    std::vector<uint8_t> StationsOwnLoad()
    {
        document.Start({});
        Shown();
        ShowScreen(kScreenMainMenu, false);
        ClearScreenTable();
        EXPECT_EQ(document.saves, 1) << "an empty document gets the station's own load";
        return document.written;
    }
    int32_t Closes() const { return static_cast<int32_t>(std::count(routed.begin(), routed.end(), 15001)); }

    Document document;
    std::vector<int32_t> routed;
    ControllerTable* table = nullptr;
    std::vector<ControllerDefinition> savedDefinitions;
    ControllerDefinition* savedCurrent = nullptr;
    std::string savedInterface, savedLoadout;
};

// OK and Cancel as the player gives them: the buttons (120 at (640, 550), 121 at (495, 550)) and
// the keys, once or followed by a second press; a pointer resting on the station gives it the
// focus, yet the keys still reach the screen.
TEST_F(LoadoutScreenFlow, OkKeepsTheLoadoutOnceCancelNeverAndBothLeave)
{
    enum Input { kOkButton, kCancelButton, kReturn, kEscape, kPointerOnStation };
    struct Case {
        const char* what;
        std::vector<Input> presses;
        int32_t saves;
    };
    const Case cases[] = {
        {"OK button", {kOkButton}, 1},
        {"Cancel button", {kCancelButton}, 0},
        {"Return", {kReturn}, 1},
        {"Escape", {kEscape}, 0},
        {"OK pressed twice", {kOkButton, kOkButton}, 1},
        {"Return twice", {kReturn, kReturn}, 1},
        {"OK then Escape", {kOkButton, kEscape}, 1},
        {"Escape then Return", {kEscape, kReturn}, 0},
        {"Return, the pointer on the station", {kPointerOnStation, kReturn}, 1},
        {"Escape, the pointer on the station", {kPointerOnStation, kEscape}, 0},
    };
    const std::vector<uint8_t> load = StationsOwnLoad();
    ASSERT_FALSE(load.empty());
    for (const Case& c : cases) {
        document.Start(load);
        routed.clear();
        WeaponLoadoutScreen* screen = Shown();
        ASSERT_NE(screen, nullptr) << c.what;
        ASSERT_NE(screen->Host(), nullptr) << c.what << ": the loadout station is hosted";
        ASSERT_EQ(CurrentScreen(), kScreenWeaponLoadout);
        Turns(2);
        EXPECT_EQ(document.saves, 0) << c.what << ": nothing is kept before OK";
        for (Input in : c.presses) {
            switch (in) {
            case kOkButton: PostClick(660, 565); break;
            case kCancelButton: PostClick(515, 565); break;
            case kReturn: Post(platform::WM_CHAR, 13, 0); break;
            case kEscape: Post(platform::WM_CHAR, 27, 0); break;
            case kPointerOnStation: Post(platform::WM_MOUSEMOVE, 0, platform::MakeLParam(250, 160)); break;
            }
            Turns(2);
            if (in == kPointerOnStation) {
                BaseWindow* focus = GetFocusWindow();
                while (focus && focus != screen->Host())
                    focus = focus->GetParent();
                EXPECT_NE(focus, nullptr) << c.what << ": the station has the focus";
            }
        }
        EXPECT_EQ(document.saves, c.saves) << c.what;
        if (c.saves) {
            EXPECT_EQ(document.written, load) << c.what << ": the inventory read, unchanged";
        }
        // No chosen mission: back to the main menu, with the station gone and its document closed.
        EXPECT_EQ(CurrentScreen(), kScreenMainMenu) << c.what;
        EXPECT_EQ(screen->Host(), nullptr) << c.what;
        EXPECT_GT(Closes(), 0) << c.what << ": the station closed its document";
        ClearScreenTable();
    }
}

// Each visit starts the station afresh; OK on the second visit keeps the loadout once more.
TEST_F(LoadoutScreenFlow, EveryVisitHostsTheStationAgain)
{
    const std::vector<uint8_t> load = StationsOwnLoad();
    document.Start(load);
    for (int32_t visit = 1; visit <= 2; ++visit) {
        routed.clear();
        document.position = 0;
        WeaponLoadoutScreen* screen = Shown();
        ASSERT_NE(screen, nullptr);
        ASSERT_NE(screen->Host(), nullptr) << "visit " << visit;
        screen->handleCommand(WeaponLoadoutScreen::kOk, 0);
        EXPECT_EQ(document.saves, visit);
        EXPECT_GT(Closes(), 0);
        EXPECT_EQ(CurrentScreen(), kScreenMainMenu);
    }
}

} // namespace

namespace {

// OK over a loadout file that cannot be written: the player is told, with the file and the
// reason, and the file stays as it was; a writable file takes the loadout without a word.
TEST_F(LoadoutScreenFlow, OkOnALoadoutFileThatCannotBeWrittenTellsThePlayer)
{
    const std::vector<uint8_t> load = StationsOwnLoad();
    ASSERT_FALSE(load.empty());
    // The stations get the real loadout file, and the station's close writes it.
    SetLoadoutStreamOpener([](int32_t mode) -> intptr_t {
        return reinterpret_cast<intptr_t>(static_cast<SaveStreamInterface*>(OpenLoadoutFile(".", "SUB", "Tester", 1, mode == 0)));
    });
    SetStationActionRouter([](StationWindow*, _Action* record, int32_t) -> int32_t {
        if (record->code == 15001)
            CloseLoadoutFile();
        return 1;
    });
    // The safe writer puts a new file in place: a kept loadout shows as a new inode.
    auto inode = [] {
        struct stat st {};
        return ::stat("SUB_Tester.lod", &st) == 0 ? st.st_ino : ino_t(0);
    };
    struct Case {
        const char* what;
        mode_t mode;
        int32_t command;
        bool told;
    } cases[] = {
        {"read-only, OK", 0444, WeaponLoadoutScreen::kOk, true},
        {"read-only, Cancel", 0444, WeaponLoadoutScreen::kCancel, false},
        {"writable, OK", 0644, WeaponLoadoutScreen::kOk, false},
    };
    for (const Case& c : cases) {
        fs::remove("SUB_Tester.lod");
        std::ofstream("SUB_Tester.lod", std::ios::binary).write(reinterpret_cast<const char*>(load.data()), static_cast<std::streamsize>(load.size()));
        fs::permissions("SUB_Tester.lod", static_cast<fs::perms>(c.mode));
        const ino_t before = inode();
        backend.boxes.clear();
        WeaponLoadoutScreen* screen = Shown();
        ASSERT_NE(screen, nullptr) << c.what;
        ASSERT_NE(screen->Host(), nullptr) << c.what;
        screen->handleCommand(c.command, 0);
        EXPECT_EQ(CurrentScreen(), kScreenMainMenu) << c.what;
        ASSERT_EQ(backend.boxes.size(), c.told ? 1u : 0u) << c.what;
        std::ifstream in("SUB_Tester.lod", std::ios::binary);
        const std::vector<uint8_t> now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (c.told) {
            EXPECT_NE(backend.boxes[0].text.find("SUB_Tester.lod"), std::string::npos) << backend.boxes[0].text;
            EXPECT_NE(backend.boxes[0].text.find("read-only"), std::string::npos) << backend.boxes[0].text;
        }
        EXPECT_EQ(now, load) << c.what;
        EXPECT_EQ(inode() != before, c.command == WeaponLoadoutScreen::kOk && !c.told) << c.what << ": the file was replaced";
        ClearScreenTable();
        EXPECT_TRUE(TakeLoadoutWriteFailure().file.empty()) << c.what << ": the failure was taken once";
    }
    fs::permissions("SUB_Tester.lod", fs::perms::owner_read | fs::perms::owner_write);
}

// Without a station to host the screen still shows its two buttons, and OK simply returns.
TEST_F(LoadoutScreenFlow, WithoutAStationOkAndCancelStillLeadBack)
{
    struct Case {
        const char* what;
        const char* submarine;
        const char* removed; // a file of the submarine's folder taken away
        int32_t key;
    };
    const Case cases[] = {
        {"no submarine named", "", nullptr, 13},
        {"a submarine the station lists lack", "OTHER", nullptr, 13},
        {"no text library", "SUB", "iface/SUB/SUBTEXTE.cat", 13},
        {"no loadout station", "SUB", "iface/SUB/Ordwain.so", 13},
        {"no loadout station, Escape", "SUB", "iface/SUB/Ordwain.so", 27},
    };
    for (const Case& c : cases) {
        const fs::path hidden = c.removed ? fs::path(std::string(c.removed) + ".away") : fs::path();
        if (c.removed)
            fs::rename(c.removed, hidden);
        Shell().options.loadout = c.submarine;
        document.Start({});
        routed.clear();
        WeaponLoadoutScreen* screen = Shown();
        ASSERT_NE(screen, nullptr) << c.what;
        EXPECT_EQ(screen->Host(), nullptr) << c.what;
        EXPECT_NE(screen->FindChildById(WeaponLoadoutScreen::kOk), nullptr) << c.what;
        EXPECT_NE(screen->FindChildById(WeaponLoadoutScreen::kCancel), nullptr) << c.what;
        Post(platform::WM_CHAR, static_cast<uintptr_t>(c.key), 0);
        Turns(2);
        EXPECT_EQ(CurrentScreen(), kScreenMainMenu) << c.what;
        EXPECT_EQ(document.saves, 0) << c.what;
        EXPECT_TRUE(routed.empty()) << c.what;
        ClearScreenTable();
        if (c.removed)
            fs::rename(hidden, c.removed);
    }
}

// Before a mission the station's host answers from the front end's database while the screen shows
// (the weapons it resolves, and what OK may keep), and gives it back when the screen goes; in a
// mission the mission's own database stands throughout.
TEST_F(LoadoutScreenFlow, TheFrontEndsDatabaseServesTheStationWhileTheScreenShows)
{
    GameDatabase front, mission;
    const GameDatabase* savedFront = FrontEndDatabase();
    SetFrontEndDatabase(&front);
    const GameDatabase* const runs[] = {nullptr, &mission};
    for (const GameDatabase* running : runs) {
        SetMirrorDatabase(running);
        document.Start({});
        WeaponLoadoutScreen* screen = Shown();
        ASSERT_NE(screen->Host(), nullptr);
        EXPECT_EQ(MirrorDatabase(), running ? running : &front);
        ShowScreen(kScreenMainMenu, false);
        EXPECT_EQ(MirrorDatabase(), running) << "given back as it was";
        ClearScreenTable();
    }
    SetMirrorDatabase(nullptr);
    SetFrontEndDatabase(savedFront);
}

} // namespace
