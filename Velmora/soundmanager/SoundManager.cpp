/*
 * Plays crew voices and mission messages, and owns the sound library's lifetime. PlayCrewVoice
 * turns a report into files on the queue of its role and into a posted text line;
 * ScheduleCrewVoice leads there through a timer. Mission messages share one queue that takes
 * precedence: while it plays, voices are stopped with their files kept, and after goal audio
 * GoalAudioTick starts them again. The timers carry a raw pointer to the manager, so they must be
 * cancelled before it goes. The functions at the end forward to a single process-wide instance.
 */
#include "Velmora/soundmanager/SoundManager.h"

#include <algorithm>
#include <new>

#include "Pravel/Scheduler.h"
#include "Pravel/Toolkit.h"
#include "Velmora/media/AggIo.h"

namespace {

// The channels' format: PCM mono 22,050 Hz 16-bit.
constexpr int32_t kVoiceFileSlots = 20;
constexpr int32_t kMessageFileSlots = 10;

WaveFormat ChannelFormat() { return PcmWaveFormat(1, 22050, 16); }

} // namespace

// Both early returns leave a usable object without channels, so later code checks each handle for
// null.
SoundManager::SoundManager(SoundWorld& world, const SoundSettings& settings, const SoundLibraryStartup& startup)
    : m_world(world), m_settings(settings)
{
    if (m_settings.disableSoundSupport) {
        SetClickSoundsEnabled(0);
        return;
    }
    if (!InitSoundLibrary(startup)) {
        // The game runs on without sound, and without clicks that would find no library.
        m_world.ReportInternalError(100);
        // Makes the rest of the manager behave as if the player had turned sound support off.
        m_settings.disableSoundSupport = true;
        SetClickSoundsEnabled(0);
        return;
    }
    // Set only after a successful start, because the destructor shuts down the library and
    // archives on this flag.
    m_libraryStarted = true;
    InstallAggIoProc();
    const WaveFormat format = ChannelFormat();
    // A channel that cannot be created stays null: that role loses its voice, the others keep
    // theirs.
    for (PlayHandle*& voice : m_voices) {
        voice = CreateQueueStreamHandle(kVoiceFileSlots, kRefillMs, kRingMs, false, &format, false, false);
        if (!voice)
            m_world.Debug("Failed to create voice sound buffer!\n");
    }
    if (!m_settings.disableVoice)
        SetVoiceVolume(m_settings.voiceVolume);
    StartEffects(format);
    m_messages = CreateQueueStreamHandle(kMessageFileSlots, kRefillMs, kRingMs, false, &format, false, false);
}

// The order matters: first the timers that point to this object, then the streams, and last the
// library they play through.
SoundManager::~SoundManager()
{
    CancelWaitingVoice();
    CancelTimer(m_goalWatch);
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
    StopEffects();
    if (m_libraryStarted) {
        ShutdownSoundLibrary();
        ShutdownAggArchives();
    }
}

// Game mode 0, training, silences the crew here. QueueMessageFile tests the settings itself and
// leaves out the mode, so messages are still heard in training.
bool SoundManager::VoicesOff() const
{
    return m_settings.disableSoundSupport || m_settings.disableVoice || m_world.GameMode() == 0;
}

// Speaks a report if it may be heard and posts its text either way, so muted voices still leave
// the written line. Filters come first: last words, role range, then repeats.
void SoundManager::PlayCrewVoice(int32_t role, int32_t message, int32_t value, int32_t second)
{
    m_world.Debug("playing voice\n");
    const bool finalReport = role == kRoleExecutive && message == 16;
    // Once the own ship is marked (sunk or the mission over) only the last words are spoken.
    if (m_world.OwnShipMarked() && (m_finalReport || !(role == kRoleExecutive && (message == 15 || message == 16))))
        return;
    if (finalReport) {
        // Message 16 silences the other roles and empties their queues, while the executive's own
        // queue keeps its files. The flag set below then blocks later reports once the own ship is
        // marked, until ResetSounds clears it.
        for (int32_t r = 0; r < kVoiceRoles; ++r) {
            if (r == kRoleExecutive || !m_voices[r])
                continue;
            StopSound(m_voices[r]);
            ClearSoundBuffer(m_voices[r]);
        }
        m_finalReport = true;
    }
    if (role < 0 || role >= kVoiceRoles) {
        m_world.Debug("Invalid voice type.\n");
        m_world.Debug("Invalid voice number!!!\n");
        return;
    }
    // Two arrays that hear one platform each open a contact and report it, in the same words: the
    // player hears and reads them once.
    LastReport& last = m_lastReports[role];
    const double now = m_world.GameTime();
    // Only the latest report of each role is remembered, so A, B, A in quick succession are all
    // spoken, and A, A only once. If game time has jumped back, the report passes.
    if (last.message == message && last.value == value && last.second == second && now >= last.time && now - last.time < kRepeatedReport)
        return;
    last = {message, value, second, now};
    PlayHandle* channel = m_voices[role];
    if (!channel && !m_settings.disableSoundSupport)
        m_world.Debug("Invalid voice number!!!\n");
    const int32_t classType = m_world.ClassType();
    if (channel && !VoicesOff()) {
        const std::vector<std::string> files =
            VoiceFilesForReport(role, message, value, second, classType, m_world.StationFolder(), m_world.Random());
        // These pointers refer to the strings in files, which must therefore stay unchanged until
        // they are queued.
        std::vector<const char*> names;
        for (const std::string& f : files) {
            names.push_back(f.c_str());
            m_world.Debug(("queued voice " + f + "\n").c_str());
        }
        // A new helm order replaces the one not yet spoken; other reports wait their turn.
        if (!names.empty()) {
            QueueStreamFiles(channel, static_cast<int32_t>(names.size()), names.data(), 0, role == kRoleHelm);
            StartSound(channel);
        }
    }
    const ::ReportText line = ReportTextFor(role, message, value, second, classType);
    std::string posted;
    // A text id of 0 means the report has no written line.
    if (line.textId && FormatReportText(m_world.ReportText(line.textId), line.value, line.second, posted) && !posted.empty())
        m_world.PostCrewReport(line.speaker, posted);
    // A report made during a mission message is queued but held; its files stay until ResumeVoices
    // starts the channel.
    if (IsMessageAudioPlaying())
        StopAllVoices(false);
}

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

