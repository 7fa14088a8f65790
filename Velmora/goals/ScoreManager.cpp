// Score, success and the debrief texts of one mission.
#include "Velmora/goals/ScoreManager.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Velmora/missions/ScenarioRecords.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/shell/TextLookup.h"
#include "Velmora/simclient/SessionRelay.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace {

// Sole owner of the mission's score; null until CreateScoreManager runs and again after a destroy
// or a forget.
std::unique_ptr<ScoreManager> g_scoreManager;

// Turns a null lookup into an empty string, because building a std::string from null is undefined
// and the results go straight to %s.
std::string DebriefText(int32_t id)
{
    const char* t = GetText(id);
    return t ? t : "";
}

// Formats through a fixed buffer, so one call yields at most 1023 characters and anything longer
// is cut. Long output is therefore built from several calls.
std::string DebriefPrintf(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// The two bold constants are format strings with one %s for a label; they go through DebriefPrintf
// with exactly one string argument.
const char* const kDebriefBoldRed = "<FONT=\"fru_bold.bmp\" COLOR=255 0 0>%s  <end>";
const char* const kDebriefBoldYellow = "<FONT=\"fru_bold.bmp\" COLOR=255 255 0>%s  <end>";
const char* const kDebriefSeparator =
    "<FONT=\"fru_bold.bmp\" COLOR=255 255 255>--------------------------------------\n--------------------------------------\n \n<end>";

} // namespace

// Reduces a path to the bare file name: "C:\Games\scenario\Far North.ms" becomes "Far North". Null
// gives an empty name.
void ScoreManager::SetScenarioName(const char* text)
{
    std::string name = text ? text : "";
    // A folder before the name goes, whichever separator it uses.
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    // The folder has to be gone by now, or a dot in a folder name could be taken for the
    // extension. Only the last dot counts, so "two.dots.ms" keeps "two.dots".
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    CopyToField(m_scenarioName, name);
}

// Stores the text without the path and extension cuts of SetScenarioName, so a name holding dots
// or slashes keeps them.
void ScoreManager::SetStoredScenarioName(const char* text) { CopyToField(m_scenarioName, text ? text : ""); }

// Replaces the whole row of an entity already in the table. A report for an unlisted entity is
// dropped, so the rows must exist before reports arrive.
void ScoreManager::UpdateDamageReport(const DamageReport& report)
{
    for (DamageReport& r : m_damage)
        if (r.entityId == report.entityId) {
            r = report;
            return;
        }
}

// The return value tells whether the entity has a row; when it is false, *damage is left as the
// caller set it.
bool ScoreManager::GetEntityDamage(int32_t entityId, int32_t* damage) const
{
    for (const DamageReport& r : m_damage)
        if (r.entityId == entityId) {
            if (damage)
                *damage = r.damage;
            return true;
        }
    return false;
}

// Rebuilds the player rows from the session's drivers. Without a session the existing rows stay as
// they are, and an empty table is what the other methods take as single play.
void ScoreManager::LoadPlayers()
{
    const SessionRelay* session = GetSessionRelay();
    if (!session)
        return;
    m_players.clear();
    for (const SessionRelay::Driver& d : session->Drivers()) {
        PlayerRow row;
        std::snprintf(row.name, sizeof row.name, "%s", d.name.c_str());
        // The hull word packs the player id in its high 16 bits and the ship record in its low 16:
        // 0x00070012 gives player 7, record 18. The unsigned cast keeps an id with its top bit set
        // from turning negative.
        row.playerId = static_cast<int32_t>(static_cast<uint32_t>(d.hullWord) >> 16);
        row.shipRecord = d.hullWord & 0xFFFF;
        row.side = d.side;
        m_players.push_back(row);
    }
}

// Marks the goal's row as achieved and takes over the outcome of the firing. The row's own points
// and its ship, side, class and country filters stay, since scoring and GoalAppliesToPlayer depend
// on them. A goal without a row is ignored.
void ScoreManager::OnGoalFired(const GoalResult& fired)
{
    for (GoalResult& row : m_goals) {
        if (row.goalId != fired.goalId)
            continue;
        std::memcpy(row.name, fired.name, sizeof row.name);
        row.successText = fired.successText;
        row.failureText = fired.failureText;
        row.critical = fired.critical;
        // Assigned, not added: a second firing of the same goal replaces the earlier points.
        row.pointsAchieved = fired.pointsAchieved;
        row.credited = fired.credited;
        row.fireTime = fired.fireTime;
        row.attachedTarget = fired.attachedTarget;
        row.achieved = true;
        return;
    }
}

