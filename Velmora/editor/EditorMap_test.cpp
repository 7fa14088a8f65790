// The editor map on a test area: placing by the tool's press, and the drag rules of a press on
// an object.
#include "Velmora/editor/EditorMap.h"

#include <map>

#include "Velmora/editor/EditorGoalMarker.h"
#include "Velmora/editor/EditorTesting.h"

namespace {

class EditorMapTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        document.reset();
        map = std::make_unique<EditorMap>(panel.get(), 0, 0, 435, 435, solution, nullptr, "no-world");
        panel->RemoveChild(map.get());
        EditorServices services;
        services.solution = &solution;
        services.database = &db;
        services.messageBox = [this](int32_t text, const std::string&, int32_t, uint32_t) {
            boxes.push_back(text);
            return 1;
        };
        document = std::make_unique<EditorDocument>(map.get(), services);
        EditorMapHost host;
        host.log = [this](const std::string& line) { log.push_back(line); };
        map->SetDocument(document.get(), host);
        map->ShowLoadedArea(1);
        // Pixels of objects follow the view as last drawn.
        GxImage3* image = layer.CreateImage(435, 435, 16, kGxImageMemory, nullptr);
        map->DrawBody(image);
        map->DrawBody(image);
        layer.FreeImage(image);
    }
    void TearDown() override
    {
        document.reset();
        map.reset();
        EditorTest::TearDown();
    }
    EditorPlatform* Placed(double gx, double gy)
    {
        auto* p = new EditorPlatform(map.get(), gx, gy, 2, 0, 0, 10, 0);
        p->SetVisibleAll(1, 1);
        document->AddObject(p);
        return p;
    }
    void Pixel(EditorMapObject* o, int32_t* x, int32_t* y)
    {
        double gx = 0, gy = 0;
        o->GetPosition(&gx, &gy);
        map->GridToViewRounded(gx, gy, x, y, 0);
    }

    std::unique_ptr<EditorMap> map;
    std::vector<std::string> log;
};

TEST_F(EditorMapTest, APressOnAnObjectDragsItOnlyOnTheSecondMoveOutsideItsStartSquare)
{
    const struct {
        int32_t smallIcons;
        std::vector<std::pair<int32_t, int32_t>> moves; // offsets from the press
        bool moved;
    } cases[] = {
        {0, {{6, 0}, {-6, 6}}, false},
        {0, {{7, 0}}, false},
        {0, {{7, 0}, {30, 12}}, true},
        {1, {{3, 3}, {-3, 0}}, false},
        {1, {{4, 0}, {20, -10}}, true},
    };
    for (const auto& c : cases) {
        GetEditorFamily().smallIcons = c.smallIcons;
        EditorPlatform* p = Placed(50, 50);
        int32_t px = 0, py = 0;
        Pixel(p, &px, &py);
        map->WMLButtonDown(px, py);
        ASSERT_EQ(document->selection, p);
        for (const auto& m : c.moves)
            map->WMMouseMove(px + m.first, py + m.second);
        map->WMLButtonUp(px + c.moves.back().first, py + c.moves.back().second);
        double gx = 0, gy = 0, wantX = 50, wantY = 50;
        p->GetPosition(&gx, &gy);
        if (c.moved)
            map->PointerGrid(px + c.moves.back().first, py + c.moves.back().second, &wantX, &wantY);
        EXPECT_NEAR(gx, wantX, 1e-9) << c.smallIcons << " " << c.moves.size();
        EXPECT_NEAR(gy, wantY, 1e-9) << c.smallIcons << " " << c.moves.size();
        EXPECT_EQ(document->modified, c.moved ? 1 : 0);
        document->modified = 0;
        map->Select(nullptr);
        document->DeleteObject(p);
    }
}

