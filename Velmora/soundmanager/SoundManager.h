// The game's one sound object: starts the sound library, owns the long-lived channels and turns
// crew reports into spoken phrases and a line in the message log.
#pragma once
#include <array>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "Velmora/soundmanager/SoundEffects.h"
#include "Velmora/soundmanager/SoundVoices.h"
#include "Velmora/sound/SoundLibrary.h"

struct TimerEvent;

// An object whose ambience may be heard: an entity record's part (tactical kinds 0, 1, 3) or a
// contact (2). Headings and pitches in degrees.
struct SoundEntity {
    const void* object = nullptr;
    int32_t tacticalKind = 3;
    int32_t platformType = 0;
    int32_t side = 0;
    double x = 0, y = 0, z = 0;
    double heading = 0, pitch = 0, speed = 0;
    bool marked = false;
    // The object record's sound name; a contact without a record is named by its platform type.
    bool hasRecord = true;
    std::string soundName;
};
constexpr int32_t kTacticalContact = 2;
constexpr int32_t kPlatformSurface = 2;

// The 3D view's camera: position, heading and pitch in radians, and the object it follows.
struct SoundCamera {
    double x = 0, y = 0, z = 0;
    double heading = 0, pitch = 0;
    const void* followed = nullptr;
};

// What the sound manager reads of the game. The null form is "no mission".
class SoundWorld {
public:
    virtual ~SoundWorld() = default;
    // The chosen platform's class type, kNoClassType without a player record.
    virtual int32_t ClassType() const { return kNoClassType; }
    // 0 is training.
    virtual int32_t GameMode() const { return 1; }
    virtual bool OwnShipMarked() const { return false; }
    virtual std::string StationFolder() const { return "interface"; }
    // The submarine's text, else the language's; empty when neither has the id.
    virtual std::string ReportText(int32_t /*textId*/) const { return ""; }
    virtual void PostCrewReport(int32_t /*speaker*/, const std::string& /*text*/) {}
    virtual void Debug(const char* /*line*/) {}
    virtual void ReportInternalError(int32_t /*number*/) {}
    // A random number for the takes.
    virtual int32_t Random() { return 0; }
    // Where positioned effects are heard from: the own ship (none: the origin).
    virtual std::array<double, 3> ListenerPosition() const { return {0, 0, 0}; }
    virtual double GameTime() const { return 0; }
    // The own ship's signed speed in knots and its platform's maximum speed.
    virtual int32_t OwnShipSpeed() const { return 0; }
    virtual uint16_t OwnShipMaxSpeed() const { return 0; }
    // A game-database mast record's sound file and text id; false when there is no such record.
    virtual bool MastSound(int32_t /*index*/, std::string& /*file*/, int32_t& /*textId*/) const { return false; }

    // Music: the install's music folder, the own ship's entity (-1 while no simulation runs or it
    // has no database record) and an entity's country and class type; false when a record is missing.
    virtual std::string MusicFolder() const { return "music"; }
    virtual int32_t OwnShipEntity() const { return -1; }
    virtual bool CountryAndClass(int32_t /*entity*/, int32_t& /*country*/, int32_t& /*classType*/) const { return false; }

    // Entity ambience: where the 3D view's camera is and what it follows, the objects that may
    // be heard, and the tracked flag (with the link that reports an object's end) of an object.
    virtual SoundCamera Camera() const { return {}; }
    virtual bool ShowTruth() const { return false; }
    virtual int32_t OwnSide() const { return 0; }
    virtual const void* OwnShipObject() const { return nullptr; }
    virtual void ListEntities(std::vector<SoundEntity>& /*out*/) const {}
    virtual void ListContacts(std::vector<SoundEntity>& /*out*/) const {}
    // The object's state now; false once it is gone.
    virtual bool FindObject(const void* /*object*/, SoundEntity& /*out*/) const { return false; }
    virtual void SetSoundTracked(const void* /*object*/, bool /*tracked*/) {}
};

