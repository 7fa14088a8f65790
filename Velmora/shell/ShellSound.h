// The game's sound in the shell: the one sound manager made at the load sequence for the main
// window, the widgets' clicks through the sound library, the front end's music, and sound paused
// while the game is minimized.
#pragma once
#include "Velmora/soundmanager/SoundManager.h"
#include "Velmora/sound/SoundLibrary.h"

// The front end's world ("no mission"): the install's interface and music folders, the game's
// debug output and error box. A program with missions extends it.
class ShellSoundWorld : public SoundWorld {
public:
    std::string StationFolder() const override;
    std::string MusicFolder() const override;
    void Debug(const char* line) override;
    void ReportInternalError(int32_t number) override;
};

// The program's sound device (SDL) with stream ends posted to the main window.
SoundLibraryStartup ShellSoundStartup();
// The configuration's sound settings as the sound manager takes them.
SoundSettings ConfiguredSoundSettings();
// Makes the sound manager with the configuration's sound settings on the world (null: the front
// end's, which then lives as long as the program); a library that cannot start shows error 100
// and leaves the game silent.
void StartShellSound(const SoundLibraryStartup& startup, SoundWorld* world = nullptr);
void StopShellSound();
// "MAIN_MENU_FULL.wav" when no music plays.
void PlayMainMenuMusic();
// The next pick of the music list (the list of the played submarine once a mission chose it).
void PlayFrontEndMusic();
void StopShellMusic();
void PauseShellSound(bool pause);
// Message 1324 of the main window: a stream ended.
void OnShellStreamEnded(intptr_t handleNumber);
