// The one sink of debug output: standard error unless a test installs a hook.
// Gating (debugoutput option, engine debug byte) is the caller's business.
#pragma once
#include <functional>
#include <string_view>

namespace platform {

void DebugWrite(std::string_view text);
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

using DebugHook = std::function<void(std::string_view)>;
// Replaces the destination (an empty hook restores standard error). Thread-safe.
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
