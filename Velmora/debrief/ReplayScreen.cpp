// The debrief's replay pane.
#include "Velmora/debrief/ReplayScreen.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "Pravel/BButton.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/StaticText.h"
#include "Pravel/Toolkit.h"
#include "Velmora/command/WidgetFactory.h"
#include "Velmora/debrief/ReplayMapView.h"
#include "Velmora/debrief/ReplayWorld.h"
#include "Velmora/debrief/SaveReplayDialog.h"
#include "Velmora/graphics/GxLayer3Base.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/HotkeyTable.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/shell/MainWindow.h"
#include "Velmora/shell/TextLookup.h"
#include "Velmora/simclient/SolutionChartTerrain.h"
#include "Velmora/simclient/SolutionManager.h"
#include "dibutils/GxServices.h"
#include "platform/Clock.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/window/WindowMessages.h"

namespace {

constexpr uintptr_t kClockTimer = 2030;
// Sets only how often the pane wakes. Tick measures the real time that has passed, so a late timer
// loses no replay time.
constexpr uint32_t kClockInterval = 250;
constexpr uint32_t kFrameColour = 0x00FF00, kReadoutFrameColour = 0x7C8C9C;

// A text that is not found becomes an empty string, so the callers can hand the result on without
// a null check.
const char* PaneText(int32_t id)
{
    const char* t = GetText(id);
    return t ? t : "";
}

// The pane's art lies in the interface folder's archive "debrief"; what was selected comes back.
class DebriefArchiveScope {
public:
    // Without a layer or an archive reader the scope does nothing, and the destructor sees the
    // same null and pops nothing.
    explicit DebriefArchiveScope(GxLayer3Base* layer) : m_archive(layer ? layer->Services().archive : nullptr)
    {
        if (!m_archive)
            return;
        const InstallFolders& f = GetInstallFolders();
        // When the install folders name no interface folder, the one under the root is used.
        const std::string folder = f.interface.empty() ? platform::JoinPath(f.root, "interface") : f.interface;
        m_archive->PushArchiveDirectory();
        m_archive->PushArchive();
        m_archive->SetArchiveDirectory(folder.c_str());
        m_archive->SelectArchive("debrief");
    }
    ~DebriefArchiveScope()
    {
        // Popped in the reverse order of the pushes.
        if (m_archive) {
            m_archive->PopArchive();
            m_archive->PopArchiveDirectory();
        }
    }
    // A copy would pop the same selection a second time.
    DebriefArchiveScope(const DebriefArchiveScope&) = delete;
    DebriefArchiveScope& operator=(const DebriefArchiveScope&) = delete;

private:
    GxArchiveReader* m_archive;
};

} // namespace

ReplayScreen::ReplayScreen(BaseWindow* parent, const char* windowName, int32_t px, int32_t py, int32_t pw, int32_t ph, int32_t scale)
    : BaseWindow(parent, windowName, px, py, pw, ph, 0), m_scale(scale)
{
    // The base class was given the design's numbers; here they are replaced by screen pixels. The
    // parent's position is added after scaling, because it is not part of the pane's design
    // coordinates and must not be scaled with them.
    if (scale && parent) {
        int32_t sx = px, sy = py, sw = pw, sh = ph;
        ScaleToScreen(&sx, &sy, nullptr);
        ScaleToScreen(&sw, &sh, nullptr);
        x = sx + parent->x;
        y = sy + parent->y;
        w = sw;
        h = sh;
    }
    scaled = 1;
    SetBitmapName("replay_bkgnd.bmp");
}

ReplayScreen::~ReplayScreen()
{
    // The timer is stopped first, so it cannot call into a pane that is being taken down. The
    // world, grid and terrain are unique_ptr members and die only after this body, so the raw
    // pointers the chart holds stay good until the chart is deleted.
    if (m_clockTimer)
        StopTimer(m_clockTimer);
    delete m_group;
    // The chart goes before the terrain it reads.
    if (m_map) {
        RemoveChild(m_map);
        delete m_map;
    }
}

