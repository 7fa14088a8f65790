// Unique names, pixels and picking of the editor's map objects.
#include "Velmora/editor/EditorMapObject.h"

#include <gtest/gtest.h>

#include "Velmora/editor/EditorTesting.h"

namespace {

// Checks name numbering against the shared name table, and pixel positions and picking on a
// platform placed on a test map. The name table and the family options outlive a single test, so
// the fixture clears the names before and after, and the pick test sets smallIcons back to 0.
class UniqueNameTest : public ::testing::Test {
protected:
    void SetUp() override { ClearUniqueNames(); }
    void TearDown() override { ClearUniqueNames(); }
    std::string Next(const std::string& base)
    {
        std::string out;
        MakeUniqueName(base, out);
        return out;
    }
};

TEST_F(UniqueNameTest, UsesOfOneBaseAreNumberedFromTwo)
{
    EXPECT_EQ(Next("Frigate"), "Frigate");
    EXPECT_EQ(Next("Frigate"), "Frigate 2");
    EXPECT_EQ(Next("Kirov"), "Kirov");
    EXPECT_EQ(Next("Frigate"), "Frigate 3");
    // Case counts: another base.
    EXPECT_EQ(Next("frigate"), "frigate");
    ClearUniqueNames();
    EXPECT_EQ(Next("Frigate"), "Frigate");
}

TEST_F(UniqueNameTest, RegisteredCountsContinueOnlyUpward)
{
    RegisterUniqueName("Frigate", 5);
    EXPECT_EQ(Next("Frigate"), "Frigate 6");
    // The count stands at 6 by now, so registering 2 changes nothing and 7 follows.
    RegisterUniqueName("Frigate", 2);
    EXPECT_EQ(Next("Frigate"), "Frigate 7");
}

TEST_F(UniqueNameTest, LongBasesStayWithinTheNameField)
{
    const std::string base(400, 'x');
    // The two initialisers run in order, so first takes the plain cut base and second the one
    // ending in " 2".
    const std::string first = Next(base), second = Next(base);
    EXPECT_EQ(first.size(), kEditorNameLength);
    EXPECT_EQ(second.size(), kEditorNameLength);
    // The cut base is one entry: its numbering goes on.
    EXPECT_EQ(Next(std::string(255, 'x') + "yyy"), std::string(255, 'x').substr(0, 253) + " 3");
}

class PickTest : public EditorTest {};

TEST_F(PickTest, ThePickSquareExcludesItsRightAndBottomEdges)
{
    EditorPlatform* p = Add(kCategorySurf, 130, 50, 50);
    int32_t x = 0, y = 0;
    ASSERT_TRUE(p->GetPixel(&x, &y));
    // Large icons take offsets from -12 to 11 and small ones from -7 to 6. The last case, 10
    // pixels off, would hit with large icons and must miss with small ones.
    struct Case {
        int32_t small, dx, dy;
        bool hit;
    } cases[] = {
        {0, -12, -12, true}, {0, 11, 11, true}, {0, 12, 0, false}, {0, 0, 12, false}, {0, -13, 0, false},
        {1, -7, -7, true},   {1, 6, 6, true},   {1, 7, 0, false},  {1, 0, 7, false},  {1, 10, 0, false},
    };
    for (const Case& c : cases) {
        GetEditorFamily().smallIcons = c.small;
        // HitTest never clears the flag, so a 1 left by an earlier hit would spoil the next case.
        p->selected = 0;
        EXPECT_EQ(p->HitTest(view.get(), x + c.dx, y + c.dy), c.hit) << c.small << " " << c.dx << " " << c.dy;
        EXPECT_EQ(p->selected, c.hit ? 1 : 0);
    }
    GetEditorFamily().smallIcons = 0;
    p->SetVisible(0);
    EXPECT_FALSE(p->HitTest(view.get(), x, y));
}

TEST_F(PickTest, ObjectsFarOffTheViewNeverHit)
{
    EditorPlatform* p = Add(kCategorySurf, 130, 50, 50);
    // One cell is four pixels at this zoom: 10,000 cells is 40,000 pixels off.
    p->SetPosition(50 + 10000, 50);
    // Started at 1 to show that the failing call itself writes the zeros.
    double x = 1, y = 1;
    EXPECT_FALSE(p->GetViewPosition(&x, &y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // Whatever the pixel rounds to, a click there does not pick it.
    for (int32_t px : {0, 40000 + 200, INT32_MAX, INT32_MIN})
        EXPECT_FALSE(p->HitTest(view.get(), px, 200));
}

} // namespace
