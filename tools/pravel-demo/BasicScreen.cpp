// The basic controls screen of pravel-demo.
#include "tools/pravel-demo/BasicScreen.h"

#include <cstdio>
#include <string>

#include "Pravel/BButton.h"
#include "Pravel/ControlBitmap.h"
#include "Pravel/Font.h"
#include "Pravel/LightBar.h"
#include "Pravel/ProgressBar.h"
#include "Pravel/ReadOut.h"
#include "Pravel/Scroller.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/SolidFill.h"
#include "Pravel/StaticText.h"
#include "Pravel/ToolTip.h"
#include "Pravel/Toolkit.h"

namespace {

// Colours are 0x00BBGGRR.
constexpr uint32_t kPanel = 0x6C5C4C;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kAmber = 0x20C0FF;

// handleScroll tells its two bars apart by kDepthBar and kSpeedBar, so those ids must stay
// distinct. The auto-repeat button has no entry of its own: it takes kFire + 100, which is 301, so
// a new id should keep clear of that value.
enum : int32_t {
    kFire = 201,
    kSonar = 202,
    kRadar = 203,
    kMenu = 204,
    kMast = 205,
    kMode = 206,
    kChartArea = 207,
    kLights = 210,
    kDepthBar = 220,
    kSpeedBar = 230,
    kProgress = 240,
    kCourse = 250,
    kDepth = 260,
    kTubes = 270,
};

// Read-outs take their digit strip from the archive "logo".
class LogoReadOut : public ReadOut {
public:
    using ReadOut::ReadOut;
    // The scope is a local that lasts just for the base-class load. BuildBasicScreen has a scope
    // of its own, but that one ends with its block, and a load that runs later still has to find
    // the digit strip.
    void loadMemObjects() override
    {
        ArchiveScope logo("logo");
        ReadOut::loadMemObjects();
    }
};

class LogoStripReadOut : public StripReadOut {
public:
    using StripReadOut::StripReadOut;
    void loadMemObjects() override
    {
        ArchiveScope logo("logo");
        StripReadOut::loadMemObjects();
    }
};

class BasicPanel : public BaseWidget {
public:
    BasicPanel(BaseWindow* parentWindow) : BaseWidget(parentWindow, 200, 20, 20, 760, 560, 0) { SetWidgetName("BasicPanel"); }
    void DrawBody(GxImage3* surface) override { FillArea(surface, 0, 0, w - 1, h - 1, kPanel); }
    // Prints first and flushes at once, so whoever reads the output through a pipe sees the
    // command without delay. The label is updated only if status is set: it stays null from the
    // panel's construction until BuildBasicScreen assigns it. Every command is answered with 1,
    // whatever its id.
    int32_t handleCommand(int32_t command, intptr_t value) override
    {
        std::printf("command %d %lld\n", command, static_cast<long long>(value));
        std::fflush(stdout);
        if (status)
            status->SetText(("Last command " + std::to_string(command) + " " + std::to_string(value)).c_str());
        return 1;
    }
    int32_t handleScroll(int32_t position, intptr_t source) override
    {
        std::printf("scroll %d %lld\n", position, static_cast<long long>(source));
        std::fflush(stdout);
        // The divisor has to be floating point: position 40 gives 0.4, while an integer division
        // would give 0 for everything below 100.
        if (source == kSpeedBar && progress)
            progress->SetValue(position / 100.0, 1);
        // Integer division on purpose: it folds the depth bar's 0 to 99 into levels 0 to 9.
        // Position 44 gives 4, position 98 gives 8 and position 99 gives 9.
        if (source == kDepthBar && lights)
            lights->SetLevel(position / 11);
        return 1;
    }
    StaticText* status = nullptr;
    ProgressBar* progress = nullptr;
    LightBar* lights = nullptr;
};

StaticText* Label(BaseWindow* parent, int32_t x, int32_t y, const char* text, Font* font, uint32_t colour, int32_t alignment)
{
    auto* t = new StaticText(parent, 0, x, y, text, font, nullptr, 0, 1, alignment);
    t->textColour = colour;
    return t;
}

} // namespace

