// The aircraft alert dialog and its rows.
#include "Velmora/editor/AircraftAlertDialog.h"

#include <algorithm>
#include <cstdio>

#include "Pravel/BButton.h"
#include "Pravel/ComboBox.h"
#include "Pravel/ControlBitmap.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/StaticText.h"
#include "Pravel/Toolkit.h"
#include "Velmora/editor/EditorDialogFrame.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorPlatform.h"
#include "Velmora/editor/OwnSideDialog.h"
#include "Velmora/missions/EntityLookups.h"
#include "Velmora/shell/MainWindow.h"
#include "platform/window/WindowMessages.h"

namespace {

// Lets the user set alert states for a platform's aircraft while keeping count of the launch
// positions and standby places they use. The constructor counts the platform's positions, saves
// every slot list and adds up the alerts already set; ShowRows then builds the rows of a type when
// it is first chosen and keeps them for later. A click changes the row's state and the dialog's
// shared counters at once, but the slot's state is written only by Validate. Marks in the slots'
// spare field do change during clicks, so any end other than OK restores the saved lists.
constexpr int32_t kColumns[3] = {AircraftAlertDialog::kWidth - 255, AircraftAlertDialog::kWidth - 163, AircraftAlertDialog::kWidth - 70};
// The state each button stands for.
constexpr int32_t kButtonState[3] = {3, 2, 1};
constexpr int32_t kPressedFrame = 2, kReleasedFrame = 0;

} // namespace

AlertRow::AlertRow(AircraftAlertDialog* dialog, const char* name, int32_t y, int32_t width, int32_t id, int32_t aircraftCategory, AlertSlot* alertSlot,
                   bool isFlexible)
    : BaseWindow(dialog, "AlertRow", 0, y, width, 20, id), category(aircraftCategory), slot(alertSlot), flexible(isFlexible), m_dialog(dialog)
{
    m_name = new StaticText(this, 11007, 17, 0, name, GetDefaultFont(), nullptr, 0, 0, 0);
    m_name->textColour = 0xFFFFFF;
    ArchiveScope editor("missioneditor");
    for (int32_t i = 0; i < 3; ++i) {
        m_buttons[i] = new CycleButton(this, id + kFirstButton + i, "radiobtn.bmp", 4, kColumns[i], 0, 0, 1);
        m_buttons[i]->Enable(1);
    }
    // The row works on its own copy of the state; the slot keeps the old one until WriteState.
    state = slot ? slot->state : 0;
}

void AlertRow::loadMemObjects()
{
    ArchiveScope editor("missioneditor");
    BaseWindow::loadMemObjects();
    for (int32_t i = 0; i < 3; ++i)
        m_buttons[i]->SetFrame(kButtonState[i] == state ? kPressedFrame : kReleasedFrame);
}

void AlertRow::ShowPressed(int32_t stateOfButton, bool pressed)
{
    for (int32_t i = 0; i < 3; ++i)
        if (kButtonState[i] == stateOfButton)
            m_buttons[i]->SetFrame(pressed ? kPressedFrame : kReleasedFrame);
}

// Turns the command id back into a button index: for row 12001 the first button sends 24023, and
// 24023 - (12001 + 12022) is 0. Returning 0 leaves commands outside the three buttons unhandled.
int32_t AlertRow::handleCommand(int32_t command, intptr_t)
{
    // Only this row's own buttons reach it first; the ids alone would name a neighbour's too.
    const int32_t button = (command & 0xFFFF) - (id + kFirstButton);
    if (button < 0 || button > 2)
        return 0;
    Click(button);
    return 1;
}

// Takes the new place first and gives up the old one afterwards, in the switch on old. A refusal
// returns before anything has changed, so the row keeps the state it had. Moving from Alert 15 to
// Alert 5, for instance, raises alert5 and then lowers alert15.
void AlertRow::Click(int32_t button)
{
    if (button < 0 || button > 2 || !slot)
        return;
    AircraftAlertDialog& d = *m_dialog;
    const int32_t old = state;
    const int32_t wanted = kButtonState[button];
    // Pressing the button that is already down clears the row to 0; the switch below then frees
    // its place.
    if (old == wanted) {
        ShowPressed(wanted, false);
        state = 0;
    } else if (wanted == 3) {
        int32_t n = 0, text = 0;
        // Must be asked before a position is taken, because TakeKind has no way to report that it
        // found none.
        if (d.IsAlert5Full(*this, &n, &text)) {
            d.Refuse(text, n);
            return;
        }
        ++d.alert5;
        if (category == AircraftAlertDialog::kHelicopter)
            d.TakePositionA();
        else if (flexible)
            d.TakeFlexiblePosition(*slot);
        else
            d.TakePositionB();
        state = 3;
        ShowPressed(3, true);
    } else {
        // The standby counters belong to the dialog, so the limit of 24 covers all aircraft types
        // together, not the type on show.
        int32_t& counter = wanted == 2 ? d.alert15 : d.alert30;
        if (counter >= AircraftAlertDialog::kMaxStandby) {
            d.Refuse(wanted == 2 ? 261 : 262, AircraftAlertDialog::kMaxStandby);
            return;
        }
        ++counter;
        state = wanted;
        ShowPressed(wanted, true);
    }
    switch (old) {
    case 1: --d.alert30; break;
    case 2: --d.alert15; break;
    case 3:
        --d.alert5;
        if (category == AircraftAlertDialog::kHelicopter)
            --d.usedA;
        else if (flexible)
            d.ReleaseFlexiblePosition(*slot);
        else
            --d.usedB;
        break;
    default: break;
    }
    if (old != 0 && old != state)
        ShowPressed(old, false);
}

