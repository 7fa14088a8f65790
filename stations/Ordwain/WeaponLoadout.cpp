// The weapon loadout station's logic.
#include "stations/Ordwain/WeaponLoadout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "stations/firecontrol/WidgetActions.h"

using namespace Loadout;

namespace {

// Ties a weapon id to a frame of the lamp strips and a frame of the picture strip. The strips are
// declared with 12 and 18 frames, which bounds the two columns.
struct PictureRow {
    int32_t id, lamp, picture;
};
// The last three rows are the sample database's heavy and light torpedoes and decoy, which share
// the pictures (and the strip's captions) of the heavy torpedo, the light one and the decoy.
constexpr PictureRow kPictureRows[] = {
    {0, 0, 0},       {1396, 3, 1},   {1397, 4, 2},   {1505, 5, 3},   {1350, 3, 4},   {1535, 6, 5},
    {1340, 4, 6},    {1341, 5, 7},   {1342, 6, 8},   {1499, 7, 9},   {1536, 8, 10},  {1498, 9, 11},
    {1537, 10, 12},  {1351, 2, 13},  {1586, 2, 14},  {1585, 1, 15},  {1412, 1, 16},  {1414, 2, 17},
    {900, 3, 1},     {901, 5, 3},    {902, 2, 17},
};

// The loadout screen's texts: the default name is 387 and the weapon names 388-407 where the
// fire-control stations use 402 and 403-422.
DLLServiceSubText g_loadoutSubText = nullptr;
// A plain function so that its address fits the subText service, which is why it finds the host's
// service through a file-level pointer. Id 402 becomes 387 and 403 to 422 move down by 15, so 403
// reads text 388 and 422 reads 407; other ids pass unchanged. Without a service or a text the
// result is empty.
std::string LoadoutNameText(int32_t id)
{
    if (!g_loadoutSubText)
        return {};
    const int32_t own = id == 402 ? 387 : id >= 403 && id <= 422 ? id - 15 : id;
    const char* text = g_loadoutSubText(own);
    return text ? text : "";
}

// Keeps a host's answer inside its buffer: at most max characters, stopping at a NUL.
std::string BoundedText(const char* text, size_t max)
{
    return text ? std::string(text, strnlen(text, max)) : std::string();
}

// Appends a zeroed action and returns a reference to it, so that callers can set further fields.
// The reference holds only until the next Push, which may move the vector's storage.
_Action& Push(std::vector<_Action>& out, int32_t code, int32_t target, intptr_t value = 0)
{
    _Action a{};
    a.code = code;
    a.target = target;
    a.value = value;
    out.push_back(a);
    return out.back();
}

} // namespace

// Rows are numbered through the tabs: VLS cells, then tubes, then countermeasures. The first
// kEarlyTubeRows tubes carry on the id range of the VLS combos; the later tubes and the
// countermeasures have ranges of their own. A row out of range gives -1.
int32_t Loadout::ComboIdOf(int32_t row)
{
    constexpr int32_t early = kVlsRows + kEarlyTubeRows, tubes = kVlsRows + kTubeRows;
    if (row < 0 || row >= kRows)
        return -1;
    return row < early ? kFirstCombo + row : row < tubes ? kFirstLateTubeCombo + row - early : kFirstCmCombo + row - tubes;
}

// Inverse of ComboIdOf by trying each row, so the id ranges are written down in one place only.
// The result -1 tells Message that the id is not a combo.
int32_t Loadout::RowOfCombo(int32_t id)
{
    for (int32_t row = 0; row < kRows; ++row)
        if (ComboIdOf(row) == id)
            return row;
    return -1;
}

// Countermeasure rows have no lamps and give -1, as BoxLampOf does too; callers have to test for
// that before they address a lamp.
int32_t Loadout::CellLampOf(int32_t row)
{
    constexpr int32_t early = kVlsRows + kEarlyTubeRows;
    return row < 0 || row >= kVlsRows + kTubeRows ? -1 : row < early ? kFirstCellLamp + row : kFirstLateCellLamp + row - early;
}

