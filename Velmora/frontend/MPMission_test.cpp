// A session's mission before it starts: the client finding the host's choice (in its scenario
// folder, in "incoming", or not at all), the host choosing a mission and the players claiming its
// boats, against Duel of the sample install.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Pravel/ComboBox.h"
#include "Pravel/ListBox.h"
#include "Pravel/TestScreen.h"
#include "Velmora/command/ControllerTable.h"
#include "Velmora/db/GameDatabase.h"
#include "Velmora/frontend/FrontEndScreens.h"
#include "Velmora/frontend/MPMission.h"
#include "Velmora/frontend/MissionSelectionScreen.h"
#include "Velmora/frontend/MultiplayerScreen.h"
#include "Velmora/goals/MissionGoals.h"
#include "Velmora/goals/ScoreManager.h"
#include "Velmora/multiplayer/LoopbackTransport.h"
#include "Velmora/multiplayer/MPMsgQ.h"
#include "Velmora/multiplayer/MessagePump.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/shell/TextCatalog.h"
#include "Velmora/shell/TextLookup.h"
#include "Velmora/simclient/GameScenario.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;

namespace {

// A session hosted by Alda (id 1) on a recording transport, Brisk (id 2) joined.
void HostAsAlda(LoopbackTransport& t, MPMsgQ& q, std::unique_ptr<MPSession>& session)
{
    // Equal local and host ids make this machine the host. The functions under test take no
    // session argument, so SetSession has to make this one current.
    t.hosting = true;
    t.localId = t.hostId = 1;
    session = std::make_unique<MPSession>(t, GameSessionServices(), 8, "Alda");
    SetSession(session.get());
    for (auto [id, name] : {std::pair<int32_t, const char*>{1, "Alda"}, {2, "Brisk"}}) {
        // Each player is pumped on its own, so Alda is handled before Brisk is posted.
        q.PostPlayerAdded(id, name);
        PumpSession(*session, q);
    }
}

class MPMissionTest : public ::testing::Test {
protected:
    // Builds a scenario folder of the test's own together with the database, the station lists,
    // two texts and a recorder for boxes. TearDown has to undo each of these, because they are set
    // in state that outlives the fixture.
    void SetUp() override
    {
        ASSERT_TRUE(db.Load(platform::JoinPath(VELMORA_BINARY_DIR, "sample").c_str()));
        SetFrontEndDatabase(&db);
        // Only a class with a station list can be driven.
        ASSERT_TRUE(LoadStationLists(platform::JoinPath(VELMORA_BINARY_DIR, "sample"), &db));
        std::vector<uint8_t> catalog;
        ASSERT_TRUE(CompileTextCatalog("1555 \"Missing %s.\"\n1557 \" Put it in incoming.\"\n", catalog, nullptr));
        // The stream is a temporary that closes at the end of the statement, so the catalog is
        // complete on disk before LoadTextLibrary looks for it.
        std::ofstream("MPMissionTexts.cat", std::ios::binary)
            .write(reinterpret_cast<const char*>(catalog.data()), static_cast<std::streamsize>(catalog.size()));
        FreeTextLibrary();
        // The declared format \"s\" matches the single %s of text 1555 and the one string
        // TakeScenarioChoice passes to FormatText.
        DeclareTextFormat(1555, "s");
        ASSERT_TRUE(LoadTextLibrary("MPMissionTexts.dll"));
        // The handler captures the fixture, which is why TearDown takes it away again.
        SetMultiplayerBoxHandler([this](int32_t id, const std::string& text) { boxes.emplace_back(id, text); });
        base = fs::current_path() / "mpmission-scenarios";
        // Files left by a run that broke off would change what is found, so the folder starts
        // empty.
        fs::remove_all(base);
        fs::create_directories(base / "Scenario");
        fs::create_directories(base / "incoming");
        saved = GetInstallFolders();
        MutableInstallFolders().scenario = base.string();
        duel = platform::JoinPath(platform::JoinPath(VELMORA_BINARY_DIR, "sample"), "scenario/Duel.mp");
        // Taken from the sample's own file. A copy has the same bytes and so the same check
        // values, whatever it is called, which lets the tests rename Duel freely.
        ASSERT_TRUE(ComputeScenarioCheck(duel, &check1, &check2));
    }
    void TearDown() override
    {
        // The scenario holds the fixture's database and goes before it is unset; the session is
        // unset before the member that owns it is destroyed.
        DestroyFrontEndScenario();
        SetSession(nullptr);
        SetMultiplayerBoxHandler(nullptr);
        SetFrontEndDatabase(nullptr);
        FreeControllerDefinitions();
        MutableInstallFolders() = saved;
        FreeTextLibrary();
        fs::remove_all(base);
    }
    void Host()
    {
        HostAsAlda(t, q, session);
        ASSERT_EQ(session->Players().size(), 2u);
        // What the two joins sent is forgotten, so a test counts its own sends alone.
        t.calls.clear();
    }
    // The scenario choices the transport was asked to send.
    std::vector<ScenarioChoiceRecord> SentChoices() const
    {
        std::vector<ScenarioChoiceRecord> out;
        // Each send is tried as a scenario choice, and those that do not decode as one are
        // skipped; other messages may therefore lie between the choices.
        for (const auto& call : t.Sends()) {
            ScenarioChoiceRecord c;
            if (DecodeScenarioChoice(call.bytes.data(), call.bytes.size(), c, nullptr))
                out.push_back(c);
        }
        return out;
    }

