// The text form of our database tables, which dbgen turns into table files: blocks of
// `KIND RECNO "NAME"`, then `field=value` pairs (lists with commas), `@OFFSET:TYPE VALUE` for
// bytes known only by offset, and `END`. Links are written as record numbers, as in the files.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Velmora/db/GameDatabase.h"

struct DatabaseSourceTables {
    // The record images of each kind, in source order.
    std::array<std::vector<uint8_t>, kDbTableCount> bytes;
    int32_t Count(DbTable kind) const
    {
        return static_cast<int32_t>(bytes[static_cast<int>(kind)].size() / DatabaseRecordSize(kind));
    }
};

// Adds the records of one source text; false with "name:line: reason" in error.
bool ParseDatabaseSource(const std::string& text, const std::string& name, DatabaseSourceTables& tables, std::string& error);

// The stored form of a table file: the inverse of the scrambler's binary mode with the key.
void EncodeTableBytes(std::vector<uint8_t>& bytes, const std::string& key);
// The table key for a chosen text (its length character in front) and the configured text
// that SetKey turns back into it; false for a text that is empty, longer than 30 characters
// or not made of the key run.
bool MakeDatabaseKey(const std::string& chosen, const char* builtInKey, std::string& key, std::string& configured);

// Writes each kind with records to <folder>/Database/<stem>.<language><letters>, encoded with
// key when it is not empty; false with a reason.
bool WriteDatabaseTables(const DatabaseSourceTables& tables, const std::string& folder, const std::string& stem, char language,
                         const std::string& key, std::string& error);
