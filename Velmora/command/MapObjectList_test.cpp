// The map object list: registration by serial, kind filters, hit tests, the Tab cycle and its
// saved section with the chart's marks.
#include <gtest/gtest.h>

#include "Velmora/command/MapObjectList.h"
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Velmora/command/SectionStreamTesting.h"

namespace {

// Exercises the map object list with symbols that stand on the map as soon as they are built.
// Objects enter the list by being constructed and leave it by being destroyed, without being
// handed over, so a list has to be declared before the objects meant for it. Their serials come
// from one shared counter that a new list starts again. The later tests save a list of marks to
// bytes, load the bytes into a fresh list and compare, then feed in damaged sections and check
// that list, route and counter are as before.
class MapSymbol final : public TacticalObject {
public:
    MapSymbol(int32_t kind, int32_t x, int32_t y)
    {
        SetMapKind(kind);
        SetSymbolPosition(x, y);
        SetOnMap(true);
    }
};

TEST(MapObjects, ObjectsRegisterWhileTheyLive)
{
    MapObjectList list;
    auto a = std::make_unique<MapSymbol>(2, 0, 0);
    MapSymbol b(3, 0, 0);
    EXPECT_EQ(a->Serial(), 1) << "the counter starts again with the list";
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Find(a->Serial()), a.get());
    // b already entered the list under this serial when it was constructed, so adding it by hand
    // is refused and the count stays at 2.
    EXPECT_FALSE(list.Add(b, b.Serial())) << "a serial is listed once";
    // Copied out first, because the object that holds it is gone after the reset.
    const int32_t serial = a->Serial();
    a.reset();
    EXPECT_EQ(list.Find(serial), nullptr);
    EXPECT_EQ(list.Count(), 1);
}

TEST(MapObjects, KindFilters)
{
    // A filter is more than an equality test: 0 matches 2 and 10 but not 1, and 4 matches 9 but
    // not 10. Kind 18 matches itself and is refused by 17, and 17 in turn refuses -1.
    const struct {
        int32_t kind, filter;
        bool matches;
    } cases[] = {{18, 18, true}, {18, 17, false}, {2, 0, true}, {1, 0, false}, {0, 2, true}, {6, 9, true},
                 {4, 10, false}, {7, 14, true}, {3, 12, false}, {2, 13, false}, {5, 17, true}, {0, 10, true},
                 {10, 0, true}, {9, 4, true}, {9, 10, false}, {-1, 17, false}};
    for (const auto& c : cases)
        EXPECT_EQ(MapObjectList::KindMatches(c.kind, c.filter), c.matches) << c.kind << " " << c.filter;
    // Object kind and filter can be swapped for the values 0 to 17; 18 and -1 are covered by the
    // table above alone.
    for (int a = 0; a <= 17; ++a)
        for (int b = 0; b <= 17; ++b)
            EXPECT_EQ(MapObjectList::KindMatches(a, b), MapObjectList::KindMatches(b, a)) << a << " " << b;
}

TEST(MapObjects, FindAtTakesTheNearestWithinThePickRadius)
{
    MapObjectList list;
    MapSymbol first(2, 100, 100), second(2, 104, 100), far(2, 208, 200), hidden(2, 150, 150);
    hidden.SetOnMap(false);
    // x = 102 is 2 pixels from both first and second; one pixel further right the distances are 3
    // and 1, and second wins.
    EXPECT_EQ(list.FindAt({102, 100}, 17), &first) << "a tie goes to the earlier";
    EXPECT_EQ(list.FindAt({103, 100}, 17), &second);
    EXPECT_EQ(list.FindAt({200, 200}, 17), nullptr) << "8 pixels off in x with radius 7";
    // 208 - 201 = 7, so a symbol exactly on the radius is still picked.
    EXPECT_EQ(list.FindAt({201, 200}, 17), &far);
    EXPECT_EQ(list.FindAt({150, 150}, 17), nullptr) << "not on the map";
    EXPECT_EQ(list.FindAt({100, 100}, 4), nullptr) << "the filter";
    EXPECT_FALSE(list.SelectAt({400, 400}, 17));
    EXPECT_TRUE(list.SelectAt({100, 101}, 17));
    EXPECT_EQ(list.FindSelected(17), &first);
    EXPECT_FALSE(list.SelectAt({400, 400}, 17)) << "empty water deselects";
    EXPECT_EQ(list.FindSelected(17), nullptr);
}

