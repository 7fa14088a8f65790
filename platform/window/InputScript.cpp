// Reading and releasing scripted input.
#include "platform/window/InputScript.h"

#include <SDL2/SDL_keyboard.h>

#include <cstring>
#include <deque>
#include <mutex>
#include <string_view>

#include "platform/ByteIO.h"
#include "platform/Text.h"
#include "platform/window/KeyTable.h"

namespace platform {
namespace {

using Kind = ScriptedEvent::Kind;

// Ties the word used in a script line to the event kind it selects. ParseLine compares the whole
// word with case respected, so "Move" is unknown.
struct KindName {
    const char* name;
    Kind kind;
};
constexpr KindName kKinds[] = {
    {"move", Kind::Move},    {"down", Kind::Down},   {"up", Kind::Up},       {"rdown", Kind::RightDown}, {"rup", Kind::RightUp},
    {"key", Kind::Key},      {"keydown", Kind::KeyDown}, {"keyup", Kind::KeyUp}, {"text", Kind::Text},
    {"focus", Kind::Focus},
};

// Guards the queue, the hold flag and the pointer below. Scripts are parsed without the lock;
// InstallInputScript takes it to swap the finished events in, and ReleaseDueScriptedEvents takes
// it to turn the due ones into messages.
std::mutex g_lock;
std::deque<ScriptedEvent> g_pending;
bool g_held = false;
// False until a mouse event of the installed script has been released. It then stays true after
// the queue runs empty, until another script is installed.
bool g_pointerKnown = false;
int32_t g_pointerX = 0, g_pointerY = 0;

// Carriage return counts as blank because lines are split at the line feed only, which leaves one
// at the end of each line of a CRLF file.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Cuts the next word off the front of s and leaves the rest, including the blank after the word.
// When s has run out the word is empty, which ReadNumber and the kind lookup both refuse.
std::string_view NextWord(std::string_view& s)
{
    s = Trim(s);
    size_t n = 0;
    while (n < s.size() && !IsBlank(s[n]))
        ++n;
    std::string_view word = s.substr(0, n);
    s.remove_prefix(n);
    return word;
}

// A decimal number within [low, high]; false for anything else.
bool ReadNumber(std::string_view word, int64_t low, int64_t high, int64_t& out)
{
    // Thirteen characters are enough for the largest time allowed, 1000000000000, and keep the sum
    // below far from overflowing 64 bits.
    if (word.empty() || word.size() > 13)
        return false;
    size_t i = 0;
    const bool negative = word[0] == '-';
    if (negative && word.size() == 1)
        return false;
    if (negative)
        i = 1;
    int64_t v = 0;
    for (; i < word.size(); ++i) {
        if (word[i] < '0' || word[i] > '9')
            return false;
        v = v * 10 + (word[i] - '0');
    }
    if (negative)
        v = -v;
    if (v < low || v > high)
        return false;
    out = v;
    return true;
}

// A word of the file inside a message: its control bytes escaped, so no terminal acts on them.
std::string Quoted(std::string_view word)
{
    std::string quoted(1, '"');
    quoted += PrintableName(word);
    quoted += '"';
    return quoted;
}

// Returns false in every case, so a parser can report and leave in one statement. The text is
// dropped when the caller passed no string for it.
bool Fail(std::string* why, int32_t line, const std::string& text)
{
    if (why)
        *why = std::to_string(line) + ": " + text;
    return false;
}

// Parses one trimmed line of the form time, kind, arguments. On failure e may be partly filled, so
// the caller must discard it.
bool ParseLine(std::string_view line, int32_t number, ScriptedEvent& e, std::string* why)
{
    int64_t time = 0;
    const std::string_view timeWord = NextWord(line);
    if (!ReadNumber(timeWord, 0, 1000000000000LL, time))
        return Fail(why, number, "the time " + Quoted(timeWord) + " is not a number of milliseconds");
    const std::string_view kindWord = NextWord(line);
    const KindName* kind = nullptr;
    for (const KindName& k : kKinds)
        if (kindWord == k.name)
            kind = &k;
    if (!kind)
        return Fail(why, number, "unknown event " + Quoted(kindWord));
    e.time = time;
    e.kind = kind->kind;
    e.line = number;
    // Handled before the comment is cut, so typed text may contain '#': "10 text a#b" types all
    // three characters.
    if (e.kind == Kind::Text) {
        // One space separates the kind from the characters, which are taken as they are.
        if (!line.empty() && IsBlank(line.front()))
            line.remove_prefix(1);
        while (!line.empty() && (line.back() == '\r'))
            line.remove_suffix(1);
        if (line.empty())
            return Fail(why, number, "text needs characters");
        if (line.find('\0') != std::string_view::npos)
            return Fail(why, number, "text holds a NUL character");
        e.text.assign(line);
        return true;
    }
    // Elsewhere '#' starts a comment.
    line = line.substr(0, line.find('#'));
    switch (e.kind) {
    case Kind::Focus: {
        // Focus has no position, so x carries the state: 1 for gained, 0 for lost. It later
        // becomes the first parameter of WM_ACTIVATEAPP.
        const std::string_view state = NextWord(line);
        if ((state != "lost" && state != "gained") || !Trim(line).empty())
            return Fail(why, number, "focus is \"lost\" or \"gained\"");
        e.x = state == "gained" ? 1 : 0;
        return true;
    }
    case Kind::Key:
    case Kind::KeyDown:
    case Kind::KeyUp: {
        // The whole rest of the line is the name, because SDL key names can hold spaces, such as
        // "Left Shift". The copy gives SDL the terminating NUL that a view lacks.
        const std::string name(Trim(line));
        if (name.empty())
            return Fail(why, number, "a key event needs a key name");
        const SDL_Scancode scancode = SDL_GetScancodeFromName(name.c_str());
        const PcKey key = PcKeyFromScancode(scancode);
        // SDL knows more keys than the key table does; one without a virtual key could not be put
        // into a message, so it is refused as well.
        if (scancode == SDL_SCANCODE_UNKNOWN || key.virtualKey == 0)
            return Fail(why, number, "unknown key " + Quoted(name));
        e.virtualKey = key.virtualKey;
        e.scanCode = key.scanCode;
        e.extended = key.extended;
        return true;
    }
    default: {
        int64_t x = 0, y = 0;
        // The two declarators are evaluated in order, so the first word is x and the second y. The
        // range is that of a signed 16-bit word, as both are packed into one message parameter.
        const std::string_view xs = NextWord(line), ys = NextWord(line);
        if (!ReadNumber(xs, -32768, 32767, x) || !ReadNumber(ys, -32768, 32767, y))
            return Fail(why, number, "a mouse event needs two whole coordinates from -32768 to 32767");
        if (!Trim(line).empty())
            return Fail(why, number, "unexpected " + Quoted(Trim(line)) + " after the coordinates");
        e.x = static_cast<int32_t>(x);
        e.y = static_cast<int32_t>(y);
        return true;
    }
    }
}

} // namespace

// Accepts the script as a whole or not at all: the first bad line empties out and returns false.
// Null data counts as an empty script, which is valid.
bool ParseInputScript(const uint8_t* data, size_t size, std::vector<ScriptedEvent>& out, std::string* why)
{
    out.clear();
    const std::string_view text(reinterpret_cast<const char*>(data), data ? size : 0);
    size_t start = 0;
    int32_t number = 0;
    int64_t last = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Blank and comment lines are counted too, so the number in an error matches the line in
        // an editor.
        ++number;
        const std::string_view content = Trim(line);
        if (content.empty() || content.front() == '#')
            continue;
        ScriptedEvent e;
        if (!ParseLine(content, number, e, why)) {
            out.clear();
            return false;
        }
        // Equal times are allowed and keep their order in the file. The release loop stops at the
        // first event that is not yet due, so a time going back would hold up the events behind
        // it.
        if (e.time < last) {
            out.clear();
            return Fail(why, number, "the time goes back from " + std::to_string(last));
        }
        last = e.time;
        out.push_back(std::move(e));
    }
    return true;
}

