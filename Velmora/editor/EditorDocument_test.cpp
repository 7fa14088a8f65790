// The document's lists that only point at objects: none keeps an object that has gone.
#include "Velmora/editor/EditorDocument.h"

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

} // namespace
