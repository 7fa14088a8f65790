// The game's sessions started from outside the screens: -host, -join and a match the launcher
// hands over (-gclaunched with the matchmaking file), started on the multiplayer layer's link.
#pragma once

struct CommandLineOptions;

// The launch flags from the command line; at the multiplayer layer's start.
void SetLaunchFromCommandLine(const CommandLineOptions& options);
// Hosts or joins as the matchmaking file (fileName, or "Halvorine.xml" in the root) or the
// command line says, with the configured name, port and adapter.
bool StartGameFromLaunch(const char* fileName);