// Runs once, at the first showing, with the pane's archive selected by loadMemObjects. A replay
// that cannot be read or opened is no reason to stop: the chart and controls are built all the
// same, with a null world.
void ReplayScreen::Build()
{
    m_built = true;
    const InstallFolders& folders = GetInstallFolders();
    if (replayPath.empty())
        replayPath = platform::JoinPath(folders.root, "replay.dat");
    if (worldFolder.empty())
        worldFolder = platform::JoinPath(folders.disc, "world");
    std::vector<uint8_t> bytes;
    std::string why;
    // The world is opened in a local and moved to the member only on success, so a non-null
    // m_world always means an opened replay.
    auto world = std::make_unique<ReplayWorld>();
    if (!platform::ReadWholeFile(replayPath, bytes, replay::kMaxFileBytes))
        DebugPrint("Replay: %s cannot be read\n", replayPath.c_str());
    else if (!world->Open(std::move(bytes), &why))
        DebugPrint("Replay: %s: %s\n", replayPath.c_str(), why.c_str());
    else
        m_world = std::move(world);
    if (m_world) {
        // The start is rounded down to the full hour, and report times count from there: a start
        // at 37530 s (10:25:30) gives 36000.
        m_hour = std::floor(m_world->Player().Start() / 3600) * 3600;
        replay::Header header;
        const auto& b = m_world->Player().Bytes();
        if (replay::ReadHeader(b.data(), b.size(), header)) {
            // The mission's area; a mission on open sea gets its area's grid all the same.
            m_area = std::make_unique<SolutionManager>(worldFolder);
            // The names in the header are tried first, and only if that fails is the area loaded
            // without them. If both fail, or the area has no elevation grid, m_grid and m_terrain
            // stay null and the chart is made without them.
            if (m_area->LoadAreaWithDefaults(header.latitude, header.longitude, 2, 7, header.month, header.gridName, header.terrainName) ||
                m_area->LoadAreaWithDefaults(header.latitude, header.longitude, 2, 7, header.month, "", "")) {
                if (const DemGrid* dem = m_area->GetElevationGrid()) {
                    m_grid = std::make_unique<MapGrid>(MapGridFromDem(*dem));
                    m_terrain = std::make_unique<SolutionChartTerrain>(*m_area);
                }
            }
        }
    }
    m_map = new ReplayMapView(this, kMap, 20, 10, 480, 340, m_grid.get(), m_terrain.get(), m_world.get(), Shell().smallFont);
    AddChild(m_map);
    m_map->AttachTerrainOverlays();
    m_map->SetShading(9, 18, 18, 18);
    m_map->SetSampleStep(1);
    m_map->FitToReplay();
    // The report runs after the objects are drawn, when the chart's list holds this frame.
    // Capturing this is sound because the destructor deletes the chart before the pane is gone.
    m_map->afterDraw = [this] { Report(); };
    BuildControls();
    // Takes the option's value over whatever was set on the pane before the first showing.
    reportEvery = Shell().options.replayReportEvery;
    // The first report is due at the next whole multiple after the current clock, never at the
    // clock itself. At 1530 s past the hour with a report every 60 s: floor(25.5) + 1 = 26, so
    // 1560.
    if (m_world && reportEvery > 0)
        m_nextReport = (std::floor((m_world->Player().Clock() - m_hour) / reportEvery) + 1) * reportEvery;
}

