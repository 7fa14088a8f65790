// Goal markers: the GOAL block, attachment by goal type, the checks before a save and the ids
// a deleted goal takes out of other goals' scripts.
#include "Velmora/editor/EditorGoalMarker.h"

#include <gtest/gtest.h>

#include "Velmora/editor/EditorTesting.h"

namespace {

// Tests goal markers mainly through the text they write, and through the document for deletion and
// ancestry. The fixture's Goal makes a marker and adds it to the document, and Block returns the
// marker's GOAL text. Several expectations name ids directly, so they rely on the goal counter
// starting at 0 in each test and on the order in which the goals are made. Validate is judged both
// by its result and by the message ids gathered in boxes.
class GoalMarkerTest : public EditorTest {
protected:
    EditorGoalMarker* Goal(double x, double y)
    {
        auto* g = new EditorGoalMarker(view.get(), x, y);
        document->AddObject(g);
        return g;
    }
    static std::string Block(EditorGoalMarker* g)
    {
        std::string out;
        g->WriteToMission(out);
        return out;
    }
};

TEST_F(GoalMarkerTest, ANewGoalWritesItsDefaults)
{
    // Takes id 1, so the block below shows that the counter moves on to 2.
    Goal(10, 10);
    EditorGoalMarker* g = Goal(12, 12);
    // The position is in metres: x 12 becomes 12000, while y 12 becomes 88000, which is 100000
    // less 12000, because y runs the other way.
    EXPECT_EQ(Block(g), "GOAL 12000.000000 88000.000000 0.000000\nBEGIN\nGOALNAME \"\"\nGOALID 2\nPARENTGOALID -1\nGOALTYPE 0\n"
                        "STARTTIME 0\nENDTIME 0\nPOINTS 100\nMAXSPEED 0\nMINDEPTH 0.000000\nMAXDEPTH 0.000000\nRETURNTOBASE 0\n"
                        "MESSAGETYPEID 0\nBEGINTEXT\n\nENDTEXT\nEND\n");
}

TEST_F(GoalMarkerTest, TheGoalTypeDecidesWhatAnAttachedPlatformIs)
{
    EditorPlatform* p = Add(2, 130, 20, 20);
    // The hull id must be set before attaching, since the goal stores the number at that moment.
    p->hullId = 7;
    EditorGoalMarker* g = Goal(22, 22);
    g->AttachToPlatform(p);
    // A new goal has type 0, so attaching put the 7 into attachedObject; this call has to move it
    // to attachedTarget.
    g->SetGoalType(2);
    std::string block = Block(g);
    EXPECT_NE(block.find("ATTACHEDTARGETOBJ 7\n"), std::string::npos) << block;
    EXPECT_NE(block.find("DAMAGE 0\n"), std::string::npos) << block;
    EXPECT_EQ(block.find("ATTACHEDOBJ "), std::string::npos) << block;
    EXPECT_FALSE(g->HasCircle());
    // Even with a side set, a type 0 goal must write no OBJTOPROSECUTE line.
    g->goal.side = 1;
    g->SetGoalType(0);
    block = Block(g);
    EXPECT_NE(block.find("ATTACHEDOBJ 7\n"), std::string::npos) << block;
    EXPECT_EQ(block.find("OBJTOPROSECUTE"), std::string::npos) << block;
    EXPECT_EQ(block.find("DAMAGE"), std::string::npos) << block;
    EXPECT_TRUE(g->HasCircle());
}

TEST_F(GoalMarkerTest, CreationsAreWrittenOnlyWithActionOne)
{
    EditorGoalMarker* g = Goal(12, 12);
    g->creations.push_back(GoalCreation{130, 2});
    g->creations.push_back(GoalCreation{0, 4});
    // FillRecord hands over the creations whatever the action is, so it is the writer that leaves
    // them out here.
    EXPECT_EQ(Block(g).find("CREATE"), std::string::npos);
    g->goal.action = 1;
    const std::string block = Block(g);
    EXPECT_NE(block.find("CREATEOBJECT 130 2\nCREATEGROUP 4\n"), std::string::npos) << block;
    EXPECT_NE(block.find("ACTION 1\n"), std::string::npos) << block;
}

TEST_F(GoalMarkerTest, TimesAreWholeSecondsAndMessagesKeepTheirIds)
{
    EditorGoalMarker* g = Goal(12, 12);
    g->goal.startTime = 90.9;
    // A finite value, so WholeSeconds limits it to 9.0e15 and does not turn it into 0 as it would
    // infinity.
    g->goal.endTime = 1e300;
    g->goal.returnMessage.Set("Come home");
    g->goal.returnMessageId = 4;
    CopyToField(g->goal.returnAudio, "home.wav");
    const std::string block = Block(g);
    EXPECT_NE(block.find("STARTTIME 90\n"), std::string::npos) << block;
    EXPECT_NE(block.find("RETURNMESSAGE 4\nBEGINTEXT\nCome home\nENDTEXT\nRETURNAUDIO home.wav\n"), std::string::npos) << block;
}

TEST_F(GoalMarkerTest, TheChecksBeforeASave)
{
    // The first three cases each break one rule, in the order Validate tests them. The last shows
    // that equal start and end times pass, as only a start after the end is refused.
    struct Case {
        double start, end;
        const char* name;
        uint8_t uses, checked;
        int32_t box; // 0: valid
    } cases[] = {
        {100, 50, "Sink", 0, 0, 548}, {0, 50, "", 0, 0, 549}, {0, 50, "Sink", 1, 0, 1598}, {0, 50, "Sink", 1, 1, 0}, {50, 50, "Sink", 0, 0, 0},
    };
    for (const Case& c : cases) {
        EditorGoalMarker* g = Goal(12, 12);
        g->goal.startTime = c.start;
        g->goal.endTime = c.end;
        CopyToField(g->goal.name, c.name);
        g->usesScript = c.uses;
        g->scriptChecked = c.checked;
        // The list collects message ids, so one left from the case before would spoil the
        // comparison.
        boxes.clear();
        EXPECT_EQ(g->Validate(), c.box == 0) << c.name << " " << c.start;
        EXPECT_EQ(boxes, c.box ? std::vector<int32_t>{c.box} : std::vector<int32_t>{});
    }
}

TEST_F(GoalMarkerTest, ADeletedGoalsIdLeavesScriptsAsAWholeNumber)
{
    // The cases cover an id inside a longer number (12 and 21 for id 2), a two-digit id that
    // leaves a space behind, id 0, and a 3 in another call that must stay.
    struct Case {
        const char* script;
        int32_t id;
        const char* after;
    } cases[] = {
        {"CompletedGoal(2,1)", 2, "CompletedGoal(0,1)"},
        {"CompletedGoal(12,1)", 2, "CompletedGoal(12,1)"},
        {"CompletedGoal(21,1) AND CompletedGoal(2,0)", 2, "CompletedGoal(21,1) AND CompletedGoal(0,0)"},
        {"CompletedGoal(12,1) OR CompletedGoal(12,0)", 12, "CompletedGoal(0 ,1) OR CompletedGoal(0 ,0)"},
        {"CompletedGoal(0,1)", 0, "CompletedGoal(0,1)"},
        {"CompletedGoal(3,1) AND Distance(3, 4) < 2", 3, "CompletedGoal(0,1) AND Distance(3, 4) < 2"},
    };
    for (const Case& c : cases) {
        std::string script = c.script;
        ClearGoalIdInScript(script, c.id);
        EXPECT_EQ(script, c.after) << c.script;
    }
    // Through the document: deleting goal 2 rewrites the other goal's script only.
    EditorGoalMarker* first = Goal(10, 10);
    // The ids follow the order of creation: first is 1, second is 2 and third is 3.
    EditorGoalMarker* second = Goal(11, 11);
    EditorGoalMarker* third = Goal(12, 12);
    third->usesScript = 1;
    // Naming goal 1 as well shows that its id survives while the 2 becomes 0.
    third->goal.expression.Set("CompletedGoal(2,1) AND CompletedGoal(1,1)");
    second->goal.parentGoalId = 1;
    third->goal.parentGoalId = 2;
    document->DeleteObject(second);
    EXPECT_EQ(std::string(third->goal.expression.View()), "CompletedGoal(0,1) AND CompletedGoal(1,1)");
    // The child of a deleted goal ends with no parent; it does not move up to goal 1, the parent
    // of the deleted one.
    EXPECT_EQ(third->goal.parentGoalId, -1);
    EXPECT_EQ(first->goal.parentGoalId, -1);
}

TEST_F(GoalMarkerTest, AncestorsEndEvenWhenParentsLoop)
{
    EditorGoalMarker* a = Goal(10, 10);
    EditorGoalMarker* b = Goal(11, 11);
    EditorGoalMarker* c = Goal(12, 12);
    b->goal.parentGoalId = a->goal.id;
    c->goal.parentGoalId = b->goal.id;
    // The first argument is the possible ancestor: from c the parents lead to b and then a, but
    // from a they lead nowhere.
    EXPECT_TRUE(document->IsGoalAncestor(a, c));
    EXPECT_FALSE(document->IsGoalAncestor(c, a));
    // a under c closes a loop a -> c -> b -> a: the walk still ends.
    a->goal.parentGoalId = c->goal.id;
    // d lies outside the loop, so the walk up from c never meets it and has to stop by some other
    // means than finding it.
    EditorGoalMarker* d = Goal(13, 13);
    EXPECT_FALSE(document->IsGoalAncestor(d, c));
    EXPECT_TRUE(document->IsGoalAncestor(a, b));
}

} // namespace
