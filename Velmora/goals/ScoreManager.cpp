// Score, success and the debrief texts of one mission.
#include "Velmora/goals/ScoreManager.h"

#include <cstdarg>
#include <cstring>
#include <memory>

#include "Velmora/missions/ScenarioRecords.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/shell/TextLookup.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"

namespace {

std::unique_ptr<ScoreManager> g_scoreManager;

std::string ScoreText(int32_t id)
{
    const char* t = GetText(id);
    return t ? t : "";
}

std::string Printf(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

const char* const kBoldRed = "<FONT=\"fru_bold.bmp\" COLOR=255 0 0>%s  <end>";
const char* const kBoldYellow = "<FONT=\"fru_bold.bmp\" COLOR=255 255 0>%s  <end>";
const char* const kSeparator =
    "<FONT=\"fru_bold.bmp\" COLOR=255 255 255>--------------------------------------\n--------------------------------------\n \n<end>";

} // namespace

void ScoreManager::SetScenarioName(const char* text)
{
    std::string name = text ? text : "";
    // A folder before the name goes, whichever separator it uses.
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    CopyToField(m_scenarioName, name);
}

void ScoreManager::UpdateDamageReport(const DamageReport& report)
{
    for (DamageReport& r : m_damage)
        if (r.entityId == report.entityId) {
            r = report;
            return;
        }
}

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

void ScoreManager::OnGoalFired(const GoalResult& fired)
{
    for (GoalResult& row : m_goals) {
        if (row.goalId != fired.goalId)
            continue;
        std::memcpy(row.name, fired.name, sizeof row.name);
        row.successText = fired.successText;
        row.failureText = fired.failureText;
        row.critical = fired.critical;
        row.pointsAchieved = fired.pointsAchieved;
        row.credited = fired.credited;
        row.fireTime = fired.fireTime;
        row.attachedTarget = fired.attachedTarget;
        row.achieved = true;
        return;
    }
}

const GoalResult* ScoreManager::FindGoalRow(int32_t goalId) const
{
    for (const GoalResult& row : m_goals)
        if (row.goalId == goalId)
            return &row;
    return nullptr;
}

bool ScoreManager::GetGoalAchieved(int32_t goalId, bool* achieved) const
{
    const GoalResult* row = FindGoalRow(goalId);
    if (achieved)
        *achieved = row && row->achieved;
    return row != nullptr;
}

bool ScoreManager::GoalAppliesToPlayer(const GoalResult& row, int32_t playerId) const
{
    if (m_players.empty())
        return true;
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
    if (row.attachedObject != -1)
        return row.attachedObject == playerId;
    if (row.shipFilter != -1)
        return row.shipFilter == player->shipRecord;
    if ((row.sideFilter != -1 && row.sideFilter != player->side) || row.classFilter != -1)
        return false;
    return row.countryFilter == -1 || (names && row.countryFilter == names->CountryOf(player->shipRecord));
}

int32_t ScoreManager::GetScore(int32_t playerId, int32_t* achievedOut, int32_t* possibleOut) const
{
    int64_t achieved = 0, possible = 0;
    for (const GoalResult& row : m_goals) {
        const bool applies = GoalAppliesToPlayer(row, playerId);
        if (m_players.empty() || (row.credited == playerId && applies))
            achieved += row.pointsAchieved;
        if (applies && row.points > 0)
            possible += row.points;
    }
    if (achievedOut)
        *achievedOut = static_cast<int32_t>(achieved);
    if (possibleOut)
        *possibleOut = static_cast<int32_t>(possible);
    return possible > 0 ? static_cast<int32_t>(achieved * 100 / possible) : 0;
}

bool ScoreManager::IsMissionSuccessful(int32_t playerId) const
{
    if (playerId == -1)
        playerId = localPlayerId;
    for (const GoalResult& row : m_goals)
        if (row.critical && GoalAppliesToPlayer(row, playerId) && (!row.achieved || row.points < 0))
            return false;
    return true;
}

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
            if (r.cause == -4) {
                char text[256];
                FormatText(text, sizeof text, 1665, "s", by.empty() ? ScoreText(1285).c_str() : by.c_str());
                if (cause)
                    *cause = text;
                name->clear();
            }
        }
        if (cause) {
            if (r.cause == -2)
                *cause = ScoreText(1661);
            else if (r.cause == -3)
                *cause = ScoreText(1662);
            else if (r.cause != -4) {
                const std::string weapon = names ? names->EntityName(r.cause) : "";
                *cause = weapon.empty() ? ScoreText(1285) : weapon;
            }
        }
        return true;
    }
    return false;
}

