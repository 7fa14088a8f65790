// Task groups placed by one press: their ships, where they stand and the formation they form.
#include "Velmora/editor/EditorTaskGroups.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Velmora/editor/EditorTesting.h"

namespace {

class TaskGroupTest : public EditorTest {
protected:
    // The ships come in the document's order, which the template test relies on to match them with
    // the table rows by index. The kind is checked before the cast, so other map objects are
    // passed over.
    std::vector<EditorPlatform*> Platforms()
    {
        std::vector<EditorPlatform*> out;
        document->objects.Rewind();
        while (EditorMapObject* o = document->objects.Next())
            if (o->GetKind() == kEditorPlatform)
                out.push_back(static_cast<EditorPlatform*>(o));
        return out;
    }
};

TEST_F(TaskGroupTest, EachTemplateStandsItsShipsAroundThePress)
{
    // dx and dy are metres east and north of the press. They are worked out here from yards and
    // degrees, apart from the radians in the templates: M_PI / 18 is 10 degrees, and an angle of
    // 270 degrees becomes (0, -18000 yards).
    struct Ship {
        int32_t entity;
        double dx, dy;
    };
    const double yd = 0.9144;
    struct Case {
        TaskGroupKind kind;
        std::vector<Ship> ships;
    } cases[] = {
        {TaskGroupKind::Sag, {{117, -10000 * yd, 0}, {176, 10000 * yd, 0}}},
        {TaskGroupKind::Arg,
         {{201, 0, 0},
          {90, 20000 * yd * std::cos(M_PI / 18), 20000 * yd * std::sin(M_PI / 18)},
          {117, -20000 * yd, 0},
          {207, 4000 * yd * std::cos(M_PI / 4), -4000 * yd * std::sin(M_PI / 4)},
          {201, 0, -18000 * yd}}},
        {TaskGroupKind::Cvbg,
         {{81, 0, 0},
          {117, 0, 30000 * yd},
          {90, 30000 * yd * std::cos(M_PI / 4), 30000 * yd * std::sin(M_PI / 4)},
          {176, 30000 * yd * std::cos(M_PI / 18), 30000 * yd * std::sin(M_PI / 18)},
          {118, 30000 * yd * std::cos(M_PI / 6), -30000 * yd * std::sin(M_PI / 6)},
          {119, 30000 * yd * std::cos(7 * M_PI / 18), -30000 * yd * std::sin(7 * M_PI / 18)},
          {90, -10000 * yd * std::cos(M_PI / 4), -10000 * yd * std::sin(M_PI / 4)},
          {120, -30000 * yd * std::cos(M_PI / 4), 30000 * yd * std::sin(M_PI / 4)},
          {176, -4000 * yd * std::cos(7 * M_PI / 18), -4000 * yd * std::sin(7 * M_PI / 18)}}},
    };
    // A point off the whole cells tests the conversion with fractions. The widest range is 27432
    // m, or 27.4 cells, so columns up to about 77.7 and rows from about 13.1 to 67.9 stay inside
    // the area and no ship is left out.
    const double column = 50.25, row = 40.5;
    double px = 0, py = 0;
    ASSERT_TRUE(document->CellToMetres(column, row, &px, &py));
    for (const Case& c : cases) {
        EditorPlatform* leader = PlaceTaskGroup(*document, view.get(), c.kind, column, row);
        ASSERT_NE(leader, nullptr);
        const std::vector<EditorPlatform*> ships = Platforms();
        // This must stop the test on a mismatch, because the loop below indexes both lists with
        // the same i.
        ASSERT_EQ(ships.size(), c.ships.size());
        EXPECT_EQ(ships[0], leader);
        for (size_t i = 0; i < ships.size(); ++i) {
            EditorPlatform* s = ships[i];
            EXPECT_EQ(s->entity, c.ships[i].entity) << i;
            EXPECT_EQ(s->category, kCategorySurf);
            EXPECT_EQ(s->speed, 10);
            EXPECT_EQ(s->depth, s->entity == 118 ? 10 : 0) << i;
            EXPECT_EQ(s->leader, i == 0 ? nullptr : leader) << i;
            double mx = 0, my = 0;
            ASSERT_TRUE(document->CellToMetres(s->GridX(), s->GridY(), &mx, &my));
            // The position has gone from metres to grid units and back, so it is compared within a
            // metre and not exactly.
            EXPECT_NEAR(mx, px + c.ships[i].dx, 1.0) << i;
            EXPECT_NEAR(my, py + c.ships[i].dy, 1.0) << i;
        }
        // The leader is not among its own members, hence one less than the number of ships.
        EXPECT_EQ(leader->members.Count(), static_cast<int32_t>(ships.size() - 1));
        // Platforms() collects everything in the document, so the group has to go before the next
        // case is counted. The formation records are a separate list and are cleared by hand.
        document->DeleteAllObjects();
        document->formations.clear();
    }
}

TEST_F(TaskGroupTest, RepeatedTemplatesNumberTheirFormations)
{
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i)
        names.push_back(PlaceTaskGroup(*document, view.get(), TaskGroupKind::Sag, 30 + 5 * i, 50)->formationName);
    names.push_back(PlaceTaskGroup(*document, view.get(), TaskGroupKind::Cvbg, 50, 50)->formationName);
    // Each base name has its own counter: the first use gives the bare name, the second appends 2,
    // and CVBG starts afresh after three SAGs.
    EXPECT_EQ(names, (std::vector<std::string>{"SAG", "SAG 2", "SAG 3", "CVBG"}));
    ASSERT_EQ(document->formations.size(), 4u);
    for (const EditorFormation& f : document->formations)
        EXPECT_EQ(f.leader->formationName, f.name);
    // A number freed by a deleted formation is not given again: the count goes on.
    document->formations.erase(document->formations.begin());
    // Two SAG formations are left at this point, yet the next number is 4, so names come from the
    // counter and not from a search of the existing formations.
    EXPECT_EQ(PlaceTaskGroup(*document, view.get(), TaskGroupKind::Sag, 30, 60)->formationName, "SAG 4");
    EXPECT_EQ(UniqueFormationName("ARG"), "ARG");
}

}
