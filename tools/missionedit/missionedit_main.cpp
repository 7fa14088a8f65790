// missionedit: the mission editor's document and map objects on an install, off-screen, driven
// by steps; prints the objects, their values, checks and written blocks.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <deque>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Pravel/BaseWindow.h"
#include "Pravel/ChartWindow.h"
#include "Pravel/Toolkit.h"
#include "Velmora/command/ControllerTable.h"
#include "Velmora/db/GameDatabase.h"
#include "Velmora/editor/EditorAirOps.h"
#include "Velmora/editor/EditorDialogFrame.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorGoalMarker.h"
#include "Velmora/editor/EditorGroup.h"
#include "Velmora/editor/EditorListing.h"
#include "Velmora/editor/EditorMapLine.h"
#include "Velmora/editor/EditorTextLabel.h"
#include "Velmora/editor/EditorPlatform.h"
#include "Velmora/editor/EditorWaypoint.h"
#include "Velmora/editor/EditorMap.h"
#include "Velmora/editor/MissionEditor.h"
#include "Velmora/editor/MissionHeaderReader.h"
#include "Velmora/frontend/FileChooser.h"
#include "Velmora/frontend/FileList.h"
#include "Pravel/EditBox.h"
#include "Pravel/BaseWidget.h"
#include "Pravel/DialogWindow.h"
#include "Velmora/media/dem/DemGrid.h"
#include "Velmora/missions/ScenarioRecords.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/shell/Screenshot.h"
#include "Velmora/graphics/GxLayer3D3D.h"
#include "Velmora/shell/TextLookup.h"
#include "Velmora/simclient/SolutionChartTerrain.h"
#include "Velmora/simclient/SolutionManager.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/window/WindowMessages.h"
#include "tools/ProbeScreen.h"
#include "tools/missionedit/ControlSteps.h"
#include "tools/missionedit/Session.h"
#include "tools/missionedit/StepWords.h"

