// The credits roll: the lines from the text library and the project's roles, the timed roll with
// its music, and the ways it ends.
#include "Velmora/frontend/CreditsScreen.h"

#include "Pravel/ScrollingTextList.h"
#include "Pravel/Toolkit.h"
#include "Velmora/graphics/GxLayer3Base.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/ScreenTable.h"
#include "Velmora/shell/TextLookup.h"
#include "Velmora/soundmanager/SoundManager.h"

namespace {

using L = CreditsLine;

// The people are the project's own roles; the headings are texts of the language library.
std::vector<CreditsLine> BuildCreditsRoll()
{
    std::vector<CreditsLine> r;
    // Text number 0 makes the line use its own text, here an empty one.
    auto empty = [&] { r.push_back({L::kEmpty, 0, ""}); };
    // A line with a text number leaves text null; the screen looks the words up when it is built.
    auto major = [&](int32_t id) { r.push_back({L::kMajor, id, nullptr}); };
    // Adds the heading, its names and a closing blank line: role(802, ...) with two names makes
    // four lines. Only the pointers are stored, so the names must be string literals, which last
    // as long as the program.
    auto role = [&](int32_t id, std::initializer_list<const char*> names) {
        r.push_back({L::kRole, id, nullptr});
        for (const char* n : names)
            r.push_back({L::kName, 0, n});
        empty();
    };
    major(800);
    major(1572);
    empty();
    major(801);
    empty();
    role(802, {"The lead", "The planning session"});
    role(803, {"The engine helper", "The engine's reviewers"});
    role(804, {"The motion model helper", "The navigation helper"});
    role(805, {"The doctrine helper", "The script language helper"});
    role(806, {"The sensor helper", "The contact tracking helper"});
    role(807, {"The weapons helper", "The fire-control helper"});
    role(808, {"The station frame helper", "The sonar station helper"});
    role(809, {"The periscope helper", "The radar and radio helper"});
    role(810, {"The ship control helper", "The motion analysis helper"});
    role(811, {"The widget toolkit helper", "The dialogs helper"});
    role(812, {"The front-end helper", "The reference book helper"});
    major(813);
    empty();
    role(814, {"The 3D world helper", "The sky and sea helper"});
    role(815, {"The model generator", "The texture generator"});
    role(816, {"The bitmap generator", "The font generator"});
    role(817, {"The sound generator", "The voice generator"});
    role(818, {"The movie encoder", "The movie player helper"});
    role(819, {"The terrain generator", "The database generator"});
    role(820, {"The mission generator", "The campaign writer"});
    role(821, {"The speech helper", "The launcher helper"});
    role(822, {"The multiplayer helper", "The session tester"});
    role(875, {"The build keeper", "The unity batches"});
    role(1562, {"The test keeper", "The sanitizer runs"});
    role(1563, {"The fuzz targets", "The seed corpora"});
    role(1564, {"The golden pictures", "The off-screen runs"});
    role(1565, {"The style guide", "The include rules"});
    role(1566, {"The duplicate finder", "The reviewers"});
    // 1567 is the title of the save before leaving a mission: this heading has its own text.
    role(1698, {"The paths layer", "The safe writer"});
    // 1568 is the launched game's matchmaking status: this heading has its own text.
    role(1699, {"The settings store", "The text catalogs"});
    role(1569, {"The clock", "The manual clock"});
    role(1570, {"The archive reader", "The compressor"});
    role(1571, {"The sound mixer", "The music streams"});
    role(1573, {"The window layer", "The key table"});
    role(1574, {"The renderer", "The shaders"});
    role(1575, {"The message boxes", "The cursors"});
    role(1576, {"The sample nations", "The sample fleets"});
    role(1577, {"The sample missions", "The sample campaign"});
    role(1578, {"The crew voices", "The crew log"});
    role(1579, {"The CI machine", "Its two cores"});
    major(1628);
    empty();
    role(1629, {"Every helper of the first round"});
    role(1630, {"Every helper of the second round"});
    role(1631, {"Every helper of the third round"});
    role(1632, {"The merge queue"});
    role(1633, {"The issue tracker"});
    role(1634, {"The design notes"});
    role(1635, {"The decisions file"});
    role(1636, {"The compiler cache"});
    role(1637, {"The linker"});
    role(1638, {"The software renderer"});
    role(1639, {"The dummy sound device"});
    role(1641, {"The input scripts"});
    role(1642, {"The screenshots"});
    role(1643, {"The fixed step"});
    role(1644, {"The frame counter"});
    // Written out instead of using role, because these nine names, 1646 to 1654, come from the
    // text library and role takes literal names only.
    r.push_back({L::kRole, 1645, nullptr});
    for (int32_t id = 1646; id <= 1654; ++id)
        r.push_back({L::kName, id, nullptr});
    empty();
    role(1664, {"Everyone who played a test mission", "Everyone who read a log"});
    // A plain line followed by four names from the library, 1694 to 1697.
    r.push_back({L::kPlain, 1693, nullptr});
    for (int32_t id = 1694; id <= 1697; ++id)
        r.push_back({L::kName, id, nullptr});
    empty();
    r.push_back({L::kPlain, 1640, nullptr});
    return r;
}

} // namespace

