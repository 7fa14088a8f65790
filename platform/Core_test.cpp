// Clock, 15-bit generator, checked conversions, byte readers, the debug sink and the instance lock.
#include "platform/ByteIO.h"
#include "platform/Clock.h"
#include "platform/DebugSink.h"
#include "platform/InstanceLock.h"
#include "platform/NumericCast.h"
#include "platform/Rand15.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <thread>

using namespace platform;

// Once the inner scope ends, ScopedClock stores a null pointer, so CurrentClock falls back to the
// system clock.
TEST(Clock, ManualClockDrivesTheProcessClock)
{
    // Declared outside the scope because the installed clock is held by pointer and must outlive
    // its installation.
    ManualClock manual(1000);
    {
        ScopedClock use(manual);
        EXPECT_EQ(Milliseconds(), 1000);
        manual.Advance(250);
        EXPECT_EQ(Milliseconds(), 1250);
        // The manual counter ticks in microseconds: 1250 ms reads as 1,250,000, and 1,000,000 /
        // 1000 gives 1000 ticks per millisecond, hence 1250.
        EXPECT_EQ(CurrentClock().CounterNow() / (CurrentClock().CounterFrequency() / 1000), 1250);
    }
    EXPECT_NE(&CurrentClock(), &manual);
}

TEST(Clock, SleepUnderAManualClockAdvancesItWithoutWaiting)
{
    ManualClock manual(0);
    ScopedClock use(manual);
    SleepMilliseconds(1200);
    // Zero and negative sleeps fail the ms > 0 test and merely yield, so the total stays at 1200.
    SleepMilliseconds(0);
    SleepMilliseconds(-5);
    EXPECT_EQ(Milliseconds(), 1200);
}

TEST(Clock, SystemClockIsMonotonic)
{
    SystemClock c;
    int64_t a = c.NowMilliseconds();
    int64_t b = c.NowMilliseconds();
    // Equality is allowed, since both reads can fall within the same millisecond.
    EXPECT_LE(a, b);
    EXPECT_EQ(c.CounterFrequency(), 1000000000);
}

TEST(Rand15, ReproducesTheClassicSequence)
{
    Rand15 r(1);
    // Pins the first eight draws for seed 1, so a change to the generator's arithmetic shows at
    // once.
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (int e : expected)
        EXPECT_EQ(r.Next(), e);
    // Draws from two equally seeded generators are interleaved; they match only if neither
    // disturbs the other's state.
    Rand15 a(12345), b(12345);
    for (int i = 0; i < 1000; ++i) {
        int v = a.Next();
        ASSERT_EQ(v, b.Next());
        ASSERT_GE(v, 0);
        ASSERT_LE(v, Rand15::kMax);
    }
}

// Conversions drop the fraction toward zero and clamp to the target's range; NaN yields the
// caller's fallback, here -7, a value no other row expects.
TEST(NumericCast, SaturatesAndRefusesNaN)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double v;
        int32_t expected;
    } cases[] = {
        {0.0, 0},          {2.9, 2},           {-2.9, -2},          {nan, -7},
        {inf, INT32_MAX},  {-inf, INT32_MIN},  {3e9, INT32_MAX},    {-3e9, INT32_MIN},
        {2147483647.0, INT32_MAX}, {2147483647.9, INT32_MAX}, {-2147483648.0, INT32_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToInt32(c.v, -7), c.expected) << c.v;
    EXPECT_EQ(ToInt64(1e300), INT64_MAX);
    // 9.2e18 lies just under the 64-bit limit of about 9.223e18, so it must convert normally
    // rather than clamp.
    EXPECT_EQ(ToInt64(9.2e18), static_cast<int64_t>(9.2e18));
    EXPECT_EQ(ToUInt32(-5.0), 0u);
    EXPECT_EQ(ToUInt8(300.0), 255);
    EXPECT_EQ(ToInt16(-40000.0), INT16_MIN);
}

TEST(ByteIO, ReadsLittleEndianWithinBounds)
{
    // Ten bytes: a four-byte 4, a four-byte text field whose zero is consumed with it, then FF FE,
    // which read low byte first is 0xFEFF, or -257 signed.
    const uint8_t bytes[] = {0x04, 0x00, 0x00, 0x00, 'a', 'b', 'c', 0x00, 0xFF, 0xFE};
    ByteReader r(bytes, sizeof bytes);
    EXPECT_EQ(r.U32(), 4u);
    EXPECT_EQ(r.FixedString(4), "abc");
    EXPECT_EQ(r.I16(), static_cast<int16_t>(0xFEFF));
    // Reading exactly to the end is no failure; only the next read trips the flag.
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.Remaining(), 0u);
    EXPECT_EQ(r.U8(), 0); // past the end: zero and failed
    EXPECT_FALSE(r.Ok());
}