bool LoadInputScript(const std::string& path, std::string* why, int64_t startMs)
{
    std::vector<uint8_t> bytes;
    // A script is a few lines; a megabyte is already far more than any run needs.
    if (!ReadWholeFile(path, bytes, size_t(1) << 20)) {
        if (why)
            *why = "events " + PrintableName(path) + ": cannot be read";
        return false;
    }
    std::vector<ScriptedEvent> events;
    std::string lineError;
    if (!ParseInputScript(bytes.data(), bytes.size(), events, &lineError)) {
        // The parser's error begins with the line number, so the parts join as path:3: reason.
        if (why)
            *why = "events " + PrintableName(path) + ":" + lineError;
        return false;
    }
    // Script times count from 0; adding the start puts them on the clock that release compares
    // with. The same shift for each event keeps them in order.
    for (ScriptedEvent& e : events)
        e.time += startMs;
    InstallInputScript(std::move(events));
    return true;
}

// Replaces whatever was still pending and forgets the old pointer. The hold flag is left as it is,
// so a held queue stays held. The events must already be in time order, which is not checked here.
void InstallInputScript(std::vector<ScriptedEvent> events)
{
    std::lock_guard lock(g_lock);
    g_pending.assign(std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
    g_pointerKnown = false;
}

void MessagesFromScriptedEvent(const ScriptedEvent& e, AppWindow* window, std::vector<WindowMessage>& out)
{
    auto emit = [&](uint32_t message, uintptr_t w, intptr_t l) { out.push_back(WindowMessage{window, message, w, l, e.time}); };
    const intptr_t at = MakeLParam(e.x, e.y);
    // Same layout as for native keys: scan code 0x1E gives 0x001E0001 for the press and, with the
    // two release bits, 0xC01E0001 for the key-up.
    const uint32_t keyData = 1u | (static_cast<uint32_t>(e.scanCode) << 16) | (e.extended ? kKeyDataExtended : 0u);
    const uint32_t upData = keyData | kKeyDataWasDown | kKeyDataReleased;
    switch (e.kind) {
    case Kind::Focus: emit(WM_ACTIVATEAPP, static_cast<uintptr_t>(e.x), 0); break;
    case Kind::Move: emit(WM_MOUSEMOVE, 0, at); break;
    case Kind::Down: emit(WM_LBUTTONDOWN, MK_LBUTTON, at); break;
    case Kind::Up: emit(WM_LBUTTONUP, 0, at); break;
    case Kind::RightDown: emit(WM_RBUTTONDOWN, MK_RBUTTON, at); break;
    case Kind::RightUp: emit(WM_RBUTTONUP, 0, at); break;
    case Kind::Key:
        emit(WM_KEYDOWN, static_cast<uintptr_t>(e.virtualKey), static_cast<intptr_t>(keyData));
        emit(WM_KEYUP, static_cast<uintptr_t>(e.virtualKey), static_cast<intptr_t>(upData));
        break;
    case Kind::KeyDown: emit(WM_KEYDOWN, static_cast<uintptr_t>(e.virtualKey), static_cast<intptr_t>(keyData)); break;
    case Kind::KeyUp: emit(WM_KEYUP, static_cast<uintptr_t>(e.virtualKey), static_cast<intptr_t>(upData)); break;
    case Kind::Text:
        // One message per byte. The unsigned type matters for bytes above 127: 0xE9 must arrive as
        // 233, not as a sign-extended negative number.
        for (unsigned char c : e.text)
            emit(WM_CHAR, c, 1);
        break;
    }
}

void ReleaseDueScriptedEvents(int64_t now, AppWindow* window, std::vector<WindowMessage>& out)
{
    std::lock_guard lock(g_lock);
    // An event due exactly now is released. With events at 100, 100 and 250 and now at 200, the
    // first two leave in one call and the third stays.
    while (!g_held && !g_pending.empty() && g_pending.front().time <= now) {
        const ScriptedEvent& e = g_pending.front();
        // Relies on the mouse kinds being declared up to RightUp, ahead of the others. A new mouse
        // kind placed later would not move the pointer.
        if (e.kind <= Kind::RightUp) {
            g_pointerKnown = true;
            g_pointerX = e.x;
            g_pointerY = e.y;
        }
        MessagesFromScriptedEvent(e, window, out);
        // Removed last, because e refers to the front element until then.
        g_pending.pop_front();
    }
}

// Held events keep their times, so after the hold ends those that came due meanwhile leave
// together at the next release.
void HoldScriptedEvents(bool hold)
{
    std::lock_guard lock(g_lock);
    g_held = hold;
}

size_t PendingScriptedEvents()
{
    std::lock_guard lock(g_lock);
    return g_pending.size();
}

// Ignores the hold, so the time returned may already have passed. With nothing pending, time is
// left untouched.
bool NextScriptedEventTime(int64_t& time)
{
    std::lock_guard lock(g_lock);
    if (g_pending.empty())
        return false;
    time = g_pending.front().time;
    return true;
}

// Only records the position and queues no message; that is up to the caller. False tells the
// caller that no script drives the pointer.
bool MoveScriptedPointer(int32_t x, int32_t y)
{
    std::lock_guard lock(g_lock);
    if (!g_pointerKnown)
        return false;
    g_pointerX = x;
    g_pointerY = y;
    return true;
}

bool ScriptedPointer(int32_t& x, int32_t& y)
{
    std::lock_guard lock(g_lock);
    if (!g_pointerKnown)
        return false;
    x = g_pointerX;
    y = g_pointerY;
    return true;
}

} // namespace platform