void ReplayScreen::BuildControls()
{
    const struct {
        int32_t id, x, y;
        const char* bitmap;
    } kButtons[8] = {
        {kStop, 220, 375, "MSDEBRIEFstop_x220y375.bmp"},         {kPlay, 260, 375, "MSDEBRIEFplay_x260y375.bmp"},
        {kForward, 300, 375, "MSDEBRIEFfwd_x300y375.bmp"},       {kBack, 180, 375, "MSDEBRIEFrew_x180y375.bmp"},
        {kRestart, 140, 375, "MSDEBRIEFfrew_x140y375.bmp"},      {kStep, 340, 375, "MSDEBRIEFffwd_x340y375.bmp"},
        {kFaster, 140, 405, "MSDEBRIEFtimeup_x140y405.bmp"},     {kSlower, 140, 420, "MSDEBRIEFtimedn_x140y420.bmp"},
    };
    for (int i = 0; i < 8; ++i) {
        WidgetDefinition& d = m_definitions[i];
        d = WidgetDefinition{};
        d.id = kButtons[i].id;
        d.x = kButtons[i].x;
        d.y = kButtons[i].y;
        d.height = 2;
        d.style = kButtons[i].id == kPlay ? 1 : 0;
        d.text = kButtons[i].bitmap;
        d.type = 5;
    }
    CreateWidgetsFromDefinitions(this, m_definitions, 8, nullptr);
    // Forward and back repeat while held down. A button that was not created, or is of another
    // type, is passed over.
    for (int32_t id : {kForward, kBack})
        if (auto* b = dynamic_cast<SimpleButton*>(FindChildById(id)))
            b->SetAutoRepeat(250, 50);
    // The order of adding gives the group's indices: 0 stop, 1 play, then forward, back, restart
    // and step. loadMemObjects, DrawWindow and the step command rely on 0 and 1, so a new button
    // belongs at the end.
    m_group = new RadioGroup(6, 1);
    for (int32_t id : {kStop, kPlay, kForward, kBack, kRestart, kStep})
        if (auto* b = dynamic_cast<BButton*>(FindChildById(id)))
            m_group->Add(b);
    const auto text = [&](int32_t id, int32_t tx, int32_t ty, const char* value, int32_t alignment) {
        auto* t = new StaticText(this, id, tx, ty, value, GetDefaultFont(), nullptr, 0, 0, alignment);
        t->textColour = 0xFFFFFF;
        return t;
    };
    // These two are kept because their text changes later; the plain labels are not.
    m_rateText = text(kRateText, 180, 411, "1x", StaticText::kAlignCentre);
    m_clockText = text(kClockText, 240, 411, "00:00:00", StaticText::kAlignCentre);
    text(0, 340, 411, PaneText(1384), 0);
    auto* truth = new SimpleButton(this, kTruthBox, 315, 410, "check.bmp", 2, SimpleButton::kToggle);
    truth->SetCursorBitmap("hand.bmp");
    // Looked up only while the controls are built, so a later change of the setting does not touch
    // a pane already shown once.
    if (g_config.SaveReplay) {
        text(0, 78, 374, PaneText(1385), StaticText::kAlignCentre);
        new SimpleButton(this, kSaveButton, 61, 392, "savebtn.bmp", 2, SimpleButton::kPush);
    }
}

void ReplayScreen::loadMemObjects()
{
    if (m_clockTimer)
        StopTimer(m_clockTimer);
    m_clockTimer = StartTimer(kClockTimer, kClockInterval);
    // Restarting the count here keeps the time the pane was hidden out of the replay.
    m_lastTick = platform::Milliseconds();
    {
        // The scope covers both Build and the base class's loading, so the art of either is looked
        // up in the pane's archive.
        DebriefArchiveScope art(layer);
        if (!m_built)
            Build();
        BaseWindow::loadMemObjects();
    }
    if (m_group)
        m_group->SelectIndex(0);
}

void ReplayScreen::unloadMemObjects()
{
    if (m_clockTimer)
        StopTimer(m_clockTimer);
    // Cleared so that neither the destructor nor the next showing stops the same timer twice.
    m_clockTimer = nullptr;
    if (m_world)
        m_world->Command(replay::Player::kStop);
    BaseWindow::unloadMemObjects();
}