void AlertRow::WriteState()
{
    if (slot)
        slot->state = state;
}

AircraftAlertDialog::AircraftAlertDialog(BaseWindow* owner, EditorPlatform* platform, const GameDatabase& db)
    : FramedDialog(owner, 1, 10400, kWidth, 100), m_platform(platform), m_db(db)
{
    // Launch positions of the platform's own record.
    if (const ObjectRecord* r = GetEntityObjectRecord(db, m_platform->entity))
        for (int16_t strip : r->airstrips) {
            // -1 marks an unused entry in the record's strip list.
            if (strip == -1)
                continue;
            const AirstripRecord* a = db.GetAirstripRecord(strip);
            if (!a)
                continue;
            // A strip with both bits counts once, as kind A; one with neither adds no launch
            // position.
            if (a->capabilities & 0x4)
                ++capacityA;
            else if (a->capabilities & 0x2)
                ++capacityB;
        }
    m_types = EditorChoiceBox(this, kTypes, 87, 10, 200, 70);
    // The list has a single cursor for walking it, so the position of a walk already under way is
    // kept and put back.
    m_platform->aircraft.PushCursor();
    m_platform->aircraft.Rewind();
    while (AircraftAllotment* a = m_platform->aircraft.Next())
        m_allotments.push_back(a);
    m_platform->aircraft.PopCursor();
    const std::vector<AircraftAllotment*>& allotments = m_allotments;
    for (AircraftAllotment* a : allotments) {
        m_types->AddItem(GetEntityDisplayName(db, a->entity), nullptr, 0, 0, 0, a->entity);
        const ObjectRecord* o = GetEntityObjectRecord(db, a->entity);
        // Without an object record the category is 0 and the type is not flexible, which makes it
        // take kind B positions.
        m_category.push_back(o ? o->category : 0);
        m_flexible.push_back(o && o->category == 3 && o->slowSpeed == 0);
        // Copied before the marks below are reset, so that Cancel also brings back the spare
        // values the slots came with.
        m_saved.push_back(a->slots);
        // Only flexible aircraft on Alert 5 hold a mark; the counting below sets theirs.
        for (AlertSlot& s : a->slots)
            s.spare = -1;
    }
    // One list of rows per allotment, with the same index as m_category, m_flexible and m_saved;
    // the lists stay empty until ShowRows fills them.
    m_built.resize(allotments.size());
    for (size_t i = 0; i < allotments.size(); ++i)
        for (AlertSlot& s : allotments[i]->slots) {
            // Counts the alerts of every type and every slot, including slots past the twentieth,
            // which get no row but still use up places.
            if (s.state == 3) {
                ++alert5;
                TakePosition(m_category[i], m_flexible[i], s);
            } else if (s.state == 2) {
                ++alert15;
            } else if (s.state == 1) {
                ++alert30;
            }
        }
    {
        ArchiveScope editor("missioneditor");
        int32_t rw = 0, rh = 0;
        GetControlBitmapSize("radiobtn.bmp", &rw, &rh);
        const int32_t headers[3] = {929, 930, 931};
        for (int32_t i = 0; i < 3; ++i) {
            auto* header = new StaticText(this, 11004 + i, kColumns[i] + rw / 2, 40, EditorText(headers[i]), GetDefaultFont(), nullptr, 0, 0,
                                          StaticText::kAlignCentre);
            header->textColour = 0xFFFFFF;
        }
        int32_t bh = 0;
        GetControlBitmapSize("di_btns.bmp", &m_buttonWidth, &bh);
        m_buttonHeight = (bh - 1) / 2;
        m_okCaption = new StaticText(this, 11000, m_buttonWidth / 2 + 30, h - m_buttonHeight - 31, EditorText(41), GetDefaultFont(), nullptr, 0, 0,
                                     StaticText::kAlignCentre);
        m_ok = new SimpleButton(this, kDialogOK, 30, h - m_buttonHeight - 14, "di_btns.bmp", 2, SimpleButton::kPush);
        m_cancelCaption = new StaticText(this, 11001, kWidth - m_buttonWidth / 2 - 30, h - m_buttonHeight - 31, EditorText(42), GetDefaultFont(),
                                         nullptr, 0, 0, StaticText::kAlignCentre);
        m_cancel = new SimpleButton(this, kDialogCancel, kWidth - m_buttonWidth - 30, h - m_buttonHeight - 14, "di_btns.bmp", 2,
                                    SimpleButton::kPush);
        m_okCaption->textColour = m_cancelCaption->textColour = 0xFFFFFF;
    }
    ApplyEditorDialogFrame(this);
    if (!allotments.empty()) {
        // m_current is already 0, and handleCommand ignores a choice equal to it, so the first
        // type's rows are asked for directly.
        m_types->SelectItem(0);
        ShowRows();
    }
    m_ok->loadMemObjects();
    m_cancel->loadMemObjects();
}