TEST(MapObjects, TabVisitsEachContactOnceMovingToTheNearest)
{
    MapObjectList list;
    // elsewhere is the closest to a, 10 pixels away, but its kind 4 does not pass filter 2, so Tab
    // must step over it.
    MapSymbol a(2, 0, 0), b(2, 100, 0), c(2, 30, 0), elsewhere(4, 10, 0);
    std::vector<TacticalObject*> seen;
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(list.SelectNext(2));
        seen.push_back(list.FindSelected(17));
    }
    // From a the nearest is c (30 against 100), then b is left. The next round goes from b to c
    // (70 against 100) and on to a (30 against 70). The sixth step returns to c and not to b,
    // because b, where the first round ended, is not due again in the second.
    EXPECT_EQ(seen, (std::vector<TacticalObject*>{&a, &c, &b, &c, &a, &c}));
    // Kind 0 passes filter 2. At 500, 500 it is the farthest from the others, so being nearest
    // cannot be what selects it.
    MapSymbol own(0, 500, 500);
    list.ownShip = [&] { return &own; };
    // The own ship is the starting point just when nothing is selected, so the selection left by
    // the loop has to go first.
    list.SetSelected(false, true, 17);
    ASSERT_TRUE(list.SelectNext(2));
    EXPECT_EQ(list.FindSelected(17), &own) << "with nothing selected Tab starts at the own ship";
}

TEST(MapObjects, SelectInRectAndRemoveAll)
{
    MapObjectList list;
    MapSymbol a(2, 10, 10), b(3, 50, 50);
    // b lies exactly on the second corner, which counts as inside the rectangle.
    EXPECT_TRUE(list.SelectInRect({40, 40}, {50, 50}, 17));
    EXPECT_EQ(list.FindSelected(17), &b);
    EXPECT_FALSE(list.SelectInRect({60, 60}, {70, 70}, 17));
    EXPECT_TRUE(list.RemoveAll(2)) << "contacts leave the list but stay alive";
    EXPECT_EQ(list.Count(), 1);
    EXPECT_FALSE(list.RemoveAll(6));
}

TEST(MapObjects, SectionReadsBackAndRefusesMarksItCannotMake)
{
    std::vector<uint8_t> bytes;
    {
        // The inner scope ends this list and its symbols before the second list is made, so only
        // the bytes carry over.
        MapObjectList list;
        MapSymbol a(2, 0, 0), b(3, 0, 0);
        SectionTestStream out;
        ASSERT_TRUE(list.Save(out));
        bytes = out.bytes;
    }
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 0, 0xe0, 0x25, 2, 0, 0, 0}));
    MapObjectList list;
    SectionTestStream in(bytes);
    ASSERT_TRUE(list.Load(in));
    // The saved counter replaces the fresh list's own. Without it the next symbol would get serial
    // 1 again instead of 3.
    EXPECT_EQ(TacticalSerialCounter(), 2);
    MapSymbol next(2, 0, 0);
    EXPECT_EQ(next.Serial(), 3);
    // A mark, known kind or not, cannot be re-made here: the section fails rather than read on.
    const std::vector<std::vector<uint8_t>> bad = {
        {1, 0, 0, 0, 4, 0, 0, 0}, {1, 0, 0, 0, 9, 0, 0, 0}, {0, 0, 0, 0, 0xe1, 0x25, 2, 0, 0, 0}, {0, 0, 0, 0, 0xe0}};
    for (const auto& b : bad) {
        SectionTestStream s(b);
        EXPECT_FALSE(list.Load(s));
    }
}

