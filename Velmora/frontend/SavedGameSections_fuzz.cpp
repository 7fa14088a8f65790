// A saved mission's own sections from arbitrary bytes, read into the managers of a mission that
// has just started: goals, score and contacts, then the stations' blocks that follow them.
#include "Velmora/frontend/SavedGame.h"

#include <cstdint>
#include <cstdlib>

#include "Velmora/goals/GoalManager.h"
#include "Velmora/goals/ScoreManager.h"
#include "Velmora/simclient/ContactManager.h"
#include "simshared/motion/MemorySaveStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DestroyGoalManager();
    CreateGoalManager(GoalServices{}).SetScoreManager(&CreateScoreManager());
    CreateContactManager();
    MemorySaveStream stream(data, size);
    ReadMissionSections(stream);
    // What was read is written again whole.
    MemorySaveStream again;
    WriteMissionSections(again);
    DestroyContactManager();
    DestroyGoalManager();
    DestroyScoreManager();
    // The stations' blocks read whole are written and read back the same.
    std::vector<StationBlock> blocks;
    ReadStationSection(stream, blocks, nullptr);
    MemorySaveStream written;
    WriteStationSection(written, blocks);
    MemorySaveStream reread(written.Bytes());
    std::vector<StationBlock> back;
    if (!ReadStationSection(reread, back, nullptr) || back.size() != blocks.size())
        std::abort();
    for (size_t i = 0; i < back.size(); ++i)
        if (back[i].stationId != blocks[i].stationId || back[i].bytes != blocks[i].bytes)
            std::abort();
    return 0;
}
