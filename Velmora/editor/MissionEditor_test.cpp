// The editor screen without a world: the overview that does not load, the commands that stay off,
// the keys that reach the screen and the question before a modified mission goes.
#include "Velmora/editor/MissionEditor.h"

#include <algorithm>
#include <fstream>

#include "Pravel/ComboBox.h"
#include "Pravel/ControlsTesting.h"
#include "Pravel/Menu.h"
#include "Pravel/MenuPopUp.h"
#include "Pravel/SimpleButton.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorMap.h"
#include "Velmora/editor/EditorPlatform.h"
#include "Velmora/editor/EditorWaypoint.h"
#include "Velmora/editor/ThreeDPreview.h"
#include "Velmora/frontend/ReferenceScreen.h"
#include "Velmora/shell/TextCatalog.h"
#include "Velmora/shell/TextLookup.h"
#include "platform/window/WindowMessages.h"

namespace {

// Builds a whole editor screen over a world folder that does not load, drives it as the program
// would, through commands, keys, map calls and menus, and reads the results back from the
// document, the menus and the status line. The message box, the modal dialogs and the log are
// replaced by callbacks that record what they were given in the fixture's lists. The answer member
// decides what the next box returns, so a test sets it before the call that asks. Loading the
// screen already shows one box; a test that compares the box list either expects that entry or
// clears the list first.
class MissionEditorTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        TestFont();
        std::vector<uint8_t> catalog;
        // Text 356 is worded exactly like the area hint in the status line test further down, so
        // the two strings have to change together.
        ASSERT_TRUE(CompileTextCatalog("1 \"No world\"\n311 \"Save\"\n313 \"Save as...\"\n307 \"New mission\"\n360 \"Save first?\"\n"
                                       "356 \"Right-click the world map\"\n",
                                       catalog, nullptr));
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the text library is loaded below. Binary mode keeps the compiled bytes
        // from being translated.
        std::ofstream("ScreenTexts.cat", std::ios::binary).write(reinterpret_cast<const char*>(catalog.data()), static_cast<std::streamsize>(catalog.size()));
        FreeTextLibrary();
        ASSERT_TRUE(LoadTextLibrary("ScreenTexts.dll"));
        MissionEditorServices s;
        s.worldFolder = "no-world";
        s.settingsPath = "no-editor.ini";
        // The callback captures the fixture, not a value, so a test can change answer between two
        // commands and the editor sees the new one.
        s.messageBox = [this](int32_t textId, const std::string&, int32_t, uint32_t type) {
            boxes.push_back(textId);
            // Only the low four bits, the button set, are kept, and the icon bits above them drop
            // out. With the Win32 values, a question icon with Yes and No is 0x24 and is recorded
            // as 4.
            buttons.push_back(type & 0x0F);
            return answer;
        };
        s.runDialog = [this](FramedDialog&, const char* name) {
            dialogs.push_back(name);
            // 4 is Cancel, so any file chooser a test reaches is cancelled and no mission is
            // written or read through it.
            return 4;
        };
        s.log = [this](const std::string& line) { log.push_back(line); };
        editor = std::make_unique<MissionEditor>(panel.get(), 800, 600, s);
        editor->loadMemObjects();
    }
    void TearDown() override
    {
        // The editor has to go while the lists still exist. It is declared ahead of them, so if it
        // were left to the fixture's destructor it would outlive the lists its callbacks write
        // into.
        editor.reset();
        FreeTextLibrary();
        ControlsTest::TearDown();
    }
    // Compares whole lines: "command 995" would not match a logged "command 9950".
    bool Logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

    std::unique_ptr<MissionEditor> editor;
    std::vector<int32_t> boxes;
    std::vector<uint32_t> buttons; // the buttons of each box (platform::MB_OK, MB_YESNO)
    std::vector<std::string> dialogs, log;
    // 1 stands for OK or Yes and 0 for No or Cancel, so a test that does not set it agrees to
    // whatever is asked.
    int32_t answer = 1;
};