void BuildBasicScreen(BaseWindow* root, Font* plain, Font* bold)
{
    auto* panel = new BasicPanel(root);
    Label(panel, 380, 12, "Velmora - basic controls", bold, kWhite, StaticText::kAlignCentre);
    Label(panel, 20, 44, "Push, toggle, rollover and animated buttons", plain, kAmber, 0);
    panel->status = Label(panel, 740, 44, "No command yet", plain, kWhite, StaticText::kAlignRight);

    auto* fire = new SimpleButton(panel, kFire, 20, 70, "demo_fire.bmp", 3, SimpleButton::kPush);
    fire->SetToolTip("Fire tube one");
    auto* sonar = new SimpleButton(panel, kSonar, 160, 70, "demo_sonar.bmp", 3, SimpleButton::kToggle);
    auto* radar = new SimpleButton(panel, kRadar, 270, 70, "demo_radar.bmp", 3, SimpleButton::kToggle);
    // Static, so that the group outlives this function. A plain local would be destroyed on return
    // while the sonar and radar buttons stay on the panel.
    static RadioGroup sensors(2, 1);
    sensors.Add(sonar);
    sensors.Add(radar);
    auto* menu = new RolloverButton(panel, kMenu, 380, 70, "demo_menu.bmp", 4, SimpleButton::kPush);
    menu->SetToolTip("Back to the main menu");
    new BButton(panel, kMast, "demo_mast.bmp", 4, 530, 70, 0);
    auto* mode = new CycleButton(panel, kMode, "demo_mode.bmp", 3, 640, 70, 1, 0);
    mode->Enable(1);
    // Shares its picture strip with the first fire button but has its own id, so the printed
    // commands show which of the two was pressed.
    auto* fireRepeat = new SimpleButton(panel, kFire + 100, 20, 110, "demo_fire.bmp", 3, SimpleButton::kPush);
    fireRepeat->SetAutoRepeat(250, 50);
    fireRepeat->SetToolTip("Held, it fires again and again");
    Label(panel, 150, 116, "auto-repeat", plain, kWhite, 0);

    Label(panel, 20, 160, "Hint area (rest the pointer on the chart)", plain, kAmber, 0);
    new HintArea(panel, kChartArea, "Chart table: the plot of every contact", "hand.bmp", 20, 180, 260, 240, nullptr, nullptr);
    Label(panel, 30, 200, "[ chart table ]", plain, kWhite, 0);

    Label(panel, 320, 160, "Light bar", plain, kAmber, 0);
    panel->lights = new LightBar(panel, kLights, 320, 184, 90, 10);
    panel->lights->SetLevel(4);

    Label(panel, 20, 260, "Scroll bars: depth (vertical) and speed (horizontal)", plain, kAmber, 0);
    auto* depth = new Scroller(panel, 20, 284, 20, 160, 0, kDepthBar, 1, "red_track_vert.bmp", "red_up_vert.bmp", "red_down_vert.bmp", "red_thumb_vert.bmp",
                               20, 20);
    depth->SetRange(1, 10, 0, 99);
    auto* speed = new Scroller(panel, 60, 284, 300, 20, 1, kSpeedBar, 1, "red_track_horz.bmp", "red_left_horz.bmp", "red_right_horz.bmp", nullptr, 20, 20);
    speed->SetRange(1, 10, 0, 100, 20);
    // panel->progress is still null here, so a scroll report sent during this call would leave the
    // progress bar alone. The bar is therefore created below with 0.4, the same value handleScroll
    // would work out from 40.
    speed->SetPosition(40);

    Label(panel, 60, 320, "Progress", plain, kAmber, 0);
    panel->progress = new ProgressBar(panel, kProgress, 60, 340, 301, 20, 0.4, 0x0000C0, 0x505050);

    Label(panel, 420, 260, "Read-outs: click a digit (right click lowers)", plain, kAmber, 0);
    {
        // The inner block ends the scope before the text read-out is made, so only the two strip
        // read-outs are built and set up under "logo".
        ArchiveScope logo("logo");
        auto* course = new LogoReadOut(panel, kCourse, 420, 284, 48, 24, 3, 1, 0);
        course->SetStrip("verdigits.bmp");
        course->cellWidth = 16; // the strip's frames are narrower than high
        // Three digits cover the highest course, 359, and three cells of 16 fill the 48 given as
        // the width.
        course->SetMaxValue(359);
        course->SetValue(90, 0);
        auto* tubes = new LogoStripReadOut(panel, kTubes, 560, 284, 2, 11, 1, "verdigits.bmp", 0, 0);
        tubes->SetValue(4, 0);
    }
    auto* depthReadOut = new TextReadOut(panel, kDepth, 420, 330, 4, 1, 0, bold, 0);
    depthReadOut->SetValue(150, 0);
}

int32_t CountSkinPixels(const std::vector<uint32_t>& pixels, int width, int height)
{
    int32_t n = 0;
    // Stops at the shorter of the buffer and width times height: a short buffer is not read past
    // its end, and extra pixels after the frame are not counted. The casts come before the
    // multiplication, so the product is formed in size_t rather than int.
    for (size_t i = 0; i < pixels.size() && i < static_cast<size_t>(width) * static_cast<size_t>(height); ++i) {
        const uint32_t p = pixels[i];
        // Red sits in the high byte here, the reverse of the 0x00BBGGRR colour constants at the
        // top.
        const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        // All three limits are strict. 0x00C02020 counts, since 0xC0 is above 0x90 and both 0x20
        // are below 0x60; white fails on green and blue, and a red of exactly 0x90 fails too.
        if (r > 0x90 && g < 0x60 && b < 0x60)
            ++n;
    }
    return n;
}
