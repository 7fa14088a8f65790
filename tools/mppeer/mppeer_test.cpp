// mppeer end to end on 127.0.0.1: a host and its clients in separate processes meet, chat and
// ready up; leaving, dropped and refused joins; queries and their answers; and the host keeping
// its players through hostile packets and datagrams. Every process ends by itself within its
// --seconds; every wait here is bounded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Velmora/db/GameDatabase.h"
#include "Velmora/multiplayer/PeerLink.h"
#include "Velmora/multiplayer/PeerPackets.h"
#include "platform/net/NetHost.h"
#include "tools/HexText.h"
#include "tools/ToolTesting.h"

namespace {

namespace fs = std::filesystem;

// A process writing its output to a file of its own.
struct Peer {
    // Above zero only while there is a child to signal or wait for. Wait sets it back to -1 once
    // it has collected the child, and that is how Stop and the destructor know that nothing is
    // left to end.
    pid_t pid = -1;
    // Made from the peer's name in the current folder, so two peers running at once need different
    // names; a name used again later starts with a fresh file.
    std::string out;

    // With withRoot, the run's root is the sample's database (else the folder it runs in).
    Peer(const std::string& name, std::vector<std::string> args, const std::string& script = "", bool withRoot = true)
    {
        out = name + ".out";
        // Tests use names such as "host" again and again. Without this, a WaitFor that runs before
        // the child has opened its file could match a line left by an earlier run.
        std::remove(out.c_str());
        args.insert(args.begin(), MPPEER_PROGRAM);
        if (withRoot) {
            args.push_back("--root");
            args.push_back(Root());
        }
        // The stream is a temporary, so the script is flushed and closed at the end of its
        // statement, before the fork; the child finds it whole.
        if (!script.empty()) {
            const std::string path = name + ".script";
            std::ofstream(path) << script;
            args.push_back("--script");
            args.push_back(path);
        }
        // Arguments and files are ready by now, so that between fork and the start of the program
        // the child has only its output to redirect.
        pid = ::fork();
        if (pid == 0) {
            // Standard output and error become copies of one descriptor and so share one file
            // position. Opened separately, each would write from the start of the file and
            // overwrite the other.
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ExecProgram(args);
        }
    }
    // Asked to stop first, so that it lets go of what it holds (the launcher's block).
    ~Peer()
    {
        // A negative result means either that the child outlived the 3 s or that a signal ended
        // it. In the second case Wait has already cleared pid, so SIGKILL goes only to a child
        // that is still there. Destroying a stuck peer can take about 6 s.
        if (Stop(SIGTERM, 3000) < 0 && pid > 0)
            Stop(SIGKILL, 3000);
    }
    // The exit status; -1 when it is still running after ms (never a signal to any other process).
    int Stop(int signal, int ms)
    {
        // kill with -1 would signal every process this user may signal, and with 0 the whole
        // process group. A child already collected counts as stopped, which is why this gives 0
        // where Wait gives -1.
        if (pid <= 0)
            return 0;
        ::kill(pid, signal);
        return Wait(ms);
    }
    std::string Text() const
    {
        // The file is read afresh on each call while the child may still be writing, so the last
        // line can be incomplete. A file not yet made reads as empty text.
        std::ifstream in(out);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // True once a line starting with prefix was printed, within ms.
    bool WaitFor(const std::string& prefix, int ms) const
    {
        // Looks once at the start and then after each 20 ms sleep: 5000 ms makes up to 251 looks.
        // Only the sleeps are counted, so the real wait is somewhat longer than ms.
        for (int waited = 0; waited <= ms; waited += 20) {
            if (Has(prefix))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    bool Has(const std::string& prefix) const { return !Lines(prefix).empty(); }
    std::vector<std::string> Lines(const std::string& prefix) const
    {
        std::vector<std::string> lines;
        std::istringstream in(Text());
        // A line shorter than the prefix does not match, and an empty prefix matches each line,
        // which AQueryNeedsNoDatabase uses to count the whole output.
        for (std::string l; std::getline(in, l);)
            if (l.compare(0, prefix.size(), prefix) == 0)
                lines.push_back(l);
        return lines;
    }
    // The exit status, or -1 when it has not ended within ms.
    int Wait(int ms)
    {
        if (pid <= 0)
            return -1;
        for (int waited = 0; waited <= ms; waited += 20) {
            int status = 0;
            // WNOHANG returns 0 at once while the child runs, which keeps the wait bounded. After
            // a successful call the system may give the number to another process, so pid must be
            // cleared here.
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                // A child ended by a signal gives -1, just as a timeout does. What tells them
                // apart is pid: -1 after the first, still the child's number after the second.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    // The port a host printed.
    std::string Port() const
    {
        const auto l = Lines("hosting ");
        if (l.empty())
            return "";
        std::istringstream in(l[0]);
        std::string word, port;
        in >> word >> port;
        return port;
    }
    static std::string Root()
    {
        // The sample's database, with the files a run writes kept here.
        static const std::string root = [] {
            // Runs once in a test process, at the first call. A link left by an earlier run makes
            // the creation fail, and that error is dropped because the link is already what is
            // wanted.
            fs::create_directories("root");
            std::error_code ignored;
            fs::create_directory_symlink(fs::absolute(fs::path(MPPEER_SAMPLE) / "Database"), "root/Database", ignored);
            return std::string("root");
        }();
        return root;
    }
};

std::vector<std::string> HostArgs(const std::string& name, std::vector<std::string> more = {})
{
    // Port 0 lets the system pick a free port, so tests do not collide with a port in use; the
    // host prints the one it got and Port reads it back. The extra options go last, so a repeated
    // one, such as --seconds 40, follows its default.
    std::vector<std::string> a{"--host", "--name", name, "--port", "0", "--adapter", "127.0.0.1", "--seconds", "20"};
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

// The port is text as Port returns it. Both kinds of peer get 20 seconds, so one whose script
// waits for something that never comes still ends.
std::vector<std::string> JoinArgs(const std::string& port, const std::string& name, std::vector<std::string> more = {})
{
    std::vector<std::string> a{"--join", "127.0.0.1", "--name", name, "--port", port, "--seconds", "20"};
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

TEST(MppeerSession, TwoPeersMeetChatAndReadyUp)
{
    // The host quits once the client's last line says it is ready.
    Peer host("host", HostArgs("Alda"), "wait-players 2\nchat welcome aboard\nwait-chat ready\nquit\n");
    ASSERT_TRUE(host.WaitFor("hosting ", 5000)) << host.Text();
    EXPECT_EQ(host.Lines("hosting ")[0], "hosting " + host.Port() + " 127.0.0.1");
    // The two scripts hold each other in step: the chat "ready" is sent after ready 1 and releases
    // the host's wait-chat, and the host's quit then releases the client's wait-lost. Chatting
    // "ready" earlier would let the host quit before the ready state had gone round.
    Peer client("client", JoinArgs(host.Port(), "Brisk"), "wait-players 2\nchat hello host\nready 1\nchat ready\nwait-lost\nquit\n");
    ASSERT_TRUE(client.WaitFor("connected 1", 5000)) << client.Text();
    EXPECT_TRUE(client.WaitFor("local 2", 2000)) << client.Text(); // its own line, written just after
    ASSERT_TRUE(host.WaitFor("chat 2 \"hello host\"", 5000)) << host.Text();
    ASSERT_TRUE(client.WaitFor("chat 1 \"welcome aboard\"", 5000)) << client.Text();
    // This line differs from the one checked in the loop below only in its third number, 4 where
    // that has 0, so the line printed at the join cannot satisfy the wait.
    ASSERT_TRUE(client.WaitFor("player 2 1 4 255 0 \"Brisk\"", 5000)) << client.Text();
    ASSERT_TRUE(host.WaitFor("player 2 1 4 255 0 \"Brisk\"", 5000)) << host.Text();
    for (const Peer* p : {&host, &client}) {
        EXPECT_TRUE(p->Has("player 1 0 5 255 0 \"Alda\"")) << p->Text();
        EXPECT_TRUE(p->Has("player 2 1 0 255 0 \"Brisk\"")) << p->Text();
    }
    EXPECT_TRUE(host.Has("local 1"));
    // The host quits: its client hears the session end and stops.
    EXPECT_EQ(host.Wait(8000), 0);
    EXPECT_EQ(client.Wait(8000), 0) << client.Text();
    EXPECT_TRUE(client.Has("lost 1")) << client.Text();
    EXPECT_EQ(client.Lines("end").size(), 1u);
}

TEST(MppeerSession, AClientThatQuitsOrIsKilledLeavesTheHostsList)
{
    Peer host("host", HostArgs("Alda"));
    ASSERT_TRUE(host.WaitFor("hosting ", 5000));
    {
        // The script waits until the list holds two, so the client is known to be in before it
        // quits. The block ends this peer before the next one joins.
        Peer client("quitter", JoinArgs(host.Port(), "Brisk"), "wait-players 2\nquit\n");
        EXPECT_EQ(client.Wait(8000), 0) << client.Text();
    }
    ASSERT_TRUE(host.WaitFor("left \"Brisk\"", 10000)) << host.Text();
    EXPECT_EQ(host.Lines("players ").back(), "players 1");
    // The list never reaches nine here, so the client stays connected and idle until it is killed.
    Peer killed("killed", JoinArgs(host.Port(), "Corvo"), "wait-players 9\n");
    // Brisk was player 2 and has left, yet the next to join is expected as 3: a number is not
    // handed straight to somebody else.
    ASSERT_TRUE(host.WaitFor("player 3 ", 5000)) << host.Text();
    // If fork had failed, pid would be -1 and the kill below would reach far beyond this test. The
    // killed child is collected later by its destructor, whose Wait returns -1 but clears pid, so
    // no second signal follows.
    ASSERT_GT(killed.pid, 0);
    ::kill(killed.pid, SIGKILL);
    // The host drops a peer silent for five seconds; a loaded machine may run its check late.
    EXPECT_TRUE(host.WaitFor("left \"Corvo\"", 20000)) << host.Text();
}

TEST(MppeerSession, JoinsTheHostRefusesSayWhy)
{
    // A flag file left by an earlier run would release the host's wait-file at once, and it would
    // stop answering before the third join had been refused for want of room.
    std::remove("stop.now");
    // The limit of 2 counts the host itself, so a single client fills the session.
    Peer host("host", HostArgs("Alda", {"--max-players", "2", "--password", "sesame"}),
              "wait-players 2\nwait-file stop.now\nstop-answering\nchat stopped answering\nsleep 20000\n");
    ASSERT_TRUE(host.WaitFor("hosting ", 5000));
    // Tried while a place is still free, so that the reason can only be the password, 2. The third
    // join below has the right password and meets a full session, 1.
    Peer wrong("wrong", JoinArgs(host.Port(), "Wrong", {"--password", "open"}));
    EXPECT_TRUE(wrong.WaitFor("connect-failed 2", 6000)) << wrong.Text();
    Peer first("first", JoinArgs(host.Port(), "Brisk", {"--password", "sesame"}), "wait-players 9\n");
    ASSERT_TRUE(first.WaitFor("connected 1", 5000)) << first.Text();
    Peer third("third", JoinArgs(host.Port(), "Corvo", {"--password", "sesame"}));
    EXPECT_TRUE(third.WaitFor("connect-failed 1", 6000)) << third.Text();
    EXPECT_EQ(third.Wait(3000), 1);
    ASSERT_TRUE(first.WaitFor("player 2 ", 3000));
    // Once the host stops answering, no join gets in.
    std::ofstream("stop.now") << "\n";
    // The host's script chats only after stop-answering, so once this line is out the change has
    // been made. Starting the late join sooner would race with it.
    ASSERT_TRUE(host.WaitFor("chat 1 \"stopped answering\"", 5000)) << host.Text();
    Peer late("late", JoinArgs(host.Port(), "Late", {"--password", "sesame"}));
    EXPECT_TRUE(late.WaitFor("connect-failed ", 6000)) << late.Text();
    // The session is still full and the password is right, so 4 in place of 1 shows that having
    // stopped answering is reported ahead of having no room.
    EXPECT_TRUE(late.Has("connect-failed 4")) << late.Text();
}

// A password from a file (a line ending in CR LF as in LF), as from the command line; a file that
// cannot be read ends the run.
TEST(MppeerSession, APasswordFromAFile)
{
    std::ofstream("host.password") << "sesame\r\n";
    std::ofstream("wrong.password") << "open\n";
    // The half second after the second player appears leaves the client time to print "connected
    // 1" before the host goes.
    Peer host("filehost", HostArgs("Alda", {"--password-file", "host.password"}), "wait-players 2\nsleep 500\nquit\n");
    ASSERT_TRUE(host.WaitFor("hosting ", 5000));
    Peer wrong("filewrong", JoinArgs(host.Port(), "Wrong", {"--password-file", "wrong.password"}));
    EXPECT_TRUE(wrong.WaitFor("connect-failed 2", 6000)) << wrong.Text();
    // This client gives the password on the command line while the host read it from a line ending
    // in CR LF. They match only if neither the CR nor the LF was kept as part of the password.
    Peer right("fileright", JoinArgs(host.Port(), "Brisk", {"--password", "sesame"}));
    EXPECT_TRUE(right.WaitFor("connected 1", 5000)) << right.Text();
    Peer none("filenone", JoinArgs(host.Port(), "Nobody", {"--password-file", "missing.password"}));
    EXPECT_EQ(none.Wait(3000), 1);
    EXPECT_TRUE(none.Has("error cannot read missing.password")) << none.Text();
}

// A password longer than a join carries is refused as given, from the command line or a file,
// never cut to a shorter one that others could share.
TEST(MppeerSession, APasswordTooLongIsRefused)
{
    // One more than the 29 characters named in the expected error.
    const std::string longer(30, 'p');
    std::ofstream("long.password") << longer << "\n";
    // The third case joins on port 1, where no host was started: the refusal has to come from the
    // argument check, before any attempt to connect. Exit status 2 also sets it apart from a run
    // that started and failed, which ends with 1.
    const std::vector<std::vector<std::string>> cases = {HostArgs("Alda", {"--password", longer}),
                                                         HostArgs("Alda", {"--password-file", "long.password"}),
                                                         JoinArgs("1", "Brisk", {"--password", longer})};
    for (const auto& args : cases) {
        Peer refused("toolong", args);
        EXPECT_EQ(refused.Wait(5000), 2) << args[0] << " " << args.back();
        EXPECT_TRUE(refused.Has("error the password is longer than 29 characters")) << refused.Text();
        EXPECT_FALSE(refused.Has("hosting ")) << refused.Text();
    }
}

TEST(MppeerSession, NobodyOnThePortIsNoWelcomeWithinSixSeconds)
{
    // A port nobody listens on: bind one, note it, let it go.
    platform::net::NetAddress bind;
    ASSERT_TRUE(platform::net::ParseAddress("127.0.0.1", 0, bind));
    std::string port;
    {
        // The probe lives in a block of its own so that its destructor gives the port back before
        // the client tries it.
        platform::net::NetHost probe;
        ASSERT_TRUE(probe.Listen(bind, 1));
        port = std::to_string(probe.BoundAddress().port);
    }
    // Not before the five seconds a welcome has; a loaded machine may tell it later.
    const auto start = std::chrono::steady_clock::now();
    Peer lonely("lonely", JoinArgs(port, "Brisk"));
    EXPECT_TRUE(lonely.WaitFor("connect-failed 6", 15000)) << lonely.Text();
    // The clock starts before the client does, so the time its process takes to start is included.
    // That can only lengthen the measurement, which is why just the lower bound is tested.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(MppeerQuery, TheHostAnswersWithItsSessionAndDatabase)
{
    GameDatabase db;
    // The same sample that Root links into the host's folder, so the language and check bytes
    // worked out here are those the host should announce.
    ASSERT_TRUE(db.Load(MPPEER_SAMPLE));
    uint8_t check[10];
    db.GetCheckBytes(check);
    // Ten bytes make twenty digits and a terminator. Each snprintf writes two digits and a zero
    // that the next one overwrites; the last, at offset 18, puts its zero at 20, the final
    // element.
    char hex[21] = {};
    for (int i = 0; i < 10; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", check[i]);
    std::remove("stop.query");
    Peer host("host", HostArgs("Alda"), "wait-file stop.query\nstop-answering\nchat stopped answering\nsleep 8000\n");
    ASSERT_TRUE(host.WaitFor("hosting ", 5000));
    Peer query("query", {"--query", "127.0.0.1", "--port", host.Port(), "--seconds", "5"});
    ASSERT_TRUE(query.WaitFor("found ", 5000)) << query.Text();
    const std::string found = query.Lines("found ")[0];
    const std::string prefix = "found \"Alda\" N 1 8 ";
    ASSERT_EQ(found.compare(0, prefix.size(), prefix), 0) << found;
    // Skips one value that is not checked. The prefix is 19 characters long; if the value were a
    // single digit it would be at 19, the space after it at 20, and rest would begin at 21. Were
    // there no space, npos + 1 is 0, so the whole line would be compared and fail.
    const std::string rest = found.substr(found.find(' ', prefix.size()) + 1);
    EXPECT_EQ(rest, "251 241 0 \"\" 65536 0 " + std::to_string(db.GetLanguage()) + " " + hex + " 1 \"Alda\"");
    EXPECT_EQ(query.Wait(3000), 0);
    std::ofstream("stop.query") << "\n";
    ASSERT_TRUE(host.WaitFor("chat 1 \"stopped answering\"", 5000)) << host.Text();
    // Getting no answer is not an error for a query: it runs out its two seconds and still ends
    // with 0, so only the absence of a "found" line tells that the host was silent.
    Peer silent("silent", {"--query", "127.0.0.1", "--port", host.Port(), "--seconds", "2"});
    EXPECT_EQ(silent.Wait(6000), 0);
    EXPECT_FALSE(silent.Has("found ")) << silent.Text();
}

// A query from a folder without a database answers as well, and says nothing but the answer.
TEST(MppeerQuery, AQueryNeedsNoDatabase)
{
    Peer host("host", HostArgs("Alda"));
    ASSERT_TRUE(host.WaitFor("hosting ", 5000));
    // Without --root the program looks in the folder it runs in, which is where the tests write
    // their files and not the linked root.
    Peer query("bare", {"--query", "127.0.0.1", "--port", host.Port(), "--seconds", "5"}, "", false);
    EXPECT_EQ(query.Wait(8000), 0);
    EXPECT_EQ(query.Lines("found ").size() + query.Lines("end").size(), 2u) << query.Text();
    // An empty prefix counts each line, standard error included, so a complaint about the absent
    // database would make a third.
    EXPECT_EQ(query.Lines("").size(), 2u) << "no other line: " << query.Text();
}

TEST(MppeerQuery, HostileDatagramsAreRefusedAndQueriesRationed)
{
    Peer host("host", HostArgs("Alda"));
    ASSERT_TRUE(host.WaitFor("hosting ", 5000));
    platform::net::NetAddress to;
    ASSERT_TRUE(platform::net::ParseAddress("127.0.0.1", static_cast<uint16_t>(std::stoi(host.Port())), to));
    platform::net::DatagramSocket socket;
    ASSERT_TRUE(socket.Open());
    // Both datagrams begin with the same four bytes, so they are refused for what follows: one
    // stops after seven bytes, the other runs on to 600 with zeros. The host names the size in its
    // refusal, which tells the two apart.
    const std::vector<uint8_t> seven{'V', 'L', 'M', 'Q', 1, 2, 3};
    std::vector<uint8_t> big(600, 0);
    std::copy(seven.begin(), seven.begin() + 4, big.begin());
    ASSERT_TRUE(socket.Send(to, seven.data(), seven.size()));
    ASSERT_TRUE(socket.Send(to, big.data(), big.size()));
    EXPECT_TRUE(host.WaitFor("refused query 7", 3000)) << host.Text();
    EXPECT_TRUE(host.WaitFor("refused query 600", 3000)) << host.Text();
    int replies = 0;
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < 200; ++i) {
        const std::vector<uint8_t> q = EncodeQuery(i);
        socket.Send(to, q.data(), q.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
        platform::net::NetAddress from;
        std::vector<uint8_t> reply;
        // Takes whatever has arrived without waiting, so that reading does not slow the sending
        // down. Answers still on their way are picked up by the loop after this one.
        while (socket.Receive(0, from, reply))
            ++replies;
    }
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1300)) {
        platform::net::NetAddress from;
        std::vector<uint8_t> reply;
        if (socket.Receive(20, from, reply))
            ++replies;
    }
    EXPECT_GE(replies, 1);
    // Two hundred sends 4 ms apart last about 0.8 s. Answers a quarter second apart then fall at
    // 0, 0.25, 0.5 and 0.75 s, which makes four, with one to spare.
    EXPECT_LE(replies, 5) << "one a quarter second to one source";
}

// Three hundred sockets of one address ask at once: the address is answered once a quarter
// second, whatever its ports.
TEST(MppeerQuery, ManySocketsOfOneAddressShareItsRation)
{
    Peer host("host", HostArgs("Alda"));
    ASSERT_TRUE(host.WaitFor("hosting ", 5000));
    platform::net::NetAddress to;
    ASSERT_TRUE(platform::net::ParseAddress("127.0.0.1", static_cast<uint16_t>(std::stoi(host.Port())), to));
    std::vector<std::unique_ptr<platform::net::DatagramSocket>> sockets;
    for (uint32_t i = 0; i < 300; ++i) {
        // Each socket has a port of its own on the one address, so a ration kept by address and
        // port together would answer far more often than the test allows.
        sockets.push_back(std::make_unique<platform::net::DatagramSocket>());
        ASSERT_TRUE(sockets.back()->Open());
        const std::vector<uint8_t> q = EncodeQuery(i);
        ASSERT_TRUE(sockets.back()->Send(to, q.data(), q.size()));
    }
    // Counted from the first answer (at most 3 s away) for the 200 ms after it.
    int replies = 0;
    const auto start = std::chrono::steady_clock::now();
    // Until an answer comes this stands at the 3 s limit, so the smaller of the two times in the
    // loop is that limit. An answer at 0.1 s moves it, and counting then ends at 0.3 s.
    auto first = start + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < std::min(first + std::chrono::milliseconds(200), start + std::chrono::seconds(3)))
        for (auto& socket : sockets) {
            platform::net::NetAddress from;
            std::vector<uint8_t> reply;
            // The count is raised only when Receive succeeded, because && stops before it
            // otherwise; so just the first answer sets the time from which the 200 ms run.
            if (socket->Receive(0, from, reply) && replies++ == 0)
                first = std::chrono::steady_clock::now();
        }
    EXPECT_GE(replies, 1);
    EXPECT_LE(replies, 2) << "one address, one answer a quarter second, whatever its ports";
}

// Two hundred addresses (127.0.2.1 to 127.0.2.200) each ask every 50 ms: the host answers them no
// more than forty a second, and yet a new asker finds it within its first second.
TEST(MppeerQuery, ANewAskerIsAnsweredWithinASecondWhileTwoHundredAddressesAsk)
{
    Peer host("host", HostArgs("Alda"));
    ASSERT_TRUE(host.WaitFor("hosting ", 5000));
    platform::net::NetAddress to;
    ASSERT_TRUE(platform::net::ParseAddress("127.0.0.1", static_cast<uint16_t>(std::stoi(host.Port())), to));
    std::vector<std::unique_ptr<platform::net::DatagramSocket>> sockets;
    for (int a = 1; a <= 200; ++a) {
        platform::net::NetAddress from;
        ASSERT_TRUE(platform::net::ParseAddress("127.0.2." + std::to_string(a), 0, from));
        sockets.push_back(std::make_unique<platform::net::DatagramSocket>());
        ASSERT_TRUE(sockets.back()->Open(&from));
    }
    std::atomic<bool> stop{false};
    std::atomic<int> replies{0};
    const auto start = std::chrono::steady_clock::now();
    // The thread uses the sockets, the address and both atomics by reference, so it must be joined
    // before they go. No ASSERT may stand between here and the join: it would return with the
    // thread still joinable, and destroying such a thread ends the whole program.
    std::thread flood([&] {
        for (uint32_t nonce = 0; !stop;) {
            for (auto& socket : sockets) {
                const std::vector<uint8_t> q = EncodeQuery(++nonce);
                socket->Send(to, q.data(), q.size());
                platform::net::NetAddress from;
                std::vector<uint8_t> reply;
                while (socket->Receive(0, from, reply))
                    ++replies;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    // Past the first second of the flood, the forty are spoken for.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // It asks from outside the crowd's 127.0.2 addresses, so the host has not met it before, and
    // --seconds 1 gives it no more than the second the test is about.
    Peer asker("newasker", {"--query", "127.0.0.1", "--port", host.Port(), "--seconds", "1"}, "", false);
    const int status = asker.Wait(6000);
    stop = true;
    flood.join();
    // Taken after the join, so the time covers each reply that was counted.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(status, 0) << asker.Text();
    EXPECT_TRUE(asker.Has("found \"Alda\"")) << asker.Text();
    EXPECT_GE(replies, 20) << "the crowd is answered too";
    // The added second leaves room for answers given in a burst at the start. After 2.5 s at forty
    // a second, the bound is 40 * 3.5 = 140.
    EXPECT_LE(replies, static_cast<int>(QueryRation::kPerSecond * (seconds + 1))) << "forty a second in all over " << seconds << " s";
}

// Connections that never say hello: each of forty addresses (127.0.1.1 to 127.0.1.40) keeps three
// open to the port, and opens another as soon as one ends.
struct SilentCrowd {
    static constexpr size_t kAddresses = 40, kEach = 3;
    std::atomic<bool> stop{false};
    std::atomic<size_t> opened{0};
    // Must stay the last member. Members are built in the order they are declared, and the thread
    // starts running at once, so stop and opened have to exist before it does.
    std::thread thread;

    explicit SilentCrowd(const std::string& port) : thread([this, port] { Run(static_cast<uint16_t>(std::stoi(port))); }) {}
    ~SilentCrowd()
    {
        // Without the flag, Run would go on for ever and the join would never return.
        stop = true;
        thread.join();
    }
    void Run(uint16_t port)
    {
        platform::net::NetAddress to;
        std::vector<platform::net::NetAddress> from(kAddresses);
        // If an address does not parse, the loop below is never entered and opened stays at 0,
        // which the test's final count then shows.
        bool parsed = platform::net::ParseAddress("127.0.0.1", port, to);
        for (size_t a = 0; a < kAddresses; ++a)
            parsed = parsed && platform::net::ParseAddress("127.0.1." + std::to_string(a + 1), 0, from[a]);
        // Each answers the host's challenge to its request, as a peer link does, and is silent after.
        struct Member {
            std::unique_ptr<platform::net::NetHost> host;
            // Set by the datagram handler and used up in the loop after Service, so the proof and
            // the reconnect happen outside the host's own callback.
            std::optional<uint64_t> challenge;
        };
        // Sized once and never grown: each handler holds a reference to its Member, and moving the
        // elements would leave it dangling.
        std::vector<Member> open(kAddresses * kEach);
        std::vector<platform::net::NetEvent> events;
        while (parsed && !stop) {
            for (size_t k = 0; k < open.size(); ++k) {
                Member& m = open[k];
                if (!m.host) {
                    m.host = std::make_unique<platform::net::NetHost>();
                    m.host->SetDatagramHandler([&m](const platform::net::NetAddress&, const uint8_t* bytes, size_t n) {
                        uint64_t cookie = 0;
                        // Datagrams of other kinds are turned down and leave the challenge unset,
                        // so only a real challenge is answered.
                        if (!DecodeJoinCookie(bytes, n, JoinCookie::kChallenge, cookie))
                            return false;
                        m.challenge = cookie;
                        return true;
                    });
                    m.host->Connect(to, 0, 5000, &from[k / kEach]);
                    ++opened;
                }
                // One list serves the members in turn, so it is emptied first; otherwise one
                // member's disconnection could be taken for the next one's.
                events.clear();
                m.host->Service(0, events);
                if (m.challenge) {
                    const std::vector<uint8_t> proof = EncodeJoinCookie(JoinCookie::kProof, *m.challenge);
                    m.host->SendDatagram(to, proof.data(), proof.size());
                    m.host->Reconnect();
                    m.challenge.reset();
                }
                // Dropping the host empties the slot, and the next round opens a new connection
                // there and counts it. This is how opened rises above 120.
                for (const platform::net::NetEvent& e : events)
                    if (e.kind == platform::net::NetEvent::kDisconnected)
                        m.host.reset();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
};

// Ten players join, two at a time (what one address may have waiting), each leaving once in,
// while forty addresses keep connections open that never say hello: each gets in within the wait
// a join allows, and the crowd, let go, keeps coming back.
TEST(MppeerSession, HonestJoinsGetInWhileFortyAddressesStaySilent)
{
    Peer host("host", HostArgs("Alda", {"--seconds", "40"}));
    ASSERT_TRUE(host.WaitFor("hosting ", 5000));
    SilentCrowd crowd(host.Port());
    // Waits for the 120 connections to be started. The counter goes up at Connect and not when a
    // connection is complete, so the half second below lets them reach the host and take up room
    // there.
    for (int waited = 0; crowd.opened < SilentCrowd::kAddresses * SilentCrowd::kEach && waited < 5000; waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (int pair = 0; pair < 5; ++pair) {
        std::vector<std::unique_ptr<Peer>> joins;
        for (int i = 2 * pair; i < 2 * pair + 2; ++i) {
            const std::string name = "Honest" + std::to_string(i);
            joins.push_back(std::make_unique<Peer>(name, JoinArgs(host.Port(), name), "wait-players 2\nquit\n"));
        }
        // Both joins of a pair must end before the next pair starts; more at once would exceed
        // what one address may have waiting, and honest players would be held up by each other.
        for (const auto& join : joins) {
            EXPECT_EQ(join->Wait(15000), 0) << join->Text();
            EXPECT_TRUE(join->Has("connected 1")) << join->Text();
        }
    }
    EXPECT_GT(crowd.opened, SilentCrowd::kAddresses * SilentCrowd::kEach) << "the crowd was let go and came back";
    for (int waited = 0; host.Lines("left ").size() < 10u && waited < 10000; waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(host.Lines("left ").size(), 10u) << host.Text();
}

TEST(MppeerSession, HostilePacketsLeaveTheClientInAndItsSenderStamped)
{
    Peer host("host", HostArgs("Alda"));
    ASSERT_TRUE(host.WaitFor("hosting ", 5000));
    auto hex = [](const std::vector<uint8_t>& b) { return HexText(b); };
    const RecordBytes chat = EncodeChat({0, 1, "as the host"});
    // Claims to come from 1, the host's own number, though the client sending it is 2. It is well
    // formed, so it is expected to be passed on under the real sender's number and not refused.
    std::vector<uint8_t> lying = EncodePacket({kPacketRecord, 1, 0}, chat.data(), chat.size());
    std::vector<uint8_t> kind9 = EncodePacket({9, 2, 0}, nullptr, 0);
    std::vector<uint8_t> longer = EncodePacket({kPacketRecord, 2, 0}, std::vector<uint8_t>(20, 0).data(), 20);
    // Byte 2 now says 40 while only 20 bytes of record follow, so a reader that believed it would
    // run past the end of the packet.
    longer[2] = 40;
    std::vector<uint8_t> huge = EncodePacket({kPacketRecord, 2, 0}, std::vector<uint8_t>(600, 0).data(), 600);
    // Four packets that must be refused come first, then the one with the false sender, then an
    // ordinary chat. Seeing that chat on the host means the connection outlived them and that the
    // counts below can be checked without waiting.
    const std::string script = "wait-players 2\nraw 010203\nraw " + hex(kind9) + "\nraw " + hex(longer) + "\nraw " +
                               hex(huge) + "\nraw " + hex(lying) + "\nchat still here\nwait-players 9\n";
    Peer client("client", JoinArgs(host.Port(), "Brisk"), script);
    ASSERT_TRUE(host.WaitFor("chat 2 \"still here\"", 8000)) << host.Text();
    EXPECT_EQ(host.Lines("refused packet ").size(), 4u) << host.Text();
    EXPECT_TRUE(host.Has("chat 2 \"as the host\"")) << "the sender is who sent it";
    EXPECT_FALSE(host.Has("chat 1 ")) << host.Text();
    EXPECT_FALSE(host.Has("left ")) << host.Text();
}

TEST(MppeerAdapters, AllFirstThenEachInterfaceAndTheirFile)
{
    Peer list("adapters", {"--adapters", "--adapter", "127.0.0.1"});
    ASSERT_EQ(list.Wait(5000), 0) << list.Text();
    const auto adapters = list.Lines("adapter ");
    ASSERT_GE(adapters.size(), 2u);
    EXPECT_EQ(adapters[0], "adapter 0 \"all\" 0.0.0.0");
    const auto chosen = list.Lines("chosen ");
    ASSERT_EQ(chosen.size(), 1u);
    // "chosen " is seven characters long, so what remains is the index: "chosen 1" picks the
    // second adapter line. This relies on the lines being printed in index order.
    const std::string n = chosen[0].substr(7);
    EXPECT_NE(adapters[static_cast<size_t>(std::stoi(n))].find(" 127.0.0.1"), std::string::npos);
    EXPECT_EQ(list.Lines("localip 127.0.1.1").size(), 0u);
    std::ifstream file(fs::path(Peer::Root()) / "adapters.txt");
    std::string header;
    std::getline(file, header);
    EXPECT_EQ(header, "This file contains all adapters found on this system:");
    std::string first;
    std::getline(file, first);
    EXPECT_EQ(first, "all");
}

} // namespace

namespace {

TEST(MppeerXml, TheMatchmakingFileAsRead)
{
    // Each entry in lines is a prefix that must appear somewhere in the output; neither their
    // order nor further lines are checked. The settings case gives ids 9, 0 and 30 and expects
    // only the first two back, and a client count of 9 is expected to be read as 0.
    const struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"qu", "<M><HOST><NAME>A</NAME></HOST><quiet/></M>", {"xresult failed"}},
        {"local client, foreign address",
         "<M><CLIENT x=\"local\"><NAME>Brisk</NAME><IPADDRESS>203.0.113.9</IPADDRESS></CLIENT></M>",
         {"xplayer \"Brisk\" 203.0.113.9 16", "xresult ok"}},
        {"two hosts", "<M><HOST><NAME>A</NAME><IPADDRESS>10.0.0.1</IPADDRESS></HOST><HOST><NAME>B</NAME><IPADDRESS>10.0.0.2</IPADDRESS></HOST></M>",
         {"xplayer \"A\" 10.0.0.1 1", "xplayer \"B\" 10.0.0.2 1"}},
        {"settings",
         "<M><GAME_SETTING><GAME_SETTING_ID>9</GAME_SETTING_ID><GAME_SETTING_VALUE>1</GAME_SETTING_VALUE></GAME_SETTING>"
         "<GAME_SETTING><GAME_SETTING_ID>0</GAME_SETTING_ID><GAME_SETTING_VALUE>1</GAME_SETTING_VALUE></GAME_SETTING>"
         "<GAME_SETTING><GAME_SETTING_ID>30</GAME_SETTING_ID><GAME_SETTING_VALUE>1</GAME_SETTING_VALUE></GAME_SETTING></M>",
         {"xsetting 0 1", "xsetting 9 1", "xoverride 1"}},
        {"count 9", "<M><CLIENT_COUNT>9</CLIENT_COUNT></M>", {"xcount 0"}},
        {"entity", "<M><HOST><NAME>A&amp;B</NAME></HOST></M>", {"xplayer \"A&B\"  1"}},
    };
    for (const Case& c : cases) {
        std::ofstream("match.xml") << c.text;
        Peer xml("xml", {"--xml", "match.xml"});
        ASSERT_EQ(xml.Wait(5000), 0) << c.name;
        for (const std::string& line : c.lines)
            EXPECT_TRUE(xml.Has(line)) << c.name << ": " << line << "\n" << xml.Text();
        EXPECT_TRUE(xml.Has("end"));
        // Tested for each case, though only the settings case holds id 30: an id that is not
        // accepted must leave no line behind.
        EXPECT_FALSE(xml.Has("xsetting 30")) << c.name;
    }
}

TEST(MppeerLaunch, TheFileHostsHereAndJoinsThere)
{
    std::ofstream("host.xml") << "<MATCH><HOST tag=\"local\"><NAME>Corvo</NAME><IPADDRESS>127.0.0.1</IPADDRESS></HOST>"
                                 "<CLIENT_COUNT>4</CLIENT_COUNT></MATCH>";
    Peer host("launchhost", {"--launch", "host.xml", "--port", "0", "--seconds", "15"}, "wait-players 2\nquit\n");
    ASSERT_TRUE(host.WaitFor("hosting ", 5000)) << host.Text();
    // The 4 comes from CLIENT_COUNT. The client's file below has no such element, and its launch
    // line is expected to say 8.
    EXPECT_TRUE(host.Has("launch host 127.0.0.1 \"Corvo\" 4 0")) << host.Text();
    EXPECT_TRUE(host.Has("hosting " + host.Port() + " 127.0.0.1"));
    std::ofstream("client.xml") << "<MATCH><HOST><NAME>Corvo</NAME><IPADDRESS>127.0.0.1</IPADDRESS></HOST>"
                                   "<CLIENT tag=\"local\"><NAME>Brisk</NAME><IPADDRESS>203.0.113.9</IPADDRESS></CLIENT></MATCH>";
    // The file gives this client an address that is not this machine's, so it is the attribute
    // with the value local that marks the entry as its own. It then joins the address of the HOST
    // entry.
    Peer client("launchclient", {"--launch", "client.xml", "--port", host.Port(), "--seconds", "15"});
    ASSERT_TRUE(client.WaitFor("connected 1", 5000)) << client.Text();
    EXPECT_TRUE(client.Has("launch join 127.0.0.1 \"Brisk\" 8 0")) << client.Text();
    EXPECT_EQ(host.Wait(8000), 0);
    EXPECT_EQ(client.Wait(8000), 0);
    EXPECT_TRUE(client.Has("lost 1"));
}

// A launched host reads its peers' packets as any host does: what it refuses, it says.
TEST(MppeerLaunch, ALaunchedHostSaysWhatItRefuses)
{
    std::ofstream("refuser.xml") << "<MATCH><HOST tag=\"local\"><NAME>Corvo</NAME><IPADDRESS>127.0.0.1</IPADDRESS></HOST></MATCH>";
    // The host quits on the chat "sent", which the client sends after its three raw bytes, so the
    // refusal is due before the host ends.
    Peer host("launchrefuser", {"--launch", "refuser.xml", "--port", "0", "--seconds", "15"}, "wait-players 2\nwait-chat sent\nquit\n");
    ASSERT_TRUE(host.WaitFor("hosting ", 5000)) << host.Text();
    Peer client("launchsender", JoinArgs(host.Port(), "Brisk"), "wait-players 2\nraw 010203\nchat sent\nwait-lost\nquit\n");
    EXPECT_TRUE(host.WaitFor("refused packet ", 5000)) << host.Text();
    EXPECT_EQ(host.Wait(8000), 0);
}

} // namespace

namespace {

// Waits for the peer to open the launcher's block (at most 5 s).
bool AwaitBlock()
{
    for (int waited = 0; waited < 5000; waited += 20) {
        // On Linux a POSIX shared memory block shows up as a file under /dev/shm, so its presence
        // can be tested without opening it or disturbing the hand-over.
        if (std::filesystem::exists("/dev/shm/velmora-QUOREL"))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string Kickapp(const std::string& args)
{
    // Standard error is joined to the output, so a failure of the command shows in the returned
    // text. Callers look only at how that text begins; the exit status is not passed on.
    const ProgramResult r = RunCommandLine(std::string(KICKAPP_PROGRAM) + " QUOREL 1 " + args + " --timeout 5000 2>&1");
    return r.out;
}

// The launcher's hand-over: a command without data changes nothing; with data the peer hears the
// signal and starts the match the file describes.
TEST(MppeerHandshake, TheLauncherHandsTheMatchOver)
{
    std::ofstream("handshake.xml") << "<MATCH><HOST tag=\"local\"><NAME>Corvo</NAME><IPADDRESS>127.0.0.1</IPADDRESS></HOST>"
                                      "<CLIENT_COUNT>4</CLIENT_COUNT></MATCH>";
    Peer peer("handshake", {"--handshake", "--launch", "handshake.xml", "--port", "0", "--seconds", "20"});
    ASSERT_TRUE(AwaitBlock()) << peer.Text();
    // rfind with position 0 can match only at the very start, so this is a test for how the text
    // begins.
    EXPECT_EQ(Kickapp("").rfind("reply 0", 0), 0u);
    // That something did not happen can be seen only after giving it time: the peer has 300 ms in
    // which it could wrongly react to the command without data.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(peer.Has("signalled")) << peer.Text();
    EXPECT_EQ(Kickapp("--data x").rfind("reply 19", 0), 0u);
    ASSERT_TRUE(peer.WaitFor("hosting ", 5000)) << peer.Text();
    EXPECT_TRUE(peer.Has("signalled"));
    EXPECT_TRUE(peer.Has("launch host 127.0.0.1 \"Corvo\" 4 0")) << peer.Text();
    // The peer is hosting and would run until its seconds are up, so it is asked to end. An exit
    // status of 0 and the "end" line show an orderly finish, in which the block is removed.
    EXPECT_EQ(peer.Stop(SIGTERM, 3000), 0);
    EXPECT_TRUE(peer.Has("end"));
    EXPECT_FALSE(std::filesystem::exists("/dev/shm/velmora-QUOREL")) << "the block is let go";
}

// A hand-over to a match this machine has no part in ends the run, and the block is let go.
TEST(MppeerHandshake, AFailedStartLetsTheBlockGo)
{
    std::ofstream("elsewhere.xml") << "<MATCH><HOST><NAME>Corvo</NAME><IPADDRESS>203.0.113.5</IPADDRESS></HOST></MATCH>";
    Peer peer("handshakefail", {"--handshake", "--launch", "elsewhere.xml", "--port", "0", "--seconds", "20"});
    ASSERT_TRUE(AwaitBlock()) << peer.Text();
    // The launcher gets the same reply 19 as in a hand-over that works: it answers for the data
    // having been taken, and the failed start shows only in the peer's own output and status.
    EXPECT_EQ(Kickapp("--data x").rfind("reply 19", 0), 0u);
    // No signal is sent here. The peer has to end by itself with 1, and must still remove the
    // block on this way out.
    EXPECT_EQ(peer.Wait(5000), 1) << peer.Text();
    EXPECT_TRUE(peer.Has("error no launch: this machine is not in the file")) << peer.Text();
    EXPECT_FALSE(std::filesystem::exists("/dev/shm/velmora-QUOREL")) << "the block is let go";
}

} // namespace