// The pointer leads into m_goals, so it is good only as long as that row stays in place; null
// means the goal is not in the table.
const GoalResult* ScoreManager::FindGoalRow(int32_t goalId) const
{
    for (const GoalResult& row : m_goals)
        if (row.goalId == goalId)
            return &row;
    return nullptr;
}

// Two answers in one: the return value says whether the goal has a row, *achieved whether it has
// fired. An unknown goal sets *achieved to false as well.
bool ScoreManager::GetGoalAchieved(int32_t goalId, bool* achieved) const
{
    const GoalResult* row = FindGoalRow(goalId);
    if (achieved)
        *achieved = row && row->achieved;
    return row != nullptr;
}

// Decides whose goal a row is, going from the most specific condition to the least; -1 in a filter
// means it is not set. The score, the success test and the debrief's goal lists all rely on this
// answer, so a change here moves all three.
bool ScoreManager::GoalAppliesToPlayer(const GoalResult& row, int32_t playerId) const
{
    // With no player rows there is nobody to tell apart, so the filters are not consulted and the
    // row applies whatever the id.
    if (m_players.empty())
        return true;
    // A player's own platform as the goal's target rules the goal out for that player, even when a
    // later filter would match.
    if (row.attachedTarget != -1 && row.attachedTarget == playerId)
        return false;
    const PlayerRow* player = nullptr;
    for (const PlayerRow& p : m_players)
        if (p.playerId == playerId) {
            player = &p;
            break;
        }
    if (!player)
        return false;
    // An attached object settles the matter alone: a row attached to 100 applies to player 100 and
    // to no other, whatever its ship or side filter says. The ship filter below is final in the
    // same way.
    if (row.attachedObject != -1)
        return row.attachedObject == playerId;
    if (row.shipFilter != -1)
        return row.shipFilter == player->shipRecord;
    if ((row.sideFilter != -1 && row.sideFilter != player->side) || row.classFilter != -1)
        return false;
    // A country filter can match only when names is set, as the ship's country comes from there.
    return row.countryFilter == -1 || (names && row.countryFilter == names->CountryOf(player->shipRecord));
}

// Returns the achieved share of the possible points as a whole percentage, truncated: 50 of 150
// gives 33. With nothing possible the result is 0, which also avoids the division by zero.
int32_t ScoreManager::GetScore(int32_t playerId, int32_t* achievedOut, int32_t* possibleOut) const
{
    // The 64-bit sums keep many int32_t points, and the multiplication by 100 below, from
    // overflowing.
    int64_t achieved = 0, possible = 0;
    for (const GoalResult& row : m_goals) {
        const bool applies = GoalAppliesToPlayer(row, playerId);
        // In single play the points count whoever is credited. With player rows they go only to
        // the credited player, and only if the goal applies to that player.
        if (m_players.empty() || (row.credited == playerId && applies))
            achieved += row.pointsAchieved;
        // Negative points stay out of the possible total but still lower the achieved one: with
        // 150 possible, 60 earned and a penalty of 30 make 20 percent.
        if (applies && row.points > 0)
            possible += row.points;
    }
    if (achievedOut)
        *achievedOut = static_cast<int32_t>(achieved);
    if (possibleOut)
        *possibleOut = static_cast<int32_t>(possible);
    return possible > 0 ? static_cast<int32_t>(achieved * 100 / possible) : 0;
}

// Looks at critical goals only, so a player to whom none applies succeeds even with every other
// goal open. An id of -1 stands for the local player.
bool ScoreManager::IsMissionSuccessful(int32_t playerId) const
{
    if (playerId == -1)
        playerId = localPlayerId;
    for (const GoalResult& row : m_goals)
        if (row.critical && GoalAppliesToPlayer(row, playerId) && (!row.achieved || row.points < 0))
            return false;
    return true;
}

