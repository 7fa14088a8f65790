// Two models kept in step by mirroring: one plans, the other replays the commands it receives,
// as the engine's platform and the game's entity do.
#include <gtest/gtest.h>

#include <cmath>

#include "simshared/motion/MotionModel.h"

namespace {

using namespace MotionChannel;

struct MirrorMessage {
    double start, duration;
    int channel;
    double value;
};

// The planning side: every command it schedules or cancels goes out as a message.
class PlanningModel : public MotionModel {
public:
    PlanningModel(const MotionInit& init, std::vector<MirrorMessage>& outbox)
        : MotionModel(3, 0, &init), m_outbox(outbox)
    {
    }
    void ScheduleCommand(double t, double duration, int channel, double value, bool sent) override
    {
        if (mirroring) {
            m_outbox.push_back({t, duration, channel, value});
            sent = true;
        }
        MotionModel::ScheduleCommand(t, duration, channel, value, sent);
    }
    bool CancelChannel(int channel, double t) override
    {
        const bool changed = MotionModel::CancelChannel(channel, t);
        if (changed && mirroring)
            m_outbox.push_back({t, -1.0, Inval, static_cast<double>(channel)});
        return changed;
    }
    void ApplyCommands(double t) override
    {
        if (mirroring) {
            for (int c = 0; c < kCount; ++c) {
                for (MotionCommand& cmd : commands[c]) {
                    if (cmd.done || cmd.sent)
                        continue;
                    m_outbox.push_back({cmd.start, cmd.end == -1.0 ? -1.0 : cmd.end - cmd.start, c, cmd.value});
                    cmd.sent = 1;
                    if (cmd.endApplied)
                        cmd.done = 1;
                }
                CompactCommands(c);
            }
        }
        MotionModel::ApplyCommands(t);
    }

private:
    std::vector<MirrorMessage>& m_outbox;
};

// The receiving side handles each message as the game's dispatcher does.
void Deliver(MotionModel& model, std::vector<MirrorMessage>& outbox)
{
    for (const MirrorMessage& msg : outbox) {
        if (msg.start < model.referenceTime) {
            model.ApplyCommands(msg.start);
            model.Advance(msg.start);
        }
        if (msg.channel == Inval)
            model.CancelChannel(static_cast<int>(msg.value), msg.start);
        else
            model.ScheduleCommand(msg.start, msg.duration, msg.channel, msg.value, true);
    }
    outbox.clear();
}

double AngleGap(double a, double b) { return std::fabs(std::remainder(a - b, 360.0)); }

class MotionTwin : public ::testing::Test {
protected:
    MotionTwin() : a(Init(), outbox), b(3, 0, &initB)
    {
        a.SetVel(0, 6);
        b.SetVel(0, 6);
        a.StartMirroring();
    }
    static MotionInit Init()
    {
        MotionInit init;
        init.x = 1000;
        init.y = 2000;
        init.z = -50;
        init.heading = 45;
        return init;
    }
    // Reads both at t (the planner first; its re-plans reach the mirror before the mirror reads).
    void Compare(double t)
    {
        MotionState sa, sb;
        a.GetState(t, sa);
        replanned += outbox.size();
        for (const MirrorMessage& msg : outbox)
            cancels += msg.channel == Inval ? 1 : 0;
        Deliver(b, outbox);
        b.GetState(t, sb);
        EXPECT_NEAR(sa.x, sb.x, 1e-9) << t;
        EXPECT_NEAR(sa.y, sb.y, 1e-9) << t;
        EXPECT_NEAR(sa.z, sb.z, 1e-9) << t;
        EXPECT_NEAR(sa.speed, sb.speed, 1e-9) << t;
        EXPECT_LT(AngleGap(sa.heading, sb.heading), 1e-9) << t;
        EXPECT_LT(AngleGap(sa.pitch, sb.pitch), 1e-9) << t;
        EXPECT_LT(AngleGap(sa.roll, sb.roll), 1e-9) << t;
    }
    // Orders given at their times while the samples run forward.
    void Order(double t)
    {
        DepthRequest deep;
        deep.time = t;
        deep.target = -220;
        deep.maxPitch = 15;
        deep.radius = 250;
        deep.aUpper = -33;
        deep.aLower = -3000;
        deep.bUpper = 3000;
        deep.bLower = -33;
        deep.cUpper = deep.cLower = -3000;
        if (t == 0) {
            a.HoldHeading(20, 150);
            a.TurnTo(t, 120, 300, 300);
            a.ChangeDepth(deep);
        } else if (t == 20) {
            a.ScheduleSpeedChange(t, 6, 12, 9);
        } else if (t == 60) {
            a.TurnTo(t, 300, 200, 200);
        } else if (t == 100) {
            // Rudder amidships for a while: the turn stops until the next re-plan takes it up.
            a.CancelChannel(SetHeadRad, t);
            a.CancelChannel(SetObjHeadRad, t);
        } else if (t == 150) {
            a.StartTurn(t, a.GetRoll(t), 8, 120);
            a.ScheduleSpeedChange(t, 4, 8, 3);
        } else if (t == 200) {
            deep.target = -90;
            a.ChangeDepth(deep);
            a.ChangePitch(t, 5, 200);
        }
        Deliver(b, outbox);
    }

    std::vector<MirrorMessage> outbox;
    size_t replanned = 0, cancels = 0; // messages the planner sent while being read
    MotionInit initB = Init();
    PlanningModel a;
    MotionModel b;
};

TEST_F(MotionTwin, MirrorAgreesWithThePlanner)
{
    const double orders[] = {0, 20, 60, 100, 150, 200};
    size_t next = 0;
    for (int k = 0; k < 100; ++k) {
        const double t = k * 3.1;
        while (next < std::size(orders) && orders[next] <= t)
            Order(orders[next++]);
        Compare(t);
    }
    // The plans did happen: the body turned to its last course and is on its way up.
    EXPECT_LT(AngleGap(a.GetHeading(306.9), 300), 1e-6);
    EXPECT_LT(a.GetZ(120), -150);
    // Reads re-planned along the way, cancels included, and the mirror kept up with them.
    EXPECT_GT(replanned, 20u);
    EXPECT_GT(cancels, 0u);

    // Read backward through the whole run, then forward again.
    for (int k = 99; k >= 0; --k)
        Compare(k * 3.1 + 0.7);
    for (int k = 0; k < 100; ++k)
        Compare(k * 3.05 + 0.2);
}

TEST_F(MotionTwin, MirrorAgreesAfterAnOrderInThePast)
{
    Order(0);
    Order(20);
    for (int k = 0; k < 100; ++k)
        Compare(k * 2.0);
    // An order arrives for a time the planner has already passed: both wind back and replay it.
    a.TurnTo(90, 10, 150, 150);
    a.ScheduleSpeedChange(90, 3, 6, 4);
    Deliver(b, outbox);
    for (int k = 0; k < 100; ++k)
        Compare(k * 2.5 + 0.3);
    // The order took effect on both sides: the body slowed down and came round toward the new course.
    EXPECT_NEAR(a.GetSpeed(240), 4, 1e-9);
    EXPECT_NEAR(b.GetSpeed(240), 4, 1e-9);
    EXPECT_LT(AngleGap(a.GetHeading(240), 10), AngleGap(120, 10) - 30);
}

} // namespace
