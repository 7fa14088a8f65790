/*
 * Answers name look-ups by asking the callback for the current database each time, so nothing is
 * cached and the source may change between calls. A record index leads to its entity, and the
 * entity's class link leads to the class. A missing database or record yields an empty string, 0
 * or -1.
 */
#include "Velmora/goals/DatabaseScoreNames.h"

#include <cstring>
#include <utility>

#include "Velmora/db/GameDatabase.h"

DatabaseScoreNames::DatabaseScoreNames(std::function<const GameDatabase*()> database, std::function<std::string()> playerName)
    : m_database(std::move(database)), m_playerName(std::move(playerName))
{
}

const EntityRecord* DatabaseScoreNames::Entity(int32_t record) const
{
    const GameDatabase* db = m_database ? m_database() : nullptr;
    const EntityRecord* e = nullptr;
    return db && db->FindEntityIndex(record, &e) >= 0 ? e : nullptr;
}

const ClassRecord* DatabaseScoreNames::ClassOf(int32_t record) const
{
    const EntityRecord* e = Entity(record);
    // A non-null entity proves the callback is set; it must still return the same database on this
    // second call.
    return e ? m_database()->GetClassRecord(e->classLink) : nullptr;
}

std::string DatabaseScoreNames::EntityName(int32_t record) const
{
    const EntityRecord* e = Entity(record);
    // strnlen stops at the field's size, because a name that fills the field has no terminator.
    return e ? std::string(e->name, strnlen(e->name, sizeof e->name)) : "";
}

std::string DatabaseScoreNames::ClassName(int32_t record) const
{
    const ClassRecord* c = ClassOf(record);
    return c ? std::string(c->name, strnlen(c->name, sizeof c->name)) : "";
}

int32_t DatabaseScoreNames::HullNumber(int32_t record) const
{
    const EntityRecord* e = Entity(record);
    return e ? e->hullNumber : 0;
}

int32_t DatabaseScoreNames::CountryOf(int32_t record) const
{
    const ClassRecord* c = ClassOf(record);
    return c ? c->countryLink : -1;
}

std::string DatabaseScoreNames::LocalPlayerName() const { return m_playerName ? m_playerName() : std::string(); }
