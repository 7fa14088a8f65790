// A saved mission's own sections from arbitrary bytes, read into the managers of a mission that
// has just started: goals, score and contacts.
#include "Velmora/frontend/SavedGame.h"

#include <cstdint>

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
    return 0;
}
