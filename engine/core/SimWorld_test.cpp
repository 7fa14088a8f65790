// The world's platform ids, its spatial registry, trail cells, lookups and order records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/EngineTesting.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/GameMessageHandler.h"
#include "engine/core/SimEngine.h"
#include "platform/ByteIO.h"
#include "platform/Rand15.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

// An engine that has been told of a database with a submarine, an aircraft and a frigate, but has
// no clock or terrain. The database is declared before the engine, so it is destroyed after it;
// that order matters because the engine is given the database's addresses.
struct Fixture {
    Fixture()
    {
        sub = db.AddSubmarine("Varg");
        plane = db.AddAircraft("Hawk");
        ship = db.AddFrigate("Kestrel");
        // Both messages only wait in the queue until the dispatch below. The start message goes in
        // ahead of the addresses, and the tests can create platforms by entity index once both
        // have been handled.
        WriteEngineMsg(*engine.ToEngineQueue(), MakeIni(1));
        WriteEngineMsg(*engine.ToEngineQueue(), db.Addresses());
        DispatchToEngineMessages(engine);
    }
    GameDatabaseBuilder db;
    SimEngine engine;
    int16_t sub = 0, plane = 0, ship = 0;
};

// An id of -1 asks the engine to choose one; any other value passed here is taken as it is. The
// test follows the counter through a collision, the top of the 16-bit range and the return to
// 20000.
TEST(SimWorld, EngineIdsCountFromTheBaseAndSkipTakenOnes)
{
    Fixture f;
    SimWorld& w = f.engine.World();
    // Asking for the next id does not use it up: the first platform created afterwards still gets
    // 20000.
    EXPECT_EQ(f.engine.NextPlatformId(), 20000);
    SimPlatform* a = SimPlatform::Create(f.engine, f.sub, -1, false);
    SimPlatform* b = SimPlatform::Create(f.engine, f.sub, -1, false);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->engineId, 20000);
    EXPECT_EQ(b->engineId, 20001);
    // This takes the very id the counter would hand out next, so the automatic choice after it has
    // to step over 20002 and give 20003.
    SimPlatform* c = SimPlatform::Create(f.engine, f.sub, 20002, false);
    ASSERT_NE(c, nullptr);
    SimPlatform* d = SimPlatform::Create(f.engine, f.sub, -1, false);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->engineId, 20003);
    // At the top of the range the count starts again at the base, never below it.
    w.nextPlatformId = 0xFFFF;
    SimPlatform* top = SimPlatform::Create(f.engine, f.sub, -1, false);
    // The counter returns to 20000, but 20000 to 20003 still belong to the four platforms above,
    // so the first free id is 20004.
    SimPlatform* wrapped = SimPlatform::Create(f.engine, f.sub, -1, false);
    ASSERT_TRUE(top && wrapped);
    EXPECT_EQ(top->engineId, 0xFFFF);
    EXPECT_EQ(wrapped->engineId, 20004);
    // A deleted platform takes only its own entry.
    w.DeletePlatform(b);
    EXPECT_EQ(w.FindPlatform(20000), a);
    EXPECT_EQ(w.FindPlatform(20001), nullptr);
}

// Two weapons are needed to show that the answer follows the number left: deleting the first must
// not clear it while the second exists. The frigate is there before and after them and does not
// count as a weapon.
TEST(SimWorld, HoldsWeaponsWhileAWeaponPlatformExists)
{
    Fixture f;
    SimWorld& w = f.engine.World();
    const ObjectRecord* boat = f.db.ObjectOf(f.sub);
    ASSERT_NE(boat, nullptr);
    // The fixture adds no torpedo by name, so one is reached through the submarine: its first
    // launcher entry is an index into the database's launchers, and that launcher's first weapon
    // is the entity to create.
    const int16_t torpedo = f.db.launchers[static_cast<size_t>(boat->launchers[0])].weaponEntities[0];
    SimPlatform* ship = SimPlatform::Create(f.engine, f.ship, -1, false);
    ASSERT_NE(ship, nullptr);
    EXPECT_FALSE(w.MayHoldWeapons());
    SimPlatform* first = SimPlatform::Create(f.engine, torpedo, -1, false);
    SimPlatform* second = SimPlatform::Create(f.engine, torpedo, -1, false);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(w.MayHoldWeapons());
    w.DeletePlatform(first);
    EXPECT_TRUE(w.MayHoldWeapons());
    w.DeletePlatform(second);
    EXPECT_FALSE(w.MayHoldWeapons());
    w.DeletePlatform(ship);
    EXPECT_FALSE(w.MayHoldWeapons());
}

