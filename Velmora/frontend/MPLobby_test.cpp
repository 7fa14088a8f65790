// The lobby's rules: host list lines, a host kept while it answers, the join checks for every
// way a host can differ from this machine, and the host window's validation.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Velmora/frontend/MPLobby.h"
#include "Velmora/shell/TextCatalog.h"
#include "Velmora/shell/TextLookup.h"

namespace {

// Checks the lobby's rules without windows or a network: hosts are built by hand, and the services
// a check or join would call are lambdas that record their use. The JoinChecks fixture writes and
// loads a small text catalogue, so expected messages can be compared whole. Its Chosen gives a
// host that matches this machine, and each case then changes what it is about. The join test
// compares a log of calls, which covers their order as well as any call that should not happen.
FoundHost Host(const char* name, int32_t players, int32_t maximum, bool password, int32_t latency)
{
    FoundHost h;
    h.address = "127.0.0.1";
    h.port = 27603;
    h.sessionName = name;
    h.players = players;
    h.maximum = maximum;
    h.passwordRequired = password;
    h.latencyMs = latency;
    return h;
}

TEST(MPLobby, HostListLines)
{
    // The bytes 1, 2 and 3 separate the four columns. An octal escape ends after three digits, so
    // "\00201/08" is byte 2 followed by "01/08". Player counts have two digits, and a maximum of 0
    // shows as "--".
    const struct {
        FoundHost host;
        const char* text;
    } cases[] = {
        {Host("Alda", 1, 8, false, 3), "Alda\1N\00201/08\0033"},
        {Host("Dock", 12, 0, true, 250), "Dock\1Y\00212/--\003250"},
        {Host("", 0, 0, false, 0), "\1N\00200/--\0030"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HostListItemText(c.host), c.text);
}

// A host is known by its address and port together, and its age counts from its latest answer.
TEST(MPLobby, AHostKeepsOneLineAndGoesWhenSilent)
{
    HostList list;
    list.Found(Host("Alda", 1, 8, false, 3), 1000);
    FoundHost other = Host("Brisk", 1, 4, false, 5);
    // Same address but another port, so this is a second host with its own line.
    other.port = 27604;
    list.Found(other, 1200);
    list.Found(Host("Alda", 2, 8, false, 4), 1400); // the same host answering again
    ASSERT_EQ(list.Hosts().size(), 2u);
    EXPECT_EQ(list.Hosts()[0].players, 2);
    EXPECT_EQ(list.Hosts()[0].timeStamp, 1400);
    // Brisk answered at 1200, and 2700 - 1200 is exactly the limit of 1500; a host goes only when
    // the age is greater, as at 2701.
    EXPECT_FALSE(list.Expire(2700, 1500)) << "heard 1,500 ms ago: still there";
    EXPECT_TRUE(list.Expire(2701, 1500));
    ASSERT_EQ(list.Hosts().size(), 1u);
    EXPECT_EQ(list.Hosts()[0].sessionName, "Alda");
    // Alda's second answer at 1400 counts, not the first at 1000: 2901 - 1400 = 1501.
    EXPECT_TRUE(list.Expire(2901, 1500));
    EXPECT_TRUE(list.Hosts().empty());
}

class JoinChecks : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<uint8_t> catalog;
        // Some texts begin with a space because the checks join them end to end; the expected
        // strings rely on it.
        ASSERT_TRUE(CompileTextCatalog("1442 \" Other language.\"\n1443 \" Database differs:\"\n1444 \"(nobody)\"\n"
                                       "1445 \" Join?\"\n1553 \"Missing %s.\"\n1554 \"Have %s.\"\n1557 \" Get it.\"\n"
                                       "1621 \"Pick a host.\"\n1666 \"Host %u %u, here %u %u.\"\n",
                                       catalog, nullptr));
        std::ofstream("LobbyTexts.cat", std::ios::binary)
            .write(reinterpret_cast<const char*>(catalog.data()), static_cast<std::streamsize>(catalog.size()));
        // Drops a library loaded earlier, so the texts come from the catalogue just written.
        FreeTextLibrary();
        ASSERT_TRUE(LoadTextLibrary("LobbyTexts.dll"));
        services.version1 = 65536;
        services.checkBytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        // Stands for the scenario loader. Duel.mp loads only with the checks 7 and 9 and has no
        // description, Told.mp loads with any checks and has one, and other names fail. Each name
        // asked for is recorded.
        services.loadScenario = [this](const std::string& file, uint8_t c1, uint8_t c2, std::string& description) {
            asked.push_back(file);
            if (file == "Duel.mp" && c1 == 7 && c2 == 9)
                return true;
            if (file == "Told.mp") {
                description = "A told story.";
                return true;
            }
            return false;
        };
    }
    void TearDown() override { FreeTextLibrary(); }

