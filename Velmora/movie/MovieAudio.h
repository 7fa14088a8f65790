// Movie sound: the three decoders that turn an audio data chunk into 16-bit stereo sample frames,
// the movie's own looping sound buffer, the feeder thread that copies decoded chunks into it
// every 10 ms, and the audio clock the playback loop paces the video against.
#pragma once
#include <atomic>
#include <cstdint>

struct MovieStream;

// 4-bit adaptive blocks (15 bytes mono, 30 stereo, 28 sample frames each) into out; the
// histories run on. Out receives blocks x 112 bytes.
void DecodeAdpcm4Mono(const uint8_t* coded, uint32_t blocks, uint8_t* out, int32_t* s1, int32_t* s2);
void DecodeAdpcm4Stereo(const uint8_t* coded, uint32_t blocks, uint8_t* out, int32_t* left1, int32_t* left2, int32_t* right1,
                        int32_t* right2);
// IMA codes, one stereo sample frame per byte (high nibble left); the packed predictors (left in
// the low 16 bits) and step indices (x 64) run on. Out receives count x 4 bytes.
void DecodeImaStereo(const uint8_t* coded, uint8_t* out, uint32_t count, uint32_t* predictors, uint32_t* steps);
// One step of each coder, as the decoders run it (an encoder keeps its state the same way).
int32_t MovieXaSample(int32_t nibble, int32_t filter, int32_t shift, int32_t* s1, int32_t* s2);
int32_t MovieImaDifference(int32_t stepIndex, int32_t nibble);
// The decoded size of an audio data payload under the stream's format (0 for an unknown coding).
uint32_t DecodedAudioSize(const MovieStream& stream, const uint8_t* payload, uint32_t size);
// Decodes a payload into out (DecodedAudioSize bytes).
void DecodeAudioPayload(MovieStream& stream, const uint8_t* payload, uint32_t size, uint8_t* out);

// At open, with a sound device given: the sound buffer's size.
void SetUpMovieSound(MovieStream& stream);
// On the first running turn with audio on; the software clock when no buffer can be made.
void CreateMovieSoundBuffer(MovieStream& stream);
// Bytes the feeder may write now.
uint32_t AudioRoom(MovieStream& stream);
// Writes the next waiting chunk, or silence over the room when none waits.
void WriteNextAudio(MovieStream& stream, uint32_t room);
bool StartAudioFeeder(MovieStream& stream);
void StopAudioFeeder(MovieStream& stream);
void ReleaseMovieSoundBuffer(MovieStream& stream);

// Waits until the process clock reads deadline. Under a manual clock the wait lasts until someone
// else moves the clock (the game's frame loop, a tool's driver); it ends early once the flag
// (when given) reads endWhen, or once a stop is requested.
void MovieWaitUntil(int64_t deadline, const std::atomic<bool>* flag, bool endWhen);
// True when the process clock is a manual one: the movie then runs on the software clock.
bool MovieClockIsManual();
// How many times the playback thread's waits (those without a flag) have looked at a manual
// clock: a test moves the clock only after the playback has seen it, so a loaded machine cannot
// make the clock outrun the movie.
uint64_t MovieManualClockLooks();
