// The mission selection screen: lists by game mode, the chosen mission loaded for its description
// and drivable submarines, and the way on to the briefing.
#include "Velmora/frontend/MissionSelectionScreen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "Pravel/ComboBox.h"
#include "Pravel/ControlBitmap.h"
#include "Pravel/ImageBox.h"
#include "Pravel/ListBox.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/TextBox.h"
#include "Pravel/Toolkit.h"
#include "Velmora/command/ControllerTable.h"
#include "Velmora/db/GameDatabase.h"
#include "Velmora/frontend/Campaign.h"
#include "Velmora/frontend/FrontEndScreens.h"
#include "Velmora/frontend/MPMission.h"
#include "Velmora/frontend/PlayerLog.h"
#include "Velmora/frontend/SavedGame.h"
#include "Velmora/frontend/SharedSkin.h"
#include "Velmora/graphics/GxImage3.h"
#include "Velmora/missions/MissionText.h"
#include "Velmora/missions/ScenarioBitmap.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/shell/MainWindow.h"
#include "Velmora/shell/ScreenTable.h"
#include "Velmora/shell/TextLookup.h"
#include "Velmora/simclient/GameScenario.h"
#include "Velmora/simclient/MissionRun.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/window/WindowMessages.h"

namespace {

// Lets the player pick a mission, campaign or saved game, settle a boat and its class, and go on
// to the briefing, the resumed game or the game room. loadMemObjects makes the widgets once and
// refills the lists at each load. SelectScenario loads the picked mission into g_selected, and
// FillDrivableList turns its boats into items whose data packs hull and class; Ok reads that data
// back into the mission. g_selected belongs to the file, not to the window, so the mission
// outlives the screen. In a session a client shows the host's mission and does not load one of its
// own.
std::unique_ptr<ScenarioManager> g_selected;
// The header of the saved game chosen in the list; its mission is loaded in g_selected.
std::optional<SavedGameHeader> g_savedGame;
std::string g_savedGamePath; // the file g_savedGame was read from
// Where ScenarioLoadError writes, since that callback is a plain function that is handed no
// screen. loadMemObjects sets it; unloading or destroying the same screen clears it.
MissionSelectionScreen* g_shownSelection = nullptr;

constexpr uint32_t kHighlight = 0x010196;
constexpr uint32_t kGrey = 0x808080;
constexpr uint32_t kPale = 0xE4E4E4;
// A boat another player claimed is drawn dim and cannot be picked.
constexpr uint32_t kClaimFree = 0xFAFAFA, kClaimTaken = 0x818181;

// An unknown text becomes an empty one, so callers can scan the result or build a std::string from
// it without a null check.
const char* SelectionText(int32_t id)
{
    const char* t = GetText(id);
    return t ? t : "";
}

// The mode is kept in the player's log, so it outlasts the window. With no log the answer is
// single missions, and SetSelectionMode has nowhere to write.
int32_t SelectionMode()
{
    // A session plays the multiplayer single missions, whatever the record was left at.
    if (GetSession())
        return kGameModeSingle;
    PlayerLog* log = GetPlayerLog();
    return log ? log->gameMode : kGameModeSingle;
}

// During a session this still changes the log, but SelectionMode goes on answering single missions
// until the session is gone.
void SetSelectionMode(int32_t mode)
{
    if (PlayerLog* log = GetPlayerLog())
        log->gameMode = mode;
}

// The lists' rows stand 20 design pixels high, whatever the font.
class MissionList : public listbox {
public:
    MissionList(BaseWindow* parent, int32_t listId, int32_t x, int32_t y, int32_t w, int32_t h)
        : listbox(parent, listId, x, y, w, h, nullptr, GetDefaultFont(), 1, 1, 0, 1, RedBars())
    {
        FixRows();
        highlightColour = kHighlight;
        textColour = kPale;
        backColour = 0;
    }
    void loadMemObjects() override
    {
        // The scope needs its name: it has to live through the base's loading below, where a
        // temporary would end before the call.
        ArchiveScope shared("shared");
        listbox::loadMemObjects();
        // Set again after the base has loaded, so that the row height holds whatever the base made
        // of lineHeight.
        FixRows();
    }
    void FixRows()
    {
        int32_t rx = 0, ry = 20;
        ScaleToScreen(&rx, &ry, nullptr);
        lineHeight = ry;
    }
    static ListBoxScrollBars RedBars()
    {
        ListBoxScrollBars b;
        b.vTrack = "red_track_vert.bmp";
        b.vUp = "red_up_vert.bmp";
        b.vDown = "red_down_vert.bmp";
        b.vThumb = "red_thumb_vert.bmp";
        return b;
    }
};

TextBoxScrollBar RedTextBar()
{
    TextBoxScrollBar b;
    b.track = "red_track_vert.bmp";
    b.up = "red_up_vert.bmp";
    b.down = "red_down_vert.bmp";
    b.thumb = "red_thumb_vert.bmp";
    return b;
}

// The error callback given to every mission loaded here. It replaces the text of the description
// box, and the callers return at once when LoadScenario fails, so the reason stays readable there.
void ScenarioLoadError(int32_t code, const char* argument)
{
    if (!g_shownSelection || !g_shownSelection->description)
        return;
    // A code without a text of its own is passed over, and the box keeps what it shows.
    const int32_t textId = ScenarioErrorText(code);
    if (!textId)
        return;
    // Texts with a %s name what is missing; the argument is data, never a format.
    const std::string line = PutInPlaces(SelectionText(textId), {argument ? argument : ""});
    g_shownSelection->description->Clear();
    g_shownSelection->description->AppendText(line.c_str(), kPale, 0);
}

// A drivable's item data: its HULLID in the high half, its Entity record number in the low one,
// negative while the player may still choose the class.
int32_t DrivableData(int32_t hullId, int32_t value)
{
    // Hull 5 with record 37 gives 0x00050025, and with -37 gives 0x0005FFDB. The mask matters for
    // the second: without it the upper sign bits of -37 would overwrite the hull.
    return static_cast<int32_t>((static_cast<uint32_t>(hullId) << 16) | (static_cast<uint32_t>(value) & 0xFFFF));
}
// Shifted as unsigned, so a hull number of 0x8000 or more does not come back negative.
int32_t DrivableHull(int32_t data) { return static_cast<int32_t>(static_cast<uint32_t>(data) >> 16); }
// The low half is read as a signed 16-bit number before the sign is dropped: 0xFFDB is -37 and
// gives record 37, the same as 0x0025.
int32_t DrivableRecord(int32_t data) { return std::abs(static_cast<int32_t>(static_cast<int16_t>(data & 0xFFFF))); }
// Bit 15 is the sign of the low half, so record numbers must stay below 0x8000; a larger one would
// read as a boat with an open class.
bool ClassChoosable(int32_t data) { return (data & 0x8000) != 0; }

// A text of the catalog used as a format for the given number of %s and nothing else; the
// built-in one when it is anything else.
const char* StringFormat(int32_t textId, int32_t strings, const char* builtIn)
{
    const char* text = SelectionText(textId);
    int32_t seen = 0;
    for (const char* p = text; *p; ++p) {
        if (*p != '%')
            continue;
        // At the end of the text p[1] is the terminator, so a lone % there is turned down without
        // reading past it. Anything but a plain %s is refused too, an escaped %% among them.
        if (p[1] != 's')
            return builtIn;
        ++seen;
        ++p;
    }
    // Too few places are refused as well as too many. With two strings wanted, "%s (%s)" passes
    // and "%s" falls back on the built-in text.
    return seen == strings ? text : builtIn;
}

} // namespace