int32_t Loadout::BoxLampOf(int32_t row)
{
    constexpr int32_t early = kVlsRows + kEarlyTubeRows;
    return row < 0 || row >= kVlsRows + kTubeRows ? -1 : row < early ? kFirstBoxLamp + row : kFirstLateBoxLamp + row - early;
}

// Weapon 0, an empty launcher, and ids missing from the table get the default frames.
WeaponPictureFrames PictureFramesFor(int32_t weaponId)
{
    for (const PictureRow& r : kPictureRows)
        if (r.id == weaponId && weaponId != 0)
            return {r.lamp, r.picture};
    return {};
}

// Maps each screen row to a station index of the inventory, or -1 where the boat has no such
// launcher. Stations are numbered external, internal, then countermeasures: with 4 external and 6
// internal ones, VLS row 0 is station 0, the first tube row station 4 and the first countermeasure
// row station 10. Stations beyond a tab's rows are left out but still count in that numbering.
std::vector<int32_t> ComboStations(const WeaponInventory::GroupCounts& g)
{
    std::vector<int32_t> rows(kRows, -1);
    for (int32_t k = 0; k < std::min(g.external, kVlsRows); ++k)
        rows[k] = k;
    for (int32_t k = 0; k < std::min(g.internal, kTubeRows); ++k)
        rows[kVlsRows + k] = g.external + k;
    const int32_t firstCm = g.external + g.internal;
    for (int32_t k = 0; k < std::min(g.cmFirst + g.cmSecond, kCmRows); ++k)
        rows[kVlsRows + kTubeRows + k] = firstCm + k;
    return rows;
}

// Takes the inventory's weapon nodes if there are any. Otherwise it gathers the weapons from the
// type lists and then the rooms, walking both from the last to the first.
std::vector<StoreRow> StoreRowsOf(const WeaponInventory& inventory)
{
    std::vector<StoreRow> rows;
    for (const WeaponNode& n : inventory.GetWeaponNodes())
        rows.push_back({n.weapon, n.category, n.name});
    if (!rows.empty())
        return rows;
    auto add = [&](int32_t id, int32_t category) {
        // An id whose low 16 bits are zero counts as an empty entry.
        if ((id & 0xFFFF) == 0)
            return;
        for (const StoreRow& r : rows)
            if (r.weapon == id)
                return;
        const std::string name = inventory.GetWeaponName(id);
        // The name is kept only if looking it up leads back to the same id; otherwise it stays
        // empty and BuildStores shows dashes.
        rows.push_back({id, category, inventory.FindWeaponIdByName(name) == id ? name : std::string()});
    };
    // The type lists go first because the first entry for a weapon wins: they carry its category,
    // while a room entry is added with category 0 and would put a category 1 weapon into the wrong
    // list.
    for (int32_t l = inventory.GetTypeListCount() - 1; l >= 0; --l)
        for (int32_t k = kWeaponTypesPerStation - 1; k >= 0; --k)
            add(inventory.TypeListAt(l)->entries[k].weapon, inventory.TypeListAt(l)->entries[k].category);
    for (int32_t r = inventory.GetRoomCount() - 1; r >= 0; --r)
        for (const RoomEntry& e : inventory.RoomAt(r)->entries)
            add(e.weapon, 0);
    return rows;
}

// This number indexes m_highlight and the box and picture arrays of ShowLoadout. It is not the
// order of the tab buttons, where the tubes come first.
int32_t WeaponLoadout::TabOf(int32_t row)
{
    return row < kVlsRows ? 0 : row < kVlsRows + kTubeRows ? 1 : 2;
}

// Works directly through the host's widget service, whereas Push only queues an action for the
// handler to return.
void WeaponLoadout::Setting(int32_t id, int32_t operation, intptr_t value, intptr_t data, intptr_t pointer, int32_t count)
{
    ApplyWidgetSetting(host.definition, host.doWidgetAction, id, operation, value, data, pointer, count);
}

