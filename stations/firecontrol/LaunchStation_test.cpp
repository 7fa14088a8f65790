/*
 * Drives launch stations through simulated game time and checks when an operation ends, what it
 * reports and what state it leaves. A test builds a SteppedPlatform, requests an operation,
 * advances the clock with StepTo and looks up the event with FirstTime. The event text carries the
 * old and new value, so "loading 1 0" is LoadingStatusLoading falling back to LoadingStatusNone,
 * and a time of -1 means that it has not occurred. Requests made after the clock has moved pass
 * p.now, so their timers start at the time already reached. The timing tests at the end need no
 * platform.
 */
#include "stations/firecontrol/LaunchStation.h"

#include <gtest/gtest.h>

#include "stations/firecontrol/FireControlTesting.h"

TEST(LaunchStationLoading, AnEmptyInternalTubeLoadsInItsLoadTime)
{
    for (const bool quick : {false, true}) {
        SteppedPlatform p(quick);
        LaunchStation* tube = p.platform.GetStation(10);
        ASSERT_TRUE(tube->IsEmpty());
        ASSERT_TRUE(tube->SetLoadingWeapon(1, p.now));
        // Shown as loaded at once, with progress from 0.
        EXPECT_EQ(tube->GetLoadedWeaponId(), 901);
        EXPECT_EQ(tube->GetLoadingProgress(), 0);
        // The room starts with four of weapon 901, so the count of 3 shows that the weapon leaves
        // the room when loading begins, not when it ends.
        EXPECT_EQ(p.platform.GetInventory()->CountInRoom(0, 901), 3);
        p.StepTo(quick ? 21 : 520);
        EXPECT_DOUBLE_EQ(p.FirstTime(10, "loading 1 0"), quick ? 20.0 : 510.0);
        EXPECT_EQ(tube->GetLoadingProgress(), 100);
        EXPECT_EQ(tube->GetLoadingStatus(), LoadingStatusNone);
    }
}

TEST(LaunchStationLoading, ASwapAskedBackAtThirtyPercentLoadsForSeventyPercent)
{
    SteppedPlatform p;
    LaunchStation* tube = p.platform.GetStation(6);
    ASSERT_TRUE(tube->SetLoadingWeapon(1, 0)); // swap 900 for 901: unloads first
    EXPECT_EQ(tube->GetLoadingStatus(), LoadingStatusSwap);
    // The unload runs 510 s, and 357 / 510 is 0.7.
    p.StepTo(357); // 70 % of the unload time gone: 30 % left
    EXPECT_EQ(tube->GetLoadingProgress(), 30);
    ASSERT_TRUE(tube->SetLoadingWeapon(0, p.now));
    EXPECT_EQ(tube->GetLoadingStatus(), LoadingStatusLoading);
    p.StepTo(1000);
    // The load resumes from 30 %, so it needs 70 % of 510 s, which is 357 s, counted from the
    // request at 357 and ending at 714.
    EXPECT_DOUBLE_EQ(p.FirstTime(6, "loading 1 0"), 357 + 357.0);
    EXPECT_EQ(tube->GetLoadedWeaponId(), 900);
    EXPECT_EQ(p.platform.GetInventory()->CountInRoom(0, 900), 10);
}

TEST(LaunchStationLoading, AWeaponTheRoomLacksIsRefused)
{
    SteppedPlatform p;
    // Empties the room of weapon 901, so that the first refusal below comes from the stock and not
    // from the entry.
    for (int i = 0; i < 4; ++i)
        p.platform.GetInventory()->TakeFromRoom(0, 901);
    EXPECT_FALSE(p.platform.GetStation(10)->SetLoadingWeapon(1, 0)); // none left in the room
    EXPECT_FALSE(p.platform.GetStation(16)->SetLoadingWeapon(0, 0)); // SEAL station
    EXPECT_FALSE(p.platform.GetStation(10)->SetLoadingWeapon(5, 0)); // no weapon in that entry
    // A refused request must leave no trace: not even a status notification goes out.
    EXPECT_TRUE(p.lines.empty());
}

TEST(LaunchStationFiring, PrepareAndFireLaunchesAfterTheChainOfOperations)
{
    struct Case {
        int32_t station;
        bool quick;
        double launchAt;
    };
    // The launch time is the sum of flood, equalize, open and launch durations. Station 6 takes 8
    // + 2 + 5 + 3 = 18 s in the normal table. Station 0 with quick launch takes 5 + 1 + 4 + 3 = 13
    // s, because its equalize duration of 0 still runs for 1 s.
    const Case cases[] = {{0, false, 15}, {0, true, 13}, {6, false, 18}, {6, true, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.station << (c.quick ? " quick" : ""));
        SteppedPlatform p(c.quick);
        p.AimAt(c.station, 3000);
        auto* tube = p.platform.GetTube(c.station);
        // One automatic flood request is enough: each finished operation starts the next, up to
        // the launch.
        ASSERT_TRUE(tube->Flood(FloodingStatusAutoFlooding, 0));
        p.StepTo(30);
        EXPECT_DOUBLE_EQ(p.FirstTime(c.station, "launch 900"), c.launchAt);
        EXPECT_EQ(tube->GetFiringStatus(), FiringStatusActive);
        EXPECT_TRUE(tube->IsEmpty());
        EXPECT_EQ(tube->GetWeaponId(), 7000 + c.station);
        EXPECT_DOUBLE_EQ(p.own.LaunchReserve, 78);
    }
}

