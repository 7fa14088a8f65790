// Menus on the manual clock: layout against the screen edges, submenu and close timers,
// clicks on enabled and disabled items, keys, the menu bar and the item queries.
#include "Pravel/EditBox.h"
#include "Pravel/Menu.h"
#include "Pravel/TestScreen.h"

using namespace platform;

namespace {

// Runs menus on an 800 x 600 test screen with a manual clock, so a timer can be checked one step
// before it is due and again when it is due. Moves, clicks and keys go in through the screen's
// helpers or the root window's message dispatch. Results are read from window flags and positions,
// from log, where a command shows its id and value, and from help. The click switch and the help
// line are global, so the fixture sets both before a test and resets both after it. Deleting a
// menu deletes its submenus, so a tree is freed through its top menu.
class Menus : public TestScreen {
protected:
    void SetUp() override
    {
        TestScreen::SetUp();
        TestFont();
        SetMenusTakeClicks(1);
        // The setter captures the fixture, so TearDown has to unregister it before the fixture
        // goes; otherwise a later menu would write into a dead vector.
        SetMenuHelpLine([this](const char* text) { help.push_back(text); });
    }
    void TearDown() override
    {
        SetMenuHelpLine(nullptr);
        SetMenusTakeClicks(1);
        TestScreen::TearDown();
    }
    // Item i gets id firstId + i and value 100 + i, so an expected command can be worked out from
    // the index: index 2 with firstId 30 sends 32 and 102. Returns the menu so that creation and
    // filling fit in one expression.
    MenuPopUp* Filled(MenuPopUp* menu, int32_t count, int32_t firstId = 1)
    {
        for (int32_t i = 0; i < count; ++i)
            menu->AddItem(("Item " + std::to_string(i)).c_str(), firstId + i, nullptr, "", 1, 0, 100 + i);
        return menu;
    }
    // The screen point in the middle of an item.
    static GxPoint At(MenuPopUp* menu, int32_t index) { return GxPoint{menu->x + 20, menu->y + index * menu->itemHeight + menu->itemHeight / 2}; }
    // The point comes from the menu's present position and item height, so the menu must have been
    // laid out by Show or Place first.
    void MoveTo(MenuPopUp* menu, int32_t index) { Move(At(menu, index).x, At(menu, index).y); }
    void ClickOn(MenuPopUp* menu, int32_t index) { Click(At(menu, index).x, At(menu, index).y); }

    // Receives one entry per call of the help line, in order, so a test also sees when no call was
    // made.
    std::vector<std::string> help;
};

} // namespace

TEST_F(Menus, LayoutMovesFreeMenusIntoTheScreenAndSubmenusToFitOrCut)
{
    // x and y are the requested place; the expectations below work out where the menu must end up
    // instead.
    struct Case {
        const char* what;
        int32_t items;
        bool submenu;
        int32_t x, y;
    };
    const Case cases[] = {
        {"free, 30 items at the bottom", 30, false, 100, 590},
        {"free, 40 items (taller than the screen)", 40, false, 100, 590},
        {"submenu, 30 items at the bottom", 30, true, 100, 590},
        {"submenu, 40 items at the bottom", 40, true, 100, 590},
        {"free, at the right edge", 3, false, 790, 100},
        {"submenu, at the right edge", 3, true, 790, 100},
    };
    for (const Case& c : cases) {
        // Stands at x 700, so a submenu that does not fit on the right has room to open to its
        // left.
        auto* parentMenu = new MenuPopUp(root, "parent", 1, 700, 0);
        auto* menu = Filled(new MenuPopUp(root, "menu", 2, c.x, c.y), c.items);
        if (c.submenu)
            parentMenu->AddItem("sub", 9, menu, "", 1, 0, 0);
        menu->Place(c.x, c.y);
        // The rows plus 4 pixels, whether or not the menu fits the screen: a menu that is too tall
        // keeps its full height.
        const int32_t h = menu->itemHeight * c.items + 4;
        EXPECT_EQ(menu->GetHeight(), h) << c.what;
        // Tests the requested x, not menu->x, which Place has already corrected. At 790 a width of
        // more than 10 is enough to take this branch.
        if (c.x + menu->w > 800) {
            // Free menus move left; submenus open to the left of the menu they come from.
            EXPECT_EQ(menu->x, c.submenu ? parentMenu->x - menu->w : 800 - menu->w - 5) << c.what;
        } else if (!c.submenu) {
            // A free menu keeps 5 pixels from the bottom edge: with a height of 400 it lands at
            // 600 - 400 - 5 = 195. One taller than 595 starts at 0.
            EXPECT_EQ(menu->y, std::max(0, 600 - h - 5)) << c.what;
            if (h + 5 <= 600) {
                EXPECT_LE(menu->y + h, 600) << c.what;
            }
        } else {
            // A submenu gets no margin and ends exactly on the bottom edge: a height of 400 puts
            // it at 200. Above 600 it starts at 0 and its last rows are off the screen.
            EXPECT_EQ(menu->y, std::max(0, 600 - h)) << c.what;
            if (h > 600)
                EXPECT_GT(menu->y + h, 600) << c.what << ": cut at the bottom";
            else
                EXPECT_EQ(menu->y + h, 600) << c.what;
        }
        // Takes the submenu with it, which is why only a free menu is deleted separately.
        delete parentMenu;
        if (!c.submenu)
            delete menu;
    }
}