// The Sound section's switches and volumes (0..127).
struct SoundSettings {
    bool disableSoundSupport = false;
    bool disableSounds = false;
    bool disableVoice = false;
    bool disableMusic = false;
    bool disableAmbient = false;
    bool disable3D = false; // the Graphics section's
    int32_t soundVolume = 127;
    int32_t voiceVolume = 127;
    int32_t musicVolume = 127;
    int32_t ambientVolume = 127;
};

// The music as a save keeps it: the file playing (empty: none; named under the install's music
// folder, so a save names no path outside it and still plays in another install), whether it loops, how far it
// has played and when its stream's next turn comes, what the timer for the next track had left
// (-1: none runs), the picker's generator and last pick, and the sound clock's phase (-1: none),
// so that a loaded game's music ends and picks as the run it continues did.
struct SavedMusic {
    std::string file;
    bool loops = false;
    uint64_t played = 0;
    int32_t turnMs = -1;
    uint32_t fraction = 0; // of a frame, past played
    int32_t timerMs = -1;
    uint32_t random = 1;
    int32_t lastPick = -1;
    int32_t clockPhase = -1;
    bool operator==(const SavedMusic&) const = default;
};

// A music file's name under the music folder ROOT ("" when it lies elsewhere), and back: the
// file a saved NAME stands for, or "" for a name that is absolute, has a drive or climbs out.
std::string MusicNameUnder(const std::string& root, const std::string& file);
std::string MusicFileUnder(const std::string& root, const std::string& name);
// Whether a saved name stands for a file under the folder (what MusicFileUnder takes).
bool IsMusicName(const std::string& name);

class SoundManager {
public:
    // Starts the library; when it cannot, reports error 100 and stays silent for the run.
    SoundManager(SoundWorld& world, const SoundSettings& settings, const SoundLibraryStartup& startup);
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    bool IsSilent() const { return m_settings.disableSoundSupport; }
    void PlayCrewVoice(int32_t role, int32_t message, int32_t value, int32_t second);
    // Speaks the report once delayMs have passed on the window thread's timers; a report still
    // waiting is dropped for it.
    void ScheduleCrewVoice(int32_t role, int32_t message, int32_t value, int32_t second, uint32_t delayMs);
    bool CrewVoiceWaiting() const { return m_waitingVoice != nullptr; }
    void QueueVoiceFiles(int32_t role, const char* const* names, int32_t count);
    void StopAllVoices(bool clear);
    void ResumeVoices();
    void SetVoiceVolume(int32_t volume);
    // The channel of a role (tests and the crew-voice tool look at what is queued).
    PlayHandle* VoiceChannel(int32_t role) const { return role >= 0 && role < kVoiceRoles ? m_voices[role] : nullptr; }
    bool FinalReportGiven() const { return m_finalReport; }
    // Mission message audio: a wave file (from the station's sound archive when asked) queued at
    // VoiceVolume, replacing what waits in training. Answers the message queue (null without one).
    PlayHandle* QueueMessageFile(const char* file, bool fromArchive);
    PlayHandle* MessageQueue() const { return m_messages; }
    bool IsMessageAudioPlaying() const { return m_messages && IsPlayHandlePlaying(m_messages); }
    // A goal's audio: the crew voices stop, the first of the files that exists is queued on the
    // message queue, and a 100 ms watch resumes the voices once no message audio plays (also
    // when none was found). Answers the file queued, empty for none.
    std::string PlayGoalAudio(const std::vector<std::string>& files);
    // Stops and empties the message queue and ends the watch.
    void StopGoalAudio();
    TimerEvent* GoalAudioWatch() const { return m_goalWatch; }
    void ResetSounds();
    // A mast's own sound on the chief of the watch's channel, its text posted as his.
    void PlayDatabaseSound(int32_t mastIndex);
    // The game minimised and restored: voices keep their files, effects and music stop and go on.
    void Pause();
    void Resume();
    // After the options screen: sounds off release the engine loop, music off stops the music.
    void ApplySoundSettings(const SoundSettings& settings);

