// soundrender: plays sounds through the sound library on the file backend and writes the mix as
// a 16-bit stereo wave file, so the library's output can be measured from outside.
//   soundrender OUT.wav [--rate HZ] [--seconds S] [--master V] [--folder DIR] ITEM...
//   ITEM: play NAME | stream NAME[,NAME...] | loop NAME[,NAME...] | queue ID NAME[,NAME...]
//         | volume V | speed R | pos X Y Z | at MS
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Velmora/media/AggIo.h"
#include "Velmora/sound/SoundLibrary.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace {

// Renders timed items offline by stepping the sound library's clock by hand. Arguments become
// Items; the loop in main starts each one when its time is reached and then advances the clock by
// at most 10 ms. Mixed frames come back through the sink callback, which appends them to a
// temporary wave file, and stream ends come back through the post callback, which queues them for
// the loop. The library is shut down and the wave file closed before Commit replaces OUT. This
// constant, ten minutes in milliseconds, caps --seconds, "at" and the whole run.
constexpr int64_t kLongestMs = 600000;

// One thing to play. The volume, speed and pos arguments apply to the item named last before them;
// an optional left empty means the matching setter is not called. All queue items share one
// handle. ended is set by an end message for a stream, by polling for play and queue, and at once
// when the start fails.
struct Item {
    std::string kind, text;
    std::vector<std::string> names;
    int16_t id = 0;
    int64_t at = 0;
    std::optional<int32_t> volume;
    std::optional<double> speed;
    std::optional<double> x, y, z;
    PlayHandle* handle = nullptr;
    bool started = false, ended = false;
};

int Usage(const char* why)
{
    std::fprintf(stderr, "soundrender: %s\n"
                         "usage: soundrender OUT.wav [--rate HZ] [--seconds S] [--master V] [--folder DIR] ITEM...\n"
                         "ITEM: play NAME | stream NAME[,NAME...] | loop NAME[,NAME...] | queue ID NAME[,NAME...]\n"
                         "      | volume V | speed R | pos X Y Z | at MS\n",
                 why);
    return 1;
}

// Accepts text only if all of it is a number: "12x" fails because parsing stops at the x. NaN
// fails the comparison with itself, and the bounds shut out infinity and keep later casts to
// int64_t in range. On failure out keeps its value.
bool Number(const char* text, double* out)
{
    if (!text || !*text) return false;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (*end || !(v == v) || v > 1e12 || v < -1e12) return false;
    *out = v;
    return true;
}