TEST_F(Menus, ResizingTheItemsFollowsTheTallestAndWidestText)
{
    MenuPopUp* menu = Filled(new MenuPopUp(root, "menu", 2, 10, 10), 2);
    menu->AddItem("A much longer item text", 7, nullptr, "", 1, 0, 0);
    menu->Place(10, 10);
    GxPoint size{0, 0};
    // 23 is the length of the text. The two shorter items must not affect the result: the widest
    // text plus 28 gives the width, and the text height plus 6 gives the row height.
    TestFont()->MeasureText("A much longer item text", 23, &size);
    EXPECT_EQ(menu->w, size.x + 28);
    EXPECT_EQ(menu->itemHeight, size.y + 6);
    EXPECT_EQ(menu->GetHeight(), 3 * (size.y + 6) + 4);
}

TEST_F(Menus, SubmenuOpensAtOnceWhenNoneIsOpenAndAfterARestOtherwise)
{
    auto* menu = new MenuPopUp(root, "menu", 1, 100, 100);
    // Submenus are created with the menu as owner and join its tree when AddItem receives them.
    auto* first = Filled(new MenuPopUp(menu, "first", 2), 2, 10);
    auto* second = Filled(new MenuPopUp(menu, "second", 3), 2, 20);
    menu->AddItem("first", 1, first, "", 1, 0, 0);
    menu->AddItem("second", 2, second, "", 1, 0, 0);
    menu->AddItem("plain", 3, nullptr, "the plain one", 1, 0, 0);
    menu->Show();
    // No submenu is open yet, so this one appears without any clock step and touches the right
    // edge of its parent.
    MoveTo(menu, 0);
    EXPECT_EQ(first->visible, 1);
    EXPECT_EQ(first->x, menu->x + menu->w);
    MoveTo(menu, 1);
    EXPECT_EQ(second->visible, 0);
    // With one submenu already open, the change waits for 200 on the clock. At 199 the old one
    // still shows, and at 200 both change together.
    Advance(199);
    EXPECT_EQ(second->visible, 0);
    EXPECT_EQ(first->visible, 1);
    Advance(1);
    EXPECT_EQ(second->visible, 1);
    EXPECT_EQ(first->visible, 0);
    // Gives the second item a check mark, so the drawing below includes one.
    menu->SetItemCheckById(2, 1);
    root->Draw(1); // the highlight, the check mark and the arrows paint inside the menus
    // Line ends are relative to the menu being painted, so they must lie from 0 to below its
    // width. Lines of both visible menus share one list, hence the wider of the two as the limit.
    for (const TestLayer::Line& line : layer.lines) {
        EXPECT_GE(std::min(line.a.x, line.b.x), 0);
        EXPECT_LT(std::max(line.a.x, line.b.x), std::max(menu->w, second->w));
    }
    // The submenu is level with the item that opens it: index 1, so one row below the top of the
    // menu.
    EXPECT_EQ(second->y, menu->y + menu->itemHeight);
    // The item without a submenu closes the open one after the rest, and shows its help.
    MoveTo(menu, 2);
    // One entry although three items were hovered: the first two have empty help texts, and those
    // do not reach the help line.
    EXPECT_EQ(help, std::vector<std::string>{"the plain one"});
    Advance(200);
    EXPECT_EQ(second->visible, 0);
    delete menu;
}

