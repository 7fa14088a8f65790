// The navigation window's pop-up menus and the command handler every item and navigation hotkey
// ends in: orders to the ship-control and mast stations, classification, filters and map tools.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "Pravel/Font.h"
#include "Pravel/ScreenSize.h"
#include "Velmora/command/ClassifyDialog.h"
#include "Velmora/command/MarkEditDialog.h"
#include "Velmora/command/DLLHostWindow.h"
#include "Velmora/command/GameContainer.h"
#include "Velmora/command/HostServices.h"
#include "Velmora/command/MapObjectList.h"
#include "Velmora/command/NavWindow.h"
#include "Velmora/command/NtdsMapView.h"
#include "Velmora/command/ReadoutPanel.h"
#include "Velmora/command/StationRouter.h"
#include "Velmora/command/WidgetFactory.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/HotkeyTable.h"
#include "Velmora/shell/ScreenTable.h"
#include "Velmora/shell/TextLookup.h"
#include "Velmora/simclient/ContactTrack.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/OwnShip.h"
#include "simshared/GameDatabaseRecords.h"
#include "stations/GameObjects.h"

namespace {

// Builds the navigation window's pop-up menus and turns a chosen command number into its effect.
// OwnShipMenu, ContactMenu and MapMenu first close the old menu, then build a tree of items and
// give its root to ShowMenu. A choice comes back through handleCommand, which hides the menu, acts
// and deletes it afterwards. Items carry numbers, not pointers: a station entry's key sits in the
// command's high half and an object's serial in the value, and both are looked up again when the
// choice is made. The removal handlers close a menu whose subject is going away.
constexpr int32_t kHelmStation = 9140, kRadarStation = 9120, kRadioStation = 9110, kPeriscopeStation = 9080;
constexpr int32_t kRootMenuId = 8001;

std::function<void(int32_t, int32_t, intptr_t)> g_stationSender;
NavReferenceOpener g_referenceOpener;

// Turns a missing text into an empty one, because callers build a std::string from the result and
// that must not be given null.
const char* NavText(int32_t id)
{
    const char* text = GetText(id);
    return text ? text : "";
}

// Serials start at 1, so 0 stands for no object. The range is tested before the cast, which would
// otherwise cut a 64-bit value down to the serial of some other object.
TacticalObject* ObjectOfSerial(intptr_t serial)
{
    MapObjectList* list = GetMapObjectList();
    return list && serial > 0 && serial <= 0x7FFFFFFF ? list->Find(static_cast<int32_t>(serial)) : nullptr;
}

bool AnyRouteMark()
{
    bool any = false;
    if (MapObjectList* list = GetMapObjectList())
        list->ForEach([&](TacticalObject& o) { any = any || o.MapKind() == TacticalObject::kRouteWaypoint; });
    return any;
}

// The registry's station entries of a slot with a label, in key order.
// target: the record the entries are offered for (engage-with and special operations), or none.
void ForEachStationEntry(const std::function<bool(int32_t code)>& wanted,
                         const std::function<void(const OrderRegistration&, const char* label)>& add,
                         const uint8_t* target = nullptr)
{
    const std::vector<OrderRegistration>* orders = NamedRecords();
    if (!orders)
        return;
    for (const OrderRegistration& r : *orders)
        if (wanted(r.code)) {
            // The label function also decides whether the entry is offered: it gets the address of
            // the target record, or 0, and a null or empty label leaves the entry out.
            const char* label = r.label ? r.label(r.code, r.key, r.value, reinterpret_cast<intptr_t>(target)) : nullptr;
            if (label && *label)
                add(r, label);
        }
}

// A submenu's items for the station entries of one slot: each item's command carries the entry's
// key in its high half. Returns how many were added.
int32_t AddKeyedStationEntries(NavPopupMenu& menu, int32_t code, int32_t data = 0, const uint8_t* target = nullptr)
{
    int32_t added = 0;
    ForEachStationEntry(
        [code](int32_t c) { return c == code; },
        [&](const OrderRegistration& r, const char* label) {
            // Key 3 in slot 8108 gives 3 * 65536 + 8108 = 204716, which handleCommand splits again
            // into 3 and 8108. The code must stay below 65536, and the product fits an int32_t for
            // keys up to 32767.
            menu.AddItem(label, r.key * 65536 + code, nullptr, "", 1, 0, data);
            ++added;
        },
        target);
    return added;
}

// Little-endian fields of the target record.
void PutI32(uint8_t* at, int32_t v)
{
    // The unsigned copy makes the shifts well defined for negative values: -1 becomes four bytes
    // of 0xFF, whatever the machine's own byte order.
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(u >> (8 * i));
}

void PutF64(uint8_t* at, double v)
{
    // Copies the bits of the double unchanged, with no conversion of its value to an integer.
    uint64_t u = 0;
    std::memcpy(&u, &v, sizeof u);
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<uint8_t>(u >> (8 * i));
}

// The entry of a slot under its key; a key registered for another slot runs nothing.
const OrderRegistration* FindStationEntry(int32_t key, int32_t code)
{
    // The result points into the registry itself, so it is for use at once and not for keeping.
    const std::vector<OrderRegistration>* orders = NamedRecords();
    if (orders)
        for (const OrderRegistration& r : *orders)
            if (r.key == key && r.code == code)
                return &r;
    return nullptr;
}

} // namespace

