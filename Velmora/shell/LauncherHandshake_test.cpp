// The launcher handshake: a launcher side in the test posts commands on the block and the
// game's side answers them as the frame polls.
#include "Velmora/shell/LauncherHandshake.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/LauncherBlock.h"

namespace kickfields = platform::launcher;

namespace {

// Plays both ends of the handshake in one process: a test opens the game's block again as the
// launcher, writes its fields by hand and lets KICKAPP_poll answer. The recording handler notes
// what it was given in g_handlerLog and returns the answer the test put there. The fixture clears
// that log and installs a clock moved by hand, so its tests need no real waiting. Other tests work
// on blocks directly, to check who removes one, when one is refused and what happens when one is
// cut. The handshake is global, so one left running would make the next KICKAPP_start return 0.
struct HandlerLog {
    int calls = 0;
    int32_t command = 0;
    std::string data;
    int32_t answer = 0;
};
HandlerLog g_handlerLog;

int32_t RecordingLauncherHandler(int32_t command, int32_t, const char* data, int32_t length, intptr_t user)
{
    ++g_handlerLog.calls;
    g_handlerLog.command = command;
    // Copied, because the pointer belongs to the poll's own string and is gone once the poll
    // returns.
    g_handlerLog.data.assign(data, static_cast<size_t>(length));
    // The starts that use this handler pass 77, so this shows that the user value arrives
    // unchanged.
    EXPECT_EQ(user, 77);
    return g_handlerLog.answer;
}

// Shared memory names are visible across processes, so the process number keeps test runs going on
// at once from meeting in one block.
std::string LauncherTestName(const char* what) { return std::string("test-") + what + "-" + std::to_string(getpid()); }

TEST(LauncherBlockOwner, ABlockFoundOpenStaysWhenTheSecondCopyCloses)
{
    const std::string name = LauncherTestName("owner");
    platform::LauncherBlock first, second;
    std::string why;
    bool existed = false;
    ASSERT_TRUE(first.Open(name, true, &why, &existed)) << why;
    EXPECT_FALSE(existed);
    // The same call as the first, creation allowed, but now the block is held; only the existed
    // flag tells the two apart.
    ASSERT_TRUE(second.Open(name, true, &why, &existed)) << why;
    EXPECT_TRUE(existed);
    second.Close();
    platform::LauncherBlock third;
    // Opened without permission to create, so it can succeed only if the name outlived the second
    // copy's close.
    EXPECT_TRUE(third.Open(name, false, &why)) << "the first copy's block is still there: " << why;
    third.Close();
    first.Close();
    EXPECT_FALSE(third.Open(name, false, &why)) << "the copy that made it takes it away";
}

TEST(LauncherBlockOwner, ABlockLeftByAGameThatIsGoneIsMadeAnew)
{
    // What a game killed with -9 leaves: the block, its fields as they were, nobody holding it.
    const std::string name = LauncherTestName("left");
    const std::string path = platform::LauncherBlock::PathOf(name);
    // O_EXCL makes this fail if the name is already taken, so the leftover block is certainly the
    // one made here.
    const int fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kickfields::kBlockSize)), 0);
    void* view = mmap(nullptr, kickfields::kBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE(view, MAP_FAILED);
    // A state other than 0, so that the check further down can tell a block made anew from the old
    // one reused.
    static_cast<uint8_t*>(view)[kickfields::kState] = 3;
    munmap(view, kickfields::kBlockSize);
    // Closing the descriptor lets go of the block but does not remove its name; only shm_unlink
    // would do that.
    close(fd);
    platform::LauncherBlock game;
    std::string why;
    // Starts as true, so the test passes only if Open itself sets it to false.
    bool existed = true;
    ASSERT_TRUE(game.Open(name, true, &why, &existed)) << why;
    EXPECT_FALSE(existed) << "no other game holds it";
    EXPECT_EQ(game.Load(kickfields::kState), 0u) << "a new block";
    game.Close();
    platform::LauncherBlock launcher;
    EXPECT_FALSE(launcher.Open(name, false, &why)) << "the game that made it anew takes it away";
}

