/*
 * Drives the loadout station from outside: element messages go in, and the tests look at the
 * action records returned, the widget settings recorded and the bytes of the document. The host is
 * a set of plain functions that reach one fake object through a global pointer, which the fixture
 * sets before it starts the station and clears at the end. The fixture starts and activates the
 * station on a sample document, so its tests begin with a filled inventory. The row tests need no
 * host and check the id, lamp and picture helpers alone.
 */
#include "stations/Ordwain/WeaponLoadout.h"
#include "stations/firecontrol/FireControlTesting.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace {

using namespace Loadout;

// The fake host: one element per id, settings recorded, combo reads and host answers scripted.
struct FakeLoadoutHost {
    // A std::map keeps its elements where they are when others are added, so a definition pointer
    // given out earlier stays valid for the whole test.
    std::map<int32_t, WidgetDefinition> elements;
    // One recorded call of doWidgetAction. The text is copied at the call, so a later change of
    // the buffer behind the pointer does not alter what was recorded.
    struct Setting {
        int32_t id, operation;
        intptr_t value, data;
        std::string text;
    };
    std::vector<Setting> settings;
    std::map<int32_t, intptr_t> comboValue; // the chosen entry's value word per combo
    std::map<int32_t, std::string> comboText;
    // Borrowed from the fixture, which owns the stream.
    MemoryStream* document = nullptr;
    std::string description;
    int32_t descriptionAsks = 0;
};
// The host services take no context argument, so the fake functions find their data here; it must
// be set before Start, which may call them.
FakeLoadoutHost* g_fake = nullptr;

// Gives an element for any id, made at the first request. The id is written in so that the
// recorded settings can tell which element they were meant for.
WidgetDefinition* FakeDefinition(int32_t id)
{
    WidgetDefinition& d = g_fake->elements[id];
    d.id = id;
    return &d;
}

// Records the setting and reports success. The pointer is read as a C string for operation 1
// alone; for other operations the text is left empty, as their pointer may lead to something else.
int32_t FakeDoWidgetAction(WidgetDefinition* d, _Action* a)
{
    std::string text;
    if (a->operation == 1 && a->pointer)
        text = reinterpret_cast<const char*>(a->pointer);
    g_fake->settings.push_back({d->id, a->operation, a->value, a->data, text});
    return 1;
}

int32_t FakeApplyWidgetAction(_Action* a, WidgetDefinition*, int32_t)
{
    if (a->target == kDocumentElement)
        return 0; // this host answers the document as an action of its own
    if (a->operation == 9) {
        // The value word goes back in the pointer field itself. A combo without a scripted value
        // answers 0, because the map makes a missing entry as zero, and 0 is the first entry of a
        // list.
        a->pointer = g_fake->comboValue[a->target];
        return 1;
    }
    if (a->operation == 1 && a->pointer && a->count > 0) {
        const std::string& t = g_fake->comboText[a->target];
        // strncpy writes at most count bytes and adds no terminator when the text is that long or
        // longer, so the reader has to end the string itself.
        std::strncpy(reinterpret_cast<char*>(a->pointer), t.c_str(), static_cast<size_t>(a->count));
        return 1;
    }
    return 0;
}

int32_t FakeSendActions(int32_t station, _Action* a, int32_t)
{
    if (station != -1)
        return 0;
    if (a->code == kDocument) {
        // The cast to the interface comes before the cast to an integer, because the station turns
        // the integer back into a SaveStreamInterface pointer and a base may lie at another
        // address than the whole object.
        a->data = reinterpret_cast<intptr_t>(static_cast<SaveStreamInterface*>(g_fake->document));
        return 1;
    }
    if (a->code == kDescriptionRequest) {
        ++g_fake->descriptionAsks;
        // Points into the fake's own string, so it holds until the test changes the description.
        // The count leaves out the terminator and is 0 for an empty description.
        a->pointer = reinterpret_cast<intptr_t>(g_fake->description.c_str());
        a->count = static_cast<int32_t>(g_fake->description.size());
        return 1;
    }
    return 0;
}