// Creating a platform does not register it. The count is still 0 after the aircraft is added,
// although the submarine and the frigate exist by then; those two enter when they are added
// themselves.
TEST(SimWorld, OnlySurfaceAndLandCategoriesEnterTheRegistry)
{
    Fixture f;
    SimWorld& w = f.engine.World();
    SimPlatform* boat = SimPlatform::Create(f.engine, f.sub, 1, false);
    SimPlatform* plane = SimPlatform::Create(f.engine, f.plane, 2, false);
    SimPlatform* frigate = SimPlatform::Create(f.engine, f.ship, 3, false);
    ASSERT_TRUE(boat && plane && frigate);
    w.AddPlatform(plane, false);
    EXPECT_EQ(w.registry.ItemCount(), 0u);
    w.AddPlatform(boat, false);
    w.AddPlatform(frigate, false);
    EXPECT_EQ(w.registry.ItemCount(), 2u);
    // The aircraft has no registry entry, so taking it out of the world must leave the other two
    // entries in place.
    w.RemovePlatform(plane, false);
    EXPECT_EQ(w.registry.ItemCount(), 2u);
    w.RemovePlatform(boat, false);
    EXPECT_EQ(w.registry.ItemCount(), 1u);
    // The world's own list did hold the aircraft, unlike the registry. With the aircraft and the
    // submarine removed, the frigate is what remains.
    EXPECT_EQ(w.platforms.Count(), 1);
}

// A frigate class on a sea whose clock the test turns.
struct FrigateSea {
    FrigateSea()
    {
        ship = db.AddFrigate("Kestrel");
        StartEngineOnTerrain(engine, db, clock, sea);
    }
    // Members are destroyed in reverse order of declaration, so the engine goes first, while the
    // database, sea and clock it was started with still exist.
    GameDatabaseBuilder db;
    int16_t ship = 0;
    DrawnSea sea;
    FakeTimeManager clock{1};
    SimEngine engine;
};

// The first pass tells the game of the platforms it has not heard of yet from the last added to the
// first, and only then of the fixed objects, oldest first.
TEST(SimWorld, TheFirstPassAnnouncesThePlatformsNewestFirstThenTheFixedObjects)
{
    FrigateSea f;
    std::vector<int32_t> order; // platform ids in the order the game first hears of them
    // The platform id sits in bytes 4 to 7 of a slot and is copied out, which needs no alignment.
    // Several messages may name the same platform, so an id is recorded at its first appearance.
    EngineClockRun run(f.engine, f.clock, [&](const uint8_t* slot, size_t) {
        int32_t id;
        std::memcpy(&id, slot + 4, 4);
        if (std::find(order.begin(), order.end(), id) == order.end())
            order.push_back(id);
    });
    SimWorld& w = f.engine.World();
    // Ids 1 to 3 become platforms, 50 and 51 fixed objects. They are mixed so that the expected
    // order 3, 2, 1, 50, 51 can come only from the kind and the direction of each walk, not from
    // the order of insertion as a whole.
    for (int32_t id : {50, 1, 2, 51, 3}) {
        if (id < 50) {
            // Added before the start: the game has not heard of it.
            ASSERT_TRUE(w.AddPlatform(SimPlatform::Create(f.engine, f.ship, id, false), true));
            continue;
        }
        // A fixed object is kept as its create message in a list of its own and is no platform
        // yet.
        MsgCreatePlatform m{};
        m.header.id = id;
        m.entityIndex = f.ship;
        m.x = 100.0 * id;
        m.launchTimeOrGuide = -1;
        w.worldObjects.push_back(m);
    }
    w.ReportNewcomers();
    run.Drain();
    EXPECT_EQ(order, (std::vector<int32_t>{3, 2, 1, 50, 51}));
}

