// The map object list: serial-keyed registry, kind filters, hit tests, selection and the Tab cycle.
#include "Velmora/command/MapObjectList.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Velmora/simclient/SaveFields.h"

namespace {

// Keeps the tactical objects in a list sorted by serial and answers picks, selection, Tab steps,
// removal and saving from it. The operations walk through ForEach, which works on a copy, and pick
// their objects with KindMatches. Selected and visited flags live in the objects; SelectNext
// relies on the visited ones to know where Tab has been. A list resets the serial counter and
// registers itself when constructed, so it must exist before the objects that are to stand in it.
std::unique_ptr<MapObjectList> g_mapObjects;

// Orders an element against a key by comparing, not subtracting, so no difference can overflow.
int CompareSerial(const void* element, const void* key)
{
    const int64_t a = static_cast<const TacticalObject*>(element)->Serial();
    const int64_t b = FlexLLKeyValue(key);
    return a < b ? -1 : a > b ? 1 : 0;
}

// Per filter 0..17, the values 0..17 it matches (bit n: value n); the relation is symmetric.
constexpr uint32_t FilterBits(std::initializer_list<int> values)
{
    // Value n sets bit n: {4, 5, 6} gives 16 + 32 + 64 = 112.
    uint32_t b = 0;
    for (int v : values)
        b |= 1u << v;
    return b;
}
// The row number is the filter. A change in one row needs its mirror: row 9 holds 4, 5 and 6, and
// rows 4, 5 and 6 each hold 9. Group filters do not match one another, so 17 does not match 9
// although it covers the mark kinds.
constexpr uint32_t kFilterTable[18] = {
    FilterBits({0, 2, 3, 10, 11, 12, 13, 15, 16, 17}),
    FilterBits({1, 2, 3, 10, 11, 12, 13, 15, 16, 17}),
    FilterBits({0, 1, 2, 10, 11, 12, 16, 17}),
    FilterBits({0, 1, 3, 10, 11, 13, 15, 17}),
    FilterBits({4, 9, 12, 13, 17}),
    FilterBits({5, 9, 12, 13, 17}),
    FilterBits({6, 9, 12, 13, 17}),
    FilterBits({7, 11, 12, 13, 14, 15, 16, 17}),
    FilterBits({8, 11, 12, 13, 14, 15, 16, 17}),
    FilterBits({4, 5, 6}),
    FilterBits({0, 1, 2, 3}),
    FilterBits({0, 1, 2, 3, 7, 8}),
    FilterBits({0, 1, 2, 4, 5, 6, 7, 8}),
    FilterBits({0, 1, 3, 4, 5, 6, 7, 8}),
    FilterBits({7, 8}),
    FilterBits({0, 1, 3, 7, 8}),
    FilterBits({0, 1, 2, 7, 8}),
    FilterBits({0, 1, 2, 3, 4, 5, 6, 7, 8}),
};

int32_t PixelDistance(const TacticalObject& o, MapPixel p)
{
    return std::abs(o.SymbolX() - p.x) + std::abs(o.SymbolY() - p.y);
}

} // namespace

MapObjectList::MapObjectList() : m_list(CompareSerial, 12)
{
    SetTacticalSerialCounter(0);
    SetTacticalObjectRegistry(this);
}

MapObjectList::~MapObjectList()
{
    // The registry is cleared before any mark is deleted, so a mark being destroyed cannot reach
    // this list through it.
    SetTacticalObjectRegistry(nullptr);
    while (auto* o = static_cast<TacticalObject*>(m_list.First())) {
        // Taken off the list before the delete, because the list's comparison reads Serial() from
        // the objects it still holds.
        m_list.Remove(FlexLLKey(o->Serial()));
        if (KindMatches(o->MapKind(), kUserMarks))
            delete o;
    }
}

bool MapObjectList::Add(TacticalObject& object, int32_t serial)
{
    // The list is sorted by the object's own serial, so entering it under another would break
    // later searches.
    if (serial != object.Serial())
        return false;
    return m_list.Insert(&object, FlexLLKey(serial)) != nullptr;
}

bool MapObjectList::Remove(TacticalObject& object, int32_t serial)
{
    // Another object may stand under this serial; only the one passed in is removed.
    if (m_list.Find(FlexLLKey(serial)) != &object)
        return false;
    return m_list.Remove(FlexLLKey(serial)) != nullptr;
}

bool MapObjectList::Remove(int32_t serial) { return m_list.Remove(FlexLLKey(serial)) != nullptr; }

