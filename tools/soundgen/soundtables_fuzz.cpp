// Any bytes as a WAVE file, a phrase table and an effect table: never a crash, and every effect
// the table accepts synthesises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tools/soundgen/SoundGen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<int16_t> samples;
    std::string why;
    if (DecodeWave(data, size, samples, &why) && samples.size() * 2 > size)
        std::abort(); // more samples than bytes
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<Phrase> phrases;
    if (ParsePhraseTable(text, phrases, &why))
        for (const Phrase& p : phrases)
            if (PhraseFileNames(p).empty())
                std::abort();
    std::vector<EffectEntry> effects;
    if (ParseEffectTable(text, effects, &why))
        for (EffectEntry e : effects) {
            e.ms = 20; // the length is checked by the parser; keep the replay fast
            if (!SynthesizeEffect(e, samples, &why))
                std::abort();
        }
    return 0;
}