// Number counts from 1. Value may be a signed record number or just its low half, since the test
// looks at bit 15 alone: -37 and 0xFFDB both take the wording for an open class.
std::string DrivableLabel(int32_t number, int32_t value, const std::string& player)
{
    // The boat box numbers the boats; the class box names the boat each sails as.
    const bool open = (value & 0x8000) != 0;
    const char* format = SelectionText(open ? 1410 : 1411);
    // The catalog's text is used only when its first % begins %d and no other % follows, because
    // snprintf gets a single integer.
    const char* at = std::strstr(format, "%d");
    char label[128];
    // The catalog's text is a format for the number alone.
    if (at && std::strchr(format, '%') == at && !std::strchr(at + 1, '%')) {
        // The 128 bytes bound the catalog's text and the number. The name is joined afterwards in
        // a std::string, so its length is not cut here.
        std::snprintf(label, sizeof label, format, number);
        // A player's name is a peer's text: appended, never a format.
        return player.empty() ? std::string(label) : std::string(label) + " (" + player + ")";
    }
    // Reached when the catalog's text is missing, has no %d or holds a second %.
    std::snprintf(label, sizeof label, open ? "* Controllable Sub #%d" : "Controllable Sub #%d", number);
    return player.empty() ? std::string(label) : std::string(label) + "  (" + player + ")";
}

namespace {

// The first line of what the player of a drivable is told.
std::string DrivableDescription(const ScenarioEntity& e)
{
    // An empty result tells the callers to show the stock text 1344 instead.
    if (!e.player || e.player->intel.Empty())
        return {};
    const std::string_view text = e.player->intel.View();
    // With no line break find gives npos, and substr then takes the whole text.
    return std::string(text.substr(0, text.find('\n')));
}

} // namespace

// Lends the mission without giving it up. The pointer goes stale as soon as another mission is
// chosen or set, or this one is destroyed, so it should be asked for afresh and not kept.
ScenarioManager* FrontEndScenario() { return g_selected.get(); }
// Ownership moves to the caller and g_selected is left null, which the screen treats as no mission
// chosen.
std::unique_ptr<ScenarioManager> TakeFrontEndScenario() { return std::move(g_selected); }
void DestroyFrontEndScenario() { g_selected.reset(); }
// The mission held before is destroyed by the assignment; passing null has the same effect as
// DestroyFrontEndScenario.
void SetFrontEndScenario(std::unique_ptr<ScenarioManager> manager) { g_selected = std::move(manager); }

MissionSelectionScreen::MissionSelectionScreen(BaseWindow* parent, int32_t width, int32_t height)
    : BaseWindow(parent, "MissionSelection", 0, 0, width, height, kScreenMissionSelect)
{
}

MissionSelectionScreen::~MissionSelectionScreen()
{
    FreePictures();
    // Cleared only while it still names this screen: another one may have loaded in the meantime
    // and put itself there.
    if (g_shownSelection == this)
        g_shownSelection = nullptr;
}

// Can run again after unloadMemObjects. The widgets are made while scenarioList is null, that is
// once; the class pictures and the background are loaded whenever they are not held, and the lists
// are filled every time.
void MissionSelectionScreen::loadMemObjects()
{
    if (!layer)
        return;
    // Set ahead of the filling below, which may load a mission and need somewhere to show its
    // error.
    g_shownSelection = this;
    GxArchiveReader& archive = *layer->Services().archive;
    archive.SetArchiveDirectory(layer->Services().graphicsFolder.c_str());
    archive.SelectArchive("mis_sel");
    if (!scenarioList) {
        // Design places: under the scaled screen each widget scales its place and pictures itself.
        struct ButtonSpec {
            int32_t id, x, y;
            const char* bitmap;
        };
        // The order counts: the first three become modeButtons 0, 1 and 2 for single, training and
        // saved. RefreshForMode presses and hides them by those indexes.
        const ButtonSpec specs[] = {{kSingle, 30, 170, "Missions_SINGLE_x030y170.bmp"}, {kTraining, 30, 115, "Missions_TRAINING_x030y115.bmp"},
                                    {kSaved, 30, 225, "Missions_SAVED_x030y225.bmp"},   {kOk, 640, 550, "Missions_OK_x640y550.bmp"},
                                    {kCancel, 495, 550, "Missions_Cancel_x495y550.bmp"}};
        for (size_t i = 0; i < std::size(specs); ++i) {
            auto* b = new SimpleButton(this, specs[i].id, specs[i].x, specs[i].y, 120, 40, specs[i].bitmap, 2, SimpleButton::kPush);
            b->SetCursorBitmap("hand.bmp");
            if (i < 3)
                modeButtons[i] = b;
        }
        scenarioList = new MissionList(this, kScenarioList, 155, listY, 300, listHeight);
        campaignList = new MissionList(this, kCampaignList, 155, 85, 300, 110);
        description = new SharedSkinTextBox(this, kDescription, 155, 455, 300, 80, nullptr, GetDefaultFont(), 1, RedTextBar());
        description->SetTextColor(kPale);
        subDescription = new SharedSkinTextBox(this, kSubDescription, 485, 455, 285, 80, nullptr, GetDefaultFont(), 1, RedTextBar());
        subDescription->SetTextColor(kPale);
        drivables = new SharedSkinComboBox(this, kDrivables, 0x50200103, 486, 185, 285, 22, 148, nullptr, GetDefaultFont(), "cbbutton.bmp", 20, 0);
        drivables->SetTextColor(kPale);
        drivables->SetTransparent();
        drivables->SetBorderColor(181);
        drivables->SetListBorder(1, 181);
        classes = new SharedSkinComboBox(this, kClasses, 0x50200103, 486, 210, 285, 22, 148, nullptr, GetDefaultFont(), "cbbutton.bmp", 20, 0);
        classes->SetTextColor(kPale);
        classes->SetTransparent();
        classes->SetBorderColor(181);
        classes->SetListBorder(1, 181);
        // Filled once along with the widgets, since the classes come from the database and the
        // controller table and do not depend on the mission.
        FillClassList();
        missionPicture = new ImageBox(this, kMissionPicture, 615, 260, 145, 145, 1);
        subPicture = new ImageBox(this, kSubPicture, 486, 86, 283, 94, 1);
    }
    if (m_classPictures.empty())
        LoadClassPictures();
    if (!background) {
        // Chosen only while no background is held, so a change of mode on the open screen keeps
        // the picture. unloadMemObjects frees it, and the next load picks anew.
        const char* name = GetSession() ? "MissionsMP_BKG.bmp" : IsCampaignMode(SelectionMode()) ? "Campaign_BKG.bmp" : "Missions_BKG.bmp";
        background = LoadScaledBitmap(name, -1);
    }
    // The log is read afresh before the lists are filled, because ChooseCampaign greys missions by
    // the progress it holds.
    if (IsCampaignMode(SelectionMode()))
        if (PlayerLog* log = GetPlayerLog())
            log->Read();
    BaseWindow::loadMemObjects();
    // A client has no choice of mission, so it gets a list of the host's one instead of the files
    // on its own disk.
    if (const MPSession* session = GetSession(); session && !session->LocalIsHost())
        FillClientScenario();
    else
        RefreshForMode();
    // Comes last because it relabels items that the filling above has just put into the boat box.
    // On the host SelectScenario leaves the claims unmarked, so without this they would not show
    // after a load.
    if (const MPSession* session = GetSession())
        MarkPlayerClaims(session->Players());
    InvalidateTree();
}

