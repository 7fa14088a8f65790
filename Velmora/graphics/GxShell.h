// What the graphics core asks of the program's shell: the message box behind the bitmap
// utilities' error reporter.
#pragma once
#include <cstdint>
#include <string>

// The shell's text lookup and message box, as the error callback uses them.
class GxMessageServices {
public:
    virtual ~GxMessageServices() = default;
    virtual std::string LookupText(int32_t textId) = 0;
    // Answers the box's result (the OK button's id for an OK box).
    virtual int32_t ShowMessageBox(const std::string& text, const std::string& caption) = 0;
};

constexpr int32_t kDibErrorTextId = 273;    // the text of every bitmap error
constexpr int32_t kDibErrorCaptionId = 270; // the caption text, followed by the error number

// Sets every bitmap error's text id to 273 and routes ShowDibError to the services' message box;
// null leaves ShowDibError without a box (it answers 0).
void InstallDibErrorHandling(GxMessageServices* services);
// The graphics services' error reporter: the box with the text of textId and the caption "%s %d"
// (text 270, code).
int32_t ShowDibError(int32_t textId, int32_t code, const char* fileName, const char* unit, int32_t line);
