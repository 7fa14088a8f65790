// The goal statement editor's rows, the text they build and the reading of a stored text back into rows.
#include "Velmora/editor/StatementEditor.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Velmora/goals/GoalExpression.h"
#include "Velmora/missions/MissionText.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/TextLookup.h"
#include "platform/Paths.h"

namespace {

constexpr int32_t kMissingKeyword = 0;
constexpr int32_t kAllValid = 1458;
constexpr int32_t kRemoveRowsQuestion = 919;
constexpr int32_t kRemoveRowsCaption = 1459;
constexpr int32_t kMissingConnective = 1603;
constexpr int32_t kMissingOperator = 1604;
constexpr int32_t kMissingTime = 1616;
constexpr int32_t kDoesNotCompile = 1751;

std::vector<StatementItem> ListFrom(const std::function<std::vector<StatementItem>()>& source)
{
    return source ? source() : std::vector<StatementItem>{};
}

bool IsNumberNode(const ScriptNode* node) { return node && node->Name() == "_CONSTANT_"; }

// Functions that take no operator: their rows never ask for one.
bool TakesOperator(int32_t f)
{
    // True for the four functions that are compared with a value, and also when no function is
    // chosen, so a row left without operator and function is told about both.
    return f == kGoalUserAction || f == kGoalPlatformDamage || f == kGoalUserOrder || f == kGoalTimeSinceGoalTriggered || f < 0;
}

std::string FormatWhole(const char* format, double value)
{
    char buffer[400]; // room for any double written whole
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// The time field holds days:hours:minutes up to 99:23:59; a stored time beyond (or not a time at all)
// shows at the nearer end instead of as a text the field would refuse.
std::string TimeFieldText(double seconds)
{
    // 99 days, 23 hours and 59 minutes come to 8639940 seconds. The test below is written as "not
    // greater than zero" so that a NaN, for which the comparison is false, also shows as zero
    // time.
    constexpr double kLongest = ((99.0 * 24 + 23) * 60 + 59) * 60;
    if (!(seconds > 0))
        return FormatDayHourMinute(0);
    return FormatDayHourMinute(seconds > kLongest ? kLongest : seconds);
}

} // namespace

std::string RowSelector::Text() const
{
    return chosen >= 0 && static_cast<size_t>(chosen) < entries.size() ? entries[static_cast<size_t>(chosen)] : std::string();
}

bool RowSelector::ChooseText(const std::string& text)
{
    // The match is exact, case included, and a text that is not among the entries clears the
    // earlier choice instead of keeping it.
    const auto it = std::find(entries.begin(), entries.end(), text);
    chosen = it == entries.end() ? -1 : static_cast<int32_t>(it - entries.begin());
    return chosen >= 0;
}

void RowObjectList::Fill(std::vector<StatementItem> list)
{
    items = std::move(list);
    chosen = -1;
    text.clear();
}

// The first item with that number wins and brings its text along. When there is none, the earlier
// choice and text stay, so a caller that wants a blank result has to fill the list first, as
// Configure does.
bool RowObjectList::ChooseData(int32_t data)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].data == data) {
            chosen = static_cast<int32_t>(i);
            text = items[i].text;
            return true;
        }
    return false;
}

// The text is kept even when no item carries it, so a typed number or an action name outside the
// list still reaches BuildLine through the text; only Data then falls back.
bool RowObjectList::ChooseText(const std::string& wanted)
{
    text = wanted;
    chosen = -1;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].text == wanted) {
            chosen = static_cast<int32_t>(i);
            return true;
        }
    return false;
}

int32_t RowObjectList::Data(int32_t fallback) const
{
    return chosen >= 0 && static_cast<size_t>(chosen) < items.size() ? items[static_cast<size_t>(chosen)].data : fallback;
}

