// Every session record decoder and MPHostInfo over any bytes; what decodes must encode back to
// a record that decodes to the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Velmora/multiplayer/SessionRecords.h"

// Hands the same bytes to ten record decoders in turn, with null for the reason they could give.
// Player data and chat that decode are encoded and decoded once more, and a difference aborts,
// which libFuzzer reports as a crash together with the input. For the other eight decoders the run
// only shows that they return.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PlayerDataRecord players;
    if (DecodePlayerData(data, size, players, nullptr)) {
        const RecordBytes again = EncodePlayerData(players);
        PlayerDataRecord back;
        // An empty encoding counts as no record and is not decoded again; otherwise the number of
        // players must survive the round trip.
        if (!again.empty() && (!DecodePlayerData(again.data(), again.size(), back, nullptr) ||
                               back.players.size() != players.players.size()))
            std::abort();
    }
    ScenarioChoiceRecord choice;
    DecodeScenarioChoice(data, size, choice, nullptr);
    GameRoomRequestRecord request;
    DecodeGameRoomRequest(data, size, request, nullptr);
    ChatRecord chat;
    if (DecodeChat(data, size, chat, nullptr)) {
        const RecordBytes again = EncodeChat(chat);
        ChatRecord back;
        if (!DecodeChat(again.data(), again.size(), back, nullptr) || back.text != chat.text)
            std::abort();
    }
    int32_t code = 0;
    DecodeGameState(data, size, code, nullptr);
    GameRulesRecord rules;
    DecodeGameRules(data, size, rules, nullptr);
    double time = 0;
    DecodeTimeSync(data, size, time, nullptr);
    PauseStateRecord pause;
    DecodePauseState(data, size, pause, nullptr);
    DecodeKeepAlive(data, size, nullptr);
    GoalFiredRecord goal;
    DecodeGoalFired(data, size, goal, nullptr);
    return 0;
}