// Lets go of the file lists and pictures but leaves g_selected alone, so the chosen mission is
// still there for the screen that follows.
void MissionSelectionScreen::unloadMemObjects()
{
    scenarioFiles.Clear();
    campaignFiles.Clear();
    if (g_shownSelection == this)
        g_shownSelection = nullptr;
    FreePictures();
    if (layer && background) {
        layer->FreeImage(background);
        background = nullptr;
    }
    BaseWindow::unloadMemObjects();
}

void MissionSelectionScreen::SetDescription(TextBox* box, const char* text)
{
    if (!box)
        return;
    // Clearing comes before the test, so a null or empty text empties the box.
    box->Clear();
    if (text && *text)
        box->AppendText(text, kPale, 0);
}

// Collects one picture for each controller definition that has a usable one, filed under the
// definition's interfaceId. ShowPlatform looks it up there by the number of the boat's class
// record.
void MissionSelectionScreen::LoadClassPictures()
{
    const ControllerTable* table = GetControllerTable();
    if (!layer || !table)
        return;
    GxArchiveReader& archive = *layer->Services().archive;
    // The archive and its folder are saved here and restored at the end: loadMemObjects has
    // selected "mis_sel" by then and still loads the background from it after this call.
    archive.PushArchive();
    archive.PushArchiveDirectory();
    for (const ControllerDefinition& def : table->definitions) {
        // The name comes from a definition's data, so it is taken only as a bare file name and
        // cannot lead out of the folder put together below.
        if (def.bitmapName.empty() || !platform::IsBareName(def.bitmapName))
            continue;
        const std::string folder = platform::JoinPath(GetInstallFolders().interface, def.name);
        archive.SetArchiveDirectory(folder.c_str());
        // A class without this archive goes without a picture; the others are still loaded.
        if (!archive.SelectArchive("shared"))
            continue;
        if (GxImage3* image = LoadImageScaledToScreen(def.bitmapName.c_str(), -1))
            m_classPictures.emplace_back(def.interfaceId, image);
    }
    archive.PopArchiveDirectory();
    archive.PopArchive();
}

void MissionSelectionScreen::FreePictures()
{
    // The boxes drop their pictures before the images are freed, or they would go on pointing at
    // released memory.
    if (missionPicture)
        missionPicture->SetImage(nullptr);
    if (subPicture)
        subPicture->SetImage(nullptr);
    if (layer) {
        if (m_missionImage)
            layer->FreeImage(m_missionImage);
        for (auto& [id, image] : m_classPictures)
            layer->FreeImage(image);
    }
    // Both are emptied so that the destructor, which calls this again after an unload, does not
    // free an image twice.
    m_missionImage = nullptr;
    m_classPictures.clear();
}

void MissionSelectionScreen::ShowMissionPicture()
{
    // Taken out of the box before it is freed. With no mission or an unusable chart the function
    // ends with the box empty and not with the last mission's picture.
    missionPicture->SetImage(nullptr);
    if (layer && m_missionImage)
        layer->FreeImage(m_missionImage);
    m_missionImage = nullptr;
    const ScenarioBitmap* chart = g_selected ? g_selected->scenario->bitmap.get() : nullptr;
    // The loop below finds a pixel at y * pitch + x, so all pitch * height bytes have to be there.
    // The product is made in size_t because two large 32-bit factors could overflow an int.
    if (!layer || !chart || chart->pixels.size() < static_cast<size_t>(chart->pitch) * static_cast<size_t>(chart->height))
        return;
    m_missionImage = layer->CreateImage(chart->width, chart->height, 16, kGxImageMemory, nullptr);
    if (!m_missionImage || !m_missionImage->pixels) {
        if (m_missionImage)
            layer->FreeImage(m_missionImage);
        m_missionImage = nullptr;
        return;
    }
    // The mission keeps its palette in 5-6-5; a 5-5-5 display takes it over.
    const bool wide = GxPixelMode() != 0;
    for (int32_t y = 0; y < chart->height; ++y) {
        // The image and the chart each step from row to row by their own pitch, which need not
        // match the width.
        auto* row = reinterpret_cast<uint16_t*>(m_missionImage->pixels + static_cast<size_t>(y) * m_missionImage->pitch);
        for (int32_t x = 0; x < chart->width; ++x) {
            const uint16_t c = chart->palette[chart->pixels[static_cast<size_t>(y) * static_cast<size_t>(chart->pitch) + static_cast<size_t>(x)]];
            // The shift moves red and the upper five bits of green one place down, the mask drops
            // green's lowest bit, and blue is taken over as it is. Full green 0x07E0 becomes
            // 0x03E0, and white 0xFFFF becomes 0x7FFF.
            row[x] = wide ? c : static_cast<uint16_t>(((c >> 1) & 0x7FE0) | (c & 0x1F));
        }
    }
    missionPicture->SetImage(m_missionImage);
}

// The blank state that SelectScenario and ChooseCampaign start from, so that a choice that fails
// halfway leaves no boats or pictures of the one before. It changes the display alone; g_selected
// is the caller's business.
void MissionSelectionScreen::ShowNothingChosen()
{
    if (missionPicture)
        missionPicture->SetImage(nullptr);
    if (subPicture)
        subPicture->SetImage(nullptr);
    SetDescription(description, SelectionText(1343));
    drivables->RemoveAllItems();
    drivables->Conceal();
    if (classes)
        classes->Conceal();
    SetDescription(subDescription, SelectionText(1344));
}