void WeaponLoadout::SetText(int32_t id, const std::string& text)
{
    Setting(id, 1, 0, 0, reinterpret_cast<intptr_t>(text.c_str()));
}

// Sets only code, target and operation, so a caller can prepare the other fields, such as a buffer
// and its size, beforehand. The answer comes back in the same record; false means no service or no
// answer.
bool WeaponLoadout::ReadWidget(int32_t id, int32_t operation, _Action& a)
{
    a.code = DLLACTION_WIDGETVALUE;
    a.target = id;
    a.operation = operation;
    return host.applyWidgetAction && host.applyWidgetAction(&a, host.elements, host.elementCount) != 0;
}

void WeaponLoadout::Start(std::vector<_Action>& out)
{
    const int32_t textIds[4] = {408, 408, 409, 410};
    // The texts are kept in members because the actions queued below carry pointers to them beyond
    // this call. Slots 0 to 2 are for the tube, VLS and countermeasure boxes, in the order of the
    // boxes array; slot 3 is what ShowDescription falls back on.
    for (int32_t k = 0; k < 4; ++k)
        m_texts[k] = host.subText ? BoundedText(host.subText(textIds[k]), 1023) : std::string();
    for (int32_t row = 0; row < kRows; ++row) {
        const int32_t id = ComboIdOf(row);
        Setting(id, 13, 0, kPlainBorder);
        Setting(id, 12, 0, kPlainBorder, 1);
        Setting(id, 2, 0, 65942);
        Setting(id, 17, 0, 0, 0);
    }
    for (int32_t id = kLess0; id < kLess0 + 28; ++id)
        Setting(id, 17, 0, 0, 0);
    for (int32_t id = kTubeTabButton; id <= kCmTabButton; ++id)
        Setting(id, 17, 0, 0, 0);
    Push(out, DLLACTION_SELECTPANEL, kTubeTab, 0);
    SelectTabButton(kTubeTabButton, out);
    // The answer comes back through Reply, which stores the database pointer that Activate
    // attaches to the inventory.
    Push(out, 312, -1);
    const int32_t boxes[3] = {kTubeText, kVlsText, kCmText};
    for (int32_t k = 0; k < 3; ++k) {
        _Action& a = Push(out, DLLACTION_WIDGETSETTING, boxes[k], reinterpret_cast<intptr_t>(m_texts[k].c_str()));
        a.operation = 1;
        a.data = 16777215;
    }
}

SaveStreamInterface* WeaponLoadout::AskDocument()
{
    // The code of the wanted object travels in value and the document pointer comes back in data.
    // If neither way yields one, the result is null, and Message then skips saving.
    _Action a{};
    a.value = kDocument;
    if (ReadWidget(kDocumentElement, 0, a) && a.data)
        return reinterpret_cast<SaveStreamInterface*>(a.data);
    // The host may answer the request as an action of its own.
    _Action direct{};
    direct.code = kDocument;
    direct.target = -1;
    if (host.sendActions && host.sendActions(-1, &direct, 1) && direct.data)
        return reinterpret_cast<SaveStreamInterface*>(direct.data);
    return nullptr;
}

void WeaponLoadout::Activate(std::vector<_Action>& out)
{
    m_document = AskDocument();
    FireControlServices services;
    // Has to be set before the holder is made, because LoadoutNameText reads this pointer when the
    // inventory asks for names.
    g_loadoutSubText = host.subText;
    services.subText = host.subText ? &LoadoutNameText : nullptr;
    m_holder = std::make_unique<WeaponInventoryHolder>(false, services);
    // The document is an in-memory copy: what the holder writes into it reaches the file only
    // through OK.
    m_holder->Reload(m_document, 0);
    m_holder->Attach(m_database);
    for (int32_t id : {kVlsText, kCmText, kTubeText})
        Setting(id, 13, 1, 65280);
    // The row map comes before the fills: FillCombos and ShowLoadout index it for each row, and
    // ShowPanel uses it to decide what to conceal.
    m_rowStation = ComboStations(Inventory()->Groups());
    FillCombos();
    ShowLoadout(out);
    BuildStores();
    _Action& font = Push(out, DLLACTION_LOADFONT, -1, reinterpret_cast<intptr_t>("dicotbold_font.bmp"));
    font.data = reinterpret_cast<intptr_t>("fonts");
    ShowPanel(kTubeTab, out);
    // The tab shown is the tube tab: its button stands pressed (the host built the buttons after
    // the start's own choice of it).
    SelectTabButton(kTubeTabButton, out);
}

