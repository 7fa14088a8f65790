// The game's sound in the shell: the one sound manager made at the load sequence for the main
// window, the widgets' clicks through the sound library, the front end's music, and sound paused
// while the game is minimized.
#pragma once
#include "Velmora/sound/SoundLibrary.h"

// The program's sound device (SDL) with stream ends posted to the main window.
SoundLibraryStartup ShellSoundStartup();
// Makes the sound manager with the configuration's sound settings and the front end's world ("no
// mission"); a library that cannot start shows error 100 and leaves the game silent.
void StartShellSound(const SoundLibraryStartup& startup);
void StopShellSound();
// "MAIN_MENU_FULL.wav" when no music plays.
void PlayMainMenuMusic();
// The next pick of the music list (the list of the played submarine once a mission chose it).
void PlayFrontEndMusic();
void StopShellMusic();
void PauseShellSound(bool pause);
// Message 1324 of the main window: a stream ended.
void OnShellStreamEnded(intptr_t handleNumber);
