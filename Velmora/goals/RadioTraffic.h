// The radio traffic the radio room reads (action 13629): the mission's fired goals whose
// description goes to the goal log, in the order they fired. It reads whichever goal manager the
// game holds at the time of the call, so one object serves every mission; a new mission's list
// starts again from empty.
#pragma once
#include <cstdint>
#include <functional>

#include "stations/GameObjects.h"

class GoalManager;

class RadioTraffic final : public RadioMessageList {
public:
    // The manager to read, null when there is none (the game's by default).
    explicit RadioTraffic(std::function<const GoalManager*()> source = {});
    int32_t MessageCount() const override;
    // The goal's description; null outside the list or for a goal without one.
    const char* MessageText(int32_t index) const override;
    // The description's length: an empty description is not shown.
    int32_t MessageValue(int32_t index) const override;

private:
    const GoalManager* Manager() const;
    std::function<const GoalManager*()> m_source;
};

// The game's one list, handed to the stations.
RadioMessageList* GameRadioTraffic();