std::string ScoreManager::ShipName(int32_t entityId) const
{
    for (const DamageReport& r : m_damage) {
        if (r.entityId != entityId || !names)
            continue;
        const std::string entity = names->EntityName(r.shipRecord), cls = names->ClassName(r.shipRecord);
        if (cls.empty())
            return entity;
        char text[256];
        if (FormatText(text, sizeof text, 1350, "ss", entity.c_str(), cls.c_str()))
            return text;
        return entity + " " + cls;
    }
    return "";
}

std::string ScoreManager::GetPlayerName(int32_t playerId) const
{
    if (playerId == -1 || playerId == localPlayerId || m_players.empty())
        return names ? names->LocalPlayerName() : "";
    for (const PlayerRow& p : m_players)
        if (p.playerId == playerId)
            return p.name;
    return ShipName(playerId);
}

std::string ScoreManager::PlatformLine(const DamageReport& r, bool markup) const
{
    const std::string cls = names ? names->ClassName(r.shipRecord) : "";
    const std::string entity = names ? names->EntityName(r.shipRecord) : "";
    const int32_t hull = names ? names->HullNumber(r.shipRecord) : 0;
    if (markup)
        return hull != 0 ? Printf("<FONT=\"fru_plain.bmp\" COLOR=255 255 0>   (%s) %s %d\n<end>", cls.c_str(), entity.c_str(), hull)
                         : Printf("<FONT=\"fru_plain.bmp\" COLOR=255 255 0>   (%s) %s\n<end>", cls.c_str(), entity.c_str());
    return hull != 0 ? Printf("%s,%s %d,%d\n", cls.c_str(), entity.c_str(), hull, r.reserved52)
                     : Printf("%s,%s,%d\n", cls.c_str(), entity.c_str(), r.reserved52);
}