// Rebuilds the lists, the mode buttons and the layout from the current mode, then applies the row
// that FillScenarioList proposes as if the player had picked it.
void MissionSelectionScreen::RefreshForMode()
{
    const int32_t mode = SelectionMode();
    scenarioList->RemoveAllItems();
    scenarioFiles.Clear();
    scenarioFiles.readHeaders = true;
    // The index of the button to show pressed: mode 0 gives 1 for training, mode 4 gives 2 for
    // saved, mode 1 gives 0 for single. Other modes give -1, which matches no button.
    const int32_t pressed = mode == 0 ? 1 : (mode == 3 || mode == 4 || mode == 7) ? 2 : mode == 1 || mode == 6 ? 0 : -1;
    for (int32_t i = 0; i < 3; ++i) {
        if (!modeButtons[i])
            continue;
        modeButtons[i]->SetState(i == pressed ? 1 : 2);
        // A session has no training and no saved games: only the single button stays.
        if (IsCampaignMode(mode) || (GetSession() && i > 0))
            modeButtons[i]->Conceal();
        else
            modeButtons[i]->Reveal();
    }
    int32_t sx = 155, sy = listY, sw = 300, sh = listHeight;
    if (IsCampaignMode(mode)) {
        // The campaign list takes the design rows from 85 to 195, so the missions start below it
        // at 203 and end at 416, short of the description at 455.
        sy = 203;
        sh = 213;
        campaignList->Reveal();
        campaignList->RemoveAllItems();
        campaignFiles.Clear();
        campaignFiles.List("cam");
        // Sorted before FillScenarioList appends the entry for saved campaign games, which
        // ChooseCampaign recognises by its being last.
        campaignFiles.SortByName(0);
    } else {
        campaignList->Conceal();
        if (mode == 0)
            scenarioFiles.List("mt");
        else if (mode == 3 || mode == 4 || mode == 7)
            for (const char* p : {"mts", "mss", "mus"})
                scenarioFiles.List(p);
        else if (const MPSession* session = GetSession()) {
            // Missions with a boat for every player, the most boats first.
            scenarioFiles.players = static_cast<int32_t>(session->Players().size());
            for (const char* p : {"mu", ".mup", "mp"})
                scenarioFiles.List(p);
        } else
            for (const char* p : {"mu", ".mup", "ms"})
                scenarioFiles.List(p);
        // Saved games newest first, so the first one selected is the last one saved (the folder's
        // own order is no order at all).
        if (GetSession())
            scenarioFiles.SortByValue(0);
        else if (mode < 3 || mode == 6)
            scenarioFiles.SortByName(0);
        else
            scenarioFiles.SortByNewest(0);
    }
    // Both layouts above are in design pixels, so they are scaled once here, after the mode has
    // settled which one applies.
    ScaleToScreen(&sx, &sy, nullptr);
    ScaleToScreen(&sw, &sh, nullptr);
    scenarioList->MoveAndLayout(sx, sy, sw, sh);
    const int32_t index = FillScenarioList(0);
    listbox* list = IsCampaignMode(mode) ? campaignList : scenarioList;
    if (index >= 0) {
        list->Enable(1);
        list->SelectItem(index);
        list->SetTopIndex(index);
        if (IsCampaignMode(mode))
            ChooseCampaign(index);
        else
            SelectScenario(index);
    } else {
        ShowNothingChosen();
        // The list now holds just the row saying that there is nothing, and disabling it keeps
        // that row from being picked as a mission.
        list->Enable(0);
    }
}

// Fills the campaign or the mission list and returns the index of the entry to select: the one the
// log remembers, else 0. It returns -1 when the list holds nothing but the stock row 1346.
int32_t MissionSelectionScreen::FillScenarioList(int32_t start)
{
    const int32_t mode = SelectionMode();
    const bool campaigns = mode == kGameModeCampaign;
    listbox* list = campaigns ? campaignList : scenarioList;
    FileList& files = campaigns ? campaignFiles : scenarioFiles;
    // Added behind the sorted campaigns and ahead of the empty test, so the saved games can be
    // reached even when no campaign was found.
    if (campaigns)
        files.Append(SelectionText(1383));
    if (files.entries.empty()) {
        list->AddItem(SelectionText(1346));
        return -1;
    }
    PlayerLog* log = GetPlayerLog();
    // One arm of the conditional is a temporary, so this is a copy that the reference keeps alive,
    // not a view into the log.
    const std::string& chosen = log ? (campaigns ? log->campaignFile : log->scenarioFile) : std::string();
    int32_t match = -1;
    for (size_t i = static_cast<size_t>(std::max(0, start)); i < files.entries.size(); ++i) {
        const FileListEntry& e = files.entries[i];
        if (mode == 1 || mode == 4 || mode == 6 || mode == 7) {
            char star[32] = {};
            // Difficulty 3 with rating 'a' names "star3a.bmp". Without a difficulty the name stays
            // empty and the row gets no picture.
            if (e.difficulty > 0)
                std::snprintf(star, sizeof star, "star%d%c.bmp", e.difficulty, e.rating);
            // Fewer stars are set further to the right, 8 pixels a star: difficulty 4 gives 0, 3
            // gives 8 and 1 gives 24. A row without stars gets 34.
            const int32_t indent = e.difficulty > 0 ? (4 - e.difficulty) * 8 : (4 - e.difficulty) * 8 + 2;
            std::string text = e.title;
            // Rows must keep the same indexes as the entries, because a picked row is used
            // directly as an index into them. Skipping is possible because a session's list has
            // the most boats first: values 6, 4, 2, 1, 1 fill rows 0 to 2, and the skipped entries
            // all stand behind them.
            if (GetSession()) {
                // One boat is a mission for one player: not listed in a session.
                if (e.value <= 1)
                    continue;
                text = std::to_string(e.value) + " - " + e.title;
            }
            list->AddItem(text.c_str(), star[0] ? star : nullptr, 0, indent, 0, 0, 0, 1, star[0] ? 1 : 0);
        } else {
            list->AddItem(e.title.c_str());
        }
        // The first match is kept. Skipped entries do not get this far, so the index returned
        // always has a row.
        if (match < 0 && platform::EqualsNoCase(e.fileName, chosen))
            match = static_cast<int32_t>(i);
    }
    // Entries may exist and all have been skipped, as in a session where each mission has a single
    // boat.
    if (list->GetItemCount() == 0) {
        list->AddItem(SelectionText(1346));
        return -1;
    }
    return match < 0 ? 0 : match;
}