AircraftAlertDialog::~AircraftAlertDialog()
{
    // Covers a dialog destroyed without OK or Cancel; after a Cancel, m_putBack makes the second
    // call do nothing.
    if (result != kDialogOK)
        PutBack();
    // Rows of a type shown before and left out of the window list are the dialog's own to free.
    for (auto& rows : m_built)
        for (AlertRow* row : rows)
            if (!children.Contains(row))
                delete row;
}

// Replaces the slot lists the rows point into. A list made by ShowRows goes back to empty, so no
// row's slot may be used after this.
void AircraftAlertDialog::PutBack()
{
    if (m_putBack)
        return;
    m_putBack = true;
    for (size_t i = 0; i < m_allotments.size(); ++i)
        m_allotments[i]->slots = m_saved[i];
}

int32_t AircraftAlertDialog::handleCommand(int32_t command, intptr_t value)
{
    if ((command & 0xFFFF) == kTypes) {
        if (value == ComboBox::kItemChosen) {
            const int32_t chosen = m_types->GetSelectedIndex();
            if (chosen >= 0 && chosen != m_current) {
                m_current = chosen;
                ShowRows();
            }
        }
        return 0;
    }
    return FramedDialog::handleCommand(command, value);
}

// Goes through m_built rather than m_shown, so changes made to types looked at earlier are written
// too. Types never shown have no rows and keep the states in their slots.
int32_t AircraftAlertDialog::Validate()
{
    for (auto& rows : m_built)
        for (AlertRow* row : rows)
            row->WriteState();
    // What OK keeps stays: a later destruction puts nothing back.
    m_putBack = true;
    return 1;
}

// Hides the rows on show, then shows the chosen type's rows again or builds them on the first
// visit. Rows are reused because they hold clicks not yet written to the slots. The dialog is
// resized to the number of rows, and its buttons are placed last as they depend on the new height.
void AircraftAlertDialog::ShowRows()
{
    if (m_current < 0 || m_current >= static_cast<int32_t>(m_allotments.size()))
        return;
    AircraftAllotment* a = m_allotments[static_cast<size_t>(m_current)];
    for (AlertRow* row : m_shown)
        row->Conceal();
    std::vector<AlertRow*>& rows = m_built[static_cast<size_t>(m_current)];
    int32_t height;
    if (!rows.empty()) {
        for (AlertRow* row : rows)
            row->Show();
        height = 17 * static_cast<int32_t>(rows.size()) + 130;
    } else {
        // A slot for each aircraft is made before any row is built: the rows keep pointers into
        // this vector, and a later push_back could move its elements.
        if (a->slots.empty())
            for (int32_t j = 0; j < a->count; ++j)
                a->slots.push_back(AlertSlot{j, 0, -1});
        const int32_t count = std::min<int32_t>(kMaxRows, static_cast<int32_t>(a->slots.size()));
        for (int32_t j = 0; j < count; ++j) {
            char name[16];
            std::snprintf(name, sizeof name, "%04d", j);
            auto* row = new AlertRow(this, name, 61 + 17 * j, kWidth, 12000 + j, m_category[static_cast<size_t>(m_current)],
                                     &a->slots[static_cast<size_t>(j)], m_flexible[static_cast<size_t>(m_current)]);
            // A child, so that it is drawn and moves with the dialog.
            AddChild(row);
            row->loadMemObjects();
            row->Show();
            rows.push_back(row);
        }
        height = 17 * count + 160;
    }
    m_shown = rows;
    height = std::min(height, 480);
    MoveWindow(-1, std::max(0, 240 - height / 2), -1, height);
    PlaceButtons();
    InvalidateTree();
}

