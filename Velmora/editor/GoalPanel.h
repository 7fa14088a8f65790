// The side panel of a goal marker: over up to seven pages its name, type, driveable platform and
// target; limits, times, points, position and flags; its condition through the goal statement
// editor (full options only); its message, return-to-base and success/failure texts; and what it
// creates when it fires.
#pragma once
#include <cstdint>
#include <string>

#include "Velmora/editor/AirCorridorPanel.h"
#include "Velmora/editor/EditorGoalMarker.h"
#include "Velmora/editor/StatementEditor.h"

class ComboBox;
class EditControl;
class EditorGoalMarker;
class SimpleButton;
class StatementControls;
class listbox;

class GoalPanel : public EditorPanel {
public:
    enum : int32_t {
        kDriveable = 4271, kName = 3000, kType = 3160, kSide = 3260, kCountry = 2700, kClass = 2750, kEntity = 2800,
        kNumberBox = 2400, kSpin = 1550, kStart = 2500, kEnd = 2550, kLatitude = 3100, kLongitude = 3150, kCheck = 2950,
        kNextPage = 2600, kPreviousPage = 2650, kMessageType = 4170, kMessage = 2450, kAudio = 2900, kReturnType = 4270,
        kReturnMessage = 3460, kReturnAudio = 3560, kSuccess = 3670, kFailure = 3660, kAction = 3770, kObjects = 3870,
        kRemove = 4070, kAddGroup = 4372, kTest = 35000,
    };
    enum : int32_t { kPageCount = 7, kScriptPage = 2, kReturnPage = 4 };
    // The refused look of a text box (red in the toolkit's byte order).
    static constexpr uint32_t kRefusedColour = 0x0000FF;

    GoalPanel(BaseWindow* parent, EditorDocument& document, PanelDialogRunner runDialog);

    void Hide() override;
    int32_t Apply(EditorMapObject* object) override;
    void Show(EditorMapObject* object) override;
    int32_t HandleCommand(int32_t command, int32_t value) override;
    int32_t PageIndex() const override { return m_page; }
    int32_t PageCount() const override { return m_count; }
    int32_t PageNumber() const override { return m_number; }

    StatementEditor& Statement() { return m_statement; }
    // Whether the statement editor is on show for the goal (its page, full options, a script used).
    bool StatementShown() const { return m_statementShown; }
    // The rows' controls show the statement editor's rows again (after a tool changed them).
    void StatementChanged();

private:
    EditorGoalMarker* Selected() const;
    bool FullOptions() const;
    // Every control with where the page that places it puts it (-1: where it stands).
    void PlaceAll(bool show);
    void ShowPage(EditorGoalMarker& goal);
    void ShowTarget(EditorGoalMarker& goal);
    void FillCreateList(EditorGoalMarker& goal);
    void FillClasses();
    void ShowEntityChooser();
    void ApplyTarget(EditorGoalMarker& goal);
    void ApplyTexts(EditorGoalMarker& goal);
    void Redisplay();
    // The statement editor's messages into the list under it.
    void ShowMessages();

    EditorDocument& m_document;
    PanelDialogRunner m_runDialog;
    StatementEditor m_statement;
    bool m_statementShown = false;
    int32_t m_page = 0;
    int32_t m_count = kPageCount;
    int32_t m_number = 1;
    bool m_positionGuard = false;

    StaticText* m_title = nullptr;
    StaticText* m_driveableLabel = nullptr;
    ComboBox* m_driveable = nullptr;
    StaticText* m_nameLabel = nullptr;
    EditBox* m_name = nullptr;
    StaticText* m_typeLabel = nullptr;
    ComboBox* m_type = nullptr;
    StaticText* m_targetHeader = nullptr;
    StaticText* m_sideLabel = nullptr;
    ComboBox* m_side = nullptr;
    StaticText* m_countryLabel = nullptr;
    ComboBox* m_country = nullptr;
    StaticText* m_classLabel = nullptr;
    ComboBox* m_class = nullptr;
    StaticText* m_entityLabel = nullptr;
    ComboBox* m_entity = nullptr;
    StaticText* m_maxSpeedLabel = nullptr;
    EditBox* m_maxSpeed = nullptr;
    StaticText* m_minDepthLabel = nullptr;
    EditBox* m_minDepth = nullptr;
    StaticText* m_maxDepthLabel = nullptr;
    EditBox* m_maxDepth = nullptr;
    StaticText* m_damageLabel = nullptr;
    EditControl* m_damage = nullptr;
    StaticText* m_radiusLabel = nullptr;
    EditBox* m_radius = nullptr;
    StaticText* m_pointsLabel = nullptr;
    EditControl* m_points = nullptr;
    StaticText* m_startLabel = nullptr;
    TimeField* m_start = nullptr;
    StaticText* m_endLabel = nullptr;
    TimeField* m_end = nullptr;
    StaticText* m_latitudeLabel = nullptr;
    EditBox* m_latitude = nullptr;
    StaticText* m_longitudeLabel = nullptr;
    EditBox* m_longitude = nullptr;
    StaticText* m_returnLabel = nullptr;
    SimpleButton* m_return = nullptr;
    StaticText* m_scriptLabel = nullptr;
    SimpleButton* m_script = nullptr;
    StaticText* m_criticalLabel = nullptr;
    SimpleButton* m_critical = nullptr;
    SimpleButton* m_next = nullptr;
    SimpleButton* m_previous = nullptr;
    StaticText* m_messageHeader = nullptr;
    StaticText* m_messageTypeLabel = nullptr;
    ComboBox* m_messageType = nullptr;
    StaticText* m_messageLabel = nullptr;
    EditBox* m_message = nullptr;
    StaticText* m_audioLabel = nullptr;
    EditBox* m_audio = nullptr;
    StaticText* m_returnHeader = nullptr;
    StaticText* m_returnTypeLabel = nullptr;
    ComboBox* m_returnType = nullptr;
    EditBox* m_returnMessage = nullptr;
    StaticText* m_returnAudioLabel = nullptr;
    EditBox* m_returnAudio = nullptr;
    StaticText* m_successLabel = nullptr;
    EditBox* m_success = nullptr;
    StaticText* m_failureLabel = nullptr;
    EditBox* m_failure = nullptr;
    StaticText* m_actionLabel = nullptr;
    ComboBox* m_action = nullptr;
    StaticText* m_objectsLabel = nullptr;
    listbox* m_objects = nullptr;
    StaticText* m_removeCaption = nullptr;
    SimpleButton* m_remove = nullptr;
    StaticText* m_addGroupCaption = nullptr;
    SimpleButton* m_addGroup = nullptr;
    StaticText* m_pageTitle = nullptr;
    StaticText* m_endLabel2 = nullptr;
    StatementControls* m_rows = nullptr;
    SimpleButton* m_test = nullptr;
    listbox* m_messages = nullptr;
};

// The text a goal's create entry shows in the panel's list: the entity's country, class, name and
// count, or the group's name (text 1339 for a group the document does not know).
std::string GoalCreationText(EditorDocument& document, const GoalCreation& creation);
