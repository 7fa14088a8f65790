// moviegen OUT.wve [--frames N] [--size W H] [--fps F] [--kinds LIST] [--audio none|pcm|xa|ima]
//   [--stereo] [--rate HZ] [--reversed-tags] [--runs K] [--quality Q] [--kind4-method-a] [--seed S] [--source DIR]
// Writes a movie of generated pictures and a rising tone; --source also writes what was encoded
// (srcNNNN.bmp, src.wav).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dibutils/dibUtils.h"
#include "platform/FileIO.h"
#include "platform/Text.h"
#include "tools/movie/MovieEncoder.h"
#include "tools/movie/MovieFiles.h"

namespace {

// Returns 2 so that a bad command line can be told from a failed write, for which main returns 1.
int Usage()
{
    std::fprintf(stderr, "usage: moviegen OUT.wve [--frames N] [--size W H] [--fps F] [--kinds LIST] [--audio none|pcm|xa|ima] [--stereo] "
                         "[--rate HZ] [--reversed-tags] [--runs K] [--quality Q] [--kind4-method-a] [--seed S] [--source DIR]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    MovieGenOptions o;
    // kindsText is kept only for the closing line. Without --kinds, o.kinds keeps the default it
    // was built with and this text is printed, so the two defaults have to agree.
    std::string out = argv[1], source, kindsText = "1,2";
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        // True when n more arguments follow the option. With argc 5 and i at 3, more(1) holds (4 <
        // 5) and more(2) does not. An option without its value then fails each test below and ends
        // in Usage.
        auto more = [&](int n) { return i + n < argc; };
        // A signed variable of its own because ParseToolNumber fills an int32_t. It reaches o.seed
        // only when --seed is given, so the default seed survives otherwise.
        int32_t seed = 1;
        if (a == "--frames" && more(1) && ParseToolNumber(argv[i + 1], 1, 100000, &o.frames))
            ++i;
        else if (a == "--size" && more(2) && ParseToolNumber(argv[i + 1], 4, 2048, &o.width) && ParseToolNumber(argv[i + 2], 4, 2048, &o.height))
            i += 2;
        else if (a == "--fps" && more(1) && ParseToolNumber(argv[i + 1], 1, 1000, &o.fps))
            ++i;
        else if (a == "--kinds" && more(1)) {
            kindsText = argv[++i];
            // Cleared so that the list replaces the default, and a second --kinds replaces the
            // first. Repeats and order are kept: "1,2,2" gives three entries, and so does "122",
            // since commas are merely skipped.
            o.kinds.clear();
            for (const char* p = kindsText.c_str(); *p; ++p)
                if (*p >= '1' && *p <= '7')
                    o.kinds.push_back(*p - '0');
                else if (*p != ',')
                    return Usage();
            // An empty argument or one of commas alone passes the loop without adding a kind.
            if (o.kinds.empty())
                return Usage();
        } else if (a == "--audio" && more(1)) {
            const std::string v = argv[++i];
            if (v == "none")
                o.audio = MovieGenOptions::Audio::None;
            else if (v == "pcm")
                o.audio = MovieGenOptions::Audio::Pcm;
            else if (v == "xa")
                o.audio = MovieGenOptions::Audio::Xa;
            else if (v == "ima")
                o.audio = MovieGenOptions::Audio::Ima;
            else
                return Usage();
        } else if (a == "--stereo")
            o.stereo = true;
        else if (a == "--rate" && more(1) && ParseToolNumber(argv[i + 1], 1000, 192000, &o.rate))
            ++i;
        else if (a == "--reversed-tags")
            o.reversedTags = true;
        else if (a == "--runs" && more(1) && ParseToolNumber(argv[i + 1], 1, 16, &o.runs))
            ++i;
        else if (a == "--quality" && more(1) && ParseToolNumber(argv[i + 1], 1, 100, &o.quality))
            ++i;
        else if (a == "--kind4-method-a")
            o.kind4MethodA = true;
        else if (a == "--seed" && more(1) && ParseToolNumber(argv[i + 1], 0, 0x7FFFFFFF, &seed))
            o.seed = static_cast<uint32_t>(seed), ++i;
        else if (a == "--source" && more(1))
            source = argv[++i];
        else
            return Usage();
    }
    // The whole movie is built in memory first, so a usage error leaves an existing output file
    // untouched.
    const MovieGenResult r = GenerateMovie(o);
    std::string error;
    if (!platform::WriteWholeFileAtomic(out, r.file.data(), r.file.size(), false, &error)) {
        std::fprintf(stderr, "moviegen: cannot write %s: %s\n", platform::PrintableName(out).c_str(), error.c_str());
        return 1;
    }
    // The movie is already on disk here, so a failure below returns 1 but leaves it in place.
    if (!source.empty()) {
        for (size_t i = 0; i < r.sourceFrames.size(); ++i) {
            char name[32];
            // The name carries its own slash, and the four-digit padding is what the tests rebuild
            // to find each picture.
            std::snprintf(name, sizeof name, "/src%04zu.bmp", i);
            if (!WriteFrameBmp(source + name, r.sourceFrames[i], o.width, o.height)) {
                std::fprintf(stderr, "moviegen: cannot write %s%s\n", platform::PrintableName(source).c_str(), name);
                return 1;
            }
        }
        if (o.audio != MovieGenOptions::Audio::None && !WriteWave16(source + "/src.wav", r.sourceAudio, o.stereo ? 2 : 1, o.rate)) {
            std::fprintf(stderr, "moviegen: cannot write %s/src.wav\n", platform::PrintableName(source).c_str());
            return 1;
        }
    }
    // The tests search for this wording, for example "frames 12 kinds 1,2,2 audio 12", so a change
    // here must be made there too.
    std::printf("wrote %s frames %d kinds %s audio %d\n", platform::PrintableName(out).c_str(), o.frames, kindsText.c_str(), r.audioChunks);
    return 0;
}
