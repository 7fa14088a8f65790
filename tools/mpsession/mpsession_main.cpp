// mpsession: one multiplayer session on a transport that prints what it is asked to send, with
// the install's database, driven by a script of network events and player actions; the pump
// runs after each line.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Velmora/db/GameDatabase.h"
#include "Velmora/multiplayer/MPMsgQ.h"
#include "Velmora/multiplayer/MPSession.h"
#include "Velmora/multiplayer/MessagePump.h"
#include "Velmora/multiplayer/PeerTransport.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/simclient/EngineLink.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/GameScenario.h"
#include "Velmora/simclient/SceneWorld.h"
#include "Velmora/simclient/SessionRelay.h"
#include "Velmora/simclient/TacticalObject.h"
#include "Velmora/simclient/TimeManager.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "tools/HexText.h"

namespace {

// The quotes mark where a name or chat text starts and stops, so text with spaces can be told from
// the numbers printed before it.
std::string Quoted(const std::string& text)
{
    std::string q(1, '"');
    q += platform::PrintableName(text);
    q += '"';
    return q;
}

// Prints every send and control call as it happens.
class PrintingTransport final : public PeerTransport {
public:
    // Returns true each time, so the session is told that the send went through although nothing
    // leaves the process; the last argument is ignored.
    bool Send(int32_t to, const uint8_t* bytes, size_t n, bool) override
    {
        const std::string target = to == kToAll ? "all" : to == kToHost ? "host" : std::to_string(to);
        std::printf("send %s %s\n", target.c_str(), HexText(bytes, n).c_str());
        return true;
    }
    int32_t LocalId() const override { return localId; }
    int32_t HostId() const override { return hostId; }
    bool Hosting() const override { return hosting; }
    // Nothing here answers queries, so there is nothing to stop and no line is printed.
    void StopAnsweringQueries() override {}
    void DestroyPeer(int32_t id) override { std::printf("drop %d\n", id); }
    void TerminateSession() override { std::printf("terminate\n"); }
    void ResetAfterSessionLost() override
    {
        // Only the local id is forgotten, and an id of 0 is left as it is. The host id and the
        // hosting flag keep their values.
        if (localId != 0)
            localId = kUnknown;
    }
    void SetHostInfo(const std::vector<uint8_t>& bytes) override
    {
        std::printf("hostinfo %s\n", HexText(bytes).c_str());
    }
    // Both stay unknown until StartSession writes them directly, which it must do before the
    // session is built on this transport.
    int32_t localId = kUnknown, hostId = kUnknown;
    bool hosting = false;
};

// What data points to depends on the reason, so each case casts to its own type before reading. A
// case added here has to use the type the session passes for that reason.
bool PrintNotify(void*, int32_t reason, const void* data)
{
    switch (reason) {
    case kNotifyPlayerLeft: std::printf("notify 1 %s\n", Quoted(static_cast<const char*>(data)).c_str()); break;
    case kNotifyPlayers: std::printf("notify 2 %zu\n", static_cast<const MPPlayerList*>(data)->size()); break;
    // Both reasons carry one int32_t, so they share a line and print the reason itself to tell
    // them apart.
    case kNotifySessionLost:
    case kNotifyGameState: std::printf("notify %d %d\n", reason, *static_cast<const int32_t*>(data)); break;
    case kNotifyScenario: {
        const auto* c = static_cast<const ScenarioChoiceRecord*>(data);
        std::printf("notify 5 %s %d %d %d\n", platform::PrintableName(c->name).c_str(), c->check1, c->check2, c->seed);
        break;
    }
    case kNotifyChat: {
        const auto* c = static_cast<const ChatRecord*>(data);
        std::printf("notify 6 %d %s\n", c->sender, Quoted(c->text).c_str());
        break;
    }
    case kNotifyRules: std::printf("notify 9\n"); break;
    case kNotifyPause: {
        const auto* p = static_cast<const PauseStateRecord*>(data);
        std::printf("notify 11 %d %d\n", p->holder, p->paused);
        break;
    }
    // The payload of a reason not listed above is unknown here, so data is not touched.
    default: std::printf("notify %d\n", reason); break;
    }
    return true;
}

// State shared by all script lines. The session is built on the transport and on callbacks that
// hold a reference to this object, so a Tool must stay where it is while its session lives.
// Members are destroyed in reverse order, toEngine before session, which is why main resets the
// session by hand first.
struct Tool {
    std::string root = ".";
    int32_t maxPlayers = 8;
    GameDatabase db;
    // No script command moves this clock, so a script gives the same times however long the run
    // takes.
    platform::ManualClock clock{0};
    NullWorld world;
    PrintingTransport transport;
    MPMsgQ queue;
    std::unique_ptr<MPSession> session;
    // Made for a host only; for a client it stays null, and Connect and DrainEngine both accept
    // that.
    std::unique_ptr<MsgQ> toEngine;
    bool minimized = false;
    bool chosen = false;
    ScenarioChoiceRecord choice;
    std::vector<std::pair<int32_t, int32_t>> sides; // hull id, side of the chosen scenario
};
// Connect is installed as a plain function with no context argument, so it finds the tool through
// this pointer. main sets it before the first script line runs.
Tool* g_tool = nullptr;

MsgQ* Connect(MsgQ** to, MsgQ** from)
{
    if (!to && !from)
        return nullptr;
    if (to)
        *to = g_tool->toEngine.get();
    // The tool makes a queue in one direction only, so a caller asking for the other one gets
    // null.
    if (from)
        *from = nullptr;
    return g_tool->toEngine.get();
}

// The callbacks capture the tool by reference and read it when called, so a later "minimized 1" or
// "scenario" line changes their answers without a new session. The check bytes and the language
// are read here once, so the database must be loaded already.
MPServices ToolServices(Tool& tool)
{
    MPServices s;
    s.pauseGameLocal = [](bool on) { std::printf("pausegame %d\n", on ? 1 : 0); };
    s.isMinimized = [&tool] { return tool.minimized; };
    s.scenarioEntitySide = [&tool](int32_t hullId) {
        // The first entry wins if a hull id occurs twice. A hull that is not listed, or any hull
        // before a scenario is chosen, gets 255; the spelled-out int32_t keeps both returns of one
        // type, as a lambda with a deduced return type requires.
        for (const auto& [hull, side] : tool.sides)
            if (hull == hullId)
                return side;
        return int32_t{255};
    };
    s.entitySide = [](int32_t id) {
        EntityMirror* e = FindEntity(id);
        return e ? static_cast<int32_t>(e->side) : int32_t{-1};
    };
    // The record is left untouched when nothing has been chosen, so the caller must go by the
    // returned flag.
    s.chosenScenario = [&tool](ScenarioChoiceRecord& out) {
        if (tool.chosen)
            out = tool.choice;
        return tool.chosen;
    };
    s.setGameTime = [](double t) {
        if (TimeManager* tm = GetTimeManager())
            tm->SetTotalTimeUnlessLocked(t);
    };
    tool.db.GetCheckBytes(s.checkBytes.data());
    s.language = tool.db.GetLanguage();
    // The major version goes in the upper 16 bits: version 1.0 gives 1 << 16, or 65536.
    s.version1 = (kVersionMajor << 16) | kVersionMinor;
    s.version2 = 0;
    return s;
}

// Runs after the pump, so messages that a script line puts in the queue are printed under that
// line and their slots are free again for the next.
void DrainEngine(Tool& tool)
{
    if (!tool.toEngine)
        return;
    // The slot is read before ReleaseRead gives it back. The 128 is the slot size StartSession
    // gives the queue, and the two must agree.
    while (uint8_t* slot = tool.toEngine->PeekRead()) {
        std::printf("engine %d %d\n", EngineMsgTypeOf(slot, 128), EngineMsgSize(slot, 128));
        tool.toEngine->ReleaseRead();
    }
}

void Print(Tool& tool)
{
    MPSession& s = *tool.session;
    for (const auto& p : s.Players())
        std::printf("player %d %d %d %d %d %s\n", p->id, p->slot, p->flags, p->side, p->hullWord, Quoted(p->name).c_str());
    std::printf("local %d\n", s.LocalPlayer() ? s.LocalPlayer()->id : -1);
    std::printf("pause %d %d\n", s.PauseHolder(), s.Paused() ? 1 : 0);
    // One time is taken for the whole table, so all positions belong to the same moment.
    const double t = GameClockTime();
    for (auto& [id, e] : EntityTable()) {
        const MotionState m = e->StateAt(t);
        std::printf("entity %d %d %.1f %.1f\n", id, e->side, m.x, m.y);
    }
}

// Order matters here: the transport gets its ids before the session is built on it, and the host's
// queue exists before ConnectEngine, because Connect hands out whatever toEngine holds at that
// moment. The host id is 1 in both roles.
bool StartSession(Tool& tool, bool host, const std::string& name, int32_t localId)
{
    tool.transport.hosting = host;
    tool.transport.localId = localId;
    tool.transport.hostId = 1;
    if (host)
        tool.toEngine = std::make_unique<MsgQ>(kToSimEngineSlots, 128, kToSimEngineMsgQName);
    SetEngineConnectFunction(&Connect);
    ConnectEngine();
    tool.session = std::make_unique<MPSession>(tool.transport, ToolServices(tool), tool.maxPlayers, name.c_str());
    // The callback goes on after construction, so a notification raised inside the constructor
    // would not be printed.
    tool.session->AddNotifyCallback(&PrintNotify, nullptr);
    SetSession(tool.session.get());
    SetSessionRelay(tool.session.get());
    // The host enters its own list the way others do, through a queued event that the pump handles
    // after this line. The name is read back from the session, not taken from the script. A client
    // queues nothing here.
    if (host)
        tool.queue.PostPlayerAdded(localId, tool.session->Name());
    return true;
}

// The host's choice: a bare name of the scenario folder, its check values and its sides.
bool ChooseScenario(Tool& tool, const std::string& file, std::string& error)
{
    // The name is tested before it becomes part of a path, so "../x.mp" stops here and cannot
    // reach outside the scenario folder.
    if (!platform::IsBareName(file)) {
        error = "not a bare name";
        return false;
    }
    const std::string path = platform::JoinPath(platform::JoinPath(tool.root, "scenario"), file);
    uint8_t c1 = kNoCheck1, c2 = kNoCheck2;
    if (!ComputeScenarioCheck(path, &c1, &c2)) {
        error = "no scenario " + platform::PrintableName(file);
        return false;
    }
    // A fixed seed makes the load repeat exactly. This scenario object only serves to read the
    // sides and is gone when the function returns.
    RandomGenerator random(1);
    GameScenario scenario(random);
    scenario.SetDatabase(&tool.db);
    // Emptied before loading, so sides of an earlier choice cannot linger. If Load fails the
    // choice still stands and is sent, and each hull then answers 255.
    tool.sides.clear();
    if (scenario.Load(path.c_str(), false))
        for (const auto& e : scenario.entities)
            tool.sides.push_back({e->hullId, e->alliance});
    // Stored before the choice is sent, so the chosenScenario callback already gives the new one
    // if the session asks while sending.
    tool.choice = {c1, c2, 0, file};
    tool.chosen = true;
    tool.session->SendScenarioChoice(file, c1, c2, 0, 0);
    return true;
}

// Runs one script line. False comes with error filled in, and main then stops the script; words
// left over after a command's numbers are ignored.
bool RunLine(Tool& tool, const std::string& line, std::string& error)
{
    std::istringstream in(line);
    std::string word;
    if (!(in >> word) || word[0] == '#')
        return true;
    // Takes what is left of the line, so it must be called after the numbers are read. Leading
    // spaces go, inner and trailing ones stay, which lets names and chat hold spaces.
    auto rest = [&in] {
        std::string r;
        std::getline(in, r);
        const size_t start = r.find_first_not_of(' ');
        return start == std::string::npos ? std::string() : r.substr(start);
    };
    if (word == "host" || word == "client") {
        if (tool.session) {
            error = "a session exists";
            return false;
        }
        std::string name;
        int32_t id = 1;
        if (word == "client") {
            // Id 1 belongs to the host, so a client starts at 2. A client's name is a single word
            // because the id follows it, while a host's name is the rest of the line.
            if (!(in >> name >> id) || id < 2) {
                error = "client NAME ID (ID from 2)";
                return false;
            }
        } else {
            name = rest();
        }
        return StartSession(tool, word == "host", name, id);
    }
    if (!tool.session) {
        error = "no session: host or client first";
        return false;
    }
    MPSession& s = *tool.session;
    if (word == "scenario") {
        return ChooseScenario(tool, rest(), error);
    } else if (word == "join") {
        int32_t id = 0;
        if (!(in >> id)) {
            error = "join ID NAME";
            return false;
        }
        // Network events such as this go into the queue and reach the session through the pump;
        // player actions such as request and chat call the session directly.
        tool.queue.PostPlayerAdded(id, rest());
    } else if (word == "leave") {
        int32_t id = 0;
        if (!(in >> id)) {
            error = "leave ID";
            return false;
        }
        tool.queue.PostPlayerRemoved(id);
    } else if (word == "lost") {
        int32_t reason = 0;
        if (!(in >> reason)) {
            error = "lost REASON";
            return false;
        }
        tool.queue.PostSessionLost(reason);
    } else if (word == "recv") {
        int32_t from = 0;
        std::string hex;
        std::vector<uint8_t> bytes;
        // The whole record is one word of hex. The sender is not checked here, so a script can
        // send from a player who never joined and see how the pump treats it.
        if (!(in >> from >> hex) || !ParseHexText(hex, bytes)) {
            error = "recv FROM HEX";
            return false;
        }
        tool.queue.PostRecord(from, bytes.data(), bytes.size());
    } else if (word == "request") {
        int32_t code = 0, argument = 0;
        if (!(in >> code >> argument)) {
            error = "request CODE ARG";
            return false;
        }
        s.SendGameRoomRequest(code, argument);
    } else if (word == "chat") {
        int32_t mode = 0, addressee = 0;
        if (!(in >> mode >> addressee)) {
            error = "chat MODE ADDRESSEE TEXT";
            return false;
        }
        SendChatText(s, rest(), mode, addressee);
    } else if (word == "minimized") {
        int on = -1;
        if (!(in >> on) || (on != 0 && on != 1)) {
            error = "minimized 0|1";
            return false;
        }
        tool.minimized = on == 1;
    } else if (word == "rules") {
        // Read as long long so that a 32-bit mask may be written unsigned: 4294967295 is accepted
        // and becomes -1 in the cast.
        long long mask = 0, flags = 0;
        if (!(in >> mask >> flags)) {
            error = "rules MASK FLAGS";
            return false;
        }
        // The rules are applied first because SendGameRules is not given them and has to find them
        // in the session.
        s.ApplyGameRules(static_cast<int32_t>(mask), static_cast<int32_t>(flags));
        s.SendGameRules(0);
    } else if (word == "print") {
        Print(tool);
    } else {
        error = "unknown command " + platform::PrintableName(word);
        return false;
    }
    return true;
}

void Refused(int32_t from, int32_t type, const char* reason) { std::printf("refused %d %d %s\n", from, type, reason); }
void Applied(uint8_t type, int32_t id) { std::printf("apply %d %d\n", type, id); }

int Usage()
{
    std::fprintf(stderr, "usage: mpsession SCRIPT [--root DIR] [--max-players N]\n");
    return 2;
}

} // namespace

