// The navigation screen's frame: corner pane states, border and buttons, hotkeys and the layout
// section of a saved game.
#include "Velmora/command/NavChartFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Pravel/Toolkit.h"
#include "Velmora/command/DLLHostWindow.h"
#include "Velmora/command/GameContainer.h"
#include "Velmora/command/MapMarks.h"
#include "Velmora/command/MapObjectList.h"
#include "Velmora/command/NavWindow.h"
#include "Velmora/command/NtdsMapView.h"
#include "Velmora/command/ReadoutPanel.h"
#include "Velmora/command/StationRouter.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/HotkeyTable.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/EntitySave.h"
#include "Velmora/simclient/SaveFields.h"
#include "Velmora/simclient/TacticalObject.h"
#include "stations/GameObjects.h"
#include "stations/StationPublic.h"
#include "simshared/motion/MemorySaveStream.h"
#include "platform/Text.h"

namespace {

// The frame made last. A frame clears this on destruction just if it is still the one held, so an
// older frame going away does not unset a newer one.
NavChartFrame* g_frame = nullptr;
NavPaneFactory g_paneFactory = nullptr;

// The order is fixed: DrawBorder and the constructor pick images by their index here, for example
// 8 for the close button while the pane is open and 11 for the same button pressed.
constexpr const char* kBorderNames[NavChartFrame::kBorderImages] = {
    "border_horz_btm.bmp",      "border_horz_top.bmp",      "border_vert_lft.bmp",      "border_vert_rt.bmp",
    "border_top_t.bmp",         "border_corner_ul.bmp",     "border_rt_t.bmp",          "border_corner_ll.bmp",
    "border_closeup_rel.bmp",   "border_closedn_rel.bmp",   "border_swap_rel.bmp",      "border_closeup_press.bmp",
    "border_closedn_press.bmp", "border_swap_press.bmp",    "border_close_disable.bmp", "border_swap_disable.bmp"};

bool NavOwnShipAlive()
{
    const OwnShipInterface* ship = CachedOwnShip();
    return ship && ship->DamagePercent < 100;
}

bool IdInRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

// Commands the chart window handles itself. DoCommand tests this list and the pane's before its
// own switch, so a number added here no longer reaches a case there.
bool IsWindowKeyCommand(int32_t id)
{
    return IdInRange(id, 1003, 1008) || IdInRange(id, 1021, 1024) || IdInRange(id, 1032, 1034) || id == 1036 ||
           IdInRange(id, 1040, 1042) || IdInRange(id, 1054, 1056) || IdInRange(id, 1058, 1084) || IdInRange(id, 1086, 1089) ||
           id == 1093 || id == 1094;
}

bool IsPaneKeyCommand(int32_t id) { return IdInRange(id, 1010, 1015) || IdInRange(id, 1025, 1028) || id == 1090; }

} // namespace

// Takes effect when a pane is next made; a pane that already exists is kept.
void SetNavPaneFactory(NavPaneFactory factory) { g_paneFactory = factory; }
NavChartFrame* GetNavChartFrame() { return g_frame; }

void ResetMapObjectSerial() { SetTacticalSerialCounter(0); }
// The counter holds the last serial used, while these two deal in the next one: a counter of 0
// reads as 1, and setting 1 stores 0. A saved value therefore comes back unchanged.
int32_t GetMapObjectSerial() { return TacticalSerialCounter() + 1; }
void SetMapObjectSerial(int32_t value) { SetTacticalSerialCounter(value - 1); }

// The pane takes 220 of every 640 pixels of frame width, is four fifths as high as wide, and sits
// at the display's right edge. For 1024 and 1024 the width is 352, the height 281 (281.6 cut off)
// and x is 672.
NavPaneGeometry ComputePaneGeometry(int32_t frameWidth, int32_t displayWidth)
{
    NavPaneGeometry g;
    g.width = static_cast<int32_t>(frameWidth / 640.0 * 220);
    g.height = static_cast<int32_t>((4.0 * g.width) * 0.2);
    g.x = displayWidth - g.width;
    return g;
}

// ---- Layout section ---------------------------------------------------------------------------

bool WriteNavLayout(SaveStreamInterface& stream, const NavLayout& layout, bool withMarkers)
{
    // The order and sizes of these fields are the saved format, so ReadNavLayout must change in
    // step: a 32-bit corner mode, two bytes, a marker, the readout byte, the filters, a marker.
    SaveOut out(stream);
    out.I32(layout.cornerMode);
    out.U8(layout.closed);
    out.U8(layout.viewMode);
    if (withMarkers)
        out.Marker();
    out.U8(layout.readoutShown);
    for (uint8_t f : layout.filters)
        out.U8(f);
    if (withMarkers)
        out.Marker();
    return out.ok;
}