TEST_F(EditorMapTest, TheToolsPressPlacesItsObjectAtThePointerSelectedAndEndsTheMode)
{
    auto* sub = new EditorPlatform(map.get(), 0, 0, 1, 0, 0, 10, 100);
    map->SetEditMode(1);
    map->SetCurrentObject(sub);
    map->WMMouseMove(100, 120);
    EXPECT_EQ(document->objects.Count(), 0);
    map->WMLButtonDown(140, 160);
    double gx = 0, gy = 0, wantX = 0, wantY = 0;
    sub->GetPosition(&gx, &gy);
    map->PointerGrid(140, 160, &wantX, &wantY);
    EXPECT_NEAR(gx, wantX, 1e-9);
    EXPECT_NEAR(gy, wantY, 1e-9);
    int32_t px = 0, py = 0;
    Pixel(sub, &px, &py);
    EXPECT_NEAR(px, 140, 1);
    EXPECT_NEAR(py, 160, 1);
    EXPECT_EQ(document->objects.Count(), 1);
    EXPECT_EQ(document->selection, sub);
    EXPECT_EQ(map->EditMode(), 0);
    EXPECT_EQ(document->modified, 1);

    // Mode 15: a goal marker at the press.
    map->SetEditMode(15);
    map->WMLButtonDown(60, 70);
    ASSERT_EQ(document->objects.Count(), 2);
    ASSERT_NE(document->selection, nullptr);
    EXPECT_EQ(document->selection->GetKind(), kEditorGoalMarker);
    EXPECT_EQ(map->EditMode(), 0);
}

TEST_F(EditorMapTest, LeavingTheToolBeforeItsPressTakesTheUnplacedObjectAway)
{
    auto* sub = new EditorPlatform(map.get(), 0, 0, 1, 0, 0, 10, 100);
    map->SetEditMode(1);
    map->SetCurrentObject(sub);
    map->SetEditMode(0);
    map->WMLButtonDown(140, 160);
    EXPECT_EQ(document->objects.Count(), 0);
    EXPECT_EQ(document->selection, nullptr);
}

TEST_F(EditorMapTest, AHitWithShiftOrEndGrowsOrShrinksTheMultiSelection)
{
    // a, b and c apart on the map; each case starts from a multi-selection and a selection.
    EditorPlatform* a = Placed(40, 40);
    EditorPlatform* b = Placed(80, 40);
    EditorPlatform* c = Placed(120, 40);
    std::map<char, EditorPlatform*> named = {{'a', a}, {'b', b}, {'c', c}};
    const struct {
        std::string multi;
        char selected; // 0: none
        char press;    // 0: an empty spot
        bool shift, end;
        bool hit;
        std::string multiAfter;
        char selectedAfter;
        std::string marked; // objects drawn selected afterwards
    } cases[] = {
        {"a", 0, 'b', true, false, true, "ab", 0, "ab"},    // Shift adds to the multi-selection
        {"", 0, 'b', true, false, true, "", 'b', "b"},      // Shift with none: a plain selection
        {"a", 'c', 'b', true, false, true, "abc", 0, "abc"}, // the selection joins, still marked
        {"ab", 0, 'a', false, false, true, "ab", 0, "ab"},   // a member hit stays
        {"ab", 0, 'a', false, true, true, "b", 0, "b"},      // End takes it out
        {"ab", 0, 'c', false, false, true, "", 'c', "c"},    // a plain hit ends the multi-selection
        {"ab", 0, 0, true, false, false, "ab", 0, "ab"},     // a miss changes nothing
    };
    for (const auto& t : cases) {
        map->Select(nullptr);
        for (auto& [name, p] : named)
            p->SetSelected(0);
        document->multiSelection.Clear();
        for (char m : t.multi) {
            document->multiSelection.Append(named[m]);
            named[m]->SetSelected(1);
        }
        if (t.selected) {
            document->selection = named[t.selected];
            named[t.selected]->SetSelected(1);
        }
        int32_t px = 300, py = 300;
        if (t.press)
            Pixel(named[t.press], &px, &py);
        EXPECT_EQ(map->HitTest(px, py, t.shift, t.end), t.hit) << t.multi << " " << t.press;
        std::string multi, marked;
        for (auto& [name, p] : named) {
            if (document->multiSelection.Contains(p))
                multi += name;
            if (p->selected)
                marked += name;
        }
        EXPECT_EQ(multi, t.multiAfter) << t.multi << " " << t.press;
        EXPECT_EQ(marked, t.marked) << t.multi << " " << t.press;
        EXPECT_EQ(document->selection, t.selectedAfter ? named[t.selectedAfter] : nullptr) << t.multi << " " << t.press;
    }
}