    // Positioned one-shot effects on the four effect channels; always true.
    bool Play3DSound(int32_t kind, const std::string& name, double x, double y, double z, bool nonPositional, int32_t volumePercent);
    void ScheduleDelayed3DSound(int32_t kind, const std::string& name, double x, double y, double z, bool nonPositional,
                                int32_t volumePercent, double delaySeconds);
    // Every frame: plays the delayed sounds whose time has passed.
    void RunDelayed3DSounds();
    void ClearDelayed3DSounds() { m_delayed.clear(); }
    void SaveDelayed3DSounds(std::vector<uint8_t>& out) const;
    size_t LoadDelayed3DSounds(const uint8_t* data, size_t size);
    size_t Delayed3DSoundCount() const { return m_delayed.size(); }
    PlayHandle* EffectChannel(int32_t i) const { return i >= 0 && i < kEffectChannels ? m_effects[i].stream : nullptr; }
    const std::string& EffectChannelFile(int32_t i) const { return m_effects[i].file; }

    // A stream of an effect file (from the station's sound archive when asked) at SoundVolume;
    // null when sounds are off or in training.
    PlayHandle* PlaySoundEffect(const char* file, bool persistent, bool loop, bool fromArchive, StreamCompletion completion,
                                uintptr_t user, bool playNow);
    // The same at VoiceVolume, null when voices are off but heard in training (briefing narration).
    PlayHandle* CreateSoundStream(const char* file, bool persistent, bool loop, bool fromArchive, StreamCompletion completion,
                                  uintptr_t user, bool playNow);
    // The engine loop, "engine.wav" of the station's archive, its volume following the speed.
    void StartEngineSound();
    void UpdateEngineVolume();
    void StopEngineSound();
    void ReleaseEngineSound();
    bool IsEngineSoundPlaying() const { return m_engine && IsPlayHandlePlaying(m_engine); }
    PlayHandle* EngineSound() const { return m_engine; }

    // Music: an explicit file loops; without one, a random file of the list that differs from the
    // last. False when music is off (DisableMusic unless forced) or in training.
    void SetMusicList(const std::string& folder, std::vector<std::string> files);
    bool PlayMusic(const char* file, bool force);
    void StopMusic();
    // The music stream ended: the same file again when it loops, else the next pick.
    void OnMusicEnded();
    bool IsMusicPlaying() const { return m_music != nullptr; }
    PlayHandle* MusicStream() const { return m_music; }
    bool MusicLoops() const { return m_musicLoops; }
    const std::string& MusicFile() const { return m_musicFile; }
    // The ".wav" files of the music folder of the entity's country and class, else of its country.
    bool SelectMusicForPlatform(int32_t entity);
    const std::vector<std::string>& MusicList() const { return m_musicList; }
    void RestartMusic();
    void SetMusicVolume(int32_t volume);
    SavedMusic SaveMusic() const;
    // In place of what plays: the saved file from its place, or none (nothing while music is off).
    void RestoreMusic(const SavedMusic& music);
    // Message 1324 (a stream ended, by handle number): the music goes on 100 ms later.
    void OnStreamEnded(uintptr_t handleNumber);

    // The four effect channels, the widgets' clicks and the engine loop; the four entity loops.
    void SetEffectsVolume(int32_t volume);
    void SetAmbientVolume(int32_t volume);

