// The game room's buttons and texts.
#include "Velmora/frontend/MPGameRoom.h"

#include <cstring>

#include "Velmora/db/GameDatabase.h"
#include "Velmora/shell/TextLookup.h"

// Works out which buttons a player may press, and builds the player rows and chat lines, from the
// arguments alone and without keeping state. Button permissions start out false and are switched
// on by rule, so a view without a local player leaves a client with the mission button at most.
GameRoomButtons UpdateGameRoomButtons(const GameRoomView& v)
{
    GameRoomButtons b;
    const bool ready = v.local && (v.local->flags & MPPlayer::kReady) != 0 && !v.hosting;
    b.mission = v.hosting || (v.scenarioLoaded && !ready);
    b.options = v.hosting || (v.local && !ready);
    // The test for above 0 keeps "no hull chosen" from matching a player who has claimed none.
    if (v.scenarioLoaded && v.local && v.chosenHullId > 0 && v.local->HullId() == v.chosenHullId) {
        // The host has Play, a client Ready.
        b.play = v.hosting && v.allPlayersReady;
        b.ready = !v.hosting;
        // ready is false for a host, so it keeps both even when its own ready flag is set.
        b.brief = b.loadout = !ready;
    }
    return b;
}

std::string GameRoomRowText(const MPPlayer& player, const GameDatabase* database)
{
    std::string row = player.name;
    // Added before the claim is looked at, so a row without one still has its empty second column.
    row += '\1';
    if (player.hullWord == 0)
        return row;
    const EntityRecord* entity = database ? database->FindEntityRecord(player.hullWord & 0xFFFF) : nullptr;
    const ClassRecord* cls = entity ? database->GetClassRecord(entity->classLink) : nullptr;
    char text[256];
    if (entity && cls) {
        // strnlen stops at the field's size, as a name that fills it may have no closing zero.
        const std::string entityName(entity->name, strnlen(entity->name, sizeof entity->name));
        const std::string className(cls->name, strnlen(cls->name, sizeof cls->name));
        if (FormatText(text, sizeof text, 1350, "ss", entityName.c_str(), className.c_str())) {
            row += text;
            return row;
        }
    }
    // Reached when the entity or class record is not found, and also when the text cannot be
    // formatted.
    row += '?';
    return row;
}

std::string ChatLineText(const MPPlayerList& players, int32_t sender, const std::string& text)
{
    for (const auto& p : players)
        if (p->id == sender)
            return p->name + " : " + text;
    return text;
}
