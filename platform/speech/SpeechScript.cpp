// The script backend's file reader.
#include "platform/speech/SpeechScript.h"

#include <charconv>

#include "platform/FileIO.h"

namespace platform {

namespace {

// Turns a script's bytes into a list of timed lines, or refuses the whole script at the first bad
// line. LoadSpeechScript reads the file and passes its bytes to ParseSpeechScript, which reports
// each refusal through FailScript; the loader then puts the path before the reason.
constexpr size_t kMaxScriptBytes = 1 << 20;
constexpr int64_t kMaxScriptTime = int64_t(1) << 40;

bool FailScript(std::string* why, size_t line, const char* message, std::vector<SpeechScriptLine>* out = nullptr)
{
    if (out)
        out->clear(); // a refused script keeps nothing
    if (why)
        *why = std::to_string(line) + ": " + message;
    return false;
}

} // namespace

bool ParseSpeechScript(const uint8_t* data, size_t size, std::vector<SpeechScriptLine>& out, std::string* why)
{
    out.clear();
    if (size > kMaxScriptBytes)
        return FailScript(why, 0, "the script is larger than 1 MiB");
    // Null data counts as an empty script, which is accepted with no lines.
    const std::string_view text(reinterpret_cast<const char*>(data), data ? size : 0);
    size_t start = 0, number = 0;
    int64_t last = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        // Measured before the carriage return is taken off, so 512 characters followed by CR LF
        // are refused.
        if (line.size() > kMaxSpeechScriptLine)
            return FailScript(why, number, "the line is longer than 512 characters", &out);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        size_t i = 0;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i == line.size() || line[i] == '#')
            continue;
        int64_t time = 0;
        const auto [p, ec] = std::from_chars(line.data() + i, line.data() + line.size(), time);
        // A number too big for 64 bits comes back as an error code, while "-5" parses well and has
        // to be caught by the sign test.
        if (ec != std::errc() || time < 0 || time > kMaxScriptTime)
            return FailScript(why, number, "expected a time in milliseconds", &out);
        size_t j = static_cast<size_t>(p - line.data());
        if (j < line.size() && line[j] != ' ' && line[j] != '\t')
            return FailScript(why, number, "expected a blank after the time", &out);
        while (j < line.size() && (line[j] == ' ' || line[j] == '\t'))
            ++j;
        std::string_view said = line.substr(j);
        while (!said.empty() && (said.back() == ' ' || said.back() == '\t'))
            said.remove_suffix(1);
        if (said.empty())
            return FailScript(why, number, "expected the text after the time", &out);
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there
        // and be refused as control characters.
        for (char c : said)
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
                return FailScript(why, number, "the text holds a control character", &out);
        // Equal times pass, so several lines may fall due together and keep their file order.
        if (time < last)
            return FailScript(why, number, "the time goes back", &out);
        last = time;
        SpeechScriptLine entry;
        entry.time = time;
        // Only a lone "?" is a false recognition; "? what" is ordinary text.
        entry.recognised = said != "?";
        if (entry.recognised)
            entry.text = std::string(said);
        out.push_back(std::move(entry));
    }
    return true;
}

bool LoadSpeechScript(const std::string& path, std::vector<SpeechScriptLine>& out, std::string* why)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes, kMaxScriptBytes + 1)) {
        if (why)
            *why = path + ": cannot be read";
        return false;
    }
    // The parser's reason already starts with the line number, so "3: the time goes back" becomes
    // "FILE:3: the time goes back".
    std::string inner;
    if (!ParseSpeechScript(bytes.data(), bytes.size(), out, &inner)) {
        if (why)
            *why = path + ":" + inner;
        return false;
    }
    return true;
}

} // namespace platform
