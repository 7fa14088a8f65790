// Reads another mission for its platforms and goals only: everything else a mission holds is
// dropped as it arrives, nothing is shown and a packed mission is read without its password.
#pragma once
#include "Utils/CursorList.h"
#include "Velmora/missions/Scenario.h"

class MissionHeaderReader : public Scenario {
public:
    bool OnEntity(std::unique_ptr<ScenarioEntity> entity) override
    {
        entities.Append(entity.release());
        return false;
    }
    void OnGoal(std::unique_ptr<ScenarioGoal> goal) override { goals.Append(goal.release()); }
    // A failed read leaves the lists as far as they got.
    void ReportError(int32_t, const char*) override {}

    CursorList<ScenarioEntity> entities{true};
    CursorList<ScenarioGoal> goals{true};
};