// Exit status 1 means that the script or the database could not be read, 2 a wrong command line or
// a script line that failed.
int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    Tool tool;
    g_tool = &tool;
    const std::string script = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--root" && i + 1 < argc) {
            tool.root = argv[++i];
        } else if (a == "--max-players" && i + 1 < argc) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            // A trailing character as in "8x" leaves *end set, and an empty argument parses as 0,
            // so both are refused along with numbers outside 1 to 32.
            if (!end || *end || n < 1 || n > 32)
                return Usage();
            tool.maxPlayers = static_cast<int32_t>(n);
        } else {
            return Usage();
        }
    }
    std::ifstream in(script);
    if (!in) {
        std::fprintf(stderr, "mpsession: cannot read %s\n", platform::PrintableName(script).c_str());
        return 1;
    }
    InstallFolders& folders = MutableInstallFolders();
    folders = InstallFolders{};
    folders.root = tool.root;
    folders.scenario = platform::JoinPath(tool.root, "scenario");
    folders.database = platform::JoinPath(tool.root, "Database");
    if (!tool.db.Load(tool.root.c_str())) {
        std::fprintf(stderr, "mpsession: the game database did not load\n");
        return 1;
    }
    // Put in place before the time manager exists, and declared after tool so that it is gone
    // before the clock it refers to.
    platform::ScopedClock scoped(tool.clock);
    CreateTimeManager();
    SetMirrorDatabase(&tool.db);
    SetMirrorWorld(&tool.world);
    CreateEntityTable();
    PumpWatchers watchers;
    watchers.refused = &Refused;
    watchers.applied = &Applied;
    SetPumpWatchers(watchers);

    int status = 0;
    std::string line;
    // Blank and comment lines are counted too, so the number in an error message is the line's
    // number in the script file.
    for (int number = 1; std::getline(in, line); ++number) {
        // A script with CRLF line ends would otherwise leave a carriage return at the end of names
        // and chat text.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string error;
        // The failing line is not pumped, but the loop is left by break, so the teardown below
        // still runs.
        if (!RunLine(tool, line, error)) {
            std::printf("error %d: %s\n", number, error.c_str());
            status = 2;
            break;
        }
        if (tool.session)
            PumpSession(*tool.session, tool.queue);
        DrainEngine(tool);
        std::fflush(stdout);
    }
    // Teardown goes backwards: the global pointers to the session are cleared before it is
    // destroyed, and the entity table goes while its world and database are still set. The engine
    // queue belongs to tool and outlives DisconnectEngine.
    SetPumpWatchers({});
    SetSessionRelay(nullptr);
    SetSession(nullptr);
    tool.session.reset();
    DestroyEntityTable();
    SetMirrorWorld(nullptr);
    SetMirrorDatabase(nullptr);
    DisconnectEngine();
    SetEngineConnectFunction(nullptr);
    DestroyTimeManager();
    return status;
}
