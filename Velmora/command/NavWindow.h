// The navigation window ("Chart"): the NTDS tactical map filling the navigation screen, the data
// read-out in its corner and the pop-up menus that order course, speed and depth, classify
// contacts and switch the map's filters. Every menu item and navigation hotkey ends in its
// command handler.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Pravel/BaseWindow.h"
#include "Pravel/MapGrid.h"
#include "Pravel/MenuPopUp.h"
#include "stations/GameObjects.h"

class Font;
class NavWindow;
struct EntityRecord;
struct OrderRegistration;
class NtdsMapView;
class PlatformLists;
class ReadoutPanel;
class SolutionChartTerrain;
class TacticalObject;

// A pop-up menu of the navigation window; its chosen items go to the window's handler.
class NavPopupMenu : public MenuPopUp {
public:
    NavPopupMenu(NavWindow* owner, const char* name, int32_t id, int32_t x, int32_t y, TacticalObject* subject);
    NavWindow* nav = nullptr;
    TacticalObject* subject = nullptr;
};

// The route as the ship-control station receives it (message 13765): copies of the marks' serials
// and positions, so a mark removed later cannot leave the station a dangling entry. The record
// the station reads points into the copies.
struct RouteExportList {
    std::vector<RouteWaypoint> marks;
    RouteRecord record{};
};

// Preset depths of the own-ship menu: imperial feet, metric metres.
int32_t PresetDepth(int32_t command, bool metric);
// The speed order of menu item 8033-8042 (8033 sends 13744 down to 8042 13735).
int32_t SpeedOrderOf(int32_t item);
// The menu label of a text with the key bound to a hotkey command after a tab jump.
std::string NavMenuLabel(int32_t textId, int32_t hotkeyCommand);

// What the engage-with and special-operation entries are told of their target: a contact (kind 1,
// or 5 once its plotted position is gone, with its solution's six values) or a true platform
// (kind 2, with its type's category text). Other map objects give none.
constexpr size_t kNavTargetRecordSize = 152;
bool MakeNavTargetRecord(TacticalObject& object, uint8_t (&out)[kNavTargetRecordSize]);
// The text id of a platform type's category: submarines, surface ships, aircraft, else "unknown".
int32_t PlatformCategoryTextId(int32_t type);
// Whether the trail toggle is offered for an object: a live one that is not a fixed platform
// seen in the truth view (one whose type has no speed).
bool OffersTrailToggle(TacticalObject& object);
// The database record whose reference book entry belongs to a map object: a platform's own, or
// the one a contact is classified as; null without one.
const EntityRecord* ReferenceRecordOf(TacticalObject& object);
// Opens the reference book at a record's entry, to return to the game container; false when the
// book cannot open. Set by the front end, which owns the book.
using NavReferenceOpener = std::function<bool(const EntityRecord& record)>;
void SetNavReferenceOpener(NavReferenceOpener opener);

class NavWindow : public BaseWindow {
public:
    static constexpr int32_t kRefreshTimer = 250, kHoverTimer = 100;

    NavWindow(BaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t w, int32_t h, int32_t id);
    ~NavWindow() override;
    // The chart keeps the view a saved game gave it rather than opening on the boat.
    void KeepView() { centred = true; }

    void Draw(int32_t force) override;
    void loadMemObjects() override;
    void unloadMemObjects() override;
    void WMTimer(TimerEvent* event, uintptr_t userData) override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    void WMLButtonUp(int32_t x, int32_t y) override;
    void WMMouseMove(int32_t x, int32_t y) override;
    void WMRButtonDown(int32_t x, int32_t y) override;
    void WMRButtonUp(int32_t x, int32_t y) override;
    int32_t handleCommand(int32_t command, intptr_t value) override;
    void MoveWindow(int32_t x, int32_t y, int32_t w, int32_t h) override;

