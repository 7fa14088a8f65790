// The station host window on copies of the sample station: loading the stations of a list,
// commands from window events, routing, timers, overlays, ".sdf" files and the station texts.
#include "Velmora/command/DLLHostWindow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>

#include "Pravel/TestScreen.h"
#include "Velmora/command/ControllerTable.h"
#include "Velmora/command/StationTexts.h"
#include "Velmora/command/WidgetFactory.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/TextCatalog.h"
#include "platform/DebugSink.h"
#include "simshared/EngineServices.h"
#include "stations/sample/SampleStation.h"

namespace fs = std::filesystem;

namespace {

// The router hook is a plain function pointer and cannot carry a fixture, so Record reaches the
// running test's list through this pointer. It is set in SetUp and null again after TearDown.
std::vector<_Action>* g_routed = nullptr;

// Takes the place of the game's action router. It copies the record, so later changes to the
// caller's record do not show in the list, but a pointer held in a field still points at the
// sender's data.
int32_t Record(StationWindow*, _Action* record, int32_t)
{
    if (g_routed)
        g_routed->push_back(*record);
    return 1;
}

// A widget maker that reads nothing but id and geometry, so no bitmap or font is needed. A size of
// zero or less becomes 10: a definition of 0 x 40 gives a widget of 10 x 40.
BaseWindow* MakePlainWidget(BaseWindow* parent, WidgetDefinition& d, Font*)
{
    return new BaseWidget(parent, d.id, d.x, d.y, d.width > 0 ? d.width : 10, d.height > 0 ? d.height : 10, 0);
}

// Built library on the left, the name it is copied to on the right. Helm reports id 9140, Sample
// and Twin both report 9990, and NoId reports 0; the tests on load order and double ids rest on
// this. The lists name the copies with ".DLL" although the files end in ".so".
const char* const kPlugins[][2] = {
    {"SampleStation9140.so", "Helm.so"},
    {"SampleStation.so", "Sample.so"},
    {"SampleStationCopy.so", "Twin.so"},
    {"SampleStationNoId.so", "NoId.so"},
};

// Gives each test a folder "iface/SUB" with the four plug-ins and a text catalog, and collects
// what the stations send to the router in routed. A test makes its windows through Define and
// LoadStations, through Host, or by hand into single, and TearDown releases them in each case.
class StationHostTest : public TestScreen {
protected:
    void SetUp() override
    {
        TestScreen::SetUp();
        const fs::path lib = fs::path(VELMORA_BINARY_DIR) / "lib";
        fs::create_directories("iface/SUB");
        for (const auto& [from, to] : kPlugins)
            fs::copy_file(lib / from, fs::path("iface/SUB") / to, fs::copy_options::overwrite_existing);
        // The stations find the window library two folders above themselves, as in an install.
        fs::copy_file(lib / "libWexbase.so", "libWexbase.so", fs::copy_options::overwrite_existing);
        std::vector<uint8_t> catalog;
        // The lists refer to ids 6 and 12. Id 7 is absent, which the sub string test relies on for
        // its failed lookup.
        ASSERT_TRUE(CompileTextCatalog("6 \"Helm\"\n12 \"Navigation\"\n", catalog, nullptr));
        std::ofstream("iface/SUB/SUBTEXTE.cat", std::ios::binary).write(reinterpret_cast<const char*>(catalog.data()), catalog.size());
        // The router is in place before a test makes its first station, so records sent while a
        // host window is being built would be caught too.
        SetStationActionRouter(&Record);
        g_routed = &routed;
        // The tests that search capture for log lines need the debug output switched on.
        SetDebugOutput(true);
    }
    void TearDown() override
    {
        // Stations go first, while the router and routed still exist, because unloading a station
        // sends records of its own.
        if (definition)
            UnloadStations(*definition);
        delete single;
        UnloadSubTextLibrary();
        SetStationActionRouter(nullptr);
        g_routed = nullptr;
        // Widget makers outlive a single test, so the replaced ones are put back here or later
        // tests would build plain widgets.
        for (const auto& [type, maker] : savedMakers)
            SetWidgetMaker(type, maker);
        SetDebugOutput(false);
        TestScreen::TearDown();
    }
    // Parses a list and makes its first definition the current one. The reference lasts until the
    // next Define, which clears the table, so windows of the previous definition have to be
    // unloaded before that. A list that yields no definition makes at(0) throw and fails the test.
    ControllerDefinition& Define(const std::string& list)
    {
        table.definitions.clear();
        table.Read(list, 'e');
        definition = &table.definitions.at(0);
        return *definition;
    }
    // One station window for a plug-in of the folder, as the game makes it.
    StationWindow* Host(const char* plugin)
    {
        // For "Sample.DLL" the list becomes: [Interface] "SUB" 1 [TEXTDLL] "subtext" [DLL]
        // "Sample.DLL" "G" 6 [END].
        std::string list = "[Interface] \"SUB\" 1 [TEXTDLL] \"subtext\" [DLL] \"";
        list.append(plugin);
        list.append("\" \"G\" 6 [END]");
        Define(list);
        StationEntry& entry = definition->groups[0].entries[0];
        // The window is stored in its list entry, so UnloadStations in TearDown releases it and
        // the calling test must not delete it.
        entry.window = CreateStationHost(*definition, entry, plugin, root, "iface/SUB");
        return entry.window;
    }
    std::vector<int32_t> RoutedCodes() const
    {
        std::vector<int32_t> codes;
        for (const _Action& a : routed)
            codes.push_back(a.code);
        return codes;
    }

