// Pop-up panels on the manual clock: closing and opening steps, clicks that close the panel,
// the commands its owner gets, the button grid and the menu panel.
#include "Pravel/PopUpButtonPanel.h"
#include "Pravel/PopUpMenuPanel.h"
#include "Pravel/PopUpTextPanel.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/TestScreen.h"
#include "Pravel/TextBox.h"

using namespace platform;

namespace {

class Panels : public TestScreen {
protected:
    void SetUp() override
    {
        TestScreen::SetUp();
        TestFont();
        // 40 x 40 buttons of two frames.
        layer.Serve("pick.bmp", [](TestLayer& l) { return l.Filled(40, 81, 16, 0x0F0F); });
    }
    // The orders panel (id 9) with a main menu of the given orders, shown above (100, 500).
    PopUpMenuPanel* Orders(int32_t count)
    {
        auto* panel = new PopUpMenuPanel(root, "orders", 0, 0, 10, 10, nullptr, nullptr, 9);
        panel->CreateMenu("Orders", 90);
        for (int32_t i = 0; i < count; ++i)
            panel->AddMenuItem(("Order " + std::to_string(i)).c_str(), 91 + i, -1);
        panel->ShowMenu(100, 500);
        return panel;
    }
    static std::string Closed(int32_t panelId) { return "top " + std::to_string((panelId << 16) | kPanelClosedCommand) + " 0"; }
    // Steps of 10 ms until the close timer is gone; the heights seen after each.
    std::vector<int32_t> CloseSteps(PopUpPanel* panel)
    {
        std::vector<int32_t> heights;
        while (panel->closeTimer && heights.size() < 50) {
            Advance(10);
            heights.push_back(panel->GetPanelHeight());
        }
        return heights;
    }
};

} // namespace

TEST_F(Panels, ConcealRunsTheHeightDownInStepsAndCloseAtOnce)
{
    auto* panel = new PopUpPanel(root, "panel", 100, 100, 150, 200, 3);
    EXPECT_EQ(panel->GetPanelHeight(), 0);
    panel->Reveal();
    EXPECT_EQ(panel->GetPanelHeight(), 200);
    EXPECT_EQ(GetCaptureWindow(), panel);
    EXPECT_EQ(GetFocusWindow(), nullptr);
    panel->Conceal();
    EXPECT_EQ(GetCaptureWindow(), nullptr);
    EXPECT_EQ(CloseSteps(panel), (std::vector<int32_t>{175, 150, 125, 100, 75, 50, 25, 0}));
    EXPECT_EQ(TimerEventCount(), 0);

    panel->Reveal();
    panel->Conceal();
    Advance(10);
    EXPECT_EQ(panel->y, 100 + 200 - 175); // the bottom edge stays
    panel->Reveal();
    panel->Close(1);
    EXPECT_EQ(CloseSteps(panel), (std::vector<int32_t>{0}));
    delete panel;
}

TEST_F(Panels, ClickOnThePanelOrOutsideClosesItAndTellsTheOwner)
{
    auto* panel = new PopUpPanel(root, "panel", 100, 100, 150, 200, 3);
    for (bool right : {false, true})
        for (GxPoint at : {GxPoint{120, 120}, GxPoint{500, 500}}) {
            panel->Reveal();
            log.clear();
            root->DispatchWindowMessage(right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, 0, MakeLParam(at.x, at.y));
            EXPECT_EQ(log, std::vector<std::string>{Closed(3)}) << right << " " << at.x;
            EXPECT_EQ(panel->visible, 0);
            EXPECT_EQ(panel->GetPanelHeight(), 0);
        }
    delete panel;
}