bool ReadNavLayout(SaveStreamInterface& stream, NavLayout& layout, bool withMarkers)
{
    SaveIn in(stream);
    // Reads into a local copy, so a short or refused section leaves the caller's layout as it was.
    NavLayout read;
    read.cornerMode = in.I32();
    read.closed = in.U8();
    read.viewMode = in.U8();
    if (withMarkers)
        in.Marker();
    read.readoutShown = in.U8();
    for (uint8_t& f : read.filters)
        f = in.U8();
    if (withMarkers)
        in.Marker();
    // A corner mode or closed byte of another value would leave the screen in no state at all.
    if (!in.ok || read.cornerMode < 0 || read.cornerMode > 2 || read.closed > 1)
        return false;
    layout = read;
    return true;
}

namespace {
// A loaded game's section kept for the chart made next.
std::optional<NavChartSection> g_heldSection;
} // namespace

// ---- Frame ------------------------------------------------------------------------------------

NavChartFrame::NavChartFrame(BaseWindow* parentWindow, const char* windowName, int32_t px, int32_t py, int32_t pw, int32_t ph,
                             int32_t windowId)
    : BaseWindow(parentWindow, windowName, px, py, pw, ph, windowId)
{
    g_frame = this;
    // Without a graphics layer, or with one that reports no width, the frame's own width stands in
    // for the display's.
    displayWidth = layer ? layer->ScreenWidth() : pw;
    if (displayWidth <= 0)
        displayWidth = pw;
    geometry = ComputePaneGeometry(pw, displayWidth);
    if (layer) {
        // The scope covers the image loading, since the border bitmaps are looked up in the
        // station folder's "nav" archive.
        StationArchiveScope scope(GetStationFolder(), "nav");
        for (int32_t i = 0; i < kBorderImages; ++i)
            border[i] = LoadScaledBitmap(kBorderNames[i], -1);
    }
    // Without its images the border takes no room: the layout falls back to the bare corner.
    rightEdgeX = displayWidth - ImageWidth(6);
    bottomEdgeY = geometry.height - ImageHeight(6);
    closeX = displayWidth - ImageWidth(8);
    leftEdgeWidth = ImageWidth(2);
    bottomEdgeHeight = ImageHeight(0);
    closeWidth = ImageWidth(8);
    closeHeight = ImageHeight(8);
    navWindow = new NavWindow(this, "Chart", 0, 0, pw, ph, 28);
    AddChild(navWindow);
    // Closed is the state of a frame without a pane; MakePane changes it to normal when it
    // succeeds.
    cornerState = kClosed;
    savedState = 0;
    if (!g_gameConfig.GetDisable3D())
        MakePane();
    // A loaded game's section that found no chart.
    if (g_heldSection) {
        // Comes last because Apply works on the chart window and the pane, which must both exist
        // by now. The held section is used once and then dropped.
        Apply(*g_heldSection);
        g_heldSection.reset();
    }
}

NavChartFrame::~NavChartFrame()
{
    if (layer)
        for (GxImage3*& image : border) {
            layer->FreeImage(image);
            image = nullptr;
        }
    if (pane) {
        // Each window leaves the child list before it is deleted, so the list holds no pointer to
        // a freed window.
        RemoveChild(pane);
        delete pane;
    }
    if (navWindow) {
        RemoveChild(navWindow);
        delete navWindow;
    }
    if (g_frame == this)
        g_frame = nullptr;
}

// Does nothing when there is a pane already or no factory is set. A factory that returns null
// leaves the frame closed, as it was.
void NavChartFrame::MakePane()
{
    if (pane || !g_paneFactory)
        return;
    // The geometry is in display coordinates, and taking off the frame's x turns it into a
    // position inside the frame.
    pane = g_paneFactory(this, geometry.x - x, 0, geometry.width, geometry.height);
    if (!pane)
        return;
    AddChild(pane);
    cornerState = kNormal;
    savedState = 0;
}

int32_t NavChartFrame::ImageWidth(int32_t i) const { return border[i] ? border[i]->width : 0; }
int32_t NavChartFrame::ImageHeight(int32_t i) const { return border[i] ? border[i]->height : 0; }