// Takes one of three ways for the row: a saved game goes to SelectSavedGame, a client shows the
// mission it already has, and anyone else loads the file afresh. An index out of range changes
// nothing.
void MissionSelectionScreen::SelectScenario(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= scenarioFiles.entries.size())
        return;
    ShowNothingChosen();
    // Forgotten at every new choice, or Ok would resume the earlier save in place of this mission.
    // SelectSavedGame sets it again once its own mission has loaded.
    g_savedGame.reset();
    const FileListEntry& entry = scenarioFiles.entries[static_cast<size_t>(index)];
    // The rating 'g' marks the entry of a saved game; its file is not a mission and must not reach
    // LoadScenario below.
    if (entry.rating == 'g') {
        SelectSavedGame(entry.fileName);
        InvalidateTree();
        return;
    }
    // A client keeps the host's choice as it was loaded, with the host's seed.
    if (const MPSession* session = GetSession(); session && !session->LocalIsHost()) {
        // The name has to match the mission held, so a client's row cannot bring in any other.
        // Nothing is loaded here, since a fresh load would come with another seed.
        if (g_selected && g_selected->loaded && platform::EqualsNoCase(g_selected->fileName, entry.fileName)) {
            ShowMissionPicture();
            // The low half of hullWord is read as a signed number, like an item's data: 0xFFDB is
            // passed on as -37, which FillDrivableList takes as record 37.
            const MPPlayer* local = session->LocalPlayer();
            if (local && local->hullWord)
                FillDrivableList(local->HullId(), static_cast<int16_t>(local->hullWord & 0xFFFF));
            else
                FillDrivableList(-1, 0);
            const TextBuffer& text = g_selected->scenario->description;
            if (!text.Empty())
                SetDescription(description, std::string(text.View()).c_str());
            MarkPlayerClaims(session->Players());
        }
        InvalidateTree();
        return;
    }
    // The | 1 belongs to the clock's branch alone. It makes the seed at least 1, since the mask
    // leaves 31 bits and bit 0 is set: 1000 becomes 1001. A seed from the options is used
    // unchanged.
    const int32_t seed = Shell().options.seed > 0 ? Shell().options.seed : static_cast<int32_t>(platform::Milliseconds() & 0x7FFFFFFF) | 1;
    DebugPrint("Mission %.60s chosen with seed %d\n", entry.fileName.c_str(), seed);
    g_selected = std::make_unique<ScenarioManager>(seed);
    g_selected->scenario->SetDatabase(FrontEndDatabase());
    g_selected->scenario->SetStationLookup(&StationListLookup());
    // The callback has to be in place before the load, or a failure would leave the player without
    // a reason.
    g_selected->SetErrorCallback(ScenarioLoadError);
    if (!g_selected->LoadScenario(entry.fileName.c_str())) {
        // With the mission gone Ok answers with a message box, while the description keeps the
        // text that ScenarioLoadError put there.
        g_selected.reset();
        InvalidateTree();
        return;
    }
    ShowMissionPicture();
    PlayerLog* log = GetPlayerLog();
    // Only the mission the log remembers gets its boat and class back; in another mission the same
    // hull number could belong to a different choice.
    if (log && platform::EqualsNoCase(log->scenarioFile, entry.fileName)) {
        FillDrivableList(log->chosenEntity, log->chosenValue);
    } else {
        FillDrivableList(-1, 0);
        // Boats claimed in the record's mission mean nothing in another: the host frees them all.
        if (MPSession* session = GetSession(); session && session->LocalIsHost())
            session->SendGameRoomRequest(3, 0);
    }
    const TextBuffer& text = g_selected->scenario->description;
    if (!text.Empty())
        SetDescription(description, std::string(text.View()).c_str());
    InvalidateTree();
}

// Loads the mission a save belongs to and shows the save's own title, text and boat in place of
// the mission's. Either failure returns before g_savedGame is set, so Ok does not take the screen
// for one with a save chosen.
void MissionSelectionScreen::SelectSavedGame(const std::string& fileName)
{
    SavedGameHeader header;
    std::string why;
    // The exact reason goes to the debug output; the player gets the general text 1277.
    if (!ReadSavedGameFile(platform::JoinPath(scenarioFiles.folder, fileName), header, &why)) {
        DebugPrint("Saved game %.60s: %s\n", fileName.c_str(), why.c_str());
        ShowMessageBox(SelectionText(1277), SelectionText(1276), platform::MB_OK);
        return;
    }
    // The mission starts from its file with the saved seed and boat (its chart comes from there
    // too); once it runs, the saved world is read back.
    g_selected = std::make_unique<ScenarioManager>(header.seed);
    g_selected->scenario->SetDatabase(FrontEndDatabase());
    g_selected->scenario->SetStationLookup(&StationListLookup());
    g_selected->SetErrorCallback(ScenarioLoadError);
    if (!g_selected->LoadScenario(header.missionFile.c_str())) {
        g_selected.reset();
        return;
    }
    DebugPrint("Saved game %.60s: %.60s with seed %d, boat %d as %d\n", fileName.c_str(), header.missionFile.c_str(), header.seed,
               header.entityId, header.value);
    ShowMissionPicture();
    std::string text = header.title.empty() ? fileName : header.title;
    if (!header.description.empty())
        text += "\n- - - - - - - - - - - - -\n" + header.description;
    SetDescription(description, text.c_str());
    if (!header.subTitle.empty())
        SetDescription(subDescription, header.subTitle.c_str());
    // The sign is dropped for the label, so it does not get the wording for a class that is still
    // open.
    const std::string label = DrivableLabel(1, std::abs(header.value), {});
    drivables->AddItem(label.c_str(), nullptr, 0, 0, 0, DrivableData(header.entityId, header.value));
    drivables->SelectItem(0);
    // The boat is fixed by the save, so its single item is shown but cannot be changed.
    drivables->Enable(0);
    drivables->Reveal();
    ShowPlatform(0);
    // Kept until last because it moves the header away: nothing after this line may read it.
    g_savedGame = std::move(header);
    g_savedGamePath = platform::JoinPath(scenarioFiles.folder, fileName);
}

// Fills the boat box from the loaded mission, one item a boat in the order of the drivable list,
// so that an item's index is also the boat's. An entityId of -1 or a value of 0 means there is no
// earlier choice to restore.
void MissionSelectionScreen::FillDrivableList(int32_t entityId, int32_t value)
{
    drivables->RemoveAllItems();
    if (!g_selected)
        return;
    const std::vector<ScenarioEntity*>& list = g_selected->scenario->drivable;
    int32_t chosen = -1;
    for (size_t i = 0; i < list.size(); ++i) {
        ScenarioEntity* e = list[i];
        int32_t v = e->entityRecord & 0xFFFF;
        // The boat the player chose before in this mission keeps its class.
        if (entityId >= 0 && e->hullId == entityId && value != 0) {
            // The sign and bit 15 are stripped, so -37 goes back into the mission as record 37. If
            // the class is open, the line further down makes the item's value -37 again and the
            // player can still change it.
            v = std::abs(value) & 0x7FFF;
            e->entityRecord = v;
            chosen = static_cast<int32_t>(i);
        }
        // A boat whose player entry leaves the choice open carries its record negated;
        // ClassChoosable later reads that sign from the item's data.
        if (e->player && e->player->choice != 0)
            v = -v;
        const std::string label = DrivableLabel(static_cast<int32_t>(i + 1), v, {});
        drivables->AddItem(label.c_str(), nullptr, 0, 0, 0, DrivableData(e->hullId, v));
    }
    if (!list.empty()) {
        // Without an earlier boat the first one is selected, so a mission with boats always has
        // one chosen.
        const int32_t index = chosen < 0 ? 0 : chosen;
        drivables->SelectItem(index);
        const std::string first = DrivableDescription(*list[static_cast<size_t>(index)]);
        SetDescription(subDescription, first.empty() ? SelectionText(1344) : first.c_str());
        ShowPlatform(index);
    }
    // A single boat leaves nothing to choose, so the box only shows it.
    drivables->Enable(list.size() > 1 ? 1 : 0);
    drivables->Reveal();
}

