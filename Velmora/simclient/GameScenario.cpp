// Mission preparation: the draws of platforms, groups and goals, and the check values.
#include "Velmora/simclient/GameScenario.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/MainWindow.h"
#include "Velmora/shell/TextLookup.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/simclient/EntityMirror.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/window/WindowMessages.h"
#include "simshared/SideRelation.h"

void MissionGroup::Activate(GameScenario& scenario)
{
    GroupActivation to;
    to.scaledRandom = [&scenario](double x) { return scenario.ScaledRandom(x); };
    to.entity = [&scenario](std::unique_ptr<ScenarioEntity> e) { scenario.entities.push_back(std::move(e)); };
    to.goal = [&scenario](std::unique_ptr<ScenarioGoal> g) { scenario.goals.push_back(std::move(g)); };
    Activate(to);
}

void MissionGroup::Activate(const GroupActivation& to)
{
    const int32_t count = static_cast<int32_t>(members.size());
    const int32_t lo = minimum > 0 ? minimum : 0;
    const int32_t hi = std::min(maximum, count);
    const int32_t n = lo + static_cast<int32_t>(to.scaledRandom((hi - lo) + 0.99));
    for (auto& m : members)
        m->weight = m->weight >= 100 ? 10000 : m->weight * static_cast<int32_t>(to.scaledRandom(100));
    auto activate = [&](GroupMember& m) {
        m.activated = true;
        switch (m.kind) {
        case GroupMember::kEntity:
            if (m.entity && to.entity)
                to.entity(std::move(m.entity));
            break;
        case GroupMember::kSubgroup:
            if (m.group)
                m.group->Activate(to);
            break;
        case GroupMember::kGoal:
            if (m.goal && to.goal)
                to.goal(std::move(m.goal));
            break;
        }
    };
    for (int32_t k = 0; k < n; ++k) {
        GroupMember* best = nullptr;
        int32_t bestWeight = -1;
        for (auto& m : members) {
            if (m->activated || m->kind == GroupMember::kGoal || m->weight <= bestWeight)
                continue;
            best = m.get();
            bestWeight = m->weight;
        }
        if (best)
            activate(*best);
    }
    for (auto& m : members)
        if (m->kind == GroupMember::kGoal)
            activate(*m);
}

void MissionGroup::SetActive(bool on)
{
    active = on;
    for (auto& m : members)
        if (m->kind == GroupMember::kSubgroup && m->group)
            m->group->SetActive(on);
}

GameScenario::GameScenario(RandomGenerator& random) : m_random(random)
{
    MirrorSides() = SideRelationTable();
}

double GameScenario::ScaledRandom(double x) { return static_cast<double>(m_random.NextUniform()) * x; }

std::unique_ptr<MissionGroup> GameScenario::WithdrawGroup(int32_t id)
{
    for (auto it = groups.begin(); it != groups.end(); ++it)
        if (*it && (*it)->id == id) {
            std::unique_ptr<MissionGroup> g = std::move(*it);
            groups.erase(it);
            g->SetActive(false);
            return g;
        }
    return nullptr;
}

MissionGroup* GameScenario::FindTopGroup(int32_t id)
{
    for (auto& g : groups)
        if (g && g->id == id)
            return g.get();
    return nullptr;
}

void GameScenario::OnGroup(const char*, const int32_t values[5], int32_t extra)
{
    auto g = std::make_unique<MissionGroup>();
    g->id = values[0];
    g->probability = values[1];
    g->minimum = values[2];
    g->maximum = values[3];
    g->parent = values[4];
    g->extra = extra;
    groups.push_back(std::move(g));
}

bool GameScenario::OnEntity(std::unique_ptr<ScenarioEntity> entity)
{
    if (entity->group > -1) {
        if (MissionGroup* g = FindTopGroup(entity->group)) {
            auto m = std::make_unique<GroupMember>();
            m->kind = GroupMember::kEntity;
            m->weight = entity->prob;
            m->entity = std::move(entity);
            g->members.push_back(std::move(m));
        }
        return false;
    }
    const int32_t r = static_cast<int32_t>(ScaledRandom(100));
    if (entity->prob < r)
        return true;
    entities.push_back(std::move(entity));
    return false;
}

void GameScenario::OnAirCorridor(std::unique_ptr<ScenarioAirCorridor> corridor) { corridors.push_back(std::move(corridor)); }
void GameScenario::OnAirStation(std::unique_ptr<ScenarioAirStation> station) { airStations.push_back(std::move(station)); }

void GameScenario::OnTextLabel(std::unique_ptr<ScenarioTextLabel> label) { textLabels.push_back(std::move(label)); }

