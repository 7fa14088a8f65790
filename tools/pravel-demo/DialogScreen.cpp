// The dialogs screen of pravel-demo.
#include "tools/pravel-demo/DialogScreen.h"

#include <cstdio>
#include <string>

#include "Pravel/Font.h"
#include "Pravel/Menu.h"
#include "Pravel/MessageBox.h"
#include "Pravel/PopUpButtonPanel.h"
#include "Pravel/PopUpMenuPanel.h"
#include "Pravel/PopUpTextPanel.h"
#include "Pravel/ProgressDialog.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/SolidFill.h"
#include "Pravel/StaticText.h"
#include "Pravel/TextBox.h"
#include "Pravel/Toolkit.h"

namespace {

// Colours are 0x00BBGGRR.
constexpr uint32_t kPanel = 0x5C4C3C;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kAmber = 0x20C0FF;

// The ids 301 to 307 are the buttons that DialogPanel::handleCommand acts on. Several of the
// values from 400 on also serve as bases for the build code, as in kPicks + 1, which is 421.
enum : int32_t {
    kMessageBoxButton = 301,
    kFramedButton = 302,
    kPicksButton = 303,
    kContextButton = 304,
    kOrdersButton = 305,
    kProgressButton = 306,
    kTextButton = 307,
    kBox = 400,
    kFramed = 410,
    kPicks = 420,
    kContext = 430,
    kOrders = 440,
    kBar = 450,
    kTextPanel = 460,
    kLog = 470,
};

// Flushes every line, so the output is up to date even while a modal dialog or the progress loop
// holds up the caller.
void Print(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Borrowed, not owned: it is here only because the frame hook takes no arguments and needs to know
// what to draw.
BaseWindow* g_root = nullptr;

// Draws and presents one frame, so that the progress bar moves while the work runs.
intptr_t DrawOneFrame()
{
    GxLayer3Base* layer = GetGraphicsContext();
    if (!layer || !g_root)
        return 0;
    // All drawing happens between lock and unlock, and the flip comes only after the unlock, so a
    // half-drawn frame is not presented. The result is 1 for a presented frame and 0 when the
    // layer or the root is missing.
    layer->LockScreen();
    g_root->Draw(0);
    layer->UnlockScreen();
    layer->Flip();
    return 1;
}

// A dialog that refuses its first OK.
class OrdersDialog : public FramedDialog {
public:
    // The base constructor has already set w when this body runs, so w / 2 is the middle of the
    // 320 wide dialog. hint must be created here, as Validate uses it without a check.
    OrdersDialog(BaseWindow* owner, Font* font) : FramedDialog(owner, 1, kFramed, 320, 160)
    {
        auto* line = new StaticText(this, kFramed + 1, w / 2, 30, "Fire a spread of two?", font, nullptr, 0, 1, StaticText::kAlignCentre);
        line->textColour = kWhite;
        hint = new StaticText(this, kFramed + 2, w / 2, 56, "The first OK is refused", font, nullptr, 0, 1, StaticText::kAlignCentre);
        hint->textColour = kAmber;
        CreateOkCancelButtons(this, nullptr, nullptr, nullptr, nullptr, "OK", "Cancel");
        UseDefaultFrame();
    }
    // Returning 0 keeps the dialog open and 1 lets it close. The flag belongs to the object, and
    // handleCommand makes a new dialog for each press, so every opening refuses once again.
    int32_t Validate() override
    {
        if (refused)
            return 1;
        refused = true;
        hint->SetText("Refused once - OK again");
        Print("validate refused");
        return 0;
    }
    StaticText* hint = nullptr;
    bool refused = false;
};

class DialogPanel : public BaseWidget {
public:
    DialogPanel(BaseWindow* parentWindow, Font* plainFont) : BaseWidget(parentWindow, 300, 20, 40, 760, 540, 0), plain(plainFont)
    {
        SetWidgetName("DialogPanel");
    }
    // The four pop-ups are deleted here; those that were never built are null, which delete
    // accepts. The tile is freed last because the context menu has it as its background.
    ~DialogPanel() override
    {
        delete picks;
        delete context;
        delete orders;
        delete textPanel;
        if (tileImage && layer)
            layer->FreeImage(tileImage);
    }
    void DrawBody(GxImage3* surface) override { FillArea(surface, 0, 0, w - 1, h - 1, kPanel); }
    // Commands from menus and pick buttons fall through to the default case and are only printed.
    // The pop-up cases use their pointers without a check, so BuildDialogScreen must have run to
    // its end before input reaches the panel.
    int32_t handleCommand(int32_t command, intptr_t value) override
    {
        Print("command " + std::to_string(command) + " " + std::to_string(value));
        switch (command) {
        case kMessageBoxButton: {
            auto* box = new MessageBox(this, 1, kBox, MessageBox::kYesNo, 0, "Contact", "Sierra two is closing.\nSurface to periscope depth?",
                                       kWhite, nullptr);
            // DoModal runs while the argument is being put together, so the "modal" line appears
            // only after the dialog has closed, with the answer it returned. The box can be
            // deleted then and not earlier.
            Print("modal " + std::to_string(kBox) + " " + std::to_string(box->DoModal()));
            delete box;
            break;
        }
        case kFramedButton: {
            auto* dialog = new OrdersDialog(this, plain);
            Print("modal " + std::to_string(kFramed) + " " + std::to_string(dialog->DoModal()));
            delete dialog;
            break;
        }
        case kPicksButton: picks->Reveal(); break;
        case kContextButton: context->Show(); break;
        case kOrdersButton:
            // The menu is given its place before it is revealed, and this happens on each press.
            // The point matches the one named where BuildDialogScreen creates the panel.
            orders->ShowMenu(480, 500);
            orders->Reveal();
            break;
        case kProgressButton: RunProgress(); break;
        case kTextButton: textPanel->Reveal(); break;
        default: break;
        }
        return 1;
    }
    // Runs all 120 steps inside the button's command, so handleCommand does not return until the
    // dialog is closed. GetProgressDialog is used without a check, which is valid only between the
    // open and close calls.
    void RunProgress()
    {
        OpenProgressDialog();
        SetProgressTitle("Loading terrain");
        // Starts at -1 so that a first value of 0 is printed too. After that only a change of the
        // whole-number part prints a line: 0.2, 0.7 and 1.1 would give "progress 0" and "progress
        // 1".
        int32_t shown = -1;
        for (int32_t i = 0; i < 120; ++i) {
            PumpProgressDialog();
            const int32_t now = static_cast<int32_t>(GetProgressDialog()->value);
            if (now != shown)
                Print("progress " + std::to_string(shown = now));
        }
        CloseProgressDialog();
    }

    // Borrowed from the caller and used again each time an OrdersDialog is opened, so the font has
    // to live as long as the panel.
    Font* plain;
    PopUpButtonPanel* picks = nullptr;
    MenuPopUp* context = nullptr;
    PopUpMenuPanel* orders = nullptr;
    PopUpTextPanel* textPanel = nullptr;
    // Owned by the panel, while the context menu, its submenu and the menu bar only share the
    // pointer.
    GxImage3* tileImage = nullptr;
};

void Label(BaseWindow* parent, int32_t x, int32_t y, const char* text, Font* font, uint32_t colour)
{
    auto* t = new StaticText(parent, 0, x, y, text, font, nullptr, 0, 1, 0);
    t->textColour = colour;
}

// Adds the items in list order and hands back the same menu, so a menu can be created, filled and
// stored in one expression. Items that need other settings are added afterwards and so come below
// these.
MenuPopUp* Filled(MenuPopUp* menu, std::initializer_list<std::pair<const char*, int32_t>> items)
{
    for (const auto& [text, id] : items)
        menu->AddItem(text, id, nullptr, "", 1, 0, 0);
    return menu;
}

} // namespace

void BuildDialogScreen(BaseWindow* root, Font* plain, Font* bold)
{
    // Set before the hook is installed, so the first call of DrawOneFrame already finds something
    // to draw.
    g_root = root;
    SetFrameHook(DrawOneFrame);
    // As the game does: dialog buttons with their words.
    FramedDialog::SetDefaultButtonNames("GEN_DLG_OK_LG.BMP", "GEN_DLG_CANCEL_LG.BMP");
    FramedDialog::SetDefaultYesNoNames("GEN_DLG_YES_LG.BMP", "GEN_DLG_NO_LG.BMP");
    auto* panel = new DialogPanel(root, plain);
    auto* title = new StaticText(panel, 0, 380, 42, "Velmora - dialogs, panels and menus", bold, nullptr, 0, 1, StaticText::kAlignCentre);
    title->textColour = kWhite;
    Label(panel, 20, 74, "Each button opens one; Enter, Space and Escape answer dialogs", plain, kAmber);

    // The id links each button to its case in DialogPanel::handleCommand. An entry without a case
    // there would still show a button, but pressing it would only print its command.
    const struct {
        int32_t id, x, y;
        const char* strip;
    } buttons[] = {
        {kMessageBoxButton, 20, 100, "demo_dlg_box.bmp"},    {kFramedButton, 180, 100, "demo_dlg_framed.bmp"},
        {kPicksButton, 340, 100, "demo_dlg_picks.bmp"},      {kContextButton, 20, 140, "demo_dlg_context.bmp"},
        {kOrdersButton, 180, 140, "demo_dlg_orders.bmp"},   {kProgressButton, 340, 140, "demo_dlg_progress.bmp"},
        {kTextButton, 500, 100, "demo_dlg_text.bmp"},
    };
    for (const auto& b : buttons)
        new SimpleButton(panel, b.id, b.x, b.y, b.strip, 3, SimpleButton::kPush);

    // The pick list: three strips in a panel two wide.
    panel->picks = new PopUpButtonPanel(panel, "picks", 460, 100, 200, 90, kPicks);
    panel->picks->MakeRadioGroup(3);
    panel->picks->AddButton("demo_sonar.bmp", kPicks + 1, 3, 1, 1, "Sonar", 0, 0xC0FFFF);
    panel->picks->AddButton("demo_radar.bmp", kPicks + 2, 3, 0, 1, "Radar", 0, 0xC0FFFF);
    panel->picks->AddButton("demo_mode.bmp", kPicks + 3, 3, 0, 0, "", 0, 0);

    // A log box and the larger text panel over it.
    Label(panel, 500, 190, "Log (the text panel shows it larger)", plain, kAmber);
    auto* log = new TextBox(panel, kLog, 500, 210, 240, 80, nullptr, plain, 1);
    log->SetLineLimit(0);
    for (int32_t i = 1; i <= 12; ++i)
        log->AppendText(("Contact report " + std::to_string(i) + ": bearing " + std::to_string(20 * i) + ", closing").c_str(), kWhite, 1);
    // Comes after the loop, so the box opens on the newest entry, "Contact report 12: bearing 240,
    // closing", rather than on the first.
    log->ScrollToEnd();
    panel->textPanel = new PopUpTextPanel(panel, "log", 420, 330, 340, 180, plain, kTextPanel);
    panel->textPanel->SetArchiveName("shared");
    // The panel shows the text of an existing box, which is why log is created and filled first.
    panel->textPanel->SetTextBox(log);

    // A context menu with a submenu.
    auto* speeds = Filled(new MenuPopUp(panel, "speeds", kContext + 10), {{"Slow", kContext + 11}, {"Standard", kContext + 12}, {"Flank", kContext + 13}});
    panel->context = Filled(new MenuPopUp(panel, "context", kContext, 40, 200), {{"Mark contact", kContext + 1}, {"Track", kContext + 2}});
    panel->context->AddItem("Speed", kContext + 3, speeds, "Set the ordered speed", 1, 1, 0);
    panel->context->AddItem("Drop (not now)", kContext + 4, nullptr, "", 0, 0, 0);
    // Finds the "Track" item by its id, so it has to follow the call that added it.
    panel->context->SetItemCheckById(kContext + 2, 1);

    // The orders menu panel, opening upwards from (480, 500).
    panel->orders = new PopUpMenuPanel(panel, "orders", 480, 400, 10, 10, nullptr, plain, kOrders);
    panel->orders->CreateMenu("Orders", kOrders);
    // The submenu is known by its id, kOrders + 20: its two items name it as their owner, and the
    // "Depth" entry of the main menu names it as the menu to open. Entries without a submenu pass
    // -1 instead.
    panel->orders->CreateSubMenu("Depth", kOrders + 20);
    panel->orders->AddSubMenuItem("Periscope depth", kOrders + 21, kOrders + 20);
    panel->orders->AddSubMenuItem("Deep", kOrders + 22, kOrders + 20);
    panel->orders->AddMenuItem("Depth", kOrders + 2, kOrders + 20);
    panel->orders->AddMenuItem("Come about", kOrders + 3, -1);
    panel->orders->AddMenuItem("All stop", kOrders + 4, -1);

    // The menu bar along the top of the panel, on the dialogs' tile.
    GxImage3* tile = GetGraphicsContext()->LoadImage("DI_MIDMID.bmp", 1, nullptr);
    // Handing the tile to the panel settles who frees it; the menus and the bar below are given
    // the bare pointer.
    panel->tileImage = tile;
    // Runs after "Speed" was added, so the submenu is already part of the tree that is walked and
    // gets the tile as well.
    panel->context->ForEachInTreeOf([tile](MenuPopUp* m) { m->backgroundImage = tile; });
    auto* bar = new Menu(panel, kBar, 0, 0, 760, 30);
    bar->SetBackgroundImage(tile);
    auto* file = Filled(new MenuPopUp(root, "file", kBar + 10), {{"Open log", kBar + 11}, {"Save log", kBar + 12}});
    file->AddItem("Quit", kBar + 13, nullptr, "", 1, 0, 0);
    auto* view = Filled(new MenuPopUp(root, "view", kBar + 20), {{"Grid", kBar + 21}, {"Contacts", kBar + 22}});
    // Selects by id, so it must come after Filled has added the items; the "View" menu starts with
    // "Contacts" checked.
    view->CheckOnly(kBar + 22);
    bar->AddMenu("File", kBar + 1, file);
    bar->AddMenu("View", kBar + 2, view);
    // Follows both AddMenu calls, so the two drop-downs are already attached when the tile set
    // above is applied.
    bar->ApplyBackgroundImage();
    bar->SetTextColor(kWhite);
    bar->SetTextShadowColor(0);
}
