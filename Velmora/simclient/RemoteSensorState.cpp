// Emission timers of other platforms' sensors.
#include "Velmora/simclient/RemoteSensorState.h"

#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/SaveFields.h"

EmitterTimer::EmitterTimer(EntityMirror& emitter, RemoteSensorState& state, double due, double p)
    : TimedEvent(kEmitterTimer, due, 0), period(p), m_emitter(emitter), m_state(state)
{
}

EmitterTimer::~EmitterTimer()
{
    if (m_state.timer == this)
        m_state.timer = nullptr;
}

bool EmitterTimer::SaveOwner(SaveOut& o) const
{
    o.I32(m_emitter.id);
    o.I32(m_state.sensorIndex);
    o.F64(period);
    return true;
}

void EmitterTimer::Fire()
{
    if (auto& process = GetMirrorHooks().processSensorsOfKind)
        process(DueTime(), m_emitter, m_state, m_state.interceptKind);
    // The state owns the timer: a timer without a period only leaves the tree.
    if (period > 0) {
        SetDueTime(NextBeat(DueTime(), period));
        Unlink();
        Insert();
    } else {
        Unlink();
    }
}