    GameDatabase db;
    InstallFolders saved;
    fs::path base;
    std::string duel;
    uint8_t check1 = 0, check2 = 0;
    std::vector<std::pair<int32_t, std::string>> boxes;
    LoopbackTransport t;
    MPMsgQ q;
    // Declared after the transport it was built on, so it is destroyed first.
    std::unique_ptr<MPSession> session;
};

TEST_F(MPMissionTest, AClientFindsTheHostsChoiceByItsCheckValues)
{
    // Stray.mp lies in \"incoming\" alone and Duel.mp in the scenario folder alone, so the folder
    // recorded by the loaded scenario shows which search found it.
    fs::copy_file(duel, base / "incoming" / "Stray.mp");
    fs::copy_file(duel, base / "Scenario" / "Duel.mp");
    // Another mission under the host's name: the check values tell them apart.
    std::ofstream(base / "Scenario" / "Other.mp") << "VERSION 2\nOWNALLIANCE 0\n";
    // The seed 41 differs from the 3 of the scenario put in before each case. Adding 1 to a check
    // value and casting to a byte wraps 255 to 0, which still differs. The name \"%s%n.mp\" must
    // come out in the box letter for letter, as an argument of the text.
    const struct {
        const char* name;
        ScenarioChoiceRecord choice;
        bool found;
        const char* folder;
        const char* box; // the text shown when not found
    } cases[] = {
        {"in the scenario folder", {check1, check2, 41, "Duel.mp"}, true, "", nullptr},
        {"only in incoming", {check1, check2, 41, "Stray.mp"}, true, "incoming", nullptr},
        {"another mission of that name", {check1, check2, 41, "Other.mp"}, false, "", "Missing Other.mp. Put it in incoming."},
        {"other check values", {static_cast<uint8_t>(check1 + 1), check2, 41, "Duel.mp"}, false, "", "Missing Duel.mp. Put it in incoming."},
        {"not on this machine", {check1, check2, 41, "Gone.mp"}, false, "", "Missing Gone.mp. Put it in incoming."},
        {"outside the folder", {check1, check2, 41, "../Scenario/Duel.mp"}, false, "", "Missing ../Scenario/Duel.mp. Put it in incoming."},
        {"a format in the name", {check1, check2, 41, "%s%n.mp"}, false, "", "Missing %s%n.mp. Put it in incoming."},
    };
    for (const auto& c : cases) {
        boxes.clear();
        // Without an earlier scenario, finding none after a failed choice would prove nothing.
        SetFrontEndScenario(std::make_unique<ScenarioManager>(3)); // an earlier choice goes
        EXPECT_EQ(TakeScenarioChoice(c.choice), c.found) << c.name;
        if (c.found) {
            ASSERT_TRUE(SessionScenarioLoaded()) << c.name;
            EXPECT_EQ(FrontEndScenario()->seed, 41) << c.name;
            EXPECT_EQ(FrontEndScenario()->folderName, c.folder) << c.name;
            EXPECT_EQ(ChosenSessionHull(), 0) << c.name << ": no boat is chosen yet";
            EXPECT_TRUE(boxes.empty()) << c.name;
        } else {
            EXPECT_EQ(FrontEndScenario(), nullptr) << c.name;
            ASSERT_EQ(boxes.size(), 1u) << c.name;
            EXPECT_EQ(boxes[0].first, 1555) << c.name;
            // The whole text is compared: 1555 with the name filled in, followed directly by 1557,
            // whose leading blank parts the two sentences.
            EXPECT_EQ(boxes[0].second, c.box) << c.name;
        }
    }
}

TEST_F(MPMissionTest, TheHostsChoiceGoesToThePlayersAndTheirClaimsFollowIt)
{
    fs::copy_file(duel, base / "Scenario" / "Duel.mp");
    // The file is already in place, so the missing session is the reason for the refusal.
    EXPECT_FALSE(ChooseSessionScenario("Duel.mp", 77)) << "no session";
    Host();
    EXPECT_FALSE(ChooseSessionScenario("Gone.mp", 77));
    // This path leads to a file that exists; it is refused because it is not a bare name. Neither
    // refusal may send the players anything.
    EXPECT_FALSE(ChooseSessionScenario("../Scenario/Duel.mp", 77));
    EXPECT_TRUE(SentChoices().empty());

    ASSERT_TRUE(ChooseSessionScenario("Duel.mp", 77));
    ASSERT_EQ(SentChoices().size(), 1u);
    // Copied, since SentChoices returns a new vector that is gone at the end of the statement.
    const ScenarioChoiceRecord sent = SentChoices()[0];
    EXPECT_EQ(sent.name, "Duel.mp");
    EXPECT_EQ(sent.seed, 77);
    EXPECT_EQ(sent.check1, check1);
    EXPECT_EQ(sent.check2, check2);

    // The host drives Haldor (hull 1, record 100); Brisk claims Sable (hull 2, record 101) as its
    // request reaches the host; a boat nobody may drive is no claim.
    EXPECT_FALSE(ClaimSessionHull(130));
    // A claim that fails sends no request, so the host's own hull word is still 0.
    EXPECT_EQ(session->LocalPlayer()->hullWord, 0);
    ASSERT_TRUE(ClaimSessionHull(1));
    EXPECT_EQ(ChosenSessionHull(), 1);
    // Hands the host Brisk's request directly: code 1, from player 2, with the word for hull 2 and
    // record 101. The side that follows comes from scenarioEntitySide, which looks up hull 2 in
    // the chosen mission.
    session->HandleGameRoomRequest(1, 2, (2 << 16) | 101);
    const MPPlayer* host = session->FindPlayer(1);
    const MPPlayer* brisk = session->FindPlayer(2);
    // ClaimSessionHull(1) was given the hull alone; the record number 100 in the low half comes
    // from the loaded boat.
    EXPECT_EQ(host->hullWord, (1 << 16) | 100);
    EXPECT_EQ(host->side, 0);
    EXPECT_EQ(brisk->hullWord, (2 << 16) | 101);
    EXPECT_EQ(brisk->side, 0) << "the side of the chosen mission's boat";

    // Choosing again with another seed is another mission: every claim goes.
    t.calls.clear();
    // The file is the same and the seed goes from 77 to 78, so ChooseSessionScenario sends request
    // 3. The two player pointers taken earlier are read again: the claims are cleared in the
    // players themselves.
    ASSERT_TRUE(ChooseSessionScenario("Duel.mp", 78));
    EXPECT_EQ(host->hullWord, 0);
    EXPECT_EQ(brisk->hullWord, 0);
    // 255 is the value scenarioEntitySide gives for no side.
    EXPECT_EQ(brisk->side, 255);
    EXPECT_EQ(SentChoices().size(), 1u);
    // The new manager replaces the one in which Haldor was selected, so the host has to claim
    // again.
    EXPECT_EQ(ChosenSessionHull(), 0);
}

TEST_F(MPMissionTest, OnlyTheHostChooses)
{
    fs::copy_file(duel, base / "Scenario" / "Duel.mp");
    // Local id 2 against host id 1 makes this machine a client. The mission is there to load, so
    // the refusal rests on the role.
    t.hosting = false;
    t.localId = 2;
    t.hostId = 1;
    session = std::make_unique<MPSession>(t, GameSessionServices(), 8, "Brisk");
    SetSession(session.get());
    EXPECT_FALSE(ChooseSessionScenario("Duel.mp", 77));
    EXPECT_EQ(FrontEndScenario(), nullptr);
    EXPECT_FALSE(StartSessionMission()) << "nothing loaded";
}

// The host's word that a goal fired (record 217) fires it in the client's mission too: Duel's
// "Brenn found" counts as achieved in Brisk's score, with the host's value at the host's time.
TEST_F(MPMissionTest, AGoalTheHostReportsFiredFiresOnTheClient)
{
    // This manager is not handed to the front end: the goals are started directly on its scenario,
    // and no session choice is needed.
    ScenarioManager manager{5};
    ASSERT_TRUE(manager.scenario->Load(duel.c_str(), false));
    StartMissionGoals(*manager.scenario, &db, 2, 7);
    t.localId = 2;
    t.hostId = 1;
    session = std::make_unique<MPSession>(t, GameSessionServices(), 8, "Brisk");
    const RecordBytes fired = EncodeGoalFired({1, 130, 42.5});
    // Posted as coming from player 1, the host. Pumping decodes the record and passes it to
    // triggerGoal, which GameSessionServices sets to FireReportedGoal.
    q.PostRecord(1, fired.data(), fired.size());
    PumpSession(*session, q);
    ASSERT_NE(GetScoreManager(), nullptr);
    ASSERT_EQ(GetScoreManager()->GoalResults().size(), 1u);
    const GoalResult& row = GetScoreManager()->GoalResults()[0];
    EXPECT_TRUE(row.achieved);
    // 130 and 42.5 are the values encoded in the record, so the row shows what the host reported
    // and not a value or time worked out here.
    EXPECT_EQ(row.credited, 130);
    EXPECT_EQ(row.fireTime, 42.5);
    // The goals run on the local manager's scenario and are stopped before it goes out of scope.
    StopMissionGoals();
}

// The selection on a client: Brisk (id 2) joined Alda's session, whose choice is Duel; Alda drives
// its first boat.
class ClientSelection : public TestScreen {
protected:
    void SetUp() override
    {
        // The base sets up first and tears down last, as the selection hangs in its root window.
        TestScreen::SetUp();
        TestFont();
        ASSERT_TRUE(db.Load(platform::JoinPath(VELMORA_BINARY_DIR, "sample").c_str()));
        SetFrontEndDatabase(&db);
        ASSERT_TRUE(LoadStationLists(platform::JoinPath(VELMORA_BINARY_DIR, "sample"), &db));
        base = fs::current_path() / "client-selection";
        fs::remove_all(base);
        fs::create_directories(base / "Scenario");
        saved = GetInstallFolders();
        MutableInstallFolders().scenario = base.string();
        const std::string duel = platform::JoinPath(platform::JoinPath(VELMORA_BINARY_DIR, "sample"), "scenario/Duel.mp");
        fs::copy_file(duel, base / "Scenario" / "Duel.mp");
        // A mission of the folder the host did not choose: never listed on the client.
        fs::copy_file(duel, base / "Scenario" / "Other.mp");
        uint8_t check1 = 0, check2 = 0;
        ASSERT_TRUE(ComputeScenarioCheck(duel, &check1, &check2));
        t.hosting = false;
        t.localId = 2;
        t.hostId = 1;
        session = std::make_unique<MPSession>(t, GameSessionServices(), 8, "Brisk");
        SetSession(session.get());
        // The choice goes through the client's own path, so the scenario the selection finds is
        // loaded with seed 41 and has no boat chosen.
        ASSERT_TRUE(TakeScenarioChoice({check1, check2, 41, "Duel.mp"}));
        SendPlayers((1 << 16) | 100);
        ASSERT_EQ(session->Players().size(), 2u);
        t.calls.clear();
    }
    void TearDown() override
    {
        // The screen goes before the scenario, session and database it works with. A test that
        // stopped before making one leaves the pointer null, which delete allows.
        delete selection;
        DestroyFrontEndScenario();
        SetSession(nullptr);
        SetFrontEndDatabase(nullptr);
        FreeControllerDefinitions();
        MutableInstallFolders() = saved;
        fs::remove_all(base);
        TestScreen::TearDown();
    }
    // The host's player list, Alda and Brisk holding those hull words.
    void SendPlayers(int32_t aldasHull, int32_t brisksHull = 0)
    {
        PlayerDataRecord r;
        // Each call sends the complete list, so leaving out Brisk's word sets it to 0 and drops
        // his claim.
        r.players = {{1, 5, 0, 0, aldasHull, "Alda"}, {2, 0, 1, 255, brisksHull, "Brisk"}};
        const auto bytes = EncodePlayerData(r);
        q.PostRecord(1, bytes.data(), bytes.size());
        PumpSession(*session, q);
    }
    std::vector<GameRoomRequestRecord> SentRequests() const
    {
        std::vector<GameRoomRequestRecord> out;
        for (const auto& call : t.Sends()) {
            GameRoomRequestRecord r;
            if (DecodeGameRoomRequest(call.bytes.data(), call.bytes.size(), r, nullptr))
                out.push_back(r);
        }
        return out;
    }
    std::string DrivableText(int32_t index) const
    {
        // With no list or no item the text is empty, and a check for an absent mark passes on it;
        // the checks for Alda's name do not.
        const char* text = selection->drivables->list ? selection->drivables->list->ItemText(index) : nullptr;
        return text ? text : "";
    }