ExpressionRow::ExpressionRow()
{
    negation.entries = {" ", "not"};
    open.entries = {" ", "("};
    // Both brackets are preset to entry 1 and disabled, so a new row is written as "( ... )"
    // without being asked for.
    open.chosen = 1;
    open.enabled = false;
    // Entries follow the function numbers, so the chosen position is itself the function that
    // Configure and BuildLine switch on; sorting or filtering the entries would break that.
    for (int32_t i = 0; i < GetGoalFunctionCount(); ++i)
        function.entries.emplace_back(GetGoalFunctionName(i));
    first.shown = false;
    op.entries = {"==", "!=", "<", ">"};
    close.entries = {" ", ")"};
    close.chosen = 1;
    close.enabled = false;
    connective.entries = {"then", "and", "or", "not"};
}

StatementRow::StatementRow()
{
    for (int32_t i = 0; i < GetGoalStatementCount(); ++i)
        statement.entries.emplace_back(GetGoalStatementName(i));
    statement.chosen = 0;
    statement.enabled = false;
}

StatementEditor::StatementEditor(StatementLists lists) : m_lists(std::move(lists))
{
    // The formats have to agree with the arguments passed to FormatText later: one string for the
    // compiler's error, one row number for each missing part.
    DeclareTextFormat(1751, "s");
    for (int32_t id = 1603; id <= 1616; ++id)
        DeclareTextFormat(id, "d");
    AddRow();
    AddStatementRow(GetGoalStatementName(0));
}

void StatementEditor::ClearRows()
{
    m_rows.clear();
    m_statements.clear();
}

void StatementEditor::ResetRows()
{
    for (ExpressionRow& row : m_rows) {
        row.function.entries.clear();
        row.function.chosen = -1;
        row.op.entries.clear();
        row.op.chosen = -1;
        row.connective.entries.clear();
        row.connective.chosen = -1;
        row.first.text.clear();
        row.second.text.clear();
        row.first.shown = false;
        row.middleShown = false;
        row.open.shown = row.close.shown = row.function.shown = row.op.shown = true;
        row.timeShown = false;
    }
}

void StatementEditor::AddRow()
{
    m_rows.emplace_back();
    Configure(m_rows.back(), false);
}

void StatementEditor::AddStatementRow(const std::string& name)
{
    m_statements.emplace_back();
    m_statements.back().statement.ChooseText(name);
}

// Sets which controls the row shows for its chosen function. With refill the object lists are
// loaded too, after both are emptied, so that a choice made for one function cannot carry over to
// another: a platform's hull id would otherwise pass for a goal id. AddRow passes false, which
// leaves the lists as they are.
void StatementEditor::Configure(ExpressionRow& row, bool refill)
{
    if (refill) {
        row.first.Fill({});
        row.second.Fill({});
    }
    row.middleShown = false;
    row.timeShown = false;
    const int32_t f = row.function.chosen;
    auto platforms = [&] { return ListFrom(m_lists.platforms); };
    auto goals = [&] { return m_lists.goals ? m_lists.goals("") : std::vector<StatementItem>{}; };
    switch (f) {
    case kGoalUserAction: {
        row.op.shown = true;
        row.first.shown = false;
        row.second.shown = true;
        row.second.typing = false;
        if (refill) {
            int count = 0;
            const UserActionName* names = GetUserActionNames(nullptr, &count);
            std::vector<StatementItem> list;
            for (int i = 0; i < count; ++i)
                list.push_back({names[i].name, names[i].code});
            // After sorting, an item's position says nothing about its action code, which stays in
            // data; BuildLine writes the name, not the code.
            std::sort(list.begin(), list.end(), [](const StatementItem& a, const StatementItem& b) { return a.text < b.text; });
            row.second.Fill(std::move(list));
        }
        break;
    }
    case kGoalCompletedGoal: {
        // In a campaign the first list holds the missions, and the second starts with the open
        // mission's goals until ChooseFirst replaces them with those of the mission picked.
        const bool campaign = m_lists.campaignMode && m_lists.campaignMode();
        row.op.shown = false;
        row.first.shown = campaign;
        row.second.shown = true;
        row.second.typing = false;
        if (refill) {
            if (campaign)
                row.first.Fill(ListFrom(m_lists.campaignMissions));
            row.second.Fill(goals());
        }
        break;
    }
    case kGoalPlatformDamage:
        row.op.shown = true;
        row.first.shown = row.second.shown = true;
        row.second.typing = true;
        if (refill)
            row.first.Fill(platforms());
        break;
    case kGoalCounterDetect:
    case kGoalAttack:
        row.op.shown = false;
        row.first.shown = row.second.shown = true;
        row.middle = "by";
        row.middleShown = true;
        if (refill) {
            row.first.Fill(f == kGoalAttack ? platforms() : ListFrom(m_lists.driveable));
            row.second.Fill(platforms());
        }
        break;
    case kGoalLaunchedSeals:
    case kGoalLaunchedDSRV:
    case kGoalLaunchedUUV:
        row.op.shown = row.first.shown = row.second.shown = false;
        break;
    case kGoalUserOrder:
        row.op.shown = true;
        row.first.shown = false;
        row.second.shown = true;
        row.second.typing = true;
        break;
    case kGoalDetect:
    case kGoalIsDetectionHeldNow:
        row.op.shown = row.first.shown = false;
        row.second.shown = true;
        if (refill)
            row.second.Fill(platforms());
        break;
    case kGoalTimeSinceGoalTriggered:
        row.op.shown = true;
        row.first.shown = true;
        row.second.shown = false;
        row.timeShown = true;
        row.open.shown = row.close.shown = true;
        if (refill)
            row.first.Fill(goals());
        break;
    // Also reached with no function chosen, so a bare row already shows its operator, second field
    // and brackets.
    default:
        row.op.shown = row.second.shown = true;
        row.open.shown = row.close.shown = true;
        break;
    }
    if (f != kGoalCounterDetect && f != kGoalAttack)
        row.middle.clear();
}

