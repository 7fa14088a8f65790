/*
 * Lets stations play and control effects through plain numbers. Playing an effect records its
 * handle number in g_given, and the later calls on that number go through Handle, which turns away
 * numbers not recorded there. An end function waits in g_ends under a key of its own until
 * StreamEnded looks it up. g_endLock guards both tables and the key counter, and is let go before
 * the sound library or a station function is called.
 */
#include "Velmora/soundmanager/SoundServices.h"

#include <cmath>
#include <iterator>
#include <map>
#include <mutex>
#include <set>

#include "Velmora/soundmanager/SoundManager.h"

namespace {

// The stations' end functions, called through the library's completion by a key of ours (the
// library's completion takes an unsigned value, the stations' a signed one).
struct EndCall {
    SoundEndCallback end;
    intptr_t data;
    // 0 until PlaySoundEffect has returned, since the entry must exist before the handle is known.
    uintptr_t handle;
};
std::mutex g_endLock;
std::map<uintptr_t, EndCall> g_ends;
// Starts at 1, so that key 0 can stand for a sound without an end function.
uintptr_t g_nextEnd = 1;
// The handles handed to stations: only these may be touched through the services, never the
// manager's own channels.
std::set<uintptr_t> g_given;

void StreamEnded(uintptr_t key)
{
    EndCall call{};
    {
        std::lock_guard lock(g_endLock);
        auto it = g_ends.find(key);
        if (it == g_ends.end())
            return;
        // Copied and erased under the lock but called after it: the end function runs once per
        // key, and may itself use the services, which take this same non-recursive mutex.
        call = it->second;
        g_ends.erase(it);
    }
    call.end(call.data);
}

// A released stream never ends: forget it and its end function.
void Forget(uintptr_t handle)
{
    std::lock_guard lock(g_endLock);
    g_given.erase(handle);
    // The table is ordered by key, not by handle, so the whole of it is searched.
    for (auto it = g_ends.begin(); it != g_ends.end();)
        it = it->second.handle == handle ? g_ends.erase(it) : std::next(it);
}

PlayHandle* Handle(intptr_t number)
{
    {
        std::lock_guard lock(g_endLock);
        if (!g_given.count(static_cast<uintptr_t>(number)))
            return nullptr;
    }
    // A number stays in g_given until the station releases it, so the library still has to say
    // whether the stream exists.
    return GetSoundManager() ? PlayHandleFromNumber(static_cast<uintptr_t>(number)) : nullptr;
}

template <typename Function>
intptr_t Address(Function f)
{
    return reinterpret_cast<intptr_t>(f);
}

} // namespace

void ServiceQueueVoiceFiles(int32_t role, const char* const* files, int32_t count)
{
    if (SoundManager* sm = GetSoundManager())
        sm->QueueVoiceFiles(role, files, count);
}

intptr_t ServicePlaySoundEffect(const char* name, int32_t persistent, int32_t loop, int32_t fromArchive, SoundEndCallback end,
                                intptr_t data, int32_t playNow)
{
    SoundManager* sm = GetSoundManager();
    if (!sm)
        return 0;
    uintptr_t key = 0;
    if (end) {
        // Entered before the play call, so that an end reported before PlaySoundEffect returns
        // still finds its function.
        std::lock_guard lock(g_endLock);
        key = g_nextEnd++;
        g_ends[key] = {end, data, 0};
    }
    PlayHandle* h = sm->PlaySoundEffect(name, persistent != 0, loop != 0, fromArchive != 0, end ? &StreamEnded : nullptr, key, playNow != 0);
    const uintptr_t number = h ? PlayHandleNumber(h) : 0;
    {
        std::lock_guard lock(g_endLock);
        if (number)
            g_given.insert(number);
        // The entry may be gone if the stream has already ended, and key 0 has none. When nothing
        // could be played the entry is dropped and the end function is not called.
        auto it = g_ends.find(key);
        if (it != g_ends.end()) {
            if (number)
                it->second.handle = number;
            else
                g_ends.erase(it);
        }
    }
    return static_cast<intptr_t>(number);
}

void ServiceStopSound(intptr_t handle)
{
    if (PlayHandle* h = Handle(handle))
        StopSound(h);
}

void ServiceStartSound(intptr_t handle)
{
    if (PlayHandle* h = Handle(handle))
        StartSound(h);
}

void ServiceReleaseSound(intptr_t handle)
{
    if (PlayHandle* h = Handle(handle)) {
        // Forgotten first: an end reported during the release then finds no entry, and the number
        // is refused from here on.
        Forget(static_cast<uintptr_t>(handle));
        ReleasePlayHandle(h);
    }
}

void ServiceSetSoundVolume(intptr_t handle, int32_t volume)
{
    if (PlayHandle* h = Handle(handle))
        SetSoundVolume(h, volume);
}

void ServiceSetSoundSpeed(intptr_t handle, double ratio)
{
    PlayHandle* h = Handle(handle);
    // An infinite or NaN ratio leaves the speed as it was.
    if (h && std::isfinite(ratio))
        SetSoundSpeed(h, ratio);
}

void ServiceCrewVoice(int32_t role, int32_t message, int32_t value, int32_t second)
{
    if (SoundManager* sm = GetSoundManager())
        sm->PlayCrewVoice(role, message, value, second);
}

void CrewVoiceAfter(int32_t role, int32_t message, int32_t value, int32_t delayMs)
{
    // A zero or negative delay speaks at once, so the cast to unsigned sees positive values only.
    if (delayMs > 0)
        ScheduleCrewVoice(role, message, value, -1, static_cast<uint32_t>(delayMs));
    else
        ServiceCrewVoice(role, message, value, -1);
}

void ServiceRestartSound(intptr_t handle)
{
    if (PlayHandle* h = Handle(handle))
        RestartSound(h);
}

intptr_t SoundServiceAddress(int32_t id)
{
    switch (id) {
    case DLLSERVICE_SOUND_VOICES: return Address(&ServiceQueueVoiceFiles);
    case DLLSERVICE_SOUND_PLAY: return Address(&ServicePlaySoundEffect);
    case DLLSERVICE_SOUND_STOP: return Address(&ServiceStopSound);
    case DLLSERVICE_SOUND_START: return Address(&ServiceStartSound);
    case DLLSERVICE_SOUND_RELEASE: return Address(&ServiceReleaseSound);
    case DLLSERVICE_SOUND_VOLUME: return Address(&ServiceSetSoundVolume);
    case DLLSERVICE_SOUND_SPEED: return Address(&ServiceSetSoundSpeed);
    case DLLSERVICE_CREWVOICE: return Address(&ServiceCrewVoice);
    case DLLSERVICE_SOUND_RESTART: return Address(&ServiceRestartSound);
    default: return 0;
    }
}
