// Engine-to-game records written as text lines, "TYPE name=value ...", e.g.
// "25 id=900 t=0 x=1000 y=2000 z=-50 speed=5 heading=90". Unnamed fields are zero. Tools and
// tests feed the mirror with them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The record of one line, sized and typed; false with a reason for an unknown type or field or
// a value that is not a number.
bool EngineRecordFromText(const std::string& line, std::vector<uint8_t>& record, std::string* error);

#include <memory>

#include "Velmora/simclient/SceneWorld.h"

// A mirror fed from text without an engine: its own queue, a hand-driven clock at compression 1,
// the null world and, optionally, a game database. Lines go through the dispatcher, `advance`
// runs 50 ms frames of the frame update.
class MirrorFeed {
public:
    // database may be null.
    explicit MirrorFeed(const class GameDatabase* database = nullptr);
    ~MirrorFeed();
    MirrorFeed(const MirrorFeed&) = delete;
    MirrorFeed& operator=(const MirrorFeed&) = delete;

    // A record line, "advance SECONDS" or "print" (its lines appended to out); '#' starts a
    // comment. False with a reason for a line it cannot read.
    bool Line(const std::string& line, std::string& out, std::string* error);
    void Advance(double seconds);
    // One line per entity in id order: time, id, entity record number, side, x, y, z, heading
    // and knots, each number "%.1f" or "%d".
    std::string Print();
    double Time() const;
    NullWorld world;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
