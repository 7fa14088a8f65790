// The engine link: loading the real library, reconnecting, unloading, and the overflow list
// and start-up waits over queues of the test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>

#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/simclient/EngineLink.h"
#include "Velmora/simclient/FakeEngineQueues.h"
#include "Velmora/simclient/TimeManager.h"
#include "platform/Clock.h"
#include "platform/DebugSink.h"
#include "simshared/ThreadTesting.h"

namespace {

// Checks the link over small queues of the fixture's own, then with libraries loaded from disk.
// Send plays the game, reserving and publishing messages named by one byte, and Drain plays the
// engine, so a test can compare the order sent with the order read. The stepped fixture puts a
// thread in Drain's place that reads only when a step is handed to it. The link's state is global,
// so TearDown disconnects and resets the switches while the queues still exist.
class EngineLinkTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ConnectEngine()); }
    void TearDown() override
    {
        DisconnectEngine();
        SetEngineWaitStep(nullptr);
        SetSimulationRunning(false);
        SetDebugOutput(false);
    }
    // Writes a message whose first byte names it.
    static bool Send(uint8_t name)
    {
        bool queued = false;
        uint8_t* slot = ReserveEngineSlot(&queued);
        if (!slot)
            return false;
        slot[0] = name;
        if (queued)
            ToEngineQueue()->CommitWrite();
        return true;
    }
    // What the engine would read, in order.
    std::string Drain()
    {
        std::string out;
        while (uint8_t* slot = to.PeekRead()) {
            out += static_cast<char>(slot[0]);
            to.ReleaseRead();
        }
        return out;
    }

    // Three slots hold two messages.
    MsgQ to{3, 128, kToSimEngineMsgQName};
    MsgQ from{8, 128, kFromSimEngineMsgQName};
    FakeEngineQueues fake{&to, &from};
};

// A and B fill the queue, C to E wait. Draining AB frees two slots, and the next Send first moves
// C and D into them; E still waits, so F has to join the list behind it, which gives the count of
// 2.
TEST_F(EngineLinkTest, FullQueueWhileRunningKeepsTheOrder)
{
    SetSimulationRunning(true);
    SetDebugOutput(true);
    platform::DebugCapture capture;
    for (char c : std::string("ABCDE"))
        ASSERT_TRUE(Send(static_cast<uint8_t>(c)));
    EXPECT_EQ(EngineOverflowCount(), 3);
    EXPECT_EQ(capture.Text(), "QUOREL: Waiting queue 1\nQUOREL: Waiting queue 2\nQUOREL: Waiting queue 3\n");
    EXPECT_EQ(Drain(), "AB");

    capture.Clear();
    ASSERT_TRUE(Send('F'));
    EXPECT_EQ(capture.Text(), "QUOREL: Waiting queue 2\n") << "the third and the new one wait";
    EXPECT_EQ(EngineOverflowCount(), 2);
    EXPECT_EQ(Drain(), "CD");
    EXPECT_FALSE(FlushEngineOverflow());
    EXPECT_EQ(Drain(), "EF");
}

// Two of the four messages sit in the queue and two on the list. Reconnecting empties the list
// alone, so A and B can still be read. Order numbers 1 and 2 were taken before; getting 1 again
// shows the restart.
TEST_F(EngineLinkTest, ReconnectingDropsWaitingMessagesAndOrderNumbers)
{
    SetSimulationRunning(true);
    for (char c : std::string("ABCD"))
        Send(static_cast<uint8_t>(c));
    NextOrderNumber();
    NextOrderNumber();
    ASSERT_EQ(EngineOverflowCount(), 2);
    ASSERT_TRUE(ConnectEngine());
    EXPECT_EQ(EngineOverflowCount(), 0);
    EXPECT_EQ(NextOrderNumber(), 1);
    EXPECT_EQ(Drain(), "AB") << "nothing of the list was sent";
    EXPECT_EQ(ToEngineQueue(), &to);
}

TEST_F(EngineLinkTest, StartUpWaitsForTheEngineToRead)
{
    ASSERT_TRUE(Send('A'));
    ASSERT_TRUE(Send('B'));
    // Static because EngineWaitStep is a plain function pointer, so the lambda below cannot
    // capture locals.
    static MsgQ* reader;
    static int steps;
    reader = &to;
    steps = 0;
    // The engine reads one message on the third wait.
    SetEngineWaitStep([] {
        if (++steps == 3 && reader->PeekRead())
            reader->ReleaseRead();
    });
    ASSERT_TRUE(Send('C'));
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(EngineOverflowCount(), 0) << "start-up messages never wait on the list";
    EXPECT_EQ(Drain(), "BC");
}

