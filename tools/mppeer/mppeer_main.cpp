// mppeer: a session on the real network without screens: host one, join one, query a host or
// list the adapters, and follow a script of player actions; every event is printed as a line.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Velmora/db/GameDatabase.h"
#include "Velmora/multiplayer/Adapters.h"
#include "Velmora/multiplayer/Launch.h"
#include "Velmora/multiplayer/MPMsgQ.h"
#include "Velmora/multiplayer/MPSession.h"
#include "Velmora/multiplayer/Matchmaking.h"
#include "Velmora/multiplayer/MessagePump.h"
#include "Velmora/multiplayer/PeerLink.h"
#include "Velmora/multiplayer/PeerPackets.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/LauncherHandshake.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/net/NetHost.h"
#include "tools/HexText.h"

namespace {

// Held for the length of one printed line, so lines from different threads cannot mix.
std::mutex g_print;
// SIGTERM or SIGINT: the run ends as a quit does, releasing the launcher's block.
volatile std::sig_atomic_t g_stopSignal = 0;
// The handler only sets a flag, since little else is permitted inside a signal handler. The
// launcher wait and the main loop both test it on each pass and then leave by the normal way out.
void OnStopSignal(int) { g_stopSignal = 1; }

void Line(const std::string& text)
{
    std::lock_guard<std::mutex> hold(g_print);
    std::printf("%s\n", text.c_str());
    // Flushed line by line: with output going to a pipe, a reader would otherwise see nothing
    // until the buffer filled.
    std::fflush(stdout);
}

// The quotes keep a name with spaces together as one field of a printed line.
std::string Quoted(const std::string& text)
{
    std::string q(1, '"');
    q += platform::PrintableName(text);
    q += '"';
    return q;
}

// The options of the command line together with what the session has reported so far. ParseArgs
// fills the first part, Notify the flags and chats, and main and ApplyLine read both.
struct Run {
    enum Mode { kNone, kHost, kJoin, kQuery, kAdapters, kLaunch, kXml } mode = kNone;
    std::string address, name, adapter = "default", password, passwordFile, root = ".", script, file;
    bool handshake = false;
    uint16_t port = kDefaultGamePort;
    int32_t maxPlayers = 8;
    double seconds = 30;
    // Notify raises these and nothing lowers them again, so an event that came before the script
    // asked for it still counts.
    bool connected = false, failed = false, lost = false, found = false, enumEnded = false;
    std::vector<std::string> chats; // every line heard
    int status = 0;
};
// Notify gets at the run through this pointer and does not test it, so main sets it before any
// session exists.
Run* g_run = nullptr;

// The reason decides what data points to, so each case casts to its own type, and a wrong pairing
// would read foreign memory. Events are only printed and recorded here; main's loop acts on the
// flags afterwards. Reasons not listed are passed over, and the answer is true for all of them.
bool Notify(void*, int32_t reason, const void* data)
{
    Run& run = *g_run;
    switch (reason) {
    case kNotifyPlayerLeft: Line("left " + Quoted(static_cast<const char*>(data))); break;
    case kNotifyPlayers: {
        const auto& players = *static_cast<const MPPlayerList*>(data);
        Line("players " + std::to_string(players.size()));
        for (const auto& p : players)
            Line("player " + std::to_string(p->id) + " " + std::to_string(p->slot) + " " + std::to_string(p->flags) + " " +
                 std::to_string(p->side) + " " + std::to_string(p->hullWord) + " " + Quoted(p->name));
        break;
    }
    case kNotifySessionLost:
        run.lost = true;
        Line("lost " + std::to_string(*static_cast<const int32_t*>(data)));
        break;
    case kNotifyGameState: Line("state " + std::to_string(*static_cast<const int32_t*>(data))); break;
    case kNotifyChat: {
        const auto* c = static_cast<const ChatRecord*>(data);
        Line("chat " + std::to_string(c->sender) + " " + Quoted(c->text));
        // Kept for wait-chat, which compares the text as received and not the quoted form that was
        // printed.
        run.chats.push_back(c->text);
        break;
    }
    case kNotifyHostFound: {
        const auto* h = static_cast<const FoundHost*>(data);
        const MPHostInfo& i = h->info;
        // Fields stand in a fixed order, and the number of names comes just before the names, so a
        // reader knows how many to expect. A host with two of eight players, no password and 35 ms
        // latency starts: found "Den" N 2 8 35.
        std::string line = "found ";
        line += Quoted(h->sessionName) + (h->passwordRequired ? " Y " : " N ") +
                           std::to_string(h->players) + " " + std::to_string(h->maximum) + " " + std::to_string(h->latencyMs) +
                           " " + std::to_string(i.check1) + " " + std::to_string(i.check2) + " " + std::to_string(i.seed) +
                           " " + Quoted(i.scenario) + " " + std::to_string(i.version1) + " " + std::to_string(i.version2) +
                           " " + std::to_string(i.language) + " " + HexText(i.checkBytes.data(), i.checkBytes.size()) + " " +
                           std::to_string(i.names.size());
        for (const std::string& n : i.names) {
            line += ' ';
            line += Quoted(n);
        }
        Line(line);
        run.found = true;
        break;
    }
    case kNotifyEnumDone:
        Line("enum-end " + std::to_string(*static_cast<const int32_t*>(data)));
        run.enumEnded = true;
        break;
    case kNotifyConnectDone: {
        const int32_t result = *static_cast<const int32_t*>(data);
        // Zero means the join succeeded. Only the flag is set here, because the "connected" line
        // needs ids from the link, which main's loop has at hand. Any other result is printed at
        // once and ends the run with status 1.
        if (result == 0) {
            run.connected = true;
        } else {
            run.failed = true;
            Line("connect-failed " + std::to_string(result));
        }
        break;
    }
    default: break;
    }
    return true;
}

void PumpRefused(int32_t, int32_t type, const char* reason) { Line("refused " + std::to_string(type) + " " + reason); }

// Calls KICKAPP_stop when it goes out of scope, which covers every return from main. It cannot be
// copied, since each copy would stop the handshake once more.
struct HandshakeHold {
    HandshakeHold() = default;
    HandshakeHold(const HandshakeHold&) = delete;
    HandshakeHold& operator=(const HandshakeHold&) = delete;
    ~HandshakeHold() { KICKAPP_stop(); }
};

// Goes to stderr so that stdout carries event lines only. The returned 2 is the exit status main
// hands on.
int Usage()
{
    std::fprintf(stderr, "usage: mppeer (--host | --join ADDR | --query ADDR | --launch [FILE] | --xml FILE | --adapters) "
                         "[--handshake] [--name N] [--port P] [--adapter T] [--password T | --password-file F] [--max-players N] [--root DIR] "
                         "[--seconds S] [--script FILE]\n");
    return 2;
}

// Fails on an unknown word, a missing value, a number out of range, or anything but exactly one
// mode. Options may come in any order, and a repeated one replaces the earlier value, but a
// repeated mode is refused.
bool ParseArgs(int argc, char** argv, Run& run)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i onto the value, so the loop's own step then passes it. The value is taken as it
        // stands, even when it begins with two dashes.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        auto number = [&](long low, long high, long& out) {
            std::string v;
            char* end = nullptr;
            if (!value(v))
                return false;
            out = std::strtol(v.c_str(), &end, 10);
            // The whole text must be a number: "27x" stops at the x and fails. A value too big for
            // a long comes back as the largest long, which the range test refuses. out may be
            // written even on failure, but callers return at once then.
            return end && !*end && !v.empty() && out >= low && out <= high;
        };
        long n = 0;
        Run::Mode mode = Run::kNone;
        if (a == "--host") {
            mode = Run::kHost;
        } else if (a == "--join" || a == "--query") {
            mode = a == "--join" ? Run::kJoin : Run::kQuery;
            if (!value(run.address))
                return false;
        } else if (a == "--adapters") {
            mode = Run::kAdapters;
        } else if (a == "--xml") {
            mode = Run::kXml;
            if (!value(run.file))
                return false;
        } else if (a == "--launch") {
            mode = Run::kLaunch;
            // The file is optional: the next argument is taken unless it starts with two dashes.
            // "--launch match.xml" names a file, while "--launch --handshake" leaves it empty and
            // reads the second word as an option.
            if (i + 1 < argc && std::string(argv[i + 1]).compare(0, 2, "--") != 0)
                run.file = argv[++i];
        } else if (a == "--handshake") {
            run.handshake = true;
        } else if (a == "--name") {
            if (!value(run.name))
                return false;
        } else if (a == "--adapter") {
            if (!value(run.adapter))
                return false;
        } else if (a == "--password") {
            if (!value(run.password))
                return false;
        } else if (a == "--password-file") {
            // The first line of a file: a password that no process list shows.
            if (!value(run.passwordFile))
                return false;
        } else if (a == "--root") {
            if (!value(run.root))
                return false;
        } else if (a == "--script") {
            if (!value(run.script))
                return false;
        } else if (a == "--port") {
            // 0: any free port (a host prints the one it got).
            if (!number(0, 65535, n))
                return false;
            run.port = static_cast<uint16_t>(n);
        } else if (a == "--max-players") {
            if (!number(2, 8, n))
                return false;
            run.maxPlayers = static_cast<int32_t>(n);
        } else if (a == "--seconds") {
            if (!number(1, 600, n))
                return false;
            run.seconds = static_cast<double>(n);
        } else {
            return false;
        }
        if (mode != Run::kNone) {
            // A second mode ends parsing even if it is the same one again.
            if (run.mode != Run::kNone)
                return false;
            run.mode = mode;
        }
    }
    return run.mode != Run::kNone;
}

