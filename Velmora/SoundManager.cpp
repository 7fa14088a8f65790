/*
 * Plays the game's sounds over a fixed set of queued streams: one channel per crew role, effect
 * channels that sounds contest by distance, and a message queue, with separate handles for the
 * music and the engine loop. The settings and the game mode gate most ways in, and a failed
 * library start switches sound support off for the life of the object. Streams may fail to open,
 * so each use checks for null. Delayed effects wait in m_delayed until RunDelayed3DSounds collects
 * them, while a delayed crew report waits on a single timer. The free functions at the end share
 * one instance and do nothing when there is none.
 */
#include "Velmora/SoundManager.h"

#include <algorithm>
#include <new>

#include "Pravel/Scheduler.h"
#include "Velmora/media/AggIo.h"

namespace {

// The channels' format: PCM mono 22,050 Hz 16-bit; 500 ms refills of a 1,500 ms ring.
constexpr uint32_t kRefillMs = 500;
constexpr uint32_t kRingMs = 1500;
constexpr int32_t kVoiceFileSlots = 20;
constexpr int32_t kEffectFileSlots = 5;
constexpr int32_t kMessageFileSlots = 10;
constexpr int32_t kMode3DDisabled = 2;

// The derived fields have to agree with the others: one channel of 16 bits is 2 bytes a sample,
// and 22,050 * 2 = 44,100 bytes a second. A 500 ms refill is thus 22,050 bytes and the ring holds
// three of them.
WaveFormat ChannelFormat()
{
    WaveFormat f;
    f.channels = 1;
    f.samplesPerSec = 22050;
    f.bitsPerSample = 16;
    f.blockAlign = 2;
    f.avgBytesPerSec = 44100;
    return f;
}

} // namespace

SoundManager::SoundManager(SoundWorld& world, const SoundSettings& settings, const SoundLibraryStartup& startup)
    : m_world(world), m_settings(settings)
{
    if (m_settings.disableSoundSupport)
        return;
    if (!InitSoundLibrary(startup)) {
        // The game runs on without sound.
        m_world.ReportInternalError(100);
        m_settings.disableSoundSupport = true;
        return;
    }
    // Set after a successful start, so the destructor shuts down the library and the archives just
    // when they were brought up here.
    m_libraryStarted = true;
    InstallAggIoProc();
    const WaveFormat format = ChannelFormat();
    // A reference to the pointer, so the new handle lands in the array. A channel that fails stays
    // null, and its role still gets its reports posted as text.
    for (PlayHandle*& voice : m_voices) {
        voice = CreateQueueStreamHandle(kVoiceFileSlots, kRefillMs, kRingMs, false, &format, false, false);
        if (!voice)
            m_world.Debug("Failed to create voice sound buffer!\n");
    }
    for (EffectSlot& e : m_effects) {
        e.stream = CreateQueueStreamHandle(kEffectFileSlots, kRefillMs, kRingMs, true, &format, false, true);
        // Has to be read before the fallback below replaces the handle: it records whether the
        // first attempt, with the last flag set, succeeded.
        e.hardware3D = e.stream != nullptr;
        if (!e.stream)
            e.stream = CreateQueueStreamHandle(kEffectFileSlots, kRefillMs, kRingMs, true, &format, false, false);
        if (e.stream)
            SetSoundDistances3D(e.stream, 400, 1400);
    }
    if (!m_settings.disableVoice)
        SetVoiceVolume(m_settings.voiceVolume);
    m_messages = CreateQueueStreamHandle(kMessageFileSlots, kRefillMs, kRingMs, false, &format, false, false);
}

