// The sound services that station plug-ins reach through the host service table: thin wrappers
// over the one sound manager and the sound library. Without a sound manager each does nothing
// or answers 0. Stations hold play handles as numbers, so a handle the library has already
// freed resolves to nothing instead of to freed memory.
#pragma once
#include <cstdint>

#include "stations/StationPublic.h"

void ServiceQueueVoiceFiles(int32_t role, const char* const* files, int32_t count);
// A stream of an effect file; the end function is called with data when it ends.
intptr_t ServicePlaySoundEffect(const char* name, int32_t persistent, int32_t loop, int32_t fromArchive, SoundEndCallback end,
                                intptr_t data, int32_t playNow);
void ServiceStopSound(intptr_t handle);
void ServiceStartSound(intptr_t handle);
void ServiceReleaseSound(intptr_t handle);
void ServiceSetSoundVolume(intptr_t handle, int32_t volume);
void ServiceSetSoundSpeed(intptr_t handle, double ratio);
void ServiceCrewVoice(int32_t role, int32_t message, int32_t value, int32_t second);
void ServiceRestartSound(intptr_t handle);

// A crew report of the game's own routers (no second value): at once, or after delayMs.
void CrewVoiceAfter(int32_t role, int32_t message, int32_t value, int32_t delayMs);

// The function of a sound service id (527 to 536) as the host table carries it; 0 for any other id.
intptr_t SoundServiceAddress(int32_t id);