TEST_F(MissionEditorTest, AnOverviewThatDoesNotLoadSaysSoAndLeavesTheCommandsOffAndTheMapDead)
{
    // The single entry comes from SetUp: text 1 is the catalogue's "No world".
    EXPECT_EQ(boxes, std::vector<int32_t>{1});
    EXPECT_FALSE(editor->Map()->HasOverview());
    EXPECT_EQ(editor->Document()->noMission, 1);
    for (int32_t tool : {8100, 7900, 9930, 8112})
        EXPECT_EQ(editor->ToolButton(tool)->enabled, 0) << tool;
    MenuPopUp* mission = editor->FindMenu("MissionOps");
    ASSERT_NE(mission, nullptr);
    EXPECT_EQ(mission->GetItemEnabledById(41000), 0);
    EXPECT_EQ(mission->GetItemEnabledById(31000), 0);
    // New stays on while its neighbours are off, since it does not need a mission to act on.
    EXPECT_EQ(mission->GetItemEnabledById(11000), 1);
    // A right click chooses nothing: no question, no area.
    editor->Map()->WMRButtonDown(200, 200);
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(editor->Document()->noMission, 1);
}

TEST_F(MissionEditorTest, CopyAndPasteKeysActWithCtrlAloneAndTheTableLogsWhatItHandles)
{
    // Ctrl with a letter arrives as the letter's place in the alphabet: C is 3 and V is 22. The
    // same code 3 must be ignored with kind 0, so the handler has to look at both numbers.
    const struct {
        int32_t code, kind;
        int32_t handled;
        const char* logged; // empty: no command
    } cases[] = {
        {3, 5, 1, "command 9950"},
        {22, 5, 1, "command 9960"},
        {3, 0, 0, ""}, // Ctrl+Shift+C reaches the screen as a plain code
        {'a', 0, 0, ""},
    };
    for (const auto& c : cases) {
        log.clear();
        EXPECT_EQ(editor->WMChar(c.code, c.kind), c.handled) << c.code;
        // For an unhandled key the expected line is empty, so c.logged[0] is 0 and the search must
        // fail. The log is cleared for each case, or the first case's line could satisfy a later
        // one.
        EXPECT_EQ(Logged(c.logged), c.logged[0] != 0) << c.code;
    }
}

TEST_F(MissionEditorTest, AModifiedMissionAsksBeforeNewAndYesStopsWhenSaveAsIsCancelled)
{
    // With No, New goes ahead without a chooser and the modified flag ends at 0. With Yes, saving
    // opens the chooser, the fixture cancels it, and New must stop with the flag still set.
    const struct {
        int32_t answer;
        bool chooser;
        bool cleared;
    } cases[] = {{0, false, true}, {1, true, false}};
    for (const auto& c : cases) {
        boxes.clear();
        dialogs.clear();
        answer = c.answer;
        editor->Document()->modified = 1;
        editor->handleCommand(11000, 0);
        EXPECT_EQ(boxes.front(), 360) << c.answer;
        EXPECT_EQ(!dialogs.empty(), c.chooser) << c.answer;
        EXPECT_EQ(editor->Document()->modified == 0, c.cleared) << c.answer;
    }
}

TEST_F(MissionEditorTest, ExitLeavesForTheMainMenuWithoutDestroyingTheScreenInItsOwnCommand)
{
    // With nothing modified, Exit has no question to ask and goes straight to the screen change.
    editor->Document()->modified = 0;
    EXPECT_EQ(editor->handleCommand(51000, 0), 1);
    EXPECT_TRUE(Logged("screen 3"));
    // Still whole: its destruction is left to the message the main window handles.
    EXPECT_EQ(editor->Document()->objects.Count(), 0);
}

TEST_F(MissionEditorTest, ExitWithChangesAndYesStaysWhenTheChooserIsCancelled)
{
    editor->Document()->modified = 1;
    answer = 1;
    editor->handleCommand(51000, 0);
    // The 1 is left from loading the screen; 360 is the save question asked by Exit.
    EXPECT_EQ(boxes, std::vector<int32_t>({1, 360}));
    EXPECT_EQ(dialogs, std::vector<std::string>{"filechooser"});
    EXPECT_FALSE(Logged("screen 3"));
    EXPECT_EQ(editor->Document()->modified, 1);
}