    // Entity ambience: looping sounds of the nearest entities, kept current with the listener by a
    // 300 ms timer while it is on.
    void Enable3DSounds();
    void Stop3DSounds();
    void Update3DSounds();
    // Every frame: places the loops and the listener.
    void UpdateEntitySounds();
    // An object that goes away leaves its slots.
    void ForgetEntity(const void* object);
    bool AmbienceOn() const { return m_3dEnabled; }
    const void* TrackedObject(int32_t slot) const { return slot >= 0 && slot < kAmbientSlots ? m_tracked[slot].entity : nullptr; }
    PlayHandle* AmbientChannel(int32_t slot) const { return slot >= 0 && slot < kAmbientSlots ? m_loops[slot].stream : nullptr; }
    const std::string& AmbientChannelFile(int32_t slot) const { return m_loops[slot].file; }
    SoundListener* Listener() const { return m_listener; }
    // Where the listener was last placed from.
    const SoundCamera& ListenerPose() const { return m_pose; }
    // The frame-clock timer that brings the ambience's slots up to date (null while 3D sound is off).
    TimerEvent* AmbienceTimer() const { return m_ambienceTimer; }

private:
    // Every channel refills each 500 ms from a ring of 1,500 ms.
    static constexpr double kRepeatedReport = 2.0; // game seconds
    static constexpr uint32_t kRefillMs = 500;
    static constexpr uint32_t kRingMs = 1500;
    bool VoicesOff() const;
    void CancelWaitingVoice();
    static int32_t SpeakWaitingVoice(TimerEvent* event, uint32_t interval, int32_t repeat, uintptr_t self, uint64_t now);
    // The channels of effects, music, engine and ambience, and the listener.
    void StartEffects(const WaveFormat& format);
    PlayHandle* OpenStream(const char* file, bool persistent, bool loop, bool fromArchive, StreamCompletion completion, uintptr_t user,
                           bool playNow, int32_t volume);
    void StopEffects();
    bool AmbienceGated() const;
    void ForgetTracked();
    void StopLoop(int32_t slot);
    void TrackAmbience();
    void CancelTimer(TimerEvent*& timer);
    static int32_t AmbienceTick(TimerEvent* event, uint32_t interval, int32_t repeat, uintptr_t user, uint64_t now);
    static int32_t MusicTick(TimerEvent* event, uint32_t interval, int32_t repeat, uintptr_t user, uint64_t now);
    static int32_t GoalAudioTick(TimerEvent* event, uint32_t interval, int32_t repeat, uintptr_t user, uint64_t now);

    SoundWorld& m_world;
    SoundSettings m_settings;
    bool m_libraryStarted = false;
    PlayHandle* m_voices[kVoiceRoles] = {};
    bool m_finalReport = false;
    // Each role's last report and when: an identical one soon after is the same news again.
    struct LastReport {
        int32_t message = -1, value = 0, second = 0;
        double time = 0;
    } m_lastReports[kVoiceRoles];
    struct WaitingReport {
        int32_t role = 0, message = 0, value = 0, second = 0;
    } m_waiting;
    TimerEvent* m_waitingVoice = nullptr;
    PlayHandle* m_messages = nullptr;
    TimerEvent* m_goalWatch = nullptr;
    struct EffectSlot {
        PlayHandle* stream = nullptr;
        std::string file;
        bool hardware3D = false;
        double distanceSquared = 0;
    };
    EffectSlot m_effects[kEffectChannels];
    std::list<Delayed3DSound> m_delayed; // newest first
    std::string m_musicFolder;
    std::vector<std::string> m_musicList;
    int32_t m_lastPick = -1;
    platform::Rand15 m_random;
    PlayHandle* m_music = nullptr;
    PlayHandle* m_engine = nullptr;
    bool m_musicLoops = false;
    std::string m_musicFile;
    TimerEvent* m_musicTimer = nullptr;
    // Entity ambience.
    struct LoopSlot {
        PlayHandle* stream = nullptr;
        std::string file;
    };
    LoopSlot m_loops[kAmbientSlots];
    AmbientSlot m_tracked[kAmbientSlots];
    SoundListener* m_listener = nullptr;
    SoundCamera m_pose; // the listener's
    int32_t m_updateCount = 0;
    bool m_3dEnabled = false;
    TimerEvent* m_ambienceTimer = nullptr;
};

// The game's one sound manager: made once (a second call keeps it; false only when it cannot be
// made), null before and after.
bool CreateSoundManager(SoundWorld& world, const SoundSettings& settings, const SoundLibraryStartup& startup);
void DestroySoundManager();
SoundManager* GetSoundManager();
// The one manager's delayed report; nothing without one.
void ScheduleCrewVoice(int32_t role, int32_t message, int32_t value, int32_t second, uint32_t delayMs);
// Mission message audio on the one manager: whether it plays, and stopping and starting it.
bool IsGoalAudioPlaying();
void PauseGoalAudio(bool pause);