void StatementEditor::ChooseFunction(size_t row, int32_t index)
{
    if (row >= m_rows.size())
        return;
    m_rows[row].function.chosen = index >= 0 && index < kGoalFunctionCount ? index : -1;
    Configure(m_rows[row], true);
}

void StatementEditor::ChooseFirst(size_t index, int32_t item)
{
    if (index >= m_rows.size())
        return;
    ExpressionRow& row = m_rows[index];
    if (item < 0 || static_cast<size_t>(item) >= row.first.items.size())
        return;
    row.first.chosen = item;
    row.first.text = row.first.items[static_cast<size_t>(item)].text;
    // Another campaign mission's goals are the ones a completion row can name.
    if (row.function.chosen == kGoalCompletedGoal && m_lists.goals)
        row.second.Fill(m_lists.goals(row.first.text));
}

void StatementEditor::ChooseConnective(size_t index, int32_t choice)
{
    if (index >= m_rows.size())
        return;
    ExpressionRow& row = m_rows[index];
    row.connective.chosen = choice >= 0 && static_cast<size_t>(choice) < row.connective.entries.size() ? choice : -1;
    // "then" ends the condition, so the rows after it are removed once the author agrees, or
    // without a question when there is no ask callback. If the author declines, those rows stay
    // and "then" remains chosen.
    if (platform::EqualsNoCase(row.connective.Text(), "then")) {
        if (index + 1 < m_rows.size() && (!m_lists.ask || m_lists.ask(kRemoveRowsQuestion, kRemoveRowsCaption)))
            m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(index) + 1, m_rows.end());
    } else if (row.connective.chosen >= 0 && index + 1 == m_rows.size() && m_rows.size() < kMaxRows) {
        // Only the last row opens a new one: changing row 1 of 3 from "and" to "or" leaves three
        // rows.
        AddRow();
    }
}

void StatementEditor::Message(int32_t textId, int32_t row)
{
    StatementMessage m{textId, row, {}};
    char buffer[256] = "";
    if (textId == kMissingKeyword)
        std::snprintf(buffer, sizeof buffer, "Expression %d: missing Keyword!", row);
    else if (textId >= 1603 && textId <= 1616)
        FormatText(buffer, sizeof buffer, textId, "d", row);
    else if (const char* text = GetText(textId))
        std::snprintf(buffer, sizeof buffer, "%s", text);
    m.text = buffer;
    m_messages.push_back(std::move(m));
}