TEST_F(MissionEditorTest, TabSelectsTheNextShownPlatformOrGoalAndComesRoundAgain)
{
    EditorDocument& d = *editor->Document();
    // Adds a platform in category 2 on the given side, with its visibility set before the document
    // gets it. The order of the calls is the order Tab walks through.
    auto add = [&](int32_t side, bool shown) {
        auto* p = new EditorPlatform(editor->Map(), 10, 10, 2, side, 0, 10, 0);
        p->SetVisibleAll(shown ? 1 : 0, 1);
        d.AddObject(p);
        return p;
    };
    EditorPlatform* a = add(0, true);
    // Alone, Tab selects the same platform again.
    editor->WMChar(9, 0);
    EXPECT_EQ(d.selection, a);
    editor->WMChar(9, 0);
    EXPECT_EQ(d.selection, a);
    add(1, false);
    EditorPlatform* c = add(2, true);
    // The walk starts from a, which is still selected: the hidden platform between them is skipped
    // to reach c, then the list wraps to a, then c again.
    const EditorMapObject* expected[] = {c, a, c};
    for (const EditorMapObject* want : expected) {
        editor->WMChar(9, 0);
        EXPECT_EQ(d.selection, want);
    }
}

TEST_F(MissionEditorTest, DeleteEndsAToolsModeElseAsksBeforeItDeletesTheSelection)
{
    EditorDocument& d = *editor->Document();
    auto* p = new EditorPlatform(editor->Map(), 10, 10, 2, 0, 0, 10, 0);
    p->SetVisibleAll(1, 1);
    d.AddObject(p);
    editor->Map()->Select(p);
    // The rows share one platform and run in order, so the one that deletes it must come last. The
    // object count goes 1, 1, 0.
    const struct {
        int32_t mode;
        int32_t answer;
        size_t objects;
        std::vector<int32_t> boxes;
    } cases[] = {
        {15, 1, 1, {}},    // the mode ends; nothing is deleted
        {0, 0, 1, {390}},  // No keeps it
        {0, 1, 0, {390}},  // Yes deletes it
    };
    for (const auto& c : cases) {
        boxes.clear();
        answer = c.answer;
        editor->Map()->SetEditMode(c.mode);
        EXPECT_EQ(editor->WMChar(46, 1), 1);
        EXPECT_EQ(editor->Map()->EditMode(), 0);
        EXPECT_EQ(static_cast<size_t>(d.objects.Count()), c.objects) << c.mode << " " << c.answer;
        EXPECT_EQ(boxes, c.boxes) << c.mode << " " << c.answer;
    }
    // The deleted platform was the selected one, so the selection must be emptied or it would
    // point at an object that is gone.
    EXPECT_EQ(d.selection, nullptr);
}

TEST_F(MissionEditorTest, ASidesItemHidesItsPlatformsAndShowsThemAgain)
{
    EditorDocument& d = *editor->Document();
    std::vector<EditorPlatform*> platforms;
    // Platforms 0 and 2 are on side 1 and platform 1 is on side 2, so command 10001 must change
    // the outer two and leave the middle one alone.
    for (int32_t side : {1, 2, 1}) {
        auto* p = new EditorPlatform(editor->Map(), 10, 10, 2, side, 0, 10, 0);
        p->SetVisibleAll(1, 1);
        d.AddObject(p);
        platforms.push_back(p);
    }
    MenuPopUp* sides = editor->FindMenu("viewside");
    ASSERT_NE(sides, nullptr);
    // The same command is sent twice: the first pass hides the side and clears its check, the
    // second brings both back.
    for (int32_t shown : {0, 1}) {
        editor->handleCommand(10001, 0);
        EXPECT_EQ(platforms[0]->IsVisible(), shown);
        EXPECT_EQ(platforms[2]->IsVisible(), shown);
        EXPECT_EQ(platforms[1]->IsVisible(), 1);
        EXPECT_EQ(sides->GetItemCheckById(10001), shown);
        EXPECT_EQ(sides->GetItemCheckById(10002), 1);
    }
}

TEST_F(MissionEditorTest, AMissionWithItsAreaTakesTheAreaHintOffTheStatusLine)
{
    // The hint goes only when both conditions hold: the line still shows it and there is a
    // mission. The other two rows break one condition each, so the text must survive.
    const struct {
        const char* before;
        int32_t noMission;
        const char* after;
    } cases[] = {
        {"Right-click the world map", 0, ""},
        {"Right-click the world map", 1, "Right-click the world map"},
        {"Saved.", 0, "Saved."},
    };
    for (const auto& c : cases) {
        editor->SetStatusText(c.before);
        editor->Document()->noMission = c.noMission;
        editor->EnableMissionCommands();
        EXPECT_EQ(editor->StatusText(), c.after) << c.before << " " << c.noMission;
    }
}