    // Call this once per type in a test. The old maker is saved at each call and TearDown restores
    // in the same order, so the entry saved last for a type is the one that stays.
    void UsePlainWidgets(int32_t type)
    {
        savedMakers.emplace_back(type, GetWidgetMaker(type));
        SetWidgetMaker(type, &MakePlainWidget);
    }

    std::vector<std::pair<int32_t, WidgetMaker>> savedMakers;
    platform::DebugCapture capture;
    ControllerTable table;
    // Points into table.definitions; null until Define has run, which tells TearDown that there is
    // nothing to unload.
    ControllerDefinition* definition = nullptr;
    // For a window made without a list entry. TearDown deletes it, and it stays null in the other
    // tests.
    StationWindow* single = nullptr;
    std::vector<_Action> routed;
};

// The first entry of the first group has to be the station with id 9140, which is Helm here. Other
// stations and groups may follow in the list.
TEST_F(StationHostTest, LoadStationsNeedsTheShipControlStationFirst)
{
    struct Case {
        const char* list;
        bool loads;
    };
    // The failing rows in order: the first library does not exist, another station comes before
    // Helm, a group without a station comes first, and the list is empty. In the first three of
    // them Helm is present but not first, so its mere presence is not enough.
    const Case cases[] = {
        {"[DLL] \"Helm.DLL\" \"G\" 6 [DLL] \"Sample.DLL\" [DLL] \"Twin.DLL\" [DLL] \"NoId.DLL\" [Nav] \"N\" 12", true},
        {"[DLL] \"Gone.DLL\" \"G\" 6 [DLL] \"Helm.DLL\"", false},
        {"[DLL] \"Sample.DLL\" \"G\" 6 [DLL] \"Helm.DLL\"", false},
        {"[Nav] \"N\" 12 [DLL] \"Helm.DLL\" \"G\" 6", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        ControllerDefinition& d = Define(std::string("[Interface] \"SUB\" 1 [TEXTDLL] \"subtext\" ") + c.list + " [END]");
        EXPECT_EQ(LoadStations(d, root, "iface"), c.loads);
        // The next Define clears the table, so this round's windows must be gone before it.
        UnloadStations(d);
    }
    // Without its text library a list does not load.
    UnloadSubTextLibrary();
    // The list has no [TEXTDLL] entry and the library left from the cases above was just unloaded,
    // so loading fails although Helm comes first.
    EXPECT_FALSE(LoadStations(Define("[Interface] \"SUB\" 1 [DLL] \"Helm.DLL\" \"G\" 6 [END]"), root, "iface"));
}

TEST_F(StationHostTest, OfTwoStationsWithOneIdOnlyTheFirstGetsAWindow)
{
    ControllerDefinition& d = Define("[Interface] \"SUB\" 1 [TEXTDLL] \"subtext\" [DLL] \"Helm.DLL\" \"G\" 6 [DLL] \"Sample.DLL\" "
                                     "[DLL] \"Twin.DLL\" [DLL] \"NoId.DLL\" [END]");
    ASSERT_TRUE(LoadStations(d, root, "iface"));
    const auto& entries = d.groups[0].entries;
    std::vector<std::pair<int32_t, bool>> got;
    for (const StationEntry& e : entries)
        got.emplace_back(e.stationId, e.window != nullptr);
    // Twin repeats id 9990 and gets no window, but its entry still keeps the id it reported. Id 0
    // from NoId does not stop that station from getting a window.
    EXPECT_EQ(got, (std::vector<std::pair<int32_t, bool>>{{9140, true}, {9990, true}, {9990, false}, {0, true}}));
    // Twin's line is expected as well: a library is logged as loaded even when its id is already
    // taken.
    for (const char* line : {"Loaded DLL: Helm.DLL with Unique ID: 9140\n", "Loaded DLL: Sample.DLL with Unique ID: 9990\n",
                             "Loaded DLL: Twin.DLL with Unique ID: 9990\n", "Loaded DLL: NoId.DLL with Unique ID: 0\n"})
        EXPECT_NE(capture.Text().find(line), std::string::npos) << line;
    EXPECT_EQ(GetStationFolder(), "iface/SUB");
}

TEST_F(StationHostTest, WindowTakesElevenTwelfthsOfTheScreenAndEventsBecomeCommands)
{
    StationWindow* w = Host("Sample.DLL");
    ASSERT_NE(w, nullptr);
    // Full width, and 600 * 11 / 12 = 550 rows of height; the rows below are left free.
    EXPECT_EQ((std::vector<int32_t>{w->x, w->y, w->w, w->h}), (std::vector<int32_t>{0, 0, 800, 550}));
    // The station built its top window from command 15: 800 x 550 at the origin.
    w->WMMouseMove(799, 549);
    // Row 551 is below the 550 rows of the window, so this move yields only the leave record,
    // while the move before it yielded enter and move.
    w->WMMouseMove(799, 551);
    w->WMLButtonDown(150, 170);
    w->WMRButtonUp(150, 170);
    w->WMKeyDown(0x26, 0x00480001);
    // A system key arrives as the same key-down record as an ordinary key, which is why that code
    // appears twice in the expected list.
    w->WMSysKeyDown(0x41, 0x20380001);
    w->WMKeyUp(0x26, 0x00480001);
    w->WMChar('q', 0x10);
    EXPECT_EQ(RoutedCodes(), (std::vector<int32_t>{kSampleTraceEnter, kSampleTraceMove, kSampleTraceLeave, kSampleTraceLButtonDown,
                                                   kSampleTraceRButtonUp, kSampleTraceKeyDown, kSampleTraceKeyDown, kSampleTraceKeyUp,
                                                   kSampleTraceChar}));
    EXPECT_EQ(routed[3].value, 50); // relative to the child at (100, 100)
    EXPECT_EQ(routed[6].value, 0x41);
    EXPECT_EQ(routed[8].value, 'q');
    // Every command was finished: the station is at depth 0 between events.
    routed.clear();
    // The station answers with its own nesting depth. A command left unfinished by the events
    // above would show here as a value above 0.
    EXPECT_EQ(w->handleCommand(kSampleReportDepth, 0), 1);
    ASSERT_EQ(routed.size(), 1u);
    EXPECT_EQ(routed[0].value, 0);
}

TEST_F(StationHostTest, MoveRecordsGoToTheRouterAndDestructionHidesThenExits)
{
    StationWindow* w = Host("Sample.DLL");
    ASSERT_NE(w, nullptr);
    w->handleCommand(kSampleMoveArea, 0);
    // The host passes a move record on to the router, and it is the only record this command
    // yields.
    EXPECT_EQ(RoutedCodes(), (std::vector<int32_t>{DLLACTION_MOVEWIDGET}));
    routed.clear();
    // TearDown unloads the same definition a second time, so UnloadStations has to accept entries
    // that are already unloaded.
    UnloadStations(*definition);
    EXPECT_EQ(RoutedCodes(), (std::vector<int32_t>{kSampleTraceUnload, kSampleTraceExit}));
}

TEST_F(StationHostTest, HostMessageCarriesTheSaveRecordToTheStation)
{
    StationWindow* w = Host("Sample.DLL");
    ASSERT_NE(w, nullptr);
    // Two presses give the station a state worth saving: the count 2 that is expected in the
    // stream below.
    for (int i = 0; i < 2; ++i)
        w->handleCommand(kSampleButton, 0);
    struct Stream : SaveStreamInterface {
        int32_t Read(void*, uint32_t) override { return 0; }
        // Appends the bytes and reports all of them as written, so the station sees a complete
        // write.
        int32_t Write(const void* p, uint32_t n) override
        {
            bytes.insert(bytes.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
            return static_cast<int32_t>(n);
        }
        std::vector<uint8_t> bytes;
    } stream;
    StationSaveRecord record{&stream, kStationSaveMarker};
    _Action message{};
    message.target = kHostMessageSave;
    // The record travels as an integer holding its address. Record and stream are locals of this
    // test and outlive the call, which is all the station needs.
    message.data = reinterpret_cast<intptr_t>(&record);
    w->SendStationMessage(message);
    // The count 2 as four bytes, lowest byte first.
    EXPECT_EQ(stream.bytes, (std::vector<uint8_t>{2, 0, 0, 0}));
}

TEST_F(StationHostTest, ShownStationDrawsItsWindowsIntoTheHostSurface)
{
    StationWindow* w = Host("Sample.DLL");
    ASSERT_NE(w, nullptr);
    // Drops whatever was sent while the host was made, so that the load record below can only come
    // from Show.
    routed.clear();
    w->Show();
    EXPECT_EQ(RoutedCodes(), (std::vector<int32_t>{kSampleTraceLoad}));
    // Blackens the whole surface, so a pixel that is not 0 afterwards was painted by this Draw.
    std::fill(layer.screen->pixels, layer.screen->pixels + size_t(layer.screen->pitch) * layer.screen->height, 0);
    w->Draw(1);
    // The station's top window and its child frame themselves through the layer it got from the host.
    EXPECT_NE(TestLayer::Pixel16(layer.screen, 0, 0), 0);
    EXPECT_NE(TestLayer::Pixel16(layer.screen, 100, 100), 0);
    // (50, 50) lies inside the top window but on neither frame, so it stays black. (10, 580) lies
    // below the 550 rows of the host and must stay untouched.
    EXPECT_EQ(TestLayer::Pixel16(layer.screen, 50, 50), 0);
    EXPECT_EQ(TestLayer::Pixel16(layer.screen, 10, 580), 0);
}

TEST_F(StationHostTest, HostFontsComeFromTheCacheOrTheStationFolder)
{
    Font* builtIn = GetDefaultFont();
    EXPECT_EQ(LoadHostFont(nullptr, nullptr, nullptr), builtIn);
    EXPECT_EQ(LoadHostFont(nullptr, "fru_bold.bmp", nullptr), builtIn);
    SetStationFolder("iface/SUB");
    // A file that is missing from the station folder gives null and not the built-in font, so a
    // caller can tell failure from a font that was found. A name with a folder part fails in the
    // same way.
    EXPECT_EQ(LoadHostFont(nullptr, "missing.bmp", nullptr), nullptr);
    EXPECT_EQ(LoadHostFont(nullptr, "../SUB/missing.bmp", nullptr), nullptr);
    FreeHostFonts();
    FreeHostFonts(); // emptying an empty cache is harmless
    // Emptying the cache does not take the built-in font away: this name is still answered with
    // it.
    EXPECT_EQ(LoadHostFont(nullptr, "fru_small.bmp", nullptr), builtIn);
}

TEST_F(StationHostTest, StationFontsDrawInTheColourTheStationSets)
{
    // A white coverage sheet, as the font generator writes them: copied as it is, every glyph
    // would come out white whatever colour the station asked for.
    const int32_t side = 256;
    std::vector<uint8_t> b{'B', 'M'};
    // Bitmap headers store numbers lowest byte first, so u32 writes its low half before its high
    // half.
    auto u16 = [&](uint32_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    // The pixels start at 14 + 40 + 1024 = 1078, after the file header, the info header and 256
    // palette entries of 4 bytes. With 256 * 256 pixels the file has 66614 bytes.
    u32(14 + 40 + 1024 + side * side); u32(0); u32(14 + 40 + 1024);
    u32(40); u32(side); u32(side); u16(1); u16(8); u32(0); u32(side * side); u32(2835); u32(2835); u32(256); u32(0);
    // A grey ramp as palette: entry 2 becomes 0x020202 and entry 255 white.
    for (uint32_t i = 0; i < 256; ++i)
        u32(i | i << 8 | i << 16);
    // Each pixel is index 255, so full white. Rows of 256 bytes are already a multiple of 4 and
    // need no padding.
    b.resize(b.size() + side * side, 255);
    std::ofstream("iface/SUB/tintfont.bmp", std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    std::ofstream("iface/SUB/tintfont.dim", std::ios::binary)
        << "font Test\ndef_width 8\ndef_height 12\nblock_width 16\nblock_height 16\nx_offset 0\ny_offset 0\nspacing 1\nA 9\n";
    SetStationFolder("iface/SUB");
    Font* font = LoadHostFont(nullptr, "tintfont.bmp", nullptr);
    ASSERT_NE(font, nullptr);
    GxImage3* image = layer.CreateImage(32, 16, 16, kGxImageMemory, nullptr);
    ASSERT_NE(image, nullptr);
    std::fill(image->pixels, image->pixels + size_t(image->pitch) * image->height, 0);
    font->SetColor(0x0000FF00);
    font->DrawText(image, 2, 2, "A", 1);
    // Each pixel that is not black counts either as the colour asked for or as something else. A
    // single white pixel would make other 1 and fail the test.
    int32_t green = 0, other = 0;
    for (int32_t y = 0; y < image->height; ++y)
        for (int32_t x = 0; x < image->width; ++x)
            if (const uint16_t p = TestLayer::Pixel16(image, x, y); p != 0)
                ++(p == font->PackedColor() ? green : other);
    EXPECT_GT(green, 0);
    EXPECT_EQ(other, 0);
    layer.FreeImage(image);
    FreeHostFonts();
}

TEST_F(StationHostTest, AFontThatDoesNotLoadLeavesTheWidgetsTheirFonts)
{
    StationWindow* w = Host("Sample.DLL");
    ASSERT_NE(w, nullptr);
    std::vector<BaseWidget*> widgets;
    // Collects the windows built from the definitions. Type 17 is left out because the cast below
    // is unchecked: a type whose window is no BaseWidget must not get this far.
    for (int32_t i = 0; i < w->DefinitionCount(); ++i)
        if (BaseWindow* window = DefinedWindow(w->Definitions()[i]); window && w->Definitions()[i].type != 17) {
            widgets.push_back(static_cast<BaseWidget*>(window));
            widgets.back()->SetFont(GetDefaultFont());
        }
    // Without this check an empty list would let the loop at the end pass without comparing
    // anything.
    ASSERT_FALSE(widgets.empty());
    static const char kMissing[] = "missing_font.bmp";
    _Action load{};
    load.code = DLLACTION_LOADFONT;
    load.target = -1;
    load.value = reinterpret_cast<intptr_t>(kMissing);
    w->HandleAction(&load, DLLCMD_LOADMEMOBJECTS);
    // The failure comes back in the record itself: data is 0 where a font would be.
    EXPECT_EQ(load.data, 0);
    for (BaseWidget* widget : widgets)
        EXPECT_EQ(widget->font, GetDefaultFont());
}

TEST_F(StationHostTest, StationTimersRunAtTheirIntervalUntilStopped)
{
    // Turns the station's text into a plain widget whose concealed state can be read directly.
    UsePlainWidgets(1);
    StationWindow* w = Host("Sample.DLL");
    ASSERT_NE(w, nullptr);
    const int32_t text = FindWidgetDefinition(kSampleText, w->Definitions(), w->DefinitionCount());
    ASSERT_GE(text, 0);
    auto* label = static_cast<BaseWindow*>(w->Definitions()[text].widget);
    ASSERT_NE(label, nullptr);
    std::vector<int32_t> states;
    // Steps of 250 ms against an interval of 500 ms: shown at 250, concealed at 500, still
    // concealed at 750, shown again at 1000.
    for (int i = 0; i < 4; ++i) {
        Advance(250);
        states.push_back(label->IsConcealed());
    }
    EXPECT_EQ(states, (std::vector<int32_t>{0, 1, 1, 0})); // the blink timer's 500 ms
    // A stop without a handle, or without a record, is ignored.
    TimerInfo unstarted{};
    // One record carries no timer at all, the other a timer that was never started.
    for (intptr_t data : {intptr_t(0), reinterpret_cast<intptr_t>(&unstarted)}) {
        _Action stop{};
        stop.code = DLLACTION_STOPTIMER;
        stop.data = data;
        w->HandleAction(&stop, DLLCMD_MESSAGE);
    }
    // The label was shown at 1000 ms. That it is concealed 500 ms later proves that the two stops
    // left the running timer alone.
    Advance(500);
    EXPECT_TRUE(label->IsConcealed());
}

TEST_F(StationHostTest, OverlayIsAddedOnceThenOnlyToggled)
{
    StationWindow* w = Host("Sample.DLL");
    ASSERT_NE(w, nullptr);
    // Shown twice, hidden, then shown again under one name: the list stays at one entry and only
    // the visible flag follows the value.
    for (intptr_t visible : {1, 1, 0, 1}) {
        _Action overlay{};
        overlay.code = DLLACTION_OVERLAY;
        overlay.data = reinterpret_cast<intptr_t>("warning.bmp");
        overlay.value = visible;
        overlay.target = 3;
        w->HandleAction(&overlay, DLLCMD_MESSAGE);
        ASSERT_EQ(w->Overlays().size(), 1u);
        EXPECT_EQ(w->Overlays()[0].visible, visible != 0);
        EXPECT_EQ(w->Overlays()[0].first, 3);
    }
}

TEST_F(StationHostTest, DefinitionFileBesideThePluginReplacesItsOwnElements)
{
    // The elements below are of type 5, and the plain maker builds them without looking for their
    // bitmap.
    UsePlainWidgets(5);
    WidgetDefinition elements[2]{};
    elements[0].id = 71;
    elements[0].type = 5;
    elements[0].text = "SDF_A.bmp";
    elements[1].id = 72;
    elements[1].type = 5;
    std::vector<uint8_t> bytes;
    WriteStationDefinitions(elements, 2, nullptr, 0, "sdf.bmp", "sdfgroup", bytes);
    // The list says "Sample.DLL" and the file is "sample.sdf", so the host has to find it under
    // the lower-case name.
    std::ofstream("iface/SUB/sample.sdf", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    StationWindow* w = Host("Sample.DLL");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->FromSdf());
    EXPECT_EQ(w->DefinitionCount(), 2);
    EXPECT_EQ(w->GraphicsGroup(), "sdfgroup");
    EXPECT_EQ(w->ScreenGraphic(), "sdf.bmp");
    EXPECT_NE(w->Definitions()[0].widget, nullptr);
    // The plug-in's own elements were never built: its array is as it was.
    void* module = dlopen("iface/SUB/Sample.so", RTLD_NOW | RTLD_NOLOAD);
    // RTLD_NOLOAD returns a handle only for a module that is already loaded, so this is the host's
    // own copy and not a fresh one. The handle counts as a further reference, which the dlclose
    // below gives back.
    ASSERT_NE(module, nullptr);
    auto own = reinterpret_cast<DLLGetUserInterfaceElementsFunction>(dlsym(module, "DLLGetUserInterfaceElements"));
    WidgetDefinition* ownElements = nullptr;
    const int32_t ownCount = own(&ownElements);
    for (int32_t i = 0; i < ownCount; ++i) {
        if (ownElements[i].type != 10) {
            EXPECT_EQ(ownElements[i].widget, nullptr) << i;
        }
    }
    dlclose(module);
    // The station looks its elements up in the override: its area is not there.
    w->handleCommand(kSampleRescale, 0);
    // The override holds only ids 71 and 72, so the station's lookup fails and its record carries
    // target -1.
    ASSERT_EQ(routed.size(), 1u);
    EXPECT_EQ(routed[0].target, -1);
}

TEST_F(StationHostTest, WithoutALibraryCommandsAreAnsweredFromTheDefinitionFile)
{
    IDDefinition ids[2]{};
    std::strcpy(ids[0].name, "DLLACTION_GONE_PRESS");
    ids[0].id = 5;
    ids[0].value = 777;
    ids[1].id = 6;
    ids[1].value = 888;
    std::vector<uint8_t> bytes;
    WriteStationDefinitions(nullptr, 0, ids, 2, nullptr, nullptr, bytes);
    std::ofstream("iface/SUB/gone.sdf", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // There is no Gone.so in the folder, so no library is bound and the window has only the
    // definition file to work from.
    single = new StationWindow(root, "iface/SUB", "Gone.DLL", 0, 0, 800, 550, 1, nullptr, true);
    EXPECT_FALSE(single->Bound());
    EXPECT_TRUE(single->FromSdf());
    EXPECT_EQ(single->StationId(), 0);
    // 6 gives 888 and 5 gives 777. 0x10005 also gives 777, as its low 16 bits are 5, and 9 has no
    // entry.
    for (int32_t command : {6, 5, 0x10005, 9}) {
        single->handleCommand(command, 41);
    }
    ASSERT_EQ(routed.size(), 4u);
    EXPECT_EQ((std::vector<int32_t>{routed[0].code, routed[1].code, routed[2].code, routed[3].code}),
              (std::vector<int32_t>{888, 777, 777, 0})); // the id is the low 16 bits; nothing matched: code 0
    EXPECT_EQ(routed[1].value, 41);
    // A command without an entry still reaches the router, with the command number as target.
    EXPECT_EQ(routed[3].target, 9);
}

TEST_F(StationHostTest, DamagedDefinitionFileLeavesThePluginItsOwnElements)
{
    // The length is given because the text contains zero bytes: 4 bytes of number and 7 of letters
    // make 11. Without it the string would end after the first byte.
    std::ofstream("iface/SUB/sample.sdf", std::ios::binary) << std::string("\x05\x00\x00\x00garbage", 11);
    StationWindow* w = Host("Sample.DLL");
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->FromSdf());
    // The seven elements and the group name are the plug-in's own, so nothing of the damaged file
    // was taken over.
    EXPECT_EQ(w->DefinitionCount(), 7);
    EXPECT_EQ(w->GraphicsGroup(), "sample");
}

TEST_F(StationHostTest, SubStringsComeFromTheClassCatalogInARingOfBuffers)
{
    // Null means that no library is loaded. An id missing from a loaded library gives an empty
    // string and a log line instead, as the lookup of 7 shows.
    EXPECT_EQ(LoadSubString(6), nullptr);
    ControllerDefinition& d = Define("[Interface] \"SUB\" 1 [TEXTDLL] \"subtext\" [END]");
    ASSERT_TRUE(LoadSubTextLibrary(d, "iface"));
    const char* first = LoadSubString(6);
    EXPECT_STREQ(first, "Helm");
    EXPECT_STREQ(LoadSubString(7), "");
    EXPECT_NE(capture.Text().find("ERROR: Unable to find string 7 in the SUB-SPECIFIC textdll!\n"), std::string::npos);
    for (int i = 0; i < 8; ++i)
        LoadSubString(12);
    EXPECT_STREQ(first, "Helm"); // ten buffers: the first is still intact after nine more lookups
    // The eleventh lookup comes round to the buffer of the first, so the old pointer now shows the
    // new text. A caller has to copy a string it wants to keep.
    LoadSubString(12);
    EXPECT_STREQ(first, "Navigation");
}

} // namespace

#include "Velmora/command/GameContainer.h"
#include "Velmora/command/StationRouter.h"

namespace {

// Picks out the message traces as pairs of target and value and skips other records, so the tests
// compare only what was delivered.
std::vector<std::pair<int32_t, intptr_t>> Messages(const std::vector<_Action>& routed)
{
    std::vector<std::pair<int32_t, intptr_t>> out;
    for (const _Action& a : routed)
        if (a.code == kSampleTraceMessage)
            out.emplace_back(a.target, a.value);
    return out;
}

TEST_F(StationHostTest, UnhandledStationMessagesGoToTheNamedStationOrToAll)
{
    ControllerDefinition& d = Define("[Interface] \"SUB\" 1 [TEXTDLL] \"subtext\" [DLL] \"Helm.DLL\" \"G\" 6 [DLL] \"Sample.DLL\" [END]");
    ASSERT_TRUE(LoadStations(d, root, "iface"));
    // The id is taken from the loaded entry, and the check after it makes sure that a message to
    // this station cannot also match Helm.
    const int32_t sampleId = d.groups[0].entries[1].stationId;
    ASSERT_NE(sampleId, 9140);
    struct Case {
        intptr_t station;
        size_t deliveries;
    };
    // -1 addresses both loaded stations, an id only its own station, and 4242 nobody. The router
    // answers 1 even when nothing was delivered.
    for (const Case& c : {Case{-1, 2}, Case{9140, 1}, Case{sampleId, 1}, Case{4242, 0}}) {
        routed.clear();
        _Action a{};
        a.code = kHostMessage;
        a.target = 77;
        a.value = c.station;
        a.data = 5;
        // Calls the real routing directly, since the installed hook is Record; the stations'
        // traces therefore still land in routed.
        EXPECT_EQ(RouteStationAction(nullptr, &a, 1), 1);
        const std::vector<std::pair<int32_t, intptr_t>> expected(c.deliveries, std::pair<int32_t, intptr_t>{77, 5});
        EXPECT_EQ(Messages(routed), expected) << c.station;
    }
}

TEST_F(StationHostTest, TaskBarReadOutEditGoesToTheShipControlStationTwoSecondsAfterTheLastClick)
{
    ControllerDefinition& d = Define("[Interface] \"SUB\" 1 [TEXTDLL] \"subtext\" [DLL] \"Helm.DLL\" \"G\" 6 [END]");
    ASSERT_TRUE(LoadStations(d, root, "iface"));
    // Supplies the task bar picture from memory, so the container can be built without a graphics
    // file.
    layer.Serve("TaskBar.bmp", [](TestLayer& l) { return l.CreateImage(800, 50, 16, kGxImageMemory, nullptr); });
    TestFont();
    auto* container = new GameContainer(root, "GameContainer", 0, 0, 800, 600, 15, &d);
    ASSERT_TRUE(container->Built());
    container->SetInputLocked(false);
    routed.clear();
    TaskBarReadOut* course = container->ReadOutOf(7200);
    // Half a cell width from the left edge is the middle of the first cell, so each click adds
    // 100.
    course->WMLButtonDown(course->cellWidth / 2, 2); // the hundreds: 100
    Advance(1000);
    // The second click starts the two seconds again: 1999 ms after it, which is 2999 ms after the
    // first, nothing has been sent, and one more millisecond sends 200.
    course->WMLButtonDown(course->cellWidth / 2, 2); // 200
    Advance(1999);
    EXPECT_TRUE(Messages(routed).empty()) << "still editing";
    Advance(1);
    EXPECT_EQ(Messages(routed), (std::vector<std::pair<int32_t, intptr_t>>{{13730, 200}}));
    // These two commands send their order at once with the value they were given, without the
    // waiting time of the read-out.
    for (const auto& [command, order] : {std::pair{7300, 13729}, std::pair{7400, 13728}}) {
        routed.clear();
        container->handleCommand(command, 12);
        EXPECT_EQ(Messages(routed), (std::vector<std::pair<int32_t, intptr_t>>{{order, 12}})) << command;
    }
    // The container was given the definition, so it goes before TearDown unloads that.
    delete container;
}

} // namespace