// A chart of 100 m cells whose rows count from the south.
MarkGrid HundredMetreGrid()
{
    // The two conversions undo each other: 1200, 3400 metres is cell 12, 34 and comes back as the
    // same metres, so positions can be compared to within 1e-9.
    MarkGrid g;
    g.toCell = [](double x, double y, double* c, double* r) {
        *c = x / 100;
        *r = y / 100;
        return true;
    };
    g.toMetres = [](double c, double r, double* x, double* y) {
        *x = c * 100;
        *y = r * 100;
        return true;
    };
    return g;
}

struct SavedMarks {
    std::vector<uint8_t> bytes;
};

// Builds five marks in a fixed order: a text, an empty text, two waypoints and a ring. The order
// gives them serials 1 to 5, the loading test finds them by index, and the golden file holds their
// bytes, so a mark added or moved here changes all three.
SavedMarks SaveSample()
{
    MapObjectList list;
    list.markGrid = HundredMetreGrid();
    auto* text = new TextMark(1200, 3400);
    text->SetText("Wreck 1944");
    auto* empty = new TextMark(100, 100);
    auto* first = new RouteMark(5000, 6000);
    auto* second = new RouteMark(7000, 8000);
    // Remembered before the move, so the section has to carry both 7100, 8100 and the earlier
    // 7000, 8000 for RestorePosition to work after loading.
    second->RememberPosition();
    second->MoveTo(7100, 8100);
    auto* ring = new RangeRingMark(2000, 2000, 2000, 5000);
    ring->SetName("Datum");
    (void)empty;
    (void)first;
    SectionTestStream out;
    // An ASSERT would not compile here, since it returns without a value and this function has one
    // to return.
    EXPECT_TRUE(list.Save(out));
    return {out.bytes};
}

TEST(MapObjects, DeletingTheRouteCancelsTheEditsOfItsWaypointsOnly)
{
    MapObjectList list;
    int closed = 0;
    auto* waypoint = new RouteMark(0, 0);
    waypoint->closeEdit = [&closed] { ++closed; };
    // The note does not match the waypoint filter. Were its edit cancelled as well, closed would
    // be 11 instead of 1.
    TextMark note(0, 0);
    note.closeEdit = [&closed] { closed += 10; };
    EXPECT_TRUE(list.RemoveAll(TacticalObject::kRouteWaypoint));
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(HasRoute());
    EXPECT_EQ(list.Count(), 1);
    // A mark calls closeEdit when it is destroyed; cleared so that the note's own end does not.
    note.closeEdit = nullptr;
}

TEST(MapObjects, MarksSectionReadsBackEqual)
{
    const SavedMarks saved = SaveSample();
    // The section's exact bytes: what saved games hold.
    std::string golden = VELMORA_TEST_DIR;
    golden += "/ntds_golden/marks_section.bin";
    // With the variable set, the file is rewritten from the present output before it is read, so
    // the comparison below then proves nothing. Set it just for an intended change of the format.
    if (std::getenv("VELMORA_WRITE_GOLDEN")) {
        std::ofstream(golden, std::ios::binary).write(reinterpret_cast<const char*>(saved.bytes.data()),
                                                      static_cast<std::streamsize>(saved.bytes.size()));
    }
    std::ifstream file(golden, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<uint8_t> expected((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved.bytes, expected) << golden;
    MapObjectList list;
    list.markGrid = HundredMetreGrid();
    SectionTestStream in(saved.bytes);
    ASSERT_TRUE(list.Load(in));
    EXPECT_EQ(in.at, saved.bytes.size());
    std::vector<MapMark*> marks;
    list.ForEach([&](TacticalObject& o) { marks.push_back(dynamic_cast<MapMark*>(&o)); });
    ASSERT_EQ(marks.size(), 5u);
    auto* text = dynamic_cast<TextMark*>(marks[0]);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Text(), "Wreck 1944");
    EXPECT_NEAR(text->GetX(), 1200, 1e-9);
    EXPECT_NEAR(text->GetY(), 3400, 1e-9);
    EXPECT_EQ(dynamic_cast<TextMark*>(marks[1])->Text(), "");
    auto* second = dynamic_cast<RouteMark*>(marks[3]);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Previous(), marks[2]) << "the route is chained again in its order";
    EXPECT_EQ(GetLastWaypoint(), second);
    EXPECT_NEAR(second->GetX(), 7100, 1e-9);
    auto* ring = dynamic_cast<RangeRingMark*>(marks[4]);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->Name(), "Datum");
    // The ring was made from its centre at y = 2000 and a point at y = 5000, which gives 3000
    // metres.
    EXPECT_NEAR(ring->RadiusMetres(), 3000, 1e-6);
    EXPECT_EQ(marks[4]->Serial(), 5);
    // Written again, the section is the same bytes.
    SectionTestStream again;
    ASSERT_TRUE(list.Save(again));
    EXPECT_EQ(again.bytes, saved.bytes);
    second->RestorePosition();
    EXPECT_NEAR(second->GetX(), 7000, 1e-9);
}

