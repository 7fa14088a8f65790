// The second controls screen of pravel-demo.
#include "tools/pravel-demo/Controls2Screen.h"

#include <algorithm>
#include <cstdio>
#include <vector>
#include <string>

#include "Pravel/AnchoredBitmap.h"
#include "Pravel/BackgroundLoad.h"
#include "Pravel/ControlBitmap.h"
#include "Pravel/CoveredButton.h"
#include "Pravel/DetentSwitch.h"
#include "Pravel/Font.h"
#include "Pravel/ImageBox.h"
#include "Pravel/Rocker.h"
#include "Pravel/ScrollingTextList.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/SolidFill.h"
#include "Pravel/StaticText.h"
#include "Pravel/TabButton.h"
#include "Pravel/TreeList.h"
#include "Pravel/Toolkit.h"
#include "platform/Clock.h"

namespace {

// Colours are 0x00BBGGRR.
constexpr uint32_t kPanel = 0x4C4440;
constexpr uint32_t kWell = 0x282420;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kAmber = 0x20C0FF;

// Only kSwap and kRoll make the panel's handleCommand do more than report. The ids also appear in
// the printed "widget" lines, so changing one changes that output.
enum : int32_t {
    kSwap = 320,
    kRoll = 321,
    kDetent = 330,
    kLever = 331,
    kRocker = 332,
    kCovered = 333,
    kTabs = 334,
    kAnchored = 335,
    kTree = 336,
    kImageBox = 337,
    kCredits = 338,
    kBackground = 339,
};

// A picture whose filtered copy is made in the background; the quick copy shows meanwhile.
class BackgroundPicture : public BaseWidget {
public:
    BackgroundPicture(BaseWindow* parentWindow, int32_t pictureId, int32_t px, int32_t py, int32_t pw, int32_t ph)
        : BaseWidget(parentWindow, pictureId, px, py, pw, ph, 0)
    {
    }
    ~BackgroundPicture() override { Drop(); }
    // The null check keeps a repeated call from starting a second load over an image the slot
    // still holds. The load gets the address of picture, through which the finished image replaces
    // the quick one; quick remembers the first pointer, so that Controls2Frame can notice the
    // change by comparing the two.
    void loadMemObjects() override
    {
        BaseWidget::loadMemObjects();
        if (!picture) {
            ArchiveScope controls("controls");
            picture = LoadBitmapInBackground("pic200x100.bmp", -1, this, &picture);
            quick = picture;
        }
    }
    // Leaves the slot null, so the next loadMemObjects starts a new load. reported is not reset,
    // so a widget prints its "bgload" line at most once, even after a reload.
    void unloadMemObjects() override
    {
        BaseWidget::unloadMemObjects();
        Drop();
    }
    // Copies the smaller of widget and picture in each direction: a larger picture is cut off at
    // the widget's edge, and a smaller one leaves the rest of the area untouched by this method.
    void DrawBody(GxImage3* surface) override
    {
        if (picture && layer)
            layer->DrawImage(picture, 0, 0, std::min(w, picture->width), std::min(h, picture->height), surface, 0, 0, false, 1.0f);
    }
    // Frees through picture alone, because quick is either the same image or an earlier one that
    // the slot has given up. Clearing both makes a second call harmless, as when the destructor
    // follows unloadMemObjects.
    void Drop()
    {
        if (picture && layer)
            layer->FreeImage(picture);
        picture = quick = nullptr;
    }
    GxImage3* picture = nullptr; // the slot of the load: it owns its image
    // Kept only for comparison with picture. Once the filtered copy has arrived it may point at an
    // image that is gone, so it must not be drawn or freed.
    GxImage3* quick = nullptr;
    bool reported = false;
};

// Does not own the widget. BuildControls2Screen sets it and the panel's destructor clears it,
// since Controls2Frame goes on reading it every frame.
BackgroundPicture* g_background = nullptr;



// The separating space is printed only when there are parameters, so a line such as the one for
// "swap" ends right after its height. It does not flush; BuildControls2Screen does that once after
// the whole batch.
void PrintWidget(const char* name, const BaseWindow* w, const std::string& parameters)
{
    std::printf("widget %s %d %d %d %d %d%s%s\n", name, w->id, w->x, w->y, w->w, w->h, parameters.empty() ? "" : " ", parameters.c_str());
}

void PrintAnchored(const AnchoredBitmap* a)
{
    std::printf("anchored %d %d %d %d %d\n", a->id, a->x, a->y, a->w, a->h);
    std::fflush(stdout);
}

class Controls2Panel : public BaseWidget {
public:
    explicit Controls2Panel(BaseWindow* parentWindow) : BaseWidget(parentWindow, 300, 0, 0, 800, 600, 0) { SetWidgetName("Controls2"); }
    ~Controls2Panel() override
    {
        // Cleared in the destructor's body, which runs before the base class is torn down, so the
        // global never outlasts the panel.
        g_background = nullptr;
        // The panel owns the two tree icons, which all the tree's nodes share. An entry can be
        // null, because both results are stored even when a load has failed.
        for (GxImage3* icon : icons)
            if (icon && layer)
                layer->FreeImage(icon);
    }
    // Every bitmap of the screen is in the archive "controls".
    void loadMemObjects() override
    {
        ArchiveScope controls("controls");
        BaseWidget::loadMemObjects();
    }
    void DrawBody(GxImage3* surface) override
    {
        // The panel colour goes down first, as it would otherwise cover the wells. FillArea takes
        // inclusive corners, hence w - 1 and h - 1.
        FillArea(surface, 0, 0, w - 1, h - 1, kPanel);
        for (const GxRect& r : wells)
            FillArea(surface, r.left, r.top, r.right, r.bottom, kWell);
    }
    int32_t handleCommand(int32_t command, intptr_t value) override
    {
        std::printf("command %d %lld\n", command, static_cast<long long>(value));
        std::fflush(stdout);
        if (status)
            status->SetText(("Last command " + std::to_string(command) + " " + std::to_string(value)).c_str());
        // swapped starts false, matching the "pic200x100.bmp" set at the end of
        // BuildControls2Screen. The first press therefore shows "pic100x50.bmp" and the second
        // brings the first picture back. The whole tree is redrawn because the new picture may
        // cover less of the panel than the old one did.
        if (command == kSwap && anchored) {
            swapped = !swapped;
            anchored->SetBitmap(swapped ? "pic100x50.bmp" : "pic200x100.bmp");
            PrintAnchored(anchored);
            InvalidateTree();
        } else if (command == kRoll && credits) {
            // The time is taken just before the roll starts, so subtracting it from the one in the
            // "rollend" line gives how long the roll took.
            std::printf("roll %d %lld\n", kCredits, static_cast<long long>(platform::Milliseconds()));
            std::fflush(stdout);
            // Ticks on every main-loop turn, so the end is seen at the first frame past it.
            credits->StartTimedRoll(3000, 1.0, 0.0, 1);
        }
        return 1;
    }
    // The rolling list hands its last tick on when its roll is over.
    void WMTimer(TimerEvent*, uintptr_t) override
    {
        std::printf("rollend %d %lld\n", kCredits, static_cast<long long>(platform::Milliseconds()));
        std::fflush(stdout);
        InvalidateTree();
    }