TEST_F(Menus, ChosenItemSendsItsIdAndValueAndClosesTheTree)
{
    auto* menu = new MenuPopUp(root, "menu", 1, 100, 100);
    auto* sub = Filled(new MenuPopUp(menu, "sub", 2), 3, 30);
    // The submenu sits at index 0 and the items with ids 40 and 41 follow it, so a click sent to
    // the wrong menu would give another id.
    menu->AddItem("sub", 1, sub, "", 1, 0, 0);
    Filled(menu, 2, 40);
    menu->Show();
    EXPECT_EQ(GetCaptureWindow(), menu);
    MoveTo(menu, 0);
    ClickOn(sub, 2); // a click on the submenu, although the root menu has the capture
    // Index 2 of the submenu has id 30 + 2 and value 100 + 2. The exact comparison also shows that
    // no closing command follows a choice.
    EXPECT_EQ(log, std::vector<std::string>{"top 32 102"});
    EXPECT_EQ(menu->visible, 0);
    EXPECT_EQ(sub->visible, 0);
    // The root menu took the capture on Show and has to give it up when it closes, or later clicks
    // would still go to it.
    EXPECT_EQ(GetCaptureWindow(), nullptr);
    delete menu;
}

TEST_F(Menus, DisabledItemClickDoesNothingAndClickOutsideCloses)
{
    auto* menu = Filled(new MenuPopUp(root, "menu", 1, 100, 100), 3);
    // Id 2 is the item at index 1, because the ids start at 1.
    menu->EnableItemById(2, 0);
    menu->Show();
    ClickOn(menu, 1);
    EXPECT_EQ(menu->visible, 1);
    EXPECT_EQ(log, std::vector<std::string>{});
    Click(600, 500);
    EXPECT_EQ(menu->visible, 0);
    // Closing without a choice sends kMenuClosedCommand with the value -1, so the owner can tell
    // it from a chosen item.
    EXPECT_EQ(log, std::vector<std::string>{"top 6132 -1"});
    // A menu that stays open ignores clicks outside.
    log.clear();
    menu->SetStayOpen(1);
    menu->Show();
    Click(600, 500);
    EXPECT_EQ(menu->visible, 1);
    delete menu;
}

TEST_F(Menus, ArrowKeysWrapAndEnterChooses)
{
    auto* menu = Filled(new MenuPopUp(root, "menu", 1, 100, 100), 3);
    menu->Show();
    struct Step {
        int32_t key, hover;
    };
    // Nothing is hovered at first, so the first Down selects index 0. With three items, Down from
    // 2 goes to 0 and Up from 0 goes to 2; the last step leaves index 1 for Enter.
    const Step steps[] = {{VK_DOWN, 0}, {VK_DOWN, 1}, {VK_DOWN, 2}, {VK_DOWN, 0}, {VK_UP, 2}, {VK_UP, 1}};
    for (const Step& s : steps) {
        // The key goes to the root window, not to the menu, so this also checks that the open menu
        // receives the keys.
        root->DispatchWindowMessage(WM_KEYDOWN, static_cast<uintptr_t>(s.key), 0);
        EXPECT_EQ(menu->HoverIndex(), s.hover) << s.key;
    }
    // 13 is Enter; it chooses the hovered index 1, which has id 2 and value 101.
    root->DispatchWindowMessage(WM_CHAR, 13, 0);
    EXPECT_EQ(log, std::vector<std::string>{"top 2 101"});
    delete menu;
}