    void ShowInReadout(TacticalObject* object, bool force);
    void ClearReadout();
    int32_t HandleKeyCommand(int32_t command);
    void OpenMenuAtSelection();
    void Redraw();
    // Cancels the classify dialog, then the mark's edit.
    void CancelEdits();
    // The small layout while the window sits in the corner: no read-out, no map info lines.
    void SetSmallLayout(bool on);
    void ToggleReadout();

    // Menus.
    void OwnShipMenu();
    void ContactMenu(TacticalObject* object);
    void MapMenu();
    void CloseMenu(bool destroy);
    bool MenuOpen() const { return openMenu != nullptr; }
    NavPopupMenu* OpenMenu() const { return openMenu; }
    // Where menus open: the pointer, or a point set by the caller.
    int32_t menuX = 0, menuY = 0;

    // Orders through the stations.
    void SendStationCommand(int32_t stationId, int32_t command, int32_t value);
    void OrderHelm(int32_t course);
    void ExportRouteMarks(int32_t mode);
    void DeleteRouteMarks();
    const RouteExportList* RouteExport() const { return routeExport.get(); }
    int32_t LastExportMode() const { return lastExportMode; }
    // The target record the last engage-with or special-operation entry was run for.
    const uint8_t* OfferedTarget() const { return offeredTarget; }
    void OnTacticalObjectRemoved(TacticalObject* object);
    // The classify dialog over a contact (menu item 8023); closed unwritten when the contact goes
    // or the mission ends.
    void ClassifyContact(TacticalObject* object);
    void CancelClassify();
    // The dialog over the contact of a serial; 0 takes the selected contact, else the first.
    void ClassifyBySerial(int32_t serial);
    // Made at the first use: the database is the mission's, loaded after the window exists.
    PlatformLists& Platforms();
    // A mark about to be destroyed: no menu, tool or read-out keeps it.
    void OnMarkRemoved(TacticalObject& mark);
    void RefreshTruth(bool toggle);
    void RefreshAllied(bool toggle);

    // The object under the pointer passing every filter, when the pointer is free.
    TacticalObject* ObjectUnderPointer();
    bool IsPointerFree();
    NtdsMapView* Map() const { return map; }
    ReadoutPanel* Readout() const { return readout; }

    // Whether the filter switches hide the object from a test of that filter kind (10: platforms,
    // by the alliance switches and the surface and subsurface switches).
    bool FilterHides(int32_t filterKind, TacticalObject& object) const;

    uint8_t rightDownOnObject = 0, fullSize = 1, readoutShown = 1;
    uint8_t allianceFilter[4] = {}, symbolFilter[2] = {}, routeLayer = 0, hideDead = 0, layoutChanged = 0;

private:
    NavPopupMenu* NewMenu(const char* name, bool root, TacticalObject* subject);
    void ShowMenu(NavPopupMenu* root);
    bool OwnShipAlive() const;
    // An engage-with or special-operation entry: told of the data object, or of a point the
    // map's attack-point tool asks for.
    void RunTargetEntry(const OrderRegistration& entry, int32_t id, TacticalObject* data);

    ReadoutPanel* readout = nullptr;
    NtdsMapView* map = nullptr;
    std::unique_ptr<MapGrid> grid;
    std::unique_ptr<SolutionChartTerrain> terrain;
    TimerEvent* refreshTimer = nullptr;
    TimerEvent* hoverTimer = nullptr;
    GxImage3* menuImage = nullptr;
    Font* menuFont = nullptr;
    NavPopupMenu* openMenu = nullptr;
    std::unique_ptr<RouteExportList> routeExport;
    std::unique_ptr<PlatformLists> platformLists;
    int32_t lastExportMode = 0;
    uint8_t offeredTarget[kNavTargetRecordSize] = {};
    const void* builtObjects = nullptr;
    const void* builtTerrain = nullptr;
    bool centred = false;
};

NavWindow* GetNavWindow();
// Where the window's station orders go: null sends them to the station windows; tests record.
void SetNavStationSender(std::function<void(int32_t station, int32_t command, intptr_t value)> sender);