SoundManager::~SoundManager()
{
    // The timer holds a raw pointer to this object, so it has to go before anything else is taken
    // down.
    CancelWaitingVoice();
    if (m_messages) {
        StopSound(m_messages);
        ReleasePlayHandle(m_messages);
        m_messages = nullptr;
    }
    for (PlayHandle*& voice : m_voices) {
        if (!voice)
            continue;
        StopSound(voice);
        ReleasePlayHandle(voice);
        voice = nullptr;
    }
    StopMusic();
    ReleaseEngineSound();
    for (EffectSlot& e : m_effects) {
        if (!e.stream)
            continue;
        StopSound(e.stream);
        ReleasePlayHandle(e.stream);
        e.stream = nullptr;
    }
    // Last, because the handles released above belong to the library.
    if (m_libraryStarted) {
        ShutdownSoundLibrary();
        ShutdownAggArchives();
    }
}

bool SoundManager::VoicesOff() const
{
    return m_settings.disableSoundSupport || m_settings.disableVoice || m_world.GameMode() == 0;
}

// A report has two results that do not depend on each other: files queued on the role's channel,
// and a line of text posted to the crew log. With voices off or the channel missing, the text
// still goes out.
void SoundManager::PlayCrewVoice(int32_t role, int32_t message, int32_t value, int32_t second)
{
    m_world.Debug("playing voice\n");
    const bool finalReport = role == kRoleExecutive && message == 16;
    // Once the own ship is marked (sunk or the mission over) only the last words are spoken.
    if (m_world.OwnShipMarked() && (m_finalReport || !(role == kRoleExecutive && (message == 15 || message == 16))))
        return;
    // The executive's message 16 is the last report. It empties the other channels and sets
    // m_finalReport; once the own ship is marked, that flag drops every further report, even a
    // second 15 or 16, until ResetSounds clears it.
    if (finalReport) {
        for (int32_t r = 0; r < kVoiceRoles; ++r) {
            if (r == kRoleExecutive || !m_voices[r])
                continue;
            // Stopping alone leaves the queue in place, which is how Pause and Resume work;
            // clearing is what discards the files.
            StopSound(m_voices[r]);
            ClearSoundBuffer(m_voices[r]);
        }
        m_finalReport = true;
    }
    // Guards the array index below. The check above that compares roles does not index by this
    // value.
    if (role < 0 || role >= kVoiceRoles) {
        m_world.Debug("Invalid voice type.\n");
        m_world.Debug("Invalid voice number!!!\n");
        return;
    }
    PlayHandle* channel = m_voices[role];
    if (!channel && !m_settings.disableSoundSupport)
        m_world.Debug("Invalid voice number!!!\n");
    const int32_t classType = m_world.ClassType();
    if (channel && !VoicesOff()) {
        const std::vector<std::string> files =
            VoiceFilesForReport(role, message, value, second, classType, m_world.StationFolder(), m_world.Random());
        // These point into the strings of files, which must stay unchanged until the queue call
        // returns.
        std::vector<const char*> names;
        for (const std::string& f : files)
            names.push_back(f.c_str());
        // A new helm order replaces the one not yet spoken; other reports wait their turn.
        if (!names.empty()) {
            QueueStreamFiles(channel, static_cast<int32_t>(names.size()), names.data(), 0, role == kRoleHelm);
            StartSound(channel);
        }
    }
    // A text id of 0 means the report has no line. FormatReportText also refuses a text with a
    // number slot when the value is -1: "Depth %d feet." is withheld, "All stop." is posted.
    const ::ReportText line = ReportTextFor(role, message, value, second, classType);
    std::string posted;
    if (line.textId && FormatReportText(m_world.ReportText(line.textId), line.value, line.second, posted) && !posted.empty())
        m_world.PostCrewReport(line.speaker, posted);
    // A playing message takes precedence over the crew. Checked last, so the text has been posted
    // by now, and without clearing, so the files just queued remain for ResumeVoices.
    if (IsMessageAudioPlaying())
        StopAllVoices(false);
}

// Queues files the caller has already chosen and posts no text. Role 0 is refused here, though
// PlayCrewVoice accepts it. The files are added behind those already waiting.
void SoundManager::QueueVoiceFiles(int32_t role, const char* const* names, int32_t count)
{
    if (role < 1 || role >= kVoiceRoles || !m_voices[role]) {
        m_world.Debug("Invalid voice number!!!\n");
        return;
    }
    if (VoicesOff() || !names || count <= 0)
        return;
    QueueStreamFiles(m_voices[role], count, names, 0, false);
    StartSound(m_voices[role]);
}

