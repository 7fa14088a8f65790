// The event queue and the script backend.
#include "platform/speech/SpeechRecognizer.h"

namespace platform {

// Carries speech events from a backend to whoever takes them, through a bounded queue guarded by
// one mutex. The script backend's Pump walks its lines by game time and pushes the due ones; Push
// then runs the notifier, and Take hands events back oldest first.
void SpeechEventQueue::SetNotifier(std::function<void()> notify)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_notify = std::move(notify);
}

void SpeechEventQueue::Push(SpeechEvent event)
{
    std::function<void()> notify;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_events.size() == kMaxWaiting)
            m_events.pop_front();
        m_events.push_back(std::move(event));
        // The notifier is copied under the lock but called after it is released, so it may itself
        // call Take or Waiting without deadlocking on the mutex.
        notify = m_notify;
    }
    if (notify)
        notify();
}

bool SpeechEventQueue::Take(SpeechEvent& out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_events.empty())
        return false;
    out = std::move(m_events.front());
    m_events.pop_front();
    return true;
}

size_t SpeechEventQueue::Waiting() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events.size();
}

namespace {

class ScriptSpeechBackend final : public SpeechBackend {
public:
    ScriptSpeechBackend(std::vector<SpeechScriptLine> lines, SpeechEventQueue& queue) : m_lines(std::move(lines)), m_queue(queue) {}
    void SetListening(bool on) override { m_listening = on; }
    void Pump(int64_t gameMs) override
    {
        while (m_next < m_lines.size() && m_lines[m_next].time <= gameMs) {
            // m_next moves on even when not listening, so a line that falls due then is lost, not
            // held back until listening returns.
            const SpeechScriptLine& line = m_lines[m_next++];
            if (m_listening)
                m_queue.Push(SpeechEvent{line.recognised, line.text});
        }
    }

private:
    std::vector<SpeechScriptLine> m_lines;
    // Held by reference: the queue must outlive the backend.
    SpeechEventQueue& m_queue;
    size_t m_next = 0;
    bool m_listening = false;
};

} // namespace

std::unique_ptr<SpeechBackend> MakeScriptSpeechBackend(std::vector<SpeechScriptLine> lines, SpeechEventQueue& queue)
{
    return std::make_unique<ScriptSpeechBackend>(std::move(lines), queue);
}

} // namespace platform