// Exchanges the places of the pane and the chart. There are four cases, as the corner may be open
// or closed and either window may be the large one; when it is closed, the window that ends in the
// corner is concealed and the large one revealed. Without a pane just the layout flag is set.
void NavChartFrame::SwapWindows()
{
    if (!navWindow)
        return;
    const int32_t cx = geometry.x - x, cw = geometry.width, ch = geometry.height;
    // Takes both windows out and puts them back so that the one in the corner is the last child,
    // after the full-size one.
    auto readd = [&](bool paneFirst) {
        if (!pane)
            return;
        RemoveChild(pane);
        RemoveChild(navWindow);
        if (paneFirst) {
            AddChild(pane);
            AddChild(navWindow);
        } else {
            AddChild(navWindow);
            AddChild(pane);
        }
    };
    if (pane) {
        // From normal to swapped: the pane fills the frame and the chart shrinks into the corner.
        if (cornerState == kNormal) {
            pane->SetFullView(true);
            pane->ToggleInnerView(false);
            pane->MoveWindow(0, 0, w, h);
            pane->ToggleInnerView(false);
            navWindow->fullSize = 0;
            navWindow->MoveWindow(cx, 0, cw, ch);
            navWindow->SetSmallLayout(true);
            savedState = 1;
            readd(true);
        } else if (cornerState == kSwapped) {
            pane->SetFullView(false);
            pane->ToggleInnerView(false);
            pane->MoveWindow(cx, 0, cw, ch);
            pane->ToggleInnerView(false);
            navWindow->fullSize = 1;
            navWindow->MoveWindow(0, 0, w, h);
            navWindow->SetSmallLayout(false);
            savedState = 0;
            // Closed with the pane as the large window: the pane moves to the corner and is hidden
            // there, and the chart, hidden until now, fills the frame.
            readd(false);
        } else if (savedState == 1) {
            pane->SetFullView(false);
            pane->ToggleInnerView(true);
            pane->MoveWindow(cx, 0, cw, ch);
            pane->Conceal();
            navWindow->fullSize = 1;
            navWindow->MoveWindow(0, 0, w, h);
            navWindow->Reveal();
            navWindow->SetSmallLayout(false);
            savedState = 0;
            readd(false);
        } else {
            // Closed with the chart as the large window: the pane was hidden, so it is revealed at
            // full size while the chart goes into the corner and is concealed.
            pane->SetFullView(true);
            pane->MoveWindow(0, 0, w, h);
            pane->Reveal();
            pane->ToggleInnerView(true);
            navWindow->fullSize = 0;
            navWindow->MoveWindow(cx, 0, cw, ch);
            navWindow->Conceal();
            savedState = 1;
            readd(true);
        }
    }
    navWindow->layoutChanged = 1;
    // A closed corner stays closed after the swap; savedState alone remembers the new arrangement,
    // which ToggleCornerWindow restores on opening. This relies on savedState 0 and 1 being the
    // values of kNormal and kSwapped.
    cornerState = cornerState == kClosed ? kClosed : savedState;
}

// Hides or shows whichever window is in the corner and leaves the large one in place. Without a
// pane the state does not change.
void NavChartFrame::ToggleCornerWindow()
{
    if (!navWindow)
        return;
    if (pane) {
        if (cornerState == kNormal || cornerState == kSwapped) {
            // Remembers the arrangement before the state turns to closed, as it is the one sign of
            // which window to bring back.
            savedState = cornerState;
            if (cornerState == kNormal) {
                pane->ToggleInnerView(true);
                pane->Conceal();
            } else {
                navWindow->Conceal();
            }
            cornerState = kClosed;
        } else {
            // With 0 the pane was in the corner and returns; otherwise it was the chart, which
            // also gets its small layout again.
            if (savedState == 0) {
                pane->Reveal();
                pane->ToggleInnerView(true);
            } else {
                navWindow->Reveal();
                navWindow->SetSmallLayout(true);
            }
            cornerState = savedState;
        }
    }
    navWindow->layoutChanged = 1;
}