// The weapon texts join number and name with a colon; the tests expect the name alone on the
// screen, so "902:Decoy" appears as "Decoy".
const char* FakeSubText(int32_t id)
{
    switch (id) {
    case 387: return "-----";
    case 388: return "900:Heavy torpedo";
    case 389: return "901:Light torpedo";
    case 390: return "902:Decoy";
    case 408: return "Choose the torpedoes";
    case 409: return "Choose the decoys";
    case 410: return "No description";
    default: return "";
    }
}

// Members are destroyed in reverse order, so the station goes first, while the stream and the fake
// it was given still exist.
class LoadoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_fake = &fake;
        bytes = SampleLoadoutStream();
        document = std::make_unique<MemoryStream>(bytes.data(), bytes.size());
        fake.document = document.get();
        loadout.host.applyWidgetAction = &FakeApplyWidgetAction;
        loadout.host.doWidgetAction = &FakeDoWidgetAction;
        loadout.host.sendActions = &FakeSendActions;
        loadout.host.subText = &FakeSubText;
        loadout.host.definition = &FakeDefinition;
        std::vector<_Action> out;
        loadout.Start(out);
        loadout.Activate(out);
    }
    void TearDown() override { g_fake = nullptr; }

    std::vector<_Action> Send(int32_t id, intptr_t value = 0)
    {
        std::vector<_Action> out;
        loadout.Message(id, value, out);
        return out;
    }
    std::string LastText(int32_t id) const
    {
        for (auto it = fake.settings.rbegin(); it != fake.settings.rend(); ++it)
            if (it->id == id && it->operation == 1)
                return it->text;
        return "<none>";
    }
    // The keep command as the game's host gives it: the copy is rewritten from its start.
    std::vector<uint8_t> Keep()
    {
        document->Rewind();
        Send(kKeep);
        return document->Bytes();
    }

    FakeLoadoutHost fake;
    std::vector<uint8_t> bytes;
    std::unique_ptr<MemoryStream> document;
    WeaponLoadout loadout;
};

