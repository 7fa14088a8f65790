// The session records' bytes: exact layouts, texts cut to their fields, and every decoder's
// refusal of bytes that do not hold what they claim.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Velmora/multiplayer/SessionRecords.h"

namespace {

// Checks the session records from both sides: encoders against exact bytes, decoders against
// damaged copies of good records. Most cases start from an encoder's output, change one thing and
// expect the decoder to refuse it, so a change of layout means changing the byte offsets used here
// as well. The last two tests play a client's clock frame by frame against the times a host sends,
// carrying one HostClock from call to call as a session would.
std::string Hex(const RecordBytes& b)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t c : b) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

// Rewrites the little-endian size field in the first two bytes; 384 is 0x0180 and becomes 80 01. A
// test that changes a record's length calls this so that the size check passes and the decoder
// gets as far as the damage under test.
void SetSize(RecordBytes& b, size_t size)
{
    b[0] = static_cast<uint8_t>(size & 0xFF);
    b[1] = static_cast<uint8_t>(size >> 8);
}

TEST(SessionRecords, FixedRecordsHaveTheirExactBytes)
{
    // In each string the first two bytes are the size and the third the type: 0800cd is 8 bytes of
    // type 205. Numbers run low byte first, so 0x10064 reads 64000100 and -2 reads feffffff. The
    // doubles of the time and goal records start at offsets 8 and 16.
    struct Case {
        const char* name;
        RecordBytes bytes;
        const char* hex;
    } cases[] = {
        {"game state", EncodeGameState(2), "0800cd0002000000"},
        {"request", EncodeGameRoomRequest({1, 3, 0x10064}), "1000cf00010000000300000064000100"},
        {"rules", EncodeGameRules({0x101, 0x3ff}), "0c00d30001010000ff030000"},
        {"time", EncodeTimeSync(2.5), "1000d400000000000000000000000440"},
        {"pause", EncodePauseState({-1, 0}), "1000d60000000000ffffffff00000000"},
        {"keep-alive", EncodeKeepAlive(), "1000d800000000000000000000000000"},
        {"goal", EncodeGoalFired({7, -2, 1.0}), "1800d9000000000007000000feffffff000000000000f03f"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(c.bytes), c.hex) << c.name;
}

TEST(SessionRecords, TextsAreCutToTheirFieldsAndArriveWhole)
{
    const std::string name59(59, 'm');
    // The second name has 60 characters, one more than fits beside the NUL in the 60-byte field.
    // Both must come back as the same 59.
    for (const std::string& name : {name59, name59 + "x"}) {
        const RecordBytes b = EncodeScenarioChoice({3, 4, 99, name});
        ASSERT_EQ(b.size(), kScenarioChoiceSize);
        ScenarioChoiceRecord back;
        ASSERT_TRUE(DecodeScenarioChoice(b.data(), b.size(), back, nullptr));
        EXPECT_EQ(back.name, name59);
        EXPECT_EQ(back.check1, 3);
        EXPECT_EQ(back.check2, 4);
        EXPECT_EQ(back.seed, 99);
    }
    const std::string text79(79, 't');
    // The longer text has 83 characters; its last four are cut, and the fields before the text
    // stay intact.
    for (const std::string& text : {text79, text79 + "lost"}) {
        const RecordBytes b = EncodeChat({4, 2, text});
        ASSERT_EQ(b.size(), kChatSize);
        ChatRecord back;
        ASSERT_TRUE(DecodeChat(b.data(), b.size(), back, nullptr));
        EXPECT_EQ(back.text, text79);
        EXPECT_EQ(back.addressee, 4);
        EXPECT_EQ(back.sender, 2);
    }
}

TEST(SessionRecords, PlayerDataOfEightLongNamesIs384Bytes)
{
    PlayerDataRecord r;
    r.rules = 5;
    r.flagWord = 9;
    for (int i = 0; i < 8; ++i)
        r.players.push_back({i + 1, static_cast<uint8_t>(i == 0 ? 5 : 0), static_cast<uint8_t>(i), 255, 0,
                             std::string(29, static_cast<char>('a' + i))});
    const RecordBytes b = EncodePlayerData(r);
    // The head takes 16 bytes and each entry 16 bytes, a 29-character name and its NUL, 46 in all:
    // 16 + 8 * 46 = 384. The second entry therefore starts at 16 + 46 = 62, the offset used below.
    ASSERT_EQ(b.size(), 384u);
    EXPECT_EQ(Hex(RecordBytes(b.begin(), b.begin() + 16)), "8001cc000500000009000000" "08000000");
    // The second entry: index 1, id 2, flags 0, slot 1, side 255, hull 0, the name.
    EXPECT_EQ(Hex(RecordBytes(b.begin() + 62, b.begin() + 78)), "01000000020000000001ff0000000000");
    PlayerDataRecord back;
    ASSERT_TRUE(DecodePlayerData(b.data(), b.size(), back, nullptr));
    ASSERT_EQ(back.players.size(), 8u);
    EXPECT_EQ(back.players[7].name, std::string(29, 'h'));
    EXPECT_EQ(back.players[7].slot, 7);
    EXPECT_EQ(back.rules, 5);
}

TEST(SessionRecords, DecodersRefuseWhatTheBytesDoNotHold)
{
    PlayerDataRecord two;
    two.players = {{1, 5, 0, 255, 0, "Alda"}, {2, 0, 1, 0, 65636, "Brisk"}};
    const RecordBytes good = EncodePlayerData(two);
    struct Case {
        const char* name;
        RecordBytes bytes;
    };
    // Each case damages one thing in a copy of the good record, so a wrongly accepted case points
    // at one check.
    std::vector<Case> cases;
    {
        RecordBytes b = good;
        b[12] = 0x30; // count 30000
        b[13] = 0x75;
        cases.push_back({"count 30000", b});
    }
    {
        RecordBytes b = good;
        b[12] = 3; // a third entry past the end
        cases.push_back({"entries past the size", b});
    }
    {
        // The size field is set to the shorter length, which leaves the unterminated name as the
        // only thing to refuse.
        RecordBytes b(good.begin(), good.end() - 1); // the last name loses its NUL
        SetSize(b, b.size());
        cases.push_back({"name past the size", b});
    }
    {
        RecordBytes b = good;
        SetSize(b, b.size() + 1);
        cases.push_back({"size field above the bytes", b});
    }
    {
        RecordBytes b = good;
        SetSize(b, b.size() - 1);
        cases.push_back({"size field below the bytes", b});
    }
    {
        // Here the size field agrees with the bytes; the refusal must come from the entries ending
        // one byte early.
        RecordBytes b = good;
        b.push_back(0);
        SetSize(b, b.size());
        cases.push_back({"bytes after the last entry", b});
    }
    {
        RecordBytes b = good;
        // FF FF is -1 as a signed 16-bit count and 65535 as an unsigned one; neither may pass.
        b[12] = 0xFF;
        b[13] = 0xFF;
        cases.push_back({"count -1", b});
    }
    for (const Case& c : cases) {
        PlayerDataRecord out;
        std::string why;
        EXPECT_FALSE(DecodePlayerData(c.bytes.data(), c.bytes.size(), out, &why)) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
    }
    // The undamaged record must still decode, which shows that the refusals above come from the
    // damage.
    PlayerDataRecord out;
    ASSERT_TRUE(DecodePlayerData(good.data(), good.size(), out, nullptr));
    EXPECT_EQ(out.players[1].hullWord, 65636);

    RecordBytes chat = EncodeChat({0, 1, "hi"});
    // The text field runs from byte 12 to the record's end at 92. Filling it all with x removes
    // the padding too, so no NUL is left to end the text.
    for (size_t i = 12; i < chat.size(); ++i)
        chat[i] = 'x';
    ChatRecord c;
    EXPECT_FALSE(DecodeChat(chat.data(), chat.size(), c, nullptr)) << "a text without its NUL";
    RecordBytes choice = EncodeScenarioChoice({1, 2, 3, "a"});
    for (size_t i = 12; i < choice.size(); ++i)
        choice[i] = 'x';
    ScenarioChoiceRecord s;
    EXPECT_FALSE(DecodeScenarioChoice(choice.data(), choice.size(), s, nullptr)) << "a name without its NUL";
    const RecordBytes state = EncodeGameState(1);
    int32_t code = 0;
    EXPECT_FALSE(DecodeGameState(state.data(), 7, code, nullptr)) << "fewer bytes than the size field";
    const RecordBytes rules = EncodeGameRules({1, 2});
    GameRulesRecord g;
    EXPECT_FALSE(DecodeGameRules(state.data(), state.size(), g, nullptr)) << "another type";
    EXPECT_TRUE(DecodeGameRules(rules.data(), rules.size(), g, nullptr));
}

TEST(SessionRecords, HostInfoKeepsEightNamesAndRefusesCountsItCannotHold)
{
    MPHostInfo h;
    h.scenario = "Duel.mp";
    h.check1 = 17;
    h.check2 = 33;
    h.seed = 4;
    h.checkBytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    h.language = 0;
    h.version1 = 65536;
    for (int i = 0; i < 12; ++i)
        h.names.push_back("P" + std::to_string(i));
    h.playerCount = 12;
    const RecordBytes b = EncodeHostInfo(h);
    // All twelve names are sent: ten of three bytes with their NUL, P0 to P9, and two of four, P10
    // and P11. The decoder keeps eight of them but still reports a count of 12.
    EXPECT_EQ(b.size(), 100u + 10 * 3 + 2 * 4);
    // From byte 72: the count, the ten check bytes, two bytes of padding up to 88, the language
    // and the two versions. 65536 is 0x00010000, hence 00000100.
    EXPECT_EQ(Hex(RecordBytes(b.begin() + 72, b.begin() + 100)),
              "0c000000" "0102030405060708090a" "0000" "00000000" "00000100" "00000000");
    MPHostInfo back;
    ASSERT_TRUE(DecodeHostInfo(b.data(), b.size(), back, nullptr));
    EXPECT_EQ(back.names.size(), kMaxHostInfoNames);
    EXPECT_EQ(back.names[7], "P7");
    EXPECT_EQ(back.playerCount, 12);
    EXPECT_EQ(back.scenario, "Duel.mp");

    RecordBytes huge = b;
    // 0x7530 is 30000, far above kMaxSessionPlayers.
    huge[72] = 0x30;
    huge[73] = 0x75;
    EXPECT_FALSE(DecodeHostInfo(huge.data(), huge.size(), back, nullptr)) << "count 30000";
    EXPECT_FALSE(DecodeHostInfo(b.data(), b.size() - 1, back, nullptr)) << "the last name past the end";
    EXPECT_FALSE(DecodeHostInfo(b.data(), 99, back, nullptr)) << "shorter than its head";
    // An empty answer is just the 100-byte head. With the count set to 1, the 40 characters and
    // NUL appended here become its only name, properly ended but too long.
    RecordBytes longName = EncodeHostInfo(MPHostInfo{});
    longName[72] = 1;
    longName.insert(longName.end(), 40, 'n');
    longName.push_back(0);
    EXPECT_FALSE(DecodeHostInfo(longName.data(), longName.size(), back, nullptr)) << "a name over 31 characters";
}

} // namespace

