// Text catalogs from arbitrary bytes: refused or read, never read out of bounds.
#include "Velmora/shell/TextCatalog.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TextCatalog catalog;
    if (catalog.Parse(data, size))
        for (int32_t id = 0; id < 64; ++id)
            if (const std::string* text = catalog.Find(id))
                if (text->size() > size)
                    std::abort();
    // The same bytes as a source table.
    std::vector<uint8_t> out;
    // A table the compiler accepts gives a catalog the reader accepts.
    if (CompileTextCatalog(std::string_view(reinterpret_cast<const char*>(data), size), out, nullptr)) {
        TextCatalog compiled;
        if (!compiled.Parse(out.data(), out.size()))
            std::abort();
    }
    return 0;
}