// Brings the pane in line with the 3D setting: removes it when 3D is off, makes it when 3D is on,
// and does nothing when they already agree.
void NavChartFrame::RebuildPane(bool reveal)
{
    const bool disabled = g_gameConfig.GetDisable3D();
    if (disabled && pane) {
        // The chart must be the large window before the pane goes, or it would be left at corner
        // size with nothing filling the frame.
        if (navWindow && navWindow->fullSize == 0)
            SwapWindows();
        // Closed through the normal path so that the pane is concealed before it is deleted.
        if (cornerState != kClosed)
            ToggleCornerWindow();
        RemoveChild(pane);
        delete pane;
        pane = nullptr;
        cornerState = kClosed;
        savedState = 0;
    } else if (!disabled && !pane) {
        MakePane();
        // A pane made while the frame is on show has missed the loading its siblings had, so it is
        // loaded and revealed here. loadMemObjects passes false because it loads the children
        // itself right afterwards.
        if (pane && reveal && !concealed) {
            pane->loadMemObjects();
            pane->Reveal();
        }
    }
}

// Returns 1 when the command is used up here and 0 when it is not; commands of the chart and the
// pane give back what that window answers.
int32_t NavChartFrame::DoCommand(int32_t command)
{
    const bool menu = navWindow && navWindow->MenuOpen();
    if (command == 1002) {
        TogglePause(false);
        return 1;
    }
    if (IsWindowKeyCommand(command))
        return navWindow ? navWindow->HandleKeyCommand(command) : 0;
    if (IsPaneKeyCommand(command)) {
        // With the menu open or no pane, the key is swallowed and does nothing.
        if (menu || !pane)
            return 1;
        return pane->HandleKeyCommand(command);
    }
    switch (command) {
    case 1018:
        if (!menu && navWindow) {
            MapObjectList* list = GetMapObjectList();
            // Goes to the next platform and shows it in the readout; when there is none to select,
            // the readout is emptied.
            if (list && list->SelectNext(MapObjectList::kPlatforms))
                navWindow->ShowInReadout(nullptr, false);
            else
                navWindow->ClearReadout();
        }
        return 1;
    case 1029:
        if (!menu) {
            ToggleCornerWindow();
            if (parent)
                parent->InvalidateThisWin();
        }
        return 1;
    case 1038:
        if (!menu && navWindow)
            navWindow->ToggleReadout();
        return 1;
    case 1039:
        if (!menu) {
            SwapWindows();
            if (parent)
                parent->InvalidateThisWin();
        }
        return 1;
    // Both close the menu but return 0, so the command still counts as not handled here.
    case 1052:
    case 1096:
        CloseMenu();
        return 0;
    default:
        break;
    }
    // These commands also return 0; an open menu is just closed on the way, and not once the boat
    // is lost.
    if (IdInRange(command, 1044, 1051) && NavOwnShipAlive() && menu)
        CloseMenu();
    return 0;
}

int32_t NavChartFrame::ForwardCommand(int32_t command, intptr_t value)
{
    return navWindow ? navWindow->handleCommand(command, value) : 0;
}

bool NavChartFrame::IsGamePaused() const { return IsPausedLocally(); }

// With pauseOnly a running game is paused but a paused one is not resumed. The result tells
// whether a request was made, and a container session refuses both ways.
bool NavChartFrame::TogglePause(bool pauseOnly)
{
    if (GetContainerSession())
        return false;
    const bool paused = IsPausedLocally();
    if (pauseOnly && paused)
        return false;
    RequestPause(!paused, nullptr);
    return true;
}

// Passes the pointer's screen position to the map as a mouse move, so that touching the screen's
// edge counts as touching the map's edge. It does nothing while a menu is open or the chart is
// hidden.
void NavChartFrame::EdgeScroll(int32_t px, int32_t py)
{
    if (!navWindow || navWindow->MenuOpen() || !navWindow->visible || navWindow->IsConcealed() || !navWindow->Map())
        return;
    const int32_t ew = layer ? layer->ScreenWidth() : w, eh = layer ? layer->ScreenHeight() : h;
    // Near the far edge the distance to the edge is kept, and anywhere between the edges the
    // window's middle is given. With a 1024 screen and a 1000 window, 2 stays 2, 1022 becomes 998
    // and 700 becomes 500.
    auto map = [](int32_t c, int32_t extent, int32_t windowExtent) {
        if (c <= 3)
            return c;
        if (c >= extent - 3)
            return c + (windowExtent - extent);
        return windowExtent / 2;
    };
    navWindow->Map()->WMMouseMove(map(px, ew, navWindow->w), map(py, eh, navWindow->h));
}

void NavChartFrame::CloseMenu()
{
    if (navWindow)
        navWindow->CloseMenu(true);
}

void NavChartFrame::CloseForMissionEnd()
{
    CloseMenu();
    if (navWindow)
        navWindow->CancelEdits();
}

