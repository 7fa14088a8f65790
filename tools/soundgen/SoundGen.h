// The sample install's generated sounds: spoken crew phrases (or tone patterns where no speech
// synthesiser is installed) and effects and music made from small synthesis recipes. Every sound
// is PCM mono, 22,050 Hz, 16 bits: the format of the game's sound channels.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int32_t kSoundRate = 22050;

// One line of the phrase table: "TAG NUMBER TAKE TEXT...", TAKE "-" (plain ".wav"), "A", "B" or
// "AB" (both takes, one file each).
struct Phrase {
    std::string tag;     // the role tag, "_HELM_"
    int32_t number = 0;
    std::string takes;   // "", "A", "B" or "AB"
    std::string text;
    int32_t line = 0;
};

// One line of the effect table: "PATH RECIPE MS HZ". PATH is relative to the install; a member of
// an aggregate archive is written "FOLDER/ARCHIVE.agg+MEMBER".
struct EffectEntry {
    std::string path;
    std::string recipe;
    int32_t ms = 0;
    int32_t hz = 0;
    int32_t line = 0;
};

// '#' starts a comment. False with "line N: why" on the first bad line.
bool ParsePhraseTable(std::string_view text, std::vector<Phrase>& out, std::string* why);
bool ParseEffectTable(std::string_view text, std::vector<EffectEntry>& out, std::string* why);

// The member names of a phrase: TAG NUMBER ".wav", or TAG NUMBER "_A.wav" / "_B.wav" per take.
std::vector<std::string> PhraseFileNames(const Phrase& p);

// The samples of a recipe; false (with why) for an unknown recipe.
bool SynthesizeEffect(const EffectEntry& e, std::vector<int16_t>& out, std::string* why);
// A phrase as a tone pattern: one tone per word, pitch from its letters, the take shifting it.
std::vector<int16_t> TonePattern(std::string_view text, char take);

// Silence (samples below a small threshold) cut from both ends, a few milliseconds kept.
void TrimSilence(std::vector<int16_t>& samples);

// A canonical 44-byte-header 16-bit PCM WAVE file of the samples (interleaved when stereo).
std::vector<uint8_t> EncodeWave(const std::vector<int16_t>& samples, uint16_t channels = 1, uint32_t rate = kSoundRate);
// The samples of a WAVE file, only when it is PCM mono 22,050 Hz 16-bit; a data size beyond the
// file's end is taken as what is there (a synthesiser writing to a pipe leaves it unset).
bool DecodeWave(const uint8_t* data, size_t size, std::vector<int16_t>& out, std::string* why);