// Turns one row into a line of statement text and reports missing parts under the row's number,
// counted from 1. It goes on after a failure, so one build can list several gaps. A failure only
// ever clears m_valid, which BuildStatement sets before the first row.
std::string StatementEditor::BuildLine(const ExpressionRow& row, int32_t number)
{
    const int32_t f = row.function.chosen;
    double seconds = -1;
    bool valid = true;
    auto fail = [&](int32_t textId) {
        Message(textId, number);
        valid = false;
    };
    if (!row.time.empty())
        ParseDayHourMinute(row.time.c_str(), seconds);
    else if (f == kGoalTimeSinceGoalTriggered)
        fail(kMissingTime);
    std::string N = row.negation.Text(), O = row.open.Text(), F = row.function.Text(), P = row.op.Text();
    std::string second = row.second.text, C = row.close.Text(), J = row.connective.Text();
    if (F.empty())
        fail(kMissingKeyword);
    // The launch functions are written with nothing but their brackets and connective, so none of
    // the checks below is made for them.
    const bool launch = f == kGoalLaunchedSeals || f == kGoalLaunchedDSRV || f == kGoalLaunchedUUV;
    if (!launch) {
        if (P.empty() && TakesOperator(f))
            fail(kMissingOperator);
        // Text ids by function number, where 0 means the part is not asked for; both tables must
        // keep the order of those numbers. For function 2 an empty second part reports 1607 and an
        // empty first part 1608.
        static const int32_t secondText[kGoalFunctionCount] = {1605, 1606, 1607, 1609, 1611, 0, 0, 0, 1613, 1614, 0, 1614};
        static const int32_t firstText[kGoalFunctionCount] = {0, 0, 1608, 1610, 1612, 0, 0, 0, 0, 0, 1615, 0};
        if (f >= 0 && secondText[f] && second.empty())
            fail(secondText[f]);
        if (f >= 0 && firstText[f] && row.first.text.empty())
            fail(firstText[f]);
        if (J.empty())
            fail(kMissingConnective);
    }
    if (!valid)
        m_valid = false;
    // A placeholder holds the position of an empty part, because the line is written even when the
    // row is incomplete. ParseStatement knows the word and leaves a user action called "blank"
    // unchosen.
    if (second.empty())
        second = "blank";
    if (F.empty())
        F = "blank";
    if (P.empty())
        P = "blank";
    auto num = [](int32_t v) { return std::to_string(v); };
    std::string line;
    switch (f) {
    case kGoalUserAction:
        line = O + " " + F + " " + P + " ActionFromString \"" + second + "\" " + C + " " + J;
        break;
    case kGoalCompletedGoal: {
        // The mission index comes first and the goal id second, with -1 for the mission outside a
        // campaign. Goal 3 of the open mission gives "( CompletedGoal -1 3  ) then", and
        // ParseStatement reads the numbers back in the same order.
        const bool campaign = m_lists.campaignMode && m_lists.campaignMode();
        const std::string v = "CompletedGoal " + num(campaign ? row.first.Data(-1) : -1) + " " + num(row.second.Data(-1)) + " ";
        line = O + " " + v + " " + C + " " + J;
        break;
    }
    case kGoalPlatformDamage:
        line = O + " PlatformDamage  " + num(row.first.Data(0)) + " " + P + " " + second + " " + C + " " + J;
        break;
    case kGoalCounterDetect:
    case kGoalAttack:
        line = O + " " + F + "  " + num(row.first.Data(0)) + " " + num(row.second.Data(0)) + " " + C + " " + J;
        break;
    case kGoalLaunchedSeals:
    case kGoalLaunchedDSRV:
    case kGoalLaunchedUUV:
        line = O + " " + F + " " + C + " " + J;
        break;
    case kGoalUserOrder:
        line = O + " " + F + " " + P + " " + second + " " + C + " " + J;
        break;
    case kGoalDetect:
    case kGoalIsDetectionHeldNow:
        line = O + " " + F + " " + num(row.second.Data(-1)) + " " + C + " " + J;
        break;
    case kGoalTimeSinceGoalTriggered:
        // The time is written as whole seconds without an exponent: one day, two hours and thirty
        // minutes become 95400.
        line = O + " " + F + " " + num(row.first.Data(-1)) + " " + P + " " + FormatWhole("%.0f", seconds) + " " + C + " " + J;
        break;
    default:
        line = O + " " + F + " " + P + " " + second + " " + C + " " + J;
        break;
    }
    // The negation goes before the opening bracket, as in "not ( ... ) then"; ParseStatement
    // expects it there.
    if (!N.empty())
        line = N + " " + line;
    return line + "\n";
}

