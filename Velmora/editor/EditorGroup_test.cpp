// Groups: the GROUP line, members a carrier brings, nesting and the id counter.
#include "Velmora/editor/EditorGroup.h"

#include <gtest/gtest.h>

#include "Velmora/editor/EditorTesting.h"

namespace {

// Tests groups on their own and through the document. The line and counter tests need just group
// objects, while the carrier test uses platforms that the document holds, because deletion has to
// reach the group. Groups made with an explicit id also move the shared counter, so the order of
// construction matters where new ids are expected.
class GroupTest : public EditorTest {};

TEST_F(GroupTest, TheLineHoldsIdValuesParentAndOwner)
{
    EditorGroup g(5, "Escorts");
    g.firstValue = 2;
    g.secondValue = 0;
    g.thirdValue = 1;
    g.ownerHullId = 1;
    std::string line;
    g.Write(line);
    EXPECT_EQ(line, "GROUP \"Escorts\" 5 2 0 1 -1 1\n");
    // The name stands between double quotes in the line, so quotes within it must come out as
    // apostrophes.
    EditorGroup quoted(6, "The \"A\" team");
    line.clear();
    quoted.Write(line);
    EXPECT_EQ(line, "GROUP \"The 'A' team\" 6 0 0 0 -1 -1\n");
}

TEST_F(GroupTest, GroupsReadFromAFileRaiseTheNextId)
{
    EditorGroup three(3, "A"), nine(9, "B");
    EXPECT_EQ(EditorGroup().id, 10);
    // An id below the counter leaves it at 10, so the next new group is 11; reading 20 then makes
    // the following one 21.
    EditorGroup low(2, "C");
    EXPECT_EQ(EditorGroup().id, 11);
    EditorGroup high(20, "D");
    EXPECT_EQ(EditorGroup().id, 21);
}

TEST_F(GroupTest, ACarrierBringsTheAircraftItCarries)
{
    auto* g = new EditorGroup();
    document->AddGroup(g);
    EditorPlatform* carrier = Add(kCategorySurf, 130, 10, 10);
    EditorPlatform* helo = Add(kCategoryHelo, 160, 10, 10);
    // Hosting comes before the group call, since AddMember finds the aircraft through the
    // carrier's hosted list.
    helo->SetHost(carrier);
    document->AddToGroup(g->id, carrier);
    EXPECT_EQ(g->members.Count(), 2);
    EXPECT_EQ(carrier->groupId, g->id);
    EXPECT_EQ(helo->groupId, g->id);
    // Again changes nothing; removing the carrier leaves its aircraft in the group.
    g->AddMember(carrier);
    EXPECT_EQ(g->members.Count(), 2);
    g->RemoveMember(carrier);
    EXPECT_EQ(carrier->groupId, -1);
    EXPECT_TRUE(g->HasMember(helo));
    // A deleted member leaves its group.
    document->DeleteObject(helo);
    EXPECT_EQ(g->members.Count(), 0);
}

TEST_F(GroupTest, ContainsGroupFindsAGrandchild)
{
    EditorGroup top(1, "top"), child(2, "child"), grandchild(3, "grandchild"), other(4, "other");
    top.AddSubgroup(&child);
    child.AddSubgroup(&grandchild);
    EXPECT_EQ(grandchild.parentId, 2);
    EXPECT_TRUE(top.ContainsGroup(&child));
    EXPECT_TRUE(top.ContainsGroup(&grandchild));
    EXPECT_FALSE(top.ContainsGroup(&other));
    // The search goes down through subgroups, never up to parents.
    EXPECT_FALSE(grandchild.ContainsGroup(&top));
    // A loop of subgroups still answers.
    grandchild.AddSubgroup(&top);
    EXPECT_FALSE(top.ContainsGroup(&other));
    grandchild.RemoveSubgroup(&top);
    EXPECT_EQ(top.parentId, -1);
}

} // namespace
