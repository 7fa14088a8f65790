// The launcher handshake: an outside launcher posts numbered commands through a shared block
// (platform/LauncherBlock.h); the frame polls it and the multiplayer layer's handler answers.
#pragma once
#include <cstdint>
#include <string>

// (command, 0, data, data length, user value) -> 2: it replies later itself; 3: busy, call again
// on the next poll; anything else is the reply.
using KickAppHandler = int32_t (*)(int32_t command, int32_t zero, const char* data, int32_t length, intptr_t user);

// 1 when the handshake runs on block NAME; 0 when it cannot, or when a block is open already.
int32_t KICKAPP_start(const char* name, KickAppHandler handler, intptr_t user);
void KICKAPP_stop();
// Once per frame: takes a posted command to the handler, and returns a reply that the launcher
// has not collected within 5,000 ms of the clock (platform/Clock.h) to idle.
void KICKAPP_poll();
// The handler's reply, when a command is taken (states 2 and 5).
void KICKAPP_reply(int32_t ignored, int32_t value);

// The multiplayer layer's handler: command 1 answers 19 with data (and sets the launcher signal:
// the launcher has handed over a match) and 0 without; command 2 closes the game and answers 35;
// others answer 0.
int32_t MultiplayerLauncherCommand(int32_t command, int32_t zero, const char* data, int32_t length, intptr_t user);
// The launcher signal, set from the handler and taken by the multiplayer screens (any thread).
void SetLauncherSignal(int32_t value);
int32_t TakeLauncherSignal(); // the value, leaving 0
bool IsLauncherSignalled();
// The shell's start (-gclaunched) and per-frame poll of the handshake on block "QUOREL".
void StartLauncherHandshake();