TEST(SessionRecords, AHostsTimeNeverSetsTheClockToAJumpABackstepOrNothing)
{
    // A client's clock, 50 ms a frame, as its host's times arrive in turn: a hostile host's among
    // honest ones. The clock takes only what it accepts, and plays on with the honest times.
    const double inf = std::numeric_limits<double>::infinity();
    // The clock gains 0.05 before each step. At 20.35 the host's 20.10 is taken although it lies
    // behind the clock, because it is not before the last accepted 20.05. 19.00 is before both and
    // is refused. The final 29.0 is 8.75 ahead of 20.25, within the lead of 10.
    const struct {
        double host;
        bool taken;
    } steps[] = {
        {20.00, true},   {20.05, true},  {3020.0, false}, {std::nan(""), false}, {inf, false},
        {-inf, false},   {5.0, false},   {20.10, true},   {19.00, false},        {20.15, true},
        {31.0, false},   {20.20, true},  {20.20, true},   {29.0, true},
    };
    double clock = 19.95;
    HostClock took;
    for (const auto& s : steps) {
        clock += 0.05;
        const bool taken = AcceptHostTime(s.host, clock, took);
        EXPECT_EQ(taken, s.taken) << s.host << " at " << clock;
        if (taken)
            clock = s.host;
        EXPECT_TRUE(std::isfinite(clock));
    }
    EXPECT_DOUBLE_EQ(clock, 29.0);
    // A new mission's clock starts again near 0, and the host's with it.
    clock = 0.05;
    // The last accepted time is still 29.0, but 0.1 is not behind the clock's own 0.05, so the
    // restart is no backstep.
    EXPECT_TRUE(AcceptHostTime(0.1, clock, took));
}