// Also drops the report waiting on the timer. Without clear, the queues keep their files and
// ResumeVoices picks them up; ResetSounds clears them.
void SoundManager::StopAllVoices(bool clear)
{
    m_world.Debug("Stopping all voices\n");
    CancelWaitingVoice();
    for (PlayHandle* voice : m_voices) {
        if (!voice)
            continue;
        StopSound(voice);
        if (clear)
            ClearSoundBuffer(voice);
    }
}

// There is room for one waiting report: a second call before the first is due replaces it, and the
// first is not spoken.
void SoundManager::ScheduleCrewVoice(int32_t role, int32_t message, int32_t value, int32_t second, uint32_t delayMs)
{
    CancelWaitingVoice();
    m_waiting = {role, message, value, second};
    // The object travels as the timer's user value, and SpeakWaitingVoice casts it back. The
    // pending event therefore must not outlive the object.
    m_waitingVoice = AddTimerCallback(delayMs, &SoundManager::SpeakWaitingVoice, reinterpret_cast<uintptr_t>(this), 0);
}

int32_t SoundManager::SpeakWaitingVoice(TimerEvent* event, uint32_t, int32_t, uintptr_t self, uint64_t)
{
    auto* sm = reinterpret_cast<SoundManager*>(self);
    KillTimerEvent(event);
    // Cleared before speaking, because PlayCrewVoice can reach CancelWaitingVoice through
    // StopAllVoices, which would otherwise kill the same event again.
    sm->m_waitingVoice = nullptr;
    // A copy, so that a report scheduled while this one is spoken can overwrite m_waiting.
    const WaitingReport r = sm->m_waiting;
    sm->PlayCrewVoice(r.role, r.message, r.value, r.second);
    return 0;
}

void SoundManager::CancelWaitingVoice()
{
    if (!m_waitingVoice)
        return;
    KillTimerEvent(m_waitingVoice);
    m_waitingVoice = nullptr;
}

// Returns the message queue on every path, even when nothing was added, so a non-null result does
// not show that the file will play.
PlayHandle* SoundManager::QueueMessageFile(const char* file, bool fromArchive)
{
    // Tests the two settings instead of VoicesOff, which would also silence messages in game mode
    // 0, the training mode.
    if (!file || m_settings.disableSoundSupport || m_settings.disableVoice)
        return m_messages;
    const std::string name = fromArchive ? StationSoundName(m_world.StationFolder(), file) : std::string(file);
    if (!m_messages || !WaveFileExists(name.c_str()))
        return m_messages;
    // In training a new message cuts short the one before.
    QueueStreamFile(m_messages, name.c_str(), 0, m_world.GameMode() == 0);
    SetSoundVolume(m_messages, std::clamp(m_settings.voiceVolume, 0, 127));
    StartSound(m_messages);
    return m_messages;
}

void SoundManager::ResumeVoices()
{
    for (PlayHandle* voice : m_voices)
        if (voice)
            StartSound(voice);
}

void SoundManager::SetVoiceVolume(int32_t volume)
{
    for (PlayHandle* voice : m_voices)
        if (voice)
            SetSoundVolume(voice, std::clamp(volume, 0, 127));
}

// Readies the object for another mission: crew reports may speak again and waiting effects are
// forgotten. Music and effects already playing are left alone.
void SoundManager::ResetSounds()
{
    m_finalReport = false;
    ReleaseEngineSound();
    StopAllVoices(true);
    m_delayed.clear();
}

