// replayprobe FILE STEP...: plays a replay file as the debrief's replay pane does and prints what
// it shows. Steps: "until T" (T seconds after the whole hour of the first record), "step",
// "back S", "restart", "faster", "slower", "print" (the clock and rate, then every object in id
// order) and "records" (every record's offset, kind, time and object). A bad record ends the run
// with "error OFFSET WHY" and status 1.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Velmora/simclient/ReplayPlayer.h"
#include "platform/FileIO.h"
#include "platform/Text.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: replayprobe FILE [until T | step | back S | restart | faster | slower | print | records]...\n");
    return 2;
}

bool Number(const char* text, double& out)
{
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == 0 && std::isfinite(out);
}

// Prints every record from the header on; false after printing the first bad one.
bool PrintRecords(const std::vector<uint8_t>& bytes)
{
    size_t offset = replay::kHeaderSize;
    for (;;) {
        replay::Record r;
        std::string why;
        switch (replay::ReadRecord(bytes.data(), bytes.size(), offset, r, &why)) {
        case replay::ReadResult::kEnd: return true;
        case replay::ReadResult::kError: std::printf("error %zu %s\n", offset, why.c_str()); return false;
        case replay::ReadResult::kRecord: break;
        }
        std::printf("record %zu %d %.3f %d\n", offset, r.kind, r.time, r.kind == replay::kMissionEnd ? -1 : r.id);
        offset += replay::PayloadSize(r.kind) + 8;
    }
}

void Print(const replay::Player& p, double hour)
{
    std::printf("at %.3f %d\n", p.Clock() - hour, p.Rate());
    for (const auto& [id, o] : p.Objects()) {
        const replay::Placement at = p.Place(o);
        std::printf("object %d %d %.2f %.2f %.2f %.2f %d \"%s\" \"%s\"\n", id, o.look.objectKind, at.x, at.y, at.course, at.knots,
                    at.sample ? 1 : 0, platform::PrintableName(o.look.name).c_str(), platform::PrintableName(o.look.label).c_str());
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(argv[1], bytes, replay::kMaxFileBytes)) {
        std::fprintf(stderr, "replayprobe: %s cannot be read\n", platform::PrintableName(argv[1]).c_str());
        return 1;
    }
    replay::Player player;
    std::string why;
    if (!player.Open(bytes, &why)) {
        std::printf("error 0 %s\n", why.c_str());
        return 1;
    }
    const double hour = std::floor(player.Start() / 3600) * 3600;
    bool whole = true;
    for (int i = 2; i < argc; ++i) {
        const std::string step = argv[i];
        double value = 0;
        if ((step == "until" || step == "back") && (i + 1 >= argc || !Number(argv[i + 1], value)))
            return Usage();
        if (step == "until")
            player.GoTo(hour + value), ++i;
        else if (step == "back")
            player.SeekBack(value), ++i;
        else if (step == "step")
            player.Do(replay::Player::kStep);
        else if (step == "restart")
            player.Do(replay::Player::kRestart);
        else if (step == "faster")
            player.Do(replay::Player::kFaster);
        else if (step == "slower")
            player.Do(replay::Player::kSlower);
        else if (step == "print")
            Print(player, hour);
        else if (step == "records")
            whole = PrintRecords(player.Bytes()) && whole;
        else
            return Usage();
    }
    if (!player.Error().empty()) {
        std::printf("error %zu %s\n", player.ErrorOffset(), player.Error().c_str());
        return 1;
    }
    return whole ? 0 : 1;
}
