// The text controls screen of pravel-demo.
#include "tools/pravel-demo/TextScreen.h"

#include <cstdio>
#include <string>
#include <vector>

#include "Pravel/ComboBox.h"
#include "Pravel/DropDownSelector.h"
#include "Pravel/EditBox.h"
#include "Pravel/EditControl.h"
#include "Pravel/ListBox.h"
#include "Pravel/SolidFill.h"
#include "Pravel/StaticText.h"
#include "Pravel/TabGroup.h"
#include "Pravel/TextBox.h"
#include "Pravel/Toolkit.h"

namespace {

// Colours are 0x00BBGGRR.
constexpr uint32_t kPanel = 0x5C4C3C;
constexpr uint32_t kWhite = 0xFFFFFF;
// Red 0xFF, green 0xC0, blue 0x20: the lowest byte is red.
constexpr uint32_t kAmber = 0x20C0FF;
constexpr uint32_t kField = 0x302418;

// Control ids, which come back as the command number in TextPanel::handleCommand. Only kMarkup is
// treated specially there.
enum : int32_t { kMarkup = 300, kLog = 310, kList = 320, kName = 330, kNotes = 335, kCombo = 340, kDepth = 350, kSpeed = 360, kCourse = 370 };

// Adjacent literals join into one string. Each FONT names a bitmap in the folder given to
// SetFontFolder, and the three LINK arguments are what handleCommand prints when a link is
// clicked.
const char* const kBriefing =
    "<FONT=\"fru_bold.bmp\" COLOR=255 255 255>Patrol orders, second watch\n \n<end>"
    "<FONT=\"fru_plain.bmp\" COLOR=200 200 200>A convoy of four merchants is reported steaming north-east at nine knots. "
    "Close to periscope depth, identify the escorts and report before any attack.\n \n<end>"
    "<FONT=\"fru_plain.bmp\" COLOR=255 200 0>Contacts (click to plot):\n<end>"
    "<FONT=\"fru_plain.bmp\" COLOR=0 255 0 LINK=\"12\",\"convoy\",\"\">Merchant Aldra\n<end>"
    "<FONT=\"fru_plain.bmp\" COLOR=0 255 0 LINK=\"13\",\"escort\",\"north\" FLAG=2>Escort Brenholm\n<end>"
    "<FONT=\"fru_small.bmp\" COLOR=160 160 255>Weather: sea state three, visibility eight miles, thermal layer at 180 feet.<end>";

// Parent of the controls on this screen; the commands that reach it are printed and copied to the
// log box.
class TextPanel : public BaseWidget {
public:
    explicit TextPanel(BaseWindow* parentWindow) : BaseWidget(parentWindow, 299, 20, 20, 760, 560, 0) { SetWidgetName("TextPanel"); }
    void DrawBody(GxImage3* surface) override { FillArea(surface, 0, 0, w - 1, h - 1, kPanel); }
    // The meaning of value depends on the sender: for kMarkup it is the address of a MarkupLink,
    // for other controls a plain number. Every command counts as handled.
    int32_t handleCommand(int32_t command, intptr_t value) override
    {
        std::string line;
        // A zero value from the mark-up box has no link behind it and takes the plain branch, so
        // the pointer is never read when null.
        if (command == kMarkup && value) {
            const auto* link = reinterpret_cast<const MarkupLink*>(value);
            // The link's strings are copied into the line here; the pointer is not kept after the
            // call.
            line = "link " + std::to_string(command) + " \"" + link->arguments[0] + "\" \"" + link->arguments[1] + "\" \"" + link->arguments[2] +
                   "\" \"" + link->text + "\" " + std::to_string(link->flag);
        } else {
            line = "command " + std::to_string(command) + " " + std::to_string(value);
        }
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        // Null until BuildTextScreen has made the log box, so a command raised earlier is only
        // printed.
        if (log)
            log->AppendText(line.c_str(), TextBox::kDefaultColour, 1);
        return 1;
    }
    // Set by BuildTextScreen and only borrowed here.
    TextBox* log = nullptr;
};

// Adds a caption with id 0. The colour is set as a field after construction, since the constructor
// call does not take it.
StaticText* Label(BaseWindow* parent, int32_t x, int32_t y, const char* text, Font* font, uint32_t colour)
{
    auto* t = new StaticText(parent, 0, x, y, text, font, nullptr, 0, 1, 0);
    t->textColour = colour;
    return t;
}

} // namespace

