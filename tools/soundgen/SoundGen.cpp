/*
 * Parses the phrase and effect tables, and makes, trims, encodes and decodes 16-bit samples at
 * kSoundRate. Both parsers run through ParseLines, which splits the text into lines of words and
 * hands each to a lambda for its table; the effect parser also calls SynthesizeEffect to test the
 * recipe's name. TonePattern and SynthesizeEffect produce plain sample vectors, which TrimSilence,
 * EncodeWave and DecodeWave share as their common form. No state is kept between calls, and the
 * random recipes are seeded from the entry's path, so the same entry gives the same samples.
 */
#include "tools/soundgen/SoundGen.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ByteIO.h"
#include "platform/Rand15.h"

namespace {

using platform::Rand15;

constexpr double kPi = 3.14159265358979323846;

std::string LineError(int32_t line, const std::string& why) { return "line " + std::to_string(line) + ": " + why; }

// The words of a line, a '#' ending it.
std::vector<std::string> Words(std::string_view line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        // Only a '#' that begins a word ends the line: "a #b" gives "a", while "a#b" stays one
        // word.
        if (i >= line.size() || line[i] == '#')
            break;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r')
            ++j;
        words.emplace_back(line.substr(i, j - i));
        i = j;
    }
    return words;
}

// Decimal digits only, so a sign is refused. Nine digits at most keep v under 1,000,000,000, so
// the int32_t cannot overflow before the range check. On failure out is left as it was.
bool ParseNumber(const std::string& s, int32_t lo, int32_t hi, int32_t& out)
{
    if (s.empty() || s.size() > 9)
        return false;
    int32_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    if (v < lo || v > hi)
        return false;
    out = v;
    return true;
}

bool IsNameChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.'; }

// IsNameChar has no slash, backslash, colon, '+' or space, so a name that passes is a single path
// component. Dots are allowed but "..", even inside a longer name, is not.
bool IsBareName(std::string_view s)
{
    if (s.empty() || s == "." || s.find("..") != std::string_view::npos)
        return false;
    return std::all_of(s.begin(), s.end(), IsNameChar);
}

// "a/b/c.wav" or "a/b.agg+c.wav": bare components only, ending in ".wav".
bool IsSoundPath(const std::string& path)
{
    if (path.size() < 5 || path.size() > 200)
        return false;
    std::string lower = path.substr(path.size() - 4);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower != ".wav")
        return false;
    // Splits at the first '+'. A second one lands in the member name and is refused there, since
    // '+' is no name character.
    const size_t plus = path.find('+');
    const std::string folder = plus == std::string::npos ? path : path.substr(0, plus);
    if (plus != std::string::npos && !IsBareName(std::string_view(path).substr(plus + 1)))
        return false;
    size_t start = 0;
    // The <= matters: after a trailing slash start equals the size, and the empty last component
    // is still checked and refused. A leading or doubled slash fails the same way.
    while (start <= folder.size()) {
        size_t slash = folder.find('/', start);
        if (slash == std::string::npos)
            slash = folder.size();
        if (!IsBareName(std::string_view(folder).substr(start, slash - start)))
            return false;
        start = slash + 1;
    }
    return true;
}

// Calls parseLine(words, entry, bad) for each line that has words, with entry.line already set.
// Blank and comment lines are skipped but still counted, so the number matches the text. It stops
// at the first bad line, leaving in out the entries parsed before it; why may be null.
template <typename Entry, typename LineFn>
bool ParseLines(std::string_view text, std::vector<Entry>& out, std::string* why, LineFn parseLine)
{
    out.clear();
    int32_t line = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        ++line;
        const std::vector<std::string> words = Words(text.substr(pos, end - pos));
        pos = end + 1;
        if (words.empty())
            continue;
        Entry e;
        e.line = line;
        std::string bad;
        if (!parseLine(words, e, bad)) {
            if (why)
                *why = LineError(line, bad);
            return false;
        }
        out.push_back(std::move(e));
    }
    return true;
}

