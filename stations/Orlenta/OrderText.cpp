// Bounded order labels; a per-submarine format is expanded by hand, never handed to printf.
#include "stations/Orlenta/OrderText.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr char kBuiltInTargetOrder[] = "%s %d: %s at %s";

} // namespace

bool IsTargetOrderFormat(const char* format)
{
    if (!format)
        return false;
    static const char kWanted[] = "sdss";
    size_t n = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%')
            continue;
        // A lone '%' at the end puts p on the terminator, which matches no wanted letter, so the
        // function returns before the loop could step past the end.
        ++p;
        if (*p == '%')
            continue;
        if (n >= 4 || *p != kWanted[n])
            return false;
        ++n;
    }
    return n == 4;
}

void FormatTargetOrder(char* out, size_t size, const char* format, const char* prefix, int32_t number, const char* weapon, const char* target)
{
    if (!out || size == 0)
        return;
    // After this check the format holds exactly four conversions and no lone '%', so next stays
    // below 4 for each lookup and the step past '%' lands on a real character.
    if (!IsTargetOrderFormat(format))
        format = kBuiltInTargetOrder;
    const std::string args[4] = {prefix ? prefix : "", std::to_string(number), weapon ? weapon : "", target ? target : ""};
    std::string text;
    size_t next = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            text += *p;
            continue;
        }
        ++p;
        if (*p == '%')
            text += '%';
        else
            text += args[next++];
    }
    // The text goes in as an argument, so a '%' in a weapon or target name is copied as it stands.
    std::snprintf(out, size, "%s", text.c_str());
}

void FormatStationOrder(char* out, size_t size, const char* prefix, int32_t number, const char* weapon)
{
    if (out && size)
        std::snprintf(out, size, "%s %d: %s", prefix ? prefix : "", number, weapon ? weapon : "");
}
