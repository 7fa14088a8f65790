// The game room's rules apart from its widgets: which buttons a player may press, and the texts
// of its player rows and chat lines.
#pragma once
#include <cstdint>
#include <string>

#include "Velmora/multiplayer/MPSession.h"

class GameDatabase;

struct GameRoomView {
    bool hosting = false;
    const MPPlayer* local = nullptr;
    bool scenarioLoaded = false;
    int32_t chosenHullId = 0; // the hull id of the scenario entity chosen for this player
    bool allPlayersReady = false; // MPSession::AllPlayersReady: two players at least
};

struct GameRoomButtons {
    bool mission = false, options = false, play = false, ready = false, brief = false, loadout = false;
};

// A ready client keeps its choices (mission, options, brief, loadout) until it un-readies; the
// host's Play and a client's Ready need the player's claim on the hull the scenario chose for it.
GameRoomButtons UpdateGameRoomButtons(const GameRoomView& view);

// The player's name, then text 1350 with the entity and class names of the claimed hull's entity
// record (the hull word's low 16 bits); "?" for a record the database does not hold, nothing
// without a claim. Separated by the list box's column mark 1.
std::string GameRoomRowText(const MPPlayer& player, const GameDatabase* database);

// "NAME : TEXT" when the sender is a player of the list, else the text alone.
std::string ChatLineText(const MPPlayerList& players, int32_t sender, const std::string& text);
