/*
 * Runs the shell's sound around one sound manager and lends the widgets their click sounds.
 * StartShellSound takes a startup, usually from ShellSoundStartup, installs the click services,
 * makes the manager from the configured settings and withdraws the clicks again if it turns out
 * silent. The music, pause and stream-end functions look the manager up on every call and do
 * nothing without one. A stream's end travels as a message posted to the main window and comes
 * back in through OnShellStreamEnded.
 */
#include "Velmora/shell/ShellSound.h"

#include "Pravel/BaseWidget.h"
#include "Pravel/ErrorBox.h"
#include "Velmora/soundmanager/SoundManager.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/sound/ClickSounds.h"
#include "platform/window/AppWindow.h"

namespace {

// The library's click sounds, each click also told to the debug output (headless runs see it).
class ShellClickSounds final : public ClickSoundServices {
public:
    WaveHandle* GetWaveHandle(const char* fileName) override { return m_library.GetWaveHandle(fileName); }
    PlayHandle* PlayWaveFile(const char* fileName) override { return m_library.PlayWaveFile(fileName); }
    void ReleasePlayHandle(PlayHandle* play) override { m_library.ReleasePlayHandle(play); }
    int32_t GetSoundVolume(PlayHandle* play) override { return m_library.GetSoundVolume(play); }
    void SetSoundVolume(PlayHandle* play, int32_t volume) override { m_library.SetSoundVolume(play, volume); }
    // Only this and PlayWaveOnce write the debug line; PlayWaveFile passes through without one.
    void RestartSound(PlayHandle* play) override
    {
        m_library.RestartSound(play);
        DebugPrint("Click sound\n");
    }
    void PlayWaveOnce(WaveHandle* wave) override
    {
        m_library.PlayWaveOnce(wave);
        DebugPrint("Click sound\n");
    }

private:
    LibraryClickSounds m_library;
};

ShellSoundWorld g_world;
// StartShellSound hands out this object's address, so it lives at file scope and not in the
// function.
ShellClickSounds g_clicks;

} // namespace

// Reads the configuration as it stands at the call; StartShellSound does so once, when it makes
// the manager.
SoundSettings ConfiguredSoundSettings()
{
    SoundSettings s;
    s.disableSoundSupport = g_config.DisableSoundSupport;
    s.disableSounds = g_config.DisableSounds;
    s.disableVoice = g_config.DisableVoice;
    s.disableMusic = g_config.DisableMusic;
    s.disableAmbient = g_config.DisableAmbient;
    s.disable3D = g_config.Disable3D;
    s.soundVolume = g_config.SoundVolume;
    s.voiceVolume = g_config.VoiceVolume;
    s.musicVolume = g_config.MusicVolume;
    s.ambientVolume = g_config.AmbientVolume;
    return s;
}

std::string ShellSoundWorld::StationFolder() const { return GetInstallFolders().interface; }
std::string ShellSoundWorld::MusicFolder() const { return GetInstallFolders().music; }
// The line goes through "%s" so that a percent sign in it is not read as a format.
void ShellSoundWorld::Debug(const char* line) { DebugPrint("%s", line); }
// The leading :: reaches the free function, which this member's name would otherwise hide.
void ShellSoundWorld::ReportInternalError(int32_t number) { ::ReportInternalError(number, nullptr, __LINE__, __FILE__, 0, 0); }

SoundLibraryStartup ShellSoundStartup()
{
    SoundLibraryStartup startup;
    // A headless run of fixed steps mixes each frame's sound as the frame passes (the frame
    // advances the device), so a sound ends in the same frame on any machine.
    if (Shell().options.fixedStep > 0) {
        startup.stepped = true;
        startup.threads = SoundLibraryStartup::Threads::Off;
    }
    // The stream threads post; the window outlives the sound manager.
    startup.post = [window = Shell().mainWindow](uint32_t message, uintptr_t wParam, intptr_t lParam) {
        if (window)
            platform::PostWindowMessage(window, message, wParam, lParam);
    };
    return startup;
}

void StartShellSound(const SoundLibraryStartup& startup, SoundWorld* world)
{
    // A second start keeps the running manager and ignores both arguments.
    if (GetSoundManager())
        return;
    SetClickSoundServices(&g_clicks);
    CreateSoundManager(world ? *world : g_world, ConfiguredSoundSettings(), startup);
    // A silent manager never started the library: the widgets need not ask it.
    if (!GetSoundManager() || GetSoundManager()->IsSilent())
        SetClickSoundServices(nullptr);
}

void StopShellSound()
{
    DestroySoundManager();
    // Click services that someone else installed stay in place.
    if (GetClickSoundServices() == &g_clicks)
        SetClickSoundServices(nullptr);
}

void PlayMainMenuMusic()
{
    SoundManager* sm = GetSoundManager();
    // Music of any kind that already plays is left alone, so showing the menu again does not
    // restart it.
    if (!sm || sm->IsMusicPlaying())
        return;
    // The debug line appears only when music really plays after the request.
    if (sm->PlayMusic("MAIN_MENU_FULL.wav", false) && sm->IsMusicPlaying())
        DebugPrint("Music MAIN_MENU_FULL.wav\n");
}

// Unlike PlayMainMenuMusic, this does not look whether music plays: each call asks for a new pick.
void PlayFrontEndMusic()
{
    if (SoundManager* sm = GetSoundManager())
        sm->PlayMusic(nullptr, false);
}

void StopShellMusic()
{
    if (SoundManager* sm = GetSoundManager())
        sm->StopMusic();
}

void PauseShellSound(bool pause)
{
    SoundManager* sm = GetSoundManager();
    if (!sm)
        return;
    if (pause)
        sm->Pause();
    else
        sm->Resume();
}

void OnShellStreamEnded(intptr_t handleNumber)
{
    // The handle's number crosses the message as a signed value; the cast gives back the same
    // bits.
    if (SoundManager* sm = GetSoundManager())
        sm->OnStreamEnded(static_cast<uintptr_t>(handleNumber));
}