void WeaponLoadout::ShowPanel(int32_t panel, std::vector<_Action>& out)
{
    Push(out, DLLACTION_SELECTPANEL, panel, 0);
    // The panel reveals every row it has; the rows of launchers this boat lacks go again.
    const int32_t tab = panel == kVlsTab ? 0 : panel == kTubeTab ? 1 : panel == kCmTab ? 2 : -1;
    // The stores panel has tab -1 and skips the loop. Before Activate the row map is empty, so
    // nothing is concealed then either.
    for (int32_t row = 0; tab >= 0 && row < static_cast<int32_t>(m_rowStation.size()); ++row) {
        if (TabOf(row) != tab || m_rowStation[row] >= 0)
            continue;
        // On a boat with four tubes, the last four of the eight tube rows each lose a combo, a
        // cell lamp and a box lamp, twelve actions in all. Countermeasure rows give -1 for the
        // lamps, which the test skips.
        for (int32_t id : {ComboIdOf(row), CellLampOf(row), BoxLampOf(row)})
            if (id >= 0)
                Push(out, DLLACTION_CONCEAL, id);
    }
}

void WeaponLoadout::SelectTabButton(int32_t button, std::vector<_Action>& out)
{
    _Action& radio = Push(out, DLLACTION_WIDGETSETTING, kTabRadio);
    const WidgetDefinition* d = host.definition ? host.definition(button) : nullptr;
    // The radio needs the button's widget as well as its index, 0 for the tubes up to 3 for the
    // countermeasures; without a definition the widget is null.
    radio.value = d ? reinterpret_cast<intptr_t>(d->widget) : 0;
    radio.data = button - kTubeTabButton;
}

void WeaponLoadout::Deactivate(std::vector<_Action>& out)
{
    // Choices not yet saved are lost with the holder, as Save runs on the kKeep message. The
    // inventory goes before the host is asked to close the document it was loaded from.
    m_holder.reset();
    m_document = nullptr;
    Push(out, kCloseDocument, -1);
}

// Releases the same as Deactivate, but there is no action list here, so no close request is sent.
void WeaponLoadout::Exit()
{
    m_holder.reset();
    m_document = nullptr;
}

void WeaponLoadout::FillCombos()
{
    WeaponInventory* inv = Inventory();
    for (int32_t row = 0; row < kRows; ++row) {
        const int32_t station = m_rowStation[row];
        const std::vector<LoadChoice>* choices = station >= 0 ? inv->GetLoadChoices(station) : nullptr;
        const int32_t id = ComboIdOf(row);
        Setting(id, 6);
        if (!choices || choices->empty())
            continue;
        // Two parallel arrays: the name at an index is what the player sees, the entry at that
        // index is what ChooseWeapon reads back with operation 9. The names point into the
        // inventory's own choices, so nothing may alter those before the calls below are done.
        std::vector<const char*> names;
        std::vector<int32_t> entries;
        for (const LoadChoice& c : *choices) {
            names.push_back(c.name.c_str());
            entries.push_back(c.entry);
        }
        const auto n = static_cast<int32_t>(names.size());
        Setting(id, 10, 0, 0, reinterpret_cast<intptr_t>(names.data()), n);
        Setting(id, 10, 1, 0, reinterpret_cast<intptr_t>(entries.data()), n);
        Setting(id, 12, 0, kPlainBorder, 1);
    }
}