void GameScenario::OnMapLines(std::unique_ptr<ScenarioMapLines> lines)
{
    if (!m_mapLines) {
        m_mapLines = std::move(lines);
        return;
    }
    m_mapLines->lines.insert(m_mapLines->lines.end(), lines->lines.begin(), lines->lines.end());
}

void GameScenario::OnGoal(std::unique_ptr<ScenarioGoal> goal)
{
    if (goal->group < 0) {
        goals.push_back(std::move(goal));
        return;
    }
    if (MissionGroup* g = FindTopGroup(goal->group)) {
        auto m = std::make_unique<GroupMember>();
        m->kind = GroupMember::kGoal;
        m->weight = 100;
        m->goal = std::move(goal);
        g->members.push_back(std::move(m));
    }
}

void GameScenario::OnLoadEnd()
{
    LinkGroups();
    BuildDrivableList(false);
    ApplyAllianceTeams();
}

int32_t ScenarioErrorText(int32_t code)
{
    static const int32_t kTexts[][2] = {{13001, 1347}, {13002, 542}, {13003, 164}, {13004, 1348}, {13005, 1349}, {13006, 554},
                                        {13007, 555},  {13008, 556}, {13009, 546}, {13013, 1390}, {13014, 1391}};
    for (const auto& t : kTexts)
        if (t[0] == code)
            return t[1];
    return 0;
}

void GameScenario::ReportError(int32_t textId, const char* argument)
{
    lastError = std::to_string(textId) + " " + (argument ? argument : "");
    DebugPrint("Mission error %s\n", lastError.c_str());
    if (errorCallback) {
        errorCallback(textId, argument);
        return;
    }
    const int32_t text = ScenarioErrorText(textId);
    if (!text || !Shell().uiUp)
        return;
    char message[512] = {};
    // Two of the texts name the argument (a keyword or a name).
    if (text == 542 || text == 1349)
        FormatText(message, sizeof message, text, "s", argument ? argument : "");
    else if (const char* plain = GetText(text))
        std::snprintf(message, sizeof message, "%s", plain);
    const char* caption = GetText(359);
    ShowMessageBox(message, caption ? caption : "", platform::MB_OK);
}

namespace {
// The group with that id at or below g, never inside `outside` (the group being linked).
MissionGroup* FindBelow(MissionGroup* g, int32_t id, const MissionGroup* outside)
{
    if (!g || g == outside)
        return nullptr;
    if (g->id == id)
        return g;
    for (auto& m : g->members)
        if (m->kind == GroupMember::kSubgroup)
            if (MissionGroup* found = FindBelow(m->group.get(), id, outside))
                return found;
    return nullptr;
}
} // namespace

void GameScenario::LinkGroups()
{
    for (size_t i = 0; i < groups.size(); ++i) {
        MissionGroup* g = groups[i].get();
        if (!g || g->parent < 0)
            continue;
        // The parent, found anywhere but inside the group itself: a group that is its own
        // ancestor leaves the mission like one whose parent is missing.
        MissionGroup* parent = nullptr;
        for (auto& top : groups)
            if (!parent && top.get() != g)
                parent = FindBelow(top.get(), g->parent, g);
        std::unique_ptr<MissionGroup> taken = std::move(groups[i]);
        if (parent) {
            auto m = std::make_unique<GroupMember>();
            m->kind = GroupMember::kSubgroup;
            m->weight = taken->probability;
            m->group = std::move(taken);
            parent->members.push_back(std::move(m));
        }
    }
    groups.erase(std::remove(groups.begin(), groups.end(), nullptr), groups.end());
    for (auto& g : groups)
        if (g->parent == -1 && g->probability >= ScaledRandom(100))
            g->Activate(*this);
}

bool GameScenario::BuildDrivableList(bool includeAll)
{
    drivable.clear();
    // Only a class with a station list can be played; without the lists every class counts.
    for (auto& e : entities)
        if ((includeAll || e->driveable) && (!Stations() || e->hasStationInterface))
            drivable.push_back(e.get());
    return !drivable.empty();
}

void GameScenario::ApplyAllianceTeams()
{
    SideRelationTable& sides = MirrorSides();
    sides = SideRelationTable();
    for (ScenarioAlliance* a = alliances.First(); a; a = alliances.Next())
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j)
                if (i != j && a->members[i] >= 0 && a->members[j] >= 0 && a->members[i] != a->members[j])
                    sides.SetFriendly(a->members[i], a->members[j]);
}

ScenarioManager::ScenarioManager(int32_t s) : random(std::make_unique<RandomGenerator>())
{
    seed = random->Seed(s);
    scenario = std::make_unique<GameScenario>(*random);
}

