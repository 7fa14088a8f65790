// Order labels of the target display, written into a bounded buffer. A label format that comes
// from the per-submarine texts is used only when it holds exactly the conversions the caller
// gives ("%s", "%d", "%s", "%s" in that order, "%%" allowed); anything else gets the built-in one.
#pragma once
#include <cstddef>
#include <cstdint>

// True when the text's conversions are exactly "%s %d %s %s" in order.
bool IsTargetOrderFormat(const char* format);
// "PREFIX NUMBER: WEAPON at TARGET" through format (the built-in form when format is refused);
// never writes more than size bytes, always terminated.
void FormatTargetOrder(char* out, size_t size, const char* format, const char* prefix, int32_t number, const char* weapon, const char* target);
// "PREFIX NUMBER: WEAPON", bounded.
void FormatStationOrder(char* out, size_t size, const char* prefix, int32_t number, const char* weapon);