void WeaponLoadout::ShowDescription(int32_t box, int32_t weaponId)
{
    Setting(box, 6);
    _Action ask{};
    ask.code = kDescriptionRequest;
    ask.target = weaponId;
    ask.value = weaponId;
    std::string text;
    // Weapon 0 is not asked for. The host answers in the same record with a pointer and a length,
    // and the length bounds the copy, so the text needs no terminator.
    if (weaponId != 0 && host.sendActions && host.sendActions(-1, &ask, 1) && ask.pointer && ask.count > 0)
        text = BoundedText(reinterpret_cast<const char*>(ask.pointer), static_cast<size_t>(ask.count));
    if (text.empty())
        text = m_texts[3];
    if (!text.empty())
        Setting(box, 10, 0, 0, reinterpret_cast<intptr_t>(text.c_str()), static_cast<int32_t>(text.size()));
}

void WeaponLoadout::ShowLoadout(std::vector<_Action>& out)
{
    WeaponInventory* inv = Inventory();
    const int32_t boxes[3] = {kVlsText, kTubeText, kCmText};
    const int32_t pictures[3] = {kVlsPicture, kTubePicture, kCmPicture};
    for (int32_t row = 0; row < kRows; ++row) {
        const int32_t station = m_rowStation[row];
        const std::string name = station >= 0 ? inv->GetLoadedWeaponName(station) : std::string();
        const int32_t weapon = station >= 0 ? inv->GetLoadedWeaponId(station) : 0;
        const int32_t id = ComboIdOf(row);
        if (station >= 0)
            Setting(id, 1, 0, 1, reinterpret_cast<intptr_t>(name.c_str()));
        const WeaponPictureFrames frames = PictureFramesFor(weapon);
        const int32_t tab = TabOf(row);
        // The first row of each tab starts as the highlighted one, and the tab's description and
        // picture show its weapon. This also happens when the row has no station: the weapon is
        // then 0, which gives the fallback text and the default frame.
        if (row == 0 || row == kVlsRows || row == kVlsRows + kTubeRows) {
            Setting(id, 13, 0, kHighlight);
            m_highlight[tab] = row;
            ShowDescription(boxes[tab], weapon);
            Push(out, DLLACTION_WIDGETSETTING, pictures[tab], frames.picture).operation = 2;
        }
        // Countermeasure rows stop here, since their lamp ids would be -1.
        if (row < kVlsRows + kTubeRows) {
            Push(out, DLLACTION_WIDGETSETTING, CellLampOf(row), frames.lamp).operation = 2;
            Push(out, DLLACTION_WIDGETSETTING, BoxLampOf(row), frames.lamp).operation = 2;
        }
    }
}