const std::vector<CreditsLine>& CreditsRoll()
{
    // Built at the first call and kept, so the reference stays valid and later screens share the
    // same list.
    static const std::vector<CreditsLine> roll = BuildCreditsRoll();
    return roll;
}

CreditsScreen::CreditsScreen(BaseWindow* parentWindow, int32_t width, int32_t height)
    : BaseWindow(parentWindow, "Credits", 0, 0, width, height, kScreenCredits)
{
    // Sizes and the text position are given for an 800 by 600 design and scaled to the real
    // screen. ScaleToScreen works on pairs, so unused only fills the second place beside centre.
    int32_t rw = 800, rh = 600, centre = 250, unused = 0;
    ScaleToScreen(&rw, &rh, nullptr);
    ScaleToScreen(&centre, &unused, nullptr);
    roll = new ScrollingTextList(this, kScreenCredits + 999, 0, 0, rw, rh, 2200);
    roll->SetFont(GetDefaultFont());
    for (const CreditsLine& line : CreditsRoll()) {
        // A number other than 0 wins over text. A text the library does not have becomes an empty
        // line, so AddLine is never handed a null pointer.
        const char* text = line.textId ? GetText(line.textId) : line.text;
        if (!text)
            text = "";
        switch (line.kind) {
        case CreditsLine::kEmpty: roll->AddLine("", 0, 0, 1); break;
        case CreditsLine::kMajor: roll->AddLine(text, centre, kMajorColour, 1); break;
        case CreditsLine::kRole: roll->AddLine(text, centre, kRoleColour, 1); break;
        case CreditsLine::kName:
        // Names and plain lines look the same on screen: both pass 0 as the colour where the
        // headings have their own.
        case CreditsLine::kPlain: roll->AddLine(text, centre, 0, 1); break;
        }
    }
}

CreditsScreen::~CreditsScreen()
{
    // Covers a screen deleted without being unloaded first, whose roll could otherwise still be
    // running.
    if (roll)
        roll->StopScrolling();
}

void CreditsScreen::loadMemObjects()
{
    // Without a layer, the picture is skipped and the roll runs all the same. The archive has to
    // be selected before the bitmap is loaded from it.
    if (layer) {
        GxArchiveReader& archive = *layer->Services().archive;
        archive.SetArchiveDirectory(layer->Services().graphicsFolder.c_str());
        archive.SelectArchive("credits");
        // A picture still held from an earlier load is used again, so a repeated load does not
        // lose track of it.
        if (!background)
            background = LoadScaledBitmap("credits.bmp", -1);
    }
    BaseWindow::loadMemObjects();
    // With focus and capture, the keys and clicks that end the credits come to this window and not
    // to the roll lying over it.
    SetFocusWindow(this);
    SetCaptureWindow(this);
    // Loading again starts the roll from its beginning with the full 95 seconds. When the time is
    // up the screen ends through WMTimer.
    roll->StartTimedRoll(kRollMs, 2.0 / 3.0, 0.0, 20);
    // Without a sound manager the credits roll in silence.
    if (SoundManager* sound = GetSoundManager())
        sound->PlayMusic("credits.wav", false);
    InvalidateTree();
}

void CreditsScreen::unloadMemObjects()
{
    // The roll's timer must not outlive the window it would end.
    if (roll)
        roll->StopScrolling();
    // Another window may have taken the capture in the meantime, and that one must keep it.
    if (GetCaptureWindow() == this)
        ReleaseCaptureWindow();
    if (layer && background) {
        layer->FreeImage(background);
        // Null makes the next loadMemObjects load the picture again and keeps a second unload from
        // freeing it twice.
        background = nullptr;
    }
    BaseWindow::unloadMemObjects();
}

// The timer, a click and the keys all end here. The roll is stopped on every call, but the program
// is ended only on the first.
void CreditsScreen::End()
{
    if (roll)
        roll->StopScrolling();
    if (ended)
        return;
    // Set before the program is ended, so an event that arrives during the shutdown and calls End
    // again does nothing. It is never cleared: a screen that has ended does not end the program
    // again, even when loaded anew.
    ended = true;
    // A caller's function takes the place of DestroyMainWindow, so a test can count endings
    // without closing anything.
    if (endProgram)
        endProgram();
    else
        DestroyMainWindow();
}

void CreditsScreen::WMTimer(TimerEvent*, uintptr_t) { End(); }

void CreditsScreen::WMLButtonDown(int32_t, int32_t) { End(); }

int32_t CreditsScreen::WMChar(int32_t code, int32_t)
{
    // 13 is Enter. These two answer 1 for handled; other keys answer 0 and leave the roll running.
    if (code == ' ' || code == 13) {
        End();
        return 1;
    }
    return 0;
}

// Messages are answered with 0 here and not passed on to BaseWindow.
intptr_t CreditsScreen::handleMessage(uint32_t, uintptr_t, intptr_t) { return 0; }
