// libBrinemark.so as the game uses it: loaded by the module loader, bound by its one export,
// fed the start-up messages, started, stopped and unloaded with its thread gone.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "engine/BrinemarkPublic.h"
#include "engine/core/EngineTesting.h"
#include "platform/Module.h"
#include "platform/Paths.h"
#include "simshared/ThreadTesting.h"

namespace {

// Checks the built engine library from outside: the fixture loads it for each test, looks up its
// connect function, and the tests then drive the engine through the two queues that function hands
// out. The engine runs on its own thread, so a test writes messages and polls the fakes' counters
// with WaitUntil instead of expecting an instant effect. Thread ids taken before connecting let a
// test tell afterwards whether disconnecting ended the thread it started. The fakes are passed by
// address and live on the test's stack, so the engine must be disconnected before they go out of
// scope.
bool WaitUntil(const std::function<bool()>& done)
{
    // 5000 sleeps of at least 1 ms give a slow machine five seconds or more, while a condition
    // that already holds returns without sleeping.
    for (int i = 0; i < 5000; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Standard error goes to a file while it lives, so the library's own debug lines can be read. The
// file is the process's own: runs side by side in one folder must not read each other's.
class StderrToFile {
public:
    StderrToFile() : m_path("engine-stderr-" + std::to_string(::getpid()) + ".txt")
    {
        // Text still buffered belongs to the old destination, so it is flushed before descriptor 2
        // changes.
        std::fflush(stderr);
        m_saved = dup(2);
        FILE* f = std::fopen(m_path.c_str(), "w");
        // Redirecting the descriptor, not the stream object, also catches what the library writes.
        // Descriptor 2 stays open on the file after f is closed.
        dup2(fileno(f), 2);
        std::fclose(f);
    }
    // Call this exactly once, and before any assertion that could leave the test, because only
    // this puts standard error back.
    std::string Finish()
    {
        std::fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
        std::stringstream text;
        {
            std::ifstream in(m_path);
            text << in.rdbuf();
        }
        std::remove(m_path.c_str());
        return text.str();
    }

private:
    std::string m_path;
    int m_saved;
};

class BrinemarkModule : public ::testing::Test {
protected:
    // A failed assertion here makes the framework skip the test body but still run TearDown, which
    // is why TearDown checks the handle.
    void SetUp() override
    {
        std::string error;
        m_module = platform::LoadModule(platform::JoinPath(VELMORA_BINARY_DIR "/lib", kEngineLibraryName), &error);
        ASSERT_NE(m_module, nullptr) << error;
        m_connect = reinterpret_cast<ConnectToTheSimEngineFn>(platform::ModuleSymbol(m_module, kConnectToTheSimEngineName));
        ASSERT_NE(m_connect, nullptr);
    }
    void TearDown() override
    {
        if (m_module)
            platform::FreeModule(m_module);
    }

    platform::ModuleHandle m_module = nullptr;
    ConnectToTheSimEngineFn m_connect = nullptr;
};

TEST_F(BrinemarkModule, ExportsOnlyTheConnection)
{
    // These are the mangled names of one free function and one member function. A renamed function
    // would also give null, so the strings must follow any change of name or signature.
    EXPECT_EQ(platform::ModuleSymbol(m_module, "_Z9EngineLogPKcz"), nullptr);
    EXPECT_EQ(platform::ModuleSymbol(m_module, "_ZN9SimEngine7RunPassEv"), nullptr);
}

TEST_F(BrinemarkModule, RunsAndStopsThroughItsQueues)
{
    const std::set<std::string> threadsBefore = ThreadIds();
    MsgQ* to = nullptr;
    MsgQ* from = nullptr;
    MsgQ* answer = m_connect(&to, &from);
    ASSERT_NE(to, nullptr);
    ASSERT_NE(from, nullptr);
    EXPECT_EQ(answer, from);
    MsgQ* to2 = nullptr;
    MsgQ* from2 = nullptr;
    // A second connect must hand out the same queues, not build a second engine.
    m_connect(&to2, &from2);
    EXPECT_EQ(to2, to);
    EXPECT_EQ(from2, from);
    EXPECT_STREQ(to->Name(), "ToSimEngineMsgQ");
    EXPECT_STREQ(from->Name(), "FromSimEngineMsgQ");
    EXPECT_EQ(to->SlotCount(), 32);
    EXPECT_EQ(from->SlotCount(), 256);
    EXPECT_EQ(to->SlotSize(), 128);
    const std::set<std::string> started = StartedSince(threadsBefore);
    EXPECT_FALSE(started.empty()) << "connecting starts the engine thread";

    FakeTimeManager tm(1000);
    FakeOcean ocean;
    ASSERT_TRUE(WriteEngineMsg(*to, MakeIni(1)));
    ASSERT_TRUE(WriteEngineMsg(*to, MakeTimeManagerMsg(&tm)));
    MsgGameServices services{};
    services.oceanEnvironment = &ocean;
    ASSERT_TRUE(WriteEngineMsg(*to, services));
    ASSERT_TRUE(WriteEngineMsg(*to, MsgAlliances{}));
    ASSERT_TRUE(WriteEngineMsg(*to, MsgStartSim{}));
    tm.SetTime(3.0);
    ASSERT_TRUE(WaitUntil([&] { return tm.Advances() >= 10; })) << "the main loop advances its clock channel";
    EXPECT_EQ(tm.Resyncs(), 1);

    // An unhandled message, then one whose effect shows when the engine has got that far.
    StderrToFile capture;
    // The slot is filled by hand; the queue does not clear slots, so bytes not set here keep their
    // earlier contents.
    uint8_t* slot = to->ReserveWrite();
    ASSERT_NE(slot, nullptr);
    slot[0] = 16;
    slot[2] = 23;
    to->CommitWrite();
    ASSERT_TRUE(WriteEngineMsg(*to, MakeTimeManagerMsg(&tm)));
    // Messages are read in order, so a second channel taken proves the unhandled message before it
    // was dealt with. The result is kept and asserted only after Finish has restored standard
    // error.
    const bool handled = WaitUntil([&] { return tm.ChannelsTaken() == 2; });
    const std::string text = capture.Finish();
    ASSERT_TRUE(handled);
    EXPECT_EQ(text, "ERROR ERROR Unhandled Msg To Sim Engine\n");

    ASSERT_TRUE(WriteEngineMsg(*to, MsgStopSim{}));
    const auto start = std::chrono::steady_clock::now();
    DisconnectFromTheSimEngine(m_connect);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_TRUE(OneThreadLeft(started)) << "the engine thread is joined";
    EXPECT_EQ(tm.PauseCount(), 0) << "the game's clock is left running";
}

// No stop message is sent, so disconnecting has to end a running simulation by itself. The second
// round shows that a new engine can start after the first was freed.
TEST_F(BrinemarkModule, DisconnectWithoutStopAndConnectAgain)
{
    for (int round = 0; round < 2; ++round) {
        const std::set<std::string> before = ThreadIds();
        MsgQ* to = nullptr;
        MsgQ* from = nullptr;
        m_connect(&to, &from);
        ASSERT_NE(to, nullptr);
        const std::set<std::string> started = StartedSince(before);
        ASSERT_FALSE(started.empty()) << round;
        FakeTimeManager tm(1);
        WriteEngineMsg(*to, MakeTimeManagerMsg(&tm));
        WriteEngineMsg(*to, MsgStartSim{});
        tm.SetTime(1.0);
        ASSERT_TRUE(WaitUntil([&] { return tm.Advances() >= 2; }));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(m_connect(nullptr, nullptr), nullptr);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000)) << round;
        EXPECT_TRUE(OneThreadLeft(started)) << round;
        EXPECT_EQ(tm.PauseCount(), 0);
    }
    m_connect(nullptr, nullptr); // disconnecting twice is harmless
}

} // namespace
