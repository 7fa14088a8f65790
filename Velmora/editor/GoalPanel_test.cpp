// The goal panel: names and file names it refuses to store, and times it shows within the field's range.
#include "Velmora/editor/GoalPanel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Pravel/EditBox.h"
#include "Pravel/Scroller.h"
#include "Velmora/editor/StatementControls.h"
#include "Velmora/editor/EditorPanelTesting.h"

namespace {

// Drives a goal panel with one selected goal and compares what its boxes show with what it stores.
// The fixture puts a goal with a known name and audio file into the document, selects it, and only
// then builds the panel and shows the goal. The tests change either the goal's fields or the text
// of a box, call Show or Apply, and read the other side back. The panel works on the document and
// parent window of the base fixture, so it is made after them and released before them.
class GoalPanelTest : public EditorPanelTest {
protected:
    void SetUp() override
    {
        EditorPanelTest::SetUp();
        // Text 1750 is the message a refused name brings up; the first test looks for its number
        // in boxes.
        Texts("562 \"Page %d of %d\"\n1750 \"No quotes\"\n");
        goal = new EditorGoalMarker(view.get(), 35, 35);
        std::strcpy(goal->goal.name, "Keep");
        std::strcpy(goal->goal.audio, "old.wav");
        document->AddObject(goal);
        document->selection = goal;
        goals = std::make_unique<GoalPanel>(panel.get(), *document, nullptr);
        goals->Show(goal);
    }
    void TearDown() override
    {
        goals.reset();
        EditorPanelTest::TearDown();
    }
    // The first box with that id among the panel's windows.
    EditBox* Box(int32_t id)
    {
        // The cast skips children that are not edit boxes before the id is compared. The tests use
        // the result without a check, so the box asked for must be on the page shown.
        for (size_t i = 0; i < panel->children.Count(); ++i)
            if (auto* box = dynamic_cast<EditBox*>(panel->children.At(i)); box && box->id == id)
                return box;
        return nullptr;
    }
    EditorGoalMarker* goal = nullptr;
    std::unique_ptr<GoalPanel> goals;
};

TEST_F(GoalPanelTest, ANameWithAQuoteOrALineBreakIsRefusedAndTheOldOneKept)
{
    const struct {
        const char* typed;
        const char* kept;
        bool refused;
    } cases[] = {
        {"Say \"hi\"", "Keep", true},
        {"two\nlines", "Keep", true},
        {"Hold the strait", "Hold the strait", false},
    };
    for (const auto& c : cases) {
        boxes.clear();
        // The accepted case overwrites the name, so each case starts again from the one a refusal
        // must keep.
        std::strcpy(goal->goal.name, "Keep");
        Box(GoalPanel::kName)->SetText(c.typed);
        goals->Apply(goal);
        EXPECT_STREQ(goal->goal.name, c.kept) << c.typed;
        EXPECT_EQ(boxes, c.refused ? std::vector<int32_t>{1750} : std::vector<int32_t>{}) << c.typed;
    }
}

TEST_F(GoalPanelTest, ATargetTheListsCannotShowSurvivesTheSelectionMovingOn)
{
    // Entity 130 supplies a country and class that the database really has, so the cases with a
    // database hold values its lists can offer.
    const int32_t country = GetEntityCountryIndex(db, 130), classIndex = GetEntityClassIndex(db, 130);
    ASSERT_GE(country, 0);
    ASSERT_GE(classIndex, 0);
    const struct {
        bool database;
        int32_t side, country, classRecord, ship;
    } cases[] = {
        {false, 3, 1, 2, -1},                   // no database: the choosers list nothing
        {false, -1, 4, -1, 130},
        {true, 2, country, classIndex, 130},    // what the lists show is what was stored
        {true, -1, country, -1, -1},
    };
    for (const auto& c : cases) {
        EditorServices services = document->Services();
        if (!c.database)
            services.database = nullptr;
        // The panel was built on the old document, so it goes before that document is replaced.
        // The goal is made anew for the same reason.
        goals.reset();
        document = std::make_unique<EditorDocument>(view.get(), services);
        goal = new EditorGoalMarker(view.get(), 35, 35);
        goal->goal.goalType = 0;
        goal->goal.side = c.side;
        goal->goal.country = c.country;
        goal->goal.classRecord = c.classRecord;
        goal->goal.ship = c.ship;
        document->AddObject(goal);
        document->selection = goal;
        goals = std::make_unique<GoalPanel>(panel.get(), *document, nullptr);
        // Shown, then applied as the selection moves on.
        goals->Show(goal);
        // Nothing is chosen between Show and Apply, so a chooser without a matching entry must not
        // overwrite the stored value: in the first case side 3, country 1 and class 2 must come
        // back.
        goals->Apply(goal);
        EXPECT_EQ(goal->goal.side, c.side) << c.database << " " << c.country;
        EXPECT_EQ(goal->goal.country, c.country) << c.database << " " << c.country;
        EXPECT_EQ(goal->goal.classRecord, c.classRecord) << c.database << " " << c.country;
        EXPECT_EQ(goal->goal.ship, c.ship) << c.database << " " << c.country;
    }
}

TEST_F(GoalPanelTest, AudioThatIsNotABareNameIsShownRefusedAndNotStored)
{
    const struct {
        const char* typed;
        const char* stored;
        uint32_t colour;
    } cases[] = {
        {"../voices/x.wav", "old.wav", GoalPanel::kRefusedColour},
        {"/tmp/x.wav", "old.wav", GoalPanel::kRefusedColour},
        {"voices/x.wav", "old.wav", GoalPanel::kRefusedColour},
        {"..", "old.wav", GoalPanel::kRefusedColour},
        {"station.wav", "station.wav", 0xFFFFFF},
        {"", "", 0xFFFFFF},
    };
    for (const auto& c : cases) {
        // Reset so that each result comes from its own case: empty text must clear old.wav, a
        // refused path must leave it.
        std::strcpy(goal->goal.audio, "old.wav");
        std::strcpy(goal->goal.returnAudio, "old.wav");
        Box(GoalPanel::kAudio)->SetText(c.typed);
        Box(GoalPanel::kReturnAudio)->SetText(c.typed);
        goals->Apply(goal);
        EXPECT_STREQ(goal->goal.audio, c.stored) << c.typed;
        EXPECT_STREQ(goal->goal.returnAudio, c.stored) << c.typed;
        // Four refused names come before station.wav, so white there also shows that an accepted
        // name takes the refused colour off again.
        EXPECT_EQ(Box(GoalPanel::kAudio)->textColour, c.colour) << c.typed;
        EXPECT_EQ(Box(GoalPanel::kReturnAudio)->textColour, c.colour) << c.typed;
    }
}

TEST_F(GoalPanelTest, TimesOutsideTheFieldsRangeShowAsItsNearestEndAndApplyBackWithinIt)
{
    // The field reads days, hours and minutes: 120 seconds is two minutes, 00:00:02, and the top,
    // 99:23:59, is 143999 minutes or 8639940 seconds. NaN compares false with both ends, so a
    // plain clamp would let it through; here it has to show as zero.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const struct {
        double seconds;
        const char* shown;
    } cases[] = {
        {-5, "00:00:00"}, {nan, "00:00:00"}, {-inf, "00:00:00"}, {inf, "99:23:59"}, {1e12, "99:23:59"}, {120, "00:00:02"},
    };
    for (const auto& c : cases) {
        goal->goal.startTime = c.seconds;
        goal->goal.endTime = c.seconds;
        // The times are set behind the panel, so it is hidden and shown again to take them from
        // the goal.
        goals->Hide();
        goals->Show(goal);
        EXPECT_EQ(Box(GoalPanel::kStart)->GetText(), c.shown) << c.seconds;
        EXPECT_EQ(Box(GoalPanel::kEnd)->GetText(), c.shown) << c.seconds;
        goals->Apply(goal);
        EXPECT_TRUE(std::isfinite(goal->goal.startTime) && goal->goal.startTime >= 0) << c.seconds;
        // Both times went in equal, so this carries the range check on the start over to the end.
        EXPECT_EQ(goal->goal.startTime, goal->goal.endTime) << c.seconds;
    }
}

} // namespace