// Tests record the orders instead of reaching station windows.
void SetNavStationSender(std::function<void(int32_t station, int32_t command, intptr_t value)> sender)
{
    g_stationSender = std::move(sender);
}

// The number depends on the units in use: 8031 gives 30 when metric is set and 100 otherwise.
// Commands other than the two presets give 0.
int32_t PresetDepth(int32_t command, bool metric)
{
    if (command == 8031)
        return metric ? 30 : 100;
    if (command == 8032)
        return metric ? 243 : 800;
    return 0;
}

// Items count up while the station's orders count down: 8033 gives 13744 and 8042, the last speed
// item, gives 13735.
int32_t SpeedOrderOf(int32_t item) { return 13744 - (item - 8033); }

// Types 1 to 14 are spread over three texts; a number outside that range falls back to a fourth,
// so there is a text id for whatever comes in.
int32_t PlatformCategoryTextId(int32_t type)
{
    switch (type) {
    case 1: case 7: case 8: case 13: return 1019;
    case 2: case 5: case 6: case 12: return 1018;
    case 3: case 4: case 9: case 10: case 11: case 14: return 1020;
    default: return 1014;
    }
}

// Fills the fixed byte layout in which a station entry is told of its target. False means that the
// object is of a kind stations cannot be told about, and the record is then left zeroed.
bool MakeNavTargetRecord(TacticalObject& object, uint8_t (&out)[kNavTargetRecordSize])
{
    // Zeroing first gives the fields that a branch leaves out a defined value, such as the six
    // numbers of a contact without a solution.
    std::fill(std::begin(out), std::end(out), uint8_t{0});
    const int32_t kind = object.MapKind();
    if (kind != TacticalObject::kContact && kind != TacticalObject::kTruthPlatform)
        return false;
    if (kind == TacticalObject::kContact) {
        auto* contact = dynamic_cast<ContactTrack*>(&object);
        if (!contact)
            return false;
        // A contact whose plotted position is gone is described by its solution alone.
        const bool solutionOnly = contact->IsDeleted();
        // The first field tells the reader which layout follows: 1 a plotted contact, 5 a contact
        // known by its solution, 2 a platform. RunTargetEntry adds 3 for a bare point.
        PutI32(out, solutionOnly ? 5 : 1);
        out[44] = contact->Letter();
        out[45] = contact->Number();
        if (solutionOnly) {
            if (contact->HasSolution()) {
                // The order is the layout: bearing at 56, range at 64, course at 72, speed at 80,
                // then x at 88 and y at 96, the same places as in the other branches.
                const double values[6] = {contact->solutionBearing, contact->solutionRange, contact->course,
                                          contact->speed, contact->solutionX, contact->solutionY};
                for (int i = 0; i < 6; ++i)
                    PutF64(out + 56 + 8 * i, values[i]);
            }
        } else {
            // The range slot at 64 is skipped here and stays 0.
            PutF64(out + 56, contact->GetBearingFromOwnShip());
            PutF64(out + 72, contact->GetCourse());
            PutF64(out + 80, contact->GetSpeed());
            PutF64(out + 88, contact->GetX());
            PutF64(out + 96, contact->GetY());
            PutF64(out + 104, contact->GetZ());
        }
        PutI32(out + 144, contact->EntityId());
    } else {
        PutI32(out, 2);
        // The limit of 40 covers bytes 4 to 43, terminator included, so the text ends before byte
        // 44, where a contact has its letter.
        std::snprintf(reinterpret_cast<char*>(out + 4), 40, "%s", NavText(PlatformCategoryTextId(object.GetPlatformType())));
        const double values[7] = {object.GetBearingFromOwnShip(), object.GetRangeFromOwnShip(), object.GetCourse(),
                                  object.GetSpeed(), object.GetX(), object.GetY(), object.GetZ()};
        // Seven values fill 56 to 111, with z in the last slot at 104.
        for (int i = 0; i < 7; ++i)
            PutF64(out + 56 + 8 * i, values[i]);
        // A platform is known as its database record, as a contact classified as it would be.
        const auto* mirror = dynamic_cast<EntityMirror*>(&object);
        PutI32(out + 144, mirror && mirror->entity ? mirror->entity->recordNumber : 0);
    }
    PutI32(out + 132, -1);
    PutI32(out + 136, object.GetPlatformType());
    const uint16_t flags = object.GetPlatformFlags();
    // The flags are stored low byte first: 0x0102 is written as 02, 01.
    out[140] = static_cast<uint8_t>(flags);
    out[141] = static_cast<uint8_t>(flags >> 8);
    return true;
}

// Asked both when a menu is built and when the command runs, so a hotkey is held to the same rule
// as the menu.
bool OffersTrailToggle(TacticalObject& object)
{
    if (object.MapKind() != TacticalObject::kTruthPlatform)
        return true;
    // A platform that cannot move (a land installation) draws no trail.
    const auto* mirror = dynamic_cast<EntityMirror*>(&object);
    return mirror && mirror->object && mirror->object->maxSpeed != 0;
}