// A pass that finds nothing to remove or announce leaves the list alone until something changes;
// a platform marked between passes, or rewritten in place by a restore, is still taken care of by
// the very next pass (no event of its own runs in it: the clock stands).
TEST(SimWorld, PlatformsMarkedBetweenQuietPassesAreSeenAtTheNext)
{
    FrigateSea f;
    SimEngine& engine = f.engine;
    const int16_t ship = f.ship;
    std::vector<std::pair<int, int32_t>> sent; // type, platform id
    // Byte 2 of a slot is the message type and bytes 4 to 7 the platform id. The pair is kept
    // because a case must find the right message for the right platform.
    EngineClockRun run(engine, f.clock, [&](const uint8_t* slot, size_t) {
        int32_t id;
        std::memcpy(&id, slot + 4, 4);
        sent.emplace_back(slot[2], id);
    });
    platform::Rand15 rng(1);
    // Index i is activated under id i + 1, which gives the ids 1 to 4 that the cases below look
    // up.
    for (int i = 0; i < 4; ++i) {
        WriteEngineMsg(*engine.ToEngineQueue(), BenchFleetPlatform(i, ship, ship, rng));
        MsgActivatePlatform a{};
        a.header.id = i + 1;
        WriteEngineMsg(*engine.ToEngineQueue(), a);
    }
    run.Start();
    run.RunTo(3.0);
    SimWorld& w = engine.World();
    ASSERT_EQ(w.platforms.Count(), 4);
    struct Case {
        const char* what;
        int32_t id;
        std::function<void(SimPlatform&)> change;
        int expectedType; // what the game hears of the platform in the next pass
        bool stays;
    } cases[] = {
        {"marked for removal", 2, [](SimPlatform& p) { p.SetRemoved(3); }, kMsgPlatformRemoved, false},
        {"marked by a restore's flags",
         4,
         [&](SimPlatform& p) {
             // The flag is written directly instead of through SetRemoved, with the engine in its
             // restoring state, so the next pass has to notice a change that no removal call
             // reported.
             engine.SetRestoring(true);
             p.flags |= SimPlatform::kRemoved;
             engine.SetRestoring(false);
         },
         kMsgPlatformRemoved,
         false},
        {"unknown to the game after a restore",
         1,
         [&](SimPlatform& p) {
             engine.SetRestoring(true);
             // Clearing this makes the platform unknown to the game again. It must be announced
             // once more and stay in the list.
             p.announced = false;
             engine.SetRestoring(false);
         },
         kMsgPlatformInfo,
         true},
    };
    for (const Case& c : cases) {
        // Two quiet passes first: the walks have settled.
        engine.RunPass();
        engine.RunPass();
        // Delivers what the start and the quiet passes produced and then forgets it, so that
        // whatever is found in the list afterwards comes from the pass after the change.
        run.Drain();
        sent.clear();
        SimPlatform* p = w.FindPlatform(c.id);
        ASSERT_NE(p, nullptr) << c.what;
        // The cases share one engine and their removals add up: 4 platforms at first, 3 after the
        // first case, 2 after the second and still 2 after the third. The count is therefore read
        // afresh each time.
        const int before = w.platforms.Count();
        c.change(*p);
        engine.RunPass();
        run.Drain();
        EXPECT_NE(std::find(sent.begin(), sent.end(), std::make_pair(c.expectedType, c.id)), sent.end()) << c.what;
        EXPECT_EQ(w.FindPlatform(c.id) != nullptr, c.stays) << c.what;
        EXPECT_EQ(w.platforms.Count(), before - (c.stays ? 0 : 1)) << c.what;
    }
}

TEST(SimWorld, PlatformBuiltFromItsRecords)
{
    Fixture f;
    SimPlatform* sub = SimPlatform::Create(f.engine, f.sub, 1, false);
    // The last argument is what differs in control here: with true the platform is not engine
    // controlled.
    SimPlatform* driven = SimPlatform::Create(f.engine, f.ship, 2, true);
    ASSERT_TRUE(sub && driven);
    EXPECT_TRUE(sub->EngineControlled());
    EXPECT_FALSE(driven->EngineControlled());
    EXPECT_EQ(sub->trailLength, 75);
    EXPECT_EQ(sub->trailSpan, 900);
    EXPECT_EQ(driven->trailLength, 150);
    EXPECT_EQ(sub->strength, 300);
    EXPECT_EQ(sub->profileValues[0], -20);
    EXPECT_EQ(sub->targetGroup, 0);
    EXPECT_EQ(driven->targetGroup, 1);
    EXPECT_TRUE(sub->flags & SimPlatform::kOnDataLink);
    EXPECT_EQ(sub->spatialItem.cellShift, 12);
    // The registry item's radius is half the platform's length, so 45 stands for a submarine 90
    // long.
    EXPECT_FLOAT_EQ(static_cast<float>(sub->spatialItem.radius), 45.0f) << "half the length";
}