// A hostile host that sets a client's clock 9.9 s ahead of its own at every frame, and honest
// ones whose time runs one and a half and ten times as fast as the client's (slower client
// machines on stepped clocks): the honest time is always taken; the hostile one once at once,
// then only as the lead comes back, so that over a minute the clock runs at most the top
// compression times its own pace, plus the one jump.
TEST(SessionRecords, AHostsTimeRunsAtMostTheTopCompressionAgainstTheClocksOwnPace)
{
    const struct {
        const char* name;
        double ahead, pace;
    } hosts[] = {{"hostile", 9.9, 1.0}, {"a slower client", 0.0, 1.5}, {"a much slower client", 0.0, 10.0}};
    for (const auto& h : hosts) {
        double clock = 100.0, host = 100.0;
        HostClock took;
        int refused = 0;
        for (int frame = 0; frame < 1200; ++frame) {
            clock += 0.05;
            host += 0.05 * h.pace;
            // The hostile host measures from the client's own clock, so an accepted jump does not
            // bring the two closer; the honest hosts send their own running time.
            const double sent = h.ahead > 0 ? clock + h.ahead : host;
            if (AcceptHostTime(sent, clock, took))
                clock = sent;
            else
                ++refused;
        }
        const double ownRun = 1200 * 0.05;
        // The 1200 frames are 60 s of own time, so the clock may gain at most 16 * 60 + 10 = 970
        // s.
        EXPECT_LE(clock - 100.0, kMostHostPace * ownRun + kMostClockJump) << h.name;
        if (h.ahead > 0) {
            // The bound leaves 970 - 60 = 910 s for jumps of 9.9 s, at most 91 of them, so at
            // least 1109 of the 1200 times must have been refused.
            EXPECT_GT(refused, 1000) << h.name;
        } else {
            EXPECT_EQ(refused, 0) << h.name;
            EXPECT_DOUBLE_EQ(clock, host) << h.name;
        }
    }
}