namespace missionedit {

// The editor map's rectangle on the 800 x 600 design screen.
constexpr int32_t kMapX = 20, kMapY = 85, kMapSize = 435;

// Goes to stderr, so the step results on stdout stay unmixed. The 2 it returns becomes the exit
// status, through RunAll for an unknown step and straight from main for a bad option, and differs
// from the 1 of a step that failed.
int Usage()
{
    std::fprintf(stderr, "usage: missionedit [--root DIR] [--screen] [--no] [--pixel 565|555] STEP...\n"
                         "       missionedit [--root DIR] [--screen] [--no] [--pixel 565|555] --script FILE\n"
                         "  STEP: new LAT,LON [MONTH] | add platform CATEGORY ENTITY X Y | add waypoint SERIAL X Y\n"
                         "        | add transit SERIAL X Y | add group \"NAME\" [PARENTID] | tactic SERIAL CODE [X Y]\n"
                         "        | duplicate SERIAL X Y | setgroup ID FIRST SECOND THIRD OWNER | groupline ID\n"
                         "        | set SERIAL KEY VALUE... | get SERIAL KEY | join SERIAL GROUPID | validate SERIAL|all\n"
                         "        | add label X Y \"TEXT\" | add line X1 Y1 X2 Y2 | add goal X Y\n"
                         "        | add corridor X1 Y1 X2 Y2 [HOST] | add station HOST X Y\n"
                         "        | open FILE [PASSWORD] | import FILE | save FILE | write FILE | text\n"
                         "        | header KEY [VALUE...] | headerread FILE | answer yes|no\n"
                         "        | delete SERIAL | block SERIAL | list | recent [add NAME] | texts\n"
                         "  with --screen: cmd ID[,VALUE]; while a dialog is open: dialog ok|cancel | dialog file NAME\n"
                         "        | dialog type ID TEXT (edit or spin box) | dialog press ID | dialog ctl | dialog items ID\n"
                         "        | dialog pick ID INDEX|data=N|data=gID|TEXT; delete SERIAL asks as the screen's Delete\n"
                         "  X Y: mission metres, or one word @LAT,LON\n");
    return 2;
}


namespace {

// The buttons of a message box of that type, as the box line names them.
const char* BoxButtons(uint32_t type)
{
    // The low four bits of a message box type are its button set; the icon lies in higher bits.
    // With the Windows values, a yes/no box with a question icon is 0x24, and 0x24 & 0x0F is 4,
    // yes/no.
    switch (type & 0x0F) {
    case platform::MB_YESNO:
        return "yes/no";
    case platform::MB_YESNOCANCEL:
        return "yes/no/cancel";
    case platform::MB_OKCANCEL:
        return "ok/cancel";
    case platform::MB_RETRYCANCEL:
        return "retry/cancel";
    default:
        return "ok";
    }
}

} // namespace

// Answers a box without showing it. An answer step's choice, if one waits, goes before the run's
// default, which --no turns to no. The result is 1 or 0 whatever buttons the box has, so a
// yes/no/cancel box gets no cancel from here.
int32_t Session::AnswerBox(int32_t textId, const std::string& text, uint32_t type)
{
    const bool no = m_nextAnswer ? *m_nextAnswer == 0 : m_answerNo;
    // One answer step serves one box; the next box falls back to the default.
    m_nextAnswer.reset();
    // The answer stays the third word: scripts read it.
    std::printf("box %d %s %s\n", textId, no ? "no" : "ok", BoxButtons(type));
    // A box whose text is no catalog text (id 0) says it whole.
    if (textId == 0)
        std::printf("boxtext %s\n", Quoted(text).c_str());
    return no ? 0 : 1;
}

// The services both kinds of document share: boxes answered by AnswerBox, the password taken from
// the open step, and reports and written files printed as lines. UseBareMap adds its area loading
// to them, and ScreenServices puts some of the screen's own back over them.
void Session::DocumentServices(EditorServices& services)
{
    HandProgramServices(m_program, services);
    services.messageBox = [this](int32_t textId, const std::string& text, int32_t, uint32_t icon) {
        return AnswerBox(textId, text, EditorBoxType(icon));
    };
    services.askPassword = [this](std::string& typed) {
        // Without a password on the open step the question counts as cancelled, and typed is left
        // as it was.
        if (!m_openPassword)
            return false;
        typed = *m_openPassword;
        return true;
    };
    services.onReport = [](int32_t code, const std::string& argument, bool shown) {
        std::printf("report %d %s %s\n", code, shown ? "shown" : "silent", Quoted(argument).c_str());
    };
    services.onFile = [](const std::string& path, int64_t bytes) {
        // The size is cast because %lld wants a long long, which int64_t is not on every platform.
        std::printf("wrote %s %lld\n", platform::PrintableName(path).c_str(), static_cast<long long>(bytes));
    };
}

// Sets the session up without the editor screen: the caller's solution and chart, and a document
// made here. It has to run before RunAll, since the steps use m_document, m_map and m_solution
// without testing them. The solution and the map stay the caller's and must outlive the document.
void Session::UseBareMap(SolutionManager& solution, ChartWindow& map, const std::string& settingsPath)
{
    m_solution = &solution;
    m_map = &map;
    EditorServices services;
    DocumentServices(services);
    services.solution = &solution;
    // The document calls this back when it needs its area, as on opening a mission; the new step
    // reaches the same function through LoadArea.
    services.loadArea = [this](EditorDocument& d) { LoadAreaOnly(d.latitude, d.longitude, d.month, d.gridName, d.terrainName); };
    m_ownedDocument = std::make_unique<EditorDocument>(&map, services);
    // The steps go through the plain pointer, which holds either this document or, after Attach,
    // the editor's, so they need not know who owns it.
    m_document = m_ownedDocument.get();
    m_document->ReadSettings(settingsPath);
}

// The services handed to the MissionEditor when it is made, before Attach has given the session
// its editor. The lambdas hold the session itself, so they read its state when they are called,
// and the session must outlive the editor.
MissionEditorServices Session::ScreenServices()
{
    MissionEditorServices s = m_program;
    // Every box the screen shows, its document's included (the screen gives them their buttons).
    s.messageBox = [this](int32_t textId, const std::string& text, int32_t, uint32_t type) {
        return AnswerBox(textId, text, type);
    };
    // The screen's dialogs do not wait for a hand: each is worked by the steps that follow in the
    // queue, and the answer goes back to the screen when DriveDialog returns.
    s.runDialog = [this](FramedDialog& dialog, const char* name) { return DriveDialog(dialog, name); };
    s.log = [this](const std::string& line) { ScreenLog(line); };
    s.documentServices = [this](EditorServices& services) {
        // The document's boxes go through the screen's, which logs them and reaches the tool's.
        auto messageBox = services.messageBox;
        // The services the screen has already filled in are copied before DocumentServices writes
        // its own over them; the box and area services are then put back, and the password service
        // is wrapped below.
        auto loadArea = services.loadArea;
        auto askPassword = services.askPassword;
        DocumentServices(services);
        services.messageBox = messageBox;
        services.loadArea = loadArea;
        // Without a password on the step the screen's password dialog asks.
        services.askPassword = [this, askPassword](std::string& typed) {
            if (m_openPassword) {
                typed = *m_openPassword;
                return true;
            }
            return askPassword(typed);
        };
    };
    return s;
}

// Joins the session to an editor that is already made: its document, map and solution are
// borrowed, not owned. It must come before RunAll, because m_editor is what tells the steps that
// there is a screen.
void Session::Attach(MissionEditor& editor)
{
    m_editor = &editor;
    m_document = editor.Document();
    m_map = editor.Map();
    m_solution = m_document->Services().solution;
}

// For messages only: the quotes are gone, so a step that named "Escort group" shows it as two
// plain words and would not split back into the same step.
std::string Session::Joined(const Step& step)
{
    std::string line;
    for (const std::string& word : step)
        line += (line.empty() ? "" : " ") + word;
    return line;
}

// Runs the queue until it is empty or a step fails. The first failure ends the run: 1 for a step
// that threw, Usage's 2 for one nobody knows. stdout is flushed after each step, so the output is
// there up to the last one even if the next brings the program down.
int Session::RunAll(std::deque<Step> steps)
{
    m_steps = std::move(steps);
    while (!m_steps.empty()) {
        // Copied and taken off the queue before it runs: the step may open a dialog, and
        // DriveDialog then takes the steps after it from the front of this same queue.
        const Step step = m_steps.front();
        m_steps.pop_front();
        try {
            if (!Run(step))
                throw UnknownStep{};
            Flush();
        } catch (const StepError& e) {
            // A step that failed halfway may already have added or deleted objects, so these are
            // printed before its error line.
            Flush();
            // A step that failed inside a dialog has been named by DriveDialog. With no name set,
            // it is the step just taken here.
            std::printf("error %s: %s\n", platform::PrintableName(e.step.empty() ? Joined(step) : e.step).c_str(), e.why.c_str());
            std::fflush(stdout);
            return 1;
        } catch (const UnknownStep&) {
            Flush();
            std::fflush(stdout);
            std::fprintf(stderr, "missionedit: unknown step: %s\n", platform::PrintableName(Joined(step)).c_str());
            return Usage();
        }
        std::fflush(stdout);
    }
    return 0;
}

// Runs a dialog from the step queue and returns its result, standing in for a modal loop. It is
// called from within a step that opened the dialog, so Run and DriveDialog may be nested several
// deep; m_dialogs holds the names of the open ones, innermost last, for the messages.
int32_t Session::DriveDialog(FramedDialog& dialog, const char* name)
{
    dialog.ShowDialog();
    // Cleared before the first step, since closed() reads the dialog's end from this field and an
    // old result would end the loop at once.
    dialog.result = 0;
    // Closed on the stack here, never by the scheduler.
    dialog.modal = 1;
    m_dialogs.push_back(name);
    std::printf("dialog open %s\n", name);
    // Only OK and Cancel count as an end; with a different result the dialog stays open and takes
    // further steps.
    auto closed = [&dialog] { return dialog.result == kDialogOK || dialog.result == kDialogCancel; };
    try {
        // The steps that follow act on this dialog until one that is neither a dialog nor an answer step.
        while (!closed() && !m_steps.empty() && (m_steps.front()[0] == "dialog" || m_steps.front()[0] == "answer")) {
            const Step step = m_steps.front();
            m_steps.pop_front();
            try {
                if (step[0] == "answer") {
                    // An answer step only sets the reply for the next box, so it can stand between
                    // the dialog steps, ahead of the one that raises the question.
                    if (!Run(step))
                        throw UnknownStep{};
                } else if (!DialogStep(dialog, step)) {
                    throw UnknownStep{};
                }
            } catch (StepError& e) {
                // Only the innermost dialog fills the name in: on the way out through outer
                // dialogs it is no longer empty. The catch is by reference, so the bare throw
                // passes on the changed error.
                if (e.step.empty())
                    e.step = Joined(step);
                throw;
            }
            // What the step added or deleted is printed while the dialog is still open, so those
            // lines fall between its open and close lines.
            Flush();
            std::fflush(stdout);
        }
        // The steps ran out, or the next one is for something else: the dialog is cancelled so
        // that the code that opened it can go on, and that next step runs after it.
        if (!closed())
            dialog.handleCommand(kDialogCancel, 0);
    } catch (...) {
        // The same on a failure, so the dialog is not left open and its name leaves m_dialogs
        // before the error goes on to the opener.
        if (!closed())
            dialog.handleCommand(kDialogCancel, 0);
        std::printf("dialog close %s %d\n", name, dialog.result);
        m_dialogs.pop_back();
        throw;
    }
    std::printf("dialog close %s %d\n", name, dialog.result);
    m_dialogs.pop_back();
    return dialog.result;
}

// The K-th control (from 1) with that id among the dialog's controls in creation order, static texts not counted.
BaseWindow* FindControl(BaseWindow* root, int32_t id, int32_t& k)
{
    for (size_t i = 0; i < root->children.Count(); ++i) {
        BaseWindow* c = root->children.At(i);
        // The count drops only on a match, and k is a reference, so it carries on through the
        // children: with k at 2 the first match leaves 1 and the second reaches 0 and is returned.
        // A control is tested before its own children.
        if (c->id == id && c->GetTypeCode() != kWidgetStaticText && --k == 0)
            return c;
        if (BaseWindow* found = FindControl(c, id, k))
            return found;
    }
    return nullptr;
}

// Looks the second word up in the table below and leaves what it does not find to the other dialog
// families. False at the end makes DriveDialog throw the unknown step.
bool Session::DialogStep(FramedDialog& dialog, const std::vector<std::string>& w)
{
    const size_t n = w.size();
    const std::string what = n > 1 ? w[1] : "";
    auto control = [&](const std::string& word) { return DialogControl(dialog, word); };
    auto closeWith = [&](int32_t command) {
        dialog.handleCommand(command, 0);
        // A dialog may turn OK down, for a bad entry say, and stay open. That is printed, not
        // thrown, and the following steps can correct the entry and try again.
        if (dialog.result != kDialogOK && dialog.result != kDialogCancel)
            std::printf("dialog refused %s\n", m_dialogs.back().c_str());
    };
    // The dialog steps; a new one is a row here.
    const struct {
        const char* name;
        size_t words;
        std::function<void()> run;
    } table[] = {
        {"ok", 2, [&] { closeWith(kDialogOK); }},
        {"cancel", 2, [&] { closeWith(kDialogCancel); }},
        {"file", 3,
         [&] {
             auto* chooser = dynamic_cast<FileChooser*>(&dialog);
             // The dialog comes as its base type, so the cast decides whether a file name can be
             // given to it at all.
             if (!chooser)
                 throw StepError{m_dialogs.back() + " is not the file chooser"};
             chooser->SetFileName(w[2].c_str());
             closeWith(kDialogOK);
         }},
        {"type", 4,
         [&] {
             if (!TypeInto(control(w[2]), w[2], w[3]))
                 throw StepError{w[2] + " is not a text box"};
         }},
        {"ctl", 2, [&] { PrintControls(&dialog); }},
        {"items", 3, [&] { PrintItems(&dialog, control(w[2]), w[2]); }},
        {"pick", 4, [&] { PickItem(&dialog, control(w[2]), w[2], w[3]); }},
        {"press", 3,
         [&] {
             BaseWindow* c = control(w[2]);
             // A press and a release at the control's middle, in its own coordinates: a control 80
             // by 20 is pressed at 40, 10.
             c->WMLButtonDown(c->w / 2, c->h / 2);
             c->WMLButtonUp(c->w / 2, c->h / 2);
         }},
    };
    // words is the least number a row needs, counted from the word dialog; further words are
    // ignored. A row with too few words does not match, and the step goes on to FamilyDialogStep.
    for (const auto& row : table)
        if (what == row.name && n >= row.words) {
            row.run();
            return true;
        }
    return FamilyDialogStep(dialog, w);
}

// Reads ID or ID.K, where K picks among controls that share an id: 120 and 120.1 are the first
// with id 120, 120.2 the second. It throws when there is none, so the callers get a control they
// can use untested.
BaseWindow* Session::DialogControl(FramedDialog& dialog, const std::string& word)
{
    const size_t dot = word.find('.');
    const long id = Integer(word.substr(0, dot));
    long k = dot == std::string::npos ? 1 : Integer(word.substr(dot + 1));
    // FindControl counts down to exactly 0, so a start of 0 or less would miss it; the clamp makes
    // 120.0 the same as 120.1. The upper end keeps the cast to 32 bits in range.
    int32_t left = static_cast<int32_t>(std::clamp(k, 1L, 1000L));
    // The range is tested before the cast, since a long can be 64 bits wide and would otherwise be
    // cut down to the id of a different control.
    BaseWindow* c = id >= INT32_MIN && id <= INT32_MAX ? FindControl(&dialog, static_cast<int32_t>(id), left) : nullptr;
    if (!c)
        throw StepError{"no control " + word + " in " + m_dialogs.back()};
    return c;
}

void Session::NeedScreen(const std::string& step)
{
    if (!m_editor)
        throw StepError{step + " needs --screen"};
}

// The last stop of Run: takes cmd itself and passes the rest to the step families. Its false comes
// back through Run and ends the program run as an unknown step.
bool Session::ScreenStep(const std::vector<std::string>& w)
{
    const std::string& s = w[0];
    const size_t n = w.size();
    if (s == "dialog") {
        // Outside a dialog's life: nothing is open for it to act on.
        throw StepError{m_editor ? "no dialog is open" : "dialog needs --screen"};
    } else if (s == "cmd" && n >= 2) {
        NeedScreen(s);
        const size_t comma = w[1].find(',');
        // Without a comma substr takes the whole word and the value is 0; 8114,2 sends command
        // 8114 with the value 2.
        const long id = Integer(w[1].substr(0, comma));
        const long value = comma == std::string::npos ? 0 : Integer(w[1].substr(comma + 1));
        if (id < 0 || id > 0xFFFF)
            throw StepError{"command ids are 0-65535"};
        m_editor->handleCommand(static_cast<int32_t>(id), static_cast<intptr_t>(value));
    } else {
        return FamilyStep(w);
    }
    return true;
}

// Finds an object by serial with a walk over the document's list, and throws when there is none,
// so callers need not test for null. Serials, not list places, name objects in steps: they are
// what the added lines print.
EditorMapObject* Session::Object(const std::string& word)
{
    const long serial = Integer(word);
    // Walking the list moves its one cursor. It is put away and brought back around the search, so
    // a walk already under way when this is called is not disturbed; the pop has to happen on the
    // found path as well, which is why the loop breaks and does not return.
    m_document->objects.PushCursor();
    m_document->objects.Rewind();
    EditorMapObject* found = nullptr;
    while (EditorMapObject* o = m_document->objects.Next()) {
        if (o->serial == serial) {
            found = o;
            break;
        }
    }
    m_document->objects.PopCursor();
    if (!found)
        throw StepError{"no object " + word};
    return found;
}

EditorPlatform* Session::Platform(const std::string& word)
{
    EditorMapObject* o = Object(word);
    // The kind is the test that makes the static cast below hold; without it a waypoint's fields
    // would be read as a platform's.
    if (o->GetKind() != kEditorPlatform)
        throw StepError{"object " + word + " is not a platform"};
    return static_cast<EditorPlatform*>(o);
}

// Platforms and waypoints share the tactic part as a common base, so the steps that set tactics or
// append waypoints take either: a route can go on from a platform or from one of its waypoints.
EditorTacticArea* Session::Carrier(const std::string& word)
{
    EditorMapObject* o = Object(word);
    if (o->GetKind() != kEditorPlatform && o->GetKind() != kEditorWaypoint)
        throw StepError{"object " + word + " carries no tactic"};
    return static_cast<EditorTacticArea*>(o);
}

// The throwing form of ParseWholeNumber. The value is a long, so callers that store 32 bits have
// to check the range themselves, as the int32 lambdas do.
long Session::Integer(const std::string& word)
{
    long v = 0;
    if (!ParseWholeNumber(word, v))
        throw StepError{"not a number: " + word};
    return v;
}

double Session::Real(const std::string& word)
{
    double v = 0;
    if (!ParseRealNumber(word, v))
        throw StepError{"not a number: " + word};
    return v;
}

// Point calls this first, since a position means nothing without an elevation grid to turn it into
// cells. A document may exist with no area loaded, which is why the steps cannot take it for
// granted.
void Session::NeedArea()
{
    if (!m_solution->Loaded() || !m_solution->GetElevationGrid())
        throw StepError{"no mission area (new LAT,LON first)"};
}

// Reads one position from w[at] into grid cells and moves at past it: one word for @LAT,LON, two
// for X Y. Callers can so read several positions in a row and see whether words are left. In add
// corridor @57.2,4.5 100 200 12 the index goes 2, 3, 5, and word 5 is the host.
void Session::Point(const std::vector<std::string>& w, size_t& at, double* gx, double* gy)
{
    NeedArea();
    if (at < w.size() && !w[at].empty() && w[at][0] == '@') {
        double lat = 0, lon = 0;
        // A position that is written correctly still fails here if it cannot be placed on the
        // loaded grid.
        if (!ParseLatLonPair(w[at].substr(1), lat, lon) || !LatLonToDemGrid(m_solution->GetElevationGrid(), lat, lon, gx, gy))
            throw StepError{"not a position: " + w[at]};
        ++at;
        return;
    }
    // at + 1 is tested, as X Y takes two words: with at on the last word there is no Y to read.
    if (at + 1 >= w.size())
        throw StepError{"a position needs X Y or @LAT,LON"};
    const double x = Real(w[at]), y = Real(w[at + 1]);
    at += 2;
    if (!m_solution->MetresToCell(x, y, gx, gy))
        throw StepError{"no mission area"};
}

// The new step's way to an area: empties the document, then has the area loaded by the screen's
// service or by LoadAreaOnly. Position and month are written after Clear, so they are not among
// what it empties.
void Session::LoadArea(double latitude, double longitude, int32_t month)
{
    m_document->Clear();
    m_document->latitude = latitude;
    m_document->longitude = longitude;
    m_document->month = month;
    if (m_editor) {
        // The screen's map loads it as its area choice does, and switches the mission's commands on.
        // The screen's log prints the area line.
        m_document->Services().loadArea(*m_document);
        m_editor->EnableMissionCommands();
    } else {
        LoadAreaOnly(latitude, longitude, month, m_document->gridName, m_document->terrainName);
    }
    // areaFallback was set by the loading above. For new it is an error, though the fallback area
    // may be loaded by now; opening a mission does not come through here and carries on with the
    // fallback.
    if (m_document->areaFallback)
        throw StepError{"no terrain at that position"};
}

// Loads the ground for a position and shows it on the bare map. If the area does not load, the
// fallback area is tried; if that fails too, nothing after it runs, since there would be no grid
// to show. Used by LoadArea and as the bare document's loadArea service.
void Session::LoadAreaOnly(double latitude, double longitude, int32_t month, const std::string& grid, const std::string& terrain)
{
    // Cleared at the start, so a fallback from an earlier load does not make this one look like a
    // failure to LoadArea.
    m_document->areaFallback = false;
    if (!m_solution->LoadAreaWithDefaults(latitude, longitude, 2, 7, month, grid, terrain)) {
        // The world's fallback area stands in, as the editor map loads it.
        DebugPrint("mission area %f %f did not load: the fallback area stands in\n", latitude, longitude);
        m_document->areaFallback = true;
        if (!LoadFallbackArea(*m_solution, month)) {
            // The line is printed here as well, with a size of 0.0 0.0, so each call gives one
            // area line.
            std::printf("area %.4f %.4f 0.0 0.0 fallback\n", latitude, longitude);
            return;
        }
    }
    // The ground's triangles as a mission's are.
    m_solution->SetCellSize(1024);
    // Kept in a member, not a local, because the map is handed its address and goes on using it
    // after this returns.
    m_grid = MapGridFromDem(*m_solution->GetElevationGrid());
    m_map->SetGrid(&m_grid);
    // The view is centred on the middle cell, (cols - 1) / 2: with 101 columns that is cell 50.
    // The larger of the two extents is given as its size, so that the longer side fits as well.
    m_map->SetViewDirect((m_grid.cols - 1) / 2.0, (m_grid.rows - 1) / 2.0, std::max(m_grid.extentX, m_grid.extentY));
    // Marks that there is a mission to edit. This line is not reached when neither area loaded;
    // Open reads the field to decide whether there is a grid to put on the map.
    m_document->noMission = 0;
    m_document->RenderThumbnail();
    double maxX = 0, maxY = 0;
    // The far corner in metres, printed as the area's size, which gives a script the limits for
    // its X Y positions.
    m_solution->GetGridBounds(&maxX, &maxY);
    std::printf("area %.4f %.4f %.1f %.1f%s\n", latitude, longitude, maxX, maxY, m_document->areaFallback ? " fallback" : "");
}

// The count of lines goes on the head line, so a reader of the output knows how far the text runs,
// whatever the lines themselves contain.
void Session::PrintText(const std::string& text, const char* head)
{
    const std::vector<std::string> lines = SplitLines(text);
    std::printf("%s %zu\n", head, lines.size());
    for (const std::string& line : lines)
        std::printf("%s\n", line.c_str());
}

// Opens a mission for the open and import steps, which differ here only in allowLegacy. A missing
// file is an error and ends the run; a file that is there but does not load is reported as result
// 0, and the run goes on.
void Session::Open(const std::string& path, bool allowLegacy)
{
    if (!platform::ResolvePath(path))
        throw StepError{"cannot open " + path};
    const bool loaded = m_document->Load(path.c_str(), allowLegacy);
    // The password belongs to this one open; left standing it would answer the next file's
    // question too.
    m_openPassword.reset();
    // Done here for the bare map alone, as an attached editor has a map of its own to look after.
    // It is skipped when the load left no mission or no grid.
    if (!m_editor && m_document->noMission == 0 && m_solution->GetElevationGrid()) {
        m_grid = MapGridFromDem(*m_solution->GetElevationGrid());
        m_map->SetGrid(&m_grid);
        m_map->SetViewDirect((m_grid.cols - 1) / 2.0, (m_grid.rows - 1) / 2.0, std::max(m_grid.extentX, m_grid.extentY));
    }
    std::printf("open %s result %d objects %d\n", Quoted(m_document->fileName).c_str(), loaded ? 1 : 0, m_document->objects.Count());
}

// Prints what has changed in the object list since the last call, so the steps need not report the
// objects they make or delete. RunAll and DriveDialog call it after each step.
void Session::Flush()
{
    std::vector<EditorMapObject*> added;
    m_document->objects.PushCursor();
    m_document->objects.Rewind();
    while (EditorMapObject* o = m_document->objects.Next()) {
        // Serials above the highest one printed are the new ones; a single number is enough to
        // remember what has been shown.
        if (o->serial > m_printedSerial)
            added.push_back(o);
    }
    m_document->objects.PopCursor();
    // The list need not be in the order of the serials; sorted, the output depends on the serials
    // alone.
    std::sort(added.begin(), added.end(), [](EditorMapObject* a, EditorMapObject* b) { return a->serial < b->serial; });
    for (EditorMapObject* o : added) {
        // -1 stands for a kind with no id: only platforms and goals are asked for theirs.
        int32_t id = -1;
        if (o->GetKind() == kEditorPlatform)
            id = static_cast<EditorPlatform*>(o)->hullId;
        else if (o->GetKind() == kEditorGoalMarker)
            id = static_cast<EditorGoalMarker*>(o)->goal.id;
        std::printf("added %d %d %d %s\n", o->serial, o->GetKind(), id, Quoted(o->GetName() ? o->GetName() : "").c_str());
    }
    // An object a tool made counts once it is in the list (placed), not when it was made.
    for (EditorMapObject* o : added)
        m_printedSerial = std::max(m_printedSerial, o->serial);
    // Objects deleted since the last call. The list is emptied below, or they would be printed
    // again after each later step.
    for (int32_t serial : m_document->destroyed)
        std::printf("deleted %d\n", serial);
    m_document->destroyed.clear();
}

// Prints one value of an object, for the get step and, after a change, for Set and SetAirOrGoal.
// Keys are tried in order: first those special to goals, corridors and stations, then the general
// ones. A key that does not fit the object's kind throws.
void Session::PrintValue(EditorMapObject* o, const std::string& key, const std::vector<std::string>& args)
{
    auto* p = o->GetKind() == kEditorPlatform ? static_cast<EditorPlatform*>(o) : nullptr;
    auto* w = o->GetKind() == kEditorWaypoint ? static_cast<EditorWaypoint*>(o) : nullptr;
    // The tactic keys apply to platforms and waypoints alike; t is null for the other kinds, and
    // the keys that use it test it first.
    auto* t = (p || w) ? static_cast<EditorTacticArea*>(o) : nullptr;
    auto needPlatform = [&]() {
        if (!p)
            throw StepError{"key " + key + " needs a platform"};
    };
    std::string value;
    char buffer[128];
    // Asked first, so that a key known to both, such as a goal's name, gives the special value. A
    // corridor's name is not known there and is read by the general branch below.
    if (AirOrGoalValue(o, key, value)) {
        std::printf("value %d %s %s\n", o->serial, key.c_str(), value.c_str());
        return;
    }
    if (key == "depth") {
        value = std::to_string(o->depth);
    } else if (key == "speed") {
        value = std::to_string(o->speed);
    } else if (key == "course") {
        needPlatform();
        value = std::to_string(p->course);
    } else if (key == "side") {
        needPlatform();
        value = std::to_string(p->side);
    } else if (key == "entity") {
        needPlatform();
        value = std::to_string(p->entity);
    } else if (key == "points") {
        needPlatform();
        value = std::to_string(p->points);
    } else if (key == "display") {
        needPlatform();
        value = std::to_string(p->displayValue);
    } else if (key == "prob") {
        needPlatform();
        value = std::to_string(p->probability);
    } else if (key == "isentity") {
        needPlatform();
        value = std::to_string(p->isEntity);
    } else if (key == "keyplayer") {
        needPlatform();
        value = std::to_string(p->keyPlayer);
    } else if (key == "emcon") {
        needPlatform();
        value = std::to_string(p->emissionControl);
    } else if (key == "doctrine") {
        needPlatform();
        value = Quoted(p->doctrineName);
    } else if (key == "driveable") {
        needPlatform();
        value = p->driveable ? "1" : "0";
    } else if (key == "host") {
        needPlatform();
        value = p->host ? std::to_string(p->host->serial) : "none";
    } else if (key == "leader") {
        needPlatform();
        value = p->leader ? std::to_string(p->leader->serial) : "none";
    } else if (key == "launch") {
        needPlatform();
        // The second number depends on the mode: the most available for mode 1, the launch time
        // for mode 2, and 0 for the rest.
        value = std::to_string(p->launchMode) + " " + std::to_string(p->launchMode == 1 ? p->maxAvailable : p->launchMode == 2 ? p->launchTime : 0);
    } else if (key == "aircraft" || key == "aircraftpool") {
        needPlatform();
        p->aircraft.PushCursor();
        p->aircraft.Rewind();
        while (AircraftAllotment* a = p->aircraft.Next()) {
            if (!value.empty())
                value += ' ';
            // Each allotment is entity:count, with the alert states after another colon if it has
            // slots: 12:2:1,3 is entity 12, two aircraft, in states 1 and 3. The key aircraftpool
            // leaves the states out.
            value += std::to_string(a->entity) + ":" + std::to_string(a->count);
            if (key == "aircraft" && !a->slots.empty()) {
                value += ':';
                for (size_t i = 0; i < a->slots.size(); ++i) {
                    value += (i ? "," : "");
                    value += std::to_string(a->slots[i].state);
                }
            }
        }
        p->aircraft.PopCursor();
        // An empty list prints - so that the value line keeps its word count.
        if (value.empty())
            value = "-";
    } else if (key == "startbox") {
        needPlatform();
        if (!p->randomStartBox) {
            value = "off";
        } else {
            double dx = 0, dy = 0;
            // The box is kept as half sizes in grid cells and printed in metres, the unit the set
            // step takes; fabs drops the sign, so a box dragged the other way prints the same
            // size.
            m_solution->CellOffsetToMetres(p->startBoxHalfWidth, p->startBoxHalfHeight, &dx, &dy);
            std::snprintf(buffer, sizeof buffer, "%.1f %.1f", std::fabs(dx), std::fabs(dy));
            value = buffer;
        }
    } else if (key == "target") {
        if (!t)
            throw StepError{"key target needs a platform or waypoint"};
        value = t->tacticTarget ? std::to_string(t->tacticTarget->serial) : std::string("none");
        value += ' ';
        value += std::to_string(t->targetKind);
    } else if (key == "tactic") {
        if (!t)
            throw StepError{"key tactic needs a platform or waypoint"};
        value = std::to_string(t->tacticCode);
    } else if (key == "duration") {
        if (!w)
            throw StepError{"key duration needs a waypoint"};
        std::snprintf(buffer, sizeof buffer, "%.1f", w->duration);
        value = buffer;
    } else if (key == "name" || key == "dbname") {
        // GetName may give null, which must not reach a std::string; it prints as an empty name.
        value = Quoted(o->GetName() ? o->GetName() : "");
    } else if (key == "position") {
        double x = 0, y = 0;
        o->GetMetres(&x, &y);
        std::snprintf(buffer, sizeof buffer, "%.1f %.1f", x, y);
        value = buffer;
    } else if (key == "colour" && o->GetKind() == kEditorTextLabel) {
        std::snprintf(buffer, sizeof buffer, "0x%06x", static_cast<unsigned>(static_cast<EditorTextLabel*>(o)->colour));
        value = buffer;
    } else if (key == "text" && o->GetKind() == kEditorTextLabel) {
        value = Quoted(std::string(static_cast<EditorTextLabel*>(o)->Text().View()));
    } else if (key == "latlong") {
        // The key has no stored value of its own: Set passes in whether the text was accepted, and
        // a plain get has nothing to pass and prints 0. The key latlongtext prints the position
        // itself.
        value = args.empty() ? "0" : args[0];
    } else if (key == "latlongtext") {
        std::string lat, lon;
        o->GetLatLongText(lat, lon);
        value = Quoted(lat) + " " + Quoted(lon);
    } else if (key == "legtime" || key == "leglength" || key == "routetime") {
        if (!w)
            throw StepError{"key " + key + " needs a waypoint"};
        std::snprintf(buffer, sizeof buffer, "%.1f", key == "legtime" ? w->GetLegTime() : key == "leglength" ? w->GetLegLength() : w->GetRouteTime());
        value = buffer;
    } else if (key == "viewpos") {
        double vx = 0, vy = 0;
        // The flag says whether the object lies inside the view; the coordinates are printed
        // either way.
        const bool inside = o->GetViewPosition(&vx, &vy);
        std::snprintf(buffer, sizeof buffer, "%d %.1f %.1f", inside ? 1 : 0, vx, vy);
        value = buffer;
    } else {
        throw StepError{"unknown key " + key};
    }
    std::printf("value %d %s %s\n", o->serial, key.c_str(), value.c_str());
}

// Puts the value of a goal, corridor or station key into value, without printing. False means the
// key is not one of these for that kind, and PrintValue goes on to its general keys; the answer
// does not mean the key is wrong.
bool Session::AirOrGoalValue(EditorMapObject* o, const std::string& key, std::string& value)
{
    char buffer[160];
    if (o->GetKind() == kEditorGoalMarker) {
        auto* g = static_cast<EditorGoalMarker*>(o);
        const Goal& goal = g->goal;
        if (key == "goaltype") {
            value = std::to_string(goal.goalType);
        } else if (key == "radius") {
            // The radius, and whether the goal has a circle drawn for it.
            std::snprintf(buffer, sizeof buffer, "%.1f %d", goal.radius, g->HasCircle() ? 1 : 0);
            value = buffer;
        } else if (key == "name") {
            // The name is a fixed array that may be full to its last character with no zero after
            // it, so the length is bounded by the array's size.
            value = Quoted(std::string(goal.name, strnlen(goal.name, sizeof goal.name)));
        } else if (key == "times") {
            std::snprintf(buffer, sizeof buffer, "%.1f %.1f", goal.startTime, goal.endTime);
            value = buffer;
        } else if (key == "attach") {
            // Three words: the serial of the platform on the map, or none, then the two numbers
            // the goal itself stores.
            value = (g->GetPlatform() ? std::to_string(g->GetPlatform()->serial) : std::string("none")) + " " + std::to_string(goal.attachedObject) + " " +
                    std::to_string(goal.attachedTarget);
        } else if (key == "action") {
            value = std::to_string(goal.action);
        } else if (key == "create") {
            for (const GoalCreation& c : g->creations) {
                if (!value.empty())
                    value += ' ';
                value += std::to_string(c.entity) + ":" + std::to_string(c.value);
            }
            if (value.empty())
                value = "-";
        } else if (key == "script") {
            value = Quoted(std::string(goal.expression.View()));
        } else if (key == "checked") {
            value = std::to_string(g->scriptChecked) + " " + std::to_string(g->usesScript);
        } else if (key == "message") {
            value = Quoted(std::string(goal.description.View()));
        } else if (key == "return") {
            value = std::to_string(goal.returnMessageId) + " " + Quoted(std::string(goal.returnMessage.View()));
        } else if (key == "returnaudio") {
            value = Quoted(std::string(goal.returnAudio, strnlen(goal.returnAudio, sizeof goal.returnAudio)));
        } else if (key == "parent") {
            value = std::to_string(goal.parentGoalId);
        } else {
            return false;
        }
        return true;
    }
    if (o->GetKind() == kEditorAirCorridor) {
        auto* c = static_cast<EditorAirCorridor*>(o);
        if (key == "endpoints") {
            double x1 = 0, y1 = 0, x2 = 0, y2 = 0, m[4] = {};
            // The ends come in grid cells and are turned into metres one by one, so the line can
            // be compared with the X Y words that set them.
            c->GetEndpoints(&x1, &y1, &x2, &y2);
            m_solution->CellToMetres(x1, y1, &m[0], &m[1]);
            m_solution->CellToMetres(x2, y2, &m[2], &m[3]);
            std::snprintf(buffer, sizeof buffer, "%.1f %.1f %.1f %.1f", m[0], m[1], m[2], m[3]);
            value = buffer;
        } else if (key == "width") {
            value = std::to_string(c->GetWidth());
        } else if (key == "direction") {
            value = std::to_string(c->GetDirection());
        } else if (key == "altitudes") {
            value = std::to_string(c->lowAltitude) + " " + std::to_string(c->highAltitude);
        } else if (key == "aircraft") {
            c->aircraft.Rewind();
            while (CorridorAircraft* a = c->aircraft.Next()) {
                if (!value.empty())
                    value += ' ';
                value += std::to_string(a->entity) + ":" + std::to_string(a->count);
            }
            if (value.empty())
                value = "-";
        } else {
            return false;
        }
        return true;
    }
    if (o->GetKind() == kEditorAirStation) {
        auto* st = static_cast<EditorAirStation*>(o);
        // A station's altitude is held in the depth field its base class has, both here and in
        // SetAirOrGoal.
        if (key == "altitude")
            value = std::to_string(st->depth);
        else if (key == "aircraft1" || key == "aircraft2")
            value = std::to_string((key == "aircraft1" ? st->first : st->second).entity);
        else if (key == "loadout1" || key == "loadout2")
            value = std::to_string(key == "loadout1" ? st->loadout1 : st->loadout2);
        else
            return false;
        return true;
    }
    return false;
}

// The setting side of AirOrGoalValue: true when the key was one of these and has been set and
// printed, false when Set should try its general keys. Missing or unreadable values throw.
bool Session::SetAirOrGoal(EditorMapObject* o, const std::string& key, const std::vector<std::string>& a)
{
    auto need = [&](size_t n) {
        if (a.size() < n)
            throw StepError{"key " + key + " needs " + std::to_string(n) + " values"};
    };
    auto int32 = [&](const std::string& word) {
        const long v = Integer(word);
        // Tested before the cast: a long may hold more than 32 bits, and the cast would quietly
        // keep the low ones.
        if (v < INT32_MIN || v > INT32_MAX)
            throw StepError{"out of range: " + word};
        return static_cast<int32_t>(v);
    };
    if (o->GetKind() == kEditorGoalMarker) {
        auto* g = static_cast<EditorGoalMarker*>(o);
        Goal& goal = g->goal;
        if (key == "goaltype") {
            need(1);
            g->SetGoalType(int32(a[0]));
        } else if (key == "radius") {
            need(1);
            g->SetRadius(Real(a[0]));
        } else if (key == "name") {
            need(1);
            CopyToField(goal.name, a[0]);
        } else if (key == "times") {
            need(2);
            goal.startTime = Real(a[0]);
            goal.endTime = Real(a[1]);
        } else if (key == "attach") {
            need(1);
            g->AttachToPlatform(Platform(a[0]));
        } else if (key == "action") {
            need(1);
            goal.action = int32(a[0]);
        } else if (key == "create") {
            need(2);
            // Adds an entry and leaves the earlier ones: create 12 3 given twice makes two
            // entries, not one.
            g->creations.push_back(GoalCreation{int32(a[0]), int32(a[1])});
        } else if (key == "script") {
            need(1);
            goal.expression.Set(UnescapeLineFeeds(a[0]));
            // An edited script is used, and unchecked until the statement editor builds it.
            g->usesScript = 1;
            g->scriptChecked = 0;
        } else if (key == "checked") {
            need(1);
            // Has to come after a script step for the same goal, as setting the script puts this
            // flag back to 0.
            g->scriptChecked = int32(a[0]) != 0;
        } else if (key == "message") {
            need(1);
            goal.description.Set(UnescapeLineFeeds(a[0]));
        } else if (key == "return") {
            need(2);
            goal.returnMessageId = int32(a[0]);
            goal.returnMessage.Set(UnescapeLineFeeds(a[1]));
        } else if (key == "returnaudio") {
            need(1);
            CopyToField(goal.returnAudio, a[0]);
        } else if (key == "parent") {
            need(1);
            goal.parentGoalId = int32(a[0]);
        } else {
            return false;
        }
    } else if (o->GetKind() == kEditorAirCorridor) {
        auto* c = static_cast<EditorAirCorridor*>(o);
        if (key == "endpoints") {
            size_t at = 0;
            double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            // Both ends are read before either is set, so a bad second position leaves the
            // corridor where it was. With at counting on, each end may be X Y or @LAT,LON.
            Point(a, at, &x1, &y1);
            Point(a, at, &x2, &y2);
            c->SetEndpoints(x1, y1, x2, y2);
        } else if (key == "width") {
            need(1);
            c->SetWidth(int32(a[0]));
        } else if (key == "direction") {
            need(1);
            c->SetDirection(int32(a[0]));
        } else if (key == "altitudes") {
            need(2);
            c->lowAltitude = int32(a[0]);
            c->highAltitude = int32(a[1]);
        } else if (key == "aircraft") {
            need(2);
            // Tested before the append: with kMaxAircraft entries already there, the list takes no
            // more from here.
            if (c->aircraft.Count() >= EditorAirCorridor::kMaxAircraft)
                throw StepError{"a corridor holds at most 5 aircraft entries"};
            c->aircraft.Append(new CorridorAircraft{int32(a[0]), int32(a[1])});
        } else if (key == "name") {
            need(1);
            c->name = BoundName(a[0]);
        } else {
            return false;
        }
    } else if (o->GetKind() == kEditorAirStation) {
        auto* st = static_cast<EditorAirStation*>(o);
        if (key == "altitude") {
            need(1);
            st->depth = int32(a[0]);
        } else if (key == "aircraft1" || key == "aircraft2") {
            need(1);
            (key == "aircraft1" ? st->first : st->second).entity = int32(a[0]);
        } else if (key == "loadout1" || key == "loadout2") {
            need(1);
            (key == "loadout1" ? st->loadout1 : st->loadout2) = int32(a[0]);
        } else if (key == "name") {
            need(1);
            st->name = BoundName(a[0]);
        } else {
            return false;
        }
    } else {
        return false;
    }
    // Reached only when a key was set: the branches that do not know the key have returned false
    // by now, so a mistyped key does not mark the document as changed.
    m_document->modified = 1;
    // Read back from the object, not echoed from the step, so the line shows what the setters made
    // of the value.
    PrintValue(o, key, {});
    return true;
}

// Sets one key of an object and prints it as it then stands. Goal, corridor and station keys go
// first to SetAirOrGoal, which prints for itself. In the rest, the kind is checked before the
// values are read, and the values before the object is written.
void Session::Set(EditorMapObject* o, const std::string& key, const std::vector<std::string>& a)
{
    if (SetAirOrGoal(o, key, a))
        return;
    auto* p = o->GetKind() == kEditorPlatform ? static_cast<EditorPlatform*>(o) : nullptr;
    auto* w = o->GetKind() == kEditorWaypoint ? static_cast<EditorWaypoint*>(o) : nullptr;
    auto* t = (p || w) ? static_cast<EditorTacticArea*>(o) : nullptr;
    auto need = [&](size_t n) {
        if (a.size() < n)
            throw StepError{"key " + key + " needs " + std::to_string(n) + " values"};
    };
    auto needPlatform = [&]() {
        if (!p)
            throw StepError{"key " + key + " needs a platform"};
    };
    auto int32 = [&](const std::string& word) {
        const long v = Integer(word);
        if (v < INT32_MIN || v > INT32_MAX)
            throw StepError{"out of range: " + word};
        return static_cast<int32_t>(v);
    };
    // Filled by latlong alone, whose outcome cannot be read back from the object afterwards.
    std::vector<std::string> shown;
    if (key == "depth") {
        need(1);
        o->SetDepth(int32(a[0]));
    } else if (key == "speed") {
        need(1);
        o->speed = int32(a[0]);
        // A platform's pose is worked out again after a new speed; other kinds just store it.
        if (p)
            p->UpdatePose();
    } else if (key == "course") {
        needPlatform();
        need(1);
        p->course = int32(a[0]);
    } else if (key == "side") {
        needPlatform();
        need(1);
        p->SetAlliance(int32(a[0]));
    } else if (key == "entity") {
        needPlatform();
        need(1);
        p->SetEntity(int32(a[0]));
    } else if (key == "points") {
        needPlatform();
        need(1);
        p->points = int32(a[0]);
    } else if (key == "prob") {
        needPlatform();
        need(1);
        p->probability = int32(a[0]);
    } else if (key == "isentity" || key == "keyplayer" || key == "emcon") {
        needPlatform();
        need(1);
        // Any number but 0 counts as 1, so the three flags hold 0 or 1 whatever the step says.
        const uint8_t v = int32(a[0]) != 0;
        (key == "isentity" ? p->isEntity : key == "keyplayer" ? p->keyPlayer : p->emissionControl) = v;
    } else if (key == "doctrine") {
        needPlatform();
        need(1);
        p->doctrineName = BoundName(a[0]);
    } else if (key == "driveable") {
        needPlatform();
        need(1);
        p->SetDriveable(int32(a[0]) != 0);
    } else if (key == "host") {
        needPlatform();
        need(1);
        // The hosts' aircraft counts follow the carried platform: the old host gives one up here,
        // the new one takes one on below. This reads p->host, so it has to come before SetHost
        // changes it.
        if (p->host)
            p->host->ChangeAircraftCount(p->entity, false);
        if (a[0] == "none") {
            p->SetHost(nullptr);
        } else {
            EditorPlatform* h = Platform(a[0]);
            if (h == p)
                throw StepError{"a platform cannot carry itself"};
            p->SetHost(h);
            h->ChangeAircraftCount(p->entity, true);
        }
    } else if (key == "leader") {
        needPlatform();
        need(1);
        // The platform leaves its old formation in each case: with none that is the whole step,
        // else it joins the new leader's afterwards.
        p->LeaveFormation();
        if (a[0] != "none")
            p->SetFormationLeader(Platform(a[0]));
        p->UpdatePose();
    } else if (key == "launch") {
        needPlatform();
        need(1);
        // Out-of-range modes are pulled in, not refused: 7 becomes 3 and -1 becomes 0. The second
        // value is used in modes 1 and 2 only, and without it the old number stays.
        p->launchMode = std::clamp(int32(a[0]), 0, 3);
        if (p->launchMode == 1 && a.size() > 1)
            p->maxAvailable = int32(a[1]);
        if (p->launchMode == 2 && a.size() > 1)
            p->launchTime = int32(a[1]);
    } else if (key == "aircraft") {
        needPlatform();
        need(2);
        const int32_t entity = int32(a[0]), count = int32(a[1]);
        if (count < 0 || count > AircraftEntry::kMaxCount)
            throw StepError{"aircraft count out of range"};
        AircraftAllotment* found = nullptr;
        // An entity has one allotment: if it is in the list already its count is replaced, else a
        // new entry is appended. So aircraft 12 2 followed by aircraft 12 5 leaves one entry with
        // 5.
        p->aircraft.Rewind();
        while (AircraftAllotment* x = p->aircraft.Next()) {
            if (x->entity == entity) {
                found = x;
                break;
            }
        }
        if (!found) {
            found = new AircraftAllotment;
            found->entity = entity;
            p->aircraft.Append(found);
        }
        found->count = count;
        // The old slots belong to the old count. Without a third value the allotment is left with
        // none, and PrintValue then prints no states for it.
        found->slots.clear();
        if (a.size() > 2) {
            std::vector<std::string> states = SplitWords(a[2], ',');
            // The states are given one for each aircraft: with a count of 2, 1,3 is right and 1 or
            // 1,2,3 is refused.
            if (static_cast<int32_t>(states.size()) != count)
                throw StepError{"one alert state per aircraft"};
            for (size_t i = 0; i < states.size(); ++i) {
                const int32_t s = int32(states[i]);
                if (s < 1 || s > 3)
                    throw StepError{"alert states are 1-3"};
                // The slot's first number is its place in the list, counted from 0.
                found->slots.push_back(AlertSlot{static_cast<int32_t>(i), s, 0});
            }
        }
    } else if (key == "startbox") {
        needPlatform();
        need(1);
        if (a[0] == "off") {
            p->ClearRandomStartBox();
        } else {
            need(2);
            double dc = 0, dr = 0;
            // The two values are distances from the platform in metres. Turned into cells and
            // added to its position they give a corner of the box, which is what SetRandomStartBox
            // takes; the platform should therefore be in its final place first.
            m_solution->MetresToCellOffset(Real(a[0]), Real(a[1]), &dc, &dr);
            p->SetRandomStartBox(p->GridX() + dc, p->GridY() + dr);
        }
    } else if (key == "target") {
        if (!t)
            throw StepError{"key target needs a platform or waypoint"};
        need(1);
        if (a[0] == "none") {
            // none clears the kind along with the target, so no second value is asked for.
            t->SetTacticTarget(nullptr, 0);
        } else {
            need(2);
            t->SetTacticTarget(Platform(a[0]), int32(a[1]));
        }
    } else if (key == "kind") {
        if (!t)
            throw StepError{"key kind needs a platform or waypoint"};
        need(1);
        t->targetKind = int32(a[0]);
    } else if (key == "duration") {
        if (!w)
            throw StepError{"key duration needs a waypoint"};
        need(1);
        w->duration = Real(a[0]);
    } else if (key == "name") {
        needPlatform();
        need(1);
        p->SetNameFromBase(a[0]);
    } else if (key == "dbname") {
        needPlatform();
        // Takes no value: the name is looked up again from the platform's own entity.
        p->SetNameFromDatabase(p->entity);
    } else if (key == "position") {
        size_t at = 0;
        double gx = 0, gy = 0;
        // The position is read whole before the object moves; need is not used, as the number of
        // words depends on how the position is written.
        Point(a, at, &gx, &gy);
        o->SetPosition(gx, gy);
    } else if (key == "colour" && o->GetKind() == kEditorTextLabel) {
        need(1);
        long colour = 0;
        if (!ParseColourWord(a[0], colour))
            throw StepError{"colours are 0xBBGGRR"};
        static_cast<EditorTextLabel*>(o)->colour = static_cast<uint32_t>(colour);
    } else if (key == "text" && o->GetKind() == kEditorTextLabel) {
        need(1);
        static_cast<EditorTextLabel*>(o)->SetText(UnescapeLineFeeds(a[0]).c_str());
    } else if (key == "latlong") {
        need(2);
        // A text that does not read as a position is no error: the step prints 1 or 0 for whether
        // it was taken.
        shown.push_back(o->SetLatLongText(a[0].c_str(), a[1].c_str()) ? "1" : "0");
    } else {
        throw StepError{"unknown key " + key};
    }
    m_document->modified = 1;
    PrintValue(o, key, shown);
}

// Reads or sets one field of the mission header. With just the key it prints the value; with a
// value it sets it first and then prints in the same form, so both uses end in the same line. An
// unknown key throws.
void Session::Header(const std::vector<std::string>& w)
{
    EditorDocument& d = *m_document;
    const std::string& key = w[1];
    const bool setting = w.size() > 2;
    auto int32 = [&](const std::string& word) {
        const long v = Integer(word);
        if (v < INT32_MIN || v > INT32_MAX)
            throw StepError{"out of range: " + word};
        return static_cast<int32_t>(v);
    };
    struct Number {
        const char* key;
        int32_t* value;
    };
    // The plain fields are rows of a key and the address of the document's own field, so one loop
    // reads and writes them all; a new number or text field is a new row. The addresses hold only
    // for this call's document.
    const Number numbers[] = {{"ownalliance", &d.ownAlliance}, {"difficulty", &d.difficulty}, {"month", &d.month},
                              {"seastate", &d.seaState},     {"bottomtype", &d.bottomType}, {"timeofday", &d.timeOfDay},
                              {"weather", &d.weather},       {"cloudheight", &d.cloudHeight}, {"ssp", &d.ssp}};
    struct Text {
        const char* key;
        TextBuffer* value;
    };
    const Text texts[] = {{"intel", &d.intelMessage}, {"description", &d.description}, {"tasking", &d.taskingMessage}, {"title", &d.missionTitle}};
    std::string value;
    for (const Number& k : numbers) {
        if (key != k.key)
            continue;
        if (setting) {
            *k.value = int32(w[2]);
            d.modified = 1;
        }
        // Printed from the field after any change, which makes the line serve reading and setting
        // alike.
        std::printf("header %s %d\n", key.c_str(), *k.value);
        return;
    }
    for (const Text& k : texts) {
        if (key != k.key)
            continue;
        if (setting) {
            k.value->Set(UnescapeLineFeeds(w[2]));
            d.modified = 1;
        }
        std::printf("header %s %s\n", key.c_str(), Quoted(std::string(k.value->View())).c_str());
        return;
    }
    if (key == "gridname" || key == "terrainname") {
        std::string& name = key == "gridname" ? d.gridName : d.terrainName;
        if (setting)
            name = w[2];
        std::printf("header %s %s\n", key.c_str(), Quoted(name).c_str());
    } else if (key == "password") {
        if (setting) {
            // The file keeps 19 characters and cannot hold a quote.
            if (w[2].size() > 19 || w[2].find('"') != std::string::npos)
                throw StepError{"a password is at most 19 characters, without a quote"};
            d.password = w[2];
            d.modified = 1;
        }
        // The password itself is not printed, only whether there is one.
        std::printf("header password %s\n", d.password.empty() ? "none" : "set");
    } else if (key == "campaign") {
        CampaignHeader(w);
    } else if (key == "peace") {
        if (w.size() < 3)
            throw StepError{"peace needs SIDE"};
        const int32_t side = int32(w[2]);
        if (side < 0 || side > 7)
            throw StepError{"sides at peace are 0-7"};
        if (w.size() > 3) {
            // The document stores war, the step speaks of peace, so the value is turned round:
            // peace 2 1 stores 0 for side 2. The print below turns it back.
            d.atWar[side] = int32(w[3]) != 0 ? 0 : 1;
            d.modified = 1;
        }
        std::printf("header peace %d %d\n", side, d.atWar[side] ? 0 : 1);
    } else if (key == "alliance") {
        if (w.size() < 4)
            throw StepError{"alliance needs \"NAME\" S,S,..."};
        auto* a = new ScenarioAlliance;
        CopyToField(a->name, w[2]);
        // The members are one word with commas: 0,2,5 adds sides 0, 2 and 5 in that order.
        for (const std::string& member : SplitWords(w[3], ',')) {
            const int32_t side = int32(member);
            if (side < 0 || side > 8) {
                delete a;
                throw StepError{"alliance members are sides 0-8"};
            }
            a->AddMember(side);
        }
        // Appended after all the members have been accepted, so a refused one leaves the
        // document's alliances as they were.
        d.alliances.Append(a);
        d.modified = 1;
        std::printf("header alliance %s %s\n", Quoted(w[2]).c_str(), w[3].c_str());
    } else {
        throw StepError{"unknown header key " + key};
    }
}

// Carries out one step and answers whether the step is known; failures are thrown as StepError.
// The chain tests the first word together with the least number of words, so a known word with too
// few falls through to the end like a foreign one. w must have at least one word, which main sees
// to.
bool Session::Run(const std::vector<std::string>& w)
{
    const std::string& s = w[0];
    const size_t n = w.size();
    if (s == "new" && n >= 2) {
        double lat = 0, lon = 0;
        if (!ParseLatLonPair(w[1], lat, lon))
            throw StepError{"not a position: " + w[1]};
        // January when the step names no month.
        const long month = n > 2 ? Integer(w[2]) : 1;
        if (month < 1 || month > 12)
            throw StepError{"month is 1-12"};
        LoadArea(lat, lon, static_cast<int32_t>(month));
    } else if (s == "add" && n >= 2 && w[1] == "platform" && n >= 5) {
        const long category = Integer(w[2]), entity = Integer(w[3]);
        // -1 is let through as an entity, although no negative category is; the upper bound keeps
        // the cast below from cutting the number.
        if (category < 0 || category > 15 || entity < -1 || entity > INT32_MAX)
            throw StepError{"category is 0-15"};
        size_t at = 4;
        double gx = 0, gy = 0;
        Point(w, at, &gx, &gy);
        // Speed and depth start from values that go with the category, so a new aircraft and a new
        // submarine need not begin alike.
        const NewPlatformValues start = NewPlatformStart(static_cast<int32_t>(category));
        auto* p = new EditorPlatform(m_map, gx, gy, static_cast<int32_t>(category), 0, 0, start.speed, start.depth);
        // The entity is set before the platform is shown and put in the list, so the added line
        // that Flush prints already has its name.
        p->SetEntity(static_cast<int32_t>(entity));
        Show(p);
        m_document->AddObject(p);
        m_document->modified = 1;
    } else if (s == "add" && n >= 4 && (w[1] == "waypoint" || w[1] == "transit")) {
        size_t at = 3;
        double gx = 0, gy = 0;
        if (w[1] == "transit") {
            EditorPlatform* p = Platform(w[2]);
            // Read before the old waypoints are cleared, so a bad position does not cost the
            // platform its route. A new transit replaces the old one; the steps do not add up.
            Point(w, at, &gx, &gy);
            p->ClearTransitWaypoints();
            p->CreateTransitWaypoints(gx, gy);
            Show(p);
        } else {
            EditorTacticArea* c = Carrier(w[2]);
            Point(w, at, &gx, &gy);
            auto* wp = new EditorWaypoint(m_map, gx, gy);
            c->AppendWaypoint(c, c->tacticWaypoints, wp);
            // The new waypoint goes on at the carrier's speed and depth; a set step can change
            // them afterwards.
            wp->speed = c->speed;
            wp->SetDepth(c->depth);
            m_document->AddObject(wp);
            // The graphics are made once the waypoint is in the carrier's list, so that they take
            // it in, and its visibility then follows the carrier's.
            c->CreateTacticGraphics();
            c->UpdateTacticGraphics();
            wp->SetVisibleAll(c->IsVisible(), 1);
        }
        m_document->modified = 1;
    } else if (s == "add" && n >= 3 && w[1] == "label") {
        size_t at = 2;
        double gx = 0, gy = 0;
        Point(w, at, &gx, &gy);
        auto* label = new EditorTextLabel(m_map, gx, gy, GetDefaultFont());
        // Whatever follows the position is the text. With no further word the label keeps the text
        // it was made with.
        if (at < n)
            label->SetText(w[at].c_str());
        m_document->AddObject(label);
        m_document->modified = 1;
    } else if (s == "add" && n >= 3 && w[1] == "line") {
        size_t at = 2;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        Point(w, at, &x1, &y1);
        Point(w, at, &x2, &y2);
        auto* line = new EditorMapLine(m_map, x1, y1);
        // The line is made at its first end and stretched to the second; it goes into the document
        // by AddMapLine, not AddObject.
        line->SetEndpoint(x2, y2);
        m_document->AddMapLine(line);
        m_document->modified = 1;
    } else if (s == "add" && n >= 3 && w[1] == "goal") {
        size_t at = 2;
        double gx = 0, gy = 0;
        Point(w, at, &gx, &gy);
        auto* goal = new EditorGoalMarker(m_map, gx, gy);
        goal->SetVisibleAll(1, 1);
        m_document->AddObject(goal);
        m_document->modified = 1;
    } else if (s == "add" && n >= 3 && w[1] == "corridor") {
        size_t at = 2;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        Point(w, at, &x1, &y1);
        Point(w, at, &x2, &y2);
        EditorAirCorridor* c = nullptr;
        // A word left after the two ends is the host. The platform then makes the corridor itself;
        // without one the corridor is made here and put in the document, so only that branch calls
        // AddObject.
        if (at < n) {
            c = Platform(w[at])->AddAirCorridor();
        } else {
            c = new EditorAirCorridor(m_map, x1, y1);
            m_document->AddObject(c);
        }
        // Both ways need the ends set: the corridor made here knows only its first point, and the
        // host's knows neither of the two given.
        c->SetEndpoints(x1, y1, x2, y2);
        c->SetVisibleAll(1, 1);
        m_document->modified = 1;
    } else if (s == "add" && n >= 4 && w[1] == "station") {
        EditorPlatform* host = Platform(w[2]);
        size_t at = 3;
        double gx = 0, gy = 0;
        Point(w, at, &gx, &gy);
        // The host is handed over at the making, so a station cannot be added without one, unlike
        // a corridor.
        auto* station = new EditorAirStation(m_map, host, gx, gy);
        station->SetVisibleAll(1, 1);
        m_document->AddObject(station);
        m_document->modified = 1;
    } else if ((s == "open" || s == "import") && n >= 2) {
        // Only open takes a password; a third word on import is ignored.
        if (s == "open" && n > 2)
            m_openPassword = w[2];
        Open(w[1], s == "import");
    } else if ((s == "save" || s == "write") && n >= 2) {
        if (s == "save") {
            // save checks the mission first, write does not. A failed check writes nothing but is
            // no error: the step counts as done and the run goes on. The object at fault is the
            // one the check left selected, 0 if there is none.
            if (!m_document->CheckBeforeSave()) {
                std::printf("check failed %d\n", m_document->selection ? m_document->selection->serial : 0);
                return true;
            }
            std::printf("check ok\n");
        }
        std::string path = w[1];
        m_document->WriteMission(path);
    } else if (s == "text") {
        PrintText(m_document->BuildMissionText(), "text");
    } else if (s == "header" && n >= 2) {
        Header(w);
    } else if (s == "headerread" && n >= 2) {
        if (!platform::ResolvePath(w[1]))
            throw StepError{"cannot open " + w[1]};
        // A reader of its own, so the file can be looked at without changing the document that is
        // being edited.
        MissionHeaderReader reader;
        reader.SetDatabase(&m_db);
        reader.Load(w[1].c_str(), false);
        int32_t entities = 0, goals = 0;
        reader.entities.Rewind();
        while (ScenarioEntity* e = reader.entities.Next()) {
            ++entities;
            // The name is a fixed array and may lack its closing zero, hence the bounded length.
            std::printf("hentity %d %d %s\n", e->hullId, e->entityRecord, Quoted(std::string(e->uniqueName, strnlen(e->uniqueName, sizeof e->uniqueName))).c_str());
        }
        reader.goals.Rewind();
        while (ScenarioGoal* g = reader.goals.Next()) {
            ++goals;
            std::printf("hgoal %d %s\n", g->id, Quoted(std::string(g->name, strnlen(g->name, sizeof g->name))).c_str());
        }
        std::printf("headerread entities %d goals %d\n", entities, goals);
    } else if (s == "answer" && n >= 2 && (w[1] == "yes" || w[1] == "no")) {
        // Only stored here; AnswerBox takes it at the next box. The step therefore comes before
        // the one that raises the box, and a second answer before then replaces the first.
        m_nextAnswer = w[1] == "yes" ? 1 : 0;
    } else if (s == "texts") {
        // Every text the editor asked for so far, as the catalog has it; none is a missing one.
        for (int32_t id : EditorTextsAsked()) {
            const char* text = GetText(id);
            if (text && *text)
                std::printf("text %d %s\n", id, Quoted(text).c_str());
            else
                std::printf("text %d missing\n", id);
        }
    } else if (s == "add" && n >= 3 && w[1] == "group") {
        auto* g = new EditorGroup();
        g->name = BoundName(w[2]);
        m_document->AddGroup(g);
        if (n > 3) {
            EditorGroup* parent = m_document->FindGroup(static_cast<int32_t>(Integer(w[3])));
            if (!parent)
                throw StepError{"no group " + w[3]};
            // The new group is linked below its parent before the line is printed, so the parent
            // id shown is the new one.
            parent->AddSubgroup(g);
        }
        std::printf("group %d %d %s -\n", g->id, g->parentId, Quoted(g->name).c_str());
    } else if (s == "tactic" && n >= 3) {
        EditorTacticArea* c = Carrier(w[1]);
        const long code = Integer(w[2]);
        if (code < 0 || code > 12)
            throw StepError{"tactic codes are 0-12"};
        // Whatever the old tactic had is cleared before the new code is stored; otherwise its
        // parts would stay under a code they do not belong to.
        c->ClearTactic();
        c->tacticCode = static_cast<int32_t>(code);
        if (n > 3) {
            size_t at = 3;
            double gx = 0, gy = 0;
            Point(w, at, &gx, &gy);
            // What the position means depends on the code: one more waypoint for 6, the place of a
            // pattern for the waypoint tactics, a corner of the box for the box tactics. For the
            // other codes it is read and not used.
            if (code == 6)
                c->AddTacticWaypoint(gx, gy);
            else if (IsWaypointTactic(static_cast<int32_t>(code)))
                c->CreatePatternWaypoints(c->tacticWaypoints, gx, gy, false);
            else if (IsBoxTactic(static_cast<int32_t>(code)))
                c->SetBoxFromGrid(gx, gy);
            c->SetTacticVisible(c->IsVisible());
        }
        c->UpdatePose();
        m_document->modified = 1;
        std::printf("value %d tactic %d\n", c->serial, c->tacticCode);
    } else if (s == "duplicate" && n >= 3) {
        EditorPlatform* source = Platform(w[1]);
        size_t at = 2;
        double gx = 0, gy = 0;
        Point(w, at, &gx, &gy);
        // Copied from the source platform but placed at the new position; the copy is a separate
        // object and appears in an added line under its own serial.
        auto* copy = new EditorPlatform(*source, m_map, gx, gy, false);
        Show(copy);
        m_document->AddObject(copy);
        m_document->modified = 1;
    } else if (s == "setgroup" && n >= 6) {
        EditorGroup* g = m_document->FindGroup(static_cast<int32_t>(Integer(w[1])));
        if (!g)
            throw StepError{"no group " + w[1]};
        g->firstValue = static_cast<int32_t>(Integer(w[2]));
        g->secondValue = static_cast<int32_t>(Integer(w[3]));
        g->thirdValue = static_cast<int32_t>(Integer(w[4]));
        g->ownerHullId = static_cast<int32_t>(Integer(w[5]));
    } else if (s == "groupline" && n >= 2) {
        EditorGroup* g = m_document->FindGroup(static_cast<int32_t>(Integer(w[1])));
        if (!g)
            throw StepError{"no group " + w[1]};
        std::string line;
        g->Write(line);
        // Printed as it was written, with no line feed added, unlike puts.
        std::fputs(line.c_str(), stdout);
    } else if (s == "set" && n >= 3) {
        // What follows the key goes on as the values, possibly none at all; Set checks how many
        // its key needs.
        Set(Object(w[1]), w[2], std::vector<std::string>(w.begin() + 3, w.end()));
    } else if (s == "get" && n >= 3) {
        PrintValue(Object(w[1]), w[2], {});
    } else if (s == "join" && n >= 3) {
        EditorMapObject* o = Object(w[1]);
        if (!m_document->FindGroup(static_cast<int32_t>(Integer(w[2]))))
            throw StepError{"no group " + w[2]};
        m_document->AddToGroup(static_cast<int32_t>(Integer(w[2])), o);
        m_document->modified = 1;
    } else if (s == "validate" && n >= 2) {
        // Gathered first and checked afterwards, so the walk through the document's list is over
        // before any object's Validate runs and may walk it itself.
        std::vector<EditorMapObject*> list;
        if (w[1] == "all") {
            m_document->objects.Rewind();
            while (EditorMapObject* o = m_document->objects.Next())
                list.push_back(o);
        } else {
            list.push_back(Object(w[1]));
        }
        for (EditorMapObject* o : list)
            std::printf("valid %d %d\n", o->serial, o->Validate() ? 1 : 0);
    } else if (s == "delete" && n >= 2) {
        EditorMapObject* o = Object(w[1]);
        if (m_editor) {
            // On the screen as its Delete: the question and the refusal of a route's last waypoint.
            m_editor->Map()->Select(o);
            m_editor->handleCommand(63000, 0);
        } else {
            // Without a screen there is no question: the object goes at once, and the change is
            // marked here.
            m_document->DeleteObject(o);
            m_document->modified = 1;
        }
    } else if (s == "block" && n >= 2) {
        EditorMapObject* o = Object(w[1]);
        std::string text;
        // The object writes the same kind of text it adds to a mission file; the step prints it
        // with its line count and leaves the document alone.
        o->WriteToMission(text);
        std::vector<std::string> lines = SplitLines(text);
        std::printf("block %d %d %zu\n", o->serial, o->GetKind(), lines.size());
        for (const std::string& line : lines)
            std::printf("%s\n", line.c_str());
    } else if (s == "recent") {
        if (n >= 3 && w[1] == "add")
            m_document->AddRecentFile(w[2], false);
        else if (n != 1)
            throw StepError{"recent takes add NAME"};
        // The names are printed after a possible add, so the step shows the list as it stands now.
        // recent alone only prints.
        const std::vector<std::string>& names = m_document->settings.recent;
        for (size_t i = 0; i < names.size(); ++i)
            std::printf("recent %zu %s\n", i, Quoted(names[i]).c_str());
        std::printf("fulloptions %d\n", m_document->settings.fullOptions ? 1 : 0);
    } else if (s == "list") {
        for (const std::string& line : DocumentListLines(*m_document, *m_map))
            std::printf("%s\n", line.c_str());
    } else {
        // Reached by words not known above and by known ones with too few words; both become
        // unknown steps unless a screen step or a family takes them.
        return ScreenStep(w);
    }
    return true;
}

} // namespace missionedit