void ReplayScreen::Tick()
{
    const int64_t now = platform::Milliseconds();
    // A negative last tick means there is none yet, and no time is counted. For a 250 ms gap the
    // world advances 0.25 s; a clock that stood still or went back advances nothing.
    const int64_t elapsed = m_lastTick < 0 ? 0 : now - m_lastTick;
    m_lastTick = now;
    if (m_world && elapsed > 0)
        m_world->Advance(elapsed / 1000.0);
}

void ReplayScreen::WMTimer(TimerEvent*, uintptr_t)
{
    // The replay moves before the repaint is asked for, so the next frame shows the new time.
    Tick();
    InvalidateTree();
    // A due report reads the chart as the next frame draws it.
    if (reportEvery > 0 && m_world && m_world->Player().Clock() - m_hour >= m_nextReport)
        AskForFrame();
}

int32_t ReplayScreen::DrawWindow(GxImage3* target)
{
    const double t = m_world ? m_world->Player().Clock() : 0;
    // Set before the base class draws, so the children appear with this frame's values.
    if (m_clockText)
        m_clockText->SetText(ReplayClockText(t).c_str());
    const bool playing = m_world && m_world->Player().Playing();
    // Stop and play follow what the player really does, for instance when it stops by itself.
    // Indices 2 to 5 are left alone, so a pressed forward or back button keeps its look.
    if (m_group && m_group->GetSelectedIndex() < 2)
        m_group->SelectIndex(playing ? 1 : 0);
    BaseWindow::DrawWindow(target);
    if (!layer)
        return 1;
    const int32_t screenWidth = layer->ScreenWidth();
    // Scales the frames from the 800-wide design, both axes by the screen's width: on 1024 pixels
    // 17 becomes 17 x 1024 / 800 = 21, rounded down. The product is taken in 64 bits so it cannot
    // overflow.
    const auto k = [&](int32_t v) { return static_cast<int32_t>(static_cast<int64_t>(v) * screenWidth / 800); };
    layer->PushDrawState();
    layer->SetPenWidth(1);
    layer->SetColor(kFrameColour);
    layer->DrawRectangle(target, k(17), k(7), k(502), k(352));
    layer->SetColor(kReadoutFrameColour);
    layer->DrawRectangle(target, k(160), k(405), k(195), k(434));
    layer->DrawRectangle(target, k(195), k(405), k(285), k(434));
    layer->PopDrawState();
    return 1;
}

int32_t ReplayScreen::handleCommand(int32_t id, intptr_t value)
{
    // Without a replay the command is dropped, yet each button still answers 1, since the click
    // was handled.
    const auto command = [&](replay::Player::Command c) {
        if (m_world)
            m_world->Command(c);
    };
    switch (id) {
    case kStop: command(replay::Player::kStop); return 1;
    case kPlay: command(replay::Player::kPlay); return 1;
    case kForward: command(replay::Player::kBurst); return 1;
    case kBack: command(replay::Player::kBack); InvalidateTree(); return 1;
    case kRestart:
        command(replay::Player::kRestart);
        if (m_map)
            m_map->Redraw();
        return 1;
    case kStep:
        command(replay::Player::kStep);
        // Pressing step selected its own button; a step leaves the replay stopped, so stop is
        // shown instead.
        if (m_group)
            m_group->SelectIndex(0);
        if (m_map)
            m_map->Redraw();
        return 1;
    case kFaster:
    case kSlower: {
        command(id == kFaster ? replay::Player::kFaster : replay::Player::kSlower);
        char rate[16];
        // The rate is read back from the player after the command, so a press at either limit
        // shows the rate that holds. Sixteen bytes fit any 32-bit number with its "x".
        std::snprintf(rate, sizeof rate, "%dx", m_world ? m_world->Player().Rate() : 1);
        if (m_rateText)
            m_rateText->SetText(rate);
        InvalidateWin(this);
        return 1;
    }
    case kTruthBox:
        if (m_map) {
            m_map->showTruth = !m_map->showTruth;
            m_map->Redraw();
        }
        return 1;
    case kSaveButton: SaveCopy(); return 1;
    default: return BaseWindow::handleCommand(id, value) ? 1 : 0;
    }
}