    GameDatabase db;
    InstallFolders saved;
    fs::path base;
    LoopbackTransport t;
    MPMsgQ q;
    std::unique_ptr<MPSession> session;
    MissionSelectionScreen* selection = nullptr;
};

TEST_F(ClientSelection, ListsTheHostsChoiceAloneAndKeepsAnotherPlayersBoat)
{
    selection = new MissionSelectionScreen(root, 800, 600);
    root->AddChild(selection);
    selection->Show();
    ASSERT_EQ(selection->scenarioList->GetItemCount(), 1);
    EXPECT_EQ(selection->scenarioFiles.entries.at(0).fileName, "Duel.mp");
    // rfind with position 0 looks at the start alone, so this tests the prefix of the item.
    EXPECT_EQ(std::string(selection->scenarioList->ItemText(0)).rfind("2 - ", 0), 0u) << selection->scenarioList->ItemText(0);
    EXPECT_EQ(FrontEndScenario()->seed, 41) << "the host's seed: the choice is not loaded again";

    ASSERT_EQ(selection->drivables->GetItemCount(), 2);
    // A boat's item is numbered ("Controllable Sub #1"); a claim adds "  (PLAYER)".
    EXPECT_NE(DrivableText(0).find("(Alda)"), std::string::npos) << DrivableText(0);
    EXPECT_EQ(DrivableText(1).find("  ("), std::string::npos) << DrivableText(1);
    ASSERT_NE(selection->drivables->list, nullptr);
    // The second boat is selected first so that the refused pick shows: the index has to stay 1
    // after boat 0 is tried.
    selection->drivables->list->SelectItem(1);
    selection->drivables->list->SelectItem(0);
    EXPECT_EQ(selection->drivables->list->GetSelectedIndex(), 1) << "Alda's boat cannot be picked";

    // Brisk's OK claims the second boat, as request 1 with its hull word.
    selection->drivables->SelectItem(1);
    // SelectItem is not followed by a kItemChosen command here, so the one request counted below
    // comes from OK.
    SendWindowCommand(selection, MissionSelectionScreen::kOk, 0);
    const std::vector<GameRoomRequestRecord> sent = SentRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].code, 1);
    // Hull 2 over record 101 is 131072 + 101 = 131173.
    EXPECT_EQ(sent[0].argument, (2 << 16) | 101);

    // Alda lets her boat go and takes the second: the marks follow the list.
    SendPlayers((2 << 16) | 101);
    // The new list does not have to reach the screen by itself in this test; the marks are worked
    // out again from the players handed in.
    selection->MarkPlayerClaims(session->Players());
    EXPECT_EQ(DrivableText(0).find("  ("), std::string::npos) << DrivableText(0);
    EXPECT_NE(DrivableText(1).find("(Alda)"), std::string::npos) << DrivableText(1);
}