// Finds who or what destroyed the player. False means no row shows the player at damage 100, and
// both outputs are then left untouched. Either output pointer may be null.
bool ScoreManager::GetDestroyedInfo(std::string* name, std::string* cause, int32_t playerId) const
{
    if (playerId == -1)
        playerId = localPlayerId;
    for (const DamageReport& r : m_damage) {
        if (r.damage != 100 || r.entityId != playerId)
            continue;
        const std::string by = names ? names->EntityName(r.causeRecord) : "";
        if (name) {
            *name = r.causeEntity != -1 ? by : "";
            // The text for cause -4 already contains the name, so the name is cleared afterwards;
            // otherwise AppendSection would join the two and show it twice.
            if (r.cause == -4) {
                char text[256];
                FormatText(text, sizeof text, 1665, "s", by.empty() ? DebriefText(1285).c_str() : by.c_str());
                if (cause)
                    *cause = text;
                name->clear();
            }
        }
        if (cause) {
            if (r.cause == -2)
                *cause = DebriefText(1661);
            else if (r.cause == -3)
                *cause = DebriefText(1662);
            else if (r.cause != -4) {
                // Outside the special negative codes the cause is looked up as a record number for
                // its entity name; text 1285 fills in when no name is found.
                const std::string weapon = names ? names->EntityName(r.cause) : "";
                *cause = weapon.empty() ? DebriefText(1285) : weapon;
            }
        }
        return true;
    }
    return false;
}

// Describes an entity through its damage row, which holds its ship record. Without a row or
// without names the result is empty, and callers choose their own fallback.
std::string ScoreManager::ShipName(int32_t entityId) const
{
    for (const DamageReport& r : m_damage) {
        if (r.entityId != entityId || !names)
            continue;
        const std::string entity = names->EntityName(r.shipRecord), cls = names->ClassName(r.shipRecord);
        if (cls.empty())
            return entity;
        char text[256];
        // Text 1350 sets the order and wording of the two names; if formatting fails they are
        // simply joined with a space.
        if (FormatText(text, sizeof text, 1350, "ss", entity.c_str(), cls.c_str()))
            return text;
        return entity + " " + cls;
    }
    return "";
}

// In single play any id yields the local player's name. In a session, an id that belongs to no
// player row falls back to the name of its ship.
std::string ScoreManager::GetPlayerName(int32_t playerId) const
{
    if (playerId == -1 || playerId == localPlayerId || m_players.empty())
        return names ? names->LocalPlayerName() : "";
    for (const PlayerRow& p : m_players)
        if (p.playerId == playerId)
            return p.name;
    return ShipName(playerId);
}

// Gives one damage row as markup or as a comma-separated line. A hull number of 0 is left out;
// otherwise it shares the field of the entity name, so the plain line has three fields either way.
std::string ScoreManager::PlatformLine(const DamageReport& r, bool markup) const
{
    const std::string cls = names ? names->ClassName(r.shipRecord) : "";
    const std::string entity = names ? names->EntityName(r.shipRecord) : "";
    const int32_t hull = names ? names->HullNumber(r.shipRecord) : 0;
    if (markup)
        return hull != 0 ? DebriefPrintf("<FONT=\"fru_plain.bmp\" COLOR=255 255 0>   (%s) %s %d\n<end>", cls.c_str(), entity.c_str(), hull)
                         : DebriefPrintf("<FONT=\"fru_plain.bmp\" COLOR=255 255 0>   (%s) %s\n<end>", cls.c_str(), entity.c_str());
    return hull != 0 ? DebriefPrintf("%s,%s %d,%d\n", cls.c_str(), entity.c_str(), hull, r.reserved52)
                     : DebriefPrintf("%s,%s,%d\n", cls.c_str(), entity.c_str(), r.reserved52);
}

