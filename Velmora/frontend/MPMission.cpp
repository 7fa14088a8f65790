// A session's mission before it starts: the services the session gets, the scenario choice and
// the claims on its boats.
#include "Velmora/frontend/MPMission.h"

#include <memory>

#include "Velmora/command/ControllerTable.h"
#include "Velmora/db/GameDatabase.h"
#include "Velmora/frontend/FrontEndScreens.h"
#include "Velmora/frontend/MissionSelectionScreen.h"
#include "Velmora/frontend/MultiplayerScreen.h"
#include "Velmora/frontend/PlayerLog.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/TextLookup.h"
#include "Velmora/simclient/GameScenario.h"
#include "Velmora/simclient/TimeManager.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace {

constexpr const char* kIncomingFolder = "incoming";

std::unique_ptr<ScenarioManager> NewManager(int32_t seed)
{
    auto manager = std::make_unique<ScenarioManager>(seed);
    manager->scenario->SetDatabase(FrontEndDatabase());
    manager->scenario->SetStationLookup(&StationListLookup());
    return manager;
}

} // namespace

MPServices GameSessionServices()
{
    MPServices services;
    if (const GameDatabase* db = FrontEndDatabase()) {
        db->GetCheckBytes(services.checkBytes.data());
        services.language = db->GetLanguage();
    }
    services.version1 = (kVersionMajor << 16) | kVersionMinor;
    services.milliseconds = [] { return platform::Milliseconds(); };
    services.chosenScenario = [](ScenarioChoiceRecord& out) {
        const PlayerLog* log = GetPlayerLog();
        if (!log || log->scenarioFile.empty())
            return false;
        out.name = log->scenarioFile;
        out.seed = log->seed;
        out.check1 = log->check1;
        out.check2 = log->check2;
        return true;
    };
    services.scenarioEntitySide = [](int32_t hullId) -> int32_t {
        ScenarioManager* manager = FrontEndScenario();
        if (!manager || !manager->loaded)
            return 255;
        for (const ScenarioEntity* e : manager->scenario->drivable)
            if (static_cast<uint16_t>(e->hullId) == static_cast<uint16_t>(hullId))
                return e->alliance;
        return 255;
    };
    services.setGameTime = [](double seconds) {
        if (TimeManager* clock = GetTimeManager())
            clock->SetTotalTimeUnlessLocked(seconds);
    };
    return services;
}

bool ChooseSessionScenario(const std::string& fileName, int32_t seed)
{
    MPSession* session = GetSession();
    if (!session || !session->LocalIsHost() || !platform::IsBareName(fileName))
        return false;
    auto manager = NewManager(seed);
    if (!manager->LoadScenario(fileName.c_str()))
        return false;
    uint8_t check1 = kNoCheck1, check2 = kNoCheck2;
    ComputeScenarioCheck(ScenarioFilePath(fileName.c_str()), &check1, &check2);
    const ScenarioManager* before = FrontEndScenario();
    const bool changed = !before || before->fileName != manager->fileName || before->seed != seed;
    if (PlayerLog* log = GetPlayerLog())
        log->SetScenario(fileName, seed, check1, check2);
    SetFrontEndScenario(std::move(manager));
    // Boats claimed in another mission mean nothing in this one.
    if (changed)
        session->SendGameRoomRequest(3, 0);
    session->SendScenarioChoice(fileName, check1, check2, seed, 0);
    return true;
}

bool TakeScenarioChoice(const ScenarioChoiceRecord& choice)
{
    DestroyFrontEndScenario();
    const char* folder = nullptr;
    bool found = platform::IsBareName(choice.name) && ScenarioMatchesCheck(choice.name.c_str(), choice.check1, choice.check2);
    if (!found && platform::IsBareName(choice.name)) {
        uint8_t a = 0, b = 0;
        ComputeScenarioCheck(ScenarioFilePath(choice.name.c_str(), kIncomingFolder), &a, &b);
        if (a == choice.check1 && b == choice.check2) {
            DebugPrint("YO HOST!  FOUND THE SCENARIO in incoming!!\n");
            folder = kIncomingFolder;
            found = true;
        }
    }
    auto manager = NewManager(choice.seed);
    if (found && manager->LoadScenario(choice.name.c_str(), folder)) {
        manager->playerEntity = -1;
        SetFrontEndScenario(std::move(manager));
        return true;
    }
    // The host's name is a peer's text: an argument of the checked format, never a format.
    char text[512];
    if (!FormatText(text, sizeof text, 1555, "s", platform::PrintableName(choice.name).c_str()))
        text[0] = '\0';
    std::string message = text;
    if (const char* more = GetText(1557))
        message += more;
    ShowMultiplayerBox(1555, message);
    return false;
}

bool ClaimSessionHull(int32_t hullId)
{
    MPSession* session = GetSession();
    ScenarioManager* manager = FrontEndScenario();
    if (!session || !manager || !manager->loaded || manager->SelectPlayerEntity(hullId) < 0)
        return false;
    const ScenarioEntity* boat = manager->GetEntityToControl();
    const int32_t word = static_cast<int32_t>((static_cast<uint32_t>(boat->hullId & 0xFFFF) << 16) |
                                              (static_cast<uint32_t>(boat->entityRecord) & 0xFFFF));
    session->SendGameRoomRequest(1, word);
    return true;
}

int32_t ChosenSessionHull()
{
    ScenarioManager* manager = FrontEndScenario();
    const ScenarioEntity* boat = manager && manager->loaded ? manager->GetEntityToControl() : nullptr;
    return boat ? boat->hullId : 0;
}

bool SessionScenarioLoaded()
{
    const ScenarioManager* manager = FrontEndScenario();
    return manager && manager->loaded;
}
