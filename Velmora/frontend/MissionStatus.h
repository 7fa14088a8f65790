// What the mission status dialog shows of the running mission: the player's tasking, then the
// goals and their state as the debrief would give them now.
#pragma once
#include <string>

class ScoreManager;

// The tasking (text 1037 when empty) under heading 1599, then the score's goal text at gameTime
// (which becomes the score's mission time); without a score, the tasking alone.
std::string MissionStatusMarkup(ScoreManager* score, const std::string& tasking, double gameTime);
// The dialog of the mission now starting shows this tasking with the live goals.
void ShowTaskingInMissionStatus(const std::string& tasking);