// Appends one player's debrief to both outputs side by side: m receives the display markup, f the
// comma-separated text. The two follow the same sequence but differ in punctuation, so a new entry
// normally needs a line for each. Only m can carry links.
void ScoreManager::AppendSection(std::string& m, std::string& f, int32_t player, bool links) const
{
    const std::string playerName = GetPlayerName(player);
    std::string ship = ShipName(player);
    if (ship.empty())
        ship = DebriefText(1285);
    m += DebriefPrintf(kDebriefBoldRed, DebriefText(1283).c_str());
    m += DebriefPrintf("<FONT=\"fru_plain.bmp\" COLOR=255 0 0>%s\n<end>", playerName.c_str());
    m += DebriefPrintf(kDebriefBoldRed, DebriefText(1284).c_str());
    m += DebriefPrintf("<FONT=\"fru_plain.bmp\" COLOR=255 0 0>%s\n \n \n<end>", ship.c_str());
    f += DebriefPrintf("%s,%s,", DebriefText(1283).c_str(), playerName.c_str());
    f += DebriefPrintf("%s,%s,", DebriefText(1284).c_str(), ship.c_str());
    if (gameMode == 2 || gameMode == 5) {
        m += DebriefPrintf(kDebriefBoldYellow, DebriefText(1286).c_str());
        m += DebriefPrintf("<FONT=\"fru_plain.bmp\" COLOR=255 255 0>%s\n<end>", campaignName.c_str());
        m += DebriefPrintf(kDebriefBoldYellow, DebriefText(1287).c_str());
        // campaignMission counts from 0 and is shown from 1: mission 1 of a campaign of 3 reads as
        // 2 and 3.
        m += DebriefPrintf("<FONT=\"fru_plain.bmp\" COLOR=255 255 0>%d %s %d\n<end>", campaignMission + 1, DebriefText(1288).c_str(),
                    campaignCount);
        // A comma after the name as after every other value, or the mission field runs into it.
        f += DebriefPrintf("%s,%s,", DebriefText(1286).c_str(), campaignName.c_str());
        f += DebriefPrintf("%s,%d %s %d\n", DebriefText(1287).c_str(), campaignMission + 1, DebriefText(1288).c_str(), campaignCount);
    }
    m += DebriefPrintf(kDebriefBoldYellow, DebriefText(1289).c_str());
    m += DebriefPrintf("<FONT=\"fru_plain.bmp\" COLOR=255 255 0>%s\n<end>", m_scenarioName);
    f += DebriefPrintf("%s,%s\n", DebriefText(1289).c_str(), m_scenarioName);
    if (gameMode == 1 || gameMode == 4 || gameMode == 6 || gameMode == 7) {
        int32_t achieved = 0, possible = 0;
        // The percentage and both totals come from one call, so the figures on this line agree
        // with each other.
        const int32_t score = GetScore(player, &achieved, &possible);
        char text[256];
        FormatText(text, sizeof text, 1670, "d", score);
        m += DebriefPrintf(kDebriefBoldYellow, DebriefText(1290).c_str());
        m += DebriefPrintf("<FONT=\"fru_plain.bmp\" COLOR=255 255 0>%s (%d/%d)\n<end>", text, achieved, possible);
        f += DebriefPrintf("%s,%d,/,%d\n", text, achieved, possible);
    }
    m += DebriefPrintf(kDebriefBoldYellow, DebriefText(1291).c_str());
    std::string by, cause;
    // Destruction is tested before success, so a player who met the critical goals but was
    // destroyed is still reported as destroyed.
    const bool destroyed = GetDestroyedInfo(&by, &cause, player);
    if (destroyed) {
        m += DebriefPrintf("<FONT=\"fru_plain.bmp\" COLOR=255 0 0>%s\n<end>", DebriefText(1622).c_str());
        f += DebriefPrintf("%s,%s,", DebriefText(1291).c_str(), DebriefText(1622).c_str());
        std::string line = cause;
        // Text 1660 needs both parts. With no name, as for cause -4, the cause stands alone.
        if (!by.empty() && !cause.empty()) {
            char text[512];
            FormatText(text, sizeof text, 1660, "ss", by.c_str(), cause.c_str());
            line = text;
        }
        if (!line.empty())
            m += DebriefPrintf("<FONT=\"fru_plain.bmp\" COLOR=255 0 0>%s\n<end>", line.c_str());
        f += DebriefPrintf("%s\n", line.c_str());
    } else if (!IsMissionSuccessful(player)) {
        m += DebriefPrintf("<FONT=\"fru_plain.bmp\" COLOR=255 0 0>%s\n<end>", DebriefText(1292).c_str());
        f += DebriefPrintf(" %s,%s\n", DebriefText(1291).c_str(), DebriefText(1292).c_str());
    } else {
        m += DebriefPrintf("<FONT=\"fru_plain.bmp\" COLOR=255 255 0>%s\n<end>", DebriefText(1293).c_str());
        f += DebriefPrintf("%s,%s\n", DebriefText(1291).c_str(), DebriefText(1293).c_str());
    }
    // A stored record may hold any double: whole days drop out without an integer cast.
    const double t = std::isfinite(missionTime) && missionTime > 0 ? std::fmod(missionTime, 86400.0) : 0;
    // Worked through: 93784.5 seconds leave 7384.5 after the whole day, which gives 2 hours, 123 %
    // 60 = 3 minutes and 4 seconds, shown as 02:03:04.
    const int hours = static_cast<int>(t / 3600), minutes = static_cast<int>(t / 60) % 60, seconds = static_cast<int>(t) % 60;
    m += DebriefPrintf(kDebriefBoldYellow, DebriefText(1294).c_str());
    m += DebriefPrintf("<FONT=\"fru_plain.bmp\" COLOR=255 255 0>%02d:%02d:%02d\n \n \n<end>", hours, minutes, seconds);
    f += DebriefPrintf("%s,%02d:%02d:%02d\n", DebriefText(1294).c_str(), hours, minutes, seconds);
    f += "\n\n";
    m += kDebriefSeparator;

    m += DebriefPrintf("<FONT=\"fru_bold.bmp\" COLOR=0 255 0>%s\n   %s\n<end>", DebriefText(1295).c_str(), DebriefText(1298).c_str());
    f += DebriefPrintf("%s\n%s\n", DebriefText(1295).c_str(), DebriefText(1298).c_str());
    // Runs once for the critical goals and once for the rest, so a row lands in one list at most.
    // Noncritical goals worth 0 or less are not listed; critical ones are, whatever their points.
    auto goalLines = [&](bool critical) {
        bool any = false;
        for (const GoalResult& row : m_goals) {
            if (row.critical != critical || (!critical && row.points <= 0) || !GoalAppliesToPlayer(row, player))
                continue;
            any = true;
            // The link carries the goal id, and only when links are wanted and the row has a
            // success or failure text to open. Otherwise a space fills the %s in the tag.
            const std::string link = links && (!row.successText.empty() || !row.failureText.empty())
                                         ? DebriefPrintf("LINK=\"%d\"", row.goalId)
                                         : std::string(" ");
            if (!row.achieved) {
                m += DebriefPrintf("<FONT=\"fru_plain.bmp\" COLOR=255 255 0>      %s:  <end>", row.name);
                m += DebriefPrintf("<FONT=\"fru_plain.bmp\" COLOR=255 0 0 %s>%s\n<end>", link.c_str(), DebriefText(1292).c_str());
                // The player is named only when there are player rows and someone is credited; a
                // credit of -1 falls through to the plain success line.
                f += DebriefPrintf("%s,%s,%d\n", row.name, DebriefText(1292).c_str(), row.pointsAchieved);
            } else if (!m_players.empty() && row.credited != -1) {
                const std::string who = GetPlayerName(row.credited);
                m += DebriefPrintf("<FONT=\"fru_plain.bmp\" COLOR=255 255 0 %s>      %s:  %s-%s\n<end>", link.c_str(), row.name,
                            DebriefText(1293).c_str(), who.c_str());
                f += DebriefPrintf("%s %s,%s,%s,%d\n", " ", row.name, DebriefText(1293).c_str(), who.c_str(), row.pointsAchieved);
            } else {
                m += DebriefPrintf("<FONT=\"fru_plain.bmp\" COLOR=255 255 0 %s>      %s:  %s\n<end>", link.c_str(), row.name,
                            DebriefText(1293).c_str());
                f += DebriefPrintf("%s %s,%s,%d\n", " ", row.name, DebriefText(1293).c_str(), row.pointsAchieved);
            }
        }
        // An empty list gets text 1296, so its heading is not left bare.
        if (!any) {
            m += DebriefPrintf("<FONT=\"fru_plain.bmp\" COLOR=255 255 0>      %s\n<end>", DebriefText(1296).c_str());
            f += DebriefPrintf("%s\n", DebriefText(1296).c_str());
        }
    };
    goalLines(true);
    m += DebriefPrintf("<FONT=\"fru_bold.bmp\" COLOR=0 255 0>   %s\n<end>", DebriefText(1297).c_str());
    f += DebriefPrintf("%s\n", DebriefText(1297).c_str());
    goalLines(false);

    m += "<FONT=\"fru_bold.bmp\" COLOR=255 255 255>\n \n \n--------------------------------------\n"
         "--------------------------------------\n \n<end>";
    f += "\n\n";
    // Lists the platforms whose damage is put down to this player: above 99 counts as destroyed, 1
    // to 99 as damaged, so a row is never in both lists and an untouched platform is in neither.
    auto platformLines = [&](int32_t heading, bool destroyedOnes) {
        m += DebriefPrintf("<FONT=\"fru_bold.bmp\" COLOR=0 255 0>%s\n<end>", DebriefText(heading).c_str());
        f += destroyedOnes ? DebriefPrintf("%s\n", DebriefText(heading).c_str()) : DebriefPrintf("%s,", DebriefText(heading).c_str());
        bool any = false;
        for (const DamageReport& r : m_damage) {
            const bool match = destroyedOnes ? r.damage > 99 : (r.damage >= 1 && r.damage <= 99);
            if (!match || r.causeEntity != player)
                continue;
            any = true;
            m += PlatformLine(r, true);
            f += PlatformLine(r, false);
        }
        if (!any) {
            m += DebriefPrintf("<FONT=\"fru_plain.bmp\" COLOR=255 255 0>   %s\n<end>", DebriefText(1296).c_str());
            f += DebriefPrintf("%s\n", DebriefText(1296).c_str());
        }
    };
    platformLines(1299, true);
    platformLines(1663, false);
}

