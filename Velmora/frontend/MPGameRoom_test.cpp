// The game room's rules: the buttons for host and client in each state of claim and readiness,
// the player rows against the sample database, and the chat lines.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>

#include "Velmora/db/GameDatabase.h"
#include "Velmora/frontend/MPGameRoom.h"
#include "Velmora/shell/TextCatalog.h"
#include "Velmora/shell/TextLookup.h"
#include "platform/Paths.h"

namespace {

// Each case is a view of the room and the six button states wanted for it. Play is wanted in one
// row alone: a host with a loaded scenario and all players ready.
TEST(MPGameRoom, ButtonsFollowClaimAndReadiness)
{
    auto player = [](int32_t hullId, bool ready) {
        MPPlayer p;
        p.id = 2;
        // The hull id goes in the high half and an entity record number in the low half: hull 2
        // with record 101 is 131173.
        p.hullWord = (hullId << 16) | 101;
        p.flags = ready ? MPPlayer::kReady : 0;
        return p;
    };
    // The cases that choose a hull choose hull 2, so claimed matches it, other (hull 3) does not,
    // and none stands for a player without a claim.
    const MPPlayer claimed = player(2, false), claimedReady = player(2, true), other = player(3, false),
                   none = player(0, false);
    const struct {
        const char* name;
        // The values are hosting, the local player, scenario loaded, the chosen hull and all
        // players ready. A ready client keeps its Ready button while the others go off, so it can
        // still take its readiness back.
        GameRoomView view;
        GameRoomButtons want; // mission, options, play, ready, brief, loadout
    } cases[] = {
        {"client, no scenario", {false, &claimed, false, 2, false}, {false, true, false, false, false, false}},
        {"client, claimed", {false, &claimed, true, 2, false}, {true, true, false, true, true, true}},
        {"client, claimed and ready", {false, &claimedReady, true, 2, true}, {false, false, false, true, false, false}},
        {"client, another hull", {false, &other, true, 2, false}, {true, true, false, false, false, false}},
        {"client, nothing claimed", {false, &none, true, 0, false}, {true, true, false, false, false, false}},
        {"client, not yet in the list", {false, nullptr, true, 2, false}, {true, false, false, false, false, false}},
        {"host alone, ready", {true, &claimedReady, true, 2, false}, {true, true, false, false, true, true}},
        {"host, all ready", {true, &claimedReady, true, 2, true}, {true, true, true, false, true, true}},
        {"host, no scenario", {true, &claimed, false, 2, true}, {true, true, false, false, false, false}},
    };
    for (const auto& c : cases) {
        const GameRoomButtons b = UpdateGameRoomButtons(c.view);
        EXPECT_EQ(b.mission, c.want.mission) << c.name;
        EXPECT_EQ(b.options, c.want.options) << c.name;
        EXPECT_EQ(b.play, c.want.play) << c.name;
        EXPECT_EQ(b.ready, c.want.ready) << c.name;
        EXPECT_EQ(b.brief, c.want.brief) << c.name;
        EXPECT_EQ(b.loadout, c.want.loadout) << c.name;
    }
}

// Checks the row text against real records: the name, column mark 1, then the boat through text
// 1350.
TEST(MPGameRoom, RowsNameTheClaimedHull)
{
    GameDatabase db;
    ASSERT_TRUE(db.Load(platform::JoinPath(VELMORA_BINARY_DIR, "sample").c_str()));
    std::vector<uint8_t> catalog;
    // Text 1350 takes two strings, the boat's name and its class, as in "Haldor (SSX9)".
    ASSERT_TRUE(CompileTextCatalog("1350 \"%s (%s)\"\n", catalog, nullptr));
    std::ofstream("RoomTexts.cat", std::ios::binary)
        .write(reinterpret_cast<const char*>(catalog.data()), static_cast<std::streamsize>(catalog.size()));
    // Any library already loaded is released first, so the rows use this catalog. The file written
    // is RoomTexts.cat while the name asked for ends in .dll, so the loader is expected to find
    // the catalog by its base name.
    FreeTextLibrary();
    ASSERT_TRUE(LoadTextLibrary("RoomTexts.dll"));
    const struct {
        int32_t hullWord;
        const char* row;
    } cases[] = {
        {(1 << 16) | 100, "Alda\1Haldor (SSX9)"},
        {(2 << 16) | 101, "Alda\1Sable (SSX9)"},
        {0, "Alda\1"},
        {(1 << 16) | 0xFFFF, "Alda\1?"},        // no such entity record
        {static_cast<int32_t>(0xFFFF0064u), "Alda\1Haldor (SSX9)"}, // only the low half names the record
    };
    for (const auto& c : cases) {
        MPPlayer p;
        p.name = "Alda";
        p.hullWord = c.hullWord;
        EXPECT_EQ(GameRoomRowText(p, &db), c.row) << c.hullWord;
    }
    MPPlayer p;
    p.name = "Alda";
    p.hullWord = (1 << 16) | 100;
    // A missing database gives the same question mark as a missing record.
    EXPECT_EQ(GameRoomRowText(p, nullptr), "Alda\1?");
    FreeTextLibrary();
}

// A "%s" in a chat line must come out unchanged, since the text is data and not a format. A sender
// who is not in the list, here 7, leaves the line without a name in front.
TEST(MPGameRoom, ChatLinesNameTheirSender)
{
    MPPlayerList players;
    players.push_back(std::make_unique<MPPlayer>());
    players.back()->id = 1;
    players.back()->name = "Alda";
    EXPECT_EQ(ChatLineText(players, 1, "hello %s"), "Alda : hello %s");
    EXPECT_EQ(ChatLineText(players, 7, "who?"), "who?");
}

} // namespace
