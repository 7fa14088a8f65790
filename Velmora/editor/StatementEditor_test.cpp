/*
 * Drives the statement editor with made-up lists and without a screen. Rows are filled through the
 * calls the row controls would make, and the outcome is checked as built goal text, as message ids
 * with row numbers, or as a one-line picture of each row. One table of rows and expected texts
 * serves both directions: one test builds each text and compiles it, another reads it back and
 * expects the same rows. The remaining tests cover incomplete rows, stored texts that are damaged
 * or too long, the adding and dropping of rows by joining words, and what each function lets a row
 * offer.
 */
#include "Velmora/editor/StatementEditor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Velmora/goals/GoalExpression.h"

namespace {

// The lambdas from Lists() hold a pointer to this object, so a fixture has to be declared before
// its editor and stay where it is. They read campaign and answer at the moment of the call, which
// lets a test change the answer halfway through.
struct ListsFixture {
    bool campaign = false;
    std::vector<std::pair<int32_t, int32_t>> asked;
    bool answer = true;

    StatementLists Lists()
    {
        StatementLists lists;
        lists.platforms = [] { return std::vector<StatementItem>{{"K7V", 2}, {"Brenn", 3}}; };
        // One platform here against two in the full list, so the item count alone tells which list
        // a row was filled from.
        lists.driveable = [] { return std::vector<StatementItem>{{"K7V", 2}}; };
        lists.goals = [](const std::string& mission) {
            // Goal 7 exists only under this mission, so it can be chosen only after the editor has
            // asked for that mission's goals. Every other name, the empty one included, gives
            // goals 1 to 3.
            if (mission == "Second")
                return std::vector<StatementItem>{{"Land", 7}};
            return std::vector<StatementItem>{{"Sink", 1}, {"Find", 2}, {"Hold", 3}};
        };
        lists.campaignMissions = [] { return std::vector<StatementItem>{{"First", 0}, {"Second", 1}}; };
        lists.campaignMode = [this] { return campaign; };
        lists.ask = [this](int32_t text, int32_t caption) {
            // The question is noted before the answer goes back, so a refused question counts as
            // well.
            asked.emplace_back(text, caption);
            return answer;
        };
        return lists;
    }
};

// One row's choices as the user makes them: -1 / "" leave a field alone.
struct RowCase {
    // Passed to ChooseFunction as an index, so the kGoal constants have to agree with the order of
    // the function selector's entries.
    int32_t function;
    // The data of an item (a platform, goal or mission id), not its place in the list; the same
    // goes for second.
    int32_t first = -1;
    const char* op = "";
    int32_t second = -1;
    const char* typed = "";
    const char* time = "";
    const char* connective = "then";
    const char* negation = "";
};

// The order of the steps matters. The function comes first because it fills both lists, and the
// first object comes before the second because a chosen mission decides which goals the second
// list holds.
void FillRow(StatementEditor& editor, size_t index, const RowCase& c)
{
    editor.ChooseFunction(index, c.function);
    ExpressionRow& row = editor.Rows()[index];
    // ChooseFirst wants a place in the list, so the data is looked up: platform 3 is the second
    // entry of {2, 3}, which gives index 1.
    if (c.first >= 0)
        for (size_t k = 0; k < row.first.items.size(); ++k)
            if (row.first.items[k].data == c.first)
                editor.ChooseFirst(index, static_cast<int32_t>(k));
    if (*c.op)
        row.op.ChooseText(c.op);
    if (c.second >= 0)
        row.second.ChooseData(c.second);
    // Serves both kinds of second field: a number typed into the box, such as 50 for damage, and a
    // list entry picked by its words, such as UserOrderedDepth.
    if (*c.typed)
        row.second.ChooseText(c.typed);
    if (*c.time)
        row.time = c.time;
    if (*c.negation)
        row.negation.ChooseText(c.negation);
    // Last: a joining word may add a row, and the rows move.
    const std::vector<std::string> entries = row.connective.entries;
    // The loop goes on after ChooseConnective, when row may refer to storage the vector has given
    // up. From here on only the copied entries and the index are used. An empty connective matches
    // no entry and leaves the row as it was.
    for (size_t k = 0; k < entries.size(); ++k)
        if (entries[k] == c.connective)
            editor.ChooseConnective(index, static_cast<int32_t>(k));
}

// What a row shows, as one comparable text.
std::string Shown(const ExpressionRow& row)
{
    // Nine fields in the order negation, open, function, first, operator, second, time, close,
    // connective. The value -9 means no item is chosen, as no list here carries it, and "-" marks
    // a hidden operator or time. A Detect row on platform 2 reads "|(|Detect|-9|-|2=K7V|-|)|then".
    return row.negation.Text() + "|" + row.open.Text() + "|" + row.function.Text() + "|" + std::to_string(row.first.Data(-9)) + "|" +
           (row.op.shown ? row.op.Text() : "-") + "|" + std::to_string(row.second.Data(-9)) + "=" + row.second.text + "|" +
           (row.timeShown ? row.time : "-") + "|" + row.close.Text() + "|" + row.connective.Text();
}

// Expression rows come first and statement rows follow with a prefix, so a row of one kind can't
// pass for one of the other.
std::vector<std::string> AllShown(StatementEditor& editor)
{
    std::vector<std::string> shown;
    for (const ExpressionRow& row : editor.Rows())
        shown.push_back(Shown(row));
    for (const StatementRow& row : editor.StatementRows())
        shown.push_back("statement " + row.statement.Text());
    return shown;
}

struct BuildCase {
    const char* name;
    bool campaign;
    std::vector<RowCase> rows;
    const char* text;
};

// Built on the first call and shared by the building and the reading test, so a new entry is
// checked in both directions. Texts are compared to the character, doubled spaces included.
const std::vector<BuildCase>& BuildTable()
{
    // Two values need working out. The time "00:00:02" is days, hours and minutes, so it is
    // written as 2 * 60 = 120 seconds. CompletedGoal names its mission first: -1 outside a
    // campaign, the mission's index inside one.
    static const std::vector<BuildCase> table = {
        {"attack", false, {{kGoalAttack, 3, "", 2}}, "IF ( Attack  3 2 ) then\nGoalTriggered ENDIF"},
        {"time", false, {{kGoalTimeSinceGoalTriggered, 3, "<", -1, "", "00:00:02"}},
         "IF ( TimeSinceGoalTriggered 3 < 120 ) then\nGoalTriggered ENDIF"},
        {"useraction", false, {{kGoalUserAction, -1, "==", -1, "UserOrderedDepth"}},
         "IF ( UserAction == ActionFromString \"UserOrderedDepth\" ) then\nGoalTriggered ENDIF"},
        {"damage", false, {{kGoalPlatformDamage, 3, ">", -1, "50"}}, "IF ( PlatformDamage  3 > 50 ) then\nGoalTriggered ENDIF"},
        {"counterdetect", false, {{kGoalCounterDetect, 2, "", 3}}, "IF ( CounterDetect  2 3 ) then\nGoalTriggered ENDIF"},
        {"detect", false, {{kGoalDetect, -1, "", 2}}, "IF ( Detect 2 ) then\nGoalTriggered ENDIF"},
        {"held", false, {{kGoalIsDetectionHeldNow, -1, "", 2}}, "IF ( IsDetectionHeldNow 2 ) then\nGoalTriggered ENDIF"},
        {"seals", false, {{kGoalLaunchedSeals}}, "IF ( LaunchedSeals ) then\nGoalTriggered ENDIF"},
        {"order", false, {{kGoalUserOrder, -1, "==", -1, "1234"}}, "IF ( UserOrder == 1234 ) then\nGoalTriggered ENDIF"},
        {"completed", false, {{kGoalCompletedGoal, -1, "", 3}}, "IF ( CompletedGoal -1 3  ) then\nGoalTriggered ENDIF"},
        {"completed in campaign", true, {{kGoalCompletedGoal, 0, "", 3}}, "IF ( CompletedGoal 0 3  ) then\nGoalTriggered ENDIF"},
        {"other mission", true, {{kGoalCompletedGoal, 1, "", 7}}, "IF ( CompletedGoal 1 7  ) then\nGoalTriggered ENDIF"},
        {"negated", false, {{kGoalDetect, -1, "", 2, "", "", "then", "not"}}, "IF not ( Detect 2 ) then\nGoalTriggered ENDIF"},
        {"two rows", false, {{kGoalDetect, -1, "", 2, "", "", "and"}, {kGoalAttack, 3, "", 2}},
         "IF ( Detect 2 ) and\n( Attack  3 2 ) then\nGoalTriggered ENDIF"},
        {"not joins", false, {{kGoalDetect, -1, "", 2, "", "", "not"}, {kGoalDetect, -1, "", 3}},
         "IF ( Detect 2 ) not\n( Detect 3 ) then\nGoalTriggered ENDIF"},
        {"not joins a negated row", false, {{kGoalDetect, -1, "", 2, "", "", "or"}, {kGoalDetect, -1, "", 3, "", "", "then", "not"}},
         "IF ( Detect 2 ) or\nnot ( Detect 3 ) then\nGoalTriggered ENDIF"},
    };
    return table;
}

// Rows must be filled in order: a new editor has one row, and row i + 1 appears only when row i
// gets "and", "or" or "not". Each case's rows but the last therefore need a joining word.
void FillAll(StatementEditor& editor, const BuildCase& c)
{
    for (size_t i = 0; i < c.rows.size(); ++i)
        FillRow(editor, i, c.rows[i]);
}

TEST(StatementEditor, BuildsTheTextOfEachFunctionAndItCompiles)
{
    for (const BuildCase& c : BuildTable()) {
        SCOPED_TRACE(c.name);
        ListsFixture f;
        f.campaign = c.campaign;
        StatementEditor editor(f.Lists());
        FillAll(editor, c);
        std::string text;
        EXPECT_TRUE(editor.BuildStatement(text));
        EXPECT_EQ(text, c.text);
        ASSERT_FALSE(editor.Messages().empty());
        // 1458 is the message a valid statement ends with.
        EXPECT_EQ(editor.Messages().back().textId, 1458);
        // Compiled once more outside the editor, so the expected texts in the table are themselves
        // shown to be in the goal language.
        GoalExpression compiler;
        EXPECT_NE(compiler.Compile("t", text.c_str()).script, nullptr);
    }
}

// The second editor shares nothing with the first but the text, so whatever the text fails to
// carry shows up as a difference in the rows. Building again then shows that reading and writing
// settle at once.
TEST(StatementEditor, ReadingABuiltTextGivesTheSameRowsAndText)
{
    for (const BuildCase& c : BuildTable()) {
        SCOPED_TRACE(c.name);
        ListsFixture f;
        f.campaign = c.campaign;
        StatementEditor built(f.Lists());
        FillAll(built, c);
        std::string text;
        built.BuildStatement(text);
        StatementEditor read(f.Lists());
        read.ParseStatement(text.c_str());
        EXPECT_EQ(AllShown(read), AllShown(built));
        std::string again;
        EXPECT_TRUE(read.BuildStatement(again));
        EXPECT_EQ(again, text);
    }
}

TEST(StatementEditor, ANewEditorNamesWhatIsMissing)
{
    ListsFixture f;
    StatementEditor editor(f.Lists());
    std::string text;
    EXPECT_FALSE(editor.BuildStatement(text));
    // The text is written even when the result is false, with "blank" in place of each missing
    // part. No connective is chosen, so nothing stands between the last space and the line break.
    EXPECT_EQ(text, "IF ( blank blank blank ) \nGoalTriggered ENDIF");
    std::vector<std::pair<int32_t, int32_t>> messages;
    for (const StatementMessage& m : editor.Messages())
        messages.emplace_back(m.textId, m.row);
    // Order counts here, and row numbers start at 1. The list holds no compile message: the row's
    // own problems are all that is reported.
    EXPECT_EQ(messages, (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {1604, 1}, {1603, 1}}));
    EXPECT_EQ(editor.Messages()[0].text, "Expression 1: missing Keyword!");
}

