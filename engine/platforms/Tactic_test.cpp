// Tactic arbitration: who holds a request, the weights of the groups, the range scaling, the
// platform's list of offers, and the doctrine order helpers.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/EngineTesting.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/GameMessageHandler.h"
#include "engine/core/SimEngine.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/Tactic.h"
#include "engine/platforms/Track.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

// A running engine over a database holding one submarine type and one torpedo type, which is all
// these tests need. db is declared before engine, so the engine is destroyed first, while the
// database it was started with still exists.
struct Fixture {
    Fixture()
    {
        sub = db.AddSubmarine("Varg");
        torpedo = db.AddTorpedo("Mk9");
        StartEngineWith(engine, db);
    }
    SimPlatform* Make(int16_t entity, int32_t id)
    {
        SimPlatform* p = SimPlatform::Create(engine, entity, id, false);
        // Starts at the origin at height -50, that is 50 m under water. Tests that need a distance
        // or another height set it themselves afterwards.
        p->Motion()->InitMotion(0, 0, -50, 0, 0, 0);
        return p;
    }
    GameDatabaseBuilder db;
    SimEngine engine;
    int16_t sub = 0, torpedo = 0;
};

// Builds an offer by hand, without Activate: the active priority is set directly and equals the
// base priority. The default blend of 0 makes the offer exclusive, so it competes for a request
// instead of being averaged into it.
std::unique_ptr<Tactic> Offering(uint8_t active, double hold = 11.0, int32_t blend = 0)
{
    auto t = std::make_unique<Tactic>(active, "test");
    t->activePriority = active;
    t->holdTime = hold;
    t->blend = blend;
    return t;
}

// The table fixes the order of the rules. A higher priority wins at once, and so does a renewed
// offer from the holder, even a weaker one (20 against 100). Any other offer has to wait until now
// is strictly past the expiry, so 50.0 is refused and 50.5 taken. An expiry of 0 means the hold
// has no end, while the -1 of a reset request counts as already expired.
TEST(TacticRequest, HolderKeepsTiesUntilItExpires)
{
    struct Case {
        const char* what;
        int32_t heldPriority;
        double heldExpiry;
        uint8_t offered;
        double now;
        bool sameTactic;
        bool taken;
    } cases[] = {
        {"stronger", 100, 50.0, 101, 10.0, false, true},
        {"equal, held", 100, 50.0, 100, 10.0, false, false},
        {"equal, at the expiry", 100, 50.0, 100, 50.0, false, false},
        {"equal, after the expiry", 100, 50.0, 100, 50.5, false, true},
        {"weaker, after the expiry", 100, 50.0, 1, 60.0, false, true},
        {"equal, held without end", 100, 0.0, 100, 1e9, false, false},
        {"stronger than one held without end", 100, 0.0, 101, 1e9, true, true},
        {"the same tactic again", 100, 50.0, 20, 10.0, true, true},
        {"reset: any offer", 0, -1.0, 0, 0.0, false, true},
    };
    for (const Case& c : cases) {
        auto holder = Offering(50);
        auto other = Offering(c.offered);
        TacticRequest r;
        r.priority = c.heldPriority;
        r.expiry = c.heldExpiry;
        // The request recognises its holder by this id, so the sameTactic rows depend on it
        // matching the offer's uniqueId.
        r.tacticId = holder->uniqueId;
        Tactic& offer = c.sameTactic ? *holder : *other;
        offer.activePriority = c.offered;
        EXPECT_EQ(r.Offer(7, offer, c.now), c.taken) << c.what;
        if (c.taken) {
            EXPECT_EQ(r.value, 7) << c.what;
            EXPECT_EQ(r.priority, c.offered) << c.what;
        }
    }
}

// A hold time of 0 is stored as expiry 0 and not as now + 0 = 100; otherwise the equal offer at
// 1e12 would count as late enough and be taken.
TEST(TacticRequest, HoldTimeZeroNeverExpiresAndBlendingAverages)
{
    TacticRequest r;
    r.Reset();
    auto forever = Offering(10, 0.0);
    ASSERT_TRUE(r.Offer(90, *forever, 100.0));
    EXPECT_EQ(r.expiry, 0.0);
    EXPECT_FALSE(r.Offer(0, *Offering(10), 1e12));

    TacticRequest b;
    b.Reset();
    ASSERT_TRUE(b.Offer(100, *Offering(30, 11.0, 1), 0.0));
    // At 20.0 the first offer's hold of 11 is over, yet the blending offer is averaged in and does
    // not replace the value. Weighted by priority this gives (200 * 10 + 100 * 30) / 40 = 125, and
    // the request keeps the higher priority, 30.
    ASSERT_TRUE(b.Offer(200, *Offering(10, 11.0, 1), 20.0));
    EXPECT_EQ(b.value, (200 * 10 + 100 * 30) / 40);
    EXPECT_EQ(b.priority, 30);
}