TEST_F(ClientSelection, TheSessionsSelectionStandsOnTheMultiplayerBackground)
{
    selection = new MissionSelectionScreen(root, 800, 600);
    root->AddChild(selection);
    // Cleared after the screen is built, so the bitmaps counted are those Show loads.
    layer.loads.clear();
    selection->Show();
    const auto loaded = [&](const char* name) { return std::find(layer.loads.begin(), layer.loads.end(), name) != layer.loads.end(); };
    EXPECT_TRUE(loaded("MissionsMP_BKG.bmp"));
    EXPECT_FALSE(loaded("Missions_BKG.bmp"));
    // Out of the session, the single missions' own.
    selection->Hide();
    SetSession(nullptr);
    layer.loads.clear();
    // The background follows the session at the time of Show, so the same screen has to be hidden
    // and shown again to change it.
    selection->Show();
    EXPECT_TRUE(loaded("Missions_BKG.bmp"));
    EXPECT_FALSE(loaded("MissionsMP_BKG.bmp"));
}

TEST_F(ClientSelection, ABoatOrClassPickedIsClaimedAtOnceAndCancelMendsAClaimThatDiffers)
{
    // Sable's class is open to the player here.
    ScenarioEntity* sable = FrontEndScenario()->scenario->drivable.at(1);
    ASSERT_NE(sable->player, nullptr);
    sable->player->choice = 1;
    selection = new MissionSelectionScreen(root, 800, 600);
    root->AddChild(selection);
    selection->Show();
    // As signed 16-bit values 0xFF9B is -101 and 0xFF9C, used below, is -100: the negative record
    // number marks a class that may still be chosen.
    const int32_t sableOpen = static_cast<int32_t>((2u << 16) | 0xFF9Bu); // record 101, class still open
    const int32_t other = selection->classes->FindItemByData(100, 0);
    ASSERT_GE(other, 0);
    const int32_t sableAs100 = static_cast<int32_t>((2u << 16) | 0xFF9Cu);

    using Requests = std::vector<std::pair<int32_t, int32_t>>;
    // Returns the requests as code and argument in the order sent and clears the transport, so
    // each check covers the steps since the one before.
    auto sent = [&] {
        Requests out;
        for (const GameRoomRequestRecord& r : SentRequests())
            out.emplace_back(r.code, r.argument);
        t.calls.clear();
        return out;
    };

    // Brisk has no boat yet and Alda's is shown first, not to be chosen: nothing is claimed, and
    // Cancel only releases.
    ASSERT_EQ(selection->drivables->GetSelectedIndex(), -1);
    t.calls.clear();
    // The command comes with no item selected, so there is no boat to claim.
    SendWindowCommand(selection, MissionSelectionScreen::kDrivables, ComboBox::kItemChosen);
    EXPECT_EQ(sent(), Requests{}) << "Alda's boat";
    SendWindowCommand(selection, MissionSelectionScreen::kCancel, 0);
    EXPECT_EQ(sent(), (Requests{{2, 0}}));

    // Picking Sable, then another class for it, claims each at once.
    selection->drivables->SelectItem(1);
    SendWindowCommand(selection, MissionSelectionScreen::kDrivables, ComboBox::kItemChosen);
    selection->classes->SelectItem(other);
    SendWindowCommand(selection, MissionSelectionScreen::kClasses, ComboBox::kItemChosen);
    // Both requests name hull 2. The second differs in the low half alone, -100 in place of -101,
    // which is how another class for the same boat is told.
    EXPECT_EQ(sent(), (Requests{{1, sableOpen}, {1, sableAs100}}));
    EXPECT_EQ(FrontEndScenario()->GetEntityToControl()->hullId, 2) << "the boat claimed is the one to drive";

    // Cancel against the claim the host holds for Brisk.
    const struct {
        const char* what;
        int32_t brisksClaim;
        int32_t chosen; // drivable index
        Requests sent;
    } cases[] = {
        {"the claim is the boat shown", sableAs100, 1, {}},
        {"no claim yet", 0, 1, {{2, 0}, {1, sableAs100}}},
        {"a claim of another class", sableOpen, 1, {{2, 0}, {1, sableAs100}}},
    };
    for (const auto& c : cases) {
        // Alda keeps the first boat throughout, so Brisk's claim is the part that varies between
        // the cases.
        SendPlayers((1 << 16) | 100, c.brisksClaim);
        selection->Show();
        // Show has just gone over the selection again, so the class picked for Sable is put back
        // into the item by hand.
        selection->drivables->SetItemData(1, sableAs100);
        selection->drivables->SelectItem(c.chosen);
        ASSERT_EQ(selection->drivables->GetSelectedIndex(), c.chosen) << c.what;
        t.calls.clear();
        SendWindowCommand(selection, MissionSelectionScreen::kCancel, 0);
        EXPECT_EQ(sent(), c.sent) << c.what;
    }
}

