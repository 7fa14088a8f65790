// The script backend's file: lines "MS TEXT" (at game time MS the text is recognised; "MS ?" is
// a false recognition), '#' comments and blank lines.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct SpeechScriptLine {
    int64_t time = 0;        // milliseconds of game time
    bool recognised = true;  // false for "?"
    std::string text;
};

// False with "LINE: why" on the first bad line; times must not go back. Lines longer than
// kMaxSpeechScriptLine and files over 1 MiB are refused.
bool ParseSpeechScript(const uint8_t* data, size_t size, std::vector<SpeechScriptLine>& out, std::string* why);
// Reads and parses the file; false with "FILE: why" or "FILE:LINE: why".
bool LoadSpeechScript(const std::string& path, std::vector<SpeechScriptLine>& out, std::string* why);

constexpr size_t kMaxSpeechScriptLine = 512;

} // namespace platform
