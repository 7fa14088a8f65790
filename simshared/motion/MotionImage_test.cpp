// Save image: exact layout, byte-identical round trips, and refusal of damaged images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "platform/ByteIO.h"
#include "simshared/motion/MemorySaveStream.h"
#include "simshared/motion/MotionModel.h"

namespace {

using namespace MotionChannel;

// Exercises the save image of MotionModel. SaveBytes is the common step: it saves into memory and
// hands back the bytes, which the tests then read at literal offsets, damage or restore. Busy
// supplies a model with much of its state in use, for the padding, round-trip and truncation
// tests; the others build a small model of their own. The offsets are written out as numbers, so a
// layout change in WriteStateImage shows up as a failure here.
std::vector<uint8_t> SaveBytes(MotionModel& m)
{
    MemorySaveStream out;
    m.Save(out);
    return out.Bytes();
}

// A model in the middle of a dive, a turn with banking and a speed change, mirroring.
void Busy(MotionModel& m)
{
    MotionInit init;
    init.x = -1234.5;
    init.y = 777;
    init.z = -40;
    init.heading = 200;
    m.Init(0, init);
    m.SetVel(0, 7);
    m.SetMass(0, 2500);
    m.SetShapeFactors(0, 0.3, 0.6);
    m.StartMirroring();
    m.HoldHeading(20, 120);
    m.TurnTo(0, 20, 400, 400);
    DepthRequest q;
    q.target = -180;
    q.maxPitch = 12;
    q.radius = 300;
    q.aUpper = 0;
    q.aLower = -3000;
    q.bUpper = q.bLower = q.cUpper = q.cLower = -3000;
    m.ChangeDepth(q);
    m.ScheduleSpeedChange(5, 3, 9, 11);
    m.ScheduleCommand(2, 10, SetAbsVelX, 0.5, false);
    MotionState s;
    // The query fills the cache for 17.5, so the image is taken with that cache in place and with
    // the dive, the turn and the heading hold still pending.
    m.GetState(17.5, s);
}

TEST(MotionImage, EmptyModelIs816BytesAnd28ZeroMarkers)
{
    MotionModel m(3, 12.5, nullptr);
    const std::vector<uint8_t> bytes = SaveBytes(m);
    // 816 state bytes and a two-byte marker for each of 28 channels: 816 + 56 = 872.
    ASSERT_EQ(bytes.size(), 872u);
    for (size_t i = 816; i < 872; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    platform::ByteReader r(bytes);
    r.Seek(186);
    EXPECT_EQ(r.U8(), 1); // forward
    r.Seek(192);
    EXPECT_EQ(r.F64(), 12.5); // reference time
    EXPECT_EQ(r.F64(), 12.5); // applied until
    EXPECT_EQ(r.F64(), 300.0);
    r.Seek(728);
    EXPECT_EQ(r.I32(), 3);
    // No query has filled the cache yet, so its time is still -1.
    r.Seek(736);
    EXPECT_EQ(r.F64(), -1.0);
}

TEST(MotionImage, FieldsLieAtTheirOffsets)
{
    MotionModel m(7, 0, nullptr);
    MotionInit init;
    init.x = 11;
    init.y = 22;
    init.z = -33;
    init.heading = 90;
    m.Init(4, init);
    m.SetVel(4, 5.5);
    m.SetShapeFactors(4, 0.25, 0.75);
    m.SetMass(4, 900);
    m.ScheduleCommand(6, 2, VelY, 1.25);
    MotionState s;
    m.GetState(4, s);
    const std::vector<uint8_t> bytes = SaveBytes(m);
    // One command takes an array of 4 slots, 4 * 40 = 160 bytes more than the empty model's 872.
    ASSERT_EQ(bytes.size(), 872u + 160u);
    platform::ByteReader r(bytes);
    EXPECT_EQ(r.F32(), 0.25f);
    EXPECT_EQ(r.F32(), 0.75f);
    EXPECT_EQ(r.F64(), 900);
    r.Seek(16 + 2 * VelY);
    EXPECT_EQ(r.U16(), 4);
    r.Seek(216);
    EXPECT_EQ(r.F64(), 11);
    EXPECT_EQ(r.F64(), 22);
    EXPECT_EQ(r.F64(), -33);
    r.Seek(288 + 8);
    EXPECT_EQ(r.F64(), 5.5); // forward body velocity
    r.Seek(728);
    EXPECT_EQ(r.I32(), 7);
    r.Seek(736);
    EXPECT_EQ(r.F64(), 4); // cache time
    // The cached heading is the last of six doubles from 744: 744 + 5 * 8 = 784.
    r.Seek(784);
    EXPECT_EQ(r.F64(), 90); // cached heading as a bearing
    r.Seek(792 + 8);
    EXPECT_EQ(r.F64(), 5.5);
    // Channel markers: one array on the VelY channel, of 4 slots of 40 bytes.
    size_t at = 816;
    for (int c = 0; c < kCount; ++c) {
        r.Seek(at);
        EXPECT_EQ(r.U16(), c == VelY ? 1 : 0) << c;
        at += 2 + (c == VelY ? 160 : 0);
    }
    // The channels before VelY are empty and cost only their markers, so its first slot follows
    // VelY + 1 markers.
    const size_t slot = 816 + 2 * (VelY + 1);
    r.Seek(slot);
    // A start of 6 and a duration of 2 are stored as start 6 and end 8.
    EXPECT_EQ(r.F64(), 6);
    EXPECT_EQ(r.F64(), 8);
    EXPECT_EQ(r.F64(), 1.25);
    EXPECT_EQ(r.I32(), VelY);
    r.Seek(slot + 40);
    EXPECT_EQ(r.F64(), -1.0); // a free slot
    EXPECT_EQ(r.F64(), -1.0);
    // Byte 29 of a record is done. A free slot has it set, which exempts it from the channel and
    // time checks in ReadCommand.
    r.Seek(slot + 40 + 29);
    EXPECT_EQ(r.U8(), 1);
}

TEST(MotionImage, PaddingIsZero)
{
    MotionModel m(3, 0, nullptr);
    Busy(m);
    const std::vector<uint8_t> bytes = SaveBytes(m);
    // Half-open ranges: 480 begins the three spare doubles, and the others are the bytes that
    // bring single flags and mode back to a multiple of 8.
    const size_t gaps[][2] = {{188, 192}, {480, 504}, {593, 600}, {625, 632}, {657, 664},
                              {689, 696}, {722, 728}, {732, 736}};
    for (const auto& g : gaps)
        for (size_t i = g[0]; i < g[1]; ++i)
            EXPECT_EQ(bytes[i], 0) << i;
    // The seven reserved bytes of every command record.
    size_t at = 816;
    // The position has to be walked, because the size of each channel depends on its slots. The
    // last check shows that the walk met the end of the image exactly.
    for (int c = 0; c < kCount; ++c) {
        platform::ByteReader r(bytes);
        r.Seek(at);
        const bool has = r.U16() == 1;
        at += 2;
        if (!has)
            continue;
        for (size_t k = 0; k < m.commands[c].size(); ++k, at += 40)
            for (size_t i = 33; i < 40; ++i)
                EXPECT_EQ(bytes[at + i], 0);
    }
    EXPECT_EQ(at, bytes.size());
}

TEST(MotionImage, RestoreThenSaveGivesTheSameBytesAndTheSameMotion)
{
    MotionModel m(3, 0, nullptr);
    Busy(m);
    const std::vector<uint8_t> bytes = SaveBytes(m);

    MotionModel copy(3, 0, nullptr);
    MemorySaveStream in(bytes);
    ASSERT_TRUE(copy.Restore(in));
    EXPECT_EQ(in.Position(), bytes.size());
    // Comparing bytes also covers fields that the motion comparison below does not look at, such
    // as the search starts.
    EXPECT_EQ(SaveBytes(copy), bytes);
    EXPECT_TRUE(copy.mirroring);
    EXPECT_TRUE(copy.depthPending);
    EXPECT_TRUE(copy.courseChange.pending);
    EXPECT_TRUE(copy.roll.headingHold);

    // Equality is exact, without a tolerance, because both models run the same arithmetic from the
    // same bits. The first query, at 17.5, is answered from the cache, which the copy got from the
    // image.
    for (double t = 17.5; t < 400; t += 7.3) {
        MotionState a, b;
        m.GetState(t, a);
        copy.GetState(t, b);
        EXPECT_EQ(a.x, b.x) << t;
        EXPECT_EQ(a.y, b.y) << t;
        EXPECT_EQ(a.z, b.z) << t;
        EXPECT_EQ(a.heading, b.heading) << t;
        EXPECT_EQ(a.pitch, b.pitch) << t;
        EXPECT_EQ(a.roll, b.roll) << t;
        EXPECT_EQ(a.speed, b.speed) << t;
    }
    EXPECT_EQ(SaveBytes(copy), SaveBytes(m));
}

TEST(MotionImage, TruncatedImagesAreRefusedAndLeaveTheModelAlone)
{
    MotionModel m(3, 0, nullptr);
    Busy(m);
    const std::vector<uint8_t> bytes = SaveBytes(m);
    // Tries each length below 900, which covers the whole state image and the start of the
    // channels, then every 37th. n stays below the full size, so each image is incomplete.
    for (size_t n = 0; n < bytes.size(); n += (n < 900 ? 1 : 37)) {
        MotionModel target(3, 0, nullptr);
        // Gives the target a position of its own, so that a partly assigned model would show.
        target.SetPosition(0, 5, 6, 7);
        MemorySaveStream in(bytes.data(), n);
        EXPECT_FALSE(target.Restore(in)) << n;
        EXPECT_EQ(target.GetX(0), 5);
        for (int c = 0; c < kCount; ++c)
            EXPECT_TRUE(target.commands[c].empty());
    }
}

TEST(MotionImage, InconsistentImagesAreRefused)
{
    MotionModel m(3, 0, nullptr);
    m.ScheduleCommand(1, 2, VelX, 3);
    const std::vector<uint8_t> good = SaveBytes(m);
    const size_t slot = 816 + 2 * (VelX + 1);
    auto put16 = [](std::vector<uint8_t>& b, size_t at, uint16_t v) {
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    const double nan = std::nan("");
    // Each entry makes one change to a good image that has a single VelX array of 4 slots. A
    // search start of 4 is therefore one past the last index, and a count of 3 breaks the
    // multiple-of-4 rule.
    std::vector<std::pair<const char*, std::function<void(std::vector<uint8_t>&)>>> cases = {
        {"marker 2", [&](auto& b) { put16(b, 816 + 2 * VelX, 2); }},
        {"marker without count", [&](auto& b) { put16(b, 816, 1); }},
        {"count not a multiple of 4", [&](auto& b) { put16(b, 16 + 2 * VelX, 3); }},
        {"count without array", [&](auto& b) { put16(b, 16 + 2 * VelY, 4); }},
        {"search start past the slots", [&](auto& b) { put32(b, 72 + 4 * VelX, 4); }},
        {"negative search start", [&](auto& b) { put32(b, 72 + 4 * VelX, 0xFFFFFFFFu); }},
        {"search start without array", [&](auto& b) { put32(b, 72 + 4 * VelZ, 1); }},
        {"query stamp 16", [&](auto& b) { b[184] = 16; }},
        {"flag 2", [&](auto& b) { b[187] = 2; }},
        {"NaN position", [&](auto& b) { std::memcpy(&b[216], &nan, 8); }},
        {"NaN command time", [&](auto& b) { std::memcpy(&b[slot], &nan, 8); }},
        {"live command of another channel", [&](auto& b) { put32(b, slot + 24, VelZ); }},
        {"command flag 3", [&](auto& b) { b[slot + 31] = 3; }},
    };
    for (auto& [what, damage] : cases) {
        std::vector<uint8_t> bytes = good;
        damage(bytes);
        MotionModel target(3, 0, nullptr);
        MemorySaveStream in(bytes);
        EXPECT_FALSE(target.Restore(in)) << what;
    }
    // The undamaged image has to pass, or the refusals above would prove nothing.
    MotionModel target(3, 0, nullptr);
    MemorySaveStream in(good);
    EXPECT_TRUE(target.Restore(in));
}

TEST(MotionImage, RestoredModelIsNeverInsideAReplay)
{
    MotionModel m(3, 0, nullptr);
    m.ScheduleCommand(1, 2, VelX, 3);
    std::vector<uint8_t> bytes = SaveBytes(m);
    // Byte 185 is applying; 1 is a valid flag, so the image is accepted and the value dropped.
    bytes[185] = 1;
    MotionModel target(3, 0, nullptr);
    MemorySaveStream in(bytes);
    ASSERT_TRUE(target.Restore(in));
    // The restored command still runs: a velocity of 3 from time 1 to 3 gives x = 3 * 2 = 6.
    EXPECT_NEAR(target.GetX(10), 6, 1e-12);
}

} // namespace
