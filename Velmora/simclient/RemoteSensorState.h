// An active sensor of any platform as the game keeps it: one per sensor index of an entity,
// with the timer that lets the own ship's intercept sensors hear its emissions while it is on.
#pragma once
#include <cstdint>

#include "Velmora/simclient/TimedEvent.h"

class EntityMirror;
struct RemoteSensorState;

// Due every period while the sensor emits: the own ship's sensors of the intercepting kind
// process the emission.
class EmitterTimer final : public TimedEvent {
public:
    EmitterTimer(EntityMirror& emitter, RemoteSensorState& state, double due, double period);
    // Whoever deletes it (its state, or the end of a mission's timed events), the state forgets it.
    ~EmitterTimer() override;
    void Fire() override;
    // The emitter's platform, the sensor's index and the period.
    bool SaveOwner(SaveOut& o) const override;
    double period;

private:
    EntityMirror& m_emitter;
    RemoteSensorState& m_state;
};

struct RemoteSensorState {
    RemoteSensorState() = default;
    ~RemoteSensorState() { delete timer; }
    RemoteSensorState(const RemoteSensorState&) = delete;
    RemoteSensorState& operator=(const RemoteSensorState&) = delete;

    int32_t sensorIndex = 0;   // database Sensor record index
    int32_t interceptKind = 0; // the sensor kind that hears it (from the Sensor record)
    uint8_t active = 0;
    double level = 0;          // the engine's value at 28: the emission interval
    double sector[3] = {};     // the engine's values at 32-40: a fixed position, when not zero
    EmitterTimer* timer = nullptr; // while the sensor emits
};
