// Lookups from a database Entity record number to its class, country, platform type and role,
// display names of classes and entities, the name lookups of old missions, and the list fillers
// that offer countries, classes and entities (into an item sink: text and item value).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Velmora/db/GameDatabase.h"

const ClassRecord* GetEntityClassRecord(const GameDatabase& db, int32_t entityRecord);
const ObjectRecord* GetEntityObjectRecord(const GameDatabase& db, int32_t entityRecord);
const char* GetEntityObjectTagName(const GameDatabase& db, int32_t entityRecord);
const char* GetEntityCountryName(const GameDatabase& db, int32_t entityRecord);
int32_t GetEntityCountryIndex(const GameDatabase& db, int32_t entityRecord);
int32_t GetEntityClassIndex(const GameDatabase& db, int32_t entityRecord);
const char* GetEntityClassDesignation(const GameDatabase& db, int32_t entityRecord);
int32_t GetEntityDefaultPoints(const GameDatabase& db, int32_t entityRecord);

// "%s %s" of class name and designation (without the hyphen a hull number would follow), or the
// name alone.
std::string FormatClassTitle(const ClassRecord& cls);
// "%s %s%d" with a hull number above 0, "%s %s" with a designation that does not begin with a
// blank, else the entity's name.
std::string FormatClassName(const EntityRecord& entity, const ClassRecord* cls);
// In one static buffer that the next call overwrites.
const char* GetEntityClassText(const GameDatabase& db, int32_t entityRecord);
const char* GetEntityDisplayName(const GameDatabase& db, int32_t entityRecord);

// The role (0..3) with the smallest nonzero priority below 126; of equal ones the earlier; 9.
int32_t GetEntityDefaultRole(const GameDatabase& db, int32_t entityRecord);
// Whether a launcher of the entity's Object record fires a weapon that serves the role.
bool EntityHasWeaponForRole(const GameDatabase& db, int32_t entityRecord, int32_t role);

// Old missions name platforms: the Entity whose tag name is the text (exact), or by country,
// class and ship display name. 0 when none.
int32_t FindEntityByTagName(const GameDatabase& db, const char* tagName);
int32_t FindEntityByNames(const GameDatabase& db, const char* country, const char* className, const char* ship,
                          const char* headerName);
int32_t FindCountryRecordByName(const GameDatabase& db, const char* name);
int32_t FindClassRecordByName(const GameDatabase& db, const char* name);

// A list that the fillers fill: the toolkit's combo and list boxes take this shape.
struct ListItemSink {
    virtual ~ListItemSink() = default;
    virtual void Clear() = 0;
    virtual void AddItem(const std::string& text, int32_t value) = 0;
    virtual void SortByText() = 0;
    // The item value of the selection; false with none.
    virtual bool GetSelectedValue(int32_t& value) const = 0;
};

void FillCountryList(const GameDatabase& db, ListItemSink& list, ListItemSink* second, ListItemSink* third, bool withAny);
void FillClassList(const GameDatabase& db, ListItemSink& list, int32_t countryIndex, int32_t platformType, bool withAny);
void FillEntityListForClass(const GameDatabase& db, const ListItemSink& classList, ListItemSink& entityList, bool withAny);
void FillEntityListByClassType(const GameDatabase& db, ListItemSink& list, int32_t platformType);