// Does for a client what RefreshForMode does elsewhere, with a list of one entry built from the
// mission already held. SelectScenario then takes its client branch and loads nothing.
void MissionSelectionScreen::FillClientScenario()
{
    scenarioList->RemoveAllItems();
    SetDescription(description, nullptr);
    scenarioFiles.Clear();
    scenarioFiles.readHeaders = true;
    if (const MPSession* session = GetSession())
        scenarioFiles.players = static_cast<int32_t>(session->Players().size());
    // Until the host's mission is here the list of entries stays empty, and the branch at the end
    // shows that nothing is chosen.
    if (g_selected && g_selected->loaded) {
        // Listed as any mission is, from wherever the host's choice was found.
        FileListEntry e;
        e.fileName = g_selected->fileName;
        // A name without a dot is kept whole, since rfind then gives npos. The title falls back on
        // this name when the header cannot be read or has none.
        e.name = e.fileName.substr(0, e.fileName.rfind('.'));
        e.title = e.name;
        ScenarioHeader header;
        const char* folder = g_selected->folderName.empty() ? nullptr : g_selected->folderName.c_str();
        if (scenarioFiles.ReadScenarioHeader(e.fileName, header, folder)) {
            if (!header.title.empty())
                e.title = header.title;
            e.difficulty = header.difficulty;
            e.value = header.playable;
        }
        scenarioFiles.entries.push_back(e);
    }
    int32_t sx = 155, sy = listY, sw = 300, sh = listHeight;
    ScaleToScreen(&sx, &sy, nullptr);
    ScaleToScreen(&sw, &sh, nullptr);
    scenarioList->MoveAndLayout(sx, sy, sw, sh);
    for (int32_t i = 0; i < 3; ++i)
        if (modeButtons[i]) {
            if (i == 0)
                modeButtons[i]->Reveal();
            else
                modeButtons[i]->Conceal();
        }
    campaignList->Conceal();
    scenarioFiles.SortByValue(0);
    const int32_t index = FillScenarioList(0);
    if (index >= 0) {
        scenarioList->Enable(1);
        scenarioList->SelectItem(index);
        scenarioList->SetTopIndex(index);
        SelectScenario(index);
    } else {
        ShowNothingChosen();
        scenarioList->Enable(0);
    }
}

// Puts the players' claims on the boat box: each item gets a new label, new data and a colour that
// shows whether it can be picked. Needs the box filled from the same mission, as item i is taken
// to be boat i.
void MissionSelectionScreen::MarkPlayerClaims(const MPPlayerList& players)
{
    const MPSession* session = GetSession();
    // With a saved game the box holds the save's one boat and not the mission's list, so the
    // indexes would not match.
    if (!session || !drivables || !g_selected || !g_selected->loaded || g_savedGame)
        return;
    const std::vector<ScenarioEntity*>& list = g_selected->scenario->drivable;
    const int32_t chosen = drivables->GetSelectedIndex();
    for (size_t i = 0; i < list.size() && static_cast<int32_t>(i) < drivables->GetItemCount(); ++i) {
        const int32_t index = static_cast<int32_t>(i);
        // Read back as a signed number, so an open class still reaches MarkForDrivable as a
        // negative value.
        const int32_t own = static_cast<int16_t>(drivables->GetItemData(index) & 0xFFFF);
        const ClaimMark mark = MarkForDrivable(list[i]->hullId, own, players, session->LocalPlayer());
        const std::string label = DrivableLabel(index + 1, mark.value, mark.name);
        // The value from the mark replaces the item's own, so later readers such as Ok and
        // ShowPlatform see what the label says.
        drivables->SetItemData(index, DrivableData(list[i]->hullId, mark.value));
        if (drivables->list) {
            drivables->list->SetItemText(index, label.c_str());
            drivables->list->SetItem(index, nullptr, 0, 0, 0, 0, mark.selectable ? kClaimFree : kClaimTaken, mark.selectable ? 1 : 0, 0,
                                     listbox::kColour | listbox::kSelectable);
        }
    }
    // The shown text follows the chosen item's new label.
    if (chosen >= 0)
        drivables->SelectItem(chosen);
    drivables->InvalidateThisWin();
}

// Lists every database entity whose class has a controller definition, in the order of the
// definitions. Each item's data is the entity's record number, by which ShowPlatform finds it and
// which ChooseClass puts into the boat.
void MissionSelectionScreen::FillClassList()
{
    const GameDatabase* db = FrontEndDatabase();
    const ControllerTable* table = GetControllerTable();
    if (!classes || !db || !table)
        return;
    const char* format = StringFormat(1350, 2, "%s (%s)");
    for (const ControllerDefinition& def : table->definitions)
        for (int32_t i = 0; i < db->GetEntityCount(); ++i) {
            const EntityRecord* e = db->GetEntityRecordAt(i);
            const ClassRecord* cls = e ? db->GetClassRecord(e->classLink) : nullptr;
            if (!cls || static_cast<uint16_t>(cls->recordNumber) != def.interfaceId)
                continue;
            // The name may fill its field without a terminator, so its length is bounded by the
            // size of the field.
            const std::string name(e->name, strnlen(e->name, sizeof e->name));
            char label[160];
            // StringFormat has made sure that the format takes exactly these two strings. The
            // definition's name is cut to 60 characters to leave room in the label.
            std::snprintf(label, sizeof label, format, name.c_str(), def.name.substr(0, 60).c_str());
            classes->AddItem(label, nullptr, 0, 0, 0, e->recordNumber);
        }
}

// Shows the class and picture that go with a boat's item data. Called after each change of boat or
// class, so both follow the box.
void MissionSelectionScreen::ShowPlatform(int32_t index)
{
    if (!classes || index < 0 || index >= drivables->GetItemCount())
        return;
    const int32_t data = drivables->GetItemData(index);
    // DrivableRecord drops the sign, so a boat with an open class is found in the list just as one
    // with a fixed class is.
    const int32_t item = classes->FindItemByData(DrivableRecord(data), 0);
    if (item >= 0)
        classes->SelectItem(item);
    classes->Enable(ClassChoosable(data) ? 1 : 0);
    classes->Reveal();
    // The picture of the boat's class, through the station list of its class.
    GxImage3* picture = nullptr;
    // The way goes from the record to its entity, by the entity's classLink to the class, and by
    // the class number to a picture. A link that is missing leaves null.
    if (const GameDatabase* db = FrontEndDatabase())
        if (const EntityRecord* e = db->FindEntityRecord(DrivableRecord(data)))
            if (const ClassRecord* cls = db->GetClassRecord(e->classLink))
                for (const auto& [id, image] : m_classPictures)
                    if (id == static_cast<uint16_t>(cls->recordNumber))
                        picture = image;
    // Null is passed on as well, so the picture of the boat shown before does not stay.
    if (subPicture)
        subPicture->SetImage(picture);
}

