// The mission status text: the tasking the player was given and the goals as they stand.
#include "Velmora/frontend/MissionStatus.h"

#include "Velmora/command/EscapeMenu.h"
#include "Velmora/goals/ScoreManager.h"
#include "Velmora/shell/TextLookup.h"
#include "Velmora/simclient/TacticalObject.h"

namespace {

std::string g_tasking;

std::string Text(int32_t id)
{
    const char* text = GetText(id);
    return text ? text : "";
}

std::string RunningMissionStatus() { return MissionStatusMarkup(GetScoreManager(), g_tasking, GameClockTime()); }

} // namespace

std::string MissionStatusMarkup(ScoreManager* score, const std::string& tasking, double gameTime)
{
    // The tasking is the mission file's text: a '<' in it must not open a mark-up tag.
    std::string body = tasking.empty() ? Text(1037) : tasking;
    for (char& c : body)
        if (c == '<')
            c = '(';
    std::string markup = "<FONT=\"fru_bold.bmp\" COLOR=0 255 0>" + Text(1599) + "\n<end>";
    markup += "<FONT=\"fru_plain.bmp\" COLOR=228 228 228>" + body + "\n \n \n<end>";
    if (score) {
        score->missionTime = gameTime;
        markup += score->BuildGoalsText(false, false);
    }
    return markup;
}

void ShowTaskingInMissionStatus(const std::string& tasking)
{
    g_tasking = tasking;
    SetMissionStatusText(RunningMissionStatus);
}