// NaN fails the comparison with itself and becomes 0, because casting it to an integer would be
// undefined. The range is symmetric, so -32768 is not produced.
int16_t Clip(double v)
{
    if (!(v == v))
        return 0;
    return static_cast<int16_t>(std::clamp(v, -32767.0, 32767.0));
}

// Maps 0..32767 onto -1..1: 0 gives -1 and 32767 / 16383.5 - 1 gives 1.
double Noise(Rand15& r) { return r.Next() / 16383.5 - 1.0; }

// 32-bit FNV-1a, relying on unsigned wrap-around. The cast to uint8_t keeps the result the same
// whether char is signed or not.
uint32_t Hash(std::string_view s)
{
    uint32_t h = 2166136261u;
    for (char c : s)
        h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return h;
}

// Attack and release ramps so that nothing starts or stops with a click.
double Envelope(size_t i, size_t n, size_t ramp)
{
    // Halving n keeps the two ramps from overlapping. With n = 100 and ramp = 10, sample 0 gets 0,
    // sample 5 gets 0.5, sample 90 gets 1 and sample 99 gets 0.1.
    ramp = std::min(ramp, n / 2);
    if (ramp == 0)
        return 1.0;
    if (i < ramp)
        return static_cast<double>(i) / ramp;
    if (i + ramp >= n)
        return static_cast<double>(n - i) / ramp;
    return 1.0;
}

// Appends to out rather than replacing it. The sine and its octave add up to less than 1.3 times
// the amplitude, so TonePattern's 9000 stays below the clipping limit.
void Tone(std::vector<int16_t>& out, double hz, size_t n, double amplitude)
{
    const size_t ramp = kSoundRate / 200;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kSoundRate;
        const double s = std::sin(2 * kPi * hz * t) + 0.3 * std::sin(4 * kPi * hz * t);
        out.push_back(Clip(amplitude * s * Envelope(i, n, ramp)));
    }
}

// A short melody on a pentatonic scale from ROOT, notes picked by the name's own generator.
void Tune(std::vector<int16_t>& out, const EffectEntry& e, size_t n)
{
    // Semitones above the root; degree indexes this table, so the clamp to 0..7 below must follow
    // its size.
    static const int kSteps[] = {0, 2, 4, 7, 9, 12, 14, 16};
    Rand15 r(Hash(e.path));
    const size_t note = kSoundRate / 4;
    double root = e.hz;
    size_t done = 0;
    int degree = 0;
    while (done < n) {
        // A random walk of at most two scale steps per note. Degree 4 is 9 semitones, so a 220 Hz
        // root gives 220 * 2^(9/12), about 370 Hz.
        degree = std::clamp(degree + (r.Next() % 5) - 2, 0, 7);
        const double hz = root * std::pow(2.0, kSteps[degree] / 12.0);
        // A note lasts one or two quarter seconds, and the last is cut to what remains so that
        // exactly n samples are written.
        const size_t len = std::min(note * (1 + r.Next() % 2), n - done);
        const size_t ramp = std::min<size_t>(len / 2, kSoundRate / 50);
        for (size_t i = 0; i < len; ++i) {
            const double t = static_cast<double>(i) / kSoundRate;
            const double decay = std::exp(-2.5 * t);
            // The bass takes its time from the start of the tune, not of the note, so its phase
            // runs on across notes.
            const double bass = 0.4 * std::sin(2 * kPi * root / 2 * static_cast<double>(done + i) / kSoundRate);
            const double s = decay * (std::sin(2 * kPi * hz * t) + 0.25 * std::sin(6 * kPi * hz * t)) + bass;
            out.push_back(Clip(7000 * s * Envelope(i, len, ramp)));
        }
        done += len;
    }
}

} // namespace