void MissionSelectionScreen::ChooseClass()
{
    const int32_t classIndex = classes ? classes->GetSelectedIndex() : -1;
    const int32_t index = drivables->GetSelectedIndex();
    if (classIndex < 0 || index < 0)
        return;
    const int32_t record = classes->GetItemData(classIndex) & 0xFFFF;
    const int32_t data = drivables->GetItemData(index);
    // Only a boat whose class is still open takes another; the box is disabled for the others.
    if (!record || !data || !ClassChoosable(data))
        return;
    // The record is stored negative to keep the class open for another change: record 40 on hull 5
    // gives 0x0005FFD8. Ok takes the sign off when the boat is settled.
    drivables->SetItemData(index, DrivableData(DrivableHull(data), -record));
    ShowPlatform(index);
}

// Fills the mission list for a row of the campaign list, either with the campaign's missions or,
// for the last row, with saved campaign games.
void MissionSelectionScreen::ChooseCampaign(int32_t index)
{
    DebugPrint("CAMPAIGNLISTID Selchanged!\n");
    // Set back to campaign first, because an earlier pick of the last row left the mode at saved
    // campaign games.
    SetSelectionMode(kGameModeCampaign);
    scenarioList->RemoveAllItems();
    scenarioFiles.Clear();
    ShowNothingChosen();
    if (index < 0 || static_cast<size_t>(index) >= campaignFiles.entries.size())
        return;
    PlayerLog* log = GetPlayerLog();
    // FillScenarioList appended the entry for saved games behind the campaigns, so it is known by
    // its place: with three campaigns it is index 3 of 4 entries.
    if (static_cast<size_t>(index) + 1 == campaignFiles.entries.size()) {
        // The last entry: saved campaign games.
        scenarioFiles.List("mcs");
        scenarioFiles.SortByName(0);
        SetSelectionMode(kGameModeSavedCampaign);
        for (const FileListEntry& e : scenarioFiles.entries)
            scenarioList->AddItem(e.title.c_str());
    } else {
        const FileListEntry& entry = campaignFiles.entries[static_cast<size_t>(index)];
        Campaign campaign;
        campaign.Read(platform::JoinPath(scenarioFiles.folder, entry.fileName));
        const CampaignProgress* progress = log ? log->FindCampaign(campaign.name) : nullptr;
        // A campaign the log does not know yet counts as reached 0, which leaves only its first
        // mission ungreyed.
        const int32_t reached = progress ? progress->reached : 0;
        for (size_t i = 0; i < campaign.scenarios.size(); ++i) {
            ScenarioHeader header;
            FileListEntry e;
            e.fileName = campaign.scenarios[i].scenario;
            e.name = e.fileName.substr(0, e.fileName.rfind('.'));
            // A mission that cannot be read is left out of both the entries and the rows, so the
            // two keep the same indexes.
            if (!platform::IsBareName(e.fileName) || !scenarioFiles.ReadScenarioHeader(e.fileName, header, nullptr))
                continue;
            e.title = header.title.empty() ? e.name : header.title;
            e.difficulty = header.difficulty;
            e.value = header.playable;
            scenarioFiles.entries.push_back(e);
            // The test uses the position in the campaign: with reached 2, missions 0 to 2 keep the
            // normal colour and 3 onwards are grey.
            scenarioList->AddItem(e.title.c_str(), nullptr, 0, 0, 0, 0, static_cast<int32_t>(i) > reached ? kGrey : 0);
        }
        if (log && SelectionMode() == kGameModeCampaign) {
            log->SelectCampaign(campaign.name, -1);
            log->SetCampaignFile(entry.fileName);
        }
    }
    if (scenarioList->GetItemCount() == 0 || scenarioFiles.entries.empty()) {
        scenarioList->Enable(0);
        return;
    }
    scenarioList->Enable(1);
    // Falls back on the first row when the mission in the log is not in this list, or when there
    // is no log.
    int32_t chosen = 0;
    for (size_t i = 0; log && i < scenarioFiles.entries.size(); ++i)
        if (platform::EqualsNoCase(scenarioFiles.entries[i].fileName, log->scenarioFile))
            chosen = static_cast<int32_t>(i);
    scenarioList->SelectItem(chosen);
    scenarioList->SetTopIndex(0);
    InvalidateTree();
}

// Settles the choice and leaves the screen by one of three ways: a saved game is resumed, a
// session goes back to its game room, and a single player goes to the briefing. Each refusal shows
// a message box and keeps the screen open.
void MissionSelectionScreen::Ok()
{
    PlayerLog* log = GetPlayerLog();
    if (g_savedGame) {
        const SavedGameHeader header = *g_savedGame;
        // The save names its boat by hull, which is looked up in the freshly loaded mission. A
        // mission without that boat gives a negative index and is refused.
        const int32_t chosen = g_selected ? g_selected->SelectPlayerEntity(header.entityId) : -1;
        if (chosen < 0) {
            ShowMessageBox(SelectionText(1277), SelectionText(1276), platform::MB_OK);
            return;
        }
        g_selected->playerEntity = chosen;
        // A saved value that is not positive leaves the boat the class the mission gives it; the
        // log then takes whichever one applies.
        if (header.value > 0)
            g_selected->GetEntityToControl()->entityRecord = header.value;
        if (log) {
            log->SetScenario(header.missionFile, header.seed);
            log->chosenEntity = header.entityId;
            log->chosenValue = g_selected->GetEntityToControl()->entityRecord;
            if (header.campaign) {
                log->SelectCampaign(header.campaignName, -1);
                log->campaignMission = header.campaignMission;
                log->SetCampaignFile(header.campaignFile);
            }
        }
        // A file that does not read whole starts nothing: the selection stays.
        std::string why;
        size_t at = 0;
        // Checked before g_savedGame is forgotten and the resume is set, so after a refusal the
        // save is still chosen.
        if (!CheckSavedGameFile(g_savedGamePath, &why, &at)) {
            DebugPrint("Resume: %s: %s at byte %zu; shown: %s\n", g_savedGamePath.c_str(), why.c_str(), at, SelectionText(1278));
            ShowMessageBox(SelectionText(1278), SelectionText(1276), platform::MB_OK);
            return;
        }
        g_savedGame.reset();
        // The path is handed over before the start, because the saved world is read back once the
        // mission runs.
        SetPendingResume(g_savedGamePath);
        StartChosenMission();
        return;
    }
    const int32_t chosen = drivables->GetSelectedIndex();
    if (!g_selected || chosen < 0 || static_cast<size_t>(chosen) >= g_selected->scenario->drivable.size()) {
        ShowMessageBox(SelectionText(1345), SelectionText(359), platform::MB_OK);
        return;
    }
    // The box was filled in the order of the drivable list, so its index is the boat's index too.
    g_selected->playerEntity = chosen;
    ScenarioEntity* player = g_selected->GetEntityToControl();
    // The boat goes to sea as the class the player settled on.
    if (player)
        player->entityRecord = DrivableRecord(drivables->GetItemData(chosen));
    if (GetSession()) {
        // The host's choice goes to the players and this machine claims the boat chosen; the
        // mission starts from the game room.
        const std::string fileName = g_selected->fileName;
        // The name and the hull are copied out here, so nothing after ChooseSessionScenario reads
        // them through the mission again.
        const int32_t hullId = player ? player->hullId : 0;
        const MPSession* session = GetSession();
        if (!session->LocalIsHost()) {
            // A client picks its boat in the host's mission; another player's is not to be had.
            const ClaimMark mark = MarkForDrivable(hullId, 1, session->Players(), session->LocalPlayer());
            // The claim stands last in the condition, so it is made only for a known local player
            // and a boat that is free to pick.
            if (!session->LocalPlayer() || !mark.selectable || !ClaimSessionHull(hullId)) {
                ShowMessageBox(SelectionText(1345), SelectionText(359), platform::MB_OK);
                return;
            }
        } else if (ChooseSessionScenario(fileName, g_selected->seed))
            ClaimSessionHull(hullId);
        // The host returns to the room even when its mission was refused, and then without a
        // claim. A client gets here only after its claim went through.
        ShowScreen(kScreenMultiplayer, true);
        return;
    }
    if (log) {
        // These are the values by which SelectScenario and FillDrivableList find the same boat and
        // class when this mission is picked again.
        log->SetScenario(g_selected->fileName, g_selected->seed);
        log->chosenEntity = player ? player->hullId : -1;
        log->chosenValue = player ? player->entityRecord : 0;
    }
    ShowScreen(SelectionMode() == kGameModeCampaign ? kScreenSlideBrief : kScreenTextBrief, true);
}