void AircraftAlertDialog::PlaceButtons()
{
    const int32_t captionY = h - m_buttonHeight - 40, buttonY = h - m_buttonHeight - 20;
    // GetX gives a position that includes the dialog's own x, while MoveWindow takes one relative
    // to the dialog, so x is subtracted.
    m_okCaption->MoveWindow(m_okCaption->GetX() - x, captionY, -1, -1);
    m_cancelCaption->MoveWindow(m_cancelCaption->GetX() - x, captionY, -1, -1);
    m_ok->MoveWindow(30, buttonY, -1, -1);
    m_cancel->MoveWindow(kWidth - m_buttonWidth - 30, buttonY, -1, -1);
}

// Changes nothing and mirrors what the Take methods can do: a position counts as available if it
// is free, or if a flexible aircraft can leave it for a free one of the other kind. The number
// reported is the total of both kinds once a flexible aircraft is on Alert 5, otherwise that of
// the row's own kind.
bool AircraftAlertDialog::IsAlert5Full(const AlertRow& row, int32_t* n, int32_t* textId) const
{
    if (row.category == kHelicopter) {
        // A flexible aircraft on kind A may move over to a free kind B.
        if (usedA < capacityA || (usedB < capacityB && FlexibleMarked(1)))
            return false;
        *n = flexibleOnAlert5 ? capacityA + capacityB : capacityA;
        *textId = flexibleOnAlert5 ? 934 : 932;
        return true;
    }
    // Either kind will do, so nobody has to move: it is full only when both kinds are.
    if (row.flexible) {
        if (usedA < capacityA || usedB < capacityB)
            return false;
        *n = capacityA + capacityB;
        *textId = 934;
        return true;
    }
    if (usedB < capacityB || (usedA < capacityA && FlexibleMarked(0)))
        return false;
    *n = flexibleOnAlert5 ? capacityA + capacityB : capacityB;
    *textId = flexibleOnAlert5 ? 934 : 933;
    return true;
}

void AircraftAlertDialog::TakePosition(int32_t category, bool flexible, AlertSlot& slot)
{
    if (category == kHelicopter)
        TakePositionA();
    else if (flexible)
        TakeFlexiblePosition(slot);
    else
        TakePositionB();
}

void AircraftAlertDialog::TakePositionA() { TakeKind(usedA, capacityA, 1, usedB, 0); }

void AircraftAlertDialog::TakePositionB() { TakeKind(usedB, capacityB, 0, usedA, 1); }

// When a flexible aircraft moves over, used stays the same, as one leaves and one arrives, and
// only otherUsed grows. With one position of each kind and a flexible aircraft on A, a helicopter
// leaves usedA at 1, raises usedB to 1 and turns the mark from 1 to 0. The other kind's capacity
// is not checked here; for clicks, IsAlert5Full has done so.
void AircraftAlertDialog::TakeKind(int32_t& used, int32_t capacity, int32_t mark, int32_t& otherUsed, int32_t otherMark)
{
    if (used < capacity) {
        ++used;
        return;
    }
    // The first flexible aircraft on this kind moves to the other; its position goes to the new one.
    if (AlertSlot* moved = FlexibleMarked(mark)) {
        moved->spare = otherMark;
        ++otherUsed;
    }
}

AlertSlot* AircraftAlertDialog::FlexibleMarked(int32_t mark) const
{
    for (const auto& rows : m_built)
        for (AlertRow* r : rows)
            if (r->flexible && r->slot && r->slot->spare == mark)
                return r->slot;
    return nullptr;
}

// Prefers kind A and falls back to kind B. The mark records which kind was taken, for a later move
// or release.
void AircraftAlertDialog::TakeFlexiblePosition(AlertSlot& slot)
{
    if (usedA < capacityA) {
        TakePositionA();
        slot.spare = 1;
    } else {
        TakePositionB();
        slot.spare = 0;
    }
    ++flexibleOnAlert5;
}

// Goes by the mark, not by the kind first taken, since TakeKind may have moved the aircraft in the
// meantime.
void AircraftAlertDialog::ReleaseFlexiblePosition(AlertSlot& slot)
{
    if (slot.spare == 1)
        --usedA;
    else if (slot.spare == 0)
        --usedB;
    slot.spare = -1;
    --flexibleOnAlert5;
}

void AircraftAlertDialog::Refuse(int32_t textId, int32_t n)
{
    refusedText = textId;
    refusedCount = n;
    if (EditorDocument* document = GetEditorDocument())
        document->ShowMessage(textId, 259, 0, "d", n);
    else
        ShowMessageBox(EditorText(textId), EditorText(259), platform::MB_OK);
}