void BuildTextScreen(BaseWindow* root, Font* plain, Font* bold, const std::string& markup, const std::string& fontFolder)
{
    auto* panel = new TextPanel(root);
    Label(panel, 20, 10, "Velmora - text and list controls", bold, kWhite);

    // One description serves both text boxes, so their scroll bars look alike; the arrows are as
    // wide as the bar.
    TextBoxScrollBar bar;
    bar.width = 20;
    bar.up = "red_up_vert.bmp";
    bar.down = "red_down_vert.bmp";
    bar.thumb = "red_thumb_vert.bmp";
    bar.track = "red_track_vert.bmp";
    bar.arrowW = bar.arrowH = 20;
    auto* briefing = new TextBox(panel, kMarkup, 20, 36, 360, 220, nullptr, plain, 1, bar);
    briefing->backColour = kField;
    // Set before the text, because the FONT names in the mark-up refer to files in this folder.
    briefing->SetFontFolder(fontFolder.c_str());
    const std::string source = markup.empty() ? std::string(kBriefing) : markup;
    // SetMarkupText is given a writable buffer and its length, so the text is copied out of the
    // const string. The vector has no terminating zero; the length marks the end.
    std::vector<char> text(source.begin(), source.end());
    briefing->SetMarkupText(text.data(), static_cast<int32_t>(text.size()), 0);

    Label(panel, 400, 36 - 18, "Log (the last six lines)", plain, kAmber);
    panel->log = new TextBox(panel, kLog, 400, 36, 340, 100, nullptr, plain, 1, bar);
    panel->log->backColour = kField;
    // Limit set before the first line, so it holds from the start: a seventh line leaves only the
    // last six.
    panel->log->SetLineLimit(6);
    panel->log->AppendText("Log started.", 0x00FFFF, 1);

    Label(panel, 400, 150, "Stations", plain, kAmber);
    ListBoxScrollBars listBars;
    listBars.vUp = "red_up_vert.bmp";
    listBars.vDown = "red_down_vert.bmp";
    listBars.vThumb = "red_thumb_vert.bmp";
    listBars.vTrack = "red_track_vert.bmp";
    listBars.hLeft = "red_left_horz.bmp";
    listBars.hRight = "red_right_horz.bmp";
    listBars.hTrack = "red_track_horz.bmp";
    // The horizontal bar is given arrows and a track but no thumb bitmap.
    auto* stations = new listbox(panel, kList, 400, 168, 200, 100, nullptr, plain, 0, 1, 0, 1, listBars);
    stations->SetBorderColor(0x808080);
    for (const char* name : {"Sonar", "Fire control", "Ship control", "Periscope", "Radar", "Radio", "Navigation", "Torpedo room", "Engineering"})
        stations->AddItem(name);
    // A grey separator row between the nine stations above and the one below, the only row added
    // with explicit colour arguments.
    stations->AddItem("-- below decks --", nullptr, 0, 0, 0, 0, 0x808080, 0);
    stations->AddItem("Galley");

    Label(panel, 20, 270, "Name (Tab moves on)", plain, kAmber);
    auto* name = new EditBox(panel, kName, 20, 288, 200, 0, nullptr, plain, 1, 0);
    name->backColour = kField;
    // Only the name is limited in length; the notes box below is left without a limit and takes
    // the multi-line flag instead.
    name->SetMaxLength(20);
    Label(panel, 20, 320, "Notes", plain, kAmber);
    auto* notes = new EditBox(panel, kNotes, 20, 338, 200, 60, nullptr, plain, 1, EditBox::kMultiLine);
    notes->backColour = kField;

    Label(panel, 240, 270, "Mission", plain, kAmber);
    auto* combo = new ComboBox(panel, kCombo, 0, 240, 288, 150, 20, 100, nullptr, plain, "cbbutton.bmp", 20, 1);
    combo->SetBackgroundColor(kField);
    for (const char* mission : {"North Cape patrol", "Convoy escort", "Fjord insertion", "Ice edge survey", "Strait transit", "Harbour watch"})
        combo->AddItem(mission);

    Label(panel, 410, 300, "Depth", plain, kAmber);
    // A compound control: the typed text sits in its inner edit box, so the colour and the
    // starting number are set on depth->edit, while range and step belong to the outer control.
    auto* depth = new EditControl(panel, kDepth, 460, 296, nullptr, plain, 0);
    depth->edit->backColour = kField;
    depth->SetRange(0, 1000);
    depth->SetStep(10);
    depth->edit->SetInt(150);

    Label(panel, 540, 300, "Speed", plain, kAmber);
    auto* speed = new DropDownSelector(panel, kSpeed, 590, 296, plain, kWhite, 0, 0, 0);
    for (const char* s : {"Stop", "Slow", "Half", "Full", "Flank"})
        speed->AddItem(s, 0);
    // Selected after the loop, since an index needs its item to be in the list already.
    speed->SelectByIndex(1);
    Label(panel, 540, 340, "Course", plain, kAmber);
    auto* course = new DropDownSelector(panel, kCourse, 590, 336, plain, kWhite, 3, 1, 0);
    for (const char* s : {"North", "East", "South", "West"})
        course->AddItem(s, 0);
    course->SelectByIndex(0);

    // Static so that the group outlives this function, as the controls do. It is constructed once
    // per process, so a second call would add to the same group.
    static TabGroup tabs(3);
    tabs.Add(name);
    // For a compound control the group gets both the outer control and the inner one that holds
    // the text. The notes, the list and the selectors are not in the group.
    tabs.AddCompound(combo, combo->text);
    tabs.AddCompound(depth, depth->edit);
}