    // Version, check bytes and scenario checks agree with the fixture's services, so a difference
    // in the result comes from what the test changes afterwards.
    FoundHost Chosen(const char* scenario)
    {
        FoundHost h = Host("Alda", 2, 8, false, 3);
        h.info.version1 = 65536;
        h.info.check1 = 7;
        h.info.check2 = 9;
        h.info.scenario = scenario;
        h.info.checkBytes = services.checkBytes;
        h.info.playerCount = 2;
        h.info.names = {"Alda", "Brisk"};
        return h;
    }

    JoinCheckServices services;
    std::vector<std::string> asked;
};

// Each host differs from this machine in one respect, and the whole information text is compared.
TEST_F(JoinChecks, WhatTheInformationSays)
{
    const FoundHost same = Chosen("Duel.mp");
    FoundHost version = same;
    // Differing versions end the check early: the expected text has neither a scenario line nor
    // the question.
    version.info.version1 = 65537;
    version.info.version2 = 3;
    const FoundHost missing = Chosen("Gone.mp");
    const FoundHost told = Chosen("Told.mp");
    FoundHost language = same;
    language.info.language = 2;
    FoundHost database = same;
    // Flips one bit, so just one of the ten bytes differs and one file pattern is expected.
    database.info.checkBytes[6] ^= 0x40;
    FoundHost twoFiles = same;
    // Two bytes differ at once, so two file patterns are expected, each on its own line.
    twoFiles.info.checkBytes[0] ^= 1;
    twoFiles.info.checkBytes[3] ^= 1;
    FoundHost none = same;
    // With this value the scenario is not mentioned at all and only the question remains.
    none.info.check1 = kNoCheck1;
    // Ends in a scenario that would load, so only the path in front can make it count as missing.
    FoundHost escape = Chosen("../Scenario/Duel.mp");
    const struct {
        const char* name;
        const FoundHost* host;
        const char* info;
    } cases[] = {
        {"same", &same, "Have Duel.mp. Join?"},
        {"versions", &version, "Host 65537 3, here 65536 0."},
        {"missing", &missing, "Missing Gone.mp. Get it. Join?"},
        {"described", &told, "Have Told.mp.A told story."},
        {"language", &language, "Have Duel.mp. Other language. Join?"},
        {"check byte 6", &database, "Have Duel.mp. Database differs:\n*.ecd Join?"},
        {"bytes 3 and 0, in the list's order", &twoFiles, "Have Duel.mp. Database differs:\n*.ead\n*.eod Join?"},
        {"no scenario", &none, " Join?"},
        {"not a bare name", &escape, "Missing ../Scenario/Duel.mp. Get it. Join?"},
        {"nobody", nullptr, ""},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so names asked for in one do not carry over to the next.
        asked.clear();
        const JoinCheck check = CheckSelectedHost(c.host, services);
        EXPECT_EQ(check.info, c.info) << c.name;
        // No scenario is loaded in this test, so the information is to be replaced each time.
        EXPECT_FALSE(check.keepInfo) << c.name;
    }
    asked.clear();
    CheckSelectedHost(&escape, services);
    EXPECT_TRUE(asked.empty()) << "a peer's path is never looked up";
}

// When the host plays the scenario already loaded here, the shown information stays and the loader
// is not called.
TEST_F(JoinChecks, TheLoadedScenarioKeepsTheInformationAndNamesFillTheList)
{
    services.loadedScenario = "Duel.mp";
    FoundHost h = Chosen("Duel.mp");
    h.info.names = {"Alda", "", "Brisk", "Corvo"};
    // The count covers the first three entries, "Alda", "" and "Brisk"; the empty one is dropped
    // and "Corvo" lies beyond the count.
    h.info.playerCount = 3;
    const JoinCheck check = CheckSelectedHost(&h, services);
    EXPECT_TRUE(check.keepInfo);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(check.names, (std::vector<std::string>{"Alda", "Brisk"})) << "up to the count, empty ones left out";
    // Without names the list gets the single line of text 1444.
    h.info.names.clear();
    EXPECT_EQ(CheckSelectedHost(&h, services).names, std::vector<std::string>{"(nobody)"});
}

