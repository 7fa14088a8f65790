// The document's lists that only point at objects: none keeps an object that has gone.
#include "Velmora/editor/EditorDocument.h"

#include "Velmora/editor/EditorGoalMarker.h"
#include "Velmora/editor/EditorTesting.h"

namespace {

using EditorDocumentLists = EditorTest;

TEST_F(EditorDocumentLists, DeletingEveryObjectEmptiesTheClipboardAndTheMultiSelection)
{
    EditorPlatform* a = Add(2, 130, 20, 20);
    EditorPlatform* b = Add(1, 100, 30, 30);
    document->clipboard.Append(a);
    document->clipboard.Append(b);
    document->multiSelection.Append(b);
    document->DeleteAllObjects();
    EXPECT_EQ(document->objects.Count(), 0);
    EXPECT_EQ(document->clipboard.Count(), 0);
    EXPECT_EQ(document->multiSelection.Count(), 0);
    // A new object may take a freed one's memory: the clipboard does not see it as its own.
    EditorPlatform* c = Add(2, 130, 40, 40);
    document->clipboard.Rewind();
    EXPECT_EQ(document->clipboard.Next(), nullptr);
    (void)c;
}

TEST_F(EditorDocumentLists, DeletingOneObjectTakesItOutOfTheClipboard)
{
    EditorPlatform* a = Add(2, 130, 20, 20);
    EditorPlatform* b = Add(1, 100, 30, 30);
    document->clipboard.Append(a);
    document->clipboard.Append(b);
    document->DeleteObject(a);
    document->clipboard.Rewind();
    EXPECT_EQ(document->clipboard.Next(), b);
    EXPECT_EQ(document->clipboard.Next(), nullptr);
}

TEST_F(EditorDocumentLists, AStartHourMovedShiftsGoalTimesAndTimedLaunchesThatStayAtOrAbove0)
{
    const struct {
        double start, end;    // a goal's times
        int32_t mode, launch; // an aircraft's launch mode and time
        int32_t newHour, oldHour;
        double startAfter, endAfter;
        int32_t launchAfter;
    } cases[] = {
        {600, 4200, 2, 100, 8, 6, 7800, 11400, 7300},   // two hours later
        {7300, 9000, 2, 7300, 6, 8, 100, 1800, 100},    // two hours earlier
        {3000, 9000, 2, 3000, 6, 8, 3000, 1800, 3000},  // a time below 0 keeps its value
        {0, 4200, 1, 100, 8, 6, 0, 4200, 100},          // one goal time unset, a launch not by time
        {600.75, 900.5, 2, 0, 7, 6, 4200, 4500, 3600},  // whole seconds
    };
    for (const auto& c : cases) {
        document->DeleteAllObjects();
        auto* goal = new EditorGoalMarker(view.get(), 10, 10);
        goal->goal.startTime = c.start;
        goal->goal.endTime = c.end;
        document->AddObject(goal);
        EditorPlatform* plane = Add(3, 170, 20, 20);
        plane->launchMode = c.mode;
        plane->launchTime = c.launch;
        document->ShiftTimes(c.newHour, c.oldHour);
        EXPECT_EQ(goal->goal.startTime, c.startAfter) << c.start;
        EXPECT_EQ(goal->goal.endTime, c.endAfter) << c.start;
        EXPECT_EQ(plane->launchTime, c.launchAfter) << c.start;
    }
}

} // namespace