// Measures the distance to the listener, drops what is out of range, then contests a channel and
// replaces what it held. It returns true on every path, so the caller does not learn whether the
// sound was played.
bool SoundManager::Play3DSound(int32_t kind, const std::string& name, double x, double y, double z, bool nonPositional, int32_t volumePercent)
{
    if (m_settings.disableSoundSupport || m_settings.disableSounds || m_world.GameMode() == 0)
        return true;
    const std::array<double, 3> l = m_world.ListenerPosition();
    // Squares pass 32 bits (50,000 m squared): doubles throughout.
    const double d = nonPositional ? 0.0 : (x - l[0]) * (x - l[0]) + (y - l[1]) * (y - l[1]) + (z - l[2]) * (z - l[2]);
    const double range = EffectRangeSquared(kind);
    const std::string file = MakeEffectFileName(kind, name);
    // Written as a negated test so that a distance that is not a number is dropped as well.
    if (!(d <= range) || file.empty())
        return true;
    EffectChannelState states[kEffectChannels];
    // A channel counts as playing while its stream still has files. The stored distance and file
    // may belong to a sound that has ended, and then this first flag makes them irrelevant.
    for (int32_t i = 0; i < kEffectChannels; ++i)
        states[i] = {m_effects[i].stream && GetStreamFileCount(m_effects[i].stream) > 0, m_effects[i].distanceSquared, IsBigEffect(m_effects[i].file)};
    const int32_t i = ChooseEffectChannel(states, d, IsBigEffect(file));
    if (i < 0 || !m_effects[i].stream)
        return true;
    EffectSlot& c = m_effects[i];
    // The old sound has to be emptied out as well as stopped, or its files would still be in the
    // queue.
    StopSound(c.stream);
    ClearSoundBuffer(c.stream);
    QueueStreamFile(c.stream, file.c_str(), 0, true);
    SetSoundMode3D(c.stream, kMode3DDisabled);
    // With 3D mode off, distance is heard through the volume alone. The percentage applies just to
    // non-positional sounds: 80 % of a setting of 100 gives 80. A positional sound ignores it.
    const int32_t volume = nonPositional ? volumePercent * m_settings.soundVolume / 100 : EffectVolumeByDistance(d, range, m_settings.soundVolume);
    SetSoundVolume(c.stream, std::clamp(volume, 0, 127));
    StartSound(c.stream);
    c.file = file;
    // The distance at the start is what later sounds compete against. A non-positional sound
    // stores 0, which keeps its channel from being taken while it plays.
    c.distanceSquared = d;
    return true;
}

void SoundManager::ScheduleDelayed3DSound(int32_t kind, const std::string& name, double x, double y, double z, bool nonPositional,
                                          int32_t volumePercent, double delaySeconds)
{
    Delayed3DSound s;
    s.kind = kind;
    // Cut so that the name and its terminator fit the fixed name field of a saved record.
    s.name = name.substr(0, kDelayed3DNameBytes - 1);
    s.x = x;
    s.y = y;
    s.z = z;
    s.nonPositional = nonPositional;
    s.volume = volumePercent;
    s.due = m_world.GameTime() + delaySeconds;
    // Newest first, the order in which the list is saved.
    m_delayed.push_front(std::move(s));
}

void SoundManager::RunDelayed3DSounds()
{
    // The due sounds are already out of m_delayed when the loop starts. Range and volume are
    // worked out now, from the listener's present position and not the one at scheduling.
    for (const Delayed3DSound& s : TakeDueDelayed3DSounds(m_delayed, m_world.GameTime()))
        Play3DSound(s.kind, s.name, s.x, s.y, s.z, s.nonPositional, s.volume);
}

// The leading :: reaches the free function; without it the member's own name would hide it.
void SoundManager::SaveDelayed3DSounds(std::vector<uint8_t>& out) const { ::SaveDelayed3DSounds(m_delayed, out); }

size_t SoundManager::LoadDelayed3DSounds(const uint8_t* data, size_t size) { return ::LoadDelayed3DSounds(data, size, m_delayed); }

void SoundManager::SetMusicList(const std::string& folder, std::vector<std::string> files)
{
    m_musicFolder = folder;
    m_musicList = std::move(files);
    // An index into the old list means nothing in the new one.
    m_lastPick = -1;
}

