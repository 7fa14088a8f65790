// The toolkit's error boxes and its table of error texts by code. Fatal forms show their text,
// run the pre-exit hook and end the process with a non-zero status at once.
#pragma once
#include <cstdint>
#include <string>

constexpr int32_t kFatalExitStatus = 1;
constexpr int32_t kErrorTextSize = 80;   // a table text holds at most 79 characters
constexpr int32_t kErrorBoxTextSize = 340;

[[noreturn]] void FatalErrorBox(const char* text, int32_t line, const char* file, int32_t withLocation);
[[noreturn]] void FatalErrorBoxCaption(const char* text, const char* caption, int32_t line, const char* file, int32_t withLocation);
void ErrorBox(const char* text, int32_t line, const char* file, int32_t withLocation);
int32_t ErrorBoxCaption(const char* text, const char* caption, int32_t line, const char* file, int32_t withLocation);
// The text of the code (an item name in place of its "%s"), shown with ErrorBox; when fatal the
// pre-exit hook runs and the process ends.
void ReportInternalError(int32_t code, const char* item, int32_t line, const char* file, int32_t fatal, int32_t withLocation);

// "Unknown Internal Error Occurred" for a code not in the table.
std::string GetErrorText(int32_t code);
// The text with the item in place of "%s", as ReportInternalError shows it.
std::string FormatInternalError(int32_t code, const char* item);
// Replaces the text of a code in the table; false for an unknown code or a text over 79 characters.
bool SetErrorText(int32_t code, const char* text);
int32_t ErrorTableSize();
// True while a fatal error is ending the process.
bool FatalErrorInProgress();