    // Inclusive rectangles in panel coordinates, painted by DrawBody behind the controls.
    std::vector<GxRect> wells;
    std::vector<GxImage3*> icons;
    StaticText* status = nullptr;
    AnchoredBitmap* anchored = nullptr;
    ScrollingTextList* credits = nullptr;
    bool swapped = false;
};

StaticText* Label(BaseWindow* parent, int32_t x, int32_t y, const char* text, Font* font, uint32_t colour, int32_t alignment = 0)
{
    auto* t = new StaticText(parent, 0, x, y, text, font, nullptr, 0, 1, alignment);
    t->textColour = colour;
    return t;
}

} // namespace

void BuildControls2Screen(BaseWindow* root, Font* plain, Font* bold)
{
    auto* panel = new Controls2Panel(root);
    // Stays open to the end of the function, so the pictures loaded directly below, for the tree
    // and the picture box, come from "controls" as well. Loads that happen after this function
    // returns rely on the scopes in the loadMemObjects overrides.
    ArchiveScope controls("controls");
    Label(panel, 400, 10, "Velmora - panel hardware and pictures", bold, kWhite, StaticText::kAlignCentre);
    panel->status = Label(panel, 780, 36, "No command yet", plain, kWhite, StaticText::kAlignRight);

    Label(panel, 20, 40, "Mode switch", plain, kAmber);
    auto* detent = new DetentSwitch(panel, kDetent, "detent9.bmp", 9, 40, 64, 0, 180, 5, 0);
    detent->SetCentre(24, 24);
    Label(panel, 130, 40, "Lever", plain, kAmber);
    auto* lever = new DetentSwitch(panel, kLever, "lever5.bmp", 5, 130, 64, 0, 180, 5, 0);
    lever->SetCentre(20, 40);
    lever->SetLeverTravel(20);
    Label(panel, 210, 40, "Depth trim", plain, kAmber);
    auto* rocker = new Rocker(panel, kRocker, "rocker3.bmp", 3, 210, 70, 0, 500, 100);
    Label(panel, 310, 40, "Fire", plain, kAmber);
    auto* covered = new CoveredButton(panel, kCovered, "cover6.bmp", 6, 310, 64);
    Label(panel, 420, 40, "Sensor tabs", plain, kAmber);
    auto* tabs = new TabButton(panel, kTabs, 420, 70, 240, 24, "tabs3.bmp", 3, SimpleButton::kPush);
    // The tabs meet without a gap: tab 1 runs from 80 to 160, where tab 2 begins, and the three
    // fill the row's width of 240.
    for (int32_t i = 0; i < 3; ++i)
        tabs->SetTabRect(i, i * 80, 0, i * 80 + 80, 24);
    // The casts give the list one element type, as the four pointers differ. Positions and sizes
    // are read from the finished controls, because their constructors are given no size. The
    // margin is 4 pixels on every side: a control's last column is x + w - 1, and 4 more makes x +
    // w + 3.
    for (BaseWidget* c : {static_cast<BaseWidget*>(detent), static_cast<BaseWidget*>(lever), static_cast<BaseWidget*>(rocker),
                          static_cast<BaseWidget*>(covered)})
        panel->wells.push_back(GxRect{c->x - 4, c->y - 4, c->x + c->w + 3, c->y + c->h + 3});

    Label(panel, 20, 170, "Picture box (scaled copy)", plain, kAmber);
    auto* box = new ImageBox(panel, kImageBox, 20, 194, 160, 80, 0);
    Label(panel, 350, 170, "Anchored picture (centred on 450, 300)", plain, kAmber);
    // The middle of this rectangle, (330 + 570) / 2 and (235 + 365) / 2, is the anchor point 450,
    // 300; moving one means moving the other.
    panel->wells.push_back(GxRect{330, 235, 570, 365});
    auto* anchored = new AnchoredBitmap(panel, kAnchored, 450, 300, 10, 10, AnchoredBitmap::kCentre, 0);
    anchored->SetArchive("controls");
    auto* swap = new SimpleButton(panel, kSwap, 380, 380, "swap.bmp", 3, SimpleButton::kPush);
    auto* roll = new SimpleButton(panel, kRoll, 640, 520, "roll.bmp", 3, SimpleButton::kPush);

    Label(panel, 620, 140, "Credits", plain, kAmber);
    // With inclusive edges this is 171 by 341, exactly the size given to the list below.
    panel->wells.push_back(GxRect{610, 160, 780, 500});
    auto* credits = new ScrollingTextList(panel, kCredits, 610, 160, 171, 341, 341);
    credits->SetFont(plain);
    // The first character picks the colour, so any line beginning with V turns amber, which here
    // is just the title. An empty line is fine: its first character is the terminating zero, and
    // it gets 0 like the others.
    for (const char* line : {"Velmora", "", "Captain\tA. Maren", "Sonar\tL. Skerry", "Fire control\tB. Arlet", "Navigation\tK. Ostrel", "",
                             "Thanks for sailing"})
        credits->AddLine(line, 85, line[0] == 'V' ? kAmber : 0, 1);
    panel->credits = credits;

    Label(panel, 20, 290, "Loaded in the background", plain, kAmber);
    g_background = new BackgroundPicture(panel, kBackground, 20, 314, 200, 100);

    Label(panel, 20, 424, "Tree list", plain, kAmber);
    GxLayer3Base* layer = GetGraphicsContext();
    // Without a layer, or when a load fails, the icon is null and the tree is still built with it.
    GxImage3* icon = layer ? layer->LoadImage("tree_icon.bmp", 1, nullptr) : nullptr;
    GxImage3* selectedIcon = layer ? layer->LoadImage("tree_sel.bmp", 1, nullptr) : nullptr;
    panel->icons = {icon, selectedIcon};
    auto* tree = new TreeList(panel, 20, 444, 280, 140, kTree);
    tree->SetFont(plain);
    struct Row {
        const char* text;
        intptr_t data;
        int32_t parent; // index into the rows made so far, -1 for a root
    };
    const Row rows[] = {{"Own ship", 1, -1}, {"Sonar arrays", 2, 0}, {"Weapons", 3, 0}, {"Contacts", 4, -1}, {"Merchant Aldra", 5, 3},
                        {"Escort Brenholm", 6, 3}};
    std::vector<TreeNode*> made;
    // A row's parent must stand earlier in the table, because made holds only the nodes created so
    // far. Row 4 names parent 3, the "Contacts" node; a forward index would read past the end of
    // made.
    for (const Row& r : rows) {
        auto* node = new TreeNode(icon, selectedIcon, r.parent < 0 ? nullptr : made[static_cast<size_t>(r.parent)], r.text, r.data, r.parent >= 0,
                                  r.parent < 0);
        tree->AddNode(node, 0);
        made.push_back(node);
    }
    // Changed directly on the node after it was added, so the Layout call has to come after this
    // line.
    made[0]->collapsed = 0;
    tree->Layout();

    panel->anchored = anchored;
    anchored->SetBitmap("pic200x100.bmp");
    // A missing layer and a failed load both end up as null here, and the box then simply stays
    // without a picture.
    if (GxImage3* picture = GetGraphicsContext() ? GetGraphicsContext()->LoadImage("pic200x100.bmp", 1, nullptr) : nullptr) {
        box->SetImage(picture);
        // The box keeps its own scaled copy; the loaded picture is ours to free.
        if (box->OwnsCopy())
            GetGraphicsContext()->FreeImage(picture);
    }

    // These parameter texts are typed by hand from the constructor and setter arguments above, and
    // nothing keeps them in step. Changing a control, or adding a seventh tree row, means editing
    // its line here too.
    PrintWidget("detent", detent, "start=0 sweep=180 positions=5 frames=9 cx=24 cy=24");
    PrintWidget("lever", lever, "start=0 sweep=180 positions=5 frames=5 cx=20 cy=40 travel=20");
    PrintWidget("rocker", rocker, "orientation=0 delay=500 interval=100");
    PrintWidget("covered", covered, "frames=6 cover=0,0,60,20");
    PrintWidget("tabs", tabs, "tab0=0,0,80,24 tab1=80,0,160,24 tab2=160,0,240,24");
    PrintWidget("anchored", anchored, "mode=6 anchor=450,300");
    PrintWidget("tree", tree, "nodes=6 levels=2");
    PrintWidget("imagebox", box, "");
    PrintWidget("bgpicture", g_background, "");
    PrintWidget("swap", swap, "");
    PrintWidget("roll", roll, "");
    std::fflush(stdout);
    // Printed after SetBitmap, so the line gives the position and size the control has with its
    // first picture.
    PrintAnchored(anchored);
}

void PrintScaledStrip(int32_t displayWidth, int32_t displayHeight)
{
    // Needs its own scope, as the one in BuildControls2Screen ended with that function. The strip
    // is loaded only to be measured and is freed again below.
    ArchiveScope controls("controls");
    GxImage3* strip = LoadImageScaledToScreen("strip100x62.bmp", 3, displayWidth, displayHeight);
    if (!strip) {
        std::printf("scaled none\n");
        return;
    }
    std::printf("scaled %d %d\n", strip->width, strip->height);
    std::fflush(stdout);
    GetGraphicsContext()->FreeImage(strip);
}

// Does nothing before the screen is built, after its panel is gone, or while the picture is
// unloaded. The printed time is that of the first frame to notice the new image, which can be a
// little later than its arrival.
void Controls2Frame()
{
    // The load's arrival: the slot no longer holds the quick copy.
    if (g_background && !g_background->reported && g_background->picture && g_background->picture != g_background->quick) {
        g_background->reported = true;
        std::printf("bgload %d %lld\n", g_background->id, static_cast<long long>(platform::Milliseconds()));
        std::fflush(stdout);
    }
}
