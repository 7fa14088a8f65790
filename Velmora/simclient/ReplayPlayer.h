// Plays a replay file: the objects of the tactical map as the records left them at the replay's
// clock, forwards at five rates, in single time stamps and backwards. The file is read whole and
// every record checked before it is applied; a bad record stops the play where it stands.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Velmora/simclient/ReplayFile.h"

class MotionModel;

namespace replay {

// One object of the replayed map: an entity (moved by its motion model) or a contact (shown at
// its fix).
struct Object {
    Object();
    ~Object();
    Object(Object&&) noexcept;
    Object& operator=(Object&&) noexcept;

    int32_t id = -1;
    bool contact = false;
    Look look;
    bool removed = false;
    int32_t previousKind = 0; // the kind before its removal
    bool carried = false;
    int32_t host = -1; // the host's serial
    bool playerName = false;
    Fix fix;                            // contacts
    std::unique_ptr<MotionModel> motion; // entities
};

// Where an object stands at a time: x, y (m), course (degrees) and speed (knots); contacts at
// their solution dead-reckoned, or at their sensor when shown at a bearing line.
struct Placement {
    double x = 0, y = 0, course = 0, knots = 0;
    bool sample = false;
};

class Player {
public:
    enum Command { kStop = 0, kPlay, kBurst, kBack, kRestart, kStep, kFaster, kSlower };

    Player();
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Takes the file's bytes; false, with the reason, for a file without a replay header. Plays
    // the first time stamp and sets the clock to it.
    bool Open(std::vector<uint8_t> bytes, std::string* why = nullptr);

    // Applies the next time stamp's records (t <= 0), or every record up to time of day t (t > 0):
    // the time applied, or -1 when none was.
    double PlayUntil(double t);
    // Back to the state at time of day t, the clock with it (the records are played again from
    // the start, so every motion model is what it was then).
    void RewindTo(double t);
    // The clock to time of day t, forwards or back, with every record up to it applied.
    void GoTo(double t);
    // seconds back from the clock; -1: back to the start.
    void SeekBack(double seconds);
    void Do(Command command);
    // The screen's frame: while playing the clock runs rate x seconds and the records up to it
    // are applied; at the end of the file playing stops.
    void Advance(double seconds);

    double Clock() const { return m_clock; }
    double Start() const { return m_start; }
    int32_t Rate() const { return m_rate; }
    bool Playing() const { return m_playing; }
    bool AtEnd() const;
    // The first bad record met (offset and reason); empty when none.
    size_t ErrorOffset() const { return m_errorOffset; }
    const std::string& Error() const { return m_error; }

    const std::map<int32_t, Object>& Objects() const { return m_objects; }
    Placement Place(const Object& object) const;
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    void Apply(const Record& r);
    void Reset();

    std::vector<uint8_t> m_bytes;
    size_t m_offset = kHeaderSize;
    std::map<int32_t, Object> m_objects;
    double m_start = 0, m_clock = 0;
    int32_t m_rate = 1;
    bool m_playing = false;
    double m_burstLeft = 0;
    bool m_playingBeforeBurst = false;
    size_t m_errorOffset = 0;
    std::string m_error;
};

} // namespace replay