TEST_F(Panels, ButtonCommandReachesTheOwnerBeforeThePanelClosedCommand)
{
    auto* panel = new PopUpButtonPanel(root, "picks", 200, 300, 100, 120, 7);
    panel->MakeRadioGroup(4);
    SimpleButton* a = panel->AddButton("pick.bmp", 41, 2, 1, 1, "", 0, 0);
    SimpleButton* b = panel->AddButton("pick.bmp", 42, 2, 0, 1, "", 0, 0);
    SimpleButton* c = panel->AddButton("pick.bmp", 43, 2, 0, 1, "", 0, 0);
    // 40 px buttons in a 100 px panel: the third starts the second row.
    EXPECT_EQ(a->x - panel->x, 0);
    EXPECT_EQ(b->x - panel->x, 40);
    EXPECT_EQ(c->x - panel->x, 0);
    EXPECT_EQ(c->y - panel->y, 40);
    EXPECT_EQ(panel->selectedButton, a);
    panel->Reveal();
    Click(b->x + 5, b->y + 5);
    EXPECT_EQ(log, (std::vector<std::string>{"top 42 0", Closed(7)}));
    EXPECT_EQ(panel->selectedButton, b);
    EXPECT_EQ(panel->isOpen, 0);
    // A button of a closed panel takes no press.
    log.clear();
    c->WMLButtonDown(5, 5);
    c->WMLButtonUp(5, 5);
    EXPECT_EQ(log, std::vector<std::string>{});
    delete panel;
}

TEST_F(Panels, AScaledButtonPanelLaysItsScaledButtonsEdgeToEdge)
{
    // At 1024 x 768 a 40 x 40 design button is 51 x 51; a panel 128 wide holds two in a row.
    SetDesignScale(1024, 800, 768, 600);
    auto* panel = new PopUpButtonPanel(root, "picks", 200, 300, 128, 160, 7);
    panel->scaled = 1;
    SimpleButton* a = panel->AddButton("pick.bmp", 41, 2, 0, 1, "", 0, 0);
    SimpleButton* b = panel->AddButton("pick.bmp", 42, 2, 0, 1, "", 0, 0);
    SimpleButton* c = panel->AddButton("pick.bmp", 43, 2, 0, 1, "", 0, 0);
    EXPECT_EQ(a->w, 51);
    EXPECT_EQ(a->h, 51);
    EXPECT_EQ(a->x - panel->x, 0);
    EXPECT_EQ(a->y - panel->y, 0);
    EXPECT_EQ(b->x - panel->x, 51);
    EXPECT_EQ(b->y - panel->y, 0);
    EXPECT_EQ(c->x - panel->x, 0);
    EXPECT_EQ(c->y - panel->y, 51);
    panel->Reveal();
    Click(b->x + b->w - 3, b->y + b->h - 3);
    EXPECT_EQ(log, (std::vector<std::string>{"top 42 0", Closed(7)})) << "a click lands on the button drawn there";
    SetDesignScale(1, 1, 1, 1);
    delete panel;
}

TEST_F(Panels, MenuPanelOpensUpwardsFromItsPointAndGrowsToFullHeight)
{
    PopUpMenuPanel* panel = Orders(5);
    const int32_t menuH = panel->mainMenu->GetHeight();
    EXPECT_EQ(menuH, panel->mainMenu->itemHeight * 5 + 4);
    EXPECT_EQ(panel->y, 500 - menuH);
    EXPECT_EQ(panel->mainMenu->y, 500 - menuH);
    EXPECT_EQ(panel->x, 100);
    EXPECT_EQ(panel->w, panel->mainMenu->w);
    panel->Reveal();
    std::vector<int32_t> heights;
    for (int32_t i = 0; i < 10 && panel->openTimer; ++i) {
        Advance(10);
        heights.push_back(panel->GetPanelHeight());
    }
    std::vector<int32_t> expected;
    for (int32_t hgt = 25; hgt < menuH; hgt += 25)
        expected.push_back(hgt);
    expected.push_back(menuH);
    EXPECT_EQ(heights, expected);
    // A choice goes to the panel's owner, then the panel-closed command.
    const GxPoint item{panel->mainMenu->x + 10, panel->mainMenu->y + panel->mainMenu->itemHeight * 2 + 5};
    Move(item.x, item.y);
    Click(item.x, item.y);
    EXPECT_EQ(log, (std::vector<std::string>{"top 93 0", Closed(9)}));
    EXPECT_EQ(panel->visible, 0);
    delete panel;
}

