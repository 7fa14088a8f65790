// Whole save files from arbitrary bytes, read and checked aside with no mission running: no
// crash, no read past the bytes; a file that passes was read to its end.
#include "Velmora/frontend/SavedGame.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string why;
    size_t at = 0;
    const bool whole = CheckSavedGame(data, size, &why, &at);
    if (at > size || (whole && at != size) || (!whole && why.empty()))
        std::abort();
    return 0;
}