// For a contact this is the record it has been classified as, not what it really is, and it is
// null while there is none. Callers have to expect null.
const EntityRecord* ReferenceRecordOf(TacticalObject& object)
{
    switch (object.MapKind()) {
    case TacticalObject::kOwnShip:
    case TacticalObject::kOwnLaunched:
    case TacticalObject::kTruthPlatform:
        if (const auto* mirror = dynamic_cast<EntityMirror*>(&object))
            return mirror->entity;
        return nullptr;
    case TacticalObject::kContact:
        if (const auto* contact = dynamic_cast<ContactTrack*>(&object))
            return contact->classifiedEntity;
        return nullptr;
    default: return nullptr;
    }
}

void SetNavReferenceOpener(NavReferenceOpener opener) { g_referenceOpener = std::move(opener); }

std::string NavMenuLabel(int32_t textId, int32_t hotkeyCommand)
{
    std::string label = NavText(textId);
    const HotkeyTable* hotkeys = ContainerHotkeys();
    // Without a hotkey table or an assigned key the label stays plain text. The hotkey's command
    // is a number of its own, separate from the item's command.
    const int32_t key = hotkeys ? hotkeys->GetKeyForCommand(hotkeyCommand) : -1;
    if (key > 0) {
        char name[128] = {};
        hotkeys->GetKeyName(key, name, sizeof name, false);
        // Character 2 separates the text from the key name; ShowMenu sets the tab stop that lines
        // the names up in a column.
        label += '\x02';
        label += name;
    }
    return label;
}

// The subject is borrowed. OnTacticalObjectRemoved and OnMarkRemoved close the menu when its
// subject goes, so the pointer does not outlive it.
NavPopupMenu::NavPopupMenu(NavWindow* owner, const char* name, int32_t id, int32_t x, int32_t y, TacticalObject* object)
    : MenuPopUp(owner, name, id, x, y), nav(owner), subject(object)
{
}

NavPopupMenu* NavWindow::NewMenu(const char* name, bool root, TacticalObject* subject)
{
    // A root opens 10 pixels up and left of the stored menu point, but not beyond the screen's
    // edge: menuX 4 gives 0. The new menu belongs to the caller until it is attached to an item or
    // shown.
    auto* menu = new NavPopupMenu(this, name, root ? kRootMenuId : -1, root ? std::max(0, menuX - 10) : 0,
                                  root ? std::max(0, menuY - 10) : 0, subject);
    if (menuImage)
        menu->SetBackgroundImage(menuImage);
    if (menuFont)
        menu->SetFont(menuFont);
    return menu;
}

void NavWindow::ShowMenu(NavPopupMenu* root)
{
    // Styles are applied to the menus in the tree at this moment, so the submenus must be attached
    // before ShowMenu is called.
    root->ForEachInTreeOf([this](MenuPopUp* m) {
        // The key names stand at the font's tab stop of character 2 (the menu counts its stops from 1).
        m->SetTabStop(3, MenuLabelColumn(*m, menuFont));

        m->SetFrameColor(0x50342C);
        m->SetTextColor(0x59FA00);
        m->SetTextShadowColor(0x7C6D5B);
        m->SetHighlightTextColor(0x00FF10);
        m->SetHighlightShadowColor(0);
        m->SetHighlightBarColor(0);
    });
    root->SetModalRecursive(1);
    openMenu = root;
    root->Show();
    if (!root->visible) {
        // A menu without items does not show.
        delete root;
        openMenu = nullptr;
        return;
    }
    // The toolkit keeps menus on the screen; here they also keep clear of the task bar, which
    // lies over the chart's foot. A menu moved up takes its submenus with it.
    int32_t screenW = 0, screenH = 0;
    GetScreenSize(&screenW, &screenH);
    // With a screen 600 high and a bar of 30 the limit is 570: a menu 200 high at y 450 moves up
    // to 370. One taller than the room starts at 0 and keeps its top on the screen.
    const int32_t bottom = screenH - TaskBarHeight();
    root->ForEachInTreeOf([bottom](MenuPopUp* m) {
        if (m->y + m->h > bottom)
            m->Place(m->x, std::max(0, bottom - m->h));
    });
}

// With destroy false the menu is just hidden and remains the open one, so it still has to be
// closed later.
void NavWindow::CloseMenu(bool destroy)
{
    if (!openMenu)
        return;
    openMenu->Hide();
    if (destroy) {
        NavPopupMenu* menu = openMenu;
        // Cleared before the delete, so code reached from the destructor finds no open menu
        // instead of a dying one.
        openMenu = nullptr;
        delete menu;
    }
}