TEST(LaunchStationFiring, ALowReserveKeepsEveryTubeFromBecomingReady)
{
    SteppedPlatform p;
    p.own.LaunchReserve = 30;
    for (int32_t i : {0, 6}) {
        p.AimAt(i, 3000);
        p.platform.GetTube(i)->Flood(FloodingStatusAutoFlooding, 0);
    }
    // Looks at every quarter second, so that a tube that turned ready only briefly would also be
    // caught.
    for (double t = 0; t < 40; t += 0.25) {
        p.StepTo(t);
        // Stops before station 14, a countermeasure launcher, which is ready without any flooding
        // or muzzle work.
        for (int32_t i = 0; i < 14; ++i)
            ASSERT_FALSE(p.platform.GetStation(i)->IsReady()) << i << " at " << t;
    }
    EXPECT_EQ(p.FirstTime(0, "launch"), -1);
    // The low reserve blocks readiness only; the chain still runs as far as the open muzzle.
    EXPECT_TRUE(p.platform.GetTube(0)->IsMuzzleOpen());
}

TEST(LaunchStationFiring, AReserveFallingDuringALaunchAbortsIt)
{
    SteppedPlatform p;
    p.AimAt(0, 3000);
    p.platform.GetTube(0)->Flood(FloodingStatusAutoFlooding, 0);
    // This tube would launch at 15 s, so at 13 s the firing timer is still running and the reserve
    // can fall in the middle of it.
    p.StepTo(13);
    ASSERT_EQ(p.platform.GetStation(0)->GetFiringStatus(), FiringStatusLaunch);
    p.own.LaunchReserve = 38;
    p.StepTo(20);
    EXPECT_EQ(p.platform.GetStation(0)->GetFiringStatus(), FiringStatusNone);
    EXPECT_EQ(p.platform.GetStation(0)->GetFiringProgress(), 0);
    EXPECT_EQ(p.FirstTime(0, "launch"), -1);
}

TEST(LaunchStationFiring, ClosingTheMuzzleOfAnActiveTubeResetsItWithReasonTwo)
{
    SteppedPlatform p;
    p.AimAt(0, 3000);
    auto* tube = p.platform.GetTube(0);
    tube->Flood(FloodingStatusAutoFlooding, 0);
    p.StepTo(20);
    ASSERT_EQ(tube->GetFiringStatus(), FiringStatusActive);
    ASSERT_TRUE(tube->Muzzle(MuzzlingStatusClosing, p.now));
    p.StepTo(20.25);
    // The close request itself does not reset the tube; the next update does, a quarter second
    // later. The reason travels as the new value of the reset notification.
    EXPECT_DOUBLE_EQ(p.FirstTime(0, "reset 0 2"), 20.25);
    EXPECT_EQ(tube->GetFiringStatus(), FiringStatusNone);
    EXPECT_EQ(tube->GetWeaponId(), 0);
    EXPECT_EQ(tube->GetTarget(), nullptr);
}

TEST(LaunchStationFiring, ACountermeasureLauncherFiresAndResetsOneStepLater)
{
    SteppedPlatform p;
    LaunchStation* launcher = p.platform.GetStation(14);
    EXPECT_EQ(launcher->GetKind(), kExternalCountermeasure);
    ASSERT_TRUE(launcher->IsReady());
    ASSERT_TRUE(launcher->Fire(FiringStatusLaunch, 0));
    p.StepTo(1);
    EXPECT_DOUBLE_EQ(p.FirstTime(14, "launch 902"), 1.0);
    // The launch and the change from FiringStatusLaunch to FiringStatusActive fall in the same
    // step; the reset, with reason 1, waits for the next one.
    EXPECT_DOUBLE_EQ(p.FirstTime(14, "firing 1 2"), 1.0);
    p.StepTo(1.25);
    EXPECT_DOUBLE_EQ(p.FirstTime(14, "reset 0 1"), 1.25);
    EXPECT_EQ(launcher->GetFiringStatus(), FiringStatusNone);
    EXPECT_TRUE(launcher->IsEmpty());
}