// Works at most once per second of game time, however often it is called: times 12.1 and 12.9 both
// give second 12. While the clock stands still nothing is repeated; without a clock each call does
// the work.
void NavChartFrame::UpdateMapObjects()
{
    MapObjectList* list = GetMapObjectList();
    if (!list)
        return;
    if (const ClockChannel* clock = GameClockChannel()) {
        const int64_t second = static_cast<int64_t>(std::floor(clock->totalTime));
        if (second == objectsUpdatedSecond)
            return;
        objectsUpdatedSecond = second;
    }
    list->ForEach([](TacticalObject& o) {
        o.ExpireHitMark();
        // Deleted objects still have their hit mark expired, but just live platforms get a new
        // history entry.
        if (!o.IsDeleted() && MapObjectList::KindMatches(o.MapKind(), MapObjectList::kLivePlatforms))
            o.UpdateHistory();
    });
}

void NavChartFrame::ApplySettings()
{
    RebuildPane(true);
    if (navWindow)
        navWindow->RefreshAllied(true);
}

bool NavChartFrame::PointerInRect(int32_t left, int32_t top, int32_t right, int32_t bottom) const
{
    // Left and top belong to the rectangle, right and bottom do not, so the two buttons side by
    // side share no pixel.
    return pointerX >= left && pointerX < right && pointerY >= top && pointerY < bottom;
}

// Just notes which button went down; the action waits for OnButtonRelease. With a display of 1024
// and a button width of 20, close covers x 1004 to 1023 and swap 984 to 1003.
bool NavChartFrame::OnButtonPress()
{
    swapPressed = closePressed = 0;
    // No close image means no width, and then there are no buttons to hit.
    if (closeWidth <= 0)
        return false;
    if (PointerInRect(closeX, 0, displayWidth, closeHeight))
        closePressed = 1;
    else if (PointerInRect(closeX - closeWidth, 0, closeX, closeHeight))
        swapPressed = 1;
    else
        return false;
    InvalidateThisWin();
    return true;
}

// A button acts when the release is over the same one that was pressed. A release over a button
// counts as a hit even without its press, and the return value says so.
bool NavChartFrame::OnButtonRelease()
{
    bool hit = false;
    if (closeWidth > 0 && PointerInRect(closeX, 0, displayWidth, closeHeight)) {
        hit = true;
        if (closePressed) {
            InvalidateThisWin();
            // Cleared before the command runs, so the buttons are no longer marked as pressed
            // while the layout changes.
            swapPressed = closePressed = 0;
            DoCommand(1029);
        }
    } else if (closeWidth > 0 && PointerInRect(closeX - closeWidth, 0, closeX, closeHeight)) {
        hit = true;
        if (swapPressed) {
            InvalidateThisWin();
            swapPressed = closePressed = 0;
            DoCommand(1039);
        }
    }
    swapPressed = closePressed = 0;
    return hit;
}

// Moving off the buttons also cancels a press, so coming back and releasing does nothing.
bool NavChartFrame::IsOverButtons()
{
    if (closeWidth > 0 && PointerInRect(closeX - closeWidth, 0, displayWidth, closeHeight))
        return true;
    swapPressed = closePressed = 0;
    return false;
}

// ---- Drawing ----------------------------------------------------------------------------------

void NavChartFrame::TileAcross(GxImage3* target, GxImage3* image, int32_t x0, int32_t x1, int32_t ty)
{
    // A width of zero would keep the loop below from ever moving on.
    if (!image || image->width <= 0)
        return;
    // x1 is the last pixel to fill, and the last tile is cut to fit: from 0 to 99 with a 64 wide
    // image, the second tile at 64 is drawn 36 wide.
    for (int32_t px = x0; px <= x1; px += image->width)
        layer->DrawImage(image, 0, 0, std::min(image->width, x1 - px + 1), image->height, target, px, ty, false, 1.0f);
}

void NavChartFrame::TileDown(GxImage3* target, GxImage3* image, int32_t tx, int32_t y0, int32_t y1)
{
    if (!image || image->height <= 0)
        return;
    for (int32_t py = y0; py <= y1; py += image->height)
        layer->DrawImage(image, 0, 0, image->width, std::min(image->height, y1 - py + 1), target, tx, py, false, 1.0f);
}