void NavWindow::OwnShipMenu()
{
    // Done before the checks, so an old menu goes even when no new one can be built.
    CloseMenu(true);
    OwnShip* own = GetOwnShip();
    EntityMirror* entity = own ? own->Entity() : nullptr;
    if (!entity)
        return;
    NavPopupMenu* root = NewMenu("OwnShipMenu", true, entity);
    NavPopupMenu* fire = NewMenu("FireTubeFC", false, nullptr);
    // Submenus from the station registry are filled first, because their counts decide below
    // whether they are attached.
    const int32_t fires = AddKeyedStationEntries(*fire, 8108);
    NavPopupMenu* depth = NewMenu("Depth", false, nullptr);
    // The columns are the text, the hotkey command whose key is shown, and the command the item
    // sends.
    const int32_t depths[][3] = {{1068, 1070, 8030}, {1069, 1069, 8029}, {1070, 1071, 8031}, {1071, 1072, 8032}};
    for (const auto& d : depths)
        depth->AddItem(NavMenuLabel(d[0], d[1]).c_str(), d[2], nullptr, "", 1, 0, 0);
    NavPopupMenu* speed = NewMenu("Speed", false, nullptr);
    // Text, hotkey and command run in parallel: the last speed, i 9, has text 1081, hotkey 1068
    // and command 8042.
    for (int32_t i = 0; i < 10; ++i)
        speed->AddItem(NavMenuLabel(1072 + i, 1059 + i).c_str(), 8033 + i, nullptr, "", 1, 0, 0);
    NavPopupMenu* navigate = NewMenu("Navigate", false, nullptr);
    navigate->AddItem(NavMenuLabel(1082, 1055).c_str(), 8028, nullptr, "", 1, 0, 0);
    navigate->AddItem(NavMenuLabel(1083, 1074).c_str(), 8065, nullptr, "", 1, 0, 0);
    navigate->AddItem(NavMenuLabel(1401, 1093).c_str(), 8086, nullptr, "", 1, 0, 0);
    navigate->AddItem(NavMenuLabel(1402, 1094).c_str(), 8087, nullptr, "", 1, 0, 0);
    navigate->AddItem(NavText(1084), 8066, depth, "", 1, 0, 0);
    navigate->AddItem(NavText(1085), 8067, speed, "", 1, 0, 0);
    NavPopupMenu* mast = NewMenu("Mast", false, nullptr);
    int32_t masts = 0;
    ForEachStationEntry([](int32_t c) { return c >= 8101 && c <= 8104; }, [&](const OrderRegistration& r, const char* label) {
        // These items carry the bare slot code without a key; handleCommand finds such an entry by
        // using the code as its key as well.
        mast->AddItem(label, r.code, nullptr, "", 1, 0, 0);
        ++masts;
    });
    // The item for the masts together appears when at least one mast entry was offered.
    if (masts)
        mast->AddItem(NavText(1090), 8051, nullptr, "", 1, 0, 0);
    NavPopupMenu* counter = NewMenu("Countermeasure", false, nullptr);
    const int32_t counters = AddKeyedStationEntries(*counter, 8107);
    // An attached submenu belongs to the tree, an empty one has no parent and must be deleted
    // here. The same goes for the mast and countermeasure menus below.
    if (fires)
        root->AddItem(NavText(1270), 8108, fire, "", 1, 0, 0);
    else
        delete fire;
    root->AddItem(NavText(1097), 8025, navigate, "", 1, 0, 0);
    if (masts)
        root->AddItem(NavText(1098), 8026, mast, "", 1, 0, 0);
    else
        delete mast;
    if (counters)
        root->AddItem(NavText(1100), 8107, counter, "", 1, 0, 0);
    else
        delete counter;
    // Own ship's serial goes along, so the trail command works here just as it does from a
    // contact's menu. The text follows the trail's present state.
    root->AddItem(NavMenuLabel(map && map->TrailShown(*entity) ? 1254 : 1116, 1083).c_str(), 8024, nullptr, "", 1, 0,
                  entity->Serial());
    root->AddItem(NavMenuLabel(1117, 1084).c_str(), 8021, nullptr, "", 1, 0, entity->Serial());
    if (entity->RangeCircle() > 0)
        root->AddItem(NavText(1101), 8073, nullptr, "", 1, 0, 0);
    // The route items appear only while there are route marks to hide or delete.
    if (AnyRouteMark()) {
        root->AddItem(NavText(routeLayer ? 1160 : 1159), 8076, nullptr, "", 1, 0, 0);
        root->AddItem(NavText(1158), 8075, nullptr, "", 1, 0, 0);
    }
    bool special = false;
    ForEachStationEntry([](int32_t c) { return c == 8106; }, [&](const OrderRegistration&, const char* label) {
        // Several entries may share this slot, but the command carries no key to tell them apart,
        // so one item with the first label stands for it.
        if (!special)
            root->AddItem(label, 8106, nullptr, "", 1, 0, 0);
        special = true;
    });
    ShowMenu(root);
}