TEST_F(MissionEditorTest, AnObjectThatFailsItsCheckSaysWhyWithOneOkButton)
{
    EditorDocument& d = *editor->Document();
    auto platform = [&](int32_t category, int32_t entity, int32_t tactic) {
        auto* p = new EditorPlatform(editor->Map(), 10, 10, category, 0, 0, 10, -100);
        p->SetEntity(entity);
        p->tacticCode = tactic;
        d.AddObject(p);
        return static_cast<EditorMapObject*>(p);
    };
    auto* waypoint = new EditorWaypoint(editor->Map(), 12, 12);
    waypoint->targetKind = 1;
    d.AddObject(waypoint);
    // The check stops at its first complaint. The platform without an entity stands on the same
    // waterless spot as the submarine, yet 400 must be the only box shown.
    const struct {
        EditorMapObject* object;
        int32_t text;
    } cases[] = {
        {platform(1, -1, 7), 400},          // no hull
        {platform(2, 130, kTacticNone), 401}, // no tactic
        {platform(1, 100, 7), 402},         // a submarine on land (no area: no water anywhere)
        {waypoint, 1587},                   // a target kind without a target
    };
    for (const auto& c : cases) {
        boxes.clear();
        buttons.clear();
        answer = 0;
        EXPECT_FALSE(c.object->Validate()) << c.text;
        EXPECT_EQ(boxes, std::vector<int32_t>{c.text});
        EXPECT_EQ(buttons, std::vector<uint32_t>{platform::MB_OK}) << c.text;
    }
    // A question keeps its Yes and No: the tactic of a platform replaced in its panel.
    EditorMapObject* ship = platform(2, 130, 7);
    editor->Map()->Select(ship);
    boxes.clear();
    buttons.clear();
    // Sends the notice a combo box with id 100 gives when an item is chosen. The answer is still 0
    // here, so the question is answered No.
    editor->handleCommand(100, ComboBox::kItemChosen);
    EXPECT_EQ(boxes, std::vector<int32_t>{519});
    EXPECT_EQ(buttons, std::vector<uint32_t>{platform::MB_YESNO});
}

TEST_F(MissionEditorTest, NewShowsEverySideAndPlatformTypeAgain)
{
    MenuPopUp* sides = editor->FindMenu("viewside");
    MenuPopUp* types = editor->FindMenu("View By Type");
    ASSERT_NE(sides, nullptr);
    ASSERT_NE(types, nullptr);
    for (int32_t hidden : {10003, 10008, 11600, 12100, 11900})
        editor->handleCommand(hidden, 0);
    // The rows with hiddenBefore 0 are controls: nothing toggled them, so they must be checked
    // both before and after New.
    const struct {
        MenuPopUp* menu;
        int32_t item;
        int32_t hiddenBefore;
        int32_t checkedAfter;
    } cases[] = {
        {sides, 10003, 1, 1}, {sides, 10008, 1, 1}, {sides, 10000, 0, 1},
        {types, 11600, 1, 1}, {types, 12100, 1, 1}, {types, 11800, 0, 1},
        {types, 11900, 1, 0}, // the goal markers' filter is not the platforms'
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.menu->GetItemCheckById(c.item), c.hiddenBefore ? 0 : 1) << c.item;
    editor->handleCommand(11000, 0);
    EditorDocument& d = *editor->Document();
    for (const auto& c : cases)
        EXPECT_EQ(c.menu->GetItemCheckById(c.item), c.checkedAfter) << c.item;
    EXPECT_TRUE(std::all_of(std::begin(d.sideChecked), std::end(d.sideChecked), [](bool on) { return on; }));
    EXPECT_TRUE(d.IsTypeChecked(2));
    EXPECT_TRUE(d.IsTypeChecked(7));
    EXPECT_FALSE(d.typeChecked[5]);
}

