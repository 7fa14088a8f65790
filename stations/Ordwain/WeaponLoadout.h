// The weapon loadout station's logic: the loadout document read into a weapon inventory, the
// launcher combos with their lamps, pictures and descriptions, the stores lists with their arrows,
// and the write back on the screen's OK. Host services come in as plain function pointers and
// widget updates go out as action records, so it runs outside a host too.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "stations/StationPublic.h"
#include "stations/firecontrol/WeaponInventory.h"

class GameDatabaseInterface;

// The host services the logic calls; any may be null.
struct WeaponLoadoutHost {
    DLLServiceApplyWidgetAction applyWidgetAction = nullptr; // reads a widget's value (code 150)
    DLLServiceWidgetAction doWidgetAction = nullptr;         // applies a setting at once
    DLLServiceSendActions sendActions = nullptr;
    DLLServiceSubText subText = nullptr;
    // The station's element table, and one element by id (null when absent).
    WidgetDefinition* elements = nullptr;
    int32_t elementCount = 0;
    WidgetDefinition* (*definition)(int32_t id) = nullptr;
};

namespace Loadout {
enum : int32_t {
    kStationId = 9150,
    kFirstCombo = 15006, kFirstTubeCombo = 15018, kFirstCmCombo = 15022, kLastCombo = 15023,
    kKeep = 15002, kDocument = 15000, kCloseDocument = 15001, kDescriptionRequest = 15630,
    kFirstBoxLamp = 15055, kFirstCellLamp = 15075,
    kNames0 = 15095, kNames1 = 15105, kLess0 = 15110, kLess1 = 15120, kMore0 = 15125, kMore1 = 15135,
    kStored0 = 15140, kStored1 = 15150, kLoaded0 = 15155, kLoaded1 = 15165, kTotals = 15170,
    kTubeTab = 15185, kStoresTab = 15186, kCmTab = 15187, kVlsTab = 15188, kTabRadio = 15189,
    kTubeTabButton = 15195, kVlsTabButton = 15196, kStoresTabButton = 15197, kCmTabButton = 15198,
    kTubePicture = 15208, kCmPicture = 15209, kVlsPicture = 15210,
    kVlsText = 15225, kCmText = 15226, kTubeText = 15227, kDocumentElement = 15235,
};
// Combo rows per tab: 12 launch cells, 8 tubes, 2 countermeasure launchers.
constexpr int32_t kVlsRows = 12, kTubeRows = 8, kCmRows = 2, kRows = 22;
// Tubes 5 to 8 came after the first layout's ids were given: their combos and lamps take ids of
// their own past the countermeasure combos and the first sixteen lamps.
constexpr int32_t kFirstLateTubeCombo = 15024, kFirstLateBoxLamp = 15071, kFirstLateCellLamp = 15091, kEarlyTubeRows = 4;
// The element ids of a combo row (-1 outside the rows), and the row of a combo id (-1 for none).
int32_t ComboIdOf(int32_t row);
int32_t RowOfCombo(int32_t id);
// The cell and box lamps of a launch cell or tube row (-1 for the countermeasure rows).
int32_t CellLampOf(int32_t row);
int32_t BoxLampOf(int32_t row);
// Rows of the stores lists: weapons, countermeasures.
constexpr int32_t kListRows[2] = {10, 3};
constexpr uint32_t kPlainBorder = 209, kHighlight = 455922;
} // namespace Loadout

// Lamp and picture frames of a weapon (row 0 for an id the table does not know).
struct WeaponPictureFrames {
    int32_t lamp = 0, picture = 0;
};
WeaponPictureFrames PictureFramesFor(int32_t weaponId);

// The inventory station shown in each combo row (-1 none): the external tubes fill the launch
// cells, the internal tubes the torpedo tubes, the two countermeasure runs the launcher rows.
std::vector<int32_t> ComboStations(const WeaponInventory::GroupCounts& groups);

// One row of the stores lists.
struct StoreRow {
    int32_t weapon = 0;
    int32_t category = 0;
    std::string name;
};
// The weapons of the stores lists in list order: the inventory's weapon nodes, or (without a
// database) the weapons its type lists and rooms name, in the same order.
std::vector<StoreRow> StoreRowsOf(const WeaponInventory& inventory);

class WeaponLoadout {
public:
    WeaponLoadoutHost host;

    // Command 15: texts, combo looks, and the six opening actions.
    void Start(std::vector<_Action>& out);
    // Command 7: the document, the inventory, the combos, the lamps and the stores lists.
    void Activate(std::vector<_Action>& out);
    // Command 8: the inventory goes without a write; the host closes the document.
    void Deactivate(std::vector<_Action>& out);
    void Exit();
    // Command 1 with element id a and value b.
    void Message(int32_t id, intptr_t value, std::vector<_Action>& out);
    // A reply record (code 312 brings the game database).
    void Reply(const _Action& record);

    WeaponInventory* Inventory() { return m_holder ? m_holder->Inventory() : nullptr; }
    SaveStreamInterface* Document() const { return m_document; }
    int32_t Highlighted(int32_t tab) const { return m_highlight[tab]; }
    int32_t StoredTotal(int32_t list) const { return m_lists[list].stored; }
    int32_t Capacity(int32_t list) const { return m_lists[list].capacity; }
    int32_t RowCount(int32_t list) const { return static_cast<int32_t>(m_lists[list].weapons.size()); }
    const std::string& Text(int32_t k) const { return m_texts[k]; }

private:
    struct StoreList {
        std::vector<int32_t> weapons;
        int32_t loaded = 0, stored = 0, capacity = 0, launchers = 0;
    };
    static int32_t TabOf(int32_t row);
    void Setting(int32_t id, int32_t operation, intptr_t value = 0, intptr_t data = 0, intptr_t pointer = 0, int32_t count = 0);
    void SetText(int32_t id, const std::string& text);
    bool ReadWidget(int32_t id, int32_t operation, _Action& a);
    SaveStreamInterface* AskDocument();
    void SelectTabButton(int32_t button, std::vector<_Action>& out);
    // A tab's panel, without the rows of launchers the boat lacks.
    void ShowPanel(int32_t panel, std::vector<_Action>& out);
    void FillCombos();
    void ShowLoadout(std::vector<_Action>& out);
    void ShowDescription(int32_t box, int32_t weaponId);
    void ChooseWeapon(int32_t row, std::vector<_Action>& out);
    void BuildStores();
    void ChangeStored(int32_t list, int32_t row, bool more, std::vector<_Action>& out);
    std::string TotalText(int32_t list, bool stored) const;

    std::unique_ptr<WeaponInventoryHolder> m_holder;
    SaveStreamInterface* m_document = nullptr;
    const GameDatabaseInterface* m_database = nullptr;
    std::vector<int32_t> m_rowStation;
    int32_t m_highlight[3] = {0, Loadout::kVlsRows, Loadout::kVlsRows + Loadout::kTubeRows};
    StoreList m_lists[2];
    std::string m_texts[4];
    std::string m_shownTotals[4];
    int32_t m_shownCount = 0; // the count a number read-out is pointed at
};