TEST(Tactic, GroupWeightDividesAndZeroForbids)
{
    Fixture f;
    SimPlatform* p = f.Make(f.sub, 1);
    struct Case {
        uint8_t weight;
        uint8_t active;
        // The weight is a divisor, so a larger one weakens the offer: 200 / 3 gives 66 with the
        // fraction dropped. Weight 0 is no division but a ban, and it leaves the active priority
        // at 0.
        int expected; // -1: nothing offered
    } cases[] = {{1, 200, 200}, {3, 200, 66}, {0, 200, -1}};
    for (const Case& c : cases) {
        p->groupWeights[1] = c.weight;
        // Without the reset, the first case's request at priority 200 would still be held and
        // would refuse the 66 of the second.
        p->speedRequest.Reset();
        auto t = Offering(c.active);
        t->group = 1;
        t->speedValue = 12;
        t->requestFlags = Tactic::kOffersSpeed;
        t->action = Tactic::kActionSteer;
        p->OfferTactic(*t);
        EXPECT_EQ(p->speedRequest.priority, c.expected < 0 ? 0 : c.expected) << int(c.weight);
        EXPECT_EQ(t->activePriority, c.expected < 0 ? 0 : c.expected);
    }
}

// An offer about a track is about the group of the track's category, so the platform's weight for
// that group applies: a subsurface, surface, air or land contact, and none for a weapon.
TEST(Tactic, AnOfferAboutATrackTakesTheGroupOfItsCategory)
{
    Fixture f;
    SimPlatform* p = f.Make(f.sub, 1);
    struct Case {
        int32_t category;
        int32_t group;
    } cases[] = {{kCategorySub, 0}, {kCategorySurf, 1}, {kCategoryAir, 2}, {kCategoryHelo, 2},
                 {kCategoryMissile, 2}, {kCategoryLand, 3}, {kCategoryWeapon, 9}};
    for (const Case& c : cases) {
        Track track(nullptr, 0);
        track.category = c.category;
        Tactic t(90, "test");
        t.Activate(p, &track, 0);
        EXPECT_EQ(t.group, c.group) << c.category;
        // Drops the pointer to this pass's local track before both objects go out of scope.
        t.target = nullptr;
    }
    Track surface(nullptr, 0);
    surface.category = kCategorySurf;
    p->groupWeights[1] = 0;
    Tactic t(90, "test");
    t.Activate(p, &surface, 0);
    t.action = Tactic::kActionSteer;
    t.requestFlags = Tactic::kOffersSpeed;
    p->OfferTactic(t);
    EXPECT_EQ(t.activePriority, 0) << "no weight for surface contacts: nothing offered";
}

// The expected numbers fit the square of the remaining share of the range, plus 1: at 5000 of
// 10000 that is 100 * 0.5 * 0.5 + 1 = 26. At the full range and beyond the result is 0, without
// the 1. For 255 the added 1 must not wrap the 8-bit priority round to 0.
TEST(Tactic, ScaleByRange)
{
    Fixture f;
    SimPlatform* a = f.Make(f.sub, 1);
    SimPlatform* b = f.Make(f.sub, 2);
    struct Case {
        double x;
        uint8_t active;
        int expected;
    } cases[] = {{0, 100, 101}, {5000, 100, 26}, {10000, 100, 0}, {12000, 100, 0}, {0, 255, 255}};
    for (const Case& c : cases) {
        // Both platforms stay at the same depth and y, so x alone is the distance between them.
        b->Motion()->InitMotion(c.x, 0, -50, 0, 0, 0);
        Tactic t(c.active, "test");
        t.activePriority = c.active;
        t.ScaleByRange(*a, *b, 10000);
        EXPECT_EQ(t.activePriority, c.expected) << c.x;
    }
}

TEST(Tactic, ExclusiveOffersKeepTheFirstListEntryOnTies)
{
    Fixture f;
    SimPlatform* p = f.Make(f.sub, 1);
    auto first = Offering(80);
    first->action = Tactic::kActionEngage;
    auto tie = Offering(80);
    tie->action = Tactic::kActionEngage;
    auto stronger = Offering(90);
    stronger->action = Tactic::kActionEngage;
    p->OfferTactic(*first);
    p->OfferTactic(*tie);
    // An ASSERT, because the next line dereferences First(), which needs an entry in the list.
    ASSERT_EQ(p->tacticList.Count(), 1);
    EXPECT_EQ(p->tacticList.First()->uniqueId, first->uniqueId);
    p->OfferTactic(*stronger);
    ASSERT_EQ(p->tacticList.Count(), 1);
    EXPECT_EQ(p->tacticList.First()->uniqueId, stronger->uniqueId) << "a copy keeps the id";
    // Blending offers line up behind it by priority; the same blending offer twice is filed once.
    auto low = Offering(20, 11.0, 1);
    low->action = Tactic::kActionRecon;
    auto high = Offering(40, 11.0, 1);
    high->action = Tactic::kActionClose;
    p->OfferTactic(*low);
    p->OfferTactic(*high);
    // Offered a second time on purpose: the list must still hold three entries, in order of
    // priority and not of arrival, since low came before high.
    p->OfferTactic(*low);
    std::vector<int> order;
    p->tacticList.Rewind();
    while (Tactic* t = p->tacticList.Next())
        order.push_back(t->activePriority);
    EXPECT_EQ(order, (std::vector<int>{90, 40, 20}));
}