TEST(LaunchStationOperations, PartlyDoneOperationsRefuseAndReversalsGoOnFromTheirProgress)
{
    SteppedPlatform p;
    auto* tube = p.platform.GetTube(6);
    ASSERT_TRUE(tube->Flood(FloodingStatusFlooding, 0));
    p.StepTo(4); // half of the 8 s
    EXPECT_EQ(tube->GetFloodProgress(), 50);
    ASSERT_TRUE(tube->Flood(FloodingStatusEmptying, p.now));
    p.StepTo(4.25);
    // The drain must go on from 50 % and not restart at 100 %. A quarter second of a 3 s drain
    // removes about 4 points, hence the range.
    EXPECT_GE(tube->GetFloodProgress(), 45);
    EXPECT_LE(tube->GetFloodProgress(), 50);
    p.StepTo(30);
    EXPECT_EQ(tube->GetFloodProgress(), 0);
    // Half of 7 s is 3.5 s, cut to 3 s, so the drain that began at 4 ends at 7.
    EXPECT_DOUBLE_EQ(p.FirstTime(6, "flooding 2 0"), 7.0); // 50 % of the 7 s drain, whole seconds
    // Opening the muzzle of a dry tube is not refused; an open door refuses opening again.
    EXPECT_TRUE(tube->Muzzle(MuzzlingStatusOpening, p.now));
    // Opening takes 5 s from the request at 30, so the door is fully open by 35.
    p.StepTo(36);
    EXPECT_TRUE(tube->IsMuzzleOpen());
    EXPECT_FALSE(tube->Muzzle(MuzzlingStatusOpening, p.now));
    EXPECT_TRUE(tube->Muzzle(MuzzlingStatusClosing, p.now));
}

TEST(LaunchStationPlatform, DisablingResetsTheStationsAtEvenPositions)
{
    SteppedPlatform p;
    p.own.LaunchDisableEven = 1;
    p.StepTo(0.25);
    for (int32_t i = 0; i < p.platform.GetStationCount(); ++i) {
        EXPECT_EQ(p.platform.GetStation(i)->IsDisabled(), i % 2 == 0) << i;
        // Compares two truth values: even positions must reset with reason 5 in this very step,
        // and odd ones must not.
        EXPECT_EQ(p.FirstTime(i, "reset 0 5") == 0.25, i % 2 == 0) << i;
    }
    // A disabled station refuses even index -1, which asks for no weapon.
    EXPECT_FALSE(p.platform.GetStation(2)->SetLoadingWeapon(-1, p.now));
}

TEST(LaunchStationPlatform, QuickLaunchChangesTheRowsAtTheNextStepWithoutRescalingTimers)
{
    SteppedPlatform p;
    LaunchStation* tube = p.platform.GetStation(10);
    ASSERT_TRUE(tube->SetLoadingWeapon(0, 0));
    p.StepTo(1);
    p.settings.quick = true;
    // The setting alone changes nothing; the stations take their new rows in the next update.
    EXPECT_EQ(tube->Timings().load, 510);
    p.StepTo(1.25);
    for (int32_t i = 0; i < p.platform.GetStationCount(); ++i)
        EXPECT_EQ(p.platform.GetStation(i)->Timings(), TimingRow(p.platform.GetStation(i)->GetKind(), true)) << i;
    // Well past the 20 s of a quick load, so a rescaled timer would have finished by now.
    p.StepTo(100);
    EXPECT_EQ(p.FirstTime(10, "loading 1 0"), -1); // the running load keeps its 510 s
    p.StepTo(511);
    EXPECT_DOUBLE_EQ(p.FirstTime(10, "loading 1 0"), 510.0);
}

TEST(LaunchStationTimings, TheRowsOfBothTables)
{
    EXPECT_EQ(TimingRow(2, false), (StationTimings{510, 510, 8, 7, 2, 2, 5, 5, 3}));
    EXPECT_EQ(TimingRow(1, true), (StationTimings{0, 0, 5, 5, 0, 0, 4, 4, 3}));
    EXPECT_EQ(TimingRow(5, false).launch, 300);
    EXPECT_EQ(TimingRow(6, true).launch, 5);
    EXPECT_EQ(TimingRow(4, false).load, 175);
    // A kind outside 1 to 6 gives a row of zeros.
    EXPECT_EQ(TimingRow(9, false), StationTimings{});
}

namespace {

// A timer read from a saved block may be any pair of finite times: the share still left stays
// within 0..100 and never overflows the conversion to an int.
TEST(LaunchStationTimings, TheShareLeftStaysWithinAHundred)
{
    const struct {
        double start, end, t;
        int32_t left;
    } cases[] = {
        {10, 20, 10, 100}, {10, 20, 15, 50}, {10, 20, 20, 0}, {10, 20, 30, 0},
        {10, 10 + 1e-12, 10 - 5, 100}, // a tiny span seen before its start: about 5e14 percent
        {50, 60, 0, 100},               // a timer that starts after now
        {20, 10, 15, 0},                // ends before it starts
    };
    for (const auto& c : cases) {
        OperationTimer timer;
        // Sets the fields directly, because Start enforces at least 1 s and could not produce the
        // tiny or reversed spans.
        timer.start = c.start;
        timer.end = c.end;
        EXPECT_EQ(timer.Remaining(c.t), c.left) << c.start << ".." << c.end << " at " << c.t;
    }
}

} // namespace