TEST_F(GoalPanelTest, RowsPastTheColumnScrollAndComeBackAsTheyWere)
{
    document->settings.fullOptions = true;
    goal->usesScript = 1;
    goal->panelPage = GoalPanel::kScriptPage;
    goals->Hide();
    goals->Show(goal);
    ASSERT_TRUE(goals->StatementShown());
    StatementControls* rows = nullptr;
    for (size_t i = 0; i < panel->children.Count() && !rows; ++i)
        rows = dynamic_cast<StatementControls*>(panel->children.At(i));
    ASSERT_NE(rows, nullptr);
    EXPECT_FALSE(rows->ScrollBar()->visible);
    EXPECT_TRUE(rows->FootShown());

    // "and" on the last row adds one each time: eight rows do not fit the column.
    for (size_t i = 0; i < 7; ++i)
        goals->Statement().ChooseConnective(i, 1);
    // Connectives chosen on rows 0 to 6 turn one row into eight. They were set on the statement
    // itself, so the panel is told before its windows are checked.
    goals->StatementChanged();
    ASSERT_EQ(goals->Statement().Rows().size(), 8u);
    EXPECT_TRUE(rows->ScrollBar()->visible);
    EXPECT_TRUE(rows->ExpressionRowWindow(0)->visible);
    EXPECT_FALSE(rows->ExpressionRowWindow(7)->visible);
    EXPECT_FALSE(rows->FootShown());

    // Every row shows at some position, each once, and the foot at the end.
    std::vector<int32_t> seen(8, 0);
    for (int32_t position = 1; position < 10; ++position) {
        rows->handleScroll(position, 0);
        // A bar that stays below the position asked for has reached its end. Leaving before the
        // count keeps the last position from counting twice: if 1 is the last, asking for 2 would
        // count row 7 again.
        if (rows->ScrollBar()->GetPosition() < position)
            break;
        for (size_t i = 0; i < seen.size(); ++i)
            seen[i] += rows->ExpressionRowWindow(i)->visible ? 1 : 0;
    }
    // Counting began at position 1, so the first row, shown at 0, stays out. A maximum of one
    // means that no two counted positions share a row.
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(seen[7], 1);
    EXPECT_EQ(*std::max_element(seen.begin(), seen.end()), 1);
    EXPECT_TRUE(rows->FootShown());

    // Back at the top the first row shows again without its concealed first list.
    rows->handleScroll(0, 0);
    BaseWindow* row = rows->ExpressionRowWindow(0);
    EXPECT_TRUE(row->visible);
    for (size_t i = 0; i < row->children.Count(); ++i) {
        // A visible row window says nothing of its children; a scroll that showed them one by one
        // would bring this list up too.
        if (row->children.At(i)->id == StatementControls::kFirst) {
            EXPECT_FALSE(row->children.At(i)->visible);
        }
    }
    EXPECT_FALSE(rows->FootShown());
}