TEST(Tactic, HeightOffersAreKeptInsideTheLimits)
{
    Fixture f;
    SimPlatform* sub = f.Make(f.sub, 1);
    SimPlatform* torpedo = f.Make(f.torpedo, 2);
    // The limits are read from the motion objects, so the cases hold whatever floor the database
    // gives each type.
    const double subFloor = sub->Motion()->floorHeight;
    const double torpedoFloor = torpedo->Motion()->floorHeight;
    struct Case {
        SimPlatform* p;
        int32_t offered;
        int32_t expected;
    } cases[] = {
        {sub, -2000, static_cast<int32_t>(subFloor)},                  // raised for a submarine
        {sub, 50, 0},                                                    // capped at its ceiling
        {torpedo, static_cast<int32_t>(torpedoFloor) - 500, static_cast<int32_t>(torpedoFloor) - 500}, // a weapon: no floor
    };
    for (const Case& c : cases) {
        // The submarine appears twice with equal priorities, so its first offer would otherwise
        // still hold the request and block the second.
        c.p->heightRequest.Reset();
        auto t = Offering(100);
        t->requestFlags = Tactic::kOffersVertical;
        t->action = Tactic::kActionSteer;
        t->verticalValue = c.offered;
        c.p->OfferTactic(*t);
        EXPECT_EQ(c.p->heightRequest.value, c.expected) << c.offered;
    }
}

// Course and altitude lose their fraction toward zero (275.7 to 275, -120.9 to -120), while speed
// is rounded (11.6 to 12). The expiry is the world time of 30 plus a hold of 11.
TEST(Tactic, DoctrineOrdersTakeThePlatformsPriorityAndHold)
{
    Fixture f;
    SimPlatform* p = f.Make(f.sub, 1);
    f.engine.World().now = 30.0;
    DoctrineOrderCourse(*p, nullptr, 275.7);
    DoctrineOrderSpeed(*p, nullptr, 11.6);
    DoctrineOrderAltitude(*p, nullptr, -120.9);
    EXPECT_EQ(p->courseRequest.value, 275);
    EXPECT_EQ(p->courseRequest.priority, 250);
    EXPECT_EQ(p->courseRequest.expiry, 41.0);
    EXPECT_EQ(p->speedRequest.value, 12);
    EXPECT_EQ(p->heightRequest.value, -120);
    EXPECT_EQ(p->tacticList.Count(), 0) << "steering offers are not filed";
}

TEST(Tactic, SaveAndRestore)
{
    Tactic t(75, "attack");
    t.activePriority = 60;
    t.requestFlags = 0x45;
    t.courseValue = 271;
    t.speedValue = 18;
    t.holdTime = 4.5;
    t.verticalValue = -300;
    MemorySaveStream out;
    ASSERT_TRUE(t.Save(out, 0x1234, -1));
    // Pins the record at 64 bytes; a change in this size means that saves written earlier no
    // longer match.
    EXPECT_EQ(out.Bytes().size(), 56u + 2 + 4 + 2);
    Tactic back(1, "attack");
    MemorySaveStream in(out.Bytes());
    // Starts at a value that was not saved, so the -1 found afterwards must have come from the
    // stream.
    int32_t id = 99;
    ASSERT_TRUE(back.Restore(in, 0x1234, &id));
    EXPECT_EQ(id, -1);
    EXPECT_EQ(back.uniqueId, t.uniqueId);
    EXPECT_EQ(back.courseValue, 271);
    EXPECT_EQ(back.holdTime, 4.5);
    EXPECT_EQ(back.verticalValue, -300);
    // A short stream changes nothing.
    Tactic untouched(9, "x");
    const uint16_t before = untouched.uniqueId;
    // One byte short is the hardest case: nearly the whole record can be read, and still no member
    // may have been changed when the failure shows.
    MemorySaveStream cut(std::vector<uint8_t>(out.Bytes().begin(), out.Bytes().end() - 1));
    EXPECT_FALSE(untouched.Restore(cut, 0x1234, &id));
    EXPECT_EQ(untouched.uniqueId, before);
    EXPECT_EQ(untouched.priority, 9);
}

} // namespace