// With clear false the queues keep their files and can go on later; with true they are emptied. In
// both cases a report still waiting for its timer is dropped.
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

// Only one report can wait at a time: scheduling a second discards the first.
void SoundManager::ScheduleCrewVoice(int32_t role, int32_t message, int32_t value, int32_t second, uint32_t delayMs)
{
    CancelWaitingVoice();
    m_waiting = {role, message, value, second};
    m_waitingVoice = AddTimerCallback(delayMs, &SoundManager::SpeakWaitingVoice, reinterpret_cast<uintptr_t>(this), 0);
}

int32_t SoundManager::SpeakWaitingVoice(TimerEvent* event, uint32_t, int32_t, uintptr_t self, uint64_t)
{
    auto* sm = reinterpret_cast<SoundManager*>(self);
    KillTimerEvent(event);
    // The member is cleared before speaking because PlayCrewVoice can reach CancelWaitingVoice
    // through StopAllVoices, which would otherwise kill this event a second time.
    sm->m_waitingVoice = nullptr;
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

// Returns the message queue whether or not the file was added, so the result does not tell if
// anything will play; it is null when there is no queue.
PlayHandle* SoundManager::QueueMessageFile(const char* file, bool fromArchive)
{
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

// Plays the first file of the list that exists and returns its name, or an empty string if none
// does. The voices are held meanwhile.
std::string SoundManager::PlayGoalAudio(const std::vector<std::string>& files)
{
    StopAllVoices(false);
    // One watch serves successive goals. It starts even when no file is found, and its first tick
    // then finds silence and releases the voices.
    if (!m_goalWatch)
        m_goalWatch = AddTimerCallback(100, &SoundManager::GoalAudioTick, reinterpret_cast<uintptr_t>(this), 1);
    for (const std::string& file : files)
        if (WaveFileExists(file.c_str())) {
            QueueMessageFile(file.c_str(), false);
            return file;
        }
    return {};
}

// Polls until the message queue falls silent, then restarts the voices and ends its own timer.
int32_t SoundManager::GoalAudioTick(TimerEvent*, uint32_t, int32_t, uintptr_t self, uint64_t)
{
    auto* sm = reinterpret_cast<SoundManager*>(self);
    if (sm->IsMessageAudioPlaying())
        return 0;
    sm->ResumeVoices();
    sm->CancelTimer(sm->m_goalWatch);
    return 0;
}

// Cancelling the watch also cancels the automatic restart, so held voices wait for ResumeVoices.
void SoundManager::StopGoalAudio()
{
    if (m_messages) {
        StopSound(m_messages);
        ClearSoundBuffer(m_messages);
    }
    CancelTimer(m_goalWatch);
}

void SoundManager::ResumeVoices()
{
    for (PlayHandle* voice : m_voices)
        if (voice)
            StartSound(voice);
}

// Changes the channels only; m_settings keeps its value, and QueueMessageFile goes on using that
// one.
void SoundManager::SetVoiceVolume(int32_t volume)
{
    for (PlayHandle* voice : m_voices)
        if (voice)
            SetSoundVolume(voice, std::clamp(volume, 0, 127));
}

// Forgets the last words and the remembered reports, so that a new mission can use the same
// phrases from its start. The channels themselves remain.
void SoundManager::ResetSounds()
{
    m_finalReport = false;
    for (LastReport& last : m_lastReports)
        last = LastReport{};
    Stop3DSounds();
    ReleaseEngineSound();
    StopAllVoices(true);
    m_delayed.clear();
}

// Reports a mast sound through the chief's channel. As in PlayCrewVoice, the text is posted even
// when the voice cannot play.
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
    if (textId && FormatReportText(m_world.ReportText(textId), 0, 0, posted) && !posted.empty())
        m_world.PostCrewReport(kRoleChief, posted);
}
namespace {
SoundManager* g_soundManager = nullptr;
}

// If a manager exists, the arguments are ignored and the call succeeds. Success means only that
// the object exists, as it may be running without sound.
bool CreateSoundManager(SoundWorld& world, const SoundSettings& settings, const SoundLibraryStartup& startup)
{
    if (!g_soundManager)
        g_soundManager = new (std::nothrow) SoundManager(world, settings, startup);
    return g_soundManager != nullptr;
}

void DestroySoundManager()
{
    SoundManager* sm = g_soundManager;
    // Cleared before the delete, so that the functions below find no manager while its destructor
    // runs.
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

// Pausing keeps the queued files, so calling with false continues them. Without a manager or a
// queue the call does nothing.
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