// Blocks are found by rounding down, not towards zero. Along x, -1024 to just below 0 is one block
// and 0 to just below 1024 the next; truncation would put -1 and 0 together, which the last case
// rules out.
TEST(SimWorld, TrailCellsAreBlocksOf1024By2048Metres)
{
    struct Case {
        double x1, y1, x2, y2;
        bool same;
    } cases[] = {
        {0, 0, 1023.9, 2047.9, true},
        {1024, 0, 2047, 2047, true},
        {1023, 0, 1024, 0, false},
        {0, 2047, 0, 2048, false},
        {-1, -1, -1024, -2048, true},
        {-1, 0, 0, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SimWorld::TrailCellKey(c.x1, c.y1) == SimWorld::TrailCellKey(c.x2, c.y2), c.same)
            << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
}

// Names match whatever their case, as "varg" and "air RADAR" show. A search by name that fails
// gives -1, a search by id a null pointer.
TEST(SimWorld, DatabaseLookups)
{
    Fixture f;
    SimWorld& w = f.engine.World();
    EXPECT_EQ(w.FindEntityByName("varg"), f.sub);
    EXPECT_EQ(w.FindEntityByName("Nothing"), -1);
    const SensorRecord* record = nullptr;
    const int radar = w.FindSensorRecord("air RADAR", &record);
    ASSERT_GE(radar, 0);
    EXPECT_EQ(record->kind, 8);
    EXPECT_EQ(w.FindSensorRecord("None", &record), -1);
    // The pointer still held the radar's record from the search before, so a failed search has to
    // clear it rather than leave it alone.
    EXPECT_EQ(record, nullptr);
    // Addresses are compared: the lookup returns the database's own record, not a copy of it.
    EXPECT_EQ(w.FindObjectById(f.db.objects[1].recordId), &f.db.objects[1]);
    EXPECT_EQ(w.FindObjectById(-7), nullptr);
}

TEST(OrderRecord, NewAndCopied)
{
    OrderRecord order(nullptr);
    EXPECT_EQ(order.kind, 11);
    EXPECT_EQ(order.flags, 0x180u);
    EXPECT_EQ(order.ArrivalFactor(), 8.0);
    EXPECT_EQ(order.time, -1.0);
    EXPECT_EQ(order.Kind(), OrderRecord::kKind);
    order.number = 42;
    order.orderValues[9] = 7;
    order.X() = 3;
    order.subRoute.Append(new OrderRecord(nullptr));
    // CopyFrom is called on the order to be copied and returns a new one, which the caller has to
    // delete.
    OrderRecord* copy = order.CopyFrom();
    EXPECT_EQ(copy->number, 42);
    EXPECT_EQ(copy->orderValues[9], 7);
    EXPECT_EQ(copy->X(), 3);
    EXPECT_EQ(copy->subRoute.Count(), 0) << "the sub-route stays with the original";
    delete copy;
}

// An order whose target or guide goes is cancelled in its owner's list (mission orders when its
// flag bit 0 is set, else user orders) and keeps no pointer to what went.
TEST(OrderRecord, GoesWithItsTargetOrGuide)
{
    struct Case {
        const char* what;
        bool asGuide;
        bool mission;
        bool owned;
    } cases[] = {
        {"target of a user order", false, false, true},
        {"guide of a user order", true, false, true},
        {"target of a mission order", false, true, true},
        {"target of an order without owner", false, false, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        // The platform is created but not added to the world's list, and the test itself deletes
        // it at the end of the case.
        std::unique_ptr<SimPlatform> owner(SimPlatform::Create(f.engine, f.ship, 7, false));
        ASSERT_NE(owner, nullptr);
        auto* object = new SimObject;
        auto* order = new OrderRecord(c.owned ? owner.get() : nullptr);
        // An order without an owner goes into no list, so it is held here. An owned one is
        // appended to its owner's list below and must not have a second holder.
        std::unique_ptr<OrderRecord> loose(c.owned ? nullptr : order);
        if (c.mission)
            order->flags |= 0x1;
        (c.asGuide ? order->guide : order->target) = object;
        // Setting the pointer alone is not enough: the link ties the order to the object, so that
        // the deletion below reaches the order and clears its pointer.
        order->Link(object);
        if (c.owned)
            (c.mission ? owner->missionOrders : owner->userOrders).Append(order);
        delete object;
        EXPECT_TRUE(order->flags & OrderRecord::kDead) << c.what;
        EXPECT_EQ(order->target, nullptr) << c.what;
        EXPECT_EQ(order->guide, nullptr) << c.what;
        // Just the list that held the order is marked for replanning. An order without an owner
        // marks neither.
        EXPECT_EQ(owner->replanMissionOrders, c.owned && c.mission) << c.what;
        EXPECT_EQ(owner->replanUserOrders, c.owned && !c.mission) << c.what;
    }
}

TEST(OrderRecord, SaveRecordRoundTripsWithItsSubRoute)
{
    Fixture f;
    SimPlatform* owner = SimPlatform::Create(f.engine, f.ship, 7, false);
    ASSERT_NE(owner, nullptr);
    OrderRecord order(owner);
    order.number = 12;
    order.kind = 7;
    order.X() = 1500.25;
    order.Speed() = 18;
    order.orderValues[3] = -4;
    order.flags |= 0x02;
    order.command = 8;
    order.hasPlainTarget = true;
    order.targetText = "Hull Sonar";
    auto* sub = new OrderRecord(owner);
    sub->number = 13;
    sub->command = 9;
    sub->flags |= 0x02;
    sub->hasPlainTarget = true;
    sub->targetValue = 77;
    // A third level, with no owner, shows that saving and restoring go down through sub-orders of
    // sub-orders and that a missing owner comes back as null.
    sub->subRoute.Append(new OrderRecord(nullptr));
    order.subRoute.Append(sub);

    MemorySaveStream stream;
    // The tag is stored low byte first, so 0xBEEF begins with 0xEF. The byte check below relies on
    // that to find where the block ends.
    ASSERT_TRUE(order.Save(stream, 0xBEEF));
    MemorySaveStream again;
    ASSERT_TRUE(order.Save(again, 0xBEEF));
    EXPECT_EQ(stream.Bytes(), again.Bytes()) << "saving leaves the order as it was";
    // owner (8), kind word (4), block, tag: the block sits at its published width.
    EXPECT_EQ(stream.Bytes()[12 + OrderRecord::kBlockBytes], 0xEF);

    MemorySaveStream in(stream.Bytes());
    std::unique_ptr<OrderRecord> back(OrderRecord::Restore(in, 0xBEEF, &f.engine.World()));
    ASSERT_NE(back, nullptr);
    // The restore must use up the record exactly; reading too little or too much would put
    // whatever follows it in a longer stream out of step.
    EXPECT_EQ(in.Position(), stream.Bytes().size());
    // The owner is the same platform object as before, found through the world that was passed in
    // and not built anew.
    EXPECT_EQ(back->owner, owner);
    EXPECT_EQ(back->number, 12);
    EXPECT_EQ(back->X(), 1500.25);
    EXPECT_EQ(back->orderValues[3], -4);
    EXPECT_EQ(back->targetText, "Hull Sonar");
    ASSERT_EQ(back->subRoute.Count(), 1);
    OrderRecord* backSub = back->subRoute.First();
    EXPECT_EQ(backSub->targetValue, 77);
    EXPECT_EQ(backSub->subRoute.Count(), 1);
    EXPECT_EQ(backSub->subRoute.First()->owner, nullptr);

    // Every cut of the record, and a wrong tag, fail without a crash.
    for (size_t n = 0; n < stream.Bytes().size(); n += 7) {
        // The first cut has length 0, so an empty stream is among the inputs that must give null.
        MemorySaveStream cut(std::vector<uint8_t>(stream.Bytes().begin(), stream.Bytes().begin() + static_cast<long>(n)));
        EXPECT_EQ(OrderRecord::Restore(cut, 0xBEEF, &f.engine.World()), nullptr) << n;
    }
    MemorySaveStream wrongTag(stream.Bytes());
    EXPECT_EQ(OrderRecord::Restore(wrongTag, 0xBEEE, nullptr), nullptr);
}

TEST(OrderRecord, RestoreRefusesDeepNesting)
{
    // Each level: no owner, the kind word, a zero block, the tag, no target, no guide, one sub-order.
    platform::ByteWriter out;
    // The loop runs from 0 to kMaxNesting + 1 inclusive and so writes kMaxNesting + 2 levels, more
    // than a restore accepts.
    for (int level = 0; level <= OrderRecord::kMaxNesting + 1; ++level) {
        if (level > 0)
            out.I32(-1); // the sub-order's owner
        out.I32(-1);
        out.I32(OrderRecord::kKind);
        out.Zeros(OrderRecord::kBlockBytes);
        out.U16(1);
        out.I32(-1);
        out.U16(1);
        out.I32(-1);
        out.U16(1);
        // The number of sub-orders: each level promises one more, which the next turn of the loop
        // writes.
        out.I32(1);
    }
    MemorySaveStream in(out.Bytes());
    EXPECT_EQ(OrderRecord::Restore(in, 1, nullptr), nullptr);
}

} // namespace