// Words are rejoined with single spaces, so runs of blanks in the text collapse. At least four
// words are required, so the text is never empty when its first character is tested.
bool ParsePhraseTable(std::string_view text, std::vector<Phrase>& out, std::string* why)
{
    return ParseLines(text, out, why, [](const std::vector<std::string>& w, Phrase& p, std::string& bad) {
        if (w.size() < 4) {
            bad = "expected TAG NUMBER TAKE TEXT";
            return false;
        }
        // IsBareName allows dots, so the tag needs its own check against them.
        if (w[0].size() > 16 || !IsBareName(w[0]) || w[0].find('.') != std::string::npos) {
            bad = "bad role tag \"" + w[0] + "\"";
            return false;
        }
        p.tag = w[0];
        if (!ParseNumber(w[1], 0, 999, p.number)) {
            bad = "bad number \"" + w[1] + "\"";
            return false;
        }
        if (w[2] != "-" && w[2] != "A" && w[2] != "B" && w[2] != "AB") {
            bad = "take is -, A, B or AB, not \"" + w[2] + "\"";
            return false;
        }
        p.takes = w[2] == "-" ? "" : w[2];
        for (size_t i = 3; i < w.size(); ++i) {
            if (!p.text.empty())
                p.text += ' ';
            p.text += w[i];
        }
        // The text goes to the synthesiser as one argument: it must not read as an option.
        if (p.text[0] == '-') {
            bad = "text starts with '-'";
            return false;
        }
        return true;
    });
}

// Beyond the syntax, each entry is tried out on a 1 ms copy, so an unknown recipe is reported with
// its table line.
bool ParseEffectTable(std::string_view text, std::vector<EffectEntry>& out, std::string* why)
{
    return ParseLines(text, out, why, [](const std::vector<std::string>& w, EffectEntry& e, std::string& bad) {
        if (w.size() != 4) {
            bad = "expected PATH RECIPE MS HZ";
            return false;
        }
        if (!IsSoundPath(w[0])) {
            bad = "bad path \"" + w[0] + "\"";
            return false;
        }
        e.path = w[0];
        e.recipe = w[1];
        if (!ParseNumber(w[2], 1, 60000, e.ms) || !ParseNumber(w[3], 1, 10000, e.hz)) {
            bad = "length is 1..60000 ms and frequency 1..10000 Hz";
            return false;
        }
        // One millisecond is 22 samples, enough to enter the synthesis loop, where the recipe's
        // name is looked up. With no samples the loop would not run and an unknown name would
        // pass.
        std::vector<int16_t> probe;
        EffectEntry small = e;
        small.ms = 1;
        if (!SynthesizeEffect(small, probe, &bad))
            return false;
        return true;
    });
}

// The number is written without padding: "_HELM_", 31 and "AB" give "_HELM_31_A.wav" and
// "_HELM_31_B.wav".
std::vector<std::string> PhraseFileNames(const Phrase& p)
{
    const std::string stem = p.tag + std::to_string(p.number);
    if (p.takes.empty())
        return {stem + ".wav"};
    std::vector<std::string> names;
    for (char take : p.takes)
        names.push_back(stem + "_" + take + ".wav");
    return names;
}