TEST_F(Panels, RightClickOnAPanelMenuReachesThePanel)
{
    PopUpMenuPanel* panel = Orders(1);
    panel->Reveal();
    Advance(100);
    root->DispatchWindowMessage(WM_RBUTTONDOWN, 0, MakeLParam(105, 495));
    EXPECT_EQ(log, std::vector<std::string>{Closed(9)});
    delete panel;
}

TEST_F(Panels, SubmenusLinkAfterShowingAndTheTwentyFirstIsRefused)
{
    PopUpMenuPanel* panel = Orders(1);
    PanelMenuPopUp* speeds = panel->CreateSubMenu("Speed", 7);
    ASSERT_NE(speeds, nullptr);
    panel->AddMenuItem("Speed", 92, 7);
    panel->AddSubMenuItem("Slow", 70, 7);
    EXPECT_EQ(speeds->x, panel->mainMenu->x + panel->mainMenu->w);
    EXPECT_EQ(speeds->ItemCount(), 1);
    // Linked under a submenu: the item carries the panel's id.
    PanelMenuPopUp* deeper = panel->CreateSubMenu("Deeper", 8);
    panel->AddSubMenuItem("Deep", 80, 8);
    panel->LinkSubMenu("More", 8, 7);
    ASSERT_EQ(speeds->ItemCount(), 2);
    EXPECT_EQ(speeds->Item(1).id, 9);
    EXPECT_EQ(speeds->Item(1).submenu, deeper);
    panel->LinkSubMenu("Nothing", 8, 55);
    EXPECT_EQ(speeds->ItemCount(), 2);
    for (int32_t i = 2; i < PopUpMenuPanel::kMaxSubMenus; ++i)
        EXPECT_NE(panel->CreateSubMenu("more", 100 + i), nullptr);
    EXPECT_EQ(panel->CreateSubMenu("one too many", 200), nullptr);
    EXPECT_EQ(panel->FindSubMenu(200), nullptr);
    delete panel;
}

namespace {

class TextPanels : public Panels {
protected:
    void SetUp() override
    {
        Panels::SetUp();
        for (const char* name : {"putext_up.bmp", "putext_down.bmp"})
            layer.Serve(name, [](TestLayer& l) { return l.Filled(15, 47, 16, 0x0F0F); });
        layer.Serve("putext_thumb.bmp", [](TestLayer& l) { return l.Filled(15, 30, 16, 0x0F0F); });
        layer.Serve("putext_track.bmp", [](TestLayer& l) { return l.Filled(15, 100, 16, 0x0F0F); });
    }
    // A log box of the given height that follows its end, with lines "line 1" to "line N".
    TextBox* Log(int32_t height, int32_t count)
    {
        auto* log = new TextBox(root, 60, 10, 400, 300, height, nullptr, TestFont(), 1);
        log->SetLineLimit(0);
        for (int32_t i = 1; i <= count; ++i)
            log->AppendText(("line " + std::to_string(i)).c_str(), TextBox::kDefaultColour, 0);
        log->ScrollToEnd();
        return log;
    }
    int32_t Visible(TextBox* b) { return b->GetLastVisibleLine() - b->GetFirstLine(); }
};

} // namespace

