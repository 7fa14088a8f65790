// The debrief in a session: what it tells the player, by boxes that come from its timers, when
// players leave and the session ends, and that OK asks the host for the room and stops listening.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Pravel/TestScreen.h"
#include "Velmora/debrief/DebriefSession.h"
#include "Velmora/frontend/MultiplayerScreen.h"
#include "Velmora/multiplayer/LoopbackTransport.h"
#include "Velmora/multiplayer/MPSession.h"
#include "Velmora/shell/TextCatalog.h"
#include "Velmora/shell/TextLookup.h"

// Runs the link against a real session over a loopback transport, with a small window passing its
// timers on. Boxes are collected in a list instead of being shown, and Advance moves time on, so a
// test can tell what appears at once from what appears after the delay. The session is also
// installed as the current one, because the link compares its own pointer with that before it
// unregisters or sends. Each link lives on its test's stack and closes there, before TearDown
// deletes the window and the session.
class DebriefSessionTest : public TestScreen {
protected:
    // The debrief's stand-in: its timers reach the link.
    struct TimerWindow : BaseWindow {
        TimerWindow(BaseWindow* parent) : BaseWindow(parent, "DebriefScreen", 0, 0, 10, 10, 7) {}
        void WMTimer(TimerEvent*, uintptr_t userData) override
        {
            // The window exists before a test makes its link, so the pointer may still be null.
            if (link)
                link->OnTimer(userData);
        }
        DebriefSessionLink* link = nullptr;
    };

    void SetUp() override
    {
        TestScreen::SetUp();
        std::vector<uint8_t> catalog;
        // The placeholders must match what the link passes: one string for 1659 and one number for
        // 1669. The other two are shown as they stand.
        ASSERT_TRUE(CompileTextCatalog("1431 \"Connection lost.\"\n1432 \"The host ended it.\"\n1659 \"Left: %s\"\n"
                                       "1669 \"%d in the session.\"\n",
                                       catalog, nullptr));
        std::ofstream("DebriefSessionTexts.cat", std::ios::binary)
            .write(reinterpret_cast<const char*>(catalog.data()), static_cast<std::streamsize>(catalog.size()));
        FreeTextLibrary();
        ASSERT_TRUE(LoadTextLibrary("DebriefSessionTexts.dll"));
        SetMultiplayerBoxHandler([this](int32_t id, const std::string& text) { boxes.emplace_back(id, text); });
        // The local player is 2 and the host is 1, so the room request has to travel to another
        // machine.
        transport.localId = 2;
        transport.hostId = 1;
        MPServices services;
        services.milliseconds = [] { return int64_t{1000}; };
        services.version1 = 65536;
        session = std::make_unique<MPSession>(transport, services, 8, "Harbour");
        session->AddPlayer(1, "Alda", 5);
        session->SetLocalPlayer(session->AddPlayer(2, "Brisk", 0));
        session->Start();
        SetSession(session.get());
        window = new TimerWindow(root);
    }
    void TearDown() override
    {
        // The stand-in window goes with its test, before the session and the screen.
        delete window;
        window = nullptr;
        // The current session is cleared before the object is freed, so nobody can fetch a
        // dangling pointer.
        SetSession(nullptr);
        session.reset();
        // The handler captured this fixture, so it must be gone before the fixture is.
        SetMultiplayerBoxHandler(nullptr);
        TestScreen::TearDown();
        FreeTextLibrary();
    }
    std::vector<std::pair<int32_t, std::string>> TakeBoxes()
    {
        auto taken = std::move(boxes);
        // A moved-from vector has no promised content; clearing it makes the next take start
        // empty.
        boxes.clear();
        return taken;
    }

    LoopbackTransport transport;
    std::unique_ptr<MPSession> session;
    TimerWindow* window = nullptr;
    std::vector<std::pair<int32_t, std::string>> boxes;
};

namespace {

using Boxes = std::vector<std::pair<int32_t, std::string>>;

TEST_F(DebriefSessionTest, PlayersLeavingAndTheSessionsEndAreToldByTimersAndOnlyOnce)
{
    DebriefSessionLink link(window);
    window->link = &link;
    link.Open(*session);
    EXPECT_TRUE(TakeBoxes().empty()) << "never inside the opening";
    // 100 ms is the link's whole delay, so one step brings the box.
    Advance(100);
    EXPECT_EQ(TakeBoxes(), (Boxes{{1669, "2 in the session."}}));

    // Two leave within one timer's wait: the first name is told.
    session->RaiseNotify(kNotifyPlayerLeft, "Corvo");
    session->RaiseNotify(kNotifyPlayerLeft, "Dag");
    session->RaiseNotify(kNotifyPlayerLeft, "");
    EXPECT_TRUE(TakeBoxes().empty()) << "never inside the notification";
    Advance(100);
    EXPECT_EQ(TakeBoxes(), (Boxes{{1659, "Left: Corvo"}}));
    // A notice the link does not know is refused before its data is looked at, so null does no
    // harm here.
    EXPECT_FALSE(link.Notify(kNotifyChat, nullptr));

    const struct {
        int32_t state;
        Boxes told;
    } ends[] = {{2, {{1431, "Connection lost."}}}, {1, {{1432, "The host ended it."}}}, {7, {}}};
    // State 2 marks the end as told, yet state 1 still gets its box, because the mark is checked
    // only in Open. State 7 matches neither branch and shows nothing.
    for (const auto& end : ends) {
        session->RaiseNotify(kNotifySessionLost, &end.state);
        Advance(100);
        EXPECT_EQ(TakeBoxes(), end.told) << end.state;
    }
    // Shown again after the end was told: no count of players.
    link.Close();
    link.Open(*session);
    // Three times the delay, so a count that had been started would have appeared by now.
    Advance(300);
    EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(DebriefSessionTest, OkAsksTheHostForTheRoomAndTheDebriefHearsNoMore)
{
    DebriefSessionLink link(window);
    window->link = &link;
    link.Open(*session);
    // Whatever starting the session sent is dropped, leaving only what OK sends.
    transport.calls.clear();
    link.BackToRoom();
    EXPECT_FALSE(link.Open());
    const auto sends = transport.Sends();
    // Listing the players again is a local notice, so the request is the single message on the
    // wire.
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].to, PeerTransport::kToHost);
    GameRoomRequestRecord request;
    ASSERT_TRUE(DecodeGameRoomRequest(sends[0].bytes.data(), sends[0].bytes.size(), request, nullptr));
    EXPECT_EQ(request.code, 9);
    EXPECT_EQ(request.argument, 0);
    session->RaiseNotify(kNotifyPlayerLeft, "Corvo");
    Advance(300);
    EXPECT_TRUE(TakeBoxes().empty()) << "the count's timer stopped and no one listens";
}

} // namespace