// Replaces the contents of out with ms * kSoundRate / 1000 samples, rounded down; 700 ms gives
// 15435. On an unknown recipe out is left empty.
bool SynthesizeEffect(const EffectEntry& e, std::vector<int16_t>& out, std::string* why)
{
    out.clear();
    const size_t n = static_cast<size_t>(e.ms) * kSoundRate / 1000;
    out.reserve(n);
    Rand15 r(Hash(e.path) | 1);
    const double hz = e.hz;
    const size_t ramp = kSoundRate / 100;
    // Running state of the noise filters: low follows the noise slowly and so keeps its deep part,
    // prev holds the last noise value for "hiss".
    double low = 0;
    double prev = 0;
    // "tune" skips this loop and is written whole by Tune below, which has its own generator and
    // note envelopes.
    for (size_t i = 0; i < n && e.recipe != "tune"; ++i) {
        const double t = static_cast<double>(i) / kSoundRate;
        // The ramp is 220 samples, about 10 ms, but shrinks for short sounds: at 22 samples it is
        // 22 / 8 + 1 = 3.
        const double env = Envelope(i, n, std::min(ramp, n / 8 + 1));
        double s = 0;
        // The decay scales with the length, reaching exp(-8) at the end whatever ms is. It uses an
        // 8-sample ramp instead of env, which would soften the attack, and so pushes its own
        // sample.
        if (e.recipe == "click") {
            // A square burst that dies in a few milliseconds.
            s = 14000 * (std::sin(2 * kPi * hz * t) >= 0 ? 1 : -1) * std::exp(-t * 8000.0 / e.ms);
            out.push_back(Clip(s * Envelope(i, n, 8)));
            continue;
        }
        if (e.recipe == "ping") {
            // The second term is a quieter echo a quarter second later. The test on t keeps it
            // silent until then; its exponential would be above 1 before that point.
            s = 12000 * std::sin(2 * kPi * hz * t) * std::exp(-3.0 * t) + 3000 * std::sin(2 * kPi * hz * (t - 0.25)) * (t > 0.25 ? std::exp(-4.0 * (t - 0.25)) : 0);
        } else if (e.recipe == "boom") {
            low += (Noise(r) - low) * 0.05;
            // The sine's pitch falls as hz * (1 - 0.6 * t), to 40% of hz after one second. By the
            // time it would reach zero, near 1.67 s, the decay has taken this part below 1%.
            s = 30000 * low * std::exp(-2.2 * t) + 9000 * std::sin(2 * kPi * hz * t * (1 - 0.3 * t)) * std::exp(-3.0 * t);
        } else if (e.recipe == "hiss") {
            const double v = Noise(r);
            // Subtracting part of the previous value weakens the low frequencies and leaves the
            // brighter part of the noise.
            s = 6000 * (v - 0.6 * prev);
            prev = v;
        } else if (e.recipe == "hum") {
            // Whole cycles per loop are not needed: the loop's ends are ramped.
            low += (Noise(r) - low) * 0.02;
            // The last factor on the sines swings between 0.7 and 1.0 twice a second.
            s = 5000 * (std::sin(2 * kPi * hz * t) + 0.5 * std::sin(4 * kPi * hz * t) + 0.25 * std::sin(6 * kPi * hz * t)) * (0.85 + 0.15 * std::sin(2 * kPi * 2 * t)) + 6000 * low;
        } else if (e.recipe == "jet") {
            low += (Noise(r) - low) * 0.2;
            s = 9000 * low + 2500 * std::sin(2 * kPi * hz * t);
        } else if (e.recipe == "motor") {
            const double rise = std::min(t * 4, 1.0);
            // The pitch starts at half of hz and is hz from 0.25 s on. rise reaches 1 exactly
            // there, so the phase does not jump.
            s = 6000 * std::sin(2 * kPi * hz * (0.5 + 0.5 * rise) * t) + 1500 * Noise(r);
        } else if (e.recipe == "clunk") {
            s = 16000 * std::sin(2 * kPi * hz * t) * std::exp(-25.0 * t) + 4000 * Noise(r) * std::exp(-60.0 * t);
        } else {
            if (why)
                *why = "unknown recipe \"" + e.recipe + "\"";
            out.clear();
            return false;
        }
        out.push_back(Clip(s * env));
    }
    if (e.recipe == "tune")
        Tune(out, e, n);
    return true;
}

std::vector<int16_t> TonePattern(std::string_view text, char take)
{
    std::vector<int16_t> out;
    // Any take other than 'B' keeps the base pitch.
    const double shift = take == 'B' ? 1.12 : 1.0;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        uint32_t letters = 0;
        size_t length = 0;
        while (i < text.size() && text[i] != ' ') {
            letters += static_cast<uint8_t>(text[i]);
            ++length;
            ++i;
        }
        if (length == 0)
            break;
        // Pitch comes from the sum of the bytes, so words with the same letters sound alike.
        // "three" sums to 536, giving 300 + 136 = 436 Hz, or about 488 Hz for take B.
        const double hz = (300 + letters % 400) * shift;
        // Length grows by 25 ms a letter up to eight letters: "three" lasts 60 + 125 = 185 ms, the
        // longest words 260 ms.
        Tone(out, hz, kSoundRate * (60 + 25 * std::min<size_t>(length, 8)) / 1000, 9000);
        // A 40 ms gap follows each word, the last one included.
        out.insert(out.end(), kSoundRate * 40 / 1000, 0);
    }
    return out;
}

