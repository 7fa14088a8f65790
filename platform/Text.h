// Small text helpers shared by the readers of outside bytes and the tools.
#pragma once
#include <string>

namespace platform {

// 0..15 for a hex digit of either case, -1 for anything else.
int HexDigitValue(char c);

// Stores why (when error is given) and answers false, so a reader can `return Fail(error, ...)`.
bool Fail(std::string* error, std::string why);

} // namespace platform