bool ScenarioManager::LoadScenario(const char* name, const char* folder)
{
    const std::string path = ScenarioFilePath(name, folder);
    if (path.empty()) {
        loaded = false;
        return false;
    }
    if (!fileName.empty()) {
        // The mission read anew: the same draws, the same lookups and error callback.
        auto fresh = std::make_unique<RandomGenerator>();
        fresh->Seed(seed);
        auto again = std::make_unique<GameScenario>(*fresh);
        again->SetDatabase(scenario->Database());
        again->SetStationLookup(scenario->Stations());
        again->errorCallback = scenario->errorCallback;
        scenario = std::move(again);
        random = std::move(fresh);
    }
    fileName = name;
    folderName = folder ? folder : "";
    loaded = scenario->Load(path.c_str(), false);
    return loaded;
}

void ScenarioManager::SetErrorCallback(ScenarioErrorCallback callback)
{
    scenario->errorCallback = callback;
}

int32_t ScenarioManager::SelectPlayerEntity(int32_t hullId)
{
    playerEntity = -1;
    for (size_t i = 0; scenario && i < scenario->drivable.size(); ++i)
        if (static_cast<uint16_t>(scenario->drivable[i]->hullId) == static_cast<uint16_t>(hullId)) {
            playerEntity = static_cast<int32_t>(i);
            break;
        }
    return playerEntity;
}

ScenarioEntity* ScenarioManager::GetEntityToControl()
{
    if (!scenario || playerEntity < 0 || playerEntity >= static_cast<int32_t>(scenario->drivable.size()))
        return nullptr;
    return scenario->drivable[static_cast<size_t>(playerEntity)];
}

std::string ScenarioFilePath(const char* name, const char* folder)
{
    if (!name || !platform::IsBareName(name) || (folder && *folder && !platform::IsBareName(folder)))
        return {};
    const InstallFolders& folders = GetInstallFolders();
    const std::string base = folders.scenario.empty() ? folders.root : folders.scenario;
    if (folder && *folder)
        return platform::JoinPath(platform::JoinPath(base, folder), name);
    // The "Scenario" folder of the scenario install folder, else the install folder itself.
    std::string path = platform::JoinPath(platform::JoinPath(base, "Scenario"), name);
    if (!platform::FileExists(path))
        path = platform::JoinPath(base, name);
    return path;
}

bool ReadScenarioFile(const char* fileName, std::vector<uint8_t>& out)
{
    out.clear();
    const std::string path = ScenarioFilePath(fileName);
    return !path.empty() && platform::ReadWholeFile(path, out, Scenario::kMaxFileBytes);
}

bool ScenarioMatchesCheck(const char* fileName, uint8_t value1, uint8_t value2)
{
    uint8_t a = 0, b = 0;
    ComputeScenarioCheck(ScenarioFilePath(fileName), &a, &b);
    return a == value1 && b == value2;
}

void ScenarioCheckOfText(const char* text, size_t size, uint8_t* value1, uint8_t* value2)
{
    uint8_t v1 = 0, v2 = 0;
    int depth = 0;
    size_t at = 0;
    auto sum = [&](const char* line, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            const int c = static_cast<signed char>(line[i]);
            v1 = static_cast<uint8_t>((v1 + c) % kScenarioCheckModulus1);
            v2 = static_cast<uint8_t>((v2 + c) % kScenarioCheckModulus2);
        }
    };
    auto starts = [](const char* line, size_t n, const char* word) {
        const size_t w = std::strlen(word);
        return n >= w && std::memcmp(line, word, w) == 0;
    };
    while (at < size) {
        // Lines of at most 254 characters, the line end included as the text holds it.
        size_t n = 0;
        while (at + n < size && n < 254 && text[at + n] != '\n')
            ++n;
        if (at + n < size && n < 254 && text[at + n] == '\n')
            ++n;
        const char* line = text + at;
        at += n;
        if (starts(line, n, "GOALNAME"))
            continue;
        if (starts(line, n, "BEGINTEXT")) {
            ++depth;
            continue;
        }
        if (starts(line, n, "ENDTEXT")) {
            depth = depth > 0 ? depth - 1 : 0;
            if (depth == 0)
                sum(line, n);
            continue;
        }
        if (depth == 0)
            sum(line, n);
    }
    *value1 = v1;
    *value2 = v2;
}

bool ComputeScenarioCheck(const std::string& path, uint8_t* value1, uint8_t* value2)
{
    *value1 = kScenarioCheckModulus1;
    *value2 = kScenarioCheckModulus2;
    std::FILE* f = path.empty() ? nullptr : platform::OpenFile(path, "rb");
    if (!f)
        return false;
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() < Scenario::kMaxFileBytes)
        text.append(buffer, n);
    std::fclose(f);
    ScenarioCheckOfText(text.data(), text.size(), value1, value2);
    return true;
}
