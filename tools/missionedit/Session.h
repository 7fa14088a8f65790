// The editor tool's session: the document or editor screen it drives, and the steps it runs.
// Families of steps live in their own files, each a member that answers false for a step not its own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Pravel/MapGrid.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorPlatform.h"
#include "Velmora/editor/MissionEditor.h"
#include "Velmora/editor/StatementEditor.h"
#include "Velmora/simclient/SolutionManager.h"
#include "platform/Text.h"

class BaseWindow;
class ChartWindow;
class FramedDialog;
class GameDatabase;
struct InstallFolders;

namespace missionedit {

inline std::string Quoted(const std::string& text)
{
    std::string clean = platform::PrintableName(text);
    std::replace(clean.begin(), clean.end(), '"', '\'');
    return "\"" + clean + "\"";
}

struct StepError {
    std::string why;
    // The step that failed when it is not the one the run started (a dialog step inside another).
    std::string step = {};
};

using Step = std::vector<std::string>;

// The K-th control (from 1) with that id among a window's controls in creation order, static texts not counted.
BaseWindow* FindControl(BaseWindow* root, int32_t id, int32_t& k);

// A step that is not known (status 2).
struct UnknownStep {};

class Session {
public:
    // What the program hands the editor, as the game hands it (ProgramEditorServices).
    Session(GameDatabase& db, bool answerNo, bool rgb565) : m_db(db), m_answerNo(answerNo), m_program(ProgramEditorServices(&db, rgb565)) {}
    ~Session() { DropDocument(); }
    void DropDocument()
    {
        m_statement.reset();
        m_ownedDocument.reset();
        m_document = nullptr;
    }

    // The document's services as this tool wants them: boxes answered, reports and files printed.
    void DocumentServices(EditorServices& services);
    // Prints the box line (the answer, then the box's buttons) and answers: 1 OK or Yes, 0 No.
    int32_t AnswerBox(int32_t textId, const std::string& text, uint32_t type);
    // On a bare map: the tool's own document.
    void UseBareMap(SolutionManager& solution, ChartWindow& map, const std::string& settingsPath);
    // The whole editor screen's services; then Attach once it is made.
    MissionEditorServices ScreenServices();
    void Attach(MissionEditor& editor);

    // Runs the queued steps; 0, 1 or 2 as the tool's status.
    int RunAll(std::deque<Step> steps);

    // Runs one step; throws StepError for a step that cannot run, returns false for an unknown one.
    bool Run(const std::vector<std::string>& w);
    void Flush();

private:
    // A modal dialog while the steps that follow act on it (see RunDialog in the screen's services).
    int32_t DriveDialog(FramedDialog& dialog, const char* name);
    // One `dialog ...` step on the innermost dialog; false for an unknown one.
    bool DialogStep(FramedDialog& dialog, const std::vector<std::string>& w);
    bool ScreenStep(const std::vector<std::string>& w);
    // Control ID or ID.K (the K-th with that id) of the dialog; throws StepError when there is none.
    BaseWindow* DialogControl(FramedDialog& dialog, const std::string& word);

    // Families of steps kept in files of their own, one line each in StepFamilies.cpp; false for a step
    // none of them knows.
    bool FamilyStep(const Step& w);
    bool FamilyDialogStep(FramedDialog& dialog, const Step& w);
    // The editor screen's input, menu, selection, mode and view steps (ScreenSteps.cpp).
    bool ScreenInputStep(const Step& w);
    // `panel ...` on the editor screen's side panels (PanelSteps.cpp).
    bool PanelStep(const Step& w);
    // `band`, `minefield`, `corridor`, `template` and `tree` on the editor screen (ToolSteps.cpp).
    bool ToolStep(const Step& w);
    void KeyStep(const std::string& name);
public:
    // Draws the screen (or the bare map) and writes it as a 24-bit BMP; false when it cannot.
    std::function<bool(const std::string& path)> dumpScreen;
    // The screen's log lines that the tool prints.
    void ScreenLog(const std::string& line);
private:
    // The goal statement editor's `stmt` steps (StmtSteps.cpp), on an editor the tool makes over the document.
    bool StatementStep(const Step& w);
    StatementEditor& Statement();
    // `header campaign [FILE INDEX|none]` (StmtSteps.cpp).
    void CampaignHeader(const Step& w);
    // `dialog alert ROW BUTTON` and `dialog alerts` (DialogSteps.cpp).
    bool AlertDialogStep(FramedDialog& dialog, const Step& w);
    // `dialog tree|choose|drag` on a dialog's tree list (GoalSteps.cpp).
    bool TreeDialogStep(FramedDialog& dialog, const Step& w);
    // `dialog tree|choose|drag` on the brief slide editor's tree (CampaignSteps.cpp).
    bool SlideTreeStep(FramedDialog& dialog, const Step& w);
    void NeedScreen(const std::string& step);
    static std::string Joined(const Step& step);
    EditorMapObject* Object(const std::string& word);
    EditorPlatform* Platform(const std::string& word);
    EditorTacticArea* Carrier(const std::string& word);
    // X Y (metres) or @LAT,LON at w[at]; the grid point; at moves past the words used.
    void Point(const std::vector<std::string>& w, size_t& at, double* gx, double* gy);
    long Integer(const std::string& word);
    double Real(const std::string& word);
    void NeedArea();
    void LoadArea(double latitude, double longitude, int32_t month);
    void LoadAreaOnly(double latitude, double longitude, int32_t month, const std::string& grid, const std::string& terrain);
    void Open(const std::string& path, bool allowLegacy);
    void Header(const std::vector<std::string>& w);
    void PrintText(const std::string& text, const char* head);
    void Show(EditorPlatform* p) { p->SetVisibleAll(1, m_document->tacticDisplay); }
    void PrintValue(EditorMapObject* o, const std::string& key, const std::vector<std::string>& args);
    void Set(EditorMapObject* o, const std::string& key, const std::vector<std::string>& args);
    // Keys of goals, corridors and stations; false for a key that is not theirs.
    bool SetAirOrGoal(EditorMapObject* o, const std::string& key, const std::vector<std::string>& args);
    bool AirOrGoalValue(EditorMapObject* o, const std::string& key, std::string& value);

    SolutionManager* m_solution = nullptr;
    GameDatabase& m_db;
    ChartWindow* m_map = nullptr;
    bool m_answerNo;
    MissionEditorServices m_program;
    MapGrid m_grid{};
    std::unique_ptr<EditorDocument> m_ownedDocument;
    EditorDocument* m_document = nullptr;
    MissionEditor* m_editor = nullptr;
    std::deque<Step> m_steps;
    // Names of the open dialogs, innermost last.
    std::vector<std::string> m_dialogs;
    int32_t m_printedSerial = 0;
    std::optional<int32_t> m_nextAnswer;
    std::optional<std::string> m_openPassword;
    std::unique_ptr<StatementEditor> m_statement;
};

} // namespace missionedit
