// Test support for the container and the router: a screen with the task bar's art served, the
// texts they use, an own ship and a clock, and a session fake.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Pravel/TestScreen.h"
#include "Velmora/command/ControllerTable.h"
#include "Velmora/command/GameContainer.h"
#include "Velmora/command/StationRouter.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/TextCatalog.h"
#include "Velmora/shell/TextLookup.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/TimeManager.h"
#include "simshared/EngineServices.h"
#include "stations/GameObjects.h"

// Stands in for the player's ship: each engine call does nothing and RequestLaunch answers 0. The
// tests steer the container through the inherited fields instead, writing Course, Depth or
// DamagePercent directly.
struct TestOwnShip : OwnShipInterface {
    void ApplyDamage(double, int32_t, bool, int32_t) override {}
    void DamageRandomMast() override {}
    void DamageRandomSensor() override {}
    void AgroundEffect(int32_t, int32_t) override {}
    void SelectTowedArray(int32_t) override {}
    void SetCavitating(bool) override {}
    int32_t RequestLaunch(int32_t, int32_t, double, int32_t, int32_t) override { return 0; }
    void CancelLaunch(int32_t) override {}
    void SendEffect(int32_t, double, double, double, double, int32_t, int32_t, int32_t) override {}
};

// Answers the container from plain fields that a test may change at any moment, and keeps the
// codes of requests, states and boxes in the order they came, so a test can compare whole lists.
struct TestSession : ContainerSession {
    bool IsHost() const override { return host; }
    int32_t LocalPlayerId() const override { return local; }
    // The pointer leads into the string held in players, so it lasts only while that entry stays
    // unchanged. An id that is not listed, such as 7, gives null.
    const char* PlayerName(int32_t id) const override
    {
        for (const auto& [pid, name] : players)
            if (pid == id)
                return name.c_str();
        return nullptr;
    }
    void GameRoomRequest(int32_t request, int32_t) override { requests.push_back(request); }
    bool AllPlayersMarked() const override { return marked; }
    void ClearMarks() override {}
    void SendGameState(int32_t state) override { states.push_back(state); }
    void SendGameClock(double) override {}
    void SendChat(int32_t, const char*) override {}
    void ShowBox(int32_t textId, const char*) override { boxes.push_back(textId); }
    bool host = true, marked = false;
    int32_t local = 1;
    std::vector<std::pair<int32_t, std::string>> players{{1, "Ana"}, {2, "Bo"}};
    std::vector<int32_t> requests, states, boxes;
};

// Counts the mission's unloads.
struct UnloadCounter : ShellServices {
    void UnloadMission() override { ++unloads; }
    int unloads = 0;
};

class ContainerScreen : public TestScreen {
protected:
    // The art must be served and the texts, time manager, entity table and own ship must be in
    // place before a test calls Make, because the container is built there.
    void SetUp() override
    {
        TestScreen::SetUp();
        TestFont();
        layer.Serve("TaskBar.bmp", [](TestLayer& l) { return l.CreateImage(800, 50, 16, kGxImageMemory, nullptr); });
        std::vector<uint8_t> catalog;
        ASSERT_TRUE(CompileTextCatalog("1273 \"PAUSED\"\n1415 \"Helm\"\n1424 \"Officer of the deck\"\n1097 \"Navigate\"\n"
                                       "1659 \"Host says: %s\"\n",
                                       catalog, nullptr));
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before LoadTextLibrary looks for the texts.
        std::ofstream("ContainerTexts.cat", std::ios::binary).write(reinterpret_cast<const char*>(catalog.data()), catalog.size());
        FreeTextLibrary();
        ASSERT_TRUE(LoadTextLibrary("ContainerTexts.dll"));
        ASSERT_TRUE(CreateTimeManager());
        CreateEntityTable();
        CacheOwnShip(&own);
    }
    // The container goes first, while the own ship, entity table and time manager still exist. A
    // test that deletes it earlier must set the pointer to null, or it would be deleted twice
    // here.
    void TearDown() override
    {
        delete container;
        container = nullptr;
        CacheOwnShip(nullptr);
        SetContainerSession(nullptr);
        SetRouterWorld(RouterWorld{});
        DestroyEntityTable();
        DestroyTimeManager();
        FreeTextLibrary();
        TestScreen::TearDown();
    }
    // Only the latest container is remembered for TearDown, so a test that needs a second one must
    // delete the first before it calls this again.
    GameContainer& Make(ControllerDefinition* d = nullptr)
    {
        container = new GameContainer(root, "GameContainer", 0, 0, 800, 600, 15, d);
        root->AddOverlay(container);
        return *container;
    }
    // The channel is handed out as const; the cast lets a test set the time of day directly
    // instead of running the clock.
    ClockChannel& Clock() { return *const_cast<ClockChannel*>(GameClockChannel()); }

    TestOwnShip own;
    GameContainer* container = nullptr;
};