void WeaponLoadout::ChooseWeapon(int32_t row, std::vector<_Action>& out)
{
    WeaponInventory* inv = Inventory();
    // The row map is empty until Activate has run, so a combo message before that ends here.
    const int32_t station = row >= 0 && row < kRows && !m_rowStation.empty() ? m_rowStation[row] : -1;
    if (!inv || station < 0)
        return;
    const int32_t id = ComboIdOf(row);
    _Action value{};
    if (!ReadWidget(id, 9, value))
        return;
    char buffer[31] = {};
    _Action text{};
    // One byte less than the buffer is offered, so the last one stays zero. A failed read is
    // tolerated, as the name only helps to find the picture below.
    text.pointer = reinterpret_cast<intptr_t>(buffer);
    text.count = 30;
    ReadWidget(id, 1, text);
    const std::string name = BoundedText(buffer, 30);
    // The value word comes from the widget: only an entry index of the station's list is taken.
    const intptr_t entry = value.pointer;
    if (entry < -1 || entry >= kWeaponTypesPerStation)
        return;
    // An entry in range must hold a weapon. Entry -1 skips this test and goes to SetLoadedEntry as
    // it is.
    if (entry >= 0 && inv->GetWeaponIdAt(station, static_cast<int32_t>(entry)) == 0)
        return;
    // The inventory is changed before the screen; if it refuses the entry, the description,
    // highlight and lamps stay as they were.
    if (!inv->SetLoadedEntry(station, static_cast<int32_t>(entry)))
        return;
    const int32_t weapon = inv->GetLoadedWeaponId(station);
    const int32_t tab = TabOf(row);
    ShowDescription(tab == 0 ? kVlsText : tab == 1 ? kTubeText : kCmText, weapon);
    // The old row is made plain before the new one is marked. In the other order, choosing again
    // in the row already highlighted would leave it plain.
    Setting(ComboIdOf(m_highlight[tab]), 13, 0, kPlainBorder);
    Setting(id, 13, 0, kHighlight);
    m_highlight[tab] = row;
    // If the inventory reports no weapon id for the station, the name read from the combo is used
    // to find the picture.
    const WeaponPictureFrames frames = PictureFramesFor(weapon ? weapon : inv->FindWeaponIdByName(name));
    if (tab < 2) {
        Push(out, DLLACTION_WIDGETSETTING, CellLampOf(row), frames.lamp).operation = 2;
        Push(out, DLLACTION_WIDGETSETTING, BoxLampOf(row), frames.lamp).operation = 2;
    }
    Push(out, DLLACTION_WIDGETSETTING, tab == 0 ? kVlsPicture : tab == 1 ? kTubePicture : kCmPicture, frames.picture).operation = 2;
}

// Gives loaded over launchers or stored over capacity, so 3 loaded weapons on 10 launchers read "3
// / 10". Two 32-bit numbers with sign and separator need at most 26 bytes, terminator included.
std::string WeaponLoadout::TotalText(int32_t list, bool stored) const
{
    char text[32];
    const StoreList& l = m_lists[list];
    std::snprintf(text, sizeof text, "%d / %d", stored ? l.stored : l.loaded, stored ? l.capacity : l.launchers);
    return text;
}

// Rebuilds both lists from the inventory. It runs on activation and again whenever the stores tab
// is chosen, so weapons loaded on the other tabs since then show up in the counts.
void WeaponLoadout::BuildStores()
{
    WeaponInventory* inv = Inventory();
    if (!inv)
        return;
    const WeaponInventory::GroupCounts& g = inv->Groups();
    m_lists[0] = {};
    m_lists[1] = {};
    m_lists[0].launchers = g.external + g.internal;
    m_lists[1].launchers = g.cmFirst + g.cmSecond;
    // A negative answer becomes a capacity of 0, and ChangeStored then adds nothing to that room.
    for (int32_t l = 0; l < 2; ++l)
        m_lists[l].capacity = std::max(inv->GetRoomId(l), 0);
    const int32_t nameIds[2] = {kNames0, kNames1}, loadedIds[2] = {kLoaded0, kLoaded1}, storedIds[2] = {kStored0, kStored1};
    for (const StoreRow& r : StoreRowsOf(*inv)) {
        // Categories 8 and 9 are not listed. Category 1 goes to the second list and the rest to
        // the first.
        if (r.category == 8 || r.category == 9)
            continue;
        const int32_t l = r.category == 1 ? 1 : 0;
        StoreList& list = m_lists[l];
        // Rows beyond the list's texts are left out.
        if (static_cast<int32_t>(list.weapons.size()) >= kListRows[l])
            continue;
        // Taken before the weapon is added, so n is both its index in the list and its screen row.
        // ChangeStored depends on this match when it turns an arrow's id back into a weapon.
        const auto n = static_cast<int32_t>(list.weapons.size());
        list.weapons.push_back(r.weapon);
        const int32_t loaded = inv->CountLoaded(r.weapon), stored = inv->CountInRoom(l, r.weapon);
        SetText(nameIds[l] + n, r.name.empty() ? "-----" : r.name);
        SetText(loadedIds[l] + n, std::to_string(loaded));
        SetText(storedIds[l] + n, std::to_string(stored));
        // Only listed rows are summed, so weapons skipped above are missing from the totals as
        // well.
        list.loaded += loaded;
        list.stored += stored;
    }
    for (int32_t l = 0; l < 2; ++l) {
        SetText(kTotals + 2 * l, TotalText(l, false));
        SetText(kTotals + 2 * l + 1, TotalText(l, true));
    }
}