void NavWindow::ContactMenu(TacticalObject* object)
{
    CloseMenu(true);
    // Highlighted objects, among them those marked as gone, and the user's own marks get no
    // contact menu.
    if (!object || object->IsHighlighted() || MapObjectList::KindMatches(object->MapKind(), MapObjectList::kUserMarks))
        return;
    NavPopupMenu* root = NewMenu("ContactMenu", true, object);
    const int32_t serial = object->Serial();
    const bool alive = OwnShipAlive();
    // Station entries are offered only for an object they can be told about.
    uint8_t record[kNavTargetRecordSize];
    // The record is filled only if the own ship is alive; the tests of targetable below keep an
    // unfilled one from being read.
    const bool targetable = alive && MakeNavTargetRecord(*object, record);
    NavPopupMenu* engage = NewMenu("EngageWithFC", false, object);
    // Objects of alliance 0 are not offered for engagement. The record lives on the stack and
    // serves the label functions during this call; a chosen entry gets a fresh one from
    // RunTargetEntry.
    const int32_t engages = targetable && object->GetAlliance() != 0 ? AddKeyedStationEntries(*engage, 8105, serial, record) : 0;
    NavPopupMenu* special = NewMenu("SpecOpsFC", false, object);
    const int32_t specials = targetable ? AddKeyedStationEntries(*special, 8109, serial, record) : 0;
    if (engages)
        root->AddItem(NavText(1113), 8105, engage, "", 1, 0, serial);
    else
        delete engage;
    if (specials)
        root->AddItem(NavText(1399), 8109, special, "", 1, 0, serial);
    else
        delete special;
    if (object->MapKind() == TacticalObject::kContact && alive) {
        NavPopupMenu* type = NewMenu("PlatformType", false, object);
        // Pairs of text and command. 8059 is missing here and has no effect in handleCommand
        // either.
        const int32_t types[][2] = {{1102, 8056}, {1103, 8057}, {1104, 8058}, {1106, 8060}};
        for (const auto& t : types)
            type->AddItem(NavText(t[0]), t[1], nullptr, "", 1, 0, serial);
        NavPopupMenu* alliance = NewMenu("AllianceType", false, object);
        // The alliance is the offset from 8061, which handleCommand subtracts again; the
        // confidence items do the same from 8082.
        for (int32_t i = 0; i < 4; ++i)
            alliance->AddItem(NavText(1107 + i), 8061 + i, nullptr, "", 1, 0, serial);
        NavPopupMenu* confidence = NewMenu("Confidence", false, object);
        for (int32_t i = 0; i < 3; ++i)
            confidence->AddItem(NavText(1362 + i), 8082 + i, nullptr, "", 1, 0, serial);
        NavPopupMenu* classify = NewMenu("ClassifyAs", false, object);
        classify->AddItem(NavText(1111), 8054, type, "", 1, 0, serial);
        classify->AddItem(NavText(1112), 8055, alliance, "", 1, 0, serial);
        classify->AddItem(NavText(1361), 8081, confidence, "", 1, 0, serial);
        root->AddItem(NavText(1114), 8022, classify, "", 1, 0, serial);
        root->AddItem(NavText(1115), 8023, nullptr, "", 1, 0, serial);
    }
    // A contact whose plotted position is gone gets no trail item.
    if (!object->IsDeleted() && OffersTrailToggle(*object))
        root->AddItem(NavMenuLabel(map && map->TrailShown(*object) ? 1254 : 1116, 1083).c_str(), 8024, nullptr, "", 1, 0, serial);
    root->AddItem(NavMenuLabel(1117, 1084).c_str(), 8021, nullptr, "", 1, 0, serial);
    if (object->RangeCircle() > 0)
        root->AddItem(NavText(1101), 8074, nullptr, "", 1, 0, serial);
    ShowMenu(root);
}

void NavWindow::MapMenu()
{
    CloseMenu(true);
    NavPopupMenu* root = NewMenu("MapMenu", true, nullptr);
    NavPopupMenu* alliances = NewMenu("AllianceFilters", false, nullptr);
    // The texts come in pairs, even for shown and odd for hidden: filter 2 takes 1122 or 1123,
    // with hotkey 1077 and command 8004.
    for (int32_t i = 0; i < 4; ++i)
        alliances->AddItem(NavMenuLabel(allianceFilter[i] ? 1118 + 2 * i : 1119 + 2 * i, 1075 + i).c_str(), 8002 + i, nullptr, "", 1, 0, 0);
    NavPopupMenu* symbols = NewMenu("SymbolFilters", false, nullptr);
    symbols->AddItem(NavText(1126), 8016, alliances, "", 1, 0, 0);
    symbols->AddItem(NavMenuLabel(map && map->showNames ? 1128 : 1127, 1033).c_str(), 8014, nullptr, "", 1, 0, 0);
    symbols->AddItem(NavMenuLabel(map && map->showLabels ? 1130 : 1129, 1032).c_str(), 8015, nullptr, "", 1, 0, 0);
    symbols->AddItem(NavMenuLabel(symbolFilter[0] ? 1131 : 1132, 1079).c_str(), 8006, nullptr, "", 1, 0, 0);
    symbols->AddItem(NavMenuLabel(symbolFilter[1] ? 1133 : 1134, 1080).c_str(), 8007, nullptr, "", 1, 0, 0);
    symbols->AddItem(NavMenuLabel(map && map->GetShowMissionLines() ? 1136 : 1135, 1081).c_str(), 8008, nullptr, "", 1, 0, 0);
    symbols->AddItem(NavMenuLabel(map && map->GetShowMissionTexts() ? 1138 : 1137, 1082).c_str(), 8009, nullptr, "", 1, 0, 0);
    NavPopupMenu* tools = NewMenu("DrawTools", false, nullptr);
    tools->AddItem(NavMenuLabel(1139, 1040).c_str(), 8010, nullptr, "", 1, 0, 0);
    tools->AddItem(NavMenuLabel(1140, 1041).c_str(), 8011, nullptr, "", 1, 0, 0);
    tools->AddItem(NavMenuLabel(1141, 1073).c_str(), 8012, nullptr, "", 1, 0, 0);
    NavPopupMenu* layers = NewMenu("Layers", false, nullptr);
    layers->AddItem(NavMenuLabel(g_gameConfig.GetShowAllied() ? 1358 : 1142, 1089).c_str(), 8013, nullptr, "", 1, 0, 0);
    layers->AddItem(NavMenuLabel(g_gameConfig.GetShowTruth() ? 1360 : 1359, 1036).c_str(), 8080, nullptr, "", 1, 0, 0);
    NavPopupMenu* engage = NewMenu("EngageWithFC", false, nullptr);
    // The entries are added without an object, so their value is 0 and RunTargetEntry will ask for
    // a point on the map.
    const int32_t engages = OwnShipAlive() ? AddKeyedStationEntries(*engage, 8105) : 0;
    if (engages)
        root->AddItem(NavText(1143), 8105, engage, "", 1, 0, 0);
    else
        delete engage;
    root->AddItem(NavText(1144), 8018, symbols, "", 1, 0, 0);
    root->AddItem(NavText(1145), 8020, layers, "", 1, 0, 0);
    root->AddItem(NavText(1146), 8019, tools, "", 1, 0, 0);
    root->AddItem(NavMenuLabel(1367, 1019).c_str(), 8085, nullptr, "", 1, 0, 0);
    ShowMenu(root);
}