using namespace missionedit;

// Reads the options and steps, finds the install, loads its texts and database, and runs the steps
// on the whole editor screen or on a bare map. A missing text catalog or database is only warned
// of; a missing install or display ends the program. The exit status is 0, 1 for a failed step or
// display, and 2 for wrong use.
int main(int argc, char** argv)
{
    std::string root, script;
    bool answerNo = false, screen = false;
    bool rgb565 = true;
    int first = 1;
    // Options end at the first word that does not begin with --, and the steps start there. An
    // option that lacks its value matches none of the tests for it and ends in Usage by its
    // dashes.
    for (; first < argc; ++first) {
        const std::string arg = argv[first];
        if (arg == "--root" && first + 1 < argc)
            root = argv[++first];
        else if (arg == "--script" && first + 1 < argc)
            script = argv[++first];
        else if (arg == "--no")
            answerNo = true;
        else if (arg == "--screen")
            screen = true;
        else if (arg == "--pixel" && first + 1 < argc && (!std::strcmp(argv[first + 1], "565") || !std::strcmp(argv[first + 1], "555")))
            rgb565 = std::strcmp(argv[++first], "565") == 0;
        else if (arg.rfind("--", 0) == 0)
            return Usage();
        else
            break;
    }
    // The script's steps are queued before those of the command line, so a script can prepare a
    // mission and the command line go on from there.
    std::deque<Step> steps;
    if (!script.empty()) {
        // Opened as binary, so a line may keep a carriage return at its end; SplitStepWords takes
        // that for a blank and drops it.
        std::ifstream in(script, std::ios::binary);
        if (!in)
            return std::fprintf(stderr, "missionedit: cannot read %s\n", platform::PrintableName(script).c_str()), 2;
        std::string line;
        while (std::getline(in, line)) {
            std::vector<std::string> words = SplitStepWords(line, true);
            // Blank lines and comment lines give no words. They must not reach the queue, because
            // the steps are told apart by their first word without a test for it.
            if (!words.empty())
                steps.push_back(words);
        }
    }
    for (int i = first; i < argc; ++i) {
        // One argument is one whole step, so a step of several words has to be quoted in the
        // shell. # is an ordinary character here, unlike in a script.
        std::vector<std::string> words = SplitStepWords(argv[i], false);
        if (!words.empty())
            steps.push_back(words);
    }
    if (std::getenv("VELMORA_DEBUG"))
        SetDebugOutput(true);
    if (!root.empty()) {
        std::error_code error;
        // With the error code given, a folder that cannot be read answers false and does not
        // throw.
        if (!std::filesystem::is_directory(root, error)) {
            std::fprintf(stderr, "missionedit: %s is not a folder\n", platform::PrintableName(root).c_str());
            return 2;
        }
        // Absolute, as the settings store's are: the world's terrain is opened by full path.
        MutableInstallFolders() = InstallFoldersUnder(std::filesystem::absolute(root, error).string());
    } else if (!ReadInstallPaths()) {
        std::fprintf(stderr, "missionedit: no install in the settings store (give --root DIR)\n");
        return 2;
    }
    // Read after the folders were set, by --root or from the settings store; the loading below
    // depends on them.
    const InstallFolders& folders = GetInstallFolders();
    LoadConfigFile();
    if (!LoadTextLibrary(platform::JoinPath(folders.root, "LexmoorE.dll").c_str()))
        std::fprintf(stderr, "missionedit: no text catalog in %s\n", folders.root.c_str());
    // The database and the station lists as the game loads them.
    GameDatabase db;
    if (g_config.DBKey[0] && !db.SetKey(g_config.DBKey))
        std::fprintf(stderr, "missionedit: the configured DBKey is not a key\n");
    // Does nothing on purpose of the call: what the database reports through it is not printed.
    db.SetErrorCallback([](int32_t, int32_t, const char*, int32_t, const char*, int32_t) {});
    if (!db.Load(folders.root.c_str()))
        std::fprintf(stderr, "missionedit: no database in %s\n", folders.root.c_str());
    // Open while the editor is: new ships take their class's aircraft from it (the screen opens it
    // itself when it loads).
    db.OpenShipbasedAircraft();
    LoadStationLists(folders.root, &db);

    ProbeScreen display;
    if (!display.Open(folders.graphics, "missionedit"))
        return 1;
    int status = 0;
    {
        // The block makes the window and session end before the display is closed and the texts
        // are freed below. Within it the session is declared after top, so it is destroyed first.
        BaseWindow top(nullptr, "top", 0, 0, 800, 600, 0);
        top.Show();
        Session session(db, answerNo, rgb565);
        session.dumpScreen = [&](const std::string& path) {
            // As the game's frames: a view drawn the first time blanks itself and asks for the next
            // frame, so two are drawn; the picture is read before the last flip, as the game's
            // screenshots are (the flip leaves the frame before it in the back buffer).
            bool written = false;
            // The lambda holds display and top by reference; both are declared before the session
            // that keeps it and so outlive it. The whole tree is marked for drawing in both
            // rounds, so the picture does not depend on what was drawn earlier.
            for (int frame = 0; frame < 2; ++frame) {
                display.Layer().LockScreen();
                top.InvalidateTree();
                top.Draw(1);
                display.Layer().UnlockScreen();
                if (frame == 1)
                    written = WriteScreenshot(display.Layer(), display.Layer().PixelMode(), 800, 600, path);
                display.Layer().Flip();
            }
            return written;
        };
        if (screen) {
            // The whole editor screen, as the game shows it, with the steps reaching its document.
            auto* editor = new MissionEditor(&top, 800, 600, session.ScreenServices());
            // The editor is made, added and shown before the session is attached to it, and the
            // steps run only after that, so each finds a complete screen.
            top.AddChild(editor);
            editor->Show();
            // Keys go to the screen shown, as the screen table gives it the focus.
            SetFocusWindow(editor);
            session.Attach(*editor);
            status = session.RunAll(std::move(steps));
            // Taken out of its parent before it is deleted, so top is not left with a pointer to
            // it.
            top.RemoveChild(editor);
            delete editor;
        } else {
            // Declared before the map because the map draws from the terrain and the terrain from
            // the solution; the map is deleted by hand below, before these two go at the end of
            // the block.
            SolutionManager solution(platform::JoinPath(folders.disc, "world"));
            SolutionChartTerrain terrain(solution);
            auto* map = new ChartWindow(&top, 700, kMapX, kMapY, kMapSize, kMapSize, nullptr, 0, nullptr, 0, 0, &terrain);
            map->Show();
            // The bare document is made here, on the map and solution above, with its settings
            // from the install's editor.ini.
            session.UseBareMap(solution, *map, platform::JoinPath(folders.root, "editor.ini"));
            status = session.RunAll(std::move(steps));
            // The document's objects live on the map: they go before it.
            session.DropDocument();
            top.RemoveChild(map);
            // The last step of the order: document, then the map's place in the window, then the
            // map itself.
            delete map;
        }
    }
    // Freed after the block, when no window or document is left that could still ask for a
    // definition or a text.
    FreeControllerDefinitions();
    display.Close();
    FreeTextLibrary();
    return status;
}
