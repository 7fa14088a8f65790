// Scripted input for headless runs of the demos and the program: a text file of timed mouse and
// key events that the message pump releases into the queue as the process clock reaches them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/AppWindow.h"

namespace platform {

// One line: "MS KIND ARGS". KIND is move, down, up, rdown, rup (X Y); key, keydown, keyup (an
// SDL key name such as "Return" or "Left Shift"); text (the characters after one space, taken
// as they are); focus ("lost" or "gained": the application loses or regains the focus, as when
// the player switches away and back). '#' starts a comment except inside the characters of a text
// event.
struct ScriptedEvent {
    enum class Kind : uint8_t { Move, Down, Up, RightDown, RightUp, Key, KeyDown, KeyUp, Text, Focus };
    int64_t time = 0; // process clock, milliseconds
    Kind kind = Kind::Move;
    int32_t x = 0, y = 0; // Focus: x is 1 for gained, 0 for lost
    int32_t virtualKey = 0;
    uint8_t scanCode = 0;
    bool extended = false;
    std::string text;
    int32_t line = 0;
};

// False with "LINE: why" on the first bad line. Times must not go back.
bool ParseInputScript(const uint8_t* data, size_t size, std::vector<ScriptedEvent>& out, std::string* why);
// Reads and installs the file, its times counted from startMs of the process clock; false with
// "events FILE:LINE: why" (or "events FILE: why").
bool LoadInputScript(const std::string& path, std::string* why, int64_t startMs = 0);
// Installs events for the pump (replacing any still waiting).
void InstallInputScript(std::vector<ScriptedEvent> events);
// The window messages of one event, stamped with its time.
void MessagesFromScriptedEvent(const ScriptedEvent& event, AppWindow* window, std::vector<WindowMessage>& out);
// Appends the messages of every installed event due by now (the pump calls this); none while held.
void ReleaseDueScriptedEvents(int64_t now, AppWindow* window, std::vector<WindowMessage>& out);
// While held (a load that takes no input is under way), events that fall due wait, in order, for
// the screen that follows.
void HoldScriptedEvents(bool hold);
// Events still waiting; true while a script drives the pointer.
size_t PendingScriptedEvents();
// The time of the next event waiting; false when none waits.
bool NextScriptedEventTime(int64_t& time);
bool ScriptedPointer(int32_t& x, int32_t& y);
// While a script drives the pointer, the program moved it: the script's position follows (true).
bool MoveScriptedPointer(int32_t x, int32_t y);

} // namespace platform