// One script line: true when it applied (the next may follow), false to wait; error set when it
// never can.
bool ApplyLine(const std::string& line, MPSession& session, PeerLink& link, bool& quit, std::string& error,
               std::chrono::steady_clock::time_point& sleepUntil)
{
    // Leading blanks are skipped, and an empty line or one starting with # counts as applied.
    std::istringstream in(line);
    std::string word;
    if (!(in >> word) || word[0] == '#')
        return true;
    std::string rest;
    std::getline(in, rest);
    // Only the one space after the word is dropped, so further spaces belong to the text: "chat
    // hi" with two spaces sends " hi".
    if (!rest.empty() && rest[0] == ' ')
        rest.erase(0, 1);
    // Until there is a local player, lines that send something answer false and are tried again on
    // a later pass. Waits, sleep, quit and stop-answering do not need one and are handled before
    // that test.
    const bool local = session.LocalPlayer() != nullptr;
    // At least this many: "wait-players 2" also passes with three. Text that is not a number reads
    // as 0 and passes at once.
    if (word == "wait-players")
        return session.Players().size() >= static_cast<size_t>(std::atoi(rest.c_str()));
    if (word == "wait-lost")
        return g_run->lost;
    // The whole line must match. Heard lines are not used up, so a second wait for the same text
    // passes immediately.
    if (word == "wait-chat")
        return std::find(g_run->chats.begin(), g_run->chats.end(), rest) != g_run->chats.end();
    // Passes once the file can be opened, which lets another process hold the script back until it
    // creates one.
    if (word == "wait-file")
        return std::ifstream(rest).good();
    if (word == "quit") {
        quit = true;
        return true;
    }
    if (word == "sleep") {
        const auto now = std::chrono::steady_clock::now();
        // A sleep is spread over many calls. The first sets the deadline and answers false, later
        // ones answer false until it is reached, and the last clears it. With "sleep 250" begun at
        // 1000 ms, passes before 1250 ms wait. A zero time point means no sleep is running, so
        // without the clearing the next sleep would end at once.
        if (sleepUntil == std::chrono::steady_clock::time_point{}) {
            sleepUntil = now + std::chrono::milliseconds(std::atoi(rest.c_str()));
            return false;
        }
        if (now < sleepUntil)
            return false;
        sleepUntil = {};
        return true;
    }
    if (word == "stop-answering") {
        link.StopAnsweringQueries();
        return true;
    }
    // The text is checked before the local player is, so a malformed line is reported right away
    // instead of waiting first.
    if (word == "raw" || word == "flood") {
        // flood COUNT HEX: the same packet COUNT times, as fast as the link takes them.
        long count = 1;
        std::string hex = rest;
        if (word == "flood") {
            std::istringstream words(rest);
            // The count must lie between 1 and 1000000. A bad count or missing hex sets error,
            // which ends the run instead of retrying the line.
            if (!(words >> count >> hex) || count < 1 || count > 1000000) {
                error = "flood COUNT HEX";
                return false;
            }
        }
        std::vector<uint8_t> bytes;
        if (!ParseHexText(hex, bytes)) {
            error = word + " HEX";
            return false;
        }
        if (!local)
            return false;
        for (long i = 0; i < count; ++i)
            link.SendRawPacket(bytes);
        return true;
    }
    if (!local)
        return false;
    if (word == "chat") {
        SendChatText(session, rest, 1, 0);
    } else if (word == "ready") {
        // Any nonzero number is sent as 1; zero or text that is not a number is sent as 0.
        session.SendGameRoomRequest(4, std::atoi(rest.c_str()) != 0 ? 1 : 0);
    } else if (word == "claim") {
        session.SendGameRoomRequest(1, static_cast<int32_t>(std::strtol(rest.c_str(), nullptr, 10)));
    } else if (word == "leave") {
        // A host ends the session itself, while a joined player sends a request through the
        // session.
        if (link.Hosting())
            link.TerminateSession();
        else
            session.SendGameRoomRequest(6, 0);
    } else {
        // Reached only with a local player: before that, an unknown word waits like any sending
        // line.
        error = "unknown script line " + platform::PrintableName(word);
        return false;
    }
    return true;
}

} // namespace