TEST_F(Menus, LeavingANonGrabbingMenuClosesItAfterARestUnlessThePointerComesBack)
{
    auto* menu = Filled(new MenuPopUp(root, "menu", 1, 100, 100), 3);
    menu->Show();
    MoveTo(menu, 1);
    Move(600, 500);
    // Stops short of the 200 at which the menu would close. Coming back must cancel the wait, so
    // the 400 that follow change nothing.
    Advance(150);
    MoveTo(menu, 2);
    Advance(400);
    EXPECT_EQ(menu->visible, 1);
    Move(600, 500);
    // The second absence counts from zero again; the 150 of the first are not added to it.
    Advance(199);
    EXPECT_EQ(menu->visible, 1);
    Advance(1);
    EXPECT_EQ(menu->visible, 0);
    EXPECT_EQ(log, std::vector<std::string>{"top 6132 -1"});
    // A grabbing menu stays while the pointer is away.
    log.clear();
    // Shows the same menu again, now grabbing input: 1000 away from it is five times the rest that
    // closed it before.
    menu->SetModalRecursive(1);
    menu->Show();
    MoveTo(menu, 0);
    Move(600, 500);
    Advance(1000);
    EXPECT_EQ(menu->visible, 1);
    delete menu;
}

TEST_F(Menus, MenuBarOpensDropDownsAndItsSwitchStopsEveryMenuTakingClicks)
{
    auto* bar = new Menu(root, 70, 0, 0, 800, 30);
    auto* file = Filled(new MenuPopUp(root, "file", 71), 2, 10);
    auto* view = Filled(new MenuPopUp(root, "view", 72), 2, 20);
    MenuPopUp* fileTitle = bar->AddMenu("File", 81, file);
    MenuPopUp* viewTitle = bar->AddMenu("View", 82, view);
    bar->Show();
    // Titles stand side by side with a gap of 10 pixels.
    EXPECT_EQ(viewTitle->x, fileTitle->x + fileTitle->w + 10);
    EXPECT_EQ(file->y, 2 + fileTitle->GetHeight());
    Click(fileTitle->x + 5, fileTitle->y + 5);
    EXPECT_EQ(file->visible, 1);
    root->DispatchWindowMessage(WM_KEYDOWN, VK_RIGHT, 0);
    SendChar(file, VK_RIGHT, 1);
    // The right arrow closes the open drop-down and opens that of the next title; the two are
    // never left open together.
    EXPECT_EQ(file->visible, 0);
    EXPECT_EQ(view->visible, 1);
    SendChar(view, VK_RIGHT, 1); // nothing past the last title
    EXPECT_EQ(view->visible, 1);
    ClickOn(view, 1);
    EXPECT_EQ(log, std::vector<std::string>{"top 21 101"});
    EXPECT_EQ(view->visible, 0);
    log.clear();

    // The switch is shared by every menu, so the free context menu below obeys it although it does
    // not belong to the bar.
    bar->Enable(0);
    Click(fileTitle->x + 5, fileTitle->y + 5);
    EXPECT_EQ(file->visible, 0);
    auto* context = Filled(new MenuPopUp(root, "context", 90, 300, 300), 2, 50);
    context->Show();
    ClickOn(context, 0);
    EXPECT_EQ(log, std::vector<std::string>{});
    // The ignored click neither chooses nor closes; the same click works once the bar is enabled
    // again.
    EXPECT_EQ(context->visible, 1);
    bar->Enable(1);
    ClickOn(context, 0);
    EXPECT_EQ(log, std::vector<std::string>{"top 50 100"});
    delete context;
}