void SoundManager::StopMusic()
{
    if (!m_music)
        return;
    StopSound(m_music);
    ReleasePlayHandle(m_music);
    m_music = nullptr;
}

// A named file loops; null picks one at random from the list. force overrides the music setting
// but not missing sound support or game mode 0. True means the request was accepted: an empty list
// or a stream that fails to open also returns it.
bool SoundManager::PlayMusic(const char* file, bool force)
{
    if (m_settings.disableSoundSupport || (m_settings.disableMusic && !force) || m_world.GameMode() == 0)
        return false;
    StopMusic();
    if (file) {
        m_musicLoops = true;
        m_musicFile = file;
    } else {
        if (m_musicList.empty())
            return true;
        m_musicLoops = false;
        // The list is not empty here, so the pick is a valid index. With two or more files it
        // differs from the last one.
        m_lastPick = PickMusicIndex(m_random, static_cast<int32_t>(m_musicList.size()), m_lastPick);
        m_musicFile = m_musicFolder + "\\" + m_musicList[static_cast<size_t>(m_lastPick)];
    }
    m_music = CreateFileStreamHandle(m_musicFile.c_str(), m_musicLoops, true, true, kRefillMs, kRingMs, true, false, false, nullptr, 0);
    if (m_music)
        SetSoundVolume(m_music, std::clamp(m_settings.musicVolume, 0, 127));
    return true;
}

void SoundManager::OnMusicEnded()
{
    if (m_musicLoops) {
        // PlayMusic writes m_musicFile while reading its argument, so the name is copied out
        // first.
        const std::string again = m_musicFile;
        // Forced, so that music started in spite of the music setting carries on.
        PlayMusic(again.c_str(), true);
    } else {
        PlayMusic(nullptr, true);
    }
}

// Returns null when sounds are off or the stream fails to open, so callers have to check. An
// archived file is named like "interface\SSX9\sfx.agg+engine.wav".
PlayHandle* SoundManager::PlaySoundEffect(const char* file, bool persistent, bool loop, bool fromArchive, StreamCompletion completion,
                                          uintptr_t user, bool playNow)
{
    if (!file || m_settings.disableSoundSupport || m_settings.disableSounds || m_world.GameMode() == 0)
        return nullptr;
    const std::string name = fromArchive ? m_world.StationFolder() + "\\sfx.agg+" + file : std::string(file);
    PlayHandle* h = CreateFileStreamHandle(name.c_str(), loop, playNow, persistent, kRefillMs, kRingMs, completion != nullptr, false, false,
                                           completion, user);
    if (h)
        SetSoundVolume(h, std::clamp(m_settings.soundVolume, 0, 127));
    return h;
}

// An engine loop that was merely stopped is restarted on its old handle. It begins at the full
// effects volume until UpdateEngineVolume scales it by speed: half of the top speed at a setting
// of 100 gives 50.
void SoundManager::StartEngineSound()
{
    if (m_engine) {
        StartSound(m_engine);
        SetSoundVolume(m_engine, std::clamp(m_settings.soundVolume, 0, 127));
        return;
    }
    m_engine = PlaySoundEffect("engine.wav", true, true, true, nullptr, 0, true);
}

void SoundManager::UpdateEngineVolume()
{
    if (m_engine)
        SetSoundVolume(m_engine, EngineLoopVolume(m_world.OwnShipSpeed(), m_world.OwnShipMaxSpeed(), m_settings.soundVolume));
}

// Keeps the handle for StartEngineSound; ReleaseEngineSound is the one that gives it up.
void SoundManager::StopEngineSound()
{
    if (m_engine)
        StopSound(m_engine);
}

void SoundManager::ReleaseEngineSound()
{
    if (!m_engine)
        return;
    StopSound(m_engine);
    ReleasePlayHandle(m_engine);
    m_engine = nullptr;
}