TEST(LauncherBlockOwner, ABlockCutWhileTheGameRunsEndsTheHandshakeAndTheGameGoesOn)
{
    const std::string name = LauncherTestName("cut");
    ASSERT_EQ(KICKAPP_start(name.c_str(), &RecordingLauncherHandler, 77), 1);
    // One size removes the whole block and the other leaves its first 16 bytes; both must count as
    // changed.
    for (off_t size : {off_t(0), off_t(16)}) {
        const int fd = shm_open(platform::LauncherBlock::PathOf(name).c_str(), O_RDWR, 0);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, size), 0);
        close(fd);
        testing::internal::CaptureStderr();
        KICKAPP_poll(); // reading the cut block would end the process with SIGBUS
        // The first poll has already ended the handshake, so this one finds none and returns at
        // once.
        KICKAPP_poll();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("launcher handshake ends"), std::string::npos) << said;
        // The game may start the handshake again, on a block made anew.
        shm_unlink(platform::LauncherBlock::PathOf(name).c_str());
        // Succeeds only because the poll cleared the global handshake; a start while one is open
        // returns 0. It also gives the next size a running handshake to cut.
        ASSERT_EQ(KICKAPP_start(name.c_str(), &RecordingLauncherHandler, 77), 1);
    }
    KICKAPP_stop();
}

TEST(LauncherBlockOwner, ARefusedBlockIsNamedOnStandardError)
{
    testing::internal::CaptureStderr();
    // The slash makes the name unacceptable, so the start fails before any handshake is kept.
    EXPECT_EQ(KICKAPP_start("bad/name", &RecordingLauncherHandler, 77), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("KICKAPP_start - the block name must be"), std::string::npos) << said;
}

class LauncherHandshakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetCurrentClock(&clock);
        g_handlerLog = HandlerLog{};
    }
    void TearDown() override
    {
        // Does nothing when no handshake runs, so it suits tests that stopped their own as well as
        // those that broke off at a failed assertion.
        KICKAPP_stop();
        platform::SetCurrentClock(nullptr);
    }
    // The launcher's post: a new sequence, the command and its data, state 1.
    void Post(platform::LauncherBlock& launcher, uint32_t command, const std::string& data = "")
    {
        launcher.Store(kickfields::kSequence, launcher.Load(kickfields::kSequence) + 1);
        launcher.Store(kickfields::kCommand, command);
        launcher.SetData(data);
        launcher.Store(kickfields::kReplyWanted, 1);
        // Written last, because state 1 is what the poll acts on and the other fields must be in
        // place by then.
        launcher.Store(kickfields::kState, 1);
    }
    platform::ManualClock clock{1000};
};

} // namespace