TEST_F(EditorMapTest, LeavingAModeReleasesThePlacingToolTakesItsObjectAndPromptsForTheNext)
{
    int32_t released = 0;
    // "-" until the map says something.
    const std::string none(1, '-');
    std::string prompt = none, status = none;
    EditorMapHost host;
    host.clearTools = [&] { ++released; };
    host.showPrompt = [&](const char* text) { prompt = text; };
    host.setStatusText = [&](const char* text) { status = text; };
    map->SetDocument(document.get(), host);
    const struct {
        int32_t from, to;
        bool unplaced; // a new platform waits for its press in mode 1
        bool released;
        bool prompted; // else the status line is emptied
    } cases[] = {
        {1, 0, true, true, false},  // the tool given up: its platform goes, its button comes up
        {1, 15, true, false, true}, // another placing tool takes the button over
        {15, 0, false, true, false},
        {12, 1, false, false, true},
        {14, 0, false, false, false},
        {0, 5, false, false, true}, // paste: its prompt, no tool
        {5, 7, false, false, true},
    };
    for (const auto& c : cases) {
        map->SetEditMode(c.from);
        if (c.unplaced)
            map->SetCurrentObject(new EditorPlatform(map.get(), 0, 0, 1, 0, 0, 10, 100));
        const int32_t live = GetEditorFamily().livePlatforms;
        released = 0;
        prompt = none;
        status = none;
        map->SetEditMode(c.to);
        EXPECT_EQ(GetEditorFamily().livePlatforms, live - (c.unplaced ? 1 : 0)) << c.from << " " << c.to;
        EXPECT_EQ(released, c.released ? 1 : 0) << c.from << " " << c.to;
        EXPECT_EQ(prompt != none, c.prompted) << c.from << " " << c.to;
        EXPECT_EQ(status, c.prompted ? none : std::string()) << c.from << " " << c.to;
        map->SetEditMode(0);
    }
}

TEST_F(EditorMapTest, APressOnAMultiSelectionDragsEveryMemberByThePointersOffset)
{
    EditorPlatform* a = Placed(40, 40);
    EditorPlatform* b = Placed(80, 60);
    EditorPlatform* outside = Placed(120, 40);
    for (EditorPlatform* p : {a, b}) {
        document->multiSelection.Append(p);
        p->SetSelected(1);
    }
    int32_t px = 0, py = 0;
    Pixel(a, &px, &py);
    map->WMLButtonDown(px, py);
    EXPECT_EQ(document->selection, nullptr);
    double fromX = 0, fromY = 0, toX = 0, toY = 0;
    map->PointerGrid(px, py, &fromX, &fromY);
    map->WMMouseMove(px + 10, py + 4);
    map->WMMouseMove(px + 25, py - 8);
    map->WMLButtonUp(px + 25, py - 8);
    map->PointerGrid(px + 25, py - 8, &toX, &toY);
    EXPECT_NEAR(a->GridX(), 40 + toX - fromX, 1e-9);
    EXPECT_NEAR(a->GridY(), 40 + toY - fromY, 1e-9);
    EXPECT_NEAR(b->GridX(), 80 + toX - fromX, 1e-9);
    EXPECT_NEAR(b->GridY(), 60 + toY - fromY, 1e-9);
    EXPECT_EQ(outside->GridX(), 120);
    EXPECT_EQ(document->modified, 1);
}


// Where pick squares overlap, a press selects the first of them in the document's list order,
// whichever was drawn last; the edge rule still holds for each.
TEST_F(EditorMapTest, APressOnOverlappingIconsSelectsTheFirstInListOrder)
{
    EditorPlatform* first = Placed(40, 40);
    int32_t fx = 0, fy = 0;
    Pixel(first, &fx, &fy);
    double gx = 0, gy = 0;
    // The second one 8 pixels right and down: inside the first's 12-pixel square.
    map->PointerGrid(fx + 8, fy + 8, &gx, &gy);
    EditorPlatform* second = Placed(gx, gy);
    struct Case {
        int32_t dx, dy;
        EditorMapObject* want;
    } cases[] = {
        {0, 0, first},     // only the first's square
        {4, 4, first},     // both: the first in the list
        {11, 11, first},   // both, at the first's last pixel in
        {12, 12, second},  // the first's right and bottom edges are out
        {19, 19, second},  // only the second's
        {20, 20, nullptr}, // neither
    };
    for (const Case& c : cases) {
        map->SetEditMode(0);
        map->WMLButtonDown(fx + c.dx, fy + c.dy);
        map->WMLButtonUp(fx + c.dx, fy + c.dy);
        EXPECT_EQ(document->selection, c.want) << c.dx;
    }
}

} // namespace