TEST(ByteIO, FailedReadsNeverTouchOutsideTheBuffer)
{
    const uint8_t bytes[] = {1, 2, 3};
    ByteReader r(bytes, sizeof bytes);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_FALSE(r.Ok());
    uint8_t out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    ByteReader r2(bytes, sizeof bytes);
    // Three bytes are available, yet none is copied: a short read zeroes all eight destination
    // bytes instead of filling part of them.
    EXPECT_FALSE(r2.Bytes(out, 8));
    for (uint8_t b : out)
        EXPECT_EQ(b, 0);
    ByteReader r3(bytes, sizeof bytes);
    EXPECT_FALSE(r3.Seek(4));
    // The end itself is a valid position, so Seek(3) succeeds on three bytes where Seek(4) fails.
    EXPECT_TRUE(ByteReader(bytes, 3).Seek(3));
    ByteReader r4(bytes, sizeof bytes);
    // No zero occurs within the two bytes, so the width alone ends the text.
    EXPECT_EQ(r4.FixedString(2), std::string("\x01\x02"));
    EXPECT_EQ(r4.FixedString(5), ""); // field wider than what is left
    // A null pointer forces the size to 0 whatever length is passed, so later reads fail rather
    // than dereference it.
    ByteReader empty(nullptr, 100);
    EXPECT_EQ(empty.Size(), 0u);
}

TEST(ByteIO, WriterRoundTrip)
{
    ByteWriter w;
    w.U16(0x1234);
    w.I32(-2);
    w.F64(2.5);
    w.F32(-1.25f);
    // Eleven characters in a field of eight: seven are kept and one zero is added.
    w.FixedString("toolongname", 8);
    w.Zeros(2);
    // The reader points into the writer's own buffer, so nothing may be appended while it is in
    // use.
    ByteReader r(w.Bytes());
    EXPECT_EQ(r.U16(), 0x1234);
    EXPECT_EQ(r.I32(), -2);
    EXPECT_EQ(r.F64(), 2.5);
    EXPECT_EQ(r.F32(), -1.25f);
    EXPECT_EQ(r.FixedString(8), "toolong"); // always terminated inside the field
    EXPECT_EQ(r.U16(), 0);
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(w.Size(), 2u + 4 + 8 + 4 + 8 + 2);
}

TEST(DebugSink, CaptureCollectsWholeLinesFromThreads)
{
    DebugCapture capture;
    std::thread t([] {
        for (int i = 0; i < 100; ++i)
            DebugPrintf("thread line %d\n", i);
    });
    for (int i = 0; i < 100; ++i)
        DebugWrite("main line\n");
    // Joining first guarantees that the thread's 100 lines are in before the text is copied.
    t.join();
    std::string text = capture.Text();
    size_t lines = 0;
    for (size_t pos = 0; (pos = text.find('\n', pos)) != std::string::npos; ++pos)
        ++lines;
    EXPECT_EQ(lines, 200u);
    EXPECT_NE(text.find("thread line 99\n"), std::string::npos);
    // Longer than DebugPrintf's 512-byte stack buffer, so this takes the path that formats a
    // second time on the heap.
    std::string longText(2000, 'x');
    capture.Clear();
    DebugPrintf("%s", longText.c_str());
    EXPECT_EQ(capture.Text(), longText);
}

// Closed, the gate keeps lines off standard error; a hook still sees them; a process that never
// set it (a tool) keeps it open.
TEST(DebugSink, TheGateHoldsStandardErrorButNotAHook)
{
    SetDebugOutputGate(false);
    EXPECT_FALSE(DebugOutputGateOpen());
    testing::internal::CaptureStderr();
    DebugWrite("held\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    {
        // The capture must end before standard error is checked again, as its hook would swallow
        // the line.
        DebugCapture capture;
        DebugPrintf("seen %d\n", 1);
        EXPECT_EQ(capture.Text(), "seen 1\n");
    }
    SetDebugOutputGate(true);
    testing::internal::CaptureStderr();
    DebugWrite("open\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "open\n");
    // Without the variable the gate counts as open; this also stops the setting from leaking into
    // later tests.
    unsetenv("VELMORA_DEBUGOUTPUT");
    EXPECT_TRUE(DebugOutputGateOpen());
}

TEST(InstanceLock, ASecondHolderIsRefusedUntilTheFirstLetsGo)
{
    const std::string path = "instance_lock_test.lock";
    platform::InstanceLock first, second;
    ASSERT_TRUE(first.Acquire(path));
    EXPECT_FALSE(second.Acquire(path)) << "another copy on the same install";
    EXPECT_FALSE(second.Held());
    first.Release();
    EXPECT_TRUE(second.Acquire(path));
    // The lock is free to take here, so the refusal comes from the missing folder.
    EXPECT_FALSE(first.Acquire("no_such_folder/x.lock"));
}

TEST(InstanceLock, LettingGoRemovesTheFileAndTheNextHolderMakesItAnew)
{
    const std::string path = "instance_lock_gone.lock";
    // Clears any leftover of an earlier run, so the file seen below is one Acquire made.
    std::filesystem::remove(path);
    {
        platform::InstanceLock lock;
        ASSERT_TRUE(lock.Acquire(path));
        EXPECT_TRUE(std::filesystem::exists(path));
        lock.Release();
        EXPECT_FALSE(std::filesystem::exists(path)) << "released";
        ASSERT_TRUE(lock.Acquire(path));
        platform::InstanceLock other;
        EXPECT_FALSE(other.Acquire(path)) << "the file made anew is locked as the first was";
        EXPECT_TRUE(std::filesystem::exists(path)) << "a refused holder leaves the holder's file";
    }
    // Here the lock was never released by hand; its destructor removed the file.
    EXPECT_FALSE(std::filesystem::exists(path)) << "the holder's end";
}