// The reference page covers the map, the bar with its titles and the 3D preview; each way out (401,
// 402, the page's Exit, Escape on the page) gives back what it covered as it was: with no preview,
// with the preview in the side column, and over the full-screen preview (no map, no controls).
TEST_F(MissionEditorTest, EachWayOutOfTheReferencePageGivesBackWhatItCovered)
{
    EditorDocument& d = *editor->Document();
    ASSERT_NE(d.reference, nullptr);
    ASSERT_NE(d.preview, nullptr);
    // The page reads its index from memory here. Any other member is reported as not found, so the
    // test needs no reference files on disk.
    d.reference->reader.source = [](const std::string&, const std::string& member, std::vector<uint8_t>& bytes) {
        const std::string index = "<FONT=\"x.bmp\" LINK=\"Torpedo_TOC.txt\">Torpedoes\n<end>";
        if (member != ReferenceScreen::kIndexFile)
            return false;
        bytes.assign(index.begin(), index.end());
        return true;
    };
    Menu* bar = editor->MenuBar();
    ASSERT_FALSE(bar->titles.empty());
    const struct {
        const char* under;
        bool preview, map, controls;
    } shown[] = {{"no preview", false, true, true}, {"the column's preview", true, true, true}, {"the full-screen preview", true, false, false}};
    enum class Way { k401, k402, kExitButton, kEscape };
    for (const auto& before : shown)
        for (Way way : {Way::k401, Way::k402, Way::kExitButton, Way::kEscape}) {
            SCOPED_TRACE(std::string(before.under) + ", way " + std::to_string(static_cast<int>(way)));
            // The three states are set again in each round, so a round does not depend on what the
            // one before it gave back.
            before.preview ? d.preview->Reveal() : d.preview->Conceal();
            before.map ? editor->Map()->Reveal() : editor->Map()->Conceal();
            editor->ShowControls(before.controls);
            boxes.clear();
            ASSERT_TRUE(d.ShowReference(true));
            EXPECT_FALSE(d.reference->IsConcealed());
            EXPECT_TRUE(d.reference->IndexViewShown()) << "nothing selected: the index";
            EXPECT_TRUE(editor->Map()->IsConcealed());
            EXPECT_TRUE(d.preview->IsConcealed());
            EXPECT_TRUE(bar->IsConcealed());
            EXPECT_TRUE(bar->titles[0]->IsConcealed());
            EXPECT_EQ(GetFocusWindow(), d.reference);
            // The refused second call must not disturb what the first one remembered; the checks
            // after the way out would show the wrong windows if it did.
            EXPECT_FALSE(d.ShowReference(true)) << "already open";
            switch (way) {
            case Way::k401: editor->handleCommand(401, 0); break;
            case Way::k402: editor->handleCommand(402, 0); break;
            case Way::kExitButton: SendWindowCommand(d.reference, ReferenceScreen::kExit, 0); break;
            // Escape goes to whatever holds the focus, which was checked above to be the page.
            case Way::kEscape: SendChar(GetFocusWindow(), 27, 0); break;
            }
            EXPECT_TRUE(d.reference->IsConcealed());
            EXPECT_EQ(d.preview->IsConcealed() == 0, before.preview);
            EXPECT_EQ(editor->Map()->IsConcealed() == 0, before.map);
            EXPECT_EQ(bar->IsConcealed() == 0, before.controls);
            EXPECT_EQ(bar->titles[0]->IsConcealed() == 0, before.controls);
            EXPECT_TRUE(boxes.empty());
            // With the page closed there is nothing to give back. In the full-screen layout this
            // call must not reveal the map that was hidden before the page opened.
            EXPECT_FALSE(d.ShowReference(false)) << "closing what is not open";
            EXPECT_EQ(editor->Map()->IsConcealed() == 0, before.map);
        }
}

// A selected platform whose class the database lacks opens nothing: the map and the bar stay.
TEST_F(MissionEditorTest, APlatformTheDatabaseLacksOpensNoReferencePage)
{
    EditorDocument& d = *editor->Document();
    auto* p = new EditorPlatform(editor->Map(), 10, 10, 2, 0, 0, 10, 0);
    p->SetVisibleAll(1, 1);
    d.AddObject(p);
    editor->Map()->Select(p);
    // With nothing selected the page falls back to its index, but a selection that cannot be
    // looked up is refused. The fixture hands over no database, so no class is found.
    EXPECT_FALSE(d.ShowReference(true));
    EXPECT_TRUE(d.reference->IsConcealed());
    EXPECT_FALSE(editor->Map()->IsConcealed());
    EXPECT_FALSE(editor->MenuBar()->IsConcealed());
    EXPECT_FALSE(editor->MenuBar()->titles[0]->IsConcealed());
}

} // namespace