// ---- Orders -----------------------------------------------------------------------------------

void NavWindow::SendStationCommand(int32_t stationId, int32_t command, int32_t value)
{
    // A sender that has been set takes the order in place of the station window, and no game
    // container is needed then.
    if (g_stationSender) {
        g_stationSender(stationId, command, value);
        return;
    }
    if (!GetGameContainer())
        return;
    // Without a window for the station the order is dropped silently.
    if (DLLHostWindow* host = FindStationHost(stationId)) {
        host->SendCommand(command, value, DLLCMD_MESSAGE);
        host->CallFinishedCommand();
    }
}

void NavWindow::OrderHelm(int32_t course) { SendStationCommand(kHelmStation, 13730, course); }

// Clears the marks on this side and resets the route layer; the helm hears of it only when
// ExportRouteMarks follows.
void NavWindow::DeleteRouteMarks()
{
    if (MapObjectList* list = GetMapObjectList())
        list->RemoveAll(TacticalObject::kRouteWaypoint);
    routeLayer = 0;
}

void NavWindow::ExportRouteMarks(int32_t mode)
{
    // The station may still hold the list sent before: it goes only once the new one is sent.
    std::unique_ptr<RouteExportList> sent = std::move(routeExport);
    if (MapObjectList* list = GetMapObjectList())
        list->ForEach([&](TacticalObject& o) {
            if (o.MapKind() != TacticalObject::kRouteWaypoint)
                return;
            // The list is made at the first route mark, so routeExport stays null when there are
            // none.
            if (!routeExport)
                routeExport = std::make_unique<RouteExportList>();
            routeExport->marks.push_back({o.Serial(), o.GetX(), o.GetY()});
        });
    // Filled in after the last push_back, because the record points into the vector and growth
    // could move its data.
    if (routeExport)
        routeExport->record = {mode, static_cast<int32_t>(routeExport->marks.size()), routeExport->marks.data()};
    lastExportMode = mode;
    // The station gets an address, or 0 for no marks. The list behind it belongs to this window
    // and lasts until the next export has been sent.
    const intptr_t list = routeExport ? reinterpret_cast<intptr_t>(&routeExport->record) : 0;
    if (g_stationSender) {
        g_stationSender(kHelmStation, 13765, list);
        return;
    }
    if (DLLHostWindow* host = GetGameContainer() ? FindStationHost(kHelmStation) : nullptr) {
        host->SendCommand(13765, list, DLLCMD_MESSAGE);
        host->CallFinishedCommand();
    }
}

void NavWindow::ClassifyContact(TacticalObject* object)
{
    auto* contact = dynamic_cast<ContactTrack*>(object);
    if (!contact)
        return;
    int32_t screenW = 800, screenH = 600;
    GetScreenSize(&screenW, &screenH);
    Platforms().SetScreenSize(screenW, screenH);
    // The contact may be gone when this returns: only the window is redrawn.
    Platforms().ClassifyContact(contact);
    InvalidateThisWin();
}

void NavWindow::ClassifyBySerial(int32_t serial)
{
    // Serial 0 asks for a choice: the first selected contact in list order, or the first contact
    // if none is selected. A serial that is no longer known does nothing and does not fall back to
    // another contact.
    TacticalObject* chosen = serial ? ObjectOfSerial(serial) : nullptr;
    if (!serial)
        if (MapObjectList* list = GetMapObjectList()) {
            TacticalObject *selected = nullptr, *first = nullptr;
            list->ForEach([&](TacticalObject& o) {
                if (o.MapKind() != TacticalObject::kContact || o.IsHighlighted())
                    return;
                if (!first)
                    first = &o;
                if (!selected && o.Selected())
                    selected = &o;
            });
            chosen = selected ? selected : first;
        }
    // Checked again because a given serial can name an object that is no contact, or one already
    // highlighted.
    if (chosen && chosen->MapKind() == TacticalObject::kContact && !chosen->IsHighlighted())
        ClassifyContact(chosen);
}

PlatformLists& NavWindow::Platforms()
{
    // Made at the first use. CancelClassify looks at the pointer itself, so cancelling does not
    // create the lists.
    if (!platformLists)
        platformLists = std::make_unique<PlatformLists>(this, MirrorDatabase());
    return *platformLists;
}

void NavWindow::CancelClassify()
{
    if (platformLists)
        platformLists->CancelDialog();
}

void NavWindow::CancelEdits()
{
    CancelClassify();
    CancelMarkEdit();
}

