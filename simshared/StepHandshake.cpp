/*
 * Passes steps from a game thread to an engine thread, with one mutex and one condition variable
 * over three counters and two flags. Hand stores the step, raises m_handed and waits for m_done to
 * reach that number; Wait copies m_handed to m_taken, and Done copies m_taken to m_done. The
 * engine's first Wait sets m_attached, without which Hand gives nothing out. Release makes both
 * sides' waits return until Reset clears the counters and flags.
 */
#include "simshared/StepHandshake.h"

#include <chrono>

bool StepHandshake::AwaitEngine(const std::function<void()>& whileWaiting)
{
    using namespace std::chrono;
    std::unique_lock<std::mutex> lock(m_mutex);
    // Only the first step waits for the engine to arrive; that wait alone is bounded by real time,
    // since an engine that never reads its clock would otherwise hold the game for good.
    const auto giveUp = steady_clock::now() + milliseconds(kAttachWaitMs);
    while (!m_attached && !m_released) {
        if (steady_clock::now() >= giveUp)
            return false;
        // The callback runs without the mutex, so the engine can enter Wait meanwhile.
        lock.unlock();
        if (whileWaiting)
            whileWaiting();
        lock.lock();
        m_changed.wait_for(lock, milliseconds(1));
    }
    return !m_released;
}

bool StepHandshake::Hand(const EngineStep& step, const std::function<void()>& whileWaiting)
{
    using namespace std::chrono;
    if (!AwaitEngine(whileWaiting))
        return false;
    std::unique_lock<std::mutex> lock(m_mutex);
    // Tested again because Release may come between AwaitEngine's unlock and this lock.
    if (m_released)
        return false;
    m_step = step;
    const uint64_t mine = ++m_handed;
    m_changed.notify_all();
    while (m_done < mine && !m_released) {
        lock.unlock();
        if (whileWaiting)
            whileWaiting();
        lock.lock();
        // Done may have notified while the mutex was free, so the condition is checked again
        // before sleeping.
        if (m_done < mine && !m_released)
            m_changed.wait_for(lock, milliseconds(1));
    }
    // A step finished before the release still counts as done.
    const bool done = m_done >= mine;
    lock.unlock();
    if (whileWaiting)
        whileWaiting();
    return done;
}

bool StepHandshake::Wait(EngineStep* step)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_attached) {
        m_attached = true;
        m_changed.notify_all();
    }
    m_changed.wait(lock, [this] { return m_released || m_handed > m_taken; });
    if (m_released)
        return false;
    m_taken = m_handed;
    if (step)
        *step = m_step;
    return true;
}

void StepHandshake::Done()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = m_taken;
    }
    m_changed.notify_all();
}

void StepHandshake::Release()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
    }
    m_changed.notify_all();
}

void StepHandshake::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handed = m_done = m_taken = 0;
    m_attached = m_released = false;
}

bool StepHandshake::Attached() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_attached;
}