int32_t MissionSelectionScreen::handleCommand(int32_t command, intptr_t value)
{
    // A double click on a mission acts as OK.
    if ((command & listbox::kDoubleClick) && (command & 0xFFFF) == kScenarioList) {
        Ok();
        return 1;
    }
    if (command == listbox::kSelectionChanging)
        return 1;
    if (command == listbox::kSelectionChanged) {
        // For this notification value holds the id of the list that changed, while for the
        // commands below the id is in the low 16 bits of command.
        if (value == kScenarioList) {
            const int32_t i = scenarioList->GetSelectedIndex();
            DebugPrint("SCENARIOLISTID Selchanged!\n");
            if (PlayerLog* log = GetPlayerLog(); log && IsCampaignMode(SelectionMode())) {
                // currentCampaign may be negative or past the end when no campaign is selected, so
                // it is checked before it is used as an index.
                if (log->currentCampaign >= 0 && static_cast<size_t>(log->currentCampaign) < log->campaigns.size())
                    log->campaigns[static_cast<size_t>(log->currentCampaign)].SelectMission(i);
                log->campaignMission = i;
            }
            SelectScenario(i);
        } else if (value == kCampaignList) {
            ChooseCampaign(campaignList->GetSelectedIndex());
        } else if (value == kDrivables) {
            // A change of selection shows the boat and claims nothing; the claim goes out with the
            // box's own command in the switch below.
            ShowDrivable();
        } else if (value == kClasses) {
            ChooseClass();
        }
        return 1;
    }
    switch (command & 0xFFFF) {
    case kDrivables:
        ShowDrivable();
        ClaimChosenBoat();
        return 1;
    case kClasses:
        // The class is stored in the boat's item first, since the claim that follows is made from
        // that data.
        ChooseClass();
        ClaimChosenBoat();
        return 1;
    case kOk: Ok(); return 1;
    case kCancel:
        // The session's scenario stays for the room, and so does the boat shown here.
        if (MPSession* session = GetSession()) {
            const MPPlayer* local = session->LocalPlayer();
            const int32_t chosen = ChosenBoatData();
            // hullWord is laid out like an item's data, so one comparison covers both hull and
            // class. Request 2 goes out ahead of the new claim. With no boat chosen the data is 0,
            // and ClaimChosenBoat then adds nothing to the request.
            if (!local || local->hullWord == 0 || local->hullWord != chosen) {
                session->SendGameRoomRequest(2, 0);
                ClaimChosenBoat();
            }
            ShowScreen(kScreenMultiplayer, true);
            return 1;
        }
        if (IsCampaignMode(SelectionMode()))
            if (PlayerLog* log = GetPlayerLog())
                log->ClearMissionResults();
        // The mission and the save's header go together, because the header means something only
        // while its mission is loaded.
        DestroyFrontEndScenario();
        g_savedGame.reset();
        ShowScreen(kScreenMainMenu, true);
        return 1;
    case kSingle:
    case kTraining:
    case kSaved: {
        const int32_t id = command & 0xFFFF;
        // The stored numbers are those RefreshForMode tests: the saved button stores 4, which
        // presses button 2 again and lists the saved games.
        SetSelectionMode(id == kSingle ? 1 : id == kTraining ? 0 : 4);
        RefreshForMode();
        InvalidateTree();
        return 1;
    }
    default: return 1;
    }
}

// The item data of the boat now chosen, or 0 when there is none to claim: no loaded mission, a
// saved game or no selected item. Callers treat 0 as no boat.
int32_t MissionSelectionScreen::ChosenBoatData() const
{
    const int32_t index = drivables ? drivables->GetSelectedIndex() : -1;
    if (!g_selected || !g_selected->loaded || g_savedGame || index < 0 || static_cast<size_t>(index) >= g_selected->scenario->drivable.size())
        return 0;
    return drivables->GetItemData(index);
}

// Claims the boat shown, for a change of boat or class and for leaving by Cancel. Without a
// session or a chosen boat it does nothing.
void MissionSelectionScreen::ClaimChosenBoat()
{
    const MPSession* session = GetSession();
    const int32_t data = ChosenBoatData();
    if (!session || !data)
        return;
    // Another player's boat is theirs: the host would refuse it anyway.
    if (!MarkForDrivable(DrivableHull(data), 1, session->Players(), session->LocalPlayer()).selectable)
        return;
    // The whole item data is passed on, so the class chosen goes with the hull; Ok claims by hull
    // alone.
    ClaimSessionDrivable(data);
}

void MissionSelectionScreen::ShowDrivable()
{
    const int32_t i = drivables->GetSelectedIndex();
    // The index is checked against the mission as well as the box, since the two can differ while
    // no mission is loaded.
    if (g_selected && i >= 0 && static_cast<size_t>(i) < g_selected->scenario->drivable.size()) {
        const std::string text = DrivableDescription(*g_selected->scenario->drivable[static_cast<size_t>(i)]);
        SetDescription(subDescription, text.empty() ? SelectionText(1344) : text.c_str());
        ShowPlatform(i);
    }
}

int32_t MissionSelectionScreen::WMChar(int32_t code, int32_t)
{
    // Enter and Escape go through handleCommand like the buttons, so the steps for a session and
    // for a campaign are not skipped.
    if (code == 13)
        return handleCommand(kOk, 0);
    if (code == 27)
        return handleCommand(kCancel, 0);
    return 0;
}
