// Small text helpers shared by the readers of outside bytes and the tools.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// 0..15 for a hex digit of either case, -1 for anything else.
int HexDigitValue(char c);

// A name from outside (an archive member, a file name) as it may be shown on a terminal: control
// bytes (C0, DEL and the C1 characters) and bytes of no well-formed UTF-8 sequence become \xNN, so
// no escape sequence or line break gets through; other UTF-8 (accented letters) stays as it is.
std::string PrintableName(std::string_view name);

// Text stored in a Windows code page (1252 Western European, 950 Traditional Chinese) as UTF-8,
// for the system's message box and the debug output. Text that already reads as UTF-8 (plain
// ASCII too) stays as it is; a byte the code page does not map becomes '?'.
std::string CodePageToUtf8(std::string_view text, int codePage);

// The next word of text from at (words are separated by spaces, tabs and line breaks), with at
// moved past it; empty at the end.
std::string_view NextBlankWord(std::string_view text, size_t& at);

// Stores why (when error is given) and answers false, so a reader can `return Fail(error, ...)`.
bool Fail(std::string* error, std::string why);

} // namespace platform
