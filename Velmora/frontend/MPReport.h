// "--mp-report": what the multiplayer screens do, as flushed lines "mp F ..." on standard output
// (F: frames drawn), for tests that run two games against each other.
#pragma once
#include <cstdint>
#include <string>

#include "Velmora/multiplayer/MPSession.h"

bool MPReportOn();
// The window shown (1241-1244).
void MPReportWindow(int32_t id);
// "players N" and "player ID SLOT FLAGS SIDE HULLWORD "NAME"" per player.
void MPReportPlayers(const MPPlayerList& players);
void MPReportChat(int32_t sender, const std::string& text);
void MPReportBox(int32_t textId);
void MPReportLost(int32_t reason);
void MPReportState(int32_t code);
// This machine's share of the session's mission started.
void MPReportMission(const std::string& fileName);
// "room "TITLE"": the game room shown, under the title that names the session's connection.
void MPReportRoomTitle(const std::string& title);

class MultiplayerScreen;
// "--mp-do": the next actions that can be applied now, in order, each reported as "do ACTION".
// scenario FILE (the host's choice), claim HULLID, ready, wait-ready (Play enabled), play,
// wait-players N, chat TEXT (in the game room, or to all players through the mission's chat
// dialog), wait-chat TEXT (a line of that text was shown), wait-mission, at S (mission time),
// leave (the room's Cancel, or the mission's end command answered OK), wait-lost (the session
// lost or ended) and quit (the game ends, status 0). Others are refused on standard error and
// skipped.
void RunMPActions(MultiplayerScreen& screen);
