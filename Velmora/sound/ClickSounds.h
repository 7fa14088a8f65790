// The widgets' click sounds played through the sound library.
#pragma once
#include "Pravel/BaseWidget.h"

// Holds no state, so widgets coded against ClickSoundServices reach the library's global functions
// through any instance; a handle from PlayWaveFile goes back through ReleasePlayHandle.
class LibraryClickSounds final : public ClickSoundServices {
public:
    WaveHandle* GetWaveHandle(const char* fileName) override;
    PlayHandle* PlayWaveFile(const char* fileName) override;
    void ReleasePlayHandle(PlayHandle* play) override;
    int32_t GetSoundVolume(PlayHandle* play) override;
    void SetSoundVolume(PlayHandle* play, int32_t volume) override;
    void RestartSound(PlayHandle* play) override;
    void PlayWaveOnce(WaveHandle* wave) override;
};