TacticalObject* MapObjectList::Find(int32_t serial) const
{
    return static_cast<TacticalObject*>(m_list.Find(FlexLLKey(serial)));
}

int32_t MapObjectList::HighestSerial() const
{
    // The list runs in serial order: its last object holds the highest.
    int32_t highest = 0;
    auto& list = const_cast<FlexLL&>(m_list);
    // Walking moves the list's own cursor, even in a const method. Push and pop give an outer walk
    // its place back.
    list.PushCursor();
    list.Rewind();
    while (auto* o = static_cast<TacticalObject*>(list.Next()))
        highest = o->Serial();
    list.PopCursor();
    return highest;
}

// Visits in serial order the objects listed when the walk starts; one added by visit waits for the
// next walk. Visit cannot end the walk early, so searches keep their first find and ignore the
// rest.
void MapObjectList::ForEach(const std::function<void(TacticalObject&)>& visit) const
{
    // The list's own cursors belong to nested walks of its users; a copy keeps this one safe
    // while visit removes objects.
    std::vector<TacticalObject*> all;
    auto& list = const_cast<FlexLL&>(m_list);
    list.PushCursor();
    list.Rewind();
    while (auto* o = static_cast<TacticalObject*>(list.Next()))
        all.push_back(o);
    list.PopCursor();
    for (TacticalObject* o : all)
        if (m_list.Find(FlexLLKey(o->Serial())) == o)
            visit(*o);
}

bool MapObjectList::KindMatches(int32_t kind, int32_t filter)
{
    // Equality comes first, so a value matches itself even where its row omits it, as 9 does, or
    // where it lies outside the table.
    if (kind == filter)
        return true;
    // Guards both the table index and the shift count.
    if (kind < 0 || filter < 0 || kind > 17 || filter > 17)
        return false;
    // The shift binds tighter than the &. For kind 4 and filter 9, 112 >> 4 is 7, whose low bit is
    // 1: a match.
    return (kFilterTable[filter] >> kind & 1) || (kFilterTable[kind] >> filter & 1);
}

TacticalObject* MapObjectList::FindAt(MapPixel p, int32_t filter) const
{
    TacticalObject* best = nullptr;
    int32_t bestDistance = 0;
    ForEach([&](TacticalObject& o) {
        if (!o.OnMap() || !KindMatches(o.MapKind(), filter))
            return;
        const int32_t r = o.PickRadius();
        // The pick area is a square: with radius 7, a point 7 pixels off on both axes still hits,
        // at distance 14.
        if (std::abs(o.SymbolX() - p.x) > r || std::abs(o.SymbolY() - p.y) > r)
            return;
        const int32_t d = PixelDistance(o, p);
        // Strictly less, so on a tie the object with the lower serial stays.
        if (!best || d < bestDistance) {
            best = &o;
            bestDistance = d;
        }
    });
    return best;
}

// Has no pick radius: the nearest matching object on the map is found however far it lies.
TacticalObject* MapObjectList::NearestUnvisited(MapPixel p, int32_t filter) const
{
    TacticalObject* best = nullptr;
    int32_t bestDistance = 0;
    ForEach([&](TacticalObject& o) {
        if (!o.OnMap() || o.Visited() || !KindMatches(o.MapKind(), filter))
            return;
        const int32_t d = PixelDistance(o, p);
        if (!best || d < bestDistance) {
            best = &o;
            bestDistance = d;
        }
    });
    return best;
}

bool MapObjectList::SelectAt(MapPixel p, int32_t filter)
{
    TacticalObject* o = FindAt(p, filter);
    if (!o) {
        SetSelected(false, true, filter);
        return false;
    }
    // Picking an object that is already selected changes nothing, so other selected objects and
    // the Tab history stay.
    if (!o->Selected()) {
        ClearVisited(filter);
        SetSelected(false, true, filter);
        o->SetSelected(true);
    }
    return true;
}

// Objects outside the filter keep their flags. Deselecting also drops the second selection, while
// selecting leaves it alone.
void MapObjectList::SetSelected(bool value, bool clearVisited, int32_t filter)
{
    ForEach([&](TacticalObject& o) {
        if (!KindMatches(o.MapKind(), filter))
            return;
        o.SetSelected(value);
        if (!value)
            o.ClearSecondSelection();
        if (clearVisited)
            o.SetVisited(false);
    });
}