// Has the chief report a mast from the database. As in PlayCrewVoice, the text is posted even when
// no file can be played.
void SoundManager::PlayDatabaseSound(int32_t mastIndex)
{
    if (m_world.OwnShipMarked())
        return;
    std::string file;
    int32_t textId = 0;
    if (!m_world.MastSound(mastIndex, file, textId))
        return;
    const CrewVoice crew = CrewVoiceForClass(m_world.ClassType());
    const std::string name = crew.archive ? StationSoundName(m_world.StationFolder(), file) : file;
    PlayHandle* channel = m_voices[kRoleChief];
    if (channel && !VoicesOff() && !file.empty()) {
        QueueStreamFile(channel, name.c_str(), 0, false);
        StartSound(channel);
    }
    std::string posted;
    // The values are 0 and not -1, so a text with a number slot is not withheld.
    if (textId && FormatReportText(m_world.ReportText(textId), 0, 0, posted) && !posted.empty())
        m_world.PostCrewReport(kRoleChief, posted);
}

// The engine loop and the message queue are not touched; the queue has its own pause in
// PauseGoalAudio.
void SoundManager::Pause()
{
    for (PlayHandle* voice : m_voices)
        if (voice)
            StopSound(voice);
    for (EffectSlot& e : m_effects)
        if (e.stream)
            StopSound(e.stream);
    if (m_music)
        StopSound(m_music);
}

void SoundManager::Resume()
{
    ResumeVoices();
    for (EffectSlot& e : m_effects)
        if (e.stream)
            StartSound(e.stream);
    if (m_music)
        StartSound(m_music);
}

void SoundManager::ApplySoundSettings(const SoundSettings& settings)
{
    // Sound support is decided once, at start.
    const bool silent = m_settings.disableSoundSupport;
    m_settings = settings;
    // Silence sticks: new settings can switch sound support off but not on again, since the
    // library is started in the constructor alone.
    m_settings.disableSoundSupport = silent || settings.disableSoundSupport;
    if (m_settings.disableSounds)
        ReleaseEngineSound();
    if (m_settings.disableMusic)
        StopMusic();
    else if (m_music)
        SetSoundVolume(m_music, std::clamp(m_settings.musicVolume, 0, 127));
    if (!m_settings.disableVoice)
        SetVoiceVolume(m_settings.voiceVolume);
    for (EffectSlot& e : m_effects)
        if (e.stream)
            SetSoundVolume(e.stream, std::clamp(m_settings.soundVolume, 0, 127));
    // Back to the full setting until the next UpdateEngineVolume.
    if (m_engine)
        SetSoundVolume(m_engine, std::clamp(m_settings.soundVolume, 0, 127));
}

namespace {
SoundManager* g_soundManager = nullptr;
}

// A second call keeps the existing instance and ignores its arguments. True means the object
// exists, not that sound works: a failed library start still leaves a silent manager.
bool CreateSoundManager(SoundWorld& world, const SoundSettings& settings, const SoundLibraryStartup& startup)
{
    if (!g_soundManager)
        g_soundManager = new (std::nothrow) SoundManager(world, settings, startup);
    return g_soundManager != nullptr;
}

void DestroySoundManager()
{
    SoundManager* sm = g_soundManager;
    // Cleared before the delete, so the free functions see no manager while the destructor runs.
    g_soundManager = nullptr;
    delete sm;
}

SoundManager* GetSoundManager() { return g_soundManager; }

void ScheduleCrewVoice(int32_t role, int32_t message, int32_t value, int32_t second, uint32_t delayMs)
{
    if (g_soundManager)
        g_soundManager->ScheduleCrewVoice(role, message, value, second, delayMs);
}

bool IsGoalAudioPlaying()
{
    return g_soundManager && g_soundManager->IsMessageAudioPlaying();
}

// Stopping keeps the queued messages, so starting again goes on with them.
void PauseGoalAudio(bool pause)
{
    PlayHandle* queue = g_soundManager ? g_soundManager->MessageQueue() : nullptr;
    if (!queue)
        return;
    if (pause)
        StopSound(queue);
    else
        StartSound(queue);
}