void NavWindow::OnTacticalObjectRemoved(TacticalObject* object)
{
    if (!object)
        return;
    const bool menuAboutIt = openMenu && openMenu->subject == object;
    if (object->MapKind() == TacticalObject::kOwnShip) {
        // Kind and highlight are set before UpdateSymbol, so that the symbol is worked out from
        // the new state. The ship stays as an object of the gone kind.
        object->SetMapKind(TacticalObject::kOwnShipGone);
        object->SetHighlight(true);
        object->UpdateSymbol();
        if (GameContainer* container = GetGameContainer())
            container->OnOwnShipLost();
        ShowInReadout(nullptr, false);
        if (menuAboutIt)
            CloseMenu(true);
        // A map tool in use, such as the course tool, would go on asking for an order that no ship
        // can carry out.
        if (map && map->IsToolActive())
            map->CancelTool();
        object->SetRangeCircle(0);
        if (AnyRouteMark())
            DeleteRouteMarks();
        object->ClearNotes();
        return;
    }
    // A contact keeps its kind; other objects turn into markers of a lost platform and are put on
    // the map.
    if (object->MapKind() != TacticalObject::kContact) {
        object->SetMapKind(TacticalObject::kPlatformGone);
        object->SetHighlight(true);
        object->UpdateSymbol();
        object->SetOnMap(true);
        // With dead platforms hidden and the truth display off, the marker would not be seen, so
        // it must not stay selected.
        if (object->Selected() && hideDead && !g_gameConfig.GetShowTruth()) {
            object->SetSelected(false);
            if (MapObjectList* list = GetMapObjectList())
                list->ClearVisited(MapObjectList::kEverything);
        }
    }
    ShowInReadout(nullptr, false);
    if (menuAboutIt)
        CloseMenu(true);
    // A dialog about another object stays open.
    if (platformLists && platformLists->IsShowing(object))
        platformLists->CancelDialog();
    object->SetRangeCircle(0);
    object->ClearNotes();
}

void NavWindow::OnMarkRemoved(TacticalObject& mark)
{
    // Address comparisons leave a menu or a read-out about something else untouched.
    if (openMenu && openMenu->subject == &mark)
        CloseMenu(true);
    if (readout && readout->ShownObject() == &mark)
        ClearReadout();
}

