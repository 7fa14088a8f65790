// The alert states of a platform's aircraft: one aircraft type at a time, a row per aircraft with
// Alert 5, 15 and 30 buttons. Alert 5 needs a launch position of the platform (kind A: helicopter
// spots, kind B: launching decks; flexible aircraft take either); Alert 15 and 30 take 24 each.
#pragma once
#include <cstdint>
#include <vector>

#include "Pravel/BaseWindow.h"
#include "Pravel/FramedDialog.h"

class AircraftAlertDialog;
class ComboBox;
class CycleButton;
class EditorPlatform;
class GameDatabase;
class SimpleButton;
class StaticText;
struct AircraftAllotment;
struct AlertSlot;

// One aircraft's row. Its buttons' ids overlap the neighbouring rows' (row id + 12022 to 12024),
// so a row only answers the buttons that are its own children.
class AlertRow : public BaseWindow {
public:
    enum : int32_t { kFirstButton = 12022 };

    AlertRow(AircraftAlertDialog* dialog, const char* name, int32_t y, int32_t width, int32_t id, int32_t category, AlertSlot* slot, bool flexible);

    void loadMemObjects() override;
    int32_t handleCommand(int32_t command, intptr_t value) override;

    // A click on button 0 (Alert 5), 1 (Alert 15) or 2 (Alert 30).
    void Click(int32_t button);
    // The state into the slot (OK).
    void WriteState();
    CycleButton* Button(int32_t index) { return m_buttons[index]; }

    int32_t state = 0; // 0 none, 3 Alert 5, 2 Alert 15, 1 Alert 30
    int32_t category;
    AlertSlot* slot;
    bool flexible;

private:
    void ShowPressed(int32_t stateOfButton, bool pressed);

    AircraftAlertDialog* m_dialog;
    StaticText* m_name = nullptr;
    CycleButton* m_buttons[3] = {};
};

class AircraftAlertDialog : public FramedDialog {
public:
    enum : int32_t { kTypes = 11009, kMaxRows = 20, kMaxStandby = 24, kWidth = 375 };
    static constexpr int32_t kHelicopter = 4;

    AircraftAlertDialog(BaseWindow* owner, EditorPlatform* platform, const GameDatabase& db);
    ~AircraftAlertDialog() override;

    int32_t handleCommand(int32_t command, intptr_t value) override;
    // Every row built writes its state into its slot.
    int32_t Validate() override;
    void OnCancel() override { PutBack(); }

    void ShowRows();
    // Whether Alert 5 has no room for this row's aircraft; n and the message text when full.
    bool IsAlert5Full(const AlertRow& row, int32_t* n, int32_t* textId) const;
    void TakePositionA();
    void TakePositionB();
    void TakeFlexiblePosition(AlertSlot& slot);
    void ReleaseFlexiblePosition(AlertSlot& slot);
    // A refusal of a click: the message (caption 259), remembered for the tools.
    void Refuse(int32_t textId, int32_t n);

    const std::vector<AlertRow*>& ShownRows() const { return m_shown; }

    int32_t alert5 = 0, alert15 = 0, alert30 = 0;
    int32_t capacityA = 0, capacityB = 0, usedA = 0, usedB = 0, flexibleOnAlert5 = 0;
    // The last refused click (text 0: none); the tools print it.
    int32_t refusedText = 0, refusedCount = 0;

private:
    void TakePosition(int32_t category, bool flexible, AlertSlot& slot);
    // A position of one kind (mark 1 kind A, 0 kind B), moving a flexible aircraft to the other kind when full.
    void TakeKind(int32_t& used, int32_t capacity, int32_t mark, int32_t& otherUsed, int32_t otherMark);
    // The first flexible aircraft of the rows built that holds that mark.
    AlertSlot* FlexibleMarked(int32_t mark) const;
    void PlaceButtons();
    // Cancel leaves the mission as it was: the slots made and the marks moved go back.
    void PutBack();

    EditorPlatform* m_platform;
    const GameDatabase& m_db;
    ComboBox* m_types = nullptr;
    int32_t m_current = 0;
    std::vector<AircraftAllotment*> m_allotments;
    std::vector<AlertRow*> m_shown;
    std::vector<std::vector<AlertRow*>> m_built;
    std::vector<std::vector<AlertSlot>> m_saved;
    std::vector<bool> m_flexible;
    std::vector<int32_t> m_category;
    bool m_putBack = false;
    int32_t m_buttonWidth = 0, m_buttonHeight = 0;
    StaticText* m_okCaption = nullptr;
    StaticText* m_cancelCaption = nullptr;
    SimpleButton* m_ok = nullptr;
    SimpleButton* m_cancel = nullptr;
};
