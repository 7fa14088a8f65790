// The session's own records (types 201-217) and the host's answer to a query, MPHostInfo: one
// encoder and one bounds-checked decoder each, little-endian field by field. A peer's bytes reach
// the session only through these decoders.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum SessionRecordType : uint8_t {
    kRecSessionLost = 201,
    kRecPlayerAdded = 202,
    kRecPlayerRemoved = 203,
    kRecPlayerData = 204,
    kRecGameState = 205,
    kRecScenarioChoice = 206,
    kRecGameRoomRequest = 207,
    kRecChat = 208,
    kRecHostFound = 209,
    kRecGameRules = 211,
    kRecTimeSync = 212,
    kRecEnumDone = 213,
    kRecPauseState = 214,
    kRecConnectDone = 215,
    kRecKeepAlive = 216,
    kRecGoalFired = 217,
};

// No record of a session is larger.
inline constexpr size_t kMaxSessionRecord = 512;
inline constexpr int kMaxSessionPlayers = 64;
inline constexpr size_t kPlayerNameWidth = 32;   // 31 characters and the NUL
inline constexpr size_t kScenarioNameWidth = 60; // 59 characters and the NUL
inline constexpr size_t kChatTextWidth = 80;     // 79 characters and the NUL
inline constexpr uint8_t kNoCheck1 = 251, kNoCheck2 = 241;

inline constexpr size_t kPlayerDataHeadSize = 16;
inline constexpr size_t kGameStateSize = 8;
inline constexpr size_t kScenarioChoiceSize = 72;
inline constexpr size_t kGameRoomRequestSize = 16;
inline constexpr size_t kChatSize = 92;
inline constexpr size_t kGameRulesSize = 12;
inline constexpr size_t kTimeSyncSize = 16;
inline constexpr size_t kPauseStateSize = 16;
inline constexpr size_t kKeepAliveSize = 16;
inline constexpr size_t kGoalFiredSize = 24;
inline constexpr size_t kHostInfoHeadSize = 100;

using RecordBytes = std::vector<uint8_t>;

// The record's declared size and type; 0 for bytes too short to hold them.
uint16_t RecordSizeField(const uint8_t* bytes, size_t n);
uint8_t RecordType(const uint8_t* bytes, size_t n);

struct PlayerEntry {
    int32_t id = 0;
    uint8_t flags = 0, slot = 0, side = 255;
    int32_t hullWord = 0;
    std::string name;
};
struct PlayerDataRecord {
    int32_t rules = 0, flagWord = 0;
    std::vector<PlayerEntry> players; // in the host's list order
};
struct ScenarioChoiceRecord {
    uint8_t check1 = kNoCheck1, check2 = kNoCheck2;
    int32_t seed = 0;
    std::string name; // cut to 59 characters when sent
};
struct GameRoomRequestRecord {
    int32_t code = 0, requester = 0, argument = 0;
};
struct ChatRecord {
    int32_t addressee = 0, sender = 0;
    std::string text; // cut to 79 characters when sent
};
struct GameRulesRecord {
    int32_t rules = 0, flagWord = 0;
};
struct PauseStateRecord {
    int32_t holder = -1, paused = 0;
};
struct GoalFiredRecord {
    int32_t goalId = 0, value = 0;
    double time = 0;
};

RecordBytes EncodePlayerData(const PlayerDataRecord& r);
RecordBytes EncodeGameState(int32_t code);
RecordBytes EncodeScenarioChoice(const ScenarioChoiceRecord& r);
RecordBytes EncodeGameRoomRequest(const GameRoomRequestRecord& r);
RecordBytes EncodeChat(const ChatRecord& r);
RecordBytes EncodeGameRules(const GameRulesRecord& r);
// The orders every player hears, which a client sends to all as well as the host's engine:
// engine types 28, 30, 34, 37 and 41.
bool IsSharedOrder(uint8_t type);
// The records one client takes from another, which the host relays between them: chat,
// keep-alives and the shared orders.
bool ClientTakesFromClient(uint8_t type);
RecordBytes EncodeTimeSync(double gameTime);
// What this machine's clock took of its host's times: the last one, and how far the host may still
// move it ahead of its own pace.
constexpr double kMostClockJump = 10.0;
struct HostClock {
    double last = 0.0;
    double lead = kMostClockJump;
};
// Whether a host's time may set this machine's clock, which reads own: never a time that is not
// finite, that jumps more than kMostClockJump seconds either way from own, or that goes back both
// before the host's last accepted time and before own; nor one that runs ahead of own by more
// than the lead left. A host may lead by kMostClockJump at once; the lead comes back as this clock
// runs, so that over time the host's time runs at most kMostHostPace times as fast as this clock's
// own (a clock that starts again, below the last time taken, has the whole lead again). That is
// the game's top time compression: a slower machine on stepped clocks, whose own time moves by its
// fewer frames, still follows a host several times as fast.
// Accepted, the clock's last takes it.
constexpr double kMostHostPace = 16.0;
bool AcceptHostTime(double hostTime, double own, HostClock& clock);
RecordBytes EncodePauseState(const PauseStateRecord& r);
RecordBytes EncodeKeepAlive();
RecordBytes EncodeGoalFired(const GoalFiredRecord& r);

// Each decoder takes the bytes received: the size field must equal their count and the type's
// size (204: its head and entries), texts must end inside their fields. False with the reason.
bool DecodePlayerData(const uint8_t* bytes, size_t n, PlayerDataRecord& out, std::string* why);
bool DecodeGameState(const uint8_t* bytes, size_t n, int32_t& code, std::string* why);
bool DecodeScenarioChoice(const uint8_t* bytes, size_t n, ScenarioChoiceRecord& out, std::string* why);
bool DecodeGameRoomRequest(const uint8_t* bytes, size_t n, GameRoomRequestRecord& out, std::string* why);
bool DecodeChat(const uint8_t* bytes, size_t n, ChatRecord& out, std::string* why);
bool DecodeGameRules(const uint8_t* bytes, size_t n, GameRulesRecord& out, std::string* why);
bool DecodeTimeSync(const uint8_t* bytes, size_t n, double& gameTime, std::string* why);
bool DecodePauseState(const uint8_t* bytes, size_t n, PauseStateRecord& out, std::string* why);
bool DecodeKeepAlive(const uint8_t* bytes, size_t n, std::string* why);
bool DecodeGoalFired(const uint8_t* bytes, size_t n, GoalFiredRecord& out, std::string* why);

// The host's answer to a query: its scenario choice, players and database.
struct MPHostInfo {
    uint8_t check1 = kNoCheck1, check2 = kNoCheck2;
    int32_t seed = 0;
    std::string scenario;
    int32_t playerCount = 0;
    std::array<uint8_t, 10> checkBytes{};
    int32_t language = 0;
    uint32_t version1 = 0, version2 = 0;
    std::vector<std::string> names; // the first kMaxHostInfoNames kept
};
inline constexpr size_t kMaxHostInfoNames = 8;
RecordBytes EncodeHostInfo(const MPHostInfo& info);
// The count at most kMaxSessionPlayers, every counted name ending inside the bytes and at most
// 31 characters; the first eight are kept.
bool DecodeHostInfo(const uint8_t* bytes, size_t n, MPHostInfo& out, std::string* why);