TEST(LoadoutRows, TheGroupsFillTheirOwnTabs)
{
    // Each expected list has 22 places: 12 cells, 8 tubes, 2 launchers. With 20 stations, 0 to 11
    // fill the cells and 12 to 15 the first four tubes; rows 16 to 19 stay at -1, and the
    // launchers in rows 20 and 21 take stations 16 and 17.
    struct Case {
        int stations;
        std::vector<int32_t> rows;
    };
    const Case cases[] = {
        // 20 stations: one combo each for the cells, the four tubes and the two launchers.
        {20, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, -1, -1, -1, -1, 16, 17}},
        // 18 stations: six cells, every one of the eight tubes, the two launchers.
        {18, {0, 1, 2, 3, 4, 5, -1, -1, -1, -1, -1, -1, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    };
    for (const Case& c : cases) {
        WeaponInventory::GroupCounts g;
        ASSERT_TRUE(WeaponInventory::GroupCountsFor(c.stations, &g));
        EXPECT_EQ(ComboStations(g), c.rows) << c.stations;
    }
}

// The lamp ids run on without a gap from row 15 to row 16 (15090 to 15091, 15070 to 15071), but
// the combo ids jump from 15021 to 15024, since 15022 and 15023 belong to the launchers. Rows -1
// and 22 lie one step outside on either side.
TEST(LoadoutRows, EachRowHasItsOwnComboAndLampsAndEveryIdOneRow)
{
    struct Case {
        int32_t row, combo, cell, box;
    } cases[] = {
        {0, 15006, 15075, 15055},  {11, 15017, 15086, 15066}, // launch cells 5 and 16
        {12, 15018, 15087, 15067}, {15, 15021, 15090, 15070}, // tubes 1 and 4
        {16, 15024, 15091, 15071}, {19, 15027, 15094, 15074}, // tubes 5 and 8
        {20, 15022, -1, -1},       {21, 15023, -1, -1},       // the launchers
        {-1, -1, -1, -1},          {22, -1, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComboIdOf(c.row), c.combo) << c.row;
        EXPECT_EQ(CellLampOf(c.row), c.cell) << c.row;
        EXPECT_EQ(BoxLampOf(c.row), c.box) << c.row;
        if (c.combo != -1) {
            EXPECT_EQ(RowOfCombo(c.combo), c.row);
        }
    }
    // The ids just past the last tube combo (15024 + 3 = 15027) and just before the first cell
    // combo belong to no row.
    EXPECT_EQ(RowOfCombo(15028), -1);
    EXPECT_EQ(RowOfCombo(15005), -1);
}

TEST(LoadoutRows, PictureFramesComeFromTheTableAndUnknownWeaponsShowRowZero)
{
    EXPECT_EQ(PictureFramesFor(1396).lamp, 3);
    EXPECT_EQ(PictureFramesFor(1396).picture, 1);
    EXPECT_EQ(PictureFramesFor(1414).picture, 17);
    EXPECT_EQ(PictureFramesFor(1234).lamp, 0);
    EXPECT_EQ(PictureFramesFor(0).picture, 0);
}

TEST(LoadoutRows, EveryWeaponOfTheSampleLoadoutHasAPicture)
{
    // The weapon ids of the sample boat's load ("NUMBER:COUNT" and "loaded=NUMBER").
    std::ifstream in(VELMORA_SOURCE_DIR "/content/interface/SSX9/loadout.txt");
    ASSERT_TRUE(in) << "the sample loadout";
    std::set<int32_t> weapons;
    std::string word;
    while (in >> word) {
        // A '#' opens a comment up to the end of the line; the rest is read into word and dropped.
        if (word[0] == '#') {
            std::getline(in, word);
            continue;
        }
        const size_t colon = word.find(':'), equals = word.find("loaded=");
        // atoi stops at the first character that is no digit, so "1396:4" gives 1396; after
        // "loaded=" the number starts at the eighth character. The cast to unsigned char is needed
        // because isdigit is undefined for negative values.
        if (colon != std::string::npos && colon > 0 && std::isdigit(static_cast<unsigned char>(word[0])))
            weapons.insert(std::atoi(word.c_str()));
        else if (equals == 0)
            weapons.insert(std::atoi(word.c_str() + 7));
    }
    // Without this floor a file that gave no weapons would pass, as the loop below would check
    // nothing.
    ASSERT_GE(weapons.size(), 3u);
    for (int32_t id : weapons) {
        EXPECT_NE(PictureFramesFor(id).picture, 0) << id << " shows NO PICTURE";
        EXPECT_NE(PictureFramesFor(id).lamp, 0) << id;
    }
}

TEST_F(LoadoutTest, ActivationShowsTheStoresOfTheDocument)
{
    ASSERT_NE(loadout.Inventory(), nullptr);
    EXPECT_EQ(loadout.Inventory()->Layout(), InventoryLayout::Stream);
    // Room 0 (id 40) holds ten heavy and four light torpedoes, room 1 (id 25) eight decoys.
    EXPECT_EQ(loadout.StoredTotal(0), 14);
    EXPECT_EQ(loadout.Capacity(0), 40);
    EXPECT_EQ(loadout.StoredTotal(1), 8);
    EXPECT_EQ(LastText(kTotals + 1), "14 / 40");
    EXPECT_EQ(LastText(kTotals + 3), "8 / 25");
    // The 14 here counts launchers, six cells and eight tubes of this 18-station boat; it is not
    // the 14 of the stored total above, which is ten heavy and four light torpedoes.
    EXPECT_EQ(LastText(kTotals), "10 / 14") << "ten loaded of fourteen tubes";
    EXPECT_EQ(loadout.RowCount(0), 2);
    EXPECT_EQ(loadout.RowCount(1), 1);
    EXPECT_EQ(LastText(kNames1), "Decoy");
    EXPECT_EQ(document->Bytes(), bytes) << "a valid document is not rewritten on activation";
    EXPECT_EQ(LastText(kFirstCombo), "Heavy torpedo") << "the loaded weapon is selected in its combo";
}

// Every activation shows the tube tab with its button pressed: the host has the tab buttons by
// then, which it may not have had when the station started.
TEST_F(LoadoutTest, ActivationShowsTheTubeTabWithItsButtonPressed)
{
    std::vector<_Action> out;
    loadout.Deactivate(out);
    out.clear();
    loadout.Activate(out);
    bool panel = false, button = false;
    for (const _Action& a : out) {
        panel |= a.code == DLLACTION_SELECTPANEL && a.target == kTubeTab;
        button |= a.code == DLLACTION_WIDGETSETTING && a.target == kTabRadio && a.data == 0 &&
                  a.value == reinterpret_cast<intptr_t>(FakeDefinition(kTubeTabButton)->widget);
    }
    EXPECT_TRUE(panel);
    EXPECT_TRUE(button) << "the tube tab's button (the radio group's first) is chosen";
}

// The sample boat has six launch cells of twelve, all eight tubes and both launchers: a tab shown
// hides the rows, and their lamps, of the launchers it lacks, after the panel revealed them.
TEST_F(LoadoutTest, ATabHidesTheRowsOfLaunchersTheBoatLacks)
{
    std::set<int32_t> absentCells;
    // Rows 6 to 11 have no station. Each adds its combo and its two lamps, so 18 elements must be
    // hidden on the launch cell tab.
    for (int32_t row = 6; row < kVlsRows; ++row)
        absentCells.insert({ComboIdOf(row), CellLampOf(row), BoxLampOf(row)});
    struct Case {
        const char* what;
        int32_t button, panel;
        std::set<int32_t> hidden;
    };
    const Case cases[] = {
        {"launch cells", kVlsTabButton, kVlsTab, absentCells},
        {"tubes", kTubeTabButton, kTubeTab, {}},
        {"countermeasure launchers", kCmTabButton, kCmTab, {}},
        {"stores", kStoresTabButton, kStoresTab, {}},
    };
    for (const Case& c : cases) {
        const std::vector<_Action> out = Send(c.button);
        ASSERT_FALSE(out.empty()) << c.what;
        EXPECT_EQ(out[0].code, DLLACTION_SELECTPANEL) << c.what;
        EXPECT_EQ(out[0].target, c.panel) << c.what;
        std::set<int32_t> hidden;
        // Starts after the panel record: showing the panel reveals its rows, so a conceal sent
        // before it would be undone.
        for (size_t i = 1; i < out.size(); ++i)
            if (out[i].code == DLLACTION_CONCEAL)
                hidden.insert(out[i].target);
        EXPECT_EQ(hidden, c.hidden) << c.what;
    }
    // Each activation shows the tube tab, whose rows are all there.
    std::vector<_Action> out;
    loadout.Deactivate(out);
    out.clear();
    loadout.Activate(out);
    for (const _Action& a : out)
        EXPECT_NE(a.code, DLLACTION_CONCEAL) << a.target;
}

TEST_F(LoadoutTest, ArrowsStopAtZeroAndAtTheRoomsCapacity)
{
    // The decoy locker: eight of 25. Left arrows take them out one by one until none is left.
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(Send(kLess1).size(), 2u);
    EXPECT_EQ(loadout.StoredTotal(1), 0);
    EXPECT_TRUE(Send(kLess1).empty()) << "the left arrow stops at 0";
    for (int32_t i = 0; i < 25; ++i)
        ASSERT_EQ(Send(kMore1).size(), 2u) << i;
    EXPECT_TRUE(Send(kMore1).empty()) << "the right arrow stops at the capacity";
    EXPECT_EQ(loadout.StoredTotal(1), 25);
    // At 25 of 25 the right arrow sends nothing, so one decoy is taken out first; the step from 24
    // back to 25 then gives the two records to look at, the count and the total.
    const std::vector<_Action> out = [&] {
        Send(kLess1);
        return Send(kMore1);
    }();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].target, kStored1);
    EXPECT_EQ(*reinterpret_cast<const int32_t*>(out[0].pointer), 25);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out[1].pointer)), "25 / 25");
    // Rows past the list do nothing.
    for (int32_t id : {kLess1 + 1, kMore1 + 2, kLess0 + 9, kMore0 + 5})
        EXPECT_TRUE(Send(id).empty()) << id;
}

