// The meeting point of a stepped clock: the game hands the engine one step at a time and waits for
// it; the engine waits for each step and reports it done. The clock that the game owns keeps one.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "simshared/EngineServices.h"

class StepHandshake {
public:
    // How long the game waits for an engine to take its first step: it reads its clock from the
    // queue, which it polls meanwhile.
    static constexpr int64_t kAttachWaitMs = 5000;

    // Game side: hands the step and waits until the engine reports it done, calling whileWaiting
    // about every millisecond and once more at the end (the engine's replies are moved off their
    // queue there, so a full queue never stalls the pair). False, with nothing handed, when no
    // engine takes steps: none came within the attach wait, or it was released.
    bool Hand(const EngineStep& step, const std::function<void()>& whileWaiting);
    // Game side: true once an engine takes steps (waiting for its first as Hand does); false when
    // none came within the attach wait or it was released.
    bool AwaitEngine(const std::function<void()>& whileWaiting);

    // Engine side: waits for the next step; false once released.
    bool Wait(EngineStep* step);
    void Done();
    // Ends every wait, now and later, until Reset (the engine is stopping).
    void Release();
    // For the next engine.
    void Reset();

    bool Attached() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    EngineStep m_step;
    uint64_t m_handed = 0, m_done = 0, m_taken = 0;
    bool m_attached = false;
    bool m_released = false;
};