void NavChartFrame::DrawOuterBorder(GxImage3* target, int32_t rightLimit, int32_t bottom)
{
    // The top edge starts to the right of the corner image and the left edge below it, so the
    // corner is not painted over.
    TileAcross(target, border[1], ImageWidth(5), rightLimit, 0);
    if (border[5])
        layer->DrawImageTo(border[5], 0, 0, target, 0, 0, false);
    TileDown(target, border[2], 0, ImageHeight(5), bottom);
    // The right edge begins under whatever takes the top right: the buttons when the corner is
    // closed, the whole pane when it is open.
    TileDown(target, border[3], rightEdgeX, cornerState == kClosed ? closeHeight : geometry.height, bottom);
}

// Draws the buttons and, unless buttonsOnly is set, the lines around the corner pane and the large
// window. Missing images are skipped one by one.
void NavChartFrame::DrawBorder(GxImage3* target, bool buttonsOnly)
{
    if (!layer || !target)
        return;
    const int32_t px = geometry.x;
    auto put = [&](int32_t i, int32_t dx, int32_t dy) {
        if (border[i])
            layer->DrawImageTo(border[i], 0, 0, target, dx, dy, false);
    };
    // The full-size window's bottom: the frame's, less the task bar that lies over it.
    const int32_t bottom = h - 1 - TaskBarHeight();
    if (cornerState != kClosed) {
        put(closePressed ? 11 : 8, closeX, 0);
        put(swapPressed ? 13 : 10, closeX - closeWidth, 0);
        if (buttonsOnly)
            return;
        put(7, px, bottomEdgeY);
        TileAcross(target, border[1], px + leftEdgeWidth, closeX - closeWidth - 1, 0);
        TileAcross(target, border[0], px + leftEdgeWidth, rightEdgeX, bottomEdgeY);
        TileDown(target, border[3], rightEdgeX, closeHeight, bottomEdgeY);
        TileDown(target, border[2], px, ImageHeight(4), bottomEdgeY);
        // The T-pieces go on after the lines so that they cover the places where the lines meet.
        put(6, rightEdgeX, bottomEdgeY);
        put(4, px, 0);
        DrawOuterBorder(target, px, bottom);
    } else {
        // Without a pane both buttons get their disabled images. With one, closed, the close
        // button shows the image for opening.
        put(!pane ? 14 : closePressed ? 12 : 9, closeX, 0);
        put(!pane ? 15 : swapPressed ? 13 : 10, closeX - closeWidth, 0);
        if (buttonsOnly)
            return;
        DrawOuterBorder(target, closeX - closeWidth - 1, bottom);
    }
}

int32_t NavChartFrame::DrawWindow(GxImage3* target)
{
    BaseWindow::DrawWindow(target);
    return 1;
}

void NavChartFrame::Draw(int32_t force)
{
    if (!visible)
        return;
    // The map repaints every frame, so the border and the task bar go over it every frame too.
    BaseWindow::Draw(1);
    (void)force;
    GxImage3* target = GetClippingImage();
    // The border belongs to the layout with the chart as the large window; while the pane fills
    // the frame it is not drawn here.
    if (navWindow && navWindow->fullSize)
        DrawBorder(target, false);
    if (auto* container = dynamic_cast<GameContainer*>(parent))
        container->DrawTaskBarOver();
    // Menus and dialogs above the chart paint again after it, in this same pass.
    InvalidateRootWindows();
}

// ---- Life and input ---------------------------------------------------------------------------

void NavChartFrame::loadMemObjects()
{
    // Done before the children are loaded, so that a pane made just now is loaded with them.
    RebuildPane(false);
    BaseWindow::loadMemObjects();
    for (size_t i = 0; i < children.Count(); ++i)
        children.At(i)->loadMemObjects();
    // Reported after the children have loaded, when the screen is ready for use.
    _Action action{};
    action.code = 9160;
    ReportUserActionToGoals(action);
}

void NavChartFrame::unloadMemObjects()
{
    // The reverse of loading: the children first, then the frame itself.
    for (size_t i = 0; i < children.Count(); ++i)
        children.At(i)->unloadMemObjects();
    BaseWindow::unloadMemObjects();
}

int32_t NavChartFrame::WMKeyDown(int32_t, intptr_t keyData)
{
    // A key with no command gives a negative number and is reported as not handled.
    const int32_t command = HotkeyCommandOf(keyData);
    return command < 0 ? 0 : DoCommand(command);
}

int32_t NavChartFrame::WMSysKeyDown(int32_t virtualKey, intptr_t keyData) { return WMKeyDown(virtualKey, keyData); }