// Covers each way a join can end. A version difference or a missing host must stop it before the
// password is asked for, and a cancelled dialog before anything is kept or connected.
TEST_F(JoinChecks, AJoinAsksWhatItMustAndStartsOnlyWhenItCan)
{
    const std::string kept = "kept one";
    const struct {
        const char* name;
        bool selected, password, versionsDiffer, typeOk, connects;
        JoinResult result;
        const char* events;
    } cases[] = {
        {"open host", true, false, false, true, true, JoinResult::kStarted, "connect ''"},
        {"password given", true, true, false, true, true, JoinResult::kStarted, "ask 'kept one', keep 'typed', connect 'typed'"},
        {"password dialog cancelled", true, true, false, false, true, JoinResult::kCancelled, "ask 'kept one'"},
        {"versions differ", true, true, true, true, true, JoinResult::kRefused, "box 1666 'Host 65537 0, here 65536 0.'"},
        {"no host", false, false, false, true, true, JoinResult::kRefused, "box 1621 'Pick a host.'"},
        {"connect fails", true, false, false, true, false, JoinResult::kFailed, "connect ''"},
    };
    for (const auto& c : cases) {
        std::string events;
        auto add = [&](const std::string& e) { events += (events.empty() ? "" : ", ") + e; };
        JoinServices js;
        js.version1 = 65536;
        // Logs the password offered, which must be the kept one, then replaces it even when the
        // dialog is cancelled.
        js.askPassword = [&](std::string& p) {
            add("ask '" + p + "'");
            p = "typed";
            return c.typeOk;
        };
        js.keepPassword = [&](const std::string& p) { add("keep '" + p + "'"); };
        js.showBox = [&](int32_t id, const std::string& t) { add("box " + std::to_string(id) + " '" + t + "'"); };
        js.connect = [&](const FoundHost&, std::string& p) {
            add("connect '" + p + "'");
            return c.connects;
        };
        FoundHost h = Chosen("Duel.mp");
        h.passwordRequired = c.password;
        if (c.versionsDiffer)
            h.info.version1 = 65537;
        // A null host stands for a list without a selection.
        EXPECT_EQ(ConnectToSelectedHost(c.selected ? &h : nullptr, kept, js), c.result) << c.name;
        // Comparing the whole log also fails on an extra call or a changed order.
        EXPECT_EQ(events, c.events) << c.name;
    }
}

// An empty title is reported before an empty password, so a host lacking both gets 1. A password
// that is not required may be empty or filled.
TEST(MPLobby, HostValidation)
{
    const struct {
        const char* title;
        bool required;
        const char* password;
        int32_t answer;
    } cases[] = {
        {"Harbour", false, "", 0}, {"Harbour", true, "sesame", 0}, {"", false, "", 1},
        {"", true, "", 1},         {"Harbour", true, "", 2},       {"Harbour", false, "unused", 0},
    };
    for (const auto& c : cases) {
        std::string title = c.title, password = c.password;
        EXPECT_EQ(ValidateHostLobby(title, c.required, password), c.answer) << c.title << "/" << c.password;
    }
    // The title is cut in place from 40 characters to 23, while a password of 29, the longest
    // accepted, passes unchanged.
    std::string title(40, 't'), password(29, 'p');
    EXPECT_EQ(ValidateHostLobby(title, true, password), 0);
    EXPECT_EQ(title.size(), 23u);
    EXPECT_EQ(password.size(), 29u);
    // At 30 characters the password is refused whether or not it is required, and the string keeps
    // its length.
    for (bool required : {true, false}) {
        std::string longer(30, 'p');
        EXPECT_EQ(ValidateHostLobby(title, required, longer), 3) << "refused, not cut";
        EXPECT_EQ(longer.size(), 30u);
    }
}

} // namespace