// Messages and flag are reset first, so both describe this build alone. The text is filled in even
// when the build fails, so a caller has to go by the returned value.
bool StatementEditor::BuildStatement(std::string& text)
{
    m_messages.clear();
    m_valid = true;
    std::string lines;
    for (size_t i = 0; i < m_rows.size(); ++i)
        lines += BuildLine(m_rows[i], static_cast<int32_t>(i + 1));
    // Several statements stand apart: back to back their names would run into one unknown word.
    std::string statements;
    for (const StatementRow& row : m_statements) {
        if (!statements.empty())
            statements += ' ';
        statements += row.statement.Text();
    }
    text = "IF " + lines + statements + " ENDIF";
    // The compiler sees only text whose rows reported nothing missing. Its error is formatted here
    // because Message can pass on a row number but not a string.
    if (m_valid) {
        GoalExpression compiler;
        const GoalCompileResult compiled = compiler.Compile("Statement", text.c_str());
        if (!compiled.script) {
            StatementMessage m{kDoesNotCompile, 0, {}};
            char buffer[256] = "";
            FormatText(buffer, sizeof buffer, kDoesNotCompile, "s", compiled.error.c_str());
            m.text = buffer;
            m_messages.push_back(std::move(m));
            m_valid = false;
        }
    }
    if (m_valid)
        Message(kAllValid, 0);
    return m_valid;
}

