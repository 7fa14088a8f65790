// The game's side of the launcher handshake.
#include "Velmora/shell/LauncherHandshake.h"

#include <atomic>
#include <cstdio>

#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/GameShell.h"
#include "platform/Clock.h"
#include "platform/LauncherBlock.h"
#include "platform/Text.h"

// The block's fields, named once (a unity batch shares this file's names).
namespace kickfields = platform::launcher;

namespace {

// Answers commands that another process posts in a shared block, a step at a time as the frame
// polls. The block's state field drives it: 1 posted, 2 taken, 5 busy, 3 reply waiting, 0 idle.
// KICKAPP_start opens the block, KICKAPP_poll takes a command to the handler and sends its answer
// through KICKAPP_reply, and KICKAPP_stop ends the handshake. The game's own handler passes a
// match on through an atomic signal.
constexpr int64_t kLauncherTimeoutMs = 5000;

struct Handshake {
    platform::LauncherBlock block;
    KickAppHandler handler = nullptr;
    intptr_t user = 0;
    uint32_t lastSequence = 0;
    int64_t deadline = 0;
};

// Owned here; null means that no handshake runs, and start, stop, reply and poll each test it
// first.
Handshake* g_handshake = nullptr;

} // namespace

int32_t KICKAPP_start(const char* name, KickAppHandler handler, intptr_t user)
{
    if (g_handshake || !name)
        return 0;
    auto* h = new Handshake;
    std::string why;
    bool existed = false;
    if (!h->block.Open(name, true, &why, &existed)) {
        // Refused blocks are a user's business, not only a debugger's.
        std::fprintf(stderr, "KICKAPP_start - %s\n", platform::PrintableName(why).c_str());
        DebugPrint("KICKAPP_start - %s\n", why.c_str());
        delete h;
        return 0;
    }
    if (existed)
        std::printf("KICKAPP_start - File mapping already exists, another copy of this app may already be running\n");
    h->handler = handler;
    h->user = user;
    // A block that already existed may hold old values, so state and count are cleared before the
    // in-use flag goes up.
    h->block.Store(kickfields::kState, 0);
    h->block.Store(kickfields::kPollCount, 0);
    h->block.Store(kickfields::kInUse, 1);
    g_handshake = h;
    return 1;
}

void KICKAPP_stop()
{
    if (!g_handshake)
        return;
    // Cleared while the block is still open, so a launcher that keeps its own view can see that
    // the game has left.
    g_handshake->block.Store(kickfields::kInUse, 0);
    delete g_handshake;
    g_handshake = nullptr;
}

void KICKAPP_reply(int32_t, int32_t value)
{
    if (!g_handshake)
        return;
    platform::LauncherBlock& b = g_handshake->block;
    const uint32_t state = b.Load(kickfields::kState);
    if (state != 2 && state != 5)
        return;
    // The value goes in before state 3, which tells the launcher that a reply is there to read.
    b.Store(kickfields::kReply, static_cast<uint32_t>(value));
    b.Store(kickfields::kState, 3);
}

void KICKAPP_poll()
{
    if (!g_handshake)
        return;
    Handshake& h = *g_handshake;
    platform::LauncherBlock& b = h.block;
    // Must precede every load: touching a mapping whose object was cut short raises SIGBUS.
    if (!b.Intact()) {
        // Cut or resized by another process: the handshake ends and the game runs on.
        std::fprintf(stderr, "Velmora: the launcher block changed under the game; the launcher handshake ends\n");
        delete g_handshake;
        g_handshake = nullptr;
        return;
    }
    const int64_t now = platform::Milliseconds();
    b.Store(kickfields::kPollCount, b.Load(kickfields::kPollCount) + 1);
    uint32_t state = b.Load(kickfields::kState);
    if (state == 1) {
        h.lastSequence = b.Load(kickfields::kSequence);
        h.deadline = now + kLauncherTimeoutMs;
    }
    const uint32_t command = b.Load(kickfields::kCommand);
    if ((state == 1 || state == 5) && command != 0) {
        // Taken as a string of its own, so the launcher cannot change the data while the handler
        // reads it.
        const std::string data = b.Data();
        // Set before the call, because KICKAPP_reply accepts a reply only in state 2 or 5 and the
        // handler may reply itself.
        b.Store(kickfields::kState, 2);
        const int32_t answer = h.handler ? h.handler(static_cast<int32_t>(command), 0, data.data(), static_cast<int32_t>(data.size()), h.user) : 0;
        // The handler may have stopped the handshake (a closing game).
        if (g_handshake != &h)
            return;
        if (answer == 3)
            b.Store(kickfields::kState, 5);
        else if (answer != 2)
            KICKAPP_reply(0, answer);
    }
    // Loaded again, since the answer above may just have moved the state to 3.
    state = b.Load(kickfields::kState);
    if (b.Load(kickfields::kReplyWanted) != 0 && state == 3) {
        const uint32_t sequence = b.Load(kickfields::kSequence);
        // A moving sequence shows a live launcher and restarts the wait. Posted at 1,000 ms, a
        // reply is kept at 5,999 and dropped at 6,000.
        if (sequence != h.lastSequence) {
            h.lastSequence = sequence;
            h.deadline = now + kLauncherTimeoutMs;
        } else if (now >= h.deadline) {
            // The launcher is gone: nobody will collect the reply.
            b.Store(kickfields::kState, 0);
            b.Store(kickfields::kReplyWanted, 0);
        }
    }
}

int32_t MultiplayerLauncherCommand(int32_t command, int32_t, const char*, int32_t length, intptr_t)
{
    switch (command) {
    case 1:
        if (length <= 0)
            return 0;
        // The multiplayer screens start the match when they see the signal.
        DebugPrint("Launcher asks for the multiplayer start\n");
        SetLauncherSignal(1);
        return 19;
    case 2:
        DestroyMainWindow();
        return 35;
    default:
        return 0;
    }
}

namespace {
std::atomic<int32_t> g_launcherSignal{0};
} // namespace

void SetLauncherSignal(int32_t value) { g_launcherSignal.exchange(value); }
// Reads and clears in one atomic step, so two takers cannot both get the same signal.
int32_t TakeLauncherSignal() { return g_launcherSignal.exchange(0); }
bool IsLauncherSignalled() { return g_launcherSignal.load() != 0; }

void StartLauncherHandshake()
{
    if (!KICKAPP_start("QUOREL", &MultiplayerLauncherCommand, 0))
        std::fprintf(stderr, "Velmora: the launcher handshake did not start\n");
}