TEST(StatementEditor, IncompleteRowsReportTheirRowNumber)
{
    struct Case {
        const char* name;
        RowCase row;
        // The expected message ids in order; one row can cause several. Empty means the row is
        // accepted, except for the "no time" case, which is settled further down.
        std::vector<int32_t> texts;
    } cases[] = {
        {"no target", {kGoalDetect}, {1614}},
        {"no attacker", {kGoalAttack, -1, "", 2}, {1612}},
        {"nothing to damage", {kGoalPlatformDamage, -1, ""}, {1604, 1607, 1608}},
        {"no time", {kGoalTimeSinceGoalTriggered, 3, "<", -1, "", "", "then"}, {}},
        {"no connective", {kGoalLaunchedUUV, -1, "", -1, "", "", ""}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListsFixture f;
        StatementEditor editor(f.Lists());
        // A complete first row pushes the faulty one to second place, so the check on row 2 would
        // catch a number that is fixed or counted from 0.
        FillRow(editor, 0, {kGoalDetect, -1, "", 2, "", "", "and"});
        FillRow(editor, 1, c.row);
        // A new row starts with the time "00:00:00", which counts as filled in. A missing time can
        // only be had by clearing the field by hand.
        if (std::string(c.name) == "no time")
            editor.Rows()[1].time.clear();
        std::string text;
        std::vector<int32_t> got;
        const bool valid = editor.BuildStatement(text);
        for (const StatementMessage& m : editor.Messages()) {
            // 1458 speaks for the whole statement, so its row number is left out of the check.
            if (m.textId != 1458) {
                EXPECT_EQ(m.row, 2);
            }
            got.push_back(m.textId);
        }
        std::vector<int32_t> want = c.texts;
        if (std::string(c.name) == "no time")
            want = {1616};
        // With no problem expected, the success message has to be the only one.
        if (want.empty())
            want = {1458};
        EXPECT_EQ(got, want);
        EXPECT_EQ(valid, want == std::vector<int32_t>{1458});
    }
}

// The row has all its parts, so nothing is reported against it; the word "deep" only fails when
// the finished text is compiled. That gives 1751 alone, and the text is still handed back.
TEST(StatementEditor, ATextTheGameCannotCompileIsNotValid)
{
    ListsFixture f;
    StatementEditor editor(f.Lists());
    FillRow(editor, 0, {kGoalUserOrder, -1, "==", -1, "deep"});
    std::string text;
    EXPECT_FALSE(editor.BuildStatement(text));
    EXPECT_EQ(text, "IF ( UserOrder == deep ) then\nGoalTriggered ENDIF");
    ASSERT_EQ(editor.Messages().size(), 1u);
    EXPECT_EQ(editor.Messages()[0].textId, 1751);
}

TEST(StatementEditor, ReadsStoredTextsIntoRows)
{
    struct Case {
        const char* text;
        // An empty text still gives one row and one statement row, so the panel has something to
        // show. After the unknown word Sunk the row stays without a function, and neither "then"
        // nor GoalTriggered is taken up.
        size_t rows;
        size_t statements;
        const char* firstRow;
    } cases[] = {
        {"", 1, 1, "|(||-9||-9=|-|)|"},
        {"IF ( Sunk 2 ) then GoalTriggered ENDIF", 1, 0, "|(||-9||-9=|-|)|"},
        {"IF ( Detect 2 ) then GoalTriggered GoalTriggered ENDIF", 1, 2, "|(|Detect|-9|-|2=K7V|-|)|then"},
        // An item that is no longer there is left unchosen.
        {"IF ( Detect 9 ) then GoalTriggered ENDIF", 1, 1, "|(|Detect|-9|-|-9=|-|)|then"},
        // Texts that end where a function still reads ahead.
        {"IF ( Detect", 1, 0, "|(|Detect|-9|-|-9=|-|)|"},
        {"IF ( Attack 2", 1, 0, "|(|Attack|2|-|-9=|-|)|"},
        {"IF ( UserAction ==", 1, 0, "|(|UserAction|-9|==|-9=|-|)|"},
        {"IF ( UserAction == ActionFromString", 1, 0, "|(|UserAction|-9|==|-9=|-|)|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ListsFixture f;
        StatementEditor editor(f.Lists());
        editor.ParseStatement(c.text);
        EXPECT_EQ(editor.Rows().size(), c.rows);
        EXPECT_EQ(editor.StatementRows().size(), c.statements);
        EXPECT_EQ(Shown(editor.Rows()[0]), c.firstRow);
    }
}

// The field shows days, hours and minutes, and its upper end is 99:23:59, which is 99 * 86400 + 23
// * 3600 + 59 * 60 = 8639940 seconds. One minute more makes 100 days and stays at that end, as
// does 1e300, which no integer type could hold. A negative time shows as zero.
TEST(StatementEditor, AStoredTimeShowsWithinTheTimeField)
{
    struct Case {
        const char* seconds;
        const char* shown;
    } cases[] = {
        {"120", "00:00:02"},
        {"8639940", "99:23:59"},
        {"8640000", "99:23:59"},
        {"1e300", "99:23:59"},
        {"-60", "00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        ListsFixture f;
        StatementEditor editor(f.Lists());
        const std::string text = std::string("IF ( TimeSinceGoalTriggered 3 > ") + c.seconds + " ) then GoalTriggered ENDIF";
        editor.ParseStatement(text.c_str());
        ASSERT_EQ(editor.Rows().size(), 1u);
        EXPECT_EQ(editor.Rows()[0].time, c.shown);
        EXPECT_TRUE(editor.Rows()[0].timeShown);
    }
}

// The space between the two statements matters: run together they would read as one word that the
// goal language doesn't have.
TEST(StatementEditor, TwoStatementsStandApartAndCompile)
{
    ListsFixture f;
    StatementEditor editor(f.Lists());
    editor.ParseStatement("IF ( Detect 2 ) then\nGoalTriggered GoalTriggered ENDIF");
    std::string text;
    EXPECT_TRUE(editor.BuildStatement(text));
    EXPECT_EQ(text, "IF ( Detect 2 ) then\nGoalTriggered GoalTriggered ENDIF");
}

// The text holds 201 conditions, 200 joined by "and" and a last one. Those past the limit are
// dropped, yet the statement behind them must still be found.
TEST(StatementEditor, ALongStoredTextKeepsAtMostSixtyFourRows)
{
    std::string text = "IF";
    for (int i = 0; i < 200; ++i)
        text += " ( Detect 2 ) and";
    text += " ( Detect 3 ) then GoalTriggered ENDIF";
    ListsFixture f;
    StatementEditor editor(f.Lists());
    editor.ParseStatement(text.c_str());
    EXPECT_EQ(editor.Rows().size(), StatementEditor::kMaxRows);
    EXPECT_EQ(editor.StatementRows().size(), 1u);
}

TEST(StatementEditor, ConnectivesAddAndRemoveRows)
{
    ListsFixture f;
    StatementEditor editor(f.Lists());
    FillRow(editor, 0, {kGoalDetect, -1, "", 2, "", "", "and"});
    ASSERT_EQ(editor.Rows().size(), 2u);
    FillRow(editor, 1, {kGoalDetect, -1, "", 3, "", "", "or"});
    ASSERT_EQ(editor.Rows().size(), 3u);
    // Changing row 1 to another joining word keeps the rows.
    editor.ChooseConnective(0, 2);
    EXPECT_EQ(editor.Rows().size(), 3u);
    EXPECT_TRUE(f.asked.empty());

    // Choosing "then" on row 1 would drop the two rows behind it, so the user is asked first. No
    // keeps all three rows; Yes leaves one, and the statement row is untouched.
    f.answer = false;
    editor.ChooseConnective(0, 0);
    EXPECT_EQ(editor.Rows().size(), 3u);
    f.answer = true;
    editor.ChooseConnective(0, 0);
    EXPECT_EQ(editor.Rows().size(), 1u);
    EXPECT_EQ(editor.StatementRows().size(), 1u);
    EXPECT_EQ(f.asked, (std::vector<std::pair<int32_t, int32_t>>{{919, 1459}, {919, 1459}}));
    // "then" on the last row asks nothing.
    editor.ChooseConnective(0, 0);
    EXPECT_EQ(f.asked.size(), 2u);
}

TEST(StatementEditor, TheFunctionDecidesWhatTheRowOffers)
{
    // The item counts show the source of each list: 1 is the driveable platforms, 2 all platforms,
    // 3 the goals of the edited mission. The 121 user actions come from none of the fixture's
    // lists.
    struct Case {
        int32_t function;
        bool op, first, second, time, typing;
        size_t firstItems, secondItems;
        const char* middle;
    } cases[] = {
        {kGoalUserAction, true, false, true, false, false, 0, 121, ""},
        {kGoalCompletedGoal, false, false, true, false, false, 0, 3, ""},
        {kGoalPlatformDamage, true, true, true, false, true, 2, 0, ""},
        {kGoalCounterDetect, false, true, true, false, false, 1, 2, "by"},
        {kGoalAttack, false, true, true, false, false, 2, 2, "by"},
        {kGoalLaunchedDSRV, false, false, false, false, false, 0, 0, ""},
        {kGoalUserOrder, true, false, true, false, true, 0, 0, ""},
        {kGoalDetect, false, false, true, false, false, 0, 2, ""},
        {kGoalTimeSinceGoalTriggered, true, true, false, true, false, 3, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        ListsFixture f;
        StatementEditor editor(f.Lists());
        editor.ChooseFunction(0, c.function);
        const ExpressionRow& row = editor.Rows()[0];
        EXPECT_EQ(row.op.shown, c.op);
        EXPECT_EQ(row.first.shown, c.first);
        EXPECT_EQ(row.second.shown, c.second);
        EXPECT_EQ(row.timeShown, c.time);
        EXPECT_EQ(row.first.items.size(), c.firstItems);
        EXPECT_EQ(row.second.items.size(), c.secondItems);
        EXPECT_EQ(row.middle, c.middle);
        // Whether the box takes typing only matters while it is shown, so hidden ones aren't
        // compared.
        if (c.second) {
            EXPECT_EQ(row.second.typing, c.typing);
        }
    }
}

} // namespace
