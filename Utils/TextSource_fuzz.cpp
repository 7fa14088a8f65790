// Fuzz target for the text source over a memory text: any bytes scan as sscanf scans them, line
// reads stay inside their buffer and every read makes progress until the text ends.
#include "Utils/TextSource.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const kFormats[] = {"%d", "%lf", "%31s", " %c", "x=%d", "%3d", "%u", "%63[^\n]"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const char* format = kFormats[data[0] % (sizeof kFormats / sizeof kFormats[0])];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const char* begin = text.c_str();
    const char* end = begin + std::strlen(begin);

    const char* cursor = begin;
    const char* expected = begin;
    const std::string withCount = std::string(format) + "%n";
    for (size_t step = 0; step <= size; ++step) {
        alignas(16) char out[64] = {};
        alignas(16) char want[64] = {};
        const int result = TextSourceScan(nullptr, &cursor, format, out);
        int wantResult = 0;
        if (*expected != '\0') {
            int consumed = 0;
            wantResult = std::sscanf(expected, withCount.c_str(), want, &consumed);
            expected += consumed;
        }
        if (result != wantResult || cursor != expected || std::memcmp(out, want, sizeof out) != 0)
            std::abort();
        if (cursor < begin || cursor > end)
            std::abort();
        if (result != 1)
            break;
    }

    // Line reads with a buffer shorter than most lines: always terminated, always moving on.
    cursor = begin;
    char line[8];
    for (size_t step = 0; step <= size; ++step) {
        std::memset(line, 'X', sizeof line);
        const char* before = cursor;
        if (!TextSourceReadLine(line, sizeof line, nullptr, &cursor))
            break;
        if (std::memchr(line, '\0', sizeof line) == nullptr || cursor <= before || cursor > end)
            std::abort();
    }
    if (*cursor != '\0')
        std::abort();

    cursor = begin;
    while (TextSourceHasMore(nullptr, &cursor)) {
        const char* before = cursor;
        TextSourceSkipLine(nullptr, &cursor);
        if (cursor <= before || cursor > end)
            std::abort();
    }
    return 0;
}
