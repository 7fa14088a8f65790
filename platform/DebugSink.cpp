// Debug sink: serialised writes so lines from the engine and window threads never interleave.
#include "platform/DebugSink.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

namespace {
// A function-local static is built on first use, so output written during another file's static
// initialisation finds it ready.
std::mutex& SinkMutex()
{
    static std::mutex m;
    return m;
}
DebugHook& Hook()
{
    static DebugHook h;
    return h;
}
} // namespace

constexpr const char* kGateVariable = "VELMORA_DEBUGOUTPUT";

void SetDebugOutputGate(bool open) { setenv(kGateVariable, open ? "1" : "0", 1); }

// Only the exact text "0" closes the gate; an unset variable or any other value leaves it open.
bool DebugOutputGateOpen()
{
    const char* v = std::getenv(kGateVariable);
    return !v || std::strcmp(v, "0") != 0;
}

// The hook runs with the sink mutex held, and that mutex is not recursive, so a hook must not call
// back into this sink.
void DebugWrite(std::string_view text)
{
    std::lock_guard<std::mutex> lock(SinkMutex());
    if (Hook()) {
        Hook()(text);
        return;
    }
    if (!DebugOutputGateOpen())
        return;
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void DebugPrintf(const char* format, ...)
{
    char small[512];
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        va_end(copy);
        return;
    }
    // n excludes the terminator: 511 characters still fit, 512 go to the heap.
    if (static_cast<size_t>(n) < sizeof small) {
        va_end(copy);
        DebugWrite(std::string_view(small, static_cast<size_t>(n)));
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, copy);
    va_end(copy);
    big.resize(static_cast<size_t>(n));
    DebugWrite(big);
}

void SetDebugHook(DebugHook hook)
{
    std::lock_guard<std::mutex> lock(SinkMutex());
    Hook() = std::move(hook);
}

struct DebugCapture::State {
    std::mutex mutex;
    std::string text;
};

DebugCapture::DebugCapture() : m_state(new State)
{
    State* s = m_state;
    // The hook captures the state pointer, not the capture object.
    SetDebugHook([s](std::string_view t) {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->text.append(t);
    });
}

DebugCapture::~DebugCapture()
{
    // Unhooking waits for the sink mutex, so no thread is still inside the hook when the state is
    // deleted.
    SetDebugHook(nullptr);
    delete m_state;
}

std::string DebugCapture::Text() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->text;
}

void DebugCapture::Clear()
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->text.clear();
}

} // namespace platform