TEST_F(ClientSelection, OnTheHostAMissionOtherThanTheRecordsFreesEveryClaim)
{
    // The same folder on Alda's machine: she hosts Duel and Brisk holds its second boat.
    SetSession(nullptr);
    // Assigning the new session destroys the client's, which is why SetSession(nullptr) comes
    // before it.
    HostAsAlda(t, q, session);
    ASSERT_TRUE(ChooseSessionScenario("Duel.mp", 41));
    // Brisk's claim is made after the choice, so whatever clears it below is the change of
    // mission.
    session->HandleGameRoomRequest(1, 2, (2 << 16) | 101);
    ASSERT_EQ(session->FindPlayer(2)->hullWord, (2 << 16) | 101);

    selection = new MissionSelectionScreen(root, 800, 600);
    root->AddChild(selection);
    selection->Show();
    // The entry is looked up by its file name, so the test does not depend on the order of the
    // list.
    int32_t other = -1;
    for (size_t i = 0; i < selection->scenarioFiles.entries.size(); ++i)
        if (selection->scenarioFiles.entries[i].fileName == "Other.mp")
            other = static_cast<int32_t>(i);
    ASSERT_GE(other, 0) << "the host lists the folder's missions";
    // Selecting the entry is enough to free the claims; OK is not sent.
    selection->SelectScenario(other);
    EXPECT_EQ(session->FindPlayer(2)->hullWord, 0);
}

