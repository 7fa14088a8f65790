// The shell's sound: the manager of the load sequence, the clicks, the menu music, error 100 and
// the pause of a minimized game, on the sound library's file backend.
#include "Velmora/shell/ShellSound.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Pravel/BaseWidget.h"
#include "Pravel/Toolkit.h"
#include "Velmora/soundmanager/SoundManager.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/media/Registry.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/MainWindow.h"
#include "Velmora/sound/SoundTesting.h"
#include "platform/DebugSink.h"
#include "platform/SettingsStore.h"
#include "platform/window/AppWindow.h"

namespace {

// Runs the real sound manager on the file backend with threads off, so the tests move sound time
// themselves with AdvanceSoundClock. Message boxes are recorded in backend and debug output is
// gathered in debug, where the tests look for both.
class ShellSoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The library starts only once per run, so each test needs this reset before it can start
        // the library again.
        ResetSoundLibraryForTest();
        // An empty settings store of its own: sound files are found under "Sfx" here, whatever
        // install the user's settings file names.
        SetRegistryStore(&settings);
        platform::SetWindowBackend(&backend);
        Shell() = ShellState{};
        // The configuration is global and TearDown does not restore it. Setting it here keeps one
        // test's change, such as sound support off, from reaching the next.
        g_config.DisableSoundSupport = false;
        g_config.DisableSounds = false;
        g_config.DisableMusic = false;
        g_config.SoundVolume = 100;
        g_config.MusicVolume = 90;
        SetDebugOutput(true);
        // The hook captures this fixture, so TearDown has to remove it before the fixture goes.
        platform::SetDebugHook([this](std::string_view t) { debug += t; });
        std::filesystem::create_directories("Sfx");
        WriteConstantWave("Sfx/MAIN_MENU_FULL.wav", 22050, 1, 16, 22050, {900});
        // At 22050 samples a second, these 441 samples last 20 ms, while the music's 22050 last a
        // full second.
        WriteConstantWave("Sfx/pinged.wav", 22050, 1, 16, 441, {900});
        startup.backend = platform::sound::Backend::File;
        startup.rate = 22050;
        startup.threads = SoundLibraryStartup::Threads::Off;
        // The mixed samples are thrown away; the tests ask the handles and the manager instead.
        startup.sink = [](const int16_t*, uint32_t) {};
    }
    void TearDown() override
    {
        // The manager goes first, while the debug hook, window backend and settings store it may
        // use are still installed.
        StopShellSound();
        platform::SetDebugHook(nullptr);
        SetDebugOutput(false);
        platform::SetWindowBackend(nullptr);
        Shell() = ShellState{};
        ResetSoundLibraryForTest();
        SetRegistryStore(nullptr);
    }
    size_t Count(const std::string& what) const
    {
        size_t n = 0;
        // The search moves on by one character, so overlapping matches count too: "aa" is found
        // twice in "aaa".
        for (size_t at = debug.find(what); at != std::string::npos; at = debug.find(what, at + 1))
            ++n;
        return n;
    }
    platform::SettingsStore settings;
    platform::RecordingWindowBackend backend;
    SoundLibraryStartup startup;
    std::string debug;
};

TEST_F(ShellSoundTest, TheMenuPlaysItsMusicOnceAndTheWidgetsClick)
{
    StartShellSound(startup);
    SoundManager* sm = GetSoundManager();
    ASSERT_NE(sm, nullptr);
    ASSERT_FALSE(sm->IsSilent());
    EXPECT_TRUE(backend.boxes.empty());
    EXPECT_EQ(ClickSoundsEnabled(), 1);
    EXPECT_EQ(ClickSoundVolume(), 100);

    PlayMainMenuMusic();
    ASSERT_TRUE(sm->IsMusicPlaying());
    EXPECT_TRUE(sm->MusicLoops());
    PlayHandle* music = sm->MusicStream();
    PlayMainMenuMusic(); // the menu shown again keeps the music going
    // The same stream handle shows that the music was neither stopped nor started anew, and the
    // single debug line below that the second call returned early.
    EXPECT_EQ(sm->MusicStream(), music);
    EXPECT_EQ(Count("Music MAIN_MENU_FULL.wav\n"), 1u);
    AdvanceSoundClock(50);
    EXPECT_TRUE(IsPlayHandlePlaying(music));

    ClickSoundServices* clicks = GetClickSoundServices();
    ASSERT_NE(clicks, nullptr);
    // Counted after the music has started, so the one extra handle below belongs to the click
    // alone.
    const int32_t handles = CountPlayHandles();
    clicks->PlayWaveOnce(clicks->GetWaveHandle("pinged.wav"));
    EXPECT_EQ(CountPlayHandles(), handles + 1);
    EXPECT_EQ(Count("Click sound\n"), 1u);

    // Minimized: the music stops, and goes on when the game comes back.
    IconifyGame(true);
    // The clock moves after each switch, so the handle is checked once sound time has passed in
    // the new state.
    AdvanceSoundClock(50);
    EXPECT_FALSE(IsPlayHandlePlaying(music));
    IconifyGame(false);
    AdvanceSoundClock(50);
    EXPECT_TRUE(IsPlayHandlePlaying(music));

    StopShellMusic();
    EXPECT_FALSE(sm->IsMusicPlaying());
    // Stopping takes away the click services along with the manager, so the widgets keep no
    // pointer to them.
    StopShellSound();
    EXPECT_EQ(GetSoundManager(), nullptr);
    EXPECT_EQ(GetClickSoundServices(), nullptr);
}

TEST_F(ShellSoundTest, ALibraryThatCannotStartShowsError100OnceAndTheGameGoesOnSilent)
{
    // The library starts once per run: once shut down it cannot start again.
    ASSERT_TRUE(InitSoundLibrary(startup));
    // This uses up the library's one start, so the start inside StartShellSound fails.
    ShutdownSoundLibrary();
    StartShellSound(startup);
    ASSERT_EQ(backend.boxes.size(), 1u);
    EXPECT_NE(backend.boxes[0].text.find("Unable to Initialize DirectSound Device"), std::string::npos);
    SoundManager* sm = GetSoundManager();
    // The manager exists even after the failure, only silent; it is the click services that were
    // withdrawn.
    ASSERT_NE(sm, nullptr);
    EXPECT_TRUE(sm->IsSilent());
    EXPECT_EQ(GetClickSoundServices(), nullptr);
    EXPECT_EQ(ClickSoundsEnabled(), 0);
    // On a silent manager these calls must start nothing and, as the box count at the end shows,
    // report no further error.
    PlayMainMenuMusic();
    PlayFrontEndMusic();
    EXPECT_FALSE(sm->IsMusicPlaying());
    IconifyGame(true);
    IconifyGame(false);
    StartShellSound(startup); // the load sequence makes one manager
    EXPECT_EQ(GetSoundManager(), sm);
    EXPECT_EQ(backend.boxes.size(), 1u);
}

TEST_F(ShellSoundTest, SoundSupportOffIsSilentWithoutAnError)
{
    // Has to come before StartShellSound, which reads the settings when it makes the manager.
    g_config.DisableSoundSupport = true;
    StartShellSound(startup);
    ASSERT_NE(GetSoundManager(), nullptr);
    EXPECT_TRUE(GetSoundManager()->IsSilent());
    // The absence of a box is what tells silence by choice from a library that failed to start.
    EXPECT_TRUE(backend.boxes.empty());
    EXPECT_EQ(ClickSoundsEnabled(), 0);
}

} // namespace