void MapObjectList::ClearVisited(int32_t filter)
{
    ForEach([&](TacticalObject& o) {
        if (KindMatches(o.MapKind(), filter))
            o.SetVisited(false);
    });
}

TacticalObject* MapObjectList::FindSelected(int32_t filter) const
{
    TacticalObject* found = nullptr;
    ForEach([&](TacticalObject& o) {
        if (!found && o.Selected() && KindMatches(o.MapKind(), filter))
            found = &o;
    });
    return found;
}

// Steps from the selected object to the nearest unvisited one. With objects at x 0, 10 and 30 and
// the first selected, Tab goes to 10, then 30; then all are visited, a new round starts and it
// returns to 10.
bool MapObjectList::SelectNext(int32_t filter)
{
    // User marks lose their selection whatever the filter, so a mark is never the object the step
    // starts from.
    SetSelected(false, true, kUserMarks);
    if (TacticalObject* current = FindSelected(filter)) {
        // The current object is at distance 0 from itself and would win the search unless marked
        // visited.
        current->SetVisited(true);
        const MapPixel from{current->SymbolX(), current->SymbolY()};
        TacticalObject* next = NearestUnvisited(from, filter);
        // The round is complete. The flags are cleared, but the current object is marked again so
        // that the new round moves on to another.
        if (!next) {
            ClearVisited(filter);
            current->SetVisited(true);
            next = NearestUnvisited(from, filter);
        }
        if (next) {
            // The visited flags are kept here; clearing them would let Tab swing between two close
            // neighbours.
            SetSelected(false, false, filter);
            next->SetSelected(true);
            next->SetVisited(true);
            return true;
        }
    }
    // Reached when nothing is selected or the selected object has no other to go to. The own ship
    // is tested against the filter as kind 0.
    TacticalObject* own = ownShip ? ownShip() : nullptr;
    if (own && own->OnMap() && KindMatches(0, filter)) {
        SetSelected(false, true, filter);
        own->SetSelected(true);
        own->SetVisited(true);
        return true;
    }
    // Without a suitable own ship, the cycle starts at the lowest serial on the map.
    TacticalObject* first = nullptr;
    ForEach([&](TacticalObject& o) {
        if (!first && o.OnMap() && KindMatches(o.MapKind(), filter))
            first = &o;
    });
    SetSelected(false, true, filter);
    if (!first)
        return false;
    first->SetSelected(true);
    first->SetVisited(true);
    return true;
}

// Selects at most one object, the lowest serial inside, borders included. The corners must come as
// top left and bottom right; swapped, they match nothing.
bool MapObjectList::SelectInRect(MapPixel a, MapPixel b, int32_t filter)
{
    SetSelected(false, true, filter);
    ClearVisited(filter);
    TacticalObject* first = nullptr;
    ForEach([&](TacticalObject& o) {
        if (!first && o.OnMap() && KindMatches(o.MapKind(), filter) && o.SymbolX() >= a.x && o.SymbolX() <= b.x &&
            o.SymbolY() >= a.y && o.SymbolY() <= b.y)
            first = &o;
    });
    if (first)
        first->SetSelected(true);
    return first != nullptr;
}

bool MapObjectList::RemoveAll(int32_t filter)
{
    // True for filters 4, 5, 6 and 9 only, so just these delete what they remove; the others only
    // take objects off the list.
    const bool destroy = KindMatches(filter, kUserMarks);
    bool any = false;
    ForEach([&](TacticalObject& o) {
        if (!KindMatches(o.MapKind(), filter))
            return;
        // Must come before the delete, as the list reads serials from the objects it holds.
        m_list.Remove(FlexLLKey(o.Serial()));
        any = true;
        if (!destroy)
            return;
        // A mark's open edit is cancelled first, so it never works on a freed mark.
        if (auto* mark = dynamic_cast<MapMark*>(&o))
            mark->EndEdit();
        delete &o;
    });
    return any;
}

