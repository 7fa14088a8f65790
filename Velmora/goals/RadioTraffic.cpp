/*
 * Turns the goal manager's event log into an indexed message list. Each call fetches the manager
 * again and checks the index against its current events, so an index holds only until the manager
 * or its log changes.
 */
#include "Velmora/goals/RadioTraffic.h"

#include <limits>

#include "Velmora/goals/GoalManager.h"
#include "Velmora/goals/MissionGoal.h"

RadioTraffic::RadioTraffic(std::function<const GoalManager*()> source) : m_source(std::move(source)) {}

const GoalManager* RadioTraffic::Manager() const { return m_source ? m_source() : GetGoalManager(); }

int32_t RadioTraffic::MessageCount() const
{
    const GoalManager* m = Manager();
    if (!m)
        return 0;
    const size_t n = m->Events().size();
    // The count stops at the int32_t maximum instead of wrapping to a negative number.
    return n > static_cast<size_t>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(n);
}

const char* RadioTraffic::MessageText(int32_t index) const
{
    const GoalManager* m = Manager();
    if (!m || index < 0 || static_cast<size_t>(index) >= m->Events().size())
        return nullptr;
    const MissionGoal* goal = m->Events()[static_cast<size_t>(index)].goal;
    return goal ? goal->description.Text() : nullptr;
}

int32_t RadioTraffic::MessageValue(int32_t index) const
{
    const GoalManager* m = Manager();
    if (!m || index < 0 || static_cast<size_t>(index) >= m->Events().size())
        return 0;
    const MissionGoal* goal = m->Events()[static_cast<size_t>(index)].goal;
    // Length is asked for only when there is a text, so a missing description gives 0, as an index
    // outside the log does.
    return goal && goal->description.Text() ? goal->description.Length() : 0;
}

RadioMessageList* GameRadioTraffic()
{
    static RadioTraffic traffic;
    return &traffic;
}