TEST(ClaimMarks, ABoatShowsWhoClaimedItAndOnlyTheClaimerMayPickIt)
{
    MPPlayerList players;
    auto add = [&](int32_t id, const char* name, int32_t word) {
        auto p = std::make_unique<MPPlayer>();
        p->id = id;
        p->name = name;
        p->hullWord = word;
        players.push_back(std::move(p));
        // The list owns its players through unique_ptr, so the pointers returned stay valid when
        // later additions make the vector grow.
        return players.back().get();
    };
    MPPlayer* alda = add(1, "Alda", (1 << 16) | 100);
    MPPlayer* brisk = add(2, "Brisk", static_cast<int32_t>((2u << 16) | 0xFF9Bu)); // class still open: -101
    add(3, "Corvo", 3 << 16);                                                     // hull without a value: no claim
    add(4, "Dace", 0);
    // The listed value and the claimed one differ in several rows to show which wins. With own
    // value -250 and Alda's word on hull 1 the mark is 100; Corvo's word 3 << 16 has a zero value,
    // so hull 3 keeps its own 102.
    const struct {
        const char* name;
        int32_t hullId, own;
        const MPPlayer* local;
        int32_t value;
        const char* claimer;
        bool selectable;
    } cases[] = {
        {"another's claim", 1, 100, brisk, 100, "Alda", false},
        {"the local claim", 1, 100, alda, 100, "Alda", true},
        {"a claim with an open class keeps its sign", 2, 101, alda, -101, "Brisk", false},
        {"the claim's class, not the listed one", 1, -250, nullptr, 100, "Alda", false},
        {"a hull word without a value", 3, 102, alda, 102, "", true},
        {"nobody's boat keeps its own value", 4, -103, alda, -103, "", true},
    };
    for (const auto& c : cases) {
        const ClaimMark m = MarkForDrivable(c.hullId, c.own, players, c.local);
        EXPECT_EQ(m.value, c.value) << c.name;
        EXPECT_EQ(m.name, c.claimer) << c.name;
        EXPECT_EQ(m.selectable, c.selectable) << c.name;
    }
    // The loop has nothing to go over, so the boat keeps its own value and may be picked even with
    // no local player.
    EXPECT_TRUE(MarkForDrivable(1, 5, {}, nullptr).selectable) << "no players";
}

} // namespace
