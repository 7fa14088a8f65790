// The replay player over arbitrary bytes: forwards in steps and runs, back, restart, and every
// object placed at each clock.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Velmora/simclient/ReplayPlayer.h"

namespace {
void PlaceAll(const replay::Player& p)
{
    for (const auto& [id, object] : p.Objects())
        (void)p.Place(object);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    replay::Player p;
    if (!p.Open(std::vector<uint8_t>(data, data + size)))
        return 0;
    PlaceAll(p);
    for (int i = 0; i < 4 && !p.AtEnd(); ++i) {
        p.Do(replay::Player::kStep);
        PlaceAll(p);
    }
    p.Do(replay::Player::kBack);
    PlaceAll(p);
    p.Do(replay::Player::kFaster);
    p.Do(replay::Player::kPlay);
    for (int i = 0; i < 8 && p.Playing(); ++i) {
        p.Advance(7.5);
        PlaceAll(p);
    }
    p.RewindTo(p.Start() + 3);
    PlaceAll(p);
    p.Do(replay::Player::kRestart);
    PlaceAll(p);
    return 0;
}