TEST_F(LauncherHandshakeTest, APostedCommandIsAnsweredOnThePoll)
{
    const std::string name = LauncherTestName("answer");
    ASSERT_EQ(KICKAPP_start(name.c_str(), &RecordingLauncherHandler, 77), 1);
    // Refused although name and handler are the same: one handshake at a time is the rule,
    // whatever the block.
    EXPECT_EQ(KICKAPP_start(name.c_str(), &RecordingLauncherHandler, 77), 0); // already open
    // Owner-only, in use, nothing posted.
    struct stat st {};
    ASSERT_EQ(stat(("/dev/shm/velmora-" + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 1056);
    platform::LauncherBlock launcher;
    std::string why;
    ASSERT_TRUE(launcher.Open(name, false, &why)) << why;
    EXPECT_EQ(launcher.Load(kickfields::kInUse), 1u);
    KICKAPP_poll();
    EXPECT_EQ(g_handlerLog.calls, 0);
    // The count goes up on every poll of an intact block, even with nothing posted, so a launcher
    // can see that the game is running.
    EXPECT_EQ(launcher.Load(kickfields::kPollCount), 1u);

    g_handlerLog.answer = 19;
    Post(launcher, 1, "x");
    KICKAPP_poll();
    EXPECT_EQ(g_handlerLog.calls, 1);
    EXPECT_EQ(g_handlerLog.command, 1);
    EXPECT_EQ(g_handlerLog.data, "x");
    EXPECT_EQ(launcher.Load(kickfields::kState), 3u);
    EXPECT_EQ(launcher.Load(kickfields::kReply), 19u);
    // The reply waits for the launcher; the handler is not called again.
    KICKAPP_poll();
    EXPECT_EQ(g_handlerLog.calls, 1);
    KICKAPP_stop();
    // The launcher's own view outlives the stop, which is why the cleared flag can still be read
    // although the name is gone.
    EXPECT_EQ(launcher.Load(kickfields::kInUse), 0u);
    EXPECT_NE(access(("/dev/shm/velmora-" + name).c_str(), F_OK), 0);
}

TEST_F(LauncherHandshakeTest, HandlerAnswersDecideTheState)
{
    const std::string name = LauncherTestName("answers");
    ASSERT_EQ(KICKAPP_start(name.c_str(), &RecordingLauncherHandler, 77), 1);
    platform::LauncherBlock launcher;
    ASSERT_TRUE(launcher.Open(name, false, nullptr));
    // 3: busy, called again on every poll until it answers something else.
    g_handlerLog.answer = 3;
    Post(launcher, 9);
    // Nothing is posted again inside the loop: state 5 with the command still in place is enough
    // for the next poll to call the handler.
    for (int i = 1; i <= 3; ++i) {
        KICKAPP_poll();
        EXPECT_EQ(g_handlerLog.calls, i);
        EXPECT_EQ(launcher.Load(kickfields::kState), 5u);
    }
    g_handlerLog.answer = 0;
    KICKAPP_poll();
    EXPECT_EQ(launcher.Load(kickfields::kState), 3u);
    EXPECT_EQ(launcher.Load(kickfields::kReply), 0u);
    // 2: the handler replies later itself.
    g_handlerLog.answer = 2;
    Post(launcher, 4);
    KICKAPP_poll();
    // Answer 2 leaves the state as the poll set it before the call, so the command stays taken
    // until a reply comes.
    EXPECT_EQ(launcher.Load(kickfields::kState), 2u);
    // Accepted in state 2 and moves the state to 3, which is why the next reply, 43, is dropped.
    KICKAPP_reply(0, 42);
    EXPECT_EQ(launcher.Load(kickfields::kState), 3u);
    EXPECT_EQ(launcher.Load(kickfields::kReply), 42u);
    // A reply with nothing taken changes nothing.
    KICKAPP_reply(0, 43);
    EXPECT_EQ(launcher.Load(kickfields::kReply), 42u);
    // Command 0 is never handed over.
    const int before = g_handlerLog.calls;
    Post(launcher, 0);
    KICKAPP_poll();
    // The post left state 1, but the poll also asks for a command other than 0.
    EXPECT_EQ(g_handlerLog.calls, before);
}

TEST_F(LauncherHandshakeTest, AnUncollectedReplyReturnsToIdleAfterFiveSeconds)
{
    const std::string name = LauncherTestName("timeout");
    ASSERT_EQ(KICKAPP_start(name.c_str(), &RecordingLauncherHandler, 77), 1);
    platform::LauncherBlock launcher;
    ASSERT_TRUE(launcher.Open(name, false, nullptr));
    Post(launcher, 1);
    // The clock stands at 1,000 ms, so the first deadline is 6,000.
    KICKAPP_poll();
    ASSERT_EQ(launcher.Load(kickfields::kState), 3u);
    // A launcher that keeps its sequence moving is alive, however long it takes.
    for (int i = 0; i < 10; ++i) {
        // Ten steps add up to 10,000 ms, twice the limit. Each new sequence moves the deadline to
        // 5,000 ms after that poll, and the last one, at 11,000, sets it to 16,000.
        clock.Advance(1000);
        launcher.Store(kickfields::kSequence, launcher.Load(kickfields::kSequence) + 1);
        KICKAPP_poll();
    }
    EXPECT_EQ(launcher.Load(kickfields::kState), 3u);
    // Reaches 15,999 ms, one short of the deadline.
    clock.Advance(4999);
    KICKAPP_poll();
    EXPECT_EQ(launcher.Load(kickfields::kState), 3u);
    // Reaches 16,000 ms exactly; the poll compares with >=, so the reply is dropped at the
    // deadline and not one millisecond later.
    clock.Advance(1);
    KICKAPP_poll();
    EXPECT_EQ(launcher.Load(kickfields::kState), 0u);
    EXPECT_EQ(launcher.Load(kickfields::kReplyWanted), 0u);
}

TEST_F(LauncherHandshakeTest, TheDataLengthIsClampedToTheBlock)
{
    const std::string name = LauncherTestName("length");
    ASSERT_EQ(KICKAPP_start(name.c_str(), &RecordingLauncherHandler, 77), 1);
    platform::LauncherBlock launcher;
    ASSERT_TRUE(launcher.Open(name, false, nullptr));
    Post(launcher, 1, std::string(2000, 'd'));
    // The writing side cuts 2,000 bytes to the 1,024 that fit.
    EXPECT_EQ(launcher.Load(kickfields::kDataLength), 1024u);
    // Overwrites the length that SetData had cut, so the reading side must limit it by itself; the
    // handler then gets 1,024 bytes.
    launcher.Store(kickfields::kDataLength, 0xFFFFFFF0u); // a launcher lying about its data
    KICKAPP_poll();
    EXPECT_EQ(g_handlerLog.data.size(), 1024u);
}

TEST_F(LauncherHandshakeTest, BlocksThatAreNotOursAreRefused)
{
    platform::LauncherBlock block;
    std::string why;
    EXPECT_FALSE(block.Open("../etc", true, &why));
    EXPECT_NE(why.find("block name"), std::string::npos);
    // Without permission to create, a missing block is an error and is not made.
    EXPECT_FALSE(block.Open(LauncherTestName("missing"), false, &why));
    // A block open to other users, and one of another size.
    for (const auto& [mode, size, reason] : {std::tuple{0644, 1056, "open to other users"}, std::tuple{0600, 100, "not a block of 1056"}}) {
        // Each case breaks a single rule: 1,056 bytes with mode 0644, then mode 0600 with 100
        // bytes. The reason found is therefore the one under test.
        const std::string name = LauncherTestName("foreign");
        const std::string path = platform::LauncherBlock::PathOf(name);
        const int fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        // Set separately, because the mode given at creation is reduced by the process's umask,
        // while fchmod applies it as it is.
        ASSERT_EQ(fchmod(fd, static_cast<mode_t>(mode)), 0);
        ASSERT_EQ(ftruncate(fd, size), 0);
        close(fd);
        EXPECT_FALSE(block.Open(name, false, &why));
        EXPECT_NE(why.find(reason), std::string::npos) << why;
        EXPECT_EQ(KICKAPP_start(name.c_str(), &RecordingLauncherHandler, 77), 0);
        // A refused block stays where it is, so the test removes it; the next round uses the same
        // name with O_EXCL and would fail otherwise.
        shm_unlink(path.c_str());
    }
}

// The launcher hands over a match only with data: then the signal is set, once, for the
// multiplayer screens to take.
TEST(LauncherSignal, CommandOneWithDataSignalsTheMatch)
{
    // The signal is global, so one left by an earlier test is taken away first.
    TakeLauncherSignal();
    // With length 0 the handler returns before it signals, and the null data pointer is not
    // touched.
    EXPECT_EQ(MultiplayerLauncherCommand(1, 0, nullptr, 0, 0), 0);
    EXPECT_FALSE(IsLauncherSignalled());
    // Data alone is not enough: a command other than 1 leaves the signal down.
    EXPECT_EQ(MultiplayerLauncherCommand(3, 0, "x", 1, 0), 0);
    EXPECT_FALSE(IsLauncherSignalled());
    EXPECT_EQ(MultiplayerLauncherCommand(1, 0, "x", 1, 0), 19);
    EXPECT_TRUE(IsLauncherSignalled());
    // Taking returns the 1 and leaves 0, so the match is handed over once.
    EXPECT_EQ(TakeLauncherSignal(), 1);
    EXPECT_FALSE(IsLauncherSignalled());
}