TEST_F(LoadoutTest, OkWritesTheChangedInventoryAndNothingElseWrites)
{
    Send(kLess0 + 1); // one heavy torpedo fewer in the torpedo room
    EXPECT_EQ(document->Bytes(), bytes) << "nothing is written before OK";
    const std::vector<uint8_t> kept = Keep();
    // The written bytes are read into a fresh inventory, so the check does not lean on what the
    // station holds in memory. The document had ten heavy torpedoes, and one less leaves nine.
    auto written = WeaponInventory::FromBytes(kept.data(), kept.size());
    ASSERT_EQ(written->Layout(), InventoryLayout::Stream);
    EXPECT_EQ(written->CountInRoom(0, 900), 9);
    EXPECT_EQ(written->CountInRoom(0, 901), 4);
    for (int32_t s = 0; s < 18; ++s)
        EXPECT_EQ(written->GetLoadedEntry(s), loadout.Inventory()->GetLoadedEntry(s)) << s;
    // Deactivation drops the inventory: a later OK writes nothing.
    std::vector<_Action> out;
    loadout.Deactivate(out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].code, kCloseDocument);
    // Rewound as the host does it, so that a write by the second OK would change the bytes from
    // the start and show in the comparison.
    document->Rewind();
    Send(kKeep);
    EXPECT_EQ(document->Bytes(), kept);
}

