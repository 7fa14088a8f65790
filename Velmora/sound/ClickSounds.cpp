/*
 * Each call goes straight to the sound library's global function. The leading :: matters where a
 * member shares the global's name: without it the call would find the member itself and recurse
 * without end.
 */
#include "Velmora/sound/ClickSounds.h"

#include "Velmora/sound/SoundLibrary.h"

WaveHandle* LibraryClickSounds::GetWaveHandle(const char* fileName) { return ::GetWaveHandle(fileName); }

PlayHandle* LibraryClickSounds::PlayWaveFile(const char* fileName) { return ::PlayWaveFile(fileName, false, false, true, false, false); }

void LibraryClickSounds::ReleasePlayHandle(PlayHandle* play) { ::ReleasePlayHandle(play); }

int32_t LibraryClickSounds::GetSoundVolume(PlayHandle* play) { return ::GetSoundVolume(play); }

void LibraryClickSounds::SetSoundVolume(PlayHandle* play, int32_t volume) { ::SetSoundVolume(play, volume); }

void LibraryClickSounds::RestartSound(PlayHandle* play) { ::RestartSound(play); }

void LibraryClickSounds::PlayWaveOnce(WaveHandle* wave) { CreateWavePlayHandle(wave, false, true, false, false, false); }