TEST(MapObjects, BrokenMarksSectionsFailWithoutReadingOn)
{
    const SavedMarks saved = SaveSample();
    // An unknown kind in the first entry's place.
    std::vector<uint8_t> unknown = saved.bytes;
    unknown[4] = 7;
    // Every cut of the section fails, never reads past it.
    std::vector<std::vector<uint8_t>> bad = {unknown};
    // Lengths 0, 3, 6 and so on, ending short of the full size, so the complete section is not
    // among the bad ones.
    for (size_t n = 0; n < saved.bytes.size(); n += 3)
        bad.emplace_back(saved.bytes.begin(), saved.bytes.begin() + static_cast<std::ptrdiff_t>(n));
    for (const auto& b : bad) {
        MapObjectList list;
        list.markGrid = HundredMetreGrid();
        SectionTestStream in(b);
        EXPECT_FALSE(list.Load(in)) << b.size() << " bytes";
    }
    // Without the chart's conversions no mark is made.
    MapObjectList list;
    SectionTestStream in(saved.bytes);
    EXPECT_FALSE(list.Load(in));
    EXPECT_EQ(list.Count(), 0);
}

// A section refused part way, or one whose marks the list cannot take under their serials (an
// object already stands there), leaves the list, the route and the counter as they were.
TEST(MapObjects, ARefusedMarksSectionLeavesNothingBehind)
{
    const SavedMarks saved = SaveSample();
    std::vector<uint8_t> highCounter = saved.bytes;
    // The counter is the section's last four bytes, low byte first. They become FF FF FF 7F, the
    // largest int32_t; the 7F keeps it from reading as -1.
    for (size_t i = highCounter.size() - 4; i < highCounter.size(); ++i)
        highCounter[i] = 0xFF;
    highCounter.back() = 0x7F;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t counterBefore; // the next mark's serial is one above
    };
    // The standing symbol holds serial 2. From counter 0 the first mark takes 1 and the second
    // collides; from 1 the first collides at once. From 3 the marks would start at 4, clear of it,
    // so the last two cases fail on their bytes alone.
    const Case cases[] = {
        {"the second mark's serial is taken", saved.bytes, 0},
        {"the first mark's serial is taken", saved.bytes, 1},
        {"cut in the last mark", std::vector<uint8_t>(saved.bytes.begin(), saved.bytes.end() - 12), 3},
        {"a counter no game reaches", highCounter, 3},
    };
    for (const Case& c : cases) {
        MapObjectList list;
        list.markGrid = HundredMetreGrid();
        MapSymbol standing(3, 0, 0);
        standing.ChangeSerial(2);
        // Set after the symbol is built, because building it has already moved the counter.
        SetTacticalSerialCounter(c.counterBefore);
        SectionTestStream in(c.bytes);
        EXPECT_FALSE(list.Load(in)) << c.what;
        EXPECT_EQ(list.Count(), 1) << c.what;
        EXPECT_EQ(list.Find(2), &standing) << c.what;
        EXPECT_EQ(GetLastWaypoint(), nullptr) << c.what;
        EXPECT_EQ(TacticalSerialCounter(), c.counterBefore) << c.what;
    }
}

} // namespace