// Keeps empty parts, so "a,,b" gives three names and an empty list gives one empty name; main
// refuses those later.
std::vector<std::string> Split(const std::string& list)
{
    std::vector<std::string> names;
    size_t from = 0;
    for (;;) {
        const size_t comma = list.find(',', from);
        names.push_back(list.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return names;
}

// State shared by the callbacks and the loop in main. now is the clock in milliseconds, and ends
// holds the messages received since the loop last cleared it.
struct Render {
    WaveWriter writer;
    bool open = false, failed = false;
    uint64_t frames = 0;
    int64_t now = 0;
    std::vector<std::pair<uintptr_t, int64_t>> ends; // handle number, time
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return Usage("no output file");
    const std::string out = argv[1];
    uint32_t rate = 22050;
    std::optional<double> seconds;
    int32_t master = 127;
    std::string folder = ".";
    std::vector<Item> items;
    int64_t at = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        // True when n more arguments follow this one. A known word whose value is missing or out
        // of range fails its branch and ends up as a bad argument.
        auto need = [&](int n) { return i + n < argc; };
        double v = 0;
        if (a == "--rate" && need(1) && Number(argv[i + 1], &v) && v >= 8000 && v <= 192000) {
            rate = static_cast<uint32_t>(v), ++i;
        } else if (a == "--seconds" && need(1) && Number(argv[i + 1], &v) && v > 0 && v * 1000 <= kLongestMs) {
            seconds = v, ++i;
        } else if (a == "--master" && need(1) && Number(argv[i + 1], &v)) {
            master = static_cast<int32_t>(std::clamp(v, 0.0, 127.0)), ++i;
        } else if (a == "--folder" && need(1)) {
            folder = argv[++i];
        } else if (a == "at" && need(1) && Number(argv[i + 1], &v) && v >= 0 && v <= kLongestMs) {
            // Holds for every item after it until the next "at"; items named before it keep their
            // earlier time.
            at = static_cast<int64_t>(v), ++i;
        } else if ((a == "play" || a == "stream" || a == "loop") && need(1)) {
            Item item;
            item.kind = a;
            item.text = a + " " + argv[i + 1];
            // Only play takes its name whole, so a comma there is part of the file name.
            item.names = a == "play" ? std::vector<std::string>{argv[i + 1]} : Split(argv[i + 1]);
            item.at = at;
            items.push_back(item);
            ++i;
        } else if (a == "queue" && need(2) && Number(argv[i + 1], &v) && v >= -32768 && v <= 32767) {
            Item item;
            item.kind = a;
            item.id = static_cast<int16_t>(v);
            item.text = a + " " + argv[i + 1] + " " + argv[i + 2];
            item.names = Split(argv[i + 2]);
            item.at = at;
            items.push_back(item);
            i += 2;
        } else if (a == "volume" && need(1) && !items.empty() && Number(argv[i + 1], &v)) {
            // Clamps to one step beyond 0 to 127 on each side, so an out-of-range volume still
            // reaches the library as such: -500 becomes -1.
            items.back().volume = static_cast<int32_t>(std::clamp(v, -1.0, 128.0)), ++i;
        } else if (a == "speed" && need(1) && !items.empty() && Number(argv[i + 1], &v) && v >= 0) {
            items.back().speed = v, ++i;
        } else if (a == "pos" && need(3) && !items.empty()) {
            double x, y, z;
            if (!Number(argv[i + 1], &x) || !Number(argv[i + 2], &y) || !Number(argv[i + 3], &z)) return Usage(("bad position after " + items.back().text).c_str());
            items.back().x = x, items.back().y = y, items.back().z = z;
            i += 3;
        } else {
            return Usage(("bad argument: " + a).c_str());
        }
    }
    if (items.empty()) return Usage("nothing to play");
    // Names resolve in the folder, never in the library's sound folder.
    std::error_code error;
    folder = std::filesystem::absolute(folder, error).string();
    for (Item& item : items)
        for (std::string& name : item.names) {
            if (name.empty()) return Usage(("an empty name in " + item.text).c_str());
            name = platform::JoinPathUnlessAbsolute(folder, name);
        }

    InstallAggIoProc();
    Render render;
    // Two channels of 16 bits make 4 bytes a frame, which the sink below counts on.
    const WaveFormat format = PcmWaveFormat(2, rate, 16);
    // The mix goes to a temporary file beside OUT, which is replaced only by the whole new file.
    platform::SafeFileWriter file;
    std::string why;
    if (!file.Open(out, &why) || CreateWaveFile(file.TemporaryPath().c_str(), format, &render.writer) != 0 ||
        StartWaveDataWrite(&render.writer) != 0) {
        std::fprintf(stderr, "soundrender: cannot write %s\n", platform::PrintableName(why.empty() ? out : why).c_str());
        return 1;
    }
    SoundLibraryStartup startup;
    startup.backend = platform::sound::Backend::File;
    startup.rate = rate;
    startup.threads = SoundLibraryStartup::Threads::Off;
    // Wave samples are stored low byte first whatever the host's order: -2, which is 0xFFFE,
    // becomes FE FF. A failed write is only noted here and reported after the loop.
    startup.sink = [&](const int16_t* frames, uint32_t count) {
        std::vector<uint8_t> bytes(size_t(count) * 4);
        for (size_t i = 0; i < size_t(count) * 2; ++i) {
            bytes[2 * i] = static_cast<uint8_t>(frames[i] & 0xFF);
            bytes[2 * i + 1] = static_cast<uint8_t>((frames[i] >> 8) & 0xFF);
        }
        uint32_t written = 0;
        if (WriteWaveData(&render.writer, static_cast<uint32_t>(bytes.size()), bytes.data(), &written) != 0 || written != bytes.size())
            render.failed = true;
        render.frames += count;
    };
    // now moves on only after AdvanceSoundClock returns, so an end during the step from 500 to 510
    // is recorded as 500.
    startup.post = [&](uint32_t message, uintptr_t, intptr_t number) {
        if (message == kStreamEndedMessage) render.ends.emplace_back(static_cast<uintptr_t>(number), render.now);
    };
    if (!InitSoundLibrary(startup)) {
        std::fprintf(stderr, "soundrender: the sound library did not start\n");
        return 1;
    }
    SetMasterVolume(master);
    SoundListener* listener = CreateListener();
    PlayHandle* queue = nullptr;
    bool anyPositioned = false;
    int status = 0;

    auto start = [&](Item& item) {
        const bool positioned = item.x.has_value();
        std::vector<const char*> names;
        for (const std::string& n : item.names) names.push_back(n.c_str());
        const int32_t count = static_cast<int32_t>(names.size());
        if (item.kind == "play") {
            item.handle = PlayWaveFile(names[0], false, true, true, positioned, false);
        } else if (item.kind == "stream" || item.kind == "loop") {
            item.handle = CreateStreamHandle(count, names.data(), item.kind == "loop", true, true, 0, 0, item.kind == "stream", positioned, false, nullptr, 0);
        } else {
            // The first queue item creates the shared queue, with the wave format of its first
            // file and its own choice of positioned or not; later queue items only add files to
            // it.
            if (!queue) {
                WaveReader reader;
                if (OpenWaveFile(names[0], &reader) == 0) {
                    queue = CreateQueueStreamHandle(64, 0, 0, positioned, &reader.format, false, false);
                    CloseWaveFile(&reader);
                }
            }
            item.handle = queue;
            if (queue) QueueStreamFiles(queue, count, names.data(), item.id, false);
        }
        // Set even when the start failed, so the loop does not try the item again.
        item.started = true;
        if (!item.handle) {
            std::fprintf(stderr, "soundrender: cannot play %s\n", item.text.c_str());
            status = 1;
            item.ended = true;
            return;
        }
        // For a queue item this acts on the shared handle, so it also affects files queued
        // earlier.
        if (item.volume) SetSoundVolume(item.handle, *item.volume);
        if (item.speed) SetSoundSpeed(item.handle, *item.speed);
        if (positioned) {
            // Our x right, y ahead, z up; the device's y is up and z ahead.
            SetSoundDistances3D(item.handle, 1, 1e6);
            // "pos 1 2 3" is passed on as 1, 3, 2.
            SetSoundPosition3D(item.handle, *item.x, *item.z, *item.y);
            anyPositioned = true;
        }
    };

    // Rounds to the nearest millisecond: 0.2506 seconds gives 251.
    const int64_t limit = seconds ? static_cast<int64_t>(*seconds * 1000 + 0.5) : kLongestMs;
    while (render.now < limit && status == 0) {
        // Starts fall on step boundaries: an item at 15 starts when the clock reads 20.
        for (Item& item : items)
            if (!item.started && item.at <= render.now) start(item);
        // One commit serves all items started in this step, and it comes before the clock moves.
        if (anyPositioned) {
            CommitListener(listener);
            anyPositioned = false;
        }
        // The last step is cut to fit the limit: 25 ms runs as 10, 10 and 5.
        const int64_t step = std::min<int64_t>(10, limit - render.now);
        AdvanceSoundClock(static_cast<uint32_t>(step));
        render.now += step;
        // Only stream items report their end, each once; messages from other handles match nothing
        // and are dropped.
        for (auto& [number, when] : render.ends)
            for (Item& item : items)
                if (item.handle && !item.ended && PlayHandleNumber(item.handle) == number && item.kind == "stream") {
                    item.ended = true;
                    std::printf("end %s at %lld\n", item.text.c_str(), static_cast<long long>(when));
                }
        render.ends.clear();
        // With --seconds the render runs its full length, even after everything has ended.
        if (seconds) continue;
        bool done = true;
        for (Item& item : items) {
            if (!item.started) {
                done = false;
                continue;
            }
            // A loop does not hold the run open: without --seconds it is cut off once the other
            // items have ended.
            if (item.ended || item.kind == "loop") continue;
            if (item.kind == "play" && !IsPlayHandlePlaying(item.handle)) item.ended = true;
            // A queue is finished only when no file is waiting and the handle is silent as well.
            if (item.kind == "queue" && GetStreamFileCount(item.handle) == 0 && !IsPlayHandlePlaying(item.handle)) item.ended = true;
            done = done && item.ended;
        }
        if (done) break;
    }
    // Must come before the writer is closed, because the library's sink writes through it.
    ShutdownSoundLibrary();
    ShutdownAggArchives();
    // Evaluated left to right: the writer closes first, and any failure skips Commit, so the old
    // OUT stays.
    if (CloseWaveWriteFile(&render.writer, static_cast<uint32_t>(render.frames)) != 0 || render.failed || !file.Commit(&why)) {
        std::fprintf(stderr, "soundrender: cannot write %s\n", platform::PrintableName(why.empty() ? out : why).c_str());
        return 1;
    }
    // An item that could not start gives status 1, though the mix made up to then has been
    // committed.
    if (status) return status;
    std::printf("wrote %s %llu frames at %u Hz\n", out.c_str(), static_cast<unsigned long long>(render.frames), rate);
    return 0;
}