int32_t ReplayScreen::PassToMap(int32_t command) { return m_map ? m_map->DoCommand(command) : 0; }

int32_t ReplayScreen::KeyToMap(int32_t, intptr_t keyData, bool down)
{
    // The binding is looked up from the key data and the direction alone; the virtual key is not
    // used. 0 tells the caller that the key was not taken: no table, no binding or no chart.
    HotkeyTable* table = Shell().hotkeys;
    if (!table)
        return 0;
    const int32_t command = table->BoundCommand(keyData, down);
    return command ? PassToMap(command) : 0;
}

int32_t ReplayScreen::WMKeyDown(int32_t virtualKey, intptr_t keyData) { return KeyToMap(virtualKey, keyData, true); }
int32_t ReplayScreen::WMSysKeyDown(int32_t virtualKey, intptr_t keyData) { return KeyToMap(virtualKey, keyData, true); }
int32_t ReplayScreen::WMKeyUp(int32_t virtualKey, intptr_t keyData) { return KeyToMap(virtualKey, keyData, false); }
int32_t ReplayScreen::WMSysKeyUp(int32_t virtualKey, intptr_t keyData) { return KeyToMap(virtualKey, keyData, false); }

// Reads the file from disk again instead of taking the world's bytes, so a replay that could be
// read but not opened can still be copied.
bool ReplayScreen::CopyReplay(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (replayPath.empty() || !platform::ReadWholeFile(replayPath, bytes, replay::kMaxFileBytes))
        return false;
    return platform::WriteWholeFileAtomic(path, bytes.data(), bytes.size());
}

void ReplayScreen::SaveCopy()
{
    // The state is remembered so that only a replay that was playing goes on after the dialog.
    const bool wasPlaying = m_world && m_world->Player().Playing();
    if (wasPlaying)
        m_world->Command(replay::Player::kStop);
    std::string path;
    bool chosen = false;
    if (chooseCopyPath) {
        chosen = chooseCopyPath(&path);
    } else {
        const std::string folder = GetInstallFolders().root;
        SaveReplayDialog dialog(this, folder);
        // Cancelling or leaving the name empty counts as no choice: nothing is copied and no
        // message appears.
        chosen = dialog.DoModal() == kDialogOK && !dialog.fileName.empty();
        if (chosen)
            path = platform::JoinPath(folder, dialog.fileName);
    }
    // A copy that fails says so; the safe writer never leaves half a file under the name.
    if (chosen && !CopyReplay(path))
        ShowMessageBox(PaneText(1280), PaneText(1276), platform::MB_OK);
    if (wasPlaying)
        m_world->Command(replay::Player::kPlay);
    // The dialog's time is not the replay's.
    m_lastTick = platform::Milliseconds();
}

void ReplayScreen::Report()
{
    if (reportEvery <= 0 || !m_world || !m_map)
        return;
    const double t = m_world->Player().Clock() - m_hour;
    if (t < m_nextReport)
        return;
    std::string clock = ReplayClockText(m_world->Player().Clock());
    // The read-out's text has a space at each end: " 10:01:40 " becomes "10:01:40".
    clock = clock.substr(1, clock.size() - 2);
    std::printf("replay %.3f \"%s\"\n", t, clock.c_str());
    // Adding the chart's own position turns its view pixels into the coordinates the chart is
    // placed in.
    for (const ReplayMapView::Drawn& d : m_map->LastDrawn())
        std::printf("replayobj %d %d %d %d \"%s\"\n", d.id, d.kind, m_map->x + d.x, m_map->y + d.y, platform::PrintableName(d.name).c_str());
    std::fflush(stdout);
    // Due times that were jumped over are dropped. With a report every 10 s, one due at 10 and the
    // clock at 35, this frame reports once and the next is due at 40.
    while (m_nextReport <= t)
        m_nextReport += reportEvery;
}
