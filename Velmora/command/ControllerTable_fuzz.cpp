// Fuzz target: any bytes as "controllers.ini".
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Velmora/command/ControllerTable.h"

// Parses the fuzzer's bytes with language letter 'e', walks the entries of every group and looks
// up id 1, so memory faults in those steps show.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ControllerTable table;
    table.Read(std::string_view(reinterpret_cast<const char*>(data), size), 'e');
    for (const ControllerDefinition& d : table.definitions)
        for (const StationGroup& g : d.groups)
            (void)g.entries.size();
    table.Find(1);
    return 0;
}
