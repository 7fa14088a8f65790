// The goal statement editor's steps: rows read from a text or chosen as the user chooses them, and
// the text they build, over the lists of the document being edited.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Velmora/editor/EditorGoalMarker.h"
#include "Velmora/editor/GoalPanel.h"
#include "Velmora/editor/SidePanelSet.h"
#include "Velmora/editor/StatementDocumentLists.h"
#include "Velmora/editor/StatementEditor.h"
#include "Velmora/frontend/Campaign.h"
#include "Velmora/frontend/FileList.h"
#include "platform/Paths.h"
#include "tools/missionedit/Session.h"
#include "tools/missionedit/StepWords.h"

namespace missionedit {

namespace {

// A field as the rows line prints it: '-' for an empty or concealed one.
std::string RowField(const std::string& text, bool shown = true)
{
    if (!shown || text.empty() || text == " ")
        return "-";
    return text;
}

// A chosen item prints as its data, typed text as = and the text in quotes, so the two cannot be
// mixed up in the rows line. A concealed list, or one with neither, prints -.
std::string ListField(const RowObjectList& list)
{
    if (!list.shown)
        return "-";
    if (list.chosen >= 0)
        return std::to_string(list.Data(0));
    if (list.text.empty())
        return "-";
    std::string typed = "=";
    typed += Quoted(list.text);
    return typed;
}

// The counts of expression rows and statement rows come first, then a line for each. Expression
// rows are numbered from 1, as the set step takes them.
void PrintRows(StatementEditor& editor)
{
    std::printf("rows %zu %zu\n", editor.Rows().size(), editor.StatementRows().size());
    size_t i = 0;
    for (const ExpressionRow& r : editor.Rows()) {
        // Entry 0 of the negation has its own word, since RowField would print a single space as -
        // and so hide the difference between the blank entry and no choice at all.
        const std::string neg = r.negation.chosen == 0 ? "blank" : RowField(r.negation.Text());
        std::printf("row %zu %s %s %s %s %s %s %s %s %s\n", ++i, neg.c_str(), RowField(r.open.Text(), r.open.shown).c_str(),
                    RowField(r.function.Text()).c_str(), ListField(r.first).c_str(), RowField(r.op.Text(), r.op.shown).c_str(),
                    ListField(r.second).c_str(), RowField(r.time, r.timeShown).c_str(), RowField(r.close.Text(), r.close.shown).c_str(),
                    RowField(r.connective.Text()).c_str());
    }
    for (const StatementRow& s : editor.StatementRows())
        std::printf("srow %s\n", s.statement.Text().c_str());
}

// An exact match, the first one if entries repeat. A text that is not there throws, so callers can
// use the index as it comes.
int32_t EntryIndex(const RowSelector& selector, const std::string& text)
{
    for (size_t k = 0; k < selector.entries.size(); ++k)
        if (selector.entries[k] == text)
            return static_cast<int32_t>(k);
    throw StepError{"no entry " + text};
}

} // namespace

// Picks the editor the stmt steps work on: the goal panel's while its script page is shown, else
// one of the session's own, made at the first use and kept, so that rows entered by one step are
// there for the next.
StatementEditor& Session::Statement()
{
    if (!m_document)
        throw StepError{"no document"};
    // The goal panel's own while its script page shows it.
    if (SidePanelSet* panels = m_editor ? m_editor->Panels() : nullptr)
        if (auto* goals = dynamic_cast<GoalPanel*>(panels->Panel(SidePanelSet::kGoal)); goals && goals->StatementShown())
            return goals->Statement();
    if (!m_statement) {
        // The document of the moment: a step may have opened another since the editor was made.
        StatementLists lists = DocumentStatementLists([this] { return m_document; }, ScenarioListFolder());
        // The editor's questions go out as the document's message boxes, where an answer step or
        // the run's default settles them. 1 counts as yes; with no document the answer is no.
        lists.ask = [this](int32_t text, int32_t caption) { return m_document && m_document->ShowMessage(text, caption, kEditorIconQuestion) == 1; };
        m_statement = std::make_unique<StatementEditor>(std::move(lists));
    }
    return *m_statement;
}

// Two words only print the campaign fields, a third word none clears them, and FILE INDEX sets
// them. The line is printed from the document after the change, so it shows what was stored.
void Session::CampaignHeader(const Step& w)
{
    EditorDocument& d = *m_document;
    if (w.size() == 3 && w[2] == "none") {
        d.SetCampaign("", -1);
    } else if (w.size() == 4) {
        Campaign campaign;
        // The name must be bare, since the file is looked for in the scenario folder alone; the
        // campaign is read here to check the index against its missions.
        if (!platform::IsBareName(w[2]) || !campaign.Read(platform::JoinPath(ScenarioListFolder(), w[2])))
            throw StepError{"no campaign " + w[2] + " in the scenario folder"};
        const long index = Integer(w[3]);
        // The index counts from 0: a campaign of 3 missions takes 0 to 2. The sign is tested
        // first, as the cast would turn -1 into a huge number.
        if (index < 0 || static_cast<size_t>(index) >= campaign.scenarios.size())
            throw StepError{"the campaign has no mission " + w[3]};
        d.SetCampaign(w[2], static_cast<int32_t>(index));
    } else if (w.size() != 2) {
        throw StepError{"header campaign [FILE INDEX|none]"};
    }
    std::printf("header campaign %d %s %d\n", d.campaign ? 1 : 0, Quoted(d.campaignFile).c_str(), d.campaignMission);
}

// Takes script, which prints a goal's stored script, and stmt, which works on the editor that
// Statement() picks. Another first word, or script with a different number of words, answers false
// and leaves the step to the next family.
bool Session::StatementStep(const Step& w)
{
    if (!w.empty() && w[0] == "script" && w.size() == 2) {
        auto* goal = dynamic_cast<EditorGoalMarker*>(Object(w[1]));
        if (!goal)
            throw StepError{w[1] + " is no goal"};
        // A goal without a script text counts as 0 lines.
        const std::vector<std::string> lines =
            goal->goal.expression.Text() ? SplitLines(std::string(goal->goal.expression.View())) : std::vector<std::string>{};
        std::printf("script %s %d %d %zu\n", w[1].c_str(), goal->usesScript, goal->scriptChecked, lines.size());
        for (const std::string& line : lines)
            std::printf("%s\n", line.c_str());
        return true;
    }
    if (w.empty() || w[0] != "stmt")
        return false;
    const std::string what = w.size() > 1 ? w[1] : "";
    StatementEditor& editor = Statement();
    if (what == "new") {
        editor.ParseStatement("");
        PrintRows(editor);
    } else if (what == "parse" && w.size() == 3) {
        // A step's words cannot hold a double quote: ' stands for one, as names print it.
        std::string text = UnescapeLineFeeds(w[2]);
        std::replace(text.begin(), text.end(), '\'', '"');
        editor.ParseStatement(text.c_str());
        PrintRows(editor);
    } else if (what == "rows") {
        PrintRows(editor);
    } else if (what == "build") {
        std::string text;
        // The text is printed whatever the answer, with the answer as a flag before it and the
        // editor's messages, by text id and row, after it.
        const bool valid = editor.BuildStatement(text);
        const std::vector<std::string> lines = SplitLines(text);
        std::printf("statement %d %zu\n", valid ? 1 : 0, lines.size());
        for (const std::string& line : lines)
            std::printf("%s\n", line.c_str());
        for (const StatementMessage& m : editor.Messages())
            std::printf("stmtmsg %d %d\n", m.textId, m.row);
    } else if (what == "set" && w.size() == 5) {
        const long number = Integer(w[2]);
        if (number < 1 || static_cast<size_t>(number) > editor.Rows().size())
            throw StepError{"no expression row " + w[2]};
        // The step counts rows from 1, the editor from 0: row 1 is index 0.
        const size_t index = static_cast<size_t>(number - 1);
        ExpressionRow& row = editor.Rows()[index];
        const std::string& field = w[3];
        const std::string& value = w[4];
        // An item by its data when the word is a number, else by its text.
        auto choose = [&](RowObjectList& list, bool first) {
            long data = 0;
            int32_t item = -1;
            if (!value.empty() && value[0] == '=') {
                if (!list.typing)
                    throw StepError{"typing is off in that list"};
                list.ChooseText(value.substr(1));
                return;
            }
            // A word that reads as a whole number is matched against the items' data alone: 12
            // finds the item with data 12, not one whose text is 12. The loop ends at the first
            // match.
            for (size_t k = 0; k < list.items.size() && item < 0; ++k)
                if (ParseWholeNumber(value, data) ? list.items[k].data == data : list.items[k].text == value)
                    item = static_cast<int32_t>(k);
            if (item < 0)
                throw StepError{"no item " + value};
            // The first list's choice goes through the editor; the second's is set here, with its
            // text kept in step with the index.
            if (first) {
                editor.ChooseFirst(index, item);
            } else {
                list.chosen = item;
                list.text = list.items[static_cast<size_t>(item)].text;
            }
        };
        if (field == "neg") {
            // - takes the choice away (-1), and blank stands for the entry that is a single space.
            row.negation.chosen = value == "-" ? -1 : EntryIndex(row.negation, value == "blank" ? " " : value);
        } else if (field == "func") {
            editor.ChooseFunction(index, value == "-" ? -1 : EntryIndex(row.function, value));
        } else if (field == "first") {
            choose(row.first, true);
        } else if (field == "second") {
            choose(row.second, false);
        } else if (field == "op") {
            row.op.chosen = value == "-" ? -1 : EntryIndex(row.op, value);
        } else if (field == "time") {
            row.time = value;
        } else if (field == "conn") {
            editor.ChooseConnective(index, value == "-" ? -1 : EntryIndex(row.connective, value));
        } else {
            throw StepError{"no row field " + field};
        }
    } else {
        throw StepError{"stmt new|parse TEXT|set ROW FIELD VALUE|rows|build"};
    }
    // The goal panel's rows on screen show what the step made of them.
    if (SidePanelSet* panels = m_editor ? m_editor->Panels() : nullptr)
        if (auto* goals = dynamic_cast<GoalPanel*>(panels->Panel(SidePanelSet::kGoal)); goals && &goals->Statement() == &editor)
            goals->StatementChanged();
    return true;
}

} // namespace missionedit