// Puts the local player's section first, then the other players', and returns the markup. With
// writeFile the plain text built alongside goes to debrief.txt; a failed write is logged and
// reported through failure if given, but the markup is returned all the same.
std::string ScoreManager::BuildGoalsText(bool links, bool writeFile, FileFailure* failure) const
{
    std::string markup, plain;
    AppendSection(markup, plain, localPlayerId, links);
    for (const PlayerRow& p : m_players) {
        if (p.playerId == localPlayerId)
            continue;
        markup += kDebriefSeparator;
        markup += kDebriefSeparator;
        AppendSection(markup, plain, p.playerId, links);
    }
    if (writeFile) {
        const std::string path = platform::JoinPath(GetInstallFolders().root, "debrief.txt");
        std::string why;
        if (!platform::WriteWholeFileAtomic(path, plain.data(), plain.size(), false, &why)) {
            DebugPrint("debrief.txt not written: %s\n", platform::PrintableName(why).c_str());
            if (failure)
                *failure = {path, why};
        }
    }
    return markup;
}

// Same order of players as BuildGoalsText, without writing a file. The markup is built too and
// thrown away, because AppendSection fills both strings together.
std::string ScoreManager::BuildPlainText() const
{
    std::string markup, plain;
    AppendSection(markup, plain, localPlayerId, false);
    for (const PlayerRow& p : m_players)
        if (p.playerId != localPlayerId)
            AppendSection(markup, plain, p.playerId, false);
    return plain;
}

ScoreManager* GetScoreManager() { return g_scoreManager.get(); }

// Replaces any earlier manager, which is destroyed here, so pointers taken from GetScoreManager
// before this call must not be used after it.
ScoreManager& CreateScoreManager()
{
    g_scoreManager = std::make_unique<ScoreManager>();
    return *g_scoreManager;
}

void DestroyScoreManager() { g_scoreManager.reset(); }

// Gives the manager up without destroying it: GetScoreManager returns null from here on, and the
// object's lifetime is in the caller's hands.
ScoreManager* ForgetScoreManager() { return g_scoreManager.release(); }