// Nobody reads the full queue. The manual clock starts at 100 and moves only as the link's own
// waiting advances it, so the 5000 ms limit is met at 5100 without a real delay; 10 ms are allowed
// for overshoot.
TEST_F(EngineLinkTest, StartUpGivesUpOnADeadEngine)
{
    platform::ManualClock clock(100);
    platform::ScopedClock scoped(clock);
    ASSERT_TRUE(Send('A'));
    ASSERT_TRUE(Send('B'));
    bool queued = true;
    EXPECT_EQ(ReserveEngineSlot(&queued), nullptr);
    EXPECT_FALSE(queued);
    EXPECT_GE(clock.NowMilliseconds(), 100 + kStartUpWaitMs);
    EXPECT_LT(clock.NowMilliseconds(), 100 + kStartUpWaitMs + 10);
}

// An engine on the stepped clock of the test: at each step it reads its queue and notes what it
// read ("ab" of a round that runs no events, "ab!" of the last round of a step), and answers each
// message with `replies` numbered replies.
class SteppedLinkTest : public EngineLinkTest {
protected:
    void SetUp() override
    {
        // Connecting comes first because ConnectEngine clears the held flag set below. The time
        // manager must exist before the thread asks for it.
        EngineLinkTest::SetUp();
        ASSERT_TRUE(CreateTimeManager());
        GetTimeManager()->SetStepped(50);
        SetEngineMessagesHeld(true);
        engine = std::thread([this] {
            TimeManager* tm = GetTimeManager();
            EngineStep step;
            // Answers false after ReleaseSteps, which is how the thread ends.
            while (tm->WaitForStep(&step)) {
                std::string round;
                while (uint8_t* slot = to.PeekRead()) {
                    round += static_cast<char>(slot[0]);
                    to.ReleaseRead();
                }
                for (int i = 0; i < replies * static_cast<int>(round.size()); ++i) {
                    uint8_t* slot;
                    // Spins while the reply queue is full. Only the test's thread empties it, so
                    // TakeEngineStep must collect replies while it waits, or neither thread would
                    // get on.
                    while ((slot = from.ReserveWrite()) == nullptr)
                        std::this_thread::yield();
                    slot[0] = static_cast<uint8_t>(sent++);
                    from.CommitWrite();
                }
                // Noted before StepDone, which lets the test's thread go on and read the list.
                rounds.push_back(round + (step.runEvents ? "!" : ""));
                tm->StepDone();
            }
        });
    }
    void TearDown() override
    {
        // The thread has to be let out of WaitForStep before the join, and it uses the time
        // manager until it ends, so the manager is destroyed only after that.
        GetTimeManager()->ReleaseSteps();
        engine.join();
        DestroyTimeManager();
        EngineLinkTest::TearDown();
    }
    // Joins the noted rounds with spaces and forgets them, so the next call shows later steps
    // only. Call it between steps, when the engine's thread leaves the list alone.
    std::string Rounds()
    {
        std::string out;
        for (const std::string& r : rounds)
            out += (out.empty() ? "" : " ") + r;
        rounds.clear();
        return out;
    }

    int replies = 0;
    int sent = 0;
    std::vector<std::string> rounds; // the engine's thread writes it only within a step
    std::thread engine;
};

// The queue takes two messages at a time, so five need three rounds within one step: ab, cd, then
// e. Equal read and write indices mean that the queue is empty.
TEST_F(SteppedLinkTest, HeldMessagesGoAtTheNextStepInOrderRoundByRound)
{
    for (char c : std::string("abcde"))
        ASSERT_TRUE(Send(static_cast<uint8_t>(c)));
    EXPECT_EQ(EngineOverflowCount(), 5) << "between steps nothing reaches the queue";
    EXPECT_EQ(to.WriteIndex(), to.ReadIndex());
    ASSERT_TRUE(TakeEngineStep(0.05));
    EXPECT_EQ(Rounds(), "ab cd e!") << "only the last round runs the events";
    EXPECT_EQ(EngineOverflowCount(), 0);
    ASSERT_TRUE(TakeEngineStep(0.10));
    EXPECT_EQ(Rounds(), "!") << "a step without messages still runs the events";
}

// f waits on the list, while x, sent inside the scope, goes straight to the queue. With withHeld
// false the step takes x alone, though f was sent earlier; the next ordinary step delivers f.
TEST_F(SteppedLinkTest, TheExchangesMessageTravelsAloneAndHeldOnesStayHeld)
{
    ASSERT_TRUE(Send('f'));
    {
        DirectEngineSend direct;
        ASSERT_TRUE(Send('x'));
    }
    ASSERT_TRUE(TakeEngineStep(0.0, false));
    EXPECT_EQ(Rounds(), "x!");
    EXPECT_EQ(EngineOverflowCount(), 1);
    ASSERT_TRUE(TakeEngineStep(0.05));
    EXPECT_EQ(Rounds(), "f!");
}