// Samples of exactly 400 or -400 still count as silence. When nothing is louder the vector is
// emptied, so callers must expect no samples.
void TrimSilence(std::vector<int16_t>& samples)
{
    constexpr int kThreshold = 400;
    constexpr size_t kKeep = kSoundRate * 10 / 1000;
    auto loud = [](int16_t s) { return s > kThreshold || s < -kThreshold; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    if (first == samples.end()) {
        samples.clear();
        return;
    }
    // base() of the reverse iterator points one past the last loud sample, which makes it usable
    // as an exclusive end.
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base();
    // Compared before subtracting, because the unsigned difference would wrap when the sound
    // begins within the first 220 samples.
    const size_t begin = static_cast<size_t>(first - samples.begin()) > kKeep ? static_cast<size_t>(first - samples.begin()) - kKeep : 0;
    const size_t end = std::min(samples.size(), static_cast<size_t>(last - samples.begin()) + kKeep);
    samples = std::vector<int16_t>(samples.begin() + static_cast<std::ptrdiff_t>(begin), samples.begin() + static_cast<std::ptrdiff_t>(end));
}

// samples holds the values of all channels, interleaved, so its size already covers every channel
// and is not multiplied by channels.
std::vector<uint8_t> EncodeWave(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate)
{
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    platform::ByteWriter w;
    w.Bytes().reserve(44 + dataBytes);
    w.Raw("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 44 - 8 = 36 plus the data.
    w.U32(36 + dataBytes);
    w.Raw("WAVEfmt ", 8);
    w.U32(16);
    w.U16(1);                 // PCM
    w.U16(channels);
    w.U32(rate);
    w.U32(rate * channels * 2u); // bytes per second
    w.U16(static_cast<uint16_t>(channels * 2)); // block align
    w.U16(16);
    w.Raw("data", 4);
    w.U32(dataBytes);
    for (int16_t s : samples)
        w.I16(s);
    return std::move(w.Bytes());
}

// Walks the chunks until the first "data" and ignores the ones it does not know. The format must
// come before the data. Each failure happens before out is filled, so out is empty whenever this
// returns false; why may be null.
bool DecodeWave(const uint8_t* data, size_t size, std::vector<int16_t>& out, std::string* why)
{
    out.clear();
    auto fail = [why](const char* text) {
        if (why)
            *why = text;
        return false;
    };
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return fail("not a RIFF WAVE file");
    platform::ByteReader r(data, size);
    r.Seek(12);
    bool haveFormat = false;
    while (r.Remaining() >= 8) {
        const uint8_t* id = r.Take(4);
        const uint32_t length = r.U32();
        const size_t body = r.Position();
        const size_t left = r.Remaining();
        if (std::memcmp(id, "fmt ", 4) == 0) {
            // Both the stated length and the bytes really left must cover the 16 bytes read next.
            if (length < 16 || left < 16)
                return fail("short format chunk");
            const uint16_t tag = r.U16();
            const uint16_t channels = r.U16();
            const uint32_t rate = r.U32();
            // Passes over the byte rate and block align, leaving the reader at the bits per
            // sample, which the last test below reads.
            r.Skip(6);
            if (tag != 1 || channels != 1 || rate != kSoundRate || r.U16() != 16)
                return fail("not PCM mono 22,050 Hz 16-bit");
            haveFormat = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            if (!haveFormat)
                return fail("data before the format");
            // Limited to the bytes present, then rounded down to whole samples: a length of 5
            // gives 4 bytes, two samples.
            out.resize((std::min<size_t>(length, left) & ~size_t(1)) / 2);
            for (int16_t& sample : out)
                sample = r.I16();
            return true;
        }
        // A chunk that claims more than is left ends the walk, and the file is refused for having
        // no data.
        if (length > left)
            break;
        // Seeks from the chunk's start, so it does not matter how much of a format chunk was read.
        // Chunks of odd length are followed by a pad byte.
        r.Seek(body + length + (length & 1)); // past the end leaves nothing to walk
    }
    return fail("no data chunk");
}