TEST_F(Menus, ItemQueriesSearchTheMenuThenItsSubmenusDepthFirst)
{
    auto* menu = new MenuPopUp(root, "menu", 1, 100, 100);
    auto* sub = Filled(new MenuPopUp(menu, "sub", 2), 2, 20); // "Item 0" 20, "Item 1" 21
    menu->AddItem("Open", 1, nullptr, "", 1, 0, 0);
    menu->AddItem("More", 2, sub, "", 1, 0, 0);
    menu->AddItem("Item 1", 6, nullptr, "", 1, 0, 0); // the same text as a submenu item, but here
    struct Case {
        const char* what;
        int32_t answer, expected;
    };
    // The calls run while the array is being built, from top to bottom, and later rows depend on
    // earlier ones: "its state" reads what the first row disabled. Changes answer 1 when the item
    // was found, and queries answer -1 when it was not.
    const Case cases[] = {
        {"enable a submenu item by id", menu->EnableItemById(20, 0), 1},
        {"its state", menu->GetItemEnabledById(20), 0},
        {"missing id", menu->GetItemEnabledById(77), -1},
        {"missing check", menu->GetItemCheckById(77), -1},
        {"text matches case", menu->GetItemEnabledByText("open"), -1},
        {"the menu's own item wins", menu->EnableItemByText("Item 1", 0), 1},
        {"own item changed", menu->GetItemEnabledById(6), 0},
        {"submenu item untouched", menu->GetItemEnabledById(21), 1},
        {"check by text", menu->SetItemCheckByText("Open", 1), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.answer, c.expected) << c.what;
    // Clears the check in the whole tree, not just in the menu that holds the id: "Open" in the
    // parent loses the check set above.
    menu->CheckOnly(21);
    EXPECT_EQ(menu->GetItemCheckById(1), 0);
    EXPECT_EQ(menu->GetItemCheckById(21), 1);
    // Indexes 0 and 11 lie outside 1 to 10 and change nothing; 10 is the last valid index and
    // fills slot 9.
    menu->SetTabStop(0, 50);
    menu->SetTabStop(11, 50);
    menu->SetTabStop(10, 60);
    EXPECT_EQ(menu->tabStops[9], 60);
    EXPECT_EQ(menu->tabStops[0], -1);
    delete menu;
}

TEST_F(Menus, ToolkitShutDownDeletesMenusInAnyOrder)
{
    auto* bar = new Menu(root, 70, 0, 0, 800, 30);
    auto* file = Filled(new MenuPopUp(root, "file", 71), 2, 10);
    auto* deeper = Filled(new MenuPopUp(root, "deeper", 72), 2, 20);
    // The deeper menu is now reachable both as a submenu and as a root pop-up, yet it must be
    // deleted once only.
    file->AddItem("deeper", 3, deeper, "", 1, 0, 0);
    bar->AddMenu("File", 81, file);
    DestroyRootWindows();
    // The bar outlives the call, so it must have let go of its titles; its own deletion would
    // otherwise touch menus that are gone.
    EXPECT_TRUE(bar->titles.empty());
    delete bar;
}

TEST_F(Menus, AnEditBoxServesAsTheHelpLine)
{
    auto* line = new EditBox(root, 99, 0, 580, 400, 20, nullptr, TestFont(), 0, 0);
    SetMenuHelpLineBox(line);
    auto* menu = new MenuPopUp(root, "menu", 1, 100, 100);
    menu->AddItem("Fire", 2, nullptr, "Fire the selected tube", 1, 0, 0);
    menu->AddItem("Hold", 3, nullptr, "", 1, 0, 0);
    menu->Show();
    MoveTo(menu, 0);
    EXPECT_EQ(line->GetText(), "Fire the selected tube");
    MoveTo(menu, 1); // no help text: the line keeps the last one
    EXPECT_EQ(line->GetText(), "Fire the selected tube");
    ClickOn(menu, 1);
    EXPECT_EQ(line->GetText(), ""); // cleared by the choice
    SetMenuHelpLineBox(nullptr);
    delete menu;
}

TEST_F(Menus, KeysGoBackWhereTheyWentBeforeTheMenuWhetherChosenOrDismissed)
{
    struct Case {
        const char* how;
        bool chartGoes; // the window that had the keys is deleted while the menu is open
        const char* focusAfter;
    };
    const Case cases[] = {
        {"chosen", false, "chart"},
        {"dismissed", false, "chart"},
        {"dismissed", true, nullptr}, // never the window that went
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.how) + (c.chartGoes ? ", the chart gone" : ""));
        auto* chart = new BaseWindow(root, "chart", 0, 0, 300, 300, 5);
        chart->Show();
        SetFocusWindow(chart);
        auto* menu = Filled(new MenuPopUp(root, "menu", 1, 400, 100), 3);
        menu->Show();
        EXPECT_EQ(GetFocusWindow(), menu);
        // The menu still remembers this window as the one to give the keys back to, and must
        // forget it now.
        if (c.chartGoes)
            delete chart;
        if (std::string(c.how) == "chosen")
            ClickOn(menu, 1);
        else
            Click(600, 500);
        EXPECT_EQ(menu->visible, 0);
        if (c.focusAfter) {
            // Stops the test here on null, because the next line reads the window's name.
            ASSERT_NE(GetFocusWindow(), nullptr);
            EXPECT_STREQ(GetFocusWindow()->name, c.focusAfter);
        } else {
            // Compares the address only; the chart is already deleted and must not be read
            // through.
            EXPECT_NE(GetFocusWindow(), static_cast<BaseWindow*>(chart));
        }
        delete menu;
        if (!c.chartGoes)
            delete chart;
        // The next case starts without a focus window left over from this one.
        SetFocusWindow(nullptr);
    }
}