int32_t NavChartFrame::WMKeyUp(int32_t, intptr_t keyData)
{
    // The container hands out its table as const, but following the Alt key changes the table's
    // state. The key is still reported as not handled.
    if (const HotkeyTable* hotkeys = ContainerHotkeys())
        const_cast<HotkeyTable*>(hotkeys)->TrackAltKey(keyData, false);
    return 0;
}

int32_t NavChartFrame::WMSysKeyUp(int32_t virtualKey, intptr_t keyData) { return WMKeyUp(virtualKey, keyData); }

void NavChartFrame::WMRButtonDown(int32_t px, int32_t py)
{
    if (!navWindow)
        return;
    // The menu opens where the pointer is (on the screen): the chart has not seen a pointer that
    // stayed over the frame.
    navWindow->menuX = px + x;
    navWindow->menuY = py + y;
    navWindow->OpenMenuAtSelection();
}

bool NavChartFrame::Save(SaveStreamInterface& stream, bool withMarkers) const
{
    NavLayout layout;
    const bool disabled = !pane;
    // A closed corner is saved as the arrangement it would open to, with the closed byte beside
    // it: swapped and closed gives mode 1 and closed 1. Without a pane the result is mode 0 and
    // closed.
    layout.cornerMode = disabled ? 0 : cornerState == kClosed ? savedState : cornerState;
    layout.closed = disabled || cornerState == kClosed ? 1 : 0;
    layout.viewMode = pane ? pane->GetViewMode() : 0;
    if (navWindow) {
        layout.readoutShown = navWindow->readoutShown;
        for (int i = 0; i < 4; ++i)
            layout.filters[i] = navWindow->allianceFilter[i];
        // The filters share one array: 0 to 3 are the alliances, 4 and 5 the symbols, 6 the route
        // layer. Apply reads them back by the same positions.
        layout.filters[4] = navWindow->symbolFilter[0];
        layout.filters[5] = navWindow->symbolFilter[1];
        layout.filters[6] = navWindow->routeLayer;
    }
    if (!WriteNavLayout(stream, layout, withMarkers))
        return false;
    // The map's own state follows just in the form with markers; a missing chart or map is not a
    // failure.
    return !withMarkers || !navWindow || !navWindow->Map() || navWindow->Map()->Save(stream);
}

// Reads the layout and nothing after it, so section.map stays empty and Apply leaves the map's
// view alone.
bool NavChartFrame::Load(SaveStreamInterface& stream, bool withMarkers)
{
    NavChartSection section;
    if (!ReadNavLayout(stream, section.layout, withMarkers))
        return false;
    Apply(section);
    return true;
}

// The corner calls toggle and do not set, so this expects the normal, open arrangement a new frame
// starts with.
void NavChartFrame::Apply(const NavChartSection& section)
{
    const NavLayout& layout = section.layout;
    if (pane && !g_gameConfig.GetDisable3D()) {
        // The swap comes before the closing, because ToggleCornerWindow stores the arrangement it
        // finds as the one to return to.
        if (layout.cornerMode == 1)
            SwapWindows();
        if (layout.closed)
            ToggleCornerWindow();
        pane->SetViewMode(layout.viewMode);
    }
    if (!navWindow)
        return;
    if (!layout.readoutShown && navWindow->readoutShown)
        navWindow->ToggleReadout();
    for (int i = 0; i < 4; ++i)
        navWindow->allianceFilter[i] = layout.filters[i];
    navWindow->symbolFilter[0] = layout.filters[4];
    navWindow->symbolFilter[1] = layout.filters[5];
    navWindow->routeLayer = layout.filters[6];
    bool anyRoute = false;
    if (MapObjectList* list = GetMapObjectList())
        list->ForEach([&](TacticalObject& o) { anyRoute = anyRoute || o.MapKind() == TacticalObject::kRouteWaypoint; });
    // The marks are exported after the filters are set, and just when the list holds at least one
    // route waypoint.
    if (anyRoute)
        navWindow->ExportRouteMarks(2);
    if (section.map && navWindow->Map()) {
        navWindow->Map()->ApplyViewState(*section.map);
        // The saved view stands: the chart does not centre itself on the boat as it opens.
        navWindow->KeepView();
    }
}