void WeaponLoadout::ChangeStored(int32_t l, int32_t row, bool more, std::vector<_Action>& out)
{
    WeaponInventory* inv = Inventory();
    StoreList& list = m_lists[l];
    // Arrows beside rows without a weapon do nothing.
    if (!inv || row < 0 || row >= static_cast<int32_t>(list.weapons.size()))
        return;
    const int32_t weapon = list.weapons[row];
    if (more) {
        // The limit is tested first, so a full room never reaches the inventory call: at 12 of 12
        // stored, 13 > 12 ends it. The running total changes only after the inventory has accepted
        // the weapon.
        if (list.stored + 1 > list.capacity || inv->ReturnToRoom(l, weapon) < 0)
            return;
        ++list.stored;
    } else {
        // Both the weapon's own count and the list's total must be at least 1 before one is taken
        // out, so neither falls below zero.
        if (inv->CountInRoom(l, weapon) < 1 || list.stored < 1 || inv->TakeFromRoom(l, weapon) < 0)
            return;
        --list.stored;
    }
    // Count and total text live in members because the queued actions hold their addresses after
    // this method returns. The count is read back from the inventory instead of being worked out
    // here.
    m_shownCount = inv->CountInRoom(l, weapon);
    _Action& count = Push(out, DLLACTION_WIDGETSETTING, (l == 0 ? kStored0 : kStored1) + row);
    count.operation = 2;
    count.pointer = reinterpret_cast<intptr_t>(&m_shownCount);
    m_shownTotals[l] = TotalText(l, true);
    _Action& total = Push(out, DLLACTION_WIDGETSETTING, kTotals + 2 * l + 1);
    total.operation = 1;
    total.pointer = reinterpret_cast<intptr_t>(m_shownTotals[l].c_str());
}

void WeaponLoadout::Message(int32_t id, intptr_t value, std::vector<_Action>& out)
{
    // Combos are recognised by their row first; of their events only value 5 is a choice, and the
    // others are dropped.
    if (RowOfCombo(id) >= 0) {
        if (value == 5)
            ChooseWeapon(RowOfCombo(id), out);
    } else if (id == kKeep) {
        // Writes the loadout into the document copy; without an inventory or a document the
        // message has no effect.
        if (m_holder && m_document)
            m_holder->Save(*m_document);
    } else if (id >= kLess0 && id < kLess0 + kListRows[0]) {
        ChangeStored(0, id - kLess0, false, out);
    } else if (id >= kLess1 && id < kLess1 + kListRows[1]) {
        ChangeStored(1, id - kLess1, false, out);
    } else if (id >= kMore0 && id < kMore0 + kListRows[0]) {
        ChangeStored(0, id - kMore0, true, out);
    } else if (id >= kMore1 && id < kMore1 + kListRows[1]) {
        ChangeStored(1, id - kMore1, true, out);
    } else if (id >= kTubeTabButton && id <= kCmTabButton) {
        // Indexed by the button's distance from the tube button, so the order must match g_tabs.
        const int32_t panels[4] = {kTubeTab, kVlsTab, kStoresTab, kCmTab};
        ShowPanel(panels[id - kTubeTabButton], out);
        if (id == kStoresTabButton)
            BuildStores();
    }
}

void WeaponLoadout::Reply(const _Action& record)
{
    // Answers the request queued in Start. The pointer is only stored here and takes effect at the
    // next Activate.
    if (record.code == 312)
        m_database = reinterpret_cast<const GameDatabaseInterface*>(record.data);
}
