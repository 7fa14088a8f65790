// The goal panel.
#include "Velmora/editor/GoalPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "Pravel/ComboBox.h"
#include "Pravel/ControlBitmap.h"
#include "Pravel/EditControl.h"
#include "Pravel/ListBox.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/StaticText.h"
#include "Pravel/Toolkit.h"
#include "Velmora/editor/EditorDialogFrame.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorPlatform.h"
#include "Velmora/editor/GroupChoiceDialog.h"
#include "Velmora/editor/NewGroupDialog.h"
#include "Velmora/editor/StatementControls.h"
#include "Velmora/editor/StatementDocumentLists.h"
#include "Velmora/frontend/FileList.h"
#include "Velmora/missions/EntityLookups.h"
#include "Velmora/missions/MissionText.h"
#include "Velmora/shell/TextLookup.h"
#include "platform/Paths.h"

namespace {

// Texts of this panel whose ids the game's other screens already use.
enum : int32_t { kGoalMinDepthText = 1755, kGoalMaxSpeedText = 1756 };

// The text of the side list's -1 entry. Choices are also recognised by comparing the shown words
// with this text, so the lists and the comparisons have to use the same id.
constexpr int32_t kGoalAnyText = 1228;

EditBox* GoalBox(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t w, uint32_t ground)
{
    // The value boxes take numbers only; the radius may have a fraction.
    EditBox* box = id == GoalPanel::kNumberBox ? PanelNumberBox(parent, x, y, w, true) : PanelEditBox(parent, x, y, w);
    // The panel helpers take no id, so it is set afterwards; HandleCommand tells the latitude and
    // longitude boxes apart by it.
    box->id = id;
    return StylePanelBox(box, ground);
}

EditBox* GoalMessageBox(BaseWindow* parent, int32_t id, int32_t x, int32_t y)
{
    auto* box = new EditBox(parent, id, x, y, 210, 60, nullptr, GetDefaultFont(), 0, 4);
    box->SetTextColor(0xFFFFFF);
    return box;
}

SimpleButton* GoalCheckBox(BaseWindow* parent, int32_t x, int32_t y)
{
    return new SimpleButton(parent, GoalPanel::kCheck, x, y, "check.bmp", 2, SimpleButton::kToggle);
}

// The top of the editor's tool buttons: an open list ends above them, and scrolls.
constexpr int32_t kToolButtonsTop = 545;

ComboBox* GoalCombo(BaseWindow* parent, int32_t id, int32_t x, int32_t y, bool ground, int32_t w = 200)
{
    // The closed combo is 20 high, and the list opens below it down to 544 at most. At y 462 that
    // leaves 544 - 482 = 62, at y 417 it leaves 107, and from y 374 upwards on the screen the full
    // 150 fits.
    const int32_t open = std::min(150, kToolButtonsTop - 1 - (y + 20));
    auto* combo = new ComboBox(parent, id, 0x50200003, x, y, w, 20, open, nullptr, GetDefaultFont(), "arrows.bmp", 20, 0);
    combo->SetTextColor(0xFFFFFF);
    if (ground)
        combo->SetBackgroundColor(0x636363);
    return combo;
}

// Reads the words on show, which need not belong to a list entry, because ShowGoalComboText can
// set them on their own.
std::string GoalComboText(const ComboBox* combo)
{
    char text[256] = {};
    combo->GetText(text, sizeof text);
    return text;
}

// Changes the shown words without choosing an entry, for values the list does not hold.
void ShowGoalComboText(ComboBox* combo, const char* text)
{
    if (combo->text)
        combo->text->SetText(text);
}

// Looks an entry up by its data, not its position. A value that is not listed shows as blank.
void SelectGoalData(ComboBox* combo, int32_t data)
{
    const int32_t index = combo->FindItemByData(data, 0);
    if (index >= 0)
        combo->SelectItem(index);
    else
        ShowGoalComboText(combo, "");
}

// State 1 is ticked and 2 is unticked; GoalTicked relies on the same numbers.
void SetGoalCheck(SimpleButton* check, bool on) { check->SetState(on ? 1 : 2); }
bool GoalTicked(SimpleButton* check) { return check->GetState() == 1; }

// A time the field can show: outside 0 to 99 days 23:59 it shows the nearest end.
std::string GoalTimeText(double seconds)
{
    // Comes to 8639940 seconds: 2399 hours are 143940 minutes, plus 59, times 60.
    constexpr double kLast = ((99.0 * 24.0 + 23.0) * 60.0 + 59.0) * 60.0;
    // Written as a negation so that NaN, which fails every comparison, becomes 0 along with the
    // negative times.
    if (!(seconds >= 0))
        seconds = 0;
    return FormatDayHourMinute(std::min(seconds, kLast));
}

// A file name as the goal record keeps it: at most 255 characters.
void CopyGoalFileName(char (&to)[260], const std::string& from)
{
    // The cut leaves room for the terminator within the 260 characters. An empty name simply
    // clears the field.
    const size_t n = std::min<size_t>(from.size(), 255);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

// Both functions hold the document by reference, so the lists must not be used after the document
// is gone. A question counts as agreed only when the box returns 1.
StatementLists GoalStatementLists(EditorDocument& document)
{
    StatementLists lists = DocumentStatementLists([&document] { return &document; }, ScenarioListFolder());
    lists.ask = [&document](int32_t text, int32_t caption) { return document.ShowMessage(text, caption, kEditorIconQuestion) == 1; };
    return lists;
}

} // namespace

// Creates the controls of all pages once, as children of the column, and leaves them hidden. Show
// later picks the page and fills in the values, and Apply reads them back. The statement's lists
// refer to the document, which therefore has to outlive the panel.
GoalPanel::GoalPanel(BaseWindow* parent, EditorDocument& document, PanelDialogRunner runDialog)
    : EditorPanel(parent), m_document(document), m_runDialog(std::move(runDialog)),
      m_statement(GoalStatementLists(document))
{
    ArchiveScope editor("missioneditor");
    // Labels are white on the column's dark ground, as the other panels draw theirs.
    const uint32_t ground = 0x636363;
    // Controls of different pages share places, such as m_messageType and m_returnType at 495,
    // 205. That is why a page change must hide the old page before the next is shown.
    m_title = PanelLabel(parent, 635, 110, EditorText(524), 0xFFFFFF, StaticText::kAlignCentre);
    m_driveableLabel = PanelLabel(parent, 495, 125, EditorText(1227), 0xFFFFFF);
    m_driveable = GoalCombo(parent, kDriveable, 495, 145, false, 120);
    m_nameLabel = PanelLabel(parent, 495, 185, EditorText(525), 0xFFFFFF);
    m_name = GoalBox(parent, kName, 495, 205, 150, ground);
    m_typeLabel = PanelLabel(parent, 495, 230, EditorText(589), 0xFFFFFF);
    m_type = GoalCombo(parent, kType, 495, 250, false);
    m_targetHeader = PanelLabel(parent, 495, 282, EditorText(597), 0xFFFFFF);
    m_sideLabel = PanelLabel(parent, 495, 307, EditorText(470), 0xFFFFFF);
    m_side = GoalCombo(parent, kSide, 495, 327, false);
    m_countryLabel = PanelLabel(parent, 495, 352, EditorText(461), 0xFFFFFF);
    m_country = GoalCombo(parent, kCountry, 495, 372, false);
    m_classLabel = PanelLabel(parent, 495, 397, EditorText(462), 0xFFFFFF);
    m_class = GoalCombo(parent, kClass, 495, 417, false);
    m_entityLabel = PanelLabel(parent, 495, 442, EditorText(492), 0xFFFFFF);
    m_entity = GoalCombo(parent, kEntity, 495, 462, true);
    // From the speed box to the critical tick these are only starting places: ShowPage moves most
    // of them to suit the goal's type, for example the radius from y 205 to 215.
    m_maxSpeedLabel = PanelLabel(parent, 495, 125, EditorText(kGoalMaxSpeedText), 0xFFFFFF);
    m_maxSpeed = GoalBox(parent, kNumberBox, 685, 125, 50, 0);
    m_minDepthLabel = PanelLabel(parent, 495, 150, EditorText(kGoalMinDepthText), 0xFFFFFF);
    m_minDepth = GoalBox(parent, kNumberBox, 685, 150, 50, 0);
    m_maxDepthLabel = PanelLabel(parent, 495, 175, EditorText(1600), 0xFFFFFF);
    m_maxDepth = GoalBox(parent, kNumberBox, 685, 175, 50, 0);
    m_damageLabel = PanelLabel(parent, 495, 135, EditorText(590), 0xFFFFFF);
    m_damage = SpinControl(parent, kSpin, 685, 135, 0, 100, 100, ground);
    m_radiusLabel = PanelLabel(parent, 495, 205, EditorText(526), 0xFFFFFF);
    m_radius = GoalBox(parent, kNumberBox, 685, 205, 50, ground);
    m_pointsLabel = PanelLabel(parent, 495, 235, EditorText(499), 0xFFFFFF);
    m_points = SpinControl(parent, kSpin, 685, 235, 0, 10000, 100, ground);
    m_startLabel = PanelLabel(parent, 495, 265, EditorText(527), 0xFFFFFF);
    m_start = new TimeField(parent, kStart, 685, 265, 60, 20, nullptr, GetDefaultFont(), 0, 0);
    m_endLabel = PanelLabel(parent, 495, 295, EditorText(528), 0xFFFFFF);
    m_end = new TimeField(parent, kEnd, 685, 255, 60, 20, nullptr, GetDefaultFont(), 0, 0);
    for (TimeField* field : {m_start, m_end})
        StylePanelBox(field, ground);
    m_latitudeLabel = PanelLabel(parent, 495, 325, EditorText(497), 0xFFFFFF);
    m_latitude = GoalBox(parent, kLatitude, 685, 285, 80, ground);
    m_longitudeLabel = PanelLabel(parent, 495, 355, EditorText(498), 0xFFFFFF);
    m_longitude = GoalBox(parent, kLongitude, 685, 355, 80, ground);
    m_returnLabel = PanelLabel(parent, 495, 385, EditorText(529), 0xFFFFFF);
    m_return = GoalCheckBox(parent, 685, 385);
    m_scriptLabel = PanelLabel(parent, 495, 425, EditorText(1601), 0xFFFFFF);
    m_script = GoalCheckBox(parent, 685, 425);
    m_criticalLabel = PanelLabel(parent, 495, 465, EditorText(1602), 0xFFFFFF);
    m_critical = GoalCheckBox(parent, 685, 465);
    m_next = new SimpleButton(parent, kNextPage, 725, 500, "rightpanel.bmp", 2, SimpleButton::kPush);
    m_previous = new SimpleButton(parent, kPreviousPage, 495, 500, "leftpanel.bmp", 2, SimpleButton::kPush);
    m_messageHeader = PanelLabel(parent, 495, 145, EditorText(530), 0xFFFFFF);
    m_messageTypeLabel = PanelLabel(parent, 495, 185, EditorText(594), 0xFFFFFF);
    m_messageType = GoalCombo(parent, kMessageType, 495, 205, true);
    m_messageLabel = PanelLabel(parent, 495, 245, EditorText(595), 0xFFFFFF);
    m_message = GoalMessageBox(parent, kMessage, 495, 265);
    m_audioLabel = PanelLabel(parent, 495, 345, EditorText(531), 0xFFFFFF);
    m_audio = GoalBox(parent, kAudio, 495, 365, 210, ground);
    m_returnHeader = PanelLabel(parent, 495, 145, EditorText(596), 0xFFFFFF);
    m_returnTypeLabel = PanelLabel(parent, 495, 185, EditorText(594), 0xFFFFFF);
    m_returnType = GoalCombo(parent, kReturnType, 495, 205, true);
    m_returnMessage = GoalMessageBox(parent, kReturnMessage, 495, 265);
    m_returnAudioLabel = PanelLabel(parent, 495, 345, EditorText(598), 0xFFFFFF);
    m_returnAudio = GoalBox(parent, kReturnAudio, 495, 365, 210, ground);
    m_successLabel = PanelLabel(parent, 495, 145, EditorText(599), 0xFFFFFF);
    m_success = GoalMessageBox(parent, kSuccess, 495, 175);
    m_failureLabel = PanelLabel(parent, 495, 285, EditorText(600), 0xFFFFFF);
    m_failure = GoalMessageBox(parent, kFailure, 495, 305);
    m_actionLabel = PanelLabel(parent, 495, 145, EditorText(601), 0xFFFFFF);
    m_action = GoalCombo(parent, kAction, 495, 165, true);
    m_objectsLabel = PanelLabel(parent, 495, 195, EditorText(603), 0xFFFFFF);
    m_objects = new listbox(parent, kObjects, 495, 215, 200, 100, nullptr, GetDefaultFont(), 1, 1, 0, 1);
    m_removeCaption = PanelLabel(parent, 615, 335, EditorText(618), 0xFFFFFF);
    m_remove = new SimpleButton(parent, kRemove, 615, 355, "genericbutton.bmp", 2, SimpleButton::kPush);
    m_addGroupCaption = PanelLabel(parent, 500, 335, EditorText(617), 0xFFFFFF);
    m_addGroup = new SimpleButton(parent, kAddGroup, 500, 355, "genericbutton.bmp", 2, SimpleButton::kPush);
    m_pageTitle = PanelLabel(parent, 635, 510, EditorText(418), 0xFFFFFF, StaticText::kAlignCentre);
    // The script page's foot: the Test button checks the rows, the list under it says what is missing.
    m_endLabel2 = PanelLabel(parent, 510, 405, "End.", 0xFFFFFF);
    m_test = new SimpleButton(parent, kTest, 550, 400, "Test.bmp", 2, SimpleButton::kPush);
    m_messages = new listbox(parent, 0, 495, 430, 280, 65, nullptr, GetDefaultFont(), 1, 1, 0, 1);
    // The condition's rows over the column (after the list, which keeps the first place among the
    // id-0 controls); the foot follows the last row down to the list.
    int32_t rowsX = 495, rowsY = 155, rowsW = 280, rowsH = 275;
    ScaleToScreen(&rowsX, &rowsY, nullptr);
    ScaleToScreen(&rowsW, &rowsH, nullptr);
    m_rows = new StatementControls(parent, m_statement, rowsX, rowsY, rowsW, rowsH);
    // Runs after the rows are laid out and puts the foot 5 below the last row, but no lower than
    // 405 before scaling. Unscaled, with the parent at 0, rows ending at 300 put the label at 305,
    // and rows ending at 420 put it at 405. The parent's origin is taken off because the rows are
    // measured on the screen.
    m_rows->laidOut = [this] {
        int32_t endX = 510, testX = 550, lowest = 405;
        ScaleToScreen(&endX, &lowest, nullptr);
        ScaleToScreen(&testX, nullptr, nullptr);
        const int32_t top = std::min(m_rows->Bottom() + 5, lowest) - m_parent->y;
        m_endLabel2->MoveWindow(endX - m_parent->x, top, -1, -1);
        m_test->MoveWindow(testX - m_parent->x, top - 5, -1, -1);
        // While the rows are hidden another page may be up, and the foot must not be revealed over
        // it.
        if (m_rows->visible)
            for (BaseWindow* foot : {static_cast<BaseWindow*>(m_endLabel2), static_cast<BaseWindow*>(m_test)})
                m_rows->FootShown() ? foot->Reveal() : foot->Conceal();
    };
    m_rows->laidOut();

    for (int32_t type : {1230, 1231}) {
        // The data is 0 or 1 and equals the position in the list, which is what lets Apply store
        // the selected index.
        m_messageType->AddItem(EditorText(type), nullptr, 0, 0, 0, type - 1230);
        m_returnType->AddItem(EditorText(type), nullptr, 0, 0, 0, type - 1230);
    }
    // Sides 0 to 7 and then 8 are added in order, so position and side number agree; ApplyTarget
    // relies on that. The entry for any side comes last, at position 9 with data -1, and is
    // recognised by its text.
    for (int32_t side = 0; side < 8; ++side) {
        char text[256];
        std::snprintf(text, sizeof text, "%s %d", EditorText(317), side);
        char bitmap[16];
        std::snprintf(bitmap, sizeof bitmap, "side%d.bmp", side);
        m_side->AddItem(text, bitmap, 0, 0, 0, side);
    }
    m_side->AddItem(EditorText(513), "side8.bmp", 0, 0, 0, 8);
    m_side->AddItem(EditorText(kGoalAnyText), nullptr, 0, 0, 0, -1);
    Hide();
    // With the guard down, HandleCommand acts on typing in the latitude and longitude boxes.
    m_positionGuard = false;
}

void GoalPanel::PlaceAll(bool show)
{
    // A control added to the panel has to be listed here too. ShowPage mostly reveals, so one left
    // out would stay on the screen after its page is gone.
    BaseWindow* const all[] = {
        m_title, m_driveableLabel, m_driveable, m_nameLabel, m_name, m_typeLabel, m_type, m_targetHeader, m_sideLabel, m_side,
        m_countryLabel, m_country, m_classLabel, m_class, m_entityLabel, m_entity, m_maxSpeedLabel, m_maxSpeed, m_minDepthLabel,
        m_minDepth, m_maxDepthLabel, m_maxDepth, m_damageLabel, m_damage, m_radiusLabel, m_radius, m_pointsLabel, m_points,
        m_startLabel, m_start, m_endLabel, m_end, m_latitudeLabel, m_latitude, m_longitudeLabel, m_longitude, m_returnLabel,
        m_return, m_scriptLabel, m_script, m_criticalLabel, m_critical, m_next, m_previous, m_messageHeader, m_messageTypeLabel,
        m_messageType, m_messageLabel, m_message, m_audioLabel, m_audio, m_returnHeader, m_returnTypeLabel, m_returnType,
        m_returnMessage, m_returnAudioLabel, m_returnAudio, m_successLabel, m_success, m_failureLabel, m_failure, m_actionLabel,
        m_action, m_objectsLabel, m_objects, m_removeCaption, m_remove, m_addGroupCaption, m_addGroup, m_pageTitle,
        m_rows, m_endLabel2, m_test, m_messages,
    };
    for (BaseWindow* w : all)
        show ? w->Reveal() : w->Conceal();
}

// Also marks the statement rows as not on show, after which Apply leaves the stored expression of
// a script goal alone. Apply therefore has to run before this, as in Redisplay.
void GoalPanel::Hide()
{
    PlaceAll(false);
    m_statementShown = false;
}

EditorGoalMarker* GoalPanel::Selected() const { return dynamic_cast<EditorGoalMarker*>(m_document.selection); }

bool GoalPanel::FullOptions() const { return m_document.settings.fullOptions; }

// Works out which page to show and its number, has ShowPage reveal it, then fills the controls of
// all pages from the goal. All of them are filled because Apply reads them all, whichever page is
// up. Expects the previous page to be hidden already.
void GoalPanel::Show(EditorMapObject* object)
{
    auto* goal = dynamic_cast<EditorGoalMarker*>(object);
    if (!goal)
        return;
    const bool scriptPage = goal->usesScript && FullOptions();
    const bool returnPage = goal->goal.returnToBase == 1;
    // The stored page can be one this goal does not have; the steps below move on to a neighbour
    // in the direction last travelled.
    m_page = std::clamp(goal->panelPage, 0, kPageCount - 1);
    int32_t n = m_page + 1;
    int32_t count = kPageCount;
    m_title->Reveal();
    // Without the script page, landing on it goes on to page 3 or back to page 1, numbered 3 and
    // 2. Later pages count one less.
    if (!scriptPage) {
        count = 6;
        if (m_page == kScriptPage) {
            m_page = m_forward ? 3 : 1;
            n = m_page + 1 - (m_forward ? 1 : 0);
        } else if (m_page > kScriptPage) {
            n = m_page;
        }
    }
    // The return page drops out in the same way, after the script page has been dealt with. With
    // both gone, page 5 first becomes number 5 of 6 and then 4 of 5.
    if (!returnPage) {
        --count;
        if (m_page == kReturnPage) {
            m_page = m_forward ? 5 : 3;
            n = (m_forward ? 4 : 3) + (scriptPage ? 1 : 0);
        } else if (m_page > kReturnPage) {
            --n;
        }
    }
    m_count = count;
    m_number = std::min(n, count);
    SetPageTitle(m_pageTitle, m_number, count);

    EditorPlatform* attached = goal->GetPlatform();
    const int32_t type = goal->goal.goalType;
    m_type->RemoveAllItems();
    // A goal on a platform may be of type 0, 1 or 2, a free one of type 0 or 3. A stored type
    // outside the list is handled further down, where the type is shown.
    static const int32_t kAttachedTypes[] = {0, 1, 2}, kFreeTypes[] = {0, 3};
    for (int32_t t : attached ? std::vector<int32_t>(std::begin(kAttachedTypes), std::end(kAttachedTypes))
                              : std::vector<int32_t>(std::begin(kFreeTypes), std::end(kFreeTypes)))
        m_type->AddItem(MissionTextOf(GetGoalTypeTextId(t)), nullptr, 0, 0, 0, t);
    if (attached) {
        // Each of the three titles takes the platform's name as its one string argument.
        const int32_t titleText = type == 1 ? 1232 : type == 2 ? 612 : 532;
        char text[256];
        DeclareTextFormat(titleText, "s");
        FormatText(text, sizeof text, titleText, "s", attached->GetName());
        m_title->SetText(text);
    } else {
        m_title->SetText(EditorText(524));
    }
    FitPanelTitle(m_title, GetDefaultFont(), nullptr);

    FillOwnerChoice(m_document, m_driveable);
    m_statement.ResetRows();
    m_action->RemoveAllItems();
    // The third action is offered only to goals on a platform and to type 4. Entries are added in
    // order, so Apply can store the position as the action.
    for (int32_t a = 0; a < (attached || type == 4 ? 3 : 2); ++a)
        m_action->AddItem(EditorText(GetGoalPanelTextId(a)), nullptr, 0, 0, 0, a);

    // Has to come before the values: page 0 empties the class list, which ShowTarget refills, and
    // the script page sets m_statementShown, which decides whether the expression is loaded below.
    ShowPage(*goal);

    // Values.
    if (goal->goal.action >= 0 && goal->goal.action < m_action->GetItemCount())
        m_action->SelectItem(goal->goal.action);
    m_start->SetText(GoalTimeText(goal->goal.startTime).c_str());
    m_end->SetText(GoalTimeText(goal->goal.endTime).c_str());
    m_points->edit->SetInt(goal->goal.points);
    m_radius->SetDouble(goal->goal.radius);
    m_maxSpeed->SetInt(goal->goal.maxSpeed);
    // Converting a double that does not fit in an int32_t is undefined, so NaN, infinity and
    // anything from 2e9 up show as 0. Fractions are dropped: 12.7 shows as 12.
    const auto whole = [](double v) { return std::isfinite(v) && std::fabs(v) < 2e9 ? static_cast<int32_t>(v) : 0; };
    m_minDepth->SetInt(whole(goal->goal.minDepth));
    m_maxDepth->SetInt(whole(goal->goal.maxDepth));
    ShowTarget(*goal);
    SetEditText(m_message, goal->goal.description);
    SetEditText(m_returnMessage, goal->goal.returnMessage);
    SetEditText(m_success, goal->goal.successMessage);
    SetEditText(m_failure, goal->goal.failureMessage);
    m_name->SetText(goal->goal.name);
    m_audio->SetText(goal->goal.audio);
    m_returnAudio->SetText(goal->goal.returnAudio);
    // ApplyTexts may have coloured a refused file name; the box now shows the stored one again, so
    // the mark goes.
    for (EditBox* box : {m_name, m_audio, m_returnAudio})
        box->SetTextColor(0xFFFFFF);
    SetGoalCheck(m_return, goal->goal.returnToBase == 1);
    SetGoalCheck(m_script, goal->usesScript != 0);
    SetGoalCheck(m_critical, goal->goal.critical);
    // Filling the boxes must not be taken for the user's typing, least of all between the two,
    // when one coordinate is new and the other is still old.
    m_positionGuard = true;
    std::string latitude, longitude;
    goal->GetLatLongText(latitude, longitude);
    m_latitude->SetText(latitude.c_str());
    m_longitude->SetText(longitude.c_str());
    m_positionGuard = false;
    // Apply reads the type back from the shown words, so a type that is not in the list still has
    // to have its text on show.
    const int32_t typeIndex = m_type->FindItemByData(type, 0);
    if (typeIndex >= 0)
        m_type->SelectItem(typeIndex);
    else
        ShowGoalComboText(m_type, MissionTextOf(GetGoalTypeTextId(type)));
    m_damage->edit->SetInt(goal->goal.damage);
    if (goal->goal.returnMessageId >= 0 && goal->goal.returnMessageId < 2)
        m_returnType->SelectItem(goal->goal.returnMessageId);
    if (goal->goal.messageType >= 0 && goal->goal.messageType < 2)
        m_messageType->SelectItem(goal->goal.messageType);
    SelectGoalData(m_driveable, goal->goal.driveableHullId);

    // Loads the expression into the rows only when their page is up. It is parsed, built again and
    // stored in the rebuilt form, and the message list then reports on that build.
    if (goal->usesScript && m_statementShown) {
        m_statement.ClearRows();
        m_statement.ParseStatement(goal->goal.expression.Text() ? std::string(goal->goal.expression.View()).c_str() : "");
        std::string text;
        m_statement.BuildStatement(text);
        goal->goal.expression.Set(text);
        m_rows->Sync();
        ShowMessages();
    }
    // Page 1 reveals the script tick along with its other controls, so it is hidden again after
    // ShowPage.
    if (!FullOptions()) {
        m_scriptLabel->Conceal();
        m_script->Conceal();
    }
}

// Reveals the controls of m_page, and on page 1 places them as well. It relies on Hide having
// cleared the previous page and conceals only what depends on the goal's type or action.
void GoalPanel::ShowPage(EditorGoalMarker& goal)
{
    const bool attached = goal.GetPlatform() != nullptr;
    const int32_t type = goal.goal.goalType;
    const auto reveal = [](std::initializer_list<BaseWindow*> windows) {
        for (BaseWindow* w : windows)
            w->Reveal();
    };
    const auto conceal = [](std::initializer_list<BaseWindow*> windows) {
        for (BaseWindow* w : windows)
            w->Conceal();
    };
    switch (m_page) {
    case 0:
        reveal({m_title, m_nameLabel, m_name, m_typeLabel, m_type, m_next, m_driveableLabel, m_driveable});
        // True for every goal except type 3 and type 0 on a platform. ShowTarget and ApplyTarget
        // make the same test the other way round, and the three have to agree.
        if ((!attached && type == 0) || (type != 0 && type != 3)) {
            reveal({m_targetHeader, m_sideLabel, m_side, m_countryLabel, m_country, m_classLabel, m_class});
            m_class->RemoveAllItems();
        } else {
            conceal({m_targetHeader, m_sideLabel, m_side, m_countryLabel, m_country, m_classLabel, m_class, m_entityLabel, m_entity});
        }
        break;
    case 1:
        // Type 2 shows damage where the other types show speed, depths and radius, so the rows
        // they share sit at different heights in the two tables.
        if (type == 2) {
            const PlacementEntry page[] = {
                {m_damageLabel, 495, 150}, {m_damage, 685, 150},   {m_pointsLabel, 495, 180},   {m_points, 685, 180},
                {m_startLabel, 495, 210},  {m_start, 685, 210},    {m_endLabel, 495, 240},      {m_end, 685, 240},
                {m_latitudeLabel, 495, 270}, {m_latitude, 685, 270}, {m_longitudeLabel, 495, 300}, {m_longitude, 685, 300},
                {m_returnLabel, 495, 330}, {m_return, 685, 330},   {m_next, -1, 0},             {m_title, -1, 0},
                {m_previous, -1, 0},       {m_criticalLabel, -1, 0}, {m_critical, -1, 0},       {m_scriptLabel, -1, 0},
                {m_script, -1, 0},
            };
            PlaceControls(page, static_cast<int32_t>(std::size(page)), true);
        } else {
            const PlacementEntry page[] = {
                {m_maxSpeedLabel, 495, 135}, {m_maxSpeed, 685, 135},   {m_minDepthLabel, 495, 160}, {m_minDepth, 685, 160},
                {m_maxDepthLabel, 495, 185}, {m_maxDepth, 685, 185},   {m_radiusLabel, 495, 215},   {m_radius, 685, 215},
                {m_pointsLabel, 495, 245},   {m_points, 685, 245},     {m_startLabel, 495, 275},    {m_start, 685, 275},
                {m_endLabel, 495, 305},      {m_end, 685, 305},        {m_latitudeLabel, 495, 335}, {m_latitude, 685, 335},
                {m_longitudeLabel, 495, 365}, {m_longitude, 685, 365}, {m_returnLabel, 495, 395},   {m_return, 685, 395},
                {m_scriptLabel, 495, 425},   {m_script, 685, 425},     {m_criticalLabel, 495, 455}, {m_critical, 685, 455},
                {m_title, -1, 0},            {m_next, -1, 0},          {m_previous, -1, 0},
            };
            PlaceControls(page, static_cast<int32_t>(std::size(page)), true);
            // Type 3 goes through the common table first and then loses the rows it has no use
            // for; the remaining rows keep their places.
            if (type == 3)
                conceal({m_maxSpeedLabel, m_maxSpeed, m_minDepthLabel, m_minDepth, m_maxDepthLabel, m_maxDepth, m_radiusLabel,
                         m_radius, m_latitudeLabel, m_latitude, m_longitudeLabel, m_longitude, m_returnLabel, m_return});
        }
        break;
    case kScriptPage:
        reveal({m_previous, m_next});
        if (goal.usesScript && FullOptions()) {
            // Apply clears both flags once it has read the page, so they have to be raised each
            // time the page is shown.
            m_statement.inUse = true;
            m_statementShown = true;
            // The rows last: they say whether the foot below them is shown.
            reveal({m_endLabel2, m_test, m_messages, m_rows});
        }
        break;
    case 3:
        reveal({m_messageHeader, m_messageTypeLabel, m_messageType, m_messageLabel, m_message, m_audioLabel, m_audio, m_previous,
                m_next});
        break;
    case kReturnPage:
        // The caption m_messageLabel is shared with page 3, but the box under it is the return
        // message's own.
        reveal({m_returnHeader, m_returnTypeLabel, m_returnType, m_messageLabel, m_returnMessage, m_returnAudioLabel, m_returnAudio,
                m_previous, m_next});
        break;
    case 5: reveal({m_successLabel, m_success, m_failureLabel, m_failure, m_previous, m_next}); break;
    // The last page: it has no next button. The object list appears only for action 1, and
    // choosing another action redisplays the panel, which brings the flow back here.
    default:
        reveal({m_actionLabel, m_action, m_previous});
        if (goal.goal.action == 1) {
            reveal({m_objectsLabel, m_objects, m_removeCaption, m_remove, m_addGroupCaption, m_addGroup});
            FillCreateList(goal);
        } else {
            conceal({m_objectsLabel, m_objects, m_removeCaption, m_remove, m_addGroupCaption, m_addGroup});
        }
        break;
    }
}

// Describes one entry of the create list. With an entity the text is its country, class, name and
// value; with entity 0 the value is a group's id instead, and a group that is no longer found
// gives text 1339.
std::string GoalCreationText(EditorDocument& document, const GoalCreation& creation)
{
    if (creation.entity != 0) {
        const GameDatabase* db = document.Services().database;
        // Turns a null name into an empty one, since a std::string must not be built from null.
        const auto text = [](const char* t) { return std::string(t ? t : ""); };
        if (!db)
            return std::to_string(creation.value);
        return text(GetEntityCountryName(*db, creation.entity)) + " " + text(GetEntityClassText(*db, creation.entity)) + " " +
               text(GetEntityDisplayName(*db, creation.entity)) + " " + std::to_string(creation.value);
    }
    if (EditorGroup* group = document.FindGroup(creation.value))
        return std::string(EditorText(1325)) + " " + group->name;
    return EditorText(1339);
}

void GoalPanel::FillCreateList(EditorGoalMarker& goal)
{
    m_objects->RemoveAllItems();
    // Each item carries its index into creations, which the remove command uses, so the list has
    // to be refilled after an entry is erased.
    for (size_t i = 0; i < goal.creations.size(); ++i)
        m_objects->AddItem(GoalCreationText(m_document, goal.creations[i]).c_str(), nullptr, 0, 0, 0, static_cast<int32_t>(i));
}

// Refills the classes for the chosen country. The entity list belonged to the old class, so it is
// emptied and hidden first. Without a chosen country everything stays as it is.
void GoalPanel::FillClasses()
{
    const int32_t chosen = m_country->GetSelectedIndex();
    if (chosen < 0)
        return;
    ShowGoalComboText(m_entity, "");
    m_entity->RemoveAllItems();
    m_entityLabel->Conceal();
    m_entity->Conceal();
    if (const GameDatabase* db = m_document.Services().database) {
        ComboItemSink classes(m_class);
        FillClassList(*db, classes, m_country->GetItemData(chosen), 0, true);
    }
}

// Single entities are offered only once a class is chosen and the country is a particular one,
// neither text 561 nor the entry for any. The fresh list starts at the entry with data -1.
void GoalPanel::ShowEntityChooser()
{
    const std::string country = GoalComboText(m_country);
    if (m_class->GetSelectedIndex() < 0 || country == EditorText(561) || country == EditorText(kGoalAnyText)) {
        m_entityLabel->Conceal();
        m_entity->Conceal();
        return;
    }
    m_entityLabel->Reveal();
    m_entity->Reveal();
    if (const GameDatabase* db = m_document.Services().database) {
        ComboItemSink classes(m_class), entities(m_entity);
        FillEntityListForClass(*db, classes, entities, true);
    }
    SelectGoalData(m_entity, -1);
}

// Fills the lists from the top down, country, class, then entity, because each is built from the
// choice above it. Changing the order would leave a lower list built for the wrong parent.
void GoalPanel::ShowTarget(EditorGoalMarker& goal)
{
    const int32_t type = goal.goal.goalType;
    for (ComboBox* combo : {m_country, m_class, m_entity})
        ShowGoalComboText(combo, "");
    if (type == 3 || (type == 0 && goal.GetPlatform())) {
        m_entityLabel->Conceal();
        m_entity->Conceal();
        return;
    }
    const GameDatabase* db = m_document.Services().database;
    // Filled on every page: Apply reads the choices whichever page was shown.
    if (db) {
        ComboItemSink countries(m_country);
        FillCountryList(*db, countries, nullptr, nullptr, true);
    }
    int32_t country = goal.goal.country, classIndex = goal.goal.classRecord;
    // A named ship decides its own country and class through the database; the stored pair is used
    // only when there is no ship or no database.
    if (goal.goal.ship != -1 && db) {
        country = GetEntityCountryIndex(*db, goal.goal.ship);
        classIndex = GetEntityClassIndex(*db, goal.goal.ship);
    }
    SelectGoalData(m_country, country);
    FillClasses();
    SelectGoalData(m_class, classIndex);
    ShowEntityChooser();
    SelectGoalData(m_side, goal.goal.side < 0 ? -1 : goal.goal.side);
    // Comes after ShowEntityChooser, which ends by selecting -1 and would otherwise undo this
    // choice.
    if (goal.goal.ship != -1) {
        m_entityLabel->Reveal();
        m_entity->Reveal();
        SelectGoalData(m_entity, goal.goal.ship);
    }
    // The steps above may have revealed the chooser on any page, but it belongs to page 0.
    if (m_page != 0) {
        m_entityLabel->Conceal();
        m_entity->Conceal();
    }
}

void GoalPanel::ApplyTarget(EditorGoalMarker& goal)
{
    Goal& g = goal.goal;
    // These goals have no target, so all four choices are reset to -1 and nothing from an earlier
    // type stays behind.
    if (g.goalType == 3 || (g.goalType == 0 && goal.GetPlatform())) {
        g.side = g.country = g.classRecord = g.ship = -1;
        return;
    }
    const auto chosenData = [](ComboBox* combo, int32_t noneText) {
        const int32_t index = combo->GetSelectedIndex();
        if (index < 0 || GoalComboText(combo) == EditorText(noneText))
            return -1;
        return combo->GetItemData(index);
    };
    // A list that holds nothing offered no choice (no database, or a country or class that lists
    // nothing): the stored value stays, unless a choice above it changed.
    const auto offered = [](ComboBox* combo) { return combo->GetItemCount() > 0; };
    // With an empty class list, a stored class is kept while the country stays the same but
    // becomes -1 when the country changes, say from 5 to 8. The ship likewise survives only if
    // both country and class are unchanged.
    const int32_t country = offered(m_country) ? chosenData(m_country, 514) : g.country;
    const int32_t classRecord = offered(m_class) ? chosenData(m_class, 514) : country == g.country ? g.classRecord : -1;
    const int32_t ship = offered(m_entity) ? chosenData(m_entity, kGoalAnyText)
                         : country == g.country && classRecord == g.classRecord ? g.ship : -1;
    // Stored only after all three are worked out, since the lines above compare against the old
    // values.
    g.country = country;
    g.classRecord = classRecord;
    g.ship = ship;
    // The position serves as the side number, which holds because sides 0 to 8 were added in that
    // order. The entry for any side is caught by its text first.
    if (GoalComboText(m_side) == EditorText(kGoalAnyText))
        g.side = -1;
    else if (m_side->GetSelectedIndex() >= 0)
        g.side = m_side->GetSelectedIndex();
}

void GoalPanel::ApplyTexts(EditorGoalMarker& goal)
{
    CopyEditText(m_message, goal.goal.description);
    CopyEditText(m_returnMessage, goal.goal.returnMessage);
    CopyEditText(m_success, goal.goal.successMessage);
    CopyEditText(m_failure, goal.goal.failureMessage);
    // The game plays bare file names only: anything else is shown refused and the old name kept.
    const auto audio = [](EditBox* box, char (&to)[260]) {
        const std::string typed = box->GetText();
        // An empty box is accepted and clears the file name.
        if (typed.empty() || platform::IsBareName(typed)) {
            CopyGoalFileName(to, typed);
            box->SetTextColor(0xFFFFFF);
        } else {
            box->SetTextColor(kRefusedColour);
        }
    };
    audio(m_audio, goal.goal.audio);
    audio(m_returnAudio, goal.goal.returnAudio);
    const std::string name = m_name->GetText();
    // A name the mission text cannot hold brings box 1750 and leaves the old name in place; the
    // other texts have been taken by then.
    if (IsWritableName(name.c_str())) {
        const size_t n = std::min<size_t>(name.size(), 255);
        std::memcpy(goal.goal.name, name.data(), n);
        goal.goal.name[n] = '\0';
    } else {
        EditorDialogBox(1750);
    }
}

// Copies every control back into the goal, including those of hidden pages, which is why Show
// fills them all. Unreadable input is treated by field: points, speed, depths and damage fall to
// 0, while times and radius keep their old value. It returns 1 in every case, also for an object
// that is not a goal.
int32_t GoalPanel::Apply(EditorMapObject* object)
{
    auto* goal = dynamic_cast<EditorGoalMarker*>(object);
    if (!goal)
        return 1;
    Goal& g = goal->goal;
    // The type goes first because ApplyTarget decides by it whether the goal has a target at all.
    goal->SetGoalType(GoalTypeFromText(GoalComboText(m_type).c_str()));
    int32_t number = 0;
    g.points = ReadWholeNumber(m_points->edit, &number) ? number : 0;
    double seconds = 0;
    // Whole seconds only; text that cannot be read as a time leaves the stored one.
    if (ParseDayHourMinute(m_start->GetText().c_str(), seconds) && std::isfinite(seconds))
        g.startTime = std::trunc(seconds);
    if (ParseDayHourMinute(m_end->GetText().c_str(), seconds) && std::isfinite(seconds))
        g.endTime = std::trunc(seconds);
    double radius = 0;
    // A negative or unreadable radius is ignored.
    if (m_radius->GetDouble(&radius) && std::isfinite(radius) && radius >= 0)
        goal->SetRadius(radius);
    g.maxSpeed = ReadWholeNumber(m_maxSpeed, &number) ? number : 0;
    const auto depth = [](EditBox* box) {
        double v = 0;
        return box->GetDouble(&v) && std::isfinite(v) ? v : 0.0;
    };
    g.minDepth = depth(m_minDepth);
    g.maxDepth = depth(m_maxDepth);
    ApplyTarget(*goal);
    ApplyTexts(*goal);
    g.returnToBase = GoalTicked(m_return) ? 1 : 0;
    goal->usesScript = GoalTicked(m_script) ? 1 : 0;
    // The expression is rebuilt only if its rows were on show; otherwise the rows do not hold this
    // goal's statement and the stored text stays. Unticking the script clears the expression for
    // good.
    if (goal->usesScript) {
        if (m_statementShown) {
            m_rows->Collect();
            std::string text;
            goal->scriptChecked = m_statement.BuildStatement(text) ? 1 : 0;
            g.expression.Set(text);
        }
    } else {
        g.expression.Set("");
    }
    g.critical = GoalTicked(m_critical);
    g.damage = ReadWholeNumber(m_damage->edit, &number) ? number : 0;
    // No selection gives -1, which is stored as action 0.
    g.action = std::max(0, m_action->GetSelectedIndex());
    if (m_returnType->GetSelectedIndex() >= 0)
        g.returnMessageId = m_returnType->GetSelectedIndex();
    if (m_messageType->GetSelectedIndex() >= 0)
        g.messageType = m_messageType->GetSelectedIndex();
    if (const int32_t chosen = m_driveable->GetSelectedIndex(); chosen >= 0)
        g.driveableHullId = m_driveable->GetItemData(chosen);
    // The rows count as read now. ShowPage raises both flags again if the script page comes up
    // next.
    m_statementShown = false;
    m_statement.inUse = false;
    return 1;
}

void GoalPanel::StatementChanged()
{
    if (m_statementShown)
        m_rows->Sync();
}

void GoalPanel::ShowMessages()
{
    // The messages are those of the latest build of the statement, so BuildStatement has to run
    // before this is called.
    m_messages->RemoveAllItems();
    for (const StatementMessage& m : m_statement.Messages())
        m_messages->AddItem(m.text.c_str(), nullptr, 0, 0, 0, m.textId);
}

// Stores what was typed, clears the column and shows the goal afresh. Apply must come first: Hide
// drops the flag that tells it to read the statement rows, and Show overwrites the controls.
void GoalPanel::Redisplay()
{
    if (EditorGoalMarker* goal = Selected()) {
        Apply(goal);
        Hide();
        Show(goal);
    }
}

// Acts on the selected goal and returns 1 when the command was the panel's own. Without a selected
// goal, or with an id it does not know, it returns 0.
int32_t GoalPanel::HandleCommand(int32_t command, int32_t value)
{
    EditorGoalMarker* goal = Selected();
    if (!goal)
        return 0;
    const int32_t id = command & 0xFFFF;
    const int32_t high = command >> 16;
    // For this notification the low word is 768 and the high word carries the id of the box that
    // changed.
    if (id == 768 && (high == kLatitude || high == kLongitude)) {
        if (!m_positionGuard)
            OnPositionTextChanged(goal, m_latitude, m_longitude, high == kLatitude ? m_latitude : m_longitude);
        return 1;
    }
    switch (id) {
    case kNextPage:
    case kPreviousPage:
        // Show uses the direction to decide which way to step over a page this goal does not have.
        m_forward = id == kNextPage;
        // Counts from the page actually on show, which may differ from the stored one after a
        // skipped page.
        goal->panelPage = std::clamp(m_page + (m_forward ? 1 : -1), 0, kPageCount - 1);
        Redisplay();
        return 1;
    case kCountry:
        if (value == ComboBox::kItemChosen || value == 0)
            FillClasses();
        return 1;
    case kClass:
        if (value == ComboBox::kItemChosen)
            ShowEntityChooser();
        return 1;
    case kType:
    case kAction:
        // The type and the action decide which controls are on the page, so a choice means storing
        // it and building the page again.
        if (value == ComboBox::kItemChosen)
            Redisplay();
        return 1;
    case kRemove: {
        const int32_t chosen = m_objects->GetSelectedIndex();
        const int32_t entry = chosen >= 0 ? m_objects->GetItemData(chosen) : -1;
        // Covers both no selection, which gives -1, and an index beyond the entries.
        if (entry < 0 || static_cast<size_t>(entry) >= goal->creations.size())
            return 1;
        const std::string name = GoalCreationText(m_document, goal->creations[static_cast<size_t>(entry)]);
        // The user sees the entry's description in the question, and only the answer 1 erases it.
        if (m_document.ShowMessage(518, 919, kEditorIconQuestion, "s", name.c_str()) == 1) {
            goal->creations.erase(goal->creations.begin() + entry);
            Redisplay();
        }
        return 1;
    }
    case kTest:
        if (m_statementShown) {
            m_rows->Collect();
            // Test builds into a scratch string, so the check refreshes the messages without
            // changing the goal's stored expression.
            std::string scratch;
            m_statement.BuildStatement(scratch);
            ShowMessages();
        }
        return 1;
    case kAddGroup: {
        GroupChoiceDialog dialog(m_parent, m_document);
        // A group is added only when the runner returns 3 and a group was picked; -1 means none.
        // Without a runner nothing happens.
        if (m_runDialog && m_runDialog(dialog, "groupchoice") == 3 && dialog.groupId != -1) {
            // Entity 0 marks the entry as a group, so its value is read as the group's id, as
            // GoalCreationText does.
            goal->creations.push_back(GoalCreation{0, dialog.groupId});
            Redisplay();
        }
        return 1;
    }
    default: return 0;
    }
}