// Rounds of two messages and one give 14 and 7 replies, numbered 0 to 20, more than the queue can
// hold at once. The numbers match only if none is lost or swapped between collecting during the
// step and after it.
TEST_F(SteppedLinkTest, RepliesBeyondTheQueueAreCollectedInArrivalOrder)
{
    replies = 7; // 21 replies through a queue of 8 slots
    for (char c : std::string("abc"))
        ASSERT_TRUE(Send(static_cast<uint8_t>(c)));
    ASSERT_TRUE(TakeEngineStep(0.05));
    std::vector<uint8_t> reply;
    int expected = 0;
    while (TakeCollectedEngineReply(reply)) {
        ASSERT_EQ(reply.size(), 128u);
        EXPECT_EQ(reply[0], expected++);
    }
    EXPECT_EQ(expected, 21);
}

// Ends the engine's loop early. TearDown releases the steps again, so a second call must do no
// harm.
TEST_F(SteppedLinkTest, NoStepAfterTheEngineStopped)
{
    GetTimeManager()->ReleaseSteps();
    ASSERT_TRUE(Send('a'));
    EXPECT_FALSE(TakeEngineStep(0.05));
    EXPECT_EQ(EngineOverflowCount(), 1) << "the message stays held";
}

TEST_F(EngineLinkTest, DisconnectStopsTheEngineAndIsHarmlessTwice)
{
    DisconnectEngine();
    EXPECT_EQ(FakeEngineQueues::Stops(), 1);
    EXPECT_EQ(ToEngineQueue(), nullptr);
    EXPECT_EQ(FromEngineQueue(), nullptr);
    DisconnectEngine();
    EXPECT_EQ(FakeEngineQueues::Stops(), 1);
    bool queued = true;
    EXPECT_EQ(ReserveEngineSlot(&queued), nullptr);
}

// Works without the fixture's queues. The install folders are global, so each test's change of
// root is taken back once the engine is down.
class EngineLibraryTest : public ::testing::Test {
protected:
    void SetUp() override { saved = GetInstallFolders(); }
    void TearDown() override
    {
        DisconnectEngine();
        MutableInstallFolders() = saved;
    }
    InstallFolders saved;
};

TEST_F(EngineLibraryTest, LoadsTheLibraryFromTheRootFolder)
{
    const std::set<std::string> threadsBefore = ThreadIds();
    MutableInstallFolders().root = VELMORA_BINARY_DIR "/lib";
    ASSERT_TRUE(ConnectEngine());
    ASSERT_NE(ToEngineQueue(), nullptr);
    ASSERT_NE(FromEngineQueue(), nullptr);
    EXPECT_EQ(ToEngineQueue()->SlotCount(), kToSimEngineSlots);
    EXPECT_EQ(FromEngineQueue()->SlotCount(), kFromSimEngineSlots);
    EXPECT_EQ(std::string(ToEngineQueue()->Name()), kToSimEngineMsgQName);
    MsgQ* first = ToEngineQueue();
    ASSERT_TRUE(ConnectEngine());
    EXPECT_EQ(ToEngineQueue(), first) << "a second call answers the same queues";
    const std::set<std::string> started = StartedSince(threadsBefore);
    EXPECT_FALSE(started.empty()) << "connecting starts the engine thread";
    DisconnectEngine();
    EXPECT_TRUE(OneThreadLeft(started)) << "the engine thread is joined";
    EXPECT_FALSE(EngineLoaded());
}

// Covers two failures: the empty folder has no library to load, while the copied maths library has
// the engine's file name but not its export. Neither may leave a queue behind.
TEST_F(EngineLibraryTest, MissingLibraryOrExportFails)
{
    // Folders of the process's own: a run beside it overwriting a library it has loaded would
    // bring it down.
    const std::string own = "-" + std::to_string(::getpid());
    const std::string empty = "empty" + own, other = "other" + own;
    std::filesystem::create_directories(empty);
    MutableInstallFolders().root = empty;
    EXPECT_FALSE(ConnectEngine());
    EXPECT_EQ(ToEngineQueue(), nullptr);

    // A library that is not the engine.
    std::filesystem::create_directories(other);
    std::filesystem::copy_file("/lib/x86_64-linux-gnu/libm.so.6", other + "/Brinemark.so",
                               std::filesystem::copy_options::overwrite_existing);
    MutableInstallFolders().root = other;
    EXPECT_FALSE(ConnectEngine());
    EXPECT_EQ(ToEngineQueue(), nullptr);
    std::filesystem::remove_all(empty);
    std::filesystem::remove_all(other);
}

} // namespace