int32_t NavWindow::handleCommand(int32_t command, intptr_t value)
{
    const int32_t id = command & 0xFFFF;
    const int32_t key = (command >> 16) & 0xFFFF;
    // The notice that a menu has closed must return before the menu is handled below, as it is no
    // choice of an item.
    if (id == kMenuClosedCommand)
        return 0;
    // The menu hides before its command runs and goes after it.
    NavPopupMenu* menu = openMenu;
    if (menu)
        menu->Hide();
    // Deletes the hidden menu on each way out of the function. The comparison matters because the
    // command may have closed that menu or opened another, and the stored pointer must then be
    // left alone.
    struct MenuEnd {
        NavWindow* nav;
        NavPopupMenu* menu;
        ~MenuEnd()
        {
            if (menu && nav->openMenu == menu)
                nav->CloseMenu(true);
        }
    } end{this, menu};
    const bool alive = OwnShipAlive();
    const bool metric = HostUnits() == 1;
    // Orders to stations are dropped without notice once the own ship is gone, while filters and
    // display settings keep working.
    auto order = [&](int32_t station, int32_t code, int32_t orderValue) {
        if (alive)
            SendStationCommand(station, code, orderValue);
    };
    // Null if the object went away while the menu was open, or if the command came without one.
    TacticalObject* data = ObjectOfSerial(value);
    // Set just for a contact that is not highlighted, so the classification branches below need a
    // single test.
    auto* contact = data && data->MapKind() == TacticalObject::kContact && !data->IsHighlighted() ? dynamic_cast<ContactTrack*>(data)
                                                                                                   : nullptr;
    if (id >= 8002 && id <= 8005) {
        // Flips between 0 and 1; the index is the offset from 8002, so 8004 switches filter 2.
        allianceFilter[id - 8002] ^= 1;
        InvalidateThisWin();
    } else if (id == 8006 || id == 8007) {
        symbolFilter[id - 8006] ^= 1;
        InvalidateThisWin();
    } else if (id >= 8033 && id <= 8042) {
        order(kHelmStation, SpeedOrderOf(id), 0);
    } else if (id >= 8056 && id <= 8060 && id != 8059) {
        const int32_t type = id == 8056 ? 2 : id == 8057 ? 1 : id == 8058 ? 3 : 0;
        // A new platform type makes the finer classification below it void, so both types are
        // cleared. Choosing the type it already has changes nothing and keeps them.
        if (contact && contact->platformType != type) {
            contact->platformType = type;
            contact->SetEntityType(nullptr);
            contact->SetObjectType(nullptr);
            contact->UpdateSymbol();
        }
    } else if (id >= 8061 && id <= 8064) {
        if (contact && contact->alliance != id - 8061) {
            contact->SetAlliance(id - 8061);
            contact->UpdateSymbol();
        }
    } else if (id >= 8082 && id <= 8084) {
        if (contact && contact->confidence != id - 8082)
            contact->SetConfidence(id - 8082);
    } else {
        switch (id) {
        case 8076: routeLayer ^= 1; InvalidateThisWin(); break;
        case 8014: if (map) map->ToggleNames(); break;
        case 8015: if (map) map->ToggleLabels(); break;
        case 8008: if (map) map->ToggleMissionLines(); break;
        case 8009: if (map) map->ToggleMissionTexts(); break;
        case 8010: if (map) map->SetTool(NtdsMapView::kTextMark); break;
        case 8011: if (map) map->DoCommand(1041); break;
        case 8012: if (map) map->SetTool(NtdsMapView::kRangeCircle); break;
        case 8065: if (alive && map) map->SetTool(NtdsMapView::kCourse); break;
        case 8028:
            if (alive && map) {
                // The old route goes before the tool starts, so the new marks do not mix with it.
                if (AnyRouteMark())
                    DeleteRouteMarks();
                map->SetTool(NtdsMapView::kRoute);
            }
            break;
        case 8075:
            // Deleting comes first, so the export finds no marks and sends the helm 0 in place of
            // a list.
            DeleteRouteMarks();
            ExportRouteMarks(3);
            break;
        case 8013: if (alive) RefreshAllied(false); break;
        case 8080: RefreshTruth(false); break;
        case 8029: order(kHelmStation, 13766, 0); break;
        case 8030: order(kHelmStation, 13728, 0); break;
        case 8031:
        // Uses the same order code as 8030, which sends a depth of 0.
        case 8032: order(kHelmStation, 13728, PresetDepth(id, metric)); break;
        case 8086: order(kHelmStation, 13753, -30); break;
        case 8087: order(kHelmStation, 13753, 30); break;
        case 8051:
            // One item reaches three stations with four orders, two of them for the radio station.
            order(kRadarStation, 13507, 0);
            order(kRadioStation, 13615, 0);
            order(kRadioStation, 13613, 0);
            order(kPeriscopeStation, 13813, 0);
            break;
        case 8073:
            if (OwnShip* own = GetOwnShip(); own && own->Entity())
                own->Entity()->SetRangeCircle(0);
            break;
        case 8074: if (data) data->SetRangeCircle(0); break;
        case 8085:
            if (GameContainer* container = GetGameContainer())
                container->HandleTaskBarCommand(1019);
            break;
        case 8101: case 8102: case 8103: case 8104: case 8106:
            // The code serves as the key too, since these items carry none. Both the entry and its
            // execute function may be missing.
            if (alive)
                if (const OrderRegistration* r = FindStationEntry(id, id); r && r->execute)
                    r->execute(id, r->key, r->value, 0);
            break;
        case 8107: case 8108:
            // Here the key comes from the command's high half, so two entries of one slot can be
            // told apart.
            if (alive)
                if (const OrderRegistration* r = FindStationEntry(key, id); r && r->execute)
                    r->execute(id, r->key, r->value, 0);
            break;
        case 8024:
            if (data && !data->IsHighlighted() && OffersTrailToggle(*data) && map)
                map->ToggleTrail(*data);
            break;
        case 8021:
            // The game pauses and the reference screen opens only if there is a record and the
            // opener accepts it.
            if (const EntityRecord* record = data ? ReferenceRecordOf(*data) : nullptr;
                record && g_referenceOpener && g_referenceOpener(*record)) {
                PauseSinglePlayer(true);
                ShowScreen(kScreenReference, true);
            }
            break;
        case 8105: case 8109:
            if (alive)
                if (const OrderRegistration* r = FindStationEntry(key, id); r && r->execute)
                    RunTargetEntry(*r, id, data);
            break;
        case 8023:
            if (contact)
                ClassifyContact(contact);
            break;
        // Submenu headings and other known numbers count as handled and return 1, while an unknown
        // one returns 0.
        case 8016: case 8017: case 8018: case 8019: case 8020: case 8022: case 8025: case 8026: case 8027:
        case 8052: case 8053: case 8054: case 8055: case 8059: case 8066: case 8067:
        case 8069: case 8070: case 8071: case 8072: case 8078: case 8079: case 8081:
            break;
        default: return 0;
        }
    }
    return 1;
}

void NavWindow::RunTargetEntry(const OrderRegistration& entry, int32_t id, TacticalObject* data)
{
    if (data) {
        // Built at the choice and not at the opening of the menu, so the entry gets the target's
        // present position. The member buffer keeps the address valid after the return, until the
        // next target overwrites it.
        if (!MakeNavTargetRecord(*data, offeredTarget))
            return;
        entry.execute(id, entry.key, entry.value, reinterpret_cast<intptr_t>(offeredTarget));
        return;
    }
    // No object: the map asks for a point, and the entry is told of it as a position target.
    if (!map)
        return;
    // The entry is looked up again at the click: its station may have gone in between.
    map->SetAttackPointRequest([this, key = entry.key, id](double x, double y) {
        const OrderRegistration* r = FindStationEntry(key, id);
        // The own ship may also have been lost between the choice and the click.
        if (!r || !r->execute || !OwnShipAlive())
            return;
        // Clears what an earlier target left in the shared buffer. The point then goes to 88 and
        // 96, where object records have their x and y.
        std::fill(std::begin(offeredTarget), std::end(offeredTarget), uint8_t{0});
        PutI32(offeredTarget, 3);
        PutF64(offeredTarget + 88, x);
        PutF64(offeredTarget + 96, y);
        PutI32(offeredTarget + 132, -1);
        r->execute(id, r->key, r->value, reinterpret_cast<intptr_t>(offeredTarget));
    });
    // If the map refuses the tool, the request is withdrawn, so that it cannot be answered by some
    // later click.
    if (!map->SetTool(NtdsMapView::kAttackPoint))
        map->SetAttackPointRequest(nullptr);
}