TEST_F(LoadoutTest, AChosenWeaponLoadsItsEntryAndMovesTheHighlight)
{
    // Tube row 1 (station 7): entry 1 of list 1 is the light torpedo.
    const int32_t combo = kFirstTubeCombo + 1;
    // The six launch cells take stations 0 to 5, so tube row 0 is station 6 and tube row 1 is
    // station 7.
    fake.comboValue[combo] = 1;
    fake.comboText[combo] = "Light torpedo";
    fake.description = "Wire-guided, short range";
    fake.settings.clear();
    const std::vector<_Action> out = Send(combo, 5);
    EXPECT_EQ(loadout.Inventory()->GetLoadedEntry(7), 1);
    EXPECT_EQ(loadout.Highlighted(1), kVlsRows + 1);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].target, CellLampOf(kVlsRows + 1));
    EXPECT_EQ(out[1].target, BoxLampOf(kVlsRows + 1));
    EXPECT_EQ(out[2].target, kTubePicture);
    bool plain = false, lit = false, described = false;
    for (const auto& s : fake.settings) {
        // The highlight of the tube tab starts on its first row, so that combo must go back to the
        // plain border while the chosen one gets the highlight.
        plain |= s.id == kFirstTubeCombo && s.operation == 13 && s.data == kPlainBorder;
        lit |= s.id == combo && s.operation == 13 && s.data == kHighlight;
        described |= s.id == kTubeText && s.operation == 10;
    }
    EXPECT_TRUE(plain && lit && described);
}

TEST_F(LoadoutTest, ValueWordsOutsideTheStationsListAreIgnored)
{
    const int32_t combo = kFirstTubeCombo + 1;
    // -2 lies below the empty choice, and 10 and 5 lie past the end of the list. On a 64-bit build
    // 1 << 40 has only zeros in its low 32 bits, so a station that narrowed the word before
    // checking it would take it for entry 0.
    for (intptr_t word : {intptr_t(-2), intptr_t(10), intptr_t(1) << 40, intptr_t(5)}) {
        fake.comboValue[combo] = word;
        fake.comboText[combo] = std::string(200, 'x'); // longer than the 30 the station reads
        EXPECT_TRUE(Send(combo, 5).empty()) << word;
        EXPECT_EQ(loadout.Inventory()->GetLoadedEntry(7), 0) << word;
    }
    // The empty choice (-1) empties the tube.
    fake.comboValue[combo] = -1;
    Send(combo, 5);
    EXPECT_EQ(loadout.Inventory()->GetLoadedEntry(7), -1);
}

TEST_F(LoadoutTest, AWeaponWithoutDescriptionShowsTheNoDescriptionText)
{
    // The host still answers the request, but with a count of 0, and text 410 must take its place.
    fake.description.clear();
    fake.comboValue[kFirstCombo] = 0;
    fake.settings.clear();
    Send(kFirstCombo, 5);
    bool shown = false;
    for (const auto& s : fake.settings)
        shown |= s.id == kVlsText && s.operation == 10;
    EXPECT_TRUE(shown);
    EXPECT_EQ(loadout.Text(3), "No description");
}

} // namespace
