// The one sink of debug output: standard error, behind the game's gate, unless a test installs a
// hook. Finer gating (the engine's debug byte) is the caller's business.
#pragma once
#include <functional>
#include <string_view>

namespace platform {

void DebugWrite(std::string_view text);
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The gate of standard error: the game opens it only with its debugoutput option; a tool's stays
// open. It is kept in the process's environment (VELMORA_DEBUGOUTPUT "1" or "0"), which every
// module of the process reads: each station plug-in and the engine library carry their own copy
// of this sink. Set it before other threads run.
void SetDebugOutputGate(bool open);
bool DebugOutputGateOpen();

using DebugHook = std::function<void(std::string_view)>;
// Replaces the destination (an empty hook restores standard error); a hook sees every line,
// whatever the gate. Thread-safe.
void SetDebugHook(DebugHook hook);

// Collects debug output for the lifetime of a scope (tests).
class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;
    std::string Text() const;
    void Clear();

private:
    struct State;
    State* m_state;
};

} // namespace platform