TEST_F(TextPanels, OpenedOverALogAtItsEndShowsTheEndAndScrollingUpHandsThatLineBack)
{
    TextBox* log = Log(60, 20);
    ASSERT_TRUE(log->IsScrolledToEnd());
    auto* panel = new PopUpTextPanel(root, "log", 100, 100, 400, 200, TestFont(), 5);
    panel->SetTextBox(log);
    panel->Reveal();
    TextBox* box = panel->GetPanelBox();
    ASSERT_EQ(box->GetLineCount(), 20);
    EXPECT_EQ(box->GetFirstLine(), 20 - Visible(box));
    EXPECT_TRUE(box->IsScrolledToEnd());
    // Scrolled up in the panel, then closed: the log stays at that line and stops following.
    box->SetScrollPos(1);
    ASSERT_EQ(box->GetFirstLine(), 1);
    panel->Conceal();
    EXPECT_EQ(log->GetFirstLine(), 1);
    EXPECT_EQ(log->lineLimitOn, 0);
    log->AppendText("line 21", TextBox::kDefaultColour, 0);
    EXPECT_EQ(log->GetFirstLine(), 1);
    EXPECT_EQ(box->GetLineCount(), 0); // the panel's copy is cleared
    // Opened over a log that does not follow, at its top line.
    panel->Reveal();
    EXPECT_EQ(box->GetFirstLine(), 1);
    EXPECT_FALSE(box->IsScrolledToEnd());
    delete panel;
    delete log;
}

TEST_F(TextPanels, LinesThatAllFitStayShownWhileFollowing)
{
    TextBox* log = Log(300, 3);
    auto* panel = new PopUpTextPanel(root, "log", 100, 100, 400, 200, TestFont(), 5);
    panel->SetTextBox(log);
    panel->Reveal();
    EXPECT_EQ(panel->GetPanelBox()->GetFirstLine(), 0);
    panel->Conceal();
    EXPECT_EQ(log->GetFirstLine(), 0);
    EXPECT_EQ(log->lineLimitOn, 1);
    delete panel;
    delete log;
}

TEST_F(Panels, KeysGoBackToTheWindowThatHadThemHoweverThePanelCloses)
{
    struct Case {
        const char* how;
        bool menuPanel;
        bool stationGoes; // the window that had the keys is deleted while the panel is open
    };
    const Case cases[] = {
        {"a click on the panel", false, false}, {"a click outside", false, false}, {"concealed", false, false},
        {"deleted while open", false, false},   {"an order chosen", true, false},  {"a click outside", true, false},
        {"a click outside", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.how) + (c.menuPanel ? ", orders panel" : ", panel") + (c.stationGoes ? ", the station gone" : ""));
        auto* station = new BaseWindow(root, "station", 0, 0, 800, 400, 5);
        station->Show();
        SetFocusWindow(station);
        PopUpPanel* panel = c.menuPanel ? Orders(3) : new PopUpPanel(root, "panel", 100, 420, 150, 100, 3);
        if (c.menuPanel)
            SetFocusWindow(station); // building the menu does not keep the keys
        panel->Reveal();
        Advance(100);
        EXPECT_EQ(GetFocusWindow(), nullptr);
        if (c.stationGoes)
            delete station;
        const std::string how = c.how;
        if (how == "a click on the panel")
            Click(110, 430);
        else if (how == "a click outside")
            Click(600, 550);
        else if (how == "concealed")
            panel->Conceal();
        else if (how == "an order chosen") {
            auto* orders = static_cast<PopUpMenuPanel*>(panel);
            Move(orders->mainMenu->x + 20, orders->mainMenu->y + orders->mainMenu->itemHeight / 2);
            Click(orders->mainMenu->x + 20, orders->mainMenu->y + orders->mainMenu->itemHeight / 2);
        }
        if (how == "deleted while open" || how == "an order chosen") {
            delete panel;
            panel = nullptr;
        }
        if (c.stationGoes) {
            EXPECT_NE(GetFocusWindow(), static_cast<BaseWindow*>(station));
        } else {
            ASSERT_NE(GetFocusWindow(), nullptr);
            EXPECT_STREQ(GetFocusWindow()->name, "station");
        }
        delete panel;
        if (!c.stationGoes)
            delete station;
        SetFocusWindow(nullptr);
    }
}