void ScoreManager::AppendSection(std::string& m, std::string& f, int32_t player, bool links) const
{
    const std::string playerName = GetPlayerName(player);
    std::string ship = ShipName(player);
    if (ship.empty())
        ship = ScoreText(1285);
    m += Printf(kBoldRed, ScoreText(1283).c_str());
    m += Printf("<FONT=\"fru_plain.bmp\" COLOR=255 0 0>%s\n<end>", playerName.c_str());
    m += Printf(kBoldRed, ScoreText(1284).c_str());
    m += Printf("<FONT=\"fru_plain.bmp\" COLOR=255 0 0>%s\n \n \n<end>", ship.c_str());
    f += Printf("%s,%s,", ScoreText(1283).c_str(), playerName.c_str());
    f += Printf("%s,%s,", ScoreText(1284).c_str(), ship.c_str());
    if (gameMode == 2 || gameMode == 5) {
        m += Printf(kBoldYellow, ScoreText(1286).c_str());
        m += Printf("<FONT=\"fru_plain.bmp\" COLOR=255 255 0>%s\n<end>", campaignName.c_str());
        m += Printf(kBoldYellow, ScoreText(1287).c_str());
        m += Printf("<FONT=\"fru_plain.bmp\" COLOR=255 255 0>%d %s %d\n<end>", campaignMission + 1, ScoreText(1288).c_str(),
                    campaignCount);
        f += Printf("%s,%s", ScoreText(1286).c_str(), campaignName.c_str());
        f += Printf("%s,%d %s %d\n", ScoreText(1287).c_str(), campaignMission + 1, ScoreText(1288).c_str(), campaignCount);
    }
    m += Printf(kBoldYellow, ScoreText(1289).c_str());
    m += Printf("<FONT=\"fru_plain.bmp\" COLOR=255 255 0>%s\n<end>", m_scenarioName);
    f += Printf("%s,%s\n", ScoreText(1289).c_str(), m_scenarioName);
    if (gameMode == 1 || gameMode == 4 || gameMode == 6 || gameMode == 7) {
        int32_t achieved = 0, possible = 0;
        const int32_t score = GetScore(player, &achieved, &possible);
        char text[256];
        FormatText(text, sizeof text, 1670, "d", score);
        m += Printf(kBoldYellow, ScoreText(1290).c_str());
        m += Printf("<FONT=\"fru_plain.bmp\" COLOR=255 255 0>%s (%d/%d)\n<end>", text, achieved, possible);
        f += Printf("%s,%d,/,%d\n", text, achieved, possible);
    }
    m += Printf(kBoldYellow, ScoreText(1291).c_str());
    std::string by, cause;
    const bool destroyed = GetDestroyedInfo(&by, &cause, player);
    if (destroyed) {
        m += Printf("<FONT=\"fru_plain.bmp\" COLOR=255 0 0>%s\n<end>", ScoreText(1622).c_str());
        f += Printf("%s,%s,", ScoreText(1291).c_str(), ScoreText(1622).c_str());
        std::string line = cause;
        if (!by.empty() && !cause.empty()) {
            char text[512];
            FormatText(text, sizeof text, 1660, "ss", by.c_str(), cause.c_str());
            line = text;
        }
        if (!line.empty())
            m += Printf("<FONT=\"fru_plain.bmp\" COLOR=255 0 0>%s\n<end>", line.c_str());
        f += Printf("%s\n", line.c_str());
    } else if (!IsMissionSuccessful(player)) {
        m += Printf("<FONT=\"fru_plain.bmp\" COLOR=255 0 0>%s\n<end>", ScoreText(1292).c_str());
        f += Printf(" %s,%s\n", ScoreText(1291).c_str(), ScoreText(1292).c_str());
    } else {
        m += Printf("<FONT=\"fru_plain.bmp\" COLOR=255 255 0>%s\n<end>", ScoreText(1293).c_str());
        f += Printf("%s,%s\n", ScoreText(1291).c_str(), ScoreText(1293).c_str());
    }
    double t = missionTime > 0 ? missionTime : 0;
    t -= static_cast<double>(static_cast<int64_t>(t / 86400.0)) * 86400.0;
    const int hours = static_cast<int>(t / 3600), minutes = static_cast<int>(t / 60) % 60, seconds = static_cast<int>(t) % 60;
    m += Printf(kBoldYellow, ScoreText(1294).c_str());
    m += Printf("<FONT=\"fru_plain.bmp\" COLOR=255 255 0>%02d:%02d:%02d\n \n \n<end>", hours, minutes, seconds);
    f += Printf("%s,%02d:%02d:%02d\n", ScoreText(1294).c_str(), hours, minutes, seconds);
    f += "\n\n";
    m += kSeparator;

    m += Printf("<FONT=\"fru_bold.bmp\" COLOR=0 255 0>%s\n   %s\n<end>", ScoreText(1295).c_str(), ScoreText(1298).c_str());
    f += Printf("%s\n%s\n", ScoreText(1295).c_str(), ScoreText(1298).c_str());
    auto goalLines = [&](bool critical) {
        bool any = false;
        for (const GoalResult& row : m_goals) {
            if (row.critical != critical || (!critical && row.points <= 0) || !GoalAppliesToPlayer(row, player))
                continue;
            any = true;
            const std::string link = links && (!row.successText.empty() || !row.failureText.empty())
                                         ? Printf("LINK=\"%d\"", row.goalId)
                                         : std::string(" ");
            if (!row.achieved) {
                m += Printf("<FONT=\"fru_plain.bmp\" COLOR=255 255 0>      %s:  <end>", row.name);
                m += Printf("<FONT=\"fru_plain.bmp\" COLOR=255 0 0 %s>%s\n<end>", link.c_str(), ScoreText(1292).c_str());
                f += Printf("%s,%s,%d\n", row.name, ScoreText(1292).c_str(), row.pointsAchieved);
            } else if (!m_players.empty() && row.credited != -1) {
                const std::string who = GetPlayerName(row.credited);
                m += Printf("<FONT=\"fru_plain.bmp\" COLOR=255 255 0 %s>      %s:  %s-%s\n<end>", link.c_str(), row.name,
                            ScoreText(1293).c_str(), who.c_str());
                f += Printf("%s %s,%s,%s,%d\n", " ", row.name, ScoreText(1293).c_str(), who.c_str(), row.pointsAchieved);
            } else {
                m += Printf("<FONT=\"fru_plain.bmp\" COLOR=255 255 0 %s>      %s:  %s\n<end>", link.c_str(), row.name,
                            ScoreText(1293).c_str());
                f += Printf("%s %s,%s,%d\n", " ", row.name, ScoreText(1293).c_str(), row.pointsAchieved);
            }
        }
        if (!any) {
            m += Printf("<FONT=\"fru_plain.bmp\" COLOR=255 255 0>      %s\n<end>", ScoreText(1296).c_str());
            f += Printf("%s\n", ScoreText(1296).c_str());
        }
    };
    goalLines(true);
    m += Printf("<FONT=\"fru_bold.bmp\" COLOR=0 255 0>   %s\n<end>", ScoreText(1297).c_str());
    f += Printf("%s\n", ScoreText(1297).c_str());
    goalLines(false);

    m += "<FONT=\"fru_bold.bmp\" COLOR=255 255 255>\n \n \n--------------------------------------\n"
         "--------------------------------------\n \n<end>";
    f += "\n\n";
    auto platformLines = [&](int32_t heading, bool destroyedOnes) {
        m += Printf("<FONT=\"fru_bold.bmp\" COLOR=0 255 0>%s\n<end>", ScoreText(heading).c_str());
        f += destroyedOnes ? Printf("%s\n", ScoreText(heading).c_str()) : Printf("%s,", ScoreText(heading).c_str());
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
            m += Printf("<FONT=\"fru_plain.bmp\" COLOR=255 255 0>   %s\n<end>", ScoreText(1296).c_str());
            f += Printf("%s\n", ScoreText(1296).c_str());
        }
    };
    platformLines(1299, true);
    platformLines(1663, false);
}

std::string ScoreManager::BuildGoalsText(bool links, bool writeFile) const
{
    std::string markup, plain;
    AppendSection(markup, plain, localPlayerId, links);
    for (const PlayerRow& p : m_players) {
        if (p.playerId == localPlayerId)
            continue;
        markup += kSeparator;
        markup += kSeparator;
        AppendSection(markup, plain, p.playerId, links);
    }
    if (writeFile) {
        const std::string path = platform::JoinPath(GetInstallFolders().root, "debrief.txt");
        std::string why;
        if (!platform::WriteWholeFileAtomic(path, plain.data(), plain.size(), false, &why))
            DebugPrint("debrief.txt not written: %s\n", why.c_str());
    }
    return markup;
}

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

ScoreManager& CreateScoreManager()
{
    g_scoreManager = std::make_unique<ScoreManager>();
    return *g_scoreManager;
}

void DestroyScoreManager() { g_scoreManager.reset(); }

ScoreManager* ForgetScoreManager() { return g_scoreManager.release(); }