// Reads the layout and, if one follows, the map's state. The caller's section is replaced only
// when both have been read without an error.
bool ReadNavChartSection(MemorySaveStream& stream, NavChartSection& section)
{
    NavChartSection read;
    if (!ReadNavLayout(stream, read.layout, true))
        return false;
    // The map's part starts with four flags; a section without one ends at the saver's marker.
    const std::vector<uint8_t>& b = stream.Bytes();
    const size_t p = stream.Position();
    // The marker is compared low byte first, so bytes 34 12 read as 1234 in hex. At the end of the
    // stream or at a marker there is no map, and the position stays in front of the marker for the
    // next reader.
    if (p < b.size() && !(p + 2 <= b.size() && (b[p] | b[p + 1] << 8) == kSectionMarker)) {
        SaveIn in(stream);
        MapViewState map;
        if (!ReadMapViewState(in, map))
            return false;
        read.map = std::move(map);
    }
    section = std::move(read);
    return true;
}

// Replaces a section already held. The next NavChartFrame made applies it and drops it.
void HoldNavChartSection(NavChartSection section) { g_heldSection = std::move(section); }
void ForgetHeldNavChartSection() { g_heldSection.reset(); }

// Used for saving when no chart exists: the section held from a loaded game is written back, so
// its layout and map are not lost if the chart was not opened in between. With none held, the
// default layout is written without a map.
bool WriteNavChartSectionWithoutChart(SaveStreamInterface& stream)
{
    if (!g_heldSection)
        return WriteNavLayout(stream, NavLayout{}, true);
    if (!WriteNavLayout(stream, g_heldSection->layout, true))
        return false;
    if (!g_heldSection->map)
        return true;
    SaveOut out(stream);
    WriteMapViewState(out, *g_heldSection->map);
    return out.ok;
}

// ---- Report -----------------------------------------------------------------------------------

void PrintNavReport(double gameTime)
{
    NavChartFrame* frame = GetNavChartFrame();
    GameContainer* container = GetGameContainer();
    // Nothing is printed unless the frame is visible and, where there is a container, the
    // navigation screen is the current one.
    if (!frame || !frame->visible || (container && container->CurrentCommandScreen() != GameContainer::kNavScreen))
        return;
    std::printf("navreport %.1f\n", gameTime);
    if (MapObjectList* list = GetMapObjectList())
        list->ForEach([](TacticalObject& o) {
            // Objects not on the map are left out together with their mark line.
            if (!o.OnMap())
                return;
            std::printf("navobj %d %d %d %d %d \"%s\"\n", o.Serial(), o.MapKind(), o.SymbolX(), o.SymbolY(), o.Selected() ? 1 : 0,
                        o.GetLabel());
            // A mark's ring radius (metres) and text, as its edit shows them.
            if (auto* text = dynamic_cast<TextMark*>(&o))
                std::printf("mark %d %d 0.0 \"%s\"\n", o.Serial(), o.MapKind(), platform::PrintableName(text->Text()).c_str());
            else if (auto* ring = dynamic_cast<RangeRingMark*>(&o))
                std::printf("mark %d %d %.1f \"%s\"\n", o.Serial(), o.MapKind(), ring->RadiusMetres(), platform::PrintableName(ring->Name()).c_str());
            else if (dynamic_cast<RouteMark*>(&o))
                std::printf("mark %d %d 0.0 \"\"\n", o.Serial(), o.MapKind());
        });
    // The mission's own lines and texts as the chart shows them.
    if (NavWindow* nav = frame->Window(); nav && nav->Map()) {
        std::vector<GxRect> lines;
        std::vector<NtdsMapView::OverlayText> texts;
        nav->Map()->MissionOverlaysInView(&lines, &texts);
        for (const GxRect& l : lines)
            std::printf("navline %d %d %d %d\n", l.left, l.top, l.right, l.bottom);
        for (const NtdsMapView::OverlayText& t : texts)
            std::printf("navtext %d %d \"%s\"\n", t.x, t.y, platform::PrintableName(t.text->text).c_str());
    }
    if (NavWindow* nav = frame->Window(); nav && nav->Readout()) {
        ReadoutPanel* panel = nav->Readout();
        for (int32_t line = 0; line <= panel->LastLine(); ++line) {
            const ReadoutRow* row = panel->Row(line);
            // Empty rows are skipped but keep their number, so the printed line numbers can have
            // gaps.
            if (!row || row->count == 0)
                continue;
            std::printf("readout %d", line);
            for (int32_t i = 0; i < row->count; ++i)
                std::printf(" \"%s\"", row->text[i]);
            std::printf("\n");
        }
    }
    // Flushed so that a program reading the output through a pipe gets the whole report at once.
    std::fflush(stdout);
}