bool MapObjectList::Save(SaveStreamInterface& stream) const
{
    SaveOut o(stream);
    // The marks are gathered first because their number is written ahead of the entries.
    std::vector<MapMark*> marks;
    ForEach([&](TacticalObject& t) {
        if (KindMatches(t.MapKind(), kUserMarks))
            if (auto* mark = dynamic_cast<MapMark*>(&t))
                marks.push_back(mark);
    });
    // With no marks the conversions are not needed, and an empty section is still written.
    if (!marks.empty() && (!markGrid.toCell || !markGrid.toMetres))
        return false;
    o.I32(static_cast<int32_t>(marks.size()));
    for (MapMark* m : marks) {
        o.I32(m->MapKind());
        double column = 0, row = 0;
        if (!markGrid.toCell(m->GetX(), m->GetY(), &column, &row))
            return false;
        o.F64(column);
        o.F64(row);
        // A ring's edge point follows its centre here, although SaveOwn writes it too, because
        // LoadMark needs both points to construct the ring.
        if (auto* ring = dynamic_cast<RangeRingMark*>(m)) {
            if (!markGrid.toCell(ring->EdgeX(), ring->EdgeY(), &column, &row))
                return false;
            o.F64(column);
            o.F64(row);
        }
        m->SaveOwn(o, markGrid);
    }
    o.Marker();
    o.I32(TacticalSerialCounter());
    // Carries the failures that SaveOwn could only note in the stream's state.
    return o.ok;
}

namespace {

// A saved mark's entry: its kind and the points it is made from, then its own part.
std::unique_ptr<MapMark> LoadMark(SaveIn& in, const MarkGrid& grid)
{
    const int32_t kind = in.I32();
    // An unknown kind ends the load, since the length of its entry is not known and the next one
    // could not be found.
    if (!in.ok || (kind != TacticalObject::kTextMark && kind != TacticalObject::kRangeRing &&
                   kind != TacticalObject::kRouteWaypoint))
        return nullptr;
    const int points = kind == TacticalObject::kRangeRing ? 2 : 1;
    double x[2] = {}, y[2] = {};
    for (int i = 0; i < points; ++i) {
        const double column = in.Finite(), row = in.Finite();
        // toMetres is called without a test because Load refuses a section with marks when the
        // conversions are not set.
        if (!in.ok || !grid.toMetres(column, row, &x[i], &y[i]) || !std::isfinite(x[i]) || !std::isfinite(y[i]))
            return nullptr;
    }
    std::unique_ptr<MapMark> mark;
    if (kind == TacticalObject::kTextMark)
        mark = std::make_unique<TextMark>(x[0], y[0]);
    else if (kind == TacticalObject::kRouteWaypoint)
        mark = std::make_unique<RouteMark>(x[0], y[0]);
    else
        mark = std::make_unique<RangeRingMark>(x[0], y[0], x[1], y[1]);
    // On failure the unique_ptr destroys the half-read mark, and a waypoint's destructor takes it
    // out of the route chain again.
    if (!mark->LoadOwn(in, grid) || !in.ok)
        return nullptr;
    return mark;
}

} // namespace

// Adds the saved marks to those already listed, which are not removed here. The marks are held
// apart until the whole section has been read and checked.
bool MapObjectList::Load(SaveStreamInterface& stream)
{
    SaveIn in(stream);
    const int32_t marks = in.Count(1 << 20);
    if (!in.ok || (marks > 0 && (!markGrid.toCell || !markGrid.toMetres)))
        return false;
    // Kept for refuse, which destroys the marks loaded so far and then puts this value back.
    const int32_t before = TacticalSerialCounter();
    std::vector<std::unique_ptr<MapMark>> loaded;
    auto refuse = [&] {
        loaded.clear();
        SetTacticalSerialCounter(before);
        return false;
    };
    for (int32_t i = 0; i < marks; ++i) {
        std::unique_ptr<MapMark> mark = LoadMark(in, markGrid);
        // A mark the list did not take under its serial would belong to nobody.
        if (!mark || Find(mark->Serial()) != mark.get())
            return refuse();
        loaded.push_back(std::move(mark));
    }
    if (!in.Marker())
        return refuse();
    const int32_t counter = in.I32();
    // Checked before ownership changes hands; after this nothing can fail, so a mark is either
    // kept with all the others or destroyed.
    if (!in.ok || counter < 0 || counter > kMaxTacticalSerial)
        return refuse();
    // The list owns its marks from here.
    for (auto& mark : loaded)
        mark.release();
    // Set last, so the saved counter replaces whatever value it had after the marks were built.
    SetTacticalSerialCounter(counter);
    return true;
}

MapObjectList* GetMapObjectList() { return g_mapObjects.get(); }
void CreateMapObjectList() { g_mapObjects = std::make_unique<MapObjectList>(); }
// reset empties the pointer before it deletes the list, so GetMapObjectList gives null while the
// marks are being destroyed.
void DestroyMapObjectList() { g_mapObjects.reset(); }
