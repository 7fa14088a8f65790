// Fuzz target: arbitrary text as our database source form, and the key made from it.
#include <cstdint>
#include <string>

#include "Velmora/db/DatabaseSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    DatabaseSourceTables tables;
    std::string error;
    ParseDatabaseSource(text, "fuzz", tables, error);
    std::string key, configured;
    MakeDatabaseKey(text.substr(0, 40), nullptr, key, configured);
    return 0;
}