// Goes through the nodes in order and fills the last row: negation, bracket, function with its
// operands, closing bracket, connective. Each connective except "then" opens the next row while
// there is room. One row is added before anything is read, so there is a last row to fill from the
// first node on. Nodes that match nothing are passed over.
void StatementEditor::ParseStatement(const char* text)
{
    ClearRows();
    AddRow();
    if (!text || !*text) {
        AddStatementRow(GetGoalStatementName(0));
        return;
    }
    GoalExpression scratch;
    const Script* script = scratch.LoadScriptText("Statement", text, true);
    const size_t count = script->NodeCount();
    bool dropping = false;
    std::string previous;
    // Read-ahead never passes the last node.
    auto peek = [&](size_t i) -> const ScriptNode* { return i < count ? script->NodeAt(i) : nullptr; };
    for (size_t i = 0; i < count; ++i) {
        const ScriptNode* node = script->NodeAt(i);
        const std::string s = node->Name();
        const std::string before = previous;
        previous = s;
        // Tested before dropping, so the statement names that follow surplus rows are still taken.
        if (IsGoalStatementName(s.c_str())) {
            if (m_statements.size() < kMaxRows)
                AddStatementRow(s);
            continue;
        }
        if (dropping)
            continue;
        ExpressionRow& row = m_rows.back();
        // In ") and not (" the word before is "and", so the new row is negated. In ") not (" it is
        // the bracket, and the word goes on to the connective branch below.
        const bool notWord = platform::EqualsNoCase(s, "not");
        // A "not" right after a closing bracket joins two rows; anywhere else it negates the row it starts.
        if (notWord && before != ")") {
            row.negation.ChooseText("not");
            continue;
        }
        if (!notWord && s.find('(') != std::string::npos) {
            row.open.ChooseText(s);
            continue;
        }
        const int32_t f = [&] {
            for (int32_t k = 0; k < kGoalFunctionCount; ++k)
                if (s == GetGoalFunctionName(k))
                    return k;
            return -1;
        }();
        if (f >= 0) {
            row.function.chosen = f;
            Configure(row, true);
            // The operator stays hidden until one is found in the stored text; only a user action
            // row shows it regardless.
            if (f != kGoalUserAction)
                row.op.shown = false;
            auto takeOperator = [&] {
                const ScriptNode* n = peek(i + 1);
                if (n && IsGoalOperator(n->Name().c_str())) {
                    ++i;
                    row.op.ChooseText(n->Name());
                    row.op.shown = true;
                }
            };
            // A number names an item unless it is -1 (none); either way it is read.
            auto takeNumber = [&](double* value) {
                const ScriptNode* n = peek(i + 1);
                if (!IsNumberNode(n))
                    return false;
                ++i;
                *value = n->Value();
                return true;
            };
            // The range is tested before the cast, because converting a double that does not fit
            // int32_t is undefined. A number that no item carries leaves the list unchosen and its
            // text empty, as Configure has just refilled it.
            auto takeItem = [&](RowObjectList& list) {
                double v = 0;
                if (takeNumber(&v) && v != -1 && v >= INT32_MIN && v <= INT32_MAX)
                    list.ChooseData(static_cast<int32_t>(v));
            };
            double v = 0;
            switch (f) {
            case kGoalUserAction:
                takeOperator();
                if (const ScriptNode* n = peek(i + 1); n && n->Name() == "ActionFromString") {
                    ++i;
                    if (const ScriptNode* name = peek(i + 1)) {
                        ++i;
                        if (name->Name() != "blank")
                            row.second.ChooseText(name->Name());
                    }
                }
                break;
            case kGoalCompletedGoal:
                // The mission has to be read first because ChooseFirst refills the second list:
                // goal 3 must be looked up among that mission's goals. With -1, or outside a
                // campaign, where the first list is empty, the goals loaded by Configure stay.
                if (takeNumber(&v) && v != -1 && v >= INT32_MIN && v <= INT32_MAX) {
                    const int32_t data = static_cast<int32_t>(v);
                    for (size_t k = 0; k < row.first.items.size(); ++k)
                        if (row.first.items[k].data == data) {
                            ChooseFirst(m_rows.size() - 1, static_cast<int32_t>(k));
                            break;
                        }
                }
                takeItem(row.second);
                break;
            case kGoalDetect:
            case kGoalIsDetectionHeldNow:
                takeItem(row.second);
                break;
            case kGoalPlatformDamage:
                takeItem(row.first);
                takeOperator();
                if (takeNumber(&v))
                    row.second.ChooseText(FormatWhole("%.0f", v));
                break;
            case kGoalCounterDetect:
            case kGoalAttack:
                takeItem(row.first);
                takeItem(row.second);
                break;
            case kGoalUserOrder:
                takeOperator();
                if (takeNumber(&v))
                    row.second.ChooseText(FormatWhole("%.0f", v));
                break;
            case kGoalTimeSinceGoalTriggered:
                takeItem(row.first);
                takeOperator();
                if (takeNumber(&v))
                    row.time = TimeFieldText(v);
                break;
            default:
                break;
            }
            // Reading operands moved i on, so the word before the next node is the last one taken,
            // not the function's name.
            previous = script->NodeAt(i)->Name();
            continue;
        }
        // The branches from here take nodes that were not read along with a function, such as an
        // action name that stands without ActionFromString before it.
        if (IsGoalOperator(s.c_str())) {
            row.op.ChooseText(s);
            row.op.shown = true;
        } else if (row.function.chosen == kGoalUserAction && IsUserActionName(s.c_str(), nullptr)) {
            row.second.ChooseText(s);
        } else if (s.find(')') != std::string::npos) {
            row.close.ChooseText(s);
        } else if (IsGoalConnective(s.c_str())) {
            std::string lower = s;
            // The row's connectives are lower case and compared exactly, so "AND" would otherwise
            // be left unchosen.
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            row.connective.ChooseText(lower);
            if (!platform::EqualsNoCase(s, "then")) {
                if (m_rows.size() < kMaxRows) {
                    AddRow();
                } else {
                    DebugPrint("Statement: more than %zu expression rows, the rest is dropped\n", kMaxRows);
                    // From now on only statement names are read; the words of a surplus row would
                    // otherwise overwrite the last row kept.
                    dropping = true;
                }
            }
        }
    }
    scratch.ReleaseScript(script);
}