TEST_F(Menus, NoPixelInsideAMenuShowsWhatLiesBeneathIt)
{
    // A 32 x 32 image with a see-through corner (the layer's colour key, magenta).
    layer.Serve("tile.bmp", [](TestLayer& l) {
        GxImage3* image = l.Filled(32, 32, 16, 0x39E7);
        // Pitch counts bytes, so the row offset is added before the cast to 16-bit pixels.
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x)
                reinterpret_cast<uint16_t*>(image->pixels + static_cast<size_t>(y) * image->pitch)[x] = 0xF81F;
        return image;
    });
    GxImage3* tile = layer.LoadImage("tile.bmp", 1, nullptr);
    struct Case {
        const char* what;
        bool image, tiled;
        int32_t x, y;
    };
    // Untiled, the 32 x 32 image lies at the screen's corner. A menu at 300, 200 gets none of it,
    // and one at 10, 10 gets only a 22 x 22 piece, so the rest must come from the menu's own fill.
    const Case cases[] = {
        {"no image", false, false, 100, 100},
        {"the image's part under the menu, the menu wholly beyond it", true, false, 300, 200},
        {"the image's part under the menu, the menu across its edge", true, false, 10, 10},
        {"the image tiled", true, true, 300, 200},
    };
    const uint16_t beneath = 0x07E0; // pure green, in no image and no fill of the menu
    for (const Case& c : cases) {
        auto* menu = Filled(new MenuPopUp(root, "menu", 1, c.x, c.y), 6);
        if (c.image) {
            menu->SetBackgroundImage(tile);
            menu->tileBackground = c.tiled ? 1 : 0;
        }
        menu->Show();
        // Paints the screen after Show and before Draw, so any pixel of this colour found inside
        // the menu is one that Draw left uncovered.
        for (int32_t y = 0; y < 600; ++y)
            for (int32_t x = 0; x < 800; ++x)
                reinterpret_cast<uint16_t*>(layer.screen->pixels + static_cast<size_t>(y) * layer.screen->pitch)[x] = beneath;
        menu->Draw(1);
        int32_t seen = 0;
        for (int32_t y = menu->y; y < menu->y + menu->h; ++y)
            for (int32_t x = menu->x; x < menu->x + menu->w; ++x)
                seen += TestLayer::Pixel16(layer.screen, x, y) == beneath ? 1 : 0;
        EXPECT_EQ(seen, 0) << c.what << ": " << menu->w << " x " << menu->h << " at " << menu->x << "," << menu->y;
        delete menu;
    }
    // Freed here, after several menus have used it and been deleted: a menu does not own its
    // background image.
    layer.FreeImage(tile);
}
