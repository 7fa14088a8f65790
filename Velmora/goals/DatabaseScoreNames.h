// The debrief's names read from a game database: the mission's mirror while it runs, the front
// end's for a stored result.
#pragma once
#include <functional>
#include <string>

#include "Velmora/goals/ScoreManager.h"

class GameDatabase;
struct ClassRecord;
struct EntityRecord;

class DatabaseScoreNames final : public ScoreNames {
public:
    // database: asked on each look-up (null: every name unknown); playerName: the local player's.
    DatabaseScoreNames(std::function<const GameDatabase*()> database, std::function<std::string()> playerName);

    std::string EntityName(int32_t record) const override;
    std::string ClassName(int32_t record) const override;
    int32_t HullNumber(int32_t record) const override;
    int32_t CountryOf(int32_t record) const override;
    std::string LocalPlayerName() const override;

private:
    const EntityRecord* Entity(int32_t record) const;
    const ClassRecord* ClassOf(int32_t record) const;

    std::function<const GameDatabase*()> m_database;
    std::function<std::string()> m_playerName;
};