// Adapter listing and file reading finish before any session is made. The other modes create the
// session, start the link and then share one loop. Status 2 stands for bad usage, an overlong
// password or a bad script line, 1 for a file that cannot be read or a start or connection that
// failed, and 0 for the rest.
int main(int argc, char** argv)
{
    Run run;
    g_run = &run;
    if (!ParseArgs(argc, argv, run))
        return Usage();
    std::signal(SIGTERM, OnStopSignal);
    std::signal(SIGINT, OnStopSignal);
    if (!run.passwordFile.empty()) {
        std::ifstream in(run.passwordFile);
        // The file's line replaces a password given on the command line. A file with no bytes at
        // all is an error, but an empty first line reads as an empty password.
        if (!in || !std::getline(in, run.password)) {
            Line("error cannot read " + platform::PrintableName(run.passwordFile));
            return 1;
        }
        // A line of a file written on Windows ends in CR LF: the CR is no part of the password.
        if (!run.password.empty() && run.password.back() == '\r')
            run.password.pop_back();
    }
    // Refused as given, never cut: a cut password would admit whoever shares its start.
    if (run.password.size() > kMostPasswordCharacters) {
        Line("error the password is longer than " + std::to_string(kMostPasswordCharacters) + " characters");
        return 2;
    }
    // Read whole before any network work, so a missing script ends the run before anyone can see
    // the session.
    std::vector<std::string> script;
    if (!run.script.empty()) {
        std::ifstream in(run.script);
        if (!in) {
            Line("error cannot read " + platform::PrintableName(run.script));
            return 1;
        }
        for (std::string l; std::getline(in, l);)
            script.push_back(l);
    }
    const std::vector<NetworkAdapter> adapters = ListNetworkAdapters();
    const size_t chosen = SelectAdapter(adapters, run.adapter);
    if (run.mode == Run::kAdapters) {
        for (size_t i = 0; i < adapters.size(); ++i)
            Line("adapter " + std::to_string(i) + " " + Quoted(adapters[i].name) + " " + adapters[i].address);
        Line("chosen " + std::to_string(chosen));
        WriteAdaptersFile(run.root, adapters);
        Line("localip " + platform::net::LocalAddress());
        Line("end");
        return 0;
    }

    if (run.mode == Run::kXml) {
        MatchmakingFile file;
        const bool ok = ReadMatchmakingFile(run.file, file);
        // Players and settings are printed even when reading failed; the xresult line tells
        // whether to rely on them.
        for (const MatchmakingPlayer& p : file.players)
            Line("xplayer " + Quoted(p.name) + " " + platform::PrintableName(p.address) + " " + std::to_string(p.flags));
        Line("xcount " + std::to_string(file.clientCount));
        for (int id = 0; id < MatchmakingFile::kSettings; ++id)
            if (file.settings[static_cast<size_t>(id)] != 0)
                Line("xsetting " + std::to_string(id) + " " + std::to_string(file.settings[static_cast<size_t>(id)]));
        Line("xoverride " + std::to_string(file.Setting(18)));
        Line(std::string("xresult ") + (ok ? "ok" : "failed"));
        Line("end");
        return 0;
    }
    // Stays empty until the handshake has started, so a failed start is not followed by a stop.
    std::unique_ptr<HandshakeHold> handshakeHeld;
    bool matchup = false;
    if (run.mode == Run::kLaunch) {
        if (run.handshake) {
            if (!KICKAPP_start("QUOREL", &MultiplayerLauncherCommand, 0)) {
                Line("error the launcher handshake did not start");
                return 1;
            }
            // Whatever way the run ends, the launcher's block is let go.
            handshakeHeld = std::make_unique<HandshakeHold>();
            // The same number of seconds bounds this wait and, counted afresh, the session later:
            // with 30, a run may wait up to 30 seconds here and then play for 30 more.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int64_t>(run.seconds * 1000));
            while (!IsLauncherSignalled() && !g_stopSignal && std::chrono::steady_clock::now() < until) {
                KICKAPP_poll();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            // The wait ends on a signal, a stop request or the time limit. Zero here means the
            // launcher did not signal, and the run ends with status 0 without hosting or joining.
            if (TakeLauncherSignal() == 0) {
                Line("end");
                return 0;
            }
            Line("signalled");
        }
        matchup = true;
    }

    // A query asks a host about its session: it reads no database of its own.
    GameDatabase db;
    // The mode is tested first, so a query skips the load altogether. Without a database, the
    // check bytes and language keep their initial values.
    const bool haveDb = run.mode != Run::kQuery && db.Load(run.root.c_str());
    MPMsgQ queue;
    // The link holds on to the queue, so the queue is declared first and destroyed last. The
    // session declared further down goes before both.
    PeerLink link(queue);
    MPServices services;
    if (haveDb) {
        db.GetCheckBytes(services.checkBytes.data());
        services.language = db.GetLanguage();
    }
    // Major number in the upper 16 bits, minor in the lower: 1 and 4 would give 65536 + 4 = 65540.
    services.version1 = (kVersionMajor << 16) | kVersionMinor;
    services.version2 = 0;
    std::unique_ptr<MPSession> made;
    // made keeps ownership and callers get a plain pointer. The callback is added here so that the
    // session has it before the link starts. A second call would destroy the first session, so
    // main uses it once per run.
    auto makeSession = [&](int32_t maxPlayers, const std::string& name) {
        made = std::make_unique<MPSession>(link, services, maxPlayers, name.c_str());
        made->AddNotifyCallback(&Notify, nullptr);
        return made.get();
    };
    PumpWatchers watchers;
    watchers.refused = &PumpRefused;
    SetPumpWatchers(watchers);

    auto refused = [](const char* what, const std::string& detail) { Line(std::string("refused ") + what + " " + detail); };
    if (matchup) {
        // As the game's launch does: the file says who hosts, who joins and for how many.
        LaunchServices launch;
        launch.root = run.root;
        launch.localAddress = platform::net::LocalAddress();
        launch.playerName = run.name;
        launch.port = run.port;
        launch.version1 = services.version1;
        launch.version2 = services.version2;
        launch.refused = refused;
        bool notInFile = false;
        // There is no screen for a box, so its appearance is only remembered and words the error
        // below.
        launch.showBox = [&notInFile](int32_t, const std::string&) { notInFile = true; };
        launch.planned = [](const LaunchPlan& plan) {
            Line(std::string("launch ") + (plan.host ? "host " : "join ") + plan.address + " " + Quoted(plan.name) + " " +
                 std::to_string(plan.maxPlayers) + " " + std::to_string(plan.overrideMask));
        };
        // Name and player limit come from the plan, not from the command line.
        launch.createSession = [&](const LaunchPlan& plan) { return makeSession(plan.maxPlayers, plan.name); };
        // A file named here is where the command line says, not under the root.
        const std::string file = run.file.empty() ? std::string() : platform::AbsolutePath(run.file);
        if (!StartFromLaunch(file.empty() ? nullptr : file.c_str(), link, launch)) {
            // Whether a session was made tells how far the launch got: with one, the plan was good
            // but hosting or joining failed; without one, there was no usable plan.
            Line(made ? "error cannot host or join" : "error no launch" + std::string(notInFile ? ": this machine is not in the file" : ""));
            return 1;
        }
        if (link.Hosting()) {
            WriteAdaptersFile(run.root, adapters);
            Line("hosting " + std::to_string(link.BoundPort()) + " " + link.BoundAddress());
            Line("local 1");
        }
    }
    // A launch has already made its session through the callback; other modes make theirs here.
    // The reference stays good because made is not assigned again.
    MPSession& session = made ? *made : *makeSession(run.maxPlayers, run.name);

    PeerLinkOptions options;
    options.port = run.port;
    options.maxPlayers = run.maxPlayers;
    // Taken from the session and not from run.name, so the link announces the name the session
    // itself goes by.
    options.playerName = session.Name();
    options.sessionName = session.Name();
    options.password = run.password;
    options.passwordRequired = !run.password.empty();
    options.version1 = services.version1;
    options.version2 = services.version2;
    options.refused = refused;
    options.dropped = [](uint32_t reason) { Line("dropped " + std::to_string(reason)); };

    // Deliberately empty: StartFromLaunch has already hosted or joined, and starting the link
    // again here would do it twice.
    if (matchup) {
    } else if (run.mode == Run::kHost) {
        WriteAdaptersFile(run.root, adapters);
        options.bindAddress = adapters[chosen].address;
        if (!link.Host(options)) {
            Line("error cannot host on " + options.bindAddress + " port " + std::to_string(run.port));
            return 1;
        }
        // The port is asked of the link because run.port may be 0, which leaves the choice open.
        Line("hosting " + std::to_string(link.BoundPort()) + " " + options.bindAddress);
        Line("local 1");
    } else if (run.mode == Run::kJoin) {
        // Success here only means the attempt began. Its outcome arrives later through Notify as
        // connected or failed.
        if (!link.Connect(run.address, options)) {
            Line("error cannot join " + platform::PrintableName(run.address));
            return 1;
        }
    } else if (!link.EnumerateHosts(run.address, run.port, options)) {
        Line("error cannot query " + platform::PrintableName(run.address));
        return 1;
    }

    const auto start = std::chrono::steady_clock::now();
    // Measured on the steady clock, so a change of the system time neither shortens nor stretches
    // the run.
    const auto limit = start + std::chrono::milliseconds(static_cast<int64_t>(run.seconds * 1000));
    size_t next = 0;
    bool quit = false, announced = false;
    std::chrono::steady_clock::time_point sleepUntil{};
    while (!quit && !g_stopSignal && std::chrono::steady_clock::now() < limit) {
        if (run.handshake)
            KICKAPP_poll();
        // Pumped before the flags are tested, so that events delivered in this pass are acted on
        // in this pass.
        PumpSession(session, queue);
        if (run.connected && !announced) {
            announced = true;
            Line("connected " + std::to_string(link.HostId()));
            Line("local " + std::to_string(link.LocalId()));
        }
        if (run.failed) {
            run.status = 1;
            break;
        }
        // The first host found is enough; otherwise the end of the enumeration or the time limit
        // stops the query.
        if (run.mode == Run::kQuery && (run.found || run.enumEnded))
            break;
        // Runs as many lines as apply in one pass. A line that must wait keeps its place and is
        // tried again next pass: with "wait-players 2" then "chat hi", the chat goes out in the
        // very pass that sees the second player.
        while (next < script.size() && !quit) {
            std::string error;
            if (!ApplyLine(script[next], session, link, quit, error, sleepUntil)) {
                if (!error.empty()) {
                    // next counts from 0, and blank and comment lines were kept, so adding 1 gives
                    // the line number in the script file.
                    Line("error " + std::to_string(next + 1) + ": " + error);
                    run.status = 2;
                    quit = true;
                }
                break;
            }
            ++next;
        }
        // A lost session with nothing left to do ends the run.
        if (run.lost && next >= script.size())
            break;
        // Leaves the processor free between passes; waits and sleeps in the script are therefore
        // checked about every 10 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (run.mode == Run::kQuery)
        link.CancelEnumeration();
    // The link stops first, then the launcher's block is released, and the last pump prints what
    // the shutdown left in the queue. The watchers are removed only after that, so a refusal in
    // this final pump is still printed.
    link.Shutdown();
    handshakeHeld.reset();
    PumpSession(session, queue);
    SetPumpWatchers({});
    Line("end");
    return run.status;
}
